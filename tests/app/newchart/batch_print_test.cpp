// Batch chart printing in the running program: a group's members several to
// a page into a PDF under their header lines, the run's log, its failures
// (each answering 0 with the document ended), the batch set-up dialog and
// File > Print Batch Chart.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "download/scheduler/batch_events.h"
#include "newchart_env.h"
#include "platform/wincore/printer.h"
#include "secdb/derived/securitygroup.h"
#include "shell/msgbox.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/printing/printer_setup.h"
#include "shell/status_monitors.h"

namespace {

using namespace newcharttest;
using platform::DialogSession;

std::vector<app::PrinterChoice> pdfOnly() { return {{"PDF", app::kFilePort}}; }
std::string pdfDefault() { return "PDF"; }

// The event status log of the run: every line, and what a line may start.
class Log : public app::StatusMonitor {
 public:
  explicit Log(std::vector<std::string>& lines, std::function<void(const std::string&)>& onLine)
      : lines_(lines), onLine_(onLine) {}
  int16_t addLine(const std::string& text, int) override {
    lines_.push_back(text);
    if (onLine_) onLine_(text);
    return 1;
  }

 private:
  std::vector<std::string>& lines_;
  std::function<void(const std::string&)>& onLine_;
};

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The text of a PDF's pages, one string a page.
std::vector<std::string> pdfPageTexts(const std::string& pdf) {
  std::vector<std::string> pages;
  std::stringstream all(run("pdftotext -layout '" + pdf + "' - 2>/dev/null"));
  std::string page;
  for (char c; all.get(c);) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page.push_back(c);
    }
  }
  return pages;
}

// Pixels that are not white inside r.
int inked(const zevtest::Picture& p, const RECT& r) {
  int n = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(p.height, int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(p.width, int(r.right)); ++x)
      if (p.at(x, y) != RGB(255, 255, 255)) ++n;
  return n;
}

class BatchPrintTest : public NewChartTest {
 protected:
  void SetUp() override {
    NewChartTest::SetUp();
    oldDefault = app::setDefaultPrinterSource(&pdfDefault);
    oldList = app::setPrinterListSource(&pdfOnly);
    app::setPrintContinues(1);
    previousMonitors = app::StatusMonitors::main();
    monitors.setMonitorFactory([this](VWindow*, const char*, int) { return std::make_unique<Log>(lines, onLine); });
    app::StatusMonitors::setMain(&monitors);
    event.setDefaults();
    pdf = tmp.file("batch.pdf");
  }
  void TearDown() override {
    platform::gdi::setPrinterFaults({});
    app::StatusMonitors::setMain(previousMonitors);
    app::setDefaultPrinterSource(oldDefault);
    app::setPrinterListSource(oldList);
    app::setPrintContinues(1);
    NewChartTest::TearDown();
  }
  // n members of a list of n securities; the event prints them, perPage
  // charts a page, into the test's PDF at 100 dpi.
  void members(int n, int perPage) {
    writeList(n);
    event.securities.clearMembers();
    for (int k = 0; k < n; ++k) event.securities.add(int32_t(list->itemAt(k)->securityId));
    event.dataDirectory = dataDir.c_str();
    event.dataFormat = FORMAT_OWN;
    event.chartDirectory = templateDir.c_str();
    event.chartSettings.dataKind = 0;
    event.chartSettings.eodLoadMode = 0;
    event.chartSettings.eodDisplayMode = 0;
    app::DevMode m;
    m.deviceName = "PDF";
    m.dpi = 100;
    m.toFile = true;
    m.outputFile = pdf;
    event.printer.setSetup(PRINT_BATCH, app::newBlock(m.encode()),
                           app::newBlock(app::DevNames{"ZEVPRINT", "PDF", "FILE:"}.encode()));
    app::PrintOptions o = event.printer.options();
    o.chartsPerPage = perPage;
    o.batchChart = 1;
    o.batchSystemTestPages = 0;
    o.batchBlackWhite = 0;
    event.printer.setOptions(o);
  }
  int16_t print() {
    const size_t loaded = appSecurityLoader->registeredCount();
    const int16_t r = event.run();
    pump();
    // Nothing of the run stays: no window, no printer, no security.
    EXPECT_FALSE(NewChartDlg::batchPrintRunning());
    EXPECT_EQ(event.printer.getHndl(), nullptr);
    EXPECT_EQ(event.printer.cancelDialog(), nullptr);
    EXPECT_TRUE(chartWindows(frame()->mdiClientWindow()).empty());
    EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
    return r;
  }
  bool logged(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::vector<std::string> pageLines() const {
    std::vector<std::string> out;
    const std::string page = app::idText(4131);
    for (const std::string& l : lines)
      if (const size_t at = l.find(page); at != std::string::npos) out.push_back(l.substr(at));
    return out;
  }

  BatchPrintEvent event;
  std::string pdf;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> onLine;
  app::StatusMonitors monitors;
  app::StatusMonitors* previousMonitors = nullptr;
  decltype(app::setDefaultPrinterSource(nullptr)) oldDefault{};
  decltype(app::setPrinterListSource(nullptr)) oldList{};
};

// ----- Pages -------------------------------------------------------------------------------------

TEST_F(BatchPrintTest, SevenWeeklyChartsAtThreeAPagePrintThreePagesWithTheirHeaders) {
  members(7, 3);
  event.periodLetter = 'W';
  ASSERT_EQ(print(), 1) << (lines.empty() ? "" : lines.back());
  EXPECT_EQ(pageLines(), (std::vector<std::string>{"Printing page 1", "Printing page 2",
                                                   "Printing page 3 (last page)"}));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find(app::idText(852)), std::string::npos);
  EXPECT_NE(lines.back().find(app::idText(853)), std::string::npos);
  for (int k = 0; k < 7; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%sName S%02d", app::idText(843).c_str(), k);
    EXPECT_TRUE(logged(line)) << line;
  }
  // The header of each page: the period and chart, the date and the page.
  const std::vector<std::string> texts = pdfPageTexts(pdf);
  ASSERT_EQ(texts.size(), 3u);
  for (size_t p = 0; p < texts.size(); ++p) {
    SCOPED_TRACE(p);
    const std::string first = texts[p].substr(texts[p].find_first_not_of(" \n"));
    EXPECT_EQ(first.rfind(app::idText(4152), 0), 0u) << first.substr(0, 80);
    // It names the page's first chart.
    char name[16];
    std::snprintf(name, sizeof name, "Name S%02d", int(3 * p));
    EXPECT_NE(first.substr(0, first.find('\n')).find(name), std::string::npos) << first.substr(0, 80);
    EXPECT_NE(texts[p].find("Date of Printing - "), std::string::npos);
    EXPECT_NE(texts[p].find("Page - " + std::to_string(p + 1)), std::string::npos);
  }
  // Charts in the three cells of the first two pages, one on the last.
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 100, "batch-print-weekly", pages));
  ASSERT_EQ(pages.size(), 3u);
  for (size_t p = 0; p < pages.size(); ++p) {
    const zevtest::Picture& page = pages[p];
    // Two columns and two rows below the header line.
    const int left = 25, top = 50, w = (page.width - 50) / 2, h = (page.height - 75) / 2;
    const RECT cells[3] = {{left + 10, top + 10, left + w - 10, top + h - 10},
                           {left + w + 10, top + 10, left + 2 * w - 10, top + h - 10},
                           {left + 10, top + h + 10, left + w - 10, top + 2 * h - 10}};
    for (int c = 0; c < 3; ++c) {
      const bool filled = p < 2 || c == 0;
      if (filled) EXPECT_GT(inked(page, cells[c]), 2000) << "page " << p + 1 << " cell " << c;
      else EXPECT_EQ(inked(page, cells[c]), 0) << "page " << p + 1 << " cell " << c;
    }
  }
}

