// The scheduler's rules without a display: when entries fall due and are
// re-armed, chains, busy and end-of-day, the schedule file, quiet runs, the
// message and run-application kinds, reactivation at load and the universe
// files. Time is a manual clock at fixed
// local (UTC) moments; boxes are answered through the modal hook.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>

#include "calendar/timezones.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "download/scheduler/batch_events.h"
#include "download/scheduler/download_event.h"
#include "download/scheduler/schedule.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/process.h"
#include "platform/win32/timer.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"
#include "support/test_env.h"

namespace {

// The fields of std::tm are offset: the year counts from 1900 and the month from 0, so at(2026,
// 12, 18, 9, 0) stores 126 and 11. timegm reads them as UTC whatever TZ says, which matches local
// time here because SetUp puts the process in UTC.
int64_t at(int y, int mo, int d, int h, int mi, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<int64_t>(timegm(&tm));
}

// Takes the place of the application frame and keeps what the scheduler tells it, so tests can
// check log lines, pane texts and prompts. answer is what runPrompt returns: 1 lets the run go on,
// 0 refuses it. eod plays the end-of-day processing that makes due entries wait.
struct TestHost : scheduler::SchedulerHost {
  std::vector<std::string> lines;
  std::vector<std::string> names;
  std::map<int, std::string> panes;
  int prompts = 0;
  int16_t answer = 1;
  bool eod = false;
  bool frameExists() override { return true; }
  void setPaneText(int id, const std::string& t) override { panes[id] = t; }
  int logEventStatus(const std::string& t, int) override {
    lines.push_back(t);
    return 1;
  }
  void setRunningEventName(const std::string& n) override {
    names.push_back(n);
    // Passed on to the base class as well, so that recording the name does not replace what the
    // plain host does with it.
    SchedulerHost::setRunningEventName(n);
  }
  int16_t runPrompt(PlannerEvent&) override {
    ++prompts;
    return answer;
  }
  bool isProcessingEOD() override { return eod; }
  void showReactivatedNotice(const std::string&) override {}
};

// Every test gets a temporary program directory, a manual clock, a recording host and boxes
// answered without a user. Nothing moves by itself: a test sets the time with setNow and then
// calls tick, so each expected result belongs to one exact moment.
class ScheduleTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Needed after TZ has changed: a zone remembered from an earlier test would otherwise still be
    // used for ZONE_MACHINE.
    clearMachineZoneCache();
    ::setenv("ZEV_PROGRAM_DIR", tmp.path().c_str(), 1);
    // Has to follow the setenv above, since it is this call that makes the application take up the
    // temporary directory. TearDown calls it again after unsetenv, so later tests do not keep a
    // directory that belonged to this one.
    InitAppDirectory();
    // A Friday morning, half an hour before the 9:30 that most entries here are set to.
    clock.setWallSeconds(at(2026, 12, 18, 9, 0));
    // Every box is seen and answered as its default button would be.
    platform::installModalResponder([this](const platform::ModalRequest& r) -> INT_PTR {
      boxes.push_back(r.caption + "|" + r.text);
      // 0x4 is the MB_YESNO bit. Yes/no questions are answered No, so a test that wants a
      // suspended schedule to start again on load must install a responder of its own.
      return r.style & 0x4 ? IDNO : IDOK;
    });
  }
  void TearDown() override {
    platform::removeModalResponder();
    ::unsetenv("ZEV_PROGRAM_DIR");
    InitAppDirectory();
    IsolatedTest::TearDown();
  }
  void setNow(int64_t t) { clock.setWallSeconds(t); }

  // A message entry (no prompt, never fails) or a run-application entry
  // (prompted; fails for an empty program).
  PlannerEvent* add(Schedule& s, const std::string& name, int32_t frequency, int hour, int minute,
                    int32_t kind = scheduler::kMessageEvent) {
    auto* e = new PlannerEvent;
    e->setName(name);
    e->eventKind = kind;
    e->frequency = frequency;
    e->timeOfDay.setTime(hour, minute, 0);
    // makeEvent goes by eventKind, so the kind has to be set before this call. The object it
    // returns is the one that event() gives later, which is how tests reach the program or text of
    // an entry they have added.
    BaseEvent* obj = e->makeEvent();
    if (auto* m = dynamic_cast<MessageEvent*>(obj)) {
      m->text = name;
      // Beeping takes time on the manual clock, a second for each beep, and would shift the moment
      // the test has set.
      m->beep = 0;
    }
    s.append(e);
    return e;
  }
  // setDateTime takes the day first, then month and year. Noon keeps the stored moment well away
  // from midnight, so the calendar day is plain.
  static void setDate(PlannerEvent* e, int y, int m, int d) { e->date.setDateTime(d, m, y, 12, 0, 0, ZONE_MACHINE); }
  int messagesShown() const {
    int n = 0;
    // rfind with position 0 can match only at the start, so this counts the boxes whose caption is
    // exactly "Scheduled Message". Boxes pile up until a test clears them, hence the boxes.clear()
    // before the ticks that are counted.
    for (const std::string& b : boxes) n += b.rfind("Scheduled Message|", 0) == 0;
    return n;
  }

  // The order of these members matters. The clock and the host are built before the scoped objects
  // that install them and destroyed after them, so neither is in use once it is gone.
  platform::ManualClock clock;
  platform::ScopedClock useClock{clock};
  TestHost host;
  scheduler::ScopedSchedulerHost useHost{host};
  std::vector<std::string> boxes;
};

