#include "calendar/barcache.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "calendar/sessionrules.h"
#include "calendar/sessionwalk.h"
#include "calendar/singlesession.h"
#include "calendar/timeofday.h"
#include "calendar/timezones.h"
#include "rt/session/sessioninfo.h"

using barcache::BarCall;
using sessionwalk::Calendar;
using sessionwalk::Occurrence;
using sessionwalk::Position;
using singlesession::Engine;

namespace {

// --- the quick answer -------------------------------------------------------------------

constexpr uint32_t kQuickWindowBytes = 40;  // four holiday entries

// The session of the last answer and the rules it was found under. The
// session is one every moment of which the full computation finds as the
// session holding it; [start, end) is empty when there is none.
struct Quick {
  int64_t bar = 0, barEnd = 0;  // the last answer's bar
  int64_t k = 0;                // its number in the session
  int64_t start = 0, end = 0;   // the session
  int64_t bars = 0, b = 0;      // its bar count, seconds per bar
  const HOLIDAYS_INFO* holidays = nullptr;
  int32_t barWeight = 0;
  uint32_t holidayHeader = 0;  // the list's four header bytes
  TimeZoneCode zone = 0;
  bool machineZone = false;
  uint32_t generation = 0;  // machineZoneGeneration() of the machine's zone
  // The holiday entries the session depends on: bytes [windowFrom,
  // windowFrom + windowBytes) of the entry array, as they were.
  uint32_t windowFrom = 0, windowBytes = 0;
  unsigned char window[kQuickWindowBytes] = {};
  // Bars counted between two moments of the session are their bars'
  // difference, as the engine (1) or the walker (2) counts them; 0: neither.
  int8_t countBy = 0;
  SESSION_INFO record{};

  static uint64_t word(const void* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  // The record byte for byte, eight at a time (the last word overlapping):
  // a call of memcmp costs more than the rest of a quick step.
  bool sameRecord(const SESSION_INFO* s) const {
    static_assert(sizeof record >= 32 && sizeof record <= 40);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(s);
    const unsigned char* r = reinterpret_cast<const unsigned char*>(&record);
    constexpr size_t last = sizeof record - 8;
    const uint64_t diff = (word(a) ^ word(r)) | (word(a + 8) ^ word(r + 8)) | (word(a + 16) ^ word(r + 16)) |
                          (word(a + 24) ^ word(r + 24)) | (word(a + last) ^ word(r + last));
    return diff == 0;
  }

  bool sameRules(const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw, TimeZoneCode z) const {
    if (h != holidays || bw != barWeight || z != zone || !sameRecord(s)) return false;
    if (h) {
      uint32_t header;
      std::memcpy(&header, h, sizeof header);
      if (header != holidayHeader) return false;
    }
    return !machineZone || generation == machineZoneGeneration();
  }

  // The entries the session depends on are as they were (at most 40 bytes,
  // compared eight at a time, the last word overlapping).
  bool windowHolds() const {
    const uint32_t n = windowBytes;
    if (n == 0) return true;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(holidayEntries(holidays)) + windowFrom;
    uint64_t diff = (word(a) ^ word(window)) | (word(a + n - 8) ^ word(window + n - 8));
    if (n > 16) diff |= word(a + 8) ^ word(window + 8);
    if (n > 24) diff |= word(a + 16) ^ word(window + 16);
    if (n > 32) diff |= word(a + 24) ^ word(window + 24);
    return diff == 0;
  }

  void moveTo(int64_t newK) {
    k = newK;
    bar = start + newK * b;
    barEnd = std::min(bar + b, end);
  }

  // The bar of v in the session, or -1 when the session does not hold it.
  int64_t barOf(int64_t v) const {
    if (v >= bar && v < barEnd) return k;
    if (v >= start && v < end) return (v - start) / b;
    return -1;
  }
};

struct ThreadQuick {
  Quick* step = nullptr;     // of the last bar step
  Quick* seconds = nullptr;  // of the last bar second
  uint64_t answers = 0;
};

constinit thread_local ThreadQuick tQuick;

bool inRange(int64_t t) { return t >= FIRST_SECONDS_VALUE && t <= static_cast<int64_t>(LAST_DATE_VALUE); }
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int32_t clampCount(int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)); }

int32_t keyOfDay(int32_t julian) {
  int m, d, y;
  decomposeJulianDay(julian, m, d, y);
  return holidayDateKey(m, d, y);
}

int lowerBound(const HOLIDAY_ENTRY* e, int n, int32_t key) { return holidayLowerBound(e, n, key); }

// The entries dated on the local days [fromDay, toDay], with one neighbour
// on each side: [lo, hi) of the list. While they stay as they are (and the
// list stays sorted and as long), every look-up of those days finds what
// it found.
void entriesAround(const HOLIDAYS_INFO* h, int32_t fromDay, int32_t toDay, int& lo, int& hi) {
  lo = hi = 0;
  if (!h || h->sNumHolidays <= 0) return;
  const HOLIDAY_ENTRY* e = holidayEntries(h);
  const int n = h->sNumHolidays;
  lo = std::max(0, lowerBound(e, n, keyOfDay(fromDay)) - 1);
  hi = std::min(n, lowerBound(e, n, keyOfDay(toDay) + 1) + 1);
}

