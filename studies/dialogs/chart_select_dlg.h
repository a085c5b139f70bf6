#pragma once
// ChartSelectDlg: the chart file dialogs on the one old-form file dialog
// of the window core, each on a template of this library that replaces the
// standard layout and holds its standard controls.
//
//   Open Chart     openChartFile, "CHART_SEL_DLG": the dialog's own file
//                  list is hidden; the description list 1732 shows, line i
//                  for file i, the content marks and the stored
//                  description of each chart (text 461 when a file does
//                  not read as a chart).
//   Delete Files   browseChartFiles, the same template in delete mode: OK
//                  asks (474) and deletes the chosen file, then lists the
//                  current pattern again with the dialog still open.
//   Save, Save As  saveChartFile, "SAVE_CHART_DLG": a chart ("CHT") or a
//                  template ("TPL"), with its description.
//   Several files  selectChartFiles, a caller's template whose description
//                  list takes several lines: OK hands the chosen files'
//                  full paths (at most 1000, the folder path whole) in
//                  selectedFiles.
//   Scan set-up    chooseSecurityFiles, "ANALYSIS_TAB_DLG": six pages over
//                  the tab control of tab32d20 (chart_select_scan.cpp)
//                  that edit a scan's settings in place and give the chart
//                  files chosen on the Charts page.
//
// Each returns a new VString with the chosen file's name without folder
// (the caller frees it), or null when cancelled; the common dialog leaves
// the current directory at the chosen file's folder.
//
// The description list reads every listed file's header at each refresh;
// a file whose size and time are unchanged keeps the line read before.
// While the data server does its end-of-day processing (the chart dialogs'
// check, studies::setEndOfDayCheck) OK shows 875 and takes no file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/chartfile.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/wincore/commdlg.h"

class BillBoard;
class ChartMdi;
class SecurityList;
class TreeList;
class VStream;
class VWindow;
namespace studies {
struct ScanSettings;
struct ScanFilterFields;
}

VCL_SLOT(ChartSelectDlg);

