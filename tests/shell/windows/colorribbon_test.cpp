// Colour ribbons: children in one row or one column, the fixed gaps, the
// colour strip stretched among them, hidden children.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shell/windows/colorribbon.h"
#include "shell/windows/colorstrip.h"
#include "windows_test_util.h"

namespace {

using windowstest::Host;

// Test fixture: a ribbon with nine children created in child order, eight plain 16 x 16 views and
// one colour strip. With the default stripAt of 8 the strip comes last, so a button's index in the
// vector is also its child index. A stripAt outside 0 to 8 would leave strip null.
struct Ribbon {
  Ribbon(Host& host, int w, int h, int stripAt = 8) {
    ribbon = std::make_unique<ColorRibbon>(VFrame::pixels(0, 0, w, h), board::OuterSunken, RGB(192, 192, 192), &host);
    for (int k = 0; k < 9; ++k) {
      if (k == stripAt) {
        // The 50 x 10 size is a placeholder; the tests expect arrange to replace it.
        strip = std::make_unique<ColorStrip>(0, 0, 0, 50, 10, ribbon.get(), strip::BarStyle, 1);
        strip->setColors(strip::kFrameBarColors, 16);
      } else {
        buttons.push_back(std::make_unique<VView>(VFrame::pixels(0, 0, 16, 16), ribbon.get()));
      }
    }
  }
  RECT at(VWindow* w) const {
    RECT r{};
    w->getRel(r);
    return r;
  }
  // Declared first, so it is destroyed last: the strip and the buttons were given a raw pointer to
  // it as their parent.
  std::unique_ptr<ColorRibbon> ribbon;
  std::vector<std::unique_ptr<VView>> buttons;
  std::unique_ptr<ColorStrip> strip;
};

TEST(ColorRibbon, HorizontalRowWithGapsAndAWideStrip) {
  Host host(700, 300);
  Ribbon r(host, 520, 26);
  r.ribbon->arrange();
  EXPECT_EQ(r.ribbon->getHSpacing(), 1);
  EXPECT_EQ(r.ribbon->getVSpacing(), 2);
  // The step is the 16-pixel width plus a spacing of 1. Before the sixth child 15 more are added:
  // 85 + 17 + 15 = 117.
  const int xs[8] = {17, 34, 51, 68, 85, 117, 134, 151};
  for (int k = 0; k < 8; ++k) {
    const RECT b = r.at(r.buttons[size_t(k)].get());
    EXPECT_EQ(b.left, xs[k]) << k;
    EXPECT_EQ(b.top, 3) << k;
    EXPECT_EQ(b.right - b.left, 16) << k;
  }
  const RECT s = r.at(r.strip.get());
  // The same extra gap precedes the ninth child: 151 + 17 + 15 = 183. The strip ends at 183 + 304
  // = 487, which leaves 33 of the 520 pixels free.
  EXPECT_EQ(s.left, 183);
  EXPECT_EQ(s.top, 2);
  EXPECT_EQ(s.right - s.left, 304);
  EXPECT_EQ(s.bottom - s.top, 22);
  windowstest::settle(r.ribbon->hwnd());
  windowstest::settle(r.strip->hwnd());
  windowstest::saveAndCheck(r.ribbon->hwnd(), "colorribbon_row");
}

TEST(ColorRibbon, VerticalColumnHoldsTheStripHeightBetweenLimits) {
  Host host(100, 700);
  struct Case {
    // The strip starts at 199 and 48 pixels stay below it, so 600 gives 353. A height of 300 would
    // leave 53 and gets 208; 800 would leave 553 and gets 432. At 220 the remainder is negative,
    // -27, and the expected height is 432 as well.
    int height;
    int stripHeight;
  } cases[] = {{600, 600 - 199 - 48}, {300, 208}, {220, 432}, {800, 432}};
  for (const Case& c : cases) {
    Ribbon r(host, 26, c.height);
    r.ribbon->arrange();
    EXPECT_EQ(r.ribbon->getHSpacing(), 2);
    EXPECT_EQ(r.ribbon->getVSpacing(), 1);
    // A column has one gap more than the row, before the seventh child: 118 + 17 + 15 = 150.
    const int ys[8] = {18, 35, 52, 69, 86, 118, 150, 167};
    for (int k = 0; k < 8; ++k) {
      const RECT b = r.at(r.buttons[size_t(k)].get());
      EXPECT_EQ(b.left, 3) << k;
      EXPECT_EQ(b.top, ys[k]) << k;
    }
    const RECT s = r.at(r.strip.get());
    EXPECT_EQ(s.left, 2);
    EXPECT_EQ(s.top, 199);
    EXPECT_EQ(s.right - s.left, 24);
    EXPECT_EQ(s.bottom - s.top, c.stripHeight) << c.height;
  }
}

TEST(ColorRibbon, HiddenChildrenKeepTheirIndexButTakeNoRoomWhileShown) {
  Host host(700, 300);
  Ribbon r(host, 520, 26);
  r.buttons[2]->hide();
  r.ribbon->arrange();
  // The fourth child moves up to the third's place; the gap before the
  // sixth child stays with it.
  EXPECT_EQ(r.at(r.buttons[3].get()).left, 51);
  EXPECT_EQ(r.at(r.buttons[4].get()).left, 68);
  // The gap belongs to the child index, not to the count of shown children: 68 + 17 + 15 = 100.
  EXPECT_EQ(r.at(r.buttons[5].get()).left, 100);
  // A ribbon not shown yet lays out every child.
  r.ribbon->hide();
  r.ribbon->arrange();
  // The third child is still hidden itself, yet its place at 51 is reserved again, which puts the
  // fourth at 68.
  EXPECT_EQ(r.at(r.buttons[3].get()).left, 68);
}

}  // namespace
