#pragma once
// The library's copy of the security access table and one forwarder per
// slot. An empty slot does nothing and gives its default, so with no table
// every read leaves the Security untouched.
#include <cstdint>
#include <string>

#include "calendar/pricerecord.h"
#include "filters/security_access.h"

class Security;
class VPathString;

namespace kadmos {

// Whether the main program handed a table the filters can fill securities
// through (its putRec slot is set).
bool accessTableReady();
HWND ownerWindow();

void setSymbol(Security* s, const char* text);
void setName(Security* s, const char* text);
void setPeriod(Security* s, char period);
void expandTo(Security* s, int32_t count);
int32_t putRec(Security* s, int32_t index, const PriceRecord& record);  // 4 when empty
int32_t numRecords(Security* s);
std::string Name(Security* s);
int32_t getSecStatus(Security* s);  // 4 when empty
void setSecStatus(Security* s, int32_t status);
void putstartDate(Security* s, DateValue value);
void putendDate(Security* s, DateValue value);
DateValue recJulDt(Security* s, int32_t index);
void fileName(Security* s, const char* path);
void openInterest(Security* s, int32_t flag);
int32_t showEmptyRecs(Security* s, int32_t on);
DateValue getstartDate(Security* s);
DateValue getendDate(Security* s);
std::string Symbol(Security* s);
void getRec(Security* s, int32_t index, PriceRecord* out);
int32_t getOpenInterest(Security* s);
char periodIs(Security* s);  // 'U' when empty
int32_t getMaxRecs();
int32_t hasOpen(Security* s);
int32_t hasOpenInterest(Security* s);
void setPath(VPathString* path, const char* text);

// Reads the status word, ORs the bits in and writes it back.
void addSecStatus(Security* s, int32_t bits);

}  // namespace kadmos
