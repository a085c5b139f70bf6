// The band kinds of the indicator plot: standard-deviation bands (20) and a
// percentage envelope (42) around a moving average of a price field or of
// another plot's line, updated over the changed span, and their dialog.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/graphwindow.h"
#include "chart/indicator_checks.h"
#include "chart/indicator_kinds.h"
#include "chart/indicator_plot.h"
#include "chart/price.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/checked_format.h"
#include "shell/msgbox.h"

using namespace chart;

namespace {

// Limit passed to formatArgs for the plot names that nameBands builds.
constexpr size_t kLimit = 256;

// The series a source plot draws: an average's or a line's.
DataArray* seriesOf(Plot* source) {
  // Another kind of source gives null, and a source of the right kind may have no series either,
  // so callers test the result before they use it.
  if (auto* average = dynamic_cast<AveragePlot*>(source)) return average->averageSeries();
  if (auto* l = dynamic_cast<ArrayPlot*>(source)) return l->getDataArray();
  return nullptr;
}

// Asks about the kind alone, so that computeBands can tell a wrong kind of source from a right one
// whose series is missing.
bool takesSeries(Plot* source) { return dynamic_cast<AveragePlot*>(source) || dynamic_cast<ArrayPlot*>(source); }

}  // namespace

// Parameters come first, then the lines, then the computation, which reads both. If addLines
// fails, ready stays 0 and nothing is computed.
IndicatorPlot::IndicatorPlot(const BandChoice& dialog) {
  ready = 0;
  indicatorKind = dialog.bandType == 2 ? 42 : 20;
  // The envelope's value is entered in percent and kept as a fraction: 5 becomes 0.05. Deviations
  // are kept as entered. nameBands and bandDialog multiply the fraction by 100 again for display.
  percent = dialog.bandType == 2 ? dialog.bandValue / 100.0f : dialog.bandValue;
  if (auto* price = dynamic_cast<Price*>(dialog.source)) setSecurity(price->getSecurity());
  // The dialog holds the form inverted.
  lineForm = dialog.formSwitch ? 0 : 1;
  CompositePlot::setColor(dialog.colorChosen ? dialog.color : COLORREF(currentDefaults().lineColor), 0);
  linePattern = dialog.linePattern;
  displacement = dialog.offset;
  clearBlock();
  setBand(int16_t(dialog.periods), dialog.method, dialog.field,
          int16_t(dialog.source ? dialog.source->plotId : -1));
  sourcePlot = dialog.source;
  if (!addLines(indicatorKind == 20 ? 3 : 2, nullptr)) return;
  ready = 1;
  int n = 0;
  // n counts just the members that are lines, so the names run Plot 1, Plot 2 without gaps.
  for (uint32_t i = 0; i < memberCount(); ++i)
    if (auto* l = line(i)) {
      l->name = app::fmt::formatArgs("Plot %d", 32, ++n).text.c_str();
      l->defaultName = 0;
    }
  if (notifier) notifier->beginWait();
  computeKind(nullptr, nullptr);
  if (notifier) notifier->endWait();
}

// Without a window there is nowhere to look up an id, so the constructor's pointer is handed out
// once and cleared. With a window the source is found by its id on each call, and no pointer is
// kept that could outlive the plot. Callers must hold on to the result, since a second call
// without a window gives null.
Plot* IndicatorPlot::findSource() {
  if (!graphWindow) return std::exchange(sourcePlot, nullptr);
  sourcePlot = nullptr;
  return sourceId() == -1 ? nullptr : graphWindow->findPlotById(sourceId());
}

// The span from which the lines changed, in the lines' own dates (moved by
// the offset as their series are): the earliest over the lines, each
// further line compared only up to what was found so far. compare(i, from,
// to) sets line i's changedFrom.
template <class Compare>
Date IndicatorPlot::earliestChange(ArrayPlot* const* lines, uint32_t n, Date from, Date to, char letter,
                                   Compare compare) {
  if (displacement != 0) {
    subPeriods(&from, displacement, letter, TimeZoneCode(255));
    subPeriods(&to, displacement, letter, TimeZoneCode(255));
  }
  Date end = to, earliest(DateValue(0));
  for (uint32_t i = 0; i < n; ++i) {
    ArrayPlot* l = lines[i];
    if (!l) continue;
    if (i > 0 && earliest.value != 0) {
      end = earliest;
      if (!(from < end)) continue;
    }
    compare(i, &from, &end);
    // A zero date means the comparison found no change in this line, so it must not count as the
    // earliest.
    if (l->changedFrom.value != 0 && (earliest.value == 0 || l->changedFrom < earliest)) earliest = l->changedFrom;
  }
  return earliest;
}

