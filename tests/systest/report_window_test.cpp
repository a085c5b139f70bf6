// The report window as a person sees it: a report window with its header,
// text and buttons (its picture checked), the tab stops kept, Copy with and
// without a selection, the font button's round, Escape, the focus steps,
// the printed pages (a recording port and once a PDF through pdftoppm); the
// system-test window on a plot: the summary and the trade list, the plot
// going, the frame's form, and its place and font through "Z32.CFG".
#include <gtest/gtest.h>

#include <filesystem>

#include "chart/plot_kit.h"
#include "platform/vcl/vstream.h"
#include "platform/win32/message.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/globalmem.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printing_env.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "shell/windows/bitmapbutton.h"
#include "support/pictures.h"
#include "systest/system_test_report_win.h"
#include "systest_env.h"

namespace {

using namespace systesttest;
using platform::gdi::MetaStep;

// Drives real report windows through their buttons, keys and printing, and reads the results back
// from the controls, the clipboard, recorded drawing steps and pictures. The fixture makes two
// kinds of input: a report window with given text, which the test must close or free, and a
// computed plot, which the system-test window shows through the status monitors. View, font index
// and window place are shared by the whole process, so they are reset around each test. Tests with
// a monitors object register it as the main one and must unregister it before it goes out of
// scope.
std::string clipboardText() {
  std::string t;
  // A clipboard that cannot be opened or holds no text gives an empty string.
  if (!OpenClipboard(nullptr)) return t;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    // The handle stays the clipboard's own, so the text is copied out before the unlock and the
    // handle is not freed.
    if (const auto* p = static_cast<const char*>(GlobalLock(h))) t = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  return t;
}

std::string textOf(const VWindow* w) {
  VString s;
  w->getText(s);
  return s.str();
}

// Every row ends with a line break, the last one too, and has two tabs to match the two default
// tab stops.
std::string reportLines(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += "Row " + std::to_string(i) + "\tA" + std::to_string(i) + "\tB\r\n";
  return t;
}

class ReportWindow : public printtest::PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    // These three outlive a window by design, so a font click or a move in one test would
    // otherwise show in the next.
    systest::systemTestReportView = 0;
    systest::reportFontIndex() = 0;
    appSettingsArchive.testReportRect = {};
    security = makeSecurity(knownCloses(), knownOpens(), "Known Corp");
  }
  void TearDown() override {
    // Reset a second time so that tests outside this fixture do not start with what was left here.
    systest::systemTestReportView = 0;
    systest::reportFontIndex() = 0;
    appSettingsArchive.testReportRect = {};
    PrintingTest::TearDown();
  }
  // No text at all means the five default rows, while an empty string makes an empty report. The
  // fixture does not keep the window: a test ends it by closing it or with free().
  SystemTestReportWin* report(const char* text = nullptr, std::vector<int32_t> tabs = {20, 30}) {
    const std::string t = text ? text : reportLines(5);
    return new SystemTestReportWin(nullptr, "Ranking", "Header one\r\nHeader two", 2, t.c_str(),
                                   tabs.empty() ? nullptr : tabs.data(), static_cast<int32_t>(tabs.size()), 0);
  }
  // A computed plot of four trades on the known series.
  std::unique_ptr<SystemTestPlot> plot() {
    // Like run in the report text tests, but long trades only: the short signals are passed as
    // null.
    auto p = std::make_unique<SystemTestPlot>();
    p->options = plainOptions();
    p->stops = noStops();
    p->setSecurity(security.get());
    p->setSystemName("Breakout");
    auto a = pulses(12, {1, 4, 7, 10}), b = pulses(12, {2, 5, 8, 11});
    DataArray* const s[4] = {a.get(), b.get(), nullptr, nullptr};
    p->reset();
    EXPECT_EQ(p->simulate(s), 1);
    return p;
  }
  std::unique_ptr<Security> security;
};

