/*
 * Keeps a list of named formulas or trading systems, stores it as an archive and merges new lists
 * into the user's own. Each entry is a plain record of four owned objects (name, description,
 * lines and variables), so copying a record copies pointers only and entries have to be freed
 * explicitly. load opens the file and has the archive call getFrom, which builds entries through
 * readEntry and stores them with putAt; save goes the other way through putTo. mergeNewLists looks
 * for lists named in the settings and combines load, mergeFrom and save, with a backup before an
 * existing list is overwritten.
 */
#include "analysis/formula/formula_list.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "analysis/formula/formula_texts.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "calendar/date.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/profile.h"
#include "studies/params/parameter_item.h"

VCL_REGISTER(FormulaItem, VObject);
VCL_REGISTER(FormulaList, VContainer);

// ----- FormulaItem -------------------------------------------------------------

FormulaItem::FormulaItem(const char* t) : text(t) {}

FormulaItem::~FormulaItem() = default;

// Another kind of object is refused and leaves this item as it was; copying an item onto itself
// succeeds and does nothing.
bool FormulaItem::copyFrom(const VObject* source) {
  const auto* o = dynamic_cast<const FormulaItem*>(source);
  if (!o) return false;
  if (o != this) {
    text = o->text;
    lineStyle = o->lineStyle;
    plotKind = o->plotKind;
    display = o->display;
  }
  return true;
}

void FormulaItem::getFrom(VArchiver& archive) {
  int32_t tag = 0;
  archive >> tag;
  if (tag != ARCHIVE_TAG) return;
  // Read into locals first and taken over only once the whole item has arrived, so a wrong tag or
  // a broken archive leaves the item unchanged.
  int32_t version = 0, style = -1, kind = -1, shown = 1;
  archive >> version;
  VString t;
  archive.getObject(&t);
  archive >> style >> kind;
  // Version 1 items carry no display flag; they keep the 1 set above.
  if (version >= 2) archive >> shown;
  if (archive.failed()) return;
  text = t;
  lineStyle = style;
  plotKind = kind;
  display = static_cast<int16_t>(shown);
}

// The order and widths must match getFrom. The display flag is written as 32 bits although it is
// held in 16.
void FormulaItem::putTo(VArchiver& archive) {
  archive << ARCHIVE_TAG << ARCHIVE_VERSION;
  archive.putObject(&text);
  archive << lineStyle << plotKind << static_cast<int32_t>(display);
}

bool FormulaItem::free() {
  delete this;
  return true;
}

// ----- FormulaList: store --------------------------------------------------------

namespace {

std::string kindText(int32_t kind) {
  return app::idText(kind == FormulaList::SYSTEMS ? formula::kIdsKindSystems : formula::kIdsKindFormulas);
}

// The class name of the object a file of the archive encoding begins with
// (magic, format version, then an object item); empty when it holds none.
std::string storedClassName(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Ten bytes: four of magic, four of format version, the item type at 8 and the name's length at
  // 9. For "FormulaList" the last byte is 11, and eleven characters follow.
  unsigned char head[10] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::string();
  if (std::memcmp(head, "ZVAR", 4) != 0 || head[8] != 'O' || head[9] == 0) return std::string();
  std::string name(head[9], '\0');
  if (!in.read(name.data(), static_cast<std::streamsize>(name.size()))) return std::string();
  return name;
}

void freeCollection(VOrdCollect* c) {
  if (!c) return;
  // The collection does not free its elements by itself, so they go first.
  c->freeContents();
  c->free();
}

}  // namespace

FormulaList::FormulaList() : VContainer(sizeof(FormulaEntry)) { setDefaults(); }

FormulaList::FormulaList(const char* directory) : VContainer(sizeof(FormulaEntry)) {
  setDefaults();
  // A null or empty directory keeps the application's directory that setDefaults has put there.
  if (directory && *directory) directory_ = directory;
}

FormulaList::~FormulaList() { freeEntries(); }

