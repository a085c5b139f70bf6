#pragma once
// Rankings of trading systems on a scanned chart.
//
// RankingVariance: the value ranges of the variables of one system, turned
// like an odometer (the first range fastest). RankingVarianceList: one entry
// per system of "TRADING.STM" (name, enabled flag, ranges), rebuilt from the
// system list at every pass so that each system varies its period variable
// from 3 to 30. RankingVarResultList: the tests one pass over one chart
// kept, best last, by the goal statistic; the chart is reported when K of
// the N kept tests hold an open position in the same direction.
//
// Archives: RankingVariance tag 668, version 1, count, then per range the
// variable's name object and end, start, step as doubles; the list tag 667,
// version 1, count, then per system its name object, the enabled flag as a
// long and its RankingVariance object. Another tag shows message 609 and
// fails the whole read (the archive's error state), so that the record that
// holds the list fails too instead of reading on from the middle.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vstring.h"

class FormulaList;
class RankSystemsStatus;
class Security;
class SystemTestPlot;
class VCollection;
class VOrdCollect;
class VStream;
class VWindow;
namespace studies {
struct ScanSettings;
}

VCL_SLOT(RankingVariance);
VCL_SLOT(RankingVarianceList);
VCL_SLOT(RankingVarResultList);

namespace systest {

constexpr uint32_t kIdsRankingArchiveFailure = 609;
constexpr uint32_t kIdsEnterLong = 4214;
constexpr uint32_t kIdsEnterShort = 4216;
constexpr uint32_t kIdsReportTooLong = 4237;
constexpr size_t kReportLimit = 50000;  // characters of a scan's report text kept in memory

// What a ranking pass needs of the scan that runs it: moving the report
// text to the overflow file, and the flag that stops further reporting.
class ScanReport {
 public:
  virtual ~ScanReport();
  virtual void spillToOverflowFile(VStream& report) = 0;
  int16_t scanStopped = 0;
};

// The 44 goal statistics: name ("???" out of range) and the value of a
// computed test, as a count, an amount or a single.
enum class GoalKind { Count, Amount, Single, Percent };
struct GoalValue {
  GoalKind kind = GoalKind::Amount;
  int32_t count = 0;
  double amount = 0.0;
  float single = 0.0f;
  bool hasTrades = true;  // the percentages: a test without trades is below any other
};
constexpr int32_t kGoalCount = 44;
const char* goalName(int32_t index);

// What the scan's lines share: a text cut to n characters, and a date
// written MM/DD/YY ("00/00/00" without one).
std::string cutText(const std::string& text, size_t n);
std::string numericDate(uint32_t dateValue);
GoalValue goalValue(const SystemTestPlot& plot, int32_t index);

}  // namespace systest

struct RankingRange {
  VString* variable = nullptr;  // owned
  float start = 0.0f;
  float end = 0.0f;
  float step = 0.0f;
  int32_t index = -1;  // position in the variables being varied, -1 until resolved
};

class RankingVariance : public VContainer {
  VCL_CLASS(RankingVariance)

 public:
  static constexpr int32_t kTag = 668;
  static constexpr int32_t kVersion = 1;

  RankingVariance() = default;
  RankingVariance(const RankingVariance&) = delete;
  RankingVariance& operator=(const RankingVariance&) = delete;
  ~RankingVariance() override;

  void reset() override;
  bool free() override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  // Element i, the store growing to i + 21 when i is beyond it; null for a
  // negative i.
  RankingRange* elementAt(int32_t i);
  // Takes the element (and its name) into place i.
  void putAt(int32_t i, const RankingRange& e);
  int32_t count() const { return count_; }

  // Resolves each range's variable (by name) and writes its start value
  // ("%.6f"); 0 when a variable is not there.
  int16_t startValues(VOrdCollect* variables);
  // The next combination: 1 when one was set, 0 when every range wrapped
  // (the variables are back at their starts) or a variable is not there.
  int16_t nextValues(VOrdCollect* variables);

 private:
  void freeElements();
  std::vector<RankingRange> elements_;
  int32_t count_ = 0;
};

struct RankingEntry {
  VString* system = nullptr;  // owned
  int16_t enabled = 0;
  RankingVariance* variance = nullptr;  // owned
};

class RankingVarResultList;

