/*
 * Holds the identity and latest values of one security and manages its quote, tick and
 * daily-record requests. A quote request attaches the object to a cache entry and gives the server
 * a user value. The static helpers look that value up among the live objects, check the request id
 * and write quote fields to the entry first, then to the object through virtual callbacks. Ticks
 * are requested through the entry, while daily records are copied and queued in the cache. Ticks
 * have to be closed while the entry is still attached, which fixes the order of steps in closing
 * and assignment.
 */
#include "rt/rtsecurity.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "rt/cache/seccache.h"
#include "rt/liveobjects.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"
#include "rt/symbolmap.h"

using RTSecCache::SecCache;
using zevrt::LiveKind;

namespace {

// Seconds since 1970 to a DateValue: 3,000,000 plus the seconds from 1900.
constexpr int kSymbolColumn = 19;

// Each character is a field id, not readable text. None of the 47 is zero, so the list can be
// passed on as a zero-terminated string.
std::string buildDefaultFields() {
  std::string s;
  for (int id = 1; id <= 7; ++id) s += static_cast<char>(id);
  s += static_cast<char>(59);
  s += static_cast<char>(8);
  for (int id = 10; id <= 18; ++id) s += static_cast<char>(id);
  s += static_cast<char>(27);
  s += static_cast<char>(28);
  for (int id = 31; id <= 39; ++id) s += static_cast<char>(id);
  for (int id = 41; id <= 58; ++id) s += static_cast<char>(id);
  return s;
}

// Built on first use, so a security constructed during static initialization already gets the full
// list, and the pointer taken from it stays valid afterwards.
const std::string& defaultFields() {
  static const std::string fields = buildDefaultFields();
  return fields;
}

// Compares instead of subtracting, so unsigned values cannot wrap: 1 against 2 gives -1.
template <class T>
int sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// strcmp promises only the sign of its result, so this brings it to -1, 0 or 1.
int signOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Null for a value that is not text; callers then keep the text they have.
const char* textOf(int32_t valueType, const void* value) {
  return valueType == RTVALUE_TEXT && value ? static_cast<const char*>(value) : nullptr;
}

// A 32-bit unsigned field: integers keep their bits, other types convert.
uint32_t unsignedOf(int32_t valueType, const void* value) {
  if (!value) return 0;
  if (valueType == RTVALUE_INT) {
    uint32_t v = 0;
    // The bits are copied unchanged, so an integer -1 becomes 4294967295.
    std::memcpy(&v, value, 4);
    return v;
  }
  double d = RTSec_Base::NumberOf(valueType, value);
  // Written as a negated test so that NaN gives 0 as well as zero and negative numbers.
  if (!(d > 0)) return 0;
  // Limited before the cast, because converting a double outside the target's range is undefined.
  return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

// Converts any value type to int, cutting toward zero: 3.9 gives 3. NaN gives 0, and values
// outside the range stop at its ends, since casting them would be undefined.
int intOf(int32_t valueType, const void* value) {
  double d = RTSec_Base::NumberOf(valueType, value);
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(d);
}

void copyBounded(const CString& text, char* buf, int size) {
  if (!buf || size <= 0) return;
  // One byte is kept for the closing zero: five characters into a buffer of 4 copy three.
  int n = text.GetLength() < size - 1 ? text.GetLength() : size - 1;
  std::memcpy(buf, text.GetString(), static_cast<size_t>(n));
  buf[n] = 0;
}

}  // namespace

const char* RTDefaultFieldList() { return defaultFields().c_str(); }

// ----- RTSec_Base --------------------------------------------------------------------

RTSec_Base::RTSec_Base() { zevrt::registerLive(this, LiveKind::Security); }

// The request id and the cache entry are left out on purpose: both belong to the other object, and
// this destructor would release them a second time.
RTSec_Base::RTSec_Base(const RTSec_Base& other)
    : m_flags(other.m_flags),
      m_available(other.m_available),
      m_bitFlags(other.m_bitFlags),
      m_exchange(other.m_exchange),
      m_direction(other.m_direction),
      m_symbol(other.m_symbol),
      m_description(other.m_description),
      m_type(other.m_type),
      m_dispType(other.m_dispType),
      m_lastTrade(other.m_lastTrade),
      m_prevClose(other.m_prevClose) {
  zevrt::registerLive(this, LiveKind::Security);
}

// Self-assignment returns early, because the release below would otherwise end the object's own
// request. The object is not attached to the other's cache entry; it has the values but gets its
// own entry only when it is opened.
RTSec_Base& RTSec_Base::operator=(const RTSec_Base& other) {
  if (this == &other) return *this;
  // What this object acquired is its own to release; the copy takes values only.
  RTServer::CloseEvent(m_requestId);
  SecCache::detach(m_pEntry, this);
  m_flags = other.m_flags;
  m_available = other.m_available;
  m_bitFlags = other.m_bitFlags;
  m_exchange = other.m_exchange;
  m_direction = other.m_direction;
  m_symbol = other.m_symbol;
  m_description = other.m_description;
  m_type = other.m_type;
  m_dispType = other.m_dispType;
  m_lastTrade = other.m_lastTrade;
  m_prevClose = other.m_prevClose;
  return *this;
}

RTSec_Base::~RTSec_Base() {
  // Unregistered before anything is released, so that a late reply can no longer be led to a
  // half-destroyed object.
  zevrt::unregisterLive(this);
  RTServer::CloseEvent(m_requestId);
  SecCache::detach(m_pEntry, this);
  SecCache::forget(this);
}

// Reads an untyped reply value as a double. The bytes are copied out with memcpy, so the pointer
// needs no alignment. Text is parsed up to the first character that does not fit, so 12.5x gives
// 12.5; null and unknown types give 0, which callers cannot tell from a real zero.
double RTSec_Base::NumberOf(int32_t valueType, const void* value) {
  if (!value) return 0.0;
  switch (valueType) {
    case RTVALUE_DOUBLE: {
      double d = 0;
      std::memcpy(&d, value, sizeof d);
      return d;
    }
    case RTVALUE_FLOAT: {
      float f = 0;
      std::memcpy(&f, value, sizeof f);
      return f;
    }
    case RTVALUE_INT: {
      int32_t i = 0;
      std::memcpy(&i, value, sizeof i);
      return i;
    }
    case RTVALUE_TEXT:
      return std::strtod(static_cast<const char*>(value), nullptr);
    default:
      return 0.0;
  }
}

int RTSec_Base::compareTo(const RTSec_Base& other, int key) const {
  if (typeid(other) != typeid(RTSec_Base)) return 0;
  switch (key) {
    case 1:
      return signOf(std::strcmp(m_symbol, other.m_symbol));
    case 2:
      return signOf(std::strcmp(m_description, other.m_description));
    case 4:
      return sign(m_lastTrade, other.m_lastTrade);
    default:
      return 0;
  }
}

// Ends the quote request only; the cache entry and the values remain until Close.
int RTSec_Base::CloseEvent() {
  RTServer::CloseEvent(m_requestId);
  return 1;
}

// Symbols are translated unless the object uses the server's naming or its type is ANY or INDEX.
bool RTSec_Base::MayMap() const {
  return !(m_flags & kServerNaming) && m_type != RTSEC_TYPE_ANY && m_type != RTSEC_TYPE_INDEX;
}

CString RTSec_Base::MappedSymbol() const {
  if (!MayMap()) return m_symbol;
  return appSymbolMap.DL2RT(m_symbol);
}

CString RTSec_Base::GetReqSymbol() const {
  CString s = m_symbol;
  if (MayMap()) {
    int found = 0;
    CString mapped = appSymbolMap.DL2RT(m_symbol, &found);
    // The flag decides, not the returned text. A symbol ABC mapped to XYZ is sent as ABC, a
    // newline and XYZ; without a mapping only ABC is sent.
    if (found) {
      s += '\n';
      s += mapped;
    }
  }
  // Uppercased last, so that both names are covered.
  s.MakeUpper();
  return s;
}

int RTSec_Base::ReqSecCallback(uint32_t, int32_t status, int32_t field, int32_t valueType, void* value) {
  // A negative status reports an end or a failure and carries no value to store.
  if (status < 0) return 0;
  switch (field) {
    case RTF_SYMBOL: {
      const char* incoming = textOf(valueType, value);
      if (!incoming) break;
      bool same = false;
      // The server may echo the symbol in its own naming or cut to 19 characters. If it matches
      // the mapped or own symbol at that length, ignoring case, m_symbol keeps its full spelling:
      // a 24-character symbol is not replaced by its first 19. An empty m_symbol, as in a new list
      // row, takes what comes.
      if (!m_symbol.IsEmpty()) {
        CString mapped = MappedSymbol();
        mapped.MakeUpper();
        mapped = mapped.Left(kSymbolColumn);
        CString own = m_symbol.Left(kSymbolColumn);
        same = mapped.CompareNoCase(incoming) == 0 || own.CompareNoCase(incoming) == 0;
      }
      if (!same) m_symbol = incoming;
      break;
    }
    case RTF_DESCRIPTION:
      if (const char* text = textOf(valueType, value)) m_description = text;
      break;
    case RTF_TYPE:
      if (value) m_type = static_cast<RTSecurityType>(intOf(valueType, value));
      break;
    case RTF_LAST:
      if (value) m_lastTrade = static_cast<float>(NumberOf(valueType, value));
      break;
    case RTF_PREV_CLOSE:
      if (value) m_prevClose = static_cast<float>(NumberOf(valueType, value));
      break;
    case RTF_BIT_FLAGS:
      if (value) m_bitFlags = static_cast<uint8_t>(intOf(valueType, value));
      break;
    case RTF_EXCHANGE:
      // Only the low eight bits are kept, so 256 would be stored as 0.
      if (value) m_exchange = static_cast<uint8_t>(intOf(valueType, value));
      break;
    case RTF_DISP_TYPE:
      if (value) m_dispType = intOf(valueType, value);
      break;
    case RTF_DIRECTION:
      // Only the sign of the low 16 bits counts: 0 and 5 give 1, while -1 and 40000 give 2.
      if (value) m_direction = static_cast<int16_t>(intOf(valueType, value)) >= 0 ? 1 : 2;
      break;
    default:
      break;
  }
  return 0;
}

void RTSec_Base::OnSecChanged() {}
// The server has already ended the request, so the id is forgotten and not closed.
void RTSec_Base::OnSecClosed() { m_requestId = 0; }

// The caller owns the result. RTSecList::CopyFrom relies on the clone having no request of its
// own.
RTSec_Base* RTSec_Base::clone() const { return new RTSec_Base(*this); }

bool RTSec_Base::OpenRTSec(const char* symbol) {
  // Copied before CloseEvent, because an override may empty m_symbol and the argument may point
  // into it.
  CString s = symbol ? symbol : "";
  CloseEvent();
  m_symbol = s;
  SecCache::attach(m_symbol, this, "");
  return m_pEntry != nullptr;
}

bool RTSec_Base::IsOpen() const { return m_pEntry != nullptr && SecCache::isEnabled(); }

void RTSec_Base::ResetQuote() {
  // A request that is still open is closed, never just forgotten.
  RTServer::CloseEvent(m_requestId);
  m_flags = 0;
  // Clears the pointer without detaching; Close detaches before it calls this method.
  m_pEntry = nullptr;
  m_available = 1;
  m_bitFlags = 0;
  m_exchange = -1;
  m_direction = 0;
}

void RTSec_Base::Close() {
  // Must come before ResetQuote, which sets m_pEntry to null and would leave nothing to detach.
  SecCache::detach(m_pEntry, this);
  ResetQuote();
}

// Reads from the cache entry, not from the object's own fields. Without an entry the result is 0
// with status -2, so only the status tells a missing value from a real zero.
int32_t RTSec_Base::GetSecInt(int field, int32_t* status) {
  if (!m_pEntry) {
    if (status) *status = -2;
    return 0;
  }
  return m_pEntry->getInt(field, status);
}

float RTSec_Base::GetSecFloat(int field, int32_t* status) {
  if (!m_pEntry) {
    if (status) *status = -2;
    return 0.0f;
  }
  return m_pEntry->getFloat(field, status);
}

// Null with status -2 when there is no entry, so callers must test the pointer before using it as
// text.
const char* RTSec_Base::GetSecString(int field, int32_t* status) {
  if (!m_pEntry) {
    if (status) *status = -2;
    return nullptr;
  }
  return m_pEntry->getString(field, status);
}

bool RTSec_Base::GetSessionInfo(SESSION_INFO** session, HOLIDAYS_INFO** holidays) {
  // Both outputs are cleared first, so without an entry the caller finds null and not leftovers.
  if (session) *session = nullptr;
  if (holidays) *holidays = nullptr;
  return m_pEntry && m_pEntry->sessionInfo(session, holidays);
}

void RTSec_Base::ApplySecChange(const RTSecChange* change) {
  if (m_pEntry && change) m_pEntry->applyChange(change);
}

// ----- RTSec_Option ------------------------------------------------------------------------

int RTSec_Option::compareTo(const RTSec_Base& other, int key) const {
  if (typeid(other) == typeid(RTSec_Option)) {
    const auto& o = static_cast<const RTSec_Option&>(other);
    switch (key) {
      case RTF_STRIKE:
        return sign(m_strike, o.m_strike);
      case RTF_UNDERLYING:
        return signOf(std::strcmp(m_underlying, o.m_underlying));
      case RTF_PUT_CALL:
        return m_putCall - o.m_putCall;
      case RTF_EXPIRATION:
        return sign(m_expiration, o.m_expiration);
      default:
        break;
    }
  }
  return RTSec_Base::compareTo(other, key);
}

// Clears the contract terms too, so that the next symbol does not show the old strike or
// expiration.
int RTSec_Option::CloseEvent() {
  RTSec_Base::CloseEvent();
  m_underlying.Empty();
  m_expiration = 0;
  m_putCall = 0;
  m_strike = 0.0f;
  return 1;
}

int RTSec_Option::ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) {
  if (status < 0) return 1;
  switch (field) {
    case RTF_STRIKE:
      // By the value's type: a double strike is not the bits of a float.
      if (value) m_strike = static_cast<float>(NumberOf(valueType, value));
      break;
    case RTF_PUT_CALL:
      if (value) m_putCall = static_cast<uint8_t>(intOf(valueType, value));
      break;
    case RTF_EXPIRATION:
      // Read as unsigned, so dates above 2147483647 are not cut off at the int limit.
      if (value) m_expiration = unsignedOf(valueType, value);
      break;
    case RTF_UNDERLYING:
      if (const char* text = textOf(valueType, value)) m_underlying = text;
      break;
    default:
      RTSec_Base::ReqSecCallback(requestId, status, field, valueType, value);
      break;
  }
  return 1;
}

