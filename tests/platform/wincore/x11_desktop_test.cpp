// The X11 half of application bars against a private Xvfb: the struts and
// window type a docked window carries, cleared when it floats; the topmost
// state; the work area and full-screen flag read from the root window.
#include "platform/wincore/x11_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/appbar.h"

namespace {

// An X server of the test's own on a display it picks itself.
class PrivateXvfb {
 public:
  PrivateXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
      xcb_disconnect(connection_);
      connection_ = nullptr;
    }
  }
  ~PrivateXvfb() {
    if (connection_) xcb_disconnect(connection_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  xcb_connection_t* connection() const { return connection_; }
  uint32_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
  uint32_t newWindow(int x, int y, int w, int h) const {
    uint32_t id = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection_);
    return id;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

#define START_XVFB(x)                                                   \
  PrivateXvfb x;                                                        \
  if (!x.connection()) GTEST_SKIP() << "Xvfb could not start (is it installed?)"

using Cards = std::vector<uint32_t>;

}  // namespace

TEST(X11Desktop, DockedWindowsCarryTheirStrutAndFloatingClearsIt) {
  START_XVFB(x);
  platform::shell::X11Desktop desktop(x.connection(), x.root());
  EXPECT_TRUE(desktop.screen().right == 1024 && desktop.screen().bottom == 768);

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
  EXPECT_FALSE(desktop.fullScreenActive());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, player, desktop.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &full);
  EXPECT_TRUE(desktop.fullScreenActive());
}
