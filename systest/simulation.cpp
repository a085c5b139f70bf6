// The trading simulation of a system test: signals to actions, actions to
// records, and the statistics of the records.
#include <algorithm>
#include <cmath>

#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "systest/system_test_plot.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr double kDaysPerYear = 365.0;
// Means that the trailing stop has not yet measured the open position. It cannot be confused with
// a real peak, which starts at 0 or above.
constexpr float kNoPeak = MISSING_VALUE_FLOAT;
// Starting point for the running minimums of the drawdowns. computeStatistics turns a figure that
// still holds it into 0.
constexpr float kNoLow = 32767.0f;

// Zero counts as valid here, so code that divides by a price or fills at it has to test for zero
// itself.
bool validPrice(float v) { return !isSentinel(v); }

// The rising edge at bar i of a series given as raw values.
inline bool risesAt(const float* v, int32_t n, int32_t i) {
  // Only a step from exactly 0 to a nonzero value counts. The series 0, 1, 1, 0, 1 fires at bars 1
  // and 4, while 0, missing, 1 does not fire at all.
  if (!v || i < 1 || i >= n) return false;
  const float now = v[i], before = v[i - 1];
  return validPrice(now) && validPrice(before) && now != 0.0f && before == 0.0f;
}

int32_t wholeDays(DateValue from, DateValue to) {
  // Dates count seconds. The subtraction is done in 64 bits so that it cannot wrap, and part days
  // are dropped: 36 hours give 1 day.
  return static_cast<int32_t>((static_cast<int64_t>(to) - static_cast<int64_t>(from)) / kSecondsPerDay);
}

}  // namespace

app::SystemTestOptions SystemTestPlot::checkedOptions(const app::SystemTestOptions& o) {
  app::SystemTestOptions c = o;
  // The test is written as a negation so that a NaN, which fails every comparison, is also
  // replaced by 100. Values from 1 to 100 stay as they are.
  if (!(c.marginPercent >= 1.0f && c.marginPercent <= 100.0f)) c.marginPercent = 100.0f;
  return c;
}

float SystemTestPlot::closeAt(int32_t bar) const {
  return closes_ && bar >= 0 && bar < bars_ ? closes_[bar] : MISSING_VALUE_FLOAT;
}

DateValue SystemTestPlot::dateAt(int32_t bar) const {
  return dates_ && bar >= 0 && bar < bars_ ? dates_[bar] : 0;
}

float SystemTestPlot::fillPrice(int32_t bar) const {
  // Falls back to the bar's own close on the last bar and when the next open is missing or zero.
  // opens_ is null when the security's opens are merely its closes.
  if (options.fillAtNextOpen && bar + 1 < bars_ && opens_) {
    const float open = opens_[bar + 1];
    if (validPrice(open) && open != 0.0f) return open;
  }
  return closeAt(bar);
}

// simulate does not call this itself. Counts left from an earlier run would keep executeAction
// from opening the account again, since it does so only while both trade counts are zero.
void SystemTestPlot::reset() {
  position = 0;
  trades.clear();
  // Points into trades, so it has to be dropped together with the records.
  lastTrade = nullptr;
  transactionCount = longTradeCount = shortTradeCount = winningLongCount = winningShortCount = 0;
  winningCount = losingCount = tradeCount = stopCount = 0;
  maxWinningStreakLength = maxLosingStreakLength = 0;
  statisticsDone = 0;
  openingSharesAfterMargin = 0;
  bestTradeIndex = worstTradeIndex = -1;
  totalGainBestWorst = totalPercentGainBestWorst = totalGain = totalPercentGain = totalInterestEarned = 0.0;
  averageTradeGainPercent = averageTradeGain = averageTradeGainPercentBestWorst = averageTradeGainBestWorst = 0.0;
  amountWinningTrades = amountLosingTrades = averageWinningTrade = averageLosingTrade = 0.0;
  averageLongTradeGain = averageShortTradeGain = averageGainLostPerStop = 0.0;
  maxWinningStreakAmount = maxLosingStreakAmount = averageTradeDrawDown = 0.0;
  maxSingleTradeDrawDown = maxOpenEquityDrawDown = maxCloseEquityDrawDown = kNoLow;
  totalMarginCosts = totalCommissions = openingAmountAfterMargin = 0.0f;
  // A run starts from the opening account, as a new plot does, so that a
  // run without entries does not show the previous run's account.
  cashBalance = stockValue = 0.0;
  marginAmount = 0.0f;
  worstIntraTradePrice = 0.0f;
  maximumTrailingVedozu = 0.0;
  breakevenArmed = 0;
}

