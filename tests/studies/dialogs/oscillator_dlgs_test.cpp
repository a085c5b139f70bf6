// The directional movement choice and the price oscillator dialog, driven
// as a user drives them: what each opens on, what OK refuses and why, what
// it stores.
#include <gtest/gtest.h>

#include <string>

#include "dialogs_env.h"
#include "secdb/security.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/oscillator_dlgs.h"

namespace {

using dialogstest::clickButton;
using dialogstest::DialogsTest;
using dialogstest::isChecked;

// The client pointer is first taken as a VDialog and only then cast to the wanted class, so a
// dialog of another class gives null.
template <class D>
D* dialogOf(platform::DialogSession& s) {
  return dynamic_cast<D*>(static_cast<VDialog*>(s.client));
}

// The last directional choice outlives its dialog, so it is set back to 0 before each test.
// Otherwise the first dialog would open on whatever an earlier test clicked.
class OscillatorDialogs : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    IdlgIdmDlg::setLastDmiChoice(0);
  }
};

// Gives the index of the checked button, or -1 if none is. A second checked button fails the test,
// as the choices exclude each other.
int checkedChoice(IdlgIdmDlg* d) {
  int found = -1;
  for (int i = 0; i < IdlgIdmDlg::kChoices; ++i)
    if (isChecked(d->choice(i)->hwnd())) {
      EXPECT_EQ(found, -1) << "two choices checked";
      found = i;
    }
  return found;
}

TEST_F(OscillatorDialogs, DirectionalMovementOffersDxFirstAndThenTheLastChoice) {
  // Through the indicator plots' services, as the chart asks for it.
  chart::IndicatorServices& services = studies::indicatorServices();
  // The dialog is modal, so its handler has to be queued before the call that opens it. Each run
  // takes a handler of its own, which drives the dialog and returns its answer.
  ui->handlers.push_back([&](platform::DialogSession& s) {
    auto* d = dialogOf<IdlgIdmDlg>(s);
    EXPECT_EQ(s.caption(), "Directional Movement Index");
    EXPECT_EQ(checkedChoice(d), 0);
    EXPECT_EQ(s.focus(), d->choice(0)->hwnd());
    const zevtest::Picture pic = dialogstest::savedDialog(s, "dmi_dialog");
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    clickButton(d->choice(4)->hwnd());
    EXPECT_EQ(checkedChoice(d), 4);
    EXPECT_EQ(s.focus(), d->choice(4)->hwnd());
    s.click(d->okButton()->id());
    return s.answer();
  });
  // The result is 36 plus the index of the choice: choice 4 gives 40.
  EXPECT_EQ(services.chooseDirectional(nullptr), 40) << "ADXR";

  // Opened again: the last choice; CSI chosen, then cancelled.
  ui->handlers.push_back([&](platform::DialogSession& s) {
    auto* d = dialogOf<IdlgIdmDlg>(s);
    EXPECT_EQ(checkedChoice(d), 4);
    clickButton(d->choice(5)->hwnd());
    s.click(d->cancelButton()->id());
    return s.answer();
  });
  // Starts at 99 so that the 0 found afterwards must have been written by the dialog.
  int32_t cell = 99;
  { IdlgIdmDlg dialog(nullptr, &cell); }
  EXPECT_EQ(cell, 0) << "Cancel leaves 0";
  // The choice is remembered when it is clicked, not when OK accepts it, so the cancelled 5 still
  // counts.
  EXPECT_EQ(IdlgIdmDlg::lastDmiChoice(), 5);

  // Each choice gives its kind.
  for (int i = 0; i < IdlgIdmDlg::kChoices; ++i) {
    ui->handlers.push_back([&](platform::DialogSession& s) {
      auto* d = dialogOf<IdlgIdmDlg>(s);
      clickButton(d->choice(i)->hwnd());
      s.click(d->okButton()->id());
      return s.answer();
    });
    EXPECT_EQ(services.chooseDirectional(nullptr), 36 + i);
  }
  EXPECT_TRUE(ui->boxes.empty());

  // Without a cell it is built and not run; the help it names.
  IdlgIdmDlg idle(nullptr, nullptr);
  VString file;
  EXPECT_EQ(idle.queryHelp(file), 53269);
  EXPECT_EQ(ui->unanswered, 0);
}

// One row: the two texts typed, the security's records (-1 none), and what
// OK answers.
struct Periods {
  const char* first;
  const char* second;
  int32_t records;
  UINT refusedWith;  // 0: accepted
  int focusOn;       // refused: 0 first field, 1 second, -1 the dialog
};

