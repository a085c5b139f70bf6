#pragma once
// The cell store of the spreadsheet control VCF132 (vcf132.h): a book of
// sheets, each a grid of cells with texts, numbers and formats, the column
// and row sizes, the selection and the active cell. No windows here: the
// control draws what this holds, and the benchmark writes into it straight.
//
// Rows and columns are 1-based; in a range, -1 for the rows means whole
// columns and -1 for the columns whole rows (both: the whole sheet). A
// range is resolved against the sheet's bounds (kMaxRows rows, columnCount
// columns) before use; a range whose ends are out of order or past the end
// is refused (Status::BadIndex) and changes nothing.
//
// Formats are kept per cell, per whole row, per whole column and per sheet;
// a cell's format is the first of those that exists. Setting an attribute
// on whole rows (or columns) also sets it on the cells of those rows that
// have formats of their own, so what was set last wins, as a user expects.
//
// Texts: a cell holds what was written and, when that reads as a number,
// the number. Plain text (setText) is a number only when it is a decimal
// number as written; entry text (setEntry) is read as the user would type
// it, so "12 1/4", "0 3/8", "40/3" and "12/15" (a date: month/day of the
// current year, when the pair can be one) are numbers too. A number shows in its cell's number format ("0",
// "0.00", "0.000", "0.0000", "mm/dd"); without one the text as written.
#include <cstdint>
#include <string>
#include <vector>

namespace vcf {

constexpr int kMaxRows = 16384;
constexpr int kMaxColumns = 702;  // "A" to "ZZ"
constexpr int kDefaultColumns = 100;
constexpr int kDefaultColumnWidth = 1440;  // twips: 96 pixels
constexpr int kDefaultRowHeight = 255;     // twips: 17 pixels
constexpr int kTwipsPerPixel = 15;          // at 96 dots per inch

using Colour = uint32_t;  // 0x00BBGGRR

enum class Status { Ok, BadIndex, BadValue };

struct Format {
  std::string font = "MS Sans Serif";
  int size = 8;  // points
  bool bold = false;
  bool italic = false;
  Colour text = 0;
  short pattern = 0;  // 0 none, 1 solid
  Colour fore = 0xFFFFFF;
  Colour back = 0xFFFFFF;
  short align = 1;  // 1 general (numbers right, texts left), 2 left, 3 centre, 4 right
  std::string number;  // "" general
  // Borders: left, right, top, bottom; style 0 none, 1 thin, 2 thick; each
  // with its colour.
  short border[4] = {0, 0, 0, 0};
  Colour borderColour[4] = {0, 0, 0, 0};
  bool operator==(const Format&) const = default;
};

struct Cell {
  std::string text;  // as written
  double value = 0;
  bool numeric = false;
  int format = -1;  // into Sheet::formats; -1: the row's, column's or sheet's
  bool empty() const { return text.empty(); }
};

struct Range {
  int r1 = 1, c1 = 1, r2 = 1, c2 = 1;  // as given, -1 kept
  bool wholeRows() const { return c1 == -1; }
  bool wholeColumns() const { return r1 == -1; }
  bool operator==(const Range&) const = default;
};

struct Sheet {
  struct Row {
    std::vector<Cell> cells;  // as far as used
    int format = -1;
    int height = -1;  // twips; -1 the default
  };
  struct Column {
    int format = -1;
    int width = -1;  // twips; -1 the default
    std::string header;
  };
  std::string name;
  std::vector<Row> rows;        // as far as used
  std::vector<Column> columns;  // as far as used
  std::vector<Format> formats;  // cells', rows' and columns' formats
  Format base;                  // the sheet's
  int columnCount = kDefaultColumns;
  int defaultHeight = kDefaultRowHeight;
  Range selection{1, 1, 1, 1};
  int activeRow = 1, activeColumn = 1;
  int topRow = 1, leftColumn = 1;  // the first row and column shown
};

// A range resolved to bounds: whole rows run over every column and so on.
struct Box {
  int r1, c1, r2, c2;
  bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
};

class Book {
 public:
  Book();

  // ----- Sheets (1-based) ---------------------------------------------------
  int sheetCount() const { return static_cast<int>(sheets_.size()); }
  int current() const { return current_; }
  Status setCurrent(int sheet);
  Sheet& sheet() { return sheets_[current_ - 1]; }
  const Sheet& sheet() const { return sheets_[current_ - 1]; }
  Sheet* sheetAt(int sheet);  // null when out of range
  // count new sheets named "Sheet<n>" (the next unused n) before `before`
  // (sheetCount() + 1 appends); the current sheet stays the same sheet.
  Status insertSheets(int before, int count);
  // Refused when it would leave no sheet.
  Status deleteSheets(int first, int count);
  Status sheetName(int sheet, std::string* name) const;
  Status setSheetName(int sheet, const std::string& name);

