/*
 * Ties the scheduler's batch events and the frame's scan commands to one RuverUdav object. A run
 * works on a copy of the event's settings and gives the copy back when the engine returns. A close
 * request during a scan sets the engine's cancel flag and stores the frame's handle, which run
 * later turns into a posted WM_CLOSE. The object is registered in two places by raw pointer, so
 * removal clears both before freeing it.
 */
#include "app/scan_engine.h"

#include <memory>
#include <utility>

#include "download/scheduler/batch_events.h"
#include "platform/base/path.h"
#include "platform/vclwin/vwindow.h"

#include "secmaint/datasheet/fundamentals.h"
#include "shell/app_dirs.h"
#include "shell/handover.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/rankings.h"
#include "systest/ruverudav.h"
#include "systest/scan_filter_item.h"

namespace app {
namespace {

class Engine : public scheduler::ScanEngine, public ScanCommands {
 public:
  int16_t setUp(VWindow* owner, BatchAnalyzeEvent& event) override {
    studies::ScanSettings settings = event.scanSettings();
    // The folder of the first chart file chosen before, else the charts'.
    std::string folder(appSettingsArchive.chartDirectory.view());
    // A missing or empty list, or a first entry that is not a VString, leaves the charts' folder
    // in use.
    if (const VOrdCollect* files = event.getTemplates(); files && files->count() > 0)
      if (const auto* first = dynamic_cast<const VString*>(files->at(0)))
        folder = platform::path::directory(first->gets());
    VOrdCollect* chosen = studies::runScanSetUp(owner, folder, settings);
    if (!chosen) {
      // The Securities page changes its folder and format at once.
      event.dataDirectory = settings.dataDirectory;
      event.dataFormat = settings.listFormat;
      return 0;
    }
    event.takeScanSettings(settings);
    event.setTemplates(chosen);
    return 1;
  }
  int16_t run(BatchAnalyzeEvent& event) override {
    if (!event.rankingList) event.rankingList = std::make_unique<RankingVarianceList>();
    studies::ScanSettings settings = event.scanSettings();
    // Refusals are the user's to see unless a scheduled event runs.
    const bool shown = !systest::scheduledEventRunning();
    if (shown) {
      // Quiet mode is lifted for the probe alone; both ways out of this block put the earlier
      // value back.
      const int16_t quiet = SetMsgBoxQuiet(0);
      // Only the refusals are shown: the run itself reports to the log.
      studies::ScanSettings probe = settings;
      // A separate object and a copied settings record take the trial start, so nothing it changes
      // reaches the real run below.
      RuverUdav check;
      if (!check.beginRun(&probe)) {
        SetMsgBoxQuiet(quiet);
        return 0;
      }
      check.endRun();
      SetMsgBoxQuiet(quiet);
    }
    const int16_t result = engine_.run(&settings);
    // Taken back whatever the result, so a failed or cancelled run updates the event too.
    event.takeScanSettings(settings);
    // The frame asked to close while the scan ran.
    if (HWND frame = std::exchange(closeFrame_, nullptr)) ::PostMessage(frame, WM_CLOSE, 0, 0);
    return result;
  }
  void scan(CWnd*) override {
    auto* event = dynamic_cast<BatchAnalyzeEvent*>(appSettingsArchive.scanSettings.get());
    if (!event) return;
    if (event->edit(VWindow::of(mainFrameWindow()))) event->run();
  }
  void showLastResults() override { engine_.showLastResults(); }
  bool running() const override { return systest::scanRunning(); }
  bool cancelForClose(CWnd* frame) override {
    if (!engine_.cancelFlag) return false;  // no scan of this engine runs
    *engine_.cancelFlag = 1;
    // A null frame still cancels the scan, but then no WM_CLOSE follows it.
    closeFrame_ = frame ? frame->m_hWnd : nullptr;
    return true;
  }

 private:
  RuverUdav engine_;
  HWND closeFrame_ = nullptr;
};

std::unique_ptr<Engine> g_engine;

}  // namespace

void installScanEngine() {
  g_engine = std::make_unique<Engine>();
  scheduler::setScanEngine(g_engine.get());
  setScanCommands(g_engine.get());
  systest::installScanFilterEditor();
  systest::setFundamentalDescriptionSource([] { return secmaint::fundamentalDescriptions(); });
}

void uninstallScanEngine() {
  // setScanEngine returns the engine it replaced; if that was somebody else's, it is put back.
  if (scheduler::ScanEngine* was = scheduler::setScanEngine(nullptr); was != g_engine.get()) scheduler::setScanEngine(was);
  if (scanCommands() == g_engine.get()) setScanCommands(nullptr);
  studies::setScanFilterEditor(nullptr);
  studies::setScanFilterMaker(nullptr);
  studies::setScanFilterDescriber(nullptr);
  systest::setFundamentalDescriptionSource(nullptr);
  g_engine.reset();
}

}  // namespace app
