// The system editor driven through the modal hook as a user would: the
// trimming of a rule, the refused keywords and AlertMarker, the rule
// numbers of the check and a rule that refers to itself, switching away
// from a failing rule, Cancel and OK, the rule shown last, and rules on
// the bars' range and dates (the consistent sample bars).
#include <gtest/gtest.h>

#include "analysis/dialogs/dialogs_env.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "support/pictures.h"
#include "systest/system_edit_dlg.h"

namespace {

using D = SystemEditDlg;

// Opens the real system editor with a handler that plays the user, then checks the entry it was
// given, the message boxes and the rule shown last. edit queues the handler first, because the
// dialog runs inside D's constructor and has written its result by the time that returns: 1 for
// OK, 0 for Cancel. Rule buttons and lists count from 0, while the fml call in a formula counts a
// system's rules from 1.
class SystemEditTest : public dlgtest::DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // The editor keeps this index from one dialog to the next; without the reset a test would open
    // on the rule an earlier one left.
    D::lastRuleIndex = 0;
  }
  // A system of four rules (null: not used).
  static void rules(dlgtest::Entry& e, const char* r0, const char* r1, const char* r2, const char* r3) {
    // A null becomes the text that marks an unused line, so the entry gets four lines whatever is
    // passed.
    for (const char* r : {r0, r1, r2, r3}) e.line(r ? r : empty().c_str());
  }
  int16_t edit(dlgtest::Entry& e, dlgtest::DialogHandler h) {
    handlers.push_back(std::move(h));
    // Neither of the two result codes, so a dialog that did not run shows up.
    int16_t result = -1;
    D dlg(&result, nullptr, &e.name, &e.description, &e.lines, &e.variables);
    return result;
  }
  static const std::string& empty() { return IndicatorMacros::emptyLineText(); }
  static std::string caption(int k) { return app::idText(D::kIdsFirstRuleCaption + static_cast<UINT>(k)); }
};

TEST_F(SystemEditTest, RulesAreTrimmedBlanksFirstThenTabs) {
  // One pass takes the blanks off both ends, a second the tabs, and blanks laid bare by the second
  // stay: here the outer blanks go, then the tabs, and one blank is kept on either side.
  EXPECT_EQ(D::trimmedRule("  \t c > open \t  "), " c > open ");
  EXPECT_EQ(D::trimmedRule("\t c > open\t"), " c > open");
  EXPECT_EQ(D::trimmedRule("   "), "");
  EXPECT_EQ(D::trimmedRule("\t\t"), "");
  // The blanks go first and leave tab, blank, tab; the tabs go next and leave the one blank.
  EXPECT_EQ(D::trimmedRule(" \t \t "), " ");
  EXPECT_EQ(D::trimmedRule("\t \t"), " ");

  dlgtest::Entry e;
  e.name = "Trim";
  rules(e, "c > open", "c < open", nullptr, nullptr);
  const int16_t result = edit(e, [&](platform::DialogSession& s) {
    EXPECT_EQ(s.text(D::kText), "c > open") << "the rule shown last: rule 0";
    // The star marks a rule in use; rule 2 has none.
    EXPECT_EQ(s.text(D::kRule0), "*" + caption(0));
    EXPECT_EQ(s.text(D::kRule2), caption(2));
    // Blanks and tabs only: stored as not used, the "*" goes.
    s.setText(D::kText, " \t\t ");
    s.click(D::kRule1);
    EXPECT_EQ(s.text(D::kRule0), caption(0));
    EXPECT_EQ(s.text(D::kText), "c < open");
    // Tab, blank, tab keeps the blank and goes to the check, which finds
    // no formula in it: refused, the rule stays.
    s.setText(D::kText, "\t \t");
    s.click(D::kRule2);
    EXPECT_EQ(s.checked(D::kRule1), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.text(D::kText), "\t \t");
    // A rule that passes the check must be back before OK, or the refusal would come again.
    s.setText(D::kText, "c < open");
    s.click(IDOK);
    return IDOK;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(e.texts(), (std::vector<std::string>{empty(), "c < open", empty(), empty()}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, D::kErrorCaption);
}

TEST_F(SystemEditTest, KeywordsAndAlertMarkerAreRefused) {
  struct Case {
    const char* rule;
    std::string message;
  };
  const std::string alert = D::kAlertMarkerText;
  // Upper and lower case make no difference, nor do a bracket or blanks in front of a keyword, and
  // the marker is found at the end of a longer rule too; the message gives the keyword in its
  // usual spelling.
  for (const Case& c : {Case{"(Enter Long) c > open", dlgtest::message(D::kIdsKeyword, "Enter Long")},
                        Case{"  close short", dlgtest::message(D::kIdsKeyword, "Close Short")},
                        Case{"alertMARKER(c > open)", alert}, Case{"c > AlertMarker", alert}}) {
    boxes.clear();
    dlgtest::Entry e;
    e.name = "Words";
    rules(e, nullptr, nullptr, nullptr, nullptr);
    edit(e, [&](platform::DialogSession& s) {
      s.setText(D::kText, c.rule);
      s.click(D::kRule1);
      EXPECT_EQ(s.checked(D::kRule0), static_cast<UINT>(BST_CHECKED)) << "the failing rule stays current";
      EXPECT_EQ(s.text(D::kText), c.rule);
      EXPECT_EQ(s.text(D::kRule0), caption(0)) << "not stored";
      s.click(IDCANCEL);
      return IDCANCEL;
    });
    ASSERT_EQ(boxes.size(), 1u) << c.rule;
    EXPECT_EQ(boxes[0].text, c.message);
  }
}

TEST_F(SystemEditTest, OkChecksTheRulesUnderTheirOwnNumbers) {
  // Rules 2 and 4 only; rule 4 refers to its own system's rule 2, then to
  // itself.
  dlgtest::Entry ok;
  ok.name = "Pair";
  // Index 1 is rule 2 and index 3 is rule 4. The name in the formula is that of the system being
  // edited, so the reference points back into the rules in the dialog.
  rules(ok, nullptr, "c > open", nullptr, "fml(\"Pair\", 2)");
  EXPECT_EQ(edit(ok,
                 [&](platform::DialogSession& s) {
                   s.setText(D::kDescription, "two rules");
                   s.click(IDOK);
                   return IDOK;
                 }),
            1);
  // The streamed text is evaluated just when the check fails, so there is a box to index by then.
  EXPECT_TRUE(boxes.empty()) << boxTexts()[0];
  EXPECT_EQ(ok.description.str(), "two rules");

  dlgtest::Entry self;
  self.name = "Pair";
  rules(self, nullptr, "c > open", nullptr, "fml(\"Pair\", 4)");
  EXPECT_EQ(edit(self,
                 [&](platform::DialogSession& s) {
                   s.setText(D::kDescription, "self");
                   s.click(IDOK);
                   EXPECT_TRUE(IsWindow(s.hwnd())) << "the dialog stays open";
                   // The refused OK does not end the session; Cancel does, and lets edit return 0.
                   s.click(IDCANCEL);
                   return IDCANCEL;
                 }),
            0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, D::kErrorCaption);
  EXPECT_EQ(self.description.str(), "") << "Cancel hands back nothing";
}

TEST_F(SystemEditTest, CancelHandsBackNothingAndOkReplacesRulesAndVariables) {
  dlgtest::Entry e;
  e.name = "Keep";
  e.variable("n", "Periods", "10");
  rules(e, "c > open", nullptr, nullptr, nullptr);
  EXPECT_EQ(edit(e,
                 [&](platform::DialogSession& s) {
                   s.setText(D::kName, "Changed");
                   s.setText(D::kText, "c < open");
                   s.click(IDCANCEL);
                   return IDCANCEL;
                 }),
            0);
  EXPECT_EQ(e.name.str(), "Keep");
  EXPECT_EQ(e.texts()[0], "c > open");

  EXPECT_EQ(edit(e,
                 [&](platform::DialogSession& s) {
                   s.click(D::kRule3);
                   s.setText(D::kText, "  c < open  ");
                   s.setText(D::kName, "Changed");
                   const std::string path = zevtest::artifactDir() + "/systest_system_editor.png";
                   // Taken before OK, while the window is still there.
                   EXPECT_TRUE(s.savePng(path));
                   const zevtest::Picture p = zevtest::loadPng(path);
                   EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
                   s.click(IDOK);
                   return IDOK;
                 }),
            1);
  EXPECT_EQ(e.name.str(), "Changed");
  // The new rule comes back trimmed and the unused lines keep their marker.
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"c > open", empty(), empty(), "c < open"}));
  // One variable in, one out: OK replaces the list and does not add to it.
  ASSERT_EQ(e.variables.count(), 1u);
  EXPECT_EQ(D::lastRuleIndex, 3);

  // The dialog opens again on the rule shown last, for another system too.
  dlgtest::Entry other;
  other.name = "Other";
  rules(other, "h > l", nullptr, nullptr, "v > 0");
  edit(other, [&](platform::DialogSession& s) {
    EXPECT_EQ(s.checked(D::kRule3), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.text(D::kText), "v > 0");
    s.click(IDCANCEL);
    return IDCANCEL;
  });
}

