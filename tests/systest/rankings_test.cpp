// Rankings of trading systems: the ranges turned as an odometer, the list
// built from and kept in step with the system list, the archives, which
// tests qualify, the K of N verdict, and whole passes of systems written as
// formulas over a security of known cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstream.h"
#include "studies/dialogs/scan_settings.h"
#include "studies/params/parameter_item.h"
#include "systest/rankings.h"
#include "systest_env.h"

namespace {

using systesttest::makeSecurity;
using systesttest::plainOptions;
using systesttest::pulses;

// Reads the variables' texts in list order, so a whole combination can be compared at once. The
// cast is unchecked: each item in the collection has to be a ParameterItem.
std::vector<std::string> values(VOrdCollect& vars) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < vars.count(); ++i) out.push_back(static_cast<ParameterItem*>(vars.at(i))->value.str());
  return out;
}

// Appends a range, so the order of calls is the order in which the ranges turn. The last field,
// index, goes in as -1, which is also what the archive test expects to read back.
void addRange(RankingVariance& v, const char* name, float start, float end, float step) {
  v.putAt(v.count(), RankingRange{new VString(name), start, end, step, -1});
}

class Rankings : public systesttest::SystemTestEnv {
 protected:
  void SetUp() override {
    SystemTestEnv::SetUp();
    // The macro tables are reached through a static call and so outlive a single test. Unloading
    // them both before and after each test keeps one test's tables from reaching the next.
    IndicatorMacros::unloadTables();
  }
  void TearDown() override {
    IndicatorMacros::unloadTables();
    SystemTestEnv::TearDown();
  }
};

// The first range turns fastest: 1 and 2 are run through with 10, then again with 11. An end that
// the step does not hit is not forced: 3 to 10 by 4 gives 3 and 7, since 11 would pass the end.
TEST_F(Rankings, TheRangesTurnAsAnOdometerAndEndAtTheirStarts) {
  struct Case {
    std::vector<std::vector<float>> ranges;  // start, end, step
    std::vector<std::vector<std::string>> seen;
  };
  const Case cases[] = {
      {{{1, 2, 1}, {10, 11, 1}},
       {{"1.000000", "10.000000"}, {"2.000000", "10.000000"}, {"1.000000", "11.000000"}, {"2.000000", "11.000000"}}},
      {{{3, 10, 4}}, {{"3.000000"}, {"7.000000"}}},
      {{{3, 30, 1}}, {}},  // 28 values, counted below
  };
  for (const Case& c : cases) {
    RankingVariance v;
    VOrdCollect vars;
    // The variable that is not varied comes first, so range i belongs to variable i + 1. A range
    // that went by its own position instead of its name would change the wrong variable.
    vars.add(new ParameterItem("other", "", "5"));
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      const std::string name = "var" + std::to_string(i);
      vars.add(new ParameterItem(name.c_str(), "", "0"));
      addRange(v, name.c_str(), c.ranges[i][0], c.ranges[i][1], c.ranges[i][2]);
    }
    ASSERT_EQ(v.startValues(&vars), 1);
    std::vector<std::vector<std::string>> seen;
    // startValues has already set the first combination, so it is recorded before nextValues is
    // asked for another. A plain while loop would lose it.
    do {
      auto now = values(vars);
      now.erase(now.begin());
      seen.push_back(now);
    } while (v.nextValues(&vars));
    if (c.seen.empty()) {
      // From 3 to 30 by 1 is (30 - 3) / 1 + 1 = 28 values, both ends included.
      EXPECT_EQ(seen.size(), 28u);
      EXPECT_EQ(seen.back()[0], "30.000000");
    } else {
      EXPECT_EQ(seen, c.seen);
    }
    // The call of nextValues that returned 0 has also put the varied variables back to their
    // starts, so the values are read once more after the loop.
    auto end = values(vars);
    EXPECT_EQ(end[0], "5") << "a variable not varied is left alone";
    // Compared as numbers, because the varied values are written back as text with six decimals,
    // such as "1.000000".
    for (size_t i = 0; i < c.ranges.size(); ++i) EXPECT_EQ(std::stof(end[i + 1]), c.ranges[i][0]) << "back at the start";
    vars.freeContents();
  }
  // A range whose variable the system does not have stops at once.
  RankingVariance v;
  addRange(v, "gone", 1, 5, 1);
  VOrdCollect vars;
  vars.add(new ParameterItem("here", "", "1"));
  // The 0 tells the caller that there is no first combination to test, and nextValues after such a
  // start gives 0 as well.
  EXPECT_EQ(v.startValues(&vars), 0);
  EXPECT_EQ(v.nextValues(&vars), 0);
  vars.freeContents();
}

