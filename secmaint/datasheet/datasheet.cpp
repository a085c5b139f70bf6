// The data sheet grid's data: columns, cells, formatting, entry, undo, rows
// and the comma-separated output. Display and input are in
// datasheet_display.cpp.
#include "secmaint/datasheet/datasheet.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "calendar/date.h"
#include "calendar/datetext.h"
#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"
#include "secmaint/datasheet/datasheet_texts.h"
#include "secmaint/datasheet/sheeteditline.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"

// Keeps a grid of values by column: a float array, two float arrays holding the halves of a date,
// or, for an 'F' column, a sorted list of the rows that have a value. Reading goes through
// getCell, which asks an attached client first, and formatCell turns the result into text. Writing
// runs from enterCellText to setCellValue or setCellDate, which store between beginWrite (cell,
// undo, storage) and endWrite (extents). The grid size is kept apart from the stored values, so
// appending or removing last rows changes only the size, while shiftRows moves the data itself.
VCL_REGISTER(DataSheet, VView);

namespace {

// Two different marks mean "no value", and both must be tested wherever a cell is judged empty.
bool isMissing(float v) { return v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT; }

// Rows outside the array read as missing, so a column may be shorter than the grid and no caller
// has to check the row against the count first.
float valueOf(const DataArray* a, int32_t row) {
  if (!a || !a->hasStorage() || row < 0 || row >= a->count()) return MISSING_VALUE_FLOAT;
  return a->values()[row];
}

// "%1.3f" or "%1.6f" with trailing zeros and then a trailing point removed
// (the first character stays).
void formatDecimal(char* buf, size_t size, float v, bool precise) {
  // A finite value is written by to_chars, which rounds the exact value as
  // printf does and costs a fraction of it (every shown cell comes here).
  const auto r = std::isfinite(v) && size > 1
                     ? std::to_chars(buf, buf + size - 1, static_cast<double>(v), std::chars_format::fixed,
                                     precise ? 6 : 3)
                     : std::to_chars_result{nullptr, std::errc::value_too_large};
  // Non-finite values take the snprintf branch, as r then carries an error and a null pointer that
  // must not be written through.
  if (r.ec == std::errc())
    *r.ptr = 0;
  else
    std::snprintf(buf, size, precise ? "%1.6f" : "%1.3f", static_cast<double>(v));
  // A finite value has a decimal point here, so the loop stops there and whole digits stay: 12.5
  // gives "12.500" and then "12.5", while 100 gives "100.000", "100." and then "100".
  size_t n = std::strlen(buf);
  while (n > 1 && buf[n - 1] == '0') buf[--n] = 0;
  if (n > 1 && buf[n - 1] == '.') buf[--n] = 0;
}

// "mm/dd/yyyy", then " hh:mm:ss" with the time, as "%02d" and "%04d"
// write them; false, with nothing written, for a field they would write
// wider or with a sign.
bool writeDate(char* buf, int mo, int dy, int y, bool time, int h, int mi, int s) {
  // The fields are checked before the first character is written, so after false the caller can
  // format into the same buffer by another way. The time fields count only when the time is
  // wanted.
  auto fits = [](int v, int most) { return v >= 0 && v <= most; };
  if (!fits(mo, 99) || !fits(dy, 99) || !fits(y, 9999) || (time && (!fits(h, 99) || !fits(mi, 99) || !fits(s, 99))))
    return false;
  auto two = [](char* at, int v) {
    at[0] = char('0' + v / 10);
    at[1] = char('0' + v % 10);
  };
  two(buf, mo);
  buf[2] = '/';
  two(buf + 3, dy);
  buf[5] = '/';
  // The year goes out as two pairs, 2024 as 20 and 24. With the time the text takes 19 characters
  // and the closing zero, so buf needs at least 20 bytes.
  two(buf + 6, y / 100);
  two(buf + 8, y % 100);
  if (!time) {
    buf[10] = 0;
    return true;
  }
  buf[10] = ' ';
  two(buf + 11, h);
  buf[13] = ':';
  two(buf + 14, mi);
  buf[16] = ':';
  two(buf + 17, s);
  buf[19] = 0;
  return true;
}

// A whole number from a float, truncated towards zero and kept inside 32 bits.
int32_t wholeOf(float v) {
  // The limits are applied in double, which holds both ends of the 32-bit range exactly; a float
  // would round INT32_MAX up and the cast could overflow. -2.7 becomes -2.
  const double d = std::trunc(static_cast<double>(v));
  // Only NaN differs from itself. It has to leave here, because clamp would pass it on to the
  // cast, where the result is undefined.
  if (!(d == d)) return 0;
  return static_cast<int32_t>(std::clamp(d, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// A comma-separated field: quoted when it holds a comma, a quote or a line
// break, inner quotes doubled.
void putField(VString& out, std::string_view text) {
  // The common field without special characters is added whole; others go character by character.
  // The text a"b,c comes out as "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.concat(text);
    return;
  }
  out.concat("\"");
  for (char c : text) {
    if (c == '"') out.concat("\"");
    out.concat(std::string_view(&c, 1));
  }
  out.concat("\"");
}

}  // namespace

DataSheet::DataSheet() = default;

// The order matters: the font is set before measure, and both scroll bars exist before ready_ is
// set and the first resized call lays out the client area. A font passed in stays the caller's;
// only one made here is marked by ownsFont_ and freed by the destructor.
DataSheet::DataSheet(const VFrame& frame, VWindow* parent, uint32_t style, VFont* font, int16_t times, char timeZone)
    : VView(frame, parent, style) {
  zone = timeZone;
  showTimes = times;
  columns_.resize(7);
  if (notifier) notifier->mouseTracking(true);
  port_.bind(this);
  if (font) {
    font_ = font;
  } else {
    font_ = new VFont("MS Sans Serif", 10);
    ownsFont_ = true;
  }
  pen_.set(RGB(0, 0, 0), 1, 0);
  brush_.colors(RGB(255, 255, 255), RGB(255, 255, 255));
  measure();
  options = 15;
  topRow = lastVisibleRow = firstVisibleColumn = lastVisibleColumn = 0;
  columnsDefined = rowsWithData = 0;
  gridColumns = 256;
  gridRows = 16000;
  showCellFrame = 1;
  modified = 0;
  protectedRows = 0;
  protectedRowsChanged = 0;
  vbar_ = new VScrollBar(VFrame::pixels(0, 0, 1, 1), this, true);
  hbar_ = new VScrollBar(VFrame::pixels(0, 0, 1, 1), this, false);
  vbar_->uponChange(this, &DataSheet::scrollBarMoved);
  hbar_->uponChange(this, &DataSheet::scrollBarMoved);
  ready_ = true;
  RECT c{0, 0, 0, 0};
  GetClientRect(hwnd(), &c);
  resized(c.right - c.left, c.bottom - c.top);
  undoKind = UndoNothing;
  undoValue_ = 0.0f;
  undoDate_ = 0;
  undoIsDate_ = false;
  missingText = app::idText(secmaint::kIdsMissingText);
}

DataSheet::~DataSheet() {
  // The edit line points back at its sheet. The link is cut only while it still names this sheet,
  // as another sheet may have taken the line over since.
  if (editLine && editLine->owner == this) editLine->owner = nullptr;
  // The scroll bars are the grid's own objects; their windows go with them.
  for (VScrollBar** bar : {&vbar_, &hbar_}) {
    if (*bar) (*bar)->free();
    *bar = nullptr;
  }
  // Headings and arrays belong to their column and are released here once; resetting the column
  // leaves no pointer to a freed object behind.
  for (Column& c : columns_) {
    if (c.heading) c.heading->free();
    if (c.values) c.values->free();
    if (c.highHalves) c.highHalves->free();
    c = Column{};
  }
  port_.close();
  if (ownsFont_ && font_) font_->free();
  font_ = nullptr;
}

bool DataSheet::free() { return VView::free(); }

void DataSheet::makeRoom(int column) {
  // Grows in steps of four and never shrinks: with 7 columns, asking for column 7 gives 11. The
  // resize may move the columns, so a Column reference taken before this call must not be used
  // after it.
  if (column < 0) return;
  size_t room = columns_.size();
  while (static_cast<size_t>(column) >= room) room += 4;
  if (room != columns_.size()) columns_.resize(room);
}

int16_t DataSheet::setEditLine(VWindow* line) {
  // A null line detaches the present one. A window that is not a SheetEditLine is refused with 0,
  // and the present line then stays attached.
  if (!line) {
    if (editLine && editLine->owner == this) editLine->owner = nullptr;
    editLine = nullptr;
    return 1;
  }
  auto* e = dynamic_cast<SheetEditLine*>(line);
  if (!e) return 0;
  editLine = e;
  e->owner = this;
  return 1;
}

// Sets up a column's heading, width and field and then loads its values from the security. A null
// heading keeps the one already there. With a null security the description is still stored, but
// nothing is loaded and the result is 0; otherwise the result is that of the loader.
int16_t DataSheet::setColumn(Security* security, char field, int column, const char* heading, int32_t width,
                             const std::vector<int32_t>* fundamentalPlaces) {
  if (column < 0) return 0;
  makeRoom(column);
  Column& c = columns_[static_cast<size_t>(column)];
  if (heading) {
    if (!c.heading) c.heading = new VString;
    *c.heading = heading;
  }
  c.width = width;
  c.field = field;
  columnsDefined = std::max(columnsDefined, column + 1);
  // The marks of which blocks hold values describe the old contents, so they are dropped before
  // new values are loaded.
  c.heldKnown = false;
  c.sparse = field == 'F';
  c.held.clear();
  // An 'F' column lives only in its held list. Its arrays are released, so the methods that look
  // at c.values find none there.
  if (c.sparse) {
    for (DataArray** slot : {&c.values, &c.highHalves}) {
      if (*slot) (*slot)->free();
      *slot = nullptr;
    }
  }
  if (!security) return 0;
  rowsWithData = std::max(rowsWithData, security->recordCount);
  if (c.sparse)
    return DataArray::fundamentalValues(security, c.heading ? c.heading->gets() : "", fundamentalPlaces, c.held);
  if (!c.values) c.values = new DataArray;
  if (field == 'D' && !c.highHalves) c.highHalves = new DataArray;
  // A date is a 32-bit number, more than a float can hold exactly, so it is loaded as two 16-bit
  // halves: the low ones in values, the high ones in highHalves.
  if (field == 'D') return c.values->loadDateHalves(security, *c.highHalves, 'D');
  return c.values->loadField(security, field);
}

int16_t DataSheet::setColumnWidth(int column, int32_t width) {
  if (column < 0) return 0;
  makeRoom(column);
  columns_[static_cast<size_t>(column)].width = width;
  columnsDefined = std::max(columnsDefined, column + 1);
  return 1;
}

// A stored width of 0 means "not set" and falls back to a measured default. Column 0 gets room for
// a date, or for date and time when times are shown; the others get the number width.
int32_t DataSheet::columnWidth(int column) const {
  if (column >= 0 && static_cast<size_t>(column) < columns_.size() && columns_[static_cast<size_t>(column)].width)
    return columns_[static_cast<size_t>(column)].width;
  if (column == 0) return showTimes ? dateTimeWidth : std::max(numberWidth, dateWidth);
  return numberWidth;
}

// Changes only the bounds of the grid; negative sizes count as 0. Stored values beyond the new
// bounds are kept, and undo of removed rows depends on that.
int16_t DataSheet::setGridSize(int32_t rows, int32_t cols) {
  gridRows = std::max(0, rows);
  gridColumns = std::max(0, cols);
  if (static_cast<size_t>(gridColumns) > columns_.size()) columns_.resize(static_cast<size_t>(gridColumns) + 4);
  RECT c{0, 0, 0, 0};
  GetClientRect(hwnd(), &c);
  resized(c.right - c.left, c.bottom - c.top);
  invalidate();
  return 1;
}

// ----- Cells ------------------------------------------------------------------------------------

namespace {

// Whether any of a block of cells holds a value: the marks compared as bit
// patterns (a float equals them only in those bits), which the compiler
// turns into vector compares of the whole block.
template <int32_t N>
bool blockHoldsValue(const float* cells) {
  constexpr uint32_t kMissing = std::bit_cast<uint32_t>(MISSING_VALUE_FLOAT);
  constexpr uint32_t kNoResult = std::bit_cast<uint32_t>(NO_RESULT_VALUE_FLOAT);
  uint32_t bits[N];
  std::memcpy(bits, cells, sizeof bits);
  uint32_t any = 0;
  // Joined with & and | instead of && and ||, so the loop has no branches and no early exit to
  // hinder vector code. Each term is 1 only when the cell differs from both marks.
  for (int32_t j = 0; j < N; ++j) any |= uint32_t(bits[j] != kMissing) & uint32_t(bits[j] != kNoResult);
  return any != 0;
}

// A block of dates from their halves as plain compares and conversions,
// which the compiler turns into vector code: the halves are first checked
// to be within 0 to 65535 (which excludes both marks), then joined; false,
// with nothing written, when one is not, which only dateOfHalves reads right.
template <class Count>
bool blockOfDates(const float* __restrict low, const float* __restrict high, Count m, uint32_t* __restrict out) {
  // Stays 1 only while every half of the block is in range. NaN fails the comparisons too, so the
  // integer conversions below see only values they can hold. Halves high 3 and low 5 join to 3 *
  // 65536 + 5 = 196613.
  uint32_t plain = 1;
  for (int32_t j = 0; j < int32_t(m); ++j) {
    const float l = low[j], h = high[j];
    plain &= uint32_t(l >= 0.0f) & uint32_t(l < 65536.0f) & uint32_t(h >= 0.0f) & uint32_t(h < 65536.0f);
  }
  if (!plain) return false;
  for (int32_t j = 0; j < int32_t(m); ++j)
    out[j] = uint32_t(int32_t(high[j])) << 16 | uint32_t(int32_t(low[j]));
  return true;
}

}  // namespace

void DataSheet::datesOfHalves(const float* low, const float* high, int32_t n, uint32_t* out) {
  // Working in blocks limits the cost of a missing date: only its own block falls back to the
  // slower conversion row by row. 2500 rows run as 1024, 1024 and 452; full blocks pass their
  // length as a compile-time constant, the last one as a number. The output must not overlap the
  // inputs.
  constexpr int32_t kBlock = 1024;
  for (int32_t from = 0; from < n; from += kBlock) {
    const int32_t m = std::min(kBlock, n - from);
    const bool plain = m == kBlock
                           ? blockOfDates(low + from, high + from, std::integral_constant<int32_t, kBlock>(), out + from)
                           : blockOfDates(low + from, high + from, m, out + from);
    if (!plain)
      for (int32_t j = from; j < from + m; ++j) out[j] = dateOfHalves(low[j], high[j]);
  }
}

// Gives the rows with a value in ascending order. For a dense column, a mark per block of
// kHeldBlock rows lets later calls pass over empty blocks. In a date column the low halves alone
// decide whether a row counts.
void DataSheet::rowsHoldingValues(int column, std::vector<int32_t>& rows) const {
  rows.clear();
  if (column < 0 || size_t(column) >= columns_.size()) return;
  const Column& c = columns_[size_t(column)];
  if (c.sparse) {
    rows.reserve(c.held.size());
    for (const RecordValue& v : c.held) rows.push_back(v.record);
    return;
  }
  if (!c.values || !c.values->hasStorage()) return;
  const float* v = c.values->values();
  const int32_t n = c.values->count();
  // Rounded up, so a last block that is only partly filled gets a mark of its own.
  const size_t blocks = size_t((n + kHeldBlock - 1) / kHeldBlock);
  if (!c.heldKnown) {
    c.heldBlocks.assign(blocks, 0);
    for (size_t b = 0; b < blocks; ++b) {
      const int32_t from = int32_t(b) * kHeldBlock;
      if (from + kHeldBlock <= n) {
        c.heldBlocks[b] = blockHoldsValue<kHeldBlock>(v + from) ? 1 : 0;
      } else {
        // The last block may be shorter than kHeldBlock, and blockHoldsValue would read past the
        // end of the array, so its rows are tested singly.
        for (int32_t row = from; row < n; ++row) c.heldBlocks[b] |= isMissing(v[row]) ? 0 : 1;
      }
    }
    c.heldKnown = true;
  }
  // A mark of 1 means only that the block may hold a value, because setCellValue sets it even when
  // it stores a missing one; hence the test of each row below. A mark of 0 must be right, or
  // values would be skipped.
  for (size_t b = 0; b < std::min(blocks, c.heldBlocks.size()); ++b) {
    if (!c.heldBlocks[b]) continue;
    const int32_t from = int32_t(b) * kHeldBlock, to = std::min(n, from + kHeldBlock);
    for (int32_t row = from; row < to; ++row)
      if (!isMissing(v[row])) rows.push_back(row);
  }
}

void DataSheet::valuesHeld(int column, std::vector<RecordValue>& out) const {
  out.clear();
  if (column < 0 || size_t(column) >= columns_.size()) return;
  const Column& c = columns_[size_t(column)];
  if (c.sparse) {
    out = c.held;
    return;
  }
  // The array is followed only for rows that were found, so a column without values simply leaves
  // out empty. In a date column the values given are the low halves, not whole dates.
  std::vector<int32_t> rows;
  rowsHoldingValues(column, rows);
  out.reserve(rows.size());
  for (int32_t row : rows) out.push_back({row, c.values->values()[row]});
}

namespace {

// The held value of a sparse column's row, or null.
template <class Held>
auto* heldAt(Held& held, int32_t row) {
  // The binary search needs the list in ascending order of record, without duplicates. Inserting
  // in setCellValue and moving rows in shiftRows both keep that order.
  auto at = std::lower_bound(held.begin(), held.end(), row,
                             [](const RecordValue& v, int32_t r) { return v.record < r; });
  return at != held.end() && at->record == row ? &*at : nullptr;
}

}  // namespace

// Writes 32 bits to out: a float, or the bits of a date for a column with high halves. Only kind
// tells the two apart, so a caller that may meet dates must ask for it. A row or column of -1
// means the current one. The result is 0 only for a null out or an empty grid; a missing value
// still returns 1.
int16_t DataSheet::getCell(void* out, int32_t row, int32_t column, int32_t* kind) const {
  if (row == -1) row = currentRow;
  if (column == -1) column = currentColumn;
  if (!out || gridColumns == 0 || gridRows == 0) return 0;
  auto* f = static_cast<float*>(out);
  *f = 0.0f;
  if (sourceClient_ && sourceValue_) {
    // An attached source replaces the stored columns entirely, and its return value is taken as
    // the kind of the cell.
    const auto k = static_cast<int32_t>(
        const_cast<DataSheet*>(this)->sourceClient_->perform(sourceValue_, row, column, out));
    // The source delivers whole numbers as 32-bit integers, while the sheet's own whole columns
    // hold floats. Converting in place gives callers a float in both cases.
    if (k == KindWhole) {
      int32_t whole = 0;
      std::memcpy(&whole, out, sizeof whole);
      *f = static_cast<float>(whole);
    }
    if (kind) *kind = k;
    return 1;
  }
  const Column* c =
      column >= 0 && static_cast<size_t>(column) < columns_.size() ? &columns_[static_cast<size_t>(column)] : nullptr;
  if (c && c->sparse) {
    const RecordValue* v = heldAt(c->held, row);
    *f = v ? v->value : MISSING_VALUE_FLOAT;
  } else if (!c || !c->values) {
    *f = MISSING_VALUE_FLOAT;
  } else if (!c->highHalves) {
    *f = valueOf(c->values, row);
  } else {
    // A row whose halves were never written (or were shifted in empty)
    // holds no date.
    const uint32_t date = dateOfHalves(valueOf(c->values, row), valueOf(c->highHalves, row));
    std::memcpy(out, &date, sizeof date);
  }
  if (kind) {
    // columns_ usually has spare entries beyond the defined ones, so having a Column is not enough
    // to give the cell a kind.
    if (column >= columnsDefined || !c) {
      *kind = KindNone;
    } else {
      switch (c->field) {
        case 'D': *kind = KindDate; break;
        case 'V':
        case 'I': *kind = KindWhole; break;
        default: *kind = KindDecimal; break;
      }
    }
  }
  return 1;
}

// The buffer must hold 64 bytes. Cells without a value, or without a kind, break out of the switch
// and get missingText, cut to 63 characters; false comes back only when getCell refuses, and buf
// is then an empty string.
bool DataSheet::formatCell(char* buf, int32_t row, int32_t column, bool precise) const {
  uint32_t raw = 0;
  int32_t kind = KindNone;
  buf[0] = 0;
  if (!getCell(&raw, row, column, &kind)) return false;
  float v = 0.0f;
  std::memcpy(&v, &raw, sizeof v);
  switch (kind) {
    case KindDate: {
      // Checked on the raw bits before a Date is made, since the marks are not dates and must end
      // up as missingText.
      if (static_cast<int32_t>(raw) == MISSING_VALUE || static_cast<int32_t>(raw) == NO_RESULT_VALUE) break;
      const Date d(static_cast<DateValue>(raw));
      int mo = 0, dy = 0, y = 0, h = 0, mi = 0, s = 0;
      d.getDateTime(mo, dy, y, h, mi, s, static_cast<TimeZoneCode>(zone));
      if (writeDate(buf, mo, dy, y, showTimes, h, mi, s)) return true;
      if (showTimes)
        std::snprintf(buf, 64, "%02d/%02d/%04d %02d:%02d:%02d", mo, dy, y, h, mi, s);
      else
        std::snprintf(buf, 64, "%02d/%02d/%04d", mo, dy, y);
      return true;
    }
    case KindWhole:
      if (isMissing(v)) break;
      *std::to_chars(buf, buf + 63, wholeOf(v)).ptr = 0;
      return true;
    case KindDecimal:
      if (isMissing(v)) break;
      formatDecimal(buf, 64, v, precise);
      return true;
    default:
      break;
  }
  const size_t n = std::min<size_t>(missingText.size(), 63);
  std::memcpy(buf, missingText.gets(), n);
  buf[n] = 0;
  return true;
}

int16_t DataSheet::cellText(VString& out, int32_t row, int32_t column, int16_t precise) const {
  char buf[64];
  const bool ok = formatCell(buf, row, column, precise != 0);
  out = buf;
  return ok ? 1 : 0;
}

// Opens every cell write. Row and column are passed by reference so that -1 is resolved here once
// and the caller goes on with the real cell. The old value must be fetched before the caller
// stores the new one. As makeRoom may move the columns, callers take their Column reference only
// afterwards.
bool DataSheet::beginWrite(int32_t& row, int32_t& column, bool keepUndo, bool date, bool clearing) {
  if (gridColumns == 0 || gridRows == 0) return false;
  if (row == -1) row = currentRow;
  if (column == -1) column = currentColumn;
  if (row < 0 || column < 0) return false;
  modified = 1;
  if (keepUndo) {
    // The present value in the slot of its kind.
    getCell(date ? static_cast<void*>(&undoDate_) : static_cast<void*>(&undoValue_), row, column, nullptr);
    undoRow_ = row;
    undoColumn_ = column;
    undoIsDate_ = date;
    undoKind = clearing ? UndoCleared : UndoValue;
  }
  makeRoom(column);
  Column& c = columns_[static_cast<size_t>(column)];
  if (c.sparse) return true;
  if (!c.values) c.values = new DataArray;
  if (date && !c.highHalves) c.highHalves = new DataArray;
  return true;
}

void DataSheet::endWrite(int32_t row, int32_t column) {
  // The layout is worked out again only when the write lies beyond the known columns or rows, so
  // ordinary edits inside the data skip that cost.
  const bool widened = column >= columnsDefined || row >= rowsWithData;
  columnsDefined = std::max(columnsDefined, column + 1);
  rowsWithData = std::max(rowsWithData, row + 1);
  if (widened) {
    RECT r{0, 0, 0, 0};
    GetClientRect(hwnd(), &r);
    resized(r.right - r.left, r.bottom - r.top);
  }
}

// Stores a number, or clears the cell when given either missing mark. In a sparse column clearing
// removes the entry, while in a dense one the mark itself is written.
int16_t DataSheet::setCellValue(float value, int32_t row, int32_t column, int16_t keepUndo) {
  if (!beginWrite(row, column, keepUndo != 0, false, isMissing(value))) return 0;
  Column& c = columns_[static_cast<size_t>(column)];
  if (c.sparse) {
    // Either "no value" mark leaves the row without one.
    RecordValue* held = heldAt(c.held, row);
    if (isMissing(value)) {
      if (held) c.held.erase(c.held.begin() + (held - c.held.data()));
    } else if (held) {
      held->value = value;
    } else {
      // Inserted at its sorted place, not at the end, because heldAt finds rows by binary search.
      // With rows 2 and 9 held, row 5 goes between them.
      auto at = std::lower_bound(c.held.begin(), c.held.end(), row,
                                 [](const RecordValue& v, int32_t r) { return v.record < r; });
      c.held.insert(at, RecordValue{row, value});
    }
    endWrite(row, column);
    return 1;
  }
  c.values->putAt(row, value);
  // Known marks are updated instead of thrown away, so a single edit does not force a new scan of
  // the column. A write past the last marked block extends the marks, with 0 for the blocks
  // between.
  if (c.heldKnown) {
    const size_t block = size_t(row / kHeldBlock);
    if (block >= c.heldBlocks.size()) c.heldBlocks.resize(block + 1, 0);
    c.heldBlocks[block] = 1;
  }
  endWrite(row, column);
  return 1;
}

int16_t DataSheet::setCellDate(int32_t dateValue, int32_t row, int32_t column, int16_t keepUndo) {
  const bool clearing = dateValue == MISSING_VALUE || dateValue == NO_RESULT_VALUE;
  // A fundamental column holds no dates.
  if (column >= 0 && size_t(column) < columns_.size() && columns_[size_t(column)].sparse) return 0;
  if (!beginWrite(row, column, keepUndo != 0, true, clearing)) return 0;
  Column& c = columns_[static_cast<size_t>(column)];
  const auto bits = static_cast<uint32_t>(dateValue);
  // Each half is at most 65535, which a float holds exactly. The date 196613 is stored as low 5
  // and high 3, and getCell joins them again.
  c.values->putAt(row, static_cast<float>(bits & 0xFFFFu));
  c.highHalves->putAt(row, static_cast<float>(bits >> 16));
  // Unlike setCellValue, which updates the mark of one block, this has the marks built anew by the
  // next rowsHoldingValues.
  c.heldKnown = false;
  endWrite(row, column);
  return 1;
}

void DataSheet::stopBox(unsigned id) { MsgBoxFormatId(16, this, app::applicationTitle().c_str(), id); }

// Parses the text by the field of the column and hands it to setCellDate or setCellValue. Outside
// date columns an empty text clears the cell. Text that is refused brings up a message and returns
// 0 before anything is written, so neither the cell nor the kept undo value changes.
int16_t DataSheet::enterCellText(const char* text, int32_t row, int32_t column, int16_t keepUndo) {
  if (gridColumns == 0 || gridRows == 0) return 0;
  if (row == -1) row = currentRow;
  if (column == -1) column = currentColumn;
  if (!text) text = "";
  const Column* c =
      column >= 0 && static_cast<size_t>(column) < columns_.size() ? &columns_[static_cast<size_t>(column)] : nullptr;
  const char field = c && column < columnsDefined ? c->field : 0;
  float value = MISSING_VALUE_FLOAT;
  if (*text) {
    if (field == 'V' || field == 'I') {
      // The leading whole number, as atol reads it, but only inside 32 bits:
      // the column is written back into 32-bit record fields.
      errno = 0;
      // strtoll sets errno only on overflow, which is why it is cleared first. Parsing stops at
      // the first character that does not fit, so "12abc" gives 12 and text without a leading
      // number gives 0.
      const long long whole = std::strtoll(text, nullptr, 10);
      if (errno == ERANGE || whole > INT32_MAX || whole < INT32_MIN) {
        stopBox(secmaint::kIdsValueTooLarge);
        return 0;
      }
      value = static_cast<float>(whole);
    } else {
      const double d = std::atof(text);
      if (d > kLargestEntry) {
        stopBox(secmaint::kIdsValueTooLarge);
        return 0;
      }
      value = static_cast<float>(d);
    }
  }
  if (field == 'D') {
    DateValue date = 0;
    if (showTimes) {
      // The time is the run of digits and ':' at the end; the date what
      // precedes it, less the blanks between.
      const size_t n = std::strlen(text);
      // Found from the end backwards: in "03/15/2024 14:30" the run starts at index 11 and the
      // date ends at 10, before the blank. With no such run, or fewer than two characters before
      // it, nothing is parsed and date stays 0.
      size_t start = n;
      while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == ':')) --start;
      size_t dateEnd = start;
      while (dateEnd > 0 && text[dateEnd - 1] == ' ') --dateEnd;
      if (start < n && dateEnd >= 2) {
        const std::string datePart(text, dateEnd);
        const std::string timePart(text + start);
        date = parseDateTimeText(datePart.c_str(), timePart.c_str(), static_cast<TimeZoneCode>(zone));
      }
    } else {
      date = parseDateText(text);
    }
    // 0 stands for a text that gave no date, so it is never stored as one.
    if (date == 0) {
      const char* why = dateErrorText();
      MsgBoxText(16, this, app::applicationTitle().c_str(), "%s", why ? why : "");
      return 0;
    }
    return setCellDate(static_cast<int32_t>(date), row, column, keepUndo);
  }
  return setCellValue(value, row, column, keepUndo);
}

