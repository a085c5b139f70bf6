/*
 * Turns a security's highs and lows into point-and-figure columns, X boxes going up and O boxes
 * going down, then draws, hit-tests and maps them between dates and pixels. buildColumns() binds
 * the record range, checks how many pixels a box gets and runs layOut(), which fills a pool of
 * reusable shapes; the drawing and mapping methods read the first boxesInUse of them, so a layout
 * has to come first. A layout that cannot be done ends in giveUp(), which raises `failures` and
 * empties the plot until invalidate(). Records before the view start are laid out too, off to the
 * left, and firstShown marks where the visible boxes begin.
 */
#include "analysis/plots/pointfigure.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "calendar/pricerecord.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/message.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

VCL_REGISTER(PointFigureShape, VObject);
VCL_REGISTER(PointFigure, Plot);

namespace {

std::string idText(uint32_t id) { return app::idText(static_cast<UINT>(id)); }

// A price counts only when it is no missing mark, no sentinel and finite; the layout skips a
// record unless both its high and its low pass this.
bool present(float v) { return v != MISSING_VALUE_FLOAT && !isSentinel(v) && std::isfinite(v); }

// Pixels as int32 whatever the level: far levels sit far off the area.
int32_t toPixel(double v) {
  // NaN fails to equal itself. It is caught first because neither the clamp nor the cast to an
  // integer gives a defined result for it.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -1.0e9, 1.0e9));
}

// The box the wait cursor shows around a layout.
class Wait {
 public:
  Wait() {
    if (notifier) notifier->beginWait();
  }
  ~Wait() {
    if (notifier) notifier->endWait();
  }
  // No copies: a second destructor would end the wait once more than it was begun.
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
};

}  // namespace

// ----- PointFigureShape ------------------------------------------------------------------------

PointFigureShape::PointFigureShape() = default;
PointFigureShape::~PointFigureShape() = default;

// The edges come from diagonal1 for an X (kind 1) and from the rectangle for an O. layOut() fills
// only the geometry of the current kind, so the other one may hold values from an earlier use of
// the shape.
int32_t PointFigureShape::left() const { return kind == 1 ? diagonal1.at(0).x : rect.left(); }
int32_t PointFigureShape::right() const { return kind == 1 ? diagonal1.at(1).x : rect.left() + rect.width(); }
int32_t PointFigureShape::top() const { return kind == 1 ? diagonal1.at(0).y : rect.top(); }
int32_t PointFigureShape::bottom() const { return kind == 1 ? diagonal1.at(1).y : rect.top() + rect.height(); }
int32_t PointFigureShape::centreX() const {
  return kind == 1 ? (diagonal1.at(0).x + diagonal1.at(1).x) / 2 : rect.left() + rect.width() / 2;
}
int32_t PointFigureShape::centreY() const {
  return kind == 1 ? (diagonal1.at(0).y + diagonal1.at(1).y) / 2 : rect.top() + rect.height() / 2;
}

// ----- The dialog's hook -----------------------------------------------------------------------

namespace pointfigure {
namespace {
// Not owned: nothing here deletes the maker, so it must outlive its use by editParameters() or be
// replaced first.
DialogMaker* installedMaker = nullptr;
}
// Returns the previous maker so that a caller can put it back; null uninstalls.
DialogMaker* setDialogMaker(DialogMaker* maker) {
  DialogMaker* old = installedMaker;
  installedMaker = maker;
  return old;
}
DialogMaker* dialogMaker() { return installedMaker; }

PointFigurePlot* Maker::makePointFigure(Security* s, COLORREF c, int32_t pattern, int32_t width, COLORREF c2) {
  return new PointFigure(s, c, pattern, width, c2);
}

// A function-local static, built on the first call and shared by all callers afterwards.
Maker& maker() {
  static Maker one;
  return one;
}
}  // namespace pointfigure

// ----- Construction ----------------------------------------------------------------------------

PointFigure::PointFigure() { viewStartDate = Date(DateValue(0)); }

// The view starts at the first record. Without records it holds date 0, which bindRecords() later
// moves to a usable record.
PointFigure::PointFigure(Security* s, COLORREF c, int32_t linePattern, int32_t width, COLORREF c2)
    : PointFigurePlot(s, c, linePattern, width, c, nullptr, 1) {
  color2 = c2;
  viewStartDate = s && s->recordCount > 0 ? s->recordDate(0) : Date(DateValue(0));
}

PointFigure::~PointFigure() {
  // The field is cleared before the call, so whatever plotGone() does, this plot no longer points
  // at the dialog.
  if (pointfigure::ValuesDialog* open = std::exchange(dialog, nullptr)) open->plotGone();
}

// boxesInUse must drop to 0 together with the pool, since the loops index the pool up to that
// count.
bool PointFigure::free() {
  pool.clear();
  boxesInUse = 0;
  return Plot::free();
}

// Keeps the box within kMinBoxSize to FLT_MAX; NaN, zero and negative sizes become the least box.
// layOut() divides by the box size, so it must never be 0.
float PointFigure::clampBoxSize(double size) {
  if (!(size == size) || size < double(kMinBoxSize)) return kMinBoxSize;
  if (size > double(FLT_MAX)) return FLT_MAX;
  return static_cast<float>(size);
}

