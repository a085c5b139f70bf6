#pragma once
// Application desktop toolbars: SHAppBarMessage and the one shell model of
// this process that answers it. The model is pure geometry, no display:
//
//  - the screen (what a backend or test set, else what the window core's
//    screen source answers, else 800 x 600) and the area
//    that other programs leave free of it (the whole screen unless a window
//    manager reports a smaller work area);
//  - the taskbar's state (ABS_AUTOHIDE, ABS_ALWAYSONTOP), settable;
//  - the bars in registration order, each with the strip it reserves on its
//    edge (none while floating or auto-hidden);
//  - at most one auto-hide bar per edge;
//  - the full-screen flag.
//
// ABM_QUERYPOS and ABM_SETPOS move the proposed rectangle's sides out of the
// free area's margins and of the strips that bars registered earlier hold,
// so bars stack from the edge inward in the order they came; a later bar
// never pushes an earlier one. The work area is the free area less every
// strip.
//
// Notifications go to a bar's window as its callback message (wParam the
// ABN_ code, lParam its flag) and are posted, not sent: the shell is another
// party, and a bar that re-docks on ABN_POSCHANGED must not re-enter the
// request that caused it. ABN_POSCHANGED goes to every bar but the one
// whose strip changed; the others to every bar. A bar whose window is gone
// is dropped at the next request, as if it had sent ABM_REMOVE.
#include <functional>
#include <vector>

#include "platform/win32/windef.h"

struct APPBARDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uCallbackMessage;
  UINT uEdge;
  RECT rc;
  LPARAM lParam;
};
using PAPPBARDATA = APPBARDATA*;

constexpr DWORD ABM_NEW = 0x00;
constexpr DWORD ABM_REMOVE = 0x01;
constexpr DWORD ABM_QUERYPOS = 0x02;
constexpr DWORD ABM_SETPOS = 0x03;
constexpr DWORD ABM_GETSTATE = 0x04;
constexpr DWORD ABM_GETTASKBARPOS = 0x05;
constexpr DWORD ABM_ACTIVATE = 0x06;
constexpr DWORD ABM_GETAUTOHIDEBAR = 0x07;
constexpr DWORD ABM_SETAUTOHIDEBAR = 0x08;
constexpr DWORD ABM_WINDOWPOSCHANGED = 0x09;

constexpr UINT ABN_STATECHANGE = 0x0;
constexpr UINT ABN_POSCHANGED = 0x1;
constexpr UINT ABN_FULLSCREENAPP = 0x2;
constexpr UINT ABN_WINDOWARRANGE = 0x3;

constexpr UINT ABS_AUTOHIDE = 0x1;
constexpr UINT ABS_ALWAYSONTOP = 0x2;

constexpr UINT ABE_LEFT = 0;
constexpr UINT ABE_TOP = 1;
constexpr UINT ABE_RIGHT = 2;
constexpr UINT ABE_BOTTOM = 3;

// ABM_NEW: FALSE for a window already registered or not a window.
// ABM_REMOVE: FALSE for a window that is not registered.
// ABM_QUERYPOS / ABM_SETPOS: adjust data->rc (SETPOS then reserves it; an
//   empty rectangle reserves nothing); FALSE for a bad edge or a window that
//   is not registered.
// ABM_GETSTATE: the taskbar's ABS_ bits.
// ABM_GETAUTOHIDEBAR: the edge's auto-hide bar (as the result), else 0.
// ABM_SETAUTOHIDEBAR: lParam TRUE claims the edge (FALSE when another bar
//   holds it), FALSE gives it back (FALSE when the window did not hold it).
// ABM_ACTIVATE / ABM_WINDOWPOSCHANGED: an auto-hide bar comes to the front of
//   the model's stacking of bars.
// ABM_GETTASKBARPOS: the taskbar is the other programs' margin here, which has
//   no one rectangle: always FALSE.
// Null data or a wrong cbSize: FALSE with ERROR_INVALID_PARAMETER.
UINT_PTR SHAppBarMessage(DWORD message, PAPPBARDATA data);

namespace platform::shell {

struct Bar {
  HWND hwnd;
  UINT callbackMessage;
  UINT edge;        // of the strip (meaningless without one)
  RECT strip;       // what the bar reserves; empty: nothing
  int stackOrder;   // 0 is the front; raised by ABM_ACTIVATE for auto-hide bars
};

RECT screen();
// Sets the screen and the free area to it. Strips stay; bars are told.
void setScreen(const RECT& screen);
// Where the screen comes from while nobody set one (the window core's screen
// size); asked under the model's lock, so it must not call back here.
void setScreenSource(std::function<RECT()> source);
// What other programs leave free of the screen (a window manager's work area
// without our own strips). Bars are told when it changes.
void setFreeArea(const RECT& area);
RECT freeArea();
// The free area less every bar's strip: what SPI_GETWORKAREA answers.
RECT workArea();

UINT taskbarState();
// ABN_STATECHANGE to every bar when the state changes.
void setTaskbarState(UINT absBits);

bool fullScreenApp();
// ABN_FULLSCREENAPP with the flag to every bar when it changes.
void setFullScreenApp(bool open);

// ABN_WINDOWARRANGE to every bar (TRUE before cascading or tiling, FALSE after).
void windowsArranged(bool beginning);

// The registered bars in registration order.
std::vector<Bar> bars();
HWND autoHideBar(UINT edge);

// Called outside the model's lock whenever a bar's strip changes: the edge
// and strip it reserves now, an empty strip when it reserves nothing any more
// (floating, auto-hidden, removed, its window gone). The desktop backend
// mirrors strips to the window system through it.
void setStripObserver(std::function<void(HWND, UINT, const RECT&)> observer);

// Back to an empty model on the screen source, for tests.
void reset();

}  // namespace platform::shell