// Rows below protectedRows need a yes from the user. That answer lifts the protection from all
// rows at once, so the question does not return for the next cell; protectedRowsChanged records
// that it happened.
bool DataSheet::confirmProtected(int32_t row) {
  if (row >= protectedRows) return true;
  const MsgBoxResult answer = MsgBoxText(36, this, app::applicationTitle().c_str(), "%s", protectedMessage.gets());
  if (answer != MSGBOX_YES) return false;
  protectedRows = 0;
  protectedRowsChanged = 1;
  return true;
}

// Draws the text being typed into the current cell without storing it; returning 0 refuses it.
// Only the last character is tested, so those before it count as already accepted. A decimal point
// is refused in 'V' and 'I' columns, and date columns take no typed text here at all.
int16_t DataSheet::showTypedText(const char* text, int) {
  if (!confirmProtected(currentRow)) return 0;
  if (!text) text = "";
  const size_t n = std::strlen(text);
  const char last = n ? text[n - 1] : 0;
  const Column* c = currentColumn >= 0 && static_cast<size_t>(currentColumn) < columns_.size()
                        ? &columns_[static_cast<size_t>(currentColumn)]
                        : nullptr;
  const char field = c && currentColumn < columnsDefined ? c->field : 0;
  if (field == 'D') return 0;
  const bool ok = last == 0 || (last >= '0' && last <= '9') || last == '-' ||
                  (last == '.' && field != 'V' && field != 'I');
  if (!ok) return 0;
  RECT r{0, 0, 0, 0};
  if (cellRect(currentRow, currentColumn, &r) && port_.open()) {
    port_.useFont(font_);
    port_.usePen(&pen_);
    port_.useBrush(&brush_);
    drawCellText(port_, r, text);
    port_.close();
  }
  return 1;
}

