/*
 * Draws a series of float records held in a DataArray as a line, as markers or as vertical bars,
 * and answers range and hit questions about it. plotFrameOf turns the plot's range and the visible
 * dates into a PlotFrame, from which drawing and selection marks take their pixel positions, so
 * rangeLow and rangeHigh must be set beforehand. Several records can share a pixel column; a line
 * or bar then shows the first one that is not a sentinel. PlotFrame::firstValueLine produces such
 * line points in bulk from a column list cached per thread, while ArrayPlot::draw walks the
 * records itself and limits the walk to the clip.
 */
#include "chart/arrayplot.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/dataarray.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/plotframe.h"
#include "chart/pointbuffer.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstring.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"
#include "shell/msgbox.h"

VCL_REGISTER(ArrayPlot, Plot);

namespace {

bool sentinel(float v) { return isSentinel(v); }

using Frame = PlotFrame;

// Scale 1.0 stands for 96 pixels per inch, so 144 gives 1.5. A null port, or one that reports no
// resolution, also gives 1.0.
void scalesOf(VPort* port, float& sx, float& sy) {
  int32_t ydpi = 0;
  const int32_t xdpi = port ? port->pixelsPerInch(&ydpi) : 0;
  sx = xdpi > 0 ? float(xdpi) / 96.0f : 1.0f;
  sy = ydpi > 0 ? float(ydpi) / 96.0f : 1.0f;
}

}  // namespace

// On false the frame is not usable, though some of its fields may already be written. With a null
// port the frame keeps the sx and sy it came with.
bool plotFrameOf(Plot& p, VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale,
                 PlotFrame& f) {
  if (!area || !p.getVisibleRange(&firstShown, barsShown, &f.first, &f.last, &f.lead)) return false;
  area->get(f.left, f.top, f.width, f.height);
  f.bottom = f.top + f.height;
  GraphWindow* g = p.getGraphWindow();
  f.columns = p.barColumns(*area, barsShown, f.lead, scale);
  f.semiLog = g && g->getScaleType() == 1;
  // A range that starts below zero is lifted to start at 0 before plotted() sees it. With a range
  // of -5 to 15 the shift is 5, and the span is measured from plotted(0) to plotted(20).
  f.shift = p.rangeLow < 0.0f ? -p.rangeLow : 0.0f;
  f.low = f.plotted(p.rangeLow + f.shift);
  float span = f.plotted(p.rangeHigh + f.shift) - f.low;
  // A flat range would divide by zero in the next step.
  if (span == 0.0f) span = 1.0f;
  f.pxPerValue = std::fabs(float(f.height) / span);
  if (port) scalesOf(port, f.sx, f.sy);
  return true;
}