TEST_F(ReportWindow, AReportWindowShowsItsHeaderTextAndButtons) {
  SystemTestReportWin* w = report();
  // The weak reference tells whether the window is gone; w itself must not be used once it has
  // been closed.
  VWeakRef<SystemTestReportWin> alive(w);
  EXPECT_EQ(textOf(w), "Ranking");
  EXPECT_EQ(textOf(w->headerStrip()), "Header one\r\nHeader two");
  EXPECT_EQ(textOf(w->editor()), reportLines(5));
  EXPECT_EQ(w->viewButton(), nullptr) << "a report window has no view button";
  EXPECT_EQ(textOf(w->printButton()), "Print...");
  EXPECT_EQ(textOf(w->copyButton()), "Copy");
  EXPECT_EQ(textOf(w->closeButton()), "Close");

  RECT strip{}, editor{}, print{}, font{}, close{};
  w->headerStrip()->getRel(strip);
  w->editor()->getRel(editor);
  w->printButton()->getRel(print);
  w->fontButton()->getRel(font);
  w->closeButton()->getRel(close);
  EXPECT_EQ(strip.top, 0);
  EXPECT_GT(strip.bottom, 0) << "two header lines";
  // The text begins exactly where the header strip ends, with no gap and no overlap.
  EXPECT_EQ(editor.top, strip.bottom);
  EXPECT_LT(editor.bottom, print.top) << "the buttons stand below the text";
  EXPECT_EQ(font.top, print.top);
  EXPECT_GT(font.left, close.right) << "the font button stands past Close";

  // Handles the waiting messages, painting among them, before the picture is taken.
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(w->hwnd(), "systest_report_window");
  // Asserted because the checks below read the picture's points.
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // Black text in the header strip, in the editor and on the buttons.
  EXPECT_TRUE(zevtest::holds(p, RECT{0, strip.top, strip.right, strip.bottom}, RGB(0, 0, 0), 20));
  EXPECT_TRUE(zevtest::holds(p, RECT{0, editor.top, editor.right / 2, editor.top + 40}, RGB(0, 0, 0), 20));
  EXPECT_TRUE(zevtest::holds(p, print, RGB(0, 0, 0), 10));
  EXPECT_TRUE(zevtest::holds(p, font, RGB(0, 0, 0), 5));
  // Calls the handler directly and must stay last, since the window is freed by it.
  w->closeClicked(nullptr);
  EXPECT_FALSE(alive) << "a report window frees itself on Close";
}

TEST_F(ReportWindow, SetReportKeepsTheFirstTenTabStops) {
  SystemTestReportWin* w = report();
  const std::vector<int32_t> twelve = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
  EXPECT_EQ(w->setReport("Other", "H", 1, "x\ty", twelve.data(), 12), 1);
  // Twelve stops go in with a count of 12; 5 to 50 are kept, 55 and 60 dropped, and the call still
  // succeeds with 1.
  EXPECT_EQ(w->tabStops(), std::vector<int32_t>(twelve.begin(), twelve.begin() + 10));
  EXPECT_EQ(textOf(w), "Other");
  EXPECT_EQ(textOf(w->editor()), "x\ty");
  w->free();
}

TEST_F(ReportWindow, CopyTakesTheSelectionOrTheWholeStoredText) {
  SystemTestReportWin* w = report();
  // Five characters are just "Row 1", the part before the first tab; a copied selection comes
  // without the header.
  w->editor()->select(0, 5);
  w->copyButton()->click();
  EXPECT_EQ(clipboardText(), "Row 1");

  // The editor holds a shortened copy; Copy still gives the whole text.
  w->setText("short");
  EXPECT_LT(w->textLength(), static_cast<int>(w->reportText().size()));
  // Moving the caret leaves nothing selected, which makes Copy take the whole report.
  w->editor()->setCaret(0);
  w->copyButton()->click();
  EXPECT_EQ(clipboardText(), "Header one\r\nHeader two\r\n" + reportLines(5));
  w->free();
}

TEST_F(ReportWindow, ThreeFontClicksComeBackToTheFirstFontAndWidth) {
  SystemTestReportWin* w = report();
  RECT r0{};
  w->getRel(r0);
  const HFONT f0 = w->editor()->getFont();
  std::vector<int> widths;
  for (int i = 0; i < 3; ++i) {
    w->fontButton()->click();
    RECT r{};
    w->getRel(r);
    widths.push_back(r.right - r.left);
    // The index runs 1, 2, 0, so three clicks make a full round.
    EXPECT_EQ(systest::reportFontIndex(), (i + 1) % 3);
  }
  EXPECT_GT(widths[0], r0.right - r0.left) << "the 10-point font is wider";
  EXPECT_EQ(widths[2], r0.right - r0.left);
  // The same font handle is expected, not just a font of the same size.
  EXPECT_EQ(w->editor()->getFont(), f0);
  w->free();
}