int16_t DataSheet::undo() {
  switch (undoKind) {
    case UndoValue:
    case UndoCleared: {
      // The write below keeps the value it replaces as the new undo value, so a second undo brings
      // back what the first one took away.
      const int32_t row = undoRow_, column = undoColumn_;
      if (undoIsDate_)
        setCellDate(undoDate_, row, column, 1);
      else
        setCellValue(undoValue_, row, column, 1);
      setCurrentCell(row, column, 1);
      redrawCell(row, column);
      return 1;
    }
    case UndoAppended:
    case UndoRemoved:
      // For these two kinds undoRow_ and undoColumn_ hold the former grid size, not a cell.
      // Restoring the size is enough, as the stored values were never touched.
      setGridSize(undoRow_, undoColumn_);
      setCurrentCell(std::max(0, gridRows - 1), std::max(0, gridColumns - 1), 1);
      undoKind = UndoNothing;
      return 0;
    default:
      return 0;
  }
}

// With a client and handlers set, getCell and headingText ask the client instead of the columns.
// The sheet keeps the bare pointer and does not free the client, which must therefore stay alive
// until the source is replaced.
void DataSheet::setCellSource(VObject* client, VMethod heading, VMethod value, VMethod further1, VMethod further2) {
  sourceClient_ = client;
  sourceHeading_ = heading;
  sourceValue_ = value;
  sourceFurther1_ = further1;
  sourceFurther2_ = further2;
}

