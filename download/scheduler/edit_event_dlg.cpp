/*
 * Edits one planner entry in a modal dialog that the constructor both builds and runs. Field
 * values live in the scratch copy "working" and in the controls, and reach the entry only when
 * onOk has passed its checks. The event object is different: onSetup and onKindChanged swap it on
 * the entry at once, while initialEventObject keeps the one found at opening so that onCancel can
 * put it back. On every change of frequency the visible fields are stored first and then shown
 * again for the new choice. After OK, rearmAfterEdit brings the run marks and the followers' names
 * in the schedule into line.
 */
#include "download/scheduler/edit_event_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "calendar/date.h"
#include "calendar/datemodule.h"
#include "calendar/datevalue.h"
#include "calendar/timeofday.h"
#include "download/scheduler/batch_events.h"
#include "download/scheduler/download_event.h"
#include "download/scheduler/events.h"
#include "download/scheduler/planner_event.h"
#include "download/scheduler/schedule.h"
#include "download/scheduler/wait_cursor_impl.h"
#include "platform/vcl/vstring.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(EditEventDlg, VDialog);

using namespace scheduler;

namespace {

// Which fields each frequency uses.
struct FrequencyFields {
  // "hour" also governs the AM/PM button, and "follow" the run-after-failure box. "day" stands
  // apart from "monthYear" because a monthly entry needs the day alone.
  bool hour, minute, weekday, day, monthYear, follow;
};
// The row number is the frequency itself, the line in the frequency combo and the offset from
// kIdsFrequencies, so the order of all three must stay the same. onOk and rearmAfterEdit also test
// rows 1 (hourly) and 7 (after another entry) by number.
constexpr FrequencyFields kFields[8] = {
    {true, true, false, true, true, false},    // once on a date
    {false, true, false, false, false, false}, // hourly at a minute
    {true, true, false, false, false, false},  // daily
    {true, true, false, false, false, false},  // Monday to Friday
    {true, true, false, false, false, false},  // Monday to Saturday
    {true, true, true, false, false, false},   // weekly
    {true, true, false, true, false, false},   // monthly
    {false, false, false, false, false, true}, // after another entry
};

// An out-of-range frequency is treated as row 0, which keeps the index inside the table.
const FrequencyFields& fieldsOf(int32_t frequency) { return kFields[frequency >= 0 && frequency < 8 ? frequency : 0]; }

std::string amText() { return dateText(DATE_TEXT_AM); }
std::string pmText() { return dateText(DATE_TEXT_PM); }

// Digits and blanks only, and a number in [low, high]; an empty field is
// `empty` (which may lie outside the range).
bool numberIn(const std::string& text, int32_t low, int32_t high, int32_t empty, int32_t* value) {
  for (char c : text)
    if (!(c >= '0' && c <= '9') && c != ' ') return false;
  // A field of blanks counts as empty, so the caller's "empty" value decides whether leaving it
  // out is accepted.
  bool any = false;
  for (char c : text) any = any || c != ' ';
  *value = any ? static_cast<int32_t>(std::atol(text.c_str())) : empty;
  // The value is written even when it is refused, so callers must go by the result.
  return *value >= low && *value <= high;
}

// Blank text gives 0, which onOk takes for a day or year as "use today's".
int32_t numberOf(VEditLine& field) { return static_cast<int32_t>(std::atol(field.getText().str().c_str())); }

}  // namespace

EditEventDlg::EditEventDlg() = default;

