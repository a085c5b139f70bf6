/*
 * Shows the current page of a quote list in a grid control and turns the grid's events into
 * changes of that page. A changed row gets repaint flags and a place in the page's queue; idle and
 * timer passes take it from there through PaintRowNumber to writeCells, which writes the cells
 * whose text differs. Three counters or flags keep the paths apart: m_busy while code moves the
 * selection or sheets, m_editing while the user types, m_sorting while rows change places. Row
 * numbers and column positions tie page and grid together, so both sides must be changed in step.
 */
#include "realtime/watchview.h"

#include <strings.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "calendar/date.h"
#include "platform/controls/grid/vcf132.h"
#include "platform/mfcwin/afx_fontdlg.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/ole/olectl.h"
#include "platform/win32/clock.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "realtime/alertdialogs.h"
#include "realtime/watchcolumns.h"
#include "realtime/watchdialogs.h"
#include "realtime/watchthreshold.h"
#include "rt/cache/fractrep.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "secdb/security.h"
#include "shell/handover.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"
#include "shell/windows/small_dialogs.h"

using namespace vcf132;

// ----- The control's window ---------------------------------------------------------------

namespace {
const BYTE* vts(const char* s) { return reinterpret_cast<const BYTE*>(s); }
}  // namespace

// The result starts at 0, so a read that delivers nothing answers 0 instead of an undefined
// number.
int32_t CVCF1::GetLong(DISPID id) {
  int32_t v = 0;
  GetProperty(id, VT_I4, &v);
  return v;
}

short CVCF1::GetShort(DISPID id) {
  short v = 0;
  GetProperty(id, VT_I2, &v);
  return v;
}

// The control hands over a string that the caller must free, so it is copied first and released
// before returning. A null string becomes an empty text, and SysFreeString accepts null.
std::string CVCF1::GetText(DISPID id) {
  BSTR s = nullptr;
  GetProperty(id, VT_BSTR, &s);
  std::string out = s ? s : "";
  SysFreeString(s);
  return out;
}

std::string CVCF1::CellText(int32_t row, int32_t column) {
  BSTR s = nullptr;
  InvokeHelper(kCellText, DISPATCH_PROPERTYGET, VT_BSTR, &s, vts(VTS_I4 VTS_I4), row, column);
  std::string out = s ? s : "";
  SysFreeString(s);
  return out;
}

// Reads the cells of one row in a single call; the control joins them with tabs. "AA", tab, tab,
// "12" gives three parts, the middle one empty. A cell whose own text holds a tab yields one part
// too many, which writeCells detects by comparing the count with the number of columns. A null
// string gives no parts at all, an empty string gives one empty part.
std::vector<std::string> CVCF1::RowTexts(int32_t row, int32_t first, int32_t last) {
  BSTR s = nullptr;
  InvokeHelper(kRowTexts, DISPATCH_PROPERTYGET, VT_BSTR, &s, vts(VTS_I4 VTS_I4 VTS_I4), row, first, last);
  std::vector<std::string> out;
  if (s) {
    const char* p = s;
    for (;;) {
      const char* tab = std::strchr(p, '\t');
      out.emplace_back(p, tab ? tab - p : std::strlen(p));
      if (!tab) break;
      p = tab + 1;
    }
  }
  SysFreeString(s);
  return out;
}

// The counterpart of RowTexts: the parts are joined with tabs, so no part may hold a tab itself or
// all later columns would shift by one. In writeCells each part begins with a letter or dash that
// tells how its cell is to be treated.
void CVCF1::SetRowTexts(int32_t row, int32_t first, int32_t last, const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += '\t';
    text += parts[i];
  }
  InvokeHelper(kRowTexts, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_I4 VTS_BSTR), row, first, last,
               text.c_str());
}

// As in all these wrappers, the VTS list must name the arguments that follow in number, type and
// order. InvokeHelper is variadic, so the compiler does not notice a mismatch.
void CVCF1::SetCellText(int32_t row, int32_t column, const char* text) {
  InvokeHelper(kCellText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_BSTR), row, column, text);
}

void CVCF1::SetEntryText(int32_t row, int32_t column, const char* text) {
  InvokeHelper(kEntryText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_BSTR), row, column, text);
}

void CVCF1::SetHeaderText(int32_t column, const char* text) {
  InvokeHelper(kHeaderText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vts(VTS_I4 VTS_BSTR), column, text);
}

short CVCF1::ColumnWidth(int32_t column) {
  short v = 0;
  InvokeHelper(kColumnWidth, DISPATCH_PROPERTYGET, VT_I2, &v, vts(VTS_I4), column);
  return v;
}

// A short passed through a variadic call arrives as an int, which the cast makes explicit. The VTS
// list still says VTS_I2, because that is the type the control is to receive.
void CVCF1::SetColumnWidth(int32_t column, short twips) {
  InvokeHelper(kColumnWidth, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I2), column, static_cast<int>(twips));
}

short CVCF1::RowHeight(int32_t row) {
  short v = 0;
  InvokeHelper(kRowHeight, DISPATCH_PROPERTYGET, VT_I2, &v, vts(VTS_I4), row);
  return v;
}

std::string CVCF1::SheetName(int32_t sheet) {
  BSTR s = nullptr;
  InvokeHelper(kSheetName, DISPATCH_PROPERTYGET, VT_BSTR, &s, vts(VTS_I4), sheet);
  std::string out = s ? s : "";
  SysFreeString(s);
  return out;
}

void CVCF1::SetSheetName(int32_t sheet, const char* name) {
  InvokeHelper(kSheetName, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vts(VTS_I4 VTS_BSTR), sheet, name);
}

void CVCF1::Select(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  InvokeHelper(kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_I4 VTS_I4), r1, c1, r2, c2);
}

void CVCF1::ClearRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2, short kind) {
  InvokeHelper(kClearRange, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2), r1, c1, r2,
               c2, static_cast<int>(kind));
}

void CVCF1::DeleteRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  InvokeHelper(kDeleteRange, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2), r1, c1, r2,
               c2, 2);
}

void CVCF1::InsertRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  InvokeHelper(kInsertRange, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2), r1, c1, r2,
               c2, 2);
}

void CVCF1::SetActiveCell(int32_t row, int32_t column) {
  InvokeHelper(kSetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4), row, column);
}

// Both results are zeroed first, whatever the caller had put in them. A call that delivers nothing
// therefore leaves 0, which the row commands take as no active row.
void CVCF1::GetActiveCell(int32_t& row, int32_t& column) {
  row = column = 0;
  InvokeHelper(kGetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_PI4 VTS_PI4), &row, &column);
}

void CVCF1::SetAlignment(short horizontal, bool wrap, short vertical, short orientation) {
  InvokeHelper(kSetAlignment, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I2 VTS_BOOL VTS_I2 VTS_I2),
               static_cast<int>(horizontal), wrap ? 1 : 0, static_cast<int>(vertical), static_cast<int>(orientation));
}

void CVCF1::FitColumns(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  InvokeHelper(kFitColumns, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL), r1, c1, r2,
               c2, 1);
}

void CVCF1::DefaultFont(const char* name, short size) {
  InvokeHelper(kDefaultFont, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_BSTR VTS_I2), name, static_cast<int>(size));
}

void CVCF1::SetFill(short pattern, int32_t fore, int32_t back) {
  InvokeHelper(kSetFill, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I2 VTS_I4 VTS_I4), static_cast<int>(pattern), fore,
               back);
}

// Reads the fill of the current selection, so the caller selects the cells first. All three
// results start at 0, and isRowGrey therefore takes a failed read as not grey.
void CVCF1::GetFill(short& pattern, int32_t& fore, int32_t& back) {
  pattern = 0;
  fore = back = 0;
  InvokeHelper(kGetFill, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_PI2 VTS_PI4 VTS_PI4), &pattern, &fore, &back);
}

void CVCF1::SetRowHeights(int32_t r1, int32_t r2, short twips, bool asDefault) {
  InvokeHelper(kSetRowHeights, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4 VTS_I2 VTS_BOOL), r1, r2,
               static_cast<int>(twips), asDefault ? 1 : 0);
}

void CVCF1::Sort(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool byRows, int32_t key1, int32_t key2,
                 int32_t key3) {
  InvokeHelper(kSortRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
               vts(VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_I4 VTS_I4 VTS_I4), r1, c1, r2, c2, byRows ? 1 : 0, key1,
               key2, key3);
}

void CVCF1::InsertSheets(int32_t sheet, int32_t count) {
  InvokeHelper(kInsertSheets, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4), sheet, count);
}

void CVCF1::DeleteSheets(int32_t sheet, int32_t count) {
  InvokeHelper(kDeleteSheets, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_I4 VTS_I4), sheet, count);
}

void CVCF1::CancelEdit() { InvokeHelper(kCancelEdit, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_NONE)); }
void CVCF1::Copy() { InvokeHelper(kCopy, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_NONE)); }
void CVCF1::Print(bool dialog) {
  InvokeHelper(kPrint, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_BOOL), dialog ? 1 : 0);
}
void CVCF1::PrintPreview() { InvokeHelper(kPrintPreview, DISPATCH_METHOD, VT_EMPTY, nullptr, vts(VTS_NONE)); }

// ----- Cell texts ---------------------------------------------------------------------------

namespace {

// The exchange table's look-ups are the real-time records' own.
struct ExchangeTable : RTSecurity {
  using RTSecurity::GetExchangeLong;
  using RTSecurity::GetExchangeString;
};

// A field that exists but has received no value is treated like a missing one. Otherwise its
// initial number would appear in the grid as if it were a quote.
const CWatchField* cell(const CWatchObj& row, int field) {
  const CWatchField* f = row.GetField(field);
  return f && f->m_hasValue ? f : nullptr;
}

// The price texts of one row: its display type and security type choose
// the representation, as everywhere prices are shown.
class PriceText {
 public:
  // Both the display type (field 58) and the security type (field 3) are needed to choose the
  // fraction format and rounding. Until both have arrived the object stays invalid, and price
  // cells answer "not known" instead of showing a price in the wrong form.
  explicit PriceText(const CWatchObj& row) {
    const CWatchField* disp = cell(row, 58);
    const CWatchField* type = cell(row, 3);
    if (!disp || !type) return;
    valid_ = true;
    const auto& options = CDoubleToFractRep::s_default;
    const int securityType = static_cast<int32_t>(type->m_value);
    type_ = CDoubleToFractRep::displayType(static_cast<int32_t>(disp->m_value), options, securityType);
    format_ = CDoubleToFractRep::fractionFormat(static_cast<int32_t>(disp->m_value), options, securityType);
    round_ = CDoubleToFractRep::rounding(static_cast<int32_t>(disp->m_value), options, securityType);
    rep_.SetFractFormat(format_);
    rep_.SetRounding(round_);
  }
  bool valid() const { return valid_; }
  std::string text(double price, bool signedChange) {
    // The text follows from the price and the representation alone; most
    // prices of a pass were shown a moment ago.
    uint64_t bits = 0;
    // The bit pattern is the key, not the value: 0.0 and -0.0 compare equal as numbers but get
    // separate entries here.
    std::memcpy(&bits, &price, sizeof bits);
    Known& k = known(bits, signedChange);
    // Different prices can share a slot, and the table outlives the row that filled it. The full
    // key is therefore compared, including type, format and rounding; on a mismatch the text is
    // made anew and replaces the old entry.
    if (k.filled && k.bits == bits && k.signedChange == signedChange && k.type == type_ && k.format == format_ &&
        k.round == round_)
      return k.text;
    if (round_ == ROUND_NEAREST)
      rep_.FindNumeralRepRound(price, type_);
    else
      rep_.FindNumeralRepTrunc(price, type_);
    char buffer[51] = {};
    const char* pattern = format_ == FRACT_LONG ? (signedChange ? "%#L" : "%L") : (signedChange ? "%#S" : "%S");
    rep_.Format(pattern, buffer, sizeof buffer);
    k = Known{true, bits, signedChange, type_, format_, round_, buffer};
    return k.text;
  }

