// The main frame: its panes and bars, the command table's states and
// toggles, the idle filter, and what the screen shows.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "app/open_chart.h"
#include "chart/chartmdi.h"
#include "download/scheduler/batch_events.h"
#include "platform/win32/modal.h"
#include "shell/app_strings.h"
#include "platform/base/path.h"
#include "shell/app_dirs.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/ruverudav.h"
#include "systest/system_test_report_win.h"
#include "shell/windows/treelist.h"
#include "realtime/alertmanager.h"
#include "realtime/workspace.h"
#include "realtime/chartalerts_service.h"
#include "shell/program_settings.h"
#include "shell/windows/colorstrip.h"
#include "shell/windows/infoline.h"
#include "frame_env.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vtimer.h"
#include "platform/win32/clock.h"
#include "platform/wincore/window_image.h"
#include "platform/wincore/window_qt.h"
#include "portfolio/foliodlg.h"

namespace frametest {
namespace {

using Frame = FrameTest;

TEST_F(Frame, PanesAndBarsAsCreationLeavesThem) {
  ASSERT_TRUE(start());
  CStatusBar& status = frame()->statusBar();
  ASSERT_EQ(status.GetCount(), 5);
  EXPECT_EQ(status.GetItemID(0), 0u);
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_WORKSPACE), "No WorkSpace");
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CLOCK), " 00 : 00 AM ");
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_PLAN), "PLAN OFF");
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), " Off-Line ");
  // The workspace pane is twice the width the framework gives its text.
  CStatusBar probe;
  ASSERT_TRUE(probe.Create(frame(), WS_CHILD, 0xE8F0));
  const UINT one = ID_PANE_WORKSPACE;
  ASSERT_TRUE(probe.SetIndicators(&one, 1));
  UINT id = 0, style = 0;
  int plain = 0, doubled = 0;
  probe.GetPaneInfo(0, id, style, plain);
  status.GetPaneInfo(1, id, style, doubled);
  EXPECT_EQ(doubled, 2 * plain);
  probe.DestroyWindow();
  // SetPaneText of an id no pane has changes nothing.
  frame()->SetPaneText(4242, "x");
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_PLAN), "PLAN OFF");

  // Three tool bars by their window ids, docked left, top and right.
  struct Bar {
    UINT id;
    DWORD align;
  };
  const Bar bars[] = {{100, CBRS_ALIGN_LEFT}, {59392, CBRS_ALIGN_TOP}, {102, CBRS_ALIGN_RIGHT}};
  for (int i = 0; i < ZevMdiFrame::kToolBarCount; ++i) {
    Zev_ToolBar& bar = frame()->toolBar(i);
    EXPECT_EQ(static_cast<UINT>(bar.GetDlgCtrlID()), bars[i].id);
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_TRUE(bar.GetBarStyle() & bars[i].align) << i;
    EXPECT_GT(bar.GetCount(), 3);
  }
  EXPECT_EQ(frame()->mainToolBarId(), 101);
  // The MDI client is the frame's own object.
  EXPECT_EQ(frame()->mdiClient().m_hWnd, frame()->m_hWndMDIClient);
  EXPECT_EQ(CWnd::FromHandlePermanent(frame()->m_hWndMDIClient), &frame()->mdiClient());
  EXPECT_GE(frame()->toolBar(0).CommandToIndex(ID_NEW_CHART), 0);
  EXPECT_GE(frame()->toolBar(1).CommandToIndex(ID_SAVE_WORKSPACE), 0);
  // The colour bar stands on the Line Style bar in the place of its last
  // button, with the frame's sixteen colours.
  Zev_ToolBar& lineStyle = frame()->toolBar(2);
  EXPECT_GE(lineStyle.CommandToIndex(ID_COLOR_BAR), 0);
  ASSERT_NE(g_colorBar, nullptr);
  ASSERT_NE(g_colorBarWnd, nullptr);
  EXPECT_EQ(g_colorBarWnd->m_hWnd, g_colorBar->hwnd());
  EXPECT_EQ(::GetParent(g_colorBar->hwnd()), lineStyle.m_hWnd);
  EXPECT_TRUE(::IsWindowVisible(g_colorBar->hwnd()));
  EXPECT_EQ(g_colorBar->count(), 16);
  ASSERT_EQ(lineStyle.controlCount(), 1);
  EXPECT_EQ(lineStyle.controls()[0].commandId, static_cast<int32_t>(ID_COLOR_BAR));
  EXPECT_EQ(lineStyle.controls()[0].width, 160);
  EXPECT_EQ(lineStyle.controls()[0].verticalMode, ZevToolBarControl::kKeepVertical);
  EXPECT_NE(g_infoLine, nullptr);
  stop();
  // What the frame made for the run went with it.
  EXPECT_EQ(g_colorBar, nullptr);
  EXPECT_EQ(g_colorBarWnd, nullptr);
  EXPECT_EQ(g_infoLine, nullptr);
}

