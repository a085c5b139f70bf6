/*
 * Opens securities from own files, symbols, foreign databases, list rows and text references, and
 * owns what it hands out. Own-format loads by range go through loadByPath or loadBySymbol, foreign
 * ones through loadForeign, and the results are entered in a registry. Such a pointer is given
 * back with release(), which deletes the object when its use count runs out; newSecurityOfItem()
 * is the exception and stays outside the registry. Equal requests for the same file share one
 * object as long as nobody has changed it. Where a caller asks for the last n periods,
 * rangeFromCount() turns the count into two dates before the load starts.
 */
#include "secdb/derived/securityloader.h"

#include <algorithm>
#include <memory>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/window_access.h"
#include "calendar/date.h"
#include "platform/base/path.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/window.h"
#include "rt/rtserver.h"
#include "secdb/derived/priceformats.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"
#include "secdb/shellhooks.h"

VCL_REGISTER(SecurityLoader, VObject);

// The destructor sets this back to null when the object it names is destroyed.
SecurityLoader* appSecurityLoader = nullptr;

namespace {

// While this is null, the load-range request goes through the platform's modal hook.
LoadRangeRunner g_loadRangeRunner = nullptr;

// The request itself travels as the modal object, so whoever answers it can write the chosen dates
// and record numbers into its fields before returning IDOK.
INT_PTR runThroughModalHook(LoadRangeRequest& dialog) {
  platform::ModalRequest m;
  m.kind = platform::ModalKind::Dialog;
  m.owner = app::windowHandleOf(dialog.parent);
  m.caption = dialog.title;
  m.object = &dialog;
  return platform::runModal(m);
}

// Live history needs the client library: without it the load goes on
// from the stored data alone.
int32_t withRealTimeChecked(int32_t flags) {
  // The library is loaded only when history is asked for. If that fails, the live flag is dropped
  // together with the history flag, and the other flags stay.
  if ((uint32_t(flags) & LOAD_RT_HISTORY) && !LoadRTServer(1, 0))
    flags = int32_t(uint32_t(flags) & ~uint32_t(LOAD_RT_HISTORY | LOAD_RT_LIVE));
  return flags;
}

std::string inProgramDirectory(std::string_view path) { return secdb::absoluteFromProgramDirectory(path); }

// A reference's file. References are written relative to the data
// directory, so a relative one is looked for there first, then (older
// references) in the program directory.
std::string referencePath(const std::string& file) {
  // Falls through to the program directory when the file is not found in the data directory, so
  // the result may name a file that does not exist. Callers check for an empty name themselves.
  if (!file.empty() && !platform::path::isAbsolute(file) && !appDataDirectory.isEmpty()) {
    const std::string there = platform::path::join(appDataDirectory.str(), file);
    if (platform::path::exists(there)) return platform::path::resolve(there);
  }
  return inProgramDirectory(file);
}

// The application's list, read first when it is not.
SecurityList* loadedAppList() {
  // May return null when the application has no list, so callers test the result.
  SecurityList* list = appSecurityList;
  if (list && !list->isLoaded()) secdb::openSecurityList(list);
  return list;
}

// 'M', 'W', 'Y' and the daily masks step; other odd codes do not.
bool steps(PeriodCode p) { return (p & 1) == 0 || p == PERIOD_WEEKLY || p == PERIOD_MONTHLY || p == PERIOD_YEARLY; }

// The kind of a reference's leading number; 0 for a number no kind has.
int16_t kindOfReference(std::string_view reference) {
  // The number in the text counts from zero and the kinds from one: 0 gives kind 1 and 15 gives
  // kind 16, while -1 and 16 give 0.
  const int32_t number = referenceKindNumber(reference);
  return number >= 0 && number < 16 ? int16_t(number + 1) : int16_t(0);
}

bool isForeignKind(int16_t kind) {
  return kind == FORMAT_METASTOCK || kind == FORMAT_TELECHART || kind == FORMAT_CSI || kind == FORMAT_AIQ;
}

}  // namespace

// ---- the load-range dialog ---------------------------------------------------------------------

LoadRangeRunner setLoadRangeRunner(LoadRangeRunner runner) {
  // The previous runner is returned so that a caller can put it back afterwards.
  const LoadRangeRunner previous = g_loadRangeRunner;
  g_loadRangeRunner = runner;
  return previous;
}

