/*
 * Keeps a named set of security ids in one archive file per group and builds the list-box entries
 * from which a group is picked. A load turns a path into a file name, opens the archive and reads
 * the fields in the order in which a save wrote them; a save may also write the members' symbols
 * as text. The directory has to be set before a load, because loading takes only the file-name
 * part of its argument. Entries are cached for the process, and selecting a group later takes the
 * file name back out of the entry text.
 */
#include "secdb/derived/securitygroup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vfile.h"
#include "platform/vclwin/vcontrols.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"

VCL_REGISTER(SecurityGroup, VObject);

namespace {

// Moves an index inward from each end, so characters of the set inside the text stay: with the set
// " *?@", "* my group ?" becomes "my group". Text made of such characters alone gives an empty
// string.
std::string trimmedOf(std::string_view s, std::string_view set) {
  size_t a = 0, b = s.size();
  while (a < b && set.find(s[a]) != std::string_view::npos) ++a;
  while (b > a && set.find(s[b - 1]) != std::string_view::npos) --b;
  return std::string(s.substr(a, b - a));
}

}  // namespace

SecurityGroup::~SecurityGroup() = default;

// fullPathText keeps its old text here, since fullPath() rebuilds it from the two parts.
void SecurityGroup::reset() {
  name.reset();
  fileName.reset();
  directory.reset();
  members.reset();
  membersOverflow.reset();
}

bool SecurityGroup::copyFrom(const VObject* source) {
  // A null source or an object of another class leaves this group unchanged.
  const auto* o = source && source->isa(SecurityGroupCls) ? static_cast<const SecurityGroup*>(source) : nullptr;
  if (!o) return false;
  name = o->name;
  fileName = o->fileName;
  directory = o->directory;
  fullPathText = o->fullPathText;
  members.copyFrom(&o->members);
  membersOverflow.copyFrom(&o->membersOverflow);
  return true;
}

void SecurityGroup::putTo(VArchiver& a) {
  a << int32_t(ARCHIVE_TAG) << ARCHIVE_VERSION;
  // The order of these three objects is the file format; getFrom() has to read them in the same
  // order.
  a.putObject(&name);
  a.putObject(&members);
  a.putObject(&membersOverflow);
}

void SecurityGroup::getFrom(VArchiver& a) {
  uint32_t tag = 0;
  a >> tag;
  if (tag != ARCHIVE_TAG) return;
  int32_t version = 0;
  a >> version;
  a.getObject(&name);
  // A version 1 record ends after the name, and loadName() needs no more than that. The sets keep
  // what they held, which is why load() empties them beforehand.
  if (nameOnly || version <= 1) return;
  a.getObject(&members);
  a.getObject(&membersOverflow);
}

bool SecurityGroup::free() {
  // The group must come from new, and the caller may not touch it after this call.
  delete this;
  return true;
}

void SecurityGroup::setDirectory(const char* path) { directory = platform::path::directory(path ? path : ""); }

void SecurityGroup::setFileName(const char* path) { fileName = platform::path::fileName(path ? path : ""); }

const VPathString& SecurityGroup::fullPath() {
  // The result refers to a member, so a later call changes the text behind a reference that is
  // still held.
  fullPathText = platform::path::join(directory.view(), fileName.view());
  return fullPathText;
}

int16_t SecurityGroup::isComplete() const {
  return !name.isEmpty() && !fileName.isEmpty() && !directory.isEmpty() ? 1 : 0;
}

bool SecurityGroup::load(const char* path) {
  // Emptied before the file is opened: after a failed load the group has no name and no members,
  // but keeps its directory and the new file name.
  name.reset();
  members.reset();
  membersOverflow.reset();
  setFileName(path);
  if (fileName.isEmpty()) return false;
  VArchiver archive;
  if (!archive.openRead(fullPath().str())) return false;
  archive.getObject(this);
  const bool ok = !archive.failed();
  archive.close();
  return ok;
}

bool SecurityGroup::loadName(const char* path) {
  // Set for this one call and cleared again, so that a later load() on the same object reads the
  // member sets too.
  nameOnly = 1;
  const bool ok = load(path);
  nameOnly = 0;
  return ok;
}

