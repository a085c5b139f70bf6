// A chart's live data: the session rules of an intraday chart, its
// requests to the data server through its securities, and the server-wide
// events (connection, entitlements, the bar-closing heartbeat).
#include "chart/chart_live.h"

#include <algorithm>
#include <cstring>

#include "calendar/sessionrules.h"
#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "secdb/security.h"

namespace chart {

// Settles which trading sessions an intraday chart follows and starts its securities' requests
// under them. openRealTime starts other charts at once, but for an intraday primary it asks for
// the session rules alone; OnSessChanged then adapts them to the window's options, keeps the
// chart's own copies, works out the history range and starts the securities. Bit 0x01 of flags
// records that this has happened, and decides whether later rules are compared with the kept ones.
// A server connection updates the entitlements first and then goes through openRealTime again.
void defaultSessionInfo(SESSION_INFO& s) {
  s = SESSION_INFO{};
  s.recordSize = SESSION_INFO_SIZE;
  s.bSession[0] = 1;
  s.tradeDays[0] = 'D';
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(16, 0);
  s.sOpeningSession = 0;
  s.chTimeZone = 18;
  s.bIsFirstSessionSameDay = 1;
  s.bSingleSessionStandard = 1;
  s.dailyPeriod = 'D';
}

// Returns true when the record was replaced. One unusable value replaces the whole record, time
// zone included, not just that value.
bool repairSessionInfo(SESSION_INFO& s) {
  // The check reads the times as unsigned bytes: an hour byte of 128 or
  // more is as unusable as one of 24.
  if (sessionInfoUsable(&s)) return false;
  defaultSessionInfo(s);
  return true;
}

namespace {

int16_t minutesToWord(int32_t minutes) {
  // Values outside the day are pulled in: 570 becomes 9:30, 1500 becomes 23:59.
  minutes = std::clamp(minutes, 0, 23 * 60 + 59);
  return sessionTime(minutes / 60, minutes % 60);
}

// Start and end both 0 mean a session round the clock and count as the same day. From 18:00 to
// 17:00 does not.
bool runsSameDay(const SESSION_INFO& s, int i) {
  return s.sEndTime[i] > s.sStartTime[i] || (s.sEndTime[i] == 0 && s.sStartTime[i] == 0);
}

}  // namespace

void applySessionMode(SESSION_INFO& s, HOLIDAYS_INFO** holidays, int32_t mode, int32_t startMinutes,
                      int32_t endMinutes, const int16_t chosen[4], int16_t tradeDayCode) {
  // Mode 1 keeps the chosen sessions, mode 2 puts one custom session in their place, and other
  // modes leave the rules as they came.
  if (mode == 1) {
    int lastOff = -1;
    for (int i = 0; i < 4; ++i)
      if (s.bSession[i] && !(chosen && chosen[i])) {
        s.bSession[i] = 0;
        lastOff = i;
      }
    bool any = false;
    for (int i = 0; i < 4; ++i) any = any || s.bSession[i];
    if (!any) {
      // At least one session must stay on. If sessions 0 and 1 were on and neither is chosen, 1
      // comes back, being the last switched off. If none was on to begin with, session 0 runs
      // round the clock.
      if (lastOff >= 0) {
        s.bSession[lastOff] = 1;
      } else {
        s.bSession[0] = 1;
        s.sStartTime[0] = s.sEndTime[0] = 0;
      }
    }
    int first = -1, last = -1, count = 0;
    for (int i = 0; i < 4; ++i)
      if (s.bSession[i]) {
        if (first < 0) first = i;
        last = i;
        ++count;
      }
    s.sOpeningSession = int16_t(first);
    s.bIsFirstSessionSameDay = s.bSingleSessionStandard = 0;
    // The flags are worked out anew because the set of sessions may have changed. A single session
    // is standard only in slot 0.
    if (count == 1) {
      if (runsSameDay(s, first)) {
        s.bIsFirstSessionSameDay = 1;
        if (first == 0) s.bSingleSessionStandard = 1;
      }
    } else {
      int reason = 0;
      const int opener = firstSessionOfDay(&s, &reason);
      // With several sessions, the day opens and closes on one date if the opening session is also
      // the last slot in use and does not run past midnight.
      if (opener == last && s.sEndTime[last] > s.sStartTime[last]) s.bIsFirstSessionSameDay = 1;
    }
  } else if (mode == 2) {
    // A custom session has no holidays. The block is freed and the caller's pointer cleared, so
    // OnSessChanged finds none to copy.
    if (holidays) {
      freeHolidaysInfo(*holidays);
      *holidays = nullptr;
    }
    s.bSession[0] = 1;
    s.bSession[1] = s.bSession[2] = s.bSession[3] = 0;
    s.tradeDays[0] = uint16_t(tradeDayCode);
    s.sStartTime[0] = minutesToWord(startMinutes);
    s.sEndTime[0] = minutesToWord(endMinutes);
    s.sOpeningSession = 0;
    const uint8_t same = runsSameDay(s, 0) ? 1 : 0;
    s.bIsFirstSessionSameDay = s.bSingleSessionStandard = same;
    s.dailyPeriod = tradeDayCode;
  }
}

// Walks back from now, one trading day at a time, and returns the opening of the day that lies the
// given number of trading days before the first one accepted. With days = 2, two accepted days are
// counted down and the third is returned.
Date intradayHistoryStart(int32_t days, const SESSION_INFO* s, const HOLIDAYS_INFO* holidays, const Date& now) {
  days = std::max(days, 0);
  Date t = now;
  if (!s) return t;
  t.setToTradingDayOpen(s);
  Date c = t;
  c.setToTradingDayClose(s);
  int32_t left = days;
  bool first = true;
  // Rules under which no day opens before it closes would walk for ever.
  const int32_t steps = days * 3 + 30;
  for (int32_t step = 0; step < steps; ++step) {
    const Date before = t;
    t.setToLastSecondOfPeriod(-1, s, holidays);
    t.setToFirstSecondOfPeriod(-1, s, holidays);
    if (t < c) {
      if (left == 0) return t;
      // A long walk is shortened at the first accepted day: for 20 days it jumps 19 units at once
      // and leaves a single step, so the next accepted day is the result.
      if (first && days > 8) {
        t.subPeriodUnits(days - 1, static_cast<PeriodCode>(s->dailyPeriod));
        left = 1;
      }
      first = false;
      --left;
    } else {
      // A rejected day gets its opening back, so that the step to the day before starts from there
      // and not from where the period moves ended.
      t = before;
    }
    // Stops before the subtraction could take the date down to 0.
    if (t.value <= 1) break;
    t.value -= 1;
    t.setToTradingDayOpen(s);
    c = t;
    c.setToTradingDayClose(s);
  }
  // If the walk finds no day, plain calendar days are counted, without regard to holidays.
  Date fallback = now;
  fallback.addDays(-days);
  fallback.setToTradingDayOpen(s);
  return fallback;
}

void intradayRangeToSessions(DateValue& from, DateValue& to, const SESSION_INFO* s) {
  if (!s) return;
  int last = 0;
  for (int i = 0; i < 4; ++i)
    if (s->bSession[i]) last = i;
  // A time word holds the hour in the high byte and the minute in the low one: 0x1000 is 16:00.
  // With no session on, slot 0 supplies the time.
  const int hour = (uint16_t(s->sEndTime[last]) >> 8) & 0xFF, minute = s->sEndTime[last] & 0xFF;
  const TimeZoneCode zone = s->chTimeZone;
  auto atSessionEnd = [&](DateValue v) {
    Date d{DateValue(v)};
    int m = 0, day = 0, y = 0;
    d.getDate(m, day, y, zone);
    d.setDateTime(day, m, y, hour, minute, 0, zone);
    return d;
  };
  // Starting from the session's end ties the first date to the trading day that closes on it, even
  // if that day opened the evening before.
  Date f = atSessionEnd(from);
  f.setToTradingDayOpen(s);
  from = f.value;
  to = atSessionEnd(to).value;
}

bool sessionRulesDiffer(const SESSION_INFO* kept, const HOLIDAYS_INFO* keptHolidays, const SESSION_INFO* fresh,
                        const HOLIDAYS_INFO* freshHolidays) {
  // Two missing records are equal; one missing record is a difference.
  if (!kept || !fresh) return kept != fresh;
  SESSION_INFO a = *kept, b = *fresh;
  // The byte at 33 says who holds the record, not what it rules.
  a.owner = b.owner = 0;
  if (std::memcmp(&a, &b, sizeof a) != 0) return true;
  if (!keptHolidays != !freshHolidays) return true;
  if (!keptHolidays) return false;
  // Equal counts are required first, so that the comparison of entries stays within both blocks. A
  // negative count compares no entries.
  if (keptHolidays->sNumHolidays != freshHolidays->sNumHolidays) return true;
  const int n = std::max<int>(keptHolidays->sNumHolidays, 0);
  return std::memcmp(holidayEntries(keptHolidays), holidayEntries(freshHolidays), sizeof(HOLIDAY_ENTRY) * size_t(n)) !=
         0;
}

}  // namespace chart