LoadRangeRequest::LoadRangeRequest(int16_t* confirmed, Date* from, Date* to, int32_t* first, int32_t* last, int32_t count,
                           VWindow* owner, const char* caption)
    : recordCount(count), parent(owner), title(caption ? caption : "") {
  // The constructor runs the whole dialog and returns once it has been answered. Cleared first, so
  // any answer other than IDOK reads as not confirmed.
  if (confirmed) *confirmed = 0;
  if (from) fromDate = *from;
  if (to) toDate = *to;
  const INT_PTR answer = g_loadRangeRunner ? g_loadRangeRunner(*this) : runThroughModalHook(*this);
  // On a cancel the caller's dates and record numbers stay exactly as they were. Every output
  // pointer may be null.
  if (answer != IDOK) return;
  if (confirmed) *confirmed = 1;
  if (from) *from = fromDate;
  if (to) *to = toDate;
  if (first) *first = firstRecord;
  if (last) *last = lastRecord;
}

// ---- the intraday security over a daily file -----------------------------------------------------

Security::Security(const char* path, const char* sym, int32_t bars, uint8_t kind, int16_t placeholders,
                   uint32_t flags)
    : Security() {
  setCommonDefaults();
  isLoaded = 0;
  aliasPriceColumnsToCloses();  // no open, high or low columns yet
  filePath = secdb::absoluteFromProgramDirectory(path ? path : "");
  symbol = sym ? sym : "";
  placeholderCount = placeholders;
  loadFlags = flags;
  // The fallback when neither the list nor the file header supplies a daily mask.
  dailyPeriod = MASK_WEEKDAYS;
  const SecurityListItem* e = nullptr;
  // The list is asked first because its entry saves reading the file; the header is read only when
  // the list has none.
  if (appSecurityList && !filePath.isEmpty()) e = appSecurityList->itemOfFile(filePath.gets());
  // Declared outside the block below because e may point to it until the end of the constructor.
  SecurityListItem header;
  if (!e && !filePath.isEmpty()) {
    Security work;
    if (work.readHeader(filePath.gets(), &header, 1, 0)) e = &header;
  }
  if (e) {
    name = e->nameText();
    // Only a daily entry carries a trading-day mask.
    if (e->period != 0 && (e->period & 1) == 0) dailyPeriod = e->period;
  }
  setIntraday(bars, kind);
}

// ---- the registry ------------------------------------------------------------------------------

SecurityLoader::SecurityLoader() = default;

SecurityLoader::~SecurityLoader() {
  // The registry is emptied before the first delete, so it holds no pointer to a destroyed
  // security while the others go. Use counts are not looked at: every pointer handed out from the
  // registry ends here.
  std::vector<Held> all;
  all.swap(registry_);
  for (Held& h : all) delete h.security;
  if (appSecurityLoader == this) appSecurityLoader = nullptr;
}

bool SecurityLoader::free() {
  // Needs a loader made with new; deleting it also deletes every security it holds.
  delete this;
  return true;
}

bool SecurityLoader::holds(const Security* s) const {
  // Compares addresses only and never reads through s, so the question can be asked about a
  // pointer whose security may be gone.
  return s && std::any_of(registry_.begin(), registry_.end(), [s](const Held& h) { return h.security == s; });
}

// Takes over s in every case: an invalid security is deleted here and null returned, so callers
// must go on with the result and not with their own pointer. Only an entry that comes with a
// request can be shared later.
Security* SecurityLoader::keep(Security* s, const PathRequest* request) {
  if (!s) return nullptr;
  if (!s->isValid()) {
    delete s;
    return nullptr;
  }
  registry_.push_back(Held{s, request != nullptr, request ? *request : PathRequest{}});
  return s;
}

Security* SecurityLoader::sharedTwin(const PathRequest& r) {
  for (Held& h : registry_) {
    if (!h.shareable) continue;
    const PathRequest& o = h.request;
    // Everything that shapes the loaded data has to match. Dates compare as numbers, with 0 for an
    // open end, so a request with no start date never matches one that has a start.
    if (o.from != r.from || o.to != r.to || o.placeholders != r.placeholders ||
        o.withoutCdHistory != r.withoutCdHistory || o.withEntry != r.withEntry || o.loadFlags != r.loadFlags ||
        !platform::path::equalNoCase(o.path, r.path))
      continue;
    Security* s = h.security;
    // Only while it is as it was read: a holder that converted it or moved
    // it elsewhere has made it its own.
    if (s->formatKind != FORMAT_OWN || s->period != s->storedPeriod || s->barLength != s->storedBarLength ||
        !platform::path::equalNoCase(s->filePath.view(), r.path) || s->useCount >= INT16_MAX)
      continue;
    // Each holder owes one release() of its own. The limit tested above keeps this 16-bit count
    // from overflowing; at the limit a new object is loaded instead.
    ++s->useCount;
    return s;
  }
  return nullptr;
}

