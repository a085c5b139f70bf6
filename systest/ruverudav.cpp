/*
 * Runs one scan over chart files and a securities list and gathers what the tests find in one
 * in-memory report. run drives it: beginRun checks the settings and takes the running flag, the
 * phases hand securities to the tests, and endRun gives the flag back. The tests write their lines
 * into the shared report and record hits in the hit group; when the report outgrows its limit it
 * is moved to an overflow file, and scanStopped is set if that fails. At the end the report goes
 * to the results window and the scan log. openScanList has to precede firstReference, and
 * closeScanList has to follow, because the list may be the application's own with its group filter
 * taken off.
 */
#include "systest/ruverudav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "calendar/timeofday.h"
#include "platform/base/path.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/file_open.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"
#include "shell/windows/progress.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/scan_filter_item.h"
#include "systest/system_test_report_win.h"
#include "chart/chart.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "shell/data_waits.h"
#include "platform/win32/clock.h"
#include "platform/wincore/window.h"
#include "shell/handover.h"

VCL_REGISTER(RuverUdav, VObject);

namespace fs = std::filesystem;
using app::fmt::arg;

namespace systest {
namespace {
// One flag for the whole process, so a second engine cannot start while a first one scans. The
// member running_ tells which engine took it, and endRun clears this flag only for that one.
bool g_running = false;
}
bool scanRunning() { return g_running; }

// The fundamental descriptions the filter dialog shows (scan_filter_item.cpp).
VDictionary* currentFundamentalDescriptions();
}  // namespace systest

namespace {

std::string text(uint32_t id) { return app::idText(id); }

std::string format(uint32_t id, std::initializer_list<app::fmt::Arg> args) {
  return app::formatMessage(text(id), args);
}

using systest::numericDate;
std::string cut(const std::string& s, size_t n) { return systest::cutText(s, n); }

// A name that already carries a folder is left as it is; a bare file name is placed in the program
// directory.
std::string inProgramDir(const std::string& name) {
  if (!platform::path::directory(name).empty()) return name;
  return platform::path::join(g_appDir.str(), name);
}

// Tells a usable reading from the two values that stand for none. Zero and negative numbers pass
// here, so callers that need a positive value test for that themselves.
bool present(float v) { return v != MISSING_VALUE_FLOAT && v != -32081.0f; }

// Called inside the long loops so that waiting messages are handled while a scan works. The cancel
// flag can change during this call, which is why the loop in scanSecurities tests it right
// afterwards.
void yieldMessages() {
  if (notifier) notifier->yield();
}

}  // namespace

RuverUdav::RuverUdav() = default;

RuverUdav::~RuverUdav() {
  // Comes first so that the application's list gets its own group filter back even when the engine
  // is destroyed in the middle of a phase. After a finished run scanList is already null and the
  // call changes nothing.
  closeScanList();
  if (running_) endRun();
  // The results window is this engine's: it closes (and keeps its text in
  // the results file) with it.
  if (SystemTestReportWin* w = resultsWindow(); w && w->closeHookObject == this) w->close();
}

bool RuverUdav::free() {
  // The object must come from new, and nothing may touch it after this call.
  delete this;
  return true;
}

// ----- refusals and the running flag ----------------------------------------------------------------

int16_t RuverUdav::beginRun(studies::ScanSettings* setup) {
  // Tested before setupRecord is assigned, so a refused second start does not replace the settings
  // a run in progress is still reading.
  if (systest::g_running) {
    MsgBoxIds(0x10, nullptr, appTitleId, systest::kIdsScanRunning);
    return 0;
  }
  setupRecord = setup;
  if (!setup || !setup->chartFiles) return 0;
  if (setup->lookbackBars < 1) {
    MsgBoxIds(0x10, nullptr, appTitleId, systest::kIdsNoLookback);
    return 0;
  }
  const bool test = setup->scanSystemSignals || setup->scanAlertSignals || setup->scanRankings ||
                    setup->scanPriceVolumeChanges || setup->scanFundamentals;
  // A run needs at least one test and at least one source of securities. With rankings chosen but
  // neither chart files nor the list, for instance, it is refused here.
  if (!test || !(setup->scanChartFiles || setup->scanSecurityList)) {
    MsgBoxIds(0x10, nullptr, appTitleId, systest::kIdsNoTestOrPhase);
    return 0;
  }
  logHeaderWritten = 0;
  scanStopped = 0;
  overflowWritten = 0;
  // The flags are taken only after the last check, so the early returns above need no matching
  // endRun. From here on endRun must be reached, or later scans are refused.
  systest::g_running = running_ = true;
  setup->scanRunning = 1;
  return 1;
}

void RuverUdav::endRun() {
  if (setupRecord) setupRecord->scanRunning = 0;
  scanStopped = 0;
  // Only the engine that took the process-wide flag may clear it. setupRecord stays set after
  // this.
  if (running_) systest::g_running = false;
  running_ = false;
}

// ----- the securities to scan ------------------------------------------------------------------------

int16_t RuverUdav::openScanList() {
  securityCount = 0;
  studies::ScanSettings* s = setupRecord;
  if (!s) return 0;
  SecurityList* main = appSecurityList;
  // The application's own list serves when it covers the same directory, compared without regard
  // to case, and either has the wanted format or is not loaded yet. In the second case it is
  // switched to that format and read here. Otherwise the scan builds a private list and leaves the
  // application's alone.
  const bool sameDir = main && strcasecmp(main->directory().str().c_str(), s->dataDirectory.str().c_str()) == 0;
  if (sameDir && (s->listFormat == main->formatKind() || !main->isLoaded())) {
    if (!main->isLoaded()) {
      main->close(s->listFormat);
      main->readIndex(nullptr);
    }
    scanList = main;
    SecurityGroup* g = main->groupFilter();
    // The user's filter is remembered by file name and then removed, so that the scan starts from
    // the whole list. closeScanList puts it back from this name, and an empty name means there was
    // none.
    savedGroupFilter = g ? VString(g->fileName.str().c_str()) : VString("");
    main->setGroupFilter(nullptr, nullptr);
  } else {
    ownList_ = std::make_unique<SecurityList>(s->dataDirectory.str().c_str(), s->listFormat);
    ownList_->readIndex(nullptr);
    scanList = ownList_.get();
  }
  if (!scanList->isLoaded()) return 0;
  // Only the bare file name from the settings is used, looked up in the list's own directory. If
  // no such file exists there, the list stays unfiltered.
  const std::string name = platform::path::fileName(s->groupFileName.str());
  if (!name.empty() && fs::exists(platform::path::join(scanList->directory().str(), name)))
    scanList->setGroupFilter(name.c_str(), scanList->directory().str().c_str());
  // Counts the listed securities that belong to the chosen group. The number is the total in the
  // progress texts and the upper bound of the loop in scanSecurities; without a group it stays 0.
  if (s->securityGroup)
    for (int32_t i = 0; i < scanList->count(); ++i)
      if (s->securityGroup->contains(static_cast<int32_t>(scanList->securityId(i)))) ++securityCount;
  return 1;
}

