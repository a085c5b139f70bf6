// The formula editor driven through the modal hook as a user would: its
// rows, Delete that keeps the later line numbers, the questions about a
// pending change, the test run of each line and what OK and Cancel give
// back, the inserted function, and its picture.
#include <gtest/gtest.h>

#include "analysis/dialogs/formula_edit_dlg.h"
#include "analysis/dialogs/function_dlg.h"
#include "dialogs_env.h"
#include "support/pictures.h"

namespace {

using dlgtest::DialogsTest;
using dlgtest::message;
using D = FormulaEditDlg;

class FormulaEditDlgTest : public DialogsTest {
 protected:
  // Runs the editor on the entry with the handler; the result flag.
  int16_t edit(dlgtest::Entry& e, dlgtest::DialogHandler h) {
    handlers.push_back(std::move(h));
    int16_t result = -1;
    D dlg(&result, nullptr, &e.name, &e.description, &e.lines, &e.variables);
    return result;
  }
  static const std::string& empty() { return IndicatorMacros::emptyLineText(); }
};

std::string padded87() {
  std::string t = "c";
  for (int i = 0; i < 20; ++i) t += " + 1";
  return t + " + 100";
}

TEST_F(FormulaEditDlgTest, RowsShowTheLinesAndDeleteKeepsTheLaterNumbers) {
  dlgtest::Entry e;
  e.name = "Rows";
  const std::string longText = padded87();
  ASSERT_EQ(longText.size(), 87u);
  e.line("c").line("h\t+\r\n1").line("l", 0).line(longText.c_str());
  const int16_t result = edit(e, [&](platform::DialogSession& s) {
    const std::string row4 = ("4: " + longText).substr(0, 79);
    EXPECT_EQ(s.items(D::kList),
              (std::vector<std::string>{"1: c", "2: h +  1", "3: [Non-Display]  l", row4}));
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_FALSE(s.enabled(D::kAdd));
    EXPECT_FALSE(s.enabled(D::kReplace));

    // The picture: each of the four rows shows text in the list, nothing below them.
    const std::string path = zevtest::artifactDir() + "/formula_editor.png";
    EXPECT_TRUE(s.savePng(path));
    const zevtest::Picture p = zevtest::loadPng(path);
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    HWND list = s.item(D::kList);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    RECT item{};
    for (int i = 0; i < 5; ++i) {
      SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      MapWindowPoints(list, s.hwnd(), reinterpret_cast<POINT*>(&item), 2);
      if (i < 4)
        EXPECT_TRUE(zevtest::holds(p, item, ink, 10)) << "row " << i + 1;
      else
        EXPECT_EQ(p.count(ink, &item), 0) << "below the rows";
    }

    // Line 2 of 4 is emptied: four rows, the later numbers as they were.
    s.select(D::kList, 1);
    EXPECT_EQ(s.text(D::kText), "h\t+\r\n1");
    EXPECT_TRUE(s.enabled(D::kDelete));
    s.click(D::kDelete);
    EXPECT_EQ(s.items(D::kList), (std::vector<std::string>{"1: c", "2: " + empty(), "3: [Non-Display]  l", row4}));
    EXPECT_TRUE(s.enabled(IDOK));
    EXPECT_EQ(s.text(D::kText), "");
    // An emptied line loads nothing.
    s.select(D::kList, 1);
    EXPECT_EQ(s.text(D::kText), "");
    EXPECT_FALSE(s.enabled(D::kAdd));
    EXPECT_FALSE(s.enabled(D::kReplace));
    // The last line goes with its row.
    s.select(D::kList, 3);
    s.click(D::kDelete);
    EXPECT_EQ(s.items(D::kList).size(), 3u);
    s.click(IDOK);
    return s.answer();
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(boxes.empty()) << boxTexts().front();
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"c", empty(), "l"}));
  EXPECT_EQ(static_cast<FormulaItem*>(e.lines.at(2))->display, 0);
}

