#pragma once
// Command targets and message maps.
//
// A class that handles messages or commands declares a map:
//
//   class CMyView : public CView {
//     ...
//     afx_msg void OnEditCopy();
//     afx_msg void OnUpdateEditCopy(CCmdUI* pCmdUI);
//     afx_msg int OnCreate(LPCREATESTRUCT cs);
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyView, CView)
//     ON_WM_CREATE()
//     ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
//     ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
//   END_MESSAGE_MAP()
//
// A map is a table of entries searched in order, the first match wins, then
// the base class's map. Each entry's handler is called through a small
// function made by its macro, so handlers keep their exact C++ signatures.
#include "platform/mfc/afx.h"
#include "platform/mfcwin/afx_types.h"
#include "platform/mfcwin/win32_notify.h"

#define afx_msg

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;

// Codes of OnCmdMsg: a command, the question whether a command is enabled
// (pExtra: the CCmdUI), and WM_NOTIFY codes as MAKELONG(code, WM_NOTIFY).
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Messages a parent reflects back to the child control that sent them.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// The framework's own messages.
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;  // wParam: disable commands without handler
constexpr UINT WM_INITIALUPDATE = 0x0364;
constexpr UINT WM_SETMESSAGESTRING = 0x0362;  // wParam: string id, or lParam: text
constexpr UINT WM_KICKIDLE = 0x036A;
constexpr UINT WM_SIZEPARENT = 0x0361;  // lParam: AFX_SIZEPARENTPARAMS*
constexpr UINT WM_RECALCPARENT = 0x0368;
constexpr UINT WM_FLOATSTATUS = 0x036D;
constexpr UINT WM_HELPHITTEST = 0x0366;
constexpr UINT WM_COMMANDHELP = 0x0365;


// What a WM_NOTIFY handler gets through OnCmdMsg.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// Filled by OnCmdMsg when it is only asked whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
};

// One call into a handler: the message, or the command and its extra.
struct AFX_CALL {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UINT nID = 0;
  int nCode = 0;
  void* pExtra = nullptr;
  LRESULT result = 0;
};

// The handler's thunk: FALSE lets the search go on (the _EX forms).
using AFX_THUNK = BOOL (*)(CCmdTarget* target, AFX_CALL& call);

enum class AfxEntry : UINT {
  end,
  message,     // a window message: nMessage
  command,     // WM_COMMAND/WM_NOTIFY routed through OnCmdMsg: nCode, ids
  updateUI,    // CN_UPDATE_COMMAND_UI, ids
};

struct AFX_MSGMAP_ENTRY {
  AfxEntry kind;
  UINT nMessage;  // message; for commands WM_COMMAND or WM_NOTIFY (WM_REFLECT_BASE + those when reflected)
  UINT nCode;     // control notification or WM_NOTIFY code
  UINT nID;
  UINT nLastID;
  AFX_THUNK pfn;
  const UINT* pRegistered;  // a registered message's id, read at dispatch
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Looks for a handler of the command in this target's map: calls it, or
  // with pHandlerInfo only reports that it exists. TRUE when handled.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

 protected:
  // The first entry of the maps of this object (own map, then bases) for a
  // window message, or null.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message) const;
  // Calls the entries for a command in map order; TRUE once one handled it.
  BOOL DispatchCommand(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
};

// Tells a command's user-interface elements (a menu item, a tool-bar
// button, a status-bar pane) whether the command is enabled, checked and
// what its text is. A handler that does nothing leaves the element as the
// framework found it; a command without any handler is disabled when the
// element asks for it (menus and bars do).
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1);  // 0 off, 1 on, 2 indeterminate
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCTSTR lpszText);
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Asks the target (and its routing) for the state; with
  // bDisableIfNoHndler a command without a handler is disabled. TRUE when an
  // update handler answered.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;  // item position (menu) or button/pane index
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  CMenu* m_pParentMenu = nullptr;
  CWnd* m_pOther = nullptr;  // the bar or control, when not a menu
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;
};

// ----- Maps -------------------------------------------------------------------

#define DECLARE_MESSAGE_MAP()                  \
 protected:                                    \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }        \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                        \
    using ThisClass [[maybe_unused]] = theClass;                                           \
    using TheBaseClass = baseClass;                                                        \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                   \
  {AfxEntry::end, 0, 0, 0, 0, nullptr, nullptr}                             \
  };                                                                        \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                              \
  }

