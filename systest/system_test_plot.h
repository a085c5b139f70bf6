#pragma once
// SystemTestPlot: one trading system tested on one security of a chart.
// Four rule formulas (enter long, close long, enter short, close short)
// become four signal series; the simulation turns their rising edges into
// trades, bar by bar, investing the whole account in every trade, with
// commissions, margin and its interest, interest on idle cash and three
// stops; the trades come back as four marker members (entry and exit, long
// and short) and the statistics for the reports.
//
// The simulation (simulate, executeAction, closePosition, tradeEquityAt,
// checkStops, computeStatistics) needs only the plot's security (dates,
// opens, closes, all with empty records hidden) and its copies of the
// options and the stops, so it runs on series that any caller built.
//
// Signals: a series signals at bar i when its values at i - 1 and i are both
// valid, the one at i - 1 is 0 and the one at i is not. Fills: the signal
// bar's close, or with fillAtNextOpen the next bar's open (the close when
// that open is missing or 0, or on the last bar). An action with no valid
// fill price is not taken. The trade list holds at most 480 records; the
// 481st shows message 5092 and fails the run.
//
// Records taken in (a copy, an archive) have their margin percentage forced
// into 1 to 100: anything else is read as 100.
//
// Archive record: long 2, the custom plot's record, the options field by
// field (16-bit values and the shares as longs, floats as doubles, colours
// as longs masked to 24 bits), then the 24 bytes of the stops. Version 1
// holds the options as 56 raw bytes without pointsOnly (read as 0).
#include <cstdint>
#include <vector>

#include "analysis/plots/custom_plot.h"
#include "calendar/datevalue.h"
#include "shell/system_test_records.h"

class DataArray;
class Security;
class VCollection;
class VEditBox;
class VPort;
class VRectangle;
class VStream;
class VTextEditor;
class VWindow;

VCL_SLOT(SystemTestPlot);

// One action of a test and what ended it. Dates are the bars' date values.
struct TradeRecord {
  int16_t kind = 0;      // 0 enter long, 1 close long, 2 enter short, 3 close short,
                         // 4 stop exit long, 5 stop exit short, 6 idle with interest
  int16_t exitKind = 0;  // the action that ended it, 7 end of data, 8 open
  DateValue entryDate = 0;
  DateValue exitDate = 0;
  int32_t bar = 0;  // the bar of the action that made the record
  double cashAfter = 0.0;
  double totalGainAfter = 0.0;
  float entryPrice = 0.0f;
  float exitPrice = 0.0f;
  float vedozu = 0.0f;          // the trade's gain (an idle record: its interest)
  float vedozuFraction = 0.0f;  // vedozu / cash before
  float drawDown = 0.0f;
  float worstMove = 0.0f;
  float entryCommissionPaid = 0.0f;
  float exitCommissionPaid = 0.0f;
  float marginCost = 0.0f;
  uint8_t stopKind = 0;  // 0 none, 1 maximum loss, 2 breakeven, 3 trailing
};

class SystemTestPlot : public CustomPlot {
  VCL_CLASS(SystemTestPlot)

 public:
  static constexpr int32_t kRecordVersion = 2;
  static constexpr int32_t kMaxRecords = 480;
  static constexpr uint32_t kIdsCaption = 5090;
  static constexpr uint32_t kIdsTooManyRecords = 5092;
  static constexpr uint32_t kIdsRuleError = 1141;
  static constexpr uint32_t kIdsLabel = 5142;
  static constexpr uint32_t kIdsUnusedRule = 1070;

  enum Action : int16_t {
    EnterLong = 0, CloseLong = 1, EnterShort = 2, CloseShort = 3,
    StopLong = 4, StopShort = 5, Idle = 6, EndOfData = 7, Open = 8
  };

  SystemTestPlot();
  // The tester's and the rankings' plot: copies the options, the stops, the
  // rule texts (string 1070 for a rule not used) and the variables; asks
  // the variables when askVariables is set (a cancelled dialog leaves it
  // uncomputed), then computes.
  SystemTestPlot(VWindow* owner, Security* security, VCollection* securities, const VString* systemName,
                 VCollection* formulas, VCollection* variables, const app::SystemTestOptions* options,
                 const app::SystemStops* stops, int16_t askVariables);
  ~SystemTestPlot() override;

  // ----- VObject
  void reset() override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;
  bool isValid() const override { return valid != 0; }

  // ----- The plot table
  void checkAlerts(int32_t newRecords) override;
  int16_t recalculate(Date* from, Date* to) override;
  int32_t getDescriptionId() override { return 0; }
  void updateDataEnd() override;

