/*
 * Holds the plots of one pane and turns dates and values into pixels and back. The mapping rests
 * on `firstDate`, `barCount`, the scroll pair `originX` and `barOffset`, and the vertical range.
 * That range is gathered from the plots by `accumulate` and handed to them, and to the pane's
 * axis, by `applyRange`. Scale mode 1 marks plots that share the range and feed it, while plots of
 * mode 0 map through their own. Adding, removing and reading plots also keeps the chart, its data
 * sheet and the point-and-figure pointers in step.
 */
#include "chart/graphwindow.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "calendar/pricerecord.h"
#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/indicator_plot.h"
#include "chart/graph.h"
#include "chart/verticalaxis.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

VCL_REGISTER(GraphWindow, ChartWindow);

namespace {

// Values of 1 and less all land on 0, so the logarithm is never negative: 0.5 and 1 both give 0,
// and 20 gives about 3.
float logOrZero(float v) { return v > 1.0f ? std::log(v) : 0.0f; }

// The bottom of a range in scale units (ln v above 1, else 0, on the
// semi-log scale) and its span, 1 when it is 0.
struct ScaleSpan {
  float bottom, span;
};
// For 1000 and 10 on the semi-log scale the bottom is about 2.3 and the span about 4.6. The span
// is replaced when 0 because callers divide by it.
ScaleSpan scaleSpan(float hi, float lo, bool log) {
  const float top = log ? logOrZero(hi) : hi, bottom = log ? logOrZero(lo) : lo;
  const float d = top - bottom;
  return {bottom, d == 0.0f ? 1.0f : d};
}

// Accumulation starts outside any real price.
constexpr float kStartMax = -1.0e11f, kStartMin = 1.0e11f;

}  // namespace

GraphWindow::GraphWindow() = default;

GraphWindow::GraphWindow(float x, float y, float w, float h, Graph* owner, Chart* c, const Date& first,
                         int32_t bars, float a, float b, COLORREF axis, COLORREF background, COLORREF foreground,
                         COLORREF text, const char* face, ChartMdi* mdi)
    : ChartWindow(x, y, w, h, owner) {
  pane = owner;
  setUp(c, first, bars, a, b, axis, background, foreground, text, face, mdi);
}

// For a parent that need not be a Graph: `pane` is not set here, so code that reaches for the pane
// has to test it. The trailing int just tells the two constructors apart.
GraphWindow::GraphWindow(float x, float y, float w, float h, VWindow* parent, Chart* c, const Date& first,
                         int32_t bars, float a, float b, COLORREF axis, COLORREF background, COLORREF foreground,
                         COLORREF text, const char* face, ChartMdi* mdi, int)
    : ChartWindow(x, y, w, h, parent) {
  setUp(c, first, bars, a, b, axis, background, foreground, text, face, mdi);
}

void GraphWindow::setUp(Chart* c, const Date& first, int32_t bars, float a, float b, COLORREF axis,
                        COLORREF background, COLORREF foreground, COLORREF text, const char* face, ChartMdi* mdi) {
  chart = c;
  chartMdi = mdi;
  firstDate = first;
  barCount = bars;
  factorA = a;
  factorB = b;
  axisColor = axis;
  lineColor = foreground;
  backgroundColor = background;
  foregroundColor = text;
  linePen.set(axisColor, 1, 0);
  backgroundBrush.colors(backgroundColor, backgroundColor);
  accentBrush.colors(foregroundColor, backgroundColor);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
  setFaceName(face);
  selected = selectRequested = 0;
}

GraphWindow::~GraphWindow() {
  // Mouse capture is given back while the window handle still exists. The plots still in the list
  // belong to this window and are freed with it.
  if (hwnd_ && GetCapture() == hwnd_) ReleaseCapture();
  for (Plot* p : plots) p->free();
  plots.clear();
}

// ----- Plots ------------------------------------------------------------------------------------

bool GraphWindow::cannotBeSemiLog(const Plot* plot) {
  // A formula plot decides by its own flag. Of the indicators, kinds 20, 25 and 42 may be shown on
  // the semi-log scale; plots of other classes are not refused.
  if (auto* custom = dynamic_cast<const FormulaSignalPlot*>(plot)) return !custom->logScale;
  if (auto* indicator = dynamic_cast<const IndicatorPlot*>(plot)) {
    const int32_t k = indicator->kind();
    return k != 20 && k != 25 && k != 42;
  }
  return false;
}

bool GraphWindow::semiLogRefuses(Plot* plot) const { return cannotBeSemiLog(plot); }

