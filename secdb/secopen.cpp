// Opening a security from its price file (the path constructor), reading a
// price file's header, merging the data-CD history, applying the security-
// change journal's splits, and saving through "~SecFile.tmp".
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "calendar/date.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "rt/cache/secchange.h"
#include "rt/rtsecurity.h"
#include "rt/session/sessioninfo.h"
#include "secdb/cdprompt.h"
#include "secdb/derived/composite.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securitylist.h"
#include "secdb/secdb_texts.h"
#include "secdb/secfile.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"
#include "secdb/shellhooks.h"

namespace {

constexpr const char* kTempFileName = "~SecFile.tmp";

bool fileExists(const std::string& path) { return platform::path::existsNotDirectory(path); }

// Opens an archive for reading; a data-CD file that does not open may be
// retried once after the prompt. retried tells whether it opened only then.
bool openForReading(VArchiver& a, const std::string& path, bool cdFile, secdb::CdPromptKind kind, bool& retried) {
  retried = false;
  if (a.openRead(path)) {
    if (cdFile) secdb::cdPromptSucceeded(kind);
    return true;
  }
  // A local file is not retried, and for a data-CD file the prompt decides. Success is reported to
  // the prompt on the first try as well as on the second.
  if (!cdFile || !secdb::cdPromptAllowsRetry(kind)) return false;
  retried = true;
  if (!a.openRead(path)) return false;
  secdb::cdPromptSucceeded(kind);
  return true;
}

}  // namespace

std::string Security::fullPath() const { return secdb::absoluteFromProgramDirectory(filePath.view()); }

// Takes over what the index entry knows, with the symbol standing in for an empty name. It loads
// no records and leaves period to the caller; storedPeriod alone is set.
void Security::setFromListItem(const SecurityListItem& e) {
  symbol = e.symbolText();
  name = e.nameText().empty() ? e.symbolText() : e.nameText();
  startDate_ = Date(dateValueFromJulian(e.beginDate));
  endDate_ = Date(dateValueFromJulian(e.endDate));
  storedPeriod = e.period;
  isComposite = e.isComposite;
  setSecurityType(e.securityType);
  // Option-like entries reuse fields: the fundamental history date holds the expiration, and for
  // types 7 and 8 the last EPS holds the strike price and the fundamentals date the option kind.
  // The security's own fundamental fields therefore get neutral values below instead of these.
  if (e.isOptionLike()) {
    rootSymbol = e.rootSymbolText();
    expirationDate = e.fundamentalHistoryDate;
    if (e.securityType == 7 || e.securityType == 8) {
      strikePrice = e.lastEps;
      optionKind = int32_t(e.fundamentalsDate);
    }
    fundamentalHistoryDate = endDate_;
    fundamentalsDate_ = endDate_;
    lastEpsValue = 0.0f;
  }
}

// ---- the path constructor ---------------------------------------------------------------

Security::Security(const char* path, const Date* from, const Date* to, int16_t placeholders, int16_t withoutCd,
                   SecurityListItem* entry, uint32_t flags)
    : Security() {
  setCommonDefaults();
  storedPeriod = period = MASK_WEEKDAYS;
  placeholderCount = placeholders;
  withoutCdHistory = withoutCd ? 1 : 0;
  loadFlags = flags;
  // A missing bound becomes date 0, which stands for an open end.
  loadFrom = from ? *from : Date(DateValue(0));
  loadTo = to ? *to : Date(DateValue(0));
  isLoaded = 0;
  filePath = secdb::absoluteFromProgramDirectory(path ? path : "");
  // With no path the security stays empty and isLoaded stays 0.
  if (filePath.isEmpty()) return;

  // Where the file is: the local path, else (a missing data-CD file) its
  // counterpart on the data CD.
  std::string openPath = filePath.str();
  // The name's test first: only a data-CD name needs the look-up.
  const bool cdFile = secdb::isDataCdFile(openPath) && !fileExists(openPath);
  if (cdFile) secdb::dataCdFilePath(filePath.view(), openPath);
  // When the data-CD history is not wanted and the file exists only there, the index entry is
  // enough and nothing is read. Without an entry there is nothing to build from, so the wish is
  // dropped and the file is read after all.
  if (cdFile && withoutCdHistory) {
    if (entry) {
      takeEmptyLocalPart(*entry);
      return;
    }
    withoutCdHistory = 0;
  }

  // A second pass happens at most once, for a composite that was rebuilt while a date range was
  // asked for; the records loaded before the rebuild would lack its newest data.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!openAndRead(openPath, cdFile)) break;
    if (!(isLoaded && isComposite)) break;
    const bool rebuilt = refreshComposite();
    if (!(rebuilt && (loadFrom.value || loadTo.value) && attempt == 0)) break;
    // The composite has newer data: read its records again up to the new end.
    loadTo = endDate_;
    reset();
  }
  // Comes last, so that splits are applied to the records that finally stay. It also runs after a
  // failed read, where an empty symbol ends it at once.
  applySecurityChanges();
}

