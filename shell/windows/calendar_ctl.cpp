/*
 * Works out month grids by plain calendar arithmetic and lets the user pick a day in a pop-up
 * window that writes its choice back into an edit. Show reads the edit through ParseDate, and
 * SetMonth turns the date into the rows, cells and cell height used for painting and hit tests.
 * Keys and month commands go through showDate, which repaints the whole month; the mouse goes
 * through select, which only moves the frame inside the grid shown. Both paths end in drawFrame,
 * which also updates the edit. OnCreate must have measured the header before SetMonth divides the
 * height left over.
 */
#include "shell/windows/calendar_ctl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/datevalue.h"
#include "platform/win32/module.h"
#include "platform/wincore/icons.h"

// ----- Date functions ------------------------------------------------------------------

namespace {

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// Takes every earlier month as 30 days and corrects the sum from the table: March 1 is 2 * 30 + 1
// - 1 = 60, or 61 in a leap year. The day itself is not checked; a month outside 1 to 12 gives 0.
int DayOfYear(int month, int day, int year) {
  static const int kCorrection[13] = {0, 0, 1, -1, 0, 0, 1, 1, 2, 3, 3, 4, 4};
  if (month < 1 || month > 12) return 0;
  int n = (month - 1) * 30 + day + kCorrection[month];
  if (month >= 3 && leapYear(year)) ++n;
  return n;
}

// Numbers the days so that January 1 of year 1 is 1, a Monday, with one day added for each leap
// year before this one. January 1, 2000 is 730120, which leaves 6, a Saturday. The second
// remainder keeps a negative count within 0 to 6.
int DayOfWeek(int month, int day, int year) {
  const int64_t n = DayOfYear(month, day, year) + static_cast<int64_t>(year) * 365 + (year - 1) / 4 -
                    (year - 1) / 100 + (year - 1) / 400 - 365;
  return static_cast<int>(((n % 7) + 7) % 7);
}

int DaysInMonth(int month, int year) {
  static const int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leapYear(year) ? 29 : kDays[month];
}

// The first row holds 7 less the weekday of the 1st; the other days fill whole rows and perhaps a
// partial one. May 2021 starts on a Saturday: 1 day, then 30 more make 4 rows and 2 days over, so
// 6 rows. A bad month gives 0.
int CalendarRows(int month, int year) {
  const int days = DaysInMonth(month, year);
  if (days == 0) return 0;
  const int first = 7 - DayOfWeek(month, 1, year);
  return 1 + (days - first) / 7 + ((days - first) % 7 ? 1 : 0);
}

namespace app {

CalendarDate lastValidDate() {
  // Midnight of this day is a date value in every zone, up to 12 hours
  // west of UTC.
  int m = 0, d = 0, y = 0;
  decomposeDateValue(LAST_DATE_VALUE - 12 * 3600, m, d, y);
  return CalendarDate{y, m, d};
}

bool isValidCalendarDate(int month, int day, int year) {
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) return false;
  const CalendarDate last = lastValidDate();
  // Compared from the year down, so the month matters only in the last year and the day only in
  // its last month.
  if (year != last.year) return year < last.year;
  if (month != last.month) return month < last.month;
  return day <= last.day;
}

bool splitDateText(const char* text, int& month, int& day, int& year) {
  if (!text) return false;
  const char* slash1 = std::strchr(text, '/');
  if (!slash1 || !slash1[1]) return false;
  const char* slash2 = std::strchr(slash1 + 1, '/');
  if (!slash2 || !slash2[1]) return false;
  // Numbers as atoi reads them, but a long run of digits stays a large
  // number rather than overflowing.
  auto number = [](const char* s) {
    // Reading stops at the next slash, so each call takes just its own field. A field without
    // digits becomes 0, which isValidCalendarDate refuses as a month or a day.
    return static_cast<int>(std::clamp<int64_t>(std::strtoll(s, nullptr, 10), -1000000, 1000000));
  };
  month = number(text);
  day = number(slash1 + 1);
  int64_t y = number(slash2 + 1);
  // A typed 2002 becomes 102 here and 1900 + 102 = 2002 below; a typed 02 stays 2 and becomes 2000
  // + 2.
  if (y > 99) y -= 1900;
  year = static_cast<int>(y < 70 ? 2000 + y : 1900 + y);
  return true;
}

// Lets the day run out of its month, then carries it over month by month. March 1, 2024 less one
// day is day 0, which becomes February 0 + 29 = 29.
CalendarDate addDays(CalendarDate date, int days) {
  date.day += days;
  while (date.day < 1) {
    if (--date.month < 1) {
      date.month = 12;
      --date.year;
    }
    date.day += DaysInMonth(date.month, date.year);
  }
  while (date.day > DaysInMonth(date.month, date.year)) {
    date.day -= DaysInMonth(date.month, date.year);
    if (++date.month > 12) {
      date.month = 1;
      ++date.year;
    }
  }
  return date;
}

// Counts in months since year 0, so a year's end needs no case of its own: December 2023 plus 1 is
// 24288, which is 2024 * 12 + 0, January 2024. January 31 plus one month is lowered to February 28
// or 29.
CalendarDate addMonths(CalendarDate date, int months) {
  int index = date.year * 12 + (date.month - 1) + months;
  date.year = index / 12;
  date.month = index % 12 + 1;
  date.day = std::min(date.day, DaysInMonth(date.month, date.year));
  return date;
}

void fillMonthCells(int month, int year, DayCell (&cells)[42]) {
  for (DayCell& c : cells) c = DayCell{};
  const int length = DaysInMonth(month, year);
  if (length == 0) return;
  const int rows = CalendarRows(month, year);
  // The day number of the top left cell, 1 or less. For May 2021, which starts on a Saturday, it
  // is 1 - 6 = -5, and April's 30 days turn that into the 25th; 0 is always the last day of the
  // month before.
  const int start = 1 - DayOfWeek(month, 1, year);
  const CalendarDate before = addMonths(CalendarDate{year, month, 1}, -1);
  const CalendarDate after = addMonths(CalendarDate{year, month, 1}, 1);
  const int beforeLength = DaysInMonth(before.month, before.year);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 7; ++c) {
      const int d = start + r * 7 + c;
      DayCell& cell = cells[c * 6 + r];
      if (d < 1)
        cell = DayCell{beforeLength + d, before.month, before.year};
      else if (d > length)
        cell = DayCell{d - length, after.month, after.year};
      else
        cell = DayCell{d, month, year};
    }
  }
}

}  // namespace app

