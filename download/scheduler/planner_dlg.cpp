/*
 * Shows a schedule as a list and turns button presses into changes of its entries. A handler takes
 * the selected row, finds the entry at the same index, changes it, saves the schedule and refills
 * the list. The editor and the question boxes run message loops of their own, during which the
 * schedule may tick, lose entries or go away, so handlers check schedule_ and the entry again
 * afterwards. The schedule reports back through a listener that must be taken off before the
 * dialog is destroyed.
 */
#include "download/scheduler/planner_dlg.h"

#include "download/scheduler/edit_event_dlg.h"
#include "download/scheduler/planner_event.h"
#include "download/scheduler/schedule.h"
#include "download/scheduler/wait_cursor_impl.h"
#include "calendar/timeofday.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/msgbox.h"
#include "shell/app_strings.h"
#include "shell/dialog_utils.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "shell/windows/billboard.h"
#include "shell/windows/tablistbox.h"

VCL_REGISTER(PlannerDlg, VDialog);

using namespace scheduler;

// A row index, stored by onClose and selected again by initControls when the next dialog opens.
int32_t PlannerDlg::lastSelection = 0;
// True while runEditor has an editor on the stack; onClose refuses to act during that time.
bool PlannerDlg::editorOpen = false;

namespace {

VFrame du(int x, int y, int w, int h) { return VFrame::dialogUnits(x, y, w, h); }

// Three stops for the three tabs that fillList puts between the four columns.
constexpr float kTabStops[3] = {0.288f, 0.458f, 0.908f};

std::string formatted(unsigned id, const std::string& name) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(name.c_str())});
}

}  // namespace

PlannerDlg::PlannerDlg() = default;

PlannerDlg::PlannerDlg(VWindow* owner, PlannerDlg** slot, Schedule* schedule)
    : VDialog(du(0, 0, 346, 156), owner, kDefaultStyle, static_cast<HFONT>(nullptr)),
      schedule_(schedule ? schedule : programSchedule()),
      slot_(slot) {
  if (slot_) *slot_ = this;
  WaitCursor cursor;
  // This caption does not last: refreshTitle replaces it before the dialog is shown.
  putText("Razadevu Razivarade Dizezirir");
  eventsCaption = std::make_unique<VTextBox>(du(8, 6, 40, 10), this, "Events");
  frequencyCaption = std::make_unique<VTextBox>(du(86, 6, 40, 10), this, "Frequency");
  scheduledCaption = std::make_unique<VTextBox>(du(132, 6, 40, 10), this, "Scheduled");
  enabledCaption = std::make_unique<VTextBox>(du(254, 6, 30, 10), this, "Enabled");
  list = std::make_unique<TabListBox>(du(8, 16, 274, 115), this);
  addButton = std::make_unique<VPushButton>(du(12, 134, 40, 14), this, "Add...");
  deleteButton = std::make_unique<VPushButton>(du(64, 134, 40, 14), this, "Delete");
  editButton = std::make_unique<VPushButton>(du(116, 134, 40, 14), this, "Edit...");
  enableButton = std::make_unique<VPushButton>(du(168, 134, 40, 14), this, "Enable");
  runButton = std::make_unique<VPushButton>(du(220, 134, 56, 14), this, "Run Event...");
  picture = std::make_unique<BillBoard>(du(290, 16, 48, 46), board::ShowBitmap, this);
  activateButton = std::make_unique<VPushButton>(du(294, 62, 40, 14), this, "Activate", true);
  statusButton = std::make_unique<VPushButton>(du(294, 80, 40, 14), this, "Status...");
  closeButton = std::make_unique<VPushButton>(du(294, 98, 40, 14), this, "Close");
  helpButton = std::make_unique<VPushButton>(du(294, 116, 40, 14), this, "Help");
  remindersBox = std::make_unique<VCheckBox>(du(292, 138, 48, 10), this, "Reminders");
  setFontForControls(dialogFont());

  list->uponClick(this, &PlannerDlg::onSelect);
  list->uponDblClick(this, &PlannerDlg::onEdit);
  addButton->uponClick(this, &PlannerDlg::onAdd);
  deleteButton->uponClick(this, &PlannerDlg::onDelete);
  editButton->uponClick(this, &PlannerDlg::onEdit);
  enableButton->uponClick(this, &PlannerDlg::onEnable);
  runButton->uponClick(this, &PlannerDlg::onRunEvent);
  activateButton->uponClick(this, &PlannerDlg::onActivate);
  statusButton->uponClick(this, &PlannerDlg::onStatus);
  closeButton->uponClick(this, &PlannerDlg::onClose);
  helpButton->uponClick(this, &PlannerDlg::onHelp);
  setDefaultButton(activateButton.get());

  timer_ = std::make_unique<VTimer>();
  timer_->uponTimeout(this, &PlannerDlg::refreshTitle);
  timer_->start(1000);
  // Called once by hand, as the timer's first tick is a second away.
  refreshTitle();
  if (schedule_) schedule_->setListener(this, &PlannerDlg::onScheduleChanged);
  initControls();
  alignWindow(owner, vcl::AlignCenter);
  // initControls has filled the list and set the buttons, but the Enable or Disable caption for
  // the selected entry is set here.
  onSelect();
  show();
}