 private:
  struct Known {
    bool filled = false;
    uint64_t bits = 0;  // of the price: exactly that number
    bool signedChange = false;
    E_DISPTYPE type = DISP_DEFAULT;
    E_FRACTFORMAT format = FRACT_LONG;
    E_ROUNDING round = ROUND_NEAREST;
    std::string text;
  };
  // The texts made last, by price: a small table of the thread's.
  static Known& known(uint64_t bits, bool signedChange) {
    static constexpr size_t kSlots = 1024;
    // Each thread builds its own table on first use, so no lock is needed. A reference into it
    // stays good because the vector is never resized, but its content may be replaced by the next
    // price.
    thread_local std::vector<Known> table(kSlots);
    // Round prices such as 100.0 have long runs of zero bits at the low end, so the bits are mixed
    // and bits 40 to 49 of the product select the slot. The sign flag flips the lowest of them: a
    // price in slot 6 has its signed form in slot 7, and the two do not displace each other.
    bits ^= bits >> 29;
    bits *= 0x9E3779B97F4A7C15ull;
    return table[static_cast<size_t>((bits >> 40) ^ (signedChange ? 1 : 0)) % kSlots];
  }
  bool valid_ = false;
  CDoubleToFractRep rep_;
  E_DISPTYPE type_ = DISP_DEFAULT;
  E_FRACTFORMAT format_ = FRACT_LONG;
  E_ROUNDING round_ = ROUND_NEAREST;
};

std::string printf1(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}
std::string printfInt(const char* format, long long v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// Both halves are required: at least one level switched on and at least one action to carry out. A
// level without an action shows no mark in the alarm column.
bool alarmOn(const CWatchObj& row) {
  return (row.m_highAlertOn || row.m_lowAlertOn || row.m_volumeAlertOn) && row.GetAlertActionCount() > 0;
}

// Maps a column id to the row field that holds its price, for example column 5 to field 13. The
// answer 0 means that the column is no plain price. Column 4, the change, is absent because it is
// computed from two fields; sortsByValue lists these same ids plus 4 and has to be kept in step.
int priceField(uint16_t id) {
  switch (id) {
    case 3: return 4;
    case 5: return 13;
    case 6: return 14;
    case 7: return 10;
    case 8: return 11;
    case 9: return 5;
    case 17: return 12;
    case 27: return 27;
    case 28: return 28;
    default: return 0;
  }
}

const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// The tests run in order: a label shows what was typed, an entitled open row its symbol with "
// (d)" when delayed, and other rows the symbol with a reason. A row over the page limit shows its
// bare symbol. SortByColumn strips these suffixes to find the row again after a sort, so a text
// changed or added here must be changed there too, or such rows keep their old numbers.
std::string realtime::WatchSymbolText(CWatchObj& row, bool* delayed) {
  if (delayed) *delayed = false;
  if (row.m_disabled) return row.m_enteredText.GetString();
  std::string text = row.GetSymbol().GetString();
  if (row.IsOpen() && row.m_denial == CWatchObj::kEntitled) {
    if (const CWatchField* flags = cell(row, 7); flags && (flags->m_value & RTSEC_BIT_DELAYED)) {
      text += " (d)";
      if (delayed) *delayed = true;
    }
    return text;
  }
  if (!row.IsAvailable()) return text + " : Not entitled for this symbol.";
  switch (row.m_denial) {
    case CWatchObj::kPageLimit: return text;
    case CWatchObj::kSymbolUniverse: return text + " : Exceeds total number of different symbols tracked daily.";
    case CWatchObj::kQuoteUniverse:
      return text + " : Exceeds total number of different updating symbols allowed in Quote List.";
    default: return text + " : Symbol not found.";
  }
}

namespace {

// The price representation of a row, made once for all its price cells.
class RowPrices {
 public:
  explicit RowPrices(const CWatchObj& row) : row_(row) {}
  PriceText& get() {
    // The representation is built at the first price cell, so a row without price columns skips
    // the work. An invalid one is kept as well: values that arrive later are seen by the next
    // RowPrices, which is why one is made for each call or painting of a row.
    if (!text_) text_.emplace(row_);
    return *text_;
  }

 private:
  const CWatchObj& row_;
  std::optional<PriceText> text_;
};

realtime::WatchCellText cellText(const CWatchPage& page, CWatchObj& row, uint16_t id, RowPrices& prices);
realtime::WatchCellText cellInColumn(const CWatchPage& page, CWatchObj& row, const CColumnInfo& column,
                                     RowPrices& prices);

}  // namespace

// Answers the text by column id alone, without applying a number format. The overload that takes
// the column adds its decimals.
realtime::WatchCellText realtime::WatchCell(const CWatchPage& page, CWatchObj& row, uint16_t id) {
  RowPrices prices(row);
  return cellText(page, row, id, prices);
}

realtime::WatchCellText realtime::WatchCell(const CWatchPage& page, CWatchObj& row, const CColumnInfo& column) {
  RowPrices prices(row);
  return cellInColumn(page, row, column, prices);
}

namespace {

// The result has three outcomes the caller must tell apart. Not known means that the value has not
// arrived and the cell stays as it is. Known with an empty text blanks the cell. Known with the
// price flag set means the text has to be entered as typed, so that the grid reads it as a number.
realtime::WatchCellText cellText(const CWatchPage& page, CWatchObj& row, uint16_t id, RowPrices& prices) {
  using realtime::WatchCellText;
  WatchCellText out;
  auto known = [&out](std::string text) {
    out.known = true;
    out.text = std::move(text);
    return out;
  };
  auto price = [&](double value, bool change = false) {
    PriceText& p = prices.get();
    if (!p.valid()) return out;
    out.price = true;
    return known(p.text(value, change));
  };
  auto integer = [&](int field, const char* format = "%lld") {
    const CWatchField* f = cell(row, field);
    return f ? known(printfInt(format, static_cast<int32_t>(f->m_value))) : out;
  };
  auto number = [&](int field, const char* format) {
    const CWatchField* f = cell(row, field);
    return f ? known(printf1(format, f->m_double)) : out;
  };
  auto text = [&](int field) {
    const CWatchField* f = cell(row, field);
    return f ? known(f->m_text ? f->m_text : "") : out;
  };
  auto exchange = [&](int field) {
    const CWatchField* f = cell(row, field);
    if (!f) return out;
    char name[20] = {};
    ExchangeTable::GetExchangeString(static_cast<int32_t>(f->m_value), 2, name, sizeof name, "Unknown");
    return known(name);
  };
  const CWatchField* last = cell(row, 4);
  const CWatchField* prev = cell(row, 5);
  // Plain price columns are answered here, before the switch, which is why their ids have no case
  // below.
  if (const int field = priceField(id)) {
    const CWatchField* f = cell(row, field);
    return f ? price(f->m_double) : out;
  }
  switch (id) {
    case 1: return known(realtime::WatchSymbolText(row));
    case 2: return known("");
    // The change needs both prices: 101.5 against a previous 100 gives 1.5, made with the signed
    // pattern. With one of them missing the cell is left alone.
    case 4: return last && prev ? price(last->m_double - prev->m_double, true) : out;
    case 10: return integer(15);
    case 11: return integer(39);
    case 12: {
      const CWatchField* f = cell(row, 57);
      if (!f) return out;
      // A time of 0 is a real answer, not a missing one: the field has arrived and says that there
      // was no trade.
      if (f->m_value == 0) return known("NO TRADES");
      uint32_t zone = 18;
      // The time is shown in the zone the exchange table gives for the row's exchange. Zone 18
      // stands in when the row has no exchange value or the table answers 99.
      if (const CWatchField* ex = cell(row, 8)) zone = ExchangeTable::GetExchangeLong(static_cast<int32_t>(ex->m_value), 10, 18);
      if (zone == 99) zone = 18;
      int mo, d, y, h, mi, s;
      Date(f->m_value).getDateTime(mo, d, y, h, mi, s, static_cast<TimeZoneCode>(zone));
      char b[40];
      std::snprintf(b, sizeof b, "%02d/%02d/%02d %02d:%02d:%02d", mo, d, y, h, mi, s);
      return known(b);
    }
    case 13: return known(row.m_lowAlertOn ? printf1("%f", row.m_lowAlertPrice) : "");
    case 14: return known(row.m_highAlertOn ? printf1("%f", row.m_highAlertPrice) : "");
    case 15: return exchange(8);
    case 16: return exchange(9);
    case 21: return exchange(19);
    case 22: return exchange(20);
    case 18: return integer(16);
    case 19: {
      const CWatchField* f = cell(row, 17);
      return f ? known(printfInt("%d", static_cast<int16_t>(f->m_value))) : out;
    }
    case 20: {
      const CWatchField* f = cell(row, 18);
      return f ? known(printfInt("%d", static_cast<int16_t>(f->m_value))) : out;
    }
    case 25: return integer(26);
    case 26: return text(2);
    case 30: return number(31, "%.2f");
    case 31: return number(32, "%.2f");
    case 32: return number(33, "%.4f");
    case 33: return number(34, "%.3f");
    case 34: {
      const CWatchField* m = cell(row, 35);
      const CWatchField* d = cell(row, 36);
      if (!m || !d) return out;
      char b[16];
      // Needs both the month and the day field; 3 and 9 give "03/09".
      std::snprintf(b, sizeof b, "%02d/%02d", static_cast<int16_t>(m->m_value), static_cast<int16_t>(d->m_value));
      return known(b);
    }
    case 35: {
      const CWatchField* f = cell(row, 38);
      return f ? known(printfInt("%d", static_cast<uint8_t>(f->m_value))) : out;
    }
    case 36: return number(40, "%.3f");
    case 37: {
      const CWatchField* f = cell(row, 37);
      if (!f) return out;
      // Zero is shown as an empty text that still counts as known, so it also removes an older
      // number from the cell.
      return known(f->m_double == 0.0 ? "" : printf1("%.3f", f->m_double));
    }
    case 38: return text(41);
    case 39: return text(42);
    case 40: return integer(43);
    case 42: return integer(48);
    case 41: {
      const CWatchField* f = cell(row, 47);
      if (!f) return out;
      const int month = Date(f->m_value).month(18);
      // A month outside 1 to 12 gives an empty text and so keeps the index inside the table of
      // names.
      return known(month >= 1 && month <= 12 ? kMonths[month - 1] : "");
    }
    case 44: {
      if (!last || !prev) return out;
      const double l = last->m_double, p = prev->m_double;
      // Dividing by the absolute previous price lets the sign follow the move even below zero:
      // from -2 to -1 gives 1 / 2, or 50.000. A zero on either side answers 0 and avoids the
      // division.
      const double pct = (l == 0.0 || p == 0.0) ? 0.0 : (l - p) / std::fabs(p) * 100.0;
      return known(printf1("%.3f", pct));
    }
    case 45:
      // One column id serves two purposes: the alarm mark on symbol pages, options pages included,
      // and the rank elsewhere. SetupPageGrid picks the header "A" or "R" by the same test.
      if (page.IsSymbolPage()) return known(alarmOn(row) ? "*" : "");
      return known(printfInt("%d", row.m_rowNumber));
    case 46: return known(row.m_volumeAlertOn ? printfInt("%lld", row.m_volumeAlertLevel) : "");
    case 47: {
      const CWatchField* f = cell(row, 44);
      if (!f) return out;
      // Showing this column also stores the letter in the row, so the call changes the row and is
      // more than a formatting step.
      row.m_callPut = f->m_value == 1 ? 'C' : f->m_value == 2 ? 'P' : '?';
      return known(std::string(1, row.m_callPut));
    }
    case 48: {
      const CWatchField* f = cell(row, 21);
      if (!f) return out;
      const uint16_t bits = static_cast<uint16_t>(f->m_value);
      std::string s;
      // Sixteen bits hold eight signs of two bits each, written from the highest pair down. The
      // low bit alone gives '-', the high bit alone '+', both '=' and neither a space. For 0x36
      // the lowest three pairs are 11, 01 and 10, so the text is five spaces followed by "=-+".
      for (int pair = 7; pair >= 0; --pair) {
        const bool low = bits & (1u << (pair * 2)), high = bits & (1u << (pair * 2 + 1));
        s += low && !high ? '-' : low && high ? '=' : !low && high ? '+' : ' ';
      }
      return known(s);
    }
    case 49: {
      const int direction = row.GetDirection();
      if (direction != 1 && direction != 2) return out;
      // These codes are the up and down arrows of the Symbol font. They come out as arrows only
      // because writeCells gives the cell that font before writing.
      return known(std::string(1, static_cast<char>(direction == 1 ? 0xAD : 0xAF)));
    }
    default: return out;
  }
}

// The decimals of a column's number format, -1 for none the grid applies
// to a plain number ("" general shows the text as written).
int formatDecimals(const CString& format) {
  // The formats are compared as whole strings, so "0.00" gives two decimals while any format not
  // listed here leaves the text as it is.
  const char* f = format.GetString();
  if (std::strcmp(f, "0") == 0) return 0;
  if (std::strcmp(f, "0.00") == 0) return 2;
  if (std::strcmp(f, "0.000") == 0) return 3;
  if (std::strcmp(f, "0.0000") == 0) return 4;
  return -1;
}

// A plain decimal number as the grid reads one: digits, sign, point and
// exponent only (no "inf" or "nan"), the whole text.
bool plainNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  for (char ch : text)
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E')) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The characters alone do not prove a number: "1-2" passes the loop, but strtod stops after the
  // 1. The end pointer must have reached the end of the text. The value is written either way and
  // counts only when the answer is true.
  return end == text.c_str() + text.size();
}

realtime::WatchCellText cellInColumn(const CWatchPage& page, CWatchObj& row, const CColumnInfo& column,
                                     RowPrices& prices) {
  // Applies the column's decimals to the text beforehand: "12.3456" under "0.00" becomes "12.35".
  // writeCells compares this text with what the cell shows, and an unrounded one would differ on
  // each pass and be written again.
  realtime::WatchCellText out = cellText(page, row, column.m_id, prices);
  // Entries (prices) are read as typed; their columns carry no number format.
  if (!out.known || out.price) return out;
  const int decimals = formatDecimals(column.m_format);
  double value = 0;
  if (decimals < 0 || !plainNumber(out.text, &value)) return out;
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, value);
  out.text = b;
  return out;
}

}  // namespace

