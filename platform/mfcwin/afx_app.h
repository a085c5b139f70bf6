#pragma once
// The application object: CWinThread's message loop with idle processing,
// CWinApp's start-up, profile, document templates and command line.
//
// The loop retrieves messages itself (GetMessage/PeekMessage), lets the
// windows from the target up to the main window look at each first
// (PreTranslateMessage: accelerators), dispatches it, and runs OnIdle while
// the queue is empty after a message that IsIdleMessage lets through.
// OnIdle(0) updates the command user interface of the main window's bars
// and returns TRUE (more to do); OnIdle(1) frees temporary objects and
// returns FALSE. Messages that the filter keeps out (mouse moves at the same
// place, paints) never start an idle pass.
#include <string>
#include <vector>

#include "platform/mfcwin/afx_wnd.h"

class CDocTemplate;
class CDocument;
class CDocManager;
class CCommandLineInfo;
struct HKEY__;
using HKEY = HKEY__*;

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  ~CWinThread() override;

  CWnd* m_pMainWnd = nullptr;
  CWnd* m_pActiveWnd = nullptr;
  BOOL m_bAutoDelete = FALSE;
  DWORD m_nThreadID = 0;
  MSG m_msgCur{};

  virtual BOOL InitInstance() { return FALSE; }
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PumpMessage();
  virtual BOOL OnIdle(LONG count);
  virtual BOOL IsIdleMessage(MSG* msg);
  virtual int ExitInstance();
  virtual CWnd* GetMainWnd();
  // Handles what the queue holds now, with the idle passes that it earns,
  // without waiting; FALSE once WM_QUIT arrived (m_msgCur.wParam is then
  // its code). Run is this, then a wait, over and over.
  BOOL PumpWaiting();

 protected:
  BOOL m_bIdle = TRUE;
  LONG m_lIdleCount = 0;
  POINT m_ptCursorLast{-1, -1};
  UINT m_nMsgLast = 0;
};

// File and window command ids of the framework.
constexpr UINT ID_FILE_NEW = 0xE100;
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_CLOSE = 0xE102;
constexpr UINT ID_FILE_SAVE = 0xE103;
constexpr UINT ID_FILE_SAVE_AS = 0xE104;
constexpr UINT ID_FILE_PAGE_SETUP = 0xE105;
constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;
constexpr UINT ID_FILE_PRINT = 0xE107;
constexpr UINT ID_FILE_PRINT_DIRECT = 0xE108;
constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;
constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
constexpr UINT ID_FILE_MRU_FILE16 = 0xE11F;
constexpr UINT ID_EDIT_CLEAR = 0xE120;
constexpr UINT ID_EDIT_COPY = 0xE122;
constexpr UINT ID_EDIT_CUT = 0xE123;
constexpr UINT ID_EDIT_PASTE = 0xE125;
constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;
constexpr UINT ID_EDIT_UNDO = 0xE12B;
constexpr UINT ID_WINDOW_NEW = 0xE130;
constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
constexpr UINT ID_WINDOW_CASCADE = 0xE132;
constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;
constexpr UINT ID_WINDOW_SPLIT = 0xE135;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_HELP_INDEX = 0xE142;
constexpr UINT ID_HELP_FINDER = 0xE143;
constexpr UINT ID_HELP_USING = 0xE144;
constexpr UINT ID_CONTEXT_HELP = 0xE145;
constexpr UINT ID_HELP = 0xE146;
constexpr UINT ID_DEFAULT_HELP = 0xE147;
constexpr UINT ID_NEXT_PANE = 0xE150;
constexpr UINT ID_PREV_PANE = 0xE151;
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_INDICATOR_EXT = 0xE700;
constexpr UINT ID_INDICATOR_CAPS = 0xE701;
constexpr UINT ID_INDICATOR_NUM = 0xE702;
constexpr UINT ID_INDICATOR_SCRL = 0xE703;
constexpr UINT ID_INDICATOR_OVR = 0xE704;
constexpr UINT ID_INDICATOR_REC = 0xE705;
constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
// Strings of the framework (the program may hold its own texts for them).
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
constexpr UINT AFX_IDS_HELPMODEMESSAGE = 0xE002;

