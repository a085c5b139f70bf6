#include "app/startup.h"

#include "app/chart_command_services.h"
#include "app/batch_print.h"
#include "app/scan_engine.h"
#include "download/collection/requests.h"
#include "download/scheduler/schedule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/app_commands.h"
#include "app/help.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "app/class_registry.h"
#include "shell/error_log.h"
#include "shell/language.h"
#include "app/mainframe.h"
#include "shell/msgbox.h"
#include "app/open_chart.h"
#include "platform/vcl/vpathstring.h"
#include "platform/wincore/vregion.h"
#include "platform/vcl/vordcollect.h"
#include "app/secmaint_services.h"
#include "app/file_composite_services.h"
#include "shell/private_label.h"
#include "shell/program_settings.h"
#include "shell/windows/treelist.h"
#include "app/update_prompt.h"
#include "app/weblist.h"
#include "app/welcome.h"
#include "shell/window_access.h"
#include "platform/base/dirs.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/winsock.h"
#include "platform/wincore/icons.h"
#include "rt/clientdialogs.h"
#include "rt/glance.h"
#include "portfolio/pfdoc.h"
#include "portfolio/pfview.h"
#include "platform/win32/modal.h"
#include "realtime/fundreport.h"
#include "realtime/newsframe.h"
#include "realtime/tsdoc.h"
#include "realtime/tsview.h"
#include "realtime/watchdoc.h"
#include "realtime/quoteoptions.h"
#include "realtime/watchview.h"
#include "realtime/workspace.h"
#include "rt/zevrtapp.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/cdprompt.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/priceformats.h"
#include "secdb/security.h"
#include "secdb/derived/securityloader.h"
#include "studies/dialogs/chart_dialog_opener.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/grid_dlg.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/movavg_dlg.h"
#include "studies/drawing/study_maker.h"
#include "analysis/plots/movavg.h"
#include "analysis/plots/pointfigure.h"
#include "analysis/plots/pointfigure_dialog.h"
#include "studies/dialogs/pointfigure_dlg.h"
#include "studies/dialogs/newchart_dlg.h"
#include "analysis/dialogs/custom_formulas_dlg.h"
#include "chart/pointfigure_maker.h"
#include "chart/chartfile.h"
#include "studies/dialogs/load_options_dlg.h"
#include "studies/dialogs/view_period_dlg.h"
#include "systest/system_test_report_win.h"
#include "systest/system_tester_dlg.h"

uint32_t g_maintFlags = 0;
uint32_t g_downloadMaintFlags = 0;