// The four series are, in order, enter long, close long, enter short and close short; a null one
// gives no signals. Returns 0 only when executeAction refuses to go on because the record limit is
// reached.
int16_t SystemTestPlot::simulate(DataArray* const series[4]) {
  Security* s = getSecurity();
  bars_ = s ? s->recordCount : 0;
  closes_ = s && bars_ > 0 ? s->closeData() : nullptr;
  opens_ = s && bars_ > 0 && !s->opensAreCloses() ? s->openData() : nullptr;
  dates_ = s && bars_ > 0 ? s->dateData() : nullptr;
  // Without closes there is nothing to trade, so the loop and the closing step are skipped and the
  // run still succeeds.
  if (!closes_) bars_ = 0;

  const float* sig[4] = {};
  int32_t n[4] = {};
  for (int k = 0; k < 4; ++k)
    if (series[k]) {
      sig[k] = series[k]->values();
      // A series shorter than the price data gives no signals past its end, and a longer one is
      // cut to the bars.
      n[k] = std::min(series[k]->count(), bars_);
    }

  // The idle record gives the interest a starting date at bar 0. Without it, cash lying idle
  // before the first entry would earn nothing, because interest runs from lastTrade.
  if (options.cashInterestRate != 0.0f && options.interestFromStart && !executeAction(Idle, 0)) return 0;

  int32_t entrySignals = 0;
  for (int32_t i = 1; i < bars_; ++i) {
    int16_t action = -1;
    if (position == 1) {
      // A bar without a close is no price the trade went through.
      const float c = closes_[i];
      if (validPrice(c) && c < worstIntraTradePrice) worstIntraTradePrice = c;
      // The order sets the priority: a reversal beats a plain exit, and a stop is tried only when
      // no signal fires. checkStops also moves the breakeven and trailing state, so it must run at
      // most once a bar.
      if (options.tradeShort && risesAt(sig[2], n[2], i))
        action = EnterShort;
      else if (risesAt(sig[1], n[1], i))
        action = CloseLong;
      else if (checkStops(i))
        action = StopLong;
    } else if (position == 2) {
      const float c = closes_[i];
      // For a short position the highest close is the worst one.
      if (validPrice(c) && c > worstIntraTradePrice) worstIntraTradePrice = c;
      if (options.tradeLong && risesAt(sig[0], n[0], i))
        action = EnterLong;
      else if (risesAt(sig[3], n[3], i))
        action = CloseShort;
      else if (checkStops(i))
        action = StopShort;
    } else {
      int16_t entry = -1;
      if (options.tradeLong && risesAt(sig[0], n[0], i))
        entry = EnterLong;
      else if (options.tradeShort && risesAt(sig[2], n[2], i))
        entry = EnterShort;
      // The counter moves only when there is an entry signal while flat. With skipFirstSignal the
      // first such signal is dropped and the second one trades.
      if (entry >= 0 && !(entrySignals++ == 0 && options.skipFirstSignal)) action = entry;
    }
    if (action >= 0 && !executeAction(action, i)) return 0;
  }

  // The final action closes an open position, or credits interest on idle cash up to the last bar.
  if (bars_ > 0 && ((options.closeAtEnd && position != 0) || (position == 0 && options.cashInterestRate != 0.0f)))
    if (!executeAction(EndOfData, bars_ - 1)) return 0;

  tradeCount = longTradeCount + shortTradeCount;
  if (options.pointsOnly) computePointStatistics();
  return 1;
}

