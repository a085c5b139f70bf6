// The same queue driven by a running QCoreApplication event loop.
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/wait.h"

namespace {

int argc = 1;
char name[] = "test_win32";
char* argv[] = {name, nullptr};

std::vector<std::string>* events = nullptr;

void tick(HWND, UINT, UINT_PTR, DWORD time) { events->push_back("T" + std::to_string(time)); }

class QtLoop : public ::testing::Test {
 protected:
  void SetUp() override { events = &log; }
  void TearDown() override {
    for (HWND h : windows) DestroyWindow(h);
    events = nullptr;
  }
  HWND window(platform::WindowProcedure proc) {
    windows.push_back(platform::createMessageWindow(std::move(proc)));
    return windows.back();
  }
  // A failing test must not hang the run.
  void guard(QCoreApplication& app) {
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(99); });
  }
  std::vector<std::string> log;
  std::vector<HWND> windows;
};

TEST_F(QtLoop, PostedMessagesAndManualTimersRunUnderExec) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  QCoreApplication app(argc, argv);
  guard(app);
  HWND w = window([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) log.push_back("M" + std::to_string(wp));
    if (m == WM_USER + 1) PostQuitMessage(3);
    return DefWindowProc(h, m, wp, lp);
  });
  // Posted before the loop runs, dispatched by Qt's loop.
  PostMessage(w, WM_USER, 1, 0);
  PostMessage(w, WM_USER, 2, 0);
  const UINT_PTR timer = SetTimer(nullptr, 0, 300, tick);
  QTimer::singleShot(0, &app, [&] {
    log.push_back("advance");
    clock.advance(1000);
    PostMessage(w, WM_USER + 1, 0, 0);  // ends exec through the quit request
  });
  EXPECT_EQ(app.exec(), 3);
  KillTimer(nullptr, timer);
  // The loop took the quit request: it does not end the next loop.
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_EQ(log, (std::vector<std::string>{"M1", "M2", "advance", "T300", "T600", "T900"}));
}

TEST_F(QtLoop, SendFromAnotherThreadWhileExecRuns) {
  QCoreApplication app(argc, argv);
  guard(app);
  std::atomic<DWORD> ranOn{0};
  HWND w = window([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      ranOn = GetCurrentThreadId();
      return static_cast<LRESULT>(wp + lp);
    }
    if (m == WM_USER + 1) PostQuitMessage(0);
    return DefWindowProc(h, m, wp, lp);
  });
  LRESULT result = 0;
  std::thread worker;
  QTimer::singleShot(0, &app, [&] {
    worker = std::thread([&] {
      result = SendMessage(w, WM_USER, 40, 2);
      PostMessage(w, WM_USER + 1, 0, 0);
    });
  });
  EXPECT_EQ(app.exec(), 0);
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ranOn.load(), GetCurrentThreadId());
}

// The steady clock: a 10 ms window timer ticks three times on Qt's loop,
// and a GetMessage loop of our own inside a Qt handler gets its message
// (Qt's dispatch stands back while it waits).
TEST_F(QtLoop, RealTimerAndNestedGetMessage) {
  QCoreApplication app(argc, argv);
  guard(app);
  int ticks = 0;
  HWND w = window([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_TIMER && wp == 5 && ++ticks == 3) {
      KillTimer(h, 5);
      PostQuitMessage(0);
    }
    if (m == WM_USER + 2) log.push_back("dispatched by Qt");
    return DefWindowProc(h, m, wp, lp);
  });
  UINT nested = 0;
  QTimer::singleShot(0, &app, [&] {
    ASSERT_NE(SetTimer(w, 5, 10, nullptr), 0u);
    std::thread([w] { PostMessage(w, WM_USER + 2, 0, 0); }).detach();
    MSG m{};
    if (GetMessage(&m, w, WM_USER + 2, WM_USER + 2) > 0) nested = m.message;
  });
  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(nested, WM_USER + 2);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(log.empty());
}

}  // namespace

namespace {

// A bounded wait inside Qt's loop: Qt's own events (a QTimer here, as input
// and sockets are) run while it waits, and so do the queue's messages and
// timers, which the manual clock moves.
TEST_F(QtLoop, ABoundedWaitRunsQtEventsAndTheQueueWhileItWaits) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  QCoreApplication app(argc, argv);
  guard(app);
  bool fromQt = false, fromQueue = false, cancel = false;
  HWND w = window([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) fromQueue = true;
    return DefWindowProc(h, m, wp, lp);
  });
  QTimer::singleShot(0, &app, [&] {
    fromQt = true;
    PostMessage(w, WM_USER, 0, 0);
  });
  EXPECT_EQ(platform::waitUntil([&] { return fromQt && fromQueue; }, &cancel, 60'000), platform::WaitResult::Met);

  // The deadline, on the manual clock, as a Qt event moves it.
  const uint64_t start = clock.nowMs();
  QTimer::singleShot(0, &app, [&] { clock.advance(500); });
  EXPECT_EQ(platform::waitUntil([] { return false; }, &cancel, 500), platform::WaitResult::TimedOut);
  EXPECT_EQ(clock.nowMs(), start + 500);

  QTimer::singleShot(0, &app, [&] { cancel = true; });
  EXPECT_EQ(platform::waitUntil([] { return false; }, &cancel, 60'000), platform::WaitResult::Cancelled);
}

}  // namespace
