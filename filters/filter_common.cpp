/*
 * Turns string ids into texts and message boxes, cuts vendor text into trimmed fields and tokens,
 * and feeds price records into a Security. An import sets up a RecordImport with its window or pad
 * start, may narrow the window with limitWindow, and then calls store once per record. Refusals by
 * putRec come back through showFilterMessage and end up in the security's status bits. The caller
 * has to ask stopped() itself, because store does not check the stop flag.
 */
#include "filters/filter_common.h"

#include <cstdio>
#include <cstring>

#include "filters/filter_access.h"
#include "platform/vcl/vfile.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/resource.h"

namespace kadmos {
namespace {

HINSTANCE libraryModule() {
  // What DllMain kept: the module that holds the library's string table.
  static HINSTANCE module = platform::res::moduleOfAddress(reinterpret_cast<const void*>(&FileFmtConvInit));
  return module;
}

}  // namespace

std::string filterText(int id) {
  std::string text;
  HINSTANCE module = libraryModule();
  // Clearing on failure makes an empty string the one sign of a missing text; addCtSecurity relies
  // on it to give up before it writes a template.
  if (!module || id <= 0 || !platform::res::loadString(module, static_cast<UINT>(id), &text)) text.clear();
  return text;
}

uint32_t filterMessageBoxFlags(uint32_t style, bool hasOwner) {
  uint32_t flags = 0;
  const uint32_t buttons = style & 0x0F;
  if (buttons >= 1 && buttons <= 5) flags |= buttons;  // the system's own codes
  switch (style & 0xF0) {
    case 16:
    case 96: flags |= MB_ICONSTOP; break;
    case 32: flags |= MB_ICONQUESTION; break;
    case 48: flags |= MB_ICONEXCLAMATION; break;
    case 64:
    case 80: flags |= MB_ICONINFORMATION; break;
    default: break;
  }
  if (style & 0x100) flags |= MB_DEFBUTTON2;
  else if (style & 0x200) flags |= MB_DEFBUTTON3;
  // Without an owner window the box would disable no window of the program, so it is made at least
  // task-modal. With an owner the style word decides.
  if (!hasOwner) {
    flags |= (style & 0x1000) ? MB_SYSTEMMODAL : MB_TASKMODAL;
  } else if (style & 0x1000) {
    flags |= MB_SYSTEMMODAL;
  } else if (style & 0x2000) {
    flags |= MB_TASKMODAL;
  }
  return flags;
}

MsgBoxResult filterMessageBox(uint32_t style, const char* caption, const char* text) {
  HWND owner = ownerWindow();
  switch (MessageBox(owner, text ? text : "", caption, filterMessageBoxFlags(style, owner != nullptr))) {
    case IDOK: return MSGBOX_OK;
    case IDYES: return MSGBOX_YES;
    case IDNO: return MSGBOX_NO;
    case IDABORT: return MSGBOX_ABORT;
    case IDRETRY: return MSGBOX_RETRY;
    case IDIGNORE: return MSGBOX_IGNORE;
    // Every answer not listed, IDCANCEL among them, counts as cancel. In RecordImport::store only
    // MSGBOX_NO stops, so the import then goes on.
    default: return MSGBOX_CANCEL;
  }
}

MsgBoxResult showFilterMessage(uint32_t style, int captionId, int formatId, ...) {
  const std::string caption = filterText(captionId);
  const std::string format = filterText(formatId);
  char text[1025];
  va_list args;
  va_start(args, formatId);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format comes from the string table, so the compiler cannot check it: its conversions must
  // match the callers' arguments in type and order. A missing format gives an empty text.
  std::vsnprintf(text, sizeof text, format.c_str(), args);
#pragma GCC diagnostic pop
  va_end(args);
  return filterMessageBox(style, caption.c_str(), text);
}

char* trimTrailingBlanks(char* text) {
  if (!text) return text;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = 0;
  return text;
}

char* trimLeadingBlanks(char* text) {
  if (!text) return text;
  size_t b = 0;
  while (text[b] == ' ') ++b;
  // The ranges overlap, hence memmove; the + 1 takes the terminating zero along.
  if (b) std::memmove(text, text + b, std::strlen(text + b) + 1);
  return text;
}

char* trimBlanks(char* text) { return trimLeadingBlanks(trimTrailingBlanks(text)); }

std::string trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string fieldText(const uint8_t* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return trimmed(std::string_view(reinterpret_cast<const char*>(field), n));
}

bool isSafeFileSymbol(std::string_view symbol) {
  if (symbol.empty()) return false;
  for (char c : symbol)
    if (c == '/' || c == '\\' || c == ':' || c == 0) return false;
  // Refuses two dots in a row anywhere, so "A..B" fails too, while a single dot as in "BRK.A"
  // passes.
  return symbol.find("..") == std::string_view::npos;
}

std::vector<TextToken> scanTextTokens(std::string_view text) {
  std::vector<TextToken> out;
  size_t i = 0;
  const size_t n = text.size();
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < n) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      // CR LF, LF and a lone CR each end one line.
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      out.push_back({TextToken::LineEnd, {}, 0});
    } else if (c == '"') {
      size_t e = i + 1;
      while (e < n && text[e] != '"' && text[e] != '\n' && text[e] != '\r') ++e;
      out.push_back({TextToken::Quoted, std::string(text.substr(i + 1, e - i - 1)), 0});
      // An unclosed quote ends at the line end, which is left in place so that the next pass still
      // reports it as a LineEnd.
      i = (e < n && text[e] == '"') ? e + 1 : e;
    } else if (isDigit(c) || ((c == '-' || c == '+') && i + 1 < n && isDigit(text[i + 1]))) {
      // A sign directly before a digit belongs to the number, so 2024-05-01 gives 2024, -5 and -1,
      // and 1.5 gives 1 and 5.
      size_t e = i + 1;
      while (e < n && isDigit(text[e])) ++e;
      int64_t v = 0;
      // Digits stop counting once v reaches 100000000000, which keeps the int64_t from
      // overflowing; the value is then clamped to the int32_t range. The token's text keeps all
      // digits.
      for (size_t k = (isDigit(c) ? i : i + 1); k < e; ++k)
        if (v < 100000000000) v = v * 10 + (text[k] - '0');
      if (c == '-') v = -v;
      if (v > INT32_MAX) v = INT32_MAX;
      if (v < INT32_MIN) v = INT32_MIN;
      out.push_back({TextToken::Number, std::string(text.substr(i, e - i)), static_cast<int32_t>(v)});
      i = e;
    } else {
      ++i;
    }
  }
  return out;
}

