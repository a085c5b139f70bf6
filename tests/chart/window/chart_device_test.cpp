// The chart drawn on a device: a 300-dpi PDF page rendered with pdftoppm
// and looked at where the chart put its panes, in colour and in black and
// white, with the chart's switches and screen colours as before.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_kit.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/plot_kit.h"
#include "chart/report_pages.h"
#include "frame_env.h"
#include "secdb/derived/securityloader.h"
#include "platform/win32/modal.h"
#include "shell/msgbox.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/printer_ext.h"
#include "shell/printing/printer_setup.h"
#include "support/pdf_printer.h"
#include "support/pictures.h"

namespace {

using charttest::Kind;

class ChartDeviceTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    folder = tmp.file("data/device");
    ASSERT_TRUE(charttest::writeAll(folder));
    auto* record = new DateRange;
    record->securities.push_back(charttest::load(*appSecurityLoader, folder, Kind::Daily));
    Security* s = record->securities.front();
    record->start = s->recordDate(0);
    record->end = s->recordDate(s->recordCount - 1);
    window = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
    pump();
    chart = window->getChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->getGraphs().size(), 2u);
    price = chart->getGraphWindows().front()->getPlots().front();
    price->setColor(kPriceColor, 1);
  }
  void TearDown() override {
    if (window) window->free();
    pump();
    ChartMdi::resetPeriodTable();
    FrameTest::TearDown();
  }
  // The chart on a 300-dpi page of 150 x 100 mm, a margin of 60 pixels.
  bool print(const std::string& name, zevtest::Picture& picture) {
    charttest::PdfPage page(150.0, 100.0, 300);
    EXPECT_TRUE(page.ok());
    VPort port(&page);
    EXPECT_TRUE(port.open());
    int32_t w = 0, h = 0;
    page.sizeOfImage(&w, &h);
    VRectangle area(60, 60, w - 120, h - 120);
    EXPECT_EQ(chart->drawOnDevice(&port, &area), 1);
    chart->printing = 0;  // the job's to clear
    port.close();
    EXPECT_TRUE(page.finish());
    std::vector<zevtest::Picture> pages;
    if (!zevtest::renderPdf(page.path(), 300, name, pages) || pages.size() != 1) return false;
    picture = pages[0];
    return true;
  }
  static RECT rectOf(const VRectangle& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
  static constexpr COLORREF kPriceColor = RGB(200, 30, 40);
  std::string folder;
  ChartMdi* window = nullptr;
  Chart* chart = nullptr;
  Plot* price = nullptr;
};

TEST(ChartDeviceMetrics, LineHeightAndFirstFontSizeFollowTheDevice) {
  struct Line {
    int32_t py, line;
  } lines[] = {{300, 60}, {600, 118}, {72, 15}, {0, 1}};
  for (const Line& l : lines) EXPECT_EQ(Chart::deviceLineHeight(l.py), l.line) << l.py;
  struct Font {
    int32_t height, py, points;
  } fonts[] = {{420, 300, 7}, {449, 300, 7}, {450, 300, 8}, {674, 300, 8}, {675, 300, 9}, {3000, 300, 9}, {100, 0, 9}};
  for (const Font& f : fonts) EXPECT_EQ(Chart::deviceFontStart(f.height, f.py), f.points) << f.height << '/' << f.py;
}

