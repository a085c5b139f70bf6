#pragma once
// CLumeridgeApp: the taskbar ticker program. One copy runs at a time (an
// exclusive lock on "zevticker.lock" in the runtime folder, held for the
// bar's life); each start registers the two control modules it hosts from
// its own folder, logs on to the data server through the run time and runs
// the ticker bar modally; the program ends when the bar closes.
//
// The listener's one flag, was-connected, makes a lost connection log on
// again (the bar is posted command 32945), while a disconnect the user
// chose, or a failed logon through 32945, stays off line. The user's
// Disconnect also ends a logon under way and a posted logon that has not
// run yet.
//
// Logon data of the installation: section "Ticker" of KASTELON.INI,
// "LogonUser" (the login name by default), "LogonPassword" (a protected
// text; a clear one is refused and sent as empty) and "ProductCode" (by
// default the installation's client code).
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "rt/rtserver.h"
#include "taskbar/tickerbar.h"

namespace taskbar {

constexpr UINT IDS_SOCKETS_FAILED = 12306;
constexpr UINT IDS_OLE_FAILED = 5100;
constexpr UINT IDS_APP = 995;
constexpr const char* kLockFile = "zevticker.lock";
constexpr const char* kAlreadyStarted =
    "Ticker already started. You can add ticker panes to the existing ticker by right clicking on the ticker.";
constexpr const char* kAutomationProgId = "Lumeridge.Application";
constexpr const char* kAutomationClsid = "{B9ACA11D-BB34-45AF-A3FB-59A32C6CB50B}";

// The single-instance lock: an open handle, or INVALID_HANDLE_VALUE after
// telling the user that another copy holds it.
HANDLE acquireInstanceLock();

// The automation object's registry entries (for /RegServer and every
// normal start) and their removal (/UnregServer).
bool registerAutomation(const std::string& program);
bool unregisterAutomation();

// Loads each control module of the folder that declares itself
// self-registering and calls its DllRegisterServer; the others are skipped.
// Returns the modules registered.
int registerControlModules(const std::string& folder);

class CLumeridgeApp : public CWinApp, public RTServer_Event, public TickerBarHost {
 public:
  CLumeridgeApp();
  // Start-up runs the bar to its end; TRUE when it ran, so that the shut-down
  // (Run) answers its exit code 0.
  BOOL InitInstance() override;
  int Run() override { return ExitInstance(); }
  int ExitInstance() override;

  // The logon with the installation's data; RTServer::Connect's answer.
  virtual int32_t logOn();
  bool wasConnected() const { return m_wasConnected; }

  // RTServer_Event
  void OnServerConnect(int dialogFlow) override;
  void OnServerDisconnect() override;

  // TickerBarHost
  bool connected() const override;
  void serverCommand(UINT id) override;
  void reconnect() override;
  void showSymbol(HWND parent, const std::string& symbol) override;
  void showStory(CWnd* parent, intptr_t headline) override;

 private:
  bool m_wasConnected = false;
  bool m_listening = false;
  bool m_socketsStarted = false;
  HANDLE m_lock = INVALID_HANDLE_VALUE;
  std::string m_folder;
};

}  // namespace taskbar
