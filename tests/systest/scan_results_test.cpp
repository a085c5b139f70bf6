// The scan's results as a person sees them: the results window with its
// summary header and findings (its picture checked), "ZUZEVAVA.LOG" when it
// closes and the results command showing it again, the overflow file at
// the end of a long run, and the printed report through pdftoppm.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/path.h"
#include "platform/vcl/vstream.h"
#include "platform/win32/message.h"
#include "platform/wincore/file_open.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printing_env.h"
#include "studies/dialogs/scan_settings.h"
#include "support/pictures.h"
#include "systest/ruverudav.h"
#include "systest/system_test_report_win.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the carriage returns and the closing zero byte that the tests compare. A file
// that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string textOf(const VWindow* w) {
  VString s;
  w->getText(s);
  return s.str();
}

// A scan of two securities with one chart file, ready to make headers and show results. The scan
// only points at setup, and setup at files, so they are declared in that order and outlive it. The
// results window is reached through a static call, not through the scan, and so can outlast the
// object that opened it.
class ScanResults : public printtest::PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    files.add(new VPathString("a.cht"));
    setup.chartFiles = &files;
    setup.scanPriceVolumeChanges = 1;
    setup.scanSecurityList = 1;
    setup.closeChange = 0.1f;
    scan.setupRecord = &setup;
    scan.securityCount = 2;
  }
  void TearDown() override {
    // A test may leave the window open. It is closed while the environment still stands, so the
    // next test starts without one.
    if (SystemTestReportWin* w = RuverUdav::resultsWindow()) w->close();
    // The list does not free its entries by itself here; the path added in SetUp is released by
    // this call.
    files.freeContents();
    PrintingTest::TearDown();
  }
  std::string resultsFile() const { return platform::path::join(g_appDir.str(), systest::kResultsFile); }
  VOrdCollect files;
  studies::ScanSettings setup;
  RuverUdav scan;
};

// One chart line and two hits, each ended by a line break. The window, the file and the reopened
// window must all give back exactly this text.
const char* kFindings =
    "CHART NAME - [Known]\r\n01/20/98 [KNOWN] Close + up 20.00% from 10.0000 to 12.0000\r\n"
    "01/20/98 [OTHER] Close - down 15.00% from 20.0000 to 17.0000\r\n";

TEST_F(ScanResults, TheWindowShowsTheHeaderAndTheHitLinesAndTheFileKeepsThem) {
  const std::string header = scan.summaryHeader(2);
  scan.showResults(kFindings, header.c_str());
  SystemTestReportWin* w = RuverUdav::resultsWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(textOf(w), app::idText(systest::kIdsResultsCaption));
  EXPECT_EQ(textOf(w->editor()), kFindings);
  VString shownHeader;
  w->getHeaderText(shownHeader);
  EXPECT_NE(shownHeader.str().find("Price and volume changes: yes"), std::string::npos) << shownHeader.str();
  // The window paints when its messages are handled, so the picture is taken only after they are.
  platform::pumpMessages();
  const zevtest::Picture pic = zevtest::saveWindowPicture(w->hwnd(), "scan_results");
  ASSERT_TRUE(zevtest::notBlank(pic)) << pic.error;
  auto boxOf = [&](VWindow* child) {
    RECT r{0, 0, 0, 0};
    child->getRel(r);
    return r;
  };
  const RECT strip = boxOf(w->headerStrip()), editor = boxOf(w->editor());
  EXPECT_GT(strip.bottom - strip.top, 40) << "six header lines";
  const COLORREF ink = RGB(0, 0, 0);
  EXPECT_GT(pic.count(ink, &strip), 100) << "the summary header's text";
  // The two hit lines fill the editor's top and leave its lower part empty.
  const int lineHeight = (strip.bottom - strip.top) / 6;
  const RECT hitLines{editor.left, editor.top, editor.right, editor.top + 3 * lineHeight + 4};
  // Inside the border, short of the scroll bar.
  const RECT below{editor.left + 3, editor.top + 5 * lineHeight, editor.right - 24, editor.bottom - 3};
  EXPECT_GT(pic.count(ink, &hitLines), 100) << "the header and hit lines";
  EXPECT_EQ(pic.count(ink, &below), 0) << "nothing under the findings";

  // Closing writes header, text and one zero byte.
  VString h;
  // The header must be read before the close, since the window is gone afterwards.
  w->getHeaderText(h);
  w->close();
  EXPECT_EQ(RuverUdav::resultsWindow(), nullptr);
  const std::string bytes = slurp(resultsFile());
  // The zero byte is added as a counted string, because a plain literal would end before it.
  EXPECT_EQ(bytes, h.str() + kFindings + std::string(1, '\0'));

  // The results command shows the same six header lines and text again.
  RuverUdav later;
  EXPECT_EQ(later.showLastResults(), 1);
  SystemTestReportWin* again = RuverUdav::resultsWindow();
  ASSERT_NE(again, nullptr);
  VString h2;
  again->getHeaderText(h2);
  EXPECT_EQ(h2.str(), h.str());
  EXPECT_EQ(textOf(again->editor()), kFindings);
  EXPECT_EQ(later.overflowWritten, 1);
}

