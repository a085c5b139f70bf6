// The system test plot on the formula engine, in a real pane of a native
// security the test writes: rules into trades, the trade markers and their
// picture, rule errors, the record limit, the label, the archive (both
// versions, colours, damaged records) and the chart alerts of new signals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "analysis/plots/chart_alerts.h"
#include "chart/arrayplot.h"
#include "chart/graph.h"
#include "chart/plot_kit.h"
#include "chart/securityplot.h"
#include "platform/vcl/varchiver.h"
#include "secdb/derived/securityloader.h"
#include "studies/dialogs/param_dlg.h"
#include "studies/params/parameter_item.h"
#include "support/pictures.h"
#include "systest_env.h"

namespace {

using systesttest::knownCloses;
using systesttest::knownOpens;
using K = SystemTestPlot::Action;

// A neutral colour for the price line, so that the green and yellow looked for in the picture can
// only come from the trade markers.
constexpr COLORREF kGrey = RGB(128, 128, 128);

// The four rules of a system; null: a rule that is not used.
struct Rules {
  // In the order enter long, close long, enter short, close short. The plot's markers follow the
  // same order.
  const char* rule[4];
};

// Adds a file-backed security and a plot built from four rule texts to the pane fixture. The macro
// tables are unloaded before and after each test, so nothing loaded by one test is met by the
// next.
class PlotTest : public charttest::PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    answer = IDOK;
    IndicatorMacros::unloadTables();
  }
  void TearDown() override {
    // The loader goes before the base class takes down its own set-up, the reverse of the order in
    // which they were made.
    loader.reset();
    IndicatorMacros::unloadTables();
    PaneTest::TearDown();
  }

  // The known series written as a native price file and loaded again.
  Security* writtenSecurity(const std::vector<float>& closes = knownCloses(),
                            const std::vector<float>& opens = knownOpens(), const char* file = "KNOWN.SEC") {
    auto s = systesttest::makeSecurity(closes, opens, "Known Corp");
    const std::string path = dataDir + "/" + file;
    s->filePath = path.c_str();
    EXPECT_EQ(s->save(nullptr), 0);
    // One loader serves the whole test and lives until TearDown, because the securities it returns
    // are used long after this call.
    if (!loader) loader = std::make_unique<SecurityLoader>();
    const VString p(path.c_str());
    Security* loaded = loader->loadByPath(&p, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    EXPECT_NE(loaded, nullptr);
    // With the live flag set, the newest record counts as a bar still forming. It is cleared here
    // so that the last record is complete; the alert test sets it on purpose.
    if (loaded) loaded->loadFlags &= ~LOAD_RT_LIVE;
    return loaded;
  }

  std::unique_ptr<SystemTestPlot> testOf(Security* s, const Rules& r,
                                         const app::SystemTestOptions& o = systesttest::plainOptions(),
                                         VCollection* securities = nullptr, VCollection* vars = nullptr,
                                         int16_t ask = 0) {
    VOrdCollect items, variables;
    for (const char* rule : r.rule) {
      auto* item = new FormulaItem;
      // An unused rule still takes its place in the list, with empty text and display 0, so the
      // later rules keep their positions.
      item->text = rule ? rule : "";
      item->display = rule ? 1 : 0;
      items.add(item);
    }
    const VString name("Crossing");
    const app::SystemStops st = systesttest::noStops();
    // The constructor already computes the test, so callers can look at isValid, the trades and
    // the messages straight away. A nonzero ask brings up the variables dialog first.
    auto p = std::make_unique<SystemTestPlot>(nullptr, s, securities, &name, &items, vars ? vars : &variables, &o,
                                              &st, ask);
    // The items were needed only during construction. The plot works from its own rule texts,
    // which a test may change through ruleTexts().
    items.freeContents();
    return p;
  }

  // Lists the bars at which a marker is drawn, that is, those whose value is not the sentinel. A
  // member that is no ArrayPlot or has no data also gives an empty list, so an empty result alone
  // does not prove that the member is a marker plot.
  static std::vector<int32_t> validBars(Plot* member) {
    std::vector<int32_t> bars;
    auto* a = dynamic_cast<ArrayPlot*>(member);
    DataArray* d = a ? a->getDataArray() : nullptr;
    for (int32_t i = 0; d && i < d->count(); ++i)
      if (!isSentinel(d->valueAt(i))) bars.push_back(i);
    return bars;
  }

  std::vector<std::string> boxesWith(UINT id) const {
    // Only the first 12 characters are compared, because the shown message has values filled in
    // further on. A text with a placeholder near its start would not be found this way.
    const std::string head = app::idText(id).substr(0, 12);
    std::vector<std::string> out;
    for (const std::string& b : boxes)
      if (b.rfind(head, 0) == 0) out.push_back(b);
    return out;
  }

  std::unique_ptr<SecurityLoader> loader;
};

