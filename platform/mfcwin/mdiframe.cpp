// CMDIFrameWnd and CMDIChildWnd over the MDI client.
#include "platform/mfcwin/afxwin.h"

// Runs an MDI application's main frame and its child frames on top of the system's MDI client
// window, which keeps the children and decides which one is active. CreateClient makes that
// client, and its handle m_hWndMDIClient is the link: the frame sends WM_MDI messages to it, and a
// child reaches it as its parent window. Commands, menus and titles start at the frame, which asks
// MDIGetActive for the current child and lets it answer first. When the activation moves,
// OnMDIActivate swaps the menu, tells the view and refreshes the title. The client must exist
// before a child is created, since Create fails without it.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
  ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // A class name set by a derived frame is kept. The default goes in before the base call, so that
  // CFrameWnd already sees a class name.
  if (!cs.lpszClass) {
    AfxRegisterFrameworkClasses();
    cs.lpszClass = AfxMDIFrame;
  }
  return CFrameWnd::PreCreateWindow(cs);
}

// The base call creates the window with its menu, so m_hMenuDefault can be read only after it
// succeeds. Both OnUpdateFrameMenu methods fall back on that handle.
BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD defaultStyle, CWnd* parent, CCreateContext* context) {
  if (!CFrameWnd::LoadFrame(nIDResource, defaultStyle, parent, context)) return FALSE;
  // The frame's own menu is the one shown while no child is active.
  m_hMenuDefault = ::GetMenu(m_hWnd);
  return TRUE;
}

// Finds the pop-up in which the client lists the children: the rightmost one that directly holds a
// command from ID_WINDOW_NEW to ID_WINDOW_SPLIT. With File, Edit, Window, Help (n = 4) the scan
// tries 3, then 2, and returns Window. If nothing matches, n - 2 = 2 gives the same place by
// convention. A bar with a single pop-up and no such command gives null.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU bar) {
  if (!bar) return nullptr;
  const int n = GetMenuItemCount(bar);
  for (int i = n - 1; i >= 0; --i) {
    HMENU pop = GetSubMenu(bar, i);
    if (!pop) continue;
    const int items = GetMenuItemCount(pop);
    for (int k = 0; k < items; ++k) {
      const UINT id = GetMenuItemID(pop, k);
      if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_SPLIT) return pop;
    }
  }
  // By convention the one before the last (Help) pop-up.
  if (n >= 2)
    if (HMENU pop = GetSubMenu(bar, n - 2)) return pop;
  return nullptr;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT cs, CCreateContext*) {
  CMenu* windowMenu = nullptr;
  // A frame without a menu still gets its client, just with no pop-up for the list of children.
  if (HMENU bar = ::GetMenu(m_hWnd))
    if (HMENU pop = GetWindowMenuPopup(bar)) windowMenu = CMenu::FromHandle(pop);
  return CreateClient(cs, windowMenu);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu* windowMenu) {
  AfxRegisterMDIClientClass();
  // The client numbers its children's menu commands upward from AFX_IDM_FIRST_MDICHILD. OnCommand
  // tests against the same constant, so the two must stay in step.
  CLIENTCREATESTRUCT ccs{windowMenu ? windowMenu->m_hMenu : nullptr, AFX_IDM_FIRST_MDICHILD};
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES;
  RECT r;
  GetClientRect(&r);
  m_hWndMDIClient = ::CreateWindowEx(WS_EX_CLIENTEDGE, kMdiClientClass, nullptr, style, 0, 0, r.right, r.bottom, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(AFX_IDW_PANE_FIRST)),
                                     AfxGetInstanceHandle(), &ccs);
  return m_hWndMDIClient != nullptr;
}

// The handle is cleared after the base handler has run. From then on MDIGetActive returns null and
// PreTranslateMessage leaves the client out, instead of sending to a window that is gone.
void CMDIFrameWnd::OnDestroy() {
  CFrameWnd::OnDestroy();
  m_hWndMDIClient = nullptr;
}

