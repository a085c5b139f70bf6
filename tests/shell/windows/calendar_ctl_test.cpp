// The date edit and the pop-up calendar: parsing typed dates, the month
// arithmetic, the rows of a month, and the calendar driven by mouse and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/windows/calendar_ctl.h"
#include "controls_env.h"
#include "platform/win32/message.h"

namespace {

using controlstest::ControlsTest;

// Plain numbers without any checking, so that a date can be compared and printed as a whole apart
// from its time of day. The order is year, month, day, unlike the month-first date functions
// tested below.
struct Ymd {
  int year, month, day;
  bool operator==(const Ymd&) const = default;
};
Ymd ymdOf(const CTime& t) { return {t.GetYear(), t.GetMonth(), t.GetDay()}; }

TEST(ParseDate, TypedDates) {
  // Invalid rows leave `date` empty, because the loop compares it for valid rows alone.
  struct Case {
    const char* text;
    bool valid;
    Ymd date;
  };
  // The accepted range is tried at both ends: 1/1/1970 and 1/3/2036 pass, their neighbours
  // 12/31/1969 and 1/4/2036 do not. Years of two digits count from 2000, so 35 passes as 2035 and
  // 69 fails as 2069. The last row has a number too large for an int and must be refused, not
  // wrapped into a month.
  const Case cases[] = {
      {"12/25/02", true, {2002, 12, 25}},
      {"1/5/1998", true, {1998, 1, 5}},
      {"01/01/1970", true, {1970, 1, 1}},
      {"2/29/2000", true, {2000, 2, 29}},
      {"2/29/04", true, {2004, 2, 29}},
      {"12/31/35", true, {2035, 12, 31}},
      {"1/3/2036", true, {2036, 1, 3}},  // the last date a date value holds at midnight
      {"2/30/99", false, {}},
      {"2/29/03", false, {}},
      {"2/29/2100", false, {}},
      {"13/1/99", false, {}},
      {"0/1/99", false, {}},
      {"4/31/99", false, {}},
      {"1/0/99", false, {}},
      {"1/1/69", false, {}},  // 2069
      {"12/31/1969", false, {}},
      {"1/4/2036", false, {}},
      {"1/18/2038", false, {}},
      {"1/19/2038", false, {}},
      {"99999999999999999999/1/1", false, {}},
  };
  for (const Case& c : cases) {
    // A marker that no row yields, so that it shows whether ParseDate wrote to `out`.
    CTime out(12345);
    EXPECT_EQ(CDateEdit::ParseDate(c.text, out), c.valid ? TRUE : FALSE) << c.text;
    if (c.valid) {
      EXPECT_EQ(ymdOf(out), c.date) << c.text;
      EXPECT_EQ(out.GetHour() * 3600 + out.GetMinute() * 60 + out.GetSecond(), 0) << "midnight";
    } else {
      // Just the change is checked, since the current time moves on between the call and any
      // comparison.
      EXPECT_NE(out.GetTime(), 12345) << c.text << ": an invalid date gives the current time";
    }
  }
}

TEST(ParseDate, TextsWithoutTheirPartsLeaveTheTimeAlone) {
  // Fewer than three parts means FALSE with `out` untouched, unlike a complete but impossible
  // date, which overwrites it. "12/25/" has both slashes, but its empty year still counts as
  // missing.
  for (const char* text : {"12/25", "12/25/", "12/", "1225", "/"}) {
    CTime out(12345);
    EXPECT_FALSE(CDateEdit::ParseDate(text, out)) << text;
    EXPECT_EQ(out.GetTime(), 12345) << text;
  }
  CTime out(12345);
  EXPECT_FALSE(CDateEdit::ParseDate("", out));
  EXPECT_NE(out.GetTime(), 12345) << "an empty text is the current time";
  // A null pointer is refused like an empty text; what happens to `out` is not checked here.
  EXPECT_FALSE(CDateEdit::ParseDate(nullptr, out));
}

TEST(ParseDate, FebruaryDependsOnlyOnTheParsedYear) {
  // Laying out a leap February once must not let 2/29 through in another
  // year, nor a common February keep it out of a leap year.
  EXPECT_EQ(CalendarRows(2, 2004), 5);
  // The calls alternate on purpose: February 2004 has been laid out before 2003 is parsed, and
  // March 2003 before 2004 is. A February length kept from the previous call would give the wrong
  // answer in one of the two.
  CTime out;
  EXPECT_FALSE(CDateEdit::ParseDate("2/29/03", out));
  EXPECT_EQ(CalendarRows(3, 2003), 6);
  EXPECT_TRUE(CDateEdit::ParseDate("2/29/04", out));
  // A century year is a leap year only if 400 divides it, so 1900 has 28 days and 2000 has 29.
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(2, 2003), 28);
  // A month outside the year has 0 days; it is not an error and does not wrap to January.
  EXPECT_EQ(DaysInMonth(13, 2003), 0);
}

