#pragma once
// FormulaPlotOwner: what the drawing functions of the formula language
// ("enterlong", "closelong", "entershort", "closeshort", "alertmarker",
// "drawdots", "trend") draw into. The chart's custom formula plot implements
// it; the formula language itself stays free of displays, so the scans and
// the system tests link it without the chart.
#include <cstdint>

class DataArray;

class FormulaPlotOwner {
 public:
  // A signal of the marker kind (2 dots, 12 enter short, 13 close short,
  // 14 enter long, 15 close long, 16 alert marker above, 17 below) wherever
  // the condition holds; the condition stays the caller's. 1 when a new
  // member was made.
  virtual int16_t addSignalPlot(DataArray* condition, int32_t markerKind) = 0;
  // A straight line from the security's first record at startValue to its
  // last at endValue; extra is not used (-1 when the call gave none).
  virtual int16_t addTrendLine(float startValue, float endValue, int32_t extra) = 0;

 protected:
  ~FormulaPlotOwner() = default;
};