// A minimized frame has no useful client area, so the last layout is kept until it is restored.
void CMDIFrameWnd::OnSize(UINT type, int, int) {
  // The client's place is the layout's, not the default procedure's.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CMDIFrameWnd::RecalcLayout(BOOL notify) { CFrameWnd::RecalcLayout(notify); }

// DefFrameProc stands in for the ordinary default procedure because it needs the client's handle
// to do the frame's share of the MDI work, such as activating a child picked from the Window menu.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefFrameProc(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

// The client writes the maximized state through the pointer in lParam. Without a client it is set
// to FALSE here, so the caller still reads a defined value. A window that has no permanent object,
// or whose object is not a CMDIChildWnd, comes back as null.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  if (!m_hWndMDIClient) {
    if (maximized) *maximized = FALSE;
    return nullptr;
  }
  HWND h = reinterpret_cast<HWND>(::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
  return dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(h));
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
  if (child) ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}
void CMDIFrameWnd::MDIIconArrange() { ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
void CMDIFrameWnd::MDIMaximize(CWnd* child) {
  if (child) ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}
void CMDIFrameWnd::MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
// The same message as MDINext: a nonzero lParam reverses the direction, and the null wParam means
// starting from the active child.
void CMDIFrameWnd::MDIPrev() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
void CMDIFrameWnd::MDIRestore(CWnd* child) {
  if (child) ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}
// A null argument is passed on as a null handle, which tells WM_MDISETMENU to leave that menu as
// it is. The result is the frame menu that was replaced.
CMenu* CMDIFrameWnd::MDISetMenu(CMenu* frameMenu, CMenu* windowMenu) {
  return CMenu::FromHandle(reinterpret_cast<HMENU>(
      ::SendMessage(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(frameMenu ? frameMenu->m_hMenu : nullptr),
                    reinterpret_cast<LPARAM>(windowMenu ? windowMenu->m_hMenu : nullptr))));
}
void CMDIFrameWnd::MDITile() { ::SendMessage(m_hWndMDIClient, WM_MDITILE, MDITILE_VERTICAL, 0); }
void CMDIFrameWnd::MDITile(int how) { ::SendMessage(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(how), 0); }
void CMDIFrameWnd::MDICascade() { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
void CMDIFrameWnd::MDICascade(int how) { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, static_cast<WPARAM>(how), 0); }

// With no active child the frame itself is the answer, so callers need no null test.
CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* child = MDIGetActive();
  return child ? static_cast<CFrameWnd*>(child) : this;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active child (its view, document and itself) before the frame.
  if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The message maps get the command first, and what they leave over is tested for a child's number.
// lParam is 0 for menus and accelerators but holds a window handle for a control's notification,
// so a control with a high id is not taken for a child. The third child in the list, for example,
// has the id AFX_IDM_FIRST_MDICHILD + 2.
BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CFrameWnd::OnCommand(wParam, lParam)) return TRUE;
  // The Window menu's list of children.
  const UINT id = LOWORD(wParam);
  if (lParam == 0 && id >= AFX_IDM_FIRST_MDICHILD) {
    ::DefFrameProc(m_hWnd, m_hWndMDIClient, WM_COMMAND, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

// The order decides who gets a key. The MDI system keys such as Ctrl+F4 and Ctrl+F6 come first and
// need an active child, then the child may hold back the frame's table, and the frame's own
// accelerators come last. Messages other than keys go straight to the base class.
BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    CMDIChildWnd* active = m_hWndMDIClient ? MDIGetActive() : nullptr;
    if (active && ::TranslateMDISysAccel(m_hWndMDIClient, msg)) return TRUE;
    // An active child that answers no accelerators (a label being typed)
    // keeps the frame's from the key too, so that it reaches the control.
    if (active && !active->GetDefaultAccelerator()) return CWnd::PreTranslateMessage(msg);
    if (m_hAccelTable && ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg)) return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

// Without FWS_ADDTOTITLE the caption is left alone. With it, a null title is passed on when there
// is no active child, no document, or addToTitle is FALSE.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!(m_dwStyleFrame & FWS_ADDTOTITLE)) return;
  CMDIChildWnd* child = MDIGetActive();
  CDocument* doc = child ? child->GetActiveDocument() : nullptr;
  if (addToTitle && doc)
    UpdateFrameTitleForDocument(doc->GetTitle());
  else
    UpdateFrameTitleForDocument(nullptr);
}

