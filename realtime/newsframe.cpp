// The news window's frame and its three views.
#include "realtime/newsframe.h"

#include "platform/win32/profile.h"
#include "realtime/workspace.h"
#include "rt/rtserver.h"
#include "shell/app_dirs.h"
#include "shell/windows/ole_register.h"

namespace {

constexpr UINT kIdPreview = 57609;
constexpr UINT kCmdEditItem = CRealTimeNewsDoc::kCmdEditItem;

// State for the whole run: done means that registering was attempted, count how often it
// succeeded.
struct Registration {
  bool done = false;
  int count = 0;
};
Registration& registration() {
  static Registration r;
  return r;
}

}  // namespace

// ----- What the panes share ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNewsPaneView, CView)
  ON_WM_CREATE()
  ON_WM_ERASEBKGND()
  ON_COMMAND(kIdPreview, OnPrintPreview)
END_MESSAGE_MAP()

CRealTimeNewsDoc* CNewsPaneView::GetNewsDocument() const { return dynamic_cast<CRealTimeNewsDoc*>(GetDocument()); }

int CNewsPaneView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  // CNewsMDI::OnDestroy sets this pointer back to null before the panes are destroyed.
  m_pNewsDoc = GetNewsDocument();
  return 0;
}

void CNewsPaneView::PlaceControl(CWnd& control, int cx, int cy) {
  // A size message can arrive before the control has a window; it is then ignored.
  if (control.m_hWnd) control.MoveWindow(0, 0, cx, cy);
}

BOOL CNewsPaneView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

void CNewsPaneView::OnPrint(CDC* dc, CPrintInfo* info) {
  CRealTimeNewsDoc* doc = GetNewsDocument();
  if (!doc || !dc || !info) return;
  // This runs for each printed page. PaginateStory must come first, because it fills m_pageStarts,
  // from which PrintStoryPage takes the start of its page. The page count becomes the upper limit
  // of the job.
  info->SetMaxPage(static_cast<UINT>(doc->PaginateStory(dc, info)));
  doc->PrintStoryPage(dc, info);
}

void CNewsPaneView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  // The base class sets m_bContinuePrinting by its own rule, which takes a document of unknown
  // length to be one page long. The value left by PrintStoryPage is saved around that call, so the
  // story decides whether another page follows.
  const BOOL keep = info ? info->m_bContinuePrinting : FALSE;
  CView::OnPrepareDC(dc, info);
  if (info) info->m_bContinuePrinting = keep;
}

// ----- The news items pane ----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CRealTimeNewsView, CView)

BEGIN_MESSAGE_MAP(CRealTimeNewsView, CNewsPaneView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_KEYUP()
  ON_WM_DESTROY()
  ON_COMMAND(kCmdEditItem, OnEditItem)
END_MESSAGE_MAP()

int CRealTimeNewsView::OnCreate(LPCREATESTRUCT cs) {
  if (CNewsPaneView::OnCreate(cs) == -1) return -1;
  // The empty rectangle is only a start: OnSize gives the control its real size through
  // PlaceControl.
  if (!m_items.Create(this, CRect(0, 0, 0, 0))) {
    AfxMessageBox("News Item Control Failed to Create!");
    return -1;
  }
  // A drop target is registered for a window handle, so this waits until the view's window exists.
  m_dropTarget.Register(this);
  return 0;
}

void CRealTimeNewsView::OnDestroy() {
  // Revoked while the view's window still exists, since the registration is tied to its handle.
  m_dropTarget.Revoke();
  CView::OnDestroy();
}

void CRealTimeNewsView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CRealTimeNewsDoc* doc = GetNewsDocument();
  if (!doc) return;
  doc->SetTitle(CRealTimeNewsDoc::kTitle);
  // A window can open at any moment of the server's day, so the document is told the present state
  // once: closed for the end of day while connected, or disconnected. With an open, connected
  // server nothing is reported.
  if (RTServer::IsConnected()) {
    if (RTServer::IsProcessingEOD()) doc->OnDatabaseClosedForEOD();
  } else {
    doc->OnDisconnectedFromServer();
  }
}