// The same for days inside those of another such window [wlo, whi): the
// searches need only look there.
void entriesWithin(const HOLIDAYS_INFO* h, int wlo, int whi, int32_t fromDay, int32_t toDay, int& lo, int& hi) {
  lo = hi = 0;
  if (!h || h->sNumHolidays <= 0) return;
  const HOLIDAY_ENTRY* e = holidayEntries(h) + wlo;
  lo = std::max(0, wlo + lowerBound(e, whi - wlo, keyOfDay(fromDay)) - 1);
  hi = std::min(int(h->sNumHolidays), wlo + lowerBound(e, whi - wlo, keyOfDay(toDay) + 1) + 1);
}

// No entry of the list is dated from one local day to another (inclusive).
bool noEntriesBetween(const HOLIDAYS_INFO* h, int32_t fromDay, int32_t toDay) {
  if (!h || h->sNumHolidays <= 0) return true;
  const HOLIDAY_ENTRY* e = holidayEntries(h);
  const int j = lowerBound(e, h->sNumHolidays, keyOfDay(fromDay));
  return j >= h->sNumHolidays || holidayEntryKey(e[j]) > keyOfDay(toDay);
}

bool sorted(const HOLIDAYS_INFO* h) {
  if (!h || h->sNumHolidays < 2) return true;
  const HOLIDAY_ENTRY* e = holidayEntries(h);
  for (int i = 1; i < h->sNumHolidays; ++i)
    if (holidayEntryKey(e[i]) < holidayEntryKey(e[i - 1])) return false;
  return true;
}

// The local day of a moment under a zone offset (seconds added to local
// time to give UTC).
int32_t localDayAt(int64_t t, int32_t offset) {
  return static_cast<int32_t>(JULIAN_DAY_1900 + floorDiv(t - offset - FIRST_SECONDS_VALUE, SECONDS_PER_DAY));
}

// The local day of a moment in range, as Date::getDate finds it.
int32_t localDayOf(int64_t t, TimeZoneCode zone) {
  const int64_t local = dateconv::localSeconds(static_cast<DateValue>(t), zone, nullptr);
  return static_cast<int32_t>(JULIAN_DAY_1900 + floorDiv(local - FIRST_SECONDS_VALUE, SECONDS_PER_DAY));
}

// The entries of every kept day, compared before the kept days are used
// beyond the quick answer's session.
constexpr int kWindowEntries = 32;

struct HolidayWindow {
  int lo = 0, hi = 0;
  int32_t fromDay = 0, toDay = -1;  // the days covered
  HOLIDAY_ENTRY saved[kWindowEntries];

  bool unchanged(const HOLIDAYS_INFO* h) const {
    return hi <= lo || std::memcmp(holidayEntries(h) + lo, saved, sizeof(HOLIDAY_ENTRY) * size_t(hi - lo)) == 0;
  }

  void clear() {
    lo = hi = 0;
    fromDay = 0;
    toDay = -1;
  }

  // Covers the local days [fromDay, toDay]; false when too many entries lie there.
  bool cover(const HOLIDAYS_INFO* h, int32_t fromDay, int32_t toDay) {
    int a, b;
    entriesAround(h, fromDay, toDay, a, b);
    clear();
    if (b - a > kWindowEntries) return false;
    if (b > a) std::memcpy(saved, holidayEntries(h) + a, sizeof(HOLIDAY_ENTRY) * size_t(b - a));
    lo = a;
    hi = b;
    this->fromDay = fromDay;
    this->toDay = toDay;
    return true;
  }

  // The entries around days inside the covered ones (the kept days hold).
  bool around(const HOLIDAYS_INFO* h, int32_t from, int32_t to, int& a, int& b) const {
    if (from < fromDay || to > toDay) return false;
    entriesWithin(h, lo, hi, from, to, a, b);
    return true;
  }
};

// --- what both kinds of grid share ---------------------------------------------------

// The rules (in the quick answer's record) and the quick answer's session.
struct GridBase {
  Quick q;
  bool set = false;          // q holds rules
  bool kept = false;         // they are cached
  bool engineSteps = false;  // their bar steps go to the single-session engine
  uint64_t used = 0;

  bool same(const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw, TimeZoneCode z) const {
    return set && q.sameRules(s, h, bw, z);
  }

  void take(const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw, TimeZoneCode z) {
    q = Quick{};
    q.generation = machineZoneGeneration();  // read before anything is worked out under the rules
    q.machineZone = z == ZONE_MACHINE;
    q.record = *s;
    q.holidays = h;
    if (h) std::memcpy(&q.holidayHeader, h, sizeof q.holidayHeader);
    q.barWeight = bw;
    q.zone = z;
    set = true;
    kept = sorted(h);
    engineSteps = singlesession::holds(s) && (!h || h->bAreAllHolidaysFull);
  }