// ----- RTSecurity ---------------------------------------------------------------------------

RTSecurity::RTSecurity() : m_defaultFields(RTDefaultFieldList()) {}

RTSecurity::RTSecurity(const RTSecurity& other)
    : RTSec_Option(other),
      m_lastError(other.m_lastError),
      m_defaultFields(other.m_defaultFields),
      m_secondsDelayed(other.m_secondsDelayed) {
  // The rules are shared, not cloned; the call takes this object's own use of them. Tick and daily
  // requests are not copied.
  setSessHolInfo(other.m_sessionRules, other.m_holidayRules,
                 other.m_sessionRules ? other.m_sessionRules->owner : 0);
}

RTSecurity& RTSecurity::operator=(const RTSecurity& other) {
  if (this == &other) return *this;
  // Ticks are closed before the base assignment, which detaches the entry that CloseTick needs.
  CloseTick();
  CloseEOD();
  RTSec_Option::operator=(other);
  m_lastError = other.m_lastError;
  m_defaultFields = other.m_defaultFields;
  m_secondsDelayed = other.m_secondsDelayed;
  setSessHolInfo(other.m_sessionRules, other.m_holidayRules,
                 other.m_sessionRules ? other.m_sessionRules->owner : 0);
  return *this;
}

RTSecurity::~RTSecurity() {
  // An exception leaving a destructor would end the program. The rules are released after the
  // block, so that happens even when closing throws.
  try {
    CloseSecurity();
    CloseEvent();
  } catch (...) {
  }
  if (m_sessionRules) releaseSessionInfo(m_sessionRules);
  if (m_holidayRules) releaseHolidaysInfo(m_holidayRules);
  m_sessionRules = nullptr;
  m_holidayRules = nullptr;
}

