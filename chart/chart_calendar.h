#pragma once
// The one calendar rule of a chart and its windows: with a primary
// security, that security answers with the arguments as given; without
// one, a period of 0 stands for the owner's own period, the intraday
// period has no calendar (0 bars, no moves), and every other period is the
// Date's own unit arithmetic.
#include <cstdint>

#include "calendar/date.h"

class Security;

namespace chart {

int32_t periodsBetween(const Security* primary, PeriodCode ownPeriod, const Date& a, const Date& b, PeriodCode period,
                       TimeZoneCode zone);
void subPeriods(const Security* primary, PeriodCode ownPeriod, Date& d, int32_t n, PeriodCode period,
                TimeZoneCode zone);
void addPeriods(const Security* primary, PeriodCode ownPeriod, Date& d, int32_t n, PeriodCode period,
                TimeZoneCode zone);

}  // namespace chart