// Enter long at bar 3 (close 12), reverse into a short at bar 7 (15),
// closed at the end (13).
const Rules kReversal = {{"c > 11.5", "c > 100", "c > 14.5", "c > 100"}};

TEST_F(PlotTest, RulesBecomeTradesAndMarkers) {
  Security* s = writtenSecurity();
  ASSERT_NE(s, nullptr);
  auto p = testOf(s, kReversal);
  ASSERT_TRUE(p->isValid());
  ASSERT_EQ(p->trades.size(), 2u);
  EXPECT_EQ(p->trades[0].kind, K::EnterLong);
  EXPECT_EQ(p->trades[0].bar, 3);
  EXPECT_EQ(p->trades[0].exitKind, K::EnterShort);
  EXPECT_EQ(p->trades[1].kind, K::EnterShort);
  EXPECT_EQ(p->trades[1].bar, 7);
  EXPECT_EQ(p->trades[1].exitKind, K::EndOfData);
  // The long trade turns 5000 into 5000 * 15 / 12 = 6250, a gain of 1250. The short puts in those
  // 6250 at 15 and is covered at 13, which costs 5416.67 and gains 833.33. The total is about
  // 2083.33.
  EXPECT_NEAR(p->totalGain, 5000.0 * 15 / 12 - 5000 + (6250.0 - 13.0 / 15 * 6250), 1e-2);

  ASSERT_EQ(p->memberCount(), 4u);
  const int32_t styles[4] = {14, 15, 12, 13};
  for (uint32_t i = 0; i < 4; ++i) {
    auto* m = dynamic_cast<MarkerPlot*>(p->memberAt(i));
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->style, styles[i]);
    // COLORREF keeps red in the low byte, so the long markers are green and the short ones,
    // 0x00FFFF, are yellow.
    EXPECT_EQ(m->getColor(), i < 2 ? COLORREF(0x00FF00) : COLORREF(0x00FFFF)) << i;
  }
  EXPECT_EQ(validBars(p->memberAt(0)), std::vector<int32_t>{3});
  EXPECT_EQ(validBars(p->memberAt(2)), std::vector<int32_t>{7});
  EXPECT_TRUE(validBars(p->memberAt(1)).empty()) << "a reversal shows its entry marker only";
  EXPECT_TRUE(validBars(p->memberAt(3)).empty());
  auto* enterLong = static_cast<ArrayPlot*>(p->memberAt(0));
  // An entry marker sits at the price of the trade, here the close of bar 3.
  EXPECT_EQ(enterLong->getDataArray()->valueAt(3), 12.0f);
  const std::string label = app::formatMessage(
      app::idText(SystemTestPlot::kIdsLabel), {app::fmt::arg("Crossing"), app::fmt::arg("Known Corp"),
                                               app::fmt::arg(p->totalGain)});
  EXPECT_EQ(p->name.str(), label);
  EXPECT_EQ(p->getDescriptionId(), 0);

  // A close rule's marker sits at the close record's bar with the exit price.
  auto q = testOf(s, {{"c > 11.5", "c > 14.5", nullptr, nullptr}});
  ASSERT_TRUE(q->isValid());
  // Only the rules in use get a marker plot, so the close rule's marker is member 1 and nothing
  // stands for the two null rules.
  ASSERT_EQ(q->memberCount(), 2u);
  EXPECT_EQ(validBars(q->memberAt(1)), std::vector<int32_t>{7});
  EXPECT_EQ(static_cast<ArrayPlot*>(q->memberAt(1))->getDataArray()->valueAt(7), 15.0f);
}

