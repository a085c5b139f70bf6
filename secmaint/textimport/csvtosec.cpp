// The object, its entry points, the layouts and their detection, the writer.
#include "secmaint/textimport/csvtosec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <strings.h>

#include "calendar/datetext.h"
#include "calendar/datevalue.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vtokens.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "secdb/security.h"
#include "secmaint/textimport/textimport_internal.h"
#include "secmaint/textimport/textimport_texts.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"

// Reads comma separated text of prices or fund values into securities and writes a security back
// as text of the same kind. Both import calls first store their options in the object, then open
// the named file and pass it to importStream. detectLayout settles which column holds what, either
// from a header line or by comparing the token kinds of the data lines with the predefined
// layouts. The token sets and layouts are constants shared by all objects, while a layout read
// from a header lives in the object's header_. The writer needs neither a layout nor a file name.
VCL_REGISTER(CsvToSecFilter, VObject);

namespace textimport {

namespace {

// Closes a column table. Its kind is the line end token, so the comparison in detectLayout covers
// the end of a line like any other column.
constexpr Column kEnd{FieldEnd, TokenLineEnd};

// The ten layouts in the order they are tried.
constexpr Column kLayouts[kPredefinedLayouts][kMaxColumns + 1] = {
    {{FieldDate, 1}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2}, {FieldVolume, 1}, kEnd},
    {{FieldPosition, 1}, {FieldDate, 1}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2}, {FieldVolume, 1}, kEnd},
    {{FieldDate, 1}, {FieldOpen, 2}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2}, {FieldVolume, 1},
     {FieldOpenInterest, 1}, kEnd},
    {{FieldPosition, 1}, {FieldDate, 1}, {FieldOpen, 2}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2},
     {FieldVolume, 1}, {FieldOpenInterest, 1}, kEnd},
    {{FieldDate, 1}, {FieldOpen, 2}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2}, {FieldVolume, 1}, kEnd},
    {{FieldPosition, 1}, {FieldDate, 1}, {FieldOpen, 2}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2},
     {FieldVolume, 1}, kEnd},
    {{FieldDate, 1}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2}, {FieldVolume, 1}, {FieldOpenInterest, 1}, kEnd},
    {{FieldFundName, 4}, {FieldFundDate, 1}, {FieldFundValue, 2}, kEnd},
    {{FieldPosition, 1}, {FieldFundName, 4}, {FieldFundDate, 1}, {FieldFundValue, 2}, kEnd},
    {{FieldSymbol, 4}, {FieldFundName, 4}, {FieldFundDate, 1}, {FieldFundValue, 2}, kEnd},
};

// Both cases are listed because this string also feeds the DetectPrices token set, where each
// letter's token kind is its own character code.
constexpr const char kHeaderLetters[] = "DOHLCVIdohlcvi";

// The column a header letter names.
Column letterColumn(int c) {
  // A D here is one date column, unlike the quoted name "Date", which detectLayout spreads over
  // month, day and year. The kind given is that of the data below the header, not of the letter
  // itself.
  switch (std::toupper(c)) {
    case 'D': return {FieldDate, TokenInteger};
    case 'O': return {FieldOpen, TokenReal};
    case 'H': return {FieldHigh, TokenReal};
    case 'L': return {FieldLow, TokenReal};
    case 'C': return {FieldClose, TokenReal};
    case 'V': return {FieldVolume, TokenInteger};
    case 'I': return {FieldOpenInterest, TokenInteger};
    default: return {FieldEnd, 0};
  }
}

// strchr also finds the terminating zero, so kind 0 has to be kept out by the range test.
bool isHeaderLetter(int kind) { return kind > 0 && kind < 256 && std::strchr(kHeaderLetters, kind) && kind != 0; }

// The column of a name of a named header; FieldEnd for an unknown name.
Column namedColumn(const std::string& name) {
  // Only whole names count, in either case. A date name is not among them because detectLayout
  // takes it first, so a second "Date" in a header is unknown and spoils the header.
  auto is = [&](const char* a) { return strcasecmp(name.c_str(), a) == 0; };
  if (is("O") || is("Open")) return {FieldOpen, TokenReal};
  if (is("H") || is("High")) return {FieldHigh, TokenReal};
  if (is("L") || is("Low")) return {FieldLow, TokenReal};
  if (is("C") || is("Close")) return {FieldClose, TokenReal};
  if (is("V") || is("Volume")) return {FieldVolume, TokenInteger};
  if (is("OI") || is("I") || is("OpenInt")) return {FieldOpenInterest, TokenInteger};
  return {FieldEnd, 0};
}

