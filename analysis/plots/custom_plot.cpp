/*
 * Runs a formula's lines against a security, turns what they yield into member plots and raises
 * chart alerts from the markers among them. recalculate drives the work: addLinePlot takes series
 * and numbers, while addSignalPlot and addTrendLine serve lines that draw by themselves. A rebuild
 * creates the members in line order; a refresh walks them in that same order and swaps in new
 * data, and a member of the wrong class leads to a rebuild. The position of that walk lives in the
 * static state_, which recalculate therefore sets anew before it runs the lines. checkAlerts later
 * reads the finished markers.
 */
#include "analysis/plots/custom_plot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "analysis/plots/chart_alerts.h"
#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/securityplot.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "studies/dialogs/param_dlg.h"
#include "studies/dialogs/plot_style.h"
#include "studies/params/param_dlg_strings.h"
#include "studies/params/parameter_item.h"

VCL_REGISTER(CustomPlot, CompositePlot);

// The length 12 is repeated as a plain number in advanceColor and in recalculate's search for the
// start colour; all three have to change together.
const COLORREF customPlotColorCycle[12] = {
    RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),   RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0),
    RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(0, 0, 128),   RGB(0, 128, 128), RGB(128, 0, 128), RGB(128, 128, 0),
};

// One state for every CustomPlot: member position, current colour and plot kind of the computation
// in progress. Its contents mean nothing to a plot between two computations.
CustomPlot::State CustomPlot::state_;

namespace {

bool validValue(float v) { return v != MISSING_VALUE_FLOAT && v != NO_RESULT_VALUE_FLOAT; }

// The class each step of a refresh hands its series to.
bool isLineMember(Plot* p) { return dynamic_cast<ArrayPlot*>(p) && !dynamic_cast<MarkerPlot*>(p); }
// A MarkerPlot is an ArrayPlot as well, which is why isLineMember has to exclude it explicitly.
bool isMarkerMember(Plot* p) { return dynamic_cast<MarkerPlot*>(p) != nullptr; }
bool isTrendMember(Plot* p) { return dynamic_cast<TrendLine*>(p) != nullptr; }

// What DataArray::initFromSecurity gives: one NO_RESULT_VALUE per record.
DataArray* recordLayout(Security* s) {
  // The caller owns the array and must hand it on or free it.
  auto* d = new DataArray;
  if (s) d->initFromSecurity(s);
  return d;
}

// An empty text passes, as does one with several points such as 1.2.3; a sign or a blank does not.
bool digitsAndPoints(const char* t) {
  for (; *t; ++t)
    if (!std::strchr("0123456789.", *t)) return false;
  return true;
}

std::string stringText(uint32_t id) { return app::idText(static_cast<UINT>(id)); }

}  // namespace

// ----- Construction -----------------------------------------------------------------------

CustomPlot::CustomPlot() = default;

// Copies the line texts and the variables, since later computations need them after the caller's
// collections are gone. lines itself is only borrowed, for the styles of the first computation.
// When the variables dialog is cancelled, the constructor returns before anything is computed and
// the plot has no members.
CustomPlot::CustomPlot(VWindow* owner, Security* s, VCollection* securities, const VString* name, VCollection* lines,
                       VCollection* variables, COLORREF colour, int32_t lineStyle, int32_t kind) {
  securities_ = securities;
  state_.currentColor = colour;
  plotKind = kind;
  security = s;
  CompositePlot::setColor(colour, 0);
  color = colour;
  linePattern = lineStyle;
  formulaLines_ = lines;
  for (uint32_t i = 0; lines && i < lines->count(); ++i) {
    const auto* item = dynamic_cast<const FormulaItem*>(lines->at(i));
    // A hidden line is stored as the empty line text instead of being left out, so that index i
    // means the same line in lineTexts_ and in formulaLines_.
    const bool shown = item && item->display != 0;
    lineTexts_.add(new VString(shown ? item->text.str().c_str() : IndicatorMacros::emptyLineText().c_str()));
  }
  for (uint32_t i = 0; variables && i < variables->count(); ++i) {
    const auto* v = dynamic_cast<const ParameterItem*>(variables->at(i));
    // A copy of its own lets the plot's dialog change values without touching the formula's
    // parameters.
    if (v) variables_.add(new ParameterItem(v->name.str().c_str(), v->prompt.str().c_str(), v->value.str().c_str()));
  }
  if (name) formulaName_ = *name;
  if (!editVariables(owner)) return;
  recalculateWithWait();
  // The borrowed collection is let go once the members exist; a later rebuild then uses the plot's
  // own linePattern and plotKind for its lines.
  formulaLines_ = nullptr;
  // Numbers run over the ArrayPlot members only, markers included, and do not follow the line
  // numbers: a hidden line takes none.
  int32_t number = 0;
  for (uint32_t i = 0; i < memberCount(); ++i)
    if (auto* a = dynamic_cast<ArrayPlot*>(memberAt(i))) {
      a->name = app::formatMessage(stringText(kIdsMemberLabel), {app::fmt::arg(++number)}).c_str();
      a->defaultName = 0;
    }
}