// ----- The view -------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWatchView, CView)

std::string CWatchView::s_caption = "ZEV32";

BEGIN_MESSAGE_MAP(CWatchView, CView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_SETFOCUS()
  ON_MESSAGE(CWatchView::kRowEditedMessage, OnRowEditedMessage)
  ON_COMMAND(CWatchView::kCopy, OnEditCopy)
  ON_COMMAND(CWatchView::kInsertRow, OnInsertRow)
  ON_COMMAND(CWatchView::kInsertLabel, OnInsertLabel)
  ON_COMMAND(CWatchView::kDeleteRow, OnDeleteRow)
  ON_COMMAND(CWatchView::kPrint, OnFilePrint)
  ON_COMMAND(CWatchView::kPrint2, OnFilePrint)
  ON_COMMAND(CWatchView::kPrintPreview, OnFilePrintPreview)
  ON_COMMAND(CWatchView::kQuickQuote, OnQuickQuote)
  ON_UPDATE_COMMAND_UI(CWatchView::kQuickQuote, OnUpdateQuickQuote)
  ON_UPDATE_COMMAND_UI(CWatchView::kInsertRow, OnUpdateCustomOrDow)
  ON_UPDATE_COMMAND_UI(CWatchView::kInsertLabel, OnUpdateCustomOrDow)
  ON_UPDATE_COMMAND_UI(CWatchView::kDeleteRow, OnUpdateDeleteRow)
  ON_COMMAND(CWatchView::kInsertPage, OnInsertPage)
  ON_COMMAND(CWatchView::kFormatColumns, OnFormatColumns)
  ON_COMMAND(CWatchView::kFormatFont, OnFormatFont)
  ON_COMMAND(CWatchView::kFormatAlerts, OnFormatAlerts)
  ON_UPDATE_COMMAND_UI(CWatchView::kFormatAlerts, OnUpdateFormatAlerts)
  ON_COMMAND(CWatchView::kSetAlertActions, OnSetAlertActions)
  ON_UPDATE_COMMAND_UI(CWatchView::kSetAlertActions, OnUpdateSetAlertActions)
  ON_COMMAND(CWatchView::kAlertManager, OnAlertManager)
  ON_COMMAND(CWatchView::kDeletePage, OnDeletePage)
  ON_COMMAND(CWatchView::kUpdateOptions, OnUpdateOptionSymbols)
  ON_UPDATE_COMMAND_UI(CWatchView::kUpdateOptions, OnUpdateOptionPage)
  ON_COMMAND(CWatchView::kSaveColumnsAsDefault, OnSaveColumnsAsDefault)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CWatchView, CView)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventClick, OnGridClick, VTS_I4 VTS_I4)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventDblClick, OnGridIgnored2, VTS_I4 VTS_I4)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventCancelEdit, OnGridCancelEdit, VTS_NONE)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventSelChange, OnGridSelChange, VTS_NONE)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventStartEdit, OnGridStartEdit, VTS_PBSTR VTS_PI2)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventEndEdit, OnGridEndEdit, VTS_PBSTR VTS_PI2)
  ON_EVENT(CWatchView, CWatchView::kGridId, 7, OnGridIgnored, VTS_NONE)
  ON_EVENT(CWatchView, CWatchView::kGridId, 9, OnGridIgnored, VTS_NONE)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventSheetRenamed, OnGridSheetRenamed, VTS_NONE)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventKeyDown, OnGridKeyDown, VTS_PI2 VTS_I2)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventMouseDown, OnGridMouseDown, VTS_I2 VTS_I2 VTS_I4 VTS_I4)
  ON_EVENT(CWatchView, CWatchView::kGridId, kEventMouseUp, OnGridMouseUp, VTS_I2 VTS_I2 VTS_I4 VTS_I4)
END_EVENTSINK_MAP()

CWatchView::CWatchView() : m_tickCount([] { return ::GetTickCount(); }) {}

CWatchView::~CWatchView() {
  // The document is let go only while it still points at this view, because OnInitialUpdate of
  // another view may have put itself there.
  if (CWatchDoc* doc = GetDocument(); doc && doc->m_view == this) doc->m_view = nullptr;
}

namespace {

// Once a run: the control module from the system folder registers itself.
bool registerGridControl() {
  static bool done = false;
  if (done) return true;
  // Set before the module is loaded, so a missing module is looked for once and not again for each
  // view that fails to create its control.
  done = true;
  char dir[260] = {};
  GetSystemDirectory(dir, sizeof dir);
  const std::string path = std::string(dir) + "/" + kModuleFile;
  HMODULE module = LoadLibrary(path.c_str());
  if (!module) return false;
  auto registerServer = procAddress<HRESULT (*)()>(module, "DllRegisterServer");
  const bool ok = registerServer && registerServer() == S_OK;
  FreeLibrary(module);
  return ok;
}

}  // namespace

BOOL CWatchView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext* context) {
  // The window must exist before the control, which becomes its child, and container support must
  // be on before CreateControl. If the first attempt fails, the module is registered and creation
  // is tried once more. The control's rectangle starts at the origin of the view: 100,50 to
  // 500,350 becomes 0,0 to 400,300.
  if (!CView::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
  AfxEnableControlContainer();
  RECT client{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (m_grid.CreateControl(kClassId, "ZEV RT Watch", WS_VISIBLE | WS_CHILD, client, this, kGridId)) return TRUE;
    if (attempt == 0) registerGridControl();
  }
  return FALSE;
}

int CWatchView::OnCreate(LPCREATESTRUCT cs) { return CView::OnCreate(cs); }

void CWatchView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  // A new height changes how many rows are in sight, so the cached count is dropped. The
  // remembered idle pass goes too, since queued rows may have come into view without any row being
  // marked. Size messages can arrive before the control exists, hence the test.
  m_visibleRowsValid = false;
  m_idleLook.reset();
  if (gridReady()) m_grid.MoveWindow(0, 0, cx, cy);
}

void CWatchView::OnDestroy() {
  KillTimer(kTimerId);
  CView::OnDestroy();
}

CWatchPage* CWatchView::CurrentPage() const {
  CWatchDoc* doc = GetDocument();
  return doc ? doc->GetCurrentPage() : nullptr;
}

int CWatchView::box(const char* text, UINT style) { return ::MessageBox(m_hWnd, text, s_caption.c_str(), style); }

void CWatchView::applyFont(bool withHeight) {
  CWatchDoc* doc = GetDocument();
  // The font properties act on the grid's current selection, so the caller selects the row or
  // sheet first. The optional row height is in twips, 20 to the point: a 10 point font gives 200 +
  // 50 = 250.
  m_grid.PutText(kFontName, doc->m_fontFace.GetString());
  m_grid.PutShort(kFontSize, doc->m_fontSize);
  m_grid.PutBool(kFontBold, doc->m_bold != 0);
  m_grid.PutBool(kFontItalic, doc->m_italic != 0);
  if (withHeight) m_grid.SetRowHeights(1, 1, static_cast<short>(m_rowHeightBase + 50), true);
}

void CWatchView::greyLook() {
  // Works on the current selection. Fill pattern 1 doubles as the mark by which isRowGrey later
  // recognises a row that was greyed, so changing it here means changing it there.
  m_grid.SetFill(1, static_cast<int32_t>(kGrey), 0);
  m_grid.PutBool(kFontBold, true);
  m_grid.PutBool(kFontItalic, false);
}

int32_t CWatchView::GetSymbolColumn(CWatchPage* page) const {
  // Without a page, or on a page without a symbol column, the answer is 1, so callers that place
  // the cursor or write a note still have a column to use.
  if (!page) return 1;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (c->m_id == 1) return c->m_position;
  }
  return 1;
}

void CWatchView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CWatchDoc* doc = GetDocument();
  if (!doc) return;
  // Builds one sheet for each page in two rounds: first the sheets are inserted, named and their
  // data requested, then the pages get their tab numbers and full layout. The tab numbers wait for
  // the second round because each insertion before sheet 1 shifts the sheets made earlier.
  doc->m_view = this;
  m_rowHeightBase = static_cast<short>(doc->m_fontSize * 20);
  if (!gridReady()) return;
  m_grid.DefaultFont(doc->m_fontFace.GetString(), doc->m_fontSize);
  CWatchPage* current = doc->GetCurrentPage();
  // Inserting sheets and moving the selection can raise selection events. While m_busy is above 0,
  // OnGridSelChange ignores them and does not take them for the user changing pages.
  ++m_busy;
  // Sheets are inserted before sheet 1 from the last page back, so the
  // control's own first sheet ends up last and goes.
  for (int i = doc->GetPageCount() - 1; i >= 0; --i) {
    CWatchPage* page = doc->GetPage(i);
    doc->SetCurrentPage(page);
    m_grid.InsertSheets(1, 1);
    m_grid.PutLong(kCurrentSheet, 1);
    const int32_t sheets = m_grid.GetLong(kSheetCount);
    bool rename = true;
    // Sheet names are compared without regard to case. A match on the last sheet is the control's
    // own, which will be deleted, so it is renamed to free the name. A match on a sheet in between
    // belongs to another page, and the new sheet keeps the name the control gave it.
    for (int32_t s = 2; s <= sheets; ++s) {
      if (strcasecmp(m_grid.SheetName(s).c_str(), page->m_name.GetString()) != 0) continue;
      if (s == sheets) {
        m_grid.SetSheetName(s, "Duplicate Name");
        continue;
      }
      rename = false;
      break;
    }
    if (rename) m_grid.SetSheetName(1, page->m_name.GetString());
    m_grid.Select(-1, -1, -1, -1);
    m_grid.PutBool(kFontBold, doc->m_bold != 0);
    m_grid.PutBool(kFontItalic, doc->m_italic != 0);
    m_grid.SetRowHeights(1, 1, static_cast<short>(m_rowHeightBase + 50), true);
    m_grid.SetActiveCell(2, 1);
    m_grid.PutBool(kModified, false);
    SetupPageGrid(page, -1, false);
    page->SecRequest(0, -1);
  }
  doc->SetCurrentPage(current);
  // All pages now stand before the control's original sheet, so the last sheet is the one to
  // delete.
  m_grid.DeleteSheets(m_grid.GetLong(kSheetCount), 1);
  for (int i = 0; i < doc->GetPageCount(); ++i) {
    CWatchPage* page = doc->GetPage(i);
    page->m_tabIndex = i + 1;
    m_grid.PutLong(kCurrentSheet, i + 1);
    m_grid.Select(-1, -1, -1, -1);
    m_grid.PutBool(kFontBold, doc->m_bold != 0);
    m_grid.PutBool(kFontItalic, doc->m_italic != 0);
    m_grid.SetRowHeights(1, 1, static_cast<short>(m_rowHeightBase + 50), true);
    SetupPageGrid(page, -1, true);
  }
  m_grid.PutBool(kModified, false);
  m_currentSheet = current ? current->m_tabIndex : 1;
  m_grid.PutLong(kCurrentSheet, m_currentSheet);
  m_grid.SetActiveCell(1, GetSymbolColumn(current));
  --m_busy;
  // This happens after m_busy is lowered and with the current sheet set. The timer is started
  // last, when the sheets, tab numbers and page layout it relies on are complete.
  doc->ShowPage(m_currentSheet, 1);
  RebuildGrid();
  SetTimer(kTimerId, kTimerPeriod);
}

