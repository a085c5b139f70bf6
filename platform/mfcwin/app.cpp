// The application object: loop and idle processing, profile, templates,
// command line, resource handles and the framework's own texts.
#include <QApplication>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "platform/sound/sound_output.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "platform/win32/resource.h"

namespace {

// Set by the CWinApp constructor and cleared by its destructor, so it is null before the
// application object exists and after it is gone. The Afx functions below test for that.
CWinApp* theApp = nullptr;

bool frameworkStringLoader(UINT id, std::string* text) {
  return platform::res::loadString(id, text, platform::res::HandleOwner::Framework);
}

// Texts go through the resource system from the start, CWinApp or not.
const bool loaderInstalled = [] {
  // The lambda runs for its side effect while this file's static objects are initialized; the bool
  // just gives it something to initialize.
  AfxSetStringLoader(&frameworkStringLoader);
  return true;
}();

// The copy comes from malloc, so it must be released with free, not delete. Null stays null, which
// the application's string members use to mean "not set".
char* dup(const char* s) { return s ? ::strdup(s) : nullptr; }

// The old string is freed before the new one is copied, so value must not point into the string
// the slot already holds.
void replace(const char*& slot, const char* value) {
  std::free(const_cast<char*>(slot));
  slot = dup(value);
}

}  // namespace

// The framework's current resource handle is asked first, so an application can replace a
// framework text by defining the same ID. This library's own table comes second. On failure the
// text is emptied, so a caller that ignores the result does not show an old value.
BOOL AfxLoadString(UINT id, CString& text) {
  std::string s;
  if (platform::res::loadString(id, &s, platform::res::HandleOwner::Framework)) {
    text = s;
    return TRUE;
  }
  // The framework's own table, in this library.
  static HINSTANCE own = platform::res::moduleOfAddress(reinterpret_cast<const void*>(&AfxLoadString));
  if (own && platform::res::loadString(own, id, &s)) {
    text = s;
    return TRUE;
  }
  text.Empty();
  return FALSE;
}

// ----- CWinThread -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() : m_nThreadID(::GetCurrentThreadId()) {}
CWinThread::~CWinThread() = default;

// An active window, when set, stands in for the main window. DoMessageBox and AfxGetMainWnd come
// through here, while the message loop uses m_pMainWnd directly.
CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

// TRUE means the message is used up, and PumpMessage then neither translates nor dispatches it.
// Messages without a window go to the thread's own message map, the rest walk up the window chain
// and may end at the main window.
BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  if (!msg->hwnd) {
    // A thread message: the application's map has its handlers.
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(msg->message)) {
      AFX_CALL call;
      call.message = msg->message;
      call.wParam = msg->wParam;
      call.lParam = msg->lParam;
      // Finding an entry is enough to count as handled; no result of the handler is looked at.
      e->pfn(this, call);
      return TRUE;
    }
    return FALSE;
  }
  // From the target up to the top-level window (or the main window).
  HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  // The climb goes on while the window is a WS_CHILD. For an edit control in a popup dialog it
  // asks the edit, then the dialog, and stops there: the dialog's owner is not part of the walk.
  for (HWND h = msg->hwnd; h; h = (::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) ? ::GetParent(h) : nullptr) {
    // Only windows with a lasting C++ object are asked. A plain native control is passed over
    // without a temporary wrapper being made for it.
    if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(msg)) return TRUE;
    // This returns instead of leaving the loop, so a main window that has just declined the
    // message is not asked again by the step below.
    if (h == stop) return FALSE;
  }
  // A modeless window's keys still reach the main window's accelerators.
  if (m_pMainWnd && m_pMainWnd->m_hWnd && ::IsWindow(msg->hwnd)) {
    // Reached only while the window still exists: a PreTranslateMessage called in the walk may
    // have destroyed it.
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    if (target && target->GetTopLevelParent() != m_pMainWnd) return m_pMainWnd->PreTranslateMessage(msg);
  }
  return FALSE;
}

