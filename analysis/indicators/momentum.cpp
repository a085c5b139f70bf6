// The rate-of-change family and the moving-average oscillators.
#include <algorithm>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "calendar/averages.h"
#include "calendar/scratch.h"

using namespace indicators;

namespace {

// Change of x over p values: points (mode 1) or percent of the older value.
// A reserved value at either end, or an older value of 0, has no change.
template <bool Ratio>
int16_t change(DataArray* result, DataArray* series, int32_t p, int32_t mode) {
  if (p < 1) return 0;
  const bool points = mode == 1;
  return frameS(result, series, [&](float* out, const float* x, int32_t m) {
    const int32_t warm = std::min(p, m);
    std::fill(out, out + warm, kNoResult);
    for (int32_t i = warm; i < m; ++i) {
      const float a = x[i], b = x[i - p];
      float r;
      if (Ratio)
        r = a / b * 100.0f;
      else
        r = points ? a - b : (a - b) / b * 100.0f;
      out[i] = (!valid(a) || !valid(b) || b == 0.0f) ? kNoResult : r;
    }
  });
}

// (a - t) in points, or percent of t, as whole-series steps on temporaries:
// a refused average leaves the result as initialised (a period below 1).
int16_t stepwiseOscillator(DataArray* result, Security* s, char field, int32_t p1, int32_t p2, int32_t mode,
                           int32_t method) {
  FrameT frame(result, s);
  DataArray x = hiddenSeries(), a = hiddenSeries(), t = hiddenSeries();
  x.loadField(s, field);
  const char letter = char(method & 0xFF);
  if (!a.movingAverage(x, p1, letter, 0.0f)) return 0;
  if (!t.movingAverage(x, p2, letter, 0.0f)) return 0;
  if (!a.applyOperator(t, DataArray::OP_SUBTRACT)) return 0;
  if (mode != 1) {
    if (!a.applyOperator(t, DataArray::OP_DIVIDE)) return 0;
    if (!a.applyScalar(100.0f, DataArray::OP_MULTIPLY)) return 0;
  }
  return result->assign(a);
}

// (a - t) in points, or percent of t: both averages by the calendar's
// kernels into the result and storage kept for the thread's temporaries,
// then their difference four records at a time.
int16_t oscillator(DataArray* result, Security* s, char field, int32_t p1, int32_t p2, int32_t mode, int32_t method) {
  if (!result || !s) return 0;
  if (p1 < 1 || p2 < 1) return stepwiseOscillator(result, s, field, p1, p2, mode, method);
  const char letter = char(method & 0xFF);
  const bool points = mode == 1;
  return frameF(result, s, [&](float* out, const Columns& c) -> int16_t {
    const int32_t n = c.n;
    seriesvalues::ScratchSeries fieldStore(field == 'C' ? 1 : static_cast<size_t>(n)),
        slowStore(static_cast<size_t>(n));
    float* slow = slowStore.data();
    const float* x = c.close;
    if (field != 'C') {
      // The volumes as the field series gives them.
      float* v = fieldStore.data();
      if (v)
        for (int32_t i = 0; i < n; ++i) v[i] = float(c.volume[i]);
      x = v;
    }
    if (!x || !slow) {
      std::fill(out, out + n, kNoResult);
      return 0;
    }
    // Letters that leave slots as they were find no values there.
    if (!averages::writesEverySlot(letter)) {
      std::fill(out, out + n, kNoResult);
      std::fill(slow, slow + n, kNoResult);
    }
    averages::compute(letter, x, out, n, p1);
    averages::compute(letter, x, slow, n, p2);
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
      const __m128 t = _mm_loadu_ps(slow + i);
      __m128 d = ops4::minus(_mm_loadu_ps(out + i), t);
      if (!points) d = ops4::times(ops4::over(d, t), _mm_set1_ps(100.0f));
      _mm_storeu_ps(out + i, d);
    }
#endif
    for (; i < n; ++i) {
      const float d = ops::minus(out[i], slow[i]);
      out[i] = points ? d : ops::times(ops::over(d, slow[i]), 100.0f);
    }
    return 1;
  });
}

}  // namespace

int16_t IndicatorLib::calcRoc(DataArray* result, DataArray* series, int32_t periods, int32_t mode) {
  return change<false>(result, series, periods, mode);
}

int16_t IndicatorLib::calcMo(DataArray* result, Security* security, int32_t periods) {
  if (periods < 1 || !result || !security) return 0;
  DataArray closes(security, 'C');
  return change<true>(result, &closes, periods, 2);
}