TEST_F(Frame, EachToolBarToggleShowsOrHidesItsOwnBar) {
  ASSERT_TRUE(start());
  for (int i = 0; i < ZevMdiFrame::kToolBarCount; ++i) {
    const UINT cmd = ID_TOOLBAR_MAIN + static_cast<UINT>(i);
    EXPECT_EQ(commandState(cmd).checked, 1);
    frame()->SendMessage(WM_COMMAND, cmd);
    for (int k = 0; k < ZevMdiFrame::kToolBarCount; ++k)
      EXPECT_EQ(frame()->toolBar(k).IsVisible() != FALSE, k != i) << i << " " << k;
    EXPECT_EQ(commandState(cmd).checked, 0);
    frame()->SendMessage(WM_COMMAND, cmd);
    EXPECT_TRUE(frame()->toolBar(i).IsVisible());
  }
  // Hide All Tools twice puts the bars back where they were in the frame.
  auto places = [&] {
    std::vector<CRect> r(ZevMdiFrame::kToolBarCount);
    for (int k = 0; k < ZevMdiFrame::kToolBarCount; ++k) {
      frame()->toolBar(k).GetWindowRect(&r[static_cast<size_t>(k)]);
      frame()->ScreenToClient(&r[static_cast<size_t>(k)]);
    }
    return r;
  };
  const std::vector<CRect> before = places();
  frame()->SendMessage(WM_COMMAND, ID_HIDE_ALL_TOOLS);
  pump();
  EXPECT_EQ(commandState(ID_HIDE_ALL_TOOLS).checked, 1);
  for (int k = 0; k < ZevMdiFrame::kToolBarCount; ++k) EXPECT_FALSE(frame()->toolBar(k).IsVisible());
  frame()->SendMessage(WM_COMMAND, ID_HIDE_ALL_TOOLS);
  pump();
  EXPECT_EQ(commandState(ID_HIDE_ALL_TOOLS).checked, 0);
  for (int k = 0; k < ZevMdiFrame::kToolBarCount; ++k) EXPECT_TRUE(frame()->toolBar(k).IsVisible());
  EXPECT_EQ(places(), before);
  stop();
}

// Every command of the table stands in one of the frame's menus.
void collect(HMENU menu, std::set<UINT>& ids) {
  const int n = ::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i))
      collect(sub, ids);
    else
      ids.insert(::GetMenuItemID(menu, i));
  }
}

