// A chart's formula plot with the program's own alert actions behind it:
// a marker on a new bar fires a message action into the Alert Status
// Monitor, the plot's check list is the real "Configure Alert Actions"
// dialog, and a one-shot, a deleted and a first-check action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>

#include "../alert_env.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "analysis/plots/custom_plot.h"
#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "chart/chart.h"
#include "platform/vcl/vcollection.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "realtime/alertdialogs.h"
#include "realtime/chartalerts_service.h"
#include "secdb/security.h"

namespace {

using platform::DialogSession;

// Weekdays from Monday 1 January 2024 (the first 30 stay in January).
DateValue tradingDay(int i) {
  const int week = i / 5, day = i % 5;
  return dateValueAtNoon(1, 1 + week * 7 + day, 2024);
}

void arrive(Security* s, CustomPlot* plot, float close) {
  PriceRecord r;
  r.date = tradingDay(s->recordCount);
  r.close = close;
  r.high = close + 1;
  r.low = close - 1;
  r.open = close;
  r.volume = 5000 + s->recordCount;
  r.openInterest = MISSING_VALUE;
  s->putRec(s->recordCount, r);
  plot->recalculate(nullptr, nullptr);
  plot->checkAlerts(1);
}

class ChartAlertService : public alerttest::AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    const char* tz = std::getenv("TZ");
    hadZone = tz != nullptr;
    savedZone = tz ? tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    clock.setWallSeconds(1709640000);  // Tuesday 5 March 2024, 12:00:00 UTC
    IndicatorMacros::unloadTables();
    g_alertManager.CreateDefaultActions();
    realtime::installChartAlertService();
    security.storedPeriod = security.period = MASK_WEEKDAYS;
    security.name = "Acme Tools";
    security.symbol = "ACME";
    security.loadFlags &= ~LOAD_RT_LIVE;
    for (int i = 0; i < 10; ++i) {
      PriceRecord r;
      r.date = tradingDay(i);
      r.close = 1000.0f + static_cast<float>(i);
      r.high = r.close + 1;
      r.low = r.close - 1;
      r.open = r.close;
      r.volume = 1000;
      r.openInterest = MISSING_VALUE;
      security.putRec(security.recordCount, r);
    }
  }
  void TearDown() override {
    realtime::uninstallChartAlertService();
    lines.freeContents();
    variables.freeContents();
    IndicatorMacros::unloadTables();
    if (hadZone)
      ::setenv("TZ", savedZone.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    AlertTest::TearDown();
  }

  // A custom plot "Breakout" of the formula line in a pane of the chart.
  CustomPlot* chartPlot(const char* line) {
    auto* item = new FormulaItem;
    item->text = line;
    item->display = 1;
    item->lineStyle = -1;
    item->plotKind = -1;
    lines.add(item);
    chart.securities.push_back(&security);
    const VString formulaName("Breakout");
    auto* plot =
        new CustomPlot(nullptr, &security, nullptr, &formulaName, &lines, &variables, RGB(255, 0, 0), 0, 0);
    chart.addGraph(plot, 1, 0, -1, 1.0f);
    return plot;
  }

  CMsgAlertConfig* messageAction(const char* name, const char* text, uint32_t options = 0, int32_t disable = 0) {
    auto* action = new CMsgAlertConfig(kAlertMessage, name, options, disable);
    action->m_message = text;
    EXPECT_EQ(g_alertManager.AddAlertConfig(action), 1);
    return action;
  }

  static std::vector<int32_t> kindsOf(const CustomPlot* plot) {
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < plot->alertKindCount(); ++i) v.push_back(plot->alertKindAt(i));
    return v;
  }

  platform::ManualClock clock;
  platform::ScopedClock scopedClock{clock};
  CWinApp app{"Alerts"};
  Security security;
  Chart chart;
  VOrdCollect lines;
  VOrdCollect variables;
  std::string savedZone;
  bool hadZone = false;
};

TEST_F(ChartAlertService, ANewMarkerFiresTheMessageActionIntoTheAlertMonitor) {
  EXPECT_EQ(chartalerts::alertManager(), &realtime::chartAlertService());
  CMsgAlertConfig* note =
      messageAction("Chart note", "$(ALERTTYPE) $(SYMBOL) $(NAME) $(PRICE)$(NEWLINE)$(DESCRIPTION) $(DATE) $(TIME)");
  CustomPlot* plot = chartPlot("alertmarker(recindex() = 11)");
  ASSERT_TRUE(plot->isValid());
  // Only the note: the built-in sound and message actions are taken off.
  plot->setAlertKind(1, false);
  plot->setAlertKind(2, false);
  plot->setAlertKind(static_cast<int32_t>(note->m_id), true);
  plot->updateDataEnd();
  plot->checkAlerts(1);
  EXPECT_EQ(alertLines(), std::vector<std::string>{});
  // The record that arrives is the one the formula marks (its 11th).
  arrive(&security, plot, 1010);
  EXPECT_EQ(alertLines(),
            (std::vector<std::string>{"ChartAlert ACME Acme Tools 1010.000", "Breakout 03/05/24 12:00:00"}));
  // No marker on the newer bars: nothing more.
  arrive(&security, plot, 1011);
  arrive(&security, plot, 1012);
  EXPECT_EQ(alertLines().size(), 2u);
}

TEST_F(ChartAlertService, AnIdAboveTheSignedRangeFindsItsAction) {
  // Ids are hashes of names: a plot keeps them as signed numbers.
  CMsgAlertConfig* high = messageAction("\xf0\xf0\xf0\xf0", "high $(PRICE)");
  ASSERT_GT(high->m_id, 0x7fffffffu);
  CustomPlot* plot = chartPlot("alertmarker(recindex() = 11)");
  plot->setAlertKind(1, false);
  plot->setAlertKind(2, false);
  plot->setAlertKind(static_cast<int32_t>(high->m_id), true);
  plot->updateDataEnd();
  arrive(&security, plot, 1010);
  EXPECT_EQ(alertLines(), std::vector<std::string>{"high 1010.000"});
}

