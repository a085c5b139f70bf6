// "fml" references to stored formulas: the editor's own lines, cycles, deep
// chains, reloading the list.
#include "formula_test_env.h"

namespace fmltest {
namespace {

struct Entry {
  std::string name;
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> variables;  // name, default
};

FormulaEntry makeEntry(const Entry& e) {
  FormulaEntry f;
  f.name = new VString(e.name.c_str());
  f.description = new VString("");
  f.lines = new VOrdCollect;
  for (const std::string& l : e.lines) f.lines->add(new FormulaItem(l.c_str()));
  f.variables = new VOrdCollect;
  for (const auto& [n, v] : e.variables) f.variables->add(new ParameterItem(n.c_str(), "", v.c_str()));
  return f;
}

class Fml : public FormulaTest {
 protected:
  void store(const std::vector<Entry>& entries) {
    FormulaList list;
    for (const Entry& e : entries) list.putAt(list.count(), makeEntry(e));
    ASSERT_TRUE(list.save());
  }
};

TEST_F(Fml, ReferencesToStoredFormulas) {
  std::vector<Entry> entries = {
      {"Avg", {"close", "mov(close, 2, s)"}, {}},
      {"Scaled", {"close * k"}, {{"k", "3"}}},
      {"Sig", {"enterlong(c > open)", "enterlong", "close + drawdots(c > 12)"}, {}},
      {"Hidden", {formula::emptyLineText()}, {}},
      {"Bad", {"nosuch(c)", "5"}, {}},
  };
  store(entries);
  auto s = makeFixture();
  Variables own;
  own.add("k", "100");
  IndicatorMacros m(s.get(), nullptr, &own.items, nullptr);
  using formula::text;
  struct Case {
    const char* line;
    std::vector<float> values;  // empty: an error
    std::string error;
  };
  const std::string prefix968 = text(formula::kIdsReferencePrefix, "Sig", 1);
  const Case cases[] = {
      {"fml(\"Avg\")", fixtureCloses(), ""},
      {"fml(\"avg\", 2)", {N, 11, 11.5f, 12, 14, 14.5f, 15, 17, 17.5f, 18.5f}, ""},
      // The referenced formula's own variables, restored afterwards.
      {"fml(\"Scaled\") - k", {-70, -64, -67, -61, -55, -58, -52, -46, -49, -40}, ""},
      {"fml(\"Avg\", 0)", {}, text(formula::kIdsReferencePrefix, "Avg", 0) + text(formula::kIdsLineBelowOne, 0)},
      {"fml(\"Avg\", 3)", {}, text(formula::kIdsReferencePrefix, "Avg", 3) + text(formula::kIdsNoSuchLine, 3, "Avg")},
      {"fml(\"Nope\")", {}, text(formula::kIdsNoSuchFormula, "Nope")},
      {"fml(\"Hidden\")", {}, text(formula::kIdsReferencePrefix, "Hidden", 1) +
                                  text(formula::kIdsReferenceHiddenLine, 1, "Hidden", formula::emptyLineText())},
      // No referenced line may draw into the plot that refers to it.
      {"fml(\"Sig\")", {}, prefix968 + text(formula::kIdsReferenceDrawing, "Sig", "enterlong")},
      {"fml(\"Sig\", 2)", {}, text(formula::kIdsReferencePrefix, "Sig", 2) +
                                  text(formula::kIdsReferenceDrawing, "Sig", "enterlong")},
      {"fml(\"Sig\", 3)", {}, text(formula::kIdsReferencePrefix, "Sig", 3) +
                                  text(formula::kIdsReferenceDrawing, "Sig", "drawdots")},
      {"fml(\"Bad\")", {}, text(formula::kIdsReferenceFailed, "Bad") + "\r\n" +
                               text(formula::kIdsUnknownFunction, "nosuch")},
  };
  for (const Case& c : cases) {
    const Outcome o = run(m, c.line);
    if (c.values.empty()) {
      ASSERT_EQ(o.kind, ExpKind::Error) << c.line;
      EXPECT_EQ(o.error, c.error) << c.line;
    } else {
      ASSERT_EQ(o.kind, ExpKind::Series) << c.line << ": " << o.error;
      EXPECT_EQ(o.values, c.values) << c.line;
    }
  }
  EXPECT_EQ(m.variables(), &own.items);
  EXPECT_EQ(m.referenceDepth(), 0);
  // A line that gives a number fails without a message of its own.
  const Outcome number = run(m, "fml(\"Bad\", 2)");
  EXPECT_EQ(number.kind, ExpKind::Error);
  EXPECT_NE(number.error.find("fml"), std::string::npos) << number.error;
}

TEST_F(Fml, TheEditorsOwnLines) {
  store({{"Mine", {"close * 1000"}, {}}});
  auto s = makeFixture();
  VOrdCollect editing;
  editing.add(new FormulaItem("close"));
  editing.add(new FormulaItem("fml(\"Mine\", 1) + 1"));
  editing.add(new FormulaItem("fml(\"MINE\", 3)"));
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  m.testEvaluation = 1;
  m.setFormulaText("Mine", 2, &editing);
  // Line 2 reads line 1 as it stands in the editor, not the stored one.
  Outcome o = run(m, "fml(\"Mine\", 1) + 1");
  ASSERT_EQ(o.kind, ExpKind::Series) << o.error;
  EXPECT_EQ(o.values[0], 11.0f);
  // Its own line number is a self reference.
  o = run(m, "fml(\"mine\", 2)");
  EXPECT_EQ(o.error, formula::text(formula::kIdsSelfReference, 2, "mine"));
  // Line 3 of the editor refers to itself through line 3... and stops.
  m.setFormulaText("Mine", 1, &editing);
  o = run(m, "fml(\"Mine\", 3)");
  EXPECT_EQ(o.kind, ExpKind::Error);
  EXPECT_EQ(o.error, formula::text(formula::kIdsSelfReference, 3, "MINE"));
  editing.freeContents();
}

// Cycles between formulas and chains too deep end with an error of the
// run, not with a stack overflow.
TEST_F(Fml, CyclesAndDeepChainsEnd) {
  std::vector<Entry> entries = {{"A", {"fml(\"B\", 2) + 1"}, {}}, {"B", {"close", "fml(\"A\")"}, {}}};
  for (int i = 0; i < 20; ++i)
    entries.push_back({"F" + std::to_string(i), {i < 19 ? "fml(\"F" + std::to_string(i + 1) + "\")" : "close"}, {}});
  entries.push_back({"Self", {"close", "fml(\"Self\", 2) * 2"}, {}});
  store(entries);
  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  // A line 1 -> B line 2 -> A line 1.
  Outcome o = run(m, "fml(\"A\")");
  ASSERT_EQ(o.kind, ExpKind::Error);
  EXPECT_EQ(o.error, formula::text(formula::kIdsSelfReference, 1, "A"));
  o = run(m, "fml(\"B\", 2)");
  EXPECT_EQ(o.error, formula::text(formula::kIdsSelfReference, 2, "B"));
  o = run(m, "fml(\"B\")");
  EXPECT_EQ(o.kind, ExpKind::Series) << o.error;
  o = run(m, "fml(\"Self\", 2)");
  EXPECT_EQ(o.error, formula::text(formula::kIdsSelfReference, 2, "Self"));
  o = run(m, "fml(\"F0\")");
  ASSERT_EQ(o.kind, ExpKind::Error);
  EXPECT_EQ(o.error, formula::text(formula::kIdsReferencesTooDeep, IndicatorMacros::MAX_REFERENCE_DEPTH, "F16"));
  o = run(m, "fml(\"F5\")");
  EXPECT_EQ(o.kind, ExpKind::Series) << o.error;
  EXPECT_EQ(m.referenceDepth(), 0);

  // A chart's formula that refers to its own line is stopped as well.
  IndicatorMacros chart(s.get(), nullptr, nullptr, nullptr);
  chart.setFormulaText("Self", 2, nullptr);
  o = run(chart, "fml(\"Self\", 2) * 2");
  EXPECT_EQ(o.error, formula::text(formula::kIdsSelfReference, 2, "Self"));
}

// The stored list is read again only when the file changes.
TEST_F(Fml, TheListIsReadAgainWhenTheFileChanges) {
  store({{"Avg", {"close"}, {}}});
  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(run(m, "fml(\"Avg\")").values[0], 10.0f);
  store({{"Avg", {"close * 100"}, {}}});
  EXPECT_EQ(run(m, "fml(\"Avg\")").values[0], 1000.0f);
  std::remove(tmp.file("program/FORMULA.LST").c_str());
  EXPECT_EQ(run(m, "fml(\"Avg\")").error, formula::text(formula::kIdsNoSuchFormula, "Avg"));
}

}  // namespace
}  // namespace fmltest
