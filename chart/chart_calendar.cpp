/*
 * Counts the periods between two dates and moves a date in place by a number of periods. A primary
 * security is asked first, before a period of 0 is replaced, so it receives that 0 unchanged. If
 * the own period is 0 as well, the count is 0 and the date stays put.
 */
#include "chart/chart_calendar.h"

#include "secdb/security.h"

namespace chart {

int32_t periodsBetween(const Security* primary, PeriodCode own, const Date& a, const Date& b, PeriodCode p,
                       TimeZoneCode zone) {
  if (primary) return primary->periodsBetween(a, b, p, zone);
  if (p == 0) p = own;
  if (p == PERIOD_INTRADAY || p == 0) return 0;
  // The call is made on a copy of b with a as its argument, so the caller's b cannot change.
  Date from = b;
  return from.periodUnitsBetween(a, p, zone);
}

void subPeriods(const Security* primary, PeriodCode own, Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) {
  if (primary) return primary->subPeriods(d, n, p, zone);
  if (p == 0) p = own;
  if (p != PERIOD_INTRADAY && p != 0) d.subPeriodUnits(n, p, zone);
}

void addPeriods(const Security* primary, PeriodCode own, Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) {
  if (primary) return primary->addPeriods(d, n, p, zone);
  if (p == 0) p = own;
  if (p != PERIOD_INTRADAY && p != 0) d.addPeriodUnits(n, p, zone);
}

}  // namespace chart