TEST_F(FormulaEditDlgTest, APendingChangeIsAskedAboutAndAFailedOneIsNotKept) {
  dlgtest::Entry e;
  e.name = "Ask";
  e.description = "before";
  e.line("c").line("h");
  const int16_t result = edit(e, [&](platform::DialogSession& s) {
    s.select(D::kList, 0);
    EXPECT_EQ(s.text(D::kText), "c");
    // Only the display box changes: that counts as a change.
    s.click(D::kDisplay);
    EXPECT_TRUE(s.enabled(D::kReplace));
    answers.push_back(IDNO);
    s.select(D::kList, 1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{message(D::kIdsKeepChange, 1)});
    EXPECT_EQ(s.text(D::kText), "h");
    EXPECT_EQ(s.checked(D::kDisplay), UINT(BST_CHECKED)) << "No dropped the change";

    // Yes for a text that fails: the error, then the clicked row is loaded.
    boxes.clear();
    s.setText(D::kText, "nosuch(c)");
    answers.push_back(IDYES);
    s.select(D::kList, 0);
    EXPECT_EQ(boxes.size(), 2u);
    boxes.resize(2);
    EXPECT_EQ(boxes[0].text, message(D::kIdsKeepChange, 2));
    EXPECT_EQ(boxes[1].caption, "Formula Error");
    EXPECT_FALSE(boxes[1].text.empty());
    EXPECT_EQ(s.text(D::kText), "c");
    EXPECT_EQ(s.items(D::kList), (std::vector<std::string>{"1: c", "2: h"}));

    // The same answer on OK keeps the dialog open with the text.
    boxes.clear();
    s.setText(D::kText, "nosuch(c)");
    s.setText(D::kDescription, "after");
    answers.push_back(IDYES);
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(s.text(D::kText), "nosuch(c)");
    // Cancel gives nothing back.
    s.click(IDCANCEL);
    return s.answer();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"c", "h"}));
  EXPECT_EQ(e.description.str(), "before");
  EXPECT_EQ(static_cast<FormulaItem*>(e.lines.at(0))->display, 1);
}