class RankingVarianceList : public VContainer {
  VCL_CLASS(RankingVarianceList)

 public:
  static constexpr int32_t kTag = 667;
  static constexpr int32_t kVersion = 1;
  static constexpr int32_t kPeriodSearchDepth = 7;  // variables looked at for the period

  RankingVarianceList() = default;
  RankingVarianceList(const RankingVarianceList&) = delete;
  RankingVarianceList& operator=(const RankingVarianceList&) = delete;
  ~RankingVarianceList() override;

  void reset() override;
  bool free() override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  RankingEntry* elementAt(int32_t i);
  void putAt(int32_t i, const RankingEntry& e);
  void removeAt(int32_t i);
  int32_t count() const { return count_; }
  int16_t isEnabled(int32_t i) const;
  RankingVariance* varianceAt(int32_t i) const;

  // One enabled entry per system, with the period variable (the first of
  // its first seven variables whose name holds "period" or "Period") from
  // 3 to 30 in steps of 1.
  static int16_t buildRankingVariances(FormulaList& systems, RankingVarianceList& list);
  // Brings the entries into the system list's order: kept by name, new
  // systems added disabled, gone ones dropped.
  int16_t syncWith(FormulaList& systems);

  // One pass over a chart (owner: its window, may be null). The caller owns
  // the result; null when nothing was reported or the report text is full.
  RankingVarResultList* rankChart(VStream* header, VWindow* chart, VCollection* securities, VStream* output,
                                  studies::ScanSettings* setup, RankSystemsStatus* status, systest::ScanReport* scan);
  // The run's cancel flag, which the status dialog's Cancel sets (may be null).
  int16_t* cancelFlag = nullptr;

 private:
  void freeElements();
  std::vector<RankingEntry> elements_;
  int32_t count_ = 0;
};

class RankingVarResultList : public VContainer {
  VCL_CLASS(RankingVarResultList)

 public:
  static constexpr double kMinWinningPercent = 70.0;
  static constexpr double kMinAverageGainPercent = 1.0;

  RankingVarResultList() = default;
  RankingVarResultList(FormulaList* systems, RankingVarianceList* variances, VCollection* securities,
                       studies::ScanSettings* setup);
  RankingVarResultList(const RankingVarResultList&) = delete;
  RankingVarResultList& operator=(const RankingVarResultList&) = delete;
  ~RankingVarResultList() override;

  void reset() override;
  bool free() override;

  SystemTestPlot** elementAt(int32_t i);
  void putAt(int32_t i, SystemTestPlot* plot);
  int32_t count() const { return count_; }
  SystemTestPlot* plotAt(int32_t i) const { return i >= 0 && i < count_ ? plots_[i] : nullptr; }

  int32_t compare(SystemTestPlot* a, SystemTestPlot* b) const;
  static int32_t compareByStatistic(SystemTestPlot* a, SystemTestPlot* b, int32_t index);
  // Ascending by the goal: the best last.
  void sort();

  // Whether a computed test may compete: valid, enough trades, 70 % winners
  // and 1 % average gain, and an open position entered within the last
  // lookbackBars bars of the first security.
  bool qualifies(SystemTestPlot* plot);
  // The pass over the first of the securities: 1 when it was reported.
  int16_t rank(VWindow* chart, VStream* output, VStream* header, RankSystemsStatus* status);
  // The kept tests' verdict: when K of them hold a long (or a short)
  // position, the header (once), the "Criteria Met" line and each kept
  // test best first go to the output, and 1 comes back.
  int16_t reportAgreement(VStream* output, VStream* header);
  static void writeLine(VStream* output, SystemTestPlot* plot, int32_t goal);
  static void rankingGoalName(VString& out, int32_t index);

  // The user pressed Cancel in the status dialog (the pass ends at its next
  // check); tests and callers without a dialog set it directly.
  int16_t* cancelFlag = nullptr;

 private:
  friend class RankingVarianceList;
  bool cancelled() const;
  void freePlots();
  // Enters a qualifying test; true when it took the plot.
  bool enter(SystemTestPlot* plot);

  std::vector<SystemTestPlot*> plots_;
  int32_t count_ = 0;
  FormulaList* systems_ = nullptr;
  RankingVarianceList* variances_ = nullptr;
  VCollection* securities_ = nullptr;
  studies::ScanSettings* setup_ = nullptr;
};