int CWatchView::SetupPageGrid(CWatchPage* page, int32_t row, bool paint) {
  if (!page || !gridReady()) return 0;
  // Row -1 lays out the whole sheet: headers, widths, column count and the column formats. A row
  // number renews just the number format and alignment of that row, as after an edit. The result
  // is the number of shown columns.
  const bool full = row == -1;
  if (full) {
    for (DISPID id : {76, 58}) m_grid.PutBool(id, true);
    for (DISPID id : {72, 15, 23, 1, 67}) m_grid.PutBool(id, false);
    m_grid.PutBool(97, true);
    m_grid.PutShort(25, 2);
    m_grid.PutShort(6, 2);
    m_grid.PutShort(kRepaint, 1);
    m_grid.PutBool(27, false);
    m_grid.PutBool(26, false);
    m_grid.PutText(kTitle, s_caption.c_str());
    m_grid.PutBool(75, false);
  }
  int shown = 0;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (!c->m_shown) continue;
    ++shown;
    const int32_t col = c->m_position;
    if (full) {
      const char* header = c->m_name.GetString();
      if (c->m_id == 45) header = page->IsSymbolPage() ? "A" : "R";
      m_grid.SetHeaderText(col, header);
    }
    // Format and alignment apply to the selection; with row -1 this selects the whole column. The
    // user's selection is lost, so callers that need the cursor save and restore it.
    m_grid.Select(row, col, row, col);
    m_grid.PutText(kNumberFormat, c->m_format.GetString());
    m_grid.SetAlignment(static_cast<short>(c->m_alignment), false, 3, 0);
    if (full) {
      // A width of -1 means that none has been chosen yet. The column is then fitted to its
      // content, except the alarm and arrow columns, which get a fixed 1024. A stored width is
      // used as it is.
      if (c->m_width == -1) {
        if (c->m_id == 45 || c->m_id == 49)
          m_grid.SetColumnWidth(col, 1024);
        else
          m_grid.FitColumns(-1, col, -1, col);
      } else {
        m_grid.SetColumnWidth(col, c->m_width);
      }
    }
  }
  // The count comes from the shown columns, not from their positions. A shown column with a
  // position above the count would lie outside the grid, so the positions have to run from 1
  // without gaps.
  if (full) m_grid.PutLong(kColumnCount, shown);
  if (paint && (page->m_pageType == CWatchPage::kCustom || page->m_pageType == CWatchPage::kDow30))
    FormatRows(page, row, false);
  return shown;
}

void CWatchView::FormatRows(CWatchPage* page, int row, bool full) {
  if (!page || !gridReady()) return;
  CWatchDoc* doc = GetDocument();
  ++m_busy;
  // Works in two ways. With full false it greys the one given row when that row has no quote to
  // show; row -1 then changes no row. With full true it puts the list's font back on the given
  // row, or on all rows for -1. On ranked pages the line after the last row is special: with 25
  // rows, row 26 holds the note on the update time.
  const bool ranked = !page->IsSymbolPage() && !page->IsOptionsPage();
  if (ranked && row == page->RowCount() + 1) {
    if (page->m_listTime != 0) {
      const char* title = RTServer::IsConnected() && RTServer::IsLocal() ? "Quote List - Ranking order last updated %s"
                                                                         : "Quote List - Prices and Ranking last updated %s";
      char b[160];
      std::snprintf(b, sizeof b, title, Date(page->m_listTime).format("%x %#I:%M %p"));
      doc->SetTitle(b);
      ShowRankingNote(row, page->m_listTime);
    }
    --m_busy;
    return;
  }
  auto one = [&](CWatchObj* r) {
    if (!full) {
      if (row != -1 && (page->m_pageType == CWatchPage::kCustom || page->m_pageType == CWatchPage::kDow30) &&
          (r->m_disabled || !r->IsOpen() || r->m_denial != 0)) {
        m_grid.SelectRow(r->m_rowNumber);
        greyLook();
      }
      return;
    }
    m_grid.SelectRow(r->m_rowNumber);
    // The list's font covers the whole row, the arrow cell included, so the Symbol font has to be
    // put back on that cell afterwards. In the other order the arrow would turn into an ordinary
    // character.
    applyFont(false);
    for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
      auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
      if (c->m_shown && c->m_id == 49) {
        m_grid.Select(r->m_rowNumber, c->m_position, r->m_rowNumber, c->m_position);
        m_grid.PutText(kFontName, "Symbol");
      }
    }
  };
  for (int i = 0; i < page->RowCount(); ++i) {
    // GetRow takes the index in the list, while m_rowNumber is the line in the grid. The two
    // differ after a sort or beside blank lines, so a grid row is found by comparing numbers.
    CWatchObj* r = page->GetRow(i);
    if (row == -1 || r->m_rowNumber == row) one(r);
  }
  --m_busy;
}

void CWatchView::ShowRankingNote(int32_t row, DateValue updateTime) {
  if (!gridReady()) return;
  // Selects the row first because the grey look applies to the selection. It ends with the cursor
  // and selection in cell 1,1 and keeps no earlier selection; a caller that wants the user's place
  // back must save it before.
  m_grid.SelectRow(row);
  greyLook();
  const char* note = RTServer::IsConnected() && RTServer::IsLocal()
                         ? "NOTE: Ranking list order is updated every %d minutes. Last updated at %s"
                         : "NOTE: Ranking list and prices are updated every %d minutes. Last updated at %s";
  char b[200];
  std::snprintf(b, sizeof b, note, 5, Date(updateTime).format("%x %#I:%M %p"));
  m_grid.SetCellText(row, GetSymbolColumn(CurrentPage()), b);
  m_grid.Select(1, 1, 1, 1);
  m_grid.SetActiveCell(1, 1);
}

void CWatchView::GoToFirstRow() {
  if (!gridReady()) return;
  m_grid.SetActiveCell(1, GetSymbolColumn(CurrentPage()));
}

void CWatchView::ClearGrid() {
  if (!gridReady()) return;
  m_grid.ClearRange(-1, -1, -1, -1, 1);
}

void CWatchView::RebuildGrid() {
  if (!gridReady()) return;
  CWatchPage* page = CurrentPage();
  // Empties the sheet, then restores it in the order the grid needs: font and height for the whole
  // sheet, then columns and formats, then the rows. The rows are only marked here; their texts
  // return with the next painting pass. The cursor is read before it is moved and put back at the
  // end.
  m_grid.DeleteRange(-1, -1, -1, -1);
  int32_t r = 1, c = 1;
  m_grid.GetActiveCell(r, c);
  m_grid.Select(-1, -1, -1, -1);
  applyFont(true);
  m_grid.SetActiveCell(1, GetSymbolColumn(page));
  SetupPageGrid(page, -1, true);
  MarkAllRows();
  m_grid.SetActiveCell(r, c);
}

void CWatchView::ResetGrid() {
  if (!gridReady()) return;
  CWatchPage* page = CurrentPage();
  // The same steps as RebuildGrid, with drawing switched off meanwhile and without marking the
  // rows. The sheet stays empty until the caller marks them, as OnUpdate does right after the
  // call.
  m_grid.PutShort(kRepaint, 0);
  m_grid.DeleteRange(-1, -1, -1, -1);
  int32_t r = 1, c = 1;
  m_grid.GetActiveCell(r, c);
  m_grid.Select(-1, -1, -1, -1);
  applyFont(true);
  m_grid.SetActiveCell(1, GetSymbolColumn(page));
  SetupPageGrid(page, -1, true);
  m_grid.SetActiveCell(r, c);
  m_grid.PutShort(kRepaint, 1);
}

void CWatchView::MarkRow(CWatchObj* row) {
  CWatchPage* page = CurrentPage();
  if (!row || !page) return;
  // Both steps belong together: the flags tell PaintRowNumber what to do, and the queue is how a
  // pass finds the row. A row with flags but outside the queue would not be painted, and one in
  // the queue without flags would just be taken out again.
  row->m_repaint |= 7;
  page->MarkRowDirty(row);
}

void CWatchView::MarkAllRows() {
  CWatchPage* page = CurrentPage();
  if (!page) return;
  for (int i = 0; i < page->RowCount(); ++i) MarkRow(page->GetRow(i));
}

void CWatchView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  // Hints are dropped while the user types. OnGridEndEdit therefore ends the editing state before
  // it announces its own row.
  if (m_editing || !object) return;
  switch (hint) {
    case CWatchDoc::kHintRow:
      MarkRow(static_cast<CWatchObj*>(object));
      break;
    case CWatchDoc::kHintOptions:
    case CWatchDoc::kHintPage: {
      auto* page = static_cast<CWatchPage*>(object);
      // A pending re-layout redoes the whole sheet and marks all its rows, so the list of changed
      // rows need not be walked in that case. The flag is cleared here, or each later hint would
      // reset the sheet again.
      if (page->m_relayoutPending) {
        ResetGrid();
        page->m_relayoutPending = 0;
        MarkAllRows();
        if (gridReady()) m_grid.PutShort(kRepaint, 1);
        break;
      }
      // These rows changed while the page was not shown. A row may have left the page since, hence
      // the membership test. The position has already moved on when the mapping is removed, so the
      // walk can continue.
      for (POSITION pos = page->GetFirstChangedRow(); pos;) {
        CWatchObj* row = page->GetNextChangedRow(pos);
        if (row && page->ContainsRow(row)) {
          MarkRow(row);
          page->RemoveMapping(row);
        }
      }
      // Labels are marked on each page hint, whether or not they are among the changed rows.
      for (int i = 0; i < page->RowCount(); ++i)
        if (page->GetRow(i)->m_disabled) MarkRow(page->GetRow(i));
      break;
    }
    case 3: {
      if (!gridReady()) break;
      m_grid.SelectRow(static_cast<CWatchObj*>(object)->m_rowNumber);
      greyLook();
      break;
    }
    default: break;
  }
}

void CWatchView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
  // An edit left open in an inactive view would keep m_editing set and hold back all painting of
  // the page. Cancelling it raises the cancel event, which clears the flag.
  if (!activate && m_editing && gridReady()) m_grid.CancelEdit();
  CView::OnActivateView(activate, activateView, deactiveView);
}

int CWatchView::visibleRows() {
  if (m_visibleRowsValid) return m_visibleRows;
  RECT r{};
  GetClientRect(&r);
  int dpi = 96;
  if (HDC dc = ::GetDC(m_hWnd)) {
    dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(m_hWnd, dc);
  }
  // Converts the row height from twips to pixels, rounded down, plus one. At 96 dpi a height of
  // 250 gives 16 + 1 = 17 pixels; a client area 340 pixels high then holds 20 such rows, less one
  // for the header, so 19. The added pixel also keeps the divisor above zero when the height is 0.
  // The count is kept until the size or font changes.
  const int rowPixels = (gridReady() ? m_grid.RowHeight(1) : 0) * dpi / 1440 + 1;
  m_visibleRows = (r.bottom - r.top) / rowPixels - 1;
  m_visibleRowsValid = true;
  return m_visibleRows;
}

bool CWatchView::RefreshQueuedRows() {
  // One painting pass over the queue. The answer true means that the time budget ran out and rows
  // may remain, so the caller should come back; false means that nothing more can be done for now.
  // Rows that are passed over stay in the queue and are painted when they scroll into view.
  if (m_editing) return false;
  CWatchPage* page = CurrentPage();
  if (!page) return false;
  // The frame (or the host window) holds the minimised state; it is found
  // once, not on every idle pass.
  if (!m_outer || !::IsWindow(m_outer)) {
    CWnd* outer = GetParentFrame();
    if (!outer) outer = GetParent();
    m_outer = outer ? outer->m_hWnd : m_hWnd;
  }
  const bool minimised = ::IsIconic(m_outer) != 0;
  const bool visible = IsWindowVisible() != 0;
  // An idle pass right after one that found nothing to paint, with no row
  // marked since, has nothing to paint either (a scroll meanwhile waits for
  // the timer's pass, which always looks).
  const IdleLook look{page, page->MarkCount(), CWatchObj::ActionsGeneration(), visible, minimised};
  if (m_idleLook && *m_idleLook == look) return false;
  m_idleLook.reset();
  const int32_t first = gridReady() ? m_grid.GetLong(kFirstVisibleRow) : 1;
  // Two rows more than the count are included, so that a partly visible row at the bottom and
  // small errors of the estimate are covered: first row 10 with 19 visible gives 31.
  const int32_t lastPlus2 = first + visibleRows() + 2;
  const DWORD start = m_tickCount();
  // Without rows that carry alert actions only the rows in sight are
  // painted: the walk keeps to their part of the queue.
  const bool inSightOnly = !page->HasAlertActionRows();
  int position = page->GetFirstQueuedRow();
  // Position 0 means an empty queue. When only rows in sight matter and the window is hidden or
  // minimised, there is equally nothing to do, and the state is remembered so that the next idle
  // pass ends early.
  if (position == 0 || (inSightOnly && (!visible || minimised))) {
    m_idleLook = look;
    return false;
  }
  // The queue is in grid order, so the walk can start at the first visible row and skip the queued
  // rows above it.
  if (inSightOnly && position < first) position = first;
  // The user's selection and active cell, kept before the pass's first
  // row and put back at its end, however it ends. The grid draws the
  // pass's changed cells once, at its end, instead of cell by cell.
  struct Kept {
    CWatchView& view;
    std::string selection;
    int32_t row = 1, column = 1;
    bool on = false;
    bool repaintOff = false;
    explicit Kept(CWatchView& v) : view(v) {}
    void take() {
      // Runs once, before the first row is painted, so a pass that paints nothing leaves the grid
      // untouched. Setting m_passKeepsSelection tells PaintRowNumber to leave out its own saving
      // and restoring. Drawing is switched off only if it was on, and only then does the
      // destructor switch it on again.
      if (on || !view.gridReady() || view.m_passKeepsSelection || view.m_editing) return;
      selection = view.m_grid.GetText(kSelectionText);
      view.m_grid.GetActiveCell(row, column);
      view.m_passKeepsSelection = on = true;
      if (view.m_grid.GetShort(kRepaint) != 0) {
        view.m_grid.PutShort(kRepaint, 0);
        repaintOff = true;
      }
    }
    ~Kept() {
      if (!on) return;
      view.m_passKeepsSelection = false;
      if (!view.gridReady()) return;
      view.m_grid.PutText(kSelectionText, selection.c_str());
      view.m_grid.SetActiveCell(row, column);
      if (repaintOff) view.m_grid.PutShort(kRepaint, 1);
    }
  } kept(*this);
  bool painted = false;
  while (CWatchObj* row = page->GetNextQueuedRow(position)) {
    const bool inSight = visible && !minimised && row->m_rowNumber >= first && row->m_rowNumber <= lastPlus2;
    // GetNextQueuedRow has already moved the position past the row, so position - 1 is the row's
    // own place. Since the queue runs down the grid, the first row below the visible part ends the
    // walk.
    if (inSightOnly && position - 1 > lastPlus2) break;
    // A row out of sight is painted only if it carries alert actions, because writeCells is where
    // alerts are checked. Other rows are skipped without being unmarked.
    if (!inSight && row->GetAlertActionCount() == 0) continue;
    painted = true;
    kept.take();
    // PaintRowNumber answers false while a sort is running; the pass then stops and leaves the
    // queue as it is.
    if (!PaintRowNumber(row) || page->QueuedCount() == 0) return false;
    const DWORD now = m_tickCount();
    // The budget is looked at after each row, so a pass that finds a row to paint finishes at
    // least that one. The tick count wraps to 0 after about 49.7 days; a time below the start ends
    // the pass instead of giving a false duration.
    if (now < start || now - start > kPassBudget) return true;
  }
  // Only a pass that painted nothing is remembered. After one that painted, the next idle pass
  // must look again.
  if (!painted) m_idleLook = look;
  return false;
}

