// The chart's drawing and text tools with the real drawing studies
// installed, driven by mouse messages posted to the offscreen pane.
#include <gtest/gtest.h>

#include <string>

#include "drawing_kit.h"
#include "platform/vclwin/vclipboard.h"
#include "platform/vclwin/vnotifier.h"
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

// The select tool drags a placed line: by its body it moves whole by the
// pointer's offset once the pointer has gone 4 pixels, by a handle only that
// end moves.
TEST_F(ToolMouseTest, TheSelectToolDragsAPlacedLineByItsBodyOrOneHandle) {
  struct Case {
    const char* name;
    int at;  // 0 the body's middle, 1 end A, 2 end B
    bool moveA, moveB;
  };
  const Case cases[] = {{"body", 0, true, true}, {"end-a", 1, true, false}, {"end-b", 2, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    auto* line = put(new TrendLine(bar(20), 150.0f, bar(70), 50.0f, kRed, kRed));
    chart->setMode(0x8);
    windowstest::settle(host.hwnd());
    int ax = 0, ay = 0, bx = 0, by = 0;
    g->toPixel(line->anchorA, line->valueA, ax, ay, line);
    g->toPixel(line->anchorB, line->valueB, bx, by, line);
    const int px = c.at == 0 ? (ax + bx) / 2 : c.at == 1 ? ax : bx;
    const int py = c.at == 0 ? (ay + by) / 2 : c.at == 1 ? ay : by;
    const Date a0 = line->anchorA, b0 = line->anchorB;
    const float va0 = line->valueA, vb0 = line->valueB;

    press(px, py);
    EXPECT_EQ(chart->getSelection(), line);
    drag(px + 3, py + 3);  // not yet a drag
    EXPECT_EQ(line->anchorA.value, a0.value);
    EXPECT_EQ(line->anchorB.value, b0.value);
    EXPECT_FLOAT_EQ(line->valueA, va0);
    EXPECT_FLOAT_EQ(line->valueB, vb0);

    drag(px, py - 5);  // past 4 pixels: it follows the pointer
    {
      Date sa = a0, sb = b0;
      float sva = va0, svb = vb0;
      if (c.moveA) g->fromPixel(ax, ay - 5, sa, sva, line);
      if (c.moveB) g->fromPixel(bx, by - 5, sb, svb, line);
      EXPECT_EQ(line->anchorA.value, sa.value);
      EXPECT_EQ(line->anchorB.value, sb.value);
      EXPECT_NEAR(line->valueA, sva, 0.01f);
      EXPECT_NEAR(line->valueB, svb, 0.01f);
      EXPECT_NE(c.moveA ? line->valueA : line->valueB, c.moveA ? va0 : vb0);
    }

    constexpr int dx = 40, dy = -30;  // across the line's course
    Date ea = a0, eb = b0;
    float eva = va0, evb = vb0;
    if (c.moveA) g->fromPixel(ax + dx, ay + dy, ea, eva, line);
    if (c.moveB) g->fromPixel(bx + dx, by + dy, eb, evb, line);
    drag(px + dx / 2, py + dy / 2);
    drag(px + dx, py + dy);
    EXPECT_EQ(line->anchorA.value, ea.value);
    EXPECT_EQ(line->anchorB.value, eb.value);
    release(px + dx, py + dy);
    EXPECT_EQ(line->anchorA.value, ea.value);
    EXPECT_EQ(line->anchorB.value, eb.value);
    EXPECT_NEAR(line->valueA, eva, 0.01f);
    EXPECT_NEAR(line->valueB, evb, 0.01f);
    if (c.moveA && c.moveB) {
      // The same offset at both ends: as many bars and as much value.
      EXPECT_EQ(security->indexOfDate(line->anchorA) - security->indexOfDate(a0),
                security->indexOfDate(line->anchorB) - security->indexOfDate(b0));
      EXPECT_NEAR(line->valueA - va0, line->valueB - vb0, 0.01f);
      EXPECT_NE(line->anchorA.value, a0.value);
    }

    // Deselected and repainted, the line runs between its new ends.
    chart->setSelection(nullptr, 0);
    g->invalidateAll();
    windowstest::settle(host.hwnd());
    const zevtest::Picture shown = zevtest::saveWindowPicture(g->hwnd(), std::string("tool-select-drag-") + c.name);
    ASSERT_FALSE(shown.empty()) << shown.error;
    int nax = 0, nay = 0, nbx = 0, nby = 0;
    g->toPixel(line->anchorA, line->valueA, nax, nay, line);
    g->toPixel(line->anchorB, line->valueB, nbx, nby, line);
    EXPECT_EQ(nax, c.moveA ? ax + dx : ax);
    EXPECT_EQ(nbx, c.moveB ? bx + dx : bx);
    for (int k : {1, 2, 3}) {
      const int x = nax + (nbx - nax) * k / 4, y = nay + (nby - nay) * k / 4;
      const RECT near{x - 2, y - 2, x + 3, y + 3};
      EXPECT_GT(shown.count(kRed, &near), 0) << k;
    }
    if (c.moveA && c.moveB) {  // nothing left where it was
      const int x = (ax + bx) / 2, y = (ay + by) / 2;
      const RECT old{x - 2, y - 2, x + 3, y + 3};
      EXPECT_EQ(shown.count(kRed, &old), 0);
    }
    chart.reset();
    g = nullptr;
  }
}

// The horizontal and vertical line tools place their line with one click,
// across the whole pane at the clicked value or date.
TEST_F(ToolMouseTest, HorizontalAndVerticalLinesArePlacedWithOneClick) {
  struct Case {
    int32_t mode;
    TrendLine::Style style;
  };
  for (const Case& c : {Case{0x100, TrendLine::Horizontal}, Case{0x200, TrendLine::Vertical}}) {
    SCOPED_TRACE(c.mode);
    open();
    chart->studyColor = kRed;
    windowstest::settle(host.hwnd());
    chart->setMode(c.mode);
    auto* line = dynamic_cast<TrendLine*>(chart->pendingStudy);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->lineStyle, c.style);
    press(200, 80);
    release(200, 80);
    EXPECT_NE(line->placed, 0);
    EXPECT_EQ(chart->getMode() & c.mode, 0);  // the tool is done
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_FALSE(g->getPlots().empty());
    EXPECT_EQ(g->getPlots().back(), line);
    Date d;
    float v = 0.0f;
    g->fromPixel(200, 80, d, v, nullptr);
    if (c.style == TrendLine::Horizontal) EXPECT_NEAR(line->valueA, v, 1.0f);
    else EXPECT_EQ(line->anchorA.value, d.value);

    chart->setMode(0x8);
    chart->setSelection(nullptr, 0);
    g->invalidateAll();
    windowstest::settle(host.hwnd());
    const zevtest::Picture shown =
        zevtest::saveWindowPicture(g->hwnd(), c.style == TrendLine::Horizontal ? "tool-hline" : "tool-vline");
    ASSERT_FALSE(shown.empty()) << shown.error;
    int lx = 0, ly = 0;
    g->toPixel(line->anchorA, line->valueA, lx, ly, line);
    for (int k : {2, 100, 197}) {
      const int x = c.style == TrendLine::Horizontal ? k * 2 : lx;
      const int y = c.style == TrendLine::Horizontal ? ly : k;
      const RECT near{x - 1, y - 1, x + 2, y + 2};
      EXPECT_GT(shown.count(kRed, &near), 0) << k;
    }
    const RECT off = c.style == TrendLine::Horizontal ? RECT{0, ly + 5, 400, 200} : RECT{lx + 5, 0, 400, 200};
    EXPECT_EQ(shown.count(kRed, &off), 0);
    chart.reset();
    g = nullptr;
  }
}

