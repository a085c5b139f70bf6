#include "app/mainframe.h"
#include "shell/handover.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "analysis/formula/formula_list.h"
#include "app/alert_services.h"
#include "realtime/alertmanager.h"
#include "realtime/chartalerts_service.h"
#include "realtime/workspace.h"
#include "analysis/formula/indicator_macros.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/printing/column_settings.h"
#include "shell/printing/print_settings.h"
#include "shell/private_label.h"
#include "shell/program_settings.h"
#include "app/chart_frame_services.h"
#include "app/portfolio_services.h"
#include "app/secmaint_services.h"
#include "app/frame_scheduler.h"
#include "chart/chartmdi.h"
#include "download/collection/event_download.h"
#include "download/scheduler/batch_events.h"
#include "app/startup.h"
#include "app/welcome.h"
#include "calendar/timezones.h"
#include "shell/windows/colorstrip.h"
#include "shell/windows/infoline.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/message.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vfont.h"
#include "rt/dataservicerights.h"
#include "rt/symbolmap.h"
#include "rt/zevrtapp.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"

VCL_REGISTER(ZevMdiFrame, VMdiAppView);

ZevMdiFrame* g_mainFrame = nullptr;
VFont* g_boldFont = nullptr;
VFont* g_largeFont = nullptr;
VFont* g_smallFont = nullptr;
VBrush* g_backBrush = nullptr;
ColorStrip* g_colorBar = nullptr;
CWnd* g_colorBarWnd = nullptr;

namespace app {

void frameStep(std::string_view step) { recordStep(std::string("frame: ").append(step)); }

}  // namespace app

namespace {

constexpr const char* kLibraryClass = "ZEVClass";
// The bars: name, window id, bar style added to the tool bar's own, and the
// tool-bar resource.
struct BarSpec {
  const char* name;
  UINT windowId;
  DWORD barStyle;
  UINT resource;
};
constexpr BarSpec kBars[ZevMdiFrame::kToolBarCount] = {
    {"Main", IDW_MAIN_BAR, 0x1400, IDR_MAINFRAME},
    {"Standard", IDW_STANDARD_BAR, 0x2800, IDR_CHARTFRAME},
    {"Line Style", IDW_LINESTYLE_BAR, 0x4100, IDR_LINESTYLEBAR},
};
constexpr UINT kPanes[] = {ID_SEPARATOR, ID_PANE_WORKSPACE, ID_PANE_CLOCK, ID_PANE_PLAN, ID_PANE_CONNECTION};
constexpr DWORD kStatusBarStyle = 0x50008200;
constexpr LONG kMaximisedStyleBit = 0x01000000;
constexpr int kSystemColorButtonFace = 16;

// The 16 bytes of "Rect": left, top, right, bottom, little-endian.
void putRect(const RECT& r, BYTE out[16]) {
  const int32_t v[4] = {r.left, r.top, r.right, r.bottom};
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<BYTE>(static_cast<uint32_t>(v[i]) >> (8 * b));
}

RECT getRect(const BYTE in[16]) {
  int32_t v[4];
  for (int i = 0; i < 4; ++i) {
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(in[i * 4 + b]) << (8 * b);
    v[i] = static_cast<int32_t>(u);
  }
  return RECT{v[0], v[1], v[2], v[3]};
}

// A library window that stands for a window it does not own, for as long as
// a child is made in it.
class StandIn : public VWindow {
 public:
  void standFor(HWND h) { hwnd_ = h; }
  void giveUp() { hwnd_ = nullptr; }
};

// After the frame's window is gone (the frame object with it).
void freeRunObjects() {
  // The tool bar took the strip's window with it: the handle is forgotten
  // first.
  if (g_colorBarWnd) g_colorBarWnd->Detach();
  delete g_colorBarWnd;
  g_colorBarWnd = nullptr;
  delete g_colorBar;
  g_colorBar = nullptr;
  delete g_infoLine;
  g_infoLine = nullptr;
}

constexpr int32_t kColorBarWidth = 160;
constexpr int32_t kColorBarHeight = 22;

// Button face; grey on a screen under 480 pixels high.
COLORREF backgroundColour() {
  if (::GetSystemMetrics(SM_CYSCREEN) < 480) return RGB(128, 128, 128);
  (void)kSystemColorButtonFace;
  return ::GetSysColor(COLOR_BTNFACE);
}

}  // namespace

