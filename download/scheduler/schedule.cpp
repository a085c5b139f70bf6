/*
 * Runs the user's planned entries from a thread timer: while the schedule is active, a tick
 * re-arms spent entries, runs those put off earlier and then starts the ones due now. A run passes
 * through runEntry, runEvent and dispatch to the event object, and its outcome comes back as marks
 * on the entry, which decide when it and its followers may run again. The busy flag ties this
 * together: ticks that arrive inside a run put work off, and save writes nothing until the flag
 * clears. The rest loads and stores the file, refreshes the frame's panes and handles the universe
 * files.
 */
#include "download/scheduler/schedule.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "calendar/datevalue.h"
#include "download/scheduler/batch_events.h"
#include "download/scheduler/download_event.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/clock.h"
#include "platform/win32/timer.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"

VCL_REGISTER(Schedule, VObject);

namespace scheduler {

namespace {

SchedulerHost& defaultHost() {
  static SchedulerHost host;
  return host;
}

SchedulerHost* g_host = nullptr;
Schedule* g_schedule = nullptr;

// A timer procedure receives only the timer's id, so this map leads from the id back to its
// schedule. startTimer adds the pair and the destructor removes it.
std::map<uintptr_t, Schedule*>& timers() {
  static std::map<uintptr_t, Schedule*> t;
  return t;
}

void tickProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = timers().find(id);
  // A timer message still queued after KillTimer finds no schedule here and is dropped.
  if (it != timers().end()) it->second->tick();
}

// The local date and time now, on the wall clock.
std::tm localNow() {
  const std::time_t now = static_cast<std::time_t>(platform::wallClockSeconds());
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

// tm_wday counts from 0 for Sunday: Sunday gives (0 + 6) % 7 + 1 = 7, Monday (1 + 6) % 7 + 1 = 1.
int weekdayOf(const std::tm& tm) { return (tm.tm_wday + 6) % 7 + 1; }  // 1 Monday .. 7 Sunday

bool timeMatches(const Time& t, const std::tm& now) { return t.hour() == now.tm_hour && t.minute() == now.tm_min; }

// The local day of `d` against today: negative before, 0 today, positive after.
int dayAgainstToday(const Date& d, const std::tm& now) {
  int m = 0, day = 0, y = 0;
  d.getDate(m, day, y, ZONE_MACHINE);
  // Only the sign means anything, not the size: 1 March against 28 February of the same year gives
  // 301 - 228 = 73, though the days are neighbours.
  return (y * 10000 + m * 100 + day) - ((now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday);
}

std::string text(unsigned id) { return app::idText(id); }

}  // namespace

SchedulerHost::~SchedulerHost() = default;

void SchedulerHost::setRunningEventName(const std::string& name) {
  if (auto* m = app::StatusMonitors::main()) m->m_runningEventName = name;
}

int SchedulerHost::logEventStatus(const std::string& line, int stamp) {
  auto* m = app::StatusMonitors::main();
  return m ? m->LogEventStatus(line, stamp) : 0;
}

void SchedulerHost::universeFile(bool, bool, const std::string&) {}

// The host is not owned: the caller keeps it alive while it is installed and puts the returned one
// back, as ScopedSchedulerHost does.
SchedulerHost* setSchedulerHost(SchedulerHost* host) {
  SchedulerHost* old = g_host;
  g_host = host;
  return old;
}

SchedulerHost& schedulerHost() { return g_host ? *g_host : defaultHost(); }

Schedule* programSchedule() { return g_schedule; }
void setProgramSchedule(Schedule* schedule) { g_schedule = schedule; }

bool onceEntryIsPast(const PlannerEvent& e) {
  const std::tm now = localNow();
  const int day = dayAgainstToday(e.date, now);
  if (day != 0) return day < 0;
  // Strictly earlier: an entry for 9:30 is 570 minutes, and at 9:30 the test 570 < 570 fails,
  // because it can still fall due within that minute.
  return e.timeOfDay.hour() * 60 + e.timeOfDay.minute() < now.tm_hour * 60 + now.tm_min;
}

}  // namespace scheduler

using scheduler::schedulerHost;

Schedule::Schedule() = default;

Schedule::Schedule(int keepSuspended) {
  // Loading comes before the timer, since it can open message boxes, and their modal loops would
  // otherwise deliver ticks to a half-loaded schedule.
  load(keepSuspended);
  universeCountdown = 60;
  nightLoadDone = 0;
  startTimer();
}

Schedule::~Schedule() {
  // The timer goes first, so that no tick can reach entries already freed below.
  if (timer_) {
    KillTimer(nullptr, timer_);
    scheduler::timers().erase(timer_);
  }
  if (scheduler::programSchedule() == this) scheduler::setProgramSchedule(nullptr);
  for (PlannerEvent* e : events_) e->free();
  events_.clear();
}

void Schedule::startTimer() {
  timer_ = SetTimer(nullptr, 0, scheduler::kTickMs, &scheduler::tickProc);
  // SetTimer answers 0 on failure; the schedule then gets no ticks, and the destructor has nothing
  // to undo.
  if (timer_) scheduler::timers()[timer_] = this;
}

std::string Schedule::filePath() const { return app::programFile(kFileName); }

// Names are not forced to be unique here: the first match in the user's order wins.
PlannerEvent* Schedule::find(const std::string& name) const {
  for (PlannerEvent* e : events_)
    if (e->name() == name) return e;
  return nullptr;
}

// After a true answer the caller owns the entry. False means it was not in the list, and nothing
// changed.
bool Schedule::remove(PlannerEvent* entry) {
  auto it = std::find(events_.begin(), events_.end(), entry);
  if (it == events_.end()) return false;
  events_.erase(it);
  return true;
}

// ----- the tick ----------------------------------------------------------------------------------

int16_t Schedule::tick() {
  scheduler::SchedulerHost& host = schedulerHost();
  if (host.frameExists()) host.kickIdle();
  if (active) {
    // Re-arming comes first, so an entry whose new period has just begun can fall due in this same
    // tick. Pending entries come before newly due ones because they have waited longer.
    rearmForNewPeriod();
    runPending();
    checkDue();
  }
  // The clock and the universe files are served even while the schedule is suspended.
  updateClockPane();
  SyncUniverseFiles(0, 0);
  return 1;
}

// Answers for the current minute only and ignores the run marks. With a tick every 5 seconds the
// same minute can match about 12 times, so callers must check hasRun, as checkDue does.
bool Schedule::isDue(const PlannerEvent& e) const {
  const std::tm now = scheduler::localNow();
  const Time& t = e.timeOfDay;
  switch (e.frequency) {
    case 0: {
      int m = 0, d = 0, y = 0;
      e.date.getDate(m, d, y, ZONE_MACHINE);
      return m == now.tm_mon + 1 && d == now.tm_mday && y == now.tm_year + 1900 && scheduler::timeMatches(t, now);
    }
    case 1: return t.minute() == now.tm_min;
    case 2: return scheduler::timeMatches(t, now);
    case 3: return scheduler::weekdayOf(now) < 6 && scheduler::timeMatches(t, now);
    case 4: return scheduler::weekdayOf(now) < 7 && scheduler::timeMatches(t, now);
    case 5: return scheduler::weekdayOf(now) == e.weekday && scheduler::timeMatches(t, now);
    // An entry for day 31 falls due only in months that have one.
    case 6: return e.date.day(ZONE_MACHINE) == now.tm_mday && scheduler::timeMatches(t, now);
    case 7:
      // The first other entry with the followed name decides. If none has it, the follower is
      // never due.
      for (const PlannerEvent* f : events_)
        if (f != &e && f->name() == e.followsEvent)
          return f->hasRun && (!f->lastRunFailed || e.runAfterFailure);
      return false;
    default: return false;
  }
}

void Schedule::checkDue() {
  // Which entries are due is settled before any runs, so an entry that
  // follows another runs on the tick after it, whatever their order.
  std::vector<PlannerEvent*> due;
  for (PlannerEvent* e : events_) {
    // The marks keep an entry from starting again within its minute. One already pending belongs
    // to runPending.
    if (!e->enabled || e->running || e->hasRun || e->lastRunFailed || e->pending) continue;
    if (e->frequency < 0 || e->frequency > 7 || !isDue(*e)) continue;
    due.push_back(e);
  }
  for (PlannerEvent* e : due) {
    // A run before it may have spent it (a refused prompt) or removed it.
    if (std::find(events_.begin(), events_.end(), e) == events_.end()) continue;
    if (e->hasRun || e->lastRunFailed || e->pending || e->running) continue;
    // A tick can arrive inside the modal loop of another run. The entry is then only marked, and
    // runPending starts it on the first free tick, even if its minute has passed by then.
    if (!busy && !schedulerHost().isProcessingEOD())
      runEntry(e, 1);
    else
      e->pending = 1;
  }
}

void Schedule::runPending() {
  if (busy || schedulerHost().isProcessingEOD()) return;
  // The size is read anew on each pass, so entries appended while a run was in its modal loop are
  // visited too.
  for (size_t i = 0; i < events_.size(); ++i) {
    PlannerEvent* e = events_[i];
    if (!e->pending) continue;
    // Disabled since it fell due: it does not run.
    if (e->enabled) runEntry(e, 1);
    e->pending = 0;
  }
}

void Schedule::rearmForNewPeriod() {
  const std::tm now = scheduler::localNow();
  for (PlannerEvent* e : events_) {
    // Followers become due only while their leader's hasRun is set. Clearing it before they have
    // run would cost them their turn.
    if (!e->hasRun || !followersHaveRun(e)) continue;
    const bool newDay = scheduler::dayAgainstToday(e->lastRunDate, now) < 0;
    bool rearm = false;
    switch (e->frequency) {
      // An entry run at 9:15 is re-armed at 10:00 and due again at 10:15. The day test covers
      // midnight, where hour 0 is not greater than 23.
      case 1: rearm = now.tm_hour > e->lastRunTime.hour() || newDay; break;
      case 2:
      case 3:
      case 4:
      case 5: rearm = newDay; break;
      case 6:
        // The year test carries December into January, where month 1 is not greater than 12.
        rearm = now.tm_year + 1900 > e->lastRunDate.year(ZONE_MACHINE) ||
                now.tm_mon + 1 > e->lastRunDate.month(ZONE_MACHINE);
        break;
      // Once-only entries and followers get no period of their own. A follower is cleared below,
      // together with its leader.
      default: break;
    }
    if (!rearm) continue;
    e->hasRun = 0;
    e->lastRunFailed = 0;
    // Clears the whole chain below the leader, so that its followers wait for the new run instead
    // of counting as spent.
    propagateRunMarks(e, 0, 0);
  }
}

// ----- runs --------------------------------------------------------------------------------------

int16_t Schedule::runEntry(PlannerEvent* e, int prompt) {
  const int16_t result = runEvent(e, prompt);
  e->lastRunFailed = result == 0 ? 1 : 0;  // runEvent answers 0 for a run marked failed
  e->hasRun = 1;
  e->lastRunDate = Date();
  e->lastRunDate.zone = ZONE_MACHINE;
  e->lastRunTime = Time();
  // Must come after runEvent has returned: its guard clears busy on the way out, and save writes
  // nothing while busy is set.
  save();
  return result;
}

namespace {

// Puts the schedule back to idle on every way out of a run.
struct RunGuard {
  Schedule& schedule;
  PlannerEvent* entry;
  int16_t& busy;
  PlannerEvent*& running;
  bool named = false;
  void name(const std::string& n) {
    schedulerHost().setRunningEventName(n);
    named = !n.empty();
  }
  ~RunGuard() {
    if (named) schedulerHost().setRunningEventName("");
    entry->running = 0;
    running = nullptr;
    busy = 0;
  }
};

// The entry's kind and the class of its object must agree. A missing or mismatched object is
// logged and counts as a failed run, while a kind not listed does nothing and counts as a success.
int16_t dispatch(PlannerEvent* e) {
  BaseEvent* obj = e->event();
  switch (e->eventKind) {
    case scheduler::kMessageEvent:
      if (auto* m = dynamic_cast<MessageEvent*>(obj)) return m->run();
      break;
    case scheduler::kRunApplicationEvent:
      if (auto* r = dynamic_cast<RunApplicationEvent*>(obj)) return r->run();
      break;
    case scheduler::kBatchPrintEvent:
      if (auto* b = dynamic_cast<BatchPrintEvent*>(obj)) return b->run();
      break;
    case scheduler::kBatchAnalyzeEvent:
      if (auto* b = dynamic_cast<BatchAnalyzeEvent*>(obj)) return b->run();
      break;
    case scheduler::kDownloadEvent:
      if (auto* d = dynamic_cast<DownloadEvent*>(obj)) return d->run();
      break;
    default: return 1;
  }
  schedulerHost().logEventStatus("The entry has no event to run.", 1);
  return 0;
}

}  // namespace

int16_t Schedule::runEvent(PlannerEvent* e, int prompt) {
  scheduler::SchedulerHost& host = schedulerHost();
  busy = 1;
  host.restoreIfMinimised();
  running_ = e;
  // From here on each return goes through the guard, which clears busy, running_ and the entry's
  // running mark.
  RunGuard guard{*this, e, busy, running_};
  // Message events leave no lines in the monitor and are never prompted for.
  const bool traced = e->eventKind != scheduler::kMessageEvent;
  auto formatted = [&](unsigned id) {
    return app::formatMessage(scheduler::text(id), {app::fmt::arg(e->name().c_str())});
  };
  if (traced) {
    host.logEventStatus(scheduler::text(scheduler::kIdsRule), 1);
    host.logEventStatus(formatted(scheduler::kIdsStarting), 1);
  }
  e->running = 1;
  // noteEventError sets this mark through running_ while the event runs, so a value left from an
  // earlier run would make this one look failed.
  e->lastRunFailed = 0;  // from here it records this run's failure
  int16_t result = 1;
  if (traced && prompt) {
    result = host.runPrompt(*e);
    // A refusal spends the other entries as well, so those still waiting in checkDue's list are
    // skipped instead of prompting one after another.
    if (result == 0) {
      e->lastRunFailed = 1;
      markAllSpent();
    }
  }
  if (result) {
    guard.name(e->name());
    result = dispatch(e);
    guard.name("");
    // A stop box during the run (noteEventError) makes it a failed run.
    if (e->lastRunFailed) result = 0;
  }
  e->running = 0;
  // Followers are marked spent and failed with the entry, except direct ones with runAfterFailure,
  // which stay free to fall due.
  if (result == 0) propagateRunMarks(e, 1, 1);
  if (traced) {
    host.logEventStatus(formatted(result ? scheduler::kIdsSucceeded : scheduler::kIdsFailed), 1);
    host.logEventStatus(scheduler::text(scheduler::kIdsRule), 1);
  }
  return result;
}

// Clears the marks of the entry and its chain and activates the schedule, so the followers can run
// on later ticks. The direct run asks no prompt; one put off as pending goes through runPending,
// which does prompt and passes over a disabled entry.
void Schedule::runNow(PlannerEvent* e) {
  e->lastRunFailed = 0;
  e->hasRun = 0;
  propagateRunMarks(e, 0, 0);
  activate();
  if (!busy && !schedulerHost().isProcessingEOD())
    runEntry(e, 0);
  else
    e->pending = 1;
}

// ----- marks of chained entries ------------------------------------------------------------------

void Schedule::propagateRunMarks(PlannerEvent* e, int16_t mark, int16_t honour) {
  // The starting entry counts as marked, so a ring such as A, B, C and back to A ends after C.
  std::vector<PlannerEvent*> marked{e};
  propagate(e, mark, honour, marked);
}

void Schedule::propagate(PlannerEvent* e, int16_t mark, int16_t honour, std::vector<PlannerEvent*>& marked) {
  for (PlannerEvent* f : events_) {
    if (f == e || f->followsEvent != e->name()) continue;
    if (honour && mark && f->runAfterFailure) continue;
    // A chain that comes back to an entry it marked stops there.
    if (std::find(marked.begin(), marked.end(), f) != marked.end()) continue;
    f->hasRun = mark;
    f->lastRunFailed = mark;
    marked.push_back(f);
    // The exception for runAfterFailure holds only for direct followers. If A fails and B is
    // marked without running, C behind B is marked too, whatever its own setting, since B gives it
    // no run to follow.
    propagate(f, mark, 0, marked);
  }
}

void Schedule::markAllSpent() {
  const std::tm now = scheduler::localNow();
  for (PlannerEvent* e : events_) {
    // Nothing re-arms a once-only entry: one still ahead keeps its run.
    if (e->frequency == 0 && scheduler::dayAgainstToday(e->date, now) > 0) continue;
    e->hasRun = 1;
    e->lastRunFailed = 1;
  }
}

// Looks at direct followers only and answers 1 when there are none.
int16_t Schedule::followersHaveRun(PlannerEvent* e) const {
  for (const PlannerEvent* f : events_)
    // A disabled follower never runs: it cannot hold its leader back.
    if (f != e && f->enabled && f->followsEvent == e->name() && !f->hasRun) return 0;
  return 1;
}

int16_t Schedule::followedEntryHasRun(PlannerEvent* e) const {
  for (const PlannerEvent* f : events_)
    if (f != e && f->name() == e->followsEvent) return f->hasRun ? 1 : 0;
  // Nothing found to wait for counts as done, whereas isDue answers false in the same case.
  return 1;
}

// ----- state -------------------------------------------------------------------------------------

void Schedule::activate() {
  active = 1;
  updateStatusPane();
}

void Schedule::suspend() {
  active = 0;
  updateStatusPane();
}

int Schedule::runningEventKind() const { return running_ ? running_->eventKind : scheduler::kNoEvent; }

// Called while an event runs. Level 0 only marks the run as failed; level 1 also suspends the
// schedule, tells the listener and shows a box; other levels are ignored.
void Schedule::noteEventError(int level) {
  if (level != 0 && level != 1) return;
  if (running_) running_->lastRunFailed = 1;
  if (level == 0) return;
  // Suspending before the box opens matters: ticks go on arriving in its modal loop and must find
  // the schedule inactive.
  suspend();
  if (listenerObject && listenerMethod) listenerObject->perform(listenerMethod, 101);
  const std::string name = running_ ? running_->name() : std::string();
  MsgBoxIds(16, schedulerHost().owner(), scheduler::kIdsScheduler, scheduler::kIdsAbortedRun, name.c_str());
}

// A method with a null object keeps the earlier object. A null method removes the listener
// altogether, even when an object is passed.
void Schedule::setListener(VObject* object, VMethod method) {
  if (object) listenerObject = object;
  if (method) {
    listenerMethod = method;
  } else {
    listenerObject = nullptr;
    listenerMethod = VMethod();
  }
}

void Schedule::updateStatusPane() {
  scheduler::SchedulerHost& host = schedulerHost();
  if (host.frameExists())
    host.setPaneText(scheduler::kPaneSchedule, scheduler::text(active ? scheduler::kIdsPlanOn : scheduler::kIdsPlanOff));
}

void Schedule::updateClockPane() {
  scheduler::SchedulerHost& host = schedulerHost();
  if (host.frameExists()) host.setPaneText(scheduler::kPaneClock, Time().asString(true));
}

void Schedule::showReminders() {
  if (!reminders) return;
  auto has = [&](int32_t kind) {
    return std::any_of(events_.begin(), events_.end(), [kind](const PlannerEvent* e) { return e->eventKind == kind; });
  };
  std::string t = scheduler::text(2180);
  if (has(scheduler::kBatchPrintEvent))
    for (unsigned id : {2150u, 2181u, 2150u, 2182u, 2183u, 2184u}) t += scheduler::text(id);
  if (has(scheduler::kDownloadEvent))
    for (unsigned id : {2150u, 2186u, 2150u, 2187u, 2188u, 2189u, 2190u, 2150u}) t += scheduler::text(id);
  // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
  MsgBoxText(0, schedulerHost().owner(), scheduler::text(scheduler::kIdsScheduler).c_str(), "%s", t.c_str());
}

// ----- the file ----------------------------------------------------------------------------------

int16_t Schedule::load(int keepSuspended) {
  for (PlannerEvent* e : events_) e->free();
  events_.clear();
  // The stored state is kept apart in savedActive, so the schedule stays suspended until the user
  // has agreed or been told.
  active = 0;
  int32_t savedActive = 0;
  VArchiver a;
  if (a.openRead(filePath())) {
    uint32_t magic = 0;
    // The reads below follow writeFile field by field; the two must change together. A file with
    // another magic leaves the schedule empty.
    a >> magic;
    if (magic == scheduler::kFileMagic) {
      VString header;
      a.getObject(&header);
      int32_t version = 0, reserved = 0;
      a >> version >> reserved;
      VOrdCollect entries;
      a.getObject(&entries);
      a >> savedActive >> reminders;
      for (uint32_t i = 0; i < entries.count(); ++i) {
        auto* e = dynamic_cast<PlannerEvent*>(entries.at(i));
        if (e) events_.push_back(e);
        else if (entries.at(i)) entries.at(i)->free();
      }
      // The entries now belong to events_, so the collection gives them up before it goes out of
      // scope.
      entries.removeAll();
      const bool readWell = !a.failed();
      a.close();
      if (!readWell) {
        // A damaged file stays as it is until the user changes the schedule.
        savedActive = 0;
      } else if (version < scheduler::kFileVersion) {
        save();
      }
      dropEntriesWithoutEvent(1);
      if (savedActive && !keepSuspended) {
        bool consent = true;
        // With reminders on the user is asked and may refuse; with them off a notice is shown and
        // the schedule is activated without a question.
        if (reminders) {
          consent = MsgBoxIds(0x24, schedulerHost().owner(), scheduler::kIdsScheduler, scheduler::kIdsReactivate) == MSGBOX_YES;
        } else {
          schedulerHost().showReactivatedNotice(scheduler::text(scheduler::kIdsReactivatedNotice));
        }
        if (consent) {
          showReminders();
          activate();
        }
        // Saved after a refusal too, so the file then records the schedule as suspended and the
        // next start does not ask again.
        save();
      }
    }
  }
  updateStatusPane();
  return 1;
}

void Schedule::writeFile(VArchiver& a) {
  a << scheduler::kFileMagic;
  VString header("BREVANT");
  a.putObject(&header);
  a << scheduler::kFileVersion << int32_t{0};
  VOrdCollect entries;
  for (PlannerEvent* e : events_) entries.add(e);
  a.putObject(&entries);
  // The collection only lent its form to the file; events_ still owns the entries.
  entries.removeAll();
  a << active << reminders;
}

bool Schedule::save() {
  // True here means nothing has failed, not that the file was written. runEntry saves once the run
  // is over.
  if (busy) return true;
  VArchiver a;
  // The whole file is built in memory first, so an error while writing the entries never touches
  // the one on disk.
  a.openMemoryWrite();
  writeFile(a);
  std::string error;
  bool ok = a.close();
  if (ok) {
    const std::vector<uint8_t>& bytes = a.bytes();
    platform::AtomicFile file(platform::path::resolve(filePath()));
    // The file starts programs: only its user may read or change it.
    ok = file.ok() && file.write(bytes.data(), bytes.size()) && ::chmod(file.tempPath().c_str(), 0600) == 0 &&
         file.commit();
    // An empty error text means the file's own steps reported nothing, which leaves chmod as the
    // step that failed.
    if (!ok) error = file.error().empty() ? "cannot set the file's permissions" : file.error();
  } else {
    error = a.errorMessage();
  }
  if (ok) {
    saveFailureShown_ = false;
    return true;
  }
  // One box per series of failures: the flag is cleared by the next successful save, so a new
  // failure after that is reported again.
  if (!saveFailureShown_) {
    saveFailureShown_ = true;
    MsgBoxIds(16, schedulerHost().owner(), scheduler::kIdsScheduler, scheduler::kIdsSaveFailed, filePath().c_str(),
              error.c_str());
  }
  return false;
}

int16_t Schedule::dropEntriesWithoutEvent(int tell) {
  const bool any = std::any_of(events_.begin(), events_.end(), [](const PlannerEvent* e) { return !e->event(); });
  // Leaves before the boxes and the save, so a complete schedule does not cause a write.
  if (!any) return 1;
  if (tell) MsgBoxIds(16, schedulerHost().owner(), scheduler::kIdsScheduler, scheduler::kIdsEntriesLost);
  for (auto it = events_.begin(); it != events_.end();) {
    if ((*it)->event()) {
      ++it;
    } else {
      (*it)->free();
      it = events_.erase(it);
    }
  }
  if (tell) MsgBoxIds(16, schedulerHost().owner(), scheduler::kIdsScheduler, scheduler::kIdsEntriesRemoved);
  save();
  return 1;
}

void Schedule::SyncUniverseFiles(int loadNow, int saveNow) {
  scheduler::SchedulerHost& host = schedulerHost();
  if (!host.isServerConnected() && !loadNow && !saveNow) return;
  // Counts ticks: 60 of them at 5 seconds make one pass about every 5 minutes. Ticks without a
  // server connection are not counted.
  --universeCountdown;
  if (universeCountdown > 0 && !loadNow && !saveNow) return;
  // A forced call restarts the count as well, so the next regular pass is a full interval away.
  universeCountdown = 60;
  const uint32_t symbols = host.entitlementLimit(0x80000000u);
  const uint32_t history = host.entitlementLimit(16);
  if (symbols == 0xFFFFFFFFu && history == 0xFFFFFFFFu) return;
  bool save = true;
  const std::tm now = scheduler::localNow();
  if (now.tm_hour < 3) {
    // Only the first pass between 0:00 and 2:59 loads instead of saving. The flag holds until a
    // pass at 3:00 or later clears it for the next night.
    if (!nightLoadDone) {
      nightLoadDone = 1;
      save = false;  // the first pass after midnight empties yesterday's universes
    }
  } else {
    nightLoadDone = 0;
  }
  // An explicit request overrides the night rule, and saveNow wins when both are given.
  if (saveNow) save = true;
  else if (loadNow) save = false;
  if (symbols != 0xFFFFFFFFu) host.universeFile(true, save, app::programFile(kSymbolUniverse));
  if (history != 0xFFFFFFFFu) host.universeFile(false, save, app::programFile(kIntradayUniverse));
}