// Each case gets a fresh schedule with a single entry and one tick at the given moment. An entry
// runs only within its own minute; one that was missed is neither run late nor marked as run.
TEST_F(ScheduleTest, EntriesFallDueByTheirFrequencyAndNeverLate) {
  struct Case {
    const char* what;
    int32_t frequency;
    int hour, minute;
    int32_t weekday;  // code 5
    int dateDay;      // codes 0 and 6 (December 2026), 0 none
    int64_t now;
    bool runs;
  };
  // The hourly entry is set to 0:15 and still runs at 10:15:40, so its hour and the seconds do not
  // count, while 10:16 is too late. Weekday 5 matches Friday 18 December and 4 does not. A monthly
  // entry for the 31st does not fall back to the 30th in November.
  const Case cases[] = {
      {"weekdays on Friday", 3, 9, 30, 0, 0, at(2026, 12, 18, 9, 30), true},
      {"weekdays on Saturday", 3, 9, 30, 0, 0, at(2026, 12, 19, 9, 30), false},
      {"weekdays on Sunday", 3, 9, 30, 0, 0, at(2026, 12, 20, 9, 30), false},
      {"Monday to Saturday on Saturday", 4, 9, 30, 0, 0, at(2026, 12, 19, 9, 30), true},
      {"Monday to Saturday on Sunday", 4, 9, 30, 0, 0, at(2026, 12, 20, 9, 30), false},
      {"hourly at its minute", 1, 0, 15, 0, 0, at(2026, 12, 18, 10, 15, 40), true},
      {"hourly a minute late", 1, 0, 15, 0, 0, at(2026, 12, 18, 10, 16), false},
      {"daily a minute late", 2, 9, 30, 0, 0, at(2026, 12, 18, 9, 31), false},
      {"weekly on its day", 5, 9, 30, 5, 0, at(2026, 12, 18, 9, 30), true},
      {"weekly on another day", 5, 9, 30, 4, 0, at(2026, 12, 18, 9, 30), false},
      {"once on its day", 0, 9, 30, 0, 18, at(2026, 12, 18, 9, 30), true},
      {"once the day after", 0, 9, 30, 0, 17, at(2026, 12, 18, 9, 30), false},
      {"monthly on the 31st in December", 6, 9, 30, 0, 31, at(2026, 12, 31, 9, 30), true},
      {"monthly on the 31st in November", 6, 9, 30, 0, 31, at(2026, 11, 30, 9, 30), false},
  };
  for (const Case& c : cases) {
    Schedule s;
    s.activate();
    PlannerEvent* e = add(s, "E", c.frequency, c.hour, c.minute);
    e->weekday = c.weekday;
    // With dateDay 0 the date stays as the entry was created, for the codes that do not look at
    // it.
    if (c.dateDay) setDate(e, 2026, 12, c.dateDay);
    setNow(c.now);
    boxes.clear();
    s.tick();
    EXPECT_EQ(messagesShown(), c.runs ? 1 : 0) << c.what;
    EXPECT_EQ(e->hasRun, c.runs ? 1 : 0) << c.what;
  }
}

// Calls rearmForNewPeriod directly, without a tick, so only the change of hour, day or month is
// tested and nothing can run in between. Re-arming must clear the failure mark together with
// hasRun.
TEST_F(ScheduleTest, SpentEntriesAreReArmedWhenTheirPeriodHasPassed) {
  struct Case {
    const char* what;
    int32_t frequency;
    int64_t lastRun, now;
    bool rearmed;
  };
  // What counts is the calendar period, not the time elapsed. A run at 10:15 is re-armed at 11:00,
  // after 45 minutes, but not at 10:59. A daily run at 23:59 is re-armed one minute later at 0:00,
  // and a monthly one of 31 December on 1 January, yet one of 1 December is still spent on the
  // 31st.
  const Case cases[] = {
      {"hourly within the hour", 1, at(2026, 12, 18, 10, 15), at(2026, 12, 18, 10, 59), false},
      {"hourly after the hour", 1, at(2026, 12, 18, 10, 15), at(2026, 12, 18, 11, 0), true},
      {"daily before midnight", 2, at(2026, 12, 17, 23, 59), at(2026, 12, 17, 23, 59, 55), false},
      {"daily after midnight", 2, at(2026, 12, 17, 23, 59), at(2026, 12, 18, 0, 0), true},
      {"monthly within the month", 6, at(2026, 12, 1, 9, 30), at(2026, 12, 31, 9, 30), false},
      {"monthly December to January", 6, at(2026, 12, 31, 9, 30), at(2027, 1, 1, 0, 0), true},
      {"once-only never", 0, at(2026, 12, 17, 9, 30), at(2026, 12, 20, 9, 30), false},
      {"follower only with its leader", 7, at(2026, 12, 17, 9, 30), at(2026, 12, 20, 9, 30), false},
  };
  for (const Case& c : cases) {
    Schedule s;
    PlannerEvent* e = add(s, "E", c.frequency, 9, 30);
    // The clock is moved to the last run first because Date() and Time() below take the current
    // moment from it.
    setNow(c.lastRun);
    e->hasRun = 1;
    e->lastRunFailed = 1;
    e->lastRunDate = Date();
    e->lastRunTime = Time();
    setNow(c.now);
    s.rearmForNewPeriod();
    EXPECT_EQ(e->hasRun, c.rearmed ? 0 : 1) << c.what;
    EXPECT_EQ(e->lastRunFailed, c.rearmed ? 0 : 1) << c.what;
  }
}

TEST_F(ScheduleTest, AnHourlyEntryRunsAgainInTheNextHourAndAOnceOnlyEntryOnlyOnDemand) {
  Schedule s;
  s.activate();
  PlannerEvent* hourly = add(s, "Hourly", 1, 0, 15);
  PlannerEvent* once = add(s, "Once", 0, 10, 15);
  setDate(once, 2026, 12, 18);
  std::vector<int> shown;
  // At 10:15 both entries run. Five seconds later both are spent, though it is still their minute.
  // At 11:00 the hourly entry is armed again but its minute has not come; at 11:15 it runs. On the
  // 19th at 10:15 it runs once more, while the once-only entry stays spent.
  for (int64_t t : {at(2026, 12, 18, 10, 15), at(2026, 12, 18, 10, 15, 5), at(2026, 12, 18, 11, 0),
                    at(2026, 12, 18, 11, 15), at(2026, 12, 19, 10, 15)}) {
    setNow(t);
    boxes.clear();
    s.tick();
    shown.push_back(messagesShown());
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 0, 0, 1, 1}));  // the 19th: a new day re-arms the hourly one only
  EXPECT_EQ(once->hasRun, 1);
  boxes.clear();
  // runNow does not look at hasRun: the entry is already spent and still shows its message.
  s.runNow(once);
  EXPECT_EQ(messagesShown(), 1);
  EXPECT_EQ(host.prompts, 0);  // on demand: no prompt
  (void)hourly;
}

