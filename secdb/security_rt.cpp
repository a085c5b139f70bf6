// A security's live data: the requests it opens within the user's
// entitlements, the end-of-day records, ticks and bars that the run time
// replays to it, quote changes, and the events its clients are told.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "rt/cache/seccache.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"
#include "secdb/derived/composite.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"

namespace secdb {
namespace {
DelayedQuotesNoticeHook g_delayedQuotesNotice = nullptr;
}  // namespace

DelayedQuotesNoticeHook setDelayedQuotesNoticeHook(DelayedQuotesNoticeHook hook) {
  const DelayedQuotesNoticeHook previous = g_delayedQuotesNotice;
  g_delayedQuotesNotice = hook;
  return previous;
}

void showDelayedQuotesNotice() {
  if (g_delayedQuotesNotice) g_delayedQuotesNotice();
}
}  // namespace secdb

namespace {

DateValue conv(DateValue v) { return dateValueFromJulian(v); }

bool isDaily(int16_t p) { return (p & 1) == 0; }

// Quote fields of the request; zero-terminated strings of one-byte ids.
constexpr char kQuoteFields[] = {1, 2, 3, 4, 5, 7, 8, 58, 59, 0};
constexpr char kQuoteFieldsWithoutDirection[] = {1, 2, 3, 4, 5, 7, 8, 58, 0};
constexpr char kFundamentalFields[] = {6, 31, 32, 33, 34, 38, 27, 28, 49, 50, 51, 52, 53, 54, 55, 56, 0};
constexpr char kNarrowedFields[] = {4, 5, 59, 0};

constexpr const char* kLowMemoryText = "Low memory condition.  Did not finish loading all data for %s on a chart.";

// While a delivery runs, message boxes go to the event log; the previous
// routing comes back afterwards.
class QuietBoxes {
 public:
  QuietBoxes() : previous_(SetMsgBoxQuiet(1)) {}
  ~QuietBoxes() { SetMsgBoxQuiet(previous_); }
  QuietBoxes(const QuietBoxes&) = delete;
  QuietBoxes& operator=(const QuietBoxes&) = delete;

 private:
  int16_t previous_;
};

int32_t divided(int32_t volume, int32_t divisor) { return volume == MISSING_VALUE ? volume : volume / divisor; }

// Columns of one delivery, oldest first, as insertRecords takes them.
struct Columns {
  std::vector<DateValue> dates;
  std::vector<int32_t> volumes, openInterests;
  std::vector<float> opens, closes, highs, lows;
  void reserve(size_t n) {
    dates.reserve(n);
    volumes.reserve(n);
    opens.reserve(n);
    closes.reserve(n);
    highs.reserve(n);
    lows.reserve(n);
  }
  int32_t size() const { return int32_t(dates.size()); }
};

template <class T>
T itemAt(const void* base, size_t size, int32_t k) {
  T v{};
  std::memcpy(&v, static_cast<const uint8_t*>(base) + size * size_t(k), sizeof v < size ? sizeof v : size);
  return v;
}

// The items of a delivery walked from the oldest. Each kind arrives in a
// known order; a block whose ends say otherwise is walked the other way,
// so that no server's order can put records out of sequence.
template <class T>
std::vector<T> oldestFirst(const void* items, int32_t count, size_t size, bool newestFirst) {
  std::vector<T> out;
  if (!items || count <= 0) return out;
  out.reserve(size_t(count));
  for (int32_t k = 0; k < count; ++k) out.push_back(itemAt<T>(items, size, k));
  const DateValue first = conv(out.front().date()), last = conv(out.back().date());
  if (first > last || (first == last && newestFirst)) std::reverse(out.begin(), out.end());
  return out;
}

struct Eod {
  RTPRICEREC r;
  DateValue date() const { return r.date; }
};
struct Tick {
  TICKREC t;
  DateValue date() const { return t.time; }
};
struct Bar {
  RTINTRADAY_PRICEREC b;
  DateValue date() const { return b.time; }
};

}  // namespace