namespace {

app::CalendarDate dateOf(const CTime& t) { return app::CalendarDate{t.GetYear(), t.GetMonth(), t.GetDay()}; }
CTime timeOf(const app::CalendarDate& d) { return CTime(d.year, d.month, d.day, 0, 0, 0); }

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);

// LineTo leaves out the end point, and the frames are laid out with that in mind: a corner missed
// by one line is the start of another or lies inside a longer one. The pen must be deselected
// before it is deleted.
void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A bitmap resource at its natural size.
void drawBitmap(HDC dc, UINT id, int x, int y) {
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_BITMAP);
  HBITMAP bitmap = LoadBitmap(module ? module : GetModuleHandle(nullptr), MAKEINTRESOURCE(id));
  if (!bitmap) return;
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

}  // namespace

// ----- CPopupCalendar ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPopupCalendar, CWnd)
  ON_WM_PAINT()
  ON_WM_CREATE()
  ON_WM_DRAWITEM()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_KILLFOCUS()
  ON_COMMAND(app::kCalendarToday, OnToday)
  ON_COMMAND(app::kCalendarNextMonth, OnNextMonth)
  ON_COMMAND(app::kCalendarPreviousMonth, OnPreviousMonth)
END_MESSAGE_MAP()

CPopupCalendar::CPopupCalendar() {
  LOGFONT lf{};
  ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // Only a positive height, which measures the whole cell, is reduced; a negative one, which
  // measures the characters, stays as it is. Width 0 below lets the font mapper choose a width to
  // match.
  if (lf.lfHeight > 3) lf.lfHeight -= 3;
  lf.lfWidth = 0;
  plainFont_.CreateFontIndirect(&lf);
  lf.lfWeight = FW_BOLD;
  boldFont_.CreateFontIndirect(&lf);
  selected_ = CTime::GetCurrentTime();
}

