#pragma once
// The modeless indicator dialog of a chart: one of the 30 built-in
// indicators as an IndicatorPlot on one of the chart's securities, in a
// pane of the chart or a new pane at the top or bottom, beside the pane's
// indicators (add) or in their place (replace). OK leaves the dialog open
// and the target pane set, so several indicators go in one after another;
// the dialog follows what the user selects in the chart.
//
// "Indicators" of a pane here are the IndicatorPlots other than the kinds
// drawn over prices (20, 25 parabolic SAR, 42) and formula plots without
// trading signals. Replacing takes the pane's indicators out first and
// puts them back when the pane refuses the new plot, so a refusal loses
// nothing; they are freed once the new plot is in.
//
// The last applied row and the mode live for the program's run and are
// shared by every indicator dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chart/chart_dialogs.h"
#include "chart/indicator_plot.h"
#include "platform/vclwin/vcontrols.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/plot_dialog.h"
#include "studies/dialogs/plot_style.h"

class Chart;
class GraphWindow;
class Plot;
class Security;

VCL_SLOT(IndicatorDlg);

class IndicatorDlg : public studies::ChartDialog {
  VCL_CLASS(IndicatorDlg)

 public:
  static constexpr int kTemplate = 2018;
  static constexpr int kIndicatorList = 1109, kSecurityList = 1100, kPaneList = 209, kModeGroup = 20,
                       kReplaceButton = 1116, kAddButton = 1103, kOverlayBox = 13, kHelpButton = 9;
  static constexpr uint32_t kIdsAddSecurity = 927,
                            kIdsAddSecurityTitle = 928, kIdsReplaceAll = 1134;
  static constexpr int32_t kHelpContext = 53250;

  IndicatorDlg();  // the class registry's: no window
  IndicatorDlg(Chart* chart, VObject* selection);
  ~IndicatorDlg() override;

  // The chart's open indicator dialog, null when none is open.
  static IndicatorDlg* openOn(const Chart* chart);

  // The program-run values, back to their start (tests).
  static void resetRemembered();
  static int lastAppliedRow();
  static int rememberedMode();  // 1 replace, 0 add

  static int16_t checkOnly(BitmapButton* button, VObjArray* array);
  // The style bar along the bottom of the dialog.
  void buildStyleBar();
  void showSwatchColor(COLORREF color);
  PlotStyleBar* styleBar() const { return styleBar_.get(); }

  // The chart's side of the dialog: what the chart keeps as its open
  // indicator dialog.
  chart::AnalysisDialog* link() const;
  void attachChart(Chart* chart) { chart_ = chart; }
  Chart* chart() const { return chart_; }

  bool setPlot(VObject* item);
  // Applies the choice: 1 when a plot was added.
  int16_t apply();
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  bool close() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;

  // What the new plot reads.
  chart::IndicatorChoice choice();
  GraphWindow* target() const { return target_; }
  int paneIndex() const { return paneIndex_; }
  int lineStyle() const;
  int plotType() const;

  // Whether the plot counts as an indicator of its pane.
  static bool isIndicator(Plot* plot);
  static bool isIndicatorPane(GraphWindow* pane);

 private:
  bool indicatorSelected(VListBox* list);
  bool indicatorDoubleClicked(VListBox* list);
  bool securitySelected(VComboBox* list);
  bool paneSelected(VComboBox* list);
  bool modeSelected(VButton* button);
  bool okClicked(VButton* button);
  bool cancelClicked(VButton* button);
  void fillIndicatorList();
  void fillPaneList();
  void fillSecurityList();
  void updateModeButtons();
  int paneNumber(GraphWindow* pane) const;
  void retarget(GraphWindow* pane);
  void unhighlightTarget();

  Chart* chart_ = nullptr;
  std::unique_ptr<studies::PlotDialogLink<IndicatorDlg>> link_;
  std::unique_ptr<PlotStyleBar> styleBar_;
  std::unique_ptr<VListBox> indicators_;
  std::unique_ptr<VComboBox> securities_, panes_;
  std::unique_ptr<VExclusiveGroup> modeGroup_;
  std::unique_ptr<VRadioButton> replace_, add_;
  std::unique_ptr<VCheckBox> overlay_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  GraphWindow* target_ = nullptr;
  int paneIndex_ = 0;
  bool hasAddSecurity_ = false;
};