int16_t IndicatorLib::calcPer(DataArray* result, Security* security) {
  return frameW(result, security, [](float* out, const Columns& c) {
    const float first = c.close[0];
    // Without a first close there is nothing to compare with.
    const bool base = valid(first) && first != 0.0f;
    out[0] = kNoResult;
    for (int32_t i = 1; i < c.n; ++i) {
      const float x = c.close[i];
      const float r = x / first * 100.0f - 100.0f;
      out[i] = (base && valid(x)) ? r : kNoResult;
    }
  });
}

int16_t IndicatorLib::calcMp(DataArray* result, Security* security) {
  return frameW(result, security, [](float* out, const Columns& c) {
    const float* h = c.high;
    const float* l = c.low;
    for (int32_t i = 0; i < c.n; ++i) {
      const float r = (h[i] + l[i]) / 2.0f;
      // Selects, not branches: the loop vectorises.
      const bool missing = (h[i] == kMissing) | (h[i] == kNoResult) | (l[i] == kMissing) | (l[i] == kNoResult);
      out[i] = missing ? kNoResult : r;
    }
  });
}

int16_t IndicatorLib::calcWc(DataArray* result, Security* security) {
  return frameW(result, security, [](float* out, const Columns& c) {
    const float* h = c.high;
    const float* l = c.low;
    const float* k = c.close;
    for (int32_t i = 0; i < c.n; ++i) {
      const float r = (k[i] + k[i] + h[i] + l[i]) / 4.0f;
      const bool missing = (h[i] == kMissing) | (h[i] == kNoResult) | (l[i] == kMissing) | (l[i] == kNoResult) |
                           (k[i] == kMissing) | (k[i] == kNoResult);
      out[i] = missing ? kNoResult : r;
    }
  });
}

int16_t IndicatorLib::calcOscp(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                               int32_t method) {
  return oscillator(result, security, 'C', periods1, periods2, mode, method);
}

int16_t IndicatorLib::calcOscv(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                               int32_t method) {
  return oscillator(result, security, 'V', periods1, periods2, mode, method);
}

int16_t IndicatorLib::calcMacd(DataArray* result, DataArray* signal, Security* security) {
  if (!signal || !result || !security) return 0;
  HiddenSecurityRecords hide(security);
  // Without records the line is refused and the signal is left as it was.
  if (records(security) == 0) return calcOscp(result, security, 12, 26, 1, 'E');
  SecondOutput line(signal, security);
  // The 12/26 line and its 9-record signal in one pass.
  return frameF(result, security, [&](float* out, const Columns& c) -> int16_t {
    float* sig = line.values();
    if (!sig) return 0;
    averages::Exponential fast(12), slow(26), smooth(9);
    const int32_t n = c.n;
    const float* C = c.close;
    // Blocks without a missing close, once the three averages are seeded,
    // take the steps without the tests, on copies held in registers.
    constexpr int32_t kBlock = 256;
    for (int32_t b = 0; b < n; b += kBlock) {
      const int32_t e = std::min(n, b + kBlock);
      int32_t any = 0;
      for (int32_t i = b; i < e; ++i) any |= averages::reservedCount(C[i]);
      if (!any && fast.seeded() && slow.seeded() && smooth.seeded()) {
        averages::Exponential f = fast, s = slow, g = smooth;
        for (int32_t i = b; i < e; ++i) {
          const float m = ops::minus(f.steady(C[i]), s.steady(C[i]));
          out[i] = m;
          sig[i] = ops::reserved(m) ? kNoResult : g.steady(m);
        }
        fast = f;
        slow = s;
        smooth = g;
        continue;
      }
      for (int32_t i = b; i < e; ++i) {
        const float m = ops::minus(fast.push(C[i]), slow.push(C[i]));
        out[i] = m;
        sig[i] = smooth.push(m);
      }
    }
    return 1;
  });
}

int16_t IndicatorLib::calcTrix(DataArray* result, DataArray* series, int32_t periods, int32_t method, int32_t mode) {
  if (!result || !series) return 0;
  const char letter = char(method & 0xFF);
  DataArray t = hiddenSeries();
  if (!t.movingAverage(*series, periods, letter, 0.0f)) return 0;
  if (!result->movingAverage(t, periods, letter, 0.0f)) return 0;
  if (!t.movingAverage(*result, periods, letter, 0.0f)) return 0;
  return calcRoc(result, &t, 1, mode);
}