// ----- Construction and the one instance -----------------------------------------------------

ZevMdiFrame::ZevMdiFrame() {
  app::frameStep("constructed");
  CString company;
  LoadStringExpanded(company, IDS_COMPANY_PREFIX);
  // The running instance's title begins with the company name when the
  // application title carries it, else with the application title itself.
  HWND running = FindTopWindow(company, kLibraryClass);
  if (!running) running = FindTopWindow(app::applicationTitle().c_str(), kLibraryClass);
  if (running) {
    app::recordStep("another instance runs");
    ::SetForegroundWindow(running);
    // At once: nothing of this start may run its clean-up half-made.
    std::clog.flush();
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

ZevMdiFrame::~ZevMdiFrame() {
  m_frameReady = 0;
  m_monitors.ShowSystemTestReport(false, nullptr);  // before its fonts go
  delete g_boldFont;
  delete g_largeFont;
  delete g_smallFont;
  g_boldFont = g_largeFont = g_smallFont = nullptr;
  IndicatorMacros::freeCustomVariables();
  delete appSecurityList;
  appSecurityList = nullptr;
  delete appSecurityLoader;
  appSecurityLoader = nullptr;
  if (g_mainFrame == this) g_mainFrame = nullptr;
  m_chartServices.reset();
  m_sheetServices.reset();
  m_portfolioServices.reset();
  app::endFrameSchedule();
  if (app::StatusMonitors::main() == &m_monitors) app::StatusMonitors::setMain(nullptr);
  if (notifier && notifier->timerWindow() == m_hWnd) notifier->setTimerWindow(nullptr);
  delete g_backBrush;
  g_backBrush = nullptr;
  app::frameStep("destroyed");
}

HWND ZevMdiFrame::FindTopWindow(const char* titlePrefix, const char* className) {
  if (!titlePrefix || !*titlePrefix || !className || !*className) return nullptr;
  struct Search {
    std::string prefix;
    std::string cls;
    HWND found = nullptr;
  } search{titlePrefix, className + 1};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        char title[80] = {}, cls[80] = {};
        ::GetWindowText(h, title, sizeof title);
        ::GetClassName(h, cls, sizeof cls);
        const std::string t = title, c = cls;
        if (t.compare(0, s->prefix.size(), s->prefix) != 0) return TRUE;
        if (c.size() < 1 || c.compare(1, s->cls.size(), s->cls) != 0) return TRUE;
        s->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL ZevMdiFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = "_EVClass";
  return CMDIFrameWnd::PreCreateWindow(cs);
}

BOOL ZevMdiFrame::LoadFrame(UINT nIDResource, DWORD defaultStyle, CWnd* parent, CCreateContext* context) {
  const std::string title = app::applicationTitle();
  m_strTitle = title.c_str();
  if (!CMDIFrameWnd::LoadFrame(nIDResource, defaultStyle, parent, context)) return FALSE;
  SetTitle(title.c_str());
  OnUpdateFrameTitle(TRUE);
  app::makeFrameSchedule(this);
  m_frameReady = 1;
  CWinApp* app = AfxGetApp();
  const int show = static_cast<int>(app->GetProfileInt(app::kFrameSection, app::kFrameMax, 1)) > 0
                       ? SW_SHOWMAXIMIZED
                       : SW_SHOWNORMAL;
  BYTE* data = nullptr;
  UINT bytes = 0;
  if (app->GetProfileBinary(app::kFrameSection, app::kFrameRect, &data, &bytes) && bytes == 16) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.flags = 0;
    wp.showCmd = static_cast<UINT>(show);
    wp.ptMaxPosition = POINT{-4, -4};
    wp.rcNormalPosition = getRect(data);
    SetWindowPlacement(&wp);
  }
  delete[] data;
  ShowWindow(show);
  UpdateWindow();
  app::frameStep(show == SW_SHOWMAXIMIZED ? "shown maximised" : "shown");
  return TRUE;
}

// ----- Creation --------------------------------------------------------------------------------

int ZevMdiFrame::OnCreate(LPCREATESTRUCT cs) {
  // 1. Settings, data directories, the data CD and the symbol map; the
  // batch settings in them are the scheduler's records.
  scheduler::installBatchSettingsMakers();
  collection::installDownloadWork();
  app::installAlertServices();
  ReadProgramSettings();
  m_toolsHidden = appSettingsArchive.toolsHidden;
  m_showChartCaptions = appSettingsArchive.showChartCaptions;
  appDataDirectory = appSettingsArchive.dataDirectory;
  if (!appSecurityList) appSecurityList = new SecurityList(appDataDirectory.gets(), FORMAT_OWN);
  appSymbolMap.LoadMap(g_appDir.gets(), appSettingsArchive.realtimeService.gets(),
                       appSettingsArchive.eodService.gets(), 0);
  app::frameStep("program settings");
  // 2. The splash picture, while the rest is made.
  if (appSettingsArchive.showSplash) OpenSplash(this);

  // 3-5. The framework's frame, its MDI client, docking everywhere.
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_mdiClient.SubclassWindow(m_hWndMDIClient)) return -1;
  EnableDocking(CBRS_ALIGN_ANY);
  // 6-8. Tool bars, colour bar, status bar.
  if (!createBars()) return -1;
  app::frameStep("bars");
  // 9. Bar places of the last run; a damaged state is ignored.
  loadBarState();
  // 10. The class library lives in this frame.
  bindFrame(m_hWnd, m_hWndMDIClient);
  notifier->setTimerWindow(m_hWnd);
  m_monitors.setOwner(this);
  app::StatusMonitors::setMain(&m_monitors);
  app::frameStep("class library bound");
  // 11. The program-wide objects.
  if (!appSecurityLoader) appSecurityLoader = new SecurityLoader;
  m_frameReady = 0;
  g_mainFrame = this;
  m_chartServices = app::installChartFrameServices(this);
  m_sheetServices = app::installDataSheetServices(this);
  m_portfolioServices = app::installPortfolioServices(this);
  // 12. Print and column settings, the formula lists named by the settings.
  ReadPrintSettings();
  ReadColumnSettings();
  FormulaList::mergeNewLists();
  g_alertManager.Load();
  // The charts' alert markers fire the actions just loaded.
  realtime::installChartAlertService();
  app::frameStep("print, column and formula settings");
  // 13-14. Fonts (each realised once) and the background brush.
  g_boldFont = new VFont("MS Sans Serif", 8, VFont::kBold);
  g_largeFont = new VFont("MS Sans Serif", 10);
  g_smallFont = new VFont("MS Sans Serif", 8);
  for (VFont* f : {g_boldFont, g_largeFont, g_smallFont}) f->getHndl();
  g_backBrush = new VBrush(backgroundColour());
  setBackground(g_backBrush->getHndl());
  // 15. The program's information line.
  if (!g_infoLine) g_infoLine = new DynamicInfoLine;
  // 16. The first run writes the frame's place at once.
  {
    BYTE* data = nullptr;
    UINT bytes = 0;
    CWinApp* app = AfxGetApp();
    const bool known = app->GetProfileBinary(app::kFrameSection, app::kFrameRect, &data, &bytes);
    delete[] data;
    if (!known) {
      writeFramePlacement();
      app::frameStep("Rect written");
    }
  }
  // 17. The library's arrow.
  notifier->setCursor(vcl::CursorArrow);
  // 18. The service list comes with the data services.
  app::frameStep("created");
  return 0;
}

