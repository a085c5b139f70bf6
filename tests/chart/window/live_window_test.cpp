// A chart window's securities under it: a reload of the same security, a
// security replaced by another, and request statuses that close the window
// by a posted message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_kit.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "frame_env.h"
#include "platform/wincore/vport.h"
#include "secdb/derived/securityloader.h"
#include "secdb/security.h"
#include "shell/app_strings.h"

namespace {

using charttest::Kind;

class LiveWindowTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    folder = tmp.file("data/charts");
    ASSERT_TRUE(charttest::writeAll(folder));
    ASSERT_NE(appSecurityLoader, nullptr);
  }
  void TearDown() override {
    ChartMdi::resetPeriodTable();
    FrameTest::TearDown();
  }
  ChartMdi* open(Kind k) {
    auto* record = new DateRange;
    record->securities.push_back(charttest::load(*appSecurityLoader, folder, k));
    Security* s = record->securities.front();
    EXPECT_NE(s, nullptr);
    record->chartKind = 0;
    record->start = s->recordDate(0);
    record->end = s->recordDate(s->recordCount - 1);
    auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
    pump();
    return w;
  }
  Security* loadAgain(Kind k) {
    const VString path((folder + "/" + charttest::fileOf(k)).c_str());
    return appSecurityLoader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  }
  static int clientsOf(const Security* s, const VObject* w) {
    return int(std::count_if(s->clientTable().begin(), s->clientTable().end(),
                             [&](const SecurityClient& c) { return c.object == w; }));
  }
  bool isOpen(ChartMdi* w) {
    HWND h = w->m_hWnd;
    return h && ::IsWindow(h);
  }
  std::string folder;
};

TEST_F(LiveWindowTest, StoredDataReplacedRebuildsTheChartAndRegistersNothingTwice) {
  ChartMdi* w = open(Kind::Daily);
  ASSERT_EQ(w->loadStatus, 0);
  Security* s = w->getChart()->getSecurities().front();
  ASSERT_EQ(clientsOf(s, w), 1);
  const size_t loaded = appSecurityLoader->registeredCount();
  // One more record, then the security tells its clients to reload.
  Date next = s->recordDate(s->recordCount - 1);
  next.addPeriodUnits(1, MASK_WEEKDAYS);
  charttest::append(*s, charttest::record(next.value, 50, 51, 49, 50, 1000));
  s->notifyClients(SEC_EVENT_REALTIME_STARTED);
  pump();
  EXPECT_EQ(clientsOf(s, w), 1);
  EXPECT_EQ(w->registeredSecurities().size(), 1u);
  EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
  EXPECT_EQ(w->getChart()->getSecurities(), std::vector<Security*>{s});
  Date end = next;  // and the blank bars after it
  end.addPeriodUnits(w->blankBars, MASK_WEEKDAYS);
  EXPECT_EQ(w->getChart()->getCalendarEnd().value, end.value);
  EXPECT_EQ(w->getChart()->getSecurities().front()->recordCount, s->recordCount);
  w->free();
  pump();
}

// A live trade that takes a scale's labels wider lays the chart out again
// with the axis a fresh measure gives; trades inside the ranges keep it.
TEST_F(LiveWindowTest, ATradeThatWidensTheScaleLabelsWidensTheAxis) {
  ChartMdi* w = open(Kind::Daily);
  ASSERT_EQ(w->loadStatus, 0);
  Chart* chart = w->getChart();
  Security* s = chart->getSecurities().front();
  s->loadFlags &= ~(LOAD_RT_HISTORY | LOAD_RT_LIVE);
  s->rtDisabled = 1;  // its request answered: trades go the live way
  chart->scrollTo(chart->scrollMax);
  pump();
  auto measured = [&] {
    VPort port(chart);
    return port.open() ? chart->computeAxisWidth(port) : -1;
  };
  auto trade = [&](float close) {
    const int32_t last = s->recordCount - 1;
    PriceRecord r = charttest::record(s->dateAt(last), close, std::max(close, s->highAt(last)),
                                      std::min(close, s->lowAt(last)), s->openAt(last), 1000);
    s->putRec(last, r);
    SecurityEventRecord e{s, 0, 0, 0};
    chart->onSecurityEvent(SEC_EVENT_LAST_RECORD_UPDATED, &e);
    pump();
  };
  // The first trade fits the axis to its labels as they are.
  trade(s->closeAt(s->recordCount - 1));
  const int32_t before = chart->getAxisWidth();
  ASSERT_GT(before, 0);
  EXPECT_EQ(before, measured());
  trade(s->closeAt(s->recordCount - 1) + 0.01f);
  EXPECT_EQ(chart->getAxisWidth(), before);
  trade(123456.0f);
  const int32_t wider = chart->getAxisWidth();
  EXPECT_GT(wider, before);
  EXPECT_EQ(wider, measured());
  trade(123000.0f);
  EXPECT_EQ(chart->getAxisWidth(), wider);
  EXPECT_EQ(chart->getAxisWidth(), measured());
}

