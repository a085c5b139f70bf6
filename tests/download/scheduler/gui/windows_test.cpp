// The scheduler's windows as a person sees them: the run prompt counting
// down on the clock, the status monitor with its log, and the two set-up
// dialogs driven through the modal hook. Time is a manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "download/scheduler/event_setup_dialogs.h"
#include "download/scheduler/event_windows.h"
#include "download/scheduler/schedule.h"
#include "platform/base/atomic_file.h"
#include "platform/vcl/vweak.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

class SchedulerWindows : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    ::setenv("ZEV_PROGRAM_DIR", tmp.path().c_str(), 1);
    InitAppDirectory();
    clock.setWallSeconds(921532500);  // 1999-03-15 21:15:00 UTC
    EventStatusWindow::forgetPlaces();
  }
  void TearDown() override {
    ::unsetenv("ZEV_PROGRAM_DIR");
    InitAppDirectory();
    IsolatedTest::TearDown();
  }
  std::string logPath() const { return tmp.file("EVNTSTAT.LOG"); }

  platform::ManualClock clock{1000};
  platform::ScopedClock useClock{clock};
};

PlannerEvent* entryNamed(const char* name) {
  auto* e = new PlannerEvent;
  e->setName(name);
  e->eventKind = scheduler::kRunApplicationEvent;
  e->frequency = 2;
  e->timeOfDay.setTime(18, 0, 0);
  return e;
}

TEST_F(SchedulerWindows, APromptLeftAloneRunsAfterThirtySecondsCountingWholeSeconds) {
  std::unique_ptr<PlannerEvent> entry(entryNamed("Nightly backup"));
  std::vector<std::string> shown;
  uint64_t elapsed = 0;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    auto* dlg = static_cast<EventRunMessageDlg*>(d->client);
    const std::string caption = d->caption();
    EXPECT_EQ(caption.substr(caption.find(" - ")), " - Event Run Message");
    EXPECT_EQ(dlg->nameText(), "Nightly backup");
    EXPECT_EQ(dlg->scheduleBoxText(), "Daily - At 06:00 PM");
    platform::pumpMessages();
    const zevtest::Picture p = zevtest::saveWindowPicture(d->hwnd(), "scheduler_run_prompt");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    const uint64_t start = clock.nowMs();
    shown.push_back(dlg->secondsText());
    for (int i = 0; i < 200 && !d->ended(); ++i) {
      clock.advance(500);
      if (!d->ended() && dlg->secondsText() != shown.back()) shown.push_back(dlg->secondsText());
    }
    elapsed = clock.nowMs() - start;
    return d->answer();
  });
  EventRunMessageDlg prompt(nullptr, entry.get());
  EXPECT_EQ(prompt.result, 1);
  EXPECT_EQ(elapsed, 30000u);
  std::vector<std::string> expected;
  for (int s = 30; s >= 1; --s) {
    char t[8];
    std::snprintf(t, sizeof t, "%2d", s);
    expected.push_back(t);
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(SchedulerWindows, CancelAndClosingThePromptAnswerNo) {
  std::unique_ptr<PlannerEvent> entry(entryNamed("E"));
  for (int how : {0, 1, 2}) {  // Esc, the close box, OK
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      auto* d = static_cast<DialogSession*>(r.object);
      clock.advance(3000);
      if (how == 0) d->key(VK_ESCAPE);
      else if (how == 1) SendMessage(d->hwnd(), WM_CLOSE, 0, 0);
      else d->click(static_cast<EventRunMessageDlg*>(d->client)->okButton()->id());
      d->pump();
      EXPECT_TRUE(d->ended()) << how;
      return d->answer();
    });
    EventRunMessageDlg prompt(nullptr, entry.get());
    EXPECT_EQ(prompt.result, how == 2 ? 1 : 0) << how;
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find("\r\n", i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return out;
}

TEST_F(SchedulerWindows, TheMonitorKeepsItsListShortAndItsLogWhole) {
  auto* w = new EventStatusWindow(nullptr, nullptr, 0);
  VWeakRef<EventStatusWindow> alive(w);
  EXPECT_EQ(w->getText().str(), "Event Status Monitor");
  w->addLine("Unstamped", 0);
  w->addLine("Stamped", 1);
  EXPECT_EQ(linesOf(w->editor()->text().str()),
            (std::vector<std::string>{"Unstamped", "03/15/99 09:15 PM - Stamped"}));
  for (int i = 3; i <= 1000; ++i) w->addLine("L" + std::to_string(i), 0);
  EXPECT_EQ(w->editor()->lineCount(), 1001);  // a thousand lines and the empty last one
  EXPECT_EQ(linesOf(w->editor()->text().str()).front(), "Unstamped");
  w->addLine("L1001", 0);
  const std::vector<std::string> list = linesOf(w->editor()->text().str());
  ASSERT_EQ(list.size(), 901u);
  EXPECT_EQ(list.front(), "L101");
  EXPECT_EQ(list.back(), "L1001");
  std::string log;
  ASSERT_TRUE(platform::readFile(logPath(), &log));
  const std::vector<std::string> logged = linesOf(log);
  ASSERT_EQ(logged.size(), 1001u);
  EXPECT_EQ(logged[1], "03/15/99 09:15 PM - Stamped");
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(w->hwnd(), "scheduler_status_monitor");
  EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
  w->close();
  platform::pumpMessages();
  EXPECT_FALSE(alive);
}

TEST_F(SchedulerWindows, ALargeLogOpensWithItsTailAndClosingAsksOnlyAboveTheLimit) {
  std::string big;
  for (int i = 0; big.size() < 60000; ++i) big += "line " + std::to_string(i) + "\r\n";
  {
    std::ofstream(logPath(), std::ios::binary) << big;
    auto* w = new EventStatusWindow(nullptr, nullptr, 0);
    EXPECT_EQ(w->editor()->text().str(), big.substr(big.size() - 50000));
    EXPECT_EQ(w->editor()->caret(), 50000);
    int asked = 0;
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      ++asked;
      EXPECT_EQ(r.kind, ModalKind::MessageBox);
      EXPECT_NE(r.text.find("larger than 50,000 bytes"), std::string::npos);
      return IDNO;
    });
    const int16_t quiet = SetMsgBoxQuiet(1);  // the question is shown even so
    w->close();
    SetMsgBoxQuiet(quiet);
    platform::pumpMessages();
    EXPECT_EQ(asked, 1);
  }
  for (size_t size : {size_t{50000}, size_t{10}}) {
    std::ofstream(logPath(), std::ios::binary | std::ios::trunc) << std::string(size - 2, 'x') << "\r\n";
    auto* w = new EventStatusWindow(nullptr, nullptr, 0);
    int asked = 0;
    ScopedModalResponder responder([&](const ModalRequest&) -> INT_PTR {
      ++asked;
      return IDNO;
    });
    w->close();
    platform::pumpMessages();
    EXPECT_EQ(asked, 0) << size;
  }
  // Empty List asks, then empties both.
  auto* w = new EventStatusWindow(nullptr, "Alert Status Monitor", 0);
  w->addLine("one", 0);
  {
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      EXPECT_NE(r.text.find("event status list"), std::string::npos);
      return IDYES;
    });
    w->emptyButton()->click();
  }
  EXPECT_EQ(w->editor()->text().str(), "");
  std::string log;
  ASSERT_TRUE(platform::readFile(logPath(), &log));
  EXPECT_EQ(log, "");
  w->free();
}

