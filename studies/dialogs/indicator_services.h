#pragma once
// What the chart's indicator plots ask of the studies and dialogs: their
// reference lines (horizontal trend lines), the colour rotations, the
// values dialog (ParamDlg with the plot's check) and the stochastic and zig
// zag dialogs. The price- and volume-oscillator dialog and the
// directional-movement choice are not built yet: they say so and answer 0.
#include "chart/indicator_plot.h"

namespace studies {

chart::IndicatorServices& indicatorServices();

}  // namespace studies