void RuverUdav::closeScanList() {
  // Can be called repeatedly, and also after openScanList failed: scanList is null afterwards, so
  // a second call skips the filter. For the application's list the scan's filter is removed first
  // and the remembered one set only if there was one. scanList is cleared along with ownList_
  // because it may point into it.
  if (scanList && scanList == appSecurityList) {
    scanList->setGroupFilter(nullptr, nullptr);
    if (!savedGroupFilter.str().empty())
      scanList->setGroupFilter(savedGroupFilter.str().c_str(), scanList->directory().str().c_str());
  }
  ownList_.reset();
  scanList = nullptr;
}

VStream* RuverUdav::firstReference() {
  // One before the first entry, because nextReference starts looking at listIndex + 1.
  listIndex = -1;
  return nextReference();
}

VStream* RuverUdav::nextReference() {
  // Gives the next listed security of the chosen group as a new VStream that the caller must
  // delete, or null at the end. scanSecurities holds it in a unique_ptr, so fetching the next one
  // frees the last.
  if (!scanList || !setupRecord || !setupRecord->securityGroup) return nullptr;
  for (int32_t i = listIndex + 1; i < scanList->count(); ++i) {
    if (!setupRecord->securityGroup->contains(static_cast<int32_t>(scanList->securityId(i)))) continue;
    VString ref;
    // Entries that yield no reference are passed over although openScanList counted them. The walk
    // can therefore end before securityCount is reached, so callers must also test for null.
    if (!scanList->referenceOf(i, ref, nullptr)) continue;
    listIndex = i;
    return new VStream(ref.str());
  }
  // Parks the position past the end, so that further calls keep returning null until
  // firstReference starts again.
  listIndex = scanList->count();
  return nullptr;
}

// ----- the hit group ---------------------------------------------------------------------------------

int16_t RuverUdav::updateHitGroup(Security* security, const char* path) {
  // Does three jobs, chosen by the arguments. A path opens or creates the group at the start of a
  // run, a security adds one hit, and two nulls save the group and let it go. It returns 1 in each
  // case, so the result does not tell whether a hit was stored.
  studies::ScanSettings* s = setupRecord;
  // The closing call in run comes after closeScanList, when scanList is null, so this test does
  // not keep the group from being saved.
  if (scanList && scanList->formatKind() != 1) return 1;  // hits only from native lists
  if (path) {
    hitGroup_.reset();
    if (!s || !s->saveHitsToGroup || !*path) return 1;
    auto g = std::make_unique<SecurityGroup>();
    g->setDirectory((s->dataDirectory.str() + "/").c_str());
    const std::string file = platform::path::isAbsolute(path) ? std::string(path)
                                                                : platform::path::join(s->dataDirectory.str(), path);
    if (fs::exists(file)) {
      if (!g->load(path)) {
        // Writing it again would lose its members.
        MsgBoxText(0x30, nullptr, app::applicationTitle().c_str(),
                   "The hit group %s cannot be read. It is left as it is and receives no hits from this scan.",
                   path);
        return 1;
      }
    } else {
      g->setFileName(path);
      g->name = VString(platform::path::stem(path).c_str());
    }
    // The members are cleared in memory only. The file keeps its old content until the closing
    // call saves the group.
    if (s->clearHitGroup) g->clearMembers();
    hitGroup_ = std::move(g);
    return 1;
  }
  if (security) {
    if (s && s->saveHitsToGroup && hitGroup_) {
      const std::string name = platform::path::fileName(security->filePath.str());
      hitGroup_->add(static_cast<int32_t>(securityIdFromFileName(name.c_str(), 1)));
    }
    return 1;
  }
  if (hitGroup_ && s && s->saveHitsToGroup) {
    hitGroup_->save(nullptr);
    // If the application's list is filtered by the very group just saved, the filter is set again
    // from that file. The names are compared without regard to case.
    SecurityList* main = appSecurityList;
    if (main && main->groupFilter() &&
        strcasecmp(main->groupFilter()->fileName.str().c_str(), hitGroup_->fileName.str().c_str()) == 0) {
      const std::string f = hitGroup_->fileName.str();
      main->setGroupFilter(f.c_str(), main->directory().str().c_str());
    }
  }
  hitGroup_.reset();
  return 1;
}

// ----- the report text's limit, the overflow file, the scan log ----------------------------------------

bool RuverUdav::reportFull(VStream& report) {
  // Tries to make room before it reports a full text: the report is moved to the overflow file,
  // and the answer is true only if it is still too long after that. In that case scanStopped is
  // set and the notice is written once, however often this is called. Some callers ignore the
  // result and call it just to make room before writing a hit.
  if (report.length() <= static_cast<int64_t>(systest::kReportLimit)) return false;
  spillToOverflowFile(report);
  if (report.length() <= static_cast<int64_t>(systest::kReportLimit)) return false;
  if (!scanStopped) {
    scanStopped = 1;
    report.write(text(systest::kIdsReportTooLong));
  }
  return true;
}

std::string RuverUdav::overflowPath() const {
  std::string name = text(systest::kIdsOverflowFile);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return platform::path::join(g_appDir.str(), name);
}

// Creates the file or empties an old one, and the temporary stream closes it at once.
// settleOverflowFile later judges by the size of this file whether the run spilled anything, so it
// must be emptied before the first test writes.
void RuverUdav::resetOverflowFile() { std::ofstream(overflowPath(), std::ios::binary | std::ios::trunc); }

