#pragma once
// What the chart window's commands reach in subsystems above the chart
// engine: the alert windows (the alert actions of a formula plot and the
// alert manager), the report window of the chart analysis expert, the
// data sheet and fundamentals windows of security maintenance, the system
// test report and the chart settings dialogs. Each is installed by the
// program; without one the commands say the window is not there, or stay
// disabled.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/scoped_hook.h"

class ChartMdi;
class FormulaSignalPlot;
class Security;
class VWindow;

namespace chart {

class AlertServices {
 public:
  virtual ~AlertServices() = default;
  // The alert actions of the plot; with null the user chooses one of the
  // chart's system tests and signal formulas first. withCallback lets the
  // set-up open the alert manager of the window. 1 when something was set.
  virtual int16_t alertActions(ChartMdi& window, FormulaSignalPlot* plot, int16_t withCallback) = 0;
  // The alert manager for the window's alert plots, modally.
  virtual int16_t alertManager(ChartMdi& window, int16_t withCallback) = 0;
};
AlertServices* setAlertServices(AlertServices* services);
AlertServices* alertServices();
using ScopedAlertServices = platform::ScopedHook<&setAlertServices, AlertServices*>;

// A report window under the parent with a title and a text; it shows
// itself and owns itself.
using ReportWindowRunner = std::function<void(VWindow* parent, const std::string& title, const std::string& text)>;
ReportWindowRunner setReportWindowRunner(ReportWindowRunner runner);
const ReportWindowRunner& reportWindowRunner();
using ScopedReportWindowRunner = platform::ScopedHook<&setReportWindowRunner, ReportWindowRunner>;

// The user-defined vertical range of a pane: low and high as the dialog
// opens; true for OK with the user's values in them.
using RangeDialogRunner = std::function<bool(float& low, float& high)>;
RangeDialogRunner setRangeDialogRunner(RangeDialogRunner runner);
const RangeDialogRunner& rangeDialogRunner();
using ScopedRangeDialogRunner = platform::ScopedHook<&setRangeDialogRunner, RangeDialogRunner>;

// The windows of security maintenance that a chart window opens over its
// data. Both call back into the window that opened them, so the window
// closes them before it goes.
class SecurityWindows {
 public:
  virtual ~SecurityWindows() = default;
  // A read-only data sheet of rows by columns under the main frame, fed
  // through the window's sheet callbacks (title, cell, edit, layout and
  // closed), shown in front; null when none could be made. The sheet calls
  // ChartMdi::sheetClosed when it goes.
  virtual VWindow* openDataSheet(ChartMdi& window, int32_t rows, int32_t columns, int16_t intraday, char zone) = 0;
  virtual void resizeDataSheet(VWindow* sheet, int32_t rows, int32_t columns) = 0;
  virtual void activateDataSheet(VWindow* sheet) = 0;
  // Closes the sheet; its closed callback runs on the way.
  virtual void closeDataSheet(VWindow* sheet) = 0;
  // The current-fundamentals report of the security for the window: the
  // window's open report switched to it and focused, or a new one kept in
  // the window's slot. The report calls ChartMdi::onFundamentalsClosed when
  // the user closes it. 1 when a report shows the security.
  virtual int16_t showFundamentals(ChartMdi& window, Security* security) = 0;
  // Closes the window's report without calling the window back.
  virtual void closeFundamentals(ChartMdi& window) = 0;
};
SecurityWindows* setSecurityWindows(SecurityWindows* windows);
SecurityWindows* securityWindows();
using ScopedSecurityWindows = platform::ScopedHook<&setSecurityWindows, SecurityWindows*>;

// The system test report of the window's chart: the selected system test
// plot's, else the chart's first one's. False when the chart has none.
using SystemResultsRunner = std::function<bool(ChartMdi& window)>;
SystemResultsRunner setSystemResultsRunner(SystemResultsRunner runner);
const SystemResultsRunner& systemResultsRunner();
using ScopedSystemResultsRunner = platform::ScopedHook<&setSystemResultsRunner, SystemResultsRunner>;

// What the chart settings dialogs edit: for a daily-rank chart the records
// loaded (0: all) and the blank bars; for an intraday chart also the days
// of history, the trading day (mode 2 custom, with its start and close in
// minutes) and the time-zone choice (5007, 5008 or 5009).
struct ChartSettings {
  int32_t loadCount = 0;
  int32_t blankBars = 0;
  int32_t days = 0;
  int32_t sessionMode = 0;
  int32_t sessionStart = 570, sessionEnd = 960;
  int32_t timeZoneChoice = 5008;
};
// The dialog of the chart's kind over the values, modally; true for OK
// with the user's values in them. The application's defaults are as they
// were afterwards, whatever the outcome.
using ChartSettingsRunner = std::function<bool(VWindow* parent, bool intraday, ChartSettings& values)>;
ChartSettingsRunner setChartSettingsRunner(ChartSettingsRunner runner);
const ChartSettingsRunner& chartSettingsRunner();
using ScopedChartSettingsRunner = platform::ScopedHook<&setChartSettingsRunner, ChartSettingsRunner>;

}  // namespace chart
