/*
 * Holds a straight line on a chart pane that may be given by two points, rise and run, an angle, a
 * regression, an intercept and slope, or raw pixels. lineStyle names the form, and recalculate
 * turns its inputs into the two ends, anchorA with valueA and anchorB with valueB, which the range
 * methods and valueAt read. setAnchors and setAnchor recalculate by themselves. Reading from an
 * archive clears kComputed, so the ends must be worked out again for the live chart.
 */
#include "studies/drawing/trendline.h"

#include <cmath>
#include <utility>

#include "analysis/indicators/analysislib.h"
#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "secdb/security.h"
#include "shell/msgbox.h"

VCL_REGISTER(TrendLine, Plot);
VCL_REGISTER(Trendangledlg, VDialog);

namespace {

constexpr MsgBoxStyle kExclamation = 48;

// Either of two marker values means no data. They are compared exactly, so test a value before
// doing arithmetic on it.
bool missing(float v) { return v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT; }

// Angle lines between 90 and 270 degrees point left.
int32_t projectionForAngle(float angle) { return angle > 90.0f && angle < 270.0f ? 1 : 2; }

}  // namespace

// ----- Construction --------------------------------------------------------------------------------

TrendLine::TrendLine() { scaleMode = 2; }

TrendLine::TrendLine(int32_t s) : lineStyle(s) {
  scaleMode = 2;
  if (s == Horizontal || s == Vertical || s == CycleLines) projection = 3;
  // Stays 0 until setAnchors or setPixelPoints gives the line its position.
  placed = 0;
}

void TrendLine::setUpStudyLine(COLORREF colour, COLORREF colour2) {
  color = colour;
  color2 = colour2;
  linePattern = 0;
  lineWidth = 0;
  style = 2;
  scaleMode = 2;
  syncPen();
}

TrendLine::TrendLine(Security* s, const Date& a, float va, const Date& b, COLORREF colour, COLORREF colour2,
                     char field)
    : lineStyle(Regression), valueA(va), anchorA(a), anchorB(b), priceField(field) {
  setUpStudyLine(colour, colour2);
  setSecurity(s);
}

TrendLine::TrendLine(const Date& a, float va, float r, float n, COLORREF colour, COLORREF colour2)
    : lineStyle(RiseRun), valueA(va), anchorA(a), anchorB(a), rise(r), run(n) {
  setUpStudyLine(colour, colour2);
}

TrendLine::TrendLine(const Date& a, float va, const Date& b, float vb, COLORREF colour, COLORREF colour2)
    : lineStyle(FreeForm) {
  setUpStudyLine(colour, colour2);
  // The earlier date goes into anchorA, since valueAt rejects dates before A or after B. Each
  // value travels with its date.
  if (b < a) {
    anchorA = b, valueA = vb, anchorB = a, valueB = va;
  } else {
    anchorA = a, valueA = va, anchorB = b, valueB = vb;
  }
}

TrendLine::TrendLine(const Date& a, float va, float degrees, COLORREF colour, COLORREF colour2)
    : lineStyle(AngleLine), valueA(va), anchorA(a), anchorB(a), angle(degrees) {
  setUpStudyLine(colour, colour2);
  // The direction follows from the angle: 135 degrees gives 1, while 45 and exactly 90 give 2.
  projection = projectionForAngle(degrees);
}

TrendLine::TrendLine(int32_t bars, const Date& base, float va, float degrees, COLORREF colour, COLORREF colour2)
    : lineStyle(TimeZone), valueA(va), anchorA(base), anchorB(base), angle(degrees), barCount(bars),
      baseDate(base) {
  setUpStudyLine(colour, colour2);
  projection = projectionForAngle(degrees);
}

// Pixel lines are marked computed from the start, because recalculate returns for them before it
// sets that flag. Their dates are mere placeholders.
TrendLine::TrendLine(int32_t xA, int32_t yA, int32_t xB, int32_t yB, COLORREF colour, COLORREF colour2)
    : lineStyle(PixelLine), anchorA(DateValue(1)), anchorB(DateValue(1)), pixelXA(xA), pixelXB(xB), pixelYA(yA),
      pixelYB(yB), flags(kComputed) {
  setUpStudyLine(colour, colour2);
}

TrendLine::~TrendLine() = default;

bool TrendLine::free() {
  delete this;
  return true;
}

Trendangledlg::~Trendangledlg() = default;

bool Trendangledlg::free() { return VDialog::free(); }

// ----- Archive -------------------------------------------------------------------------------------

