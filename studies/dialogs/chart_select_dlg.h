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
#include <string>
#include <utility>

#include "chart/chartfile.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/wincore/commdlg.h"

class ChartMdi;
class VStream;
class VWindow;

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
};
ChartHeader readChartHeader(const std::string& path);
// The line of one file in the description list.
std::string descriptionLine(const ChartHeader& header);
// The content marks of a header ("(" 5179 ", " 5180 ") "), empty without.
std::string contentMarks(int32_t systemTest, int32_t formulaMarkers);
// How many header reads the description lists made (tests, benchmarks),
// and the kept lines dropped.
int64_t headerReads();
void clearDescriptionCache();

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

 private:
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

// Delete Files over the chart directory: the dialog in delete mode.
void runDeleteFiles(VWindow* owner, const std::string& directory);

}  // namespace chartselect
