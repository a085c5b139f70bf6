// The security list: life, views, positional accessors, look-ups, changes
// and the group filter.
#include "secdb/list/securitylist.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "platform/base/path.h"
#include "platform/vcl/vfile.h"
#include "secdb/derived/priceformats.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/secdb_texts.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"

VCL_REGISTER(SecurityList, VObject);

SecurityList* appSecurityList = nullptr;
VPathString appDataDirectory;
int16_t appSortByDate = 0;

const uint32_t SORT_KEY_CAPTIONS[6] = {secdb::kIdsSortName, secdb::kIdsSortSymbol,    0,
                                       secdb::kIdsSortLastClose, secdb::kIdsSortNetChange, secdb::kIdsSortFourth};

namespace {
ForeignFormats g_foreignFormats;
}  // namespace

const ForeignFormats& foreignFormats() { return g_foreignFormats; }

ForeignFormats setForeignFormats(ForeignFormats formats) {
  const ForeignFormats previous = g_foreignFormats;
  g_foreignFormats = formats;
  return previous;
}

namespace {

std::vector<SecurityList*>& listRegistry() {
  static std::vector<SecurityList*> lists;
  return lists;
}

std::string currentDirectory() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

// Compares addresses, not fields, so it finds this very entry among equals and needs no sort
// order.
int32_t positionIn(const ItemView& view, const SecurityListItem* item) {
  const auto it = std::find(view.begin(), view.end(), item);
  return it == view.end() ? -1 : int32_t(it - view.begin());
}

// A position the filters can take (they count in 16 bits).
bool filterPosition(int32_t i) { return i >= 0 && i <= INT16_MAX; }

}  // namespace

// ---- life ---------------------------------------------------------------------------

SecurityList::SecurityList() { construct(currentDirectory().c_str(), FORMAT_OWN); }

SecurityList::SecurityList(const char* directory, int16_t kind) { construct(directory, kind); }

void SecurityList::construct(const char* directory, int16_t kind) {
  directory_ = directory ? directory : "";
  formatKind_ = kind;
  InitializeCriticalSection(&lock_);
  addToRegistry();
}

SecurityList::~SecurityList() {
  // Done before the lock is taken: a background write needs the same lock, and waiting for it with
  // the lock held would not end.
  waitForWorkers();
  {
    Lock hold(lock_);
    if (indexDirty_) writeIndex(0);
    reset();
    // reset() deals with the filter of the present kind at most; filters made for other kinds are
    // freed here.
    for (ImportFilter*& f : filters_) {
      delete f;
      f = nullptr;
    }
  }
  if (appSecurityList == this) appSecurityList = nullptr;
  DeleteCriticalSection(&lock_);
  removeFromRegistry();
}

bool SecurityList::free() {
  delete this;
  return true;
}

const std::vector<SecurityList*>& SecurityList::registry() { return listRegistry(); }

