// Names in a formula: keywords, variables, further securities, fields and
// custom variables.
#include "formula_test_env.h"

namespace fmltest {
namespace {

// Checks how the names in a formula resolve when IndicatorMacros is built from a security, a list
// of further securities and a list of variables. The table test runs each line and compares the
// outcome's kind first, then the one part that belongs to that kind: values, number or error text.
// Keywords that are neither series nor numbers are looked up directly through validateVariable and
// processVariable. The custom variable test works on a static table backed by a file, so its steps
// build on each other and their order matters.
class Names : public FormulaTest {};

// Shifts a whole series by d. The fixture's high is its close plus 1, so plus(closes, 1) is the
// expected "h". Reserved values would be shifted too, so pass only series without gaps.
std::vector<float> plus(const std::vector<float>& v, float d) {
  std::vector<float> out;
  for (float x : v) out.push_back(x + d);
  return out;
}

TEST_F(Names, KeywordsVariablesAndFurtherSecurities) {
  auto own = makeFixture();
  auto first = makeFixture({1, 2, 3}, "FIRST");
  auto second = makeFixture({5, 6, 7, 8}, "SECOND");
  VOrdCollect two;
  two.add(first.get());
  two.add(second.get());
  VOrdCollect one;
  one.add(first.get());
  Variables vars;
  // Variables are text and are read as numbers: the yes text gives 1, " no " with its blanks gives
  // 0, "12abc" gives its leading 12 and an empty text gives 0.
  vars.add("factor", "2.5").add("flag", IndicatorMacros::yesText().c_str()).add("off", " no ");
  vars.add("c", "99").add("amount", "12abc").add("blank", "");
  IndicatorMacros withTwo(own.get(), &two, &vars.items, nullptr);
  IndicatorMacros withOne(own.get(), &one, &vars.items, nullptr);
  IndicatorMacros alone(own.get(), nullptr, &vars.items, nullptr);
  // The formula editor's test has no chart: its sample security stands in.
  IndicatorMacros editor(own.get(), nullptr, &vars.items, nullptr);
  // With this set, "SEC2:high" reads the highs of the macros' own security, where the same line on
  // "alone" is an error.
  editor.testEvaluation = 1;

  const std::vector<float> closes = fixtureCloses();
  std::vector<float> oi;
  for (int i = 0; i < 10; ++i) oi.push_back(500.0f + i);
  // The same text is expected whether the chart has one further security or none, and whether a
  // field or a function follows the prefix.
  const std::string noSecond = formula::text(formula::kIdsNoSuchSecurity, 2, 2);
  struct Case {
    IndicatorMacros* macros;
    const char* line;
    int16_t kind;
    std::vector<float> values;  // kind 7
    double number;              // kind 1
    std::string error;          // kind -1
  };
  const Case cases[] = {
      {&alone, "Close", 7, closes, 0, ""},
      {&alone, "CLOSE", 7, closes, 0, ""},
      {&alone, "c", 7, closes, 0, ""},
      {&alone, "clos", 7, closes, 0, ""},
      {&alone, "interest", 7, oi, 0, ""},
      {&alone, "oi", 7, oi, 0, ""},
      {&alone, "h", 7, plus(closes, 1), 0, ""},
      {&alone, "p", -1, {}, 0, formula::text(formula::kIdsAmbiguousName, "p")},
      {&alone, "o", -1, {}, 0, formula::text(formula::kIdsAmbiguousName, "o")},
      {&withTwo, "SEC2:high", 7, {6, 7, 8, 9}, 0, ""},
      {&withTwo, "sec1:c + 1", 7, {2, 3, 4}, 0, ""},
      {&withOne, "SEC2:high", -1, {}, 0, noSecond},
      {&alone, "SEC2:high", -1, {}, 0, noSecond},
      {&alone, "SEC2:atr(1)", -1, {}, 0, noSecond},
      {&editor, "SEC2:high", 7, plus(closes, 1), 0, ""},
      {&withTwo, "SEC2:", -1, {}, 0, formula::text(formula::kIdsAmbiguousName, "SEC2:")},
      {&withTwo, "SEC0:close", -1, {}, 0, formula::text(formula::kIdsBadSecurityNumber, "SEC0:close")},
      {&alone, "factor", 1, {}, 2.5, ""},
      {&alone, "FLAG", 1, {}, 1.0, ""},
      {&alone, "off", 1, {}, 0.0, ""},
      {&alone, "amount", 1, {}, 12.0, ""},
      {&alone, "blank", 1, {}, 0.0, ""},
      // The keyword close hides the variable c.
      {&alone, "c * 1", 7, closes, 0, ""},
      {&alone, "nothing", -1, {}, 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome o = run(*c.macros, c.line);
    // The kind must match before anything else is read, since the other members of the outcome are
    // compared according to it.
    ASSERT_EQ(o.kind, c.kind) << c.line << ": " << o.error;
    if (c.kind == ExpKind::Series) {
      EXPECT_EQ(o.values, c.values) << c.line;
    } else if (c.kind == ExpKind::Number) {
      EXPECT_EQ(o.number, c.number) << c.line;
    } else if (!c.error.empty()) {
      // A row with an empty error text, such as "nothing", checks only that the line is refused.
      EXPECT_EQ(o.error, c.error) << c.line;
    }
  }
}

TEST_F(Names, FieldsTheSecurityDoesNotRecord) {
  // The last argument leaves out open interest. The error must name the security and the field,
  // while volume still gives a series.
  auto s = makeFixture(fixtureCloses(), "NOOI", false);
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  const Outcome o = run(m, "oi");
  ASSERT_EQ(o.kind, ExpKind::Error);
  EXPECT_EQ(o.error, formula::text(formula::kIdsFieldMissing, "NOOI", app::idText(formula::kIdsFieldOpenInterest)));
  EXPECT_EQ(run(m, "volume").kind, ExpKind::Series);
}

TEST_F(Names, KeywordsOfOtherKinds) {
  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  ExpValue v{};
  int32_t size = 0;
  struct Case {
    const char* name;
    int16_t kind;
    int32_t value;
  };
  // Short and long spellings mix here, and "points" and "$" share the value 1.
  const Case cases[] = {{"e", ExpKind::Letter, 'E'}, {"simple", ExpKind::Letter, 'S'}, {"w", ExpKind::Letter, 'W'},
                        {"%", ExpKind::DiffMode, 2},  {"points", ExpKind::DiffMode, 1}, {"$", ExpKind::DiffMode, 1},
                        {"above", ExpKind::Marker, 16}, {"be", ExpKind::Marker, 17}};
  for (const Case& c : cases) {
    VariableRef ref{};
    int32_t kind = 0;
    // The reference filled in here is what processVariable reads next, so a failed lookup has to
    // end the test.
    ASSERT_EQ(m.validateVariable(c.name, &ref, 0, &kind, 0), 1) << c.name;
    ASSERT_EQ(m.processVariable(&ref, &v, 0, &size, 0), c.kind) << c.name;
    // Letters arrive in v.letter, the other kinds in v.integer.
    EXPECT_EQ(c.kind == ExpKind::Letter ? v.letter : v.integer, c.value) << c.name;
  }
}

TEST_F(Names, CustomVariables) {
  // Four lines but three names: the empty line is skipped, and the blanks around "Book Value" are
  // dropped while the one inside stays.
  tmp.write("program/CSTMFML.VAR", "eps\r\n\r\n  Book Value  \r\n" + std::string(80, 'X') + "\r\n");
  EXPECT_EQ(IndicatorMacros::customVariableCount(), 3);
  EXPECT_STREQ(IndicatorMacros::customVariableAt(1), "BOOK VALUE");
  EXPECT_EQ(std::string(IndicatorMacros::customVariableAt(2)), std::string(80, 'X')) << "long lines are read whole";

  // Added trimmed and upper case; the same name again in any case or with
  // blanks changes nothing.
  EXPECT_TRUE(IndicatorMacros::addCustomVariable(" dy "));
  // A name already present still answers true; only a name of nothing but blanks is refused. So
  // the count goes from 3 to 4, for "DY" alone.
  EXPECT_TRUE(IndicatorMacros::addCustomVariable("DY"));
  EXPECT_TRUE(IndicatorMacros::addCustomVariable(" Eps"));
  EXPECT_FALSE(IndicatorMacros::addCustomVariable("  "));
  EXPECT_EQ(IndicatorMacros::customVariableCount(), 4);
  // Adding rewrites the whole file: "eps" comes back in upper case and the empty line is gone.
  EXPECT_EQ(tmp.read("program/CSTMFML.VAR"), "EPS\r\nBOOK VALUE\r\n" + std::string(80, 'X') + "\r\nDY\r\n");

  // In the editor's test evaluation a custom variable reads the close.
  auto s = makeFixture();
  IndicatorMacros editor(s.get(), nullptr, nullptr, nullptr);
  editor.testEvaluation = 1;
  Outcome o = run(editor, "eps + dy");
  ASSERT_EQ(o.kind, ExpKind::Series) << o.error;
  // Both names read the close, which is 12 at index 1, so the sum is 24.
  EXPECT_EQ(o.values[1], 24.0f);
  EXPECT_EQ(editor.usedCustomVariables().count(), 2u);
  // Outside it, a field the security does not have is an empty series.
  IndicatorMacros chart(s.get(), nullptr, nullptr, nullptr);
  o = run(chart, "eps");
  ASSERT_EQ(o.kind, ExpKind::Series) << o.error;
  ASSERT_EQ(o.values.size(), 10u);
  EXPECT_EQ(o.values[0], N);

  // A file that cannot be written is reported, and the name is kept.
  const std::string file = tmp.file("program/CSTMFML.VAR");
  // The file has to go first, or no folder could be made under its name.
  std::remove(file.c_str());
  tmp.write("program/CSTMFML.VAR/x", "");  // a folder in the file's place
  EXPECT_FALSE(IndicatorMacros::addCustomVariable("yield"));
  // Four names from before plus "yield", although the write failed.
  EXPECT_EQ(IndicatorMacros::customVariableCount(), 5);

  // The table is static and would otherwise carry its names beyond this test.
  IndicatorMacros::freeCustomVariables();
  EXPECT_EQ(IndicatorMacros::customVariableCount(), 0);
}

}  // namespace
}  // namespace fmltest