namespace {

// The columns of the last view drawn: the plots of a pane draw with the
// same columns, and so does a repaint of an unchanged view. They follow
// from the numbers of the walk alone, so equal numbers give equal columns.
struct ViewColumns {
  // The geometry the stored columns were worked out for. A `to` below `from` marks the store as
  // empty, which is also its initial state.
  float step = 0.0f, lead = 0.0f;
  int32_t left = 0, originX = 0, wholeBars = 0, from = 0, to = -1;
  // Column c covers records first[c] up to but not including first[c + 1], so first is one entry
  // longer than x. Records 0 to 5 in two columns of three give first = {0, 3, 6}.
  std::vector<int32_t> first, x;  // per column; first ends with `to`
  bool holds(const BarColumns& c, int32_t f, int32_t t) const {
    return to >= from && c.step == step && c.lead == lead && c.left == left && c.originX == originX &&
           c.wholeBars == wholeBars && f == from && t == to;
  }
  // The same geometry moved sideways (another origin or left edge): without
  // a lead every x is trunc(R + base) for the rounded position R, an integer,
  // and base = originX + left, exact in float below 2^24; so each x moves by
  // the change of base and the columns' first records stay. True when it
  // moved them.
  bool shiftTo(const BarColumns& c, int32_t f, int32_t t) {
    // Up to 2^24 a float holds integers exactly; beyond it the sums could round, and a plain shift
    // would no longer equal a fresh walk.
    constexpr int64_t kExact = int64_t(1) << 24;
    if (!(to >= from && !x.empty() && c.step == step && c.lead == 0.0f && lead == 0.0f &&
          c.wholeBars == wholeBars && f == from && t == to))
      return false;
    // Taken in 64 bits so that neither the sums nor their difference can overflow. If left goes
    // from 50 to 40 with the same origin, d is -10 and each x drops by 10.
    const int64_t was = int64_t(originX) + left, now = int64_t(c.originX) + c.left, d = now - was;
    auto exact = [&](int64_t v) { return v > -kExact && v < kExact; };
    // x only grows, so its ends bound every x before and after.
    if (!exact(was) || !exact(now) || !exact(x.front()) || !exact(x.back()) || !exact(x.front() + d) ||
        !exact(x.back() + d))
      return false;
    for (int32_t& v : x) v += int32_t(d);
    left = c.left;
    originX = c.originX;
    return true;
  }
};

// One store per thread needs no lock. Pointers into its vectors hold only until the next walk on
// the same thread.
thread_local ViewColumns viewColumns;
// A field added to BarColumns changes its size and stops the build here, until holds, shiftTo and
// the copying in firstValueLine take it into account.
static_assert(sizeof(BarColumns) == 2 * sizeof(float) + 3 * sizeof(int32_t),
              "ViewColumns::holds compares every field of BarColumns");

// forEachColumn's walk by rounded position, four positions at a time where
// the guesses need no correction and the x all differ; the scalar steps
// elsewhere. The same arithmetic, so the same columns.
void walkColumns(const BarColumns& c, int32_t from, int32_t to, std::vector<int32_t>& first,
                 std::vector<int32_t>& xs) {
  first.clear();
  xs.clear();
#if defined(__SSE2__)
  if (from < to && c.walksByRounding(from, to)) {
    // base and shift stay separate because the x is computed as (r + base) + shift; folding them
    // into one constant could round differently.
    const float base = float(c.originX + c.left), shift = c.step * c.lead, s = c.step, perRecord = 1.0f / s;
    const int32_t w = c.wholeBars;
    // Tells whether record k has got as far as rounded position r. A column begins at the lowest
    // record that does.
    auto reaches = [s, w](int32_t k, float r) { return float(k + w) * s + 0.5f >= r; };
    // The column of `from` is written before the loops, so they begin one position later. With
    // step 0.25, no whole bars and records 0 to 19, rBegin is 1 and last is trunc(5.25) = 5.
    const int32_t rBegin = static_cast<int32_t>(float(from + w) * s + 0.5f) + 1;
    const int32_t last = static_cast<int32_t>(float(to - 1 + w) * s + 0.5f);
    // One entry per position, plus one for the first column and one for the closing `to`: 5 + 2 =
    // 7 in that example. The loops write through raw pointers, so this bound must cover their
    // output.
    const size_t room = size_t(std::max(0, last - rBegin + 1)) + 2;
    first.resize(room);
    xs.resize(room);
    int32_t* fo = first.data();
    int32_t* xo = xs.data();
    int32_t at = c.x(from);
    *fo++ = from;
    *xo++ = at;
    // Handles one position. An x equal to the previous one opens no column, so those records stay
    // with the column before.
    auto step = [&](int32_t r) {
      const float rf = float(r);
      const int32_t xr = static_cast<int32_t>(rf + base + shift);
      if (xr == at) return;
      // The guess solves the rounding for k and can be off by one. With step 0.25 and r = 1 it
      // gives trunc(2.0) + 1 = 3, but record 2 already reaches 1.0, so the first loop below steps
      // back to 2.
      int32_t k = static_cast<int32_t>((rf - 0.5f) * perRecord) + 1 - w;
      // Clamping first keeps both correction loops inside the record range.
      k = k < from ? from : (k > to ? to : k);
      while (k > from && reaches(k - 1, rf)) --k;
      while (k < to && !reaches(k, rf)) ++k;
      *fo++ = k;
      *xo++ = at = xr;
    };
    const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), vBase = _mm_set1_ps(base),
                 vShift = _mm_set1_ps(shift), vHalf = _mm_set1_ps(0.5f), vPer = _mm_set1_ps(perRecord),
                 vS = _mm_set1_ps(s);
    const __m128i vGuess = _mm_set1_epi32(1 - w), vW = _mm_set1_epi32(w), vOne = _mm_set1_epi32(1),
                  vFrom = _mm_set1_epi32(from), vTo = _mm_set1_epi32(to);
    int32_t r = rBegin;
    // Four positions are taken only while they all lie within last, which keeps the stores inside
    // the room reserved above.
    for (; r + 3 <= last; r += 4) {
      const __m128 rf = _mm_add_ps(_mm_set1_ps(float(r)), lanes);
      // The additions run in the scalar step's order, since another order could round to a
      // different x.
      const __m128i xr = _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(rf, vBase), vShift));
      const __m128i k = _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(rf, vHalf), vPer)), vGuess);
      // Each x differs from the one before (the first from `at`), each
      // guess lies inside (from, to), the record before it falls short of
      // the position and the guess reaches it: the scalar step's answers.
      const __m128i before = _mm_or_si128(_mm_slli_si128(xr, 4), _mm_cvtsi32_si128(at));
      // Strictly inside, so the scalar step's clamp would not have changed any of the four
      // guesses.
      const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(k, vFrom), _mm_cmplt_epi32(k, vTo));
      const __m128i kw = _mm_add_epi32(k, vW);
      const __m128 prev = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(kw, vOne)), vS), vHalf);
      const __m128 here = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(kw), vS), vHalf);
      const __m128 good = _mm_and_ps(_mm_cmplt_ps(prev, rf), _mm_cmpge_ps(here, rf));
      const int ok = _mm_movemask_ps(_mm_and_ps(good, _mm_castsi128_ps(inside))) &
                     ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(xr, before)));
      // All four lanes must pass; a single failure sends the whole block through the scalar step.
      if (ok == 15) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fo), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xo), xr);
        fo += 4;
        xo += 4;
        // The x of the last lane becomes the value the next position is compared with, as after a
        // scalar step.
        at = _mm_cvtsi128_si32(_mm_shuffle_epi32(xr, 3));
        continue;
      }
      for (int32_t j = 0; j < 4; ++j) step(r + j);
    }
    for (; r <= last; ++r) step(r);
    *fo++ = to;
    // Cuts both lists to what was written. first keeps its extra closing entry, hence the one less
    // for xs.
    first.resize(size_t(fo - first.data()));
    xs.resize(first.size() - 1);
    return;
  }