// Ends all three kinds of request and also empties the symbol and type, so a caller that wants to
// go on must set them again. The cache entry stays attached.
int RTSecurity::CloseEvent() {
  CloseTick();
  CloseEOD();
  RTSec_Base::CloseEvent();
  m_lastError = 0;
  m_type = RTSEC_TYPE_NEW;
  m_symbol.Empty();
  return 1;
}

// RTSec_Base::Close comes last, because it drops the entry through which ticks are closed.
void RTSecurity::CloseSecurity() {
  CloseTick();
  CloseEOD();
  CloseEvent();
  RTSec_Base::Close();
}


int RTSecurity::ReqSecurity(const char* symbol, const char* fields, RTSecurityType type, int flags,
                            ServiceLimit limit) {
  // Copied first: CloseEvent empties m_symbol, and the argument may be that very text.
  CString sym = symbol ? symbol : "";
  // Null means the default list. A list given here serves this request only and leaves
  // m_defaultFields as it was.
  CString list = fields ? CString(fields) : m_defaultFields;
  if (m_requestId) CloseEvent();
  m_type = type;
  m_symbol = sym;
  m_lastError = 0;
  // Attached before the request, so the first reply already finds an entry to write to.
  SecCache::attach(m_symbol, this, list);
  if (list.IsEmpty()) return 1;
  if (!RTServer::IsConnected() || !RTServer::m_lpReqSecurity) {
    // The method returns 1 on every path, so m_lastError is what reports the missing connection;
    // OpenSecurity reads it.
    m_lastError = -1;
    m_requestId = 0;
    return 1;
  }
  // kSymbolAsGiven skips the uppercasing as well as the mapping.
  CString request = (flags & kSymbolAsGiven) ? m_symbol : GetReqSymbol();
  // The user value is made from the RTSec_Base pointer, because that is what the base constructor
  // registered and the helper looks up.
  m_requestId = RTServer::m_lpReqSecurity(request, type, list, &RTSecurity::ReqSecCallbackHelper,
                                          zevrt::userValue(static_cast<RTSec_Base*>(this)), flags & 1, 1, limit);
  m_lastError = 0;
  return 1;
}

