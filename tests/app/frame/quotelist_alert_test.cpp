// A quote list in ZEV32's frame against a stand-in data server whose
// prices the test scripts: the rows take the up and down colours the
// scripted prices give, and a price-above alert set to fire once starts its
// program exactly once as the price crosses the level, then switches
// itself off.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "local_server_env.h"
#include "platform/win32/process.h"
#include "realtime/alertactions.h"
#include "realtime/alertmanager.h"
#include "realtime/watchview.h"
#include "rt/rtserver.h"
#include "support/pictures.h"

namespace frametest {
namespace {

class QuoteListAlert : public LocalServerFrameTest {
 protected:
  static double field(CWatchObj* row, int id) {
    const CWatchField* f = row->GetField(id);
    return f && f->m_hasValue ? f->m_double : 0.0;
  }
  // One server step; waits until the row shows the scripted price.
  void stepTo(CWatchPage* page, CWatchObj* row, double price) {
    ASSERT_TRUE(server->command("tick 1"));
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(field(row, 4) - price) < 0.006 && page->QueuedCount() == 0; }, 10000))
        << "price " << field(row, 4) << " awaited " << price;
    for (int i = 0; i < 5; ++i) pump();
  }
};

TEST_F(QuoteListAlert, ScriptedPricesColourTheRowsAndAOnceAlertStartsItsProgramOnce) {
  startMarket();
  CWatchView* view = newQuoteList();
  ASSERT_NE(view, nullptr);
  CWatchDoc* doc = view->GetDocument();
  view->GetParentFrame()->MoveWindow(0, 0, 700, 300);
  pump();
  typeSymbol(view, 1, "IBM");
  typeSymbol(view, 2, "MSFT");
  CWatchPage* page = doc->GetCurrentPage();
  ASSERT_EQ(page->RowCount(), 2);
  CWatchObj* ibm = page->GetRow(0);
  CWatchObj* msft = page->GetRow(1);
  ASSERT_TRUE(pumpUntil([&] { return field(ibm, 5) > 0 && field(msft, 5) > 0; }, 10000)) << server->transcript();
  const double ibmPrev = field(ibm, 5), msftPrev = field(msft, 5);

  // The program action the row's alert runs; the start is recorded, not run.
  std::vector<platform::ProcessStart> starts;
  platform::ScopedProcessStarter starter(
      platform::ProcessStarter([&](const platform::ProcessStart& s, std::string*) {
        starts.push_back(s);
        return true;
      }));
  auto* action = new CExeAlertConfig(kAlertProgram, "Tell the desk", 16, 0);
  action->m_program = "/usr/bin/true";
  action->m_parameters = "$(SYMBOL) $(PRICE)";
  ASSERT_NE(g_alertManager.AddAlertConfig(action), 0);
  const double level = std::round(ibmPrev * 100) / 100;
  ibm->m_alertsEnabled = 1;
  ibm->m_highAlertOn = 1;
  ibm->m_highAlertOnce = 1;
  ibm->m_highAlertPrice = level;
  ibm->AddAlertAction(action->m_id);

  // IBM below its close, then above the level, back below and above again;
  // MSFT above its close throughout.
  auto cents = [](double p) { return std::round(p * 100) / 100; };
  const std::vector<double> path = {cents(ibmPrev * 0.95), cents(ibmPrev * 1.05), cents(ibmPrev * 0.97),
                                    cents(ibmPrev * 1.06)};
  std::string script = "price IBM";
  for (double p : path) script += " " + std::to_string(p);
  ASSERT_TRUE(server->command(script));
  ASSERT_TRUE(server->command("price MSFT " + std::to_string(cents(msftPrev * 1.03))));

  stepTo(page, ibm, path[0]);
  EXPECT_TRUE(starts.empty()) << "below the level";
  const int rowPx = view->m_grid.RowHeight(1) / 15;
  auto band = [&](CWatchObj* row, int width) {
    return RECT{40, 20 + (row->m_rowNumber - 1) * rowPx, width, 20 + row->m_rowNumber * rowPx};
  };
  zevtest::Picture p = zevtest::saveWindowPicture(view->m_hWnd, "zev32_quotelist_scripted_down");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::holds(p, band(ibm, p.width), doc->m_colours[1], 4)) << "IBM below its close: down colour";
  EXPECT_TRUE(zevtest::holds(p, band(msft, p.width), doc->m_colours[0], 4)) << "MSFT above its close: up colour";

  stepTo(page, ibm, path[1]);
  ASSERT_EQ(starts.size(), 1u) << "the crossing starts the program";
  EXPECT_EQ(starts[0].program, "/usr/bin/true");
  ASSERT_FALSE(starts[0].arguments.empty());
  EXPECT_EQ(starts[0].arguments[0], "IBM");
  EXPECT_EQ(ibm->m_highAlertOn, 0) << "a once alert switches itself off";
  stepTo(page, ibm, path[2]);
  stepTo(page, ibm, path[3]);
  EXPECT_EQ(starts.size(), 1u) << "crossing again starts nothing";
  p = zevtest::saveWindowPicture(view->m_hWnd, "zev32_quotelist_scripted_up");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::holds(p, band(ibm, p.width), doc->m_colours[0], 4)) << "IBM above its close: up colour";
  stop();
}

}  // namespace
}  // namespace frametest