bool readWholeFile(const std::string& path, std::string* content) {
  VFile file;
  if (!file.open(path, VFile::ReadOnly)) return false;
  const int64_t size = file.length();
  content->assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
  const size_t got = size > 0 ? file.read(content->data(), content->size()) : 0;
  // A short read leaves only the bytes that arrived, and still returns true, as does an empty
  // file.
  content->resize(got);
  file.close();
  return true;
}

PeriodCode detectPeriod(int32_t n, const std::function<bool(int32_t k, DateValue* date)>& dateAt) {
  TradingDayMask mask = 0x38;  // no trading weekday yet
  if (n < 2) return PERIOD_UNKNOWN;
  const Date probe(DateValue{0});
  const int32_t count = n < 21 ? n : 21;
  // Once every weekday is in the mask, further dates cannot change it. A date of 0 adds nothing
  // but still uses up one of the at most 21 places.
  for (int32_t k = 0; k < count && mask != MASK_EVERY_DAY; ++k) {
    DateValue d = 0;
    if (!dateAt(k, &d)) break;
    if (d != 0) mask = probe.addWeekdayToMask(mask, d, ZONE_NONE);
  }
  if (n <= 17) mask |= 0x44;
  return mask == 0x38 ? PERIOD_UNKNOWN : mask;
}

void RecordImport::limitWindow(TradingDayMask mask) {
  const int32_t maxRecs = getMaxRecs();
  if (maxRecs <= 0 || !(start_ < end_)) return;
  // Compares calendar years only: December 1990 to January 1998 already counts as 8.
  if (end_.year() - start_.year() < 8) return;
  Date start = start_;
  if (start.tradingDaysBetween(end_, mask) < maxRecs) return;
  start_ = end_;
  // The end takes one place itself: with a limit of 1000 the start goes 999 trading days back from
  // it.
  start_.subTradingDays(maxRecs - 1, mask);
}

void RecordImport::store(const PriceRecord& record) {
  if (windowed_ && (record.date < start_.value || record.date > end_.value)) return;
  // Pads only an empty Security whose first record falls 1 to 6 days after the start.
  if (padding_ && numRecords(s_) == 0 && record.date > start_.value && record.date - start_.value < 7) {
    if (adjust_) adjust_(start_);
    // The adjustment may have moved the start up to or past the record, and a pad would then
    // repeat its date or follow it.
    if (record.date > start_.value) {
      PriceRecord pad = emptyRecord();
      pad.date = start_.value;
      putRec(s_, 0, pad);
    }
  }
  // The count is read again here, so after a stored pad the record goes behind it.
  const int32_t rc = putRec(s_, numRecords(s_), record);
  if (rc == -1) {
    stop_ = true;
    if (messages_) showFilterMessage(0x30, IDS_APP_NAME, IDS_MAX_SIZE, Name(s_).c_str());
    addSecStatus(s_, SEC_STATUS_RECORD_LIMIT);
  } else if (rc == -2) {
    // The number shown is the refused record's place counted from 1. With messages off, the record
    // is skipped and the import continues.
    if (messages_ &&
        showFilterMessage(0x34, IDS_FILE_ERROR, textId_, Name(s_).c_str(), numRecords(s_) + 1) == MSGBOX_NO)
      stop_ = true;
    addSecStatus(s_, SEC_STATUS_RECORD_REFUSED);
  } else if (record.openInterest != MISSING_VALUE) {
    openInterest_ = true;
  }
}

}  // namespace kadmos
