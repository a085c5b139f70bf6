// A quote list in ZEV32's frame, offscreen, logged on to a stand-in data
// server in its own process: File > New > Quote List opens the window, the
// user types symbols into its grid, and the server's quotes reach the cells
// in the colours their changes give.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "local_server_env.h"
#include "realtime/quoteoptions.h"
#include "realtime/watchview.h"
#include "shell/printing/column_info.h"
#include "rt/rtserver.h"
#include "shell/program_settings.h"
#include "support/pictures.h"

namespace frametest {
namespace {

using QuoteListWindow = LocalServerFrameTest;

TEST_F(QuoteListWindow, FileNewQuoteListOpensAWindowThatQuotesStreamIntoInTheirColours) {
  startMarket();
  ASSERT_TRUE(commandState(ID_FILE_NEW_QUOTE_LIST).enabled);
  CWatchView* view = newQuoteList();
  auto joined = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& t : v) out += "[" + t + "] ";
    return out;
  };
  ASSERT_NE(view, nullptr) << "no quote list opened; dialogs " << joined(dialogs) << " boxes " << joined(boxes);
  CWatchDoc* doc = view->GetDocument();
  CWatchPage* page = doc->GetCurrentPage();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->m_pageType, CWatchPage::kCustom);
  CFrameWnd* child = view->GetParentFrame();
  ASSERT_NE(child, nullptr);
  child->MoveWindow(0, 0, 700, 300);
  pump();

  const std::vector<std::string> symbols{"IBM", "MSFT", "AAPL", "GE", "KO", "XOM"};
  for (size_t i = 0; i < symbols.size(); ++i) typeSymbol(view, static_cast<int>(i + 1), symbols[i]);
  ASSERT_EQ(page->RowCount(), static_cast<int>(symbols.size()));
  int lastColumn = 0;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (c->m_shown && c->m_id == 3) lastColumn = c->m_position;
  }
  ASSERT_GT(lastColumn, 0);
  // The quotes come through the client and the idle passes to the cells.
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (int r = 1; r <= static_cast<int>(symbols.size()); ++r)
          if (view->m_grid.CellText(r, lastColumn).empty()) return false;
        return true;
      },
      15000))
      << server->transcript();
  for (int r = 1; r <= static_cast<int>(symbols.size()); ++r)
    EXPECT_EQ(view->m_grid.CellText(r, view->GetSymbolColumn(page)), symbols[r - 1]);
  EXPECT_TRUE(server->saw("REQUEST type=307"));
  pump();
  const zevtest::Picture p = zevtest::saveWindowPicture(view->m_hWnd, "zev32_quotelist");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // Each row in the colour of its change: up, down or unchanged.
  const int rowPx = view->m_grid.RowHeight(1) / 15;
  int coloured = 0;
  for (int i = 0; i < page->RowCount(); ++i) {
    CWatchObj* row = page->GetRow(i);
    const CWatchField* last = row->GetField(4);
    const CWatchField* prev = row->GetField(5);
    ASSERT_TRUE(last && last->m_hasValue && prev && prev->m_hasValue) << row->GetSymbol();
    const double change = last->m_double - prev->m_double;
    const COLORREF expected = std::fabs(change) <= 0.00001 ? doc->m_colours[5]
                              : change >= 0               ? doc->m_colours[0]
                                                          : doc->m_colours[1];
    const RECT band{40, 20 + (row->m_rowNumber - 1) * rowPx, p.width, 20 + row->m_rowNumber * rowPx};
    EXPECT_TRUE(zevtest::holds(p, band, expected, 4)) << row->GetSymbol() << " " << change;
    ++coloured;
  }
  EXPECT_EQ(coloured, static_cast<int>(symbols.size()));
  stop();
}

double fieldOf(CWatchObj* row, int id) {
  const CWatchField* f = row->GetField(id);
  return f && f->m_hasValue ? f->m_double : 0.0;
}

CWatchObj* rowOf(CWatchPage* page, const char* symbol) {
  for (int i = 0; i < page->RowCount(); ++i)
    if (page->GetRow(i)->GetSymbol() == symbol) return page->GetRow(i);
  return nullptr;
}

