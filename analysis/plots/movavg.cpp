/*
 * Computes a simple, weighted or exponential moving average of a security's field or of another
 * plot's values, and draws it as a line or as bars. A computation copies the source values into
 * sourceCopy, averages them into series, then moves the start and end dates by the displacement;
 * the values keep their record positions. Ranges, hit tests and the data text find a record by
 * counting periods from startDate, so they follow the shifted dates. An object read from an
 * archive has no series and needs recalculate before it can draw.
 */
#include "analysis/plots/movavg.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/composite.h"
#include "chart/graphwindow.h"
#include "chart/plotframe.h"
#include "chart/pointbuffer.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "studies/dialogs/param_dlg.h"
#include "studies/params/param_dlg_strings.h"

VCL_REGISTER(MovAvg, Plot);

namespace {

// Two different markers mean "no value"; both have to be kept out of sums, ranges and drawing, or
// they would count as prices.
bool sentinel(float v) { return v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT; }

std::string idText(uint32_t id) { return app::idText(static_cast<UINT>(id)); }

char codeOf(char letter) {
  switch (letter) {
    case 'C': return 'c';
    case 'H': return 'h';
    case 'L': return 'l';
    case 'O': return 'o';
    case 'V': return 'v';
    case 'M': case 'I': return 'm';
    case 'S': return 's';
    default: return '?';
  }
}

// The lower-case letter serves the label only; the computation reads the upper-case code in
// method. An unknown code gives '?' and a label without prefix.
char methodLetterOf(int32_t method) {
  switch (method) {
    case 'S': return 's';
    case 'W': return 'w';
    case 'E': return 'e';
    default: return '?';
  }
}

// An empty text passes, so callers that need a number must check for that themselves.
bool onlyOf(const char* t, const char* set) {
  for (; *t; ++t)
    if (!std::strchr(set, *t)) return false;
  return true;
}

using Frame = PlotFrame;  // the array plots' frame

}  // namespace

// ----- The average ------------------------------------------------------------------------

void MovAvg::average(DataArray& r, const DataArray& source, int32_t n, char m, float factor) {
  // Empty records (days without data) are left out of the windows and put
  // back afterwards as missing values, as DataArray::movingAverage does.
  if (source.emptyRecordsShown() && source.emptyRecordCount() > 0) {
    // Works on a copy so that the source keeps its own setting for empty records. Showing them
    // again on the result restores the record positions that the dates are counted in.
    DataArray hidden(source);
    hidden.showEmptyRecs(0);
    averageOfRecords(r, hidden, n, m, factor);
    r.showEmptyRecs(1);
    return;
  }
  averageOfRecords(r, source, n, m, factor);
}

// Records without a full window stay at NO_RESULT_VALUE_FLOAT. With n = 3 and the values 10, 20,
// 30, the third record becomes 20 (simple), 23.33 (weighted) or 22.5 (exponential). A nonzero
// factor then scales the result: 0.05 turns 20 into 21.
void MovAvg::averageOfRecords(DataArray& r, const DataArray& src, int32_t n, char m, float factor) {
  r.initFrom(src);
  const int32_t count = std::min(r.count(), src.count());
  // With no periods or no records the result is left as initFrom made it.
  if (n <= 0 || count <= 0 || !r.values()) return;
  float* out = r.values();
  std::fill(out, out + count, NO_RESULT_VALUE_FLOAT);
  // A source that is itself an average starts with records that have no result. If it is a
  // 5-period one, its first 4 records are skipped and a 3-period average over it begins at index 4
  // + 2 = 6.
  int32_t first = 0;
  while (first < count && src.valueAt(first) == NO_RESULT_VALUE_FLOAT) ++first;
  if (count - first < n) return;
  auto scaled = [&](float v) { return factor != 0.0f ? v * (1.0f + factor) : v; };
  if (m == 'E') {
    // For n = 3 the weight of the newest value is 2 / 4 = 0.5, so 10, 20, 30 run through 10, 15
    // and 22.5.
    const float a = 2.0f / float(n + 1);
    float e = 0.0f;
    bool started = false;
    for (int32_t i = first; i < count; ++i) {
      const float x = src.valueAt(i);
      if (sentinel(x)) continue;  // no value here; the average carries over
      if (!started) {
        // The first real value is the seed; starting from 0 would pull the early results down.
        e = x;
        started = true;
      } else {
        e = (x - e) * a + e;
      }
      // The average runs from the first value on but is shown only once n records have passed, the
      // same start as the other two methods.
      if (i >= first + n - 1) out[i] = scaled(e);
    }
    return;
  }
  // Weights 1 to n add up to n(n + 1) / 2, for n = 3 that is 6. Any method other than 'E' and 'W'
  // is computed as the simple average.
  const double divisor = m == 'W' ? double(n) * double(n + 1) / 2.0 : double(n);
  // The window is summed afresh for each record, so no rounding error builds up along the series
  // and a hole affects only the windows that contain it. The cost is n steps per record.
  for (int32_t i = first + n - 1; i < count; ++i) {
    double sum = 0.0;
    bool hole = false;
    for (int32_t k = 0; k < n && !hole; ++k) {
      const float x = src.valueAt(i - n + 1 + k);
      hole = sentinel(x);
      // The oldest record of the window has weight 1 and the newest weight n: (10 * 1 + 20 * 2 +
      // 30 * 3) / 6 = 23.33.
      sum += m == 'W' ? double(x) * double(k + 1) : double(x);
    }
    if (!hole) out[i] = scaled(static_cast<float>(sum / divisor));
  }
}