TEST_F(ChartDeviceTest, TheChartFillsThePageInItsColoursAndTheScreenKeepsThem) {
  VRectangle none;
  EXPECT_EQ(chart->drawOnDevice(nullptr, &none), 0);
  chart->createDataWindow(chart);
  window->layoutChart();
  pump();
  const COLORREF background = chart->getBackgroundColor();
  const int16_t grid = chart->showGrid, mono = chart->monochrome;
  Security* s = chart->getSecurities().front();
  zevtest::Picture page;
  ASSERT_TRUE(print("chart-device-colour", page));
  // The price pane's plot area, as the device layout placed it.
  GraphWindow* pricePane = chart->getGraphWindows().front();
  const RECT plot = rectOf(pricePane->drawRect);
  EXPECT_GT(plot.right - plot.left, 1000);
  EXPECT_TRUE(zevtest::holds(page, plot, kPriceColor, 200));
  // Nothing of the price outside the output rectangle.
  const RECT margin{0, 0, page.width, 50};
  EXPECT_EQ(page.count(kPriceColor, &margin), 0);
  // The frame is filled with the chart's background.
  if (background != RGB(255, 255, 255)) {
    const RECT corner{62, page.height - 75, 70, page.height - 68};
    EXPECT_TRUE(zevtest::holds(page, corner, background, 20));
  }
  // A data window at least 0.9 inch wide left of the panes.
  EXPECT_GE(plot.left - 60, 270);
  EXPECT_EQ(chart->showGrid, grid);
  EXPECT_EQ(chart->monochrome, mono);
  EXPECT_EQ(chart->getBackgroundColor(), background);
  EXPECT_EQ(price->getColor(), kPriceColor);
  EXPECT_EQ(s->notificationsHeld(), 0);
}

TEST_F(ChartDeviceTest, BlackAndWhiteDrawsBlackOnWhite) {
  ::RedrawWindow(window->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  const zevtest::Picture before = zevtest::saveWindowPicture(window->m_hWnd, "chart-device-mono-screen-before");
  ASSERT_GT(before.count(kPriceColor), 100);
  chart->monochrome = 1;
  zevtest::Picture page;
  ASSERT_TRUE(print("chart-device-mono", page));
  // The page was prepared without painting the screen: it went on showing
  // the chart as it was, in its colours, and paints it in them again.
  pump();
  const zevtest::Picture after = zevtest::saveWindowPicture(window->m_hWnd, "chart-device-mono-screen-after");
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  EXPECT_TRUE(after.pixels == before.pixels);
  window->layoutChart();
  ::RedrawWindow(window->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  const zevtest::Picture repainted = zevtest::saveWindowPicture(window->m_hWnd, "chart-device-mono-screen-repainted");
  EXPECT_GT(repainted.count(kPriceColor), before.count(kPriceColor) * 9 / 10);
  const RECT plot = rectOf(chart->getGraphWindows().front()->drawRect);
  EXPECT_EQ(page.count(kPriceColor), 0);
  EXPECT_TRUE(zevtest::holds(page, plot, RGB(0, 0, 0), 200));
  EXPECT_TRUE(zevtest::holds(page, plot, RGB(255, 255, 255), (plot.right - plot.left) * (plot.bottom - plot.top) / 2));
  // The value labels in black beside it, and no other colour anywhere.
  const RECT axis = rectOf(chart->getGraphs().front()->getVerticalAxis()->drawRect);
  EXPECT_TRUE(zevtest::holds(page, axis, RGB(0, 0, 0), 100));
  const RECT all{0, 0, page.width, page.height};
  EXPECT_EQ(page.count(RGB(0, 0, 0), &all) + page.count(RGB(255, 255, 255), &all), page.width * page.height);
  // Back in colour afterwards.
  EXPECT_EQ(chart->monochrome, 1);
  EXPECT_EQ(price->getColor(), kPriceColor);
}

}  // namespace

namespace {

TEST(ChartCells, ThePageIsCutByTheCountAndItsOrientation) {
  struct Case {
    int32_t count, index;
    bool landscape;
    int32_t columns, rows, column, row;
  } cases[] = {
      {1, 0, false, 1, 1, 0, 0},  {2, 1, false, 1, 2, 0, 1},   {4, 3, true, 2, 2, 1, 1},
      {6, 4, false, 2, 3, 0, 2},  {12, 11, false, 2, 6, 1, 5}, {24, 23, true, 6, 4, 5, 3},
      {24, 23, false, 4, 6, 3, 5}, {24, 25, false, 4, 6, 1, 0}, {0, 0, false, 1, 1, 0, 0},
      {-3, 2, false, 1, 1, 0, 0}, {101, 0, false, 12, 9, 0, 0},
  };
  for (const Case& c : cases) {
    const VRectangle page = c.landscape ? VRectangle(10, 20, 2400, 1200) : VRectangle(10, 20, 1200, 2400);
    VRectangle cell;
    ASSERT_EQ(ChartMdi::getCellRect(c.count, c.index, page, &cell), 1);
    const int32_t cw = page.width() / c.columns, ch = page.height() / c.rows;
    EXPECT_EQ(cell.x(), 10 + c.column * cw + 1) << c.count << '/' << c.index;
    EXPECT_EQ(cell.y(), 20 + c.row * ch + 1) << c.count << '/' << c.index;
    EXPECT_EQ(cell.width(), cw - c.columns) << c.count << '/' << c.index;
    EXPECT_EQ(cell.height(), ch - c.rows) << c.count << '/' << c.index;
  }
}

// While it lives, the program's one printer is a PDF printer writing to a
// file, and print jobs go on.
class PdfPrinting {
 public:
  PdfPrinting() { app::setPrintContinues(1); }
  ~PdfPrinting() { app::setPrintContinues(1); }

 private:
  zevtest::ScopedPdfPrinters printers_;
};

// The printer's single or batch set-up prints into the PDF file.
void printInto(PrinterExt* printer, int kind, const std::string& pdf, int dpi) {
  zevtest::printIntoPdf(*printer, int16_t(kind), pdf, dpi);
}

// Print Active Chart through the program's chart printer into a PDF file.
TEST_F(ChartDeviceTest, PrintingTheWindowGivesOnePdfPageInThePriceColour) {
  PdfPrinting pdfPrinting;
  PrinterExt* printer = window->printer();
  ASSERT_NE(printer, nullptr);
  const std::string pdf = tmp.file("chart-print.pdf");
  printInto(printer, PRINT_SINGLE, pdf, 300);
  app::PrintOptions options = printer->options();
  options.singleBlackWhite = 0;
  options.singleChart = 1;
  printer->setOptions(options);
  window->showPrintDialog = 0;
  const int16_t grid = chart->showGrid, mono = chart->monochrome;
  EXPECT_EQ(window->printChart(), 1) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(chart->printing, 0);
  EXPECT_EQ(chart->showGrid, grid);
  EXPECT_EQ(chart->monochrome, mono);
  EXPECT_EQ(window->layoutEnabled, 1);
  EXPECT_EQ(chart->getSecurities().front()->notificationsHeld(), 0);
  const RECT plot = rectOf(chart->getGraphWindows().front()->drawRect);
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 300, "chart-print", pages));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(zevtest::holds(pages[0], plot, kPriceColor, 200));
}

