// CFrameWnd: creation from a resource id, the active view, command routing,
// menus' update handlers, the prompt line, titles and the layout of the
// control bars.
#include <algorithm>

#include "platform/mfcwin/afxwin.h"

// Create looks at the left edge alone to recognise the default, so the zeros at right and bottom
// are not used as a size.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_ACTIVATE()
  ON_WM_INITMENUPOPUP()
  ON_WM_MENUSELECT()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
  ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
  ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
  ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  // Bars that outlive the frame's window must not point back to it.
  POSITION pos = m_listControlBars.GetHeadPosition();
  while (pos) {
    auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
    if (bar->m_pDockSite == this) bar->m_pDockSite = nullptr;
  }
  m_listControlBars.RemoveAll();
  // A menu attached to a window is destroyed with it by Windows. The default menu can be detached,
  // after OnUpdateFrameMenu has put another in its place, and then it is released here; IsMenu
  // filters out a handle that is already gone.
  if (m_hMenuDefault && IsMenu(m_hMenuDefault) && !m_hWnd) ::DestroyMenu(m_hMenuDefault);
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    AfxRegisterFrameworkClasses();
    cs.lpszClass = AfxFrameOrView;
  }
  // The framework's own bits live in the frame, not in the window.
  // (The other FWS_ bits share their values with window styles: they are
  // set in m_dwStyleFrame directly.)
  m_dwStyleFrame |= static_cast<DWORD>(cs.style) & FWS_ADDTOTITLE;
  // The bit must not reach Windows as a window style, so it is cleared once the frame has its
  // copy.
  cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
  return TRUE;
}

// The frame owns itself, so it must be allocated with new, and nobody may touch it after its
// window is gone.
void CFrameWnd::PostNcDestroy() { delete this; }

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                       LPCTSTR menuName, DWORD exStyle, CCreateContext* context) {
  HMENU menu = nullptr;
  if (menuName) {
    HINSTANCE module = AfxFindResourceHandle(menuName, RT_MENU);
    menu = ::LoadMenu(module, menuName);
    if (!menu) {
      // No window exists yet whose end would delete the frame, so it is done by hand. After this
      // failure the caller's pointer is dead and must be neither used nor deleted.
      PostNcDestroy();
      return FALSE;
    }
  }
  m_strTitle = windowName ? windowName : "";
  const int x = rect.left, y = rect.top;
  // Windows wants a size here, not the far corner: a rect of (10, 20, 210, 120) gives x 10, y 20,
  // width 200 and height 100. A default left edge makes both sizes default too, since subtracting
  // from CW_USEDEFAULT would give nonsense.
  const int cx = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
  const int cy = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
  if (!CreateEx(exStyle, className, windowName, style, x, y, cx, cy, parent ? parent->m_hWnd : nullptr, menu,
                context)) {
    // The menu has no window to own it when creation fails. The handle is a local, so this does
    // not depend on the frame object.
    if (menu) ::DestroyMenu(menu);
    return FALSE;
  }
  if (menu) ::DrawMenuBar(m_hWnd);
  return TRUE;
}

