// The predefined functions dialog and the variables dialog, driven through
// the modal hook as a user would.
#include <gtest/gtest.h>

#include "analysis/dialogs/formula_param_dlg.h"
#include "analysis/dialogs/function_dlg.h"
#include "dialogs_env.h"

namespace {

using dlgtest::DialogsTest;
using dlgtest::message;

using FunctionDlgTest = DialogsTest;

// Two dialogs run in turn, each answered by the handler queued just before it. The first is
// cancelled after a selection and the second selects nothing, so only the static row index can
// carry the row over.
TEST_F(FunctionDlgTest, ListsTheFunctionsAndRemembersTheLastRow) {
  // The index is static and outlives each dialog, so it is reset here; the first dialog is
  // expected to open on row 0.
  FunctionDlg::lastFunctionIndex = 0;
  const int last = FunctionDlg::kRows - 1;
  handlers.push_back([&](platform::DialogSession& s) {
    auto* d = static_cast<FunctionDlg*>(static_cast<VDialog*>(s.client));
    EXPECT_EQ(s.caption(), "Predefined Functions");
    const std::vector<std::string> rows = s.items(d->list()->id());
    // The row texts have consecutive string ids: 97 rows from 1501 end at 1501 + 96 = 1597. The
    // syntax texts run parallel from 1652, so the last row shows string 1748.
    EXPECT_EQ(rows.size(), 97u);
    EXPECT_EQ(rows.front(), app::idText(1501));
    EXPECT_EQ(rows.back(), app::idText(1597));
    EXPECT_EQ(s.selection(d->list()->id()), 0);
    EXPECT_EQ(d->syntaxText()->getText().str(), app::idText(1652));
    s.select(d->list()->id(), last);
    EXPECT_EQ(d->syntaxText()->getText().str(), app::idText(1652 + last));
    // The result stays empty after Cancel, yet the row selected before it is still remembered for
    // the next dialog.
    s.click(d->cancelButton()->id());
    return s.answer();
  });
  VString result;
  { FunctionDlg dlg(nullptr, &result); }
  EXPECT_TRUE(result.str().empty()) << "Cancel returns nothing";

  handlers.push_back([&](platform::DialogSession& s) {
    auto* d = static_cast<FunctionDlg*>(static_cast<VDialog*>(s.client));
    EXPECT_EQ(s.selection(d->list()->id()), last) << "reopened on the row chosen last";
    EXPECT_EQ(d->syntaxText()->getText().str(), app::idText(1652 + last));
    s.click(d->okButton()->id());
    return s.answer();
  });
  { FunctionDlg dlg(nullptr, &result); }
  EXPECT_EQ(result.str(), app::idText(1652 + last));
  EXPECT_EQ(result.str(), "zig(ARRAY, CHANGE, %/$)");
}

// The handler clicks no button: the double click on a row must end the session by itself with the
// result already chosen.
TEST_F(FunctionDlgTest, DoubleClickReturnsTheSyntaxAtOnce) {
  handlers.push_back([&](platform::DialogSession& s) {
    auto* d = static_cast<FunctionDlg*>(static_cast<VDialog*>(s.client));
    s.doubleClick(d->list()->id(), 0);
    EXPECT_TRUE(s.ended());
    return s.answer();
  });
  VString result;
  { FunctionDlg dlg(nullptr, &result); }
  EXPECT_EQ(result.str(), "abs(ARRAY)");
  // The double click also records its row, whatever index an earlier dialog left behind.
  EXPECT_EQ(FunctionDlg::lastFunctionIndex, 0);
}

using FormulaParamDlgTest = DialogsTest;

// The pointers are borrowed, so the strings behind them, such as lowerYes, must outlive the cases
// built from them.
struct Row {
  const char *name, *prompt, *value;
};
struct VariableCase {
  const char* what;
  std::vector<Row> rows;  // from row 1; empty strings leave a field empty
  std::string refusal;    // empty: accepted
  std::vector<Row> stored;
};

// Each case opens its own dialog on a list holding one variable, "old", and presses OK on its
// rows. That item is the marker: it must survive a refusal and be gone after an accepted OK, even
// with all rows empty.
TEST_F(FormulaParamDlgTest, OkChecksTheRowsAndStoresThemInOrder) {
  const std::string chars = app::idText(FormulaParamDlg::kIdsNameChars);
  const std::string yes = app::idText(5803);
  std::string lowerYes = yes;
  for (char& c : lowerYes) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Row numbers in the messages count from 1: a lone prompt in the second row gives message 962
  // with 2. Apart from trimming, accepted values are stored as typed, so ".5" stays ".5" and " 9 "
  // becomes "9". An empty row between two filled ones leaves no gap in the list, and equal names
  // stay two items.
  const std::vector<VariableCase> cases = {
      {"all rows empty", {}, "", {}},
      {"only a prompt", {{"", "", ""}, {"", "Periods", ""}}, message(962, 2), {}},
      {"only a default", {{"", "", "5"}}, message(962, 1), {}},
      {"a name alone", {{"n", "", ""}}, message(965, 1), {}},
      {"a leading digit", {{"1n", "", "5"}}, message(963, chars.c_str()), {}},
      {"a character not allowed", {{"n-x", "", "5"}}, message(963, chars.c_str()), {}},
      {"defaults 14 0.5 .5 1.2.3",
       {{"a", "", "14"}, {"b", "", "0.5"}, {"c", "", ".5"}, {"d", "", "1.2.3"}},
       "",
       {{"a", "", "14"}, {"b", "", "0.5"}, {"c", "", ".5"}, {"d", "", "1.2.3"}}},
      {"default -5", {{"a", "", "-5"}}, message(966), {}},
      {"default 1e3", {{"a", "", "1e3"}}, message(966), {}},
      {"yes in lower case", {{"flag", "On?", lowerYes.c_str()}}, "", {{"flag", "On?", lowerYes.c_str()}}},
      {"rows 1 and 3", {{"p", "Periods", "14"}, {"", "", ""}, {"q", "", "2"}}, "", {{"p", "Periods", "14"}, {"q", "", "2"}}},
      {"names trimmed", {{"  per  ", " Prompt ", " 9 "}}, "", {{"per", "Prompt", "9"}}},
      {"equal names", {{"x", "", "1"}, {"x", "", "2"}}, "", {{"x", "", "1"}, {"x", "", "2"}}},
  };
  for (const VariableCase& c : cases) {
    // boxes collects over the whole test; without clearing it, the refusal of an earlier case
    // would show up in this one.
    boxes.clear();
    dlgtest::Entry e;
    e.variable("old", "Old", "3");
    bool stayed = false;
    handlers.push_back([&](platform::DialogSession& s) {
      auto* d = static_cast<FormulaParamDlg*>(static_cast<VDialog*>(s.client));
      EXPECT_EQ(s.caption(), "Custom Indicator Variables");
      EXPECT_EQ(s.text(d->editor(0, 0)->id()), "old") << c.what << ": the list fills the first row";
      // The first row still shows "old", and a case fills only its own rows, so the editors are
      // emptied first.
      for (int r = 0; r < FormulaParamDlg::kRows; ++r)
        for (int k = 0; k < 3; ++k) s.setText(d->editor(r, k)->id(), "");
      for (size_t r = 0; r < c.rows.size(); ++r) {
        s.setText(d->editor(static_cast<int>(r), 0)->id(), c.rows[r].name);
        s.setText(d->editor(static_cast<int>(r), 1)->id(), c.rows[r].prompt);
        s.setText(d->editor(static_cast<int>(r), 2)->id(), c.rows[r].value);
      }
      s.click(d->okButton()->id());
      // A refused OK keeps the dialog open. That has to be read before Cancel, which is pressed
      // only to let the modal run finish.
      stayed = !s.ended();
      if (stayed) s.click(d->cancelButton()->id());
      return s.answer();
    });
    { FormulaParamDlg dlg(nullptr, &e.variables); }
    if (!c.refusal.empty()) {
      EXPECT_TRUE(stayed) << c.what;
      EXPECT_EQ(boxTexts(), std::vector<std::string>{c.refusal}) << c.what;
      ASSERT_EQ(e.variables.count(), 1u) << c.what << ": a refused OK leaves the list";
      EXPECT_EQ(static_cast<ParameterItem*>(e.variables.at(0))->name.str(), "old") << c.what;
      continue;
    }
    EXPECT_FALSE(stayed) << c.what;
    EXPECT_TRUE(boxes.empty()) << c.what;
    ASSERT_EQ(e.variables.count(), c.stored.size()) << c.what;
    for (size_t i = 0; i < c.stored.size(); ++i) {
      auto* p = static_cast<ParameterItem*>(e.variables.at(static_cast<uint32_t>(i)));
      EXPECT_EQ(p->name.str(), c.stored[i].name) << c.what << " " << i;
      EXPECT_EQ(p->prompt.str(), c.stored[i].prompt) << c.what << " " << i;
      EXPECT_EQ(p->value.str(), c.stored[i].value) << c.what << " " << i;
    }
  }
}

// The list holds v1 to v9 with defaults 1 to 9. The rows reach only as far as v7, so v8 and v9 are
// never on screen and have to come through OK in their places.
TEST_F(FormulaParamDlgTest, ItemsBeyondTheSeventhRowAreKeptAndCancelChangesNothing) {
  dlgtest::Entry e;
  for (int i = 1; i <= 9; ++i) {
    const std::string n = "v" + std::to_string(i);
    e.variable(n.c_str(), "", std::to_string(i).c_str());
  }
  handlers.push_back([&](platform::DialogSession& s) {
    auto* d = static_cast<FormulaParamDlg*>(static_cast<VDialog*>(s.client));
    EXPECT_EQ(s.text(d->editor(6, 0)->id()), "v7");
    s.setText(d->editor(0, 2)->id(), "100");
    s.click(d->cancelButton()->id());
    return s.answer();
  });
  { FormulaParamDlg dlg(nullptr, &e.variables); }
  EXPECT_EQ(static_cast<ParameterItem*>(e.variables.at(0))->value.str(), "1") << "Cancel keeps the list";

  handlers.push_back([&](platform::DialogSession& s) {
    auto* d = static_cast<FormulaParamDlg*>(static_cast<VDialog*>(s.client));
    s.setText(d->editor(0, 2)->id(), "100");
    s.click(d->okButton()->id());
    return s.answer();
  });
  { FormulaParamDlg dlg(nullptr, &e.variables); }
  // The two items without a row still count and still follow the seven shown.
  ASSERT_EQ(e.variables.count(), 9u);
  EXPECT_EQ(static_cast<ParameterItem*>(e.variables.at(0))->value.str(), "100");
  EXPECT_EQ(static_cast<ParameterItem*>(e.variables.at(7))->name.str(), "v8");
  EXPECT_EQ(static_cast<ParameterItem*>(e.variables.at(8))->name.str(), "v9");
}

}  // namespace
