// A class-library view inside a framework MDI child: the library's window
// is a child of the framework's view, draws into its own backing image and
// hears the mouse and the keys; a click in it activates its MDI child.
#include <QTest>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/vclwin/vwindow.h"
#include "platform/wincore/window_image.h"
#include "platform/wincore/window_qt.h"
#include "support/test_env.h"
#include "testapp.h"

namespace mfcwintest {
namespace {

constexpr COLORREF kGreen = RGB(0, 160, 60);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The framework window as the library's parent window.
class FrameworkHost : public VWindow {
 public:
  explicit FrameworkHost(HWND hwnd) { attach(hwnd); }
  ~FrameworkHost() override { detach(); }
};

class ChartLikeView : public VView {
 public:
  ChartLikeView(const VFrame& frame, VWindow* parent) : VView(frame, parent) {}
  bool paint() override {
    HDC dc = getHndl();
    RECT r{0, 0, 0, 0};
    getClientRel(r);
    HBRUSH b = CreateSolidBrush(kGreen);
    FillRect(dc, &r, b);
    DeleteObject(b);
    // A mark where the last click was.
    if (clicked) {
      RECT m{click.x - 3, click.y - 3, click.x + 3, click.y + 3};
      HBRUSH k = CreateSolidBrush(kBlack);
      FillRect(dc, &m, k);
      DeleteObject(k);
    }
    ungetHndl();
    return true;
  }
  bool mouseDn(int x, int y) override {
    clicked = true;
    click = POINT{x, y};
    invalidate();
    return true;
  }
  bool key(int vk, char ch) override {
    keys.emplace_back(vk, ch);
    return true;
  }
  bool clicked = false;
  POINT click{0, 0};
  std::vector<std::pair<int, char>> keys;
};

CView* firstView(CDocument* doc) {
  POSITION pos = doc->GetFirstViewPosition();
  return pos ? doc->GetNextView(pos) : nullptr;
}

TEST(HostedLibraryView, DrawsIntoItsImageAndHearsMouseAndKeys) {
  TestApplication t;
  CDocument* alpha = t.alpha->OpenDocumentFile(nullptr);
  CDocument* beta = t.beta->OpenDocumentFile(nullptr);
  ASSERT_TRUE(alpha && beta);
  t.frame->MDITile(MDITILE_VERTICAL);
  CView* host = firstView(alpha);
  FrameworkHost parent(host->m_hWnd);
  ChartLikeView chart(VFrame::fractions(0.0f, 0.0f, 1.0f, 1.0f), &parent);
  ASSERT_NE(chart.hwnd(), nullptr);
  EXPECT_EQ(::GetParent(chart.hwnd()), host->m_hWnd);
  chart.show();
  pump(t.app);
  RECT c{0, 0, 0, 0};
  ::GetClientRect(chart.hwnd(), &c);
  RECT hostClient;
  host->GetClientRect(&hostClient);
  EXPECT_EQ(c.right, hostClient.right);
  EXPECT_EQ(c.bottom, hostClient.bottom);
  EXPECT_EQ(platform::countPixels(chart.hwnd(), nullptr, kGreen), c.right * c.bottom);

  // The Beta child is active; a click into the library view activates Alpha.
  ASSERT_NE(t.frame->MDIGetActive(), host->GetParentFrame());
  QWidget* w = platform::clientWidget(chart.hwnd());
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(30, 25));
  pump(t.app);
  EXPECT_EQ(t.frame->MDIGetActive(), host->GetParentFrame());
  ASSERT_TRUE(chart.clicked);
  EXPECT_EQ(chart.click.x, 30);
  EXPECT_EQ(chart.click.y, 25);
  ::UpdateWindow(chart.hwnd());
  EXPECT_EQ(platform::readPixel(chart.hwnd(), 30, 25), kBlack);
  EXPECT_EQ(platform::readPixel(chart.hwnd(), 60, 60), kGreen);

  ::SetFocus(chart.hwnd());
  QTest::keyClick(w, Qt::Key_B);
  pump(t.app);
  EXPECT_EQ(chart.keys, (std::vector<std::pair<int, char>>{{'B', 'b'}}));
  // Commands of the frame still reach the framework view under it.
  journal().clear();
  t.frame->SendMessage(WM_COMMAND, ID_HELLO);
  EXPECT_EQ(journal(), std::vector<std::string>{"alpha view"});

  // What the screen shows, with the library's view in the left child.
  t.frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump(t.app);
  const std::string png = zevtest::artifactDir() + "/mfcwin_hosted_view.png";
  ASSERT_TRUE(platform::saveWindowPng(t.frame->m_hWnd, png));
  const QImage shown(QString::fromStdString(png));
  ASSERT_FALSE(shown.isNull());
  int green = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) == qRgb(0, 160, 60)) ++green;
  EXPECT_EQ(green, c.right * c.bottom - 36);  // all but the click's mark
}

}  // namespace
}  // namespace mfcwintest