namespace app {
namespace {

std::vector<std::string>& steps() {
  static std::vector<std::string> s;
  return s;
}

// The file named by ZEV_STARTUP_RECORD, opened on the first step.
FILE* recordFile() {
  static FILE* f = [] () -> FILE* {
    const char* path = std::getenv(kStartupRecordVariable);
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  return f;
}

struct Switch {
  const char* text;
  uint32_t maint;
  uint32_t download;
};

// In the order they are searched for; the first four only end the search.
constexpr Switch kSwitches[] = {
    {"/CLASSTRACE", 0, 0},
    {"/FULLTRACE", 0, 0},
    {"/TRACEFILE", 0, 0},
    {"/AUXTRACE", 0, 0},
    {"/INDDLG", 0x00000001, 0},
    {"/FUNDDATES", 0x00000010, 0},
    {"/RECOLLECTFUNDAMENTALS", 0x00000100, 0},
    {"/RECOLLECTPRICES", 0x00001000, 0},
    {"/IGNOREDAYLIMIT", 0x00010000, 0},
    {"/DELETEFUNDAMENTALS", 0x00100000, 0},
    {"/MERGENEWNAMES", 0x01000000, 0},
    {"/SORTBYDATE", 0x10000000, 0},
    {"/CHGSYMS", 0, 0x001},
    {"/ADDSYMS", 0, 0x010},
    {"/DLOADSECLOOP", 0, 0x100},
};

constexpr const char* kDebugOut = "/DEBUGOUT";
constexpr const char* kMainFrameClass = "_EVClass";
constexpr const char* kLibraryClass = "ZEVClass";
constexpr const char* kTabLibrary = "tab32d20.dll";
constexpr UINT kBrandingIcon = 130;
constexpr DWORD kFrameStyle = 0x00CF8000;
constexpr int kCacheDays = 5;

ZEV_App* g_app = nullptr;

// The account name: the logon identity the data-server client keeps beside
// what its logon dialog asks for.
std::string accountName() {
  for (const char* name : {"LOGNAME", "USER"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return {};
}

}  // namespace

void recordStep(std::string_view step) {
  steps().emplace_back(step);
  if (FILE* f = recordFile()) {
    std::fprintf(f, "%.*s\n", static_cast<int>(step.size()), step.data());
    std::fflush(f);
  }
}

const std::vector<std::string>& recordedSteps() { return steps(); }
void clearRecordedSteps() { steps().clear(); }

MaintSwitches parseMaintSwitches(std::string_view commandLine) {
  MaintSwitches out;
  if (commandLine.find(kDebugOut) == std::string_view::npos) return out;
  for (const Switch& s : kSwitches) {
    if (commandLine.find(s.text) == std::string_view::npos) continue;
    out.maint = s.maint;
    out.download = s.download;
    out.found = s.text;
    break;
  }
  return out;
}

void ReadCommandLineSwitches(std::string_view commandLine) {
  const MaintSwitches s = parseMaintSwitches(commandLine);
  g_maintFlags |= s.maint;
  g_downloadMaintFlags |= s.download;
  collection::MaintSwitches& d = collection::maintSwitches();
  d.recollectFundamentals = (g_maintFlags & 0x00000100) != 0;
  d.recollectPrices = (g_maintFlags & 0x00001000) != 0;
  d.ignoreDayLimit = (g_maintFlags & 0x00010000) != 0;
  d.loopPasses = (g_downloadMaintFlags & 0x100) != 0;
}

bool startsIdlePass(UINT m) {
  if (m >= 0x0200 && m <= 0x0209) return false;  // mouse
  if (m >= 0x00A0 && m <= 0x00A9) return false;  // non-client mouse
  if (m >= 0x0132 && m <= 0x0138) return false;  // control colours
  switch (m) {
    case 0x0113:  // WM_TIMER
    case 0x0084:  // WM_NCHITTEST
    case 0x0020:  // WM_SETCURSOR
    case 0x0121:  // WM_ENTERIDLE
    case 0x001F:  // WM_CANCELMODE
    case 0x0400:  // WM_USER
      return false;
    default:
      return true;
  }
}

uint32_t clientVersionCode(uint32_t vendor, uint32_t updateLevel, uint32_t product) {
  return vendor * (1u << 21) + updateLevel * (1u << 14) + product * (1u << 6) + 1;
}

uint32_t installedClientVersionCode() {
  char level[80] = {};
  GetPrivateProfileString(applicationTitle().c_str(), "LatestUpdate", "0", level, sizeof level, kMainSettingsFile);
  const uint32_t update = static_cast<uint32_t>(std::strtoul(level, nullptr, 10));
  return clientVersionCode(BrandingCode(5), update, BrandingCode(6));
}

ZEV_App* theApp() { return g_app; }

std::string userDataDirectory() { return platform::dirs::userDataDirectory(); }

std::string cacheFolder() { return userDataDirectory() + "/cache"; }

}  // namespace app

// ----- The application object ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ZEV_App, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
  ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
  ON_COMMAND(ID_TOOLS_CONNECT, OnConnect)
  ON_COMMAND(ID_TOOLS_DISCONNECT, OnDisconnect)
  ON_COMMAND(ID_CONNECT_TOGGLE, OnConnectToggle)
  ON_UPDATE_COMMAND_UI(ID_TOOLS_CONNECT, OnUpdateConnect)
  ON_UPDATE_COMMAND_UI(ID_TOOLS_DISCONNECT, OnUpdateDisconnect)
  ON_UPDATE_COMMAND_UI(ID_CONNECT_TOGGLE, OnUpdateConnectToggle)
  ON_THREAD_MESSAGE(kCloseRequestMessage, OnCloseRequest)
  // The four kinds of window of the real-time templates, the quick quote,
  // the research pages, the web list and the small commands of the
  // application come with their subsystems; until then they stay disabled.
  ON_UPDATE_COMMAND_UI(ID_FILE_NEW_TIME_SALES, OnUpdateNewWindow)
  ON_UPDATE_COMMAND_UI(ID_FILE_NEW_NEWS, OnUpdateNewWindow)
  ON_UPDATE_COMMAND_UI(ID_FILE_NEW_QUOTE_LIST, OnUpdateNewWindow)
  ON_COMMAND(ID_FILE_NEW_QUOTE_LIST, OnNewQuoteList)
  ON_COMMAND(ID_FILE_NEW_TIME_SALES, OnNewTimeSales)
  ON_COMMAND(ID_FILE_OPEN_TIME_SALES, OnOpenTimeSales)
  ON_COMMAND(ID_FILE_NEW_NEWS, OnNewNews)
  ON_COMMAND(ID_FILE_OPEN_NEWS, OnOpenNews)
  ON_UPDATE_COMMAND_UI(ID_QUICK_QUOTE_NEW, OnUpdateNewWindow)
  ON_COMMAND(ID_FILE_NEW_PORTFOLIO, OnNewPortfolio)
  ON_COMMAND(ID_VIEW_PORTFOLIO, OnViewPortfolio)
  ON_UPDATE_COMMAND_UI(ID_FILE_OPEN_NEWS, OnUpdateNewWindow)
  ON_UPDATE_COMMAND_UI(ID_FILE_OPEN_TIME_SALES, OnUpdateNewWindow)
  ON_UPDATE_COMMAND_UI(ID_TOOLS_INTERNET_RESEARCH, OnUpdateNotBuilt)
  ON_COMMAND(ID_APP_ABOUT, OnAbout)
  ON_COMMAND(ID_QUICK_QUOTE, OnQuickQuote)
  ON_UPDATE_COMMAND_UI(ID_QUICK_QUOTE, OnUpdateQuickQuote)
  ON_COMMAND_RANGE(ID_NEXT_WORKSPACE, ID_PREVIOUS_WORKSPACE, OnNextWorkspace)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NEXT_WORKSPACE, ID_PREVIOUS_WORKSPACE, OnUpdateNextWorkspace)
  ON_COMMAND(ID_SERVER_PROPERTIES, OnServerProperties)
  ON_UPDATE_COMMAND_UI(ID_SERVER_PROPERTIES, OnUpdateServerProperties)
  ON_COMMAND(ID_SERVICE_STATUS, OnServiceStatus)
  ON_COMMAND_EX_RANGE(ID_WEB_FIRST, ID_WEB_LAST, OnWebLink)
  ON_UPDATE_COMMAND_UI(ID_WEB_FIRST, OnUpdateWebLink)
END_MESSAGE_MAP()

ZEV_App::ZEV_App() : CWinApp(nullptr) {
  app::g_app = this;
  g_mainFrame = nullptr;
}

ZEV_App::~ZEV_App() {
  delete m_pURLList;
  if (app::g_app == this) app::g_app = nullptr;
}

BOOL ZEV_App::InitInstance() {
  // Processor faults of start-up go to the error log's filter.
  ExceptionGuard guard;
  try {
    return initInstance();
  } catch (const std::exception& e) {
    std::clog << "\n Exception occured during initialization. " << e.what() << std::flush;
    return FALSE;
  }
}

BOOL ZEV_App::initInstance() {
  using app::recordStep;
  // 1. The program directory; the run time learns the host's name from it.
  InitAppDirectory();
  char module[260] = {};
  ::GetModuleFileName(nullptr, module, sizeof module);
  zevrtSetAppName(module);
  recordStep("program directory");

  // 2. The error log and the floating-point control word.
  OpenErrorLog(app::programFile(kErrorLogName).c_str());
  InitFloatingPoint();
  recordStep("error log");

  // 3. The splash screen (shown by the frame) and the web list.
  SetSplashEnabled(TRUE);
  delete m_pURLList;
  m_pURLList = new CZevURLList(0, app::kWebListSection, app::kUrlNameFormat, app::kUrlAddressFormat,
                               app::kWebListCapacity);
  m_pURLList->Load();
  recordStep("splash and web list");

  // 4. Private-label texts (the look-ups by id go through the language
  // module first from now on).
  app::installStringLoaders();
  LoadPrivateLabelStrings();
  recordStep("private-label texts");

  // 5. Application name, registry key, profile name.
  app::resetApplicationTitle();
  const std::string title = app::applicationTitle();
  std::free(const_cast<char*>(m_pszAppName));
  m_pszAppName = ::strdup(title.c_str());
  SetRegistryKey(app::shownText("~%COMP").c_str());
  recordStep("registry key");

  // 6. The class library's notifier, bound to the application.
  notifier->bindApp(m_hInstance, m_hPrevInstance, app::kLibraryClass);
  // The shell's message boxes find their owners and the main frame here.
  app::setWindowAccess({[](VWindow* w) -> HWND { return w ? w->hwnd() : nullptr; }, [] { return ::GetActiveWindow(); },
                        [] { return g_mainFrame ? g_mainFrame->m_hWnd : static_cast<HWND>(nullptr); }});
  // Help requests open the program's help pages.
  app::installHelpHandler();
  // Quick Quote shows the run time's quote sheet of one symbol.
  app::setQuoteDialog([](HWND parent, const std::string& symbol) { DisplaySymbolAtAGlanceDlg(parent, symbol.c_str()); });
  recordStep("class library notifier");

  // 7. The language module; its result is not checked.
  SelectLanguageModule();
  recordStep("language module");

  // 8. The news search expressions have a parser of their own: no tables.
  recordStep("parser tables");

  // 9. The main frame's window class.
  {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &AfxWndProc;
    wc.hInstance = m_hInstance;
    wc.hIcon = g_brandingModule ? LoadIcon(g_brandingModule, MAKEINTRESOURCE(app::kBrandingIcon)) : nullptr;
    if (!wc.hIcon) wc.hIcon = LoadIcon(m_hInstance, MAKEINTRESOURCE(IDI_APPLICATION_ICON));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszMenuName = MAKEINTRESOURCE(IDR_MAINFRAME);
    wc.lpszClassName = app::kMainFrameClass;
    ::RegisterClass(&wc);
  }
  recordStep("main frame class");

  // 10-11. OLE and control containment: the control registry needs no
  // initialisation of its own.
  m_oleReady = TRUE;
  recordStep("OLE");
  LoadStdProfileSettings(0);
  Enable3dControls();
  recordStep("control containment and profile settings");

  // 12-13. The document templates in their order: news, time and sales,
  // quote list, portfolio.
  m_newsTemplate = new CMultiDocTemplate(CNewsMDI::kResourceId, RUNTIME_CLASS(CRealTimeNewsDoc),
                                         RUNTIME_CLASS(CNewsMDI), RUNTIME_CLASS(CRealTimeNewsView));
  AddDocTemplate(m_newsTemplate);
  CNewsMDI::SetActivationHook([](CNewsMDI*, bool active) {
    if (!g_mainFrame) return;
    if (active) g_mainFrame->SetToolBar(static_cast<int>(CNewsMDI::kResourceId), 0, nullptr);
    g_mainFrame->KickIdle();
  });
  m_tsTemplate = new CMultiDocTemplate(CTSMDI::kResourceId, RUNTIME_CLASS(CTSDoc), RUNTIME_CLASS(CTSMDI),
                                       RUNTIME_CLASS(CTSView));
  AddDocTemplate(m_tsTemplate);
  CTSMDI::SetActivationHook([](CTSMDI*, bool active) {
    if (!g_mainFrame) return;
    if (active) g_mainFrame->SetToolBar(static_cast<int>(CTSMDI::kResourceId), 0, nullptr);
    g_mainFrame->KickIdle();
  });
  m_watchTemplate = new CMultiDocTemplate(CWatchMDI::kResourceId, RUNTIME_CLASS(CWatchDoc), RUNTIME_CLASS(CWatchMDI),
                                          RUNTIME_CLASS(CWatchView));
  AddDocTemplate(m_watchTemplate);
  CWatchView::s_caption = app::applicationTitle();
  CWatchMDI::SetActivationHook([](CWatchMDI*, bool active) {
    if (!g_mainFrame) return;
    if (active) g_mainFrame->SetToolBar(static_cast<int>(CWatchMDI::kResourceId), 0, nullptr);
    g_mainFrame->KickIdle();
  });
  app::setOptionsPageMaker(app::OptionsPage::DataFeed, [] { return std::make_unique<CDataFeedPage>(); });
  app::setOptionsPageMaker(app::OptionsPage::QuoteWatch, [] { return std::make_unique<CQuoteWatchPage>(); });
  m_portfolioTemplate = new CMultiDocTemplate(CPortfolioDoc::kTemplateId, RUNTIME_CLASS(CPortfolioDoc),
                                              RUNTIME_CLASS(CPortfolioMDI), RUNTIME_CLASS(CPortfolioView));
  AddDocTemplate(m_portfolioTemplate);
  recordStep("document templates");
  EnableShellOpen();
  RegisterShellFileTypes(TRUE);
  recordStep("shell file types");

  // 14. The tab-control library is optional.
  m_tabLibrary = LoadLibrary(app::kTabLibrary);
  recordStep("tab library");
  // The list control must be registered before a dialog template holding
  // one is made; without it those dialogs lose their lists, nothing more.
  TreeList::loadControl();
  recordStep("tree control");

  // 15. The import filters get the security access table.
  initSecurityAccessTable(notifier->appWindow());
  attachImportFilters();
  recordStep("security access table");

  // 16. Sockets.
  winsock::WSADATA data;
  m_socketsStarted = winsock::WSAStartup(0x0101, &data) == 0;
  recordStep("sockets");

  // 17. The security cache, in the data of the user rather than beside the
  // program (which may not be writable).
  RTServer::InitCache(true, app::cacheFolder().c_str(), app::kCacheDays, 0);
  recordStep("security cache");

  // 18. Server events, then the client library; its result is not checked.
  RTServer::addEventListener(*this);
  m_listening = true;
  LoadRTServer(0, 0);
  recordStep("data-server binding");

  // 19. Maintenance switches.
  app::ReadCommandLineSwitches(m_lpCmdLine ? m_lpCmdLine : "");
  appFundDates = (g_maintFlags & 0x10) ? 1 : 0;
  recordStep("command-line switches");

  // 20. The framework's command line.
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  recordStep("command line");
  if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) return TRUE;