  void dropSession() { q.start = q.end = q.bar = q.barEnd = 0; }

  // Offers a clean session to the quick answer, on bar k: its entries are
  // those dated on the local days [fromDay, toDay] (found inside the kept
  // days' window when they lie there). False when they are too many to
  // compare quickly.
  bool offer(const HolidayWindow& keptDays, int64_t start, int64_t end, int64_t bars, int64_t k, int32_t fromDay,
             int32_t toDay) {
    if (start != q.start || end != q.end) {
      dropSession();
      int lo, hi;
      if (!keptDays.around(q.holidays, fromDay, toDay, lo, hi)) entriesAround(q.holidays, fromDay, toDay, lo, hi);
      const uint32_t bytes = uint32_t(sizeof(HOLIDAY_ENTRY)) * uint32_t(hi - lo);
      if (bytes > kQuickWindowBytes) return false;
      q.windowFrom = uint32_t(sizeof(HOLIDAY_ENTRY)) * uint32_t(lo);
      q.windowBytes = bytes;
      if (bytes) {
        const unsigned char* entries = reinterpret_cast<const unsigned char*>(holidayEntries(q.holidays));
        std::memcpy(q.window, entries + q.windowFrom, bytes);
      }
      q.start = start;
      q.end = end;
      q.bars = bars;
    }
    q.moveTo(k);
    return true;
  }

  // The quick answer's session holds t and its entries are as they were.
  bool sessionHolds(int64_t t) const { return t >= q.start && t < q.end && q.windowHolds(); }
};

// --- the session walker's days -------------------------------------------------------

constexpr int kGroups = 12;  // calendar days of occurrences kept

struct WalkerGrid : GridBase {
  std::optional<Calendar> cal;
  int64_t weekBars = 0;
  int searchPositions = 0;
  bool countsHere = false;  // its rules' bar counts go to the walker
  int32_t firstDay = 0;
  int groups = 0;
  Occurrence occ[kGroups * 4];
  int8_t clean[kGroups * 4];  // -1 not yet known
  HolidayWindow window;
  int offered = -1;  // the index of the quick answer's occurrence

  void forget() {
    groups = 0;
    offered = -1;
    dropSession();
    window.clear();
  }

  // The kept days still hold (else they are forgotten).
  void check() {
    if (q.holidays && groups && !window.unchanged(q.holidays)) forget();
  }

  void make(const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw, TimeZoneCode z) {
    take(s, h, bw, z);
    forget();
    cal.reset();
    if (!kept) return;
    cal.emplace(&q.record, h, bw, z);
    if (!cal->usable()) {
      kept = false;
      return;
    }
    q.b = cal->barSeconds();
    countsHere = !singlesession::holds(s);
    weekBars = cal->weekBars();
    searchPositions = 4 * cal->searchGroups();
  }

  void computeGroup(int i, int32_t day) {
    for (int slot = 0; slot < 4; ++slot) {
      occ[i * 4 + slot] = cal->at({day, slot});
      clean[i * 4 + slot] = -1;
    }
  }

  bool recover() {
    if (window.cover(q.holidays, firstDay, firstDay + groups)) return true;
    forget();
    return false;
  }

  // The groups [day - 1, day + 1].
  bool reset(int32_t day) {
    forget();
    firstDay = day - 1;
    groups = 3;
    for (int i = 0; i < 3; ++i) computeGroup(i, firstDay + i);
    return recover();
  }

  void unoffer() {
    offered = -1;
    dropSession();
  }

  // The index of a position, adding its group when it lies next to the kept
  // ones (the farthest group gives way); -1 when it cannot.
  int indexOf(Position p) {
    if (groups == 0) return -1;
    if (p.day >= firstDay && p.day < firstDay + groups) return (p.day - firstDay) * 4 + p.slot;
    if (p.day == firstDay + groups) {
      if (groups == kGroups) {
        std::memmove(occ, occ + 4, sizeof(Occurrence) * 4 * (kGroups - 1));
        std::memmove(clean, clean + 4, 4 * (kGroups - 1));
        ++firstDay;
        --groups;
        if (offered >= 0 && (offered -= 4) < 0) unoffer();
      }
      computeGroup(groups, p.day);
      ++groups;
    } else if (p.day == firstDay - 1) {
      if (groups == kGroups) --groups;
      std::memmove(occ + 4, occ, sizeof(Occurrence) * 4 * size_t(groups));
      std::memmove(clean + 4, clean, 4 * size_t(groups));
      computeGroup(0, p.day);
      --firstDay;
      ++groups;
      if (offered >= 0 && (offered += 4) >= groups * 4) unoffer();
    } else {
      return -1;
    }
    if (!recover()) return -1;
    return (p.day - firstDay) * 4 + p.slot;
  }