void CRealTimeNewsView::OnUpdate(CView*, LPARAM hint, CObject* hintObject) {
  if (!m_items.m_hWnd) return;
  // CArchive does not derive from CObject, so the archive travels through the hint pointer by a
  // plain cast. A caller that sends hint 2 must therefore pass a CArchive and nothing else. The
  // initial update comes with hint 0 and changes nothing here.
  if (hint == 2 && hintObject) m_items.Serialize(*reinterpret_cast<CArchive*>(hintObject));
  if (hint == 3) m_items.ResetContent();
}

void CRealTimeNewsView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  PlaceControl(m_items, cx, cy);
}

void CRealTimeNewsView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  // Acting on the release gives one removal per key press, as a held key repeats only its key-down
  // message.
  if (key == VK_DELETE && m_items.m_hWnd) m_items.RemoveCurrentSelection();
  CView::OnKeyUp(key, repeat, flags);
}

void CRealTimeNewsView::OnEditItem() {
  if (m_items.m_hWnd) m_items.EditSelectedItem();
}

CSearchTopicLayout* CRealTimeNewsView::GetSelectedTopic() {
  if (!m_items.m_hWnd) return nullptr;
  const LONG row = m_items.GetCurrentSel();
  // The control answers -1 when no row is selected; callers get null for that as well as for a
  // missing control.
  return row == -1 ? nullptr : m_items.GetItemData(row);
}

// Decides the drag cursor on entry: the data must offer plain text and the document must accept
// that text as a stock symbol, otherwise the drag is refused.
DROPEFFECT CRealTimeNewsView::DropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) {
  CRealTimeNewsDoc* doc = m_view.GetNewsDocument();
  if (!doc || !data || !data->IsDataAvailable(CF_TEXT)) return DROPEFFECT_NONE;
  return doc->IsStockSymbol(data->GetText(), FALSE) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// ----- The headlines pane -----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CHeadlinesView, CView)

BEGIN_MESSAGE_MAP(CHeadlinesView, CNewsPaneView)
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

int CHeadlinesView::OnCreate(LPCREATESTRUCT cs) {
  if (CNewsPaneView::OnCreate(cs) == -1) return -1;
  if (!m_headlines.Create(this, CRect(0, 0, 0, 0))) {
    AfxMessageBox("News Headline Control Failed to Create!");
    return -1;
  }
  return 0;
}

void CHeadlinesView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  PlaceControl(m_headlines, cx, cy);
}

RTNewsHeadline* CHeadlinesView::GetSelectedHeadline() {
  if (!m_headlines.m_hWnd) return nullptr;
  const LONG row = m_headlines.GetCurrentSel();
  return row == -1 ? nullptr : m_headlines.GetItemData(row);
}

// ----- The story pane ---------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CBodyView, CView)

BEGIN_MESSAGE_MAP(CBodyView, CNewsPaneView)
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

int CBodyView::OnCreate(LPCREATESTRUCT cs) {
  if (CNewsPaneView::OnCreate(cs) == -1) return -1;
  if (!m_body.Create(this, CRect(0, 0, 0, 0))) {
    AfxMessageBox("Body Control Failed to Create!");
    return -1;
  }
  // The font and the menu commands are set after Create, because an ActiveX control takes
  // properties and calls only once it exists.
  m_body.SetFontName("Courier New");
  m_body.AddRightClickCommand(CRealTimeNewsDoc::kCmdAddTopic, "Add \"%s\" as a search topic", FALSE);
  m_body.AddRightClickCommand(CRealTimeNewsDoc::kCmdAtAGlance, "%s at a Glance...", TRUE);
  m_body.AddRightClickCommand(CRealTimeNewsDoc::kCmdHomePage, "Go to %s Home Page...", TRUE);
  m_body.AddRightClickCommand(CRealTimeNewsDoc::kCmdSearchInternet, "Search Internet for %s...", FALSE);
  return 0;
}

void CBodyView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  PlaceControl(m_body, cx, cy);
}

// ----- The frame --------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CNewsMDI, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CNewsMDI, CMDIChildWnd)
  ON_WM_DESTROY()
  ON_WM_MDIACTIVATE()
  ON_WM_SIZE()
  ON_WM_MOVE()
END_MESSAGE_MAP()

CNewsMDI::CNewsMDI() : m_manager(new CConnectionManager) {}