// Returns only after the dialog has closed; "accepted" then tells whether the entry was changed by
// OK. A null schedule means the program's own one.
EditEventDlg::EditEventDlg(VWindow* owner, PlannerEvent* e, int16_t newEntry, Schedule* schedule)
    : VDialog(platform::res::ResName(kEditEventTemplate), owner),
      isNew(newEntry),
      entry(e),
      schedule_(schedule ? schedule : programSchedule()) {
  {
    // The inner block ends the wait cursor's life before modal() starts, so it does not last while
    // the user works.
    WaitCursor cursor;
    nameEdit = std::make_unique<VEditLine>(kIdName, this);
    kindCombo = std::make_unique<VComboBox>(kIdKind, this);
    frequencyCombo = std::make_unique<VComboBox>(kIdFrequency, this);
    timeLabel = std::make_unique<VTextBox>(kIdTimeLabel, this);
    hourEdit = std::make_unique<VEditLine>(kIdHour, this);
    minuteEdit = std::make_unique<VEditLine>(kIdMinute, this);
    amPmButton = std::make_unique<VPushButton>(kIdAmPm, this);
    weekdayLabel = std::make_unique<VTextBox>(kIdWeekdayLabel, this);
    weekdayCombo = std::make_unique<VComboBox>(kIdWeekday, this);
    dayLabel = std::make_unique<VTextBox>(kIdDayLabel, this);
    dayEdit = std::make_unique<VEditLine>(kIdDay, this);
    monthLabel = std::make_unique<VTextBox>(kIdMonthLabel, this);
    monthCombo = std::make_unique<VComboBox>(kIdMonth, this);
    yearLabel = std::make_unique<VTextBox>(kIdYearLabel, this);
    yearEdit = std::make_unique<VEditLine>(kIdYear, this);
    followLabel = std::make_unique<VTextBox>(kIdFollowLabel, this);
    followList = std::make_unique<VListBox>(kIdFollow, this);
    runAfterFailureBox = std::make_unique<VCheckBox>(kIdRunAfterFailure, this);
    setupButton = std::make_unique<VPushButton>(kIdSetup, this);
    okButton = std::make_unique<VPushButton>(1, this);
    cancelButton = std::make_unique<VPushButton>(2, this);
    helpButton = std::make_unique<VPushButton>(9, this);
    okButton->setDefault();
    okButton->uponClick(this, &EditEventDlg::onOk);
    cancelButton->uponClick(this, &EditEventDlg::onCancel);
    amPmButton->uponClick(this, &EditEventDlg::onAmPm);
    setupButton->uponClick(this, &EditEventDlg::onSetup);
    frequencyCombo->uponChange(this, &EditEventDlg::onFrequencyChanged);
    kindCombo->uponChange(this, &EditEventDlg::onKindChanged);
    if (isNew) putText("Add Event");
    loadFromEntry();
    alignWindow(owner, vcl::AlignCenter);
  }
  modal();
}

EditEventDlg::~EditEventDlg() = default;

bool EditEventDlg::free() {
  delete this;
  return true;
}

int32_t EditEventDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return isNew ? 0x10009 : 0x1000b;
}

void EditEventDlg::loadFromEntry() {
  accepted = 0;
  nameEdit->setLimit(25);
  hourEdit->setLimit(2);
  minuteEdit->setLimit(2);
  dayEdit->setLimit(2);
  yearEdit->setLimit(4);
  // Remembered before anything can replace it: onOk frees this object if another took its place,
  // and onCancel restores it.
  initialEventObject = entry->event();
  // OK needs an event object, so a new entry has to go through Setup first.
  okButton->enable(entry->event() != nullptr);
  working.name = entry->name();
  working.eventKind = entry->eventKind;
  working.frequency = entry->frequency;
  working.weekday = entry->weekday;
  working.followsEvent = entry->followsEvent;
  entry->date.getDate(working.month, working.day, working.year, ZONE_OWN);
  const int32_t hour = entry->timeOfDay.hour();
  working.minute = entry->timeOfDay.minute();
  working.pm = hour >= 12;
  // Turns the 24-hour clock into 12-hour figures: 0 becomes 12 AM, 12 stays 12 PM and 15 becomes 3
  // PM. onOk does the reverse.
  working.hour = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);

  kindCombo->clearList();
  for (unsigned k = 0; k < 5; ++k) kindCombo->appendString(app::idText(kIdsKinds + k).c_str());
  frequencyCombo->clearList();
  for (unsigned f = 0; f < 8; ++f) frequencyCombo->appendString(app::idText(kIdsFrequencies + f).c_str());
  weekdayCombo->clearList();
  for (unsigned d = 0; d < 7; ++d) weekdayCombo->appendString(app::idText(kIdsWeekdays + d).c_str());
  monthCombo->clearList();
  for (unsigned m = 0; m < 12; ++m) monthCombo->appendString(app::idText(kIdsMonths + m).c_str());
  // Needs working.followsEvent, set above, to find the line to select.
  fillFollowList();
  nameEdit->putText(working.name.c_str());
  kindCombo->selectItem(working.eventKind);
  frequencyCombo->selectItem(working.frequency);
  amPmButton->putText((working.pm ? pmText() : amText()).c_str());
  runAfterFailureBox->check(entry->runAfterFailure != 0);
  showFrequencyFields();
}

void EditEventDlg::fillFollowList() {
  followList->clearList();
  if (!schedule_) return;
  int selected = -1;
  for (uint32_t i = 0; i < schedule_->count(); ++i) {
    PlannerEvent* other = schedule_->at(i);
    // An entry cannot follow itself, so it is left out. List lines and schedule indexes therefore
    // differ, and the selection uses the line that appendString returned.
    if (other == entry) continue;
    const int line = followList->appendString(other->name().c_str());
    if (other->name() == working.followsEvent) selected = line;
  }
  followList->selectItem(selected);
}