  // Every moment of the occurrence finds it as the one holding it: the
  // zone's offset stays the same through it, its local days are the ones
  // the walker searches from, and no other trading occurrence overlaps it.
  bool cleanAt(Position p) {
    int i = indexOf(p);
    if (i < 0) return false;
    if (clean[i] >= 0) return clean[i] == 1;
    const Occurrence o = occ[i];
    int32_t offset = 0;
    bool ok = o.trades && o.end > o.start && inRange(o.start) && inRange(o.end - 1) &&
              indexOf({o.pos.day + 1, 0}) >= 0 && indexOf({o.pos.day - 1, 0}) >= 0 &&
              utcOffsetSteady(q.zone, o.start, o.end - 1, &offset);
    if (ok) {  // the walker's local days (Calendar::localDay) under the one offset
      const int32_t a = localDayAt(o.start, offset), z = localDayAt(o.end - 1, offset);
      ok = a >= o.pos.day && a <= o.pos.day + 1 && z >= o.pos.day && z <= o.pos.day + 1;
    }
    for (int32_t day = o.pos.day - 1; ok && day <= o.pos.day + 1; ++day) {
      const int base = (day - firstDay) * 4;
      for (int slot = 0; slot < 4 && ok; ++slot) {
        const Occurrence& x = occ[base + slot];
        if (x.trades && !(x.pos == o.pos) && x.start < o.end && o.start < x.end) ok = false;
      }
    }
    i = indexOf(p);
    if (i < 0) return false;
    clean[i] = ok ? 1 : 0;
    return ok;
  }

  // Offers the clean occurrence at index i, on bar k. Whether it is clean
  // depends on the groups around it, so on the entries dated from the day
  // before it to the day after the next.
  void offerAt(int i, int64_t k) {
    const Occurrence& o = occ[i];
    if (offer(window, o.start, o.end, o.bars, k, o.pos.day - 1, o.pos.day + 2)) {
      offered = i;
      q.countBy = countsHere ? 2 : 0;
    } else {
      unoffer();
    }
  }

  // The index of the clean trading occurrence holding t, and t's bar in it.
  bool locate(int64_t t, int& i, int64_t& k) {
    if (offered >= 0 && sessionHolds(t)) {
      i = offered;
      k = q.barOf(t);
      if (k != q.k) q.moveTo(k);
      return true;
    }
    check();
    Position found{};
    bool inKept = false;
    for (int j = 0; j < groups * 4; ++j) {
      const Occurrence& x = occ[j];
      if (x.trades && x.start <= t && t < x.end) {
        found = x.pos;
        inKept = true;
        break;
      }
    }
    if (!inKept) {
      Occurrence h;
      if (!cal->holding(t, true, h) || !reset(h.pos.day)) return false;
      found = h.pos;
    }
    if (!cleanAt(found)) return false;
    i = indexOf(found);
    k = (t - occ[i].start) / q.b;
    offerAt(i, k);
    return true;
  }

  // Calendar::nextTrading and prevTrading over the kept days.
  bool nextTrading(const Occurrence& from, Occurrence& out) {
    Position p = Calendar::next(from.pos);
    for (int k = searchPositions; k > 0; --k, p = Calendar::next(p)) {
      const int i = indexOf(p);
      if (i < 0) return false;
      const Occurrence& o = occ[i];
      if (o.start > sessionwalk::kLastMoment) return false;
      if (o.trades) {
        out = o;
        return true;
      }
    }
    return false;
  }

  bool prevTrading(const Occurrence& from, Occurrence& out) {
    Position p = Calendar::prev(from.pos);
    for (int k = searchPositions; k > 0; --k, p = Calendar::prev(p)) {
      const int i = indexOf(p);
      if (i < 0) return false;
      const Occurrence& o = occ[i];
      if (o.start < sessionwalk::kFirstMoment) return false;
      if (o.trades) {
        out = o;
        return true;
      }
    }
    return false;
  }

  // Calendar::step from the first second of t's bar, without the jumps
  // over quiet weeks (steps that long are left to the walker).
  bool step(int64_t t, int64_t n, int64_t& out) {
    int i;
    int64_t k;
    if (!locate(t, i, k)) return false;
    if (i == offered && k + n >= 0 && k + n < q.bars) {
      q.moveTo(k + n);
      out = q.bar;
      return true;
    }
    check();
    if (groups == 0) return false;
    Occurrence o = occ[i];
    if (n >= 0) {
      int64_t r = n;
      for (;;) {
        if (k + r < o.bars) {
          k += r;
          break;
        }
        r -= o.bars - k;
        k = 0;
        Occurrence nx;
        if (!nextTrading(o, nx)) return false;
        o = nx;
        if (r >= weekBars) return false;
      }
    } else {
      int64_t r = -n;
      for (;;) {
        if (r <= k) {
          k -= r;
          break;
        }
        r -= k;
        k = 0;
        if (r >= weekBars) return false;
        Occurrence pv;
        if (!prevTrading(o, pv)) return false;
        o = pv;
        r -= 1;
        k = o.bars - 1;
      }
    }
    out = o.start + k * q.b;
    if (!inRange(out)) return false;
    if (cleanAt(o.pos))
      offerAt(indexOf(o.pos), k);
    else
      unoffer();
    return true;
  }