void TrendLine::putTo(VArchiver& a) {
  // Ordering first means a two-point or regression line is stored with its earlier date in front.
  orderAnchors();
  a << kRecordVersion;
  Plot::putTo(a);
  a.putObject(&anchorA);
  a.putObject(&anchorB);
  a << double(valueA) << double(intercept) << double(slopePerBar) << double(valueB);
  a << style << lineStyle << double(angle) << double(reserved) << projection;
  a << double(rise) << double(run) << barCount;
  a.putObject(&baseDate);
  a << priceField;
}

void TrendLine::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  Plot::getFrom(a);
  a.getObject(&anchorA);
  a.getObject(&anchorB);
  double va = 0, ic = 0, sl = 0, vb = 0, an = 0, rs = 0;
  a >> va >> ic >> sl >> vb >> style >> lineStyle >> an >> rs >> projection;
  valueA = float(va), intercept = float(ic), slopePerBar = float(sl), valueB = float(vb);
  angle = float(an), reserved = float(rs);
  // Records before version 4 carry no price field and keep this default.
  priceField = 'C';
  if (version < 2) {
    barCount = 0, rise = 0.0f, run = 0.0f;
  } else {
    double r = 0, n = 0;
    a >> r >> n >> barCount;
    rise = float(r), run = float(n);
    a.getObject(&baseDate);
    // anchorA of a time zone line is derived from baseDate, so it starts from there again rather
    // than from the stored date.
    if (lineStyle == TimeZone) anchorA = baseDate;
    if (version >= 4) a >> priceField;
  }
  flags &= ~kComputed;
}

// ----- Anchors -------------------------------------------------------------------------------------

void TrendLine::orderAnchors() {
  // In these two styles both ends are given independently; in the others swapping would put a
  // derived end in the place of the given one.
  if (lineStyle != FreeForm && lineStyle != Regression) return;
  if (!(anchorB < anchorA)) return;
  std::swap(anchorA, anchorB);
  std::swap(valueA, valueB);
  // Toggled rather than set, so two swaps cancel out and the flag tells whether the ends are
  // reversed.
  flags ^= kSwapped;
}

bool TrendLine::getAnchors(Date& a, float& va, Date& b, float& vb) const {
  a = anchorA, va = valueA, b = anchorB, vb = valueB;
  return true;
}

bool TrendLine::setAnchors(Date a, float va, Date b, float vb) {
  placed = 1;
  anchorA = a, anchorB = b, valueA = va;
  // vb means different things: the intercept for an intercept-and-slope line, the second value for
  // a two-point or regression line. Other styles ignore it.
  if (lineStyle == InterceptSlope) {
    intercept = vb;
  } else if (lineStyle == FreeForm || lineStyle == Regression) {
    valueB = vb;
    orderAnchors();
    // The new placement becomes the reference order, so a swap made just now is not counted.
    flags &= ~kSwapped;
  }
  recalculate(nullptr, nullptr);
  return true;
}

bool TrendLine::setAnchor(Date d, float v, float w) {
  // The date of a time zone line must go into baseDate, because recalculate overwrites anchorA
  // from it.
  if (lineStyle == TimeZone) {
    baseDate = d;
  } else {
    anchorA = d;
  }
  valueA = v;
  // w is the rise for a rise-and-run line and the angle in degrees for every other style.
  if (lineStyle == RiseRun) {
    rise = w;
  } else {
    angle = w;
  }
  recalculate(nullptr, nullptr);
  return true;
}

bool TrendLine::setPixelPoints(int32_t xA, int32_t yA, int32_t xB, int32_t yB) {
  pixelXA = xA, pixelYA = yA, pixelXB = xB, pixelYB = yB;
  placed = 1;
  return true;
}

// ----- Computation ---------------------------------------------------------------------------------

bool TrendLine::inChartRange(const Date& d) const {
  const Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  // Without a chart there is no calendar to fall outside of, so every date passes. Otherwise both
  // calendar ends count as inside.
  if (!chart) return true;
  return !(d < chart->getCalendarStart()) && !(chart->getCalendarEnd() < d);
}

bool TrendLine::semiLogPane() const { return graphWindow && graphWindow->getScaleType() == 1; }