TEST(DateFunctions, DaysOfTheYearAndWeek) {
  struct Case {
    // The fields follow the argument order of the functions: month, day, year.
    int month, day, year, dayOfYear, weekday;
  };
  // Weekdays count from Sunday as 0, so Saturday, January 1, 2000 is 6. Days of the year start at
  // 1: March 1 is 31 + 29 + 1 = 61 in 2000 and 60 in 1999.
  const Case cases[] = {
      {1, 1, 2000, 1, 6},    {3, 1, 2000, 61, 3},  {12, 31, 2000, 366, 0}, {3, 1, 1999, 60, 1},
      {12, 31, 1999, 365, 5}, {2, 1, 2009, 32, 0}, {7, 4, 1976, 186, 0},  {1, 1, 1970, 1, 4},
      {12, 25, 2002, 359, 3}, {1, 3, 2036, 3, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayOfYear(c.month, c.day, c.year), c.dayOfYear) << c.month << "/" << c.day << "/" << c.year;
    EXPECT_EQ(DayOfWeek(c.month, c.day, c.year), c.weekday) << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST(DateFunctions, RowsOfAMonth) {
  // The rows are the weekday of the 1st plus the days of the month, divided by 7 and rounded up.
  // February 2009 gives 0 + 28 = 28 and four full rows; January 2000 gives 6 + 31 = 37 and needs
  // six.
  EXPECT_EQ(CalendarRows(2, 2009), 4);   // the 1st a Sunday, 28 days
  EXPECT_EQ(CalendarRows(1, 2000), 6);   // the 1st a Saturday, 31 days
  EXPECT_EQ(CalendarRows(9, 2001), 6);   // the 1st a Saturday, 30 days
  EXPECT_EQ(CalendarRows(2, 2004), 5);   // the 1st a Sunday, 29 days
  EXPECT_EQ(CalendarRows(6, 2002), 6);
  EXPECT_EQ(CalendarRows(12, 2002), 5);

  // Seven columns of six rows, stored column by column. The step between columns stays 6 even when
  // the month fills fewer rows, so column 1, row 5 is cell 11.
  app::DayCell cells[42];
  app::fillMonthCells(1, 2000, cells);
  // `cells` is captured by reference, so the same helper reads whatever the latest fillMonthCells
  // call left there.
  auto at = [&](int col, int row) {
    const app::DayCell& c = cells[col * 6 + row];
    return Ymd{c.year, c.month, c.day};
  };
  EXPECT_EQ(at(0, 0), (Ymd{1999, 12, 26})) << "grey days of December before the 1st";
  EXPECT_EQ(at(6, 0), (Ymd{2000, 1, 1}));
  EXPECT_EQ(at(0, 1), (Ymd{2000, 1, 2}));
  // Counting along the rows, this is cell 5 * 7 + 1 = 36. Six grey days come first, so it holds
  // day 36 - 6 + 1 = 31.
  EXPECT_EQ(at(1, 5), (Ymd{2000, 1, 31}));
  EXPECT_EQ(at(2, 5), (Ymd{2000, 2, 1})) << "and of February after the last";
  EXPECT_EQ(at(6, 5), (Ymd{2000, 2, 5}));

  app::fillMonthCells(2, 2009, cells);
  EXPECT_EQ(at(0, 0), (Ymd{2009, 2, 1}));
  EXPECT_EQ(at(6, 3), (Ymd{2009, 2, 28}));
  // The array is reused, and this cell held January 23 after the first call. Day 0 therefore shows
  // that unused rows are cleared and not left as they were.
  EXPECT_EQ(cells[0 * 6 + 4].day, 0) << "no fifth row";
  app::fillMonthCells(12, 2002, cells);
  EXPECT_EQ(at(6, 4), (Ymd{2003, 1, 4})) << "January of the next year after December";
}

TEST(DateFunctions, StepsAcrossMonthsAndYears) {
  using app::CalendarDate;
  EXPECT_EQ(app::addDays({2000, 1, 1}, -1), (CalendarDate{1999, 12, 31}));
  EXPECT_EQ(app::addDays({1999, 12, 28}, 7), (CalendarDate{2000, 1, 4}));
  EXPECT_EQ(app::addDays({2000, 3, 1}, -1), (CalendarDate{2000, 2, 29}));
  // Counting back runs into a February of 28 days: day 1 - 7 + 28 = 22.
  EXPECT_EQ(app::addDays({1999, 3, 1}, -7), (CalendarDate{1999, 2, 22}));
  // Moving by months keeps the day where it can and otherwise lowers it to the last day of the
  // target month.
  EXPECT_EQ(app::addMonths({2000, 1, 31}, 1), (CalendarDate{2000, 2, 29}));
  EXPECT_EQ(app::addMonths({2000, 12, 15}, 1), (CalendarDate{2001, 1, 15}));
  EXPECT_EQ(app::addMonths({2000, 1, 15}, -1), (CalendarDate{1999, 12, 15}));
  // The same limit that ParseDate keeps for typed dates.
  EXPECT_EQ(app::lastValidDate(), (CalendarDate{2036, 1, 3}));
}

// A window with a date edit and the drop-down button beside it.
class CalendarWindow : public ControlsTest {
 protected:
  // The parent comes first because the edit and the button are its children. `calendar_` gets no
  // window here; Show makes it.
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "dates", WS_POPUP | WS_VISIBLE, 100, 100, 300, 220, nullptr, nullptr));
    ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 30), &parent_, 100));
    ASSERT_TRUE(button_.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(112, 10, 130, 23), &parent_, 101));
  }
  void TearDown() override {
    // A test may end with the calendar open or closed. An open one goes before the parent, and
    // with it the edit and button it was shown for.
    if (calendar_.m_hWnd) calendar_.DestroyWindow();
    parent_.DestroyWindow();
    ControlsTest::TearDown();
  }
  std::string editText() const {
    CString t;
    edit_.GetWindowText(t);
    return std::string(static_cast<const char*>(t));
  }
  // Sends the key straight to the calendar, so the keyboard focus does not matter. Pumping lets
  // any messages the key led to run before the caller looks at the result.
  void key(UINT vk) {
    calendar_.SendMessage(WM_KEYDOWN, vk, 0);
    platform::pumpMessages();
  }
  // A press and release at one point in the calendar's client coordinates. It does not pump
  // messages, so a caller that checks the closing has to do so itself.
  void click(CPoint p) {
    calendar_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    calendar_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }

  CWnd parent_;
  CDateEdit edit_;
  CButton button_;
  CPopupCalendar calendar_;
};

