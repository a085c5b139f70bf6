#pragma once
// Shared pieces of the window core tests: a window class whose procedure
// records what it receives and paints its client area in its own colour.
#include <functional>
#include <string>
#include <vector>

#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

namespace wincoretest {

constexpr const char* kChildSwitch = "--wincore-child";
int childMain(int argc, char** argv);
constexpr const char* kMessageChildSwitch = "--wincore-message-child";
int messageChildMain(int argc, char** argv);

struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// The messages one test looks at, in order, and what WM_PAINT saw.
struct Journal {
  std::vector<Received> all;
  std::vector<RECT> paints;
  std::vector<BOOL> paintErase;
  // Paints with more than the window's colour (set per test).
  std::function<void(HWND, HDC, const PAINTSTRUCT&)> painter;

  std::vector<UINT> messages(HWND h, std::initializer_list<UINT> only) const;
  void clear() {
    all.clear();
    paints.clear();
    paintErase.clear();
  }
};

Journal& journal();

// A class "WincoreTest" (double clicks on, no background brush): WM_PAINT
// fills the update area with the colour kept in GWLP_USERDATA, then runs the
// journal's painter.
const char* testClass();
HWND makeWindow(DWORD style, int x, int y, int w, int h, HWND parent, COLORREF colour, int id = 0);

void fill(HDC dc, const RECT& r, COLORREF c);

}  // namespace wincoretest