#endif
  c.forEachColumn(from, to, [&](int32_t k, int32_t, int32_t x) {
    first.push_back(k);
    xs.push_back(x);
  });
  first.push_back(to);
}

}  // namespace

// Writes at most one point per column, in column order, and returns how many. out needs room for
// one point per column, and series must be readable from first + from to first + to - 1.
int32_t PlotFrame::firstValueLine(const float* series, int32_t from, int32_t to, POINT* out) const {
  if (from >= to) return 0;
  const int32_t base = first;  // record k in view is series[first + k]
  ViewColumns& view = viewColumns;
  if (!view.holds(columns, from, to) && !view.shiftTo(columns, from, to)) {
    // Marks the store empty while it is rebuilt, so that a walk cut short by a failed allocation
    // is not taken for a valid one later.
    view.to = -1;
    walkColumns(columns, from, to, view.first, view.x);
    view.step = columns.step;
    view.lead = columns.lead;
    view.left = columns.left;
    view.originX = columns.originX;
    view.wholeBars = columns.wholeBars;
    view.from = from;
    view.to = to;
  }
  const int32_t* starts = view.first.data();
  const int32_t* xs = view.x.data();
  const size_t n = view.x.size();
  POINT* o = out;
  // Scans a column for its first usable value. If records 3 to 5 share a column and 3 is missing,
  // record 4 gives the point; a column of sentinels gives none, and the line runs straight across
  // it.
  auto finish = [&](size_t c) {
    for (int32_t i = starts[c]; i < starts[c + 1]; ++i)
      if (!sentinel(series[base + i])) {
        *o++ = POINT{xs[c], y(series[base + i])};
        return;
      }
  };
  size_t c = 0;
#if defined(__SSE2__)
  // The vector form covers only the linear scale; with semiLog the values go through y() one at a
  // time.
  if (!semiLog) {
    const __m128 vMissing = _mm_set1_ps(MISSING_VALUE_FLOAT), vNoResult = _mm_set1_ps(NO_RESULT_VALUE_FLOAT),
                 vShift = _mm_set1_ps(shift), vLow = _mm_set1_ps(low), vPx = _mm_set1_ps(pxPerValue),
                 vBottom = _mm_set1_ps(float(bottom));
    for (; c + 4 <= n; c += 4) {
      // Loads the first record of four columns. That record is the answer unless it is a sentinel,
      // and then the four columns go through the scan instead.
      const __m128 v = _mm_setr_ps(series[base + starts[c]], series[base + starts[c + 1]],
                                   series[base + starts[c + 2]], series[base + starts[c + 3]]);
      if (_mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(v, vMissing), _mm_cmpeq_ps(v, vNoResult))) != 0) {
        for (size_t j = c; j < c + 4; ++j) finish(j);
        continue;
      }
      // As y(v): bottom - (v + shift - low) * pxPerValue (adding the offset
      // 0 changes no truncation).
      const __m128i yi =
          _mm_cvttps_epi32(_mm_sub_ps(vBottom, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(v, vShift), vLow), vPx)));
      const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + c));
      // Interleaves x0..x3 and y0..y3 into x0 y0 x1 y1 and so on, which relies on POINT being two
      // 32-bit integers with x first.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi32(xv, yi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2), _mm_unpackhi_epi32(xv, yi));
      o += 4;
    }
  }
#endif
  // Takes the up to three columns left over, or all of them on a semi-log scale or without SSE2.
  for (; c < n; ++c) finish(c);
  return int32_t(o - out);
}

ArrayPlot::ArrayPlot() = default;

