#pragma once
// The bar cache: what a trading day fixes for the steps of minute bars,
// kept per thread, so that stepping through a day costs a few additions per
// bar instead of the zone and session arithmetic of the full computation.
//
// A day is kept as the bar grids of its sessions (first second, end, bar
// count), found by the single-session engine or the session walker
// themselves, with the links to the trading days before and after as those
// find them. A grid is used only for moments whose bar the full
// computation provably finds in that grid: the zone's offset is the same
// all through it and no other session overlaps it. Every use first compares
// the rules the days were found under: the session record byte for byte,
// the holiday list (the same block, its header, and its entries near the
// days used, with a neighbour on each side), the bar weight, the zone and,
// for the machine's zone, machineZoneGeneration(). Holiday lists are taken
// to be sorted by date, as every look-up into them assumes; an unsorted
// list is not cached.
//
// What the cache cannot answer (a Date outside the kept days, a step
// longer than the cache walks, rules it does not keep) is computed in full.
// An answer is always the full computation's. Date's bar members
// (date_sessions.cpp) are the only callers.
#include <cstdint>

#include "calendar/datevalue.h"

class Date;
struct SESSION_INFO;
struct HOLIDAYS_INFO;

namespace barcache {

// The arguments of one of Date's bar members.
struct BarCall {
  int64_t n;  // bars to step (steps only)
  const SESSION_INFO* session;
  const HOLIDAYS_INFO* holidays;
  int32_t barWeight;
  TimeZoneCode zone;  // as Date's members take it
};

// Date::stepIntradayBars: n bars on (back) from the bar holding the Date,
// whichever of the engine and the walker the rules choose; from the cache
// or in full. The caller has a session record, a negative bar weight, n
// other than 0 and a seconds-form Date.
void step(Date& d, const BarCall& call);
// Date::setToFirstSecondOfPeriod / setToLastSecondOfPeriod on a seconds-form
// Date: the walker's first / last second of the bar holding it.
void toSecond(Date& d, bool last, const BarCall& call);
// countIntradayBars from a to b (both seconds-form, different), when the
// cache can answer: zone the resolved zone of a, otherZone the zone b's own
// resolution gives; *walker says which computation answered.
bool count(const Date& a, const Date& b, int32_t barWeight, const SESSION_INFO* session,
           const HOLIDAYS_INFO* holidays, TimeZoneCode zone, TimeZoneCode otherZone, bool alreadyFirstSecond,
           int32_t& out, bool* walker);

// The session of the last step holding the Date under the call's rules
// (for stamps also that of the last bar second, the same): its first
// second, end and seconds per bar. For BarCursor.
bool sessionOf(const Date& d, const BarCall& call, bool stamps, int64_t& start, int64_t& end, int64_t& b);

// The full computation of a step, for what the cache cannot answer.
struct FullComputation {
  static void step(Date& d, const BarCall& call);
};

}  // namespace barcache

namespace barcache_testing {
// Off, every call on this thread computes in full (the reference of the
// tests); on again, the cache starts empty.
void setEnabled(bool on);
// How many answers this thread's cache gave (to see that a test used it).
uint64_t answers();
}  // namespace barcache_testing
