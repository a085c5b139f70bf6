// The data sheet grid's data: cells read, formatted and entered by kind,
// one-level undo, the row operations, the comma-separated text and the cell
// source.
#include "sheet_kit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/datetext.h"
#include "calendar/datevalue.h"
#include "secdb/security.h"

using namespace sheettest;

namespace {

// Column numbers of the sheet that priceColumns sets up. The tests read the open and close columns
// as decimals, volume and open interest as whole numbers, and column 9 as having no kind.
constexpr int kDate = 0, kOpen = 1, kClose = 4, kVolume = 5, kInterest = 6;

// Values and headings that another object supplies.
class Source : public VObject {
 public:
  // The output is untyped, so the returned kind is what tells the caller how to read the four
  // bytes: as an int32_t for KindWhole, as a float for KindDecimal. The type written and the kind
  // returned have to change together.
  int32_t value(int row, int column, void* out) {
    if (column == 0) {
      const int32_t whole = 1500 + row;
      std::memcpy(out, &whole, sizeof whole);
      return DataSheet::KindWhole;
    }
    // Multiples of 2.25 are exact in a float, so the expected texts carry no rounding: row 0 gives
    // 2.25 and row 1 gives 4.5.
    const float v = 2.25f * static_cast<float>(row + 1);
    std::memcpy(out, &v, sizeof v);
    return DataSheet::KindDecimal;
  }
  // The comma in the second heading is deliberate: it forces writeText to put that heading in
  // quotes.
  void heading(int column, VString* out) { *out = column == 0 ? "Volume" : "EPS, diluted"; }
};

}  // namespace

