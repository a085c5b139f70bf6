#pragma once
// SecurityGroup: a named subset of a directory's securities by id, kept in
// a group file ("*.SGP", an archive holding one SecurityGroup). The security
// list filters its views by a group; saving a group for a list also writes a
// text file of the members' symbols for use outside the program.
//
// Archive record: long 0x87771272, long version 2, the name as an archived
// string object, the two member sets as archived integer sets (a version-1
// file holds the name alone). A record without the tag is not read.
//
// The group list: the list-box entries of the group files of one directory
// ("name", a separator, "->::", the file name), cached for the process and
// read again only when another directory is listed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vintegerset.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"

class SecurityList;
class VComboBox;
class VListBox;

VCL_SLOT(SecurityGroup);

namespace secdb {
// The separator between a group's name and the marker in the list-box entries.
constexpr uint32_t kIdsGroupEntrySeparator = 25500;
}  // namespace secdb

// The marker before a group file's name in a list-box entry.
inline constexpr const char* GROUP_ENTRY_MARKER = "->::";

class SecurityGroup : public VObject {
  VCL_CLASS(SecurityGroup)

 public:
  static constexpr uint32_t ARCHIVE_TAG = 0x87771272u;
  static constexpr int32_t ARCHIVE_VERSION = 2;
  // The most ids one member set holds.
  static constexpr uint32_t SET_LIMIT = 0x1FFFFFFF;

  SecurityGroup() = default;
  ~SecurityGroup() override;

  // Empties the name, file name, directory and both sets.
  void reset() override;
  // From another SecurityGroup: the strings and both sets; false otherwise.
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  void setDirectory(const char* path);  // the directory part of path
  void setFileName(const char* path);   // the file-name part of path
  // directory joined with fileName (rebuilt on each call).
  const VPathString& fullPath();
  int16_t isComplete() const;
  // Empties the name and both sets, takes the file name of path and reads
  // the group file in the group's directory; false when it cannot be read.
  bool load(const char* path);
  // load, stopping after the name.
  bool loadName(const char* path);
  // Writes the group file (made a new name first when it has none) and,
  // with a list, the member text file; 1 when the group file was written.
  int16_t save(SecurityList* list);
  // Removes the group file and empties the group.
  void deleteFile();

  void clearMembers();
  uint32_t count() const { return members.count() + membersOverflow.count(); }
  // 1 when added; 0 when already a member or both sets are full.
  int16_t add(int32_t id);
  int16_t contains(int32_t id) const;
  // The position the id had in its set; -1 when it was not a member.
  int32_t remove(int32_t id);
  // Selects this group's entry of a group-list box: its index, -1 (and
  // entry 0 selected) when it has none.
  int32_t selectInList(VListBox* box);
  int32_t selectInList(VComboBox* box);

  // A new group file name for a group name in a directory: its stem
  // (lower case, blanks, '*', '?' and '@' trimmed, other characters than
  // letters and digits as '_', "SGRP" when nothing is left, at most four
  // characters) and the first free number of 0001 to 9999. Empty when every
  // number is taken.
  static std::string newFileName(std::string_view groupName, std::string_view directory);
  // The member text file's name for a group name (blanks, '*', '?', '@' and
  // '\' trimmed, then '*', '?', '@', '\' and '/' as '_', ".txt"; the group
  // file's stem when nothing is left).
  static std::string memberFileName(std::string_view groupName, std::string_view groupFile);

  int16_t nameOnly = 0;
  VString name;
  VPathString fileName;
  VPathString directory;
  VPathString fullPathText;
  VIntegerSet members;
  VIntegerSet membersOverflow;
};

// Fills a list box or combo box with the groups of path's directory (cached, see above);
// 1 when the box received at least one entry.
int16_t fillGroupList(VListBox* box, VPathString* path);
int16_t fillGroupList(VComboBox* box, VPathString* path);
// Selects the entry whose file part equals file's file name (case ignored)
// and returns its index; entry 0 and -1 when there is none.
int32_t selectGroupEntry(VListBox* box, const char* file);
int32_t selectGroupEntry(VComboBox* box, const char* file);
// Entry 0 and 0 for a list without a group filter, else the group's entry.
int32_t selectListGroup(VListBox* box, SecurityList* list);
int32_t selectListGroup(VComboBox* box, SecurityList* list);
// A null box has no entries either way.
inline int16_t fillGroupList(std::nullptr_t, VPathString* path) { return fillGroupList(static_cast<VListBox*>(nullptr), path); }
inline int32_t selectGroupEntry(std::nullptr_t, const char* file) {
  return selectGroupEntry(static_cast<VListBox*>(nullptr), file);
}
inline int32_t selectListGroup(std::nullptr_t, SecurityList* list) {
  return selectListGroup(static_cast<VListBox*>(nullptr), list);
}
// The text after the first marker; null when there is none.
const char* TextAfterGroupMarker(const char* text);
// Forgets the cached group list (the program's exit, tests).
void clearGroupList();
