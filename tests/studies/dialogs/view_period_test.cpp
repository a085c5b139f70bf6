// The view period dialog as a chart opens it: what it shows for the
// chart's period, what OK yields and remembers, what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "dialogs_env.h"
#include "studies/dialogs/view_period_dlg.h"

namespace {

using dialogstest::DialogsTest;
using V = CChartSettings;

// The chart settings' defaults are static and outlive a test, so they are reset before and after
// each one. The expected texts "3" and "25" are those reset values for minutes and ticks.
class ViewPeriod : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    V::resetDefaults();
  }
  void TearDown() override {
    V::resetDefaults();
    DialogsTest::TearDown();
  }
  static bool checked(platform::DialogSession& s, int id) { return IsDlgButtonChecked(s.hwnd(), id) == BST_CHECKED; }
  // The period and bar weight after a dialog answered by h; false for Cancel.
  bool run(char& period, int32_t& weight, dialogstest::DialogHandler h) {
    // The handler has to be queued before the call, because askViewPeriod returns only once the
    // dialog has been answered.
    ui->handlers.push_back(std::move(h));
    return studies::askViewPeriod(nullptr, period, weight);
  }
  // The lambda reads endOfDay when it is called, not when the fixture is built, so a test can
  // switch the flag while the dialog is open.
  studies::ScopedEndOfDayCheck eod{[this] { return endOfDay; }};
  bool endOfDay = false;
};

