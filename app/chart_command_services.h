#pragma once
// What the chart window's commands reach above the chart engine, as the
// program hands it over at start-up: the alert windows, the user-defined
// range dialog, the view-period dialog, the expert's report window, the
// data sheet and fundamentals windows, the system test report and the
// chart settings dialogs.
namespace app {

void installChartCommandServices();
void uninstallChartCommandServices();

}  // namespace app