// The plot takes ownership of the array and deletes it in its destructor. A title object without
// text still counts as a given name; only a null title selects the default one.
ArrayPlot::ArrayPlot(DataArray* s, COLORREF c, int32_t pattern, int32_t width, COLORREF c3, int32_t form,
                     const VString* title)
    : Plot(nullptr, c, pattern, width, c3, nullptr, 1), lineForm(form), series(s) {
  if (series) {
    startDate = series->startDate();
    recordCount = series->count();
  }
  if (title) {
    name = std::string_view(title->gets() ? title->gets() : "");
    defaultName = 0;
  } else {
    name = std::string_view(app::idText(kDefaultNameId));
    defaultName = 1;
  }
}

ArrayPlot::~ArrayPlot() { delete series; }

// Deletes the object itself, so it must have come from new and may not be used after the call.
bool ArrayPlot::free() {
  delete this;
  return true;
}

// The order and widths here are the stored format, and getFrom must read the same sequence. The
// array is not written by this method.
void ArrayPlot::putTo(VArchiver& a) {
  a << kRecordVersion;
  Plot::putTo(a);
  a << lineForm;
  a << int32_t(defaultName);
}

void ArrayPlot::getFrom(VArchiver& a) {
  // The series is not restored here, so the plot has no values from this method until setDataArray
  // supplies them.
  int32_t version = 0, form = 0, byDefault = 0;
  a >> version;
  Plot::getFrom(a);
  a >> form >> byDefault;
  lineForm = form;
  defaultName = static_cast<int16_t>(byDefault);
  // Marker series of old charts followed the pane's scale and were cut off
  // at its edges.
  if (version <= 1 && isMarkerStyle(style) && scaleMode == 2) scaleMode = 1;
}

// Hands the previous array back to the caller without deleting it. If the array already held is
// passed in, the returned pointer is still the plot's own.
DataArray* ArrayPlot::setDataArray(DataArray* s) {
  DataArray* was = series;
  series = s;
  if (series) {
    startDate = series->startDate();
    recordCount = series->count();
  }
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (chart) {
    period = chart->period;
    // Under monthly or yearly periods the start date moves to the start of its period, because
    // getViewRange counts periods from it to find record indexes.
    if (period == 'M') startDate.setToFirstDayOfMonth();
    else if (period == 'Y') startDate.setToFirstDayOfYear();
  }
  return was;
}

float ArrayPlot::valueAt(int32_t i) const {
  // The bound is the array's capacity, not its count. Callers may therefore pass any index and get
  // a sentinel for one outside the storage.
  if (!series || !series->hasStorage() || i < 0 || uint32_t(i) + 1 > series->capacity()) return MISSING_VALUE_FLOAT;
  return series->values()[i];
}

Security* ArrayPlot::anchorSecurity() const { return parent ? parent->getSecurity() : nullptr; }

void ArrayPlot::invalidateLastBar() {
  // Overwrites the last record with a sentinel, so drawing and range scans skip it until a new
  // value is put there.
  if (series && series->count() > 0) series->putAt(series->count() - 1, NO_RESULT_VALUE_FLOAT);
}

int16_t ArrayPlot::recalculate(Date*, Date*) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  // There is nothing to compute, as the values come straight from the array; only the chart's
  // period is taken over.
  if (chart) period = chart->period;
  return 1;
}

int16_t ArrayPlot::isReady() {
  if (isAlwaysReady()) return 1;
  const Security* s = anchorSecurity();
  // A plot without an anchor security counts as ready; only a security that is not yet loaded
  // holds it back.
  return s && !s->isLoaded ? 0 : 1;
}

