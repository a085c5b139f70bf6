#pragma once
// DateRange: the start-up record of a chart, built by whoever opens a chart
// window and then owned by the chart: the securities (primary first, not
// owned by the record), the dates asked for, the two axis factors, the
// chart kind (which panes a new chart gets) and the time zones.
#include <cstdint>
#include <vector>

#include "calendar/date.h"

class Security;

struct DateRange {
  std::vector<Security*> securities;
  Date start;
  Date end;
  float axisFactorA = 1.0f;
  float axisFactorB = 1.0f;
  int32_t chartKind = 0;
  TimeZoneCode timeZone = ZONE_OWN;
  TimeZoneCode displayTimeZone = ZONE_OWN;
};