  // 21. The main frame (a second instance ends inside its constructor).
  auto* frame = new ZevMdiFrame;
  if (!frame->LoadFrame(IDR_MAINFRAME, app::kFrameStyle)) {
    recordStep("main frame failed");
    return FALSE;
  }
  recordStep("main frame");

  // 22. The main window; the help file is the program's.
  m_pMainWnd = frame;
  std::free(const_cast<char*>(m_pszHelpFilePath));
  m_pszHelpFilePath = ::strdup(appSettingsArchive.helpFile.gets());
  // The filters' message boxes have an owner from now on.
  initSecurityAccessTable(frame->m_hWnd);
  // What the price database shows through the frame's windows.
  secdb::installCdAdvertDialog();
  // Security maintenance: the file-type selection, adding securities, the
  // frame's list opening, and the shell's windows for the security lists.
  app::installSecurityMaintenance();
  // The workspace manager: the frame's menu and pane, the workspace folder.
  m_workspaces = std::make_unique<realtime::CWorkSpaceManager>();
  m_workspaces->setMainFrame(frame);
  m_workspaces->setWorkspaceDirectory(appSettingsArchive.workspaceDirectory.gets());
  m_workspaces->setChartRestorer(&RestoreChartFromArchive);
  m_workspaces->setChartWriter(&chart::writeChartBlock);
  m_workspaces->setGroupReader([](const std::string& path, std::vector<std::string>& charts, std::vector<RECT>& places) {
    VOrdCollect names, rects;
    const VPathString file(path.c_str());
    const bool read = ReadChartArchive(&file, &names, &rects) != 0;
    for (uint32_t i = 0; read && i < names.count(); ++i)
      if (auto* name = dynamic_cast<VString*>(names.at(i))) charts.push_back(name->gets());
    for (uint32_t i = 0; read && i < rects.count(); ++i)
      if (auto* place = dynamic_cast<VRectangle*>(rects.at(i))) places.push_back(place->toRect());
    names.freeContents();
    rects.freeContents();
    return read;
  });
  m_workspaces->setChartOpener([](const std::string& path, const RECT* place) {
    VRectangle frame;
    if (place) frame.fromRect(*place);
    return OpenChartFile(new VPathString(path.c_str()), 0, place ? &frame : nullptr);
  });
  m_workspaces->setPaneSink([](const std::string& text) {
    if (g_mainFrame) g_mainFrame->SetPaneText(ID_PANE_WORKSPACE, text.c_str());
  });
  app::setWorkspaceManager(m_workspaces.get());
  CWatchDoc::SetWorkspaceManager(m_workspaces.get());  // a quote list marks its workspace modified
  CTSDoc::SetWorkspaceManager(m_workspaces.get());
  CRealTimeNewsDoc::SetWorkspaceManager(m_workspaces.get());
  realtime::installFundamentalsReport();  // the data sheet's current fundamentals
  // Open quote lists take changed options after the Options sheet.
  m_quoteListOptionsHook = app::addOptionsAppliedHook([] { CWatchDoc::ApplyOptionsToOpenDocuments(); });
  m_portfolioOptionsHook = app::addOptionsAppliedHook([] { CPortfolioDoc::ApplyDisplaySettingsToOpenDocuments(); });
  m_workspaces->UpdatePane();
  secdb::setDelayedQuotesNoticeHook([] {
    if (g_mainFrame) g_mainFrame->ShowDelayedQuotesNotice();
  });
  // The chart dialogs: the frame's bold dialog font, the real load range.
  studies::setDialogFontSource([] { return g_boldFont; });
  studies::installLoadRangeDialog();
  // The pane's drawing and text tools make their lines and labels here.
  chart::setStudyMaker(&drawing::studyMaker());
  chart::setPointFigureMaker(&pointfigure::maker());
  pointfigure::setDialogMaker(&pointfigure::valuesDialogMaker());
  // Open Chart, workspaces and chart archives reach the chart windows here.
  chart::installChartWindows();
  // Open Chart on the chart selection dialog; the composite editor's choosers.
  app::installChartFileDialogs();
  app::setNewCharts(&studies::newCharts());
  app::installBatchPrinting();
  // Indicator plots make their reference lines and dialogs here.
  chart::setIndicatorServices(&studies::indicatorServices());
  // The chart's Grid and colour commands open their dialogs here.
  chart::setGridDialogRunner(&studies::gridDialogRunner());
  chart::setDialogOpener(&studies::chartDialogOpener());
  // The chart window's alert, range, view-period and report windows.
  app::installChartCommandServices();
  MovAvgDlg::setAverageMaker(&makeMovAvg);
  studies::setEndOfDayCheck([] { return app::serverProcessingEndOfDay(); });
  // The chart's custom formulas command opens the formula dialogs, which
  // hand the chart's other dialogs on to the opener above.
  formuladialogs::install();
  // The chart's system testing command opens the system tester.
  systest::installTester();
  // Scans from the menu and the scheduler.
  app::installScanEngine();
  // The system test's report window, in the frame's shared fonts.
  systest::setReportFonts(g_smallFont, g_largeFont, g_boldFont);
  frame->monitors().setReportFactory(&systest::makeSystemTestReport);
  recordStep("main window");

