/*
 * Connects the chart engine's commands to dialogs and windows that the engine does not know
 * itself. Installing hands over two service objects, for alerts and for security windows, and five
 * runner functions; the engine then calls them with the chart window or with values to edit. The
 * settings, range and view-period runners share one rule: they answer true on OK, and only then
 * write the user's choice to the caller's values. The service objects are function statics, so the
 * pointers handed over stay valid after the install returns.
 */
#include "app/chart_command_services.h"

#include "analysis/plots/custom_plot.h"
#include "chart/chart_choose.h"
#include "chart/chart_commands.h"
#include "chart/chartmdi.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/vclwin/vnotifier.h"
#include "realtime/alertdialogs.h"
#include "secmaint/datasheet/fundamentals.h"
#include "secmaint/datasheet/sheetmdidoc.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"
#include "studies/dialogs/chart_data_settings.h"
#include "studies/dialogs/load_options_dlg.h"
#include "studies/dialogs/rt_options_dlg.h"
#include "studies/dialogs/view_period_dlg.h"
#include "studies/dialogs/yrange_dlg.h"
#include "systest/system_test_report_win.h"

namespace app {

namespace {

constexpr UINT kIdsChooseAPlot = 7347;

class AlertWindows : public chart::AlertServices {
 public:
  // A null plot, or one that is not a CustomPlot, makes the user choose one first. The answer is 1
  // only when addAlert succeeds; cancelling, or confirming with no plot chosen, gives 0.
  int16_t alertActions(ChartMdi& window, FormulaSignalPlot* plot, int16_t) override {
    auto* custom = dynamic_cast<CustomPlot*>(plot);
    if (!custom) {
      CChooseAlertPlotDlg choose(&window, window.getChart());
      if (choose.DoModal() != IDOK) return 0;
      custom = choose.ChosenPlot();
      if (!custom) {
        MsgBoxIds(MB_ICONINFORMATION, &window, appTitleId, kIdsChooseAPlot);
        return 0;
      }
    }
    return custom->addAlert(nullptr, nullptr) ? 1 : 0;
  }
  int16_t alertManager(ChartMdi& window, int16_t) override {
    CAlertManagerDlg manager(&window);
    manager.DoModal();
    return 1;
  }
};

AlertWindows& alertWindows() {
  static AlertWindows a;
  return a;
}

// The data sheet in its cell-source form over the chart window's table,
// and the current-fundamentals report kept in the window's slot.
class ChartSecurityWindows : public chart::SecurityWindows {
 public:
  VWindow* openDataSheet(ChartMdi& window, int32_t rows, int32_t columns, int16_t intraday, char zone) override {
    // A sheet that cannot be set up frees itself at once: it counts as
    // open only when it stays.
    const int32_t before = SheetMdiDoc::openSheetCount();
    auto* sheet = new SheetMdiDoc(window.mainFrame, &window, VMethod(&ChartMdi::getSheetColumnTitle),
                                  VMethod(&ChartMdi::getSheetCell), VMethod(&ChartMdi::setSheetCell),
                                  VMethod(&ChartMdi::layoutChart), VMethod(&ChartMdi::sheetClosed), rows, columns,
                                  intraday, zone);
    // Only the count is compared, because a sheet that freed itself leaves a pointer that must not
    // be used. With 2 sheets open before, 3 now means the new one stayed, while 2 means it is gone
    // and the caller gets null.
    return SheetMdiDoc::openSheetCount() > before ? sheet : nullptr;
  }
  void resizeDataSheet(VWindow* sheet, int32_t rows, int32_t columns) override {
    if (auto* s = dynamic_cast<SheetMdiDoc*>(sheet)) {
      s->setTableSize(rows, columns);
      if (s->grid) s->grid->invalidate();
    }
  }
  void activateDataSheet(VWindow* sheet) override {
    // The cast gives null for a null window or one of another class, so such a call does nothing.
    if (auto* s = dynamic_cast<SheetMdiDoc*>(sheet)) {
      s->MDIActivate();
      if (s->grid && notifier) notifier->setFocus(s->grid);
    }
  }
  void closeDataSheet(VWindow* sheet) override {
    if (sheet) sheet->free();
  }
  int16_t showFundamentals(ChartMdi& window, Security* security) override {
    return secmaint::showCurrentFundamentals(&window, &window.fundamentalsWindow, security,
                                             VMethod(&ChartMdi::onFundamentalsClosed));
  }
  void closeFundamentals(ChartMdi& window) override {
    secmaint::FundamentalsReport* report = window.fundamentalsWindow;
    // The slot is emptied before the report is destroyed, so code that runs during destroy cannot
    // reach the dying report through the window.
    window.fundamentalsWindow = nullptr;
    if (report) report->destroy();
  }
};

ChartSecurityWindows& securityWindows() {
  static ChartSecurityWindows w;
  return w;
}

// Answers whether the chart has a system test plot. Without a main StatusMonitors object the
// answer is still true, but no report is shown.
bool showSystemResults(ChartMdi& window) {
  SystemTestPlot* plot = systest::chartSystemTest(window.getChart());
  if (!plot) return false;
  if (app::StatusMonitors* m = app::StatusMonitors::main()) m->ShowSystemTestReport(true, plot);
  return true;
}

// The chart properties dialog works on the application's end-of-day
// defaults: they take the chart's values for the dialog and are put back
// afterwards, whatever the outcome.
bool dailyChartSettings(VWindow* parent, chart::ChartSettings& values) {
  // The view holds pointers to the live defaults, so the copies must be taken before the first
  // write below. The tick flag is saved too, although nothing here sets it, so that a change made
  // in the dialog does not outlast it.
  const ChartDataSettingsView v = ChartDataSettingsView::bind(nullptr);
  const int32_t mode = *v.eodLoadMode, count = *v.eodLoadCount, spaces = *v.eodSpacesPastLast;
  const int16_t tick = *v.recalcEveryTick;
  *v.eodLoadMode = 1;
  // A count of 0 or less is not passed on: the dialog then starts from the application's own
  // count, and OK gives that count to the chart unless the user changes it.
  if (values.loadCount > 0) *v.eodLoadCount = values.loadCount;
  *v.eodSpacesPastLast = values.blankBars;
  bool ok = false;
  {
    // The dialog runs inside its constructor, so accepted is final on the next line. The inner
    // block destroys the dialog before the defaults are read and restored.
    PropOptionsDlg dialog(parent);
    ok = dialog.accepted != 0;
  }
  if (ok) {
    // These reads must come before the restore below, which overwrites what the user entered.
    values.loadCount = *v.eodLoadCount;
    values.blankBars = *v.eodSpacesPastLast;
  }
  *v.eodLoadMode = mode;
  *v.eodLoadCount = count;
  *v.eodSpacesPastLast = spaces;
  *v.recalcEveryTick = tick;
  return ok;
}

// The intraday dialog edits a record of its own, so the application's
// intraday defaults are never touched.
bool intradayChartSettings(VWindow* parent, chart::ChartSettings& values) {
  ChartDataSettings record;
  record.intradaySpacesPastLast = values.blankBars;
  // Only mode 2 passes unchanged; another value, such as 1, starts the dialog at 0. After OK the
  // chart takes the mode left in the record, so a 1 does not come back unless the dialog sets it.
  record.tradingDayMode = values.sessionMode == 2 ? 2 : 0;
  record.tradingDayStart = values.sessionStart;
  record.tradingDayClose = values.sessionEnd;
  record.displayTimeZone = values.timeZoneChoice;
  // The dialog gets the record's address, so the record is declared first and outlives it. The
  // number of days is not part of the record: it goes in as an argument and comes back in
  // daysBack.
  CRTOptionsDlg dialog(dynamic_cast<CWnd*>(parent), &record, values.days);
  if (dialog.DoModal() != IDOK) return false;
  values.blankBars = record.intradaySpacesPastLast;
  values.sessionMode = record.tradingDayMode;
  values.sessionStart = record.tradingDayStart;
  values.sessionEnd = record.tradingDayClose;
  values.timeZoneChoice = record.displayTimeZone;
  values.days = dialog.daysBack;
  return true;
}

}  // namespace

void installChartCommandServices() {
  chart::setAlertServices(&alertWindows());
  chart::setSecurityWindows(&securityWindows());
  chart::setSystemResultsRunner(&showSystemResults);
  // The intraday flag picks the dialog; both functions take the same ChartSettings but use
  // different fields of it, apart from blankBars, which they share.
  chart::setChartSettingsRunner([](VWindow* parent, bool intraday, chart::ChartSettings& values) {
    return intraday ? intradayChartSettings(parent, values) : dailyChartSettings(parent, values);
  });
  chart::setRangeDialogRunner([](float& low, float& high) {
    CYRangeDlg dialog(nullptr, low, high);
    if (dialog.DoModal() != IDOK) return false;
    low = dialog.lowValue;
    high = dialog.highValue;
    return true;
  });
  chart::setViewPeriodRunner([](VWindow* parent, char period, int32_t barLength, chart::ViewPeriodChoice& out) {
    // The question works on copies, so after a cancel the caller's choice keeps what it held.
    char p = period;
    int32_t bar = barLength;
    if (!studies::askViewPeriod(dynamic_cast<CWnd*>(parent), p, bar)) return false;
    out.period = p;
    out.barLength = bar;
    return true;
  });
  chart::setReportWindowRunner([](VWindow* parent, const std::string& title, const std::string& text) {
    // The window shows itself and goes when the user closes it.
    new SystemTestReportWin(parent, title.c_str(), "", 0, text.c_str(), nullptr, 0, 0);
  });
}

// Clears each hook that the install sets, without restoring earlier ones. A hook added to the
// install needs its line here too.
void uninstallChartCommandServices() {
  chart::setAlertServices(nullptr);
  chart::setSecurityWindows(nullptr);
  chart::setSystemResultsRunner(nullptr);
  chart::setChartSettingsRunner(nullptr);
  chart::setRangeDialogRunner(nullptr);
  chart::setViewPeriodRunner(nullptr);
  chart::setReportWindowRunner(nullptr);
}

}  // namespace app
