#pragma once
// NewChartDlg: File > New Chart. The user picks securities of the
// application's list (tree list 1100), a chart style (list 107: the
// built-in styles, then the templates of the template directory) and the
// kind of data (tabs 1065: end of day or one of three intraday kinds, each
// with its own load settings); OK loads the chosen securities and fixes the
// style, and openCharts opens the windows.
//
// The data kinds edit a ChartDataSettings through its view (a record, or
// the application's settings). Leaving an intraday tab, OK and Cancel store
// the edits, so the settings change also when the dialog is cancelled.
//
// The batch variant (template 2050) edits a batch print's settings
// (studies::BatchPrintJob): the rows carry check marks for the members of
// the job's security group, four buttons check and uncheck them, and OK
// loads nothing; a template for it may hold one security only.
// printBatch prints such a job (newchart_print.cpp).
//
// Templates are always listed by path, sorted without regard to case
// ("*.tpl" in any case), so style index 5 + n names one file for the list,
// OK and openCharts alike; the process's current directory is never
// changed. Every refusal of OK releases what it loaded and empties the
// choice, so a later OK never holds a security twice.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"
#include "secdb/derived/checklist.h"
#include "shell/handover.h"
#include "studies/dialogs/batch_print_job.h"
#include "studies/dialogs/chart_data_settings.h"

class ChartMdi;
class DynamicInfoLine;
class Security;
class SecurityList;
class SecurityLoader;
class TreeList;
class UpdateSecListManager;
class VView;

namespace studies {

// The template files of a directory: names sorted without regard to case.
std::vector<std::string> chartTemplateFiles(const VPathString& directory);

// Built-in styles: the chart kind a new window gets for style index 0..4.
int32_t styleCodeOf(int32_t styleIndex);
constexpr int32_t kBuiltInStyles = 5;
constexpr int32_t kPointFigureStyle = 3;
constexpr int32_t kMaxEndOfDayCharts = 20;

// The first date shown by a date-range mode left at 0: today less five
// trading days of the daily calendar.
Date defaultIntradayRangeStart();

// What the dialog reaches of the program above it: the directory picker
// and the add-security wizard. None installed: those buttons say they are
// not available.
class NewChartServices {
 public:
  virtual ~NewChartServices();
  // true when the user chose another directory (then in path).
  virtual bool chooseDirectory(VWindow* owner, VPathString& path, bool templates) = 0;
  // true when securities were added to the list.
  virtual bool addSecurities(VWindow* owner, SecurityList* list) = 0;
};
NewChartServices* setNewChartServices(NewChartServices* services);

// The intraday date range of the date-range mode: the application's alone
// (no field of the settings file keeps it), 0 for the default.
struct IntradayRange {
  DateValue start = 0, end = 0;
};
IntradayRange& intradayRange();

// The last security chosen (its id for a native list, else its row) and
// the last group: kept for the program's run.
int32_t& lastSecurityId();

// The frame's New Chart command (start-up hands it to the shell with
// app::setNewCharts): openCharts with the application's loader.
app::NewCharts& newCharts();

// The security list of a batch: the application's when it covers the
// directory (and the format, unless that is 0), else a private list read
// from the directory. The application's list loses its group filter while
// this lives and gets it back when it goes.
class BatchList {
 public:
  BatchList(const VPathString& directory, int16_t format);
  ~BatchList();
  BatchList(const BatchList&) = delete;
  BatchList& operator=(const BatchList&) = delete;

  SecurityList* list() const { return list_; }
  bool loaded() const;
  bool isPrivate() const { return own_ != nullptr; }
  // The group file (a file of the list's directory) as the list's filter
  // when it exists; otherwise no filter.
  void filterBy(const VPathString& groupFile);
  // The positions of the group's members in the list's order.
  std::vector<int32_t> members(const SecurityGroup* group) const;

