// The spreadsheet control's cells, sheets and ranges.
#include "platform/controls/grid/cellstore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <strings.h>

namespace vcf {

namespace {

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Accepts the text only if the whole of it is one decimal number, and leaves *v alone otherwise.
bool readDecimal(const std::string& s, double* v) {
  if (s.empty()) return false;
  const char* p = s.c_str();
  char* end = nullptr;
  // Only plain decimals: no hexadecimal, no "inf" or "nan".
  for (char ch : s)
    if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '+' || ch == 'e' ||
          ch == 'E'))
      return false;
  const double d = std::strtod(p, &end);
  // The character test lets "1-2" and "1e" through, but strtod stops early in both, so the end
  // pointer is what refuses them.
  if (end != p + s.size()) return false;
  *v = d;
  return true;
}

// Digits alone, without a sign or blanks. Nine digits at most keep the value under 2147483647, so
// callers can narrow it to int.
bool readInt(const std::string& s, long* v) {
  if (s.empty() || s.size() > 9) return false;
  for (char ch : s)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  *v = std::atol(s.c_str());
  return true;
}

// Days since 30 December 1899 of a month and day of this year.
double dateSerial(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  const time_t at = timegm(&t);
  // Noon is half a day in, and floor removes it, also before 1970: 1 January 1970 gives floor(0.5)
  // + 25569 = 25569, and the day before gives floor(-0.5) + 25569 = 25568.
  return std::floor(static_cast<double>(at) / 86400.0) + 25569.0;
}

}  // namespace

