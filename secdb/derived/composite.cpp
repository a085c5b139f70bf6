// Composite securities: the component table, the build of the records
// from the components, and the staleness test of stored histories.
#include "secdb/derived/composite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "calendar/date.h"
#include "platform/base/path.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstream.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/clock.h"
#include "rt/rtsecurity.h"
#include "rt/session/sessioninfo.h"
#include "secdb/derived/priceformats.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listitem.h"
#include "secdb/list/listui.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"

// Builds the price records of a composite security from its components and tells whether a stored
// history lacks the last completed session. Security::buildComposite runs in two passes: the first
// loads or looks up the components to find the date range they share, the second loads each again
// over that range and folds its weighted values into the records with combineComposite and
// combineCompositeInt. An average is summed first and divided by the total weight at the end. The
// component table supplies references, weights and times of last use. The abort request is polled
// in the first pass, before the old records are dropped, and a static list of files being built
// stops a composite from building itself again.
int32_t appAbortRequest = 0;
int32_t appCompositeBuilding = 0;

namespace {

// Converted value first, then the sequence field: a Julian-form date reads
// as noon of its day.
bool before(const Date& a, const Date& b) {
  const DateValue x = dateValueFromJulian(a.value), y = dateValueFromJulian(b.value);
  return x < y || (x == y && a.sequence < b.sequence);
}

// How far back the walk looks for a completed session.
constexpr DateValue kStaleWalkLimit = 14 * SECONDS_PER_DAY;

}  // namespace

bool isHistoryStale(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay) {
  return isHistoryStaleAt(sessions, holidays, lastDate, sameDay, Date());
}

// Walks back from now to the latest trading day that is no holiday and, when sameDay is 0, has
// already closed. The history is stale when its last date lies before the last second of that
// session.
bool isHistoryStaleAt(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay,
                      const Date& now) {
  // Without a session record or a last date the answer is stale, which leads the caller to fetch
  // history instead of trusting what it has.
  if (!sessions || !lastDate || now.value < FIRST_SECONDS_VALUE) return true;
  const TimeZoneCode zone = sessions->chTimeZone;
  // The distance is tested before subtracting, so the limit cannot fall below the first value in
  // seconds form.
  const DateValue limit =
      now.value - FIRST_SECONDS_VALUE > kStaleWalkLimit ? now.value - kStaleWalkLimit : FIRST_SECONDS_VALUE;
  Date day = now;
  Date close;
  // Each pass steps back at least one trading day, so two weeks take a few
  // dozen passes; the count only guards against a calendar that steps less.
  for (int pass = 0;; ++pass) {
    if (pass > 100) return true;
    Date open = day;
    open.setToTradingDayOpen(sessions);
    close = day;
    close.setToTradingDayClose(sessions);
    // A record without an active session finds no opening at or before the
    // moment: nothing will ever complete.
    if (open.value > day.value || (open.value == day.value && close.value == day.value)) return true;
    // A copy of the opening is carried back and forth through the calendar, this time with the
    // holidays. If it comes out at or after this day's close, the day itself has no session.
    Date moved = open;
    moved.setToLastSecondOfPeriod(-1, sessions, holidays, zone);
    moved.setToFirstSecondOfPeriod(-1, sessions, holidays, zone);
    const bool holiday = !(moved < close);
    // With sameDay 0 a session counts as finished only once its close is past; a close equal to
    // now is still running.
    const bool running = sameDay == 0 && !(close < now);
    if (!holiday && !running) break;
    // The trading day before: one second before this day's own opening (the
    // moved one may lie past a holiday, which would lead back here).
    if (open.value <= limit) return true;
    day.value = open.value - 1;
  }
  // The comparison is with the last second inside the session: for a close at 16:00:00 a last
  // record at 15:59:59 is current and one at 15:58:00 is stale.
  Date b = close;
  b.value -= 1;
  if (sameDay == 0) return before(*lastDate, b);
  int m1, d1, y1, m2, d2, y2;
  lastDate->getDate(m1, d1, y1, zone);
  b.getDate(m2, d2, y2, zone);
  // Year, month and day are packed into one number that orders like the calendar: month 12, day 31
  // gives 1231, still below the step of 10000 to the next year.
  if (m1 != m2 || d1 != d2 || y1 != y2) return (y1 * 10000 + m1 * 100 + d1) < (y2 * 10000 + m2 * 100 + d2);
  // The last record is of the session's own day, so it is stale once that session's last second
  // has passed.
  return b < now;
}

