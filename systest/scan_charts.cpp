// The scan's work on chart windows: the chart-file phase, the trading-system
// and alert signal tests on a chart's markers, the charts with hits printed
// and opened at the end of a phase with the question before many, and the
// waits for a security's data and for the data server.
#include <algorithm>
#include <string>
#include <vector>

#include "analysis/plots/custom_plot.h"
#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/securityplot.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/wait.h"
#include "rt/rtserver.h"
#include "secdb/derived/composite.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/data_waits.h"
#include "shell/handover.h"
#include "shell/msgbox.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/windows/progress.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/ruverudav.h"
#include "systest/system_test_plot.h"

using app::fmt::arg;

namespace {

std::string text(uint32_t id) { return app::idText(id); }
std::string format(uint32_t id, std::initializer_list<app::fmt::Arg> args) {
  return app::formatMessage(text(id), args);
}

// Does nothing when there is no notifier. The loops call this so that a press on Cancel can reach
// the flag while they run.
void yieldMessages() {
  if (notifier) notifier->yield();
}

// The chart's maximised show state (the scan's charts open so).
constexpr int32_t kMaximised = 1;

bool isSystemTest(const Plot* p) { return dynamic_cast<const SystemTestPlot*>(p) != nullptr; }

bool hasSystemTest(ChartMdi* window) {
  Chart* c = window ? window->getChart() : nullptr;
  if (!c) return false;
  for (Plot* p : c->getAllPlots())
    if (isSystemTest(p)) return true;
  return false;
}

// One marker found in the look-back bars.
struct Signal {
  Date date;
  float value = 0;
  // The marker's style number, which kindText turns into a text.
  int32_t kind = 0;
};

// The markers of a series in the newest lookback bars, newest first.
// A signal found on a chart: the report's header goes in before the chart's
// first one, and the hit is counted.
void countHit(bool& flagged, VStream* header, VStream* report, int32_t* hits) {
  // The header belongs to the whole chart, while flagged belongs to one plot. Clearing the header
  // once it is written keeps a second plot, or a later test on the same chart, from writing it
  // again.
  if (!flagged && header && header->length() > 0) {
    report->write(header->str());
    header->clear();
  }
  // Each signal counts here, also one that LatestLines then leaves out of the report.
  if (hits) ++*hits;
  flagged = true;
}

void markerSignals(ChartMdi* window, MarkerPlot* marker, int32_t lookback, std::vector<Signal>& out) {
  const DataArray* a = marker->getDataArray();
  Chart* chart = window->getChart();
  const int32_t n = a ? a->count() : 0;
  if (n < 1 || !chart) return;
  // With 100 values and a look-back of 5, last is 99 and lower is 95, so bars 99 down to 95 are
  // read. A look-back longer than the series stops at bar 0, and one of 0 reads nothing.
  const int32_t last = n - 1, lower = std::max(0, n - lookback);
  for (int32_t i = last; i >= lower; --i) {
    if (i % 100 == 0) yieldMessages();
    // An index beyond the array's storage reads as a missing value instead of reading past the
    // buffer.
    const float v = static_cast<uint32_t>(i + 1) <= a->capacity() && a->hasStorage() ? a->values()[i]
                                                                                    : MISSING_VALUE_FLOAT;
    if (isSentinel(v)) continue;
    Signal s;
    s.date = a->endDate();
    // The array gives only its end date, so the bar's date is found by stepping back from there in
    // the chart's period: the newest bar steps back 0, and bar last - 3 steps back 3.
    window->subPeriods(s.date, last - i, static_cast<PeriodCode>(chart->period));
    s.value = v;
    s.kind = marker->getStyle();
    out.push_back(s);
  }
}

// The selection of latest-only lines of one top-level plot.
class LatestLines {
 public:
  // Keeps a reference to the report, which must outlive this object. In latest-only mode a line is
  // held back, so finish must be called after the last add or that line is lost.
  LatestLines(VStream& report, bool latestOnly) : report_(report), latestOnly_(latestOnly) {}
  void add(const Date& d, const std::string& line) {
    if (!latestOnly_) {
      report_.write(line);
      return;
    }
    if (d < kept_) return;  // an older signal
    // On an equal date the held line goes out and the new one takes its place, so two signals of
    // the same bar both reach the report. For dates 5, 5, 3 the second add writes the first line,
    // the third is dropped, and finish writes the second line.
    if (d.value == kept_.value && !(d > kept_) && any_) report_.write(pending_);
    kept_ = d;
    pending_ = line;
    any_ = true;
  }
  void finish() {
    if (latestOnly_ && any_) report_.write(pending_);
  }