// Accepted and refused entries run through the same steps. A refused one must return 0, leave the
// cell missing and raise one box; an accepted one must raise none.
TEST(DataSheetCells, EntryAndFormattingFollowTheColumnKind) {
  struct Case {
    const char* what;
    int column;
    const char* text;
    int16_t stored;
    const char* shown;    // in the grid, three decimals
    const char* precise;  // in the editor, six decimals
    unsigned box;         // the stop box's text, 0 for none
  };
  // Two rows rest on float precision. Between 2^26 and 2^27 neighbouring floats lie 8 apart, so
  // -123456789 is kept as -123456792. 9999999 is below 2^24 and so stays exact. The volume
  // 2147483647 has no exact float, its nearest being 2147483648, yet its text must come back
  // unchanged.
  const Case cases[] = {
      {"trailing zeros go", kClose, "12.5000", 1, "12.5", "12.5", 0},
      {"a whole price", kClose, "7", 1, "7", "7", 0},
      {"three places in the grid, six in the editor", kClose, "0.1234", 1, "0.123", "0.1234", 0},
      {"the largest price", kClose, "9999999", 1, "9999999", "9999999", 0},
      {"a price too large", kClose, "10000000", 0, "<missing>", "<missing>", secmaint::kIdsValueTooLarge},
      {"negative prices of any size", kOpen, "-123456789", 1, "-123456792", "-123456792", 0},
      {"volume is whole", kVolume, "1500.9", 1, "1500", "1500", 0},
      {"the largest volume", kVolume, "2147483647", 1, "2147483647", "2147483647", 0},
      {"volume past 32 bits", kVolume, "2147483648", 0, "<missing>", "<missing>", secmaint::kIdsValueTooLarge},
      {"open interest below 32 bits", kInterest, "-2147483649", 0, "<missing>", "<missing>",
       secmaint::kIdsValueTooLarge},
      {"an empty text clears a price", kClose, "", 1, "<missing>", "<missing>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new sheet for each case keeps the value, undo state and modified mark of one case out of
    // the next.
    Sheet s(400, 300);
    s.priceColumns(10);
    // A visible missing text separates a cell without a value from one whose text merely came out
    // empty.
    s.grid->missingText = "<missing>";
    // The cell starts out missing, so a refused entry that still stored something would show up as
    // a number below.
    s.grid->setCellValue(MISSING_VALUE_FLOAT, 2, c.column, 0);
    Boxes boxes;
    EXPECT_EQ(s.grid->enterCellText(c.text, 2, c.column, 1), c.stored);
    EXPECT_EQ(s.text(2, c.column), c.shown);
    EXPECT_EQ(s.text(2, c.column, true), c.precise);
    if (c.box) {
      // This has to be an ASSERT: the lines after it index the first box, which does not exist
      // when the count is 0.
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_TRUE(boxes.said(c.box));
      EXPECT_EQ(boxes.shown[0].style & MB_ICONHAND, MB_ICONHAND);
    } else {
      EXPECT_EQ(boxes.count(), 0u);
    }
  }
}

TEST(DataSheetCells, DecimalCellsReadAsPrintfRoundsThemWithTrailingZerosDropped) {
  // Halfway cases, tiny and large values, signs, and a sweep of bit
  // patterns: three places in the grid, six in the editor, as printf gives
  // them with the trailing zeros and a bare point dropped.
  std::vector<float> values = {0.0f,      -0.0f,      0.0005f,   0.0015f,    0.0025f,     1.0625f,     2.0005f,
                               -0.0004f,  -0.0005f,   0.125f,    1e-7f,      -1e-7f,      9999999.0f,  -123456789.0f,
                               1e9f,      3.4e38f,    -3.4e38f,  1.17549435e-38f, 1.4e-45f, 100.3125f,  0.1f};
  // A fixed seed and a multiply-and-add step give the same sequence on every run, so a failure can
  // be reproduced. The arithmetic is unsigned and wraps at 32 bits by definition.
  uint32_t bits = 0x9E3779B9u;
  for (int i = 0; i < 400; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float v = 0.0f;
    // Copying the bytes reads the integer's bits as a float without breaking the aliasing rules,
    // as a pointer cast would.
    std::memcpy(&v, &bits, sizeof v);
    // Random bits can form NaN, infinity or huge numbers; those are left out. Large finite values
    // are covered by the fixed list above.
    if (std::isfinite(v) && std::fabs(v) < 1e12f) values.push_back(v);
    // Dividing a whole number below 2000000 by 1024 is exact in a float. It also yields true ties
    // at three places: 64 / 1024 = 0.0625 lies exactly between 0.062 and 0.063.
    values.push_back(static_cast<float>(bits % 2000000) / 1024.0f);
  }
  // Builds the expected text. Zeros go first and the point after them: 12.500 becomes 12.5, while
  // 7.000 becomes "7." and then 7. The point stops the loop, so 100.000 keeps its whole part as
  // 100. A sign survives: -0.0004 prints as -0.000 and ends as -0.
  auto printed = [](float v, const char* format) {
    // The longest text comes from -3.4e38 with six places: a sign, 39 digits, the point and 6
    // decimals make 47 characters, which fits.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(v));
    std::string t = buf;
    while (t.size() > 1 && t.back() == '0') t.pop_back();
    if (t.size() > 1 && t.back() == '.') t.pop_back();
    return t;
  };
  Sheet s(400, 300);
  s.priceColumns(3);
  int checked = 0;
  for (float v : values) {
    if (v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT) continue;  // shown as missing
    // The value is set directly because text entry would refuse part of this range: a price of
    // 10000000 is already too large there.
    s.grid->setCellValue(v, 0, kClose, 0);
    ASSERT_EQ(s.text(0, kClose), printed(v, "%1.3f")) << v;
    ASSERT_EQ(s.text(0, kClose, true), printed(v, "%1.6f")) << v;
    ++checked;
  }
  // Guards against a sweep that silently tests little. The fixed list and the scaled values supply
  // 421 entries, so passing 600 needs at least 180 of the random bit patterns to have survived the
  // filter.
  EXPECT_GT(checked, 600);
}

TEST(DataSheetCells, DateAndWholeCellsReadAsPrintfWritesTheirFields) {
  // Dates with and without their times, across years and hours, and whole
  // numbers of either sign, against the same fields put through printf.
  struct When {
    int mo, dy, y, h, mi, s;
  };
  const When dates[] = {{1, 1, 1900, 0, 0, 0},  {12, 31, 1999, 23, 59, 59}, {2, 29, 2000, 9, 5, 7},
                        {7, 4, 2026, 12, 0, 1}, {10, 10, 2099, 18, 30, 45}, {3, 9, 1970, 1, 2, 3}};
  for (int16_t times : {int16_t(0), int16_t(1)}) {
    Sheet s(400, 300);
    s.priceColumns(3);
    s.grid->showTimes = times;
    for (const When& w : dates) {
      // The date is built without a zone, but the expected fields are read back below in the
      // grid's own zone. Expected and shown text therefore start from the same value, and the test
      // holds whatever zone the grid uses.
      const DateValue v = dateValueFromFields(w.mo, w.dy, w.y, w.h, w.mi, w.s, ZONE_NONE);
      s.grid->setCellDate(static_cast<int32_t>(v), 0, kDate, 0);
      int mo = 0, dy = 0, y = 0, h = 0, mi = 0, sec = 0;
      Date(v).getDateTime(mo, dy, y, h, mi, sec, static_cast<TimeZoneCode>(s.grid->zone));
      char want[64];
      if (times)
        std::snprintf(want, sizeof want, "%02d/%02d/%04d %02d:%02d:%02d", mo, dy, y, h, mi, sec);
      else
        std::snprintf(want, sizeof want, "%02d/%02d/%04d", mo, dy, y);
      EXPECT_EQ(s.text(0, kDate), want) << w.y << " " << w.h;
    }
  }
  Sheet s(400, 300);
  s.priceColumns(3);
  // The fractions check that whole cells cut toward zero: 1500.9 gives 1500 and -1500.9 gives
  // -1500. 2147483520 is the largest float below 2^31 and -2147483648 is exactly the lowest 32-bit
  // value, so both ends of the range are reached without overflow.
  for (float v : {0.0f, 7.0f, -7.0f, 1500.9f, -1500.9f, 2147483520.0f, -2147483648.0f, 65536.0f}) {
    s.grid->setCellValue(v, 0, kVolume, 0);
    char want[64];
    std::snprintf(want, sizeof want, "%ld", static_cast<long>(std::trunc(static_cast<double>(v))));
    EXPECT_EQ(s.text(0, kVolume), want) << v;
  }
}

// A float has 24 significant bits and cannot hold every 32-bit date, so a date column keeps two
// arrays, each with 16 bits of the date, which a float holds exactly.
TEST(DataSheetCells, ADateColumnKeepsItsValueInTwoHalves) {
  Sheet s(400, 300);
  s.priceColumns(5);
  EXPECT_EQ(s.grid->setCellDate(MISSING_VALUE, 1, kDate, 0), 1);
  // The missing mark splits like a date: 65535 * 65536 + 33456 = 4294935216, which is -32080 as a
  // signed 32-bit number.
  EXPECT_EQ(s.grid->columnValues(kDate)->valueAt(1), 33456.0f);
  EXPECT_EQ(s.grid->columnHighHalves(kDate)->valueAt(1), 65535.0f);
  int32_t back = 0, kind = 0;
  EXPECT_EQ(s.grid->getCell(&back, 1, kDate, &kind), 1);
  EXPECT_EQ(back, MISSING_VALUE);
  EXPECT_EQ(kind, DataSheet::KindDate);
  // A whole date value survives the halves.
  const DateValue may = dateValueAtNoon(5, 12, 2015);
  s.grid->setCellDate(static_cast<int32_t>(may), 0, kDate, 0);
  uint32_t read = 0;
  // The kind pointer may be null when the caller wants just the value.
  s.grid->getCell(&read, 0, kDate, nullptr);
  EXPECT_EQ(read, may);
  // Four-digit years, in the grid and for the editor.
  EXPECT_EQ(s.text(0, kDate), "05/12/2015");
  EXPECT_EQ(s.text(0, kDate, true), "05/12/2015");
  // Kinds by column; past the defined columns there is none.
  int32_t k = 0;
  float v = 0;
  // The first element spells out the pair type so that the others can be plain braces. Just the
  // kinds are compared; the value read into v is ignored.
  for (auto [column, want] : {std::pair{kOpen, 3}, {kClose, 3}, {kVolume, 2}, {kInterest, 2}, {9, 7}}) {
    s.grid->getCell(&v, 0, column, &k);
    EXPECT_EQ(k, want) << column;
  }
}

// Whether the grid shows times decides how a date text is read: as a date alone, or split into a
// date and a time. Unlike a price, a date is not cleared by an empty text; that entry is refused.
TEST(DataSheetCells, DateTextsAreParsedOrRefusedWithTheDateError) {
  struct Case {
    const char* what;
    int16_t showTimes;
    const char* text;
    int16_t stored;
    // Compared for accepted texts only; refused cases leave it empty.
    const char* shown;
  };
  const Case cases[] = {
      {"a daily date", 0, "05/12/2015", 1, "05/12/2015"},
      {"a daily date with a two-digit year", 0, "05/12/99", 1, "05/12/1999"},
      {"an intraday text is split into date and time", 1, "05/12/99 10:30:00", 1, "05/12/1999 10:30:00"},
      {"blanks between date and time", 1, "05/12/99   10:30:00", 1, "05/12/1999 10:30:00"},
      {"an intraday text must end in a digit or ':'", 1, "05/12/99 10:30:00 pm", 0, ""},
      {"an intraday text without a time", 1, "05/12/99 pm", 0, ""},
      {"an empty text is no date", 0, "", 0, ""},
      {"a text that is no date", 0, "soon", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet s(400, 300, c.showTimes);
    s.priceColumns(4);
    Boxes boxes;
    EXPECT_EQ(s.grid->enterCellText(c.text, 0, kDate, 1), c.stored);
    if (c.stored) {
      EXPECT_EQ(s.text(0, kDate), c.shown);
      EXPECT_EQ(boxes.count(), 0u);
    } else {
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_EQ(boxes.shown[0].style & MB_ICONHAND, MB_ICONHAND);
      // A refused text must not mark the sheet as changed.
      EXPECT_EQ(s.grid->modified, 0);
    }
  }
  // The split gives what the date and the time give apart.
  Sheet s(400, 300, 1);
  s.priceColumns(4);
  s.grid->enterCellText("05/12/99 10:30:00", 0, kDate, 1);
  uint32_t read = 0;
  s.grid->getCell(&read, 0, kDate, nullptr);
  EXPECT_EQ(read, parseDateTimeText("05/12/99", "10:30:00", 0));
}

TEST(DataSheetCells, ACellSourceSuppliesKindsValuesAndHeadings) {
  Sheet s(400, 300);
  Source source;
  // No setColumn call is needed here: kinds, values and headings come from the source.
  s.grid->setGridSize(3, 2);
  s.grid->setCellSource(&source, &Source::heading, &Source::value);
  int32_t kind = 0;
  float v = 0;
  EXPECT_EQ(s.grid->getCell(&v, 0, 0, &kind), 1);
  EXPECT_EQ(kind, DataSheet::KindWhole);
  // The source wrote the integer 1500, but getCell hands out the float 1500. It converts according
  // to the returned kind; the raw bits read as a float would be about 2.1e-42.
  EXPECT_EQ(v, 1500.0f);
  EXPECT_EQ(s.text(0, 0), "1500");
  EXPECT_EQ(s.text(1, 1), "4.5");
}

// Undo swaps the cell with the one remembered value, so a second undo acts as a redo: 10 is edited
// to 12.5, goes back to 10, then returns to 12.5.
TEST(DataSheetUndo, TwoUndosLeaveTheCellAsAfterTheEdit) {
  Sheet s(400, 300);
  s.priceColumns(10);
  // The last argument 0 sets the starting value without recording an undo; the entry on the next
  // line passes 1 and becomes the edit that undo reverses.
  s.grid->setCellValue(10.0f, 3, kClose, 0);
  s.grid->enterCellText("12.5", 3, kClose, 1);
  EXPECT_EQ(s.grid->undoKind, DataSheet::UndoValue);
  EXPECT_EQ(s.grid->undo(), 1);
  EXPECT_EQ(s.value(3, kClose), 10.0f);
  EXPECT_EQ(s.grid->undo(), 1);
  EXPECT_EQ(s.value(3, kClose), 12.5f);
  EXPECT_EQ(s.grid->currentRow, 3);
  EXPECT_EQ(s.grid->currentColumn, kClose);
  // A cleared cell is undo kind 2 and comes back the same way; dates too.
  s.grid->setCellValue(MISSING_VALUE_FLOAT, 3, kClose, 1);
  EXPECT_EQ(s.grid->undoKind, DataSheet::UndoCleared);
  s.grid->undo();
  EXPECT_EQ(s.value(3, kClose), 12.5f);
  const DateValue may = dateValueAtNoon(5, 12, 2015);
  // A starting date set without an undo record, so that the undo after the entry has to bring back
  // this date, both halves of it.
  s.grid->setCellDate(static_cast<int32_t>(may), 0, kDate, 0);
  s.grid->enterCellText("06/01/2016", 0, kDate, 1);
  s.grid->undo();
  EXPECT_EQ(s.text(0, kDate), "05/12/2015");
}

TEST(DataSheetRows, RowOperationsKeepRowsWithDataAndUndoAtTheEndOnly) {
  Sheet s(400, 300);
  s.priceColumns(5);
  const DateValue first = dateValueAtNoon(1, 2, 2024);
  for (int r = 0; r < 5; ++r) {
    // Dates count seconds, so adding 86400 per row gives five consecutive days. The closes run
    // from 10 to 14, which lets later checks tell which row a value came from.
    s.grid->setCellDate(static_cast<int32_t>(first + 86400u * r), r, kDate, 0);
    s.grid->setCellValue(10.0f + r, r, kClose, 0);
  }
  ASSERT_EQ(s.grid->rowsWithData, 5);

  // Appending: undo restores the extent and cannot be redone.
  s.grid->modified = 0;
  s.grid->appendRows(3);
  EXPECT_EQ(s.grid->gridRows, 8);
  EXPECT_EQ(s.grid->modified, 1);
  // Unlike a cell edit, which returns 1 because it can be redone, undoing an append returns 0 and
  // leaves nothing remembered. The second call must therefore change nothing.
  EXPECT_EQ(s.grid->undo(), 0);
  EXPECT_EQ(s.grid->gridRows, 5);
  EXPECT_EQ(s.grid->undoKind, DataSheet::UndoNothing);
  EXPECT_EQ(s.grid->undo(), 0);
  EXPECT_EQ(s.grid->gridRows, 5);
  // The current cell ends on row 4, the last of the five restored rows, in the open interest
  // column.
  EXPECT_EQ(s.grid->currentRow, 4);
  EXPECT_EQ(s.grid->currentColumn, 6);

  // Removing at the end and undoing shows the values again.
  s.grid->removeLastRows(2);
  EXPECT_EQ(s.grid->gridRows, 3);
  s.grid->undo();
  EXPECT_EQ(s.grid->gridRows, 5);
  // Row 4 held 10 + 4 = 14, and that value has to survive being cut off by removeLastRows.
  EXPECT_EQ(s.text(4, kClose), "14");

  // Leading rows: every column moves, both date halves with it.
  s.grid->protectedRows = 4;
  s.grid->insertLeadingRows(2);
  EXPECT_EQ(s.grid->gridRows, 7);
  EXPECT_EQ(s.grid->protectedRows, 0);
  EXPECT_EQ(s.grid->protectedRowsChanged, 1);
  EXPECT_EQ(s.grid->undoKind, DataSheet::UndoNothing);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(s.value(r, kClose), MISSING_VALUE_FLOAT);
    int32_t d = 0;
    s.grid->getCell(&d, r, kDate, nullptr);
    EXPECT_EQ(d, MISSING_VALUE);
  }
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(s.value(r + 2, kClose), 10.0f + r);
    uint32_t d = 0;
    s.grid->getCell(&d, r + 2, kDate, nullptr);
    EXPECT_EQ(d, first + 86400u * r);
  }
  // Takes away the two empty rows and the first row with data, so 7 - 3 = 4 rows remain and the
  // close of 11 moves to the top.
  s.grid->removeLeadingRows(3);
  EXPECT_EQ(s.grid->gridRows, 4);
  EXPECT_EQ(s.value(0, kClose), 11.0f);
  // The count still stands at 5 although four rows are left: inserting and removing leading rows
  // does not adjust it.
  EXPECT_EQ(s.grid->rowsWithData, 5);
}