// Only the texts and variables created by this plot are freed; the securities belong to others.
CustomPlot::~CustomPlot() {
  lineTexts_.freeContents();
  variables_.freeContents();
}

// Deletes the object itself, so it must come from new and must not be touched after the call.
bool CustomPlot::free() {
  delete this;
  return true;
}

// ----- Variables ---------------------------------------------------------------------------

int16_t CustomPlot::editVariables(VWindow* parent) {
  // Having nothing to ask counts as accepted, here and when no variable has a prompt; only a
  // cancelled dialog gives 0.
  if (variables_.count() == 0) return 1;
  ParamDlgStrings block;
  block.title = name.str().c_str();
  // Maps a dialog row back to its variable, because variables without a prompt get no row. With
  // prompts "A", "", "B" the rows 0 and 1 stand for variables 0 and 2.
  int32_t rowOf[ParamDlgStrings::kRows] = {};
  int rows = 0;
  for (uint32_t i = 0; i < variables_.count() && rows < ParamDlgStrings::kRows; ++i) {
    auto* v = static_cast<ParameterItem*>(variables_.at(i));
    if (v->prompt.str().empty()) continue;
    block.prompts[static_cast<size_t>(rows)] = v->prompt;
    block.values[static_cast<size_t>(rows)] = v->value;
    rowOf[rows++] = static_cast<int32_t>(i);
  }
  if (rows == 0) return 1;
  block.helpContext = 0;
  // Set only around the dialog, so that validateVariables can parent its message box.
  dialogParent_ = parent;
  { ParamDlg dialog(parent, &block, this, VMethod(&CustomPlot::validateVariables), 1, 1); }
  dialogParent_ = nullptr;
  if (!block.accepted) return 0;
  // Values are copied back only after acceptance; a cancelled dialog leaves the variables as they
  // were.
  for (int r = 0; r < rows; ++r)
    static_cast<ParameterItem*>(variables_.at(static_cast<uint32_t>(rowOf[r])))->value =
        block.values[static_cast<size_t>(r)];
  return 1;
}

// The dialog's check: every value has to consist of digits and points or be the yes or no word in
// any case. The first one that does not shows a message and answers 0.
int16_t CustomPlot::validateVariables(VString* values, int32_t) {
  const std::string yes = IndicatorMacros::yesText(), no = IndicatorMacros::noText();
  // Seven values are read whatever the number of prompts, so the array must hold that many. Empty
  // ones pass through digitsAndPoints.
  for (int i = 0; i < 7; ++i) {
    const VString t(values[i].str().c_str());
    if (digitsAndPoints(t.str().c_str()) || t.equalsNoCase(yes.c_str()) || t.equalsNoCase(no.c_str())) continue;
    MsgBox box(48, nullptr, dialogParent_, app::applicationTitle().c_str(), stringText(kIdsBadVariable).c_str());
    return 0;
  }
  return 1;
}

int16_t CustomPlot::hasParameters() { return variables_.count() > 0 ? 1 : 0; }

// Recomputes without asking for a rebuild, so the existing members stay and only receive new data,
// unless the new values make the lines draw members of another class.
int16_t CustomPlot::editParameters() {
  if (!editVariables(graphWindow)) return 0;
  if (notifier) notifier->beginWait();
  const int16_t done = recalculate(nullptr, nullptr);
  if (notifier) notifier->endWait();
  if (done && graphWindow) graphWindow->relayout(0);
  return done;
}

// ----- Computation -----------------------------------------------------------------------------