int16_t SecurityLoader::release(Security* s) {
  const auto it = std::find_if(registry_.begin(), registry_.end(), [s](const Held& h) { return h.security == s; });
  // A null or unknown pointer is refused without being touched, so a security that was never
  // registered stays with its owner.
  if (!s || it == registry_.end()) return 0;
  // 1 means that the hold was given up, not that the object is gone; other holders may still use
  // it.
  if (--s->useCount > 0) return 1;
  // The entry goes first, so the registry does not list the security while its destructor runs.
  registry_.erase(it);
  delete s;
  return 1;
}

// ---- own database and symbols ------------------------------------------------------------------

Security* SecurityLoader::loadByPath(const VString* path, const Date* from, const Date* to, int16_t placeholders,
                                     int16_t withoutCdHistory, SecurityListItem* entry, int32_t loadFlags) {
  if (!path || path->isEmpty()) return nullptr;
  PathRequest r;
  // Made absolute before the comparison, so a relative and an absolute spelling of one file can
  // find the same twin.
  r.path = inProgramDirectory(path->view());
  r.from = from ? from->value : 0;
  r.to = to ? to->value : 0;
  r.placeholders = placeholders;
  // Reduced to 0 or 1, so that callers passing different nonzero values still match each other.
  r.withoutCdHistory = withoutCdHistory ? 1 : 0;
  // Records only whether an entry was given, not which one.
  r.withEntry = entry != nullptr;
  r.loadFlags = loadFlags;
  if (Security* twin = sharedTwin(r)) return twin;
  return keep(new Security(r.path.c_str(), from, to, placeholders, withoutCdHistory, entry, uint32_t(loadFlags)), &r);
}

Security* SecurityLoader::loadBySymbol(const VString* symbol, const Date* from, const Date* to, int16_t placeholders,
                                       int32_t loadFlags) {
  if (!symbol || symbol->isEmpty()) return nullptr;
  // No request is passed on, so two loads of one symbol give two separate objects.
  return keep(new Security(symbol->gets(), from, to, placeholders, uint32_t(loadFlags)));
}

Security* SecurityLoader::loadIntradayBySymbol(const VString* symbol, int32_t barLength, char intradayKind) {
  if (!symbol || symbol->isEmpty()) return nullptr;
  auto* s = new Security(symbol->gets(), barLength, uint8_t(intradayKind), 0, LOAD_DEFAULT);
  // Whether the symbol is a composite is known only once the object exists, so it is thrown away
  // here before it gets into the registry.
  if (s->isComposite == 1) {
    delete s;
    return nullptr;
  }
  return keep(s);
}

Security* SecurityLoader::loadIntradayByPath(const VString* path, int32_t barLength, char intradayKind) {
  // Without the real-time library nothing is loaded and the path is not looked at.
  if (!path || path->isEmpty() || !LoadRTServer(1, 0)) return nullptr;
  const std::string full = inProgramDirectory(path->view());
  std::string symbol;
  bool composite = false;
  // The constructor used below needs a symbol as well as a path. The application's list supplies
  // it if it knows the file, otherwise the file's own header does.
  SecurityList* list = loadedAppList();
  if (const SecurityListItem* e = list ? list->itemOfFile(full.c_str()) : nullptr) {
    symbol = e->symbolText();
    composite = e->isComposite != 0;
  } else {
    Security work;
    SecurityListItem entry;
    if (work.readHeader(full.c_str(), &entry, 1, 1)) {
      symbol = entry.symbolText();
      composite = entry.isComposite != 0;
    }
  }
  // A composite gets no intraday data, and neither does a file for which no symbol was found.
  if (composite || symbol.empty()) return nullptr;
  return keep(new Security(full.c_str(), symbol.c_str(), barLength, uint8_t(intradayKind), 0, LOAD_DEFAULT));
}

// ---- foreign databases -------------------------------------------------------------------------

