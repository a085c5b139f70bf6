// The tool bar: rows of children with spacing, margins and gaps, hidden
// children, and the keyboard focus passed among the children.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shell/windows/bitmapbutton.h"
#include "shell/windows/toolbar.h"
#include "ids.h"
#include "test_images.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/message.h"
#include "platform/wincore/window.h"

namespace {

struct Pos {
  int x, y;
  bool operator==(const Pos&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pos& p) { return os << "(" << p.x << ", " << p.y << ")"; }

struct Child {
  int w, h;
};

struct ArrangeCase {
  const char* name;
  uint32_t style;
  int innerOffset;  // innerBevelOffset
  int hSpacing, vSpacing;
  int barWidth;
  std::vector<Child> children;
  std::vector<ToolBar::Gap> gaps;
  std::vector<Pos> expected;
};

// A parent that notes the keys that reach it.
class KeyHost : public VView {
 public:
  explicit KeyHost(const VFrame& frame) : VView(frame, nullptr) {}
  bool key(int virtualKey, char) override {
    keys.push_back(virtualKey);
    return true;
  }
  std::vector<int> keys;
};

std::vector<Pos> positions(const ToolBar& bar) {
  std::vector<Pos> out;
  for (VWindow* c : bar.children()) {
    RECT r;
    c->getRel(r);
    out.push_back({r.left, r.top});
  }
  return out;
}

class ToolBarArrange : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ToolBarArrange, PlacesTheChildrenInRows) {
  const ArrangeCase& c = GetParam();
  // Built inside a window not shown yet: every child is laid out.
  VView host(VFrame::pixels(0, 0, 300, 200), nullptr, vcl::StyleHidden);
  ToolBar bar(0, 0, 0, c.barWidth, 120, c.style, RGB(192, 192, 192), &host);
  bar.innerBevelOffset = c.innerOffset;
  bar.setHSpacing(c.hSpacing);
  bar.setVSpacing(c.vSpacing);
  std::vector<std::unique_ptr<VView>> kids;
  for (const Child& k : c.children) kids.push_back(std::make_unique<VView>(VFrame::pixels(0, 0, k.w, k.h), &bar));
  for (const ToolBar::Gap& g : c.gaps) EXPECT_EQ(bar.setGap(g.position, g.gap), 1);
  bar.arrange();
  EXPECT_EQ(positions(bar), c.expected);
  // Laying out again gives the same places (the gap records stay as set).
  bar.arrange();
  EXPECT_EQ(positions(bar), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ToolBarArrange,
    ::testing::Values(
        ArrangeCase{"ThirdButtonWraps", 0, 0, 2, 0, 50, {{20, 16}, {20, 16}, {20, 16}}, {}, {{2, 0}, {24, 0}, {2, 16}}},
        ArrangeCase{"GapWidensTheSpaceBeforeItsChild",
                    0, 0, 2, 0, 100, {{20, 16}, {20, 16}, {20, 16}}, {{1, 10}}, {{2, 0}, {34, 0}, {56, 0}}},
        ArrangeCase{"GapBeforeAWrappingChildIsVerticalSpace",
                    0, 0, 2, 0, 50, {{20, 16}, {20, 16}, {20, 16}}, {{2, 5}}, {{2, 0}, {24, 0}, {2, 21}}},
        ArrangeCase{"SecondGapRecordAfterTheFirst",
                    0, 0, 0, 0, 200, {{10, 10}, {10, 10}, {10, 10}, {10, 10}}, {{1, 4}, {3, 6}},
                    {{0, 0}, {14, 0}, {24, 0}, {40, 0}}},
        ArrangeCase{"RowsAreAsHighAsTheirTallestChild",
                    0, 0, 1, 3, 45, {{20, 10}, {20, 25}, {20, 10}}, {}, {{1, 3}, {22, 3}, {1, 31}}},
        ArrangeCase{"FirstChildWithoutMarginNeverWraps", 0, 0, 0, 0, 10, {{30, 12}, {30, 12}}, {}, {{0, 0}, {0, 12}}},
        // Outer raised bevel (1) + inner sunken bevel (1 + offset 3): margin 5.
        ArrangeCase{"MarginOfTheBevels",
                    0x048, 3, 2, 1, 60, {{20, 16}, {20, 16}, {20, 16}}, {}, {{7, 6}, {29, 6}, {7, 23}}},
        // With a margin the first child is tested too: its gap becomes space above it.
        ArrangeCase{"WithAMarginTheFirstChildIsTested", 0x008, 0, 0, 0, 20, {{30, 12}, {30, 12}}, {{0, 4}},
                    {{1, 5}, {1, 17}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolBar, SetGapForThePositionTwiceKeepsTheLastValue) {
  VView host(VFrame::pixels(0, 0, 300, 200), nullptr);
  ToolBar bar(0, 0, 0, 200, 30, 0, RGB(192, 192, 192), &host);
  VView a(VFrame::pixels(0, 0, 20, 16), &bar), b(VFrame::pixels(0, 0, 20, 16), &bar);
  bar.setGap(1, 10);
  bar.setGap(1, 3);
  ASSERT_NE(bar.gaps(), nullptr);
  ASSERT_EQ(bar.gaps()->size(), 1u);
  bar.arrange();
  EXPECT_EQ(positions(bar), (std::vector<Pos>{{0, 0}, {23, 0}}));
}

TEST(ToolBar, SpacingAnswersWhatItStores) {
  ToolBar bar;
  EXPECT_EQ(bar.getHSpacing(), 0);
  EXPECT_EQ(bar.getVSpacing(), 0);
  EXPECT_EQ(bar.gaps(), nullptr);
  EXPECT_EQ(bar.setHSpacing(4), 4);
  EXPECT_EQ(bar.setVSpacing(-2), -2);
  EXPECT_EQ(bar.getHSpacing(), 4);
  EXPECT_EQ(bar.getVSpacing(), -2);
  EXPECT_EQ(bar.style, 0x004u);
}

TEST(ToolBar, AHiddenChildTakesNoRoomWhileTheBarIsShownButKeepsItsFocusPlace) {
  KeyHost host(VFrame::pixels(0, 0, 300, 200));
  ToolBar bar(0, 0, 0, 200, 30, 0, RGB(192, 192, 192), &host);
  bar.setHSpacing(2);
  VView a(VFrame::pixels(0, 0, 20, 16), &bar), b(VFrame::pixels(0, 0, 20, 16), &bar),
      c(VFrame::pixels(0, 0, 20, 16), &bar);
  host.show();
  b.hide();
  bar.arrange();
  RECT ra, rc;
  a.getRel(ra);
  c.getRel(rc);
  EXPECT_EQ(ra.left, 2);
  EXPECT_EQ(rc.left, 24);  // where b would have been
  // A resize lays the bar out again.
  b.show();
  bar.resize(100, 30);
  RECT rb;
  b.getRel(rb);
  c.getRel(rc);
  EXPECT_EQ(rb.left, 24);
  EXPECT_EQ(rc.left, 46);
  b.hide();

  // The arrow keys do not skip it.
  SetFocus(a.hwnd());
  ASSERT_EQ(bar.focusedChild(), &a);
  EXPECT_TRUE(bar.key(0x27, 0));
  EXPECT_EQ(bar.focusedChild(), &b);
  EXPECT_TRUE(bar.key(0x27, 0));
  EXPECT_EQ(bar.focusedChild(), &c);
}

TEST(ToolBar, WithoutChildrenItTakesNeitherKeysNorTheFocus) {
  KeyHost host(VFrame::pixels(0, 0, 300, 200));
  ToolBar bar(0, 0, 0, 200, 30, 0, RGB(192, 192, 192), &host);
  EXPECT_FALSE(bar.key(0x27, 0));
  EXPECT_FALSE(bar.key('a', 'a'));
  EXPECT_FALSE(bar.takeFocus());
  EXPECT_TRUE(host.keys.empty());
}

TEST(ToolBar, ArrowsHomeAndEndMoveTheFocusRoundTheChildren) {
  KeyHost host(VFrame::pixels(0, 0, 300, 200));
  ToolBar bar(0, 0, 0, 200, 30, 0, RGB(192, 192, 192), &host);
  VView a(VFrame::pixels(0, 0, 20, 16), &bar), b(VFrame::pixels(0, 0, 20, 16), &bar),
      c(VFrame::pixels(0, 0, 20, 16), &bar);
  host.show();
  bar.arrange();
  EXPECT_TRUE(bar.takeFocus());

  // No child has the focus: any key gives it to the first.
  SetFocus(host.hwnd());
  EXPECT_TRUE(bar.key('x', 'x'));
  EXPECT_EQ(bar.focusedChild(), &a);

  struct Step {
    int key;
    VWindow* expected;
  };
  const Step steps[] = {
      {0x25, &c},  // Left on the first: the last
      {0x27, &a},  // Right on the last: the first
      {0x28, &b},  // Down
      {0x26, &a},  // Up
      {0x23, &c},  // End
      {0x24, &a},  // Home
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(bar.key(s.key, 0)) << s.key;
    EXPECT_EQ(bar.focusedChild(), s.expected) << s.key;
  }
  // Other keys go to the parent.
  EXPECT_TRUE(bar.key('q', 'q'));
  EXPECT_EQ(host.keys, std::vector<int>{'q'});
  EXPECT_EQ(bar.focusedChild(), &a);
}

TEST(ToolBar, FocusGivenToTheBarGoesToAChildAndTabLeavesForTheNeighbours) {
  // A host that notes the Tab hand-over.
  struct TabHost : VView {
    explicit TabHost(const VFrame& f) : VView(f, nullptr) {}
    bool nextChildFocus(VWindow* from) override {
      nexts.push_back(from);
      return true;
    }
    bool prevChildFocus(VWindow* from) override {
      prevs.push_back(from);
      return true;
    }
    std::vector<VWindow*> nexts, prevs;
  };
  TabHost host(VFrame::pixels(0, 0, 300, 200));
  ToolBar bar(0, 0, 0, 200, 30, 0, RGB(192, 192, 192), &host);
  VView a(VFrame::pixels(0, 0, 20, 16), &bar), b(VFrame::pixels(0, 0, 20, 16), &bar);
  host.show();
  bar.arrange();
  EXPECT_TRUE(bar.givenFocus());
  EXPECT_EQ(bar.focusedChild(), &a);
  bar.key(0x27, 0);
  ASSERT_EQ(bar.focusedChild(), &b);
  // The focus went elsewhere and comes back to the bar: the child that had it.
  SetFocus(host.hwnd());
  EXPECT_TRUE(bar.givenFocus());
  EXPECT_EQ(bar.focusedChild(), &b);

  EXPECT_TRUE(b.nextFocus());
  EXPECT_TRUE(a.prevFocus());
  EXPECT_EQ(host.nexts, std::vector<VWindow*>{&bar});
  EXPECT_EQ(host.prevs, std::vector<VWindow*>{&bar});
}

TEST(ToolBar, AChartsZoomBarHoldsItsThreeButtonsSideBySide) {
  // The corner 63 pixels left of the right edge and 19 above the bottom of
  // the chart's client area; a thin border; three buttons with the focus
  // frame, arranged while the chart is being built, before anything shows.
  VView chart(VFrame::pixels(0, 0, 320, 200), nullptr, vcl::StyleHidden);
  RECT client;
  GetClientRect(chart.hwnd(), &client);
  ToolBar bar(0, client.right - 63, client.bottom - 19, 62, 18, 0x80, RGB(0, 128, 128), &chart);
  BitmapButton in(0, 0, &bar, IDS_ZOOM_IN, "small"), out(0, 0, &bar, 0, "small"), whole(0, 0, &bar, 0, "small");
  bar.arrange();
  EXPECT_EQ(positions(bar), (std::vector<Pos>{{0, 0}, {20, 0}, {40, 0}}));
  chart.show();
  for (BitmapButton* b : {&in, &out, &whole}) b->show();
  platform::pumpMessages();
  toolbarstest::saveAndCheckNotBlank(bar.hwnd(), "chart_zoom_bar");
  // The thin border leaves a 60 x 16 client area: the buttons fill it.
  RECT inside;
  GetClientRect(bar.hwnd(), &inside);
  EXPECT_EQ(inside.right, 60);
  EXPECT_EQ(inside.bottom, 16);
  RECT r;
  whole.getRel(r);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 16);
}

}  // namespace
