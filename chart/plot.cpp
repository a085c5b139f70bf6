/*
 * Holds what plots share whatever they draw: the security and its span of dates, colours and pen,
 * selection state, alert kinds and the archive record. A security fixes the span, getVisibleRange
 * turns the view into record indexes, and barColumns and scaleToPixels turn records and values
 * into pixels. On screen, highlight and erase call draw with changed pens or colours, and rely on
 * xorShown and marksShown to tell what is currently painted. Code that changes the colour, width
 * or pattern must call syncPen before drawing. The record is read back in exactly the order in
 * which it was written.
 */
#include "chart/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <utility>

#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"

VCL_REGISTER(Plot, VObject);

namespace {

constexpr int kCopyPen = 13;  // R2_COPYPEN
constexpr int kXorPen = 7;    // R2_XORPEN
constexpr int kMaskNotPen = 3;  // R2_MASKNOTPEN

// Setters that report an earlier state give -1 for on, although the fields themselves store 1.
int16_t flag(bool v) { return v ? int16_t(-1) : int16_t(0); }

// Both are marker values stored as they are, so comparing floats for equality is intended.
bool missingOrInvalid(float v) { return v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT; }

// An index outside the array reads as missing, so arrays of different lengths can be compared
// without a range check at the call.
float valueOf(const DataArray* a, int32_t i) {
  return (i < 0 || i >= a->count()) ? MISSING_VALUE_FLOAT : a->valueAt(i);
}

}  // namespace

Plot::Plot() { initDefaults(); }

// Starts from the defaults and then overrides them. The four saved colours are filled in the order
// of saveColors (color2, color, color4, color3), so that restoring them without an earlier save
// gives these same colours.
Plot::Plot(Security* s, COLORREF c, int32_t pattern, int32_t width, COLORREF c3, const VStream* title, int32_t mode) {
  initDefaults();
  color = color2 = c;
  savedColors[0] = savedColors[1] = c;
  color4 = savedColors[2] = kYellow;
  color3 = savedColors[3] = c3;
  linePattern = pattern;
  lineWidth = width;
  scaleMode = mode;
  syncPen();
  percent = 0.0f;
  displacement = 0;
  takeSecurity(s);
  spareCount = 0;
  name = "";
  if (title) name = std::string_view(title->gets() ? title->gets() : "");
  monochromeOn = erasing = greyedOn = 0;
  transparent = 1;
}

// Owned are ownedObject, released through its own free, and the font. The security, the pane and
// the parent are merely referred to and stay untouched.
Plot::~Plot() {
  if (ownedObject) ownedObject->free();
  ownedObject = nullptr;
  delete font;
  font = nullptr;
}

bool Plot::free() {
  // Nothing may touch the plot after this call.
  delete this;
  return true;
}

// For a plot under construction: ownedObject is overwritten without being freed, so calling this
// on a live plot would lose it.
void Plot::initDefaults() {
  resetSignalMark();
  ownedObject = nullptr;
  spareValue = 1;
  securityIndex = -1;
  projectionLocked = 0;
  projection = 0;
  scaleMode = 1;
  graphWindow = nullptr;
  security = nullptr;
  color = color2 = color3 = kWhite;
  color4 = kYellow;
  savedColors[0] = savedColors[1] = savedColors[3] = kWhite;
  savedColors[2] = kYellow;
  linePattern = 0;
  style = 1;
  lineWidth = 1;
  syncPen();
  spareShortA = spareShortB = 0;
  drawRange[0] = drawRange[1] = drawRange[2] = 0;
  recordCount = 0;
  spareCount = 0;
  transparent = 1;
  plotId = -1;
  period = 'D';
  percent = 0.0f;
  displacement = 0;
  alertKinds.reset();
  setAlertKind(1, true);
  setAlertKind(2, true);
  noPane = 0;
  firstCheck = 1;
  lastSignalIndex = -1000;
  parent = nullptr;
  placed = 1;
  erasing = selected = marksShown = monochromeOn = greyedOn = xorShown = 0;
  arrayDrawFlag = 1;
  name = "";
  // A zero date stands for no change to repaint, as in firstChangeWalk.
  changedFrom = Date(DateValue(0));
}

// The pen is a copy of these three fields. Setters that change one of them call this, while
// restoreColors leaves it to its caller.
void Plot::syncPen() { pen.set(color, lineWidth, linePattern); }

// ----- The data span ------------------------------------------------------------------------------