TEST_F(LiveWindowTest, ReplacingReleasesTheOldSecurityOnceAndItNoLongerCallsTheWindow) {
  ChartMdi* w = open(Kind::Daily);
  ASSERT_EQ(w->loadStatus, 0);
  Security* old = w->getChart()->getSecurities().front();
  // Kept alive past the replacement to watch it.
  ASSERT_EQ(loadAgain(Kind::Daily), old);
  Security* weekly = charttest::load(*appSecurityLoader, folder, Kind::Weekly);
  ASSERT_NE(weekly, nullptr);
  const int16_t usesBefore = old->useCount;
  ASSERT_EQ(w->replaceSecurities(weekly), 1);
  pump();
  EXPECT_EQ(old->useCount, usesBefore - 1);  // released once
  EXPECT_EQ(clientsOf(old, w), 0);
  EXPECT_EQ(clientsOf(weekly, w), 1);
  EXPECT_EQ(w->getChart()->getSecurities(), std::vector<Security*>{weekly});
  EXPECT_EQ(w->getChart()->getPrimarySecurity(), weekly);
  const int seen = w->securityEventsSeen;
  old->notifyClients(SEC_EVENT_QUOTE_CHANGED);  // reaches the window no more
  EXPECT_EQ(w->securityEventsSeen, seen);
  w->free();
  pump();
  // The window released its own use of the weekly security; ours is left.
  EXPECT_EQ(appSecurityLoader->release(old), 1);
}

TEST_F(LiveWindowTest, RefusingStatusesCloseTheWindowByAPostedMessage) {
  struct Case {
    int32_t status;
    bool emptySecurity;
    bool closes;
    UINT text;  // 0: no message
  };
  const std::vector<Case> cases = {{-1, false, true, 7333}, {-3, false, true, 7334},  {-5, false, true, 479},
                                   {-7, false, true, 7337}, {-8, false, false, 7336}, {-8, true, true, 7335},
                                   {-2, false, false, 0},   {4, false, false, 0}};
  for (const Case& c : cases) {
    ChartMdi* w = open(Kind::Daily);
    ASSERT_EQ(w->loadStatus, 0);
    Security* s = w->getChart()->getSecurities().front();
    const int32_t held = s->recordCount;
    if (c.emptySecurity) s->recordCount = 0;
    boxes.clear();
    s->notifyClients(SEC_EVENT_REQUEST_FINISHED, c.status);
    // Posted, not sent: the window is still there inside the event.
    EXPECT_TRUE(isOpen(w)) << c.status;
    const HWND h = w->m_hWnd;
    pump();
    const bool open = h && ::IsWindow(h);
    EXPECT_EQ(!open, c.closes) << c.status << (c.emptySecurity ? " empty" : "");
    // The status's message first (the window's close question may follow).
    if (c.text) {
      ASSERT_FALSE(boxes.empty()) << c.status;
      EXPECT_EQ(boxes.front(), app::loadString(c.text)) << c.status;
      EXPECT_FALSE(boxes.front().empty());
    } else {
      EXPECT_TRUE(boxes.empty()) << c.status;
    }
    if (open) {
      s->recordCount = held;
      w->free();
      pump();
    }
  }
}

TEST_F(LiveWindowTest, EventsFourAndOutsideTheTableChangeNothing) {
  ChartMdi* w = open(Kind::Daily);
  ASSERT_EQ(w->loadStatus, 0);
  Chart* c = w->getChart();
  Security* s = c->getSecurities().front();
  const DateValue first = c->firstShown.value, last = c->lastShown.value, end = c->getCalendarEnd().value;
  for (int32_t code : {4, 9, 0, -1}) {
    s->notifyClients(code, 5);
    pump();
    EXPECT_EQ(c->firstShown.value, first) << code;
    EXPECT_EQ(c->lastShown.value, last) << code;
    EXPECT_EQ(c->getCalendarEnd().value, end) << code;
  }
  w->free();
  pump();
}

}  // namespace

namespace {

TEST_F(LiveWindowTest, DailyToWeeklyConvertsInMemory) {
  ChartMdi* w = open(Kind::Daily);
  ASSERT_EQ(w->loadStatus, 0);
  Security* s = w->getChart()->getSecurities().front();
  const int32_t days = s->recordCount;
  const size_t loaded = appSecurityLoader->registeredCount();
  ASSERT_EQ(w->changePeriod('W', 0, false), 1);
  EXPECT_EQ(w->getChart()->getSecurities().front(), s);  // the same object
  EXPECT_EQ(s->period, 'W');
  EXPECT_LT(s->recordCount, days / 4);
  EXPECT_EQ(w->displayPeriod, 'W');
  EXPECT_EQ(w->getChart()->period, 'W');
  EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
  // Day masks among themselves: nothing to do.
  EXPECT_EQ(w->changePeriod('W', 0, false), 0);
  w->free();
  pump();
}

TEST_F(LiveWindowTest, IntradayToDailyLoadsTheFileAgainOrWarnsAndKeepsTheData) {
  ChartMdi* w = open(Kind::Minute1);
  ASSERT_EQ(w->loadStatus, 0);
  Security* s = w->getChart()->getSecurities().front();
  ASSERT_EQ(s->period, PERIOD_INTRADAY);
  const int32_t held = s->recordCount;
  boxes.clear();
  const int16_t changed = w->changePeriod('D', 0, false);
  Security* now = w->getChart()->getSecurities().front();
  if (changed) {
    EXPECT_NE(now, s);
    EXPECT_NE(now->period, PERIOD_INTRADAY);
    EXPECT_EQ(clientsOf(now, w), 1);
  } else {
    // No daily form to be had (none saved and no server, or the copy
    // cannot take the period): told, and the chart keeps its own.
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.front() == app::loadString(1133) || boxes.front() == app::loadString(1132)) << boxes.front();
    EXPECT_EQ(now, s);
    EXPECT_EQ(s->recordCount, held);
    EXPECT_EQ(w->displayPeriod, 'I');
  }
  w->free();
  pump();
}

}  // namespace
