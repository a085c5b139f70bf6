#pragma once
// The scan engine of the program: one RuverUdav for the frame's scan
// commands and the scheduler's batch-analysis events. It works on the
// record's settings by role (BatchAnalyzeEvent::scanSettings) and writes
// them back after a run. The set-up is the chart selection dialog's scan
// tab dialog, for the menu's Scan and the scheduler's event editor alike.
namespace app {

// Start-up: hands the engine to the scheduler and the frame, the filter
// dialog to the scan set-up and the field descriptions to the filters.
void installScanEngine();
void uninstallScanEngine();

}  // namespace app
