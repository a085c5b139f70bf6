#pragma once
// EditEventDlg: the editor of one schedule entry, opened modally by the
// schedule dialog to add an entry (isNew 1) or to edit one. It shows the
// fields of the chosen frequency while keeping what was typed in the
// others, runs the set-up of the chosen kind, checks the name, the date, the
// time and the follow chain, writes the entry and re-arms it; `accepted`
// tells the caller that OK ended it. OK stays disabled while the entry has
// no event object of its kind. Cancel leaves the entry with the event object
// it had.
//
// Renaming an entry renames the `followsEvent` of the entries that follow
// it, so they keep following it.
//
// Template 2040 (scheduler.zrc); the dialog runs modally in its
// constructor.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

class BaseEvent;
class PlannerEvent;
class Schedule;

namespace scheduler {

constexpr int kEditEventTemplate = 2040;
constexpr unsigned kIdsKinds = 2240, kIdsFrequencies = 2230, kIdsMonths = 2200, kIdsWeekdays = 2220,
                   kIdsHourlyDownload = 2480, kIdsNoFollowed = 5050, kIdsBadDateOrTime = 5051,
                   kIdsFollowCycle = 5797;
constexpr const char* kDuplicateName = "There is already an event with this name.  Please choose a unique name.";

enum : int {
  kIdName = 1002, kIdKind = 1004, kIdFrequency = 1013, kIdTimeLabel = 1014, kIdHour = 1015, kIdMinute = 1017,
  kIdAmPm = 1018, kIdWeekdayLabel = 1019, kIdWeekday = 1020, kIdDayLabel = 1021, kIdDay = 1022,
  kIdMonthLabel = 1023, kIdMonth = 1024, kIdYearLabel = 1025, kIdYear = 1026, kIdFollowLabel = 1006,
  kIdFollow = 1007, kIdRunAfterFailure = 1000, kIdSetup = 1005,
};

}  // namespace scheduler

VCL_SLOT(EditEventDlg);

class EditEventDlg : public VDialog {
  VCL_CLASS(EditEventDlg)

 public:
  EditEventDlg();  // the class registry's: no controls
  // The schedule holds the other entries (names, the follow list); the
  // program's schedule when none is given.
  EditEventDlg(VWindow* owner, PlannerEvent* entry, int16_t isNew, Schedule* schedule = nullptr);
  ~EditEventDlg() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override { return onOk(button); }
  bool cancel(VButton* button) override { return onCancel(button); }

  void loadFromEntry();
  void fillFollowList();
  void showFrequencyFields();
  void storeFrequencyFields();
  bool onFrequencyChanged(VComboBox* = nullptr);
  bool onKindChanged(VComboBox* = nullptr);
  bool onAmPm(VButton* = nullptr);
  bool onSetup(VButton* = nullptr);
  bool onOk(VButton* = nullptr);
  bool onCancel(VButton* = nullptr);
  void rearmAfterEdit(const std::string& oldName);

  int16_t accepted = 0;
  int16_t isNew = 0;
  PlannerEvent* entry = nullptr;
  BaseEvent* initialEventObject = nullptr;

  // What the fields hold while the user switches frequencies.
  struct Working {
    std::string name, followsEvent;
    int32_t eventKind = 0, frequency = 0, weekday = 1;
    int32_t month = 1, day = 1, year = 2000, hour = 12, minute = 0;
    bool pm = false;
  } working;

  std::unique_ptr<VEditLine> nameEdit, hourEdit, minuteEdit, dayEdit, yearEdit;
  std::unique_ptr<VComboBox> kindCombo, frequencyCombo, weekdayCombo, monthCombo;
  std::unique_ptr<VTextBox> timeLabel, weekdayLabel, dayLabel, monthLabel, yearLabel, followLabel;
  std::unique_ptr<VListBox> followList;
  std::unique_ptr<VCheckBox> runAfterFailureBox;
  std::unique_ptr<VPushButton> amPmButton, setupButton, okButton, cancelButton, helpButton;

 private:
  Schedule* schedule_ = nullptr;
  int32_t shownFrequency_ = 0;
  bool nameUsedByOther(const std::string& name) const;
  void showNumber(VEditLine& field, int32_t value, bool on);
};