TEST_F(Frame, TheCommandTableIsInTheMenusAndWhatIsNotBuiltIsDisabled) {
  ASSERT_TRUE(start());
  std::set<UINT> ids;
  CMenu main, chart;
  ASSERT_TRUE(main.LoadMenu(IDR_MAINFRAME));
  ASSERT_TRUE(chart.LoadMenu(IDR_CHARTFRAME));
  collect(main.m_hMenu, ids);
  collect(chart.m_hMenu, ids);
  struct Command {
    UINT id;
    bool enabled;
  };
  const Command table[] = {
      // Commands of the frame and the application that work now.
      {ID_CLOSE, true}, {ID_EXIT, true}, {ID_COPY_SETTINGS, true}, {ID_TOOLBAR_MAIN, true},
      {ID_TOOLBAR_STANDARD, true}, {ID_TOOLBAR_LINESTYLE, true}, {ID_HIDE_ALL_TOOLS, true},
      {ID_CHART_CAPTIONS, true}, {ID_HELP_LEARNING, true}, {ID_TOOLS_CONNECT, true},
      {ID_TOOLS_DISCONNECT, false},  // not connected
      {ID_SERVER_PROPERTIES, true}, {ID_SERVICE_STATUS, true}, {ID_WEB_FIRST, true}, {0xE140, true},
      {ID_IMPORT_INDICATORS, true}, {ID_IMPORT_SYSTEMS, true}, {ID_OPTIONS, true}, {ID_HELP_PLANNER, true},
      {ID_HELP_ADVISOR, true}, {ID_EVENT_MONITOR, true}, {ID_ALERT_MANAGER, true}, {ID_SEC_IMPORT, true},
      {ID_SEC_EXPORT, true}, {ID_SEC_PORTFOLIO_EXCHANGE, true}, {ID_SEC_SETUP, true}, {ID_SEC_MAINTENANCE, true},
      {ID_SEC_DOWNLOAD, true}, {ID_FILE_NEW_PORTFOLIO, true}, {ID_VIEW_PORTFOLIO, true},
      {ID_PLANNER, true},
      // The workspace manager is there; with no workspace open nothing can be
      // saved or closed yet.
      {ID_NEW_WORKSPACE, true}, {ID_OPEN_WORKSPACE, true}, {ID_NEXT_WORKSPACE, true}, {ID_PREVIOUS_WORKSPACE, true},
      {ID_CLOSE_WORKSPACE, false}, {ID_SAVE_WORKSPACE, false}, {ID_SAVE_WORKSPACE_AS, false},
      // Offered once their programs are there, or an update was announced.
      {ID_LAUNCH_TICKER, false}, {ID_PROGRAM_UPDATE, false},
      // The chart dialogs' new-chart dialog.
      {ID_NEW_CHART, true},
      // Commands whose subsystems come later.
      // The chart engine reads chart files.
      {ID_OPEN_CHART, true},
      // The chart selection dialog deletes chart files; the composite dialogs.
      {ID_DELETE_FILES, true}, {ID_SEC_COMPOSITES, true},
      // The new-chart dialog's batch variant prints batches.
      {ID_PRINT_BATCH, true},
      // The scan engine is there: its set-up says it is not built.
      {ID_SCAN, true}, {ID_SCAN_RESULTS, true},
      {ID_ALERT_MONITOR, false}, {ID_SERVICE_USAGE, false},
      {ID_HELP_TOPICS, false}, {ID_HELP_INTRODUCTION, false}, {ID_HELP_USING_HELP, false}, {ID_HELP_GLOSSARY, false},
      {ID_TOOLS_INTERNET_RESEARCH, false},
      // The news windows, the time-and-sales windows.
      {ID_FILE_NEW_NEWS, true}, {ID_FILE_OPEN_NEWS, true},
      {ID_FILE_NEW_TIME_SALES, true}, {ID_FILE_OPEN_TIME_SALES, true},
      // The run time's quote sheet; the quote lists' window.
      {ID_QUICK_QUOTE, true}, {ID_FILE_NEW_QUOTE_LIST, true},
  };
  for (const Command& c : table) {
    EXPECT_TRUE(ids.count(c.id)) << c.id << " is in no menu";
    EXPECT_EQ(commandState(c.id).enabled, c.enabled) << c.id;
  }
  // The ticker is offered once its program is in the program directory.
  tmp.write("program/zevticker", "#!/bin/sh\n");
  EXPECT_TRUE(commandState(ID_LAUNCH_TICKER).enabled);
  stop();
}

