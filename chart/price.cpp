/*
 * Turns a security's records into pixels for one pane and answers what goes with that drawing: the
 * value range, whether a click hits, the title and the text rows. draw and drawSelectionMarks each
 * build a Frame, which maps a record to x and a value to y, and walk the records in view with it.
 * StyleSwap puts the effective style into the style field while these two and hitTest run, so they
 * agree on what is shown. The frame reads rangeLow and rangeHigh, so both must be set before a
 * drawing.
 */
#include "chart/price.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"
#include "shell/msgbox.h"

VCL_REGISTER(Price, Plot);

namespace {

// Marks a record field without a value. It is a whole number that float holds exactly, so present
// can compare with !=.
constexpr float kMissing = -32080.0f;
bool present(float v) { return v != kMissing; }

// What one drawing needs: the area, the scale and the x of each record.
struct Frame {
  int32_t left = 0, top = 0, width = 0, height = 0, bottom = 0;
  bool semiLog = false;
  // In plotted units: logarithms on a semi-log pane, plain values otherwise.
  float low = 0.0f, span = 1.0f, pxPerValue = 0.0f;
  float pxPerBar = 1.0f;
  int32_t barPx = 1;
  BarColumns columns;
  int32_t first = 0, last = -1;
  float lead = 0.0f;

  // On a log scale values of 1 or less all plot at 0, so the logarithm of zero or a negative is
  // not taken.
  float plotted(float v) const { return semiLog ? (v > 1.0f ? std::log(v) : 0.0f) : v; }
  // Pixels grow downwards, so the value is subtracted from the bottom: with bottom 400, low 10 and
  // 4 px per unit, 60 lands at 400 - 200 = 200.
  int32_t y(float v) const { return static_cast<int32_t>(float(bottom) - (plotted(v) - low) * pxPerValue); }
  int32_t x(int32_t k) const { return columns.x(k); }
};

}  // namespace

Price::Price() = default;

Price::Price(Security* s, COLORREF c, int32_t pattern, int32_t width, COLORREF c3)
    : Plot(s, c, pattern, width, c3, nullptr, 1) {}

Price::~Price() = default;

// The object is gone on return, so it must have come from new and the caller must drop its
// pointer.
bool Price::free() {
  delete this;
  return true;
}

void Price::putTo(VArchiver& a) {
  a << kRecordVersion;
  Plot::putTo(a);
}

void Price::getFrom(VArchiver& a) {
  int32_t version = 0;
  // Read first because putTo writes it first; skipping it would shift everything Plot::getFrom
  // reads.
  a >> version;
  Plot::getFrom(a);
}

int32_t Price::effectiveStyle() const {
  if (!security) return style;
  if (security->isCloseOnly()) return 6;
  if (!security->hasHigh && !security->hasLow && security->hasClose) return 6;
  return style;
}

// Style 6 and styles without a case of their own read the close.
float Price::lineValue(int32_t s, int32_t i) const {
  if (!security) return kMissing;
  switch (s) {
    case 3: return security->highAt(i);
    case 4: return security->lowAt(i);
    case 5: return security->openAt(i);
    default: return security->closeAt(i);
  }
}

namespace {

// The frame of a drawing, false when nothing is in view.
bool frameOf(Price& p, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale, Frame& f) {
  if (!area || !p.getVisibleRange(&firstShown, barsShown, &f.first, &f.last, &f.lead)) return false;
  area->get(f.left, f.top, f.width, f.height);
  f.bottom = f.top + f.height;
  GraphWindow* g = p.getGraphWindow();
  f.semiLog = g && g->getScaleType() == 1;
  const float high = f.plotted(p.rangeHigh);
  f.low = f.plotted(p.rangeLow);
  f.span = high - f.low;
  // A flat range would divide by zero below; a span of 1 puts the single value on the bottom edge.
  if (f.span == 0.0f) f.span = 1.0f;
  f.pxPerValue = float(f.height) / f.span;
  f.columns = p.barColumns(*area, barsShown, f.lead, scale);
  f.pxPerBar = f.columns.step;
  f.barPx = static_cast<int32_t>(f.pxPerBar);
  return true;
}

// Swaps the effective style in for one operation and back afterwards.
struct StyleSwap {
  // The member order matters: stored takes the old style before the body overwrites it. The
  // destructor puts it back on early returns too.
  explicit StyleSwap(Price& p) : plot(p), stored(p.style) { p.style = p.effectiveStyle(); }
  ~StyleSwap() { plot.style = stored; }
  Price& plot;
  int32_t stored;
};

}  // namespace