 private:
  VStream& report_;
  bool latestOnly_;
  Date kept_{DateValue(0)};
  std::string pending_;
  // Tells an empty hold from a held line, so that finish writes nothing for a plot without
  // signals.
  bool any_ = false;
};

// The caller lets only styles 12 to 15 through, so the default case stands for 13.
uint32_t kindText(int32_t kind) {
  switch (kind) {
    case 14: return 4214;
    case 15: return 4215;
    case 12: return 4216;
    default: return 4217;
  }
}

}  // namespace

// ----- the signal tests --------------------------------------------------------------------------

int16_t RuverUdav::scanSystemSignals(VStream* header, ChartMdi* window, int32_t* hits, VStream* report,
                                     int32_t lookback, int16_t latestOnly) {
  // The report's limit is tested once, on entry, and not again between the plots of this chart.
  if (!window || !report || !hasSystemTest(window) || reportFull(*report)) return 0;
  bool any = false;
  // Works on a copy of the plot list, because markerSignals lets messages run inside the loop and
  // the chart's own list could change under the iterators.
  for (Plot* p : std::vector<Plot*>(window->getChart()->getAllPlots())) {
    auto* plot = dynamic_cast<SystemTestPlot*>(p);
    if (!plot) continue;
    // One selection for each test plot, shared by its markers: in latest-only mode two test plots
    // on a chart each report their own latest signals.
    LatestLines lines(*report, latestOnly != 0);
    bool flagged = false;
    for (uint32_t m = 0; m < plot->memberCount(); ++m) {
      auto* marker = dynamic_cast<MarkerPlot*>(plot->memberAt(m));
      const int32_t kind = marker ? marker->getStyle() : 0;
      // Styles 12 to 15 belong to this test, while scanAlertSignals takes 16 to 18, so no marker
      // is reported by both.
      if (!marker || (kind != 12 && kind != 13 && kind != 14 && kind != 15)) continue;
      std::vector<Signal> signals;
      markerSignals(window, marker, lookback, signals);
      Security* s = plot->getSecurity();
      const std::string name = systest::cutText(s ? s->name.str() : std::string(), 20);
      for (const Signal& sig : signals) {
        countHit(flagged, header, report, hits);
        const std::string line =
            systest::numericDate(sig.date.value) + " - " +
            format(systest::kIdsSystemSignalLine,
                   {arg(name.c_str()), arg(text(kindText(sig.kind)).c_str()), arg(static_cast<double>(sig.value)),
                    arg(plot->totalGain), arg(plot->systemName().str().c_str())});
        lines.add(sig.date, line);
      }
      // flagged covers the whole plot, so this can run more than once for one security when the
      // plot has several markers.
      if (flagged && s) updateHitGroup(s, nullptr);
    }
    lines.finish();
    any = any || flagged;
  }
  return any ? 1 : 0;
}

