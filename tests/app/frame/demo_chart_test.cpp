// The README's demo in the program's own frame: the demo writer's database
// and chart file, File > Open Chart picking the demo chart in the chart
// selection dialog, its picture, and the opened chart answering its menu,
// an accelerator key and a tool-bar button given as posted messages; File >
// New Chart picking a demo security; Print Batch Chart printing them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mainframe_commands.h"
#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/graphwindow.h"
#include "chart/price.h"
#include "download/scheduler/batch_events.h"
#include "frame_env.h"
#include "shell/app_strings.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/print_settings.h"
#include "platform/controls/pctree.h"
#include "platform/mfcwin/win32_menu.h"
#include "platform/win32/module.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/checklist.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/chart_select_dlg.h"
#include "studies/dialogs/newchart_dlg.h"
#include "support/pdf_printer.h"
#include "support/pictures.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDemoTitle = "Acme Industries: price and volume";
// The chart window's commands (string id = command id).
constexpr UINT kCrossHairs = 49430, kDataWindow = 49470, kViewAll = 49431;

// The item of that command in a menu or one of its submenus.
bool menuHolds(HMENU menu, UINT id) {
  if (!menu) return false;
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      if (menuHolds(sub, id)) return true;
    } else if (::GetMenuItemID(menu, i) == id) {
      return true;
    }
  }
  return false;
}

RECT within(HWND inner, HWND outer) {
  RECT i{0, 0, 0, 0}, o{0, 0, 0, 0};
  ::GetWindowRect(inner, &i);
  ::GetWindowRect(outer, &o);
  return RECT{i.left - o.left, i.top - o.top, i.right - o.left, i.bottom - o.top};
}

class DemoChart : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The demo as scripts/run-demo lays it out: the database and the charts
    // in the program directory. "run-demo --check" names the user's demo to
    // check; otherwise the demo writer makes one here.
    if (const char* demo = std::getenv("ZEV_DEMO_PROGRAM_DIR"); demo && *demo) {
      std::error_code ec;
      for (const char* sub : {"datanew", "charts"}) {
        fs::copy(fs::path(demo) / sub, fs::path(program) / sub, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << "the demo's " << sub << " in " << demo << ": " << ec.message();
      }
    } else {
      const std::string command = "'" + frametest::binDir() + "/zevmakedemo' '" + program + "/datanew' >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    chartFile = program + "/charts/DEMO.CHT";
    ASSERT_TRUE(fs::exists(chartFile));
    ASSERT_TRUE(start());
  }

  // File > Open Chart, the demo chart's line picked in the dialog's
  // description list; the active chart window afterwards.
  ChartMdi* openDemoChart() {
    std::vector<std::string> lines;
    int choosers = 0;
    platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::FileChooser) {
        ++choosers;
        auto* d = static_cast<platform::DialogSession*>(r.object);
        lines = d->items(chartselect::kDescriptionList);
        for (size_t i = 0; i < lines.size(); ++i)
          if (lines[i] == kDemoTitle) {
            d->select(chartselect::kDescriptionList, int(i));
            d->click(IDOK);
          }
        if (!d->ended()) d->click(IDCANCEL);
        return d->answer();
      }
      if (r.kind == platform::ModalKind::MessageBox) boxes.push_back(r.text);
      return IDCANCEL;
    });
    ::PostMessage(frame()->m_hWnd, WM_COMMAND, ID_OPEN_CHART, 0);
    pump();
    EXPECT_EQ(choosers, 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), kDemoTitle), lines.end()) << ::testing::PrintToString(lines);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    auto* w = dynamic_cast<ChartMdi*>(frame()->MDIGetActive());
    opened = w;
    if (w) {
      ::MoveWindow(w->m_hWnd, 0, 0, 900, 560, TRUE);
      pump();
    }
    return w;
  }

  // A command chosen from the frame's menu: it is there and enabled, and
  // its choice arrives as a posted WM_COMMAND.
  void choose(UINT id) {
    EXPECT_TRUE(menuHolds(::GetMenu(frame()->m_hWnd), id)) << id << " is not in the chart's menu";
    EXPECT_TRUE(commandState(id).enabled) << id;
    ::PostMessage(frame()->m_hWnd, WM_COMMAND, id, 0);
    pump();
  }

  // The chart closed first: the workspace it joined has nothing to ask.
  void TearDown() override {
    if (opened && frame() && ::IsWindow(opened->m_hWnd)) opened->free();
    pump();
    FrameTest::TearDown();
  }

  std::string chartFile;
  ChartMdi* opened = nullptr;
};

