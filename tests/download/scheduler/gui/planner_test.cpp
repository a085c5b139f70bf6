// The schedule dialog as a person uses it: open over nothing on a schedule
// of the test's own, its buttons pressed, the editor and the questions it
// opens answered through the modal hook, what it shows read from its
// controls and from its picture.
#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/scheduler/edit_event_dlg.h"
#include "download/scheduler/event_setup_dialogs.h"
#include "download/scheduler/events.h"
#include "download/scheduler/planner_dlg.h"
#include "download/scheduler/planner_event.h"
#include "download/scheduler/schedule.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "shell/program_settings.h"
#include "shell/windows/billboard.h"
#include "shell/windows/tablistbox.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;
using namespace scheduler;

namespace {

// Turns a wall-clock date in the machine's own zone into a time_t. struct tm counts years from
// 1900 and months from 0, so April 2025 goes in as 125 and 3. A tm_isdst of -1 leaves summer time
// to mktime, which keeps 10:30 at 10:30 in either half of the year.
time_t localTime(int y, int m, int d, int h, int min = 0) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = min;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// One modal request that was not a dialog, as the responder saw it. The tests read these back in
// the order they were shown, counting from the last time they cleared the list.
struct Box {
  std::string caption, text;
  UINT style;
};

// Holds the schedule, the clock and the open dialog for one test, and answers whatever turns modal
// meanwhile. A test sets drive and answers before it presses a button, because the press returns
// only when the editor or question it opened has been dealt with.
class Planner : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    clock.setWallSeconds(localTime(2025, 4, 15, 10, 30));  // a Tuesday, 10:30
    // The setting is global, so its old value is kept for TearDown. A 1 here turns learning mode
    // off, and with it the extra question before an event runs.
    learning = appSettingsArchive.learningModeOff;
    appSettingsArchive.learningModeOff = 1;
    // The last selection is static and outlives the dialog, so it is reset here and again in
    // TearDown; otherwise the line chosen in one test would be selected in the next.
    PlannerDlg::lastSelection = 0;
    // Stands in for the user at each modal call. Message boxes are recorded and answered from the
    // queue, the editor is handed to drive, the message set-up is filled in and accepted, and
    // other dialogs are cancelled. It can be entered again while an editor is open, since the
    // editor's own buttons open further modal windows.
    responder = std::make_unique<ScopedModalResponder>([this](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::Dialog) {
        boxes.push_back({r.caption, r.text, r.style});
        // The low four bits of the style hold the button set. With nothing queued a yes/no
        // question gets No and another box OK, so a test has to queue IDYES for anything it wants
        // done.
        if (answers.empty()) return (r.style & 0x0F) == MB_YESNO ? IDNO : IDOK;
        const INT_PTR a = answers.front();
        answers.pop_front();
        return a;
      }
      auto* d = static_cast<DialogSession*>(r.object);
      auto* v = static_cast<VDialog*>(d->client);
      // The cast tells the dialogs apart at run time, so one responder serves the editor and the
      // set-up dialog it opens.
      if (auto* editor = dynamic_cast<EditEventDlg*>(v)) {
        ++editors;
        if (drive) drive(*editor, *d);
        // Control 2 is Cancel. It closes an editor that had no drive or whose drive left it open,
        // so that the modal call can return.
        if (!d->ended()) d->click(2);
      } else if (auto* setup = dynamic_cast<MessageEventDlg*>(v)) {
        d->setText(setup->message->id(), "Time to look");
        d->click(setup->okButton->id());
      } else {
        d->end(IDCANCEL);
      }
      return d->answer();
    });
  }
  // The dialog works on the fixture's schedule, so it goes first. Only then are the entries taken
  // out and deleted.
  void TearDown() override {
    if (dialog) dialog->free();
    responder.reset();
    while (schedule.count()) {
      PlannerEvent* e = schedule.at(0);
      // Taking an entry out does not delete it, so the test does both. The list shrinks by one on
      // each pass, which is why index 0 is used throughout.
      schedule.remove(e);
      delete e;
    }
    appSettingsArchive.learningModeOff = learning;
    PlannerDlg::lastSelection = 0;
    IsolatedTest::TearDown();
  }
  // Appends an entry due at 18:00 on 15 April 2025, seven and a half hours ahead of the fixture's
  // clock. Frequency 0 is a once-only entry, 2 a daily one, and 7 goes with the name of the entry
  // it follows. The schedule holds the pointer from then on; the caller's copy is only for looking
  // at it.
  PlannerEvent* add(const std::string& name, int frequency, const std::string& follows = "") {
    auto* e = new PlannerEvent;
    e->setDefaults();
    e->setName(name);
    e->frequency = frequency;
    e->followsEvent = follows;
    e->date.setDate(15, 4, 2025);
    e->timeOfDay.setTime(18, 0, 0);
    // The event object has to be made before event() can be asked for it and its text filled in.
    e->makeEvent();
    if (auto* message = dynamic_cast<MessageEvent*>(e->event())) message->text = "Time to look";
    schedule.append(e);
    return e;
  }
  void open() {
    // The result of new is not kept: the dialog stores itself in the slot it is given and clears
    // that slot when it goes. A non-null pointer therefore means the dialog is still there.
    new PlannerDlg(nullptr, &dialog, &schedule);
    ASSERT_NE(dialog, nullptr);
    platform::pumpMessages();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < dialog->list->count(); ++i) {
      VString s;
      dialog->list->getString(i, s);
      out.push_back(s.str());
    }
    return out;
  }
  // A Windows list box sends no notice when its selection is changed by program, so the dialog is
  // told by hand and can bring its buttons into line with the new entry.
  void select(int index) {
    dialog->list->selectItem(index);
    dialog->onSelect(dialog->list.get());  // as the list's click reports it
  }
  bool enabled(VWindow& w) const { return IsWindowEnabled(w.hwnd()) != FALSE; }
  std::string text(VWindow& w) const { return w.getText().str(); }
  // The schedule file as a second schedule reads it.
  uint32_t savedCount() {
    // Counts what has reached the file, not what is in memory, so a change the dialog made but did
    // not save shows up as a wrong number. The copy's entries are its own and are deleted here.
    Schedule copy;
    copy.load(1);
    const uint32_t n = copy.count();
    while (copy.count()) {
      PlannerEvent* e = copy.at(0);
      copy.remove(e);
      delete e;
    }
    return n;
  }

  // The clock is declared before the object that installs it and before the schedule. Members are
  // destroyed in reverse, so the schedule goes first, then the installation, then the clock
  // itself.
  platform::ManualClock clock;
  platform::ScopedClock scoped{clock};
  Schedule schedule;
  PlannerDlg* dialog = nullptr;
  std::unique_ptr<ScopedModalResponder> responder;
  // Runs inside the editor's modal call. It often captures a test's locals by reference, so it has
  // to be set again, or cleared, before an editor opens after those locals are gone.
  std::function<void(EditEventDlg&, DialogSession&)> drive;
  std::vector<Box> boxes;
  // Taken from the front, one for each message box; an empty queue means the responder's default
  // answers.
  std::deque<INT_PTR> answers;
  int editors = 0;
  int32_t learning = 0;
};

