// Bars of N minutes or N ticks built from the one-minute bars and ticks
// that the server and the tick stores deliver, under the trading sessions
// and holidays of the security's symbol; the heartbeat that closes bars
// without trades; the delivery of ticks and bars to ReqTickCallback.
#include <algorithm>
#include <cstring>
#include <vector>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "rt/cache/seccache.h"
#include "rt/liveobjects.h"
#include "rt/rtsecurity.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"

using RTSecCache::SecCache;

namespace {

// Added to Unix seconds to get a DateValue. Record times get it in ReqTickCallbackHelper2 and the
// clock gets it in CheckLastBarComplete and OnHeartBeat, so both sides of each comparison must
// have been shifted.
constexpr uint32_t kUnixToDateValue = 2211988800u;
// Marks a bar the heartbeat opened before any trade. mergeMinute tests for this exact value, so it
// must stay exactly representable as a float.
constexpr float kMissingPrice = -32080.0f;
// The same marker in an unsigned field: -32080 wraps to 4294935216. Adding to it unchecked would
// give a nonsense volume, hence missingVolume.
constexpr uint32_t kMissingVolume = static_cast<uint32_t>(-32080);

// Null for a missing holder, a holder without a record or an empty list, so the calendar calls
// take one path for "no holidays".
const HOLIDAYS_INFO* holidayBlock(CHolidaysInfo* h) {
  return h && h->info() && h->info()->sNumHolidays > 0 ? h->info() : nullptr;
}

bool alive(RTSecurity* s) { return zevrt::isLive(static_cast<RTSec_Base*>(s), zevrt::LiveKind::Security); }

bool missingVolume(uint32_t v) { return v == kMissingVolume; }

// Folds a one-minute bar into the open bar. The close follows the newest minute; the open changes
// only while it is still the missing marker. A placeholder that receives 10/12/9/11 (open, high,
// low, close) with volume 300 becomes exactly that bar. A low of 0 counts as not set yet.
void mergeMinute(RTINTRADAY_PRICEREC& bar, const RTINTRADAY_PRICEREC& m) {
  uint32_t volume = missingVolume(bar.volume) ? 0 : bar.volume;
  bar.volume = volume + (missingVolume(m.volume) ? 0 : m.volume);
  bar.close = m.close;
  if (bar.open == kMissingPrice) bar.open = m.open;
  if (bar.high == kMissingPrice || bar.high < m.high) bar.high = m.high;
  if (bar.low == kMissingPrice || bar.low == 0 || bar.low > m.low) bar.low = m.low;
}

}  // namespace

// Forgets all bar state, including what was carried over between history batches. The tick count
// of -1 means that history has not arrived yet, which makes ConvertNewTicksToTickBars buffer live
// ticks instead of building bars.
void RTSecurity::ResetBars() {
  m_bar = BarState{};
  m_savedBar = BarState{};
  m_hasBar = m_hasSavedBar = false;
  m_bufferedLive.clear();
  m_heldBack.clear();
  m_prevIncomplete = RTINTRADAY_PRICEREC{};
  m_hasPrevIncomplete = false;
  m_pendingSessionEnd = m_nextSessionStart = 0;
  m_tickCount = -1;
}

// 0 unless the quote is flagged as delayed. The exchange comes from the quote, or from the cache
// while the quote has none; its delay is in minutes, so the default of 20 gives 1200 seconds.
int32_t RTSecurity::calcSecondsDelayed() {
  if (!(m_bitFlags & RTSEC_BIT_DELAYED)) return 0;
  int exchange = m_exchange;
  if (exchange < 0) {
    int32_t status = 0;
    int32_t cached = GetSecInt(RTF_EXCHANGE, &status);
    if (status == 0) exchange = cached;
  }
  return static_cast<int32_t>(GetExchangeLong(exchange, 11, 20)) * 60;
}

