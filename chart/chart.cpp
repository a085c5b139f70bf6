#include "chart/chart.h"

Chart::Chart() { chart = this; }

Chart::Chart(float x, float y, float w, float h, VWindow* parent) : ChartWindow(x, y, w, h, parent) { chart = this; }

Chart::~Chart() = default;