void Plot::takeSecurity(Security* s) {
  // Set before the dates are worked out, because addPeriods below counts by this security.
  security = s;
  if (s) {
    startDate = s->recordCount > 0 ? s->recordDate(0) : s->startDate();
    recordCount = s->recordCount;
    period = static_cast<char>(s->period);
    // Monthly and yearly spans begin on the first day of their period, whatever day the first
    // record carries.
    if (period == 'M') startDate.setToFirstDayOfMonth();
    else if (period == 'Y') startDate.setToFirstDayOfYear();
  } else {
    recordCount = 0;
    period = 'D';
  }
  endDate = startDate;
  // The last record lies count - 1 periods after the first: 250 daily records end 249 periods
  // after the start. With no records the count passed is -1.
  addPeriods(&endDate, recordCount - 1, period);
}

Security* Plot::setSecurity(Security* s) {
  // The old security is returned and not released.
  Security* old = security;
  takeSecurity(s);
  // takeSecurity has just reset both dates to the plain span, so the displacement is applied to
  // them again; the record count stays as it is.
  if (displacement != 0) {
    addPeriods(&startDate, displacement, period);
    addPeriods(&endDate, displacement, period);
  }
  return old;
}

GraphWindow* Plot::setGraphWindow(GraphWindow* window) {
  GraphWindow* old = std::exchange(graphWindow, window);
  if (window && window->getChart()) period = window->getChart()->period;
  // A check made while there was no pane left noPane set; it is made up for now.
  if (noPane) checkLiveBar();
  return old;
}

void Plot::checkLiveBar() {
  noPane = graphWindow ? 0 : 1;
  Chart* c = graphWindow ? graphWindow->getChart() : nullptr;
  if (!c || c->hasBatchSettings) return;
  // A plot without a security of its own goes by its parent's.
  Security* s = security ? security : (parent ? parent->getSecurity() : nullptr);
  if (s && (s->loadFlags & LOAD_RT_LIVE) && !(s->loadFlags & LOAD_RT_NO_UPDATES)) invalidateLastBar();
}

int16_t Plot::isReady() {
  // With no security there is nothing to wait for.
  if (isAlwaysReady() || !security) return 1;
  return security->isLoaded ? 1 : 0;
}

// ----- Drawing helpers -----------------------------------------------------------------------------

void BarColumns::columns(int32_t begin, int32_t end, std::vector<Column>& out) const {
  // Fills out with the first record of each pixel column and its x, then a closing entry {end, 0}
  // whose x means nothing. A column thus runs from its own record up to the next entry's. An empty
  // range gives an empty list without the closing entry.
  out.clear();
  if (begin >= end) return;
  if (walksByRounding(begin, end)) {
    // Room for about one entry per pixel: 1000 records at 0.2 pixels each reserve 202.
    out.reserve(size_t(float(end - begin) * step + 2.0f));
    forEachColumn(begin, end, [&out](int32_t k, int32_t, int32_t x) { out.push_back({k, x}); });
    out.push_back({end, 0});
    return;
  }
  // At half a pixel a record or less, jumping from column to column beats mapping every record; at
  // 0.25, four records share one column.
  if (!(step > 0.5f)) {
    for (int32_t k = begin; k < end; k = nextColumn(k, end)) out.push_back({k, x(k)});
    out.push_back({end, 0});
    return;
  }
  // Few records a column: mapping each is cheapest (x never falls).
  out.reserve(size_t(end - begin) + 1);
  int32_t at = x(begin);
  out.push_back({begin, at});
  for (int32_t k = begin + 1; k < end; ++k) {
    const int32_t xk = x(k);
    if (xk != at) out.push_back({k, at = xk});
  }
  out.push_back({end, 0});
}