// Bounds by boxesInUse rather than the pool's size: the pool holds spare and stale shapes beyond
// it. The pointer is good until the next layout or clearing of the pool, as shapes are refilled in
// place.
const PointFigureShape* PointFigure::box(int32_t i) const {
  return i >= 0 && i < boxesInUse && size_t(i) < pool.size() ? pool[size_t(i)].get() : nullptr;
}

bool PointFigure::boxMark(int32_t i, BoxMark& out) const {
  const PointFigureShape* b = box(i);
  if (!b) return false;
  out.date = b->date;
  out.centreX = b->centreX();
  out.monthMark = b->monthMark;
  return true;
}

// `failures` stays up after a failed layout, so the plot remains shut until invalidate() clears
// it.
bool PointFigure::guarded() const { return failures > 0 || !security || security->recordCount <= 0; }
bool PointFigure::pixelGuarded() const { return guarded() || paintingSuspended(); }
bool PointFigure::isPrinting() const { return drawingOffScreen(); }

// ----- Settings --------------------------------------------------------------------------------

void PointFigure::bindRecords() {
  // Needs a security with at least one record; with n = 0 the index n - 1 and the clamp below
  // would be invalid.
  const int32_t n = security->recordCount;
  lastRecordIndex = n - 1;
  lastDate = security->recordDate(n - 1);
  const DateValue* dates = security->dateData();
  int32_t i = 0;
  if (dates) {
    const DateValue key = viewStartDate.value;
    const DateValue* at = Security::lowerBoundDate(dates, dates + n, &key);
    i = int32_t(at - dates);
  }
  // A view date after the last record gives index n, pulled back to n - 1. From there the start
  // moves forward to a record with both prices, so viewStartDate may end up later than the date
  // that was asked for.
  i = std::clamp(i, 0, n - 1);
  while (i < n - 1 && !(present(security->highAt(i)) && present(security->lowAt(i)))) ++i;
  viewStartDate = security->recordDate(i);
  // Searched from record 0, not from the view start: the columns depend on the whole history. It
  // stays -1 when no record has both prices, which buildColumns() and getViewRange() test for.
  firstRecordIndex = -1;
  for (int32_t k = 0; k < n; ++k)
    if (present(security->highAt(k)) && present(security->lowAt(k))) {
      firstRecordIndex = k;
      break;
    }
  startDate = security->recordDate(0);
}

// The range goes to the pane before the chart's relayout, because boxPixelHeight() and layOut()
// read rangeHigh and rangeLow from the pane.
void PointFigure::setPaneRange() {
  if (!graphWindow) return;
  float lo = 0.0f, hi = 0.0f;
  if (getViewRange(&lo, &hi, nullptr, 0)) graphWindow->setVerticalRange(hi, lo);
  if (Chart* chart = graphWindow->getChart()) chart->relayout(0);
}

// Returns the previous start, and changes nothing while the plot has failed or has no records. The
// dialog is shown viewStartDate as bindRecords() left it, not the date passed in.
Date PointFigure::setStartDate(const Date& start) {
  const Date old = viewStartDate;
  if (failures > 0 || !security || security->recordCount <= 0) return old;
  viewStartDate = start;
  bindRecords();
  if (graphWindow) {
    setPaneRange();
    if (dialog) dialog->showStartDate(viewStartDate);
  }
  return old;
}

// The pane range depends on the box size (see getViewRange), so it is set again. `failures` and
// `built` are left alone: after a failed layout the new size takes effect only once invalidate()
// is called.
float PointFigure::setBoxSize(float size) {
  const float old = boxSize;
  boxSize = clampBoxSize(size);
  setPaneRange();
  return old;
}

// In mode 0 the amount is a number of boxes, in mode 1 a percentage of the close. Amounts below 1
// are stored as 0, which lets a column turn without any minimum distance.
int32_t PointFigure::setReversal(int32_t amount, int32_t newMode) {
  const int32_t old = reversal;
  mode = newMode;
  reversal = amount < 1 ? 0 : amount;
  return old;
}

// Clearing `built` matters as much as clearing `failures`: on the screen, buildColumns() checks
// for too small a box only while nothing has been built.
int16_t PointFigure::invalidate() {
  failures = 0;
  built = 0;
  return 1;
}

// Divides the security's price range by the number of boxes that fit the pane's height. With 400
// pixels, 8 pixels a box and a range of 25, 50 boxes fit and the suggestion is 0.5. Without a pane
// 50 boxes are assumed; without usable data the answer is 5.
int16_t PointFigure::suggestBoxSize(float* out, int32_t pixelsPerBox) {
  float suggestion = 5.0f;
  if (failures == 0 && security && security->recordCount > 0) {
    const float hi = security->highestHigh(), lo = security->lowestLow();
    if (present(hi) && present(lo)) {
      double boxes = 50.0;
      if (graphWindow && pixelsPerBox >= 1) {
        RECT c{0, 0, 0, 0};
        graphWindow->getClientRel(c);
        boxes = double(c.bottom - c.top) / double(pixelsPerBox);
      }
      if (boxes < 1.0) boxes = 1.0;
      // A flat security suggests no range: the least box, never 0.
      suggestion = clampBoxSize(std::fabs(double(hi) - double(lo)) / boxes);
    }
  }
  if (out) *out = suggestion;
  return 1;
}