namespace {

bool isIntraday(const Security* s) { return s && s->period == PERIOD_INTRADAY; }
int32_t reloadFlag(uint8_t requested) { return requested ? RT_REQUEST_REFETCH : 0; }

}  // namespace

// ----- Requests -------------------------------------------------------------------------------------

void Chart::openRealTime(Security* primary, bool keepSessionKnown, bool reloadFromServer) {
  if (!paintingEnabled) return;
  // Without this bit the next OnSessChanged sets the history range anew and does not compare the
  // rules.
  if (!keepSessionKnown) flags &= uint8_t(~0x01);
  serverReloadRequested = reloadFromServer ? 1 : 0;
  for (Security* s : securities)
    if (s) s->closeRealTimeData();
  // Listening starts before the check for a primary, so a chart without one is still registered
  // for server events.
  RTServer::addEventListener(*this);
  if (!primary) return;
  // The indicator waits for the server only while there is one.
  setLoadingIndicator(RTServer::IsConnected());
  if (isIntraday(primary)) {
    // The bars of intraday history follow the sessions: the rest waits
    // for the rules.
    OpenRTSec(primary->symbol.gets());
    ReqSessionInfo(reloadFlag(serverReloadRequested));
    return;
  }
  for (Security* s : securities)
    if (s) s->startRealTime(0, 0, 0, nullptr, keepSessionKnown ? 1 : 0, reloadFlag(serverReloadRequested));
}

