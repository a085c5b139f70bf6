// Print jobs page by page into PDF files, the cancel dialog and cancelling.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/msgbox.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/window.h"
#include "printing_env.h"

namespace {

using printtest::PrintingTest;

// A page painter: answers from its script and draws a one-inch black square
// whose place along the page says the page number.
class Painter : public VObject {
 public:
  explicit Painter(std::vector<int16_t> script) : script_(std::move(script)) {}

  int16_t paint(VPort* port, VRectangle* page, int32_t number) {
    pages.push_back(number);
    rects.push_back(*page);
    if (printer && printer->cancelDialog()) {
      Printcancel* c = printer->cancelDialog();
      lines.push_back({c->title(), c->line(Printcancel::kTopLine), c->line(Printcancel::kMiddleLine),
                       c->line(Printcancel::kBottomLine)});
    }
    const int32_t inch = port->pixelsPerInch();
    VBrush black(0x000000);
    port->useBrush(&black);
    VRectangle square(page->x() + (number - 1) * inch * 3 / 2, page->y() + inch, inch, inch);
    port->fillRegion(&square);
    port->useBrush(nullptr);
    if (during) during(number);
    const size_t i = pages.size() - 1;
    return i < script_.size() ? script_[i] : 0;
  }

  std::vector<int32_t> pages;
  std::vector<VRectangle> rects;
  std::vector<std::array<std::string, 4>> lines;
  PrinterExt* printer = nullptr;
  std::function<void(int32_t)> during;