// The share of the pane's height that one box takes: a box of 1 in a range of 50 over 400 pixels
// is 8 pixels high. Returns 0 without a pane.
float PointFigure::boxPixelHeight() {
  if (!graphWindow) return 0.0f;
  int32_t height = 0;
  if (isPrinting()) {
    height = graphWindow->drawRect.height();
  } else {
    RECT c{0, 0, 0, 0};
    graphWindow->getClientRel(c);
    height = c.bottom - c.top;
  }
  float span = std::fabs(graphWindow->rangeHigh - graphWindow->rangeLow);
  // An empty range, or one so wide that the difference overflows to infinity, counts as 1 to keep
  // the division usable.
  if (span == 0.0f || !std::isfinite(span)) span = 1.0f;
  return std::fabs(float(double(boxSize) * double(height) / double(span)));
}

// ----- Archive ---------------------------------------------------------------------------------

void PointFigure::putTo(VArchiver& a) {
  a << kRecordVersion;
  Plot::putTo(a);
  a << double(boxSize);
  a.putObject(&viewStartDate);
  // getFrom() reads the fields in this same order; a change here needs a new record version and a
  // branch for it there.
  a << mode << reversal << int32_t(monthMarks);
}

// Reads older records too. Below version 2 an extra integer precedes the box size and is dropped;
// mode, reversal and month marks exist from version 3; the stored start date is used from version
// 4.
void PointFigure::getFrom(VArchiver& a) {
  pool.clear();
  boxesInUse = firstShown = 0;
  built = 0;
  int32_t version = 0;
  a >> version;
  Plot::getFrom(a);
  if (version < 2) {
    int32_t discarded = 0;
    a >> discarded;
  }
  double size = 0.0;
  a >> size;
  boxSize = defaultBoxSize = clampBoxSize(size);
  Date read(DateValue(0));
  // Read whatever the version, so that the archive stands at the next field even when the date is
  // not used.
  a.getObject(&read);
  if (version >= 4) {
    viewStartDate = read;
  } else if (security && security->recordCount > 0) {
    viewStartDate = security->recordDate(0);
  } else {
    viewStartDate = read;
    // An older record without a security at hand starts a year before the stored date.
    viewStartDate.subYears(1);
  }
  if (version > 2) {
    int32_t marks = 1;
    a >> mode >> reversal >> marks;
    monthMarks = static_cast<int16_t>(marks != 0);
    if (reversal < 1) reversal = 0;
  }
  // A start date outside the security's records falls back to the first record.
  if (security && security->recordCount > 0 &&
      (viewStartDate < security->recordDate(0) || security->recordDate(security->recordCount - 1) < viewStartDate))
    setStartDate(security->recordDate(0));
}

// ----- The plot table --------------------------------------------------------------------------

int16_t PointFigure::recalculate(Date*, Date*) {
  if (graphWindow)
    if (Chart* chart = graphWindow->getChart()) period = chart->period;
  return 1;
}

// One dialog per plot: while `dialog` is set a further call does nothing. endEdit() clears the
// field and so allows the next one.
int16_t PointFigure::editParameters() {
  if (dialog || !graphWindow) return 1;
  pointfigure::DialogMaker* maker = pointfigure::dialogMaker();
  if (!maker) {
    // The values dialog is not part of this program yet: say so.
    MsgBox box(48, nullptr, graphWindow, idText(kIdsLabel).c_str(), idText(kIdsNoDialog).c_str());
    return 0;
  }
  dialog = maker->openValues(graphWindow, this);
  return 1;
}

int16_t PointFigure::endEdit() {
  dialog = nullptr;
  return 1;
}

// Rebuilds `name` on each call and returns a reference to it, so the text lasts until the next
// call. With the title, a reversal of 3 and a box of 0.5 end in " - 3x0.5)".
VStream& PointFigure::getTitle(int16_t withTitle) {
  name.clear();
  if (!security) {
    if (withTitle) name = idText(kIdsLabel).c_str();
    return name;
  }
  char reversalPart[96];
  if (mode == 0)
    std::snprintf(reversalPart, sizeof reversalPart, " - %dx%g", int(reversal), double(boxSize));
  else
    std::snprintf(reversalPart, sizeof reversalPart, " - %d %% of close x %g", int(reversal), double(boxSize));
  std::string text;
  const std::string symbol = security->symbol.str();
  if (withTitle) {
    const char letter = security->period != PERIOD_UNKNOWN ? char(security->period) : 'D';
    // A letter of even code counts trading days: 'D'.
    const char shown = (static_cast<unsigned char>(letter) % 2 == 0) ? 'D' : letter;
    text = idText(kIdsLabel) + "(" + symbol + " " + shown + reversalPart + ")";
  } else {
    text = "(" + symbol + reversalPart + ")";
  }
  name = text.c_str();
  return name;
}

