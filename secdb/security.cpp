/*
 * Manages the life of a security's price series: construction, the switch to intraday bars,
 * closing of the real-time part and notices to clients. storedPeriod and storedBarLength describe
 * the records as stored, while period and barLength describe their present form, and setIntraday
 * brings the two together before it starts a new series. The container methods, isEqual and hash
 * work on the date column alone. Notices go straight to the clients unless a hold is in force, in
 * which case they queue until the last hold is released.
 */
#include "secdb/security.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/vcl/vdictionary.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"
#include "secdb/fundamentals.h"

VCL_REGISTER(Security, VContainer);

// Every caller shares this one object, so its contents last only until the next use. It is static,
// so free(), which deletes the object, must not be called on it.
Security& scratchSecurity() {
  static Security scratch;
  return scratch;
}

// ---- construction ---------------------------------------------------------------

Security::Security() : VContainer(4) {
  opens_ = new SecColumn<float>;
  highs_ = new SecColumn<float>;
  lows_ = new SecColumn<float>;
  offline = RTServer::IsConnected() ? 0 : 1;
}

void Security::setCommonDefaults() {
  offline = RTServer::IsConnected() ? 0 : 1;
  showEmpty = 1;
  skipEmpty = 0;
  barLength = storedBarLength = 1;
  barZone = 0;
  storeForm = 4;
  openInterestFlag = 0;
  lastChangeTime = 0;
  dailyPeriod = MASK_WEEKDAYS;
  loadedEndDate = loadedFundamentalHistoryDate = loadedFundamentalsDate = Date(DateValue(0));
  ignoreCd = 0;
  withoutCdHistory = 0;
  isComposite = 0;
}

Security::Security(const char* sym, const Date* from, const Date* to, int16_t placeholders, uint32_t flags)
    : Security() {
  setCommonDefaults();
  symbol = sym;
  storedPeriod = period = MASK_WEEKDAYS;
  startDate_ = Date(DateValue(DATE_INVALID));
  endDate_ = Date(DateValue(0));
  // A missing limit is stored as date value 0.
  loadFrom = from ? *from : Date(DateValue(0));
  loadTo = to ? *to : Date(DateValue(0));
  placeholderCount = placeholders;
  loadFlags = flags;
  // Counts as loaded from the start only when real-time history or live data is asked for and
  // LOAD_RT_NO_UPDATES is not set.
  isLoaded = (flags & (LOAD_RT_HISTORY | LOAD_RT_LIVE)) && !(flags & LOAD_RT_NO_UPDATES) ? 1 : 0;
}

Security::Security(const char* sym, int32_t bars, uint8_t kind, int16_t placeholders, uint32_t flags) : Security() {
  setCommonDefaults();
  // Must be cleared before setIntraday, which would otherwise close a real-time part that was
  // never opened.
  isLoaded = 0;
  aliasPriceColumnsToCloses();  // no open, high or low columns yet
  symbol = sym;
  placeholderCount = placeholders;
  loadFlags = flags;
  dailyPeriod = MASK_WEEKDAYS;
  setIntraday(bars, kind);
}

Security::~Security() {
  freeComponents();
  freeFundamentalHistory();
  clearFundamentals();
  VContainer::reset();
  // The column buffers are released with free and the openInterests_ object with delete;
  // setIntraday follows the same pairing.
  std::free(volumes_.data);
  std::free(closes_.data);
  if (openInterests_) std::free(openInterests_->data);
  delete openInterests_;
  freeOwnPriceColumns();
  // closeRealTime clears this flag when it returns the usage, so a security closed earlier does
  // not return it twice.
  if (holdsIntradayUsage) g_appDataServiceRights.FreeServiceUsage(SERVICE_INTRADAY_DATA);
}

// Only for objects made with new; the pointer is dead once this returns.
bool Security::free() {
  delete this;
  return true;
}

bool Security::copyFrom(const VObject*) { return false; }

// Two securities are equal when their dates match in number, value and order, whatever their
// symbols or prices.
bool Security::isEqual(const VObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const Security*>(other);
  if (!o || o->recordCount != recordCount) return false;
  for (int32_t i = 0; i < recordCount; ++i)
    if (o->dateAt(i) != dateAt(i)) return false;
  return true;
}

