// MDI children of two templates with accelerators of their own: the active
// child's table runs its command, and a child that answers no accelerators
// lets every key, the frame's Ctrl+X too, reach the focused edit control.
// Also a child that loses its caption at run time.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/wincore/window_image.h"
#include "platform/wincore/window_qt.h"
#include "testapp.h"

namespace mfcwintest {

constexpr UINT ID_PRINT_A = 2101;
constexpr UINT ID_PRINT_B = 2102;

// A child that can be told to answer no accelerators, as a chart does
// while a label is typed.
class CPrintChild : public CMDIChildWnd {
 public:
  bool editing = false;
  HACCEL GetDefaultAccelerator() override { return editing ? nullptr : CMDIChildWnd::GetDefaultAccelerator(); }
};

class CPrintChildA : public CPrintChild {
  DECLARE_DYNCREATE(CPrintChildA)
 protected:
  afx_msg void OnPrint() { journal().push_back("print a"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPrintChildA, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CPrintChildA, CMDIChildWnd)
  ON_COMMAND(ID_PRINT_A, OnPrint)
END_MESSAGE_MAP()

class CPrintChildB : public CPrintChild {
  DECLARE_DYNCREATE(CPrintChildB)
 protected:
  afx_msg void OnPrint() { journal().push_back("print b"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPrintChildB, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CPrintChildB, CMDIChildWnd)
  ON_COMMAND(ID_PRINT_B, OnPrint)
END_MESSAGE_MAP()

namespace {

HACCEL table(std::initializer_list<ACCEL> entries) {
  return CreateAcceleratorTable(entries.begin(), int(entries.size()));
}

CView* firstView(CDocument* doc) {
  POSITION pos = doc->GetFirstViewPosition();
  return pos ? doc->GetNextView(pos) : nullptr;
}

// Key messages that reached the edit control.
std::vector<UINT>& editKeys() {
  static std::vector<UINT> keys;
  return keys;
}
WNDPROC editProc = nullptr;
LRESULT noteKeys(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN) editKeys().push_back(UINT(wp));
  return CallWindowProc(editProc, h, msg, wp, lp);
}

class ChildAccelerators : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame's table gains Ctrl+X for Exit.
    HACCEL old = t.frame->m_hAccelTable;
    t.frame->m_hAccelTable = table({{FVIRTKEY | FCONTROL, 'H', ID_HELLO}, {FVIRTKEY | FCONTROL, 'X', ID_APP_EXIT}});
    DestroyAcceleratorTable(old);
    a = new CMultiDocTemplate(IDR_DOCA, RUNTIME_CLASS(CAlphaDoc), RUNTIME_CLASS(CPrintChildA),
                              RUNTIME_CLASS(CAlphaView));
    b = new CMultiDocTemplate(IDR_DOCB, RUNTIME_CLASS(CBetaDoc), RUNTIME_CLASS(CPrintChildB), RUNTIME_CLASS(CBetaView));
    a->m_hAccelTable = table({{FVIRTKEY | FCONTROL, 'P', ID_PRINT_A}});
    b->m_hAccelTable = table({{FVIRTKEY | FCONTROL, 'P', ID_PRINT_B}});
    t.app.AddDocTemplate(a);
    t.app.AddDocTemplate(b);
    docA = a->OpenDocumentFile(nullptr);
    docB = b->OpenDocumentFile(nullptr);
    ASSERT_TRUE(docA && docB);
    childA = dynamic_cast<CPrintChild*>(firstView(docA)->GetParentFrame());
    childB = dynamic_cast<CPrintChild*>(firstView(docB)->GetParentFrame());
    ASSERT_TRUE(childA && childB);
    pump(t.app);
  }

  // Ctrl+letter typed on a widget as a keyboard gives it (the character is
  // the control character), Ctrl held while the queue is handled.
  void ctrlKey(QWidget* w, Qt::Key key) {
    QTest::keyPress(w, Qt::Key_Control);
    const QString text(QChar(char16_t(key - Qt::Key_A + 1)));
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, text);
    QCoreApplication::sendEvent(w, &press);
    pump(t.app);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, text);
    QCoreApplication::sendEvent(w, &release);
    QTest::keyRelease(w, Qt::Key_Control);
    pump(t.app);
  }
  bool ran(const char* what) const {
    return std::find(journal().begin(), journal().end(), what) != journal().end();
  }