bool RTSecurity::OpenSecurity(const char* symbol, RTSecurityType type, int flags, ServiceLimit limit) {
  CString sym = symbol ? symbol : "";
  CloseEvent();
  RTSec_Base::Close();
  ReqSecurity(sym, nullptr, type, flags, limit);
  return m_lastError == 0;
}

// A new list is remembered even when no server is connected, which counts as success, and then
// serves the next request without fields. With a connection but no open request the result is 0.
int RTSecurity::ModifySecurity(const char* fields) {
  if (fields) m_defaultFields = fields;
  if (!RTServer::IsConnected()) return 1;
  if (!m_requestId || !RTServer::m_lpModifySecurity) return 0;
  return RTServer::m_lpModifySecurity(m_requestId, m_defaultFields);
}

// Only stored; a running request keeps its fields until ModifySecurity sends the new list.
void RTSecurity::SetDefaultFields(const char* fields) { m_defaultFields = fields ? fields : ""; }

bool RTSecurity::ReqTickCallback(uint32_t, int32_t, int32_t, int32_t, int32_t, void*) { return false; }
bool RTSecurity::IsReadyForRTCallback() { return true; }
bool RTSecurity::ReqEODCallback(uint32_t, int32_t, int32_t, RTPRICEREC*) { return false; }

