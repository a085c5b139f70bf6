/*
 * Draws the date axis and works out the x positions of the vertical grid and of the day
 * boundaries. preferredHeight decides from the width of a bar which kinds of label fit; a walk
 * over the bars then writes those labels and collects the marks in gridMarks and boundaryMarks.
 * The same walk runs with drawing off when only the marks are wanted, and gridDue_ tells that they
 * are out of date. Daily and longer periods remember the view of their last whole walk, so that a
 * strip paint or a scroll can keep marks already made. Point-and-figure charts take a separate
 * path through their boxes.
 */
#include "chart/dateaxis.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <string>

#include "calendar/tradingmask.h"
#include "chart/chart.h"
#include "platform/vcl/varchiver.h"
#include "secdb/security.h"

VCL_REGISTER(DateAxis, GraphWindow);

// 1999 gives 99 and 2005 gives 5, without a leading zero; from 3000 on the full year is answered.
int32_t twoDigitYear(int32_t year) {
  if (year < 2000) return year - 1900;
  if (year <= 2999) return year - 2000;
  return year;
}

namespace {

// One number per calendar day in the zone: months are 31 apart and days run from 1 to 31, so no
// two days share a key. 5 March 1999 gives (3 + 12 * 1999) * 31 + 5 = 743726. Unlike a weekday it
// also tells days a week apart.
int32_t dayKey(const Date& d, TimeZoneCode zone) {
  int month = 0, day = 0, year = 0;
  d.getDate(month, day, year, zone);
  return (month + 12 * year) * 31 + day;
}

int32_t textWidth(VPort& port, const char* s) {
  int32_t w = 0, h = 0;
  port.textSize(s, &w, &h);
  return w;
}

// A daily period has no letter of its own: its code is the mask of trading days, so everything but
// the four letters counts as daily.
bool isDaily(char period) { return period != 'I' && period != 'W' && period != 'M' && period != 'Y'; }

}  // namespace

// The state of one walk, shared by the daily and intraday walks and their helpers. walk() fills
// the first seven members by position, so their order must not change. It holds the port by
// reference and must not outlive the call.
struct DateAxis::Walk {
  VPort& port;
  bool drawing;
  int32_t left, top, w, h;
  int32_t bars;
  float p = 1.0f;
  int32_t lineHeight = 0;
  bool verticalGrid = false, demarcationGrid = false;
  // Intraday
  TimeZoneCode zone = ZONE_OWN;
  // Intraday marks and labels of bars before this index are dropped.
  int32_t lowerBound = 0;
  int previousWeekday = 0;
  int32_t previousDateLabelX = -1;
  int32_t dateWidth = 0;
  Date atK = Date(DateValue(0));  // the date of the bar the day-change search stands on
  // A paint's strip: marks and labels that start further left than reach
  // or right of it draw nothing there.
  int32_t clipLeft = INT32_MIN, clipRight = INT32_MAX, reach = 0;

  // The sums are made in 64 bits because the open limits are the ends of the 32-bit range, where
  // subtracting 1 would overflow. With those open limits nothing is outside.
  bool outside(int32_t x0, int32_t x1) const {
    return int64_t(x1) < int64_t(clipLeft) - 1 || x0 > clipRight || (x0 == x1 && int64_t(x0) + reach < clipLeft);
  }

  // The product is cut to whole pixels before the origin is added: with p = 2.5 and no offsets,
  // bars 0 to 3 stand at 0, 2, 5 and 7. scrollCarryingMarks and leftEdgeAfterScroll repeat this
  // formula and must change with it.
  int32_t x(const DateAxis& a, int32_t i) const {
    return int32_t(std::trunc((float(i) + a.barOffset) * p)) + a.originX + left;
  }
  void line(DateAxis& a, COLORREF c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!drawing || outside(std::min(x0, x1), std::max(x0, x1))) return;
    a.linePen.color(c);
    port.usePen(&a.linePen);
    port.moveTo(x0, y0);
    port.lineTo(x1, y1);
  }
  void text(DateAxis& a, const char* s, int32_t x0, int32_t y0) {
    if (!drawing || x0 > clipRight || int64_t(x0) + reach < clipLeft) return;
    a.linePen.color(a.foregroundColor);
    port.usePen(&a.linePen);
    port.wrtText(s, x0, y0);
  }
};

DateAxis::DateAxis() = default;

DateAxis::DateAxis(float x, float y, float w, float h, Chart* c, const Date& first, int32_t bars, float a, float b,
                   COLORREF axis, COLORREF background, COLORREF foreground, COLORREF text, const char* face,
                   ChartMdi* owner)
    : GraphWindow(x, y, w, h, static_cast<VWindow*>(c), c, first, bars, a, b, axis, background, foreground,
                  text, face, owner, 0) {}