TEST_F(Planner, AnEmptyScheduleDisablesTheEntryButtonsAndAddStillWorks) {
  open();
  EXPECT_TRUE(lines().empty());
  for (VPushButton* b : {dialog->deleteButton.get(), dialog->editButton.get(), dialog->runButton.get(),
                         dialog->enableButton.get()})
    EXPECT_FALSE(enabled(*b)) << text(*b);
  for (VPushButton* b : {dialog->addButton.get(), dialog->activateButton.get(), dialog->statusButton.get(),
                         dialog->closeButton.get(), dialog->helpButton.get()})
    EXPECT_TRUE(enabled(*b)) << text(*b);
  EXPECT_EQ(text(*dialog->activateButton), "Activate");
  EXPECT_EQ(dialog->pictureName(), kPictureAsleep);
  // Add: the editor's message set up, a daily entry at 18:00.
  drive = [&](EditEventDlg&, DialogSession& d) {
    // This opens the message set-up on top of the editor, and the same responder fills it in and
    // accepts it before the click returns.
    d.click(kIdSetup);
    d.select(kIdFrequency, 2);
    d.setText(kIdHour, "6");
    d.setText(kIdMinute, "00");
    // Control 1 is OK. It ends the editor, so the responder's own Cancel is skipped.
    d.click(1);
  };
  dialog->addButton->click();
  EXPECT_EQ(editors, 1);
  ASSERT_EQ(schedule.count(), 1u);
  // The frequency and schedule columns are taken from the entry itself, so this checks the order
  // of the four columns and the tabs between them, not the wording. No name was typed, and the
  // line still starts with \"Scheduled Message\".
  EXPECT_EQ(lines(), std::vector<std::string>{"Scheduled Message\t" + schedule.at(0)->frequencyText() + "\t" +
                                              schedule.at(0)->scheduleText() + "\tYes"});
  EXPECT_EQ(dialog->list->selectedItem(), 0);
  for (VPushButton* b : {dialog->deleteButton.get(), dialog->editButton.get(), dialog->runButton.get(),
                         dialog->enableButton.get()})
    EXPECT_TRUE(enabled(*b)) << text(*b);
  EXPECT_EQ(text(*dialog->enableButton), "Disable");
  // The dialog is still open here, so the new entry was saved when it was added and not on
  // closing.
  EXPECT_EQ(savedCount(), 1u);
  // A cancelled editor adds nothing.
  drive = nullptr;
  dialog->addButton->click();
  EXPECT_EQ(schedule.count(), 1u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Planner, DeletingAsksAndSelectsTheLineAbove) {
  add("First", 2);
  add("Second", 2);
  add("Third", 2);
  open();
  select(0);
  // No (the default) keeps it.
  dialog->deleteButton->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want to delete the event \"First\"?");
  EXPECT_EQ(boxes[0].caption, "Event Scheduler");
  EXPECT_EQ(boxes[0].style & 0x0F, static_cast<UINT>(MB_YESNO));
  // The default button is held above the low four bits that name the button set, so it needs a
  // mask of its own.
  EXPECT_EQ(boxes[0].style & MB_DEFBUTTON2, static_cast<UINT>(MB_DEFBUTTON2));
  EXPECT_EQ(schedule.count(), 3u);
  struct Case {
    int selected;
    std::vector<std::string> left;
    int selectedAfter;
  };
  const Case cases[] = {
      {0, {"Second", "Third"}, 0},  // the first line: the new first line
      {1, {"Second"}, 0},
      {0, {}, -1},  // the only line: empty, the four buttons off
  };
  for (const Case& c : cases) {
    select(c.selected);
    answers.push_back(IDYES);
    dialog->deleteButton->click();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < schedule.count(); ++i) names.push_back(schedule.at(i)->name());
    EXPECT_EQ(names, c.left);
    EXPECT_EQ(lines().size(), c.left.size());
    EXPECT_EQ(dialog->list->selectedItem(), c.selectedAfter);
    EXPECT_EQ(savedCount(), c.left.size());
  }
  for (VPushButton* b : {dialog->deleteButton.get(), dialog->editButton.get(), dialog->runButton.get(),
                         dialog->enableButton.get()})
    EXPECT_FALSE(enabled(*b)) << text(*b);
}