// The page's grid column of a column id, 0 when not shown.
int columnOf(CWatchPage* page, int id) {
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (c->m_shown && c->m_id == id) return c->m_position;
  }
  return 0;
}

// A list of two pages, a custom page and the Dow 30: the scripted prices
// put some rows of each page above their close and some below, and each
// page's sheet, once its tab is clicked, shows every row that has a quote
// in the colour of its change.
TEST_F(QuoteListWindow, QuotesStreamIntoEveryPageOfAListOfSeveralPagesInTheColoursOfTheirPrices) {
  startMarket();
  CWatchView* view = newQuoteList({"Dow 30"});
  ASSERT_NE(view, nullptr) << "boxes " << ::testing::PrintToString(boxes);
  CWatchDoc* doc = view->GetDocument();
  ASSERT_EQ(doc->GetPageCount(), 2);
  CWatchPage* custom = doc->FindPageByTab(1);
  CWatchPage* dow = doc->FindPageByTab(2);
  ASSERT_TRUE(custom && dow);
  ASSERT_EQ(custom->m_pageType, CWatchPage::kCustom);
  ASSERT_EQ(dow->m_pageType, CWatchPage::kDow30);
  ASSERT_EQ(doc->GetCurrentPage(), custom);
  view->GetParentFrame()->MoveWindow(0, 0, 700, 720);
  pump();

  const std::vector<std::string> symbols{"MSFT", "AAPL", "GE"};
  for (size_t i = 0; i < symbols.size(); ++i) typeSymbol(view, static_cast<int>(i + 1), symbols[i]);
  ASSERT_EQ(custom->RowCount(), 3);
  ASSERT_TRUE(pumpUntil([&] { return dow->RowCount() == 30; }, 10000)) << server->transcript();
  CWatchObj* msft = rowOf(custom, "MSFT");
  CWatchObj* aapl = rowOf(custom, "AAPL");
  CWatchObj* ibm = rowOf(dow, "IBM");
  CWatchObj* ko = rowOf(dow, "KO");
  ASSERT_TRUE(msft && aapl && ibm && ko);
  ASSERT_TRUE(pumpUntil([&] { return fieldOf(msft, 5) > 0 && fieldOf(aapl, 5) > 0 && fieldOf(ibm, 5) > 0 && fieldOf(ko, 5) > 0; },
                        10000))
      << server->transcript();

  // Up on one page and down on the other, and the other way round.
  struct Scripted {
    CWatchObj* row;
    double factor;
  } scripted[] = {{msft, 1.04}, {aapl, 0.96}, {ibm, 0.95}, {ko, 1.05}};
  auto cents = [](double p) { return std::round(p * 100) / 100; };
  for (const Scripted& s : scripted)
    ASSERT_TRUE(server->command("price " + std::string(s.row->GetSymbol()) + " " +
                                std::to_string(cents(fieldOf(s.row, 5) * s.factor))));
  ASSERT_TRUE(server->command("tick 1"));
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (const Scripted& s : scripted)
          if (std::fabs(fieldOf(s.row, 4) - cents(fieldOf(s.row, 5) * s.factor)) > 0.006) return false;
        return custom->QueuedCount() == 0;
      },
      10000))
      << server->transcript();

  const int rowPx = view->m_grid.RowHeight(1) / 15;
  // Every row of the shown page that has its last price and close: the
  // colour of its change across the row, right of the row headings.
  auto checkColours = [&](CWatchPage* page, const zevtest::Picture& p) {
    int coloured = 0;
    for (int i = 0; i < page->RowCount(); ++i) {
      CWatchObj* row = page->GetRow(i);
      const CWatchField* last = row->GetField(4);
      const CWatchField* prev = row->GetField(5);
      if (!last || !last->m_hasValue || !prev || !prev->m_hasValue) continue;
      const double change = last->m_double - prev->m_double;
      const COLORREF expected = std::fabs(change) <= 0.00001 ? doc->m_colours[5]
                                : change >= 0               ? doc->m_colours[0]
                                                            : doc->m_colours[1];
      const RECT band{40, 20 + (row->m_rowNumber - 1) * rowPx, p.width, 20 + row->m_rowNumber * rowPx};
      EXPECT_TRUE(zevtest::holds(p, band, expected, 4)) << page->m_name.GetString() << " " << row->GetSymbol() << " " << change;
      ++coloured;
    }
    return coloured;
  };
  const int lastColumn = columnOf(custom, 3);
  ASSERT_GT(lastColumn, 0);
  for (int r = 1; r <= 3; ++r) EXPECT_FALSE(view->m_grid.CellText(r, lastColumn).empty()) << r;
  zevtest::Picture p = zevtest::saveWindowPicture(view->m_hWnd, "zev32_quotelist_custom_page");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  EXPECT_EQ(checkColours(custom, p), 3);
  auto bandOf = [&](CWatchObj* row) {
    return RECT{40, 20 + (row->m_rowNumber - 1) * rowPx, p.width, 20 + row->m_rowNumber * rowPx};
  };
  EXPECT_TRUE(zevtest::holds(p, bandOf(msft), doc->m_colours[0], 4)) << "MSFT up";
  EXPECT_TRUE(zevtest::holds(p, bandOf(aapl), doc->m_colours[1], 4)) << "AAPL down";

  // The Dow 30 page took its quotes while hidden; its tab shows them.
  clickSheetTab(view, 2);
  ASSERT_EQ(doc->GetCurrentPage(), dow);
  const int dowLast = columnOf(dow, 3);
  ASSERT_GT(dowLast, 0);
  ASSERT_TRUE(pumpUntil(
      [&] { return dow->QueuedCount() == 0 && !view->m_grid.CellText(ibm->m_rowNumber, dowLast).empty() &&
                   !view->m_grid.CellText(ko->m_rowNumber, dowLast).empty(); },
      10000));
  EXPECT_EQ(view->m_grid.CellText(ibm->m_rowNumber, view->GetSymbolColumn(dow)), "IBM");
  for (int i = 0; i < 5; ++i) pump();
  p = zevtest::saveWindowPicture(view->m_hWnd, "zev32_quotelist_dow_page");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  EXPECT_GE(checkColours(dow, p), 2);
  EXPECT_TRUE(zevtest::holds(p, bandOf(ibm), doc->m_colours[1], 4)) << "IBM down";
  EXPECT_TRUE(zevtest::holds(p, bandOf(ko), doc->m_colours[0], 4)) << "KO up";
  stop();
}