// The axis deletes itself, so it has to come from new and must not be touched after this call.
bool DateAxis::free() {
  delete this;
  return true;
}

void DateAxis::putTo(VArchiver& a) {
  a << int32_t(1);
  // Goes straight to ChartWindow and passes over GraphWindow, the direct base. getFrom does the
  // same, and the two must stay a pair.
  ChartWindow::putTo(a);
}

void DateAxis::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  ChartWindow::getFrom(a);
}

// ----- Measuring -------------------------------------------------------------------------------

char DateAxis::periodCode() const { return chart ? chart->period : 'D'; }

// The chart's own zone wins, then the bar zone of the primary security; code 18 is the fallback
// when neither is there.
TimeZoneCode DateAxis::labelZone() const {
  if (!chart) return 18;
  if (chart->timeZone != ZONE_OWN) return chart->timeZone;
  if (Security* s = chart->getPrimarySecurity()) return s->barZone;
  return 18;
}

bool DateAxis::hasRecords() const {
  if (!chart) return false;
  for (Security* s : chart->getSecurities())
    if (s && s->recordCount > 0 && s->isLoaded) return true;
  return false;
}

// The walks move their dates through here, so calendarSteps holds the number of periods stepped
// since the last walk began, backward steps included.
void DateAxis::step(Date& d, int32_t n) {
  calendarSteps += n < 0 ? -int64_t(n) : int64_t(n);
  if (n >= 0) addPeriods(d, n, 0);
  else subPeriods(d, -n, 0);
}

// Uses labelHeight, which preferredHeight sets, so that has to run first for the port at hand.
// Answers -1 when the second try fails too, and the walks then write nothing.
int32_t DateAxis::fitAxisFont(VPort& port) {
  int32_t lh = fitFont(port, labelHeight, 0);
  if (lh == -1) lh = fitFont(port, labelHeight, 1);
  return lh;
}

int32_t DateAxis::preferredHeight(VPort& port) {
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  return preferredHeight(port, c.right - c.left, c.bottom - c.top);
}

// More than a question: it also sets labelHeight and the show flags that the walks and resized()
// read, which is why each walk calls it before it fits its font. When no font fits it answers -1
// and leaves the flags as they were.
int32_t DateAxis::preferredHeight(VPort& port, int32_t w, int32_t) {
  int32_t dpiY = 0;
  port.pixelsPerInch(&dpiY);
  if (dpiY <= 0) dpiY = 96;
  // The first and last bar stand at the edges, so the width is shared among one gap less than
  // there are bars: 101 bars on w = 499 get 500 / 100 = 5 pixels each. A single bar counts as one
  // gap, to avoid dividing by zero.
  const int32_t n = barCount - 1 == 0 ? 1 : barCount - 1;
  const float p = float(w + 1) / float(n);
  labelHeight = ((dpiY + 5) * 10) / 72 + 1;
  if (fitAxisFont(port) == -1) return -1;
  const int32_t w22 = textWidth(port, "22"), wSep = textWidth(port, "SEPTEMBER"), wX = textWidth(port, "X");
  const char period = periodCode();
  int32_t weekWidth = 0, monthWidth = 0;
  if (chart && chart->pointFigurePlot) {
    monthWidth = int32_t(p);
  } else if (period == 'I') {
    showTimes = showDates = 1;
    showDayNumbers = showMonthNames = showMonthAbbreviations = showMonthInitials = showYearsOnly = 0;
    return 2 * labelHeight;
  } else if (period == 'W') {
    monthWidth = int32_t(4.0f * p);
  } else if (period == 'M' || period == 'Y') {
    monthWidth = int32_t(p);
  } else {
    // Estimates the bars in a month from the trading days in a week. Five days give 150 / 7 = 21,
    // plus 5 - 7, so 19 bars; at 5 pixels a bar a week is 25 pixels wide and a month 95.
    const int t = tradingDaysPerWeek(static_cast<TradingDayMask>(period));
    weekWidth = int32_t(float(t) * p);
    monthWidth = int32_t(float((t * 30) / 7 + t - 7) * p);
  }
  showTimes = showDates = 0;
  showDayNumbers = w22 < weekWidth;
  // The month flags do not exclude each other: a width that takes full names usually takes the
  // shorter forms as well. walkDaily therefore asks for the widest form first.
  showMonthNames = wSep < monthWidth;
  showMonthAbbreviations = 4 * wX < monthWidth;
  showMonthInitials = int32_t(1.3f * float(wX)) < monthWidth;
  showYearsOnly = !showMonthNames && !showMonthAbbreviations && !showMonthInitials;
  return showDayNumbers ? labelHeight * 2 : labelHeight;
}