// One resource id serves the help context, the title string, the menu and the accelerators. The
// string is required by nothing: without it the title stays as it was.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD defaultStyle, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = nIDResource;
  CString full;
  if (AfxLoadString(nIDResource, full)) AfxExtractSubString(m_strTitle, full, 0);
  const LPCTSTR res = MAKEINTRESOURCE(nIDResource);
  HINSTANCE menuModule = AfxFindResourceHandle(res, RT_MENU);
  // The menu is looked up beforehand because Create treats a menu name that does not load as a
  // failure and deletes the frame. A frame without a menu resource is allowed, so it passes null
  // instead.
  const bool hasMenu = platform::res::findResource(menuModule, platform::res::ResName(static_cast<UINT>(platform::res::format::kTypeMenu)),
                                                   platform::res::ResName(nIDResource)).has_value();
  if (!Create(nullptr, m_strTitle, defaultStyle, rectDefault, parent, hasMenu ? res : nullptr, 0, context))
    return FALSE;
  m_hMenuDefault = ::GetMenu(m_hWnd);
  HINSTANCE accelModule = AfxFindResourceHandle(res, RT_ACCELERATOR);
  // A table that is already set is kept, and the destructor frees whichever one is held.
  if (!m_hAccelTable) m_hAccelTable = ::LoadAccelerators(accelModule, res);
  // With a context the initial update is left to InitialUpdateFrame, which sends the same message;
  // sending it here as well would update the views twice.
  if (!context) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  // CreateEx hands the context on as the creation parameter, and this is where it comes back out
  // for OnCreateClient.
  auto* context = static_cast<CCreateContext*>(cs ? cs->lpCreateParams : nullptr);
  return OnCreateHelper(cs, context);
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT cs, CCreateContext* context) {
  // A result of -1 from WM_CREATE makes Windows abandon the window, so a failed base call or a
  // failed view also fails Create.
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (!OnCreateClient(cs, context)) return -1;
  // Posted rather than sent, so it is handled once messages are being pumped. A status bar that a
  // derived class adds after this call still receives the idle text.
  PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  // Without a view class there is nothing to create and that counts as success; a null view is an
  // error only when one was asked for.
  if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (!context || !context->m_pNewViewClass) return nullptr;
  CObject* obj = context->m_pNewViewClass->CreateObject();
  // The runtime class can make any CObject, so the result is checked. An object that is not a
  // window has no window to end its life and is deleted here.
  auto* view = dynamic_cast<CWnd*>(obj);
  if (!view) {
    delete obj;
    return nullptr;
  }
  // A view deletes itself when its window goes (also when it fails).
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, id, context)) return nullptr;
  // Once the view fills the frame, the frame gives up its own sunken edge. SWP_FRAMECHANGED makes
  // Windows work out the non-client area again, without which the old border would stay.
  if (GetExStyle() & WS_EX_CLIENTEDGE) ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
  return view;
}

void CFrameWnd::OnDestroy() {
  // Child windows are destroyed after their parent's WM_DESTROY, so the pointer is dropped first
  // and no later routing or focus change can reach a dying view.
  m_pViewActive = nullptr;
  // Bars go with the window; they no longer belong to this frame's layout.
  for (auto& side : m_dockRows) side.clear();
  Default();
}

void CFrameWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  // The document can refuse, for example when the user cancels a save, and the frame then stays
  // open with nothing changed.
  if (doc && !doc->CanCloseFrame(this)) return;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // The main window closes the application: every document first.
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    if (!::IsWindow(m_hWnd)) return;
  }
  if (doc) doc->PreCloseFrame(this);
  DestroyWindow();
}

void CFrameWnd::OnSize(UINT type, int, int) {
  Default();
  // A minimised frame has no useful client area; laying out then would squeeze the bars and the
  // view to nothing.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd*) {
  // The frame itself has no use for the keyboard, so the focus moves on to the active view if that
  // still has a window.
  if (m_pViewActive && m_pViewActive->m_hWnd)
    m_pViewActive->SetFocus();
  else
    Default();
}

void CFrameWnd::OnActivate(UINT state, CWnd*, BOOL minimized) {
  Default();
  if (state != WA_INACTIVE && !minimized) {
    if (CView* v = GetActiveView()) v->OnActivateFrame(state, this);
  }
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* dc) {
  // What the bars and the view leave uncovered (the docking rows' ends) is
  // in the bars' colour.
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  // TRUE tells Windows that the background is done, which keeps it from painting the class brush
  // over it.
  return TRUE;
}

// ----- The active view and document --------------------------------------------------

