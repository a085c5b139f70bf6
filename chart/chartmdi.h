#pragma once
// ChartMdi: the document window of a chart. Only what the chart's small
// windows ask of it is here yet: its period and the chart-alert set-up.
#include <cstdint>

#include "platform/vcl/vobject.h"

class ChartMdi : public VObject {
 public:
  ~ChartMdi() override;

  // Opens the alert set-up for the chart's custom-formula plot (argument
  // 1). The alert windows are not built yet: the base answers 0.
  virtual int16_t chartAlertSetup(int16_t argument);

  // 'I' for an intraday chart.
  char period = 'D';
};