// ----- Layout ----------------------------------------------------------------------------------

void PointFigure::giveUp() {
  if (failures == 0) failures = 1;
  pool.clear();
  boxesInUse = 0;
  firstShown = 0;
  built = 0;
}

// Hands out the shape at index boxesInUse without counting it; add() raises the count once the
// shape is filled. The pool grows by 20 shapes at a time and keeps them for later layouts. Past
// kMaxBoxes it reports Excess, and buildColumns() tries a larger box.
PointFigureShape* PointFigure::nextShape(Pass& result) {
  const size_t at = size_t(boxesInUse);
  if (at < pool.size()) return pool[at].get();
  if (pool.size() > size_t(kMaxBoxes)) {
    result = Pass::Excess;
    return nullptr;
  }
  for (int k = 0; k < 20; ++k) pool.push_back(std::make_unique<PointFigureShape>());
  return pool[at].get();
}

// Caches the month by record index. The date is stored beside it, so an entry whose record now has
// another date is worked out again.
int PointFigure::monthOfRecord(int32_t i, const Date& d) {
  if (i < 0) return d.month();
  if (size_t(i) >= recordMonths.size()) recordMonths.resize(size_t(i) + 1);
  RecordMonth& m = recordMonths[size_t(i)];
  if (m.month < 0 || m.date != d.value) m = {d.value, int8_t(d.month())};
  return m.month;
}