void IndicatorPlot::nameBands(Plot* source) {
  const int32_t periods = bandPeriods();
  const std::string label = source ? std::string(source->getTitle(1).gets()) : std::string();
  if (indicatorKind == 20)
    name = app::fmt::formatArgs(app::idText(kIdsKindNameBase + 20), kLimit, periods, double(percent), label)
               .text.c_str();
  else
    name = app::fmt::formatArgs(app::idText(kIdsKindNameBase + 42), kLimit, periods, bandMethod(), bandField(),
                                double(percent) * 100.0, label)
               .text.c_str();
}

// Tries to extend the existing lines when a span is given and the data come from a security, and
// otherwise rebuilds them whole. The result is the new state of ready; a missing or unsuitable
// source or a failed average makes it 0.
int16_t IndicatorPlot::computeBands(Date* from, Date* to) {
  changedFrom = Date(DateValue(0));
  Plot* source = findSource();
  if (source) period = source->period;
  // The bar period of the source's chart, else of the security.
  char letter = 0;
  if (source && source->getGraphWindow() && source->getGraphWindow()->getChart())
    letter = source->getGraphWindow()->getChart()->period;
  else if (security)
    letter = char(security->period);
  // A negative result from updateBands means it could not extend the lines, and control falls
  // through to the full computation.
  if (from && to && letter && security) {
    const int16_t updated = updateBands(from, to, letter, source);
    if (updated >= 0) return updated;
  }
  // The remembered inputs become invalid before the rebuild, so that an early return below cannot
  // leave a record that updateBands would still accept.
  bandInputs_.valid = false;
  auto upper = std::make_unique<DataArray>();
  auto lower = std::make_unique<DataArray>();
  auto middle = std::make_unique<DataArray>();
  std::unique_ptr<DataArray> series;
  // A security takes precedence over the source plot. A plot's series goes into an array of this
  // function's own, because its dates may be moved below.
  if (security) {
    series = std::make_unique<DataArray>(security, bandField());
  } else if (!source || sourceId() == -1 || !takesSeries(source)) {
    const uint32_t text = !source || sourceId() == -1 ? kIdsBandSourceGone : kIdsBandSourceKind;
    MsgBox box(48, nullptr, nullptr, app::idText(kIdsBandCaption).c_str(), app::idText(text).c_str());
    return ready = 0;
  } else {
    DataArray* of = seriesOf(source);
    series = std::make_unique<DataArray>();
    if (of) series->assign(*of);
  }
  // The dates move and the values stay, so the averages are the same with or without an offset.
  // Without a period letter the shift is left out.
  if (displacement != 0 && letter) {
    Date first = series->startDate(), last = series->endDate();
    subPeriods(&first, displacement, letter, TimeZoneCode(255));
    subPeriods(&last, displacement, letter, TimeZoneCode(255));
    series->setStartDate(first);
    series->setEndDate(last);
  }
  const int32_t periods = bandPeriods();
  const char method = bandMethod();
  int16_t ok = 0;
  if (indicatorKind == 20) {
    ok = IndicatorLib::computeKind20(upper.get(), middle.get(), lower.get(), series.get(), periods, percent, method);
  } else {
    ok = upper->movingAverage(*series, periods, method, percent) &&
         lower->movingAverage(*series, periods, method, -percent);
  }
  // A failed average leaves the lines as they were.
  if (!ok) return ready = 0;
  ready = 1;
  nameBands(source);
  // Lines are stored as upper, lower, middle, while computeKind20 takes upper, middle, lower. The
  // order here must match updateBands, and the envelope simply leaves out the last one.
  DataArray* fresh[3] = {upper.release(), lower.release(), indicatorKind == 20 ? middle.release() : nullptr};
  const uint32_t n = indicatorKind == 20 ? 3 : 2;
  DataArray* old[3] = {nullptr, nullptr, nullptr};
  bool allLines = true;
  for (uint32_t i = 0; i < n; ++i) {
    ArrayPlot* l = line(i);
    // The line takes the new array and hands back its old one, which is then owned here. A missing
    // line has no taker, so its new array is deleted.
    if (l) old[i] = l->setDataArray(fresh[i]);
    else delete fresh[i];
    allLines = allLines && l;
  }
  // The old arrays must live until this comparison is done; they are deleted right after it.
  if (from && to && letter) {
    ArrayPlot* lines[3] = {line(0), line(1), line(2)};
    changedFrom = earliestChange(lines, n, *from, *to, letter, [&](uint32_t i, const Date* f, const Date* end) {
      lines[i]->findFirstChange(lines[i]->getDataArray(), old[i], f, end, letter);
    });
  }
  for (DataArray* o : old) delete o;
  // Records what the lines were computed from, so that updateBands can prove that just the tail
  // needs work. The array pointers are kept to notice when a line has been given another array.
  if (security && allLines && letter) {
    BandInputs& b = bandInputs_;
    b = BandInputs{true,        indicatorKind, bandPeriods(), method,   bandField(), letter, percent,
                   displacement, security,      security->startDate(), security->recordCount};
    for (uint32_t i = 0; i < n; ++i) b.lines[i] = line(i)->getDataArray();
  }
  return ready;
}