int16_t ArrayPlot::draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) {
  if (paintingSuspended() || !port) return 0;
  if (!isReady()) return 0;
  if (!series) {
    drawAttachedShapes(port);
    return 1;
  }
  Frame f;
  if (!plotFrameOf(*this, port, area, firstShown, barsShown, scale, f)) return 0;

  // From here on the port uses the local brush and the plot's pen, so each path must reach the
  // restoring calls at the end before this brush goes out of scope.
  VBrush fill(color, color3);
  syncPen();
  const bool wasOpaque = port->enableBkColor(!transparent);
  VPen* oldPen = port->usePen(&pen);
  VBrush* oldBrush = port->useBrush(&fill);
  VPointArray& points = chart::pointBuffer();
  const bool screen = !drawingOffScreen();

  if (lineForm == 0) {
    const int32_t s = style;
    const bool marker = isMarkerStyle(s);
    if (!screen && s != 2) points.reserve(size_t(std::max(barsShown, 0)) + 2);
    points.removeAll();
    Security* anchor = anchorSecurity();
    const int32_t anchorGap = f.px(3.0f, true);
    const int32_t A = f.px(3.0f, false), B = f.px(1.0f, false), C = f.px(10.0f, true);
    const int32_t D = f.px(6.0f, false), E = f.px(6.0f, true), F = f.px(10.0f, false);
    bool firstDot = true;
    // No real column has this x, so the first record is not mistaken for a repeat.
    int32_t lastX = INT32_MIN;
    // Only the columns that meet the clip, and for a line the points either
    // side of them: a strip repaints the strip's few bars.
    int32_t begin = f.first, stopX = INT32_MAX, clipLeft = 0;
    // The margin is the half width of the cross, the widest marker, plus room for the pen, so a
    // marker centred just outside the clip still paints its part inside.
    if (clipSpanOf(port, F + 2 * pen.width() + 2, clipLeft, stopX)) {
      const int32_t end = f.last + 1 - f.first;
      int32_t k = f.columns.firstReaching(clipLeft, end);
      if (!marker && s != 2) {
        // Looks back for the last value before the clip, so that the segment entering from the
        // left is drawn. If the clip starts at record 40 and 37 to 39 are missing, the walk starts
        // with the column of record 36, whose first value is the line's point.
        int32_t j = k - 1;
        while (j >= 0 && sentinel(valueAt(f.first + j))) --j;
        if (j >= 0) k = f.columns.firstReaching(f.x(j), end);
      }
      begin = f.first + k;
    }
    for (int32_t i = begin; i <= f.last; ++i) {
      const int32_t x = f.x(i - f.first);
      // Markers are exempt: records that share a column still get one marker each.
      if (x == lastX && !marker) continue;
      float v = valueAt(i);
      // lastX stays as it was, so the next record of the same column gets its chance.
      if (sentinel(v)) continue;
      int32_t offset = 0;
      // An anchored marker sits at the bar's high or low, and its own value then only decides
      // whether it appears. If the high or low is a sentinel, the own value gives the position.
      // Pixel rows grow downwards, so the negative gap lies above the high.
      if (anchor && (anchorsAtHigh(s) || anchorsAtLow(s))) {
        const bool high = anchorsAtHigh(s);
        const float a = high ? anchor->highAt(i) : anchor->lowAt(i);
        if (!sentinel(a)) v = a;
        offset = high ? -anchorGap : anchorGap;
      }
      const int32_t y = f.y(v, offset);
      // Arrows: tip at (x, y), the shaft away from the bar; dir -1 points
      // down from above the bar, +1 up from below it.
      auto arrow = [&](int32_t dir) {
        // The outline is listed with the shaft above the tip and mirrored about y for dir 1. With
        // y = 100 and A = 3, the row 97 stays at 97 for dir -1 and becomes 103 for dir 1.
        VPolygon shape;
        for (const POINT& q : {POINT{x, y}, POINT{x + A, y - A}, POINT{x + B, y - A}, POINT{x + B, y - C},
                               POINT{x - B, y - C}, POINT{x - B, y - A}, POINT{x - A, y - A}, POINT{x, y}})
          shape.add(q.x, y + (q.y - y) * -dir);
        port->drawRegion(&shape);
      };
      auto diamond = [&](int32_t dir) {
        VPolygon shape;
        for (const POINT& q : {POINT{x, y}, POINT{x + A, y - A}, POINT{x, y - 2 * A}, POINT{x - A, y - A}, POINT{x, y}})
          shape.add(q.x, y + (q.y - y) * -dir);
        port->drawRegion(&shape);
      };
      switch (s) {
        case 2:
          if (screen) {
            port->moveTo(x, y);
            port->lineTo(x + (firstDot ? 1 : 2), y);
          } else {
            VRectangle dot(x, y, 2, 2);
            port->fillRegion(&dot);
          }
          firstDot = false;
          break;
        case 10: {
          VRectangle square(x, y, D, E);
          port->frameRegion(&square);
          break;
        }
        case 11:
          port->moveTo(x - F, y);
          port->lineTo(x + F, y);
          port->moveTo(x, y - F);
          port->lineTo(x, y + F);
          break;
        case 8: case 12: case 15: arrow(-1); break;
        case 7: case 13: case 14: arrow(1); break;
        case 16: diamond(-1); break;
        case 17: diamond(1); break;
        case 18: case 19: break;
        default: points.add(x, y);
      }
      lastX = x;
      // Tested after the point is added, so a line gets one point past the clip and its last
      // segment leaves the clip at the right height.
      if (x > stopX) break;
      // The rest of the column adds nothing: go on at the next one.
      if (!marker) i = f.first + f.columns.nextColumn(i - f.first, f.last + 1 - f.first) - 1;
    }
    if (!marker && s != 2) port->drawLines(&points);
  } else if (lineForm == 1) {
    if (marksShown && erasing) {
      drawSelectionMarks(port, area, firstShown, barsShown, scale);
      // drawSelectionMarks flips marksShown, so it is set back to keep the marks recorded as
      // shown.
      marksShown = 1;
    }
    port->enableBkColor(!transparent);
    int32_t baseline = f.bottom;
    // Puts the foot of the bars at value zero on a linear scale. With bottom 200, rangeLow -5 and
    // 10 pixels per value it is 150. A range without negatives, or a semi-log scale, uses the
    // bottom edge.
    if (rangeLow < 0.0f) baseline = static_cast<int32_t>(float(f.bottom) + (f.semiLog ? 0.0f : rangeLow) * f.pxPerValue);
    int32_t lastX = INT32_MIN;
    int32_t begin = f.first, stopX = INT32_MAX, clipLeft = 0;
    if (clipSpanOf(port, 2 * pen.width() + 2, clipLeft, stopX))
      begin = f.first + f.columns.firstReaching(clipLeft, f.last + 1 - f.first);
    for (int32_t i = begin; i <= f.last; ++i) {
      const int32_t x = f.x(i - f.first);
      if (x == lastX) continue;
      // Unlike a line, a bar past the clip has no part inside it, so the walk stops before
      // drawing.
      if (x > stopX) break;
      const float v = valueAt(i);
      if (sentinel(v)) continue;
      points.removeAll();
      points.add(x, baseline);
      points.add(x, f.y(v));
      port->drawLines(&points);
      lastX = x;
      // The loop's own increment makes up for the 1 subtracted, landing on the first record of the
      // next column.
      i = f.first + f.columns.nextColumn(i - f.first, f.last + 1 - f.first) - 1;
    }
    if (marksShown && !erasing) {
      drawSelectionMarks(port, area, firstShown, barsShown, scale);
      marksShown = 1;
    }
  }
  // The shapes drawn below must find the port as it was handed in, so the restore comes first.
  port->useBrush(oldBrush);
  port->usePen(oldPen);
  port->enableBkColor(wasOpaque);
  drawAttachedShapes(port);
  return 1;
}

