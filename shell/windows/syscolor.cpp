#include "shell/windows/syscolor.h"

#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

VCL_REGISTER(Color, VObject);

namespace {

bool lowResolutionDisplay() {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return false;
  const int lines = GetDeviceCaps(dc, VERTRES);
  DeleteDC(dc);
  return lines > 0 && lines < 480;
}

}  // namespace

COLORREF Color::systemColor(int index) {
  if (index < 1 || index > 19) return GetSysColor(0);
  if (index == kButtonFace || index == kButtonShadow) {
    if (lowResolutionDisplay()) return index == kButtonFace ? RGB(128, 128, 128) : RGB(64, 64, 64);
  }
  return GetSysColor(index - 1);
}
