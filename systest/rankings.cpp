/*
 * Runs the formula systems over one security, each with the combinations of variable values its
 * ranges allow, keeps the plots that rank highest by a chosen statistic and writes a report when
 * enough of them hold the same position. Control starts in rankChart, which loads the systems,
 * rebuilds the ranges, puts the options into the scan settings and calls rank. There startValues
 * and nextValues step the variables, qualifies filters each plot, enter keeps the highest in
 * ascending order and reportAgreement writes the lines. The result list owns its plots but only
 * borrows the variances, securities and settings, so these must outlive it. The range lists can
 * also be archived.
 */
#include "systest/rankings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/formula/formula_list.h"
#include "calendar/datevalue.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/progress.h"
#include "studies/dialogs/scan_settings.h"
#include "studies/params/parameter_item.h"
#include "systest/system_test_plot.h"

VCL_REGISTER(RankingVariance, VContainer);
VCL_REGISTER(RankingVarianceList, VContainer);
VCL_REGISTER(RankingVarResultList, VContainer);

namespace {

// Compares without subtracting, since a difference cut to int32_t would lose fractions: order(0.4,
// 0.1) gives 1, where the cut difference would be 0.
template <class T>
int32_t order(T a, T b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

// A null stream is allowed and takes nothing, so callers need not test for one.
void append(VStream* out, const std::string& s) {
  if (out) out->write(s);
}

// Percent goals take the default branch with the amounts, because goalValue stores the percentage
// in amount as well as in single.
std::string valueText(const systest::GoalValue& v) {
  char buf[64];
  switch (v.kind) {
    case systest::GoalKind::Count: std::snprintf(buf, sizeof buf, "%d", v.count); break;
    case systest::GoalKind::Single: std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v.single)); break;
    default: std::snprintf(buf, sizeof buf, "%.4f", v.amount); break;
  }
  return buf;
}

// The text made here is also the stepping state: nextValues reads it back with atof and adds the
// step. Six decimals are what survives from one combination to the next, so 3 becomes "3.000000"
// and then "4.000000".
std::string formatValue(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

}  // namespace

namespace systest {
std::string cutText(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }
// Month, day and two-digit year: March 5, 2024 gives 03/05/24. Zero and the missing date share the
// text of zeros, so neither reaches decomposeDateValue.
std::string numericDate(uint32_t v) {
  if (v == 0 || v == MISSING_DATE_VALUE) return "00/00/00";
  int m = 0, d = 0, y = 0;
  decomposeDateValue(v, m, d, y);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, y % 100);
  return buf;
}
}  // namespace systest

