#pragma once
// Which desktop the shell model stands on, chosen once per process and
// logged once (debugger output, "desktop shell: ...").
//
//  - X11, when Qt runs on an X display: each change of a bar's strip goes to
//    the bar's window as the dock type and struts (cleared when it floats,
//    is auto-hidden or removed), on Qt's own xcb connection; the free area is
//    the window manager's _NET_WORKAREA at start, when one sets it; the
//    full-screen flag follows the active window, looked at every 500 ms.
//    Topmost bars are WS_EX_TOPMOST windows, which Qt marks above.
//  - The model alone everywhere else (offscreen, Wayland, no display): a
//    virtual screen the size of the primary screen, or the size that
//    ZEV_SHELL_SCREEN gives ("1280x1024"). Bars start, dock and run there
//    just the same; nobody outside the process sees their strips.
namespace platform::shell {

enum class Desktop { Model, X11 };

// The first call chooses; later ones answer the same.
Desktop startDesktop();

}  // namespace platform::shell
