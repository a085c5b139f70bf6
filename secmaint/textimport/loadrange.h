#pragma once
// The first date of a store's load range: the imported end date less
// maxRecords - 1 periods, but not before the item's begin date. Clamped
// before any walk, so its cost does not grow with the records.
#include <cstdint>

#include "calendar/date.h"

namespace textimport {
Date loadRangeStart(const Date& end, const Date& begin, PeriodCode period, int32_t maxRecords);
}