namespace systest {

ScanReport::~ScanReport() = default;

namespace {

struct Goal {
  const char* name;
  GoalKind kind;
};

// The position in this table is the goal number that the scan settings hold as rankingGoal.
// goalValue relies on the same order: its arrays follow these positions, the Single goals must
// stay together from 26 to 33, and 42 and 43 are the two percentages. Moving a row means moving
// the matching entry there.
constexpr Goal kGoals[kGoalCount] = {
    {"Num Winning Long Trades", GoalKind::Count},
    {"Num Winning Short Trades", GoalKind::Count},
    {"Total Gain", GoalKind::Amount},
    {"Average Trade Gain", GoalKind::Amount},
    {"Total Gain - Best, Worst", GoalKind::Amount},
    {"Avg Trade Gain - Best, Worst", GoalKind::Amount},
    {"Amount Winning Trades", GoalKind::Amount},
    {"Average Winning Trade", GoalKind::Amount},
    {"Num Winning Trades", GoalKind::Count},
    {"Average Long Trade Gain", GoalKind::Amount},
    {"Average Short Trade Gain", GoalKind::Amount},
    {"Max Winning Streak Length", GoalKind::Count},
    {"Max Winning Streak Amount", GoalKind::Amount},
    {"Total % Gain - Best, Worst", GoalKind::Amount},
    {"Total Percent Gain", GoalKind::Amount},
    {"Total Interest Earned", GoalKind::Amount},
    {"Cash Balance", GoalKind::Amount},
    {"Stock Value", GoalKind::Amount},
    {"Average Trade Gain Percent", GoalKind::Amount},
    {"Avg Trade Gain % - Best, Worst", GoalKind::Amount},
    {"Amount of Losing Trades", GoalKind::Amount},
    {"Average Losing Trade", GoalKind::Amount},
    {"Average Gain Lost Per Stop", GoalKind::Amount},
    {"Maximum Losing Streak Amount", GoalKind::Amount},
    {"Maximum Trailing Vedozu", GoalKind::Amount},
    {"Average Trade Draw Down", GoalKind::Amount},
    {"Worst Intra Trade Price", GoalKind::Single},
    {"Maximum Open Equity Draw Down", GoalKind::Single},
    {"Maximum Close Equity Draw Down", GoalKind::Single},
    {"Maximum Single Trade Draw Down", GoalKind::Single},
    {"Margin Amount", GoalKind::Single},
    {"Total Margin Costs", GoalKind::Single},
    {"Total Commissions", GoalKind::Single},
    {"Opening Amount After Margin", GoalKind::Single},
    {"Opening Shares After Margin", GoalKind::Count},
    {"Number of Transactions", GoalKind::Count},
    {"Number of Long Trades", GoalKind::Count},
    {"Number of Short Trades", GoalKind::Count},
    {"Number of Losing Trades", GoalKind::Count},
    {"Number of Trades", GoalKind::Count},
    {"Number of Stops", GoalKind::Count},
    {"Maximum Losing Streak Length", GoalKind::Count},
    {"Percent Winning Trades", GoalKind::Percent},
    {"Percent Losing Trades", GoalKind::Percent},
};

}  // namespace

const char* goalName(int32_t index) { return index >= 0 && index < kGoalCount ? kGoals[index].name : "???"; }

// Picks the value by the goal's kind and fills just the member that belongs to it, except for
// percentages, which fill amount, single and hasTrades.
GoalValue goalValue(const SystemTestPlot& p, int32_t index) {
  GoalValue v;
  if (index < 0 || index >= kGoalCount) return v;  // amount 0
  v.kind = kGoals[index].kind;
  // Indexed by goal number; the zeros hold the places of goals of another kind, so that for
  // example index 34 lands on openingSharesAfterMargin.
  const int32_t counts[kGoalCount] = {p.winningLongCount, p.winningShortCount, 0, 0, 0, 0, 0, 0, p.winningCount,
                                      0, 0, p.maxWinningStreakLength, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, p.openingSharesAfterMargin, p.transactionCount,
                                      p.longTradeCount, p.shortTradeCount, p.losingCount, p.tradeCount,
                                      p.stopCount, p.maxLosingStreakLength, 0, 0};
  // Indexed by goal number like counts. The places after 25 are not listed and are therefore zero;
  // no goal of kind Amount lies there.
  const double amounts[kGoalCount] = {0, 0, p.totalGain, p.averageTradeGain, p.totalGainBestWorst,
                                      p.averageTradeGainBestWorst, p.amountWinningTrades, p.averageWinningTrade, 0,
                                      p.averageLongTradeGain, p.averageShortTradeGain, 0, p.maxWinningStreakAmount,
                                      p.totalPercentGainBestWorst, p.totalPercentGain, p.totalInterestEarned,
                                      p.cashBalance, p.stockValue, p.averageTradeGainPercent,
                                      p.averageTradeGainPercentBestWorst, p.amountLosingTrades,
                                      p.averageLosingTrade, p.averageGainLostPerStop, p.maxLosingStreakAmount,
                                      p.maximumTrailingVedozu, p.averageTradeDrawDown};
  // Holds the Single goals alone, so the index is shifted by 26: goal 26 reads singles[0] and goal
  // 33 reads singles[7].
  const float singles[8] = {p.worstIntraTradePrice, p.maxOpenEquityDrawDown, p.maxCloseEquityDrawDown,
                            p.maxSingleTradeDrawDown, p.marginAmount, p.totalMarginCosts, p.totalCommissions,
                            p.openingAmountAfterMargin};
  switch (v.kind) {
    case GoalKind::Count: v.count = counts[index]; break;
    case GoalKind::Amount: v.amount = amounts[index]; break;
    case GoalKind::Single: v.single = singles[index - 26]; break;
    case GoalKind::Percent: {
      // Without trades the percentage is set to 0 rather than divided by zero, and hasTrades lets
      // compareByStatistic tell that case from a true 0 percent. With 20 trades of which 7 won,
      // goal 42 gives 35.0.
      v.hasTrades = p.tradeCount != 0;
      const int32_t part = index == 42 ? p.winningCount : p.losingCount;
      v.amount = v.hasTrades ? static_cast<double>(part) / p.tradeCount * 100.0 : 0.0;
      v.single = static_cast<float>(v.amount);
      break;
    }
  }
  return v;
}

}  // namespace systest

// ----- RankingVariance ----------------------------------------------------------------------------

RankingVariance::~RankingVariance() { freeElements(); }

// Each range owns its name. The vector keeps its size for reuse, and only the slots below count_
// are visited, which is why owned names must go in through putAt, which raises count_.
void RankingVariance::freeElements() {
  for (int32_t i = 0; i < count_; ++i) {
    delete elements_[i].variable;
    elements_[i].variable = nullptr;
  }
  count_ = 0;
}