// Covers the quoting rules: a heading with a comma or a quote is enclosed in quotes, and quotes
// inside it are doubled. Each line, the last included, ends in a carriage return and line feed.
TEST(DataSheetText, WriteTextGivesHeadingsThenOneLinePerRow) {
  Sheet s(400, 300);
  s.grid->setGridSize(2, 4);
  // A null security defines the column without loading anything into it; the cells are filled by
  // hand below.
  s.grid->setColumn(nullptr, 'D', 0, "Date", 0);
  s.grid->setColumn(nullptr, 'C', 1, "Close", 0);
  s.grid->setColumn(nullptr, 'F', 2, "EPS, diluted", 0);
  s.grid->setColumn(nullptr, 'F', 3, "The \"best\" guess", 0);
  s.grid->setCellDate(static_cast<int32_t>(dateValueAtNoon(5, 12, 2015)), 0, 0, 0);
  s.grid->setCellDate(static_cast<int32_t>(dateValueAtNoon(5, 13, 2015)), 1, 0, 0);
  s.grid->setCellValue(12.5f, 0, 1, 0);  // row 1 has no close
  s.grid->setCellValue(0.1234f, 0, 2, 0);
  s.grid->setCellValue(1.0f, 1, 2, 0);
  VString out;
  EXPECT_EQ(s.grid->writeText(out), 1);
  EXPECT_EQ(out.str(),
            "Date,Close,\"EPS, diluted\",\"The \"\"best\"\" guess\"\r\n"
            "05/12/2015,12.5,0.123,\r\n"
            "05/13/2015,,1,\r\n");
  // Missing cells are written as nothing between the commas, but the grid's own missing text must
  // still be the resource string afterwards.
  EXPECT_EQ(s.grid->missingText.str(), app::idText(secmaint::kIdsMissingText));
}

