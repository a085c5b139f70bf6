#pragma once
// The scan engine of the program: one RuverUdav for the frame's scan
// commands and the scheduler's batch-analysis events. It works on the
// record's settings by role (BatchAnalyzeEvent::scanSettings) and writes
// them back after a run. The set-up tab dialog is not part of this build:
// the set-up says so and nothing runs from the menu until a record is set
// up; scheduled events run their stored records.
namespace app {

// Start-up: hands the engine to the scheduler and the frame, the filter
// dialog to the scan set-up and the field descriptions to the filters.
void installScanEngine();
void uninstallScanEngine();

}  // namespace app
