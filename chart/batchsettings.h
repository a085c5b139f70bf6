#pragma once
// What a chart window reads of the batch print event that opened it: the
// event's seven chart fields, through one small interface that the
// scheduler's BatchPrintEvent fills. Interactive windows have none.
#include <cstdint>

class BatchSettings {
 public:
  virtual ~BatchSettings() = default;
  virtual int32_t initialViewMode() const = 0;
  virtual int32_t initialBarCount() const = 0;
  virtual int32_t blankBars() const = 0;          // daily, weekly ... charts
  virtual int32_t intradayBlankBars() const = 0;  // intraday charts
  // By the bar-length class: 0 every tick, 1 minute bars, 2 tick bars.
  virtual int32_t intradayBarCount(int barLengthClass) const = 0;
};
