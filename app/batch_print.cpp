/*
 * One object serves both the scheduler's batch printing and the frame's print command. A job is
 * copied out of its event, handed to NewChartDlg and, after a set-up, copied back. g_prints owns
 * the object from install to uninstall, while the two registries are given only its raw pointer.
 */
#include "app/batch_print.h"

#include <memory>

#include "download/scheduler/batch_events.h"
#include "platform/mfcwin/afx_wnd.h"
#include "shell/handover.h"
#include "shell/printing/print_settings.h"
#include "studies/dialogs/newchart_dlg.h"

namespace app {
namespace {

class BatchPrints : public scheduler::BatchPrinting, public BatchPrintCommands {
 public:
  int16_t setUp(VWindow* owner, BatchPrintEvent& event) override {
    studies::BatchPrintJob job = event.batchJob();
    const int16_t answer = NewChartDlg::loadBatchCharts(owner, job, 1);
    // The dialog changed a local copy, so the event takes it back whatever the answer was.
    event.takeBatchJob(job);
    return answer;
  }
  int16_t print(BatchPrintEvent& event) override {
    studies::BatchPrintJob job = event.batchJob();
    return NewChartDlg::printBatch(&job);
  }
  void printBatchCharts(CWnd* frame) override {
    auto* event = dynamic_cast<BatchPrintEvent*>(printSettings().batchSettings.get());
    if (!event) return;
    if (event->edit(frame ? VWindow::of(frame->m_hWnd) : nullptr)) event->run();
  }
};

std::unique_ptr<BatchPrints> g_prints;

}  // namespace

void installBatchPrinting() {
  g_prints = std::make_unique<BatchPrints>();
  scheduler::setBatchPrinting(g_prints.get());
  setBatchPrintCommands(g_prints.get());
}

void uninstallBatchPrinting() {
  // Setting null returns the installed printer; one that is not ours is put back.
  if (scheduler::BatchPrinting* was = scheduler::setBatchPrinting(nullptr); was != g_prints.get())
    scheduler::setBatchPrinting(was);
  if (batchPrintCommands() == g_prints.get()) setBatchPrintCommands(nullptr);
  g_prints.reset();
}

}  // namespace app
