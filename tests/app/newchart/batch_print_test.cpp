// Batch chart printing in the running program: a group's members several to
// a page into a PDF under their header lines, the run's log, its failures
// (each answering 0 with the document ended), the batch set-up dialog and
// File > Print Batch Chart.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "download/scheduler/batch_events.h"
#include "Client/client_harness.h"
#include "app/mainframe_commands.h"
#include "newchart_env.h"
#include "support/pdf_printer.h"
#include "platform/controls/pctree.h"
#include "platform/win32/module.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/profile.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "shell/data_waits.h"
#include "platform/wincore/printer.h"
#include "secdb/derived/securitygroup.h"
#include "chart/chart_choose.h"
#include "chart/plot.h"
#include "chart/report_pages.h"
#include "shell/msgbox.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/printing/printer_setup.h"
#include "shell/status_monitors.h"
#include "studies/dialogs/pointfigure_dlg.h"

namespace {

using namespace newcharttest;
using platform::DialogSession;

using zevtest::pdfPageTexts;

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
    printers = std::make_unique<zevtest::ScopedPdfPrinters>();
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
    printers.reset();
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
    zevtest::printIntoPdf(event.printer, PRINT_BATCH, pdf, 100);
    app::PrintOptions o = event.printer.options();
    o.chartsPerPage = perPage;
    o.batchChart = 1;
    o.batchSystemTestPages = 0;
    o.batchBlackWhite = 0;
    event.printer.setOptions(o);
  }
  int16_t print() {
    const size_t loaded = appSecurityLoader->registeredCount();
    const std::string folder = cwd();
    const int16_t r = event.run();
    pump();
    EXPECT_EQ(cwd(), folder);
    // Nothing of the run stays: no window, no printer, no security, no
    // other current directory.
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
  std::unique_ptr<zevtest::ScopedPdfPrinters> printers;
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

// System-test reports asked for: each member's report pages follow the
// charts in the one document; a chart without a system test gives 4150 and
// the charts alone.
TEST_F(BatchPrintTest, TheMembersReportsFollowTheChartsOrTheirAbsenceIsLogged) {
  // The first plot asked about has one report page a member: a black square.
  class Reports : public chart::ReportPages {
   public:
    bool hasReports(const Plot* plot) const override {
      if (!first) first = plot;
      return plot == first;
    }
    int32_t paintPage(Plot* plot, VPort* port, VRectangle* rect, int32_t) override {
      names.push_back(plot->getSecurity() ? plot->getSecurity()->name.str() : "");
      VBrush black(0x000000);
      VBrush* old = port->useBrush(&black);
      VRectangle square(rect->x(), rect->y(), 100, 100);
      port->fillRegion(&square);
      port->useBrush(old);
      return 0;
    }
    mutable const Plot* first = nullptr;
    std::vector<std::string> names;
  };
  const struct {
    const char* name;
    bool withTests, charts;
    size_t pages;
  } cases[] = {{"charts and reports", true, true, 5}, {"reports alone", true, false, 3},
               {"no system test", false, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool withTests = c.withTests;
    lines.clear();
    std::filesystem::remove(pdf);
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    members(3, 2);
    app::PrintOptions o = event.printer.options();
    o.batchSystemTestPages = 1;
    o.batchChart = c.charts ? 1 : 0;
    event.printer.setOptions(o);
    Reports reports;
    chart::ReportPages* before = chart::setReportPages(withTests ? &reports : nullptr);
    const int16_t r = print();
    chart::setReportPages(before);
    EXPECT_EQ(r, 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(logged(app::idText(4150)), !withTests);
    std::vector<zevtest::Picture> pages;
    ASSERT_TRUE(zevtest::renderPdf(pdf, 100, std::string("batch-reports-") + std::to_string(&c - cases), pages));
    ASSERT_EQ(pages.size(), c.pages);
    if (!withTests) continue;
    EXPECT_EQ(reports.names, (std::vector<std::string>{"Name S00", "Name S01", "Name S02"}));
    for (const char* name : {"Name S00", "Name S01", "Name S02"})
      EXPECT_TRUE(logged(app::idText(4145) + name)) << name;
    for (size_t k = c.pages - 3; k < c.pages; ++k) {
      const RECT square{30, 30, 115, 115};
      EXPECT_TRUE(zevtest::holds(pages[k], square, RGB(0, 0, 0), 6000)) << k;
    }
  }
}

// ----- Failures ----------------------------------------------------------------------------------

TEST_F(BatchPrintTest, EachFailureReturnsZeroWithTheDocumentEnded) {
  enum class Fault { List, Resolution, PageStart, PageEnd, Member, FirstMember, Template };
  const struct {
    const char* name;
    Fault fault;
    uint32_t message;  // logged
    size_t pages;      // in the PDF
  } cases[] = {
      {"a list that cannot be read", Fault::List, 5049, 0},
      {"zero resolution", Fault::Resolution, 865, 0},
      {"a page that cannot start", Fault::PageStart, 0, 1},
      {"a page that cannot end", Fault::PageEnd, 0, 1},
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
      case Fault::List: event.dataDirectory = tmp.file("no/such/folder").c_str(); break;
      case Fault::Resolution: platform::gdi::setPrinterFaults({0, true}); break;
      case Fault::PageStart: platform::gdi::setPrinterFaults({2, false}); break;
      case Fault::PageEnd: platform::gdi::setPrinterFaults({0, false, 1}); break;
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
    // A run that started logs its end.
    EXPECT_EQ(logged(app::idText(853)), c.fault != Fault::List);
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


// ----- The set-up ----------------------------------------------------------------------------------

class BatchSetUpTest : public BatchPrintTest {
 protected:
  // Edits the event as its Edit button does, the dialogs answered by user.
  int16_t setUp(std::function<void(DialogSession&, NewChartDlg&)> user,
                std::function<void(DialogSession&)> pointFigure = nullptr) {
    onSession = [&](DialogSession& s) -> INT_PTR {
      if (s.caption() == app::idText(855)) user(s, *static_cast<NewChartDlg*>(s.client));
      else if (pointFigure) pointFigure(s);
      else return -1;
      return s.answer();
    };
    const int16_t r = event.edit(frame());
    onSession = nullptr;
    pump();
    return r;
  }
  std::string info(NewChartDlg& d) { return d.infoLine() ? d.infoLine()->shownText().str() : std::string(); }
  static std::string checkedText(int rows, int checked) {
    char t[128];
    std::snprintf(t, sizeof t, app::idText(5126).c_str(), rows, checked);
    return t;
  }
};

// The rows' check marks are the event's members: a click on a mark and the
// four buttons check and uncheck them, the information line counts them, and
// OK is enabled while one is checked. The members chosen become the event's.
TEST_F(BatchSetUpTest, TheCheckMarksChooseTheMembersAndAreCounted) {
  members(5, 2);
  event.securities.clearMembers();
  event.securities.add(int32_t(list->itemAt(1)->securityId));
  event.securities.add(int32_t(list->itemAt(3)->securityId));
  HMODULE control = LoadLibrary(pctree::kLibraryName);
  ASSERT_NE(control, nullptr);
  auto pictureRect = reinterpret_cast<pctree::RectFn>(GetProcAddress(control, MAKEINTRESOURCE(pctree::kPictureRect)));
  ASSERT_NE(pictureRect, nullptr);
  std::vector<std::string> seen;
  zevtest::Picture pic;
  RECT tree{0, 0, 0, 0};
  RECT marks[5] = {};
  const int16_t r = setUp([&](DialogSession& s, NewChartDlg& d) {
    EXPECT_TRUE(d.isBatch());
    seen.push_back(info(d));
    EXPECT_TRUE(s.enabled(IDOK));
    for (int id : {NewChartDlg::kCheckAll, NewChartDlg::kCheckHighlighted, NewChartDlg::kUncheckAll,
                   NewChartDlg::kToggleHighlighted, NewChartDlg::kPrintSetup})
      EXPECT_TRUE(s.visible(id)) << id;
    s.click(NewChartDlg::kUncheckAll);
    seen.push_back(info(d));
    EXPECT_FALSE(s.enabled(IDOK));
    s.click(NewChartDlg::kCheckAll);
    seen.push_back(info(d));
    d.tree()->deselectItem(-1);
    d.tree()->selectItem(0);
    d.tree()->selectItem(4);
    s.click(NewChartDlg::kToggleHighlighted);
    seen.push_back(info(d));
    s.click(NewChartDlg::kCheckHighlighted);
    seen.push_back(info(d));
    s.click(NewChartDlg::kToggleHighlighted);
    seen.push_back(info(d));
    // A click on row 2's check mark, as a person gives it.
    HWND h = d.tree()->hwnd();
    UpdateWindow(h);
    RECT mark{0, 0, 0, 0};
    ASSERT_EQ(pictureRect(h, 2, &mark), 1);
    const LPARAM at = MAKELPARAM((mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2);
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(h, WM_LBUTTONUP, 0, at);
    s.pump();
    seen.push_back(info(d));
    GetWindowRect(h, &tree);
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&tree), 2);
    for (int32_t row = 0; row < 5; ++row) {
      pictureRect(h, row, &marks[row]);
      MapWindowPoints(h, s.hwnd(), reinterpret_cast<POINT*>(&marks[row]), 2);
    }
    const std::string path = zevtest::artifactDir() + "/batch_setup_dialog.png";
    s.savePng(path);
    pic = zevtest::loadPng(path);
    s.click(IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{checkedText(5, 2), checkedText(5, 0), checkedText(5, 5),
                                            checkedText(5, 3), checkedText(5, 5), checkedText(5, 3),
                                            checkedText(5, 2)}));
  // Rows 1 and 3 stay members.
  EXPECT_EQ(event.securities.count(), 2u);
  EXPECT_TRUE(event.securities.contains(int32_t(list->itemAt(1)->securityId)));
  EXPECT_TRUE(event.securities.contains(int32_t(list->itemAt(3)->securityId)));
  EXPECT_EQ(event.lastSelection, 0);
  EXPECT_EQ(event.chartTemplate, nullptr);
  // Cancel after unchecking keeps the members as they were.
  EXPECT_EQ(setUp([&](DialogSession& s, NewChartDlg&) {
              s.click(NewChartDlg::kUncheckAll);
              s.click(IDCANCEL);
            }),
            0);
  EXPECT_EQ(event.securities.count(), 2u);
  EXPECT_TRUE(event.securities.contains(int32_t(list->itemAt(3)->securityId)));
  ASSERT_TRUE(zevtest::notBlank(pic)) << pic.error;
  EXPECT_TRUE(zevtest::holds(pic, tree, RGB(0, 0, 0), 40));
  // The check marks of the members drawn, of the others not.
  for (int32_t row : {1, 3})
    for (int32_t other : {0, 2, 4})
      EXPECT_GT(pic.count(RGB(0, 0, 0), &marks[row]), pic.count(RGB(0, 0, 0), &marks[other]) + 5) << row << '/' << other;
  FreeLibrary(control);
}

// A template of two securities is refused for a batch (the dialog stays
// open); one of one security is taken, by its file name.
TEST_F(BatchSetUpTest, ATemplateOfMoreThanOneSecurityIsRefused) {
  members(3, 2);
  writeTemplate("a-two.tpl", 2, "Two");
  writeTemplate("b-one.tpl", 1, "One");
  bool stayedOpen = false;
  const int16_t r = setUp([&](DialogSession& s, NewChartDlg&) {
    s.select(NewChartDlg::kStyleList, int(s.items(NewChartDlg::kStyleList).size()) - 2);
    s.click(IDOK);
    stayedOpen = !s.ended();
    s.select(NewChartDlg::kStyleList, int(s.items(NewChartDlg::kStyleList).size()) - 1);
    s.click(IDOK);
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(r, 1);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), app::idText(5302));
  ASSERT_NE(event.chartTemplate, nullptr);
  EXPECT_EQ(event.chartTemplate->str(), "b-one.tpl");
  EXPECT_EQ(event.lastSelection, studies::kBuiltInStyles + 1);
}

// Point and figure asks for its values (Cancel refuses the set-up) and is
// refused with 874 for intraday data.
TEST_F(BatchSetUpTest, PointAndFigureAsksItsValuesAndRefusesIntradayData) {
  members(3, 2);
  const struct {
    const char* name;
    bool intraday;
    bool cancelValues;
    int16_t result;
    bool refused;
  } cases[] = {{"values given", false, false, 1, false},
               {"values cancelled", false, true, 0, false},
               {"intraday data", true, false, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    int valueDialogs = 0;
    const int16_t r = setUp(
        [&](DialogSession& s, NewChartDlg&) {
          const std::vector<std::string> styles = s.items(NewChartDlg::kStyleList);
          const auto pf = std::find(styles.begin(), styles.end(), app::idText(594));
          ASSERT_NE(pf, styles.end());
          s.select(NewChartDlg::kStyleList, int(pf - styles.begin()));
          if (c.intraday) clickTab(s, 2);
          s.click(IDOK);
        },
        [&](DialogSession& s) {
          auto* values = static_cast<PointfigureDlg*>(s.client);
          ASSERT_NE(values, nullptr);
          ++valueDialogs;
          VButton* b = c.cancelValues ? static_cast<VButton*>(values->endButton()) : values->applyButton();
          SendMessage(b->hwnd(), BM_CLICK, 0, 0);
        });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(valueDialogs, c.intraday ? 0 : 1);
    EXPECT_EQ(!boxes.empty() && boxes.front() == app::idText(874), c.refused);
    EXPECT_EQ(event.lastSelection, studies::kPointFigureStyle);
    EXPECT_EQ(event.chartKind, 16);
    event.chartSettings.dataKind = 0;
  }
}

// File > Print Batch Chart: enabled, it sets up the program's own batch
// settings and prints them when the set-up is confirmed.
TEST_F(BatchSetUpTest, PrintBatchChartSetsUpAndPrintsTheProgramsSettings) {
  members(2, 2);
  auto* own = dynamic_cast<BatchPrintEvent*>(app::printSettings().batchSettings.get());
  ASSERT_NE(own, nullptr);
  own->securities.clearMembers();
  own->dataDirectory = event.dataDirectory;
  own->dataFormat = FORMAT_OWN;
  own->chartDirectory = event.chartDirectory;
  own->chartSettings.dataKind = 0;
  own->printer.copySettings(&event.printer);
  own->printer.setOptions(event.printer.options());
  EXPECT_TRUE(commandState(ID_PRINT_BATCH).enabled);
  onSession = [&](DialogSession& s) -> INT_PTR {
    if (s.caption() != app::idText(855)) return -1;
    s.click(NewChartDlg::kCheckAll);
    s.click(IDOK);
    return s.answer();
  };
  SendMessage(frame()->m_hWnd, WM_COMMAND, ID_PRINT_BATCH, 0);
  onSession = nullptr;
  pump();
  EXPECT_EQ(own->securities.count(), 2u);
  EXPECT_EQ(pdfPageTexts(pdf).size(), 1u);
  EXPECT_TRUE(logged(app::idText(853)));
}


// ----- A member whose data never come ------------------------------------------------------------

class BatchPrintOnServer : public BatchPrintTest {
 protected:
  void beforeStart() override {
    winsock::WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    port = nettest::serverPort();
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    WritePrivateProfileString("Local ZevServer", "Port", p.c_str(), "ZevServer.INI");
    WritePrivateProfileString("ClientProperties", "LocalPort", p.c_str(), "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LocalAddrMethod", "2", "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LoadWaitSeconds", "300", "ZevClient.ini");
    market = std::make_unique<clienttest::DataServer>(std::vector<std::string>{"--market-only"});
    ASSERT_NE(market->waitFor("READY"), "");
    local = std::make_unique<clienttest::DataServer>(std::vector<std::string>{"--port", p});
    ASSERT_NE(local->waitFor("READY"), "");
    logon = frametest::Logon::Local;
  }
  void TearDown() override {
    BatchPrintTest::TearDown();
    local.reset();
    market.reset();
    winsock::WSACleanup();
  }
  uint16_t port = 0;
  std::unique_ptr<clienttest::DataServer> market, local;
};

// The server stops answering: the member's chart waits the data-wait
// setting on the program's clock, the miss is logged, and the chart is
// printed with the data it has. A server that answers is not waited out.
TEST_F(BatchPrintOnServer, AnIntradayMemberWhoseDataNeverComeIsPrintedAfterTheWait) {
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() != 0; })) << local->transcript();
  ASSERT_TRUE(app::writeDataWaitSettings({5, 600}));
  platform::ManualClock clock(1000);
  platform::ScopedClock useClock(clock);
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "talking");
    lines.clear();
    std::filesystem::remove(pdf);
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    members(1, 1);
    event.chartSettings.dataKind = 1;
    if (silent) {
      ASSERT_TRUE(local->command("silent"));
    }
    // Once the batch's window waits, five seconds pass on the program's clock.
    bool moved = false;
    HWND mover = platform::createMessageWindow([&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
      if (m != WM_APP || moved) return 0;
      if (chartWindows(frame()->mdiClientWindow()).empty()) {
        PostMessage(h, WM_APP, 0, 0);
      } else {
        moved = true;
        clock.advance(5'000);
      }
      return 0;
    });
    if (silent) PostMessage(mover, WM_APP, 0, 0);
    // While the chart prints: whether its window handed it the security
    // as new data, which a chart without data never hears otherwise.
    int seen = -1;
    onLine = [&](const std::string& line) {
      if (line.find(app::idText(843)) == std::string::npos) return;
      const std::vector<ChartMdi*> w = chartWindows(frame()->mdiClientWindow());
      if (w.size() == 1 && w.front()->getChart()) seen = w.front()->getChart()->securityEventsSeen;
    };
    const int16_t r = print();
    onLine = nullptr;
    EXPECT_GT(seen, 0);
    DestroyWindow(mover);
    EXPECT_EQ(r, 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(moved, silent);
    EXPECT_EQ(logged("No data came for Name S00 within 5 seconds"), silent) << ::testing::PrintToString(lines);
    EXPECT_EQ(pageLines(), std::vector<std::string>{"Printing page 1 (last page)"});
    EXPECT_EQ(pdfPageTexts(pdf).size(), 1u);
  }
}

// An intraday batch against the server: the page header begins with the
// chart's text (an intraday chart has no period word), the chart is drawn
// under it, and the window handed its chart the security as new data.
TEST_F(BatchPrintOnServer, AnIntradayPageBeginsWithTheChartTextAndShowsTheChart) {
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() != 0; })) << local->transcript();
  members(1, 1);
  event.chartSettings.dataKind = 1;
  ASSERT_EQ(print(), 1) << ::testing::PrintToString(lines);
  const std::vector<std::string> texts = pdfPageTexts(pdf);
  ASSERT_EQ(texts.size(), 1u);
  const std::string first = texts[0].substr(texts[0].find_first_not_of(" \n"));
  const std::string header = first.substr(0, first.find('\n'));
  EXPECT_EQ(header.rfind(app::idText(5214) + "Name S00 ", 0), 0u) << header;
  for (uint32_t period : {4151u, 4152u, 4153u, 4154u}) EXPECT_EQ(header.find(app::idText(period)), std::string::npos) << header;
  EXPECT_NE(header.find("Date of Printing - "), std::string::npos) << header;
  EXPECT_NE(header.find("Page - 1"), std::string::npos) << header;
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 100, "batch-print-intraday", pages));
  ASSERT_EQ(pages.size(), 1u);
  const zevtest::Picture& page = pages[0];
  EXPECT_GT(inked(page, RECT{0, 0, page.width, 45}), 200) << "the header";
  EXPECT_GT(inked(page, RECT{35, 60, page.width - 35, page.height - 35}), 2000) << "the chart";
  // The price line of the ticks, in the chart's green.
  int green = 0;
  for (int y = 60; y < page.height - 35; ++y)
    for (int x = 35; x < page.width - 35; ++x) {
      const COLORREF c = page.at(x, y);
      if (GetGValue(c) > 150 && GetRValue(c) < 100 && GetBValue(c) < 100) ++green;
    }
  EXPECT_GT(green, 300);
  EXPECT_NE(texts[0].find("(S00)"), std::string::npos) << "the chart's title line";
}