void SecurityList::addToRegistry() {
  auto& r = listRegistry();
  if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void SecurityList::removeFromRegistry() {
  auto& r = listRegistry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void SecurityList::freeEntries() {
  // The name view owns the entries; an index read that failed half-way may
  // hold some only in the symbol view, so each is freed once from both.
  std::unordered_set<SecurityListItem*> all(views_[0].begin(), views_[0].end());
  all.insert(views_[1].begin(), views_[1].end());
  for (SecurityListItem* e : all) delete e;
}

void SecurityList::clearViews() {
  for (ItemView& v : views_) {
    v.clear();
    v.shrink_to_fit();
  }
}

// The order matters: the entries are found through the views, so they are freed before the views
// are emptied. group_ must be null before viewOfKey() runs, since under SORT_NONE that call falls
// back from the group view to the name view only without a group.
void SecurityList::reset() {
  Lock hold(lock_);
  if (formatKind_ == FORMAT_OWN)
    freeEntries();
  else
    deleteFilter(formatKind_);
  clearViews();
  delete group_;
  group_ = nullptr;
  current_ = viewOfKey(sortKey_);
  loaded_ = 0;
}

void SecurityList::writePending() {
  if (indexDirty_) writeIndex(0);
}

int16_t SecurityList::setDirectory(const char* directory, VWindow* parent) {
  {
    Lock hold(lock_);
    // Written while directory_ still names the old folder; after the assignment the old entries
    // would go into the new folder's index.
    writePending();
    loaded_ = 0;
    directory_ = directory ? directory : "";
    reset();
  }
  readIndex(parent);
  return 1;
}

int16_t SecurityList::setDirectoryAndKind(const char* directory, int16_t kind, VWindow* parent) {
  formatKind_ = kind;
  return setDirectory(directory, parent);
}

// Changes the folder without reading it: after a real change the list is empty and not loaded. The
// same folder in other letter case keeps its entries, though a pending index is written either
// way.
void SecurityList::changeDirectory(const char* directory) {
  Lock hold(lock_);
  writePending();
  const std::string_view d = directory ? directory : "";
  if (!platform::path::equalNoCase(d, directory_.view())) {
    loaded_ = 0;
    directory_ = d;
    reset();
  }
}

int16_t SecurityList::close(int16_t kind) {
  Lock hold(lock_);
  writePending();
  loaded_ = 0;
  reset();
  // Set last, since the pending write and reset() must still work on the kind the entries were
  // loaded under.
  formatKind_ = kind;
  return 1;
}

std::string SecurityList::pathInDirectory(std::string_view relative) const {
  return secdb::joinPath(directory_.view(), relative);
}

// ---- accessors ------------------------------------------------------------------------

int32_t SecurityList::count() const {
  if (formatKind_ != FORMAT_OWN) {
    ImportFilter* f = currentFilter();
    // At most 32768, so positions run from 0 to 32767 and fit the filters' 16-bit argument.
    return f ? std::max<int32_t>(0, std::min<int32_t>(f->count(), INT16_MAX + 1)) : 0;
  }
  return int32_t(current_->size());
}

SecurityListItem* SecurityList::itemAt(int32_t i) const {
  // Foreign lists have no entries (their views stay empty).
  return i >= 0 && size_t(i) < current_->size() ? (*current_)[size_t(i)] : nullptr;
}

const char* SecurityList::getSecSymbol(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) {
    ImportFilter* f = currentFilter();
    // The range is tested before the cast; otherwise 65536 would turn into 0 and name the first
    // security.
    return f && filterPosition(i) ? f->getSecSymbol(int16_t(i)) : nullptr;
  }
  SecurityListItem* e = itemAt(i);
  return e ? e->symbol : nullptr;
}

const char* SecurityList::getSecName(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) {
    ImportFilter* f = currentFilter();
    return f && filterPosition(i) ? f->getSecName(int16_t(i)) : nullptr;
  }
  SecurityListItem* e = itemAt(i);
  return e ? e->name : nullptr;
}

const char* SecurityList::filename(int32_t i) {
  if (formatKind_ != FORMAT_OWN) {
    ImportFilter* f = currentFilter();
    return f && filterPosition(i) ? f->filename(int16_t(i)) : nullptr;
  }
  const SecurityListItem* e = itemAt(i);
  if (!e) return nullptr;
  scratchPath_ = pathInDirectory(e->fileNameText());
  return scratchPath_.gets();
}

namespace {
// The entry's dates lie unaligned in its packed layout, so they are read by
// name and passed as values (a member pointer would load them as aligned).
Date* sharedDate(Date& d, uint32_t julian) {
  d = Date(dateValueFromJulian(julian));
  return &d;
}
// A foreign list's dates are the filter's, copied into the shared Date.
Date* filterDate(Date& d, ImportFilter* f, int32_t i, bool end) {
  if (!f || !filterPosition(i)) return nullptr;
  const Date* from = end ? f->endDate(int16_t(i)) : f->beginDate(int16_t(i));
  if (!from) return nullptr;
  d = *from;
  return &d;
}
// One Date per accessor for the whole process, across lists: a second beginDate() call overwrites
// what the first one's pointer shows, so copy the value before asking again.
Date g_beginDate, g_endDate, g_historyDate, g_fundamentalsDate;
}  // namespace