// Touches no entries: on a list that holds some, freeEntries has to come first, as in reset.
void FormulaList::setDefaults() {
  if (g_appDir.isEmpty()) InitAppDirectory();
  directory_ = g_appDir;
  useFormulaFile();
  loaded_ = 0;
  version_ = ARCHIVE_VERSION;
  loadError_.clear();
}

void FormulaList::reset() {
  freeEntries();
  // Saved because setDefaults overwrites it. File name and kind are not saved, so a list set to
  // the system file is a formula list again after a reset.
  VPathString dir = directory_;
  setDefaults();
  directory_ = dir;
}

bool FormulaList::free() {
  delete this;
  return true;
}

void FormulaList::useFormulaFile() { useFile(FORMULA_FILE, FORMULAS); }
void FormulaList::useSystemFile() { useFile(SYSTEM_FILE, SYSTEMS); }

// Name and kind are set together because getFrom refuses a file whose stored kind differs from
// kind_.
void FormulaList::useFile(const char* fileName, int32_t kind) {
  fileName_ = fileName ? fileName : "";
  kind_ = kind;
}

std::string FormulaList::path() const { return platform::path::join(directory_.view(), fileName_.view()); }

void FormulaList::freeEntries() {
  auto* e = static_cast<FormulaEntry*>(data());
  // The container knows its records only as raw storage, so the objects they point to are freed
  // before it is reset. count_ is the number in use, which can be below the container's size.
  for (int32_t i = 0; i < count_; ++i) freeEntry(e[i]);
  VContainer::reset();
  count_ = 0;
}

FormulaEntry* FormulaList::entryAt(int32_t i) {
  if (i < 0) return nullptr;
  // Grows with room to spare: asking for index 0 of an empty list makes 21 slots. Growing may move
  // the array, so do not hold on to an entry pointer across this call.
  if (static_cast<uint32_t>(i) >= size() && !expandTo(static_cast<uint32_t>(i) + 21)) return nullptr;
  return static_cast<FormulaEntry*>(data()) + i;
}

// Copies the pointers only. On true the list owns the objects; on false they are still the
// caller's to free. What the slot held before is not freed.
bool FormulaList::putAt(int32_t i, const FormulaEntry& entry) {
  FormulaEntry* slot = entryAt(i);
  if (!slot) return false;
  *slot = entry;
  if (i >= count_) count_ = i + 1;
  return true;
}

// Frees nothing: a caller that wants the objects gone copies the record first, as mergeFrom does.
// Removing index 1 from A, B, C leaves A, C and a count of 2. An index out of range changes
// nothing and still answers true.
bool FormulaList::removeAt(int32_t i) {
  if (i >= 0 && i < count_) {
    auto* e = static_cast<FormulaEntry*>(data());
    for (int32_t k = i; k + 1 < count_; ++k) e[k] = e[k + 1];
    // After the shift the last two slots hold the same pointers; clearing the last keeps its
    // objects from being freed twice.
    e[count_ - 1] = FormulaEntry{};
    --count_;
  }
  return true;
}

VString* FormulaList::nameAt(int32_t i) const {
  return i >= 0 && i < count_ ? static_cast<const FormulaEntry*>(data())[i].name : nullptr;
}
VString* FormulaList::descriptionAt(int32_t i) const {
  return i >= 0 && i < count_ ? static_cast<const FormulaEntry*>(data())[i].description : nullptr;
}
VOrdCollect* FormulaList::formulasAt(int32_t i) const {
  return i >= 0 && i < count_ ? static_cast<const FormulaEntry*>(data())[i].lines : nullptr;
}
VOrdCollect* FormulaList::variablesAt(int32_t i) const {
  return i >= 0 && i < count_ ? static_cast<const FormulaEntry*>(data())[i].variables : nullptr;
}

// Ignores case and takes the first match, while mergeFrom compares names exactly. A null name
// finds nothing.
int32_t FormulaList::indexOfName(const char* name) const {
  for (int32_t i = 0; i < count_; ++i) {
    const VString* n = nameAt(i);
    if (n && name && n->equalsNoCase(name)) return i;
  }
  return -1;
}

