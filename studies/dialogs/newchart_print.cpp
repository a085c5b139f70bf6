// Batch chart printing: the batch set-up of a job (loadBatchCharts) and the
// run (printBatch). One chart window shows the members of the job's group
// in turn, several charts to a page under a header line, through
// ChartMdi::printChartsToPages.
//
// Every failure answers 0 and leaves the rest of the schedule alone: a list
// that cannot be read, a member or template that cannot be loaded, a page
// that cannot be started. The document a failure interrupts is ended (the
// pages printed stay printed) and the printer closed. A member's data are
// waited for no longer than the shared data-wait setting; a member whose
// data did not come is logged and printed with what it has.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "platform/base/path.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/wait.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "rt/rtserver.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/data_waits.h"
#include "shell/msgbox.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/printer_ext.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "studies/dialogs/newchart_dlg.h"
#include "studies/dialogs/pointfigure_dlg.h"

namespace {

constexpr uint32_t kIdsStarted = 852, kIdsEnded = 853, kIdsWindowTitle = 856, kIdsHeaderFace = 841;
constexpr uint32_t kIdsPrintingChart = 843, kIdsDocument = 4136, kIdsPrintingReports = 4145;
constexpr uint32_t kIdsNoSystemTest = 4150, kIdsDaily = 4151, kIdsWeekly = 4152, kIdsMonthly = 4153;
constexpr uint32_t kIdsYearly = 4154, kIdsNoData = 5047, kIdsNotLoaded = 5049, kIdsCompositeIntraday = 5009;
constexpr uint32_t kIdsTemplateNotOpened = 464, kIdsTemplateNotRead = 854, kIdsTemplateCaption = 483;
constexpr uint32_t kIdsPointFigureIntraday = 874, kIdsPageText = 4131;
constexpr const char* kCancelTitle = "Batch Print";
constexpr const char* kLastPage = " (last page)";
constexpr const char* kAlreadyRunning = "A batch print is already running; this one does not start.";
constexpr const char* kNoDataInTime = "No data came for %s within %d seconds. Its chart is printed with the data it has.";
constexpr int32_t kDaysWithoutMember = 200;

bool g_running = false;

std::string text(uint32_t id) { return app::idText(id); }
std::string title() { return app::idText(appTitleId); }
VWindow* frameView() { return VWindow::of(app::mainFrameWindow()); }

// The period words of a page header: 'D' and the day masks (lowest bit
// clear), 'W', 'M', 'Y'; none for the rest ('I').
std::string periodName(char period) {
  if ((period & 1) == 0) return text(kIdsDaily);
  switch (period) {
    case 'W': return text(kIdsWeekly);
    case 'M': return text(kIdsMonthly);
    case 'Y': return text(kIdsYearly);
    default: return {};
  }
}

// Today as month/day/year, without leading zeros.
std::string todayText() {
  const Date now;
  return std::to_string(std::atoi(now.format("%m"))) + "/" + std::to_string(std::atoi(now.format("%d"))) + "/" +
         std::to_string(std::atoi(now.format("%Y")));
}

// The bar interval code of an intraday kind: 1 every tick, minus the bar
// weight for minute bars, the weight for tick bars.
int32_t barIntervalOf(const ChartDataSettings& c) {
  switch (c.dataKind) {
    case 2: return c.barWeight[1] > 0 ? -c.barWeight[1] : -1;
    case 3: return std::max(1, c.barWeight[2]);
    default: return 1;
  }
}

// One run of a job: its list and members, the window and its security.
class BatchRun {
 public:
  BatchRun(studies::BatchPrintJob& job, SecurityLoader* loader)
      : job_(job), list_(job.dataDirectory, job.dataFormat), loader_(loader) {}

  // The list read and its group filter set; false when it cannot be read.
  bool open() {
    SecurityList* l = list_.list();
    if (!l || !list_.loaded()) return false;
    list_.filterBy(job_.groupFile);
    members_ = list_.members(job_.members);
    return true;
  }
  size_t memberCount() const { return members_.size(); }

