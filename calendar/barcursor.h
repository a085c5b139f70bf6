#pragma once
// BarCursor: a Date walked through consecutive minute bars under one set
// of session rules. Each step gives what Date::addPeriods(1, 'I', ...) or
// subPeriods(1, 'I', ...) gives (and, for stamps, setToLastSecondOfPeriod
// after it), but the rules are compared only when the walk enters another
// session: inside a session a step is one addition. It is for one walk (the
// gap filler's loop, the bars of a chart being drawn): the session record
// and the holiday list must stay as they are while the cursor walks. Steps
// to or from a last bar cut short by its session's end, and every step
// where the bar cache holds no session, go through Date's members.
#include <cstdint>

#include "calendar/date.h"

struct SESSION_INFO;
struct HOLIDAYS_INFO;

class BarCursor {
 public:
  // Where the Date stands in its bar after each step.
  enum class Mark {
    Start,  // the first second (addPeriods, subPeriods)
    Stamp,  // the last second (then setToLastSecondOfPeriod)
  };

  // Walks the given Date; the rules are the arguments of Date's bar members.
  BarCursor(Date& date, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
            TimeZoneCode zone, Mark mark);

  Date& date() { return date_; }

  // One bar on / back. (A Date changed by others since the last step is
  // stepped by Date's members.)
  void next() {
    if (date_.value == at_ && at_ < last_)
      date_.value = at_ += step_;
    else
      move(1);
  }
  void prev() {
    if (date_.value == at_ && at_ > first_)
      date_.value = at_ -= step_;
    else
      move(-1);
  }

 private:
  // A step by Date's members, then settle().
  void move(int32_t n);
  // The steps the session the Date lies in allows (none unless the bar
  // cache holds that session under the rules and the Date is at one of
  // its bars' starts or stamps).
  void settle();

  Date& date_;
  const SESSION_INFO* session_;
  const HOLIDAYS_INFO* holidays_;
  int32_t barWeight_;
  TimeZoneCode zone_;
  Mark mark_;
  // The values of the session's bars that steps by step_ join run from
  // first_ to last_; at_ is the one the cursor left the Date at (0: none).
  DateValue at_ = 0, first_ = 0, last_ = 0, step_ = 0;
};
