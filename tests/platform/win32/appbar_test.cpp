// The shell model behind SHAppBarMessage: stacking strips, the work area,
// auto-hide claims and the notifications bars get.
#include "platform/win32/appbar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Registers small message windows as bars through SHAppBarMessage, lets them reserve strips or
// claim edges, and compares the rectangles, work area and notices that result. The fixture resets
// the shell state around each test and sets a 1024 by 768 screen, which the expected coordinates
// are worked out from. A TestBar collects its notices while messages are pumped; take() pumps,
// hands them over and empties the list, so a comparison covers just what came since the previous
// take().
constexpr UINT kNotify = 0xC123;

struct Notice {
  UINT code;
  LPARAM flag;
  // Comparing whole vectors with this makes the number of notices, their order and their flags all
  // count.
  bool operator==(const Notice&) const = default;
};

// A registered bar: a message window that keeps the notifications it gets.
struct TestBar {
  std::vector<Notice> seen;
  HWND hwnd = nullptr;

  TestBar() {
    // The window procedure holds a pointer to this object, so a bar must stay at its address while
    // its window lives. Copying one would also leave two destructors owning one window.
    hwnd = platform::createMessageWindow([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == kNotify) seen.push_back({static_cast<UINT>(w), l});
      return m == WM_CLOSE ? DefWindowProc(h, m, w, l) : 0;
    });
  }
  ~TestBar() {
    // The window may already be gone: BadRequestsAreRefused destroys one by hand and sets the
    // handle to null.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  APPBARDATA data(UINT edge = ABE_TOP, RECT rc = {}, LPARAM param = 0) const {
    return APPBARDATA{sizeof(APPBARDATA), hwnd, kNotify, edge, rc, param};
  }
  // Works on a local record, so a rectangle the shell writes back is lost. Tests that need it fill
  // a record with data() and send the message themselves.
  UINT_PTR ask(DWORD message, UINT edge = ABE_TOP, RECT rc = {}, LPARAM param = 0) const {
    APPBARDATA d = data(edge, rc, param);
    return SHAppBarMessage(message, &d);
  }
  // Queries the edge from the whole screen, cuts it to `size` from the edge
  // inward and reserves it, as a docking bar does; returns the strip.
  RECT dock(UINT edge, LONG size) const {
    APPBARDATA d = data(edge, platform::shell::screen());
    SHAppBarMessage(ABM_QUERYPOS, &d);
    RECT& r = d.rc;
    // Only the inner side moves; the outer side stays where the query put it. With 30 already
    // taken at the top, the query gives top 30 and a size of 20 makes bottom 50.
    switch (edge) {
      case ABE_LEFT: r.right = r.left + size; break;
      case ABE_TOP: r.bottom = r.top + size; break;
      case ABE_RIGHT: r.left = r.right - size; break;
      case ABE_BOTTOM: r.top = r.bottom - size; break;
    }
    SHAppBarMessage(ABM_SETPOS, &d);
    // Read after ABM_SETPOS, so the caller sees the rectangle as the shell left it, not just the
    // one proposed.
    return d.rc;
  }
  std::vector<Notice> take() {
    platform::pumpMessages();
    std::vector<Notice> out;
    out.swap(seen);
    return out;
  }
};

// RECT is a plain C struct without an equality operator, so the sides are compared one by one.
bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult rectIs(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
  if (same(r, RECT{l, t, rr, b})) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rect " << r.left << "," << r.top << "," << r.right << ","
                                       << r.bottom << " expected " << l << "," << t << "," << rr << "," << b;
}

class AppBar : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::shell::reset();
    platform::shell::setScreen({0, 0, 1024, 768});
  }
  void TearDown() override { platform::shell::reset(); }
};