// System-test reports of the tests' own behind the chart's interface: the
// plots named have reports, each page a black square whose place along the
// page says the page's number over the job.
class Reports : public chart::ReportPages {
 public:
  bool hasReports(const Plot* plot) const override {
    return std::find(plots.begin(), plots.end(), plot) != plots.end();
  }
  int32_t paintPage(Plot* plot, VPort* port, VRectangle* rect, int32_t page) override {
    calls.emplace_back(plot, page);
    const int32_t inch = port->pixelsPerInch();
    VBrush black(0x000000);
    VBrush* old = port->useBrush(&black);
    VRectangle square(rect->x() + (page - 1) * inch, rect->y() + inch, inch / 2, inch / 2);
    port->fillRegion(&square);
    port->useBrush(old);
    const size_t i = calls.size() - 1;
    return i < answers.size() ? answers[i] : 0;
  }
  std::vector<Plot*> plots;
  std::vector<int32_t> answers;
  std::vector<std::pair<Plot*, int32_t>> calls;
};

// Print Active Chart with the chart and the reports switched on: the chart
// page, then the first plot's two report pages and the second's one, in one
// document; a report page that fails ends the job there.
TEST_F(ChartDeviceTest, TheReportsOfTheSystemTestsFollowTheChartInOneDocument) {
  PdfPrinting pdfPrinting;
  PrinterExt* printer = window->printer();
  ASSERT_NE(printer, nullptr);
  app::PrintOptions options = printer->options();
  options.singleBlackWhite = 0;
  options.singleChart = 1;
  options.singleSystemTestPages = 1;
  printer->setOptions(options);
  window->showPrintDialog = 0;
  Plot* volume = chart->getGraphWindows()[1]->getPlots().front();
  const struct {
    const char* name;
    std::vector<int32_t> answers;
    int16_t result;
    size_t calls, pages;
  } cases[] = {{"chart-reports", {1, 0, 0}, 1, 3, 4}, {"chart-report-fails", {-1}, 0, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    reports.plots = {price, volume};
    reports.answers = c.answers;
    chart::ReportPages* before = chart::setReportPages(&reports);
    const std::string pdf = tmp.file(std::string(c.name) + ".pdf");
    printInto(printer, PRINT_SINGLE, pdf, 100);
    const int16_t grid = chart->showGrid, mono = chart->monochrome;
    EXPECT_EQ(window->printChart(), c.result);
    chart::setReportPages(before);
    EXPECT_EQ(chart->printing, 0);
    EXPECT_EQ(chart->showGrid, grid);
    EXPECT_EQ(chart->monochrome, mono);
    EXPECT_EQ(window->layoutEnabled, 1);
    ASSERT_EQ(reports.calls.size(), c.calls);
    for (size_t i = 0; i < reports.calls.size(); ++i) {
      EXPECT_EQ(reports.calls[i].first, i < 2 ? price : volume);
      EXPECT_EQ(reports.calls[i].second, int32_t(i + 1));
    }
    if (c.pages == 0) continue;
    std::vector<zevtest::Picture> pages;
    ASSERT_TRUE(zevtest::renderPdf(pdf, 100, c.name, pages));
    ASSERT_EQ(pages.size(), c.pages);
    const RECT whole{0, 0, pages[0].width, pages[0].height};
    EXPECT_GT(pages[0].count(kPriceColor, &whole), 500);
    for (size_t k = 1; k < pages.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(pages[k].count(kPriceColor, &whole), 0);
      // The square of report page k, a quarter inch in and an inch down.
      const int32_t x = 25 + int32_t(k - 1) * 100;
      const RECT square{x + 5, 130, x + 45, 170};
      EXPECT_TRUE(zevtest::holds(pages[k], square, RGB(0, 0, 0), 1200));
    }
  }
}

// A window opened for a security (as the scans open theirs) takes the
// program's active-chart switches: it prints as the settings say.
TEST_F(ChartDeviceTest, AWindowOpenedForASecurityTakesTheProgramsPrintSwitches) {
  PrinterExt* printer = window->printer();
  ASSERT_NE(printer, nullptr);
  const app::PrintOptions kept = printer->options();
  const struct {
    int16_t blackWhite, grid, pens;
  } cases[] = {{1, 0, 1}, {0, 1, 0}};
  for (const auto& c : cases) {
    app::PrintOptions options = kept;
    options.singleBlackWhite = c.blackWhite;
    options.singleOptionB = c.grid;
    options.singleOptionA = c.pens;
    printer->setOptions(options);
    const VString reference(("0 " + folder + "/" + charttest::fileOf(Kind::Daily)).c_str());
    ChartMdi* opened = OpenChartForSecurity(nullptr, &reference, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255);
    ASSERT_NE(opened, nullptr) << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(ChartMdi::getLastOpenStatus(), 0);
    ASSERT_NE(opened->getChart(), nullptr);
    EXPECT_EQ(opened->getChart()->monochrome, c.blackWhite);
    EXPECT_EQ(opened->getChart()->showGrid, c.grid);
    EXPECT_EQ(opened->getChart()->penGrids, c.pens);
    opened->free();
    pump();
  }
  printer->setOptions(kept);
}

// Several charts to a page in one batch job, into PDF files: two on a page
// (one above the other), 24 on a page (four across, six down on the
// portrait page), three at two a page on two pages; every cell holds the
// price colour where getCellRect puts it, and the screen keeps its state.
TEST_F(ChartDeviceTest, ChartsGoSeveralToAPageInTheirCells) {
  PdfPrinting pdfPrinting;
  PrinterExt* printer = window->printer();
  ASSERT_NE(printer, nullptr);
  app::PrintOptions options = printer->options();
  options.batchBlackWhite = 0;
  printer->setOptions(options);
  const struct {
    const char* name;
    int32_t windows, count;
    size_t pages;
  } cases[] = {{"charts-two", 2, 2, 1}, {"charts-24", 24, 24, 1}, {"charts-three-by-two", 3, 2, 2}};
  const int16_t grid = chart->showGrid, mono = chart->monochrome;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = tmp.file(std::string(c.name) + ".pdf");
    printInto(printer, PRINT_BATCH, pdf, 100);
    const std::vector<ChartMdi*> windows(size_t(c.windows), window);
    std::vector<size_t> drawn;
    EXPECT_EQ(ChartMdi::printChartsToPages(printer, windows, c.count, "Charts", [&](size_t i) { drawn.push_back(i); }),
              1)
        << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(drawn.size(), size_t(c.windows));
    EXPECT_EQ(chart->printing, 0);
    EXPECT_EQ(chart->showGrid, grid);
    EXPECT_EQ(chart->monochrome, mono);
    EXPECT_EQ(window->layoutEnabled, 1);
    EXPECT_EQ(chart->getSecurities().front()->notificationsHeld(), 0);
    std::vector<zevtest::Picture> pages;
    ASSERT_TRUE(zevtest::renderPdf(pdf, 100, c.name, pages));
    ASSERT_EQ(pages.size(), c.pages);
    // The printable page: a quarter of an inch in from every side.
    const VRectangle page(25, 25, pages[0].width - 50, pages[0].height - 50);
    for (int32_t i = 0; i < c.windows; ++i) {
      SCOPED_TRACE(i);
      VRectangle cell;
      ChartMdi::getCellRect(c.count, i % c.count, page, &cell);
      EXPECT_TRUE(zevtest::holds(pages[size_t(i / c.count)], rectOf(cell), kPriceColor, 5));
      if (c.count == 24) {
        EXPECT_NEAR(cell.width(), page.width() / 4, 4);
        EXPECT_NEAR(cell.height(), page.height() / 6, 6);
      }
    }
    // Nothing of a chart outside the cells: the margins stay white.
    const RECT margin{0, 0, pages[0].width, 20};
    EXPECT_EQ(pages[0].count(kPriceColor, &margin), 0);
  }
}

