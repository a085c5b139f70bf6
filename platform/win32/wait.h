#pragma once
// Waiting on the user-interface thread for something that a message will
// bring (a security's request finishing, the data server coming back), with
// a cancel flag and a time-out, while the thread's messages keep running.
//
// waitUntil dispatches the calling thread's messages (on the Qt loop when
// that thread runs one, pumped otherwise) and asks the condition again
// after each one. Between messages it blocks in the loop's own wait
// (waitForMessages, message.h), which ends when a message is posted, a
// timer falls due on the installed clock, the deadline comes or Qt handled
// an event; a thread timer of the deadline's length keeps a Qt loop's wait
// bounded. It never sleeps in rounds.
// With a ManualClock (platform/win32/clock.h) the deadline passes only when
// the clock is moved, by a handler or by a test.
//
// The order of the checks is: cancel flag, condition, deadline; so a flag
// set in the same message that meets the condition answers Cancelled. A
// WM_QUIT met while waiting is posted again for the outer loop and answers
// Cancelled.
#include <cstdint>
#include <functional>

namespace platform {

enum class WaitResult { Met, Cancelled, TimedOut };

// cancel may be null (nothing cancels); timeoutMs is on the installed clock.
WaitResult waitUntil(const std::function<bool()>& condition, const bool* cancel, uint32_t timeoutMs);

const char* waitResultName(WaitResult result);

// Lets `ms` pass on the installed clock while the thread's messages and
// timers keep running: a clock that runs by itself is waited on; a manual
// clock is moved on by `ms`, each timer firing at its due time.
void waitWithYield(uint32_t ms);

}  // namespace platform