bool DateAxis::resized(int, int) {
  if (chart && chart->printing) return true;
  // Reads the flags of the latest preferredHeight, so that must have run for the new size. A print
  // run leaves the screen's row layout alone.
  twoRows = (showDayNumbers && (showMonthNames || showMonthAbbreviations || showMonthInitials)) || showDates;
  return true;
}

int32_t DateAxis::dateLabelWidth(VPort* port) {
  dragStream.clear();
  // The sample is one digit longer than a date, which leaves a gap between neighbouring labels. A
  // port handed in is measured with the font it has selected; only an own port gets the axis font
  // fitted.
  if (port) return textWidth(*port, "00/00/001");
  VPort own(this);
  if (!own.open()) return 0;
  fitAxisFont(own);
  const int32_t w = textWidth(own, "00/00/001");
  own.close();
  return w;
}

int32_t DateAxis::intradayDateLabelWidth(VPort* port) {
  Security* s = chart ? chart->getPrimarySecurity() : nullptr;
  // Bars of negative length are labelled with hours and minutes only, five characters, so a
  // shorter sample will do. Other bars take the full time and are measured with the date sample.
  if (!s || s->barLength >= 0) return dateLabelWidth(port);
  dragStream.clear();
  if (port) return textWidth(*port, "00/001");
  VPort own(this);
  if (!own.open()) return 0;
  fitAxisFont(own);
  const int32_t w = textWidth(own, "00/001");
  own.close();
  return w;
}

bool DateAxis::scrollCarryingMarks(int32_t bars, int32_t& dx) {
  // Marks that are out of date must be renewed before the scroll, or old positions would be
  // carried along.
  if (gridDue_) updateGridPositions();
  // The marks move with the pixels only while every bar has an x of its
  // own (a bar at least a pixel wide) and the walk stood on this view.
  const bool carry = lastWalkKnown_ && lastWalk_.first == firstDate.value && lastWalk_.originX == originX &&
                     lastWalk_.barOffset == barOffset && lastWalk_.bars == barCount && lastWalk_.p >= 1.0f &&
                     lastReach_ > 0 && !(chart && chart->pointFigurePlot);
  dx = scrollBars(bars);
  if (!carry) {
    lastWalkKnown_ = false;
    return false;
  }
  // x(i) after the scroll is x(i + bars) before it, moved by dx: exact,
  // since the bar offset stays a whole number.
  lastWalk_.first = firstDate.value;
  lastWalk_.originX = originX;
  lastWalk_.barOffset = barOffset;
  auto x = [&](int32_t i) {
    return int32_t(std::trunc((float(i) + barOffset) * lastWalk_.p)) + originX + lastWalk_.left;
  };
  // Marks pushed past either end are dropped: with 5 pixels a bar and a scroll of 3 bars, dx is
  // -15, so a mark at 100 goes to 85 and one at 10 is lost. Bars that have just come into view
  // have no marks until a walk covers them.
  const int32_t lo = x(0), hi = x(barCount - 1);
  std::vector<int32_t> kept;
  kept.reserve(gridMarks.size());
  for (int32_t m : gridMarks)
    if (m + dx >= lo && m + dx <= hi) kept.push_back(m + dx);
  gridMarks.swap(kept);
  return true;
}

// The strip where a label of a bar now left of the view can still show: up to the first bar's x
// plus the widest label, held within the client area. It is empty when no whole walk is
// remembered.
RECT DateAxis::leftEdgeAfterScroll() const {
  if (!lastWalkKnown_ || lastReach_ <= 0) return RECT{0, 0, 0, 0};
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const int32_t x0 = int32_t(std::trunc(barOffset * lastWalk_.p)) + originX + lastWalk_.left;
  return RECT{0, 0, std::clamp(x0 + lastReach_ + 2, 0, int32_t(c.right - c.left)), c.bottom - c.top};
}

int32_t DateAxis::barXFromEnd(int32_t bars, int32_t n) {
  if (n <= 0 || n >= bars) return 0;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  // No pixel is added to the width here. The walks add one because updateGridPositions hands them
  // a rectangle one pixel narrower than the client area, so both divide the same width.
  const float width = float(c.right - c.left) / float(std::max(bars - 1, 1));
  return int32_t(std::trunc((float(bars - n) + barOffset) * width)) + originX + c.left;
}

// ----- The walk --------------------------------------------------------------------------------

int16_t DateAxis::drawAxisLabels(VPort& port, VRectangle& rect, Date first, int32_t bars, float) {
  if (chart && chart->pointFigurePlot) {
    drawPointFigureLabels(&port, &rect);
    return 1;
  }
  return walk(port, rect, first, bars, true);
}