// Blocks while the queue is empty. GetMessage gives 0 for WM_QUIT and -1 for an error, and both
// end the loop. The message stays in m_msgCur, where IsIdleMessage looks at it afterwards and
// ExitInstance finds the exit code.
BOOL CWinThread::PumpMessage() {
  const BOOL got = ::GetMessage(&m_msgCur, nullptr, 0, 0);
  if (got == 0 || got == -1) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

// Decides whether the message just handled is a reason to run idle work again. Without this
// filter, paints caused by idle updates could start the next idle round by themselves.
BOOL CWinThread::IsIdleMessage(MSG* msg) {
  // A mouse that moved nowhere, and paints, are no news.
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    // Two WM_MOUSEMOVE in a row at (40, 25) give TRUE and then FALSE. A position with x or y equal
    // to 0 is not filtered, so (0, 25) counts as news each time. Other messages in between do not
    // reset the remembered position.
    if (m_nMsgLast == msg->message && m_ptCursorLast.x == msg->pt.x && m_ptCursorLast.y == msg->pt.y &&
        msg->pt.x != 0 && msg->pt.y != 0)
      return FALSE;
    m_ptCursorLast = msg->pt;
    m_nMsgLast = msg->message;
    return TRUE;
  }
  return msg->message != WM_PAINT && msg->message != 0x0118;  // the caret's system timer
}