Date* SecurityList::beginDate(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) return filterDate(g_beginDate, currentFilter(), i, false);
  const SecurityListItem* e = itemAt(i);
  return e ? sharedDate(g_beginDate, e->beginDate) : nullptr;
}
Date* SecurityList::endDate(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) return filterDate(g_endDate, currentFilter(), i, true);
  const SecurityListItem* e = itemAt(i);
  return e ? sharedDate(g_endDate, e->endDate) : nullptr;
}
Date* SecurityList::fundamentalHistoryDate(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) return filterDate(g_historyDate, currentFilter(), i, false);
  const SecurityListItem* e = itemAt(i);
  return e ? sharedDate(g_historyDate, e->fundamentalHistoryDate) : nullptr;
}
Date* SecurityList::fundamentalsDate(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) return filterDate(g_fundamentalsDate, currentFilter(), i, false);
  const SecurityListItem* e = itemAt(i);
  return e ? sharedDate(g_fundamentalsDate, e->fundamentalsDate) : nullptr;
}

uint8_t SecurityList::sourceCode(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) return 0;
  const SecurityListItem* e = itemAt(i);
  return e ? e->onDataCd : 0;
}

uint8_t SecurityList::period(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) {
    ImportFilter* f = currentFilter();
    return f && filterPosition(i) && i < count() ? uint8_t(f->period(int16_t(i))) : uint8_t('D');
  }
  const SecurityListItem* e = itemAt(i);
  return e ? e->period : 'D';
}

int16_t SecurityList::numberRecs(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) {
    ImportFilter* f = currentFilter();
    // Clamped rather than cast: 40000 records are given as 32767, where a plain cast would make
    // them -25536.
    return f && filterPosition(i) ? int16_t(std::clamp<int32_t>(f->numberRecs(int16_t(i)), 0, INT16_MAX)) : 0;
  }
  const SecurityListItem* e = itemAt(i);
  return e ? int16_t(e->recordCount) : 0;
}

float SecurityList::lastPrice(int32_t i) const {
  const SecurityListItem* e = itemAt(i);
  return e ? e->lastClose : MISSING_VALUE_FLOAT;
}

float SecurityList::netChangeAt(int32_t i) const {
  const SecurityListItem* e = itemAt(i);
  return e ? e->netChange : MISSING_VALUE_FLOAT;
}

float SecurityList::lastEpsAt(int32_t i) const {
  const SecurityListItem* e = itemAt(i);
  return e && !e->isOptionLike() ? e->lastEps : NO_FUNDAMENTAL_VALUE;
}

float SecurityList::currentPrice(int32_t) const { return MISSING_VALUE_FLOAT; }

uint32_t SecurityList::securityId(int32_t i) const {
  if (formatKind_ != FORMAT_OWN) {
    // TeleChart 2000 ids come from symbols, so renaming its files keeps them.
    if (formatKind_ == FORMAT_TELECHART) return securityIdFromFileName(getSecSymbol(i), formatKind_);
    ImportFilter* filter = currentFilter();
    const char* f = filter && filterPosition(i) ? filter->filename(int16_t(i)) : nullptr;
    return f ? securityIdFromFileName(platform::path::fileName(f).c_str(), formatKind_) : 0;
  }
  const SecurityListItem* e = itemAt(i);
  return e ? e->securityId : 0;
}

int16_t SecurityList::isCompositeAt(int32_t i) const {
  const SecurityListItem* e = itemAt(i);
  return e ? int16_t(e->isComposite) : 0;
}

uint8_t SecurityList::securityTypeAt(int32_t i) const {
  const SecurityListItem* e = itemAt(i);
  return e ? e->securityType : 98;
}

// ---- look-ups -------------------------------------------------------------------------

SecurityListItem* SecurityList::itemOfFile(const char* path) const {
  if (!path || formatKind_ != FORMAT_OWN) return nullptr;
  // Just the last part of the path counts, so the caller must have picked the list of the right
  // folder. The search runs over the name view, so a group filter hides nothing.
  const std::string name = platform::path::fileName(path);
  const uint32_t id = securityIdFromFileName(name.c_str(), FORMAT_OWN);
  if (id == 0) return nullptr;
  // Ids are shared by names whose counters differ by 100: the name decides.
  for (SecurityListItem* e : views_[0])
    if (e->securityId == id && platform::path::equalNoCase(platform::path::fileName(e->fileNameText()), name)) return e;
  return nullptr;
}