TEST_F(ScheduleTest, ChainsFollowTheirLeadersSuccessAndFailure) {
  // Reports every start as successful without launching anything, so /bin/true is only a program
  // name that is not empty.
  platform::ScopedProcessStarter starter([](const platform::ProcessStart&, std::string*) { return true; });
  struct Case {
    bool leaderFails;
    int16_t bRunsAfterFailure;
    bool bRuns;
    int16_t bFailedMark;
  };
  // The three cases are a leader that succeeds, one that fails with B set to stay out, and one
  // that fails with B set to run all the same. Only in the second is B marked as run and failed
  // without having run.
  for (const Case c : {Case{false, 0, true, 0}, Case{true, 0, false, 1}, Case{true, 1, true, 0}}) {
    Schedule s;
    s.activate();
    PlannerEvent* a = add(s, "A", 2, 9, 30, scheduler::kRunApplicationEvent);
    // A run-application entry with an empty program fails, which is the simplest way to get a
    // failing leader.
    static_cast<RunApplicationEvent*>(a->event())->program = c.leaderFails ? "" : "/bin/true";
    PlannerEvent* b = add(s, "B", 7, 0, 0);
    b->followsEvent = "A";
    b->runAfterFailure = c.bRunsAfterFailure;
    PlannerEvent* cc = add(s, "C", 7, 0, 0);
    cc->followsEvent = "B";
    setNow(at(2026, 12, 18, 9, 30));
    boxes.clear();
    s.tick();  // A runs
    EXPECT_EQ(a->lastRunFailed, c.leaderFails ? 1 : 0);
    // Followers do not run in the tick of their leader. If B may run it is only left armed here;
    // if not, it is marked spent at once, and C with it.
    EXPECT_EQ(messagesShown(), 0);
    EXPECT_EQ(b->hasRun, c.bRuns ? 0 : 1);
    EXPECT_EQ(b->lastRunFailed, c.bFailedMark);
    // C follows B and is marked with it, whatever its own setting.
    EXPECT_EQ(cc->hasRun, c.bRuns ? 0 : 1);
    setNow(at(2026, 12, 18, 9, 30, 5));
    s.tick();  // B runs on the next tick, then C on the one after
    s.tick();
    // Two messages are those of B and C, since A is a program and shows none. In the third case C
    // runs too, because its own leader B succeeded even though A had failed.
    EXPECT_EQ(messagesShown(), c.bRuns ? 2 : 0) << c.leaderFails << c.bRunsAfterFailure;
  }
}

TEST_F(ScheduleTest, DisabledFollowersAndRefusedPromptsKeepTheirMeaning) {
  Schedule s;
  PlannerEvent* a = add(s, "A", 2, 9, 30);
  PlannerEvent* b = add(s, "B", 7, 0, 0);
  b->followsEvent = "A";
  b->enabled = 0;
  PlannerEvent* later = add(s, "Later", 0, 9, 0);
  setDate(later, 2026, 12, 24);
  PlannerEvent* today = add(s, "Today", 0, 8, 0);
  setDate(today, 2026, 12, 18);
  // A is marked as run at 9:30 on the 17th and looked at again at 8:00 on the 18th. Less than a
  // day has passed, but the date has changed, and that is enough for a daily entry.
  setNow(at(2026, 12, 17, 9, 30));
  a->hasRun = 1;
  a->lastRunDate = Date();
  a->lastRunTime = Time();
  setNow(at(2026, 12, 18, 8, 0));
  s.rearmForNewPeriod();
  EXPECT_EQ(a->hasRun, 0);  // the disabled follower does not hold it back
  // Marks entries as run without running them. The once-only entry dated today is included, but
  // the one dated the 24th must be left armed, as a once-only entry is never re-armed by a new
  // period.
  s.markAllSpent();
  EXPECT_EQ(a->hasRun, 1);
  EXPECT_EQ(today->hasRun, 1);
  EXPECT_EQ(later->hasRun, 0);  // still ahead: nothing would re-arm it
  // A pending entry disabled since it fell due does not run.
  PlannerEvent* pend = add(s, "Pending", 2, 8, 0);
  // Set by hand to stand for an entry that fell due while the schedule could not run it.
  // runPending must then drop the mark as well, or the entry would be tried again later.
  pend->pending = 1;
  pend->enabled = 0;
  s.activate();
  boxes.clear();
  s.runPending();
  EXPECT_EQ(messagesShown(), 0);
  EXPECT_EQ(pend->pending, 0);
}

// A refusal reaches further than a failed run: the entry set for 11:00 is not due at 9:30, yet it
// is marked as run and failed as well.
TEST_F(ScheduleTest, ARefusedPromptMarksEverythingSpent) {
  Schedule s;
  s.activate();
  PlannerEvent* a = add(s, "A", 2, 9, 30, scheduler::kRunApplicationEvent);
  PlannerEvent* other = add(s, "Other", 2, 11, 0);
  host.answer = 0;
  setNow(at(2026, 12, 18, 9, 30));
  s.tick();
  EXPECT_EQ(host.prompts, 1);
  EXPECT_EQ(a->lastRunFailed, 1);
  EXPECT_EQ(other->hasRun, 1);
  EXPECT_EQ(other->lastRunFailed, 1);
  // ASSERT rather than EXPECT, because the lines below index into the vector and must not be
  // reached when it is too short. Only the second and third log lines are compared.
  ASSERT_GE(host.lines.size(), 4u);
  EXPECT_EQ(host.lines[1], "Starting scheduled event \"A\"");
  EXPECT_EQ(host.lines[2], "Scheduled event \"A\" failed");
}