// ---- combining ------------------------------------------------------------------------------

float combineComposite(float acc, float value, int32_t componentIndex, int16_t method) {
  // Folds one component into the running value. The first one replaces whatever was there, and a
  // missing value from any component makes the result missing for good. Order matters for two
  // methods: 10, 3 and 2 give 5 as a difference, and 12, 3 and 2 give 2 as a ratio.
  if (value == MISSING_VALUE_FLOAT) return MISSING_VALUE_FLOAT;
  if (componentIndex == 0) return value;
  if (acc == MISSING_VALUE_FLOAT) return MISSING_VALUE_FLOAT;
  float r;
  switch (method) {
    // An average is only summed here; buildComposite divides by the total weight after the last
    // component.
    case COMPOSITE_AVERAGE:
    case COMPOSITE_SUM: r = acc + value; break;
    case COMPOSITE_DIFFERENCE: r = acc - value; break;
    case COMPOSITE_PRODUCT: r = acc * value; break;
    case COMPOSITE_RATIO:
      if (value == 0.0f) return MISSING_VALUE_FLOAT;
      r = acc / value;
      break;
    default: return MISSING_VALUE_FLOAT;
  }
  // A sum or product that falls below zero becomes missing, while an average or a difference may
  // be negative.
  if ((method == COMPOSITE_SUM || method == COMPOSITE_PRODUCT) && r < 0.0f) return MISSING_VALUE_FLOAT;
  return r;
}

// The same folding for volume and open interest. It is worked out in 64 bits, which hold the sum
// or product of two 32-bit values, and then limited: 2000000000 + 2000000000 gives 2147483647.
int32_t combineCompositeInt(int32_t acc, int32_t value, int32_t componentIndex, int16_t method) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  if (value == MISSING_VALUE) return MISSING_VALUE;
  if (componentIndex == 0) return value;
  if (acc == MISSING_VALUE) return MISSING_VALUE;
  int64_t r;
  switch (method) {
    case COMPOSITE_AVERAGE:
    case COMPOSITE_SUM: r = int64_t(acc) + value; break;
    case COMPOSITE_DIFFERENCE: r = int64_t(acc) - value; break;
    case COMPOSITE_PRODUCT: r = int64_t(acc) * value; break;
    case COMPOSITE_RATIO:
      if (value == 0) return MISSING_VALUE;
      r = int64_t(acc) / value;  // truncating; -2147483648 / -1 lands above the range
      break;
    default: return MISSING_VALUE;
  }
  // A negative sum or product gives the largest 32-bit value here, where the float version gives a
  // missing value.
  if ((method == COMPOSITE_SUM || method == COMPOSITE_PRODUCT) && r < 0) return int32_t(kMax);
  return int32_t(std::clamp(r, kMin, kMax));
}

// ---- the component table ------------------------------------------------------------------------

namespace {

// Slot k is 0 for the file, 1 for the symbol, 2 for the name and 3 for the reference. An index
// outside the table, an empty slot or an object that is not a VString gives null.
const VString* componentText(const std::vector<SecurityComponent>& table, int32_t i, int k) {
  if (i < 0 || size_t(i) >= table.size()) return nullptr;
  return dynamic_cast<const VString*>(table[size_t(i)].objects[k]);
}

}  // namespace

// Takes the list's entry as a new component, after checking that the index is in range. The first
// component sets the period and later ones must have the same, since records are combined date by
// date.
int16_t Security::addComponent(SecurityList* list, int32_t index, float weight, const VPathString* directory) {
  if (!list || index < 0 || index >= list->count()) return 0;
  const int16_t itemPeriod = list->period(index);
  if (!components.empty() && itemPeriod != storedPeriod) return 0;
  const char* file = list->filename(index);
  const char* sym = list->getSecSymbol(index);
  const char* title = list->getSecName(index);
  auto* reference = new VStream;
  list->referenceOf(index, *reference, directory);
  SecurityComponent c;
  c.objects[0] = new VPathString(file ? file : "");
  c.objects[1] = new VString(sym ? sym : "");
  c.objects[2] = new VString(title ? title : "");
  c.objects[3] = reference;
  c.weight = weight;
  // The time of adding counts as the component's last use, which buildComposite compares with the
  // last completed session.
  c.value = int32_t(Date().value);
  components.push_back(c);
  // The composite's records are of its components' period (unless a
  // conversion holds them in another form).
  if (period == storedPeriod && !holdsConvertedForm()) period = itemPeriod;
  storedPeriod = itemPeriod;
  return 1;
}