TEST_F(ChartAlertService, TheBuiltInMessageActionOfANewPlotWritesItsTemplate) {
  CustomPlot* plot = chartPlot("alertmarker(recindex() = 11)");
  // A new plot holds the built-in sound and message actions; the sound
  // plays through the stand-in and writes nothing.
  EXPECT_EQ(kindsOf(plot), (std::vector<int32_t>{1, 2}));
  plot->updateDataEnd();
  arrive(&security, plot, 1010);
  arrive(&security, plot, 1011);
  EXPECT_EQ(alertLines(), (std::vector<std::string>{" ChartAlert 03/05/24 12:00:00:  Acme Tools ACME @ $1010.000 Breakout"}));
}

TEST_F(ChartAlertService, OneShotDeletedAndFirstCheckActions) {
  // A one-shot action fires once and leaves the plot; the other fires on.
  CMsgAlertConfig* once = messageAction("Once", "once $(PRICE)", 0, 1);
  CMsgAlertConfig* every = messageAction("Every", "every $(PRICE)");
  CMsgAlertConfig* gone = messageAction("Gone", "gone $(PRICE)");
  const auto onceId = static_cast<int32_t>(once->m_id), everyId = static_cast<int32_t>(every->m_id),
             goneId = static_cast<int32_t>(gone->m_id);
  CustomPlot* plot = chartPlot("alertmarker(recindex() = 12 or recindex() = 14)");
  plot->setAlertKind(1, false);
  plot->setAlertKind(2, false);
  for (int32_t id : {onceId, everyId, goneId}) plot->setAlertKind(id, true);
  // Deleted after the plot took it: it fires nothing.
  g_alertManager.RemoveAlertConfig(gone);
  plot->updateDataEnd();
  for (int k = 0; k < 5; ++k) arrive(&security, plot, 1000.0f + static_cast<float>(security.recordCount));
  EXPECT_EQ(alertLines(), (std::vector<std::string>{"once 1011.000", "every 1011.000", "every 1013.000"}));
  EXPECT_FALSE(plot->hasAlertKind(onceId));
  EXPECT_TRUE(plot->hasAlertKind(everyId));

  // A plot read from a chart file checks its markers once on opening: only
  // an action with the on-open option fires, for the newest bar.
  lines.freeContents();
  CMsgAlertConfig* onOpen = messageAction("On open", "open $(PRICE)", realtime::kOptOnOpen);
  CustomPlot* read = chartPlot("alertmarker(recindex() >= 8)");
  read->setAlertKind(1, false);
  read->setAlertKind(2, false);
  read->setAlertKind(everyId, true);
  read->setAlertKind(static_cast<int32_t>(onOpen->m_id), true);
  const size_t before = alertLines().size();
  read->checkAlerts(3);
  const std::vector<std::string> all = alertLines();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
            (std::vector<std::string>{"open 1014.000"}));
}

TEST_F(ChartAlertService, ThePlotsCheckListIsConfigureAlertActionsAndItsTicksGoOnThePlot) {
  CMsgAlertConfig* note = messageAction("Chart note", "$(PRICE)");
  CustomPlot* plot = chartPlot("alertmarker(recindex() = 11)");
  const std::string sound = realtime::builtinActionName(1).str();
  std::vector<std::string> captions;
  std::deque<std::function<INT_PTR(DialogSession&)>> work;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox || !DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<DialogSession*>(r.object);
    captions.push_back(s.caption());
    if (work.empty()) return IDCANCEL;
    auto w = std::move(work.front());
    work.pop_front();
    return w(s);
  });
  auto indexOf = [](DialogSession& s, const std::string& text) {
    const auto items = s.items(realtime::kIdcConfigList);
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return static_cast<int>(i);
    return -1;
  };
  work.push_back([&](DialogSession& s) -> INT_PTR {
    auto* dlg = static_cast<CAlertConfigDlg*>(s.client);
    // The plot's own actions are ticked: the built-in two, not the note.
    EXPECT_EQ(dlg->m_list.GetCheck(indexOf(s, sound)), 1);
    EXPECT_EQ(dlg->m_list.GetCheck(indexOf(s, realtime::builtinActionName(2).str())), 1);
    EXPECT_EQ(dlg->m_list.GetCheck(indexOf(s, "Chart note")), 0);
    // The user ticks the note, clears the sound and confirms.
    s.select(realtime::kIdcConfigList, indexOf(s, "Chart note"));
    s.key(VK_SPACE);
    s.select(realtime::kIdcConfigList, indexOf(s, sound));
    s.key(VK_SPACE);
    s.click(IDOK);
    return s.answer();
  });
  EXPECT_EQ(plot->addAlert(nullptr, nullptr), 1);
  EXPECT_EQ(captions, std::vector<std::string>{"Configure Alert Actions for Breakout"});
  EXPECT_TRUE(work.empty());
  EXPECT_FALSE(plot->hasAlertKind(1));
  EXPECT_TRUE(plot->hasAlertKind(2));
  EXPECT_TRUE(plot->hasAlertKind(static_cast<int32_t>(note->m_id)));
  EXPECT_TRUE(std::filesystem::exists(alertFile()));

  // Removed, the service attaches nothing and shows nothing.
  realtime::uninstallChartAlertService();
  EXPECT_EQ(chartalerts::alertManager(), nullptr);
  EXPECT_EQ(plot->addAlert(nullptr, nullptr), 0);
  EXPECT_EQ(captions.size(), 1u);
}

}  // namespace