// A batch print that fails is that entry's failure alone: the other
// entries stay to run at their times.
TEST_F(ScheduleTest, AFailedBatchPrintMarksOnlyItsOwnEntry) {
  // setUp succeeds and print fails, so the entry gets past its preparation and the failure comes
  // from the printing itself.
  struct Failing : scheduler::BatchPrinting {
    int16_t setUp(VWindow*, BatchPrintEvent&) override { return 1; }
    int16_t print(BatchPrintEvent&) override { return 0; }
  } failing;
  // The call returns the printing object installed before, which is put back right after the tick:
  // failing lives on this function's stack and must not stay installed beyond it.
  scheduler::BatchPrinting* before = scheduler::setBatchPrinting(&failing);
  Schedule s;
  s.activate();
  PlannerEvent* a = add(s, "A", 2, 9, 30, scheduler::kBatchPrintEvent);
  PlannerEvent* other = add(s, "Other", 2, 11, 0);
  host.answer = 1;
  setNow(at(2026, 12, 18, 9, 30));
  s.tick();
  scheduler::setBatchPrinting(before);
  EXPECT_EQ(a->lastRunFailed, 1);
  EXPECT_EQ(other->hasRun, 0);
  EXPECT_EQ(other->lastRunFailed, 0);
}

TEST_F(ScheduleTest, WhileBusyOrAtEndOfDayDueEntriesWaitAndTheFileIsNotWritten) {
  // Round 0 makes the schedule busy, round 1 puts the host at end of day. Both must turn a due
  // entry into a pending one instead of running or losing it.
  for (int why : {0, 1}) {
    boxes.clear();
    Schedule s;
    s.activate();
    PlannerEvent* e = add(s, "E", 2, 9, 30);
    setNow(at(2026, 12, 18, 9, 30));
    if (why == 0) s.setBusy();
    host.eod = why == 1;
    s.tick();
    EXPECT_EQ(e->pending, 1);
    EXPECT_EQ(messagesShown(), 0);
    if (why == 0) {
      // Removed first, so that a file found afterwards could only come from this save. While busy,
      // save reports success although it writes nothing, so callers must not take its result as
      // proof that a file exists.
      std::remove(s.filePath().c_str());
      EXPECT_TRUE(s.save());
      EXPECT_FALSE(platform::path::exists(s.filePath()));
      s.clearBusy();
    }
    host.eod = false;
    setNow(at(2026, 12, 18, 9, 45));  // long past its minute: the pending run still comes
    boxes.clear();
    // The same entry without its pending mark would be fifteen minutes late and would not run. The
    // mark is cleared by the run, so it gives one run only.
    s.tick();
    EXPECT_EQ(messagesShown(), 1);
    EXPECT_EQ(e->pending, 0);
    EXPECT_EQ(e->hasRun, 1);
  }
}

// ----- the file ----------------------------------------------------------------------------------

// The kinds in turn: message, run application, batch print, batch analysis.
int32_t kindOf(int32_t f) {
  // Five kinds, download being the last, taken by the remainder of f. For f from 0 to 7 this gives
  // messages at 0 and 5, programs at 1 and 6, batch prints at 2 and 7, an analysis at 3 and a
  // download at 4.
  const int32_t kinds[] = {scheduler::kMessageEvent, scheduler::kRunApplicationEvent, scheduler::kBatchPrintEvent,
                           scheduler::kBatchAnalyzeEvent, scheduler::kDownloadEvent};
  return kinds[f % 5];
}