// What the command line asks for.
class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
  CCommandLineInfo() = default;
  ~CCommandLineInfo() override = default;
  // Called for every argument: a flag ("/x" or "-x", bFlag TRUE, without its
  // lead character) or a parameter.
  virtual void ParseParam(const char* param, BOOL bFlag, BOOL bLast);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;

 private:
  int m_nParams = 0;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  // Strings the framework owns (malloc'ed; free and replace them with strdup).
  const char* m_pszAppName = nullptr;
  const char* m_pszRegistryKey = nullptr;
  const char* m_pszProfileName = nullptr;
  const char* m_pszHelpFilePath = nullptr;
  const char* m_pszExeName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HINSTANCE m_hPrevInstance = nullptr;
  char* m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CDocManager* m_pDocManager = nullptr;

  virtual BOOL InitApplication();
  BOOL InitInstance() override { return TRUE; }
  int Run() override;
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;
  virtual int DoMessageBox(LPCTSTR prompt, UINT type, UINT helpId);
  virtual void DoWaitCursor(int code);
  // Whether Run's loop is going (quits end it).
  BOOL IsRunning() const { return m_bRunning; }

  // The program's arguments (AfxWinMain sets them; argv[0] is the program).
  void SetCommandLineArguments(const std::vector<std::string>& args);
  const std::vector<std::string>& CommandLineArguments() const { return m_args; }
  void ParseCommandLine(CCommandLineInfo& info);
  BOOL ProcessShellCommand(CCommandLineInfo& info);

  // Settings: under HKEY_CURRENT_USER\Software\<key>\<profile name>\<section>
  // once SetRegistryKey ran, else in the profile file <profile name>.INI in
  // the Windows directory.
  void SetRegistryKey(LPCTSTR key);
  void SetRegistryKey(UINT id);
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCTSTR section);
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
  // *data is new[]'ed for the caller (delete[] it); FALSE when there is none.
  BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* data, UINT* bytes);
  BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT bytes);

  // Document templates, owned by the application once added.
  void AddDocTemplate(CDocTemplate* tmpl);
  POSITION GetFirstDocTemplatePosition() const;
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
  virtual CDocument* OpenDocumentFile(LPCTSTR fileName);
  virtual void AddToRecentFileList(LPCTSTR) {}
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);
  int GetOpenDocumentCount();

  // Start-up switches of the classic framework. Dialog controls are always
  // three-dimensional here and no recent-file list is kept, so these two
  // record the request and change nothing else.
  void LoadStdProfileSettings(UINT maxMRU = 4) { m_nMaxMRU = maxMRU; }
  BOOL Enable3dControls() { return TRUE; }
  void EnableShellOpen() { m_bShellOpen = TRUE; }
  // Enters every template's file type under HKEY_CLASSES_ROOT: the
  // extension, the type's name, its open command (and, in the compatible
  // form, print and print-to) running this program, and its icon.
  void RegisterShellFileTypes(BOOL compatible = FALSE);

  afx_msg void OnFileNew();
  afx_msg void OnFileOpen();
  afx_msg void OnFilePrintSetup();
  afx_msg void OnAppExit();

 protected:
  BOOL m_bRunning = FALSE;
  UINT m_nMaxMRU = 0;
  BOOL m_bShellOpen = FALSE;
  int m_nWaitCursorCount = 0;
  std::vector<std::string> m_args;
  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
const char* AfxGetAppName();
// The framework's current resource handle (the language module once set).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
HINSTANCE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type);
// The whole life of the program: argc/argv become the command line, the
// application object's InitInstance and Run go, and the exit code comes
// back. Makes the QApplication when none exists.
int AfxWinMain(int argc, char** argv);
// The framework's state of one module (the program, a library with
// framework code of its own): its instance and the resource handle its
// framework code looks in first. AFX_MANAGE_STATE makes a module's state
// current for the rest of a scope (a library's entry points do it), so
// that its look-ups by id find its own resources first.
struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
};
AFX_MODULE_STATE* AfxGetAppModuleState();
AFX_MODULE_STATE* AfxGetModuleState();
// The state of the module a code address lies in.
AFX_MODULE_STATE* AfxModuleStateOf(const void* address);
namespace zev_afx_detail {
// One copy per module (internal linkage): its address tells the module.
static inline void moduleAnchor() {}
}  // namespace zev_afx_detail
#define AfxGetStaticModuleState() \
  AfxModuleStateOf(reinterpret_cast<const void*>(&zev_afx_detail::moduleAnchor))
class AFX_MAINTAIN_STATE {
 public:
  explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE();
  AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
  AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

 private:
  AFX_MODULE_STATE** slot_;  // the thread's current state, looked up once
  AFX_MODULE_STATE* previous_;
  HINSTANCE previousHandle_;  // as stored, put back as found
  bool entered_;              // false when the state was current already
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE zevAfxStateScope(p)

// The wait cursor: +1 begins, -1 ends, 0 restores it after a dialog.
void AfxDoWaitCursor(int code);
// The application's PreTranslateMessage for loops of the framework's own.
BOOL AfxPreTranslateMessage(MSG* msg);
