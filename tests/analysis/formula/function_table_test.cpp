// The built-in function table from its resource, and look-ups with their
// argument checks.
#include <cstring>

#include "analysis/formula/function_table.h"
#include "shell/app_strings.h"
#include "formula_test_env.h"
#include "platform/win32/resource.h"

namespace fmltest {
namespace {

// One expected record. The pattern is the raw number from the resource, not the decoded form that
// the table entries hold.
struct Record {
  const char* name;
  int16_t id;
  int16_t pattern;
};

// The records in resource order.
const Record kRecords[] = {
    {"trend", 84, 18}, {"enterlong", 100, 14}, {"closelong", 98, 14}, {"entershort", 101, 14},
    {"closeshort", 99, 14}, {"alertmarker", 5, 20}, {"drawdots", 102, 14}, {"abs", 1, 14},
    {"add", 4, 15}, {"atan", 6, 15}, {"ceil", 19, 14}, {"cos", 23, 14}, {"cum", 25, 14},
    {"div", 33, 15}, {"exp", 35, 14}, {"floor", 36, 14}, {"fml", 37, 19}, {"frac", 38, 14},
    {"hhv", 40, 16}, {"if", 41, 17}, {"int", 42, 14}, {"llv", 44, 16}, {"log", 43, 14},
    {"max", 46, 15}, {"mid", 48, 16}, {"min", 49, 15}, {"mod", 51, 15}, {"mul", 55, 15},
    {"neg", 57, 14}, {"prec", 65, 16}, {"pwr", 67, 8}, {"ref", 72, 16}, {"rnd", 74, 14},
    {"sin", 75, 14}, {"sqr", 77, 14}, {"sub", 80, 15}, {"sum", 81, 16}, {"var", 89, 16},
    {"prev", 66, 16}, {"periodssince", 62, 14}, {"barssince", 62, 14}, {"dayofweek", 27, 0},
    {"dayofmonth", 26, 0}, {"month", 28, 0}, {"year", 29, 0}, {"recIndex", 71, 0},
    {"numRecs", 58, 0}, {"ad", 2, 0}, {"adx", 7, 13}, {"adxr", 31, 13}, {"cci", 21, 13},
    {"co", 20, 0}, {"dx", 32, 13}, {"hpi", 39, 9}, {"macd", 45, 0}, {"mdi", 50, 13},
    {"mp", 47, 0}, {"mo", 52, 13}, {"mov", 54, 1}, {"nvi", 56, 0}, {"obv", 59, 0},
    {"oscp", 68, 3}, {"oscv", 93, 3}, {"pdi", 63, 13}, {"per", 61, 0}, {"pvi", 64, 0},
    {"pvt", 69, 0}, {"roc", 70, 2}, {"rsi", 73, 21}, {"sar", 60, 5}, {"std", 78, 7},
    {"stoch", 79, 12}, {"trix", 85, 13}, {"TrueRange", 86, 0}, {"ult", 88, 10}, {"vol", 92, 11},
    {"volw", 91, 13}, {"wc", 94, 0}, {"willa", 96, 0}, {"willr", 95, 13}, {"zig", 97, 6},
    {"aswing", 3, 13}, {"atr", 8, 13}, {"correl", 22, 22}, {"dpo", 30, 21}, {"emv", 34, 23},
    {"mfi", 53, 13}, {"swing", 82, 13}, {"tsf", 83, 16}, {"slope", 76, 16}, {"typical", 87, 0},
    {"typ", 87, 0}, {"vhf", 90, 16}, {"csi", 24, 4}, {"darkcloud", 9, 0},
    {"eveningdojistar", 10, 0}, {"eveningstar", 11, 0}, {"bearharami", 12, 0},
    {"bullharami", 13, 0}, {"morningdojistar", 14, 0}, {"morningstar", 15, 0},
    {"piercingline", 16, 0}, {"blackcrows3", 17, 0}, {"whitesoldiers3", 18, 0},
};

// Appends one 22-byte record: 16 bytes of name, then id, pattern and last at offsets 16, 18 and
// 20. The name may have at most 15 characters, as its ending zero must fit before the id;
// "eveningdojistar" uses all 15.
void putRecord(std::vector<unsigned char>& out, const char* name, int16_t id, int16_t pattern, int16_t last) {
  unsigned char r[22];
  // The rest of the name field is spaces, not zeros: "abs" becomes its three letters, a zero and
  // twelve spaces. The comparison of raw bytes depends on this padding.
  std::memset(r, ' ', 16);
  const size_t n = std::strlen(name);
  std::memcpy(r, name, n);
  r[n] = 0;  // a 15-character name ends with its zero and nothing after it
  // Writes the low byte first whatever the byte order of the machine: 84 becomes 54 00 in hex, and
  // -1 becomes FF FF.
  auto put16 = [&](int at, int16_t v) {
    r[at] = static_cast<unsigned char>(v & 0xFF);
    r[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
  };
  put16(16, id);
  put16(18, pattern);
  put16(20, last);
  out.insert(out.end(), r, r + 22);
}

TEST(FunctionTable, TheResourceIsTheTableByteForByte) {
  ASSERT_EQ(std::size(kRecords), 104u);
  std::vector<unsigned char> expected;
  for (const Record& r : kRecords) putRecord(expected, r.name, r.id, r.pattern, 0);
  // The end record counts in the size but not in the table: 104 + 1 records of 22 bytes make 2310,
  // while decoding yields 104 entries.
  putRecord(expected, "END", -1, -1, -1);
  ASSERT_EQ(expected.size(), 2310u);

  auto bytes = platform::res::findResource(platform::res::mainModule(), RT_RCDATA, formula::kFunctionTableResource);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size, expected.size());
  EXPECT_EQ(std::memcmp(bytes->data, expected.data(), expected.size()), 0);

  std::vector<FunctionTableEntry> table;
  ASSERT_TRUE(formula::decodeFunctionTable(bytes->data, bytes->size, &table));
  ASSERT_EQ(table.size(), 104u);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_STREQ(table[i].name, kRecords[i].name);
    EXPECT_EQ(table[i].id, kRecords[i].id);
    // The decoder translates the pattern, so the raw number goes through argumentPattern before it
    // is compared.
    EXPECT_EQ(table[i].pattern, formula::argumentPattern(kRecords[i].pattern)) << kRecords[i].name;
  }
  // Every id has its description and its syntax line.
  for (int id = 1; id <= formula::kFunctionIdCount; ++id) {
    // Ids start at 1 and are added to the base as they are. Two names can share an id, as typical
    // and typ share 87, so the loop runs over ids and not over records.
    EXPECT_FALSE(app::loadString(formula::kIdsFunctionDescription + id).empty()) << id;
    EXPECT_FALSE(app::loadString(formula::kIdsFunctionSyntax + id).empty()) << id;
  }
  EXPECT_EQ(app::loadString(formula::kIdsFunctionSyntax + 2), "ad()");
}

TEST(FunctionTable, DamagedBlobsAreRefused) {
  std::vector<unsigned char> blob;
  putRecord(blob, "abs", 1, 14, 0);
  std::vector<FunctionTableEntry> table;
  EXPECT_FALSE(formula::decodeFunctionTable(blob.data(), blob.size(), &table)) << "no end record";
  // A missing end record makes the call fail, but the entries read up to there stay in the output,
  // so a caller must go by the return value.
  EXPECT_EQ(table.size(), 1u);
  // One byte short of a 22-byte record. The empty table shows that the entry from the call before
  // has been dropped.
  EXPECT_FALSE(formula::decodeFunctionTable(blob.data(), 21, &table)) << "a cut record";
  EXPECT_TRUE(table.empty());
  putRecord(blob, "odd", 3, 99, 0);
  putRecord(blob, "END", -1, -1, -1);
  ASSERT_TRUE(formula::decodeFunctionTable(blob.data(), blob.size(), &table));
  ASSERT_EQ(table.size(), 2u);
  // An unknown pattern number such as 99 does not make the decoder refuse the table; only its own
  // entry is marked.
  EXPECT_FALSE(table[1].patternKnown);
}

class FunctionLookup : public FormulaTest {};

// Look-up and argument check, seen through the messages: a call that
// passes the check goes on to run.
TEST_F(FunctionLookup, NamesAndArgumentPatterns) {
  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  struct Case {
    const char* line;
    int16_t kind;
    std::string error;  // the start of the message
  };
  // Names match in either letter case, and the name of the end record is not a function. A wrong
  // argument list adds help text to the message after a line break. rsi takes one or two arguments
  // here, but not a third.
  const Case cases[] = {
      {"ABS(close)", ExpKind::Series, ""},
      {"end()", ExpKind::Error, formula::text(formula::kIdsUnknownFunction, "end")},
      {"nosuch(c)", ExpKind::Error, formula::text(formula::kIdsUnknownFunction, "nosuch")},
      {"mov(c, 10)", ExpKind::Error,
       formula::text(formula::kIdsWrongArguments, "mov") + "\r\nMoving average syntax is:\r\nmov(ARRAY, PERIODS, METHOD)"},
      {"numRecs(1)", ExpKind::Error, formula::text(formula::kIdsWrongArguments, "numRecs") + "\r\nNumber of records"},
      {"numRecs()", ExpKind::Series, ""},
      {"sum(close, 5)", ExpKind::Series, ""},
      {"abs(\"text\")", ExpKind::Error, formula::text(formula::kIdsWrongArguments, "abs")},
      // Refused after the first argument was taken (and a number converted).
      {"max(c, \"x\")", ExpKind::Error, formula::text(formula::kIdsWrongArguments, "max")},
      {"if(1, c, \"x\")", ExpKind::Error, formula::text(formula::kIdsWrongArguments, "if")},
      {"rsi(14)", ExpKind::Series, ""},
      {"rsi(14, volume)", ExpKind::Series, ""},
      {"rsi(14, volume, 3)", ExpKind::Error, formula::text(formula::kIdsWrongArguments, "rsi")},
  };
  for (const Case& c : cases) {
    const Outcome o = run(m, c.line);
    EXPECT_EQ(o.kind, c.kind) << c.line << ": " << o.error;
    // Only the start is compared, over the length of the expected text. For an accepted line that
    // length is 0, and the check of the kind decides.
    EXPECT_EQ(o.error.substr(0, c.error.size()), c.error) << c.line;
  }
  // A number where a series is wanted becomes a series of the security's
  // length holding the number.
  const Outcome five = run(m, "sum(5, 10)");
  ASSERT_EQ(five.kind, ExpKind::Series);
  ASSERT_EQ(five.values.size(), 10u);
  // The window of 10 is first full at index 9, where 10 * 5 gives 50; index 8 has only nine values
  // up to it and so holds no result.
  EXPECT_EQ(five.values[8], N);
  EXPECT_EQ(five.values[9], 50.0f);
}

}  // namespace
}  // namespace fmltest