void CWatchView::OnTimer(UINT_PTR id) {
  // Painting checks alerts, and anything there that runs a message loop could deliver the next
  // timer message in the middle of a pass. The counter turns such a nested call away.
  if (id != kTimerId || m_inTimer) return;
  ++m_inTimer;
  m_idleLook.reset();
  CWatchPage* page = CurrentPage();
  if (page && page->QueuedCount() > 0) RefreshQueuedRows();
  --m_inTimer;
}

// Moves the selection: the row's painting puts the user's back at its end.
bool CWatchView::isRowGrey(int32_t row) {
  m_grid.Select(row, 1, row, 1);
  short pattern = 0;
  int32_t fore = 0, back = 0;
  m_grid.GetFill(pattern, fore, back);
  return pattern == 1;
}

bool CWatchView::PaintRowNumber(CWatchObj* row) {
  // Brings one row of the grid up to date according to its repaint flags. The answer false means
  // that a sort is running and the row was left alone. True means the row has been dealt with,
  // which includes rows dropped from the queue without painting.
  std::feclearexcept(FE_ALL_EXCEPT);
  if (m_sorting) return false;
  CWatchPage* page = CurrentPage();
  if (!page || !row) return true;
  ++m_busy;
  // Lowers m_busy on each of the returns below, so an early exit cannot leave the view deaf to
  // selection events.
  struct Lower {
    int& n;
    ~Lower() { --n; }
  } lower{m_busy};
  // A disabled page paints nothing; taking the row out lets the queue run empty instead of being
  // walked again on each pass.
  if (page->m_state == CWatchPage::kDisabled) {
    page->UnmarkRow(row);
    return true;
  }
  // A newly received list has a new update time, so the note below the last row is written before
  // the first of its rows. Clearing the flag makes this happen once for each list.
  if (page->m_listReceived) {
    FormatRows(page, page->RowCount() + 1, false);
    page->m_listReceived = 0;
  }
  // The queue may still hold a row that has left the page. It is removed from the queue before its
  // number is used to address the grid.
  if (!page->ContainsRow(row)) {
    page->UnmarkRow(row);
    return true;
  }
  if (!gridReady()) return true;
  CWatchDoc* doc = GetDocument();
  const int32_t n = row->m_rowNumber;
  const bool symbolPage = page->m_pageType == CWatchPage::kCustom || page->m_pageType == CWatchPage::kDow30;
  // The user's selection and active cell, put back at the end; a refresh
  // pass keeps them once for all its rows.
  std::string selection;
  int32_t activeRow = 1, activeColumn = 1;
  // While the user types, the selection is neither moved nor restored. In a refresh pass this is
  // already taken care of for all rows together.
  const bool keep = !m_editing && !m_passKeepsSelection;
  if (keep) {
    selection = m_grid.GetText(kSelectionText);
    m_grid.GetActiveCell(activeRow, activeColumn);
  }
  // Each step below selects what it works on.
  if (!m_editing) {
    // The look depends on the row's state. A label or closed row of a custom or Dow 30 page is
    // greyed. A row that may show quotes loses an earlier grey and gets the list's font back. A
    // denied row is cleared, greyed and given the neutral text colour.
    if (row->m_repaint & CWatchObj::kRepaintFormat) {
      if (symbolPage && (row->m_disabled || !row->IsOpen())) {
        FormatRows(page, n, false);
      } else if (row->m_denial == 0) {
        if (isRowGrey(n)) {
          m_grid.ClearRange(n, -1, n, -1, 2);
          FormatRows(page, n, true);
          // Clearing the grey also touches what the cells had, so the values are asked for again
          // and written in this same call.
          row->m_repaint |= CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat;
          m_grid.SelectRow(n);
        }
      } else {
        m_grid.ClearRange(n, -1, n, -1, 2);
        FormatRows(page, n, false);
        row->m_repaint = static_cast<uint8_t>((row->m_repaint & ~CWatchObj::kRepaintReformat) |
                                              CWatchObj::kRepaintValues);
        m_grid.SelectRow(n);
        m_grid.PutLong(kTextColour, static_cast<int32_t>(doc->m_colours[5]));
      }
      row->m_repaint &= static_cast<uint8_t>(~CWatchObj::kRepaintFormat);
    }
    if (row->m_repaint & CWatchObj::kRepaintReformat) row->m_repaint |= CWatchObj::kRepaintValues;
  }
  if (row->m_repaint & CWatchObj::kRepaintValues) {
    // The flag is cleared before the cells are written. If the alert check at the end of
    // writeCells leads to the row being marked again, that new mark survives and the row stays in
    // the queue.
    row->m_repaint &= static_cast<uint8_t>(~CWatchObj::kRepaintValues);
    writeCells(page, row);
  }
  if (keep) {
    m_grid.PutText(kSelectionText, selection.c_str());
    m_grid.SetActiveCell(activeRow, activeColumn);
  }
  // Both format flags are cleared outside editing only. A row painted while the user types keeps
  // them, stays queued through the next test and gets its look once the edit is over.
  if (!m_editing) row->m_repaint &= static_cast<uint8_t>(~CWatchObj::kRepaintReformat);
  if (row->m_repaint == 0) page->UnmarkRow(row);
  return true;
}

void CWatchView::writeCells(CWatchPage* page, CWatchObj* row) {
  CWatchDoc* doc = GetDocument();
  const int32_t n = row->m_rowNumber;
  const CWatchField* last = cell(*row, 4);
  const CWatchField* prev = cell(*row, 5);
  // The whole row takes one colour from the change against the previous price. A difference of at
  // most 0.00001 counts as unchanged, since subtracting two equal-looking doubles may leave a tiny
  // rest. Colours 0, 1 and 5 are for up, down and unchanged.
  if (!m_editing && last && prev) {
    const double change = last->m_double - prev->m_double;
    const uint32_t colour = std::fabs(change) <= 0.00001 ? doc->m_colours[5]
                            : change >= 0               ? doc->m_colours[0]
                                                        : doc->m_colours[1];
    m_grid.SelectRow(n);
    // Mostly the row keeps its colour: reading it is cheaper than setting it.
    const int32_t want = static_cast<int32_t>(colour);
    if (m_grid.GetLong(kTextColour) != want) m_grid.PutLong(kTextColour, want);
  }
  // A label, closed or denied row shows its symbol column alone. The other columns are cleared
  // here, and the loop below passes over them, so no old price stays beside the reason text.
  const bool blank = row->m_disabled || !row->IsOpen() || row->m_denial != 0;
  const int32_t symbolColumn = GetSymbolColumn(page);
  if (blank) {
    const int32_t columns = m_grid.GetLong(kColumnCount);
    for (int32_t c = 1; c <= columns; ++c)
      if (c != symbolColumn) m_grid.ClearRange(n, c, n, c, 3);
  }
  // What the row's cells show now, read in one call: most fields of an
  // update repeat, and a cell that already shows its text is not written
  // again (nor drawn again).
  int32_t lastColumn = 0;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (c->m_shown) lastColumn = std::max(lastColumn, c->m_position);
  }
  std::vector<std::string> shown;
  if (lastColumn > 0) shown = m_grid.RowTexts(n, 1, lastColumn);
  // A text holding a tab splits into more parts: then cell by cell.
  const bool byRow = static_cast<int32_t>(shown.size()) == lastColumn;
  auto shows = [&](int32_t column, const std::string& text) {
    if (byRow && column >= 1 && column <= lastColumn) return shown[static_cast<size_t>(column - 1)] == text;
    return m_grid.CellText(n, column) == text;
  };
  RowPrices prices(*row);
  // One part for each column up to the last shown one. "-" stands for a column with nothing new,
  // "E" leads a price to be entered and "T" any other text. With a new price in the second of
  // three columns the parts are "-", "E101.50" and "-".
  std::vector<std::string> parts(byRow ? static_cast<size_t>(lastColumn) : 0, "-");
  int batched = 0;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (!c->m_shown) continue;
    if (blank && c->m_id != 1) continue;
    // The arrow needs its own font, and a font applies to the selection, so the cell is handled by
    // itself and not put into the batch. During an edit it is skipped, because selecting it would
    // take the cursor from the user.
    if (c->m_id == 49) {
      if (m_editing) continue;
      const realtime::WatchCellText t = cellInColumn(*page, *row, *c, prices);
      if (!t.known) continue;
      if (shows(c->m_position, t.text)) continue;
      m_grid.Select(n, c->m_position, n, c->m_position);
      if (m_grid.GetText(kFontName) != "Symbol") m_grid.PutText(kFontName, "Symbol");
      m_grid.SetCellText(n, c->m_position, t.text.c_str());
      continue;
    }
    bool delayed = false;
    realtime::WatchCellText t;
    if (c->m_id == 1) {
      t.known = true;
      t.text = realtime::WatchSymbolText(*row, &delayed);
    } else {
      t = cellInColumn(*page, *row, *c, prices);
    }
    // A value that has not arrived leaves the cell as it is; writing an empty text would wipe a
    // value still shown.
    if (!t.known) continue;
    if (delayed) secdb::showDelayedQuotesNotice();
    if (shows(c->m_position, t.text)) continue;
    // The changed cells go in one call; a text holding a tab on its own.
    if (byRow && c->m_position >= 1 && c->m_position <= lastColumn && t.text.find('\t') == std::string::npos) {
      std::string& part = parts[static_cast<size_t>(c->m_position - 1)];
      part = t.price ? "E" : "T";
      part += t.text;
      ++batched;
    } else if (t.price) {
      m_grid.SetEntryText(n, c->m_position, t.text.c_str());
    } else {
      m_grid.SetCellText(n, c->m_position, t.text.c_str());
    }
  }
  if (batched > 0) m_grid.SetRowTexts(n, 1, lastColumn, parts);
  // Alerts are checked after the texts are written. This call is why rows with alert actions are
  // painted even out of sight: without painting, their levels would not be compared.
  row->CheckAlerts();
}

bool CWatchView::SyncPageNamesChanged() {
  CWatchDoc* doc = GetDocument();
  if (!doc || !gridReady()) return false;
  bool changed = false;
  // The tabs are the source: a name changed on a tab is copied to its page. A difference in case
  // alone is not a change, and the page keeps its spelling. Called where the page name is about to
  // be shown or printed as well, so that it matches the tab.
  for (int i = 0; i < doc->GetPageCount(); ++i) {
    CWatchPage* page = doc->GetPage(i);
    const std::string name = m_grid.SheetName(page->m_tabIndex);
    if (strcasecmp(name.c_str(), page->m_name.GetString()) != 0) {
      page->m_name = name.c_str();
      changed = true;
    }
  }
  return changed;
}

// ----- The user's work through the control's events ----------------------------------------