// The listener goes first, so that the schedule cannot call into a dialog that is being destroyed.
// The slot is emptied when it still names this dialog; if another dialog has taken it, it is left
// alone.
PlannerDlg::~PlannerDlg() {
  if (schedule_) schedule_->setListener(nullptr, VMethod());
  if (timer_) timer_->stop();
  timer_.reset();
  if (slot_ && *slot_ == this) *slot_ = nullptr;
}

bool PlannerDlg::free() { return VDialog::free(); }

// schedule_ is cleared before free(), so neither the destructor nor a handler still waiting in a
// message loop touches the schedule afterwards.
void PlannerDlg::scheduleGone() {
  if (schedule_) schedule_->setListener(nullptr, VMethod());
  schedule_ = nullptr;
  if (timer_) timer_->stop();
  free();
}

int32_t PlannerDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return 0x10002;
}

void PlannerDlg::refreshTitle(VTimer*) {
  Time now;
  now.setPrecision(Time::SECONDS);
  const std::string title = app::idText(kIdsScheduler) + " - " + now.asString();
  putText(title.c_str());
}

void PlannerDlg::initControls() {
  // Runs after the constructor's setFontForControls, so the list's own font, when there is one,
  // replaces the dialog font.
  if (HFONT font = ApplicationListFont()) list->setFont(font);
  list->setTabStops(kTabStops, 3);
  fillList(lastSelection);
  updateButtons();
  remindersBox->check(schedule_ && schedule_->remindersOn());
}

// Rows are added in schedule order without gaps, so row i is entry i; selectedEntry depends on
// this, and sorting or filtering the rows here would make the buttons act on the wrong entry.
void PlannerDlg::fillList(int32_t selection) {
  list->setRedraw(false);
  list->clearList();
  if (schedule_) {
    for (uint32_t i = 0; i < schedule_->count(); ++i) {
      const PlannerEvent* e = schedule_->at(i);
      const std::string line = e->name() + "\t" + e->frequencyText() + "\t" + e->scheduleText() + "\t" +
                               app::idText(e->enabled ? kIdsEntryEnabled : kIdsEntryDisabled);
      list->appendString(line.c_str());
    }
  }
  const int n = list->count();
  // Keeps the selection inside the list: with 4 rows, -1 selects row 0 and 9 selects row 3. An
  // empty list gets no selection.
  if (n > 0) list->selectItem(selection < 0 ? 0 : (selection >= n ? n - 1 : selection));
  list->setRedraw(true);
  if (list->hwnd()) InvalidateRect(list->hwnd(), nullptr, TRUE);
}

void PlannerDlg::showPicture(const char* name) {
  // The same picture again causes no reload or repaint, so updateButtons can be called freely.
  if (pictureName_ == name) return;
  pictureName_ = name;
  picture->setBitmap(name);
  if (picture->hwnd()) InvalidateRect(picture->hwnd(), nullptr, TRUE);
}