// A live record that arrives while a page prints reaches the chart after
// the job: the page is drawn from the records as they were, and the chart
// then ends on the new bar.
TEST_F(ChartDeviceTest, LiveRecordsDuringAPageReachTheChartAfterTheJob) {
  PdfPrinting pdfPrinting;
  PrinterExt* printer = window->printer();
  ASSERT_NE(printer, nullptr);
  printInto(printer, PRINT_BATCH, tmp.file("charts-live.pdf"), 100);
  Security* s = chart->getSecurities().front();
  const DateValue endBefore = chart->getCalendarEnd().value;
  Date next = s->recordDate(s->recordCount - 1);
  next.addPeriodUnits(1, MASK_WEEKDAYS);
  std::vector<DateValue> endsSeen;
  const std::vector<ChartMdi*> windows(2, window);
  EXPECT_EQ(ChartMdi::printChartsToPages(printer, windows, 1, "Charts",
                                         [&](size_t i) {
                                           if (i == 0) {
                                             charttest::append(*s, charttest::record(next.value, 60.0f, 61.0f, 59.0f,
                                                                                     60.0f, 100));
                                             s->notifyClients(SEC_EVENT_RECORDS_ADDED, 1);
                                           }
                                           endsSeen.push_back(chart->getCalendarEnd().value);
                                         }),
            1);
  // Held while the job ran: both pages saw the old end.
  EXPECT_EQ(endsSeen, (std::vector<DateValue>{endBefore, endBefore}));
  EXPECT_EQ(s->notificationsHeld(), 0);
  // Told afterwards: the calendar (the last record and the blank bars
  // after it) moved on by the new bar.
  EXPECT_EQ(s->recordDate(s->recordCount - 1).value, next.value);
  EXPECT_GT(chart->getCalendarEnd().value, endBefore);
}