CDocument* CFrameWnd::GetActiveDocument() {
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = m_pViewActive;
  if (view == old) return;
  // The pointer is empty while the old view is told, so a nested SetActiveView made from its
  // handler can be recognised on return. That later choice wins, and the view passed to this call
  // is then neither stored nor notified.
  m_pViewActive = nullptr;
  if (notify && old && old->m_hWnd) old->OnActivateView(FALSE, view, old);
  if (m_pViewActive) return;  // the old view chose another
  m_pViewActive = view;
  if (notify && view && view->m_hWnd) view->OnActivateView(TRUE, view, old);
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  // With -1 the command is worked out here: a hidden frame is shown, an iconic one restored. A
  // frame that is visible and not iconic keeps -1, so it is neither shown again nor raised.
  if (cmdShow == -1) {
    if (!IsWindowVisible()) cmdShow = SW_SHOWNORMAL;
    else if (IsIconic()) cmdShow = SW_RESTORE;
  }
  if (cmdShow != -1) {
    ShowWindow(cmdShow);
    BringWindowToTop();
  }
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  CView* view = nullptr;
  if (!GetActiveView()) {
    // The first pane, also inside a splitter that holds the first pane.
    CWnd* w = AfxGetDescendantWindow(m_hWnd, static_cast<int>(AFX_IDW_PANE_FIRST), TRUE);
    if (w && w->IsKindOf(RUNTIME_CLASS(CView))) {
      view = static_cast<CView*>(w);
      // The view is only recorded, without notice, because it has not had its initial update yet.
      // It is told of its activation further down, once the frame is on screen.
      SetActiveView(view, FALSE);
    }
  }
  if (makeVisible) {
    // The order matters: the views load their content first, then the frame appears, so nothing is
    // shown before it has been filled.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (view) view->OnActivateFrame(WA_INACTIVE, this);
    ActivateFrame(-1);
    // The update and the showing both run handlers that may have destroyed the view's window, so
    // it is checked again.
    if (view && ::IsWindow(view->m_hWnd)) view->OnActivateView(TRUE, view, view);
  }
  if (doc) doc->UpdateFrameCounts();
  OnUpdateFrameTitle(TRUE);
}

