/*
 * Works out how many seconds to add to a local time to reach UTC, for fifty table zones and for
 * the machine's own zone. zoneRules supplies the standard and daylight rules of a year,
 * decideByMonths settles dates well away from a change, and for the rest transitionMoment gives
 * the UTC moment that undecidedOffset compares with. The two steadiness functions put the same
 * test to both ends of a day. The machine's rules are shared under a mutex and stamped with a
 * generation, so that copies held by threads and by TransitionCaches are dropped after
 * clearMachineZoneCache.
 */
#include "calendar/timezones.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "platform/win32/systime.h"

namespace timezones_detail {
// Goes up by one with each clearMachineZoneCache; rules or moments kept from the machine zone hold
// only while their number equals this one.
std::atomic<uint32_t> machineGeneration{0};
}  // namespace timezones_detail

namespace {

// February has 28 days here in leap years too, so decideByMonths leaves both the 28th and the 29th
// open when a change falls in March.
constexpr int kFixedMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Month 0 means no change of the clocks. With a weekday from 1 (Monday) to 7, week picks its first
// to fourth occurrence, or the last one when it is 5. With weekday 0, week is the day of the
// month, so {2, 23, 0, ...} is 23 February. The time counts seconds from 00:00 UTC of that date
// and may be negative.
struct RuleSpec {
  uint8_t month, week, weekday;
  int32_t time;
};
constexpr RuleSpec kNone = {0, 0, 0, 0};

// Offsets are UTC minus local time, and each rule marks the start of its own kind of time. In zone
// 18 standard time starts at 21600, which is 06:00 UTC and 02:00 on the daylight clock (21600 -
// 14400 = 7200); daylight time starts at 25200, which is 02:00 on the standard clock (25200 -
// 18000 = 7200).
struct ZoneSpec {
  int32_t standardOffset;
  RuleSpec standard;
  int32_t daylightOffset;
  RuleSpec daylight;
};

// LAST and FRI are both 5 but go into different fields, week and weekday.
constexpr uint8_t SUN = 7, WED = 3, FRI = 5, TUE = 2, LAST = 5;

// Index = zone code - 1.
constexpr ZoneSpec kZones[50] = {
    /* 1 */ {-16200, kNone, -16200, kNone},
    /* 2 */ {32400, {11, 1, SUN, 36000}, 28800, {3, 2, SUN, 39600}},
    /* 3 */ {-14400, kNone, -14400, kNone},
    /* 4 */ {14400, {11, 1, SUN, 18000}, 10800, {3, 2, SUN, 21600}},
    /* 5 */ {-34200, kNone, -34200, kNone},
    /* 6 */ {3600, {9, LAST, SUN, 7200}, 0, {3, LAST, SUN, 10800}},
    /* 7 */ {-25200, kNone, -25200, kNone},
    /* 8 */ {21600, kNone, 21600, kNone},
    /* 9 */ {-34200, {3, 1, SUN, -30600}, -37800, {10, LAST, SUN, -27000}},
    /* 10 */ {-21600, kNone, -21600, kNone},
    /* 11 */ {-3600, {10, LAST, SUN, 3600}, -7200, {3, LAST, SUN, 3600}},
    /* 12 */ {-39600, kNone, -39600, kNone},
    /* 13 */ {21600, {11, 1, SUN, 25200}, 18000, {3, 2, SUN, 28800}},
    /* 14 */ {-28800, {10, 2, SUN, -25200}, -32400, {4, 2, SUN, -21600}},
    /* 15 */ {43200, kNone, 43200, kNone},
    /* 16 */ {-7200, {9, LAST, SUN, -7200}, -10800, {3, LAST, SUN, -7200}},
    /* 17 */ {10800, {2, 2, SUN, 14400}, 7200, {10, 3, SUN, 18000}},
    /* 18 */ {18000, {11, 1, SUN, 21600}, 14400, {3, 2, SUN, 25200}},
    /* 19 */ {-7200, {9, LAST, WED, -3600}, -10800, {5, 1, FRI, 0}},
    /* 20 */ {-43200, kNone, -43200, kNone},
    /* 21 */ {-7200, {9, LAST, SUN, -10800}, -10800, {3, LAST, SUN, -7200}},
    /* 22 */ {0, {10, LAST, SUN, 7200}, -3600, {3, LAST, SUN, 7200}},
    /* 23 */ {0, kNone, 0, kNone},
    /* 24 */ {36000, kNone, 36000, kNone},
    /* 25 */ {-19800, kNone, -19800, kNone},
    /* 26 */ {-12600, {9, 4, TUE, -9000}, -16200, {3, 1, SUN, -5400}},
    /* 27 */ {-7200, {9, 1, SUN, -3600}, -10800, {3, LAST, SUN, 0}},
    /* 28 */ {21600, kNone, 21600, kNone},
    /* 29 */ {7200, {9, LAST, SUN, 10800}, 3600, {3, LAST, SUN, 14400}},
    /* 30 */ {25200, {11, 1, SUN, 28800}, 21600, {3, 2, SUN, 32400}},
    /* 31 */ {-43200, {3, 3, SUN, -39600}, -46800, {10, 1, SUN, -36000}},
    /* 32 */ {12600, {11, 1, SUN, 16200}, 9000, {3, 2, SUN, 19800}},
    /* 33 */ {28800, {11, 1, SUN, 32400}, 25200, {3, 2, SUN, 36000}},
    /* 34 */ {-3600, {10, LAST, SUN, 3600}, -7200, {3, LAST, SUN, 3600}},
    /* 35 */ {-10800, {9, LAST, SUN, -7200}, -14400, {3, LAST, SUN, -3600}},
    /* 36 */ {10800, kNone, 10800, kNone},
    /* 37 */ {18000, kNone, 18000, kNone},
    /* 38 */ {14400, kNone, 14400, kNone},
    /* 39 */ {39600, kNone, 39600, kNone},
    /* 40 */ {-10800, kNone, -10800, kNone},
    /* 41 */ {-7200, kNone, -7200, kNone},
    /* 42 */ {-36000, {3, 1, SUN, -32400}, -39600, {10, LAST, SUN, -28800}},
    /* 43 */ {-28800, kNone, -28800, kNone},
    /* 44 */ {-36000, {3, LAST, SUN, -32400}, -39600, {10, 1, SUN, -28800}},
    /* 45 */ {-32400, kNone, -32400, kNone},
    /* 46 */ {18000, kNone, 18000, kNone},
    /* 47 */ {25200, kNone, 25200, kNone},
    /* 48 */ {-3600, {10, LAST, SUN, 3600}, -7200, {3, LAST, SUN, 3600}},
    /* 49 */ {-18000, kNone, -18000, kNone},
    /* 50 */ {-36000, kNone, -36000, kNone},
};

// Historical rules: (last year, rule), years falling, ended by year 0.
struct Exception {
  // The rule holds up to and including this year, back to the year after the next entry's.
  int32_t lastYear;
  RuleSpec rule;
};

// The North American zones change on the second Sunday of March and the
// first Sunday of November since 2007; from 1987 to 2006 on the first
// Sunday of April and the last Sunday of October, at the same local hours.
#define NA_2006_STANDARD(t) {2006, {10, LAST, SUN, t}}
// The argument is the zone's change time in UTC seconds, equal to the one in kZones, because only
// the dates differ between the two periods.
#define NA_2006_DAYLIGHT(t) {2006, {4, 1, SUN, t}}

// A first year of 0 sends pickRule straight to the rule in kZones.
constexpr Exception kNoExceptions[] = {{0, kNone}};

// Zones 2, 4 and 32 have no older entry, so their 2006 rule also serves the years before 1987.
constexpr Exception kZone2Standard[] = {NA_2006_STANDARD(36000), {0, kNone}};
constexpr Exception kZone2Daylight[] = {NA_2006_DAYLIGHT(39600), {0, kNone}};
constexpr Exception kZone4Standard[] = {NA_2006_STANDARD(18000), {0, kNone}};
constexpr Exception kZone4Daylight[] = {NA_2006_DAYLIGHT(21600), {0, kNone}};
constexpr Exception kZone32Standard[] = {NA_2006_STANDARD(16200), {0, kNone}};
constexpr Exception kZone32Daylight[] = {NA_2006_DAYLIGHT(19800), {0, kNone}};

// A kNone entry switches daylight saving off for its year and the years before it. It has to stand
// at the same year in both lists of a zone, here 1919, or zoneRules would return one rule with a
// month and one without.
constexpr Exception kZone13Standard[] = {
    NA_2006_STANDARD(25200),         {1954, {9, LAST, SUN, 25200}}, {1936, {11, 15, 0, 25200}},
    {1935, {9, LAST, SUN, 25200}},   {1921, {10, LAST, SUN, 25200}}, {1919, kNone},
    {0, kNone}};
// An entry for a single year needs one below it to take over again: after 1975 and 1974, the 1973
// entry covers 1937 to 1973.
constexpr Exception kZone13Daylight[] = {
    NA_2006_DAYLIGHT(28800),       {1986, {4, LAST, SUN, 28800}}, {1975, {2, 23, 0, 28800}},
    {1974, {1, 6, 0, 28800}},      {1973, {4, LAST, SUN, 28800}}, {1936, {3, 1, 0, 28800}},
    {1935, {4, LAST, SUN, 28800}}, {1921, {3, LAST, SUN, 28800}}, {1920, {6, 13, 0, 28800}},
    {1919, kNone},                 {0, kNone}};

constexpr Exception kZone18Standard[] = {NA_2006_STANDARD(21600), {1954, {9, LAST, SUN, 21600}},
                                         {1920, {10, LAST, SUN, 21600}}, {1919, kNone}, {0, kNone}};
constexpr Exception kZone18Daylight[] = {
    NA_2006_DAYLIGHT(25200),  {1986, {4, LAST, SUN, 25200}}, {1975, {2, 23, 0, 25200}},
    {1974, {1, 6, 0, 25200}}, {1973, {4, LAST, SUN, 25200}}, {1920, {3, LAST, SUN, 25200}},
    {1919, kNone},            {0, kNone}};

constexpr Exception kZone30Standard[] = {NA_2006_STANDARD(28800), {1964, kNone}, {0, kNone}};
constexpr Exception kZone30Daylight[] = {
    NA_2006_DAYLIGHT(32400),  {1986, {4, LAST, SUN, 32400}}, {1975, {2, 23, 0, 32400}},
    {1974, {1, 6, 0, 32400}}, {1973, {4, LAST, SUN, 32400}}, {1964, kNone},
    {0, kNone}};

constexpr Exception kZone33Standard[] = {NA_2006_STANDARD(32400), {1961, {9, LAST, SUN, 32400}},
                                         {1949, kNone}, {0, kNone}};
constexpr Exception kZone33Daylight[] = {
    NA_2006_DAYLIGHT(36000),  {1986, {4, LAST, SUN, 36000}}, {1975, {2, 23, 0, 36000}},
    {1974, {1, 6, 0, 36000}}, {1973, {4, LAST, SUN, 36000}}, {1949, kNone},
    {0, kNone}};

#undef NA_2006_STANDARD
#undef NA_2006_DAYLIGHT

struct ZoneExceptions {
  const Exception* standard;
  const Exception* daylight;
};

// A zone with lists of its own needs a case here; without one its kZones rules would apply to old
// years as well.
ZoneExceptions exceptionsOf(TimeZoneCode zone) {
  switch (zone) {
    case 2: return {kZone2Standard, kZone2Daylight};
    case 4: return {kZone4Standard, kZone4Daylight};
    case 13: return {kZone13Standard, kZone13Daylight};
    case 18: return {kZone18Standard, kZone18Daylight};
    case 30: return {kZone30Standard, kZone30Daylight};
    case 32: return {kZone32Standard, kZone32Daylight};
    case 33: return {kZone33Standard, kZone33Daylight};
    default: return {kNoExceptions, kNoExceptions};
  }
}

// The entry with the smallest last year still at least `year`; the default
// when the year lies above the first entry.
RuleSpec pickRule(const Exception* list, const RuleSpec& fallback, int year) {
  // For zone 18's daylight list, 2010 lies above 2006 and takes the kZones rule. 1980 passes the
  // entries 2006 and 1986 and stops at 1975, which leaves the last Sunday of April. The loop
  // depends on the years falling.
  if (list[0].lastYear == 0 || year > list[0].lastYear) return fallback;
  const RuleSpec* chosen = &list[0].rule;
  for (const Exception* e = list; e->lastYear != 0 && e->lastYear >= year; ++e) chosen = &e->rule;
  return *chosen;
}

ZoneRule makeRule(int32_t offset, const RuleSpec& r) {
  return ZoneRule{offset, r.time, r.month, r.week, r.weekday};
}

// --- the machine's zone -------------------------------------------------

std::mutex machineMutex;
// This flag and machineRules are touched only while machineMutex is held.
bool machineCached = false;
ZoneRules machineRules{};

// Windows gives the time of a change on the clock that is being left, so timeBiasMinutes is the
// bias in force before it. With Bias 300, StandardBias 0 and DaylightBias -60, a return to
// standard time at 02:00 gives 60 * (240 + 120) = 21600, and a daylight start at 02:00 gives 60 *
// (300 + 120) = 25200, the same as zone 18.
ZoneRule machineRule(const SYSTEMTIME& date, int32_t offsetMinutes, int32_t timeBiasMinutes) {
  ZoneRule r{offsetMinutes * 60, 0, 0, 0, 0};
  if (date.wMonth == 0 || date.wMonth > 12) return r;
  r.month = static_cast<uint8_t>(date.wMonth);
  // wDay is the week number, 1 to 5, when wYear is 0, and otherwise a day of the month.
  r.week = static_cast<uint8_t>(std::clamp<int>(date.wDay, 1, 31));
  // Windows counts Sunday as 0; it becomes 7 here because weekday 0 marks a fixed date.
  r.weekday = date.wYear != 0 ? 0 : static_cast<uint8_t>(date.wDayOfWeek == 0 ? 7 : std::min<int>(date.wDayOfWeek, 7));
  if (r.weekday != 0 && r.week > 5) r.week = 5;
  r.transitionTime = date.wSecond + 60 * (timeBiasMinutes + date.wMinute + 60 * date.wHour);
  return r;
}

ZoneRules readMachineZone() {
  TIME_ZONE_INFORMATION tzi{};
  ZoneRules rules{};
  if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return rules;  // UTC
  rules.standard = machineRule(tzi.StandardDate, tzi.Bias + tzi.StandardBias,
                               tzi.Bias + tzi.StandardBias + tzi.DaylightBias);
  rules.daylight = machineRule(tzi.DaylightDate, tzi.Bias + tzi.DaylightBias, tzi.Bias);
  // Half a rule is no rule: keep standard time all year.
  if (rules.standard.month == 0 || rules.daylight.month == 0) {
    rules.standard.month = rules.daylight.month = 0;
    rules.standard.transitionTime = rules.daylight.transitionTime = 0;
  }
  return rules;
}

ZoneRules machineZone() {
  std::lock_guard<std::mutex> lock(machineMutex);
  if (!machineCached) {
    machineRules = readMachineZone();
    machineCached = true;
  }
  return machineRules;
}

enum class Kind { Standard, Daylight, Undecided };

// Leaves open the two months with a change, the last day of the month before and the first day of
// the month after, since a local date and the UTC date of a change can lie a day apart. With
// changes in March and November, 27 February is Standard, 28 February to 1 April is open, 2 April
// to 30 October is Daylight, 31 October to 1 December is open, and 2 December is Standard.
Kind decideByMonths(const ZoneRules& z, int month, int day) {
  const int s = z.standard.month, d = z.daylight.month;
  if (!z.observesDaylight()) return Kind::Standard;
  const int len = (month >= 1 && month <= 12) ? kFixedMonthLength[month - 1] : 31;
  if (s > d) {  // daylight inside the calendar year
    if (month < d - 1 || month > s + 1 || (month == d - 1 && day < len) || (month == s + 1 && day > 1))
      return Kind::Standard;
    if ((month > d + 1 && month < s - 1) || (month == d + 1 && day > 1) || (month == s - 1 && day < len))
      return Kind::Daylight;
  } else {  // daylight across the year end
    // In zone 31, with standard time from March and daylight time from October, January lands here
    // and June in the test below.
    if (month < s - 1 || month > d + 1 || (month == s - 1 && day < len) || (month == d + 1 && day > 1))
      return Kind::Daylight;
    if ((month > s + 1 && month < d - 1) || (month == s + 1 && day > 1) || (month == d - 1 && day < len))
      return Kind::Standard;
  }
  return Kind::Undecided;
}

// A slot of 0 means not worked out yet. Moments outside 1 to LAST_DATE_VALUE would read as empty
// or not fit a DateValue, so they are returned but not stored.
int64_t cachedMoment(const ZoneRule& rule, int year, DateValue* slot) {
  if (slot && *slot != 0) return *slot;
  const int64_t t = transitionMoment(rule, year);
  if (slot && t > 0 && t <= static_cast<int64_t>(LAST_DATE_VALUE)) *slot = static_cast<DateValue>(t);
  return t;
}

// The offset of an undecided day: `before(T)` says whether the moment lies
// before the transition T. The rules z are those of the machine zone's
// `generation` (0 for the other zones): the moments kept for another
// generation are worked out afresh.
template <class Before>
int32_t undecidedOffset(TimeZoneCode zone, const ZoneRules& z, uint32_t generation, int month, int year,
                        TransitionCache* cache, Before before) {
  // Both slots share one year, zone and generation, so a difference in one of these empties both.
  if (cache && (cache->year != year || cache->zone != zone || cache->generation != generation))
    cache->standardStart = cache->daylightStart = 0;
  const int s = z.standard.month;
  // Picks the change that the open day lies near. Before the start of standard time the daylight
  // offset still holds, and before the start of daylight time the standard one.
  const bool nearStandard = month == s - 1 || month == s || month == s + 1;
  int32_t result;
  if (nearStandard) {
    const int64_t t = cachedMoment(z.standard, year, cache ? &cache->standardStart : nullptr);
    result = before(t) ? z.daylight.utcOffset : z.standard.utcOffset;
  } else {
    const int64_t t = cachedMoment(z.daylight, year, cache ? &cache->daylightStart : nullptr);
    result = before(t) ? z.standard.utcOffset : z.daylight.utcOffset;
  }
  if (cache) {
    cache->zone = zone;
    cache->generation = generation;
    // The cache keeps the year in 16 bits; a larger one would be cut down and could later pass for
    // another year.
    if (year >= INT16_MIN && year <= INT16_MAX)
      cache->year = static_cast<int16_t>(year);
    else
      cache->standardStart = cache->daylightStart = 0;  // not kept
  }
  return result;
}

// Read before the rules: what is worked out from them belongs to it.
uint32_t generationOf(TimeZoneCode zone) { return zone == ZONE_MACHINE ? machineZoneGeneration() : 0; }

void utcFields(int64_t seconds, int& month, int& day, int& year) {
  const int64_t s = seconds - FIRST_SECONDS_VALUE;
  int64_t days = s / SECONDS_PER_DAY;
  // Division truncates towards zero, so moments before 1900 need one day less: s = -1 gives 0 and
  // then -1, the day before.
  if (s % SECONDS_PER_DAY < 0) --days;
  decomposeJulianDay(static_cast<int32_t>(JULIAN_DAY_1900 + days), month, day, year);
}

}  // namespace