VCollection* CustomPlot::fetchSecurities() {
  // A collection given to the constructor wins. Otherwise the list is filled again from the chart
  // at each call, so a caller should not keep its contents across calls.
  if (securities_) return securities_;
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (!chart) return nullptr;
  chartSecurities_.removeAll();
  for (Security* s : chart->getSecurities())
    if (s) chartSecurities_.add(s);
  return &chartSecurities_;
}

// A single security that is unloaded or still waiting for history holds back the whole
// computation. A missing list does not; then only the plot's own security counts.
int16_t CustomPlot::isReady() {
  VCollection* list = fetchSecurities();
  for (uint32_t i = 0; list && i < list->count(); ++i) {
    const auto* s = dynamic_cast<const Security*>(list->at(i));
    if (s && (!s->isLoaded || s->IsHistoryPending())) return 0;
  }
  // The plot's own security, when the chart does not list it. A live
  // security is loaded while its history is still coming.
  if (security && (!security->isLoaded || security->IsHistoryPending())) return 0;
  return 1;
}

// rebuild is set just for this one run. If the run ends early without members, the next plain
// recalculate finds no member for its first drawing line and comes back here.
int16_t CustomPlot::recalculateWithWait() {
  rebuild = 1;
  if (notifier) notifier->beginWait();
  const int16_t done = recalculate(nullptr, nullptr);
  if (notifier) notifier->endWait();
  rebuild = 0;
  return done;
}

// The index wraps from 11 to 0, so the thirteenth member of a plot repeats the first colour of the
// cycle it started with.
void CustomPlot::advanceColor() {
  state_.colorIndex = (state_.colorIndex + 1) % 12;
  state_.currentColor = customPlotColorCycle[state_.colorIndex];
}

// An item's own style counts unless it is -1. The fallback also serves when formulaLines_ has been
// let go or lineIndex lies outside it.
int32_t CustomPlot::formulaLineStyle(int32_t fallback) const {
  const auto* item = formulaLines_ && lineIndex >= 0 && uint32_t(lineIndex) < formulaLines_->count()
                         ? dynamic_cast<const FormulaItem*>(formulaLines_->at(uint32_t(lineIndex)))
                         : nullptr;
  return item && item->lineStyle != -1 ? item->lineStyle : fallback;
}

// Same rule as formulaLineStyle, applied to the plot kind.
int32_t CustomPlot::formulaLinePlotKind(int32_t fallback) const {
  const auto* item = formulaLines_ && lineIndex >= 0 && uint32_t(lineIndex) < formulaLines_->count()
                         ? dynamic_cast<const FormulaItem*>(formulaLines_->at(uint32_t(lineIndex)))
                         : nullptr;
  return item && item->plotKind != -1 ? item->plotKind : fallback;
}

// Returns the member at the current position if its class fits. Otherwise mismatch_ is set, which
// makes recalculate skip the remaining lines and build the members anew. The position is not
// advanced here; each caller does that.
Plot* CustomPlot::memberForRefresh(bool (*fits)(Plot*)) {
  const int32_t at = state_.memberCounter;
  Plot* m = at >= 0 && uint32_t(at) < memberCount() ? memberAt(uint32_t(at)) : nullptr;
  if (!m || !fits(m)) {
    mismatch_ = true;
    return nullptr;
  }
  return m;
}

void CustomPlot::reportLineError(int32_t line, const std::string& message) {
  // Once per plot until a computation succeeds again: a live chart computes
  // on every data event.
  if (errorShown_) return;
  // Set before the box opens, so a computation that runs while it is on screen does not open
  // another.
  errorShown_ = true;
  const std::string text =
      app::formatMessage(stringText(kIdsRunError), {app::fmt::arg(line), app::fmt::arg(message.c_str())});
  MsgBox box(48, nullptr, nullptr, stringText(kIdsRunErrorCaption).c_str(), text.c_str());
}