TEST(DataSheetText, WriteTextTakesTheCellSourcesHeadings) {
  Sheet s(400, 300);
  Source source;
  s.grid->setGridSize(1, 2);
  s.grid->setCellSource(&source, &Source::heading, &Source::value);
  VString out;
  s.grid->writeText(out);
  EXPECT_EQ(out.str(), "Volume,\"EPS, diluted\"\r\n1500,2.25\r\n");
}

TEST(DataSheetColumns, ColumnsLoadFromASecurity) {
  Security sec;
  sec.storedPeriod = sec.period = MASK_WEEKDAYS;
  for (int d = 2; d <= 4; ++d) {
    PriceRecord r;
    r.date = dateValueAtNoon(1, d, 2024);
    r.close = 10.0f + d;
    r.volume = 1000 * d;
    // Writing at index recordCount appends. The records become rows 0 to 2 with closes 12, 13, 14
    // and volumes 2000, 3000, 4000, which the texts below pick from.
    sec.putRec(sec.recordCount, r);
  }
  Sheet s(400, 300);
  s.grid->setGridSize(3, 3);
  s.grid->setColumn(&sec, 'D', 0, "Date", 0);
  s.grid->setColumn(&sec, 'C', 1, "Close", 0);
  s.grid->setColumn(&sec, 'V', 2, "Volume", 0);
  EXPECT_EQ(s.grid->rowsWithData, 3);
  EXPECT_EQ(s.grid->columnsDefined, 3);
  EXPECT_EQ(s.text(0, 0), "01/02/2024");
  EXPECT_EQ(s.text(2, 1), "14");
  EXPECT_EQ(s.text(1, 2), "3000");
  EXPECT_EQ(s.grid->columnHeading(1)->str(), "Close");
  // Past the defined columns there is no heading object, so callers have to check for null before
  // using the result.
  EXPECT_EQ(s.grid->columnHeading(5), nullptr);
}