int16_t RuverUdav::scanAlertSignals(VStream* header, ChartMdi* window, int32_t* hits, VStream* report,
                                    int32_t lookback, int16_t latestOnly) {
  if (!window || !window->getChart() || !report || reportFull(*report)) return 0;
  bool any = false;
  for (Plot* p : std::vector<Plot*>(window->getChart()->getAllPlots())) {
    auto* plot = dynamic_cast<CustomPlot*>(p);
    if (!plot) continue;
    LatestLines lines(*report, latestOnly != 0);
    bool flagged = false;
    Security* s = plot->getSecurity();
    const std::string name = systest::cutText(s ? s->name.str() : std::string(), 20);
    for (uint32_t m = 0; m < plot->memberCount(); ++m) {
      auto* marker = dynamic_cast<MarkerPlot*>(plot->memberAt(m));
      const int32_t kind = marker ? marker->getStyle() : 0;
      if (!marker || kind < 16 || kind > 18) continue;
      std::vector<Signal> signals;
      markerSignals(window, marker, lookback, signals);
      for (const Signal& sig : signals) {
        countHit(flagged, header, report, hits);
        // Unlike a system signal's line, this one carries neither the marker's value nor its kind,
        // only the security's name, cut to 20, and the formula's name.
        lines.add(sig.date, systest::numericDate(sig.date.value) + " - " +
                                format(systest::kIdsAlertSignalLine,
                                       {arg(name.c_str()), arg(plot->formulaName().str().c_str())}));
      }
      if (flagged && s) updateHitGroup(s, nullptr);
    }
    lines.finish();
    any = any || flagged;
  }
  return any ? 1 : 0;
}

bool RuverUdav::testChart(VStream& header, ChartMdi* window, VCollection* securities, VStream& report,
                          int32_t& hits, RankSystemsStatus* status, int16_t& cancel) {
  studies::ScanSettings* setup = setupRecord;
  bool any = false;
  // The tests share one header, and the first to report something writes it. It is cleared after a
  // test that reported, so the later ones add their lines below without repeating it.
  if (setup->scanPriceVolumeChanges &&
      scanPriceVolumeChanges(&header, securities, &report, &hits, setup->closeChange, setup->highChange,
                             setup->lowChange, setup->volumeChange, setup->lookbackBars, setup->anyChangeSuffices,
                             setup->latestSignalOnly)) {
    any = true;
    header.clear();
  }
  // The signal tests read markers from a chart, so they are passed over when securities are tested
  // without a window.
  if (window && setup->scanSystemSignals &&
      scanSystemSignals(&header, window, &hits, &report, setup->lookbackBars, setup->latestSignalOnly)) {
    any = true;
    header.clear();
  }
  // No clear is needed after this test, since countHit has emptied the header by the time it
  // answers 1. The |= still runs the test when an earlier one has already reported.
  if (window && setup->scanAlertSignals)
    any |= scanAlertSignals(&header, window, &hits, &report, setup->lookbackBars, setup->latestSignalOnly) != 0;
  if (setup->scanFundamentals &&
      scanFundamentals(&header, securities, &report, &hits, setup->lookbackBars, setup->latestSignalOnly)) {
    any = true;
    header.clear();
  }
  if (setup->scanRankings) {
    auto* list = dynamic_cast<RankingVarianceList*>(setup->rankings);
    RankingVarianceList own;
    // A set-up without a ranking list of its own falls back on an empty local one, which lives
    // only for this call.
    if (!list) list = &own;
    list->cancelFlag = &cancel;
    if (RankingVarResultList* r = list->rankChart(&header, window, securities, &report, setup, status, this)) {
      // Only the fact that there is a result matters here, so it is freed at once. A ranking
      // counts as one hit however many securities it covers, though each of them goes to the hit
      // group.
      r->free();
      ++hits;
      if (securities)
        for (uint32_t i = 0; i < securities->count(); ++i)
          if (auto* s = dynamic_cast<Security*>(securities->at(i))) updateHitGroup(s, nullptr);
      any = true;
    }
    // The set-up's list outlives this call, but the caller's cancel flag may not, so the pointer
    // must not stay behind.
    list->cancelFlag = nullptr;
  }
  return any;
}

// ----- the chart-file phase -----------------------------------------------------------------------

std::string RuverUdav::chartFilePath(const std::string& entry) {
  // An empty entry is passed back as it is, and openChartFileWindow then refuses it with a
  // message. An absolute path keeps its backslashes; only a relative one, such as "sub\one", is
  // changed to forward slashes and joined to the program directory.
  if (entry.empty() || platform::path::isAbsolute(entry)) return entry;
  std::string relative = entry;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return platform::path::join(g_appDir.str(), relative);
}