// from and to bound the changed data of a refresh; null for both means no window is tracked. The
// answer is valid, which this method raises on success but does not clear, so after one good run a
// later failing one still returns 1.
int16_t CustomPlot::recalculate(Date* from, Date* to) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (chart && !chart->paintingEnabled) return 0;
  VCollection* list = fetchSecurities();
  printName("%s (%s)", formulaName_.str().c_str(), security ? security->name.str().c_str() : "");
  if (!isReady()) return 0;
  // A rebuild drops the old members before any line runs. currentMember is cleared with them
  // because it could point to one just freed.
  if (rebuild && memberCount() > 0) {
    for (uint32_t i = 0; i < memberCount(); ++i) memberAt(i)->free();
    members.removeAll();
    currentMember = nullptr;
  }
  // Date 0 means that no change has been found yet; addLinePlot and applyTradingFilter then move
  // it to the earliest change they see.
  changedFrom = Date(DateValue(0));
  mismatch_ = false;
  bool failed = false;
  {
    // The plot passes itself in so that functions in a line can draw on it. The enclosing block
    // ends the life of macros and evaluator before a rebuild starts this method again.
    IndicatorMacros macros(security, list, &variables_, this);
    ExpEvaluator evaluator(&macros, 0);
    state_.memberCounter = 0;
    state_.currentColor = color;
    state_.currentPlotKind = plotKind;
    state_.colorIndex = 0;
    // A start colour outside the cycle leaves the index at 0, so the second member takes entry 1,
    // green.
    for (int i = 0; i < 12; ++i)
      if (customPlotColorCycle[i] == color) state_.colorIndex = i;
    if (rebuild) {
      tradingSystemSignals = 0;
      markSignals = 0;
    }
    lineIndex = 0;
    for (uint32_t i = 0; i < lineTexts_.count(); ++i, ++lineIndex) {
      // After an error or a mismatch the remaining lines are passed over.
      if (failed || mismatch_) continue;
      const std::string line = static_cast<VString*>(lineTexts_.at(i))->str();
      if (line == IndicatorMacros::emptyLineText()) continue;
      ExpValue value{};
      std::string message;
      const int16_t kind = formula::runLine(evaluator, line.c_str(), &value, &message);
      if (kind == ExpKind::Series) {
        if (!addLinePlot(static_cast<DataArray*>(value.series), linePattern, state_.currentPlotKind, from, to))
          failed = true;
      } else if (kind == ExpKind::Number) {
        // A plain number becomes a series with that value on each record: a line that yields 5 is
        // drawn as a level at 5.
        DataArray* flat = recordLayout(security);
        flat->applyScalar(static_cast<float>(value.number), DataArray::OP_ASSIGN);
        if (!addLinePlot(flat, linePattern, state_.currentPlotKind, from, to)) failed = true;
      } else if (kind == ExpKind::None) {
        // The line drew signals or a trend line.
      } else if (kind == ExpKind::Error) {
        reportLineError(lineIndex + 1, message);
        failed = true;
      } else {
        reportLineError(lineIndex + 1, stringText(kIdsNothingToDraw));
        failed = true;
      }
    }
  }
  // The test of rebuild ends the recursion: the second run has it set and cannot come through here
  // again.
  if (mismatch_ && !rebuild) {
    // The members no longer match the lines: make them anew.
    return recalculateWithWait();
  }
  if (!failed && !mismatch_) {
    // The filter needs the signals of all lines together, so it runs only after the last one has
    // been drawn.
    if (tradingSystemSignals) applyTradingFilter(from, to);
    valid = 1;
    errorShown_ = false;
    // The security may be shown in another period since the last time.
    if (security) period = char(security->period);
  }
  if (valid) checkLiveBar();
  return valid;
}

// Takes over series in every case: it goes into a new member, replaces an old member's data or is
// freed when no member fits.
int16_t CustomPlot::addLinePlot(DataArray* series, int32_t lineStyle, int32_t kind, Date* from, Date* to) {
  int16_t done = 1;
  if (rebuild) {
    const int32_t style = formulaLineStyle(linePattern);
    const int32_t form = formulaLinePlotKind(plotKind);
    (void)lineStyle;
    (void)kind;
    auto* member = new ArrayPlot(series, state_.currentColor, style, 1, ~state_.currentColor, form, nullptr);
    done = addPlot(member) ? 1 : 0;
    if (!done) member->free();
    advanceColor();
  } else if (auto* member = dynamic_cast<ArrayPlot*>(memberForRefresh(&isLineMember))) {
    // setDataArray hands back the array it replaces, which now has to be freed here, but not
    // before findFirstChange has compared the two.
    DataArray* old = member->setDataArray(series);
    if (old && from && to) {
      // The plot changed from the earliest change of its lines.
      member->findFirstChange(series, old, from, to, security ? char(security->period) : period);
      const Date& d = member->changedFrom;
      if (d.value != 0 && (changedFrom.value == 0 || d < changedFrom)) changedFrom = d;
    }
    if (old) old->free();
  } else {
    series->free();
    done = 0;
  }
  // Moves on after a failure too, so that the position keeps counting drawing steps.
  ++state_.memberCounter;
  return done;
}