 private:
  std::vector<int16_t> script_;
};

bool havePdftoppm() { return std::system("command -v pdftoppm >/dev/null 2>&1") == 0; }

// One page of a PDF as a grey image at 20 dots per inch (8.5 x 11 inches:
// 170 x 220 pixels).
struct Grey {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  // Dark pixels' share of a square of side s (pixels) at (x, y).
  double dark(int x, int y, int s) const {
    int n = 0, all = 0;
    for (int j = y; j < y + s && j < h; ++j)
      for (int i = x; i < x + s && i < w; ++i, ++all) n += px[size_t(j) * size_t(w) + size_t(i)] < 128;
    return all ? double(n) / all : 0;
  }
};
Grey renderPage(const std::string& pdf, int page, const std::string& out) {
  const std::string cmd = "pdftoppm -r 20 -gray -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) +
                          " '" + pdf + "' '" + out + "'";
  Grey g;
  if (std::system(cmd.c_str()) != 0) return g;
  std::ifstream in(out + ".pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> g.w >> g.h >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255) return Grey{};
  g.px.resize(size_t(g.w) * size_t(g.h));
  in.read(reinterpret_cast<char*>(g.px.data()), std::streamsize(g.px.size()));
  return g;
}

int pdfPages(const std::string& pdf) {
  const std::string cmd = "pdfinfo '" + pdf + "' 2>/dev/null | awk '/^Pages:/ {print $2}'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int n = -1;
  if (std::fscanf(p, "%d", &n) != 1) n = -1;
  pclose(p);
  return n;
}

using PrintJobs = PrintingTest;

TEST_F(PrintJobs, PagesUntilThePainterStopsAndAgainFromOneOnALaterCall) {
  const std::string pdf = tmp.file("job.pdf");
  PrinterExt printer;
  pdfSetup(printer, PRINT_SINGLE, pdf);
  // Another window of the program: no input while the job runs.
  HWND other = CreateWindowEx(0, "Static", "Other", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(other, nullptr);
  std::vector<bool> otherEaten, buttonEaten;
  Painter first({1, 1, 0});
  first.printer = &printer;
  first.during = [&](int32_t) {
    if (first.pages.size() == 2) {
      const std::string png = zevtest::artifactDir() + "/print-cancel-dialog.png";
      EXPECT_TRUE(platform::DialogSession(printer.cancelDialog()->hwnd()).savePng(png));
    }
    otherEaten.push_back(notifier->isEaten(other, WM_LBUTTONDOWN));
    buttonEaten.push_back(notifier->isEaten(printer.cancelDialog()->cancelButton()->hwnd(), WM_LBUTTONDOWN));
  };
  EXPECT_EQ(printer.printPages("Chart job", &first, &Painter::paint, PRINT_SINGLE, 0, nullptr, nullptr, PRINT_START_JOB),
            1);
  EXPECT_EQ(first.pages, (std::vector<int32_t>{1, 2, 3}));
  // A quarter inch inside the printable area of 600 dots per inch.
  ASSERT_EQ(first.rects.size(), 3u);
  EXPECT_EQ(first.rects[0].x(), 150);
  EXPECT_EQ(first.rects[0].y(), 150);
  EXPECT_EQ(first.rects[0].width(), 5100 - 300);
  EXPECT_EQ(first.rects[0].height(), 6600 - 300);
  // The job is still open: context and cancel dialog.
  EXPECT_NE(printer.getHndl(), nullptr);
  ASSERT_NE(printer.cancelDialog(), nullptr);
  EXPECT_TRUE(printer.cancelDialog()->takesInput());
  ASSERT_EQ(first.lines.size(), 3u);
  EXPECT_EQ(first.lines[1][0], "Chart job");
  EXPECT_EQ(first.lines[1][1], app::idText(app::kIdsCancelTop));
  EXPECT_EQ(first.lines[1][2], app::idText(app::kIdsPageText) + "2");
  EXPECT_EQ(first.lines[1][3], "PDF On FILE:");

  Painter more({0});
  EXPECT_EQ(printer.printPages("Chart job", &more, &Painter::paint, PRINT_SINGLE, 0, nullptr, nullptr, PRINT_END_JOB), 1);
  EXPECT_EQ(more.pages, (std::vector<int32_t>{1}));
  EXPECT_EQ(printer.getHndl(), nullptr);
  EXPECT_EQ(printer.cancelDialog(), nullptr);
  EXPECT_EQ(otherEaten, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(buttonEaten, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(notifier->isEating());
  DestroyWindow(other);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::filesystem::copy_file(pdf, zevtest::artifactDir() + "/printing-job.pdf",
                             std::filesystem::copy_options::overwrite_existing);

  if (!havePdftoppm()) GTEST_SKIP() << "poppler-utils are not installed";
  EXPECT_EQ(pdfPages(pdf), 4);
  // Page 2: the square of page number 2 (1.5 inches to the right), not that of 1.
  const Grey g = renderPage(pdf, 2, tmp.file("page2"));
  ASSERT_EQ(g.w, 170);
  const int margin = 5, inch = 20;
  EXPECT_GT(g.dark(margin + inch * 3 / 2 + 3, margin + inch + 3, inch - 6), 0.95);
  EXPECT_LT(g.dark(margin + 3, margin + inch + 3, inch - 6), 0.05);
  // The last page was painted by the second call, as its page 1.
  const Grey last = renderPage(pdf, 4, tmp.file("page4"));
  EXPECT_GT(last.dark(margin + 3, margin + inch + 3, inch - 6), 0.95);
}

TEST_F(PrintJobs, APainterFailureEndsTheJobAtOnce) {
  const std::string pdf = tmp.file("failed.pdf");
  PrinterExt printer;
  pdfSetup(printer, PRINT_SINGLE, pdf, 300);
  Painter painter({1, -1, 1});
  EXPECT_EQ(printer.printPages(nullptr, &painter, &Painter::paint, PRINT_SINGLE, 0, nullptr, nullptr,
                               PRINT_START_JOB | PRINT_END_JOB),
            0);
  EXPECT_EQ(painter.pages, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(painter.rects[0].x(), 75);  // a quarter inch at 300 dots per inch
  EXPECT_EQ(printer.getHndl(), nullptr);
  EXPECT_EQ(printer.cancelDialog(), nullptr);
  EXPECT_EQ(printer.jobName().gets(), std::string(app::kDefaultJobName));
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

// With PRINT_END_ON_FAILURE a failed job keeps the pages printed before the
// failure: a painter's -1, a page the printer cannot start or end, a printer
// that reports no resolution (nothing printed yet, so no file).
TEST_F(PrintJobs, AJobEndedOnFailureKeepsThePagesPrintedBeforeIt) {
  const struct {
    const char* name;
    std::vector<int16_t> answers;
    platform::gdi::PrinterFaults faults;
    int pages;  // in the file; 0: none written
    std::vector<int32_t> painted;
  } cases[] = {
      {"a painter's failure", {1, -1, 1}, {}, 2, {1, 2}},
      {"a page that cannot start", {1, 1, 1}, {3, false}, 2, {1, 2}},
      {"no resolution", {1, 1, 1}, {0, true}, 0, {}},
      {"a page that cannot end", {1, 1, 1}, {0, false, 2}, 2, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = tmp.file(std::string("ended-") + std::to_string(&c - cases) + ".pdf");
    PrinterExt printer;
    pdfSetup(printer, PRINT_SINGLE, pdf, 100);
    Painter painter(c.answers);
    const platform::gdi::PrinterFaults before = platform::gdi::setPrinterFaults(c.faults);
    const int16_t r = printer.printPages(nullptr, &painter, &Painter::paint, PRINT_SINGLE, 0, nullptr, nullptr,
                                         PRINT_START_JOB | PRINT_END_JOB | PRINT_END_ON_FAILURE);
    platform::gdi::setPrinterFaults(before);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(painter.pages, c.painted);
    EXPECT_EQ(printer.getHndl(), nullptr);
    EXPECT_EQ(printer.cancelDialog(), nullptr);
    if (c.pages) {
      EXPECT_EQ(pdfPages(pdf), c.pages);
    } else {
      EXPECT_FALSE(std::filesystem::exists(pdf));
    }
  }
}

TEST_F(PrintJobs, CancelAsksOnceAndYesStopsTheJob) {
  const std::string pdf = tmp.file("cancelled.pdf");
  PrinterExt printer;
  pdfSetup(printer, PRINT_SINGLE, pdf);
  // The first answer is No: the job goes on; the second is Yes.
  int questions = 0;
  onBox = [&](const printtest::Box& b) -> INT_PTR {
    if (b.text != app::idText(app::kIdsCancelQuestion)) return IDOK;
    ++questions;
    // A second click while the question is open asks nothing.
    EXPECT_EQ(printer.cancelDialog()->cancelPrint(), 1);
    return questions == 1 ? IDNO : IDYES;
  };
  Painter painter({1, 1, 1, 1, 0});
  painter.during = [&](int32_t page) {
    if (page == 1 || page == 2) {
      // The Cancel button, as the user clicks it.
      printer.cancelDialog()->cancelButton()->click();
      EXPECT_EQ(PrintContinues(), page == 1 ? 1 : 0);
    }
  };
  SetMsgBoxQuiet(1);  // the question is asked even while boxes are logged
  EXPECT_EQ(printer.printPages("Cancel me", &painter, &Painter::paint, PRINT_SINGLE, 0, nullptr, nullptr,
                               PRINT_START_JOB | PRINT_END_JOB),
            0);
  EXPECT_EQ(MsgBoxQuiet(), 1);
  SetMsgBoxQuiet(0);
  EXPECT_EQ(questions, 2);
  // After Yes the spooler abandons the job at the end of page 2.
  EXPECT_EQ(painter.pages, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(printer.getHndl(), nullptr);
  EXPECT_EQ(printer.cancelDialog(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(PrintJobs, TheAbortProcedureAsksAboutSpoolerErrors) {
  app::setPrintContinues(1);
  EXPECT_EQ(abortProc(nullptr, 0), TRUE);  // no question without an error
  EXPECT_TRUE(boxes.empty());
  onBox = [](const printtest::Box&) -> INT_PTR { return IDNO; };
  EXPECT_EQ(abortProc(nullptr, SP_OUTOFDISK), FALSE);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, app::idText(app::kIdsSpoolerQuestionDisk));
  EXPECT_EQ(PrintContinues(), 0);
  EXPECT_EQ(abortProc(nullptr, 0), FALSE);  // stopped: no more questions
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(PrintJobs, UnusableSetUpsAreFreedWithAMessage) {
  PrinterExt printer;
  // A device mode without the printer's names: freed, the default printer used.
  printer.setSetup(PRINT_BATCH, app::newBlock(app::DevMode{}.encode()), nullptr);
  EXPECT_EQ(printer.openDC(1, PRINT_BATCH), 1);
  EXPECT_NE(printer.getHndl(), nullptr);
  EXPECT_EQ(printer.devMode(PRINT_BATCH), nullptr);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{app::idText(app::kIdsPrinterUnusable)});
  printer.openDC(0, PRINT_BATCH);
  EXPECT_EQ(printer.getHndl(), nullptr);
  // A printer that is gone: no context, the set-up freed.
  boxes.clear();
  printer.setSetup(PRINT_SINGLE, nullptr, app::newBlock(app::DevNames{"ZEVPRINT", "Gone", "CUPS:"}.encode()));
  EXPECT_EQ(printer.printPages(nullptr, nullptr, nullptr, PRINT_SINGLE, 0, nullptr, nullptr, PRINT_START_JOB), 0);
  EXPECT_EQ(printer.devNames(PRINT_SINGLE), nullptr);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{app::idText(app::kIdsPrinterUnusable), app::idText(app::kIdsNoPrinter)}));
}

}  // namespace