VTokens makeSet(std::initializer_list<int> pairs) {
  // The list alternates character class and token kind and ends with a single 0.
  VTokens t;
  t.add(pairs);
  return t;
}

}  // namespace

// The sets are function statics, built on first use and kept until the program ends, so a stream
// may go on pointing at one after the call.
const VTokens& tokenSet(TokenPhase phase) {
  static const VTokens first = makeSet({'\n', TokenLineEnd, '"', TokenQuote, VTokens::Digits, TokenInteger,
                                        VTokens::Decimal, TokenReal, 0});
  // Each header letter gets its own code as token kind, which lets detectLayout recognise an
  // unquoted header such as D H L C V from the tokens alone.
  static const VTokens detectPrices = [] {
    VTokens t = makeSet({'\n', TokenLineEnd, '"', TokenQuote, VTokens::Digits, TokenInteger, VTokens::Decimal,
                         TokenReal, 0});
    for (const char* p = kHeaderLetters; *p; ++p) t.add(*p, *p);
    return t;
  }();
  static const VTokens fundamentals = makeSet({'\n', TokenLineEnd, VTokens::Letters, TokenWord, VTokens::Digits,
                                               TokenInteger, VTokens::Decimal, TokenReal, 0});
  static const VTokens pricesAfterHeader =
      makeSet({'\n', TokenLineEnd, VTokens::Digits, TokenInteger, VTokens::Decimal, TokenReal, 0});
  static const VTokens pricesStrict = makeSet({'\n', TokenLineEnd, '"', TokenQuote, VTokens::Letters, TokenWord,
                                               VTokens::Digits, TokenInteger, VTokens::Decimal, TokenReal, 0});
  switch (phase) {
    case TokenPhase::FirstLook: return first;
    case TokenPhase::DetectPrices: return detectPrices;
    case TokenPhase::Fundamentals: return fundamentals;
    case TokenPhase::PricesAfterHeader: return pricesAfterHeader;
    case TokenPhase::PricesStrict: return pricesStrict;
  }
  return first;
}

const Column* predefinedLayout(int n) { return n >= 1 && n <= kPredefinedLayouts ? kLayouts[n - 1] : nullptr; }

// Compares addresses, not contents: a table built from a header gives 0 even when its columns
// equal a predefined layout.
int layoutNumber(const Column* layout) {
  for (int n = 0; n < kPredefinedLayouts; ++n)
    if (layout == kLayouts[n]) return n + 1;
  return 0;
}

// Takes YYMMDD or YYYYMMDD and returns 0 for another length or any character that is not a digit.
DateValue dateOfNumberText(const char* text, size_t length) {
  if (length != 6 && length != 8) return 0;
  int v[8];
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v[i] = text[i] - '0';
  }
  // The rule of dateValueFromYmdText, without its copy and length count.
  const size_t y = length == 6 ? 2 : 4;
  int year = 0;
  for (size_t i = 0; i < y; ++i) year = year * 10 + v[i];
  // Two-digit years 00 to 09 fall in 2000 to 2009 and 10 to 99 in 1910 to 1999, so 050314 is 14
  // March 2005 and 980314 is 14 March 1998.
  if (length == 6) year += year < 10 ? 2000 : 1900;
  if (year < 100) return 1;  // a four-digit year before 1900
  const int month = v[y] * 10 + v[y + 1], day = v[y + 2] * 10 + v[y + 3];
  // Within a month (whatever its number) the noon moves by a day per day,
  // so a text of lines in date order computes each month once; only for a
  // month whose days 0 to 99 all lie inside the date range.
  thread_local int lastYear = -1, lastMonth = -1;
  // Noon of the first of the cached month; 0 marks a month that must not be extrapolated. The
  // cache is per thread, so it needs no lock.
  thread_local DateValue firstNoon = 0;
  if (year != lastYear || month != lastMonth) {
    lastYear = year;
    lastMonth = month;
    const DateValue f = dateValueAtNoon(month, 1, year);
    // Day 0 lies one day before the first and day 99 lies 98 days after it, so these margins keep
    // each possible result inside the date range.
    const bool inside = f >= FIRST_SECONDS_VALUE + SECONDS_PER_DAY && f <= LAST_DATE_VALUE - 100u * SECONDS_PER_DAY;
    firstNoon = inside ? f : 0;
  }
  if (firstNoon == 0) return dateValueAtNoon(month, day, year);
  // Day 15 is the first plus 14 days. A day past the month's end runs on: day 31 of a 30-day month
  // gives the first of the next month.
  return day == 0 ? firstNoon - SECONDS_PER_DAY : firstNoon + DateValue(day - 1) * SECONDS_PER_DAY;
}

}  // namespace textimport

