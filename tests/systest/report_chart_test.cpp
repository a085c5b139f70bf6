// The frame's report for a caller that holds only a chart: the chart's
// selected system test, else its first.
#include <gtest/gtest.h>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/plot_kit.h"
#include "shell/status_monitors.h"
#include "systest/system_test_report_win.h"
#include "systest_env.h"

namespace {

// Checks which system test plot of a chart the report is about: none on a bare chart, the first
// while nothing is selected, then the selected one. The same choice drives the frame's report,
// which is opened through monitors with their factory set and then hidden again, with the link
// between plot and window checked from both ends.
class ReportOfAChart : public charttest::PaneTest {};

TEST_F(ReportOfAChart, TheSelectedSystemTestElseTheFirst) {
  Security* s = keep(systesttest::makeSecurity(systesttest::knownCloses()).release());
  auto chart = chartOf({s});
  EXPECT_EQ(systest::chartSystemTest(chart.get()), nullptr);
  auto* first = new SystemTestPlot;
  first->setSecurity(s);
  paneOf(*chart, first);
  auto* second = new SystemTestPlot;
  second->setSecurity(s);
  paneOf(*chart, second);
  EXPECT_EQ(systest::chartSystemTest(chart.get()), first);
  chart->setSelection(second, 0);
  EXPECT_EQ(systest::chartSystemTest(chart.get()), second);

  app::StatusMonitors monitors;
  monitors.setReportFactory(&systest::makeSystemTestReport);
  systest::ShowSystemTestReport(monitors, true, chart.get());
  auto* handle = dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->window()->plot(), second);
  EXPECT_EQ(second->reportWindow, handle->window());
  // Hiding passes no chart, so the window to close is found through the monitors alone.
  systest::ShowSystemTestReport(monitors, false, nullptr);
  EXPECT_EQ(monitors.testReport(), nullptr);
  EXPECT_EQ(second->reportWindow, nullptr) << "the window let go of its plot";
}

}  // namespace