void GraphWindow::attachPlot(Plot* plot) {
  // The scale is turned linear before the plot is attached, so that the plot meets the scale it
  // will be drawn on. Without a chart there is no such check.
  if (scaleType != 0 && semiLogRefuses(plot) && chart) {
    MsgBoxIds(80, this, appTitleId, chart::kIdsNotOnSemiLog);
    // This pane cannot show the plot on its scale: this pane turns linear
    // (and with it its pane's copy), whichever pane the chart has selected.
    setScaleType(0);
  }
  plot->setGraphWindow(this);
}

void GraphWindow::finishAdding(Plot* plot) {
  if (chart) {
    // -1 means the plot has no id yet; one that brings its id keeps it. The ids are given before
    // the data sheet is refreshed below.
    if (plot->plotId == -1) plot->plotId = ++chart->plotIdCounter;
    if (auto* composite = dynamic_cast<CompositePlot*>(plot)) composite->assignMemberIds();
    if (chartMdi) chartMdi->setModified(1);
  }
  if (chartMdi) chartMdi->refreshDataSheet();
}

int16_t GraphWindow::addPlot(Plot* plot, int16_t updatePane, int32_t) {
  if (!plot) return 0;
  attachPlot(plot);
  // Looked up before the new plot joins the list, so it tells whether another plot already shares
  // the range.
  const bool sharing = std::any_of(plots.begin(), plots.end(), [](Plot* p) { return p->getScaleMode() == 1; });
  if (!dynamic_cast<LabelStudy*>(plot) && rangeHigh != kNoRange && rangeLow != kNoRange && plot->getScaleMode() == 1 &&
      sharing) {
    float paneHigh = 0.0f, paneLow = 0.0f, mn = 0.0f, mx = 0.0f;
    getSharedRange(paneHigh, paneLow, false);
    if (!plot->getDataRange(&mn, &mx)) {
      plot->setGraphWindow(nullptr);
      return 0;
    }
    // With the pane at 50 to 100, a plot at 70 to 75 has ratio 5 / 50 = 0.1, below 0.2, and the
    // user is asked. One at 60 to 132 has ratio 0.69 but a top gap of 32 / 50 = 0.64, above 0.6,
    // and is asked about too. A pane span of 0 gives ratio 0.
    const float spanPane = std::fabs(paneHigh - paneLow), spanPlot = std::fabs(mx - mn);
    const float larger = std::max(spanPane, spanPlot);
    const float ratio = spanPane == 0.0f ? 0.0f : std::min(spanPane, spanPlot) / (larger == 0.0f ? 1.0f : larger);
    const float divisor = spanPane == 0.0f ? 1.0f : spanPane;
    const float topGap = std::fabs(mx - paneHigh) / divisor, bottomGap = std::fabs(mn - paneLow) / divisor;
    auto* custom = dynamic_cast<FormulaSignalPlot*>(plot);
    bool outOfProportion = (topGap > 0.6f || bottomGap > 0.6f || ratio < 0.2f) && !(custom && custom->logScale);
    // A line study is judged by size alone: its values must exceed 50 times the pane's high or
    // low. This replaces the result above.
    if (dynamic_cast<LineStudy*>(plot)) {
      const float hiDiv = rangeHigh == 0.0f ? 1.0f : rangeHigh, loDiv = rangeLow == 0.0f ? 1.0f : rangeLow;
      outOfProportion = mx / hiDiv > 50.0f || mn / loDiv > 50.0f;
    }
    if (outOfProportion) {
      const std::string text = app::idText(chart::kIdsOutOfProportion) + app::idText(chart::kIdsOutOfProportionAsk);
      if (MsgBoxCaptionId(52, chart, chart::kIdsOutOfProportionCaption, "%s", text.c_str()) != MSGBOX_YES) {
        // Refusing detaches the plot again. It has not entered the list, so it stays with the
        // caller, as it does after a failed range query.
        plot->setGraphWindow(nullptr);
        return 0;
      }
    }
  }
  if (auto* pf = dynamic_cast<PointFigurePlot*>(plot)) {
    pointFigurePlot = pf;
    if (chart) chart->pointFigurePlot = pf;
    pf->setStartDate(firstDate);
  }
  plots.push_back(plot);
  if (chart) {
    chart->updateFiller();
    // Line studies and composite studies are not reported to the chart as plots; `insertPlot` and
    // `getFrom` make the same exception.
    if (!dynamic_cast<LineStudy*>(plot) && !dynamic_cast<CompositeStudy*>(plot)) chart->plotAdded(plot);
  }
  fitVerticalRange(0, 1);
  if (updatePane && pane) pane->update();
  finishAdding(plot);
  return 1;
}

