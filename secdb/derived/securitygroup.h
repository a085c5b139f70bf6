#pragma once
// SecurityGroup: a named subset of a directory's securities by id, kept in
// a group file ("*.SGP", an archive holding one SecurityGroup). The security
// list filters its views by a group.
//
// Archive record: long 0x87771272, long version 2, the name as an archived
// string object, the two member sets as archived integer sets (a version-1
// file holds the name alone).
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vintegerset.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"

VCL_SLOT(SecurityGroup);

class SecurityGroup : public VObject {
  VCL_CLASS(SecurityGroup)

 public:
  static constexpr uint32_t ARCHIVE_TAG = 0x87771272u;
  static constexpr int32_t ARCHIVE_VERSION = 2;
  // The most ids one member set holds.
  static constexpr uint32_t SET_LIMIT = 0x1FFFFFFF;

  SecurityGroup() = default;
  ~SecurityGroup() override;

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  void setDirectory(const char* path);  // the directory part of path
  void setFileName(const char* path);   // the file-name part of path
  const VPathString& fullPath();
  int16_t isComplete() const;
  // Reads the group file path (its name) in the group's directory; false
  // when it cannot be opened or is not a group file.
  bool load(const char* path);
  bool loadName(const char* path);

  void clearMembers();
  uint32_t count() const { return members.count() + membersOverflow.count(); }
  int16_t add(int32_t id);
  int16_t contains(int32_t id) const;
  int32_t remove(int32_t id);

  int16_t nameOnly = 0;
  VString name;
  VPathString fileName;
  VPathString directory;
  VPathString fullPathText;
  VIntegerSet members;
  VIntegerSet membersOverflow;
};
