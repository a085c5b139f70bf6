#pragma once
// The benchmarks' daily security: "BNCH", a seeded random walk of weekday
// bars from the noon of a first date, the same bars in every run, so that
// a figure compares like with like across programs and runs.
#include <algorithm>
#include <cstdint>

#include "secdb/security.h"

namespace zevbench {

// Appends n bars to s from 4 January of firstYear; false when a record is
// refused.
inline bool appendDailyWalk(Security& s, int n, int firstYear) {
  s.symbol = "BNCH";
  s.name = "Bench Daily";
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  Date d;
  d.setDateTime(4, 1, firstYear, 12, 0, 0, 0);
  uint32_t v = 2024;
  float c = 50.0f;
  for (int i = 0; i < n; ++i) {
    v = v * 1664525u + 1013904223u;
    const float o = c;
    c = std::max(5.0f, c + float(int(v >> 24) - 128) / 256.0f);
    PriceRecord r;
    r.date = d.value;
    r.open = o;
    r.close = c;
    r.high = std::max(o, c) + float((v >> 8) & 15) / 16.0f;
    r.low = std::min(o, c) - float((v >> 12) & 15) / 16.0f;
    r.volume = 10000 + int32_t((v >> 4) & 4095);
    r.openInterest = 0;
    if (s.putRec(s.recordCount, r) < 0) return false;
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  return true;
}

}  // namespace zevbench
