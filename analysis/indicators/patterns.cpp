// The ten candlestick pattern tests. Each bar is judged against the simple
// 10-bar average of the bodies (B10) and the 10-bar exponential average of
// the closes (E10).
//
// A missing price does not enter the averages as 0: a B10 whose window
// holds a bar without a body has no value, and E10 passes over a missing
// close (the close before it carried on) and has no value on that bar. The
// bars whose inputs touch such a value cannot be judged.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib2.h"
#include "calendar/dataarraymathlib.h"

using namespace indicators;

namespace {

// What is valid at a bar: open and close, high, low, B10, E10.
enum : uint8_t { OPEN_CLOSE = 1, HIGH = 2, LOW = 4, AVG_B = 8, AVG_E = 16 };

struct Bars {
  const float* O;
  const float* H;
  const float* L;
  const float* C;
  const float* B10;
  const float* E10;  // null for the three-bar runs
  const uint8_t* ok;
  bool has(int32_t i, uint8_t bits) const { return (ok[i] & bits) == bits; }
};

// Each pattern: whether the inputs at bar i are valid, and its conditions.
// Products are formed in double, midpoints in float. The conditions are
// combined without short cuts: on real prices they fail in no useful order.
using Judge = bool (*)(const Bars&, int32_t i, bool& judged);

bool darkCloud(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  judged = b.has(i, OPEN_CLOSE) & b.has(i - 1, OPEN_CLOSE | AVG_B | HIGH | AVG_E) & b.has(i - 2, AVG_B);
  return ((O[i] - C[i]) * 0.9 > b.B10[i - 1]) & ((C[i - 1] - O[i - 1]) * 0.9 > b.B10[i - 2]) & (O[i] > b.H[i - 1]) &
         (C[i] <= (C[i - 1] + O[i - 1]) / 2.0f) & (C[i - 1] > b.E10[i - 1]) & (C[i] > O[i - 1]);
}

bool piercingLine(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  judged = b.has(i, OPEN_CLOSE) & b.has(i - 1, OPEN_CLOSE | LOW | AVG_B | AVG_E) & b.has(i - 2, AVG_B);
  return ((C[i] - O[i]) * 0.9 > b.B10[i - 1]) & ((O[i - 1] - C[i - 1]) * 0.9 > b.B10[i - 2]) & (O[i] < b.L[i - 1]) &
         (C[i] >= (C[i - 1] + O[i - 1]) / 2.0f) & (C[i - 1] < b.E10[i - 1]) & (C[i] < O[i - 1]);
}

bool bearHarami(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  judged = b.has(i, OPEN_CLOSE | AVG_E) & b.has(i - 1, OPEN_CLOSE) & b.has(i - 2, AVG_B);
  return (O[i] > C[i]) & (O[i] - C[i] < (C[i - 1] - O[i - 1]) * 0.6) & ((C[i - 1] - O[i - 1]) * 0.9 > b.B10[i - 2]) &
         (C[i] > O[i - 1]) & (O[i] < C[i - 1]) & ((O[i] + C[i]) / 2.0f > b.E10[i]);
}

bool bullHarami(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  judged = b.has(i, OPEN_CLOSE | AVG_E) & b.has(i - 1, OPEN_CLOSE) & b.has(i - 2, AVG_B);
  return (O[i] < C[i]) & (C[i] - O[i] < (O[i - 1] - C[i - 1]) * 0.6) & ((O[i - 1] - C[i - 1]) * 0.9 > b.B10[i - 2]) &
         (C[i] < O[i - 1]) & (O[i] > C[i - 1]) & ((O[i] + C[i]) / 2.0f < b.E10[i]);
}

inline bool starInputs(const Bars& b, int32_t i) {
  return b.has(i, OPEN_CLOSE | AVG_E) & b.has(i - 1, OPEN_CLOSE) & b.has(i - 2, OPEN_CLOSE | AVG_B) &
         b.has(i - 3, AVG_B);
}

// The evening stars; the doji demands an open equal to the close.
template <bool Doji>
bool eveningStarOf(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  judged = starInputs(b, i);
  bool star;
  if (Doji)
    star = (O[i - 1] == C[i - 1]) & (O[i - 1] > C[i - 2]);
  else
    star = std::min(O[i - 1], C[i - 1]) > C[i - 2];  // the lower end of the star's body
  return (O[i] > C[i]) & ((C[i - 2] - O[i - 2]) * 0.9 > b.B10[i - 3]) & star &
         (std::fabs(O[i - 1] - C[i - 1]) < b.B10[i - 2] * 0.6) & (C[i] < O[i - 2] * 0.4 + C[i - 2] * 0.6) &
         (C[i] > O[i - 2]) & ((O[i] + C[i]) / 2.0f > b.E10[i]);
}

template <bool Doji>
bool morningStarOf(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  judged = starInputs(b, i);
  bool star;
  if (Doji)
    star = (O[i - 1] == C[i - 1]) & (C[i - 1] < C[i - 2]);
  else
    star = std::max(O[i - 1], C[i - 1]) < C[i - 2];  // the upper end of the star's body
  return (O[i] < C[i]) & ((O[i - 2] - C[i - 2]) * 0.9 > b.B10[i - 3]) & star &
         (std::fabs(O[i - 1] - C[i - 1]) < b.B10[i - 2] * 0.6) & (C[i] > O[i - 2] * 0.6 + C[i - 2] * 0.4) &
         (C[i] < O[i - 2]) & ((O[i] + C[i]) / 2.0f < b.E10[i]);
}

inline bool runInputs(const Bars& b, int32_t i) {
  return b.has(i, OPEN_CLOSE) & b.has(i - 1, OPEN_CLOSE) & b.has(i - 2, OPEN_CLOSE | AVG_B);
}

bool blackCrows3(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  const float avg = b.B10[i - 2];
  judged = runInputs(b, i);
  return (O[i] > C[i - 1]) & (O[i - 1] > C[i - 2]) & (C[i] < C[i - 1]) & (C[i - 1] < C[i - 2]) &
         ((O[i - 2] - C[i - 2]) * 0.9 > avg) & ((O[i - 1] - C[i - 1]) * 0.9 > avg) & ((O[i] - C[i]) * 1.2 > avg);
}

bool whiteSoldiers3(const Bars& b, int32_t i, bool& judged) {
  const float* O = b.O;
  const float* C = b.C;
  const float avg = b.B10[i - 2];
  judged = runInputs(b, i);
  return (O[i] < C[i - 1]) & (O[i - 1] < C[i - 2]) & (C[i] > C[i - 1]) & (C[i - 1] > C[i - 2]) &
         ((C[i - 2] - O[i - 2]) * 0.9 > avg) & ((C[i - 1] - O[i - 1]) * 0.9 > avg) & ((C[i] - O[i]) * 1.2 > avg);
}

// The common frame of every pattern function (the judge inlined in its loop).
template <Judge judge>
int16_t judgeBars(DataArray* result, Security* security, bool withE10) {
  if (!result || !security) return 0;
  HiddenSecurityRecords hide(security);
  HiddenSeriesRecords hideResult(result);
  const int32_t n = records(security);
  DataArray opens = hiddenSeries(), closes = hiddenSeries();
  opens.loadField(security, 'O');
  closes.loadField(security, 'C');
  DataArray body = hiddenSeries(), b10 = hiddenSeries(), e10 = hiddenSeries();
  PriceRecordRef work;
  Columns c;
  if (!holds(*result, n) || n == 0 || !holds(opens, n) || !holds(closes, n) || !attachColumns(security, work, c))
    return 0;

  // B = |O - C|; B10 has no value where its window holds a bar without one.
  body.assign(opens);
  body.applyOperator(closes, DataArray::OP_SUBTRACT);
  {
    float* x = body.values();
    for (int32_t i = 0; i < n; ++i) x[i] = float(DataArrayMathLib::absScalar(x[i]));
  }
  if (!b10.movingAverage(body, 10, 'S', 0.0f) || !holds(b10, n)) return 0;
  {
    const float* x = body.values();
    float* avg = b10.values();
    int32_t missing = 0;
    for (int32_t i = 0; i < n; ++i) {
      missing += valid(x[i]) ? 0 : 1;
      if (i >= 10) missing -= valid(x[i - 10]) ? 0 : 1;
      if (missing > 0) avg[i] = kNoResult;
    }
  }
  if (withE10) {
    // A missing close is carried over from the one before it.
    DataArray carried = closes;
    float* x = carried.values();
    float last = kNoResult;
    for (int32_t i = 0; i < n; ++i) {
      if (valid(x[i]))
        last = x[i];
      else
        x[i] = last;
    }
    if (!e10.movingAverage(carried, 10, 'E', 0.0f) || !holds(e10, n)) return 0;
    const float* k = closes.values();
    float* avg = e10.values();
    for (int32_t i = 0; i < n; ++i)
      if (!valid(k[i])) avg[i] = kNoResult;
  }

  const float* avgB = b10.values();
  const float* avgE = withE10 ? e10.values() : nullptr;
  int32_t start = 0;
  while (start < n && !(valid(avgB[start]) && (!avgE || valid(avgE[start])))) ++start;
  start = std::max(start, 9);
  float* out = result->values();
  std::fill(out, out + std::min(start, n), kNoResult);
  std::vector<uint8_t> ok(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const bool oc = valid(c.open[i]) & valid(c.close[i]);
    ok[size_t(i)] = uint8_t((oc ? OPEN_CLOSE : 0) | (valid(c.high[i]) ? HIGH : 0) | (valid(c.low[i]) ? LOW : 0) |
                            (valid(avgB[i]) ? AVG_B : 0) | (avgE && valid(avgE[i]) ? AVG_E : 0));
  }
  const Bars bars{c.open, c.high, c.low, c.close, avgB, avgE, ok.data()};
  for (int32_t i = start; i < n; ++i) {
    bool judged = false;
    const bool hit = judge(bars, i, judged);
    out[i] = judged ? float(hit) : kNoResult;
  }
  return 1;
}

}  // namespace