// Kind 2 draws the condition as a line, 16 and 17 mark records with 1, and the others set a marker
// at a price where the condition starts to hold. condition stays with the caller. The answer is 1
// only when a member was added, so a refresh gives 0.
int16_t CustomPlot::addSignalPlot(DataArray* condition, int32_t kind) {
  if (kind == 16 || kind == 17) {
    markSignals = 1;
    setScaleMode(1);
  } else if (kind != 2) {
    // This flag makes recalculate run applyTradingFilter at the end.
    tradingSystemSignals = 1;
  }
  int16_t added = 0;
  ArrayPlot* member = nullptr;
  if (rebuild) {
    const COLORREF c = state_.currentColor;
    member = kind == 2 ? new ArrayPlot(nullptr, c, linePattern, 1, ~c, state_.currentPlotKind, nullptr)
                       : new MarkerPlot(nullptr, c, linePattern, 1, ~c, state_.currentPlotKind, nullptr);
    member->setStyle(kind, 0);
    if (addPlot(member)) {
      added = 1;
    } else {
      member->free();
      member = nullptr;
    }
    advanceColor();
  } else {
    // The class looked for has to be the one the rebuild branch creates for this kind; otherwise
    // each refresh would end in a rebuild.
    member = dynamic_cast<ArrayPlot*>(memberForRefresh(kind == 2 ? &isLineMember : &isMarkerMember));
  }
  // Starts with no result on each record, so records without a signal need no writing.
  DataArray* result = recordLayout(security);
  // The shorter of the two lengths is used, and a missing condition gives 0 and leaves the result
  // empty.
  const int32_t n = std::min(result->count(), condition && condition->values() ? condition->count() : 0);
  float* out = result->values();
  const float* cv = n > 0 ? condition->values() : nullptr;
  // A missing or invalid condition counts as 0.
  auto conditionAt = [cv](int32_t i) {
    const float v = cv[i];
    return validValue(v) ? v : 0.0f;
  };
  if (kind == 2) {
    std::copy(cv, cv + n, out);
  } else if (kind == 16 || kind == 17) {
    for (int32_t i = 0; i < n; ++i)
      if (conditionAt(i) != 0.0f) out[i] = 1.0f;
  } else if (security && n > 0) {
    // Kinds 14 and 13 stand at the low of the bar, the remaining ones at the high.
    const bool atLow = kind == 14 || kind == 13;
    // An edge: the whole previous value, truncated, was 0.
    float previous = std::trunc(conditionAt(0));
    // Conditions 0, 1, 1, 0, 1 give markers on records 1 and 4. A first record of 1 gives none, as
    // it is compared with itself. Truncation matters for fractions: 0.5 followed by 1 marks both,
    // because 0.5 counts as 0 for the next record.
    for (int32_t i = 0; i < n; ++i) {
      const float now = conditionAt(i);
      const bool edge = now != 0.0f && previous == 0.0f;
      previous = std::trunc(now);
      if (!edge) continue;
      float price = atLow ? security->lowAt(i) : security->highAt(i);
      // The close stands in for a missing high or low; if it is missing too, the signal gets no
      // marker.
      if (!validValue(price)) price = security->closeAt(i);
      if (validValue(price)) out[i] = price;
    }
  }
  if (member) {
    DataArray* old = member->setDataArray(result);
    if (old) old->free();
  } else {
    result->free();
  }
  ++state_.memberCounter;
  return added;
}

// A refresh only checks that a TrendLine stands at this position and leaves its ends as they are.
// It answers 1 even on a mismatch, since mismatch_ already makes recalculate rebuild.
int16_t CustomPlot::addTrendLine(float startValue, float endValue, int32_t) {
  if (!rebuild) {
    memberForRefresh(&isTrendMember);
    ++state_.memberCounter;
    return 1;
  }
  ++state_.memberCounter;
  // From the first record at startValue to the last at endValue.
  const Date first = security ? security->startDate() : Date(DateValue(0));
  const Date last = security ? security->endDate() : first;
  auto* line = new TrendLine(first, startValue, last, endValue, companionColor(color), color);
  line->linePattern = formulaLineStyle(linePattern);
  line->syncPen();
  line->projection = 3;
  line->scaleMode = 2;
  if (!addPlot(line)) {
    line->free();
    return 0;
  }
  return 1;
}