BOOL CWatchView::OnGridSelChange() {
  // Changing sheets reaches the view as a selection event. An unchanged sheet number means that
  // just the cell selection moved, and nothing is done.
  if (m_busy || !gridReady()) return TRUE;
  const int32_t sheet = m_grid.GetLong(kCurrentSheet);
  if (sheet != m_currentSheet) {
    m_currentSheet = sheet;
    GetDocument()->ShowPage(sheet, 0);
    GetDocument()->SetModifiedFlag();
  }
  return TRUE;
}

BOOL CWatchView::OnGridSheetRenamed() {
  if (SyncPageNamesChanged()) GetDocument()->SetModifiedFlag();
  m_grid.PutBool(kModified, false);
  return TRUE;
}

BOOL CWatchView::OnGridStartEdit(BSTR*, short* cancel) {
  // Decides whether an edit may begin. Only custom pages accept symbols, and none do during
  // nightly processing; the user is told why. Cells outside the symbol column are refused without
  // a message. m_editing stays set after this call only for an edit that really starts, and holds
  // back painting until the edit ends or is cancelled.
  CWatchPage* page = CurrentPage();
  if (!page) return TRUE;
  auto refuse = [&](const char* text) {
    box(text, MB_OK);
    m_grid.CancelEdit();
    if (cancel) *cancel = 1;
    return TRUE;
  };
  if (page->m_pageType != CWatchPage::kCustom) {
    if (page->m_pageType == CWatchPage::kOptions) return refuse("Cannot edit symbols on an option page");
    if (page->m_pageType == CWatchPage::kDow30) return refuse("Cannot edit symbols on an Dow 30 page");
    return refuse("Cannot edit symbols on a ranking page");
  }
  if (RTServer::IsProcessingEOD()) return refuse("Please wait until nightly processing has completed.");
  // A page marked as not connected or in end-of-day state takes its state from the present
  // connection, so that the checks in OnGridEndEdit work on a current value.
  if (page->m_state == CWatchPage::kNotConnected || page->m_state == CWatchPage::kEndOfDay)
    page->m_state = RTServer::IsConnected() ? CWatchPage::kUsable : CWatchPage::kNotConnected;
  m_editing = 1;
  int32_t r = 0, c = 0;
  m_grid.GetActiveCell(r, c);
  bool symbolColumn = false;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* col = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (col->m_shown && col->m_position == c) symbolColumn = col->m_key == 1;
  }
  if (!symbolColumn) {
    if (cancel) *cancel = 1;
    m_editing = 0;
    return TRUE;
  }
  m_grid.PutLong(kTextColour, 0);
  return TRUE;
}

BOOL CWatchView::OnGridCancelEdit() {
  m_editing = 0;
  return TRUE;
}

namespace {
std::string trimmed(const char* s) {
  // Removes blanks and tabs at both ends: " abc " gives "abc". A text of nothing else, and a null
  // pointer, give an empty string.
  std::string t = s ? s : "";
  const size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(" \t") - b + 1);
}
}  // namespace

BOOL CWatchView::OnGridEndEdit(BSTR* text, short*) {
  // Turns the typed text into the row's symbol. The limits are checked first, then the page makes
  // or changes the row, and finally the row is marked for painting. A refused symbol still gets
  // its row, with the reason stored in it, so the user sees why no quote appears.
  CWatchPage* page = CurrentPage();
  if (RTServer::IsProcessingEOD() || !page) {
    m_editing = 0;
    return TRUE;
  }
  int32_t r = 0, c = 0;
  m_grid.GetActiveCell(r, c);
  // The text is kept twice: as typed for labels and the entered text, and in capitals for the
  // symbol, so "abc" asks for "ABC".
  const std::string typed = trimmed(text && *text ? *text : "");
  std::string symbol = typed;
  for (char& ch : symbol) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  CWatchObj* under = nullptr;
  for (int i = 0; i < page->RowCount(); ++i)
    if (page->GetRow(i)->m_rowNumber == r) under = page->GetRow(i);
  CWatchObj* changed = nullptr;
  // An empty entry changes nothing; the row under the cursor is just painted again so that its old
  // text returns.
  if (!symbol.empty()) {
    auto& rights = g_appDataServiceRights;
    const uint32_t symbolLimit = rights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS);
    const uint32_t quoteLimit = rights.GetEntitlementLimit(SERVICE_QUOTE_SYMBOLS);
    const bool symbolApplies = symbolLimit != 0xFFFFFFFFu, quoteApplies = quoteLimit != 0xFFFFFFFFu;
    int refused = 0;
    // A limit of 0xFFFFFFFF means unlimited. The checks are left out without any limit, on a page
    // that is not connected, and for a label, which uses no place in either universe.
    if ((symbolApplies || quoteApplies) && page->m_state != CWatchPage::kNotConnected && !(under && under->m_disabled)) {
      // A symbol new to the quote universe is refused when the universe is full, unless the edited
      // row frees a place: it must be entitled and its old symbol counted fewer than two times.
      // With 50 of 50 places taken, replacing a symbol that stands in one row is allowed, while
      // one that stands in two rows frees nothing.
      if (quoteApplies && !rights.IsSymbolInQuoteUniverse(symbol.c_str()) &&
          rights.GetQuoteUniverseSize() >= static_cast<int>(quoteLimit) &&
          !(under && under->m_denial == 0 && rights.IsSymbolInQuoteUniverse(under->GetSymbol()) < 2))
        refused = CWatchObj::kQuoteUniverse;
      // The symbol is entered into the universes only after both checks have passed, so a refusal
      // by the second does not use up a place in the first.
      if (!refused) {
        const bool inSymbols = rights.IsSymbolInSymbolUniverse(symbol.c_str());
        if (!symbolApplies || inSymbols || rights.GetSymbolUniverseSize() < static_cast<int>(symbolLimit)) {
          if (quoteApplies) rights.AddSymbolToQuoteUniverse(symbol.c_str());
          if (symbolApplies && !inSymbols) rights.AddSymbolToSymbolUniverse(symbol.c_str());
        } else {
          refused = CWatchObj::kSymbolUniverse;
        }
      }
      if (refused) m_editing = 0;
    }
    // The line is cleared first because the old row's prices do not belong to the new symbol. A
    // refused symbol is set without asking the server for it.
    m_grid.ClearRange(r, -1, r, -1, 1);
    changed = page->SetRowSymbol(r, symbol.c_str(), 0, refused ? 0 : 1);
    if (changed) {
      // For a label the text replaces the capital form passed above, so it keeps the user's
      // spelling. The refusal is stored after SetRowSymbol, on the row that the call answered.
      changed->m_enteredText = typed.c_str();
      if (changed->m_disabled)
        changed->SetSymbol(typed.c_str());
      else if (refused)
        changed->m_denial = refused;
    }
    // Posted, not called, so that the row is formatted after the control has finished its own
    // handling of the edit.
    PostMessage(kRowEditedMessage, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(page));
    GetDocument()->SetModifiedFlag();
  } else {
    changed = under;
  }
  // Cleared before the row is announced, because OnUpdate ignores hints as long as an edit is on.
  m_editing = 0;
  if (changed) {
    changed->m_repaint |= 7;
    page->RowChanged(changed);
  }
  return TRUE;
}

LRESULT CWatchView::OnRowEditedMessage(WPARAM row, LPARAM page) {
  OnRowEdited(static_cast<int32_t>(row), reinterpret_cast<CWatchPage*>(page));
  return 0;
}

void CWatchView::OnRowEdited(int32_t row, CWatchPage* page) {
  // Another page may have come to the front, or this one may be gone, between posting and arrival.
  // The pointer is therefore compared with the current page before it is used.
  if (!page || page != CurrentPage() || !gridReady()) return;
  int32_t r = 1, c = 1;
  m_grid.GetActiveCell(r, c);
  SetupPageGrid(page, row, false);
  FormatRows(page, row, true);
  m_grid.SetActiveCell(r, c);
}

BOOL CWatchView::OnGridKeyDown(short* key, short) {
  if (!key) return TRUE;
  // 45 and 46 are the virtual key codes of Insert and Delete. The page type is tested in the
  // handlers, so the keys cannot do more than the menu commands.
  if (*key == 45) OnInsertRow();
  else if (*key == 46) OnDeleteRow();
  return TRUE;
}

BOOL CWatchView::OnGridMouseDown(short, short, LONG, LONG) { return TRUE; }

BOOL CWatchView::OnGridMouseUp(short, short, LONG, LONG) {
  CWatchPage* page = CurrentPage();
  if (!page || !gridReady()) return TRUE;
  bool changed = false;
  // Column widths are read back on each release of the mouse button, which is when a dragged
  // column border gets its final place. A width under 256 is raised to 256, so a column cannot be
  // dragged out of sight. The document counts as modified only if the page reports a changed
  // width.
  const int32_t columns = m_grid.GetLong(kColumnCount);
  for (int32_t c = 1; c <= columns; ++c) {
    short w = m_grid.ColumnWidth(c);
    if (w < 256) {
      w = 256;
      m_grid.SetColumnWidth(c, w);
    }
    if (page->SetColumnWidth(c, w)) changed = true;
  }
  if (changed) GetDocument()->SetModifiedFlag();
  return TRUE;
}

void CWatchView::OnInsertRow() {
  CWatchPage* page = CurrentPage();
  if (!page || !gridReady()) return;
  if (page->m_pageType != CWatchPage::kCustom && page->m_pageType != CWatchPage::kDow30) return;
  int32_t r = 0, c = 0;
  m_grid.GetActiveCell(r, c);
  if (r < 1) return;
  // The page's row numbers and the grid's lines must shift together. If only one of them moved,
  // the rows from here down would be painted on the wrong lines.
  page->InsertRowNumber(r);
  m_grid.InsertRange(r, -1, r, -1);
  m_grid.ClearRange(r, -1, r, -1, 1);
}

void CWatchView::OnDeleteRow() {
  CWatchPage* page = CurrentPage();
  if (!page || !gridReady()) return;
  if (page->m_pageType != CWatchPage::kCustom && page->m_pageType != CWatchPage::kOptions) return;
  int32_t r = 0, c = 0;
  m_grid.GetActiveCell(r, c);
  // An active row of 0 means that the control named no cell. Otherwise the row leaves the page
  // first and its line then leaves the grid, keeping both in step.
  if (r == 0) return;
  page->DeleteRowNumber(r);
  m_grid.DeleteRange(r, -1, r, -1);
}

void CWatchView::OnInsertLabel() {
  CWatchPage* page = CurrentPage();
  if (!page || !gridReady()) return;
  if (page->m_pageType != CWatchPage::kCustom && page->m_pageType != CWatchPage::kDow30) return;
  int32_t r = 0, c = 0;
  m_grid.GetActiveCell(r, c);
  if (r < 1) return;
  page->InsertRowNumber(r);
  m_grid.ClearRange(r, -1, r, -1, 1);
  // The third argument makes the row disabled, which is what a label is: WatchSymbolText shows the
  // entered text, and SortByColumn treats the line as a border between blocks.
  CWatchObj* label = page->SetRowSymbol(r, "Enter the label here", 1, 1);
  if (label) {
    label->m_enteredText = "Enter the label here";
    GetDocument()->UpdateAllViews(nullptr, CWatchDoc::kHintRow, label);
  }
  GetDocument()->SetModifiedFlag();
  m_grid.InsertRange(r + 1, -1, r + 1, -1);
}

// Set Columns: the page takes the dialog's columns in its order; a column
// shown before and after keeps its width.
void CWatchView::OnFormatColumns() {
  CWatchPage* page = CurrentPage();
  if (!page) return;
  CWatchColInfoDlg dialog(GetDocument(), this);
  if (dialog.DoModal() != IDOK) return;
  // The sort key is a column position, which means something else once the columns are rearranged.
  // This value stands for no sorted column.
  page->m_viewSortKey = 0x7FFFFFFF;
  // The widths are taken over while the page still has its old columns, since DeleteColumns below
  // removes them.
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    const auto* old = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (!old->m_shown) continue;
    for (CColumnInfo* chosen : dialog.m_columns)
      if (chosen->m_shown && chosen->m_id == old->m_id) chosen->m_width = old->m_width;
  }
  page->DeleteColumns();
  // The page gets copies because it deletes its own columns later, and the dialog keeps hold of
  // the ones it listed.
  for (CColumnInfo* chosen : dialog.m_columns) {
    auto* copy = new CColumnInfo(*chosen);
    copy->m_width = chosen->m_width;
    page->m_columns.AddTail(copy);
  }
  // The list of fields follows from the columns, so it is rebuilt before the request that asks the
  // server for those fields.
  page->BuildFieldList();
  page->SecRequest(0, -1);
  GetDocument()->SetModifiedFlag();
  RebuildGrid();
}

