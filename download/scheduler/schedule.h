#pragma once
// Schedule: the program's one scheduler. It keeps the entries in the user's
// order, reads and writes "zev.pln" in the program directory, and on a
// 5000 ms thread timer (tick) re-arms spent entries whose period passed,
// runs pending entries and runs the entries that fall due, while it is
// active ("PLAN ON"). Everything happens on the user-interface thread; a run
// contains modal loops and waits, so ticks arrive during a run, and `busy`
// is the guard: a due entry then becomes pending and runs on the first free
// tick, and save() does nothing (the save after the run covers it). The
// data server's end-of-day processing counts as busy.
//
// Times are the local wall clock (platform/win32/clock.h) to the minute; a
// minute that the program missed is not made up. A once-only entry runs
// once (runNow runs it again); chained entries (code 7) run on the tick
// after the entry they follow has run, or are marked spent and failed with
// it unless they run after failure.
//
// Which entries are due is settled before any of them runs, so a follower
// runs on the tick after its leader whatever their order; a stop box during
// a run (noteEventError) makes the run a failed one, which its followers
// see.
//
// Where this mends the old rules: a disabled follower does not hold back
// the re-arming of its leader; markAllSpent leaves once-only entries dated
// after today alone (nothing would re-arm them); an entry disabled after it
// became pending is skipped and its mark cleared; the file is written
// through a temporary file, readable by the user only, and a failed write
// is reported once.
//
// The frame and the windows come in through SchedulerHost (setSchedulerHost),
// the default of which shows the real prompt and message boxes and logs to
// the main StatusMonitors; tests install their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/scheduler/planner_event.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vclwin/vwindow.h"
#include "shell/status_monitors.h"

class Schedule;

namespace scheduler {

// String ids of the scheduler's texts.
constexpr unsigned kIdsScheduler = 2121;  // caption
constexpr unsigned kIdsAbortedRun = 2122;
constexpr unsigned kIdsReactivate = 2123;
constexpr unsigned kIdsRule = 2128;
constexpr unsigned kIdsStarting = 2129;
constexpr unsigned kIdsFailed = 2130;
constexpr unsigned kIdsSucceeded = 2131;
constexpr unsigned kIdsEntriesLost = 4243;
constexpr unsigned kIdsEntriesRemoved = 4245;
constexpr unsigned kIdsReactivatedNotice = 5141;
constexpr unsigned kIdsPlanOff = 57089;
constexpr unsigned kIdsPlanOn = 57090;
constexpr unsigned kIdsSaveFailed = 2124;
constexpr int kPaneClock = 57088;
constexpr int kPaneSchedule = 57089;
constexpr uint32_t kFileMagic = 0x82894091;
constexpr int32_t kFileVersion = 2;
constexpr uint32_t kTickMs = 5000;

// What the schedule needs of the program around it.
class SchedulerHost {
 public:
  virtual ~SchedulerHost();
  // The owner of prompts and boxes (null: none).
  virtual VWindow* owner() { return nullptr; }
  virtual bool frameExists() { return false; }
  virtual void kickIdle() {}
  virtual void setPaneText(int /*id*/, const std::string& /*text*/) {}
  virtual void restoreIfMinimised() {}
  // The running entry's name for the monitor lines ("" when none).
  virtual void setRunningEventName(const std::string& name);
  // A line of the Event Status Monitor.
  virtual int logEventStatus(const std::string& text, int stamp);
  // The run prompt for the entry: 1 run, 0 do not.
  virtual int16_t runPrompt(PlannerEvent& entry);
  // A message board centred on the screen, gone with the window returned.
  virtual std::unique_ptr<VWindow> showNotice(const std::string& text);
  // The notice shown instead of the question at start-up: the board for
  // 1500 ms with input swallowed.
  virtual void showReactivatedNotice(const std::string& text);
  virtual bool isProcessingEOD() { return false; }
  virtual bool isServerConnected() { return false; }
  // The data service's limit (0xFFFFFFFF: none) and its universe files.
  virtual uint32_t entitlementLimit(uint32_t /*limit*/) { return 0xFFFFFFFFu; }
  virtual void universeFile(bool symbols, bool save, const std::string& path);
};

// Installs a host (null: the default) and returns the previous one.
SchedulerHost* setSchedulerHost(SchedulerHost* host);
SchedulerHost& schedulerHost();

class ScopedSchedulerHost {
 public:
  explicit ScopedSchedulerHost(SchedulerHost& host) : previous_(setSchedulerHost(&host)) {}
  ~ScopedSchedulerHost() { setSchedulerHost(previous_); }
  ScopedSchedulerHost(const ScopedSchedulerHost&) = delete;
  ScopedSchedulerHost& operator=(const ScopedSchedulerHost&) = delete;