  // Member n loaded, or null after its message.
  Security* loadMember(size_t n) {
    SecurityList* l = list_.list();
    Security* s = nullptr;
    if (n < members_.size() && loader_) {
      const int32_t at = members_[n];
      const ChartDataSettings& c = *job_.chartSettings;
      if (c.dataKind == 0) {
        s = loader_->loadListItem(l, at, c.eodLoadMode == 1 ? c.eodLoadCount : 0, 0, 0, LOAD_DEFAULT);
      } else if (l->sourceCode(at) == 1) {
        MsgBoxIds(MB_ICONEXCLAMATION, frameView(), appTitleId, kIdsCompositeIntraday);
        return nullptr;
      } else {
        s = loader_->loadIntradayItem(l, at, barIntervalOf(c), char(c.intradayOption));
      }
    }
    if (!s) {
      MsgBoxIds(MB_ICONEXCLAMATION, frameView(), appTitleId, kIdsNotLoaded);
      return nullptr;
    }
    // Without records and without a server to bring some, there is no chart.
    if (s->recordCount <= 0 && !RTServer::IsConnected()) {
      MsgBoxIds(MB_ICONEXCLAMATION, frameView(), appTitleId, kIdsNoData, s->name.str().c_str());
      loader_->release(s);
      return nullptr;
    }
    return s;
  }

  // Whether the security's data came: its request finished, and an
  // intraday chart's session rules too. Without a server nothing comes.
  bool answered(Security* s) const {
    if (!RTServer::IsConnected()) return true;
    Chart* c = window_ ? window_->getChart() : nullptr;
    if (s->period == PERIOD_INTRADAY && c && !c->isSessionKnown()) return false;
    return Chart::isAnswered(s);
  }

  // Waits for the security's data to come, printing to be cancelled or the
  // time-out of the data waits; then the security stops asking.
  void waitForData(Security* s) {
    if (!s) return;
    const app::DataWaitSettings waits = app::dataWaitSettings();
    const platform::WaitResult r =
        platform::waitUntil([this, s] { return answered(s) || !PrintContinues(); }, nullptr, waits.securityTimeoutMs());
    if (r == platform::WaitResult::TimedOut)
      MsgBoxText(MB_ICONINFORMATION, frameView(), title().c_str(), kNoDataInTime, s->name.str().c_str(),
                 int32_t(waits.securitySeconds));
    s->closeRealTimeData();
  }

  // The window over the first member, or null after its message.
  ChartMdi* openWindow() {
    if (members_.empty()) return nullptr;
    secdb::WaitCursor wait;
    Security* s = loadMember(0);
    if (!s) return nullptr;
    auto* view = dynamic_cast<VView*>(frameView());
    ChartMdi* w = nullptr;
    if (job_.templateFile.empty()) {
      auto* record = new DateRange;
      record->securities = {s};
      record->start = s->startDate();
      record->end = s->endDate();
      record->axisFactorA = job_.rangeFactors[0];
      record->axisFactorB = job_.rangeFactors[1];
      record->chartKind = job_.styleCode;
      record->timeZone = s->barZone;
      w = new ChartMdi(view, loader_, record, &job_, 0, 1);
      w->setTitleText(text(kIdsWindowTitle).c_str());
    } else {
      const std::string path = platform::path::join(job_.templateDirectory.str(), job_.templateFile);
      bool unopened = false;
      w = studies::openTemplateWindow(view, loader_, path, {s}, &job_, unopened);
      if (unopened) {
        MsgBoxIds(MB_ICONSTOP, nullptr, appTitleId, kIdsTemplateNotOpened);
        loader_->release(s);
        return nullptr;
      }
      if (!w) {
        MsgBoxIds(MB_ICONSTOP, nullptr, kIdsTemplateCaption, kIdsTemplateNotRead);
        return nullptr;
      }
    }
    window_ = w;
    waitForData(s);
    passAsNewData(s);
    showMember(s);
    return w;
  }

  // Member n (from 1) in place of the one before, shown as the job says.
  bool replaceMember(size_t n) {
    Security* s = loadMember(n);
    if (!s) return false;
    window_->getChart()->printing = 1;
    window_->replaceSecurities(s);
    shownMember_ = n;
    passAsNewData(s);
    waitForData(s);
    showMember(s);
    return true;
  }

  // An intraday window hands its chart the security as new data (its
  // request answered), so that a chart whose data never came completes
  // with what it has.
  void passAsNewData(Security* s) {
    Chart* c = window_ ? window_->getChart() : nullptr;
    if (!c || !s || s->period != PERIOD_INTRADAY) return;
    SecurityEventRecord r{s, 0, 0, 0};
    c->onSecurityEvent(SEC_EVENT_REQUEST_FINISHED, &r);
  }