void RankingVariance::reset() { freeElements(); }

bool RankingVariance::free() {
  delete this;
  return true;
}

// Grows the vector with 20 spare slots past the one asked for: index 0 on an empty list makes 21.
// count_ stays as it is, and a later growth invalidates the pointer returned.
RankingRange* RankingVariance::elementAt(int32_t i) {
  if (i < 0) return nullptr;
  if (static_cast<size_t>(i) >= elements_.size()) elements_.resize(static_cast<size_t>(i) + 21);
  return &elements_[i];
}

// Takes over the name in e. A name already in the slot is not deleted, so the callers here fill
// places that were emptied or never used. Putting past the end raises count_ over the default
// slots between.
void RankingVariance::putAt(int32_t i, const RankingRange& e) {
  RankingRange* slot = elementAt(i);
  if (!slot) return;
  *slot = e;
  if (count_ < i + 1) count_ = i + 1;
}

namespace {

// Gives null for a missing list, an index outside it (including the unresolved -1) or an object of
// another class, so callers need a single test.
ParameterItem* variableAt(VOrdCollect* variables, int32_t index) {
  if (!variables || index < 0 || static_cast<uint32_t>(index) >= variables->count()) return nullptr;
  return dynamic_cast<ParameterItem*>(variables->at(static_cast<uint32_t>(index)));
}

}  // namespace

// Sets each ranged variable to its start. An index of -1 means the name has not been looked up
// yet; the position found is stored in the range, so later lists must hold the variables in the
// same order. Returns 0 at the first variable not found, with the ranges before it already set.
int16_t RankingVariance::startValues(VOrdCollect* variables) {
  for (int32_t i = 0; i < count_; ++i) {
    RankingRange& e = elements_[i];
    if (e.index == -1 && e.variable && variables)
      for (uint32_t k = 0; k < variables->count(); ++k)
        if (auto* p = dynamic_cast<ParameterItem*>(variables->at(k)); p && p->name.str() == e.variable->str()) {
          e.index = static_cast<int32_t>(k);
          break;
        }
    ParameterItem* v = variableAt(variables, e.index);
    if (!v) return 0;
    v->value = VString(formatValue(e.start).c_str());
  }
  return 1;
}

// Counts like an odometer whose first range turns fastest. With ranges 3 to 5 step 1 and 10 to 20
// step 10 the pairs run (3,10), (4,10), (5,10), (3,20), (4,20), (5,20). After the last, both are
// back at their starts and 0 ends the stepping; a variable not found also gives 0.
int16_t RankingVariance::nextValues(VOrdCollect* variables) {
  for (int32_t i = 0; i < count_; ++i) {
    const RankingRange& e = elements_[i];
    ParameterItem* v = variableAt(variables, e.index);
    if (!v) return 0;
    const double now = std::atof(v->value.str().c_str());
    const double next = now + static_cast<double>(e.step);
    // The end itself is still used. Past it, this range goes back to its start and the loop
    // carries on to the next range.
    if (next <= static_cast<double>(e.end)) {
      v->value = VString(formatValue(next).c_str());
      return 1;
    }
    v->value = VString(formatValue(e.start).c_str());
  }
  return 0;
}

namespace {

// Besides the message to the user, the archive is put into its error state, so that the read of
// whatever holds the record fails too.
void refuseRecord(VArchiver& a, const char* cls, int32_t tag) {
  MsgBoxText(48, nullptr, "Open Ruverudav(Ranking) Failure", "%s", app::idText(systest::kIdsRankingArchiveFailure).c_str());
  a.error((std::string(cls) + ": unknown record tag " + std::to_string(tag)).c_str());
}

}  // namespace

// The tag and count are checked before the old ranges are freed, so a record refused there leaves
// the object as it was. A read that fails later, among the ranges, has already replaced them.
void RankingVariance::getFrom(VArchiver& a) {
  int32_t tag = 0, version = 0, n = 0;
  a >> tag;
  if (a.failed()) return;
  if (tag != kTag) {
    refuseRecord(a, "RankingVariance", tag);
    return;
  }
  // The count is checked against the bytes left before it drives the loop. 10 ranges need at least
  // 240 bytes; the product is taken in 64 bits so that a huge count cannot wrap round to a small
  // one.
  a >> version >> n;
  if (a.failed() || n < 0) return;
  // Each range takes at least its name and three doubles.
  if (static_cast<uint64_t>(n) * 24u > a.remaining()) {
    a.error("RankingVariance: count beyond the record");
    return;
  }
  freeElements();
  int32_t kept = 0;
  for (int32_t i = 0; i < n && !a.failed(); ++i) {
    auto* name = dynamic_cast<VString*>(a.getObject(nullptr));
    double end = 0, start = 0, step = 0;
    // The record holds end before start, unlike RankingRange; putTo writes the same order and the
    // two must change together.
    a >> end >> start >> step;
    if (!name) continue;  // dropped: the ranges kept close up
    // The index is not archived: -1 makes startValues look the name up again in the list it is
    // given.
    putAt(kept++, RankingRange{name, static_cast<float>(start), static_cast<float>(end), static_cast<float>(step), -1});
  }
}