// ----- Routing ------------------------------------------------------------------------

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // Commands go to the active view, then to this frame, then to the application, and the first
  // that returns TRUE ends the search. A view whose window is gone is passed over.
  if (CView* view = GetActiveView(); view && view->m_hWnd && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // A child frame leaves the rest to the frame it lives in.
  if (GetParentFrame()) return FALSE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    HACCEL accel = GetDefaultAccelerator();
    // A nonzero result means the key has already been turned into a command. Returning TRUE stops
    // it from being dispatched a second time as ordinary input.
    if (accel && ::TranslateAccelerator(m_hWnd, accel, msg)) return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

void CFrameWnd::OnInitMenuPopup(CMenu* menu, UINT, BOOL sysMenu) {
  // The window menu belongs to Windows, and its items are not commands of this program.
  if (sysMenu || !menu) return;
  CCmdUI state;
  state.m_pMenu = menu;
  state.m_nIndexMax = menu->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = menu->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (state.m_nID == 0) continue;  // a separator
    if (state.m_nID == 0xFFFFFFFF) {
      // A pop-up: enabled as its first command is.
      CMenu* sub = menu->GetSubMenu(static_cast<int>(state.m_nIndex));
      if (!sub) continue;
      // A pop-up has no id of its own, so it borrows that of its first item. If that is a
      // separator or another pop-up there is nothing to ask about, and the pop-up keeps its state.
      state.m_nID = sub->GetMenuItemID(0);
      if (state.m_nID == 0 || state.m_nID == 0xFFFFFFFF) continue;
      state.m_pSubMenu = sub;
      // FALSE keeps the pop-up from being greyed just because nobody handles the update of its
      // first command.
      state.DoUpdate(this, FALSE);
    } else {
      state.m_pSubMenu = nullptr;
      // An item without a handler is greyed only if the frame asks for it through
      // m_bAutoMenuEnable, and ids from 0xF000 up are exempt.
      state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    }
    // A handler may have removed or added items.
    const UINT count = menu->GetMenuItemCount();
    if (count < state.m_nIndexMax) {
      state.m_nIndex -= state.m_nIndexMax - count;
      while (state.m_nIndex < count && menu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
        ++state.m_nIndex;
    }
    // The end of the loop follows the real count, so items that a handler has added behind the
    // current one get their update in the same pass.
    state.m_nIndexMax = count;
  }
}

void CFrameWnd::OnMenuSelect(UINT id, UINT flags, HMENU sysMenu) {
  // Windows reports a closed menu by this pair, flags of 0xFFFF and a null handle. Both must be
  // tested, before the flag bits below, since 0xFFFF would pass for a separator.
  if (flags == 0xFFFF && sysMenu == nullptr) {
    SetMessageText(AFX_IDS_IDLEMESSAGE);  // the menu closed
    return;
  }
  // For a pop-up the id is a position in the menu, not a command, so looking up a string by it
  // would show an unrelated prompt.
  if (flags & (MF_SEPARATOR | MF_POPUP)) return;
  SetMessageText(id);
}

// ----- Prompts and titles --------------------------------------------------------------

void CFrameWnd::GetMessageString(UINT id, CString& message) const {
  // The resource string can hold several parts and the first is the prompt. An id without a string
  // empties the message, so the previous prompt does not linger.
  CString full;
  if (AfxLoadString(id, full))
    AfxExtractSubString(message, full, 0);
  else
    message.Empty();
}

CWnd* CFrameWnd::GetMessageBar() {
  // The status bar of this frame, or of the frame this one lives in.
  CWnd* bar = GetDlgItem(static_cast<int>(AFX_IDW_STATUS_BAR));
  // The search climbs from frame to parent frame and ends with null at a frame that has neither a
  // bar nor a parent.
  if (!bar)
    if (CFrameWnd* parent = GetParentFrame()) return parent->GetMessageBar();
  return bar;
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  CWnd* bar = GetMessageBar();
  if (!bar) return 0;
  CString text;
  // A text pointer takes precedence over an id. When both are zero the text stays empty and the
  // prompt is cleared.
  if (lParam)
    text = reinterpret_cast<LPCTSTR>(lParam);
  else if (wParam)
    GetMessageString(static_cast<UINT>(wParam), text);
  // A real status bar shows the prompt in pane 0. Any other window under the status bar's id takes
  // it as its window text.
  if (auto* status = dynamic_cast<CStatusBar*>(CWnd::FromHandlePermanent(bar->m_hWnd)))
    status->SetPaneText(0, text);
  else
    bar->SetWindowText(text);
  return 0;
}

// Sent, not posted: the pointer travels in the message, and the caller's text need only live until
// this returns.
void CFrameWnd::SetMessageText(LPCTSTR text) { SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text)); }
void CFrameWnd::SetMessageText(UINT id) { SendMessage(WM_SETMESSAGESTRING, id, 0); }

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  // Frames without this bit manage their own caption, so it is left alone.
  if (!(m_dwStyleFrame & FWS_ADDTOTITLE)) return;
  CDocument* doc = GetActiveDocument();
  if (addToTitle && doc)
    UpdateFrameTitleForDocument(doc->GetTitle());
  else
    UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR docName) {
  CString title;
  if (!docName || !*docName) {
    title = m_strTitle;
  } else {
    CString doc(docName);
    // With m_strTitle "App", document "Notes" and m_nWindow 2, the result is "Notes:2 - App" under
    // FWS_PREFIXTITLE and "App - Notes:2" otherwise. At 0 or below no number is added.
    if (m_nWindow > 0) doc.AppendFormat(":%d", m_nWindow);
    if (m_dwStyleFrame & FWS_PREFIXTITLE)
      title = doc + " - " + m_strTitle;
    else
      title = m_strTitle.IsEmpty() ? doc : m_strTitle + " - " + doc;
  }
  CString now;
  GetWindowText(now);
  // Setting the same text again would repaint the caption for nothing, and this can run from the
  // idle update.
  if (now != title) SetWindowText(title);
}

void CFrameWnd::OnUpdateFrameMenu(HMENU alternate) {
  // SetMenu does not destroy the menu it replaces, so the default stays valid while an alternate
  // is shown and can be put back by passing null.
  HMENU menu = alternate ? alternate : m_hMenuDefault;
  if (menu && ::GetMenu(m_hWnd) != menu) {
    ::SetMenu(m_hWnd, menu);
    ::DrawMenuBar(m_hWnd);
  }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  const UINT flags = m_nIdleFlags;
  // Cleared before the work starts: a request made by one of the calls below then survives for the
  // next idle pass instead of being wiped.
  m_nIdleFlags = 0;
  if (flags & idleMenu) OnUpdateFrameMenu(nullptr);
  if (flags & idleTitle) OnUpdateFrameTitle(TRUE);
  if (flags & idleLayout) RecalcLayout((flags & idleNotify) != 0);
  return 0;
}

// Requests add up until the next WM_IDLEUPDATECMDUI, so several bars changed in a row cost one
// layout.
void CFrameWnd::DelayRecalcLayout(BOOL notify) { m_nIdleFlags |= idleLayout | (notify ? idleNotify : 0); }