TEST_F(SystemEditTest, TheSampleBarsAreConsistentOnTwentyTradingDaysEndingToday) {
  Security sample;
  D::sampleSecurity(sample);
  ASSERT_EQ(sample.recordCount, 20);
  const Date now;
  const Date last(sample.dateAt(19));
  if (now.dayOfWeek() <= 5) {
    EXPECT_EQ(last.day(), now.day()) << "today is the last bar";
  }
  EXPECT_LE(last.value, now.value + 86400);
  // On a Sunday the last bar is Friday's, two days back, so a limit of three days covers the
  // weekend.
  EXPECT_GT(last.value + 3 * 86400, now.value);
  for (int i = 0; i < 20; ++i) {
    EXPECT_LE(sample.lowAt(i), std::min(sample.openAt(i), sample.closeAt(i))) << i;
    EXPECT_GE(sample.highAt(i), std::max(sample.openAt(i), sample.closeAt(i))) << i;
    EXPECT_LE(Date(sample.dateAt(i)).dayOfWeek(), 5) << "a trading day";
    if (i > 0) {
      EXPECT_GT(sample.dateAt(i), sample.dateAt(i - 1)) << "one bar a day";
      // Friday to Monday is the widest step: three days.
      EXPECT_LE(sample.dateAt(i) - sample.dateAt(i - 1), 3u * 86400u) << "consecutive trading days";
    }
  }
}

TEST_F(SystemEditTest, RulesOnTheRangeAndOnDatesPassTheCheck) {
  // These need sample bars with a real range and dates: were high and low equal, h - l would be 0
  // and its logarithm would have no value.
  for (const char* rule : {"h - l > 0", "log(h - l) > -100", "dayofweek() > 0", "l <= open"}) {
    boxes.clear();
    dlgtest::Entry e;
    e.name = "Range";
    rules(e, rule, nullptr, nullptr, nullptr);
    EXPECT_EQ(edit(e,
                   [&](platform::DialogSession& s) {
                     s.setText(D::kDescription, "x");
                     s.click(IDOK);
                     return IDOK;
                   }),
              1)
        << rule;
    EXPECT_TRUE(boxes.empty()) << rule << ": " << (boxes.empty() ? "" : boxes[0].text);
  }
}

}  // namespace
