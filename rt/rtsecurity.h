#pragma once
// The real-time securities: one symbol's quote fields (RTSec_Base), option
// fields (RTSec_Option), end-of-day history and ticks (RTSecurity). Every
// deliverable follows a symbol through these classes and overrides their
// virtual callbacks.
//
// Requests carry the object's address as the user value. The static helpers
// hand a reply to the object only while it is alive and only when the
// reply's request id is the object's current one; exceptions thrown by the
// object's callbacks never reach the client library. A request id of 0
// means no request; closing a request always zeroes it, and the destructor
// closes every request.
//
// Accessors report -2 when the object is not attached to the security
// cache and -4 when a value is missing.
//
// Bars of N minutes or N ticks are built here (rtsecurity_bars.cpp) from the
// one-minute bars and ticks that the server and the tick stores deliver,
// under the sessions and holidays of the symbol; the replay timer's heartbeat
// closes a bar that saw no trade once its time is over.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/mfc/afx_string.h"
#include "rt/rttypes.h"
#include "rt/zevrt_api.h"

struct SESSION_INFO;
struct HOLIDAYS_INFO;
struct RTSecChange;
class CSessionInfo;
class CHolidaysInfo;
namespace RTSecCache {
class SecEntry;
class SecCache;
class TickStore;
}
class RTSecList;
class RTSecurity;

// The default field list: ids 1 to 7, 59, 8, 10 to 18, 27, 28, 31 to 39 and
// 41 to 58, one byte each.
ZEVRT_API const char* RTDefaultFieldList();

class ZEVRT_API RTSec_Base {
 public:
  // Flag bits.
  static constexpr uint8_t kServerNaming = 0x01;  // never mapped through appSymbolMap
  static constexpr uint8_t kExcluded = 0x02;      // left out of a list's batch requests

  RTSec_Base();
  // Copies the values, the symbol and the description; a copy is detached
  // and holds no request.
  RTSec_Base(const RTSec_Base& other);
  RTSec_Base& operator=(const RTSec_Base& other);