// Frees the four objects the component holds before its entry goes. The components behind it move
// down by one, so indexes kept by a caller have to be adjusted.
int16_t Security::removeComponent(int32_t i) {
  if (i < 0 || size_t(i) >= components.size()) return 0;
  for (VObject*& o : components[size_t(i)].objects) {
    if (o) o->free();
    o = nullptr;
  }
  components.erase(components.begin() + i);
  return 1;
}

// The text belongs to the component and must not be used after removeComponent; the next two
// accessors work the same way.
const char* Security::componentSymbol(int32_t i) const {
  const VString* t = componentText(components, i, 1);
  return t ? t->gets() : nullptr;
}

const char* Security::componentName(int32_t i) const {
  const VString* t = componentText(components, i, 2);
  return t ? t->gets() : nullptr;
}

const char* Security::componentReference(int32_t i) const {
  const VString* t = componentText(components, i, 3);
  return t ? t->gets() : nullptr;
}

// An index out of range gives 0, which cannot be told from a stored weight of 0.
float Security::componentWeight(int32_t i) const {
  return i >= 0 && size_t(i) < components.size() ? components[size_t(i)].weight : 0.0f;
}

// Changes the table only; the records take the new weight at the next build.
void Security::setComponentWeight(int32_t i, float weight) {
  if (i >= 0 && size_t(i) < components.size()) components[size_t(i)].weight = weight;
}

// ---- the build ----------------------------------------------------------------------------------

namespace {

DateValue conv(DateValue v) { return dateValueFromJulian(v); }

// A component's value times its weight; missing stays missing.
float weighted(float v, float weight) { return v == MISSING_VALUE_FLOAT ? v : v * weight; }
int32_t weighted(int32_t v, float weight) {
  if (v == MISSING_VALUE) return v;
  // The product is cut toward zero, so 7 at weight 0.5 gives 3 and -7 gives -3. It stays a double
  // until it is clamped, because converting a value outside the range, or a NaN, to an integer is
  // undefined.
  const double x = std::trunc(double(v) * double(weight));
  if (std::isnan(x)) return MISSING_VALUE;
  constexpr double kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  return int32_t(std::clamp(x, kMin, kMax));
}

// The first record dated at the value (compared converted), or -1.
int32_t recordDatedAt(const Security& s, DateValue value) {
  // A binary search for the first date not below the value, which needs the records in ascending
  // date order. It can end at recordCount, hence the range test before the final comparison.
  int32_t lo = 0, hi = s.recordCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (conv(s.dateAt(mid)) < value)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < s.recordCount && conv(s.dateAt(lo)) == value ? lo : -1;
}

// The common range of the components: the latest start and the earliest end.
struct CommonRange {
  Date from{DateValue(0)};
  Date to{DateValue(0)};
  void take(const Date& begin, const Date& end) {
    // A value of 0 means nothing taken yet. Components running over days 1 to 50 and 20 to 80
    // leave 20 to 50.
    if (from.value == 0 || conv(begin.value) > conv(from.value)) from = begin;
    if (to.value == 0 || conv(end.value) < conv(to.value)) to = end;
  }
  // The end must lie after the start, so components that share a single moment count as having no
  // common range.
  bool empty() const { return from.value == 0 || to.value == 0 || !(conv(to.value) > conv(from.value)); }
};

// The import filters of a build, made on first use.
class BuildFilters {
 public:
  ImportFilter* of(int16_t kind) {
    // The filter is null for a format without a place in the table or when no factory is
    // installed; the build then passes over the component.
    const int32_t k = secdb::formatTableIndex(kind);
    if (k < 0 || size_t(k) >= filters_.size()) return nullptr;
    if (!filters_[size_t(k)]) {
      const auto make = secdb::importFilterFactory().make;
      if (!make) return nullptr;
      filters_[size_t(k)].reset(make(kind));
    }
    return filters_[size_t(k)].get();
  }

