/*
 * Reads the kernel clocks for the steady clock, keeps a manual clock's wall offset, and sends the
 * tick and sleep calls to whichever clock is installed.
 */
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
  // A signal cuts the wait short; nanosleep then writes the rest into `left`, and the loop sleeps
  // just that.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int64_t SteadyClock::wallMs() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

ManualClock::ManualClock(uint64_t startMs) : now_(startMs), wallAtZero_(0) {
  // A test that never sets the wall sees the real date it runs on.
  wallAtZero_.store(SteadyClock().wallMs() - static_cast<int64_t>(startMs));
}

// Stores an offset, so the wall moves on with `now_`: at 5000 ms, setting 100 s stores 95000.
void ManualClock::setWallSeconds(int64_t seconds) { wallAtZero_.store(seconds * 1000 - static_cast<int64_t>(now_.load())); }

int64_t wallClockMs() { return currentClock().wallMs(); }

}  // namespace platform

DWORD GetTickCount() { return static_cast<DWORD>(platform::currentClock().nowMs()); }

uint64_t GetTickCount64() { return platform::currentClock().nowMs(); }

void Sleep(DWORD ms) { platform::currentClock().sleep(ms); }