 private:
  SchedulerHost* previous_;
};

// A once-only entry whose date is before today, or today at a time
// earlier than now to the minute: it will never fall due.
bool onceEntryIsPast(const PlannerEvent& entry);

// The program's schedule (the frame's), null when none.
Schedule* programSchedule();
void setProgramSchedule(Schedule* schedule);

}  // namespace scheduler

VCL_SLOT(Schedule);

class Schedule : public VObject, public app::ScheduleStatus {
  VCL_CLASS(Schedule)

 public:
  static constexpr const char* kFileName = "zev.pln";
  static constexpr const char* kSymbolUniverse = "KSD9IED5.KSD";
  static constexpr const char* kIntradayUniverse = "KD93KDD3.CKJ";

  // Loads the file (keepSuspended: never reactivate) and starts the tick;
  // the frame passes 0.
  explicit Schedule(int keepSuspended);
  // Empty and suspended, without file or tick (the class record's, and
  // tests that drive the rules themselves).
  Schedule();
  ~Schedule() override;
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;

  int16_t tick();
  int16_t load(int keepSuspended);
  // False (reported once) when the file could not be written; true also
  // when busy skipped it.
  bool save();

  int16_t isActive() const { return active; }
  void activate();
  void suspend();
  int16_t remindersOn() const { return reminders; }
  void setRemindersOn(int16_t on) { reminders = on; }
  void showReminders();
  int16_t isBusy() const { return busy; }
  void setBusy() { busy = 1; }
  void clearBusy() { busy = 0; }

  int runningEventKind() const override;
  void noteEventError(int level) override;
  void setListener(VObject* object, VMethod method);
  void runNow(PlannerEvent* entry);
  void propagateRunMarks(PlannerEvent* entry, int16_t mark, int16_t honourRunAfterFailure);
  void markAllSpent();
  int16_t followersHaveRun(PlannerEvent* entry) const;
  int16_t followedEntryHasRun(PlannerEvent* entry) const;
  int16_t dropEntriesWithoutEvent(int tell);
  void SyncUniverseFiles(int loadNow, int saveNow);

  // The rules one by one (tick calls them in this order).
  void rearmForNewPeriod();
  void runPending();
  void checkDue();
  bool isDue(const PlannerEvent& entry) const;
  int16_t runEntry(PlannerEvent* entry, int prompt);
  int16_t runEvent(PlannerEvent* entry, int prompt);
  void updateStatusPane();
  void updateClockPane();

  // The entries, in order; the schedule owns them.
  uint32_t count() const { return static_cast<uint32_t>(events_.size()); }
  PlannerEvent* at(uint32_t i) const { return i < events_.size() ? events_[i] : nullptr; }
  PlannerEvent* find(const std::string& name) const;
  void append(PlannerEvent* entry) { events_.push_back(entry); }
  // Takes the entry out (not freed).
  bool remove(PlannerEvent* entry);
  PlannerEvent* runningEntry() const { return running_; }
  std::string filePath() const;

 private:
  void startTimer();
  void propagate(PlannerEvent* entry, int16_t mark, int16_t honour, std::vector<PlannerEvent*>& marked);
  void writeFile(VArchiver& archive);

  uintptr_t timer_ = 0;
  int32_t universeCountdown = 60;
  int16_t nightLoadDone = 0;
  int16_t active = 0;
  int16_t reminders = 1;
  int16_t busy = 0;
  PlannerEvent* running_ = nullptr;
  VObject* listenerObject = nullptr;
  VMethod listenerMethod;
  std::vector<PlannerEvent*> events_;
  bool saveFailureShown_ = false;
};