// The lighter way in: no question about proportions and no new fit of the range. The plot is drawn
// by itself over what is there, and a point-and-figure plot keeps its start date.
int16_t GraphWindow::insertPlot(Plot* plot) {
  if (!plot) return 0;
  attachPlot(plot);
  if (auto* pf = dynamic_cast<PointFigurePlot*>(plot)) {
    pointFigurePlot = pf;
    if (chart) chart->pointFigurePlot = pf;
  }
  plots.push_back(plot);
  if (chart) {
    chart->updateFiller();
    if (!dynamic_cast<LineStudy*>(plot) && !dynamic_cast<CompositeStudy*>(plot)) chart->plotAdded(plot);
  }
  drawOnePlot(plot);
  finishAdding(plot);
  return 1;
}

// Takes the plot out without freeing it; the caller has it afterwards. The pointers to it held
// here and in the chart are cleared.
int16_t GraphWindow::removePlot(Plot* plot) {
  if (!plot) return 0;
  if (plot == pointFigurePlot) {
    pointFigurePlot = nullptr;
    if (chart && chart->pointFigurePlot == plot) chart->pointFigurePlot = nullptr;
  }
  plot->highlight(1);
  plots.erase(std::remove(plots.begin(), plots.end(), plot), plots.end());
  if (chart) {
    chart->updateFiller();
    chart->plotRemoved(plot);
  }
  // Without a range, `addPlot` skips its question about proportions for the next plot.
  if (plots.empty()) rangeHigh = rangeLow = kNoRange;
  if (chartMdi) {
    chartMdi->setModified(1);
    // The sheet must not read the plot after it went.
    chartMdi->refreshDataSheet();
  }
  if (selectedPlot == plot) selectedPlot = nullptr;
  return 1;
}

Plot* GraphWindow::findPlotById(int32_t id) const {
  for (Plot* p : plots) {
    if (p->plotId == id) return p;
    // A member of a composite: an average of one line of an indicator.
    if (auto* composite = dynamic_cast<CompositePlot*>(p))
      if (Plot* member = composite->findMember(id)) return member;
  }
  return nullptr;
}

// ----- Mapping ----------------------------------------------------------------------------------

GraphWindow::Area GraphWindow::area() const {
  // While printing, the area is the rectangle set by the pane on the output port, with its own
  // origin; otherwise it is the client area from (0, 0).
  if (chart && chart->printing) {
    const VRectangle& r = drawRect;
    return {r.x(), r.y(), r.width(), r.height()};
  }
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  return {0, 0, c.right - c.left, c.bottom - c.top};
}

// While this holds, the mapping functions return 1 and leave their output arguments as they were,
// so callers should initialise them.
bool GraphWindow::mappingOff() const { return !chart || chart->loading; }

Plot* GraphWindow::mappedPlot(Plot* plot) const {
  // A point-and-figure plot takes over the mapping of the whole pane, whichever plot was asked
  // for. A plot with a parent maps through the parent, so both use one scale.
  Plot* p = pointFigurePlot ? pointFigurePlot : plot;
  if (p && p->parent) p = p->parent;
  return p;
}

bool GraphWindow::rangeFor(Plot* p, float& hi, float& lo) const {
  hi = rangeHigh;
  lo = rangeLow;
  if (!p || p->getScaleMode() != 0) return true;
  Date f = firstDate;
  // Scrolling moves `firstDate` and `barOffset` together, so stepping back by the offset gives the
  // first date before the scroll. After scrolling from bar 10 by 3, the range is still measured
  // from bar 10, and an overlay keeps its height while pixels are merely shifted.
  const_cast<GraphWindow*>(this)->addPeriods(f, -static_cast<int32_t>(barOffset), 0);
  if (p->getViewRange(&lo, &hi, &f, barCount)) return true;
  // A tiny range stands in when the plot has none in view. `valueToY` then answers 0, while
  // `fromPixel` goes on with this range.
  lo = -0.000001f;
  hi = 0.000002f;
  return false;
}

int16_t GraphWindow::valueToY(const float& value, int32_t& y, Plot* plot, int32_t type) {
  if (mappingOff()) return 1;
  Plot* p = mappedPlot(plot);
  float hi = 0.0f, lo = 0.0f;
  if (!rangeFor(p, hi, lo)) {
    y = 0;
    return 0;
  }
  const Area a = area();
  if (semiLog(type)) {
    // An overlay maps through its own range here too, so that it stays
    // inside the pane on the logarithmic scale.
    const ScaleSpan l = scaleSpan(hi, lo, true);
    y = static_cast<int32_t>(a.bottom() - (logOrZero(value) - l.bottom) * (float(a.h) / l.span));
    return 1;
  }
  float r = hi - lo;
  if (r == 0.0f) r = 1.0f;
  // With a bottom of 200, a height of 200 and a range of 50 to 100, the factor is 4 and the value
  // 75 gives y = 200 - 25 * 4 = 100. An inverted range is mapped with a positive factor.
  double s = double(a.h) / double(r);
  if (s < 0) s = -s;
  y = static_cast<int32_t>(double(a.bottom()) - double(value - lo) * s);
  return 1;
}