  // Calendar::count between the bars of a and b (a before b), without the
  // jumps over quiet weeks.
  bool count(const Occurrence& A, int64_t ka, const Occurrence& B, int64_t kb, int64_t& out) {
    if (A.pos == B.pos) {
      out = kb - ka;
      return true;
    }
    if (B.pos < A.pos) return false;
    int64_t total = A.bars - ka;
    Occurrence o;
    if (!nextTrading(A, o)) return false;
    for (;;) {
      if (o.pos == B.pos) {
        out = total + kb;
        return true;
      }
      if (B.pos < o.pos) return false;
      const int64_t limit = (static_cast<int64_t>(B.pos.day) - o.pos.day - (o.pos.slot <= B.pos.slot ? 0 : 1)) / 7;
      if (limit > 0) return false;
      total += o.bars;
      Occurrence nx;
      if (!nextTrading(o, nx)) return false;
      o = nx;
    }
  }
};

// --- the single-session engine's days -----------------------------------------------

constexpr int kDays = 16;
constexpr int8_t kUnknown = -1, kNone = -2;

struct EngineDay {
  int32_t julian = 0;  // the local day
  int64_t open = 0, close = 0, bars = 0;
  bool clean = false;    // every moment in [open, close) lies on this local day, one offset throughout
  bool regular = false;  // clean, the clock shows the open at open, and a full day of bars
  bool noEntries = false;
  int8_t next = kUnknown, prev = kUnknown;
  bool nextQuiet = false;  // no holiday entry from this day to the next
};

struct EngineGrid : GridBase {
  std::optional<Engine> engine;
  int64_t perDay = 0, openClock = 0;
  EngineDay days[kDays];
  int dayCount = 0;
  int32_t dayLo = 0, dayHi = 0;
  HolidayWindow window;
  int offered = -1;  // the quick answer's day

  void forget() {
    dayCount = 0;
    offered = -1;
    dropSession();
    window.clear();
  }

  // The kept days still hold (else they are forgotten).
  void check() {
    if (q.holidays && dayCount && !window.unchanged(q.holidays)) forget();
  }

  void make(const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw, TimeZoneCode z) {
    take(s, h, bw, z);
    forget();
    engine.reset();
    if (!kept) return;
    const Time open = singlesession::openOf(&q.record), close = singlesession::closingMinuteOf(&q.record);
    engine.emplace(bw, &open, &close, sessionMask(&q.record, 0), h, z);
    if (!engine->ok()) {
      kept = false;
      return;
    }
    q.b = engine->barSeconds();
    perDay = engine->perDay();
    openClock = open.hour() * 3600 + open.minute() * 60;
  }

  // The day of a Date on a valid day, found or added; -1 when it cannot be kept.
  int dayOf(const Date& x) {
    if (!inRange(x.value)) return -1;
    const int32_t julian = localDayOf(x.value, q.zone);
    for (int i = 0; i < dayCount; ++i)
      if (days[i].julian == julian) return i;
    if (dayCount == kDays) return -1;
    const int32_t lo = dayCount ? std::min(dayLo, julian) : julian, hi = dayCount ? std::max(dayHi, julian) : julian;
    if (!window.cover(q.holidays, lo, hi)) {
      forget();
      return -1;
    }
    dayLo = lo;
    dayHi = hi;
    EngineDay& d = days[dayCount];
    d = EngineDay{};
    d.julian = julian;
    engine->bounds(x, d.open, d.close);
    d.bars = (d.close - d.open + q.b - 1) / q.b;
    int32_t offset = 0;
    d.clean = d.close > d.open && inRange(d.open) && inRange(d.close - 1) &&
              utcOffsetSteady(q.zone, d.open, d.close - 1, &offset) && localDayAt(d.open, offset) == julian &&
              localDayAt(d.close - 1, offset) == julian;
    const int64_t dayStart = FIRST_SECONDS_VALUE + int64_t(julian - JULIAN_DAY_1900) * SECONDS_PER_DAY;
    d.regular = d.clean && d.bars == perDay && d.open - offset - dayStart == openClock;
    d.noEntries = noEntriesBetween(q.holidays, julian, julian);
    return dayCount++;
  }

  // The day Engine::onToValidDay reaches from a day's open (Date fields
  // other than the value from proto); kNone when it fails or its open
  // would not lie on that day.
  int next(int i, const Date& proto) {
    if (days[i].next != kUnknown) return days[i].next;
    Date x(proto);
    x.value = static_cast<DateValue>(days[i].open);
    x.valid = 1;
    int j = kNone;
    if (engine->nextValidDay(x)) {
      j = dayOf(x);
      if (j < 0) return kUnknown;
      if (!inRange(days[j].open) || localDayOf(days[j].open, q.zone) != days[j].julian) j = kNone;
    }
    days[i].next = static_cast<int8_t>(j);
    if (j >= 0) days[i].nextQuiet = noEntriesBetween(q.holidays, days[i].julian, days[j].julian);
    return j;
  }