// A range without a name writes an empty string in its place, so the number of parts still agrees
// with the count written first.
void RankingVariance::putTo(VArchiver& a) {
  a << kTag << kVersion << count_;
  for (int32_t i = 0; i < count_; ++i) {
    const RankingRange& e = elements_[i];
    VString empty;
    a.putObject(e.variable ? e.variable : &empty);
    a << static_cast<double>(e.end) << static_cast<double>(e.start) << static_cast<double>(e.step);
  }
}

// ----- RankingVarianceList ------------------------------------------------------------------------

RankingVarianceList::~RankingVarianceList() { freeElements(); }

// An entry owns both its name and its variance. Resetting it to the default clears the pointers,
// so the slot can be filled again without a second release.
void RankingVarianceList::freeElements() {
  for (int32_t i = 0; i < count_; ++i) {
    delete elements_[i].system;
    if (elements_[i].variance) elements_[i].variance->free();
    elements_[i] = RankingEntry{};
  }
  count_ = 0;
}

void RankingVarianceList::reset() { freeElements(); }

bool RankingVarianceList::free() {
  delete this;
  return true;
}

RankingEntry* RankingVarianceList::elementAt(int32_t i) {
  if (i < 0) return nullptr;
  if (static_cast<size_t>(i) >= elements_.size()) elements_.resize(static_cast<size_t>(i) + 21);
  return &elements_[i];
}

void RankingVarianceList::putAt(int32_t i, const RankingEntry& e) {
  RankingEntry* slot = elementAt(i);
  if (!slot) return;
  *slot = e;
  if (count_ < i + 1) count_ = i + 1;
}

// Closes the gap and adds a default entry at the end, so the vector keeps its size. The name and
// variance of the entry are not released here; that is up to the caller.
void RankingVarianceList::removeAt(int32_t i) {
  if (i < 0 || i >= count_) return;
  elements_.erase(elements_.begin() + i);
  elements_.push_back(RankingEntry{});
  --count_;
}

// A place outside the list reads as disabled, so rank passes over a system that has no entry.
int16_t RankingVarianceList::isEnabled(int32_t i) const { return i >= 0 && i < count_ ? elements_[i].enabled : 0; }

RankingVariance* RankingVarianceList::varianceAt(int32_t i) const {
  return i >= 0 && i < count_ ? elements_[i].variance : nullptr;
}

// Checks the tag and count before freeing anything, as RankingVariance does. The test asks for at
// least 8 bytes an entry, so a count of 100 needs 800.
void RankingVarianceList::getFrom(VArchiver& a) {
  int32_t tag = 0, version = 0, n = 0;
  a >> tag;
  if (a.failed()) return;
  if (tag != kTag) {
    refuseRecord(a, "RankingVarianceList", tag);
    return;
  }
  a >> version >> n;
  if (a.failed() || n < 0) return;
  if (static_cast<uint64_t>(n) * 8u > a.remaining()) {
    a.error("RankingVarianceList: count beyond the record");
    return;
  }
  freeElements();
  int32_t kept = 0;
  for (int32_t i = 0; i < n && !a.failed(); ++i) {
    auto* name = dynamic_cast<VString*>(a.getObject(nullptr));
    int32_t enabled = 0;
    a >> enabled;
    VObject* o = a.getObject(nullptr);
    auto* variance = dynamic_cast<RankingVariance*>(o);
    // An entry is kept only whole. When a part is missing, the name and the object read are
    // released here, because no entry will own them, and the next good entry takes the place.
    if (!name || !variance || a.failed()) {
      delete name;
      if (o) o->free();
      continue;
    }
    putAt(kept++, RankingEntry{name, static_cast<int16_t>(enabled), variance});
  }
}

// A missing name or variance is written as an empty object, so that getFrom finds three parts for
// each entry and does not drop it.
void RankingVarianceList::putTo(VArchiver& a) {
  a << kTag << kVersion << count_;
  for (int32_t i = 0; i < count_; ++i) {
    RankingEntry& e = elements_[i];
    VString empty;
    RankingVariance none;
    a.putObject(e.system ? e.system : &empty);
    a << static_cast<int32_t>(e.enabled);
    a.putObject(e.variance ? e.variance : &none);
  }
}

