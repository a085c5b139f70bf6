// Bounded waits on the thread's message loop (pumped, no Qt loop): what a
// message brings meets the condition, a flag set by a message cancels, and
// the deadline passes only as the injected clock moves.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/wait.h"
#include "support/posted_steps.h"

namespace {

using platform::WaitResult;

// Member order matters: the clock must exist before the scope that installs it, and since members
// are destroyed in reverse, it also outlives that scope.
class Wait : public ::testing::Test {
 protected:
  platform::ManualClock clock{5'000};
  platform::ScopedClock installed{clock};
  zevtest::PostedSteps runner;
};

TEST_F(Wait, EachCaseEndsAsItsMessagesSay) {
  struct Case {
    const char* name;
    bool setsCondition;
    bool setsCancel;
    WaitResult expected;
  };
  const Case cases[] = {
      {"the condition", true, false, WaitResult::Met},
      {"the flag", false, true, WaitResult::Cancelled},
      {"both at once: the flag wins", true, true, WaitResult::Cancelled},
  };
  for (const Case& c : cases) {
    bool met = false, cancel = false;
    int ran = 0;
    // This step changes neither flag, so the wait has to go on to a second message; a count of 2
    // proves it did.
    runner.post([&] { ++ran; });
    runner.post([&] {
      ++ran;
      met = c.setsCondition;
      cancel = c.setsCancel;
    });
    EXPECT_EQ(platform::waitUntil([&] { return met; }, &cancel, 60'000), c.expected) << c.name;
    EXPECT_EQ(ran, 2) << c.name;
    EXPECT_EQ(clock.nowMs(), 5'000u) << c.name;  // no time passed
  }
}

TEST_F(Wait, TheDeadlineComesExactlyWhenTheClockReachesIt) {
  int steps = 0;
  // The second step is posted from inside the first, so the wait must look at its deadline in
  // between: 5000 + 999 = 5999 is still short of 6000, and the last millisecond reaches it.
  runner.post([&] {
    ++steps;
    clock.advance(999);  // one short of it
    runner.post([&] {
      ++steps;
      clock.advance(1);
    });
  });
  const WaitResult r = platform::waitUntil([] { return false; }, nullptr, 1'000);
  EXPECT_EQ(r, WaitResult::TimedOut);
  EXPECT_EQ(steps, 2);  // still waiting after 999 ms
  EXPECT_EQ(clock.nowMs(), 6'000u);
}

TEST_F(Wait, TimersOfTheLoopRunWhileItWaits) {
  // Static because the timer procedure is a plain function pointer and its lambda can capture
  // nothing; set again below because a static keeps its value if the test is repeated.
  static bool fired;
  fired = false;
  const UINT_PTR t = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) { fired = true; });
  runner.post([&] { clock.advance(300); });
  EXPECT_EQ(platform::waitUntil([] { return fired; }, nullptr, 1'000), WaitResult::Met);
  KillTimer(nullptr, t);
  EXPECT_EQ(clock.nowMs(), 5'300u);
}

TEST_F(Wait, AQuitEndsTheWaitAndStaysForTheOuterLoop) {
  // The wait must not swallow the quit: GetMessage returns 0 only for WM_QUIT, and wParam still
  // carries the exit code 3.
  runner.post([] { PostQuitMessage(3); });
  EXPECT_EQ(platform::waitUntil([] { return false; }, nullptr, 1'000), WaitResult::Cancelled);
  MSG m;
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Wait, AConditionAlreadyTrueOrNoTimeLeftAnswersAtOnce) {
  bool cancel = true;
  // These three calls fix the order of the checks: the cancel flag before the condition, and the
  // condition before the deadline, so a zero timeout can still be Met.
  EXPECT_EQ(platform::waitUntil([] { return true; }, nullptr, 0), WaitResult::Met);
  EXPECT_EQ(platform::waitUntil([] { return true; }, &cancel, 10), WaitResult::Cancelled);
  EXPECT_EQ(platform::waitUntil([] { return false; }, nullptr, 0), WaitResult::TimedOut);
}

}  // namespace