// "Tech Stocks*" becomes "tech stocks", then "tech_stocks", then "tech", and the first candidate
// is "tech0001.SGP"; if that exists, "tech0002.SGP" is tried.
std::string SecurityGroup::newFileName(std::string_view groupName, std::string_view dir) {
  std::string stem(groupName);
  for (char& c : stem) c = char(std::tolower(static_cast<unsigned char>(c)));
  stem = trimmedOf(stem, " *?@");
  for (char& c : stem)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  if (stem.empty()) stem = "SGRP";
  // Four characters and the four digits make a file stem of at most eight.
  if (stem.size() > 4) stem.resize(4);
  char candidate[32];
  for (int n = 1; n <= 9999; ++n) {
    std::snprintf(candidate, sizeof candidate, "%s%04d%c%s", stem.c_str(), n, '.', "SGP");
    if (!platform::path::exists(platform::path::join(dir, candidate))) return candidate;
  }
  return std::string();
}

std::string SecurityGroup::memberFileName(std::string_view groupName, std::string_view groupFile) {
  // "*Tech/Oil?" is trimmed to "Tech/Oil" and gives "Tech_Oil.txt". The slash is not in the
  // trimmed set, so one at either end turns into an underscore instead of vanishing.
  std::string base = trimmedOf(groupName, " *?@\\");
  if (base.empty()) base = platform::path::stem(groupFile);
  for (char& c : base)
    if (c == '*' || c == '?' || c == '@' || c == '\\' || c == '/') c = '_';
  return base.empty() ? std::string() : base + ".txt";
}

int16_t SecurityGroup::save(SecurityList* list) {
  // When every number is taken the name stays empty, and the check below then ends the save before
  // anything is opened. A group that already has a file name is written to that same file.
  if (fileName.isEmpty() && !name.isEmpty()) fileName = newFileName(name.view(), directory.view());
  if (!isComplete()) return 0;
  VArchiver archive;
  if (!archive.openWrite(fullPath().str())) return 0;
  archive.putObject(this);
  // The text file is written only once the archive has closed without an error.
  if (!archive.close()) return 0;

  if (list) {
    // Every member the list holds, also while this group filters its views.
    const ItemView* all = nullptr;
    // The view is picked by the list's sort key, so the symbols come out in the order of that
    // view.
    if (list->formatKind() == FORMAT_OWN && list->groupFilter()) {
      switch (list->sortKey()) {
        case SORT_BY_SYMBOL: all = &list->symbolView(); break;
        case SORT_BY_LAST_CLOSE: all = &list->lastCloseView(); break;
        case SORT_BY_NET_CHANGE: all = &list->netChangeView(); break;
        case SORT_BY_FOURTH: all = &list->fourthView(); break;
        default: all = &list->nameView(); break;
      }
    }
    std::string lines;
    if (all) {
      for (const SecurityListItem* e : *all)
        if (contains(int32_t(e->securityId))) lines.append(e->symbolText()).append("\r\n");
    } else {
      for (int32_t i = 0; i < list->count(); ++i) {
        const char* symbol = list->getSecSymbol(i);
        if (symbol && contains(int32_t(list->securityId(i)))) lines.append(symbol).append("\r\n");
      }
    }
    const std::string text = memberFileName(name.view(), fileName.view());
    // The text file is for use outside the program: a failure is not the group's.
    if (!text.empty()) platform::writeFileAtomically(platform::path::toNative(platform::path::join(directory.view(), text)), lines);
  }
  return 1;
}

void SecurityGroup::deleteFile() {
  if (fileName.isEmpty()) return;
  // The path is built from the file name and directory, so the removal has to come before reset()
  // empties both.
  VFile::remove(fullPath().str());
  fileName.reset();
  reset();
}

void SecurityGroup::clearMembers() {
  members.reset();
  membersOverflow.reset();
}

int16_t SecurityGroup::add(int32_t id) {
  // Both sets are searched first, so an id is never added to the second set while the first one
  // holds it.
  if (contains(id)) return 0;
  if (members.count() < SET_LIMIT) return members.add(id) ? 1 : 0;
  if (membersOverflow.count() < SET_LIMIT) return membersOverflow.add(id) ? 1 : 0;
  return 0;
}

int16_t SecurityGroup::contains(int32_t id) const { return members.contains(id) || membersOverflow.contains(id) ? 1 : 0; }

int32_t SecurityGroup::remove(int32_t id) {
  // The position counts within the set that held the id; one from the overflow set is not raised
  // by the size of the first.
  const int32_t at = members.remove(id);
  return at >= 0 ? at : membersOverflow.remove(id);
}

int32_t SecurityGroup::selectInList(VListBox* box) { return selectGroupEntry(box, fileName.gets()); }
int32_t SecurityGroup::selectInList(VComboBox* box) { return selectGroupEntry(box, fileName.gets()); }

// ---- the group list ----------------------------------------------------------------------------

