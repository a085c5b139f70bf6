#pragma once
// What the chart window's commands reach in subsystems above the chart
// engine: the alert windows (the alert actions of a formula plot and the
// alert manager) and the report window of the chart analysis expert. Each
// is installed by the program; without one the commands say the window is
// not there (the alert commands stay disabled).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/scoped_hook.h"

class ChartMdi;
class FormulaSignalPlot;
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

}  // namespace chart