Security* SecurityLoader::loadForeign(ImportFilter* filter, int16_t index, const Date* from, const Date* to,
                                      int32_t importFlag) {
  if (!filter || index < 0) return nullptr;
  const char* name = filter->filename(index);
  // Copied before the import, so the path stored below does not depend on what importTo() does to
  // the filter's text.
  const std::string fileName = name ? name : "";
  // The filter works on copies, so the caller's dates cannot be changed by the import.
  Date first = from ? *from : Date(DateValue(0));
  Date last = to ? *to : Date(DateValue(0));
  auto* s = new Security;
  if (!filter->importTo(s, index, from ? &first : nullptr, to ? &last : nullptr, importFlag)) {
    delete s;
    return nullptr;
  }
  // Registered directly and not through keep(): a successful import is accepted without the
  // isValid() test. The entry is never shareable.
  registry_.push_back(Held{s, false, PathRequest{}});
  s->formatKind = filter->kind();
  s->filePath = fileName;
  s->offline = 1;
  return s;
}

namespace {

template <class F>
Security* loadThroughView(SecurityLoader& loader, int16_t kind, F* filter, int16_t index, const Date* from,
                          const Date* to, int32_t importFlag) {
  // The adapter around the typed filter lives for this one call only. That is enough, because
  // loadForeign() itself stores just the kind and a copy of the file name. A null filter or a
  // missing wrap function gives null.
  const auto wrap = secdb::importFilterFactory().wrap;
  if (!filter || !wrap) return nullptr;
  std::unique_ptr<ImportFilter> view(wrap(kind, filter));
  return loader.loadForeign(view.get(), index, from, to, importFlag);
}

}  // namespace

Security* SecurityLoader::loadMetaStock(CtToZevFilter* filter, int16_t index, const Date* from, const Date* to,
                                        int32_t importFlag) {
  return loadThroughView(*this, FORMAT_METASTOCK, filter, index, from, to, importFlag);
}

Security* SecurityLoader::loadTeleChart(TCtoZevFilter* filter, int16_t index, const Date* from, const Date* to,
                                        int32_t importFlag) {
  return loadThroughView(*this, FORMAT_TELECHART, filter, index, from, to, importFlag);
}

Security* SecurityLoader::loadCsi(CSItoZevFilter* filter, int16_t index, const Date* from, const Date* to,
                                  int32_t importFlag) {
  return loadThroughView(*this, FORMAT_CSI, filter, index, from, to, importFlag);
}

Security* SecurityLoader::loadAiq(AIQtoZevFilter* filter, int16_t index, const Date* from, const Date* to,
                                  int32_t importFlag) {
  return loadThroughView(*this, FORMAT_AIQ, filter, index, from, to, importFlag);
}

// ---- list items --------------------------------------------------------------------------------

Security* SecurityLoader::loadItemRange(SecurityList* list, int32_t i, const Date* from, const Date* to,
                                        int16_t placeholders, int16_t withoutCdHistory, int32_t loadFlags) {
  if (!list || i < 0 || i >= list->count()) return nullptr;
  const int16_t kind = list->formatKind();
  if (kind == FORMAT_OWN) {
    const char* file = list->filename(i);
    if (!file) return nullptr;
    const VString path(file);
    // The list's entry goes along, which also makes this request differ from a load of the same
    // file by reference, where no entry is passed.
    return loadByPath(&path, from, to, placeholders, withoutCdHistory, list->itemAt(i), withRealTimeChecked(loadFlags));
  }
  // Foreign filters take a 16-bit index. A row above 32767 is refused, since the cast below would
  // turn 32768 into a negative number.
  if (!isForeignKind(kind) || i > INT16_MAX) return nullptr;
  // For foreign kinds the placeholders value is passed on as the import flag.
  return loadForeign(list->importFilter(kind), int16_t(i), from, to, placeholders);
}

Security* SecurityLoader::loadListItem(SecurityList* list, int32_t i, int32_t n, int16_t placeholders,
                                       int16_t withoutCdHistory, int32_t loadFlags) {
  if (!list || i < 0 || i >= list->count()) return nullptr;
  // A count of 0 means the whole history, so no dates are worked out.
  if (n == 0) return loadItemRange(list, i, nullptr, nullptr, placeholders, withoutCdHistory, loadFlags);
  const Date* end = list->endDate(i);
  if (!end) return nullptr;
  // The range ends at the item's last record, not today: with n = 5, weekdays and an end on a
  // Friday, it runs from that week's Monday to the Friday.
  const Date to = *end;
  Date from = to;
  if (!rangeFromCount(&from, &to, list->period(i), n)) return nullptr;
  return loadItemRange(list, i, &from, &to, placeholders, withoutCdHistory, loadFlags);
}