const VString* DataSheet::columnHeading(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return nullptr;
  return columns_[static_cast<size_t>(column)].heading;
}

const DataArray* DataSheet::columnValues(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return nullptr;
  return columns_[static_cast<size_t>(column)].values;
}

// Counts the allocated capacity, not the rows in use, of the value arrays and the held lists.
// Headings and block marks are left out.
uint64_t DataSheet::cellBytes() const {
  uint64_t bytes = 0;
  for (const Column& c : columns_) {
    for (const DataArray* a : {c.values, c.highHalves})
      if (a) bytes += uint64_t(a->capacity()) * sizeof(float);
    bytes += uint64_t(c.held.capacity()) * sizeof(RecordValue);
  }
  return bytes;
}

const DataArray* DataSheet::columnHighHalves(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return nullptr;
  return columns_[static_cast<size_t>(column)].highHalves;
}

void DataSheet::headingText(VString& out, int column) const {
  if (sourceClient_ && sourceHeading_) {
    out = "";
    const_cast<DataSheet*>(this)->sourceClient_->perform(sourceHeading_, column, &out);
    return;
  }
  if (const VString* h = columnHeading(column)) {
    out = h->view();
    return;
  }
  // Without a source or a heading the column is named by its number counted from 1, so column 0
  // shows "1".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", column + 1);
  out = buf;
}