// ----- Construction -----------------------------------------------------------------------

MovAvg::MovAvg() = default;

// Computes at once from the source plot. A source that is null, a marker plot or without values
// leaves series null, and the object then has neither values nor a label built here. factor is a
// fraction (0.05 for 5 percent), offset a number of periods.
MovAvg::MovAvg(Plot* source, char letter, int32_t m, int32_t n, COLORREF colour, int32_t lineStyle, int32_t penWidth,
               COLORREF second, float factor, int32_t offset, int32_t lineFlag)
    : AveragePlot(source ? source->getSecurity() : nullptr, colour, lineStyle, penWidth, second, nullptr, 1) {
  periods = n;
  method = m;
  fieldLetter = letter;
  percent = factor;
  displacement = offset;
  spareValue = lineFlag;
  methodLetter = methodLetterOf(m);
  fieldCode = codeOf(letter);
  // The average belongs to one member, not to the composite, so sourceId below is the member's id.
  // The result can be null, which the next test catches.
  if (auto* composite = dynamic_cast<CompositePlot*>(source)) source = composite->getCurrentMember();
  if (!source || dynamic_cast<MarkerPlot*>(source)) return;
  // Set before shiftDates, and kept as the fallback that periodLetterOf uses when neither a chart
  // nor the security gives a period.
  if (const char letter = periodLetterOf(source)) period = letter;
  if (!copySource(source, false)) return;
  series = new DataArray;
  sourceId = source->plotId;
  average(*series, *sourceCopy, periods, char(method), percent);
  shiftDates(source);
  delete sourceCopy;
  sourceCopy = nullptr;
  checkLiveBar();
  buildLabel(source);
}

MovAvg::~MovAvg() {
  delete series;
  delete sourceCopy;
}

// The object deletes itself, so the caller must not use the pointer afterwards.
bool MovAvg::free() {
  delete this;
  return true;
}

// Replaces sourceCopy with a private copy of the source's values, or leaves it null and returns
// false when the source has none or is of another kind. Only a price plot needs the field letter,
// with '?' read as the close; the others already hold a single series. reportIt is false during
// construction, which fails silently.
bool MovAvg::copySource(Plot* source, bool reportIt) {
  delete sourceCopy;
  sourceCopy = nullptr;
  if (auto* average = dynamic_cast<MovAvg*>(source)) {
    if (average->series) sourceCopy = new DataArray(*average->series);
  } else if (dynamic_cast<Price*>(source)) {
    if (Security* s = source->getSecurity()) {
      sourceCopy = new DataArray;
      sourceCopy->copyAttributes(s);
      sourceCopy->loadField(s, fieldLetter == '?' ? 'C' : fieldLetter);
    }
  } else if (auto* array = dynamic_cast<ArrayPlot*>(source)) {
    if (array->getDataArray()) sourceCopy = new DataArray(*array->getDataArray());
  }
  if (!sourceCopy && reportIt) report(kIdsSourceKind);
  return sourceCopy != nullptr;
}