TEST_F(ScheduleTest, TheFileKeepsEveryEntryOfEachKindFieldByFieldReadableByItsUserOnly) {
  {
    // The inner block ends this schedule before the second one reads the file, so what is checked
    // below can only have come from disk.
    Schedule s;
    for (int32_t f = 0; f <= 7; ++f) {
      // Nearly every value depends on f, so that fields swapped or entries mixed up on reading
      // show. Entry 7, for example, is set to 8:14 and dated 10 August 2026, has weekday 1 and
      // follows E6.
      PlannerEvent* e = add(s, "E" + std::to_string(f), f, 1 + f, 2 * f,
                            kindOf(f));
      setDate(e, 2026, 1 + f, 3 + f);
      e->weekday = 1 + f % 7;
      e->followsEvent = f == 7 ? "E6" : "";
      e->enabled = f % 3 != 0;
      e->hasRun = f % 2;
      e->pending = f == 4;
      e->lastRunFailed = f == 5;
      e->runAfterFailure = f == 7;
      e->lastRunTime.setTime(f, f + 1, 0);
      if (auto* r = dynamic_cast<RunApplicationEvent*>(e->event())) {
        r->program = "/opt/dir with blank/prog" + std::to_string(f);
        // The blank and the quotes must come back exactly as typed; splitting into words is left
        // to the run.
        r->parameters = "-a \"b c\"";
        r->runStyle = 2;
        r->waitForExit = 0;
      } else if (auto* m = dynamic_cast<MessageEvent*>(e->event())) {
        // The percent sign shows that the text is kept as data and not taken as a format.
        m->text = "100%d of " + std::to_string(f);
        m->beep = 1;
        m->beepCount = f + 2;
      } else if (auto* b = dynamic_cast<BatchPrintEvent*>(e->event())) {
        b->chartKind = f;
      } else if (auto* a = dynamic_cast<BatchAnalyzeEvent*>(e->event())) {
        a->count = f;
      } else if (auto* d = dynamic_cast<DownloadEvent*>(e->event())) {
        d->dataDirectory = VPathString("/data/dir " + std::to_string(f));
        d->serviceName = "Service " + std::to_string(f);
        d->serviceNetwork = "Net";
        d->dataFormat = 2;
        d->groupFile = VPathString("/data/tech.SGP");
        d->downloadFlags = 8;
        d->securities.add(7000 + f);
        // resizeServiceData returns the block to be filled in place. Entry 4 is the one download
        // here, so its bytes are 4 to 8 and its one security is 7004.
        uint8_t* block = d->resizeServiceData(5);
        for (int k = 0; k < 5; ++k) block[k] = uint8_t(f + k);
      }
    }
    s.setRemindersOn(0);
    ASSERT_TRUE(s.save());
    struct stat st{};
    ASSERT_EQ(::stat(s.filePath().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode. What remains must be read and write for the
    // owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // The constructor reads the file. The argument 1 keeps the schedule suspended, so loading
  // neither asks about reactivation nor runs anything.
  Schedule s(1);
  ASSERT_EQ(s.count(), 8u);
  EXPECT_EQ(s.remindersOn(), 0);
  for (int32_t f = 0; f <= 7; ++f) {
    const PlannerEvent* e = s.at(static_cast<uint32_t>(f));
    SCOPED_TRACE(f);
    EXPECT_EQ(e->name(), "E" + std::to_string(f));
    EXPECT_EQ(e->frequency, f);
    EXPECT_EQ(e->timeOfDay.hour(), 1 + f);
    EXPECT_EQ(e->timeOfDay.minute(), 2 * f);
    // Read in the same zone in which setDate wrote it; another zone could give a neighbouring day.
    EXPECT_EQ(e->date.month(ZONE_MACHINE), 1 + f);
    EXPECT_EQ(e->date.day(ZONE_MACHINE), 3 + f);
    EXPECT_EQ(e->weekday, 1 + f % 7);
    EXPECT_EQ(e->followsEvent, f == 7 ? "E6" : "");
    EXPECT_EQ(e->enabled, f % 3 != 0 ? 1 : 0);
    EXPECT_EQ(e->hasRun, f % 2);
    EXPECT_EQ(e->pending, f == 4 ? 1 : 0);
    EXPECT_EQ(e->lastRunFailed, f == 5 ? 1 : 0);
    EXPECT_EQ(e->runAfterFailure, f == 7 ? 1 : 0);
    EXPECT_EQ(e->lastRunTime.hour(), f);
    EXPECT_EQ(e->running, 0);
    EXPECT_EQ(e->eventKind, kindOf(f));
    switch (kindOf(f)) {
      case scheduler::kRunApplicationEvent: {
        auto* r = dynamic_cast<RunApplicationEvent*>(e->event());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->program, "/opt/dir with blank/prog" + std::to_string(f));
        EXPECT_EQ(r->parameters, "-a \"b c\"");
        EXPECT_EQ(r->runStyle, 2);
        EXPECT_EQ(r->waitForExit, 0);
        break;
      }
      case scheduler::kMessageEvent: {
        auto* m = dynamic_cast<MessageEvent*>(e->event());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->text, "100%d of " + std::to_string(f));
        EXPECT_EQ(m->beepCount, f + 2);
        break;
      }
      case scheduler::kBatchPrintEvent: {
        auto* b = dynamic_cast<BatchPrintEvent*>(e->event());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->chartKind, f);
        break;
      }
      case scheduler::kDownloadEvent: {
        auto* d = dynamic_cast<DownloadEvent*>(e->event());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->dataDirectory.str(), "/data/dir " + std::to_string(f));
        EXPECT_EQ(d->serviceName, "Service " + std::to_string(f));
        EXPECT_EQ(d->serviceNetwork, "Net");
        EXPECT_EQ(d->dataFormat, 2);
        EXPECT_EQ(d->groupFile.str(), "/data/tech.SGP");
        EXPECT_EQ(d->downloadFlags, 8);
        EXPECT_EQ(d->securities.count(), 1u);
        EXPECT_TRUE(d->securities.contains(7000 + f));
        EXPECT_EQ(d->serviceData(), (std::vector<uint8_t>{uint8_t(f), uint8_t(f + 1), uint8_t(f + 2), uint8_t(f + 3),
                                                          uint8_t(f + 4)}));
        break;
      }
      // Batch analysis, the kind of entry 3.
      default: {
        auto* a = dynamic_cast<BatchAnalyzeEvent*>(e->event());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->count, f);
      }
    }
  }
}

// Writes a schedule file of an older version by hand.
void writeOldFile(const std::string& path, uint32_t magic, int32_t fileVersion, int32_t entryVersion,
                  const std::vector<int32_t>& frequencies, uint32_t kindTag = MessageEvent::kTag) {
  // The file consists of the magic, the header string, the file version, an integer, the
  // collection of entries and two closing integers, and it must be written in that order. kindTag
  // replaces the record tag of the first entry's event only, so the other entries stay readable.
  VArchiver a;
  // A failed ASSERT leaves only this helper, not the test that called it, and needs a function
  // returning void.
  ASSERT_TRUE(a.openWrite(path));
  a << magic;
  VString header("BREVANT");
  a.putObject(&header);
  a << fileVersion << int32_t{0};
  // The collection's record as the class library writes it, with entries
  // written field by field in the old layout.
  struct OldEntry : PlannerEvent {
    int32_t version = 1;
    uint32_t tag = MessageEvent::kTag;
    // Overrides the writing of an entry, so that putting the collection below produces the old
    // layout through the ordinary archive calls. Order and widths of the fields are the format
    // itself; a field moved here makes the file unreadable.
    void putTo(VArchiver& ar) override {
      ar << PlannerEvent::kTag << version << int32_t{1};
      VString n(name().c_str());
      ar.putObject(&n);
      ar << eventKind << frequency;
      ar.putObject(&date);
      ar.putObject(&timeOfDay);
      ar << weekday;
      VString f("");
      ar.putObject(&f);
      ar << enabled << hasRun << pending << lastRunFailed;
      ar.putObject(&lastRunDate);
      ar.putObject(&lastRunTime);
      // The field came with entry version 2. A version 1 record goes straight from the last run
      // time to the event.
      if (version >= 2) ar << runAfterFailure;
      ar.putObject(event());
    }
  };
  struct OddMessage : MessageEvent {
    uint32_t tag;
    // Writes a message record under any tag. The body is the same in either case, so a reader that
    // refuses the entry does so because of the tag.
    void putTo(VArchiver& ar) override {
      ar << tag << int32_t{1} << int32_t{0};
      VString t("x");
      ar.putObject(&t);
      ar << int16_t{0} << int32_t{1};
    }
  };
  VOrdCollect entries;
  std::vector<std::unique_ptr<OldEntry>> keep;
  for (size_t i = 0; i < frequencies.size(); ++i) {
    auto e = std::make_unique<OldEntry>();
    e->version = entryVersion;
    e->setName("Old" + std::to_string(i));
    e->frequency = frequencies[i];
    auto* m = new OddMessage;
    // Only entry 0 gets the special tag; this lets a test see that the entries after a refused one
    // are still read.
    m->tag = i == 0 ? kindTag : MessageEvent::kTag;
    e->setEvent(m);
    entries.add(e.get());
    keep.push_back(std::move(e));
  }
  a.putObject(&entries);
  // The entries belong to keep, which is declared after the collection and so destroyed first.
  // Emptying the collection here leaves it with no pointers to them when its own turn comes.
  entries.removeAll();
  a << int32_t{0} << int32_t{1};
  ASSERT_TRUE(a.close());
}