int16_t Price::draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) {
  if (paintingSuspended() || !port || !security) return 0;
  StyleSwap swap(*this);
  Frame f;
  if (!frameOf(*this, area, firstShown, barsShown, scale, f)) return 0;
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;

  const bool wasOpaque = port->enableBkColor(!transparent);
  VBrush fill(color, color3);
  syncPen();
  VPen* oldPen = port->usePen(&pen);
  VBrush* oldBrush = port->useBrush(&fill);

  const int32_t dpi = std::max(1, port->pixelsPerInch() > 0 ? port->pixelsPerInch() : 96);
  int32_t tick = dpi * 3 / 96;
  const int32_t gap = std::max(1, dpi / 96);
  // Ticks as long as the bar spacing would touch the next bar, so they are cut to leave the gap.
  if (tick >= f.barPx) tick = static_cast<int32_t>(f.pxPerBar - float(gap));
  if (security->hasOpen && security->hasClose && 2 * tick >= f.barPx && f.barPx > 3) {
    // Shortens the tick until an open and a close tick fit side by side. At 96 dpi with 5 px bars,
    // 3 gives 6 >= 5, so t drops to 2, and 4 <= 5 accepts it.
    int32_t t = tick;
    while (t > gap + 1 && 2 * t >= f.barPx) --t;
    if (2 * t <= f.barPx) tick = t;
  }
  // Without closes the tick counts as 999 px, which rules out both kinds of tick at ordinary
  // spacings.
  const int32_t T = security->hasClose ? tick : 999;
  const bool closeTicks = style == 1 && f.barPx > T;
  const bool openTicks = closeTicks && f.barPx > 2 * T;
  const bool bodies = style == 0 && f.pxPerBar > 2.0f;

  const bool device = chart && chart->printing;
  int32_t half = device ? dpi * 8 / 96 : 8;
  const int32_t frameWidth = device ? dpi / 96 : 1;
  // Half a body may not pass half the spacing. At 10 px per bar, 8 is too wide and becomes 5 - 1 =
  // 4, leaving a pixel for the frame.
  if (2.0f * float(half) > f.pxPerBar) half = static_cast<int32_t>(f.pxPerBar / 2.0f - float(frameWidth));
  VBrush white(kWhite, kWhite);
  VBrush* hollow = chart && chart->monochrome && device ? &white
                   : graphWindow                        ? &graphWindow->getBackgroundBrush()
                                                        : &white;

  // Seeded with the first close in view, so a gap at the start does not hold back the candles
  // after it.
  float prevClose = kMissing;
  for (int32_t i = f.first; i <= f.last && !present(prevClose); ++i) prevClose = security->closeAt(i);
  const bool line = style >= 3;
  if (line) {
    lineBuffer.removeAll();
    lineBuffer.reserve(size_t(f.last - f.first + 2));
  }
  const int32_t end = f.last + 1 - f.first;
  // Only the columns that meet the clip (a line also keeps its points either
  // side), each bar with the close it would have followed on a full repaint.
  int32_t begin = f.first, stopX = INT32_MAX, clipLeft = 0;
  // The margin covers half a body or a tick plus the pen, so a bar centred outside the clip is
  // still drawn where it reaches in.
  if (clipSpanOf(port, std::max(half, tick) + 2 * pen.width() + 2, clipLeft, stopX)) {
    const int32_t k = f.columns.firstReaching(clipLeft, end);
    if (line) {
      // Backs up to the last present value left of the clip, or the segment entering the clip
      // would be lost.
      int32_t j = k - 1;
      while (j >= 0 && !present(lineValue(style, f.first + j))) --j;
      begin = f.first + (j >= 0 ? j : k);
    } else {
      // Walks back one column at a time and looks only at each column's first record, as the main
      // loop does when it updates prevClose. Using a nearer record of a shared column could colour
      // a candle differently on a partial repaint.
      for (int32_t c = k; c > 0;) {
        c = f.columns.firstReaching(f.x(c - 1), end);
        const float close = security->closeAt(f.first + c);
        if (present(close)) {
          prevClose = close;
          break;
        }
      }
      begin = f.first + k;
    }
  }
  for (int32_t i = begin; i <= f.last; ++i) {
    const int32_t x = f.x(i - f.first);
    if (line) {
      const float v = lineValue(style, i);
      // A missing value adds no point, so the line runs straight across the gap.
      if (present(v)) {
        lineBuffer.add(x, f.y(v));
        // Tested after the point is added, so the segment leaving the clip is complete.
        if (x > stopX) break;
      }
      continue;
    }
    if (x > stopX) break;
    // One bar a column: the union of the column's high-low ranges, so a
    // record inside the bar adds nothing and one past it extends it.
    const int32_t next = f.first + f.columns.nextColumn(i - f.first, end);
    // Starts inverted: if no record of the column has both a high and a low, lo stays above hi and
    // no line is drawn.
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (int32_t j = i; j < next; ++j) {
      const float h = security->highAt(j), l = security->lowAt(j);
      if (present(h) && present(l)) {
        lo = std::min(lo, l);
        hi = std::max(hi, h);
      }
    }
    if (lo <= hi) {
      port->moveTo(x, f.y(lo));
      port->lineTo(x, f.y(hi));
    }
    const float close = security->closeAt(i);
    if (style == 1) {
      if (closeTicks && present(close)) {
        port->moveTo(x, f.y(close));
        port->lineTo(x + tick, f.y(close));
      }
      const float open = security->openAt(i);
      if (openTicks && present(open)) {
        port->moveTo(x, f.y(open));
        port->lineTo(x - tick, f.y(open));
      }
    } else if (bodies && present(close) && present(prevClose) && i != f.first) {
      // prevClose stands in for a missing or zero open, which is why it must still hold the
      // earlier close here.
      float o = security->openAt(i);
      if (!present(o) || o == 0.0f) o = prevClose;
      const int32_t yo = f.y(o), yc = f.y(close);
      int32_t h = std::abs(yo - yc);
      // An open and close on the same pixel still give a body one pixel high.
      if (h == 0) h = 1;
      const int32_t right = std::min(x + half, f.left + f.width);
      VRectangle body(x - half, std::min(yo, yc), right - (x - half), h);
      // A larger y is lower on the screen, so this is a fall. The test is on pixels: a fall too
      // small to move one pixel is drawn hollow.
      if (yc > yo) {
        port->useBrush(&fill);
        if (h <= 1) port->drawRegion(&body);
        else port->fillRegion(&body);
      } else {
        port->useBrush(hollow);
        port->drawRegion(&body);
        port->useBrush(&fill);
      }
    }
    // A shared column leaves bars under a pixel apart, too narrow for the
    // ticks and bodies of its later records.
    if (present(close)) prevClose = close;
    // The loop's own increment then lands on the first record of the next column.
    i = next - 1;
  }
  if (line) port->drawLines(&lineBuffer);
  // The old brush and pen go back before fill and white leave scope, so the port does not keep a
  // destroyed object.
  port->useBrush(oldBrush);
  port->usePen(oldPen);
  port->enableBkColor(wasOpaque);
  drawAttachedShapes(port);
  return 1;
}

