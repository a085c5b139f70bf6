/*
 * Keeps a security's records in a vector and serves them through a table of plain functions, whose
 * opaque Security pointer is really a FakeSecurity. Writes go through push, which keeps emptyCount
 * in step with records, so visibleCount can answer without a scan. Reads by index go through
 * visibleAt, which numbers either all records or just the non-empty ones, depending on showEmpty.
 * The same index can therefore mean another record after fakeShowEmptyRecs flips that switch.
 */
#include "fake_security.h"

#include <cstring>

#include "platform/vcl/vpathstring.h"

namespace {

// Valid just for a pointer made by FakeSecurity::handle(), which does the opposite cast.
FakeSecurity* fake(Security* s) { return reinterpret_cast<FakeSecurity*>(s); }

// Cuts the text to size - 1 characters and returns the length copied without the end mark: "ACME"
// into 4 bytes gives "ACM" and 3. A null buffer or a size below 1 writes nothing.
int32_t copyText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  const size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

}  // namespace

// The date takes no part: a dated record whose six values are all missing still counts as empty.
bool isEmptyRecord(const PriceRecord& r) {
  return r.volume == MISSING_VALUE && r.open == MISSING_VALUE_FLOAT && r.close == MISSING_VALUE_FLOAT &&
         r.high == MISSING_VALUE_FLOAT && r.low == MISSING_VALUE_FLOAT && r.openInterest == MISSING_VALUE;
}

std::vector<PriceRecord> FakeSecurity::visible() const {
  if (showEmpty) return records;
  std::vector<PriceRecord> out;
  for (const PriceRecord& r : records)
    if (!isEmptyRecord(r)) out.push_back(r);
  return out;
}

int32_t FakeSecurity::visibleCount() const {
  return static_cast<int32_t>(records.size()) - (showEmpty ? 0 : emptyCount);
}

void FakeSecurity::push(const PriceRecord& r) {
  records.push_back(r);
  if (isEmptyRecord(r)) ++emptyCount;
}

// The result points into the vector, so a later push may move the records and leave it dangling.
const PriceRecord* FakeSecurity::visibleAt(int32_t i) const {
  if (i < 0) return nullptr;
  if (showEmpty || emptyCount == 0) return static_cast<size_t>(i) < records.size() ? &records[static_cast<size_t>(i)] : nullptr;
  // The index counts down on non-empty records alone, because && skips i-- for an empty one. With
  // i = 1 over full, empty, full, the third record is returned.
  for (const PriceRecord& r : records)
    if (!isEmptyRecord(r) && i-- == 0) return &r;
  return nullptr;
}

// Unlike fakePutRec, this checks neither the limit nor the date order, and end becomes the date
// added last even if it is earlier.
void FakeSecurity::add(DateValue date, float open, float high, float low, float close, int32_t volume, int32_t oi) {
  PriceRecord r;
  r.date = date;
  r.open = open;
  r.high = high;
  r.low = low;
  r.close = close;
  r.volume = volume;
  r.openInterest = oi;
  push(r);
  if (start == 0) start = date;
  end = date;
}

extern "C" {

static void fakeSetSymbol(Security* s, const char* t) { fake(s)->symbol = t; }
static void fakeSetName(Security* s, const char* t) { fake(s)->name = t; }
static void fakeSetPeriod(Security* s, int32_t letter) { fake(s)->period = letter & 0xFF; }
static void fakeExpandTo(Security* s, int32_t n) { fake(s)->expandedTo = n; }
static int32_t fakePutRec(Security* s, int32_t index, const PriceRecord* r) {
  FakeSecurity* f = fake(s);
  // The index is just held against the limit; the record goes to the end, and the answer is its
  // position with empty records counted.
  if (index >= f->limit) return -1;
  // Dates must rise strictly, so a repeated date is refused with -2 as well.
  if (r->date == 0 || (!f->records.empty() && r->date <= f->records.back().date)) return -2;
  f->push(*r);
  f->end = r->date;
  return static_cast<int32_t>(f->records.size()) - 1;
}
static int32_t fakeNumRecords(Security* s) { return fake(s)->visibleCount(); }
static int32_t fakeName(Security* s, char* b, int32_t n) { return copyText(fake(s)->name, b, n); }
static int32_t fakeGetSecStatus(Security* s) { return fake(s)->status; }
static void fakeSetSecStatus(Security* s, int32_t v) { fake(s)->status = static_cast<int16_t>(v); }
static void fakePutStartDate(Security* s, DateValue v) { fake(s)->start = v; }
static void fakePutEndDate(Security* s, DateValue v) { fake(s)->end = v; }
static DateValue fakeRecJulDt(Security* s, int32_t i) {
  const PriceRecord* r = fake(s)->visibleAt(i);
  return r ? r->date : MISSING_DATE_VALUE;
}
static void fakeFileName(Security* s, const char* p) { fake(s)->fileName = p; }
static void fakeOpenInterest(Security* s, int32_t flag) { fake(s)->openInterestFlag = flag; }
static int32_t fakeShowEmptyRecs(Security* s, int32_t on) {
  FakeSecurity* f = fake(s);
  ++f->showEmptyCalls;
  const int32_t previous = f->showEmpty;
  f->showEmpty = on;
  return previous;
}
static DateValue fakeGetStartDate(Security* s) { return fake(s)->start; }
static DateValue fakeGetEndDate(Security* s) { return fake(s)->end; }
static int32_t fakeSymbol(Security* s, char* b, int32_t n) { return copyText(fake(s)->symbol, b, n); }
static void fakeGetRec(Security* s, int32_t i, PriceRecord* out) {
  // For an index out of range *out keeps its old contents.
  if (const PriceRecord* r = fake(s)->visibleAt(i)) *out = *r;
}
static int32_t fakeGetOpenInterest(Security* s) { return fake(s)->openInterestFlag; }
static char fakePeriodIs(Security* s) { return static_cast<char>(fake(s)->period); }
static int32_t fakeGetMaxRecs() { return MAX_RECORDS; }
static int32_t fakeHasOpen(Security* s) { return fake(s)->hasOpen; }
static int32_t fakeHasOpenInterest(Security* s) { return fake(s)->hasOpenInterest; }
static void fakeSetPath(VPathString* p, const char* text) { *p = text; }

}  // extern "C"

const SecurityAccessTable& fakeAccessFunctions() {
  // Filled by position, so the order must match the struct. The two null slots, window and
  // setString, are set by initSecurityAccessTable.
  static const SecurityAccessTable table = {
      nullptr,           fakeSetSymbol,       fakeSetName,      fakeSetPeriod,    fakeExpandTo,
      fakePutRec,        fakeNumRecords,      fakeName,         fakeGetSecStatus, fakeSetSecStatus,
      fakePutStartDate,  fakePutEndDate,      fakeRecJulDt,     fakeFileName,     fakeOpenInterest,
      fakeShowEmptyRecs, fakeGetStartDate,    fakeGetEndDate,   fakeSymbol,       fakeGetRec,
      fakeGetOpenInterest, fakePeriodIs,      fakeGetMaxRecs,   fakeHasOpen,      fakeHasOpenInterest,
      fakeSetPath,       nullptr,
  };
  return table;
}

HWND fakeMainWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150)); }
