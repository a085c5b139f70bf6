#pragma once
// BarCursor: a Date walked through consecutive minute bars under one set
// of session rules. Each step gives what Date::addPeriods(1, 'I', ...) or
// subPeriods(1, 'I', ...) gives (and, for stamps, setToLastSecondOfPeriod
// after it), but the rules are compared only when the walk enters another
// session: inside a session a step is one addition. It is for one walk (the
// gap filler's loop, the bars of a chart being drawn): the session record
// and the holiday list must stay as they are while the cursor walks.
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

  // One bar on / back.
  void next() {
    if (ahead_ > 0) {
      --ahead_;
      ++behind_;
      date_.value += step_;
    } else {
      move(1);
    }
  }
  void prev() {
    if (behind_ > 0) {
      --behind_;
      ++ahead_;
      date_.value -= step_;
    } else {
      move(-1);
    }
  }

 private:
  // A step by Date's members, then the steps the session it reached allows.
  void move(int32_t n);

  Date& date_;
  const SESSION_INFO* session_;
  const HOLIDAYS_INFO* holidays_;
  int32_t barWeight_;
  TimeZoneCode zone_;
  Mark mark_;
  DateValue step_ = 0;
  int64_t ahead_ = 0, behind_ = 0;  // steps on / back that stay in the session
};
