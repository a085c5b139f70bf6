// Fundamentals of a security: the dated history (one series per field on
// one shared axis of dates) and the current values with one common date.
#include "secdb/fundamentals.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vdictionary.h"
#include "secdb/security.h"

// Stores and looks up a security's fundamental values in two dictionaries keyed by upper-case
// field names. In the history, element i of a field belongs to element i of the date field, so a
// put first finds or inserts the date, shifts the fields where that is needed, and then writes the
// value. The current values use the same container class with element 0 alone and share one date.
// Dictionaries and fields are made on demand. A field may be shorter than the date axis, which
// reads as no value there.
VCL_REGISTER(FundamentalContainer, VContainer);

namespace {

constexpr const char* kDateFieldDescription = "Fundamental date";

// Raises only ASCII a to z, whatever the locale, so "Eps" and "EPS" name one field. A null name
// gives an empty key.
std::string keyOf(const char* name) {
  std::string k = name ? name : "";
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return k;
}

bool isDateKey(const VObject* key) {
  const auto* s = dynamic_cast<const VString*>(key);
  return s && s->view() == FUNDAMENTAL_DATE_FIELD;
}

// Dates are compared only after both sides went through this, while the date field itself keeps
// the unconverted value.
DateValue conv(DateValue v) { return dateValueFromJulian(v); }

// Field k of a dictionary in iteration order, the date field skipped when
// asked.
FundamentalContainer* fieldAt(const VDictionary* dict, int32_t k, bool skipDateField) {
  if (!dict || k < 0) return nullptr;
  // Counts only the entries that are not skipped: with keys A, FUNDAMENTAL_DATE, B and the date
  // skipped, k = 1 gives B. The result is null past the end and also when the value found is of
  // another class.
  int32_t seen = 0;
  for (uint32_t i = 0; i < dict->count(); ++i) {
    if (skipDateField && isDateKey(dict->keyAt(i))) continue;
    if (seen++ == k) return dynamic_cast<FundamentalContainer*>(dict->valueAt(i));
  }
  return nullptr;
}

// Takes the pointer by reference so that the owner's member is null afterwards and the next put
// builds a new dictionary. The contents must be freed while the dictionary still exists to reach
// them.
void freeDictionary(VDictionary*& dict) {
  if (!dict) return;
  dict->freeContents();
  delete dict;
  dict = nullptr;
}

}  // namespace

// ---- FundamentalContainer ---------------------------------------------------------------

FundamentalContainer::FundamentalContainer(uint32_t elementSize, const char* n, const char* d)
    : VContainer(elementSize), description(d), name(n) {}

// The object must have come from new and must not be touched after this call.
bool FundamentalContainer::free() {
  delete this;
  return true;
}

bool FundamentalContainer::expandTo(uint32_t n) {
  const uint32_t old = size();
  // An equal size is a shortcut only once there is storage; without data the base class still gets
  // the call.
  if (data() && n == old) return true;
  if (!VContainer::expandTo(n)) return false;
  // Dates are 4 bytes wide too, so new date elements get the same bit pattern and must be
  // overwritten with setDateAt. When shrinking, the loop starts past n and fills nothing.
  if (elementSize() == sizeof(float))
    for (uint32_t i = old; i < n; ++i) std::memcpy(static_cast<uint8_t*>(data()) + size_t(i) * 4, &NO_FUNDAMENTAL_VALUE, 4);
  return true;
}

// A date field passes the size check as well, so the caller must know which kind of field it
// holds.
float FundamentalContainer::valueAt(uint32_t i) const {
  if (elementSize() != sizeof(float) || i >= size() || !data()) return NO_FUNDAMENTAL_VALUE;
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(data()) + size_t(i) * 4, 4);
  return v;
}

uint32_t FundamentalContainer::dateAt(uint32_t i) const {
  if (elementSize() != sizeof(uint32_t) || i >= size() || !data()) return 0;
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(data()) + size_t(i) * 4, 4);
  return v;
}

