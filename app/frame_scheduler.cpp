/*
 * Ties the scheduler to the main frame. A host object passes the scheduler's requests on to the
 * frame, its monitors, the data server and the data service rights. makeFrameSchedule creates the
 * service list, the host and the schedule in that order, and endFrameSchedule takes them down
 * again; the other functions show the monitor windows and hold the frame open while an event runs.
 */
#include "app/frame_scheduler.h"

#include "app/mainframe.h"
#include "download/scheduler/event_windows.h"
#include "download/scheduler/planner_dlg.h"
#include "download/scheduler/schedule.h"
#include "download/services/service.h"
#include "rt/dataservicerights.h"
#include "shell/app_dirs.h"
#include "rt/rtserver.h"
#include "shell/msgbox.h"

namespace app {

namespace {

constexpr unsigned kIdsEventStillRuns = 2125;

class FrameSchedulerHost : public scheduler::SchedulerHost {
 public:
  explicit FrameSchedulerHost(ZevMdiFrame* frame) : frame_(frame) {}
  VWindow* owner() override { return frame_; }
  bool frameExists() override { return frame_ && frame_->m_hWnd; }
  void kickIdle() override { frame_->KickIdle(); }
  void setPaneText(int id, const std::string& text) override { frame_->SetPaneText(id, CString(text.c_str())); }
  void restoreIfMinimised() override {
    if (frame_->m_hWnd && frame_->IsIconic()) frame_->ShowWindow(SW_RESTORE);
  }
  void setRunningEventName(const std::string& name) override {
    // The frame and its monitors each keep the name, so both are set together.
    frame_->m_runningEventName = name.c_str();
    frame_->monitors().m_runningEventName = name;
  }
  int logEventStatus(const std::string& text, int stamp) override { return frame_->monitors().LogEventStatus(text, stamp); }
  bool isProcessingEOD() override { return RTServer::IsProcessingEOD() != 0; }
  bool isServerConnected() override { return RTServer::IsConnected() != 0; }
  uint32_t entitlementLimit(uint32_t limit) override {
    return g_appDataServiceRights.GetEntitlementLimit(static_cast<ServiceLimit>(limit));
  }
  void universeFile(bool symbols, bool save, const std::string& path) override {
    // The first flag picks the universe and the second the direction: symbols true with save false
    // loads the symbol universe, and both false loads the intraday history one.
    if (symbols && save) g_appDataServiceRights.WriteSymbolUniverse(path.c_str());
    else if (symbols) g_appDataServiceRights.LoadSymbolUniverse(path.c_str());
    else if (save) g_appDataServiceRights.WriteIntraHistoryUniverse(path.c_str());
    else g_appDataServiceRights.LoadIntraHistoryUniverse(path.c_str());
  }

  ZevMdiFrame* frame() const { return frame_; }

 private:
  ZevMdiFrame* frame_;
};

std::unique_ptr<FrameSchedulerHost> g_host;
scheduler::SchedulerHost* g_previousHost = nullptr;
// The program's one service list, made beside the schedule.
std::unique_ptr<ServiceList> g_serviceList;

}  // namespace

void makeFrameSchedule(ZevMdiFrame* frame) {
  // An existing schedule makes this call do nothing, so the host stays bound to the frame of the
  // first call.
  if (scheduler::programSchedule()) return;
  if (!g_serviceList) g_serviceList = std::make_unique<ServiceList>(g_appDir.str());
  g_host = std::make_unique<FrameSchedulerHost>(frame);
  // The host and the monitor factory are in place before the schedule is constructed, so its
  // constructor can already use them.
  g_previousHost = scheduler::setSchedulerHost(g_host.get());
  frame->monitors().setMonitorFactory(&scheduler::makeStatusMonitor);
  auto* schedule = new Schedule(0);
  scheduler::setProgramSchedule(schedule);
  frame->monitors().setSchedule(schedule);
}

void endFrameSchedule() {
  Schedule* schedule = scheduler::programSchedule();
  if (!schedule) return;
  // The schedule dialog works on the schedule: it goes first.
  if (g_host && g_host->frame()->scheduleDialog) g_host->frame()->scheduleDialog->scheduleGone();
  // The files are synchronised while the schedule, its host and the service list all still exist.
  schedule->SyncUniverseFiles(0, 1);
  // The monitors and the scheduler let go of the schedule before it is freed. The host and the
  // service list go after it, so they are still there while it is being freed.
  if (g_mainFrame) g_mainFrame->monitors().setSchedule(nullptr);
  scheduler::setProgramSchedule(nullptr);
  schedule->free();
  scheduler::setSchedulerHost(g_previousHost);
  g_previousHost = nullptr;
  g_host.reset();
  g_serviceList.reset();
}

void showFrameMonitors(ZevMdiFrame* frame) {
  for (app::StatusMonitor* m : {frame->monitors().eventMonitor(), frame->monitors().alertMonitor()}) {
    // A null monitor, or one that is no EventMonitorHandle, gives no window and is passed over. A
    // window already visible is left as it is.
    auto* handle = dynamic_cast<scheduler::EventMonitorHandle*>(m);
    EventStatusWindow* w = handle ? handle->window() : nullptr;
    if (w && w->hwnd() && !IsWindowVisible(w->hwnd())) w->show();
  }
}

bool scheduleKeepsFrameOpen(ZevMdiFrame* frame) {
  Schedule* schedule = scheduler::programSchedule();
  if (!schedule) return false;
  // Either sign keeps the frame open: a busy schedule, or a running event kind other than
  // kNoEvent. The user is then told why, and true asks the caller not to close.
  if (!schedule->isBusy() && schedule->runningEventKind() == scheduler::kNoEvent) return false;
  MsgBoxIds(48, frame, scheduler::kIdsScheduler, kIdsEventStillRuns);
  return true;
}

}  // namespace app
