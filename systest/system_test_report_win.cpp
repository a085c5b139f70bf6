// SystemTestReportWin: construction, layout, the fill from a plot or the
// stored texts, the buttons, the focus steps and the report window's page
// painter; the frame's handle and factory.
#include "systest/system_test_report_win.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/vstream.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/globalmem.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "shell/msgbox.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "shell/windows/bitmapbutton.h"
#include "shell/windows/syscolor.h"
#include "studies/dialogs/dialog_common.h"
#include "systest/system_test_plot.h"

// Shows a system test's summary or trade list, or a report text handed in, in a popup with a
// heading strip, a read-only editor and a row of buttons. The flag isReport_ divides the paths:
// without it refresh has the plot write the text for the current view, with it the window shows
// and prints its own stored strings. The constructors build the controls, size the window and fill
// it; the view and font buttons change one setting and then run layout and refresh. Window and
// plot point at each other, so a change of plot must also clear the old plot's reportWindow. The
// handle lets the status monitors reach the window and frees it when it is itself destroyed.
VCL_REGISTER(SystemTestReportWin, VPopupWindow);

namespace systest {

// 0 shows the summary, anything else the trade list. It belongs to no single window, so the next
// plot report opens in the view chosen last.
int16_t systemTestReportView = 0;

// Returns a reference into the settings, so an assignment through it, as in fontClicked, changes
// the stored setting itself.
int32_t& reportFontIndex() { return appSettingsArchive.testReportSetting; }

namespace {

VFont* g_installed[3] = {nullptr, nullptr, nullptr};

// The report window's printed page: "MS Sans Serif"'s face from string 841.
std::string reportFace() {
  const std::string f = app::idText(kIdsReportFace);
  return f.empty() ? std::string("MS Sans Serif") : f;
}

}  // namespace

// Only the pointers are kept, so the fonts must outlive every window that uses them. A null entry
// brings back the fallback of that index.
void setReportFonts(VFont* small, VFont* large, VFont* dialog) {
  g_installed[0] = small;
  g_installed[1] = large;
  g_installed[2] = dialog;
}

// An index outside 0 to 2 counts as 0. An installed font comes first, then the dialog font for 2;
// the two static fonts are made on first need and live until the program ends.
VFont* reportFont(int32_t index) {
  if (index < 0 || index > 2) index = 0;
  if (g_installed[index]) return g_installed[index];
  if (index == 2) return studies::dialogFont();
  static VFont own[2] = {VFont("MS Sans Serif", 8), VFont("MS Sans Serif", 10)};
  return &own[index];
}

}  // namespace systest

