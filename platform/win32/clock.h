#pragma once
// The time of the message loops. Timers, GetTickCount and Sleep read one
// process-wide clock: the monotonic clock, or a ManualClock that a test
// installs and moves by hand, so that timer logic runs without real waiting.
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
};

// The default: CLOCK_MONOTONIC.
class SteadyClock final : public Clock {
 public:
  uint64_t nowMs() const override;
  bool runsByItself() const override { return true; }
  void sleep(uint32_t ms) override;
};

// Time stands still until moved. Call it on the thread whose loop it drives.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMs = 0) : now_(startMs) {}
  uint64_t nowMs() const override { return now_.load(); }
  bool runsByItself() const override { return false; }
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

}  // namespace platform

// Milliseconds of the installed clock, wrapping like the 32-bit tick count.
DWORD GetTickCount();
uint64_t GetTickCount64();
// Blocks the thread for `ms` on the installed clock (a manual clock just
// moves on). Messages are not dispatched meanwhile.
void Sleep(DWORD ms);