Date Security::liveNow() const {
  // The clock the run time closes its bars by: tests install theirs.
  RTSecCache::SecCache::refreshNow();
  constexpr int64_t kUnixToDateValue = int64_t{FIRST_SECONDS_VALUE} + 2208988800;
  const int64_t seconds = LiveClock() + kUnixToDateValue;
  Date now(DateValue(std::clamp<int64_t>(seconds, FIRST_SECONDS_VALUE, std::numeric_limits<DateValue>::max())));
  now.zone = ZONE_MACHINE;
  return now;
}

int32_t Security::liveVolumeDivisor() {
  const int32_t d = appSettingsArchive.volumeMultiplier;
  return d < 1 ? 1 : d;
}

// ---- opening ------------------------------------------------------------------------

int16_t Security::startRealTime(uint8_t kind, int16_t a, int16_t b, const int16_t* flagsOfFour, int16_t notify,
                                int32_t requestFlags) {
  if (isLoaded != 1) return 0;
  openRealTime(kind, a, b, flagsOfFour, notify, requestFlags);
  if (notify && rtUpdatePending == 0 && isDaily(storedPeriod)) notifyClients(SEC_EVENT_REALTIME_STARTED);
  return 1;
}

int16_t Security::openRealTime(uint8_t kind, int16_t a, int16_t b, const int16_t* flagsOfFour, int16_t,
                               int32_t requestFlags) {
  if (!isLoaded) return 0;
  rtDisabled = 0;
  const bool intraday = period == PERIOD_INTRADAY;
  if (!intraday) historyLimitReached = intradayLimitReached = 0;

  if (isComposite) {
    loadFlags &= ~LOAD_RT_HISTORY;
    offline = 1;
    rtDisabled = 1;
    rtDataAdded = 0;
    notifyClients(SEC_EVENT_REQUEST_FINISHED);
    return 1;
  }
  const bool connected = RTServer::IsConnected();
  const bool quotesOnly = (loadFlags & LOAD_RT_NO_UPDATES) != 0;
  offline = !connected || quotesOnly ? 1 : 0;
  if (!intraday && !(loadFlags & LOAD_RT_HISTORY)) {
    rtDisabled = 1;
    return 1;
  }

  std::string fields = quotesOnly && !intraday ? kQuoteFieldsWithoutDirection : kQuoteFields;
  if (loadFlags & LOAD_RT_FUNDAMENTALS) fields += kFundamentalFields;
  int live = 0;
  if (intraday) {
    chargeIntradayEntitlements();
    live = 1;
  } else if ((loadFlags & LOAD_RT_LIVE) && !quotesOnly) {
    live = 1;
  }
  fieldsModified = 0;

  // Nothing to ask the server for: the quote entry alone, when the stored
  // history already holds the last completed session.
  auto finishWithoutRequest = [&] {
    rtDataAdded = 0;
    offline = 1;
    rtDisabled = 1;
    int32_t status = -4;
    int32_t type = GetSecInt(RTF_TYPE, &status);
    if (status != 0) {
      type = RTSEC_TYPE_NEW;
      if (appSecurityList) {
        const int32_t i = appSecurityList->indexOfSymbol(symbol.gets(), 0);
        if (i >= 0) type = appSecurityList->securityTypeAt(i);
      }
    }
    if (type == RTSEC_TYPE_NEW) type = guessType();
    setSecurityType(type);
    status = -4;
    const int32_t flags = GetSecInt(RTF_BIT_FLAGS, &status);
    if (status == 0) m_bitFlags = uint8_t(flags);
    status = -4;
    const int32_t exchange = GetSecInt(RTF_EXCHANGE, &status);
    if (status == 0) m_exchange = exchange;
    status = -4;
    const int32_t display = GetSecInt(RTF_DISP_TYPE, &status);
    m_dispType = status == 0 ? display : 0;
    notifyClients(SEC_EVENT_REQUEST_FINISHED);
    return int16_t(1);
  };
  // Daily records are asked for from the stored records: the last bar of
  // a longer period is dated by its period's end, after the last day held.
  const bool heldConverted = conversionState.taken && period != storedPeriod;
  const Date storedStart = heldConverted ? conversionState.start : startDate_;
  const Date storedEnd = heldConverted ? conversionState.end : endDate_;
  const int32_t storedCount = heldConverted ? conversionState.recordCount : recordCount;
  if (live == 0 && quotesOnly && storedCount > 0 && rtDataAdded == 0 && !(requestFlags & RT_REQUEST_REFETCH)) {
    OpenRTSec(symbol.gets());
    SESSION_INFO* session = nullptr;
    HOLIDAYS_INFO* holidays = nullptr;
    if (GetSessionInfo(&session, &holidays) && session) {
      // The day after the last record, at the same local hour across a
      // change of the clocks.
      Date next = storedEnd;
      next.value = conv(next.value);
      const int hourBefore = next.hour(ZONE_OWN);
      next.value += SECONDS_PER_DAY;
      if (next.zone != ZONE_NONE) {
        const int shift = next.hour(ZONE_OWN) - hourBefore;
        if (shift == 1 || shift == -23) next.value -= 3600;
        if (shift == -1 || shift == 23) next.value += 3600;
      }
      if (!isHistoryStale(session, holidays, &next, 1)) return finishWithoutRequest();
    }
  }

  if (connected && !intraday) {
    const uint32_t limit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS);
    if (limit != CDataServiceRights::kUnlimited) {
      const char* sym = symbol.gets();
      if (!g_appDataServiceRights.IsSymbolInSymbolUniverse(sym)) {
        if (limit <= uint32_t(std::max(g_appDataServiceRights.GetSymbolUniverseSize(), 0))) {
          historyLimitReached = 1;
          return finishWithoutRequest();
        }
        g_appDataServiceRights.AddSymbolToSymbolUniverse(sym);
      }
      universeCharged = 1;
    }
  }

  requestFlags = (requestFlags & ~RT_REQUEST_LIVE) | live;
  if (ReqSecurity(symbol.gets(), fields.c_str(), RTSecurityType(securityType()), requestFlags, SERVICE_NONE) == 0) {
    rtDisabled = 1;
    return 1;
  }

  if (intraday) {
    // Shown in another bar length, the security asks for its stored one
    // from its last stored record: what arrives goes into those.
    const bool barsConverted = conversionState.taken && barLength != storedBarLength;
    const Date& heldEnd = barsConverted ? conversionState.end : endDate_;
    const int32_t heldCount = barsConverted ? conversionState.recordCount : recordCount;
    Date start = loadFrom;
    if (heldCount > 1 && rtDisabled == 1 && conv(start.value) < conv(heldEnd.value) &&
        !(requestFlags & RT_REQUEST_REFETCH))
      start = heldEnd;
    if (loadTo.value < 2 || conv(start.value) < conv(loadTo.value)) {
      uint8_t bytes[4] = {0, 0, 0, 0};
      int16_t word = 0;
      bool switches[4] = {false, false, false, false};
      const bool* booleans = nullptr;
      if (kind == 1) {
        for (int i = 0; i < 4; ++i) switches[i] = flagsOfFour && flagsOfFour[i] != 0;
        booleans = switches;
        word = int16_t((switches[0] ? 1 : 0) | (switches[1] ? 0x100 : 0));
      } else if (kind == 2) {
        bytes[0] = uint8_t(uint16_t(a) >> 8);
        bytes[1] = uint8_t(a);
        bytes[2] = uint8_t(uint16_t(b) >> 8);
        bytes[3] = uint8_t(b);
        word = dailyPeriod;
      }
      RequestTick(conv(start.value), loadTo.value < 2 ? 0 : conv(loadTo.value),
                  int16_t(barsConverted ? storedBarLength : barLength),
                  int16_t(historyLimitReached ? 1 : 0), kind, bytes[0], bytes[1], bytes[2], bytes[3], word, booleans,
                  intradayKind, 0, 0, requestFlags, SERVICE_NONE);
    }
    return 1;
  }

  Date first(DateValue(0));
  if (loadFrom.value > 1) first = loadFrom;
  const bool fromSet = loadFrom.value > 1;
  if ((!fromSet || !(conv(storedStart.value) > conv(loadFrom.value))) && storedEnd.value > 1 && storedCount > 0)
    first = storedEnd;
  if ((requestFlags & RT_REQUEST_REFETCH) && fromSet && conv(loadFrom.value) < conv(storedEnd.value)) first = loadFrom;
  EODDATA request{};
  if (first.value > 1) {
    int m = 0, d = 0, y = 0;
    first.getDate(m, d, y, ZONE_OWN);
    request.month = uint8_t(m);
    request.day = uint8_t(d);
    request.year = uint16_t(y);
  }
  request.value = 0;
  request.flag = quotesOnly ? 1 : 0;
  if (!connected) rtDisabled = 1;
  RequestEOD(&request, requestFlags, SERVICE_NONE);
  return 1;
}