// Steps one bar forward and one back, then checks whether t lies in the bar reached. Without
// session rules it returns false and writes nothing, so callers preset next and the edges. On
// success next is the start of the following bar, not of a session. A weight of 0 or more is
// treated as one minute.
bool RTSecurity::FindEdges(uint32_t t, int32_t weight, uint32_t* next, uint32_t* lastBarStart,
                           uint32_t* sessionEnd) const {
  const SESSION_INFO* session = m_sessionRules;
  if (!session) return false;
  const HOLIDAYS_INFO* holidays = holidayBlock(m_holidayRules);
  TimeZoneCode zone = session->chTimeZone;
  if (weight >= 0) weight = -1;
  DateValue v = dateValueFromJulian(t);
  Date d(v);
  d.addPeriods(1, 'I', weight, session, holidays, zone);
  DateValue n = d.value;
  d.subPeriods(1, 'I', weight, session, holidays, zone);
  // t lies in a session when it falls inside the bar that the steps lead back to.
  uint64_t length = static_cast<uint64_t>(-static_cast<int64_t>(weight)) * 60;
  // The length is the nominal one, so a shortened last bar of N minutes would still accept times
  // after its session. The converters therefore test with a weight of -1 first and ask for the
  // N-minute edges only afterwards.
  if (!(d.value <= v && v < d.value + length)) {
    if (next) *next = n;
    return false;
  }
  // From one second on: at a session's first second the step stays put.
  Date e(v + 1);
  // One bar back from the start of the next session is the last bar of the session that holds t;
  // its last second is the session's end.
  e.moveToNextSessionStart(session, holidays, zone);
  e.subPeriods(1, 'I', weight, session, holidays, zone);
  if (lastBarStart) *lastBarStart = e.value;
  e.setToLastSecondOfPeriod(weight, session, holidays, zone);
  if (sessionEnd) *sessionEnd = e.value;
  if (next) *next = n;
  return true;
}

// ----- minutes to N-minute bars ---------------------------------------------------------------

