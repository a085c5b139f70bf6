// System settings: the metrics (the sizes that the non-client margins in
// window_geometry.cpp use), the double-click time and the system colours.
#include <iterator>

#include "platform/wincore/window_impl.h"

using namespace platform::wincore;

// In milliseconds, and the same for every user: no system setting is read.
UINT GetDoubleClickTime() { return 500; }

// Only the screen metrics are measured; the others are fixed pixel sizes. An index that is not
// listed gives 0 and sets no error.
int GetSystemMetrics(int index) {
  const QSize screen = screenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return screen.width();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return screen.height();
    // The height left under a caption of SM_CYCAPTION pixels: a screen 1080 high gives 1061. The
    // two numbers must change together.
    case SM_CYFULLSCREEN: return screen.height() - 19;
    // A maximised window pushes its 4 pixel frame (SM_CXFRAME) off the screen on both sides: 1920
    // becomes 1928.
    case SM_CXMAXIMIZED: return screen.width() + 8;
    case SM_CYMAXIMIZED: return screen.height() + 8;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION:
    case SM_CYMENU: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CMOUSEBUTTONS: return 3;
    default: return 0;
  }
}

// The position in the table is the COLOR_ index, five to a row: index 5 (COLOR_WINDOW) is the
// first entry of the second row, white. Inserting or reordering entries shifts the colours of all
// that follow.
DWORD GetSysColor(int index) {
  static const COLORREF colours[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
  };
  // The valid range is 0 to 24. The 0 for other indexes is also black, so a caller cannot tell the
  // two apart.
  if (index < 0 || index >= static_cast<int>(std::size(colours))) return 0;
  return colours[index];
}