  // 0 unless the other record is exactly an RTSec_Base; key 1 symbols, 2
  // descriptions, 4 last trades (-1, 0, 1).
  virtual int compareTo(const RTSec_Base& other, int key) const;
  virtual int CloseEvent();
  virtual ~RTSec_Base();
  // A field of a reply (status, field id, value type, value); result 0.
  virtual int ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value);
  // The fields ReqSecCallback keeps; it looks at no other. A subclass that
  // keeps every field in cells of its own skips the call for the rest.
  static constexpr bool KeepsField(int32_t field) {
    switch (field) {
      case RTF_SYMBOL: case RTF_DESCRIPTION: case RTF_TYPE: case RTF_LAST: case RTF_PREV_CLOSE:
      case RTF_BIT_FLAGS: case RTF_EXCHANGE: case RTF_DISP_TYPE: case RTF_DIRECTION:
        return true;
      default:
        return false;
    }
  }
  // What ReqSecCallback does with a last trade or a previous close sent as
  // a double, inline for a subclass that sees every field update; false for
  // any other reply, which is ReqSecCallback's.
  bool KeepPrice(int32_t status, int32_t field, int32_t valueType, const void* value) {
    if (status < 0 || valueType != RTVALUE_DOUBLE || !value) return false;
    double d;
    std::memcpy(&d, value, sizeof d);
    if (field == RTF_LAST)
      m_lastTrade = static_cast<float>(d);
    else if (field == RTF_PREV_CLOSE)
      m_prevClose = static_cast<float>(d);
    else
      return false;
    return true;
  }
  // After a batch of field updates.
  virtual void OnSecChanged();
  // The request ended (negative status): the request id becomes 0.
  virtual void OnSecClosed();
  virtual RTSec_Base* clone() const;

  // Closes any request, takes the symbol and attaches to its cache entry.
  bool OpenRTSec(const char* symbol);
  bool IsOpen() const;
  // Detaches and resets flags, ids and the quote state.
  void Close();
  int32_t GetSecInt(int field, int32_t* status);
  float GetSecFloat(int field, int32_t* status);
  const char* GetSecString(int field, int32_t* status);
  bool GetSessionInfo(SESSION_INFO** session, HOLIDAYS_INFO** holidays);
  void ApplySecChange(const RTSecChange* change);
  // The symbol as sent to the server: mapped download symbols append a line
  // feed and the server symbol; upper case.
  CString GetReqSymbol() const;

  uint8_t GetFlags() const { return m_flags; }
  void SetFlags(uint8_t flags) { m_flags = flags; }
  uint32_t GetRequestId() const { return m_requestId; }
  bool IsAvailable() const { return m_available != 0; }
  uint8_t GetBitFlags() const { return m_bitFlags; }
  int GetExchangeCode() const { return m_exchange; }
  // 0 unknown, 1 up or unchanged, 2 down.
  int GetDirection() const { return m_direction; }
  const CString& GetSymbol() const { return m_symbol; }
  void SetSymbol(const char* symbol) { m_symbol = symbol ? symbol : ""; }
  const CString& GetDescription() const { return m_description; }
  RTSecurityType GetType() const { return m_type; }
  int GetDisplayType() const { return m_dispType; }
  float GetLastTrade() const { return m_lastTrade; }
  float GetPrevClose() const { return m_prevClose; }
  RTSecCache::SecEntry* GetCacheEntry() const { return m_pEntry; }

  // A field value of the given value type as a number (0 for null or text).
  static double NumberOf(int32_t valueType, const void* value);

 protected:
  // The symbol of the object as the server names it (mapped when allowed).
  CString MappedSymbol() const;
  bool MayMap() const;

  uint8_t m_flags = 0;
  uint32_t m_requestId = 0;
  RTSecCache::SecEntry* m_pEntry = nullptr;
  uint8_t m_available = 1;
  uint8_t m_bitFlags = 0;
  int m_exchange = -1;
  int m_direction = 0;
  CString m_symbol;
  CString m_description;
  RTSecurityType m_type = RTSEC_TYPE_NEW;
  int m_dispType = 0;
  float m_lastTrade = 0.0f;
  float m_prevClose = 0.0f;

 private:
  friend class RTSecCache::SecCache;
  friend class RTSecList;
  friend class RTSecurity;  // its static callbacks reach any record
  void ResetQuote();
};

class ZEVRT_API RTSec_Option : public RTSec_Base {
 public:
  RTSec_Option() = default;
  RTSec_Option(const RTSec_Option&) = default;
  RTSec_Option& operator=(const RTSec_Option&) = default;

  int compareTo(const RTSec_Base& other, int key) const override;
  int CloseEvent() override;
  int ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) override;

  const CString& GetUnderlying() const { return m_underlying; }
  uint32_t GetExpiration() const { return m_expiration; }
  int GetPutCall() const { return m_putCall; }
  float GetStrike() const { return m_strike; }

 protected:
  CString m_underlying;
  uint32_t m_expiration = 0;
  int m_putCall = 0;
  float m_strike = 0.0f;
};

class ZEVRT_API RTSecurity : public RTSec_Option {
 public:
  static constexpr int kSymbolAsGiven = 0x100000;  // ReqSecurity flag: send the symbol unmapped

  RTSecurity();
  RTSecurity(const RTSecurity& other);
  RTSecurity& operator=(const RTSecurity& other);
  ~RTSecurity() override;

  // Closes the tick and end-of-day requests and the quote request; the
  // symbol and type are cleared.
  int CloseEvent() override;