// Recomputes the records from the changed date on and writes them into the lines' existing arrays.
// It returns -1 when the remembered inputs or the data do not allow this, and 1 on success.
int16_t IndicatorPlot::updateBands(Date* from, Date* to, char letter, Plot* source) {
  BandInputs& b = bandInputs_;
  const int16_t periods = bandPeriods();
  const char method = bandMethod();
  // Only the window averages give a value from its window alone; the
  // recursive ones carry a state the lines do not keep.
  if (method != 'S' && method != 'W' && method != 'R') return -1;
  // Any changed parameter would alter old values too, and a different start date would shift the
  // index of each record, so either one calls for a full rebuild.
  if (!b.valid || ready != 1 || b.kind != indicatorKind || b.periods != periods || b.method != method ||
      b.field != bandField() || b.letter != letter || !(b.factor == percent) || b.displacement != displacement ||
      b.security != security || security->emptyRecordCount() != 0 ||
      b.start.value != security->startDate().value || b.start.sequence != security->startDate().sequence)
    return -1;
  const uint32_t n = indicatorKind == 20 ? 3 : 2;
  DataArray* lines[3] = {nullptr, nullptr, nullptr};
  for (uint32_t i = 0; i < n; ++i) {
    ArrayPlot* l = line(i);
    lines[i] = l ? l->getDataArray() : nullptr;
    if (!lines[i] || lines[i] != b.lines[i] || lines[i]->count() != b.count) return -1;
  }
  const int32_t m = security->recordCount;
  int32_t at = security->indexOfDate(*from);
  if (b.count < 1 || m < b.count || at < 0) return -1;
  // The last old record again too: a live series ends on its placeholder.
  at = std::min(at, b.count - 1);
  // The windows of the records from `at` on, and one record more, so that
  // the average has more records than its period.
  const int32_t first = at - periods;
  if (first < 0) return -1;
  DataArray tail;
  if (!tail.loadFieldFrom(security, bandField(), first)) return -1;
  DataArray upper, middle, lower;
  int16_t ok = 0;
  if (indicatorKind == 20)
    ok = IndicatorLib::computeKind20(&upper, &middle, &lower, &tail, periods, percent, method);
  else
    ok = upper.movingAverage(tail, periods, method, percent) && lower.movingAverage(tail, periods, method, -percent);
  if (!ok) return -1;
  const DataArray* fresh[3] = {&upper, &lower, &middle};
  Date last = security->endDate();
  if (displacement != 0) subPeriods(&last, displacement, letter, TimeZoneCode(255));
  // The old values from `at` on, for the changed span; the new ones in place.
  std::vector<float> kept[3];
  for (uint32_t i = 0; i < n; ++i) {
    // The old values are saved before they are overwritten, for the comparison below. With at =
    // 100, an old count of 101 and 103 records now, one value is kept and three are copied, from
    // places 20 to 22 of the tail to 100 to 102 of the line. The line's values() is asked for
    // again after a possible expansion.
    DataArray* l = lines[i];
    const float* was = l->values();
    kept[i].assign(was + at, was + b.count);
    if (l->capacity() < uint32_t(m) && !l->expandForOverwrite(uint32_t(m))) return -1;
    const float* now = fresh[i]->values();
    std::copy(now + (at - first), now + (m - first), l->values() + at);
    l->setCount(m);
    l->setEndDate(last);
  }
  ArrayPlot* plots[3] = {line(0), line(1), line(2)};
  // The arrays were rewritten in place, so no old array exists to compare with; the kept values
  // stand in for it from index at to the old count.
  changedFrom = earliestChange(plots, n, *from, *to, letter, [&](uint32_t i, const Date* f, const Date* end) {
    plots[i]->findFirstChange(lines[i], Plot::RewrittenTail{at, b.count, kept[i].data()}, f, end, letter);
  });
  nameBands(source);
  // The other remembered inputs were just found equal, so the count alone has to follow the data
  // for the next update.
  b.count = m;
  return ready = 1;
}