TEST_F(PlotTest, NumbersAndPlaceholders) {
  Security* s = writtenSecurity();
  ASSERT_NE(s, nullptr);
  // The number 1 is a series true on every bar: never a signal.
  auto p = testOf(s, {{"1", nullptr, nullptr, nullptr}});
  ASSERT_TRUE(p->isValid());
  EXPECT_TRUE(p->trades.empty());
  // A rule in use has its marker plot even if it never signals.
  EXPECT_EQ(p->memberCount(), 1u);
  // Every rule a placeholder: no markers, no trades, a gain of 0.
  auto q = testOf(s, {{nullptr, nullptr, nullptr, nullptr}});
  EXPECT_TRUE(q->isValid());
  EXPECT_EQ(q->memberCount(), 0u);
  EXPECT_EQ(q->totalGain, 0.0);
  EXPECT_NE(q->name.str().find("0.00"), std::string::npos) << q->name.str();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PlotTest, ARuleErrorClearsTheTest) {
  Security* s = writtenSecurity();
  ASSERT_NE(s, nullptr);
  auto p = testOf(s, kReversal);
  ASSERT_TRUE(p->isValid());
  ASSERT_FALSE(validBars(p->memberAt(0)).empty());
  // The third rule breaks: one message naming rule 3, nothing of the old run.
  static_cast<VString*>(p->ruleTexts().at(2))->operator=("c >");
  EXPECT_EQ(p->recalculate(nullptr, nullptr), 0);
  EXPECT_FALSE(p->isValid());
  const auto errors = boxesWith(SystemTestPlot::kIdsRuleError);
  ASSERT_EQ(errors.size(), 1u);
  // The message counts rules from 1, so index 2 is reported as rule 3.
  EXPECT_NE(errors[0].find("3"), std::string::npos) << errors[0];
  EXPECT_TRUE(p->trades.empty());
  EXPECT_EQ(p->totalGain, 0.0);
  // The marker plots themselves may stay as members, but none of them may still show a bar of the
  // earlier run.
  for (uint32_t i = 0; i < p->memberCount(); ++i) EXPECT_TRUE(validBars(p->memberAt(i)).empty()) << i;
}

TEST_F(PlotTest, TheRecordLimitFailsTheComputation) {
  std::vector<float> closes;
  // The closes swing between 10 and 11, so every bar after the first gives a signal: 501 entries
  // on the odd bars and 500 closes on the even ones, 1001 records in all.
  for (int i = 0; i < 1002; ++i) closes.push_back(i % 2 ? 11.0f : 10.0f);
  Security* s = writtenSecurity(closes, {}, "ZIGZAG.SEC");
  ASSERT_NE(s, nullptr);
  auto p = testOf(s, {{"c > 10.5", "c < 10.5", nullptr, nullptr}});
  EXPECT_FALSE(p->isValid());
  EXPECT_EQ(boxesWith(SystemTestPlot::kIdsTooManyRecords).size(), 1u);
  // The failure is lasting: computing again from the same data fails too.
  EXPECT_EQ(p->recalculate(nullptr, nullptr), 0);
}

TEST_F(PlotTest, PaneShowsTheTradeColoursAtTheirBars) {
  Security* s = writtenSecurity();
  ASSERT_NE(s, nullptr);
  auto chart = chartOf({s});
  ASSERT_TRUE(chart->addPricePlot(s));
  GraphWindow* pane = chart->getGraphWindows()[0];
  Plot* price = pane->getPlots()[0];
  price->setColor(kGrey, 0);
  auto owned = testOf(s, kReversal);
  ASSERT_TRUE(owned->isValid());
  // The pane is to hold the plot from here on, so the test gives up its own pointer.
  SystemTestPlot* p = owned.release();
  ASSERT_TRUE(pane->addPlot(p, 1, 0));

  constexpr int32_t kBars = 12;
  windowstest::settle(host.hwnd());
  const Date first(s->dateAt(0));
  RECT c{0, 0, 0, 0};
  chart->getGraphs()[0]->getClientRel(c);
  // Size, first date and bar count are fixed by hand, because band() below works out the position
  // of a bar from exactly these. The vertical range is computed after them, as it depends on the
  // bars shown.
  pane->move(0, 0, c.right - c.left, c.bottom - c.top);
  pane->firstDate = first;
  pane->barCount = kBars;
  pane->recomputeVerticalRange(0, true);
  windowstest::settle(host.hwnd());
  {
    // Draws the plots directly with the same first date and bar count. The port is closed before
    // the picture is taken.
    VPort port(pane);
    ASSERT_TRUE(port.open());
    RECT r{0, 0, 0, 0};
    pane->getClientRel(r);
    VRectangle area(0, 0, r.right, r.bottom);
    for (Plot* plot : pane->getPlots()) EXPECT_TRUE(plot->draw(&port, &area, first, kBars, 1.0f));
    port.close();
  }
  const zevtest::Picture pic = zevtest::saveWindowPicture(host.hwnd(), "systest-pane");
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::notBlank(pic));

  RECT r{0, 0, 0, 0};
  pane->getClientRel(r);
  POINT corners[2] = {{0, 0}, {r.right, r.bottom}};
  // The picture shows the host window, so the pane's corners are moved into the host's coordinates
  // before pixels are looked up.
  MapWindowPoints(pane->hwnd(), host.hwnd(), corners, 2);
  const RECT paneRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  // A strip 13 pixels wide around bar k, over the full height of the pane. For a pane 659 pixels
  // wide at left 0, the step is 660 / 11 = 60; bar 3 lies at x = 180 and the strip covers 174 to
  // 186.
  auto band = [&](int k) {
    const float step = float(paneRect.right - paneRect.left + 1) / float(kBars - 1);
    const int x = paneRect.left + int(std::trunc(float(k) * step + 0.5f));
    return RECT{x - 6, paneRect.top, x + 7, paneRect.bottom};
  };
  const COLORREF longColour = 0x00FF00, shortColour = 0x00FFFF;
  EXPECT_TRUE(zevtest::holds(pic, band(3), longColour, 4)) << "the long entry at bar 3";
  EXPECT_FALSE(zevtest::holds(pic, band(3), shortColour, 1));
  EXPECT_TRUE(zevtest::holds(pic, band(7), shortColour, 4)) << "the short entry at bar 7";
  EXPECT_FALSE(zevtest::holds(pic, band(7), longColour, 1)) << "a reversal shows no close marker";
  // These bars have no signal, so colour found here would mean a marker at the wrong place.
  for (int k : {1, 5, 10}) {
    EXPECT_FALSE(zevtest::holds(pic, band(k), longColour, 1)) << k;
    EXPECT_FALSE(zevtest::holds(pic, band(k), shortColour, 1)) << k;
  }
}