  // The job's period and point-and-figure values on the window's chart.
  void showMember(Security* s) {
    const char p = job_.periodLetter;
    if (s->period != PERIOD_INTRADAY && (p == 'W' || p == 'M' || p == 'Y')) window_->changePeriod(p, s->barLength, true);
    // A built-in style takes the job's point-and-figure values; a template
    // its own box sizes.
    if (!job_.templateFile.empty()) window_->restorePointFigureBoxSizes();
    else if (job_.styleCode == studies::styleCodeOf(studies::kPointFigureStyle))
      studies::applyPointFigureValues(window_, job_.pointFigure);
    window_->layoutChart();
    if (Chart* c = window_->getChart()) {
      c->monochrome = job_.printer->batchBlackWhite();
      c->showGrid = job_.printer->batchOptionB();
      c->penGrids = job_.printer->batchOptionA();
    }
  }

  // The line of the printing dialog and the log for a chart.
  void tellMember(uint32_t what) {
    Security* s = shown();
    const std::string line = text(what) + (s ? s->name.str() : std::string());
    if (Printcancel* d = job_.printer->cancelDialog()) d->setTexts(nullptr, line.c_str(), nullptr);
    MsgBoxText(MB_ICONINFORMATION, frameView(), title().c_str(), "%s", line.c_str());
  }

  // The header of a page: the period and chart text on the left, the date
  // and page number ending at the right margin; the charts' area below it.
  bool header(VPort* port, VRectangle& area, int32_t page) {
    if (Printcancel* d = job_.printer->cancelDialog(); d && page == 1) d->setTitle(kCancelTitle);
    VFont font(text(kIdsHeaderFace).c_str(), 10);
    VPen pen(RGB(0, 0, 0));
    VFont* oldFont = port->useFont(&font);
    VPen* oldPen = port->usePen(&pen);
    const int32_t spacing = port->lineSpacing();
    // The chart's text, and the security it shows when the text does not name it.
    std::string chart = window_->descriptionString.str();
    if (Security* s = shown(); s && chart.find(s->name.str()) == std::string::npos)
      chart += (chart.empty() || chart.back() == ' ' ? "" : " ") + s->name.str();
    const std::string left = periodName(window_->displayPeriod) + chart;
    const std::string right = "Date of Printing - " + todayText() + "    " + "    Page - " + std::to_string(page);
    int32_t w = 0, h = 0;
    port->textSize(right.c_str(), &w, &h);
    port->wrtText(left.c_str(), area.x(), area.y());
    port->wrtText(right.c_str(), area.x() + area.width() - w, area.y());
    port->useFont(oldFont);
    port->usePen(oldPen);
    const int32_t top = int32_t(1.5 * spacing);
    area = VRectangle(area.x(), area.y() + top, area.width(), area.height() - top);
    return true;
  }

  // Readies chart i of the run: member i in the window.
  bool before(size_t i) {
    if (i != shownMember_ && !replaceMember(i)) return false;
    tellMember(kIdsPrintingChart);
    return true;
  }

  void pageDone(int32_t page, bool last) {
    const std::string line = text(kIdsPageText) + std::to_string(page) + (last ? kLastPage : "");
    MsgBoxText(0, nullptr, title().c_str(), "%s", line.c_str());
  }

  // The report pass: each member's system-test reports after the charts
  // (or alone, when no chart was printed: then it begins the document).
  bool printReports(bool begins) {
    for (size_t i = 0; i < members_.size(); ++i) {
      if (i != shownMember_ && !replaceMember(i)) return false;
      Security* s = shown();
      const std::string line = text(kIdsPrintingReports) + (s ? s->name.str() : std::string());
      if (Printcancel* d = job_.printer->cancelDialog()) d->setTexts(nullptr, line.c_str(), nullptr);
      if (MsgBoxQuiet()) MsgBoxText(MB_ICONINFORMATION, frameView(), title().c_str(), "%s", line.c_str());
      int16_t flags = PRINT_END_ON_FAILURE;
      if (i == 0 && begins) flags |= PRINT_START_JOB;
      if (i + 1 == members_.size()) flags |= PRINT_END_JOB;
      if (!window_->printSystemTestPages(job_.printer, flags) || !PrintContinues()) return false;
    }
    return true;
  }

