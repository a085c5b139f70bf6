// DataArray from a Security: the calendar attributes, a field or a derived
// quantity by letter, the parts of the record dates, and a named
// fundamental placed at the records of its dates. These live with the
// price database because they read its columns; the series itself is the
// calendar's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/seriesvalues.h"
#include "secdb/fundamentals.h"
#include "secdb/security.h"

// The 'D' series carries record dates as bit patterns in float slots (many
// are subnormal or not-a-number as floats): they are copied with memcpy and
// never computed on, and this must never be built to flush or reorder floats.
#if defined(__FAST_MATH__)
#error "the price database must not be built with fast-math"
#endif

namespace {

// The first n slots of a column into a series, as the per-record reads give
// them: the column's values up to its capacity and `missing` beyond it or
// for an absent column. Float and date columns move as one block (the 'D'
// series keeps dates as bit patterns).
template <class T>
void copyColumn(float* v, const T* column, int32_t n, uint32_t capacity, float missing) {
  const int32_t held = column ? int32_t(std::min<uint32_t>(uint32_t(n), capacity)) : 0;
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, DateValue>) {
    static_assert(sizeof(T) == sizeof(float));
    if (held > 0) std::memcpy(v, column, size_t(held) * sizeof(float));
  } else {
    // Blocks of a known length run in vectors.
    constexpr int32_t kBlock = 1024;
    int32_t i = 0;
    for (; i + kBlock <= held; i += kBlock) {
      const T* __restrict from = column + i;
      float* __restrict to = v + i;
      for (int32_t j = 0; j < kBlock; ++j) to[j] = float(from[j]);
    }
    for (; i < held; ++i) v[i] = float(column[i]);
  }
  std::fill(v + held, v + n, missing);
}

float dateBits(DateValue d) {
  float f;
  std::memcpy(&f, &d, sizeof f);
  return f;
}

// Shows or hides the empty records of a security and a series for one
// operation and puts both settings back afterwards.
class EmptyRecordScope {
 public:
  EmptyRecordScope(Security* s, DataArray* series, int16_t on)
      : security_(s), series_(series), securityWas_(s->showEmptyRecs(on)), seriesWas_(series->showEmptyRecs(on)) {}
  ~EmptyRecordScope() {
    series_->showEmptyRecs(seriesWas_);
    security_->showEmptyRecs(securityWas_);
  }
  EmptyRecordScope(const EmptyRecordScope&) = delete;
  EmptyRecordScope& operator=(const EmptyRecordScope&) = delete;

 private:
  Security* security_;
  DataArray* series_;
  int16_t securityWas_;
  int16_t seriesWas_;
};

// The high, low and close columns for the first n records: the columns
// themselves when they hold them all (the straight loops below), else
// every value read with its bounds checked.
struct Columns {
  Columns(const Security& s, int32_t n)
      : high(s.highData()), low(s.lowData()), close(s.closeData()), security(&s) {
    direct = high && low && close && uint32_t(n) <= s.capacity();
  }
  const float* high;
  const float* low;
  const float* close;
  const Security* security;
  bool direct;
};

template <class High, class Low, class Close>
void derivedLoop(char letter, float* v, int32_t n, High h, Low l, Close c) {
  using namespace seriesvalues;
  if (n <= 0) return;
  switch (letter) {
    case 'P':
      v[0] = firstBuyingPressure(c(0), l(0));
      for (int32_t i = 1; i < n; ++i) v[i] = buyingPressure(c(i), l(i), c(i - 1));
      break;
    case 'R':
      v[0] = firstTrueRange(h(0), l(0));
      for (int32_t i = 1; i < n; ++i) v[i] = trueRange(h(i), l(i), c(i - 1));
      break;
    case 'S':
      v[0] = 0.0f;
      for (int32_t i = 1; i < n; ++i) v[i] = plusMove(h(i), l(i), h(i - 1), l(i - 1));
      break;
    case 'U':
      v[0] = 0.0f;
      for (int32_t i = 1; i < n; ++i) v[i] = minusMove(h(i), l(i), h(i - 1), l(i - 1));
      break;
    default:
      for (int32_t i = 0; i < n; ++i) v[i] = medianPrice(h(i), l(i));
      break;
  }
}

