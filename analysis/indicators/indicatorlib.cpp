// The class records of the indicator libraries, their shared support
// functions and the binding of the work record. Every computation goes
// through attachColumns or the frames, so this object file is always linked
// with them and the records come along.
#include "analysis/indicators/indicatorlib.h"

#include <cstring>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib2.h"

VCL_REGISTER(IndicatorLib, VObject);
VCL_REGISTER(IndicatorLib2, VObject);

bool IndicatorLib::free() {
  delete this;
  return true;
}

bool IndicatorLib2::free() {
  delete this;
  return true;
}

namespace indicators {

bool attachColumns(Security* s, PriceRecordRef& work, Columns& c) {
  c = Columns();
  if (!s) return false;
  // As Security::attachWorkRecord: bound at index 0 with the columns
  // cached, or unbound when the security has no date storage.
  work.init();
  if (!s->dateData()) return false;
  work.bind(s, 0);
  s->refreshColumnPointers(work);
  c.n = records(s);
  c.open = static_cast<const float*>(work.open.columnData());
  c.high = static_cast<const float*>(work.high.columnData());
  c.low = static_cast<const float*>(work.low.columnData());
  c.close = static_cast<const float*>(work.close.columnData());
  c.volume = static_cast<const int32_t*>(work.volume.columnData());
  c.openInterest = static_cast<const int32_t*>(work.openInterest.columnData());
  // Every column but open interest exists once there is a record.
  return c.n == 0 || (c.open && c.high && c.low && c.close && c.volume);
}

}  // namespace indicators

int32_t IndicatorLib::findFirst(const void* first, int32_t count, ElementTest test, const void* key) {
  if (!first || !test || count < 1) return 0;
  const char* element = static_cast<const char*>(first);
  for (int32_t k = 0; k < count; ++k, element += 4)
    if (int32_t answer = test(element, key)) return answer;
  return 0;
}

int32_t IndicatorLib::compareValues(const void* a, const void* b) {
  if (!a || !b) return 0;
  float x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  x = indicators::orZero(x);
  y = indicators::orZero(y);
  return x > y ? 1 : (x < y ? 2 : 0);
}

int IndicatorLib::comparePeriods(const void* a, const void* b) {
  int32_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (x > y ? 1 : 0);
}