 private:
  SecurityList* list_ = nullptr;
  std::unique_ptr<SecurityList> own_;
  SecurityGroup* previousFilter_ = nullptr;
  bool detached_ = false;
};

// The chart window of a template file (by path) over the securities,
// read as File > New Chart and a batch print open it; the securities pass
// to the window. Null when the file cannot be opened (then unopened is
// set; the securities stay the caller's) or read (the window is freed, and
// with it the securities when its chart took them).
ChartMdi* openTemplateWindow(VView* parent, SecurityLoader* loader, const std::string& path,
                             const std::vector<Security*>& securities, BatchSettings* batch, bool& unopened);

}  // namespace studies

VCL_SLOT(NewChartDlg);

class NewChartDlg : public VDialog {
  VCL_CLASS(NewChartDlg)

 public:
  static constexpr int kTemplate = 2049;
  // Control ids.
  static constexpr int kTree = 1100, kDataDirText = 110, kStyleList = 107, kTemplateDirText = 111;
  static constexpr int kOptions = 113, kDataDirButton = 108, kTemplateDirButton = 50, kAddButton = 1202;
  static constexpr int kHelp = 109, kSearchGroup = 39, kByName = 40, kBySymbol = 41, kSearch = 42;
  static constexpr int kSortCombo = 43, kGroupCombo = 44, kSortLabel = 232, kGroupLabel = 231;
  static constexpr int kTabs = 1065, kUnitLabel = 1053, kRangeCombo = 1061, kBarWeight = 1060;
  static constexpr int kCountOrStart = 1062, kEnd = 1063, kBarsShown = 1064, kCountLabel = 1056;
  static constexpr int kEndLabel = 1057;
  static constexpr int kHelpNewChart = 51201;
  static constexpr int kBatchTemplate = 2050;
  static constexpr int kPrintSetup = 115, kCheckAll = 102, kCheckHighlighted = 48, kUncheckAll = 103;
  static constexpr int kToggleHighlighted = 51;

  NewChartDlg();  // the class registry's: no controls
  // styleIndex above -1 becomes the chosen style; directories both or
  // neither (null: the application's); settings null: the application's.
  NewChartDlg(VWindow* parent, int32_t styleIndex, const VPathString* templateDir, const VPathString* dataDir,
              ChartDataSettings* settings);
  // The batch variant over the job's settings; with useJobDirectories the
  // job's data and template directories, else the application's.
  NewChartDlg(VWindow* parent, studies::BatchPrintJob& job, int16_t useJobDirectories);
  ~NewChartDlg() override;

  bool free() override;
  bool enterHit() override;
  bool winDispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int32_t queryHelp(VString& helpFile) override;

  // Runs File > New Chart over the frame's view: 1 when windows opened.
  static int16_t openCharts(VView* parent, SecurityLoader* loader);
  // The batch set-up of a job: 1 when the job was updated, 0 when the
  // dialog or the point-and-figure dialog was cancelled or the style is
  // refused (the job keeps the changes made before the refusal).
  static int16_t loadBatchCharts(VWindow* parent, studies::BatchPrintJob& job, int16_t useJobDirectories);
  // Prints the job: 1 printed, or nothing to print; 0 after a failure, and
  // at once while another batch print runs. Failures are the job's alone.
  static int16_t printBatch(studies::BatchPrintJob* job);
  static bool batchPrintRunning();
  // The range shared by the securities; 1 when narrowed or one security.
  static int16_t commonDateRange(const std::vector<Security*>& securities, Date& start, Date& end);

  int16_t result() const { return result_; }
  const std::vector<Security*>& chosenSecurities() const { return chosen_; }
  // The chosen securities pass to the caller (their loader uses with them).
  std::vector<Security*> takeChosenSecurities();
  const VPathString& templateDirectory() const { return templateDir_; }
  void setSecurityLoader(SecurityLoader* loader) { loader_ = loader; }
  bool isCombinedChart() const { return combined_ == 0; }
  static int16_t chosenStyle();