  ChartMdi* window() const { return window_; }
  // The security the chart shows (a period change may have replaced the
  // one loaded).
  Security* shown() const {
    Chart* c = window_ ? window_->getChart() : nullptr;
    return c && !c->getSecurities().empty() ? c->getSecurities().front() : nullptr;
  }
  void closeWindow() {
    if (!window_) return;
    window_->setPrintCancelDialog(nullptr);
    if (Chart* c = window_->getChart()) c->printing = 0;
    window_->layoutEnabled = 1;
    window_->free();
    window_ = nullptr;
  }

 private:
  studies::BatchPrintJob& job_;
  studies::BatchList list_;
  SecurityLoader* loader_;
  std::vector<int32_t> members_;
  ChartMdi* window_ = nullptr;
  size_t shownMember_ = 0;  // the member the window shows
};

// The running flag, for the length of one run.
struct Running {
  Running() { g_running = true; }
  ~Running() { g_running = false; }
};

}  // namespace

// ----- The batch list ----------------------------------------------------------------------------

namespace studies {

BatchList::BatchList(const VPathString& directory, int16_t format) {
  SecurityList* app = appSecurityList;
  const std::string dir = directory.str().empty() && app ? app->directory().str() : directory.str();
  const bool sameDir = app && strcasecmp(app->directory().str().c_str(), dir.c_str()) == 0;
  const bool open = app && app->isLoaded();
  if (app && ((sameDir && (format == 0 || format == app->formatKind())) || (!open && sameDir))) {
    list_ = app;
    if (!open) {
      app->close(format ? format : app->formatKind());
      app->readIndex(nullptr);
    }
    previousFilter_ = app->detachGroup();
    detached_ = true;
    return;
  }
  own_ = std::make_unique<SecurityList>(dir.c_str(), format ? format : int16_t(FORMAT_OWN));
  own_->readIndex(nullptr);
  list_ = own_.get();
}

BatchList::~BatchList() {
  if (!detached_ || !list_) return;
  list_->setGroupFilter(nullptr, nullptr);
  list_->attachGroup(previousFilter_);
}

bool BatchList::loaded() const { return list_ && list_->isLoaded(); }

void BatchList::filterBy(const VPathString& groupFile) {
  if (!list_ || list_->formatKind() != FORMAT_OWN) return;
  const std::string name = groupFile.str();
  const std::string path = name.empty() ? std::string() : list_->pathInDirectory(name);
  if (!path.empty() && platform::path::exists(path))
    list_->setGroupFilter(name.c_str(), list_->directory().str().c_str());
  else
    list_->setGroupFilter(nullptr, nullptr);
}

std::vector<int32_t> BatchList::members(const SecurityGroup* group) const {
  std::vector<int32_t> out;
  if (!list_ || !group) return out;
  for (int32_t i = 0; i < list_->count(); ++i)
    if (secdb::isInGroup(*list_, i, group)) out.push_back(i);
  return out;
}

}  // namespace studies

// ----- The run -----------------------------------------------------------------------------------

bool NewChartDlg::batchPrintRunning() { return g_running; }

int16_t NewChartDlg::printBatch(studies::BatchPrintJob* job) {
  if (!job) return 1;
  if (g_running) {
    MsgBoxText(MB_ICONEXCLAMATION, nullptr, title().c_str(), "%s", kAlreadyRunning);
    return 0;
  }
  if (!job->chartSettings || !job->printer || !job->members) return 0;
  Running running;
  BatchRun run(*job, appSecurityLoader);
  if (!run.open()) {
    MsgBoxIds(MB_ICONEXCLAMATION, nullptr, appTitleId, kIdsNotLoaded);
    return 0;
  }
  MsgBoxIds(MB_ICONINFORMATION, nullptr, appTitleId, kIdsStarted);
  int16_t result = 1;
  if (run.memberCount() > 0) {
    app::setPrintContinues(1);
    PrinterExt* printer = job->printer;
    ChartMdi* window = run.openWindow();
    if (!window) {
      result = 0;
    } else {
      window->getChart()->printing = 1;
      window->setPrintCancelDialog(printer->cancelDialog());
      const int32_t perPage =
          std::clamp<int32_t>(printer->chartsPerPage(), 1, int32_t(std::max<size_t>(run.memberCount(), 1)));
      const bool reportsAsked = printer->printSystemTestPages(PRINT_BATCH) != 0;
      const bool reports = reportsAsked && window->hasSystemTest();
      if (printer->printChart(PRINT_BATCH)) {
        ChartMdi::PageHooks hooks;
        hooks.header = [&run](VPort* port, VRectangle& area, int32_t page) { return run.header(port, area, page); };
        hooks.before = [&run, window, printer](size_t i) {
          window->setPrintCancelDialog(printer->cancelDialog());
          return run.before(i);
        };
        hooks.done = [&run](int32_t page, bool last) { run.pageDone(page, last); };
        hooks.jobContinues = reports;
        const std::vector<ChartMdi*> windows(run.memberCount(), window);
        result = ChartMdi::printChartsToPages(printer, windows, perPage, text(kIdsDocument).c_str(), {}, &hooks);
        if (result && reports) result = run.printReports(false) ? 1 : 0;
      } else if (reports) {
        result = run.printReports(true) ? 1 : 0;
      }
      if (reportsAsked && !reports) MsgBoxIds(MB_ICONSTOP, nullptr, appTitleId, kIdsNoSystemTest);
      // Whatever ended the run, nothing of the job stays open.
      if (printer->getHndl()) {
        if (!result) EndDoc(printer->getHndl());
        printer->closeCancelDialog();
        printer->openDC(0, PRINT_BATCH);
      }
      run.closeWindow();
    }
  }
  MsgBoxIds(MB_ICONINFORMATION, nullptr, appTitleId, kIdsEnded);
  return result;
}

