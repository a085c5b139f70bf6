// A time-and-sales window in ZEV32's frame, offscreen, logged on to a
// stand-in data server in its own process: File > New > Time and Sales asks
// for its settings, the server's trades stream into the list newest first
// at the prices the server was told to trade at, and after the connection
// goes and comes back the window goes on collecting.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "local_server_env.h"
#include "realtime/tsdialog.h"
#include "realtime/tsview.h"
#include "rt/rtserver.h"
#include "shell/printing/column_info.h"
#include "support/pictures.h"

namespace frametest {
namespace {

class TimeSalesWindow : public LocalServerFrameTest {
 protected:
  void TearDown() override {
    CTSDoc::s_clock = nullptr;
    LocalServerFrameTest::TearDown();
  }
  std::vector<std::string> column(CTSView* view, int logical) {
    std::vector<std::string> out;
    for (int r = 0; r < view->m_list.GetItemCount(); ++r)
      out.push_back(view->CellText(r, logical));
    return out;
  }
  // The server's simulated clock, which the window's requests follow.
  void steps(int n) {
    ASSERT_TRUE(server->command("tick " + std::to_string(n)));
    serverNow += n;
  }
  // A price as the list shows it: "102.50", or whole and fraction "102 16/32".
  static double priceOf(const std::string& text) {
    int whole = 0, num = 0, den = 0;
    if (std::sscanf(text.c_str(), "%d %d/%d", &whole, &num, &den) == 3 && den) return whole + double(num) / den;
    return std::atof(text.c_str());
  }
  double topPrice(CTSView* view, int row = 0) {
    const auto prices = column(view, CTSView::kPrice);
    return static_cast<int>(prices.size()) > row ? priceOf(prices[static_cast<size_t>(row)]) : 0.0;
  }
  // The market on its clock, which the window's clock follows.
  void startLoggedOn() {
    CTSDoc::s_clock = [this] { return static_cast<DateValue>(serverNow + 2211988800); };
    startMarket();
  }
  // File > New > Time and Sales for IBM's trades from the market's open,
  // keeping 50; the new window's view.
  CTSView* newTimeSales() {
    onSession = [](platform::DialogSession& s) -> INT_PTR {
      if (s.caption() != "Time and Sales") return -1;
      s.setText(realtime::kIdcTsSymbol, "ibm");
      s.check(realtime::kIdcTsBids, BST_UNCHECKED);
      s.check(realtime::kIdcTsAsks, BST_UNCHECKED);
      s.check(realtime::kIdcTsTicks);
      s.click(realtime::kIdcTsMarketOpen);
      s.setText(realtime::kIdcTsKeep, "50");
      s.click(IDOK);
      return s.answer();
    };
    frame()->SendMessage(WM_COMMAND, ID_FILE_NEW_TIME_SALES);
    pump();
    onSession = nullptr;
    if (!app->timeSalesTemplate()) return nullptr;
    POSITION d = app->timeSalesTemplate()->GetFirstDocPosition();
    if (!d) return nullptr;
    auto* doc = static_cast<CTSDoc*>(app->timeSalesTemplate()->GetNextDoc(d));
    POSITION v = doc->GetFirstViewPosition();
    return v ? dynamic_cast<CTSView*>(doc->GetNextView(v)) : nullptr;
  }
  int64_t serverNow = kServerTime;
};

TEST_F(TimeSalesWindow, TradesStreamInNewestFirstAndTheWindowResumesAfterAReconnect) {
  startLoggedOn();
  ASSERT_TRUE(commandState(ID_FILE_NEW_TIME_SALES).enabled);
  CTSView* view = newTimeSales();
  ASSERT_NE(view, nullptr) << "no time-and-sales window; boxes " << boxes.size();
  CTSDoc* doc = view->GetDocument();
  EXPECT_EQ(std::string(doc->GetSymbol().GetString()), "IBM");
  EXPECT_TRUE(doc->IsCollecting());
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "Time and Sales(Ticks) - Collecting IBM");
  EXPECT_EQ(view->m_list.GetColumnCount(), 5) << "trades only: no Type column";
  ASSERT_TRUE(server->waitFor("REQUEST type=").size()) << server->transcript();

  // The trades at 10, 30 and 50 seconds past each minute follow the script.
  ASSERT_TRUE(server->command("price IBM 101.25 101.25 101.25 101.25 101.25 101.25 101.25 101.25 101.25 101.25 "
                              "101.25 101.25 101.25 101.25 101.25 101.25 101.25 101.25 101.25 101.25 102.50"));
  steps(40);
  ASSERT_TRUE(pumpUntil([&] { return topPrice(view) == 102.5; }, 10000)) << server->transcript() << " rows " << view->m_list.GetItemCount() << " top " << topPrice(view);
  const auto times = column(view, CTSView::kTime);
  EXPECT_EQ(topPrice(view, 0), 102.5) << "the newest trade on top";
  EXPECT_EQ(topPrice(view, 1), 101.25);
  ASSERT_GE(times.size(), 2u);
  EXPECT_EQ(times[0].substr(3), "00:30") << "the trade 30 seconds past the minute";
  EXPECT_EQ(times[1].substr(3), "00:10");
  EXPECT_EQ(view->m_list.GetItemCount(), 50) << "the keep count";