void Security::chargeIntradayEntitlements() {
  if (!isLoaded) return;
  historyLimitReached = 0;
  const bool connected = RTServer::IsConnected();
  const uint32_t limit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_INTRADAY_HISTORY);
  if (connected && limit != CDataServiceRights::kUnlimited) {
    const char* sym = symbol.gets();
    if (g_appDataServiceRights.IsSymbolInIntraHistoryUniverse(sym)) {
      universeCharged = 1;
    } else if (limit <= uint32_t(std::max(g_appDataServiceRights.GetIntraHistoryUniverseSize(), 0))) {
      historyLimitReached = 1;
    } else {
      g_appDataServiceRights.AddSymbolToIntraHistoryUniverse(sym);
      universeCharged = 1;
    }
  }
  if (intradayUsageAsked == 0) {
    intradayUsageAsked = 1;
    intradayLimitReached = 0;
    if (connected) {
      if (!g_appDataServiceRights.HasEntitlementLimitBeenReached(SERVICE_INTRADAY_DATA)) {
        holdsIntradayUsage = 1;
        g_appDataServiceRights.UtilizeService(SERVICE_INTRADAY_DATA);
      } else {
        intradayLimitReached = 1;
        holdsIntradayUsage = 0;
      }
    }
  }
}

void Security::closeRealTimeData() {
  CloseEOD();
  CloseTick();
  if (isDaily(storedPeriod)) offline = 1;
}

