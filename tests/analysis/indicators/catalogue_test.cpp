// Every computation of the catalogue under the rules they all share: the
// same values whether the security shows its empty records or not, the
// result showing them again where it did, every setting restored (also on
// refusals), and nothing from a security without records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

using Outputs = DataArray* const*;
using Computation = std::function<int16_t(Security&, Outputs)>;

struct Entry {
  const char* name;
  // How many of the output arrays the computation fills. The tests always pass three, so an entry
  // with more would need larger arrays in each of them.
  int outputs;
  Computation run;
  // Entries that set this to false ignore the argument of catalogue(), so a period of 0 or -1 need
  // not make them refuse.
  bool periodic = true;  // takes the period that the refusal test makes 0
};

// A computation on a series built from the security.
Computation onSeries(char field, std::function<int16_t(DataArray*, DataArray*)> f) {
  // The series is built when the entry runs, not when the catalogue is made, so it comes from the
  // security passed in, under the empty-record setting that security has at that moment. The
  // captures are copies because the returned function outlives this call.
  return [field, f](Security& s, Outputs out) {
    DataArray x(&s, field);
    return f(out[0], &x);
  };
}

// Builds the list anew for each period, with p copied into the entries. Further periods are
// derived from it: for p = 5 the oscillators use 5 and 10, and ult uses 5, 10 and 6. For p = 0 ult
// gets 0, 0 and 1, so it has to refuse although one of its periods is valid.
std::vector<Entry> catalogue(int32_t p) {
  using L = IndicatorLib;
  using L2 = IndicatorLib2;
  std::vector<Entry> e = {
      {"roc", 1, onSeries('C', [p](DataArray* r, DataArray* x) { return L::calcRoc(r, x, p, 2); })},
      {"roc of volumes", 1, onSeries('V', [p](DataArray* r, DataArray* x) { return L::calcRoc(r, x, p, 1); })},
      {"mo", 1, [p](Security& s, Outputs o) { return L::calcMo(o[0], &s, p); }},
      {"per", 1, [](Security& s, Outputs o) { return L::calcPer(o[0], &s); }, false},
      {"mp", 1, [](Security& s, Outputs o) { return L::calcMp(o[0], &s); }, false},
      {"wc", 1, [](Security& s, Outputs o) { return L::calcWc(o[0], &s); }, false},
      {"oscp S", 1, [p](Security& s, Outputs o) { return L::calcOscp(o[0], &s, p, 2 * p, 1, 'S'); }},
      {"oscp E", 1, [p](Security& s, Outputs o) { return L::calcOscp(o[0], &s, p, 2 * p, 2, 'E'); }},
      {"oscp W", 1, [p](Security& s, Outputs o) { return L::calcOscp(o[0], &s, p, 2 * p, 2, 'W'); }},
      {"oscv", 1, [p](Security& s, Outputs o) { return L::calcOscv(o[0], &s, p, 2 * p, 2, 'S'); }},
      {"macd", 2, [](Security& s, Outputs o) { return L::calcMacd(o[0], o[1], &s); }, false},
      {"trix", 1, onSeries('C', [p](DataArray* r, DataArray* x) { return L::calcTrix(r, x, p, 'E', 2); })},
      {"rsi", 1, onSeries('C', [p](DataArray* r, DataArray* x) { return L::calcRsi(r, x, p); })},
      {"willr", 1, [p](Security& s, Outputs o) { return L::calcWillr(o[0], &s, p); }},
      {"stoch", 1, [p](Security& s, Outputs o) { return L::calcStoch(o[0], &s, p, 3); }},
      {"ult", 1, [p](Security& s, Outputs o) { return L::calcUlt(o[0], &s, p, 2 * p, p + 1); }},
      {"cci", 1, [p](Security& s, Outputs o) { return L::calcCci(o[0], &s, p); }},
      {"ad", 1, [](Security& s, Outputs o) { return L::calcAd(o[0], &s); }, false},
      {"co", 1, [](Security& s, Outputs o) { return L::calcCo(o[0], &s); }, false},
      {"obv", 1, [](Security& s, Outputs o) { return L::calcObv(o[0], &s); }, false},
      {"pvt", 1, [](Security& s, Outputs o) { return L::calcPvt(o[0], &s); }, false},
      {"nvi", 1, [](Security& s, Outputs o) { return L::calcNvi(o[0], &s); }, false},
      {"pvi", 1, [](Security& s, Outputs o) { return L::calcPvi(o[0], &s); }, false},
      {"willa", 1, [](Security& s, Outputs o) { return L::calcWilla(o[0], &s); }, false},
      {"mfi", 1, [p](Security& s, Outputs o) { return L::calcMfi(o[0], &s, p); }},
      {"hpi", 1, [](Security& s, Outputs o) { return L::calcHpi(o[0], &s, 1.0f, 3.0f); }, false},
      {"directional indicators", 3,
       [p](Security& s, Outputs o) { return L::calcDirectionalIndicators(o[0], o[1], o[2], &s, p); }},
      {"smoothed true range", 1, [p](Security& s, Outputs o) { return L::smoothedFieldSum(o[0], 'R', &s, p); }},
      {"wilder sum", 1, onSeries('H', [p](DataArray* r, DataArray* x) { return L::wilderSum(r, x, p); })},
      {"sar", 1, [](Security& s, Outputs o) { return L::calcSar(o[0], &s, 0.02f, 0.2f); }, false},
      {"zig points", 1, onSeries('C', [](DataArray* r, DataArray* x) { return L::calcZig(r, x, 1.5f, 1); }), false},
      {"zig percent", 1, onSeries('C', [](DataArray* r, DataArray* x) { return L::calcZig(r, x, 3.0f, 2); }), false},
      {"std", 1, onSeries('M', [p](DataArray* r, DataArray* x) { return L::calcStd(r, x, p, 2.0f, 'S'); })},
      {"band", 3,
       [p](Security& s, Outputs o) {
         DataArray x(&s, 'C');
         return L::computeKind20(o[0], o[1], o[2], &x, p, 2.0f, 'E');
       }},
      {"vol", 1, [p](Security& s, Outputs o) { return L::calcVol(o[0], &s, p, p, 2); }},
      {"volw", 1, [p](Security& s, Outputs o) { return L::calcVolw(o[0], &s, p, 3.0f); }},
      {"swing", 1, [](Security& s, Outputs o) { return L2::calcSwing(o[0], &s, 3); }, false},
      {"aswing", 1, [](Security& s, Outputs o) { return L2::calcAswing(o[0], &s, 3); }, false},
      {"correl", 1,
       [p](Security& s, Outputs o) {
         DataArray a(&s, 'C'), b(&s, 'V');
         return L2::calcCorrel(o[0], &a, &b, p, 0);
       }},
      {"correl lagged", 1,
       [p](Security& s, Outputs o) {
         // With a lag, calcCorrel shifts its second series in place, so both arrays are made
         // afresh for each run and never shared between entries.
         DataArray a(&s, 'C'), b(&s, 'H');
         return L2::calcCorrel(o[0], &a, &b, p, 2);
       }},
      {"dpo", 1, onSeries('C', [p](DataArray* r, DataArray* x) { return L2::calcDpo(r, x, p); })},
      {"emv", 1, [p](Security& s, Outputs o) { return L2::calcEmv(o[0], &s, p, 'E', 100); }},
      {"tsf", 1, onSeries('C', [p](DataArray* r, DataArray* x) { return L2::calcTsf(r, x, p); })},
      {"slope", 1, onSeries('C', [p](DataArray* r, DataArray* x) { return L2::calcSlope(r, x, p); })},
      {"typical", 1, [](Security& s, Outputs o) { return L2::calcTypical(o[0], &s); }, false},
      {"vhf", 1, onSeries('C', [p](DataArray* r, DataArray* x) { return L2::calcVhf(r, x, p); })},
  };
  // The full range of codes that calcDirectional takes; 42, the next one, is among the refusals
  // below. The factor 0.5 is passed for every code, though it belongs to the CSI value.
  for (int32_t code = 36; code <= 41; ++code)
    e.push_back({"directional", 1, [p, code](Security& s, Outputs o) {
                   return L::calcDirectional(code, o[0], &s, p, 0.5f);
                 }});
  // Codes 1 to 10 are the valid patterns, and both neighbours, 0 and 11, are tested as refusals.
  // Patterns take no period, hence the false.
  for (int32_t code = 1; code <= 10; ++code)
    e.push_back({"pattern", 1, [code](Security& s, Outputs o) { return L2::patternTest(o[0], &s, code); }, false});
  return e;
}

