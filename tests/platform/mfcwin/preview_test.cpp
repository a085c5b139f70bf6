// A view's print preview (command ID_FILE_PRINT_PREVIEW): the preview window
// shows its OnPrint pages one at a time, scaled onto the preview's paper,
// and its Print button prints them through the view's own print command.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfcwin/afx_preview.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

// Two pages: a black square at the top left of page 1, at the bottom right
// of page 2, a tenth of the page's width.
class CTwoPageView : public CView {
 public:
  void OnDraw(CDC*) override {}
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    info->SetMaxPage(2);
    return DoPreparePrinting(info);
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    ++printed;
    const CRect& r = info->m_rectDraw;
    const int side = r.Width() / 10;
    const CRect square = info->m_nCurPage == 1 ? CRect(r.left, r.top, r.left + side, r.top + side)
                                               : CRect(r.right - side, r.bottom - side, r.right, r.bottom);
    dc->FillSolidRect(&square, RGB(0, 0, 0));
  }
  int printed = 0;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTwoPageView, CView)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

class ViewPreview : public zevtest::IsolatedTest {};

TEST_F(ViewPreview, ShowsTheViewsPagesAndPrintsThem) {
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                             nullptr, nullptr));
  auto* view = new CTwoPageView;  // a view deletes itself with its window
  ASSERT_TRUE(view->Create(nullptr, "View", WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 260), &frame, AFX_IDW_PANE_FIRST));
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
  platform::pumpMessages();
  HWND preview = ::FindWindow(CPrintPreviewWnd::kClassName, nullptr);
  ASSERT_NE(preview, nullptr);
  auto* wnd = static_cast<CPrintPreviewWnd*>(CWnd::FromHandlePermanent(preview));
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->GetPageCount(), 2);
  const CRect paper = wnd->PaperRect();
  ASSERT_FALSE(paper.IsRectEmpty());
  const int side = paper.Width() / 10;
  const RECT topLeft{paper.left, paper.top, paper.left + side, paper.top + side};
  const RECT bottomRight{paper.right - side, paper.bottom - side, paper.right, paper.bottom};

  const zevtest::Picture one = zevtest::saveWindowPicture(preview, "view_preview_page1");
  ASSERT_FALSE(one.empty()) << one.error;
  EXPECT_TRUE(zevtest::holds(one, topLeft, RGB(0, 0, 0), side * side * 8 / 10));
  EXPECT_FALSE(zevtest::holds(one, bottomRight, RGB(0, 0, 0), side));

  ::SendMessage(preview, WM_COMMAND, MAKEWPARAM(CPrintPreviewWnd::kIdNext, BN_CLICKED), 0);
  platform::pumpMessages();
  char title[128];
  ::GetWindowText(preview, title, sizeof title);
  EXPECT_STREQ(title, "Print Preview - Page 2 of 2");
  const zevtest::Picture two = zevtest::saveWindowPicture(preview, "view_preview_page2");
  ASSERT_FALSE(two.empty()) << two.error;
  EXPECT_TRUE(zevtest::holds(two, bottomRight, RGB(0, 0, 0), side * side * 8 / 10));
  EXPECT_FALSE(zevtest::holds(two, topLeft, RGB(0, 0, 0), side));

  // Print: the view's print command, its dialog through the modal hook.
  const std::string pdf = tmp.file("preview.pdf");
  int dialogs = 0;
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::PrintDialog) return IDCANCEL;
    ++dialogs;
    auto* info = static_cast<CPrintInfo*>(r.object);
    info->m_strPrinterName = "PDF";
    info->m_strOutputFile = pdf.c_str();
    return IDOK;
  });
  view->printed = 0;
  ::SendMessage(preview, WM_COMMAND, MAKEWPARAM(CPrintPreviewWnd::kIdPrint, BN_CLICKED), 0);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(view->printed, 2);
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 30, "view_preview_print", pages));
  EXPECT_EQ(pages.size(), 2u);

  ::SendMessage(preview, WM_COMMAND, MAKEWPARAM(CPrintPreviewWnd::kIdClose, BN_CLICKED), 0);
  platform::pumpMessages();
  EXPECT_FALSE(::IsWindow(preview));
  frame.DestroyWindow();
}

}  // namespace