// The year matters only for the table zones; the machine's current rules are used for whatever
// year is asked.
ZoneRules zoneRules(TimeZoneCode zone, int year) {
  if (zone == ZONE_MACHINE) {
    // The rules last read on this thread while the machine zone is unchanged
    // (the zone's lock is taken only when it changed).
    thread_local uint32_t seen = ~0u;
    // The start value of seen differs from the first generation, 0, so a thread's first call
    // fetches the rules.
    thread_local ZoneRules rules{};
    // Must be read before the rules. If the zone is cleared in between, new rules are kept under
    // the old number and merely fetched again; the other order could keep old rules under the new
    // number.
    const uint32_t generation = machineZoneGeneration();
    if (generation != seen) {
      rules = machineZone();
      seen = generation;
    }
    return rules;
  }
  // Keeps the index into kZones within its 50 entries.
  if (zone < 1 || zone > 50) zone = ZONE_EASTERN;
  const ZoneSpec& spec = kZones[zone - 1];
  const ZoneExceptions ex = exceptionsOf(zone);
  ZoneRules r;
  r.standard = makeRule(spec.standardOffset, pickRule(ex.standard, spec.standard, year));
  r.daylight = makeRule(spec.daylightOffset, pickRule(ex.daylight, spec.daylight, year));
  return r;
}