// A plan of one symbol a day: New Chart with three daily securities opens
// three windows, the first symbol takes the plan, and 5844 is told once;
// a later New Chart beyond the plan tells nothing more in the run.
TEST_F(BatchPrintOnServer, AUsedUpSymbolLimitIsToldOnceARun) {
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() != 0; })) << local->transcript();
  ASSERT_TRUE(local->command("rights 0x80000000=1"));
  ASSERT_TRUE(pumpUntil([] { return g_appDataServiceRights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS) == 1; }));
  chart::resetOncePerRun();
  writeList(4);
  lastChosenIsFirstRow();
  const std::string notice = app::loadString(chart::kIdsSymbolsPerDayLimit);
  boxes.clear();
  int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    for (int k = 0; k < 3; ++k) d.tree()->selectItem(k);
    s.click(IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(windowSymbols(), (std::vector<std::string>{"S00", "S01", "S02"}));
  int limited = 0;
  for (ChartMdi* w : chartWindows(frame()->mdiClientWindow()))
    limited += w->getChart()->getPrimarySecurity()->historyLimitReached;
  EXPECT_EQ(limited, 2);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), notice), 1) << ::testing::PrintToString(boxes);
  boxes.clear();
  r = newChart([&](DialogSession& s, NewChartDlg& d) {
    d.tree()->deselectItem(-1);
    d.tree()->selectItem(3);
    s.click(IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(chartWindows(frame()->mdiClientWindow()).size(), 4u);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), notice), 0) << ::testing::PrintToString(boxes);
  g_appDataServiceRights.Reset();
}

// New Chart with point and figure chosen and an intraday tab: the intraday
// load succeeds against the server, and 874 refuses the chart; nothing
// opens and nothing stays loaded.
TEST_F(BatchPrintOnServer, PointAndFigureOfIntradayDataIsRefusedAndOpensNothing) {
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() != 0; })) << local->transcript();
  writeList(2);
  lastChosenIsFirstRow();
  const size_t loaded = appSecurityLoader->registeredCount();
  boxes.clear();
  const int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    s.select(NewChartDlg::kStyleList, entryOfStyle(s, studies::kPointFigureStyle));
    clickTab(s, 1);
    d.tree()->selectItem(0);
    s.click(IDOK);
    EXPECT_EQ(d.chosenSecurities().size(), 1u);
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{app::idText(874)});
  EXPECT_TRUE(chartWindows(frame()->mdiClientWindow()).empty());
  EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
  appSettingsArchive.newChartOption = 0;
}

}  // namespace