// Discards the old list and enters each system as enabled. The first variable among the leading
// kPeriodSearchDepth whose name contains "period" or "Period" (not "PERIOD") gets the range 3 to
// 30 step 1, which is 28 combinations. A system without such a variable gets no range and is run
// once with its own values.
int16_t RankingVarianceList::buildRankingVariances(FormulaList& systems, RankingVarianceList& list) {
  list.freeElements();
  for (int32_t i = 0; i < systems.count(); ++i) {
    auto* variance = new RankingVariance;
    if (VOrdCollect* vars = systems.variablesAt(i)) {
      const uint32_t depth = std::min<uint32_t>(vars->count(), kPeriodSearchDepth);
      for (uint32_t k = 0; k < depth; ++k) {
        auto* p = dynamic_cast<ParameterItem*>(vars->at(k));
        if (!p) continue;
        const std::string& n = p->name.str();
        if (n.find("period") == std::string::npos && n.find("Period") == std::string::npos) continue;
        variance->putAt(0, RankingRange{new VString(n.c_str()), 3.0f, 30.0f, 1.0f, -1});
        break;
      }
    }
    VString* name = systems.nameAt(i);
    list.putAt(list.count_, RankingEntry{new VString(name ? name->str().c_str() : ""), 1, variance});
  }
  return 1;
}

// Fits the list to the systems while keeping the ranges of names still in use. Entries of unknown
// names are emptied first and their places reused. With entries A, B, C and systems A, C, D, B is
// emptied, C is swapped into the second place and D fills the third. Such a new entry starts
// disabled and without ranges, unlike those of buildRankingVariances.
int16_t RankingVarianceList::syncWith(FormulaList& systems) {
  const int32_t n = systems.count();
  auto nameOf = [&](int32_t i) -> std::string {
    VString* s = systems.nameAt(i);
    return s ? s->str() : std::string();
  };
  auto empty = [](const RankingEntry& e) { return e.system == nullptr; };
  if (count_ == n) {
    bool same = true;
    for (int32_t i = 0; i < n && same; ++i) same = !empty(elements_[i]) && elements_[i].system->str() == nameOf(i);
    if (same) return 1;
  }
  for (int32_t i = 0; i < count_; ++i) {
    RankingEntry& e = elements_[i];
    if (empty(e)) continue;
    if (i < n && e.system->str() == nameOf(i)) continue;
    bool known = false;
    for (int32_t k = 0; k < n && !known; ++k) known = e.system->str() == nameOf(k);
    if (known) continue;
    delete e.system;
    if (e.variance) e.variance->free();
    e = RankingEntry{};
  }
  // Goes from the back, so that a removal does not shift places still to be looked at, and stops
  // once the list is no longer than the systems; remaining empty places can serve new names.
  for (int32_t i = count_ - 1; count_ > n && i >= 0; --i)
    if (empty(elements_[i])) removeAt(i);
  for (int32_t i = 0; i < n; ++i) {
    const std::string want = nameOf(i);
    int32_t found = -1;
    for (int32_t k = i; k < count_ && found < 0; ++k)
      if (!empty(elements_[k]) && elements_[k].system->str() == want) found = k;
    if (found < 0) {
      found = std::max(i, count_);  // a place past the end counts as empty
      for (int32_t k = count_ - 1; k >= i; --k)
        if (empty(elements_[k])) {
          found = k;
          break;
        }
    }
    // Called for its growth alone: both places must exist before the swap, and a resize after e is
    // bound would leave that reference dangling.
    elementAt(std::max(found, i));
    if (found != i) std::swap(elements_[found], elements_[i]);
    if (count_ < i + 1) count_ = i + 1;
    RankingEntry& e = elements_[i];
    if (empty(e)) e = RankingEntry{new VString(want.c_str()), 0, new RankingVariance};
  }
  // Anything left beyond the systems is empty by now.
  while (count_ > n) removeAt(count_ - 1);
  return 1;
}

