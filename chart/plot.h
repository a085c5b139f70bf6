#pragma once
// Plot: the base of everything drawn in a chart pane. What is here so far
// is what the filler block reads: whether a plot is a custom-formula plot
// with signals and an alert.
#include <cstdint>

#include "platform/vcl/vobject.h"

class Plot : public VObject {
 public:
  ~Plot() override;
};

// The plot of a custom formula: its two signal switches (a trading-system
// test; marks signals) and its alert link.
class CustomPlot : public Plot {
 public:
  ~CustomPlot() override;

  int16_t tradingSystemSignals = 0;
  int16_t markSignals = 0;
  VObject* alert = nullptr;  // not owned; none without an alert
};