// Call it once after each averaging: it adds the displacement to whatever dates the series has, so
// a second call would shift them again. With a displacement of 5 the value of a bar appears 5
// periods later; with -5, 5 periods earlier.
void MovAvg::shiftDates(Plot* source) {
  if (!series) return;
  // The plot's span is its series'.
  startDate = series->startDate();
  endDate = series->endDate();
  recordCount = series->count();
  if (displacement == 0) return;
  const char letter = periodLetterOf(source);
  // Without a known period the displacement cannot be turned into dates, and the plot keeps the
  // unshifted span set above.
  if (!letter) return;
  Date start = series->startDate(), end = series->endDate();
  addPeriods(&start, displacement, letter);
  addPeriods(&end, displacement, letter);
  series->setStartDate(start);
  series->setEndDate(end);
  startDate = start;
  endDate = end;
}

// The source's chart decides first, since its bars are what the displacement counts; then this
// plot's own security, then the period stored last.
char MovAvg::periodLetterOf(Plot* source) const {
  Chart* chart = source && source->getGraphWindow() ? source->getGraphWindow()->getChart() : nullptr;
  if (chart) return chart->period;
  if (security && security->period != PERIOD_UNKNOWN) return char(security->period);
  return period;
}

void MovAvg::report(uint32_t text) {
  // Once until a computation succeeds again: a live chart computes on
  // every data event.
  if (reported_) return;
  // Set before the box opens, so that a computation started while it is open does not open a
  // second one.
  reported_ = true;
  MsgBox box(48, nullptr, nullptr, idText(kIdsCaption).c_str(), idText(text).c_str());
}

// ----- Computation ------------------------------------------------------------------------

int16_t MovAvg::recalculate(Date* from, Date* to) {
  // Returns 0 without touching the series when the plot is not in a chart that is ready to paint.
  // The null dates that editParameters passes mean that no changed window is known.
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (!isReady() || !graphWindow || !chart || !chart->paintingEnabled) return 0;
  // The date counting in the ranges, the data text and the hit test uses this stored period, so it
  // has to follow the chart.
  period = chart->period;
  const bool isNew = series == nullptr;
  // The source is looked up by id at each computation instead of being held as a pointer, so a
  // plot that has been removed shows up as null here. An id of -1 means no source plot.
  Plot* source = sourceId != -1 ? graphWindow->findPlotById(sourceId) : nullptr;
  buildLabel(source);
  // A plain field is loaded straight from the security and needs no source plot; for 'M' and 'S',
  // or without a security, the values must come from the source plot.
  const bool fromField = security && fieldLetter != 'M' && fieldLetter != 'S';
  if (fromField) {
    delete sourceCopy;
    sourceCopy = new DataArray;
    sourceCopy->copyAttributes(security);
    sourceCopy->loadField(security, fieldLetter);
  } else {
    if (!source) {
      report(kIdsSourceMissing);
      return 0;
    }
    if (!copySource(source, true)) return 0;
  }
  if (!series) series = new DataArray;
  DataArray* old = nullptr;
  // The previous result is kept only when noteChangedRange has to compare: a forward shift over a
  // source plot that names no changed date itself. For a member of a composite the parent's date
  // counts. The copy must be taken before average overwrites series.
  if (!fromField && displacement > 0 && sourceId != -1 && !isNew) {
    const Plot* owner = source->parent ? source->parent : source;
    if (owner->changedFrom.value == 0) old = new DataArray(*series);
  }
  average(*series, *sourceCopy, periods, char(method), percent);
  // Has to come before noteChangedRange, which works with the shifted dates of the series.
  shiftDates(source ? source : this);
  if (displacement != 0) noteChangedRange(old, from, to);
  delete old;
  delete sourceCopy;
  sourceCopy = nullptr;
  // A success lets the next failure show its message again.
  reported_ = false;
  checkLiveBar();
  return 1;
}

