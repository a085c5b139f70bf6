// The X11 half of application bars against a private Xvfb: the struts and
// window type a docked window carries, cleared when it floats; the topmost
// state; the work area and full-screen flag read from the root window.
#include "platform/wincore/x11_desktop.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/appbar.h"
#include "private_xvfb.h"

namespace {

// Each test starts its own X server, builds an X11Desktop on that connection and root window, and
// checks the result through window properties. The first two tests go from a call to the
// properties it leaves on a window. The last goes the other way: it publishes properties by hand
// and reads them back as a work area and a full-screen flag. The macro declares the server in the
// test's own scope, so it outlives the desktop declared after it, and since GTEST_SKIP returns at
// once, it must stand directly in a test body.
#define START_XVFB(x)   \
  wincoretest::PrivateXvfb x; \
  if (!x.connection()) GTEST_SKIP() << "Xvfb could not start (is it installed?)"

using Cards = std::vector<uint32_t>;

}  // namespace

TEST(X11Desktop, DockedWindowsCarryTheirStrutAndFloatingClearsIt) {
  START_XVFB(x);
  platform::shell::X11Desktop desktop(x.connection(), x.root());
  EXPECT_TRUE(desktop.screen().right == 1024 && desktop.screen().bottom == 768);

  // A strip's right and bottom are exclusive, while a span's end is inclusive: a top strip from 0
  // to 1024 spans 0 to 1023. Widths count from the nearest screen edge, so the bottom strip gives
  // 768 - 740 = 28 and the right one 1024 - 1000 = 24.
  struct Case {
    UINT edge;
    RECT strip;
    Cards partial;  // left right top bottom, then the spans
  } cases[] = {
      {ABE_TOP, {0, 0, 1024, 30}, {0, 0, 30, 0, 0, 0, 0, 0, 0, 1023, 0, 0}},
      {ABE_BOTTOM, {0, 740, 1024, 768}, {0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 1023}},
      {ABE_LEFT, {0, 30, 50, 740}, {50, 0, 0, 0, 30, 739, 0, 0, 0, 0, 0, 0}},
      {ABE_RIGHT, {1000, 0, 1024, 768}, {0, 24, 0, 0, 0, 0, 0, 767, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint32_t w = x.newWindow(c.strip.left, c.strip.top, c.strip.right - c.strip.left, c.strip.bottom - c.strip.top);
    desktop.dock(w, c.edge, c.strip);
    EXPECT_EQ(desktop.atomNames(w, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"});
    EXPECT_EQ(desktop.cardinals(w, "_NET_WM_STRUT_PARTIAL"), c.partial) << "edge " << c.edge;
    // The shorter property holds just the four widths, so it must equal the start of the longer
    // one.
    EXPECT_EQ(desktop.cardinals(w, "_NET_WM_STRUT"), Cards(c.partial.begin(), c.partial.begin() + 4));

    desktop.undock(w);
    EXPECT_TRUE(desktop.cardinals(w, "_NET_WM_STRUT").empty());
    EXPECT_TRUE(desktop.cardinals(w, "_NET_WM_STRUT_PARTIAL").empty());
    EXPECT_TRUE(desktop.atomNames(w, "_NET_WM_WINDOW_TYPE").empty());
  }
}

TEST(X11Desktop, TopmostStateComesAndGoes) {
  START_XVFB(x);
  platform::shell::X11Desktop desktop(x.connection(), x.root());
  uint32_t w = x.newWindow(0, 0, 100, 20);
  desktop.setAbove(w, true);
  EXPECT_EQ(desktop.atomNames(w, "_NET_WM_STATE"), std::vector<std::string>{"_NET_WM_STATE_ABOVE"});
  desktop.setAbove(w, false);
  EXPECT_TRUE(desktop.atomNames(w, "_NET_WM_STATE").empty());
}

TEST(X11Desktop, WorkAreaAndFullScreenComeFromTheRootWindow) {
  START_XVFB(x);
  platform::shell::X11Desktop desktop(x.connection(), x.root());
  EXPECT_FALSE(desktop.workArea().has_value()) << "no window manager, no work area";
  EXPECT_FALSE(desktop.fullScreenActive());

  // What a window manager would publish: two desktops, the second current.
  const uint32_t areas[8] = {0, 0, 1024, 768, 0, 24, 1024, 744};
  const uint32_t current = 1;
  xcb_connection_t* c = x.connection();
  // Eight values are two desktops of x, y, width and height. The current index counts from 0, so 1
  // picks the last four, and the bottom edge becomes 24 + 744 = 768.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), desktop.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 8,
                      areas);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), desktop.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32,
                      1, &current);
  auto area = desktop.workArea();
  ASSERT_TRUE(area.has_value());
  EXPECT_TRUE(area->left == 0 && area->top == 24 && area->right == 1024 && area->bottom == 768);

  uint32_t player = x.newWindow(0, 0, 1024, 768);
  const uint32_t full = desktop.atom("_NET_WM_STATE_FULLSCREEN");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), desktop.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                      &player);
  // Being active and as large as the screen is not enough; the flag follows the window's state
  // property.
  EXPECT_FALSE(desktop.fullScreenActive());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, player, desktop.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &full);
  EXPECT_TRUE(desktop.fullScreenActive());
}
