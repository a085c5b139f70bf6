// The scan's waits for a security's data and for a lost or busy server, on
// a manual clock: the data coming, Cancel, and each time-out of the shared
// settings logged; native data is never waited for.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "rt/rtserver.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/data_waits.h"
#include "shell/windows/progress.h"
#include "systest/ruverudav.h"
#include "systest_env.h"

namespace {

// A security whose history request is under way until the test says.
struct Pending : Security {
  void pending(bool on) { m_eodHistoryPending = on; }
};

// What a message handler does while the scan waits.
std::function<void()> g_handler;
void onTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (auto f = std::exchange(g_handler, nullptr)) f();
}

class ScanWait : public systesttest::SystemTestEnv {
 protected:
  void TearDown() override {
    g_handler = nullptr;
    if (timer) KillTimer(nullptr, timer);
    SystemTestEnv::TearDown();
  }
  // f runs as the next message of the thread.
  void whileWaiting(std::function<void()> f) {
    g_handler = std::move(f);
    if (!timer) timer = SetTimer(nullptr, 0, 100000000, &onTimer);
    PostMessage(nullptr, WM_TIMER, timer, reinterpret_cast<LPARAM>(&onTimer));
  }
  std::string firstLine(RankSystemsStatus* s) {
    char text[256] = {};
    GetWindowText(s->firstLine()->hwnd(), text, sizeof text);
    return text;
  }
  platform::ManualClock clock{5000};
  platform::ScopedClock useClock{clock};
  UINT_PTR timer = 0;
  RuverUdav scan;
  int16_t cancel = 0;
};

TEST_F(ScanWait, ASecurityWaitsForItsRequestUntilItsDataComeCancelOrItsTimeOut) {
  ASSERT_FALSE(RTServer::IsConnected());
  const app::DataWaitSettings limits = app::dataWaitSettings();
  Pending s;
  s.name = "LATE";
  using W = RuverUdav::DataWait;
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    W result;
    bool logged;
  } cases[] = {
      {"the data come", [&] { s.pending(false); }, W::Ready, false},
      {"Cancel", [&] { cancel = 1; }, W::Cancelled, false},
      {"nothing comes", [&] { clock.skip(limits.securityTimeoutMs() + 1); }, W::SecurityTimedOut, true},
  };
  for (const Case& c : cases) {
    s.pending(true);
    cancel = 0;
    boxes.clear();
    const int64_t rounds = RuverUdav::dataWaitRounds();
    whileWaiting(c.meanwhile);
    EXPECT_EQ(scan.waitForData(&s, false, nullptr, cancel), c.result) << c.what;
    EXPECT_EQ(RuverUdav::dataWaitRounds(), rounds + 1) << c.what;
    if (c.logged) {
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes[0], app::formatMessage(app::idText(systest::kIdsSecurityTimedOut),
                                             {app::fmt::arg("LATE"),
                                              app::fmt::arg(static_cast<int32_t>(limits.securitySeconds))}));
    } else {
      EXPECT_TRUE(boxes.empty()) << c.what;
    }
  }
}

TEST_F(ScanWait, NativeDataAreReadyAtOnceAndALostServerMattersOnlyWhenItWasThere) {
  Security native;
  const int64_t rounds = RuverUdav::dataWaitRounds();
  EXPECT_EQ(scan.waitForData(&native, false, nullptr, cancel), RuverUdav::DataWait::Ready);
  EXPECT_EQ(RuverUdav::dataWaitRounds(), rounds) << "no wait round for native data";

  // Connected at the phase's start and gone now: the scan waits for the
  // server, says so, and gives the phase up after the server's time-out.
  RankSystemsStatus* status = systest::makeScanStatus(&cancel);
  const app::DataWaitSettings limits = app::dataWaitSettings();
  std::string shown;
  whileWaiting([&] {
    shown = firstLine(status);
    clock.skip(limits.serverTimeoutMs() + 1);
  });
  boxes.clear();
  EXPECT_EQ(scan.waitForData(&native, true, status, cancel), RuverUdav::DataWait::ServerTimedOut);
  EXPECT_EQ(shown, systest::kWaitingForReconnect);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], app::formatMessage(app::idText(systest::kIdsServerTimedOut),
                                         {app::fmt::arg(static_cast<int32_t>(limits.serverSeconds))}));
  status->free();
}

}  // namespace
