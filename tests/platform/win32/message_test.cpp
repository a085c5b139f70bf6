// The message queue: posted and sent messages, retrieval filters, dead handles,
// other threads.
#include "platform/win32/message.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/timer.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
};

bool operator==(const Seen& a, const Seen& b) {
  return a.hwnd == b.hwnd && a.msg == b.msg && a.wParam == b.wParam;
}

// A message window that records what reaches its procedure.
HWND recorder(std::vector<Seen>& log, LRESULT answer = 0) {
  return platform::createMessageWindow([&log, answer](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    log.push_back({h, m, w});
    return m == WM_CLOSE ? DefWindowProc(h, m, w, l) : answer;
  });
}

TEST(Messages, PostedRunInOrderAndSendIsDirect) {
  std::vector<Seen> log;
  HWND a = recorder(log, 42);
  HWND b = recorder(log);
  ASSERT_TRUE(a && b && a != b);
  EXPECT_TRUE(IsWindow(a));

  EXPECT_TRUE(PostMessage(a, WM_USER + 1, 1, 0));
  EXPECT_TRUE(PostMessage(b, WM_USER + 2, 2, 0));
  EXPECT_TRUE(PostMessage(a, WM_COMMAND, 3, 0));
  EXPECT_EQ(SendMessage(a, WM_USER + 9, 9, 0), 42);  // ahead of everything posted
  ASSERT_EQ(log.size(), 1u);

  EXPECT_EQ(platform::pumpMessages(), 3);
  const std::vector<Seen> expected = {
      {a, WM_USER + 9, 9}, {a, WM_USER + 1, 1}, {b, WM_USER + 2, 2}, {a, WM_COMMAND, 3}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(platform::pumpMessages(), 0);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Messages, RetrievalFiltersPeekAndQuit) {
  std::vector<Seen> log;
  HWND a = recorder(log);
  HWND b = recorder(log);
  PostMessage(a, WM_USER + 1, 1, 0);
  PostMessage(b, WM_USER + 2, 2, 0);
  PostMessage(nullptr, WM_APP, 3, 0);  // a thread message
  PostQuitMessage(7);
  PostMessage(a, WM_USER + 4, 4, 0);  // posted after the quit, still ahead of it

  struct Case {
    const char* what;
    HWND filter;
    UINT min, max;
    UINT remove;
    bool found;
    HWND hwnd;
    UINT msg;
  };
  const Case cases[] = {
      {"window b only", b, 0, 0, PM_NOREMOVE, true, b, WM_USER + 2},
      {"thread messages only", HWND_MESSAGE_THREAD, 0, 0, PM_NOREMOVE, true, nullptr, WM_APP},
      {"range", nullptr, WM_USER + 2, WM_USER + 4, PM_NOREMOVE, true, b, WM_USER + 2},
      {"empty range", nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE, false, nullptr, 0},
      {"remove the first", nullptr, 0, 0, PM_REMOVE, true, a, WM_USER + 1},
      {"next after removal", nullptr, 0, 0, PM_NOREMOVE, true, b, WM_USER + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MSG m{};
    ASSERT_EQ(PeekMessage(&m, c.filter, c.min, c.max, c.remove), c.found ? TRUE : FALSE);
    if (!c.found) continue;
    EXPECT_EQ(m.hwnd, c.hwnd);
    EXPECT_EQ(m.message, c.msg);
  }

  MSG m{};
  std::vector<UINT> order;
  BOOL r;
  while ((r = GetMessage(&m, nullptr, 0, 0)) > 0) {
    order.push_back(m.message);
    DispatchMessage(&m);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 2, WM_APP, WM_USER + 4}));
  // Thread messages are not dispatched to any window.
  EXPECT_EQ(log, (std::vector<Seen>{{b, WM_USER + 2, 2}, {a, WM_USER + 4, 4}}));

  // A window filter that is no window is an error, not a wait.
  EXPECT_EQ(GetMessage(&m, reinterpret_cast<HWND>(uintptr_t{0x7777}), 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(a);
  DestroyWindow(b);
}

class Probe : public platform::MessageTarget {
 public:
  std::vector<UINT> seen;
  HWND gone = nullptr;
  LRESULT windowProc(HWND h, UINT m, WPARAM w, LPARAM l) override {
    seen.push_back(m);
    if (m == WM_DESTROY) PostMessage(h, WM_USER, 0, 0);  // dropped with the handle
    return DefWindowProc(h, m, w, l);
  }
  void targetDestroyed(HWND h) override { gone = h; }
};

TEST(Messages, DestroyedHandleFailsCleanly) {
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  Probe probe;
  HWND h = platform::attachTarget(&probe);
  ASSERT_TRUE(h);
  EXPECT_EQ(platform::targetOf(h), &probe);
  SetTimer(h, 1, 100, nullptr);
  PostMessage(h, WM_USER + 1, 0, 0);
  PostMessage(h, WM_CLOSE, 0, 0);  // DefWindowProc destroys it
  PostMessage(h, WM_USER + 2, 0, 0);
  clock.advance(500);

  EXPECT_EQ(probe.seen, (std::vector<UINT>{WM_USER + 1, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(probe.gone, h);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(platform::targetOf(h), nullptr);

  SetLastError(0);
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 0u);
  MSG m{h, WM_USER, 0, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessage(&m), 0);
  EXPECT_EQ(probe.seen.size(), 4u);
  EXPECT_EQ(platform::pumpMessages(), 0);
}

TEST(Messages, RegisteredIdsAreSharedByName) {
  const UINT a = RegisterWindowMessage("ZevTestRefresh");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessage("zevtestrefresh"), a);
  const UINT b = RegisterWindowMessage("ZevTestOther");
  EXPECT_NE(b, a);
  EXPECT_GE(b, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

// The main thread's window is sent a message from a worker; while the
// worker waits, the main procedure sends back to a window of the worker,
// which the waiting worker answers. The worker then posts the end.
TEST(Messages, SendFromAnotherThreadIsMarshalled) {
  const DWORD mainThread = GetCurrentThreadId();
  HWND worker = nullptr;
  DWORD seenOn = 0;
  HWND target = platform::createMessageWindow([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) {
      seenOn = GetCurrentThreadId();
      return static_cast<LRESULT>(w) * l + SendMessage(worker, WM_USER, 0, 0);
    }
    if (m == WM_USER + 1) PostQuitMessage(static_cast<int>(w));
    return DefWindowProc(h, m, w, l);
  });

  LRESULT result = 0;
  DWORD workerThread = 0;
  std::thread t([&] {
    worker = platform::createMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      workerThread = GetCurrentThreadId();
      return 1000;
    });
    result = SendMessage(target, WM_USER, 6, 7);
    PostMessage(target, WM_USER + 1, 5, 0);
  });
  MSG m{};
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  t.join();

  EXPECT_EQ(m.wParam, 5u);
  EXPECT_EQ(result, 1042);
  EXPECT_EQ(seenOn, mainThread);
  EXPECT_NE(workerThread, mainThread);
  EXPECT_EQ(GetWindowThreadProcessId(target, nullptr), mainThread);
  // The worker's window went with its thread.
  EXPECT_FALSE(IsWindow(worker));
  EXPECT_EQ(SendMessage(worker, WM_USER, 0, 0), 0);
  // Only the owner may destroy or dispatch to a window.
  std::thread([&] { EXPECT_FALSE(DestroyWindow(target)); }).join();
  EXPECT_TRUE(DestroyWindow(target));
}

// A worker's call to a window whose thread does not take messages gives up
// at its limit; the call is still run later, its answer dropped. Calls that
// are taken answer; runOnWindowThread runs on the owner's thread.
TEST(Messages, SendMessageTimeoutGivesUpOnAnOwnerThatDoesNotAnswer) {
  const DWORD mainThread = GetCurrentThreadId();
  int calls = 0;
  HWND target = platform::createMessageWindow([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) return static_cast<LRESULT>(++calls * 10 + w);
    if (m == WM_USER + 1) PostQuitMessage(0);
    return DefWindowProc(h, m, w, l);
  });
  DWORD_PTR result = 99;
  EXPECT_TRUE(SendMessageTimeout(target, WM_USER, 1, 0, SMTO_NORMAL, 0, &result));  // own thread: direct
  EXPECT_EQ(result, 11u);

  BOOL late = TRUE;
  DWORD lateError = 0;
  DWORD_PTR lateResult = 99;
  // The main thread is in join(), not in its loop.
  std::thread([&] {
    late = SendMessageTimeout(target, WM_USER, 2, 0, SMTO_ABORTIFHUNG, 50, &lateResult);
    lateError = GetLastError();
  }).join();
  EXPECT_FALSE(late);
  EXPECT_EQ(lateError, ERROR_TIMEOUT);
  EXPECT_EQ(lateResult, 0u);
  EXPECT_EQ(calls, 1);

  BOOL answered = FALSE;
  DWORD ranOn = 0;
  LRESULT ran = 0;
  std::thread t([&] {
    answered = SendMessageTimeout(target, WM_USER, 3, 0, SMTO_NORMAL, 10000, &result);
    platform::runOnWindowThread(target, [&] { ranOn = GetCurrentThreadId(); return LRESULT{5}; }, &ran);
    PostMessage(target, WM_USER + 1, 0, 0);
  });
  MSG m{};
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  t.join();
  EXPECT_EQ(calls, 3);  // the abandoned call ran first
  EXPECT_TRUE(answered);
  EXPECT_EQ(result, 33u);
  EXPECT_EQ(ranOn, mainThread);
  EXPECT_EQ(ran, 5);

  EXPECT_TRUE(DestroyWindow(target));
  EXPECT_FALSE(SendMessageTimeout(target, WM_USER, 0, 0, SMTO_NORMAL, 10000, &result));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(platform::runOnWindowThread(target, [] { return LRESULT{1}; }));
}

}  // namespace