// Carries out one action at a bar: it settles what was open, starts what is new and appends a
// record. Returns 0 only when the record limit stops the run; an action without a price is passed
// over and returns 1.
int16_t SystemTestPlot::executeAction(int16_t kind, int32_t bar) {
  const float price = fillPrice(bar);
  // Without a price nothing can be filled: the action is not taken.
  if (!validPrice(price)) return 1;
  const DateValue date = dateAt(bar);

  TradeRecord record;
  record.kind = kind;
  record.exitKind = Open;
  record.entryDate = date;
  record.bar = bar;
  record.entryPrice = price;

  if (kind == CloseLong || kind == CloseShort || kind == StopLong || kind == StopShort) {
    // Completes the entry record that lastTrade points to. The record pushed below stands for the
    // exit itself, and its date is where interest on the idle cash begins.
    closePosition(price, date, kind);
  } else if (kind == EnterLong || kind == EnterShort || kind == EndOfData) {
    // The account is opened at the first entry, because a start given in shares needs a price: 100
    // shares at 25 make a capital of 2500. That amount is written back to options, where the later
    // percentages use it.
    if (longTradeCount == 0 && shortTradeCount == 0) {
      if (options.capitalUnit == 1) {
        cashBalance = options.initialCapital;
      } else {
        cashBalance = static_cast<double>(options.initialShares) * price;
        options.initialCapital = static_cast<float>(cashBalance);
      }
      // With a capital of 5000 and a margin of 50 percent, the opening amount is 10000, which at a
      // price of 25 buys 400 shares.
      const double m = options.marginPercent != 0.0f ? options.marginPercent / 100.0 : 1.0;
      openingAmountAfterMargin = static_cast<float>(options.initialCapital / m);
      openingSharesAfterMargin = price != 0.0f ? static_cast<int32_t>(openingAmountAfterMargin / price) : 0;
    }
    if (position == 0) {
      if (lastTrade && options.cashInterestRate != 0.0f) {
        const int32_t days = wholeDays(lastTrade->entryDate, date);
        // The record that began the flat period is turned into an idle period and carries its
        // interest.
        lastTrade->kind = Idle;
        lastTrade->exitKind = kind;
        lastTrade->exitDate = date;
        // Simple interest by days: 10000 at 3.65 percent for 100 days gives 100.
        const double interest = (options.cashInterestRate / 100.0 / kDaysPerYear) * days * cashBalance;
        lastTrade->vedozu = static_cast<float>(interest);
        totalGain += interest;
        lastTrade->totalGainAfter = totalGain;
        if (cashBalance != 0.0) lastTrade->vedozuFraction = static_cast<float>(interest / cashBalance);
        cashBalance = std::max(0.0, cashBalance + interest);
        totalInterestEarned += interest;
        lastTrade->cashAfter = cashBalance;
        if (options.initialCapital != 0.0f) totalPercentGain = (cashBalance / options.initialCapital - 1.0) * 100.0;
      }
    } else {
      // On a reversal the old position is closed first, because its proceeds are the cash that
      // pays for the new one.
      closePosition(price, date, kind);
    }
    // No record is added at the end of the data, so lastTrade still points to the trade just
    // closed, which computePointStatistics relies on.
    if (kind == EndOfData) return 1;

    if (kind == EnterLong)
      ++longTradeCount;
    else
      ++shortTradeCount;
    // The whole cash balance goes into the position. cashBalance itself stays as it was, as the
    // base that the result and the stops are measured against.
    stockValue = cashBalance;
    double c = 0.0;
    if (options.entryCommission != 0.0f && stockValue != 0.0) {
      if (options.commissionUnit == 2) {
        const double p = options.entryCommission / 100.0;
        const double margin = options.marginPercent / 100.0;
        const double b = options.marginPercent >= 100.0f ? stockValue : stockValue / margin;
        // The second term takes off the commission on the commission: 1 percent of 10000 gives 100
        // - 1 = 99.
        c = p * b - p * (p * b);
        // On margin a further share is taken off. With 10000 in cash, 50 percent margin and 1
        // percent, b is 20000, c starts as 198 and ends as 196.02.
        if (options.marginPercent < 100.0f) c = c - (c / margin - c) * p;
      } else {
        c = options.entryCommission;
      }
    }
    record.entryCommissionPaid = static_cast<float>(c);
    stockValue = std::max(0.0, stockValue - record.entryCommissionPaid);
    totalCommissions += record.entryCommissionPaid;
    if (options.marginPercent >= 100.0f) {
      marginAmount = 0.0f;
    } else {
      // The loan is worked out after the commission, so only the money actually left is geared up:
      // 5000 at 50 percent borrows 5000 and holds 10000.
      marginAmount = static_cast<float>(stockValue / (options.marginPercent / 100.0) - stockValue);
      stockValue += marginAmount;
    }
    // The stop state belongs to one position and has to start afresh, or the peak of the last
    // trade could stop this one at once.
    breakevenArmed = 0;
    worstIntraTradePrice = price;
    maximumTrailingVedozu = kNoPeak;
  }

  // Set only now, because the code above needs the old position to tell an entry from flat from a
  // reversal.
  position = kind == EnterLong ? 1 : kind == EnterShort ? 2 : 0;
  if (static_cast<int32_t>(trades.size()) >= kMaxRecords) {
    Security* s = getSecurity();
    MsgBoxIds(0x10, nullptr, kIdsCaption, kIdsTooManyRecords, kMaxRecords,
                   s ? s->name.str().c_str() : "");
    return 0;
  }
  trades.push_back(record);
  // Taken again after each push, since adding a record may move the ones already stored.
  lastTrade = &trades.back();
  ++transactionCount;
  return 1;
}

