// The tool tip control on a manual clock: when its pop-up shows and goes
// (the delays, a button, leaving the tool, deactivation), what it draws, and
// how the maximum width wraps its text.
#include <gtest/gtest.h>

#include <string>

#include "platform/mfcwin/afx_tooltip.h"
#include "platform/win32/clock.h"
#include "support/pictures.h"

namespace {

class ToolTip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "tools", WS_POPUP | WS_VISIBLE, 100, 100, 300, 100, nullptr, nullptr));
    ASSERT_TRUE(tip.Create(&owner, TTS_ALWAYSTIP));
    const RECT left{0, 0, 100, 100}, right{150, 0, 300, 100};
    ASSERT_TRUE(tip.AddTool(&owner, "Left tool", &left, 1));
    ASSERT_TRUE(tip.AddTool(&owner, "Right tool", &right, 2));
    tip.SetDelayTime(TTDT_INITIAL, 400);
    tip.SetDelayTime(TTDT_RESHOW, 80);
    tip.SetDelayTime(TTDT_AUTOPOP, 3000);
  }
  void TearDown() override {
    tip.DestroyWindow();
    owner.DestroyWindow();
  }
  // The owner's mouse message at (x, y), relayed as its window would.
  void relay(UINT message, int x, int y) {
    POINT screen{x, y};
    owner.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    MSG m{};
    m.hwnd = owner.m_hWnd;
    m.message = message;
    m.lParam = MAKELPARAM(x, y);
    tip.RelayEvent(&m);
  }
  bool shown() const { return ::IsWindowVisible(tip.m_hWnd) != FALSE; }
  std::string tipText() {
    // The tool under the mouse is the one the pop-up draws.
    CString left, right;
    tip.GetText(left, &owner, 1);
    tip.GetText(right, &owner, 2);
    return std::string(left) + "|" + std::string(right);
  }
  platform::ManualClock clock{1000};
  platform::ScopedClock use{clock};
  CWnd owner;
  CToolTipCtrl tip;
};

TEST_F(ToolTip, TheDelaysDecideWhenItShowsAndGoes) {
  // (what happens, time that passes, whether the pop-up shows after it)
  struct Step {
    const char* what;
    UINT message;
    int x;
    int ms;
    bool shown;
  };
  const Step steps[] = {
      {"rest on the left tool", WM_MOUSEMOVE, 20, 399, false},
      {"the initial delay is over", 0, 0, 1, true},
      {"the right tool: the reshow delay", WM_MOUSEMOVE, 200, 79, false},
      {"reshown", 0, 0, 1, true},
      {"the automatic pop", 0, 0, 3000, false},
      {"moving on the same tool waits again", WM_MOUSEMOVE, 210, 400, true},
      {"a button hides it", WM_LBUTTONDOWN, 210, 0, false},
      {"between the tools: nothing", WM_MOUSEMOVE, 120, 1000, false},
      {"back on the left tool", WM_MOUSEMOVE, 30, 400, true},
  };
  for (const Step& s : steps) {
    if (s.message) relay(s.message, s.x, 50);
    clock.advance(static_cast<uint32_t>(s.ms));
    EXPECT_EQ(shown(), s.shown) << s.what;
  }
  EXPECT_EQ(tip.GetDelayTime(TTDT_RESHOW), 80);
  EXPECT_EQ(tipText(), "Left tool|Right tool");
}

TEST_F(ToolTip, DeactivatedItNeverShows) {
  tip.Activate(FALSE);
  relay(WM_MOUSEMOVE, 20, 50);
  clock.advance(2000);
  EXPECT_FALSE(shown());
  tip.Activate(TRUE);
  relay(WM_MOUSEMOVE, 25, 50);
  clock.advance(400);
  EXPECT_TRUE(shown());
  tip.Activate(FALSE);
  EXPECT_FALSE(shown()) << "deactivating hides a shown tip";
}

TEST_F(ToolTip, ItDrawsItsTextAndWrapsAtTheMaximumWidth) {
  const char* longText = "Intl Business Machines rose on heavy volume after the close";
  tip.UpdateTipText(longText, &owner, 1);
  struct Case {
    int maxWidth;
    const char* name;
  };
  int oneLineHeight = 0;
  for (const Case& c : {Case{-1, "tooltip_one_line"}, Case{120, "tooltip_wrapped"}}) {
    tip.SetMaxTipWidth(c.maxWidth);
    relay(WM_MOUSEMOVE, 120, 50);  // off, then on: a fresh wait
    clock.advance(1000);
    relay(WM_MOUSEMOVE, 20, 50);
    clock.advance(400);
    ASSERT_TRUE(shown()) << c.name;
    ::UpdateWindow(tip.m_hWnd);
    zevtest::Picture p = zevtest::saveWindowPicture(tip.m_hWnd, c.name);
    ASSERT_FALSE(p.empty()) << p.error;
    // Its frame and text in the info colours on the info background.
    EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, p.width, 1}, ::GetSysColor(COLOR_INFOTEXT), p.width - 2)) << c.name;
    EXPECT_TRUE(zevtest::holds(p, RECT{3, 3, p.width - 3, p.height - 3}, ::GetSysColor(COLOR_INFOBK), 100));
    EXPECT_TRUE(zevtest::holds(p, RECT{3, 3, p.width - 3, p.height - 3}, ::GetSysColor(COLOR_INFOTEXT), 40));
    if (c.maxWidth < 0) {
      oneLineHeight = p.height;
      EXPECT_GT(p.width, 200) << "one line as wide as its text";
    } else {
      EXPECT_LE(p.width, c.maxWidth + 6) << "no wider than the maximum and its margins";
      EXPECT_GE(p.height, 2 * oneLineHeight - 6) << "wrapped onto more lines";
      // Text on the second line too.
      EXPECT_TRUE(zevtest::holds(p, RECT{3, oneLineHeight - 3, p.width - 3, p.height - 3},
                                 ::GetSysColor(COLOR_INFOTEXT), 20));
    }
  }
}

}  // namespace
