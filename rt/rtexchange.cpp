/*
 * Reads single fields of one exchange's row through two RTServer look-ups, one for numbers and one
 * for text. The named getters hand a field number to one of the two general getters, which call
 * Ready, translate the number with TableId and ask the client. An exchange must be set first. Each
 * read leaves its outcome in m_lastError and, when given, in the caller's status.
 */
#include "rt/rtexchange.h"

#include "rt/rtserver.h"

// Subtracting 499 would fit 500 and 504 to 508 but not the three between: 501 is 3, 502 is 4 and
// 503 is 2.
int RTExchange::TableId(int field) {
  switch (field) {
    case EXCH_INDEX:
      return 1;
    case EXCH_SUFFIX:
      return 3;
    case EXCH_SHORT_NAME:
      return 4;
    case EXCH_LONG_NAME:
      return 2;
    case EXCH_START_HOUR:
      return 5;
    case EXCH_START_MIN:
      return 6;
    case EXCH_CLOSE_HOUR:
      return 7;
    case EXCH_CLOSE_MIN:
      return 8;
    case EXCH_CURRENCY:
      return 9;
    default:
      return field;
  }
}

int RTExchange::SetExchange(uint16_t exchange) {
  m_exchange = exchange;
  return m_lastError == 0;
}

bool RTExchange::Ready(int32_t* status) {
  if (!status || m_exchange < 0) {
    m_lastError = -2;
    if (status) *status = -2;
    return false;
  }
  if (!RTServer::IsLoaded() || !RTServer::m_lpGetExchangeFieldAccess || !RTServer::m_lpGetExchangeStringFieldAccess) {
    m_lastError = -1;
    *status = -1;
    return false;
  }
  return true;
}

uint32_t RTExchange::GetExchangeFieldAccess(int field, int32_t* status) {
  if (!Ready(status)) return 0;
  int id = TableId(field);
  // The look-up answers its default for a missing field: two defaults tell
  // a missing field from a stored one.
  uint32_t value = RTServer::m_lpGetExchangeFieldAccess(m_exchange, id, 0);
  // A stored 0 answers 0 to both calls and is found; a missing field answers 0, then 1, and gives
  // -4.
  bool found = value != 0 || RTServer::m_lpGetExchangeFieldAccess(m_exchange, id, 1) == 0;
  m_lastError = found ? 0 : -4;
  *status = m_lastError;
  return found ? value : 0;
}

uint16_t RTExchange::GetExchangeStringFieldAccess(int field, char* buf, uint16_t size, int32_t* status) {
  // Emptied before the checks, so a failed one leaves an empty string.
  if (buf && size > 0) buf[0] = 0;
  if (!Ready(status)) return 0;
  if (!buf || size == 0) {
    m_lastError = -2;
    *status = -2;
    return 0;
  }
  int32_t n = RTServer::m_lpGetExchangeStringFieldAccess(m_exchange, TableId(field), buf, size, nullptr);
  buf[size - 1] = 0;
  if (n <= 0) {
    buf[0] = 0;
    m_lastError = -4;
    *status = -4;
    return 0;
  }
  m_lastError = 0;
  *status = 0;
  // A length that reaches the buffer size is cut to what fits: with size 8, n = 5 gives 5 and n =
  // 12 gives 7.
  return static_cast<uint16_t>(n < size ? n : size - 1);
}

uint16_t RTExchange::GetExchangeIndex(int32_t* status) {
  return static_cast<uint16_t>(GetExchangeFieldAccess(EXCH_INDEX, status));
}
uint16_t RTExchange::GetExchangeSuffix(char* buf, uint16_t size, int32_t* status) {
  return GetExchangeStringFieldAccess(EXCH_SUFFIX, buf, size, status);
}
uint16_t RTExchange::GetExchangeShortName(char* buf, uint16_t size, int32_t* status) {
  return GetExchangeStringFieldAccess(EXCH_SHORT_NAME, buf, size, status);
}
uint16_t RTExchange::GetExchangeLongName(char* buf, uint16_t size, int32_t* status) {
  return GetExchangeStringFieldAccess(EXCH_LONG_NAME, buf, size, status);
}
uint16_t RTExchange::GetExchangeCurrency(char* buf, uint16_t size, int32_t* status) {
  return GetExchangeStringFieldAccess(EXCH_CURRENCY, buf, size, status);
}
// A failed read also gives 0, so only the status tells it from a stored 0.
int16_t RTExchange::GetExchangeStartHour(int32_t* status) {
  return static_cast<int16_t>(GetExchangeFieldAccess(EXCH_START_HOUR, status));
}
int16_t RTExchange::GetExchangeStartMin(int32_t* status) {
  return static_cast<int16_t>(GetExchangeFieldAccess(EXCH_START_MIN, status));
}
int16_t RTExchange::GetExchangeCloseHour(int32_t* status) {
  return static_cast<int16_t>(GetExchangeFieldAccess(EXCH_CLOSE_HOUR, status));
}
int16_t RTExchange::GetExchangeCloseMin(int32_t* status) {
  return static_cast<int16_t>(GetExchangeFieldAccess(EXCH_CLOSE_MIN, status));
}