TEST_F(ScanResults, WithoutAFileTheResultsSayThereAreNone) {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing. Without the file the command
  // still returns 1 and opens a window, with the notice in the header and no text.
  fs::remove(resultsFile(), ec);
  EXPECT_EQ(scan.showLastResults(), 1);
  SystemTestReportWin* w = RuverUdav::resultsWindow();
  ASSERT_NE(w, nullptr);
  VString h;
  w->getHeaderText(h);
  EXPECT_NE(h.str().find("No scan results are kept."), std::string::npos) << h.str();
  EXPECT_EQ(textOf(w->editor()), "");
}

TEST_F(ScanResults, ALongReportEndsWithWhereTheWholeOfItIs) {
  std::vector<std::string> opened;
  // Catches the request to open a file, so no outside program starts and the test can see what
  // would have been opened.
  platform::ScopedFileOpener opener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // The overflow file is emptied before the first piece, otherwise text from an earlier run would
  // stand ahead of this one.
  scan.resetOverflowFile();
  VStream report;
  std::string all;
  // Each piece is 20006 bytes, 80024 in all, with its own number and letter so that a lost or
  // swapped piece shows. The scan is given the chance to move text out after every write, while
  // all keeps an independent copy.
  for (int k = 0; k < 4; ++k) {
    const std::string piece = "[S" + std::to_string(k) + "]" + std::string(20000, char('a' + k)) + "\r\n";
    all += piece;
    report.write(piece);
    scan.reportFull(report);
  }
  ASSERT_EQ(scan.overflowWritten, 1);
  // The answer has to be in place before the report is settled, because the question comes up
  // inside that call.
  onBox = [](const printtest::Box&) -> INT_PTR { return IDNO; };
  // Taken before settling, which adds the notice. The stream must afterwards hold this last part
  // plus the notice, while the file holds everything.
  const std::string rest = report.str();
  scan.settleOverflowFile(report);
  EXPECT_EQ(slurp(scan.overflowPath()), all) << "the whole report in order";
  const std::string notice = app::idText(systest::kIdsReportTooLong) +
                             app::formatMessage(app::idText(systest::kIdsOverflowNotice),
                                                {app::fmt::arg(scan.overflowPath().c_str())});
  EXPECT_EQ(report.str(), rest + notice);
  ASSERT_EQ(boxes.size(), 1u) << "asked whether to open it";
  EXPECT_NE(boxes[0].text.find(scan.overflowPath()), std::string::npos);
  EXPECT_TRUE(opened.empty()) << "No opens nothing";
  // Settling again with Yes takes the other branch, and the opener receives the overflow file.
  onBox = [](const printtest::Box&) -> INT_PTR { return IDYES; };
  VStream again("more\r\n");
  scan.settleOverflowFile(again);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("scanover.txt"), std::string::npos) << opened[0];
  // The window shows the last part with the notice.
  scan.showResults(report.str().c_str(), scan.summaryHeader(0).c_str());
  const std::string shown = textOf(RuverUdav::resultsWindow()->editor());
  // The last occurrence of the notice starts exactly its own length before the end, so nothing
  // follows it.
  EXPECT_EQ(shown.rfind(notice), shown.size() - notice.size());
}

// Nothing was moved out, so settling adds no notice and asks no question. The size check also
// proves that the reset creates the file, since file_size throws when there is none.
TEST_F(ScanResults, AShortReportLeavesTheOverflowFileEmptyAndAsksNothing) {
  scan.resetOverflowFile();
  VStream report(kFindings);
  scan.settleOverflowFile(report);
  EXPECT_EQ(report.str(), kFindings);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(fs::file_size(scan.overflowPath()), 0u);
}

TEST_F(ScanResults, TheReportPrintsToPdf) {
  const std::string pdf = tmp.file("scan.pdf");
  pdfSetup(*app::printSettings().reportPrinter, PRINT_SINGLE, pdf, 300);
  std::string text = kFindings;
  // These 80 hits and the two in the findings make the 82 given to the header. With the chart line
  // that is 83 lines, enough to need a second page.
  for (int i = 0; i < 80; ++i) text += "01/20/98 [SEC" + std::to_string(i) + "] Close + up 12.00% from 10 to 11.2\r\n";
  scan.showResults(text.c_str(), scan.summaryHeader(82).c_str());
  SystemTestReportWin* w = RuverUdav::resultsWindow();
  ASSERT_NE(w, nullptr);
  // The scan's end prints without asking.
  EXPECT_TRUE(w->printClicked(nullptr));
  // The printer set up above is used directly, so no print dialog may have been counted.
  EXPECT_EQ(printDialogs, 0);
  ASSERT_TRUE(fs::exists(pdf));
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 50, "scan_report_print", pages));
  ASSERT_GE(pages.size(), 2u);
  for (const zevtest::Picture& p : pages) {
    EXPECT_TRUE(zevtest::notBlank(p, 0.001));
    // The top sixth is checked on each page, not just the first, so a header missing from a later
    // page fails the test.
    EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, p.width, p.height / 6}, RGB(0, 0, 0), 20)) << "the header on top";
  }
}

}  // namespace
