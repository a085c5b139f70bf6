// The scheduler in the real frame: a schedule that was active comes back
// "PLAN ON", its entry runs when its minute comes on the frame's tick, Exit
// is refused while it runs, and the entry's marks survive a restart.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/mainframe_commands.h"
#include "calendar/timezones.h"
#include "download/scheduler/event_windows.h"
#include "download/scheduler/planner_dlg.h"
#include "download/scheduler/schedule.h"
#include "frame_env.h"
#include "platform/base/atomic_file.h"
#include "platform/win32/clock.h"
#include "platform/wincore/dialog.h"
#include "shell/app_dirs.h"

namespace frametest {
namespace {

class ScheduleFrame : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    const char* tz = std::getenv("TZ");
    oldTz = tz ? tz : "";
    hadTz = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    clearMachineZoneCache();
  }
  void TearDown() override {
    FrameTest::TearDown();
    if (hadTz) ::setenv("TZ", oldTz.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    clearMachineZoneCache();
  }
  std::string oldTz;
  bool hadTz = false;
};

TEST_F(ScheduleFrame, AnEntryDueAtSixRunsInTheFrameWhichWillNotCloseMeanwhile) {
  platform::ManualClock clock(1000);
  platform::ScopedClock use(clock);
  clock.setWallSeconds(1797616770);  // 2026-12-18 17:59:30 UTC
  const std::string marker = tmp.file("ran");
  const std::string job = tmp.write("tools/job", "#!/bin/sh\nsleep 0.3\necho done > \"$1\"\n");
  ::chmod(job.c_str(), 0755);
  InitAppDirectory();
  {
    // The file a run that ended with the scheduler active left behind.
    Schedule s;
    auto* e = new PlannerEvent;
    e->setName("Close of day");
    e->eventKind = scheduler::kRunApplicationEvent;
    e->frequency = 2;
    e->timeOfDay.setTime(18, 0, 0);
    auto* r = static_cast<RunApplicationEvent*>(e->makeEvent());
    r->program = job;
    r->parameters = "'" + marker + "'";
    r->waitForExit = 1;
    s.append(e);
    s.setRemindersOn(0);
    s.activate();
    ASSERT_TRUE(s.save());
  }
  ASSERT_TRUE(start());
  ASSERT_NE(scheduler::programSchedule(), nullptr);
  EXPECT_EQ(std::string(frame()->GetPaneText(57089)), "PLAN ON");

  int prompts = 0;
  std::vector<std::string> seen;
  {
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        seen.push_back(r.text);
        return IDOK;
      }
      if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
      auto* d = static_cast<platform::DialogSession*>(r.object);
      auto* prompt = dynamic_cast<EventRunMessageDlg*>(static_cast<VDialog*>(d->client));
      if (!prompt) return IDCANCEL;
      ++prompts;
      // The user tries to leave while the entry is about to run.
      frame()->PostMessage(WM_COMMAND, ID_EXIT, 0);
      d->click(prompt->okButton()->id());
      return d->answer();
    });
    clock.advance(35000);  // past 18:00: the frame's ticks come
    pump();
  }
  ASSERT_NE(frame(), nullptr);  // Exit was refused
  EXPECT_EQ(prompts, 1);
  bool refused = false;
  for (const std::string& t : seen) refused = refused || t.find("scheduled event is running") != std::string::npos;
  EXPECT_TRUE(refused);
  std::string ran;
  EXPECT_TRUE(platform::readFile(marker, &ran));  // the wait lasted until the program ended
  EXPECT_EQ(ran, "done\n");
  PlannerEvent* e = scheduler::programSchedule()->at(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->hasRun, 1);
  EXPECT_EQ(e->lastRunFailed, 0);
  EXPECT_EQ(frame()->monitors().m_runningEventName, "");
  stop();

  // A restart finds the entry spent for today.
  ASSERT_TRUE(start());
  ASSERT_NE(scheduler::programSchedule(), nullptr);
  ASSERT_EQ(scheduler::programSchedule()->count(), 1u);
  EXPECT_EQ(scheduler::programSchedule()->at(0)->name(), "Close of day");
  EXPECT_EQ(scheduler::programSchedule()->at(0)->hasRun, 1);
  EXPECT_EQ(std::string(frame()->GetPaneText(57089)), "PLAN ON");
  stop();
}

// The schedule dialog from the Tools menu: one at a time, over the frame's
// schedule, its Activate shown in the frame's plan pane; the frame's close
// takes an open one with it.
TEST_F(ScheduleFrame, TheScheduleCommandKeepsOneDialogOverTheFramesSchedule) {
  ASSERT_TRUE(start());
  ASSERT_NE(scheduler::programSchedule(), nullptr);
  EXPECT_TRUE(commandState(ID_PLANNER).enabled);
  frame()->SendMessage(WM_COMMAND, ID_PLANNER);
  PlannerDlg* dialog = frame()->scheduleDialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog->hwnd()));
  EXPECT_EQ(dialog->schedule(), scheduler::programSchedule());
  EXPECT_EQ(dialog->getText().str().rfind("Event Scheduler - ", 0), 0u) << dialog->getText().str();
  frame()->SendMessage(WM_COMMAND, ID_PLANNER);
  EXPECT_EQ(frame()->scheduleDialog, dialog);
  EXPECT_EQ(std::string(frame()->GetPaneText(57089)), "PLAN OFF");
  dialog->activateButton->click();
  EXPECT_EQ(std::string(frame()->GetPaneText(57089)), "PLAN ON");
  dialog->activateButton->click();
  EXPECT_EQ(std::string(frame()->GetPaneText(57089)), "PLAN OFF");
  const HWND first = dialog->hwnd();
  dialog->closeButton->click();
  pump();
  EXPECT_EQ(frame()->scheduleDialog, nullptr);
  EXPECT_FALSE(IsWindow(first));
  // Opened again and left open when the program ends.
  frame()->SendMessage(WM_COMMAND, ID_PLANNER);
  ASSERT_NE(frame()->scheduleDialog, nullptr);
  const HWND second = frame()->scheduleDialog->hwnd();
  stop();
  EXPECT_FALSE(IsWindow(second));
}

}  // namespace
}  // namespace frametest