TEST(DataSheetRecords, TheClassRecordsMakeBothWithoutWindows) {
  struct Case {
    const char* name;
    VClass* record;
    VObject* (*make)();
  };
  for (const Case& c : {Case{"DataSheet", DataSheetCls, &DataSheet::makeObject},
                        Case{"SheetEditLine", SheetEditLineCls, &SheetEditLine::makeObject}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.record, nullptr);
    VObject* made = c.make();
    ASSERT_NE(made, nullptr);
    // The object must report the very same class record, compared by address and not just by name.
    EXPECT_EQ(made->iam(), c.record);
    EXPECT_STREQ(made->className(), c.name);
    auto* window = dynamic_cast<VWindow*>(made);
    ASSERT_NE(window, nullptr);
    // Making the object does not create its window; the handle stays null until then.
    EXPECT_EQ(window->hwnd(), nullptr);
    made->free();
  }
}

TEST(DataSheetCells, TheRowsHoldingValuesFollowEditsAndMovedRows) {
  Sheet s(400, 300);
  s.grid->setGridSize(200, 8);
  s.grid->setColumn(nullptr, 'F', 7, "EPS", 0);
  for (int row = 0; row < 200; ++row) s.grid->setCellValue(MISSING_VALUE_FLOAT, row, 7, 0);
  s.grid->setCellValue(1.5f, 3, 7, 0);
  s.grid->setCellValue(NO_RESULT_VALUE_FLOAT, 40, 7, 0);  // the second "no value" mark
  s.grid->setCellValue(2.5f, 150, 7, 0);
  std::vector<int32_t> rows;
  s.grid->rowsHoldingValues(7, rows);
  EXPECT_EQ(rows, (std::vector<int32_t>{3, 150}));
  // Remembered blocks: an edit in a block without a value is seen, a
  // cleared cell goes, a value beyond the column's end comes.
  s.grid->setCellValue(7.0f, 90, 7, 0);
  s.grid->setCellValue(MISSING_VALUE_FLOAT, 3, 7, 1);
  // Zero counts as a value and not as an absence, and row 230 lies beyond the 200 rows of the
  // grid, yet it has to be listed.
  s.grid->setCellValue(0.0f, 230, 7, 0);
  s.grid->rowsHoldingValues(7, rows);
  EXPECT_EQ(rows, (std::vector<int32_t>{90, 150, 230}));
  // Leading rows move every value down.
  s.grid->insertLeadingRows(20);
  s.grid->rowsHoldingValues(7, rows);
  EXPECT_EQ(rows, (std::vector<int32_t>{110, 170, 250}));
  // The clearing of row 3 was recorded for undo, but insertLeadingRows dropped that record.
  // Otherwise the 1.5 would come back here.
  s.grid->undo();
  s.grid->rowsHoldingValues(7, rows);
  EXPECT_EQ(rows, (std::vector<int32_t>{110, 170, 250})) << "a row move cannot be undone";
  // A column without values holds none.
  s.grid->rowsHoldingValues(5, rows);
  EXPECT_TRUE(rows.empty());
}

