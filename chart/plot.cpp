#include "chart/plot.h"

Plot::~Plot() = default;
CustomPlot::~CustomPlot() = default;