// The list's font: one face, size and style for every page.
void CWatchView::OnFormatFont() {
  CWatchDoc* doc = GetDocument();
  if (!doc) return;
  LOGFONT start{};
  std::strncpy(start.lfFaceName, doc->m_fontFace.GetString(), LF_FACESIZE - 1);
  start.lfWeight = doc->m_bold ? FW_BOLD : FW_NORMAL;
  start.lfItalic = doc->m_italic ? 1 : 0;
  CFontDialog dialog(&start, CF_SCREENFONTS, nullptr, this);
  // The dialog counts in tenths of a point, the document in points: 10 becomes 100.
  dialog.m_cf.iPointSize = doc->m_fontSize * 10;
  if (dialog.DoModal() != IDOK) return;
  const CString face = dialog.GetFaceName();
  // Tenths of a point times two are twips, and twips divided by 20 are points: 100 gives 200 and
  // 10. A size of 12.5 points gives 250 twips and is cut to 12 points, while the row height below
  // uses the full 250.
  const int twips = dialog.GetSize() * 2;
  const int16_t points = static_cast<int16_t>(twips / 20);
  const int32_t bold = dialog.GetWeight() == FW_BOLD ? 1 : 0;
  const int32_t italic = dialog.IsItalic() ? 1 : 0;
  if (face == doc->m_fontFace && points == doc->m_fontSize && bold == doc->m_bold && italic == doc->m_italic) return;
  doc->m_fontFace = face;
  doc->m_fontSize = points;
  doc->m_bold = bold;
  doc->m_italic = italic;
  // All pages need the new font, but only the current one is laid out now. Its flag is therefore
  // cleared after RebuildGrid, and the others are redone when they are shown.
  doc->MarkPagesForRelayout();
  m_visibleRowsValid = false;
  m_rowHeightBase = static_cast<short>(twips);
  RebuildGrid();
  if (CWatchPage* page = CurrentPage()) page->m_relayoutPending = 0;
  doc->SetModifiedFlag();
}

// The focus goes on to the grid; two clicks outside its cells wake the
// control's own focus handling without moving the selection.
void CWatchView::OnSetFocus(CWnd* old) {
  CView::OnSetFocus(old);
  if (!gridReady()) return;
  int32_t r = 1, c = 1;
  m_grid.GetActiveCell(r, c);
  m_grid.PutShort(kRepaint, 1);
  m_grid.SetFocus();
  // While this is raised, OnGridClick does not put its sorting question to the user. The cursor is
  // read before the clicks and set again after them.
  ++m_syntheticClick;
  for (int i = 0; i < 2; ++i) {
    m_grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(0xFFFFFFFF));
    m_grid.SendMessage(WM_LBUTTONUP, 0, static_cast<LPARAM>(0xFFFFFFFF));
  }
  --m_syntheticClick;
  m_grid.SetActiveCell(r, c);
}

// ----- Pages --------------------------------------------------------------------------------------

// A new or remaining page is shown: symbol pages name the window, ranked
// pages show their list.
void CWatchView::showPlacedPage(CWatchPage* page) {
  // The caller has already set the document's current page and m_currentSheet. The sheet is
  // rebuilt before the hint, because rebuilding empties the cells and the hint then marks the rows
  // that changed.
  CWatchDoc* doc = GetDocument();
  RebuildGrid();
  OnUpdate(nullptr, CWatchDoc::kHintPage, page);
  if (page->IsSymbolPage() || page->IsOptionsPage())
    doc->SetTitle("Quote List");
  else
    doc->ShowPage(m_currentSheet, 1);
  doc->SetModifiedFlag();
  if (gridReady()) m_grid.PutLong(kCurrentSheet, m_currentSheet);
}

void CWatchView::OnInsertPage() {
  CWatchDoc* doc = GetDocument();
  if (!doc || !gridReady()) return;
  CAddQuotePageDlg dialog(doc, FALSE, this);
  if (dialog.DoModal() != IDOK) return;
  const int32_t place = m_currentSheet;
  CWatchPage* page = nullptr;
  if (dialog.m_pageType == CWatchPage::kOptions) {
    page = doc->AddOptionPage(place, dialog.m_underlying.GetString());
  } else if (dialog.m_dow30) {
    page = doc->AddPage(place, CWatchPage::kDow30, "Dow 30");
    if (page) page->RequestDow30();
  } else {
    page = doc->AddPage(place, dialog.m_pageType, dialog.m_pageName.GetString());
  }
  // No page means that the document refused it. The grid has not been touched at this point, so
  // sheets and pages still match.
  if (!page) return;
  // The rows are put among the changed rows, where the page hint sent by showPlacedPage finds and
  // marks them.
  page->QueueAllRows();
  // Inserting and switching sheets raises selection events; they are ignored until the document,
  // the sheet number and the grid agree again.
  ++m_busy;
  m_grid.InsertSheets(page->m_tabIndex, 1);
  m_grid.SetSheetName(page->m_tabIndex, page->m_name.GetString());
  m_currentSheet = page->m_tabIndex;
  m_grid.PutLong(kCurrentSheet, m_currentSheet);
  doc->SetCurrentPage(page);
  --m_busy;
  showPlacedPage(page);
}