TEST_F(ReportWindow, EscapeClosesAndTheFocusStepsWrapBothWays) {
  SystemTestReportWin* w = report();
  VWeakRef<SystemTestReportWin> alive(w);
  w->givenFocus();
  EXPECT_EQ(GetFocus(), w->editor()->hwnd());
  // Creation order: header strip, editor, "Print...", "Copy", "Close", the
  // font button; both ends wrap.
  w->prevChildFocus(w->editor());
  EXPECT_EQ(GetFocus(), w->headerStrip()->hwnd());
  w->prevChildFocus(w->headerStrip());
  EXPECT_EQ(GetFocus(), w->fontButton()->hwnd()) << "back from the first child wraps to the last";
  w->nextChildFocus(w->fontButton());
  EXPECT_EQ(GetFocus(), w->headerStrip()->hwnd()) << "on from the last child wraps to the first";
  w->nextChildFocus(w->editor());
  EXPECT_EQ(GetFocus(), w->printButton()->hwnd());
  // A child that refuses the focus is passed over.
  w->copyButton()->enableBool(false);
  w->nextChildFocus(w->printButton());
  EXPECT_EQ(GetFocus(), w->closeButton()->hwnd());

  // Escape where the focus is, in the editor.
  w->givenFocus();
  SendMessage(w->editor()->hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
  // A real key press sends both messages. The window is used again here, so it must still be alive
  // after the key-down; what was posted is then handled by the pump before the check.
  SendMessage(w->editor()->hwnd(), WM_CHAR, 27, 1);
  platform::pumpMessages();
  EXPECT_FALSE(alive);
}

TEST_F(ReportWindow, AReportPrintsHeaderRuleEndAndPageLabel) {
  // Empty text leaves just the parts that the page itself adds.
  SystemTestReportWin* w = report("");
  // A start value that is no page result, so a page that was not printed cannot pass as 0.
  int32_t result = -2;
  const auto steps = charttest::recordDrawing(
      [&](VPort& port, VRectangle&) {
        VRectangle page(20, 20, 760, 1000);
        result = w->printPage(&port, &page, 1);
      },
      800, 1040);
  EXPECT_EQ(result, 0) << "one page";
  std::vector<std::string> texts;
  int rules = 0;
  for (const MetaStep& s : steps) {
    if (s.kind == MetaStep::Kind::TextAt) texts.push_back(s.text);
    if (s.kind == MetaStep::Kind::Line) ++rules;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Header one", "Header two", app::idText(5744), "Page 1"}));
  EXPECT_EQ(rules, 1);
  w->free();
}

TEST_F(ReportWindow, ATwoPageReportPrintsToPdf) {
  const std::string pdf = tmp.file("report.pdf");
  // The report printer is set to write to the file, so the click below prints without a real
  // printer.
  pdfSetup(*app::printSettings().reportPrinter, PRINT_SINGLE, pdf, 300);
  // Ninety rows are more than one page holds and fit on two.
  const std::string text = reportLines(90);
  SystemTestReportWin* w = report(text.c_str());
  w->printButton()->click();
  EXPECT_EQ(printDialogs, 1);
  // The file must be there before it is rendered, and the page count is asserted before the pages
  // are looked at.
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 50, "systest_report_print", pages));
  ASSERT_EQ(pages.size(), 2u);
  for (const zevtest::Picture& p : pages) {
    EXPECT_TRUE(zevtest::notBlank(p, 0.001));
    // Text at the top (the header) and the page label at the bottom.
    EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, p.width, p.height / 6}, RGB(0, 0, 0), 20));
    EXPECT_TRUE(zevtest::holds(p, RECT{0, p.height * 9 / 10, p.width, p.height}, RGB(0, 0, 0), 5));
  }
  w->free();
}