// A result of TRUE asks for another call with the next count. Here that happens for negative
// counts alone, so an override decides itself whether it needs further rounds.
BOOL CWinThread::OnIdle(LONG count) {
  if (count <= 0) {
    CWnd* main = m_pMainWnd;
    if (main && main->m_hWnd && ::IsWindow(main->m_hWnd) && main->IsWindowVisible()) {
      // This is what keeps toolbars and status panes current: a control bar gets the message in
      // OnIdleUpdateCmdUI and asks its frame for the state of each command. A hidden or destroyed
      // main window is skipped.
      AfxCallWndProc(main, main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
  }
  if (count >= 0) {
    // Wrappers made by FromHandle for windows without a lasting object end here, between messages.
    // A pointer from FromHandle must therefore not be kept beyond the handler that asked for it.
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    AfxDeleteTempGdiObjects();
    AfxDeleteTempImageLists();
  }
  return count < 0;
}

// After WM_QUIT this is the value given to PostQuitMessage.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

// Handles all that is waiting and does the idle work, without blocking. TRUE means the queue is
// empty and idling is finished, FALSE means WM_QUIT or an error.
BOOL CWinThread::PumpWaiting() {
  for (;;) {
    MSG peek;
    // PM_NOREMOVE leaves the message in the queue for PumpMessage. The queue is looked at before
    // each OnIdle call, so long idle work split over several counts gives way to input between
    // them.
    while (m_bIdle && !::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(m_lIdleCount++)) m_bIdle = FALSE;
    }
    // The loop above ends either because a message came or because idling is over, so the queue
    // has to be asked again to tell the two apart.
    if (!::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    if (!PumpMessage()) return FALSE;
    if (IsIdleMessage(&m_msgCur)) {
      m_bIdle = TRUE;
      // Starting again from 0 matters: the command update in OnIdle runs at that count, not at
      // later ones.
      m_lIdleCount = 0;
    }
  }
}

// PumpWaiting returns with an empty queue, so the PumpMessage after it is where the thread sleeps
// until something happens. Both ways out go through ExitInstance.
int CWinThread::Run() {
  for (;;) {
    if (!PumpWaiting()) return ExitInstance();
    if (!PumpMessage()) return ExitInstance();
    // Called after PumpMessage has returned, so the handler it dispatched to has already left the
    // stack.
    platform::freeClosedWidgets();
    if (IsIdleMessage(&m_msgCur)) {
      // The message that ended the wait was pumped here and not in PumpWaiting, so idling has to
      // be armed here as well.
      m_bIdle = TRUE;
      m_lIdleCount = 0;
    }
  }
}

// ----- CCommandLineInfo ------------------------------------------------------------------------

void CCommandLineInfo::ParseParam(const char* param, BOOL bFlag, BOOL) {
  // Flags arrive without their leading character and are compared without regard to case; unknown
  // ones are ignored. Other arguments are taken by position, in the order file, printer, driver,
  // port, which is the order RegisterShellFileTypes writes after /pt.
  if (!param) return;
  if (bFlag) {
    if (::strcasecmp(param, "pt") == 0) m_nShellCommand = FilePrintTo;
    else if (::strcasecmp(param, "p") == 0) m_nShellCommand = FilePrint;
    else if (::strcasecmp(param, "dde") == 0) m_nShellCommand = FileDDE;
    else if (::strcasecmp(param, "register") == 0 || ::strcasecmp(param, "regserver") == 0) m_nShellCommand = AppRegister;
    else if (::strcasecmp(param, "unregister") == 0 || ::strcasecmp(param, "unregserver") == 0) m_nShellCommand = AppUnregister;
    else if (::strcasecmp(param, "embedding") == 0) {
      m_bRunEmbedded = TRUE;
      m_bShowSplash = FALSE;
    } else if (::strcasecmp(param, "automation") == 0) {
      m_bRunAutomated = TRUE;
      m_bShowSplash = FALSE;
    }
    return;
  }
  // Flags do not count as positions. "/pt", "a.txt", "P1" gives FilePrintTo, with a.txt as
  // position 0 and P1 as position 1. From the fifth plain argument on they are dropped.
  switch (m_nParams++) {
    case 0:
      m_strFileName = param;
      // A bare file name turns FileNew into FileOpen, while a command already chosen by a flag
      // stays. A flag after the name still replaces it.
      if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
      break;
    case 1:
      m_strPrinterName = param;
      break;
    case 2:
      m_strDriverName = param;
      break;
    case 3:
      m_strPortName = param;
      break;
    default:
      break;
  }
}

// ----- CWinApp ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
  (void)loaderInstalled;
  // Usually the application object is a global, so this runs before AfxWinMain asks for it. With
  // more than one object the last one built wins.
  theApp = this;
  m_hInstance = platform::res::mainModule();
  if (appName) m_pszAppName = dup(appName);
  char path[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, path, sizeof path);
  // Keeps the file name without directory and last extension: "/opt/tool/edit.v2.exe" becomes
  // "edit.v2". A name whose only dot is its first character is kept whole.
  std::string exe = path;
  const size_t slash = exe.find_last_of("/\\");
  if (slash != std::string::npos) exe = exe.substr(slash + 1);
  const size_t dot = exe.rfind('.');
  if (dot != std::string::npos && dot > 0) exe = exe.substr(0, dot);
  m_pszExeName = dup(exe.c_str());
}

CWinApp::~CWinApp() {
  // ExitInstance normally has deleted the manager already and left null here. This covers an
  // application that ends without it.
  delete m_pDocManager;
  m_pDocManager = nullptr;
  // Each slot is released with free, so code that assigns one of these members directly must give
  // it memory from malloc, as dup does.
  for (const char** s : {&m_pszAppName, &m_pszRegistryKey, &m_pszProfileName, &m_pszHelpFilePath, &m_pszExeName}) {
    std::free(const_cast<char*>(*s));
    *s = nullptr;
  }
  std::free(m_lpCmdLine);
  m_lpCmdLine = nullptr;
  if (theApp == this) theApp = nullptr;
}

// AfxWinMain calls this before InitInstance, so window classes are registered and the names are
// settled before the application creates windows or reads settings.
BOOL CWinApp::InitApplication() {
  AfxRegisterFrameworkClasses();
  AfxInstallMouseActivation();
  // The name comes from the first source that has one: the constructor argument, the string
  // AFX_IDS_APP_TITLE, the program's file name.
  if (!m_pszAppName) {
    CString title;
    if (AfxLoadString(AFX_IDS_APP_TITLE, title) && !title.IsEmpty())
      m_pszAppName = dup(title);
    else
      m_pszAppName = dup(m_pszExeName ? m_pszExeName : "");
  }
  // A copy of its own and not a shared pointer, because the destructor frees both members.
  if (!m_pszProfileName) m_pszProfileName = dup(m_pszAppName);
  return TRUE;
}

int CWinApp::Run() {
  m_bRunning = TRUE;
  if (!m_pMainWnd) {
    // Nothing to show: the loop would never end.
    m_bRunning = FALSE;
    // CWinThread::Run would have called ExitInstance; since it is skipped, the call is made here.
    return ExitInstance();
  }
  const int code = CWinThread::Run();
  m_bRunning = FALSE;
  return code;
}

// The TRUE at count 0 makes PumpWaiting call once more with 1. That call gets FALSE from the base,
// and idling rests until the next message that counts as news. An override that returns this
// result thus sees both counts.
BOOL CWinApp::OnIdle(LONG count) {
  if (count <= 0) {
    CWinThread::OnIdle(count);
    return TRUE;
  }
  return CWinThread::OnIdle(count);
}

// Setting the pointer to null keeps the destructor from deleting the manager again. From here on
// the template functions below behave as if no template had been added.
int CWinApp::ExitInstance() {
  if (m_pDocManager) {
    delete m_pDocManager;
    m_pDocManager = nullptr;
  }
  return static_cast<int>(m_msgCur.wParam);
}

// An icon is chosen only if the caller named none, and the title is the application's name. The
// last parameter is not used.
int CWinApp::DoMessageBox(LPCTSTR prompt, UINT type, UINT) {
  // Owned by the active popup of the main window, else the main window.
  HWND owner = nullptr;
  if (CWnd* main = GetMainWnd(); main && main->m_hWnd) owner = main->m_hWnd;
  // The active window becomes the owner only if it is the main window or directly owned by it, so
  // the box appears above an open popup. Without a main window the box has no owner.
  if (HWND active = ::GetActiveWindow(); active && owner && (active == owner || ::GetWindow(active, GW_OWNER) == owner))
    owner = active;
  if ((type & MB_ICONMASK) == 0) {
    switch (type & MB_TYPEMASK) {
      case MB_OK:
      case MB_OKCANCEL:
        type |= MB_ICONEXCLAMATION;
        break;
      case MB_YESNO:
      case MB_YESNOCANCEL:
        type |= MB_ICONQUESTION;
        break;
      default:
        break;
    }
  }
  DoWaitCursor(0);
  const int r = ::MessageBox(owner, prompt, m_pszAppName ? m_pszAppName : "", type);
  return r;
}

void CWinApp::DoWaitCursor(int code) {
  AfxDoWaitCursor(code);
}

// ParseCommandLine works from m_args, where an argument with blanks stays whole; m_lpCmdLine is
// just the joined text. {"app", "/p", "my file.txt"} gives "/p my file.txt".
void CWinApp::SetCommandLineArguments(const std::vector<std::string>& args) {
  m_args = args;
  std::string line;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) line += ' ';
    line += args[i];
  }
  std::free(m_lpCmdLine);
  m_lpCmdLine = ::strdup(line.c_str());
}