// A container with element size 0 takes its size from the first write. Writing past the end grows
// it: setting index 5 in a field of 2 elements makes it 6 long, with 2 to 4 holding
// NO_FUNDAMENTAL_VALUE.
bool FundamentalContainer::setValueAt(uint32_t i, float v) {
  if (elementSize() == 0 && size() == 0) setElementSize(sizeof(float));
  if (elementSize() != sizeof(float)) return false;
  if (i >= size() && !expandTo(i + 1)) return false;
  std::memcpy(static_cast<uint8_t*>(data()) + size_t(i) * 4, &v, 4);
  return true;
}

// Grows like setValueAt, but a gap left below i would hold the filler pattern instead of a date,
// so dates have to be set without gaps.
bool FundamentalContainer::setDateAt(uint32_t i, uint32_t v) {
  if (elementSize() == 0 && size() == 0) setElementSize(sizeof(uint32_t));
  if (elementSize() != sizeof(uint32_t)) return false;
  if (i >= size() && !expandTo(i + 1)) return false;
  std::memcpy(static_cast<uint8_t*>(data()) + size_t(i) * 4, &v, 4);
  return true;
}

// The size stays the same, so callers grow the container by one first; then the element that drops
// off is a filler and no value is lost. With 10, 20, 30 and a filler, openAt(1) leaves 10, no
// value, 20, 30.
void FundamentalContainer::openAt(uint32_t i) {
  const uint32_t n = size();
  if (elementSize() != 4 || i >= n || !data()) return;
  auto* p = static_cast<uint8_t*>(data());
  std::memmove(p + size_t(i + 1) * 4, p + size_t(i) * 4, size_t(n - i - 1) * 4);
  std::memcpy(p + size_t(i) * 4, &NO_FUNDAMENTAL_VALUE, 4);
}

void FundamentalContainer::putTo(VArchiver& a) {
  a << ARCHIVE_TAG << ARCHIVE_VERSION;
  a.putObject(&description);
  a.putObject(&name);
  VContainer::putTo(a);
}

void FundamentalContainer::getFrom(VArchiver& a) {
  // The first long decides the format. Without the tag both strings keep what they held before.
  uint32_t tag = 0;
  a >> tag;
  if (tag == ARCHIVE_TAG) {
    int32_t version = 0;
    a >> version;
    a.getObject(&description);
    a.getObject(&name);
  }
  VContainer::getFrom(a);
}

// ---- the history ----------------------------------------------------------------------------

FundamentalContainer* Security::historyField(const char* key) const {
  // The key must already be upper case: callers pass the result of keyOf or the date constant. A
  // value of another class gives null, just like a missing one.
  return fundamentalHistory ? dynamic_cast<FundamentalContainer*>(fundamentalHistory->atKey(std::string_view(key)))
                            : nullptr;
}

FundamentalContainer* Security::currentField(const char* key) const {
  return fundamentals ? dynamic_cast<FundamentalContainer*>(fundamentals->atKey(std::string_view(key))) : nullptr;
}

// Never returns null, because a missing dictionary or date field is created. Even a read through
// getFundamentalAt can therefore add the date field to an existing history.
FundamentalContainer* Security::fundamentalDateField() {
  if (!fundamentalHistory) fundamentalHistory = new VDictionary;
  if (FundamentalContainer* f = historyField(FUNDAMENTAL_DATE_FIELD)) return f;
  auto* field = new FundamentalContainer(4, FUNDAMENTAL_DATE_FIELD, kDateFieldDescription);
  // A value of another class under the date key would be dropped here:
  // give it back before filing the field.
  VObject* oldKey = nullptr;
  if (VObject* old = fundamentalHistory->atKeyPut(new VString(FUNDAMENTAL_DATE_FIELD), field, &oldKey)) old->free();
  if (oldKey) oldKey->free();
  return field;
}

