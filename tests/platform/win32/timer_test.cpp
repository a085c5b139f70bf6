// Timers on the injectable clock: thread and window timers, kills in call-
// backs, late timers.
#include "platform/win32/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/clock.h"

namespace {

// Timer procedures have no user value: they report here.
std::vector<std::string>* events = nullptr;

void note(const std::string& e) { events->push_back(e); }

void replay(HWND, UINT msg, UINT_PTR, DWORD time) {
  EXPECT_EQ(msg, WM_TIMER);
  EXPECT_EQ(time, GetTickCount());
  note("T" + std::to_string(time));
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override { events = &log; }
  void TearDown() override {
    for (HWND h : windows) DestroyWindow(h);
    events = nullptr;
  }
  // A window that notes its messages as "name:wParam" and WM_TIMER as
  // "name@time".
  HWND window(const std::string& name) {
    HWND h = platform::createMessageWindow([name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_TIMER)
        note(name + "#" + std::to_string(w) + "@" + std::to_string(GetTickCount()));
      else if (m >= WM_USER)
        note(name + ":" + std::to_string(w));
      return DefWindowProc(h, m, w, l);
    });
    windows.push_back(h);
    return h;
  }

  platform::ManualClock clock{0};
  platform::ScopedClock use{clock};
  std::vector<std::string> log;
  std::vector<HWND> windows;
};

TEST_F(Timers, ManualClockDrivesThreadTimerWithoutSleeping) {
  const UINT_PTR id = SetTimer(nullptr, 0, 300, replay);
  ASSERT_NE(id, 0u);
  clock.advance(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"T300", "T600", "T900"}));
  EXPECT_EQ(GetTickCount(), 1000u);
  clock.advance(200);
  EXPECT_EQ(log.back(), "T1200");
  // Restarting by id keeps the id and starts the period again.
  EXPECT_EQ(SetTimer(nullptr, id, 500, replay), id);
  clock.advance(499);
  EXPECT_EQ(log.size(), 4u);
  clock.advance(1);
  EXPECT_EQ(log.back(), "T1700");
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_FALSE(KillTimer(nullptr, id));
  clock.advance(5000);
  EXPECT_EQ(log.size(), 5u);
  // A second thread timer gets an id of its own.
  const UINT_PTR other = SetTimer(nullptr, 0, 100, replay);
  EXPECT_NE(other, id);
  KillTimer(nullptr, other);
}

UINT_PTR selfKilling = 0;
void killSelf(HWND, UINT, UINT_PTR id, DWORD time) {
  note("K" + std::to_string(time));
  KillTimer(nullptr, id);
  selfKilling = 0;
}

TEST_F(Timers, KilledInsideItsOwnCallbackAndWindowTimers) {
  selfKilling = SetTimer(nullptr, 0, 50, killSelf);
  HWND w = window("w");
  EXPECT_EQ(SetTimer(w, 7, 40, nullptr), 7u);
  EXPECT_EQ(SetTimer(w, 8, 100, replay), 8u);  // a window timer with a procedure
  clock.advance(130);
  EXPECT_EQ(log, (std::vector<std::string>{"w#7@40", "K50", "w#7@80", "T100", "w#7@120"}));
  EXPECT_EQ(selfKilling, 0u);
  log.clear();
  // A window timer dies with its window.
  DestroyWindow(w);
  windows.clear();
  clock.advance(1000);
  EXPECT_TRUE(log.empty());
}

TEST_F(Timers, PostedMessagesGoFirstAndLateTimersFireOnce) {
  HWND a = window("a");
  SetTimer(a, 1, 300, nullptr);
  PostMessage(a, WM_USER, 1, 0);
  PostMessage(a, WM_USER, 2, 0);
  // The thread was busy for three periods: one WM_TIMER, after the posts.
  clock.skip(1000);
  platform::pumpMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:2", "a#1@1000"}));
  log.clear();
  // The timer keeps its phase: next at 1200.
  clock.advance(250);
  EXPECT_EQ(log, (std::vector<std::string>{"a#1@1200"}));
  KillTimer(a, 1);
  log.clear();

  // A message posted by a timer handler runs before the next tick.
  HWND b = platform::createMessageWindow([a](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER) {
      note("b#" + std::to_string(GetTickCount()));
      PostMessage(a, WM_USER, GetTickCount(), 0);
    }
    return DefWindowProc(h, m, w, l);
  });
  windows.push_back(b);
  SetTimer(b, 1, 100, nullptr);
  clock.advance(300);
  EXPECT_EQ(log, (std::vector<std::string>{"b#1350", "a:1350", "b#1450", "a:1450", "b#1550",
                                           "a:1550"}));
}

TEST_F(Timers, ClockSwitchKeepsTheTimeLeftAndBadCallsFail) {
  const UINT_PTR id = SetTimer(nullptr, 0, 300, replay);
  clock.advance(100);
  {
    platform::ManualClock later(50000);
    platform::ScopedClock other(later);
    later.advance(199);
    EXPECT_TRUE(log.empty());
    later.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"T50200"}));
  }
  clock.advance(300);  // back on the first clock with the 300 ms it had left
  EXPECT_EQ(log, (std::vector<std::string>{"T50200", "T400"}));
  KillTimer(nullptr, id);

  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(uintptr_t{0x9999}), 1, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // A period below the minimum is raised to it.
  const UINT_PTR fast = SetTimer(nullptr, 0, 0, replay);
  log.clear();
  clock.advance(25);
  EXPECT_EQ(log, (std::vector<std::string>{"T410", "T420"}));
  KillTimer(nullptr, fast);
}

}  // namespace