// Draws into the port handed in, or opens and closes one of its own. Only boxes with a month mark
// are labelled, January by its year and the other months by their initial. Answers 0 when there
// are no boxes to label or no font fits.
int16_t DateAxis::drawPointFigureLabels(VPort* given, VRectangle* givenRect) {
  PointFigurePlot* pf = chart ? chart->pointFigurePlot : nullptr;
  if (!pf || pf->failureCount() > 0 || pf->boxCount() <= 0) return 0;
  VPort own(this);
  VPort* port = given;
  if (!port) {
    if (!own.open()) return 0;
    port = &own;
  }
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const VRectangle area = givenRect ? *givenRect : VRectangle(0, 0, c.right - c.left, c.bottom - c.top);
  const bool output = chart->printing != 0;
  if (!output) {
    VBrush* old = port->useBrush(&backgroundBrush);
    port->fillRegion(&area);
    port->useBrush(old);
  }
  preferredHeight(*port, area.width(), area.height());
  VFont* kept = port->font();
  const int32_t L = fitAxisFont(*port);
  if (L < 0) {
    port->useFont(kept);
    return 0;
  }
  VFont* axisFont = port->font();
  const int32_t wx = textWidth(*port, "X");
  // Two thirds of the axis font's size, in whole points: 9 gives 180 / 30 = 6. Without an axis
  // font it is 5.
  VFont small("Small Fonts", axisFont ? (20 * axisFont->points()) / 30 : 5);
  if (axisFont) {
    small.bold(axisFont->bold());
    small.italic(axisFont->italic());
  }
  port->useFont(&small);
  int32_t sw = 0, sh = 0;
  port->textSize("91", &sw, &sh);
  port->useFont(axisFont);
  // Half the spare height centres the small digits in the row: a row of 15 and digits 9 high give
  // d2 = 3 and d4 = 1.
  const int32_t d2 = (L - sh) / 2, d4 = d2 / 2;
  const bool wasOpaque = port->enableBkColor(false);
  const int32_t top = area.top();
  int32_t previous = -1;
  char buf[16];
  PointFigurePlot::BoxMark mark;
  for (int32_t i = std::max(pf->firstShownBox(), 0); i < pf->boxCount(); ++i) {
    if (!pf->boxMark(i, mark) || !mark.monthMark) continue;
    const int32_t x = mark.centreX;
    // Marks closer than one "X" to the last one drawn are skipped: if that is 7 pixels wide, after
    // a mark at 100 the next possible one is at 108.
    if (x == previous || x <= previous + wx) continue;
    linePen.color(lineColor);
    port->usePen(&linePen);
    port->moveTo(x, top + L / 2);
    port->lineTo(x, top);
    linePen.color(foregroundColor);
    port->usePen(&linePen);
    if (mark.date.month() == 1) {
      std::snprintf(buf, sizeof buf, "%d", twoDigitYear(mark.date.year()));
      if (output) {
        port->wrtText(buf, x + d4 + 1, top + 1);
      } else {
        port->useFont(&small);
        port->wrtText(buf, x + d4 + 1, top + d2 + 1);
        port->useFont(axisFont);
      }
    } else {
      const std::string name = mark.date.monthName();
      port->wrtText(name.substr(0, 1).c_str(), x + 1, top + 1);
    }
    previous = x;
  }
  port->enableBkColor(wasOpaque);
  port->useFont(kept);
  if (port == &own) own.close();
  return 1;
}

void DateAxis::updateGridPositions() {
  gridDue_ = false;
  if (chart && chart->pointFigurePlot) return;
  VPort port(this);
  if (!port.open()) return;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  // One pixel less each way than the client area; the walk adds the pixel back to the width when
  // it computes the width of a bar.
  const VRectangle rect(0, 0, c.right - c.left - 1, c.bottom - c.top - 1);
  walk(port, rect, firstDate, barCount, false);
  port.close();
}

void DateAxis::settleGridMarks() {
  if (!gridDue_) return;
  // The panes paint before the axis: a paint of the axis that is due anyway
  // goes first, so that the bars are walked once for both.
  HWND h = hwnd();
  // UpdateWindow paints before it returns, and the walk of that paint clears gridDue_. Inside a
  // paint of the axis itself, or while printing, this is left out and the marks are made directly
  // below.
  if (h && !(chart && chart->printing) && !isPainting() && GetUpdateRect(h, nullptr, FALSE)) UpdateWindow(h);
  if (gridDue_) updateGridPositions();
}

void DateAxis::redrawDateRow() {
  VPort port(this);
  if (!port.open()) return;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const int32_t w = c.right - c.left, h = c.bottom - c.top;
  preferredHeight(port, w - 1, h - 1);
  const int32_t lh = fitAxisFont(port);
  port.close();
  // The second row starts one pixel under the first: a line height of 15 gives 16. When no font
  // fits, nearly the whole axis is redrawn.
  const int32_t y = lh < 0 ? 1 : lh + 1;
  const VRectangle r(0, y, w + 1, h + 1);
  redraw(&r);
}

