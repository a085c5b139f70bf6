#pragma once
// The modeless moving-average dialog of a chart: a moving average,
// envelopes or Bollinger bands of one of the chart's securities or of a
// plot of a pane (a price plot, another average, an array plot, the
// selected line of an indicator), into a pane of the chart or a new pane at
// the top or bottom. OK leaves the dialog open with its target; the dialog
// follows what the user selects in the chart.
//
// A security chosen as the source is read through a price plot that OK
// makes for it. The dialog owns that plot (no pane holds it) and frees it
// when the source changes, at the next OK and when the dialog goes.
//
// The periods, the method, the kind and each kind's value and bar offset
// live for the program's run and are shared by every moving-average dialog.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_dialogs.h"
#include "platform/vclwin/vcontrols.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/plot_dialog.h"
#include "studies/dialogs/plot_style.h"

class AveragePlot;
class Chart;
class GraphWindow;
class Plot;
class Price;
class Security;

VCL_SLOT(MovAvgDlg);

class MovAvgDlg : public studies::ChartDialog {
  VCL_CLASS(MovAvgDlg)

 public:
  static constexpr int kTemplate = 2016;
  static constexpr int kSourceList = 11, kPaneList = 209, kFieldList = 14, kKindList = 1103, kMethodList = 16,
                       kPeriodsEdit = 1118, kValueEdit = 1102, kOffsetEdit = 1125, kValueLabel = 1121,
                       kOverlayBox = 13, kHelpButton = 9;
  static constexpr uint32_t kIdsAddSecurity = 927, kIdsAddSecurityTitle = 928, kIdsAverageField = 984,
                            kIdsLineField = 986, kIdsMissingField = 1022;
  static constexpr int32_t kHelpContext = 53249;
  static constexpr int32_t kPeriodLimit = 15000;  // excluded

  // The kinds as the plots know them; the kind list shows them in the
  // order moving average, envelopes, Bollinger bands.
  enum Kind { kAverage = 0, kBollinger = 1, kEnvelopes = 2 };

  // The moving-average plot lives above this library; the program installs
  // the maker. Without one, OK of a moving average adds nothing.
  using AverageMaker = AveragePlot* (*)(Plot* source, char field, char method, int32_t periods, COLORREF color,
                                         int32_t lineStyle, int32_t penWidth, COLORREF secondColor, float shift,
                                         int32_t offset, int32_t lineFlag);
  static AverageMaker setAverageMaker(AverageMaker maker);

  MovAvgDlg();  // the class registry's: no window
  MovAvgDlg(Chart* chart, VObject* selection);
  ~MovAvgDlg() override;

  // The chart's open moving-average dialog, null when none is open.
  static MovAvgDlg* openOn(const Chart* chart);
  // The program-run values, back to their start (tests).
  static void resetRemembered();

  chart::AnalysisDialog* link() const;
  void attachChart(Chart* chart) { chart_ = chart; }
  Chart* chart() const { return chart_; }

  bool setPlot(VObject* item);
  // Applies the choice: 1 when nothing was attempted or a plot was added,
  // 0 when the plot was refused or not made.
  int16_t apply();
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  bool close() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;

  GraphWindow* target() const { return target_; }
  int paneIndex() const { return paneIndex_; }
  Plot* sourcePlot() const { return sourcePlot_; }
  char fieldLetter() const { return field_; }
  char methodLetter() const { return method_; }
  int kind() const { return kind_; }
  int32_t periods() const { return periods_; }
  bool valid() const { return valid_; }
  Plot* lastAdded() const { return lastAdded_; }
  PlotStyleBar* styleBar() const { return styleBar_.get(); }

 private:
  enum class Source { None, Security, Plot };

  bool sourceSelected(VComboBox* list);
  bool paneSelected(VComboBox* list);
  bool fieldSelected(VComboBox* list);
  bool kindSelected(VComboBox* list);
  bool methodSelected(VComboBox* list);
  bool periodsChanged(VEditBox* edit);
  bool valueChanged(VEditBox* edit);
  bool offsetChanged(VEditBox* edit);
  bool okClicked(VButton* button);
  bool cancelClicked(VButton* button);

  void selectField(int index);
  void selectKind(int listIndex);
  void selectMethod(int index);
  void fillSourceList();
  void fillFieldList();
  void fillPaneList();
  void showSourceEntry();
  void updateValid();
  void unhighlightTarget();
  int paneNumber(GraphWindow* pane) const;
  void firstSecurityAsSource();
  void dropOwnedPrice();
  Security* sourceSecurity() const;
  Plot* makePlot();

  Chart* chart_ = nullptr;
  std::unique_ptr<studies::PlotDialogLink<MovAvgDlg>> link_;
  std::unique_ptr<PlotStyleBar> styleBar_;
  std::unique_ptr<VComboBox> sources_, panes_, fields_, kinds_, methods_;
  std::unique_ptr<VEditLine> periodsEdit_, valueEdit_, offsetEdit_;
  std::unique_ptr<VTextBox> valueLabel_;
  std::unique_ptr<VCheckBox> overlay_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;

  int securityCount_ = 0;
  Source source_ = Source::None;
  int securityIndex_ = 0;
  Plot* sourcePlot_ = nullptr;
  Price* ownedPrice_ = nullptr;
  std::vector<Plot*> sourceEntries_;  // the plot of each plot entry, after the securities
  bool hasAddSecurity_ = false;
  GraphWindow* target_ = nullptr;
  int paneIndex_ = -1;
  int fieldIndex_ = 0;
  char field_ = 'C';
  char method_ = 'S';
  int kind_ = kAverage;
  int32_t periods_ = 30;
  double value_ = 0.0;
  int32_t offset_ = 0;
  bool valid_ = false;
  Plot* lastAdded_ = nullptr;
};
