#pragma once
// Composite securities: whether a stored history lacks the most recent
// completed session, the test the composite refresh of opening and the
// real-time requests use. The composite build itself is
// Security::buildComposite.
struct SESSION_INFO;
struct HOLIDAYS_INFO;
class Date;

// True when a history whose last record is lastDate lacks the last
// completed session under the sessions and holidays (always without
// sessions). With sameDay the test is by calendar day. A calendar that
// shows no completed session within the two weeks before now (no active
// session, nothing but holidays) answers stale.
bool isHistoryStale(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay);
// The same test as of a given moment.
bool isHistoryStaleAt(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay,
                      const Date& now);
