// The access table's functions over a Security.
#include <cstring>
#include <string_view>

#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "calendar/pricerecordref.h"
#include "platform/vcl/vpathstring.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/security.h"

namespace {

// The library sizes its buffers; a text longer than the buffer is cut.
int32_t copyText(std::string_view text, char* buffer, int32_t size) {
  // Size counts the terminator. "ABCDE" with size 4 leaves room for 3, so "ABC" is stored and 3
  // returned; with size 1 just the terminator is written and the answer is 0.
  if (!buffer || size <= 0) return 0;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = text.size() < room ? text.size() : room;
  if (n) std::memcpy(buffer, text.data(), n);  // an empty view may have no data at all
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

}  // namespace

extern "C" {

void setSymbol(Security* s, const char* text) {
  if (s) s->symbol = text;
}

void setName(Security* s, const char* text) {
  if (s) s->name = text;
}

void setPeriod(Security* s, int32_t letter) {
  // The unsigned cast comes first so that the byte is widened without a sign: 0x157 is stored as
  // 0x57, and -1 as 255.
  if (s) s->storedPeriod = s->period = static_cast<int16_t>(static_cast<uint8_t>(letter));
}

void expandTo(Security* s, int32_t count) {
  if (s && count >= 0) s->expandTo(static_cast<uint32_t>(count));
}

int32_t putRec(Security* s, int32_t index, const PriceRecord* record) {
  // The security is tested before the record, so two null pointers give -1, the same answer as at
  // the record limit.
  if (!s) return -1;
  if (!record) return -2;
  // The library's record is its own: the gap filling works on a copy, and
  // the low and high it completes stay with the security.
  PriceRecordRef r(*record);
  return s->putRec(index, r);
}

int32_t numRecords(Security* s) { return s ? s->recordCount : 0; }

int32_t Name(Security* s, char* buffer, int32_t size) {
  // The empty view still makes copyText write a terminator, so the caller gets a valid empty
  // string and not its buffer's old content.
  if (!s) return copyText({}, buffer, size);
  return copyText(s->name.view(), buffer, size);
}

int32_t getSecStatus(Security* s) { return s ? s->secStatus : 4; }

void setSecStatus(Security* s, int32_t status) {
  // The value wraps at 16 bits: 65537 is stored as 1 and 40000 as -25536.
  if (s) s->secStatus = static_cast<int16_t>(static_cast<uint16_t>(status));
}

void putstartDate(Security* s, DateValue value) {
  if (s) s->startDate() = Date(value);
}

void putendDate(Security* s, DateValue value) {
  if (s) s->endDate() = Date(value);
}

// Without a security this answers the missing date, while getstartDate and getendDate answer 0, so
// callers cannot use one test for all three.
DateValue recJulDt(Security* s, int32_t index) { return s ? s->dateAt(index) : MISSING_DATE_VALUE; }

void fileName(Security* s, const char* path) {
  if (s) s->filePath = path;
}

void openInterest(Security* s, int32_t flag) {
  if (s) s->openInterestFlag = static_cast<int16_t>(static_cast<uint16_t>(flag));
}

int32_t showEmptyRecs(Security* s, int32_t on) {
  // The cut to 16 bits comes before the call, so 65536 arrives as 0 and hides the empty records.
  return s ? s->showEmptyRecs(static_cast<int16_t>(static_cast<uint16_t>(on))) : 0;
}

DateValue getstartDate(Security* s) { return s ? s->startDate().value : 0; }

DateValue getendDate(Security* s) { return s ? s->endDate().value : 0; }

int32_t Symbol(Security* s, char* buffer, int32_t size) {
  if (!s) return copyText({}, buffer, size);
  return copyText(s->symbol.view(), buffer, size);
}

void getRec(Security* s, int32_t index, PriceRecord* out) {
  // With either pointer null, nothing is written and nothing reported; the caller's record keeps
  // what it held.
  if (!s || !out) return;
  out->date = s->dateAt(index);
  out->volume = s->volumeAt(index);
  out->open = s->openAt(index);
  out->close = s->closeAt(index);
  out->high = s->highAt(index);
  out->low = s->lowAt(index);
  out->openInterest = s->openIntAt(index);
}

int32_t getOpenInterest(Security* s) { return s ? s->openInterestFlag : 0; }

char periodIs(Security* s) { return s ? static_cast<char>(s->period & 0xFF) : 'U'; }

int32_t getMaxRecs() { return MAX_RECORDS; }

int32_t hasOpen(Security* s) { return s ? s->hasOpen : 0; }

int32_t hasOpenInterest(Security* s) { return s ? s->hasOpenInterest : 0; }

void setPath(VPathString* path, const char* text) {
  if (path) *path = text;
}

// The alias gives both names one address and one body. Its target is a linker symbol, which
// matches the plain name because of the C linkage.
void setString(VPathString* path, const char* text) __attribute__((alias("setPath")));

}  // extern "C"

const SecurityAccessTable& securityAccessFunctions() {
  // The entries are matched by position, so their order must follow the table's slots. Swapping
  // two of the same signature, such as Name and Symbol, would still compile and make the library
  // call the wrong one. The window slot stays null here because initSecurityAccessTable sets it in
  // its own copy.
  static const SecurityAccessTable table = {
      nullptr,     setSymbol,   setName,      setPeriod,       expandTo,      putRec,
      numRecords,  Name,        getSecStatus, setSecStatus,    putstartDate,  putendDate,
      recJulDt,    fileName,    openInterest, showEmptyRecs,   getstartDate,  getendDate,
      Symbol,      getRec,      getOpenInterest, periodIs,     getMaxRecs,    hasOpen,
      hasOpenInterest, setPath, setPath,
  };
  return table;
}