// Gives the first match in name order without confirming it; as ids can be shared, use
// itemOfFile() when the file name is known.
SecurityListItem* SecurityList::itemOfId(uint32_t id) const {
  for (SecurityListItem* e : views_[0])
    if (e->securityId == id) return e;
  return nullptr;
}

SecurityListItem* SecurityList::itemOfSecurity(const Security* s) const {
  return s ? itemOfFile(s->fullPath().c_str()) : nullptr;
}

// Decides the order of views_[3]. Changing appSortByDate does not sort that view again, so
// flipping it with entries loaded would break later binary searches and insertions there.
ItemComparator SecurityList::fourthComparator() const {
  return appSortByDate ? &SecurityListItem::compareEndDate : &SecurityListItem::compareLastEps;
}

ItemComparator SecurityList::comparatorFor() const {
  switch (sortKey_) {
    case SORT_BY_NAME: return &SecurityListItem::compareName;
    case SORT_BY_SYMBOL: return &SecurityListItem::compareSymbol;
    case SORT_BY_LAST_CLOSE: return &SecurityListItem::compareLastClose;
    case SORT_BY_NET_CHANGE: return &SecurityListItem::compareNetChange;
    case SORT_BY_FOURTH: return fourthComparator();
    default: return nullptr;
  }
}

int32_t SecurityList::findItem(const SecurityListItem* item) const {
  if (!item) return -1;
  if (formatKind_ != FORMAT_OWN) return 0;
  const ItemComparator c = comparatorFor();
  return c ? binarySearch(item, *current_, c, 1) : -1;
}

int32_t SecurityList::indexOfId(uint32_t id) const {
  // Id 0 is refused because it is what an empty name yields. The scan covers the current view, so
  // an entry outside the group filter gives -1 too.
  if (!loaded_ || id < 1 || count() == 0) return -1;
  for (int32_t i = 0; i < count(); ++i)
    if (securityId(i) == id) return i;
  return -1;
}

// Searches the symbol view, sorted by symbol whatever the current sort key, then turns the hit
// into a position of the current view; -1 also when the group filter leaves the entry out. A
// wantedPeriod of 0 takes the entry the search lands on. A foreign list is not searched and
// answers 0, so check the format before relying on a 0.
int32_t SecurityList::indexOfSymbol(const char* symbol, int16_t wantedPeriod) const {
  if (formatKind_ != FORMAT_OWN) return 0;
  if (!symbol) return -1;
  SecurityListItem key;
  key.setSymbol(symbol);
  const ItemView& view = views_[1];
  int32_t at = binarySearch(&key, view, &SecurityListItem::compareSymbol, 0);
  if (at < 0) return -1;
  if (wantedPeriod != 0) {
    while (at > 0 && view[size_t(at - 1)]->compareSymbol(&key) == 0) --at;
    // The search may land anywhere among equals, so the scan starts from the first. With equals at
    // 4 to 6 of periods D, W and M and a hit at 6, the walk goes back to 4 and 'W' is found at 5.
    int32_t found = -1;
    for (int32_t i = at; i < int32_t(view.size()) && view[size_t(i)]->compareSymbol(&key) == 0; ++i)
      if (view[size_t(i)]->period == uint8_t(wantedPeriod)) {
        found = i;
        break;
      }
    if (found < 0) return -1;
    at = found;
  }
  return current_ == &view ? at : positionIn(*current_, view[size_t(at)]);
}

int32_t SecurityList::indexOfName(const char* name) const {
  if (formatKind_ != FORMAT_OWN) return 0;
  if (!name) return -1;
  SecurityListItem key;
  key.setName(name);
  const int32_t at = binarySearch(&key, views_[0], &SecurityListItem::compareName, 0);
  if (at < 0) return -1;
  return current_ == &views_[0] ? at : positionIn(*current_, views_[0][size_t(at)]);
}

