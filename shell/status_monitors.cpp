/*
 * Routes status text to two monitors that are created when first needed, and keeps one system-test
 * report. Text passes through monitorLine, then the Show method that opens the monitor or brings
 * it forward, and then addLine. Quiet message boxes take the same path, also tell the schedule,
 * and get an answer without a user. The main instance and the stamp clock are shared by the whole
 * process.
 */
#include "shell/status_monitors.h"
#include "platform/win32/clock.h"

#include <cstdio>

namespace app {
namespace {

StatusMonitors* g_main = nullptr;
std::time_t (*g_clock)() = nullptr;

std::time_t now() { return g_clock ? g_clock() : static_cast<std::time_t>(platform::wallClockSeconds()); }

}  // namespace

StatusMonitor::~StatusMonitor() = default;
SystemTestReport::~SystemTestReport() = default;
ScheduleStatus::~ScheduleStatus() = default;

// Uses local time on a 12-hour clock: hour 0 gives 12 AM, 12 gives 12 PM and 21 gives 09 PM. The
// year keeps two digits, so a tm_year of 105 prints 05.
std::string stampedLine(const std::string& text, int stamped, std::time_t when) {
  if (!stamped) return text;
  std::tm tm{};
  localtime_r(&when, &tm);
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d %s - ", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, hour,
                tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
  return stamp + text;
}

int16_t StatusLineList::addLine(const std::string& text, int stamped) {
  // As the monitor window does: past 1000 lines the oldest 100 go.
  if (lines_.size() >= kMaxLines + 100) lines_.erase(lines_.begin(), lines_.begin() + 100);
  // The call that finds 1000 lines drops 100, so 901 remain after this append.
  lines_.push_back(stampedLine(text, stamped, now()));
  return 1;
}

void StatusLineList::setClock(std::time_t (*clock)()) { g_clock = clock; }

StatusMonitors::StatusMonitors() = default;

StatusMonitors::~StatusMonitors() {
  // Only the registered instance clears the pointer; destroying another one leaves the main one in
  // place.
  if (g_main == this) g_main = nullptr;
}

StatusMonitors* StatusMonitors::main() { return g_main; }
void StatusMonitors::setMain(StatusMonitors* monitors) { g_main = monitors; }

std::unique_ptr<StatusMonitor> StatusMonitors::makeMonitor(const char* title, int alertFlag) {
  if (monitorFactory_) return monitorFactory_(owner_, title, alertFlag);
  return std::make_unique<StatusLineList>(*title ? title : "Event Status Monitor", alertFlag);
}

void StatusMonitors::ShowEventStatusMonitor(bool show) {
  if (!show) {
    // Hiding destroys the monitor, so the next show starts a new one without the earlier lines.
    m_pEventMonitor.reset();
  } else if (!m_pEventMonitor) {
    m_pEventMonitor = makeMonitor("", 0);
  } else {
    m_pEventMonitor->bringForward();
  }
}

void StatusMonitors::ShowAlertStatusMonitor(bool show) {
  if (!show) {
    m_pAlertMonitor.reset();
  } else if (!m_pAlertMonitor) {
    m_pAlertMonitor = makeMonitor("Alert Status Monitor", 1);
  } else {
    m_pAlertMonitor->bringForward();
  }
}

std::string StatusMonitors::monitorLine(const std::string& text) const {
  return m_runningEventName.empty() ? text : m_runningEventName + ":" + text;
}

int StatusMonitors::LogEventStatus(const std::string& text, int withTime) {
  const std::string line = monitorLine(text);
  ShowEventStatusMonitor(true);
  // The monitor is still null if the factory returned null; the line is then dropped and the
  // answer is 0.
  return m_pEventMonitor ? m_pEventMonitor->addLine(line, withTime) : 0;
}

int StatusMonitors::LogAlertStatus(const std::string& text) {
  const std::string line = monitorLine(text);
  ShowAlertStatusMonitor(true);
  return m_pAlertMonitor ? m_pAlertMonitor->addLine(line, 0) : 0;
}

MsgBoxResult StatusMonitors::MsgToStatusLog(MsgBoxStyle style, const std::string& caption, const std::string& text) {
  LogEventStatus(caption + " - " + text, 1);
  if (schedule_ && schedule_->runningEventKind() != 5) {
    // Keeps only bits 4 to 7, so the button bits don't matter: 0x14 gives 16 and reports level 0.
    switch (style & 0xF0) {
      case 16:
        schedule_->noteEventError(0);
        break;
      case 96:
        schedule_->noteEventError(1);
        break;
      case 48:
        schedule_->noteEventError(2);
        break;
      default:
        break;
    }
  }
  return quietAnswer(style);
}

void StatusMonitors::ShowSystemTestReport(bool show, SystemTestPlot* plot) {
  if (!show) {
    m_pTestReport.reset();
    return;
  }
  if (m_pTestReport) {
    m_pTestReport->setPlot(plot);
    m_pTestReport->takeFocus();
  } else if (reportFactory_) {
    // Without a factory no report opens and the plot is ignored.
    m_pTestReport = reportFactory_(owner_, plot);
  }
}

}  // namespace app