// A field that is off is blanked, but its number stays in "working" and comes back when a later
// frequency uses the field again.
void EditEventDlg::showNumber(VEditLine& field, int32_t value, bool on) {
  field.enable(on);
  if (!on) {
    field.putText("");
    return;
  }
  char text[16];
  // Pads to at least two digits: minute 5 shows as "05", while 150 and a four-digit year appear in
  // full.
  std::snprintf(text, sizeof text, value > 999 ? "%04d" : value > 99 ? "%03d" : "%02d", static_cast<int>(value));
  field.putText(text);
}

void EditEventDlg::showFrequencyFields() {
  const FrequencyFields& f = fieldsOf(working.frequency);
  timeLabel->enable(f.hour || f.minute);
  showNumber(*hourEdit, working.hour, f.hour);
  amPmButton->enable(f.hour);
  showNumber(*minuteEdit, working.minute, f.minute);
  weekdayLabel->enable(f.weekday);
  weekdayCombo->enable(f.weekday);
  // Weekdays and months count from 1 in the entry and from 0 in the lists; -1 leaves nothing
  // selected.
  weekdayCombo->selectItem(f.weekday ? working.weekday - 1 : -1);
  dayLabel->enable(f.day);
  showNumber(*dayEdit, working.day, f.day);
  monthLabel->enable(f.monthYear);
  monthCombo->enable(f.monthYear);
  monthCombo->selectItem(f.monthYear ? working.month - 1 : -1);
  yearLabel->enable(f.monthYear);
  showNumber(*yearEdit, working.year, f.monthYear);
  followLabel->enable(f.follow);
  followList->enable(f.follow);
  runAfterFailureBox->enable(f.follow);
  if (f.follow)
    fillFollowList();
  else
    followList->selectItem(-1);
  // Records which fields now hold real input, for storeFrequencyFields to read back by.
  shownFrequency_ = working.frequency;
}

// Reads only the fields that the shown frequency uses, since the others are blank and would
// overwrite good values with 0. A day of 15 typed for a monthly entry thus survives a switch to
// daily and back. Nothing is range-checked here; onOk does that from the controls.
void EditEventDlg::storeFrequencyFields() {
  const FrequencyFields& f = fieldsOf(shownFrequency_);
  if (f.hour) working.hour = numberOf(*hourEdit);
  if (f.minute) working.minute = numberOf(*minuteEdit);
  if (f.monthYear) {
    working.month = monthCombo->selectedItem() + 1;
    working.year = numberOf(*yearEdit);
  }
  if (f.day) working.day = numberOf(*dayEdit);
  if (f.weekday) working.weekday = weekdayCombo->selectedItem() + 1;
  if (f.follow) {
    VString name;
    const int line = followList->selectedItem();
    // With no line selected the earlier name is kept.
    if (line >= 0 && followList->getString(line, name)) working.followsEvent = name.str();
  }
}

bool EditEventDlg::onFrequencyChanged(VComboBox*) {
  // Must come before the frequency changes and the fields are redrawn, or what the user typed
  // would be lost.
  storeFrequencyFields();
  const int selected = frequencyCombo->selectedItem();
  working.frequency = selected >= 0 ? selected : 0;
  showFrequencyFields();
  return true;
}

bool EditEventDlg::onKindChanged(VComboBox*) {
  const int selected = kindCombo->selectedItem();
  // Choosing the same kind again must not throw away its set-up.
  if (selected < 0 || selected == working.eventKind) return true;
  working.eventKind = selected;
  // A set-up made while the editor is open goes; the initial object stays
  // for Cancel.
  BaseEvent* made = entry->event();
  // An object belongs to one kind, so the entry is left without one and OK stays off until Setup
  // succeeds. Going back to the first kind does not bring the initial object back; only Cancel
  // does.
  entry->eventObject = nullptr;
  if (made && made != initialEventObject) made->free();
  okButton->enable(false);
  return true;
}

bool EditEventDlg::onAmPm(VButton*) {
  // working.pm is the one record of AM or PM; the button merely displays it, and onOk reads the
  // flag.
  working.pm = !working.pm;
  amPmButton->putText((working.pm ? pmText() : amText()).c_str());
  return true;
}