int16_t DateAxis::walk(VPort& port, const VRectangle& rect, Date first, int32_t bars, bool drawing) {
  calendarSteps = 0;
  // Cleared before the early returns, so that a chart without records does not ask for the same
  // walk again and again.
  gridDue_ = false;
  ++walks;
  if (chart && chart->pointFigurePlot) return 1;
  if (!hasRecords()) return 0;
  Walk w{port, drawing, rect.left(), rect.top(), rect.width(), rect.height(), bars};
  w.atK = first;
  w.verticalGrid = chart && chart->showVerticalGrid;
  w.demarcationGrid = chart && chart->showDemarcationGrid;
  if (periodCode() == 'I') return walkIntraday(w);
  return walkDaily(w);
}

int16_t DateAxis::walkDaily(Walk& w) {
  VPort& port = w.port;
  preferredHeight(port, w.w, w.h);
  if (w.bars == 0) return 0;
  const char period = periodCode();
  Date d = w.atK;
  // A first date outside the trading days ends the walk before anything is drawn, and the marks of
  // the last walk stay.
  if (isDaily(period) && !d.isTradingDay(static_cast<TradingDayMask>(period))) return 1;
  port.enableBkColor(false);
  const int32_t n = w.bars - 1 == 0 ? 1 : w.bars - 1;
  w.p = float(w.w + 1) / float(n);
  VFont* kept = port.font();
  const int32_t L = fitAxisFont(port);
  if (L < 0) return 0;
  VFont* axisFont = port.font();
  const int32_t y = w.top;
  const bool output = chart && chart->printing;
  if (twoRows || output) w.line(*this, lineColor, w.left - 1, y + L, w.left + w.w + 1, y + L);
  // R is the top of the month text and r the end of the month ticks. They lie in the second row
  // when day numbers take the first, otherwise at the top of the axis.
  int32_t R = 0, r = 0;
  if (showDayNumbers) {
    R = y + L + 1;
    r = y + L;
  } else if (showMonthNames || showMonthAbbreviations || showMonthInitials || showYearsOnly) {
    R = y;
    r = y - 1;
  } else {
    R = y + L + 1;
    r = y + L;
  }
  // The small font for two-digit years.
  VFont small("Small Fonts", axisFont ? (20 * axisFont->points()) / 30 : 5);
  if (axisFont) {
    small.bold(axisFont->bold());
    small.italic(axisFont->italic());
  }
  port.useFont(&small);
  int32_t sw = 0, sh = 0;
  port.textSize("91", &sw, &sh);
  port.useFont(axisFont);
  const int32_t d2 = (L - sh) / 2, d4 = d2 / 2;

  // A paint of a strip (a live update's last bars) walks from the first bar
  // whose line or label can reach into it, when the axis stands as at the
  // last whole walk: the marks left of the strip are still those.
  const WalkKey key{w.atK.value, w.bars, originX, w.left, w.w, barOffset, w.p, period,
                    int16_t(showDayNumbers | showMonthNames << 1 | showMonthAbbreviations << 2 |
                            showMonthInitials << 3 | showYearsOnly << 4),
                    w.verticalGrid};
  // The bars walked: [from, to). Only the marks of those are made again;
  // the others stand from the last walk.
  int32_t from = 0, to = w.bars;
  // Only a screen paint narrows the clip; printing and measuring keep the open limits and cover
  // all bars. The reach is kept for leftEdgeAfterScroll, which has no port to measure with.
  if (w.drawing && isPainting() && !output) {
    const RECT e = exposed();
    w.clipLeft = e.left;
    w.clipRight = e.right;
    // The widest label the shown kinds can write, right of its bar.
    int32_t widest = textWidth(port, "0000");
    if (showDayNumbers) widest = std::max(widest, textWidth(port, "000"));
    if (showMonthNames) widest = std::max(widest, textWidth(port, "September"));
    else if (showMonthAbbreviations || showMonthInitials) widest = std::max(widest, textWidth(port, "WWW"));
    w.reach = widest + d4 + 2;
    lastReach_ = w.reach;
  }
  if (w.drawing && isPainting() && !output && lastWalkKnown_ && key == lastWalk_ && w.p > 0.0f) {
    const int32_t target = w.clipLeft - w.reach;
    if (target > w.left) {
      // The division only estimates the bar, and the loop corrects it with the exact x. For a
      // strip from 400, a reach of 60 and 5 pixels a bar, the target is 340, the estimate 68 - 1 =
      // 67, and the loop stops at bar 68.
      from = std::max(0, int32_t(std::floor(float(target - originX - w.left) / w.p - barOffset)) - 1);
      while (from < w.bars && w.x(*this, from) < target) ++from;
      if (from >= w.bars) from = 0;
    }
    // A bar right of the strip draws only right of its x.
    to = std::clamp(int32_t(std::floor(float(w.clipRight - originX - w.left) / w.p - barOffset)) + 1, from, w.bars);
    while (to > from && w.x(*this, to - 1) > w.clipRight) --to;
    while (to < w.bars && w.x(*this, to) <= w.clipRight) ++to;
  }
  // A whole walk writes straight into gridMarks and becomes the remembered view. A partial one
  // collects its marks apart, to be fitted in at the end, and leaves the remembered view as it is.
  const bool whole = from == 0 && to == w.bars;
  std::vector<int32_t> fresh;
  std::vector<int32_t>& marks = whole ? gridMarks : fresh;
  if (whole) {
    if (w.verticalGrid) gridMarks.clear();
    if (w.demarcationGrid) boundaryMarks.clear();
    lastWalk_ = key;
    lastWalkKnown_ = true;
  } else {
    step(d, from);
  }

  // The month of the bar before the first one walked, so that this first bar gets a month tick
  // only when a month really begins there, in a strip as in a whole walk.
  Date before = d;
  step(before, -1);
  int previousMonth = before.month();
  int32_t dpiX = port.pixelsPerInch();
  if (dpiX <= 0) dpiX = 96;
  const int32_t T = int32_t(96.0f / float(dpiX) * 5.0f);
  int32_t monthPixels = 0;
  if (isDaily(period)) {
    const int t = tradingDaysPerWeek(static_cast<TradingDayMask>(period));
    monthPixels = int32_t(float((t * 30) / 7 + t - 7) * w.p);
  } else if (period == 'W') {
    monthPixels = int32_t(4.0f * w.p);
  } else if (period == 'M') {
    monthPixels = int32_t(w.p);
  }
  // Decides whether the months between two Januaries get their short ticks when only years are
  // written.
  const bool wide = monthPixels > T;

  char buf[32];
  for (int32_t i = from; i < to; ++i) {
    const int32_t x = w.x(*this, i);
    if (showDayNumbers && d.dayOfWeek() == 1) {
      w.line(*this, lineColor, x, y, x, y + L / 2);
      // With day numbers shown the vertical grid follows the weeks; gridHere below then keeps the
      // month changes out of it.
      if (w.verticalGrid) marks.push_back(x);
      std::snprintf(buf, sizeof buf, "%d", d.day());
      w.text(*this, buf, x + 1, y);
    }
    const int month = d.month();
    // Yearly bars fall in the same month each time, so the comparison alone would miss them and
    // the period is asked as well.
    if (month != previousMonth || period == 'Y') {
      previousMonth = month;
      const bool january = month == 1;
      const bool gridHere = w.verticalGrid && !showDayNumbers;
      if (showMonthNames || showMonthAbbreviations || showMonthInitials) {
        w.line(*this, lineColor, x, r + L / 2, x, r);
        if (gridHere) marks.push_back(x);
        const std::string name = d.monthName();
        if (showMonthNames || showMonthAbbreviations) {
          if (january) {
            std::snprintf(buf, sizeof buf, "%d", d.year());
            w.text(*this, buf, x + 1 + d4, R + d2);
          } else {
            w.text(*this, showMonthNames ? name.c_str() : name.substr(0, 3).c_str(), x + 1, R);
          }
        } else if (january) {
          std::snprintf(buf, sizeof buf, "%d", twoDigitYear(d.year()));
          // The small font is needed only for writing; a walk that just collects marks leaves the
          // port's font alone.
          if (w.drawing) port.useFont(&small);
          w.text(*this, buf, x + 1 + d4, R + d2);
          if (w.drawing) port.useFont(axisFont);
        } else {
          w.text(*this, name.substr(0, 1).c_str(), x + 1, R);
        }
      } else if (showYearsOnly) {
        if (january) {
          if (gridHere) marks.push_back(x);
          std::snprintf(buf, sizeof buf, "%d", twoDigitYear(d.year()));
          w.text(*this, buf, x + 1, R + d2);
          w.line(*this, lineColor, x, r + L / 2, x, r);
        } else if (wide) {
          w.line(*this, lineColor, x, r + (L / 2) / 2, x, r);
        }
      }
    }
    if (i + 1 < to) step(d, 1);
  }
  // Replaces the marks of the walked bars and keeps those on either side. gridMarks runs from left
  // to right, which the binary search relies on: with marks at 10, 60 and 110 and a strip from 50
  // to 100, only the 60 is exchanged.
  if (!whole && w.verticalGrid) {
    const int32_t x0 = w.x(*this, from);
    const auto lo = std::lower_bound(gridMarks.begin(), gridMarks.end(), x0);
    const auto hi = to < w.bars ? std::lower_bound(lo, gridMarks.end(), w.x(*this, to)) : gridMarks.end();
    gridMarks.insert(gridMarks.erase(lo, hi), fresh.begin(), fresh.end());
  }
  port.useFont(kept);
  return 1;
}

