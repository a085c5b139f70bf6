#include "platform/win32/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace platform {

uint64_t SteadyClock::nowMs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SteadyClock::sleep(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec left{};
  left.tv_sec = static_cast<time_t>(ms / 1000);
  left.tv_nsec = static_cast<decltype(left.tv_nsec)>(ms % 1000) * 1000000;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform

DWORD GetTickCount() { return static_cast<DWORD>(platform::currentClock().nowMs()); }

uint64_t GetTickCount64() { return platform::currentClock().nowMs(); }

void Sleep(DWORD ms) { platform::currentClock().sleep(ms); }