// Starts at 1 because the first argument is the program itself. "/pt" is passed as "pt" with the
// flag set, and the third argument is TRUE for the last one.
void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  for (size_t i = 1; i < m_args.size(); ++i) {
    const std::string& a = m_args[i];
    const bool flag = !a.empty() && (a[0] == '/' || a[0] == '-');
    info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == m_args.size());
  }
}

// The result tells InitInstance whether to go on running. It is FALSE not only on failure but also
// when the job is already finished, as after printing.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      // A handler for ID_FILE_NEW in a message map goes first; OnFileNew is called directly if
      // nobody took the command. It returns nothing, so success is judged by whether a main window
      // exists afterwards.
      if (!OnCmdMsg(ID_FILE_NEW, 0, nullptr, nullptr)) OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
      CDocument* doc = OpenDocumentFile(info.m_strFileName);
      if (!doc) return FALSE;
      POSITION pos = doc->GetFirstViewPosition();
      // Sent and not posted: the caller may quit on the FALSE below, so the print command has to
      // be finished by then.
      if (CView* view = pos ? doc->GetNextView(pos) : nullptr) view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
      return FALSE;  // printed: nothing more to run
    }
    case CCommandLineInfo::AppRegister:
    case CCommandLineInfo::AppUnregister:
      return FALSE;
    default:
      return TRUE;
  }
}

// ----- Settings ---------------------------------------------------------------------------

void CWinApp::SetRegistryKey(LPCTSTR key) {
  // A registry key switches all profile functions from the profile file to the registry; null
  // switches them back. The profile name is reset to the application's name, so a name of one's
  // own has to be set after this call.
  replace(m_pszRegistryKey, key);
  replace(m_pszProfileName, m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT id) {
  CString key;
  AfxLoadString(id, key);
  SetRegistryKey(key);
}

// Opens the current user's Software key, then m_pszRegistryKey, then m_pszProfileName, creating
// what is absent. The caller closes the returned key; null means there is no registry key set or a
// step failed.
HKEY CWinApp::GetAppRegistryKey() {
  if (!m_pszRegistryKey || !m_pszProfileName) return nullptr;
  HKEY software = nullptr, company = nullptr, app = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software) != ERROR_SUCCESS &&
      RegCreateKeyEx(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &software, nullptr) !=
          ERROR_SUCCESS)
    return nullptr;
  if (RegCreateKeyEx(software, m_pszRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &company, nullptr) ==
      ERROR_SUCCESS) {
    RegCreateKeyEx(company, m_pszProfileName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &app, nullptr);
    // An open key does not depend on the handles of its parents, so these can be closed at once.
    RegCloseKey(company);
  }
  RegCloseKey(software);
  return app;
}