// Builds a system with its rules in the order that simulate takes its signals: long entry, long
// exit, then the two left empty in these tests. A null rule becomes the placeholder line with
// display 0, so a system has four lines even when fewer are used. Every variable starts as "5".
FormulaEntry systemEntry(const char* name, std::vector<const char*> variables,
                         std::vector<const char*> rules = {nullptr, nullptr, nullptr, nullptr}) {
  FormulaEntry e{new VString(name), new VString(""), new VOrdCollect, new VOrdCollect};
  for (const char* r : rules) {
    auto* item = new FormulaItem(r ? r : IndicatorMacros::emptyLineText().c_str());
    item->display = r ? 1 : 0;
    e.lines->add(item);
  }
  for (const char* v : variables) e.variables->add(new ParameterItem(v, "", "5"));
  return e;
}

// A name qualifies by containing the word, as "MovPeriod" and "lookperiod" do, but "PERIOD" in
// capitals does not. The first match wins: "Moving" gets one range, on "MovPeriod", although
// "period2" follows. In "Eighth" the match is at index 7, just past the seven variables looked at;
// in "Seventh" it is at index 6, the last one that counts.
TEST_F(Rankings, EachSystemVariesThePeriodAmongItsFirstSevenVariables) {
  FormulaList systems;
  systems.useSystemFile();
  systems.putAt(0, systemEntry("Moving", {"fast", "MovPeriod", "period2"}));
  systems.putAt(1, systemEntry("Capitals", {"PERIOD"}));
  systems.putAt(2, systemEntry("Eighth", {"a", "b", "c", "d", "e", "f", "g", "period"}));
  systems.putAt(3, systemEntry("Seventh", {"a", "b", "c", "d", "e", "f", "lookperiod"}));
  RankingVarianceList list;
  ASSERT_EQ(RankingVarianceList::buildRankingVariances(systems, list), 1);
  ASSERT_EQ(list.count(), 4);
  struct Want {
    const char* system;
    const char* variable;  // null: tested once
  };
  const Want want[] = {{"Moving", "MovPeriod"}, {"Capitals", nullptr}, {"Eighth", nullptr}, {"Seventh", "lookperiod"}};
  for (int i = 0; i < 4; ++i) {
    RankingEntry* e = list.elementAt(i);
    EXPECT_EQ(e->system->str(), want[i].system);
    EXPECT_EQ(list.isEnabled(i), 1);
    RankingVariance* v = list.varianceAt(i);
    ASSERT_NE(v, nullptr);
    // A system with nothing to vary still has a variance object, only without ranges, so callers
    // can tell it from the null that an index past the end gives.
    if (!want[i].variable) {
      EXPECT_EQ(v->count(), 0) << want[i].system;
      continue;
    }
    ASSERT_EQ(v->count(), 1) << want[i].system;
    const RankingRange& r = *v->elementAt(0);
    EXPECT_EQ(r.variable->str(), want[i].variable);
    EXPECT_EQ(r.start, 3.0f);
    EXPECT_EQ(r.end, 30.0f);
    EXPECT_EQ(r.step, 1.0f);
  }
  // Index 4 is one past the last entry; both calls must answer for it without reading an element.
  EXPECT_EQ(list.isEnabled(4), 0);
  EXPECT_EQ(list.varianceAt(4), nullptr);
}

// The list starts as B, Gone, A, Gone too and must end as A, B, C. Entries of systems that no
// longer exist drop out, the others move to their system's place, and C, which had no entry, gets
// a new one.
TEST_F(Rankings, SyncingFollowsTheSystemListsOrder) {
  FormulaList systems;
  systems.useSystemFile();
  for (const char* n : {"A", "B", "C"}) systems.putAt(systems.count(), systemEntry(n, {}));
  RankingVarianceList list;
  // The pointer is kept so that the check below can compare identity: the entry has to carry this
  // very object along, not an equal copy.
  auto* keptB = new RankingVariance;
  addRange(*keptB, "p", 1, 2, 1);
  list.putAt(0, RankingEntry{new VString("B"), 1, keptB});
  list.putAt(1, RankingEntry{new VString("Gone"), 1, new RankingVariance});
  list.putAt(2, RankingEntry{new VString("A"), 1, new RankingVariance});
  list.putAt(3, RankingEntry{new VString("Gone too"), 1, new RankingVariance});
  ASSERT_EQ(list.syncWith(systems), 1);
  ASSERT_EQ(list.count(), 3);
  const char* names[] = {"A", "B", "C"};
  // C is added by the sync and comes in switched off, whereas buildRankingVariances switches on
  // every system it lists.
  const int16_t enabled[] = {1, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.elementAt(i)->system->str(), names[i]);
    EXPECT_EQ(list.isEnabled(i), enabled[i]) << names[i];
  }
  EXPECT_EQ(list.varianceAt(1), keptB) << "an entry moves with its ranges";
  EXPECT_EQ(list.varianceAt(2)->count(), 0);
}

