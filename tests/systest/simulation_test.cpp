// The trading simulation on a known series: the trade list record by
// record, fills, skipped signals, idle interest, reversals, the open trade
// at the end, money (commissions, margin, shares), the record limit, the
// stops and the statistics.
#include <gtest/gtest.h>

#include "systest_env.h"

namespace {

using namespace systesttest;
using K = SystemTestPlot::Action;

// Runs the trading simulation on short price series with pulse signals and compares the trade
// list, the account and the statistics with figures worked out by hand. A test builds options,
// makes a plot on a security with plotOn and calls run, which resets the plot and simulates; the
// averages and streaks need a further computeStatistics call. The list also holds records for the
// time out of the market, so a round trip closed by a signal before the last bar gives two
// records.
struct Row {
  int16_t kind, exitKind;
  int32_t bar;
  float entryPrice, exitPrice;
};

void expectTrades(const SystemTestPlot& p, const std::vector<Row>& rows, const std::string& what) {
  ASSERT_EQ(p.trades.size(), rows.size()) << what;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TradeRecord& t = p.trades[i];
    EXPECT_EQ(t.kind, rows[i].kind) << what << " record " << i;
    EXPECT_EQ(t.exitKind, rows[i].exitKind) << what << " record " << i;
    EXPECT_EQ(t.bar, rows[i].bar) << what << " record " << i;
    EXPECT_NEAR(t.entryPrice, rows[i].entryPrice, 1e-5) << what << " record " << i;
    // An open trade has no exit price to compare; its Row carries a 0 as filler.
    if (rows[i].exitKind != K::Open) {
      EXPECT_NEAR(t.exitPrice, rows[i].exitPrice, 1e-5) << what << " record " << i;
    }
  }
}

class Simulation : public SystemTestEnv {
 protected:
  void SetUp() override {
    SystemTestEnv::SetUp();
    security = makeSecurity(knownCloses(), knownOpens());
  }
  // Runs the plot on enter-long, close-long, enter-short, close-short.
  int16_t run(SystemTestPlot& p, DataArray* el, DataArray* cl, DataArray* es = nullptr, DataArray* cs = nullptr) {
    DataArray* const s[4] = {el, cl, es, cs};
    // Clears what an earlier run left, so one plot can be run again, as
    // ResetStartsFromTheOpeningAccount does.
    p.reset();
    return p.simulate(s);
  }
  std::unique_ptr<Security> security;
};

TEST_F(Simulation, SkippedSignalAndFillPrices) {
  struct Case {
    int16_t skip, nextOpen;
    std::vector<Row> rows;
    double gain;
  };
  // The account opens with 5000. Entry at bar 1 at 10 buys 500 shares, and 5 points to 15 make
  // 2500. Skipping that signal moves the entry to bar 4 at 12, a gain of 25 % or 1250; at the next
  // opens it is 12.5 to 16, 28 % or 1400. The record's bar stays that of the signal even when the
  // fill comes one bar later.
  const Case cases[] = {
      {0, 0, {{K::EnterLong, K::CloseLong, 1, 10, 15}, {K::CloseLong, K::EndOfData, 7, 15, 0}}, 2500},
      {0, 1, {{K::EnterLong, K::CloseLong, 1, 10, 16}, {K::CloseLong, K::EndOfData, 7, 16, 0}}, 3000},
      {1, 0, {{K::EnterLong, K::CloseLong, 4, 12, 15}, {K::CloseLong, K::EndOfData, 7, 15, 0}}, 1250},
      {1, 1, {{K::EnterLong, K::CloseLong, 4, 12.5f, 16}, {K::CloseLong, K::EndOfData, 7, 16, 0}}, 1400},
  };
  for (const Case& c : cases) {
    const std::string what = "skip " + std::to_string(c.skip) + " next open " + std::to_string(c.nextOpen);
    auto o = plainOptions();
    o.skipFirstSignal = c.skip;
    o.fillAtNextOpen = c.nextOpen;
    o.cashInterestRate = 1.0f;  // the flat record ends at the end of data
    auto el = pulses(12, {1, 4, 5});
    auto cl = pulses(12, {7});
    auto p = plotOn(security.get(), o);
    ASSERT_EQ(run(*p, el.get(), cl.get()), 1) << what;
    // The idle record's interest is not part of this case's check.
    std::vector<Row> rows = c.rows;
    // With a cash interest rate set, the flat record's kind is Idle, not CloseLong as written in
    // the table.
    rows[1].kind = K::Idle;
    expectTrades(*p, rows, what);
    EXPECT_NEAR(p->trades[0].vedozu, c.gain, 1e-3) << what;
    EXPECT_EQ(p->position, 0) << what;
  }
}

