// Chart alerts of custom formula plots: which new bars raise an alert, the
// first check, a forming last bar, one-shot actions, the record an action
// receives, and no manager installed.
#include <cstdlib>
#include <map>

#include "analysis/plots/chart_alerts.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/win32/clock.h"
#include "plots_env.h"

namespace plotstest {
namespace {

// What an action was handed.
struct Fired {
  int32_t id;
  std::string type, date, description, name, symbol, time, workspace;
  float price, change;
  int32_t volume;
  bool hasDetails, hasAction;
};

class RecordingAction : public chartalerts::AlertAction {
 public:
  RecordingAction(int32_t id, std::vector<Fired>& log, bool oneShot) : id_(id), log_(log), oneShot_(oneShot) {}
  int32_t Fire(const ALERT_INFO* e) override {
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    log_.push_back({id_, s(e->alertType), s(e->date), s(e->description), s(e->name), s(e->symbol),
                    s(e->time), s(e->workspace), e->price, e->change, e->volume, e->details != nullptr,
                    e->action != nullptr});
    return oneShot_ ? 1 : 0;
  }

 private:
  int32_t id_;
  std::vector<Fired>& log_;
  bool oneShot_;
};

class RecordingManager : public chartalerts::CAlertManager {
 public:
  chartalerts::AlertAction* FindAlertConfig(int32_t id) override {
    auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second.get();
  }
  int32_t EditAlertActions(chartalerts::HasAlertActionFn has, chartalerts::SetAlertActionFn set, void* source,
                           const char* sourceName, chartalerts::AlertEditedFn, void*) override {
    edited = sourceName;
    // The user ticks action 7 and clears action 1.
    set(7, 1, source);
    set(1, 0, source);
    hadTwo = has(2, source) != 0;
    return 1;
  }
  RecordingAction& add(int32_t id, bool oneShot = false, uint32_t options = 0) {
    auto a = std::make_unique<RecordingAction>(id, log, oneShot);
    a->options = options;
    RecordingAction& r = *a;
    actions[id] = std::move(a);
    return r;
  }
  std::map<int32_t, std::unique_ptr<RecordingAction>> actions;
  std::vector<Fired> log;
  std::string edited;
  bool hadTwo = false;
};

class ChartAlerts : public PlotsTest {
 protected:
  void SetUp() override {
    PlotsTest::SetUp();
    const char* tz = std::getenv("TZ");
    savedZone = tz ? tz : "";
    hadZone = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    clock.setWallSeconds(1709640000);  // Tuesday 5 March 2024, 12:00:00 UTC
    chartalerts::installAlertManager(&manager);
  }
  void TearDown() override {
    chartalerts::installAlertManager(nullptr);
    if (hadZone)
      ::setenv("TZ", savedZone.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    PlotsTest::TearDown();
  }

  // A chart with the security and a custom plot of the line in a pane.
  CustomPlot* chartPlot(Chart& chart, Security* s, const char* line) {
    chart.securities.push_back(s);
    Entry e;
    e.line(line);
    const VString formulaName("Alerts");
    auto* plot = new CustomPlot(nullptr, s, nullptr, &formulaName, &e.lines, &e.variables, RGB(255, 0, 0), 0, 0);
    chart.addGraph(plot, 1, 0, -1, 1.0f);
    return plot;
  }

  // One more record, then the chart's recomputation and alert check.
  static void arrive(Security* s, CustomPlot* plot, float close, int32_t newBars = 1) {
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
    plot->checkAlerts(newBars);
  }

  platform::ManualClock clock;
  platform::ScopedClock scopedClock{clock};
  RecordingManager manager;
  std::string savedZone;
  bool hadZone = false;
};

std::vector<int32_t> prices(const std::vector<Fired>& log) {
  std::vector<int32_t> v;
  for (const Fired& f : log) v.push_back(static_cast<int32_t>(f.price));
  return v;
}

TEST_F(ChartAlerts, MarkersOnNewBarsRaiseOneAlertPerRun) {
  // The close of record i is 1000 + i: the price names the bar.
  struct Case {
    const char* line;
    std::vector<int32_t> alerted;
  } cases[] = {
      {"alertmarker(recindex() >= 101 and recindex() <= 103)", {1100}},
      {"alertmarker(recindex() = 101 or recindex() = 103)", {1100, 1102}},
      {"alertmarker(recindex() >= 101 and recindex() <= 103, below)", {1100}},
      {"enterlong(recindex() = 101)", {}},  // not an alert marker
  };
  for (const Case& c : cases) {
    manager.log.clear();
    manager.actions.clear();
    manager.add(1);
    auto s = makeSecurity(ramp(100, 1000.0f));
    Chart chart;
    CustomPlot* plot = chartPlot(chart, s.get(), c.line);
    ASSERT_TRUE(plot->isValid()) << c.line;
    plot->updateDataEnd();
    for (int k = 0; k < 5; ++k) arrive(s.get(), plot, 1000.0f + float(s->recordCount));
    EXPECT_EQ(prices(manager.log), c.alerted) << c.line;
  }
}

TEST_F(ChartAlerts, ExistingMarkersTheFirstCheckAndAFormingBar) {
  manager.add(1);
  manager.add(2, false, chartalerts::AlertAction::OPTION_FIRE_ON_FIRST_CHECK);
  {
    // Just added to a pane: the markers already there raise nothing.
    auto s = makeSecurity(ramp(10, 1000.0f));
    Chart chart;
    CustomPlot* plot = chartPlot(chart, s.get(), "alertmarker(recindex() >= 9)");
    plot->updateDataEnd();
    plot->checkAlerts(1);
    EXPECT_TRUE(manager.log.empty());
    arrive(s.get(), plot, 2000);  // still the run of markers
    EXPECT_TRUE(manager.log.empty());
  }
  {
    // Read from a chart file: the first check fires only the action that
    // asks for it, on the newest bar only.
    auto s = makeSecurity(ramp(10, 1000.0f));
    Chart chart;
    CustomPlot* plot = chartPlot(chart, s.get(), "alertmarker(recindex() >= 8)");
    plot->checkAlerts(3);
    ASSERT_EQ(manager.log.size(), 1u);
    EXPECT_EQ(manager.log[0].id, 2);
    EXPECT_EQ(manager.log[0].price, 1009.0f);
  }
  manager.log.clear();
  {
    // A forming last bar is looked past until it is complete.
    auto s = makeSecurity(ramp(10, 1000.0f));
    Chart chart;
    CustomPlot* plot = chartPlot(chart, s.get(), "alertmarker(recindex() = 11)");
    plot->updateDataEnd();
    s->loadFlags |= LOAD_RT_LIVE;
    // Record 10 arrives forming: its marker is blanked and not looked at.
    arrive(s.get(), plot, 1010, 2);
    EXPECT_TRUE(manager.log.empty());
    EXPECT_EQ(plot->hasSignalValue(2), 0);
    // Record 11 starts forming: record 10 is complete and alerts.
    arrive(s.get(), plot, 1011, 2);
    EXPECT_EQ(prices(manager.log), (std::vector<int32_t>{1010, 1010}));
  }
}

TEST_F(ChartAlerts, AOneShotActionFiresOnceAndTheOthersStillFire) {
  manager.add(1, true);  // one-shot, first in the list
  manager.add(2);
  auto s = makeSecurity(ramp(10, 1000.0f));
  Chart chart;
  CustomPlot* plot = chartPlot(chart, s.get(), "alertmarker(recindex() = 12 or recindex() = 14)");
  plot->setAlertKind(3, true);
  manager.add(3);
  plot->updateDataEnd();
  for (int k = 0; k < 5; ++k) arrive(s.get(), plot, 1000.0f + float(s->recordCount));
  std::vector<int32_t> ids;
  for (const Fired& f : manager.log) ids.push_back(f.id);
  // Bar 11: 1, 2 and 3 (1 detached, its slot taken by 3, which still
  // fires in that pass); bar 13: 3 and 2.
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 3, 2}));
  EXPECT_FALSE(plot->hasAlertKind(1));
  EXPECT_TRUE(plot->hasAlertKind(2));
}

