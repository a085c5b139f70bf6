#pragma once
// The reserved values that columns and series hold instead of a presence
// flag, the record limit of one security, and the 28-byte price record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "calendar/datevalue.h"

// No data: the field or record does not exist. Exact in every width
// (int32, float bits 0xC6FAA000, double); compare for equality.
constexpr int32_t MISSING_VALUE = -32080;
// No result: a computation has no value to give; also every new series slot.
constexpr int32_t NO_RESULT_VALUE = -32081;
constexpr float MISSING_VALUE_FLOAT = -32080.0f;
constexpr float NO_RESULT_VALUE_FLOAT = -32081.0f;
// MISSING_VALUE in a date field, read as a DateValue.
constexpr DateValue MISSING_DATE_VALUE = static_cast<DateValue>(MISSING_VALUE);

inline bool isSentinel(float v) { return v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT; }
inline bool isSentinel(double v) { return v == MISSING_VALUE || v == NO_RESULT_VALUE; }

// The most price records one security holds; indexes 0 to MAX_RECORDS - 1.
constexpr int32_t MAX_RECORDS = 153391688;
inline bool isValidRecordIndex(int64_t index) { return index >= 0 && index < MAX_RECORDS; }

// One record as the price database, its access table and the import filters
// exchange it: 28 bytes, little-endian, fields back to back.
struct PriceRecord {
  DateValue date = MISSING_DATE_VALUE;
  int32_t volume = MISSING_VALUE;
  float open = MISSING_VALUE_FLOAT;
  float close = MISSING_VALUE_FLOAT;
  float high = MISSING_VALUE_FLOAT;
  float low = MISSING_VALUE_FLOAT;
  int32_t openInterest = MISSING_VALUE;

  static constexpr size_t SIZE = 28;

  // The 28 bytes of the record, and back.
  void toBytes(uint8_t out[SIZE]) const;
  static PriceRecord fromBytes(const uint8_t in[SIZE]);
};

static_assert(sizeof(PriceRecord) == PriceRecord::SIZE, "PriceRecord is 28 bytes");
static_assert(offsetof(PriceRecord, volume) == 4 && offsetof(PriceRecord, open) == 8 &&
                  offsetof(PriceRecord, close) == 12 && offsetof(PriceRecord, high) == 16 &&
                  offsetof(PriceRecord, low) == 20 && offsetof(PriceRecord, openInterest) == 24,
              "PriceRecord field offsets");

namespace pricerecord_detail {
inline void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
template <class T>
uint32_t bits(T v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}
template <class T>
T fromBits(uint32_t u) {
  T v;
  std::memcpy(&v, &u, 4);
  return v;
}
}  // namespace pricerecord_detail

inline void PriceRecord::toBytes(uint8_t out[SIZE]) const {
  using namespace pricerecord_detail;
  put32(out, date);
  put32(out + 4, bits(volume));
  put32(out + 8, bits(open));
  put32(out + 12, bits(close));
  put32(out + 16, bits(high));
  put32(out + 20, bits(low));
  put32(out + 24, bits(openInterest));
}

inline PriceRecord PriceRecord::fromBytes(const uint8_t in[SIZE]) {
  using namespace pricerecord_detail;
  PriceRecord r;
  r.date = get32(in);
  r.volume = fromBits<int32_t>(get32(in + 4));
  r.open = fromBits<float>(get32(in + 8));
  r.close = fromBits<float>(get32(in + 12));
  r.high = fromBits<float>(get32(in + 16));
  r.low = fromBits<float>(get32(in + 20));
  r.openInterest = fromBits<int32_t>(get32(in + 24));
  return r;
}