TEST_F(OscillatorDialogs, WhatOkRefusesWhereTheFocusGoesAndWhatItStores) {
  // Signs, blanks and trailing letters are refused as not a number, with the focus on the field at
  // fault. A period below one sends the focus to the second field, whichever field holds it. The
  // record count is an inclusive limit: 30 of 30 passes and 31 does not. A security with no
  // records has a message of its own.
  const Periods cases[] = {
      {"", "20", -1, IdlgPvoDlg::kIdsBelowOne, 1},
      {"+5", "20", -1, IdlgPvoDlg::kIdsNotANumber, 0},
      {" 5", "20", -1, IdlgPvoDlg::kIdsNotANumber, 0},
      {"5", "2x", -1, IdlgPvoDlg::kIdsNotANumber, 1},
      {"0", "20", -1, IdlgPvoDlg::kIdsBelowOne, 1},
      {"5", "0", -1, IdlgPvoDlg::kIdsBelowOne, 1},
      {"30", "30", 30, 0, 0},
      {"31", "30", 30, IdlgPvoDlg::kIdsTooManyPeriods, 0},
      {"30", "31", 30, IdlgPvoDlg::kIdsTooManyPeriods, 1},
      {"5", "20", 0, IdlgPvoDlg::kIdsNoRecords, -1},
      {"25", "7", -1, 0, 0},  // the second may be shorter
  };
  for (const Periods& c : cases) {
    const std::string what = std::string("\"") + c.first + "\" \"" + c.second + "\" records " +
                             std::to_string(c.records);
    ui->boxes.clear();
    Security security;
    security.recordCount = c.records;
    // These start values differ from what the handler enters, so the checks can tell untouched
    // parameters from stored ones.
    PriceOscillatorParams p;
    p.firstPeriod = 12;
    p.secondPeriod = 26;
    p.calculationMethod = 2;
    p.averagingMethod = 'E';
    p.title = "Volume Oscillator";
    // Without a security there is no upper limit on the periods, so the rows with -1 test the text
    // and the lower limit alone.
    p.security = c.records >= 0 ? &security : nullptr;
    bool stayedOpen = false;
    ui->handlers.push_back([&](platform::DialogSession& s) {
      auto* d = dialogOf<IdlgPvoDlg>(s);
      EXPECT_EQ(s.caption(), "Volume Oscillator");
      EXPECT_EQ(s.text(d->periodEdit(0)->id()), "12");
      EXPECT_EQ(s.text(d->periodEdit(1)->id()), "26");
      EXPECT_TRUE(isChecked(d->calculationButton(0)->hwnd())) << "percent";
      EXPECT_TRUE(isChecked(d->averagingButton(0)->hwnd())) << "exponential";
      s.setText(d->periodEdit(0)->id(), c.first);
      s.setText(d->periodEdit(1)->id(), c.second);
      // Button 0 stands for method 2 (percent) and button 1 for method 1 (points). The averaging
      // buttons are 'E', 'S' and 'W' in that order, so index 2 stores 'W'.
      clickButton(d->calculationButton(1)->hwnd());
      clickButton(d->averagingButton(2)->hwnd());
      s.click(d->okButton()->id());
      // An accepted OK ends the session, while a refused one leaves the dialog open. In that case
      // Cancel has to end the modal run, or the constructor call below would not return.
      stayedOpen = !s.ended();
      if (stayedOpen) {
        if (c.focusOn >= 0) {
          EXPECT_EQ(s.focus(), d->periodEdit(c.focusOn)->hwnd()) << what;
        } else {
          EXPECT_NE(s.focus(), d->periodEdit(0)->hwnd()) << what;
          EXPECT_NE(s.focus(), d->periodEdit(1)->hwnd()) << what;
        }
        s.click(d->cancelButton()->id());
      }
      return s.answer();
    });
    { IdlgPvoDlg dialog(nullptr, &p); }
    EXPECT_EQ(stayedOpen, c.refusedWith != 0) << what;
    EXPECT_EQ(p.accepted, c.refusedWith ? 0 : 1) << what;
    if (c.refusedWith) {
      EXPECT_EQ(p.firstPeriod, 12) << what;
      EXPECT_EQ(p.secondPeriod, 26) << what;
      EXPECT_EQ(p.calculationMethod, 2) << what;
      EXPECT_EQ(p.averagingMethod, 'E') << what;
      // Exactly one box: checking stops at the first problem found.
      ASSERT_EQ(ui->boxes.size(), 1u) << what;
      EXPECT_EQ(ui->boxes[0].text, app::idText(c.refusedWith)) << what;
      EXPECT_FALSE(ui->boxes[0].text.empty());
      EXPECT_EQ(ui->boxes[0].caption, "Volume Oscillator") << what;
      // The mask 0xF0 keeps only the icon bits of the style, so the buttons the box offers do not
      // matter here.
      EXPECT_EQ(ui->boxes[0].style & 0xF0, UINT(MB_ICONEXCLAMATION)) << what;
    } else {
      EXPECT_EQ(p.firstPeriod, std::atoi(c.first)) << what;
      EXPECT_EQ(p.secondPeriod, std::atoi(c.second)) << what;
      EXPECT_EQ(p.calculationMethod, 1) << what << ": points";
      EXPECT_EQ(p.averagingMethod, 'W') << what;
      EXPECT_TRUE(ui->boxes.empty()) << what;
    }
  }
}