void PlannerDlg::updateButtons() {
  const bool any = list->count() > 0;
  for (VPushButton* b : {deleteButton.get(), editButton.get(), runButton.get(), enableButton.get()}) b->enable(any);
  const bool active = schedule_ && schedule_->isActive();
  showPicture(active ? kPictureRunning : kPictureAsleep);
  activateButton->putText(active ? "Suspend" : "Activate");
}

// Null when there is no schedule or no selected row. The pointer belongs to the schedule and may
// dangle once a message loop has run.
PlannerEvent* PlannerDlg::selectedEntry() const {
  const int index = list->selectedItem();
  return schedule_ && index >= 0 ? schedule_->at(static_cast<uint32_t>(index)) : nullptr;
}

bool PlannerDlg::onSelect(VListBox*) {
  // An empty list returns before the buttons are updated, so handlers that may have removed the
  // last entry call updateButtons themselves.
  if (list->count() == 0) return true;
  updateButtons();
  if (PlannerEvent* e = selectedEntry()) enableButton->putText(e->enabled ? "Disable" : "Enable");
  return true;
}

bool PlannerDlg::runEditor(PlannerEvent* entry, int16_t isNew) {
  editorOpen = true;
  int16_t accepted = 0;
  {
    // The constructor returns after the editor has ended, with its answer in `accepted`. The inner
    // block destroys the editor before editorOpen is cleared.
    EditEventDlg editor(this, entry, isNew, schedule_);
    accepted = editor.accepted;
  }
  editorOpen = false;
  return accepted != 0;
}

bool PlannerDlg::onAdd(VButton*) {
  if (!schedule_) return true;
  // The new entry belongs to this handler until append hands it to the schedule, so the paths that
  // do not append delete it.
  auto* entry = new PlannerEvent;
  entry->setDefaults();
  const bool accepted = runEditor(entry, 1);
  if (!schedule_) {
    delete entry;
    return true;
  }
  schedule_->dropEntriesWithoutEvent(1);
  if (accepted) {
    schedule_->append(entry);
    schedule_->save();
    // Selects the last row, where the appended entry stands.
    fillList(static_cast<int32_t>(schedule_->count()) - 1);
    // An entry of frequency 7 follows another one, so its marks start from whether that entry has
    // run, and are passed on to entries that follow this one in turn.
    if (entry->frequency == 7) {
      const int16_t m = schedule_->followedEntryHasRun(entry);
      entry->hasRun = entry->lastRunFailed = m;
      schedule_->propagateRunMarks(entry, m, 0);
    }
  } else {
    delete entry;
  }
  updateButtons();
  onSelect();
  return true;
}

bool PlannerDlg::onEdit(VButton*) {
  PlannerEvent* entry = selectedEntry();
  if (!entry) return true;
  const int index = list->selectedItem();
  const bool accepted = runEditor(entry, 0);
  if (!schedule_) return true;
  schedule_->dropEntriesWithoutEvent(1);
  // The editor's loop let the schedule run; the entry may be gone.
  if (!accepted || schedule_->at(static_cast<uint32_t>(index)) != entry) return true;
  // The marks are worked out afresh after an edit: 1 for a once entry (frequency 0) whose time is
  // past, the followed entry's state for frequency 7, and 0 for other frequencies, which clears
  // them.
  int16_t m = 0;
  if (entry->frequency == 0) {
    m = onceEntryIsPast(*entry) ? 1 : 0;
    if (m) MsgBoxIds(0, nullptr, appTitleId, kIdsOnceInThePast);
  } else if (entry->frequency == 7) {
    m = schedule_->followedEntryHasRun(entry);
  }
  entry->hasRun = entry->lastRunFailed = m;
  // Comes before save, so that the stored schedule holds the new marks.
  schedule_->propagateRunMarks(entry, m, 0);
  schedule_->save();
  fillList(index);
  onSelect();
  return true;
}