// ----- The set-up --------------------------------------------------------------------------------

int16_t NewChartDlg::loadBatchCharts(VWindow* parent, studies::BatchPrintJob& job, int16_t useJobDirectories) {
  int32_t style = -1;
  std::string firstMember;
  VPathString templateDir;
  // The check marks edit the job's group itself; Cancel puts it back.
  SecurityGroup kept;
  if (job.members) kept.copyFrom(job.members);
  {
    NewChartDlg dialog(parent, job, useJobDirectories);
    dialog.setSecurityLoader(appSecurityLoader);
    dialog.modal();
    const std::string groupFile = dialog.chosenGroupFile();
    if (!dialog.result()) {
      if (job.members) job.members->copyFrom(&kept);
      return 0;
    }
    job.groupFile = groupFile.c_str();
    if (SecurityList* l = dialog.securityList()) job.dataFormat = l->formatKind();
    if (useJobDirectories) {
      job.dataDirectory = dialog.dataDirectory();
      job.templateDirectory = dialog.templateDirectory();
    }
    job.styleIndex = style = appSettingsArchive.newChartChoice;
    firstMember = dialog.firstMemberReference();
    templateDir = dialog.templateDirectory();
  }
  job.templateFile.clear();
  if (style >= 0 && style < studies::kBuiltInStyles) {
    job.styleCode = studies::styleCodeOf(style);
    job.rangeFactors = {1.0f, 1.0f};
    if (style != studies::kPointFigureStyle) return 1;
    if (job.chartSettings && job.chartSettings->dataKind != 0) {
      MsgBoxIds(MB_ICONSTOP, nullptr, appTitleId, kIdsPointFigureIntraday);
      return 0;
    }
    studies::PointFigureValues& pf = job.pointFigure;
    pf.reversal = 5;
    pf.reversalMode = 1;
    pf.colorNewMonths = 1;
    pf.boxSize = 1.0f;
    pf.accepted = 1;
    pf.primary = nullptr;
    Security* s = nullptr;
    if (!firstMember.empty() && appSecurityLoader) {
      const VString reference(firstMember.c_str());
      s = appSecurityLoader->loadReference(&reference, 0, 0, LOAD_DEFAULT);
    }
    if (s) {
      Date start = s->endDate();
      if (job.chartSettings && job.chartSettings->eodDisplayMode == 1) s->subPeriods(start, job.chartSettings->eodDisplayCount);
      else start = s->startDate();
      pf.startDate = start;
      appSecurityLoader->release(s);
    } else {
      Date start;
      start.subtractDays(kDaysWithoutMember);
      pf.startDate = start;
    }
    PointfigureDlg values(parent, nullptr, nullptr, &pf, 0);
    values.modal();
    return pf.accepted ? 1 : 0;
  }
  const std::vector<std::string> files = studies::chartTemplateFiles(templateDir);
  const size_t n = size_t(style - studies::kBuiltInStyles);
  if (style < studies::kBuiltInStyles || n >= files.size()) {
    MsgBoxIds(MB_ICONSTOP, nullptr, appTitleId, kIdsTemplateNotOpened);
    return 0;
  }
  job.templateFile = files[n];
  // The template is read from where it was chosen.
  job.templateDirectory = templateDir;
  return 1;
}