BOOL ZevMdiFrame::createBars() {
  CRect rect(0, 0, 0, 0);
  for (int i = 0; i < kToolBarCount; ++i) {
    Zev_ToolBar& bar = m_toolBars[i];
    if (!bar.Create(this, kBars[i].barStyle, kBars[i].windowId)) return FALSE;
    bar.SetWindowText(kBars[i].name);
    bar.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&bar, 0, &rect);
    if (i == 1) {
      bar.LoadToolBar(IDR_CHARTFRAME);
      m_mainToolBarId = IDR_CHARTFRAME;
    }
    RecalcLayout();
    bar.GetWindowRect(&rect);
    rect.OffsetRect(1, 0);
  }
  makeColorBar();
  if (!m_statusBar.Create(this, kStatusBarStyle, IDW_STATUS_BAR)) return FALSE;
  if (!m_statusBar.SetIndicators(kPanes, static_cast<int>(std::size(kPanes)))) return FALSE;
  UINT id = 0, style = 0;
  int width = 0;
  const int pane = m_statusBar.CommandToIndex(ID_PANE_WORKSPACE);
  m_statusBar.GetPaneInfo(pane, id, style, width);
  m_statusBar.SetPaneInfo(pane, id, style, width * 2);
  if (m_toolsHidden)
    for (Zev_ToolBar& bar : m_toolBars) ShowControlBar(&bar, FALSE, TRUE);
  RecalcLayout();
  return TRUE;
}