// Covers just the dates that isEqual compares, so equal securities hash alike. Bytes are taken by
// shifting, lowest first, which keeps the result independent of the machine's byte order.
uint32_t Security::hash() const {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < recordCount; ++i) {
    const DateValue v = dateAt(i);
    for (int b = 0; b < 4; ++b) h = (h ^ ((v >> (8 * b)) & 0xFF)) * 16777619u;
  }
  return h;
}

// The bound is the allocated capacity, so slots past the last record can be read as well.
bool Security::atGet(uint32_t i, void* element) const {
  if (i >= capacity_ || !element || !dateStorage()) return false;
  std::memcpy(element, dateStorage() + i, sizeof(DateValue));
  return true;
}

// Writes the date and nothing else: recordCount, startDate_ and endDate_ stay as they were, though
// indexOfDate relies on them.
bool Security::atPut(uint32_t i, const void* element) {
  if (i >= capacity_ || !element || !dateStorage()) return false;
  std::memcpy(dateStorage() + i, element, sizeof(DateValue));
  return true;
}

void Security::freeComponents() {
  for (SecurityComponent& c : components)
    for (VObject*& o : c.objects) {
      if (o) o->free();
      o = nullptr;
    }
  components.clear();
}

// ---- real-time part -------------------------------------------------------------

void Security::closeRealTime() {
  offline = 1;
  rtDisabled = 1;
  if (holdsIntradayUsage) g_appDataServiceRights.FreeServiceUsage(SERVICE_INTRADAY_DATA);
  holdsIntradayUsage = 0;
  intradayLimitReached = 0;
  // Closing the request resets the real-time part's type; the security's
  // own type must survive it or a later save loses the option terms.
  const RTSecurityType type = m_type;
  CloseSecurity();
  m_type = type;
}

// Without a session, barZone and dailyPeriod keep their former values.
void Security::setSessHolInfo(CSessionInfo* session, CHolidaysInfo* holidays, uint8_t owner) {
  RTSessSecurity::setSessHolInfo(session, holidays, owner);
  if (session) {
    barZone = session->chTimeZone;
    dailyPeriod = session->dailyPeriod;
  }
}

const SESSION_INFO* Security::sessionRecord() const { return sessionRulesAre(); }

// An empty list is reported as null, so the date arithmetic sees no difference between no holidays
// and no list.
const HOLIDAYS_INFO* Security::holidayList() const {
  CHolidaysInfo* h = holidayRulesAre();
  return h && h->info() && h->info()->sNumHolidays != 0 ? h->info() : nullptr;
}

// ---- identity ---------------------------------------------------------------------

int32_t Security::securityTypeOfSymbol(const char* sym) {
  std::string_view s = sym ? sym : "";
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (s.empty()) return 100;
  switch (s.front()) {
    case '#': return 10;
    case '$':
    case '*': return 1;
    case '+': return 3;
    case '-': return 7;
    case '/': return 9;
    case '@': return 2;
    default: break;
  }
  auto isX = [](char c) { return c == 'X' || c == 'x'; };
  // "abcdX" gives 3 and "abcXX" gives 4; with any other length the X has no effect.
  if (s.size() == 5 && isX(s[4])) return isX(s[3]) ? 4 : 3;
  return 0;
}

int32_t Security::guessType() const { return securityTypeOfSymbol(symbol.gets()); }