// Builds an empty security that counts as loaded. The loaded... fields get the same values as the
// current ones, so the two sets agree from the start.
void Security::takeEmptyLocalPart(const SecurityListItem& e) {
  cdPath = secdb::dataCdRelativePath(filePath.view());
  name = e.nameText();
  symbol = e.symbolText();
  storedPeriod = period = e.period;
  isComposite = e.isComposite;
  setSecurityType(guessType());
  endDate_ = Date(dateValueFromJulian(e.endDate));
  loadedEndDate = endDate_;
  // The start lies one period after the end: a range holding no record, to which later records can
  // be joined directly behind the listed end.
  startDate_ = endDate_;
  startDate_.addPeriodUnits(1, PeriodCode(storedPeriod));
  fundamentalHistoryDate = Date(dateValueFromJulian(e.fundamentalHistoryDate));
  loadedFundamentalHistoryDate = fundamentalHistoryDate;
  fundamentalsDate_ = Date(dateValueFromJulian(e.fundamentalsDate));
  loadedFundamentalsDate = fundamentalsDate_;
  lastClose = e.lastClose;
  netChange = e.netChange;
  lastEpsValue = e.lastEps;
  recordCount = 0;
  loadedRecordCount = 0;
  isLoaded = 1;
}

// Steps 3 and 4 of opening: false when nothing is loaded.
bool Security::openAndRead(const std::string& openPath, bool cdFile) {
  VArchiver a;
  bool retried = false;
  // Must come before the open, so that a fault in this read is told even if an earlier read has
  // told of one.
  secdb::beginRead();
  const bool opened = openForReading(a, openPath, cdFile, secdb::CdPromptKind::Open, retried);
  // A local file that is simply absent is not reported here; the message is for one that exists
  // and does not open.
  if (!opened && !cdFile && fileExists(openPath)) secdb::tellUnreadable(openPath, a);
  bool completed = false;
  if (opened) {
    a.setBufferSize(32000);
    a.getObject(this);
    // Both are needed: getFrom must have run to its normal end, and the archive must have met no
    // fault on the way.
    completed = secdb::readCompleted() && !a.failed();
    if (!completed) secdb::tellUnreadable(openPath, a);
    isLoaded = completed ? 1 : 0;
    // The whole content came from the data CD, so the loaded... fields record how far the CD's
    // part reaches.
    if (completed && cdFile) {
      cdPath = secdb::dataCdRelativePath(filePath.view());
      loadedEndDate = endDate_;
      loadedFundamentalHistoryDate = fundamentalHistoryDate;
      loadedFundamentalsDate = fundamentalsDate_;
      loadedRecordCount = recordCount;
    }
    a.close();
  }
  // Returns true even if the list has no entry for the file, since takeIdentityFromAppList marks
  // the security as loaded in any case. A CD file that opened at the first try but could not be
  // read does not come here and fails like a local one.
  if (cdFile && (!opened || (retried && !completed))) {
    takeIdentityFromAppList();
    return true;
  }
  return isLoaded != 0;
}

// The fallback for a data-CD file that could not be read: an empty security
// with the identity its index entry gives.
bool Security::takeIdentityFromAppList() {
  // These are set before the look-up, so even without an entry the result is a loaded security
  // with no records. The return value tells whether an identity was found.
  recordCount = 0;
  isLoaded = 1;
  isComposite = 0;
  openInterestFlag = 0;
  SecurityList* list = appSecurityList;
  if (!list) return false;
  if (!list->isLoaded()) secdb::openSecurityList(list);
  const SecurityListItem* e = list->itemOfFile(filePath.gets());
  if (!e) return false;
  setFromListItem(*e);
  // Replaces the type taken from the entry, once the symbol and the other identity fields it may
  // depend on are in place.
  setSecurityType(guessType());
  period = storedPeriod;
  return true;
}