std::vector<RTINTRADAY_PRICEREC> RTSecurity::ConvertMinuteBarsToOrigRequest(
    const std::vector<RTINTRADAY_PRICEREC>& newestFirst) {
  // Walks the batch from its end, so oldest minute first, one session per outer pass. Intervals
  // without minutes give no bar. The batch's newest bar becomes the live bar and its earliest is
  // remembered for the next, older batch.
  std::vector<RTINTRADAY_PRICEREC> out;  // oldest first while built
  if (!m_sessionRules) return out;
  // Minute weights are negative: a request of -15 gives n = 15 and a length of 900 seconds.
  const int32_t n = -m_origTick.tick.bar;
  const uint32_t length = static_cast<uint32_t>(n) * 60;
  bool first = true;
  RTINTRADAY_PRICEREC earliest{};
  bool haveEarliest = false;
  int64_t i = static_cast<int64_t>(newestFirst.size()) - 1;
  while (i >= 0) {
    const RTINTRADAY_PRICEREC& m = newestFirst[static_cast<size_t>(i)];
    uint32_t next = 0;
    if (!FindEdges(m.time, -1, &next, nullptr, nullptr)) {
      while (i >= 0 && newestFirst[static_cast<size_t>(i)].time < next) --i;
      // Without this step a minute with no session after it would be tried again forever.
      if (next <= m.time) --i;  // no later session: drop it
      continue;
    }
    uint32_t lastBar = 0, end = 0;
    FindEdges(m.time, -n, nullptr, &lastBar, &end);
    if (end < m.time) {  // the date code found no session end after it
      --i;
      continue;
    }
    Date d(m.time);
    // Forward and back again gives the first second of the N-minute bar that holds the minute, the
    // starting point for w.
    d.addPeriods(1, 'I', -n, m_sessionRules, holidayBlock(m_holidayRules), m_sessionRules->chTimeZone);
    d.subPeriods(1, 'I', -n, m_sessionRules, holidayBlock(m_holidayRules), m_sessionRules->chTimeZone);
    uint32_t w = d.value;
    bool open = false;
    bool closeFixed = false;
    RTINTRADAY_PRICEREC bar{};
    // The first second after the bar at w, read afresh as w moves. The last bar ends with its
    // session: with 60-minute bars, a last bar at 15:30 and a session end of 15:59:59, the result
    // is 16:00:00, not 16:30.
    auto barEnd = [&] { return w == lastBar ? end + 1 : w + length; };
    auto emit = [&] {
      if (!open) return;
      // A batch boundary can cut a bar in two. The newer part has already gone out, so the merged
      // bar goes out again under the same time, now with the open and the volume of its older
      // minutes.
      if (m_hasPrevIncomplete && bar.time == m_prevIncomplete.time) {
        // The same bar began in the newer batch: combine, its close holds.
        bar.volume += m_prevIncomplete.volume;
        bar.high = std::max(float(bar.high), float(m_prevIncomplete.high));
        if (m_prevIncomplete.low != 0 && (bar.low == 0 || m_prevIncomplete.low < bar.low)) bar.low = m_prevIncomplete.low;
        bar.close = m_prevIncomplete.close;
      }
      out.push_back(bar);
      if (first) {
        earliest = bar;
        haveEarliest = true;
        first = false;
      }
      open = false;
      closeFixed = false;
    };
    while (i >= 0 && newestFirst[static_cast<size_t>(i)].time <= end) {
      const RTINTRADAY_PRICEREC& x = newestFirst[static_cast<size_t>(i)];
      uint32_t e = barEnd();
      // The bar is over. w then skips the intervals without minutes; since x lies no later than
      // the session's end, the skipping stops at the last bar at the latest.
      if (x.time >= e) {
        emit();
        while (x.time >= barEnd()) w = barEnd();
        continue;
      }
      if (!open) {
        // The bar carries its last second as its time, here and in the live path, so that bars
        // from both can be matched by time. The initializer's order is time, volume, open, close,
        // high, low.
        bar = RTINTRADAY_PRICEREC{e - 1, x.volume, x.open, x.close, x.high, x.low};
        open = true;
        closeFixed = m_hasPrevIncomplete && bar.time == m_prevIncomplete.time;
      } else {
        bar.volume += x.volume;
        bar.high = std::max(float(bar.high), float(x.high));
        if (x.low != 0 && (bar.low == 0 || x.low < bar.low)) bar.low = x.low;
        if (!closeFixed) bar.close = x.close;
      }
      --i;
    }
    emit();
    // Only a bar newer than the current one becomes the live bar. History batches go back in time,
    // so a later batch must not move the live bar into the past.
    if (!out.empty() && out.back().time > m_bar.last) {
      m_bar.first = w;
      m_bar.last = out.back().time;
      m_bar.sessionEnd = end;
      m_bar.lastBarStart = lastBar;
      m_bar.bar = out.back();
      m_hasBar = true;
    }
  }
  if (haveEarliest) {
    m_prevIncomplete = earliest;
    m_hasPrevIncomplete = true;
  }
  std::reverse(out.begin(), out.end());  // newest first, as history goes
  return out;
}

