// The evaluation's spare series and its owed values: lines computed late,
// in one pass, give what the operators give one at a time; an evaluator run
// again, on other records, gives what a new one gives; a result handed out
// stays the caller's.
#include <cmath>
#include <cstring>
#include <random>

#include "analysis/formula/formula_series.h"
#include "calendar/dataarraymathlib.h"
#include "formula_test_env.h"

namespace fmltest {
namespace {

class Reuse : public FormulaTest {};

// The i-th weekday from Monday 1 January 2024, at noon.
DateValue weekday(int i) {
  int32_t julian = julianDay(1, 1, 2024) + 7 * (i / 5) + i % 5;
  int month, day, year;
  decomposeJulianDay(julian, month, day, year);
  return dateValueAtNoon(month, day, year);
}

// A daily security of n weekdays from 1 January 2024 with every field:
// random values, among them missing values, values without a result,
// zeros, negative and huge values and the reserved values' neighbours.
std::unique_ptr<Security> randomSecurity(int n, uint32_t seed, bool specials = true, int first = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> price(-50.0f, 50.0f);
  std::uniform_int_distribution<int> pick(0, 39);
  const float special[] = {M, N, 0.0f, -0.0f, 1e30f, -1e30f, 3e38f, 1e-40f, -32079.0f, -32082.0f, -64160.0f, 2.0f};
  auto value = [&] {
    const int k = pick(rng);
    return specials && k < 12 ? special[k] : price(rng);
  };
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  s->name = "RANDOM";
  s->symbol = "RANDOM";
  for (int i = 0; i < n; ++i) {
    PriceRecord r;
    r.date = weekday(first + i);
    r.close = 1.0f + std::fabs(price(rng));  // a real close: no empty records
    r.high = value();
    r.low = value();
    r.open = value();
    const int k = pick(rng);
    r.volume = k == 0 ? MISSING_VALUE : k == 1 ? 0 : 100 * k;
    r.openInterest = k == 2 ? MISSING_VALUE : 10 * k;
    s->putRec(s->recordCount, r);
  }
  return s;
}

// The closes too, once the security is made: close-based lines then meet
// the special values as well.
void specialCloses(Security& s, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 9);
  const float special[] = {0.0f, 1e30f, -64160.0f, -32079.0f, 3e38f};
  for (int32_t i = 0; i < s.recordCount; ++i)
    if (int k = pick(rng); k < 5) s.closeData()[i] = special[k];
}

struct Result {
  int16_t kind = -1;
  std::string error;
  std::vector<uint32_t> bits;  // the values' bit patterns
  int32_t count = 0;
  uint32_t startDate = 0, endDate = 0;
  int16_t shown = 0, calendarSet = 0;
  int32_t emptyRecords = 0;
  PeriodCode period = 0;
  int32_t barWeight = 0;
  TimeZoneCode zone = 0;
  bool operator==(const Result&) const = default;
};

Result resultOf(int16_t kind, ExpValue v, std::string error) {
  Result r;
  r.kind = kind;
  r.error = std::move(error);
  if (kind != ExpKind::Series) return r;
  std::unique_ptr<DataArray> s(static_cast<DataArray*>(v.series));
  r.count = s->count();
  for (int32_t i = 0; i < s->count(); ++i) {
    const float x = s->valueAt(i);
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    r.bits.push_back(b);
  }
  r.startDate = s->startDate().value;
  r.endDate = s->endDate().value;
  r.shown = s->emptyRecordsShown();
  r.calendarSet = s->calendarSet();
  r.emptyRecords = s->emptyRecordCount();
  r.period = s->period();
  r.barWeight = s->barWeight();
  r.zone = s->zone();
  return r;
}

Result runOn(ExpEvaluator& ev, const std::string& line) {
  ExpValue v{};
  std::string error;
  const int16_t kind = formula::runLine(ev, line.c_str(), &v, &error);
  return resultOf(kind, v, error);
}

// The line on a new evaluator, its operations computed one at a time.
Result oneAtATime(Security* s, VCollection* further, const std::string& line) {
  IndicatorMacros m(s, further, nullptr, nullptr);
  m.deferSeries = 0;
  ExpEvaluator ev(&m, 0);
  return runOn(ev, line);
}

std::string firstDifference(const Result& a, const Result& b) {
  if (a.kind != b.kind) return "kinds " + std::to_string(a.kind) + " and " + std::to_string(b.kind) + ": " + a.error;
  if (a.count != b.count) return "counts " + std::to_string(a.count) + " and " + std::to_string(b.count);
  for (size_t i = 0; i < a.bits.size(); ++i) {
    if (a.bits[i] == b.bits[i]) continue;
    float x, y;
    std::memcpy(&x, &a.bits[i], 4);
    std::memcpy(&y, &b.bits[i], 4);
    return "value " + std::to_string(i) + ": " + std::to_string(x) + " and " + std::to_string(y);
  }
  return a == b ? "" : "the series' attributes";
}

// Every operator, with a number on either side, chained, and the steps
// that join another's loop, next to the same line run one operation at a
// time: the same bits, count, Dates and calendar.
const std::vector<std::string>& operatorLines() {
  static const std::vector<std::string> lines = {
      "h + l", "h - l", "h * l", "h / l", "h ^ l", "h = l", "h <> l", "h < l", "h > l", "h <= l", "h >= l",
      "h and l", "h or l", "-h", "-(h - l)", "h + 3", "h - 3", "h * 3", "h / 3", "h / 4", "h / 0.25", "h / 0",
      "h ^ 2", "h ^ 0.5", "h > 3", "h = 0", "h and 1", "h or 0", "3 + h", "3 - h", "3 * h", "3 / h",
      "0 / h", "3 ^ h", "3 > h", "3 <= h", "1 and h", "0 or h", "(h + l) / 2", "(h - l) * 3 + 1", "(h * 2 - 1) / 8",
      "(h > l) * 100", "(h + l) / -32080", "h * -32081 + 1", "h + -32080", "(h - op) / (h - l) * 100",
      "v * c", "v / 1000 + oi", "c > op and v > 300", "c ^ 2", "(c - 1) ^ (l - h)", "-c + -v", "c / c",
      "c - -64160 / 2", "(h + l + c + op) / 4 - (h - l) / 2 * (c > op)", "if(h > l, h, l) + 1",
      "abs(h - l) / 2", "max(h, 3) - min(l, c)", "ref(c, -1) * 2", "mov(h, 3, s) - l",
      "(c - ref(c, -1)) / ref(c, -1) * 100", "sum(v, 3) > 600 or c < 10", "2 * 3 + c", "c + 2 * 3",
      // "if" and "ref" computed in the same pass.
      "if(c > op, 1, 0)", "if(h, l, 2)", "if(h, 2, l)", "if(c > 10, h - l, -1) * 2", "if(l, op, h)",
      "if(c > 3, h, l) * if(op > 0, 1, -1)", "if(h > l, -32080, -32081)", "ref(h, 2)", "ref(v, -3) + 1",
      "ref(c - op, -1)", "ref(ref(c, 1), -2) - c", "ref(mov(c, 3, s), -1)", "ref(c, -5000)", "ref(l, 2999) * 2",
      "ref(h, -1) > h", "if(ref(c, -1) > c, ref(h, -1), l)",
  };
  return lines;
}

// Every special value in every field, n records (the vector loops' last
// values are computed one by one).
std::unique_ptr<Security> specialSecurity(int n) {
  const float special[] = {M, N, 0.0f, -0.0f, 1e30f, -1e30f, 3e38f, 1e-40f, -32079.0f, -64160.0f, 2.0f, 5.5f, -3.0f};
  constexpr int k = int(sizeof special / sizeof special[0]);
  std::vector<Bar> bars;
  for (int i = 0; i < n; ++i)
    bars.push_back({1.0f + float(i), special[i % k], special[(i + 5) % k], special[(i + 9) % k],
                    i % 4 == 0 ? MISSING_VALUE : 100 * i, i});
  return makeSecurity(bars, "SPECIAL");
}

TEST_F(Reuse, LinesComputedLateGiveWhatEachOperationGives) {
  std::vector<std::unique_ptr<Security>> securities;
  securities.push_back(randomSecurity(3001, 11));
  specialCloses(*securities.back(), 12);
  securities.push_back(specialSecurity(13));
  securities.push_back(specialSecurity(3));
  for (const auto& s : securities) {
    ASSERT_EQ(s->emptyRecordCount(), 0);
    IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
    ExpEvaluator ev(&m, 0);
    for (const std::string& line : operatorLines()) {
      const Result want = oneAtATime(s.get(), nullptr, line);
      ASSERT_EQ(want.kind, ExpKind::Series) << line << ": " << want.error;
      EXPECT_EQ(firstDifference(runOn(ev, line), want), "") << line << " on " << s->recordCount << " records";
    }
  }
}

// Lines longer and deeper than one pass takes settle their operands on
// the way and still give the same values.
TEST_F(Reuse, LongAndDeepLines) {
  auto s = randomSecurity(700, 21);
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  ExpEvaluator ev(&m, 0);
  std::string flat = "h";
  for (int i = 0; i < 90; ++i) flat += i % 3 == 0 ? " + l" : i % 3 == 1 ? " * 0.5" : " - op / 3";
  std::string deep = "h";
  for (int i = 0; i < 30; ++i) deep = "(l - " + deep + " * 2)";
  std::string mixed = "c";
  for (int i = 0; i < 20; ++i) mixed = "(" + mixed + " + (h - (l * (op + " + std::to_string(i) + "))))";
  for (const std::string& line : {flat, deep, mixed}) {
    const Result want = oneAtATime(s.get(), nullptr, line);
    ASSERT_EQ(want.kind, ExpKind::Series) << want.error;
    EXPECT_EQ(firstDifference(runOn(ev, line), want), "") << line.substr(0, 60);
  }
}

// With empty records, or two securities whose records differ, the
// operands do not line up: the operators run as they always have.
TEST_F(Reuse, EmptyRecordsAndOtherSecurities) {
  auto gaps = makeSecurity({{10, 11, 9, 10, 100, 1},
                            {M, M, M, M, MISSING_VALUE, MISSING_VALUE},
                            {12, 13, 11, 12, 300, 3},
                            {M, M, M, M, MISSING_VALUE, MISSING_VALUE},
                            {13, 15, 12, 13, 500, 5},
                            {15, 16, 14, 15, 600, 6}});
  gaps->rebuildEmptyRecordTable();
  ASSERT_EQ(gaps->emptyRecordCount(), 2);
  auto other = randomSecurity(4, 31, false);
  VOrdCollect further;
  further.add(other.get());
  const char* lines[] = {"c + h", "(h + l) / 2", "c - 1", "-c", "10 / c", "c > op", "c + sec1:c", "sec1:h / c * 2",
                         "max(c, 13) + 1", "c * v", "if(c > 11, 1, 0)", "if(sec1:c > 1, c, 0)", "ref(c, -1) + 1",
                         "ref(sec1:c, 1) * 2"};
  for (int shown : {1, 0}) {
    gaps->showEmptyRecs(int16_t(shown));
    IndicatorMacros m(gaps.get(), &further, nullptr, nullptr);
    ExpEvaluator ev(&m, 0);
    for (const char* line : lines) {
      const Result want = oneAtATime(gaps.get(), &further, line);
      ASSERT_EQ(want.kind, ExpKind::Series) << line << ": " << want.error;
      EXPECT_EQ(firstDifference(runOn(ev, line), want), "") << line << " shown " << shown;
    }
  }
  further.reset();
}

// Further securities without empty records but with other records: the
// series are matched by date, as the operators always have.
TEST_F(Reuse, OtherSecuritiesAreMatchedByDate) {
  auto s = randomSecurity(30, 71);
  auto shorter = randomSecurity(12, 72);
  auto later = randomSecurity(20, 73, true, 5);
  auto longer = randomSecurity(50, 74, true, 2);
  auto shifted = randomSecurity(30, 75, true, 3);  // as many records, three days later
  VOrdCollect further;
  for (Security* f : {shorter.get(), later.get(), longer.get(), shifted.get()}) further.add(f);
  IndicatorMacros m(s.get(), &further, nullptr, nullptr);
  ExpEvaluator ev(&m, 0);
  const char* lines[] = {"c - sec1:c", "sec1:c - c", "sec2:h + c * 2", "(sec3:l - c) / 2", "(sec1:c + sec2:c) / 2",
                         "sec3:c > c and c > 1", "-sec2:c + h", "sec1:v * sec1:c - c", "c - sec4:c", "sec4:h / h",
                         // "if" pairs by index: branches and numbers of other lengths.
                         "if(sec1:c > 5, 1, 0)", "sec1:if(c > 5, 1, 0)", "if(c > 5, sec1:c, 0)", "if(sec3:c > 5, c, 2)",
                         "ref(sec1:c, -1) - c", "sec2:ref(c, 2)"};
  for (const char* line : lines) {
    const Result want = oneAtATime(s.get(), &further, line);
    ASSERT_EQ(want.kind, ExpKind::Series) << line << ": " << want.error;
    EXPECT_EQ(firstDifference(runOn(ev, line), want), "") << line;
  }
  further.reset();
}

// A number where a function wants a series becomes a series sized and
// dated as DataArray::initFromSecurity makes it, storage reused or not.
TEST_F(Reuse, NumbersTurnedIntoSeries) {
  auto gaps = makeSecurity({{10, 11, 9, 10, 100, 1},
                            {M, M, M, M, MISSING_VALUE, MISSING_VALUE},
                            {14, 15, 13, 14, 300, 3},
                            {12, 13, 11, 12, 400, 4}});
  gaps->rebuildEmptyRecordTable();
  for (int shown : {1, 0}) {
    gaps->showEmptyRecs(int16_t(shown));
    DataArray closes(gaps.get(), 'C');
    DataArray thirteen;
    thirteen.initFromSecurity(gaps.get());
    thirteen.applyScalar(13.0f, DataArray::OP_ASSIGN);
    DataArray want;
    DataArrayMathLib::max(want, closes, thirteen);
    IndicatorMacros m(gaps.get(), nullptr, nullptr, nullptr);
    ExpEvaluator ev(&m, 0);
    for (int run = 0; run < 3; ++run) {  // the second and third take spare series
      const Result got = runOn(ev, "max(c, 13)");
      ASSERT_EQ(got.kind, ExpKind::Series) << got.error;
      ASSERT_EQ(got.count, want.count());
      for (int32_t i = 0; i < want.count(); ++i) {
        float x;
        std::memcpy(&x, &got.bits[size_t(i)], 4);
        EXPECT_EQ(x, want.valueAt(i)) << i << " shown " << shown;
      }
      EXPECT_EQ(got.shown, want.emptyRecordsShown());
      EXPECT_EQ(got.emptyRecords, want.emptyRecordCount());
    }
  }
}

// The rules written out for one pass are those of the series functions:
// a power of 2 and a division by a power of two are the same values.
TEST_F(Reuse, PowersAndDivisionsAsTheFunctionsGiveThem) {
  auto s = randomSecurity(2000, 41);
  specialCloses(*s, 42);
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  ExpEvaluator ev(&m, 0);
  // (The operator and "pwr" differ where a value is missing: the closes
  // have none.)
  const std::pair<const char*, const char*> same[] = {
      {"c ^ 2", "pwr(c, 2)"},         {"c / 4", "div(c, 4)"}, {"h / 0.125", "div(h, 0.125)"},
      {"h / 3", "div(h, 3)"},         {"h / 0", "div(h, 0)"}, {"(h + l) / 2", "div(add(h, l), 2)"},
      {"(c - op) * 8", "mul(sub(c, op), 8)"},
  };
  for (const auto& [line, function] : same) {
    const Result a = runOn(ev, line);
    const Result b = runOn(ev, function);
    ASSERT_EQ(a.kind, ExpKind::Series) << line << ": " << a.error;
    EXPECT_EQ(a.bits, b.bits) << line << " and " << function;
  }
}

// One evaluator run again, on a security that has grown and on the
// chart's further securities, gives what a new evaluator gives.
TEST_F(Reuse, AnEvaluatorRunAgainGivesWhatANewOneGives) {
  auto s = randomSecurity(40, 51);
  auto shorter = randomSecurity(25, 52);
  VOrdCollect further;
  further.add(shorter.get());
  IndicatorMacros m(s.get(), &further, nullptr, nullptr);
  ExpEvaluator ev(&m, 0);
  const char* lines[] = {"(h + l) / 2", "sec1:c * 2 - sec1:l", "hhv(h, 5) - llv(l, 5)", "c - sec1:c",
                         "if(c > op, h, sec1:l)", "mov(c, 3, e) / c", "sum(v, 4) > 900 and c > 3",
                         // Functions that leave some values as a new series holds them.
                         "cum(h) + prev(l, 2)", "cum(sec1:h)"};
  auto fresh = [&](const char* line) {
    IndicatorMacros n(s.get(), &further, nullptr, nullptr);
    ExpEvaluator e(&n, 0);
    return runOn(e, line);
  };
  auto grow = [](Security& sec, int more) {
    PriceRecord r;
    for (int i = 0; i < more; ++i) {
      r.date = weekday(sec.recordCount);
      r.close = 7.0f + float(i);
      r.high = r.close + 1.0f;
      r.low = r.close - 1.0f;
      r.open = r.close;
      r.volume = 250 * i;
      r.openInterest = i;
      sec.putRec(sec.recordCount, r);
    }
  };
  for (int round = 0; round < 3; ++round) {
    for (const char* line : lines) {
      const Result want = fresh(line);
      ASSERT_EQ(want.kind, ExpKind::Series) << line << ": " << want.error;
      EXPECT_EQ(firstDifference(runOn(ev, line), want), "") << line << " round " << round;
      EXPECT_EQ(firstDifference(want, oneAtATime(s.get(), &further, line)), "") << line << " round " << round;
    }
    // Longer and shorter securities for the next round.
    grow(*s, 7 + round);
    grow(*shorter, 30);
  }
  EXPECT_LE(m.pool().spareCount(), 8u);
  further.reset();
}

// A result handed out is the caller's: the next lines on the same
// evaluator, which take spare series, leave it as it was.
TEST_F(Reuse, AResultKeptWhileOthersRunIsLeftAlone) {
  auto s = randomSecurity(500, 61);
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  ExpEvaluator ev(&m, 0);
  ExpValue v{};
  ASSERT_EQ(formula::runLine(ev, "(h + l) / 2", &v), ExpKind::Series);
  std::unique_ptr<DataArray> kept(static_cast<DataArray*>(v.series));
  ASSERT_EQ(formula::runLine(ev, "c * 2", &v), ExpKind::Series);
  std::unique_ptr<DataArray> second(static_cast<DataArray*>(v.series));
  const std::vector<float> before = valuesOf(*kept), secondBefore = valuesOf(*second);
  for (const char* line : {"(h + l) / 2", "-c", "hhv(c, 3) - op", "c * 2", "max(c, 5) + 1", "nosuch(c) + h", "h + \"t\""})
    runOn(ev, line);
  EXPECT_EQ(valuesOf(*kept), before);
  EXPECT_EQ(valuesOf(*second), secondBefore);
  EXPECT_NE(kept->values(), second->values());
  EXPECT_EQ(kept->count(), s->recordCount);
}

// "fml" runs its line inside the line on the same spare series, and
// custom variables still read their values, run after run.
TEST_F(Reuse, ReferencesAndCustomVariablesRunAfterRun) {
  FormulaList list;
  FormulaEntry e;
  e.name = new VString("Mid");
  e.description = new VString("");
  e.lines = new VOrdCollect;
  e.lines->add(new FormulaItem("(h + l) / 2"));
  e.lines->add(new FormulaItem("fml(\"Mid\") - c * k"));
  e.variables = new VOrdCollect;
  e.variables->add(new ParameterItem("k", "", "2"));
  list.putAt(0, e);
  ASSERT_TRUE(list.save());
  tmp.write("program/CSTMFML.VAR", "EPS\r\n");
  IndicatorMacros::unloadTables();

  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  m.testEvaluation = 1;  // custom variables read the closes
  ExpEvaluator ev(&m, 0);
  const std::vector<float> closes = fixtureCloses();
  std::vector<float> mid, second, eps, nested;
  for (float c : closes) {
    mid.push_back(c);  // (c + 1 + c - 1) / 2
    second.push_back(c - 2 * c);
    eps.push_back(c * 3 + 1);
    nested.push_back(c + (c - 2 * c));
  }
  struct Case {
    const char* line;
    std::vector<float> want;
  };
  const Case cases[] = {{"fml(\"Mid\")", mid},
                        {"fml(\"Mid\", 2)", second},
                        {"eps * 3 + 1", eps},
                        {"fml(\"Mid\") + fml(\"Mid\", 2)", nested}};
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      const Outcome o = [&] {
        ExpValue v{};
        Outcome r;
        r.kind = formula::runLine(ev, c.line, &v, &r.error);
        if (r.kind == ExpKind::Series) {
          std::unique_ptr<DataArray> d(static_cast<DataArray*>(v.series));
          r.values = valuesOf(*d);
        }
        return r;
      }();
      ASSERT_EQ(o.kind, ExpKind::Series) << c.line << ": " << o.error;
      EXPECT_EQ(o.values, c.want) << c.line << " round " << round;
    }
  }
  EXPECT_EQ(m.referenceDepth(), 0);
}

