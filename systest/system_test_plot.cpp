// SystemTestPlot: construction, the computation from the rules, markers,
// alerts and the archive. The simulation is in simulation.cpp.
#include "systest/system_test_plot.h"

#include <cstring>
#include <string>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/securityplot.h"
#include "platform/vcl/varchiver.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "studies/params/parameter_item.h"

// Turns up to four rule formulas into marker plots on a security's chart. A recalculation
// evaluates each rule into a series, runs the simulation on the series, then overwrites them with
// the fill prices of the resulting trades and hands them to the marker members. The local array of
// four series links these steps: a slot is set to null once its series is handed over, so freeing
// the rest at the end is right on success and failure alike. Alerts read the finished marker
// series and use lastSignalIndex to avoid reporting a bar twice in a row. The archive adds the
// options and stops to the base record, and a plot read back has to be recalculated.
VCL_REGISTER(SystemTestPlot, CustomPlot);

namespace {

// The markers by rule: draw style, name string, long (else short) colour.
struct MarkerKind {
  int32_t style;
  UINT nameId;
  bool isLong;
  UINT alertId;
};
// The index is the rule number. The style is also a key: recalculate compares it to see whether
// existing members fit, and checkAlerts finds the alert text by it, so the four values must stay
// distinct and within the 12 to 15 that isTradeMarker accepts.
constexpr MarkerKind kMarkers[4] = {{14, 1600, true, 4214}, {15, 1598, true, 4215},
                                    {12, 1601, false, 4216}, {13, 1599, false, 4217}};

// Null and other kinds of plot give false, so a caller may cast statically once this has returned
// true.
bool isTradeMarker(Plot* p) {
  auto* m = dynamic_cast<MarkerPlot*>(p);
  return m && m->style >= 12 && m->style <= 15;
}

// The caller owns the array. Without a security it stays as constructed.
DataArray* recordLayout(Security* s) {
  auto* d = new DataArray;
  if (s) d->initFromSecurity(s);
  return d;
}

// Slots already handed to a marker are null by now, and deleting null does nothing.
void freeSeries(DataArray* series[4]) {
  for (int k = 0; k < 4; ++k) {
    delete series[k];
    series[k] = nullptr;
  }
}

int32_t readLong(VArchiver& a) {
  int32_t v = 0;
  a >> v;
  return v;
}
double readDouble(VArchiver& a) {
  double v = 0;
  a >> v;
  return v;
}

}  // namespace

SystemTestPlot::SystemTestPlot() { commonSetUp(); }

SystemTestPlot::SystemTestPlot(VWindow* owner, Security* s, VCollection* securities, const VString* systemName,
                               VCollection* formulas, VCollection* vars, const app::SystemTestOptions* o,
                               const app::SystemStops* st, int16_t askVariables) {
  if (o) options = checkedOptions(*o);
  if (st) stops = *st;
  commonSetUp();
  setSecurity(s);
  setSecurities(securities);
  if (formulas)
    for (uint32_t i = 0; i < formulas->count(); ++i) {
      auto* item = dynamic_cast<FormulaItem*>(formulas->at(i));
      const bool used = item && item->display != 0;
      // One text is added per formula, used or not, because the position in this list is the rule
      // number that evaluateRules and kMarkers rely on.
      ruleTexts().add(new VString(used ? item->text.str().c_str() : formula::emptyLineText().c_str()));
    }
  if (vars)
    for (uint32_t i = 0; i < vars->count(); ++i)
      if (auto* v = dynamic_cast<ParameterItem*>(vars->at(i)))
        variables().add(new ParameterItem(v->name.str().c_str(), v->prompt.str().c_str(), v->value.str().c_str()));
  if (systemName) setSystemName(systemName->str().c_str());
  printName("%s", systemName ? systemName->str().c_str() : "");
  // The name is already printed here, so a cancelled dialog leaves a named plot with nothing
  // computed.
  if (askVariables && !editVariables(owner)) return;
  recalculateWithWait();
}

SystemTestPlot::~SystemTestPlot() { detachReport(); }

bool SystemTestPlot::free() {
  delete this;
  return true;
}

void SystemTestPlot::commonSetUp() {
  // With room for all 480 records up front, adding a record never moves the earlier ones, so a
  // pointer into the list such as lastTrade stays good while it grows.
  trades.reserve(kMaxRecords);
  valid = 0;
  replaceKey = 1;
  plotKind = 1;
  tradingSystemSignals = 1;
  reset();
}

void SystemTestPlot::setSystemName(const char* n) { setFormulaName(VString(n)); }