TEST_F(Planner, TheSelectionAtCloseIsTheNextOpeningsAndOnePastTheEndIsTheLast) {
  add("First", 2);
  add("Second", 2);
  add("Third", 2);
  open();
  EXPECT_EQ(dialog->list->selectedItem(), 0);
  select(1);
  dialog->remindersBox->uncheck();
  dialog->closeButton->click();
  // The pump lets a destruction that is still waiting as a message take place before the slot is
  // looked at.
  platform::pumpMessages();
  EXPECT_EQ(dialog, nullptr);  // gone, and the slot cleared
  EXPECT_EQ(PlannerDlg::lastSelection, 1);
  EXPECT_EQ(schedule.remindersOn(), 0);
  open();
  EXPECT_EQ(dialog->list->selectedItem(), 1);
  EXPECT_FALSE(dialog->remindersBox->isChecked());
  dialog->free();
  platform::pumpMessages();
  // Set only after the dialog is gone, so that its going cannot overwrite the value. With three
  // entries the valid lines are 0 to 2, and 7 falls back to 2.
  PlannerDlg::lastSelection = 7;
  open();
  EXPECT_EQ(dialog->list->selectedItem(), 2);
}

TEST_F(Planner, EditingAOnceOnlyEntryIntoThePastMarksItAndItsFollowersAsFailed) {
  PlannerEvent* once = add("Once", 0);
  PlannerEvent* after = add("After", 7, "Once");
  PlannerEvent* later = add("Later", 7, "After");
  // All three start out marked as failed, so the first case proves that the marks are cleared. It
  // leaves them at 0, and the second case then proves that they are set, which makes the order of
  // the cases matter.
  for (PlannerEvent* e : {once, after, later}) e->hasRun = e->lastRunFailed = 1;
  struct Case {
    const char* name;
    const char* hour;  // PM, on the 15th: 18:00 is ahead, 10:29 just behind
    bool pm;
    bool past;
  };
  const Case cases[] = {{"ahead", "6", true, false}, {"a minute behind", "10", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    open();
    select(0);
    drive = [&](EditEventDlg& dlg, DialogSession& d) {
      d.setText(kIdHour, c.hour);
      d.setText(kIdMinute, c.past ? "29" : "00");
      // The button toggles between AM and PM, so it is pressed only when the editor's working copy
      // differs from the case. The entry starts at 18:00, so the second case has to switch it to
      // get 10:29 AM.
      if (dlg.working.pm != c.pm) d.click(kIdAmPm);
      d.click(1);
    };
    dialog->editButton->click();
    // The edit changes the entry in place. Its pointer stays good, and the marks below are read
    // from the same objects.
    ASSERT_EQ(schedule.at(0), once);
    if (c.past) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "The date and time of this event have passed.  It will not run until you change them.");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    for (PlannerEvent* e : {once, after, later}) {
      EXPECT_EQ(e->hasRun, c.past ? 1 : 0) << e->name();
      EXPECT_EQ(e->lastRunFailed, c.past ? 1 : 0) << e->name();
    }
    dialog->free();
    platform::pumpMessages();
  }
}