// The object lives as long as the frame object. OnDestroy destroys only its window, so m_manager
// stays valid until here.
CNewsMDI::~CNewsMDI() { delete m_manager; }

BOOL CNewsMDI::RegisterNewsControl(BOOL checkSetting) {
  Registration& r = registration();
  if (r.done) return TRUE;
  if (checkSetting) {
    // Room for four characters and the terminator. Only the first one counts, so y, Y and yes all
    // switch registration on, and a missing entry reads as n.
    char value[5] = "";
    GetPrivateProfileString("INHOUSEDEVELOPMENT", "ALWAYSREREG", "n", value, sizeof value, app::kMainSettingsFile);
    // Leaves done unset, so a later call without the setting check can still register the module.
    if (value[0] != 'y' && value[0] != 'Y') return FALSE;
  }
  // Set before the attempt, which limits it to one per run.
  r.done = true;
  ControlFileRegistrar registrar(app::programFile(kModuleFile).c_str());
  if (!registrar.Register()) return FALSE;
  ++r.count;
  return TRUE;
}

int CNewsMDI::RegistrationCount() { return registration().count; }
// Clears done too, so the next call makes a new attempt.
void CNewsMDI::ForgetRegistration() { registration() = Registration{}; }

BOOL CNewsMDI::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CMDIChildWnd::PreCreateWindow(cs)) return FALSE;
  // A fresh window is as wide as its two upper panes want and as high as
  // the upper row and a story pane of the same height.
  CRect want(0, 0, kItemsWidth + kHeadlinesWidth + 7 + 2, 2 * kTopHeight + 7 + 2);
  ::AdjustWindowRectEx(&want, cs.style, FALSE, cs.dwExStyle);
  // The wanted client area is 175 + 550 + 9 = 734 wide and 2 * 150 + 9 = 309 high.
  // AdjustWindowRectEx adds the caption and borders around it and may move left and top below
  // zero, so the size is taken from Width and Height, not from right and bottom.
  cs.cx = want.Width();
  cs.cy = want.Height();
  return TRUE;
}

BOOL CNewsMDI::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  // While this is false the three view getters answer null, so nobody reaches a pane of a
  // half-built window.
  m_ready = false;
  m_pNewsDoc = context ? dynamic_cast<CRealTimeNewsDoc*>(context->m_pCurrentDoc) : nullptr;
  AfxEnableControlContainer();
  RegisterNewsControl(TRUE);
  if (!m_manager->Create(this)) {
    // The module may not be registered yet: once per run it is, and the
    // control is made again.
    RegisterNewsControl(FALSE);
    if (!m_manager->Create(this)) return FALSE;
  }
  m_manager->ConnectToServer();
  // Without its splitters the frame still opens, but m_ready stays false and LoadFrame then gives
  // the document no controls.
  if (!m_outer.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return TRUE;
  // The inner splitter takes the place of the outer one's upper pane. It needs that pane's id, as
  // a splitter finds its panes by id.
  if (!m_inner.CreateStatic(&m_outer, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER, m_outer.IdFromRowCol(0, 0)))
    return TRUE;
  if (!m_inner.CreateView(0, 0, RUNTIME_CLASS(CRealTimeNewsView), CSize(kItemsWidth, kTopHeight), context) ||
      !m_inner.CreateView(0, 1, RUNTIME_CLASS(CHeadlinesView), CSize(kHeadlinesWidth, kTopHeight), context) ||
      !m_outer.CreateView(1, 0, RUNTIME_CLASS(CBodyView), CSize(kTopHeight, kTopHeight), context))
    return FALSE;
  // Set only after all three panes exist, since the getters rely on it.
  m_ready = true;
  SetSplitterSizes(kTopHeight, kItemsWidth, kHeadlinesWidth);
  return TRUE;
}

BOOL CNewsMDI::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  // This call creates the window and so runs OnCreateClient, which sets m_pNewsDoc and m_ready.
  // Both can be tested only afterwards.
  const BOOL ok = CMDIChildWnd::LoadFrame(resourceId, style, parent, context);
  if (ok && context && m_pNewsDoc && m_ready) {
    m_pNewsDoc->SetViews(&GetNewsItemsView()->m_items, &GetHeadlinesView()->m_headlines, &GetBodyView()->m_body,
                         m_manager);
    // The frame is the document's CNewsLayout, through which it can read and set the splitter
    // sizes.
    m_pNewsDoc->SetLayout(this);
  }
  return ok;
}