int16_t Price::drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                                  float scale) {
  if (paintingSuspended() || !port || !security) return 0;
  // Flips before the frame is built, so the state changes even with nothing in view. drawDataText
  // reads it to choose the title's background.
  marksShown = marksShown ? 0 : 1;
  StyleSwap swap(*this);
  Frame f;
  if (!frameOf(*this, area, firstShown, barsShown, scale, f)) return 1;
  const bool wasOpaque = port->enableBkColor(false);
  VBrush black(0, 0);
  VPen none(0, 0, 5);
  VBrush* oldBrush = port->useBrush(&black);
  VPen* oldPen = port->usePen(&none);
  port->rule(10);
  // Spaces the marks by the view and not by a fixed count: 120 bars mark every twelfth record,
  // fewer than 20 mark every one.
  const int32_t step = std::max(1, barsShown / 10);
  for (int32_t i = f.first; i <= f.last; i += step) {
    int32_t y = 0;
    if (style >= 3) {
      const float v = lineValue(style, i);
      if (!present(v)) continue;
      y = f.y(v);
    } else {
      const float hi = security->highAt(i), lo = security->lowAt(i);
      if (!present(hi) || !present(lo)) continue;
      y = (f.y(hi) + f.y(lo)) / 2;
    }
    VRectangle square(f.x(i - f.first) - 3, y, 6, 6);
    port->fillRegion(&square);
  }
  port->rule(13);
  port->useBrush(oldBrush);
  port->usePen(oldPen);
  port->enableBkColor(wasOpaque);
  return 1;
}