int32_t SecurityList::indexOfText(const char* text, int16_t bySymbol) const {
  if (!text || !*text || count() == 0) return -1;
  const std::string_view t = text;
  const bool symbols = bySymbol || formatKind_ == FORMAT_TELECHART;
  int32_t firstPrefix = -1;
  for (int32_t i = 0; i < count(); ++i) {
    std::string_view s;
    if (const SecurityListItem* e = itemAt(i)) {
      s = symbols ? e->symbolText() : e->nameText();
    } else {
      // A foreign list has no entries: its filter has the texts.
      const char* field = symbols ? getSecSymbol(i) : getSecName(i);
      if (!field) continue;
      s = field;
    }
    if (s.size() < t.size() || compareTextNoCase(s.substr(0, t.size()), t) != 0) continue;
    if (s.size() == t.size()) return i;
    // A full match further down still wins, so the first prefix match is just remembered. Looking
    // for "IB" with "IBM" at 2 and "IB" at 7 gives 7; without the latter, 2.
    if (firstPrefix < 0) firstPrefix = i;
  }
  return firstPrefix;
}

// ---- changes ----------------------------------------------------------------------------

int32_t SecurityList::insertionPoint(const ItemView& view, const SecurityListItem* item, ItemComparator compare) {
  const int32_t m = int32_t(view.size());
  if (m == 0) return 0;
  if (!compare) return m;
  // span stays equal to high - low. To place 25 among 10, 20, 30, 40: mid 1 (20) moves low to 2,
  // mid 2 (30) moves high to 2, span reaches 0, and the last comparison with 30 gives 2.
  int32_t low = 0, high = m - 1, span = m - 1, mid = span / 2;
  while (span > 0) {
    const int16_t c = (item->*compare)(view[size_t(mid)]);
    if (c < 0) {
      high = mid;
      span = mid - low;
      mid = low + span / 2;
    } else if (c > 0) {
      low = mid + 1;
      span = high - low;
      mid = low + span / 2;
    } else {
      return mid + 1;
    }
  }
  // The entry at mid may not have been compared yet. This step also lets an item go behind the
  // last one: 50 in the same view ends at 4.
  return (item->*compare)(view[size_t(mid)]) < 0 ? mid : mid + 1;
}

int32_t SecurityList::insertInto(ItemView& view, SecurityListItem* item, ItemComparator compare) {
  const int32_t at = insertionPoint(view, item, compare);
  view.insert(view.begin() + at, item);
  return at;
}

int32_t SecurityList::addItem(SecurityListItem* item, int16_t noGroupUpdate, int16_t toName, int16_t toSymbol,
                              int16_t toLastClose, int16_t toNetChange, int16_t toFourth) {
  if (formatKind_ != FORMAT_OWN) {
    // The item is not taken over: it is stored nowhere, and the caller still owns it.
    loaded_ = 0;
    return 0;
  }
  if (!item) return -1;
  Lock hold(lock_);
  if (!loaded_ && views_[1].empty()) loaded_ = 1;
  // Requested on each call, also when an entry is merely put back in place, so a change split over
  // two calls would be journalled twice.
  journal(std::string(item->fileNameText()).c_str(), 'A');
  // Overwritten by each insertion, so the result is the position in the last view that took the
  // item, in the order of the lines below. With all flags set and no group that is the net-change
  // view, which need not be the current one.
  int32_t at = -1;
  if (toName) at = insertInto(views_[0], item, &SecurityListItem::compareName);
  if (toSymbol) at = insertInto(views_[1], item, &SecurityListItem::compareSymbol);
  if (toLastClose) at = insertInto(views_[2], item, &SecurityListItem::compareLastClose);
  if (toFourth) at = insertInto(views_[3], item, fourthComparator());
  if (toNetChange) at = insertInto(views_[4], item, &SecurityListItem::compareNetChange);
  if (group_) {
    // The group view follows the order of the current sort key, so it takes the item just when the
    // view of that key takes it too.
    const bool flag = (sortKey_ == SORT_BY_NAME && toName) || (sortKey_ == SORT_BY_SYMBOL && toSymbol) ||
                      (sortKey_ == SORT_BY_LAST_CLOSE && toLastClose) ||
                      (sortKey_ == SORT_BY_NET_CHANGE && toNetChange) || (sortKey_ == SORT_BY_FOURTH && toFourth);
    if (flag) {
      if (!noGroupUpdate) group_->add(int32_t(item->securityId));
      at = insertInto(views_[5], item, comparatorFor());
    }
  }
  return at;
}