// Gives the UTC moment at which the rule takes effect in that year, in 64 bits because it may lie
// outside the range of a DateValue.
int64_t transitionMoment(const ZoneRule& rule, int year) {
  const int month = std::clamp<int>(rule.month, 1, 12);
  int day;
  if (rule.weekday == 0) {
    day = rule.week;
  } else {
    const int firstWeekday = weekdayOfJulianDay(julianDay(month, 1, year));
    // 1 March 2024 is a Friday (5), so for Sunday this is 1 + (7 - 5 + 7) % 7 = 3, and week 2 then
    // makes it 10 March.
    const int first = 1 + (rule.weekday - firstWeekday + 7) % 7;
    if (rule.week >= 5) {
      // October 2006 begins on a Sunday, so the day goes 1, 8, 15, 22, 29 and stops, as 36 is past
      // 31.
      day = first;
      while (day + 7 <= kFixedMonthLength[month - 1]) day += 7;
    } else {
      day = first + (std::max<int>(rule.week, 1) - 1) * 7;
    }
  }
  const int64_t days = static_cast<int64_t>(julianDay(month, day, year)) - JULIAN_DAY_1900;
  // A negative time reaches into the previous UTC day: -25200 in zone 14 is 17:00 on the day
  // before the rule's date.
  return FIRST_SECONDS_VALUE + days * SECONDS_PER_DAY + rule.transitionTime;
}