  // The day Engine::backToValidDay reaches from a day's open.
  int prev(int i, const Date& proto) {
    if (days[i].prev != kUnknown) return days[i].prev;
    Date x(proto);
    x.value = static_cast<DateValue>(days[i].open);
    x.valid = 1;
    int j = kNone;
    if (engine->backToValidDay(x, true)) {
      j = dayOf(x);
      if (j < 0) return kUnknown;
      if (!inRange(days[j].open) || localDayOf(days[j].open, q.zone) != days[j].julian) j = kNone;
    }
    days[i].prev = static_cast<int8_t>(j);
    return j;
  }

  void offerAt(int i, int64_t k) {
    const EngineDay& d = days[i];
    if (d.clean && offer(window, d.open, d.close, d.bars, k, d.julian, d.julian)) {
      offered = i;
      q.countBy = d.noEntries ? 1 : 0;
    } else {
      offered = -1;
      dropSession();
    }
  }

  // The clean day holding t within its session and t's bar there (the
  // engine's align); room is kept for the days a step may add. Without
  // mayForget the days kept stay and t's day is added to them.
  bool locate(const Date& proto, int64_t t, int& i, int64_t& k, bool mayForget = true) {
    if (offered >= 0 && dayCount <= kDays - 6 && sessionHolds(t)) {
      i = offered;
      k = q.barOf(t);
      if (k != q.k) q.moveTo(k);
      return true;
    }
    check();
    for (int j = 0; j < dayCount; ++j) {
      const EngineDay& d = days[j];
      if (d.clean && t >= d.open && t < d.close) {
        i = j;
        k = (t - d.open) / q.b;
        if (dayCount <= kDays - 6 || !mayForget) {
          offerAt(i, k);
          return true;
        }
        break;
      }
    }
    if (!inRange(t)) return false;
    Date x(proto);
    x.value = static_cast<DateValue>(t);
    if (!engine->validDay(x)) return false;
    if (mayForget) forget();
    i = dayOf(x);
    if (i < 0 || !days[i].clean || t < days[i].open || t >= days[i].close) return false;
    k = (t - days[i].open) / q.b;
    offerAt(i, k);
    return true;
  }

  // Engine::step from t's bar.
  bool step(Date& d, int64_t n, int64_t& out) {
    int i;
    int64_t k;
    if (!locate(d, d.value, i, k)) return false;
    if (i == offered && k + n >= 0 && k + n < q.bars) {
      q.moveTo(k + n);
      out = q.bar;
      return true;
    }
    int land = i;
    int64_t landK = 0;
    if (n > 0) {
      const int64_t left = days[i].bars - 1 - k;
      if (n <= left) {
        landK = k + n;
      } else {
        check();
        if (dayCount == 0 || d.valid == 0 || !inRange(days[i].open)) return false;
        int64_t r = n - left;
        int j = next(i, d);
        if (j < 0) return false;
        if (--r == 0) {
          land = j;
        } else {
          if (r / perDay >= 1) return false;
          bool found = false;
          for (int guard = 4; guard > 0 && !found; --guard) {
            const int64_t p = days[j].bars;
            if (r < p) {
              land = j;
              landK = r;
              found = true;
            } else {
              r -= p;
              j = next(j, d);
              if (j < 0) return false;
            }
          }
          if (!found) return false;
        }
      }
    } else {
      const int64_t c = -n, left = k;
      if (c <= left) {
        landK = k - c;
      } else {
        check();
        if (dayCount == 0 || d.valid == 0 || !inRange(days[i].open)) return false;
        int64_t r = c - left;
        if (r / perDay >= 1) return false;
        int cur = i;
        bool found = false;
        for (int guard = 4; guard > 0 && !found; --guard) {
          if (r == 0) {
            land = cur;
            found = true;
            break;
          }
          const int p = prev(cur, d);
          if (p < 0) return false;
          const int64_t bars = days[p].bars;
          if (r <= bars) {
            land = p;
            landK = bars - r;
            found = true;
          } else {
            r -= bars;
            if (!inRange(days[p].open)) return false;
            cur = p;
          }
        }
        if (!found) return false;
      }
    }
    out = days[land].open + landK * q.b;
    if (!inRange(out)) return false;
    offerAt(land, landK);
    return true;
  }

  // Engine::between for two bars of one day, or of a day and the next when
  // both are regular and no holiday entry lies between: the estimate the
  // engine starts from is then exact.
  bool count(const Date& a, const Date& o, int32_t& out) {
    check();
    int ia, io;
    int64_t ka, ko;
    if (!locate(a, a.value, ia, ka) || !locate(a, o.value, io, ko, false)) return false;
    if (!days[ia].noEntries || !days[io].noEntries) return false;
    const int64_t va = days[ia].open + ka * q.b, vo = days[io].open + ko * q.b;
    if (va == vo) {
      out = 0;
      return true;
    }
    if (ia == io) {
      out = clampCount(ko - ka);
      return true;
    }
    const bool otherLater = vo > va;
    const int e = otherLater ? ia : io, l = otherLater ? io : ia;
    const int64_t ke = otherLater ? ka : ko, kl = otherLater ? ko : ka;
    if (!days[e].regular || !days[l].regular || a.valid == 0 || o.valid == 0) return false;
    if (next(e, a) != l || !days[e].nextQuiet) return false;
    const int64_t n = perDay - ke + kl;
    out = clampCount(otherLater ? n : -n);
    return true;
  }
};