int16_t ArrayPlot::drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                                      float scale) {
  if (paintingSuspended() || !port) return 0;
  if (!series) return 1;
  // Each call flips the flag; a caller that wants it unchanged writes it back afterwards, as draw
  // does.
  marksShown = marksShown ? 0 : 1;
  Frame f;
  if ((lineForm == 1 && barsShown == 0) || !plotFrameOf(*this, port, area, firstShown, barsShown, scale, f))
    return 0;
  const bool wasOpaque = port->enableBkColor(false);
  VBrush black(0, 0);
  VPen none(0, 0, 5);
  VBrush* oldBrush = port->useBrush(&black);
  VPen* oldPen = port->usePen(&none);
  port->rule(10);
  const bool marker = lineForm == 0 && isMarkerStyle(style);
  // Spreads about ten marks over a line or a row of bars: 250 bars give a step of 25, fewer than
  // 20 a step of 1. Markers are marked one by one.
  const int32_t step = marker ? 1 : std::max(1, barsShown / 10);
  Security* anchor = anchorSecurity();
  for (int32_t i = f.first; i <= f.last; i += step) {
    float v = valueAt(i);
    if (sentinel(v)) continue;
    const int32_t x = f.x(i - f.first);
    if (lineForm == 1) {
      VRectangle square(x - 3, f.y(v) + 3, 6, 6);
      port->fillRegion(&square);
      continue;
    }
    if (marker && anchor && (anchorsAtHigh(style) || anchorsAtLow(style))) {
      const bool high = anchorsAtHigh(style);
      const float a = high ? anchor->highAt(i) : anchor->lowAt(i);
      if (sentinel(a)) continue;
      // 13 pixels at 96 per inch, turned into value units: the gap of 3 and the arrow length of 10
      // used in draw. At scale 1 and 20 pixels per value the lift is 0.65, so a high of 50 is
      // marked at 50.65.
      const float lift = 13.0f * f.sy / f.pxPerValue;
      v = high ? a + lift : a - lift;
    }
    const int32_t y = f.y(v);
    VRectangle square = marker ? VRectangle(x - 2, y - 2, 5, 5) : VRectangle(x - 3, y - 3, 6, 6);
    port->fillRegion(&square);
  }
  // The former rule is not saved; the port is left with 13.
  port->rule(13);
  port->useBrush(oldBrush);
  port->usePen(oldPen);
  port->enableBkColor(wasOpaque);
  return 1;
}