// The pool keeps a few spare series, each as new but for its storage.
TEST_F(Reuse, SpareSeriesComeBackAsNew) {
  auto s = makeFixture();
  formula::SeriesPool pool;
  formula::EvalSeries* a = pool.take();
  a->copyAttributes(s.get());
  a->loadField(s.get(), 'C');
  a->showEmptyRecs(0);
  const float* storage = a->values();
  pool.give(a);
  EXPECT_EQ(pool.spareCount(), 1u);
  formula::EvalSeries* b = pool.takeCleared();
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->values(), storage);
  DataArray fresh;
  EXPECT_EQ(b->count(), 0);
  EXPECT_EQ(b->emptyRecordsShown(), fresh.emptyRecordsShown());
  EXPECT_EQ(b->calendarSet(), fresh.calendarSet());
  EXPECT_EQ(b->period(), fresh.period());
  EXPECT_EQ(b->sessionInfo(), nullptr);
  EXPECT_EQ(b->startDate().value, fresh.startDate().value);
  for (uint32_t i = 0; i < b->capacity(); ++i) EXPECT_EQ(b->values()[i], N);
  pool.give(b);
  // Any other series is freed, and no more than a few are kept.
  pool.give(new DataArray(s.get(), 'C'));
  EXPECT_EQ(pool.spareCount(), 1u);
  std::vector<formula::EvalSeries*> many;
  for (int i = 0; i < 20; ++i) many.push_back(pool.take());
  for (auto* x : many) pool.give(x);
  EXPECT_EQ(pool.spareCount(), 8u);
}

}  // namespace
}  // namespace fmltest