  // ----- Cells of the current sheet -----------------------------------------
  Status check(int row, int column) const;
  Status resolve(const Range& range, Box* box) const;
  const Cell* cell(int row, int column) const;  // null when never written
  Status setText(int row, int column, const std::string& text);
  Status setEntry(int row, int column, const std::string& text);
  // What the cell shows: its number in its number format, or its text.
  std::string shownText(int row, int column) const;
  const Format& formatOf(int row, int column) const;
  // The last row and column holding a text (0 when none).
  int lastRow() const;
  int lastColumn() const;

  // Formats of a range: fn changes one Format.
  template <class Fn>
  Status format(const Range& range, Fn&& fn);
  // Every sheet's base font (the default font).
  void setDefaultFont(const std::string& name, int size);

  // kind 1 everything, 2 formats, 3 values.
  Status clear(const Range& range, int kind);
  // Rows move down (insert) or up (delete) inside the range's columns;
  // whole rows take their formats and heights with them. Only kind 2.
  Status insertRange(const Range& range, int kind);
  Status deleteRange(const Range& range, int kind);
  // Rows of the range ordered by up to three keys: column numbers, negative
  // for descending, 0 for none. Numbers before texts, texts without case,
  // empty cells last; rows that compare equal keep their order.
  Status sortRows(const Range& range, const int keys[3]);

  // ----- Column and row sizes (twips) ---------------------------------------
  int columnWidth(int column) const;
  Status setColumnWidth(int column, int twips);
  int rowHeight(int row) const;
  Status setRowHeights(int r1, int r2, int twips);
  Status setHeader(int column, const std::string& text);
  std::string header(int column) const;  // the header text, or the column's letters
  Status setColumnCount(int n);

  // ----- Selection ---------------------------------------------------------
  Status select(const Range& range);
  Status setActive(int row, int column);
  // The selection as the cells show them: tab between cells, CR LF after rows.
  std::string selectionText() const;

  // The formats the cells use (for the benchmark's comparison and tests).
  std::vector<Sheet>& sheets() { return sheets_; }

 private:
  Cell& cellAt(int row, int column);  // made when missing
  Status write(int row, int column, const std::string& text, bool entry);
  int formatIndexFor(Sheet& s, int row, int column);
  std::vector<Sheet> sheets_;
  int current_ = 1;
  int nextSheetNumber_ = 1;
};

// Column letters: 1 "A", 27 "AA"; 0 for letters that are not a column.
std::string columnLetters(int column);
int columnNumber(const std::string& letters);
// "B2", "B2:D5", "2:5" (whole rows), "B:D" (whole columns), "1:16384" (the
// whole sheet, rows 1 to kMaxRows); false for text that is not a range.
std::string rangeText(const Range& range);
bool parseRange(const std::string& text, Range* range);
// The number a text stands for: plain (a decimal number) or as typed
// (fractions and month/day dates too).
bool readNumber(const std::string& text, bool asTyped, double* value);
std::string formatNumber(double value, const std::string& format);

template <class Fn>
Status Book::format(const Range& range, Fn&& fn) {
  Box b;
  if (Status st = resolve(range, &b); st != Status::Ok) return st;
  Sheet& s = sheet();
  auto own = [&](int& index, const Format& from) {
    if (index < 0) {
      s.formats.push_back(from);
      index = static_cast<int>(s.formats.size()) - 1;
    }
    fn(s.formats[index]);
  };
  if (range.wholeRows() && range.wholeColumns()) {
    fn(s.base);
    for (Format& f : s.formats) fn(f);
    return Status::Ok;
  }
  if (range.wholeRows()) {
    if (static_cast<int>(s.rows.size()) < b.r2) s.rows.resize(b.r2);
    for (int r = b.r1; r <= b.r2; ++r) {
      Sheet::Row& row = s.rows[r - 1];
      // The cells of columns with formats of their own get it too.
      for (int c = 1; c <= static_cast<int>(s.columns.size()); ++c)
        if (s.columns[c - 1].format >= 0) formatIndexFor(s, r, c);
      own(row.format, formatOf(r, 0));
      for (Cell& cl : row.cells)
        if (cl.format >= 0) fn(s.formats[cl.format]);
    }
    return Status::Ok;
  }
  if (range.wholeColumns()) {
    if (static_cast<int>(s.columns.size()) < b.c2) s.columns.resize(b.c2);
    for (int c = b.c1; c <= b.c2; ++c) {
      for (int r = 1; r <= static_cast<int>(s.rows.size()); ++r)
        if (s.rows[r - 1].format >= 0) formatIndexFor(s, r, c);
      own(s.columns[c - 1].format, formatOf(0, c));
      for (Sheet::Row& row : s.rows)
        if (c <= static_cast<int>(row.cells.size()) && row.cells[c - 1].format >= 0) fn(s.formats[row.cells[c - 1].format]);
    }
    return Status::Ok;
  }
  for (int r = b.r1; r <= b.r2; ++r)
    for (int c = b.c1; c <= b.c2; ++c) fn(s.formats[formatIndexFor(s, r, c)]);
  return Status::Ok;
}

}  // namespace vcf
