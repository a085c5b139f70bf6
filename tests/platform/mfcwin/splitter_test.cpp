// A child frame split in three panes by two static splitters, as news
// windows are: sizes, dragging a bar, and which pane is the active view.
#include <gtest/gtest.h>

#include "testapp.h"

namespace mfcwintest {
namespace {

class CSplitChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CSplitChild)
 public:
  CSplitterWnd m_outer;
  CSplitterWnd m_inner;

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
    if (!m_outer.CreateStatic(this, 2, 1)) return FALSE;
    if (!m_inner.CreateStatic(&m_outer, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER, m_outer.IdFromRowCol(0, 0)))
      return FALSE;
    if (!m_inner.CreateView(0, 0, RUNTIME_CLASS(CAlphaView), CSize(175, 150), context)) return FALSE;
    if (!m_inner.CreateView(0, 1, RUNTIME_CLASS(CBetaView), CSize(300, 150), context)) return FALSE;
    if (!m_outer.CreateView(1, 0, RUNTIME_CLASS(CAlphaView), CSize(300, 100), context)) return FALSE;
    m_outer.SetRowInfo(0, 150, 0);
    m_inner.SetColumnInfo(0, 175, 0);
    return TRUE;
  }
};

IMPLEMENT_DYNCREATE(CSplitChild, CMDIChildWnd)

TEST(Splitter, PanesTakeTheirSizesTheBarsMoveAndTheFirstPaneIsActive) {
  TestApplication t;
  auto* tmpl = new CMultiDocTemplate(IDR_DOCA, RUNTIME_CLASS(CAlphaDoc), RUNTIME_CLASS(CSplitChild),
                                     RUNTIME_CLASS(CAlphaView));
  t.app.AddDocTemplate(tmpl);
  CDocument* doc = tmpl->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  int views = 0;
  for (POSITION pos = doc->GetFirstViewPosition(); pos; doc->GetNextView(pos)) ++views;
  EXPECT_EQ(views, 3);
  auto* child = dynamic_cast<CSplitChild*>(t.frame->MDIGetActive());
  ASSERT_NE(child, nullptr);
  child->MDIMaximize();
  pump(t.app);
  // The top-left pane is the frame's view.
  EXPECT_EQ(child->GetActiveView(), child->m_inner.GetPane(0, 0));
  int cur = 0, min = 0;
  child->m_outer.GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 150);
  child->m_inner.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 175);
  CRect client, right;
  child->m_inner.GetClientRect(&client);
  child->m_inner.GetPane(0, 1)->GetWindowRect(&right);
  child->m_inner.ScreenToClient(&right);
  EXPECT_EQ(right.left, 175 + child->m_inner.m_cxSplitter);
  EXPECT_EQ(right.right, client.right);

  // Dragging the bar between the columns 20 pixels to the right.
  CWnd& inner = child->m_inner;
  const int barX = 175 + 3;
  inner.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barX, 40));
  inner.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(barX + 20, 40));
  inner.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(barX + 20, 40));
  child->m_inner.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 195);
  // Below its minimum a pane closes.
  child->m_outer.SetRowInfo(0, 10, 40);
  child->m_outer.RecalcLayout();
  child->m_outer.GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 0);

  // The bottom pane, made active, answers the commands.
  auto* bottom = static_cast<CColourView*>(child->m_outer.GetPane(1, 0));
  bottom->m_name = "bottom view";
  child->SetActiveView(bottom);
  journal().clear();
  t.frame->SendMessage(WM_COMMAND, ID_HELLO);
  EXPECT_EQ(journal(), std::vector<std::string>{"bottom view"});
}

}  // namespace
}  // namespace mfcwintest
