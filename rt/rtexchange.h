#pragma once
// One row of the server's exchange table, read through the client's
// exchange look-ups.
//
// The client keys each field of a row by a one-byte id. The named fields of
// this class stand for these table ids (the data server sends them):
//   500 index -> 1, 501 suffix -> 3, 502 short name -> 4, 503 long name -> 2,
//   504 opening hour -> 5, 505 opening minute -> 6, 506 closing hour -> 7,
//   507 closing minute -> 8, 508 currency -> 9.
// Ids from -128 to 127 are passed through as they are (10 the zone, 11 the
// delay of delayed quotes in minutes).
//
// Status of every getter: 0 found; -2 no status pointer or no exchange set;
// -4 the table lacks the field; -1 the client library is not bound.
#include <cstdint>

#include "rt/zevrt_api.h"

class ZEVRT_API RTExchange {
 public:
  enum Field : int {
    EXCH_INDEX = 500,
    EXCH_SUFFIX = 501,
    EXCH_SHORT_NAME = 502,
    EXCH_LONG_NAME = 503,
    EXCH_START_HOUR = 504,
    EXCH_START_MIN = 505,
    EXCH_CLOSE_HOUR = 506,
    EXCH_CLOSE_MIN = 507,
    EXCH_CURRENCY = 508,
  };

  RTExchange() = default;
  explicit RTExchange(int32_t exchange) : m_exchange(exchange) {}
  RTExchange(const RTExchange&) = default;
  RTExchange& operator=(const RTExchange&) = default;
  virtual ~RTExchange() = default;

  int SetExchange(uint16_t exchange);
  int32_t GetExchange() const { return m_exchange; }
  int32_t GetLastError() const { return m_lastError; }

  uint32_t GetExchangeFieldAccess(int field, int32_t* status);
  // The text into buf (size bytes, terminated); the result is its length.
  uint16_t GetExchangeStringFieldAccess(int field, char* buf, uint16_t size, int32_t* status);

  uint16_t GetExchangeIndex(int32_t* status);
  uint16_t GetExchangeSuffix(char* buf, uint16_t size, int32_t* status);
  uint16_t GetExchangeShortName(char* buf, uint16_t size, int32_t* status);
  uint16_t GetExchangeLongName(char* buf, uint16_t size, int32_t* status);
  uint16_t GetExchangeCurrency(char* buf, uint16_t size, int32_t* status);
  int16_t GetExchangeStartHour(int32_t* status);
  int16_t GetExchangeStartMin(int32_t* status);
  int16_t GetExchangeCloseHour(int32_t* status);
  int16_t GetExchangeCloseMin(int32_t* status);

  // The client's table id of a field of this class.
  static int TableId(int field);

 private:
  bool Ready(int32_t* status);
  int32_t m_exchange = -1;
  int32_t m_reserved = -1;
  int32_t m_lastError = 0;
};

// A position in the exchange table.
class ZEVRT_API RTExchangeIterator {
 public:
  RTExchangeIterator() = default;
  RTExchangeIterator& operator=(const RTExchangeIterator&) = default;
  uint32_t m_position = 0;
};