 private:
  std::array<std::unique_ptr<ImportFilter>, 8> filters_;
};

// The price files of the composites being built. Loading a component that
// is a composite refreshes it, which may build it: one that is already
// being built further out (a composite among its own components, directly
// or not) keeps the records of its file instead of building without end.
std::vector<std::string>& compositesInBuild() {
  static std::vector<std::string> files;
  return files;
}

class BuildMark {
 public:
  // Marks nest like the builds they belong to, so taking the last entry off in the destructor
  // removes this mark's own. An empty name is neither stored nor matched.
  explicit BuildMark(std::string file) : file_(std::move(file)) {
    if (!file_.empty()) compositesInBuild().push_back(file_);
  }
  ~BuildMark() {
    if (!file_.empty()) compositesInBuild().pop_back();
  }
  BuildMark(const BuildMark&) = delete;
  BuildMark& operator=(const BuildMark&) = delete;
  static bool building(const std::string& file) {
    const auto& files = compositesInBuild();
    return !file.empty() && std::any_of(files.begin(), files.end(), [&](const std::string& f) {
      return platform::path::equalNoCase(f, file);
    });
  }

 private:
  std::string file_;
};

// A native component loading its history.
struct LoadSlot {
  // Null marks a free slot; the start time serves the limit on waiting.
  Security* security = nullptr;
  uint64_t startedMs = 0;
};

}  // namespace