// Without a graph window there is no chart and the answer is false, so checkAlerts then treats the
// newest bar as finished.
bool SystemTestPlot::newestBarForming() const {
  Chart* c = graphWindow ? graphWindow->getChart() : nullptr;
  if (!c || c->hasBatchSettings) return false;
  Security* s = security;
  return s && (s->loadFlags & LOAD_RT_LIVE) && !(s->loadFlags & LOAD_RT_NO_UPDATES);
}

// The label carries totalGain, so recalculate calls this after the simulation and not before.
void SystemTestPlot::setLabel() {
  const std::string text =
      app::formatMessage(app::idText(kIdsLabel), {app::fmt::arg(systemName().str().c_str()),
                                                  app::fmt::arg(security ? security->name.str().c_str() : ""),
                                                  app::fmt::arg(totalGain)});
  printName("%s", text.c_str());
}

// Stops at the first rule that fails. The slots filled until then stay filled, and the caller has
// to free them on failure too.
bool SystemTestPlot::evaluateRules(DataArray* series[4]) {
  IndicatorMacros macros(security, securities(), &variables(), this);
  ExpEvaluator evaluator(&macros, 0);
  const std::string& unused = formula::emptyLineText();
  for (uint32_t i = 0; i < 4 && i < ruleTexts().count(); ++i) {
    lineIndex = static_cast<int32_t>(i);
    const std::string text = static_cast<VString*>(ruleTexts().at(i))->str();
    // An unused rule keeps its null slot, which simulate accepts.
    if (text == unused) continue;
    ExpValue value{};
    std::string message;
    const int16_t kind = formula::runLine(evaluator, text.c_str(), &value, &message);
    if (kind == ExpKind::Series) {
      series[i] = static_cast<DataArray*>(value.series);
    } else if (kind == ExpKind::Number) {
      // A constant becomes a series with the same value on every bar. It never steps from 0 to
      // another value, so by the rising-edge rule it gives no signal.
      DataArray* flat = recordLayout(security);
      flat->applyScalar(static_cast<float>(value.number), DataArray::OP_ASSIGN);
      series[i] = flat;
    } else {
      // Only an evaluation error shows a message, with the rules counted from 1; any other kind of
      // result fails the run silently.
      if (kind == ExpKind::Error)
        MsgBoxIds(0x30, nullptr, kIdsCaption, kIdsRuleError, static_cast<int32_t>(i + 1), message.c_str());
      return false;
    }
  }
  return true;
}

// Reuses the rule series as marker series: their signal values are blanked, then only the bars of
// trade actions get a price. It must therefore run after simulate has read the signals.
void SystemTestPlot::buildMarkers(DataArray* series[4]) {
  for (int k = 0; k < 4; ++k)
    if (series[k]) series[k]->applyScalar(MISSING_VALUE_FLOAT, DataArray::OP_ASSIGN);
  auto put = [&](int k, int32_t bar, float v) {
    // A stop can close a position that has no closing rule, so the slot may still be null here.
    // Such a series has no marker member to go to, and recalculate frees it.
    if (!series[k]) {
      series[k] = recordLayout(security);
      series[k]->showEmptyRecs(0);
    }
    series[k]->putAt(bar, v);
  };
  for (size_t i = 0; i < trades.size(); ++i) {
    const TradeRecord& t = trades[i];
    const TradeRecord* before = i > 0 ? &trades[i - 1] : nullptr;
    switch (t.kind) {
      case EnterLong: put(0, t.bar, t.entryPrice); break;
      case EnterShort: put(2, t.bar, t.entryPrice); break;
      // The price of an exit stands in the record of the trade it ended, the one before. If record
      // 0 enters long at bar 10 and record 1 closes at bar 15, slot 0 gets record 0's entryPrice
      // at bar 10 and slot 1 gets record 0's exitPrice at bar 15.
      case CloseLong:
      case StopLong:
        if (before) put(1, t.bar, before->exitPrice);
        break;
      case CloseShort:
      case StopShort:
        if (before) put(3, t.bar, before->exitPrice);
        break;
      case Idle:
        // An idle record may follow a trade directly, with no closing record between them. The
        // exitKind of the record before then tells which side's exit to mark.
        if (before) {
          if (before->exitKind == CloseLong || before->exitKind == StopLong) put(1, t.bar, before->exitPrice);
          if (before->exitKind == CloseShort || before->exitKind == StopShort) put(3, t.bar, before->exitPrice);
        }
        break;
      default: break;
    }
  }
}

