#include "chart/chartmdi.h"

ChartMdi::~ChartMdi() = default;

int16_t ChartMdi::chartAlertSetup(int16_t) { return 0; }
