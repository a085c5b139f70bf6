#pragma once
// A stand-in for the price database behind the access table: a simple
// in-memory security and the 26 functions over it, handed to the filter
// library through the main program's own hand-over.
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/pricerecord.h"
#include "filters/security_access.h"

struct FakeSecurity {
  std::string symbol, name, fileName;
  int32_t period = 0;        // both period bytes
  std::vector<PriceRecord> records;  // empty (all-missing) records included
  int32_t status = 0;
  DateValue start = 0, end = 0;
  int32_t openInterestFlag = 0;
  int32_t showEmpty = 0;
  int32_t hasOpen = 0, hasOpenInterest = 0;
  int32_t expandedTo = -1;
  int32_t limit = 153391688;  // putRec answers -1 from this index on
  int32_t showEmptyCalls = 0;
  int32_t emptyCount = 0;  // empty records among records

  Security* handle() { return reinterpret_cast<Security*>(this); }
  // The records the table shows: without the empty ones while they are off.
  std::vector<PriceRecord> visible() const;
  int32_t visibleCount() const;
  const PriceRecord* visibleAt(int32_t i) const;
  void push(const PriceRecord& r);
  void add(DateValue date, float open, float high, float low, float close, int32_t volume,
           int32_t oi = MISSING_VALUE);
};

bool isEmptyRecord(const PriceRecord& r);

// The functions of the fake, slot 0 empty.
const SecurityAccessTable& fakeAccessFunctions();
// The owner window the tests hand over.
HWND fakeMainWindow();
