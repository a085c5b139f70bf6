#pragma once
// CustomFormulasDlg: the modeless dialog (template 2021) that keeps the
// custom formulas of "FORMULA.LST" and puts one on a chart as a custom
// formula plot: into the target pane, the price pane for a formula that
// draws signals or markers, or a new first or last pane. One per chart;
// the chart keeps it through chart::AnalysisDialog (handle()), tells it of
// selection changes (setPlot) and hands it to the next active chart
// (attachChart).
//
// The formula list is shared with other charts' dialogs and the frame's
// import, so each New, Edit, Copy or Delete reads the file again, applies
// that one change and saves it through a temporary file; the dialog's
// list is then the file's. A "FORMULA.LST" that is there but does not read
// is never written over: the dialog says why (loadError) and refuses the
// four commands until the file reads.
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/vstring.h"
#include "studies/dialogs/dialog_common.h"

class Chart;
class FormulaList;
class GraphWindow;
class Plot;
class PlotStyleBar;
struct FormulaEntry;

namespace chart {
class AnalysisDialog;
}

VCL_SLOT(CustomFormulasDlg);

class CustomFormulasDlg : public studies::ChartDialog {
  VCL_CLASS(CustomFormulasDlg)

 public:
  static constexpr int kTemplate = 2021;
  static constexpr int32_t kHelpContext = 53250;
  enum Control {
    kFormulas = 1109, kSecurity = 1100, kPane = 209, kPlacement = 1121, kReplace = 1116, kAdd = 1103,
    kOverlay = 13, kEdit = 1118, kNew = 1119, kCopy = 1120, kDelete = 1122, kHelp = 9, kLabel = 1132
  };
  static constexpr UINT kIdsAddSecurityRow = 927;
  static constexpr UINT kIdsAddSecurityTitle = 928;
  static constexpr UINT kIdsNewFirstPane = 959;
  static constexpr UINT kIdsNewLastPane = 960;
  static constexpr UINT kIdsPaneRow = 961;
  static constexpr UINT kIdsDeleteFormula = 1025;
  static constexpr UINT kIdsReplacePlots = 1134;
  static constexpr UINT kIdsNoFormulas = 1139;
  static constexpr UINT kIdsListUnreadable = 1142;
  static constexpr const char* kCopyName = "Copy of: %s";

  CustomFormulasDlg();
  // Shown at once, working for the chart on the selection (plot, pane or null).
  CustomFormulasDlg(Chart* chart, VObject* selection);
  ~CustomFormulasDlg() override;

  bool free() override;
  int32_t queryHelp(VString& helpFile) override;
  // The close box and Esc: as Cancel.
  bool cancel(VButton* button) override;

  void init();
  void attachChart(Chart* chart);
  void setPlot(VObject* item);
  GraphWindow* findTargetPane(VObject* selection);

  bool formulaClicked(VListBox* list);
  bool formulaDoubleClicked(VListBox* list);
  bool securityChosen(VComboBox* box);
  bool paneChosen(VComboBox* box);
  bool placementClicked(VButton* button);
  bool applyFormula(VButton* button);
  bool cancelClicked(VButton* button);
  bool editFormula(VButton* button);
  bool newFormula(VButton* button);
  bool copyFormula(VButton* button);
  bool deleteFormula(VButton* button);

  // What the chart holds of the dialog.
  chart::AnalysisDialog* handle() const;
  // The dialog the chart keeps open, or null.
  static CustomFormulasDlg* ofChart(const Chart& chart);
  Chart* getChart() const { return chart_; }
  GraphWindow* target() const { return target_; }
  int32_t paneRow() const { return paneRow_; }
  FormulaList& formulas() { return *formulas_; }
  PlotStyleBar* styleBar() const { return styleBar_.get(); }
  // Whether the formula list is refused for changes (its file did not read).
  bool listRefused() const { return !listError_.empty(); }

  static VString lastFormulaName;
  static int16_t formulaEditorOpen;
  static int32_t replaceExistingPlots;

 private:
  class Handle;

  void fillFormulaList();
  void fillPaneList();
  void fillSecurityList();
  void setPlacement();
  void enableEntryButtons(bool on);
  int32_t findFormula() const;
  std::string selectedRowText() const;
  bool refused();
  // The editor on the entry's objects, the program's editor-open mark set
  // meanwhile; whether it was accepted.
  bool runEditor(FormulaEntry& e);
  // A new entry through the editor, appended to the file when accepted; the
  // entry's objects are freed.
  void addThroughEditor(FormulaEntry& e);
  // The entry the selection names while the button is enabled and the list
  // may change; null otherwise.
  FormulaEntry* selectedEntry(VPushButton* gate);
  // Reads the file again, applies the change and saves; the dialog's list
  // is the file's afterwards. False (with the reason shown) when the file
  // does not read or cannot be written.
  bool changeList(const std::function<bool(FormulaList&)>& change);
  void removeHighlights(GraphWindow* pane);
  void highlight(GraphWindow* pane);
  void removePlot(Plot* plot);

  Chart* chart_ = nullptr;
  std::unique_ptr<Handle> handle_;
  std::unique_ptr<PlotStyleBar> styleBar_;
  GraphWindow* target_ = nullptr;
  std::unique_ptr<FormulaList> formulas_;
  std::string listError_;
  int32_t paneRow_ = 0;

  std::unique_ptr<VListBox> list_;
  std::unique_ptr<VComboBox> securities_, panes_;
  std::unique_ptr<VExclusiveGroup> placement_;
  std::unique_ptr<VRadioButton> replace_, add_;
  std::unique_ptr<VCheckBox> overlay_;
  std::unique_ptr<VPushButton> ok_, cancel_, edit_, new_, copy_, delete_, help_;
};

// The chart's opener of the analysis dialogs with this library's custom
// formulas dialog; other kinds and the palette go to the opener that was
// installed before (none: the user hears they are not there).
namespace formuladialogs {
void install();
void uninstall();

// One change of "FORMULA.LST" as every writer makes it: the file read
// again, the change applied, the list saved through a temporary file.
// Returns the list as saved; null with the reason in why when the file is
// there but does not read, the change refused, or the save failed (the
// file is then as it was).
enum class ChangeFailure { None, Unreadable, Refused, NotWritten };
std::unique_ptr<FormulaList> changeFormulaFile(const std::function<bool(FormulaList&)>& change,
                                               ChangeFailure* failure = nullptr, std::string* why = nullptr);
// The entry of a freshly read list that stands for one shown before: the
// same name and contents, else the first of the same name; -1 when gone.
int32_t matchingEntry(FormulaList& list, const FormulaEntry& shown);
}  // namespace formuladialogs
