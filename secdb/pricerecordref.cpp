// The bound paths of PriceRecordRef: reads and writes through the columns
// of the security the record is bound to.
#include "calendar/pricerecordref.h"

#include <limits>

#include "secdb/security.h"

// Lets one record type work in two modes: unbound, it keeps its values in fields; bound, it reads
// and writes slot boundIndex in the columns of the Security at boundTo. The constructors all start
// unbound through init. values() takes a whole record out in either mode, and the assignments put
// one in without changing the target's mode.
PriceRecordRef::PriceRecordRef() { init(); }

// The copy is a snapshot: it starts unbound even when other is bound, so later writes to it don't
// reach the security.
PriceRecordRef::PriceRecordRef(const PriceRecordRef& other) {
  init();
  fields = other.values();
}

PriceRecordRef::PriceRecordRef(const PriceRecord& v) : fields(v) { init(); }

void PriceRecordRef::init() {
  boundTo = nullptr;
  for (RecField* f : {static_cast<RecField*>(&date), static_cast<RecField*>(&volume), static_cast<RecField*>(&open),
                      static_cast<RecField*>(&close), static_cast<RecField*>(&high), static_cast<RecField*>(&low),
                      static_cast<RecField*>(&openInterest)}) {
    // Each field points back to the record that contains it, so this pointer must be set per
    // object and not copied from another record.
    f->owner_ = this;
    f->column_ = nullptr;
  }
}

PriceRecord PriceRecordRef::values() const {
  if (!boundTo) return fields;
  PriceRecord r;
  r.date = boundDate();
  r.volume = boundVolume();
  r.open = boundPrice(PriceField::Open);
  r.close = boundPrice(PriceField::Close);
  r.high = boundPrice(PriceField::High);
  r.low = boundPrice(PriceField::Low);
  r.openInterest = boundOpenInt();
  return r;
}

// When bound, the setters may grow the columns to reach the slot, but they leave recordCount, the
// has flags and the empty record table alone; putRec maintains those.
PriceRecordRef& PriceRecordRef::operator=(const PriceRecord& v) {
  if (!boundTo) {
    fields = v;
    return *this;
  }
  Security* s = boundTo;
  const int32_t i = boundIndex;
  s->setDateAt(i, v.date);
  s->setVolumeAt(i, v.volume);
  s->setCloseAt(i, v.close);
  // A missing open interest doesn't create the column; the first real value does.
  s->setOpenIntAt(i, v.openInterest);
  // A column that is the close column keeps the close (tick data).
  if (!s->opensAreCloses()) s->setOpenAt(i, v.open);
  if (!s->lowsAreCloses()) s->setLowAt(i, v.low);
  if (!s->highsAreCloses()) s->setHighAt(i, v.high);
  return *this;
}

PriceRecordRef& PriceRecordRef::operator=(const PriceRecordRef& other) {
  if (&other == this) return *this;
  // Reading the other whole first keeps a copy between two records bound
  // to the same security exact.
  return *this = other.values();
}

DateValue PriceRecordRef::boundDate() const { return boundTo->dateAt(boundIndex); }
void PriceRecordRef::setBoundDate(DateValue v) { boundTo->setDateAt(boundIndex, v); }
int32_t PriceRecordRef::boundVolume() const { return boundTo->volumeAt(boundIndex); }
void PriceRecordRef::setBoundVolume(int32_t v) { boundTo->setVolumeAt(boundIndex, v); }
int32_t PriceRecordRef::boundOpenInt() const { return boundTo->openIntAt(boundIndex); }
void PriceRecordRef::setBoundOpenInt(int32_t v) { boundTo->setOpenIntAt(boundIndex, v); }

float PriceRecordRef::boundPrice(PriceField f) const {
  switch (f) {
    case PriceField::Open: return boundTo->openAt(boundIndex);
    case PriceField::Close: return boundTo->closeAt(boundIndex);
    case PriceField::High: return boundTo->highAt(boundIndex);
    case PriceField::Low: return boundTo->lowAt(boundIndex);
  }
  return MISSING_VALUE_FLOAT;
}

// Unlike whole-record assignment, this has no check for shared columns: where the opens are the
// closes, setting the open to 11 also makes the close 11.
void PriceRecordRef::setBoundPrice(PriceField f, float v) {
  switch (f) {
    case PriceField::Open: boundTo->setOpenAt(boundIndex, v); break;
    case PriceField::Close: boundTo->setCloseAt(boundIndex, v); break;
    case PriceField::High: boundTo->setHighAt(boundIndex, v); break;
    case PriceField::Low: boundTo->setLowAt(boundIndex, v); break;
  }
}

int32_t RecVolumeField::divideBy(int32_t divisor) {
  const int32_t v = *this;
  // A zero divisor returns the value unchanged and stores nothing.
  if (divisor == 0) return v;
  // The one quotient that does not fit wraps, as the hardware's would.
  const int32_t q = (v == std::numeric_limits<int32_t>::min() && divisor == -1) ? v : v / divisor;
  return *this = q;
}