// Writes two rows, the name and the value at the date, and moves the area's top below them so that
// the next text can follow.
int16_t ArrayPlot::drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown, int32_t,
                                int32_t lineHeight, COLORREF textColour) {
  if (paintingSuspended() || !port || !area) return 0;
  if (!series) return 1;
  if (lineHeight <= 0) return 0;
  int32_t i = -1, last = -1;
  float lead = 0.0f;
  // A date without a record is no failure: the value row then reads N/A.
  const bool found = getVisibleRange(&date, barsShown, &i, &last, &lead);
  int32_t x = 0, y = 0, w = 0, h = 0;
  area->get(x, y, w, h);
  const bool printing = drawingOffScreen();
  VBrush* background = graphWindow ? &graphWindow->getBackgroundBrush() : nullptr;
  auto line = [&](const char* text, COLORREF c) {
    VRectangle r(x, y, w - 1, lineHeight);
    // On screen the row is filled with the window's background first, which removes the text of
    // the previous date.
    if (!printing && background) {
      VBrush* old = port->useBrush(background);
      port->fillRegion(&r);
      port->useBrush(old);
    }
    VPen pen(c);
    VPen* old = port->usePen(&pen);
    port->wrtText(text, &r, DT_EXPANDTABS);
    port->usePen(old);
    y += lineHeight;
  };
  port->enableBkColor(marksShown && !printing);
  line(name.gets(), color);
  const std::string label = app::idText(kValueLabelId);
  const float v = found ? valueAt(i) : MISSING_VALUE_FLOAT;
  char row[96];
  if (sentinel(v)) {
    std::snprintf(row, sizeof row, "  %s\t N/A", label.c_str());
  } else {
    std::snprintf(row, sizeof row, "  %s\t%1.4f", label.c_str(), double(v));
    // Drops trailing zeros and then a bare point: 12.5000 becomes 12.5 and 100.0000 becomes 100.
    // The point stops the loop, so zeros of the whole part stay.
    std::string t = row;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    std::snprintf(row, sizeof row, "%s", t.c_str());
  }
  line(row, textColour);
  port->enableBkColor(false);
  // Only y has moved: with y = 10 and a line height of 14 it is now 38. The height is passed back
  // unchanged.
  area->set(x, y, w, h);
  return 1;
}

namespace {

// The range mode a plot measures in: its own scale measures all data.
int32_t modeOf(Plot& p) {
  GraphWindow* g = p.getGraphWindow();
  // The window is read without a test unless the plot has its own scale, so both range methods
  // check graphWindow before asking.
  return p.getScaleMode() == 0 ? 1 : g->getRangeMode();
}

// Widens the extremes as both range questions do.
void widen(ArrayPlot& p, float& low, float& high) {
  // A single value still needs a span: 50 becomes 49.99 to 50.01 before the margin is added.
  if (high == low) {
    high += 0.01f;
    low -= 0.01f;
  }
  // One percent on either side: 10 to 20 becomes 9.9 to 20.1.
  float margin = std::fabs((high - low) * 0.01f);
  const int32_t s = p.getStyle();
  if (ArrayPlot::isMarkerStyle(s)) {
    // Plain markers get no margin. Anchored ones with a security get the value height of an arrow
    // and its gap, measured in pixels below.
    margin = 0.0f;
    GraphWindow* g = p.getGraphWindow();
    if (ArrayPlot::isAnchoredStyle(s) && p.anchorSecurity()) {
      VPort port(g);
      float sx = 1.0f, sy = 1.0f;
      if (port.open()) scalesOf(&port, sx, sy);
      port.close();
      const int32_t rows = static_cast<int32_t>(10.0f * sy + 3.0f * sy);
      int32_t ax = 0, ay = 0, aw = 0, ah = 0;
      Chart* chart = g->getChart();
      if (chart && chart->printing) {
        g->getDrawRect(&ax, &ay, &aw, &ah);
      } else {
        RECT c{0, 0, 0, 0};
        g->getClientRel(c);
        ah = c.bottom - c.top;
      }
      // fromPixel has to convert with the range being widened, so that range is lent to the window
      // and the window's own is put back right after.
      const float savedHigh = g->rangeHigh, savedLow = g->rangeLow;
      g->rangeHigh = high;
      g->rangeLow = low;
      Date d;
      float top = 0.0f, bottom = 0.0f;
      g->fromPixel(10, ay + ah - rows, d, top, nullptr);
      g->fromPixel(10, ay + ah, d, bottom, nullptr);
      g->rangeHigh = savedHigh;
      g->rangeLow = savedLow;
      // The value covered by the lowest rows of the window. On a linear scale, 13 rows of 260 over
      // a range of 0 to 100 give 5, so the result is -5 to 105.
      margin = top - bottom;
    }
  }
  high += margin;
  low -= margin;
}

}  // namespace

int16_t ArrayPlot::getDataRange(float* low, float* high) {
  if (!series || !graphWindow || !isReady()) return 0;
  // In this mode the window dictates the range, which is handed on without a margin.
  if (modeOf(*this) == 3) {
    *low = graphWindow->rangeLow;
    *high = graphWindow->rangeHigh;
    return 1;
  }
  Security* anchor = anchorSecurity();
  float hi = series->maxValue(), lo = series->minValue();
  // Anchored markers are drawn at the security's highs and lows, so those extremes count instead
  // of the series' own.
  if (isAnchoredStyle(style) && anchor) {
    hi = anchor->highestHigh();
    lo = anchor->lowestLow();
  }
  if (sentinel(hi) && sentinel(lo)) return 0;
  widen(*this, lo, hi);
  *low = lo;
  *high = hi;
  return 1;
}