namespace {

using systest::reportFontIndex;

struct Units {
  int bx = 0, by = 0;
};

// The horizontal unit spans 4 dialog units and the vertical one 8, hence the divisions by 4 and 8
// in build.
Units dialogUnits() {
  const SIZE s = platform::dialogBaseUnitsOf(vcl::fontHandle(studies::dialogFont()));
  return {static_cast<int>(s.cx), static_cast<int>(s.cy)};
}

// The header strip: lines of tabbed headings that run on to the right
// rather than wrap at the strip's edge.
class HeaderStrip : public VEditBox {
 public:
  explicit HeaderStrip(VWindow* parent) { make(VFrame::pixels(0, 0, 0, 0), parent, ""); }
  void getInfo(VWinInfo& info) override {
    VEditBox::getInfo(info);
    info.style = (info.style & ~static_cast<DWORD>(WS_VSCROLL | ES_AUTOVSCROLL)) | ES_AUTOHSCROLL;
  }
};

// The report's editor: Escape in it closes the window, as it does on the
// window itself.
class ReportEditor : public VTextEditor {
 public:
  ReportEditor(VWindow* parent, uint32_t style) : VTextEditor(VFrame::pixels(0, 0, 0, 0), parent, style) {}
  bool key(int code, char character) override {
    // The modifier bits are masked off, so Escape closes the window with Shift or Ctrl held as
    // well.
    if ((code & ~kModifierKeys) == VK_ESCAPE && getParent()) return getParent()->key(code, character);
    return VTextEditor::key(code, character);
  }
};

int roundInt(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

SystemTestReportWin::SystemTestReportWin() = default;

SystemTestReportWin::SystemTestReportWin(VWindow* parent, SystemTestPlot* plot)
    : VPopupWindow(VFrame::pixels(40, 22, 300, 100), parent, 0x838) {
  build(parent, app::idText(systest::kIdsReportTitle).c_str());
  const app::SettingsRect& r = appSettingsArchive.testReportRect;
  // A stored width of 0 means that no position has been kept yet.
  if (r.right - r.left != 0) {
    move(r.left, r.top, r.right - r.left, r.bottom - r.top);
  } else {
    sizeToFont(false);
    RECT c{0, 0, 0, 0};
    HWND main = app::mainFrameWindow();
    if (main) GetClientRect(main, &c);
    // Nine tenths of the main window's client height: 1000 pixels give 900. Without a main window,
    // or with one of no height, 600 stands in and gives 540.
    const int h = roundInt(0.9 * (c.bottom - c.top > 0 ? c.bottom - c.top : 600));
    RECT w{0, 0, 0, 0};
    getRel(w);
    resize(w.right - w.left, h);
    alignWindow(VWindow::of(main), vcl::AlignBelow | vcl::AlignRightOf);  // 0x140
  }
  plot_ = nullptr;
  setPlot(plot);
  update();
  show();
}

SystemTestReportWin::SystemTestReportWin(VWindow* parent, const char* title, const char* header, int32_t headerLines,
                                         const char* report, const int32_t* tabs, int32_t tabCount,
                                         int32_t extraWidth)
    : VPopupWindow(VFrame::pixels(40, 22, 300, 100), parent, 0x838), isReport_(1), extraWidth_(extraWidth) {
  header_ = header ? header : "";
  report_ = report ? report : "";
  headerLines_ = headerLines;
  // Must come before build, which chooses the editor's style by whether tabs_ is empty.
  keepTabs(tabs, tabCount);
  build(parent, title ? title : "");
  sizeToFont(true);
  refresh(true);
  update();
  show();
}

SystemTestReportWin::~SystemTestReportWin() {
  // Only a plot's window stores its position, and only while it still has a window handle to
  // measure.
  if (!isReport_ && hwnd()) {
    RECT r{0, 0, 0, 0};
    if (getAbs(r)) appSettingsArchive.testReportRect = {r.left, r.top, r.right, r.bottom};
  }
  // Another window may have taken over the plot since, so the pointer is cleared only if it still
  // names this one.
  if (plot_ && plot_->reportWindow == this) plot_->reportWindow = nullptr;
  plot_ = nullptr;
}

// Replaces the old stops: null leaves none, and those beyond kMaxTabStops are dropped.
void SystemTestReportWin::keepTabs(const int32_t* tabs, int32_t count) {
  tabs_.clear();
  if (!tabs) return;
  for (int32_t i = 0; i < count && i < kMaxTabStops; ++i) tabs_.push_back(tabs[i]);
}

void SystemTestReportWin::build(VWindow*, const char* title) {
  putText(title);
  background_ = VBrush(Color::systemColor(16));
  setBackground(background_.getHndl());
  headerStrip_ = std::make_unique<HeaderStrip>(this);
  headerStrip_->setReadOnly(true);
  const uint32_t style = isReport_ && tabs_.empty() ? VTextEditor::kProse : VTextEditor::kColumns;
  editor_ = std::make_unique<ReportEditor>(this, style);
  editor_->setTextLimit(0);
  editor_->setReadOnly(true);

  const Units u = dialogUnits();
  const int bw = 41 * u.bx / 4, bh = 13 * u.by / 8, y = 70 * u.by / 8;
  // Buttons are 41 dialog units wide with a gap of 5, so column k starts at 6 + 46k. A stored
  // report has no view button, and its Print button takes column 0. The y above is only a starting
  // value, as resized moves the whole row.
  auto x = [&](int k) { return (6 + 46 * k) * u.bx / 4; };
  int k = 0;
  if (!isReport_) {
    viewButton_ = std::make_unique<VPushButton>(VFrame::pixels(x(k++), y, bw, bh), this,
                                                app::idText(systemTestReportViewLabel()).c_str());
    viewButton_->uponClick(this, &SystemTestReportWin::viewClicked);
  }
  printButton_ = std::make_unique<VPushButton>(VFrame::pixels(x(k++), y, bw, bh), this, "Print...");
  copyButton_ = std::make_unique<VPushButton>(VFrame::pixels(x(k++), y, bw, bh), this, "Copy");
  const int closeX = x(k);
  closeButton_ = std::make_unique<VPushButton>(VFrame::pixels(x(k++), y, bw, bh), this, "Close");
  printButton_->uponClick(this, &SystemTestReportWin::printClicked);
  copyButton_->uponClick(this, &SystemTestReportWin::copyClicked);
  closeButton_->uponClick(this, &SystemTestReportWin::closeClicked);
  // The font button stands one and a half buttons past "Close".
  const int fontX = closeX + roundInt((1.5 * 41 + 5) * u.bx / 4.0);
  fontButton_ = std::make_unique<BitmapButton>(fontX, y, this, systest::kIdsFontButton, "sFont", nullptr, nullptr,
                                               true, studies::dialogFont(), 0, bh);
  fontButton_->uponClick(this, &SystemTestReportWin::fontClicked);
  fontButton_->show();
  for (VPushButton* b : {viewButton_.get(), printButton_.get(), copyButton_.get(), closeButton_.get()})
    if (b) b->setFont(studies::dialogFont());
  applyFont();
}

// The label names the view that a click will bring up, not the one on show.
unsigned SystemTestReportWin::systemTestReportViewLabel() {
  return systest::systemTestReportView ? systest::kIdsShowSummary : systest::kIdsShowTradeList;
}

void SystemTestReportWin::applyFont() {
  VFont* f = systest::reportFont(reportFontIndex());
  if (editor_) editor_->setFont(f);
  if (headerStrip_) headerStrip_->setFont(f);
}

// Never less than 1, so a font that can't be measured doesn't give the window a width of 0.
int SystemTestReportWin::reportCharWidth() const {
  return std::max<int>(1, systest::fontSizeOf(vcl::fontHandle(systest::reportFont(reportFontIndex()))).averageWidth);
}

// The width always follows the font. Without place the height stays, which suits a font change in
// an open window; with place the height becomes 0.7 of the main window's client height and the
// window is aligned to it.
void SystemTestReportWin::sizeToFont(bool place) {
  const int width = (kStandardWidth + extraWidth_) * reportCharWidth();
  HWND main = app::mainFrameWindow();
  if (!place) {
    RECT w{0, 0, 0, 0};
    getRel(w);
    resize(width, std::max<int>(1, w.bottom - w.top));
    return;
  }
  RECT c{0, 0, 0, 0};
  if (main) GetClientRect(main, &c);
  const int h = roundInt(0.7 * (c.bottom - c.top > 0 ? c.bottom - c.top : 600));
  resize(width, h);
  alignWindow(VWindow::of(main), vcl::AlignBelow | vcl::AlignVCenter);
}

// Runs resized at the present size, for changes of view or font that alter the strip's height
// while the window itself stays the same.
void SystemTestReportWin::layout() {
  RECT c{0, 0, 0, 0};
  if (getClientRel(c)) resized(c.right - c.left, c.bottom - c.top);
}

bool SystemTestReportWin::resized(int width, int height) {
  // A size change can arrive before build has made the controls; then only the base class handles
  // it.
  if (!editor_ || !headerStrip_ || !printButton_) return VPopupWindow::resized(width, height);
  const int fontHeight = systest::fontSizeOf(headerStrip_->getFont()).height;
  int h0 = 0;
  // For a font height of 13, a stored report with two heading lines gets a strip of 2.7 * 13,
  // rounded to 35 pixels, and the trade list one of 22. The summary and a report without heading
  // lines get none.
  if (isReport_)
    h0 = headerLines_ == 0 ? 0 : roundInt((headerLines_ + 0.7) * fontHeight);
  else
    h0 = systest::systemTestReportView ? roundInt(1.7 * fontHeight) : 0;
  RECT b{0, 0, 0, 0};
  printButton_->getRel(b);
  const int bh = b.bottom - b.top;
  headerStrip_->move(0, 0, width, h0);
  // With buttons 26 pixels high and no strip, the editor ends 36 pixels above the bottom and the
  // row starts 31 above it, which leaves 5 pixels free on either side of the row.
  editor_->move(0, h0, width, std::max(0, height - roundInt(1.4 * bh + h0)));
  const int y = height - roundInt(1.2 * bh);
  for (VWindow* w : {static_cast<VWindow*>(viewButton_.get()), static_cast<VWindow*>(printButton_.get()),
                     static_cast<VWindow*>(copyButton_.get()), static_cast<VWindow*>(closeButton_.get()),
                     static_cast<VWindow*>(fontButton_.get())}) {
    if (!w) continue;
    RECT r{0, 0, 0, 0};
    w->getRel(r);
    w->move(r.left, y, r.right - r.left, r.bottom - r.top);
  }
  return true;
}

// A fresh fill puts the caret back at the start of a summary or stored report. For a plot the text
// is written anew on each call, so this also serves to show changed results.
bool SystemTestReportWin::refresh(bool fresh) {
  if (!editor_) return VPopupWindow::refresh(fresh);
  bool written = false;
  if (!isReport_) {
    if (plot_) {
      if (systest::systemTestReportView == 0) {
        if (fresh) plot_->reportWindow = this;
        written = plot_->writeSummary(editor_.get()) != 0;
        if (written && fresh) editor_->setCaret(0);
      } else {
        plot_->reportWindow = this;
        written = plot_->writeTradeList(editor_.get(), headerStrip_.get()) != 0;
      }
    }
    // Reached without a plot or when the plot wrote nothing. The strip is emptied too, or the
    // headings of an earlier trade list would stand above the notice.
    if (!written) {
      headerStrip_->putText("");
      editor_->setText(systest::kNoSystemTestInfo);
    }
  } else {
    layout();
    const SIZE base = platform::dialogBaseUnitsOf(headerStrip_->getFont());
    if (base.cx != 0 && !tabs_.empty()) {
      const int32_t w = systest::fontSizeOf(headerStrip_->getFont()).averageWidth;
      std::vector<int> units;
      // tabs_ counts average characters, while an edit control takes its stops in quarters of the
      // base unit. Column 10 with an average width of 6 and a base unit of 8 becomes 10 * 6 * 4 /
      // 8 = 30. One list serves both controls because applyFont gives them the same font.
      for (int32_t s : tabs_) units.push_back(static_cast<int>(s * w * 4 / base.cx));
      headerStrip_->setTabStops(units);
      editor_->setTabStops(units);
    }
    headerStrip_->putText(header_.c_str());
    editor_->setText(report_.c_str());
    if (fresh) editor_->setCaret(0);
  }
  return VPopupWindow::refresh(fresh);
}

// Returns 0 and changes nothing in a plot's window. Null texts count as empty.
int16_t SystemTestReportWin::setReport(const char* title, const char* header, int32_t headerLines, const char* report,
                                       const int32_t* tabs, int32_t tabCount) {
  if (!isReport_) return 0;
  putText(title ? title : "");
  header_ = header ? header : "";
  report_ = report ? report : "";
  headerLines_ = headerLines;
  keepTabs(tabs, tabCount);
  // setPlot doesn't look at isReport_, so a report window may hold a plot too, and it is released
  // here.
  if (plot_ && plot_->reportWindow == this) plot_->reportWindow = nullptr;
  plot_ = nullptr;
  refresh(true);
  return 1;
}

// Releases the old plot before taking the new one. Null is allowed and brings up the notice that
// there is no test.
void SystemTestReportWin::setPlot(SystemTestPlot* plot) {
  if (plot_ && plot_ != plot && plot_->reportWindow == this) plot_->reportWindow = nullptr;
  plot_ = plot;
  if (plot_) plot_->reportWindow = this;
  refresh(true);
}

// Going through setPlot writes to the plot's reportWindow, so this has to be called while the plot
// still exists. A plot that isn't the one shown is ignored.
void SystemTestReportWin::plotGone(SystemTestPlot* plot) {
  if (plot_ == plot) setPlot(nullptr);
}

void SystemTestReportWin::setText(const char* text) {
  if (editor_) editor_->setText(text ? text : "");
}

void SystemTestReportWin::getText(VString& out) const {
  if (editor_) editor_->getText(out);
}

void SystemTestReportWin::getHeaderText(VString& out) const {
  if (headerStrip_) headerStrip_->getText(out);
}

int SystemTestReportWin::textLength() const { return editor_ ? editor_->textLength() : 0; }

bool SystemTestReportWin::viewClicked(VButton*) {
  systest::systemTestReportView = systest::systemTestReportView ? 0 : 1;
  if (viewButton_) viewButton_->putText(app::idText(systemTestReportViewLabel()).c_str());
  // The strip's height depends on the view just switched, so the layout comes before the new text.
  layout();
  refresh(false);
  return true;
}

bool SystemTestReportWin::fontClicked(VButton*) {
  // Steps 0, 1, 2 and back to 0. A negative stored value can leave a negative remainder, as -5
  // gives -1, which the next line turns into 0.
  reportFontIndex() = (reportFontIndex() + 1) % 3;
  if (reportFontIndex() < 0) reportFontIndex() = 0;
  applyFont();
  sizeToFont(false);
  layout();
  refresh(true);
  return true;
}

// A selection is copied alone. Otherwise the strip's headings, a line break and the whole report
// go to the clipboard as one text.
bool SystemTestReportWin::copyClicked(VButton*) {
  if (!editor_) return true;
  if (editor_->hasSelection()) {
    editor_->copy();
    return true;
  }
  VString strip;
  headerStrip_->getText(strip);
  std::string text = strip.str();
  text += "\r\n";
  if (isReport_) {
    text += report_;
  } else {
    VString shown;
    editor_->getText(shown);
    text += shown.str();
  }
  // CF_TEXT must end in a null character; the extra byte, zeroed by the allocation, supplies it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  if (!block) return true;
  if (auto* p = static_cast<char*>(GlobalLock(block))) {
    std::memcpy(p, text.data(), text.size());
    GlobalUnlock(block);
  }
  if (!OpenClipboard(hwnd())) {
    GlobalFree(block);
    return true;
  }
  EmptyClipboard();
  // The system owns the block only once this call succeeds. On failure, as when the clipboard
  // won't open, it still belongs to this code and is freed.
  if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  CloseClipboard();
  return true;
}

// A call with a null button prints under the quiet job name, without caption or template.
bool SystemTestReportWin::printClicked(VButton* button) {
  // Target and painter must be set as a pair, since the painter is a method of the target's class.
  VObject* target = nullptr;
  VMethod painter;
  if (isReport_) {
    target = this;
    painter = &SystemTestReportWin::printPage;
  } else if (plot_) {
    target = plot_;
    painter = systest::systemTestReportView ? VMethod(&SystemTestPlot::printTradeListPage)
                                            : VMethod(&SystemTestPlot::printSummaryPage);
  }
  if (!target) return true;
  PrinterExt* printer = app::printSettings().reportPrinter.get();
  if (!printer) return true;
  // The window may go away while printing runs. After the call only this reference is consulted,
  // no member, and false tells the caller that the window is gone.
  VWeakRef<SystemTestReportWin> self(this);
  if (button)
    printer->printPages(app::idText(systest::kIdsPrintJob).c_str(), target, painter, PRINT_SINGLE, 1,
                        app::idText(systest::kIdsPrintCaption).c_str(), app::kStandardPrintTemplate,
                        PRINT_START_JOB | PRINT_END_JOB);
  else
    printer->printPages(app::idText(systest::kIdsPrintJobQuiet).c_str(), target, painter, PRINT_SINGLE, 0, nullptr,
                        nullptr, PRINT_START_JOB | PRINT_END_JOB);
  return self.get() != nullptr;
}

// Returns what the body's printTextPage gives: 1 when more pages follow, 0 after the last,
// negative when the page can't be printed.
int32_t SystemTestReportWin::printPage(VPort* port, VRectangle* page, int32_t p) {
  if (!port || !page) return -1;
  const std::string face = systest::reportFace();
  VFont font(face.c_str(), 10, VFont::kBold);
  VFont* old = port->useFont(&font);
  int32_t line = port->lineSpacing();
  const int32_t w = port->avgCharWidth();
  const int32_t left = page->left();
  std::vector<int32_t> x;
  for (int32_t s : tabs_) x.push_back(left + w * s);
  const int32_t n = static_cast<int32_t>(x.size());

  headerIndex_.assign(header_);
  VRectangle area(page->left(), page->top(), page->width(), page->height());
  // Asks for page 1 of the heading on each page p, so the headings repeat throughout. The call
  // moves the top of area below them, where the rule is then drawn.
  systest::printTextPage(port, &area, 1, headerIndex_, n, x.data());
  // Without tab stops the rule runs across the page.
  const int32_t ruleEnd = tabs_.empty() ? page->right() : (tabs_.back() + 14) * w;
  port->moveTo(left, area.top());
  port->lineTo(ruleEnd, area.top());

  // Starts half a line below the rule and keeps four lines free for the closing note and the page
  // number. With a line of 20 the top moves down 10 and the height shrinks by 90.
  area.set(area.left(), area.top() + line / 2, area.width(), std::max(0, area.height() - line / 2 - 4 * line));
  font.bold(false);
  // Measured again because the body isn't bold and its spacing may differ from the heading's.
  line = port->lineSpacing();
  if (reportLines_.text().data() != report_.data() || reportLines_.text().size() != report_.size())
    reportLines_.assign(report_);
  const int16_t result = systest::printTextPage(port, &area, p, reportLines_, n, x.data());
  // A page that failed gets neither the closing note nor a number.
  if (result >= 0) {
    port->wrtText(app::idText(result == 1 ? systest::kIdsContinued : systest::kIdsEndOfReport).c_str(), left,
                  area.top() + line);
    const std::string label =
        app::formatMessage(app::idText(systest::kIdsPageLabel), {app::fmt::arg(static_cast<int32_t>(p))});
    int32_t tw = 0, th = 0;
    port->textSize(label.c_str(), &tw, &th);
    port->wrtText(label.c_str(), left + (ruleEnd / 2 - tw / 2), page->bottom() - th);
  }
  // The port must not keep the local font, which is destroyed on return.
  port->useFont(old);
  return result;
}

bool SystemTestReportWin::closeClicked(VButton*) {
  close();
  return true;
}

bool SystemTestReportWin::close() {
  // Stops a second close that arrives while the first is still taking the window down.
  if (closing_) return true;
  if (isReport_) {
    if (closeHookObject && closeHookMethod) {
      // The hook may refuse by answering 0, or may destroy the window, so the reference is tested
      // before any member is used. As closing_ is set only afterwards, a refused close can be
      // tried again.
      VWeakRef<SystemTestReportWin> self(this);
      const VWord answer = closeHookMethod.call(closeHookObject, vcl_detail::toWord(this));
      if (!self.get() || !answer) return true;
    }
    closing_ = true;
    free();
    return true;
  }
  closing_ = true;
  app::StatusMonitors* monitors = app::StatusMonitors::main();
  auto* handle = monitors ? dynamic_cast<systest::SystemTestReportHandle*>(monitors->testReport()) : nullptr;
  // If the monitors' handle holds this window, the close goes through them, so that they don't go
  // on listing a report that is gone. Any other window frees itself.
  if (handle && handle->window() == this)
    monitors->ShowSystemTestReport(false, nullptr);
  else
    free();
  return true;
}

bool SystemTestReportWin::free() { return VPopupWindow::free(); }

bool SystemTestReportWin::key(int code, char character) {
  if ((code & ~kModifierKeys) == VK_ESCAPE) {
    close();
    return true;
  }
  return VPopupWindow::key(code, character);
}

// Passes the focus on to the editor, so that keys act on the text at once.
bool SystemTestReportWin::givenFocus() {
  if (editor_ && editor_->hwnd()) {
    SetFocus(editor_->hwnd());
    return true;
  }
  return VPopupWindow::givenFocus();
}

std::vector<VWindow*> SystemTestReportWin::focusOrder() const {
  std::vector<VWindow*> order;
  for (VWindow* c : children())
    if (c) order.push_back(c);
  return order;
}

// Tries the children in a ring, starting after from, until one can take the focus. A window not
// among them counts as position 0. The result is false only when there are no children, not when
// none of them would take the focus.
bool SystemTestReportWin::stepFocus(VWindow* from, int direction) {
  const std::vector<VWindow*> order = focusOrder();
  const int n = static_cast<int>(order.size());
  if (n == 0) return false;
  int start = 0;
  for (int i = 0; i < n; ++i)
    if (order[static_cast<size_t>(i)] == from) start = i;
  for (int step = 1; step <= n; ++step) {
    // The second modulo keeps the index from going negative: with 7 children, one step back from 0
    // gives (-1 + 7) % 7 = 6.
    const int i = ((start + direction * step) % n + n) % n;
    VWindow* c = order[static_cast<size_t>(i)];
    if (c == from) break;
    if (c->hwnd() && c->takeFocus() && c->isEnabled() && c->isVisible()) {
      SetFocus(c->hwnd());
      return true;
    }
  }
  return true;
}

bool SystemTestReportWin::nextChildFocus(VWindow* from) { return stepFocus(from, 1); }
bool SystemTestReportWin::prevChildFocus(VWindow* from) { return stepFocus(from, -1); }

namespace systest {

// The window may have been freed before its handle, in which case the reference gives null and
// nothing is left to do.
SystemTestReportHandle::~SystemTestReportHandle() {
  if (SystemTestReportWin* w = window_.get()) w->free();
}

void SystemTestReportHandle::setPlot(SystemTestPlot* plot) {
  if (SystemTestReportWin* w = window_.get()) w->setPlot(plot);
}

void SystemTestReportHandle::takeFocus() {
  SystemTestReportWin* w = window_.get();
  if (!w || !w->hwnd()) return;
  // The window is shown and raised first, then givenFocus hands the focus to its editor.
  w->show();
  BringWindowToTop(w->hwnd());
  w->givenFocus();
}

// A selected test wins over the others; failing that, the first one found in pane order is taken,
// and null means the chart has none.
SystemTestPlot* chartSystemTest(Chart* chart) {
  if (!chart) return nullptr;
  if (auto* selected = dynamic_cast<SystemTestPlot*>(chart->getSelection())) return selected;
  for (GraphWindow* pane : chart->getGraphWindows())
    if (pane)
      for (Plot* p : pane->getPlots())
        if (auto* test = dynamic_cast<SystemTestPlot*>(p)) return test;
  return nullptr;
}

void ShowSystemTestReport(app::StatusMonitors& monitors, bool show, Chart* chart) {
  monitors.ShowSystemTestReport(show, show ? chartSystemTest(chart) : nullptr);
}

// The window's constructor already fills and shows it. From here on it lives with the handle,
// whose destructor frees it.
std::unique_ptr<app::SystemTestReport> makeSystemTestReport(VWindow* owner, SystemTestPlot* plot) {
  return std::make_unique<SystemTestReportHandle>(new SystemTestReportWin(owner, plot));
}

}  // namespace systest