TEST_F(Planner, RunEventAsksForADisabledEntryEvenWithoutLearningMode) {
  PlannerEvent* entry = add("Look", 2);
  PlannerEvent* follower = add("Then", 7, "Look");
  // Marked as failed beforehand, so that running its leader has something visible to reset.
  follower->hasRun = follower->lastRunFailed = 1;
  entry->enabled = 0;
  open();
  select(0);
  // The text after the last tab is the enabled column.
  EXPECT_EQ(lines()[0].substr(lines()[0].rfind('\t') + 1), "No");
  EXPECT_EQ(text(*dialog->enableButton), "Enable");
  EXPECT_FALSE(schedule.isActive());
  // No: nothing runs.
  dialog->runButton->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Run Event");
  EXPECT_EQ(boxes[0].text, "This event is disabled.  Do you want to run it anyway?");
  EXPECT_FALSE(schedule.isActive());
  // Yes: it runs (its message shows), the schedule becomes active and its
  // follower is armed again.
  boxes.clear();
  // Only the question needs an answer queued. The message box that the event then shows finds the
  // queue empty and gets the default OK.
  answers.push_back(IDYES);
  dialog->runButton->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].text.find("Time to look"), std::string::npos) << boxes[1].text;
  EXPECT_TRUE(schedule.isActive());
  EXPECT_EQ(follower->lastRunFailed, 0);
  EXPECT_EQ(text(*dialog->activateButton), "Suspend");
  EXPECT_EQ(dialog->pictureName(), kPictureRunning);
  // Enabled, learning mode off: it runs without a question; on: 2127 first.
  dialog->enableButton->click();
  EXPECT_EQ(entry->enabled, 1);
  EXPECT_EQ(text(*dialog->enableButton), "Disable");
  struct Case {
    int32_t learningModeOff;
    std::vector<std::string> shown;
    std::deque<INT_PTR> answers;
  };
  const std::string message = "10:30 AM - Time to look";
  // The setting is stored in the negative: 1 shows the message alone, 0 puts the question first.
  // Each row queues one answer for each box it expects.
  const Case cases[] = {{1, {message}, {IDOK}},
                        {0, {"Do you want to run the event \"Look\" now?", message}, {IDYES, IDOK}}};
  for (const Case& c : cases) {
    appSettingsArchive.learningModeOff = c.learningModeOff;
    boxes.clear();
    answers = c.answers;
    dialog->runButton->click();
    std::vector<std::string> shown;
    for (const Box& b : boxes) shown.push_back(b.text);
    // A wrong number of boxes fails here, and the loop below stops at the shorter list, so the
    // texts that did appear are still compared without reading past either end.
    EXPECT_EQ(shown.size(), c.shown.size());
    for (size_t i = 0; i < shown.size() && i < c.shown.size(); ++i)
      EXPECT_NE(shown[i].find(c.shown[i]), std::string::npos) << shown[i];
  }
}

