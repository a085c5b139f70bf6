#pragma once
// PlannerDlg: the schedule dialog. A modeless dialog over the program's
// schedule: one line per entry (name, frequency, when it falls due,
// enabled), the buttons that add, edit, delete, enable and run entries
// through the event editor, the activate/suspend button with its picture,
// the Event Status Monitor and the reminders switch. Every change goes into
// the schedule and is saved at once; the schedule's own tick works on the
// same entries.
//
// The constructor returns with the dialog shown. Closing frees it, except
// while the event editor runs from it (the editor's loop is inside one of
// its handlers). The frame keeps the one open dialog in a slot that the
// destructor clears.
//
// The selection at the last close and whether the editor is open live for
// the whole run of the program.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"

class BillBoard;
class PlannerEvent;
class Schedule;
class TabListBox;

namespace scheduler {

// Texts of the dialog.
constexpr unsigned kIdsEntryEnabled = 2134, kIdsEntryDisabled = 2135, kIdsDeleteEntry = 2126,
                   kIdsRunEntry = 2127, kIdsRunDisabledCaption = 2136, kIdsRunDisabled = 4200,
                   kIdsOnceInThePast = 5172;
constexpr const char* kPictureRunning = "MqPlannerRunning";
constexpr const char* kPictureAsleep = "MqPlannerAsleep";
constexpr int32_t kScheduleSuspended = 101;

}  // namespace scheduler

VCL_SLOT(PlannerDlg);

class PlannerDlg : public VDialog {
  VCL_CLASS(PlannerDlg)

 public:
  PlannerDlg();  // the class registry's: no window
  // Opens over owner on the schedule (the program's when none); the slot,
  // when given, holds the dialog while it is open.
  explicit PlannerDlg(VWindow* owner, PlannerDlg** slot = nullptr, Schedule* schedule = nullptr);
  ~PlannerDlg() override;
  PlannerDlg(const PlannerDlg&) = delete;
  PlannerDlg& operator=(const PlannerDlg&) = delete;

  bool free() override;
  bool close() override { return onClose(); }
  // Esc closes, as Close does; Enter presses the activate button.
  bool cancel(VButton*) override { return onClose(); }
  bool ok(VButton*) override { return onActivate(); }
  int32_t queryHelp(VString& helpFile) override;

  void fillList(int32_t selection);
  void updateButtons();
  void initControls();
  void refreshTitle(VTimer* = nullptr);
  bool onScheduleChanged(int32_t code);

  bool onSelect(VListBox* = nullptr);
  bool onAdd(VButton* = nullptr);
  bool onEdit(VButton* = nullptr);
  bool onDelete(VButton* = nullptr);
  bool onEnable(VButton* = nullptr);
  bool onRunEvent(VButton* = nullptr);
  bool onActivate(VButton* = nullptr);
  bool onStatus(VButton* = nullptr);
  bool onClose(VButton* = nullptr);
  bool onHelp(VButton* = nullptr);

  // The schedule is about to go: the dialog lets it go and closes.
  void scheduleGone();

  // The picture's bitmap name now.
  const std::string& pictureName() const { return pictureName_; }
  Schedule* schedule() const { return schedule_; }

  static int32_t lastSelection;
  static bool editorOpen;

  std::unique_ptr<VTextBox> eventsCaption, frequencyCaption, scheduledCaption, enabledCaption;
  std::unique_ptr<TabListBox> list;
  std::unique_ptr<VPushButton> addButton, deleteButton, editButton, enableButton, runButton, activateButton,
      statusButton, closeButton, helpButton;
  std::unique_ptr<BillBoard> picture;
  std::unique_ptr<VCheckBox> remindersBox;

 private:
  PlannerEvent* selectedEntry() const;
  void showPicture(const char* name);
  // Runs the editor on the entry; true when OK ended it.
  bool runEditor(PlannerEvent* entry, int16_t isNew);

  Schedule* schedule_ = nullptr;
  PlannerDlg** slot_ = nullptr;
  std::unique_ptr<VTimer> timer_;
  std::string pictureName_;
};