// Creates the section if it is absent, even when called for a read. The caller closes the key.
HKEY CWinApp::GetSectionKey(LPCTSTR section) {
  if (!section) return nullptr;
  HKEY app = GetAppRegistryKey();
  if (!app) return nullptr;
  HKEY key = nullptr;
  if (RegCreateKeyEx(app, section, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) key = nullptr;
  RegCloseKey(app);
  return key;
}

namespace {
// "Editor" becomes "Editor.INI", while a name with a dot, such as "my.cfg", is used as it stands.
std::string iniFile(const char* profile) {
  std::string f = profile ? profile : "";
  if (f.find('.') == std::string::npos) f += ".INI";
  return f;
}
}  // namespace

// The default goes through UINT: -1 comes back as 4294967295, and a cast to int restores it.
UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
  if (!section || !entry) return static_cast<UINT>(defaultValue);
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return static_cast<UINT>(defaultValue);
    DWORD value = 0, type = 0, size = sizeof value;
    const LSTATUS r = RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // A value of another type or width counts as absent, so an entry written as a string gives the
    // default and not its first four bytes.
    if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return static_cast<UINT>(defaultValue);
    return value;
  }
  return ::GetPrivateProfileInt(section, entry, defaultValue, iniFile(m_pszProfileName).c_str());
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  if (!section || !entry) return FALSE;
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    // The registry holds the unsigned form, so -5 is stored as 4294967291 and becomes -5 again in
    // the caller's cast. The profile file gets the decimal text "-5".
    const auto v = static_cast<DWORD>(value);
    const LSTATUS r = RegSetValueEx(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
  }
  return ::WritePrivateProfileString(section, entry, std::to_string(value).c_str(), iniFile(m_pszProfileName).c_str());
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
  const CString fallback(defaultValue);
  if (!section || !entry) return fallback;
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return fallback;
    DWORD type = 0, size = 0;
    // The first query fetches just type and size, so the buffer can be made to fit before the
    // second one reads the text.
    if (RegQueryValueEx(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
      RegCloseKey(key);
      return fallback;
    }
    std::string buf(size, '\0');
    const LSTATUS r = RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return fallback;
    // The stored size includes the zero byte: "abc" arrives as 4 bytes and is cut to 3 here. Data
    // stored without one still ends correctly, because the string has a terminator of its own.
    buf.resize(std::strlen(buf.c_str()));
    return CString(buf);
  }
  // Room for 4095 characters and the terminator; longer text from a profile file is cut. For
  // GetProfileBinary, at two letters a byte, that is 2047 whole bytes.
  std::string buf(4096, '\0');
  const DWORD n = ::GetPrivateProfileString(section, entry, defaultValue ? defaultValue : "", buf.data(),
                                            static_cast<DWORD>(buf.size()), iniFile(m_pszProfileName).c_str());
  buf.resize(n);
  return CString(buf);
}