void Chart::historyRange(Date& start, Date& end) {
  // A date left at 0 and not valid is an open end. Mode 0 sets just the start, at most 100 days
  // back; mode 1 sets both; otherwise the startup record may give a start.
  start = Date(DateValue(0));
  end = Date(DateValue(0));
  start.valid = end.valid = 0;
  const TimeZoneCode zone = sessionInfo ? sessionInfo->chTimeZone : ZONE_OWN;
  if (historyRangeMode == 0) {
    const int32_t days = std::min<int32_t>(chartMdi ? chartMdi->historyDays : 0, 100);
    const HOLIDAYS_INFO* h = holidaysInfo && holidaysInfo->info() && holidaysInfo->info()->sNumHolidays != 0
                                 ? holidaysInfo->info()
                                 : nullptr;
    const Date now = primarySecurity ? primarySecurity->liveNow() : Date();
    start = chart::intradayHistoryStart(days, sessionInfo, h, now);
  } else if (historyRangeMode == 1) {
    DateValue from = DateValue(historyFromDay), to = DateValue(historyToDay);
    chart::intradayRangeToSessions(from, to, sessionInfo);
    start = Date(from);
    end = Date(to);
  } else if (startupRecord) {
    start = startupRecord->start;
  }
  // The zone is stamped last because the assignments above replace the whole date.
  start.zone = end.zone = zone;
}