ChartMdi* RuverUdav::openChartFileWindow(const std::string& path, int32_t showState) {
  app::ChartWindows* charts = app::chartWindows();
  VArchiver archive;
  if (!charts || path.empty() || !archive.openRead(path)) {
    MsgBoxIds(0x10, nullptr, appTitleId, systest::kIdsChartNotOpened, path.c_str());
    return nullptr;
  }
  // The show state applies to the chart windows in general, so the previous one is put back right
  // after the read, before the result is looked at, and thus also when the read failed.
  const int previous = charts->setInitialShowState(showState);
  VPathString name(path.c_str());
  app::ChartWindows::ReadRequest request;
  request.path = &name;
  app::ChartWindows::LoadReport loaded;
  ChartMdi* window = nullptr;
  const auto read = charts->readChartWindow(archive, request, window, loaded);
  charts->setInitialShowState(previous);
  archive.close();
  // Only a failed read is reported here. Another outcome without a window returns null with no
  // message from this method.
  if (read != app::ChartWindows::Read::Window || !window) {
    if (read == app::ChartWindows::Read::Failed) MsgBoxIds(0x10, nullptr, appTitleId, systest::kIdsChartNotOpened, path.c_str());
    return nullptr;
  }
  return window;
}

int16_t RuverUdav::scanChartFiles(VStream& report, int32_t& hits, int32_t& hitCharts, RankSystemsStatus* status,
                                  int16_t& cancel) {
  studies::ScanSettings* setup = setupRecord;
  hitChartFiles.clear();
  if (!setup || !setup->chartFiles) return 0;
  const int32_t entries = static_cast<int32_t>(setup->chartFiles->count());
  int32_t opened = 0;
  bool hit = false;
  VStream header;
  for (int32_t k = 0; k < entries; ++k) {
    yieldMessages();
    if (cancel) {
      // The first number is the chart that would have come next: after 3 opened charts out of 10
      // entries, the arguments are 4 and 10.
      report.write(format(systest::kIdsChartsCancelled, {arg(opened + 1), arg(entries)}));
      return hit ? 1 : 0;
    }
    // An entry that is not a string gives an empty path, which is refused with a message and
    // skipped, so the phase goes on with the next entry.
    auto* entry = dynamic_cast<VString*>(setup->chartFiles->at(static_cast<uint32_t>(k)));
    const std::string path = chartFilePath(entry ? entry->str() : std::string());
    ChartMdi* window = openChartFileWindow(path, kMaximised);
    if (!window) continue;
    // The header is built anew for each chart and reaches the report only through a test that
    // finds something, so a chart without hits leaves no trace there.
    header.clear();
    if (opened > 0) header.write("\r\n");
    header.write(std::string("CHART NAME - [") + window->titleText() + "]\r\n");
    // Counts only the windows that did open, so a file that failed does not advance the progress
    // shown.
    ++opened;
    if (status) status->setText(format(systest::kIdsChartProgress, {arg(opened), arg(entries)}).c_str(),
                                window->titleText());
    // A scan's chart is a batch chart: its newest bar counts as complete,
    // as in the security-list phase, whose loads do not follow live data.
    if (Chart* c = window->getChart(); c && !c->hasBatchSettings) {
      // The flag must be set before the recompute, which has to work with it. A chart that carries
      // it already is not recomputed.
      c->hasBatchSettings = 1;
      window->recomputeAll();
    }
    window->layoutChart();
    yieldMessages();
    VOrdCollect securities;
    if (Chart* c = window->getChart())
      for (Security* s : c->getSecurities()) securities.add(s);
    const bool any = testChart(header, window, &securities, report, hits, status, cancel);
    // The securities come from the chart, so they are taken out before the collection goes out of
    // scope and before the window is freed.
    securities.removeAll();
    if (any) {
      hitChartFiles.push_back(path);
      ++hitCharts;
      hit = true;
    }
    if (!keptChart_) {
      keptChart_ = window;
    } else {
      // The scan's own changes to the chart are not to be saved, so the window is marked
      // unmodified before it is freed.
      window->setModified(0);
      window->free();
    }
    if (cancel) {
      report.write(format(systest::kIdsChartsCancelled, {arg(opened + 1), arg(entries)}));
      return hit ? 1 : 0;
    }
  }
  return hit ? 1 : 0;
}