// Settles the entry in lastTrade at the given price and turns the position back into cash. The
// direction comes from the record, not from position.
void SystemTestPlot::closePosition(float price, DateValue date, int16_t exitKind) {
  TradeRecord* t = lastTrade;
  if (!t) return;
  const double V = stockValue;
  const double E = t->entryPrice;
  const double W = worstIntraTradePrice;
  const bool isLong = t->kind == EnterLong;
  t->exitPrice = price;
  t->exitDate = date;
  t->exitKind = exitKind;

  double g = 0.0;
  if (isLong) {
    // Scales the holding by the price ratio: 10000 bought at 50 and sold at 55 gives 11000 - 10000
    // = 1000.
    if (E != 0.0 && price != 0.0f) g = V / (E / price) - V;
    if (W != 0.0) {
      // The same formula at the worst price. With a low of 45 the example gives -1000, less the
      // entry commission.
      t->drawDown = static_cast<float>((V / (E / W) - V) - t->entryCommissionPaid);
      t->worstMove = static_cast<float>(W - E);
    }
  } else {
    // A short gains as the price falls: 10000 sold at 50 and bought back at 45 gives 10000 - 9000
    // = 1000.
    if (E != 0.0 && price != 0.0f) g = V - (price / E) * V;
    if (W != 0.0 && E != 0.0) {
      t->drawDown = static_cast<float>((V - (W / E) * V) - t->entryCommissionPaid);
      t->worstMove = static_cast<float>(E - W);
    }
  }
  stockValue = V + g;

  // A position closed only because the data ended is valued at the last price without an exit
  // commission.
  if (options.exitCommission != 0.0f && exitKind != EndOfData && cashBalance > 0.0 && stockValue > 0.0) {
    t->exitCommissionPaid = options.commissionUnit == 2
                                ? static_cast<float>(options.exitCommission / 100.0 * stockValue)
                                : options.exitCommission;
    stockValue = std::max(0.0, stockValue - t->exitCommissionPaid);
    totalCommissions += t->exitCommissionPaid;
  }
  if (options.marginInterestRate != 0.0f && marginAmount != 0.0f) {
    const int32_t days = wholeDays(t->entryDate, t->exitDate);
    t->marginCost = static_cast<float>((options.marginInterestRate / 100.0 / kDaysPerYear) * days * marginAmount);
    totalMarginCosts += t->marginCost;
  }
  // The loan and its interest are paid back from the holding. The limits at zero mean that a loss
  // beyond the account leaves it empty, not in debt.
  const double proceeds = std::max(0.0, std::max(0.0, stockValue - marginAmount) - t->marginCost);
  // cashBalance still holds the cash from before the entry, so the difference includes both
  // commissions and the margin cost. It must not be updated before these lines.
  t->vedozu = static_cast<float>(proceeds - cashBalance);
  totalGain += proceeds - cashBalance;
  t->totalGainAfter = totalGain;
  if (cashBalance != 0.0) t->vedozuFraction = static_cast<float>((proceeds - cashBalance) / cashBalance);
  maxSingleTradeDrawDown = std::min(maxSingleTradeDrawDown, t->drawDown);

  double low = totalGain;
  const double x = isLong ? price - W : W - price;
  // Estimates the total gain at the trade's worst price, adding back the costs that fall due only
  // at the exit. With a total gain of 500, 200 shares, an exit at 48 and a low of 45, it is 500 -
  // 600 = -100 without costs.
  if (x > 0.0 && E != 0.0) low = std::min(low, t->marginCost + t->exitCommissionPaid + (low - (V / E) * x));
  maxOpenEquityDrawDown = std::min(maxOpenEquityDrawDown, static_cast<float>(low));
  maxCloseEquityDrawDown = std::min(maxCloseEquityDrawDown, static_cast<float>(totalGain));

  cashBalance = proceeds;
  t->cashAfter = proceeds;
  if (options.initialCapital != 0.0f) totalPercentGain = (cashBalance / options.initialCapital - 1.0) * 100.0;
  // Marks the account as holding no stock, which also makes checkStops return early.
  stockValue = 0.0;
}