TEST_F(CalendarWindow, OpensUnderTheEditOnTheEditsMonth) {
  EXPECT_EQ(editText(), std::string(CTime::GetCurrentTime().Format("%m/%d/%Y"))) << "a new edit shows today";
  edit_.SetWindowText("1/1/2000");
  // Show works as a toggle: 1 when it opens the calendar, 0 when it closes one that is open.
  ASSERT_EQ(calendar_.Show(&button_, &edit_), 1);
  ASSERT_TRUE(calendar_.IsWindowVisible());
  CRect e, c;
  edit_.GetWindowRect(&e);
  calendar_.GetWindowRect(&c);
  EXPECT_EQ(c.left, e.left);
  // The bottom of a window rectangle is exclusive, so the extra 1 leaves one free pixel row
  // between the edit and the calendar.
  EXPECT_EQ(c.top, e.bottom + 1);
  EXPECT_EQ(c.Width(), 150);
  EXPECT_EQ(c.Height(), 120);
  EXPECT_EQ(calendar_.shownMonth(), 1);
  EXPECT_EQ(calendar_.shownYear(), 2000);
  EXPECT_EQ(calendar_.rows(), 6);
  // The height left below the header is shared among the rows by integer division. With a header
  // of 26 pixels this is 90 / 6 = 15; a remainder would go to no row.
  EXPECT_EQ(calendar_.cellHeight(), (116 - calendar_.headerHeight()) / 6);
  calendar_.UpdateWindow();
  // January 1, 2000 is a Saturday, so it stands in the last column of the first row.
  EXPECT_EQ(calendar_.selectedCol(), 6);
  EXPECT_EQ(calendar_.selectedRow(), 0);
  EXPECT_TRUE(controlstest::savedNotBlank(calendar_.m_hWnd, "popup_calendar_january_2000"));
  // A second press of the button closes it.
  EXPECT_EQ(calendar_.Show(&button_, &edit_), 0);
  platform::pumpMessages();
  EXPECT_FALSE(::IsWindow(calendar_.m_hWnd));
}