TEST(DataSheetColumns, AFundamentalColumnKeepsOnlyItsValuesWhereTheSecurityPlacesThem) {
  Security sec;
  sec.storedPeriod = sec.period = MASK_WEEKDAYS;
  // The records become rows 0 to 6. The 4th is row 2 without a close, the 5th is row 3, and the
  // 8th, a Monday, is row 4.
  for (int d : {2, 3, 4, 5, 8, 9, 10}) {
    PriceRecord r;
    r.date = dateValueAtNoon(1, d, 2024);
    r.close = d == 4 ? MISSING_VALUE_FLOAT : 10.0f + d;  // the 4th is an empty record
    sec.putRec(sec.recordCount, r);
  }
  // On a record, on the empty record (goes to the next with a close, which
  // has its own: the later stays), on a Saturday (filed under Monday).
  for (auto [day, value] :
       std::vector<std::pair<int, float>>{{2, 1.5f}, {4, 2.5f}, {5, 2.75f}, {6, 3.5f}, {9, 4.0f}}) {
    const Date at(dateValueAtNoon(1, day, 2024));
    sec.putFundamentalAt(&at, "EPS", value, nullptr);
  }
  const Date tenth(dateValueAtNoon(1, 10, 2024));
  sec.putFundamentalAt(&tenth, "EPS", 5.0f, nullptr);
  sec.putFundamentalAt(&tenth, "EPS", 6.0f, nullptr);
  // The places depend on the security and not on a field, so they can be worked out once and
  // passed to setColumn. With a null pointer the column must find the same places itself; both
  // ways run below.
  const std::vector<int32_t> places = DataArray::fundamentalPlaces(&sec);
  // The dense array is the reference: the compact column must give the same value at every row,
  // missing ones included. The lower-case name also checks that letter case does not matter.
  DataArray dense;
  ASSERT_EQ(dense.loadFundamental(&sec, "eps"), 1);
  for (const std::vector<int32_t>* given : {static_cast<const std::vector<int32_t>*>(nullptr), &places}) {
    SCOPED_TRACE(given ? "places given" : "places found");
    Sheet s(400, 300);
    s.grid->setGridSize(sec.recordCount, 2);
    s.grid->setColumn(&sec, 'D', 0, "Date", 0);
    EXPECT_EQ(s.grid->setColumn(&sec, 'F', 1, "eps", 0, given), 1);
    EXPECT_EQ(s.grid->columnValues(1), nullptr) << "no dense array";
    for (int32_t row = 0; row < sec.recordCount; ++row) {
      float v = 0;
      s.grid->getCell(&v, row, 1, nullptr);
      EXPECT_EQ(v, dense.valueAt(row)) << row;
    }
    std::vector<int32_t> rows;
    s.grid->rowsHoldingValues(1, rows);
    // Rows 1 and 2 hold nothing. The 2.5 filed on the empty 4th moves on to row 3, where the 2.75
    // of the 5th wins, and the Saturday's 3.5 lands in row 4.
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 3, 4, 5, 6}));
    EXPECT_EQ(s.text(3, 1), "2.75");
  }
  // The date field and a name the security lacks load nothing.
  Sheet s(400, 300);
  s.grid->setGridSize(sec.recordCount, 2);
  EXPECT_EQ(s.grid->setColumn(&sec, 'F', 1, "fundamental_date", 0, &places), 0);
  EXPECT_EQ(s.grid->setColumn(&sec, 'F', 1, "SALES", 0, &places), 0);
  std::vector<int32_t> rows;
  s.grid->rowsHoldingValues(1, rows);
  EXPECT_TRUE(rows.empty());
}

