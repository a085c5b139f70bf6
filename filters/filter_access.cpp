/*
 * Keeps a private copy of the main program's function table and sends the filters' calls through
 * its slots. FileFmtConvInit fills or clears the copy; until it has run, the slots are null and
 * the forwarders give their defaults. The copy is shared by the whole library without a lock, so
 * it must not be replaced while calls go through it.
 */
#include "filters/filter_access.h"

#include <cstring>

#include "filters/kadmos32.h"

namespace kadmos {
namespace {

SecurityAccessTable g_table{};

// The texts that Name and Symbol copy go into a buffer of this size.
constexpr int32_t kTextBuffer = 2048;

}  // namespace

// putRec alone stands for the whole table here. Other slots can still be null, which is why the
// forwarders each test their own.
bool accessTableReady() { return g_table.putRec != nullptr; }
HWND ownerWindow() { return g_table.mainWindow; }

void setSymbol(Security* s, const char* text) {
  if (g_table.setSymbol) g_table.setSymbol(s, text ? text : "");
}
void setName(Security* s, const char* text) {
  if (g_table.setName) g_table.setName(s, text ? text : "");
}
void setPeriod(Security* s, char period) {
  if (g_table.setPeriod) g_table.setPeriod(s, static_cast<uint8_t>(period));
}
void expandTo(Security* s, int32_t count) {
  if (g_table.expandTo) g_table.expandTo(s, count);
}
int32_t putRec(Security* s, int32_t index, const PriceRecord& record) {
  // The 4 is neither -1 nor -2, the answers RecordImport::store acts on, so an empty slot raises
  // no message and does not stop an import.
  return g_table.putRec ? g_table.putRec(s, index, &record) : 4;
}
int32_t numRecords(Security* s) { return g_table.numRecords ? g_table.numRecords(s) : 0; }
std::string Name(Security* s) {
  if (!g_table.Name) return {};
  char buffer[kTextBuffer] = {};
  g_table.Name(s, buffer, kTextBuffer);
  // With the buffer zeroed first and its last byte forced to zero, the text ends inside the buffer
  // whether the slot wrote nothing or filled it.
  buffer[kTextBuffer - 1] = 0;
  return buffer;
}
int32_t getSecStatus(Security* s) { return g_table.getSecStatus ? g_table.getSecStatus(s) : 4; }
void setSecStatus(Security* s, int32_t status) {
  if (g_table.setSecStatus) g_table.setSecStatus(s, status);
}
void putstartDate(Security* s, DateValue value) {
  if (g_table.putstartDate) g_table.putstartDate(s, value);
}
void putendDate(Security* s, DateValue value) {
  if (g_table.putendDate) g_table.putendDate(s, value);
}
DateValue recJulDt(Security* s, int32_t index) { return g_table.recJulDt ? g_table.recJulDt(s, index) : 0; }
void fileName(Security* s, const char* path) {
  if (g_table.fileName) g_table.fileName(s, path ? path : "");
}
void openInterest(Security* s, int32_t flag) {
  if (g_table.openInterest) g_table.openInterest(s, flag);
}
int32_t showEmptyRecs(Security* s, int32_t on) { return g_table.showEmptyRecs ? g_table.showEmptyRecs(s, on) : 0; }
DateValue getstartDate(Security* s) { return g_table.getstartDate ? g_table.getstartDate(s) : 0; }
DateValue getendDate(Security* s) { return g_table.getendDate ? g_table.getendDate(s) : 0; }
std::string Symbol(Security* s) {
  if (!g_table.Symbol) return {};
  char buffer[kTextBuffer] = {};
  g_table.Symbol(s, buffer, kTextBuffer);
  buffer[kTextBuffer - 1] = 0;
  return buffer;
}
void getRec(Security* s, int32_t index, PriceRecord* out) {
  if (g_table.getRec) g_table.getRec(s, index, out);
}
int32_t getOpenInterest(Security* s) { return g_table.getOpenInterest ? g_table.getOpenInterest(s) : 0; }
char periodIs(Security* s) { return g_table.periodIs ? g_table.periodIs(s) : 'U'; }
// RecordImport::limitWindow takes 0 as no limit.
int32_t getMaxRecs() { return g_table.getMaxRecs ? g_table.getMaxRecs() : 0; }
int32_t hasOpen(Security* s) { return g_table.hasOpen ? g_table.hasOpen(s) : 0; }
int32_t hasOpenInterest(Security* s) { return g_table.hasOpenInterest ? g_table.hasOpenInterest(s) : 0; }
void setPath(VPathString* path, const char* text) {
  if (g_table.setPath && path) g_table.setPath(path, text ? text : "");
}

void addSecStatus(Security* s, int32_t bits) { setSecStatus(s, getSecStatus(s) | bits); }

}  // namespace kadmos

extern "C" {

// Reads sizeof g_table bytes, so the caller's table must have this layout and size. It may be
// freed afterwards, but the functions it points to must stay loaded.
void FileFmtConvInit(const void* table) {
  if (table)
    std::memcpy(static_cast<void*>(&kadmos::g_table), table, sizeof kadmos::g_table);
  else
    std::memset(static_cast<void*>(&kadmos::g_table), 0, sizeof kadmos::g_table);
}

int32_t ValidChar(const char* text, const char* set) {
  if (!text) return 0;
  // strspn gives the length of the leading run found in set: "12a" against "0123456789" gives 2,
  // not the full 3, so the answer is 0.
  return std::strspn(text, set ? set : "") == std::strlen(text) ? 1 : 0;
}

}  // extern "C"