// ---- composites -----------------------------------------------------------------------

bool Security::refreshComposite() {
  // Decides from the components whether the composite must be built again, stopping at the first
  // stale one. It returns true after a successful rebuild, which is also saved. A component with
  // no file reference, an unreadable header or no answer to its request is passed over and does
  // not force a rebuild.
  loadFlags &= ~uint32_t(LOAD_RT_HISTORY);
  bool stale = false;
  for (const SecurityComponent& c : components) {
    const auto* ref = dynamic_cast<const VString*>(c.objects[3]);
    if (!ref) continue;
    const std::string file = referenceFileName(ref->view());
    if (file.empty()) continue;  // a symbol reference
    Security work;
    SecurityListItem workEntry;
    // The header is enough here: just the component's symbol is needed for the request below.
    if (!work.readHeader(secdb::absoluteFromProgramDirectory(file).c_str(), &workEntry, 0, 1)) continue;
    RTSecurity rt;
    if (!rt.ReqSecurity(workEntry.symbolText().data(), "", RTSEC_TYPE_NEW, 0x10000, SERVICE_NONE)) continue;
    SESSION_INFO* session = nullptr;
    HOLIDAYS_INFO* holidays = nullptr;
    const bool rules = rt.GetSessionInfo(&session, &holidays) && session;
    Date lastUse(DateValue(uint32_t(c.value)));
    // Without session rules the age of the history cannot be judged, so the component counts as
    // stale.
    if (!rules || isHistoryStale(session, holidays, &lastUse, 0)) {
      stale = true;
      break;
    }
  }
  bool rebuilt = false;
  if (stale && buildComposite()) {
    rebuilt = true;
    saveRebuiltComposite();
  }
  // Done whether or not a rebuild took place, so a composite just read from its file is treated
  // the same way.
  if (compositeMethod == 3 || compositeMethod == 5) hasHigh = hasLow = hasOpen = 0;
  return rebuilt;
}

// Chooses the list that goes with the file: the application's list if it has the same directory,
// else one whose index lies in the parent directory, else one in the file's own directory. With no
// index in either place the rebuilt composite is not saved and lives in memory alone.
void Security::saveRebuiltComposite() {
  const std::string path = fullPath();
  const std::string dir = platform::path::directory(path);
  if (appSecurityList && platform::path::equalNoCase(appSecurityList->directory().view(), dir)) {
    // The index must be read before save looks for the file's entry in the list.
    if (!appSecurityList->isLoaded()) appSecurityList->readIndex(nullptr);
    save(appSecurityList);
    return;
  }
  const std::string parent = platform::path::directory(dir);
  std::string listDir;
  if (!parent.empty() && fileExists(secdb::joinPath(parent, INDEX_FILE_NAME)))
    listDir = parent;
  else if (fileExists(secdb::joinPath(dir, INDEX_FILE_NAME)))
    listDir = dir;
  if (listDir.empty()) return;
  SecurityList list(listDir.c_str(), FORMAT_OWN);
  list.readIndex(nullptr);
  save(&list);
}

// ---- the security-change journal ------------------------------------------------------