// Values the open position at a bar's close, less the loan and costs, so the result can be
// compared directly with cashBalance. A holding of 10000 with 5000 borrowed is worth 6000 after a
// rise of 10 percent, before costs. Without a usable close, the price gain counts as 0.
float SystemTestPlot::tradeEquityAt(int32_t bar, int16_t withoutExitCommission) {
  const double C = closeAt(bar);
  const double V = stockValue;
  const double E = lastTrade ? lastTrade->entryPrice : 0.0;
  double g = 0.0;
  if (E != 0.0 && C != 0.0 && validPrice(static_cast<float>(C))) {
    if (position == 1)
      g = V / (E / C) - V;
    else if (position == 2)
      g = V - (C / E) * V;
  }
  double q = V + g;
  if (!withoutExitCommission && options.exitCommission != 0.0f)
    q -= options.commissionUnit == 2 ? options.exitCommission / 100.0 * q : options.exitCommission;
  if (options.marginInterestRate != 0.0f && marginAmount != 0.0f && lastTrade)
    q -= (options.marginInterestRate / 100.0 / kDaysPerYear) * wholeDays(lastTrade->entryDate, dateAt(bar)) *
         marginAmount;
  return static_cast<float>(q - marginAmount);
}

// Replaces the money figures of the finished trades with price differences per share. Commissions
// are noted on the records but not taken off the results.
int16_t SystemTestPlot::computePointStatistics() {
  // Only the single trade figure is filled below. The other two keep the starting value and are
  // reported as 0.
  maxSingleTradeDrawDown = maxOpenEquityDrawDown = maxCloseEquityDrawDown = kNoLow;
  double sum = 0.0;
  int16_t any = 0;
  for (TradeRecord& t : trades) {
    // Passes over idle periods, exit records and a trade that is still open.
    if ((t.kind != EnterLong && t.kind != EnterShort) || t.exitKind == Open) continue;
    any = 1;
    t.vedozu = t.kind == EnterLong ? t.exitPrice - t.entryPrice : t.entryPrice - t.exitPrice;
    t.vedozuFraction = t.entryPrice != 0.0f ? t.vedozu / t.entryPrice : 0.0f;
    sum += t.vedozu;
    t.totalGainAfter = sum;
    // Takes the worse of the result and the worst move: a long from 50 with a low of 45 and an
    // exit at 48 gives -5, not -2.
    t.drawDown = std::min(t.vedozu, t.worstMove);
    if (options.commissionUnit == 2) {
      t.entryCommissionPaid = options.entryCommission / 100.0f * t.entryPrice;
      t.exitCommissionPaid = options.exitCommission / 100.0f * t.exitPrice;
    } else {
      t.entryCommissionPaid = options.entryCommission;
      t.exitCommissionPaid = options.exitCommission;
    }
    t.cashAfter = 0.0;
    t.marginCost = 0.0f;
    maxSingleTradeDrawDown = std::min(maxSingleTradeDrawDown, t.drawDown);
  }
  totalGain = sum;
  // Shows the last trade at the final close. This comes after the sum is stored, so a trade still
  // open does not change the total gain.
  if (lastTrade && (lastTrade->kind == EnterLong || lastTrade->kind == EnterShort) &&
      (lastTrade->exitKind == EndOfData || lastTrade->exitKind == Open)) {
    const float last = closeAt(bars_ - 1);
    lastTrade->vedozu =
        lastTrade->kind == EnterLong ? last - lastTrade->entryPrice : lastTrade->entryPrice - last;
  }
  return any;
}