// Sets changedFrom for a displaced average, since a change in the source shows at other dates than
// its own. A zero date means no mark, and it stays zero when no window is given.
void MovAvg::noteChangedRange(DataArray* old, Date* from, Date* to) {
  changedFrom = Date(DateValue(0));
  if (!from || !to || !series) return;
  const bool fromField = security && fieldLetter != 'M' && fieldLetter != 'S';
  if (fromField) {
    if (displacement < 0) {
      // A backward shift ends the series before the source does. A window that closes earlier than
      // that end sets no mark; otherwise the mark is the later of the window's start and the
      // series' end.
      if (*to < series->endDate()) return;
      changedFrom = *from < series->endDate() ? series->endDate() : *from;
    }
  } else {
    Plot* source = graphWindow && sourceId != -1 ? graphWindow->findPlotById(sourceId) : nullptr;
    if (!source) return;
    const Plot* owner = source->parent ? source->parent : source;
    if (displacement < 0) {
      // The source's first changed date, or the window's end if it names none, moves back with the
      // values: with a displacement of -5 the mark lies 5 periods earlier.
      Date d = owner->changedFrom.value != 0 ? owner->changedFrom : *to;
      addPeriods(&d, displacement, period);
      changedFrom = d;
    } else {
      if (owner->changedFrom.value != 0) return;
      if (!old)
        changedFrom = *from;
      else
        findFirstChange(series, old, from, to, period);
    }
  }
  // The mark is kept inside the window: one after its end is dropped, one before its start is
  // moved up to the start.
  if (changedFrom.value != 0 && *to < changedFrom) changedFrom = Date(DateValue(0));
  if (changedFrom.value != 0 && changedFrom < *from) changedFrom = *from;
}

// The last record then counts as having no value, so drawing, ranges and the hit test skip it. The
// next averaging fills it again.
void MovAvg::invalidateLastBar() {
  if (series && series->count() > 0 && series->values()) series->values()[series->count() - 1] = NO_RESULT_VALUE_FLOAT;
}

// The text is the method prefix, the label word and the origin with the number of periods. Without
// a field or a source the name becomes "(?)".
void MovAvg::buildLabel(Plot* source) {
  std::string description;
  if (security && fieldLetter != 'M' && fieldLetter != 'S') {
    std::string field;
    switch (fieldLetter) {
      case 'C': field = idText(978); break;
      case 'H': field = idText(979); break;
      case 'L': field = idText(980); break;
      case 'O': field = idText(981); break;
      case 'I': field = idText(kIdsOpenInterest); break;
      case 'V': field = "vol"; break;
      default: break;
    }
    description = app::formatMessage("(%s %s %d)", {app::fmt::arg(security->name.str().c_str()),
                                                    app::fmt::arg(field.c_str()), app::fmt::arg(periods)});
  } else if (source) {
    auto* composite = dynamic_cast<CompositePlot*>(source->parent);
    // The member's title is added only when the composite has several array plots, where its own
    // title would not tell which one is averaged: "({title:member} 9)" instead of "({title} 9)".
    int arrays = 0;
    for (uint32_t i = 0; composite && i < composite->memberCount(); ++i)
      if (dynamic_cast<ArrayPlot*>(composite->memberAt(i))) ++arrays;
    if (composite && arrays > 1)
      description = app::formatMessage("({%s:%s} %d)", {app::fmt::arg(composite->getTitle(1).str().c_str()),
                                                        app::fmt::arg(source->getTitle(1).str().c_str()),
                                                        app::fmt::arg(periods)});
    else if (composite)
      description = app::formatMessage(
          "({%s} %d)", {app::fmt::arg(composite->getTitle(1).str().c_str()), app::fmt::arg(periods)});
    else
      description = app::formatMessage("({%s} %d)",
                                       {app::fmt::arg(source->getTitle(1).str().c_str()), app::fmt::arg(periods)});
  } else {
    name = "(?)";
    return;
  }
  std::string prefix;
  // Both cases occur: the constructor stores a lower-case letter, the parameter dialog an
  // upper-case one.
  switch (methodLetter) {
    case 'E': case 'e': prefix = "E_"; break;
    case 'S': case 's': prefix = "S_"; break;
    case 'W': case 'w': prefix = "W_"; break;
    default: break;
  }
  std::string label = prefix + idText(kIdsLabel) + description;
  // The whole label goes to lower case, the security name and the prefix included, so "E_" appears
  // as "e_". The cast to unsigned char is required, because tolower is undefined for negative
  // values.
  for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  name = label.c_str();
}