int16_t GraphWindow::toPixel(const Date& date, const float& value, int32_t& x, int32_t& y, Plot* plot,
                             int32_t type) {
  if (mappingOff()) return 1;
  int32_t yy = 0;
  valueToY(value, yy, plot, type);
  y = yy;
  // Point-and-figure columns map through their plot when it is built.
  if (pointFigurePlot && pointFigurePlot->boxCount() > 0) {
    x = pointFigurePlot->xOfDate(date);
    return 1;
  }
  const Area a = area();
  // `barCount` bars span `barCount - 1` gaps, so the first bar lies on the left edge and the last
  // on the right. One bar alone would divide by 0.
  int32_t n = barCount - 1;
  if (n == 0) n = 1;
  const double bw = double(a.w) / double(n);
  const int32_t i = periodsBetween(date, firstDate, 0);
  // A scroll by k bars lowers `i` by k and raises `barOffset` by k, so the rounded product stays
  // the same and the bar moves by exactly the change of `originX`. That matches the pixels already
  // shifted on screen. With 5 pixels a bar and a scroll of 3, old bar 10 gives (7 + 3) * 5 - 15 =
  // 35.
  x = static_cast<int32_t>((double(float(i) + barOffset)) * bw + 0.5) + originX + a.x0;
  return 1;
}

int16_t GraphWindow::fromPixel(const int32_t& x, const int32_t& y, Date& date, float& value, Plot* plot,
                               int32_t type, int32_t) {
  if (mappingOff()) return 1;
  const Area a = area();
  date = firstDate;
  if (pointFigurePlot && pointFigurePlot->boxCount() > 0) {
    date = pointFigurePlot->dateAtX(x, 0);
  } else {
    int32_t n = barCount - 1;
    if (n == 0) n = 1;
    double bw = double(a.w) / double(n);
    if (bw == 0.0) bw = 1.0;
    // Rounds to the nearest bar: at 5 pixels a bar, x = 37 gives 7.4 + 0.5, hence bar 7 after
    // `firstDate`. The scroll pair is left out because its two parts cancel but for rounding.
    const int32_t k = static_cast<int32_t>(double(x) / bw + 0.5);
    addPeriods(date, k, 0);
  }
  Plot* p = mappedPlot(plot);
  float hi = 0.0f, lo = 0.0f;
  rangeFor(p, hi, lo);
  if (semiLog(type)) {
    const ScaleSpan l = scaleSpan(hi, lo, true);
    float q = float(a.h) / l.span;
    if (q == 0.0f) q = 1.0f;
    // Undoes the logarithmic mapping: the height above the bottom divided by q, plus the bottom's
    // logarithm, is the logarithm of the value. Values under 1 were flattened to 0 on the way in
    // and do not come back.
    value = std::exp((l.bottom * q + (a.bottom() - float(y))) / q);
    return 1;
  }
  float r = hi - lo;
  if (r == 0.0f) r = 1.0f;
  double s = double(a.h) / double(r);
  if (s < 0) s = -s;
  if (s == 0.0) s = 1.0;
  value = static_cast<float>((double(a.bottom()) - double(y)) / s + double(lo));
  return 1;
}

// `lv` must already be in scale units, a logarithm on the semi-log scale and a plain value
// otherwise. It maps through the shared range, not an overlay's own.
int32_t GraphWindow::logValueToYIn(float lv, int32_t height) {
  const ScaleSpan l = scaleSpan(rangeHigh, rangeLow, scaleType == 1);
  return static_cast<int32_t>(float(area().y0 + height) - (lv - l.bottom) * (float(height) / l.span));
}

int32_t GraphWindow::logValueToY(float lv) { return logValueToYIn(lv, area().h); }

// The inverse of `logValueToYIn` for the same height. The result is in scale units too, so on the
// semi-log scale the caller still has to apply exp.
float GraphWindow::yToLogValue(int32_t y, int32_t height) {
  const ScaleSpan l = scaleSpan(rangeHigh, rangeLow, scaleType == 1);
  float q = float(height) / l.span;
  if (q == 0.0f) q = 1.0f;
  return (l.bottom * q + (float(area().y0 + height) - float(y))) / q;
}

