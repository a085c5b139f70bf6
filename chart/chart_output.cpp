// The chart's services to its windows while they draw for output.
#include "chart/chart.h"
#include "platform/vclwin/vnotifier.h"
#include "shell/printing/print_cancel.h"

int32_t Chart::getLeadingBlankBars() {
  if (!calendarStart.valid || !(firstShown < calendarStart)) return 0;
  return std::max<int32_t>(0, periodsBetween(calendarStart, firstShown, 0));
}

int16_t Chart::checkPrintCancelled() {
  // Only a job in progress can be cancelled.
  if (!printing) return printingAborted ? 1 : 0;
  if (notifier) notifier->yield();
  if (!PrintContinues()) printingAborted = 1;
  return printingAborted ? 1 : 0;
}