// Bars of 70 weekdays with five days left out: the security lists them as
// empty records.
const std::vector<int> kSkipped = {3, 4, 17, 30, 52};

// Gives the same bars on each call, so that two securities can be filled alike. The swap touches
// every sixth bar, 12 of the 70, and exchanges only open and close, so high and low still enclose
// both.
std::vector<Bar> bars() {
  std::vector<Bar> b = trending(70);
  // Some movement against the trend, so that every pattern and swing has
  // something to judge.
  for (size_t i = 0; i < b.size(); i += 6) std::swap(b[i].open, b[i].close);
  return b;
}

// Compares bits, not values: 0 and -0 count as different, and no rounding difference passes. The
// sizes are compared first to keep memcmp within both vectors, and empty vectors skip it because
// data() may then be null.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

// Runs each computation on two securities with the same bars, one showing its empty records and
// one hiding them. After the gaps in the first result are checked, they are hidden as well, and
// both results must then agree bit for bit.
TEST(Catalogue, TheSameValuesWithEmptyRecordsShownOrHidden) {
  Security shown, hidden;
  fill(shown, bars(), kSkipped);
  fill(hidden, bars(), kSkipped);
  ASSERT_EQ(shown.emptyRecordCount(), int32_t(kSkipped.size()));
  // Taken while the empty records are shown: 70 bars and 5 gaps give 75. Results of the shown
  // security are measured against this count.
  const int32_t all = shown.recordCount;
  ASSERT_EQ(all, 70 + int32_t(kSkipped.size()));
  hidden.showEmptyRecs(0);
  // Both securities serve all entries, so a setting that one computation failed to restore would
  // also change the input of the next. The checks inside the loop name the entry that did it.
  for (const Entry& e : catalogue(5)) {
    SCOPED_TRACE(e.name);
    DataArray a[3], b[3];
    DataArray* aa[3] = {&a[0], &a[1], &a[2]};
    DataArray* bb[3] = {&b[0], &b[1], &b[2]};
    // The outputs carry a setting of their own. Here it starts hidden, to match the hidden
    // security, and it must still be hidden after the run.
    for (DataArray& x : b) x.showEmptyRecs(0);
    const int16_t flagShown = e.run(shown, aa);
    const int16_t flagHidden = e.run(hidden, bb);
    EXPECT_EQ(flagShown, 1);
    EXPECT_EQ(flagHidden, flagShown);
    EXPECT_EQ(shown.showEmpty, 1);
    EXPECT_EQ(shown.recordCount, all);
    EXPECT_EQ(hidden.showEmpty, 0);
    for (int k = 0; k < e.outputs; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(a[k].emptyRecordsShown(), 1);
      EXPECT_EQ(b[k].emptyRecordsShown(), 0);
      // The shown result holds the gaps at the security's empty records.
      ASSERT_EQ(a[k].count(), all);
      // The stored indexes count the empty records too, so they fit the result only while it still
      // shows its gaps. Each gap holds M, even where the computation has no values yet and its
      // other slots hold N.
      for (int32_t j = 0; j < shown.emptyRecordCount(); ++j)
        EXPECT_EQ(a[k].valueAt(shown.emptyRecordEntries()[j].index), M);
      EXPECT_EQ(a[k].startDate().value, shown.startDate().value);
      EXPECT_EQ(a[k].endDate().value, shown.endDate().value);
      // Some values, and the same ones as without the gaps.
      EXPECT_LT(firstValue(a[k]), all);
      // Has to come after the gap checks: it takes the gaps out of the result, leaving the 70
      // slots that line up with the hidden run.
      a[k].showEmptyRecs(0);
      EXPECT_TRUE(sameBits(values(a[k]), values(b[k])));
    }
  }
}

