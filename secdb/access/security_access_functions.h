#pragma once
// The main program's side of the security access table: the functions the
// import filter library fills and reads a Security through, and the shell's
// hand-over of the table.
//
// The functions are exported by name from the program as well (C linkage,
// default visibility; the program links with its symbols exported). They
// trust the Security pointer they are given, as the library only passes back
// the Security the program handed it; a null pointer does nothing and gives
// the library's empty-slot answer.
#include <cstdint>

#include "calendar/datevalue.h"
#include "filters/security_access.h"
#include "secdb/access/security_access_table.h"

#define ZEV32_EXPORT __attribute__((visibility("default")))

class Security;
class VPathString;
struct PriceRecord;

extern "C" {

ZEV32_EXPORT void setSymbol(Security* s, const char* text);
ZEV32_EXPORT void setName(Security* s, const char* text);
// storedPeriod and period become the letter's low byte.
ZEV32_EXPORT void setPeriod(Security* s, int32_t letter);
// A negative count is refused: it would ask for the whole record limit.
ZEV32_EXPORT void expandTo(Security* s, int32_t count);
// Security::putRec with an unbound copy of the 28 bytes: the stored index,
// -1 at the record limit, -2 for a refused date (also for no record).
ZEV32_EXPORT int32_t putRec(Security* s, int32_t index, const PriceRecord* record);
ZEV32_EXPORT int32_t numRecords(Security* s);
// At most size - 1 characters and a terminator; the length copied.
ZEV32_EXPORT int32_t Name(Security* s, char* buffer, int32_t size);
ZEV32_EXPORT int32_t getSecStatus(Security* s);
ZEV32_EXPORT void setSecStatus(Security* s, int32_t status);  // the low 16 bits
ZEV32_EXPORT void putstartDate(Security* s, DateValue value);
ZEV32_EXPORT void putendDate(Security* s, DateValue value);
// The stored date of record i; MISSING_VALUE outside 0 .. recordCount - 1.
ZEV32_EXPORT DateValue recJulDt(Security* s, int32_t index);
ZEV32_EXPORT void fileName(Security* s, const char* path);
ZEV32_EXPORT void openInterest(Security* s, int32_t flag);
// Shows (1) or hides (0) the empty records; the previous setting.
ZEV32_EXPORT int32_t showEmptyRecs(Security* s, int32_t on);
ZEV32_EXPORT DateValue getstartDate(Security* s);
ZEV32_EXPORT DateValue getendDate(Security* s);
ZEV32_EXPORT int32_t Symbol(Security* s, char* buffer, int32_t size);
// The date as recJulDt gives it; the other fields from the columns at i
// (MISSING_VALUE outside the capacity).
ZEV32_EXPORT void getRec(Security* s, int32_t index, PriceRecord* out);
ZEV32_EXPORT int32_t getOpenInterest(Security* s);
ZEV32_EXPORT char periodIs(Security* s);
ZEV32_EXPORT int32_t getMaxRecs();
ZEV32_EXPORT int32_t hasOpen(Security* s);
ZEV32_EXPORT int32_t hasOpenInterest(Security* s);
// Assigns the text to a string object of the caller; setString is the same
// function under its second name.
ZEV32_EXPORT void setPath(VPathString* path, const char* text);
ZEV32_EXPORT void setString(VPathString* path, const char* text);

}  // extern "C"

// The 26 functions in slot order; slot 0 (the main window) is left empty
// and slot 26 holds setPath.
const SecurityAccessTable& securityAccessFunctions();

// The shell's start-up call, once the main window's notifier exists: the
// table with that window goes to the filter library. At shut-down the shell
// calls clearSecurityAccessTable(), which clears the library's copy too.
inline void initSecurityAccessTable(HWND mainWindow) {
  initSecurityAccessTable(mainWindow, securityAccessFunctions());
}
