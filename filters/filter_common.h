#pragma once
// What the four readers share: the library's texts and message boxes, text
// trimming, the token scan of the vendors' text files, safe data-file names,
// period detection from record dates and the record import procedure.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "filters/kadmos32.h"

class Security;

namespace kadmos {

// String ids of the library's own string table.
enum FilterTextId : int {
  IDS_APP_NAME = 100,
  IDS_TC_BAD_DATE = 400,
  IDS_AIQ_BAD_DATE = 600,
  IDS_CT_TEMPLATE_7 = 930,
  IDS_CT_TEMPLATE_5 = 931,
  IDS_MAX_SIZE = 1037,
  IDS_FILE_ERROR = 1040,
  IDS_CT_BAD_DATE = 5032,
  IDS_CT_UNSAVABLE = 5085,
  IDS_CT_NO_CLOSE = 5086,
  IDS_CSI_BAD_DATE = 7006,
};

// The text of an id of the library's own string table; empty when it has
// none.
KADMOS32_API std::string filterText(int id);

// Button answers of the library's message boxes.
enum MsgBoxResult : int {
  MSGBOX_OK = 0,
  MSGBOX_YES = 1,
  MSGBOX_NO = 2,
  MSGBOX_CANCEL = 3,
  MSGBOX_ABORT = 4,
  MSGBOX_RETRY = 5,
  MSGBOX_IGNORE = 6,
};

// The style word: low 4 bits the buttons (1 OK/Cancel, 2 Abort/Retry/Ignore,
// 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel, else OK), bits 4-7 the icon
// (16 and 96 stop, 32 question, 48 exclamation, 64 and 80 information),
// 0x100/0x200 the second/third button as default, 0x1000 system-modal,
// 0x2000 task-modal.
KADMOS32_API uint32_t filterMessageBoxFlags(uint32_t style, bool hasOwner);
KADMOS32_API MsgBoxResult filterMessageBox(uint32_t style, const char* caption, const char* text);
// Caption and printf format by string id, the text cut to 1024 characters;
// the owner is slot 0 of the access table.
KADMOS32_API MsgBoxResult showFilterMessage(uint32_t style, int captionId, int formatId, ...);

// Trailing / leading blanks (0x20 only) removed in place; null stays null.
KADMOS32_API char* trimTrailingBlanks(char* text);
KADMOS32_API char* trimLeadingBlanks(char* text);
KADMOS32_API char* trimBlanks(char* text);
std::string trimmed(std::string_view text);
// The text of a fixed field: up to the first zero byte, blanks trimmed at
// both ends.
std::string fieldText(const uint8_t* field, size_t size);

// Whether a symbol from a vendor's file may name a data file: not empty and
// without a path separator, a drive colon or "..".
KADMOS32_API bool isSafeFileSymbol(std::string_view symbol);

// Tokens of the vendors' small text files: line ends, quoted strings
// ("DATE" or "C:\TC2000") and numbers; everything else separates them.
struct TextToken {
  enum Kind { LineEnd, Quoted, Number } kind;
  std::string text;
  int32_t number = 0;
};
std::vector<TextToken> scanTextTokens(std::string_view text);

// A whole file read through the path policy; false when it does not open.
bool readWholeFile(const std::string& path, std::string* content);

// Period detection from the dates of a security's first records: up to
// min(n, 21) dates in order (0 for a record that does not count), stopping
// early at a short read. dateAt(k) gives the date of record k, or nullopt
// at a short read. 'U' when no weekday was seen or n < 2.
PeriodCode detectPeriod(int32_t n, const std::function<bool(int32_t k, DateValue* date)>& dateAt);

// A price as read: 32767.0 and 0.0 are no price.
inline float checkedPrice(float v) { return v == 32767.0f || v == 0.0f ? MISSING_VALUE_FLOAT : v; }
inline int32_t checkedCount(int32_t v) { return v == 32767 || v == 0 ? MISSING_VALUE : v; }

// One record import into a Security: the window, the leading pad record,
// storing with its messages and the status bits.
class RecordImport {
 public:
  // messageSwitch: whether refused records are reported; textId: the
  // reader's "invalid or out of sequence date" text.
  RecordImport(Security* s, int textId, bool messageSwitch) : s_(s), textId_(textId), messages_(messageSwitch) {}

  // The window: records before start or after end are skipped.
  void setWindow(const Date& start, const Date& end) {
    start_ = start;
    end_ = end;
    windowed_ = true;
  }
  // Only a pad start: no record is skipped.
  void setPadStart(const Date& start) { start_ = start; }
  // Limits a window of more than eight years to the last getMaxRecs()
  // trading days of the mask.
  void limitWindow(TradingDayMask mask);
  // Moves the start before the leading pad record is stored.
  void setStartAdjust(std::function<void(Date&)> adjust) {
    adjust_ = std::move(adjust);
    padding_ = true;
  }

  bool stopped() const { return stop_; }
  void stop() { stop_ = true; }
  bool sawOpenInterest() const { return openInterest_; }
  const Date& start() const { return start_; }

  // Skips a record outside the window; otherwise the pad record, putRec at
  // the end of the Security and the answers -1 and -2.
  void store(const PriceRecord& record);

 private:
  Security* s_;
  int textId_;
  bool messages_;
  Date start_{DateValue{0}};
  Date end_{DateValue{0}};
  bool windowed_ = false;
  bool padding_ = false;
  std::function<void(Date&)> adjust_;
  bool stop_ = false;
  bool openInterest_ = false;
};

// A record with every field missing.
inline PriceRecord emptyRecord() { return PriceRecord{}; }

}  // namespace kadmos