TEST_F(Simulation, SignalsNeedAFalseBarBeforeThem) {
  auto o = plainOptions();
  o.closeAtEnd = 1;
  // True on bars 0 and 1: never an entry. A signal on the last bar with
  // next-open fills fills at its close.
  auto always = pulses(12, {0, 1});
  auto p = plotOn(security.get(), o);
  ASSERT_EQ(run(*p, always.get(), nullptr), 1);
  EXPECT_TRUE(p->trades.empty());

  o.fillAtNextOpen = 1;
  auto last = pulses(12, {11});
  auto q = plotOn(security.get(), o);
  ASSERT_EQ(run(*q, last.get(), nullptr), 1);
  // There is no bar 12 to open on, so entry and end-of-data exit both take bar 11's close of 13
  // and the trade has no gain.
  expectTrades(*q, {{K::EnterLong, K::EndOfData, 11, 13, 13}}, "last bar");
  // Closing at the end of the data leaves position as it was: 1 for the long here, 2 for the short
  // in the reversal test.
  EXPECT_EQ(q->position, 1);

  // The skipped signal is the test's first, long or short.
  o.fillAtNextOpen = 0;
  o.skipFirstSignal = 1;
  o.closeAtEnd = 0;
  auto es = pulses(12, {2});
  auto el = pulses(12, {4});
  auto r = plotOn(security.get(), o);
  ASSERT_EQ(run(*r, el.get(), nullptr, es.get(), nullptr), 1);
  expectTrades(*r, {{K::EnterLong, K::Open, 4, 12, 0}}, "short skipped");
}

TEST_F(Simulation, IdleCashEarnsInterest) {
  auto o = plainOptions();
  o.skipFirstSignal = 1;
  o.fillAtNextOpen = 1;
  o.cashInterestRate = 3.65f;  // 0.01 % a day
  auto el = pulses(12, {1, 4, 5});
  auto cl = pulses(12, {7});
  auto p = plotOn(security.get(), o);
  ASSERT_EQ(run(*p, el.get(), cl.get()), 1);
  expectTrades(*p, {{K::EnterLong, K::CloseLong, 4, 12.5f, 16}, {K::Idle, K::EndOfData, 7, 16, 0}}, "idle");
  // The trade brings 5000 to 6400; 0.01 % a day over the 6 calendar days from bar 7 to bar 11 is
  // 6400 * 0.0001 * 6 = 3.84. The days run from the sell signal, though the fill is at the next
  // open.
  EXPECT_NEAR(p->trades[1].vedozu, 3.84, 1e-4);
  EXPECT_EQ(p->trades[1].exitDate, barDate(11));
  EXPECT_NEAR(p->totalGain, 1403.84, 1e-3);

  o.interestFromStart = 1;
  auto q = plotOn(security.get(), o);
  ASSERT_EQ(run(*q, el.get(), cl.get()), 1);
  expectTrades(*q,
               {{K::Idle, K::EnterLong, 0, 10, 0},
                {K::EnterLong, K::CloseLong, 4, 12.5f, 16},
                {K::Idle, K::EndOfData, 7, 16, 0}},
               "from start");
  // 5000 idle for the 4 days from bar 0 to bar 4 earns 2.00, and the trade then starts from 5002:
  // 28 % is 1400.56, the cash is 6402.56 and its 6 days earn 3.841536. Together that is
  // 1406.401536.
  EXPECT_NEAR(q->trades[0].vedozu, 2.00, 1e-5);
  EXPECT_NEAR(q->trades[0].cashAfter, 5002.0, 1e-5);
  EXPECT_NEAR(q->totalGain, 1406.401536, 1e-3);
  EXPECT_NEAR(q->totalInterestEarned, 2.0 + 3.841536, 1e-4);
}

