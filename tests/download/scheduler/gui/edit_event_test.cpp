// The event editor as a person uses it: driven through the modal hook, its
// nested set-up dialogs answered the same way, the boxes it shows recorded;
// the entry and the schedule's other entries read afterwards.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/scheduler/download_event.h"
#include "download/scheduler/edit_event_dlg.h"
#include "download/scheduler/event_setup_dialogs.h"
#include "download/scheduler/events.h"
#include "download/scheduler/planner_event.h"
#include "download/scheduler/schedule.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;
using namespace scheduler;

namespace {

// std::tm counts years from 1900 and months from 0, so April 2025 becomes 125 and 3. The -1 lets
// mktime work out whether daylight saving time applies.
time_t localTime(int y, int m, int d, int h) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Editing is modal, so a test first puts its steps into drive and then calls edit. The responder
// runs those steps while the dialog is open and answers nested set-up dialogs and boxes itself;
// the test reads the entry once edit has returned.
class EditEvent : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    clock.setWallSeconds(localTime(2025, 4, 15, 10));  // a Tuesday in April, a month of 30 days
    responder = std::make_unique<ScopedModalResponder>([this](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::Dialog) {
        boxes.push_back(r.text);
        return IDOK;
      }
      auto* d = static_cast<DialogSession*>(r.object);
      // The client is taken as a VDialog first, so that dynamic_cast can tell the editor from the
      // set-up dialog nested in it. The nested dialog comes from a click inside drive, so this
      // responder is then running a second time within itself.
      if (auto* editor = dynamic_cast<EditEventDlg*>(static_cast<VDialog*>(d->client))) {
        if (drive) drive(*editor, *d);
        // Steps that end in a refusal leave the editor open; clicking Cancel closes it, so edit
        // returns 0 and the test goes on.
        if (!d->ended()) d->click(2);
      } else if (auto* setup = dynamic_cast<MessageEventDlg*>(static_cast<VDialog*>(d->client))) {
        ++setUps;
        if (acceptSetUp) {
          d->setText(setup->message->id(), "Time to look");
          d->click(setup->okButton->id());
        } else {
          d->click(setup->cancelButton->id());
        }
      } else {
        ++otherDialogs;
        d->end(IDCANCEL);
      }
      return d->answer();
    });
  }
  void TearDown() override {
    // The responder captures this fixture, so it goes first. Removing an entry from the schedule
    // does not delete it, so each is taken out and then deleted here, including those left by a
    // test that stopped early.
    responder.reset();
    while (schedule.count()) {
      PlannerEvent* e = schedule.at(0);
      schedule.remove(e);
      delete e;
    }
    IsolatedTest::TearDown();
  }
  // An entry of the schedule with a message set up.
  PlannerEvent* add(const std::string& name, int frequency, const std::string& follows = "") {
    auto* e = new PlannerEvent;
    e->setDefaults();
    e->setName(name);
    e->frequency = frequency;
    e->followsEvent = follows;
    // setDate takes the day first, while getDate, used further down, gives the month first.
    e->date.setDate(15, 4, 2025);
    e->timeOfDay.setTime(18, 0, 0);
    // Builds the event object for the default kind, a message; a test that needs another kind sets
    // eventKind and calls makeEvent again.
    e->makeEvent();
    schedule.append(e);
    return e;
  }
  int16_t edit(PlannerEvent* e, int16_t isNew) {
    // The constructor runs the whole dialog, so accepted is final on the next line.
    EditEventDlg editor(nullptr, e, isNew, &schedule);
    return editor.accepted;
  }

  platform::ManualClock clock;
  platform::ScopedClock scoped{clock};
  Schedule schedule;
  std::unique_ptr<ScopedModalResponder> responder;
  std::function<void(EditEventDlg&, DialogSession&)> drive;
  std::vector<std::string> boxes;
  bool acceptSetUp = true;
  int setUps = 0, otherDialogs = 0;
};