// Writes through putObject, so the bytes can be read back with getObject. The checks are EXPECT
// because the fatal ASSERT forms cannot be used in a function that returns a value.
std::vector<uint8_t> archived(VObject& o) {
  VArchiver out;
  EXPECT_TRUE(out.openMemoryWrite());
  out.putObject(&o);
  EXPECT_TRUE(out.close());
  return out.bytes();
}

TEST_F(Rankings, BothRecordsComeBackAndAWrongTagFailsTheWholeRead) {
  RankingVarianceList list;
  auto* v = new RankingVariance;
  addRange(*v, "MovPeriod", 3, 30, 1);
  // These three values are exact in binary, so they can be compared with plain equality after the
  // round trip.
  addRange(*v, "Level", 0.25f, 2.5f, 0.125f);
  list.putAt(0, RankingEntry{new VString("Cross"), 1, v});
  list.putAt(1, RankingEntry{new VString("Flat"), 0, new RankingVariance});
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(archived(list)));
  VObject* o = in.getObject(nullptr);
  ASSERT_FALSE(in.failed()) << in.errorMessage();
  auto* back = dynamic_cast<RankingVarianceList*>(o);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 2);
  EXPECT_EQ(back->elementAt(0)->system->str(), "Cross");
  EXPECT_EQ(back->isEnabled(0), 1);
  EXPECT_EQ(back->isEnabled(1), 0);
  RankingVariance* bv = back->varianceAt(0);
  ASSERT_EQ(bv->count(), 2);
  EXPECT_EQ(bv->elementAt(1)->variable->str(), "Level");
  EXPECT_EQ(bv->elementAt(1)->start, 0.25f);
  EXPECT_EQ(bv->elementAt(1)->end, 2.5f);
  EXPECT_EQ(bv->elementAt(1)->step, 0.125f);
  EXPECT_EQ(bv->elementAt(0)->index, -1);
  EXPECT_EQ(back->varianceAt(1)->count(), 0);
  EXPECT_EQ(archived(*back), archived(list)) << "the same bytes again";
  // getObject made this object on the heap, and the test has to release it.
  back->free();

  // The tags as they are written: 667, version, count; 668 inside.
  struct Case {
    bool list;
    int32_t tag;
  };
  // Each reader is given the other's tag, and the list reader also a tag of 0. Version 1 and count
  // 0 stay the same throughout, so the tag alone can make the read fail.
  for (const Case c : {Case{true, 668}, Case{false, 667}, Case{true, 0}}) {
    VArchiver out;
    ASSERT_TRUE(out.openMemoryWrite());
    // The casts fix the width of what is written: the tag, the version and the count are four
    // bytes each.
    out << c.tag << int32_t{1} << int32_t{0};
    ASSERT_TRUE(out.close());
    // Emptied for each case, so that the single box expected below belongs to this read and not to
    // an earlier one.
    boxes.clear();
    VArchiver bad;
    ASSERT_TRUE(bad.openMemoryRead(out.bytes()));
    RankingVarianceList l;
    RankingVariance r;
    // One range is put in beforehand, so a reader that cleared the collection before checking the
    // tag would show up as a count of 0.
    addRange(r, "kept", 1, 2, 1);
    if (c.list)
      l.getFrom(bad);
    else
      r.getFrom(bad);
    EXPECT_TRUE(bad.failed()) << c.tag;
    ASSERT_EQ(boxes.size(), 1u) << c.tag;
    EXPECT_EQ(r.count(), 1) << "nothing read into it";
  }
}