// Returns a list the caller must free, or null when the setup is missing, the report is over its
// limit, the pass was cancelled or too few systems agree. Lines already written to output stay
// there even when null comes back.
RankingVarResultList* RankingVarianceList::rankChart(VStream* header, VWindow* chart, VCollection* securities,
                                                     VStream* output, studies::ScanSettings* setup,
                                                     RankSystemsStatus* status, systest::ScanReport* scan) {
  auto full = [&] { return output && output->length() > static_cast<int64_t>(systest::kReportLimit); };
  // A full report is first spilled through scan and then measured again, so the scan goes on if
  // that made room. If not, scanStopped makes sure the closing text is written once, however often
  // the limit is met.
  auto overLimit = [&] {
    if (!full()) return false;
    if (scan) scan->spillToOverflowFile(*output);
    if (!full()) return false;
    if (scan && !scan->scanStopped) {
      scan->scanStopped = 1;
      output->write(app::idText(systest::kIdsReportTooLong));
    }
    return true;
  };
  if (!setup || overLimit()) return nullptr;
  FormulaList systems;
  systems.useSystemFile();
  systems.load();
  buildRankingVariances(systems, *this);
  syncWith(systems);
  // rank decodes its options and stops from the setup, not from the globals, so both must be
  // stored before it is called.
  const auto o = g_systemTestOptions.encode();
  const auto st = g_systemStops.encode();
  std::copy(o.begin(), o.end(), setup->rankingOptions.begin());
  std::copy(st.begin(), st.end(), setup->rankingStops.begin());
  auto* result = new RankingVarResultList(&systems, this, securities, setup);
  result->cancelFlag = cancelFlag;
  if (!result->rank(chart, output, header, status) || overLimit()) {
    result->free();
    return nullptr;
  }
  // The systems list goes with this frame: nothing after the pass reads it.
  result->systems_ = nullptr;
  return result;
}

// ----- RankingVarResultList -----------------------------------------------------------------------

RankingVarResultList::RankingVarResultList(FormulaList* systems, RankingVarianceList* variances,
                                           VCollection* securities, studies::ScanSettings* setup)
    : systems_(systems), variances_(variances), securities_(securities), setup_(setup) {}

RankingVarResultList::~RankingVarResultList() { freePlots(); }

// Releases the plots below count_ and nulls every slot, so no stale pointer remains in the vector,
// which keeps its size.
void RankingVarResultList::freePlots() {
  for (int32_t i = 0; i < count_; ++i)
    if (plots_[i]) plots_[i]->free();
  plots_.assign(plots_.size(), nullptr);
  count_ = 0;
}

void RankingVarResultList::reset() { freePlots(); }

bool RankingVarResultList::free() {
  delete this;
  return true;
}

SystemTestPlot** RankingVarResultList::elementAt(int32_t i) {
  if (i < 0) return nullptr;
  if (static_cast<size_t>(i) >= plots_.size()) plots_.resize(static_cast<size_t>(i) + 21, nullptr);
  return &plots_[i];
}

// Takes over the plot. One already in the slot is not freed, which is why enter frees plots_[0]
// itself before replacing it.
void RankingVarResultList::putAt(int32_t i, SystemTestPlot* plot) {
  SystemTestPlot** slot = elementAt(i);
  if (!slot) return;
  *slot = plot;
  if (count_ < i + 1) count_ = i + 1;
}

// Positive when a has the larger value. Among percentages a plot with trades ranks above one
// without, even at 0 percent, and two without trades are equal. A null plot or a goal out of range
// also gives 0.
int32_t RankingVarResultList::compareByStatistic(SystemTestPlot* a, SystemTestPlot* b, int32_t index) {
  if (!a || !b || index < 0 || index >= systest::kGoalCount) return 0;
  const systest::GoalValue x = systest::goalValue(*a, index), y = systest::goalValue(*b, index);
  switch (x.kind) {
    case systest::GoalKind::Count: return x.count - y.count;
    case systest::GoalKind::Amount: return order(x.amount, y.amount);
    case systest::GoalKind::Single: return order(x.single, y.single);
    case systest::GoalKind::Percent:
      if (x.hasTrades != y.hasTrades) return x.hasTrades ? 1 : -1;
      if (!x.hasTrades) return 0;
      return order(x.single, y.single);
  }
  return 0;
}

// Falls back to goal 2, Total Gain, when there is no setup.
int32_t RankingVarResultList::compare(SystemTestPlot* a, SystemTestPlot* b) const {
  return compareByStatistic(a, b, setup_ ? setup_->rankingGoal : 2);
}

// Ascending order is what the other methods build on: plots_[0] is the lowest kept plot, which
// enter replaces, and reportAgreement reads from the back to print the highest first. Equal plots
// keep their order.
void RankingVarResultList::sort() {
  std::stable_sort(plots_.begin(), plots_.begin() + count_,
                   [this](SystemTestPlot* a, SystemTestPlot* b) { return compare(a, b) < 0; });
}

// Yields before reading the flag, so that a cancel arriving during the yield is noticed in the
// same call.
bool RankingVarResultList::cancelled() const {
  if (notifier) notifier->yield();
  return cancelFlag && *cancelFlag;
}