TEST_F(Simulation, ReversalClosesAndEntersOnOneBar) {
  auto o = plainOptions();
  o.entryCommission = o.exitCommission = 25.0f;
  auto el = pulses(12, {1, 4});
  auto es = pulses(12, {7});
  auto p = plotOn(security.get(), o);
  ASSERT_EQ(run(*p, el.get(), nullptr, es.get(), nullptr), 1);
  expectTrades(*p, {{K::EnterLong, K::EnterShort, 1, 10, 15}, {K::EnterShort, K::EndOfData, 7, 15, 13}}, "rev");
  EXPECT_EQ(p->position, 2);
  EXPECT_EQ(p->trades[0].exitCommissionPaid, 25.0f);
  EXPECT_EQ(p->trades[1].exitCommissionPaid, 0.0f) << "no commission at the end of data";
  // 4975 in at 10, out at 15: 7462.5 - 25; short 7412.5 - 25 from 15 to 13.
  const double afterLong = 4975.0 * 1.5 - 25.0;
  const double shortIn = afterLong - 25.0;
  // The short gains 2 of 15 points on the 7412.5 put in, about 988.33, and ends near 8400.83.
  const double afterShort = shortIn + shortIn * (2.0 / 15.0);
  EXPECT_NEAR(p->cashBalance, afterShort, 1e-2);

  auto q = plotOn(security.get(), plainOptions());
  ASSERT_EQ(run(*q, el.get(), nullptr, es.get(), nullptr), 1);
  // Without commissions the long turns 5000 into 7500 and the short adds 2/15 of that, 1000.
  EXPECT_NEAR(q->totalGain, 3500.0, 1e-3);
  EXPECT_EQ(q->position, 2);
}

TEST_F(Simulation, AnOpenTradeCountsButIsNotInTheGain) {
  auto o = plainOptions();
  o.closeAtEnd = 0;
  auto el = pulses(12, {1, 8});
  auto cl = pulses(12, {4});
  auto p = plotOn(security.get(), o);
  ASSERT_EQ(run(*p, el.get(), cl.get()), 1);
  expectTrades(*p,
               {{K::EnterLong, K::CloseLong, 1, 10, 12}, {K::CloseLong, K::Open, 4, 12, 0},
                {K::EnterLong, K::Open, 8, 16, 0}},
               "open");
  // The finished and the open trade count, the flat record between them does not; the average is
  // therefore 1000 / 2, with the open trade adding nothing.
  EXPECT_EQ(p->tradeCount, 2);
  EXPECT_NEAR(p->totalGain, 1000.0, 1e-3);
  p->computeStatistics();
  EXPECT_NEAR(p->averageTradeGain, 500.0, 1e-3);
  EXPECT_EQ(p->winningCount, 1);
}

TEST_F(Simulation, Money) {
  struct Case {
    const char* what;
    int16_t commissionUnit;
    float commission, margin;
    float paid, loan;
  };
  // The percentage is not taken on the full 5000: less 1 % that is 4950, and 1 % of 4950 is 49.5.
  // At 50 % margin the loan matches the own money left after commission, 5000 - 98.01 = 4901.99.
  const Case cases[] = {
      {"1 % commission", 2, 1.0f, 100.0f, 49.5f, 0.0f},
      {"1 % at 50 % margin", 2, 1.0f, 50.0f, 98.01f, 4901.99f},
      {"$25", 1, 25.0f, 100.0f, 25.0f, 0.0f},
  };
  auto el = pulses(12, {1});
  for (const Case& c : cases) {
    auto o = plainOptions();
    o.commissionUnit = c.commissionUnit;
    o.entryCommission = c.commission;
    o.marginPercent = c.margin;
    auto p = plotOn(security.get(), o);
    ASSERT_EQ(run(*p, el.get(), nullptr), 1) << c.what;
    ASSERT_FALSE(p->trades.empty()) << c.what;
    EXPECT_NEAR(p->trades[0].entryCommissionPaid, c.paid, 1e-3) << c.what;
    EXPECT_NEAR(p->marginAmount, c.loan, 1e-2) << c.what;
  }

  // Shares: 100 at a first entry price of 20.
  auto s20 = makeSecurity({20, 20, 20, 22});
  auto o = plainOptions();
  o.capitalUnit = 0;
  o.initialShares = 100;
  o.marginPercent = 50.0f;
  auto p = plotOn(s20.get(), o);
  auto pulse = pulses(4, {1});
  ASSERT_EQ(run(*p, pulse.get(), nullptr), 1);
  // Worked out at the first entry and written back to the plot's options: 100 * 20 = 2000, doubled
  // to 4000 by the 50 % margin, which buys 200 shares.
  EXPECT_FLOAT_EQ(p->options.initialCapital, 2000.0f);
  EXPECT_FLOAT_EQ(p->openingAmountAfterMargin, 4000.0f);
  EXPECT_EQ(p->openingSharesAfterMargin, 200);

  // Margin interest over whole days: 5000 borrowed at 36.5 % a year for the
  // 6 days from Jan 6 to Jan 12 (bar 1 to bar 5).
  auto m = plainOptions();
  m.marginPercent = 50.0f;
  m.marginInterestRate = 36.5f;
  auto q = plotOn(security.get(), m);
  auto cl = pulses(12, {5});
  ASSERT_EQ(run(*q, el.get(), cl.get()), 1);
  EXPECT_NEAR(q->trades[0].marginCost, 0.001 * 6 * 5000, 1e-3);

  // Cash never below 0: a long that loses everything.
  auto crash = makeSecurity({10, 10, 1, 0.5f});
  auto z = plainOptions();
  // With 10 % margin the position is about ten times the own money, and a fall from 10 to 0.5
  // loses far more than the account holds.
  z.marginPercent = 10.0f;
  auto r = plotOn(crash.get(), z);
  auto cl3 = pulses(4, {3});
  auto el3 = pulses(4, {1});
  ASSERT_EQ(run(*r, el3.get(), cl3.get()), 1);
  EXPECT_GE(r->cashBalance, 0.0);
}

