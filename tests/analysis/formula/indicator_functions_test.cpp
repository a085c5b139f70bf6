// The indicator, pattern and drawing functions: each row through the
// dispatcher gives what the library call gives on its own; the refusals
// that the computations would answer silently are errors naming the
// function; the drawing functions reach the owner plot.
#include <cmath>
#include <functional>

#include "analysis/formula/formula_owner.h"
#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "formula_test_env.h"

namespace fmltest {
namespace {

// Builds synthetic securities, evaluates formula lines on them through IndicatorMacros and run(),
// and checks the outcome against values computed in the test itself. wavy() supplies 40 dated
// records, field() takes one price column out of them, and a table pairs formula text with the
// direct library call it must match. Further tables pair lines with the exact error text, or with
// the signal kind that RecordingOwner collects. The securities, the collection of further
// securities and the owner go to IndicatorMacros as raw pointers, so they are declared before the
// macros that use them.
class IndicatorFunctions : public FormulaTest {};

// 40 records that rise, fall and rise again.
std::vector<float> wavyCloses() {
  // The sine has a period of about 25 records (2 pi x 4), so 40 records cover a little over one
  // and a half waves. The slope of 0.25 adds up to 9.75 by the last record, so the second peak
  // stands higher than the first.
  std::vector<float> c;
  for (int i = 0; i < 40; ++i) c.push_back(50.0f + 10.0f * std::sin(i / 4.0f) + 0.25f * i);
  return c;
}

// Weekdays from Monday 1 January 2024 on.
DateValue weekday(int i) {
  // The start is a Monday, so dow 1 means Monday and i = 0 returns 1 January without entering the
  // loop.
  int day = 1, month = 1, dow = 1;
  // The table holds January to March with the February of a leap year. Keep i at 65 or below,
  // which gives 1 April: a larger i would index past the table.
  static const int lengths[] = {31, 29, 31};
  // No step in the loop header: the date moves on at every pass, but k counts weekdays alone. For
  // i = 5 the passes over Saturday 6 and Sunday 7 January leave k at 4, and Monday 8 January makes
  // it 5.
  for (int k = 0; k < i;) {
    dow = dow % 7 + 1;
    if (++day > lengths[month - 1]) {
      day = 1;
      ++month;
    }
    if (dow <= 5) ++k;
  }
  return dateValueAtNoon(month, day, 2024);
}

// The caller owns the result. Without open interest both the values and the security's flag say
// so, because the records get MISSING_VALUE and hasOpenInterest is cleared as well.
std::unique_ptr<Security> wavy(const char* name = "WAVY", bool openInterest = true) {
  const std::vector<float> closes = wavyCloses();
  auto s = std::make_unique<Security>();
  // Both periods are set to weekdays, which agrees with the dates weekday() produces.
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  s->name = name;
  s->symbol = name;
  for (size_t i = 0; i < closes.size(); ++i) {
    const float c = closes[i];
    PriceRecord r;
    r.date = weekday(static_cast<int>(i));
    r.close = c;
    r.high = c + 1.5f;
    r.low = c - 1.25f;
    // Cycles through c - 0.5, c and c + 0.5, so the candles close above, at and below their open.
    // All three stay inside the range from c - 1.25 to c + 1.5.
    r.open = c - 0.5f + static_cast<float>(i % 3) * 0.5f;
    // Climbs from 1000 to 1222 in six steps of 37 and then drops back, so that indicators which
    // look at rising or at falling volume both have records to work on.
    r.volume = 1000 + 37 * static_cast<int32_t>(i % 7);
    r.openInterest = openInterest ? 500 + static_cast<int32_t>(i) : MISSING_VALUE;
    // The current record count is the position, so each record lands behind the one before.
    s->putRec(s->recordCount, r);
  }
  if (!openInterest) s->hasOpenInterest = 0;
  return s;
}

// Library calls that take an array instead of a Security get their input here. The letter picks
// the price field, as in 'C', 'H' and 'V' below.
DataArray field(Security* s, char letter) {
  DataArray d;
  d.copyAttributes(s);
  d.loadField(s, letter);
  return d;
}

using Direct = std::function<void(DataArray& r, Security* s)>;

// Both sides run on the same security, so a difference points to the dispatcher: a wrong function,
// arguments in the wrong order, or another default.
TEST_F(IndicatorFunctions, EveryRowEqualsItsLibraryCall) {
  auto s = wavy();
  auto other = wavy("OTHER");
  // The three null pointers mean a chart without further securities and without an owner plot. The
  // second one matters at the end of this test, where SEC2 has to fail.
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  struct Row {
    const char* line;
    Direct direct;
  };
  const Row rows[] = {
      {"ad()", [](DataArray& r, Security* x) { IndicatorLib::calcAd(&r, x); }},
      {"aswing(3)", [](DataArray& r, Security* x) { IndicatorLib2::calcAswing(&r, x, 3); }},
      {"adx(14)", [](DataArray& r, Security* x) { IndicatorLib::calcDirectional(39, &r, x, 14, 0.0f); }},
      {"adxr(7)", [](DataArray& r, Security* x) { IndicatorLib::calcDirectional(40, &r, x, 7, 0.0f); }},
      {"dx(7)", [](DataArray& r, Security* x) { IndicatorLib::calcDirectional(36, &r, x, 7, 0.0f); }},
      {"pdi(7)", [](DataArray& r, Security* x) { IndicatorLib::calcDirectional(37, &r, x, 7, 0.0f); }},
      {"mdi(7)", [](DataArray& r, Security* x) { IndicatorLib::calcDirectional(38, &r, x, 7, 0.0f); }},
      {"csi(7, 50, 4, 10)",
       [](DataArray& r, Security* x) {
         // The last three arguments do not reach the library one by one; csiFactor() folds them
         // into a single multiplier first.
         IndicatorLib::calcDirectional(41, &r, x, 7, formula::csiFactor(50, 4, 10));
       }},
      {"darkcloud()", [](DataArray& r, Security* x) { IndicatorLib2::patternTest(&r, x, 1); }},
      {"morningdojistar()", [](DataArray& r, Security* x) { IndicatorLib2::patternTest(&r, x, 3); }},
      {"eveningstar()", [](DataArray& r, Security* x) { IndicatorLib2::patternTest(&r, x, 5); }},
      {"whitesoldiers3()", [](DataArray& r, Security* x) { IndicatorLib2::patternTest(&r, x, 10); }},
      {"co()", [](DataArray& r, Security* x) { IndicatorLib::calcCo(&r, x); }},
      {"cci(10)", [](DataArray& r, Security* x) { IndicatorLib::calcCci(&r, x, 10); }},
      {"correl(c, h, 10, 2)",
       [](DataArray& r, Security* x) {
         DataArray a = field(x, 'C'), b = field(x, 'H');
         IndicatorLib2::calcCorrel(&r, &a, &b, 10, 2);
       }},
      {"dpo(10)",
       [](DataArray& r, Security* x) {
         // With the price left out, the function must fall back to the close; the next row names
         // the high and must follow that.
         DataArray c = field(x, 'C');
         IndicatorLib2::calcDpo(&r, &c, 10);
       }},
      {"dpo(10, h)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'H');
         IndicatorLib2::calcDpo(&r, &c, 10);
       }},
      {"emv(10, s, 100)", [](DataArray& r, Security* x) { IndicatorLib2::calcEmv(&r, x, 10, 'S', 100); }},
      {"hpi(0.5, 4)", [](DataArray& r, Security* x) { IndicatorLib::calcHpi(&r, x, 0.5f, 4.0f); }},
      {"macd()",
       [](DataArray& r, Security* x) {
         // calcMacd fills two arrays. The formula function yields the first, so the second is
         // received here and dropped.
         DataArray q;
         IndicatorLib::calcMacd(&r, &q, x);
       }},
      {"mp()", [](DataArray& r, Security* x) { IndicatorLib::calcMp(&r, x); }},
      {"mo(5)", [](DataArray& r, Security* x) { IndicatorLib::calcMo(&r, x, 5); }},
      {"mfi(9)", [](DataArray& r, Security* x) { IndicatorLib::calcMfi(&r, x, 9); }},
      {"nvi()", [](DataArray& r, Security* x) { IndicatorLib::calcNvi(&r, x); }},
      {"obv()", [](DataArray& r, Security* x) { IndicatorLib::calcObv(&r, x); }},
      {"sar(0.02, 0.2)", [](DataArray& r, Security* x) { IndicatorLib::calcSar(&r, x, 0.02f, 0.2f); }},
      {"per()", [](DataArray& r, Security* x) { IndicatorLib::calcPer(&r, x); }},
      {"pvi()", [](DataArray& r, Security* x) { IndicatorLib::calcPvi(&r, x); }},
      // The mode goes before the letter.
      {"oscp(5, 10, e, %)", [](DataArray& r, Security* x) { IndicatorLib::calcOscp(&r, x, 5, 10, 2, 'E'); }},
      {"oscv(3, 9, s, $)", [](DataArray& r, Security* x) { IndicatorLib::calcOscv(&r, x, 3, 9, 1, 'S'); }},
      {"pvt()", [](DataArray& r, Security* x) { IndicatorLib::calcPvt(&r, x); }},
      {"roc(c, 5, %)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         IndicatorLib::calcRoc(&r, &c, 5, 2);
       }},
      {"rsi(14)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         IndicatorLib::calcRsi(&r, &c, 14);
       }},
      {"rsi(14, volume)",
       [](DataArray& r, Security* x) {
         // A field may be written as a whole word: "volume" has to load the same column as the
         // letter V.
         DataArray v = field(x, 'V');
         IndicatorLib::calcRsi(&r, &v, 14);
       }},
      {"slope(c, 6)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         IndicatorLib2::calcSlope(&r, &c, 6);
       }},
      {"std(c, 20)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         // The two-argument form must behave as if a factor of 1 had been written; the next row
         // gives the factor explicitly.
         IndicatorLib::calcStd(&r, &c, 20, 1.0f, 'S');
       }},
      {"std(c, 20, 2)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         IndicatorLib::calcStd(&r, &c, 20, 2.0f, 'S');
       }},
      {"stoch(5, 3)", [](DataArray& r, Security* x) { IndicatorLib::calcStoch(&r, x, 5, 3); }},
      {"swing(3)", [](DataArray& r, Security* x) { IndicatorLib2::calcSwing(&r, x, 3); }},
      {"tsf(c, 8)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         IndicatorLib2::calcTsf(&r, &c, 8);
       }},
      {"trix(4)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         // The formula passes just the periods, so the close, the 'E' and the 2 are fixed by the
         // function and pinned by this row.
         IndicatorLib::calcTrix(&r, &c, 4, 'E', 2);
       }},
      {"typical()", [](DataArray& r, Security* x) { IndicatorLib2::calcTypical(&r, x); }},
      {"typ()", [](DataArray& r, Security* x) { IndicatorLib2::calcTypical(&r, x); }},
      {"ult(3, 6, 12)", [](DataArray& r, Security* x) { IndicatorLib::calcUlt(&r, x, 3, 6, 12); }},
      {"vhf(c, 10)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         IndicatorLib2::calcVhf(&r, &c, 10);
       }},
      {"volw(10)", [](DataArray& r, Security* x) { IndicatorLib::calcVolw(&r, x, 10, 3.0f); }},
      {"vol(5, 10)", [](DataArray& r, Security* x) { IndicatorLib::calcVol(&r, x, 5, 10, 2); }},
      {"wc()", [](DataArray& r, Security* x) { IndicatorLib::calcWc(&r, x); }},
      {"willr(10)", [](DataArray& r, Security* x) { IndicatorLib::calcWillr(&r, x, 10); }},
      {"willa()", [](DataArray& r, Security* x) { IndicatorLib::calcWilla(&r, x); }},
      // The amount whole: 2.5 % is not 2 %.
      {"zig(c, 2.5, %)",
       [](DataArray& r, Security* x) {
         DataArray c = field(x, 'C');
         IndicatorLib::calcZig(&r, &c, 2.5f, 2);
       }},
  };
  for (const Row& row : rows) {
    const Outcome o = run(m, row.line);
    // An assertion, not an expectation: after an error there would be no series to compare, and
    // the error text tells which row failed and why.
    ASSERT_EQ(o.kind, ExpKind::Series) << row.line << ": " << o.error;
    DataArray expected;
    row.direct(expected, s.get());
    const std::vector<float> want = valuesOf(expected);
    ASSERT_EQ(o.values.size(), want.size()) << row.line;
    // Values must match exactly, with no tolerance, since both sides should run the same
    // computation. NaN needs its own branch because it is unequal even to itself.
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_TRUE(o.values[i] == want[i] || (std::isnan(o.values[i]) && std::isnan(want[i])))
          << row.line << " at " << i << ": " << o.values[i] << " vs " << want[i];
    // Something was computed at all (a row that refused would compare
    // NO_RESULT_VALUE with NO_RESULT_VALUE).
    bool any = false;
    for (float v : want) any = any || (v != N && v != M);
    EXPECT_TRUE(any) << row.line;
  }
  // The amount passed whole differs from the truncated one.
  // A move of 2.2 % turns at 2 % but not at 2.5 %.
  auto small = makeFixture({100, 102.2f, 100, 99, 98, 97});
  IndicatorMacros onSmall(small.get(), nullptr, nullptr, nullptr);
  // The fall from 102.2 back to 100 is about 2.15 %, so it too lies between the two thresholds.
  // Were 2.5 cut to 2, both lines would give the same series.
  const Outcome zig25 = run(onSmall, "zig(c, 2.5, %)");
  const Outcome zig2 = run(onSmall, "zig(c, 2, %)");
  ASSERT_EQ(zig25.kind, ExpKind::Series);
  EXPECT_NE(zig25.values, zig2.values);
  // "SEC2:" computes on the chart's second further security.
  VOrdCollect further;
  auto first = wavy("FIRST");
  further.add(first.get());
  // The order of adding is the numbering: "FIRST" is SEC1 and "OTHER" is SEC2. The chart's own
  // security is not in the collection.
  further.add(other.get());
  IndicatorMacros withTwo(s.get(), &further, nullptr, nullptr);
  DataArray close = field(other.get(), 'C'), expected;
  IndicatorLib::calcRsi(&expected, &close, 14);
  EXPECT_EQ(run(withTwo, "SEC2:rsi(14)").values, valuesOf(expected));
  // The macros built without a collection must answer the same line with an error instead of
  // quietly computing on the chart's own security.
  EXPECT_EQ(run(m, "SEC2:rsi(14)").error, formula::text(formula::kIdsNoSuchSecurity, 2, 2));
}