TEST_F(OscillatorDialogs, UnknownLettersAndMethodsOpenAsTheirRulesSay) {
  // A lower-case 'e' chooses nothing and stays; method 0 opens on points
  // and stores 1; without a title the dialog keeps its own.
  PriceOscillatorParams p;
  p.averagingMethod = 'e';
  p.calculationMethod = 0;
  ui->handlers.push_back([&](platform::DialogSession& s) {
    auto* d = dialogOf<IdlgPvoDlg>(s);
    EXPECT_EQ(s.caption(), "Price Oscillator");
    // The letters are matched by case, so 'e' checks none of the three buttons. With nothing
    // checked, OK has no new letter to store.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(isChecked(d->averagingButton(i)->hwnd())) << i;
    EXPECT_TRUE(isChecked(d->calculationButton(1)->hwnd())) << "point";
    EXPECT_FALSE(isChecked(d->calculationButton(0)->hwnd()));
    const zevtest::Picture pic = dialogstest::savedDialog(s, "price_oscillator_dialog");
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    s.click(d->okButton()->id());
    return s.answer();
  });
  { IdlgPvoDlg dialog(nullptr, &p); }
  EXPECT_EQ(p.accepted, 1);
  EXPECT_EQ(p.averagingMethod, 'e');
  EXPECT_EQ(p.calculationMethod, 1);
  EXPECT_TRUE(ui->boxes.empty());

  // Cancel after changes keeps all four; through the services the record
  // comes back untouched.
  chart::OscillatorRecord r{9, 18, 2, 'S', 0, "Price Oscillator of IBM", nullptr};
  ui->handlers.push_back([&](platform::DialogSession& s) {
    auto* d = dialogOf<IdlgPvoDlg>(s);
    EXPECT_EQ(s.caption(), "Price Oscillator of IBM");
    EXPECT_TRUE(isChecked(d->averagingButton(1)->hwnd()));
    s.setText(d->periodEdit(0)->id(), "3");
    clickButton(d->averagingButton(0)->hwnd());
    s.click(d->cancelButton()->id());
    return s.answer();
  });
  EXPECT_EQ(studies::indicatorServices().askOscillator(nullptr, r), 0);
  EXPECT_EQ(r.shortPeriods, 9);
  EXPECT_EQ(r.method, 'S');
  EXPECT_EQ(r.accepted, 0);

  // Accepted through the services: the record takes the values.
  ui->handlers.push_back([&](platform::DialogSession& s) {
    auto* d = dialogOf<IdlgPvoDlg>(s);
    // Only the second period and the units are changed. The 9 and the 'S' checked below therefore
    // have to pass through the dialog and come back as they were.
    s.setText(d->periodEdit(1)->id(), "40");
    clickButton(d->calculationButton(1)->hwnd());
    s.click(d->okButton()->id());
    return s.answer();
  });
  EXPECT_EQ(studies::indicatorServices().askOscillator(nullptr, r), 1);
  EXPECT_EQ(r.shortPeriods, 9);
  EXPECT_EQ(r.longPeriods, 40);
  EXPECT_EQ(r.units, 1);
  EXPECT_EQ(r.method, 'S');
  EXPECT_EQ(r.accepted, 1);

  // Without parameters the dialog is built but not run. No handler is queued for it, and the count
  // of unanswered dialogs stays 0.
  IdlgPvoDlg idle(nullptr, nullptr);
  EXPECT_EQ(ui->unanswered, 0);
}

}  // namespace