TEST_F(Frame, TheScanCommandsReachTheScanEngine) {
  ASSERT_TRUE(start());
  // Results: the last ones, none kept yet.
  std::error_code ec;
  std::filesystem::remove(platform::path::join(g_appDir.str(), systest::kResultsFile), ec);
  frame()->SendMessage(WM_COMMAND, ID_SCAN_RESULTS);
  SystemTestReportWin* w = RuverUdav::resultsWindow();
  ASSERT_NE(w, nullptr);
  VString header;
  w->getHeaderText(header);
  EXPECT_NE(header.str().find("No scan results are kept."), std::string::npos) << header.str();
  w->close();
  // The scan: its set-up tab dialog; Cancel runs nothing, OK runs the scan
  // over the chart file chosen on the Charts page.
  const std::string charts = tmp.file("scan-charts");
  std::filesystem::create_directories(charts);
  {
    ChartMdi chart;
    std::strcpy(chart.description, "Scanned chart");
    ASSERT_TRUE(chart.writeChartFile((charts + "/SCAN.CHT").c_str()));
  }
  appSettingsArchive.chartDirectory = VPathString(charts.c_str());
  int setUps = 0;
  bool accept = false;
  std::string caption;
  std::vector<std::string> lines;
  {
    platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        boxes.push_back(r.text);
        return IDOK;
      }
      if (r.kind != platform::ModalKind::FileChooser || !platform::DialogSession::isSession(r.object)) return IDCANCEL;
      ++setUps;
      auto& d = *static_cast<platform::DialogSession*>(r.object);
      caption = d.caption();
      if (!accept) return IDCANCEL;
      d.check(135);
      d.check(134);
      HWND tabs = d.item(215);
      RECT rc;
      GetClientRect(tabs, &rc);
      const int x = 5 * (rc.right - rc.left) / 12;  // the Charts tab, third of six
      SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 8));
      SendMessage(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, 8));
      d.pump();
      lines = d.items(1732);
      d.click(216);
      d.click(IDOK);
      d.pump();
      return d.answer();
    });
    boxes.clear();
    frame()->SendMessage(WM_COMMAND, ID_SCAN);
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(caption, app::loadString(4206));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    auto* event = dynamic_cast<BatchAnalyzeEvent*>(appSettingsArchive.scanSettings.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->getTemplates(), nullptr) << "Cancel keeps the record's chart files";
    accept = true;
    frame()->SendMessage(WM_COMMAND, ID_SCAN);
    pump();
    EXPECT_EQ(setUps, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"Scanned chart"}));
    ASSERT_NE(event->getTemplates(), nullptr);
    ASSERT_EQ(event->getTemplates()->count(), 1u);
    EXPECT_EQ(dynamic_cast<VString*>(event->getTemplates()->at(0))->str(), charts + "/SCAN.CHT");
    EXPECT_EQ(event->scanTemplates, 1);
    EXPECT_EQ(event->scanPercentChanges, 1);
    // The run reports into the results window.
    SystemTestReportWin* shown = RuverUdav::resultsWindow();
    ASSERT_NE(shown, nullptr);
    VString after;
    shown->getHeaderText(after);
    EXPECT_EQ(after.str().find("No scan results are kept."), std::string::npos) << after.str();
    shown->close();
  }
  // While a scan runs the command waits.
  studies::ScanSettings s;
  VOrdCollect files;
  s.chartFiles = &files;
  s.scanSecurityList = 1;
  s.scanPriceVolumeChanges = 1;
  RuverUdav running;
  ASSERT_EQ(running.beginRun(&s), 1);
  EXPECT_FALSE(commandState(ID_SCAN).enabled);
  EXPECT_TRUE(commandState(ID_SCAN_RESULTS).enabled);
  running.endRun();
  EXPECT_TRUE(commandState(ID_SCAN).enabled);
  stop();
}

TEST_F(Frame, PortfolioExchangeMakesTheDialogsSwitchTheProgramsSetting) {
  ASSERT_TRUE(start());
  {
    // Settings with the exchange after downloads on (there were none: the
    // dialog said so and its program question was cancelled).
    FolioDlg settings(nullptr);
    settings.exchangeSwitch()->check(true);
    settings.switchClicked(nullptr);
  }
  appSettingsArchive.portfolioExchange = 0;
  dialogs.clear();
  frame()->SendMessage(WM_COMMAND, ID_SEC_PORTFOLIO_EXCHANGE);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Portfolio Exchange"});
  EXPECT_EQ(appSettingsArchive.portfolioExchange, 1);
  stop();
}

TEST_F(Frame, SecurityImportOpensTheImportDialog) {
  ASSERT_TRUE(start());
  dialogs.clear();
  frame()->SendMessage(WM_COMMAND, ID_SEC_IMPORT);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Security Import"});
  stop();
}