TEST_F(FormulaEditDlgTest, ANewTextIsOfferedAsANewLineAndAFormulaMayEndWithNone) {
  dlgtest::Entry e;
  e.name = "New";
  e.line("c");
  const int16_t result = edit(e, [&](platform::DialogSession& s) {
    s.setText(D::kText, "h");
    EXPECT_TRUE(s.enabled(D::kAdd));
    EXPECT_FALSE(s.enabled(D::kReplace)) << "no line loaded";
    // Cancel keeps the typed text and loads nothing.
    answers.push_back(IDCANCEL);
    s.select(D::kList, 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{message(D::kIdsAddLine)});
    EXPECT_EQ(s.text(D::kText), "h");
    EXPECT_EQ(s.selection(D::kList), -1);
    // Yes adds it, then loads the clicked row.
    answers.push_back(IDYES);
    s.select(D::kList, 0);
    EXPECT_EQ(s.items(D::kList), (std::vector<std::string>{"1: c", "2: h"}));
    EXPECT_EQ(s.text(D::kText), "c");
    // Undo with nothing to undo changes nothing.
    s.click(D::kUndo);
    EXPECT_EQ(s.text(D::kText), "c");
    EXPECT_EQ(s.focus(), s.item(D::kText));
    // Both lines deleted: OK stays enabled, a formula without lines is accepted.
    s.select(D::kList, 1);
    s.click(D::kDelete);
    s.select(D::kList, 0);
    s.click(D::kDelete);
    EXPECT_TRUE(s.items(D::kList).empty());
    EXPECT_TRUE(s.enabled(IDOK));
    s.click(IDOK);
    return s.answer();
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(e.lines.isEmpty());
}

TEST_F(FormulaEditDlgTest, OkTestRunsEveryLineBeforeHandingTheItemsBack) {
  dlgtest::Entry e;
  e.name = "Run";
  e.line("c").line("h").line("nosuch(c)");
  e.variable("p", "Periods", "5");
  const int16_t result = edit(e, [&](platform::DialogSession& s) {
    s.select(D::kList, 1);
    s.click(D::kDelete);  // line 2 is not run any more
    s.setText(D::kName, "Renamed");
    s.click(IDOK);
    EXPECT_FALSE(s.ended()) << "line 3 fails";
    EXPECT_EQ(boxes.size(), 1u);
    boxes.resize(1);
    EXPECT_EQ(boxes[0].caption, "Formula Error");
    EXPECT_EQ(boxes[0].text, message(973, "nosuch"));
    // Line 3 mended, with a style and a plot kind, through Replace.
    s.select(D::kList, 2);
    s.setText(D::kText, "l + p");
    s.select(D::kLineStyle, 3);  // dash
    s.select(D::kPlotKind, 2);   // bar
    s.click(D::kReplace);
    EXPECT_EQ(s.items(D::kList)[2], "3: l + p");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(e.name.str(), "Renamed");
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"c", empty(), "l + p"}));
  auto* third = static_cast<FormulaItem*>(e.lines.at(2));
  EXPECT_EQ(third->lineStyle, 1);
  EXPECT_EQ(third->plotKind, 1);
  ASSERT_EQ(e.variables.count(), 1u);
  EXPECT_EQ(static_cast<ParameterItem*>(e.variables.at(0))->name.str(), "p");
}

TEST_F(FormulaEditDlgTest, TheTestRunRefusesWhatTheChartCannotDrawAndShowsErrorsAsTheyAre) {
  struct Case {
    const char* line;
    std::string box;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"c", ""},
      {"2.5", ""},
      {"enterlong(c > 11)", ""},
      {"e", message(D::kIdsNoValue)},
      {"above", message(D::kIdsNoValue)},
      {"fml(\"Self\", 1)", message(974, 1, "Self")},
      {"fml(\"a%d%s\", 1)", message(977, "a%d%s")},
  };
  for (const Case& c : cases) {
    boxes.clear();
    dlgtest::Entry e;
    e.name = "Self";
    edit(e, [&](platform::DialogSession& s) {
      EXPECT_FALSE(s.enabled(D::kList)) << "no line yet";
      s.setText(D::kName, "Self");
      EXPECT_FALSE(s.enabled(IDOK)) << "a name alone does not make a formula";
      s.setText(D::kText, c.line);
      s.click(D::kAdd);
      const std::vector<std::string> rows = s.items(D::kList);
      EXPECT_EQ(rows.size(), c.box.empty() ? 1u : 0u) << c.line;
      EXPECT_EQ(s.enabled(IDOK), c.box.empty()) << c.line;
      s.click(IDCANCEL);
      return s.answer();
    });
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.line << ": " << (boxes.empty() ? "" : boxes[0].text);
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.line;
      EXPECT_EQ(boxes[0].caption, "Formula Error") << c.line;
      EXPECT_EQ(boxes[0].text, c.box) << c.line;
    }
    EXPECT_TRUE(e.lines.isEmpty()) << "Cancel";
  }
  EXPECT_NE(message(977, "a%d%s").find("a%d%s"), std::string::npos);
}

TEST_F(FormulaEditDlgTest, FunctionsInsertsTheSyntaxWithTheCaretBehindTheParenthesis) {
  dlgtest::Entry e;
  e.name = "F";
  FunctionDlg::lastFunctionIndex = 0;
  edit(e, [&](platform::DialogSession& s) {
    s.setText(D::kText, "c + ");
    SendMessage(s.item(D::kText), EM_SETSEL, 4, 4);
    handlers.push_front([](platform::DialogSession& f) {
      auto* d = static_cast<FunctionDlg*>(static_cast<VDialog*>(f.client));
      f.doubleClick(d->list()->id(), 0);
      return f.answer();
    });
    s.click(D::kFunctions);
    EXPECT_EQ(s.text(D::kText), "c + abs(ARRAY)");
    DWORD from = 0, to = 0;
    SendMessage(s.item(D::kText), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 8u);
    EXPECT_EQ(to, 8u);
    // Cancel in the functions dialog inserts nothing.
    handlers.push_front([](platform::DialogSession& f) {
      f.click(IDCANCEL);
      return f.answer();
    });
    s.click(D::kFunctions);
    EXPECT_EQ(s.text(D::kText), "c + abs(ARRAY)");
    s.click(IDCANCEL);
    return s.answer();
  });
}

}  // namespace