// A plot on a security of n bars: long trades that enter on a 10 and exit
// on the next bar, winners at 11 and losers at 9.99; with an open entry at
// bar openAt (-1: none).
class Qualify : public Rankings {
 protected:
  // The plot works on the security through a plain pointer. Members are destroyed in reverse
  // order, so the plot goes first and the security must stay declared above it.
  struct Test {
    std::unique_ptr<Security> security;
    std::unique_ptr<SystemTestPlot> plot;
  };
  // Trade k enters at bar 1 + 3k and leaves one bar later, winners before losers. Thirteen trades,
  // the most used here, end at bar 38, so openAt has to lie beyond the last exit for its entry to
  // stay open. A win at 11 gains 10 %, and a loss at 9.99 costs 0.1 %.
  Test testOf(int winners, int losers, int openAt, float win = 11.0f, float loss = 9.99f, int bars = 80) {
    std::vector<float> closes(bars, 10.0f);
    std::vector<int> enter, exit;
    int bar = 1;
    for (int k = 0; k < winners + losers; ++k, bar += 3) {
      enter.push_back(bar);
      exit.push_back(bar + 1);
      closes[bar + 1] = k < winners ? win : loss;
    }
    if (openAt >= 0) enter.push_back(openAt);
    Test t;
    t.security = makeSecurity(closes);
    auto o = plainOptions();
    // With closing at the end switched on, the entry at openAt would not be left as an open
    // position.
    o.closeAtEnd = 0;
    t.plot = plotOn(t.security.get(), o);
    auto el = pulses(bars, enter);
    auto cl = pulses(bars, exit);
    DataArray* const s[4] = {el.get(), cl.get(), nullptr, nullptr};
    t.plot->reset();
    EXPECT_EQ(t.plot->simulate(s), 1);
    t.plot->valid = 1;
    return t;
  }
};

// Each case sits beside a limit. Seven winners in ten pass and six do not. With wins at 10.01 the
// average is (7 × 0.1 - 3 × 0.1) / 10 = 0.04 %, against 6.97 % with wins at 11. The cases with an
// open entry use ten winners because the open trade enlarges the total: 10 of 14 is 71.4 %, while
// 7 of 11 would be only 63.6 %.
TEST_F(Qualify, EnoughTradesWinnersGainAndARecentEntry) {
  struct Case {
    int winners, losers, openAt;
    float win;
    bool qualifies;
    const char* what;
  };
  const int last = 79;
  const Case cases[] = {
      {9, 0, -1, 11.0f, false, "9 trades"},
      {7, 3, -1, 11.0f, true, "10 trades, 7 winners"},
      {6, 4, -1, 11.0f, false, "10 trades, 6 winners"},
      {7, 3, -1, 10.01f, false, "an average gain under 1 %"},
      // The open trade counts among the trades.
      {10, 3, last - 4, 11.0f, true, "open long entered 4 bars before the last"},
      {10, 3, last - 5, 11.0f, false, "open long entered 5 bars before the last"},
  };
  for (const Case& c : cases) {
    Test t = testOf(c.winners, c.losers, c.openAt, c.win);
    VOrdCollect securities;
    securities.add(t.security.get());
    studies::ScanSettings setup;
    // The system list and the ranges are null because qualifies is called directly on a finished
    // plot and no pass is run.
    RankingVarResultList results(nullptr, nullptr, &securities, &setup);
    EXPECT_EQ(results.qualifies(t.plot.get()), c.qualifies) << c.what << ": " << t.plot->tradeCount << " trades, "
                                                          << t.plot->winningCount << " winners, average "
                                                          << t.plot->averageTradeGainPercent;
    if (c.openAt >= 0) {
      EXPECT_EQ(t.plot->position, 1) << c.what;
    }
    // The security belongs to the unique_ptr in t, so the collection lets go of its pointer before
    // both go out of scope.
    securities.removeAll();
  }
}