CPopupCalendar::~CPopupCalendar() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

// The object outlives its window and Show can create another, so nothing is deleted here; only the
// state tied to the old window is reset.
void CPopupCalendar::PostNcDestroy() {
  dragging_ = 0;
  selectedCol_ = selectedRow_ = -1;
}

int CPopupCalendar::Show(CWnd* button, CWnd* edit) {
  // The second press of the button closes the calendar. This works because OnKillFocus leaves the
  // window open while the pointer is over that button; otherwise the press would find it closed
  // and open it again.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    SendMessage(WM_CLOSE);
    return 0;
  }
  if (!edit || !edit->m_hWnd) return 0;
  button_ = button;
  edit_ = edit;
  // One brush for the class: the same attributes give the same class.
  static HBRUSH background = CreateSolidBrush(kLightGrey);
  LPCTSTR cls = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW, LoadCursor(nullptr, IDC_ARROW), background);
  RECT at{};
  edit->GetWindowRect(&at);
  // OnCreate runs inside this call and sets headerHeight_, which SetMonth needs further down.
  if (!CreateEx(0, cls, "", WS_POPUP | WS_BORDER, at.left, at.bottom + 1, 150, 120, edit->m_hWnd, nullptr)) return 0;

  // Room for exactly ten characters and the terminator, as in 12/25/2002; a longer text is cut.
  char text[11] = {};
  edit->GetWindowText(text, sizeof text);
  if (!text[0]) {
    selected_ = CTime::GetCurrentTime();
  } else if (!CDateEdit::ParseDate(text, selected_)) {
    ::MessageBox(edit->m_hWnd, app::kDateFormatMessage, app::kDateInputCaption, MB_ICONEXCLAMATION | MB_OK);
    return 1;
  }
  SetMonth(selected_.GetMonth(), selected_.GetYear(), TRUE);
  ShowWindow(SW_SHOW);
  SetFocus();
  return 1;
}

void CPopupCalendar::SetMonth(int month, int year, BOOL erase) {
  month_ = month;
  year_ = year;
  rows_ = static_cast<int16_t>(CalendarRows(month, year));
  cellWidth_ = 21;
  // The header takes its share of 116 pixels first: with a header of 28, five rows get 17 pixels
  // each and six rows get 14. With no rows the old height stays, which avoids a division by zero.
  if (rows_ > 0) cellHeight_ = static_cast<int16_t>((116 - headerHeight_) / rows_);
  app::fillMonthCells(month, year, cells_);
  // The old position means nothing in the new grid; OnPaint finds the selected date again.
  selectedCol_ = selectedRow_ = -1;
  if (m_hWnd) Invalidate(erase);
}

// The reverse of selectCellAt: the point returned divides back to the same column and row.
CPoint CPopupCalendar::cellCenter(int col, int row) const {
  return CPoint(col * cellWidth_ + cellWidth_ / 2, headerHeight_ + row * cellHeight_ + cellHeight_ / 2);
}

int CPopupCalendar::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  HDC dc = ::GetDC(m_hWnd);
  // The metrics are those of the font selected, so the bold one has to be in the DC before they
  // are read.
  HGDIOBJ old = SelectObject(dc, boldFont_.m_hObject);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  // Two lines of bold text, the title and the weekday initials, and two pixels for the groove.
  headerHeight_ = static_cast<int16_t>(2 * (tm.tmHeight + tm.tmExternalLeading) + 2);
  RECT client{};
  GetClientRect(&client);
  previous_.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(3, 3, 21, 16), this, app::kCalendarPreviousMonth);
  next_.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(client.right - 21, 3, client.right - 3, 16), this,
               app::kCalendarNextMonth);
  return 0;
}

