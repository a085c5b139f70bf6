#pragma once
// Batch chart printing in the program: the new-chart dialog's batch mode for
// the scheduler's batch-print events and for the frame's Print Batch Chart,
// which sets up the program's own batch-print settings ("ZPRINT32.CFG") and,
// when confirmed, prints them. The event's fields reach the dialog by role
// (BatchPrintEvent::batchJob); a set-up writes them back.
namespace app {

void installBatchPrinting();
void uninstallBatchPrinting();

}  // namespace app