TEST_F(Simulation, ThePastLastRecordFailsTheRun) {
  // 500 round trips: entries on odd bars, exits on even bars.
  std::vector<float> closes(1002, 10.0f);
  auto s = makeSecurity(closes);
  std::vector<int> in, out;
  // Entries fall on bars 1, 5, 9 and so on, exits on 3, 7, 11, 250 of each. As the flat stretches
  // take records too, 500 records are asked for, more than kMaxRecords.
  for (int i = 1; i < 1000; i += 4) in.push_back(i);
  for (int i = 3; i < 1000; i += 4) out.push_back(i);
  auto el = pulses(1002, in);
  auto cl = pulses(1002, out);
  auto p = plotOn(s.get(), plainOptions());
  EXPECT_EQ(run(*p, el.get(), cl.get()), 0);
  EXPECT_EQ(p->trades.size(), size_t(SystemTestPlot::kMaxRecords));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("480"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("KNOWN"), std::string::npos) << boxes[0];
}

TEST_F(Simulation, NoActionWithoutAFillPrice) {
  // Closes stop at bar 3; the security has 6 records.
  auto s = makeSecurity({10, 10, 11, 12, MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT});
  auto el = pulses(6, {1, 4});
  auto o = plainOptions();
  o.skipFirstSignal = 1;  // the entry at bar 4 has no price
  o.capitalUnit = 0;
  auto p = plotOn(s.get(), o);
  ASSERT_EQ(run(*p, el.get(), nullptr), 1);
  EXPECT_TRUE(p->trades.empty());
  EXPECT_EQ(p->cashBalance, 0.0);
  // Capital given in shares is turned into money at the first entry price; as no entry has one,
  // the 5000 stays.
  EXPECT_FLOAT_EQ(p->options.initialCapital, 5000.0f);
}

TEST_F(Simulation, ABarWithoutACloseIsNotTheWorstPrice) {
  auto s = makeSecurity({10, 10, 11, 12, 12});
  // Bar 2 falls inside the trade. Its missing-value marker must not be taken for a price, or
  // worstMove and drawDown could leave 0, while the real closes of 10, 12 and 12 are never under
  // the entry.
  ASSERT_TRUE(s->setCloseAt(2, MISSING_VALUE_FLOAT));
  auto el = pulses(5, {1});
  auto cl = pulses(5, {4});
  auto p = plotOn(s.get(), plainOptions());
  ASSERT_EQ(run(*p, el.get(), cl.get()), 1);
  ASSERT_EQ(p->trades.size(), 2u);
  EXPECT_EQ(p->trades[0].worstMove, 0.0f);
  EXPECT_EQ(p->trades[0].drawDown, 0.0f);
  EXPECT_NEAR(p->trades[0].vedozu, 1000.0f, 1e-3);
}

TEST_F(Simulation, ResetStartsFromTheOpeningAccount) {
  auto el = pulses(12, {1});
  auto p = plotOn(security.get(), plainOptions());
  ASSERT_EQ(run(*p, el.get(), nullptr), 1);
  EXPECT_GT(p->cashBalance, 0.0);
  // The second run has no entry, so the account reads 0: the opening capital does not show as cash
  // before a trade starts.
  auto none = pulses(12, {});
  ASSERT_EQ(run(*p, none.get(), nullptr), 1);
  EXPECT_EQ(p->cashBalance, 0.0);
  EXPECT_EQ(p->stockValue, 0.0);
  EXPECT_EQ(p->marginAmount, 0.0f);
  EXPECT_EQ(p->worstIntraTradePrice, 0.0f);
}