// Discards the present records and starts an intraday series with one opening record. The return
// value is 0 even when that record cannot be stored, so a caller has to look at isLoaded.
int16_t Security::setIntraday(int32_t bars, uint8_t kind) {
  if (isLoaded) closeRealTime();
  // The stored records come back first, with the dates that describe them;
  // no converted form outlives the change.
  if (period != storedPeriod || barLength != storedBarLength)
    convertPeriod(PeriodCode(storedPeriod), storedBarLength);
  isLoaded = 0;
  intradayKind = kind;
  storedPeriod = period = PERIOD_INTRADAY;
  storedBarLength = barLength = bars;
  // Set again because closeRealTime above may have forced it to 1.
  offline = RTServer::IsConnected() ? 0 : 1;

  if (!sessionRulesAre()) {
    SESSION_INFO info{};
    info.recordSize = SESSION_INFO_SIZE;
    info.bSession[0] = 1;
    info.tradeDays[0] = MASK_WEEKDAYS;
    info.chTimeZone = ZONE_EASTERN;
    info.bIsFirstSessionSameDay = 1;
    info.bSingleSessionStandard = 1;
    info.dailyPeriod = MASK_WEEKDAYS;
    auto* session = new CSessionInfo(&info);
    // The present holiday rules are handed back in so that setting the default session does not
    // drop them.
    setSessHolInfo(session, holidayRulesAre(), 0);
    releaseSessionInfo(session);  // the security holds the only use now
    barZone = ZONE_EASTERN;
  }

  recordCount = 0;
  loadedRecordCount = 0;
  emptyRecords_.clear();
  if (openInterests_) {
    std::free(openInterests_->data);
    delete openInterests_;
    openInterests_ = nullptr;
  }
  // With a bar length of 1 the open, high and low share the closes column; other lengths need
  // columns of their own, in place before the first record is written.
  expandTo(0);
  if (bars == 1)
    aliasPriceColumnsToCloses();
  else
    makeOwnPriceColumns();

  if (recordCount == 0) {
    // The opening record carries the last known close in all four prices, or 0 when there is none.
    const float open = lastClose == MISSING_VALUE_FLOAT ? 0.0f : lastClose;
    PriceRecord first;
    first.date = bars >= 1 ? 0 : Date().value;
    first.volume = 0;
    first.open = first.close = first.high = first.low = open;
    first.openInterest = MISSING_VALUE;
    // A negative result means the record was not stored, so the tick side is closed and the
    // security stays unloaded.
    if (putRec(0, first) < 0) {
      isLoaded = 0;
      CloseTick();
    } else {
      rtDataAdded = 1;
      isLoaded = 1;
    }
  }
  storedPeriod = period = PERIOD_INTRADAY;
  return 0;
}

// ---- clients ------------------------------------------------------------------------

void Security::addClient(VObject* object, VMethod method) {
  // The whole list is searched for the pair before a cleared slot is reused; otherwise a pair
  // sitting behind such a slot would be entered twice and called twice.
  for (const SecurityClient& c : clients_)
    if (c.object == object && c.method == method) return;
  for (SecurityClient& c : clients_)
    if (!c.object && !c.method) {
      c.object = object;
      c.method = method;
      return;
    }
  clients_.push_back({object, method});
}

void Security::removeClient(VObject* object, VMethod method) {
  if (!object || !method || clients_.empty()) return;
  // Slots are blanked, not erased, so the index in notifyClients stays right when a handler
  // removes a client.
  for (SecurityClient& c : clients_)
    if (c.object == object && c.method == method) c = SecurityClient{};
}

void Security::notifyClients(int32_t event, intptr_t a, intptr_t b, intptr_t c) {
  if (notifyHold_ > 0) {
    // The arguments are queued as they are, so whatever they refer to has to last until the hold
    // is released.
    heldEvents_.push_back(HeldEvent{event, a, b, c});
    return;
  }
  // The record lives on the stack, so a handler must not keep its address.
  SecurityEventRecord record{this, a, b, c};
  // By index: a client may register another one from its handler.
  for (size_t k = 0; k < clients_.size(); ++k) {
    // Copied because a handler that adds a client can make the vector reallocate during the call.
    const SecurityClient entry = clients_[k];
    if (entry.object && entry.method) entry.method.call(entry.object, event, reinterpret_cast<VWord>(&record));
  }
}

void Security::releaseNotifications() {
  // Holds nest: after two holds the first release only lowers the count and the second delivers. A
  // release without a hold does nothing.
  if (notifyHold_ <= 0 || --notifyHold_ > 0) return;
  // A client may hold again from its handler: what arrives then waits for
  // that hold.
  while (notifyHold_ == 0 && !heldEvents_.empty()) {
    const HeldEvent e = heldEvents_.front();
    // Removed before delivery, so a handler that holds and releases again continues with the next
    // event and does not repeat this one.
    heldEvents_.erase(heldEvents_.begin());
    notifyClients(e.event, e.a, e.b, e.c);
  }
}