// --- per thread ------------------------------------------------------------------------

struct ThreadCaches {
  EngineGrid engines[2];
  WalkerGrid walkers[2];
  uint64_t clock = 0;
};

thread_local ThreadCaches* tCaches = nullptr;
thread_local bool tOff = false;

void dropCaches() {
  tQuick.step = tQuick.seconds = nullptr;
  delete tCaches;
  tCaches = nullptr;
}

// Gives the caches back when the thread ends; steps after that (static
// destructors at exit) compute in full.
struct Owner {
  ~Owner() {
    dropCaches();
    tOff = true;
  }
};

__attribute__((noinline)) ThreadCaches* makeCaches() {
  static thread_local Owner owner;
  (void)owner;
  tCaches = new ThreadCaches();
  return tCaches;
}

ThreadCaches* caches() {
  if (ThreadCaches* c = tCaches) return c;
  return tOff ? nullptr : makeCaches();
}

// The grid of the rules (kept or not); null when none holds them.
template <class Grid>
Grid* find(ThreadCaches& c, Grid (&pool)[2], const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw,
           TimeZoneCode z) {
  for (Grid& g : pool) {
    if (!g.same(s, h, bw, z)) continue;
    g.used = ++c.clock;
    return &g;
  }
  return nullptr;
}

// The least recently used grid, made for the rules.
template <class Grid>
Grid* make(ThreadCaches& c, Grid (&pool)[2], const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw,
           TimeZoneCode z) {
  Grid& g = pool[0].used <= pool[1].used ? pool[0] : pool[1];
  if (tQuick.step == &g.q) tQuick.step = nullptr;
  if (tQuick.seconds == &g.q) tQuick.seconds = nullptr;
  g.make(s, h, bw, z);
  g.used = ++c.clock;
  return &g;
}

// The kept grid of the rules, made when none holds them; null when they are not kept.
template <class Grid>
Grid* gridFor(ThreadCaches& c, Grid (&pool)[2], const SESSION_INFO* s, const HOLIDAYS_INFO* h, int32_t bw,
              TimeZoneCode z) {
  Grid* g = find(c, pool, s, h, bw, z);
  if (!g) g = make(c, pool, s, h, bw, z);
  return g->kept ? g : nullptr;
}

// A step the quick answer could not take, by the grid of the rules.
bool stepByGrid(ThreadCaches& c, Date& d, int64_t n, int32_t barWeight, const SESSION_INFO* s,
                const HOLIDAYS_INFO* h, TimeZoneCode zone) {
  EngineGrid* g = find(c, c.engines, s, h, barWeight, zone);
  WalkerGrid* w = nullptr;
  if (!g || !g->engineSteps) {
    g = nullptr;
    w = find(c, c.walkers, s, h, barWeight, zone);
    const bool engineSteps = w ? w->engineSteps : singlesession::holds(s) && (!h || h->bAreAllHolidaysFull);
    if (engineSteps) {
      g = make(c, c.engines, s, h, barWeight, zone);
      w = nullptr;
    } else if (!w) {
      w = make(c, c.walkers, s, h, barWeight, zone);
    }
  }
  int64_t t;
  if (g) {
    if (!g->kept || !g->step(d, std::clamp<int64_t>(n, INT32_MIN, INT32_MAX), t)) return false;
    tQuick.step = &g->q;
  } else {
    if (!w->kept || !w->step(d.value, n, t)) return false;
    tQuick.step = &w->q;
  }
  d.value = static_cast<DateValue>(t);
  ++tQuick.answers;
  return true;
}

// The step the quick answer could not take, by a grid or in full.
__attribute__((noinline)) void stepOn(Date& d, const BarCall& call) {
  ThreadCaches* c = caches();
  if (!c || !stepByGrid(*c, d, call.n, call.barWeight, call.session, call.holidays, d.resolvedZone(call.zone)))
    barcache::FullComputation::step(d, call);
}