// A null value deletes the entry, a null entry deletes the section. In the registry, deleting what
// is not there counts as success.
BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  if (!section) return FALSE;
  if (m_pszRegistryKey) {
    if (!entry) {
      // No entry: the whole section goes.
      HKEY app = GetAppRegistryKey();
      // The parent key is used because GetSectionKey would first create the section that is about
      // to go.
      if (!app) return FALSE;
      const LSTATUS r = RegDeleteTree(app, section);
      RegCloseKey(app);
      return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    LSTATUS r;
    if (!value)
      r = RegDeleteValue(key, entry);
    else
      r = RegSetValueEx(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS || (!value && r == ERROR_FILE_NOT_FOUND);
  }
  return ::WritePrivateProfileString(section, entry, value, iniFile(m_pszProfileName).c_str());
}

// On success the caller owns the block and releases it with delete[]. Both outputs are cleared
// before anything else can fail, so after FALSE they hold null and 0.
BOOL CWinApp::GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* data, UINT* bytes) {
  if (!data || !bytes) return FALSE;
  *data = nullptr;
  *bytes = 0;
  if (!section || !entry) return FALSE;
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY) {
      RegCloseKey(key);
      return FALSE;
    }
    // At least one byte is allocated, so an empty value gives TRUE with a non-null pointer and a
    // size of 0.
    auto buf = std::make_unique<BYTE[]>(size ? size : 1);
    const LSTATUS r = RegQueryValueEx(key, entry, nullptr, &type, buf.get(), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return FALSE;
    *data = buf.release();
    *bytes = size;
    return TRUE;
  }
  // In a profile file: two letters per byte, 'A' + each half.
  const CString text = GetProfileString(section, entry, nullptr);
  const int n = text.GetLength();
  // In a profile file an empty text cannot be told from an absent one, so a block of 0 bytes reads
  // as FALSE here, unlike in the registry.
  if (n == 0 || n % 2) return FALSE;
  auto buf = std::make_unique<BYTE[]>(static_cast<size_t>(n / 2));
  for (int i = 0; i < n; i += 2) {
    const int hi = text[i] - 'A', lo = text[i + 1] - 'A';
    // One character outside 'A' to 'P' rejects the whole value; the partly filled buffer is freed
    // on the way out.
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return FALSE;
    // "DP" gives 3 and 15, and 3 << 4 | 15 is 0x3F.
    buf[static_cast<size_t>(i / 2)] = static_cast<BYTE>(hi << 4 | lo);
  }
  *data = buf.release();
  *bytes = static_cast<UINT>(n / 2);
  return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT bytes) {
  // Null data is accepted together with a length of 0, which stores an empty block.
  if (!section || !entry || (!data && bytes)) return FALSE;
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    const LSTATUS r = RegSetValueEx(key, entry, 0, REG_BINARY, data, bytes);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
  }
  std::string text;
  for (UINT i = 0; i < bytes; ++i) {
    // The upper half goes first, as GetProfileBinary expects: 0x3F is written as "DP".
    text += static_cast<char>('A' + (data[i] >> 4));
    text += static_cast<char>('A' + (data[i] & 15));
  }
  return WriteProfileString(section, entry, text.c_str());
}

// ----- Templates ----------------------------------------------------------------------------

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
  // The manager is made with the first template. An application without templates has none, so the
  // functions that follow answer with null, 0 or nothing done.
  if (!m_pDocManager) m_pDocManager = new CDocManager;
  m_pDocManager->AddDocTemplate(tmpl);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
  return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
  return m_pDocManager ? m_pDocManager->GetNextDocTemplate(pos) : nullptr;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR fileName) {
  return m_pDocManager ? m_pDocManager->OpenDocumentFile(fileName) : nullptr;
}

// Without documents there is nothing to save, and TRUE lets the caller go on closing.
BOOL CWinApp::SaveAllModified() { return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE; }

void CWinApp::CloseAllDocuments(BOOL endSession) {
  if (m_pDocManager) m_pDocManager->CloseAllDocuments(endSession);
}

int CWinApp::GetOpenDocumentCount() { return m_pDocManager ? m_pDocManager->GetOpenDocumentCount() : 0; }

void CWinApp::OnFileNew() {
  if (!m_pDocManager) return;
  POSITION pos = m_pDocManager->GetFirstDocTemplatePosition();
  // The first template listed is used without asking the user; the null file name asks it for a
  // new document.
  if (CDocTemplate* t = pos ? m_pDocManager->GetNextDocTemplate(pos) : nullptr) t->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  platform::ModalRequest r;
  r.kind = platform::ModalKind::FileChooser;
  r.owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  r.caption = "Open";
  std::string chosen;
  // runModal puts the chosen path into this local string. That works because it does not return
  // before the dialog is closed.
  r.object = &chosen;
  if (platform::runModal(r) == IDOK && !chosen.empty()) OpenDocumentFile(chosen.c_str());
}

void CWinApp::OnFilePrintSetup() {
  platform::ModalRequest r;
  r.kind = platform::ModalKind::PrintDialog;
  r.owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  r.caption = "Print Setup";
  platform::runModal(r);
}