using namespace textimport;

// ---- the object ----------------------------------------------------------------------

CsvToSecFilter::CsvToSecFilter() = default;

CsvToSecFilter::CsvToSecFilter(const char* name) { fileName = name ? name : ""; }

CsvToSecFilter::~CsvToSecFilter() = default;

// The object must have been created with new, and the caller's pointer is dead afterwards.
bool CsvToSecFilter::free() {
  delete this;
  return true;
}

// The options are stored before the list is checked, so even a call with a null list changes the
// mode and divisor. The list and the sink stay in the object after the return.
int16_t CsvToSecFilter::importCsv(SecurityList* list, ImportMessageSink sink, int32_t volumeScale,
                                  int16_t fundamentals) {
  fundamentalsMode = fundamentals ? 1 : 0;
  // The scale is a code, not a factor: 2, 3 and 4 give divisors 10, 100 and 1000, anything else 1.
  switch (volumeScale) {
    case 2: volumeDivisor = 10; break;
    case 3: volumeDivisor = 100; break;
    case 4: volumeDivisor = 1000; break;
    default: volumeDivisor = 1; break;
  }
  if (!list) return 0;
  destList = list;
  messageSink = sink;
  aborted = 0;
  // Takes the place of the security that importFile gets from its caller. It ends with this call,
  // so nothing may keep its address.
  Security scratch;
  VFile file(fileName.gets());
  file.open(VFile::ReadOnly);
  // A file that cannot be opened reads as an empty text.
  const int16_t result = importStream(&scratch, file.isOpen() ? &file : nullptr);
  file.close();
  return result;
}

// Sets only the fundamentals mode and the abort flag. Divisor, list and sink keep the values of an
// earlier importCsv on the same object.
int16_t CsvToSecFilter::importFile(Security* security, int16_t fundamentals) {
  fundamentalsMode = fundamentals ? 1 : 0;
  if (fileName.view().empty() || !security) return 0;
  aborted = 0;
  VFile file(fileName.gets());
  file.open(VFile::ReadOnly);
  const int16_t result = importStream(security, file.isOpen() ? &file : nullptr);
  file.close();
  return result;
}

// ---- messages ------------------------------------------------------------------------

std::string CsvToSecFilter::messageText(uint32_t id, std::initializer_list<app::fmt::Arg> args) {
  return app::formatMessage(app::idText(id), args);
}

// The sink has priority, and only it receives the kind. Without a sink the text goes to the main
// status monitors, and without those it is dropped. The sink gets a pointer into a local string,
// valid only during the call.
void CsvToSecFilter::report(uint32_t id, int16_t kind, std::initializer_list<app::fmt::Arg> args) {
  const std::string text = messageText(id, args);
  if (messageSink) {
    messageSink(text.c_str(), kind);
  } else if (app::StatusMonitors* monitors = app::StatusMonitors::main()) {
    monitors->LogEventStatus(text, 1);
  }
}

// Lets through one yield per 10 ms, so it is cheap to call often: calls at 0, 4, 9 and 10 ms yield
// at 0 and 10. The time is stored before yielding, so a nested call within that span returns at
// once.
void CsvToSecFilter::yieldNow() {
  const uint64_t now = platform::currentClock().nowMs();
  if (yielded_ && now - lastYieldMs_ < 10) return;
  yielded_ = true;
  lastYieldMs_ = now;
  if (notifier) notifier->yield();
}

// ---- detection -----------------------------------------------------------------------