int16_t ArrayPlot::getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) {
  if (!series || !graphWindow || !isReady()) return 0;
  const int32_t mode = modeOf(*this);
  if (mode == 3) {
    *low = graphWindow->rangeLow;
    *high = graphWindow->rangeHigh;
    return 1;
  }
  Chart* chart = graphWindow->getChart();
  const char letter = chart ? chart->period : period;
  const int32_t count = series->count();
  int32_t first = firstShown && mode != 1 ? periodsBetween(firstShown, &startDate, letter) : 0;
  // A view that begins before the series starts at record 0.
  if (first < 0) first = 0;
  // For an empty series last is -1, so the loop does not run and the method answers 0.
  const int32_t last = mode == 1 ? count - 1 : lastInView(first, barsShown, count - 1);
  Security* anchor = isAnchoredStyle(style) ? anchorSecurity() : nullptr;
  float hi = -FLT_MAX, lo = FLT_MAX;
  for (int32_t i = first; i <= last; ++i) {
    if (anchor) {
      const float h = anchor->highAt(i), l = anchor->lowAt(i);
      if (h != MISSING_VALUE_FLOAT && h > hi) hi = h;
      if (l != MISSING_VALUE_FLOAT && l < lo) lo = l;
    } else {
      const float v = valueAt(i);
      if (sentinel(v)) continue;
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
  }
  // Nothing usable in view; the caller's low and high stay untouched.
  if (hi == -FLT_MAX && lo == FLT_MAX) return 0;
  if (hi != -FLT_MAX && lo != FLT_MAX) widen(*this, lo, hi);
  *low = lo;
  *high = hi;
  return 1;
}

Plot* ArrayPlot::hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area, const Date& firstShown,
                         int32_t barsShown, float scale) {
  // hitTestPoint reads the series without a test of its own and relies on this one.
  if (!series) return nullptr;
  return hitTestPoint(x, y, mode, port, area, firstShown, barsShown, scale);
}

Plot* ArrayPlot::hitTestPoint(int32_t x, int32_t y, int32_t, VPort* port, VRectangle* area, const Date&, int32_t,
                              float) {
  if (!graphWindow || !area) return nullptr;
  Date d;
  float v = 0.0f;
  graphWindow->fromPixel(x, y, d, v, this);
  int32_t i = 0, lastShown = 0;
  float lead = 0.0f;
  if (!getVisibleRange(&d, 1, &i, &lastShown, &lead)) return nullptr;
  const int32_t lastIndex = series->count() - 1;
  // The neighbours are included so that a click on the slope between two records also hits. At
  // either end of the series the record stands in for its missing neighbour.
  const int32_t ip = i == 0 ? i : i - 1, in = i >= lastIndex ? i : i + 1;
  float values[3] = {valueAt(i), valueAt(ip), valueAt(in)};
  float sx = 1.0f, sy = 1.0f;
  scalesOf(port, sx, sy);
  float range = rangeHigh - rangeLow;
  if (range == 0.0f) range = 1.0f;
  const float pxPerValue = float(area->height()) / range;
  float upperBand = 0.0f, lowerBand = 0.0f;  // pixels above (+) the values
  Security* anchor = anchorSecurity();
  const bool anyValue = std::any_of(values, values + 3, [](float w) { return !sentinel(w); });
  if (anchor && anyValue && (anchorsAtHigh(style) || anchorsAtLow(style))) {
    const bool high = anchorsAtHigh(style);
    const int32_t at[3] = {i, ip, in};
    for (int32_t k = 0; k < 3; ++k) values[k] = high ? anchor->highAt(at[k]) : anchor->lowAt(at[k]);
    // The band an arrow occupies, from the 3 pixel gap to its far end at 13, above a high or below
    // a low.
    upperBand = high ? 13.0f * sy : -3.0f * sy;
    lowerBand = high ? 3.0f * sy : -13.0f * sy;
  }
  // Missing values stay out of the band: as numbers they would stretch it
  // down to the sentinel, and any click below the line would select it.
  selected = 0;
  float hi = -FLT_MAX, lo = FLT_MAX;
  for (float w : values) {
    if (sentinel(w)) continue;
    hi = std::max(hi, w);
    lo = std::min(lo, w);
  }
  // The starting extremes are still crossed when none of the three records had a value, and then
  // nothing can be hit.
  if (lo > hi) return nullptr;
  // A bar reaches from its value to zero, so a click anywhere along it counts.
  if (lineForm == 1) {
    hi = std::max(hi, 0.0f);
    lo = std::min(lo, 0.0f);
  }
  // Ten pixels of slack on either side. For a marker at a high of 50 with 10 pixels per value and
  // scale 1, the band runs from 50 + 0.3 - 1 = 49.3 to 50 + 1.3 + 1 = 52.3.
  const float tolerance = 10.0f / pxPerValue;
  hi += upperBand / pxPerValue + tolerance;
  lo += lowerBand / pxPerValue - tolerance;
  if (v < lo || v > hi) return nullptr;
  selected = 1;
  return this;
}
