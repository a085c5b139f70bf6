#pragma once
// PriceRecordRef: the record through which the system reads and writes one
// price record. Unbound it is a plain record in its own fields; bound to a
// Security at an index, its seven field proxies read and write that
// security's columns at that index and the own fields are ignored.
//
//   PriceRecordRef r;            // unbound
//   r.close = 10.0f;             // own storage
//   security.putRec(i, r);       // stored into the columns
//   float c = security.recordAt(i).close;   // read through the columns
//
// The bound paths call the security's accessors; they are defined with the
// price database (secdb/pricerecordref.cpp), which is linked wherever a
// record is bound. Reads never fail: an index outside the data or a field
// the security does not carry reads as MISSING_VALUE.
#include <cstddef>
#include <cstdint>

#include "calendar/pricerecord.h"

class Security;
class PriceRecordRef;

// The common part of the seven proxies: the record that holds the proxy and
// a cached address of its column's data (Security::refreshColumnPointers
// fills it for work records that read the columns directly; null when not
// filled or when the record is unbound).
class RecField {
 public:
  RecField() = default;
  RecField(const RecField&) = delete;
  PriceRecordRef* record() const { return owner_; }
  void* columnData() const { return column_; }

 private:
  friend class PriceRecordRef;
  friend class Security;
  PriceRecordRef* owner_ = nullptr;
  void* column_ = nullptr;
};

class RecDateField : public RecField {
 public:
  // Bound: the record's date; MISSING_VALUE (0xFFFF82B0) for an index
  // outside 0 .. record count - 1.
  inline operator DateValue() const;
  inline DateValue operator=(DateValue v);
  DateValue operator=(const RecDateField& o) { return *this = static_cast<DateValue>(o); }
};

class RecVolumeField : public RecField {
 public:
  inline operator int32_t() const;
  inline int32_t operator=(int32_t v);
  int32_t operator=(const RecVolumeField& o) { return *this = static_cast<int32_t>(o); }
  // Integer arithmetic on the stored value as it is, MISSING_VALUE included.
  int32_t operator+=(int32_t v) { return *this = static_cast<int32_t>(static_cast<uint32_t>(int32_t(*this)) + static_cast<uint32_t>(v)); }
  int32_t operator*=(int32_t v) { return *this = static_cast<int32_t>(static_cast<uint32_t>(int32_t(*this)) * static_cast<uint32_t>(v)); }
  // Truncating toward zero; a divisor of 0 leaves the value as it is.
  int32_t divideBy(int32_t divisor);
};

class RecOpenIntField : public RecField {
 public:
  inline operator int32_t() const;
  inline int32_t operator=(int32_t v);
  int32_t operator=(const RecOpenIntField& o) { return *this = static_cast<int32_t>(o); }
  int32_t operator+=(int32_t v) { return *this = static_cast<int32_t>(static_cast<uint32_t>(int32_t(*this)) + static_cast<uint32_t>(v)); }
};

// The four price proxies differ only in the column they reach.
enum class PriceField { Open, Close, High, Low };

template <PriceField F>
class RecPriceField : public RecField {
 public:
  inline operator float() const;
  inline float operator=(float v);
  float operator=(const RecPriceField& o) { return *this = static_cast<float>(o); }
  float operator-=(float v) { return *this = float(*this) - v; }
  float operator*=(float v) { return *this = float(*this) * v; }
  float operator/=(float v) { return *this = float(*this) / v; }
};

using RecOpenField = RecPriceField<PriceField::Open>;
using RecCloseField = RecPriceField<PriceField::Close>;
using RecHighField = RecPriceField<PriceField::High>;
using RecLowField = RecPriceField<PriceField::Low>;