int16_t IndicatorLib2::patternTest(DataArray* result, Security* security, int32_t code) {
  if (!result || !security) return 0;
  KeptResultSetting keep(result);
  HiddenSecurityRecords hide(security);
  result->showEmptyRecs(0);
  result->initFromSecurity(security);
  switch (code) {
    case DARK_CLOUD: return darkCloud(result, security);
    case EVENING_DOJI_STAR: return eveningDojiStar(result, security);
    case MORNING_DOJI_STAR: return morningDojiStar(result, security);
    case MORNING_STAR: return morningStar(result, security);
    case EVENING_STAR: return eveningStar(result, security);
    case BEAR_HARAMI: return bearHarami(result, security);
    case BULL_HARAMI: return bullHarami(result, security);
    case PIERCING_LINE: return piercingLine(result, security);
    case BLACK_CROWS_3: return blackCrows3(result, security);
    case WHITE_SOLDIERS_3: return whiteSoldiers3(result, security);
    default: return 0;
  }
}

int16_t IndicatorLib2::darkCloud(DataArray* r, Security* s) { return judgeBars<::darkCloud>(r, s, true); }
int16_t IndicatorLib2::eveningDojiStar(DataArray* r, Security* s) { return judgeBars<eveningStarOf<true>>(r, s, true); }
int16_t IndicatorLib2::morningDojiStar(DataArray* r, Security* s) { return judgeBars<morningStarOf<true>>(r, s, true); }
int16_t IndicatorLib2::morningStar(DataArray* r, Security* s) { return judgeBars<morningStarOf<false>>(r, s, true); }
int16_t IndicatorLib2::eveningStar(DataArray* r, Security* s) { return judgeBars<eveningStarOf<false>>(r, s, true); }
int16_t IndicatorLib2::bearHarami(DataArray* r, Security* s) { return judgeBars<::bearHarami>(r, s, true); }
int16_t IndicatorLib2::bullHarami(DataArray* r, Security* s) { return judgeBars<::bullHarami>(r, s, true); }
int16_t IndicatorLib2::piercingLine(DataArray* r, Security* s) { return judgeBars<::piercingLine>(r, s, true); }
int16_t IndicatorLib2::blackCrows3(DataArray* r, Security* s) { return judgeBars<::blackCrows3>(r, s, false); }
int16_t IndicatorLib2::whiteSoldiers3(DataArray* r, Security* s) { return judgeBars<::whiteSoldiers3>(r, s, false); }