// The new rules are taken into use before the old ones are released. If the same object is passed
// again, its count goes from 1 to 2 and back to 1, not to 0 in between. The owner is written into
// the shared session object, so its other users see it too.
void RTSecurity::setSessHolInfo(CSessionInfo* session, CHolidaysInfo* holidays, uint8_t owner) {
  if (session) {
    session->owner = owner;
    session->Use();
  }
  if (holidays) holidays->Use();
  CSessionInfo* oldSession = m_sessionRules;
  CHolidaysInfo* oldHolidays = m_holidayRules;
  m_sessionRules = session;
  m_holidayRules = holidays;
  if (oldSession) releaseSessionInfo(oldSession);
  if (oldHolidays) releaseHolidaysInfo(oldHolidays);
}

int RTSecurity::GetSecName(char* buf, int size, int32_t* status) {
  if (status) *status = 0;
  if (!m_pEntry) {
    if (status) *status = -2;
    if (buf && size > 0) buf[0] = 0;
    return 0;
  }
  copyBounded(m_description, buf, size);
  // The full length, not the copied one: 30 characters into a buffer of 10 copy 9 and return 30,
  // which lets the caller notice the cut.
  return m_description.GetLength();
}

int RTSecurity::GetSecCurrDesc(char* buf, int size, int32_t* status) {
  if (status) *status = 0;
  if (m_description.IsEmpty()) {
    if (status) *status = -4;
    if (buf && size > 0) buf[0] = 0;
    return 0;
  }
  if (!buf || size <= 0) return 0;
  copyBounded(m_description, buf, size);
  // Unlike GetSecName, this returns the number of characters copied.
  return static_cast<int>(std::strlen(buf));
}