void Security::applySecurityChanges() {
  // Applies journal entries newer than lastChangeTime to the records in memory. Then, unless the
  // flags forbid it, a separate copy is loaded without a date range, brought up to date and saved.
  // This object is not written itself, as it may hold just part of the history.
  if (symbol.isEmpty()) return;
  const auto [first, last] = GetRTSecChangeInfo(symbol.gets(), lastChangeTime);
  if (!first) return;
  bool any = false;
  for (const RTSecChange* c = first; c != last; ++c) {
    // The look-up includes changes at lastChangeTime itself, which were
    // applied when that time was taken.
    if (c->time <= lastChangeTime) continue;
    any = true;
    // A split no later than the first record has nothing before it to adjust.
    if (c->kind == 'S' && recordCount > 0 && c->time > dateValueFromJulian(startDate_.value)) {
      // A split after the last record gets index recordCount, so the whole history is adjusted.
      // With 10 records, a split dated at record 4 adjusts records 0 to 3 and a later one adjusts
      // 0 to 9.
      const int32_t i = c->time > dateValueFromJulian(endDate_.value) ? recordCount : indexOfDate(Date(DateValue(c->time)));
      int32_t a = 0, b = 0;
      // The entry's data starts with two 32-bit terms, copied bytewise because they need not be
      // aligned. Terms 2 and 1 become "2:1", which halves the earlier prices.
      std::memcpy(&a, c->data, 4);
      std::memcpy(&b, c->data + 4, 4);
      const std::string ratio = std::to_string(a) + ":" + std::to_string(b);
      if (i > 0) applySplit(i, ratio.c_str(), 1);
    }
    // Must follow applySplit, which sets lastChangeTime to a record's date or to the missing
    // value. Entries that adjust nothing move the time forward as well, so they are not met again.
    lastChangeTime = c->time;
  }
  // This ends the recursion: the copy loaded below runs this method too, with LOAD_NO_CHANGE_SAVE
  // set, so it applies the changes in memory and returns here.
  if (!any || (loadFlags & LOAD_NO_CHANGE_SAVE)) return;

  SecurityListHolder holder = SecurityList::listForFile(fullPath().c_str());
  SecurityList* list = holder.get();
  if (!list) return;
  // The symbol is searched with the group detached. No return may be added before the group is
  // attached again at the end.
  SecurityGroup* group = list->detachGroup();
  const int32_t at = list->indexOfSymbol(symbol.gets(), period);
  if (at >= 0) {
    constexpr uint32_t kApplyWithoutSaving = LOAD_FUNDAMENTALS | LOAD_NO_CHANGE_SAVE | LOAD_CD_SUMMARY;
    if (appSecurityLoader) {
      if (Security* s = appSecurityLoader->loadListItem(list, at, 0, 0, 0, kApplyWithoutSaving)) {
        s->save(list);
        // A security from the loader is handed back through release, not deleted; the one built
        // directly below ends with its block.
        appSecurityLoader->release(s);
      }
    } else {
      Security s(list->filename(at), nullptr, nullptr, 0, 0, list->itemAt(at), kApplyWithoutSaving);
      if (s.isValid()) s.save(list);
    }
  }
  list->attachGroup(group);
}

// ---- the header -----------------------------------------------------------------------

int16_t Security::readHeader(const char* path, SecurityListItem* entry, int16_t allowCd, int16_t lookOnCd) {
  // This switch is global and would cut short the next full load if left on. The method therefore
  // has a single return at its end, after the switch is cleared; keep it so when adding exits.
  secdb::headerOnlyMode() = 1;
  symbol.reset();
  name.reset();
  cdPath.reset();
  const std::string given = secdb::absoluteFromProgramDirectory(path ? path : "");
  std::string openPath = given;
  const bool cdFile = lookOnCd && secdb::isDataCdFile(given) && !fileExists(given);
  if (cdFile) secdb::dataCdFilePath(given, openPath);
  // Holds for this read alone and is cleared at the end.
  if (!allowCd) ignoreCd = 1;

  int16_t result = 0;
  VArchiver a;
  bool retried = false;
  secdb::beginRead();
  const bool opened = !given.empty() && openForReading(a, openPath, cdFile, secdb::CdPromptKind::Header, retried);
  if (!opened && !cdFile && !given.empty() && fileExists(openPath)) secdb::tellUnreadable(openPath, a);
  bool completed = false;
  if (opened) {
    a.getObject(this);
    completed = secdb::readCompleted() && !a.failed();
    if (!completed) secdb::tellUnreadable(openPath, a);
    a.close();
    if (completed) {
      if (cdFile) {
        cdPath = secdb::dataCdRelativePath(given);
        loadedEndDate = endDate_;
        loadedFundamentalHistoryDate = fundamentalHistoryDate;
        loadedFundamentalsDate = fundamentalsDate_;
      }
      // The entry is built after the data-CD fields are set, so that it is made from the finished
      // header.
      if (entry) *entry = SecurityListItem(this);
      result = 1;
    }
  }
  if (cdFile && (!opened || (retried && !completed))) {
    // The index look-up goes by filePath, so the path asked for is put there for the call and the
    // old one restored afterwards.
    const std::string keep = filePath.str();
    filePath = given;
    if (takeIdentityFromAppList()) {
      // setFromListItem leaves these fields alone, so they are emptied here; otherwise values of
      // an earlier read could pass for this file's.
      lastClose = netChange = lastDividendValue = MISSING_VALUE_FLOAT;
      lastEpsDate = lastDividendDate = 0;
      hasFundamentalHistoryFlag = hasFundamentalsFlag = 0;
      period = storedPeriod;
    }
    filePath = keep;
    // Even when the index gave an identity the result is 0, since no header was read; the caller's
    // entry stays as it was.
    result = 0;
  }
  ignoreCd = 0;
  secdb::headerOnlyMode() = 0;
  return result;
}