namespace {

struct GroupListCache {
  // Tells a folder that was read and had no groups from one that was never read.
  bool listed = false;
  std::string directory;
  std::vector<std::string> entries;
};

GroupListCache& groupListCache() {
  static GroupListCache cache;
  return cache;
}

// The folder a path names: itself when it is one, else its directory part.
std::string folderOf(std::string_view path) {
  if (path.empty()) return std::string();
  if (platform::path::isDirectory(path)) return std::string(path);
  return platform::path::directory(path);
}

std::vector<std::string> groupFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  // With an error code a missing or unreadable folder gives no entries instead of throwing on
  // opening.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(platform::path::resolve(dir), ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string n = e.path().filename().string();
    if (platform::path::equalNoCase(platform::path::extension(n), ".SGP")) names.push_back(n);
  }
  // The order of a directory walk is unspecified, so the names are sorted here, ignoring case.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
  return names;
}

}  // namespace

// With listed false again, the next fill reads the folder anew even when it is the same one.
void clearGroupList() { groupListCache() = GroupListCache{}; }

namespace {

void setRedrawOf(VListBox* box, bool on) { box->setRedraw(on); }
void setRedrawOf(VComboBox* box, bool on) { SendMessage(box->hwnd(), WM_SETREDRAW, on ? TRUE : FALSE, 0); }

// One body for list boxes and combo boxes.
template <class Box>
int16_t fillGroupListOf(Box* box, VPathString* path) {
  if (!box || !path) return 0;
  secdb::WaitCursor wait;
  GroupListCache& cache = groupListCache();
  const std::string dir = folderOf(path->view());
  // Only a first call or a change of folder reads files; otherwise the box is filled from memory.
  if (!cache.listed || !platform::path::equalNoCase(dir, cache.directory)) {
    cache.entries.clear();
    cache.directory = dir;
    cache.listed = true;
    const std::string separator = app::idText(secdb::kIdsGroupEntrySeparator);
    for (const std::string& file : groupFilesIn(dir)) {
      SecurityGroup work;
      // load() drops any directory in its argument, so the group has to know the folder first.
      work.directory = dir;
      // A file that is not a group file is not offered.
      if (!work.loadName(file.c_str())) continue;
      cache.entries.push_back(work.name.str() + separator + GROUP_ENTRY_MARKER + file);
    }
  }
  setRedrawOf(box, false);
  box->clearList();
  for (const std::string& entry : cache.entries) box->appendString(entry.c_str());
  setRedrawOf(box, true);
  return cache.entries.empty() ? 0 : 1;
}

// Compares file names, not group names, so two groups of the same name stay distinct. Entries
// without a marker are passed over.
template <class Box>
int32_t selectGroupEntryOf(Box* box, const char* file) {
  if (!box) return -1;
  const std::string wanted = file ? platform::path::fileName(file) : std::string();
  if (!wanted.empty()) {
    for (int k = 0; k < box->count(); ++k) {
      VString text;
      if (!box->getString(k, text)) continue;
      const char* after = TextAfterGroupMarker(text.gets());
      if (after && platform::path::equalNoCase(after, wanted)) {
        box->selectItem(k);
        return k;
      }
    }
  }
  box->selectItem(0);
  return -1;
}

template <class Box>
int32_t selectListGroupOf(Box* box, SecurityList* list) {
  // Without a filter the result is 0; with one, it is the entry's index or -1.
  SecurityGroup* group = list ? list->groupFilter() : nullptr;
  if (!group) {
    if (box) box->selectItem(0);
    return 0;
  }
  return group->selectInList(box);
}

}  // namespace

int16_t fillGroupList(VListBox* box, VPathString* path) { return fillGroupListOf(box, path); }
int16_t fillGroupList(VComboBox* box, VPathString* path) { return fillGroupListOf(box, path); }

const char* TextAfterGroupMarker(const char* text) {
  if (!text) return nullptr;
  const char* at = std::strstr(text, GROUP_ENTRY_MARKER);
  // The result points into the given text and lives only as long as it does:
  // "Tech->::tech0001.SGP" gives "tech0001.SGP".
  return at ? at + std::strlen(GROUP_ENTRY_MARKER) : nullptr;
}

int32_t selectGroupEntry(VListBox* box, const char* file) { return selectGroupEntryOf(box, file); }
int32_t selectGroupEntry(VComboBox* box, const char* file) { return selectGroupEntryOf(box, file); }
int32_t selectListGroup(VListBox* box, SecurityList* list) { return selectListGroupOf(box, list); }
int32_t selectListGroup(VComboBox* box, SecurityList* list) { return selectListGroupOf(box, list); }
