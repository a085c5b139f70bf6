// The system-test report window in the real frame: the frame's monitors
// make it over the frame (plot form and chart form), and its place and
// font reach "Z32.CFG" when the program closes.
#include "frame_env.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "app/mainframe.h"
#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securityloader.h"
#include "shell/program_settings.h"
#include "shell/windows/bitmapbutton.h"
#include "shell/windows/tablistbox.h"
#include "shell/windows/windows_test_util.h"
#include "systest/system_test_report_win.h"
#include "systest/system_tester_dlg.h"
#include "systest/systest_env.h"

namespace frametest {
namespace {

// Runs the program's start-up inside the test and reaches the report window through the main
// frame's monitors. One test changes the window's font and place, closes the program and reads the
// settings file back. The other saves a trading system and a security to disk, loads the security
// into a chart, runs the tester dialog on it and follows the resulting plot into the report. Both
// go through start() first, since it installs the report's factory and the tester's opener, and
// end with stop().
class SystemTestReportFrame : public FrameTest {};

TEST_F(SystemTestReportFrame, TheFrameShowsTheWindowAndKeepsItsPlace) {
  ASSERT_TRUE(start());
  app::StatusMonitors& monitors = frame()->monitors();
  monitors.ShowSystemTestReport(true, nullptr);
  auto* handle = dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport());
  ASSERT_NE(handle, nullptr) << "start-up installs the report window's factory";
  SystemTestReportWin* w = handle->window();
  ASSERT_NE(w, nullptr);
  VString text;
  w->getText(text);
  EXPECT_EQ(text.str(), systest::kNoSystemTestInfo);
  EXPECT_EQ(w->editor()->getFont(), vcl::fontHandle(g_smallFont)) << "the frame's shared report font";
  w->fontButton()->click();
  EXPECT_EQ(w->editor()->getFont(), vcl::fontHandle(g_largeFont));
  w->move(50, 60, 480, 320);
  RECT placed{};
  // Read back from the window rather than worked out from the arguments of move(), and copied now
  // because the comparison comes after stop().
  w->getAbs(placed);

  // The chart form: no chart, no test; the same window.
  systest::ShowSystemTestReport(monitors, true, nullptr);
  // The handle is fetched afresh, so equal pointers show that the second call reused the window
  // instead of making another.
  EXPECT_EQ(dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport())->window(), w);

  const std::string cfg = program + "/Z32.CFG";
  // Must come before the read below: the place and font reach the file only when the program
  // closes.
  stop();
  app::ProgramSettings back;
  ASSERT_EQ(back.read(cfg, VPathString(program.c_str())), app::ProgramSettings::ReadResult::Read);
  EXPECT_EQ(back.testReportRect, (app::SettingsRect{placed.left, placed.top, placed.right, placed.bottom}));
  EXPECT_EQ(back.testReportSetting, 1);
}

// The chart's command opens the tester that start-up installs; a test with
// "Display reports" checked shows in the frame's report window, and the
// chart form of the report finds the same test.
TEST_F(SystemTestReportFrame, TheTesterOfAChartShowsItsTestInTheFramesReport) {
  ASSERT_TRUE(start());
  {
    FormulaList l;
    l.useSystemFile();
    FormulaEntry e{new VString("Cross"), new VString(""), new VOrdCollect, new VOrdCollect};
    // An empty string stands for an unused line and is stored as the macros' own empty-line text,
    // so the second and fourth items are still present and the entry keeps four lines.
    for (const char* r : {"c > 11.5", "", "c > 14.5", ""})
      e.lines->add(new FormulaItem(*r ? r : IndicatorMacros::emptyLineText().c_str()));
    l.putAt(0, e);
    // The list is local to this block, so the saved file is what carries the system over to the
    // tester dialog.
    ASSERT_TRUE(l.save());
  }
  auto made = systesttest::makeSecurity(systesttest::knownCloses(), systesttest::knownOpens(), "Known Corp");
  const std::string path = program + "/KNOWN.SEC";
  made->filePath = path.c_str();
  ASSERT_EQ(made->save(nullptr), 0);
  SecurityLoader loader;
  const VString p(path.c_str());
  Security* s = loader.loadByPath(&p, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  ASSERT_NE(s, nullptr);
  s->loadFlags &= ~LOAD_RT_LIVE;
  // The options are global and set before the dialog opens; its reports box is then expected to
  // come up checked.
  g_systemTestOptions = systesttest::plainOptions();
  g_systemTestOptions.displayReports = 1;
  g_systemStops = systesttest::noStops();

  windowstest::Host host{600, 400};
  auto* record = new DateRange;
  record->securities = {s};
  record->chartKind = 19;
  auto chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, record, 0, 0, 0, nullptr);
  ASSERT_TRUE(chart->addPricePlot(s));
  chart->openSystemTesterDialog();
  SystemTesterDlg* d = SystemTesterDlg::ofChart(*chart);
  ASSERT_NE(d, nullptr) << "start-up installs the tester's opener";
  {
    platform::DialogSession ss(d->hwnd());
    EXPECT_EQ(ss.checked(GetDlgCtrlID(d->reportsBox()->hwnd())), UINT(BST_CHECKED));
    // Row 0 is the system stored with putAt(0, e) above.
    ss.select(GetDlgCtrlID(d->systemsList()->hwnd()), 0);
    ss.click(GetDlgCtrlID(d->button(SystemTesterDlg::Test)->hwnd()));
  }
  GraphWindow* pane = chart->getGraphWindows()[0];
  SystemTestPlot* test = nullptr;
  for (Plot* plot : pane->getPlots())
    if (auto* t = dynamic_cast<SystemTestPlot*>(plot)) test = t;
  ASSERT_NE(test, nullptr);
  app::StatusMonitors& monitors = frame()->monitors();
  auto* handle = dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport());
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle->window(), nullptr);
  EXPECT_EQ(handle->window()->plot(), test) << "the plot form, from the tester";
  VString text;
  handle->window()->getText(text);
  EXPECT_NE(text.str().find("Known Corp"), std::string::npos) << text.str();

  // Clears the plot first, so that the chart form's check below cannot pass on the plot the tester
  // left there.
  monitors.ShowSystemTestReport(true, nullptr);
  EXPECT_EQ(handle->window()->plot(), nullptr);
  systest::ShowSystemTestReport(monitors, true, chart.get());
  EXPECT_EQ(handle->window()->plot(), test) << "the chart form finds the chart's test";

  chart->closeDialogs();
  // Asked while the chart still exists, because ofChart() takes it by reference.
  EXPECT_EQ(SystemTesterDlg::ofChart(*chart), nullptr);
  // Destroyed before stop(), while the frame and the host it was built on are still there.
  chart.reset();
  stop();
}

}  // namespace
}  // namespace frametest
