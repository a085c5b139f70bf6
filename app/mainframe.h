#pragma once
// ZevMdiFrame: the one top-level window of ZEV32. A framework MDI frame
// (menus, accelerators, tool bars, status bar, command dispatch) and, at the
// same time, the class library's application view, so that the library's
// windows, dialogs and timers have a parent and an owner. While it is made
// it reads the program settings and makes the program-wide objects; while
// it closes it saves them again. The command table is mainframe_commands.cpp.
//
// One instance of the program runs at a time: the constructor looks for the
// frame of a running instance and, when it finds one, brings it forward and
// ends the process with exit code 1 before any window of its own exists.
//
// It carries three dockable tool bars (Zev_ToolBar), the colour bar on the
// Line Style bar and a status bar of five panes (prompts, workspace, clock,
// plan, connection). The command table holds every command of the menus; a
// command whose subsystem is not built yet is disabled by OnUpdateNotBuilt,
// so that nothing pretends to work.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/mainframe_commands.h"
#include "app/mainframe_toolbar.h"
#include "shell/windows/small_dialogs.h"
#include "shell/status_monitors.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vmdi.h"

class VFont;
class VBrush;
class SecurityLoader;
class ColorStrip;
class PlannerDlg;

VCL_SLOT(ZevMdiFrame);

class ZevMdiFrame : public CMDIFrameWnd, public VMdiAppView {
  VCL_CLASS(ZevMdiFrame)

 public:
  ZevMdiFrame();
  ~ZevMdiFrame() override;
  ZevMdiFrame(const ZevMdiFrame&) = delete;
  ZevMdiFrame& operator=(const ZevMdiFrame&) = delete;