TEST_F(Frame, SecuritySetupOpensTheCdSetUpAndStartUpAsksForItOnce) {
  ASSERT_TRUE(start());
  dialogs.clear();
  frame()->SendMessage(WM_COMMAND, ID_SEC_SETUP);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Security List and CD Setup"});
  // The start-up check: 1 opens it once per run.
  dialogs.clear();
  resetFinishStartup();
  appSettingsArchive.cdIndexSynced = 1;
  FinishStartup(frame());
  FinishStartup(frame());
  EXPECT_EQ(dialogs, std::vector<std::string>{"Security List and CD Setup"});
  appSettingsArchive.cdIndexSynced = 0;
  resetFinishStartup();
  stop();
}

TEST_F(Frame, DeleteFilesAndCompositesOpenTheirDialogs) {
  ASSERT_TRUE(start());
  const std::string charts = tmp.file("deletable");
  std::filesystem::create_directories(charts);
  tmp.write("deletable/OLD.CHT", "x");
  appSettingsArchive.chartDirectory = charts.c_str();
  std::vector<std::string> seen;
  std::string folderShown, okText;
  std::vector<std::string> files;
  platform::ScopedModalResponder mine([&](const platform::ModalRequest& r) -> INT_PTR {
    if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto* s = static_cast<platform::DialogSession*>(r.object);
    seen.push_back(s->caption());
    if (r.kind == platform::ModalKind::FileChooser) {
      folderShown = s->text(1088);
      okText = s->text(IDOK);
      files = s->items(1120);
    }
    s->click(IDCANCEL);
    return s->answer();
  });
  frame()->SendMessage(WM_COMMAND, ID_DELETE_FILES);
  frame()->SendMessage(WM_COMMAND, ID_SEC_COMPOSITES);
  EXPECT_EQ(seen, (std::vector<std::string>{"Delete Files", "Composites"}));
  EXPECT_EQ(std::filesystem::path(folderShown), std::filesystem::path(charts));
  EXPECT_EQ(okText, "&Delete");
  EXPECT_EQ(files, std::vector<std::string>{"OLD.CHT"});
  EXPECT_TRUE(std::filesystem::exists(charts + "/OLD.CHT"));
  stop();
}

TEST_F(Frame, MaintenanceOpensTheMaintenanceDialog) {
  // The dialog's list control is loaded at the test program's start.
  ASSERT_TRUE(TreeList::loadControl());
  ASSERT_TRUE(start());
  dialogs.clear();
  frame()->SendMessage(WM_COMMAND, ID_SEC_MAINTENANCE);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Security Maintenance"});
  stop();
}

TEST_F(Frame, ToolsAlertManagerShowsTheActionsAndClosingSavesTheAlertsFile) {
  ASSERT_TRUE(start());
  // Without an alerts file the built-in actions are there.
  EXPECT_EQ(g_alertManager.GetCount(), 2u);
  EXPECT_NE(g_alertManager.FindAlertConfig(1), nullptr);
  EXPECT_NE(g_alertManager.FindAlertConfig(2), nullptr);
  // The charts' formula plots reach these actions.
  EXPECT_EQ(chartalerts::alertManager(), &realtime::chartAlertService());
  chartalerts::AlertAction* message = chartalerts::alertManager()->FindAlertConfig(2);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->options, g_alertManager.FindAlertConfig(2)->m_options);
  dialogs.clear();
  frame()->SendMessage(WM_COMMAND, ID_ALERT_MANAGER);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Alert Manager"});
  EXPECT_FALSE(std::filesystem::exists(program + "/ZEV32.LRT"));
  stop();
  EXPECT_TRUE(std::filesystem::exists(program + "/ZEV32.LRT"));
  EXPECT_EQ(chartalerts::alertManager(), nullptr);
}

// A library MDI window that may refuse to close.
class Refusing : public VMdiView {
 public:
  bool quit() override { return refuse; }
  bool refuse = true;
};