// Returns, oldest first, the bars that this delivery changed. The last one may still be growing
// and is returned again, under the same time, when further minutes arrive.
std::vector<RTINTRADAY_PRICEREC> RTSecurity::ConvertNewMinuteBars(const std::vector<RTINTRADAY_PRICEREC>& oldestFirst) {
  std::vector<RTINTRADAY_PRICEREC> out;
  if (!m_sessionRules) return out;
  const int32_t n = -m_origTick.tick.bar;
  const int64_t length = int64_t{n} * 60;
  bool changed = false;
  for (size_t i = 0; i < oldestFirst.size(); ++i) {
    const RTINTRADAY_PRICEREC& m = oldestFirst[i];
    if (m_hasBar && m.time < m_bar.first) {
      // Minutes before both the current and the saved bar are ignored. Otherwise the saved bar
      // replaces the heartbeat's placeholder; a minute past the saved bar's end then opens a bar
      // of its own below.
      if (!(m_hasSavedBar && m.time >= m_savedBar.first)) continue;
      // A late minute for the bar the heartbeat closed.
      m_bar = m_savedBar;
      m_hasSavedBar = false;
    }
    if (m_hasBar && m.time >= m_bar.first && m.time <= m_bar.last) {
      mergeMinute(m_bar.bar, m);
      // A trade in the current bar ends the chance to go back to the saved one.
      m_hasSavedBar = false;
      changed = true;
      continue;
    }
    uint32_t next = 0, lastBar = 0, end = 0;
    if (!FindEdges(m.time, -1, &next, nullptr, nullptr)) {
      while (i + 1 < oldestFirst.size() && oldestFirst[i + 1].time < next) ++i;
      continue;
    }
    FindEdges(m.time, -n, nullptr, &lastBar, &end);
    if (m_hasBar && changed) out.push_back(m_bar.bar);
    int64_t t = m.time;
    // Counts whole bars back from the session's last bar, rounding up by the minute. With n = 60,
    // a last bar at 15:30 and a minute at 10:45, 16:29 less 10:45 is 5:44, so 5 bars back: 10:30.
    // A minute inside the last bar gives 0 bars back.
    int64_t w = int64_t{lastBar} - length * ((int64_t{lastBar} + 60 * (n - 1) - t) / length);
    m_bar.first = static_cast<uint32_t>(w);
    m_bar.last = w == lastBar ? end : static_cast<uint32_t>(w + length - 1);
    m_bar.sessionEnd = end;
    m_bar.lastBarStart = lastBar;
    m_bar.bar = m;
    m_bar.bar.time = m_bar.last;
    m_hasBar = true;
    m_hasSavedBar = false;
    changed = true;
  }
  if (m_hasBar && changed) out.push_back(m_bar.bar);
  return out;
}

// ----- ticks to N-tick bars ---------------------------------------------------------------------