// A deep copy that shares nothing with its source. All four parts exist afterwards, even where the
// source had null, so mergeFrom can use them without testing.
FormulaEntry FormulaList::copyEntry(const FormulaEntry& e) {
  FormulaEntry c;
  c.name = new VString(e.name ? e.name->view() : std::string_view());
  c.description = new VString(e.description ? e.description->view() : std::string_view());
  c.lines = new VOrdCollect;
  if (e.lines) {
    for (uint32_t k = 0; k < e.lines->count(); ++k) {
      auto* item = new FormulaItem;
      // An element of another type becomes a blank item, so the number and order of the lines stay
      // the same.
      if (const auto* src = dynamic_cast<const FormulaItem*>(e.lines->at(k))) item->copyFrom(src);
      c.lines->add(item);
    }
  }
  c.variables = new VOrdCollect;
  if (e.variables) {
    for (uint32_t k = 0; k < e.variables->count(); ++k) {
      auto* item = new ParameterItem;
      if (const auto* src = dynamic_cast<const ParameterItem*>(e.variables->at(k))) item->copyFrom(src);
      c.variables->add(item);
    }
  }
  return c;
}

void FormulaList::freeEntry(FormulaEntry& e) {
  if (e.name) e.name->free();
  if (e.description) e.description->free();
  freeCollection(e.lines);
  freeCollection(e.variables);
  // Clearing the record makes a second call on it harmless.
  e = FormulaEntry{};
}

// Compares variables and line texts only. The name is matched by the caller, the description is
// brought up to date separately, and the style, plot kind and display flag of a line do not count
// as a difference.
bool FormulaList::sameContents(const FormulaEntry& a, const FormulaEntry& b) {
  const uint32_t va = a.variables ? a.variables->count() : 0;
  const uint32_t vb = b.variables ? b.variables->count() : 0;
  if (va != vb) return false;
  for (uint32_t k = 0; k < va; ++k) {
    const auto* x = dynamic_cast<const ParameterItem*>(a.variables->at(k));
    const auto* y = dynamic_cast<const ParameterItem*>(b.variables->at(k));
    if (!x || !y) {
      // Two elements of a foreign type count as equal; one against a real item does not.
      if (x != y) return false;
      continue;
    }
    if (x->name.view() != y->name.view() || x->prompt.view() != y->prompt.view() ||
        x->value.view() != y->value.view())
      return false;
  }
  const uint32_t la = a.lines ? a.lines->count() : 0;
  const uint32_t lb = b.lines ? b.lines->count() : 0;
  if (la != lb) return false;
  for (uint32_t k = 0; k < la; ++k) {
    const auto* x = dynamic_cast<const FormulaItem*>(a.lines->at(k));
    const auto* y = dynamic_cast<const FormulaItem*>(b.lines->at(k));
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    if (x->text.view() != y->text.view()) return false;
  }
  return true;
}

// ----- FormulaList: files ----------------------------------------------------------

void FormulaList::refuse(VArchiver& archive, const char* why) {
  // Set before the message is shown. load shows its own message only when this text is empty, so
  // the user is told once.
  loadError_ = why;
  const std::string file = archive.path().empty() ? fileName_.str() : archive.path();
  MsgBoxIds(0x10, nullptr, formula::kIdsListCaption, formula::kIdsNotAList, file, kindText(kind_));
}