uint32_t GraphWindow::nextMappingStamp() {
  // One count for all panes; 0 is never a stamp.
  static std::atomic<uint32_t> last{0};
  // fetch_add returns the count before the step, hence the + 1. When the count wraps around to 0,
  // a second number is drawn.
  uint32_t s = last.fetch_add(1, std::memory_order_relaxed) + 1;
  if (s == 0) s = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return s;
}

uint32_t GraphWindow::newMappingStamp(int32_t w, int32_t h) const {
  // The key records the state behind the new stamp. The floats go in as bit patterns, so the
  // smallest change of offset or range makes a different key.
  mappingKey_ = {firstDate.value,
                 barCount,
                 originX,
                 scaleType,
                 w,
                 h,
                 std::bit_cast<uint32_t>(barOffset),
                 std::bit_cast<uint32_t>(rangeHigh),
                 std::bit_cast<uint32_t>(rangeLow)};
  return mappingStamp_ = nextMappingStamp();
}

int16_t GraphWindow::getOrigin(int32_t& x, int32_t& offsetBars) const {
  x = originX;
  offsetBars = static_cast<int32_t>(barOffset);
  return 1;
}

const char* GraphWindow::formatValue(float value) {
  // One buffer serves all calls, so the text lasts until the next one and must be copied to be
  // kept. %g shows six significant digits: 1234567 becomes 1.23457e+06.
  static char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", double(value));
  return buffer;
}

// ----- Scale and range ------------------------------------------------------------------------------

int32_t GraphWindow::setScaleType(int32_t type) {
  // The pane holds a copy of the scale type; setting both here keeps them equal. The old type of
  // this window is returned.
  if (pane) pane->setScaleType(type);
  return std::exchange(scaleType, type);
}

int16_t GraphWindow::getVerticalRange(float* high, float* low) const {
  *high = rangeHigh;
  *low = rangeLow;
  return 1;
}

bool GraphWindow::isSignalPlot(const Plot* plot) {
  const auto* c = dynamic_cast<const FormulaSignalPlot*>(plot);
  return c && (c->tradingSystemSignals || c->markSignals);
}

// Gathers the joint range of the plots that share the scale: 10 to 20 and 15 to 30 give 10 to 30.
// If it returns false, `maxV` and `minV` still hold their start values and must not be used.
bool GraphWindow::accumulate(bool visibleOnly, const Date& first, int32_t count, float& maxV, float& minV) {
  maxV = kStartMax;
  minV = kStartMin;
  bool found = false;
  auto measure = [&](Plot* p, float& lo, float& hi) {
    return visibleOnly ? p->getViewRange(&lo, &hi, &first, count) : p->getDataRange(&lo, &hi);
  };
  auto contribute = [&](float lo, float hi) {
    if (lo < minV) minV = lo;
    if (hi > maxV) maxV = hi;
    found = true;
  };
  // Signal plots come last, widened by what the others found.
  Plot* signals[16];
  // The first 16 signal plots need no heap memory. Further ones go to the vector and are handled
  // after them, which keeps the list order.
  size_t signalCount = 0;
  std::vector<Plot*> moreSignals;
  for (Plot* p : plots) {
    if (p->getScaleMode() != 1) continue;
    if (isSignalPlot(p)) {
      if (signalCount < 16) signals[signalCount++] = p;
      else moreSignals.push_back(p);
      continue;
    }
    float lo = 0.0f, hi = 0.0f;
    if (measure(p, lo, hi)) contribute(lo, hi);
  }
  auto signal = [&](Plot* p) {
    float lo = 0.0f, hi = 0.0f;
    if (!measure(p, lo, hi)) return;
    // With a user-set range the widening would be wasted, as `applyRange` puts the user's limits
    // in place of the result.
    if (found && rangeMode != 3) widenForSignals(p, maxV, minV, hi, lo, first, count, visibleOnly);
    contribute(lo, hi);
  };
  for (size_t i = 0; i < signalCount; ++i) signal(signals[i]);
  for (Plot* p : moreSignals) signal(p);
  return found;
}