TEST_F(ReportWindow, TheSystemTestWindowShowsThePlotAndItsViews) {
  app::StatusMonitors monitors;
  // "Close" on this window goes through the main monitors, so they have to be registered before
  // the window is used.
  app::StatusMonitors::setMain(&monitors);
  // The factory comes before the first show, because it is what makes the window.
  monitors.setReportFactory(&systest::makeSystemTestReport);
  auto p = plot();
  monitors.ShowSystemTestReport(true, p.get());
  auto* handle = dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport());
  ASSERT_NE(handle, nullptr);
  SystemTestReportWin* w = handle->window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(p->reportWindow, w);
  EXPECT_EQ(textOf(w), app::idText(5154));
  VStream summary;
  // The same builder with heading 1 must give exactly what the editor shows.
  p->buildSummary(summary, 1);
  EXPECT_EQ(textOf(w->editor()), summary.str());
  EXPECT_EQ(textOf(w->viewButton()), app::idText(5105));
  RECT strip{};
  w->headerStrip()->getRel(strip);
  EXPECT_EQ(strip.bottom - strip.top, 0) << "no header strip in the summary";

  // One click changes four things together: the text, the header strip, the button's label and the
  // strip's height.
  w->viewButton()->click();
  VStream list;
  p->buildTradeList(list);
  EXPECT_EQ(textOf(w->editor()), list.str());
  EXPECT_EQ(textOf(w->headerStrip()), app::idText(5732));
  EXPECT_EQ(textOf(w->viewButton()), app::idText(5104));
  w->headerStrip()->getRel(strip);
  EXPECT_GT(strip.bottom - strip.top, 0);
  platform::pumpMessages();
  const zevtest::Picture pic = zevtest::saveWindowPicture(w->hwnd(), "systest_trade_list_window");
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::holds(pic, strip, RGB(0, 0, 0), 20)) << "the column headings show";

  // Copy without a selection: the headings and the whole trade list.
  w->editor()->setCaret(0);
  w->copyButton()->click();
  EXPECT_EQ(clipboardText(), app::idText(5732) + "\r\n" + list.str());

  // setReport does nothing on this window.
  EXPECT_EQ(w->setReport("x", "y", 1, "z", nullptr, 0), 0);

  // The plot goes: the window says so.
  p.reset();
  EXPECT_EQ(textOf(w->editor()), systest::kNoSystemTestInfo);

  // Close goes through the frame, which forgets the window.
  VWeakRef<SystemTestReportWin> alive(w);
  w->closeButton()->click();
  EXPECT_FALSE(alive);
  EXPECT_EQ(monitors.testReport(), nullptr);
  // The monitors are a local, so the main pointer is cleared before they go.
  app::StatusMonitors::setMain(nullptr);
}

TEST_F(ReportWindow, PlaceAndFontSurviveTheSettingsFile) {
  app::StatusMonitors monitors;
  app::StatusMonitors::setMain(&monitors);
  monitors.setReportFactory(&systest::makeSystemTestReport);
  // Without a plot the window still opens, with the text for no information.
  monitors.ShowSystemTestReport(true, nullptr);
  SystemTestReportWin* w = dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport())->window();
  EXPECT_EQ(textOf(w->editor()), systest::kNoSystemTestInfo);
  w->fontButton()->click();
  // The move comes after the font click, since a font click also changes the window's width.
  w->move(60, 70, 500, 300);
  RECT placed{};
  w->getAbs(placed);
  // Hiding the window is what stores its place in the settings, so it comes before the rectangle
  // is compared and the file written.
  monitors.ShowSystemTestReport(false, nullptr);
  EXPECT_EQ(appSettingsArchive.testReportRect,
            (app::SettingsRect{placed.left, placed.top, placed.right, placed.bottom}));

  const std::string file = programDir + "/Z32.CFG";
  std::string error;
  ASSERT_TRUE(appSettingsArchive.write(file, VPathString(programDir.c_str()), &error)) << error;
  // A second settings object is filled from the file, so the values cannot simply be those still
  // in memory.
  app::ProgramSettings back;
  ASSERT_EQ(back.read(file, VPathString(programDir.c_str())), app::ProgramSettings::ReadResult::Read);
  EXPECT_EQ(back.testReportRect, appSettingsArchive.testReportRect);
  // The one font click above took the index from 0 to 1.
  EXPECT_EQ(back.testReportSetting, 1);

  // A new window takes the place again.
  monitors.ShowSystemTestReport(true, nullptr);
  // The old pointer is dead after the hide, so the window is fetched again.
  w = dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport())->window();
  RECT again{};
  w->getAbs(again);
  EXPECT_EQ(again.left, placed.left);
  EXPECT_EQ(again.right - again.left, placed.right - placed.left);
  monitors.ShowSystemTestReport(false, nullptr);
  app::StatusMonitors::setMain(nullptr);
}

}  // namespace