namespace chartselect {

// Controls of the templates besides the standard ones.
constexpr int kDescriptionList = 1732;
constexpr int kCountText = 118;
constexpr int kChartRadio = 1538, kTemplateRadio = 1539, kDescriptionEdit = 1540, kDefaultNameButton = 1542;
constexpr int kKindLabel = stc3;  // 1090
// The hook's own refresh, posted after the dialog updated its lists.
constexpr UINT kRefreshMessage = WM_USER + 1000;

constexpr const char* kSelectTemplate = "CHART_SEL_DLG";
constexpr const char* kSaveTemplate = "SAVE_CHART_DLG";

constexpr uint32_t kHelpOpenChart = 51202, kHelpDeleteFiles = 51223, kHelpSaveChart = 51209;

constexpr uint32_t kIdsNotAChart = 461;
constexpr uint32_t kIdsDeleteQuestion = 25100, kIdsDeleteCaption = 475;
constexpr uint32_t kIdsDeleteTitle = 821, kIdsDeleteFilter = 822;
constexpr uint32_t kIdsEndOfDay = 875;
constexpr uint32_t kIdsClose = 978;
constexpr uint32_t kIdsSelectedCount = 5165;
constexpr uint32_t kIdsMarkSystem = 5179, kIdsMarkAlerts = 5180;
constexpr uint32_t kIdsDeleteButton = 5247;
constexpr uint32_t kIdsNoDescription = 5189, kIdsReplaceQuestion = 5190;
constexpr uint32_t kIdsKindTemplate = 5191, kIdsKindChart = 5192;
constexpr uint32_t kIdsTemplateLabel = 5235, kIdsChartLabel = 5236;
// The scan set-up.
constexpr const char* kScanTemplate = "ANALYSIS_TAB_DLG";
constexpr uint32_t kHelpScan = 77824;
constexpr uint32_t kIdsScanFilter = 4205, kIdsScanTitle = 4206;
constexpr uint32_t kIdsSignalsTab = 5341, kIdsSecuritiesTab = 5339, kIdsChartsTab = 5340, kIdsPercentTab = 5580,
                   kIdsFundamentalTab = 5570, kIdsResultsTab = 5579;
constexpr uint32_t kIdsCountFormat = 5027, kIdsThresholdFormat = 5173, kIdsCheckingSettings = 5174;
constexpr uint32_t kIdsBadStartDate = 1053, kIdsStartNotBeforeToday = 5146, kIdsNothingChosen = 5167;
constexpr uint32_t kIdsComparisonFirst = 5571;  // to 5576, in code order
constexpr uint32_t kIdsNoFilterHighlighted = 5581;
constexpr uint32_t kIdsCheckedCount = 5164, kIdsNoSecurities = 5161, kIdsSorting = 5301;
constexpr uint32_t kIdsTemplateFolderTitle = 5170, kIdsFieldSeparator = 5417, kIdsNoneEntry = 5166,
                   kIdsAllSecurities = 5285, kIdsTemplateMissing = 873;
constexpr const char* kGroupMarker = "->::";
constexpr size_t kDescriptionLimit = 255;
constexpr int kSelectionLimit = 1000;
constexpr const char* kSelectionLimitText = "Selection is limited to %d items.  Only the first %d items are selected.";

// The save kind of Save and Save As: 1 chart, 0 template; it lasts as long
// as the program runs.
int16_t saveKind();
void setSaveKind(int16_t kind);

// The caller's filter text made into the dialog's list: its last character
// separates; every occurrence of it ends an entry. The text is taken whole.
std::string prepareFilter(const std::string& filter);
// The pattern of a file-type entry: the text between its "(" and its last
// character; an entry without one takes the type's own pattern from the
// filter (patternOfType).
std::string patternOfEntry(const std::string& entry);

// What a chart file's header says, as the description list shows it.
struct ChartHeader {
  bool read = false;
  std::string description;
  int32_t systemTest = 0, formulaMarkers = 0;
  int32_t securityCount = 0;
};
ChartHeader readChartHeader(const std::string& path);
// The same into a scratch chart window that reads one header after
// another; a stamp given gets the file's size and time as it was read
// (size -1: it did not open).
struct FileStamp {
  int64_t size = -1, modified = 0;
};
ChartHeader readChartHeader(ChartMdi& reader, const std::string& path, FileStamp* stamp = nullptr);
// The line of one file in the description list.
std::string descriptionLine(const ChartHeader& header);
// The content marks of a header ("(" 5179 ", " 5180 ") "), empty without.
std::string contentMarks(int32_t systemTest, int32_t formulaMarkers);
// How many header reads the description lists made (tests, benchmarks),
// and the kept lines dropped.
int64_t headerReads();
void clearDescriptionCache();

// The scan's load mask: 0x10000 when neither the template's signals nor
// fundamentals (checked, with filters) need data; else 0x10010001, for
// fundamentals alone with 0x10, and 0x100 and 0x1000 for "EPS" and
// "DIVIDEND" filters.
int32_t scanLoadMask(bool templateWanted, bool fundamentalsChecked,
                     const std::vector<studies::ScanFilterFields>& filters);
// A filter's line: field description (else its key), comparison, value.
std::string filterLine(const studies::ScanFilterFields& filter);
// The blink's random pauses start from this seed; the frame shown now
// (1 resting, 0 closed).
void setBlinkSeed(uint32_t seed);
int blinkFrame();

// The set-up's pickers, which live above this library: a folder picker
// (title 0 and no template: its own) that leaves the new folder in
// folder and answers true when it changed, and the security groups editor
// over a list and its folder. Without one the button says so.
using FolderPicker = std::function<bool(VWindow* parent, VPathString& folder, uint32_t titleId, const char* templateName)>;
using GroupsEditor = std::function<void(VWindow* parent, SecurityList* list, VPathString& folder)>;
FolderPicker setFolderPicker(FolderPicker picker);
GroupsEditor setGroupsEditor(GroupsEditor editor);

}  // namespace chartselect

class ChartSelectDlg : public VObject {
  VCL_CLASS(ChartSelectDlg)

 public:
  ChartSelectDlg();
  ChartSelectDlg(VWindow* owner, uint32_t helpContext);
  ~ChartSelectDlg() override;
  bool free() override;

  VString* openChartFile(const VString* directory, VString* name, const VString* filter, const VString* title);
  VString* browseChartFiles(const VString* directory, VString* name, const VString* filter, const VString* title);
  VString* saveChartFile(const VString* directory, VString* name, const VString* filter, const VString* title,
                         VString* description);
  // The open dialog on templateName (a template of any module), the select
  // hook's handling; the chosen lines' paths then in selectedFiles.
  VString* selectChartFiles(const VString* directory, const VString* filter, const VString* title,
                            const char* templateName);
  // The scan set-up on templateName ("CHART_SEL_DLG" when null) over the
  // settings, which it edits in place: the chosen chart files (VPathString
  // objects; the caller frees the collection and its elements, empty when
  // none is chosen), or null when cancelled. A wait board handed in is
  // freed once the dialog is up.
  VOrdCollect* chooseSecurityFiles(const VString* directory, VString* name, const VString* filter,
                                   const VString* title, const char* templateName, studies::ScanSettings* settings,
                                   BillBoard* waitBoard);
  // The paths of the last multiple selection (VPathString objects), kept
  // until taken: the caller then frees the collection and its elements.
  const VOrdCollect* selectedFiles() const { return selectedFiles_; }
  VOrdCollect* takeSelectedFiles() { return std::exchange(selectedFiles_, nullptr); }