Security* SecurityLoader::loadIntradayItem(SecurityList* list, int32_t i, int32_t barLength, char intradayKind) {
  if (!list || list->formatKind() != FORMAT_OWN || i < 0 || i >= list->count()) return nullptr;
  const SecurityListItem* e = list->itemAt(i);
  const char* file = list->filename(i);
  // Checked on the list entry before anything is built, unlike loadIntradayBySymbol(), which has
  // to construct the security to find out.
  if (!e || !file || e->isComposite) return nullptr;
  const std::string symbol(e->symbolText());
  if (symbol.empty()) return nullptr;
  return keep(new Security(file, symbol.c_str(), barLength, uint8_t(intradayKind), 0, LOAD_DEFAULT));
}

Security* SecurityLoader::newSecurityOfItem(SecurityList* list, int32_t i) {
  if (!list || list->formatKind() != FORMAT_OWN || i < 0 || i >= list->count()) return nullptr;
  // Not entered in the registry: the caller owns the object and deletes it, and release() would
  // return 0 for it.
  return new Security(list->filename(i), nullptr, nullptr, 0, 0, list->itemAt(i), LOAD_DEFAULT);
}

// ---- references --------------------------------------------------------------------------------

std::string SecurityLoader::symbolOfReference(const std::string& reference, const std::string& file) {
  std::string symbol = referenceSymbol(reference);
  // A symbol written in the reference wins. Only without one is the file looked up in the list,
  // and a composite's entry gives an empty symbol.
  if (!symbol.empty() || file.empty()) return symbol;
  SecurityList* list = loadedAppList();
  const SecurityListItem* e = list ? list->itemOfFile(referencePath(file).c_str()) : nullptr;
  return e && !e->isComposite ? std::string(e->symbolText()) : std::string();
}

Security* SecurityLoader::loadForeignReference(int16_t kind, const std::string& file, int32_t n, const Date* from,
                                               const Date* to, bool byCount, int16_t placeholders) {
  const auto make = secdb::importFilterFactory().make;
  if (!isForeignKind(kind) || file.empty() || !make) return nullptr;
  const std::string full = referencePath(file);
  ImportFilter* filter = nullptr;
  // Holds a filter made for this call and deletes it on return. It stays empty when the list's own
  // filter is borrowed, so that one is left alone.
  std::unique_ptr<ImportFilter> own;
  if (kind == FORMAT_TELECHART && appSecurityList && appSecurityList->formatKind() == FORMAT_TELECHART)
    filter = appSecurityList->importFilter(FORMAT_TELECHART);
  if (!filter) {
    own.reset(make(kind));
    filter = own.get();
  }
  if (!filter) return nullptr;
  int32_t index = -1;
  if (kind == FORMAT_METASTOCK) {
    // The folder's "master" is read first; the file is found by its number.
    VPathString folder(platform::path::directory(full));
    filter->readIdx(folder.isEmpty() ? nullptr : &folder);
    index = filter->indexOfDatFile(platform::path::fileName(full).c_str());
  } else {
    index = filter->indexOfDatFile(full.c_str());
  }
  // A file the database does not know gives a negative index. The upper limit keeps the cast to 16
  // bits from wrapping.
  if (index < 0 || index > INT16_MAX) return nullptr;
  const int16_t at = int16_t(index);
  // With explicit dates n is not used; with a count the range has to be derived from the filter's
  // last date.
  if (!byCount) return loadForeign(filter, at, from, to, placeholders);
  const Date* last = filter->endDate(at);
  if (!last) return nullptr;
  const Date end = *last;
  // MetaStock and CSI report a period for each entry; the other kinds are counted in weekdays.
  const PeriodCode period =
      kind == FORMAT_METASTOCK || kind == FORMAT_CSI ? PeriodCode(filter->period(at)) : PeriodCode(MASK_WEEKDAYS);
  Date first = end;
  if (!rangeFromCount(&first, &end, period, n)) return nullptr;
  return loadForeign(filter, at, &first, &end, placeholders);
}