// An active child chooses the menu, since it may have one from its template. Otherwise the
// alternate wins over the default.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU alternate) {
  if (CMDIChildWnd* child = MDIGetActive()) {
    child->OnUpdateFrameMenu(TRUE, child, alternate);
    return;
  }
  HMENU menu = alternate ? alternate : m_hMenuDefault;
  // The menu is exchanged through the client, not with SetMenu, so that the list of children moves
  // to the new bar's Window pop-up. The comparison avoids setting a menu that is already there.
  if (menu && ::GetMenu(m_hWnd) != menu)
    ::SendMessage(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                  reinterpret_cast<LPARAM>(GetWindowMenuPopup(menu)));
  ::DrawMenuBar(m_hWnd);
}

// FALSE for an unknown id tells the ON_COMMAND_EX routing that the command was not handled, so the
// search for a handler goes on.
BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id) {
  switch (id) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
    case ID_WINDOW_CASCADE: MDICascade(); break;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
    default: return FALSE;
  }
  return TRUE;
}

// Window commands need a child to act on, so they are grayed while none is active.
void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); }

// Opens another frame on the active child's document through the template that made it. A missing
// child, document or template ends it quietly. The initial update follows creation because the new
// frame starts hidden and is shown by that step.
void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* child = MDIGetActive();
  CDocument* doc = child ? child->GetActiveDocument() : nullptr;
  CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
  if (!tmpl) return;
  if (CFrameWnd* frame = tmpl->CreateNewFrame(doc, child)) tmpl->InitialUpdateFrame(frame, doc);
}

// ----- CMDIChildWnd ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_MDIACTIVATE()
  ON_WM_MOUSEACTIVATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // The style is forced because the window lives inside the client, whatever style the caller
  // passed.
  cs.style |= WS_CHILD;
  return CFrameWnd::PreCreateWindow(cs);
}