// Walks the records once, keeping a direction and the extreme level of the current column: topK
// while rising, bottomK while falling. Levels are whole numbers of boxes from the first valid
// record's high. With a base of 100 and a box of 2, a high of 105 reaches level 2 (104) and a low
// of 97 reaches level -1 (98).
PointFigure::Pass PointFigure::layOut(const VRectangle& area, float w, float h) {
  boxesInUse = 0;
  firstShown = 0;
  lastX = lastY = INT32_MIN;
  lastMonth = -1;
  const bool semiLog = graphWindow && graphWindow->getScaleType() == 1;
  // The pane's mapping, in double so that far levels stay ordered.
  double hi = graphWindow ? graphWindow->rangeHigh : 1.0, lo = graphWindow ? graphWindow->rangeLow : 0.0;
  // On a logarithmic scale, prices of 1 or less are all placed at 0, here and in yOf, so no
  // logarithm of zero or a negative number is taken.
  if (semiLog) {
    hi = hi > 1.0 ? std::log(hi) : 0.0;
    lo = lo > 1.0 ? std::log(lo) : 0.0;
  }
  double span = hi - lo;
  if (span == 0.0) span = 1.0;
  const double height = area.height(), top0 = area.top();
  const double box = boxSize;
  const int32_t first = firstRecordIndex, last = lastRecordIndex;
  const double base = security->highAt(first);
  auto level = [&](int64_t k) { return base + double(k) * box; };
  auto yOf = [&](int64_t k) {
    double p = level(k);
    if (semiLog) p = p > 1.0 ? std::log(p) : 0.0;
    return toPixel(std::trunc(height - (p - lo) * height / span) + top0);
  };
  // Levels from the base: the highest at or below v, the lowest at or above.
  constexpr double kEps = 1e-9;
  // The small tolerance absorbs rounding in the division: a quotient of 2.9999999999 counts as
  // level 3 instead of falling to 2.
  auto floorK = [&](double v) { return int64_t(std::floor((v - base) / box + kEps)); };
  auto ceilK = [&](double v) { return int64_t(std::ceil((v - base) / box - kEps)); };

  Pass result = Pass::Done;
  double offset = 0.0;
  // The record's Date and month only when it adds a box.
  Date d;
  int32_t dateOf = -1;
  int month = -1;
  int32_t current = first;
  const DateValue* dates = security->dateData();
  int32_t viewIndex = first;
  if (dates) {
    const DateValue key = viewStartDate.value;
    viewIndex = int32_t(Security::lowerBoundDate(dates, dates + security->recordCount, &key) - dates);
  }
  // The first high is level 0 by definition. The low cannot lie above it, so a positive bottomK
  // from odd data is cut to 0.
  int64_t topK = 0, bottomK = ceilK(security->lowAt(first));
  if (bottomK > 0) bottomK = 0;
  // A first record with high equal to low starts as a falling column, whose first box is level 0.
  bool rising = security->highAt(first) > security->lowAt(first);
  double distance = double(reversal) * box;
  const int32_t widthLimit = area.width();

  auto add = [&](int64_t k, int16_t kind, int32_t record) -> bool {
    // The offset stays fractional and is cut to a pixel per box, so rounding does not add up:
    // widths of 7.5 give columns at 0, 7, 15 and 22.
    const int32_t x0 = toPixel(std::trunc(double(area.left()) + offset));
    const int32_t y0 = yOf(k);
    // A run that extends a column starts again at the level already drawn last; this drops that
    // repeat. It also drops a level that falls on the same pixel as the one before.
    if (x0 == lastX && y0 == lastY) return true;
    PointFigureShape* s = nextShape(result);
    if (!s) return false;
    const int32_t x1 = toPixel(std::trunc(double(x0) + w)), y1 = toPixel(std::trunc(double(y0) + h));
    s->kind = kind;
    if (kind == 1) {
      // Shapes are reused, so the old points must go first; otherwise at(0) and at(1) would still
      // give the earlier position.
      s->diagonal1.removeAll();
      s->diagonal1.add(x0, y0);
      s->diagonal1.add(x1, y1);
      s->diagonal2.removeAll();
      s->diagonal2.add(x0, y1);
      s->diagonal2.add(x1, y0);
    } else {
      s->rect.set(x0, y0, int32_t(w), int32_t(h));
    }
    if (dateOf != current) {
      d = security->recordDate(current);
      month = monthOfRecord(current, d);
      dateOf = current;
    }
    s->date = d;
    s->recordIndex = record;
    // Marks the first box of a new month, compared with the box before it and not with the record
    // before it: a month that adds no box gets no mark.
    s->monthMark = month != lastMonth;
    lastMonth = month;
    lastX = x0;
    lastY = y0;
    ++boxesInUse;
    return true;
  };
  // Adds the levels [from, to] going up (X) or down (O); false to stop.
  auto addRun = [&](int64_t from, int64_t to, int16_t kind, int32_t record) -> bool {
    // Both ends are included: 3 up to 5 is three boxes. An empty run is no error; it occurs when a
    // turn finds no whole level in the new direction.
    const int64_t n = kind == 1 ? to - from + 1 : from - to + 1;
    if (n <= 0) return true;
    // One record spanning a huge number of levels is refused before the loop starts, and counts as
    // too many boxes.
    if (n > kMaxLevelsPerRecord) {
      result = Pass::Excess;
      return false;
    }
    for (int64_t j = 0; j < n; ++j)
      if (!add(kind == 1 ? from + j : from - j, kind, record)) return false;
    return true;
  };

  for (int32_t i = first; i <= last; ++i) {
    current = i;
    // Hidden records still run through the rules, so the visible part begins with the right
    // direction and level. Their offset is set back to -500 for each record, which keeps them left
    // of the area; at the view start it becomes 0.
    if (i < viewIndex) {
      offset = -500.0;
    } else if (i == viewIndex) {
      offset = 0.0;
      firstShown = boxesInUse;
    }
    const float H = security->highAt(i), L = security->lowAt(i);
    // In percent mode the turning distance follows the close: a reversal of 3 and a close of 50
    // give 1.5. A missing close keeps the previous distance; for the first record the next valid
    // close is looked up, or 0 is used if there is none.
    if (mode == 1) {
      float c = security->closeAt(i);
      if (i == first && !present(c))
        for (int32_t k = i + 1; k <= last && !present(c); ++k) c = security->closeAt(k);
      if (present(c) || i == first) distance = present(c) ? double(reversal) / 100.0 * double(c) : 0.0;
    }
    if (present(H) && present(L)) {
      bool ok = true;
      if (rising) {
        // Extending the column comes before turning: a record that makes a new high and also falls
        // far enough only adds X boxes, and its low is ignored.
        if (double(H) >= level(topK)) {
          const int64_t k = floorK(H);
          ok = addRun(topK, k, 1, i);
          topK = std::max(topK, k);
        } else if (double(L) <= level(topK) - distance) {
          // A turn opens a new column one box width to the right, starting one level below the
          // top. With base 100, box 1, reversal 3 and the top at 110, a low of 106.5 passes 107
          // and adds O boxes at 109, 108 and 107.
          rising = false;
          offset += w;
          bottomK = topK - 1;
          const int64_t k = ceilK(L);
          ok = addRun(bottomK, k, 0, i);
          if (k <= bottomK) bottomK = k;
        }
      } else {
        // The mirror of the rising case: a new low is tested first. A turn up starts one level
        // above the bottom and needs a high beyond the bottom level plus the distance.
        if (double(L) <= level(bottomK)) {
          const int64_t k = ceilK(L);
          ok = addRun(bottomK, k, 0, i);
          bottomK = std::min(bottomK, k);
        } else if (double(H) > level(bottomK) + distance) {
          rising = true;
          offset += w;
          topK = bottomK + 1;
          const int64_t k = floorK(H);
          ok = addRun(topK, k, 1, i);
          if (k >= topK) topK = k;
        }
      }
      if (!ok) return result == Pass::Done ? Pass::Failed : result;
    }
    if (boxesInUse > kMaxBoxes) return Pass::Excess;
    // Columns past the right edge are not laid out, so the last box in use may be older than the
    // last record.
    if (offset > double(widthLimit)) break;
  }
  return Pass::Done;
}