void RuverUdav::spillToOverflowFile(VStream& report) {
  // The log takes its copy now because the report is emptied a few lines further down.
  appendToScanLog(&report);
  std::ofstream out(overflowPath(), std::ios::binary | std::ios::app);
  const std::string& t = report.str();
  out.write(t.data(), static_cast<std::streamsize>(t.size()));
  out.flush();
  // The report is cleared only once the write and the flush have succeeded. On failure the text
  // stays in memory, and reportFull sees that from the unchanged length.
  if (out) report.clear();
  overflowWritten = 1;
}

std::string RuverUdav::scanLogPath() const {
  if (!setupRecord || setupRecord->scanLogPath.str().empty()) return {};
  return inProgramDir(setupRecord->scanLogPath.str());
}

void RuverUdav::appendToScanLog(VStream* t) {
  // A null text marks the start of a run: it writes nothing and only deletes the old log if each
  // run is to have a new one. Any other text is appended. The log is optional, so a missing path
  // or a file that cannot be opened ends the call silently.
  if (!setupRecord || !setupRecord->keepScanLog) return;
  const std::string path = scanLogPath();
  if (path.empty()) return;
  if (!t) {
    if (setupRecord->newScanLogEachRun) {
      std::error_code ec;
      fs::remove(path, ec);
    }
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return;
  // The header is written with the first text of a run, not at its start. beginRun resets the
  // flag, so each run that logs something gets one header.
  if (!logHeaderWritten) {
    const std::string h = logHeader();
    out.write(h.data(), static_cast<std::streamsize>(h.size()));
    logHeaderWritten = 1;
  }
  out.write(t->str().data(), static_cast<std::streamsize>(t->str().size()));
}

std::string RuverUdav::switchLines() const {
  // Needs setupRecord without testing it. summaryHeader makes the test itself, and for logHeader
  // it is made in appendToScanLog.
  const studies::ScanSettings& s = *setupRecord;
  auto yes = [](int16_t on) { return text(on ? systest::kIdsYes : systest::kIdsNo); };
  std::string out;
  out += format(systest::kIdsSystemSignals, {arg(yes(s.scanSystemSignals).c_str())});
  out += text(systest::kIdsSwitchSeparator);
  out += format(systest::kIdsAlertSignals, {arg(yes(s.scanAlertSignals).c_str())});
  out += text(systest::kIdsSwitchSeparator);
  out += format(systest::kIdsPriceVolume, {arg(yes(s.scanPriceVolumeChanges).c_str())});
  out += text(systest::kIdsSwitchSeparator);
  out += format(systest::kIdsFundamentals, {arg(yes(s.scanFundamentals).c_str())});
  out += text(systest::kIdsSwitchSeparator);
  out += app::formatMessage("Rankings: %s", {arg(yes(s.scanRankings).c_str())});
  out += text(systest::kIdsLineEnd);
  return out;
}

std::string RuverUdav::percentagesLine() const {
  const studies::ScanSettings& s = *setupRecord;
  // The settings hold changes as fractions and the line shows percent, so a closeChange of 0.05
  // appears as 5. The extra text follows when all the changes must be met together.
  std::string line = format(systest::kIdsPercentages,
                            {arg(s.closeChange * 100.0), arg(s.highChange * 100.0), arg(s.lowChange * 100.0),
                             arg(s.volumeChange * 100.0)});
  if (!s.anyChangeSuffices) line += text(systest::kIdsEveryChange);
  return line;
}

std::string RuverUdav::rankingLine() const {
  const studies::ScanSettings& s = *setupRecord;
  return app::formatMessage("Ranking settings: Goal = %s where %d of %d agree, minimum trades %d",
                            {arg(systest::goalName(s.rankingGoal)), arg(s.rankingAgreeCount),
                             arg(s.rankingSystemCount), arg(s.rankingMinTrades)});
}

namespace {
std::string firstLine(int32_t lookback) {
  Date today;
  Time now;
  const std::string date = today.formatDate(0, 3, 2, '/');
  return format(systest::kIdsSummaryFirst, {arg(date.c_str()), arg(now.asString()), arg(lookback)});
}
}  // namespace

std::string RuverUdav::summaryHeader(int32_t hits) const {
  if (!setupRecord) return {};
  const studies::ScanSettings& s = *setupRecord;
  std::string h = firstLine(s.lookbackBars) + switchLines() + percentagesLine();
  h += text(systest::kIdsLineEnd) + rankingLine();
  // The count is 0 when the chart file phase is switched off, even if the settings still hold a
  // list of files. The securities in the next line are treated alike.
  const int32_t charts = s.scanChartFiles && s.chartFiles ? static_cast<int32_t>(s.chartFiles->count()) : 0;
  h += format(systest::kIdsCounts, {arg(hits), arg(charts), arg(s.scanSecurityList ? securityCount : 0)});
  return h;
}

std::string RuverUdav::logHeader() const {
  const studies::ScanSettings& s = *setupRecord;
  std::string h = text(systest::kIdsLineEnd) + text(systest::kIdsRule) + text(systest::kIdsLineEnd);
  h += firstLine(s.lookbackBars) + switchLines() + text(systest::kIdsLineEnd) + percentagesLine();
  h += text(systest::kIdsLineEnd) + rankingLine();
  const int32_t charts = s.scanChartFiles && s.chartFiles ? static_cast<int32_t>(s.chartFiles->count()) : 0;
  h += format(systest::kIdsLogCounts, {arg(charts), arg(s.scanSecurityList ? securityCount : 0)});
  return h;
}

// ----- price and volume changes ----------------------------------------------------------------------

int16_t RuverUdav::scanPriceVolumeChanges(VStream* header, VCollection* securities, VStream* report, int32_t* hits,
                                          float closeChange, float highChange, float lowChange, float volumeChange,
                                          int32_t lookbackBars, int16_t anyChange, int16_t latestOnly) {
  // Measures how far each of the four series moved from its first usable value in the lookback
  // window, and writes one line for each direction that exceeds its threshold. The result is 1 as
  // soon as one direction did, even if the line itself no longer fitted.
  if (!report || !securities || reportFull(*report)) return 0;
  bool wrote = false;
  // In the order of the lines: high, low, close, volume.
  const float thresholds[4] = {highChange, lowChange, closeChange, volumeChange};
  const uint32_t names[4] = {systest::kIdsHighName, systest::kIdsLowName, systest::kIdsCloseName,
                             systest::kIdsVolumeName};
  for (uint32_t k = 0; k < securities->count(); ++k) {
    yieldMessages();
    auto* s = dynamic_cast<Security*>(securities->at(k));
    if (!s) continue;
    // Empty records are hidden while the security is examined, and recordCount is read only after
    // that so that the indexes match. Each later way out of this iteration has to show them again
    // when hadEmpty is set.
    const int16_t hadEmpty = s->showEmptyRecs(0);
    const int32_t n = s->recordCount;
    if (n <= 0) {
      if (hadEmpty) s->showEmptyRecs(1);
      continue;
    }
    // The window holds the last record and up to lookbackBars before it. With 100 records and a
    // lookback of 10 it runs from 89 to 99; with 5 records it starts at 0.
    const int32_t last = n - 1, start = std::max(0, last - lookbackBars);
    auto valueAt = [&](int series, int32_t i) -> float {
      switch (series) {
        case 0: return s->highAt(i);
        case 1: return s->lowAt(i);
        case 2: return s->closeAt(i);
        default: {
          // Volumes are integers with a missing marker of their own. It is turned into the float
          // marker here so that present() recognises it like a missing price.
          const int32_t v = s->volumeAt(i);
          return v == MISSING_VALUE ? MISSING_VALUE_FLOAT : static_cast<float>(v);
        }
      }
    };
    // met decides whether the security qualifies, while upFlag and downFlag decide which lines are
    // written. up and down are signed fractions of base, and maxAt and minAt are the records whose
    // dates the lines show.
    struct Series {
      bool hasBase = false;
      double base = 0, max = 0, min = 0, up = 0, down = 0;
      int32_t maxAt = 0, minAt = 0;
      bool met = false, upFlag = false, downFlag = false;
    } series[4];
    for (int q = 0; q < 4; ++q) {
      Series& x = series[q];
      // The base is the first present, positive value, which need not lie at the start of the
      // window. The divisions below rely on it being above zero.
      for (int32_t i = start; i <= last && !x.hasBase; ++i) {
        const float v = valueAt(q, i);
        if (present(v) && v > 0) {
          x.hasBase = true;
          x.base = v;
        }
      }
      const double t = thresholds[q];
      // A threshold of zero switches the series off. It counts as met when all changes are
      // required and as not met when one suffices, so it neither blocks nor triggers a hit, and it
      // writes no line.
      if (t == 0.0) {
        x.met = anyChange == 0;
        continue;
      }
      if (!x.hasBase) continue;
      x.max = x.min = x.base;
      x.maxAt = x.minAt = last;
      for (int32_t i = start; i <= last; ++i) {
        if (i % 100 == 0) yieldMessages();
        const float v = valueAt(q, i);
        if (!present(v) || v <= 0) continue;
        // The strict comparisons keep the earliest record when a high or low value is repeated, so
        // the line shows the date on which it was first reached.
        if (v > x.max) {
          x.max = v;
          x.maxAt = i;
        }
        if (v < x.min) {
          x.min = v;
          x.minAt = i;
        }
      }
      // With base 50, highest 56, lowest 48 and a threshold of 0.1, up is 0.12 and down is -0.04:
      // the series is met and only upFlag is set. A change exactly equal to the threshold does not
      // count.
      x.up = (x.max - x.base) / x.base;
      x.down = (x.min - x.base) / x.base;
      x.met = t < std::fabs(x.up) || t < std::fabs(x.down);
      x.upFlag = x.up > 0 && x.up > t;
      x.downFlag = x.down < 0 && std::fabs(x.down) > t;
      // When both directions exceed the threshold, only the later extreme is kept. With the
      // highest value at record 95 and the lowest at 90, the upward line stays and the downward
      // one is dropped.
      if (latestOnly && x.upFlag && x.downFlag) {
        if (x.maxAt > x.minAt)
          x.downFlag = false;
        else
          x.upFlag = false;
      }
    }
    // The starting value is the neutral one for each way of combining: false when one met series
    // is enough, true when all four must be met.
    bool qualifies = anyChange != 0 ? false : true;
    for (const Series& x : series) qualifies = anyChange != 0 ? (qualifies || x.met) : (qualifies && x.met);
    if (!qualifies) {
      if (hadEmpty) s->showEmptyRecs(1);
      continue;
    }
    const std::string name = cut(s->name.str(), 20);
    updateHitGroup(s, nullptr);
    reportFull(*report);
    for (int q = 0; q < 4; ++q) {
      const Series& x = series[q];
      for (int dir = 0; dir < 2; ++dir) {
        const bool up = dir == 0;
        if (!(up ? x.upFlag : x.downFlag)) continue;
        // Counts directions, not securities: four series with two directions each can give up to
        // eight hits for one security. The count goes on even when the line is left out because
        // the report is full.
        if (hits) ++*hits;
        if (!wrote && header && header->length() > 0) report->write(header->str());
        wrote = true;
        if (report->length() >= static_cast<int64_t>(systest::kReportLimit) || scanStopped) continue;
        const DateValue when = s->dateAt(up ? x.maxAt : x.minAt);
        std::string line = format(systest::kIdsChangeLine, {arg(numericDate(when).c_str()), arg(name.c_str()),
                                                            arg(text(names[q]).c_str()), arg(up ? "+" : "-")});
        const uint32_t change = q == 3 ? (up ? systest::kIdsVolumeUp : systest::kIdsVolumeDown)
                                       : (up ? systest::kIdsPriceUp : systest::kIdsPriceDown);
        line += format(change, {arg((up ? x.up : x.down) * 100.0), arg(x.base), arg(up ? x.max : x.min)});
        report->write(line);
      }
    }
    if (hadEmpty) s->showEmptyRecs(1);
  }
  // The header has served its purpose once a line was written. Emptied, it is not repeated by a
  // later test that is given the same stream.
  if (wrote && header) header->clear();
  reportFull(*report);
  return wrote ? 1 : 0;
}

// ----- fundamentals ----------------------------------------------------------------------------------

int16_t RuverUdav::scanFundamentals(VStream* header, VCollection* securities, VStream* report, int32_t* hits,
                                    int32_t, int16_t) {
  studies::ScanSettings* setup = setupRecord;
  // Applies the chosen filters to each security and writes one summary line, with the details if
  // wanted, for each that passes. Without filters, or with a report that cannot take more, it
  // returns 0 at once.
  if (!report || !securities || !setup || !setup->fundamentalFilters || reportFull(*report)) return 0;
  const bool ignoreMissing = setup->ignoreMissingFundamentals != 0;
  const bool details = setup->listFundamentalDetails != 0;
  const bool allMust = setup->allFiltersMustPass != 0;
  VOrdCollect& filters = *setup->fundamentalFilters;
  bool anyPassed = false;
  for (uint32_t k = 0; k < securities->count(); ++k) {
    yieldMessages();
    auto* s = dynamic_cast<Security*>(securities->at(k));
    if (!s) continue;
    int32_t passed = 0, evaluated = 0;
    bool allPassed = true, somePassed = false;
    std::string detailText;
    DateValue latest = 0;
    VDictionary* descriptions = systest::currentFundamentalDescriptions();
    Date shown;  // the date a detail line shows: the last passing item's, today before any
    for (uint32_t f = 0; f < filters.count(); ++f) {
      auto* item = dynamic_cast<ScanFilterItem*>(filters.at(f));
      if (!item) continue;
      // evaluate works on a copy, so the date of an item that fails or has no data does not carry
      // over to the next one.
      Date date(shown);
      float value = 0;
      const int r = item->evaluate(s, &date, &value);
      if (details) {
        std::string label = item->key;
        if (descriptions)
          if (auto* d = dynamic_cast<VString*>(descriptions->atKey(std::string_view(item->key)))) label = d->str();
        label = cut(label, 32);
        const std::string word =
            text(r == 0 ? systest::kIdsPassedWord : (r == 2 ? systest::kIdsNoData : systest::kIdsFailedWord));
        if (r == 2) {
          detailText += format(systest::kIdsDetailNoData, {arg(label.c_str()), arg(word.c_str())});
        } else {
          char v[64];
          std::snprintf(v, sizeof v, "%.4f", static_cast<double>(value));
          detailText += format(systest::kIdsDetail, {arg(label.c_str()), arg(word.c_str()), arg(v),
                                                      arg(numericDate(date.value).c_str())});
        }
      }
      if (r == 0) {
        ++passed;
        ++evaluated;
        somePassed = true;
        shown = date;
        if (date.value > latest) latest = date.value;
      } else if (r == 2) {
        // An item without data is never counted as evaluated. It spoils allPassed only when
        // missing data is not to be ignored.
        if (!ignoreMissing) allPassed = false;
      } else {
        ++evaluated;
        allPassed = false;
        // With all filters required, one failure settles the matter and the rest need not be
        // evaluated. The detail text gathered so far is dropped with the security.
        if (allMust) break;
      }
    }
    // At least one item must have been evaluated; otherwise a security without any data would pass
    // when missing data is ignored, since allPassed is still true. Take three required filters,
    // two passed and one without data: the security passes if missing data is ignored, with 2 of 3
    // passed and 1 unevaluated, and is rejected if not.
    const bool passes = evaluated > 0 && (allPassed || (!allMust && somePassed));
    if (!passes) continue;
    const std::string name = cut(s->name.str(), 20);
    reportFull(*report);
    if (!anyPassed && header && header->length() > 0) report->write(header->str());
    anyPassed = true;
    std::string line = format(systest::kIdsFundamentalPassed, {arg(numericDate(latest).c_str()), arg(name.c_str())});
    const int32_t items = static_cast<int32_t>(filters.count());
    line += format(systest::kIdsFundamentalCount, {arg(passed), arg(items)});
    if (items - evaluated != 0) line += format(systest::kIdsFundamentalUnevaluated, {arg(items - evaluated)});
    line += ".";
    line += text(systest::kIdsLineEnd);
    if (details) line += detailText;
    report->write(line);
    // One hit for each security here, however many filters it passed, unlike the price and volume
    // test, which counts directions.
    if (hits) ++*hits;
    updateHitGroup(s, nullptr);
  }
  if (anyPassed && header) header->clear();
  reportFull(*report);
  return anyPassed ? 1 : 0;
}

// ----- the overflow file at the end of a run, the results window -------------------------------------


namespace systest {
RankSystemsStatus* makeScanStatus(int16_t* cancel) {
  // The caller gets the window and has to release it with free, which run does through the deleter
  // of its unique_ptr. run also declares the cancel flag outside the block that frees the window,
  // so the flag outlives it.
  auto* pictures = new VOrdCollect;
  for (const char* name : kStatusPictures) pictures->add(new VString(name));
  auto* status = new RankSystemsStatus(nullptr, app::idText(kIdsStatusTitle).c_str(), cancel, pictures);
  status->setText(app::idText(kIdsStatusStarting).c_str(), "");
  return status;
}

bool scheduledEventRunning() {
  // Gives false when there are no monitors, no schedule or a running event kind of 5.
  // settleOverflowFile uses the answer to leave out its question during a scheduled event.
  app::StatusMonitors* m = app::StatusMonitors::main();
  return m && m->schedule() && m->schedule()->runningEventKind() != 5;
}
}  // namespace systest

namespace {
// The one results window, shared by all engines. saveResultsFile resets it when the window closes,
// and without that the next showResults would use a window that is gone.
SystemTestReportWin* g_results = nullptr;
constexpr int32_t kResultTabs[] = {37, 49, 60, 64, 68, 71, 80};
// Used both when the header is handed to the window and when the saved file is split into header
// and body again, so the two have to agree.
constexpr int32_t kHeaderLines = 6;
constexpr size_t kResultsReadLimit = 65000;
}  // namespace

SystemTestReportWin* RuverUdav::resultsWindow() { return g_results; }

void RuverUdav::settleOverflowFile(VStream& report) {
  const std::string path = overflowPath();
  std::error_code ec;
  // resetOverflowFile emptied the file at the start of the run, so a size of at most one byte
  // means that nothing was spilled and the report is complete as it is.
  if (!fs::exists(path, ec) || fs::file_size(path, ec) <= 1) return;
  {
    // The remaining report is appended so that the file holds the end of the text too. The block
    // closes the stream before the file may be opened for the user below.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(report.str().data(), static_cast<std::streamsize>(report.str().size()));
  }
  report.write(text(systest::kIdsReportTooLong));
  report.write(format(systest::kIdsOverflowNotice, {arg(path.c_str())}));
  if (systest::scheduledEventRunning()) return;
  // The question must appear even in quiet mode, so that mode is switched off for it and the
  // earlier setting put back afterwards.
  const int16_t quiet = SetMsgBoxQuiet(0);
  const std::string question = format(systest::kIdsOpenOverflow, {arg(path.c_str())}) + text(systest::kIdsOpenOverflowMore);
  if (MsgBoxText(0x24, nullptr, app::applicationTitle().c_str(), "%s", question.c_str()) == MSGBOX_YES)
    platform::openFile(path);
  SetMsgBoxQuiet(quiet);
}

void RuverUdav::showResults(const char* t, const char* header) {
  const std::string caption = text(systest::kIdsResultsCaption);
  const int32_t tabs = static_cast<int32_t>(std::size(kResultTabs));
  // The first call creates the window and ties its closing to this engine, so that saveResultsFile
  // runs then. Later calls put the new text into the same window and leave the hook as it is,
  // which is what the destructor checks before it closes the window.
  if (!g_results) {
    g_results = new SystemTestReportWin(nullptr, caption.c_str(), header, kHeaderLines, t, kResultTabs, tabs, 10);
    g_results->closeHookObject = this;
    g_results->closeHookMethod = VMethod(&RuverUdav::saveResultsFile);
  } else {
    g_results->setReport(caption.c_str(), header, kHeaderLines, t, kResultTabs, tabs);
    g_results->takeFocus();
  }
  const size_t length = t ? std::strlen(t) : 0;
  // Fewer characters in the window than were handed over means that the editor did not take the
  // whole text.
  if (static_cast<size_t>(g_results->textLength()) >= length) return;
  // The editor's limit: the whole text goes to the overflow file once.
  VStream whole(t ? t : "");
  if (!overflowWritten) {
    spillToOverflowFile(whole);
    // The spill empties the stream when it succeeds, so the text is filled in again for the
    // shortened version below.
    whole = t ? t : "";
    MsgBoxIds(0x10, nullptr, appTitleId, systest::kIdsEditorFull);
  }
  // A hundred characters are kept free for the notice that follows. If the window holds only 50,
  // the difference is negative and max makes it 0, so that the conversion to size_t does not give
  // a huge length.
  std::string shown = whole.str().substr(0, static_cast<size_t>(std::max(0, g_results->textLength() - 100)));
  shown += text(systest::kIdsLineEnd) + text(systest::kIdsEditorFull);
  g_results->setText(shown.c_str());
}

int16_t RuverUdav::saveResultsFile(SystemTestReportWin* window) {
  if (!window) return 1;
  VString header, body;
  window->getHeaderText(header);
  window->getText(body);
  std::string bytes = header.str() + body.str();
  // The closing zero byte marks the end of the text; showLastResults cuts the body at the first
  // one it finds.
  bytes.push_back('\0');
  const std::string path = platform::path::join(g_appDir.str(), systest::kResultsFile);
  // The text goes to a temporary file that then takes the place of the old one, so the previous
  // results stay until the new file is written and closed. The inner block matters, because the
  // stream must be closed before the rename.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (window == g_results) g_results = nullptr;
  return 1;
}

int16_t RuverUdav::showLastResults() {
  const std::string path = platform::path::join(g_appDir.str(), systest::kResultsFile);
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) {
    // Reads at most kResultsReadLimit bytes and then shrinks the buffer to what arrived. A missing
    // file leaves it empty, which leads to the notice that there are no results.
    bytes.resize(kResultsReadLimit);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  if (bytes.empty()) {
    showResults("", text(systest::kIdsNoResults).c_str());
    return 1;
  }
  VStream stream(bytes);
  std::string header;
  for (int i = 0; i < kHeaderLines; ++i) {
    VString line;
    if (!stream.getln(line, 100)) break;
    header += line.str() + "\r\n";
  }
  // The body starts where reading the header lines stopped. The position is held to the stream's
  // length because substr throws when it starts beyond the end.
  std::string rest = bytes.substr(static_cast<size_t>(std::min<int64_t>(stream.fromAt(), stream.length())));
  if (const size_t zero = rest.find('\0'); zero != std::string::npos) rest.resize(zero);
  overflowWritten = 1;  // read back, never spilled again
  showResults(rest.c_str(), header.c_str());
  return 1;
}

// ----- a run -----------------------------------------------------------------------------------------


int16_t RuverUdav::run(studies::ScanSettings* setup) {
  if (!beginRun(setup)) return 0;
  // Follows beginRun, since it reads setupRecord. The three preparing calls open the hit group,
  // empty the overflow file and delete the old log if wanted, all before the first test can write.
  updateHitGroup(nullptr, setup->hitGroupPath.str().c_str());
  resetOverflowFile();
  appendToScanLog(nullptr);
  int16_t cancel = 0;
  // cancelFlag points to a local variable during the run. The earlier pointer is put back before
  // the function ends, so that the member does not refer to a variable that no longer exists.
  int16_t* outerCancel = cancelFlag;
  cancelFlag = &cancel;
  VStream report;
  int32_t hits = 0, hitCharts = 0;
  int16_t printResult = 1;
  bool chartHits = false, listHits = false;
  {
    // The window is released through free when the block ends, which takes the progress display
    // away before the results are shown.
    std::unique_ptr<RankSystemsStatus, void (*)(RankSystemsStatus*)> owned(systest::makeScanStatus(&cancel),
                                                                           [](RankSystemsStatus* w) { w->free(); });
    RankSystemsStatus& status = *owned;
    runStatus = &status;
    if (setup->scanChartFiles) chartHits = scanChartFiles(report, hits, hitCharts, &status, cancel) != 0;
    if (setup->scanSecurityList && !cancel) {
      if (openScanList()) listHits = scanSecurities(report, hits, &status, cancel, &hitCharts, &printResult) != 0;
      // Called even when openScanList failed, because by then it may already have removed the
      // filter of the application's list.
      closeScanList();
    }
    if (!cancel) {
      // The question guards the chart files' open phase; the securities'
      // phase asked before its own.
      if (chartHits && setup->openHitCharts && hitCharts != -1) hitCharts = askBeforeOpening(hitCharts);
      if (!chartHits && !listHits) report.write(text(systest::kIdsNothingFound));
      HitCharts files;
      files.count = hitChartFiles.size();
      // Files are opened one by one when printing or opening asks for them. The lambda reads
      // hitChartFiles through this, so that list is cleared only after both steps.
      files.open = [this](size_t k) { return openChartFileWindow(hitChartFiles[k], 0); };
      if (chartHits && printResult && (setup->printHitCharts || setup->printHitSystemReports))
        printHitCharts(files);
      // A hitCharts of -1 means that no charts are to be opened. The counting in the securities
      // phase leaves that value alone, too.
      if (chartHits && setup->openHitCharts && hitCharts != -1) {
        status.setText(nullptr, text(systest::kIdsOpeningHitCharts).c_str());
        files.opened = [](ChartMdi* w, RankSystemsStatus* st) {
          if (st) st->setText(format(systest::kIdsChartFileOpened, {arg(w->titleText())}).c_str(), nullptr);
        };
        openHitCharts(files, report, hitCharts, &status, cancel, text(systest::kIdsOpenCancelled));
      }
    }
    endChartFilePhase();
    runStatus = nullptr;
  }
  cancelFlag = outerCancel;
  const std::string header = summaryHeader(hits);
  // Comes before showResults because it adds the overflow notices to the report that the window
  // then displays.
  settleOverflowFile(report);
  showResults(report.str().c_str(), header.c_str());
  if (setup->printScanReport && resultsWindow()) resultsWindow()->printClicked(nullptr);
  if (app::ChartWindows* charts = app::chartWindows()) charts->setInitialShowState(0);
  hitChartFiles.clear();
  // Two nulls save the hit group and let it go. Only then is the group filter of the application's
  // list loaded again from its file.
  updateHitGroup(nullptr, nullptr);
  if (SecurityList* main = appSecurityList; main && main->groupFilter())
    main->groupFilter()->load(main->groupFilter()->fileName.str().c_str());
  appendToScanLog(&report);
  endRun();
  return 1;
}

namespace {

// The template of the security-list phase: a name without a folder that
// lies in the program directory is taken from there, anything else goes to
// the chart opener as it stands (it also looks in the data directory).
std::string templatePath(const studies::ScanSettings& setup) {
  // An empty result tells scanSecurities to work without a chart and to load each security
  // directly.
  if (!setup.templateName || setup.templateName->str().empty()) return {};
  const std::string name = setup.templateName->str();
  if (platform::path::isAbsolute(name)) return name;
  const std::string here = RuverUdav::chartFilePath(name);
  return fs::exists(here) ? here : name;
}

}  // namespace

namespace {

// The one chart of the security-list phase shows a security now and then:
// painting every one of thousands would take longer than testing them.
constexpr uint64_t kScanChartPaintMs = 500;

void reloadThrottled(ChartMdi* window, Security* old, Security* replacement, uint64_t& lastPaint) {
  const uint64_t now = platform::currentClock().nowMs();
  // The first call paints because lastPaint is 0, and for that reason a clock reading of 0 is
  // stored as 1. After a paint at 1000 a call at 1400 is held back, while one at 1500 paints
  // again.
  const bool due = lastPaint == 0 || now - lastPaint >= kScanChartPaintMs;
  if (due) {
    lastPaint = now ? now : 1;
    window->reloadSecurities(old, replacement);
    return;
  }
  // Computed, but neither laid out nor painted for now.
  const int16_t layout = std::exchange(window->layoutEnabled, int16_t(0));
  window->reloadSecurities(old, replacement);
  window->layoutEnabled = layout;
  // Marks both windows and their children as up to date, so that the areas the reload made invalid
  // are not painted when messages are next handled.
  for (HWND hwnd : {window->m_hWnd, window->getChart() ? window->getChart()->hwnd() : HWND(nullptr)})
    if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN);
}

}  // namespace

