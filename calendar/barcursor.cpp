#include "calendar/barcursor.h"

#include <algorithm>

#include "calendar/barcache.h"

BarCursor::BarCursor(Date& date, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                     TimeZoneCode zone, Mark mark)
    : date_(date), session_(session), holidays_(holidays), barWeight_(barWeight), zone_(zone), mark_(mark) {
  settle();
}

void BarCursor::move(int32_t n) {
  if (n > 0)
    date_.addPeriods(n, PERIOD_INTRADAY, barWeight_, session_, holidays_, zone_);
  else
    date_.subPeriods(-n, PERIOD_INTRADAY, barWeight_, session_, holidays_, zone_);
  if (mark_ == Mark::Stamp) date_.setToLastSecondOfPeriod(barWeight_, session_, holidays_, zone_);
  settle();
}

void BarCursor::settle() {
  const bool stamps = mark_ == Mark::Stamp;
  at_ = first_ = last_ = 0;
  // The session the step (and the stamp) found the Date in: every bar of it
  // steps by the bar's length, except into or out of a last bar cut short
  // by the session's end, whose stamp is the session's last second.
  int64_t start, end, b;
  if (!barcache::sessionOf(date_, {0, session_, holidays_, barWeight_, zone_}, stamps, start, end, b)) return;
  const int64_t bars = (end - start + b - 1) / b, full = (end - start) / b;
  const int64_t lastBar = stamps ? full - 1 : bars - 1;  // the last bar reached by steps of b
  if (lastBar < 1) return;
  const int64_t first = stamps ? start + b - 1 : start, v = date_.value;
  if (v < first || v > first + lastBar * b || (v - first) % b != 0) return;
  at_ = date_.value;
  first_ = static_cast<DateValue>(first);
  last_ = static_cast<DateValue>(first + lastBar * b);
  step_ = static_cast<DateValue>(b);
}
