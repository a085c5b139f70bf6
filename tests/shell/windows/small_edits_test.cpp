// The filtering edits: what each lets through and refuses with which beep,
// the hour edit's times, and Enter of the quick edit going to its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/windows/small_edits.h"
#include "controls_env.h"
#include "platform/win32/message.h"

namespace {

using controlstest::ControlsTest;

// Checks the edits' filters first as plain functions and then in real windows. A character sent
// with WM_CHAR is either taken by the edit or refused with a beep, so the window tests compare the
// text and then the recorded beeps, which reading also empties. CHourEdit turns its text into a
// time of today, and CQuickEdit posts Enter to its parent, where CNoteParent records it once
// messages are pumped.
TEST(EditFilters, CharactersAcceptedAndRefused) {
  struct Case {
    UINT ch;
    bool floatEdit;  // with the text "1"
    bool numEdit;
    bool hourEdit;
  };
  // The control characters 8, 13 and 3 pass the float and number filters, so editing keys keep
  // working. The hour filter takes only 8 of them, and 127 is refused by all three.
  const Case cases[] = {
      {'0', true, true, true},  {'9', true, true, true},     {'.', true, false, false}, {':', false, false, true},
      {'-', false, false, false}, {'a', false, false, false}, {' ', false, false, false}, {'/', false, false, false},
      {8, true, true, true},    {13, true, true, false},     {3, true, true, false},    {127, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::floatEditAccepts(c.ch, "1"), c.floatEdit) << c.ch;
    EXPECT_EQ(app::numEditAccepts(c.ch), c.numEdit) << c.ch;
    EXPECT_EQ(app::hourEditAccepts(c.ch), c.hourEdit) << c.ch;
  }
  // The answer depends on the text already there: a point is fine after "1" but not after "1.5".
  EXPECT_FALSE(app::floatEditAccepts('.', "1.5")) << "one point only";
  EXPECT_TRUE(app::floatEditAccepts('7', "1.5"));
}

TEST(HourEdit, ParseTime) {
  struct Case {
    const char* text;
    bool valid;
    int hour, minute;
  };
  // An hour may be missing and counts as 0, but the colon and the minutes are required. One digit
  // is enough, 23:59 is the last time, and numbers too long for an integer are refused, not
  // wrapped.
  const Case cases[] = {
      {"23:59", true, 23, 59}, {"00:00", true, 0, 0}, {":30", true, 0, 30}, {"9:5", true, 9, 5},
      {"24:00", false, 0, 0},  {"12:60", false, 0, 0}, {"12", false, 0, 0}, {"12:", false, 0, 0},
      {"", false, 0, 0},       {"99999999999999999999:00", false, 0, 0}, {"12:99999999999999999999", false, 0, 0},
  };
  const CTime now = CTime::GetCurrentTime();
  for (const Case& c : cases) {
    // A known value goes in, so that a failed parse that still wrote something would show.
    CTime out(12345);
    EXPECT_EQ(CHourEdit::ParseTime(c.text, out), c.valid ? TRUE : FALSE) << c.text;
    if (c.valid) {
      EXPECT_EQ(out.GetHour(), c.hour) << c.text;
      EXPECT_EQ(out.GetMinute(), c.minute) << c.text;
      EXPECT_EQ(out.GetSecond(), 0);
      EXPECT_EQ(out.GetDay(), now.GetDay()) << "today";
    } else {
      EXPECT_EQ(out.GetTime(), 12345) << c.text << ": untouched";
    }
  }
}

// A parent that notes the characters posted to it.
class CNoteParent : public CWnd {
 public:
  // The character and its key data, in the order of arrival.
  std::vector<std::pair<UINT, LPARAM>> chars;