Plot* Price::hitTest(int32_t x, int32_t y, int32_t, VPort*, VRectangle* area, const Date&, int32_t, float) {
  // Cleared first, so each miss below leaves the plot unselected.
  selected = 0;
  if (!graphWindow || !security) return nullptr;
  StyleSwap swap(*this);
  Date d;
  float v = 0.0f;
  graphWindow->fromPixel(x, y, d, v, this, GraphWindow::kPaneScale, 1);
  int32_t i = 0, last = 0;
  float lead = 0.0f;
  // The clicked date is looked up as a view of one bar, which gives the record under the pointer.
  if (!getVisibleRange(&d, 1, &i, &last, &lead)) return nullptr;
  float lo = 0.0f, hi = 0.0f;
  if (style < 3) {
    lo = security->lowAt(i);
    hi = security->highAt(i);
    if (!present(lo) || !present(hi)) return nullptr;
    const int32_t height = area && area->height() > 0 ? area->height() : 1;
    float span = rangeHigh - rangeLow;
    if (span == 0.0f) span = 1.0f;
    // Four pixels expressed as a value: a span of 100 over 400 px gives 4 * 100 / 400 = 1.
    const float t = 4.0f * span / float(height);
    lo -= t;
    hi += t;
  } else {
    lo = FLT_MAX;
    hi = -FLT_MAX;
    const int32_t lastRecord = security->recordCount - 1;
    // At either end of the data the absent neighbour is replaced by i itself, which leaves the
    // band unchanged.
    for (int32_t j : {i > 0 ? i - 1 : i, i, i < lastRecord ? i + 1 : i}) {
      const float w = lineValue(style, j);
      if (!present(w)) continue;
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
    if (lo > hi) return nullptr;
  }
  if (v < lo || v > hi) return nullptr;
  selected = 1;
  return this;
}

int16_t Price::getDataRange(float* low, float* high) {
  // Without a window, or with scaleMode 0, mode 1 applies. Mode 3 takes the window's own range,
  // without a margin.
  const int32_t mode = graphWindow && scaleMode != 0 ? graphWindow->getRangeMode() : 1;
  if (mode == 3) {
    *low = graphWindow->rangeLow;
    *high = graphWindow->rangeHigh;
    return 1;
  }
  *low = security ? security->lowestLow() : kMissing;
  *high = security ? security->highestHigh() : kMissing;
  if (!security || security->recordCount <= 0) {
    *low = *high = kMissing;
    return 1;
  }
  // One percent of the range on each side: 50 to 150 becomes 49 to 151.
  const float m = std::fabs(*high - *low) * 0.01f;
  *low -= m;
  *high += m;
  return 1;
}

int16_t Price::getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) {
  const int32_t mode = graphWindow && scaleMode != 0 ? graphWindow->getRangeMode() : 1;
  if (mode == 3) {
    *low = graphWindow->rangeLow;
    *high = graphWindow->rangeHigh;
    return 1;
  }
  const int32_t lastRecord = security ? security->recordCount - 1 : -1;
  // A start before the first record clamps to 0, so the loop does not read a negative index.
  int32_t first = firstShown ? std::max(0, periodsBetween(firstShown, &startDate, period)) : 0;
  int32_t last = lastInView(first, barsShown, lastRecord);
  // Mode 1 scales to the whole series, so the range stays put while scrolling.
  if (graphWindow && mode == 1) {
    first = 0;
    last = lastRecord;
  }
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int32_t i = first; security && i <= last; ++i) {
    const float h = security->highAt(i), l = security->lowAt(i);
    if (present(h) && h > hi) hi = h;
    if (present(l) && l < lo) lo = l;
  }
  *low = lo;
  *high = hi;
  // With no high or no low found, the starting extremes go out as they are, since a margin taken
  // from them would be meaningless.
  if (lo == FLT_MAX || hi == -FLT_MAX) return 1;
  const float m = std::fabs(hi - lo) * 0.01f;
  *low -= m;
  *high += m;
  return 1;
}

