// The spreadsheet's cell store on its own: range texts, numbers as written
// and as typed, number formats, sheet names the control gives.
#include "platform/controls/grid/cellstore.h"

#include <gtest/gtest.h>

namespace {

// A range is first row, first column, last row, last column, so "B2:D5" is {2, 2, 5, 4}. A pair of
// -1 stands for all rows or all columns.
TEST(CellStore, RangeTextsReadAndWrite) {
  struct Case {
    const char* text;
    bool ok;
    vcf::Range range;
    const char* written;  // null: as read
  };
  // Columns count in letters: AA is 26 + 1 = 27 and ZZ is 26 * 26 + 26 = 702, the last that
  // parses. "1:16384" names every row, so its rows become -1 as well and the range is the whole
  // sheet.
  const Case cases[] = {
      {"B2:D5", true, {2, 2, 5, 4}, nullptr},   {"c7", true, {7, 3, 7, 3}, "C7"},
      {" A1 ", true, {1, 1, 1, 1}, "A1"},      {"2:5", true, {2, -1, 5, -1}, nullptr},
      {"B:AA", true, {-1, 2, -1, 27}, nullptr}, {"1:16384", true, {-1, -1, -1, -1}, nullptr},
      {"ZZ16384", true, {16384, 702, 16384, 702}, nullptr},
      {"A0", false, {}, nullptr},              {"D5:B2", false, {}, nullptr},
      {"5:2", false, {}, nullptr},             {"AAA1", false, {}, nullptr},
      {"A1:B2:C3", false, {}, nullptr},        {"", false, {}, nullptr},
      {"A16385", false, {}, nullptr},          {"1:2x", false, {}, nullptr},
  };
  for (const Case& c : cases) {
    vcf::Range r;
    ASSERT_EQ(vcf::parseRange(c.text, &r), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(r, c.range) << c.text;
    EXPECT_EQ(vcf::rangeText(r), c.written ? c.written : c.text);
  }
}

TEST(CellStore, NumbersAsWrittenAndAsTyped) {
  struct Case {
    const char* text;
    bool typed;
    bool number;
    double value;
  };
  const Case cases[] = {
      {"12.5", false, true, 12.5},   {" -3 ", false, true, -3},   {"1e3", false, true, 1000},
      {"0x10", false, false, 0},     {"inf", false, false, 0},    {"12 1/4", false, false, 0},
      {"12 1/4", true, true, 12.25}, {"-3 3/8", true, true, -3.375}, {"40/3", true, true, 40.0 / 3},
      {"IBM", true, false, 0},       {"1/0", true, false, 0},     {"", true, false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(vcf::readNumber(c.text, c.typed, &v), c.number) << c.text;
    if (c.number) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // A month and a day typed: a date of this year that "mm/dd" shows back.
  double date = 0;
  // "40/3" above is a quotient, while this text of the same shape has to become a date; read as 3
  // divided by 8 it would not show as "03/08".
  ASSERT_TRUE(vcf::readNumber("03/08", true, &date));
  EXPECT_EQ(vcf::formatNumber(date, "mm/dd"), "03/08");
}

TEST(CellStore, NumberFormats) {
  EXPECT_EQ(vcf::formatNumber(2.5, "0"), "2");  // to even, as printf rounds
  // 2.5 and the 101.125 below are exact in binary, so both are true ties and go to the even digit:
  // 2 and 101.12.
  EXPECT_EQ(vcf::formatNumber(101.125, "0.00"), "101.12");
  EXPECT_EQ(vcf::formatNumber(-0.5, "0.000"), "-0.500");
  EXPECT_EQ(vcf::formatNumber(1.23456, "0.0000"), "1.2346");
  EXPECT_EQ(vcf::formatNumber(0.1, ""), "0.1");
}

TEST(CellStore, NewSheetsTakeTheNextUnusedName) {
  vcf::Book b;
  ASSERT_EQ(b.setSheetName(1, "Sheet2"), vcf::Status::Ok);
  // Two sheets go in before sheet 1, so the sheet named above moves from 1 to 3, and the current
  // number moves with it.
  ASSERT_EQ(b.insertSheets(1, 2), vcf::Status::Ok);
  std::string a, c;
  b.sheetName(1, &a);
  b.sheetName(2, &c);
  EXPECT_EQ(a, "Sheet3") << "Sheet2 is taken";
  EXPECT_EQ(c, "Sheet4");
  EXPECT_EQ(b.current(), 3) << "the current sheet stays the same sheet";
  EXPECT_EQ(b.setSheetName(2, "  "), vcf::Status::BadValue);
  EXPECT_EQ(b.deleteSheets(1, 3), vcf::Status::BadIndex) << "one sheet must stay";
  // The deleted sheet is the current one and the last, so the current number falls back to 2, the
  // last that remains.
  ASSERT_EQ(b.deleteSheets(3, 1), vcf::Status::Ok);
  EXPECT_EQ(b.current(), 2);
}

TEST(CellStore, RangesInsideColumnsMoveOnlyThoseColumns) {
  vcf::Book b;
  // The text tells where a cell started: "42" is row 4, column 2, so a moved cell can be
  // recognised.
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 3; ++c) b.setText(r, c, std::to_string(r * 10 + c));
  // Rows 2-3 of column 2 go; column 2 moves up two, the others stay.
  ASSERT_EQ(b.deleteRange(vcf::Range{2, 2, 3, 2}, 2), vcf::Status::Ok);
  // Row 4 less the two deleted rows is row 2; the rows left free below read as empty.
  EXPECT_EQ(b.shownText(2, 2), "42");
  EXPECT_EQ(b.shownText(3, 2), "");
  EXPECT_EQ(b.shownText(2, 1), "21");
  EXPECT_EQ(b.shownText(4, 3), "43");
  // And back in: one row opened at 1 in columns 1-2.
  ASSERT_EQ(b.insertRange(vcf::Range{1, 1, 1, 2}, 2), vcf::Status::Ok);
  EXPECT_EQ(b.shownText(1, 1), "");
  EXPECT_EQ(b.shownText(2, 1), "11");
  EXPECT_EQ(b.shownText(5, 1), "41");
  // "42" stood in row 2 after the delete and moves down one. Column 3 lies outside the range, so
  // "13" keeps its row, and column 1 alone stretches the sheet to row 5.
  EXPECT_EQ(b.shownText(3, 2), "42");
  EXPECT_EQ(b.shownText(1, 3), "13");
  EXPECT_EQ(b.lastRow(), 5);
  EXPECT_EQ(b.insertRange(vcf::Range{1, 1, 1, 2}, 1), vcf::Status::BadValue) << "only rows moving down";
}

}  // namespace