TEST_F(ScheduleTest, OldFilesAreReadAndRewrittenAndBadOnesLeftAlone) {
  const std::string path = app::programFile("zev.pln");
  // Version 2 knew no code 4: its 4, 6 and 9 are 5, 7 and 0 now; a version-1
  // file is rewritten at once.
  for (int32_t fileVersion : {1, 2}) {
    // Both rounds write entries of version 2 and expect the same codes back, 4, 6, 9 and 3
    // becoming 5, 7, 0 and 3, whichever file version the header gives.
    writeOldFile(path, scheduler::kFileMagic, fileVersion, 2, {4, 6, 9, 3});
    std::string before;
    platform::readFile(path, &before);
    Schedule s(1);
    ASSERT_EQ(s.count(), 4u);
    EXPECT_EQ(s.at(0)->frequency, 5);
    EXPECT_EQ(s.at(1)->frequency, 7);
    EXPECT_EQ(s.at(2)->frequency, 0);
    EXPECT_EQ(s.at(3)->frequency, 3);
    std::string after;
    platform::readFile(path, &after);
    // The bytes must differ after loading a version 1 file and be identical after loading version
    // 2, so merely opening a current file does not write it.
    EXPECT_EQ(before != after, fileVersion == 1) << fileVersion;
    // Reads the header back in the order in which it was written: magic, string, version. After
    // either round the file on disk is of version 2.
    VArchiver check;
    ASSERT_TRUE(check.openRead(path));
    uint32_t magic = 0;
    int32_t version = 0;
    check >> magic;
    VString header;
    check.getObject(&header);
    check >> version;
    EXPECT_EQ(version, fileVersion == 1 ? 2 : 2);
  }
  // Another magic: empty and suspended, the file untouched.
  writeOldFile(path, 0x12345678, 2, 3, {2});
  std::string before;
  platform::readFile(path, &before);
  {
    // The argument 0 would allow reactivation, so the suspended state found here comes from the
    // refused file. Leaving the file untouched matters because it may belong to something else.
    Schedule s(0);
    EXPECT_EQ(s.count(), 0u);
    EXPECT_EQ(s.isActive(), 0);
  }
  std::string after;
  platform::readFile(path, &after);
  EXPECT_EQ(before, after);
  // A kind whose record has another tag: the entry goes, with two messages.
  boxes.clear();
  writeOldFile(path, scheduler::kFileMagic, 2, 3, {2, 3}, 0x11111111);
  // Entry 0 has the unknown tag and is dropped, and Old1 after it survives as the only entry, now
  // at index 0.
  Schedule s(1);
  ASSERT_EQ(s.count(), 1u);
  EXPECT_EQ(s.at(0)->name(), "Old1");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("could not be read"), std::string::npos);
  EXPECT_NE(boxes[1].find("have been removed"), std::string::npos);
}

TEST_F(ScheduleTest, AFailedSaveIsReportedOnceAndLeavesTheOldFile) {
  Schedule s;
  add(s, "E", 2, 9, 30);
  ASSERT_TRUE(s.save());
  std::string before;
  platform::readFile(s.filePath(), &before);
  // Makes each write step fail as a full disk would. It stays in force to the end of the test, so
  // both saves below fail.
  platform::ScopedAtomicFileHook full([](platform::AtomicStep step, size_t, size_t&) {
    return step == platform::AtomicStep::Write ? ENOSPC : 0;
  });
  // Changes the schedule after the good save. Without it, an overwritten file could have the same
  // contents as the old one and the comparison at the end would prove nothing.
  add(s, "F", 2, 9, 30);
  boxes.clear();
  EXPECT_FALSE(s.save());
  EXPECT_FALSE(s.save());
  // Two failed saves but one box: the user is not told again each time the schedule tries to save.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("could not be saved"), std::string::npos);
  std::string after;
  platform::readFile(s.filePath(), &after);
  EXPECT_EQ(before, after);
}

// ----- quiet runs --------------------------------------------------------------------------------

struct Listener : VObject {
  std::vector<int> codes;
  // Handed to setListener as a member function pointer, together with the object; it keeps the
  // codes in the order they arrive.
  void changed(int code) { codes.push_back(code); }
};

TEST_F(ScheduleTest, QuietBoxesOfARunGoToTheMonitorAndTellTheSchedule) {
  // With either icon the quiet box is logged and marks the run as failed. Only 96 also suspends
  // the schedule and sends the listener code 101; after 16 the schedule stays active and the
  // listener hears nothing.
  for (int icon : {96, 16}) {
    app::StatusMonitors monitors;
    app::StatusMonitors::setMain(&monitors);
    scheduler::SchedulerHost plainHost;  // logs to the monitors
    // Replaces the fixture's host until the end of this round. TestHost would keep the log lines
    // to itself, and they would not reach the monitors.
    scheduler::ScopedSchedulerHost plain(plainHost);
    Schedule s;
    s.activate();
    monitors.setSchedule(&s);
    Listener listener;
    s.setListener(&listener, &Listener::changed);
    PlannerEvent* e = add(s, "Quiet", 2, 21, 15, scheduler::kRunApplicationEvent);
    static_cast<RunApplicationEvent*>(e->event())->program = "/bin/true";
    platform::ScopedProcessStarter starter([icon](const platform::ProcessStart&, std::string*) {
      // The box comes up from inside the start of the program, so it belongs to the running entry.
      // The start itself returns true, which means the failure mark can come only from the box.
      // The previous quiet setting is put back before returning.
      const int16_t quiet = SetMsgBoxQuiet(1);
      MsgBoxText(icon, nullptr, "Printing", "The printer is off line.");
      SetMsgBoxQuiet(quiet);
      return true;
    });
    // Gives the time stamp in the line expected below: 15 March 1999, 21:15, is written as
    // 03/15/99 09:15 PM, followed by the entry's name, the caption and the text.
    setNow(at(1999, 3, 15, 21, 15));
    boxes.clear();
    // On demand: no prompt, which the plain host would show as a window.
    s.runNow(e);
    auto* list = dynamic_cast<app::StatusLineList*>(monitors.eventMonitor());
    ASSERT_NE(list, nullptr);
    bool found = false;
    for (const std::string& l : list->lines())
      found = found || l == "03/15/99 09:15 PM - Quiet:Printing - The printer is off line.";
    EXPECT_TRUE(found) << icon;
    EXPECT_EQ(e->lastRunFailed, 1) << icon;
    EXPECT_EQ(s.isActive(), icon == 96 ? 0 : 1);
    EXPECT_EQ(listener.codes, icon == 96 ? std::vector<int>{101} : std::vector<int>{});
    EXPECT_EQ(monitors.m_runningEventName, "");
    // The monitors object ends with this round, so the global pointer to it has to be cleared
    // first.
    app::StatusMonitors::setMain(nullptr);
  }
}