  CFrameWnd* child = view->GetParentFrame();
  ASSERT_NE(child, nullptr);
  pump();
  const zevtest::Picture p = zevtest::saveWindowPicture(child->m_hWnd, "zev32_time_and_sales");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));

  // The connection goes: the window stops; it comes back: the window asks
  // for the ticks from then on and keeps the rows it has.
  const int rowsBefore = view->m_list.GetItemCount();
  frame()->SendMessage(WM_COMMAND, ID_TOOLS_DISCONNECT);
  ASSERT_TRUE(pumpUntil([&] { return doc->IsDisconnected(); }));
  EXPECT_FALSE(doc->IsCollecting());
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "Time and Sales - Not collecting IBM");
  frame()->SendMessage(WM_COMMAND, ID_TOOLS_CONNECT);
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() && doc->IsCollecting(); }, 10000)) << server->transcript();
  EXPECT_EQ(view->m_list.GetItemCount(), rowsBefore) << "a resumed collection keeps the list";
  ASSERT_TRUE(server->command("price IBM 99.75"));
  steps(20);
  ASSERT_TRUE(pumpUntil([&] { return topPrice(view) == 99.75; }, 10000)) << server->transcript();
  EXPECT_EQ(topPrice(view, 1), 102.5) << "the rows from before the reconnect stay below";
  stop();
}

// The server drops the line: the client logs on again by itself, the quote
// list and the time-and-sales window ask for their data again, and both go
// on with the server's new prices.
TEST_F(TimeSalesWindow, AfterTheServerDropsTheLineTheNextConnectionResumesTheTimeAndSalesWindowAndTheQuoteList) {
  startLoggedOn();
  CTSView* tsView = newTimeSales();
  ASSERT_NE(tsView, nullptr);
  CTSDoc* ts = tsView->GetDocument();
  CWatchView* listView = newQuoteList();
  ASSERT_NE(listView, nullptr);
  listView->GetParentFrame()->MoveWindow(0, 0, 700, 300);
  pump();
  typeSymbol(listView, 1, "IBM");
  CWatchPage* page = listView->GetDocument()->GetCurrentPage();
  ASSERT_EQ(page->RowCount(), 1);
  CWatchObj* row = page->GetRow(0);
  auto last = [&] {
    const CWatchField* f = row->GetField(4);
    return f && f->m_hasValue ? f->m_double : 0.0;
  };
  ASSERT_TRUE(server->waitFor("REQUEST type=").size()) << server->transcript();
  ASSERT_TRUE(server->command("price IBM 102.50"));
  steps(40);
  ASSERT_TRUE(pumpUntil([&] { return topPrice(tsView) == 102.5 && last() == 102.5; }, 10000))
      << server->transcript() << " top " << topPrice(tsView) << " last " << last();
  const int rowsBefore = tsView->m_list.GetItemCount();

  // What the server saw: its count of a line.
  auto seen = [&](const std::string& what) {
    const std::string all = server->transcript();
    int n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
  };
  const int quoteRequests = seen("REQUEST type=307"), tickRequests = seen("REQUEST type=311");
  ASSERT_EQ(seen("LOGON user="), 1);
  ASSERT_TRUE(server->command("drop"));
  // The next logon asks again for the quote list's row and the window's ticks.
  ASSERT_TRUE(pumpUntil(
      [&] {
        return seen("LOGON user=") == 2 && seen("REQUEST type=307") > quoteRequests &&
               seen("REQUEST type=311") > tickRequests && RTServer::IsConnected() && ts->IsCollecting() &&
               page->m_state == CWatchPage::kUsable;
      },
      20000))
      << server->transcript();
  EXPECT_TRUE(server->saw("CLOSED user="));
  EXPECT_EQ(tsView->m_list.GetItemCount(), rowsBefore) << "a resumed collection keeps the list";

  ASSERT_TRUE(server->command("price IBM 99.75"));
  steps(20);
  ASSERT_TRUE(pumpUntil([&] { return topPrice(tsView) == 99.75 && last() == 99.75 && page->QueuedCount() == 0; }, 10000))
      << server->transcript() << " top " << topPrice(tsView) << " last " << last();
  EXPECT_EQ(topPrice(tsView, 1), 102.5) << "the rows from before the drop stay below";
  int lastColumn = 0;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (c->m_shown && c->m_id == 3) lastColumn = c->m_position;
  }
  ASSERT_GT(lastColumn, 0);
  EXPECT_EQ(listView->m_grid.CellText(1, lastColumn), "99 24/32") << "the row shows the price after the drop";
  stop();
}

}  // namespace
}  // namespace frametest
