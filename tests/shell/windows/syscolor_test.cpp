// The program's system colours on a normal display and on a 640 x 350 one,
// made for the test with the screen-size override.
#include <gtest/gtest.h>

#include <memory>

#include "platform/wincore/screen.h"
#include "platform/wincore/window.h"
#include "shell/windows/syscolor.h"

TEST(SystemColor, FollowsTheSchemeAndDarkensTheButtonGreysOnASmallDisplay) {
  struct Case {
    int index;
    LONG lines;  // the display's height
    COLORREF expected;
  };
  const Case cases[] = {
      {Color::kButtonFace, 350, RGB(128, 128, 128)},
      {Color::kButtonShadow, 350, RGB(64, 64, 64)},
      {Color::kButtonText, 350, GetSysColor(COLOR_BTNTEXT)},
      {Color::kButtonFace, 480, GetSysColor(COLOR_BTNFACE)},
      {Color::kButtonShadow, 768, GetSysColor(COLOR_BTNSHADOW)},
      {6, 350, GetSysColor(COLOR_WINDOW)},
      {0, 768, GetSysColor(COLOR_SCROLLBAR)},
      {20, 350, GetSysColor(COLOR_SCROLLBAR)},
  };
  for (const Case& c : cases) {
    platform::ScopedScreenSize display(SIZE{640, c.lines});
    EXPECT_EQ(Color::systemColor(c.index), c.expected) << "index " << c.index << " on " << c.lines << " lines";
  }
  // The real display again.
  EXPECT_EQ(Color::systemColor(Color::kButtonFace), GetSysColor(COLOR_BTNFACE));
}

TEST(SystemColor, ColorIsAClassOfTheClassLibrary) {
  ASSERT_NE(ColorCls, nullptr);
  EXPECT_STREQ(ColorCls->name(), "Color");
  EXPECT_TRUE(ColorCls->isa(VObjectCls));
  std::unique_ptr<VObject> made(Color::makeObject());
  ASSERT_NE(dynamic_cast<Color*>(made.get()), nullptr);
  EXPECT_EQ(made->iam(), ColorCls);
}
