// CTime and COleDateTime.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mfcwin/afxwin.h"

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end; January and February belong to
  // the year before. For 1970-01-01 this gives year 1969, era 4, year of era 369 and day 306 of
  // the year, which add up to 719468 and so to day 0.
  y -= m <= 2;
  // C++ division rounds towards zero; taking off 399 first makes it round down, so year -1 falls
  // in era -1 as year 399 of it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here, and 153 days per five months gives the starting days: April begins at
  // (153 + 2) / 5 = 31. The -3 wraps in unsigned arithmetic and still comes out right.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. For the last day of an era, 146096, this is
  // 146096 - 100 + 4 - 1 = 145999, which gives year 399; without the last term it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int monthDays(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, as it indexes the table; SetDateTime tests it before calling.
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// 1899-12-30 is day 0 of the OLE dates.
const int64_t kOleEpoch = daysFromCivil(1899, 12, 30);

// dayOfWeek runs from 1 for Sunday to 7, and dayOfYear starts at 1. splitOle fills this only when
// it returns true.
struct Parts {
  int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

bool splitOle(double dt, Parts& p) {
  // The upper limit still admits 23:59:59 on the last day of 9999 but stops before rounding could
  // carry it into year 10000.
  if (!std::isfinite(dt) || dt > 2958465.99999 || dt < -657434.0) return false;
  // The fraction is the time of day for negative dates too: -1.25 is
  // 29 December 1899, 06:00.
  double days = dt >= 0 ? std::floor(dt) : std::ceil(dt);
  double frac = std::fabs(dt - days);
  auto secs = static_cast<int64_t>(std::llround(frac * 86400.0));
  if (secs >= 86400) {
    secs -= 86400;
    days += dt >= 0 ? 1 : -1;
  }
  const auto dayNo = static_cast<int64_t>(days) + kOleEpoch;
  civilFromDays(dayNo, p.year, p.month, p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  // The remainder can be negative before 1970, so 7 is added first. Day -1 gives (-1 + 7 + 4) % 7
  // + 1 = 4, a Wednesday.
  p.dayOfWeek = static_cast<int>(((dayNo % 7) + 7 + 4) % 7) + 1;  // 1970-01-01 was a Thursday
  p.dayOfYear = static_cast<int>(dayNo - daysFromCivil(p.year, 1, 1)) + 1;
  return true;
}

std::string strftimeOf(const struct tm& t, const char* format) {
  if (!format || !*format) return {};
  // The "#" flag of the desktop's strftime (no leading zeros) is dropped.
  std::string f;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == '#') {
      f += '%';
      ++p;
      continue;
    }
    f += *p;
  }
  std::vector<char> buf(256);
  // strftime returns 0 both when the buffer is too small and when the result is empty, so the two
  // cannot be told apart. The buffer grows fourfold, up to 262144 bytes, before the function
  // settles for an empty string.
  for (int tries = 0; tries < 6; ++tries) {
    const size_t n = std::strftime(buf.data(), buf.size(), f.c_str(), &t);
    if (n > 0 || f.empty()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 4);
  }
  return {};
}

}  // namespace

// ----- CTime ------------------------------------------------------------------------

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return;
  struct tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = dst;
  // mktime reads the fields as local time and carries over excess days, so 31 April, which passes
  // the test above, becomes 1 May. Its failure value -1 is stored as 0.
  const time_t v = std::mktime(&t);
  m_time = v == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(v);
}

CTime::CTime(const SYSTEMTIME& st, int dst) : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, dst) {}

CTime::CTime(const FILETIME& ft, int) : m_time(platform::win32::unixFromFileTime(ft)) {}

BOOL CTime::IsValidFILETIME(const FILETIME& ft) {
  SYSTEMTIME st;
  return ::FileTimeToSystemTime(&ft, &st);
}

CTime CTime::GetCurrentTime() { return CTime(static_cast<int64_t>(std::time(nullptr))); }

struct tm* CTime::GetLocalTm(struct tm* out) const {
  const auto t = static_cast<time_t>(m_time);
  return out && localtime_r(&t, out) ? out : nullptr;
}

