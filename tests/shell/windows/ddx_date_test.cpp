// The date and time field exchange of dialogs: typed dates and times, bad
// text, date values and no date.
#include "shell/windows/ddx_date.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/modal.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/window.h"

namespace {

// A plain window with one edit control, as a dialog's date field.
struct DateField {
  // Builds the field from the system's own window classes, so no dialog template is needed. The
  // exchange functions reach the edit control through the parent and its control id.
  DateField() {
    parent = CreateWindowEx(0, "Static", "dialog", 0, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id, hence the cast of kId.
    edit = CreateWindowEx(0, "Edit", "", WS_CHILD | ES_AUTOHSCROLL, 10, 10, 120, 20, parent,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
    wnd.Attach(parent);
  }
  // Detaching comes first so that the CWnd member, destroyed after this body, no longer holds the
  // handle. Destroying the parent takes the edit control with it.
  ~DateField() {
    wnd.Detach();
    DestroyWindow(parent);
  }
  static constexpr int kId = 1001;
  HWND parent = nullptr, edit = nullptr;
  CWnd wnd;
};

}  // namespace

TEST(DdxDate, ATypedDateIsExchangedAndABadOneKeepsTheDialogOnTheField) {
  DateField f;
  ASSERT_NE(f.edit, nullptr);
  std::string shown;
  // Answers the message box of a failed exchange, which would otherwise wait for a user, and keeps
  // its text. An empty shown therefore means that no box has come up.
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
    shown = r.text;
    return IDOK;
  });

  SetWindowText(f.edit, "3/15/1999");
  // TRUE copies from the control to the variable, FALSE from the variable to the control.
  CDataExchange save(&f.wnd, TRUE);
  COleDateTime value;
  DDX_DateText(&save, DateField::kId, value);
  CDataExchange load(&f.wnd, FALSE);
  // Emptied so that the text checked below must come from the load, which also pads the month:
  // 3/15/1999 returns as 03/15/1999.
  SetWindowText(f.edit, "");
  DDX_DateText(&load, DateField::kId, value);
  char text[32] = {};
  GetWindowText(f.edit, text, sizeof text);
  EXPECT_STREQ(text, "03/15/1999");
  EXPECT_TRUE(shown.empty());

  // Text that is no date fails the exchange: the value and the typed text stay.
  SetWindowText(f.edit, "15th of Smarch");
  // Holds the date of the successful exchange, to show that the failing one does not overwrite it.
  COleDateTime before = value;
  EXPECT_THROW(DDX_DateText(&save, DateField::kId, value), CUserException);
  EXPECT_EQ(static_cast<DATE>(value), static_cast<DATE>(before));
  GetWindowText(f.edit, text, sizeof text);
  EXPECT_STREQ(text, "15th of Smarch");
  EXPECT_NE(shown.find("date"), std::string::npos) << shown;
}

TEST(DdxDate, DateValuesGoThroughTheTextAndNoDateLeavesTheField) {
  DateField f;
  ASSERT_NE(f.edit, nullptr);
  platform::ScopedModalResponder answer([](const platform::ModalRequest&) -> INT_PTR { return IDOK; });
  char text[32] = {};

  SetWindowText(f.edit, "untouched");
  CDataExchange load(&f.wnd, FALSE);
  // Zero stands for no date: loading it must not write to the field, so the earlier text survives.
  DateValue none = 0;
  DDX_DateSeconds(&load, DateField::kId, none);
  GetWindowText(f.edit, text, sizeof text);
  EXPECT_STREQ(text, "untouched");

  // A Julian-form value: that day at noon.
  DateValue julian = static_cast<DateValue>(julianDay(3, 15, 1999));
  DDX_DateSeconds(&load, DateField::kId, julian);
  GetWindowText(f.edit, text, sizeof text);
  EXPECT_STREQ(text, "03/15/1999");

  CDataExchange save(&f.wnd, TRUE);
  DateValue back = 0;
  // Reads back the text that the load above left in the field. The text has no time of day, so the
  // noon is lost, and the check adds 12 * 3600 = 43200 seconds to get back to it.
  DDX_DateSeconds(&save, DateField::kId, back);
  // The typed date alone is that day at midnight.
  EXPECT_EQ(back + 43200, dateValueAtNoon(3, 15, 1999));
}

TEST(DdxTime, ATimeShowsAsHoursMinutesSecondsAndABadOneFailsTheExchange) {
  DateField f;
  ASSERT_NE(f.edit, nullptr);
  std::string shown;
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
    shown = r.text;
    return IDOK;
  });
  COleDateTime at;
  // Single digits in all three parts, so that the padding to 09:05:07 shows.
  at.SetTime(9, 5, 7);
  CDataExchange load(&f.wnd, FALSE);
  DDX_TimeText(&load, DateField::kId, at);
  char text[32] = {};
  GetWindowText(f.edit, text, sizeof text);
  EXPECT_STREQ(text, "09:05:07");

  SetWindowText(f.edit, "14:30:15");
  CDataExchange save(&f.wnd, TRUE);
  COleDateTime typed;
  DDX_TimeText(&save, DateField::kId, typed);
  EXPECT_EQ(typed.GetHour(), 14);
  EXPECT_EQ(typed.GetMinute(), 30);
  EXPECT_EQ(typed.GetSecond(), 15);
  EXPECT_TRUE(shown.empty());

  SetWindowText(f.edit, "25 o'clock");
  EXPECT_THROW(DDX_TimeText(&save, DateField::kId, typed), CUserException);
  EXPECT_EQ(shown, "Please enter a date and/or time.");
  // The hour is still that of 14:30:15, so the failed exchange left the value alone.
  EXPECT_EQ(typed.GetHour(), 14);
}