// Labels stand S bars apart and grid lines G bars apart, with G a divisor of S so that labels fall
// on grid lines. Both are counted from the chart's calendar start and not from the left edge, so
// they stay with their bars when the view scrolls. Dates are stepped from label to label, not bar
// by bar.
int16_t DateAxis::walkIntraday(Walk& w) {
  VPort& port = w.port;
  const Date first = w.atK;
  if (w.bars == 0 || !first.valid || first.value == 0) return 0;
  Security* primary = chart ? chart->getPrimarySecurity() : nullptr;
  w.zone = labelZone();
  const int32_t weight = primary ? primary->barLength : 0;
  preferredHeight(port, w.w, w.h);
  const int32_t n = w.bars - 1 == 0 ? 1 : w.bars - 1;
  w.p = float(w.w + 1) / float(n);
  VFont* kept = port.font();
  const int32_t L = fitAxisFont(port);
  if (L < 0) return 0;
  w.lineHeight = L;
  const int32_t y = w.top;
  port.enableBkColor(false);
  if (twoRows || (chart && chart->printing)) w.line(*this, lineColor, w.left - 1, y + L, w.left + w.w + 1, y + L);
  if (w.verticalGrid) gridMarks.clear();
  if (w.demarcationGrid) boundaryMarks.clear();

  w.dateWidth = dateLabelWidth(&port);
  const int32_t labelWidth = intradayDateLabelWidth(&port);
  // Bars per label or grid step. A view of very many bars a pixel would ask
  // for steps past any count of bars; they are held where the phase
  // arithmetic below cannot overflow.
  auto barsPer = [&](double pixels) {
    return w.p > 0.0f ? int32_t(std::min(pixels / double(w.p), double(1 << 24))) : (1 << 24);
  };
  // The bars one label covers, rounded up: a label of 46 pixels at 2 pixels a bar gives 23 + 1 =
  // 24.
  int32_t S = w.p < float(labelWidth) ? barsPer(labelWidth) + 1 : 1;
  const double g = std::max(double(port.pixelsPerInch()) * 0.1, 10.0);
  int32_t G = 1;
  if (double(w.p) < g) {
    const int32_t m = barsPer(g) + 2;
    S = std::max(S, m);
    G = S;
    // G becomes a divisor of S no smaller than m, the least grid step: S = 24 and m = 7 give 8.
    // When S is far above m, trying every number could take millions of rounds, so only 12 down to
    // 2 parts are tried and G stays at S if none fits.
    if (S - m > 50) {
      for (int32_t k = 12; k >= 2; --k)
        if (S % k == 0 && S / k >= m) {
          G = S / k;
          break;
        }
    } else {
      for (int32_t k = m; k <= S; ++k)
        if (S % k == 0) {
          G = k;
          break;
        }
    }
  }
  const int32_t F = chart && chart->calendarStart.valid ? periodsBetween(first, chart->calendarStart, 0) : 0;
  const int32_t P = chart ? chart->labelPhase : 0;
  // In 64 bits: F is the largest count when the first date is not known.
  const int64_t F64 = F;
  // The distance to the next bar whose count from the calendar start matches the phase: with G =
  // 5, P = 0 and F = 7 it is 5 - 12 % 5 = 3, and bar 7 + 3 = 10 is a multiple of 5. When F is
  // itself a multiple, the result is G and not 0.
  const int32_t firstGrid = G == 1 ? 0 : int32_t(G - ((F64 + G - P % G) % G));
  const int32_t firstLabel = S == 1 ? 0 : int32_t(S - ((F64 + S - P % S) % S));
  const int32_t blank = chart ? chart->getLeadingBlankBars() : 0;
  // Lets marks begin shortly before the first real bar, less than one grid step into the blank
  // ones: 10 blank bars, F = 7, G = 5 and P = 0 give 10 - 23 % 5 = 7.
  w.lowerBound = int32_t(blank - ((blank + F64 + (G - P % G) + 1) % G));

  // The grid needs only bar numbers, so it costs no calendar steps however many bars are shown.
  if (w.verticalGrid)
    for (int32_t j = firstGrid; j < w.bars; j += G)
      if (j >= w.lowerBound) gridMarks.push_back(w.x(*this, j));

  const SESSION_INFO* session = primary ? primary->sessionRecord() : nullptr;
  const HOLIDAYS_INFO* holidays = primary ? primary->holidayList() : nullptr;
  Date before = first;
  step(before, -1);
  w.previousWeekday = before.dayOfWeek(w.zone);
  w.atK = first;
  Date at = first;
  if (firstLabel > 0) step(at, firstLabel);
  int32_t j = firstLabel;
  int32_t k = 0;
  for (; j < w.bars; j += S) {
    if (j >= w.lowerBound && showTimes && w.drawing) {
      const int32_t x = w.x(*this, j);
      w.line(*this, lineColor, x, y, x, y + L / 2);
      const char* label = nullptr;
      if (weight >= 0) {
        label = at.format("%X", w.zone);
      } else {
        // These bars are labelled by their end: the last second of the period plus one, so a bar
        // ending at 10:29:59 reads 10:30. A copy is used because the walk goes on from the bar's
        // own date.
        Date end = at;
        end.setToLastSecondOfPeriod(weight, session, holidays);
        end.value += 1;
        label = end.format("%H:%M", w.zone);
      }
      w.text(*this, label, x + 1, y);
    }
    if (showDates && at.dayOfWeek(w.zone) != w.previousWeekday) {
      dayChanges(w, std::max(k, 0), j, at);
    }
    // atK and k move together: dayChanges starts from atK and takes it to be the date of bar k.
    w.atK = at;
    k = j;
    if (j + S < w.bars) step(at, S);
  }
  if (showDates && j > w.bars) {
    // The day changes after the last label, up to the end of the view.
    Date next = w.atK;
    // The loop does not step past the view, so the date of bar j is made here from bar k. If the
    // view held no label, k is still 0 and atK the first date.
    step(next, j - k);
    if (next.dayOfWeek(w.zone) != w.previousWeekday) dayChanges(w, k, j, next);
  }
  port.useFont(kept);
  return 1;
}

