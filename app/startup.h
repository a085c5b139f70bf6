#pragma once
// The one application object of ZEV32: start-up in its fixed order, the
// message loop with its idle pass over the live documents, the connection to
// the data server and what the server's events do to the frame, and
// shut-down.
//
// Each start-up and shut-down step is recorded by name (app::recordedSteps),
// so that the order can be checked; with ZEV_STARTUP_RECORD naming a file,
// every step is also appended to that file as it happens (a test that runs
// the program as a process reads it there).
//
// The security cache goes into the user's own data (cacheFolder():
// ZEV_DATA_DIR, else $XDG_DATA_HOME/zev) rather than the current folder,
// where ZevRT would put it, since the program's folder may not be writable.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/mainframe_commands.h"
#include "platform/mfcwin/afxwin.h"
#include "rt/rtserver.h"

// Flags of the maintenance switches (read by the security, import and
// download code).
extern uint32_t g_maintFlags;
extern uint32_t g_downloadMaintFlags;

class ZEV_App;
namespace realtime {
class CWorkSpaceManager;
}
class ZevMdiFrame;
class CZevURLList;

namespace app {

// ----- The recording of steps

void recordStep(std::string_view step);
const std::vector<std::string>& recordedSteps();
void clearRecordedSteps();
constexpr const char* kStartupRecordVariable = "ZEV_STARTUP_RECORD";

// ----- Command-line switches

// What the switch table makes of a command line: only behind "/DEBUGOUT",
// and only the first switch of the table that the line holds.
struct MaintSwitches {
  uint32_t maint = 0;
  uint32_t download = 0;
  std::string found;  // the switch that took effect; "" when none
};
MaintSwitches parseMaintSwitches(std::string_view commandLine);
// Sets g_maintFlags and g_downloadMaintFlags from the command line.
void ReadCommandLineSwitches(std::string_view commandLine);

// ----- Idle filter and the client's version code

// Whether a message may start an idle pass, beyond the framework's own test:
// mouse and non-client mouse messages, timers, hit tests, cursor and
// control-colour questions, WM_ENTERIDLE, WM_CANCELMODE and WM_USER never do.
bool startsIdlePass(UINT message);

// vendor × 2^21 + update level × 2^14 + product × 2^6 + 1.
uint32_t clientVersionCode(uint32_t vendor, uint32_t updateLevel, uint32_t product);
// The code of this installation: "LatestUpdate" of KASTELON.INI and the
// branding module's codes.
uint32_t installedClientVersionCode();

// The folder of the user's own data (the security cache, the demo
// database): platform::dirs::userDataDirectory (ZEV_DATA_DIR, else
// $XDG_DATA_HOME/zev, else ~/.local/share/zev).
std::string userDataDirectory();
// The security cache's folder: "cache" in the user's data.
std::string cacheFolder();
constexpr const char* kDataDirVariable = "ZEV_DATA_DIR";

// The pane texts of the connection.
constexpr const char* kPaneOnLine = "On-Line";
constexpr const char* kPaneLocal = "Local";
constexpr const char* kPaneOffLine = "Off-Line";

// The application object of the process (null when it is not a ZEV_App).
ZEV_App* theApp();

}  // namespace app

// A thread message to the application's thread: close the main frame as
// Exit does (the program's answer to SIGTERM and SIGINT).
constexpr UINT kCloseRequestMessage = 0x8000 + 0x100;

class ZEV_App : public CWinApp, public RTServer_Event {
 public:
  ZEV_App();
  ~ZEV_App() override;
  ZEV_App(const ZEV_App&) = delete;
  ZEV_App& operator=(const ZEV_App&) = delete;

  BOOL InitInstance() override;
  int Run() override;
  BOOL OnIdle(LONG count) override;
  BOOL IsIdleMessage(MSG* msg) override;
  int ExitInstance() override;

  void OnServerConnect(int dialogFlow) override;
  void OnServerDisconnect() override;
  void OnServerReserved() override {}
  void OnServerTimer() override {}
  void OnRightsChanged() override {}
  void OnEODStart() override {}
  void OnEODEnd() override {}
  void OnUpdateAvailable(int level) override;
  void OnLocalConnect() override;

  // RTServer::Connect with the logon identity, the client code, the flag and
  // mode -1; its status (0 connected).
  int32_t ConnectToServer(int reconnect);

  // 1 once the connection came up; 0 after the user disconnects or a
  // connect attempt fails.
  int m_reconnect = 0;
  // The Help menu's web list (owned; made at start-up).
  CZevURLList* m_pURLList = nullptr;

  // For tests and the status of the run: the idle passes that reached the
  // documents, and the reconnects the lost connection posted.
  int idlePasses() const { return m_idlePasses; }
  int reconnectsPosted() const { return m_reconnectsPosted; }
  // The tab-control library of start-up step 14; null when it was not found.
  HMODULE tabLibrary() const { return m_tabLibrary; }

 protected:
  afx_msg void OnFileNew() {}
  afx_msg void OnConnect();
  afx_msg void OnDisconnect();
  afx_msg void OnConnectToggle();
  afx_msg void OnUpdateConnect(CCmdUI* ui);
  afx_msg void OnUpdateDisconnect(CCmdUI* ui);
  afx_msg void OnUpdateConnectToggle(CCmdUI* ui);
  afx_msg void OnUpdateNewWindow(CCmdUI* ui);
  afx_msg void OnNewQuoteList();
  afx_msg void OnNewTimeSales();
  afx_msg void OnOpenTimeSales();
  afx_msg void OnNewNews();
  afx_msg void OnOpenNews();
  // The file chooser of a kind of window, then its window for the file.
  void openWindowFile(CMultiDocTemplate* tmpl, const char* caption, const char* filter);
  afx_msg void OnUpdateNotBuilt(CCmdUI* ui);
  afx_msg void OnNewPortfolio();
  afx_msg void OnViewPortfolio();
  afx_msg void OnCloseRequest(WPARAM, LPARAM);
  afx_msg void OnAbout();
  afx_msg BOOL OnWebLink(UINT id);
  afx_msg void OnUpdateWebLink(CCmdUI* ui);
  afx_msg void OnServiceStatus();
  afx_msg void OnServerProperties();
  afx_msg void OnUpdateServerProperties(CCmdUI* ui);
  afx_msg void OnQuickQuote();
  afx_msg void OnUpdateQuickQuote(CCmdUI* ui);
  afx_msg void OnNextWorkspace(UINT id);
  afx_msg void OnUpdateNextWorkspace(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL initInstance();
  void showConnectionPane();
  void actOnStartupAction();
  BOOL m_oleReady = FALSE;
  HMODULE m_tabLibrary = nullptr;
  bool m_socketsStarted = false;
  std::unique_ptr<realtime::CWorkSpaceManager> m_workspaces;
  int m_quoteListOptionsHook = 0;
  int m_portfolioOptionsHook = 0;
  CMultiDocTemplate* m_portfolioTemplate = nullptr;  // owned by the document manager
  bool m_listening = false;
  int m_idlePasses = 0;
  int m_reconnectsPosted = 0;
  // The quote lists' template (owned by the application's template list).
  CMultiDocTemplate* m_watchTemplate = nullptr;
  // The time-and-sales windows' template (likewise).
  CMultiDocTemplate* m_tsTemplate = nullptr;
  CMultiDocTemplate* m_newsTemplate = nullptr;

 public:
  CMultiDocTemplate* watchTemplate() const { return m_watchTemplate; }
  CMultiDocTemplate* timeSalesTemplate() const { return m_tsTemplate; }
  CMultiDocTemplate* newsTemplate() const { return m_newsTemplate; }
};
