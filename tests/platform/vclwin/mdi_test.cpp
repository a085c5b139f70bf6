// The class library's MDI windows inside a framework MDI frame: library
// views as child frames, told when they become active and stop being so;
// the application view bound to the framework's frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfcwin/win32_mdi.h"
#include "platform/vclwin/vmdi.h"
#include "platform/vclwin/vnotifier.h"

namespace {

constexpr int IDR_FRAME = 300;

std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

class ChartWindow : public VMdiView {
 public:
  explicit ChartWindow(const char* name) : name_(name) {}
  bool activate(VMdiView* previous) override {
    auto* p = dynamic_cast<ChartWindow*>(previous);
    journal().push_back(name_ + " active after " + (p ? p->name_ : std::string("none")));
    return VMdiView::activate(previous);
  }
  bool deactivate(VMdiView* next) override {
    auto* n = dynamic_cast<ChartWindow*>(next);
    journal().push_back(name_ + " inactive for " + (n ? n->name_ : std::string("none")));
    return VMdiView::deactivate(next);
  }
  bool resized(int w, int h) override {
    lastSize = SIZE{w, h};
    return VMdiView::resized(w, h);
  }
  bool quit() override { return refuseToClose; }
  bool refuseToClose = false;
  SIZE lastSize{0, 0};
  std::string name_;
};

}  // namespace

TEST(VMdiView, ChildFramesOfTheFrameworkAreLibraryViews) {
  journal().clear();
  auto* frame = new CMDIFrameWnd;
  ASSERT_TRUE(frame->LoadFrame(IDR_FRAME));
  VMdiAppView app;
  ASSERT_TRUE(app.bindFrame(frame->m_hWnd, frame->m_hWndMDIClient));
  EXPECT_EQ(notifier->appWindow(), frame->m_hWnd);
  EXPECT_EQ(notifier->current(), &app);
  EXPECT_EQ(app.mdiClientWindow(), frame->m_hWndMDIClient);

  auto* a = new ChartWindow("a");
  auto* b = new ChartWindow("b");
  ASSERT_TRUE(a->LoadFrame(IDR_FRAME, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, frame));
  ASSERT_TRUE(b->LoadFrame(IDR_FRAME, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, frame));
  EXPECT_EQ(VWindow::of(a->m_hWnd), a);
  EXPECT_EQ(a->hwnd(), a->m_hWnd);
  EXPECT_EQ(a->winType(), vcl::TypeMdiView);
  EXPECT_EQ(app.activeView(), b);
  EXPECT_TRUE(b->isActive());
  journal().clear();
  a->MDIActivate();
  EXPECT_EQ(journal(), (std::vector<std::string>{"b inactive for a", "a active after b"}));
  EXPECT_EQ(app.activeView(), a);
  // The library hears its sizes; a view that refuses stays.
  ::MoveWindow(a->m_hWnd, 0, 0, 200, 150, TRUE);
  RECT c{0, 0, 0, 0};
  ::GetClientRect(a->m_hWnd, &c);
  EXPECT_EQ(a->lastSize.cx, c.right);
  a->refuseToClose = true;
  ::SendMessage(a->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(a->m_hWnd));
  // free destroys the child frame; the framework deletes the object.
  const HWND bw = b->m_hWnd;
  journal().clear();
  EXPECT_TRUE(b->free());
  EXPECT_FALSE(::IsWindow(bw));
  EXPECT_EQ(VWindow::of(bw), nullptr);
  a->refuseToClose = false;
  const HWND aw = a->m_hWnd;
  frame->DestroyWindow();  // the children go with it, and the objects
  EXPECT_EQ(VWindow::of(aw), nullptr);
}