  // The hook's handlers.
  UINT_PTR onSelectMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  UINT_PTR onSaveMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // Refills the description list from the dialog's file list: 1.
  int16_t fillFileList(HWND descriptions, HWND files, const VPathString& directory);

  int16_t mode() const { return mode_; }
  const VPathString& currentDirectory() const { return currentDirectory_; }

  // The securities tree's notifications: a click (toggles on the check
  // picture) and a double click (toggles wherever it hits); 1.
  int16_t onTreeCheck(int32_t row);
  int16_t onTreeDoubleClick(int32_t row);
  // The scan's securities tree once built (null before).
  TreeList* securityTree() const;

 public:
  struct Scan;

 private:
  // The scan set-up's parts (chart_select_scan.cpp).
  void buildPageControls();
  void initScanPages(HWND dialog);
  void showScanPage(HWND dialog, int page);
  UINT_PTR onScanMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  bool scanOk(HWND dialog);
  void storeScanSettings(HWND dialog);
  int16_t fillSecurityTree(HWND dialog);
  void checkSecurities(HWND dialog, int button);
  void onSearchBy(HWND dialog, int radio);
  void findSecurity(HWND dialog);
  void onSortOrder(HWND dialog, int index);
  void onGroupFilter(HWND dialog);
  void changeDirectory(HWND dialog, int button);
  void fillTemplateList(HWND dialog);
  bool storeTemplateChoice(HWND dialog);
  void fillGroupCombos(HWND dialog);
  void editGroups(HWND dialog);
  void fillFilterList(HWND dialog);
  void addFilter(HWND dialog);
  void editFilter(HWND dialog);
  void deleteFilter(HWND dialog);
  void deleteAllFilters(HWND dialog);
  void showCheckedCount(HWND dialog);
  void useSecurityList(SecurityList* list, bool owned);
  void endScan();

  VString* run(bool save, const VString* directory, VString* name, const VString* filter, const VString* title,
               const char* templateName);
  void collectSelectedFiles(HWND dialog);
  void refresh(HWND dialog);
  void descriptionChosen(HWND dialog, bool doubleClick);
  UINT_PTR selectOk(HWND dialog);
  UINT_PTR saveOk(HWND dialog);
  void kindChosen(HWND dialog, int radio);
  void openHelp();

  VWindow* owner_ = nullptr;
  VPathString currentDirectory_;
  int16_t mode_ = 0;
  uint32_t helpContext_ = 0;
  HWND dialogWindow_ = nullptr;
  VString* descriptionOut_ = nullptr;
  std::string filter_;  // the prepared filter: the types' patterns
  VOrdCollect* selectedFiles_ = nullptr;  // owned until taken
  std::unique_ptr<Scan> scan_;            // during the scan set-up
  bool accepted_ = false;                 // the scan set-up's OK
};

// The exported hooks of the two templates.
UINT_PTR ChartSelectDlgHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR ChartSaveDlgHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The content marks of a chart that has read a file, into out.
void writeChartContentMarks(const ChartMdi* chart, VStream& out);
// Sets the control's text (when text is given) and moves it to the
// rectangle in dialog units, without repainting.
void moveDialogControl(HWND dialog, int id, const char* text, int x, int y, int width, int height);

namespace chartselect {

// The shell's access to the chart windows with Open Chart on this dialog:
// the chosen file's full path, and the chart directory follows it.
class ChartSelectWindows : public chart::ChartFileWindows {
 public:
  std::string chooseChartFile(CWnd* frame, const std::string& directory, const std::string& filter,
                              const std::string& title) override;
};
// Installs it as the shell's chart windows; answers the previous access.
app::ChartWindows* installChartSelectWindows();

// Installs this dialog's save mode as the chart windows' Save As dialog;
// answers the previous one.
chart::SaveChartDialog installChartSaveDialog();

// Delete Files over the chart directory: the dialog in delete mode.
void runDeleteFiles(VWindow* owner, const std::string& directory);

}  // namespace chartselect
