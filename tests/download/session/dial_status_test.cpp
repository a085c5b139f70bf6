// The dial status on a network line: the module's "127.0.0.1:<port>"
// reaches a loopback listener, a host name goes through the resolver, a
// refused connection and a look-up that runs out of time end with their
// texts; and the dotted-address check as a parser.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "download/services/service.h"
#include "download/session/dial_status.h"
#include "download/terminal/terminal.h"
#include "listener.h"
#include "platform/sock/zevsok32.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/wait.h"
#include "platform/wincore/dialog.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

// A text passes when four numbers from 0 to 255 stand between single dots, and what follows a
// fourth dot is ignored.
TEST(DottedAddress, FourPiecesOfZeroTo255AndNothingAfterIsLookedAt) {
  struct Case {
    const char* text;
    bool dotted;
  };
  const Case cases[] = {{"10.0.0.1", true},   {"10.0.0.256", false}, {"10.0.0", false},   {"a.b.c.d", false},
                        {"10.0.0.1.5", true}, {"255.255.255.255", true}, {"1..2.3", false}, {"", false},
                        {"10.0.0.1x", false}, {"010.0.0.1", true}};
  for (const Case& c : cases) EXPECT_EQ(DialStatusDlg::isDottedAddress(c.text), c.dotted) << c.text;
  // 300 digits without a dot: input far longer than an address must be answered with false as
  // well.
  EXPECT_FALSE(DialStatusDlg::isDottedAddress(std::string(300, '1')));
}

using sessiontest::Listener;

// Clicks Cancel once the first attempt failed and its pause runs.
struct Watch {
  DialStatusDlg* dialog = nullptr;
  DialogSession* session = nullptr;
  bool clicked = false;
};
// A timer procedure gets no pointer of its own, so the dialog under test is handed to watchPause
// through this global.
Watch g_watch;
std::string g_watchedOutcome, g_watchedLeft;
void watchPause(HWND, UINT, UINT_PTR, DWORD) {
  DialStatusDlg* dlg = g_watch.dialog;
  // Acts once, and only when one attempt and one pause are on record, so the texts read below
  // belong to the pause after the first failure.
  if (!dlg || g_watch.clicked || dlg->pauses.size() != 1 || dlg->attempts != 1) return;
  g_watch.clicked = true;
  // Both texts are copied before the click, because the attempt that follows may change them.
  g_watchedOutcome = dlg->outcomeText->getText().str();
  g_watchedLeft = dlg->leftText->getText().str();
  g_watch.session->click(dlg->cancelButton->id());
}

class NetworkDial : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    // The base class goes first: the folder names below are built from its temporary directory.
    IsolatedTest::SetUp();
    appSettingsArchive.logDirectory = VPathString(tmp.path());
    dir = tmp.path() + "/prog";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(FAKE_DSM_DIR) + "/lookup.dsm", dir + "/lookup.dsm");
    list = std::make_unique<ServiceList>(dir);
    service.name = "Feed";
    service.netName = "Internet";
    service.connectionType = 2;
    service.moduleFile = "lookup.dsm";
    service.serviceId = 10;
    // Without beeps and redial a failed attempt ends the dialog and records no pause; the time-out
    // test switches both on.
    service.beepOnConnect = 0;
    service.redialOnBusy = 0;
    view = std::make_unique<VView>(VFrame::pixels(0, 0, 400, 240), nullptr);
    view->show();
    // The terminal is given raw pointers to the view and the service, so both must exist before it
    // and outlast it.
    terminal = std::make_unique<Terminal>(VFrame::pixels(0, 0, 400, 240), view.get(), &service, 1);
    ASSERT_EQ(terminal->openLine(), 1);
  }
  void TearDown() override {
    ::unsetenv("FAKE_HOST");
    // The terminal goes before the view whose pointer it was given.
    terminal.reset();
    view.reset();
    list.reset();
    appSettingsArchive.logDirectory = VPathString();
    IsolatedTest::TearDown();
  }
  // Runs the dialog; the responder keeps its loop going (moving a manual
  // clock when one is given) and notes what the dialog showed.
  int16_t run(platform::ManualClock* clock = nullptr) {
    // The dialog runs inside its own constructor, so this function is called while dlg is still
    // being built in the statement further down.
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogSession*>(r.object);
      // The limit keeps a dialog that never ends from hanging the test: 4000 steps of 50 move a
      // manual clock by 200,000 ms, over three minutes.
      for (int i = 0; i < 4000 && !d->ended(); ++i) {
        if (clock) clock->advance(50);
        else platform::waitWithYield(5);
      }
      // The texts are taken here, while the dialog's window is still up.
      auto* dlg = static_cast<DialStatusDlg*>(d->client);
      outcome = dlg->outcomeText->getText().str();
      title = d->caption();
      return d->answer();
    });
    DialStatusDlg dlg(view.get(), &service, terminal.get());
    // By now the modal run is over, and the counters are copied because dlg dies with this
    // function.
    attempts = dlg.attempts;
    timeLimit = dlg.timeLimit;
    countdown = dlg.countdown;
    pauses = dlg.pauses;
    return dlg.result();
  }
  std::string dir, outcome, title;
  std::unique_ptr<ServiceList> list;
  Service service;
  std::unique_ptr<VView> view;
  std::unique_ptr<Terminal> terminal;
  int attempts = 0, timeLimit = 0;
  std::vector<std::string> countdown;
  std::vector<uint32_t> pauses;
};