void RuverUdav::endChartFilePhase() {
  // The member is set to null before the window goes, so a second call finds nothing to free.
  if (ChartMdi* w = std::exchange(keptChart_, nullptr)) {
    w->setModified(0);
    w->free();
  }
}

// ----- the charts with hits -------------------------------------------------------------------------

int32_t RuverUdav::askBeforeOpening(int32_t hitCharts) {
  // 24 charts open without a question; 25 is the first count that asks.
  if (hitCharts <= systest::kOpenWithoutAsking) return hitCharts;
  if (systest::scheduledEventRunning()) {
    MsgBoxIds(0x20, nullptr, appTitleId, systest::kIdsManyChartsNotOpened, hitCharts);
    return -1;
  }
  // Message boxes may be set to quiet during a run. The question needs a real answer, so quiet is
  // switched off for it and then put back as it was.
  const int16_t quiet = SetMsgBoxQuiet(0);
  const MsgBoxResult answer = MsgBoxIds(0x24, nullptr, appTitleId, systest::kIdsOpenManyCharts, hitCharts);
  SetMsgBoxQuiet(quiet);
  return answer == MSGBOX_YES ? hitCharts : -1;
}

int16_t RuverUdav::printHitCharts(const HitCharts& charts) {
  studies::ScanSettings* setup = setupRecord;
  PrinterExt* printer = app::printSettings().chartPrinter.get();
  if (!setup || !printer) return 0;
  // The chart printer prints what the set-up asks, for this phase only.
  const app::PrintOptions saved = printer->options();
  app::PrintOptions asked = saved;
  asked.singleChart = setup->printHitCharts;
  asked.singleSystemTestPages = setup->printHitSystemReports;
  printer->setOptions(asked);
  int16_t result = 1;
  ChartMdi* first = nullptr;
  for (size_t i = 0; i < charts.count; ++i) {
    yieldMessages();
    ChartMdi* w = charts.open(i);
    if (!w) continue;
    // The print dialog is suppressed for this one print, and the window's own setting is put back
    // afterwards.
    const int16_t asks = w->showPrintDialog;
    w->showPrintDialog = 0;
    w->showLatestSignal();
    result = w->printChart();
    w->showPrintDialog = asks;
    // The first window stays open until the loop ends; the later ones close as soon as they are
    // printed.
    if (!first) {
      first = w;
    } else {
      w->setModified(0);
      w->free();
    }
    // A failed print ends the loop with break rather than return, so that the first window is
    // still freed and the printer's options are still restored.
    if (!result) break;
  }
  if (first) {
    first->setModified(0);
    first->free();
  }
  printer->setOptions(saved);
  return result;
}

int16_t RuverUdav::openHitCharts(const HitCharts& charts, VStream& report, int32_t& hitCharts,
                                 RankSystemsStatus* status, int16_t& cancel, const std::string& cancelText) {
  for (size_t i = 0; i < charts.count; ++i) {
    yieldMessages();
    if (cancel) {
      report.write(cancelText);
      return 0;
    }
    ChartMdi* w = charts.open(i);
    if (!w) {
      // A chart that cannot be opened does not stop the others. The method still answers 1, and
      // only the -1 tells the caller about it.
      hitCharts = -1;
      continue;
    }
    w->showLatestSignal();
    if (charts.opened) charts.opened(w, status);
  }
  return 1;
}

// ----- waiting for data ------------------------------------------------------------------------------

namespace {

// The security's data are whole: no request of it is under way. A security
// that never asked the server is ready at once.
bool dataReady(const Security* s) {
  // A pending history load counts even for a security with rtDisabled set; that flag only excuses
  // the two request numbers.
  if (s->IsHistoryPending()) return false;
  return s->rtDisabled != 0 || (s->GetEODRequestId() == 0 && s->GetTickRequestId() == 0);
}

bool serverAway() { return !RTServer::IsConnected() || RTServer::IsProcessingEOD(); }

// Whether newer data than the security holds is due: without session rules
// it always is.
bool newDataDue(Security* s) {
  SESSION_INFO* session = nullptr;
  HOLIDAYS_INFO* holidays = nullptr;
  if (!s->GetSessionInfo(&session, &holidays) || !session || s->recordCount <= 0) return true;
  // Asks about the weekday after the last record: when that is a Friday, the question is whether
  // Monday's data should be there already.
  Date next = s->recordDate(s->recordCount - 1);
  next.addPeriodUnits(1, MASK_WEEKDAYS);
  return isHistoryStale(session, holidays, &next, 1);
}

// Grows by one for each wait begun, so a wait that is broken off and taken up again counts twice.
int64_t g_waitRounds = 0;

}  // namespace