void ZevMdiFrame::makeColorBar() {
  Zev_ToolBar& bar = m_toolBars[2];
  StandIn parent;
  parent.standFor(bar.m_hWnd);
  g_colorBar = new ColorStrip(0, &parent, strip::BarStyle, 1);
  parent.removeChild(g_colorBar);
  parent.giveUp();
  g_colorBar->setColors(strip::kFrameBarColors, 16);
  g_colorBarWnd = new CWnd;
  g_colorBarWnd->Attach(g_colorBar->hwnd());
  m_colorBarControl = ZevToolBarControl{static_cast<int32_t>(ID_COLOR_BAR), g_colorBarWnd, kColorBarWidth,
                                        kColorBarHeight, 0, ZevToolBarControl::kKeepVertical};
  bar.setControls(1, &m_colorBarControl);
}

void ZevMdiFrame::loadBarState() {
  try {
    LoadBarState(app::kBarStateProfile);
  } catch (...) {
    // A damaged or foreign state leaves the bars where creation put them.
  }
}

void ZevMdiFrame::writeFramePlacement() {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(&wp);
  BYTE bytes[16];
  putRect(wp.rcNormalPosition, bytes);
  AfxGetApp()->WriteProfileBinary(app::kFrameSection, app::kFrameRect, bytes, 16);
}

// ----- Closing ---------------------------------------------------------------------------------

void ZevMdiFrame::OnClose() {
  // 1. A running scheduled event keeps the frame open.
  if (quit()) return;
  // A scan the user started is cancelled first; the frame closes after it.
  if (app::ScanCommands* scans = app::scanCommands(); scans && scans->cancelForClose(this)) return;
  // 2-3. Every workspace may save itself (Cancel keeps the frame open);
  // then all close, and the ones with a file are reopened at the next start.
  if (auto* spaces = dynamic_cast<realtime::CWorkSpaceManager*>(app::workspaceManager())) {
    if (!spaces->SaveModifiedAll(this)) return;
    spaces->CloseAll();
    appSettingsArchive.openWorkspaces.freeContents();
    for (const std::string& name : spaces->reopenList()) appSettingsArchive.openWorkspaces.add(new VString(name.c_str()));
    if (!spaces->reopenList().empty()) appSettingsArchive.lastWorkspace = spaces->reopenList().back().c_str();
    else if (!spaces->lastWorkspace().empty()) appSettingsArchive.lastWorkspace = spaces->lastWorkspace().c_str();
  }
  // The system-test report window keeps its place in the settings.
  m_monitors.ShowSystemTestReport(false, nullptr);
  // 4. Bar state and the frame's place.
  SaveBarState(app::kBarStateProfile);
  writeFramePlacement();
  AfxGetApp()->WriteProfileInt(app::kFrameSection, app::kFrameMax,
                               (GetStyle() & kMaximisedStyleBit) || IsZoomed() ? kMaximisedStyleBit : 0);
  app::frameStep("place saved");
  // 5. The library's view goes out of sight.
  ShowWindow(SW_HIDE);
  // 6. The security index, written now rather than on a worker.
  if (appSecurityList) appSecurityList->writeIndex(0);
  // 7. The settings files.
  appSettingsArchive.toolsHidden = m_toolsHidden;
  appSettingsArchive.showChartCaptions = m_showChartCaptions;
  appSettingsArchive.frameMaximized = IsZoomed() ? 1 : 0;
  WriteProgramSettings();
  g_alertManager.Save();
  WritePrintSettings();
  WriteColumnSettings();
  app::frameStep("settings written");
  // 8. The schedule saves the universe files while the rights are there.
  app::endFrameSchedule();
  // 9. The server's tables of this run.
  appSymbolMap.Clear();
  g_appDataServiceRights.Reset();
  // 10. The window goes; the application ends with it, and the chart
  // windows' document template after them.
  CMDIFrameWnd::OnClose();
  ChartMdi::freeDocumentTemplate();
  app::endDataSheets();
  // 11. What the frame made for the run (the frame object is gone now);
  // with the charts gone, nothing fires alert actions any more.
  realtime::uninstallChartAlertService();
  freeRunObjects();
}