int16_t SystemTestPlot::computeStatistics() {
  // The counters below are only added to, so a second pass would count the trades twice. reset
  // clears the flag.
  if (statisticsDone) return 1;
  double fractions = 0.0, drawDowns = 0.0, longSum = 0.0, shortSum = 0.0, stopSum = 0.0;
  int32_t runLength = 0;  // > 0 a winning run, < 0 a losing run
  double runSum = 0.0;
  for (size_t i = 0; i < trades.size(); ++i) {
    const TradeRecord& t = trades[i];
    if ((t.kind != EnterLong && t.kind != EnterShort) || t.exitKind == Open) continue;
    const double r = t.vedozu;
    fractions += t.vedozuFraction;
    drawDowns += t.drawDown;
    // Results of 5, 3, -2, 4 give a longest winning run of 2 worth 8. A result of exactly 0
    // neither extends a run nor ends it.
    if (r > 0.0) {
      if (runLength > 0) {
        ++runLength;
        runSum += r;
      } else {
        runLength = 1;
        runSum = r;
      }
      // The strict comparison keeps the earlier of two runs of equal length.
      if (runLength > maxWinningStreakLength) {
        maxWinningStreakLength = runLength;
        maxWinningStreakAmount = runSum;
      }
      if (t.kind == EnterLong)
        ++winningLongCount;
      else
        ++winningShortCount;
      amountWinningTrades += r;
      // On a tie the earlier trade stays the best one; the worst one follows the same rule.
      if (bestTradeIndex < 0 || r > trades[static_cast<size_t>(bestTradeIndex)].vedozu)
        bestTradeIndex = static_cast<int32_t>(i);
    } else if (r < 0.0) {
      if (runLength < 0) {
        --runLength;
        runSum += r;
      } else {
        runLength = -1;
        runSum = r;
      }
      if (-runLength > maxLosingStreakLength) {
        maxLosingStreakLength = -runLength;
        maxLosingStreakAmount = runSum;
      }
      ++losingCount;
      amountLosingTrades += r;
      if (worstTradeIndex < 0 || r < trades[static_cast<size_t>(worstTradeIndex)].vedozu)
        worstTradeIndex = static_cast<int32_t>(i);
    }
    if (t.kind == EnterLong)
      longSum += r;
    else
      shortSum += r;
    if (t.exitKind == StopLong || t.exitKind == StopShort) {
      ++stopCount;
      stopSum += r;
    }
  }
  const int32_t n = tradeCount;
  winningCount = winningLongCount + winningShortCount;
  // With more than 3 trades, at least 2 are left after the best and worst are taken out. A total
  // of 100 with a best of 60 and a worst of -30 leaves 70, which over 5 - 2 trades averages 23.33.
  if (n > 3) {
    double best = 0.0, worst = 0.0, bestF = 0.0, worstF = 0.0;
    if (bestTradeIndex >= 0) {
      best = trades[static_cast<size_t>(bestTradeIndex)].vedozu;
      bestF = trades[static_cast<size_t>(bestTradeIndex)].vedozuFraction;
    }
    if (worstTradeIndex >= 0) {
      worst = trades[static_cast<size_t>(worstTradeIndex)].vedozu;
      worstF = trades[static_cast<size_t>(worstTradeIndex)].vedozuFraction;
    }
    totalGainBestWorst = totalGain - best - worst;
    // A run in points has no capital to take a percentage of.
    if (options.initialCapital != 0.0f && !options.pointsOnly)
      totalPercentGainBestWorst = totalGainBestWorst / options.initialCapital * 100.0;
    averageTradeGainPercentBestWorst = (fractions - bestF - worstF) / (n - 2) * 100.0;
    averageTradeGainBestWorst = totalGainBestWorst / (n - 2);
  }
  if (n != 0) {
    averageTradeGain = totalGain / n;
    averageTradeGainPercent = fractions / n * 100.0;
    averageTradeDrawDown = drawDowns / n;
  }
  if (winningCount) averageWinningTrade = amountWinningTrades / winningCount;
  if (losingCount) averageLosingTrade = amountLosingTrades / losingCount;
  if (longTradeCount) averageLongTradeGain = longSum / longTradeCount;
  if (shortTradeCount) averageShortTradeGain = shortSum / shortTradeCount;
  if (stopCount) averageGainLostPerStop = stopSum / stopCount;
  if (maxSingleTradeDrawDown == kNoLow) maxSingleTradeDrawDown = 0.0f;
  if (maxOpenEquityDrawDown == kNoLow) maxOpenEquityDrawDown = 0.0f;
  if (maxCloseEquityDrawDown == kNoLow) maxCloseEquityDrawDown = 0.0f;
  statisticsDone = 1;
  return 1;
}