Security* SecurityLoader::loadReference(const VString* reference, int32_t n, int16_t placeholders, int32_t loadFlags) {
  if (!reference) return nullptr;
  // Handed on before the flags are checked, because loadReferenceRange() does that check itself.
  if (n == 0) return loadReferenceRange(reference, nullptr, nullptr, placeholders, loadFlags);
  loadFlags = withRealTimeChecked(loadFlags);
  const std::string text = reference->str();
  const int16_t kind = kindOfReference(text);
  const std::string file = referenceFileName(text);
  if (kind != FORMAT_OWN) return loadForeignReference(kind, file, n, nullptr, nullptr, true, placeholders);

  if (!file.empty()) {
    const std::string full = referencePath(file);
    Security work;
    SecurityListItem header;
    // Only the header is read here, to learn the last date and the period from which the count
    // runs back. If it cannot be read, control falls through to the load by symbol.
    if (work.readHeader(full.c_str(), &header, 1, 1)) {
      const Date end = work.endDate();
      Date from = end;
      if (!rangeFromCount(&from, &end, PeriodCode(header.period), n)) return nullptr;
      const VString path(full);
      return loadByPath(&path, &from, &end, placeholders, 0, nullptr, loadFlags);
    }
  }
  // No readable file: a daily security by its symbol, up to now.
  const std::string symbol = symbolOfReference(text, file);
  if (symbol.empty()) return nullptr;
  const Date to;
  Date from = to;
  // Without a header no period is known, so the count is taken in weekdays.
  if (!rangeFromCount(&from, &to, MASK_WEEKDAYS, n)) return nullptr;
  const VString s(symbol.c_str());
  return loadBySymbol(&s, &from, &to, placeholders, loadFlags);
}

Security* SecurityLoader::loadReferenceRange(const VString* reference, const Date* from, const Date* to,
                                             int16_t placeholders, int32_t loadFlags) {
  if (!reference) return nullptr;
  loadFlags = withRealTimeChecked(loadFlags);
  const std::string text = reference->str();
  const int16_t kind = kindOfReference(text);
  const std::string file = referenceFileName(text);
  if (kind != FORMAT_OWN) return loadForeignReference(kind, file, 0, from, to, false, placeholders);
  // A reference with a file name is loaded from that file or not at all; the symbol is used only
  // when no file is named. loadReference() with a count differs, as it goes on to the symbol when
  // the header cannot be read.
  if (!file.empty()) {
    const VString path(referencePath(file).c_str());
    return loadByPath(&path, from, to, placeholders, 0, nullptr, loadFlags);
  }
  const std::string symbol = symbolOfReference(text, file);
  if (symbol.empty()) return nullptr;
  const VString s(symbol.c_str());
  return loadBySymbol(&s, from, to, placeholders, loadFlags);
}

Security* SecurityLoader::loadIntradayReference(const VString* reference, int32_t barLength, char intradayKind) {
  if (!reference) return nullptr;
  const std::string text = reference->str();
  // Intraday loads exist for the program's own kind only; a reference to a foreign database gives
  // null.
  if (kindOfReference(text) != FORMAT_OWN) return nullptr;
  const std::string file = referenceFileName(text);
  // A reference without a file is loaded by its symbol, and an empty symbol is refused there.
  if (file.empty()) {
    const VString symbol(referenceSymbol(text).c_str());
    return loadIntradayBySymbol(&symbol, barLength, intradayKind);
  }
  const VString path(referencePath(file).c_str());
  return loadIntradayByPath(&path, barLength, intradayKind);
}

// ---- the load range ----------------------------------------------------------------------------