int64_t RuverUdav::dataWaitRounds() { return g_waitRounds; }

namespace {

// The server's losses of the connection while a scan waits: a request that
// was under way is lost with it, even when the client is back before the
// scan looks.
struct ServerWatch : RTServer_Event {
  // The object registers its own address, so it must stay in place while it listens; copying is
  // ruled out for that reason.
  ServerWatch() { RTServer::addEventListener(*this); }
  ~ServerWatch() { RTServer::removeEventListener(*this); }
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;
  void OnServerDisconnect() override { ++lost; }
  int lost = 0;
};

}  // namespace

RuverUdav::DataWait RuverUdav::waitForData(Security* s, bool wasConnected, RankSystemsStatus* status,
                                           int16_t& cancel, const std::function<void()>& askAgain) {
  if (!s) return DataWait::Ready;
  // The limits are read once for each call, but every new wait below starts with its full time-out
  // again.
  const app::DataWaitSettings limits = app::dataWaitSettings();
  ServerWatch watch;
  int seen = 0;
  // The request is lost when the connection went meanwhile; the security
  // then waits for the server whatever data it holds.
  auto lost = [&] { return wasConnected && watch.lost != seen && !dataReady(s); };
  // A scan that began without the server does not wait for it. Otherwise an absent server matters
  // only when newer data is due or a request went down with it.
  auto away = [&] { return wasConnected && serverAway() && (newDataDue(s) || lost()); };
  // Each pass looks at everything afresh: cancel, then an absent server, then a lost request, then
  // the data. The server comes before the lost request so that data is asked for again only once
  // there is a server to answer.
  for (;;) {
    if (cancel) return DataWait::Cancelled;
    if (away()) {
      ++g_waitRounds;
      if (status)
        status->setText(RTServer::IsProcessingEOD() ? systest::kWaitingForEndOfDay : systest::kWaitingForReconnect,
                        nullptr);
      const auto r = platform::waitUntil([&] { return cancel != 0 || !away(); }, nullptr, limits.serverTimeoutMs());
      if (cancel || r == platform::WaitResult::Cancelled) return DataWait::Cancelled;
      if (r == platform::WaitResult::TimedOut) {
        MsgBoxIds(0x30, nullptr, appTitleId, systest::kIdsServerTimedOut, static_cast<int32_t>(limits.serverSeconds));
        return DataWait::ServerTimedOut;
      }
      continue;
    }
    if (lost()) {
      // Back already: the data are asked for again.
      seen = watch.lost;
      // The loss is marked as seen before the call, so a further loss during it counts as new.
      // With lost at 1 and seen at 0 the data is asked for once; seen is then 1, and only a second
      // disconnect triggers another request.
      if (askAgain) askAgain();
      continue;
    }
    if (dataReady(s)) return DataWait::Ready;
    ++g_waitRounds;
    const auto r = platform::waitUntil([&] { return cancel != 0 || dataReady(s) || away() || lost(); }, nullptr,
                                       limits.securityTimeoutMs());
    if (cancel || r == platform::WaitResult::Cancelled) return DataWait::Cancelled;
    if (r == platform::WaitResult::TimedOut) {
      // When the time runs out just as the server goes away, the server's case is handled first
      // and the security is not blamed for it.
      if (away() || lost()) continue;
      MsgBoxIds(0x30, nullptr, appTitleId, systest::kIdsSecurityTimedOut, s->name.str().c_str(),
                static_cast<int32_t>(limits.securitySeconds));
      return DataWait::SecurityTimedOut;
    }
  }
}