// ----- Stops ---------------------------------------------------------------------------------

int16_t SystemTestPlot::checkStops(int32_t bar) {
  // The stops are tried in the order maximum loss, breakeven, trailing. The first one hit notes
  // its number in stopKind and ends the check, so later state is not updated on that bar.
  if (!stops.trailingEnabled && !stops.maxLossEnabled && !stops.breakevenEnabled) return 0;
  if (options.pointsOnly) return checkPointStops(bar);
  const double c = cashBalance;
  if (c == 0.0 || stockValue == 0.0 || !lastTrade) return 0;
  const double e = tradeEquityAt(bar, 0);

  if (stops.maxLossEnabled) {
    // The loss is measured against the cash before the entry: from 10000 down to 9200 is 8
    // percent, or 800 as an amount.
    const double loss = stops.maxLossUnit == 2 ? (1.0 - e / c) * 100.0 : c - e;
    if (loss > stops.maxLossAmount) {
      lastTrade->stopKind = 1;
      return 1;
    }
  }
  if (stops.breakevenEnabled) {
    // The stop is armed on one bar and can fire only on a later one, once the equity has fallen
    // below the cash before the entry.
    if (!breakevenArmed) {
      if (stops.breakevenUnit == 1 || e != 0.0) {
        const double gain = stops.breakevenUnit == 1 ? e - c : (e / c - 1.0) * 100.0;
        if (gain >= stops.breakevenGain) breakevenArmed = 1;
      }
    } else if (e < c) {
      lastTrade->stopKind = 2;
      return 1;
    }
  }
  if (stops.trailingEnabled) {
    const double g = e - c;
    if (maximumTrailingVedozu == kNoPeak) {
      // The first check only sets the peak. A position that starts with a loss gets a peak of 0,
      // which switches off both ways of measuring until there is a gain.
      maximumTrailingVedozu = std::max(g, 0.0);
    } else {
      double givenBack = 0.0;
      bool measured = false;
      if (stops.trailingUnit == 2 && maximumTrailingVedozu > 0.0) {
        // A peak gain of 1000 that shrinks to 700 has given back 30 percent.
        givenBack = (1.0 - g / maximumTrailingVedozu) * 100.0;
        measured = true;
      } else if (stops.trailingUnit == 1 && maximumTrailingVedozu > stops.trailingAmount) {
        givenBack = maximumTrailingVedozu - g;
        measured = true;
      }
      if (measured && givenBack > stops.trailingAmount) {
        lastTrade->stopKind = 3;
        return 1;
      }
      // The peak is raised after the test, so the fall is measured from the best gain of earlier
      // bars.
      maximumTrailingVedozu = std::max(maximumTrailingVedozu, g);
    }
  }
  return 0;
}