TEST(Catalogue, RefusalsWriteNothingAndRestoreTheSettings) {
  Security shown;
  fill(shown, bars(), kSkipped);
  for (int32_t p : {0, -1}) {
    for (const Entry& e : catalogue(p)) {
      SCOPED_TRACE(testing::Message() << e.name << " with periods " << p);
      DataArray a[3];
      DataArray* aa[3] = {&a[0], &a[1], &a[2]};
      const int16_t flag = e.run(shown, aa);
      // Only entries that take the period must refuse. The others may succeed, yet the settings
      // are checked for them as well.
      if (e.periodic) {
        EXPECT_EQ(flag, 0);
      }
      EXPECT_EQ(shown.showEmpty, 1);
      for (int k = 0; k < e.outputs; ++k) {
        EXPECT_EQ(a[k].emptyRecordsShown(), 1);
        // Refused: no value anywhere (the computations without a period
        // compute as usual).
        if (flag == 0) {
          // An index equal to the count means no slot holds a value. This also holds for a result
          // left with no slots at all, as calcSwing leaves it when it refuses.
          EXPECT_EQ(firstValue(a[k]), a[k].count());
        }
      }
    }
  }
  // Refusals caused by an argument that the catalogue keeps fixed or by a period that is positive
  // but still unusable.
  struct Refusal {
    const char* what;
    Computation run;
  };
  const Refusal refusals[] = {
      {"stoch without slowing", [](Security& s, Outputs o) { return IndicatorLib::calcStoch(o[0], &s, 5, 0); }},
      {"zig change 0",
       [](Security& s, Outputs o) {
         DataArray x(&s, 'C');
         return IndicatorLib::calcZig(o[0], &x, 0.0f, 1);
       }},
      {"code 42", [](Security& s, Outputs o) { return IndicatorLib::calcDirectional(42, o[0], &s, 14, 1.0f); }},
      {"pattern 0", [](Security& s, Outputs o) { return IndicatorLib2::patternTest(o[0], &s, 0); }},
      {"pattern 11", [](Security& s, Outputs o) { return IndicatorLib2::patternTest(o[0], &s, 11); }},
      {"hpi smoothing 0", [](Security& s, Outputs o) { return IndicatorLib::calcHpi(o[0], &s, 1.0f, 0.0f); }},
      {"emv scale 5", [](Security& s, Outputs o) { return IndicatorLib2::calcEmv(o[0], &s, 5, 'S', 5); }},
      {"volw factor 0", [](Security& s, Outputs o) { return IndicatorLib::calcVolw(o[0], &s, 5, 0.0f); }},
      {"correl periods 1",
       [](Security& s, Outputs o) {
         // A window of one pair has no spread, so there is nothing to correlate; the smallest
         // window needs two.
         DataArray a(&s, 'C'), b(&s, 'V');
         return IndicatorLib2::calcCorrel(o[0], &a, &b, 1, 0);
       }},
      {"std periods beyond the records",
       [](Security& s, Outputs o) {
         // The security has 70 bars with data, 75 records with the gaps, and a period of 70 is
         // already refused.
         DataArray x(&s, 'C');
         return IndicatorLib::calcStd(o[0], &x, 70, 1.0f, 'S');
       }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    DataArray a;
    // Only one output is passed, so a row added here must call a computation with a single result.
    DataArray* aa[1] = {&a};
    EXPECT_EQ(r.run(shown, aa), 0);
    EXPECT_EQ(shown.showEmpty, 1);
    EXPECT_EQ(a.emptyRecordsShown(), 1);
    EXPECT_EQ(firstValue(a), a.count());
  }
}

TEST(Catalogue, ASecurityWithoutRecordsGivesEmptyResults) {
  Security empty;
  for (const Entry& e : catalogue(5)) {
    SCOPED_TRACE(e.name);
    DataArray a[3];
    DataArray* aa[3] = {&a[0], &a[1], &a[2]};
    // Without records even the computations that take no period must return 0, and the result must
    // have no slots rather than slots without a value.
    EXPECT_EQ(e.run(empty, aa), 0);
    for (int k = 0; k < e.outputs; ++k) EXPECT_EQ(a[k].count(), 0);
  }
}

TEST(Catalogue, OneRecordReadsNoSecond) {
  // One record: the record-by-record computations give one slot each.
  Security one;
  fill(one, {{10, 11, 9, 10.5f, 100, 50}});
  // With p = 1 the derived periods, such as 2 * p, already reach past the single record.
  for (const Entry& e : catalogue(1)) {
    SCOPED_TRACE(e.name);
    DataArray a[3];
    DataArray* aa[3] = {&a[0], &a[1], &a[2]};
    // The return value is not checked because it differs between entries: calcCorrel, for one,
    // refuses a period of 1. What counts is that no result grows beyond the one record, and a
    // refusal may leave it with no slots.
    e.run(one, aa);
    for (int k = 0; k < e.outputs; ++k) EXPECT_LE(a[k].count(), 1);
  }
}