  // ----- The simulation
  // series: enter long, close long, enter short, close short (any null);
  // indexed by the security's records. 0 when an action failed.
  int16_t simulate(DataArray* const series[4]);
  int16_t executeAction(int16_t kind, int32_t bar);
  void closePosition(float price, DateValue date, int16_t exitKind);
  float tradeEquityAt(int32_t bar, int16_t withoutExitCommission);
  int16_t checkStops(int32_t bar);
  int16_t checkPointStops(int32_t bar);
  int16_t computeStatistics();
  int16_t computePointStatistics();
  // The fill price of an action at the bar (MISSING_VALUE_FLOAT when none).
  float fillPrice(int32_t bar) const;

  // The options and stops of this test (copies).
  app::SystemTestOptions options;
  app::SystemStops stops;
  // A record taken in from outside: a margin percentage outside 1 to 100 is
  // read as 100.
  static app::SystemTestOptions checkedOptions(const app::SystemTestOptions& o);

  int32_t position = 0;  // 0 flat, 1 long, 2 short

  // Statistics, in their order of display.
  double totalGainBestWorst = 0, totalPercentGainBestWorst = 0, totalGain = 0, totalPercentGain = 0,
         totalInterestEarned = 0, cashBalance = 0, stockValue = 0, averageTradeGainPercent = 0,
         averageTradeGain = 0, averageTradeGainPercentBestWorst = 0, averageTradeGainBestWorst = 0,
         amountWinningTrades = 0, amountLosingTrades = 0, averageWinningTrade = 0, averageLosingTrade = 0,
         averageLongTradeGain = 0, averageShortTradeGain = 0, averageGainLostPerStop = 0,
         maxWinningStreakAmount = 0, maxLosingStreakAmount = 0, maximumTrailingVedozu = 0,
         averageTradeDrawDown = 0;
  float worstIntraTradePrice = 0, maxOpenEquityDrawDown = 0, maxCloseEquityDrawDown = 0,
        maxSingleTradeDrawDown = 0, marginAmount = 0, totalMarginCosts = 0, totalCommissions = 0,
        openingAmountAfterMargin = 0;
  int32_t openingSharesAfterMargin = 0;
  int16_t statisticsDone = 0;
  int16_t breakevenArmed = 0;

  std::vector<TradeRecord> trades;  // at most kMaxRecords; never reallocated
  TradeRecord* lastTrade = nullptr;

  int32_t transactionCount = 0, longTradeCount = 0, shortTradeCount = 0, winningLongCount = 0,
          winningShortCount = 0, winningCount = 0, losingCount = 0, tradeCount = 0, stopCount = 0,
          bestTradeIndex = -1, worstTradeIndex = -1, maxWinningStreakLength = 0, maxLosingStreakLength = 0;

  VObject* reportWindow = nullptr;  // not owned

  // ----- The report texts (report_texts.cpp)
  // The heading (system, security, period, capital, margin, stops), with
  // the trade list's column headings after a blank line when asked.
  int16_t buildHeader(VStream& stream, int16_t withColumnHeadings);
  // The summary of the statistics (computed first), the heading before it
  // when asked.
  int16_t buildSummary(VStream& stream, int16_t withHeading);
  // The trade list, one line per entry, exit and interest period.
  int16_t buildTradeList(VStream& stream);
  // Tab stops and the text into a report window's editor (and the column
  // headings into its header strip).
  int16_t writeSummary(VTextEditor* editor);
  int16_t writeTradeList(VTextEditor* editor, VEditBox* headerStrip);
  // The page painters of the report printer: 1 when a further page
  // follows, 0 after the last, -1 for a page that can hold no line.
  int32_t printSummaryPage(VPort* port, VRectangle* page, int32_t pageNumber);
  int32_t printTradeListPage(VPort* port, VRectangle* page, int32_t pageNumber);
  // The tested security's name, empty without one.
  const char* securityName();
  // The report window shows this plot no more (the plot is going).
  void detachReport();

  // The rule texts in rule order (string 1070 for a rule not used).
  VOrdCollect& ruleTexts() { return lineTexts(); }
  const VString& systemName() const { return formulaName(); }
  void setSystemName(const char* n);

 private:
  void commonSetUp();
  // Runs the four rules; false when one failed. series receives what each
  // gave (owned by the caller).
  bool evaluateRules(DataArray* series[4]);
  void buildMarkers(DataArray* series[4]);
  void setLabel();
  // The newest bar is still forming.
  bool newestBarForming() const;

  // Per run: the bars as plain columns.
  const float* closes_ = nullptr;
  const float* opens_ = nullptr;
  const DateValue* dates_ = nullptr;
  int32_t bars_ = 0;
  float closeAt(int32_t bar) const;
  DateValue dateAt(int32_t bar) const;
};
