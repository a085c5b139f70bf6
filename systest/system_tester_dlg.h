#pragma once
// SystemTesterDlg: the modeless "System Testing" dialog of a chart, built
// in code. It lists the trading systems of "TRADING.STM", tests one on a
// security of the chart (the test becomes a SystemTestPlot in the pane of
// that security's price, replacing the pane's older test), ranks several
// in a report window, edits the program-wide stops and options and the
// marker colours, and edits, creates, copies and deletes systems, saving
// the list file after each change.
//
// Systems are acted on by the selected line's position: the list shows the
// file's entries in order, so two systems of one name stay apart.
//
// A ranking lets messages run between systems; the chart may close its
// dialogs meanwhile. Freeing the dialog during a ranking cancels it and
// the dialog goes only once its loop has unwound; the loop checks through
// weak references that the dialog and the chart still live after every
// yield.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/wincore/vbrush.h"

class BillBoard;
class Chart;
class ColorStrip;
class FillerBlock;
class FormulaList;
class Security;
class SystemTestPlot;
class TabMultiListBox;
class ToolBar;

namespace chart {
class AnalysisDialog;
}

VCL_SLOT(SystemTesterDlg);

class SystemTesterDlg : public VDialog {
  VCL_CLASS(SystemTesterDlg)

 public:
  static constexpr int32_t kHelpContext = 52244;
  static constexpr UINT kIdsNoSystems = 5083;
  static constexpr UINT kIdsRankNeedsTwo = 5110;
  static constexpr UINT kIdsRankProgress = 5111;
  static constexpr UINT kIdsRankCancelled = 5112;
  static constexpr UINT kIdsRankHint = 5113;
  static constexpr UINT kIdsRankNoResults = 5114;
  static constexpr UINT kIdsNoTrades = 5136;
  static constexpr UINT kIdsDeleteSystem = 5147;
  static constexpr UINT kIdsRankTitle = 5148;
  static constexpr UINT kIdsRankColumns = 5746;
  static constexpr UINT kIdsRankHeading = 5747;
  static constexpr UINT kIdsRankSecurity = 5748;
  static constexpr UINT kIdsRankLine = 5749;
  static constexpr UINT kIdsRankReportTitle = 5750;
  static constexpr UINT kIdsRankHeadingPoints = 5761;
  static constexpr UINT kIdsRankColumnsPoints = 5762;
  static constexpr UINT kIdsRankLinePoints = 5763;
  static constexpr const char* kCopyName = "Copy of: %s";
  static constexpr int32_t kRankTabs[4] = {57, 68, 80, 83};

  // One system's result in a ranking run.
  struct RankEntry {
    int16_t listed = 0;
    char name[53] = {};
    int32_t trades = 0;
    double gain = 0;
    double gainPercent = 0;
  };

  SystemTesterDlg();  // the class registry's: no window
  // The dialog of the chart, shown; the integer is not used.
  SystemTesterDlg(Chart* chart, int32_t unused);
  ~SystemTesterDlg() override;

  bool free() override;
  bool close() override;
  bool cancel(VButton* button) override;
  int32_t queryHelp(VString& helpFile) override;

  // What the chart holds of the dialog.
  chart::AnalysisDialog* handle() const;
  static SystemTesterDlg* ofChart(const Chart& chart);
  void attachChart(Chart* chart);
  Chart* getChart() const { return chart_; }

  void fillSecurities();
  void fillSystems();
  bool selectionChanged(VListBox* list);
  bool testSystem(VButton* button);
  bool listDoubleClicked(VListBox* list);
  bool rankSystems(VButton* button);
  bool stopsClicked(VButton* button);
  bool optionsClicked(VButton* button);
  bool closeClicked(VButton* button);
  bool helpClicked(VButton* button);
  bool editSystem(VButton* button);
  bool newSystem(VButton* button);
  bool copySystem(VButton* button);
  bool deleteSystem(VButton* button);
  bool longColourChosen(VWord colour);
  bool shortColourChosen(VWord colour);
  // The label's text colour on a background: white on black, blue and grey.
  static COLORREF labelTextColour(COLORREF background);

  // The rank report's lines, best first (ties in list order).
  static std::string rankReport(std::vector<RankEntry>& entries, bool pointsOnly);
  const std::vector<RankEntry>& rankResults() const { return rankResults_; }
  FormulaList& systems() { return *systems_; }

  TabMultiListBox* systemsList() const { return list_; }
  VComboBox* securityBox() const { return securities_.get(); }
  VPushButton* button(int which) const;
  VCheckBox* reportsBox() const { return reports_.get(); }
  FillerBlock* longLabel() const { return longLabel_; }
  FillerBlock* shortLabel() const { return shortLabel_; }
  ColorStrip* longStrip() const { return longStrip_; }
  ColorStrip* shortStrip() const { return shortStrip_; }
  ToolBar* colourBar() const { return bar_; }
  enum Button { Test, Rank, Close, Stops, Options, Help, Edit, New, Copy, Delete };

  static VString lastSystemName;
  static int16_t systemTesterBusy;

 private:
  class Handle;

  void buildControls();
  void buildColourBar();
  // The selected line's entry position while exactly one line of a list
  // with entries is selected; -1 otherwise.
  int32_t selectedSystem() const;
  Security* chosenSecurity() const;
  bool runEditor(VString* name, VString* description, VOrdCollect* rules, VOrdCollect* variables);
  void appendSystem(VString* name, VString* description, VOrdCollect* rules, VOrdCollect* variables);
  void save();
  void showRankReport(Security* security, bool pointsOnly);

  Chart* chart_ = nullptr;
  std::unique_ptr<Handle> handle_;
  std::unique_ptr<FormulaList> systems_;
  std::vector<RankEntry> rankResults_;
  int16_t ranking_ = 0;
  int16_t rankCancel_ = 0;
  int16_t freePending_ = 0;

  TabMultiListBox* list_ = nullptr;  // a child window: destroyed with the dialog's controls
  std::unique_ptr<VTextBox> securityLabel_, editingLabel_;
  std::unique_ptr<VComboBox> securities_;
  std::unique_ptr<VPushButton> buttons_[10];
  std::unique_ptr<VCheckBox> reports_;
  BillBoard* buttonSeparator_ = nullptr;
  BillBoard* editingSeparator_ = nullptr;
  ToolBar* bar_ = nullptr;
  FillerBlock* longLabel_ = nullptr;
  FillerBlock* shortLabel_ = nullptr;
  ColorStrip* longStrip_ = nullptr;
  ColorStrip* shortStrip_ = nullptr;
  VBrush longBrush_, shortBrush_;
};

namespace systest {
// The chart's opener with the system tester; other kinds go to the opener
// installed before.
void installTester();
void uninstallTester();
}  // namespace systest