// Adds to out without clearing it first: a line of headings, then one line for each grid row, with
// the shorter decimal format. The whole grid is written, including rows and columns beyond the
// stored data.
int16_t DataSheet::writeText(VString& out) {
  // formatCell takes the text of empty cells from missingText, so it is exchanged for the length
  // of the output and must be put back before returning.
  const VString keep = missingText;
  missingText = "";
  VString field;
  for (int32_t col = 0; col < gridColumns; ++col) {
    if (col) out.concat(",");
    headingText(field, col);
    putField(out, field.view());
  }
  out.concat("\r\n");
  char buf[64];
  for (int32_t row = 0; row < gridRows; ++row) {
    for (int32_t col = 0; col < gridColumns; ++col) {
      if (col) out.concat(",");
      formatCell(buf, row, col, false);
      putField(out, buf);
    }
    out.concat("\r\n");
  }
  missingText = keep;
  return 1;
}

// ----- Rows ---------------------------------------------------------------------------------------

int16_t DataSheet::appendRows(int32_t count) {
  undoKind = UndoAppended;
  // The former size has to be kept before setGridSize overwrites it, because undo restores exactly
  // these two numbers.
  undoRow_ = gridRows;
  undoColumn_ = gridColumns;
  setGridSize(gridRows + count, gridColumns);
  modified = 1;
  return 1;
}

