// The record loop: tokens into price records or dated fundamentals, line by
// line, with the messages of bad lines and the change of security.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "calendar/datevalue.h"
#include "platform/vcl/vtokens.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/textimport/csvtosec.h"
#include "secmaint/textimport/textimport_internal.h"
#include "secmaint/textimport/textimport_texts.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/progress.h"

using namespace textimport;

namespace {

// A number token's value; false when it does not fit (an integer beyond 32
// bits, a real beyond a float).
inline bool integerValue(std::string_view text, int32_t& out) {
  // Ten digits are the most an int32 can have (2147483647), so the length test also keeps the
  // 64-bit sum from overflowing. Leading zeros count: an eleven-digit text is refused even when
  // its value is small. On false, out is left as it was.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > uint64_t(INT32_MAX)) return false;
  out = int32_t(v);
  return true;
}

// Up to seven digits with their point: the digits as an integer and the
// power of ten are both exact in a float, so one division rounds as
// from_chars does (the quotient correctly rounded); false for anything else.
inline bool shortRealValue(std::string_view text, float& out) {
#if FLT_EVAL_METHOD == 0
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  const size_t n = text.size();
  // Eight characters allow seven digits and a point. Eight digits without a point pass here and
  // are refused below by the digit count, and m, at most 99999999, still fits its 32 bits.
  if (n > 8) return false;
  const char* p = text.data();
  const char* const end = p + n;
  // The whole part, then the decimals: one loop each, no test of the point
  // at every digit.
  uint32_t m = 0;
  for (; p != end && *p != '.'; ++p) {
    const unsigned d = unsigned(*p) - '0';
    if (d > 9) return false;
    m = m * 10 + d;
  }
  int decimals = 0;
  const bool point = p != end;
  if (point) {
    const char* const first = ++p;
    for (; p != end; ++p) {
      const unsigned d = unsigned(*p) - '0';
      if (d > 9) return false;  // a second point as well
      m = m * 10 + d;
    }
    decimals = int(end - first);
  }
  const size_t digits = n - (point ? 1 : 0);
  // Seven digits stay below 2^24 (16777216), the bound up to which a float holds every integer
  // exactly, and the same test keeps decimals within kPowers. A lone point has no digits and is
  // refused. Example: "12.50" gives m = 1250 and decimals = 2, hence 1250 / 100 = 12.5.
  if (digits == 0 || digits > 7) return false;
  out = float(m) / kPowers[decimals];
  return true;
#else
  (void)text;
  (void)out;
  return false;
#endif
}

inline bool realValue(std::string_view text, float& out) {
  if (text.empty()) return false;
  // False from the short path is no error yet: a longer number such as "1234.56789" has too many
  // digits for it and goes on to from_chars.
  if (shortRealValue(text, out)) return true;
  float v = 0;
  std::from_chars_result r;
  if (text[0] == '.') {
    // from_chars does not read a leading point.
    char buf[64];
    // The added '0' makes the text one character longer, so 62 characters still fit the buffer:
    // ".5" is read as "0.5".
    if (text.size() > 62) return false;
    buf[0] = '0';
    std::memcpy(buf + 1, text.data(), text.size());
    r = std::from_chars(buf, buf + text.size() + 1, v);
  } else {
    r = std::from_chars(text.data(), text.data() + text.size(), v);
  }
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Passes over a quoted text whose opening quote was just read.
void dropQuoted(VTagStream& stream) {
  // Puts the opening quote back so that getTag can take the quoted text as one tag. Call it only
  // directly after a TokenQuote.
  stream.ungetTag();
  stream.getTag();
  stream.toAt(0);
}

int yearOf(int32_t y) {
  // Two-digit years cover 1910 to 2009: 9 becomes 2009, 10 becomes 1910 and 99 becomes 1999. Years
  // from 100 up are taken as written.
  if (y >= 0 && y <= 9) return 2000 + y;
  if (y >= 10 && y <= 99) return 1900 + y;
  return y;
}

}  // namespace

// ---- the whole import --------------------------------------------------------------

int16_t CsvToSecFilter::importStream(Security* security, VStream* source) {
  if (!security) return 0;
  VTagStream stream;
  stream.setTags('"', '"');
  stream.useTokens(tokenSet(TokenPhase::FirstLook));
  stream.scan(source);
  startPosition = stream.fromAt();
  const Column* layout = detectLayout(stream);
  if (!layout) return 0;
  // The token set can be chosen only now, because it depends on whether detectLayout found a
  // header. Layout search, trading days and records are separate passes over the same text, so the
  // stream goes back to startPosition before each later one.
  stream.useTokens(tokenSet(fundamentalsMode     ? TokenPhase::Fundamentals
                            : layoutFromHeader_ ? TokenPhase::PricesAfterHeader
                                                : TokenPhase::PricesStrict));
  stream.fromAt(startPosition);
  if (security->period == PERIOD_UNKNOWN && !fundamentalsMode) {
    const PeriodCode days = detectTradingDays(stream, layout);
    if (days != PERIOD_UNKNOWN) security->period = security->storedPeriod = days;
    stream.fromAt(startPosition);
  }
  int16_t result = readRecords(security, stream, layout);
  // The record count guards dateAt(recordCount - 1): after a list import the scratch security has
  // usually been emptied by its last store. One record with an open interest is enough to set the
  // flag.
  if (result == 1 && security->recordCount > 0) {
    security->startDate() = Date(security->dateAt(0));
    security->endDate() = Date(security->dateAt(security->recordCount - 1));
    int16_t withOpenInterest = 0;
    for (int32_t i = 0; i < security->recordCount && !withOpenInterest; ++i)
      if (security->openIntAt(i) != MISSING_VALUE) withOpenInterest = 1;
    security->openInterestFlag = withOpenInterest;
  }
  // A security that could not be saved is no success of the import.
  if (aborted) result = 0;
  return result;
}

int16_t CsvToSecFilter::importStreamWithStatus(Security* security, VStream* source) {
  fundamentalsMode = 1;
  volumeDivisor = 1;
  int16_t ownFlag = 0;
  RankSystemsStatus* status = nullptr;
  // A caller's Cancel flag is kept and no window is opened. Otherwise the flag is a local variable
  // shared with the status window, so the window is freed first and cancelFlag cleared before
  // returning, or it would point into a dead stack frame.
  if (!cancelFlag) {
    cancelFlag = &ownFlag;
    status = new RankSystemsStatus(nullptr, "Importing...", &ownFlag);
  }
  const int16_t result = security ? importStream(security, source) : 0;
  if (status) status->free();
  if (cancelFlag == &ownFlag) cancelFlag = nullptr;
  return security ? result : 0;
}

// ---- trading days -----------------------------------------------------------------

PeriodCode CsvToSecFilter::detectTradingDays(VTagStream& stream, const Column* layout) {
  Date helper(DateValue(0));
  TradingDayMask mask = '8';
  int dates = 0, col = 0, errors = 0, month = 0, day = 0;
  bool skippingLine = false;
  // A sample of 21 dates is enough; a shorter text is read to its end. Only weekdays are gathered
  // here, no record is built, and the caller rewinds the stream afterwards.
  while (dates < 21) {
    const int kind = stream.getToken();
    const std::string_view text = stream.tokenText();
    if (kind == TokenEnd) {
      if (skippingLine) return PERIOD_UNKNOWN;
      break;
    }
    if (kind == TokenQuote) {
      dropQuoted(stream);
      continue;
    }
    if (skippingLine) {
      if (kind == TokenLineEnd) skippingLine = false, col = 0;
      stream.toAt(0);
      continue;
    }
    const Column& c = layout[col];
    bool fits = kind == c.kind || (c.kind == TokenReal && kind == TokenInteger);
    int32_t n = 0;
    float f = 0;
    if (fits && kind == TokenInteger) fits = integerValue(text, n);
    if (fits && kind == TokenReal) fits = realValue(text, f);
    if (fits && kind == TokenLineEnd) {
      col = 0;
    } else if (fits) {
      DateValue completed = 0;
      if (c.field == FieldDate) completed = dateOfNumberText(text.data(), text.size());
      if (c.field == FieldMonth) month = n;
      if (c.field == FieldDay) day = n;
      if (c.field == FieldYear) completed = dateValueAtNoon(month, day, yearOf(n));
      if (c.field == FieldDate || c.field == FieldYear) {
        // dateOfNumberText answers 0 for a number of the wrong length. Such a date adds no weekday
        // but still counts towards the 21, so a text full of them cannot prolong the search.
        if (completed > 1) mask = helper.addWeekdayToMask(mask, completed, 23);
        ++dates;
      }
      ++col;
    } else if (kind == TokenLineEnd && col == 0) {
      // an empty line
    } else if (!destList || ++errors >= 5) {
      stream.toAt(0);
      return PERIOD_UNKNOWN;
    } else if (kind == TokenLineEnd) {
      // The token that did not fit is itself the line end, so the next line starts at once;
      // setting skippingLine here would lose that line too.
      col = 0;
    } else {
      skippingLine = true;
    }
    stream.toAt(0);
  }
  if (dates < 2 || mask == '8') return PERIOD_UNKNOWN;
  if (dates <= 17) mask |= 0x44;
  return mask;
}

// ---- the record loop --------------------------------------------------------------

int16_t CsvToSecFilter::readRecords(Security* security, VTagStream& stream, const Column* layout) {
  // The loop walks the layout: each token must fit layout[col], and the FieldEnd column closes the
  // line through closeLine. A result below 0 goes to refused, a token that does not fit goes to
  // formatError. With a list, bad lines are skipped and each security is stored when the text
  // moves on; without one, the first bad token stops the import and the records stay in security.
  const bool listImport = destList != nullptr;
  PriceRecord rec;
  std::string fundName;
  DateValue fundDate = 0;
  float fundValue = NO_FUNDAMENTAL_VALUE;
  bool minus = false;
  int col = 0;
  int32_t line = 1;
  int32_t stopLine = 0;
  int32_t current = -1;      // the current security's position
  int32_t linePosition = -1;
  std::string symbol;        // the current symbol
  int errors = 0;
  int month = 0, day = 0;
  Date limit;
  // closeLine refuses a price record dated at or after this limit with -2. A list import adds one
  // year, a one-security import five.
  limit.addYears(listImport ? 1 : 5, ZONE_OWN);
  bool cancelled = false, stopped = false;

  const bool positionFirst = layout[0].field == FieldPosition;
  const bool symbolFirst = layout[0].field == FieldSymbol;

  auto resetRecord = [&] {
    // The date outlives the reset because refused resets the record first and then prints rec.date
    // in its message.
    const DateValue d = rec.date;
    rec = PriceRecord{};
    rec.date = d;
    fundValue = NO_FUNDAMENTAL_VALUE;
    fundName.clear();
    minus = false;
  };
  auto nameForMessages = [&](const char* unknown) -> std::string {
    // The list's own symbol comes first. A symbol that is absent from the list has position -2 and
    // falls through to the word read from the text, so its messages still name it.
    if (destList && linePosition >= 0 && linePosition < destList->count()) {
      const char* s = destList->getSecSymbol(linePosition);
      return s ? s : "";
    }
    if (!symbol.empty()) return symbol;
    return unknown;
  };
  // Skips tokens up to a line that names another security; false when the
  // input ended first.
  auto skipToNextSecurity = [&]() -> bool {
    bool lineStart = false;
    for (;;) {
      // Cancel answers true, not false: the input has not ended, and the main loop finds the flag
      // itself before it reads another token.
      if (cancelFlag && *cancelFlag) return true;
      maybeYield();
      const int kind = stream.getToken();
      if (kind == TokenEnd) return false;
      if (kind == TokenQuote) {
        dropQuoted(stream);
        lineStart = false;
        continue;
      }
      if (kind == TokenLineEnd) {
        ++line;
        lineStart = true;
        stream.toAt(0);
        continue;
      }
      // Just the first token after a line end can name a security, so a number inside a line, such
      // as a volume, is not taken for a position.
      const bool examine = lineStart && ((positionFirst && kind == TokenInteger) || (symbolFirst && kind == TokenWord));
      lineStart = false;
      if (!examine) {
        stream.toAt(0);
        continue;
      }
      bool ends = false;
      if (positionFirst) {
        int32_t p = 0;
        ends = integerValue(stream.tokenText(), p) && p != current;
      } else {
        const std::string word(stream.tokenText());
        if (strcasecmp(word.c_str(), symbol.c_str()) != 0) {
          // Remembering an absent symbol makes its following lines compare equal, so it is
          // reported once and not at each of its lines.
          symbol = word;
          const int32_t p = positionOfSymbol(symbol, true);
          if (p == -2 && destList) report(kIdsSymbolNotInList, 1, {app::fmt::arg(symbol)});
          ends = p != -2;
        }
      }
      stream.toAt(0);
      if (ends) {
        // The name goes back into the stream and col returns to 0, so the main loop reads the new
        // line from its first column, with an empty scratch security and record.
        stream.ungetTag();
        col = 0;
        emptyScratch(security);
        resetRecord();
        return true;
      }
    }
  };
  // A format error in a list import (the first four skip their line, the
  // fifth the rest of the security); false when the import must end.
  auto formatError = [&](int kind) -> bool {
    ++errors;
    const std::string name = nameForMessages("[Unknown]");
    if (errors < 5) {
      report(fundamentalsMode ? kIdsFundFormatError : kIdsPriceFormatError, 1,
             {app::fmt::arg(name), app::fmt::arg(line)});
      resetRecord();
      col = 0;
      // The bad token was the line end itself and is already consumed. Reading on to the next line
      // end would throw away the following line.
      if (kind == TokenLineEnd) {
        ++line;
        return true;
      }
      for (;;) {
        const int k = stream.getToken();
        stream.toAt(0);
        if (k == TokenEnd) {
          stopped = true;
          return false;
        }
        if (k == TokenQuote) dropQuoted(stream);
        if (k == TokenLineEnd) break;
      }
      ++line;
      return true;
    }
    report(fundamentalsMode ? kIdsTooManyFundErrors : kIdsTooManyPriceErrors, 1, {app::fmt::arg(name)});
    // The good records collected before the fifth error are kept: they are stored first, then the
    // rest of this security is passed over.
    storeSecurity(security, current, layout, 0);
    if (kind == TokenLineEnd) ++line;
    if (!skipToNextSecurity()) {
      stopped = true;
      return false;
    }
    return true;
  };
  // A refused line (result below 0).
  auto refused = [&](int32_t result) {
    // closeLine has already counted the refused line, so its number is one less.
    const int32_t refusedLine = line - 1;
    if (!messageSink || !destList) {
      // Without a sink or a list, a full security (-1) ends the import but leaves stopped unset,
      // so the records read so far count as a success. A refused date (-2) is put to the user, and
      // any answer but Yes stops the import with result 0. Other refusals drop just their line.
      if (result == -1) {
        errorText = messageText(kIdsTooManyRecords, {app::fmt::arg(fileName)});
        cancelled = true;
      } else if (result == -2) {
        const MsgBoxResult answer = MsgBoxIds(0x24, nullptr, appTitleId, kIdsAskSkipRecord, refusedLine, fileName);
        if (answer != MSGBOX_YES) {
          cancelled = stopped = true;
          stopLine = refusedLine;
        }
      }
      resetRecord();
      return;
    }
    const std::string name = nameForMessages("security");
    resetRecord();
    if (result == -1) {
      errors = 5;
      // The 1 tells storeSecurity that the security was full, so it reports this once and does not
      // repeat it when the merge finds the same.
      storeSecurity(security, current, layout, 1);
      if (!skipToNextSecurity()) stopped = true;
    } else if (result == -2) {
      Date d(rec.date);
      const std::string when = d.formatDate(3, 3, 2, '/');
      report(kIdsRefusedDate, 4, {app::fmt::arg(name), app::fmt::arg(when)});
      // Refused dates and format errors share one count: three bad lines and two refused dates
      // make the fifth error and end the security.
      if (++errors >= 5) {
        report(kIdsTooManyPriceErrors, 4, {app::fmt::arg(name)});
        storeSecurity(security, current, layout, 0);
        if (!skipToNextSecurity()) stopped = true;
      }
    } else if (result == -4 && fundamentalsMode) {
      storeSecurity(security, current, layout, 0);
      if (!skipToNextSecurity()) stopped = true;
    }
  };
  // After a position or symbol column: a change of security.
  auto changeSecurity = [&] {
    // The former security is stored before its period is overwritten, since the store empties the
    // scratch and sets its period to unknown. A symbol absent from the list becomes current as -2;
    // its lines are collected like others and dropped by the store, which discards negative
    // positions. The error count starts again with each security.
    if (linePosition == current) return;
    if (current != -1) {
      storeSecurity(security, current, layout, 0);
      errors = 0;
    }
    if (destList && linePosition >= 0 && linePosition < destList->count()) {
      const PeriodCode p = destList->period(linePosition);
      security->period = security->storedPeriod = p;
    }
    current = linePosition;
  };
  auto closeLine = [&]() -> int32_t {
    int32_t result = 0;
    if (!fundamentalsMode) {
      result = rec.date < limit.value ? security->putRec(security->recordCount, rec) : -2;
    } else if (fundName.empty()) {
      result = -4;
    } else if (fundName.size() > 4 && strncasecmp(fundName.c_str(), "_SS_", 4) == 0) {
      const std::string field = fundName.substr(4);
      security->putFundamental(field.c_str(), fundValue, field.c_str());
      security->setFundamentalsDate(fundDate);
    } else {
      const float v = fundValue;
      // These values stand for no value: the line counts as read and nothing is stored. Exact
      // comparison works for -99.9 because the parser rounds correctly: 999 / 10 gives the same
      // float as the constant.
      const bool none = v == NO_FUNDAMENTAL_VALUE || v == -100000.0f || v == -100000000.0f || v == -99.9f;
      if (!none) {
        Date d(fundDate);
        security->putFundamentalAt(&d, fundName.c_str(), v, fundName.c_str());
      }
    }
    ++line;
    col = 0;
    return result;
  };

  for (;;) {
    if (cancelled || stopped || aborted || (cancelFlag && *cancelFlag)) break;
    maybeYield();
    int kind = stream.nextToken();
    if (kind == TokenQuote) {
      dropQuoted(stream);
      continue;
    }
    const Column& c = layout[col];
    // A last line without its line end closes at the end of the input.
    if (kind == TokenEnd) {
      // At column 0 the text ended cleanly. At the FieldEnd column the end is handled as a line
      // end, which stores the last record; the next read then meets the end again at column 0 and
      // leaves the loop.
      if (col == 0) break;
      if (c.field != FieldEnd) {
        // A last line cut short is a format error of that line.
        if (!listImport) {
          stopped = true;
          stopLine = line;
        } else if (errors + 1 < 5) {
          ++errors;
          report(fundamentalsMode ? kIdsFundFormatError : kIdsPriceFormatError, 1,
                 {app::fmt::arg(nameForMessages("[Unknown]")), app::fmt::arg(line)});
        }
        break;
      }
      kind = TokenLineEnd;
    }
    const std::string_view text = stream.tokenText();
    // A whole number is accepted in a real column, but it is parsed as an integer first and so
    // keeps the 32-bit limit: 3000000000 does not fit as a price, although a float could hold it.
    bool fits = kind == c.kind || (c.kind == TokenReal && kind == TokenInteger);
    int32_t n = 0;
    float f = 0;
    // A date of six or eight digits always fits and is read once, as a date.
    const bool dateText = c.field == FieldDate && (text.size() == 6 || text.size() == 8);
    if (fits && kind == TokenInteger && !dateText) fits = integerValue(text, n);
    if (fits && kind == TokenReal) fits = realValue(text, f);
    if (fits && kind == TokenInteger && c.kind == TokenReal) f = float(n);

    if (fits && kind == TokenLineEnd) {
      stream.toAt(0);
      const int32_t result = closeLine();
      if (result >= 0) {
        resetRecord();
      } else {
        refused(result);
      }
      continue;
    }
    if (fits) {
      switch (c.field) {
        case FieldDate: rec.date = dateOfNumberText(text.data(), text.size()); break;
        // A price of 0 means no value, the counterpart of the writer, which puts 0 for missing
        // values.
        case FieldOpen: rec.open = f == 0 ? MISSING_VALUE_FLOAT : f; break;
        case FieldHigh: rec.high = f == 0 ? MISSING_VALUE_FLOAT : f; break;
        case FieldLow: rec.low = f == 0 ? MISSING_VALUE_FLOAT : f; break;
        case FieldClose: rec.close = f == 0 ? MISSING_VALUE_FLOAT : f; break;
        // Integer division drops the remainder: 1234 with divisor 100 is kept as 12.
        case FieldVolume: rec.volume = n == 0 ? MISSING_VALUE : (volumeDivisor > 1 ? n / volumeDivisor : n); break;
        case FieldOpenInterest: rec.openInterest = n == 0 ? MISSING_VALUE : n; break;
        case FieldPosition: linePosition = n; break;
        case FieldMonth: month = n; break;
        case FieldDay: day = n; break;
        // The date is built when the year arrives, from the month and day last read, so a layout
        // must place those two columns before the year.
        case FieldYear: rec.date = dateValueAtNoon(month, day, yearOf(n)); break;
        case FieldFundValue: fundValue = minus ? -std::fabs(f) : f; break;
        case FieldFundName: fundName.assign(text); break;
        case FieldFundDate: {
          fundDate = dateOfNumberText(text.data(), text.size());
          minus = false;
          // A minus sign between the date and the value makes it negative.
          for (;;) {
            // Reads single characters because the tokenizer would pass over the minus sign as a
            // separator. In "19960331,-1.5" the comma is skipped and '-' is consumed and
            // remembered, so the value becomes -1.5. A digit, point or line end is put back, since
            // it belongs to the next token.
            const int ch = stream.getch();
            if (ch < 0) break;
            if (ch == '-') {
              minus = true;
              break;
            }
            if ((ch >= '0' && ch <= '9') || ch == '.' || ch == '\n') {
              stream.ungetch();
              break;
            }
          }
          break;
        }
        case FieldSymbol: {
          const std::string word(text);
          if (strcasecmp(word.c_str(), symbol.c_str()) != 0) {
            symbol = word;
            linePosition = positionOfSymbol(symbol, true);
            if (linePosition == -2 && destList) report(kIdsSymbolNotInList, 4, {app::fmt::arg(symbol)});
          } else {
            linePosition = current;
          }
          break;
        }
        default: break;
      }
      stream.toAt(0);
      ++col;
      // Runs before the rest of the line is read, so the former security's records are stored
      // before this line's record can join the scratch.
      if (c.field == FieldPosition || c.field == FieldSymbol) changeSecurity();
      continue;
    }
    stream.toAt(0);
    if (kind == TokenLineEnd && col == 0) continue;  // an empty line
    if (!listImport) {
      stopped = true;
      stopLine = line;
      break;
    }
    if (!formatError(kind)) break;
  }

  // Stores the last security, which no later line pushes out. A cancelled run is not stopped, so
  // what it collected is stored as well. current is still -1 when the lines name no security, and
  // after a failed save no second one is tried.
  if (!stopped && current != -1 && !aborted) storeSecurity(security, current, layout, 0);
  if (stopped && !messageSink) errorText = messageText(kIdsStoppedAtLine, {app::fmt::arg(stopLine ? stopLine : line)});
  return stopped ? 0 : 1;
}