// Looks for the pointer instead of searching by order, because the fields may have changed already
// and the entry may no longer be where its values say. The entry itself is not freed.
void SecurityList::takeOut(SecurityListItem* item, bool group) {
  for (int v = 0; v < 5; ++v) {
    ItemView& view = views_[v];
    view.erase(std::remove(view.begin(), view.end(), item), view.end());
  }
  if (group) views_[5].erase(std::remove(views_[5].begin(), views_[5].end(), item), views_[5].end());
}

// Moves the entry to its new place in the name and symbol views after those fields were changed in
// place; nothing is copied from s, which serves to find the entry by its file name.
void SecurityList::updateSecurity(const Security* s) {
  Lock hold(lock_);
  SecurityListItem* e = itemOfSecurity(s);
  if (!e) return;
  for (int v : {0, 1}) views_[v].erase(std::remove(views_[v].begin(), views_[v].end(), e), views_[v].end());
  if (group_ && (sortKey_ == SORT_BY_NAME || sortKey_ == SORT_BY_SYMBOL))
    views_[5].erase(std::remove(views_[5].begin(), views_[5].end(), e), views_[5].end());
  addItem(e, 1, 1, 1, 0, 0, 0);
}

void SecurityList::updateSecurityValues(const Security* s) {
  Lock hold(lock_);
  SecurityListItem* e = itemOfSecurity(s);
  if (!e) return;
  for (int v : {2, 3, 4}) views_[v].erase(std::remove(views_[v].begin(), views_[v].end(), e), views_[v].end());
  // Taken out under the same sort keys for which the addItem() call below puts it back; otherwise
  // the entry would be listed twice or lost.
  if (group_ && (sortKey_ == SORT_BY_LAST_CLOSE || sortKey_ == SORT_BY_NET_CHANGE || sortKey_ == SORT_BY_FOURTH))
    views_[5].erase(std::remove(views_[5].begin(), views_[5].end(), e), views_[5].end());
  addItem(e, 1, 0, 0, 1, 1, 1);
}

void SecurityList::updateSecurityViews(const Security* s) {
  // Both halves in one insertion, so the change is journalled once.
  Lock hold(lock_);
  SecurityListItem* e = itemOfSecurity(s);
  if (!e) return;
  takeOut(e, group_ != nullptr);
  addItem(e, 1, 1, 1, 1, 1, 1);
}

void SecurityList::resortItem(SecurityListItem* item) {
  Lock hold(lock_);
  if (!item || std::find(views_[1].begin(), views_[1].end(), item) == views_[1].end()) return;
  takeOut(item, group_ != nullptr);
  addItem(item, 1, 1, 1, 1, 1, 1);
}

int16_t SecurityList::deleteSecurityFile(const char* path) {
  if (!path || readOnly_) return 0;
  if (formatKind_ != FORMAT_OWN) {
    loaded_ = 0;
    if (formatKind_ == FORMAT_METASTOCK && foreignFormats().deleteCtFile) return foreignFormats().deleteCtFile(path);
    return 0;
  }
  Lock hold(lock_);
  const std::string full = platform::path::isAbsolute(path) ? std::string(path) : pathInDirectory(path);
  // The outcome is not looked at: the entry goes even when the file was already gone.
  VFile::remove(full);
  if (SecurityListItem* e = itemOfFile(full.c_str())) {
    // Out of the views before it is freed, or they would keep a dangling pointer. path is read
    // again for the journal after that, so it must not point into the entry.
    takeOut(e, group_ != nullptr);
    delete e;
    journal(path, 'D');
  }
  return 1;
}

int16_t SecurityList::deleteItem(int32_t i) {
  const char* f = filename(i);
  if (!f) return 0;
  const std::string path = f;
  return deleteSecurityFile(path.c_str());
}