void derivedField(char letter, float* v, int32_t n, const Columns& c) {
  if (c.direct) {
    const float* H = c.high;
    const float* L = c.low;
    const float* C = c.close;
    derivedLoop(letter, v, n, [H](int32_t i) { return H[i]; }, [L](int32_t i) { return L[i]; },
                [C](int32_t i) { return C[i]; });
  } else {
    const Security* s = c.security;
    derivedLoop(letter, v, n, [s](int32_t i) { return s->highAt(i); }, [s](int32_t i) { return s->lowAt(i); },
                [s](int32_t i) { return s->closeAt(i); });
  }
}

// Records first to n - 1 of a field whose value at a record is read from
// that record alone, into v[0 .. n - first); false for any other letter.
// Opens, highs and lows that are the close column read back the closes
// through their own pointers.
bool recordValues(const Security& s, char letter, float* v, int32_t first, int32_t n) {
  const uint32_t held = s.capacity();
  const int32_t k = n - first;
  // The column from record first on, with the capacity left from there.
  auto from = [&](const auto* column) { return column && uint32_t(first) < held ? column + first : nullptr; };
  const uint32_t left = uint32_t(first) < held ? held - uint32_t(first) : 0;
  switch (letter) {
    case 'C': copyColumn(v, from(s.closeData()), k, left, MISSING_VALUE_FLOAT); return true;
    case 'O': copyColumn(v, from(s.openData()), k, left, MISSING_VALUE_FLOAT); return true;
    case 'H': copyColumn(v, from(s.highData()), k, left, MISSING_VALUE_FLOAT); return true;
    case 'L': copyColumn(v, from(s.lowData()), k, left, MISSING_VALUE_FLOAT); return true;
    case 'V': copyColumn(v, from(s.volumeData()), k, left, float(MISSING_VALUE)); return true;
    case 'I':
      if (s.hasOpenInterestColumn())
        copyColumn(v, from(s.openInterestData()), k, left, float(MISSING_VALUE));
      else
        std::fill(v, v + k, NO_RESULT_VALUE_FLOAT);
      return true;
    case 'M':
      for (int32_t i = first; i < n; ++i) {
        const float h = s.highAt(i), l = s.lowAt(i), c = s.closeAt(i);
        float r = NO_RESULT_VALUE_FLOAT;
        if (!isSentinel(h) && !isSentinel(l) && !isSentinel(c)) {
          r = (h + l + c) / 3.0f;
          if (r == 0.0f) r = NO_RESULT_VALUE_FLOAT;
        }
        v[i - first] = r;
      }
      return true;
    default: return false;
  }
}

}  // namespace

DataArray::DataArray(Security* security, char field) : DataArray() {
  copyAttributes(security);
  loadField(security, field);
}

void DataArray::copyAttributes(Security* s) {
  if (!s) return;
  std::vector<int32_t> indexes(size_t(s->emptyRecordCount()));
  for (size_t k = 0; k < indexes.size(); ++k) indexes[k] = s->emptyRecordEntries()[k].index;
  SeriesCalendar c;
  c.period = PeriodCode(s->period & 0xFF);
  c.barWeight = s->barLength;
  c.session = s->sessionRulesAre();
  c.holidays = s->holidayRulesAre();
  c.zone = s->barZone;
  c.dailyPeriod = PeriodCode(s->dailyPeriod & 0xFF);
  c.recordSpacing = s->skipEmpty != 0;
  c.emptyRecords = indexes.data();
  c.emptyRecordCount = int32_t(indexes.size());
  takeCalendar(c);
}

int16_t DataArray::initFromSecurity(Security* s) {
  if (!s) return 0;
  shown_ = s->showEmpty ? 1 : 0;
  copyAttributes(s);
  reset();
  expandTo(uint32_t(std::max(s->recordCount, 0)));
  start_ = s->startDate();
  end_ = s->endDate();
  setCount(s->recordCount);
  return 1;
}

int16_t DataArray::loadField(Security* s, char letter) {
  if (!s) return 0;
  EmptyRecordScope scope(s, this, letter == 'D' ? 1 : 0);
  copyAttributes(s);
  const int32_t n = std::max(s->recordCount, 0);
  // Every case below writes all n values.
  expandForOverwrite(uint32_t(n));
  if (!hasStorage() || size() < uint32_t(n)) return 0;
  float* v = values();
  const Security& cs = *s;
  const uint32_t held = cs.capacity();
  if (recordValues(cs, letter, v, 0, n)) {
    start_ = s->startDate();
    end_ = s->endDate();
    setCount(n);
    return 1;
  }
  switch (letter) {
    case 'D':
      copyColumn(v, cs.dateData(), n, held, dateBits(MISSING_DATE_VALUE));
      break;
    case 'E':
      for (int32_t i = 0; i < n; ++i) v[i] = float(n);
      break;
    // The derived fields follow the rule of the averages
    // (calendar/seriesvalues.h): a record with a reserved input has none.
    case 'P':
    case 'R':
    case 'S':
    case 'U':
    case 'T':
      derivedField(letter, v, n, Columns(cs, n));
      break;
    case 'X':
      for (int32_t i = 0; i < n; ++i) v[i] = float(i + 1);
      break;
    default:
      std::fill(v, v + n, NO_RESULT_VALUE_FLOAT);
      break;
  }
  start_ = s->startDate();
  end_ = s->endDate();
  setCount(n);
  return 1;
}