// ----- the set-up dialogs ------------------------------------------------------------------------

TEST_F(SchedulerWindows, TheMessageSetUpTakesItsFieldsOnlyOnOk) {
  MessageEvent m;
  m.setDefaults();
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    auto* dlg = static_cast<MessageEventDlg*>(d->client);
    const int ok = dlg->okButton->id();
    EXPECT_EQ(d->caption(), "Message Event Setup");
    EXPECT_FALSE(d->enabled(ok));  // empty message
    d->key(VK_RETURN);
    d->pump();
    EXPECT_FALSE(d->ended());
    EXPECT_TRUE(d->setText(dlg->message->id(), "Call the broker at 100%d"));
    EXPECT_TRUE(d->enabled(ok));
    EXPECT_TRUE(d->setText(dlg->count->id(), "abc"));
    EXPECT_TRUE(d->click(dlg->beep->id()));  // off
    platform::pumpMessages();
    const zevtest::Picture p = zevtest::saveWindowPicture(d->hwnd(), "scheduler_message_setup");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    EXPECT_TRUE(d->click(ok));
    return d->answer();
  });
  EXPECT_EQ(m.edit(nullptr), 1);
  EXPECT_EQ(m.text, "Call the broker at 100%d");
  EXPECT_EQ(m.beep, 0);
  EXPECT_EQ(m.beepCount, 0);
}

