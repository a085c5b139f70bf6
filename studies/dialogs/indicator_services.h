#pragma once
// What the chart's indicator plots ask of the studies and dialogs: their
// reference lines (horizontal trend lines), the colour rotations, the
// values dialog (ParamDlg with the plot's check), the oscillator,
// stochastic and zig zag dialogs and the directional-movement choice.
#include "chart/indicator_plot.h"

namespace studies {

chart::IndicatorServices& indicatorServices();

}  // namespace studies