// The statistics must be computed before the counts and averages below are read. A plot without
// trades can pass if the minimum allows it, since the percentage limits are tested only when there
// is something to divide by.
bool RankingVarResultList::qualifies(SystemTestPlot* plot) {
  if (!plot || !plot->isValid() || !setup_) return false;
  plot->computeStatistics();
  if (plot->tradeCount < setup_->rankingMinTrades) return false;
  if (plot->tradeCount != 0) {
    const double winning = static_cast<double>(plot->winningCount) / plot->tradeCount * 100.0;
    if (winning < kMinWinningPercent || plot->averageTradeGainPercent < kMinAverageGainPercent) return false;
  }
  // Only an open long (1) or short (2) position is tested for age. With 500 records and
  // lookbackBars 10, w is 490 and a position entered before the date 490 periods after the first
  // is refused. A lookback longer than the data gives w 0.
  if ((plot->position == 1 || plot->position == 2) && plot->lastTrade) {
    Security* s = securities_ && securities_->count() ? dynamic_cast<Security*>(securities_->at(0)) : nullptr;
    if (s && s->recordCount > 0) {
      // The first date w periods on: with a record for every period, the
      // bar lookbackBars places before the end.
      const int32_t w = std::max(0, s->recordCount - setup_->lookbackBars);
      Date limit(s->dateAt(0));
      s->addPeriods(limit, w);
      if (plot->lastTrade->entryDate < limit.value) return false;
    }
  }
  return true;
}

// True means the list has taken the plot; on false it still belongs to the caller. With room for
// three and 100, 200, 300 kept, 250 replaces 100, while a plot equal to the lowest is refused.
bool RankingVarResultList::enter(SystemTestPlot* plot) {
  const int32_t n = setup_->rankingSystemCount;
  // Also guards the access to plots_[0] below, which would have no plot if the limit were zero.
  if (n <= 0) return false;
  if (count_ >= n) {
    if (compare(plot, plots_[0]) <= 0) return false;
    plots_[0]->free();
    plots_[0] = plot;
  } else {
    putAt(count_, plot);
  }
  sort();
  return true;
}

// Tries the enabled systems one after another and returns what reportAgreement returns, so 0 can
// also mean that the pass finished without agreement. Every plot has one holder at a time: atHand,
// best or the list. A cancel or an unresolved variable ends the whole pass without a report.
int16_t RankingVarResultList::rank(VWindow* chart, VStream* output, VStream* header, RankSystemsStatus* status) {
  if (!systems_ || !variances_ || !setup_ || !securities_ || !securities_->count()) return 0;
  auto* s = dynamic_cast<Security*>(securities_->at(0));
  if (!s) return 0;
  const app::SystemTestOptions options = app::SystemTestOptions::decode(setup_->rankingOptions.data());
  const app::SystemStops stops = app::SystemStops::decode(setup_->rankingStops.data());
  int32_t enabledCount = 0;
  for (int32_t i = 0; i < systems_->count(); ++i)
    if (variances_->isEnabled(i)) ++enabledCount;
  int32_t k = 0;
  SystemTestPlot* atHand = nullptr;
  VOrdCollect* vars = nullptr;
  // Used at the end of each system and on every early return inside the loop. Both pointers are
  // nulled, so calling it with nothing in hand does no harm.
  auto dropWork = [&] {
    if (atHand) atHand->free();
    atHand = nullptr;
    if (vars) {
      vars->freeContents();
      delete vars;
    }
    vars = nullptr;
  };
  for (int32_t i = 0; i < systems_->count(); ++i) {
    if (cancelled()) return dropWork(), 0;
    if (!variances_->isEnabled(i)) continue;
    ++k;
    if (status) {
      char line[64];
      std::snprintf(line, sizeof line, "System %d of %d", k, enabledCount);
      status->setText(nullptr, line);
    }
    RankingVariance* v = variances_->varianceAt(i);
    // The variables are copied, so that stepping through the ranges leaves the values in the
    // systems list untouched.
    vars = new VOrdCollect;
    if (VOrdCollect* src = systems_->variablesAt(i))
      for (uint32_t m = 0; m < src->count(); ++m)
        if (auto* p = dynamic_cast<ParameterItem*>(src->at(m)))
          vars->add(new ParameterItem(p->name.str().c_str(), p->prompt.str().c_str(), p->value.str().c_str()));
    const bool varied = v && v->count() > 0;
    if (varied && !v->startValues(vars)) return dropWork(), 0;
    SystemTestPlot* best = nullptr;
    for (;;) {
      if (cancelled()) {
        if (best) best->free();
        return dropWork(), 0;
      }
      // A plot is built only when the last one was handed over. Otherwise the one in hand gets the
      // new values and is recalculated; the casts hold because vars was filled with ParameterItem
      // objects alone.
      if (!atHand) {
        atHand = new SystemTestPlot(chart, s, securities_, systems_->nameAt(i), systems_->formulasAt(i), vars,
                                    &options, &stops, 0);
        atHand->setSecurities(nullptr);
      } else {
        VOrdCollect& own = atHand->variables();
        for (uint32_t m = 0; m < own.count() && m < vars->count(); ++m)
          static_cast<ParameterItem*>(own.at(m))->value = static_cast<ParameterItem*>(vars->at(m))->value;
        atHand->recalculateWithWait();
      }
      if (qualifies(atHand)) {
        // With rankingEveryCombination one system may take several places in the list. Without it,
        // only the highest combination of a system is carried in best and offered once, after the
        // loop.
        if (setup_->rankingEveryCombination) {
          if (enter(atHand)) atHand = nullptr;
        } else if (!best) {
          const int32_t n = setup_->rankingSystemCount;
          // A first candidate is held only if it could enter the list now. The count_ test keeps
          // plots_[0] from being read when the limit is 0 and nothing is kept.
          if (count_ < n || (count_ > 0 && compare(atHand, plots_[0]) > 0)) {
            best = atHand;
            atHand = nullptr;
          }
        } else if (compare(atHand, best) > 0) {
          std::swap(best, atHand);  // the former best is reused
        }
      }
      // Stepping comes last, so the start values are tried too; a system without ranges leaves
      // after one round.
      if (!varied || !v->nextValues(vars)) break;
    }
    if (best && !enter(best)) best->free();
    dropWork();
  }
  return reportAgreement(output, header);
}