void GraphWindow::widenForSignals(Plot* plot, float a, float b, float& high, float& low, const Date& first,
                                  int32_t count, bool visibleOnly) {
  Security* s = plot->getSecurity();
  if (!s && plot->parent) s = plot->parent->getSecurity();
  if (!s || s->recordCount <= 0) return;
  const int32_t n = s->recordCount;
  // The bars run from the first visible one to the end of the view, cut to the records there are.
  // In mode 1, or when all data counts, the whole series is taken.
  int32_t i0 = periodsBetween(first, s->recordDate(0), static_cast<PeriodCode>(s->period));
  if (i0 < 0 || rangeMode == 1 || !visibleOnly) i0 = 0;
  int32_t i1 = i0 + count - 1;
  if (i1 > n - 1 || rangeMode == 1 || !visibleOnly) i1 = n - 1;
  // The search starts from the wrong ends, the lowest low for the high and the highest high for
  // the low, so that real bars replace them. If no bar does, the plot's range is left as it is.
  float p = s->lowestLow(), q = s->highestHigh();
  bool replaced = false;
  for (int32_t i = i0; i <= i1; ++i) {
    const float h = s->highAt(i), l = s->lowAt(i);
    if (h != MISSING_VALUE_FLOAT && h > p) {
      p = h;
      replaced = true;
    }
    if (l != MISSING_VALUE_FLOAT && l < q) {
      q = l;
      replaced = true;
    }
  }
  if (!replaced) return;
  float g = p - q;
  if (g == 0.0f) g = 1.0f;
  // Stretches the margin of the signals beyond the prices by the ratio of the joint range to the
  // price range. Prices 100 to 120 in a joint range of 90 to 130 give t / g = 20 / 20 = 1, so a
  // low of 98 becomes 96 and a high of 123 becomes 126.
  const float t = (a - b) - (p - q);
  low = low - (q - low) * t / g;
  high = high + (high - p) * t / g;
}

int16_t GraphWindow::recomputeVerticalRange(int32_t, bool visibleOnly) {
  // With no plots the old range stays; with plots but no values in view `applyRange` sets both
  // limits to -1.
  if (plots.empty()) return 0;
  float maxV = 0.0f, minV = 0.0f;
  const bool found = accumulate(visibleOnly, firstDate, barCount, maxV, minV);
  applyRange(found, maxV, minV);
  return found ? 1 : 0;
}

int16_t GraphWindow::setVerticalRange(float high, float low) {
  // (-1, -1) is how callers say "no range".
  return applyRange(!(high == -1.0f && low == -1.0f), high, low) ? 1 : 0;
}

// Returns whether a plot shares the range, not whether a range was found. Overlays are given their
// own visible range first and the others the joint one.
bool GraphWindow::applyRange(bool found, float high, float low) {
  const float oldHigh = rangeHigh, oldLow = rangeLow;
  for (Plot* p : plots) {
    if (p->getScaleMode() != 0) continue;
    float lo = 0.0f, hi = 0.0f;
    if (p->getViewRange(&lo, &hi, &firstDate, barCount)) p->setVerticalRange(lo, hi);
  }
  // The user's limits hold only while some plot has values; without any, the range is dropped in
  // this mode too.
  if (rangeMode == 3 && found) {
    rangeHigh = userHigh;
    rangeLow = userLow;
  } else {
    rangeHigh = found ? high : -1.0f;
    rangeLow = found ? low : -1.0f;
  }
  bool sharing = false;
  for (Plot* p : plots) {
    if (p->getScaleMode() == 0) continue;
    // Plots take the low first, whereas `setVerticalRange` of this class takes the high first.
    p->setVerticalRange(rangeLow, rangeHigh);
    if (p->getScaleMode() == 1) sharing = true;
  }
  // The vertical axis shows the shared range, or none without a sharing
  // plot.
  if (pane)
    if (auto* axis = dynamic_cast<VerticalAxis*>(pane->getVerticalAxis())) {
      // Despite its name, `had` is true when the axis shows something else than it should now, so
      // an unchanged axis is not repainted.
      const bool had = axis->valueHigh != (sharing ? rangeHigh : -1.0f) || axis->valueLow != (sharing ? rangeLow : -1.0f);
      axis->setRange(sharing ? rangeHigh : -1.0f, sharing ? rangeLow : -1.0f);
      if (had) axis->invalidateAll();
    }
  if (rangeHigh != oldHigh || rangeLow != oldLow) invalidateInPlace();
  return sharing;
}

int32_t GraphWindow::setRangeMode(int32_t mode, float high, float low) {
  const int32_t old = rangeMode;
  rangeMode = mode;
  // Mode 3 takes effect on the range at once; for other modes the old range stands until it is
  // next computed.
  if (mode == 3) {
    userHigh = rangeHigh = high;
    userLow = rangeLow = low;
  }
  return old;
}

int16_t GraphWindow::getSharedRange(float& high, float& low, bool visibleOnly) {
  float maxV = 0.0f, minV = 0.0f;
  if (accumulate(visibleOnly, firstDate, barCount, maxV, minV)) {
    high = maxV;
    low = minV;
  } else {
    // -1 for both limits reports that nothing was found; the return value is 0 either way.
    high = low = -1.0f;
  }
  return 0;
}