// ----- Stops ---------------------------------------------------------------------------------

TEST_F(Simulation, Stops) {
  struct Case {
    const char* what;
    void (*set)(app::SystemStops&, app::SystemTestOptions&);
    std::vector<float> after;  // closes after the entry at 64
    int stopBar;               // -1 none (bars counted from the entry's 1)
    uint8_t stopKind;
  };
  // The closes listed in a case begin at bar 2, so the third of them is bar 4. 1000 buys 15.625
  // shares at 64.
  const Case cases[] = {
      {"max loss 50 % holds at exactly 50", [](app::SystemStops& s, app::SystemTestOptions&) {
         // 32 is a loss of exactly 50 % and holds; 31.5 is past it.
         s.maxLossEnabled = 1, s.maxLossAmount = 50;
       }, {48, 32, 31.5f}, 4, 1},
      {"max loss 8 %", [](app::SystemStops& s, app::SystemTestOptions&) {
         // The limit is 64 * 0.92 = 58.88: 59.5 holds, 58.5 stops.
         s.maxLossEnabled = 1, s.maxLossAmount = 8;
       }, {62, 59.5f, 58.5f}, 4, 1},
      {"breakeven 15 %", [](app::SystemStops& s, app::SystemTestOptions&) {
         // Armed from 64 * 1.15 = 73.6, which 76 passes. 66 is still over the entry and holds; 63
         // is under it and stops.
         s.breakevenEnabled = 1, s.breakevenGain = 15;
       }, {70, 76, 66, 63}, 5, 2},
      {"breakeven never armed", [](app::SystemStops& s, app::SystemTestOptions&) {
         // 70 does not reach 73.6, so the fall to 63 stops nothing.
         s.breakevenEnabled = 1, s.breakevenGain = 15;
       }, {70, 63}, -1, 0},
      {"trailing 50 %", [](app::SystemStops& s, app::SystemTestOptions&) {
         // The peak gain at 128 is 64 points; half of it is gone at 96, so 100 holds and 95 stops.
         s.trailingEnabled = 1, s.trailingAmount = 50;
       }, {96, 128, 100, 95}, 5, 3},
      {"trailing $600", [](app::SystemStops& s, app::SystemTestOptions&) {
         // From the peak at 128, a gain of 1000, the close at 100 gives back 437.50 and holds; 60
         // gives back 1062.50 and stops.
         s.trailingEnabled = 1, s.trailingUnit = 1, s.trailingAmount = 600;
       }, {96, 80, 128, 100, 60}, 6, 3},
      {"points-only breakeven 50 %", [](app::SystemStops& s, app::SystemTestOptions& o) {
         s.breakevenEnabled = 1, s.breakevenGain = 50, o.pointsOnly = 1;
       }, {96, 97, 63}, 4, 2},
      {"all on, two firing: maximum loss", [](app::SystemStops& s, app::SystemTestOptions&) {
         // 76 arms the breakeven stop; the close at 50 is under the entry and also 21.9 % down,
         // and the record names the maximum loss, kind 1.
         s.maxLossEnabled = s.breakevenEnabled = s.trailingEnabled = 1;
         s.maxLossAmount = 8, s.breakevenGain = 15, s.trailingAmount = 50;
       }, {76, 50}, 3, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> closes = {60, 64};
    closes.insert(closes.end(), c.after.begin(), c.after.end());
    auto s = makeSecurity(closes);
    auto o = plainOptions();
    o.initialCapital = 1000;
    o.closeAtEnd = 0;
    auto st = noStops();
    c.set(st, o);
    auto p = plotOn(s.get(), o, st);
    auto el = pulses(static_cast<int>(closes.size()), {1});
    ASSERT_EQ(run(*p, el.get(), nullptr), 1) << c.what;
    ASSERT_GE(p->trades.size(), 1u) << c.what;
    if (c.stopBar < 0) {
      EXPECT_EQ(p->trades.size(), 1u) << c.what;
      EXPECT_EQ(p->trades[0].exitKind, K::Open) << c.what;
      continue;
    }
    ASSERT_EQ(p->trades.size(), 2u) << c.what;
    if (c.stopKind == 3 && st.trailingUnit == 2) {
      EXPECT_DOUBLE_EQ(p->maximumTrailingVedozu, 1000.0) << c.what;
    }
    EXPECT_EQ(p->trades[0].exitKind, K::StopLong) << c.what;
    EXPECT_EQ(p->trades[0].stopKind, c.stopKind) << c.what;
    // The first record keeps its entry bar, so the stop bar is read from the record that follows
    // it.
    EXPECT_EQ(p->trades[1].bar, c.stopBar) << c.what;
    EXPECT_FLOAT_EQ(p->trades[0].exitPrice, closes[static_cast<size_t>(c.stopBar)]) << c.what;
  }

  // Max loss 8 %: a bar 30 % down at its low but 5 % at its close holds.
  auto s = makeSecurity({60, 64, 60.8f, 58});
  // Lowers the low alone. The stop goes by the close: 60.8 is 5 % down and holds, 58 is 9.4 % down
  // and stops.
  s->setLowAt(2, 44.8f);
  auto o = plainOptions();
  auto st = noStops();
  st.maxLossEnabled = 1;
  auto p = plotOn(s.get(), o, st);
  auto el = pulses(4, {1});
  ASSERT_EQ(run(*p, el.get(), nullptr), 1);
  ASSERT_EQ(p->trades.size(), 2u);
  EXPECT_EQ(p->trades[1].bar, 3);

  // With next-open fills a stop exits at the next open; its record keeps
  // the stop bar.
  auto n = makeSecurity({60, 64, 64, 58, 57}, {60, 60, 64, 55, 50});
  o.fillAtNextOpen = 1;
  o.closeAtEnd = 0;
  auto q = plotOn(n.get(), o, st);
  auto el5 = pulses(5, {1});
  ASSERT_EQ(run(*q, el5.get(), nullptr), 1);
  ASSERT_EQ(q->trades.size(), 2u);
  EXPECT_FLOAT_EQ(q->trades[0].entryPrice, 64.0f);
  EXPECT_EQ(q->trades[0].stopKind, 1);
  EXPECT_EQ(q->trades[1].bar, 3);
  // The close of 58 at bar 3 is past the 8 % limit, but the sale is filled at bar 4's open of 50,
  // so the loss is larger than the limit.
  EXPECT_FLOAT_EQ(q->trades[0].exitPrice, 50.0f);
}

// ----- Statistics ----------------------------------------------------------------------------

TEST_F(Simulation, StatisticsStreaksAndBestWorst) {
  // Trades: +, 0, +, -, (-) with the closes below; one entry at each odd
  // bar, one exit at each even bar.
  struct Case {
    std::vector<float> closes;
    int32_t trades, winStreak, loseStreak;
    bool bestWorstSet;
  };
  const Case cases[] = {
      {{10, 10, 12, 12, 12, 12, 15}, 3, 3 - 1, 0, false},  // +2, 0, +3: the zero keeps the run
      {{10, 10, 12, 12, 12, 12, 15, 15, 14}, 4, 2, 1, true},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.closes.size());
    auto s = makeSecurity(c.closes);
    std::vector<int> in, out;
    // Entries stop one bar short of the end, so the last one still has an exit bar: for 7 closes,
    // in at 1, 3, 5 and out at 2, 4, 6.
    for (int i = 1; i + 1 < n; i += 2) in.push_back(i);
    for (int i = 2; i < n; i += 2) out.push_back(i);
    auto el = pulses(n, in);
    auto cl = pulses(n, out);
    auto p = plotOn(s.get(), plainOptions());
    ASSERT_EQ(run(*p, el.get(), cl.get()), 1);
    p->computeStatistics();
    EXPECT_EQ(p->tradeCount, c.trades);
    // The trade without gain neither ends nor lengthens the winning run: gain, zero, gain counts
    // 2.
    EXPECT_EQ(p->maxWinningStreakLength, c.winStreak);
    EXPECT_EQ(p->maxLosingStreakLength, c.loseStreak);
    if (c.bestWorstSet) {
      EXPECT_NE(p->totalGainBestWorst, 0.0);
      EXPECT_NE(p->averageTradeGainBestWorst, 0.0);
    } else {
      EXPECT_EQ(p->totalGainBestWorst, 0.0);
      EXPECT_EQ(p->averageTradeGainBestWorst, 0.0);
      EXPECT_EQ(p->averageTradeGainPercentBestWorst, 0.0);
    }
  }
}

}  // namespace