// The result is 1 whenever i lies inside the field, even if the element there is
// NO_FUNDAMENTAL_VALUE, so callers test the value too. The date is filled in as soon as i is on
// the axis and can be set although the result is 0.
int16_t Security::getFundamentalAt(int32_t i, const char* fieldName, float* value, DateValue* date) {
  if (!value) return 0;
  *value = NO_FUNDAMENTAL_VALUE;
  if (!fundamentalHistory || !fieldName) return 0;
  FundamentalContainer* dates = fundamentalDateField();
  FundamentalContainer* field = historyField(keyOf(fieldName).c_str());
  if (!field || i < 0 || uint32_t(i) >= dates->size()) return 0;
  if (date) *date = dates->dateAt(uint32_t(i));
  if (uint32_t(i) >= field->size()) return 0;
  *value = field->valueAt(uint32_t(i));
  return 1;
}

// A new field starts with no elements, whatever the number of dates already filed; it grows when a
// value is put.
FundamentalContainer* Security::fundamentalHistoryField(const char* fieldName) {
  if (!fieldName) return nullptr;
  const std::string key = keyOf(fieldName);
  // The date field holds DateValues: no value is ever filed into it.
  if (key == FUNDAMENTAL_DATE_FIELD) return nullptr;
  if (!fundamentalHistory) fundamentalHistory = new VDictionary;
  FundamentalContainer* field = historyField(key.c_str());
  if (!field) {
    field = new FundamentalContainer(4, key.c_str(), "");
    fundamentalHistory->atKeyPut(new VString(key), field);
  }
  return field;
}

// The field is made and described before the date is looked at, which defineFundamentalField
// relies on. A null desc keeps the present description.
int16_t Security::putFundamentalAt(const Date* date, const char* fieldName, float value, const char* desc) {
  FundamentalContainer* field = fundamentalHistoryField(fieldName);
  if (!field) return 0;
  if (desc) field->description = desc;
  return putFundamentalAt(field, date, value);
}

namespace {

// A value's date as the history files it: moved to its period's own date.
Date filedDate(const Date& date, int32_t storedPeriod) {
  Date d(date);
  // Both ways of putting values use this rule, so they agree on the index a date belongs to.
  // Intraday dates stay as given.
  if (storedPeriod != PERIOD_INTRADAY) {
    d.subPeriodUnits(1, PeriodCode(storedPeriod), ZONE_OWN);
    d.addPeriodUnits(1, PeriodCode(storedPeriod), ZONE_OWN);
  }
  return d;
}

}  // namespace