TEST(DataSheetColumns, AFundamentalColumnTakesEditsUndoAndMovedRows) {
  Sheet s(400, 300);
  s.grid->setGridSize(100000, 2);
  s.grid->setColumn(nullptr, 'F', 1, "EPS", 0);
  s.grid->missingText = "-";
  // Lists the held values as row=text in the order valuesHeld returns them, so one comparison
  // checks rows, values and order together.
  auto held = [&] {
    std::vector<RecordValue> out;
    s.grid->valuesHeld(1, out);
    std::string text;
    for (const RecordValue& v : out) text += std::to_string(v.record) + "=" + s.text(v.record, 1) + " ";
    return text;
  };
  // The rows are entered out of order, 50 before 7, but must be listed in ascending order.
  EXPECT_EQ(s.grid->enterCellText("2.5", 50, 1, 1), 1);
  EXPECT_EQ(s.grid->enterCellText("1", 7, 1, 1), 1);
  EXPECT_EQ(s.grid->enterCellText("3", 99999, 1, 1), 1);
  EXPECT_EQ(held(), "7=1 50=2.5 99999=3 ");
  EXPECT_EQ(s.text(8, 1), "-");
  EXPECT_EQ(s.grid->enterCellText("4", 50, 1, 1), 1);
  EXPECT_EQ(held(), "7=1 50=4 99999=3 ");
  s.grid->undo();
  EXPECT_EQ(held(), "7=1 50=2.5 99999=3 ");
  EXPECT_EQ(s.grid->enterCellText("", 7, 1, 1), 1) << "an empty text clears";
  // This clearing passes 0 and is not recorded, so the undo below reverses the earlier clearing of
  // row 7 and row 99999 stays empty.
  s.grid->setCellValue(NO_RESULT_VALUE_FLOAT, 99999, 1, 0);
  EXPECT_EQ(held(), "50=2.5 ");
  s.grid->undo();
  EXPECT_EQ(held(), "7=1 50=2.5 ") << "the undo puts back the cleared value";
  EXPECT_EQ(s.grid->setCellDate(int32_t(dateValueAtNoon(1, 2, 2024)), 7, 1, 0), 0) << "no dates in it";
  s.grid->insertLeadingRows(10);
  EXPECT_EQ(held(), "17=1 60=2.5 ");
  // Row 17 would move to -3 and is dropped, while row 60 moves to 40.
  s.grid->removeLeadingRows(20);
  EXPECT_EQ(held(), "40=2.5 ") << "a value moved above the first row goes";
  // A hundred thousand rows with one value hold bytes for the value only.
  EXPECT_LT(s.grid->cellBytes(), 1000u);
}