// ---- end-of-day records -----------------------------------------------------------------

bool Security::ReqEODCallback(uint32_t, int32_t count, int32_t done, RTPRICEREC* records) {
  if (!isLoaded) return false;
  QuietBoxes quiet;
  // A negative done flag ends a request that was closed.
  const int16_t doneFlag = done != 0 ? 1 : 0;
  if (count < 1 || !records) {
    m_eodHistoryPending = false;
    offline |= doneFlag;
    rtDisabled = 1;
    notifyClients(SEC_EVENT_REQUEST_FINISHED);
    return false;
  }
  if (!isDaily(storedPeriod)) {
    if (doneFlag) m_eodHistoryPending = false;
    return false;
  }
  offline = doneFlag;

  const int32_t divisor = liveVolumeDivisor();
  const std::vector<Eod> batch = oldestFirst<Eod>(records, count, sizeof(RTPRICEREC), true);
  Columns c;
  c.reserve(batch.size());
  c.openInterests.reserve(batch.size());
  for (const Eod& e : batch) {
    c.dates.push_back(e.r.date);
    c.volumes.push_back(divided(e.r.volume, divisor));
    c.opens.push_back(e.r.open);
    c.closes.push_back(e.r.close);
    c.highs.push_back(e.r.high);
    c.lows.push_back(e.r.low);
    c.openInterests.push_back(e.r.openInterest);
  }
  const DateValue oldest = conv(c.dates.front());

  // A security held in a longer period: its clients are told in the bars
  // they see. The last bar takes records up to the end of its period.
  const bool converted = period != storedPeriod;
  const int32_t heldBefore = recordCount;
  DateValue heldEnd = 0;
  if (converted && recordCount > 0) {
    Date end(conv(dateAt(recordCount - 1)));
    end.setToLastTradingDayOfPeriod(PeriodCode(period), TradingDayMask(storedPeriod), ZONE_OWN);
    heldEnd = conv(end.value);
  }

  bool overlaps = false;
  int32_t added = 0;
  {
    // Daily records go into the stored daily records; the bars of a longer
    // period are built again from them when the scope ends.
    StoredFormScope stored(*this);
    if (!stored.ok()) {
      m_eodHistoryPending = false;
      if (rtDisabled == 0) {
        rtDisabled = 1;
        notifyClients(SEC_EVENT_REQUEST_FINISHED);
      }
      return false;
    }
    overlaps = recordCount > 0 && !(oldest > conv(endDate_.value));
    const int32_t before = recordCount;
    insertRecords(c.size(), sizeof(DateValue), c.dates.data(), c.volumes.data(), c.closes.data(), c.opens.data(),
                  c.highs.data(), c.lows.data(), c.openInterests.data());
    added = std::max(recordCount - before, 0);
    offline = doneFlag;
    if (recordCount > 0) endDate_ = recordDate(recordCount - 1);
  }
  // The last batch is stored: clients told of it find the history whole.
  if (doneFlag) m_eodHistoryPending = false;
  if (converted && period != storedPeriod) {
    overlaps = heldBefore > 0 && !(oldest > heldEnd);
    added = std::max(recordCount - heldBefore, 0);
  }

  if (rtDisabled == 0) {
    notifyClients(SEC_EVENT_HISTORY_LOADED, added, intptr_t(c.dates.front()), intptr_t(c.dates.back()));
    rtDisabled = 1;
    notifyClients(SEC_EVENT_REQUEST_FINISHED, 0);
  } else {
    notifyClients(overlaps ? SEC_EVENT_LAST_RECORD_UPDATED : SEC_EVENT_RECORDS_ADDED, added);
  }

  // The stored copy follows what arrived, so that the next opening starts
  // from it; the newest record of an unfinished day stays out of it.
  // A security held in a longer period leaves that to its next opening.
  if (!converted && (count > 1 || doneFlag) && RTServer::IsCacheEnabled() && appSecurityLoader &&
      !filePath.str().empty()) {
    SecurityListHolder holder = SecurityList::listForFile(fullPath().c_str());
    if (SecurityList* list = holder.get()) {
      SecurityGroup* group = list->detachGroup();
      const int32_t i = list->indexOfSymbol(symbol.gets(), storedPeriod);
      Security* stored = i >= 0 ? appSecurityLoader->loadListItem(list, i, 0, 0, 1, 0x11) : nullptr;
      list->attachGroup(group);
      if (stored) {
        const int32_t n = doneFlag ? c.size() : c.size() - 1;
        if (n > 0 && stored->period == stored->storedPeriod) {
          stored->insertRecords(n, sizeof(DateValue), c.dates.data(), c.volumes.data(), c.closes.data(), c.opens.data(),
                                c.highs.data(), c.lows.data(), c.openInterests.data());
          stored->save(list);
        }
        appSecurityLoader->release(stored);
      }
    }
  }
  return true;
}