CRealTimeNewsView* CNewsMDI::GetNewsItemsView() const {
  return m_ready ? dynamic_cast<CRealTimeNewsView*>(m_inner.GetPane(0, 0)) : nullptr;
}
CHeadlinesView* CNewsMDI::GetHeadlinesView() const {
  return m_ready ? dynamic_cast<CHeadlinesView*>(m_inner.GetPane(0, 1)) : nullptr;
}
CBodyView* CNewsMDI::GetBodyView() const {
  return m_ready ? dynamic_cast<CBodyView*>(m_outer.GetPane(1, 0)) : nullptr;
}

void CNewsMDI::GetSplitterSizes(int& top, int& left, int& right) {
  int minimum = 0;
  m_outer.GetRowInfo(0, top, minimum);
  m_inner.GetColumnInfo(0, left, minimum);
  m_inner.GetColumnInfo(1, right, minimum);
}

void CNewsMDI::SetSplitterSizes(int top, int left, int right) {
  // These three calls only store the wanted sizes; the RecalcLayout calls below move the panes.
  m_outer.SetRowInfo(0, top, 0);
  m_inner.SetColumnInfo(0, left, 0);
  m_inner.SetColumnInfo(1, right, 0);
  // The outer splitter fills the frame's client area; the inner one its
  // upper pane.
  if (m_outer.m_hWnd) {
    CRect client;
    GetClientRect(&client);
    m_outer.MoveWindow(&client);
    // The outer layout comes first because it gives the inner splitter the rectangle it then
    // divides.
    m_outer.RecalcLayout();
  }
  if (m_inner.m_hWnd) m_inner.RecalcLayout();
}

void CNewsMDI::OnDestroy() {
  // Nothing may point into the conversations when they go: the document
  // lets go of the story it waits for, the lists and its conversation, and
  // forgets the controls; the views go before the connection manager.
  if (m_pNewsDoc) {
    // Must come before SetViews, because the document still needs the controls to empty their
    // lists.
    m_pNewsDoc->PrepareForClose();
    m_pNewsDoc->SetViews(nullptr, nullptr, nullptr, nullptr);
    m_pNewsDoc->SetLayout(nullptr);
  }
  // The panes' controls tell nobody while they go.
  for (CNewsPaneView* pane : {static_cast<CNewsPaneView*>(GetNewsItemsView()),
                              static_cast<CNewsPaneView*>(GetHeadlinesView()), static_cast<CNewsPaneView*>(GetBodyView())})
    if (pane) pane->m_pNewsDoc = nullptr;
  m_pNewsDoc = nullptr;
  // Cleared only after the loop above, whose getters would answer null otherwise.
  m_ready = false;
  // The active view is one of the panes, and the pointer would outlive it.
  m_pViewActive = nullptr;
  // Takes the inner splitter and all three panes with it, as they are its child windows.
  if (m_outer.m_hWnd) m_outer.DestroyWindow();
  if (m_manager->m_hWnd) m_manager->DestroyWindow();
  CMDIChildWnd::OnDestroy();
}

void CNewsMDI::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) {
  CMDIChildWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
  // The hook is empty until SetActivationHook is called, and calling an empty std::function
  // throws.
  if (s_activated) s_activated(this, activate != 0);
}

// Marks the current workspace as changed when this window's document belongs to it. Size and move
// messages also arrive while the window is being made, so a missing manager, workspace or document
// simply means nothing to mark.
void CNewsMDI::markWorkspace() {
  realtime::CWorkSpaceManager* spaces = CRealTimeNewsDoc::GetWorkspaceManager();
  realtime::CWorkSpace* space = spaces ? spaces->GetCurrentWorkSpace() : nullptr;
  CDocument* doc = GetActiveDocument();
  if (space && doc && space->ContainsDocument(doc)) space->UpdateModified(true);
}

void CNewsMDI::OnSize(UINT type, int cx, int cy) {
  CMDIChildWnd::OnSize(type, cx, cy);
  markWorkspace();
}

void CNewsMDI::OnMove(int x, int y) {
  CMDIChildWnd::OnMove(x, y);
  markWorkspace();
}