int16_t DataSheet::removeLastRows(int32_t count) {
  const int32_t rows = std::max(0, gridRows - count);
  // Protection cannot reach past the end of the grid: with 100 rows, 95 of them protected,
  // removing 10 leaves 90 and drops the protection altogether.
  if (rows < protectedRows) {
    protectedRows = 0;
    protectedRowsChanged = 1;
  }
  undoKind = UndoRemoved;
  undoRow_ = gridRows;
  undoColumn_ = gridColumns;
  setGridSize(rows, gridColumns);
  modified = 1;
  return 1;
}

namespace {

// Moves a column's values count rows down (count > 0: the new leading rows
// missing) or -count rows up, in place: a leading row on a million-row sheet
// is one move of each column, and the storage grows within its allocation
// step. An empty column stays empty.
bool shiftInPlace(DataArray& a, int32_t count) {
  // Listed empty records would point at the wrong rows afterwards.
  if (a.emptyRecordCount() != 0 || !a.emptyRecordsShown()) return false;
  const int32_t n = a.count();
  if (n == 0) return true;
  if (count > 0) {
    // Added in 64 bits so that the comparison with MAX_RECORDS cannot overflow. The pointer to the
    // values is fetched only after expandTo, which may move the storage.
    if (int64_t(n) + count > MAX_RECORDS || !a.expandTo(uint32_t(n + count))) return false;
    float* v = a.values();
    // The old and new places overlap, so this has to be memmove. It also has to come before the
    // fill, which would otherwise overwrite the first rows.
    std::memmove(v + count, v, size_t(n) * sizeof(float));
    std::fill(v, v + count, MISSING_VALUE_FLOAT);
    a.setCount(n + count);
  } else {
    // Dropping more rows than the column has just empties it. With 5 values and count -2, rows 2
    // to 4 move to 0 to 2 and the count becomes 3.
    const int32_t drop = std::min(-count, n);
    float* v = a.values();
    std::memmove(v, v + drop, size_t(n - drop) * sizeof(float));
    a.setCount(n - drop);
    a.expandTo(uint32_t(n - drop));
  }
  return true;
}

}  // namespace

