// The band kinds of the indicator plot: standard-deviation bands (20) and a
// percentage envelope (42) around a moving average of a price field or of
// another plot's line, updated over the changed span, and their dialog.
#include <cctype>
#include <cstdlib>
#include <memory>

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

constexpr size_t kLimit = 256;

// The series a source plot draws: an average's or a line's.
DataArray* seriesOf(Plot* source) {
  if (auto* average = dynamic_cast<AveragePlot*>(source)) return average->averageSeries();
  if (auto* l = dynamic_cast<ArrayPlot*>(source)) return l->getDataArray();
  return nullptr;
}

bool takesSeries(Plot* source) { return dynamic_cast<AveragePlot*>(source) || dynamic_cast<ArrayPlot*>(source); }

}  // namespace

IndicatorPlot::IndicatorPlot(const BandChoice& dialog) {
  ready = 0;
  indicatorKind = dialog.bandType == 2 ? 42 : 20;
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
  for (uint32_t i = 0; i < memberCount(); ++i)
    if (auto* l = line(i)) {
      l->name = app::fmt::formatArgs("Plot %d", 32, ++n).text.c_str();
      l->defaultName = 0;
    }
  if (notifier) notifier->beginWait();
  computeKind(nullptr, nullptr);
  if (notifier) notifier->endWait();
}

Plot* IndicatorPlot::findSource() {
  if (!graphWindow) return std::exchange(sourcePlot, nullptr);
  sourcePlot = nullptr;
  return sourceId() == -1 ? nullptr : graphWindow->findPlotById(sourceId());
}

int16_t IndicatorPlot::computeBands(Date* from, Date* to) {
  auto upper = std::make_unique<DataArray>();
  auto lower = std::make_unique<DataArray>();
  auto middle = std::make_unique<DataArray>();
  changedFrom = Date(DateValue(0));
  Plot* source = findSource();
  if (source) period = source->period;
  std::unique_ptr<DataArray> series;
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
  // The bar period of the source's chart, else of the security.
  char letter = 0;
  if (source && source->getGraphWindow() && source->getGraphWindow()->getChart())
    letter = source->getGraphWindow()->getChart()->period;
  else if (security)
    letter = char(security->period);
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
  const std::string label = source ? std::string(source->getTitle(1).gets()) : std::string();
  if (indicatorKind == 20)
    name = app::fmt::formatArgs(app::idText(kIdsKindNameBase + 20), kLimit, periods, double(percent), label)
               .text.c_str();
  else
    name = app::fmt::formatArgs(app::idText(kIdsKindNameBase + 42), kLimit, periods, method, bandField(),
                                double(percent) * 100.0, label)
               .text.c_str();
  DataArray* fresh[3] = {upper.release(), lower.release(), indicatorKind == 20 ? middle.release() : nullptr};
  const uint32_t n = indicatorKind == 20 ? 3 : 2;
  DataArray* old[3] = {nullptr, nullptr, nullptr};
  for (uint32_t i = 0; i < n; ++i) {
    ArrayPlot* l = line(i);
    if (l) old[i] = l->setDataArray(fresh[i]);
    else delete fresh[i];
  }
  // The span from which the lines changed: the earliest over the lines, each
  // further line compared only up to what was found so far.
  if (from && to && letter) {
    Date end = *to, earliest(DateValue(0));
    for (uint32_t i = 0; i < n; ++i) {
      ArrayPlot* l = line(i);
      if (!l) continue;
      if (i > 0 && earliest.value != 0) {
        end = earliest;
        if (!(*from < end)) continue;
      }
      l->findFirstChange(l->getDataArray(), old[i], from, &end, letter);
      if (l->changedFrom.value != 0 && (earliest.value == 0 || l->changedFrom < earliest)) earliest = l->changedFrom;
    }
    changedFrom = earliest;
  }
  for (DataArray* o : old) delete o;
  return ready;
}

int32_t IndicatorPlot::valuesInSource(Plot* source) const {
  if (security) return security->recordCount;
  DataArray* s = source ? seriesOf(source) : nullptr;
  return s ? s->count() : 0;
}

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
  displacement = int32_t(offset);
  if (notifier) notifier->beginWait();
  const int16_t done = recalculate(nullptr, nullptr);
  if (notifier) notifier->endWait();
  if (done == 1 && graphWindow && graphWindow->getChart()) graphWindow->getChart()->relayout(0);
  return done;
}