// ----- Parameters -------------------------------------------------------------------------

int16_t MovAvg::editParameters() {
  VWindow* parent = graphWindow;
  ParamDlgStrings block;
  block.title = app::formatMessage(idText(kIdsParamTitle), {app::fmt::arg(security ? security->name.str().c_str() : "")})
                    .c_str();
  for (int i = 0; i < 4; ++i) block.prompts[size_t(i)] = idText(1027 + uint32_t(i)).c_str();
  char text[64];
  std::snprintf(text, sizeof text, "%d", periods);
  block.values[0] = text;
  std::snprintf(text, sizeof text, "%c", std::toupper(static_cast<unsigned char>(methodLetter)));
  block.values[1] = text;
  // The factor is edited in percent with two decimals, so 0.05 shows as "5.00". An accepted dialog
  // reads the rounded text back: 0.01234 shows as "1.23" and becomes 0.0123.
  std::snprintf(text, sizeof text, "%.2f", double(percent) * 100.0);
  block.values[2] = text;
  std::snprintf(text, sizeof text, "%d", displacement);
  block.values[3] = text;
  // validateParameters needs this window as the owner of its message boxes while the dialog runs.
  dialogParent_ = parent;
  { ParamDlg dialog(parent, &block, this, VMethod(&MovAvg::validateParameters), 1, 0); }
  dialogParent_ = nullptr;
  if (!block.accepted) return 0;
  periods = std::atoi(block.values[0].str().c_str());
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(block.values[1].str()[0])));
  methodLetter = letter;
  // method drives the computation and methodLetter the label, so both have to change together.
  if (letter == 'E' || letter == 'S' || letter == 'W') method = letter;
  percent = static_cast<float>(std::atof(block.values[2].str().c_str()) / 100.0);
  displacement = std::atoi(block.values[3].str().c_str());
  if (notifier) notifier->beginWait();
  const int16_t done = recalculate(nullptr, nullptr);
  if (notifier) notifier->endWait();
  if (done == 1 && graphWindow) graphWindow->relayout(0);
  return done;
}

// Checks the four texts in the order periods, method, percent, displacement. The first failure
// shows one message and returns 0; editParameters relies on these checks when it converts the
// texts.
int16_t MovAvg::validateParameters(VString* values, int32_t) {
  auto refuse = [&](uint32_t id) {
    MsgBox box(48, nullptr, dialogParent_, app::applicationTitle().c_str(), idText(id).c_str());
    return int16_t(0);
  };
  const std::string n = values[0].str();
  if (!onlyOf(n.c_str(), "0123456789")) return refuse(kIdsDigitsOnly);
  // The record count is the upper limit for the periods, so a plot without a security, or with an
  // empty one, is refused here.
  const int32_t records = security ? security->recordCount : 0;
  if (records <= 0) return refuse(kIdsNoRecords);
  // An empty text gives 0 and is refused as below one. A number too long for a long comes back as
  // the largest one and fails the upper limit, so the later atoi sees only values that fit.
  const long count = std::strtol(n.c_str(), nullptr, 10);
  if (count <= 0) return refuse(kIdsPeriodsBelowOne);
  if (count > records) return refuse(kIdsTooManyPeriods);
  const std::string m = values[1].str();
  const char letter = m.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(m[0])));
  if (letter != 'E' && letter != 'S' && letter != 'W') return refuse(kIdsBadMethod);
  if (!onlyOf(values[2].str().c_str(), "0123456789.") || !onlyOf(values[3].str().c_str(), "0123456789."))
    return refuse(kIdsDigitsOnly);
  return 1;
}

// ----- Ranges -----------------------------------------------------------------------------

int16_t MovAvg::getDataRange(float* low, float* high) {
  return getViewRange(low, high, nullptr, 0);
}