class PriceRecordRef {
 public:
  // Unbound; the own fields hold MISSING_VALUE until the caller sets them.
  PriceRecordRef();
  // An unbound record holding the other's values (read through its binding
  // when it is bound).
  PriceRecordRef(const PriceRecordRef& other);
  explicit PriceRecordRef(const PriceRecord& values);
  // Copies values (see the .cpp); neither binding changes.
  PriceRecordRef& operator=(const PriceRecordRef& other);
  PriceRecordRef& operator=(const PriceRecord& values);

  // Unbinds and points the proxies at this record.
  void init();
  void bind(Security* security, int32_t index) {
    boundTo = security;
    boundIndex = index;
  }
  bool isBound() const { return boundTo != nullptr; }
  Security* security() const { return boundTo; }
  int32_t index() const { return boundIndex; }

  // The seven values as a plain record (read through the binding when bound).
  PriceRecord values() const;

  // Own storage first: the access table passes a PriceRecordRef where a
  // PriceRecord is expected.
  PriceRecord fields;
  RecDateField date;
  RecVolumeField volume;
  RecOpenField open;
  RecCloseField close;
  RecHighField high;
  RecLowField low;
  RecOpenIntField openInterest;
  // The binding: the security (not owned; null when unbound) and the index.
  Security* boundTo = nullptr;
  int32_t boundIndex = 0;

 private:
  friend class RecDateField;
  friend class RecVolumeField;
  friend class RecOpenIntField;
  template <PriceField F>
  friend class RecPriceField;
  friend class Security;

  // The bound reads and writes (secdb/pricerecordref.cpp).
  DateValue boundDate() const;
  void setBoundDate(DateValue v);
  int32_t boundVolume() const;
  void setBoundVolume(int32_t v);
  int32_t boundOpenInt() const;
  void setBoundOpenInt(int32_t v);
  float boundPrice(PriceField f) const;
  void setBoundPrice(PriceField f, float v);
};

static_assert(offsetof(PriceRecordRef, fields) == 0, "a PriceRecordRef begins with its seven fields");

inline RecDateField::operator DateValue() const {
  const PriceRecordRef* r = record();
  return r->boundTo ? r->boundDate() : r->fields.date;
}
inline DateValue RecDateField::operator=(DateValue v) {
  PriceRecordRef* r = record();
  if (r->boundTo)
    r->setBoundDate(v);
  else
    r->fields.date = v;
  return v;
}
inline RecVolumeField::operator int32_t() const {
  const PriceRecordRef* r = record();
  return r->boundTo ? r->boundVolume() : r->fields.volume;
}
inline int32_t RecVolumeField::operator=(int32_t v) {
  PriceRecordRef* r = record();
  if (r->boundTo)
    r->setBoundVolume(v);
  else
    r->fields.volume = v;
  return v;
}
inline RecOpenIntField::operator int32_t() const {
  const PriceRecordRef* r = record();
  return r->boundTo ? r->boundOpenInt() : r->fields.openInterest;
}
inline int32_t RecOpenIntField::operator=(int32_t v) {
  PriceRecordRef* r = record();
  if (r->boundTo)
    r->setBoundOpenInt(v);
  else
    r->fields.openInterest = v;
  return v;
}

namespace pricerecordref_detail {
template <PriceField F>
float& own(PriceRecord& p) {
  if constexpr (F == PriceField::Open) return p.open;
  if constexpr (F == PriceField::Close) return p.close;
  if constexpr (F == PriceField::High) return p.high;
  if constexpr (F == PriceField::Low) return p.low;
}
}  // namespace pricerecordref_detail

template <PriceField F>
inline RecPriceField<F>::operator float() const {
  PriceRecordRef* r = record();
  return r->boundTo ? r->boundPrice(F) : pricerecordref_detail::own<F>(r->fields);
}
template <PriceField F>
inline float RecPriceField<F>::operator=(float v) {
  PriceRecordRef* r = record();
  if (r->boundTo)
    r->setBoundPrice(F, v);
  else
    pricerecordref_detail::own<F>(r->fields) = v;
  return v;
}
