// The system-test report window in the real frame: the frame's monitors
// make it over the frame (plot form and chart form), and its place and
// font reach "Z32.CFG" when the program closes.
#include "frame_env.h"
#include "app/mainframe.h"
#include "shell/program_settings.h"
#include "shell/windows/bitmapbutton.h"
#include "systest/system_test_report_win.h"

namespace frametest {
namespace {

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
  w->getAbs(placed);

  // The chart form: no chart, no test; the same window.
  systest::ShowSystemTestReport(monitors, true, nullptr);
  EXPECT_EQ(dynamic_cast<systest::SystemTestReportHandle*>(monitors.testReport())->window(), w);

  const std::string cfg = program + "/Z32.CFG";
  stop();
  app::ProgramSettings back;
  ASSERT_EQ(back.read(cfg, VPathString(program.c_str())), app::ProgramSettings::ReadResult::Read);
  EXPECT_EQ(back.testReportRect, (app::SettingsRect{placed.left, placed.top, placed.right, placed.bottom}));
  EXPECT_EQ(back.testReportSetting, 1);
}

}  // namespace
}  // namespace frametest
