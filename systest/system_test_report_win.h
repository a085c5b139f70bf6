#pragma once
// SystemTestReportWin: the window of the long tabulated texts. A pop-up
// with a header strip, a text editor and a row of buttons ("Print...",
// "Copy", "Close", the font button; the system-test window has the view
// button first). Two kinds, fixed at construction:
//   - the system-test window (one per program, owned by the frame's status
//     monitors through SystemTestReportHandle): shows the summary or the
//     trade list of the system test plot it is given, which writes the text;
//     after the plot goes it says "No system test info available for active
//     chart.";
//   - a report window (isReport): keeps a title, a header text, the header's
//     line count, the report text and up to 10 tab stops (in average
//     character widths of the report font) and shows them itself; it prints
//     them through printPage and frees itself on Close (after its close hook
//     agrees).
// The view (summary or trade list) and the report font (reportFontIndex:
// 0 "MS Sans Serif" 8, 1 the same at 10, 2 the dialog font) are shared by
// every report window; the font and the system-test window's place live in
// "Z32.CFG" (fields 43 and 42).
//
// Copy without a selection copies the header strip, CR LF and the stored
// report text (the system-test window, which stores none: the editor's
// whole text), in a block sized from what is written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vweak.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vbrush.h"
#include "shell/status_monitors.h"
#include "systest/report_text.h"

class BitmapButton;
class Chart;
class SystemTestPlot;
class VFont;
class VPort;
class VRectangle;

VCL_SLOT(SystemTestReportWin);

namespace systest {

// The shared view: 0 summary, 1 trade list (not saved).
extern int16_t systemTestReportView;
// The report font's index (0, 1 or 2), kept in field 43 of "Z32.CFG".
int32_t& reportFontIndex();
// The three report fonts; the program installs its shared ones (null: this
// library's own of the same description).
void setReportFonts(VFont* small, VFont* large, VFont* dialog);
VFont* reportFont(int32_t index);

constexpr unsigned kIdsReportTitle = 5154;
constexpr unsigned kIdsFontButton = 5096;
constexpr unsigned kIdsShowSummary = 5104;
constexpr unsigned kIdsShowTradeList = 5105;
constexpr unsigned kIdsPrintJobQuiet = 5153;
constexpr unsigned kIdsPrintJob = 5154;
constexpr unsigned kIdsPrintCaption = 5155;
constexpr const char* kNoSystemTestInfo = "No system test info available for active chart.";

}  // namespace systest

class SystemTestReportWin : public VPopupWindow {
  VCL_CLASS(SystemTestReportWin)

 public:
  static constexpr int32_t kMaxTabStops = 10;
  static constexpr int32_t kStandardWidth = 103;

  SystemTestReportWin();  // the class registry's: no windows
  // The system-test window over the main frame.
  SystemTestReportWin(VWindow* parent, SystemTestPlot* plot);
  // A report window; tabs may be null.
  SystemTestReportWin(VWindow* parent, const char* title, const char* header, int32_t headerLines, const char* report,
                      const int32_t* tabs, int32_t tabCount, int32_t extraWidth);
  ~SystemTestReportWin() override;

  bool free() override;
  bool key(int code, char character) override;
  bool close() override;
  bool resized(int width, int height) override;
  bool givenFocus() override;
  bool nextChildFocus(VWindow* from) override;
  bool prevChildFocus(VWindow* from) override;
  // Fills the window again (fresh: the caret to the start); redraws.
  bool refresh(bool fresh) override;

  int16_t setReport(const char* title, const char* header, int32_t headerLines, const char* report,
                    const int32_t* tabs, int32_t tabCount);
  void setPlot(SystemTestPlot* plot);
  SystemTestPlot* plot() const { return plot_; }
  // A plot that is going lets go of the window.
  void plotGone(SystemTestPlot* plot);

  void setText(const char* text);
  void getText(VString& out) const;
  void getHeaderText(VString& out) const;
  int textLength() const;

  // The close hook of a report window: asked with the window, a nonzero
  // answer lets it close.
  VObject* closeHookObject = nullptr;
  VMethod closeHookMethod;

  bool printClicked(VButton* button);
  int32_t printPage(VPort* port, VRectangle* page, int32_t pageNumber);
  bool copyClicked(VButton* button);
  bool fontClicked(VButton* button);
  bool viewClicked(VButton* button);
  bool closeClicked(VButton* button);

  int16_t isReport() const { return isReport_; }
  const std::string& reportText() const { return report_; }
  const std::string& headerText() const { return header_; }
  const std::vector<int32_t>& tabStops() const { return tabs_; }
  int32_t extraWidth() const { return extraWidth_; }

  VEditBox* headerStrip() const { return headerStrip_.get(); }
  VTextEditor* editor() const { return editor_.get(); }
  VPushButton* viewButton() const { return viewButton_.get(); }
  VPushButton* printButton() const { return printButton_.get(); }
  VPushButton* copyButton() const { return copyButton_.get(); }
  VPushButton* closeButton() const { return closeButton_.get(); }
  BitmapButton* fontButton() const { return fontButton_.get(); }

 private:
  void build(VWindow* parent, const char* title);
  void applyFont();
  void sizeToFont(bool place);
  void layout();
  void keepTabs(const int32_t* tabs, int32_t count);
  std::vector<VWindow*> focusOrder() const;
  bool stepFocus(VWindow* from, int direction);
  int reportCharWidth() const;
  static unsigned systemTestReportViewLabel();

  std::unique_ptr<VEditBox> headerStrip_;
  std::unique_ptr<VTextEditor> editor_;
  std::unique_ptr<VPushButton> viewButton_, printButton_, closeButton_, copyButton_;
  std::unique_ptr<BitmapButton> fontButton_;
  SystemTestPlot* plot_ = nullptr;
  VBrush background_;
  std::string header_, report_;
  int32_t headerLines_ = 0;
  std::vector<int32_t> tabs_;
  int16_t isReport_ = 0;
  int32_t extraWidth_ = 0;
  bool closing_ = false;
  systest::TextLines reportLines_, headerIndex_;
};

namespace systest {

// How the frame's status monitors hold the system-test window: the window
// goes when the handle goes; a window that was freed leaves it empty.
class SystemTestReportHandle : public app::SystemTestReport {
 public:
  explicit SystemTestReportHandle(SystemTestReportWin* window) : window_(window) {}
  ~SystemTestReportHandle() override;
  void setPlot(SystemTestPlot* plot) override;
  void takeFocus() override;
  SystemTestReportWin* window() const { return window_.get(); }

 private:
  VWeakRef<SystemTestReportWin> window_;
};

// The system test a chart's report shows: its selection when that is a
// system test, else its first system test (panes in order); null for none.
SystemTestPlot* chartSystemTest(Chart* chart);
// The frame's report for a caller that holds only a chart.
void ShowSystemTestReport(app::StatusMonitors& monitors, bool show, Chart* chart);

// The report factory of StatusMonitors::setReportFactory.
std::unique_ptr<app::SystemTestReport> makeSystemTestReport(VWindow* owner, SystemTestPlot* plot);

}  // namespace systest