TEST_F(PlotTest, TheVariablesAreAskedFirst) {
  Security* s = writtenSecurity();
  ASSERT_NE(s, nullptr);
  VOrdCollect vars;
  // The stored level of 11.5 would enter at bar 3 and the typed 13.5 enters at bar 6, so the entry
  // bar shows which value the computation used.
  vars.add(new ParameterItem("level", "Entry level", "11.5"));
  const Rules rules = {{"c > level", nullptr, nullptr, nullptr}};
  struct Case {
    bool accept;
    const char* value;
    int32_t entryBar;  // -1: not computed
  };
  for (const Case& c : {Case{true, "13.5", 6}, Case{false, "13.5", -1}}) {
    bool asked = false;
    // Answers the variables dialog for this round only. Message boxes get OK, and a dialog of
    // another type is cancelled and leaves asked false.
    platform::ScopedModalResponder drive([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind != platform::ModalKind::Dialog || !platform::DialogSession::isSession(r.object)) return IDOK;
      auto& d = *static_cast<platform::DialogSession*>(r.object);
      auto* dlg = dynamic_cast<ParamDlg*>(static_cast<VDialog*>(d.client));
      if (!dlg) return IDCANCEL;
      asked = true;
      EXPECT_EQ(d.text(dlg->edit(0)->id()), "11.5");
      d.setText(dlg->edit(0)->id(), c.value);
      d.click(c.accept ? dlg->okButton()->id() : dlg->cancelButton()->id());
      return d.answer();
    });
    auto p = testOf(s, rules, systesttest::plainOptions(), nullptr, &vars, 1);
    EXPECT_TRUE(asked);
    // Cancel in the variables dialog leaves a plot that was never computed, without trades.
    if (c.entryBar < 0) {
      EXPECT_FALSE(p->isValid());
      EXPECT_TRUE(p->trades.empty());
      continue;
    }
    ASSERT_TRUE(p->isValid());
    ASSERT_FALSE(p->trades.empty());
    EXPECT_EQ(p->trades[0].bar, c.entryBar);
    EXPECT_EQ(static_cast<ParameterItem*>(p->variables().at(0))->value.str(), "13.5");
    EXPECT_EQ(static_cast<ParameterItem*>(vars.at(0))->value.str(), "11.5") << "the plot asks its own copy";
  }
  // The list belongs to the test and serves both rounds, so its items are freed only after the
  // loop.
  vars.freeContents();
}

// ----- Archive -------------------------------------------------------------------------------

