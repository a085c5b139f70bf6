/*
 * Starts, runs and ends the ticker program. InitInstance sets up names, sockets, the instance
 * lock, the hosted controls, the symbol map and the data server in that order, logs on, and then
 * stays inside the modal bar until it closes. ExitInstance takes these down again, with flags and
 * the lock handle telling how far start-up came. While the bar runs it calls back through the host
 * methods, and m_wasConnected, shared by them and the server's events, decides whether a lost
 * connection is logged on again.
 */
#include "taskbar/tickerapp.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/base/dirs.h"
#include "platform/crypto/secret.h"
#include "platform/ole/version.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/presence.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "platform/win32/winsock.h"
#include "rt/dataservicerights.h"
#include "rt/glance.h"
#include "rt/symbolmap.h"
#include "shell/privatelabel/private_label_names.h"
#include "taskbar/articledlg.h"

namespace taskbar {

namespace {

constexpr const char* kMainSettings = "KASTELON.INI";
constexpr const char* kLogonSection = "Ticker";
// The modules the bar hosts, from the program's own folder.
constexpr const char* kControlModules[] = {"zev news control.ocx", "zevtickerctrl.dll"};

std::string loginName() {
  // An empty variable counts as unset, so USER is tried after an empty LOGNAME.
  for (const char* name : {"LOGNAME", "USER"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return {};
}

std::string profileText(const char* key, const char* fallback) {
  char buf[512] = {};
  GetPrivateProfileString(kLogonSection, key, fallback, buf, sizeof buf, kMainSettings);
  return buf;
}

// A missing module, a missing string or text without a leading number all give 0.
uint32_t brandingCode(UINT id) {
  char buf[32] = {};
  if (!g_brandingModule || ::LoadString(g_brandingModule, id, buf, sizeof buf) <= 0) return 0;
  return static_cast<uint32_t>(std::strtoul(buf, nullptr, 10));
}

// vendor × 2^21 + update level × 2^14 + product × 2^6 + 1, as the main program sends it.
uint32_t installedProductCode() {
  const std::string set = profileText("ProductCode", "");
  // A configured code replaces the computed one whole; base 0 also accepts hexadecimal with 0x and
  // octal with a leading 0.
  if (!set.empty()) return static_cast<uint32_t>(std::strtoul(set.c_str(), nullptr, 0));
  char level[80] = {};
  GetPrivateProfileString("ZEV", "LatestUpdate", "0", level, sizeof level, kMainSettings);
  const uint32_t update = static_cast<uint32_t>(std::strtoul(level, nullptr, 10));
  // Vendor 1, update 3 and product 2 give 2097152 + 49152 + 128 + 1 = 2146433. The parts are
  // added, so a product above 255 or an update above 127 would carry into the next field.
  return (brandingCode(5) << 21) + (update << 14) + (brandingCode(6) << 6) + 1;
}

// An empty name writes the key's default value. The stored size includes the terminating zero, as
// REG_SZ requires.
bool setKey(const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LSTATUS r = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool selfRegistering(const std::string& file) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
  if (!size) return false;
  std::string block(size, '\0');
  if (!GetFileVersionInfo(file.c_str(), handle, size, block.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  // The presence of the string in the US English, Unicode block is enough; its value is not read.
  // The file is examined as data, without loading it as a module.
  return VerQueryValue(block.data(), "\\StringFileInfo\\040904B0\\OLESelfRegister", &value, &length) != 0;
}

}  // namespace

HANDLE acquireInstanceLock() {
  const std::string folder = platform::presence::runtimeDirectory();
  const std::string path = (folder.empty() ? platform::dirs::windowsDirectory() : folder) + "/" + kLockFile;
  // Share mode 0 makes the open handle itself the lock: a second copy cannot open the file until
  // this one closes it or ends. The caller owns the handle.
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (h == INVALID_HANDLE_VALUE) AfxMessageBox(kAlreadyStarted);
  return h;
}

bool registerAutomation(const std::string& program) {
  const std::string clsid = std::string("CLSID\\") + kAutomationClsid;
  // The chain stops at the first entry that cannot be written; those already written stay.
  return setKey(kAutomationProgId, "", kAutomationProgId) &&
         setKey(std::string(kAutomationProgId) + "\\CLSID", "", kAutomationClsid) &&
         setKey(clsid, "", kAutomationProgId) && setKey(clsid + "\\ProgID", "", kAutomationProgId) &&
         setKey(clsid + "\\LocalServer32", "", program);
}

bool unregisterAutomation() {
  // Both removals run before either result is judged, and a key that is not there counts as
  // removed, so repeating the call succeeds.
  const LSTATUS a = RegDeleteTree(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kAutomationClsid).c_str());
  const LSTATUS b = RegDeleteTree(HKEY_CLASSES_ROOT, kAutomationProgId);
  return (a == ERROR_SUCCESS || a == ERROR_FILE_NOT_FOUND) && (b == ERROR_SUCCESS || b == ERROR_FILE_NOT_FOUND);
}

int registerControlModules(const std::string& folder) {
  int registered = 0;
  for (const char* name : kControlModules) {
    const std::string path = folder + "/" + name;
    // A module that does not say it registers itself never runs any code.
    if (!selfRegistering(path)) continue;
    HMODULE m = LoadLibrary(path.c_str());
    if (!m) continue;
    if (auto reg = procAddress<HRESULT (*)()>(m, "DllRegisterServer")) {
      reg();
      ++registered;
    }
    FreeLibrary(m);
  }
  return registered;
}

// ----- The application ---------------------------------------------------------------------

CLumeridgeApp::CLumeridgeApp() = default;

BOOL CLumeridgeApp::InitInstance() {
  RTServer::addEventListener(*this);
  m_listening = true;

  // The labels must be loaded before the names below are built from them.
  LoadBrandingNames();
  const std::string appText = g_labelApp.IsEmpty() ? std::string("ZEV") : std::string(g_labelApp.GetString());
  const std::string comp = g_labelComp.IsEmpty() ? std::string(kDefaultCompany) : std::string(g_labelComp.GetString());
  // CWinApp frees these strings with free, so each replacement has to come from strdup.
  std::free(const_cast<char*>(m_pszAppName));
  m_pszAppName = strdup((appText + " Ticker").c_str());
  SetRegistryKey(comp.c_str());
  std::free(const_cast<char*>(m_pszProfileName));
  // Comes after SetRegistryKey, which sets the profile name from the application name. Without a
  // label the application is "ZEV Ticker" while its profile is "ZEV".
  m_pszProfileName = strdup(appText.c_str());

  char module[1024] = {};
  GetModuleFileName(nullptr, module, sizeof module);
  m_folder = module;
  // Kept without the trailing slash; registerControlModules adds its own.
  if (const size_t cut = m_folder.find_last_of("/\\"); cut != std::string::npos) m_folder.resize(cut);

  winsock::WSADATA data;
  if (winsock::WSAStartup(0x0101, &data) != 0) {
    AfxMessageBox(IDS_SOCKETS_FAILED);
    return FALSE;
  }
  m_socketsStarted = true;
  AfxEnableControlContainer();

  // Taken before anything is registered or the server is loaded, so a second copy leaves with only
  // its sockets to clean up.
  m_lock = acquireInstanceLock();
  if (m_lock == INVALID_HANDLE_VALUE) return FALSE;

  registerControlModules(m_folder);

  bool embedded = false;
  const auto& args = CommandLineArguments();
  for (size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i];
    if (a.empty() || (a[0] != '/' && a[0] != '-')) continue;
    // Switches are compared in lower case and may start with a slash or a dash; other arguments
    // are ignored.
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    a = a.substr(1);
    // The comma drops the registration's result and answers FALSE, which ends the program without
    // a bar.
    if (a == "regserver") return registerAutomation(platform::dirs::executablePath()), FALSE;
    if (a == "unregserver") return unregisterAutomation(), FALSE;
    if (a == "embedding" || a == "automation") embedded = true;
  }
  // Started for automation the bar shows all the same; class objects of
  // another process cannot be served here, so none is offered.
  if (!embedded) registerAutomation(platform::dirs::executablePath());

  char realtime[129] = {}, eod[129] = {};
  GetPrivateProfileString("SymbolMapTable", "RealtimeService", "", realtime, sizeof realtime, kMainSettings);
  GetPrivateProfileString("SymbolMapTable", "EODService", "", eod, sizeof eod, kMainSettings);
  appSymbolMap.LoadMap(m_folder.c_str(), realtime, eod, 0);

  if (!LoadRTServer(0, 0)) return FALSE;
  RTServer::InitCache(false, nullptr, 0, 0);

  const int32_t status = logOn();
  // Just these two answers end the program. After any other one, a failed logon included, the bar
  // opens and the user can connect from its menu.
  if (status == -5 || status == -6) return FALSE;

  ZEV_TickerBar bar(platform::dirs::windowsDirectory(), this);
  // The bar lives on this stack frame, so the pointer is set for the modal loop and cleared before
  // the bar is destroyed; OnServerDisconnect tests it.
  m_pMainWnd = &bar;
  bar.DoModal();
  m_pMainWnd = nullptr;
  return TRUE;
}

// Also reached after an InitInstance that returned FALSE, so each step must stand a start-up that
// stopped early. The listener goes first, so that closing the server sends no events to this
// object.
int CLumeridgeApp::ExitInstance() {
  if (m_listening) RTServer::removeEventListener(*this);
  m_listening = false;
  RTServer::CloseServer();
  appSymbolMap.Clear();
  g_appDataServiceRights.Reset();
  if (m_socketsStarted) winsock::WSACleanup();
  m_socketsStarted = false;
  if (m_lock != INVALID_HANDLE_VALUE) CloseHandle(m_lock);
  m_lock = INVALID_HANDLE_VALUE;
  FreePrivateLabelStrings();
  CWinApp::ExitInstance();
  return 0;
}

int32_t CLumeridgeApp::logOn() {
  const std::string user = profileText("LogonUser", loginName().c_str());
  std::string password;
  const std::string stored = profileText("LogonPassword", "");
  // Only a protected text is a password; a clear one is not sent.
  if (platform::secret::isProtected(stored) && !platform::secret::unprotect(stored, &password)) password.clear();
  return RTServer::Connect(user.c_str(), password.c_str(), installedProductCode(), m_wasConnected ? 1 : 0, 1);
}

void CLumeridgeApp::OnServerConnect(int) { m_wasConnected = true; }

void CLumeridgeApp::OnServerDisconnect() {
  // Posted, not called, so the logon runs from the message loop after the server's event has
  // returned. The notice in the high word makes the bar call reconnect instead of serverCommand.
  if (m_wasConnected && m_pMainWnd && m_pMainWnd->GetSafeHwnd())
    ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_SERVER_CONNECT, kReconnectNotice), 0);
}

bool CLumeridgeApp::connected() const { return RTServer::IsLoaded() && RTServer::m_lStatus == 0; }

void CLumeridgeApp::serverCommand(UINT id) {
  if (id == ID_SERVER_CONNECT) {
    // A failed logon clears the flag, which stops further automatic attempts; a successful one
    // leaves the flag to OnServerConnect.
    if (logOn() != 0) m_wasConnected = false;
  } else if (id == ID_SERVER_DISCONNECT) {
    // Cleared before Disconnect, so the event that the disconnect raises does not post a new
    // logon.
    m_wasConnected = false;
    RTServer::Disconnect();
  }
}

// A posted logon that comes after the user's Disconnect stays undone.
void CLumeridgeApp::reconnect() {
  if (m_wasConnected) serverCommand(ID_SERVER_CONNECT);
}

void CLumeridgeApp::showSymbol(HWND parent, const std::string& symbol) {
  DisplaySymbolAtAGlanceDlg(parent, symbol.c_str());
}

void CLumeridgeApp::showStory(CWnd* parent, intptr_t headline) {
  // The number carried through the event is the headline's run-time handle, which the dialog looks
  // up itself; the call returns when the story is closed.
  CArticleBodyDlg dialog(static_cast<RTNewsHandle>(headline), parent);
  dialog.DoModal();
}

}  // namespace taskbar
