// SystemTestPlot's report texts: heading, summary and trade list built as
// text, written into a report window and printed page by page.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "calendar/date.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "platform/vclwin/vnotifier.h"
#include "systest/report_text.h"
#include "systest/system_test_plot.h"
#include "systest/system_test_report_win.h"

namespace {

using app::fmt::arg;

// String ids of the report texts.
constexpr unsigned kIdsLong = 5093, kIdsShort = 5094, kIdsFlat = 5095, kIdsExitLong = 5097,
                   kIdsExitShort = 5098, kIdsMaxLossExit = 5099, kIdsTrailingExit = 5764,
                   kIdsBreakevenExit = 5101, kIdsInterest = 5102, kIdsEndOfData = 5103, kIdsNotAvailable = 5213;
constexpr unsigned kIdsHeader = 5700, kIdsHeaderColumns = 5742, kIdsPointsHeader = 5752,
                   kIdsPointsHeaderColumns = 5751, kIdsMargin = 5734, kIdsColumns = 5732, kIdsPointsColumns = 5759;
constexpr unsigned kIdsEntryLine = 5729, kIdsExitLine = 5730, kIdsInterestLine = 5731, kIdsPointsEntryLine = 5757,
                   kIdsPointsExitLine = 5758;

// The wait cursor while a text is built.
struct Wait {
  // Tying the wait cursor to a scope ends it on every way out of the building method. The notifier
  // may be null, and then nothing happens.
  Wait() {
    if (notifier) notifier->beginWait();
  }
  ~Wait() {
    if (notifier) notifier->endWait();
  }
  // A copy would call endWait a second time for a single beginWait.
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
};

std::string headingDate(DateValue v) { return Date(v).formatDate(3, 3, 2, '/'); }
std::string listDate(DateValue v) { return Date(v).formatDate(2, 2, 3, '/'); }

// The format comes from the string with this id, so the arguments must match its placeholders in
// number, order and type. Changing either side means changing the other.
void put(VStream& s, unsigned id, std::initializer_list<app::fmt::Arg> args) {
  s << app::formatMessage(app::idText(id), args, 2048);
}

// Returns text rather than a number so that a zero divisor can show as "not available" wording:
// 300 over 120 gives "2.50".
std::string ratio(double num, double divisor) {
  if (divisor == 0.0) return app::idText(kIdsNotAvailable);
  return app::formatMessage("%.2f", {arg(num / divisor)});
}

std::string upper(std::string t) {
  // The cast to unsigned char is required: toupper is undefined for negative values, which
  // accented characters have where char is signed.
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// The average character width, the horizontal dialog base unit and the
// height of a window's font.
struct FontUnits {
  int w = 0, bx = 0, height = 0;
};
// A null window leads to a null font, for which the system font is measured. Callers test bx
// before they divide by it.
FontUnits unitsOf(VWindow* window) {
  FontUnits u;
  HFONT font = window ? window->getFont() : nullptr;
  const systest::FontSize size = systest::fontSizeOf(font);
  u.w = size.averageWidth;
  u.height = size.height;
  u.bx = static_cast<int>(platform::dialogBaseUnitsOf(font).cx);
  return u;
}

}  // namespace

// Returns an empty string instead of null, so the result can go straight into a format argument.
const char* SystemTestPlot::securityName() {
  Security* s = getSecurity();
  return s ? s->name.gets() : "";
}

// Appends to the stream without clearing it; the caller decides what comes before. With column
// headings it picks another header string and ends with the column titles that belong to the trade
// list.
int16_t SystemTestPlot::buildHeader(VStream& stream, int16_t withColumnHeadings) {
  Security* s = getSecurity();
  // Without a security or without records both dates stay empty, and dateAt is not called.
  const int32_t n = s ? s->recordCount : 0;
  const std::string d1 = n > 0 ? headingDate(s->dateAt(0)) : std::string();
  const std::string d2 = n > 0 ? headingDate(s->dateAt(n - 1)) : std::string();
  const std::string name = systemName().str();
  const char* security = securityName();
  const bool points = options.pointsOnly != 0;
  if (!points) {
    // Capital unit 1 means an amount of money; otherwise the test started with a number of shares.
    // The margin line below makes the same distinction.
    const std::string capital = options.capitalUnit == 1
                                    ? app::formatMessage("$%.2f", {arg(static_cast<double>(options.initialCapital))})
                                    : app::formatMessage("%d shares", {arg(options.initialShares)});
    put(stream, withColumnHeadings ? kIdsHeaderColumns : kIdsHeader,
        {arg(name.c_str()), arg(security), arg(d1.c_str()), arg(d2.c_str()), arg(capital.c_str())});
    // The margin sentence appears only when less than the full 100 percent is put up. It shows the
    // opening amount or shares after margin.
    if (options.marginPercent < 100.0f) {
      const std::string after =
          options.capitalUnit == 1 ? app::formatMessage("$%.2f", {arg(static_cast<double>(openingAmountAfterMargin))})
                                   : app::formatMessage("%d", {arg(openingSharesAfterMargin)});
      put(stream, kIdsMargin, {arg(after.c_str())});
    }
  } else {
    put(stream, withColumnHeadings ? kIdsPointsHeaderColumns : kIdsPointsHeader,
        {arg(name.c_str()), arg(security), arg(d1.c_str()), arg(d2.c_str())});
  }
  // This full stop closes the heading sentence, so it has to come before the stops text, which
  // adds nothing when all stops are off.
  stream << ".";
  systest::writeStopsSummary(stream, stops);
  if (withColumnHeadings) {
    stream << "\r\n\r\n";
    stream << app::idText(points ? kIdsPointsColumns : kIdsColumns);
  }
  return 1;
}

// Replaces the stream's content. The report window asks for the heading as part of the text, while
// the printer draws its own in bold and passes 0.
int16_t SystemTestPlot::buildSummary(VStream& stream, int16_t withHeading) {
  Wait wait;
  stream.clear();
  // Must run before anything below is written, since the lines are filled from the plot's member
  // fields and its trade records.
  computeStatistics();
  if (withHeading) buildHeader(stream, 0);
  const bool points = options.pointsOnly != 0;

  // The position at the end.
  std::string position = app::idText(kIdsFlat);
  bool open = false;
  double entryPrice = 0.0, result = 0.0;
  std::string entryDate;
  if (!trades.empty()) {
    const TradeRecord& t = trades.back();
    // Only the last trade can still be open: it must be an entry whose exit is either Open or
    // forced by the end of the data. In all other cases the position stays flat and its detail
    // line is left out.
    if ((t.kind == EnterLong || t.kind == EnterShort) && (t.exitKind == EndOfData || t.exitKind == Open)) {
      open = true;
      position = app::idText(t.kind == EnterLong ? kIdsLong : kIdsShort);
      entryPrice = t.entryPrice;
      entryDate = headingDate(t.entryDate);
      Security* s = getSecurity();
      // A trade closed at the end of the data, and any trade of a points test, carries its result
      // in vedozu. For one still open, the result is the equity at the last bar less the cash
      // balance.
      if (t.exitKind == EndOfData || points)
        result = t.vedozu;
      else
        result = static_cast<double>(tradeEquityAt(s ? s->recordCount - 1 : 0, 1)) - cashBalance;
    }
  }
  Security* s = getSecurity();
  const int32_t bars = s ? s->recordCount : 0;
  int32_t days = 0;
  if (bars > 0) {
    Date first(s->dateAt(0));
    // The 1 makes the span include both end dates, so a single bar counts as 1 day. Without bars
    // days stays 0, which also switches off the annual figures.
    days = first.periodUnitsBetween(Date(s->dateAt(bars - 1)), 0xC6) + 1;
  }
  // Scales in proportion, without compounding: 10 percent in 73 days becomes 50 percent a year. It
  // divides by days, so each use is guarded by days > 0.
  auto annual = [days](double percent) {
    const float r = (static_cast<float>(percent) / 100.0f) * (365.0f / static_cast<float>(days)) * 100.0f;
    return static_cast<double>(r);
  };
  // The best and worst indexes may point at no trade; the range check then gives 0.0 instead of
  // reading outside the list.
  auto vedozuOf = [this](int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < trades.size() ? static_cast<double>(trades[static_cast<size_t>(i)].vedozu)
                                                            : 0.0;
  };

  put(stream, 5722, {arg(upper(position).c_str())});
  if (open) put(stream, 5723, {arg(entryPrice), arg(entryDate.c_str()), arg(result)});
  put(stream, 5740, {});
  // Both strings take the same two values. After them a points test prints only the average
  // percentage, with neither a total percentage nor an annual figure.
  put(stream, points ? 5760 : 5701, {arg(totalGain), arg(averageTradeGain)});
  if (!points) {
    put(stream, 5702, {arg(totalPercentGain), arg(averageTradeGainPercent)});
    if (days > 0) put(stream, 5733, {arg(annual(totalPercentGain))});
  } else {
    put(stream, 5753, {arg(averageTradeGainPercent)});
  }
  // The second block repeats the gain lines with the BestWorst fields, and needs at least four
  // trades.
  if (tradeCount > 3) {
    put(stream, 5728, {});
    put(stream, points ? 5760 : 5701, {arg(totalGainBestWorst), arg(averageTradeGainBestWorst)});
    if (!points) {
      put(stream, 5702, {arg(totalPercentGainBestWorst), arg(averageTradeGainPercentBestWorst)});
      if (days > 0) put(stream, 5733, {arg(annual(totalPercentGainBestWorst))});
    } else {
      put(stream, 5753, {arg(averageTradeGainPercentBestWorst)});
    }
  }
  // The cast comes before the division, which would otherwise be done in integers: 3 winners of 8
  // give 37.5. No trades give 0.
  const double winPercent = tradeCount ? static_cast<double>(winningCount) / tradeCount * 100.0 : 0.0;
  put(stream, 5705, {arg(tradeCount), arg(winPercent)});
  put(stream, 5706, {arg(winningCount), arg(losingCount)});
  put(stream, 5707, {arg(amountWinningTrades), arg(amountLosingTrades)});
  put(stream, 5708, {arg(vedozuOf(bestTradeIndex)), arg(vedozuOf(worstTradeIndex))});
  put(stream, 5709, {arg(averageWinningTrade), arg(averageLosingTrade)});
  put(stream, 5710, {arg(stopCount), arg(averageGainLostPerStop)});
  put(stream, 5711, {arg(longTradeCount), arg(shortTradeCount)});
  put(stream, 5712, {arg(winningLongCount), arg(winningShortCount)});
  put(stream, 5713, {arg(averageLongTradeGain), arg(averageShortTradeGain)});
  put(stream, 5714, {arg(bars)});
  put(stream, 5741, {arg(days)});
  put(stream, 5715, {arg(maxWinningStreakLength), arg(maxLosingStreakLength)});
  put(stream, 5716, {arg(maxWinningStreakAmount), arg(maxLosingStreakAmount)});
  if (!points)
    put(stream, 5717, {arg(static_cast<double>(maxOpenEquityDrawDown)), arg(static_cast<double>(maxCloseEquityDrawDown))});
  else
    put(stream, 5754, {});
  put(stream, 5718, {arg(static_cast<double>(maxSingleTradeDrawDown)), arg(averageTradeDrawDown)});
  if (!points)
    put(stream, 5719, {arg(static_cast<double>(totalCommissions)), arg(static_cast<double>(totalMarginCosts))});
  else
    put(stream, 5755, {arg(static_cast<double>(totalCommissions))});
  // fabs keeps the ratio's sign independent of how losses are stored: 500 won and -200 lost give
  // "2.50". Without any losses the divisor is 0 and the "not available" text appears.
  const std::string factor = ratio(amountWinningTrades, std::fabs(amountLosingTrades));
  const std::string winLoss = ratio(averageWinningTrade, std::fabs(averageLosingTrade));
  if (!points) {
    const std::string perCommission = ratio(totalGain, totalCommissions);
    put(stream, 5720, {arg(totalInterestEarned), arg(factor.c_str())});
    put(stream, 5721, {arg(winLoss.c_str()), arg(perCommission.c_str())});
  } else {
    // The two ratios share one line here, win/loss first; the other branch pairs the factor with
    // the interest earned. Keep the argument order in step with the strings.
    put(stream, 5756, {arg(winLoss.c_str()), arg(factor.c_str())});
  }
  return 1;
}

// Walks the trade records in order. An entry record can yield an entry line, an exit line and an
// "OUT" marker, while an Idle record yields at most an interest line.
int16_t SystemTestPlot::buildTradeList(VStream& stream) {
  stream.clear();
  computeStatistics();
  Wait wait;
  const bool points = options.pointsOnly != 0;
  const unsigned entryId = points ? kIdsPointsEntryLine : kIdsEntryLine;
  const unsigned exitId = points ? kIdsPointsExitLine : kIdsExitLine;
  // The list opens with "OUT" unless interest is earned from the start.
  if (options.cashInterestRate == 0.0f || !options.interestFromStart) stream << "OUT\r\n";
  for (const TradeRecord& t : trades) {
    const bool entry = t.kind == EnterLong || t.kind == EnterShort;
    if (entry) {
      const std::string label = app::idText(t.kind == EnterLong ? kIdsLong : kIdsShort);
      const std::string date = listDate(t.entryDate);
      if (points)
        put(stream, entryId, {arg(label.c_str()), arg(date.c_str()), arg(static_cast<double>(t.entryPrice))});
      else
        put(stream, entryId,
            {arg(label.c_str()), arg(date.c_str()), arg(static_cast<double>(t.entryPrice)),
             arg(static_cast<double>(t.entryCommissionPaid))});
    } else if (t.kind == Idle && !points) {
      // Interest lines are dated by the record's exit date. Points tests skip them, and the check
      // below ends the round for every Idle record.
      const std::string label = app::idText(kIdsInterest);
      const std::string date = listDate(t.exitDate);
      put(stream, kIdsInterestLine,
          {arg(label.c_str()), arg(date.c_str()), arg(static_cast<double>(t.vedozu)), arg(t.totalGainAfter),
           arg(t.cashAfter)});
    }
    // Only entries go on to an exit line, and only with an exit kind from 0 to 5 or EndOfData.
    if (!entry || !((t.exitKind >= 0 && t.exitKind <= 5) || t.exitKind == EndOfData)) continue;
    unsigned labelId = kIdsEndOfData;
    // A long position ends by its close rule or by reversing into a short one, and a short
    // position the other way round. Kinds not listed keep the end-of-data label set above.
    switch (t.exitKind) {
      case CloseLong:
      case EnterShort:
        labelId = kIdsExitLong;
        break;
      case EnterLong:
      case CloseShort:
        labelId = kIdsExitShort;
        break;
      case StopLong:
      case StopShort:
        // Stop kind 1 is the maximum loss and 2 the breakeven stop; any other value is labelled as
        // trailing.
        labelId = t.stopKind == 1 ? kIdsMaxLossExit : t.stopKind == 2 ? kIdsBreakevenExit : kIdsTrailingExit;
        break;
      default:
        break;
    }
    const std::string label = app::idText(labelId);
    const std::string date = listDate(t.exitDate);
    // Both forms share the first six values; the full one adds the cash after the trade.
    if (points)
      put(stream, exitId,
          {arg(label.c_str()), arg(date.c_str()), arg(static_cast<double>(t.exitPrice)),
           arg(static_cast<double>(t.exitCommissionPaid)), arg(static_cast<double>(t.drawDown)),
           arg(static_cast<double>(t.vedozu)), arg(t.totalGainAfter)});
    else
      put(stream, exitId,
          {arg(label.c_str()), arg(date.c_str()), arg(static_cast<double>(t.exitPrice)),
           arg(static_cast<double>(t.exitCommissionPaid)), arg(static_cast<double>(t.drawDown)),
           arg(static_cast<double>(t.vedozu)), arg(t.totalGainAfter), arg(t.cashAfter)});
    // "OUT" marks the time between positions, so a reversal, which opens the next trade directly,
    // gets none, and neither does the end of the data. With an interest rate set it is left out
    // too.
    const bool byRuleOrStop = t.exitKind == CloseLong || t.exitKind == CloseShort || t.exitKind == StopLong ||
                              t.exitKind == StopShort;
    if (byRuleOrStop && options.cashInterestRate == 0.0f) stream << "OUT\r\n";
  }
  return 1;
}

int16_t SystemTestPlot::writeSummary(VTextEditor* editor) {
  if (!editor) return 0;
  const FontUnits u = unitsOf(editor);
  if (u.bx > 0) {
    // Edit control tab stops are in dialog units, four to a base unit, so 140 and 60 stand for 35
    // and 15 average characters. With w 6 and bx 8 the stops are 105, 150 and 255. These are the
    // columns 35, 50 and 85 that the printed summary uses.
    const int t0 = 140 * u.w / u.bx;
    const int t1 = t0 + 60 * u.w / u.bx;
    const int t2 = t1 + t0;
    editor->setTabStops({t0, t1, t2, t2 + 10, t2 + 20, t2 + 30, t2 + 40});
  }
  VStream text;
  buildSummary(text, 1);
  editor->setText(text.gets());
  return 1;
}

// The header strip is optional. It holds the column titles, which buildTradeList leaves out, and
// so stays in view apart from the list's text.
int16_t SystemTestPlot::writeTradeList(VTextEditor* editor, VEditBox* headerStrip) {
  if (!editor) return 0;
  const FontUnits u = unitsOf(editor);
  if (u.bx > 0) {
    std::vector<int> body, head;
    // Character columns become dialog units; multiplying before the integer division keeps the
    // rounding small: 11 columns with w 6 and bx 8 give 33. The strip has its own positions, up to
    // two characters off the body's.
    for (int n : {11, 24, 36, 50, 62, 75, 86}) body.push_back(n * u.w * 4 / u.bx);
    for (int n : {13, 26, 35, 50, 63, 74, 87}) head.push_back(n * u.w * 4 / u.bx);
    editor->setTabStops(body);
    if (headerStrip) headerStrip->setTabStops(head);
  }
  VStream text;
  buildTradeList(text);
  editor->setText(text.gets());
  if (headerStrip) headerStrip->putText(app::idText(options.pointsOnly ? kIdsPointsColumns : kIdsColumns).c_str());
  return 1;
}

// Answers as printTextPage does, or -1 without a port or page. Every call rebuilds heading and
// summary from scratch, so pages depend on no state kept between calls.
int32_t SystemTestPlot::printSummaryPage(VPort* port, VRectangle* page, int32_t p) {
  if (!port || !page) return -1;
  const std::string face = app::idText(systest::kIdsReportFace);
  VFont font(face.c_str(), 10);
  VFont* old = port->useFont(&font);
  // Goes from 10 down to 8 points at the least, until 54 lines fit the page. At a spacing of 14
  // they need 756 units, so a page 700 high takes a smaller size.
  for (int tries = 0; tries < 2 && 54 * port->lineSpacing() > page->height(); ++tries) font.points(font.points() - 1);

  VStream text;
  font.bold(true);
  int32_t line = port->lineSpacing();
  buildHeader(text, 0);
  VRectangle area(page->left(), page->top(), page->width(), page->height());
  // The heading is printed as wrapped prose, and the area's top then lies below it, where the
  // summary's position is worked out.
  systest::printTextPage(port, &area, 1, text.gets(), 0, nullptr);
  // set takes a height, not a bottom edge, so both branches work it out again from the new top to
  // stay within the page.
  if (p == 1)
    area.set(area.left(), area.top() - line / 2, area.width(), page->bottom() - (area.top() - line / 2));
  else
    area.set(area.left(), area.top() + line, area.width(), page->bottom() - (area.top() + line));

  font.bold(false);
  // Measured again because the regular face may differ in spacing from the bold one. Two of these
  // lines are then kept free at the bottom for the page label.
  line = port->lineSpacing();
  area.set(area.left(), area.top(), area.width(), std::max(0, area.height() - 2 * line));
  const int32_t w = port->avgCharWidth();
  const int32_t left = page->left();
  // The tab positions are absolute, so each includes the left margin: with left 100 and w 8 they
  // are 380, 500 and 780.
  const int32_t tabs[3] = {left + 35 * w, left + 50 * w, left + 85 * w};
  // The stream still holds the heading; buildSummary clears it first, so the heading isn't printed
  // twice.
  buildSummary(text, 0);
  const int16_t result = systest::printTextPage(port, &area, p, text.gets(), 3, tabs);
  if (result >= 0) {
    VPen rulePen(RGB(0, 0, 0), 3);
    VPen* oldPen = port->usePen(&rulePen);
    const int32_t y = page->top() + 3 * line + line / 4 + (systest::anyStopOn(stops) ? line : 0);
    port->moveTo(left, y);
    port->lineTo(2 * left + 90 * w, y);
    // rulePen is local to this block, so the port must get its old pen back before the block ends.
    port->usePen(oldPen);
    // A summary that fits on one page carries no page label.
    if (result == 1 || p > 1) {
      const std::string label = app::formatMessage(app::idText(systest::kIdsPageLabel), {arg(p)});
      int32_t tw = 0, th = 0;
      port->textSize(label.c_str(), &tw, &th);
      port->wrtText(label.c_str(), tabs[1] - tw, page->bottom() - th);
    }
  }
  // font is destroyed on return, so the port can't be left using it.
  port->useFont(old);
  return result;
}

int32_t SystemTestPlot::printTradeListPage(VPort* port, VRectangle* page, int32_t p) {
  if (!port || !page) return -1;
  const std::string face = app::idText(systest::kIdsReportFace);
  VFont font(face.c_str(), 9, VFont::kBold);
  VFont* old = port->useFont(&font);
  // Measured while the font is bold; the columns of heading and body both use this width, so they
  // stay aligned after the switch to regular.
  const int32_t w = port->avgCharWidth();
  const int32_t left = page->left();
  int32_t head[7], body[7];
  const int headN[7] = {13, 26, 35, 50, 63, 74, 87}, bodyN[7] = {12, 25, 36, 50, 62, 75, 86};
  for (int i = 0; i < 7; ++i) {
    head[i] = left + headN[i] * w;
    body[i] = left + bodyN[i] * w;
  }
  VStream text;
  buildHeader(text, 1);
  VRectangle area(page->left(), page->top(), page->width(), page->height());
  // Page 1 is passed whatever p is, because the complete heading with its column titles is
  // repeated on every page.
  systest::printTextPage(port, &area, 1, text.gets(), 7, head);
  port->moveTo(left, area.top());
  port->lineTo(97 * w, area.top());
  int32_t line = port->lineSpacing();
  area.set(area.left(), area.top() + line / 2, area.width(), std::max(0, area.height() - line / 2 - 4 * line));
  font.bold(false);
  buildTradeList(text);
  const int16_t result = systest::printTextPage(port, &area, p, text.gets(), 7, body);
  if (result >= 0) {
    line = port->lineSpacing();
    // area.top now lies below the last line printed, so this note follows the list directly
    // instead of sitting at a fixed place.
    port->wrtText(app::idText(result == 1 ? systest::kIdsContinued : systest::kIdsEndOfReport).c_str(), left,
                  area.top() + line);
    const std::string label = app::formatMessage(app::idText(systest::kIdsPageLabel), {arg(p)});
    int32_t tw = 0, th = 0;
    port->textSize(label.c_str(), &tw, &th);
    // The label ends at the middle of a width of 97 characters. Unlike the summary's, it is
    // printed even when there is only one page.
    port->wrtText(label.c_str(), left + 97 * w / 2 - tw, page->bottom() - th);
  }
  port->useFont(old);
  return result;
}

// The window is told while the pointer is still set, and then the pointer is cleared, so a second
// call does nothing. The cast gives null for no window or one of another type, which is simply let
// go.
void SystemTestPlot::detachReport() {
  if (auto* w = dynamic_cast<SystemTestReportWin*>(reportWindow)) w->plotGone(this);
  reportWindow = nullptr;
}