Security* SecurityLoader::chooseLoadRange(VWindow* parent, SecurityList* list, int32_t i, int16_t placeholders,
                                          LoadRangeStatus* status) {
  // Set at the start so that every early return below reports a failure; only a cancel or a
  // finished load changes it.
  if (status) *status = LoadRangeStatus::Failed;
  if (!list || i < 0 || i >= list->count()) return nullptr;
  const int32_t count = list->numberRecs(i);
  const PeriodCode period = list->period(i);
  const Date* b = list->beginDate(i);
  const Date* e = list->endDate(i);
  if (!b || !e) return nullptr;
  // Copied because the dialog may run several times and each round starts from the item's full
  // range.
  const Date begin = *b;
  const Date end = *e;
  std::string title = app::idText(secdb::kIdsLoadRangeTitle);
  const char* symbol = list->getSecSymbol(i);
  if (symbol && *symbol) title += std::string(" for (") + symbol + ")";

  Date from = begin, to = end;
  // Asks again until the range is long enough or the user cancels.
  for (;;) {
    int16_t confirmed = 0;
    // Entries from a rejected round are dropped, so the dialog opens with the full range again.
    from = begin;
    to = end;
    int32_t first = 0, last = 0;
    LoadRangeRequest dialog(&confirmed, &from, &to, &first, &last, count, parent, title.c_str());
    if (!confirmed) {
      if (status) *status = LoadRangeStatus::Cancelled;
      return nullptr;
    }
    // A record number overrides the date chosen in the dialog. Records count from 1: 1 is the
    // begin date itself and 11 lies ten steps after it.
    if (first > 0) {
      from = begin;
      addPeriodsOfCode(&from, first - 1, period);
    }
    // Records counted back from the item's last one.
    if (last > 0 && last < count) {
      // With 100 records and 90 entered, the end moves back ten steps. A number equal to the count
      // or above it leaves the date from the dialog.
      to = end;
      subPeriodsOfCode(&to, count - last, period);
    }
    // A period without steps has no length to check.
    if (!steps(period)) break;
    Date start = from;
    // A distance of 1 is too short, and for monthly data so is 2; a monthly range passes from 3
    // on.
    if (start.periodUnitsBetween(to, period) > (period == PERIOD_MONTHLY ? 2 : 1)) break;
    MsgBoxIds(0x30, parent, appTitleId, secdb::kIdsLoadRangeTooShort);
  }

  // A composite may take long to build: the parent takes no input meanwhile.
  const HWND owner = list->isCompositeAt(i) == 1 ? app::windowHandleOf(parent) : nullptr;
  // owner is null for anything but a composite, so the parent window stays usable during an
  // ordinary load. It has to be enabled again whether or not the load succeeds.
  if (owner) EnableWindow(owner, FALSE);
  Security* s = loadItemRange(list, i, &from, &to, placeholders, 0, LOAD_DEFAULT);
  if (owner) EnableWindow(owner, TRUE);
  if (status) *status = s ? LoadRangeStatus::Loaded : LoadRangeStatus::Failed;
  return s;
}

// ---- periods -----------------------------------------------------------------------------------

void SecurityLoader::addPeriodsOfCode(Date* d, int32_t n, PeriodCode p) {
  // A null date, or a period code that does not step, leaves everything as it was, without a
  // message.
  if (d && steps(p)) d->addPeriodUnits(n, p);
}

void SecurityLoader::subPeriodsOfCode(Date* d, int32_t n, PeriodCode p) {
  if (d && steps(p)) d->subPeriodUnits(n, p);
}

int16_t SecurityLoader::rangeFromCount(Date* out, const Date* end, PeriodCode p, int32_t n) {
  // Succeeds without writing to out, so the caller has to put a usable start date there
  // beforehand.
  if (n <= 0) return 1;
  if (!out || !end) return 0;
  // This refusal shows a message box; a missing date, or a step that cannot be taken, returns 0
  // silently.
  if (!steps(p)) {
    MsgBoxText(0x10, nullptr, "Security Load Error", "Unrecognized security period");
    return 0;
  }
  // Works on a copy, so out keeps its value when the steps are refused, and out and end may be the
  // same object.
  Date d = *end;
  // A range holds both its ends: the last n periods begin n - 1 steps back,
  // or n steps back from a day that is not a trading day of a daily mask
  // (its period is the trading day before it). A mask without trading days
  // refuses every step.
  const bool endTrades = (p & 1) != 0 || d.isTradingDay(TradingDayMask(p));
  // With weekdays and n = 5, a Friday end steps back four to Monday. A Sunday end steps back five,
  // and the range again starts on that Monday, if need be after the loop below has moved it
  // forward off the weekend.
  if (!d.subPeriodUnits(endTrades ? n - 1 : n, p)) return 0;
  // Counted back from a day off, the step can land on a day off too: the
  // range then begins on the trading day after it, which holds the same
  // records.
  if ((p & 1) == 0 && d.value != 0)
    for (int k = 0; k < 7 && !d.isTradingDay(TradingDayMask(p)) && d < *end; ++k) d.addDays(1);
  *out = d;
  return 1;
}