struct tm* CTime::GetGmtTm(struct tm* out) const {
  const auto t = static_cast<time_t>(m_time);
  return out && gmtime_r(&t, out) ? out : nullptr;
}

namespace {
struct tm localOf(int64_t v) {
  struct tm t{};
  const auto tt = static_cast<time_t>(v);
  localtime_r(&tt, &t);
  return t;
}
}  // namespace

// These getters convert to local time afresh, so the result follows the process's time zone. A
// struct tm counts years from 1900 and months and weekdays from 0, hence the shifts; Sunday is 1
// in GetDayOfWeek.
int CTime::GetYear() const { return localOf(m_time).tm_year + 1900; }
int CTime::GetMonth() const { return localOf(m_time).tm_mon + 1; }
int CTime::GetDay() const { return localOf(m_time).tm_mday; }
int CTime::GetHour() const { return localOf(m_time).tm_hour; }
int CTime::GetMinute() const { return localOf(m_time).tm_min; }
int CTime::GetSecond() const { return localOf(m_time).tm_sec; }
int CTime::GetDayOfWeek() const { return localOf(m_time).tm_wday + 1; }

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  struct tm t{};
  if (!GetLocalTm(&t)) return FALSE;
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  st.wMilliseconds = 0;
  return TRUE;
}

CString CTime::Format(LPCTSTR format) const {
  struct tm t{};
  if (!GetLocalTm(&t)) return CString();
  return CString(strftimeOf(t, format));
}

CString CTime::FormatGmt(LPCTSTR format) const {
  struct tm t{};
  if (!GetGmtTm(&t)) return CString();
  return CString(strftimeOf(t, format));
}

// ----- COleDateTimeSpan ---------------------------------------------------------------

COleDateTimeSpan::COleDateTimeSpan(LONG days, int hours, int minutes, int seconds) {
  SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(LONG days, int hours, int minutes, int seconds) {
  // The parts need not be in range and may be negative: 0 days and 36 hours make 1.5.
  m_span = days + (hours + (minutes + seconds / 60.0) / 60.0) / 24.0;
  m_status = valid;
}

namespace {
int64_t spanSeconds(double span) { return static_cast<int64_t>(std::llround(span * 86400.0)); }
}  // namespace

// The span is rounded to whole seconds before it is divided, so the four getters agree with one
// another. A span of 1.5 is 129600 seconds: 1 day and 36 % 24 = 12 hours. For -1.5 both come out
// negative.
LONG COleDateTimeSpan::GetDays() const { return static_cast<LONG>(spanSeconds(m_span) / 86400); }
LONG COleDateTimeSpan::GetHours() const { return static_cast<LONG>(spanSeconds(m_span) / 3600 % 24); }
LONG COleDateTimeSpan::GetMinutes() const { return static_cast<LONG>(spanSeconds(m_span) / 60 % 60); }
LONG COleDateTimeSpan::GetSeconds() const { return static_cast<LONG>(spanSeconds(m_span) % 60); }

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& o) const {
  COleDateTimeSpan r(m_span + o.m_span);
  // A status other than valid carries into the sum; if both have one, the left operand's wins.
  if (m_status != valid || o.m_status != valid) r.m_status = m_status != valid ? m_status : o.m_status;
  return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& o) const { return *this + (-o); }

// ----- COleDateTime ---------------------------------------------------------------------

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime::COleDateTime(int64_t unixSeconds) {
  // The date holds local clock time, not UTC.
  const struct tm t = localOf(unixSeconds);
  SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(static_cast<int64_t>(std::time(nullptr))); }

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > monthDays(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  const auto days = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch);
  const double frac = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Below zero the fraction counts away from zero: 29 December 1899, 06:00 is -1.25. Adding it
  // would give -0.75, which reads as 30 December, 18:00.
  m_dt = days >= 0 ? days + frac : days - frac;
  m_status = valid;
  return 0;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
  Parts p;
  if (m_status != valid || !splitOle(m_dt, p)) return FALSE;
  st.wYear = static_cast<WORD>(p.year);
  st.wMonth = static_cast<WORD>(p.month);
  st.wDayOfWeek = static_cast<WORD>(p.dayOfWeek - 1);
  st.wDay = static_cast<WORD>(p.day);
  st.wHour = static_cast<WORD>(p.hour);
  st.wMinute = static_cast<WORD>(p.minute);
  st.wSecond = static_cast<WORD>(p.second);
  st.wMilliseconds = 0;
  return TRUE;
}

