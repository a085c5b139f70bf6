// A bar of the window core docked through SHAppBarMessage reserves its strip
// on the X display: its window carries the dock type and struts, and
// floating takes them away again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/appbar.h"
#include "platform/wincore/desktop.h"
#include "platform/wincore/window.h"
#include "platform/wincore/x11_desktop.h"
#include "x11_test.h"

namespace {

LRESULT barProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// The top-level windows of the display that are marked as docks.
std::vector<uint32_t> docks(platform::shell::X11Desktop& desktop, xcb_connection_t* c, uint32_t root) {
  std::vector<uint32_t> out;
  // Only direct children of the root are looked at, so a marked window nested deeper is not
  // listed.
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    auto type = desktop.atomNames(kids[i], "_NET_WM_WINDOW_TYPE");
    // The whole list must match: a window naming a second type beside the dock type is not
    // counted.
    if (type == std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"}) out.push_back(kids[i]);
  }
  // kids points into the reply's own memory, so the reply is freed only after the loop.
  std::free(tree);
  return out;
}

}  // namespace

TEST(DesktopX11, ADockedBarReservesItsStripOnTheDisplay) {
  wincoretest::PrivateXvfb* x = x11test::xvfb();
  if (!x) GTEST_SKIP() << "Xvfb could not start (is it installed?)";
  ASSERT_EQ(platform::shell::startDesktop(), platform::shell::Desktop::X11);
  const RECT screen = platform::shell::screen();
  EXPECT_TRUE(screen.right == 1024 && screen.bottom == 768) << "the display's size";

  WNDCLASS wc{};
  wc.lpfnWndProc = barProc;
  wc.lpszClassName = "X11TestBar";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND bar = CreateWindowEx(WS_EX_TOOLWINDOW, "X11TestBar", "bar", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 30, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  APPBARDATA d{sizeof(APPBARDATA), bar, WM_APP, ABE_TOP, {0, 0, 1024, 768}, 0};
  ASSERT_EQ(SHAppBarMessage(ABM_NEW, &d), TRUE);
  SHAppBarMessage(ABM_QUERYPOS, &d);
  // The query may have changed the rectangle, so the 30-pixel height is measured from the top it
  // left.
  d.rc.bottom = d.rc.top + 30;
  ASSERT_EQ(SHAppBarMessage(ABM_SETPOS, &d), TRUE);

  // Reads back over the test's own connection, so the values come from the display and not from
  // the bar's state.
  platform::shell::X11Desktop reader(x->connection(), x->root());
  std::vector<uint32_t> found = docks(reader, x->connection(), x->root());
  ASSERT_EQ(found.size(), 1u);
  // The order is left, right, top, bottom: a bar at the top edge fills only the third value.
  EXPECT_EQ(reader.cardinals(found[0], "_NET_WM_STRUT"), (std::vector<uint32_t>{0, 0, 30, 0}));
  // After the four widths come start and end pairs for each edge. The top pair is 0 to 1023, since
  // the end is inclusive on a 1024-pixel screen.
  EXPECT_EQ(reader.cardinals(found[0], "_NET_WM_STRUT_PARTIAL"),
            (std::vector<uint32_t>{0, 0, 30, 0, 0, 0, 0, 0, 0, 1023, 0, 0}));

  d.rc = RECT{};  // floating
  SHAppBarMessage(ABM_SETPOS, &d);
  // The property must read back as no values at all; four zeros would fail here.
  EXPECT_TRUE(reader.cardinals(found[0], "_NET_WM_STRUT").empty());
  EXPECT_TRUE(docks(reader, x->connection(), x->root()).empty());
  SHAppBarMessage(ABM_REMOVE, &d);
  DestroyWindow(bar);
}