TEST_F(Frame, TogglesAndTheCloseCommand) {
  ASSERT_TRUE(start());
  // Learning mode: checked while on; the flag is the settings file's.
  EXPECT_EQ(commandState(ID_HELP_LEARNING).checked, 1);
  frame()->SendMessage(WM_COMMAND, ID_HELP_LEARNING);
  EXPECT_EQ(appSettingsArchive.learningModeOff, 1);
  EXPECT_EQ(commandState(ID_HELP_LEARNING).checked, 0);
  // Chart captions: on by default.
  EXPECT_EQ(commandState(ID_CHART_CAPTIONS).checked, 1);
  frame()->SendMessage(WM_COMMAND, ID_CHART_CAPTIONS);
  EXPECT_EQ(commandState(ID_CHART_CAPTIONS).checked, 0);
  // Close without an active child closes nothing of the frame.
  frame()->SendMessage(WM_COMMAND, ID_CLOSE);
  ASSERT_NE(frame(), nullptr);
  // An active library window is asked first: one that refuses stays.
  auto* chart = new Refusing;
  ASSERT_TRUE(chart->LoadFrame(IDR_CHARTFRAME, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, frame()));
  const HWND child = chart->m_hWnd;
  ASSERT_EQ(frame()->activeView(), chart);
  frame()->SendMessage(WM_COMMAND, ID_CLOSE);
  EXPECT_TRUE(::IsWindow(child));
  chart->refuse = false;
  frame()->SendMessage(WM_COMMAND, ID_CLOSE);
  EXPECT_FALSE(::IsWindow(child));
  // Exit closes the frame and writes the toggles into the settings file.
  frame()->SendMessage(WM_COMMAND, ID_EXIT);
  EXPECT_EQ(frame(), nullptr);
  stop();
  app::ProgramSettings read;
  ASSERT_EQ(read.read(program + "/Z32.CFG", VPathString(program.c_str())), app::ProgramSettings::ReadResult::Read);
  EXPECT_EQ(read.learningModeOff, 1);
  EXPECT_EQ(read.showChartCaptions, 0);
}

class Ticks : public VObject {
 public:
  void tick(VTimer*) { ++count; }
  void fail(VTimer*) {
    ++count;
    throw std::runtime_error("a timer's method failed");
  }
  int count = 0;
};

TEST_F(Frame, LibraryTimersTickThroughTheFrameAndTheirFailuresAreDropped) {
  platform::ManualClock clock(1000);
  platform::ScopedClock use(clock);
  ASSERT_TRUE(start());
  EXPECT_EQ(notifier->timerWindow(), frame()->m_hWnd);
  Ticks good, bad;
  VTimer repeating, failing;
  repeating.uponTimeout(&good, &Ticks::tick);
  failing.uponTimeout(&bad, &Ticks::fail);
  ASSERT_TRUE(repeating.start(300));
  ASSERT_TRUE(failing.start(200));
  clock.advance(650);
  pump();
  EXPECT_EQ(good.count, 2);
  EXPECT_EQ(bad.count, 3);  // each failure dropped, the timer goes on
  ASSERT_NE(frame(), nullptr);
  // A timer id the library does not know gets the default handling.
  frame()->SendMessage(WM_TIMER, 4242);
  EXPECT_EQ(good.count, 2);
  repeating.stop();
  failing.stop();
  stop();
}

TEST(IdleFilter, TheMessagesThatNeverStartAnIdlePass) {
  for (UINT m = 0x0200; m <= 0x0209; ++m) EXPECT_FALSE(app::startsIdlePass(m)) << m;
  for (UINT m = 0x00A0; m <= 0x00A9; ++m) EXPECT_FALSE(app::startsIdlePass(m)) << m;
  for (UINT m = 0x0132; m <= 0x0138; ++m) EXPECT_FALSE(app::startsIdlePass(m)) << m;
  for (UINT m : {0x0113u, 0x0084u, 0x0020u, 0x0121u, 0x001Fu, 0x0400u}) EXPECT_FALSE(app::startsIdlePass(m)) << m;
  for (UINT m : {0x0100u /* key down */, 0x0102u, 0x0111u /* command */, 0x036Au /* kick idle */, 0x0401u,
                 0x020Au /* wheel */, 0x0131u, 0x0139u})
    EXPECT_TRUE(app::startsIdlePass(m)) << m;
}