TEST_F(CalendarWindow, KeysMoveTheSelectionAcrossMonthsAndYears) {
  edit_.SetWindowText("01/01/2000");
  ASSERT_EQ(calendar_.Show(&button_, &edit_), 1);
  key(VK_LEFT);
  EXPECT_EQ(ymdOf(calendar_.selected()), (Ymd{1999, 12, 31}));
  EXPECT_EQ(calendar_.shownMonth(), 12);
  EXPECT_EQ(calendar_.shownYear(), 1999);
  EXPECT_EQ(editText(), "12/31/1999") << "the edit follows at once";
  // Down and Up move by a week, Left and Right by a day. From December 31 a week on is January 7,
  // and the shown month is no barrier.
  key(VK_DOWN);
  EXPECT_EQ(ymdOf(calendar_.selected()), (Ymd{2000, 1, 7}));
  key(VK_UP);
  key(VK_RIGHT);
  EXPECT_EQ(ymdOf(calendar_.selected()), (Ymd{2000, 1, 1}));
  // Thirty days on from January 1 gives the 31st, a day that February lacks.
  for (int i = 0; i < 30; ++i) key(VK_RIGHT);
  key(VK_NEXT);  // Page Down: the next month, the day lowered to its last
  EXPECT_EQ(ymdOf(calendar_.selected()), (Ymd{2000, 2, 29}));
  key(VK_PRIOR);
  key(VK_PRIOR);
  // Page Up twice goes from February 29 to January 29 and December 29. The 31st that was lowered
  // on the way forward is not remembered.
  EXPECT_EQ(ymdOf(calendar_.selected()), (Ymd{1999, 12, 29}));
  key(VK_HOME);
  EXPECT_EQ(ymdOf(calendar_.selected()), ymdOf(CTime::GetCurrentTime()));
  key(VK_RETURN);
  EXPECT_FALSE(::IsWindow(calendar_.m_hWnd)) << "Enter closes it";
}

TEST_F(CalendarWindow, TheMouseSelectsADayAndReleasingCloses) {
  edit_.SetWindowText("2/10/2009");
  ASSERT_EQ(calendar_.Show(&button_, &edit_), 1);
  calendar_.UpdateWindow();
  ASSERT_EQ(calendar_.rows(), 4);
  // Above the grid is outside it.
  calendar_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, calendar_.headerHeight() - 2));
  // The press above the grid has left the date from the edit in place.
  EXPECT_EQ(ymdOf(calendar_.selected()), (Ymd{2009, 2, 10}));
  // Press on the 4th, drag to the 18th, release.
  const CPoint fourth = calendar_.cellCenter(3, 0);
  // February 2009 starts on a Sunday, so column 3 holds the 4th in row 0 and, two weeks on, the
  // 18th in row 2.
  const CPoint eighteenth = calendar_.cellCenter(3, 2);
  // The press alone already selects the day and writes it to the edit; the release is needed just
  // to close.
  calendar_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(fourth.x, fourth.y));
  EXPECT_EQ(editText(), "02/04/2009");
  // The move carries MK_LBUTTON, as it does in a real drag with the button held.
  calendar_.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(eighteenth.x, eighteenth.y));
  EXPECT_EQ(editText(), "02/18/2009");
  calendar_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(eighteenth.x, eighteenth.y));
  platform::pumpMessages();
  EXPECT_FALSE(::IsWindow(calendar_.m_hWnd));
  EXPECT_EQ(ymdOf(CDateEdit().GetDate()), ymdOf(CTime::GetCurrentTime())) << "an edit without a window: today";
}

TEST_F(CalendarWindow, AGreyDaySelectsTheNeighbouringMonthsDate) {
  edit_.SetWindowText("1/15/2000");
  ASSERT_EQ(calendar_.Show(&button_, &edit_), 1);
  click(calendar_.cellCenter(0, 0));  // December 26, 1999
  // The selection takes the month and year of the grey cell, not those of the month shown.
  EXPECT_EQ(ymdOf(calendar_.selected()), (Ymd{1999, 12, 26}));
  EXPECT_EQ(editText(), "12/26/1999");
}