// Letters count from 1 with no zero digit, hence the decrement before each division. Column 28
// becomes 27, which gives 'B' and leaves 1, then 0, which gives 'A': "AB". A column of 0 or less
// gives "".
std::string columnLetters(int column) {
  std::string s;
  while (column > 0) {
    --column;
    s.insert(s.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return s;
}

// The reverse of columnLetters, in either case: "ab" is 1 * 26 + 2 = 28. 0 means that the text
// names no column, which parseRange relies on to tell the forms apart.
int columnNumber(const std::string& letters) {
  if (letters.empty() || letters.size() > 2) return 0;
  int n = 0;
  for (char ch : letters) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (u < 'A' || u > 'Z') return 0;
    n = n * 26 + (u - 'A' + 1);
  }
  return n <= kMaxColumns ? n : 0;
}

std::string rangeText(const Range& r) {
  // The whole sheet is written as its full span of rows; parseRange turns just that text back into
  // four -1s.
  if (r.wholeRows() && r.wholeColumns()) return "1:" + std::to_string(kMaxRows);
  if (r.wholeRows()) return std::to_string(r.r1) + ":" + std::to_string(r.r2);
  if (r.wholeColumns()) return columnLetters(r.c1) + ":" + columnLetters(r.c2);
  std::string a = columnLetters(r.c1) + std::to_string(r.r1);
  if (r.r1 == r.r2 && r.c1 == r.c2) return a;
  return a + ":" + columnLetters(r.c2) + std::to_string(r.r2);
}

// Tries rows ("2:5"), then columns ("A:C"), then cells ("B2" or "B2:D9"). A side left open is
// stored as -1 at both ends. Corners in the wrong order are refused, not swapped, and *out is
// written only on success.
bool parseRange(const std::string& text, Range* out) {
  const std::string t = trimmed(text);
  const size_t colon = t.find(':');
  // Without a colon both ends are the same text, so "B2" becomes a range of one cell.
  const std::string a = t.substr(0, colon), b = colon == std::string::npos ? a : t.substr(colon + 1);
  if (a.empty() || b.empty() || b.find(':') != std::string::npos) return false;
  long n1 = 0, n2 = 0;
  if (colon != std::string::npos && readInt(a, &n1) && readInt(b, &n2)) {  // rows
    if (n1 < 1 || n2 < n1 || n2 > kMaxRows) return false;
    if (n1 == 1 && n2 == kMaxRows) *out = Range{-1, -1, -1, -1};
    else *out = Range{static_cast<int>(n1), -1, static_cast<int>(n2), -1};
    return true;
  }
  const int c1 = columnNumber(a), c2 = columnNumber(b);
  if (colon != std::string::npos && c1 && c2) {  // columns
    if (c2 < c1) return false;
    *out = Range{-1, c1, -1, c2};
    return true;
  }
  // Splits at the first character that is not a letter: "AB12" gives column 28 and row 12. Either
  // part missing fails, as columnNumber and readInt both refuse an empty text.
  auto cellRef = [](const std::string& s, int* r, int* c) {
    size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    long row = 0;
    *c = columnNumber(s.substr(0, i));
    if (!*c || !readInt(s.substr(i), &row) || row < 1 || row > kMaxRows) return false;
    *r = static_cast<int>(row);
    return true;
  };
  Range r;
  if (!cellRef(a, &r.r1, &r.c1) || !cellRef(b, &r.r2, &r.c2)) return false;
  if (r.r2 < r.r1 || r.c2 < r.c1) return false;
  *out = r;
  return true;
}

// Plain decimals count in both modes; asTyped also allows fractions and dates. False means the
// text is no number, and *value is then unchanged.
bool readNumber(const std::string& text, bool asTyped, double* value) {
  const std::string t = trimmed(text);
  if (readDecimal(t, value)) return true;
  if (!asTyped) return false;
  // "12 1/4", "-3 3/8", "3/8" and "12/15" (month/day: a date when the
  // month is 1 to 12 and the day fits; else a fraction).
  const size_t slash = t.find('/');
  // Exactly one slash is required, so "1/2/3" stays text.
  if (slash == std::string::npos || t.find('/', slash + 1) != std::string::npos) return false;
  const size_t space = t.find(' ');
  std::string whole, num = t.substr(0, slash), den = t.substr(slash + 1);
  if (space != std::string::npos && space < slash) {
    whole = t.substr(0, space);
    num = trimmed(t.substr(space + 1, slash - space - 1));
  }
  long n = 0, d = 0;
  // A zero denominator is refused here, before the divisions below.
  if (!readInt(num, &n) || !readInt(den, &d) || d == 0) return false;
  // "3/8" becomes 8 March of the current year, while "13/16" has no such month and becomes 0.8125.
  // A whole part in front, as in "1 3/8", rules the date out.
  if (whole.empty()) {
    // A month and a day, as a user types a date; other pairs are fractions.
    if (n >= 1 && n <= 12 && d >= 1 && d <= 31) {
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      *value = dateSerial(local.tm_year + 1900, static_cast<int>(n), static_cast<int>(d));
      return true;
    }
    *value = static_cast<double>(n) / static_cast<double>(d);
    return true;
  }
  double w = 0;
  if (!readDecimal(whole, &w) || w != std::floor(w)) return false;
  // The fraction extends the whole part away from zero: "-3 3/8" is -3 - 0.375 = -3.375. The sign
  // is also read from the text because "-0 1/2" gives a w that is not below 0, yet must be -0.5.
  const double frac = static_cast<double>(n) / static_cast<double>(d);
  *value = w < 0 || whole[0] == '-' ? w - frac : w + frac;
  return true;
}

// The format is matched as a whole string, and one not listed here falls to the last branch. Its
// 15 significant digits hide binary rounding, so 0.1 + 0.2 shows as "0.3".
std::string formatNumber(double v, const std::string& f) {
  char buf[64];
  if (f == "0") std::snprintf(buf, sizeof buf, "%.0f", v);
  else if (f == "0.00") std::snprintf(buf, sizeof buf, "%.2f", v);
  else if (f == "0.000") std::snprintf(buf, sizeof buf, "%.3f", v);
  else if (f == "0.0000") std::snprintf(buf, sizeof buf, "%.4f", v);
  else if (f == "mm/dd") {
    // Undoes dateSerial: floor drops the time of day, and UTC is used on both ways so that the
    // local time zone cannot shift the day.
    const time_t at = static_cast<time_t>((std::floor(v) - 25569.0) * 86400.0);
    std::tm t{};
    gmtime_r(&at, &t);
    std::snprintf(buf, sizeof buf, "%02d/%02d", t.tm_mon + 1, t.tm_mday);
  } else std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// ----- Book ------------------------------------------------------------------

Book::Book() { insertSheets(1, 1); }

Status Book::setCurrent(int n) {
  if (n < 1 || n > sheetCount()) return Status::BadIndex;
  current_ = n;
  return Status::Ok;
}

// The pointer leads into the list of sheets, so it must not be kept across insertSheets or
// deleteSheets.
Sheet* Book::sheetAt(int n) { return n >= 1 && n <= sheetCount() ? &sheets_[n - 1] : nullptr; }

Status Book::insertSheets(int before, int count) {
  // One past the last sheet is allowed and appends.
  if (before < 1 || before > sheetCount() + 1 || count < 1 || count > 256) return Status::BadIndex;
  std::vector<Sheet> added(count);
  for (Sheet& s : added) {
    // The next number that no sheet carries in its name.
    for (;; ++nextSheetNumber_) {
      const std::string name = "Sheet" + std::to_string(nextSheetNumber_);
      if (std::none_of(sheets_.begin(), sheets_.end(), [&](const Sheet& o) { return strcasecmp(o.name.c_str(), name.c_str()) == 0; }))
        break;
    }
    // The number moves on after use because the search above looks at sheets_ only and would not
    // see the names given earlier in this batch.
    s.name = "Sheet" + std::to_string(nextSheetNumber_++);
    // New sheets start from the first sheet's base format, which carries the font set by
    // setDefaultFont.
    if (!sheets_.empty()) s.base = sheets_.front().base;
  }
  sheets_.insert(sheets_.begin() + (before - 1), added.begin(), added.end());
  // Keeps the same sheet current: inserting 3 before sheet 1 moves current 2 to 5. The size test
  // leaves current_ alone when the book had no sheets, as in the constructor.
  if (sheetCount() > count && before <= current_) current_ += count;
  return Status::Ok;
}

Status Book::deleteSheets(int first, int count) {
  // Deleting every sheet is refused, so sheet() has one to return afterwards.
  if (first < 1 || count < 1 || first + count - 1 > sheetCount() || count >= sheetCount()) return Status::BadIndex;
  sheets_.erase(sheets_.begin() + (first - 1), sheets_.begin() + (first - 1 + count));
  // A current sheet behind the gap moves up with its number: after deleting 2 and 3, sheet 5 is 3.
  // If it was itself deleted, the sheet that took the first gap becomes current, or the last one
  // if none followed.
  if (current_ >= first + count) current_ -= count;
  else if (current_ >= first) current_ = std::min(first, sheetCount());
  return Status::Ok;
}

Status Book::sheetName(int n, std::string* name) const {
  if (n < 1 || n > sheetCount()) return Status::BadIndex;
  *name = sheets_[n - 1].name;
  return Status::Ok;
}

Status Book::setSheetName(int n, const std::string& name) {
  if (n < 1 || n > sheetCount()) return Status::BadIndex;
  // Blanks are trimmed for this test alone; the name is stored as given.
  if (trimmed(name).empty()) return Status::BadValue;
  sheets_[n - 1].name = name;
  return Status::Ok;
}

Status Book::check(int row, int column) const {
  if (row < 1 || row > kMaxRows || column < 1 || column > sheet().columnCount) return Status::BadIndex;
  return Status::Ok;
}

// Turns a range with open sides into real bounds on the current sheet and checks them. Rows 5 to 7
// with columns -1 and -1 become columns 1 to columnCount. A -1 at one end only is an error, and *b
// is written only on success.
Status Book::resolve(const Range& r, Box* b) const {
  const int maxC = sheet().columnCount;
  Box x{r.r1, r.c1, r.r2, r.c2};
  if (r.r1 == -1 || r.r2 == -1) {
    if (r.r1 != r.r2) return Status::BadIndex;
    x.r1 = 1;
    x.r2 = kMaxRows;
  }
  if (r.c1 == -1 || r.c2 == -1) {
    if (r.c1 != r.c2) return Status::BadIndex;
    x.c1 = 1;
    x.c2 = maxC;
  }
  if (x.r1 < 1 || x.c1 < 1 || x.r2 < x.r1 || x.c2 < x.c1 || x.r2 > kMaxRows || x.c2 > maxC) return Status::BadIndex;
  *b = x;
  return Status::Ok;
}

// Rows and cells are stored just as far as something has needed them, so null is the normal answer
// for an untouched cell inside the sheet as well as for a position outside it.
const Cell* Book::cell(int row, int column) const {
  const Sheet& s = sheet();
  if (row < 1 || row > static_cast<int>(s.rows.size())) return nullptr;
  const auto& cells = s.rows[row - 1].cells;
  if (column < 1 || column > static_cast<int>(cells.size())) return nullptr;
  return &cells[column - 1];
}

// Grows the storage up to the cell and does not check the limits; callers do that first. The
// reference holds until the rows or this row's cells are resized.
Cell& Book::cellAt(int row, int column) {
  Sheet& s = sheet();
  if (static_cast<int>(s.rows.size()) < row) s.rows.resize(row);
  auto& cells = s.rows[row - 1].cells;
  if (static_cast<int>(cells.size()) < column) cells.resize(column);
  return cells[column - 1];
}

Status Book::write(int row, int column, const std::string& text, bool entry) {
  // Checked before cellAt, so that a bad position cannot grow the sheet.
  if (Status st = check(row, column); st != Status::Ok) return st;
  Cell& c = cellAt(row, column);
  c.text = text;
  double v = 0;
  c.numeric = readNumber(text, entry, &v);
  // The text is kept as given beside the number read from it, and a text cell has value 0. The
  // format is not touched.
  c.value = c.numeric ? v : 0;
  return Status::Ok;
}

// setText is strict and keeps "3/8" as text; setEntry reads it as a user's typing and makes it a
// date.
Status Book::setText(int row, int column, const std::string& text) { return write(row, column, text, false); }
Status Book::setEntry(int row, int column, const std::string& text) { return write(row, column, text, true); }

std::string Book::shownText(int row, int column) const {
  const Cell* c = cell(row, column);
  if (!c) return {};
  if (!c->numeric) return c->text;
  const Format& f = formatOf(row, column);
  // Without a number format a numeric cell shows what was written, so "1.50" keeps its last zero.
  return f.number.empty() ? trimmed(c->text) : formatNumber(c->value, f.number);
}

// The nearest format wins: cell, then row, then column, then the sheet's base. An index of -1
// means none at that level. The reference may lead into formats and does not survive an addition
// to that list.
const Format& Book::formatOf(int row, int column) const {
  const Sheet& s = sheet();
  if (row >= 1 && row <= static_cast<int>(s.rows.size())) {
    const Sheet::Row& r = s.rows[row - 1];
    if (column >= 1 && column <= static_cast<int>(r.cells.size()) && r.cells[column - 1].format >= 0)
      return s.formats[r.cells[column - 1].format];
    if (r.format >= 0) return s.formats[r.format];
  }
  if (column >= 1 && column <= static_cast<int>(s.columns.size()) && s.columns[column - 1].format >= 0)
    return s.formats[s.columns[column - 1].format];
  return s.base;
}

// Gives a cell its own format, starting from the one it shows now, so that changing it leaves the
// row or column format as it is. s must be the current sheet, because cellAt and formatOf work on
// that one.
int Book::formatIndexFor(Sheet& s, int row, int column) {
  Cell& c = cellAt(row, column);
  if (c.format < 0) {
    // Copied, not referenced: the push_back below may move the list it came from.
    const Format f = formatOf(row, column);
    s.formats.push_back(f);
    c.format = static_cast<int>(s.formats.size()) - 1;
  }
  return c.format;
}

// The stored row count is no answer, since setRowHeights also adds rows without cells. 0 means
// that the sheet is empty.
int Book::lastRow() const {
  const Sheet& s = sheet();
  for (int r = static_cast<int>(s.rows.size()); r >= 1; --r)
    for (const Cell& c : s.rows[r - 1].cells)
      if (!c.empty()) return r;
  return 0;
}

int Book::lastColumn() const {
  int last = 0;
  // Each row is searched from its right end down to the best column so far, as a hit further left
  // could not change the result.
  for (const Sheet::Row& row : sheet().rows)
    for (int c = static_cast<int>(row.cells.size()); c > last; --c)
      if (!row.cells[c - 1].empty()) {
        last = c;
        break;
      }
  return last;
}

// Changes the base formats only; a cell, row or column with its own format keeps its font.
void Book::setDefaultFont(const std::string& name, int size) {
  for (Sheet& s : sheets_) {
    s.base.font = name;
    s.base.size = size;
  }
}

Status Book::clear(const Range& range, int kind) {
  if (kind < 1 || kind > 3) return Status::BadValue;
  Box b;
  if (Status st = resolve(range, &b); st != Status::Ok) return st;
  Sheet& s = sheet();
  // Kind 1 clears both, 2 the formats and 3 the values.
  const bool values = kind != 2, formats = kind != 3;
  // Bounded by what is stored, so clearing a whole column does not create its rows.
  for (int r = b.r1; r <= std::min(b.r2, static_cast<int>(s.rows.size())); ++r) {
    Sheet::Row& row = s.rows[r - 1];
    for (int c = b.c1; c <= std::min(b.c2, static_cast<int>(row.cells.size())); ++c) {
      Cell& cl = row.cells[c - 1];
      if (values) {
        cl.text.clear();
        cl.numeric = false;
        cl.value = 0;
      }
      if (formats) cl.format = -1;
    }
    // A row's own format reaches beyond a partial range, so it is dropped only when the range
    // covers whole rows. Columns follow the same rule below.
    if (formats && range.wholeRows()) row.format = -1;
  }
  if (formats && range.wholeColumns())
    for (int c = b.c1; c <= std::min(b.c2, static_cast<int>(s.columns.size())); ++c) s.columns[c - 1].format = -1;
  if (formats && range.wholeRows() && range.wholeColumns()) {
    const Format keep = s.base;
    // The loops above have set the stored cells, rows and columns to -1, so no index points into
    // the list when it is emptied.
    s.formats.clear();
    s.base = Format{};
    s.base.font = keep.font;  // the default font stays
    s.base.size = keep.size;
  }
  return Status::Ok;
}

Status Book::insertRange(const Range& range, int kind) {
  if (kind != 2) return Status::BadValue;
  Box b;
  if (Status st = resolve(range, &b); st != Status::Ok) return st;
  Sheet& s = sheet();
  const int n = b.r2 - b.r1 + 1;
  if (b.r1 > static_cast<int>(s.rows.size())) return Status::Ok;  // nothing below to move
  if (range.wholeRows()) {
    s.rows.insert(s.rows.begin() + (b.r1 - 1), n, Sheet::Row{});
    // Rows pushed past the limit are lost with their contents. Heights and row formats move along
    // here, unlike in the partial case below.
    if (static_cast<int>(s.rows.size()) > kMaxRows) s.rows.resize(kMaxRows);
    return Status::Ok;
  }
  // Inside the columns only: each column's cells from r1 move down n rows.
  const int used = static_cast<int>(s.rows.size());
  s.rows.resize(std::min(kMaxRows, used + n));
  for (int c = b.c1; c <= b.c2; ++c) {
    // Goes from the bottom up so that a cell is read before it is overwritten. With 5 rows used
    // and 2 inserted at row 3, row 7 takes 5, row 6 takes 4 and row 5 takes 3; rows 3 and 4 are
    // then emptied.
    for (int r = static_cast<int>(s.rows.size()); r >= b.r1 + n; --r) {
      Cell* from = (r - n) <= used && c <= static_cast<int>(s.rows[r - n - 1].cells.size()) ? &s.rows[r - n - 1].cells[c - 1] : nullptr;
      // Neither the source nor the target is stored, so there is nothing to move and the row need
      // not grow.
      if (!from && c > static_cast<int>(s.rows[r - 1].cells.size())) continue;
      Cell moved = from ? std::move(*from) : Cell{};
      cellAt(r, c) = std::move(moved);
    }
    for (int r = b.r1; r < b.r1 + n && r <= static_cast<int>(s.rows.size()); ++r)
      if (c <= static_cast<int>(s.rows[r - 1].cells.size())) s.rows[r - 1].cells[c - 1] = Cell{};
  }
  return Status::Ok;
}

Status Book::deleteRange(const Range& range, int kind) {
  if (kind != 2) return Status::BadValue;
  Box b;
  if (Status st = resolve(range, &b); st != Status::Ok) return st;
  Sheet& s = sheet();
  const int used = static_cast<int>(s.rows.size());
  if (b.r1 > used) return Status::Ok;
  // The erase must stop at the last stored row, though the range may go on below it.
  const int last = std::min(b.r2, used);
  if (range.wholeRows()) {
    s.rows.erase(s.rows.begin() + (b.r1 - 1), s.rows.begin() + last);
    return Status::Ok;
  }
  // The shift uses the full height of the range, not the stored part, and rows whose source lies
  // past the end receive an empty cell.
  const int n = b.r2 - b.r1 + 1;
  for (int c = b.c1; c <= b.c2; ++c)
    for (int r = b.r1; r <= used; ++r) {
      Cell moved;
      // Runs from the top down, the reverse of insertRange, so the source is still intact. With 6
      // rows used and rows 2 and 3 deleted, row 2 takes 4, row 3 takes 5, row 4 takes 6, and rows
      // 5 and 6 become empty.
      if (r + n <= used && c <= static_cast<int>(s.rows[r + n - 1].cells.size())) moved = std::move(s.rows[r + n - 1].cells[c - 1]);
      if (c <= static_cast<int>(s.rows[r - 1].cells.size())) s.rows[r - 1].cells[c - 1] = std::move(moved);
      else if (!moved.empty() || moved.format >= 0) cellAt(r, c) = std::move(moved);
    }
  return Status::Ok;
}

// keys are up to three column numbers of the sheet, the most important first. A negative one sorts
// downwards and 0 is skipped. A key outside the range is refused before anything moves.
Status Book::sortRows(const Range& range, const int keys[3]) {
  Box b;
  if (Status st = resolve(range, &b); st != Status::Ok) return st;
  for (int k = 0; k < 3; ++k)
    if (keys[k] && (std::abs(keys[k]) < b.c1 || std::abs(keys[k]) > b.c2)) return Status::BadIndex;
  Sheet& s = sheet();
  // Rows past the stored ones are empty and would sort last anyway, so they are left out.
  const int last = std::min(b.r2, static_cast<int>(s.rows.size()));
  if (last <= b.r1) return Status::Ok;
  // Each row's cells of the range, taken out, ordered, put back.
  std::vector<std::vector<Cell>> segs(last - b.r1 + 1);
  for (int r = b.r1; r <= last; ++r) {
    auto& seg = segs[r - b.r1];
    // Padded to the full width, so the comparison can index a key column even where the row is
    // shorter.
    seg.resize(b.c2 - b.c1 + 1);
    auto& cells = s.rows[r - 1].cells;
    for (int c = b.c1; c <= std::min(b.c2, static_cast<int>(cells.size())); ++c) seg[c - b.c1] = std::move(cells[c - 1]);
  }
  auto compare = [&](const std::vector<Cell>& x, const std::vector<Cell>& y) {
    for (int k = 0; k < 3; ++k) {
      if (!keys[k]) continue;
      // Turns the sheet column into a place in the segment: key 3 in a range from column 2 is
      // index 1.
      const int i = std::abs(keys[k]) - b.c1;
      const Cell &a = x[i], &c = y[i];
      // Empty cells last whatever the direction.
      if (a.empty() != c.empty()) return a.empty() ? 1 : -1;
      if (a.empty()) continue;
      int order = 0;
      // Numbers come before text when sorting upwards, and after it when the sign is turned below.
      // Text is compared without regard to case.
      if (a.numeric != c.numeric) order = a.numeric ? -1 : 1;
      else if (a.numeric) order = a.value < c.value ? -1 : (a.value > c.value ? 1 : 0);
      else order = strcasecmp(a.text.c_str(), c.text.c_str());
      if (order) return keys[k] < 0 ? -order : order;
    }
    return 0;
  };
  // Stable, so rows with equal keys keep their order.
  std::stable_sort(segs.begin(), segs.end(), [&](const auto& x, const auto& y) { return compare(x, y) < 0; });
  for (int r = b.r1; r <= last; ++r) {
    auto& seg = segs[r - b.r1];
    for (int c = b.c1; c <= b.c2; ++c) {
      Cell& into = (c <= static_cast<int>(s.rows[r - 1].cells.size())) ? s.rows[r - 1].cells[c - 1] : cellAt(r, c);
      // Whole cells move, so formats travel with the values; heights and row formats stay in
      // place.
      into = std::move(seg[c - b.c1]);
    }
  }
  return Status::Ok;
}

int Book::columnWidth(int column) const {
  const Sheet& s = sheet();
  // A stored width of 0 counts as set; only a negative one means the default.
  if (column >= 1 && column <= static_cast<int>(s.columns.size()) && s.columns[column - 1].width >= 0)
    return s.columns[column - 1].width;
  return kDefaultColumnWidth;
}

Status Book::setColumnWidth(int column, int twips) {
  Sheet& s = sheet();
  if (column < 1 || column > s.columnCount) return Status::BadIndex;
  if (twips < 0 || twips > 100000) return Status::BadValue;
  if (static_cast<int>(s.columns.size()) < column) s.columns.resize(column);
  s.columns[column - 1].width = twips;
  return Status::Ok;
}

int Book::rowHeight(int row) const {
  const Sheet& s = sheet();
  if (row >= 1 && row <= static_cast<int>(s.rows.size()) && s.rows[row - 1].height >= 0) return s.rows[row - 1].height;
  return s.defaultHeight;
}

Status Book::setRowHeights(int r1, int r2, int twips) {
  Sheet& s = sheet();
  if (twips < 0 || twips > 32767) return Status::BadValue;
  // Both -1 means the whole sheet: the new default replaces the heights set for single rows as
  // well.
  if (r1 == -1 && r2 == -1) {
    s.defaultHeight = twips;
    for (Sheet::Row& r : s.rows) r.height = -1;
    return Status::Ok;
  }
  if (r1 < 1 || r2 < r1 || r2 > kMaxRows) return Status::BadIndex;
  if (static_cast<int>(s.rows.size()) < r2) s.rows.resize(r2);
  for (int r = r1; r <= r2; ++r) s.rows[r - 1].height = twips;
  return Status::Ok;
}

Status Book::setHeader(int column, const std::string& text) {
  Sheet& s = sheet();
  if (column < 1 || column > s.columnCount) return Status::BadIndex;
  if (static_cast<int>(s.columns.size()) < column) s.columns.resize(column);
  s.columns[column - 1].header = text;
  return Status::Ok;
}

// An empty header falls back to the column's letters, so setting "" restores them.
std::string Book::header(int column) const {
  const Sheet& s = sheet();
  if (column >= 1 && column <= static_cast<int>(s.columns.size()) && !s.columns[column - 1].header.empty())
    return s.columns[column - 1].header;
  return columnLetters(column);
}

// Cells and column settings beyond the new count are dropped for good; raising the count again
// brings back empty columns.
Status Book::setColumnCount(int n) {
  if (n < 1 || n > kMaxColumns) return Status::BadIndex;
  Sheet& s = sheet();
  s.columnCount = n;
  for (Sheet::Row& r : s.rows)
    if (static_cast<int>(r.cells.size()) > n) r.cells.resize(n);
  if (static_cast<int>(s.columns.size()) > n) s.columns.resize(n);
  Box b;
  // A selection that no longer fits goes to A1 and is not cut down: C:E with 4 columns left is
  // reset. Whole rows still resolve, as their columns are -1.
  if (resolve(s.selection, &b) != Status::Ok) s.selection = Range{1, 1, 1, 1};
  if (s.activeColumn > n) s.activeColumn = n;
  if (s.leftColumn > n) s.leftColumn = n;
  return Status::Ok;
}

Status Book::select(const Range& range) {
  Box b;
  if (Status st = resolve(range, &b); st != Status::Ok) return st;
  // Kept with its -1s, so a selection of whole rows follows later changes of the column count.
  sheet().selection = range;
  return Status::Ok;
}

Status Book::setActive(int row, int column) {
  if (Status st = check(row, column); st != Status::Ok) return st;
  sheet().activeRow = row;
  sheet().activeColumn = column;
  return Status::Ok;
}

std::string Book::selectionText() const {
  Box b;
  if (resolve(sheet().selection, &b) != Status::Ok) return {};
  // Whole rows and columns stop at the last used cell.
  b.r2 = std::min(b.r2, std::max(lastRow(), b.r1));
  // Bounded below by the first column, so at least one cell is written. Selecting column A of an
  // empty sheet gives a single "\r\n".
  b.c2 = std::min(b.c2, std::max(lastColumn(), b.c1));
  std::string out;
  for (int r = b.r1; r <= b.r2; ++r) {
    for (int c = b.c1; c <= b.c2; ++c) {
      if (c > b.c1) out += '\t';
      out += shownText(r, c);
    }
    // The last row ends with a line break too, while tabs stand only between cells.
    out += "\r\n";
  }
  return out;
}

}  // namespace vcf