bool ZevMdiFrame::free() {
  DestroyWindow();
  return true;
}

bool ZevMdiFrame::quit() { return app::scheduleKeepsFrameOpen(this); }

int32_t ZevMdiFrame::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return static_cast<int32_t>(kHelpContextFrame);
}

// ----- Messages --------------------------------------------------------------------------------

void ZevMdiFrame::OnTimer(UINT_PTR id) {
  if (notifier && notifier->timerAt(id)) {
    try {
      notifier->timerTick(id);
    } catch (...) {
      // A library timer's failure must not end the program.
    }
    return;
  }
  Default();
}

void ZevMdiFrame::OnSize(UINT type, int cx, int cy) {
  CMDIFrameWnd::OnSize(type, cx, cy);
  if (type != SIZE_MINIMIZED) app::showFrameMonitors(this);
}

void ZevMdiFrame::OnInitMenu(CMenu*) {
  Default();
  if (app::WorkspaceManagerAccess* spaces = app::workspaceManager()) spaces->updateWindowMenu();
  KickIdle();
}

void ZevMdiFrame::OnTimeChange() {
  clearMachineZoneCache();
  setTimeZoneChangeFromZev();
  // The debugger's output of the desktop is the error log here.
  std::clog << "Clearing flag in ZevRT\r\n" << std::flush;
}

// ----- Panes and bars --------------------------------------------------------------------------

void ZevMdiFrame::SetPaneText(int id, const CString& text) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  if (!m_statusBar.m_hWnd) return;
  const int index = m_statusBar.CommandToIndex(static_cast<UINT>(id));
  if (index < 0) return;
  m_statusBar.SetPaneText(index, text, TRUE);
}

CString ZevMdiFrame::GetPaneText(int id) const {
  const int index = m_statusBar.CommandToIndex(static_cast<UINT>(id));
  return index < 0 ? CString() : m_statusBar.GetPaneText(index);
}

void ZevMdiFrame::SetToolBar(int resource, int count, ZevToolBarControl* controls) {
  Zev_ToolBar& bar = m_toolBars[1];
  if (resource) bar.LoadToolBar(static_cast<UINT>(resource));
  bar.setControls(count, controls);
  RecalcLayout();
  m_mainToolBarId = resource;
}

void ZevMdiFrame::SetSaveButtonCommand(int command) {
  Zev_ToolBar& bar = m_toolBars[1];
  const UINT other = static_cast<UINT>(command) == ID_SAVE_SECURITY ? ID_SAVE_WORKSPACE : ID_SAVE_SECURITY;
  int index = bar.CommandToIndex(other);
  if (index < 0) return;
  UINT id = 0, style = 0;
  int image = 0;
  bar.GetButtonInfo(index, id, style, image);
  bar.SetButtonInfo(index, static_cast<UINT>(command), style, image);
  RecalcLayout();
}

void ZevMdiFrame::KickIdle() {
  if (m_hWnd) PostMessage(WM_KICKIDLE, 0, 0);
}