// Creates the child by sending WM_MDICREATE to the client instead of calling CreateWindowEx. Each
// failure before that message calls PostNcDestroy by hand, as there is no window whose destruction
// would do it. In MFC that is where a frame deletes itself, so a caller should not use the object
// after FALSE.
BOOL CMDIChildWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                          CCreateContext* context) {
  if (!parent) parent = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (!parent || !parent->m_hWndMDIClient) {
    PostNcDestroy();
    return FALSE;
  }
  AfxRegisterFrameworkClasses();
  CREATESTRUCT cs{};
  cs.style = static_cast<LONG>(style);
  cs.dwExStyle = WS_EX_MDICHILD;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.hwndParent = parent->m_hWndMDIClient;
  cs.x = rect.left;
  cs.y = rect.top;
  // A default rectangle carries CW_USEDEFAULT in left, and subtracting from that marker would give
  // no real size, so the marker is handed on instead. The rectangle 10, 20, 310, 220 gives 300 by
  // 200. Both sizes depend on rect.left alone.
  cs.cx = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
  cs.cy = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = context;
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // WS_MAXIMIZE and WS_VISIBLE are held back here but stay in cs.style, where they are read once
  // the window exists. The context travels in lParam, from which OnCreate takes it.
  MDICREATESTRUCT mcs{cs.lpszClass, cs.lpszName, cs.hInstance, cs.x, cs.y, cs.cx, cs.cy,
                      static_cast<DWORD>(cs.style) & ~(WS_MAXIMIZE | WS_VISIBLE), reinterpret_cast<LPARAM>(context)};
  // Shown (and activated) later by the template's initial update.
  AfxHookWindowCreate(this);
  HWND h = reinterpret_cast<HWND>(::SendMessage(parent->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  // FALSE from the unhook means no window was ever attached to this object, so its cleanup has to
  // be started here. If a window was attached and creation failed later, that window's own
  // destruction does it.
  if (!AfxUnhookWindowCreate()) PostNcDestroy();
  if (!h) return FALSE;
  // Reads the style as PreCreateWindow left it, so a derived class can still change how the child
  // appears. It is shown first and activated after.
  if (cs.style & static_cast<LONG>(WS_VISIBLE)) {
    ::ShowWindow(h, (cs.style & static_cast<LONG>(WS_MAXIMIZE)) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    parent->MDIActivate(this);
  }
  return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD defaultStyle, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = nIDResource;
  CString full;
  // The resource string holds several fields separated by newlines, and field 0 is the window
  // title. If there is no such string, m_strTitle keeps its value.
  if (AfxLoadString(nIDResource, full)) AfxExtractSubString(m_strTitle, full, 0);
  if (context && context->m_pNewDocTemplate)
    if (auto* t = dynamic_cast<CMultiDocTemplate*>(context->m_pNewDocTemplate)) {
      // The template's menu and accelerators; it keeps them.
      m_hMenuShared = t->m_hMenuShared;
      m_hAccelTable = t->m_hAccelTable;
    }
  // A parent that is not a CMDIFrameWnd becomes null here, and Create then tries the main window.
  auto* mdi = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
  return Create(nullptr, m_strTitle, defaultStyle, rectDefault, mdi, context);
}

CMDIChildWnd::~CMDIChildWnd() {
  // The template's table, not the frame's own.
  m_hAccelTable = nullptr;
}

// For an MDI child lpCreateParams points to the MDICREATESTRUCT and not to the caller's value, so
// the context is one step further, in its lParam.
int CMDIChildWnd::OnCreate(LPCREATESTRUCT cs) {
  const auto* mcs = static_cast<const MDICREATESTRUCT*>(cs ? cs->lpCreateParams : nullptr);
  auto* context = mcs ? reinterpret_cast<CCreateContext*>(mcs->lParam) : nullptr;
  return OnCreateHelper(cs, context);
}

// Two steps up: the child's parent is the client, and the client's parent is the frame.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  HWND client = ::GetParent(m_hWnd);
  return client ? dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(::GetParent(client))) : nullptr;
}

void CMDIChildWnd::MDIDestroy() {
  if (HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIActivate() {
  if (HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIMaximize() {
  if (HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIRestore() {
  if (HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// No member is touched after MDIDestroy, because in MFC a frame object may delete itself while its
// window is destroyed. TRUE means there was a window to destroy.
BOOL CMDIChildWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Through the client, so that the next child becomes active.
  MDIDestroy();
  return TRUE;
}

// With cmdShow at -1 the show command is worked out. A hidden child opens maximized if another
// active child is maximized, otherwise normal, and a minimized one is restored. A child already
// visible at normal or full size keeps -1, so it is activated without being shown again.
void CMDIChildWnd::ActivateFrame(int cmdShow) {
  BOOL maximized = FALSE;
  CMDIFrameWnd* frame = GetMDIFrame();
  CMDIChildWnd* active = frame ? frame->MDIGetActive(&maximized) : nullptr;
  if (cmdShow == -1) {
    if (!IsWindowVisible())
      cmdShow = (maximized && active && active != this) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    else if (IsIconic())
      cmdShow = SW_RESTORE;
  }
  if (cmdShow != -1) ShowWindow(cmdShow);
  MDIActivate();
}

HACCEL CMDIChildWnd::GetDefaultAccelerator() {
  if (m_hAccelTable) return m_hAccelTable;
  CMDIFrameWnd* frame = GetMDIFrame();
  return frame ? frame->m_hAccelTable : nullptr;
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* msg) {
  // The child's accelerators act through the MDI frame's routing; the
  // frame's own table comes after, in the frame's PreTranslateMessage.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    const HACCEL accel = GetDefaultAccelerator();
    CMDIFrameWnd* frame = GetMDIFrame();
    // The table is skipped if it is the frame's own, which GetDefaultAccelerator returns as its
    // fallback, so that it is not tried twice. The command goes to the frame's window and comes
    // back to the active child through OnCmdMsg.
    if (accel && frame && accel != frame->m_hAccelTable && ::TranslateAccelerator(frame->m_hWnd, accel, msg))
      return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

// The client relies on DefMDIChildProc for its children's activation, sizing and maximizing, so
// the ordinary default procedure would not do here.
LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefMDIChildProc(m_hWnd, message, wParam, lParam);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  if (addToTitle && (m_dwStyleFrame & FWS_ADDTOTITLE) && doc) {
    CString title = doc->GetTitle();
    // Numbers the windows of one document: a title "Report" with m_nWindow 2 becomes "Report:2". A
    // value of 0 adds nothing.
    if (m_nWindow > 0) title.AppendFormat(":%d", m_nWindow);
    CString now;
    GetWindowText(now);
    // Setting the text only when it differs avoids repainting the caption on each update.
    if (now != title) SetWindowText(title);
  }
  if (CMDIFrameWnd* frame = GetMDIFrame()) frame->OnUpdateFrameTitle(addToTitle);
}

void CMDIChildWnd::OnUpdateFrameMenu(BOOL active, CWnd*, HMENU alternate) {
  CMDIFrameWnd* frame = GetMDIFrame();
  if (!frame || !frame->m_hWndMDIClient) return;
  HMENU menu = alternate;
  // The order of choice is the alternate, then the template's shared menu if the child is active,
  // then the frame's default.
  if (!menu) menu = active && m_hMenuShared ? m_hMenuShared : frame->m_hMenuDefault;
  if (menu && ::GetMenu(frame->m_hWnd) != menu)
    ::SendMessage(frame->m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                  reinterpret_cast<LPARAM>(frame->GetWindowMenuPopup(menu)));
  ::DrawMenuBar(frame->m_hWnd);
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd*) {
  // The last child going away: the frame's own menu and title come back.
  CMDIFrameWnd* frame = GetMDIFrame();
  // Separates a switch between children from the loss of the last one. When A gives way to B, A is
  // told that B is coming and leaves the menu alone, since B sets it in its own call. A null
  // window means nobody follows, so the default menu must return.
  const bool noneLeft = !activate && activateWnd == nullptr;
  if (activate) {
    OnUpdateFrameMenu(TRUE, activateWnd, nullptr);
  } else if (noneLeft && frame) {
    if (frame->m_hMenuDefault && ::GetMenu(frame->m_hWnd) != frame->m_hMenuDefault)
      ::SendMessage(frame->m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(frame->m_hMenuDefault),
                    reinterpret_cast<LPARAM>(frame->GetWindowMenuPopup(frame->m_hMenuDefault)));
    ::DrawMenuBar(frame->m_hWnd);
  }
  if (CView* view = GetActiveView(); view && view->m_hWnd) {
    if (activate)
      view->OnActivateView(TRUE, view, view);
    else
      view->OnActivateView(FALSE, view, view);
  }
  if (frame) {
    // Also asks for a title refresh at idle time, besides the immediate update below.
    frame->m_nIdleFlags |= idleTitle;
    if (noneLeft) frame->UpdateFrameTitleForDocument(nullptr);
    else if (activate) frame->OnUpdateFrameTitle(TRUE);
  }
}

// Goes to the default procedure directly, past the CFrameWnd handler, so that the MDI child
// procedure answers the click.
int CMDIChildWnd::OnMouseActivate(CWnd*, UINT, UINT) {
  return static_cast<int>(Default());
}

void CMDIChildWnd::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
}
