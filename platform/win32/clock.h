#pragma once
// The time of the message loops. Timers, GetTickCount and Sleep read one
// process-wide clock: the monotonic clock, or a ManualClock that a test
// installs and moves by hand, so that timer logic runs without real waiting.
//
// The same clock gives the wall time (wallClockSeconds: seconds since 1970),
// which dates, times of day, due rules and log stamps read. The steady clock
// answers the system's real time; a ManualClock starts at the real time of
// its construction (or the moment setWallSeconds gives) and moves with its
// monotonic time, so a test that advances it by a minute sees the minute
// pass on the wall too.
#include <atomic>
#include <cstdint>

#include "platform/win32/types.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic scale.
  virtual uint64_t nowMs() const = 0;
  // True when time passes by itself, so a loop may wait for a due timer.
  virtual bool runsByItself() const = 0;
  // Lets `ms` pass on this clock without running any message loop.
  virtual void sleep(uint32_t ms) = 0;
  // Milliseconds since 1970-01-01 UTC.
  virtual int64_t wallMs() const = 0;
};

// The default: CLOCK_MONOTONIC.
class SteadyClock final : public Clock {
 public:
  uint64_t nowMs() const override;
  bool runsByItself() const override { return true; }
  void sleep(uint32_t ms) override;
  int64_t wallMs() const override;  // CLOCK_REALTIME
};

// Time stands still until moved. Call it on the thread whose loop it drives.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMs = 0);
  uint64_t nowMs() const override { return now_.load(); }
  bool runsByItself() const override { return false; }
  int64_t wallMs() const override { return wallAtZero_.load() + static_cast<int64_t>(now_.load()); }
  // The wall time now, in seconds since 1970; it moves on with the clock.
  void setWallSeconds(int64_t seconds);
  // Sleep moves the time on, as a busy thread would see it.
  void sleep(uint32_t ms) override { skip(ms); }

  // Lets `ms` pass while the calling thread's loop runs: every timer that
  // falls due runs at its due time, in order, each step after the messages
  // ready at that time (those posted by a handler included). Only pumps
  // when this clock is the installed one.
  void advance(uint64_t ms);
  // Moves the time on without running anything, as when a handler keeps the
  // thread busy; due timers then fire once at the next pump.
  void skip(uint64_t ms);

 private:
  std::atomic<uint64_t> now_;
  std::atomic<int64_t> wallAtZero_;  // the wall time at monotonic 0
};

// The installed clock (the steady clock unless a test set another).
Clock& currentClock();
// Installs a clock (null: the steady clock) and returns the previous one.
// Running timers keep the time they have left.
Clock* setClock(Clock* clock);

class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) : previous_(setClock(&clock)) {}
  ~ScopedClock() { setClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// The wall time of the installed clock.
int64_t wallClockMs();
inline int64_t wallClockSeconds() { return wallClockMs() / 1000; }

}  // namespace platform

// Milliseconds of the installed clock, wrapping like the 32-bit tick count.
DWORD GetTickCount();
uint64_t GetTickCount64();
// Blocks the thread for `ms` on the installed clock (a manual clock just
// moves on). Messages are not dispatched meanwhile.
void Sleep(DWORD ms);
