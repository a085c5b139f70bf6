#pragma once
// The session arithmetic of a live intraday chart: the rules it accepts
// from the server (repaired into the default session when unusable), the
// window's choice of sessions applied to them, and how far back intraday
// history reaches.
#include <cstdint>

#include "calendar/date.h"
#include "rt/session/sessioninfo.h"

namespace chart {

// One session, 09:30 to 16:00 on weekdays, opening session 0, zone 18.
void defaultSessionInfo(SESSION_INFO& s);

// A record the date arithmetic cannot use (sessionInfoUsable) becomes the
// default session; true when it was replaced.
bool repairSessionInfo(SESSION_INFO& s);

// The window's session choice applied to repaired rules: mode 0 keeps them,
// 1 keeps only the chosen sessions (at least one stays), 2 is one custom
// session from startMinutes to endMinutes on tradeDayCode. Mode 2 drops the
// holiday block: *holidays is freed and nulled.
void applySessionMode(SESSION_INFO& s, HOLIDAYS_INFO** holidays, int32_t mode, int32_t startMinutes,
                      int32_t endMinutes, const int16_t chosen[4], int16_t tradeDayCode);

// The opening moment of the trading day `days` trading days before the
// latest trading day at or before `now`. Rules under which no day opens
// before it closes would walk back for ever: after days * 3 + 30 steps the
// walk gives up and answers `days` calendar days before now.
Date intradayHistoryStart(int32_t days, const SESSION_INFO* s, const HOLIDAYS_INFO* holidays, const Date& now);

// from: the opening of the trading day holding from's date at the last
// session's end; to: to's date at that session's end. Both as date values,
// in the rules' zone.
void intradayRangeToSessions(DateValue& from, DateValue& to, const SESSION_INFO* s);

// Whether rules that arrived again differ from those kept: the 38 bytes,
// whether each has holidays, their counts and entries.
bool sessionRulesDiffer(const SESSION_INFO* kept, const HOLIDAYS_INFO* keptHolidays, const SESSION_INFO* fresh,
                        const HOLIDAYS_INFO* freshHolidays);

}  // namespace chart