// Creates an object of the chosen kind if the entry has none, then opens that kind's own editor on
// it. A new object joins the entry only when its set-up is accepted, and is freed otherwise. An
// existing object is edited in place.
bool EditEventDlg::onSetup(VButton*) {
  const int kind = kindCombo->selectedItem();
  BaseEvent* object = entry->event();
  const bool created = object == nullptr;
  if (created) {
    switch (kind) {
      case kMessageEvent: { auto* m = new MessageEvent; m->setDefaults(); object = m; break; }
      case kBatchPrintEvent: { auto* b = new BatchPrintEvent; b->setDefaults(); object = b; break; }
      case kDownloadEvent: { auto* d = new DownloadEvent; d->setDefaults(); object = d; break; }
      case kRunApplicationEvent: { auto* r = new RunApplicationEvent; r->setDefaults(); object = r; break; }
      case kBatchAnalyzeEvent: object = new BatchAnalyzeEvent; break;
      default: return true;
    }
  }
  int16_t done = 0;
  // The object's actual type picks the editor, not the combo; "done" stays 0 if none matches.
  if (auto* m = dynamic_cast<MessageEvent*>(object)) done = m->edit(this);
  else if (auto* b = dynamic_cast<BatchPrintEvent*>(object)) done = b->edit(this);
  else if (auto* d = dynamic_cast<DownloadEvent*>(object)) done = d->edit(this);
  else if (auto* r = dynamic_cast<RunApplicationEvent*>(object)) done = r->edit(this);
  else if (auto* a = dynamic_cast<BatchAnalyzeEvent*>(object)) done = a->edit(this);
  if (created) {
    if (done)
      entry->eventObject = object;
    else
      object->free();
  }
  // A declined set-up still leaves OK on when the entry already had an object.
  okButton->enable(done || entry->event() != nullptr);
  return true;
}

// The entry itself is skipped, so keeping its own name is no clash. Without a schedule no name
// counts as taken.
bool EditEventDlg::nameUsedByOther(const std::string& name) const {
  if (!schedule_) return false;
  for (uint32_t i = 0; i < schedule_->count(); ++i) {
    PlannerEvent* other = schedule_->at(i);
    if (other != entry && VString(other->name().c_str()).compareCStr(name.c_str()) == 0) return true;
  }
  return false;
}

