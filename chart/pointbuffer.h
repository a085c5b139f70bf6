#pragma once
// The chart engine's point buffer: one VPointArray that every chart's
// plots empty and refill for each polyline or histogram bar. It starts with
// room for 300 points and grows with what is added, on the screen as off
// it, so a plot of any number of bars draws whole.
#include "platform/wincore/vpointarray.h"

namespace chart {

constexpr size_t kPointBufferStart = 300;

// The shared buffer, made on first use. User-interface thread only.
VPointArray& pointBuffer();

}  // namespace chart