int32_t utcOffsetForLocal(TimeZoneCode zone, int64_t local, int month, int day, int year,
                          TransitionCache* cache) {
  if (zone == ZONE_NONE) return 0;
  const uint32_t generation = generationOf(zone);
  const ZoneRules z = zoneRules(zone, year);
  switch (decideByMonths(z, month, day)) {
    case Kind::Standard: return z.standard.utcOffset;
    case Kind::Daylight: return z.daylight.utcOffset;
    case Kind::Undecided: break;
  }
  // The smaller offset decides the local times that occur twice or not at all. In zone 18 the
  // autumn change is at 06:00 UTC: 01:30 occurs twice, gives 05:30 and takes the earlier, daylight
  // reading. The spring change is at 07:00 UTC: the skipped 02:30 gives 06:30 and still takes the
  // standard offset, while 03:00 gives 07:00 and takes the daylight one.
  const int32_t smaller = std::min(z.standard.utcOffset, z.daylight.utcOffset);
  return undecidedOffset(zone, z, generation, month, year, cache, [&](int64_t t) { return local + smaller < t; });
}

// A UTC moment is never ambiguous, so it is compared with the change directly; month, day and year
// are those of the UTC date, not the local one.
int32_t utcOffsetForUtc(TimeZoneCode zone, int64_t utc, TransitionCache* cache) {
  if (zone == ZONE_NONE) return 0;
  int month, day, year;
  utcFields(utc, month, day, year);
  const uint32_t generation = generationOf(zone);
  const ZoneRules z = zoneRules(zone, year);
  switch (decideByMonths(z, month, day)) {
    case Kind::Standard: return z.standard.utcOffset;
    case Kind::Daylight: return z.daylight.utcOffset;
    case Kind::Undecided: break;
  }
  return undecidedOffset(zone, z, generation, month, year, cache, [&](int64_t t) { return utc < t; });
}