bool PlannerDlg::onDelete(VButton*) {
  PlannerEvent* entry = selectedEntry();
  if (!entry) return true;
  const int index = list->selectedItem();
  const std::string text = formatted(kIdsDeleteEntry, entry->name());
  const std::string caption = app::idText(kIdsScheduler);
  // The second button, No, is the default, so pressing Enter at once keeps the entry.
  const int answer = MessageBox(hwnd(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (!schedule_) return true;
  // The box let the schedule run, so the entry is deleted just when the same pointer still stands
  // at the same index.
  if (answer == IDYES && schedule_->at(static_cast<uint32_t>(index)) == entry) {
    schedule_->remove(entry);
    delete entry;  // the entry owns its event object
    schedule_->save();
    // Selects the row above the deleted one: deleting row 3 selects row 2, and deleting row 0
    // selects the new row 0.
    fillList(index > 0 ? index - 1 : 0);
  }
  updateButtons();
  onSelect();
  schedule_->dropEntriesWithoutEvent(1);
  return true;
}

bool PlannerDlg::onEnable(VButton*) {
  PlannerEvent* entry = selectedEntry();
  if (!entry) return true;
  if (entry->enabled) {
    entry->enabled = 0;
  } else {
    entry->enabled = 1;
    // A follower waits for the next run of the entry it follows.
    if (entry->frequency == 7) {
      // Differs from onAdd and onEdit, which copy the followed entry's state into both marks.
      entry->hasRun = 1;
      entry->lastRunFailed = 0;
    }
  }
  schedule_->save();
  enableButton->putText(entry->enabled ? "Disable" : "Enable");
  // The selected row is read before fillList clears the list, so the selection stays where it was.
  fillList(list->selectedItem());
  return true;
}

bool PlannerDlg::onRunEvent(VButton*) {
  PlannerEvent* entry = selectedEntry();
  if (!entry) return true;
  const int index = list->selectedItem();
  // A disabled entry needs a Yes each time; an enabled one asks just while learningModeOff is 0.
  if (!entry->enabled) {
    if (MsgBoxIds(0x24, nullptr, kIdsRunDisabledCaption, kIdsRunDisabled) != MSGBOX_YES) return true;
  } else if (appSettingsArchive.learningModeOff == 0) {
    const std::string text = formatted(kIdsRunEntry, entry->name());
    const std::string caption = app::idText(kIdsScheduler);
    if (MessageBox(hwnd(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return true;
  }
  // The questions let the schedule run; the entry may be gone.
  if (!schedule_ || schedule_->at(static_cast<uint32_t>(index)) != entry) return true;
  // Shows the running picture even when the schedule is suspended; updateButtons below puts back
  // the one that matches isActive().
  showPicture(kPictureRunning);
  schedule_->runNow(entry);
  updateButtons();
  return true;
}

bool PlannerDlg::onActivate(VButton*) {
  if (!schedule_) return true;
  if (schedule_->isActive()) {
    showPicture(kPictureAsleep);
    schedule_->suspend();
  } else {
    showPicture(kPictureRunning);
    schedule_->activate();
  }
  updateButtons();
  schedule_->save();
  return true;
}

bool PlannerDlg::onStatus(VButton*) {
  if (app::StatusMonitors* monitors = app::StatusMonitors::main()) monitors->ShowEventStatusMonitor(true);
  return true;
}

bool PlannerDlg::onHelp(VButton*) {
  if (notifier) notifier->help(this);
  return true;
}

bool PlannerDlg::onClose(VButton*) {
  if (editorOpen) return true;
  lastSelection = list ? list->selectedItem() : 0;
  if (lastSelection < 0) lastSelection = 0;
  // free() may destroy this dialog, so the schedule is kept in a local for the call after it; no
  // member may be used from there on.
  Schedule* schedule = schedule_;
  if (schedule) {
    // The reminders box takes effect here, at closing, and must be stored before save and before
    // showReminders.
    schedule->setRemindersOn(remindersBox->isChecked() ? 1 : 0);
    schedule->save();
    if (schedule->isActive()) schedule->showReminders();
  }
  free();
  if (schedule) schedule->dropEntriesWithoutEvent(1);
  return true;
}

bool PlannerDlg::onScheduleChanged(int32_t code) {
  // Brings picture and caption up to date when the schedule reports a suspension, also one that
  // did not start from this dialog's button; other codes are ignored.
  if (code == kScheduleSuspended) updateButtons();
  return true;
}