TEST_F(AppBar, BarsOnOneEdgeStackAndGiveTheirStripBack) {
  TestBar first, second;
  ASSERT_EQ(first.ask(ABM_NEW), TRUE);
  ASSERT_EQ(second.ask(ABM_NEW), TRUE);

  EXPECT_TRUE(rectIs(first.dock(ABE_TOP, 30), 0, 0, 1024, 30));
  EXPECT_TRUE(rectIs(platform::shell::workArea(), 0, 30, 1024, 768));
  // The second bar is told that the first one took a strip.
  EXPECT_EQ(second.take(), (std::vector<Notice>{{ABN_POSCHANGED, 0}}));
  // The bar that made the change gets no notice of it.
  EXPECT_TRUE(first.take().empty());

  APPBARDATA query = second.data(ABE_TOP, {0, 0, 1024, 768});
  ASSERT_EQ(SHAppBarMessage(ABM_QUERYPOS, &query), TRUE);
  EXPECT_TRUE(rectIs(query.rc, 0, 30, 1024, 768));
  // The strip starts where the first one ends: 30 + 20 = 50.
  EXPECT_TRUE(rectIs(second.dock(ABE_TOP, 20), 0, 30, 1024, 50));
  EXPECT_TRUE(rectIs(platform::shell::workArea(), 0, 50, 1024, 768));
  EXPECT_EQ(first.take(), (std::vector<Notice>{{ABN_POSCHANGED, 0}}));

  // The earlier bar keeps its place when it asks again.
  EXPECT_TRUE(rectIs(first.dock(ABE_TOP, 30), 0, 0, 1024, 30));
  EXPECT_TRUE(second.take().empty()) << "an unchanged strip tells nobody";

  ASSERT_EQ(first.ask(ABM_REMOVE), TRUE);
  EXPECT_EQ(second.take(), (std::vector<Notice>{{ABN_POSCHANGED, 0}}));
  // The shell does not slide the remaining strip up by itself. The notice only tells the second
  // bar, which has to dock again to reach the edge, as the next step does.
  EXPECT_TRUE(rectIs(platform::shell::workArea(), 0, 50, 1024, 768)) << "the second strip stays until it moves";
  EXPECT_TRUE(rectIs(second.dock(ABE_TOP, 20), 0, 0, 1024, 20));
  EXPECT_TRUE(rectIs(platform::shell::workArea(), 0, 20, 1024, 768));

  // Floating: an empty rectangle reserves nothing.
  EXPECT_EQ(second.ask(ABM_SETPOS, ABE_TOP, RECT{}), TRUE);
  EXPECT_TRUE(rectIs(platform::shell::workArea(), 0, 0, 1024, 768));
}