  BOOL LoadFrame(UINT nIDResource, DWORD defaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;

  // ----- The class library's view
  bool free() override;
  bool paint() override { return true; }
  bool quit() override;
  bool resized(int, int) override { return true; }
  bool givenFocus() override { return false; }
  int32_t queryHelp(VString& helpFile) override;

  // ----- Panes and bars
  // The text of the status-bar pane with that id (redrawn); nothing when no
  // pane has the id.
  void SetPaneText(int id, const CString& text);
  CString GetPaneText(int id) const;
  // The Standard bar takes the tool-bar resource (when non-zero) and the
  // embedded controls of the active child window.
  void SetToolBar(int resource, int count, ZevToolBarControl* controls);
  // The save button carries this command (50298 or 49376).
  void SetSaveButtonCommand(int command);
  // Posts the kick-idle message so that idle processing runs at once.
  void KickIdle();
  // The status-bar prompt of a command: the shell's own prompts, else the
  // framework's text, expanded when it begins with "~".
  void GetMessageString(UINT id, CString& message) const override;
  // The delayed-quotes notice becomes the idle prompt for the rest of the run.
  void ShowDelayedQuotesNotice();

  // The first top-level window whose title begins with the prefix and whose
  // class name, from its second character on, begins with className from
  // its second character on; null when none.
  static HWND FindTopWindow(const char* titlePrefix, const char* className);

  Zev_ToolBar& toolBar(int index) { return m_toolBars[index]; }
  CStatusBar& statusBar() { return m_statusBar; }
  CWnd& mdiClient() { return m_mdiClient; }
  int mainToolBarId() const { return m_mainToolBarId; }
  bool frameReady() const { return m_frameReady != 0; }
  app::StatusMonitors& monitors() { return m_monitors; }

  // The frame's settings that commands toggle.
  int16_t m_toolsHidden = 0;
  int16_t m_showChartCaptions = 1;
  VString m_runningEventName;
  // The open schedule dialog (null: none); the dialog clears it as it goes.
  PlannerDlg* scheduleDialog = nullptr;

  // Tool bars by index: 0 "Main", 1 "Standard", 2 "Line Style".
  static constexpr int kToolBarCount = 3;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnInitMenu(CMenu* menu);
  afx_msg void OnTimeChange();

  // ----- Commands (mainframe_commands.cpp)
  afx_msg void OnFileClose();
  afx_msg void OnCopySettings() {}
  afx_msg BOOL OnToolBarToggle(UINT id);
  afx_msg void OnUpdateToolBarToggle(CCmdUI* ui);
  afx_msg void OnHideAllTools();
  afx_msg void OnUpdateHideAllTools(CCmdUI* ui);
  afx_msg void OnChartCaptions();
  afx_msg void OnUpdateChartCaptions(CCmdUI* ui);
  afx_msg void OnEventStatusMonitor();
  afx_msg void OnAlertManager();
  afx_msg void OnAlertStatusMonitor();
  afx_msg void OnHelpCommand(UINT id);
  afx_msg void OnUpdateLearningMode(CCmdUI* ui);
  afx_msg void OnWorkspaceListItem(UINT id);
  afx_msg void OnNewWorkspace();
  afx_msg void OnOpenWorkspace();
  afx_msg void OnSaveWorkspace();
  afx_msg void OnSaveWorkspaceAs();
  afx_msg void OnCloseWorkspace();
  afx_msg void OnUpdateWorkspaceCreate(CCmdUI* ui);
  afx_msg void OnUpdateCurrentWorkspace(CCmdUI* ui);
  afx_msg void PrintBatchCharts();
  afx_msg void OnUpdatePrintBatch(CCmdUI* ui);
  afx_msg void OnNewChart();
  afx_msg void OnUpdateNewChart(CCmdUI* ui);
  afx_msg void OnOpenChart();
  afx_msg void OnUpdateOpenChart(CCmdUI* ui);
  afx_msg void OnImportFormulas(UINT id);
  afx_msg void OnOptions();
  afx_msg void OnLaunchTicker();
  afx_msg void OnUpdateLaunchTicker(CCmdUI* ui);
  afx_msg void OnFinancialPlanner();
  afx_msg void OnMultiMediaAdvisor();
  afx_msg void OnProgramUpdate();
  afx_msg void OnUpdateProgramUpdate(CCmdUI* ui);
  afx_msg void OnExit();
  afx_msg void OnUpdateUnlessEndOfDay(CCmdUI* ui);
  afx_msg void OnScan();
  afx_msg void OnUpdateScan(CCmdUI* ui);
  afx_msg void OnScanResults();
  afx_msg void OnUpdateScanResults(CCmdUI* ui);
  afx_msg void OnUpdateNotBuilt(CCmdUI* ui);
  afx_msg void OnSecurityImport();
  afx_msg void OnSecurityExport();
  afx_msg void OnSecurityMaintenance();
  afx_msg void OnPortfolioExchange();
  afx_msg void OnSecurityDownload();
  afx_msg void OnDeleteFiles();
  afx_msg void OnSecurityComposites();
  afx_msg void OpenScheduleDialog();
  afx_msg void OnUpdateSecurityExchange(CCmdUI* ui);
  afx_msg void OnSecuritySetup();
  DECLARE_MESSAGE_MAP()

 private:
  BOOL createBars();
  void makeColorBar();
  void loadBarState();
  void writeFramePlacement();
  void chartWindowsCaption(bool show);

  int16_t m_frameReady = 0;
  CMDIClientWnd m_mdiClient;
  CStatusBar m_statusBar;
  Zev_ToolBar m_toolBars[kToolBarCount];
  int m_mainToolBarId = 0;
  app::StatusMonitors m_monitors;
  ZevToolBarControl m_colorBarControl;
  std::shared_ptr<void> m_chartServices;  // chart windows' view of the frame
  std::shared_ptr<void> m_sheetServices;  // data sheet windows' view of the frame
  std::shared_ptr<void> m_portfolioServices;  // the portfolio windows' view of the frame
};

// The frame (set while it is created; null before and after).
extern ZevMdiFrame* g_mainFrame;
// The program-wide fonts: "MS Sans Serif" 8 point bold, 10 point and 8 point.
extern VFont* g_boldFont;
extern VFont* g_largeFont;
extern VFont* g_smallFont;
// The background of the frame's library view: button face.
extern VBrush* g_backBrush;
// The colour bar on the Line Style bar, and the framework window of its strip.
extern ColorStrip* g_colorBar;
extern CWnd* g_colorBarWnd;

namespace app {

// The profile of the frame: section "Main", values "Rect" and "Max".
constexpr const char* kFrameSection = "Main";
constexpr const char* kFrameRect = "Rect";
constexpr const char* kFrameMax = "Max";
constexpr const char* kBarStateProfile = "Toolbar\\";

// What the frame did while it was made and closed, for the recording.
void frameStep(std::string_view step);

}  // namespace app
