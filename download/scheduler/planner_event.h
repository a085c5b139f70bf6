#pragma once
// PlannerEvent: one entry of the schedule: when it falls due (a frequency
// code and its fields), its run marks, and the event object of its kind,
// which it owns. The due and re-arm rules are the schedule's (schedule.h).
//
// Frequency codes: 0 once on `date` at `timeOfDay`; 1 hourly at the minute
// of `timeOfDay`; 2 daily; 3 Monday to Friday; 4 Monday to Saturday; 5
// weekly on `weekday` (1 Monday .. 7 Sunday); 6 monthly on the day of month
// of `date`; 7 after the entry named `followsEvent` has run.
//
// The record (tag 0x21904818, version 3) keeps its fields in the order of
// the entry; files of versions 1 and 2 knew no code 4, so their 4, 5 and 6
// read as 5, 6 and 7 and anything above 6 as 0. A record of another tag
// leaves the entry as it was; an event object that was not read (another
// kind's tag, another class) is dropped, leaving the entry without one.
#include <cstdint>
#include <string>

#include "calendar/date.h"
#include "calendar/timeofday.h"
#include "download/scheduler/events.h"
#include "platform/vcl/vclass.h"

VCL_SLOT(PlannerEvent);

class PlannerEvent : public VObject {
  VCL_CLASS(PlannerEvent)

 public:
  static constexpr uint32_t kTag = 0x21904818;
  static constexpr int32_t kVersion = 3;

  // Dates and times now, strings empty, then setDefaults.
  PlannerEvent();
  ~PlannerEvent() override;
  PlannerEvent(const PlannerEvent&) = delete;
  PlannerEvent& operator=(const PlannerEvent&) = delete;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  // Kind 0, frequency 0, weekday of `date`, marks clear, enabled.
  void setDefaults();

  int16_t getHasRun() const { return hasRun; }
  void setHasRun(int16_t v) { hasRun = v; }
  int16_t getEnabled() const { return enabled; }
  void setEnabled(int16_t v) { enabled = v; }
  int16_t getRunning() const { return running; }
  void setRunning(int16_t v) { running = v; }
  int16_t getPending() const { return pending; }
  void setPending(int16_t v) { pending = v; }
  int16_t getLastRunFailed() const { return lastRunFailed; }
  void setLastRunFailed(int16_t v) { lastRunFailed = v; }
  const std::string& name() const { return name_; }
  void setName(const std::string& n) { name_ = n; }

  // The kind's event object (owned; null when none). Setting frees the old.
  BaseEvent* event() const { return eventObject; }
  void setEvent(BaseEvent* e);
  // Makes a fresh object of eventKind with the kind's defaults (none for a
  // kind not built here).
  BaseEvent* makeEvent();

  // String 2230 + frequency.
  std::string frequencyText() const;
  // When the entry falls due, in words.
  std::string scheduleText() const;

  int16_t hasRun = 0;
  int16_t enabled = 1;
  int16_t running = 0;
  int16_t pending = 0;
  int16_t lastRunFailed = 0;
  int32_t eventKind = 0;
  int32_t frequency = 0;
  Date date;
  Time timeOfDay;
  int32_t weekday = 1;
  std::string followsEvent;
  Date lastRunDate;
  Time lastRunTime;
  int16_t runAfterFailure = 0;

 private:
  // The editor swaps the event object without freeing the one it started with.
  friend class EditEventDlg;
  std::string name_;
  BaseEvent* eventObject = nullptr;
};