// Replays the markers in time order with one position at a time and removes those that do not fit.
// Kind 14 enters long, 15 leaves it, 12 enters short, 13 leaves it. Signals 14, 14, 15 on records
// 3, 5, 8 keep 3 and 8 and lose 5. An entry may also turn the opposite position directly.
void CustomPlot::applyTradingFilter(Date* from, Date* to) {
  struct Signals {
    float* values;
    int32_t count;
    int32_t kind;
  };
  Signals markers[20];
  int count = 0;
  for (uint32_t i = 0; i < memberCount() && count < 20; ++i)
    if (auto* m = dynamic_cast<MarkerPlot*>(memberAt(i))) {
      // Every marker member counts toward the 20; only the four trading
      // kinds take records or lose values.
      DataArray* d = m->getDataArray();
      // A marker without data gets the count 0, so the length test below skips it before its null
      // pointer is read.
      const bool has = d && d->values();
      markers[count++] = {has ? d->values() : nullptr, has ? d->count() : 0, m->getStyle()};
    }
  if (!security) return;
  enum { FLAT, LONG, SHORT } position = FLAT;
  // Records have to be the outer loop, because the position after one record decides about the
  // next. Within a record the members go in order and the first accepted signal wins; taken
  // rejects the others.
  for (int32_t i = 0; i < security->recordCount; ++i) {
    bool taken = false;
    for (int k = 0; k < count; ++k) {
      if (i >= markers[k].count || !validValue(markers[k].values[i])) continue;
      bool accepted = false;
      switch (markers[k].kind) {
        case 14: accepted = position != LONG && !taken; if (accepted) position = LONG; break;
        case 15: accepted = position == LONG && !taken; if (accepted) position = FLAT; break;
        case 12: accepted = position != SHORT && !taken; if (accepted) position = SHORT; break;
        case 13: accepted = position == SHORT && !taken; if (accepted) position = FLAT; break;
        // This continue belongs to the loop over the markers, so other kinds keep their values.
        default: continue;
      }
      if (accepted) {
        taken = true;
        continue;
      }
      markers[k].values[i] = MISSING_VALUE_FLOAT;
      // A removal inside the changed window changes the plot from there.
      if (from && to) {
        const Date at(security->dateAt(i));
        // A removal before the window moves the start of the change to the window's own start; one
        // after the window does not count.
        if (at < *from) {
          changedFrom = *from;
        } else if (!(*to < at) && (changedFrom.value == 0 || at < changedFrom)) {
          changedFrom = at;
        }
      }
    }
  }
}

// ----- Archive ---------------------------------------------------------------------------------

void CustomPlot::putTo(VArchiver& a) {
  // getFrom reads the fields in exactly this order. A new field needs a higher version here and a
  // matching version test there.
  a << kRecordVersion;
  CompositePlot::putTo(a);
  a << int32_t(valid) << int32_t(rebuild);
  a.putObject(&lineTexts_, 0);
  a << plotKind;
  a.putObject(&variables_, 0);
  a.putObject(&formulaName_, 0);
}

void CustomPlot::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  CompositePlot::getFrom(a);
  int32_t v = 0, r = 0;
  a >> v >> r;
  valid = static_cast<int16_t>(v);
  // The stored flag is read only to keep the stream in step; a loaded plot refreshes the members
  // that came with it.
  rebuild = 0;
  // Objects are freed first and then the entries removed, so the list read next does not follow
  // dangling ones.
  lineTexts_.freeContents();
  lineTexts_.removeAll();
  a.getObject(&lineTexts_);
  a >> plotKind;
  variables_.freeContents();
  variables_.removeAll();
  // Records of version 1 carry no variables, and the list just stays empty.
  if (version >= 2) a.getObject(&variables_);
  if (version >= 3) {
    a.getObject(&formulaName_);
  } else {
    // The label was "name (security)": the name is what comes before its
    // last "(".
    std::string label = name.str();
    // "Trend (ABC)" gives "Trend " with its blank kept; a label without a bracket gives an empty
    // name.
    const size_t open = label.rfind('(');
    formulaName_ = open == std::string::npos ? "" : label.substr(0, open).c_str();
  }
  // addSignalPlot raises these again during the next computation, a refresh included.
  tradingSystemSignals = markSignals = 0;
  formulaLines_ = nullptr;
  // Without a collection of its own the loaded plot takes the securities from its chart.
  securities_ = nullptr;
  firstCheck = 1;
  // Far enough below 0 that even bar 0 does not count as following an earlier alert.
  lastSignalIndex = -1000;
}

