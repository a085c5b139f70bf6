#pragma once
// The main frame's status monitors: the Event Status Monitor and the Alert
// Status Monitor, which unattended work reports to, the routing of quiet
// message boxes into the Event Status Monitor, and the one system-test
// report window. The frame holds one StatusMonitors and makes it the main
// one; the monitor windows come from a factory that the window layer fills
// (until then a monitor is a list of lines).
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/msgbox.h"

class VWindow;
class SystemTestPlot;

namespace app {

// What the frame needs of a monitor window (EventStatusWindow).
class StatusMonitor {
 public:
  virtual ~StatusMonitor();
  // Appends a line; with stamped non-zero it begins with the date, the time
  // and " - ". Returns 1.
  virtual int16_t addLine(const std::string& text, int stamped) = 0;
  // Shown and in front of the other windows (asked again when open).
  virtual void bringForward() {}
};

// What the frame needs of the system-test report window.
class SystemTestReport {
 public:
  virtual ~SystemTestReport();
  virtual void setPlot(SystemTestPlot* plot) = 0;
  virtual void takeFocus() = 0;
};

// What the quiet routing needs of the program's schedule.
class ScheduleStatus {
 public:
  virtual ~ScheduleStatus();
  // 0 message, 1 batch print, 2 download, 3 run application, 4 batch
  // analysis; 5 when no event runs.
  virtual int runningEventKind() const = 0;
  // 0 marks the running event failed; 1 also stops it; 2 records nothing.
  virtual void noteEventError(int level) = 0;
};

// The line of a monitor list: with stamped, "03/15/99 09:15 PM - " first.
std::string stampedLine(const std::string& text, int stamped, std::time_t now);

// A monitor without a window: it keeps its last lines.
class StatusLineList : public StatusMonitor {
 public:
  explicit StatusLineList(std::string title, int alertFlag) : title_(std::move(title)), alert_(alertFlag) {}
  int16_t addLine(const std::string& text, int stamped) override;
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& title() const { return title_; }
  int alertFlag() const { return alert_; }

  // The clock of the stamps (tests fix it); null restores the wall clock
  // (platform/win32/clock.h).
  static void setClock(std::time_t (*now)());
  static constexpr size_t kMaxLines = 900;

 private:
  std::string title_;
  int alert_;
  std::vector<std::string> lines_;
};

class StatusMonitors {
 public:
  // Makes a monitor: owner, title ("" for the window's own), alert flag.
  using MonitorFactory = std::function<std::unique_ptr<StatusMonitor>(VWindow* owner, const char* title, int alertFlag)>;
  using ReportFactory = std::function<std::unique_ptr<SystemTestReport>(VWindow* owner, SystemTestPlot* plot)>;

  StatusMonitors();
  ~StatusMonitors();
  StatusMonitors(const StatusMonitors&) = delete;
  StatusMonitors& operator=(const StatusMonitors&) = delete;

  // The frame's monitors that quiet message boxes go to (null: none).
  static StatusMonitors* main();
  static void setMain(StatusMonitors* monitors);

  void setOwner(VWindow* owner) { owner_ = owner; }
  void setMonitorFactory(MonitorFactory factory) { monitorFactory_ = std::move(factory); }
  void setReportFactory(ReportFactory factory) { reportFactory_ = std::move(factory); }
  void setSchedule(ScheduleStatus* schedule) { schedule_ = schedule; }
  // The installed schedule, null when none.
  ScheduleStatus* schedule() const { return schedule_; }

  void ShowEventStatusMonitor(bool show);
  void ShowAlertStatusMonitor(bool show);
  // The line (the running event's name and ":" first, when an event runs)
  // goes to the monitor, which opens when it is not open. The monitor's
  // answer.
  int LogEventStatus(const std::string& text, int withTime);
  int LogAlertStatus(const std::string& text);
  // A message box while quiet: logged with the time, the schedule told by
  // the icon, answered by the buttons.
  MsgBoxResult MsgToStatusLog(MsgBoxStyle style, const std::string& caption, const std::string& text);
  void ShowSystemTestReport(bool show, SystemTestPlot* plot);

  std::string m_runningEventName;
  StatusMonitor* eventMonitor() const { return m_pEventMonitor.get(); }
  StatusMonitor* alertMonitor() const { return m_pAlertMonitor.get(); }
  SystemTestReport* testReport() const { return m_pTestReport.get(); }

 private:
  std::string monitorLine(const std::string& text) const;
  std::unique_ptr<StatusMonitor> makeMonitor(const char* title, int alertFlag);

  std::unique_ptr<StatusMonitor> m_pEventMonitor;
  std::unique_ptr<StatusMonitor> m_pAlertMonitor;
  std::unique_ptr<SystemTestReport> m_pTestReport;
  VWindow* owner_ = nullptr;
  ScheduleStatus* schedule_ = nullptr;
  MonitorFactory monitorFactory_;
  ReportFactory reportFactory_;
};

}  // namespace app
