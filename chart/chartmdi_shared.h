#pragma once
// Small services that the chart window's command files share.
#include "chart/chart.h"
#include "platform/vclwin/vnotifier.h"
#include "shell/program_settings.h"

namespace chart {

// The keyboard focus back to the chart after a command.
inline void focusChart(Chart* c) {
  if (notifier && c) notifier->setFocus(c);
}

// Learning mode on: refused commands explain themselves.
inline bool learningMode() { return !appSettingsArchive.learningModeOff; }

}  // namespace chart
