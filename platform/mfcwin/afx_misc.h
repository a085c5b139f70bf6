#pragma once
// Small framework pieces: the user exception, message boxes, the wait
// cursor, and the two date-time types (CTime: seconds since 1970, local
// time; COleDateTime: days since 30 December 1899 as a double, with a
// status).
#include <cstdint>
#include <ctime>

#include "platform/mfc/afx.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/systime.h"

// Thrown after the user has been told what went wrong: the dispatcher
// catches it without another message.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
 public:
  CString GetErrorMessage() const override { return CString(); }
  using CException::GetErrorMessage;
};
[[noreturn]] void AfxThrowUserException();

// A message box owned by the main window (or the active popup), captioned
// with the application's name; answers IDOK, IDYES ...
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text of string resource id (empty when missing).
int AfxMessageBox(UINT id, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
// Replaces %1 ... %9 in the format by the strings given.
void AfxFormatStrings(CString& out, LPCTSTR format, LPCTSTR const* strings, int count);
void AfxFormatString1(CString& out, UINT id, LPCTSTR s1);
void AfxFormatString2(CString& out, UINT id, LPCTSTR s1, LPCTSTR s2);
// The n-th part (from 0) of a text of parts separated by `sep`.
BOOL AfxExtractSubString(CString& out, LPCTSTR full, int index, char sep = '\n');

// The busy cursor while the object lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};
// How many wait cursors are active now (tests).
int AfxWaitCursorCount();

// ----- CTime ---------------------------------------------------------------------

class CTimeSpan {
 public:
  CTimeSpan() = default;
  explicit CTimeSpan(int64_t seconds) : m_timeSpan(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_timeSpan(((static_cast<int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}
  int64_t GetDays() const { return m_timeSpan / 86400; }
  int64_t GetTotalHours() const { return m_timeSpan / 3600; }
  int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
  int64_t GetTotalMinutes() const { return m_timeSpan / 60; }
  int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
  int64_t GetTotalSeconds() const { return m_timeSpan; }
  int GetSeconds() const { return static_cast<int>(m_timeSpan - GetTotalMinutes() * 60); }
  int64_t GetTimeSpan() const { return m_timeSpan; }
  CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_timeSpan + o.m_timeSpan); }
  CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_timeSpan - o.m_timeSpan); }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  int64_t m_timeSpan = 0;
};

class CTime {
 public:
  CTime() = default;
  explicit CTime(int64_t t) : m_time(t) {}
  // Local time; dst < 0 lets the zone decide. Out-of-range fields give 0
  // (the object is then "not a time": GetTime() == -1 is never produced).
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
  explicit CTime(const SYSTEMTIME& st, int dst = -1);
  explicit CTime(const FILETIME& ft, int dst = -1);
  static CTime GetCurrentTime();
  static BOOL IsValidFILETIME(const FILETIME& ft);

  int64_t GetTime() const { return m_time; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday
  struct tm* GetLocalTm(struct tm* out) const;
  struct tm* GetGmtTm(struct tm* out) const;
  BOOL GetAsSystemTime(SYSTEMTIME& st) const;
  // strftime in local time (and %#d style flags dropped).
  CString Format(LPCTSTR format) const;
  CString FormatGmt(LPCTSTR format) const;

  CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
  CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
  CTimeSpan operator-(CTime o) const { return CTimeSpan(m_time - o.m_time); }
  CTime& operator+=(CTimeSpan s) { m_time += s.GetTimeSpan(); return *this; }
  CTime& operator-=(CTimeSpan s) { m_time -= s.GetTimeSpan(); return *this; }
  auto operator<=>(const CTime&) const = default;

 private:
  int64_t m_time = 0;
};

// ----- COleDateTime ----------------------------------------------------------------

using DATE = double;

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };
  COleDateTimeSpan() = default;
  explicit COleDateTimeSpan(double days) : m_span(days) {}
  COleDateTimeSpan(LONG days, int hours, int minutes, int seconds);
  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return m_span * 24; }
  double GetTotalMinutes() const { return m_span * 24 * 60; }
  double GetTotalSeconds() const { return m_span * 86400; }
  LONG GetDays() const;
  LONG GetHours() const;
  LONG GetMinutes() const;
  LONG GetSeconds() const;
  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus s) { m_status = s; }
  void SetDateTimeSpan(LONG days, int hours, int minutes, int seconds);
  COleDateTimeSpan operator+(const COleDateTimeSpan& o) const;
  COleDateTimeSpan operator-(const COleDateTimeSpan& o) const;
  COleDateTimeSpan operator-() const { COleDateTimeSpan s(-m_span); s.m_status = m_status; return s; }
  bool operator==(const COleDateTimeSpan& o) const { return m_status == o.m_status && m_span == o.m_span; }
  bool operator<(const COleDateTimeSpan& o) const { return m_span < o.m_span; }

  double m_span = 0;
  DateTimeSpanStatus m_status = valid;
};

// ParseDateTime flags.
constexpr DWORD VAR_TIMEVALUEONLY = 0x00000001;
constexpr DWORD VAR_DATEVALUEONLY = 0x00000002;

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };
  COleDateTime() = default;
  explicit COleDateTime(DATE d) : m_dt(d) {}
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  explicit COleDateTime(const SYSTEMTIME& st);
  explicit COleDateTime(int64_t unixSeconds);  // local time of that moment
  explicit COleDateTime(const CTime& t) : COleDateTime(t.GetTime()) {}
  static COleDateTime GetCurrentTime();

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus s) { m_status = s; }
  // Each answers 0 on success, 1 (and an invalid status) for fields out of
  // range (years 100 to 9999).
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
  int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }
  BOOL GetAsSystemTime(SYSTEMTIME& st) const;
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday
  int GetDayOfYear() const;
  // A date and/or time: "03/15/2024", "2024-03-15", "3/15/2024 14:30",
  // "2:30 PM", "March 15, 2024", "15 Mar 2024 ..." (month before day in
  // slashed dates, as the US locale reads them). FALSE and an invalid
  // status for a text that is not one; an empty text gives a null status.
  BOOL ParseDateTime(LPCTSTR text, DWORD flags = 0);
  // strftime codes; "" for an invalid or null value.
  CString Format(LPCTSTR format) const;
  // The locale's form: date and time ("%m/%d/%Y %H:%M:%S"), dropping a
  // zero time (or, with VAR_TIMEVALUEONLY / VAR_DATEVALUEONLY, one part).
  CString Format(DWORD flags = 0) const;

  operator DATE() const { return m_dt; }
  COleDateTime& operator=(DATE d) { m_dt = d; m_status = valid; return *this; }
  COleDateTime operator+(const COleDateTimeSpan& s) const;
  COleDateTime operator-(const COleDateTimeSpan& s) const;
  COleDateTimeSpan operator-(const COleDateTime& o) const;
  COleDateTime& operator+=(const COleDateTimeSpan& s) { return *this = *this + s; }
  COleDateTime& operator-=(const COleDateTimeSpan& s) { return *this = *this - s; }
  bool operator==(const COleDateTime& o) const { return m_status == o.m_status && m_dt == o.m_dt; }
  bool operator!=(const COleDateTime& o) const { return !(*this == o); }
  bool operator<(const COleDateTime& o) const;
  bool operator>(const COleDateTime& o) const { return o < *this; }
  bool operator<=(const COleDateTime& o) const { return !(o < *this); }
  bool operator>=(const COleDateTime& o) const { return !(*this < o); }

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;
};
