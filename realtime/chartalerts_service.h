#pragma once
// The program's alert manager (g_alertManager) as the charts' formula plots
// reach it: the plots' alert interface served by the real actions. The
// program installs it once the alerts file is loaded and removes it when it
// closes.
#include "analysis/plots/chart_alerts.h"

namespace realtime {

// The one service over g_alertManager.
chartalerts::CAlertManager& chartAlertService();
// Installs it for the plots; removes it (if it is the one installed).
void installChartAlertService();
void uninstallChartAlertService();

}  // namespace realtime
