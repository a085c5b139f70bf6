/*
 * Starts an Xvfb child process, reads the display number it chose from a pipe and opens an xcb
 * connection to that display. Construction does all the work and reports failure only by leaving
 * connection() null, so a test checks that before it calls root() or newWindow(). The destructor
 * disconnects first, then ends and reaps the server.
 */
#pragma once
// An X server of a test's own (Xvfb on a display it picks itself, through
// -displayfd), with an xcb connection to it. No window manager runs there.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <string>

namespace wincoretest {

class PrivateXvfb {
 public:
  PrivateXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The write end stays open across exec, and its number is handed over as the -displayfd
      // argument.
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // With the parent's copy closed, a child that exits early ends the read at once instead of
    // using up the poll timeout.
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // Each byte may take up to ten seconds; "99" and a newline give the display ":99".
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    connection_ = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that object must still be released.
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
  const std::string& display() const { return display_; }
  xcb_connection_t* connection() const { return connection_; }
  uint32_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
  uint32_t newWindow(int x, int y, int w, int h) const {
    uint32_t id = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // xcb buffers requests, so without the flush the server might not yet know the window when the
    // id is used. The window is created but not mapped.
    xcb_flush(connection_);
    return id;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace wincoretest