 protected:
  afx_msg LRESULT OnCharMessage(WPARAM w, LPARAM l) {
    chars.emplace_back(static_cast<UINT>(w), l);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNoteParent, CWnd)
  ON_MESSAGE(WM_CHAR, OnCharMessage)
END_MESSAGE_MAP()

class EditWindows : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "edits", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    // Drops beeps recorded before the test, so that the exact lists compared later hold only its
    // own.
    platform::takeBeeps();
  }
  void TearDown() override {
    parent_.DestroyWindow();
    ControlsTest::TearDown();
  }
  // Creates the edit under the parent and puts the caret behind the text, so typed characters are
  // appended and Backspace removes the last one.
  template <class E>
  void make(E& edit, int id, const char* text) {
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10 + id * 4, 200, 30 + id * 4), &parent_,
                            static_cast<UINT>(id)));
    edit.SetWindowText(text);
    edit.SetSel(static_cast<int>(std::string(text).size()), static_cast<int>(std::string(text).size()));
  }
  static void type(CWnd& edit, const std::string& keys) {
    // Sent straight to the edit, so the effect is there on return. The cast to unsigned char keeps
    // characters above 127 from becoming negative.
    for (char c : keys) edit.SendMessage(WM_CHAR, static_cast<unsigned char>(c), MAKELPARAM(1, 0x1C));
  }
  static std::string text(const CWnd& w) {
    CString t;
    w.GetWindowText(t);
    return std::string(static_cast<const char*>(t));
  }
  CNoteParent parent_;
};

TEST_F(EditWindows, FloatEditTakesOnePoint) {
  CFloatEdit e;
  make(e, 1, "1.5");
  type(e, ".");
  EXPECT_EQ(text(e), "1.5");
  EXPECT_EQ(platform::takeBeeps(), std::vector<UINT>{MB_ICONASTERISK});
  // The 7 is taken and the minus refused, which accounts for the single beep checked below.
  type(e, "7-");
  EXPECT_EQ(text(e), "1.57");
  type(e, "\b");
  EXPECT_EQ(text(e), "1.5");
  EXPECT_EQ(platform::takeBeeps(), std::vector<UINT>{MB_ICONASTERISK});
}

TEST_F(EditWindows, NumEditRefusesTheMinusSign) {
  CNumEdit e;
  make(e, 2, "12");
  // The minus, the space and the x are refused, three beeps. The 3 makes "123" and Backspace takes
  // it away again.
  type(e, "-3 x\b");
  EXPECT_EQ(text(e), "12");
  EXPECT_EQ(platform::takeBeeps(), (std::vector<UINT>{MB_ICONASTERISK, MB_ICONASTERISK, MB_ICONASTERISK}));
}

TEST_F(EditWindows, HourEditShowsAndReadsTimes) {
  CHourEdit e;
  make(e, 3, "");
  e.SetTime(9, 5);
  EXPECT_EQ(text(e), "09:05");
  EXPECT_EQ(e.GetTime().GetHour(), 9);
  e.SetSel(5, 5);
  // Two Backspaces turn "09:05" into "09:", the 7 is taken, and a and Tab are refused with beep
  // type 0, unlike the other two edits.
  type(e, "\b\b7a\t");
  EXPECT_EQ(text(e), "09:7");
  EXPECT_EQ(platform::takeBeeps(), (std::vector<UINT>{0, 0}));
  // The single digit is read as minute 7, not 70.
  EXPECT_EQ(e.GetTime().GetMinute(), 7);
}

TEST_F(EditWindows, QuickEditHandsEnterToItsParent) {
  CQuickEdit e;
  make(e, 4, "IBM");
  e.SendMessage(WM_CHAR, 13, MAKELPARAM(2, 0x1C));
  EXPECT_EQ(text(e), "IBM") << "not the edit's";
  EXPECT_TRUE(parent_.chars.empty()) << "posted, not sent";
  // Only pumping delivers the posted character, so the parent's list is empty before this and
  // holds one entry after it.
  platform::pumpMessages();
  ASSERT_EQ(parent_.chars.size(), 1u);
  EXPECT_EQ(parent_.chars[0].first, 13u);
  EXPECT_EQ(parent_.chars[0].second, MAKELPARAM(2, 0x1C)) << "the same repeat count and key flags";
  // Characters other than Enter stay with the edit.
  type(e, "X");
  EXPECT_EQ(text(e), "IBMX");
  EXPECT_TRUE(platform::takeBeeps().empty());
}

}  // namespace