// Batch form of putFundamentalAt. The first loop only computes positions and writes nothing, so it
// can be given up at any entry and the whole batch put one by one instead.
int16_t Security::putFundamentalsAt(const std::vector<FundamentalEntry>& entries) {
  if (entries.empty()) return 1;
  FundamentalContainer* dates = fundamentalDateField();
  const uint32_t n = dates->size();
  // The entries' filed dates; in one pass only when they never go back and
  // start no earlier than the history's last date.
  std::vector<DateValue> filed(entries.size());
  std::vector<uint32_t> at(entries.size());
  bool inOrder = true;
  DateValue last = n ? conv(dates->dateAt(n - 1)) : 0;
  // The first entry may share the last filed date. For 3 dates ending in D, entries dated D, E, E
  // get positions 2, 3, 3 and added becomes 1.
  uint32_t pos = n ? n - 1 : 0, added = 0;
  for (size_t i = 0; i < entries.size() && inOrder; ++i) {
    // A missing field also leads to the slow way, where putFundamentalAt refuses that one entry
    // and the others are still tried.
    if (!entries[i].field) {
      inOrder = false;
      break;
    }
    const Date d = filedDate(entries[i].date, storedPeriod);
    const DateValue dv = conv(d.value);
    filed[i] = d.value;
    // Without any dates, last is a mere 0 and means nothing, so the first entry bypasses the
    // comparisons and opens position 0.
    if ((n > 0 || added > 0) && dv < last) {
      inOrder = false;
    } else if (dv != last || (n == 0 && added == 0)) {
      pos = n + added++;
      last = dv;
    }
    at[i] = pos;
  }
  if (!inOrder) {
    int16_t ok = 1;
    for (const FundamentalEntry& e : entries)
      if (!putFundamentalAt(e.field, &e.date, e.value)) ok = 0;
    return ok;
  }
  if (added > 0) {
    // Only the date field grows here. New dates go at the end, so the other fields need no
    // shifting.
    if (!dates->expandTo(n + added)) return 0;
    // A new date is filed by its first entry.
    for (size_t i = 0; i < entries.size(); ++i)
      if (at[i] >= n && (i == 0 || at[i] != at[i - 1])) dates->setDateAt(at[i], filed[i]);
    fundamentalHistoryDate.value = conv(dates->dateAt(dates->size() - 1));
  }
  // Each field grows once, to its last value.
  std::vector<std::pair<FundamentalContainer*, uint32_t>> ends;
  for (size_t i = 0; i < entries.size(); ++i) {
    auto e = std::find_if(ends.begin(), ends.end(), [&](const auto& x) { return x.first == entries[i].field; });
    if (e == ends.end())
      ends.emplace_back(entries[i].field, at[i]);
    else
      e->second = std::max(e->second, at[i]);
  }
  // Writing the filler at the last index makes setValueAt grow the field in one step and fill the
  // gap. A field that is long enough is skipped, or its stored value would be wiped.
  for (auto& [field, end] : ends)
    if (end >= field->size() && !field->setValueAt(end, NO_FUNDAMENTAL_VALUE)) return 0;
  int16_t ok = 1;
  // Runs in entry order, so of two entries for the same field and date the later one stays.
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].field->setValueAt(at[i], entries[i].value)) ok = 0;
  return ok;
}

// The field should be one of this history's own: an inserted date shifts only the fields found in
// the dictionary.
int16_t Security::putFundamentalAt(FundamentalContainer* field, const Date* date, float value) {
  if (!field) return 0;
  FundamentalContainer* dates = fundamentalDateField();
  if (!date) return 0;

  const Date d = filedDate(*date, storedPeriod);
  const DateValue dv = conv(d.value);
  const uint32_t n = dates->size();
  // The dates are ascending: the first date not before d.
  uint32_t lo = 0, hi = n;
  // For filed dates 10, 20, 30 and a new 25 the search ends at 2, where 30 stands, so 25 is
  // inserted there. For 20 it ends at 1 and that position is reused.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (conv(dates->dateAt(mid)) < dv)
      lo = mid + 1;
    else
      hi = mid;
  }
  const uint32_t pos = lo;
  const bool exists = pos < n && conv(dates->dateAt(pos)) == dv;

  if (!exists) {
    if (!dates->expandTo(n + 1)) return 0;
    // A date at the end needs no shifting. One in the middle moves each field by one place, and
    // growing to n + 1 first makes sure that openAt drops only a filler.
    if (pos < n) {
      dates->openAt(pos);
      for (uint32_t k = 0; k < fundamentalHistory->count(); ++k) {
        auto* f = dynamic_cast<FundamentalContainer*>(fundamentalHistory->valueAt(k));
        // The date field was opened above; a second time would shift it twice.
        if (!f || f == dates) continue;
        if (!f->expandTo(n + 1)) return 0;
        f->openAt(pos);
      }
    }
    dates->setDateAt(pos, d.value);
    fundamentalHistoryDate.value = conv(dates->dateAt(dates->size() - 1));
  }
  return field->setValueAt(pos, value) ? 1 : 0;
}

