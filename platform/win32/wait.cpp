#include "platform/win32/wait.h"

#include <optional>

#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"

namespace platform {

namespace {

// The deadline's timer only wakes the loop; the clock says when it is over.
void deadlineTick(HWND, UINT, UINT_PTR, DWORD) {}

}  // namespace

WaitResult waitUntil(const std::function<bool()>& condition, const bool* cancel, uint32_t timeoutMs) {
  auto check = [&]() -> std::optional<WaitResult> {
    if (cancel && *cancel) return WaitResult::Cancelled;
    if (condition && condition()) return WaitResult::Met;
    return std::nullopt;
  };
  if (auto r = check()) return *r;
  Clock& clock = currentClock();
  const uint64_t deadline = clock.nowMs() + timeoutMs;
  if (timeoutMs == 0) return WaitResult::TimedOut;
  const UINT_PTR timer = SetTimer(nullptr, 0, timeoutMs, &deadlineTick);
  WaitResult result = WaitResult::TimedOut;
  for (;;) {
    if (auto r = check()) {
      result = *r;
      break;
    }
    if (currentClock().nowMs() >= deadline) break;
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Back to the checks after every wake: the clock may have passed the
      // deadline inside a handler that pumped the deadline's timer itself.
      waitForMessages(deadline);
      continue;
    }
    if (m.message == WM_QUIT) {
      // The application is ending: its loop gets the quit again.
      PostQuitMessage(static_cast<int>(m.wParam));
      result = WaitResult::Cancelled;
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (timer) KillTimer(nullptr, timer);
  return result;
}

void waitWithYield(uint32_t ms) {
  if (auto* manual = dynamic_cast<ManualClock*>(&currentClock())) {
    manual->advance(ms);
    return;
  }
  waitUntil({}, nullptr, ms);
}

const char* waitResultName(WaitResult result) {
  switch (result) {
    case WaitResult::Met: return "Met";
    case WaitResult::Cancelled: return "Cancelled";
    case WaitResult::TimedOut: return "TimedOut";
  }
  return "?";
}

}  // namespace platform