int16_t DataArray::loadFieldFrom(Security* s, char letter, int32_t first) {
  if (!s || s->emptyRecordCount() != 0) return 0;
  const int32_t n = std::max(s->recordCount, 0);
  if (first < 0 || first >= n) return 0;
  copyAttributes(s);
  expandForOverwrite(uint32_t(n - first));
  if (!hasStorage() || size() < uint32_t(n - first)) return 0;
  if (!recordValues(*s, letter, values(), first, n)) return 0;
  start_ = s->recordDate(first);
  end_ = s->endDate();
  setCount(n - first);
  return 1;
}

namespace {
// A block of dates split into their halves: a count known when compiled
// and separate arrays, so that the loop runs in vectors.
constexpr int32_t kHalvesBlock = 1024;
void halvesOfBlock(const DateValue* __restrict d, float* __restrict lo, float* __restrict hi) {
  for (int32_t j = 0; j < kHalvesBlock; ++j) {
    const auto v = int32_t(d[j]);
    lo[j] = float(v & 0xFFFF);
    hi[j] = float((v >> 16) & 0xFFFF);
  }
}
}  // namespace

int16_t DataArray::loadDateHalves(Security* s, DataArray& other, char letter) {
  if (!s || letter != 'D') return 0;
  EmptyRecordScope scope(s, this, 1);
  const int16_t otherWas = other.showEmptyRecs(1);
  copyAttributes(s);
  other.copyAttributes(s);
  const int32_t n = std::max(s->recordCount, 0);
  // Both are written in full below whenever their storage holds n.
  expandForOverwrite(uint32_t(n));
  other.expandForOverwrite(uint32_t(n));
  int16_t result = 0;
  if (hasStorage() && s->dateData() && size() >= uint32_t(n)) {
    const bool both = other.hasStorage() && other.size() >= uint32_t(n);
    float* low = values();
    float* high = both ? other.values() : nullptr;
    int32_t i = 0;
    if (high && uint32_t(n) <= s->capacity()) {
      // Straight from the column, in blocks of a known length that run in
      // vectors; both halves fit a float's whole numbers.
      const DateValue* dates = s->dateData();
      for (; i + kHalvesBlock <= n; i += kHalvesBlock) halvesOfBlock(dates + i, low + i, high + i);
    }
    for (; i < n; ++i) {
      const DateValue d = s->dateAt(i);
      low[i] = float(d & 0xFFFFu);
      if (both) high[i] = float(d >> 16);
    }
    for (DataArray* a : {this, &other}) {
      a->start_ = s->startDate();
      a->end_ = s->endDate();
      a->setCount(n);
    }
    result = 1;
  }
  other.showEmptyRecs(otherWas);
  return result;
}

int16_t DataArray::loadDatePart(Security* s, char letter) {
  if (!s) return 0;
  EmptyRecordScope scope(s, this, 1);
  copyAttributes(s);
  const int32_t n = std::max(s->recordCount, 0);
  expandTo(uint32_t(n));
  if (!hasStorage() || size() < uint32_t(n)) return 0;
  if (letter == 'D' || letter == 'M' || letter == 'W' || letter == 'Y') {
    Date work{DateValue(0)};
    work.zone = ZONE_NONE;
    for (int32_t i = 0; i < n; ++i) {
      work.value = dateValueFromJulian(s->dateAt(i));
      int part = 0;
      switch (letter) {
        case 'D': part = work.day(); break;
        case 'M': part = work.month(); break;
        case 'W': part = work.dayOfWeek(); break;
        default: part = work.year(); break;
      }
      values()[i] = float(part);
    }
  }
  start_ = s->startDate();
  end_ = s->endDate();
  setCount(n);
  return 1;
}