void Security::defineFundamentalField(const char* fieldName, const char* desc) {
  // The null date stops the put after the field and its description are filed, so 0.0 is not
  // stored and the result 0 is expected.
  putFundamentalAt(nullptr, fieldName, 0.0f, desc);
}

int16_t Security::hasFundamentalHistory(const char* fieldName) const {
  return fieldName && historyField(keyOf(fieldName).c_str()) ? 1 : 0;
}

int32_t Security::fundamentalHistoryFieldCount() const {
  if (!fundamentalHistory) return 0;
  int32_t n = 0;
  for (uint32_t i = 0; i < fundamentalHistory->count(); ++i)
    if (!isDateKey(fundamentalHistory->keyAt(i))) ++n;
  return n;
}

// The output is emptied only when there is no history; an index out of range leaves it as it was.
int16_t Security::fundamentalHistoryFieldName(int32_t k, VString& out) const {
  if (!fundamentalHistory) {
    out = "";
    return 0;
  }
  FundamentalContainer* f = fieldAt(fundamentalHistory, k, true);
  if (!f) return 0;
  out = f->name;
  return 1;
}

int16_t Security::fundamentalHistoryFieldDescription(int32_t k, VString& out) const {
  if (!fundamentalHistory) {
    out = "";
    return 0;
  }
  FundamentalContainer* f = fieldAt(fundamentalHistory, k, true);
  if (!f) return 0;
  out = f->description;
  return 1;
}

int32_t Security::fundamentalHistoryDateCount() const {
  FundamentalContainer* dates = historyField(FUNDAMENTAL_DATE_FIELD);
  return dates ? int32_t(dates->size()) : 0;
}

DateValue Security::fundamentalDateAt(int32_t i) const {
  FundamentalContainer* dates = historyField(FUNDAMENTAL_DATE_FIELD);
  return dates && i >= 0 ? dates->dateAt(uint32_t(i)) : 0;
}

DateValue Security::lastFundamentalDate(const char* fieldName) const {
  if (!fieldName) return 0;
  FundamentalContainer* field = historyField(keyOf(fieldName).c_str());
  if (!field) return 0;
  // Searches backwards past fillers, which a field can end in after a date was inserted in the
  // middle of the axis.
  for (uint32_t i = field->size(); i-- > 0;)
    if (field->valueAt(i) != NO_FUNDAMENTAL_VALUE) return fundamentalDateAt(int32_t(i));
  return 0;
}

// Merges instead of replacing: values dated on or after this history's last value of the field are
// put, earlier ones are skipped. The result 6 means a put failed, with the values before it
// already stored; 0 also covers having nothing to copy.
int16_t Security::copyFundamentalHistory(Security* other) {
  if (!other || other == this || !other->fundamentalHistory) return 0;
  const int32_t fields = other->fundamentalHistoryFieldCount();
  const int32_t count = other->fundamentalHistoryDateCount();
  for (int32_t k = 0; k < fields; ++k) {
    VString fieldName, desc;
    other->fundamentalHistoryFieldName(k, fieldName);
    other->fundamentalHistoryFieldDescription(k, desc);
    // Read once before the loop, because the puts below move this field's last date.
    const DateValue last = conv(lastFundamentalDate(fieldName.gets()));
    for (int32_t j = 0; j < count; ++j) {
      float v;
      DateValue when = 0;
      if (!other->getFundamentalAt(j, fieldName.gets(), &v, &when) || v == NO_FUNDAMENTAL_VALUE) continue;
      if (conv(when) < last) continue;
      const Date at(when);
      if (!putFundamentalAt(&at, fieldName.gets(), v, desc.gets())) return 6;
    }
  }
  return 0;
}

void Security::freeFundamentalHistory() {
  if (!fundamentalHistory) return;
  freeDictionary(fundamentalHistory);
  // The date goes back to the day before the start date. Without a history the method has already
  // returned and the date is kept.
  fundamentalHistoryDate = startDate_;
  fundamentalHistoryDate.subtractDays(1);
  hasFundamentalHistoryFlag = 0;
}