TEST_F(EditEvent, OkWaitsForTheKindsSetUpAndSwitchingTheKindDropsIt) {
  PlannerEvent entry;
  entry.setDefaults();
  // Each flag starts as the opposite of what is expected, so the checks fail if the steps never
  // ran.
  bool okAtFirst = true, okAfterCancelledSetUp = true, okAfterSetUp = false, okAfterSwitch = true,
       okAfterSwitchBack = true, endedWhileDisabled = true;
  drive = [&](EditEventDlg& dlg, DialogSession& d) {
    EXPECT_EQ(d.caption(), "Add Event");
    okAtFirst = d.enabled(1);
    dlg.onOk();  // Enter while OK is disabled
    endedWhileDisabled = d.ended();
    acceptSetUp = false;
    d.click(kIdSetup);
    okAfterCancelledSetUp = d.enabled(1);
    EXPECT_EQ(entry.event(), nullptr);
    acceptSetUp = true;
    d.click(kIdSetup);
    okAfterSetUp = d.enabled(1);
    d.select(kIdKind, kRunApplicationEvent);
    okAfterSwitch = d.enabled(1);
    EXPECT_EQ(entry.event(), nullptr);
    // Going back to the message kind does not bring the dropped set-up back, so OK stays disabled
    // until the set-up is done again. That makes three set-ups: cancelled, accepted, and accepted
    // once more.
    d.select(kIdKind, kMessageEvent);
    okAfterSwitchBack = d.enabled(1);
    d.click(kIdSetup);
    d.setText(kIdHour, "6");
    platform::pumpMessages();
    const zevtest::Picture p = zevtest::saveWindowPicture(d.hwnd(), "scheduler_edit_event");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    // Text where the kind, the frequency and the hour lie.
    auto inClient = [&](int id) {
      // GetWindowRect gives screen coordinates; MapWindowPoints takes the rectangle as its two
      // corner points and moves both into the dialog's client area.
      RECT r{};
      GetWindowRect(d.item(id), &r);
      MapWindowPoints(nullptr, d.hwnd(), reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    for (int id : {kIdKind, kIdFrequency, kIdHour})
      EXPECT_TRUE(zevtest::holds(p, inClient(id), RGB(0, 0, 0), 10)) << id;
    d.click(1);
  };
  EXPECT_EQ(edit(&entry, 1), 1);
  EXPECT_FALSE(okAtFirst);
  EXPECT_FALSE(endedWhileDisabled);
  EXPECT_FALSE(okAfterCancelledSetUp);
  EXPECT_TRUE(okAfterSetUp);
  EXPECT_FALSE(okAfterSwitch);
  EXPECT_FALSE(okAfterSwitchBack);
  EXPECT_EQ(setUps, 3);
  auto* message = dynamic_cast<MessageEvent*>(entry.event());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text, "Time to look");
  EXPECT_EQ(entry.name(), "Scheduled Message");
}

TEST_F(EditEvent, CancelGivesTheEntryItsEventObjectBack) {
  PlannerEvent* entry = add("Morning", 2);
  // The address is compared, so Cancel has to restore the very object that was there, not an equal
  // one. Choosing another kind must therefore not delete it while the dialog is open.
  BaseEvent* initial = entry->event();
  drive = [&](EditEventDlg&, DialogSession& d) {
    d.select(kIdKind, kDownloadEvent);
    EXPECT_EQ(entry->event(), nullptr);
    d.setText(kIdName, "Evening");
    d.click(2);
  };
  EXPECT_EQ(edit(entry, 0), 0);
  EXPECT_EQ(entry->event(), initial);
  EXPECT_EQ(entry->eventKind, kMessageEvent);
  EXPECT_EQ(entry->name(), "Morning");
}

TEST_F(EditEvent, TheTimeAndDateFieldsAreCheckedAndStored) {
  struct Case {
    const char* name;
    int frequency;
    const char* hour;
    const char* minute;
    bool togglePm;         // the entry starts at 18:00, PM
    const char* day;       // null: as shown
    const char* refusal;   // part of the message, null when accepted
    int storedHour, storedMinute;
  };
  // The hour field takes 1 to 12 with an AM/PM button that starts at PM: 7 is stored as 19, 12 as
  // 12, and 12 after one toggle as 0. The stored values of refused rows are not looked at.
  const Case cases[] = {
      {"hour 0", 2, "0", "30", false, nullptr, "Invalid hour value", 0, 0},
      {"hour 13", 2, "13", "30", false, nullptr, "Invalid hour value", 0, 0},
      {"minute 60", 2, "9", "60", false, nullptr, "Invalid minute value", 0, 0},
      {"twelve PM is noon", 2, "12", "15", false, nullptr, nullptr, 12, 15},
      {"twelve AM is midnight", 2, "12", "15", true, nullptr, nullptr, 0, 15},
      {"an empty minute is 0", 2, "7", "", false, nullptr, nullptr, 19, 0},
      {"day 31 in April", 6, "7", "5", false, "31", "not valid", 0, 0},
      {"day 30 in April", 6, "7", "5", false, "30", nullptr, 19, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    PlannerEvent* entry = add("Entry", 2);
    bool stayedOpen = false;
    drive = [&](EditEventDlg&, DialogSession& d) {
      // The frequency goes first because choosing it decides which date and time fields are
      // enabled.
      d.select(kIdFrequency, c.frequency);
      d.setText(kIdHour, c.hour);
      d.setText(kIdMinute, c.minute);
      if (c.togglePm) d.click(kIdAmPm);
      if (c.day) d.setText(kIdDay, c.day);
      d.click(1);
      stayedOpen = !d.ended();
    };
    const int16_t accepted = edit(entry, 0);
    if (c.refusal) {
      EXPECT_EQ(accepted, 0);
      EXPECT_TRUE(stayedOpen);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(c.refusal), std::string::npos) << boxes[0];
      // A refused OK must leave the entry untouched, even a frequency that was valid in itself,
      // such as the 6 in the row for day 31.
      EXPECT_EQ(entry->frequency, 2);  // as it was
      EXPECT_EQ(entry->timeOfDay.hour(), 18);
    } else {
      EXPECT_EQ(accepted, 1);
      EXPECT_TRUE(boxes.empty()) << boxes[0];
      EXPECT_EQ(entry->frequency, c.frequency);
      EXPECT_EQ(entry->timeOfDay.hour(), c.storedHour);
      EXPECT_EQ(entry->timeOfDay.minute(), c.storedMinute);
    }
    schedule.remove(entry);
    delete entry;
  }
}

TEST_F(EditEvent, SwitchingFromOnceToWeeklyAndBackKeepsTheTypedDate) {
  PlannerEvent* entry = add("Once", 0);
  std::string day, year, month;
  int weekdayWhileWeekly = -1;
  drive = [&](EditEventDlg&, DialogSession& d) {
    d.setText(kIdDay, "21");
    d.setText(kIdYear, "2026");
    d.select(kIdMonth, 10);  // November
    d.select(kIdFrequency, 5);
    // The weekly choice blanks and disables the day, so the editor has to remember the typed text
    // for the way back.
    EXPECT_EQ(d.text(kIdDay), "");
    EXPECT_FALSE(d.enabled(kIdDay));
    weekdayWhileWeekly = d.selection(kIdWeekday);
    d.select(kIdFrequency, 0);
    day = d.text(kIdDay);
    year = d.text(kIdYear);
    month = d.text(kIdMonth);
    d.click(1);
  };
  EXPECT_EQ(edit(entry, 0), 1);
  EXPECT_EQ(day, "21");
  EXPECT_EQ(year, "2026");
  EXPECT_EQ(month, "November");
  EXPECT_GE(weekdayWhileWeekly, 0);
  int m = 0, d = 0, y = 0;
  entry->date.getDate(m, d, y, ZONE_OWN);
  // Packs the date into one number: 2026 * 10000 + 11 * 100 + 21 = 20261121. Index 10 in the month
  // list is month 11 here.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20261121);
}

TEST_F(EditEvent, EmptyNamesTakeTheKindsTextNumberedAndTypedDuplicatesAreRefused) {
  add("Nightly", 2);
  std::vector<std::string> names;
  // Each entry is named by its edit before the next is added, so the second finds the plain text
  // taken and gets a 2, and the third gets a 3.
  for (int k = 0; k < 3; ++k) {
    PlannerEvent* entry = add("", 2);
    drive = [&](EditEventDlg&, DialogSession& d) { d.click(1); };
    EXPECT_EQ(edit(entry, 0), 1);
    names.push_back(entry->name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Scheduled Message", "Scheduled Message2", "Scheduled Message3"}));
  PlannerEvent* nightly = schedule.find("Nightly");
  // Another entry's name is refused; the entry's own is accepted.
  PlannerEvent* other = schedule.find("Scheduled Message2");
  drive = [&](EditEventDlg&, DialogSession& d) {
    d.setText(kIdName, "Nightly");
    d.click(1);
    EXPECT_FALSE(d.ended());
  };
  EXPECT_EQ(edit(other, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], kDuplicateName);
  EXPECT_EQ(other->name(), "Scheduled Message2");
  drive = [&](EditEventDlg&, DialogSession& d) { d.click(1); };
  EXPECT_EQ(edit(nightly, 0), 1);
  EXPECT_EQ(nightly->name(), "Nightly");
}

TEST_F(EditEvent, AFollowCycleIsRefusedAndARenameKeepsTheFollowers) {
  PlannerEvent* a = add("Alpha", 2);
  PlannerEvent* b = add("Beta", 7, "Alpha");
  // Set to 1 so that the re-arming after the rename can be seen as a change to 0.
  b->hasRun = b->lastRunFailed = 1;
  drive = [&](EditEventDlg&, DialogSession& d) {
    d.select(kIdFrequency, 7);
    // Alpha itself is not offered. Following Beta would close a loop, Alpha after Beta after
    // Alpha, so OK refuses it and names Beta.
    EXPECT_EQ(d.items(kIdFollow), std::vector<std::string>{"Beta"});
    d.select(kIdFollow, 0);
    d.click(1);
    EXPECT_FALSE(d.ended());
  };
  EXPECT_EQ(edit(a, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Beta"), std::string::npos) << boxes[0];
  EXPECT_EQ(a->frequency, 2);
  EXPECT_EQ(a->followsEvent, "");
  // Renamed, Alpha keeps Beta behind it, re-armed.
  drive = [&](EditEventDlg&, DialogSession& d) {
    d.setText(kIdName, "Alpha Two");
    d.click(1);
  };
  EXPECT_EQ(edit(a, 0), 1);
  EXPECT_EQ(b->followsEvent, "Alpha Two");
  EXPECT_EQ(b->hasRun, 0);
  EXPECT_EQ(b->lastRunFailed, 0);
}

TEST_F(EditEvent, AnHourlyDownloadIsAcceptedWithAWarning) {
  PlannerEvent* entry = add("Prices", 2);
  entry->eventKind = kDownloadEvent;
  entry->makeEvent();
  drive = [&](EditEventDlg&, DialogSession& d) {
    // An hourly entry has no hour to set, only a minute. The one box is a warning, so the entry is
    // still accepted after the responder answers it with IDOK.
    d.select(kIdFrequency, 1);
    EXPECT_FALSE(d.enabled(kIdHour));
    EXPECT_FALSE(d.enabled(kIdAmPm));
    d.setText(kIdMinute, "20");
    d.click(1);
  };
  EXPECT_EQ(edit(entry, 0), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("every hour"), std::string::npos) << boxes[0];
  EXPECT_EQ(entry->frequency, 1);
  EXPECT_EQ(entry->timeOfDay.minute(), 20);
  EXPECT_NE(dynamic_cast<DownloadEvent*>(entry->event()), nullptr);
}

}  // namespace