// Writes the plot's record the way an older or a damaged file holds it.
class RecordWriter : public SystemTestPlot {
 public:
  enum Form { Version1, Version3, CutInOptions, CutInStops };
  explicit RecordWriter(Form f) : form(f) {}
  void putTo(VArchiver& a) override {
    // A version number the reader does not know, followed by an intact base part, so the number
    // alone must make the read fail.
    if (form == Version3) {
      a << int32_t(3);
      CustomPlot::putTo(a);
      return;
    }
    a << int32_t(form == Version1 ? 1 : 2);
    CustomPlot::putTo(a);
    auto bytes = options.encode();
    // Version 1 has no pointsOnly, which takes up bytes 12 and 13 of the encoded options. Copying
    // bytes 0 to 11 and then 14 to 57 gives the older 56 bytes.
    if (form == Version1) {
      unsigned char old[56];
      std::memcpy(old, bytes.data(), 12);
      std::memcpy(old + 12, bytes.data() + 14, 44);
      a.put(old, sizeof old);
      const auto st = stops.encode();
      a.put(st.data(), st.size());
    } else if (form == CutInOptions) {
      // Breaks off after two numbers, in the middle of the options.
      a << int32_t(1) << int32_t(1);
    } else {
      // Writes the options in full, field by field, so that the reader gets through them and runs
      // out of data only in the stops, of which just 10 bytes follow.
      for (int i = 0; i < 9; ++i) a << int32_t(1);
      a << int32_t(100);
      for (int i = 0; i < 6; ++i) a << 1.0;
      a << int32_t(0) << int32_t(0) << int32_t(1) << int32_t(0);
      const auto st = stops.encode();
      a.put(st.data(), 10);
    }
  }
  Form form;
};

TEST_F(PlotTest, ArchiveRoundTripsAndOlderRecords) {
  Security* s = writtenSecurity();
  ASSERT_NE(s, nullptr);
  app::SystemTestOptions o = systesttest::plainOptions();
  o.pointsOnly = 1;
  o.reserved = 7;
  o.longColor = 0xAB0000FF;  // only the low 24 bits come back
  o.shortColor = 0x00FF00FF;
  auto p = testOf(s, kReversal, o);
  // Changed after the computation to values that differ from the test's stops, so the comparison
  // below cannot pass on values the reader filled in by itself.
  p->stops.trailingEnabled = 1;
  p->stops.trailingAmount = 33.0f;

  SystemTestPlot back;
  ASSERT_TRUE(charttest::readBack(*p, back));
  app::SystemTestOptions expected = p->options;
  // Only the long colour loses something: 0xAB0000FF comes back as 0x0000FF, while the short
  // colour has an empty high byte and stays the same.
  expected.longColor = 0x0000FF;
  EXPECT_EQ(back.options, expected);
  EXPECT_EQ(back.stops, p->stops);
  EXPECT_EQ(back.systemName().str(), "Crossing");
  ASSERT_EQ(back.ruleTexts().count(), 4u);
  EXPECT_EQ(static_cast<VString*>(back.ruleTexts().at(2))->str(), "c > 14.5");
  EXPECT_FALSE(back.isValid()) << "the trades come back with the next computation";
  ASSERT_EQ(back.memberCount(), 4u);

  // Recomputed, the markers read with the file stay and take the new trades.
  Plot* kept = back.memberAt(0);
  // The plot read back has no computed trades yet; it is given the security before it computes
  // them.
  back.setSecurity(s);
  EXPECT_EQ(back.recalculate(nullptr, nullptr), 1);
  // The same object must still be there, because the colours read from the file are kept in it.
  EXPECT_EQ(back.memberAt(0), kept);
  EXPECT_EQ(back.memberAt(0)->getColor(), COLORREF(0x0000FF));
  EXPECT_EQ(back.memberAt(2)->getColor(), COLORREF(0xFF00FF));
  EXPECT_EQ(validBars(back.memberAt(0)), std::vector<int32_t>{3});

  // Version 1: the options without pointsOnly.
  RecordWriter v1(RecordWriter::Version1);
  v1.options = o;
  v1.options.marginPercent = 0.0f;  // a margin no test can run with
  v1.stops.maxLossAmount = 4.0f;
  SystemTestPlot old;
  ASSERT_TRUE(charttest::readBack(v1, old));
  EXPECT_EQ(old.options.pointsOnly, 0);
  EXPECT_EQ(old.options.reserved, 7);
  EXPECT_EQ(old.options.longColor, 0x0000FFu);
  // A stored margin of 0 is replaced by 100 on reading, so an old record can still be computed.
  EXPECT_EQ(old.options.marginPercent, 100.0f);
  EXPECT_EQ(old.stops.maxLossAmount, 4.0f);

  // An unknown version and records cut short fail the read with a message.
  for (RecordWriter::Form f : {RecordWriter::Version3, RecordWriter::CutInOptions, RecordWriter::CutInStops}) {
    RecordWriter w(f);
    // The archive is written and read by hand here, because the test needs the reader's own
    // failure state and message after a read that must not succeed.
    VArchiver out;
    ASSERT_TRUE(out.openMemoryWrite());
    ASSERT_TRUE(out.putObject(&w));
    ASSERT_TRUE(out.close());
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
    SystemTestPlot target;
    in.getObject(&target);
    EXPECT_TRUE(in.failed()) << int(f);
    EXPECT_FALSE(in.errorMessage().empty()) << int(f);
  }
}