TEST_F(DemoChart, OpenChartPicksTheDemoChartAndItsPriceShowsInThePricePane) {
  ChartMdi* w = openDemoChart();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->fileName.str(), chartFile);
  EXPECT_STREQ(w->titleText(), kDemoTitle);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->getGraphWindows().size(), 2u) << "price and volume";
  ASSERT_EQ(c->getSecurities().size(), 1u);
  Security* acme = c->getSecurities().front();
  EXPECT_STREQ(acme->symbol.gets(), "ACME");
  EXPECT_GT(acme->recordCount, 700);
  Price* price = c->findPlot<Price>();
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->getGraphWindow(), c->getGraphWindows()[0]);

  ::RedrawWindow(w->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  const zevtest::Picture p = zevtest::saveWindowPicture(w->m_hWnd, "demo_chart_opened");
  ASSERT_FALSE(p.empty()) << p.error;
  const COLORREF colour = price->getColor() & 0xFFFFFF;
  const RECT pricePane = within(c->getGraphWindows()[0]->hwnd(), w->m_hWnd);
  const RECT volumePane = within(c->getGraphWindows()[1]->hwnd(), w->m_hWnd);
  // The bars fill the price pane from side to side in the price colour.
  const int width = pricePane.right - pricePane.left;
  EXPECT_TRUE(zevtest::holds(p, pricePane, colour, width));
  int columns = 0;
  for (int x = pricePane.left; x < pricePane.right; ++x) {
    RECT column{x, pricePane.top, x + 1, pricePane.bottom};
    columns += p.count(colour, &column) > 0;
  }
  EXPECT_GE(columns, c->barsShown * 9 / 10) << "a bar in each bar's column";
  EXPECT_LT(p.count(colour, &volumePane), p.count(colour, &pricePane) / 10) << "the volume pane has its own colour";
}