void Chart::requestWithRules(Security* s, bool setRange, const Date& start, const Date& end, int16_t notify,
                             int32_t requestFlags) {
  // Rules and range go in before startRealTime, which sends the request. Without setRange the
  // security keeps its earlier range.
  s->setSessHolInfo(sessionInfo, holidaysInfo, SESSION_OWNER_HOLDER);
  if (setRange) {
    s->loadFrom = start;
    s->loadTo = end;
  }
  const int32_t mode = chartMdi ? chartMdi->sessionMode : 0;
  s->startRealTime(uint8_t(mode), int16_t(chartMdi ? chartMdi->customSessionStart : 0),
                   int16_t(chartMdi ? chartMdi->customSessionEnd : 0), chartMdi ? chartMdi->sessionChosen.data() : nullptr,
                   notify, requestFlags);
}

void Chart::OnSessChanged() {
  Security* primary = primarySecurity;
  if (!isIntraday(primary)) return;
  // The options come before the comparison: the kept rules were adapted in the same way, so raw
  // ones would look different even if the server sent nothing new.
  applySessionOptions(primary);
  bool changed = false;
  if ((flags & 0x01) && sessionInfo)
    changed = chart::sessionRulesDiffer(sessionInfo, holidaysInfo ? holidaysInfo->info() : nullptr, m_sessionCopy,
                                        m_holidayCopy);
  // Bars built under other session rules do not fit the new ones, so they are dropped before the
  // securities are started again.
  if (changed)
    for (Security* s : securities)
      if (s) {
        s->closeRealTime();
        s->clearData();
      }
  if (sessionInfo) releaseSessionInfo(sessionInfo);
  if (holidaysInfo) releaseHolidaysInfo(holidaysInfo);
  sessionInfo = nullptr;
  holidaysInfo = nullptr;
  // Without rules nothing is requested, and the chart is left with none.
  if (!m_sessionCopy) return;
  sessionInfo = new CSessionInfo(m_sessionCopy);
  if (m_holidayCopy) {
    // The request's block came through copyHolidaysInfo, checked against
    // its count; the chart keeps a copy of its own, so that rules that
    // arrive again compare with what the request holds.
    if (HOLIDAYS_INFO* block = copyHolidaysInfo(m_holidayCopy, holidaysInfoSize(m_holidayCopy)))
      holidaysInfo = new CHolidaysInfo(block);
  }
  Date start, end;
  historyRange(start, end);
  // Read before the bit is set below: the first rules set the range and pass 0 for notify, later
  // ones keep the range and pass 1.
  const bool known = (flags & 0x01) != 0;
  for (Security* s : securities)
    if (s) requestWithRules(s, !known, start, end, known ? 1 : 0, reloadFlag(serverReloadRequested));
  flags |= 0x01;
}

void Chart::OnSessClosed() { setLoadingIndicator(false); }

void Chart::applySessionOptions(Security* primary) {
  if (!m_sessionCopy) return;
  // The repair comes first because the mode reads the session times, and the zone is copied last
  // because the repair may replace it.
  chart::repairSessionInfo(*m_sessionCopy);
  if (chartMdi)
    chart::applySessionMode(*m_sessionCopy, &m_holidayCopy, chartMdi->sessionMode, chartMdi->customSessionStart,
                            chartMdi->customSessionEnd, chartMdi->sessionChosen.data(),
                            primary ? primary->dailyPeriod : int16_t('D'));
  timeZone = m_sessionCopy->chTimeZone;
  if (startupRecord) startupRecord->timeZone = timeZone;
}

void Chart::reloadIntraday(Security* security) {
  if (!paintingEnabled || !security || !primarySecurity) return;
  if (!isIntraday(primarySecurity)) {
    setLoadingIndicator(RTServer::IsConnected());
    security->startRealTime(0, 0, 0, nullptr, 0, 0);
    return;
  }
  // An intraday security cannot start without rules; when they arrive, OnSessChanged starts it
  // with the others.
  if (!sessionInfo) return;
  Date start, end;
  historyRange(start, end);
  setLoadingIndicator(RTServer::IsConnected());
  requestWithRules(security, true, start, end, 0, 0);
}