int16_t SystemTestPlot::recalculate(Date*, Date*) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  // Both early returns come before reset, so a plot that can't be computed now keeps the results
  // of its last run.
  if (chart && !chart->paintingEnabled) return 0;
  if (!isReady()) {
    printName("%s (%s: Loading)", systemName().str().c_str(), security ? security->name.str().c_str() : "");
    return 0;
  }
  reset();
  bool done = false;
  DataArray* series[4] = {};
  if (evaluateRules(series)) {
    for (auto* d : series)
      if (d) d->showEmptyRecs(0);
    // Empty records are hidden in the security and the rule series alike, so that one bar index
    // means the same record in all of them. The security shows them again afterwards only if it
    // did before.
    const int16_t hadEmpty = security ? security->showEmptyRecs(0) : 0;
    if (simulate(series)) {
      buildMarkers(series);
      done = true;
    }
    for (auto* d : series)
      if (d) d->showEmptyRecs(1);
    if (security && hadEmpty) security->showEmptyRecs(1);
  }
  if (done) {
    // Markers for the used rules in rule order; the members stay when they
    // already are those markers.
    const std::string& unused = formula::emptyLineText();
    bool used[4] = {};
    int usedCount = 0;
    for (uint32_t i = 0; i < 4 && i < ruleTexts().count(); ++i)
      if (static_cast<VString*>(ruleTexts().at(i))->str() != unused) {
        used[i] = true;
        ++usedCount;
      }
    // With rules 0 and 2 used, for example, exactly two members with the styles 14 and 12, in that
    // order, are kept.
    bool fits = !rebuild && memberCount() == static_cast<uint32_t>(usedCount);
    for (uint32_t m = 0, k = 0; fits && k < 4; ++k)
      if (used[k]) {
        auto* p = dynamic_cast<MarkerPlot*>(memberAt(m++));
        fits = p && p->style == kMarkers[k].style;
      }
    bool attached = true;
    if (!fits) {
      for (uint32_t i = 0; i < memberCount(); ++i) memberAt(i)->free();
      members.removeAll();
      // This may still point at one of the members just freed.
      currentMember = nullptr;
      for (int k = 0; k < 4 && attached; ++k) {
        if (!used[k]) continue;
        // The masks keep the colour and its complement within 24 bits: 0x0000FF is paired with
        // 0xFFFF00.
        const COLORREF c = (kMarkers[k].isLong ? options.longColor : options.shortColor) & 0xFFFFFF;
        const VString name(app::idText(kMarkers[k].nameId).c_str());
        auto* marker = new MarkerPlot(nullptr, c, linePattern, 1, ~c & 0xFFFFFF, 0, &name);
        marker->setStyle(kMarkers[k].style, 0);
        if (!addPlot(marker)) {
          marker->free();
          attached = false;
        } else if (graphWindow) {
          marker->setGraphWindow(graphWindow);
        }
      }
    }
    if (attached) {
      for (uint32_t m = 0, k = 0; k < 4; ++k) {
        if (!used[k]) continue;
        auto* p = static_cast<ArrayPlot*>(memberAt(m++));
        // setDataArray gives back the array it replaces, which is deleted here. Clearing the slot
        // keeps freeSeries from deleting the new one under the marker.
        delete p->setDataArray(series[k]);
        series[k] = nullptr;
      }
      if (security) period = static_cast<char>(security->period);
      valid = 1;
    }
  } else {
    // A failed run leaves nothing from an earlier one.
    valid = 0;
    for (uint32_t i = 0; i < memberCount(); ++i)
      if (auto* p = dynamic_cast<ArrayPlot*>(memberAt(i))) delete p->setDataArray(nullptr);
  }
  freeSeries(series);
  setLabel();
  if (valid) checkLiveBar();
  return valid;
}

void SystemTestPlot::checkAlerts(int32_t count) {
  // Read and cleared before the early return, so a first check uses up the flag even when no alert
  // kind is on.
  const int16_t first = firstCheck;
  firstCheck = 0;
  if (alertKindCount() == 0) return;
  const bool forming = newestBarForming();
  if (forming) --count;
  if (first) count = 1;
  const int32_t shift = forming ? 1 : 0;
  // Goes from the oldest new bar to the newest and passes over a forming one. With 100 records, a
  // count of 3 and a forming bar, count becomes 2 and shift 1, so bars 97 and 98 are checked and
  // bar 99 waits.
  for (int32_t k = count - 1; k >= 0; --k)
    for (uint32_t i = 0; i < memberCount(); ++i) {
      Plot* p = memberAt(i);
      if (!isTradeMarker(p)) continue;
      auto* m = static_cast<MarkerPlot*>(p);
      DataArray* d = m->getDataArray();
      if (!d || d->count() <= k + shift) continue;
      const int32_t bar = d->count() - k - 1 - shift;
      // The marker remembers the bar it last reported, so checking that bar again stays silent.
      if (isSentinel(d->valueAt(bar)) || bar == m->lastSignalIndex) continue;
      m->lastSignalIndex = bar;
      UINT text = 0;
      for (const MarkerKind& kind : kMarkers)
        if (kind.style == m->style) text = kind.alertId;
      fireChartAlert(first, security, bar, app::idText(text).c_str());
    }
}