// Applies the same stops to the price move per share, leaving out commissions, margin and
// interest. A bar without a valid close triggers nothing and leaves the stop state alone.
int16_t SystemTestPlot::checkPointStops(int32_t bar) {
  if (!lastTrade) return 0;
  const double E = lastTrade->entryPrice;
  const double C = closeAt(bar);
  if (!validPrice(static_cast<float>(C))) return 0;
  const double p = position == 1 ? C - E : E - C;

  if (stops.maxLossEnabled) {
    // The percentage refers to the entry price: a long from 50 that stands at 46 is at -8 percent,
    // which hits a limit of 5.
    const double x = stops.maxLossUnit == 2 ? (E != 0.0 ? p / E * 100.0 : 0.0) : p;
    if (-x > stops.maxLossAmount) {
      lastTrade->stopKind = 1;
      return 1;
    }
  }
  if (stops.breakevenEnabled) {
    if (!breakevenArmed) {
      if (stops.breakevenUnit == 1 ? p >= stops.breakevenGain : (E != 0.0 && p / E * 100.0 > stops.breakevenGain))
        breakevenArmed = 1;
    } else if (p < 0.0) {
      lastTrade->stopKind = 2;
      return 1;
    }
  }
  if (stops.trailingEnabled) {
    if (maximumTrailingVedozu == kNoPeak) {
      // The peak shares its member with checkStops but is held in points here. The two do not mix,
      // since pointsOnly picks one of them for the run.
      maximumTrailingVedozu = std::max(p, 0.0);
    } else {
      double givenBack = 0.0;
      bool measured = false;
      if (stops.trailingUnit == 2 && maximumTrailingVedozu > 0.0) {
        givenBack = (1.0 - p / maximumTrailingVedozu) * 100.0;
        measured = true;
      } else if (stops.trailingUnit == 1 && maximumTrailingVedozu > stops.trailingAmount) {
        givenBack = maximumTrailingVedozu - p;
        measured = true;
      }
      if (measured && givenBack > stops.trailingAmount) {
        lastTrade->stopKind = 3;
        return 1;
      }
      maximumTrailingVedozu = std::max(maximumTrailingVedozu, p);
    }
  }
  return 0;
}