// The setup keeps its default count, which the cases show to be three: two alike are not enough,
// whether out of five or out of two. Position 2 can carry the verdict just as 1 can, and the
// places of the agreeing systems do not matter.
TEST_F(Qualify, KOfNMustHoldTheSamePosition) {
  struct Case {
    std::vector<int32_t> positions;
    std::string verdict;  // empty: not reported
  };
  const Case cases[] = {{{1, 1, 1, 2, 0}, "[KNOWN]\tCriteria Met\t3 of 5 agree\r\n"},
                        {{2, 1, 2, 2, 1}, "[KNOWN]\tCriteria Met\t3 of 5 agree\r\n"},
                        {{1, 1, 2, 2, 0}, ""},
                        {{1, 1, 1}, "[KNOWN]\tCriteria Met\t3 of 3 agree\r\n"},
                        {{1, 1}, ""}};
  for (const Case& c : cases) {
    Test t = testOf(7, 3, 70);
    VOrdCollect securities;
    securities.add(t.security.get());
    studies::ScanSettings setup;
    RankingVarResultList results(nullptr, nullptr, &securities, &setup);
    std::vector<Test> tests;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      tests.push_back(testOf(7, 3, 70));
      // The results list takes the plot over, so the unique_ptr must give it up. The security
      // stays behind in tests, which has to be alive while the list uses its plots.
      SystemTestPlot* p = tests.back().plot.release();
      // The simulation left every plot with the open long from bar 70; the position under test
      // replaces it.
      p->position = c.positions[i];
      // The gains rise with the index, 0, 100, 200 and so on, so the plots go in worst first and
      // the report has to sort them itself.
      p->totalGain = 100.0 * static_cast<double>(i);
      p->setSystemName(("System " + std::to_string(i)).c_str());
      results.putAt(static_cast<int32_t>(i), p);
    }
    VStream out, header("CHART NAME - [Known]\r\n");
    const int16_t reported = results.reportAgreement(&out, &header);
    EXPECT_EQ(reported, c.verdict.empty() ? 0 : 1);
    if (c.verdict.empty()) {
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(header.str(), "CHART NAME - [Known]\r\n") << "the header waits for a finding";
    } else {
      const std::string text = out.str();
      // rfind with position 0 matches only at the very beginning, which makes this a test of the
      // prefix. The header comes out before the verdict and is then emptied, so that later
      // findings do not repeat it.
      EXPECT_EQ(text.rfind("CHART NAME - [Known]\r\n" + c.verdict, 0), 0u) << text;
      EXPECT_EQ(header.str(), "");
      // Best first: the last system kept has the largest gain.
      const std::string best = "System " + std::to_string(c.positions.size() - 1) + "\t";
      EXPECT_EQ(text.find(best), ("CHART NAME - [Known]\r\n" + c.verdict).size()) << text;
    }
    securities.removeAll();
  }
}

// The system name is cut to 20 characters, which here ends it after the first "long". The date is
// that of bar 75, where the open trade entered.
TEST_F(Qualify, EachResultLineNamesThePositionTheGoalAndTheVariables) {
  Test t = testOf(7, 3, 75);
  t.plot->setSystemName("A system with a long long name");
  t.plot->variables().add(new ParameterItem("MovPeriod", "", "12.000000"));
  t.plot->variables().add(new ParameterItem("Level", "", "2"));
  t.plot->computeStatistics();
  struct Case {
    int32_t goal;
    std::string value;
  };
  char gain[32];
  std::snprintf(gain, sizeof gain, "%.4f", t.plot->totalGain);
  // The number of trades is 11, ten closed and one open, and is printed without decimals. The open
  // trade is not a winner, so the winning share is 7 / 11 = 63.6364.
  const Case cases[] = {{2, gain}, {39, "11"}, {42, "63.6364"}, {77, "0.0000"}};
  int m = 0, d = 0, y = 0;
  decomposeDateValue(t.security->dateAt(75), m, d, y);
  char when[16];
  std::snprintf(when, sizeof when, "(%02d/%02d/%02d)", m, d, y % 100);
  for (const Case& c : cases) {
    VStream out;
    RankingVarResultList::writeLine(&out, t.plot.get(), c.goal);
    EXPECT_EQ(out.str(), "A system with a long\tEnter long signal\t" + c.value + " " + when +
                             "\r\n(MovPeriod - 12.000000, Level - 2)\r\n\r\n")
        << c.goal;
  }
  VString name;
  RankingVarResultList::rankingGoalName(name, 42);
  EXPECT_EQ(name.str(), "Percent Winning Trades");
  // A number without a goal name gives question marks, not an empty text.
  RankingVarResultList::rankingGoalName(name, 44);
  EXPECT_EQ(name.str(), "???");
}