bool CsvToSecFilter::standsAlone(VTagStream& stream) {
  // Expects the stream to stand just behind a one-character token, which puts the letter at after
  // - 1. The H of "High" touches the i and is refused, while an H between commas passes.
  const int64_t after = stream.fromAt();
  const int64_t start = after - 1;
  auto letterAt = [&](int64_t pos) {
    if (pos < 0) return false;
    stream.fromAt(pos);
    char c = 0;
    if (stream.read(&c, 1) != 1) return false;
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  const bool touches = letterAt(start - 1) || letterAt(after);
  // The probes moved the read position; without this the caller's next token would start in the
  // wrong place.
  stream.fromAt(after);
  return !touches;
}

// Returns header_, which the next detection overwrites, or a predefined layout, or null if nothing
// fits.
const Column* CsvToSecFilter::detectLayout(VTagStream& stream) {
  const VTokens* before = stream.tokens();
  // Gives the stream its former token set back on every way out, including the early returns.
  struct Restore {
    VTagStream& s;
    const VTokens* t;
    ~Restore() { s.useTokens(t); }
  } restore{stream, before};

  layoutFromHeader_ = false;
  // 1. A header in quotes.
  stream.useTokens(tokenSet(TokenPhase::FirstLook));
  const int first = stream.getToken();
  stream.toAt(0);
  // The quote was only looked at; it goes back so that getTag can read the quoted name from its
  // start.
  stream.ungetTag();
  if (first == TokenQuote && stream.getTag()) {
    const std::string name(stream.tokenText());
    stream.toAt(0);
    int n = 0;
    bool failed = false;
    // One date name stands for three integer columns, so "Date","Open","Close" becomes month, day,
    // year, open, close.
    if (strcasecmp(name.c_str(), "D") == 0 || strcasecmp(name.c_str(), "Date") == 0) {
      header_[n++] = {FieldMonth, TokenInteger};
      header_[n++] = {FieldDay, TokenInteger};
      header_[n++] = {FieldYear, TokenInteger};
      int names = 0;
      for (;;) {
        // Up to ten characters after a name: a quote opens the next one, a
        // line end closes the header.
        bool next = false;
        for (int k = 0; k < 10; ++k) {
          const int c = stream.getch();
          if (c < 0 || c == '\r' || c == '\n') break;
          if (c == '"') {
            // getTag has to meet the opening quote itself.
            stream.ungetch();
            next = true;
            break;
          }
        }
        if (!next) break;
        if (!stream.getTag()) break;
        const Column c = namedColumn(std::string(stream.tokenText()));
        stream.toAt(0);
        // With three date columns, six more names make nine, the same limit as for a header of
        // letters.
        if (c.field == FieldEnd || ++names > 6) {
          failed = true;
          break;
        }
        header_[n++] = c;
      }
    } else if (!name.empty() && (name[0] == 'D' || name[0] == 'd')) {
      for (const char ch : name) {
        const Column c = letterColumn(static_cast<unsigned char>(ch));
        if (c.field == FieldEnd || n == 9) {
          failed = true;
          break;
        }
        header_[n++] = c;
      }
    } else {
      failed = true;
    }
    if (!failed) {
      header_[n] = {FieldEnd, TokenLineEnd};
      layoutFromHeader_ = true;
      return header_;
    }
  }

  // 2. The data lines.
  stream.fromAt(startPosition);
  stream.useTokens(tokenSet(fundamentalsMode ? TokenPhase::Fundamentals : TokenPhase::DetectPrices));
  int lines = 0;
  for (;;) {
    int kinds[kMaxColumns];
    Column letters[kMaxColumns + 1];
    int n = 0;
    bool lettersOnly = true;
    int last = TokenEnd;
    while (n < kMaxColumns) {
      last = stream.getToken();
      stream.toAt(0);
      kinds[n++] = last;
      if (last == TokenLineEnd || last == TokenEnd) break;
      if (!fundamentalsMode && isHeaderLetter(last) && standsAlone(stream)) {
        letters[n - 1] = letterColumn(last);
      } else {
        lettersOnly = false;
      }
    }
    // Skipped lines do not count towards the limit of tried lines.
    if (kinds[0] == TokenLineEnd) continue;  // an empty line
    if (kinds[0] == TokenEnd) break;
    const int columns = n - 1;  // without the closing token
    // False when the loop stopped because kMaxColumns tokens were read; such a line is not
    // accepted as a header.
    const bool closed = last == TokenLineEnd || last == TokenEnd;
    if (!fundamentalsMode && lettersOnly && closed && columns > 0) {
      for (int k = 0; k < columns; ++k) header_[k] = letters[k];
      header_[columns] = {FieldEnd, TokenLineEnd};
      layoutFromHeader_ = true;
      return header_;
    }
    // The end of the input stands for the line end of a last line without one.
    if (kinds[n - 1] == TokenEnd) kinds[n - 1] = TokenLineEnd;
    // A fundamentals text is read only with a fundamentals layout.
    for (int l = fundamentalsMode ? 7 : 0; l < kPredefinedLayouts; ++l) {
      const Column* layout = kLayouts[l];
      bool match = true;
      for (int k = 0; k < n && match; ++k) {
        // An end mark may match only the line's last token. A mismatch stops the loop, so k never
        // runs past the end of a shorter layout.
        match = layout[k].kind == kinds[k] && (layout[k].field != FieldEnd || k == n - 1);
      }
      // The layout must end where the line ends. Kinds 1 2 2 2 1 and a line end give the first
      // layout, 1 2 2 2 2 1 the fifth. The ten sequences all differ, so at most one fits.
      if (match && layout[n - 1].field == FieldEnd) return layout;
    }
    if (last == TokenEnd) break;
    // A line that fits nothing is passed over and the next one tried; the fifty-first such line
    // ends the search.
    if (++lines > 50) break;
  }
  // Without a sink the failure shows only in the null result, not in the status monitors.
  if (messageSink) report(kIdsNoLayout, 1, {});
  return nullptr;
}

// ---- the writer ----------------------------------------------------------------------

int16_t CsvToSecFilter::writeSecurity(Security* security, VStream* out) {
  // The result is 0 on success and for null arguments alike, so it tells the caller nothing.
  if (!security || !out) return 0;
  std::string text;
  writeSecurity(security, &text);
  out->write(text);
  return 0;
}

// Appends to the string and keeps what it already holds.
int16_t CsvToSecFilter::writeSecurity(Security* security, std::string* out) {
  if (!security || !out) return 0;
  // Switched off for the loops below and put back before both returns; a new way out has to
  // restore it too.
  const int16_t former = security->showEmptyRecs(0);
  const std::string pattern = app::idText(kIdsRecordLine);
  // Missing values are written as 0, so the text does not tell them from a real zero.
  auto price = [](float v) { return v == MISSING_VALUE_FLOAT ? 0.0 : double(v); };
  auto whole = [](int32_t v) { return v == MISSING_VALUE ? int32_t(0) : v; };
  // The program's own pattern is written with to_chars, which gives the
  // same digits as printf's %06d, %.8f and %d, into one buffer; a pattern of
  // the language module goes through the formatter line by line.
  if (pattern == "%06d,%.8f,%.8f,%.8f,%.8f,%d,%d\r\n") {
    std::string& text = *out;
    text.reserve(text.size() + size_t(std::max(security->recordCount, 0)) * 72);
    // The longest line (four prices of FLT_MAX) takes 233 bytes; each field
    // is written only while a whole one still fits.
    char line[320];
    for (int32_t i = 0; i < security->recordCount; ++i) {
      const int32_t date = int32_t(dateValueToYmdNumber(security->dateAt(i), 0));
      char* p = line;
      // The 64 bytes held back leave room for the separators and the line end, which are stored
      // without a check.
      char* const end = line + sizeof line - 64;
      char digits[16];
      const char* const dateEnd = std::to_chars(digits, digits + sizeof digits, date).ptr;
      const ptrdiff_t n = dateEnd - digits;
      // Pads to six digits as %06d does: 50314 becomes 050314.
      if (date >= 0)
        for (ptrdiff_t k = n; k < 6; ++k) *p++ = '0';
      std::memcpy(p, digits, size_t(n));
      p += n;
      for (const float v : {security->openAt(i), security->highAt(i), security->lowAt(i), security->closeAt(i)}) {
        *p++ = ',';
        // A float's exact value in fixed notation is the same text as its
        // double's, and the float conversion is quicker.
        p = std::to_chars(p, end, v == MISSING_VALUE_FLOAT ? 0.0f : v, std::chars_format::fixed, 8).ptr;
      }
      *p++ = ',';
      p = std::to_chars(p, end, whole(security->volumeAt(i))).ptr;
      *p++ = ',';
      p = std::to_chars(p, end, whole(security->openIntAt(i))).ptr;
      *p++ = '\r';
      *p++ = '\n';
      text.append(line, size_t(p - line));
    }
    security->showEmptyRecs(former);
    return 0;
  }
  for (int32_t i = 0; i < security->recordCount; ++i) {
    // The seven arguments follow the order of the built-in pattern: date, open, high, low, close,
    // volume, open interest. A translated pattern receives them in that order.
    const int32_t date = int32_t(dateValueToYmdNumber(security->dateAt(i), 0));
    const std::string line =
        app::formatMessage(pattern, {app::fmt::arg(date), app::fmt::arg(price(security->openAt(i))),
                                     app::fmt::arg(price(security->highAt(i))), app::fmt::arg(price(security->lowAt(i))),
                                     app::fmt::arg(price(security->closeAt(i))),
                                     app::fmt::arg(whole(security->volumeAt(i))),
                                     app::fmt::arg(whole(security->openIntAt(i)))});
    out->append(line);
  }
  security->showEmptyRecs(former);
  return 0;
}