// Cancel pressed on the job's cancel dialog while the first of three
// charts prints, and the question answered Yes: the next window is not
// drawn, the job reports failure and the chart is as before.
TEST_F(ChartDeviceTest, CancelStopsBetweenWindows) {
  PdfPrinting pdfPrinting;
  PrinterExt* printer = window->printer();
  ASSERT_NE(printer, nullptr);
  const std::string pdf = tmp.file("charts-cancelled.pdf");
  printInto(printer, PRINT_BATCH, pdf, 100);
  int questions = 0;
  platform::ScopedModalResponder yes([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::MessageBox) return IDCANCEL;
    if (r.text == app::idText(app::kIdsCancelQuestion)) ++questions;
    return IDYES;
  });
  std::vector<size_t> drawn;
  const std::vector<ChartMdi*> windows(3, window);
  EXPECT_EQ(ChartMdi::printChartsToPages(printer, windows, 1, "Charts",
                                         [&](size_t i) {
                                           drawn.push_back(i);
                                           ASSERT_NE(printer->cancelDialog(), nullptr);
                                           printer->cancelDialog()->cancelButton()->click();
                                         }),
            0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(drawn, std::vector<size_t>{0});
  EXPECT_EQ(chart->printing, 0);
  EXPECT_EQ(window->layoutEnabled, 1);
  EXPECT_EQ(chart->getSecurities().front()->notificationsHeld(), 0);
  EXPECT_EQ(printer->cancelDialog(), nullptr);
}

}  // namespace