void CPopupCalendar::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (!item) return;
  drawBitmap(item->hDC, id == static_cast<int>(app::kCalendarPreviousMonth) ? app::kBitmapPreviousMonth
                                                                              : app::kBitmapNextMonth,
             item->rcItem.left, item->rcItem.top);
  if (item->itemState & ODS_SELECTED) InvertRect(item->hDC, &item->rcItem);
}

void CPopupCalendar::OnPaint() {
  PAINTSTRUCT ps{};
  CDC* dc = BeginPaint(&ps);
  HDC h = dc->m_hDC;
  RECT r{};
  GetClientRect(&r);
  SetBkMode(h, TRANSPARENT);
  // A raised frame of two pixels and a groove under the header.
  for (int i = 0; i < 2; ++i) {
    line(h, r.left + i, r.bottom - 1 - i, r.left + i, r.top + i, kWhite);
    line(h, r.left + i, r.top + i, r.right - 1 - i, r.top + i, kWhite);
    line(h, r.right - 1 - i, r.top + i, r.right - 1 - i, r.bottom - 1 - i, kGrey);
    // Runs one pixel further than the top line so that the bottom right corner is drawn too.
    line(h, r.left + i, r.bottom - 1 - i, r.right - i, r.bottom - 1 - i, kGrey);
  }
  line(h, r.left + 1, headerHeight_, r.right - 3, headerHeight_, kGrey);
  line(h, r.left + 1, headerHeight_ + 1, r.right - 3, headerHeight_ + 1, kWhite);

  HGDIOBJ oldFont = SelectObject(h, boldFont_.m_hObject);
  SetTextColor(h, GetSysColor(COLOR_WINDOWTEXT));
  char title[64];
  std::snprintf(title, sizeof title, "%s %d", month_ >= 1 && month_ <= 12 ? kMonthNames[month_ - 1] : "", year_);
  SetTextAlign(h, TA_CENTER | TA_TOP);
  TextOut(h, 75, 2, title, -1);
  static const char* const kInitials[7] = {"S", "M", "T", "W", "T", "F", "S"};
  SetTextAlign(h, TA_CENTER | TA_BOTTOM);
  for (int c = 0; c < 7; ++c) TextOut(h, (2 * c + 1) * cellWidth_ / 2, headerHeight_, kInitials[c], -1);

  SelectObject(h, plainFont_.m_hObject);
  SetTextAlign(h, TA_CENTER | TA_TOP);
  app::fillMonthCells(month_, year_, cells_);
  selectedCol_ = selectedRow_ = -1;
  const app::CalendarDate sel = dateOf(selected_);
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < 7; ++col) {
      const app::DayCell& cell = cells_[col * 6 + row];
      const bool thisMonth = cell.month == month_ && cell.year == year_;
      SetTextColor(h, thisMonth ? GetSysColor(COLOR_WINDOWTEXT) : kGrey);
      char day[8];
      std::snprintf(day, sizeof day, "%d", cell.day);
      TextOut(h, (2 * col + 1) * cellWidth_ / 2, row * cellHeight_ + headerHeight_ + 3, day, -1);
      // The selected date may also be a grey day of a neighbouring month, so month and year are
      // compared as well. When it is not in the grid, the position stays -1 and no frame is drawn.
      if (cell.day == sel.day && cell.month == sel.month && cell.year == sel.year && selectedCol_ < 0) {
        selectedCol_ = col;
        selectedRow_ = row;
      }
    }
  }
  SelectObject(h, oldFont);
  SetTextAlign(h, TA_TOP);
  // Drawn after all the numbers so that no text covers it. This call is also how a date chosen by
  // key or command reaches the edit.
  if (selectedCol_ >= 0) drawFrame(dc, selectedCol_, selectedRow_, true);
  EndPaint(&ps);
}