// The one-row function dateOfHalves is the reference, and the many-row function must agree with it
// for any halves, including those a grid would not write itself.
TEST(DataSheetCells, DatesOfManyRowsAreWhatEachRowsHalvesGive) {
  // Halves as the grid writes them, the two marks, and halves only the
  // one-row reading takes right: negative, past 16 bits, fractions.
  const std::vector<std::pair<float, float>> halves = {
      {33456.0f, 65535.0f}, {0.0f, 0.0f}, {MISSING_VALUE_FLOAT, 5.0f}, {5.0f, NO_RESULT_VALUE_FLOAT},
      {-1.0f, 100.0f},      {70000.0f, 2.0f}, {12.75f, 3.5f}, {65535.5f, 1.0f}, {4.0f, -3.0f}};
  // Blocks holding only halves within 16 bits (fractions among them) as well.
  const std::vector<std::pair<float, float>> within = {halves[0], halves[1], halves[6], halves[7]};
  for (const auto* odd : {&halves, &within}) {
    // 9 and 2051 are odd, so a loop working in even-sized blocks has rows left over at the end;
    // 1024 divides evenly into blocks of a smaller power of two.
    for (int32_t rows : {9, 1024, 2051}) {
      SCOPED_TRACE(rows);
      std::vector<float> low(static_cast<size_t>(rows)), high(static_cast<size_t>(rows));
      for (int32_t i = 0; i < rows; ++i) {
        // The odd halves now and then, in full blocks and in the last part.
        const auto& h = i % 97 == 0 || i >= rows - 9 ? (*odd)[size_t(i) % odd->size()] : halves[0];
        // Multiples of 97 keep their halves untouched, so exact marks stay exact there. Elsewhere
        // the low half varies by up to 999: 33456 + 999 = 34455, still within 16 bits.
        low[size_t(i)] = h.first + (i % 97 ? float(i % 1000) : 0.0f);
        high[size_t(i)] = h.second;
      }
      std::vector<uint32_t> dates(static_cast<size_t>(rows));
      DataSheet::datesOfHalves(low.data(), high.data(), rows, dates.data());
      for (int32_t i = 0; i < rows; ++i)
        ASSERT_EQ(dates[size_t(i)], DataSheet::dateOfHalves(low[size_t(i)], high[size_t(i)])) << i;
    }
  }
}