// Systems written as formulas over 15 cycles of 10, 11, 12 and a last
// 10, 11: the long system enters on every 10 and leaves on every 12, so it
// wins every trade and holds a long entered on the bar before the last.
class Passes : public Rankings {
 protected:
  void SetUp() override {
    Rankings::SetUp();
    std::vector<float> closes;
    for (int k = 0; k < 15; ++k)
      for (float c : {10.0f, 11.0f, 12.0f}) closes.push_back(c);
    closes.push_back(10.0f);
    closes.push_back(11.0f);
    security = makeSecurity(closes);
    securities.add(security.get());
    // The setup keeps the options as raw bytes, so they are encoded and copied into an array that
    // starts as zeros. The array must be at least as long as the encoded record, since the copy
    // does not check.
    setup.rankingOptions = [] {
      auto o = plainOptions();
      o.closeAtEnd = 0;
      auto b = o.encode();
      std::array<uint8_t, studies::ScanSettings::kOptionBytes> a{};
      std::copy(b.begin(), b.end(), a.begin());
      return a;
    }();
    const auto st = systesttest::noStops().encode();
    std::copy(st.begin(), st.end(), setup.rankingStops.begin());
  }
  void TearDown() override {
    securities.removeAll();
    Rankings::TearDown();
  }
  // The varied rule only adds "MovPeriod > 0", which holds for every value from 3 to 30. All 28
  // combinations therefore trade exactly alike, and like the plain system. The variable's name is
  // what makes buildRankingVariances give it a range.
  void addCycleSystem(FormulaList& systems, const char* name, bool varied) {
    systems.putAt(systems.count(),
                  systemEntry(name, varied ? std::vector<const char*>{"MovPeriod"} : std::vector<const char*>{},
                              {varied ? "c < ref(c, -1) and MovPeriod > 0" : "c < ref(c, -1)",
                               "c > ref(c, -1) and ref(c, -1) > ref(c, -2)", nullptr, nullptr}));
  }
  std::unique_ptr<Security> security;
  VOrdCollect securities;
  studies::ScanSettings setup;
};

// With 0, the 28 runs of "Varied" share one place and "Once" takes the other. With 1, all 29 runs
// qualify alike but only five are kept, and all five are "Varied": "Once" has no larger gain to
// win a place with.
TEST_F(Passes, WithoutEveryCombinationASystemHoldsOnePlace) {
  struct Case {
    int16_t everyCombination;
    int32_t kept;
    const char* verdict;
  };
  for (const Case& c : {Case{0, 2, "2 of 2 agree"}, Case{1, 5, "5 of 5 agree"}}) {
    FormulaList systems;
    systems.useSystemFile();
    addCycleSystem(systems, "Varied", true);
    addCycleSystem(systems, "Once", false);
    RankingVarianceList list;
    RankingVarianceList::buildRankingVariances(systems, list);
    ASSERT_EQ(list.varianceAt(0)->count(), 1);
    setup.rankingEveryCombination = c.everyCombination;
    setup.rankingAgreeCount = 2;
    RankingVarResultList results(&systems, &list, &securities, &setup);
    VStream out, header;
    EXPECT_EQ(results.rank(nullptr, &out, &header, nullptr), 1) << out.str();
    ASSERT_EQ(results.count(), c.kept);
    int varied = 0;
    for (int32_t i = 0; i < results.count(); ++i) {
      EXPECT_EQ(results.plotAt(i)->position, 1);
      // The 10 on bar 0 has no earlier close to fall from, so the first entry is on bar 3. Entries
      // on bars 3 to 42 make 14 closed trades, and the one on bar 45 stays open.
      EXPECT_EQ(results.plotAt(i)->tradeCount, 15) << "14 closed from the second cycle on and the open one";
      if (results.plotAt(i)->systemName().str() == "Varied") ++varied;
    }
    EXPECT_EQ(varied, c.everyCombination ? 5 : 1);
    EXPECT_NE(out.str().find(std::string("[KNOWN]\tCriteria Met\t") + c.verdict), std::string::npos) << out.str();
  }
}

// One agreeing system would be enough for a verdict here, so the empty output can only come from
// the cancel.
TEST_F(Passes, CancelEndsThePassWithoutAVerdict) {
  FormulaList systems;
  systems.useSystemFile();
  addCycleSystem(systems, "Varied", true);
  RankingVarianceList list;
  RankingVarianceList::buildRankingVariances(systems, list);
  setup.rankingAgreeCount = 1;
  RankingVarResultList results(&systems, &list, &securities, &setup);
  int16_t cancel = 1;
  // The results hold a pointer to the flag, not its value, so the variable has to outlive the call
  // of rank.
  results.cancelFlag = &cancel;
  VStream out, header;
  EXPECT_EQ(results.rank(nullptr, &out, &header, nullptr), 0);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