// Without a selection (-1) this returns before touching the edit. Removing a frame draws it in the
// window's background colour. Drawing one writes selected_ to the edit, so selected_ must already
// hold the new date.
void CPopupCalendar::drawFrame(CDC* dc, int col, int row, bool on) {
  if (col < 0 || row < 0 || !dc) return;
  HDC h = dc->m_hDC;
  // Six rows make the cells low while the numbers still start 3 pixels down, so the frame reaches
  // 3 pixels further.
  const int b = rows_ == 6 ? 3 : 0;
  const int left = col * 21 + 2;
  const int right = (col + 1) * 21 - 2;
  const int top = row * cellHeight_ + 2 + headerHeight_;
  const int bottom = headerHeight_ + (row + 1) * cellHeight_ + b;
  const COLORREF dark = on ? kGrey : kLightGrey;
  const COLORREF light = on ? kWhite : kLightGrey;
  line(h, left, bottom, left, top, dark);
  line(h, left, top, right, top, dark);
  line(h, left, bottom, right, bottom, light);
  line(h, right, bottom, right, top, light);
  if (on && edit_ && edit_->m_hWnd) edit_->SetWindowText(selected_.Format("%m/%d/%Y"));
}

void CPopupCalendar::select(const app::CalendarDate& date) {
  // The old frame goes and the new one is drawn at once.
  CDC* dc = GetDC();
  // Must come before the position changes, as it erases by the old column and row.
  if (dc) drawFrame(dc, selectedCol_, selectedRow_, false);
  selected_ = timeOf(date);
  selectedCol_ = selectedRow_ = -1;
  // Only the grid on show is searched: picking a grey day frames it where it stands and does not
  // change the month.
  for (int row = 0; row < rows_ && selectedCol_ < 0; ++row)
    for (int col = 0; col < 7; ++col) {
      const app::DayCell& c = cells_[col * 6 + row];
      if (c.day == date.day && c.month == date.month && c.year == date.year) {
        selectedCol_ = col;
        selectedRow_ = row;
        break;
      }
    }
  if (dc) {
    drawFrame(dc, selectedCol_, selectedRow_, true);
    ReleaseDC(dc);
  }
}

bool CPopupCalendar::selectCellAt(CPoint point) {
  // Above the grid is outside it (the division would round it into row 0).
  if (point.y < headerHeight_ || point.x < 0 || cellWidth_ <= 0 || cellHeight_ <= 0) return false;
  const int col = point.x / cellWidth_;
  const int row = (point.y - headerHeight_) / cellHeight_;
  // Refusing the selected cell keeps a drag within one cell from redrawing the frame at every
  // mouse move.
  if (col > 6 || row >= rows_ || (col == selectedCol_ && row == selectedRow_)) return false;
  const app::DayCell& c = cells_[col * 6 + row];
  if (c.day == 0) return false;
  select(app::CalendarDate{c.year, c.month, c.day});
  return true;
}

void CPopupCalendar::OnLButtonDown(UINT, CPoint point) {
  // Only a press that changes the selection starts a drag, and only a drag closes the calendar on
  // release.
  if (!selectCellAt(point)) return;
  dragging_ = 1;
  SetCapture();
}

void CPopupCalendar::OnMouseMove(UINT, CPoint point) {
  if (dragging_) selectCellAt(point);
}

void CPopupCalendar::OnLButtonUp(UINT, CPoint) {
  if (!dragging_) return;
  dragging_ = 0;
  ::ReleaseCapture();
  // Posted, not sent, so that the window is destroyed after this handler has returned.
  PostMessage(WM_CLOSE);
}

// The selection is set first because the repaint looks it up. UpdateWindow paints at once, so the
// edit follows each key without waiting for the queue.
void CPopupCalendar::showDate(const app::CalendarDate& date) {
  selected_ = timeOf(date);
  SetMonth(date.month, date.year, TRUE);
  UpdateWindow();
}