// Makes the shapes that draw(), hitTest() and the mapping methods use. It returns 0 when there is
// nothing to lay out, and 1 after a layout or after giving up, so the caller must look at the
// state and not at the result for success.
int16_t PointFigure::buildColumns(VPort* port, VRectangle* area) {
  sizeAdjusted = 0;
  if (failures > 0 || !security || security->recordCount <= 0 || !area) return 0;
  // On the first layout setStartDate() also sets the pane's range, which the pixel height of a box
  // depends on.
  if (firstRecordIndex == -1 || lastRecordIndex == -1) setStartDate(viewStartDate);
  if (failures > 0) return 0;
  // Bound again on each layout, as the number of records may have changed since the last one.
  bindRecords();
  if (firstRecordIndex < 0) {
    boxesInUse = firstShown = 0;
    return 0;
  }
  const bool printing = isPrinting();
  int32_t boxWidth = kBoxWidth;
  float widthScale = 1.0f;
  if (printing && port) {
    // Scales the least box width to the printer: at 600 pixels per inch it is 6.25 times that of a
    // 96 pixel screen.
    boxWidth = int32_t(float(kBoxWidth) * float(port->pixelsPerInch()) / 96.0f);
    RECT c{0, 0, 0, 0};
    if (graphWindow) graphWindow->getClientRel(c);
    const float screenW = float(c.right - c.left), screenH = float(c.bottom - c.top);
    const float printW = float(area->width()), printH = float(area->height());
    // Narrows the boxes when the screen is relatively wider than the page. A 1200 by 600 screen
    // has ratio 2 and an 800 by 1000 page 0.8, so the width is scaled by 0.4.
    if (screenH > 0 && printH > 0 && screenW / screenH > printW / printH)
      widthScale = (printW / printH) / (screenW / screenH);
  }
  Wait wait;
  float h = boxPixelHeight();
  // A print always checks: a page's pixels differ from the screen's.
  if (h < float(boxWidth) && (!built || printing)) {
    if (!printing) {
      boxTooSmall = 1;
      giveUp();
      return 1;
    }
    sizeAdjusted = 1;
    float suggested = boxSize;
    suggestBoxSize(&suggested, boxWidth);
    boxSize = clampBoxSize(suggested);
    if (dialog) dialog->showBoxSize(boxSize);
  }
  boxTooSmall = 0;
  for (int attempt = 0;; ++attempt) {
    // Measured anew on each attempt, because the retry below changes the box size.
    h = boxPixelHeight();
    float w = h;
    if (printing) {
      w *= widthScale;
      if (w < 1.0f) w = 5.0f;
    }
    const Pass pass = layOut(*area, w, h);
    if (pass == Pass::Done) break;
    // Only an excess of boxes on the first attempt is tried again; a second one gives up, so the
    // loop runs at most twice.
    if (pass == Pass::Failed || attempt > 0) {
      giveUp();
      return 1;
    }
    // Too many boxes: once more at the size that gives a pixel a box.
    float suggested = boxSize;
    suggestBoxSize(&suggested, 1);
    boxSize = clampBoxSize(suggested);
    if (dialog) dialog->showBoxSize(boxSize);
  }
  if (!built) {
    built = 1;
    if (graphWindow)
      if (Chart* chart = graphWindow->getChart()) chart->updateScrollBar();
  }
  if (!printing) layoutDateLabels();
  if (sizeAdjusted && failures == 0 && graphWindow) {
    if (Chart* chart = graphWindow->getChart()) {
      char size[32];
      std::snprintf(size, sizeof size, "%g", double(boxSize));
      const std::string text = idText(MsgBoxQuiet() ? kIdsPrintAdjustedQuiet : kIdsPrintAdjusted) + size;
      getTitle(1);
      // The text is stored with the chart first and the message is only posted, so the box appears
      // once the message queue is served and not in the middle of the print layout.
      chart->setDeferredMessage(text.c_str(), nullptr);
      PostMessage(chart->hwnd(), Chart::kDeferredMessage, 0, 0);
    }
  }
  return 1;
}

// ----- Drawing ---------------------------------------------------------------------------------

void PointFigure::drawTooSmall(VPort* port, const VRectangle& area) {
  VFont font(idText(kIdsFace).c_str(), 9);
  VFont* oldFont = port->useFont(&font);
  VPen pen(color);
  VPen* oldPen = port->usePen(&pen);
  const std::string line1 = idText(kIdsTooSmall1), line2 = idText(kIdsTooSmall2);
  int32_t w1 = 0, th = 0;
  port->textSize(line1.c_str(), &w1, &th);
  const int32_t x = area.x() + (area.width() - w1) / 2;
  const int32_t y = area.y() + (area.height() - 2 * th) / 2;
  port->wrtText(line1.c_str(), x, y);
  port->wrtText(line2.c_str(), x, y + th);
  // The old pen and font go back before the local ones are destroyed at the end of the scope.
  port->usePen(oldPen);
  port->useFont(oldFont);
}