// Each getter splits the date anew and gives -1 when it is not valid or out of splitOle's range.
#define ZEV_OLE_PART(name, field)                            \
  int COleDateTime::name() const {                           \
    Parts p;                                                 \
    return m_status == valid && splitOle(m_dt, p) ? p.field : -1; \
  }
ZEV_OLE_PART(GetYear, year)
ZEV_OLE_PART(GetMonth, month)
ZEV_OLE_PART(GetDay, day)
ZEV_OLE_PART(GetHour, hour)
ZEV_OLE_PART(GetMinute, minute)
ZEV_OLE_PART(GetSecond, second)
ZEV_OLE_PART(GetDayOfWeek, dayOfWeek)
ZEV_OLE_PART(GetDayOfYear, dayOfYear)
#undef ZEV_OLE_PART

CString COleDateTime::Format(LPCTSTR format) const {
  Parts p;
  if (m_status != valid || !splitOle(m_dt, p)) return CString();
  struct tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  t.tm_wday = p.dayOfWeek - 1;
  t.tm_yday = p.dayOfYear - 1;
  t.tm_isdst = -1;
  return CString(strftimeOf(t, format));
}

CString COleDateTime::Format(DWORD flags) const {
  if (m_status != valid) return CString();
  Parts p;
  if (!splitOle(m_dt, p)) return CString();
  const bool zeroTime = p.hour == 0 && p.minute == 0 && p.second == 0;
  // Without flags, day 0 with a time is taken as a time alone, so 0.25 prints 06:00:00, while
  // exactly 0 prints as the date 12/30/1899.
  const bool zeroDate = static_cast<int64_t>(m_dt) == 0;
  if (flags & VAR_DATEVALUEONLY) return Format("%m/%d/%Y");
  if (flags & VAR_TIMEVALUEONLY) return Format("%H:%M:%S");
  if (zeroDate && !zeroTime) return Format("%H:%M:%S");
  if (zeroTime) return Format("%m/%d/%Y");
  return Format("%m/%d/%Y %H:%M:%S");
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& s) const {
  COleDateTime r;
  if (m_status != valid || s.m_status != COleDateTimeSpan::valid) {
    r.m_status = invalid;
    return r;
  }
  // Negative dates count their fraction the other way: work on a line.
  auto linear = [](double d) { return d >= 0 ? d : std::ceil(d) - (d - std::ceil(d)); };
  // On the line, time runs forwards below zero too: -1.25 becomes -0.75. Adding 12 hours gives
  // -0.25, which back turns into -1.75, 29 December at 18:00; adding to the raw value would give
  // 30 December.
  auto back = [](double l) {
    if (l >= 0) return l;
    const double days = std::floor(l);
    return days - (l - days);
  };
  r.m_dt = back(linear(m_dt) + s.m_span);
  return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& s) const { return *this + (-s); }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& o) const {
  COleDateTimeSpan r;
  if (m_status != valid || o.m_status != valid) {
    r.m_status = COleDateTimeSpan::invalid;
    return r;
  }
  auto linear = [](double d) { return d >= 0 ? d : std::ceil(d) - (d - std::ceil(d)); };
  // From 29 December 1899, 06:00 to the next day at 06:00 is 0.25 - (-0.75) = 1 day; the raw
  // values would give 1.5.
  r.m_span = linear(m_dt) - linear(o.m_dt);
  return r;
}

bool COleDateTime::operator<(const COleDateTime& o) const {
  // Raw values would order times within a negative day backwards: -1.75 is 18:00 and -1.25 is
  // 06:00 of the same day. The status is not compared.
  auto linear = [](double d) { return d >= 0 ? d : std::ceil(d) - (d - std::ceil(d)); };
  return linear(m_dt) < linear(o.m_dt);
}