// ----- Bar commands -----------------------------------------------------------------------

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui) {
  CControlBar* bar = GetControlBar(ui->m_nID);
  if (!bar) {
    // The id names no bar of this frame, so another handler further along the route gets its
    // chance.
    ui->ContinueRouting();
    return;
  }
  ui->SetCheck(bar->IsVisible() ? 1 : 0);
}

BOOL CFrameWnd::OnBarCheck(UINT id) {
  CControlBar* bar = GetControlBar(id);
  // FALSE likewise lets the command go on to other handlers.
  if (!bar) return FALSE;
  ShowControlBar(bar, !bar->IsVisible(), FALSE);
  return TRUE;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) {
  const int key = ui->m_nID == ID_INDICATOR_CAPS ? VK_CAPITAL : ui->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK : VK_SCROLL;
  // The low bit of GetKeyState is the toggle state, the lamp on the keyboard; whether the key is
  // held down sits in the high bit and is ignored.
  ui->Enable((::GetKeyState(key) & 1) != 0);
}

// ----- Control bars and docking ----------------------------------------------------------------

void CFrameWnd::AddControlBar(CControlBar* bar) {
  // Adding twice is harmless. That matters because DockControlBar adds the bar on each call.
  if (!bar || m_listControlBars.Find(bar)) return;
  m_listControlBars.AddTail(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) {
  if (POSITION pos = m_listControlBars.Find(bar)) m_listControlBars.RemoveAt(pos);
  // The dock rows hold raw pointers too, so a bar that left only the list would still be visited
  // by the next layout.
  Undock(bar);
}

CControlBar* CFrameWnd::GetControlBar(UINT id) {
  POSITION pos = m_listControlBars.GetHeadPosition();
  while (pos) {
    auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
    // A bar without a window has no control id to compare and is skipped.
    if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == id) return bar;
  }
  return nullptr;
}

void CFrameWnd::EnableDocking(DWORD dockStyle) { m_dwDockStyle |= dockStyle & CBRS_ALIGN_ANY; }

namespace {
// The index into these two tables is the side number used throughout: 0 top, 1 bottom, 2 left, 3
// right. m_dockRows, m_dockArea, the tests for side < 2 and the "Side" value in saved profiles
// rely on this order, so it must not change.
constexpr DWORD kSideAlign[4] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};
constexpr UINT kSideId[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};
}  // namespace

// A side counts only if both agree: a bar that allows top and left in a frame that allows top and
// bottom can dock at the top alone.
DWORD CFrameWnd::CanDock(CControlBar* bar) const { return bar ? (bar->m_dwDockStyle & m_dwDockStyle) : 0; }

void CFrameWnd::Undock(CControlBar* bar) {
  for (auto& side : m_dockRows) {
    for (auto& row : side)
      row.erase(std::remove_if(row.begin(), row.end(), [bar](const DockSlot& s) { return s.bar == bar; }), row.end());
    // Empty rows are dropped at once, so row indices taken before this call may no longer fit. A
    // bar that is not docked changes nothing.
    side.erase(std::remove_if(side.begin(), side.end(), [](const std::vector<DockSlot>& r) { return r.empty(); }),
               side.end());
  }
}