void CWatchView::OnDeletePage() {
  CWatchDoc* doc = GetDocument();
  CWatchPage* page = CurrentPage();
  if (!doc || !page || !gridReady()) return;
  // Done first, so that the question below names the page as its tab does.
  SyncPageNamesChanged();
  if (doc->GetPageCount() < 2) {
    box("Cannot delete last page.", MB_OK);
    return;
  }
  char question[300];
  std::snprintf(question, sizeof question, "Are you sure you want to delete %s?", page->m_name.GetString());
  if (box(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The tab number is saved because the page must not be used after DeletePage. It is needed once
  // more to delete the sheet.
  const int32_t sheet = page->m_tabIndex;
  doc->DeletePage(sheet);
  CWatchPage* next = doc->GetCurrentPage();
  if (!next) return;
  ++m_busy;
  m_grid.DeleteSheets(sheet, 1);
  m_currentSheet = next->m_tabIndex;
  m_grid.PutLong(kCurrentSheet, m_currentSheet);
  --m_busy;
  showPlacedPage(next);
}

void CWatchView::OnSaveColumnsAsDefault() {
  CWatchPage* page = CurrentPage();
  if (!page) return;
  app::ColumnLists& lists = app::columnLists();
  // The ranking list is the starting choice and stays for the page types that the tests below do
  // not name.
  CObList* set = &lists.ranking;
  const char* kind = "Ranking Page";
  if (page->m_pageType == CWatchPage::kCustom || page->m_pageType == CWatchPage::kDow30) {
    set = &lists.custom;
    kind = "Custom Page";
  } else if (page->m_pageType == CWatchPage::kOptions) {
    set = &lists.options;
    kind = "Options Page";
  }
  char question[200];
  std::snprintf(question, sizeof question, "Do you want to use the current column arrangement when creating new %ss?",
                kind);
  if (box(question, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  // The old default is emptied and filled with copies. The page keeps its own columns, and later
  // changes to them do not alter the default.
  app::DeleteColumnList(*set);
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    const auto* column = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    auto* copy = new CColumnInfo(*column);
    copy->m_width = column->m_width;
    set->AddTail(copy);
  }
}

void CWatchView::OnUpdateOptionPage(CCmdUI* ui) {
  CWatchPage* page = CurrentPage();
  ui->Enable(page && page->IsOptionsPage());
}

void CWatchView::OnUpdateOptionSymbols() {
  CWatchPage* page = CurrentPage();
  if (!page || !page->IsOptionsPage()) return;
  char question[300];
  std::snprintf(question, sizeof question,
                "Do you want to replace the symbols on this page with the active symbols for %s?",
                page->m_underlying.GetString());
  if (box(question, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  page->m_viewSortKey = 0x7FFFFFFF;
  // The queue refers to the rows, so it is emptied before Clear takes the rows away. The grid is
  // then rebuilt for the empty page before the new chain is requested.
  page->ClearDirtyRows();
  page->Clear();
  RebuildGrid();
  page->RequestOptionChain(page->m_underlying.GetString());
  if (!gridReady()) return;
  int32_t r = 1, c = 1;
  m_grid.GetActiveCell(r, c);
  SetupPageGrid(page, -1, false);
  FormatRows(page, -1, true);
  m_grid.SetActiveCell(r, c);
}

// ----- Alerts -----------------------------------------------------------------------------------

namespace {

// The alert manager knows the row as a plain pointer and hands it back with each call. A null row
// counts as having no action.
int rowActionIsOn(uint32_t id, void* row) { return row && static_cast<CWatchObj*>(row)->HasAlertAction(id) ? 1 : 0; }

void setRowAction(uint32_t id, int on, void* row) {
  if (!row) return;
  auto* r = static_cast<CWatchObj*>(row);
  if (on)
    r->AddAlertAction(id);
  else
    r->RemoveAlertAction(id);
}

void openAlertManager(void* view) { static_cast<CWatchView*>(view)->ShowAlertManager(true); }
void assignRowActions(void* view) { static_cast<CWatchView*>(view)->OnSetAlertActions(); }

}  // namespace

CWatchObj* CWatchView::ActiveRow() {
  CWatchPage* page = CurrentPage();
  if (!page || !gridReady()) return nullptr;
  int32_t r = 0, c = 0;
  m_grid.GetActiveCell(r, c);
  // Finds the row by its grid line. A blank line has no row behind it, and the answer is then
  // null, which callers must expect.
  for (int i = 0; i < page->RowCount(); ++i)
    if (CWatchObj* row = page->GetRow(i); row->m_rowNumber == r) return row;
  return nullptr;
}

bool CWatchView::CanEditRowAlerts(bool strict) {
  CWatchPage* page = CurrentPage();
  if (!page || (page->m_pageType != CWatchPage::kCustom && page->m_pageType != CWatchPage::kDow30)) return false;
  CWatchObj* row = ActiveRow();
  if (!row) return false;
  // Levels need a row that shows quotes, so strict rules out labels, closed rows and denied rows.
  // Actions may be set on any row of the two page types accepted above.
  return !strict || (!row->m_disabled && row->IsOpen() && row->m_denial == CWatchObj::kEntitled);
}

void CWatchView::OnUpdateFormatAlerts(CCmdUI* ui) { ui->Enable(CanEditRowAlerts(true)); }
void CWatchView::OnUpdateSetAlertActions(CCmdUI* ui) { ui->Enable(CanEditRowAlerts(false)); }

void CWatchView::OnFormatAlerts() {
  if (!CanEditRowAlerts(true)) return;
  CWatchObj* row = ActiveRow();
  // A row starts with the built-in sound and message actions.
  if (row->GetAlertActionCount() == 0) {
    row->AddAlertAction(1);
    row->AddAlertAction(2);
  }
  CWatchThresholdDlg dialog(rowActionIsOn, setRowAction, row, openAlertManager, this);
  if (dialog.DoModal() != IDOK) return;
  row->m_highAlertOn = dialog.m_aboveOn;
  row->m_lowAlertOn = dialog.m_belowOn;
  row->m_volumeAlertOn = dialog.m_volumeOn;
  // Clearing the fired flag lets the new level give notice again, even if the old one had already
  // done so. A level that is off keeps its stored price, and the dialog proposes a fresh one next
  // time. atof reads a text that is no number as 0.
  if (row->m_highAlertOn) {
    row->m_highAlertFired = 0;
    row->m_highAlertPrice = std::atof(dialog.m_aboveText.GetString());
    row->m_highAlertOnce = dialog.m_aboveOnce;
  }
  if (row->m_lowAlertOn) {
    row->m_lowAlertFired = 0;
    row->m_lowAlertPrice = std::atof(dialog.m_belowText.GetString());
    row->m_lowAlertOnce = dialog.m_belowOnce;
  }
  if (row->m_volumeAlertOn) {
    row->m_volumeAlertFired = 0;
    row->m_volumeAlertLevel = static_cast<uint32_t>(std::atol(dialog.m_volumeText.GetString()));
  }
  GetDocument()->SetModifiedFlag();
  // The repaint shows or removes the alarm mark, and its closing alert check compares the new
  // levels with the present values at once.
  MarkRow(row);
}

void CWatchView::OnSetAlertActions() {
  CWatchObj* row = ActiveRow();
  if (!row) return;
  const CString symbol = row->GetSymbol();
  g_alertManager.EditAlertActions(rowActionIsOn, setRowAction, row, symbol.GetString(), openAlertManager, this);
}

void CWatchView::OnAlertManager() { ShowAlertManager(ActiveRow() != nullptr); }

void CWatchView::ShowAlertManager(bool withRow) {
  // With a row, the manager gets a callback through which it can open the row's actions; without
  // one both arguments are null.
  CAlertManagerDlg dialog(this, withRow ? assignRowActions : nullptr, withRow ? this : nullptr);
  dialog.DoModal();
}

void CWatchView::OnEditCopy() {
  if (gridReady()) m_grid.Copy();
}

// The quote sheet of the active row's symbol through the program's Quick
// Quote dialog; on a label or a blank row the user is asked for a symbol.
void CWatchView::OnQuickQuote() {
  const app::QuoteDialog& dialog = app::quoteDialog();
  // The program may have supplied no quote dialog. The menu item is then disabled as well, by the
  // same test.
  if (!dialog) return;
  std::string symbol;
  if (CWatchPage* page = CurrentPage(); page && gridReady()) {
    int32_t r = 0, c = 0;
    m_grid.GetActiveCell(r, c);
    for (int i = 0; i < page->RowCount(); ++i) {
      CWatchObj* row = page->GetRow(i);
      if (row->m_rowNumber == r && !row->m_disabled) symbol = row->GetSymbol().GetString();
    }
  }
  if (symbol.empty()) {
    EnterSymbolDlg ask(this);
    if (ask.DoModal() != IDOK) return;
    symbol = ask.symbol.GetString();
    if (symbol.empty()) return;
  }
  dialog(m_hWnd, symbol);
}

void CWatchView::OnUpdateQuickQuote(CCmdUI* ui) { ui->Enable(app::quoteDialog() ? TRUE : FALSE); }

void CWatchView::OnUpdateCustomOrDow(CCmdUI* ui) {
  CWatchPage* page = CurrentPage();
  ui->Enable(page && page->m_pageType == CWatchPage::kCustom);
}

void CWatchView::OnUpdateDeleteRow(CCmdUI* ui) {
  CWatchPage* page = CurrentPage();
  ui->Enable(page && (page->m_pageType == CWatchPage::kCustom || page->m_pageType == CWatchPage::kOptions));
}

// ----- Printing --------------------------------------------------------------------------------

void CWatchView::preparePrint() {
  CWatchPage* page = CurrentPage();
  if (!page) return;
  // The grid prints what its cells hold, so waiting rows are painted first. The names are
  // synchronised for the same reason: the header takes the page's name.
  page->PaintQueuedRows();
  SyncPageNamesChanged();
  // The codes divide the header: &L left with the date &D, &C centre with the page name, and &R
  // right with the time &T, which is added last so that the update time can join the centre part.
  std::string header = std::string("&L&D&C") + page->m_name.GetString();
  if (page->m_listTime != 0) {
    const char* f = RTServer::IsConnected() && RTServer::IsLocal() ? " - Ranking order last updated %s"
                                                                   : " - Prices and Ranking last updated %s";
    char b[160];
    std::snprintf(b, sizeof b, f, Date(page->m_listTime).format("%x %#I:%M %p"));
    header += b;
  }
  header += "&R&T";
  m_grid.PutText(kPrintHeader, header.c_str());
  m_grid.PutText(kPrintFooter, ("&C" + s_caption).c_str());
  for (DISPID id : {80, 60, 37, 48}) m_grid.PutBool(id, true);
}

void CWatchView::printThrough(bool preview) {
  if (!gridReady()) return;
  ++m_busy;
  preparePrint();
  // The grid is asked to print an area given as text. The code selects that area, reads the
  // selection back as text and uses it, which is why the user's selection has to be saved here and
  // restored below.
  const std::string selection = m_grid.GetText(kSelectionText);
  CWatchPage* page = CurrentPage();
  int32_t lastColumn = 1;
  if (page)
    for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
      auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
      if (c->m_shown && c->m_position > lastColumn) lastColumn = c->m_position;
    }
  // At least one row and one column are printed, so an empty sheet still gives a valid area.
  const int32_t lastRow = std::max<int32_t>(1, m_grid.GetLong(kLastRow));
  m_grid.PutShort(kRepaint, 0);
  m_grid.Select(1, 1, lastRow, lastColumn);
  m_grid.PutText(kPrintArea, m_grid.GetText(kSelectionText).c_str());
  m_grid.Select(1, 1, 1, 1);
  if (preview)
    m_grid.PrintPreview();
  else
    m_grid.Print(true);
  m_grid.PutShort(kRepaint, 1);
  m_grid.PutText(kSelectionText, selection.c_str());
  --m_busy;
}

void CWatchView::OnFilePrint() { printThrough(false); }
void CWatchView::OnFilePrintPreview() { printThrough(true); }

// ----- Sorting ---------------------------------------------------------------------------------

BOOL CWatchView::OnGridClick(LONG row, LONG column) {
  CWatchPage* page = CurrentPage();
  // Row 0 is the header. Ranked pages are left out because their order comes from the server;
  // options pages count as symbol pages here.
  if (row != 0 || !page || !page->IsSymbolPage() || column < 1) return TRUE;
  CColumnInfo* col = nullptr;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (c->m_shown && c->m_position == column) col = c;
  }
  if (!col) return TRUE;
  // The key is the column position, and its sign is the direction. A second click on the same
  // column turns the sign: -3 becomes 3, then -3 again, without a question.
  if (page->m_viewSortKey == column || page->m_viewSortKey == -column) {
    SortByColumn(-page->m_viewSortKey);
    return TRUE;
  }
  // Text columns sort at once, with a positive key first. Value columns ask and start with a
  // negative key, so the two kinds begin in opposite directions.
  if (col->m_textColumn) {
    SortByColumn(column);
    return TRUE;
  }
  if (!m_syntheticClick &&
      box("Do you want to sort quote list based on values in this column?", MB_YESNO | MB_ICONQUESTION) == IDNO) {
    int32_t r = 1, c = 1;
    m_grid.GetActiveCell(r, c);
    m_grid.SetActiveCell(r, c);
    return TRUE;
  }
  SortByColumn(-column);
  return TRUE;
}

namespace {

// The columns whose cells hold prices: those known to priceField and the change column 4. An id
// listed here but not there would look up field 0 in sortValue.
bool sortsByValue(uint16_t id) {
  switch (id) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 17: case 27: case 28: return true;
    default: return false;
  }
}

// The value a value column sorts by; false when the row has none.
bool sortValue(const CWatchObj& row, uint16_t id, double& value) {
  // The change is computed as in the cell text and needs both prices. A row without a value
  // answers false, and its cell keeps the text it has.
  if (id == 4) {
    const CWatchField* l = cell(row, 4);
    const CWatchField* p = cell(row, 5);
    if (!l || !p) return false;
    value = l->m_double - p->m_double;
    return true;
  }
  const CWatchField* f = cell(row, priceField(id));
  if (!f) return false;
  value = f->m_double;
  return true;
}

void stripSuffix(std::string& s, const char* suffix) {
  // Removes the suffix once and only where the text ends with it; a shorter text is left alone.
  const size_t n = std::strlen(suffix);
  if (s.size() >= n && s.compare(s.size() - n, n, suffix) == 0) s.resize(s.size() - n);
}

}  // namespace

void CWatchView::SortByColumn(int32_t key) {
  // Sorting happens in the grid, not in the page. The grid moves the lines, and the code then
  // reads the symbol on each line to learn which row went where and gives the rows their new
  // numbers. Painting is blocked meanwhile, since the row numbers do not match the lines until
  // that is done.
  CWatchPage* page = CurrentPage();
  if (!page || !gridReady()) return;
  page->m_viewSortKey = key;
  // Waiting rows are painted first because the grid sorts what its cells show. This must come
  // before m_sorting is set, which makes PaintRowNumber refuse.
  page->PaintQueuedRows();
  m_sorting = 1;
  m_grid.PutShort(kRepaint, 0);
  const int32_t lastRow = m_grid.GetLong(kLastRow);
  const int32_t lastColumn = m_grid.GetLong(kLastColumn);
  const int32_t column = key < 0 ? -key : key;
  CColumnInfo* sortColumn = nullptr;
  bool hasSymbol = false;
  int32_t alarmColumn = 0;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    if (!c->m_shown) continue;
    if (c->m_id == 1) hasSymbol = true;
    if (c->m_id == 45) alarmColumn = c->m_position;
    if (c->m_position == column) sortColumn = c;
  }
  auto rowAt = [page](int32_t n) -> CWatchObj* {
    for (int i = 0; i < page->RowCount(); ++i)
      if (page->GetRow(i)->m_rowNumber == n) return page->GetRow(i);
    return nullptr;
  };
  // Without a shown symbol column there would be no way to recognise the rows after the sort, so
  // nothing is moved. Drawing and painting are switched on again before leaving.
  if (lastRow < 1 || !hasSymbol || !sortColumn) {
    m_grid.PutShort(kRepaint, 1);
    m_sorting = 0;
    return;
  }
  const int32_t symbolColumn = GetSymbolColumn(page);
  // Value columns sort by their numbers, written over the cells for the sort.
  if (sortsByValue(sortColumn->m_id)) {
    for (int32_t n = 1; n <= lastRow; ++n) {
      CWatchObj* row = rowAt(n);
      double v = 0;
      // A price shown as a fraction is text that does not sort by size, so 101 1/2 is replaced by
      // 101.500 for the time being. Labels are left out, or their text could be overwritten.
      if (row && !row->m_disabled && sortValue(*row, sortColumn->m_id, v))
        m_grid.SetCellText(n, column, printf1("%.3f", v).c_str());
    }
  }
  // Labels and blank lines divide the sheet into blocks that are sorted one by one, so they stay
  // where they are. With quotes on rows 1 to 3, a label on 4 and quotes on 5 and 6, the sorts
  // cover 1 to 3 and 5 to 6.
  auto isBlockRow = [&](int32_t n) {
    CWatchObj* row = rowAt(n);
    return row && !row->m_disabled;
  };
  int32_t n = 1;
  while (n <= lastRow) {
    if (!isBlockRow(n)) {
      ++n;
      continue;
    }
    const int32_t first = n;
    while (n <= lastRow && isBlockRow(n)) ++n;
    const int32_t last = n - 1;
    m_grid.Sort(first, 1, last, lastColumn, true, key, 0, 0);
    // m_placed means that the row already has its number. Rows outside the block start as placed,
    // so a same symbol in another block is not moved into this one.
    for (int i = 0; i < page->RowCount(); ++i) {
      CWatchObj* row = page->GetRow(i);
      row->m_placed = row->m_rowNumber < first || row->m_rowNumber > last;
    }
    for (int32_t g = first; g <= last; ++g) {
      // The cell shows the text made by WatchSymbolText. Its additions are stripped to get back
      // the bare symbol, which is compared with the rows.
      std::string text = m_grid.CellText(g, symbolColumn);
      stripSuffix(text, " (d)");
      for (const char* s : {" : Not entitled for this symbol.", " : Symbol not found.",
                            " : Exceeds total number of different updating symbols allowed in Quote List.",
                            " : Exceeds total number of different symbols tracked daily."})
        stripSuffix(text, s);
      for (int i = 0; i < page->RowCount(); ++i) {
        CWatchObj* row = page->GetRow(i);
        // Each row is used once. When a symbol stands twice in the block, the first line takes the
        // first such row in the list and the second line takes the other.
        if (row->m_placed || strcasecmp(row->GetSymbol().GetString(), text.c_str()) != 0) continue;
        row->m_rowNumber = g;
        row->m_placed = 1;
        // The mark is written again because two rows with the same symbol may have exchanged
        // lines, and only one of them may have an alarm.
        if (alarmColumn) m_grid.SetCellText(g, alarmColumn, alarmOn(*row) ? "*" : "");
        break;
      }
    }
    // Leaves no row marked as unplaced; the next block sets the flags anew for its own range.
    for (int i = 0; i < page->RowCount(); ++i) page->GetRow(i)->m_placed = 1;
  }
  // The sorted column shows its prices again.
  if (sortsByValue(sortColumn->m_id)) {
    // The rows are looked up by their new numbers, so this must follow the renumbering above. The
    // texts are entered as typed, like the prices in writeCells, and replace the helper numbers.
    for (int32_t g = 1; g <= lastRow; ++g) {
      CWatchObj* row = rowAt(g);
      if (!row || row->m_disabled) continue;
      const realtime::WatchCellText t = realtime::WatchCell(*page, *row, *sortColumn);
      if (t.known) m_grid.SetEntryText(g, column, t.text.c_str());
    }
  }
  // Drawing comes back when the cells and the row numbers agree again, and then painting is
  // allowed.
  m_grid.PutShort(kRepaint, 1);
  m_sorting = 0;
}

// ----- The frame ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWatchMDI, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CWatchMDI, CMDIChildWnd)
  ON_WM_MDIACTIVATE()
END_MESSAGE_MAP()

void CWatchMDI::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) {
  CMDIChildWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
  // The frame that loses activation is asked to draw its title bar as inactive. The message is
  // posted, so it arrives after the switch now in progress.
  if (!activate && deactivateWnd && deactivateWnd->m_hWnd) ::PostMessage(deactivateWnd->m_hWnd, WM_NCACTIVATE, 0, 0);
  if (s_activated) s_activated(this, activate != 0);
}
