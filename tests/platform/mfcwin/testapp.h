#pragma once
// A small multiple-document application of the tests' own: a main frame
// with a tool bar and a status bar, and two kinds of documents (Alpha,
// Beta), each with its child frame and view. Handlers write what they did
// into a journal.
#include <string>
#include <vector>

#include "ids.h"
#include "platform/mfcwin/afxwin.h"

namespace mfcwintest {

std::vector<std::string>& journal();

class CAlphaDoc : public CDocument {
  DECLARE_DYNCREATE(CAlphaDoc)
 public:
  CString m_text = "alpha";
  void Serialize(CArchive& ar) override;
};

class CBetaDoc : public CDocument {
  DECLARE_DYNCREATE(CBetaDoc)
};

// A view that fills itself with its colour, notes mouse and key input and
// answers ID_HELLO.
class CColourView : public CView {
  DECLARE_DYNAMIC(CColourView)
 public:
  void OnDraw(CDC* dc) override;
  COLORREF m_colour = RGB(255, 255, 255);
  std::string m_name;

 protected:
  afx_msg void OnHello();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnThrows();
  DECLARE_MESSAGE_MAP()
};

class CAlphaView : public CColourView {
  DECLARE_DYNCREATE(CAlphaView)
 public:
  CAlphaView() {
    m_colour = RGB(200, 40, 40);
    m_name = "alpha view";
  }
};

class CBetaView : public CColourView {
  DECLARE_DYNCREATE(CBetaView)
 public:
  CBetaView() {
    m_colour = RGB(40, 40, 200);
    m_name = "beta view";
  }
};

class CAlphaChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CAlphaChild)
};

class CBetaChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CBetaChild)
 protected:
  // The Beta child frame answers ID_ONLY_FRAME itself.
  afx_msg void OnOnlyFrame() { journal().push_back("beta child"); }
  DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;
  CComboBox* m_combo = nullptr;
  BOOL m_checked = FALSE;
  CString m_clock = "00:00:00";
  ~CMainFrame() override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnHello() { journal().push_back("frame hello"); }
  afx_msg void OnOnlyFrame() { journal().push_back("frame"); }
  afx_msg void OnDisabled() { journal().push_back("disabled ran"); }
  afx_msg void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
  afx_msg void OnChecked() { m_checked = !m_checked; }
  afx_msg void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(m_checked ? 1 : 0); }
  afx_msg void OnUpdateClock(CCmdUI* ui) { ui->SetText(m_clock); }
  afx_msg void OnUpdateCombo(CCmdUI* ui) { ui->Enable(m_comboEnabled); }
  afx_msg void OnComboChange() {
    journal().push_back("combo " + std::to_string(m_combo ? m_combo->GetCurSel() : -1));
  }

 public:
  BOOL m_comboEnabled = TRUE;
  DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp("Framework Test") {}
  // As the suite's program filters: mouse, timer and a few others never
  // start idle time.
  BOOL IsIdleMessage(MSG* msg) override;
  BOOL OnIdle(LONG count) override;
  int m_idlePasses = 0;  // OnIdle(0) calls

 protected:
  afx_msg void OnOnlyApp() { journal().push_back("app"); }
  DECLARE_MESSAGE_MAP()
};

// The application with its main frame shown and both templates added.
struct TestApplication {
  TestApplication();
  ~TestApplication();
  CTestApp app;
  CMainFrame* frame = nullptr;
  CMultiDocTemplate* alpha = nullptr;
  CMultiDocTemplate* beta = nullptr;
};

// Handles what is queued, with the idle passes it earns.
void pump(CWinApp& app);

}  // namespace mfcwintest
