// The parameter dialog: its height by the rows shown, yes and no words as
// check boxes, what OK gives back, the validator, Help and "Close".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dialogs_env.h"
#include "shell/program_settings.h"
#include "studies/dialogs/param_dlg.h"

namespace {

using dialogstest::DialogsTest;

// Runs the parameter dialog on a block of prompts and values and checks what comes back in that
// block. Each test passes the block and a handler to the fixture's run; the handler types and
// clicks while the dialog is open, and the checks after run see the block's final state. Checks
// inside the handler can therefore tell a value still in an edit line from one already written to
// the block. Each handler ends the dialog, by Cancel or by an accepted OK, before it returns the
// session's answer.
ParamDlg* paramDlgOf(platform::DialogSession& s) {
  return dynamic_cast<ParamDlg*>(static_cast<VDialog*>(s.client));
}

int clientHeight(platform::DialogSession& s) {
  RECT r{0, 0, 0, 0};
  GetClientRect(s.hwnd(), &r);
  return r.bottom;
}

// Row k gets the prompt "Value k+1" and the value 10 * (k + 1), so block(3) holds "10", "20" and
// "30". Rows from the given count on keep no prompt, and the dialog hides them.
ParamDlgStrings block(int prompts) {
  ParamDlgStrings b;
  for (int k = 0; k < prompts; ++k) {
    b.prompts[k] = ("Value " + std::to_string(k + 1)).c_str();
    b.values[k] = std::to_string(10 * (k + 1)).c_str();
  }
  return b;
}

class ParamDlgTest : public DialogsTest {
 protected:
  // Runs the dialog on b; the handler answers.
  void run(ParamDlgStrings& b, dialogstest::DialogHandler h, uint8_t checkBoxes = 0, int16_t closeOnAccept = 1,
           VObject* owner = nullptr, ParamDlgValidator validator = nullptr) {
    // The handler has to be queued before the dialog is constructed: the constructor runs the
    // dialog, and there is no separate modal call.
    ui->handlers.push_back(std::move(h));
    ParamDlg dlg(nullptr, &b, owner, validator, closeOnAccept, checkBoxes);
  }
};

TEST_F(ParamDlgTest, TheDialogEndsJustBelowTheLastRowShown) {
  // The full client height: a block without prompts keeps the dialog's size.
  int full = 0;
  ParamDlgStrings none;
  run(none, [&](platform::DialogSession& s) {
    full = clientHeight(s);
    EXPECT_EQ(s.caption(), "Indicator Parameters");
    EXPECT_TRUE(s.visible(paramDlgOf(s)->header()->id()));
    s.click(paramDlgOf(s)->cancelButton()->id());
    return s.answer();
  });
  ASSERT_GT(full, 100);
  for (int n : {1, 3, 7, 8}) {
    ParamDlgStrings b = block(n);
    run(b, [&, n](platform::DialogSession& s) {
      ParamDlg* d = paramDlgOf(s);
      // kLabelTop holds fractions of the full client height, and index n is the first hidden row,
      // as rows count from 0. With three rows the height is full * (kLabelTop[3] + a third of a
      // label), rounded. Eight rows have no hidden row below them and take the full height.
      const int want = n == 8 ? full
                              : int(std::lround(full * (ParamDlg::kLabelTop[n] + ParamDlg::kLabelHeight / 3.0f)));
      EXPECT_NEAR(clientHeight(s), want, 1) << n << " rows";
      EXPECT_EQ(d->rowsShown(), n);
      for (int k = 0; k < ParamDlg::kRows; ++k) {
        EXPECT_EQ(s.visible(d->label(k)->id()), k < n) << n << " rows, row " << k + 1;
        EXPECT_EQ(s.visible(d->edit(k)->id()), k < n) << n << " rows, row " << k + 1;
      }
      if (n == 3) {
        // Row 3's edit line is inside the client area, row 4's label is not.
        RECT e{0, 0, 0, 0};
        d->edit(2)->getRel(e);
        EXPECT_LE(e.bottom, clientHeight(s));
        RECT l{0, 0, 0, 0};
        d->label(3)->getRel(l);
        // The dialog ends a third of a label below the top of row 4's label; the 1 allows for
        // rounding to whole pixels.
        EXPECT_GT(l.top + (l.bottom - l.top) / 3, clientHeight(s) - 1);
        EXPECT_EQ(s.text(d->edit(2)->id()), "30");
        const zevtest::Picture p = dialogstest::savedDialog(s, "param_dlg_three_rows");
        EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
        // Below row 3's edit line only the dialog's face shows.
        const RECT below{0, e.bottom + 1, p.width, p.height};
        // The max keeps the area from going negative if the dialog ended above the edit line's
        // bottom; the area would then be 0 and the last check below fails.
        const int area = (below.right - below.left) * std::max(0, int(below.bottom - below.top));
        EXPECT_EQ(p.count(p.background(), &below), area);
        EXPECT_GT(area, 0);
      }
      s.click(d->cancelButton()->id());
      return s.answer();
    });
    EXPECT_EQ(b.accepted, 0);
  }
}

// A value counts as a yes or no word whatever its case and the spaces around it, but only as the
// whole text: "  yEs  " gives a box, "yes please" stays in an edit line. With check boxes not
// allowed, even a plain yes word stays text and keeps its spaces.
TEST_F(ParamDlgTest, YesAndNoWordsBecomeCheckBoxesWhenAllowed) {
  const std::string yes = app::idText(ParamDlg::kIdsYesWord), no = app::idText(ParamDlg::kIdsNoWord);
  ASSERT_FALSE(yes.empty());
  const struct {
    const char* value;
    uint8_t allowed;
    bool uncheck;  // the user clicks the box once
    bool box;
    // Null, "yes" and "no" mean the program's own words, fetched by id above; other texts must
    // come back exactly as written here.
    const char* result;
  } cases[] = {
      {"  yEs  ", 1, false, true, nullptr},  // comes back as the yes word
      {"YES", 1, true, true, "no"},          // unchecked: the no word
      {" no", 1, true, true, "yes"},
      {"  yEs  ", 0, false, false, "  yEs  "},
      {"yes please", 1, false, false, "yes please"},
  };
  for (const auto& c : cases) {
    ParamDlgStrings b = block(1);
    b.values[0] = c.value;
    run(
        b,
        [&](platform::DialogSession& s) {
          ParamDlg* d = paramDlgOf(s);
          EXPECT_EQ(s.visible(d->checkBox(0)->id()), c.box) << c.value;
          // A row shows either its box or its edit line, not both.
          EXPECT_EQ(s.visible(d->edit(0)->id()), !c.box) << c.value;
          if (c.box) {
            EXPECT_EQ(s.text(d->checkBox(0)->id()), "Value 1");
            if (c.uncheck) s.click(d->checkBox(0)->id());
          } else {
            EXPECT_EQ(s.text(d->edit(0)->id()), c.value);
          }
          s.click(d->okButton()->id());
          return s.answer();
        },
        c.allowed);
    EXPECT_EQ(b.accepted, 1) << c.value;
    // For " no" the box starts unchecked, the click checks it, and the yes word comes back. For "
    // yEs  " without a click the result is the yes word itself, without the spaces and mixed case.
    const std::string want = !c.result ? yes : std::string(c.result) == "no" ? no
                                                : std::string(c.result) == "yes" ? yes
                                                                                 : c.result;
    EXPECT_EQ(b.values[0].str(), want) << c.value;
  }
}

TEST_F(ParamDlgTest, OkGivesBackEveryRowAndRowsWithoutAPromptComeBackEmpty) {
  ParamDlgStrings b = block(2);
  // Row 6 has a value but no prompt, so the user can't see it; OK empties it, while Cancel in the
  // second half leaves it.
  b.values[5] = "left over";
  b.okText = "Apply";
  run(b, [](platform::DialogSession& s) {
    ParamDlg* d = paramDlgOf(s);
    EXPECT_EQ(s.text(d->okButton()->id()), "Apply");
    EXPECT_EQ(s.text(d->cancelButton()->id()), "Cancel");
    s.setText(d->edit(1)->id(), "25");
    s.click(d->okButton()->id());
    return s.answer();
  });
  EXPECT_EQ(b.accepted, 1);
  EXPECT_EQ(b.values[0], "10");
  EXPECT_EQ(b.values[1], "25");
  EXPECT_EQ(b.values[5], "");

  // Cancel leaves every value and accepted 0.
  ParamDlgStrings c = block(2);
  c.values[5] = "left over";
  run(c, [](platform::DialogSession& s) {
    s.setText(paramDlgOf(s)->edit(0)->id(), "99");
    s.click(paramDlgOf(s)->cancelButton()->id());
    return s.answer();
  });
  EXPECT_EQ(c.accepted, 0);
  EXPECT_EQ(c.values[0], "10");
  EXPECT_EQ(c.values[5], "left over");
}

// An owner whose validator refuses until the first value is a number.
class Checker : public VObject {
 public:
  // Called through the owner as a member function pointer; 1 accepts and 0 refuses. "abc" has a
  // non-digit at position 0 and is refused, "12" has none and passes; an empty text would pass
  // too. It reads texts[1], so it needs at least two texts.
  int32_t check(VString* texts, int32_t context) {
    ++calls;
    seenContext = context;
    seenSecond = texts[1].str();
    return texts[0].str().find_first_not_of("0123456789") == std::string::npos ? 1 : 0;
  }
  int calls = 0;
  int32_t seenContext = 0;
  std::string seenSecond;
};

TEST_F(ParamDlgTest, AValidatorsRefusalKeepsTheDialogOpenAndTheBlockUntouched) {
  ParamDlgStrings b = block(2);
  b.context = 4711;
  Checker checker;
  run(
      b,
      [&](platform::DialogSession& s) {
        ParamDlg* d = paramDlgOf(s);
        s.setText(d->edit(0)->id(), "abc");
        s.setText(d->edit(1)->id(), "7");
        s.click(d->okButton()->id());
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(b.accepted, 0);
        // The validator has just refused "abc" while the block still holds "10": the entries are
        // checked before they are written to the block.
        EXPECT_EQ(b.values[0], "10");
        EXPECT_EQ(b.values[1], "20");
        EXPECT_EQ(s.text(d->edit(0)->id()), "abc") << "the user's text stays";
        s.setText(d->edit(0)->id(), "12");
        s.click(d->okButton()->id());
        EXPECT_TRUE(s.ended());
        return s.answer();
      },
      0, 1, &checker, &Checker::check);
  // One call refused "abc" and one accepted "12"; the context and second text recorded are those
  // of the last call.
  EXPECT_EQ(checker.calls, 2);
  EXPECT_EQ(checker.seenContext, 4711);
  EXPECT_EQ(checker.seenSecond, "7");
  EXPECT_EQ(b.accepted, 1);
  EXPECT_EQ(b.values[0], "12");
}

TEST_F(ParamDlgTest, HelpShowsOnlyWithAHelpContext) {
  for (uint32_t context : {0u, 77u}) {
    ParamDlgStrings b = block(1);
    b.helpContext = context;
    // -1 matches neither context, so the check after run also fails if the handler was not called.
    int32_t asked = -1;
    run(b, [&](platform::DialogSession& s) {
      ParamDlg* d = paramDlgOf(s);
      EXPECT_EQ(s.visible(d->helpButton()->id()), context != 0);
      VString file;
      asked = d->queryHelp(file);
      // The help file's name is filled in even for context 0, where the Help button is hidden.
      EXPECT_EQ(file.str(), std::string(appSettingsArchive.helpFile.gets()));
      s.click(d->cancelButton()->id());
      return s.answer();
    });
    EXPECT_EQ(asked, int32_t(context));
  }
}

// With closeOnAccept 0, OK writes the block at once and leaves the dialog open, so Cancel has
// nothing left to undo and is labelled "Close".
TEST_F(ParamDlgTest, WithoutCloseOnAcceptOkKeepsItOpenUntilClose) {
  ParamDlgStrings b = block(1);
  run(
      b,
      [&](platform::DialogSession& s) {
        ParamDlg* d = paramDlgOf(s);
        EXPECT_EQ(s.text(d->cancelButton()->id()), "Close");
        s.setText(d->edit(0)->id(), "5");
        s.click(d->okButton()->id());
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(b.accepted, 1);
        EXPECT_EQ(b.values[0], "5");
        s.click(d->cancelButton()->id());
        EXPECT_TRUE(s.ended());
        return s.answer();
      },
      0, 0);
  // Closing after an accepted OK doesn't set accepted back to 0.
  EXPECT_EQ(b.accepted, 1);
}

}  // namespace