// ----- Parsing ------------------------------------------------------------------------------

namespace {

struct Token {
  enum Kind { number, word, sep } kind;
  std::string text;
  int value = 0;
  // Counted apart from the value because the length matters: it marks a two-digit year and a date
  // that starts with its year.
  int digits = 0;
  char sepChar = 0;
};

std::vector<Token> tokenize(const char* s) {
  std::vector<Token> out;
  for (const char* p = s; *p;) {
    const auto c = static_cast<unsigned char>(*p);
    if (std::isdigit(c)) {
      Token t{Token::number, {}, 0, 0, 0};
      // Nine digits fit in an int; a tenth makes the result empty, which ParseDateTime treats as
      // invalid.
      while (std::isdigit(static_cast<unsigned char>(*p)) && t.digits < 9) {
        t.value = t.value * 10 + (*p - '0');
        t.text += *p++;
        ++t.digits;
      }
      if (std::isdigit(static_cast<unsigned char>(*p))) return {};  // far too long
      out.push_back(t);
    } else if (std::isalpha(c)) {
      Token t{Token::word, {}, 0, 0, 0};
      while (std::isalpha(static_cast<unsigned char>(*p))) t.text += static_cast<char>(std::tolower(static_cast<unsigned char>(*p++)));
      // Swallowed so that it does not count as a date separator, which would clash with the dashes
      // in 15-Mar.-2024.
      if (*p == '.') ++p;  // "Mar."
      out.push_back(t);
    } else if (std::isspace(c) || c == ',') {
      ++p;
    } else if (c == '/' || c == '-' || c == ':' || c == '.') {
      out.push_back(Token{Token::sep, std::string(1, static_cast<char>(c)), 0, 0, static_cast<char>(c)});
      ++p;
    } else {
      // An unknown character discards the tokens so far; ParseDateTime fails on the lone '?'.
      return {Token{Token::sep, "?", 0, 0, '?'}};
    }
  }
  return out;
}

int monthByName(const std::string& w) {
  static const char* names[12] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
  // Three letters are the least that tell the months apart, such as jun and jul; longer prefixes
  // also match.
  if (w.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(names[i], w.c_str(), w.size()) == 0 || (w.size() == 4 && w == "sept" && i == 8)) return i + 1;
  return 0;
}

bool isWeekday(const std::string& w) {
  static const char* names[7] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  if (w.size() < 3) return false;
  for (const char* n : names)
    if (std::strncmp(n, w.c_str(), w.size()) == 0) return true;
  return false;
}

int fullYear(const Token& t) {
  // Two digits split at 30: 29 is 2029 and 30 is 1930.
  if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
  return t.value;
}

}  // namespace

