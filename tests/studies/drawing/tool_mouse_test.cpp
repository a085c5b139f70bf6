// The chart's drawing and text tools with the real drawing studies
// installed, driven by mouse messages posted to the offscreen pane.
#include <gtest/gtest.h>

#include <string>

#include "drawing_kit.h"
#include "platform/vclwin/vclipboard.h"
#include "studies/drawing/plotlabel.h"
#include "studies/drawing/study_maker.h"
#include "support/pictures.h"

namespace {

using namespace drawtest;

constexpr COLORREF kRed = RGB(255, 0, 0);

class ToolMouseTest : public DrawingTest {
 protected:
  void post(UINT msg, WPARAM keys, int x, int y) {
    PostMessage(g->hwnd(), msg, keys, MAKELPARAM(x, y));
    windowstest::settle(host.hwnd());
  }
  void press(int x, int y) { post(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
  void drag(int x, int y) { post(WM_MOUSEMOVE, MK_LBUTTON, x, y); }
  void release(int x, int y) { post(WM_LBUTTONUP, 0, x, y); }
  chart::ScopedStudyMaker installed{&drawing::studyMaker()};
};

TEST_F(ToolMouseTest, AFreeFormLineDrawnByDraggingShowsInTheStudyColour) {
  open();
  chart->studyColor = kRed;
  windowstest::settle(host.hwnd());
  const zevtest::Picture before = zevtest::saveWindowPicture(g->hwnd(), "tool-line-before");
  ASSERT_FALSE(before.empty()) << before.error;
  EXPECT_EQ(before.count(kRed), 0);

  chart->setMode(0x20);
  auto* line = dynamic_cast<TrendLine*>(chart->pendingStudy);
  ASSERT_NE(line, nullptr);
  press(100, 150);
  drag(150, 125);
  drag(300, 50);
  release(300, 50);
  EXPECT_EQ(chart->getMode() & 0x8, 0x8);  // back to the select tool
  EXPECT_EQ(chart->getSelection(), line);
  ASSERT_FALSE(g->getPlots().empty());
  EXPECT_EQ(g->getPlots().back(), line);
  EXPECT_NE(line->placed, 0);
  Date da, db;
  float va = 0.0f, vb = 0.0f;
  g->fromPixel(100, 150, da, va, nullptr);
  g->fromPixel(300, 50, db, vb, nullptr);
  EXPECT_EQ(line->anchorA.value, da.value);
  EXPECT_EQ(line->anchorB.value, db.value);
  EXPECT_NEAR(line->valueA, va, 2.0f);
  EXPECT_NEAR(line->valueB, vb, 2.0f);

  // Deselected and repainted, the line is plain red along its course and
  // nowhere off it.
  chart->setMode(0x8);
  chart->setSelection(nullptr, 0);
  g->invalidateAll();
  windowstest::settle(host.hwnd());
  const zevtest::Picture shown = zevtest::saveWindowPicture(g->hwnd(), "tool-line-drawn");
  ASSERT_FALSE(shown.empty()) << shown.error;
  for (int x : {120, 200, 280}) {
    const int y = 150 - (x - 100) / 2;
    const RECT near{x - 1, y - 2, x + 2, y + 3};
    EXPECT_GT(shown.count(kRed, &near), 0) << x;
  }
  const RECT off{100, 160, 300, 200};
  EXPECT_EQ(shown.count(kRed, &off), 0);
}

// The pane holds the mouse from the press that starts a line until its last
// handle is down, so a drag out of the pane still ends where it is released.
TEST_F(ToolMouseTest, PlacingALineHoldsTheMouseUntilItsLastHandle) {
  open();
  windowstest::settle(host.hwnd());
  chart->setMode(0x20);
  auto* line = dynamic_cast<TrendLine*>(chart->pendingStudy);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  press(100, 150);
  EXPECT_EQ(GetCapture(), g->hwnd());
  drag(300, 100);
  drag(450, -30);  // beyond the pane's right and top edges
  EXPECT_EQ(GetCapture(), g->hwnd());
  release(450, -30);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(chart->getSelection(), line);
  EXPECT_NE(line->placed, 0);
  Date d;
  float v = 0.0f;
  g->fromPixel(450, -30, d, v, nullptr);
  EXPECT_EQ(line->anchorB.value, d.value);
  EXPECT_NEAR(line->valueB, v, 2.0f);
}

// Placed click by click, the mouse stays held between the clicks; leaving the
// tool before the last click lets it go.
TEST_F(ToolMouseTest, ClickByClickPlacingHoldsTheMouseBetweenTheClicks) {
  open();
  windowstest::settle(host.hwnd());
  chart->setMode(0x20);
  auto* line = dynamic_cast<TrendLine*>(chart->pendingStudy);
  ASSERT_NE(line, nullptr);
  press(100, 150);
  release(100, 150);
  EXPECT_EQ(GetCapture(), g->hwnd());
  post(WM_MOUSEMOVE, 0, 250, 80);
  EXPECT_EQ(GetCapture(), g->hwnd());
  press(250, 80);
  release(250, 80);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_NE(line->placed, 0);

  // Abandoned after the first click: the Esc key, then a change of tool.
  for (const bool byEsc : {true, false}) {
    chart->setMode(0x20);
    ASSERT_NE(chart->pendingStudy, nullptr) << byEsc;
    press(100, 150);
    release(100, 150);
    ASSERT_EQ(GetCapture(), g->hwnd()) << byEsc;
    if (byEsc) {
      PostMessage(g->hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
      PostMessage(g->hwnd(), WM_CHAR, 27, 1);
      windowstest::settle(host.hwnd());
    } else {
      chart->setMode(0x8);
    }
    EXPECT_EQ(GetCapture(), nullptr) << byEsc;
    EXPECT_EQ(chart->getMode() & 0x20, 0) << byEsc;
  }
}

// A pane that goes while it places a line lets the mouse go with it.
TEST_F(ToolMouseTest, APaneThatGoesWhilePlacingLetsTheMouseGo) {
  open();
  windowstest::settle(host.hwnd());
  chart->setMode(0x20);
  press(100, 150);
  release(100, 150);
  ASSERT_EQ(GetCapture(), g->hwnd());
  chart.reset();
  g = nullptr;
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ToolMouseTest, TheTextToolPlacesARealLabelAndTheNextReleaseEndsTheEdit) {
  open();
  chart->mode = 0x10;
  chart->editedLabel = nullptr;
  const size_t before = g->getPlots().size();
  press(200, 100);
  release(200, 100);
  ASSERT_EQ(g->getPlots().size(), before + 1);
  auto* label = dynamic_cast<PlotLabel*>(g->getPlots().back());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(chart->editedLabel, label);
  Date d;
  float v = 0.0f;
  g->fromPixel(200, 100, d, v, nullptr);
  EXPECT_EQ(label->anchor.value, d.value);
  EXPECT_FLOAT_EQ(label->value, v);
  // A press while the editor is open does nothing; its release ends it.
  press(20, 20);
  EXPECT_EQ(g->getPlots().size(), before + 1);
  release(20, 20);
  EXPECT_EQ(chart->editedLabel, nullptr);
}

// Copy and Cut put a label's own text on the clipboard; the paste-text tool
// makes a label of the clipboard's text where it is clicked.
TEST_F(ToolMouseTest, CopyCutAndPasteCarryTheLabelsText) {
  open();
  auto clipboardText = [] {
    VString t;
    return VClipBoard().getText(t) ? std::string(t.gets()) : std::string("(none)");
  };
  const VString text("breakout");
  auto* label = put(new PlotLabel(&text, bar(20), 100.0f, nullptr, kRed, kRed));
  ASSERT_TRUE(VClipBoard().putText("other"));
  chart->setSelection(label, 0);
  EXPECT_EQ(chart->copySelection(), 1);
  EXPECT_EQ(clipboardText(), "breakout");
  ASSERT_TRUE(VClipBoard().putText("other"));
  EXPECT_EQ(chart->cutLabel(), 1);
  EXPECT_EQ(clipboardText(), "breakout");
  for (Plot* p : g->getPlots()) EXPECT_NE(p, label);

  ASSERT_TRUE(VClipBoard().putText("pasted"));
  chart->mode = 0x80;
  const size_t before = g->getPlots().size();
  press(150, 60);
  release(150, 60);
  ASSERT_EQ(g->getPlots().size(), before + 1);
  auto* made = dynamic_cast<PlotLabel*>(g->getPlots().back());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(std::string(made->text().gets()), "pasted");
  Date d;
  float v = 0.0f;
  g->fromPixel(150, 60, d, v, nullptr);
  EXPECT_EQ(made->anchor.value, d.value);
  EXPECT_EQ(chart->mode & 0x80, 0);  // the tool is done
}

}  // namespace