  // 23. The shell command of the command line.
  if (!ProcessShellCommand(cmdInfo)) {
    recordStep("shell command failed");
    return FALSE;
  }
  recordStep("shell command");

  // 24. First run: the data CD's security set-up, the start counter.
  FinishStartup(frame);
  recordStep("first-run step");

  // The data-server client's dialogs, its logon first of all, as windows.
  zevrt::installClientDialogWindows();

  // 25. The connection; a failure is silent at start-up.
  ConnectToServer(m_reconnect);
  recordStep("connection");

  // 26-27. The start-up action.
  actOnStartupAction();
  return TRUE;
}

void ZEV_App::actOnStartupAction() {
  int action = appSettingsArchive.startupAction;
  if (action == 0 || action == -1) {
    ZEV_WelcomeDlg welcome(m_pMainWnd);
    action = static_cast<int>(welcome.DoModal());
    app::recordStep("welcome dialog");
  }
  app::recordStep("start-up action");
  if (app::serverProcessingEndOfDay()) {
    MsgBoxIds(16, nullptr, appTitleId, IDS_EOD_PROCESSING);
    app::recordStep("end-of-day processing");
    return;
  }
  // A new workspace, or the open dialog; reopening the last session's
  // workspaces (2, and 3 for the last one alone) waits for the workspace
  // manager's list of them.
  if (action == 1) app::OnNewWorkspace(m_pMainWnd);
  if (action == 5) app::OnOpenWorkspace(m_pMainWnd);
  if ((action == 2 || action == 3) && m_workspaces) {
    // The last session's workspaces, or its last one alone.
    std::vector<std::string> names;
    if (action == 2) {
      const VOrdCollect& open = appSettingsArchive.openWorkspaces;
      for (uint32_t i = 0; i < open.count(); ++i)
        if (auto* name = dynamic_cast<VString*>(open.at(i))) names.push_back(name->gets());
    } else if (appSettingsArchive.lastWorkspace.gets()[0]) {
      names.push_back(appSettingsArchive.lastWorkspace.gets());
    }
    for (const std::string& name : names) m_workspaces->OpenWorkSpace(m_pMainWnd, (name + ".ZWS").c_str());
  }
  app::recordStep("workspaces");
}

int ZEV_App::Run() {
  ExceptionGuard guard;
  return CWinApp::Run();
}

BOOL ZEV_App::OnIdle(LONG count) {
  if (count == 0) ++m_idlePasses;
  if (CWinApp::OnIdle(count)) return TRUE;
  // The live documents refresh here: the quote lists and the portfolios
  // paint their waiting rows within their time budgets; one that ran out
  // asks for another pass.
  BOOL more = FALSE;
  if (m_watchTemplate) {
    for (POSITION d = m_watchTemplate->GetFirstDocPosition(); d;) {
      CDocument* doc = m_watchTemplate->GetNextDoc(d);
      for (POSITION v = doc->GetFirstViewPosition(); v;) {
        auto* view = dynamic_cast<CWatchView*>(doc->GetNextView(v));
        if (view && view->RefreshQueuedRows()) more = TRUE;
      }
    }
  }
  for (CPortfolioDoc* doc : CPortfolioDoc::OpenDocuments())
    if (doc->OnIdleRefresh(0)) more = TRUE;
  return more;
}

BOOL ZEV_App::IsIdleMessage(MSG* msg) {
  if (!CWinApp::IsIdleMessage(msg)) return FALSE;
  return app::startsIdlePass(msg->message) ? TRUE : FALSE;
}

int ZEV_App::ExitInstance() {
  using app::recordStep;
  if (app::workspaceManager() == m_workspaces.get()) app::setWorkspaceManager(nullptr);
  CWatchDoc::SetWorkspaceManager(nullptr);
  CTSDoc::SetWorkspaceManager(nullptr);
  CRealTimeNewsDoc::SetWorkspaceManager(nullptr);
  realtime::removeFundamentalsReport();
  app::removeOptionsAppliedHook(m_quoteListOptionsHook);
  app::removeOptionsAppliedHook(m_portfolioOptionsHook);
  m_workspaces.reset();
  secdb::setDelayedQuotesNoticeHook(nullptr);
  setLoadRangeRunner(nullptr);
  studies::setDialogFontSource(nullptr);
  systest::setReportFonts(nullptr, nullptr, nullptr);
  chart::setStudyMaker(nullptr);
  chart::setPointFigureMaker(nullptr);
  pointfigure::setDialogMaker(nullptr);
  app::setChartWindows(nullptr);
  app::setNewCharts(nullptr);
  app::uninstallBatchPrinting();
  chart::setIndicatorServices(nullptr);
  systest::uninstallTester();
  app::uninstallScanEngine();
  formuladialogs::uninstall();
  chart::setGridDialogRunner(nullptr);
  chart::setDialogOpener(nullptr);
  app::uninstallChartCommandServices();
  MovAvgDlg::setAverageMaker(nullptr);
  studies::setEndOfDayCheck(nullptr);
  detachImportFilters();
  // The security lists' relay window goes while the window system is there.
  app::endShellListUi();
  clearSecurityAccessTable();
  recordStep("security access table cleared");
  if (m_listening) RTServer::removeEventListener(*this);
  m_listening = false;
  recordStep("listener removed");
  RTServer::CloseServer();
  recordStep("server binding closed");
  const int result = CWinApp::ExitInstance();
  FreeLanguageModule();
  notifier->setResourceModule(nullptr);
  recordStep("language module freed");
  if (m_tabLibrary) FreeLibrary(m_tabLibrary);
  m_tabLibrary = nullptr;
  FreePrivateLabelStrings();
  recordStep("tab library and branding module freed");
  if (m_socketsStarted) winsock::WSACleanup();
  m_socketsStarted = false;
  recordStep("sockets closed");
  app::setWindowAccess({});
  app::setQuoteDialog({});
  CloseErrorLog();
  return result;
}

// ----- The data server ------------------------------------------------------------------------

int32_t ZEV_App::ConnectToServer(int reconnect) {
  if (m_pMainWnd && m_pMainWnd->IsWindow()) m_pMainWnd->SetActiveWindow();
  const std::string account = app::accountName();
  const int32_t status = RTServer::Connect(account.c_str(), "", app::installedClientVersionCode(), reconnect, -1);
  if (g_mainFrame) g_mainFrame->KickIdle();
  return status;
}

void ZEV_App::showConnectionPane() {
  if (!g_mainFrame) return;
  const bool local = RTServer::IsConnected() && RTServer::IsLocal();
  g_mainFrame->SetPaneText(ID_PANE_CONNECTION, local ? app::kPaneLocal : app::kPaneOnLine);
}

void ZEV_App::OnServerConnect(int) {
  showConnectionPane();
  if (Schedule* schedule = scheduler::programSchedule()) schedule->SyncUniverseFiles(1, 0);
  m_reconnect = 1;
}

void ZEV_App::OnLocalConnect() { showConnectionPane(); }

void ZEV_App::OnServerDisconnect() {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  if (Schedule* schedule = scheduler::programSchedule()) schedule->SyncUniverseFiles(0, 1);
  if (!g_mainFrame) return;
  g_mainFrame->KickIdle();
  g_mainFrame->SetPaneText(ID_PANE_CONNECTION, app::kPaneOffLine);
  if (m_reconnect == 1) {
    // Tried again once the message is handled, not inside the event.
    g_mainFrame->PostMessage(WM_COMMAND, ID_TOOLS_CONNECT, 0);
    ++m_reconnectsPosted;
    app::recordStep("reconnect posted");
  }
}

void ZEV_App::OnUpdateAvailable(int level) {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CInetUpdateDialog prompt(app::kUpdateAvailableTemplate, m_pMainWnd);
  if (prompt.ShouldOfferUpdate(level) && g_mainFrame) {
    g_mainFrame->PostMessage(WM_COMMAND, ID_PROGRAM_UPDATE, 0);
    app::recordStep("program update posted");
  }
}

void ZEV_App::OnConnect() {
  if (ConnectToServer(m_reconnect) != 0) m_reconnect = 0;
}

void ZEV_App::OnDisconnect() {
  m_reconnect = 0;
  RTServer::Disconnect();
}

void ZEV_App::OnConnectToggle() {
  m_reconnect = 0;
  if (RTServer::IsConnected())
    OnDisconnect();
  else
    OnConnect();
}

void ZEV_App::OnUpdateConnect(CCmdUI* ui) { ui->Enable(!RTServer::IsConnected()); }
void ZEV_App::OnUpdateDisconnect(CCmdUI* ui) { ui->Enable(RTServer::IsConnected()); }
void ZEV_App::OnUpdateConnectToggle(CCmdUI* ui) { ui->SetCheck(RTServer::IsConnected() ? 1 : 0); }

void ZEV_App::OnUpdateNewWindow(CCmdUI* ui) {
  // Enabled only outside end-of-day processing, and only for the kinds of
  // window whose templates exist: news, quote lists and time and sales.
  const bool built = (ui->m_nID == ID_FILE_NEW_QUOTE_LIST && m_watchTemplate) ||
                     ((ui->m_nID == ID_FILE_NEW_TIME_SALES || ui->m_nID == ID_FILE_OPEN_TIME_SALES) && m_tsTemplate) ||
                     ((ui->m_nID == ID_FILE_NEW_NEWS || ui->m_nID == ID_FILE_OPEN_NEWS) && m_newsTemplate);
  ui->Enable(built && !app::serverProcessingEndOfDay());
}

void ZEV_App::OnNewQuoteList() {
  if (m_watchTemplate && !app::serverProcessingEndOfDay()) m_watchTemplate->OpenDocumentFile(nullptr);
}

void ZEV_App::OnNewTimeSales() {
  if (m_tsTemplate && !app::serverProcessingEndOfDay()) m_tsTemplate->OpenDocumentFile(nullptr);
}

void ZEV_App::OnOpenTimeSales() { openWindowFile(m_tsTemplate, "Open Time and Sales", "Time and Sales (*.tns)|*.tns||"); }

void ZEV_App::OnNewNews() {
  if (m_newsTemplate && !app::serverProcessingEndOfDay()) m_newsTemplate->OpenDocumentFile(nullptr);
}

void ZEV_App::OnOpenNews() {
  openWindowFile(m_newsTemplate, "Open News", "VureVoda Varo Files (*.rtn)|*.rtn||");
}

void ZEV_App::openWindowFile(CMultiDocTemplate* tmpl, const char* caption, const char* filter) {
  if (!tmpl || app::serverProcessingEndOfDay()) return;
  platform::ModalRequest r;
  r.kind = platform::ModalKind::FileChooser;
  r.owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  r.caption = caption;
  r.text = filter;
  std::string chosen;
  r.object = &chosen;
  if (platform::runModal(r) == IDOK && !chosen.empty()) tmpl->OpenDocumentFile(chosen.c_str());
}

void ZEV_App::OnUpdateNotBuilt(CCmdUI* ui) { ui->Enable(FALSE); }

void ZEV_App::OnNewPortfolio() {
  if (m_portfolioTemplate) m_portfolioTemplate->OpenDocumentFile(nullptr, TRUE);
}

void ZEV_App::OnViewPortfolio() {
  // The document's file holds nothing: any name opens the chooser.
  if (m_portfolioTemplate) m_portfolioTemplate->OpenDocumentFile("pf", TRUE);
}

void ZEV_App::OnAbout() { RunAboutBox(m_pMainWnd); }

BOOL ZEV_App::OnWebLink(UINT id) { return m_pURLList ? m_pURLList->OnWebLink(id) : FALSE; }

void ZEV_App::OnUpdateWebLink(CCmdUI* ui) {
  if (m_pURLList)
    m_pURLList->UpdateMenu(ui);
  else
    UpdateDefaultWebMenu(ui);
}

void ZEV_App::OnServiceStatus() { ::OnServiceStatus(); }

void ZEV_App::OnServerProperties() { app::OnServerProperties(m_pMainWnd); }
void ZEV_App::OnUpdateServerProperties(CCmdUI* ui) { ui->Enable(app::CanShowServerProperties()); }
void ZEV_App::OnQuickQuote() { app::OnQuickQuote(m_pMainWnd); }
void ZEV_App::OnUpdateQuickQuote(CCmdUI* ui) { ui->Enable(app::CanQuickQuote()); }
void ZEV_App::OnNextWorkspace(UINT id) { app::OnNextWorkspace(id == ID_NEXT_WORKSPACE); }
void ZEV_App::OnUpdateNextWorkspace(CCmdUI* ui) { ui->Enable(app::CanSwitchWorkspace()); }

void ZEV_App::OnCloseRequest(WPARAM, LPARAM) {
  app::recordStep("close requested");
  if (m_pMainWnd && m_pMainWnd->IsWindow())
    m_pMainWnd->PostMessage(WM_CLOSE);
  else
    ::PostQuitMessage(0);
}
