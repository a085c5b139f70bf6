#pragma once
// The one screen size of the window core: what GetDeviceCaps (HORZRES,
// VERTRES, and the sizes in millimetres) and GetSystemMetrics (SM_CXSCREEN,
// SM_CYSCREEN and their kin) report, and where maximised and desktop windows
// end. It is the primary screen's size, 800 x 600 without a screen (what the
// offscreen platform reports, so that runs without a display agree).
//
// A test that needs another display (a 640 x 350 one, say) puts a size in
// for a while with ScopedScreenSize; the real size comes back when it goes.
#include "platform/win32/windef.h"

namespace platform {

SIZE screenSize();
// Makes the screen report this size; {0, 0} gives the real one again.
// Returns the previous override ({0, 0}: none).
SIZE setScreenSizeOverride(SIZE size);

class ScopedScreenSize {
 public:
  explicit ScopedScreenSize(SIZE size) : previous_(setScreenSizeOverride(size)) {}
  ~ScopedScreenSize() { setScreenSizeOverride(previous_); }
  ScopedScreenSize(const ScopedScreenSize&) = delete;
  ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

 private:
  SIZE previous_;
};

}  // namespace platform