// The moment passed in must be the first second of the local day, because the last second is
// reckoned from it. When the result is false the offset stays 0 and says nothing about the day.
bool utcOffsetSteadyOnLocalDay(TimeZoneCode zone, int64_t local, int month, int day, int year, int32_t* offset) {
  *offset = 0;
  if (zone == ZONE_NONE) return true;
  const ZoneRules z = zoneRules(zone, year);
  if (decideByMonths(z, month, day) == Kind::Undecided) {
    // As utcOffsetForLocal decides: on which side of the year's transition
    // local + smaller lies, the same from the first to the last second.
    const int sm = z.standard.month;
    // Must choose the change the same way as undecidedOffset, or the answer would not fit the
    // offset returned below. In zone 18 on 10 March 2024 the first second gives 04:00 UTC, before
    // the change at 07:00, and the last gives 03:59:59 on the next day, after it, so the day is
    // not steady.
    const bool nearStandard = month == sm - 1 || month == sm || month == sm + 1;
    const int64_t t = transitionMoment(nearStandard ? z.standard : z.daylight, year);
    const int32_t smaller = std::min(z.standard.utcOffset, z.daylight.utcOffset);
    if ((local + smaller < t) != (local + SECONDS_PER_DAY - 1 + smaller < t)) return false;
  }
  *offset = utcOffsetForLocal(zone, local, month, day, year, nullptr);
  return true;
}