// Returns 1 when new records were built. It returns 0 with the records kept when there is nothing
// to build, the build is already running, it is aborted or the components share no range; a
// failure in the second pass returns 0 and leaves no records.
int16_t Security::buildComposite() {
  historyLimitReached = 0;
  if (isComposite != 1 || components.empty()) return 0;
  const std::string ownFile = filePath.isEmpty() ? std::string() : fullPath();
  if (BuildMark::building(ownFile)) return 0;
  const BuildMark mark(ownFile);
  // The build works on the stored form; a view in another period is built
  // again from the new records afterwards.
  StoredFormScope stored(*this);
  if (!stored.ok()) return 0;

  SecurityLoader* loader = appSecurityLoader;
  std::unique_ptr<SecurityLoader> ownLoader;
  // Without the program's loader the build uses one of its own, which lives until the function
  // returns.
  if (!loader) {
    ownLoader = std::make_unique<SecurityLoader>();
    loader = ownLoader.get();
  }
  BuildFilters filters;
  CommonRange range;
  auto takeRange = [&](const Security& s) {
    // A component without records does not narrow the range.
    if (s.recordCount > 0) range.take(s.startDate(), s.endDate());
  };

  // Pass 1: the common range. Native components load with fresh history
  // when theirs lacks the last session, up to ten at a time.
  std::array<LoadSlot, 10> slots;
  auto busy = [&] {
    return size_t(std::count_if(slots.begin(), slots.end(), [](const LoadSlot& s) { return s.security != nullptr; }));
  };
  auto releaseAll = [&] {
    for (LoadSlot& s : slots)
      if (s.security) loader->release(s.security);
    slots = {};
  };
  auto complete = [&](const LoadSlot& s) {
    // A component is done when its real-time side is disabled or the waiting time is over, so one
    // that gets no reply cannot hold up the build for good.
    return s.security &&
           (s.security->rtDisabled == 1 || GetTickCount64() - s.startedMs >= secdb::kCompositeComponentWaitMs);
  };
  std::string lastCtFolder;
  size_t next = 0;
  // Each turn starts at most one component and finishes at most one, until all have been started
  // and no slot is in use.
  while (next < components.size() || busy() > 0) {
    int justUsed = -1;
    if (next < components.size()) {
      const SecurityComponent& c = components[next];
      const auto* ref = dynamic_cast<const VString*>(c.objects[3]);
      const std::string reference = ref ? ref->str() : std::string();
      const int16_t kind = int16_t(referenceKindNumber(reference) + 1);
      if (kind == FORMAT_OWN) {
        const auto free = std::find_if(slots.begin(), slots.end(), [](const LoadSlot& s) { return !s.security; });
        if (free != slots.end()) {
          // Advancing only with a free slot makes a full table try the same component again next
          // turn. It comes before the load, so a component that fails to load is passed over, not
          // retried.
          ++next;
          uint32_t flags = 0;
          const std::string file = referenceFileName(reference);
          // The header is read first because the component's symbol is needed to ask for its
          // session times, which decide how to load it.
          Security header;
          SecurityListItem entry;
          if (!file.empty() &&
              header.readHeader(secdb::absoluteFromProgramDirectory(file).c_str(), &entry, 0, 1)) {
            RTSecurity rt;
            const std::string sym(entry.symbolText());
            if (rt.ReqSecurity(sym.c_str(), "", RTSEC_TYPE_NEW, 0x10000, SERVICE_NONE)) {
              SESSION_INFO* session = nullptr;
              HOLIDAYS_INFO* holidays = nullptr;
              // The time is stored in a signed field; going through uint32_t keeps a value above
              // 2147483647 from turning negative.
              const Date lastUse{DateValue(uint32_t(c.value))};
              // With no session information the history is requested as well, just as when the
              // last use lies before the last completed session.
              if (!rt.GetSessionInfo(&session, &holidays) || !session ||
                  isHistoryStale(session, holidays, &lastUse, 0))
                flags = LOAD_RT_HISTORY | LOAD_RT_NO_UPDATES;
            }
          }
          const VString text(reference.c_str());
          if (Security* s = loader->loadReferenceRange(&text, nullptr, nullptr, 0, int32_t(flags))) {
            free->security = s;
            free->startedMs = GetTickCount64();
            justUsed = int(free - slots.begin());
            s->startRealTime(0, 0, 0, nullptr, 0, 0);
          }
        }
      } else {
        // An imported component needs no slot, because its begin and end dates come straight from
        // the filter's index.
        ++next;
        ImportFilter* f = filters.of(kind);
        const auto* path = dynamic_cast<const VPathString*>(c.objects[0]);
        const std::string file = path ? path->str() : std::string();
        if (f && !file.empty()) {
          int32_t index = -1;
          if (kind == FORMAT_METASTOCK) {
            // The folder's index is read once for its run of components.
            const std::string folder = platform::path::directory(file);
            if (!platform::path::equalNoCase(folder, lastCtFolder)) {
              VPathString p(folder.c_str());
              f->readIdx(&p);
              lastCtFolder = folder;
            }
            index = f->indexOfDatFile(platform::path::fileName(file).c_str());
          } else {
            index = f->indexOfDatFile(file.c_str());
          }
          if (index >= 0 && index < f->count()) {
            const Date* b = f->beginDate(int16_t(index));
            const Date begin = b ? *b : Date(DateValue(0));
            const Date* e = f->endDate(int16_t(index));
            const Date end = e ? *e : Date(DateValue(0));
            // Dates of 0 or 1 stand for none here and must not enter the range, where a start of 0
            // means not yet set.
            if (begin.value > 1 && end.value > 1) range.take(begin, end);
          }
        }
      }
    }

    // Yielding gives the program a chance to handle its messages, so the abort request is looked
    // at right afterwards.
    secdb::listUi().yield();
    if (appAbortRequest) {
      releaseAll();
      return 0;
    }
    // The slot just used first, else the first complete one.
    LoadSlot* done = nullptr;
    // A component that is complete as soon as it is loaded gives its slot back in the same turn.
    if (justUsed >= 0 && complete(slots[size_t(justUsed)])) done = &slots[size_t(justUsed)];
    for (LoadSlot& s : slots)
      if (!done && complete(s)) done = &s;
    if (done) {
      // The range is read before the release, after which the security may no longer be used.
      takeRange(*done->security);
      if (done->security->historyLimitReached) historyLimitReached = 1;
      loader->release(done->security);
      *done = LoadSlot{};
    } else if (busy() > 0 && (busy() == slots.size() || next >= components.size())) {
      Sleep(10);  // nothing to start meanwhile: let the replies come in
    }
  }
  // The last exit that keeps the old records; the second pass starts by dropping them.
  if (range.empty()) return 0;

  // Pass 2: the records, each component loaded again over the range only.
  const uint32_t keptFlags = loadFlags;
  const int32_t keptType = securityType();
  startDate_ = range.from;
  reset();
  loadFlags = keptFlags;
  setSecurityType(keptType);
  const int16_t method = compositeMethod;
  bool ok = true;
  double totalWeight = 0;
  // Counts components that really took part, not places in the table. If the first one is left
  // out, the second still starts the values instead of being combined with missing ones.
  int32_t contributed = 0;
  for (SecurityComponent& c : components) {
    if (!ok) break;
    // Stamps the component as used now, which the next build's staleness test reads.
    c.value = int32_t(Date().value);
    const auto* ref = dynamic_cast<const VString*>(c.objects[3]);
    const VString text(ref ? ref->gets() : "");
    Security* s = text.isEmpty() ? nullptr : loader->loadReferenceRange(&text, &range.from, &range.to, 0, 0);
    if (!s) continue;
    // A component without a record dated exactly at the start of the range is left out, and the
    // others are still combined.
    const int32_t j0 = s->recordCount > 0 ? recordDatedAt(*s, conv(range.from.value)) : -1;
    if (j0 >= 0) {
      const float w = c.weight;
      // Where a component's opens, highs or lows are merely its closes, missing is passed instead,
      // which makes that field missing in the whole composite.
      const bool opens = !s->opensAreCloses(), highs = !s->highsAreCloses(), lows = !s->lowsAreCloses();
      // The composite's position, which moves along with the component's j. The first component
      // creates the records and the later ones have to meet the same dates in the same order.
      int32_t o = 0;
      for (int32_t j = j0; j < s->recordCount; ++j) {
        const DateValue dj = s->dateAt(j);
        if (conv(dj) > conv(range.to.value)) break;
        PriceRecord r;  // every field missing
        // Past the last composite record every field stays missing, so a later component that runs
        // longer adds records with its dates but with missing values.
        if (o < recordCount) r = recordAt(o).values();
        if (r.date == MISSING_DATE_VALUE) {
          r.date = dj;
        } else if (conv(r.date) != conv(dj)) {
          // One differing date ends the whole build; the message names the composite, the
          // component and the record, counted from 1.
          const VString* title = dynamic_cast<const VString*>(c.objects[2]);
          MsgBoxIds(0x10, nullptr, appTitleId, secdb::kIdsCompositeDatesDiffer, name.gets(),
                    title ? title->gets() : "", j + 1);
          ok = false;
          break;
        }
        const int32_t k = contributed;
        r.open = combineComposite(r.open, opens ? weighted(s->openAt(j), w) : MISSING_VALUE_FLOAT, k, method);
        r.high = combineComposite(r.high, highs ? weighted(s->highAt(j), w) : MISSING_VALUE_FLOAT, k, method);
        r.low = combineComposite(r.low, lows ? weighted(s->lowAt(j), w) : MISSING_VALUE_FLOAT, k, method);
        r.close = combineComposite(r.close, weighted(s->closeAt(j), w), k, method);
        r.volume = combineCompositeInt(r.volume, weighted(s->volumeAt(j), w), k, method);
        r.openInterest = combineCompositeInt(r.openInterest, weighted(s->openIntAt(j), w), k, method);
        // A result of -2 is reported as differing dates; any other negative one ends the build
        // without a message.
        const int32_t at = putRec(o, r);
        if (at < 0) {
          if (at == -2) {
            const VString* title = dynamic_cast<const VString*>(c.objects[2]);
            MsgBoxIds(0x10, nullptr, appTitleId, secdb::kIdsCompositeDatesDiffer, name.gets(),
                      title ? title->gets() : "", j + 1);
          }
          ok = false;
          break;
        }
        o = at + 1;
      }
      if (ok) {
        // The weight counts only once all the component's records went in, so the average divides
        // by the weights that took part.
        totalWeight += double(w);
        ++contributed;
      }
    }
    // Also reached after a failure, so the component is released before the loop ends.
    loader->release(s);
  }

  // Values of 10 and 20 with weights 1 and 3 were summed to 70 and become 70 / 4 = 17.5. A total
  // weight of 0 gives missing values instead of a division by zero.
  if (ok && method == COMPOSITE_AVERAGE && recordCount > 0) {
    auto divided = [&](float v) {
      return v == MISSING_VALUE_FLOAT || totalWeight == 0 ? MISSING_VALUE_FLOAT : float(double(v) / totalWeight);
    };
    auto dividedInt = [&](int32_t v) {
      return v == MISSING_VALUE || totalWeight == 0 ? MISSING_VALUE : int32_t(std::trunc(double(v) / totalWeight));
    };
    for (int32_t o = 0; o < recordCount; ++o) {
      PriceRecord r = recordAt(o).values();
      r.open = divided(r.open);
      r.high = divided(r.high);
      r.low = divided(r.low);
      r.close = divided(r.close);
      r.volume = dividedInt(r.volume);
      r.openInterest = dividedInt(r.openInterest);
      putRec(o, r);
    }
  }
  if (!ok) {
    // A failed build may have combined only some of the components, so its partial records are
    // dropped.
    reset();
    loadFlags = keptFlags;
    setSecurityType(keptType);
  } else {
    rebuildEmptyRecordTable();
  }
  // Components need not reach their highs and lows at the same moment, so combining these gives no
  // true high or low of a difference or ratio. The flags for high, low and open are cleared
  // whether or not the build succeeded.
  if (method == COMPOSITE_DIFFERENCE || method == COMPOSITE_RATIO) hasHigh = hasLow = hasOpen = 0;
  return ok ? 1 : 0;
}