// ----- the two small kinds -----------------------------------------------------------------------

int g_loopTicks = 0;
// Counts how often timers get their turn while a message is beeping.
void countTick(HWND, UINT, UINT_PTR, DWORD) { ++g_loopTicks; }

TEST_F(ScheduleTest, AMessageBeepsOnTheClockThenShowsItsTextAsWritten) {
  setNow(at(1999, 3, 15, 21, 15));
  // Empties the record of beeps, so that the count after the run contains only those of this
  // message.
  platform::takeBeeps();
  MessageEvent m;
  m.text = "100%d done";
  m.beep = 1;
  m.beepCount = 3;
  g_loopTicks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, &countTick);
  const uint64_t start = clock.nowMs();
  boxes.clear();
  EXPECT_EQ(m.run(), 1);
  KillTimer(nullptr, timer);
  // Three beeps take 3000 ms, a second each, on the manual clock. In that time the 100 ms timer
  // must fire at least 29 times, which shows that timers go on being served during the wait; the
  // thirtieth falls on the end and is not insisted on.
  EXPECT_EQ(clock.nowMs() - start, 3000u);
  EXPECT_EQ(platform::takeBeeps().size(), 3u);
  EXPECT_GE(g_loopTicks, 29);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Scheduled Message|09:15 PM - 100%d done");
  m.beep = 0;
  const uint64_t again = clock.nowMs();
  m.run();
  // Without beeps there is nothing to wait for, so the clock must not move at all.
  EXPECT_EQ(clock.nowMs(), again);
}

TEST(SplitArguments, WordsAsAShellSplitsThemWithNothingExpanded) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"-a", {"-a"}},
      {"  -a   b  ", {"-a", "b"}},
      {"\"dir with blank/x\" -v", {"dir with blank/x", "-v"}},
      {"'$HOME' *.txt `id`", {"$HOME", "*.txt", "`id`"}},
      {"a\\ b \"q\\\"r\" ''", {"a b", "q\"r", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(scheduler::splitArguments(c.text), c.words) << c.text;
}

class RunApplicationTest : public ScheduleTest {};

TEST_F(RunApplicationTest, StartsTheProgramByItsPathWithItsWords) {
  // The script writes its own path and each argument in brackets, one to a line. A path broken at
  // its blank or an extra empty argument would therefore show in the marker.
  const std::string marker = tmp.file("marker");
  const std::string prog = tmp.write("dir with blank/prog",
                                     "#!/bin/sh\n{ printf '[%s]\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"" +
                                         marker + "\"\n");
  ::chmod(prog.c_str(), 0755);
  struct Case {
    const char* parameters;
    std::string expected;
  };
  for (const Case& c : {Case{"-a", "[" + prog + "]\n[-a]\n"}, Case{"", "[" + prog + "]\n"}}) {
    // Without this, the second round could read the output of the first.
    std::remove(marker.c_str());
    RunApplicationEvent r;
    r.program = prog;
    r.parameters = c.parameters;
    // run must not return before the script has ended, or the marker might be absent or half
    // written when it is read.
    r.waitForExit = 1;
    EXPECT_EQ(r.run(), 1);
    std::string got;
    EXPECT_TRUE(platform::readFile(marker, &got));  // it has ended: the marker is there
    EXPECT_EQ(got, c.expected);
  }
  // What a test starter sees: the path and the words, no command line.
  std::vector<platform::ProcessStart> seen;
  {
    platform::ScopedProcessStarter s([&](const platform::ProcessStart& p, std::string*) {
      seen.push_back(p);
      return true;
    });
    RunApplicationEvent r;
    r.program = "/x/dir with blank/prog";
    r.parameters = "-a";
    EXPECT_EQ(r.run(), 1);
    r.program.clear();
    // An empty program fails before the starter is reached: seen keeps one entry, and the last log
    // line is still that of the first program.
    EXPECT_EQ(r.run(), 0);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].program, "/x/dir with blank/prog");
  EXPECT_EQ(seen[0].arguments, std::vector<std::string>{"-a"});
  ASSERT_FALSE(host.lines.empty());
  EXPECT_EQ(host.lines.back(), "Starting program /x/dir with blank/prog");
}

int g_releaseTicks = 0;
std::string g_releaseFile;
void releaseTick(HWND, UINT, UINT_PTR, DWORD) {
  // The third tick creates the file the waiting program looks for. The counter and the name are
  // globals because a timer callback is a plain function with no room for a test object.
  if (++g_releaseTicks == 3) std::ofstream(g_releaseFile) << "go";
}