  TestApplication t;
  CMultiDocTemplate* a = nullptr;
  CMultiDocTemplate* b = nullptr;
  CDocument* docA = nullptr;
  CDocument* docB = nullptr;
  CPrintChild* childA = nullptr;
  CPrintChild* childB = nullptr;
};

TEST_F(ChildAccelerators, CtrlPRunsTheActiveChildsCommand) {
  const struct {
    CPrintChild* child;
    const char* runs;
    const char* notRun;
  } cases[] = {{childA, "print a", "print b"}, {childB, "print b", "print a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runs);
    t.frame->MDIActivate(c.child);
    pump(t.app);
    journal().clear();
    CView* view = c.child->GetActiveView();
    ASSERT_TRUE(view);
    view->SetFocus();
    ctrlKey(platform::clientWidget(view->m_hWnd), Qt::Key_P);
    EXPECT_TRUE(ran(c.runs));
    EXPECT_FALSE(ran(c.notRun));
  }
  // The frame's own table still answers under a child with a table.
  journal().clear();
  ctrlKey(platform::clientWidget(childB->GetActiveView()->m_hWnd), Qt::Key_H);
  EXPECT_FALSE(journal().empty());
}

TEST_F(ChildAccelerators, AChildAnsweringNoAcceleratorsLetsCtrlPAndCtrlXReachTheFocusedEdit) {
  t.frame->MDIActivate(childA);
  pump(t.app);
  CView* view = childA->GetActiveView();
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(4, 4, 150, 28), view, 77));
  editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(edit.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(noteKeys)));
  edit.SetWindowText("label text");
  edit.SetFocus();
  edit.SetSel(0, -1);
  childA->editing = true;
  journal().clear();
  editKeys().clear();
  QWidget* w = platform::clientWidget(edit.m_hWnd);
  ASSERT_TRUE(w);
  ctrlKey(w, Qt::Key_P);
  ctrlKey(w, Qt::Key_X);
  // Both keys reached the control; Ctrl+X cut the selected text; neither
  // the child's Print nor the frame's Exit ran.
  EXPECT_NE(std::find(editKeys().begin(), editKeys().end(), UINT('P')), editKeys().end());
  EXPECT_NE(std::find(editKeys().begin(), editKeys().end(), UINT('X')), editKeys().end());
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(std::string(text), "");
  EXPECT_FALSE(ran("print a"));
  EXPECT_TRUE(::IsWindow(t.frame->m_hWnd));
  EXPECT_TRUE(::IsWindow(childA->m_hWnd));

  // Editing over, the table is back.
  childA->editing = false;
  journal().clear();
  view->SetFocus();
  ctrlKey(platform::clientWidget(view->m_hWnd), Qt::Key_P);
  EXPECT_TRUE(ran("print a"));
  edit.DestroyWindow();
}

TEST_F(ChildAccelerators, AChildLosingItsCaptionGainsItsHeightAndKeepsItsWindowMenuEntry) {
  t.frame->MDIActivate(childA);
  pump(t.app);
  CRect before, viewBefore;
  childA->GetClientRect(&before);
  childA->GetActiveView()->GetClientRect(&viewBefore);
  // The caption's height as the frame metrics have it.
  const DWORD style = childA->GetStyle();
  RECT with{0, 0, 100, 100}, without{0, 0, 100, 100};
  AdjustWindowRect(&with, style, FALSE);
  AdjustWindowRect(&without, (style & ~WS_DLGFRAME) | WS_BORDER, FALSE);
  const int caption = (with.bottom - with.top) - (without.bottom - without.top);
  ASSERT_GT(caption, 0);
  childA->ModifyStyle(WS_DLGFRAME, WS_BORDER, SWP_FRAMECHANGED);
  pump(t.app);
  childA->UpdateWindow();
  CRect after;
  childA->GetClientRect(&after);
  EXPECT_EQ(after.Height(), before.Height() + caption);
  EXPECT_EQ(childA->GetStyle() & WS_CAPTION, WS_BORDER);
  // The view grew with it and painted its new rows.
  CView* view = childA->GetActiveView();
  CRect vr;
  view->GetClientRect(&vr);
  EXPECT_EQ(vr.Height(), viewBefore.Height() + caption);
  EXPECT_EQ(platform::readPixel(view->m_hWnd, 5, vr.Height() - 2), RGB(200, 40, 40));
  // The Window menu still lists the child.
  CMenu* menu = t.frame->GetMenu();
  ASSERT_TRUE(menu);
  CString title;
  childA->GetWindowText(title);
  bool listed = false;
  for (UINT i = 0; i < menu->GetMenuItemCount() && !listed; ++i) {
    CMenu* sub = menu->GetSubMenu(int(i));
    if (!sub) continue;
    for (UINT k = 0; k < sub->GetMenuItemCount(); ++k) {
      CString item;
      sub->GetMenuString(k, item, MF_BYPOSITION);
      if (std::string(item).find(std::string(title)) != std::string::npos) listed = true;
    }
  }
  EXPECT_TRUE(listed) << std::string(title);
}

}  // namespace
}  // namespace mfcwintest