int16_t GraphWindow::getSharedRangeFor(float& high, float& low, const Date& first, int32_t count) {
  float maxV = 0.0f, minV = 0.0f;
  if (accumulate(true, first, count, maxV, minV)) {
    high = maxV;
    low = minV;
    return 1;
  }
  high = low = -1.0f;
  return 0;
}

int16_t GraphWindow::fitsVerticalRange(const Date& first, int32_t count) {
  if (rangeMode == 3) return 1;
  const int32_t saved = rangeMode;
  // Mode 1 would let signal plots be widened by the whole series. It is exchanged for 2 during the
  // measurement, so that only the given bars count, and then put back.
  if (rangeMode == 1) rangeMode = 2;
  float h = 0.0f, l = 0.0f;
  const bool found = getSharedRangeFor(h, l, first, count);
  rangeMode = saved;
  // Nothing to show fits any range. Otherwise both limits must lie inside the present one; a range
  // much larger than needed also counts as fitting.
  if (!found) return 1;
  return (h > rangeHigh || l < rangeLow) ? 0 : 1;
}

int16_t GraphWindow::hasSignalAtLastBar(int32_t) {
  // Signal values at the last bar are read from the custom plot's series,
  // which comes with the custom plots.
  return 0;
}

// ----- Scrolling --------------------------------------------------------------------------------

int32_t GraphWindow::scrollBars(int32_t bars) {
  if (bars == 0) return 0;
  addPeriods(firstDate, bars, 0);
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const int32_t divisor = barCount - 1 == 0 ? 1 : barCount - 1;
  const float barWidth = float(c.right - c.left) / float(divisor);
  barOffset += float(bars);
  // The origin comes from the total offset, so rounding does not add up. At 2.5 pixels a bar, two
  // scrolls of one bar give origins -2 and -5, and the returned shifts are -2 and -3. The caller
  // must shift the pixels by just this amount.
  const int32_t newOrigin = -static_cast<int32_t>(barWidth * barOffset);
  const int32_t moved = newOrigin - originX;
  originX = newOrigin;
  return moved;
}

int16_t GraphWindow::resetScroll() {
  // `firstDate` keeps the scrolled position, so the same bars stay in view. Dropping the pair
  // changes no more than their rounding to pixels, which calls for a fresh drawing.
  originX = 0;
  barOffset = 0.0f;
  return 1;
}

int16_t GraphWindow::invalidateLastBars(int32_t x, int32_t n, bool now) {
  if (n <= 0) return 1;
  // x: the date axis's position of the bar n + 1 from the end.
  x = std::max(0, x - 1);
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const int32_t w = c.right - c.left, h = c.bottom - c.top;
  if (x <= w + 1) {
    VRectangle r(x, 0, w + 1 - x, h + 1);
    // Either paints the strip at once or marks it for the next update. Marking is skipped while
    // the gate is closed, and the mapping is flagged for recomputing first.
    if (now) {
      redraw(&r);
    } else if (gateOpen()) {
      setNeedsRecompute(1);
      const RECT area = r.toRect();
      invalidate(&area, false);
    }
  }
  return 1;
}

// Repaints the edge the contents moved towards, where bars that left the view are still partly
// visible; the opposite edge is the strip `scrollPixels` reports. The early return also protects
// the division by `barCount - 1`.
void GraphWindow::repaintEdgeAfterScroll(int32_t dx) {
  if (dx == 0 || barCount < 2) return;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const int32_t w = c.right - c.left, h = c.bottom - c.top;
  // A bar's drawing reaches a bar's width and a marker's size either side.
  const int32_t reach = std::max(1, w / (barCount - 1)) + 16;
  const int32_t x = dx < 0 ? std::clamp(barX(0) + reach, 0, w) : std::clamp(barX(barCount - 1) - reach, 0, w);
  const VRectangle edge = dx < 0 ? VRectangle(0, 0, x, h + 1) : VRectangle(x, 0, w + 1 - x, h + 1);
  if (edge.width() > 0) redraw(&edge);
}

bool GraphWindow::resized(int width, int height) {
  (void)width;
  if (chart && chart->printing) return true;
  resetScroll();
  if (chart && !chart->isLayingOut()) {
    int32_t chartHeight = chart->getPaneAreaHeight();
    if (chartHeight == 0) chartHeight = 1;
    // Outside a chart layout the new height is kept as a share of the pane area: 150 of 600 pixels
    // gives 0.25.
    keepFrame(0.0f, 0.0f, 0.0f, float(height) / float(chartHeight));
  }
  return true;
}

