#pragma once
// The chart's modeless price and volume plots dialog: price bars or one
// field of one of the chart's securities (volume, close, high, low, open,
// open interest) into a pane of the chart or a new pane at the top or the
// bottom. Each Plot adds one Price or SecurityPlot; the dialog stays open
// and follows what the user selects in the chart.
#include <cstdint>
#include <memory>

#include "chart/chart_dialogs.h"
#include "platform/vclwin/vcontrols.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/plot_dialog.h"
#include "studies/dialogs/plot_style.h"

class Chart;
class GraphWindow;
class Plot;
class Security;

VCL_SLOT(PvDlg);

class PvDlg : public studies::ChartDialog {
  VCL_CLASS(PvDlg)

 public:
  static constexpr uint32_t kIdsAddSecurity = 927, kIdsAddSecurityTitle = 928, kIdsMissingField = 1022;
  static constexpr int32_t kHelpContext = 53251;
  static constexpr int kItems = 7;

  PvDlg();  // the class registry's: no window
  PvDlg(Chart* chart, VObject* selection);
  ~PvDlg() override;

  // The chart's open dialog, null when none is open.
  static PvDlg* openOn(const Chart* chart);

  chart::AnalysisDialog* link() const;
  void attachChart(Chart* chart) { chart_ = chart; }
  Chart* chart() const { return chart_; }

  bool setPlot(VObject* item);
  // The Plot steps: 1 when a plot was added.
  int16_t apply();
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  bool close() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;

  GraphWindow* target() const { return target_; }
  char fieldLetter() const { return field_; }
  PlotStyleBar* styleBar() const { return styleBar_.get(); }
  // The controls, for the tests' sessions.
  VComboBox* securityList() const { return securities_.get(); }
  VComboBox* paneList() const { return panes_.get(); }
  VComboBox* itemList() const { return items_.get(); }
  VComboBox* typeList() const { return types_.get(); }
  VPushButton* plotButton() const { return plot_.get(); }
  VPushButton* closeButton() const { return close_.get(); }
  VCheckBox* overlayBox() const { return overlay_.get(); }

 private:
  bool securitySelected(VComboBox* list);
  bool paneSelected(VComboBox* list);
  bool itemSelected(VComboBox* list);
  bool typeSelected(VComboBox* list);
  bool plotClicked(VButton* button);
  bool closeClicked(VButton* button);

  void selectItem(int index);
  void fillSecurityList();
  void fillTypeList();
  void fillPaneList();
  void activate();
  Plot* makePlot(Security* security);

  Chart* chart_ = nullptr;
  std::unique_ptr<studies::PlotDialogLink<PvDlg>> link_;
  std::unique_ptr<PlotStyleBar> styleBar_;
  std::unique_ptr<VTextBox> securityLabel_, paneLabel_, itemLabel_, typeLabel_;
  std::unique_ptr<VComboBox> securities_, panes_, items_, types_;
  std::unique_ptr<VPushButton> plot_, close_, help_;
  std::unique_ptr<VCheckBox> overlay_;

  int securityIndex_ = 0;
  char field_ = 'P';
  int itemIndex_ = 0;
  int typeIndex_ = 0;
  bool hasAddSecurity_ = false;
  GraphWindow* target_ = nullptr;
  int paneNumber_ = 0;
  bool active_ = false;
};