// Worked through: 50 / 2 = 25, 25 / 160 = 0.15625, times 100 gives 15.625. The 160 is the constant
// 150 plus the last argument, 10.
TEST_F(IndicatorFunctions, CsiFactor) {
  // 100 x 50 / sqrt(4) / 160, and a margin of 0 read as 1.
  EXPECT_FLOAT_EQ(formula::csiFactor(50, 4, 10), 100.0f * static_cast<float>(50.0 / 2.0 / 160.0));
  // Taken literally, a margin of 0 would divide by zero. Read as 1 it gives 100 x 50 / 160 =
  // 31.25.
  EXPECT_EQ(formula::csiFactor(50, 0, 10), formula::csiFactor(50, 1, 10));
}

// Each expected text is built from the same message id the function should use, with the function
// name and the offending number filled in. A case therefore fails if the wrong argument is
// reported: stoch(5, 0) must complain about the 0, not the 5.
TEST_F(IndicatorFunctions, RefusalsAreErrorsNamingFunctionAndArgument) {
  auto s = wavy();
  auto bare = wavy("BARE", false);
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  IndicatorMacros withoutOpenInterest(bare.get(), nullptr, nullptr, nullptr);
  struct Case {
    // The macros are part of the case because the open interest refusal depends on the security,
    // not on the arguments: the same hpi(0.5, 4) succeeds on the full one.
    IndicatorMacros* macros;
    const char* line;
    std::string error;
  };
  const Case cases[] = {
      {&m, "rsi(0)", formula::text(formula::kIdsPeriodsBelowOne, "rsi", 0)},
      {&m, "stoch(5, 0)", formula::text(formula::kIdsPeriodsBelowOne, "stoch", 0)},
      {&m, "zig(c, 0, %)", formula::text(formula::kIdsAmountNotPositive, "zig", 0.0)},
      {&m, "emv(10, s, 5)", formula::text(formula::kIdsBadScale, "emv", 5)},
      {&m, "correl(c, h, 1, 0)", formula::text(formula::kIdsPeriodsBelowTwo, "correl", 1)},
      {&m, "correl(c, h, 5, -1)", formula::text(formula::kIdsNegativeLag, "correl", -1)},
      {&m, "ult(3, 0, 12)", formula::text(formula::kIdsPeriodsBelowOne, "ult", 0)},
      {&m, "hpi(0.5, 0)", formula::text(formula::kIdsSmoothingNotPositive, "hpi", 0.0)},
      {&withoutOpenInterest, "hpi(0.5, 4)",
       formula::text(formula::kIdsNeedsOpenInterest, "hpi") + app::idText(formula::kIdsOpenInterestLabel)},
  };
  for (const Case& c : cases) {
    const Outcome o = run(*c.macros, c.line);
    EXPECT_EQ(o.kind, ExpKind::Error) << c.line;
    EXPECT_EQ(o.error, c.error) << c.line;
  }
  // Too few records are no error: a series without values.
  auto shortOne = makeFixture({1, 2, 3});
  IndicatorMacros few(shortOne.get(), nullptr, nullptr, nullptr);
  // All these periods exceed the three records, yet the arguments themselves are valid, which is
  // what separates this from the refusals above.
  for (const char* line : {"rsi(14)", "stoch(14, 3)", "cci(20)", "std(c, 20)", "trix(9)"}) {
    const Outcome o = run(few, line);
    ASSERT_EQ(o.kind, ExpKind::Series) << line << ": " << o.error;
    EXPECT_EQ(o.values, std::vector<float>(3, N)) << line;
  }
}