// ---- ticks and bars -----------------------------------------------------------------------

bool Security::ReqTickCallback(uint32_t, int32_t count, int32_t done, int32_t live, int32_t kind, void* records) {
  QuietBoxes quiet;
  if (count < 0) return false;
  const int16_t doneFlag = done != 0 ? 1 : 0;
  if (m_tickState == -1) {
    m_tickHistoryPending = false;
    rtDisabled = 1;
    notifyClients(SEC_EVENT_REQUEST_FINISHED, -5);
    MsgBoxCaptionId(0x10, nullptr, appTitleId, kLowMemoryText, symbol.gets());
    return false;
  }
  // The history ends with an empty delivery; live items come after it.
  if (live != 0 || count == 0 || !records) m_tickHistoryPending = false;
  if (count == 0 || !records) {
    rtDisabled = 1;
    if (live == 0) {
      notifyClients(SEC_EVENT_REQUEST_FINISHED);
    } else {
      offline = doneFlag;
      notifyClients(SEC_EVENT_LAST_RECORD_UPDATED, 0);
    }
    return false;
  }
  const int32_t divisor = liveVolumeDivisor();
  if (live != 0 && intradayLimitReached == 1) return false;
  // Each bar length takes its own item kind: single ticks (1), minute bars
  // (4), tick bars (3, or 4 without the replace flag). A security shown in
  // another bar length takes the items of its stored one.
  const int32_t bars = storedPeriod == PERIOD_INTRADAY ? storedBarLength : barLength;
  const bool fits = bars == 1 ? kind == 1 : bars < 0 ? kind == 4 : bars == 0 || kind == 3 || kind == 4;
  if (live != 0 && !fits) return false;

  // Ticks and bars go into the stored records; the bars shown are built
  // again from them when the scope ends, and the clients are told in those.
  const bool converted = storedPeriod == PERIOD_INTRADAY && (period != storedPeriod || barLength != storedBarLength);
  const int32_t shownBefore = recordCount;
  std::optional<StoredFormScope> stored;
  if (converted) {
    stored.emplace(*this, live != 0);
    if (!stored->ok()) {
      stored.reset();
      if (rtDisabled == 0 || live == 0) {
        rtDisabled = 1;
        notifyClients(SEC_EVENT_REQUEST_FINISHED);
      }
      return false;
    }
  }

  if (live == 0) {
    if (rtDataAdded == 1) {
      recordCount = 0;
      emptyRecords_.clear();
      offline = !RTServer::IsConnected() || barLength == 1 || doneFlag ? 1 : 0;
    }
    const int32_t before = recordCount;
    Columns c;
    if (kind == 1) {
      // A tick is 13 bytes, so its fields lie unaligned: they are read as
      // values, never bound to a reference.
      for (const Tick& t : oldestFirst<Tick>(records, count, sizeof(TICKREC), true)) {
        c.dates.push_back(DateValue(t.t.time));
        c.volumes.push_back(divided(int32_t(t.t.volume), divisor));
        c.closes.push_back(float(t.t.price));
      }
      insertRecords(c.size(), sizeof(DateValue), c.dates.data(), c.volumes.data(), c.closes.data(), nullptr, nullptr,
                    nullptr, nullptr);
    } else if (kind == 4) {
      for (const Bar& b : oldestFirst<Bar>(records, count, sizeof(RTINTRADAY_PRICEREC), false)) {
        c.dates.push_back(b.b.time);
        c.volumes.push_back(divided(int32_t(b.b.volume), divisor));
        c.opens.push_back(b.b.open);
        c.closes.push_back(b.b.close);
        c.highs.push_back(b.b.high);
        c.lows.push_back(b.b.low);
      }
      insertRecords(c.size(), sizeof(DateValue), c.dates.data(), c.volumes.data(), c.closes.data(), c.opens.data(),
                    c.highs.data(), c.lows.data(), nullptr);
    }
    rtDataAdded = 0;
    if (recordCount > 0) {
      endDate_ = recordDate(recordCount - 1);
      startDate_ = recordDate(0);
    }
    int32_t added = std::max(recordCount - before, 0);
    stored.reset();
    if (converted) added = std::max(recordCount - shownBefore, 0);
    notifyClients(SEC_EVENT_HISTORY_LOADED, added, c.dates.empty() ? 0 : intptr_t(c.dates.front()),
                  c.dates.empty() ? 0 : intptr_t(c.dates.back()));
    return recordCount > 0;
  }

  bool storedEmptied = false;
  if (rtDataAdded == 1 && barLength == 1) {
    recordCount = 0;
    emptyRecords_.clear();
    rtDataAdded = 0;
    offline = 1;
    storedEmptied = true;
  }
  const int32_t before = recordCount;
  bool lastUpdated = false;
  int32_t trailing = -1;  // records at the end that a late first bar reaches
  DateValue firstItem = 0;
  // The first stored record the items may change: from the one that holds
  // the first item's date on, or the end for items after the last.
  auto firstTouched = [this](DateValue date) {
    int32_t k = recordCount;
    if (k > 0 && conv(date) >= conv(dateAt(k - 1))) return k;
    while (k > 0 && conv(dateAt(k - 1)) >= conv(date)) --k;
    return k;
  };
  int32_t changedFrom = -1;

  if (barLength == 1) {
    offline = 1;
    Columns c;
    for (int32_t k = 0; k < count; ++k) {
      const TICKREC t = itemAt<TICKREC>(records, sizeof(TICKREC), k);
      c.dates.push_back(t.time);
      c.volumes.push_back(divided(int32_t(t.volume), divisor));
      c.closes.push_back(t.price);
    }
    firstItem = c.dates.front();
    // Ticks of the last record's second or later go after it.
    changedFrom = firstTouched(firstItem);
    insertRecords(c.size(), sizeof(DateValue), c.dates.data(), c.volumes.data(), c.closes.data(), nullptr, nullptr,
                  nullptr, nullptr);
  } else if (barLength < 0) {
    Columns c;
    for (int32_t k = 0; k < count; ++k) {
      const RTINTRADAY_PRICEREC b = itemAt<RTINTRADAY_PRICEREC>(records, sizeof(RTINTRADAY_PRICEREC), k);
      c.dates.push_back(b.time);
      c.volumes.push_back(divided(int32_t(b.volume), divisor));
      c.opens.push_back(b.open);
      c.closes.push_back(b.close);
      c.highs.push_back(b.high);
      c.lows.push_back(b.low);
    }
    firstItem = c.dates.front();
    Date first(c.dates.front());
    first.zone = barZone;
    first.setToLastSecondOfPeriod(barLength, sessionRecord(), holidayList(), barZone);
    if (recordCount > 0) {
      const DateValue end = conv(endDate_.value);
      if (conv(first.value) < end) {
        const int32_t at = indexOfDate(first);
        trailing = at < 0 ? recordCount : recordCount - at;
      }
      lastUpdated = conv(first.value) == end;
      // A bar of the last record's time revises it.
      changedFrom = firstTouched(first.value);
      if (changedFrom == recordCount && conv(first.value) == end) --changedFrom;
    }
    insertRecords(c.size(), sizeof(DateValue), c.dates.data(), c.volumes.data(), c.closes.data(), c.opens.data(),
                  c.highs.data(), c.lows.data(), nullptr);
  } else if (barLength > 1) {
    // Tick bars: 27-byte items with a replace flag; a plain bar of 24 bytes
    // never replaces.
    const size_t size = kind == 3 ? sizeof(TickBarRecord) : sizeof(RTINTRADAY_PRICEREC);
    const int16_t keepSkip = skipEmpty;
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t* item = static_cast<const uint8_t*>(records) + size * size_t(k);
      RTINTRADAY_PRICEREC b;
      std::memcpy(&b, item, sizeof b);
      const bool replace = size == sizeof(TickBarRecord) && item[sizeof(RTINTRADAY_PRICEREC)] != 0;
      PriceRecord r;
      r.date = b.time;
      r.volume = divided(int32_t(b.volume), divisor);
      r.open = b.open;
      r.close = b.close;
      r.high = b.high;
      r.low = b.low;
      r.openInterest = MISSING_VALUE;
      if (k == 0) {
        // A bar that replaces the last record starts where that one did.
        firstItem = replace && recordCount > 0 ? dateAt(recordCount - 1) : b.time;
        if (replace && recordCount > 0) lastUpdated = true;
        changedFrom = replace ? std::max(recordCount - 1, 0) : std::max(recordCount, 0);
      }
      skipEmpty = 0;
      putRec(replace ? std::max(recordCount - 1, 0) : std::max(recordCount, 0), r);
      skipEmpty = keepSkip;
    }
  }

  offline = doneFlag;
  if (recordCount > 0) endDate_ = recordDate(recordCount - 1);
  int32_t added = std::max(recordCount - before, 0);
  if (stored && !storedEmptied) stored->changedFrom(changedFrom);
  stored.reset();
  if (converted && firstItem != 0) {
    // The shown bar that holds the first new item: the last one updated,
    // one past it added, an earlier one the bars from it on replaced.
    added = std::max(recordCount - shownBefore, 0);
    const DateValue first = conv(firstItem);
    int32_t at = recordCount;
    while (at > 0 && conv(dateAt(at - 1)) >= first) --at;
    const int32_t last = shownBefore - 1;
    trailing = -1;
    lastUpdated = false;
    if (shownBefore > 0 && at < last)
      trailing = shownBefore - at;
    else
      lastUpdated = shownBefore > 0 && at == last;
  }
  if (trailing >= 0) {
    if (added > 0) notifyClients(SEC_EVENT_RECORDS_ADDED, added);
    notifyClients(SEC_EVENT_RECORDS_REPLACED, trailing + added);
  } else {
    notifyClients(lastUpdated ? SEC_EVENT_LAST_RECORD_UPDATED : SEC_EVENT_RECORDS_ADDED, added);
  }
  computeSummaries();
  return true;
}