// Gives bandDialog its upper limit for the periods; no series counts as 0 records.
int32_t IndicatorPlot::valuesInSource(Plot* source) const {
  if (security) return security->recordCount;
  DataArray* s = source ? seriesOf(source) : nullptr;
  return s ? s->count() : 0;
}

// Returns 0 without touching the parameters when there is nothing to average, no dialog service,
// or the user cancels.
int16_t IndicatorPlot::bandDialog() {
  IndicatorServices* services = indicatorServices();
  Plot* source = graphWindow && sourceId() != -1 ? graphWindow->findPlotById(sourceId()) : nullptr;
  std::string text;
  if (security) text = security->name.str().c_str();
  else if (source) text = source->getTitle(1).gets();
  else return 0;
  if (!services) return 0;
  const std::string title = parameterTitle(indicatorKind, text);
  const bool envelope = indicatorKind == 42;
  auto fmtOf = [](uint32_t id, auto v) { return app::fmt::formatArgs(app::idText(id), 64, v).text; };
  std::vector<ValueRow> rows{
      {app::idText(kIdsBandPeriods), fmtOf(kIdsIntegerFormat, int32_t(bandPeriods()))},
      {app::idText(envelope ? kIdsEnvelopePercent : kIdsBandDeviations),
       fmtOf(kIdsDecimalFormat, envelope ? double(percent) * 100.0 : double(percent))},
      {app::idText(kIdsBandOffset), fmtOf(kIdsIntegerFormat, displacement)},
  };
  if (envelope)
    rows.push_back({app::idText(kIdsBandMethod), std::string(1, char(std::toupper((unsigned char)bandMethod())))});
  const int32_t available = valuesInSource(source);
  int32_t periods = 0;
  // Returns 0 to accept or the id of a message. An accepted periods value is passed out through
  // the captured variable, and it fits 32 bits because it lies between 1 and available.
  auto check = [&](const std::vector<std::string>& t) -> uint32_t {
    auto at = [&](size_t i) { return i < t.size() ? t[i] : std::string(); };
    int64_t v = 0;
    if (!readWholeNumber(at(0), v)) return kIdsNotANumber;
    if (available < 1) return kIdsNoRecords;
    if (v < 1) return kIdsBelowOne;
    if (v > available) return kIdsTooManyPeriods;
    double d = 0.0;
    if (!readDecimal(at(1), d) || !readDecimal(at(2), d)) return kIdsNotANumber;
    if (envelope) {
      // Just the first letter counts, in either case, so "simple" is read as S. An empty text
      // becomes 0 and is refused.
      const char m = char(std::toupper((unsigned char)(at(3).empty() ? 0 : at(3)[0])));
      if (m != 'E' && m != 'S' && m != 'W') return kIdsBadMethod;
    }
    periods = int32_t(v);
    return 0;
  };
  if (!services->askValues(nullptr, title, rows, app::applicationTitle(), check)) return 0;
  double value = 0.0, offset = 0.0;
  readDecimal(rows[1].text, value);
  readDecimal(rows[2].text, offset);
  const char method =
      envelope ? char(std::toupper((unsigned char)rows[3].text[0])) : bandMethod();
  setBand(int16_t(periods), method, bandField(), sourceId());
  percent = envelope ? float(value / 100.0) : float(value);
  // The cast drops a fraction: an offset of 2.7 becomes 2.
  displacement = int32_t(offset);
  if (notifier) notifier->beginWait();
  // Null dates ask for no changed span, since new parameters can affect the lines over their whole
  // length.
  const int16_t done = recalculate(nullptr, nullptr);
  if (notifier) notifier->endWait();
  if (done == 1 && graphWindow && graphWindow->getChart()) graphWindow->getChart()->relayout(0);
  return done;
}