TEST_F(Planner, EnablingAFollowerWaitsForItsLeadersNextRunAndSuspensionShows) {
  add("Look", 2);
  PlannerEvent* follower = add("Then", 7, "Look");
  follower->enabled = 0;
  schedule.activate();
  open();
  EXPECT_EQ(text(*dialog->activateButton), "Suspend");
  select(1);
  dialog->enableButton->click();
  EXPECT_EQ(follower->enabled, 1);
  // Enabling a follower marks it as already run, without a failure, so it does not start at once
  // but waits until its leader has run again.
  EXPECT_EQ(follower->hasRun, 1);
  EXPECT_EQ(follower->lastRunFailed, 0);
  EXPECT_EQ(lines()[1].substr(lines()[1].rfind('\t') + 1), "Yes");
  // An unattended failure suspends the schedule: the dialog shows it.
  schedule.noteEventError(1);
  // Nothing in the dialog was pressed in between; the button and the picture follow the schedule's
  // own change of state.
  EXPECT_EQ(text(*dialog->activateButton), "Activate");
  EXPECT_EQ(dialog->pictureName(), kPictureAsleep);
  dialog->activateButton->click();
  EXPECT_TRUE(schedule.isActive());
  EXPECT_EQ(text(*dialog->activateButton), "Suspend");
}

TEST_F(Planner, CloseWhileTheEditorIsOpenDoesNothing) {
  add("Look", 2);
  open();
  // The handle is kept apart from the dialog pointer, which is null by the time the last check
  // asks whether the window still exists.
  HWND planner = dialog->hwnd();
  bool stayed = false;
  drive = [&](EditEventDlg&, DialogSession& d) {
    // Sent and not posted, so the planner has handled it before the next line runs. The button is
    // then tried as a second way out, and the pump gives any delayed closing the chance to happen.
    SendMessage(planner, WM_CLOSE, 0, 0);
    dialog->closeButton->click();
    platform::pumpMessages();
    stayed = dialog != nullptr && IsWindow(planner) && IsWindowVisible(planner);
    d.click(2);
  };
  dialog->editButton->click();
  EXPECT_TRUE(stayed);
  // The flag is cleared once the editor returns, and with it the refusal: the same close button
  // works below.
  EXPECT_FALSE(PlannerDlg::editorOpen);
  ASSERT_NE(dialog, nullptr);
  dialog->closeButton->click();
  platform::pumpMessages();
  EXPECT_EQ(dialog, nullptr);
  EXPECT_FALSE(IsWindow(planner));
}