// Tools > Options in ZEV32 holds the quote list's pages: "Data Feed" and
// "Quote List" after "Display Format", and the Quote List page keeps the
// sheet open on a ranking length it cannot take.
TEST_F(QuoteListWindow, TheOptionsSheetHoldsTheQuoteListPages) {
  ASSERT_TRUE(start());
  std::vector<std::string> titles;
  bool stayed = false;
  onSession = [&](platform::DialogSession& s) -> INT_PTR {
    auto* sheet = static_cast<CPropertySheet*>(s.client);
    if (!sheet || s.caption().find("Options") == std::string::npos) return -1;
    for (int i = 0; i < sheet->GetPageCount(); ++i) titles.push_back(sheet->GetPage(i)->GetTitle().GetString());
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (titles[static_cast<size_t>(i)] == "Quote List") sheet->SetActivePage(i);
    platform::DialogSession page(sheet->GetActivePage()->m_hWnd);
    page.setText(realtime::kIdcRankingLength, "101");
    s.click(IDOK);
    stayed = ::IsWindowVisible(s.hwnd()) != FALSE;
    page.setText(realtime::kIdcRankingLength, "35");
    s.click(IDOK);
    return s.answer();
  };
  frame()->SendMessage(WM_COMMAND, ID_OPTIONS, 0);
  pump();
  const auto at = [&](const char* t) { return std::find(titles.begin(), titles.end(), t) - titles.begin(); };
  ASSERT_LT(at("Quote List"), static_cast<long>(titles.size())) << ::testing::PrintToString(titles);
  EXPECT_EQ(at("Quote List"), at("Data Feed") + 1) << ::testing::PrintToString(titles);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(boxes, std::vector<std::string>{"Ranking List length must be between 1 security and 100 securities."});
  EXPECT_EQ(appSettingsArchive.rankingCount, 35);
}

}  // namespace
}  // namespace frametest