// Moves the stored values of all columns down (count > 0) or up and resizes the grid to match. The
// kept undo cell and the protected range refer to the old row numbers, so both are dropped.
void DataSheet::shiftRows(int32_t count) {
  undoKind = UndoNothing;
  protectedRows = 0;
  protectedRowsChanged = 1;
  for (Column& c : columns_) {
    c.heldKnown = false;
    if (c.sparse) {
      // Rows moved above the first row go.
      size_t kept = 0;
      // Compacts the list in place: kept never runs ahead of the entry being read, and the order
      // stays ascending. With count -2, records 1, 4 and 9 become 2 and 7.
      for (const RecordValue& v : c.held)
        if (int64_t(v.record) + count >= 0) c.held[kept++] = {v.record + count, v.value};
      c.held.resize(kept);
    }
    for (DataArray** slot : {&c.values, &c.highHalves}) {
      DataArray* old = *slot;
      // Columns that cannot be shifted in place are copied row by row into a new array, which then
      // replaces the old one. Both halves of a date get the same shift, so each low half still
      // meets its own high half.
      if (!old || shiftInPlace(*old, count)) continue;
      auto* moved = new DataArray;
      const int32_t n = old->count();
      if (count > 0) {
        if (n > 0) {
          moved->expandTo(static_cast<uint32_t>(n + count));
          for (int32_t i = 0; i < count; ++i) moved->putAt(i, MISSING_VALUE_FLOAT);
          for (int32_t i = 0; i < n; ++i) moved->putAt(i + count, old->valueAt(i));
        }
      } else {
        const int32_t drop = -count;
        for (int32_t i = 0; i + drop < n; ++i) moved->putAt(i, old->valueAt(i + drop));
      }
      old->free();
      *slot = moved;
    }
  }
  setGridSize(gridRows + count, gridColumns);
  modified = 1;
}

void DataSheet::insertLeadingRows(int32_t count) {
  if (count > 0) shiftRows(count);
}

void DataSheet::removeLeadingRows(int32_t count) {
  // Limited to the rows there are, so the grid size cannot fall below 0. A count of 0 or less does
  // nothing and leaves undo and protection as they were.
  if (count > 0) shiftRows(-std::min(count, gridRows));
}