// The bar second the quick answer could not give, by the walker's grid or in full.
__attribute__((noinline)) void secondOn(Date& d, bool last, const BarCall& call) {
  const TimeZoneCode zone = d.resolvedZone(call.zone);
  const SESSION_INFO* s = call.session;
  const HOLIDAYS_INFO* h = call.holidays;
  ThreadCaches* c = caches();
  WalkerGrid* w = c && s && call.barWeight < 0 ? gridFor(*c, c->walkers, s, h, call.barWeight, zone) : nullptr;
  int i;
  int64_t k, t;
  if (w && w->locate(d.value, i, k)) {
    const Occurrence& o = w->occ[i];
    t = last ? std::min(o.start + (k + 1) * w->q.b - 1, o.end - 1) : o.start + k * w->q.b;
    if (inRange(t)) {
      d.value = static_cast<DateValue>(t);
      tQuick.seconds = &w->q;
      ++tQuick.answers;
      return;
    }
  }
  const Calendar full(s, h, call.barWeight, zone);
  if (full.usable() && (last ? full.lastSecond(d.value, t) : full.firstSecond(d.value, t)) && inRange(t))
    d.value = static_cast<DateValue>(t);
}

}  // namespace

namespace barcache {

void FullComputation::step(Date& d, const BarCall& call) {
  d.stepIntradayBarsInFull(call.n, call.barWeight, call.session, call.holidays, call.zone);
}

void step(Date& d, const BarCall& call) {
  // Inside the session of the last step: a few additions.
  if (Quick* q = tQuick.step) {
    int64_t k = q->barOf(d.value);
    if (k >= 0) {
      k += call.n;
      if (k >= 0 && k < q->bars &&
          q->sameRules(call.session, call.holidays, call.barWeight, d.resolvedZone(call.zone)) && q->windowHolds()) {
        q->moveTo(k);
        d.value = static_cast<DateValue>(q->bar);
        ++tQuick.answers;
        return;
      }
    }
  }
  stepOn(d, call);
}

void toSecond(Date& d, bool last, const BarCall& call) {
  if (Quick* q = tQuick.seconds; q && call.session) {
    const int64_t k = q->barOf(d.value);
    if (k >= 0 && q->sameRules(call.session, call.holidays, call.barWeight, d.resolvedZone(call.zone)) &&
        q->windowHolds()) {
      if (k != q->k) q->moveTo(k);
      d.value = static_cast<DateValue>(last ? q->barEnd - 1 : q->bar);
      ++tQuick.answers;
      return;
    }
  }
  secondOn(d, last, call);
}

bool sessionOf(const Date& d, const BarCall& call, bool stamps, int64_t& start, int64_t& end, int64_t& b) {
  const TimeZoneCode zone = d.resolvedZone(call.zone);
  auto holds = [&](const Quick* q) {
    return q && q->barOf(d.value) >= 0 && q->sameRules(call.session, call.holidays, call.barWeight, zone) &&
           q->windowHolds();
  };
  const Quick* q = tQuick.step;
  if (!call.session || !holds(q)) return false;
  if (stamps) {
    const Quick* s = tQuick.seconds;
    if (!holds(s) || s->start != q->start || s->end != q->end || s->b != q->b) return false;
  }
  start = q->start;
  end = q->end;
  b = q->b;
  return true;
}

bool count(const Date& a, const Date& b, int32_t barWeight, const SESSION_INFO* s, const HOLIDAYS_INFO* h,
           TimeZoneCode zone, TimeZoneCode otherZone, bool alreadyFirstSecond, int32_t& out, bool* walker) {
  if (zone != otherZone) return false;
  // Both inside the session of the last step.
  if (Quick* q = tQuick.step; q && q->countBy) {
    const int64_t ka = q->barOf(a.value), kb = q->barOf(b.value);
    if (ka >= 0 && kb >= 0 && q->sameRules(s, h, barWeight, zone) && q->windowHolds()) {
      out = clampCount(kb - ka);
      *walker = q->countBy == 2;
      ++tQuick.answers;
      return true;
    }
  }
  ThreadCaches* c = caches();
  if (!c) return false;
  if (singlesession::holds(s)) {
    // The engine counts when no entry of a partial holiday lies between;
    // the cache answers only where no entry lies between at all.
    EngineGrid* g = gridFor(*c, c->engines, s, h, barWeight, zone);
    if (!g || !g->count(a, b, out)) return false;
    *walker = false;
  } else {
    WalkerGrid* w = gridFor(*c, c->walkers, s, h, barWeight, zone);
    if (!w) return false;
    w->check();
    int ia, ib;
    int64_t ka, kb;
    if (!w->locate(a.value, ia, ka)) return false;
    const Occurrence A = w->occ[ia];
    if (!w->locate(b.value, ib, kb)) return false;
    const Occurrence B = w->occ[ib];
    const int64_t x = alreadyFirstSecond ? a.value : A.start + ka * w->q.b;
    const int64_t y = alreadyFirstSecond ? b.value : B.start + kb * w->q.b;
    int64_t n = 0;
    if (x != y) {
      const bool later = y > x;
      if (!(later ? w->count(A, ka, B, kb, n) : w->count(B, kb, A, ka, n))) return false;
      n = later ? n : -n;
    }
    out = clampCount(n);
    *walker = true;
  }
  ++tQuick.answers;
  return true;
}

}  // namespace barcache

namespace barcache_testing {

void setEnabled(bool on) {
  tOff = !on;
  dropCaches();
  tQuick.answers = 0;
}

uint64_t answers() { return tQuick.answers; }

}  // namespace barcache_testing