  // The heartbeat of the replay timer for securities that build bars.
  virtual void OnHeartBeat();
  // Opens the quote request (null fields: the default list); always 1. Not
  // connected: last error -1 and no request, the cache still replays.
  virtual int ReqSecurity(const char* symbol, const char* fields, RTSecurityType type, int flags,
                          ServiceLimit limit);
  // Ticks or bars: (request id, count, complete flag, live flag, kind, records).
  virtual bool ReqTickCallback(uint32_t requestId, int32_t count, int32_t complete, int32_t live, int32_t kind,
                               void* records);
  // The replay timer delivers only to securities that answer true.
  virtual bool IsReadyForRTCallback();
  // End-of-day records: (request id, count, done flag, records).
  virtual bool ReqEODCallback(uint32_t requestId, int32_t count, int32_t done, RTPRICEREC* records);
  // Takes a new pair of session and holiday holders and releases the old.
  // The owner byte goes into the session record: a holder that hands over
  // rules of its own passes SESSION_OWNER_HOLDER, so that the symbol's
  // session replies do not replace them (sessioninfo.h).
  virtual void setSessHolInfo(CSessionInfo* session, CHolidaysInfo* holidays, uint8_t owner);

  bool OpenSecurity(const char* symbol, RTSecurityType type, int flags, ServiceLimit limit);
  int ModifySecurity(const char* fields);
  void CloseSecurity();
  int32_t GetLastError() const { return m_lastError; }
  bool IsRequested() const { return m_requestId != 0; }
  bool operator==(uint32_t requestId) const { return requestId == m_requestId; }
  void SetDefaultFields(const char* fields);
  const CString& GetDefaultFields() const { return m_defaultFields; }

  // The description into buf, cut to size - 1 characters and terminated;
  // the result is the description's full length. Detached: status -2.
  int GetSecName(char* buf, int size, int32_t* status);
  // The description into buf (size bytes), terminated; status -4 when empty.
  int GetSecCurrDesc(char* buf, int size, int32_t* status);
  RTSecurityType GetSecAssetType(int32_t* status);
  uint8_t GetSecBitFlags(int32_t* status);
  int GetSecExchange(int32_t* status);
  double GetSecLastTrade(int32_t* status);
  double GetSecPrevClose(int32_t* status);
  float GetSecEPS(int32_t* status);

  // The client's exchange table, keyed by one-byte ids (2 name, 10 zone,
  // 11 delay in minutes); the default when the library is not bound.
  static uint32_t GetExchangeLong(int exchange, int field, int32_t defaultValue);
  static int GetExchangeString(int exchange, int field, char* buf, int size, const char* defaultText);

  // Closes any end-of-day request and asks for the records. Offline the
  // security gets an empty, finished delivery at once and false.
  bool RequestEOD(const EODDATA* request, int flags, ServiceLimit limit);
  // Packs the arguments into a LOCTICKDATA (see rttypes.h) and places the
  // request through the cache entry. False when it could not be placed.
  bool RequestTick(uint32_t start, uint32_t end, int16_t bar, int16_t option, uint8_t b16, uint8_t b20,
                   uint8_t b21, uint8_t b22, uint8_t b23, int16_t s18, const bool* booleans, uint8_t b28,
                   uint8_t flags14, uint16_t value12, int32_t storeFlags, ServiceLimit limit);
  void CloseTick();
  void CloseEOD();
  // History asked for and not all stored yet: set as an end-of-day or tick
  // request goes out, cleared when its last batch is stored, when it ends
  // without records or is closed. A live security is loaded from the
  // start; this tells its clients that the records are still coming.
  bool IsHistoryPending() const { return m_eodHistoryPending || m_tickHistoryPending; }
  uint32_t GetTickRequestId() const { return m_tickRequestId; }
  uint32_t GetEODRequestId() const { return m_eodRequestId; }
  const LOCTICKDATA& GetOriginalTickRequest() const { return m_origTick; }
  const LOCTICKDATA& GetEffectiveTickRequest() const { return m_effTick; }
  bool TickNeedsConversion() const { return m_convertTicks; }

  CSessionInfo* sessionRulesAre() const { return m_sessionRules; }
  CHolidaysInfo* holidayRulesAre() const { return m_holidayRules; }

  // The client's callbacks.
  static int ReqSecCallbackHelper(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value,
                                  uintptr_t user);
  static int ReqEODCallbackHelper(uint32_t requestId, int32_t count, int32_t done, void* records, uintptr_t user);
  static int ReqSessCallbackHelper(uint32_t requestId, int32_t status, void* session, void* holidays,
                                   uintptr_t user);
  // Ticks and bars from the cache: (request id, count, live flag, kind, items).
  static int ReqTickCallbackHelper2(RTSecurity* security, uint32_t requestId, int32_t count, int32_t live,
                                    int32_t kind, void* items);