// Hovering in the select tool shows the cursor the line's answers pick: the
// move cursor on a free line's body, the hand on its ends, the arrows of the
// way a horizontal or vertical line moves, the arrow off every line.
TEST_F(ToolMouseTest, HoveringOverALineShowsItsCursor) {
  open();
  ASSERT_NE(notifier, nullptr);
  auto* line = put(new TrendLine(bar(20), 150.0f, bar(70), 50.0f, kRed, kRed));
  auto* level = put(new TrendLine(TrendLine::Horizontal));
  level->anchorA = bar(5), level->valueA = 20.0f, level->placed = 1;
  auto* upright = put(new TrendLine(TrendLine::Vertical));
  upright->anchorA = bar(90), upright->valueA = 20.0f, upright->placed = 1;
  chart->setMode(0x8);
  windowstest::settle(host.hwnd());
  int ax = 0, ay = 0, bx = 0, by = 0, lx = 0, ly = 0;
  g->toPixel(line->anchorA, line->valueA, ax, ay, line);
  g->toPixel(line->anchorB, line->valueB, bx, by, line);
  g->toPixel(level->anchorA, level->valueA, lx, ly, level);
  int ux = 0, uy = 0;
  g->toPixel(upright->anchorA, upright->valueA, ux, uy, upright);
  struct Case {
    const char* name;
    int x, y;
    int cursor;
  };
  const Case cases[] = {
      {"body", (ax + bx) / 2, (ay + by) / 2, vcl::CursorSizeAll},
      {"end-a", ax, ay, vcl::CursorHand},
      {"end-b", bx, by, vcl::CursorHand},
      {"level", 330, ly, vcl::CursorSizeNS},  // a horizontal line moves up and down
      {"upright", ux, 100, vcl::CursorSizeWE},  // a vertical one left and right
      {"nothing", 350, 40, -15},
  };
  for (const Case& c : cases) {
    notifier->setCursor(0);
    post(WM_MOUSEMOVE, 0, c.x, c.y);
    EXPECT_EQ(notifier->cursorShape(), c.cursor) << c.name;
    EXPECT_EQ(line->containsPoint(c.x, c.y) != 0 || level->containsPoint(c.x, c.y) != 0 ||
                  upright->containsPoint(c.x, c.y) != 0,
              std::string(c.name) != "nothing")
        << c.name;
  }
}

}  // namespace