// Both ends of the span are included, and the work grows with its length, one pass per UTC day.
// The out parameter may be null, and it is left at 0 when the offset changes.
bool utcOffsetSteady(TimeZoneCode zone, int64_t from, int64_t to, int32_t* steady) {
  if (steady) *steady = 0;
  if (zone == ZONE_NONE) return true;
  if (to <= from) {
    if (steady) *steady = utcOffsetForUtc(zone, from, nullptr);
    return true;
  }
  // Within one UTC day the offset depends only on which side of that
  // year's transition a moment lies (see utcOffsetForUtc).
  bool first = true;
  int32_t offset = 0;
  for (int64_t p = from; p <= to;) {
    const int64_t s = p - FIRST_SECONDS_VALUE;
    // Rounds down to the start of the UTC day, before 1900 as well; q is then the last second of
    // that day or of the span.
    const int64_t dayStart = FIRST_SECONDS_VALUE + (s / SECONDS_PER_DAY - (s % SECONDS_PER_DAY < 0)) * SECONDS_PER_DAY;
    const int64_t q = std::min<int64_t>(to, dayStart + SECONDS_PER_DAY - 1);
    int month, day, year;
    utcFields(p, month, day, year);
    const ZoneRules z = zoneRules(zone, year);
    if (decideByMonths(z, month, day) == Kind::Undecided) {
      const int sm = z.standard.month;
      const bool nearStandard = month == sm - 1 || month == sm || month == sm + 1;
      const int64_t t = transitionMoment(nearStandard ? z.standard : z.daylight, year);
      // Finds a change after p and up to q; one exactly at p leaves this piece steady.
      if ((p < t) != (q < t)) return false;
    }
    const int32_t o = utcOffsetForUtc(zone, p, nullptr);
    // Needed for changes at 00:00 UTC, such as zone 19's in May: each day is steady in itself, and
    // only the comparison with the day before shows the change.
    if (!first && o != offset) return false;
    first = false;
    offset = o;
    p = q + 1;
  }
  if (steady) *steady = offset;
  return true;
}

// The flag is cleared and the number raised under one lock, so a thread that sees the new number
// finds the flag cleared, or the rules already read again, when it enters machineZone.
void clearMachineZoneCache() {
  std::lock_guard<std::mutex> lock(machineMutex);
  machineCached = false;
  timezones_detail::machineGeneration.fetch_add(1, std::memory_order_release);
}