Label* GraphWindow::setLabel(Label* l) { return std::exchange(label, l); }

// ----- Archive ------------------------------------------------------------------------------------

void GraphWindow::putTo(VArchiver& a) {
  a << int32_t(2);
  ChartWindow::putTo(a);
  float x = 0, y = 0, w = 0, h = 0;
  getFrame(&x, &y, &w, &h);
  a << double(x) << double(y) << double(w) << double(h);
  a << scaleType << uint32_t(axisColor) << uint32_t(backgroundColor) << uint32_t(foregroundColor)
    << uint32_t(lineColor) << linePenWidth;
  a.putObject(&firstDate);
  a << barCount << int32_t(extraFlag) << rangeMode;
  // These two numbers exist in the record only in mode 3, low before high, and `getFrom` has to
  // test the mode before reading them.
  if (rangeMode == 3) a << double(userLow) << double(userHigh);
  VOrdCollect list;
  for (Plot* p : plots) list.add(p);
  a.putObject(&list);
}

void GraphWindow::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  ChartWindow::getFrom(a);
  double f[4] = {};
  a >> f[0] >> f[1] >> f[2] >> f[3];
  keepFrame(float(f[0]), float(f[1]), float(f[2]), float(f[3]));
  uint32_t axis = 0, back = 0, fore = 0, line = 0;
  int32_t flag = 0;
  a >> scaleType >> axis >> back >> fore >> line >> linePenWidth;
  axisColor = axis & 0xFFFFFF;
  backgroundColor = back & 0xFFFFFF;
  foregroundColor = fore & 0xFFFFFF;
  lineColor = line & 0xFFFFFF;
  linePen.set(axisColor, linePenWidth, 0);
  accentBrush.colors(foregroundColor, backgroundColor);
  backgroundBrush.colors(backgroundColor, backgroundColor);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
  a.getObject(&firstDate);
  a >> barCount >> flag;
  extraFlag = static_cast<int16_t>(flag);
  if (version >= 2) {
    a >> rangeMode;
    if (rangeMode == 3) {
      double lo = 0.0, hi = 0.0;
      a >> lo >> hi;
      userLow = float(lo);
      userHigh = float(hi);
    }
  } else {
    // Version 1 records carry no range mode.
    rangeMode = 2;
  }
  VOrdCollect list;
  a.getObject(&list);
  // The plots held so far are freed once the new list has been read. This loop sorts out what
  // cannot be used, and the next one connects what is left.
  for (Plot* p : plots) p->free();
  plots.clear();
  for (uint32_t i = 0; i < list.count(); ++i) {
    auto* p = dynamic_cast<Plot*>(list.at(i));
    if (!p) {
      if (VObject* o = list.at(i)) o->free();
      a.error("GraphWindow: an element of the plot list is no plot");
      continue;
    }
    // A study whose record does not fit its command would fail when drawn:
    // it stays out and the rest of the chart reads on.
    if (auto* study = dynamic_cast<CompositeStudy*>(p); study && !study->refusal.empty()) {
      const std::string why = "A drawing study of this chart could not be read and was left out: " +
                              study->refusal;
      p->free();
      AfxMessageBox(why.c_str(), MB_ICONEXCLAMATION);
      continue;
    }
    plots.push_back(p);
  }
  for (Plot* p : plots) {
    // An index outside the chart's list leaves the plot's security as it is. The securities are
    // set before the range is computed at the end, since signal plots are widened by their prices.
    if (chart && p->securityIndex >= 0 && size_t(p->securityIndex) < chart->getSecurities().size())
      p->setSecurity(chart->getSecurities()[size_t(p->securityIndex)]);
    p->setGraphWindow(this);
    if (chart && !dynamic_cast<LineStudy*>(p) && !dynamic_cast<CompositeStudy*>(p)) chart->plotAdded(p);
    if (chart && p->plotId == -1) p->plotId = ++chart->plotIdCounter;
    if (auto* composite = dynamic_cast<CompositePlot*>(p)) composite->assignMemberIds();
    if (auto* pf = dynamic_cast<PointFigurePlot*>(p)) {
      pointFigurePlot = pf;
      if (chart) chart->pointFigurePlot = pf;
      // In a chart that has no file name yet, the columns start at the security's first record and
      // not at a stored date.
      if (chartMdi && !chartMdi->hasFileName() && pf->getSecurity() && pf->getSecurity()->recordCount > 0)
        pf->setStartDate(pf->getSecurity()->recordDate(0));
    }
  }
  // Comes last, when all plots have their securities and this window. In mode 3 it also brings the
  // user's limits just read into force.
  recomputeVerticalRange(0, true);
}