RTSecurityType RTSecurity::GetSecAssetType(int32_t* status) {
  if (status) *status = 0;
  return m_type;
}

uint8_t RTSecurity::GetSecBitFlags(int32_t* status) {
  if (status) *status = 0;
  return m_bitFlags;
}

int RTSecurity::GetSecExchange(int32_t* status) {
  if (status) *status = 0;
  return m_exchange;
}

double RTSecurity::GetSecLastTrade(int32_t* status) {
  // A price of exactly 0 counts as not received and gives status -4.
  if (status) *status = m_lastTrade == 0.0f ? -4 : 0;
  return m_lastTrade;
}

double RTSecurity::GetSecPrevClose(int32_t* status) {
  if (status) *status = m_prevClose == 0.0f ? -4 : 0;
  return m_prevClose;
}

float RTSecurity::GetSecEPS(int32_t* status) { return GetSecFloat(RTF_EPS, status); }

// Needs the library loaded but no connection. The default is passed through unsigned, so -1 comes
// back as 4294967295.
uint32_t RTSecurity::GetExchangeLong(int exchange, int field, int32_t defaultValue) {
  if (!RTServer::IsLoaded() || !RTServer::m_lpGetExchangeLong) return static_cast<uint32_t>(defaultValue);
  return RTServer::m_lpGetExchangeLong(exchange, field, defaultValue);
}

int RTSecurity::GetExchangeString(int exchange, int field, char* buf, int size, const char* defaultText) {
  if (!RTServer::IsLoaded() || !RTServer::m_lpGetExchangeString) {
    // Without the library the default text is copied and its copied length returned; a null
    // default gives an empty text and 0.
    if (!defaultText) {
      if (buf && size > 0) buf[0] = 0;
      return 0;
    }
    copyBounded(CString(defaultText), buf, size);
    return buf && size > 0 ? static_cast<int>(std::strlen(buf)) : 0;
  }
  return RTServer::m_lpGetExchangeString(exchange, field, buf, size, defaultText);
}