// Answers false when a part is missing or of the wrong type. All parts read are then freed and out
// is left untouched.
bool FormulaList::readEntry(VArchiver& archive, int32_t version, FormulaEntry& out) {
  std::unique_ptr<VObject> name(archive.getObject());
  std::unique_ptr<VObject> description(archive.getObject());
  std::unique_ptr<VObject> lines(archive.getObject());
  // Older archives hold no variables. Reading one anyway would swallow the next entry's name.
  std::unique_ptr<VObject> variables(version >= 5 ? archive.getObject() : nullptr);
  auto release = [](std::unique_ptr<VObject>& p) {
    if (VObject* o = p.release()) {
      // The elements are freed with the collection. That is why the loops below detach whatever
      // they have moved before calling this.
      if (auto* c = dynamic_cast<VCollection*>(o)) c->freeContents();
      o->free();
    }
  };
  auto* n = dynamic_cast<VString*>(name.get());
  auto* d = dynamic_cast<VString*>(description.get());
  auto* l = dynamic_cast<VOrdCollect*>(lines.get());
  if (archive.failed() || !n || !d || !l) {
    release(name);
    release(description);
    release(lines);
    release(variables);
    return false;
  }
  // Lines: plain texts (version 3, or stray ones) become displayed items.
  auto* items = new VOrdCollect;
  for (uint32_t k = 0; k < l->count(); ++k) {
    VObject* o = l->at(k);
    if (auto* item = dynamic_cast<FormulaItem*>(o)) {
      // The item changes owner without being copied. Whatever is not moved is freed in this pass,
      // a plain text after its characters have been taken into a new item.
      items->add(item);
      continue;
    }
    if (auto* s = dynamic_cast<VString*>(o)) items->add(new FormulaItem(s->gets()));
    if (o) o->free();
  }
  // Must come before release: the moved items are still listed here and would be freed although
  // the new collection owns them.
  l->removeAll();
  release(lines);
  // Variables: only ParameterItems count; none make an empty collection.
  auto* vars = new VOrdCollect;
  if (auto* v = dynamic_cast<VOrdCollect*>(variables.get())) {
    for (uint32_t k = 0; k < v->count(); ++k) {
      VObject* o = v->at(k);
      if (auto* p = dynamic_cast<ParameterItem*>(o))
        vars->add(p);
      else if (o)
        o->free();
    }
    v->removeAll();
  }
  release(variables);
  // Plain casts are enough, since the dynamic casts above have proved both types.
  out.name = static_cast<VString*>(name.release());
  out.description = static_cast<VString*>(description.release());
  out.lines = items;
  out.variables = vars;
  return true;
}

void FormulaList::getFrom(VArchiver& archive) {
  freeEntries();
  loaded_ = 0;
  int32_t tag = 0;
  archive >> tag;
  if (tag != ARCHIVE_TAG) {
    refuse(archive, archive.failed() ? archive.errorMessage().c_str() : "not a formula list");
    return;
  }
  int32_t version = 0;
  archive >> version;
  // Remembered even when the list is refused below, for versionRead.
  version_ = version;
  if (version < OLDEST_VERSION) {
    loadError_ = "an archive older than version 3";
    return;
  }
  // Lists older than version 6 do not say which kind they are and are accepted as the kind asked
  // for.
  if (version >= 6) {
    int32_t kind = -1;
    archive >> kind;
    if (kind != kind_) {
      refuse(archive, "a list of the other kind");
      return;
    }
  }
  int32_t n = 0;
  archive >> n;
  // The count comes from the file, so the loop also ends at the first failed read; a count that is
  // too large cannot keep it running.
  for (int32_t i = 0; i < n && !archive.failed(); ++i) {
    FormulaEntry e;
    // An entry with parts of the wrong type is skipped and the rest still load. An entry that
    // finds no slot is freed here because putAt did not take it.
    if (readEntry(archive, version, e) && !putAt(count_, e)) freeEntry(e);
  }
  if (archive.failed()) {
    loadError_ = archive.errorMessage();
    // A list that breaks off is dropped whole rather than kept in part, since saving it later
    // would lose the remainder.
    freeEntries();
    return;
  }
  loaded_ = 1;
}

void FormulaList::putTo(VArchiver& archive) {
  archive << ARCHIVE_TAG << ARCHIVE_VERSION << kind_ << count_;
  // Stands in for missing variables, because readEntry expects a collection there for each entry
  // since version 5.
  VOrdCollect none;
  for (int32_t i = 0; i < count_; ++i) {
    const FormulaEntry& e = static_cast<const FormulaEntry*>(data())[i];
    archive.putObject(e.name);
    archive.putObject(e.description);
    archive.putObject(e.lines);
    archive.putObject(e.variables ? static_cast<VObject*>(e.variables) : &none);
  }
}