int16_t Price::recalculate(Date*, Date*) {
  if (paintingSuspended()) return 0;
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (chart) period = chart->period;
  const int32_t s = effectiveStyle();
  if (s >= 3 && security) {
    // The second-to-last present value: a live update redraws from there.
    int32_t seen = 0;
    // Counts present values from the newest record back and stops at the second. Record 0 is not
    // examined, and if no second value turns up changedFrom is left alone.
    for (int32_t i = security->recordCount - 1; i >= 1; --i) {
      if (!present(lineValue(s, i))) continue;
      if (++seen == 2) {
        changedFrom = endDate;
        // Steps back from the end date: with 100 records and i = 97, that is 100 - 97 - 1 = 2
        // periods.
        subPeriods(&changedFrom, recordCount - i - 1, period);
        break;
      }
    }
  }
  return 1;
}

// Both forms return a reference to the plot's own name, so a later call can change text a caller
// still holds.
VStream& Price::getTitle(int16_t longForm) {
  const char* securityName = security ? security->name.gets() : "";
  if (!longForm) {
    printName("(%s)", securityName);
    return name;
  }
  const std::string label = app::idText(420);
  char tail[48] = "";
  if (security && security->period == PERIOD_INTRADAY) {
    // The sign carries the unit: -5 gives "5-Min Bars)", 10 gives "10-Tick Bars)", and 0 or 1
    // gives "Ticks)". The opening bracket comes from the final format.
    const int32_t n = security->barLength;
    if (n <= -1) std::snprintf(tail, sizeof tail, "%d-Min Bars)", int(-n));
    else if (n > 1) std::snprintf(tail, sizeof tail, "%d-Tick Bars)", int(n));
    else std::snprintf(tail, sizeof tail, "Ticks)");
  } else {
    char letter = security ? static_cast<char>(security->period) : period;
    // Even character codes become D: W is 87 and stays, while 0 or D itself, 68, ends as D.
    if ((letter & 1) == 0) letter = 'D';
    std::snprintf(tail, sizeof tail, "%c)", letter);
  }
  printName("%s(%s %s", label.c_str(), securityName, tail);
  return name;
}

int32_t Price::getDescriptionId() {
  switch (style) {
    case 0: return 50192;
    case 1: case 3: case 4: case 5: case 6: return 50193;
    default: return 0;
  }
}

int16_t Price::drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown, int32_t,
                            int32_t lineHeight, COLORREF textColour) {
  if (lineHeight <= 0 || paintingSuspended() || !port || !area) return 0;
  int32_t i = -1, last = -1;
  float lead = 0.0f;
  // found also implies a security, so the value reads below are guarded by it alone. Without a
  // record the rows still appear, as N/A.
  const bool found = security && getVisibleRange(&date, barsShown, &i, &last, &lead);
  int32_t x = 0, y = 0, w = 0, h = 0;
  area->get(x, y, w, h);
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  const bool printing = chart && chart->printing;
  VBrush* background = graphWindow ? &graphWindow->getBackgroundBrush() : nullptr;
  auto clear = [&](int32_t atY) {
    // On paper nothing is wiped, as there is no earlier text to cover.
    if (printing || !background) return;
    VRectangle r(x, atY, w - 1, lineHeight);
    VBrush* old = port->useBrush(background);
    port->fillRegion(&r);
    port->useBrush(old);
  };
  VPen text(color);
  VPen* oldPen = port->usePen(&text);
  const bool wasOpaque = port->enableBkColor(marksShown && !printing);
  clear(y);
  port->wrtText(getTitle(1).gets(), x, y);
  y += lineHeight;
  port->enableBkColor(false);
  VPen valuePen(textColour);
  port->usePen(&valuePen);
  struct Line {
    unsigned label;
    float value;
  } lines[] = {{979, found ? security->highAt(i) : kMissing},
               {980, found ? security->lowAt(i) : kMissing},
               {978, found ? security->closeAt(i) : kMissing},
               {981, found ? security->openAt(i) : kMissing}};
  for (const Line& l : lines) {
    const std::string label = app::idText(l.label);
    char row[96];
    if (!found || !present(l.value) || date < startDate)
      std::snprintf(row, sizeof row, "  %s\t N/A", label.c_str());
    else
      std::snprintf(row, sizeof row, "  %s\t%s", label.c_str(), GraphWindow::formatValue(l.value));
    clear(y);
    VRectangle r(x, y, w - 1, lineHeight);
    port->wrtText(row, &r, DT_EXPANDTABS | DT_SINGLELINE);
    y += lineHeight;
  }
  port->usePen(oldPen);
  port->enableBkColor(wasOpaque);
  // Hands back the top moved down by the five rows drawn, so the next text can start below them.
  // The height is passed back unchanged.
  area->set(x, y, w, h);
  return 1;
}