int16_t RuverUdav::scanSecurities(VStream& report, int32_t& hits, RankSystemsStatus* status, int16_t& cancel,
                                  int32_t* hitChartsOut, int16_t* printResultOut) {
  studies::ScanSettings* setup = setupRecord;
  const bool connected = RTServer::IsConnected();
  if (!setup || !setup->securityGroup || setup->securityGroup->count() == 0 || scanStopped) return 0;
  SecurityLoader* loader = appSecurityLoader;
  if (!loader) return 0;
  int32_t ownHitCharts = 0;
  int16_t ownPrintResult = 1;
  // The two results are optional. Without a place to put them, the references bind to locals, so
  // the code below needs no null tests.
  int32_t& hitCharts = hitChartsOut ? *hitChartsOut : ownHitCharts;
  int16_t& printResult = printResultOut ? *printResultOut : ownPrintResult;
  // The data service's symbol limit, told once.
  if (connected) {
    const uint32_t limit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS);
    if (limit != CDataServiceRights::kUnlimited && limit < static_cast<uint32_t>(securityCount))
      MsgBoxIds(0x30, nullptr, appTitleId, systest::kIdsSymbolLimit, static_cast<int32_t>(limit));
  }
  const std::string templ = templatePath(*setup);
  const bool withTemplate = !templ.empty();
  const Date* from = setup->useStartDate ? &setup->startDate : nullptr;
  const int32_t loadKind = setup->useStartDate ? 2 : 0;
  // Every security loads alike, whole or from the start date, so that
  // templates and rankings see its history.
  auto load = [&](const VString& reference) -> Security* {
    // Without a server there is nothing to ask it for: the chart would only
    // be told at once that its (empty) request finished, and compute again.
    uint32_t flags = static_cast<uint32_t>(setup->loadPeriod);
    if (!connected) flags &= ~(LOAD_RT_HISTORY | LOAD_RT_LIVE);
    return from ? loader->loadReferenceRange(&reference, from, nullptr, 0, flags)
                : loader->loadReference(&reference, 0, 0, flags);
  };
  auto openFor = [&](const VString& reference, int32_t showState) {
    return OpenChartForSecurity(withTemplate ? templ.c_str() : nullptr, &reference, setup->chartLoadOption, showState,
                                loadKind, 0, from, nullptr, nullptr, 0, TimeZoneCode(255));
  };
  std::unique_ptr<VStream> ref(firstReference());
  ChartMdi* window = nullptr;
  if (withTemplate) {
    // The scan chart: the first chosen security that loads.
    for (; ref; ref.reset(nextReference())) {
      window = openFor(VString(ref->str().c_str()), 1);
      if (window) break;
      // Only a security that could not be loaded is a reason to try the next one; any other
      // failure ends the phase. The references tried here are not visited again, because the main
      // loop goes on from the one that opened.
      if (ChartMdi::getLastOpenStatus() != chart::kSecurityNotLoaded) return 0;
    }
    if (!window) return 0;
  }
  auto closeWindow = [&] {
    // Does nothing when there is no window, so the cancel path and the normal end can both call
    // it. window is set to null so that it is not freed twice.
    if (!window) return;
    window->setModified(0);
    window->free();
    window = nullptr;
  };
  if (report.length() > 0) report.write("\r\n");
  VStream header;
  std::vector<std::string> hitReferences;
  bool hit = false;
  bool limitTold = false;
  uint64_t lastPaint = 0;
  int32_t handled = 0;
  auto cancelled = [&] {
    // Ends the phase with a note on how far it got. The result is 0 even if there were hits, so
    // their charts are neither printed nor opened, while the lines already in the report stay.
    report.write(format(systest::kIdsSecurityCancelled, {arg(handled), arg(securityCount)}));
    closeWindow();
    return int16_t(0);
  };
  for (int32_t i = 0; i < securityCount && ref; ++i, ref.reset(nextReference())) {
    yieldMessages();
    if (cancel) return cancelled();
    // Once the report is full the remaining references are run through without a test, and the
    // check of scanStopped after the loop ends the phase.
    if (reportFull(report)) continue;
    ++handled;
    if (status)
      status->setText(format(systest::kIdsSecurityProgress, {arg(handled), arg(securityCount)}).c_str(),
                      handled == 1 ? nullptr : (withTemplate ? window->titleText() : "[No Template]"));
    const VString reference(ref->str().c_str());
    Security* s = nullptr;
    // The scan chart was opened with this first security, so it is taken from the chart instead of
    // being loaded a second time. The later ones are loaded and then take the place of the chart's
    // first security.
    if (withTemplate && handled == 1) {
      s = window->getChart() && !window->getChart()->getSecurities().empty()
              ? window->getChart()->getSecurities().front()
              : nullptr;
    } else {
      s = load(reference);
      if (s && withTemplate) {
        Chart* c = window->getChart();
        Security* old = c && !c->getSecurities().empty() ? c->getSecurities().front() : nullptr;
        reloadThrottled(window, old, s, lastPaint);
      }
    }
    if (!s) {
      const std::string file = reference.str().size() > 2 ? reference.str().substr(2) : reference.str();
      MsgBoxIds(0x30, nullptr, 0, systest::kIdsCannotLoad, file.c_str());
      continue;
    }
    // Without a chart the security is the phase's own until released.
    auto releaseOwn = [&] {
      if (!withTemplate) loader->release(s);
    };
    const DataWait wait = waitForData(s, connected, status, cancel, [&] {
      if (withTemplate) window->reloadSecurities(s, s);
    });
    if (wait == DataWait::Cancelled) {
      releaseOwn();
      return cancelled();
    }
    // The two timeouts differ in reach. A silent server ends the loop, but hits found so far are
    // still printed and opened below; a single slow security is noted and skipped.
    if (wait == DataWait::ServerTimedOut) {
      report.write(format(systest::kIdsServerTimedOut, {arg(static_cast<int32_t>(app::dataWaitSettings().serverSeconds))}) +
                   "\r\n");
      releaseOwn();
      break;
    }
    if (wait == DataWait::SecurityTimedOut) {
      report.write(format(systest::kIdsSecurityTimedOut,
                          {arg(s->name.str().c_str()),
                           arg(static_cast<int32_t>(app::dataWaitSettings().securitySeconds))}) +
                   "\r\n");
      releaseOwn();
      continue;
    }
    if (s->historyLimitReached && !limitTold) {
      limitTold = true;
      MsgBoxIds(0x30, nullptr, appTitleId, systest::kIdsBeyondSymbolLimit);
    }
    if (s->recordCount <= 0) {
      MsgBoxText(0x30, nullptr, "", app::idText(systest::kIdsNoRecords).c_str(), s->name.str().c_str());
      releaseOwn();
      continue;
    }
    VOrdCollect securities;
    // With a template all the securities in the chart are tested together, otherwise just the one
    // that was loaded.
    if (withTemplate && window->getChart())
      for (Security* x : window->getChart()->getSecurities()) securities.add(x);
    else
      securities.add(s);
    header.clear();
    header.write("\r\n[" + s->name.str() + "]\r\n");
    const bool any = testChart(header, window, &securities, report, hits, status, cancel);
    // The collection only borrows the securities, which the chart or the loader looks after. It is
    // emptied before releaseOwn and before it goes out of scope.
    securities.removeAll();
    if (any) {
      if (setup->scanFundamentals && setup->listFundamentalDetails && setup->fundamentalFilters &&
          setup->fundamentalFilters->count() > 0)
        report.write(text(systest::kIdsLineEnd));
      if (hitCharts != -1) ++hitCharts;
      // The reference is kept, not the pointer, because a security loaded without a chart is
      // released a few lines below. The charts with hits are opened again from these texts.
      hitReferences.push_back(reference.str());
      hit = true;
    }
    releaseOwn();
    if (cancel) return cancelled();
  }
  // The scan chart is closed before any chart with hits is opened.
  closeWindow();
  if (scanStopped) return 0;
  if (!hit) return 0;
  // The charts with hits: the question before many, printing, opening.
  if (setup->openHitCharts && hitCharts != -1) hitCharts = askBeforeOpening(hitCharts);
  HitCharts charts;
  charts.count = hitReferences.size();
  // Opens the chart again from its reference with the same template, load option and start date as
  // the scan chart, but with another show state.
  charts.open = [&](size_t k) { return openFor(VString(hitReferences[k].c_str()), 0); };
  // The result goes back to run through printResultOut, and there a 0 also keeps the chart files
  // with hits from being printed.
  if (setup->printHitCharts || setup->printHitSystemReports) printResult = printHitCharts(charts);
  if (setup->openHitCharts && hitCharts != -1) {
    charts.opened = [](ChartMdi* w, RankSystemsStatus* st) {
      Chart* c = w->getChart();
      Security* primary = c && !c->getSecurities().empty() ? c->getSecurities().front() : nullptr;
      if (st)
        st->setText(format(systest::kIdsHitChartOpened, {arg(w->titleText())}).c_str(),
                    format(systest::kIdsHitChartSecurity, {arg(primary ? primary->name.str().c_str() : "")}).c_str());
    };
    openHitCharts(charts, report, hitCharts, status, cancel,
                  format(systest::kIdsSecurityCancelled, {arg(handled + 1), arg(securityCount)}));
  }
  return 1;
}
