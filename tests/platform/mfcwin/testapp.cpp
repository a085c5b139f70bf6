/*
 * Runs a small multiple-document application whose handlers report into one shared journal, so a
 * test can tell which object answered a command or an input message. Building a TestApplication
 * empties the journal, registers both document templates and loads the main frame, whose OnCreate
 * puts up the bars. Messages then reach the handlers through the message maps, and pump works off
 * what is queued together with its idle passes. On destruction the documents close before the
 * frame goes.
 */
#include "testapp.h"

#include <stdexcept>

namespace mfcwintest {

// The vector is made on the first call and lives until the program ends, so entries outlast an
// application unless someone clears them.
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// CColourView is only DYNAMIC because no template creates it; the classes handed to RUNTIME_CLASS
// must be DYNCREATE.
IMPLEMENT_DYNCREATE(CAlphaDoc, CDocument)
IMPLEMENT_DYNCREATE(CBetaDoc, CDocument)
IMPLEMENT_DYNAMIC(CColourView, CView)
IMPLEMENT_DYNCREATE(CAlphaView, CColourView)
IMPLEMENT_DYNCREATE(CBetaView, CColourView)
IMPLEMENT_DYNCREATE(CAlphaChild, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CBetaChild, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

void CAlphaDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_text;
  else
    ar >> m_text;
}

// CAlphaView and CBetaView have no map of their own, so their messages are looked up here.
BEGIN_MESSAGE_MAP(CColourView, CView)
  ON_COMMAND(ID_HELLO, OnHello)
  ON_COMMAND(ID_THROWS, OnThrows)
  ON_WM_LBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
END_MESSAGE_MAP()

void CColourView::OnDraw(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, m_colour);
}

void CColourView::OnHello() { journal().push_back(m_name); }

void CColourView::OnLButtonDown(UINT, CPoint p) {
  journal().push_back(m_name + " click " + std::to_string(p.x) + "," + std::to_string(p.y));
}

void CColourView::OnKeyDown(UINT key, UINT, UINT) { journal().push_back(m_name + " key " + std::to_string(key)); }

void CColourView::OnChar(UINT ch, UINT, UINT) { journal().push_back(m_name + " char " + std::string(1, static_cast<char>(ch))); }

// The entry is written before the throw, so it shows that the handler was reached.
void CColourView::OnThrows() {
  journal().push_back("throwing");
  AfxThrowUserException();
}

// The active child frame is asked before the main frame: ID_ONLY_FRAME gives "beta child" here,
// but "frame" when an Alpha child is active.
BEGIN_MESSAGE_MAP(CBetaChild, CMDIChildWnd)
  ON_COMMAND(ID_ONLY_FRAME, OnOnlyFrame)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_HELLO, OnHello)
  ON_COMMAND(ID_ONLY_FRAME, OnOnlyFrame)
  ON_COMMAND(ID_DISABLED, OnDisabled)
  ON_UPDATE_COMMAND_UI(ID_DISABLED, OnUpdateDisabled)
  ON_COMMAND(ID_CHECKED, OnChecked)
  ON_UPDATE_COMMAND_UI(ID_CHECKED, OnUpdateChecked)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_CLOCK, OnUpdateClock)
  ON_UPDATE_COMMAND_UI(ID_COMBO_ON_BAR, OnUpdateCombo)
  ON_CBN_SELCHANGE(ID_COMBO_ON_BAR, OnComboChange)
END_MESSAGE_MAP()

CMainFrame::~CMainFrame() { delete m_combo; }

// Returning -1 makes the creation of the window fail, which the TestApplication constructor turns
// into an exception.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) return -1;
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CLOCK, ID_INDICATOR_CAPS};
  // The 3 must match the number of entries in indicators.
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 3)) return -1;
  RecalcLayout();
  return 0;
}

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_ONLY_APP, OnOnlyApp)
END_MESSAGE_MAP()

BOOL CTestApp::IsIdleMessage(MSG* msg) {
  if (!CWinApp::IsIdleMessage(msg)) return FALSE;
  const UINT m = msg->message;
  if ((m >= WM_MOUSEFIRST && m <= 0x0209) || (m >= WM_NCMOUSEFIRST && m <= WM_NCMOUSELAST)) return FALSE;
  if (m == WM_TIMER || m == WM_NCHITTEST || m == WM_SETCURSOR || m == WM_ENTERIDLE || m == WM_CANCELMODE ||
      m == WM_USER)
    return FALSE;
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) return FALSE;
  return TRUE;
}

BOOL CTestApp::OnIdle(LONG count) {
  // A count of 0 starts a new idle round, so further calls in the same round are not counted.
  if (count == 0) ++m_idlePasses;
  return CWinApp::OnIdle(count);
}

TestApplication::TestApplication() {
  journal().clear();
  app.InitApplication();
  alpha = new CMultiDocTemplate(IDR_DOCA, RUNTIME_CLASS(CAlphaDoc), RUNTIME_CLASS(CAlphaChild),
                                RUNTIME_CLASS(CAlphaView));
  beta = new CMultiDocTemplate(IDR_DOCB, RUNTIME_CLASS(CBetaDoc), RUNTIME_CLASS(CBetaChild), RUNTIME_CLASS(CBetaView));
  app.AddDocTemplate(alpha);
  app.AddDocTemplate(beta);
  frame = new CMainFrame;
  if (!frame->LoadFrame(IDR_MAINFRAME)) {
    // When a constructor throws, its destructor does not run, so ~TestApplication never sees this
    // frame.
    frame = nullptr;
    throw std::runtime_error("the main frame was not made");
  }
  app.m_pMainWnd = frame;
  frame->MoveWindow(0, 0, 640, 480);
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
}

TestApplication::~TestApplication() {
  app.CloseAllDocuments(FALSE);
  if (frame && ::IsWindow(frame->m_hWnd)) {
    // In MFC, destroying the window that is still the main window posts a quit message, so the
    // pointer is cleared first.
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
  }
  // Drains what the closing windows left queued, so that it does not reach the next test in this
  // process.
  platform::pumpMessages();
}

void pump(CWinApp& app) { app.PumpWaiting(); }

}  // namespace mfcwintest