// Returns 0 and leaves low and high untouched when there is no value to measure. Mode 3 takes the
// window's own range; mode 1, or a null first date, measures the whole series, and the rest only
// the bars shown.
int16_t MovAvg::getViewRange(float* low, float* high, const Date* first, int32_t count) {
  if (!series || !graphWindow || !isReady()) return 0;
  const int32_t mode = scaleMode == 0 ? 1 : graphWindow->rangeMode;
  if (mode == 3) return graphWindow->getVerticalRange(high, low);
  int32_t begin = 0, end = series->count();
  if (first && mode != 1) {
    Date start = startDate;
    begin = std::max(0, periodsBetween(first, &start, period));
    end = std::min(series->count(), begin + count);
  }
  float mx = -FLT_MAX, mn = FLT_MAX;
  for (int32_t i = begin; i < end; ++i) {
    const float v = series->valueAt(i);
    if (sentinel(v)) continue;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  if (mx < mn) return 0;
  // A flat series would give a range of zero height. A constant 50 becomes 49.99 to 50.01, and the
  // margin of 1 percent then adds 0.0002 on both sides.
  if (mx == mn) {
    mx += 0.01f;
    mn -= 0.01f;
  }
  const float margin = (mx - mn) * 0.01f;
  *high = mx + margin;
  *low = mn - margin;
  return 1;
}

// ----- Drawing ----------------------------------------------------------------------------

int16_t MovAvg::draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) {
  if (!series || !port || !isReady() || paintingSuspended()) return 0;
  Frame f;
  if (!plotFrameOf(*this, nullptr, area, firstShown, barsShown, scale, f)) return 0;
  syncPen();
  VPen* oldPen = port->usePen(&pen);
  VPointArray& points = chart::pointBuffer();
  const int32_t end = std::min(f.last + 1, series->count());
  const float* values = series->values();
  if (spareValue == 1) {
    // A column's first value stands for it; the rest add nothing. The
    // points are written over the buffer's old ones, so it is not cleared.
    const int32_t from = std::max(f.first, 0) - f.first, to = end - f.first;
    // One point per pixel column is enough, so the buffer is sized by the width between the first
    // and last record and then cut to the number of points written.
    const int32_t room = to > from ? f.x(to - 1) - f.x(from) + 1 : 0;
    if (room > 0 && points.setCount(size_t(room)))
      points.setCount(size_t(f.firstValueLine(values, from, to, points.points())));
    else
      points.removeAll();
    // A line needs two points; a single one draws nothing.
    if (points.count() > 1) port->drawLines(&points);
    port->usePen(oldPen);
    drawAttachedShapes(port);
    return 1;
  }
  const bool marks = marksShown != 0;
  if (marks) drawSelectionMarks(port, area, firstShown, barsShown, scale);
  // Bars start at the zero line if the range reaches below zero. On a semi-logarithmic scale,
  // which has no zero, and for ranges without negative values they start at the bottom.
  const int32_t zero = rangeLow < 0.0f && !f.semiLog ? f.y(0.0f) : f.bottom;
  for (int32_t i = std::max(f.first, 0); i < end; ++i) {
    const float v = values[i];
    if (sentinel(v)) continue;
    const int32_t x = f.x(i - f.first);
    points.removeAll();
    points.add(x, zero);
    points.add(x, f.y(v));
    port->drawLines(&points);
  }
  port->usePen(oldPen);
  if (marks) drawSelectionMarks(port, area, firstShown, barsShown, scale);
  return 1;
}

int16_t MovAvg::drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                                   float scale) {
  if (!series || !port) return 0;
  Frame f;
  if (!plotFrameOf(*this, nullptr, area, firstShown, barsShown, scale, f)) return 0;
  const bool wasOpaque = port->enableBkColor(false);
  VBrush black(0, 0);
  VPen none(0, 0, 5);
  VBrush* oldBrush = port->useBrush(&black);
  VPen* oldPen = port->usePen(&none);
  port->rule(10);
  // Spreads about ten marks over the visible bars: 250 bars give a step of 25, and fewer than 20
  // mark each bar.
  const int32_t step = std::max(1, (f.last - f.first + 1) / 10);
  for (int32_t i = f.first; i <= f.last; i += step) {
    const float v = series->valueAt(i);
    if (sentinel(v)) continue;
    // Moving the corner by 3 centres the 6-pixel square on the value.
    VRectangle square(f.x(i - f.first) - 3, f.y(v) - 3, 6, 6);
    port->fillRegion(&square);
  }
  // The port is shared with the other drawing code, so its rule, pen, brush and background mode
  // are set back before returning.
  port->rule(13);
  port->usePen(oldPen);
  port->useBrush(oldBrush);
  port->enableBkColor(wasOpaque);
  return 1;
}

