/*
 * Answers a few system settings, with the drag setting in a process-wide atomic flag and the work
 * area computed by the shell model, whose screen source is installed before the first such query.
 */
#include "platform/wincore/sysparams.h"

#include <atomic>
#include <mutex>

#include "platform/win32/appbar.h"
#include "platform/wincore/screen.h"

namespace {

std::atomic<bool> dragFullWindows{true};

}  // namespace

void platform::shell::followPrimaryScreen() {
  static std::once_flag once;
  // Only the first call installs the source, so later queries cannot replace one set since. The
  // lambda asks for the size on each use and so follows an override.
  std::call_once(once, [] {
    setScreenSource([] {
      const SIZE s = platform::screenSize();
      return RECT{0, 0, s.cx, s.cy};
    });
  });
}

BOOL SystemParametersInfo(UINT action, UINT uiParam, PVOID pvParam, UINT) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (!pvParam) break;
      platform::shell::followPrimaryScreen();
      *static_cast<RECT*>(pvParam) = platform::shell::workArea();
      return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
      if (!pvParam) break;
      *static_cast<BOOL*>(pvParam) = dragFullWindows.load() ? TRUE : FALSE;
      return TRUE;
    case SPI_SETDRAGFULLWINDOWS:
      dragFullWindows = uiParam != 0;
      return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