  // The data kinds.
  void selectTab(int tab);
  int currentTab() const { return tab_; }
  void showIntradaySettings(int index);
  void storeIntradaySettings();
  void rangeModeChanged(int entry);
  // Bar interval code and intraday option of the current intraday kind.
  void intradayLoadParameters(int32_t& barInterval, uint8_t& option) const;
  static int kindOfTab(int tab) { return tab; }
  static int tabOfKind(int kind) { return kind; }

  bool isBatch() const { return batch_ != 0; }
  const CheckListSelection& selection() const { return selection_; }
  SecurityList* securityList() const { return list_; }
  // The list's companion, made at the first fill with a copy of the
  // selection; owned.
  UpdateSecListManager* listManager() const { return listManager_; }
  // The batch OK's first member of the group in list order (a reference).
  const std::string& firstMemberReference() const { return firstMember_; }
  const VPathString& dataDirectory() const { return dataDir_; }
  // The group file chosen in the group box (empty: none).
  std::string chosenGroupFile();

  TreeList* tree() const { return tree_; }
  DynamicInfoLine* infoLine() const { return info_.get(); }

 private:
  bool okClicked(VButton* button);
  bool cancelClicked(VButton* button);
  bool optionsClicked(VButton* button);
  bool directoryClicked(VButton* button);
  bool addSecuritiesClicked(VButton* button);
  bool helpClicked(VButton* button);
  bool searchModeClicked(VButton* button);
  bool sortOrderChanged(VComboBox* box);
  bool groupChanged(VComboBox* box);
  bool searchTextChanged(VEditBox* edit);
  bool searchTimerExpired(VTimer* timer);
  int16_t securitySelected(int32_t row);
  int16_t securityDoubleClicked(int32_t row);
  bool styleClicked(VListBox* list);
  bool rangeComboChanged(VComboBox* box);
  bool checkButtonClicked(VButton* button);
  bool printSetupClicked(VButton* button);
  int16_t batchRowClicked(int32_t row);
  int16_t batchRowToggled(int32_t row);
  int16_t batchSelectionChanged(int32_t row);
  void showCheckedCount();
  bool batchOk();

  void buildControls();

  void fillSecurityList();
  void fillChartStyles();
  void fillGroupCombo();
  void initDataKindControls();
  void storeTemplateDirectory();
  // Releases what OK loaded and empties the choice.
  void releaseChosen();
  void deselectAll();
  std::vector<int32_t> selectedRows();
  int32_t rowSecurityId(int32_t row) const;
  bool nativeList() const;
  void show(int id, bool on);
  int32_t editNumber(int id) const;
  void setEditNumber(int id, int32_t value);

  ChartDataSettingsView view_;
  TreeList* tree_ = nullptr;
  std::unique_ptr<DynamicInfoLine> info_;
  std::unique_ptr<VListBox> styles_;
  std::unique_ptr<VPushButton> ok_, cancel_, options_, dataDirButton_, templateDirButton_, add_, help_;
  std::unique_ptr<VExclusiveGroup> searchGroup_;
  std::unique_ptr<VRadioButton> bySymbol_, byName_;
  std::unique_ptr<VComboBox> sort_, group_, range_;
  std::unique_ptr<VEditLine> search_;
  std::unique_ptr<VTimer> searchTimer_;
  SecurityList* list_ = nullptr;
  VPathString templateDir_, dataDir_;
  std::vector<Security*> chosen_;
  SecurityLoader* loader_ = nullptr;
  CheckListSelection selection_;
  UpdateSecListManager* listManager_ = nullptr;
  int32_t pendingRow_ = -1;
  int16_t combined_ = 1;  // 1 one window per security, 0 all in one
  int tab_ = -1;
  SIZE treeSize_{0, 0};
  int16_t result_ = 0;
  // The batch variant.
  int16_t batch_ = 0;
  studies::BatchPrintJob* job_ = nullptr;
  std::unique_ptr<studies::BatchList> batchList_;
  std::unique_ptr<VPushButton> printSetup_, checkAll_, checkHighlighted_, uncheckAll_, toggleHighlighted_;
  std::string firstMember_;
};