TEST_F(BatchPrintTest, AnEmptyGroupPrintsNothingAndLogsTheStartAndTheEnd) {
  members(3, 2);
  event.securities.clearMembers();
  EXPECT_EQ(print(), 1);
  EXPECT_TRUE(logged(app::idText(852)));
  EXPECT_TRUE(logged(app::idText(853)));
  EXPECT_TRUE(pageLines().empty());
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(BatchPrintTest, ASecondRunWhileOneRunsReturnsZeroAndIsLogged) {
  members(2, 2);
  int16_t second = -1;
  onLine = [&](const std::string& line) {
    if (second == -1 && line.find(app::idText(843)) != std::string::npos) second = event.run();
  };
  EXPECT_EQ(print(), 1);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(logged("already running"));
  EXPECT_EQ(pdfPageTexts(pdf).size(), 1u);
}

// ----- Failures ----------------------------------------------------------------------------------

TEST_F(BatchPrintTest, EachFailureReturnsZeroWithTheDocumentEnded) {
  enum class Fault { Resolution, PageStart, Member, FirstMember, Template };
  const struct {
    const char* name;
    Fault fault;
    uint32_t message;  // logged
    size_t pages;      // in the PDF
  } cases[] = {
      {"zero resolution", Fault::Resolution, 865, 0},
      {"a page that cannot start", Fault::PageStart, 0, 1},
      {"an unloadable member", Fault::Member, 5049, 2},
      {"an unloadable first member", Fault::FirstMember, 5049, 0},
      {"an unreadable template", Fault::Template, 854, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    std::filesystem::remove(pdf);
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    members(6, 2);
    event.chartTemplate.reset();
    event.lastSelection = 0;
    switch (c.fault) {
      case Fault::Resolution: platform::gdi::setPrinterFaults({0, true}); break;
      case Fault::PageStart: platform::gdi::setPrinterFaults({2, false}); break;
      case Fault::Member: std::filesystem::remove(dataDir + "/abc0004.SEC"); break;
      case Fault::FirstMember: std::filesystem::remove(dataDir + "/abc0001.SEC"); break;
      case Fault::Template: {
        // A template cut short: its header reads, its chart does not.
        writeTemplate("broken.tpl", 1, "Cut short");
        const std::string path = templateDir + "/broken.tpl";
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
        event.chartTemplate = std::make_unique<VPathString>("broken.tpl");
        event.lastSelection = studies::kBuiltInStyles;
        break;
      }
    }
    EXPECT_EQ(print(), 0);
    platform::gdi::setPrinterFaults({});
    if (c.message) {
      EXPECT_TRUE(logged(app::idText(c.message))) << app::idText(c.message) << "\n" << ::testing::PrintToString(lines);
    }
    EXPECT_TRUE(logged(app::idText(853)));
    if (c.pages) {
      std::vector<zevtest::Picture> pages;
      ASSERT_TRUE(zevtest::renderPdf(pdf, 100, std::string("batch-fault-") + std::to_string(int(c.fault)), pages));
      EXPECT_EQ(pages.size(), c.pages);
      EXPECT_GT(inked(pages[0], RECT{0, 60, pages[0].width, pages[0].height}), 2000);
    } else {
      EXPECT_FALSE(std::filesystem::exists(pdf));
    }
    std::filesystem::remove(templateDir + "/broken.tpl");
  }
  // The printer works again afterwards.
  lines.clear();
  members(2, 2);
  event.chartTemplate.reset();
  EXPECT_EQ(print(), 1);
  EXPECT_EQ(pdfPageTexts(pdf).size(), 1u);
}

}  // namespace