int16_t PointFigure::draw(VPort* port, VRectangle* area, const Date&, int32_t, float) {
  if (!port || !area) return 0;
  // Tested before the guard: too small a box also raised `failures`, so the guard below would
  // return without drawing the explanation.
  if (boxTooSmall && !paintingSuspended()) {
    drawTooSmall(port, *area);
    return 0;
  }
  if (pixelGuarded() || !isReady()) return 0;
  const bool wasOpaque = port->enableBkColor(!transparent);
  VBrush fill(color, color2);
  VBrush* oldBrush = port->useBrush(&fill);
  syncPen();
  VPen* oldPen = port->usePen(&pen);
  const bool printing = isPrinting();
  // The month pen on the screen is the plot's colour with its 24 bits inverted, 0x0000FF becoming
  // 0xFFFF00. A print keeps the colour and changes the line pattern instead.
  VPen marking(printing ? color : (~color & 0xFFFFFF), lineWidth, printing ? 2 : linePattern);
  const int32_t rightEdge = area->x() + area->width();
  for (int32_t i = std::max(firstShown, 0); i < boxesInUse; ++i) {
    const PointFigureShape& b = *pool[size_t(i)];
    // Columns run from left to right, so the first box that reaches the right edge ends the
    // drawing.
    if (b.right() >= rightEdge) break;
    const bool marked = b.monthMark && monthMarks;
    if (marked) port->usePen(&marking);
    if (b.kind == 1) {
      port->drawLines(&b.diagonal1);
      port->drawLines(&b.diagonal2);
    } else {
      port->frameRegion(&b.rect);
    }
    if (marked) port->usePen(&pen);
  }
  port->usePen(oldPen);
  port->useBrush(oldBrush);
  port->enableBkColor(wasOpaque);
  drawAttachedShapes(port);
  return 1;
}

int16_t PointFigure::drawSelectionMarks(VPort* port, VRectangle*, const Date&, int32_t, float) {
  if (!port || pixelGuarded()) return 0;
  // Flips on each call, so calls must come in pairs to show and remove the marks; drawDataText()
  // reads it to choose an opaque text background.
  marksShown = marksShown ? 0 : 1;
  const bool wasOpaque = port->enableBkColor(false);
  VBrush black(0, 0);
  VBrush* oldBrush = port->useBrush(&black);
  VPen none(0, 0, 5);
  VPen* oldPen = port->usePen(&none);
  const int32_t oldRule = port->rule(10);
  for (int32_t i = 0; i < boxesInUse; ++i) {
    const PointFigureShape& b = *pool[size_t(i)];
    if (!b.monthMark) continue;
    // A 6 pixel square around the centre: a centre at 100 covers 97 to 103.
    const VRectangle square(b.centreX() - 3, b.centreY() - 3, 6, 6);
    port->fillRegion(&square);
  }
  // Never restores rule 10: if the port already had it, 13 is set so that later drawing is not
  // left in the marking rule.
  port->rule(oldRule == 10 ? 13 : oldRule);
  port->usePen(oldPen);
  port->useBrush(oldBrush);
  port->enableBkColor(wasOpaque);
  return 1;
}

// The edges of a box do not count as a hit, and neither does the empty space of a column.
Plot* PointFigure::hitTest(int32_t x, int32_t y, int32_t, VPort*, VRectangle*, const Date&, int32_t, float) {
  if (pixelGuarded()) return nullptr;
  for (int32_t i = 0; i < boxesInUse; ++i) {
    const PointFigureShape& b = *pool[size_t(i)];
    if (b.left() < x && x < b.right() && b.top() < y && y < b.bottom()) return this;
  }
  return nullptr;
}

// ----- Ranges ----------------------------------------------------------------------------------

int16_t PointFigure::getViewRange(float* low, float* high, const Date*, int32_t) {
  if (!low || !high) return 0;
  if (firstRecordIndex == -1 || !security) {
    *low = *high = -1.0f;
    return 0;
  }
  if (scaleMode != 0 && graphWindow && graphWindow->getRangeMode() == 3) {
    *low = graphWindow->userLow;
    *high = graphWindow->userHigh;
    return 1;
  }
  float mx = -FLT_MAX, mn = FLT_MAX;
  const int32_t last = std::min(lastRecordIndex, security->recordCount - 1);
  for (int32_t i = std::max(firstRecordIndex, 0); i <= last; ++i) {
    const float H = security->highAt(i), L = security->lowAt(i);
    if (present(H)) mx = std::max(mx, H);
    if (present(L)) mn = std::min(mn, L);
  }
  if (mx >= mn) {
    // One percent is added at both ends. The bottom gets a further box because a box is drawn
    // downwards from its level. A high of 110, a low of 100 and a box of 1 give 110.1 and 98.9.
    const float pad = std::fabs(mx - mn) * 0.01f;
    mx += pad;
    mn -= pad + boxSize;
  }
  *high = mx;
  *low = mn;
  return 1;
}

int16_t PointFigure::getDataRange(float* low, float* high) {
  if (!low || !high || !security || security->recordCount <= 0) return 0;
  float mx = security->highestHigh(), mn = security->lowestLow();
  if (present(mx) && present(mn)) {
    const float pad = std::fabs(mx - mn) * 0.01f;
    mx += pad;
    mn -= pad + boxSize;
  } else {
    // Without valid prices the range comes back inverted, low above high, so that merging it by
    // minimum and maximum changes nothing.
    mx = -FLT_MAX;
    mn = FLT_MAX;
  }
  *high = mx;
  *low = mn;
  return 1;
}

// ----- Read-out --------------------------------------------------------------------------------

