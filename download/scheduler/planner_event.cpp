/*
 * Holds one schedule entry with its timing fields, run marks and owned event object, and turns it
 * into an archive record and into text for the user. putTo and getFrom walk the same fields in the
 * same order, so a field added to one must be added at the same place in the other, under a new
 * version number. setEvent frees the old object before it takes a new one, and makeEvent, getFrom
 * and the destructor rely on that.
 */
#include "download/scheduler/planner_event.h"

#include "calendar/datevalue.h"
#include "download/scheduler/batch_events.h"
#include "download/scheduler/download_event.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstring.h"
#include "shell/msgbox.h"

VCL_REGISTER(PlannerEvent, VObject);

namespace {

// Months and weekdays count from 1, so January is string 2200 and Sunday, weekday 7, is 2226.
// Frequencies count from 0 and use 2230 to 2237.
constexpr unsigned kIdsMonthBase = 2199;    // + month: "January" ...
constexpr unsigned kIdsWeekdayBase = 2219;  // + weekday: "Monday" ...
constexpr unsigned kIdsFrequencyBase = 2230;
constexpr unsigned kIdsOnceAt = 2171, kIdsHourly = 2172, kIdsDailyAt = 2173, kIdsWeeklyAt = 2174,
                   kIdsMonthlyAt = 2175, kIdsAfter = 2176;

std::string format(unsigned id, std::initializer_list<app::fmt::Arg> args) {
  return app::formatMessage(app::idText(id), args);
}

const char* ordinalSuffix(int day) {
  if (day == 1 || day == 21 || day == 31) return "st";
  if (day == 2 || day == 22) return "nd";
  if (day == 3 || day == 23) return "rd";
  // The teens end here: 11, 12 and 13 match none of the tests above and read 11th, 12th and 13th.
  return "th";
}

// Codes 4, 5 and 6 of the files before code 4 existed.
int32_t frequencyOfVersion(int32_t code, int32_t version) {
  if (version >= 3) return code;
  // A version 2 record with code 5 comes out as 6, monthly, and its code 6 as 7, after another
  // entry.
  if (code >= 4 && code <= 6) return code + 1;
  return code > 6 ? 0 : code;
}

}  // namespace

PlannerEvent::PlannerEvent() { setDefaults(); }

PlannerEvent::~PlannerEvent() { setEvent(nullptr); }

void PlannerEvent::setDefaults() {
  eventKind = 0;
  frequency = 0;
  // Derived once from the date held now; a later change of date leaves weekday as it is.
  weekday = date.dayOfWeek(ZONE_MACHINE);
  hasRun = running = pending = lastRunFailed = runAfterFailure = 0;
  enabled = 1;
}

void PlannerEvent::setEvent(BaseEvent* e) {
  // Setting the object already held must change nothing: going on would free it and then keep the
  // dangling pointer.
  if (e == eventObject) return;
  if (eventObject) eventObject->free();
  eventObject = e;
}

BaseEvent* PlannerEvent::makeEvent() {
  BaseEvent* e = nullptr;
  switch (eventKind) {
    case scheduler::kMessageEvent: {
      auto* m = new MessageEvent;
      m->setDefaults();
      e = m;
      break;
    }
    case scheduler::kRunApplicationEvent: {
      auto* r = new RunApplicationEvent;
      r->setDefaults();
      e = r;
      break;
    }
    case scheduler::kBatchPrintEvent: {
      auto* b = new BatchPrintEvent;
      b->setDefaults();
      e = b;
      break;
    }
    case scheduler::kBatchAnalyzeEvent: e = new BatchAnalyzeEvent; break;
    case scheduler::kDownloadEvent: {
      auto* d = new DownloadEvent;
      d->setDefaults();
      e = d;
      break;
    }
    default: break;
  }
  // Also reached with null: an unknown kind frees the previous object and leaves the entry without
  // an event.
  setEvent(e);
  return e;
}

void PlannerEvent::putTo(VArchiver& a) {
  a << kTag << kVersion << int32_t{1};
  VString n(name_.c_str());
  a.putObject(&n);
  a << eventKind << frequency;
  a.putObject(&date);
  a.putObject(&timeOfDay);
  a << weekday;
  VString f(followsEvent.c_str());
  a.putObject(&f);
  a << enabled << hasRun << pending << lastRunFailed;
  a.putObject(&lastRunDate);
  a.putObject(&lastRunTime);
  a << runAfterFailure;
  a.putObject(eventObject);
}

void PlannerEvent::getFrom(VArchiver& a) {
  uint32_t tag = 0;
  a >> tag;
  if (tag != kTag) return;
  int32_t version = 0, one = 0;
  a >> version >> one;
  VString n;
  a.getObject(&n);
  name_ = n.str();
  a >> eventKind >> frequency;
  frequency = frequencyOfVersion(frequency, version);
  a.getObject(&date);
  a.getObject(&timeOfDay);
  a >> weekday;
  VString f;
  a.getObject(&f);
  followsEvent = f.str();
  a >> enabled >> hasRun >> pending >> lastRunFailed;
  a.getObject(&lastRunDate);
  a.getObject(&lastRunTime);
  runAfterFailure = 0;
  // A version 1 record has no such field; reading it there would take the first bytes of the event
  // object that follows.
  if (version >= 2) a >> runAfterFailure;
  setEvent(nullptr);
  VObject* obj = a.getObject(nullptr);
  auto* e = dynamic_cast<BaseEvent*>(obj);
  // Nothing else holds an object of a foreign class or one that failed its own read, so it is
  // freed here. Schedule::load then drops the entry left without an event.
  if (obj && (!e || !e->readOk())) {
    obj->free();
    e = nullptr;
  }
  eventObject = e;
  date.zone = ZONE_MACHINE;
  lastRunDate.zone = ZONE_MACHINE;
  // Not part of the record: an entry just read cannot be in the middle of a run.
  running = 0;
}

std::string PlannerEvent::frequencyText() const { return app::idText(kIdsFrequencyBase + static_cast<unsigned>(frequency)); }

std::string PlannerEvent::scheduleText() const {
  Time t(timeOfDay);
  // Works on a copy, so the entry's own time keeps its precision.
  t.setPrecision(Time::MINUTES);
  const std::string time = t.asString(false);
  const int day = date.day(ZONE_MACHINE);
  switch (frequency) {
    case 0:
      return app::idText(kIdsMonthBase + static_cast<unsigned>(date.month(ZONE_MACHINE))) +
             format(kIdsOnceAt, {app::fmt::arg(day), app::fmt::arg(date.year(ZONE_MACHINE)), app::fmt::arg(time.c_str())});
    case 1: return format(kIdsHourly, {app::fmt::arg(timeOfDay.minute())});
    // These three share one wording that gives only the time; frequencyText is what tells them
    // apart.
    case 2:
    case 3:
    case 4: return format(kIdsDailyAt, {app::fmt::arg(time.c_str())});
    case 5: {
      const std::string dayName = app::idText(kIdsWeekdayBase + static_cast<unsigned>(weekday));
      return format(kIdsWeeklyAt, {app::fmt::arg(dayName.c_str()), app::fmt::arg(time.c_str())});
    }
    case 6: return format(kIdsMonthlyAt, {app::fmt::arg(day), app::fmt::arg(ordinalSuffix(day)), app::fmt::arg(time.c_str())});
    case 7: return format(kIdsAfter, {app::fmt::arg(followsEvent.c_str())});
    default: return {};
  }
}
