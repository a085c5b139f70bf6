#pragma once
#include "platform/mfcwin/win32_commctrl.h"

// ----- Tool tip -------------------------------------------------------------------------
// A pop-up that shows a tool's text near the cursor once the mouse rests on
// the tool for the initial delay, relayed to it by the tool's window
// (TTM_RELAYEVENT); it hides when the mouse leaves the tool, a button is
// pressed, the automatic pop delay runs out or it is deactivated. It draws
// into its own window's image (COLOR_INFOBK, COLOR_INFOTEXT, a frame),
// wrapping at the maximum width.
constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;

constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_SUBCLASS = 0x0010;

constexpr DWORD TTDT_AUTOMATIC = 0;
constexpr DWORD TTDT_RESHOW = 1;
constexpr DWORD TTDT_AUTOPOP = 2;
constexpr DWORD TTDT_INITIAL = 3;

struct TOOLINFO {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;       // the window that holds the tool
  UINT_PTR uId;    // the tool's id, or its window with TTF_IDISHWND
  RECT rect;       // the tool's area in hwnd (not with TTF_IDISHWND)
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
};
using LPTOOLINFO = TOOLINFO*;
using TTTOOLINFO = TOOLINFO;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;      // wParam TRUE/FALSE
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;  // wParam TTDT_*, lParam milliseconds (-1: default)
constexpr UINT TTM_ADDTOOL = WM_USER + 4;       // lParam TOOLINFO*
constexpr UINT TTM_DELTOOL = WM_USER + 5;
constexpr UINT TTM_NEWTOOLRECT = WM_USER + 6;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;    // lParam MSG*
constexpr UINT TTM_GETTOOLINFO = WM_USER + 8;
constexpr UINT TTM_SETTOOLINFO = WM_USER + 9;
constexpr UINT TTM_GETTEXT = WM_USER + 11;      // lParam TOOLINFO* whose lpszText receives the text
constexpr UINT TTM_UPDATETIPTEXT = WM_USER + 12;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;  // the previous width (-1: none)
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_UPDATE = WM_USER + 29;
