// The main frame's command table: the window messages it takes and every
// command of its menus, tool bars and accelerators, with the state each
// command shows. A command whose subsystem is not part of the program yet
// stays in the menus and is disabled by OnUpdateNotBuilt.
#include "app/app_commands.h"
#include "shell/handover.h"
#include "shell/app_dirs.h"
#include "app/mainframe.h"
#include "app/mainframe_commands.h"
#include "chart/chartmdi.h"
#include "app/open_chart.h"
#include "app/file_composite_services.h"
#include "app/secmaint_services.h"
#include "app/security_setup.h"
#include "shell/private_label.h"
#include "shell/program_settings.h"
#include "app/update_prompt.h"
#include "realtime/alertdialogs.h"
#include "realtime/workspace.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/process.h"
#include "download/collection/data_collection_dlg.h"
#include "download/scheduler/planner_dlg.h"
#include "portfolio/foliodlg.h"
#include "rt/rtserver.h"

BEGIN_MESSAGE_MAP(ZevMdiFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_INITMENU()
  ON_WM_TIMECHANGE()
  // File.
  ON_COMMAND(ID_NEW_CHART, OnNewChart)
  ON_UPDATE_COMMAND_UI(ID_NEW_CHART, OnUpdateNewChart)
  ON_COMMAND(ID_NEW_WORKSPACE, OnNewWorkspace)
  ON_UPDATE_COMMAND_UI(ID_NEW_WORKSPACE, OnUpdateWorkspaceCreate)
  ON_COMMAND(ID_OPEN_WORKSPACE, OnOpenWorkspace)
  ON_UPDATE_COMMAND_UI(ID_OPEN_WORKSPACE, OnUpdateWorkspaceCreate)
  ON_COMMAND(ID_OPEN_CHART, OnOpenChart)
  ON_UPDATE_COMMAND_UI(ID_OPEN_CHART, OnUpdateOpenChart)
  ON_COMMAND(ID_CLOSE, OnFileClose)
  ON_COMMAND(ID_CLOSE_WORKSPACE, OnCloseWorkspace)
  ON_UPDATE_COMMAND_UI(ID_CLOSE_WORKSPACE, OnUpdateCurrentWorkspace)
  ON_COMMAND(ID_SAVE_WORKSPACE, OnSaveWorkspace)
  ON_COMMAND(ID_SAVE_WORKSPACE_AS, OnSaveWorkspaceAs)
  ON_UPDATE_COMMAND_UI(ID_SAVE_WORKSPACE, OnUpdateCurrentWorkspace)
  ON_UPDATE_COMMAND_UI(ID_SAVE_WORKSPACE_AS, OnUpdateCurrentWorkspace)
  ON_COMMAND_RANGE(ID_IMPORT_INDICATORS, ID_IMPORT_SYSTEMS, OnImportFormulas)
  ON_COMMAND(ID_DELETE_FILES, OnDeleteFiles)
  ON_COMMAND(ID_PRINT_BATCH, PrintBatchCharts)
  ON_UPDATE_COMMAND_UI(ID_PRINT_BATCH, OnUpdatePrintBatch)
  ON_COMMAND(ID_EXIT, OnExit)
  // Edit: an active chart window answers Copy Settings itself.
  ON_COMMAND(ID_COPY_SETTINGS, OnCopySettings)
  // View.
  ON_COMMAND_EX_RANGE(ID_TOOLBAR_MAIN, ID_TOOLBAR_LINESTYLE, OnToolBarToggle)
  ON_UPDATE_COMMAND_UI_RANGE(ID_TOOLBAR_MAIN, ID_TOOLBAR_LINESTYLE, OnUpdateToolBarToggle)
  ON_COMMAND(ID_HIDE_ALL_TOOLS, OnHideAllTools)
  ON_UPDATE_COMMAND_UI(ID_HIDE_ALL_TOOLS, OnUpdateHideAllTools)
  ON_COMMAND(ID_CHART_CAPTIONS, OnChartCaptions)
  ON_UPDATE_COMMAND_UI(ID_CHART_CAPTIONS, OnUpdateChartCaptions)
  // Tools.
  ON_COMMAND(ID_SCAN, OnScan)
  ON_UPDATE_COMMAND_UI(ID_SCAN, OnUpdateScan)
  ON_COMMAND(ID_SCAN_RESULTS, OnScanResults)
  ON_UPDATE_COMMAND_UI(ID_SCAN_RESULTS, OnUpdateScanResults)
  ON_COMMAND(ID_PLANNER, OpenScheduleDialog)
  ON_UPDATE_COMMAND_UI(ID_PLANNER, OnUpdateUnlessEndOfDay)
  ON_COMMAND(ID_EVENT_MONITOR, OnEventStatusMonitor)
  ON_COMMAND(ID_ALERT_MANAGER, OnAlertManager)
  ON_UPDATE_COMMAND_UI(ID_ALERT_MONITOR, OnUpdateNotBuilt)
  ON_COMMAND(ID_LAUNCH_TICKER, OnLaunchTicker)
  ON_UPDATE_COMMAND_UI(ID_LAUNCH_TICKER, OnUpdateLaunchTicker)
  ON_UPDATE_COMMAND_UI(ID_SERVICE_USAGE, OnUpdateNotBuilt)
  ON_COMMAND(ID_OPTIONS, OnOptions)
  // Security.
  ON_COMMAND(ID_SEC_MAINTENANCE, OnSecurityMaintenance)
  ON_UPDATE_COMMAND_UI(ID_SEC_MAINTENANCE, OnUpdateUnlessEndOfDay)
  ON_COMMAND(ID_SEC_COMPOSITES, OnSecurityComposites)
  ON_COMMAND(ID_SEC_DOWNLOAD, OnSecurityDownload)
  ON_COMMAND(ID_SEC_PORTFOLIO_EXCHANGE, OnPortfolioExchange)
  ON_COMMAND(ID_SEC_IMPORT, OnSecurityImport)
  ON_UPDATE_COMMAND_UI(ID_SEC_IMPORT, OnUpdateSecurityExchange)
  ON_COMMAND(ID_SEC_EXPORT, OnSecurityExport)
  ON_UPDATE_COMMAND_UI(ID_SEC_EXPORT, OnUpdateSecurityExchange)
  ON_COMMAND(ID_SEC_SETUP, OnSecuritySetup)
  ON_UPDATE_COMMAND_UI(ID_SEC_SETUP, OnUpdateSecurityExchange)
  // Help: the help files come with a help viewer; the advisor and the
  // planner look for their programs and say when they are not there;
  // Learning Mode is the program's own switch.
  ON_UPDATE_COMMAND_UI(ID_HELP_TOPICS, OnUpdateNotBuilt)
  ON_UPDATE_COMMAND_UI(ID_HELP_INTRODUCTION, OnUpdateNotBuilt)
  ON_UPDATE_COMMAND_UI(ID_HELP_USING_HELP, OnUpdateNotBuilt)
  ON_UPDATE_COMMAND_UI(ID_HELP_PRIMER, OnUpdateNotBuilt)
  ON_UPDATE_COMMAND_UI(ID_HELP_GLOSSARY, OnUpdateNotBuilt)
  ON_COMMAND(ID_HELP_PLANNER, OnFinancialPlanner)
  ON_COMMAND(ID_HELP_ADVISOR, OnMultiMediaAdvisor)
  ON_COMMAND(ID_PROGRAM_UPDATE, OnProgramUpdate)
  ON_UPDATE_COMMAND_UI(ID_PROGRAM_UPDATE, OnUpdateProgramUpdate)
  ON_COMMAND_RANGE(ID_HELP_CONTEXT, ID_HELP_LAST, OnHelpCommand)
  ON_UPDATE_COMMAND_UI(ID_HELP_LEARNING, OnUpdateLearningMode)
  // The workspace list of the Window menu.
  ON_COMMAND_RANGE(ID_WORKSPACE_FIRST, ID_WORKSPACE_LAST, OnWorkspaceListItem)
  // The Line Style bar and the colour bar act on the active chart window,
  // whose table takes them first; without one they are disabled.
  ON_UPDATE_COMMAND_UI_RANGE(ID_LINE_SOLID, ID_LINE_DASH_DOT_DOT, OnUpdateNotBuilt)
  ON_UPDATE_COMMAND_UI(ID_LINE_OPAQUE, OnUpdateNotBuilt)
  ON_UPDATE_COMMAND_UI_RANGE(ID_COLOR_TARGET_MAIN, ID_COLOR_TARGET_GAP, OnUpdateNotBuilt)
  ON_UPDATE_COMMAND_UI(ID_COLOR_BAR, OnUpdateNotBuilt)
END_MESSAGE_MAP()

void ZevMdiFrame::OnUpdateNotBuilt(CCmdUI* ui) { ui->Enable(FALSE); }

// Security import and export: once start-up handed security maintenance
// its services.
void ZevMdiFrame::OnSecurityImport() { app::runSecurityImport(m_hWnd); }
void ZevMdiFrame::OnSecurityExport() { app::runSecurityExport(m_hWnd); }
void ZevMdiFrame::OnSecurityMaintenance() { app::runSecurityMaintenance(m_hWnd); }
void ZevMdiFrame::OnUpdateSecurityExchange(CCmdUI* ui) { ui->Enable(app::securityMaintenanceInstalled()); }
// Security Setup: the data CD set-up over the application's list, once
// start-up handed security maintenance its services.
void ZevMdiFrame::OnSecuritySetup() { app::runSecuritySetup(m_hWnd); }

// The exchange with the outside portfolio program: its switch becomes the
// program's, which the downloads read.
void ZevMdiFrame::OnPortfolioExchange() {
  FolioDlg dialog(VWindow::of(m_hWnd));
  appSettingsArchive.portfolioExchange = dialog.runModal();
}

// File > Delete Files and Security > Composites.
void ZevMdiFrame::OnDeleteFiles() { app::runDeleteFiles(m_hWnd); }
void ZevMdiFrame::OnSecurityComposites() { app::runComposites(m_hWnd); }

// Security > Download: the data collection over the frame's window.
void ZevMdiFrame::OnSecurityDownload() { DataCollectionDlg collection(VWindow::of(m_hWnd), nullptr); }

// Tools > the schedule dialog: one at a time, the open one brought forward.
void ZevMdiFrame::OpenScheduleDialog() {
  if (scheduleDialog) {
    if (scheduleDialog->hwnd()) ::SetForegroundWindow(scheduleDialog->hwnd());
    scheduleDialog->takeFocus();
    return;
  }
  new PlannerDlg(VWindow::of(m_hWnd), &scheduleDialog);
}

void ZevMdiFrame::OnUpdateUnlessEndOfDay(CCmdUI* ui) { ui->Enable(!app::serverProcessingEndOfDay()); }

// ----- Scans (the scan engine's, handed over at start-up) ---------------------------------

void ZevMdiFrame::PrintBatchCharts() {
  if (app::BatchPrintCommands* prints = app::batchPrintCommands()) prints->printBatchCharts(this);
}
void ZevMdiFrame::OnUpdatePrintBatch(CCmdUI* ui) {
  ui->Enable(app::batchPrintCommands() != nullptr && !app::serverProcessingEndOfDay());
}
void ZevMdiFrame::OnScan() {
  if (app::ScanCommands* scans = app::scanCommands()) scans->scan(this);
}
void ZevMdiFrame::OnUpdateScan(CCmdUI* ui) {
  const app::ScanCommands* scans = app::scanCommands();
  ui->Enable(scans && !scans->running() && !app::serverProcessingEndOfDay());
}
void ZevMdiFrame::OnScanResults() {
  if (app::ScanCommands* scans = app::scanCommands()) scans->showLastResults();
}
void ZevMdiFrame::OnUpdateScanResults(CCmdUI* ui) { ui->Enable(app::scanCommands() != nullptr); }

// ----- Workspaces, charts, formulas (the shell's commands) -------------------------------------

void ZevMdiFrame::OnNewWorkspace() { app::OnNewWorkspace(this); }
void ZevMdiFrame::OnOpenWorkspace() { app::OnOpenWorkspace(this); }
void ZevMdiFrame::OnSaveWorkspace() { app::OnSaveWorkspace(this, false); }
void ZevMdiFrame::OnSaveWorkspaceAs() { app::OnSaveWorkspace(this, true); }
void ZevMdiFrame::OnUpdateWorkspaceCreate(CCmdUI* ui) { ui->Enable(app::CanCreateOrOpenWorkspace()); }
void ZevMdiFrame::OnUpdateCurrentWorkspace(CCmdUI* ui) { ui->Enable(app::HasCurrentWorkspace()); }
void ZevMdiFrame::OnCloseWorkspace() {
  auto* m = dynamic_cast<realtime::CWorkSpaceManager*>(app::workspaceManager());
  if (!m || !m->GetCurrentWorkSpace()) return;
  // The workspace asks to save itself first; Cancel keeps it open.
  if (m->GetCurrentWorkSpace()->SaveModified(this)) m->CloseCurrentWorkSpace(-1);
}

void ZevMdiFrame::OnWorkspaceListItem(UINT id) {
  // The manager ignores an index it does not have.
  if (app::WorkspaceManagerAccess* m = app::workspaceManager())
    m->setCurrentWorkspace(static_cast<int>(id - ID_WORKSPACE_FIRST));
}

// File > New Chart: the chart dialogs' new-chart dialog, once start-up
// handed it over; not while the server processes its end-of-day update.
void ZevMdiFrame::OnNewChart() {
  if (app::NewCharts* charts = app::newCharts()) charts->openNewCharts(this);
}
void ZevMdiFrame::OnUpdateNewChart(CCmdUI* ui) {
  ui->Enable(app::newCharts() != nullptr && !app::serverProcessingEndOfDay());
}
void ZevMdiFrame::OnOpenChart() { ::OnOpenChart(this); }
void ZevMdiFrame::OnUpdateOpenChart(CCmdUI* ui) { ui->Enable(app::CanOpenChart()); }
void ZevMdiFrame::OnImportFormulas(UINT id) { ::OnImportFormulas(id, this); }

// ----- Tools and Help programs ------------------------------------------------------------------

void ZevMdiFrame::OnOptions() { app::OnOptions(this); }
void ZevMdiFrame::OnLaunchTicker() { app::OnLaunchTicker(); }

void ZevMdiFrame::OnUpdateLaunchTicker(CCmdUI* ui) {
  // Offered once the ticker program is there to start.
  ui->Enable(!platform::findProgram(g_appDir.view(), {app::kTickerProgram}).empty());
}

void ZevMdiFrame::OnFinancialPlanner() { app::OnFinancialPlanner(this); }
void ZevMdiFrame::OnMultiMediaAdvisor() { app::OnMultiMediaAdvisor(this); }
void ZevMdiFrame::OnProgramUpdate() { app::OnProgramUpdate(this); }

void ZevMdiFrame::OnUpdateProgramUpdate(CCmdUI* ui) {
  // The prompt of an announced update, or the update program itself.
  ui->Enable((g_updateState & app::kUpdateStateNewer) ||
             !platform::findProgram(g_appDir.view(), {app::kUpdateProgramName}).empty());
}

// ----- Prompts ---------------------------------------------------------------------------------

void ZevMdiFrame::GetMessageString(UINT id, CString& message) const {
  std::string text;
  if (app::commandPrompt(id, text)) {
    message = text.c_str();
    return;
  }
  CMDIFrameWnd::GetMessageString(id, message);
  if (!message.IsEmpty() && message[0] == '~') ExpandPrivateLabelText(message);
}

void ZevMdiFrame::ShowDelayedQuotesNotice() {
  app::turnOnDelayedQuotesNotice();
  if (!g_mainFrame || !m_statusBar.m_hWnd) return;
  if (!m_statusBar.IsVisible()) ShowControlBar(&m_statusBar, TRUE, FALSE);
  SetMessageText(app::kDelayedQuotesPrompt);
}

void ZevMdiFrame::OnFileClose() {
  if (VMdiView* view = activeView()) {
    if (!view->quit()) view->free();
    return;
  }
  SendMessage(WM_COMMAND, ID_FILE_CLOSE);
}

void ZevMdiFrame::OnExit() { SendMessage(WM_CLOSE); }

BOOL ZevMdiFrame::OnToolBarToggle(UINT id) {
  Zev_ToolBar& bar = m_toolBars[id - ID_TOOLBAR_MAIN];
  if (!bar.m_hWnd) return FALSE;
  ShowControlBar(&bar, bar.IsVisible() ? FALSE : TRUE, FALSE);
  return TRUE;
}

void ZevMdiFrame::OnUpdateToolBarToggle(CCmdUI* ui) {
  const Zev_ToolBar& bar = m_toolBars[ui->m_nID - ID_TOOLBAR_MAIN];
  ui->SetCheck(bar.m_hWnd && bar.IsVisible() ? 1 : 0);
}

void ZevMdiFrame::OnHideAllTools() {
  m_toolsHidden = m_toolsHidden ? 0 : 1;
  if (m_toolsHidden) {
    SaveBarState(app::kBarStateProfile);
    for (Zev_ToolBar& bar : m_toolBars) ShowControlBar(&bar, FALSE, TRUE);
  } else {
    LoadBarState(app::kBarStateProfile);
  }
  RecalcLayout();
}

void ZevMdiFrame::OnUpdateHideAllTools(CCmdUI* ui) { ui->SetCheck(m_toolsHidden ? 1 : 0); }

void ZevMdiFrame::OnChartCaptions() {
  m_showChartCaptions = m_showChartCaptions ? 0 : 1;
  chartWindowsCaption(m_showChartCaptions != 0);
}

void ZevMdiFrame::chartWindowsCaption(bool show) {
  for (HWND child = ::GetWindow(m_mdiClient.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (auto* chart = dynamic_cast<ChartMdi*>(VWindow::of(child))) chart->showCaption(show);
}

void ZevMdiFrame::OnUpdateChartCaptions(CCmdUI* ui) { ui->SetCheck(m_showChartCaptions ? 1 : 0); }

void ZevMdiFrame::OnHelpCommand(UINT id) {
  const char* file = appSettingsArchive.helpFile.gets();
  switch (id) {
    case ID_HELP_CONTEXT_1167:
      notifier->executeHelp(this, file, 1, kHelpContext1167);
      break;
    case ID_HELP_CONTENTS:
      notifier->executeHelp(this, file, 3, 0);
      break;
    case ID_HELP_SEARCH:
      notifier->executeHelp(this, file, 0x105, 0);
      break;
    case ID_HELP_CONTEXT:
      notifier->executeHelp(this, file, 1, kHelpContext50315);
      break;
    case ID_HELP_USING_HELP:
      notifier->executeHelp(this, file, 4, 0);
      break;
    case ID_HELP_LEARNING:
      appSettingsArchive.learningModeOff = appSettingsArchive.learningModeOff ? 0 : 1;
      // An active chart window is told the new state once charts exist.
      break;
    default:
      break;
  }
}

void ZevMdiFrame::OnUpdateLearningMode(CCmdUI* ui) { ui->SetCheck(appSettingsArchive.learningModeOff == 0 ? 1 : 0); }

void ZevMdiFrame::OnAlertManager() {
  CAlertManagerDlg manager(this);
  manager.DoModal();
}

void ZevMdiFrame::OnEventStatusMonitor() { m_monitors.ShowEventStatusMonitor(true); }