BOOL COleDateTime::ParseDateTime(LPCTSTR text, DWORD flags) {
  std::string s = text ? text : "";
  const size_t b = s.find_first_not_of(" \t\r\n");
  // Blank text returns FALSE too, but its status is null rather than invalid, so callers can tell
  // the two apart.
  if (b == std::string::npos) {
    m_dt = 0;
    m_status = null;
    return FALSE;
  }
  std::vector<Token> toks = tokenize(s.c_str());
  auto fail = [this] {
    m_dt = 0;
    m_status = invalid;
    return FALSE;
  };
  if (toks.empty()) return fail();
  // The time: h:mm[:ss] [am|pm], found anywhere; what remains is the date.
  bool haveTime = false;
  int hour = 0, minute = 0, second = 0;
  std::vector<Token> rest;
  // For 2024-03-15 3:30 pm the loop takes 3:30 pm as 15:30 and leaves 2024-03-15 in rest. Only the
  // first time is taken; the colon of a second one makes the date part fail.
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!haveTime && toks[i].kind == Token::number && i + 2 < toks.size() && toks[i + 1].kind == Token::sep &&
        toks[i + 1].sepChar == ':' && toks[i + 2].kind == Token::number) {
      haveTime = true;
      hour = toks[i].value;
      minute = toks[i + 2].value;
      i += 2;
      if (i + 2 < toks.size() && toks[i + 1].kind == Token::sep && toks[i + 1].sepChar == ':' &&
          toks[i + 2].kind == Token::number) {
        second = toks[i + 2].value;
        i += 2;
      }
      if (i + 1 < toks.size() && toks[i + 1].kind == Token::word && (toks[i + 1].text == "am" || toks[i + 1].text == "pm")) {
        if (hour < 1 || hour > 12) return fail();
        // On the 12-hour clock 12 am is hour 0 and 12 pm stays 12.
        if (toks[i + 1].text == "pm" && hour != 12) hour += 12;
        if (toks[i + 1].text == "am" && hour == 12) hour = 0;
        ++i;
      }
      continue;
    }
    if (!haveTime && toks[i].kind == Token::number && i + 1 < toks.size() && toks[i + 1].kind == Token::word &&
        (toks[i + 1].text == "am" || toks[i + 1].text == "pm")) {
      haveTime = true;
      hour = toks[i].value;
      if (hour < 1 || hour > 12) return fail();
      if (toks[i + 1].text == "pm" && hour != 12) hour += 12;
      if (toks[i + 1].text == "am" && hour == 12) hour = 0;
      ++i;
      continue;
    }
    rest.push_back(toks[i]);
  }
  if (hour > 23 || minute > 59 || second > 59) return fail();
  // The date.
  int year = 1899, month = 12, day = 30;
  // The defaults are day 0, so a text with just a time gives the bare fraction: 06:00 is 0.25.
  bool haveDate = false;
  std::vector<Token> nums, words;
  char dateSep = 0;
  for (const Token& t : rest) {
    if (t.kind == Token::number) nums.push_back(t);
    else if (t.kind == Token::word) {
      // A weekday is accepted but not compared with the date.
      if (isWeekday(t.text)) continue;
      words.push_back(t);
    } else {
      if (t.sepChar == ':' || t.sepChar == '?') return fail();
      if (dateSep && dateSep != t.sepChar) return fail();
      dateSep = t.sepChar;
    }
  }
  if (!words.empty()) {
    if (words.size() != 1) return fail();
    month = monthByName(words[0].text);
    if (!month || nums.empty() || nums.size() > 2) return fail();
    // "March 15, 2024", "15 March 2024", "March 2024" is not a date.
    if (nums.size() == 1) {
      if (nums[0].digits > 2) return fail();
      day = nums[0].value;
      year = COleDateTime::GetCurrentTime().GetYear();
    } else if (nums[0].digits > 2) {
      year = nums[0].value;
      day = nums[1].value;
    } else {
      day = nums[0].value;
      year = fullYear(nums[1]);
    }
    haveDate = true;
  } else if (!nums.empty()) {
    if (nums.size() == 3) {
      if (nums[0].digits >= 3) {  // year first: 2024-03-15
        year = nums[0].value;
        month = nums[1].value;
        day = nums[2].value;
      } else {  // month first, as the US locale writes it
        month = nums[0].value;
        day = nums[1].value;
        year = fullYear(nums[2]);
      }
    } else if (nums.size() == 2 && dateSep) {
      // Without a separator two numbers are refused: 3/15 is a date in the current year, 3 15 is
      // not.
      month = nums[0].value;
      day = nums[1].value;
      year = COleDateTime::GetCurrentTime().GetYear();
    } else {
      return fail();
    }
    haveDate = true;
  } else if (dateSep) {
    return fail();
  }
  // A weekday alone ends up here.
  if (!haveDate && !haveTime) return fail();
  // Each flag demands its own part and resets the other, the date to day 0 or the time to
  // midnight.
  if (flags & VAR_TIMEVALUEONLY) {
    if (!haveTime) return fail();
    year = 1899, month = 12, day = 30;
  }
  if (flags & VAR_DATEVALUEONLY) {
    if (!haveDate) return fail();
    hour = minute = second = 0;
  }
  // SetDateTime makes the final check of month, day and year, so 2/30/2024 fails here.
  if (SetDateTime(year, month, day, hour, minute, second) != 0) return fail();
  return TRUE;
}