TEST_F(SchedulerWindows, CancelLeavesEitherEventAsItWas) {
  MessageEvent m;
  m.text = "keep";
  m.beep = 1;
  m.beepCount = 4;
  RunApplicationEvent r;
  r.program = "/usr/bin/keep";
  r.parameters = "-k";
  r.runStyle = 1;
  r.waitForExit = 0;
  ScopedModalResponder responder([&](const ModalRequest& req) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(req.object);
    if (auto* md = dynamic_cast<MessageEventDlg*>(static_cast<VDialog*>(d->client))) {
      d->setText(md->message->id(), "changed");
      d->setText(md->count->id(), "9");
      d->click(md->beep->id());
      d->click(md->cancelButton->id());
    } else if (auto* rd = dynamic_cast<RunApplicationDlg*>(static_cast<VDialog*>(d->client))) {
      d->setText(rd->program->id(), "/other");
      d->setText(rd->parameters->id(), "-x");
      d->select(rd->runStyle->id(), 2);
      d->click(rd->wait->id());
      d->click(rd->cancelButton->id());
    }
    return d->answer();
  });
  EXPECT_EQ(m.edit(nullptr), 0);
  EXPECT_EQ(r.edit(nullptr), 0);
  EXPECT_EQ(m.text, "keep");
  EXPECT_EQ(m.beep, 1);
  EXPECT_EQ(m.beepCount, 4);
  EXPECT_EQ(r.program, "/usr/bin/keep");
  EXPECT_EQ(r.parameters, "-k");
  EXPECT_EQ(r.runStyle, 1);
  EXPECT_EQ(r.waitForExit, 0);
}

TEST_F(SchedulerWindows, TheRunApplicationSetUpNeedsAProgramAndBrowseCancelKeepsIt) {
  RunApplicationEvent r;
  r.setDefaults();
  int chooser = 0;
  ScopedModalResponder responder([&](const ModalRequest& req) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(req.object);
    if (req.kind == ModalKind::FileChooser) {
      ++chooser;
      d->click(IDCANCEL);
      return d->answer();
    }
    auto* dlg = static_cast<RunApplicationDlg*>(d->client);
    const int ok = dlg->okButton->id();
    EXPECT_EQ(d->caption(), "Setup Run Application");
    EXPECT_EQ(d->items(dlg->runStyle->id()), (std::vector<std::string>{"Normal", "Minimized", "Maximized"}));
    EXPECT_EQ(d->checked(dlg->wait->id()), static_cast<UINT>(BST_CHECKED));
    EXPECT_FALSE(d->enabled(ok));
    EXPECT_TRUE(d->setText(dlg->program->id(), "/opt/tools/report"));
    EXPECT_TRUE(d->enabled(ok));
    EXPECT_TRUE(d->click(dlg->browseButton->id()));
    EXPECT_EQ(d->text(dlg->program->id()), "/opt/tools/report");
    d->setText(dlg->parameters->id(), "-a \"b c\"");
    d->select(dlg->runStyle->id(), 1);
    EXPECT_TRUE(d->click(ok));
    return d->answer();
  });
  EXPECT_EQ(r.edit(nullptr), 1);
  EXPECT_EQ(chooser, 1);
  EXPECT_EQ(r.program, "/opt/tools/report");
  EXPECT_EQ(r.parameters, "-a \"b c\"");
  EXPECT_EQ(r.runStyle, 1);
  EXPECT_EQ(r.waitForExit, 1);
}

TEST_F(SchedulerWindows, TheFramesMonitorsComeForwardWhenAskedAgainAndGoWhenTheUserClosesThem) {
  app::StatusMonitors monitors;
  monitors.setMonitorFactory(&scheduler::makeStatusMonitor);
  app::StatusMonitors::setMain(&monitors);
  monitors.m_runningEventName = "Nightly";
  EXPECT_EQ(monitors.LogEventStatus("first", 0), 1);
  auto* handle = dynamic_cast<scheduler::EventMonitorHandle*>(monitors.eventMonitor());
  ASSERT_NE(handle, nullptr);
  EventStatusWindow* w = handle->window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->editor()->text().str(), "Nightly:first\r\n");
  w->show(false);
  monitors.ShowEventStatusMonitor(true);
  EXPECT_EQ(handle->window(), w);
  EXPECT_TRUE(IsWindowVisible(w->hwnd()));
  VWeakRef<EventStatusWindow> alive(w);
  w->closeButton()->click();
  platform::pumpMessages();
  EXPECT_EQ(monitors.eventMonitor(), nullptr);
  EXPECT_FALSE(alive);
  app::StatusMonitors::setMain(nullptr);
}

}  // namespace