void CFrameWnd::DockAt(CControlBar* bar, int side, const CPoint* where) {
  // The bar leaves its old place first, so it is in one row at most, also when it moves within the
  // same side. The rows must be read after this, as it can remove one.
  Undock(bar);
  bar->m_pDockSite = this;
  bar->SetBarStyle((bar->m_dwStyle & ~CBRS_ALIGN_ANY) | kSideAlign[side]);
  auto& rows = m_dockRows[side];
  const bool horz = side < 2;
  if (!where || rows.empty()) {
    // Without a point the bar gets a new row behind the others and starts at 0; with one, on an
    // empty side, its coordinate along the side is kept.
    rows.push_back({DockSlot{bar, where ? (horz ? where->x : where->y) : 0}});
    return;
  }
  // The row the point falls in (by the rows of the last layout), else a new
  // row after the last one the point lies beyond.
  const CRect& area = m_dockArea[side];
  const int across = horz ? where->y : where->x;
  int edge = horz ? area.top : area.left;
  size_t target = rows.size();
  bool insertNew = true;
  // Take a top area starting at 0 with rows 26 and 30 thick. A point at y 40 is past the first row
  // and below 56, so it joins the second; y 70 passes both and leaves the defaults, a new row at
  // the end.
  for (size_t i = 0; i < rows.size(); ++i) {
    int thick = 0;
    for (const DockSlot& s : rows[i]) {
      CRect r;
      if (s.bar->m_hWnd) s.bar->GetWindowRect(&r);
      thick = std::max<int>(thick, horz ? r.Height() : r.Width());
    }
    // This can hold for the first row only, since each later one is reached with the point at or
    // beyond its edge.
    if (across < edge) {
      target = i;
      insertNew = true;
      break;
    }
    if (across < edge + thick) {
      target = i;
      insertNew = false;
      break;
    }
    edge += thick;
  }
  const int along = horz ? where->x : where->y;
  if (insertNew) {
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(target), {DockSlot{bar, along}});
    return;
  }
  auto& row = rows[target];
  // The bar goes before the first slot that starts further along, after any with the same
  // position. With slots at 0, 100 and 200, a bar at 100 lands between the last two, which keeps
  // the row in order for LayoutSide.
  auto it = std::find_if(row.begin(), row.end(), [along](const DockSlot& s) { return s.pos > along; });
  row.insert(it, DockSlot{bar, along});
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, LPCRECT rect) {
  if (!bar || !bar->m_hWnd) return;
  AddControlBar(bar);
  int side = -1;
  for (int i = 0; i < 4; ++i)
    if (dockBarId == kSideId[i]) side = i;
  const DWORD can = CanDock(bar);
  // Reached when the id names none of the four dock bars, as 0 does.
  if (side < 0) {
    // The side the bar is aligned to, else the first it may dock at.
    for (int i = 0; i < 4 && side < 0; ++i)
      if ((bar->m_dwStyle & CBRS_ALIGN_ANY) == kSideAlign[i] && (can & kSideAlign[i])) side = i;
    for (int i = 0; i < 4 && side < 0; ++i)
      if (can & kSideAlign[i]) side = i;
  }
  if (side < 0) return;  // docking was not enabled for it
  if (rect) {
    CPoint p(rect->left, rect->top);
    // The rectangle comes in screen coordinates, while the dock areas are in client coordinates.
    // Its top left corner is all that is used.
    ScreenToClient(&p);
    DockAt(bar, side, &p);
  } else {
    DockAt(bar, side, nullptr);
  }
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
  if (!bar || !bar->m_hWnd) return;
  bar->SetWindowPos(nullptr, 0, 0, 0, 0,
                    SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  // A hidden bar keeps its slot in the dock rows, so showing it again brings it back to the same
  // place. With delay the space is redistributed at the next idle update.
  if (delay)
    DelayRecalcLayout();
  else
    RecalcLayout();
}

void CFrameWnd::LayoutSide(int side, CRect& rest, bool commit) {
  const bool horz = side < 2;
  CRect area = rest;
  int used = 0;
  const DWORD mode = horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK;
  std::vector<std::pair<CControlBar*, CRect>> placed;
  for (auto& row : m_dockRows[side]) {
    int thick = 0;
    std::vector<std::pair<CControlBar*, CSize>> sizes;
    for (DockSlot& s : row) {
      // Hidden bars take no space but stay in the row.
      if (!s.bar->m_hWnd || !s.bar->IsVisible()) continue;
      const CSize size = (s.bar->m_dwStyle & CBRS_SIZE_DYNAMIC) ? s.bar->CalcDynamicLayout(-1, mode)
                                                                 : s.bar->CalcFixedLayout(FALSE, horz);
      sizes.emplace_back(s.bar, size);
      thick = std::max<int>(thick, horz ? size.cy : size.cx);
    }
    // A row whose bars are all hidden gets no thickness.
    if (sizes.empty()) continue;
    int cursor = horz ? rest.left : rest.top;
    for (auto& [bar, size] : sizes) {
      const auto slot = std::find_if(row.begin(), row.end(), [b = bar](const DockSlot& s) { return s.bar == b; });
      // A bar starts at its wanted position unless the one before reaches further: with wanted
      // positions 0 and 50 and widths 80 and 60, they lie at 0 to 80 and 80 to 140. The slot keeps
      // its 50, so the bar moves back when room returns.
      int at = std::max(cursor, slot->pos);
      CRect r;
      if (horz) {
        // Bottom rows stack upwards from the edge: with rest.bottom at 400 and rows 26 and 30
        // thick, they start at 374 and 344. Each bar is stretched to the thickness of its row.
        const int y = side == 0 ? rest.top + used : rest.bottom - used - thick;
        r.SetRect(at, y, at + size.cx, y + thick);
        cursor = r.right;
      } else {
        const int x = side == 2 ? rest.left + used : rest.right - used - thick;
        r.SetRect(x, at, x + thick, at + size.cy);
        cursor = r.bottom;
      }
      placed.emplace_back(bar, r);
    }
    used += thick;
  }
  // The side's strip is cut from the remaining space, so the next side starts where this one ends.
  // A side without visible bars keeps a strip of zero thickness.
  switch (side) {
    case 0: area.bottom = area.top + used; rest.top += used; break;
    case 1: area.top = area.bottom - used; rest.bottom -= used; break;
    case 2: area.right = area.left + used; rest.left += used; break;
    default: area.left = area.right - used; rest.right -= used; break;
  }
  // Stored even without commit; DockAt uses it to find the row under a point.
  m_dockArea[side] = area;
  if (!commit) return;
  for (auto& [bar, r] : placed)
    ::SetWindowPos(bar->m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWnd::RecalcLayout(BOOL) {
  // Moving bars and the view can trigger handlers that ask for a layout again, and the flag turns
  // those nested calls away.
  if (m_bInRecalcLayout || !m_hWnd) return;
  m_bInRecalcLayout = TRUE;
  CRect rest;
  GetClientRect(&rest);
  // Bars that are not docked (the status bar) take their edge first.
  POSITION pos = m_listControlBars.GetHeadPosition();
  std::vector<CControlBar*> free;
  while (pos) {
    auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
    bool docked = false;
    for (auto& side : m_dockRows)
      for (auto& row : side)
        for (auto& s : row) docked = docked || s.bar == bar;
    // Bars with another parent are laid out elsewhere, so they must not take space from this
    // client area.
    if (!docked && bar->m_hWnd && ::GetParent(bar->m_hWnd) == m_hWnd) free.push_back(bar);
  }
  for (CControlBar* bar : free) {
    AFX_SIZEPARENTPARAMS p{};
    p.rect = rest;
    p.bStretch = TRUE;
    bar->SendMessage(WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&p));
    // Each bar cuts its strip out of the rectangle it is given and the remainder goes to the next,
    // so the order in the list decides which bar lies outermost.
    rest = p.rect;
  }
  CRect before[4];
  for (int side = 0; side < 4; ++side) before[side] = m_dockArea[side];
  // Top and bottom come first and span the full width; left and right then share the height
  // between them. Changing the order would change who owns the corners.
  for (int side = 0; side < 4; ++side) LayoutSide(side, rest, true);
  for (int side = 0; side < 4; ++side)
    if (!EqualRect(&before[side], &m_dockArea[side])) {
      // The old strip is repainted as well as the new one, otherwise a bar that moved away would
      // leave its image behind.
      InvalidateRect(&before[side]);
      InvalidateRect(&m_dockArea[side]);
    }
  // The view (or the MDI client) takes what is left.
  if (CWnd* pane = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST))) {
    // In a very small window the bars can take more than there is, and the view must not get a
    // negative size.
    if (rest.right < rest.left) rest.right = rest.left;
    if (rest.bottom < rest.top) rest.bottom = rest.top;
    pane->SetWindowPos(nullptr, rest.left, rest.top, rest.Width(), rest.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_bInRecalcLayout = FALSE;
}

// ----- Bar state -----------------------------------------------------------------------

void CFrameWnd::SaveBarState(LPCTSTR profileName) const {
  CWinApp* app = AfxGetApp();
  if (!app || !profileName) return;
  const CString base(profileName);
  int n = 0;
  POSITION pos = m_listControlBars.GetHeadPosition();
  while (pos) {
    auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
    if (!bar->m_hWnd) continue;
    // A bar found in no row is saved with side -1, which LoadBarState accepts as not docked.
    int side = -1, row = 0, place = 0;
    for (int s = 0; s < 4; ++s)
      for (size_t r = 0; r < m_dockRows[s].size(); ++r)
        for (const DockSlot& slot : m_dockRows[s][r])
          if (slot.bar == bar) {
            side = s;
            row = static_cast<int>(r);
            place = slot.pos;
          }
    CString section;
    // The number grows only for bars that are written, so sections run without gaps: a profile
    // name "Main" gives "Main-Bar0", "Main-Bar1" and so on.
    section.Format("%s-Bar%d", static_cast<const char*>(base), n++);
    app->WriteProfileInt(section, "BarID", bar->GetDlgCtrlID());
    app->WriteProfileInt(section, "Visible", bar->IsVisible() ? 1 : 0);
    app->WriteProfileInt(section, "Side", side);
    app->WriteProfileInt(section, "Row", row);
    app->WriteProfileInt(section, "Position", place);
  }
  CString summary;
  summary.Format("%s-Summary", static_cast<const char*>(base));
  // Loading reads this many sections, so leftovers with higher numbers from an earlier save are
  // ignored.
  app->WriteProfileInt(summary, "Bars", n);
}

void CFrameWnd::LoadBarState(LPCTSTR profileName) {
  CWinApp* app = AfxGetApp();
  if (!app || !profileName) return;
  const CString base(profileName);
  CString summary;
  summary.Format("%s-Summary", static_cast<const char*>(base));
  // A missing summary yields -1 and ends the load with the present layout untouched. The bars must
  // already have windows by now, as they are matched by control id.
  const int n = static_cast<int>(app->GetProfileInt(summary, "Bars", -1));
  if (n < 0 || n > 256) return;  // none saved, or not ours
  struct Saved {
    CControlBar* bar;
    int visible, side, row, pos;
  };
  std::vector<Saved> saved;
  for (int i = 0; i < n; ++i) {
    CString section;
    section.Format("%s-Bar%d", static_cast<const char*>(base), i);
    const int id = static_cast<int>(app->GetProfileInt(section, "BarID", 0));
    CControlBar* bar = id > 0 ? GetControlBar(static_cast<UINT>(id)) : nullptr;
    if (!bar) continue;  // a bar this frame does not have
    // The default of -2 for a missing side lies outside the accepted range, so an incomplete
    // section is dropped below.
    Saved s{bar, static_cast<int>(app->GetProfileInt(section, "Visible", 1)),
            static_cast<int>(app->GetProfileInt(section, "Side", -2)), static_cast<int>(app->GetProfileInt(section, "Row", 0)),
            static_cast<int>(app->GetProfileInt(section, "Position", 0))};
    // The limit on the row also bounds how many rows the loop further down may add for one bad
    // value.
    if (s.side < -1 || s.side > 3 || s.row < 0 || s.row > 64 || s.pos < -32768 || s.pos > 32767 || s.visible < 0 ||
        s.visible > 1)
      continue;  // damaged: the bar stays as it is
    saved.push_back(s);
  }
  // Rows in the saved order, bars in each row by position.
  std::sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) {
    // Slots are appended in this order, so each row needs its bars sorted by position beforehand.
    return a.side != b.side ? a.side < b.side : a.row != b.row ? a.row < b.row : a.pos < b.pos;
  });
  for (const Saved& s : saved) {
    // With side -1, or a side the bar may not dock at now, the docking stays as it is and just the
    // visibility is restored.
    if (s.side >= 0 && (CanDock(s.bar) & kSideAlign[s.side])) {
      Undock(s.bar);
      s.bar->m_pDockSite = this;
      s.bar->SetBarStyle((s.bar->m_dwStyle & ~CBRS_ALIGN_ANY) | kSideAlign[s.side]);
      auto& rows = m_dockRows[s.side];
      while (static_cast<int>(rows.size()) <= s.row) rows.emplace_back();
      rows[static_cast<size_t>(s.row)].push_back(DockSlot{s.bar, s.pos});
    }
    s.bar->SetWindowPos(nullptr, 0, 0, 0, 0,
                        SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (s.visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
  // Saved row numbers can have gaps, for instance where a bar no longer exists, and the rows added
  // to fill them are removed again before the single layout at the end.
  for (auto& side : m_dockRows)
    side.erase(std::remove_if(side.begin(), side.end(), [](const std::vector<DockSlot>& r) { return r.empty(); }),
               side.end());
  RecalcLayout();
}