// What an owner plot is handed.
class RecordingOwner : public FormulaPlotOwner {
 public:
  // Holds a copy of the values, so the check does not depend on the condition array living on
  // after the call.
  struct Signal {
    std::vector<float> condition;
    int32_t kind;
  };
  int16_t addSignalPlot(DataArray* condition, int32_t kind) override {
    signals.push_back({valuesOf(*condition), kind});
    return 1;
  }
  int16_t addTrendLine(float a, float b, int32_t extra) override {
    // The integer is stored as a float so that a line becomes one vector of three numbers,
    // comparable in a single step.
    trends.push_back({a, b, static_cast<float>(extra)});
    return 1;
  }
  std::vector<Signal> signals;
  std::vector<std::vector<float>> trends;
};

// Covers the mapping from function name to signal kind, the condition series handed over, and the
// same lines run without an owner.
TEST_F(IndicatorFunctions, DrawingFunctionsReachTheOwner) {
  auto s = makeFixture();
  RecordingOwner owner;
  IndicatorMacros m(s.get(), nullptr, nullptr, &owner);
  IndicatorMacros alone(s.get(), nullptr, nullptr, nullptr);
  struct Case {
    const char* line;
    int32_t kind;
  };
  // For alertmarker the optional word selects the kind: "below" gives 17, while "above" and no
  // word at all both give 16.
  const Case cases[] = {{"enterlong(c > 12)", 14}, {"closelong(c > 12)", 15},   {"entershort(c > 12)", 12},
                        {"closeshort(c > 12)", 13}, {"drawdots(c > 12)", 2},    {"alertmarker(c > 12)", 16},
                        {"alertmarker(c > 12, below)", 17}, {"alertmarker(c > 12, above)", 16}};
  std::vector<float> condition;
  // The condition arrives as 1 or 0 for each record. The comparison is strict, so a close of
  // exactly 12 gives 0.
  for (float c : fixtureCloses()) condition.push_back(c > 12 ? 1.0f : 0.0f);
  for (const Case& c : cases) {
    // Emptied for each case, so a size of 1 shows that this very line drew exactly one signal.
    owner.signals.clear();
    EXPECT_EQ(run(m, c.line).kind, ExpKind::None) << c.line;
    ASSERT_EQ(owner.signals.size(), 1u) << c.line;
    EXPECT_EQ(owner.signals[0].kind, c.kind) << c.line;
    EXPECT_EQ(owner.signals[0].condition, condition) << c.line;
    // Without an owner plot: nothing drawn, no error.
    EXPECT_EQ(run(alone, c.line).kind, ExpKind::None) << c.line;
  }
  EXPECT_EQ(run(m, "trend(10, 20)").kind, ExpKind::None);
  EXPECT_EQ(run(m, "trend(10.5, 20)").kind, ExpKind::None);
  ASSERT_EQ(owner.trends.size(), 2u);
  // The third value is -1 although the formula names just two numbers: the function supplies it.
  // The 10.5 in the next check shows that the start is not cut to a whole number.
  EXPECT_EQ(owner.trends[0], (std::vector<float>{10.0f, 20.0f, -1.0f}));
  EXPECT_EQ(owner.trends[1], (std::vector<float>{10.5f, 20.0f, -1.0f}));
  EXPECT_EQ(run(alone, "trend(10, 20)").kind, ExpKind::None);
}

}  // namespace
}  // namespace fmltest