TEST_F(AppBar, EarlierStripsOnEveryEdgeCutTheProposal) {
  // A 40 pixel strip cuts its own side of the proposal, whichever edge is being queried. A right
  // strip leaves 1024 - 40 = 984, a bottom one 768 - 40 = 728.
  struct Case {
    UINT earlierEdge;
    UINT queryEdge;
    RECT expected;  // the query of the whole screen
  } cases[] = {
      {ABE_LEFT, ABE_TOP, {40, 0, 1024, 768}},     {ABE_LEFT, ABE_LEFT, {40, 0, 1024, 768}},
      {ABE_TOP, ABE_LEFT, {0, 40, 1024, 768}},     {ABE_RIGHT, ABE_BOTTOM, {0, 0, 984, 768}},
      {ABE_BOTTOM, ABE_BOTTOM, {0, 0, 1024, 728}}, {ABE_BOTTOM, ABE_RIGHT, {0, 0, 1024, 728}},
  };
  for (const Case& c : cases) {
    // The fixture set up only the first round; each later pair needs an empty screen too.
    platform::shell::reset();
    platform::shell::setScreen({0, 0, 1024, 768});
    TestBar earlier, later;
    earlier.ask(ABM_NEW);
    later.ask(ABM_NEW);
    earlier.dock(c.earlierEdge, 40);
    APPBARDATA d = later.data(c.queryEdge, {0, 0, 1024, 768});
    SHAppBarMessage(ABM_QUERYPOS, &d);
    EXPECT_TRUE(rectIs(d.rc, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
        << "earlier edge " << c.earlierEdge << ", query edge " << c.queryEdge;
  }
}

TEST_F(AppBar, FreeAreaMarginsComeFirst) {
  TestBar bar;
  bar.ask(ABM_NEW);
  platform::shell::setFreeArea({0, 25, 1024, 768});  // a panel of another program on top
  EXPECT_EQ(bar.take(), (std::vector<Notice>{{ABN_POSCHANGED, 0}}));
  // The bar stacks below the panel's margin: 25 + 30 = 55. The work area then starts under both.
  EXPECT_TRUE(rectIs(bar.dock(ABE_TOP, 30), 0, 25, 1024, 55));
  EXPECT_TRUE(rectIs(platform::shell::workArea(), 0, 55, 1024, 768));
}

TEST_F(AppBar, OneAutoHideBarPerEdge) {
  TestBar first, second;
  first.ask(ABM_NEW);
  second.ask(ABM_NEW);
  EXPECT_EQ(first.ask(ABM_SETAUTOHIDEBAR, ABE_BOTTOM, {}, TRUE), TRUE);
  EXPECT_EQ(second.ask(ABM_SETAUTOHIDEBAR, ABE_BOTTOM, {}, TRUE), FALSE);
  // The holder's window handle comes back through the integer result, and 0 means that nobody
  // holds the edge.
  EXPECT_EQ(reinterpret_cast<HWND>(second.ask(ABM_GETAUTOHIDEBAR, ABE_BOTTOM)), first.hwnd);
  EXPECT_EQ(second.ask(ABM_SETAUTOHIDEBAR, ABE_TOP, {}, TRUE), TRUE) << "another edge is free";
  EXPECT_EQ(second.ask(ABM_SETAUTOHIDEBAR, ABE_BOTTOM, {}, FALSE), FALSE) << "only the holder gives it back";

  EXPECT_EQ(first.ask(ABM_SETAUTOHIDEBAR, ABE_BOTTOM, {}, FALSE), TRUE);
  EXPECT_EQ(second.ask(ABM_GETAUTOHIDEBAR, ABE_BOTTOM), 0u);
  EXPECT_EQ(second.ask(ABM_SETAUTOHIDEBAR, ABE_BOTTOM, {}, TRUE), TRUE);

  // Removing a bar gives back its claims.
  second.ask(ABM_REMOVE);
  // The second bar held both the top and the bottom edge here, so one removal has to free two
  // claims.
  EXPECT_EQ(first.ask(ABM_GETAUTOHIDEBAR, ABE_TOP), 0u);
  EXPECT_EQ(first.ask(ABM_GETAUTOHIDEBAR, ABE_BOTTOM), 0u);
}

TEST_F(AppBar, ActivatingAnAutoHideBarBringsItToTheFront) {
  TestBar hidden, plain;
  hidden.ask(ABM_NEW);
  plain.ask(ABM_NEW);  // the newest bar is in front
  // Gives the bar's place in the stack, 0 being the front. An unregistered window gives -1, which
  // no expectation here can mistake for a place.
  auto orderOf = [](HWND h) {
    for (const auto& b : platform::shell::bars())
      if (b.hwnd == h) return b.stackOrder;
    return -1;
  };
  EXPECT_EQ(orderOf(plain.hwnd), 0);
  hidden.ask(ABM_ACTIVATE);
  EXPECT_EQ(orderOf(hidden.hwnd), 1) << "not an auto-hide bar";
  hidden.ask(ABM_SETAUTOHIDEBAR, ABE_BOTTOM, {}, TRUE);
  // The same bar stayed behind on ABM_ACTIVATE before it held an edge. With the claim made, a
  // position change is enough to bring it forward.
  hidden.ask(ABM_WINDOWPOSCHANGED);
  EXPECT_EQ(orderOf(hidden.hwnd), 0);
  EXPECT_EQ(orderOf(plain.hwnd), 1);
}

TEST_F(AppBar, StateFullScreenAndArrangingReachEveryBar) {
  TestBar a, b;
  a.ask(ABM_NEW);
  b.ask(ABM_NEW);
  EXPECT_EQ(a.ask(ABM_GETSTATE), 0u);

  platform::shell::setTaskbarState(ABS_AUTOHIDE | ABS_ALWAYSONTOP);
  platform::shell::setTaskbarState(ABS_AUTOHIDE | ABS_ALWAYSONTOP);  // no change, no notice
  EXPECT_EQ(a.ask(ABM_GETSTATE), ABS_AUTOHIDE | ABS_ALWAYSONTOP);
  platform::shell::setFullScreenApp(true);
  platform::shell::setFullScreenApp(false);
  platform::shell::windowsArranged(true);

  // Five calls give four notices, since the repeated taskbar state is silent. The flag carries the
  // on or off value, except for the state change, where it is 0 and the bar must ask with
  // ABM_GETSTATE.
  std::vector<Notice> expected{
      {ABN_STATECHANGE, 0}, {ABN_FULLSCREENAPP, TRUE}, {ABN_FULLSCREENAPP, FALSE}, {ABN_WINDOWARRANGE, TRUE}};
  EXPECT_EQ(a.take(), expected);
  EXPECT_EQ(b.take(), expected);
}

TEST_F(AppBar, ADestroyedBarIsDroppedAndItsStripFreed) {
  TestBar stays;
  auto gone = std::make_unique<TestBar>();
  gone->ask(ABM_NEW);
  stays.ask(ABM_NEW);
  gone->dock(ABE_LEFT, 50);
  stays.take();
  gone.reset();  // its window is destroyed without ABM_REMOVE
  EXPECT_TRUE(rectIs(platform::shell::workArea(), 0, 0, 1024, 768));
  ASSERT_EQ(platform::shell::bars().size(), 1u);
  // The left edge is free again, so the strip starts at 0 and not at 50.
  EXPECT_TRUE(rectIs(stays.dock(ABE_LEFT, 30), 0, 0, 30, 768));
}

TEST_F(AppBar, BadRequestsAreRefused) {
  TestBar bar, stranger, nullBar;
  ASSERT_EQ(bar.ask(ABM_NEW), TRUE);
  // The real window is destroyed before its handle is overwritten, or nothing could destroy it
  // later.
  DestroyWindow(nullBar.hwnd);
  nullBar.hwnd = nullptr;
  // The requests run while the table is being filled, in the order written, and the loop below
  // only checks the stored results. ABE_BOTTOM is 3, so 4 is the first value past the valid edges.
  struct Case {
    const char* what;
    UINT_PTR result;
  } cases[] = {
      {"registering twice", bar.ask(ABM_NEW)},
      {"a position for an unregistered window", stranger.ask(ABM_QUERYPOS, ABE_TOP, {0, 0, 10, 10})},
      {"removing an unregistered window", stranger.ask(ABM_REMOVE)},
      {"an edge past the bottom", bar.ask(ABM_SETPOS, 4, {0, 0, 10, 10})},
      {"an auto-hide claim on no edge", bar.ask(ABM_SETAUTOHIDEBAR, 7, {}, TRUE)},
      {"an unknown request", bar.ask(0x77)},
      {"a null handle", nullBar.ask(ABM_NEW)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, static_cast<UINT_PTR>(FALSE)) << c.what;

  EXPECT_EQ(SHAppBarMessage(ABM_GETSTATE, nullptr), static_cast<UINT_PTR>(FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  APPBARDATA shortRecord = bar.data();
  // Too small for an APPBARDATA, so the record is refused for its size.
  shortRecord.cbSize = 12;
  EXPECT_EQ(SHAppBarMessage(ABM_NEW, &shortRecord), static_cast<UINT_PTR>(FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

namespace {

TEST_F(AppBar, TheStripObserverSeesEveryChangeOfAStrip) {
  struct Change {
    HWND hwnd;
    UINT edge;
    RECT strip;
  };
  std::vector<Change> changes;
  platform::shell::setStripObserver(
      [&changes](HWND h, UINT edge, const RECT& strip) { changes.push_back({h, edge, strip}); });
  TestBar bar;
  bar.ask(ABM_NEW);
  bar.dock(ABE_BOTTOM, 40);
  bar.dock(ABE_BOTTOM, 40);                // unchanged: not told
  bar.ask(ABM_SETPOS, ABE_TOP, RECT{});    // floating
  bar.dock(ABE_TOP, 25);
  bar.ask(ABM_REMOVE);
  // The observer refers to the local vector, so it is taken away before that vector goes out of
  // scope.
  platform::shell::setStripObserver(nullptr);

  // The four are the bottom strip, floating, the top strip and the removal. Floating and removal
  // both report an empty strip.
  ASSERT_EQ(changes.size(), 4u);
  for (const Change& c : changes) EXPECT_EQ(c.hwnd, bar.hwnd);
  EXPECT_EQ(changes[0].edge, ABE_BOTTOM);
  // A bottom strip of 40 starts at 768 - 40 = 728.
  EXPECT_TRUE(rectIs(changes[0].strip, 0, 728, 1024, 768));
  EXPECT_TRUE(rectIs(changes[1].strip, 0, 0, 0, 0));
  EXPECT_EQ(changes[2].edge, ABE_TOP);
  EXPECT_TRUE(rectIs(changes[2].strip, 0, 0, 1024, 25));
  EXPECT_TRUE(rectIs(changes[3].strip, 0, 0, 0, 0));
}

}  // namespace