int16_t PointFigure::drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t, int32_t,
                                  int32_t lineHeight, COLORREF textColour) {
  if (!port || !area || pixelGuarded()) return 0;
  if (boxesInUse <= 0) {
    readoutWasEmpty = 1;
    return 1;
  }
  readoutWasEmpty = 0;
  if (lineHeight <= 0) return 0;
  int32_t x = 0, y = 0, w = 0, h = 0;
  area->get(x, y, w, h);
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  const bool printing = isPrinting();
  VBrush* background = chart ? &chart->getBackgroundBrush() : nullptr;
  const bool wasOpaque = port->enableBkColor(marksShown && !printing);
  // Writes one line and moves y down by its height. The background is filled first on the screen,
  // so old text does not show through; a print leaves the paper alone.
  auto line = [&](const std::string& text, COLORREF c) {
    VRectangle r(x, y, w - 1, lineHeight);
    if (!printing && background) {
      VBrush* old = port->useBrush(background);
      port->fillRegion(&r);
      port->useBrush(old);
    }
    VPen pen(c);
    VPen* old = port->usePen(&pen);
    port->wrtText(text.c_str(), &r, DT_EXPANDTABS | DT_SINGLELINE);
    port->usePen(old);
    y += lineHeight;
  };
  line(getTitle(1).str(), color);
  const int32_t column = xOfDate(date);
  const PointFigureShape* entry = nullptr;
  const PointFigureShape* exit = nullptr;
  // Boxes of one column share their left and right edges, so the first and last box around this x
  // are where the column was entered and left. A date before the view lands on a hidden box and
  // both groups read "N/A".
  for (int32_t i = std::max(firstShown, 0); i < boxesInUse; ++i) {
    const PointFigureShape& b = *pool[size_t(i)];
    if (b.left() < column && column < b.right()) {
      if (!entry) entry = &b;
      exit = &b;
    }
  }
  auto group = [&](const char* heading, const PointFigureShape* b) {
    line(std::string(heading) + (b ? b->date.formatDate(3, 3, 2, '/') : "N/A"), textColour);
    static const char* const labels[] = {"  High\t", "  Low\t", "  Close\t", "  Open\t"};
    for (int k = 0; k < 4; ++k) {
      float v = MISSING_VALUE_FLOAT;
      if (b) {
        const int32_t r = b->recordIndex;
        v = k == 0 ? security->highAt(r) : k == 1 ? security->lowAt(r) : k == 2 ? security->closeAt(r) : security->openAt(r);
      }
      if (b && present(v) && !(date < startDate))
        line(std::string(labels[k]) + GraphWindow::formatValue(v), textColour);
      else
        line(std::string(labels[k]) + " N/A", textColour);
    }
  };
  group("Enter Col - ", entry);
  group("Exit Col - ", exit);
  port->enableBkColor(wasOpaque);
  // Hands the area back starting below the last line written, so text that follows can continue
  // there.
  area->set(x, y, w, h);
  return 1;
}

// ----- Mapping ---------------------------------------------------------------------------------

int32_t PointFigure::xOfDate(const Date& date) {
  if (boxesInUse <= 0) return 0;
  for (int32_t i = 0; i < boxesInUse; ++i) {
    const PointFigureShape& b = *pool[size_t(i)];
    if (!(b.date < date)) return b.centreX();
  }
  return pool[size_t(boxesInUse - 1)]->centreX();
}

// A column holds boxes of several dates: with firstMatch the earliest box at x answers, otherwise
// the latest. Where two columns meet on a pixel, that also chooses between the left and the right
// one. An x outside the boxes gives the last record's date.
Date PointFigure::dateAtX(int32_t x, int16_t firstMatch) {
  if (failures > 0 || boxesInUse <= 0) return viewStartDate;
  Date answer = lastDate;
  for (int32_t i = 0; i < boxesInUse; ++i) {
    const PointFigureShape& b = *pool[size_t(i)];
    if (b.left() <= x && x <= b.right()) {
      answer = b.date;
      if (firstMatch) break;
    }
  }
  return answer;
}

int16_t PointFigure::layoutDateLabels() {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  auto* axis = chart ? dynamic_cast<GraphWindow*>(chart->dateAxis) : nullptr;
  if (!axis) return 0;
  // The old marks go first, since each layout writes the full set again.
  axis->gridMarks.clear();
  int32_t wx = 0, th = 0;
  {
    VPort measure(axis);
    if (measure.open()) {
      measure.textSize("X", &wx, &th);
      measure.close();
    }
  }
  // Half of the least integer, so that adding the letter width cannot overflow and the first mark
  // always passes the test.
  int32_t lastAdded = INT32_MIN / 2;
  for (int32_t i = 0; i < boxesInUse; ++i) {
    const PointFigureShape& b = *pool[size_t(i)];
    if (!b.monthMark) continue;
    const int32_t x = b.centreX();
    // Marks must be more than one letter width apart: with a width of 8 and a mark at 100, 108 is
    // left out and 109 is taken. If measuring fails the width is 0 and any position further right
    // is accepted.
    if (x != lastAdded && lastAdded + wx < x) {
      axis->gridMarks.push_back(x);
      lastAdded = x;
    }
  }
  return 1;
}