// ---- quotes -----------------------------------------------------------------------------

void Security::OnSecChanged() {
  if (fieldsModified == 0 && intradayLimitReached == 0 &&
      (period == PERIOD_INTRADAY || (!isComposite && (loadFlags & LOAD_RT_HISTORY) && (loadFlags & LOAD_RT_LIVE) &&
                                     !(loadFlags & LOAD_RT_NO_UPDATES)))) {
    fieldsModified = 1;
    ModifySecurity(kNarrowedFields);
  }
  if ((GetBitFlags() & RTSEC_BIT_DELAYED) && secdb::g_delayedQuotesNotice) secdb::g_delayedQuotesNotice();
  if (name.str().empty()) {
    int32_t status = -4;
    const char* description = GetSecString(RTF_DESCRIPTION, &status);
    if (status == 0 && description) name = description;
    if (name.str().empty()) name = symbol.gets();
  }
  int32_t status = -4;
  const float last = GetSecFloat(RTF_LAST, &status);
  if (status == 0) {
    lastClose = last;
    int32_t previousStatus = -4;
    const float previous = GetSecFloat(RTF_PREV_CLOSE, &previousStatus);
    netChange = previousStatus == 0 ? last - previous : MISSING_VALUE_FLOAT;
  } else {
    lastClose = MISSING_VALUE_FLOAT;
    netChange = MISSING_VALUE_FLOAT;
  }
  notifyClients(SEC_EVENT_QUOTE_CHANGED);
}