void CWinApp::OnAppExit() {
  // Closing the main window, instead of quitting the loop, leaves it to that window's own close
  // handling whether the application ends.
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

// ----- Globals ------------------------------------------------------------------------------

CWinApp* AfxGetApp() { return theApp; }
// The application object is the one thread object known here, so the same pointer is returned
// whichever thread asks.
CWinThread* AfxGetThread() { return theApp; }

CWnd* AfxGetMainWnd() { return theApp ? theApp->GetMainWnd() : nullptr; }

HINSTANCE AfxGetInstanceHandle() { return theApp ? theApp->m_hInstance : platform::res::mainModule(); }

const char* AfxGetAppName() { return theApp && theApp->m_pszAppName ? theApp->m_pszAppName : ""; }

HINSTANCE AfxGetResourceHandle() { return platform::res::resourceHandle(platform::res::HandleOwner::Framework); }

void AfxSetResourceHandle(HINSTANCE module) {
  platform::res::setResourceHandle(module, platform::res::HandleOwner::Framework);
}

HINSTANCE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type) {
  if (!name || !type) return AfxGetResourceHandle();
  // A resource name is either a string or a number packed into the pointer, as MAKEINTRESOURCE
  // does. The number must be unpacked, since reading such a pointer as text would fault.
  auto toName = [](LPCTSTR p) {
    return IS_INTRESOURCE(p) ? platform::res::ResName(static_cast<UINT>(reinterpret_cast<uintptr_t>(p)))
                             : platform::res::ResName(p);
  };
  HINSTANCE found = platform::res::findResourceHandle(toName(type), toName(name), platform::res::HandleOwner::Framework);
  // If no module has the resource, the current handle is returned, and the caller's own load then
  // reports the failure.
  return found ? found : AfxGetResourceHandle();
}

// ----- Shell file types and module states ---------------------------------------