TEST_F(Planner, ThePictureShowsTheEntriesTheStateAndTheTimeInTheTitle) {
  add("Morning look", 2);
  add("Evening download", 3);
  add("After download", 7, "Evening download");
  open();
  const std::string title = text(*dialog);
  EXPECT_EQ(title, "Event Scheduler - 10:30:00 AM");
  // Moving the manual clock by one second is enough to change the title; no messages are pumped in
  // between.
  clock.advance(1000);
  EXPECT_EQ(text(*dialog), "Event Scheduler - 10:30:01 AM");
  auto inDialog = [&](VWindow& w) {
    RECT r{};
    GetWindowRect(w.hwnd(), &r);
    // A RECT is laid out as two points, so both corners are mapped from the screen to the dialog's
    // client area in one call, which is where the picture's coordinates start.
    MapWindowPoints(nullptr, dialog->hwnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  auto shot = [&](const char* name) {
    platform::pumpMessages();
    return zevtest::saveWindowPicture(dialog->hwnd(), name);
  };
  const zevtest::Picture asleep = shot("scheduler_planner_suspended");
  ASSERT_TRUE(zevtest::notBlank(asleep)) << asleep.error;
  const RECT board = inDialog(*dialog->picture);
  // The night picture: dark blue, no green.
  EXPECT_TRUE(zevtest::holds(asleep, board, RGB(0, 0, 128), 1500));
  EXPECT_EQ(asleep.count(RGB(0, 160, 0), &board), 0);
  // Three lines of dark text in the list, each column filled on each line.
  const RECT listRect = inDialog(*dialog->list);
  const int lineHeight = static_cast<int>(SendMessage(dialog->list->hwnd(), LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(lineHeight, 0);
  const auto& stops = dialog->list->tabStops();
  ASSERT_EQ(stops.size(), 3u);
  const int listWidth = listRect.right - listRect.left;
  // Three stops make four columns, given as shares of the list's width. At 400 pixels the columns
  // begin at 0, 115, 183 and 363.
  const int columns[4][2] = {{0, static_cast<int>(listWidth * 0.288)},
                             {static_cast<int>(listWidth * 0.288), static_cast<int>(listWidth * 0.458)},
                             {static_cast<int>(listWidth * 0.458), static_cast<int>(listWidth * 0.908)},
                             {static_cast<int>(listWidth * 0.908), listWidth}};
  for (int line = 0; line < 3; ++line) {
    for (int col = 0; col < 4; ++col) {
      const RECT cell{listRect.left + columns[col][0] + 2, listRect.top + 2 + line * lineHeight,
                      listRect.left + columns[col][1] - 1, listRect.top + 2 + (line + 1) * lineHeight};
      const COLORREF ink = line == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);  // the chosen line is inverted
      EXPECT_TRUE(zevtest::holds(asleep, cell, ink, 4)) << "line " << line << " column " << col;
    }
  }
  // Below the three lines the list is empty.
  const RECT below{listRect.left + 2, listRect.top + 2 + 3 * lineHeight + 2, listRect.right - 2,
                   listRect.bottom - 2};
  EXPECT_EQ(asleep.count(RGB(0, 0, 0), &below), 0);
  // Activated: the green clock.
  dialog->activateButton->click();
  const zevtest::Picture running = shot("scheduler_planner_active");
  ASSERT_FALSE(running.empty()) << running.error;
  // The board's place from the first picture is used again, and the two colours must have changed
  // over completely: green present, dark blue gone.
  EXPECT_TRUE(zevtest::holds(running, board, RGB(0, 160, 0), 1500));
  EXPECT_EQ(running.count(RGB(0, 0, 128), &board), 0);
}

}  // namespace