// A list already loaded is not read again. A missing file answers false without a message and with
// loadError empty; other failures leave a reason in it.
bool FormulaList::load() {
  if (loaded_) return true;
  loadError_.clear();
  const std::string p = path();
  if (!platform::path::exists(p) || platform::path::isDirectory(p)) return false;
  VArchiver archive;
  if (!archive.openRead(p)) {
    refuse(archive, archive.failed() ? archive.errorMessage().c_str() : "not an archive");
    return false;
  }
  // Passing this makes the archive fill the present object through getFrom instead of creating a
  // new one.
  const bool read = archive.getObject(this) == this;
  // loaded_ is set only at the end of getFrom, so a list it refused fails here even though the
  // archive itself was read without error.
  const bool ok = read && !archive.failed() && loaded_;
  if (!ok) {
    if (loadError_.empty()) {
      loadError_ = archive.failed() ? archive.errorMessage() : std::string("not a formula list");
      // A file that holds another object is not a list; a damaged list is
      // refused without that message (its callers say why).
      if (storedClassName(platform::path::resolve(p)) != "FormulaList")
        MsgBoxIds(0x10, nullptr, formula::kIdsListCaption, formula::kIdsNotAList, p, kindText(kind_));
    }
    freeEntries();
    loaded_ = 0;
  }
  archive.close();
  return ok;
}

bool FormulaList::save() {
  VArchiver archive;
  if (!archive.openWrite(path())) return false;
  archive.putObject(this);
  // The answer is that of close, so success is not reported before the archive has been finished.
  return archive.close();
}

// ----- Merging -----------------------------------------------------------------------

bool FormulaList::mergeFrom(FormulaList& incoming) {
  // The incoming list is only read: what goes into this one is a deep copy, so both can be freed
  // on their own.
  if (incoming.versionRead() < ARCHIVE_VERSION) {
    const std::string file = incoming.fileName().str();
    MsgBoxIds(0x10, nullptr, appTitleId, formula::kIdsListTooOld, file, file);
    return false;
  }
  if (incoming.kind() != kind_) {
    MsgBoxIds(0x10, nullptr, appTitleId, formula::kIdsKindMismatch, kindText(incoming.kind()), kindText(kind_));
    return false;
  }
  // Asked at the first clash and then used for the whole merge, however many entries clash.
  int answer = 0;  // 0 not asked yet, 1 replace, 2 keep both
  const std::string dateText = Date().formatDate(3, 3, 3, '-');
  for (int32_t i = 0; i < incoming.count(); ++i) {
    const FormulaEntry& in = static_cast<const FormulaEntry*>(incoming.data())[i];
    if (!in.name) continue;
    FormulaEntry copy = copyEntry(in);
    bool equal = false;
    std::vector<int32_t> clashes;
    // Entries added earlier in this merge are compared as well, so an identical pair within the
    // incoming list is added once. An equal entry ends the search, and clashes found before it are
    // ignored.
    for (int32_t k = 0; k < count_ && !equal; ++k) {
      FormulaEntry& mine = static_cast<FormulaEntry*>(data())[k];
      if (!mine.name || mine.name->view() != copy.name->view()) continue;
      if (sameContents(mine, copy)) {
        equal = true;
        if (!mine.description) mine.description = new VString;
        // With equal contents the existing entry stays, styles included, and only takes over the
        // incoming description.
        if (mine.description->view() != copy.description->view()) *mine.description = *copy.description;
      } else {
        clashes.push_back(k);
      }
    }
    if (equal) {
      freeEntry(copy);
      continue;
    }
    if (!clashes.empty()) {
      if (answer == 0) {
        // Only a button press counts as Yes: a dialog that cannot be shown
        // keeps both entries rather than dropping the user's.
        const int16_t button = MsgDlgBox(nullptr, kind_ == SYSTEMS ? formula::kIdsReplaceSystems
                                                                   : formula::kIdsReplaceFormulas);
        answer = button > 0 ? 1 : 2;
      }
      if (answer == 1) {
        // From the back, so the remaining indexes stay right: with clashes at 1 and 4, removing 1
        // first would move the other to 3.
        for (auto it = clashes.rbegin(); it != clashes.rend(); ++it) {
          // The record is copied out before removeAt shifts its slot; the objects are then freed
          // through the copy.
          FormulaEntry gone = static_cast<FormulaEntry*>(data())[*it];
          removeAt(*it);
          freeEntry(gone);
        }
      } else {
        const std::string base = formula::text(formula::kIdsRenamedEntry, dateText);
        for (int32_t k : clashes) {
          FormulaEntry& mine = static_cast<FormulaEntry*>(data())[k];
          const std::string old = mine.name->str();
          std::string renamed;
          // The existing entry is renamed and the incoming one keeps the plain name. The first try
          // is the base and the old name, the next puts ":2" after the base, then ":3", until no
          // entry has that name.
          for (int counter = 1; counter <= 2000; ++counter) {
            renamed = base;
            if (counter >= 2) renamed += ":" + std::to_string(counter);
            renamed += " " + old;
            bool taken = false;
            for (int32_t j = 0; j < count_ && !taken; ++j) taken = nameAt(j) && nameAt(j)->view() == renamed;
            if (!taken) break;
          }
          *mine.name = renamed;
        }
      }
    }
    if (!putAt(count_, copy)) freeEntry(copy);
  }
  return true;
}