int16_t TrendLine::recalculate(Date*, Date*) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  // The security may be known by index alone; it is looked up here once the chart has enough
  // securities, and later calls try again until then.
  if (!security && securityIndex != -1 && chart && int32_t(chart->getSecurities().size()) > securityIndex)
    setSecurity(chart->getSecurities()[size_t(securityIndex)]);
  if (!isReady()) return 0;
  if (lineStyle == PixelLine || !graphWindow) return 1;
  if (paintingSuspended()) return 0;
  if (chart) period = chart->period;
  // Set before the switch because clipAtLastData may clear it again for a line that starts after
  // the data.
  flags |= kComputed;
  switch (lineStyle) {
    case InterceptSlope:
      valueB = intercept + slopePerBar * float(periodsBetween(&anchorB, &anchorA, 0));
      return clipAtLastData();
    case RiseRun:
      anchorB = anchorA;
      // The run is cut to whole periods: 7.8 moves the second end by 7, while the rise is applied
      // in full.
      addPeriods(&anchorB, int32_t(run), 0);
      valueB = valueA + rise;
      return clipAtLastData();
    case Regression:
      return computeRegression() ? 1 : 0;
    case AngleLine:
    case TimeZone:
      if (lineStyle == TimeZone) {
        // Starts from baseDate each time; adding barCount to the previous anchorA would push the
        // line further along with every recalculation.
        anchorA = baseDate;
        addPeriods(&anchorA, barCount, 0);
      }
      // A flat line needs just a second point at the same height; 30 periods further on is enough
      // to fix its direction.
      if (angle == 0.0f || angle == 180.0f) {
        valueB = valueA;
        anchorB = anchorA;
        addPeriods(&anchorB, 30, 0);
        return 1;
      }
      // The tangent has no usable value here, so the line is given by two values on the same date.
      if (angle == 90.0f || angle == 270.0f) {
        anchorB = anchorA;
        valueB = valueA + 100.0f;
        return inChartRange(anchorA) ? 1 : 0;
      }
      // The angle is taken as value per period: 45 degrees rises 100 over the 100 periods added
      // below, so 1 per period. The small factor turns degrees into radians.
      valueB = valueA + 100.0f * float(std::tan(double(angle) * 0.017453292));
      anchorB = anchorA;
      addPeriods(&anchorB, 100, 0);
      return clipAtLastData();
    case Horizontal:
      valueB = valueA;
      anchorB = anchorA;
      addPeriods(&anchorB, 30, 0);
      projection = 3;
      return 1;
    case Vertical:
      projection = 3;
      anchorB = anchorA;
      valueB = valueA + 100.0f;
      return inChartRange(anchorA) ? 1 : 0;
    case FreeForm:
      return clipAtLastData();
    default:
      return 1;
  }
}

bool TrendLine::computeRegression() {
  if (!security) return false;
  // Both ends are pulled inside the security's data, and the anchors themselves are changed, so
  // the dates first asked for are not kept.
  if (anchorA < security->startDate()) anchorA = security->startDate();
  if (security->endDate() < anchorA) anchorA = security->endDate();
  if (anchorB < security->startDate()) anchorB = security->startDate();
  if (security->endDate() < anchorB) anchorB = security->endDate();
  DataArray values;
  if (!values.loadField(security, priceField) || values.count() <= 0) return false;
  const int32_t count = values.count();
  int32_t i1 = security->indexOfDate(anchorA), i2 = security->indexOfDate(anchorB);
  if (i1 < 0) i1 = 0;
  if (i2 < 0) i2 = count - 1;
  // A line needs two records, so a single one is widened backwards, or forwards when it is the
  // first. With just one record in all, both ends stay the same.
  if (i1 == i2) {
    if (i1 > 0) {
      --i1;
    } else if (i2 < count - 1) {
      ++i2;
    }
  }
  if (i2 < i1) std::swap(i1, i2);
  while (i1 > 0 && missing(values.valueAt(i1))) --i1;
  while (i2 < count - 1 && missing(values.valueAt(i2))) ++i2;
  // The loops above moved each end outwards past missing values; an end still missing here ran
  // into the edge of the data, and there is no line to fit.
  if (missing(values.valueAt(i1)) || missing(values.valueAt(i2))) {
    app::messageBox(kExclamation, graphWindow, "Warning !", "Specified security field not available!", {});
    return false;
  }
  // The anchors move to the records really used, which may lie outside the dates given.
  anchorA = Date(security->recordDate(i1).value);
  anchorB = Date(security->recordDate(i2).value);
  valueA = values.valueAt(i1);
  valueB = values.valueAt(i2);
  // Two neighbouring records already define the line, so their own values stand without a fit.
  if (i2 <= i1 + 1) return true;
  const int32_t n = i2 - i1 + 1;
  DataArray xs, ys;
  xs.expandTo(uint32_t(n));
  ys.expandTo(uint32_t(n));
  // Gaps repeat the last known value, keeping one point per record: 10, missing, 12 is fitted as
  // 10, 10, 12. valueA is known to be present, so the first point is valid.
  float last = valueA;
  for (int32_t k = 0; k < n; ++k) {
    const float v = values.valueAt(i1 + k);
    if (!missing(v)) last = v;
    xs.putAt(k, float(k));
    ys.putAt(k, last);
  }
  xs.setCount(n);
  ys.setCount(n);
  float b0 = 0.0f, b1 = 0.0f;
  if (AnalysisLib::fitLine(&xs, &ys, nullptr, &b0, &b1)) {
    valueA = b0;
    // x runs from 0 to n - 1, so the line starts at b0. With n 5, b0 10 and b1 2 it ends at 18. If
    // the fit fails, the two records' own values remain.
    valueB = b0 + b1 * float(n - 1);
  }
  return clipAtLastData();
}

