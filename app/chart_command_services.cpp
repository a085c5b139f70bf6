#include "app/chart_command_services.h"

#include "analysis/plots/custom_plot.h"
#include "chart/chart_choose.h"
#include "chart/chart_commands.h"
#include "chart/chartmdi.h"
#include "platform/mfcwin/afxwin.h"
#include "realtime/alertdialogs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "studies/dialogs/view_period_dlg.h"
#include "studies/dialogs/yrange_dlg.h"
#include "systest/system_test_report_win.h"

namespace app {

namespace {

constexpr UINT kIdsChooseAPlot = 7347;

class AlertWindows : public chart::AlertServices {
 public:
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

}  // namespace

void installChartCommandServices() {
  chart::setAlertServices(&alertWindows());
  chart::setRangeDialogRunner([](float& low, float& high) {
    CYRangeDlg dialog(nullptr, low, high);
    if (dialog.DoModal() != IDOK) return false;
    low = dialog.lowValue;
    high = dialog.highValue;
    return true;
  });
  chart::setViewPeriodRunner([](VWindow* parent, char period, int32_t barLength, chart::ViewPeriodChoice& out) {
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

void uninstallChartCommandServices() {
  chart::setAlertServices(nullptr);
  chart::setRangeDialogRunner(nullptr);
  chart::setViewPeriodRunner(nullptr);
  chart::setReportWindowRunner(nullptr);
}

}  // namespace app
