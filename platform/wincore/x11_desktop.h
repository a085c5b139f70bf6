#pragma once
// The X11 half of application bars: what a window manager following the
// freedesktop window-manager hints reads from a bar's window, and what the
// shell model reads from the root window. Over xcb, on a connection the
// caller owns (the one Qt already has when the program runs on X).
//
//  - docked: _NET_WM_WINDOW_TYPE is _NET_WM_WINDOW_TYPE_DOCK, and
//    _NET_WM_STRUT / _NET_WM_STRUT_PARTIAL reserve the strip from its screen
//    edge (thickness and the span along the edge);
//  - floating, auto-hidden or removed: those three properties are deleted;
//  - topmost: _NET_WM_STATE_ABOVE, written into _NET_WM_STATE while the
//    window is not mapped, asked of the window manager with a client message
//    once it is (the manager owns the property then);
//  - the work area: _NET_WORKAREA of the current desktop, when a window
//    manager sets it;
//  - a full-screen application: _NET_ACTIVE_WINDOW has
//    _NET_WM_STATE_FULLSCREEN.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/windef.h"

struct xcb_connection_t;

namespace platform::shell {

class X11Desktop {
 public:
  X11Desktop(xcb_connection_t* connection, uint32_t root);

  // Docks `window` on the edge (ABE_*) with the strip in root coordinates.
  void dock(uint32_t window, UINT edge, const RECT& strip);
  // Clears the dock type and the struts.
  void undock(uint32_t window);
  void setAbove(uint32_t window, bool above);

  RECT screen();
  std::optional<RECT> workArea();
  bool fullScreenActive();

  // Reading properties back, for the backend and its tests.
  uint32_t atom(const char* name);
  std::vector<uint32_t> cardinals(uint32_t window, const char* property);
  // Names of the atoms an ATOM-list property holds.
  std::vector<std::string> atomNames(uint32_t window, const char* property);

 private:
  xcb_connection_t* connection_;
  uint32_t root_;
};

}  // namespace platform::shell