bool TrendLine::clipAtLastData() {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (!chart || chart->getSecurities().empty() || !chart->getSecurities().front()) return true;
  const Date last = chart->getSecurities().front()->endDate();
  // A line that starts after the last data shrinks to a point and is marked not computed; the
  // false answer reaches recalculate's caller as 0.
  if (last < anchorA) {
    flags &= ~kComputed;
    anchorB = anchorA;
    valueB = valueA;
    return false;
  }
  if (last < anchorB) {
    const PeriodCode p = static_cast<PeriodCode>(period);
    const int32_t toLast = chart->periodsBetween(last, anchorA, p);
    const int32_t toEnd = chart->periodsBetween(anchorB, anchorA, p);
    // The share of the line that is kept. With 10 of 40 periods f is 0.25, and a line from 100 to
    // 200 is cut at 125 on a linear scale and about 118.9 on a semi-logarithmic one.
    const float f = toEnd == 0 ? 1.0f : float(toLast) / float(toEnd);
    anchorB = last;
    // The logarithmic slope needs both ends above 1 (L(v) is 0 at or
    // below it); otherwise the line is cut along its linear slope.
    if (semiLogPane() && valueA > 1.0f && valueB > 1.0f) {
      const double la = std::log(double(valueA)), lb = std::log(double(valueB));
      valueB = float(std::exp(la + (lb - la) * double(f)));
    } else {
      valueB = valueA + (valueB - valueA) * f;
    }
  }
  return true;
}

// ----- Ranges --------------------------------------------------------------------------------------

bool TrendLine::tracksSecurityData() const {
  if (lineStyle == PixelLine) return true;
  if (lineStyle != Regression || !security) return false;
  return !(security->period == PERIOD_INTRADAY && security->barLength >= 0);
}

GraphWindow* TrendLine::setGraphWindow(GraphWindow* window) {
  GraphWindow* old = graphWindow;
  // Null does not detach the line; it leaves the window in place and just returns it.
  if (window) graphWindow = window;
  return old;
}

int16_t TrendLine::getDataRange(float* low, float* high) {
  if (style != 0 && graphWindow && graphWindow->getRangeMode() == 3) {
    *low = graphWindow->userLow;
    *high = graphWindow->userHigh;
    return 1;
  }
  *low = std::min(valueA, valueB);
  *high = std::max(valueA, valueB);
  return 1;
}

bool TrendLine::valueAt(const Date& d, float& v) {
  if (!graphWindow || d < anchorA || anchorB < d) return false;
  // The ends return their stored values directly, free of rounding and of the division below.
  if (d.value == anchorA.value && d.sequence == anchorA.sequence) {
    v = valueA;
    return true;
  }
  if (d.value == anchorB.value && d.sequence == anchorB.sequence) {
    v = valueB;
    return true;
  }
  int32_t span = periodsBetween(&anchorB, &anchorA, 0);
  if (span == 0) span = 1;
  // Linear between the ends: from 100 to 120 over 10 periods, the third period gives 106. A span
  // of 0 was replaced by 1 above to avoid dividing by zero.
  v = valueA + float(periodsBetween(&d, &anchorA, 0)) * (valueB - valueA) / float(span);
  return true;
}

int16_t TrendLine::getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) {
  if (!graphWindow || lineStyle != Regression) return 0;
  Chart* chart = graphWindow->getChart();
  if (chart && chart->loading) return 0;
  Date from = anchorA, to = anchorB;
  if (style != 0) {
    if (graphWindow->getRangeMode() == 3) {
      *low = graphWindow->userLow;
      *high = graphWindow->userHigh;
      return 1;
    }
    // From here the range covers what is on screen, barsShown periods from the first date shown,
    // instead of the whole line.
    from = firstShown ? *firstShown : graphWindow->getFirstDate();
    to = from;
    addPeriods(&to, barsShown, 0);
  }
  // When the shown dates lie wholly before or after the line, it has no say in the range, and low
  // and high stay untouched.
  if ((from < anchorA && to < anchorA) || (anchorB < from && anchorB < to)) return 0;
  float a = 0.0f, b = 0.0f;
  // A shown edge beyond the line takes the value of the line's own end on that side.
  if (!valueAt(from, a)) a = valueA;
  if (!valueAt(to, b)) b = valueB;
  *low = std::min(a, b);
  *high = std::max(a, b);
  return 1;
}