// ---- views and the group filter ----------------------------------------------------------

ItemView* SecurityList::viewOfKey(int32_t key) {
  // Sort keys and view numbers do not run in step: key 3 is view 2, key 4 is view 4, key 5 is view
  // 3.
  switch (key) {
    case SORT_BY_NAME: return &views_[0];
    case SORT_BY_SYMBOL: return &views_[1];
    case SORT_BY_LAST_CLOSE: return &views_[2];
    case SORT_BY_NET_CHANGE: return &views_[4];
    case SORT_BY_FOURTH: return &views_[3];
    // SORT_NONE stays with the current view, unless that is the group view and the group is gone.
    default: return current_ == &views_[5] && !group_ ? &views_[0] : current_;
  }
}

void SecurityList::setSortOrder(int32_t key) {
  if (formatKind_ != FORMAT_OWN) return;
  sortKey_ = key;
  // The members are picked from a full view. With SORT_NONE and the group view current,
  // viewOfKey() would give the group view itself, and a new group could then gain no entry the old
  // one had left out.
  ItemView* chosen = key == SORT_NONE && current_ == &views_[5] ? &views_[0] : viewOfKey(key);
  current_ = chosen;
  if (group_) {
    ItemView members;
    members.reserve(group_->count());
    for (SecurityListItem* e : *chosen)
      if (group_->contains(int32_t(e->securityId))) members.push_back(e);
    views_[5] = std::move(members);
    current_ = &views_[5];
  }
}

// Takes over the group and frees the old one; the same group passed again is kept and filtered
// anew, and null takes the filter off. On a foreign list nothing happens and the caller keeps the
// group.
void SecurityList::applyGroup(SecurityGroup* group) {
  if (formatKind_ != FORMAT_OWN) return;
  if (group != group_) delete group_;
  group_ = group;
  if (!group_) {
    views_[5].clear();
    if (current_ == &views_[5]) current_ = viewOfKey(sortKey_ == SORT_NONE ? SORT_BY_NAME : sortKey_);
  }
  setSortOrder(sortKey_);
}

void SecurityList::setGroupFilter(const char* groupFile, const char* directory) {
  if (formatKind_ != FORMAT_OWN) return;
  SecurityGroup* group = nullptr;
  if (groupFile && directory) {
    group = group_ ? group_ : new SecurityGroup;
    group->setDirectory(secdb::joinPath(directory, "x").c_str());
    if (!group->load(groupFile)) {
      MsgBoxIds(0x30, nullptr, appTitleId, secdb::kIdsGroupNotLoaded);
      // A freshly made group is freed here; the list's own is left to applyGroup(), which gets
      // null and frees it. A failed load thus ends with no filter, not with the former one.
      if (group != group_) delete group;
      group = nullptr;
    }
  }
  applyGroup(group);
}

// The caller owns the returned group until attachGroup() takes it back. sortKey_ stays as it was,
// so the filtered view can be rebuilt in the same order.
SecurityGroup* SecurityList::detachGroup() {
  SecurityGroup* g = group_;
  group_ = nullptr;
  views_[5].clear();
  if (current_ == &views_[5]) current_ = viewOfKey(sortKey_ == SORT_NONE ? SORT_BY_NAME : sortKey_);
  return g;
}

void SecurityList::attachGroup(SecurityGroup* group) {
  if (!group) return;
  // The group passed in must not be the one already attached, since that one is freed here.
  delete group_;
  group_ = group;
  setSortOrder(sortKey_);
}

// ---- the holder ---------------------------------------------------------------------------

SecurityListHolder& SecurityListHolder::operator=(SecurityListHolder&& o) noexcept {
  // Moving onto itself would delete the list in reset() before taking it over.
  if (this != &o) {
    reset();
    list_ = o.list_;
    owned_ = o.owned_;
    // The source's owned_ may stay true: deleting its null list does nothing.
    o.list_ = nullptr;
  }
  return *this;
}

SecurityListHolder::~SecurityListHolder() { reset(); }

void SecurityListHolder::reset() {
  if (owned_) delete list_;
  list_ = nullptr;
  owned_ = false;
}