namespace {

// Copy with nothing selected: both pictures at the chart's size, the
// bitmap with the price where the layout put it, the recorded picture as
// SVG holding the chart's lines; black and white has no colour; no format
// changes nothing; the formats notice shows once a run.
TEST_F(ChartDeviceTest, TheChartPictureGoesOnTheClipboardInBothFormats) {
  RECT client{0, 0, 0, 0};
  chart->getClientRel(client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  ASSERT_GT(w, 100);
  boxes.clear();
  const int32_t before = ChartMdi::picturesCopied();
  EXPECT_EQ(window->copyToClipboard(0, 0, 0), -1);
  EXPECT_EQ(ChartMdi::picturesCopied(), before);

  ASSERT_EQ(window->copyToClipboard(1, 1, 0), 1);
  EXPECT_EQ(boxes.size(), before == 0 ? 1u : 0u);
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(md, nullptr);
  ASSERT_TRUE(md->hasFormat("image/svg+xml"));
  const QByteArray svg = md->data("image/svg+xml");
  EXPECT_TRUE(svg.contains(QByteArray("width=\"") + QByteArray::number(w) + "\" height=\"" + QByteArray::number(h) + "\""));
  EXPECT_GT(svg.count("<path") + svg.count("<line") + svg.count("<polyline"), 100);
  ASSERT_TRUE(md->hasImage());
  const QImage image = qvariant_cast<QImage>(md->imageData());
  ASSERT_EQ(image.size(), QSize(w, h));
  const std::string png = zevtest::artifactDir() + "/chart-clipboard.png";
  ASSERT_TRUE(image.save(QString::fromStdString(png)));
  zevtest::Picture picture = zevtest::loadPng(png);
  const RECT plot = rectOf(chart->getGraphWindows().front()->drawRect);
  EXPECT_TRUE(zevtest::holds(picture, plot, kPriceColor, 50));

  boxes.clear();
  ASSERT_EQ(window->copyToClipboard(0, 1, 1), 1);
  EXPECT_TRUE(boxes.empty());  // once a run
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
  const QImage mono = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
  const std::string monoPng = zevtest::artifactDir() + "/chart-clipboard-mono.png";
  ASSERT_TRUE(mono.save(QString::fromStdString(monoPng)));
  zevtest::Picture black = zevtest::loadPng(monoPng);
  EXPECT_EQ(black.count(kPriceColor), 0);
  EXPECT_TRUE(zevtest::holds(black, plot, RGB(255, 255, 255), (plot.right - plot.left) * (plot.bottom - plot.top) / 2));
  EXPECT_EQ(chart->monochrome, 0);
  EXPECT_EQ(price->getColor(), kPriceColor);
}

}  // namespace
