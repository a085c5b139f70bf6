#pragma once
// Reading a TradingDayMask: which weekdays (1 Monday .. 7 Sunday) trade.
#include "calendar/datevalue.h"

// Monday, Friday, Saturday and Sunday trade when their bit is set; Tuesday,
// Wednesday and Thursday when it is clear, so that 'D' is Monday to Friday.
// Bit 0 set means Monday to Friday whatever the other bits say.
inline bool maskTrades(TradingDayMask mask, int weekday) {
  if (mask & 0x01) return weekday >= 1 && weekday <= 5;
  switch (weekday) {
    case 1: return (mask & 0x40) != 0;
    case 2: return (mask & 0x20) == 0;
    case 3: return (mask & 0x10) == 0;
    case 4: return (mask & 0x08) == 0;
    case 5: return (mask & 0x04) != 0;
    case 6: return (mask & 0x02) != 0;
    case 7: return (mask & 0x80) != 0;
    default: return false;
  }
}

inline int tradingDaysPerWeek(TradingDayMask mask) {
  if (mask & 0x01) return 5;
  int n = 0;
  for (int w = 1; w <= 7; ++w) n += maskTrades(mask, w) ? 1 : 0;
  return n;
}