bool RTSecurity::RequestEOD(const EODDATA* request, int flags, ServiceLimit limit) {
  // Kept before CloseEOD, so that the notice below can still name the earlier request.
  uint32_t previous = m_eodRequestId;
  CloseEOD();
  if (!RTServer::IsConnected() || !RTServer::m_lpReqEOD) {
    // Reports an empty, finished delivery, so that a derived class waiting for records is not left
    // waiting.
    ReqEODCallback(previous, 0, 1, nullptr);
    return false;
  }
  CString symbol = (flags & kSymbolAsGiven) ? m_symbol : GetReqSymbol();
  // Set before the request, so that no reply can come before it.
  m_eodHistoryPending = true;
  m_eodRequestId = RTServer::m_lpReqEOD(symbol, m_type, request, &RTSecurity::ReqEODCallbackHelper,
                                        zevrt::userValue(static_cast<RTSec_Base*>(this)), flags & 1, limit);
  if (m_eodRequestId == 0) m_eodHistoryPending = false;
  return m_eodRequestId != 0;
}

void RTSecurity::CloseEOD() {
  m_eodHistoryPending = false;
  // Replies are queued before delivery, so closing the request alone would leave batches that have
  // already arrived.
  SecCache::dropEod(this);
  RTServer::CloseEvent(m_eodRequestId);
}

// Reduces a tick request to the basic one sent to the server: bar -1 for negative bars, bar 1 for
// the rest, with fixed local settings. convert tells whether the result must still be turned into
// what was asked for: bar 5 gives bar 1 and true, while bar 1 with the same local settings gives
// false.
LOCTICKDATA RTSecurity::EffectiveTickRequest(const LOCTICKDATA& original, bool* convert) {
  LOCTICKDATA eff = original;
  LOCTICKDATA orig = original;
  auto localDefaults = [](LOCTICKDATA& d) {
    d.local16 = 2;
    d.local18 = 198;
    std::memset(d.local20, 0, sizeof d.local20);
    std::memset(d.booleans, 0, sizeof d.booleans);
    d.local28 = 0;
    std::memset(d.pad29, 0, sizeof d.pad29);
  };
  auto clearTail = [](LOCTICKDATA& d) {
    std::memset(d.booleans, 0, sizeof d.booleans);
    d.local28 = 0;
    std::memset(d.pad29, 0, sizeof d.pad29);
  };
  bool differs = false;
  if (original.tick.bar < 0) {
    // Option 1 survives only for a request with end 0. The same value goes into both copies, so
    // this change alone does not set convert.
    int16_t option = (original.tick.option == 1 && original.tick.end == 0) ? 1 : 0;
    eff.tick.bar = -1;
    eff.tick.option = option;
    localDefaults(eff);
    orig.tick.option = option;
    // Clears the booleans, local28 and the padding in the compared copy, as in eff, so differences
    // there do not count either.
    clearTail(orig);
    differs = std::memcmp(&orig, &eff, sizeof eff) != 0;
  } else {
    eff.tick.bar = 1;
    localDefaults(eff);
    clearTail(orig);
    differs = original.tick.bar != 1 || std::memcmp(&orig, &eff, sizeof eff) != 0;
  }
  if (convert) *convert = differs;
  return eff;
}

bool RTSecurity::RequestTick(uint32_t start, uint32_t end, int16_t bar, int16_t option, uint8_t b16, uint8_t b20,
                             uint8_t b21, uint8_t b22, uint8_t b23, int16_t s18, const bool* booleans, uint8_t b28,
                             uint8_t flags14, uint16_t value12, int32_t storeFlags, ServiceLimit limit) {
  // Starts at zero, so that members not set below hold no leftovers when the structures are
  // compared byte by byte.
  LOCTICKDATA d{};
  d.tick.start = start;
  d.tick.end = end;
  d.tick.bar = bar;
  d.tick.option = option;
  d.tick.value = value12;
  d.tick.flags = flags14;
  d.local16 = b16;
  d.local18 = s18;
  d.local20[0] = b20;
  d.local20[1] = b21;
  d.local20[2] = b22;
  d.local20[3] = b23;
  if (booleans) {
    for (int i = 0; i < 4; ++i) d.booleans[i] = booleans[i] ? 1 : 0;
  }
  d.local28 = b28;

  // The earlier request is closed before its description is overwritten, and stays closed even if
  // the new one is refused below.
  CloseTick();
  m_tickState = 0;
  m_origTick = d;
  m_effTick = EffectiveTickRequest(d, &m_convertTicks);
  ResetBars();
  // A bar of no ticks or no minutes has no length to divide by.
  if (bar == 0) return false;
  // Ticks go through the cache entry, so the symbol must have been opened first.
  if (!m_pEntry) return false;
  m_secondsDelayed = calcSecondsDelayed();
  // Set before the call, so that history delivered during it already finds the flag; taken back if
  // the request is not placed.
  m_tickHistoryPending = true;
  bool placed = m_pEntry->requestTicks(this, &m_effTick.tick, storeFlags, limit);
  if (!placed) m_tickHistoryPending = false;
  if (m_tickRequestId) SecCache::noteTickRequest(this, true);
  return placed;
}