// ---- the data-CD merge ----------------------------------------------------------------

int16_t Security::readFromDataCd(VArchiver& local, const char* relative) {
  // Returns 0 when the data CD added nothing and the local read should go on, and 1 when this
  // method has dealt with the local file as well. After 1, readCompleted tells whether that
  // worked. The CD's content is read into this object first, then the local file into a scratch
  // security, which is merged on top.
  const bool bothEnds = loadFrom.value > 0 && loadTo.value > 0;
  const bool startsInRange = dateValueFromJulian(startDate_.value) <= dateValueFromJulian(loadFrom.value);
  // The local records already reach back to the start of the wanted range, so the CD could add
  // nothing but fundamentals.
  if (bothEnds && startsInRange && !(loadFlags & LOAD_FUNDAMENTALS)) return 0;
  if ((loadFlags & LOAD_CD_SUMMARY) && hasFundamentalsFlag && bothEnds && startsInRange &&
      !(lastEpsValue == NO_FUNDAMENTAL_VALUE && (loadFlags & LOAD_EPS)) &&
      !(lastDividendValue == NO_FUNDAMENTAL_VALUE && (loadFlags & LOAD_DIVIDEND)))
    return 0;

  const std::string cdFile = secdb::dataCdFullPath(relative ? relative : "");
  const std::string root = appDataCdRoot.str();
  // For a root with a drive letter the drive itself is tested: "D:\DATA" is checked as "D:\". An
  // absent disc thus ends the merge quietly, before any prompt.
  if (cdFile.empty() || !platform::path::isDirectory(root.size() >= 2 && root[1] == ':' ? root.substr(0, 2) + "\\" : root))
    return 0;

  // The range both reads use.
  Date keptTo = loadTo.value ? loadTo : endDate_;
  Date keptFrom = loadFrom;
  Date limit = keptTo;
  // Stepping back MAX_RECORDS - 1 days keeps the range within the record limit even if each day
  // has a record: with a limit of 100 it would be the end day and the 99 before it. An earlier
  // start is moved up to that day.
  limit.subTradingDays(MAX_RECORDS - 1, MASK_EVERY_DAY);
  if (limit.value > DATE_INVALID && dateValueFromJulian(keptFrom.value) < dateValueFromJulian(limit.value)) keptFrom = limit;

  VArchiver cd;
  bool retried = false;
  if (!openForReading(cd, cdFile, true, secdb::CdPromptKind::Merge, retried)) return 0;
  // A CD read that fails must not leave its header in this security: the
  // local read goes on with the local header.
  const VPathString keepCdPath = cdPath;
  const VString keepName = name, keepSymbol = symbol;
  const Date keepStart = startDate_, keepEnd = endDate_;
  loadFrom = keptFrom;
  loadTo = keptTo;
  cd.setBufferSize(32000);
  // The stage still stands where the local read was; without this a fault in the CD file would be
  // named after the wrong part.
  secdb::readStage() = secdb::READ_OPENED;
  cd.getObject(this);
  const bool cdRead = secdb::readCompleted() && !cd.failed();
  if (!cdRead) secdb::tellUnreadable(cdFile, cd);
  cd.close();
  if (!cdRead) {
    // reset clears what the CD left behind; the fields saved above are then put back, and the
    // narrowed range stays in force.
    reset();
    cdPath = keepCdPath;
    name = keepName;
    symbol = keepSymbol;
    startDate_ = keepStart;
    endDate_ = keepEnd;
    loadFrom = keptFrom;
    loadTo = keptTo;
    return 0;
  }

  // Taken before the merge moves endDate_ and recordCount, since these fields describe the CD's
  // part alone.
  loadedEndDate = endDate_;
  loadedFundamentalHistoryDate = fundamentalHistoryDate;
  loadedFundamentalsDate = fundamentalsDate_;
  isLoaded = 0;
  loadedRecordCount = recordCount;
  // Cleared so that the test after the second read speaks for the local file and not for the CD
  // read that just succeeded.
  secdb::readCompleted() = 0;

  // The scratch security is shared, so it is reset before use and again when done; its range and
  // flags must be set after the reset.
  Security& scratch = scratchSecurity();
  scratch.reset();
  scratch.loadFrom = keptFrom;
  scratch.loadTo = keptTo;
  scratch.ignoreCd = 1;
  scratch.withoutCdHistory = 0;
  scratch.placeholderCount = 0;
  scratch.loadFlags = loadFlags;
  // The local archive has been read in part already, so it goes back to its beginning and is read
  // whole into the scratch security.
  local.restart();
  local.getObject(&scratch);
  scratch.ignoreCd = 0;
  if (!secdb::readCompleted() || local.failed()) {
    secdb::readCompleted() = 0;
    scratch.reset();
    // Returning 1 with readCompleted cleared makes the outer read count as failed, although the
    // CD's records are in this object.
    return 1;
  }
  cdPath = scratch.cdPath;
  name = scratch.name;
  symbol = scratch.symbol;

  // With headers alone there are no records to merge, so the fields are combined: the wider date
  // span, the newer fundamental dates, and the local last close, net change and EPS where present.
  if (secdb::headerOnlyMode()) {
    const DateValue s1 = dateValueFromJulian(startDate_.value), s2 = dateValueFromJulian(scratch.startDate_.value);
    const DateValue e1 = dateValueFromJulian(endDate_.value), e2 = dateValueFromJulian(scratch.endDate_.value);
    startDate_ = Date(std::min(s1, s2));
    endDate_ = Date(std::max(e1, e2));
    if (scratch.hasFundamentalHistoryFlag &&
        dateValueFromJulian(scratch.fundamentalHistoryDate.value) > dateValueFromJulian(fundamentalHistoryDate.value))
      fundamentalHistoryDate = scratch.fundamentalHistoryDate;
    if (scratch.hasFundamentalsFlag &&
        dateValueFromJulian(scratch.fundamentalsDate_.value) > dateValueFromJulian(fundamentalsDate_.value))
      fundamentalsDate_ = scratch.fundamentalsDate_;
    Date from = startDate_;
    // An estimate from the dates: one record for each period, both ends included, so a start in
    // period 1 and an end in period 5 give 4 + 1 = 5.
    recordCount = from.periodUnitsBetween(endDate_, PeriodCode(storedPeriod)) + 1;
    if (scratch.lastClose != MISSING_VALUE_FLOAT) lastClose = scratch.lastClose;
    if (scratch.netChange != MISSING_VALUE_FLOAT) netChange = scratch.netChange;
    if (scratch.lastEpsValue != MISSING_VALUE_FLOAT) lastEpsValue = scratch.lastEpsValue;
  } else {
    // A lone CD record from before the wanted start is dropped, so that the merge starts with an
    // empty history and not with a stray early record.
    if (recordCount == 1 && scratch.recordCount > 0 &&
        dateValueFromJulian(startDate_.value) < dateValueFromJulian(keptFrom.value)) {
      removeEmptyEntry(0);
      loadFrom = keptFrom;
      loadTo = keptTo;
      recordCount = 0;
    }
    const int16_t merged = merge(scratch);
    const int16_t history = copyFundamentalHistory(&scratch);
    copyFundamentals(&scratch);
    // These results make the whole read fail. After a merge result of 1, 3 or 4 the security still
    // counts as loaded with the records it has.
    if (merged == 2 || merged == 5 || merged == 6 || history == 2 || history == 6)
      secdb::readCompleted() = 0;
    else
      isLoaded = 1;
  }
  scratch.reset();
  return 1;
}