namespace {

// A null name writes the key's default value, which is where the shell looks. Levels missing in
// the key path are created in the same call.
bool setClassesValue(const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS r = RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

}  // namespace

void CWinApp::RegisterShellFileTypes(BOOL compatible) {
  if (!m_pDocManager) return;
  char exe[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, exe, sizeof exe);
  const std::string program = std::string("\"") + exe + "\"";
  // Counts only templates that have a file type ID. With the IDs A, none, B, the two registered
  // types get icon numbers 1 and 2.
  int icon = 1;
  POSITION pos = m_pDocManager->GetFirstDocTemplatePosition();
  while (pos) {
    CDocTemplate* t = m_pDocManager->GetNextDocTemplate(pos);
    CString ext, id, name;
    if (!t->GetDocString(id, CDocTemplate::regFileTypeId) || id.IsEmpty()) continue;
    t->GetDocString(name, CDocTemplate::regFileTypeName);
    t->GetDocString(ext, CDocTemplate::filterExt);
    const std::string type = id.str();
    setClassesValue(type, nullptr, name.IsEmpty() ? type : name.str());
    setClassesValue(type + "\\DefaultIcon", nullptr, std::string(exe) + "," + std::to_string(icon++));
    // Both paths are quoted because they may contain blanks; the shell puts the document's path in
    // place of %1.
    setClassesValue(type + "\\shell\\open\\command", nullptr, program + " \"%1\"");
    if (compatible) {
      // These flags come back through ParseParam, so the spellings and the order of arguments must
      // match there.
      setClassesValue(type + "\\shell\\print\\command", nullptr, program + " /p \"%1\"");
      setClassesValue(type + "\\shell\\printto\\command", nullptr, program + " /pt \"%1\" \"%2\" \"%3\" \"%4\"");
    }
    // Only an extension nobody else claims yet is taken.
    if (!ext.IsEmpty() && ext[0] == '.') {
      HKEY k = nullptr;
      std::string current;
      if (RegOpenKeyEx(HKEY_CLASSES_ROOT, ext, 0, KEY_READ, &k) == ERROR_SUCCESS) {
        char buf[256] = {};
        DWORD size = sizeof buf, kind = 0;
        if (RegQueryValueEx(k, nullptr, nullptr, &kind, reinterpret_cast<LPBYTE>(buf), &size) == ERROR_SUCCESS) current = buf;
        RegCloseKey(k);
      }
      // The type's own entry counts as free, so registering again at each start gives the same
      // result.
      if (current.empty() || current == type) setClassesValue(ext.str(), nullptr, type);
    }
  }
}

namespace {
struct ModuleStates {
  // Entries are added and not removed, and each state keeps its address, so a pointer handed out
  // stays valid until the thread that asked ends.
  std::map<HINSTANCE, std::unique_ptr<AFX_MODULE_STATE>> byModule;
};
ModuleStates& moduleStates() {
  thread_local ModuleStates s;
  return s;
}
// Apart from the map: a plain pointer needs no guard or wrapper on access.
thread_local AFX_MODULE_STATE* t_currentState = nullptr;
}  // namespace

// States are made on first use, one per module and thread. An address in no known module is
// counted to the main program.
AFX_MODULE_STATE* AfxModuleStateOf(const void* address) {
  HINSTANCE module = platform::res::moduleOfAddress(address);
  if (!module) module = platform::res::mainModule();
  auto& slot = moduleStates().byModule[module];
  if (!slot) {
    slot = std::make_unique<AFX_MODULE_STATE>();
    slot->m_hCurrentInstanceHandle = module;
    // A module with resources of its own looks there first.
    slot->m_hCurrentResourceHandle = platform::res::hasResources(module) ? module : nullptr;
  }
  return slot.get();
}

AFX_MODULE_STATE* AfxGetAppModuleState() {
  // The framework's own library, asked once a thread: the states live as
  // long as the thread, and finding a module by address asks the linker.
  thread_local AFX_MODULE_STATE* const s = AfxModuleStateOf(reinterpret_cast<const void*>(&AfxGetAppModuleState));
  // AfxModuleStateOf made this state for the framework's library, but it has to stand for the
  // application, so the instance is replaced on each call.
  s->m_hCurrentInstanceHandle = platform::res::mainModule();
  s->m_hCurrentResourceHandle = nullptr;  // the framework's current handle
  return s;
}

AFX_MODULE_STATE* AfxGetModuleState() {
  AFX_MODULE_STATE* current = t_currentState;
  return current ? current : AfxGetAppModuleState();
}

// Every call into a control module passes here twice: one look-up of the
// thread's state, and the resource handle exchanged as stored. A call
// within the module whose state is current changes nothing.
AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state) : slot_(&t_currentState) {
  // slot_ keeps the address of the thread's variable for the destructor, so the object must be
  // destroyed on the thread that made it, and nested ones in reverse order, as locals are.
  previous_ = *slot_;
  // A null state does count as a change: it clears the current state, and AfxGetModuleState then
  // falls back to the application's.
  entered_ = !(state && state == previous_);
  if (!entered_) return;
  *slot_ = state;
  previousHandle_ = state && state->m_hCurrentResourceHandle
                        ? platform::res::exchangeRawResourceHandle(state->m_hCurrentResourceHandle)
                        : platform::res::detail::currentHandles[0].load(std::memory_order_relaxed);
}

AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() {
  if (!entered_) return;
  *slot_ = previous_;
  // When the state had no resource handle, the constructor merely read the current one, and this
  // writes the same value back.
  platform::res::exchangeRawResourceHandle(previousHandle_);
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  CWinThread* t = AfxGetThread();
  return t ? t->PreTranslateMessage(msg) : FALSE;
}

// The order matters: Qt must exist before windows are made, and the CWinApp object must already be
// built, usually as a global. A host that already has a Qt application keeps its own.
int AfxWinMain(int argc, char** argv) {
  std::unique_ptr<QApplication> qt;
  if (!QCoreApplication::instance()) qt = std::make_unique<QApplication>(argc, argv);
  // Beeps and PlaySound are heard from here on (ZEV_SOUND chooses the sink).
  platform::sound::installOutput();
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  std::vector<std::string> args;
  // Copied after QApplication was built, which takes the options meant for Qt out of argc and
  // argv.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  app->SetCommandLineArguments(args);
  int code = -1;
  if (app->InitApplication() && app->InitInstance()) {
    code = app->Run();
  } else {
    // Run is not reached when the start fails, so its ExitInstance call is made up for here. A
    // result of 0 becomes -1, because the process must not report success.
    code = app->ExitInstance();
    if (code == 0) code = -1;
  }
  return code;
}
