#pragma once
// The two windows that show what the scheduler does unattended.
//
// EventRunMessageDlg: the prompt before an entry of any kind but the message
// kind runs on its own. It names the entry and its schedule and counts down
// from 30 on a 500 ms timer, showing whole seconds left by the wall clock
// (platform/win32/clock.h); at 0 it ends with result 1, as OK does; Cancel
// and closing give 0. It runs modally inside its constructor.
//
// EventStatusWindow: the Event Status Monitor (and, with the alert flag, the
// Alert Status Monitor): a list of lines in a text editor over a log file in
// the program directory ("EVNTSTAT.LOG", "ALRTSTAT.LOG"), each line ended by
// CR LF. A log over 50,000 bytes opens with its last 50,000 bytes. The list
// keeps at most 1000 lines: past that the first 100 go (drawing off
// meanwhile, the view kept where it was); the log keeps every line. Closing
// asks (always shown, even while message boxes are routed here) whether to
// empty a log over 50,000 bytes. Each kind remembers its last place and size
// while the program runs. Without a log file (it cannot be opened) the list
// still works.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "download/scheduler/planner_event.h"
#include "platform/vcl/vweak.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"
#include "platform/vclwin/vwindow.h"
#include "shell/status_monitors.h"

class BillBoard;

VCL_SLOT(EventRunMessageDlg);
VCL_SLOT(EventStatusWindow);

class EventRunMessageDlg : public VDialog {
  VCL_CLASS(EventRunMessageDlg)

 public:
  static constexpr int kCountdownSeconds = 30;

  EventRunMessageDlg();  // for the class record: no window
  // Builds, runs and ends the prompt; `result` then says 1 run, 0 not.
  EventRunMessageDlg(VWindow* owner, PlannerEvent* entry);
  ~EventRunMessageDlg() override;

  bool free() override;
  bool close() override;
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  void countdown(VTimer* timer);

  // What the boxes show.
  std::string nameText() const;
  std::string scheduleBoxText() const;
  std::string secondsText() const;
  VPushButton* okButton() const { return okButton_.get(); }
  VPushButton* cancelButton() const { return cancelButton_.get(); }

  int16_t result = 0;

 private:
  void build(PlannerEvent* entry);
  void end(int16_t answer);

  std::unique_ptr<VTextBox> intro_, eventLabel_, eventBox_, scheduleLabel_, scheduleBox_, line1_, line2_, line3_,
      seconds_, secondsLabel_;
  std::unique_ptr<BillBoard> rule_;
  std::unique_ptr<VPushButton> okButton_, cancelButton_;
  std::unique_ptr<VTimer> countdownTimer_;
  int64_t startTime = 0;
  PlannerEvent* entry_ = nullptr;
};

class EventStatusWindow : public VPopupWindow, public app::StatusMonitor {
  VCL_CLASS(EventStatusWindow)

 public:
  static constexpr int32_t kMaxLines = 900;
  static constexpr int32_t kShownTail = 50000;

  EventStatusWindow();  // for the class record: no window
  EventStatusWindow(VWindow* owner, const char* title, int alertFlag);
  ~EventStatusWindow() override;

  int16_t addLine(const std::string& text, int stamp) override;
  bool free() override;
  bool close() override;
  bool moved(int x, int y) override;
  bool resized(int width, int height) override;

  // The buttons.
  void closeClicked(VButton* button);
  void emptyClicked(VButton* button);
  // Empties list and log; asks first unless called from close.
  void emptyList(bool ask);

  VTextEditor* editor() const { return editor_.get(); }
  VPushButton* closeButton() const { return close_.get(); }
  VPushButton* emptyButton() const { return empty_.get(); }
  int alertFlag() const { return alert_; }
  std::string logPath() const;
  // Forgets the remembered places (tests start afresh).
  static void forgetPlaces();

 private:
  void openLog();
  void closeLog();
  void appendToList(const std::string& line);
  void layout(int width, int height);
  void remember();

  std::unique_ptr<VTextEditor> editor_;
  std::unique_ptr<VPushButton> close_, empty_;
  std::FILE* log_ = nullptr;
  int alert_ = 0;
  int32_t maxLines = kMaxLines;
  int lines_ = 1;  // the editor's lines, the empty last one counted
  bool closing_ = false;
};

namespace scheduler {

// How the frame's StatusMonitors hold a monitor window: the window frees
// itself when its handle goes (after its own handler returns, when that is
// running), and a window closed by the user leaves the handle empty.
class EventMonitorHandle : public app::StatusMonitor {
 public:
  explicit EventMonitorHandle(EventStatusWindow* window);
  ~EventMonitorHandle() override;
  int16_t addLine(const std::string& text, int stamp) override;
  void bringForward() override;
  EventStatusWindow* window() const;

 private:
  VWeakRef<EventStatusWindow> window_;
};

// The monitor factory of StatusMonitors::setMonitorFactory.
std::unique_ptr<app::StatusMonitor> makeStatusMonitor(VWindow* owner, const char* title, int alertFlag);

}  // namespace scheduler