TEST_F(CalendarWindow, AnInvalidTextShowsTheFormatAndStaysHidden) {
  edit_.SetWindowText("2/30/99");
  // The return value is 1 although nothing becomes visible: the calendar's window exists but stays
  // hidden. That is why the next press has something to close.
  ASSERT_EQ(calendar_.Show(&button_, &edit_), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Date Input");
  EXPECT_EQ(boxes[0].text, app::kDateFormatMessage);
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
  EXPECT_TRUE(::IsWindow(calendar_.m_hWnd));
  EXPECT_FALSE(calendar_.IsWindowVisible());
  EXPECT_EQ(calendar_.Show(&button_, &edit_), 0) << "the next press closes it";
}

TEST_F(CalendarWindow, LosingTheFocusClosesUnlessOverItsButton) {
  edit_.SetWindowText("3/3/2003");
  ASSERT_EQ(calendar_.Show(&button_, &edit_), 1);
  CRect b;
  button_.GetWindowRect(&b);
  // The button's centre is in screen coordinates, which is what SetCursorPos takes. The close
  // decision depends on the real pointer, so the test has to move it.
  SetCursorPos(b.CenterPoint().x, b.CenterPoint().y);
  POINT now{};
  GetCursorPos(&now);
  // Some sessions do not let a program place the pointer. The test is then skipped, since the
  // outcome below would depend on where the pointer happens to be.
  if (now.x != b.CenterPoint().x || now.y != b.CenterPoint().y) GTEST_SKIP() << "the pointer cannot be placed here";
  calendar_.SendMessage(WM_KILLFOCUS, 0, 0);
  platform::pumpMessages();
  EXPECT_TRUE(::IsWindow(calendar_.m_hWnd)) << "over the button: the button's press closes it";
  // The parent starts at (100, 100), so the screen corner is well clear of the button.
  SetCursorPos(0, 0);
  calendar_.SendMessage(WM_KILLFOCUS, 0, 0);
  platform::pumpMessages();
  EXPECT_FALSE(::IsWindow(calendar_.m_hWnd));
}

TEST_F(CalendarWindow, TheEditTakesDigitsAndSlashesOnly) {
  edit_.SetWindowText("");
  edit_.SetFocus();
  // Called for its side effect: beeps collected so far are taken out, so that the count below
  // covers just the typed characters.
  platform::takeBeeps();
  for (char c : std::string("12/2a5/02x")) edit_.SendMessage(WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(editText(), "12/25/02");
  // One beep for each refused character, here the "a" and the "x"; the accepted ones are silent.
  EXPECT_EQ(platform::takeBeeps(), (std::vector<UINT>{0, 0}));
  // Character 8 is Backspace, which must pass the filter although it is neither digit nor slash.
  edit_.SendMessage(WM_CHAR, 8, 1);
  EXPECT_EQ(editText(), "12/25/0");
  // The time of day is lost on the way through the text. SetDate writes the year with four digits,
  // so GetDate does not depend on how short years are read.
  edit_.SetDate(CTime(2002, 12, 25, 15, 30, 0));
  EXPECT_EQ(editText(), "12/25/2002");
  EXPECT_EQ(ymdOf(edit_.GetDate()), (Ymd{2002, 12, 25}));
}

TEST_F(CalendarWindow, TheDropButtonDrawsItsPictures) {
  // Zeroed, so itemState begins as released; the second drawing changes that one field.
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_BUTTON;
  d.hwndItem = button_.m_hWnd;
  // The button's own size, 130 - 112 by 23 - 10, so its edge falls on the pixel read at (0, 0).
  d.rcItem = RECT{0, 0, 18, 13};
  CDC* dc = button_.GetDC();
  // The drawing goes straight into the button's window, where readPixel then finds it. The DC is
  // held for both drawings and released after the last read.
  d.hDC = dc->m_hDC;
  CDateEdit::DrawDropButton(&d);
  const COLORREF up = platform::readPixel(button_.m_hWnd, 0, 0);
  d.itemState = ODS_SELECTED;
  CDateEdit::DrawDropButton(&d);
  const COLORREF pressed = platform::readPixel(button_.m_hWnd, 0, 0);
  button_.ReleaseDC(dc);
  EXPECT_EQ(up, RGB(255, 255, 255)) << "a raised edge";
  EXPECT_EQ(pressed, RGB(128, 128, 128)) << "a sunken edge";
}

}  // namespace
