#pragma once
// The built-in time-zone table with its historical exceptions, the machine's
// own zone, and the conversion between local fields and DateValues.
#include <atomic>
#include <cstdint>

#include "calendar/datevalue.h"

// When one kind of time (standard or daylight) begins.
struct ZoneRule {
  int32_t utcOffset;       // seconds added to local time to give UTC
  int32_t transitionTime;  // seconds from 00:00:00 UTC of the day to the change
  uint8_t month;           // 0: no daylight saving (standard rule)
  uint8_t week;            // 1-4 n-th weekday, 5 last; in day form the day
  uint8_t weekday;         // 1 Monday .. 7 Sunday; 0 day form
};

struct ZoneRules {
  ZoneRule standard;
  ZoneRule daylight;
  bool observesDaylight() const { return standard.month != 0 && daylight.month != 0; }
};

// 255 becomes `own` (and an own zone of 255 zone 18); codes 51 to 254 become
// 18; 0 (the machine's zone) and 1 to 50 stay.
inline TimeZoneCode resolveZone(TimeZoneCode zone, TimeZoneCode own = ZONE_OWN) {
  if (zone == ZONE_OWN) zone = own;
  return zone > 50 ? ZONE_EASTERN : zone;
}

// The rules in force in a year for a resolved zone.
ZoneRules zoneRules(TimeZoneCode zone, int year);

// The moment (DateValue scale, may lie outside 32 bits) at which the rule's
// kind of time begins in a year.
int64_t transitionMoment(const ZoneRule& rule, int year);

// The moments of one zone and year, computed when first needed; for the
// machine's zone, under the rules of one machineZoneGeneration().
// Sixteen bytes, as before the generation was kept (a Date holds one):
// the moments of a year outside int16_t are not kept.
struct TransitionCache {
  TimeZoneCode zone = 0;
  int16_t year = 0;
  uint32_t generation = 0;
  DateValue standardStart = 0;  // 0: not computed
  DateValue daylightStart = 0;
};
static_assert(sizeof(TransitionCache) == 16, "a transition cache is 16 bytes");

// Seconds to add to local time (L, DateValue scale, local fields month, day,
// year) to obtain UTC. The cache may be null.
int32_t utcOffsetForLocal(TimeZoneCode zone, int64_t local, int month, int day, int year,
                          TransitionCache* cache);
// Seconds to subtract from a UTC moment (seconds form) to obtain local time.
int32_t utcOffsetForUtc(TimeZoneCode zone, int64_t utc, TransitionCache* cache);

// True when utcOffsetForLocal answers one offset for every local moment of
// a local date (local is that date's midnight on the DateValue scale);
// that offset into *offset.
bool utcOffsetSteadyOnLocalDay(TimeZoneCode zone, int64_t local, int month, int day, int year, int32_t* offset);
// True when utcOffsetForUtc answers one offset for every moment of
// [from, to] (a span of a few days at most); that offset into *offset.
bool utcOffsetSteady(TimeZoneCode zone, int64_t from, int64_t to, int32_t* offset = nullptr);

// The machine zone is read from the system once and kept until this is
// called (the application calls it on a change of the system time or zone).
void clearMachineZoneCache();
// Counts the calls of clearMachineZoneCache: what was worked out from the
// machine zone's rules holds while this stays the same.
namespace timezones_detail {
extern std::atomic<uint32_t> machineGeneration;
}  // namespace timezones_detail
inline uint32_t machineZoneGeneration() {
  return timezones_detail::machineGeneration.load(std::memory_order_acquire);
}