// Binary search for the first record whose x is at least the given one, or end if there is none.
// It depends on x never falling as the index grows. With x values 0, 0, 1, 1, 2, 2, 3, 3, asking
// for 2 gives record 4.
int32_t BarColumns::firstReaching(int32_t at, int32_t end) const {
  int32_t lo = 0, hi = end;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (x(mid) >= at) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Gives the horizontal extent that needs painting, widened by the margin on both sides: a clip box
// of 100 to 200 with margin 5 gives 95 to 205. A clip region of several pieces counts as its
// bounding box. On false (no port, no handle, an empty region or an error) left and right are not
// written.
bool clipSpanOf(VPort* port, int32_t margin, int32_t& left, int32_t& right) {
  RECT box{0, 0, 0, 0};
  if (!port || !port->getHndl()) return false;
  const int kind = GetClipBox(port->getHndl(), &box);
  if (kind != SIMPLEREGION && kind != COMPLEXREGION) return false;
  left = box.left - margin;
  right = box.right + margin;
  return true;
}

// Finds the first record after k that lies in a later column, or end. The estimate may be off by a
// record, and the two loops then settle it against x itself, so the result does not depend on the
// float arithmetic.
int32_t BarColumns::nextColumn(int32_t k, int32_t end) const {
  const int32_t at = x(k);
  int32_t j = k + 1;
  if (step > 0.0f && step < 1.0f) {
    // Where the rounded position passes k's, then a step back or on for
    // float rounding; x never falls as k grows.
    const float rounded = std::trunc(float(k + wholeBars) * step + 0.5f);
    // With step 0.25 and no whole bars, k = 0 rounds to 0 and the guess is ceil(0.5 / 0.25) = 2; k
    // = 2 rounds to 1 and gives 6.
    const float guess = std::ceil((rounded + 0.5f) / step) - float(wholeBars);
    // Compared with end before the cast, so a huge estimate never reaches the integer conversion.
    if (guess > float(j)) j = guess < float(end) ? static_cast<int32_t>(guess) : end;
    while (j > k + 1 && x(j - 1) > at) --j;
  }
  while (j < end && x(j) <= at) ++j;
  return j;
}

BarColumns Plot::barColumns(const VRectangle& area, int32_t barsShown, float lead, float scale) const {
  BarColumns c;
  c.left = area.x();
  c.lead = lead;
  // The first and last bar stand at the edges, so there is one gap fewer than bars: a width of 399
  // with 101 bars gives 400 / 100 = 4 pixels a bar. A single bar would divide by zero, hence the
  // 1.
  const int32_t divisor = barsShown - 1 == 0 ? 1 : barsShown - 1;
  c.step = float(area.width() + 1) / float(divisor);
  // The pane's scroll origin applies at scale 1 alone; other scales keep the defaults of
  // BarColumns.
  if (graphWindow && scale == 1.0f) graphWindow->getOrigin(c.originX, c.wholeBars);
  return c;
}

bool Plot::paintingSuspended() const {
  // A plot without a pane or chart is never held back.
  const Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  return chart && !chart->paintingEnabled;
}

bool Plot::drawingOffScreen() const {
  const Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  return chart && chart->printing;
}

void Plot::drawAttachedShapes(VPort* port) {
  if (markers && graphWindow) graphWindow->drawShapes(markers, R2_COPYPEN, port, false);
}

// ----- Period arithmetic --------------------------------------------------------------------------

namespace {

// The last count of bars between two dates by a security's pure date
// arithmetic (not intraday, no skipped records): the plots of a pane ask
// the same question in a row whenever the view moves.
struct PeriodsMemo {
  // The fields before the answer are the complete key. The security's own period is among them
  // because it can matter to the count while the pointer stays the same.
  const Security* security = nullptr;
  int16_t securityPeriod = 0;
  DateValue a = 0, b = 0;
  int16_t aSequence = 0, bSequence = 0;
  TimeZoneCode aZone = 0, bZone = 0;
  PeriodCode period = 0;
  TimeZoneCode zone = 0;
  int32_t answer = 0;
};
// One entry per thread, so it needs no lock.
thread_local PeriodsMemo t_memo;

int32_t securityPeriodsBetween(const Security* s, const Date& a, const Date& b, PeriodCode p, TimeZoneCode zone) {
  // Counts that depend on the records, with skipped or intraday bars, are not kept, since the
  // records can change while the key stays equal. Period code 0 on an intraday security is treated
  // as intraday too.
  const bool pure = !s->skipEmpty && p != PERIOD_INTRADAY && !(p == 0 && s->period == PERIOD_INTRADAY);
  if (!pure) return s->periodsBetween(a, b, p, zone);
  PeriodsMemo& m = t_memo;
  if (m.security == s && m.securityPeriod == s->period && m.a == a.value && m.b == b.value &&
      m.aSequence == a.sequence && m.bSequence == b.sequence && m.aZone == a.zone && m.bZone == b.zone &&
      m.period == p && m.zone == zone)
    return m.answer;
  // The count is worked out before the assignment, so the entry never holds a new key with an old
  // answer.
  m = PeriodsMemo{s,       s->period, a.value, b.value, a.sequence, b.sequence,
                  a.zone,  b.zone,    p,       zone,    s->periodsBetween(a, b, p, zone)};
  return m.answer;
}

}  // namespace

// Counts from b to a, so the result is positive when a is the later date: a three bars after b
// gives 3. The security's calendar is used first, then the chart's, then plain date arithmetic. A
// letter of 0 means the plot's own period.
int32_t Plot::periodsBetween(const Date* a, const Date* b, char letter, TimeZoneCode zone) {
  const PeriodCode p = static_cast<PeriodCode>(letter ? letter : period);
  if (security) return securityPeriodsBetween(security, *a, *b, p, zone);
  if (graphWindow && graphWindow->getChart()) return graphWindow->getChart()->periodsBetween(*a, *b, p, zone);
  // Intraday bars cannot be counted without a security or chart, so the answer is 0.
  if (p == PERIOD_INTRADAY) return 0;
  Date from = *b;
  return from.periodUnitsBetween(*a, p, zone);
}

// Looks for a calendar in the same order as periodsBetween. An intraday date with neither security
// nor chart is left unchanged.
void Plot::addPeriods(Date* d, int32_t n, char letter, TimeZoneCode zone) {
  const PeriodCode p = static_cast<PeriodCode>(letter ? letter : period);
  if (security) return security->addPeriods(*d, n, p, zone);
  if (graphWindow && graphWindow->getChart()) return graphWindow->getChart()->addPeriods(*d, n, p, zone);
  if (p != PERIOD_INTRADAY) d->addPeriodUnits(n, p, zone);
}

void Plot::subPeriods(Date* d, int32_t n, char letter, TimeZoneCode zone) {
  const PeriodCode p = static_cast<PeriodCode>(letter ? letter : period);
  if (security) return security->subPeriods(*d, n, p, zone);
  if (graphWindow && graphWindow->getChart()) return graphWindow->getChart()->subPeriods(*d, n, p, zone);
  if (p != PERIOD_INTRADAY) d->subPeriodUnits(n, p, zone);
}

bool Plot::getVisibleRange(const Date* firstShown, int32_t barsShown, int32_t* first, int32_t* last,
                           float* leadBars) {
  // The three results are not written in this case; in the others they are, even when the answer
  // is false.
  if (barsShown <= 0) return false;
  const char letter = graphWindow && graphWindow->getChart() ? graphWindow->getChart()->period : period;
  // Positive when the view starts before the data. If the data starts 3 bars into the view, n is
  // 3, leadBars 3 and first 0; if the view starts 20 bars into the data, n is -20 and first 20.
  const int32_t n = periodsBetween(&startDate, firstShown, letter);
  if (*firstShown < startDate) {
    *leadBars = float(n);
    *first = 0;
    // The first record sits n bars into the view: the view's right edge is
    // n records sooner.
    *last = lastInView(-int64_t(n), barsShown, recordCount - 1);
  } else {
    *first = -n;
    *leadBars = 0.0f;
    *last = lastInView(*first, barsShown, recordCount - 1);
  }
  // False when the view and the records do not overlap.
  return *last >= *first && *first >= 0 && *last >= 0;
}

// Measures from the top: in a height of 200 with a range of 100 to 120, the value 110 gives 200 -
// 10 * 200 / 20 = 100, and 120 gives 0. Values outside the range give positions outside the
// height.
int32_t Plot::scaleToPixels(float value, int32_t height) const {
  float hi = 0.0f, lo = 0.0f;
  if (graphWindow) {
    hi = graphWindow->rangeHigh;
    lo = graphWindow->rangeLow;
    // Only the range is converted to logarithms here, so on this scale the caller passes a value
    // that is already a logarithm. Limits of 1 or less become 0.
    if (graphWindow->getScaleType() == 1) {
      hi = hi > 1.0f ? std::log(hi) : 0.0f;
      lo = lo > 1.0f ? std::log(lo) : 0.0f;
    }
  }
  float span = hi - lo;
  // A flat range, or a plot without a pane, would divide by zero.
  if (span == 0.0f) span = 1.0f;
  return static_cast<int32_t>(float(height) - (value - lo) * float(height) / span);
}

// The walk of findFirstChange over the old values as oldAt(i) gives them.
template <class OldAt>
void Plot::firstChangeWalk(const DataArray* now, const Date& oldStart, int32_t oldCount, OldAt oldAt, const Date* from,
                           const Date* to, char letter) {
  // Beyond the old array the value is missing, so oldAt is never asked for an index it does not
  // have.
  auto old = [&](int32_t i) { return (i < 0 || i >= oldCount) ? MISSING_VALUE_FLOAT : oldAt(i); };
  int32_t i = std::max(0, periodsBetween(from, &oldStart, letter));
  // Both ends count: from bar 5 to bar 7 there are 3 bars to compare.
  int32_t remaining = periodsBetween(to, from, letter) + 1;
  if (remaining <= 0) return;
  int32_t forward = 0;
  bool differs = false;
  while (i < now->count() && i < oldCount) {
    if (valueOf(now, i) != old(i)) {
      differs = true;
      break;
    }
    // The date moves in step with the index, so that on leaving the loop changedFrom names the bar
    // at i.
    addPeriods(&changedFrom, 1, letter);
    ++forward;
    ++i;
    if (--remaining == 0) break;
  }
  if (!differs && remaining != 0) {
    // Both arrays end together without a difference, so nothing needs repainting. If just one has
    // ended, changedFrom stays at the first bar that the other has in addition.
    if (i >= now->count() && i >= oldCount) {
      changedFrom = Date(DateValue(0));
      return;
    }
  }
  if (differs && i > 0 && missingOrInvalid(old(i - 1))) {
    // A difference next to a gap: repaint from the last valid value before it.
    subPeriods(&changedFrom, 2, letter);
    // Walks back over the gap: with a difference at bar 10 and missing values at 7, 8 and 9, it
    // starts at 8, passes 7 and stops at 6. The test against forward keeps these further steps
    // from passing the start of the comparison.
    int32_t back = 2, k = i - 2;
    while (back < forward && k >= 0 && missingOrInvalid(old(k))) {
      subPeriods(&changedFrom, 1, letter);
      ++back;
      --k;
    }
  }
  // When every bar in the range was equal, the date has run one bar past its end; that is turned
  // into the zero date for no change.
  if (changedFrom.value != 0 && changedFrom > *to) changedFrom = Date(DateValue(0));
}

void Plot::findFirstChange(const DataArray* now, const DataArray* old, const Date* from, const Date* to,
                           char letter) {
  // Set before the early return: when the arrays begin on different dates they cannot be compared
  // bar by bar, and everything from this date on counts as changed.
  if (from) changedFrom = *from;
  if (!now || !old || now->startDate().value != old->startDate().value || !from || !to) return;
  firstChangeWalk(now, old->startDate(), old->count(), [old](int32_t i) { return old->valueAt(i); }, from, to,
                  letter);
}

// Compares with an old state of which just the rewritten end was kept. Bars before old.first are
// taken as unchanged and read from the new array; with first at 95, bar 97 reads values[2]. The
// tail must therefore hold count - first values.
void Plot::findFirstChange(const DataArray* now, const RewrittenTail& old, const Date* from, const Date* to,
                           char letter) {
  if (from) changedFrom = *from;
  if (!now || !from || !to) return;
  firstChangeWalk(
      now, now->startDate(), old.count,
      [&](int32_t i) { return i < old.first ? now->valueAt(i) : old.values[size_t(i - old.first)]; }, from, to,
      letter);
}

// ----- Selection and drawing ------------------------------------------------------------------------

int16_t Plot::setSelected(int16_t on, int32_t, VPort* port, VRectangle* area, const Date& firstShown,
                          int32_t barsShown, float scale) {
  selected = on ? 1 : 0;
  // Draws when what is on screen differs from what is wanted, so repeating a call with the marks
  // already right paints nothing.
  if ((on && !marksShown) || (!on && marksShown)) drawSelectionMarks(port, area, firstShown, barsShown, scale);
  return 0;
}

// Changes the flags without painting, for use when the screen is brought in line by other means.
// With marksOnly the selection itself stays.
int16_t Plot::setSelectionFlags(int16_t on, int16_t marksOnly) {
  const int16_t was = flag(selected);
  marksShown = on ? 1 : 0;
  if (!marksOnly) selected = on ? 1 : 0;
  return was;
}

// Paints one step of the plot's life on screen: 0 draws it normally, 1 erases it, 2 and 3 put the
// marks up and take them down, 4 and 5 do the same for the exclusive-or image. Codes 2, 3 and 4
// check their flag first, because drawing twice in exclusive-or would undo the first.
void Plot::highlight(int32_t code) {
  if (!graphWindow) return;
  // Handled before a port is opened here, since the nested calls and erase open their own.
  if (code == 1) {
    if (xorShown) highlight(5);
    if (marksShown) highlight(3);
    erase(1);
    return;
  }
  VPort p(graphWindow);
  if (!p.open()) return;
  RECT c{0, 0, 0, 0};
  graphWindow->getClientRel(c);
  VRectangle area(0, 0, c.right - c.left, c.bottom - c.top);
  const Date first = graphWindow->getFirstDate();
  const int32_t bars = graphWindow->getBarsShown();
  // The same drawing shows the marks and removes them, as exclusive-or restores the pixels the
  // second time.
  auto marks = [&] {
    p.rule(kXorPen);
    drawSelectionMarks(&p, &area, first, bars, 1.0f);
    p.rule(kCopyPen);
  };
  switch (code) {
    case 0:
      p.rule(kCopyPen);
      draw(&p, &area, first, bars, 1.0f);
      break;
    case 2:
      if (!marksShown) {
        marks();
        marksShown = 1;
      }
      break;
    case 3:
      if (marksShown) {
        marks();
        marksShown = 0;
      }
      break;
    case 4:
      if (!xorShown) {
        xorShown = 1;
        p.rule(kXorPen);
        draw(&p, &area, first, bars, 1.0f);
      }
      break;
    case 5:
      // An exclusive-or image goes away by drawing it again. A plot painted normally is instead
      // masked out, which clears the pen's colour bits: a pixel of 0xFF0000 under a pen of
      // 0xFF0000 becomes 0.
      p.rule(xorShown ? kXorPen : kMaskNotPen);
      xorShown = 0;
      draw(&p, &area, first, bars, 1.0f);
      break;
    default:
      draw(&p, &area, first, bars, 1.0f);
      break;
  }
  // The port holds a painter on the window's backing image: let it go.
  p.close();
}

// Removes the plot by drawing it once more in the background colour. What lay beneath is not
// brought back, so overlapping plots need a repaint.
int16_t Plot::erase(int32_t) {
  if (!graphWindow) return 0;
  // Exclusive-or images must go first: they can be undone only while the pixels beneath them are
  // unchanged.
  if (xorShown) highlight(5);
  if (marksShown) highlight(3);
  erasing = 1;
  VPort p(graphWindow);
  p.open();
  RECT c{0, 0, 0, 0};
  graphWindow->getClientRel(c);
  VRectangle area(0, 0, c.right - c.left - 1, c.bottom - c.top - 1);
  // draw reads its colours from the members, so they are swapped for the background and put back
  // afterwards, with syncPen after both steps.
  const COLORREF c1 = color, c2 = color2, c3 = color3;
  const int32_t pattern = linePattern;
  const COLORREF back = graphWindow->getBackgroundColor();
  color = color3 = back;
  // For labels alone the second colour is replaced as well.
  if (dynamic_cast<LabelStudy*>(this)) color2 = back;
  linePattern = 0;
  syncPen();
  draw(&p, &area, graphWindow->getFirstDate(), graphWindow->getBarsShown(), 1.0f);
  color = c1;
  color2 = c2;
  color3 = c3;
  linePattern = pattern;
  syncPen();
  erasing = 0;
  p.close();
  return 1;
}

// ----- Ranges -----------------------------------------------------------------------------------

int16_t Plot::setVerticalRange(float low, float high) {
  rangeLow = low;
  rangeHigh = high;
  return 1;
}

int16_t Plot::getGridSpacing(int32_t* step, int32_t* a, int32_t* b) {
  const float span = rangeHigh - rangeLow;
  // A range upside down by more than a fraction truncates below 1 and is refused with -1 in all
  // three results. A flat range passes and gets step 1.
  if (static_cast<int32_t>(span + 1.0f) < 1) {
    *step = *a = *b = -1;
    return 0;
  }
  *step = static_cast<int32_t>(span / 10.0f);
  // A tenth of the span, but at least 1: a span of 50 gives 5, a span of 7 gives 0 and so 1.
  if (*step == 0) *step = 1;
  *a = 2;
  *b = 1;
  return 1;
}

// The end is exclusive on the way in and stored as the last index: 0 and 100 are kept as 0 and 99.
int16_t Plot::setDrawRange(int32_t first, int32_t end, int32_t third) {
  drawRange[0] = first;
  drawRange[1] = end - 1;
  drawRange[2] = third;
  return 1;
}

// The base plot has no values to measure; the 0 tells the caller to ignore the -1 limits.
int16_t Plot::getDataRange(float* low, float* high) {
  *low = *high = -1.0f;
  return 0;
}

int16_t Plot::getViewRange(float* low, float* high, const Date*, int32_t) {
  *low = *high = -1.0f;
  return 0;
}

// ----- Appearance ---------------------------------------------------------------------------------

COLORREF Plot::setColor(COLORREF c, int32_t) {
  const COLORREF old = std::exchange(color, c);
  syncPen();
  return old;
}

// No syncPen here or in setColor3, because the pen takes its colour from color alone.
COLORREF Plot::setColor2(COLORREF c, int32_t) { return std::exchange(color2, c); }

COLORREF Plot::setColor3(COLORREF c, int32_t) { return std::exchange(color3, c); }

int32_t Plot::setLinePattern(int32_t p, int32_t) {
  const int32_t old = std::exchange(linePattern, p);
  syncPen();
  return old;
}

int32_t Plot::setStyle(int32_t s, int32_t) { return std::exchange(style, s); }

int32_t Plot::setProjection(int32_t mode, int32_t) {
  const int32_t old = projection;
  // A locked plot ignores the new mode without telling the caller, who gets the current mode back
  // either way.
  if (!projectionLocked) projection = mode;
  return old;
}

int16_t Plot::setProjectionLock(int16_t lock) { return std::exchange(projectionLocked, lock); }

int16_t Plot::setTransparent(int16_t on) { return std::exchange(transparent, on); }

// Keeps its own copy, so the caller still owns f. Null drops the plot's font.
int16_t Plot::setFont(const VFont* f) {
  if (!f) {
    delete font;
    font = nullptr;
    return 1;
  }
  if (!font) font = new (std::nothrow) VFont;
  if (font) *font = *f;
  return 1;
}

int32_t Plot::setScaleMode(int32_t mode) { return std::exchange(scaleMode, mode); }

// The order, color2 before color and color4 before color3, is shared with restoreColors and with
// savedColors in the constructor and the archive.
void Plot::saveColors(COLORREF (&to)[4]) const {
  to[0] = color2;
  to[1] = color;
  to[2] = color4;
  to[3] = color3;
}

void Plot::restoreColors(const COLORREF (&from)[4]) {
  color2 = from[0];
  color = from[1];
  color4 = from[2];
  color3 = from[3];
}

int16_t Plot::setGreyed(int16_t on) {
  const int16_t was = flag(greyedOn);
  if (on) {
    // Saves whatever is current, so switching on must be matched by switching off before the next
    // time; otherwise grey would be saved as the plot's colours.
    saveColors(savedColors);
    color2 = color = color4 = color3 = kGrey;
  } else {
    restoreColors(savedColors);
  }
  greyedOn = on ? 1 : 0;
  syncPen();
  return was;
}

void Plot::setMonochrome(int16_t on) {
  if (on) {
    // A separate store from the grey one, so a greyed plot can go monochrome and back to grey, and
    // then still recover its colours.
    saveColors(monoSavedColors);
    color4 = kGrey;
    color = color2 = 0;
    color3 = kWhite;
  } else {
    restoreColors(monoSavedColors);
  }
  monochromeOn = on ? 1 : 0;
  syncPen();
}

int16_t Plot::setErasing(int16_t on) {
  const int16_t was = flag(erasing);
  erasing = on ? 1 : 0;
  return was;
}

bool Plot::hasAlertKind(int32_t kind) const {
  for (uint32_t i = 0; i < alertKinds.size(); ++i)
    if (alertKinds.get<int32_t>(i) == kind) return true;
  return false;
}

// Keeps each kind at most once. Removal does not keep the order: taking 1 out of 1, 2, 5 leaves 5,
// 2.
void Plot::setAlertKind(int32_t kind, bool on) {
  const uint32_t n = alertKinds.size();
  for (uint32_t i = 0; i < n; ++i) {
    if (alertKinds.get<int32_t>(i) != kind) continue;
    if (on) return;
    // The last element takes its place.
    alertKinds.put<int32_t>(i, alertKinds.get<int32_t>(n - 1));
    alertKinds.expandTo(n - 1);
    return;
  }
  if (!on) return;
  // The value is written only if the array could grow.
  if (alertKinds.expandTo(n + 1)) alertKinds.put<int32_t>(n, kind);
}

void Plot::printName(unsigned stringId, ...) {
  name = "";
  va_list args;
  va_start(args, stringId);
  name.printsEx(static_cast<uint32_t>(stringId), args);
  va_end(args);
}

void Plot::printName(const char* format, ...) {
  name = "";
  va_list args;
  va_start(args, format);
  name.printsEx(format, args);
  va_end(args);
}

// ----- Archive ------------------------------------------------------------------------------------

void Plot::putTo(VArchiver& a) {
  // This sequence is the record format. A field added or moved here needs the same change in
  // getFrom and, to keep old records readable, a new version with its own test there.
  a << kRecordVersion << drawRange[0] << drawRange[1] << drawRange[2] << style << int32_t(projectionLocked)
    << scaleMode;
  a.putObject(&name, 0);
  a.putObject(font, 0);
  a << int32_t(spareShortA) << int32_t(spareShortB) << linePattern;
  a << uint32_t(color4) << uint32_t(color) << uint32_t(color2) << uint32_t(color3);
  a << uint32_t(savedColors[2]) << uint32_t(savedColors[1]) << uint32_t(savedColors[0]) << uint32_t(savedColors[3]);
  a << lineWidth << projection;
  a.putObject(&startDate);
  a.putObject(&endDate);
  a << recordCount << int32_t(transparent);
  // The security is stored as its place in the chart's list, or -1 without a security, pane or
  // chart.
  int32_t index = -1;
  if (security && graphWindow && graphWindow->getChart()) {
    const auto& list = graphWindow->getChart()->getSecurities();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == security) index = static_cast<int32_t>(i);
  }
  a << index << plotId;
  // The count stands in front of the array's own record; getFrom reads it just to get past it.
  a << static_cast<int32_t>(alertKinds.size());
  alertKinds.putTo(a);
  a << static_cast<double>(percent) << displacement;
}