TEST_F(ViewPeriod, WhatItOpensOnForTheChartsPeriod) {
  // For 'I' the sign of the weight picks the unit: -5 is 5 minutes per bar, 50 is 50 ticks per
  // bar. The field not in use shows its default, and a period without a button of its own, such as
  // 'Q', opens on Daily.
  struct Case {
    char period;
    int32_t weight;
    int button;
    bool minutesOn, ticksOn;
    const char* minutes;
    const char* ticks;
  } cases[] = {
      {'D', 0, V::kDaily, false, false, "3", "25"},
      {'W', 0, V::kWeekly, false, false, "3", "25"},
      {'M', 0, V::kMonthly, false, false, "3", "25"},
      {'Y', 0, V::kYearly, false, false, "3", "25"},
      {'Q', 0, V::kDaily, false, false, "3", "25"},
      {'I', -5, V::kMinutesPerBar, true, false, "5", "25"},
      {'I', 50, V::kTicksPerBar, false, true, "3", "50"},
      {'I', 0, V::kMinutesPerBar, true, false, "3", "25"},  // minus the remembered minutes
  };
  for (const Case& c : cases) {
    const std::string what = std::string(1, c.period) + " " + std::to_string(c.weight);
    char period = c.period;
    int32_t weight = c.weight;
    EXPECT_FALSE(run(period, weight, [&](platform::DialogSession& s) {
      EXPECT_EQ(s.caption(), "View Period");
      // This walk relies on the button ids being consecutive from kDaily to kTicksPerBar, and
      // proves that no second button is checked.
      for (int id = V::kDaily; id <= V::kTicksPerBar; ++id) EXPECT_EQ(checked(s, id), id == c.button) << what << id;
      EXPECT_EQ(s.enabled(V::kMinutesEdit), c.minutesOn) << what;
      EXPECT_EQ(s.enabled(V::kTicksEdit), c.ticksOn) << what;
      EXPECT_EQ(s.text(V::kMinutesEdit), c.minutes) << what;
      EXPECT_EQ(s.text(V::kTicksEdit), c.ticks) << what;
      if (c.period == 'I' && c.weight == -5) {
        const zevtest::Picture pic = dialogstest::savedDialog(s, "view_period_dialog");
        EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
      }
      // Cancel must also leave the defaults alone: the -5 case shows 5 minutes, yet the next case
      // expects 3 again.
      s.click(IDCANCEL);
      return s.answer();
    }));
    EXPECT_EQ(period, c.period);
    EXPECT_EQ(weight, c.weight);
  }
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(ViewPeriod, OkYieldsThePeriodAndRemembersTheNumbers) {
  // Weekly with 10 minutes typed: 'W', the weight as it came, 10 kept.
  char period = 'D';
  // Period and weight are carried through the four dialogs below, so each one opens on what the
  // one before yielded.
  int32_t weight = 0;
  EXPECT_TRUE(run(period, weight, [&](platform::DialogSession& s) {
    s.click(V::kMinutesPerBar);
    EXPECT_TRUE(s.enabled(V::kMinutesEdit));
    EXPECT_FALSE(s.enabled(V::kTicksEdit));
    s.setText(V::kMinutesEdit, "10");
    // Leaving the minutes button disables its field but keeps the text, which is how OK can still
    // remember the 10.
    s.click(V::kWeekly);
    EXPECT_FALSE(s.enabled(V::kMinutesEdit));
    s.click(IDOK);
    return s.answer();
  }));
  EXPECT_EQ(period, 'W');
  EXPECT_EQ(weight, 0);
  EXPECT_EQ(V::defaultMinutesPerBar(), 10);

  // The next dialog shows 10; ticks chosen with 40.
  EXPECT_TRUE(run(period, weight, [&](platform::DialogSession& s) {
    EXPECT_EQ(s.text(V::kMinutesEdit), "10");
    s.click(V::kTicksPerBar);
    EXPECT_TRUE(s.enabled(V::kTicksEdit));
    s.setText(V::kTicksEdit, "40");
    s.click(IDOK);
    return s.answer();
  }));
  EXPECT_EQ(period, 'I');
  EXPECT_EQ(weight, 40);
  EXPECT_EQ(V::defaultTicksPerBar(), 40);

  // Minutes: minus the number; a 0 with Daily is accepted and remembered.
  EXPECT_TRUE(run(period, weight, [&](platform::DialogSession& s) {
    s.click(V::kMinutesPerBar);
    s.setText(V::kMinutesEdit, "15");
    s.click(IDOK);
    return s.answer();
  }));
  EXPECT_EQ(period, 'I');
  EXPECT_EQ(weight, -15);
  // The weight is now -15, so this dialog opens on minutes with the field already enabled and no
  // button has to be clicked before typing.
  EXPECT_TRUE(run(period, weight, [&](platform::DialogSession& s) {
    // Typed while the field is open, then Daily chosen.
    EXPECT_TRUE(s.setText(V::kMinutesEdit, "0"));
    s.click(V::kDaily);
    s.click(IDOK);
    return s.answer();
  }));
  EXPECT_EQ(period, 'D');
  EXPECT_EQ(V::defaultMinutesPerBar(), 0);
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(ViewPeriod, AnIntradayChoiceWithoutANumberIsRefusedOnItsField) {
  struct Case {
    int button, field;
    const char* text;
  } cases[] = {
      {V::kTicksPerBar, V::kTicksEdit, "0"},
      {V::kTicksPerBar, V::kTicksEdit, ""},
      {V::kTicksPerBar, V::kTicksEdit, "-5"},
      {V::kMinutesPerBar, V::kMinutesEdit, "-5"},
      {V::kMinutesPerBar, V::kMinutesEdit, "abc"},
      {V::kMinutesPerBar, V::kMinutesEdit, "4294967295"},  // no bar weight holds it
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.button) + " \"" + c.text + "\"";
    // The box list is emptied for each case, so that the count of one below belongs to this case's
    // refusal.
    ui->boxes.clear();
    char period = 'D';
    int32_t weight = 0;
    EXPECT_FALSE(run(period, weight, [&](platform::DialogSession& s) {
      s.click(c.button);
      s.setText(c.field, c.text);
      s.click(IDOK);
      // A refused OK leaves the dialog running, so the handler has to cancel it to get an answer.
      EXPECT_FALSE(s.ended()) << what;
      EXPECT_EQ(s.focus(), s.item(c.field)) << what;
      s.click(IDCANCEL);
      return s.answer();
    }));
    EXPECT_EQ(period, 'D') << what;
    ASSERT_EQ(ui->boxes.size(), 1u) << what;
    EXPECT_EQ(ui->boxes[0].text, "Invalid chart settings.  Please enter a numeric value greater than zero.") << what;
    // A negative number changes no default.
    EXPECT_EQ(V::defaultMinutesPerBar(), 3) << what;
    // The ticks default is not checked after a typed 0; the empty text and -5 must leave it at 25.
    if (std::string(c.text) != "0") {
      EXPECT_EQ(V::defaultTicksPerBar(), 25) << what;
    }
    // Without this reset, a default changed by one case would reach the 3 and 25 expected in the
    // next.
    V::resetDefaults();
  }
}

TEST_F(ViewPeriod, EndOfDayProcessingKeepsTheDialogAndChangesNothing) {
  endOfDay = true;
  char period = 'D';
  int32_t weight = 0;
  // The comparison with false at the end turns the check round: run has to return true here, since
  // the second OK is accepted.
  EXPECT_FALSE(run(period, weight, [&](platform::DialogSession& s) {
    s.click(V::kMinutesPerBar);
    s.setText(V::kMinutesEdit, "7");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    // Once the server is done, the same OK goes through.
    endOfDay = false;
    s.click(IDOK);
    return s.answer();
  }) == false);
  // OK was clicked twice but only the first click brought up a message.
  ASSERT_EQ(ui->boxes.size(), 1u);
  EXPECT_EQ(ui->boxes[0].text, app::idText(V::kIdsEndOfDay));
  EXPECT_EQ(period, 'I');
  // The typed 7 survived the refusal, and minutes are yielded as a negative weight.
  EXPECT_EQ(weight, -7);
}

}  // namespace