// CloseSecurity reaches this twice, directly and through CloseEvent, so it must stay harmless when
// repeated.
void RTSecurity::CloseTick() {
  m_tickHistoryPending = false;
  m_tickCount = -1;
  m_firstDelivery = 1;
  SecCache::noteTickRequest(this, false);
  if (m_pEntry) m_pEntry->closeTicks(this);
  RTServer::CloseEvent(m_tickRequestId);
}

// ----- Static callbacks ------------------------------------------------------------------------

int RTSecurity::ReqSecCallbackHelper(uint32_t requestId, int32_t status, int32_t field, int32_t valueType,
                                     void* value, uintptr_t user) {
  RTSec_Base* object = zevrt::liveObject<RTSec_Base>(user, LiveKind::Security);
  if (!object) return 0;
  try {
    // Drops late replies to a request that has since been closed or replaced.
    if (requestId == 0 || requestId != object->m_requestId) return 1;
    // The entry is written before the object is called, so a hook that uses GetSecInt or
    // GetSecFloat reads the new state.
    if (object->m_pEntry) object->m_pEntry->setField(status, field, valueType, value);
    // Each reply takes one of three ways: closed, batch complete or a single field. The object is
    // not touched after the call, since a hook may destroy it.
    if (status < 0) {
      object->OnSecClosed();
    } else if (field == RTF_BATCH_END) {
      object->OnSecChanged();
    } else {
      object->ReqSecCallback(requestId, status, field, valueType, value);
    }
  } catch (...) {
    // Nothing may unwind into the client library.
  }
  return 1;
}

int RTSecurity::ReqEODCallbackHelper(uint32_t requestId, int32_t count, int32_t done, void* records,
                                     uintptr_t user) {
  RTSec_Base* object = zevrt::liveObject<RTSec_Base>(user, LiveKind::Security);
  // The lookup knows only RTSec_Base. The cast gives null both for a dead object and for one that
  // is no RTSecurity, so one test covers both.
  auto* security = dynamic_cast<RTSecurity*>(object);
  if (!security) return 0;
  try {
    if (requestId == 0 || requestId != security->m_eodRequestId) return 1;
    if (count > 0 && !records) return 1;  // a malformed reply does not end the queue
    std::vector<RTPRICEREC> batch;
    if (count > 0 && records) {
      // The records are copied so that the corrections below leave the library's memory unchanged.
      batch.resize(static_cast<size_t>(count));
      std::memcpy(batch.data(), records, batch.size() * sizeof(RTPRICEREC));
      for (RTPRICEREC& r : batch) {
        // A record with only a close becomes a flat bar: close 12.5 gives open, high and low 12.5.
        // One with all four prices zero stays as it is.
        if (r.open == 0.0f && r.high == 0.0f && r.low == 0.0f && r.close != 0.0f) {
          r.open = r.high = r.low = r.close;
        }
        // Zero is taken as not supplied and replaced by the marker for missing open interest.
        if (r.openInterest == 0) r.openInterest = RT_MISSING_OPEN_INTEREST;
      }
    }
    // An empty batch is queued too, because its done value may be what ends the delivery.
    SecCache::queueEod(security, static_cast<int32_t>(batch.size()), done, batch.data());
  } catch (...) {
  }
  return 1;
}