TEST_F(Frame, MouseMovesAndTimerTicksNeverStartAnIdlePass) {
  ASSERT_TRUE(start());
  pump();
  const int before = app->idlePasses();
  const HWND h = frame()->m_hWnd;
  ::PostMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  ::PostMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(20, 12));
  ::PostMessage(h, WM_NCMOUSEMOVE, 0, 0);
  ::PostMessage(h, WM_TIMER, 77, 0);
  ::PostMessage(h, WM_SETCURSOR, 0, 0);
  ::PostMessage(h, WM_USER, 0, 0);
  pump();
  EXPECT_EQ(app->idlePasses(), before);
  ::PostMessage(h, WM_KEYDOWN, 'A', 1);
  pump();
  EXPECT_EQ(app->idlePasses(), before + 1);
  stop();
}

TEST_F(Frame, TheMainFrameAsTheScreenShowsIt) {
  ASSERT_TRUE(start());
  frame()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  QWidget* window = platform::frameWidget(frame()->m_hWnd);
  ASSERT_NE(window, nullptr);
  const QImage shown = window->grab().toImage();
  ASSERT_FALSE(shown.isNull());
  const std::string png = zevtest::artifactDir() + "/zev32_main_frame.png";
  ASSERT_TRUE(shown.save(QString::fromStdString(png), "PNG"));
  // Not blank: the bars' buttons, the menu's texts and the panes draw many
  // colours.
  std::set<QRgb> colours;
  for (int y = 0; y < shown.height(); y += 2)
    for (int x = 0; x < shown.width(); x += 2) colours.insert(shown.pixel(x, y));
  EXPECT_GT(colours.size(), 8u);
  // The menu strip above the client area holds dark text.
  int dark = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < std::min(shown.width(), 300); ++x) dark += qGray(shown.pixel(x, y)) < 80 ? 1 : 0;
  EXPECT_GT(dark, 20);
  // The status bar's connection pane shows its text.
  CStatusBar& status = frame()->statusBar();
  RECT pane{};
  status.GetItemRect(status.CommandToIndex(ID_PANE_CONNECTION), &pane);
  status.UpdateWindow();
  EXPECT_GT(platform::countPixels(status.m_hWnd, &pane, ::GetSysColor(COLOR_BTNTEXT)), 10);
  stop();
}


// New Workspace asks for the first window of the workspace; cancelled, the
// workspace it made goes again. A menu opening lists the open workspaces.
TEST_F(Frame, NewWorkspaceAsksForItsFirstWindowAndAMenuOpeningListsTheWorkspaces) {
  ASSERT_TRUE(start());
  auto* spaces = dynamic_cast<realtime::CWorkSpaceManager*>(app::workspaceManager());
  ASSERT_NE(spaces, nullptr);
  dialogs.clear();
  frame()->SendMessage(WM_COMMAND, ID_NEW_WORKSPACE);
  EXPECT_EQ(dialogs, std::vector<std::string>{"New WorkSpace"});
  EXPECT_EQ(spaces->GetCount(), 0);
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_WORKSPACE), "No WorkSpace");

  spaces->SetCurrentWorkSpace(spaces->AddWorkSpace(tmp.file("Alpha")), true);
  HMENU menu = ::GetMenu(frame()->m_hWnd);
  frame()->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(menu));
  std::vector<std::string> listed;
  std::vector<bool> checked;
  for (int s = 0; s < ::GetMenuItemCount(menu); ++s) {
    HMENU sub = ::GetSubMenu(menu, s);
    for (int i = 0; sub && i < ::GetMenuItemCount(sub); ++i) {
      if (::GetMenuItemID(sub, i) != realtime::kCmdWorkspaceFirst) continue;
      char text[256] = {};
      ::GetMenuString(sub, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      listed.push_back(text);
      checked.push_back((::GetMenuState(sub, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0);
    }
  }
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].substr(0, 3), "&1 ");
  EXPECT_NE(listed[0].find("Alpha"), std::string::npos) << listed[0];
  EXPECT_TRUE(checked[0]);
  stop();
}

}  // namespace
}  // namespace frametest