// ----- Alerts --------------------------------------------------------------------------------

class CountingAction : public chartalerts::AlertAction {
 public:
  explicit CountingAction(std::vector<std::string>& log) : log_(log) {}
  int32_t Fire(const ALERT_INFO* e) override {
    // Logs the price cut to a whole number, so an alert at 114 appears as "@114" and names the bar
    // by its close.
    log_.push_back("@" + std::to_string(int(e->price)));
    return 0;
  }

 private:
  std::vector<std::string>& log_;
};

class CountingManager : public chartalerts::CAlertManager {
 public:
  // Only id 1 has an action; for other ids the plot finds nothing to fire.
  chartalerts::AlertAction* FindAlertConfig(int32_t id) override { return id == 1 ? &action : nullptr; }
  int32_t EditAlertActions(chartalerts::HasAlertActionFn, chartalerts::SetAlertActionFn, void*, const char*,
                           chartalerts::AlertEditedFn, void*) override {
    return 1;
  }
  std::vector<std::string> log;
  // Must stay below log: members are made in the order they are declared, and the action keeps a
  // reference to the log.
  CountingAction action{log};
};

TEST_F(PlotTest, AlertsOncePerCompletedBar) {
  CountingManager manager;
  chartalerts::installAlertManager(&manager);
  // The close of record i is 100 + i; a long entry on every record from 14
  // would be one signal: the rule rises on 14 only.
  std::vector<float> closes;
  // Fourteen closes from 100 to 113, all below the rule's 113.5, so the rule can first turn true
  // on record 14.
  for (int i = 0; i < 14; ++i) closes.push_back(100.0f + float(i));
  auto s = systesttest::makeSecurity(closes, {}, "Alerted");
  Chart chart;
  chart.securities.push_back(s.get());
  auto owned = testOf(s.get(), {{"c > 113.5", nullptr, nullptr, nullptr}});
  SystemTestPlot* p = owned.release();
  p->setAlertKind(1, true);
  chart.addGraph(p, 1, 0, -1, 1.0f);
  p->updateDataEnd();
  p->checkAlerts(1);
  EXPECT_TRUE(manager.log.empty()) << "signals already there raise nothing";

  // Plays the arrival of one record: it is added after the last one, the test is computed again,
  // and then the newest newBars bars are checked for alerts. The check must come last, since it
  // looks at the signals just computed.
  auto arrive = [&](float close, int32_t newBars) {
    PriceRecord r;
    r.date = systesttest::barDate(s->recordCount);
    r.close = r.high = r.low = r.open = close;
    r.volume = 1000;
    r.openInterest = MISSING_VALUE;
    s->putRec(s->recordCount, r);
    p->recalculate(nullptr, nullptr);
    p->checkAlerts(newBars);
  };
  // Record 14 arrives forming on a live security: no alert for it yet.
  s->loadFlags |= LOAD_RT_LIVE;
  arrive(114.0f, 1);
  EXPECT_TRUE(manager.log.empty()) << "a forming bar raises nothing";
  // Record 15 starts forming: 14 is complete and alerts once.
  arrive(115.0f, 2);
  ASSERT_EQ(manager.log.size(), 1u);
  // The price is that of record 14, which is now complete, and not the 115 of the bar still
  // forming.
  EXPECT_EQ(manager.log[0].substr(manager.log[0].find('@')), "@114");
  // The rule stays true at 115 and 116 but does not rise again, so neither the new bar nor a
  // repeated check adds an alert.
  arrive(116.0f, 2);
  p->checkAlerts(2);
  EXPECT_EQ(manager.log.size(), 1u) << "once per bar";
  // The manager is a local variable, so it is taken out of use before it is destroyed.
  chartalerts::installAlertManager(nullptr);
}

}  // namespace