  // The request that the server and the tick stores can answer for an
  // original one: single ticks or one-minute bars.
  static LOCTICKDATA EffectiveTickRequest(const LOCTICKDATA& original, bool* convert);

  // One bar being built: its first and last second, the last second of
  // its session (0 unknown) and the first second of that session's last
  // bar, and the record (stamped with its last second).
  struct BarState {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t sessionEnd = 0;
    uint32_t lastBarStart = 0;
    RTINTRADAY_PRICEREC bar{};
  };
  // A live tick-bar record: the bar, whether it continues the bar open
  // before this delivery, whether it is complete, its last tick's attribute.
#pragma pack(push, 1)
  struct TickBarRecord {
    RTINTRADAY_PRICEREC bar;
    uint8_t continued;
    uint8_t complete;
    uint8_t attribute;
  };
#pragma pack(pop)
  bool HasCurrentBar() const { return m_hasBar; }
  const BarState& CurrentBar() const { return m_bar; }

 protected:
  int32_t m_lastError = 0;
  int32_t m_tickState = 0;
  CString m_defaultFields;
  uint32_t m_tickRequestId = 0;
  uint32_t m_eodRequestId = 0;
  bool m_eodHistoryPending = false;
  bool m_tickHistoryPending = false;
  bool m_convertTicks = false;
  LOCTICKDATA m_origTick{};
  LOCTICKDATA m_effTick{};
  int32_t m_tickCount = -1;
  int32_t m_firstDelivery = 1;
  CSessionInfo* m_sessionRules = nullptr;
  CHolidaysInfo* m_holidayRules = nullptr;
  int32_t m_secondsDelayed = -1;
  bool m_heartbeatBusy = false;

  // Bar building (see rtsecurity_bars.cpp).
  BarState m_bar;
  BarState m_savedBar;
  bool m_hasBar = false;
  bool m_hasSavedBar = false;
  std::vector<TICKREC> m_bufferedLive;  // live ticks while tick-bar history arrives
  std::vector<TICKREC> m_heldBack;      // the oldest session of the last history batch, newest first
  RTINTRADAY_PRICEREC m_prevIncomplete{};
  bool m_hasPrevIncomplete = false;
  uint32_t m_pendingSessionEnd = 0;
  uint32_t m_nextSessionStart = 0;

  void ResetBars();
  int32_t calcSecondsDelayed();
  // Session edges of t (a DateValue) for a bar weight: false when t lies
  // outside every session (next: the time to skip to); else the first
  // second of the session's last bar and the session's last second.
  bool FindEdges(uint32_t t, int32_t weight, uint32_t* next, uint32_t* lastBarStart, uint32_t* sessionEnd) const;
  std::vector<RTINTRADAY_PRICEREC> ConvertMinuteBarsToOrigRequest(const std::vector<RTINTRADAY_PRICEREC>& newestFirst);
  std::vector<RTINTRADAY_PRICEREC> ConvertNewMinuteBars(const std::vector<RTINTRADAY_PRICEREC>& oldestFirst);
  std::vector<RTINTRADAY_PRICEREC> ConvertHistTicksToTickBars(const std::vector<TICKREC>& newestFirst, bool final,
                                                              bool* lastFull);
  std::vector<TickBarRecord> ConvertNewTicksToTickBars(const std::vector<TICKREC>& oldestFirst);
  std::vector<TICKREC> FilterTicks(const std::vector<TICKREC>& ticks) const;
  // Whether the clock says the last bar is complete (first and live deliveries).
  bool CheckLastBarComplete();
  // The clock live bars are closed by, in Unix seconds: the cache's wall
  // clock (tests install theirs) plus the server's offset, less the delay.
  int64_t LiveClock() const;

  friend class RTSecCache::SecCache;
  friend class RTSecCache::SecEntry;
  friend class RTSecCache::TickStore;
};