void Security::OnSecClosed() {
  // The request ended: its id and the session request go with it.
  RTSessSecurity::OnSecClosed();
  rtDisabled = 1;
  notifyClients(SEC_EVENT_REQUEST_FINISHED, -2);
}

bool Security::IsReadyForRTCallback() { return rtUpdatePending == 0; }

void Security::getLiveFundamentals(LiveFundamentals* out, Date* date, int32_t field) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  auto readFloat = [&](int id) {
    int32_t status = -4;
    const float v = GetSecFloat(id, &status);
    return status == 0 ? v : MISSING_VALUE_FLOAT;
  };
  out->eps = readFloat(31);
  out->peRatio = readFloat(32);
  out->estimatedEps = readFloat(53);
  out->yearHigh = readFloat(27);
  out->yearLow = readFloat(28);
  out->beta = readFloat(54);
  out->dividendYield = readFloat(55);
  out->dividend = readFloat(34);
  out->sharesOutstanding = readFloat(33);
  auto wanted = [&](int id) { return field == 0 || field == id; };
  auto readInt = [&](int id, int32_t& value) {
    int32_t status = -4;
    const int32_t v = GetSecInt(id, &status);
    if (status == 0) value = v;
    return status == 0;
  };
  int32_t v = 0;
  if (wanted(49)) {
    if (readInt(49, v)) out->fields49to52[0] = uint8_t(v);
    if (readInt(50, v)) out->fields49to52[1] = uint8_t(v);
  }
  if (wanted(51)) {
    if (readInt(51, v)) out->fields49to52[2] = uint8_t(v);
    if (readInt(52, v)) out->fields49to52[3] = uint8_t(v);
  }
  if (wanted(56) && readInt(56, v)) out->field56 = v;
  if (wanted(38) && readInt(38, v)) out->dividendFrequency = uint8_t(v);
  if (date) {
    // A Julian day; a value in the seconds form is taken as it is.
    int32_t day = 0;
    if (readInt(6, day) && DateValue(uint32_t(day)) > DATE_INVALID)
      *date = Date(DateValue(uint32_t(day)));
    else
      *date = Date();
  }
}
