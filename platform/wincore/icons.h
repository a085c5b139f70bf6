#pragma once
// Icons, cursors and the bitmaps of the resource system as drawing-layer
// objects: LoadIcon/LoadCursor/LoadBitmap/LoadImage by module and name,
// the system's stock icons and cursors, drawing icons with their alpha,
// and the one cursor shape of the application (SetCursor).
#include "platform/wincore/gdi.h"
#include "platform/win32/resource.h"

// A window's two icons: wParam ICON_BIG or ICON_SMALL, lParam the icon;
// WM_SETICON answers the one it had, WM_GETICON the one it has. A
// minimised window is dragged as the icon WM_QUERYDRAGICON answers.
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Stock icons (LoadIcon with a null module).
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// Stock cursors (LoadCursor with a null module).
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

// LoadImage, STM_SETIMAGE and BM_SETIMAGE kinds.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;

// An icon of the module's resources ("#130", a name, MAKEINTRESOURCE), at
// its largest size; a stock icon with a null module. Null
// (ERROR_RESOURCE_NAME_NOT_FOUND) when there is none.
HICON LoadIcon(HINSTANCE module, LPCSTR name);
inline HICON LoadIconA(HINSTANCE m, LPCSTR n) { return LoadIcon(m, n); }
// Stock cursors by IDC_*; a module's cursor resource is not kept, so those
// give the arrow.
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name);
inline HCURSOR LoadCursorA(HINSTANCE m, LPCSTR n) { return LoadCursor(m, n); }
// A bitmap resource as a drawing-layer bitmap.
HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);
inline HBITMAP LoadBitmapA(HINSTANCE m, LPCSTR n) { return LoadBitmap(m, n); }
// IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR, from the module or, with
// LR_LOADFROMFILE, from a picture file (the path policy applies).
HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImageA(HINSTANCE m, LPCSTR n, UINT t, int cx, int cy, UINT f) {
  return LoadImage(m, n, t, cx, cy, f);
}
HICON CopyIcon(HICON icon);
// Stock icons and cursors stay; TRUE either way for a live handle.
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

// Draws the icon with its alpha over what the DC holds, at its own size
// (cx, cy 0) or scaled.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
// Copies of the icon's mask and colour bitmaps (the caller deletes them).
BOOL GetIconInfo(HICON icon, ICONINFO* info);

// The application's cursor: what it shows over every window of ours until
// set again (the arrow lets each widget's own shape show). Answers the
// previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display count: the cursor shows while it is >= 0.
int ShowCursor(BOOL show);

namespace platform {
// The size of an icon (0 x 0 for a bad handle).
SIZE iconSize(HICON icon);
// The stock cursor id (32512 ...) a cursor handle stands for, 0 for none.
int cursorId(HCURSOR cursor);
}  // namespace platform