// ----- Chart alerts ----------------------------------------------------------------------------


Security* CustomPlot::alertSecurity() const {
  return security ? security : (parent ? parent->getSecurity() : nullptr);
}

// True when the last bar can still change, in which case the alert checks leave it out. A chart
// with batch settings is treated as having only finished bars.
bool CustomPlot::lastBarForming() const {
  Chart* c = graphWindow ? graphWindow->getChart() : nullptr;
  if (!c || c->hasBatchSettings) return false;
  Security* s = alertSecurity();
  return s && (s->loadFlags & LOAD_RT_LIVE) && !(s->loadFlags & LOAD_RT_NO_UPDATES);
}

bool CustomPlot::isAlertMember(Plot* p) const {
  auto* m = dynamic_cast<MarkerPlot*>(p);
  const int32_t k = m ? m->style : 0;
  return m && (k == 16 || k == 17 || k == 18);
}

// Goes through the new finished bars from oldest to newest and raises at most one alert per bar,
// however many members mark it. With 10 values, a forming last bar and newBars 3, two bars remain:
// k = 1 looks at bar 7 and k = 0 at bar 8.
void CustomPlot::checkAlerts(int32_t newBars) {
  const int16_t first = firstCheck;
  // The first check is used up even if the method returns right below.
  firstCheck = 0;
  if (alertKindCount() == 0 || !graphWindow) return;
  int32_t shift = 0;
  if (lastBarForming()) {
    --newBars;
    shift = 1;
  }
  // The first check looks at the newest finished bar only, so old signals in the loaded history do
  // not all fire.
  if (first) newBars = 1;
  if (newBars <= 0) return;
  for (int32_t k = newBars - 1; k >= 0; --k) {
    int32_t alertBar = -1;
    bool stop = false;
    for (uint32_t i = 0; i < memberCount() && !stop; ++i) {
      Plot* p = memberAt(i);
      if (!isAlertMember(p)) continue;
      DataArray* d = static_cast<ArrayPlot*>(p)->getDataArray();
      if (!d || d->count() <= k + shift) continue;
      const int32_t b = d->count() - k - shift - 1;
      const bool v = validValue(d->valueAt(b));
      // A run of marked bars alerts once. After an alert on bar 5, a marker on bar 6 just moves
      // the mark to 6 and stays silent; a marker on bar 8 is past the mark plus one and alerts
      // again.
      if (b > lastSignalIndex + 1) {
        if (v) alertBar = b;
        continue;
      }
      if (v) lastSignalIndex = b;
      alertBar = -1;
      stop = true;
    }
    if (alertBar >= 0) {
      lastSignalIndex = alertBar;
      fireChartAlert(first, alertSecurity(), alertBar, nullptr);
    }
  }
}