// Marks the last bar as already reported, so the next check raises no alert for a signal that
// stands on it.
void SystemTestPlot::updateDataEnd() {
  CustomPlot::updateDataEnd();
  for (uint32_t i = 0; i < memberCount(); ++i) {
    Plot* p = memberAt(i);
    if (!isTradeMarker(p)) continue;
    DataArray* d = static_cast<ArrayPlot*>(p)->getDataArray();
    if (d && d->count() > 0) p->lastSignalIndex = d->count() - 1;
  }
}

// ----- Archive -------------------------------------------------------------------------------

void SystemTestPlot::putTo(VArchiver& a) {
  // The order of writing is the format. getFrom reads the same sequence, so a change here needs
  // the matching change there and a new version number.
  a << kRecordVersion;
  CustomPlot::putTo(a);
  const app::SystemTestOptions& o = options;
  for (int16_t v : {o.skipFirstSignal, o.closeAtEnd, o.reserved, o.tradeLong, o.tradeShort, o.interestFromStart,
                    o.fillAtNextOpen, o.commissionUnit, o.capitalUnit})
    a << static_cast<int32_t>(v);
  a << o.initialShares;
  for (float f : {o.initialCapital, o.entryCommission, o.exitCommission, o.marginPercent, o.marginInterestRate,
                  o.cashInterestRate})
    a << static_cast<double>(f);
  a << static_cast<int32_t>(o.longColor) << static_cast<int32_t>(o.shortColor);
  a << static_cast<int32_t>(o.displayReports) << static_cast<int32_t>(o.pointsOnly);
  const auto bytes = stops.encode();
  a.put(bytes.data(), bytes.size());
}

// The options and stops are gathered in locals and taken over only after the last failure check,
// so a broken record leaves both as they were.
void SystemTestPlot::getFrom(VArchiver& a) {
  const int32_t version = readLong(a);
  if (version < 1 || version > kRecordVersion) {
    a.error("SystemTestPlot: unknown record version");
    return;
  }
  CustomPlot::getFrom(a);
  app::SystemTestOptions o;
  if (version == 1) {
    unsigned char raw[56];
    if (!a.get(raw, sizeof raw)) {
      a.error("SystemTestPlot: the options are cut short");
      return;
    }
    // The 58-byte layout without pointsOnly (offset 12).
    unsigned char full[app::SystemTestOptions::kBytes] = {};
    // The first 12 bytes keep their place and the other 44 move up by two, to offset 14, which
    // leaves bytes 12 and 13 at 0 and fills 58 in all.
    std::memcpy(full, raw, 12);
    std::memcpy(full + 14, raw + 12, 44);
    o = app::SystemTestOptions::decode(full);
    o.pointsOnly = 0;
  } else {
    int16_t* words[9] = {&o.skipFirstSignal,   &o.closeAtEnd,     &o.reserved,       &o.tradeLong,  &o.tradeShort,
                         &o.interestFromStart, &o.fillAtNextOpen, &o.commissionUnit, &o.capitalUnit};
    for (int16_t* w : words) *w = static_cast<int16_t>(readLong(a));
    o.initialShares = readLong(a);
    float* values[6] = {&o.initialCapital, &o.entryCommission,    &o.exitCommission,
                        &o.marginPercent,  &o.marginInterestRate, &o.cashInterestRate};
    for (float* f : values) *f = static_cast<float>(readDouble(a));
    o.longColor = static_cast<uint32_t>(readLong(a));
    o.shortColor = static_cast<uint32_t>(readLong(a));
    o.displayReports = static_cast<int16_t>(readLong(a));
    o.pointsOnly = static_cast<int16_t>(readLong(a));
  }
  o.longColor &= 0xFFFFFF;
  o.shortColor &= 0xFFFFFF;
  unsigned char raw[app::SystemStops::kBytes];
  if (!a.get(raw, sizeof raw)) {
    a.error("SystemTestPlot: the stops are cut short");
    return;
  }
  if (a.failed()) return;
  options = checkedOptions(o);
  stops = app::SystemStops::decode(raw);
  plotKind = 1;
  tradingSystemSignals = 1;
  valid = 0;
}