// Makes every check that can refuse before the first write to the entry, so a refusal leaves its
// fields as they were and the dialog open. The entry is then filled, the schedule rearmed and the
// dialog ended with result 1.
bool EditEventDlg::onOk(VButton*) {
  if (!okButton->isEnabled()) return true;
  const std::string caption = app::idText(kIdsScheduler);
  auto refuse = [&](const std::string& text) {
    MsgBoxText(0x30, this, caption.c_str(), "%s", text.c_str());
    return true;
  };
  const int frequency = frequencyCombo->selectedItem() >= 0 ? frequencyCombo->selectedItem() : 0;
  std::string followed;
  if (frequency == 7) {
    VString selected;
    const int line = followList->selectedItem();
    if (line < 0 || !followList->getString(line, selected)) return refuse(app::idText(kIdsNoFollowed));
    followed = selected.str();
    // 2. Would following it lead back here?
    std::set<const PlannerEvent*> seen;
    // Walks the chain of followed entries by name. If A follows B and B is now told to follow A,
    // the walk goes from A to B, which is this entry, and the choice is refused.
    for (PlannerEvent* at = schedule_ ? schedule_->find(followed) : nullptr; at; at = schedule_->find(at->followsEvent)) {
      if (at == entry)
        return refuse(app::formatMessage(app::idText(kIdsFollowCycle),
                                         {app::fmt::arg(followed.c_str()), app::fmt::arg(followed.c_str())}));
      // An entry with its own time ends the chain. The "seen" set stops the walk on a loop that
      // does not pass through this entry, which would otherwise never end.
      if (at->frequency != 7 || !seen.insert(at).second) break;
    }
  }
  // 3. The name.
  const int kind = kindCombo->selectedItem() >= 0 ? kindCombo->selectedItem() : 0;
  std::string name = nameEdit->getText().str();
  if (name.empty()) {
    const std::string base = app::idText(kIdsKinds + static_cast<unsigned>(kind));
    name = base;
    // The first free name wins: the kind's text alone, then with 2, 3 and so on added.
    for (int n = 2; nameUsedByOther(name); ++n) name = base + std::to_string(n);
  } else if (nameUsedByOther(name)) {
    return refuse(kDuplicateName);
  }
  // 4. The date: what a field does not give is today's.
  const Date today;
  int tm = 0, td = 0, ty = 0;
  today.getDate(tm, td, ty, ZONE_MACHINE);
  const FrequencyFields& f = fieldsOf(frequency);
  int month = f.monthYear ? monthCombo->selectedItem() + 1 : 0;
  int day = f.day ? numberOf(*dayEdit) : 0;
  int year = f.monthYear ? numberOf(*yearEdit) : 0;
  // A monthly entry gives only the day, so its month and year come from today; daily and weekly
  // entries take the whole date from today.
  if (month <= 0) month = tm;
  if (day == 0) day = td;
  if (year == 0) year = ty;
  Date date;
  if (!date.setDate(day, month, year) || !date.valid)
    return refuse(app::formatMessage(app::idText(kIdsBadDateOrTime), {app::fmt::arg(dateErrorText())}));
  date.zone = 0;
  // 5, 6. The time.
  int32_t hour = 0, minute = 0;
  // An empty hour counts as 0, outside 1 to 12, and is refused, while an empty minute counts as 0
  // and is accepted. Hourly entries have no hour to check.
  if (frequency != 1 && frequency != 7 && !numberIn(hourEdit->getText().str(), 1, 12, 0, &hour))
    return refuse(app::formatMessage(app::idText(kIdsBadDateOrTime), {app::fmt::arg("Invalid hour value")}));
  if (frequency != 7 && !numberIn(minuteEdit->getText().str(), 0, 59, 0, &minute))
    return refuse(app::formatMessage(app::idText(kIdsBadDateOrTime), {app::fmt::arg("Invalid minute value")}));
  // 3 PM becomes 15, 12 PM stays 12 and 12 AM becomes 0.
  if (working.pm && hour != 12) hour += 12;
  if (!working.pm && hour == 12) hour = 0;
  if (frequency == 7) minute = 0;

  // Taken before setName, because rearmAfterEdit finds the followers by the old name.
  const std::string oldName = entry->name();
  entry->eventKind = kind;
  entry->setName(name);
  entry->frequency = frequency;
  // Clearing the name for other frequencies keeps rearmAfterEdit from counting this entry as a
  // follower later.
  entry->followsEvent = frequency == 7 ? followed : std::string();
  entry->runAfterFailure = runAfterFailureBox->isChecked() ? 1 : 0;
  entry->weekday = weekdayCombo->selectedItem() + 1;
  entry->date = date;
  entry->timeOfDay.setTime(hour, minute, 0);
  // 7. An hourly download is allowed, with a word of warning.
  if (kind == kDownloadEvent && frequency == 1) MsgBoxIds(0x30, this, kIdsScheduler, kIdsHourlyDownload);
  rearmAfterEdit(oldName);
  accepted = 1;
  // The entry now owns its current object, so the initial one is freed only if it was replaced.
  if (initialEventObject && initialEventObject != entry->event()) initialEventObject->free();
  initialEventObject = nullptr;
  setModalResult(1);
  return endModal();
}

// Expects the entry to hold its new values already. Followers are renamed first, so that the last
// loop can find them under the new name.
void EditEventDlg::rearmAfterEdit(const std::string& oldName) {
  if (!schedule_) return;
  // Followers keep following a renamed entry.
  if (!isNew && !oldName.empty() && oldName != entry->name())
    for (uint32_t i = 0; i < schedule_->count(); ++i)
      if (PlannerEvent* other = schedule_->at(i); other != entry && other->followsEvent == oldName)
        other->followsEvent = entry->name();
  if (entry->frequency == 7) {
    PlannerEvent* followed = schedule_->find(entry->followsEvent);
    // A follower is made ready again only if the entry it follows has not run yet; otherwise its
    // run marks stay as they are.
    if (followed && followed->hasRun == 0) entry->hasRun = 0;
    return;
  }
  // An entry with its own time starts afresh, and so do its direct followers, but not the entries
  // that follow those.
  entry->hasRun = entry->lastRunFailed = 0;
  for (uint32_t i = 0; i < schedule_->count(); ++i)
    if (PlannerEvent* other = schedule_->at(i); other != entry && other->followsEvent == entry->name())
      other->hasRun = other->lastRunFailed = 0;
}

bool EditEventDlg::onCancel(VButton*) {
  BaseEvent* now = entry->event();
  // Restores the initial object, which may be null, before freeing one made during this session,
  // so the entry never points at a freed object.
  entry->eventObject = initialEventObject;
  if (now && now != initialEventObject) now->free();
  accepted = 0;
  setModalResult(0);
  return endModal();
}