// Writes the name in the plot's colour and below it the value at the date. A date outside the
// shifted series, or a record without a value, reads "N/A".
int16_t MovAvg::drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t, int32_t, int32_t lineHeight,
                             COLORREF textColour) {
  if (!port || !area || !series) return 1;
  int32_t x = 0, y = 0, w = 0, h = 0;
  area->get(x, y, w, h);
  auto line = [&](const char* text, COLORREF c, int32_t top) {
    VRectangle r(x, top, w - 1, lineHeight);
    VPen pen(c);
    VPen* old = port->usePen(&pen);
    port->wrtText(text, &r, DT_EXPANDTABS);
    port->usePen(old);
  };
  line(name.str().c_str(), color, y);
  Date start = startDate;
  Date at = date;
  const int32_t i = periodsBetween(&at, &start, period);
  const float v = series->valueAt(i);
  char text[128];
  if (i < 0 || i >= series->count() || sentinel(v))
    std::snprintf(text, sizeof text, "  %s\t N/A", idText(ArrayPlot::kValueLabelId).c_str());
  else
    std::snprintf(text, sizeof text, "  %s\t%.4f", idText(ArrayPlot::kValueLabelId).c_str(), double(v));
  line(text, textColour, y + lineHeight);
  return 1;
}

// A click hits when its value lies between the lowest and highest value of the bar under it and
// its two neighbours. With 10, 12 and 11 there, anything from 10 to 12 counts, which makes a steep
// line easier to catch.
Plot* MovAvg::hitTest(int32_t x, int32_t y, int32_t, VPort*, VRectangle*, const Date&, int32_t, float) {
  if (!series || !graphWindow) return nullptr;
  Date date;
  float value = 0.0f;
  if (!graphWindow->fromPixel(x, y, date, value, this)) return nullptr;
  Date start = startDate;
  const int32_t i = periodsBetween(&date, &start, period);
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int32_t k = i - 1; k <= i + 1; ++k) {
    const float v = k >= 0 && k < series->count() ? series->valueAt(k) : MISSING_VALUE_FLOAT;
    if (sentinel(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Bars reach to zero, so the whole length of the bar counts as the plot.
  if (spareValue == 0) {
    lo = std::min(lo, 0.0f);
    hi = std::max(hi, 0.0f);
  }
  if (lo > hi || value < lo || value > hi) return nullptr;
  return this;
}

// ----- Archive ----------------------------------------------------------------------------

void MovAvg::putTo(VArchiver& a) {
  // getFrom reads the fields in exactly this order, and the version must come first. The series is
  // not stored; recalculate makes it again from the source or the field.
  a << kRecordVersion;
  Plot::putTo(a);
  a << spareValue << periods << method;
  a << fieldLetter << methodLetter << fieldCode;
  a << sourceId;
}

void MovAvg::getFrom(VArchiver& a) {
  delete series;
  series = nullptr;
  delete sourceCopy;
  sourceCopy = nullptr;
  int32_t version = 0;
  a >> version;
  Plot::getFrom(a);
  a >> spareValue >> periods >> method;
  a >> fieldLetter >> methodLetter >> fieldCode;
  // Version 1 records hold a label before the source id. It is read and dropped, because otherwise
  // sourceId would be read from the wrong position.
  if (version == 1) {
    VStream label;
    a.getObject(&label);
  }
  a >> sourceId;
}

// Lets callers create the average knowing only the base class. shift is the scaling factor, offset
// the displacement in periods; note that periods and method change places in the constructor call.
AveragePlot* makeMovAvg(Plot* source, char field, char method, int32_t periods, COLORREF color, int32_t lineStyle,
                        int32_t penWidth, COLORREF secondColor, float shift, int32_t offset, int32_t lineFlag) {
  return new MovAvg(source, field, method, periods, color, lineStyle, penWidth, secondColor, shift, offset, lineFlag);
}