// Marks each bar after k, up to j, on which a new day begins. atK must be the date of bar k and
// atJ that of bar j. Stretches of up to 100 bars are stepped one by one; longer ones are halved,
// so that 1000 bars take about ten probes for each day change.
void DateAxis::dayChanges(Walk& w, int32_t k, int32_t j, const Date& atJ) {
  const int32_t keyJ = dayKey(atJ, w.zone);
  Date d = w.atK;
  while (k <= j && k < w.bars) {
    // Bar k already lies on the day of bar j, so no change is left between them.
    if (dayKey(d, w.zone) == keyJ) {
      k = j;
      d = atJ;
      break;
    }
    if (j - k <= 100) {
      step(d, 1);
      ++k;
      const int weekday = d.dayOfWeek(w.zone);
      if (weekday != w.previousWeekday) {
        w.previousWeekday = weekday;
        if (k < w.bars) markDay(w, k, d);
      }
    } else {
      // The first bar whose day differs from the one at k.
      const int32_t keyK = dayKey(d, w.zone);
      // The bar at lo is always on the day of bar k and the bar at hi on a later one, which holds
      // at the start because the test above failed. They close in until they are neighbours, and
      // hi is then the first bar of the next day, with its date in found.
      int32_t lo = 0, hi = j - k;
      Date found = atJ;
      while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        Date t = d;
        step(t, mid);
        if (dayKey(t, w.zone) == keyK) {
          lo = mid;
        } else {
          hi = mid;
          found = t;
        }
      }
      k += hi;
      d = found;
      w.previousWeekday = d.dayOfWeek(w.zone);
      if (k < w.bars) markDay(w, k, d);
    }
  }
  // The caller compares its next label with this weekday, so it has to be the day the search ended
  // on.
  w.previousWeekday = d.dayOfWeek(w.zone);
}

// Writes the date with its tick where a day begins and, with the demarcation grid on, records the
// boundary. Days before lowerBound get neither.
void DateAxis::markDay(Walk& w, int32_t k, const Date& d) {
  if (k < w.lowerBound) return;
  const int32_t x = w.x(*this, k);
  const int32_t L = w.lineHeight, y = w.top;
  if (boundaryMarks.empty() || w.previousDateLabelX + w.dateWidth < x) {
    w.line(*this, lineColor, x, y + L + (L / 2) / 2, x, y + L);
    if (w.drawing) w.text(*this, d.format("%x", w.zone), x + 1, y + L);
    // Moved only when a date is really written, so the next one is measured from the last visible
    // label: after one at 100 with a width of 60, the next needs an x above 160.
    w.previousDateLabelX = x;
  }
  // Recorded even when the date text was left out for lack of room, so crowded days keep their
  // boundary lines.
  if (w.demarcationGrid) boundaryMarks.push_back(x);
}
