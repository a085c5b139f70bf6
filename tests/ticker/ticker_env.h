/*
 * A window of the shared test class clears its client area to kBack and then calls the function
 * stored in painter(). A test stores that function before paintWindow, because the window is
 * visible from its creation, and empties it before the objects it draws are gone. Expected
 * positions come from extent, which measures text with the same fonts that are built into the item
 * style.
 */
#pragma once
// A window that paints ticker rows, fixed fonts at 96 dpi, and quote items
// fed as the run time feeds them.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win32/message.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "rt/rttypes.h"
#include "ticker/tickeritems.h"
#include "ticker/tickerrows.h"

namespace tickertest {

constexpr COLORREF kBack = RGB(225, 255, 255);
constexpr COLORREF kFore = RGB(0, 0, 0);
constexpr COLORREF kGain = RGB(0, 0, 255);
constexpr COLORREF kLoss = RGB(255, 0, 0);

inline std::function<void(HDC, const RECT&)>& painter() {
  static std::function<void(HDC, const RECT&)> p;
  return p;
}

inline LRESULT paintProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT client;
    GetClientRect(h, &client);
    HBRUSH b = CreateSolidBrush(kBack);
    FillRect(dc, &client, b);
    DeleteObject(b);
    if (painter()) painter()(dc, client);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

inline HWND paintWindow(int w, int h) {
  static bool registered = false;
  // A window class can be registered under one name just once in a process, and several tests open
  // such windows.
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = paintProc;
    wc.lpszClassName = "TickerTestPaint";
    RegisterClass(&wc);
    registered = true;
  }
  return CreateWindowEx(0, "TickerTestPaint", "Ticker", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                        nullptr, nullptr);
}

// Fonts of one face at a pixel height (no smoothing: colours stay exact).
struct Fonts {
  // A negative height asks for the character height without the internal leading, so tmHeight may
  // be larger than 13.
  explicit Fonts(int height = -13, const char* face = "Courier New") {
    normal = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, DEFAULT_QUALITY, 0, face);
    bold = CreateFont(height, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, DEFAULT_QUALITY, 0, face);
  }
  ~Fonts() {
    DeleteObject(normal);
    DeleteObject(bold);
  }
  HFONT normal, bold;
};

inline void quote(ZEV_TickerSec& q, const char* symbol, double last, double prev, int flags = 0) {
  q.SetSymbol(symbol);
  q.ReqSecCallback(0, 0, RTF_LAST, RTVALUE_DOUBLE, &last);
  q.ReqSecCallback(0, 0, RTF_PREV_CLOSE, RTVALUE_DOUBLE, &prev);
  int32_t f = flags;
  q.ReqSecCallback(0, 0, RTF_BIT_FLAGS, RTVALUE_INT, &f);
}

inline SIZE extent(HFONT font, const CString& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  GdiSelection old = SelectObject(dc, font);
  SIZE s{0, 0};
  GetTextExtentPoint32(dc, text, text.GetLength(), &s);
  // The old font goes back before the DC is deleted, so the caller's font is no longer selected
  // anywhere and can be deleted later.
  SelectObject(dc, old);
  DeleteDC(dc);
  return s;
}

}  // namespace tickertest