#define ZEV_AFX_T(expr) [](CCmdTarget* t_, AFX_CALL& c_) -> BOOL { \
    [[maybe_unused]] auto* self_ = static_cast<ThisClass*>(t_);     \
    [[maybe_unused]] WPARAM w_ = c_.wParam;                        \
    [[maybe_unused]] LPARAM l_ = c_.lParam;                        \
    expr;                                                          \
  }

// Commands (menus, accelerators, buttons; WM_COMMAND with a code of 0).
#define ON_COMMAND(id, fn) \
  {AfxEntry::command, WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), ZEV_AFX_T(self_->fn(); return TRUE), nullptr},
// The handler answers TRUE when it handled the command, FALSE to go on routing.
#define ON_COMMAND_EX(id, fn) \
  {AfxEntry::command, WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), ZEV_AFX_T(return self_->fn(c_.nID)), nullptr},
#define ON_COMMAND_RANGE(first, last, fn) \
  {AfxEntry::command, WM_COMMAND, 0, static_cast<UINT>(first), static_cast<UINT>(last), ZEV_AFX_T(self_->fn(c_.nID); return TRUE), nullptr},
#define ON_COMMAND_EX_RANGE(first, last, fn) \
  {AfxEntry::command, WM_COMMAND, 0, static_cast<UINT>(first), static_cast<UINT>(last), ZEV_AFX_T(return self_->fn(c_.nID)), nullptr},
#define ON_UPDATE_COMMAND_UI(id, fn) \
  {AfxEntry::updateUI, WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(id), \
   ZEV_AFX_T(self_->fn(static_cast<CCmdUI*>(c_.pExtra)); return TRUE), nullptr},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) \
  {AfxEntry::updateUI, WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(first), static_cast<UINT>(last), \
   ZEV_AFX_T(self_->fn(static_cast<CCmdUI*>(c_.pExtra)); return TRUE), nullptr},

// Control notifications that come as WM_COMMAND (BN_CLICKED, EN_CHANGE ...).
#define ON_CONTROL(code, id, fn) \
  {AfxEntry::command, WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), ZEV_AFX_T(self_->fn(); return TRUE), nullptr},
#define ON_CONTROL_RANGE(code, first, last, fn) \
  {AfxEntry::command, WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), ZEV_AFX_T(self_->fn(c_.nID); return TRUE), nullptr},
// The same notification reflected to the control that sent it.
#define ON_CONTROL_REFLECT(code, fn) \
  {AfxEntry::command, WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, ZEV_AFX_T(self_->fn(); return TRUE), nullptr},
#define ON_CONTROL_REFLECT_EX(code, fn) \
  {AfxEntry::command, WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, ZEV_AFX_T(return self_->fn()), nullptr},

// WM_NOTIFY: fn(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, fn) \
  {AfxEntry::command, WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   ZEV_AFX_T(auto* n_ = static_cast<AFX_NOTIFY*>(c_.pExtra); self_->fn(n_->pNMHDR, n_->pResult); return TRUE), nullptr},
#define ON_NOTIFY_RANGE(code, first, last, fn) \
  {AfxEntry::command, WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), \
   ZEV_AFX_T(auto* n_ = static_cast<AFX_NOTIFY*>(c_.pExtra); self_->fn(c_.nID, n_->pNMHDR, n_->pResult); return TRUE), nullptr},
#define ON_NOTIFY_EX(code, id, fn) \
  {AfxEntry::command, WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   ZEV_AFX_T(auto* n_ = static_cast<AFX_NOTIFY*>(c_.pExtra); return self_->fn(c_.nID, n_->pNMHDR, n_->pResult)), nullptr},
#define ON_NOTIFY_REFLECT(code, fn) \
  {AfxEntry::command, WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, \
   ZEV_AFX_T(auto* n_ = static_cast<AFX_NOTIFY*>(c_.pExtra); self_->fn(n_->pNMHDR, n_->pResult); return TRUE), nullptr},

// Any window message: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(msg_, fn) \
  {AfxEntry::message, static_cast<UINT>(msg_), 0, 0, 0, ZEV_AFX_T(c_.result = self_->fn(w_, l_); return TRUE), nullptr},
// A message whose id RegisterWindowMessage gave: `idVar` is a UINT variable.
#define ON_REGISTERED_MESSAGE(idVar, fn) \
  {AfxEntry::message, 0, 0, 0, 0, ZEV_AFX_T(c_.result = self_->fn(w_, l_); return TRUE), &(idVar)},
// A thread message posted to the application: void fn(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(msg_, fn) \
  {AfxEntry::message, static_cast<UINT>(msg_), 0, 0, 0, ZEV_AFX_T(self_->fn(w_, l_); return TRUE), nullptr},

#include "platform/mfcwin/afx_msgmap_wm.h"