TEST_F(DemoChart, TheOpenedDemoChartAnswersItsMenuAKeyAndAToolBarButton) {
  ChartMdi* w = openDemoChart();
  ASSERT_NE(w, nullptr);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  const int32_t all = c->barsShown;

  // The menu: View > Cross Hairs and View > Data Window.
  const int32_t mode = c->getMode();
  choose(kCrossHairs);
  EXPECT_EQ(c->getMode() & 0x2, (mode & 0x2) ^ 0x2);
  EXPECT_EQ(commandState(kCrossHairs).checked, (c->getMode() & 0x2) ? 1 : 0);
  ASSERT_EQ(c->getDataWindow(), nullptr);
  choose(kDataWindow);
  EXPECT_NE(c->getDataWindow(), nullptr);
  choose(kDataWindow);
  EXPECT_EQ(c->getDataWindow(), nullptr);

  // Up, through the chart's accelerators: one zoom step in.
  ::SetFocus(c->hwnd());
  ::PostMessage(c->hwnd(), WM_KEYDOWN, VK_UP, 1);
  ::PostMessage(c->hwnd(), WM_KEYUP, VK_UP, 0xC0000001);
  pump();
  const int32_t zoomed = c->barsShown;
  EXPECT_LT(zoomed, all);

  // The chart tool bar's View All button, clicked.
  Zev_ToolBar& bar = frame()->toolBar(1);
  const int index = bar.CommandToIndex(kViewAll);
  ASSERT_GE(index, 0);
  RECT button{0, 0, 0, 0};
  bar.GetItemRect(index, &button);
  const LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  ::PostMessage(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessage(bar.m_hWnd, WM_LBUTTONUP, 0, at);
  pump();
  EXPECT_GT(c->barsShown, zoomed);
  EXPECT_GE(c->barsShown, c->getSecurities().front()->recordCount) << "every bar";
  EXPECT_EQ(c->firstShown.value, c->getSecurities().front()->recordDate(0).value);
  EXPECT_TRUE(::IsWindow(w->m_hWnd));
  EXPECT_EQ(frame()->MDIGetActive(), w);
}

// File > New Chart on the demo database: the dialog lists the demo's
// securities, and the one picked opens as a daily chart in its price colour.
TEST_F(DemoChart, NewChartListsTheDemoSecuritiesAndOpensThePickedOne) {
  std::vector<std::string> rows;
  int shown = 0;
  onSession = [&](platform::DialogSession& s) -> INT_PTR {
    if (s.caption() != "New Chart") return -1;
    ++shown;
    auto* d = static_cast<NewChartDlg*>(s.client);
    TreeList* tree = d->tree();
    int bolt = -1;
    // The rows' texts as the tree draws them (it asks for them when shown).
    for (int32_t k = 0; k < tree->count(); ++k) {
      VString text;
      secdb::formatRow(*appSecurityList, text, k, 1, 0, 0, 0, 0, 0);
      rows.push_back(text.gets());
      if (rows.back().find("BOLT") != std::string::npos) bolt = k;
    }
    if (bolt < 0) {
      s.click(IDCANCEL);
      return s.answer();
    }
    // A click on the row's text, as a person picks it.
    auto rowRect = reinterpret_cast<pctree::RectFn>(
        GetProcAddress(LoadLibrary(pctree::kLibraryName), MAKEINTRESOURCE(pctree::kItemRect)));
    RECT r{0, 0, 0, 0};
    EXPECT_TRUE(rowRect && rowRect(tree->hwnd(), bolt, &r) == 1);
    const LPARAM at = MAKELPARAM(r.left + 40, (r.top + r.bottom) / 2);
    SendMessage(tree->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(tree->hwnd(), WM_LBUTTONUP, 0, at);
    s.pump();
    EXPECT_EQ(tree->selectedCount(), 1);
    EXPECT_EQ(tree->isSelected(bolt), 1);
    s.click(IDOK);
    return s.answer();
  };
  ASSERT_TRUE(commandState(ID_NEW_CHART).enabled);
  ::PostMessage(frame()->m_hWnd, WM_COMMAND, ID_NEW_CHART, 0);
  pump();
  onSession = nullptr;
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(rows.size(), 5u) << ::testing::PrintToString(rows);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
  auto* w = dynamic_cast<ChartMdi*>(frame()->MDIGetActive());
  ASSERT_NE(w, nullptr);
  opened = w;
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->getSecurities().size(), 1u);
  EXPECT_STREQ(c->getSecurities().front()->symbol.gets(), "BOLT");
  EXPECT_GT(c->getSecurities().front()->recordCount, 100);
  Price* price = c->findPlot<Price>();
  ASSERT_NE(price, nullptr);

  ::MoveWindow(w->m_hWnd, 0, 0, 900, 560, TRUE);
  ::RedrawWindow(w->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  const zevtest::Picture p = zevtest::saveWindowPicture(w->m_hWnd, "demo_new_chart");
  ASSERT_FALSE(p.empty()) << p.error;
  const RECT pane = within(price->getGraphWindow()->hwnd(), w->m_hWnd);
  const COLORREF colour = price->getColor() & 0xFFFFFF;
  int columns = 0;
  for (int x = pane.left; x < pane.right; ++x) {
    RECT column{x, pane.top, x + 1, pane.bottom};
    columns += p.count(colour, &column) > 0;
  }
  EXPECT_GE(columns, std::min<int32_t>(c->barsShown, pane.right - pane.left) * 8 / 10) << "the bars in the price colour";
}

// File > Print Batch Chart on the demo database, the program's own batch
// settings with their default folders: every demo security checked in the
// set-up prints its chart, two a page, each named in the pages' text.
TEST_F(DemoChart, PrintBatchChartPrintsEveryCheckedDemoSecurity) {
  zevtest::ScopedPdfPrinters printers;
  auto* own = dynamic_cast<BatchPrintEvent*>(app::printSettings().batchSettings.get());
  ASSERT_NE(own, nullptr);
  // The printer as the set-up's Printer button leaves it: the PDF printer
  // writing to a file, two charts a page.
  const std::string pdf = tmp.file("demo-batch.pdf");
  zevtest::printIntoPdf(own->printer, PRINT_BATCH, pdf, 100);
  app::PrintOptions o = own->printer.options();
  o.chartsPerPage = 2;
  o.batchChart = 1;
  o.batchSystemTestPages = 0;
  own->printer.setOptions(o);
  own->securities.clearMembers();
  app::setPrintContinues(1);

  int shown = 0;
  onSession = [&](platform::DialogSession& s) -> INT_PTR {
    if (s.caption() != app::idText(855)) return -1;
    ++shown;
    s.click(NewChartDlg::kCheckAll);
    s.click(IDOK);
    return s.answer();
  };
  ASSERT_TRUE(commandState(ID_PRINT_BATCH).enabled);
  ::SendMessage(frame()->m_hWnd, WM_COMMAND, ID_PRINT_BATCH, 0);
  onSession = nullptr;
  pump();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(own->securities.count(), 5u);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
  std::string text;
  for (const std::string& page : zevtest::pdfPageTexts(pdf)) text += page;
  for (const char* name : {"Acme Industries", "Bolt Motors", "Corner Foods", "Delta Energy", "Zev Demo Index"})
    EXPECT_NE(text.find(name), std::string::npos) << name << " in\n" << text.substr(0, 400);
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 60, "demo-batch-print", pages));
  ASSERT_EQ(pages.size(), 3u) << "five charts, two a page";
  // The page's lower half holds a chart on the first two pages only.
  for (size_t p = 0; p < pages.size(); ++p) {
    const zevtest::Picture& page = pages[p];
    int inked = 0;
    for (int y = page.height / 2 + 20; y < page.height - 30; ++y)
      for (int x = 20; x < page.width - 20; ++x) inked += page.at(x, y) != RGB(255, 255, 255);
    if (p < 2) EXPECT_GT(inked, 1000) << "page " << p + 1;
    else EXPECT_EQ(inked, 0) << "page " << p + 1;
  }
}

}  // namespace
