#pragma once
// The security access table: the main program's window handle and the 26
// functions through which the import filter library (KADMOS32), which does
// not link the price database, fills and reads a Security. The main program
// fills one table at start-up and hands it to FileFmtConvInit; the library
// keeps a copy and calls every slot through a forwarder of its own.
//
// Slots are pointer-sized on this build (27 of them, in this order); the
// functions use the C calling convention and fixed-width arguments.
#include <cstddef>
#include <cstdint>

#include "calendar/datevalue.h"
#include "platform/win32/types.h"

class Security;
class VPathString;
struct PriceRecord;

extern "C" {

struct SecurityAccessTable {
  HWND mainWindow;  // 0: owner of the library's message boxes
  void (*setSymbol)(Security* s, const char* text);
  void (*setName)(Security* s, const char* text);
  void (*setPeriod)(Security* s, int32_t letter);  // both period bytes: the low byte
  void (*expandTo)(Security* s, int32_t count);
  // The record's seven fields (a PriceRecordRef begins with them); the
  // stored index, -1 at the record limit, -2 for a refused date.
  int32_t (*putRec)(Security* s, int32_t index, const PriceRecord* record);
  int32_t (*numRecords)(Security* s);
  // Name and Symbol copy at most size - 1 characters and the terminator into
  // the buffer and return the length copied.
  int32_t (*Name)(Security* s, char* buffer, int32_t size);
  int32_t (*getSecStatus)(Security* s);
  void (*setSecStatus)(Security* s, int32_t status);  // the low 16 bits
  void (*putstartDate)(Security* s, DateValue value);
  void (*putendDate)(Security* s, DateValue value);
  DateValue (*recJulDt)(Security* s, int32_t index);
  void (*fileName)(Security* s, const char* path);
  void (*openInterest)(Security* s, int32_t flag);
  int32_t (*showEmptyRecs)(Security* s, int32_t on);
  DateValue (*getstartDate)(Security* s);
  DateValue (*getendDate)(Security* s);
  int32_t (*Symbol)(Security* s, char* buffer, int32_t size);
  void (*getRec)(Security* s, int32_t index, PriceRecord* out);
  int32_t (*getOpenInterest)(Security* s);
  char (*periodIs)(Security* s);
  int32_t (*getMaxRecs)();
  int32_t (*hasOpen)(Security* s);
  int32_t (*hasOpenInterest)(Security* s);
  void (*setPath)(VPathString* path, const char* text);
  void (*setString)(VPathString* path, const char* text);  // 26: setPath again; the library never calls it
};

}  // extern "C"

constexpr size_t kSecurityAccessSlots = 27;
static_assert(sizeof(SecurityAccessTable) == kSecurityAccessSlots * sizeof(void*),
              "the access table is 27 pointer-sized slots");
static_assert(offsetof(SecurityAccessTable, setSymbol) == 1 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, putRec) == 5 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, getSecStatus) == 8 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, recJulDt) == 12 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, getstartDate) == 16 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, getRec) == 19 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, getMaxRecs) == 22 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, setPath) == 25 * sizeof(void*) &&
                  offsetof(SecurityAccessTable, setString) == 26 * sizeof(void*),
              "access table slot order");

// Bits of the status word (getSecStatus / setSecStatus) that the filters set.
constexpr int32_t SEC_STATUS_RECORD_REFUSED = 1;  // a record was refused for its date
constexpr int32_t SEC_STATUS_RECORD_LIMIT = 2;    // cut at the record limit: never save it
