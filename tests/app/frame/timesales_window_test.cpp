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
#include "support/pictures.h"

namespace frametest {
namespace {

constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC, in session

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
  int64_t serverNow = kServerTime;
  std::unique_ptr<clienttest::DataServer> server;
};

TEST_F(TimeSalesWindow, TradesStreamInNewestFirstAndTheWindowResumesAfterAReconnect) {
  CTSDoc::s_clock = [this] { return static_cast<DateValue>(serverNow + 2211988800); };
  server = std::make_unique<clienttest::DataServer>(std::vector<std::string>{
      "--market", "--port", std::to_string(port), "--tick-ms", "0", "--time", std::to_string(kServerTime)});
  ASSERT_NE(server->waitFor("READY"), "");
  logon = Logon::Local;
  ASSERT_TRUE(start());
  ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1 && RTServer::IsConnected(); })) << server->transcript();
  ASSERT_TRUE(commandState(ID_FILE_NEW_TIME_SALES).enabled);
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
  ASSERT_NE(app->timeSalesTemplate(), nullptr);
  POSITION d = app->timeSalesTemplate()->GetFirstDocPosition();
  ASSERT_NE(d, nullptr) << "no time-and-sales window; boxes " << boxes.size();
  auto* doc = static_cast<CTSDoc*>(app->timeSalesTemplate()->GetNextDoc(d));
  POSITION v = doc->GetFirstViewPosition();
  auto* view = dynamic_cast<CTSView*>(doc->GetNextView(v));
  ASSERT_NE(view, nullptr);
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

}  // namespace
}  // namespace frametest