// ---- saving ---------------------------------------------------------------------------

int16_t Security::save(SecurityList* list) {
  // Results of save: 0 saved, 1 no path or a format not written here, 2 the temporary file could
  // not be set up, 3 storing or writing failed, 4 refused by secStatus, or SAVE_NAME_TOO_LONG.
  if (secStatus & 2) return 4;
  if (filePath.isEmpty()) return 1;
  // The stored records are written and listed; a converted form comes back
  // when the save is done.
  StoredFormScope stored(*this);
  if (!stored.ok()) return 3;
  const std::string path = fullPath();
  if (formatKind == FORMAT_METASTOCK) {
    const int16_t done = foreignFormats().updateCtFile ? foreignFormats().updateCtFile(this, path.c_str()) : 0;
    if (done != 1) return 3;
    // In this format an existing entry is refreshed, but a new one is not added.
    if (list)
      if (SecurityListItem* e = list->itemOfFile(path.c_str())) fillListItem(list, e);
    return 0;
  }
  if (formatKind != FORMAT_OWN) return 1;
  // A file the list could not name in its entry would be saved but never
  // listed: refused before anything is written.
  if (list) {
    std::string relative;
    if (listFileName(list, &relative) == LIST_NAME_TOO_LONG) {
      MsgBoxIds(0x10, nullptr, appTitleId, secdb::kIdsFileNameTooLong, symbol.str(), relative,
                int32_t(relative.size()), int32_t(SecurityListItem::maxFileName(securityType())));
      return SAVE_NAME_TOO_LONG;
    }
  }

  const std::string native = list ? list->resolvedPath(path) : platform::path::resolve(path);
  const std::string dir = platform::path::directory(native);
  // Makes the last directory level if it is absent. The result is not looked at, because a
  // directory that is still missing shows when the temporary file is set up.
  if (!dir.empty() && !platform::path::isDirectory(dir)) ::mkdir(dir.c_str(), 0777);
  expandTo(uint32_t(std::max(recordCount, 0)));
  platform::AtomicFile file(native, kTempFileName);
  if (!file.ok()) return 2;

  // The thread's archive is kept for its next save, with its room: saving
  // one security after another (an export, an import) or one large security
  // again and again (a data sheet) then touches no fresh memory for it; a
  // room given back and grown again costs a page fault for every 4 KB of
  // the file. Only a room above 64 MB is given back. A save met while one
  // is being written gets its own.
  static thread_local VArchiver kept;
  static thread_local bool keptInUse = false;
  VArchiver own;
  // A nested save on the same thread finds the kept archive busy and writes through its own;
  // sharing it would overwrite the outer save's bytes.
  VArchiver& a = keptInUse ? own : kept;
  // Frees the kept archive on every way out, including the early returns. A nested save has no
  // pointer here and so leaves the flag to the outer one.
  struct InUse {
    VArchiver* mine;
    ~InUse() {
      if (!mine) return;
      if (mine->bytes().capacity() > (64u << 20)) (void)mine->takeBytes();
      keptInUse = false;
    }
  } inUse{&a == &kept ? &a : nullptr};
  keptInUse = true;
  // The file is built in memory first, so a fault while storing is found before the disk is
  // written.
  a.openMemoryWrite();
  a.setBufferSize(32000);
  // Any form but 2 gives the full version; it is set each time, as the object may still carry
  // another form.
  storeForm = 4;
  a.putObject(this);
  if (!a.close()) return 3;  // the temporary file is removed with `file`
  if (!file.write(a.bytes().data(), a.bytes().size()) || !file.commit()) return 3;

  // The list is changed after the commit, so a failed write leaves no entry for a file that was
  // not saved.
  if (list) addToList(*list, path);
  return 0;
}

void Security::addToList(SecurityList& list, const std::string& path) {
  SecurityListItem* e = list.itemOfFile(path.c_str());
  if (!e) {
    // The list takes over the new entry through addItem; if it cannot be filled it is still ours
    // and is deleted.
    auto* fresh = new SecurityListItem;
    if (withoutCdHistory)
      MsgBoxIds(0x10, nullptr, appTitleId, secdb::kIdsWithoutCdHistory);
    if (fillListItem(&list, fresh))
      list.addItem(fresh, 0, 1, 1, 1, 1, 1);
    else
      delete fresh;
    return;
  }
  // The entry changed: its views are sorted again and the journal keeps the
  // change until the index is written.
  if (fillListItem(&list, e)) list.updateSecurityViews(this);
}