namespace {

// The record a value dated `when` goes to: the record of its date, or the
// next one with a close; -1 for none.
int32_t placeOf(const Security& s, DateValue when, int32_t n) {
  int32_t i = s.indexOfDate(Date(dateValueFromJulian(when)));
  if (i < 0) return -1;
  while (i < n && s.closeAt(i) == MISSING_VALUE_FLOAT) ++i;
  return i < n ? i : -1;
}

}  // namespace

std::vector<int32_t> DataArray::fundamentalPlaces(Security* s) {
  std::vector<int32_t> places;
  if (!s) return places;
  // The records as the loader sees them, with the empty records shown.
  const int16_t was = s->showEmptyRecs(1);
  const int32_t n = std::max(s->recordCount, 0);
  const int32_t dates = s->fundamentalHistoryDateCount();
  places.reserve(size_t(std::max(dates, 0)));
  for (int32_t k = 0; k < dates; ++k) places.push_back(placeOf(*s, s->fundamentalDateAt(k), n));
  s->showEmptyRecs(was);
  return places;
}

int16_t DataArray::fundamentalValues(Security* s, const char* name, const std::vector<int32_t>* places,
                                     std::vector<RecordValue>& out) {
  out.clear();
  if (!s) return 0;
  // The records as the loader sees them, with the empty records shown.
  const int16_t was = s->showEmptyRecs(1);
  struct Restore {
    Security* s;
    int16_t was;
    ~Restore() { s->showEmptyRecs(was); }
  } restore{s, was};
  // The date field of the history holds dates, not values.
  bool reserved = false;
  if (name) {
    std::string key = name;
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    reserved = key == FUNDAMENTAL_DATE_FIELD;
  }
  const bool inHistory = !reserved && s->hasFundamentalHistory(name);
  if (!name || reserved || (!inHistory && !s->hasFundamental(name))) return 0;
  const int32_t n = std::max(s->recordCount, 0);
  // Each value goes to the record of its date, or to the next record that
  // has a close; a later entry on the same record replaces an earlier one.
  auto put = [&](float value, int32_t i) {
    if (value == NO_FUNDAMENTAL_VALUE || i < 0 || i >= n) return;
    out.push_back({i, value});
  };
  const int32_t dates = s->fundamentalHistoryDateCount();
  if (inHistory && places && int32_t(places->size()) == dates) {
    // The field looked up once; the records of its dates are known.
    const FundamentalContainer* field = s->fundamentalHistoryField(name);
    for (int32_t k = 0; field && k < dates; ++k) put(field->valueAt(uint32_t(k)), (*places)[size_t(k)]);
  } else if (inHistory) {
    for (int32_t k = 0; k < dates; ++k) {
      float value;
      DateValue when = 0;
      s->getFundamentalAt(k, name, &value, &when);
      if (value != NO_FUNDAMENTAL_VALUE) put(value, placeOf(*s, when, n));
    }
  } else {
    float value;
    DateValue when = 0;
    s->getFundamental(name, &value, &when);
    if (value != NO_FUNDAMENTAL_VALUE) put(value, placeOf(*s, when, n));
  }
  // The history's dates ascend, and so do their records; a file out of
  // order is put in order, the later entry of a record kept.
  const auto byRecord = [](const RecordValue& a, const RecordValue& b) { return a.record < b.record; };
  if (!std::is_sorted(out.begin(), out.end(), byRecord)) std::stable_sort(out.begin(), out.end(), byRecord);
  size_t kept = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (kept > 0 && out[kept - 1].record == out[i].record)
      out[kept - 1] = out[i];
    else
      out[kept++] = out[i];
  }
  out.resize(kept);
  return 1;
}

int16_t DataArray::loadFundamental(Security* s, const char* name, const std::vector<int32_t>* places) {
  if (!s) return 0;
  EmptyRecordScope scope(s, this, 1);
  std::vector<RecordValue> cells;
  if (!fundamentalValues(s, name, places, cells)) return 0;
  copyAttributes(s);
  const int32_t n = std::max(s->recordCount, 0);
  // Every value is written once here: missing, then the dated ones.
  expandForOverwrite(uint32_t(n));
  if (!hasStorage() || size() < uint32_t(n)) return 0;
  float* v = values();
  std::fill(v, v + n, MISSING_VALUE_FLOAT);
  for (const RecordValue& c : cells) v[c.record] = c.value;
  start_ = s->startDate();
  end_ = s->endDate();
  setCount(n);
  return 1;
}