void CPopupCalendar::OnKeyDown(UINT key, UINT, UINT) {
  switch (key) {
    case VK_RETURN:
    case VK_ESCAPE: PostMessage(WM_CLOSE); return;
    // Sent as the buttons' own commands, so keys and buttons share the handlers below.
    case VK_PRIOR: PostMessage(WM_COMMAND, app::kCalendarPreviousMonth); return;
    case VK_NEXT: PostMessage(WM_COMMAND, app::kCalendarNextMonth); return;
    case VK_HOME: PostMessage(WM_COMMAND, app::kCalendarToday); return;
    case VK_LEFT: showDate(app::addDays(dateOf(selected_), -1)); return;
    case VK_RIGHT: showDate(app::addDays(dateOf(selected_), 1)); return;
    case VK_UP: showDate(app::addDays(dateOf(selected_), -7)); return;
    case VK_DOWN: showDate(app::addDays(dateOf(selected_), 7)); return;
    default: return;
  }
}

void CPopupCalendar::OnKillFocus(CWnd*) {
  POINT p{};
  ::GetCursorPos(&p);
  HWND under = ::WindowFromPoint(p);
  // Leaves the closing to Show, which the press of this button leads to.
  if (button_ && button_->m_hWnd && under == button_->m_hWnd) return;
  POINT client = p;
  ::ScreenToClient(m_hWnd, &client);
  RECT r{};
  GetClientRect(&r);
  // Focus lost with the pointer inside the calendar usually means that one of its month buttons
  // took it, so it stays open.
  if (::PtInRect(&r, client)) return;
  PostMessage(WM_CLOSE);
}

void CPopupCalendar::OnToday() {
  showDate(dateOf(CTime::GetCurrentTime()));
  // A clicked month button holds the focus; taking it back lets the arrow keys reach OnKeyDown
  // again.
  SetFocus();
}

void CPopupCalendar::OnNextMonth() {
  showDate(app::addMonths(dateOf(selected_), 1));
  SetFocus();
}

void CPopupCalendar::OnPreviousMonth() {
  showDate(app::addMonths(dateOf(selected_), -1));
  SetFocus();
}

// ----- CDateEdit -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDateEdit, CEdit)
  ON_WM_CHAR()
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CDateEdit::OnCreate(LPCREATESTRUCT cs) {
  if (CEdit::OnCreate(cs) == -1) return -1;
  // The text is set after the base class has handled the creation, when the control can hold it.
  SetDate(CTime::GetCurrentTime());
  return 0;
}

// Default passes the message on unchanged; other characters only beep. Pasted text does not come
// through here character by character, so ParseDate still has to check everything.
void CDateEdit::OnChar(UINT ch, UINT, UINT) {
  if (ch == 8 || (ch >= '0' && ch <= '9') || ch == '/') {
    Default();
    return;
  }
  MessageBeep(0);
}

void CDateEdit::SetDate(const CTime& date) { SetWindowText(date.Format("%m/%d/%Y")); }

CTime CDateEdit::GetDate() const {
  CString text;
  GetWindowText(text);
  CTime out = CTime::GetCurrentTime();
  // A refused text gives the current time with its hours and minutes, whereas an accepted one
  // gives midnight.
  if (!ParseDate(text, out)) return CTime::GetCurrentTime();
  return out;
}

BOOL CDateEdit::ParseDate(const char* text, CTime& out) {
  if (!text || !*text) {
    out = CTime::GetCurrentTime();
    return FALSE;
  }
  int month = 0, day = 0, year = 0;
  if (!app::splitDateText(text, month, day, year)) return FALSE;
  // Catches dates of the right form that do not exist: 2/30/02 splits into 2, 30 and 2002 but is
  // refused.
  if (!app::isValidCalendarDate(month, day, year)) {
    out = CTime::GetCurrentTime();
    return FALSE;
  }
  out = CTime(year, month, day, 0, 0, 0);
  return TRUE;
}

// Static, so the owner can call it from its own draw handler. The pressed state has its own
// picture here, while the calendar's month buttons are inverted.
void CDateEdit::DrawDropButton(LPDRAWITEMSTRUCT item) {
  if (!item) return;
  drawBitmap(item->hDC, (item->itemState & ODS_SELECTED) ? app::kBitmapDropButtonPressed : app::kBitmapDropButton,
             item->rcItem.left, item->rcItem.top);
}