std::vector<RTINTRADAY_PRICEREC> RTSecurity::ConvertHistTicksToTickBars(const std::vector<TICKREC>& batch,
                                                                        bool final, bool* lastFull) {
  // Tick counting restarts with each session, so a session can be cut into bars only once its
  // first tick is known. The oldest session of a batch is therefore held back until an older batch
  // or the end of history completes it.
  std::vector<RTINTRADAY_PRICEREC> out;  // oldest first while built
  if (lastFull) *lastFull = false;
  std::vector<TICKREC> ticks = m_heldBack;  // newer than the batch
  ticks.insert(ticks.end(), batch.begin(), batch.end());
  m_heldBack.clear();
  if (!m_sessionRules || ticks.empty()) return out;
  const int32_t n = m_origTick.tick.bar;
  bool oldestSession = true;
  int32_t count = 0;
  RTINTRADAY_PRICEREC bar{};
  int64_t i = static_cast<int64_t>(ticks.size()) - 1;
  while (i >= 0) {
    const TICKREC& t = ticks[static_cast<size_t>(i)];
    uint32_t next = 0, end = 0;
    if (!FindEdges(t.time, -1, &next, nullptr, &end)) {
      // Between sessions: on to the first tick of the next one.
      int64_t lo = 0, hi = i;
      // Times fall as the index grows, so this finds the largest index whose time is at least
      // next, the oldest tick of the coming session. mid rounds up, as lo = mid would otherwise
      // not advance with two candidates left.
      while (lo < hi) {
        int64_t mid = (lo + hi + 1) / 2;
        if (ticks[static_cast<size_t>(mid)].time < next) hi = mid - 1;
        else lo = mid;
      }
      i = ticks[static_cast<size_t>(lo)].time >= next && lo < i ? lo : i - 1;
      if (i >= 0 && ticks[static_cast<size_t>(i)].time < next) --i;
      continue;
    }
    int64_t j = i;
    while (j >= 0 && ticks[static_cast<size_t>(j)].time <= end) --j;
    if (j == i) {  // no session end after it: drop the tick
      --i;
      continue;
    }
    if (oldestSession && !final && j >= 0) {
      // It may go on in older data: keep it for the next batch.
      m_heldBack.assign(ticks.begin() + (j + 1), ticks.begin() + (i + 1));
      oldestSession = false;
      i = j;
      continue;
    }
    // Everything left belongs to one session whose start is still unknown. It is all held back and
    // no bar is made; while the tick count is still -1, live ticks go on being buffered.
    if (oldestSession && !final && j < 0) {
      m_heldBack.assign(ticks.begin(), ticks.begin() + (i + 1));
      break;
    }
    oldestSession = false;
    count = 0;
    for (; i > j; --i) {
      const TICKREC& x = ticks[static_cast<size_t>(i)];
      if (count == 0) {
        bar = RTINTRADAY_PRICEREC{x.time, x.volume, x.price, x.price, x.price, x.price};
      } else {
        bar.volume += x.volume;
        bar.high = std::max(float(bar.high), float(x.price));  // packed fields: compared as values
        if (bar.low == 0 || x.price < bar.low) bar.low = x.price;
        bar.close = x.price;
        bar.time = x.time;
      }
      if (++count == n) {
        out.push_back(bar);
        count = 0;
      }
    }
    if (count > 0) out.push_back(bar);  // a session's last bar may be shorter
  }
  // Only the newest bar hands over to the live path; older batches fail the time test. With n =
  // 100 and 250 ticks in the last session, the count becomes 50, and the next live tick is the
  // 51st of that bar.
  if (!out.empty() && out.back().time >= m_bar.bar.time) {
    m_bar.bar = out.back();
    m_bar.first = m_bar.last = out.back().time;
    m_hasBar = true;
    m_tickCount = count;  // 0 when full
    if (lastFull) *lastFull = count == 0;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// m_tickCount steers this: -1 buffers the ticks, 0 or n means the next tick opens a bar, and 1 to
// n - 1 is the number of ticks in the open bar, which then goes on across deliveries.
std::vector<RTSecurity::TickBarRecord> RTSecurity::ConvertNewTicksToTickBars(const std::vector<TICKREC>& ticks) {
  std::vector<TickBarRecord> out;
  if (m_tickCount == -1) {
    // History still arrives: keep them for later.
    if (m_bufferedLive.capacity() < m_bufferedLive.size() + ticks.size())
      m_bufferedLive.reserve((m_bufferedLive.size() + ticks.size() + 9) / 10 * 10);
    m_bufferedLive.insert(m_bufferedLive.end(), ticks.begin(), ticks.end());
    return out;
  }
  if (!m_sessionRules) return out;
  const int32_t n = m_origTick.tick.bar;
  bool open = m_hasBar && m_tickCount > 0 && m_tickCount < n;
  TickBarRecord rec{};
  bool have = false;
  if (open) {
    // Starts from the bar left open by the previous delivery, marked as continued so the receiver
    // can replace it. It is returned even when no tick here falls in a session.
    rec = TickBarRecord{m_bar.bar, 1, 0, 0};
    have = true;
  }
  for (const TICKREC& t : ticks) {
    // Sessions by the minute, as the history does; a weight of ticks steps nothing.
    if (!FindEdges(t.time, -1, nullptr, nullptr, nullptr)) continue;
    if (m_tickCount <= 0 || m_tickCount >= n || !m_hasBar) {
      if (have && (rec.complete || !open)) out.push_back(rec);
      m_bar.bar = RTINTRADAY_PRICEREC{t.time, t.volume, t.price, t.price, t.price, t.price};
      m_hasBar = true;
      m_tickCount = 1;
      rec = TickBarRecord{m_bar.bar, 0, 0, t.attribute};
      have = true;
      open = false;
    } else {
      RTINTRADAY_PRICEREC& b = m_bar.bar;
      b.volume += t.volume;
      b.high = std::max(float(b.high), float(t.price));  // packed fields: compared as values
      if (b.low == 0 || t.price < b.low) b.low = t.price;
      b.close = t.price;
      b.time = t.time;
      ++m_tickCount;
      rec.bar = b;
      rec.attribute = t.attribute;
    }
    m_bar.first = m_bar.last = m_bar.bar.time;
    if (m_tickCount >= n) {
      rec.complete = 1;
      out.push_back(rec);
      have = false;
      open = false;
    }
  }
  // The unfinished bar goes out too, with complete 0; the next delivery continues it.
  if (have) out.push_back(rec);
  return out;
}

// Keeps order and times. Without session rules nothing passes.
std::vector<TICKREC> RTSecurity::FilterTicks(const std::vector<TICKREC>& ticks) const {
  std::vector<TICKREC> out;
  if (!m_sessionRules) return out;
  for (const TICKREC& t : ticks)
    if (FindEdges(t.time, -1, nullptr, nullptr, nullptr)) out.push_back(t);
  return out;
}

// ----- the clock ---------------------------------------------------------------------------------

int64_t RTSecurity::LiveClock() const {
  // A delay of -1 is not known yet and counts as none.
  return int64_t{SecCache::now()} + RTServer::GetServerTimeOffset() - std::max(m_secondsDelayed, 0);
}

// True between sessions, false within one. The next session start or the current session end is
// remembered, so most calls inside the same span need no calendar work; at most one of the two is
// set at a time.
bool RTSecurity::CheckLastBarComplete() {
  if (!m_sessionRules) return false;
  const SESSION_INFO* session = m_sessionRules;
  const HOLIDAYS_INFO* holidays = holidayBlock(m_holidayRules);
  int64_t clock = LiveClock();
  auto now = static_cast<uint32_t>(std::max<int64_t>(clock, 0) + kUnixToDateValue);
  if (m_nextSessionStart && now < m_nextSessionStart) return true;
  if (m_pendingSessionEnd && now <= m_pendingSessionEnd) return false;
  Date d(now);
  d.setToLastSecondOfPeriod(-1, session, holidays, session->chTimeZone);
  d.setToFirstSecondOfPeriod(-1, session, holidays, session->chTimeZone);
  // Within a session the steps lead to the start of the current minute, which is not after now. A
  // later time means that now lies outside the sessions and that the next one starts there.
  if (d.value > now) {
    m_nextSessionStart = d.value;
    m_pendingSessionEnd = 0;
    return true;
  }
  uint32_t end = 0;
  if (FindEdges(now, -1, nullptr, nullptr, &end)) m_pendingSessionEnd = end;
  m_nextSessionStart = 0;
  return false;
}

// Acts only on N-minute bars built from one-minute bars. Once the clock passes the current bar it
// opens an empty one for the present interval. The busy flag keeps a callback from entering again.
void RTSecurity::OnHeartBeat() {
  if (!m_hasBar || !RTServer::IsConnected() || m_heartbeatBusy) return;
  if (!m_convertTicks || m_effTick.tick.bar != -1 || m_origTick.tick.bar >= -1 || !m_sessionRules) return;
  m_heartbeatBusy = true;
  const int32_t weight = m_origTick.tick.bar;
  const SESSION_INFO* session = m_sessionRules;
  const HOLIDAYS_INFO* holidays = holidayBlock(m_holidayRules);
  // One second of grace: a bar ending at 10:29:59 is left behind when the live clock reads
  // 10:30:01.
  int64_t clock = LiveClock() - 1;
  auto now = static_cast<uint32_t>(std::max<int64_t>(clock, 0) + kUnixToDateValue);
  // Exceptions end here so that the busy flag is cleared below; left set, it would silence every
  // later heartbeat.
  try {
    if (now > m_bar.last) {
      bool close = false;
      if (m_bar.sessionEnd == 0 || now > m_bar.sessionEnd) {
        uint32_t lastBar = 0, end = 0;
        if (FindEdges(now, weight, nullptr, &lastBar, &end)) {
          m_bar.sessionEnd = end;
          m_bar.lastBarStart = lastBar;
          close = true;
        } else if (m_bar.sessionEnd != 0) {
          // Zeroed before the call, so the end of a session is announced once and not on each
          // heartbeat until the next session.
          m_bar.sessionEnd = 0;
          ReqTickCallback(m_tickRequestId, 0, 1, 1, 4, nullptr);
        }
      } else {
        close = true;
      }
      if (close) {
        // Through a run of empty intervals the first bar left behind is kept, not the placeholders
        // after it, so a late minute can still reach it.
        if (!m_hasSavedBar) {
          m_savedBar = m_bar;
          m_hasSavedBar = true;
        }
        Date a(now), b(now);
        a.setToFirstSecondOfPeriod(weight, session, holidays, session->chTimeZone);
        b.setToLastSecondOfPeriod(weight, session, holidays, session->chTimeZone);
        uint32_t end = m_bar.sessionEnd, lastBar = m_bar.lastBarStart;
        m_bar.first = a.value;
        m_bar.last = b.value;
        m_bar.sessionEnd = end;
        m_bar.lastBarStart = lastBar;
        m_bar.bar = RTINTRADAY_PRICEREC{b.value, kMissingVolume, kMissingPrice, kMissingPrice, kMissingPrice,
                                        kMissingPrice};
        // The callback takes writable records, so it gets a copy and m_bar stays as it is.
        RTINTRADAY_PRICEREC copy = m_bar.bar;
        ReqTickCallback(m_tickRequestId, 1, 0, 1, 4, &copy);
      }
    }
  } catch (...) {
  }
  m_heartbeatBusy = false;
}

// ----- delivery ----------------------------------------------------------------------------------

int RTSecurity::ReqTickCallbackHelper2(RTSecurity* security, uint32_t requestId, int32_t count, int32_t live,
                                       int32_t kind, void* items) {
  if (!security) return 0;
  // Set when memory ran out in an earlier delivery; the request has had its end by then, so
  // whatever still comes is swallowed.
  if (security->m_tickState == -1) return 1;
  RTSecurity& s = *security;
  size_t size = kind == 1 ? sizeof(TICKREC) : kind == 4 ? sizeof(RTINTRADAY_PRICEREC) : 0;
  if (!items || count <= 0 || !size) count = 0;
  bool hasItems = count > 0;
  bool firstDelivery = s.m_firstDelivery != 0;
  s.m_firstDelivery = 0;

  std::vector<uint8_t> records;
  int32_t outKind = kind;
  int32_t outCount = 0;
  int32_t complete = kind == 1 ? 1 : 0;
  // Tick bars are processed even for an empty delivery, because the end of history must release
  // the session held back.
  bool tickBars = s.m_convertTicks && s.m_effTick.tick.bar != -1 && s.m_origTick.tick.bar > 1;
  bool minuteBars = s.m_convertTicks && s.m_effTick.tick.bar == -1;
  try {
    if (hasItems || tickBars) {
      if (s.m_convertTicks) {
        if (minuteBars) {
          // The times are shifted in a copy; the items passed in keep their Unix times.
          std::vector<RTINTRADAY_PRICEREC> in(static_cast<size_t>(count));
          if (count) std::memcpy(in.data(), items, in.size() * sizeof(RTINTRADAY_PRICEREC));
          for (auto& m : in) m.time += kUnixToDateValue;
          std::vector<RTINTRADAY_PRICEREC> out =
              live ? s.ConvertNewMinuteBars(in) : s.ConvertMinuteBarsToOrigRequest(in);
          records.resize(out.size() * sizeof(RTINTRADAY_PRICEREC));
          if (!out.empty()) std::memcpy(records.data(), out.data(), records.size());
          outCount = static_cast<int32_t>(out.size());
          outKind = 4;
          complete = 0;
        } else {
          std::vector<TICKREC> in(static_cast<size_t>(kind == 1 ? count : 0));
          if (!in.empty()) std::memcpy(in.data(), items, in.size() * sizeof(TICKREC));
          for (auto& t : in) t.time += kUnixToDateValue;
          if (s.m_origTick.tick.bar == 1) {
            std::vector<TICKREC> out = s.FilterTicks(in);
            records.resize(out.size() * sizeof(TICKREC));
            if (!out.empty()) std::memcpy(records.data(), out.data(), records.size());
            outCount = static_cast<int32_t>(out.size());
            outKind = 1;
          } else if (live) {
            std::vector<TickBarRecord> out = s.ConvertNewTicksToTickBars(in);
            records.resize(out.size() * sizeof(TickBarRecord));
            if (!out.empty()) std::memcpy(records.data(), out.data(), records.size());
            outCount = static_cast<int32_t>(out.size());
            // Kind 3 records are the packed TickBarRecord, longer than the plain bars of kind 4,
            // so a receiver must step by kind.
            outKind = 3;
            complete = !out.empty() && out.back().complete;
          } else {
            bool full = false;
            bool final = !hasItems;
            std::vector<RTINTRADAY_PRICEREC> out = s.ConvertHistTicksToTickBars(in, final, &full);
            if (s.m_tickCount != -1 || final) {
              // The live ticks that came meanwhile follow the history.
              if (s.m_tickCount == -1) s.m_tickCount = 0;
              std::vector<TICKREC> buffered;
              buffered.swap(s.m_bufferedLive);
              for (const TickBarRecord& r : s.ConvertNewTicksToTickBars(buffered)) {
                if (r.continued && !out.empty() && out.front().time <= r.bar.time) out.erase(out.begin());
                out.insert(out.begin(), r.bar);
              }
              full = s.m_tickCount == 0 || s.m_tickCount >= s.m_origTick.tick.bar;
            }
            records.resize(out.size() * sizeof(RTINTRADAY_PRICEREC));
            if (!out.empty()) std::memcpy(records.data(), out.data(), records.size());
            outCount = static_cast<int32_t>(out.size());
            outKind = 4;
            complete = full;
          }
        }
      } else {
        records.assign(static_cast<uint8_t*>(items), static_cast<uint8_t*>(items) + size * static_cast<size_t>(count));
        // Both record types start with their 4-byte time; copying it bytewise avoids any need for
        // alignment.
        for (int32_t i = 0; i < count; ++i) {
          uint8_t* rec = records.data() + size * static_cast<size_t>(i);
          uint32_t t = 0;
          std::memcpy(&t, rec, 4);
          t += kUnixToDateValue;
          std::memcpy(rec, &t, 4);
        }
        outCount = count;
      }
    }
    // Only the first history batch and live deliveries hold the newest bar, so only for them does
    // the clock decide whether it is complete.
    if (minuteBars && (firstDelivery || live) && s.m_sessionRules && s.CheckLastBarComplete()) complete = 1;
  } catch (const std::bad_alloc&) {
    // Set before the call, so that a delivery arriving after this one stops at the check on entry.
    // The empty call ends the request for the receiver.
    s.m_tickState = -1;
    s.ReqTickCallback(requestId, 0, complete, live, outKind, nullptr);
    return 1;
  }
  if (tickBars && !hasItems && outCount == 0 && count == 0) outKind = live ? 3 : 4;
  // Items that made no bar yet are no delivery: an empty call would end the request.
  if (s.m_convertTicks && hasItems && outCount == 0) return 1;
  s.ReqTickCallback(requestId, outCount, complete, live, outKind, outCount ? records.data() : nullptr);
  // History that ended with bars still gets its end.
  if (!hasItems && outCount > 0 && !live && alive(security)) s.ReqTickCallback(requestId, 0, complete, 0, outKind, nullptr);
  return 1;
}