TEST_F(ChartAlerts, TheRecordOfOneAlert) {
  manager.add(1);
  auto s = makeSecurity(ramp(10, 1000.0f), "ACME");
  Chart chart;
  CustomPlot* plot = chartPlot(chart, s.get(), "alertmarker(recindex() = 11)");
  chartalerts::installWorkspaceLookup([](const void*) { return std::string("/ws/main.wsp"); });
  plot->updateDataEnd();
  arrive(s.get(), plot, 1010);
  arrive(s.get(), plot, 1011);
  chartalerts::installWorkspaceLookup(nullptr);
  ASSERT_EQ(manager.log.size(), 1u);
  const Fired& f = manager.log[0];
  EXPECT_EQ(f.type, "ChartAlert");
  EXPECT_EQ(f.date, "03/05/24");
  EXPECT_EQ(f.time, "12:00:00");
  EXPECT_EQ(f.description, "Alerts");
  EXPECT_EQ(f.name, "ACME");
  EXPECT_EQ(f.symbol, "ACME");
  EXPECT_EQ(f.price, 1010.0f);
  EXPECT_EQ(f.volume, 5010);
  EXPECT_EQ(f.change, 1.0f);  // the last close less the one before it
  EXPECT_EQ(f.workspace, "/ws/main.wsp");
  EXPECT_FALSE(f.hasDetails);
  EXPECT_FALSE(f.hasAction);
}

TEST_F(ChartAlerts, TheCheckListAndNoManager) {
  auto s = makeSecurity(ramp(10, 1000.0f));
  Chart chart;
  CustomPlot* plot = chartPlot(chart, s.get(), "alertmarker(recindex() = 11)");
  EXPECT_EQ(plot->addAlert(nullptr, nullptr), 1);
  EXPECT_EQ(manager.edited, "Alerts");
  EXPECT_TRUE(manager.hadTwo);
  EXPECT_TRUE(plot->hasAlertKind(7));
  EXPECT_FALSE(plot->hasAlertKind(1));
  // Without a manager nothing can be attached and nothing fires.
  chartalerts::installAlertManager(nullptr);
  EXPECT_EQ(plot->addAlert(nullptr, nullptr), 0);
  plot->updateDataEnd();
  arrive(s.get(), plot, 1010);
  EXPECT_EQ(plot->hasSignalValue(1), 1);
  arrive(s.get(), plot, 1011);
  EXPECT_EQ(plot->hasSignalValue(1), 0);
  EXPECT_TRUE(manager.log.empty());
}

}  // namespace
}  // namespace plotstest