// A plain TEST, without the fixture's manual clock, because a real process has to run and end
// while the timer fires.
TEST(RunApplicationWait, WaitsForTheEndOnlyWhenAskedWhileTimersFire) {
  zevtest::TempDir tmp;
  g_releaseFile = tmp.file("release");
  // It also ends once its folder is gone, so no run of it outlives the test.
  const std::string prog =
      tmp.write("waiter", "#!/bin/sh\nwhile [ ! -e \"$1\" ] && [ -d \"${1%/*}\" ]; do sleep 0.01; done\n");
  ::chmod(prog.c_str(), 0755);
  RunApplicationEvent r;
  r.program = prog;
  // The single quotes keep the path one word when the parameters are split, even if it contains
  // blanks.
  r.parameters = "'" + g_releaseFile + "'";
  r.waitForExit = 0;
  g_releaseTicks = 0;
  EXPECT_EQ(r.run(), 1);  // returns at once: the program waits for a file nobody wrote yet
  EXPECT_EQ(g_releaseTicks, 0);
  // The first run's file stays: it ends whenever it looks next. The second
  // waits for a file of its own.
  std::ofstream(g_releaseFile) << "go";
  // Must be changed before the timer starts, as the callback reads the name when it creates the
  // file.
  g_releaseFile = tmp.file("release2");
  r.parameters = "'" + g_releaseFile + "'";
  r.waitForExit = 1;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, &releaseTick);
  EXPECT_EQ(r.run(), 1);
  KillTimer(nullptr, timer);
  // The file appears only on the third tick. If the wait did not serve timers, the program would
  // go on looping and run would not return.
  EXPECT_GE(g_releaseTicks, 3);  // it ended because the timer ran meanwhile
}

// ----- reactivation and the universe files -------------------------------------------------------

TEST_F(ScheduleTest, AScheduleThatWasActiveAsksOrTellsBeforeItRunsAgain) {
  struct Case {
    int16_t reminders;
    INT_PTR answer;
    int keepSuspended;
    int16_t active;
    int boxes;  // the question and the reminders
  };
  // In turn: asked and answered Yes, it runs after the question and the reminders; answered No, it
  // stays suspended after one box; with reminders off it starts again unasked; told to stay
  // suspended, it does so without a box.
  const Case cases[] = {{1, IDYES, 0, 1, 2}, {1, IDNO, 0, 0, 1}, {0, IDNO, 0, 1, 0}, {1, IDYES, 1, 0, 0}};
  for (const Case& c : cases) {
    host.panes.clear();
    {
      Schedule s;
      add(s, "E", 2, 9, 30, scheduler::kBatchPrintEvent);
      s.setRemindersOn(c.reminders);
      // The file has to record an active schedule, otherwise the second one would have nothing to
      // reactivate and no reason to ask.
      s.activate();
      ASSERT_TRUE(s.save());
    }
    std::vector<std::string> seen;
    // Takes over from the fixture's responder, which answers every yes/no question with No, and is
    // in place before the constructor below, where the boxes come up.
    platform::ScopedModalResponder r([&](const platform::ModalRequest& req) -> INT_PTR {
      seen.push_back(req.text);
      return req.style & 0x4 ? c.answer : IDOK;
    });
    Schedule s(c.keepSuspended);
    EXPECT_EQ(s.isActive(), c.active) << c.reminders << c.answer;
    ASSERT_EQ(static_cast<int>(seen.size()), c.boxes) << c.reminders << c.answer;
    if (c.boxes == 2) {
      // The reminder names the kinds that are really in the schedule; here that is one batch print
      // and no download.
      EXPECT_NE(seen[1].find("Batch printing is scheduled."), std::string::npos);
      EXPECT_EQ(seen[1].find("A data download"), std::string::npos);
    }
    // The pane's texts are the frame's (its test sees "PLAN ON").
    ASSERT_TRUE(host.panes.count(scheduler::kPaneSchedule));
    EXPECT_EQ(host.panes[scheduler::kPaneSchedule], app::idText(c.active ? scheduler::kIdsPlanOn : scheduler::kIdsPlanOff));
  }
}

struct UniverseHost : TestHost {
  bool connected = true;
  uint32_t limit = 100;
  std::vector<std::string> calls;
  bool isServerConnected() override { return connected; }
  // 0xFFFFFFFF means unlimited. Asked for 16 the host always gives that, and for anything else it
  // gives limit, 100 at first, which is why the calls expected below name only the symbols file.
  uint32_t entitlementLimit(uint32_t l) override { return l == 16 ? 0xFFFFFFFFu : limit; }
  // Records the call instead of touching a file, and keeps only the file name, since the directory
  // differs from run to run.
  void universeFile(bool symbols, bool save, const std::string& path) override {
    calls.push_back(std::string(save ? "save " : "load ") + (symbols ? "symbols " : "history ") +
                    platform::path::fileName(path));
  }
};

TEST_F(ScheduleTest, TheUniverseFilesAreSavedEveryFiveMinutesAndLoadedOnceAfterMidnight) {
  UniverseHost uh;
  scheduler::ScopedSchedulerHost useUniverse(uh);
  Schedule s;
  setNow(at(2026, 12, 18, 10, 0));
  uh.connected = false;
  s.SyncUniverseFiles(0, 0);
  EXPECT_TRUE(uh.calls.empty());  // off line: nothing, and the count stands
  uh.connected = true;
  // Sixty ticks make five minutes, so a tick stands for five seconds. The call made off line did
  // not count: 59 more give nothing and the next one saves.
  for (int i = 0; i < 59; ++i) s.SyncUniverseFiles(0, 0);
  EXPECT_TRUE(uh.calls.empty());
  s.SyncUniverseFiles(0, 0);  // the sixtieth tick
  EXPECT_EQ(uh.calls, std::vector<std::string>{"save symbols KSD9IED5.KSD"});
  uh.calls.clear();
  s.SyncUniverseFiles(1, 0);  // the connection came up
  s.SyncUniverseFiles(0, 1);  // it went down
  EXPECT_EQ(uh.calls, (std::vector<std::string>{"load symbols KSD9IED5.KSD", "save symbols KSD9IED5.KSD"}));
  uh.calls.clear();
  setNow(at(2026, 12, 19, 0, 30));
  // Ten minutes of ticks on the new day must give one load and then one save. A load repeated
  // after midnight, or a second save, would show as an extra call.
  for (int i = 0; i < 120; ++i) s.SyncUniverseFiles(0, 0);
  EXPECT_EQ(uh.calls, (std::vector<std::string>{"load symbols KSD9IED5.KSD", "save symbols KSD9IED5.KSD"}));
  uh.calls.clear();
  uh.limit = 0xFFFFFFFFu;  // nothing limited: no files
  // Even a lost connection, which saved the file above, does nothing when neither limit applies.
  s.SyncUniverseFiles(0, 1);
  EXPECT_TRUE(uh.calls.empty());
}

}  // namespace