// ----- Server events ----------------------------------------------------------------------------------

void Chart::updateEntitlements(bool rightsChanged) {
  CDataServiceRights& rights = g_appDataServiceRights;
  const bool intraday = isIntraday(primarySecurity);
  const ServiceLimit universe = intraday ? SERVICE_INTRADAY_HISTORY : SERVICE_SYMBOL_POSITIONS;
  const uint32_t limit = rights.GetEntitlementLimit(universe);
  // A symbol is added to the universe once, and only while there is room: with a limit of 50 and a
  // size of 49 one more goes in. The size is read back after each addition.
  if (limit != CDataServiceRights::kUnlimited) {
    int64_t c = intraday ? rights.GetIntraHistoryUniverseSize() : rights.GetSymbolUniverseSize();
    for (Security* s : securities) {
      if (!s) continue;
      if (rightsChanged) s->intradayUsageAsked = 0;
      if (!s->universeCharged) continue;
      const char* sym = s->symbol.gets();
      if (isIntraday(s)) {
        if (rights.IsSymbolInIntraHistoryUniverse(sym)) continue;
        if (c < int64_t(limit)) {
          rights.AddSymbolToIntraHistoryUniverse(sym);
          c = rights.GetIntraHistoryUniverseSize();
        } else if (rightsChanged) {
          break;
        }
      } else {
        if (rights.IsSymbolInSymbolUniverse(sym)) continue;
        if (c >= int64_t(limit)) break;
        rights.AddSymbolToSymbolUniverse(sym);
        c = rights.GetSymbolUniverseSize();
      }
    }
  }
  if (rights.GetEntitlementLimit(SERVICE_INTRADAY_DATA) == CDataServiceRights::kUnlimited) return;
  // The cast through int32_t turns 0xFFFFFFFF into -1, which fails the test for u > 0.
  int64_t u = int64_t(int32_t(rights.GetCurrentUsage(SERVICE_INTRADAY_DATA)));
  for (Security* s : securities) {
    if (!s) continue;
    // intradayLimitReached must be read before it is cleared below. After a change of rights, a
    // security that had reached the limit is passed over this once and may take a unit on a later
    // call.
    const bool take = isIntraday(s) && u > 0 && !(rightsChanged && s->intradayLimitReached);
    s->intradayLimitReached = 0;
    s->holdsIntradayUsage = take ? 1 : 0;
    if (!take) continue;
    rights.UtilizeService(SERVICE_INTRADAY_DATA);
    u = int64_t(int32_t(rights.GetCurrentUsage(SERVICE_INTRADAY_DATA)));
  }
}

void Chart::OnServerConnect(int flag) {
  if (flag) flags |= 0x02;
  else flags &= uint8_t(~0x02);
  updateEntitlements(false);
  // Keeping the session bit lets rules that arrive after a reconnection be compared with the kept
  // ones, so unchanged rules do not clear the bars. An empty list passes null, which just
  // registers the chart.
  openRealTime(securities.empty() ? nullptr : securities.front(), true, false);
}

void Chart::OnServerDisconnect() {
  // The rules request is closed before the securities. The kept session rules and bit 0x01 stay
  // for the next connection.
  RTSessSecurity::CloseEvent();
  for (Security* s : securities)
    if (s) s->closeRealTime();
  setLoadingIndicator(false);
}

void Chart::OnServerReserved() {
  for (Security* s : securities)
    if (s) s->unusedOperation();
}

void Chart::OnServerTimer() {
  // The primary decides for the whole chart: without minute bars there, no security gets the
  // heartbeat. isIntraday rejects null, which makes the barLength access valid.
  if (!isIntraday(primarySecurity) || primarySecurity->barLength > -1) return;
  for (Security* s : securities)
    if (s) s->OnHeartBeat();
}

void Chart::OnRightsChanged() {
  // Nothing is lost while disconnected, since OnServerConnect updates the entitlements itself.
  if (!RTServer::IsConnected()) return;
  updateEntitlements(true);
}