// Reports only if enough plots are kept and enough of them share a side. With 5 kept and 3
// required, 3 long, 1 short and 1 out give "3 of 5 agree", while 2 long, 2 short and 1 out write
// nothing.
int16_t RankingVarResultList::reportAgreement(VStream* output, VStream* header) {
  Security* s = securities_ && securities_->count() ? dynamic_cast<Security*>(securities_->at(0)) : nullptr;
  if (!setup_ || !s) return 0;
  const int32_t kept = count_;
  if (kept < setup_->rankingAgreeCount || kept == 0) return 0;
  int32_t longs = 0, shorts = 0;
  for (int32_t i = 0; i < kept; ++i) {
    if (plots_[i]->position == 1) ++longs;
    if (plots_[i]->position == 2) ++shorts;
  }
  const int32_t agree = setup_->rankingAgreeCount;
  if (longs < agree && shorts < agree) return 0;
  // The header goes out just before the first security that has something to report; clearing it
  // keeps later calls with the same stream from repeating it.
  if (header && header->length() > 0) {
    append(output, header->str());
    header->clear();
  }
  char line[128];
  std::snprintf(line, sizeof line, "[%s]\tCriteria Met\t%d of %d agree\r\n", systest::cutText(s->name.str(), 20).c_str(),
                longs >= agree ? longs : shorts, kept);
  append(output, line);
  for (int32_t i = kept - 1; i >= 0; --i) writeLine(output, plots_[i], setup_->rankingGoal);
  return 1;
}

// Writes name, position and goal value separated by tabs, then the variables on a line such as
// "(Period - 14.000000)", then an empty line. A plot without a last trade is left out, though it
// still counts among those kept.
void RankingVarResultList::writeLine(VStream* output, SystemTestPlot* plot, int32_t goal) {
  if (!output || !plot || !plot->lastTrade) return;
  const std::string name = systest::cutText(plot->systemName().str(), 20);
  std::string position = "Out";
  if (plot->position == 1) position = app::idText(systest::kIdsEnterLong);
  if (plot->position == 2) position = app::idText(systest::kIdsEnterShort);
  std::string line = name + "\t" + position + "\t" + valueText(systest::goalValue(*plot, goal));
  const DateValue entry = plot->lastTrade->entryDate;
  // The entry date is shown for open positions only, and not when it is zero or missing.
  if (plot->position != 0 && entry != 0 && entry != static_cast<DateValue>(MISSING_VALUE)) {
    line += " (" + systest::numericDate(entry) + ")";
  }
  line += "\r\n";
  VOrdCollect& vars = plot->variables();
  for (uint32_t i = 0; i < vars.count(); ++i) {
    auto* p = dynamic_cast<ParameterItem*>(vars.at(i));
    if (!p) continue;
    line += i == 0 ? "(" : ", ";
    line += p->name.str() + " - " + p->value.str();
  }
  if (vars.count()) line += ")\r\n";
  line += "\r\n";
  output->write(line);
}

void RankingVarResultList::rankingGoalName(VString& out, int32_t index) { out = VString(systest::goalName(index)); }