TEST_F(NetworkDial, WithoutATerminalThereIsNoAttemptAndNoModalRun) {
  bool shown = false;
  // This responder only notes that it was called; a dialog that opened after all would be
  // cancelled at once.
  ScopedModalResponder responder([&](const ModalRequest&) -> INT_PTR {
    shown = true;
    return IDCANCEL;
  });
  DialStatusDlg dlg(view.get(), &service, nullptr);
  EXPECT_FALSE(shown);
  EXPECT_EQ(dlg.result(), 0);
  // A failed dial gives result 0 too, so the attempt count is what shows that nothing was tried.
  EXPECT_EQ(dlg.attempts, 0);
}

TEST_F(NetworkDial, TheModulesLoopbackAddressConnects) {
  // The listener supplies the port, so it must exist before the address is composed for the
  // module.
  Listener listener;
  ::setenv("FAKE_HOST", ("127.0.0.1:" + std::to_string(listener.port())).c_str(), 1);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(timeLimit, 10);  // the module's time for an attempt
  EXPECT_TRUE(terminal->isConnected());
  EXPECT_TRUE(pauses.empty());  // no beeps asked for
}

TEST_F(NetworkDial, AHostNameIsResolvedFirst) {
  Listener listener;
  // Atomic because the resolver may be called on a thread other than the test's.
  std::atomic<int> asked{0};
  zevsock::ScopedResolver resolver([&](const std::string& name) {
    ++asked;
    zevsock::Resolution r;
    // Another name, for instance one with the port still attached, is not found and would fail the
    // dial.
    r.found = name == "feed.example";
    r.error = r.found ? 0 : 11001;
    if (r.found) r.addrs = {0x7f000001u};
    return r;
  });
  ::setenv("FAKE_HOST", ("feed.example:" + std::to_string(listener.port())).c_str(), 1);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(asked.load(), 1);
  EXPECT_TRUE(terminal->isConnected());
}

TEST_F(NetworkDial, ARefusedConnectionShows3800AndEndsWithoutRedial) {
  Listener listener;
  // The port is read first and the listener closed afterwards, which leaves an address where
  // nobody accepts.
  const int port = listener.port();
  listener.close();
  ::setenv("FAKE_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(outcome, app::idText(3800));
  // The caption already says "Pausing" although no pause is recorded.
  EXPECT_EQ(title, "Pausing - Feed");
  EXPECT_TRUE(pauses.empty());
}

TEST_F(NetworkDial, ALookUpThatRunsOutOfTimeShows2165AndTheCountdownStaysAboveZero) {
  std::promise<void> release;
  // A shared future can be copied into the resolver and waited on by more than one look-up.
  std::shared_future<void> released = release.get_future().share();
  zevsock::ScopedResolver resolver([released](const std::string&) {
    // The look-up hangs in real time while the attempt's limit runs on the manual clock. The ten
    // seconds only bound the wait if release is never reached.
    released.wait_for(std::chrono::seconds(10));
    return zevsock::Resolution{};
  });
  ::setenv("FAKE_HOST", "slow.example", 1);
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  service.redialOnBusy = 1;
  service.beepOnConnect = 1;
  // Two attempts, then Cancel in the pause between them: the whole loop
  // runs inside one timer step, so the click comes from a timer of the
  // clock that the terminal's waits move on.
  int16_t result = -1;
  g_watch = {};
  {
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogSession*>(r.object);
      g_watch.dialog = static_cast<DialStatusDlg*>(d->client);
      g_watch.session = d;
      // With no window the system chooses the timer's id, which KillTimer needs afterwards.
      const UINT_PTR watch = SetTimer(nullptr, 0, 100, &watchPause);
      for (int i = 0; i < 4000 && !d->ended(); ++i) clock.advance(50);
      KillTimer(nullptr, watch);
      return d->answer();
    });
    DialStatusDlg dlg(view.get(), &service, terminal.get());
    result = dlg.result();
    attempts = dlg.attempts;
    countdown = dlg.countdown;
    pauses = dlg.pauses;
  }
  // The dialog and its session are gone, so the pointers are cleared; the two watched texts stay
  // for the checks below.
  g_watch = {};
  // Lets look-ups that are still blocked return now instead of sitting out their ten seconds.
  release.set_value();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(g_watch.clicked || attempts == 2);
  EXPECT_EQ(g_watchedOutcome, app::idText(2165));
  EXPECT_EQ(g_watchedLeft, "Resolving Again...");
  // Two attempts but one entry: the attempt after Cancel adds no pause.
  EXPECT_EQ(pauses, (std::vector<uint32_t>{4000}));
  EXPECT_EQ(attempts, 2);  // the next attempt is counted and fails at once
  ASSERT_FALSE(countdown.empty());
  // The first value shown may already be below the limit of 10, but not above it.
  EXPECT_LE(std::stoi(countdown.front()), 10);
  for (const std::string& shown : countdown) EXPECT_GT(std::stoi(shown), 0) << shown;
  EXPECT_EQ(countdown.back(), "1");  // the last value before the time ran out stays
}

}  // namespace