namespace {

// Merges the list that the key names into the user's list of that kind.
void mergeNamedList(const char* key, bool systems) {
  const std::string section = app::applicationTitle();
  char value[128] = {};
  GetPrivateProfileString(section.c_str(), key, "", value, sizeof value, app::kMainSettingsFile);
  // No key means there is nothing to merge, which is the usual case.
  if (!value[0]) return;

  bool keepKey = false;
  FormulaList incoming;
  incoming.useFile(value, systems ? FormulaList::SYSTEMS : FormulaList::FORMULAS);
  if (incoming.load()) {
    FormulaList mine;
    // A new list starts out on the formula file, so only systems need the switch. It has to come
    // before path is asked for.
    if (systems) mine.useSystemFile();
    const std::string target = mine.path();
    // Without a list of the user's own the merge starts from an empty one, and no backup is made.
    const bool exists = platform::path::exists(target);
    std::string refusal;
    if (exists && !mine.load()) {
      // The user's own list is there but unreadable: saving the merge over
      // it would lose it.
      refusal = mine.loadError();
    } else if (exists) {
      std::string bytes, err;
      // The backup lies beside the list under the same stem. It is a byte copy of the file, made
      // before the merge, and if it cannot be written the merge does not take place.
      const std::string backup = platform::path::join(mine.directory().view(), platform::path::stem(target) + ".BK1");
      if (!platform::readFile(platform::path::resolve(target), &bytes)) {
        refusal = "the list could not be read for its backup copy";
      } else if (!platform::writeFileAtomically(platform::path::resolve(backup), bytes, &err)) {
        refusal = "the backup copy could not be written: " + err;
      }
    }
    if (refusal.empty()) {
      if (mine.mergeFrom(incoming)) mine.save();
    } else {
      keepKey = true;
      MsgBoxIds(0x10, nullptr, appTitleId, formula::kIdsMergeRefused, std::string(value),
                mine.fileName().str(), refusal);
    }
  }
  // The key is removed so that the same list is not merged again at the next call, also when the
  // named list did not load. It stays only when the user's own list could not be read or backed
  // up, so the merge is tried again.
  if (!keepKey) WritePrivateProfileString(section.c_str(), key, nullptr, app::kMainSettingsFile);
}

}  // namespace

// The two kinds have separate keys and files, so a refusal for one does not hold up the other.
void FormulaList::mergeNewLists() {
  mergeNamedList("NewFormulas", false);
  mergeNamedList("NewSystems", true);
}