// ALERT_INFO receives pointers into the local strings and buffers, so these have to live until the
// last action has fired, and an action must not keep them.
void CustomPlot::fireChartAlert(int16_t first, Security* s, int32_t bar, const char* actionText) {
  ALERT_INFO info;
  char date[64] = "", time[64] = "";
  const std::time_t now = platform::wallClockSeconds();
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%x", &local);
  std::strftime(time, sizeof time, "%X", &local);
  const std::string description = formulaName_.str();
  const std::string secName = s ? s->name.str() : std::string();
  const std::string symbol = s ? s->symbol.str() : std::string();
  const std::string workspace = chartalerts::workspaceOf(graphWindow);
  info.action = actionText;
  info.alertType = "ChartAlert";
  info.date = date;
  info.description = description.c_str();
  info.details = nullptr;
  info.name = s ? secName.c_str() : nullptr;
  info.price = s ? s->closeAt(bar) : MISSING_VALUE_FLOAT;
  info.volume = s ? s->volumeAt(bar) : 0;
  info.symbol = s ? symbol.c_str() : nullptr;
  info.time = time;
  info.workspace = workspace.empty() ? nullptr : workspace.c_str();
  info.change = MISSING_VALUE_FLOAT;
  // The change is measured from the newest record with a valid close, whichever bar raised the
  // alert, while price and volume come from bar. It is 0 when either close is missing.
  if (s) {
    int32_t last = s->recordCount - 1;
    while (last >= 0 && !validValue(s->closeAt(last))) --last;
    const float close = last >= 0 ? s->closeAt(last) : MISSING_VALUE_FLOAT;
    const float previous = last >= 1 ? s->previousClose(last - 1) : MISSING_VALUE_FLOAT;
    info.change = validValue(close) && validValue(previous) ? close - previous : 0.0f;
  }
  chartalerts::CAlertManager* manager = chartalerts::alertManager();
  if (!manager) return;
  // A one-shot action leaves the list while it is walked: walk a copy.
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < alertKindCount(); ++i) ids.push_back(alertKindAt(i));
  for (int32_t id : ids) {
    chartalerts::AlertAction* action = manager->FindAlertConfig(id);
    if (!action) continue;
    // On the first check only actions that ask for it fire; the others wait for a later one.
    if (!(action->options & chartalerts::AlertAction::OPTION_FIRE_ON_FIRST_CHECK) && first) continue;
    // A nonzero answer marks a one-shot action, which is detached at once.
    if (action->Fire(&info)) setAlertKind(id, false);
  }
}

namespace {
// source has to be a Plot pointer turned into void*, because that is the type it is cast back to.
// addAlert therefore converts this to Plot* before passing it.
int16_t hasAlertActionCallback(int32_t id, void* source) {
  auto* p = static_cast<Plot*>(source);
  return p && p->hasAlertKind(id) ? 1 : 0;
}
void setAlertActionCallback(int32_t id, int16_t on, void* source) {
  if (auto* p = static_cast<Plot*>(source)) p->setAlertKind(id, on != 0);
}
}  // namespace

int32_t CustomPlot::addAlert(void (*edited)(void*), void* object) {
  chartalerts::CAlertManager* manager = chartalerts::alertManager();
  if (!manager) return 0;
  return manager->EditAlertActions(&hasAlertActionCallback, &setAlertActionCallback, static_cast<Plot*>(this),
                                   formulaName_.str().c_str(), edited, object);
}

// Looks only at the newest finished bar, whatever newBars says beyond there being one, and accepts
// trading signals as well as marks, that is kinds 12 to 18.
int16_t CustomPlot::hasSignalValue(int32_t newBars) {
  if (!graphWindow) return 0;
  int32_t shift = 0;
  if (lastBarForming()) {
    --newBars;
    shift = 1;
  }
  if (newBars <= 0) return 0;
  for (uint32_t i = 0; i < memberCount(); ++i) {
    auto* m = dynamic_cast<MarkerPlot*>(memberAt(i));
    if (!m || m->style < 12 || m->style > 18) continue;
    DataArray* d = m->getDataArray();
    if (d && d->count() > shift && validValue(d->valueAt(d->count() - 1 - shift))) return 1;
  }
  return 0;
}

// Treats the data present as already checked, so that alerts start with the next bar. The reset
// has to come before the loop, or it would wipe the marks set there.
void CustomPlot::updateDataEnd() {
  firstCheck = 0;
  resetSignalMark();
  for (uint32_t i = 0; i < memberCount(); ++i) {
    Plot* p = memberAt(i);
    if (!isAlertMember(p)) continue;
    // Only a marker on the last bar counts as alerted: otherwise the next
    // bar would "directly follow" an alert that never was, and a marker
    // there would never alert.
    DataArray* d = static_cast<ArrayPlot*>(p)->getDataArray();
    // With the last bar 99 marked, the mark is 99 and a marker on bar 100 continues the run
    // without an alert.
    if (d && d->count() > 0 && validValue(d->valueAt(d->count() - 1))) lastSignalIndex = d->count() - 1;
  }
}

// Forgets the last alerted bar, here and in each member, so the next marker alerts wherever it
// stands.
void CustomPlot::resetSignalMark() {
  lastSignalIndex = -1000;
  for (uint32_t i = 0; i < memberCount(); ++i) memberAt(i)->resetSignalMark();
}