void Plot::getFrom(VArchiver& a) {
  int32_t version = 0, locked = 0, spareA = 0, spareB = 0, transp = 0;
  a >> version >> drawRange[0] >> drawRange[1] >> drawRange[2] >> style >> locked >> scaleMode;
  projectionLocked = static_cast<int16_t>(locked);
  a.getObject(&name);
  VObject* f = a.getObject();
  delete font;
  font = dynamic_cast<VFont*>(f);
  // An object of another type is released, and the plot is left without a font.
  if (f && !font) f->free();
  a >> spareA >> spareB >> linePattern;
  spareShortA = static_cast<int16_t>(spareA);
  spareShortB = static_cast<int16_t>(spareB);
  uint32_t c[8] = {};
  for (uint32_t& v : c) a >> v;
  // The top byte is dropped, leaving the three colour bytes.
  color4 = c[0] & 0xFFFFFF;
  color = c[1] & 0xFFFFFF;
  color2 = c[2] & 0xFFFFFF;
  color3 = c[3] & 0xFFFFFF;
  savedColors[2] = c[4] & 0xFFFFFF;
  savedColors[1] = c[5] & 0xFFFFFF;
  savedColors[0] = c[6] & 0xFFFFFF;
  savedColors[3] = c[7] & 0xFFFFFF;
  a >> lineWidth >> projection;
  a.getObject(&startDate);
  a.getObject(&endDate);
  // Restores the index, not the pointer: the security still has to be looked up and set
  // afterwards.
  a >> recordCount >> transp >> securityIndex >> plotId;
  transparent = static_cast<int16_t>(transp);
  // Colour, width and pattern were read straight into the fields, so the pen is brought up to date
  // here.
  syncPen();
  // Records before version 4 have no alert kinds, and the plot keeps those it has. This block
  // precedes the version 2 fields because they follow it in the record.
  if (version >= 4) {
    int32_t count = 0;
    a >> count;
    alertKinds.reset();
    alertKinds.getFrom(a);
    // Elements are read as 32-bit values everywhere else, so an array of another size is emptied,
    // given the right size and reported.
    if (alertKinds.elementSize() != sizeof(int32_t)) {
      alertKinds.reset();
      alertKinds.setElementSize(sizeof(int32_t));
      a.error("Plot: the alert kinds are not 32-bit values");
    }
  }
  if (version >= 2) {
    double pct = 0.0;
    a >> pct >> displacement;
    percent = static_cast<float>(pct);
  } else {
    percent = 0.0f;
    displacement = 0;
  }
}

AveragePlot::~AveragePlot() = default;
PointFigurePlot::~PointFigurePlot() = default;
LineStudy::~LineStudy() = default;

LabelStudy::~LabelStudy() = default;
