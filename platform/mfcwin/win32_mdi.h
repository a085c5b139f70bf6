#pragma once
// The multiple-document interface of Win32: the "MDICLIENT" window class
// that holds a frame's child windows, activates one at a time, maximises,
// tiles and cascades them and lists them in the frame's Window menu; and
// the default procedures of the frame and of the children.
#include "platform/mfcwin/win32_menu.h"
#include "platform/wincore/window.h"

constexpr UINT WM_MDICREATE = 0x0220;
constexpr UINT WM_MDIDESTROY = 0x0221;
// WM_MDIACTIVATE (0x0222) is in message.h: to the client wParam names the
// child to activate; a child gets wParam = the one losing, lParam = the one
// gaining activation.
constexpr UINT WM_MDIRESTORE = 0x0223;
constexpr UINT WM_MDINEXT = 0x0224;
constexpr UINT WM_MDIMAXIMIZE = 0x0225;
constexpr UINT WM_MDITILE = 0x0226;
constexpr UINT WM_MDICASCADE = 0x0227;
constexpr UINT WM_MDIICONARRANGE = 0x0228;
constexpr UINT WM_MDIGETACTIVE = 0x0229;
constexpr UINT WM_MDISETMENU = 0x0230;
constexpr UINT WM_MDIREFRESHMENU = 0x0234;
constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_NCACTIVATE = 0x0086;

constexpr UINT MDITILE_VERTICAL = 0x0000;
constexpr UINT MDITILE_HORIZONTAL = 0x0001;
constexpr UINT MDITILE_SKIPDISABLED = 0x0002;
constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
};

// lParam of WM_MDICREATE; the child's CREATESTRUCT::lpCreateParams points to it.
struct MDICREATESTRUCT {
  LPCSTR szClass;
  LPCSTR szTitle;
  HANDLE hOwner;
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
};

constexpr const char* kMdiClientClass = "MDICLIENT";
// Registers "MDICLIENT" (done by the framework; harmless twice).
void AfxRegisterMDIClientClass();

LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
HWND CreateMDIWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy, HWND client,
                     HINSTANCE instance, LPARAM lParam);
// A key that Ctrl+F4 / Ctrl+F6 / Ctrl+Shift+F6 make: closes or activates
// children. TRUE when it was one.
BOOL TranslateMDISysAccel(HWND client, const MSG* msg);
