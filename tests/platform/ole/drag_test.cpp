// Drag and drop of text between windows, driven by the window core's own
// mouse input (Qt events on the offscreen window, as a person's mouse).
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ole/oledrag.h"
#include "platform/win32/message.h"
#include "platform/wincore/window_qt.h"
#include "support/posted_steps.h"

namespace {

// Starts a drag of its text when pressed.
class CDragSource : public CWnd {
 public:
  CString text = "IBM";
  DROPEFFECT result = 0xFFFF;
  afx_msg void OnLButtonDown(UINT, CPoint) {
    COleDataSource source;
    source.CacheText(text);
    result = source.DoDragDrop(DROPEFFECT_COPY);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDragSource, CWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// Takes text with a copy, or (refusing) takes nothing.
class CTextTarget : public COleDropTarget {
 public:
  explicit CTextTarget(bool accepting) : accepting(accepting) {}
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keys, CPoint) override {
    ++enters;
    sawControl = (keys & MK_CONTROL) != 0;
    return accepting && data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  DROPEFFECT OnDragOver(CWnd* w, COleDataObject* data, DWORD keys, CPoint p) override {
    return OnDragEnter(w, data, keys, p);
  }
  void OnDragLeave(CWnd*) override { ++leaves; }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
    dropped = data->GetText().GetString();
    droppedEffect = effect;
    at = point;
    return TRUE;
  }
  bool accepting;
  int enters = 0, leaves = 0;
  bool sawControl = false;
  std::string dropped;
  DROPEFFECT droppedEffect = 0;
  CPoint at;
};

class OleDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Drag host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                              nullptr));
    const LPCTSTR cls = AfxRegisterWndClass(0);
    ASSERT_TRUE(source.Create(cls, "source", WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 90), &host, 1));
    ASSERT_TRUE(into.Create(cls, "target", WS_CHILD | WS_VISIBLE, CRect(200, 10, 340, 90), &host, 2));
    ASSERT_TRUE(refusing.Create(cls, "refusing", WS_CHILD | WS_VISIBLE, CRect(200, 100, 340, 190), &host, 3));
    ASSERT_TRUE(intoTarget.Register(&into));
    ASSERT_TRUE(refusingTarget.Register(&refusing));
    EXPECT_FALSE(COleDropTarget().Register(&into)) << "one target per window";
    platform::pumpMessages();
    window = platform::frameWidget(host.m_hWnd)->windowHandle();
    ASSERT_NE(window, nullptr);
  }
  // Pressed on the source, moved over the way, released at the end (all
  // in the host's client coordinates). The inputs are steps of the message
  // loop, as a person's mouse comes while the drag runs: the press starts
  // the drag's own loop, so each step posts the next one before it acts, and
  // the moves wait until the drag holds the mouse. A last step lets go of
  // a drag that saw no release.
  void drag(std::vector<QPoint> way, Qt::KeyboardModifiers keys) {
    const QPoint start(40, 40);
    const QPoint end = way.empty() ? start : way.back();
    std::vector<std::function<void()>> inputs;
    for (const QPoint& p : way) inputs.push_back([=, this] { QTest::mouseMove(window, p); });
    inputs.push_back([=, this] { QTest::mouseRelease(window, Qt::LeftButton, keys, end); });
    int waits = 0;
    std::function<void(size_t)> next = [&](size_t i) {
      steps.post([&, i] {
        if (i == 0 && !::GetCapture() && ++waits < 1000) return next(0);  // the press is not handled yet
        if (i == inputs.size()) {
          if (::GetCapture() && ++waits < 1000) return next(i);
          return;
        }
        next(i + 1);
        inputs[i]();
      });
    };
    next(0);
    QTest::mousePress(window, Qt::LeftButton, keys, start);
    for (int i = 0; i < 20; ++i) platform::pumpMessages();
    ::ReleaseCapture();
    for (int i = 0; i < 5; ++i) platform::pumpMessages();
  }
  zevtest::PostedSteps steps;
  CWnd host, into, refusing;
  CDragSource source;
  CTextTarget intoTarget{true}, refusingTarget{false};
  QWindow* window = nullptr;
};

TEST_F(OleDrag, TextDraggedIntoAnotherWindowArrivesWithTheCopyEffect) {
  drag({QPoint(100, 40), QPoint(260, 50)}, Qt::ControlModifier);
  EXPECT_EQ(source.result, DROPEFFECT_COPY);
  EXPECT_EQ(intoTarget.dropped, "IBM");
  EXPECT_EQ(intoTarget.droppedEffect, DROPEFFECT_COPY);
  EXPECT_EQ(intoTarget.at, CPoint(60, 40)) << "in the target's client coordinates";
  EXPECT_TRUE(intoTarget.sawControl);
  EXPECT_EQ(refusingTarget.enters, 0);
}

TEST_F(OleDrag, NothingIsDroppedWhereNoTargetTakesIt) {
  // Passing over the accepting target on the way does not drop there.
  drag({QPoint(260, 50), QPoint(260, 150)}, Qt::NoModifier);
  EXPECT_EQ(source.result, DROPEFFECT_NONE) << "released over the refusing target";
  EXPECT_EQ(intoTarget.enters, 1);
  EXPECT_EQ(intoTarget.leaves, 1);
  EXPECT_TRUE(intoTarget.dropped.empty());
  EXPECT_GE(refusingTarget.enters, 1);

  source.result = 0xFFFF;
  drag({QPoint(180, 150)}, Qt::NoModifier);
  EXPECT_EQ(source.result, DROPEFFECT_NONE) << "released over the host, which has no target";
  EXPECT_TRUE(intoTarget.dropped.empty());
}

}  // namespace