float Security::lastEps(DateValue* date) const {
  if (date) *date = lastEpsDate;
  return lastEpsValue;
}

float Security::lastDividend(DateValue* date) const {
  if (date) *date = lastDividendDate;
  return lastDividendValue;
}

// ---- the current fundamentals ----------------------------------------------------------------

int16_t Security::getFundamental(const char* fieldName, float* value, DateValue* date) {
  if (!value) return 0;
  *value = NO_FUNDAMENTAL_VALUE;
  if (!fundamentals || !fieldName) return 0;
  FundamentalContainer* field = currentField(keyOf(fieldName).c_str());
  if (!field || field->size() < 1) return 0;
  *value = field->valueAt(0);
  if (date) *date = fundamentalsDate_.value;
  // A field holding NO_FUNDAMENTAL_VALUE still gives 1, so callers that need a real value test for
  // it as well.
  return field->elementSize() == sizeof(float) ? 1 : 0;
}

// Leaves the common date alone; it is set separately through setFundamentalsDate.
int16_t Security::putFundamental(const char* fieldName, float value, const char* desc) {
  if (!fieldName) return 0;
  const std::string key = keyOf(fieldName);
  if (!fundamentals) fundamentals = new VDictionary;
  FundamentalContainer* field = currentField(key.c_str());
  if (!field) {
    field = new FundamentalContainer(4, key.c_str(), "");
    fundamentals->atKeyPut(new VString(key), field);
  }
  if (desc) field->description = desc;
  return field->setValueAt(0, value) ? 1 : 0;
}

int16_t Security::hasFundamental(const char* fieldName) const {
  return fieldName && currentField(keyOf(fieldName).c_str()) ? 1 : 0;
}

int32_t Security::fundamentalFieldCount() const { return fundamentals ? int32_t(fundamentals->count()) : 0; }

int16_t Security::fundamentalFieldName(int32_t k, VString& out) const {
  if (!fundamentals) {
    out = "";
    return 0;
  }
  FundamentalContainer* f = fieldAt(fundamentals, k, false);
  if (!f) return 0;
  out = f->name;
  return 1;
}

int16_t Security::fundamentalFieldDescription(int32_t k, VString& out) const {
  if (!fundamentals) {
    out = "";
    return 0;
  }
  FundamentalContainer* f = fieldAt(fundamentals, k, false);
  if (!f) return 0;
  out = f->description;
  return 1;
}

void Security::setFundamentalsDate(DateValue value) { fundamentalsDate_.value = conv(value); }

DateValue Security::fundamentalsDate() const { return fundamentals ? fundamentalsDate_.value : 0; }

// Replaces all current values. With nothing to copy it returns 1 and keeps what is there, copying
// from itself gives 0, and 6 means a put failed after the old values were cleared.
int16_t Security::copyFundamentals(Security* other) {
  if (!other || other->fundamentalFieldCount() == 0) return 1;
  if (other == this) return 0;
  clearFundamentals();
  // Must follow clearFundamentals, which sets this date back.
  fundamentalsDate_.value = other->fundamentalsDate_.value;
  const int32_t fields = other->fundamentalFieldCount();
  for (int32_t k = 0; k < fields; ++k) {
    VString fieldName, desc;
    other->fundamentalFieldName(k, fieldName);
    other->fundamentalFieldDescription(k, desc);
    float v;
    if (!other->getFundamental(fieldName.gets(), &v, nullptr) || v == NO_FUNDAMENTAL_VALUE) continue;
    if (!putFundamental(fieldName.gets(), v, desc.gets())) return 6;
  }
  return 0;
}

void Security::clearFundamentals() {
  if (!fundamentals) return;
  freeDictionary(fundamentals);
  fundamentalsDate_ = startDate_;
  fundamentalsDate_.subtractDays(1);
  hasFundamentalsFlag = 0;
}
