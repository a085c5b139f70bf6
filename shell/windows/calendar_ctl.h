#pragma once
// The date edit of the dialogs that ask for a date (time and sales,
// portfolio transactions) and the pop-up month calendar under it.
//
// CDateEdit holds a date as text in the form "%m/%d/%Y" and lets only
// digits, '/' and Backspace be typed. CPopupCalendar opens under the edit
// when the button beside it is pressed: the selection moves over the days
// with the mouse or the keys, the edit follows at once, and releasing the
// mouse button, Enter or Esc closes the calendar.
//
// Month lengths always come from the year in question (DaysInMonth), never
// from a table that one calendar's layout rewrites for all.
#include <cstdint>

#include "platform/mfcwin/afxwin.h"

// ----- Date functions (Gregorian calendar) --------------------------------------------

// Day of the year, 1 for January 1.
int DayOfYear(int month, int day, int year);
// 0 Sunday ... 6 Saturday.
int DayOfWeek(int month, int day, int year);
// Days of the month in that year; 0 for a month outside 1 to 12.
int DaysInMonth(int month, int year);
// Week rows (4 to 6) that a month needs when weeks start on Sunday.
int CalendarRows(int month, int year);

namespace app {

// The dates a date edit accepts: January 1, 1970 through the last day that
// a date value (calendar/datevalue.h) can hold at midnight in any zone.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CalendarDate&) const = default;
};
CalendarDate lastValidDate();
bool isValidCalendarDate(int month, int day, int year);
// Reads "m/d/y": false without two '/' or with nothing after one. The year
// as typed: above 99 less 1900; then below 70 is 2000 + y, else 1900 + y.
// The fields are given even when the date is not valid.
bool splitDateText(const char* text, int& month, int& day, int& year);
// One day on (+1) or back (-1), or a week (+7, -7), across months and years.
CalendarDate addDays(CalendarDate date, int days);
// The same day of the next (+1) or previous (-1) month, lowered to that
// month's last day when needed.
CalendarDate addMonths(CalendarDate date, int months);

// One cell of a month's grid: the day and the month and year it belongs to
// (grey days of the neighbouring months belong to those).
struct DayCell {
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
};
// The grid of a month, indexed column x 6 + row (7 columns from Sunday, up
// to 6 rows); rows past CalendarRows stay empty.
void fillMonthCells(int month, int year, DayCell (&cells)[42]);

// The texts of the date edit's refusal.
constexpr const char* kDateFormatMessage =
    "The date format is not correct. Please use the format: mm/dd/yy. (Eg. 12/25/02) is Christmas day 2002)\n\n"
    "NOTE: Valid dates range from January 1, 1970 - January 18, 2038";
constexpr const char* kDateInputCaption = "Date Input";

// The calendar's commands and its pictures.
constexpr UINT kCalendarToday = 1000;
constexpr UINT kCalendarNextMonth = 1001;
constexpr UINT kCalendarPreviousMonth = 1002;
constexpr UINT kBitmapNextMonth = 5170;
constexpr UINT kBitmapDropButton = 5171;
constexpr UINT kBitmapPreviousMonth = 5172;
constexpr UINT kBitmapDropButtonPressed = 5173;

}  // namespace app

class CPopupCalendar : public CWnd {
 public:
  CPopupCalendar();
  ~CPopupCalendar() override;

  // Opens the calendar under the edit, or closes it when it is open (then
  // 0). A text that is not a valid date shows the format message and
  // leaves the calendar made but hidden, so the next press closes it.
  int Show(CWnd* button, CWnd* edit);
  // The month shown: rows, cells and a repaint.
  void SetMonth(int month, int year, BOOL erase);

  CTime selected() const { return selected_; }
  int rows() const { return rows_; }
  int headerHeight() const { return headerHeight_; }
  int cellWidth() const { return cellWidth_; }
  int cellHeight() const { return cellHeight_; }
  int selectedCol() const { return selectedCol_; }
  int selectedRow() const { return selectedRow_; }
  int shownMonth() const { return month_; }
  int shownYear() const { return year_; }
  const app::DayCell& cell(int col, int row) const { return cells_[col * 6 + row]; }
  // The client point at the middle of a cell (tests, keyboard-less use).
  CPoint cellCenter(int col, int row) const;

 protected:
  afx_msg void OnPaint();
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnToday();
  afx_msg void OnNextMonth();
  afx_msg void OnPreviousMonth();
  void PostNcDestroy() override;

 private:
  void select(const app::CalendarDate& date);
  // The selection frame of a cell: drawn, or removed in the background grey.
  void drawFrame(CDC* dc, int col, int row, bool on);
  // False for the selected cell and points outside the grid.
  bool selectCellAt(CPoint point);
  void showDate(const app::CalendarDate& date);

  CFont boldFont_;
  CFont plainFont_;
  int16_t rows_ = 5;
  int32_t dragging_ = 0;
  int16_t headerHeight_ = 0;
  int16_t cellWidth_ = 21;
  int16_t cellHeight_ = 20;
  CTime selected_;
  CWnd* button_ = nullptr;
  CWnd* edit_ = nullptr;
  int32_t selectedCol_ = -1;
  int32_t selectedRow_ = -1;
  int month_ = 1;
  int year_ = 2000;
  app::DayCell cells_[42];
  CButton previous_;
  CButton next_;
  DECLARE_MESSAGE_MAP()
};

class CDateEdit : public CEdit {
 public:
  // The text as a date; the current time when it is not a valid one.
  CTime GetDate() const;
  void SetDate(const CTime& date);
  // 1 with out at midnight of the date; 0 for a text that is not a valid
  // date: out is then the current time, except for a text without two '/'
  // or with nothing after one, which leaves out as it is.
  static BOOL ParseDate(const char* text, CTime& out);
  // The drop-down button beside the edit, drawn from its owner-drawn item.
  static void DrawDropButton(LPDRAWITEMSTRUCT item);

 protected:
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  DECLARE_MESSAGE_MAP()
};
