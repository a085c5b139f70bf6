// Text labels on a real offscreen pane: the in-place editor (its frame and
// Esc), the text's rectangle and value range, drags on either scale, the
// outline and handles, the clipboard and the archive record.
#include <gtest/gtest.h>

#include "drawing_kit.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vclipboard.h"
#include "platform/wincore/vport.h"
#include "studies/drawing/plotlabel.h"
#include "support/pictures.h"

namespace {

using namespace drawtest;

// The two colours differ in red, green and blue, so a search of the picture cannot take one for
// the other.
constexpr COLORREF kText = RGB(255, 255, 0), kBack = RGB(0, 0, 128);

// With open() called without arguments, bar 25 lies at x 100 and value 150 at y 50: four pixels a
// bar, and y is 200 minus the value. The pixel numbers in these tests rest on that mapping.
class PlotLabelTest : public DrawingTest {
 protected:
  // t ends with this call while the label lives on, so a label that kept the pointer would be left
  // with a dangling one.
  PlotLabel* label(const char* text, int barIndex, float value) {
    VString t(text);
    return put(new PlotLabel(&t, bar(barIndex), value, nullptr, kText, kBack));
  }
  // "X" in the pane's default font.
  void xSize(int32_t& w, int32_t& h) {
    VPort p(g);
    ASSERT_TRUE(p.open());
    p.textSize("X", &w, &h);
    p.close();
  }
  // Tests that read textRect draw the label first, since the size of the text depends on the font
  // of an open port.
  void drawIt(PlotLabel* l) {
    VPort p(g);
    ASSERT_TRUE(p.open());
    VRectangle clip(0, 0, 400, 200);
    EXPECT_TRUE(l->draw(&p, &clip, g->firstDate, 101, 1.0f));
    p.close();
  }
};

TEST_F(PlotLabelTest, TheTextToolOpensAFourLineEditorUpAndLeftOfTheClick) {
  open();
  auto* l = put(new PlotLabel(nullptr, bar(25), 100.0f, nullptr, kText, kBack));  // the click at (100, 100)
  int32_t cw = 0, ch = 0;
  xSize(cw, ch);
  // A failed ASSERT inside xSize leaves that helper but not this test. The sizes would then still
  // be 0, and this line stops the test before it measures with them.
  ASSERT_GT(cw, 0);
  EXPECT_EQ(l->beginEdit(PlotLabel::kColumns), 1);
  ASSERT_NE(l->editor, nullptr);
  EXPECT_EQ(chart->editedLabel, l);
  EXPECT_EQ(l->editor->getParent(), g);
  RECT r{0, 0, 0, 0};
  l->editor->getRel(r);
  // Both products are cut to whole pixels, and the margin comes from the line already cut. With ch
  // 16 the line is 22 and the margin 3, so the editor starts at 97 and is 88 high.
  const int32_t line = int32_t(1.4 * ch), margin = int32_t(0.15 * line);
  EXPECT_EQ(r.left, 100 - margin);
  EXPECT_EQ(r.top, 100 - margin);
  EXPECT_EQ(r.right - r.left, 25 * cw);
  EXPECT_EQ(r.bottom - r.top, 4 * line);
  EXPECT_EQ(GetFocus(), l->editor->hwnd());
  short mw = 0, mh = 0;
  EXPECT_TRUE(l->editor->getMinSize(mw, mh));
  EXPECT_EQ(mw, 25 * cw);
  EXPECT_EQ(mh, short(1.4 * ch));
  VWinInfo info;
  l->editor->getInfo(info);
  EXPECT_EQ(info.className, "edit");
  // The mask has four bits, and each must be set; other style bits are ignored.
  EXPECT_EQ(info.style & 0x1C4, 0x1C4u);
  EXPECT_EQ(l->beginEdit(12), 1);  // already editing: nothing new
  // Notifications: a change goes to client handlers (the label sets
  // none); 0x8000 takes the focus.
  EXPECT_FALSE(l->editor->notified(0x300));
  EXPECT_FALSE(l->editor->notified(0x500));
  // The focus goes to the pane first, so the notification has to bring it back for the check below
  // to pass.
  SetFocus(g->hwnd());
  EXPECT_TRUE(l->editor->notified(0x8000));
  EXPECT_EQ(GetFocus(), l->editor->hwnd());
  // Typed text, then Esc: the text is taken over.
  for (char c : std::string("Top")) SendMessage(l->editor->hwnd(), WM_CHAR, WPARAM(c), 1);
  // SendMessage has delivered the letters by now, but posted messages wait in the queue until
  // pumpMessages runs. Both posts need the editor's window, and the editor pointer is null once
  // Esc has been handled.
  PostMessage(l->editor->hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessage(l->editor->hwnd(), WM_CHAR, 27, 1);
  platform::pumpMessages();
  EXPECT_EQ(l->editor, nullptr);
  EXPECT_EQ(std::string(l->text().gets()), "Top");
  EXPECT_EQ(chart->editedLabel, nullptr);
  EXPECT_EQ(chart->drawingTool, 0);
  EXPECT_EQ(l->endEdit(), 1);  // not editing: nothing
  // Every key counts as taken by the label; the one-line editor passes
  // Enter and Esc to its label.
  EXPECT_EQ(l->keyPress('A', 0), 1);
  LabelEditLine oneLine;
  EXPECT_TRUE(oneLine.key(13, 13));
  EXPECT_TRUE(oneLine.key(27, 27));
  EXPECT_FALSE(oneLine.key(0, 'a'));
}

TEST_F(PlotLabelTest, ATwoLineTextMeasuresTwoLinesAndItsRangeReachesItsBottom) {
  open();
  auto* one = label("One line", 25, 150.0f);
  auto* two = label("First line\nSecond", 25, 150.0f);
  drawIt(one);
  drawIt(two);
  EXPECT_EQ(one->textRect.x(), 100);
  EXPECT_EQ(one->textRect.y(), 50);
  EXPECT_EQ(two->textRect.height(), 2 * one->textRect.height());
  VRectangle measured;
  EXPECT_TRUE(two->textBounds(&measured, nullptr));
  EXPECT_EQ(measured.height(), two->textRect.height());
  float low = 0, high = 0;
  EXPECT_TRUE(two->getDataRange(&low, &high));
  EXPECT_FLOAT_EQ(high, 150.0f);
  // The text hangs down from its anchor, so the anchor's value is the top of the range. A text 32
  // pixels high would reach from 150 down to 118.
  EXPECT_NEAR(low, 150.0f - float(two->textRect.height()), 0.5f);  // a pixel is a value unit here
  // The picture: the text colour inside the rectangle, on its background
  // with the transparent word 0.
  two->transparent = 0;
  g->invalidateAll();
  windowstest::settle(host.hwnd());
  const zevtest::Picture p = zevtest::saveWindowPicture(g->hwnd(), "plotlabel-two-lines");
  // The split lies one line's height below the anchor, so a label that drew just its first line
  // would fail the check of the lower half.
  const RECT upper{100, 50, 100 + two->textRect.width(), 50 + one->textRect.height()};
  const RECT lower{100, 50 + one->textRect.height(), 100 + two->textRect.width(), 50 + two->textRect.height()};
  EXPECT_TRUE(zevtest::holds(p, upper, kText, 10));
  EXPECT_TRUE(zevtest::holds(p, lower, kText, 10));
  EXPECT_TRUE(zevtest::holds(p, lower, kBack, 10));
}

TEST_F(PlotLabelTest, ADragMovesTheAnchorByThePointersOffsetOnEitherScale) {
  // The scale starts at 1, not 0, because the same pane turns logarithmic below and zero has no
  // logarithm.
  open(300, 400, 200, 101, 1.0f, 100.0f);
  auto* l = label("Drag me", 25, 50.0f);
  drawIt(l);
  // A copy, because moveBy and restoreUndoState change the label's own rectangle.
  const VRectangle before = l->textRect;
  // -1 means the point is inside the text and 0 means a miss. The same -1 is handed to moveBy
  // below as the part being dragged.
  EXPECT_EQ(l->containsPoint(before.x() + 1, before.y() + 1), -1);
  EXPECT_EQ(l->containsPoint(before.x() - 1, before.y()), 0);
  VStream saved;
  ASSERT_TRUE(l->saveUndoState(&saved));
  EXPECT_TRUE(l->moveBy(40, -20, -1));
  // 40 pixels at four a bar are ten bars, from 25 to 35.
  EXPECT_EQ(l->anchor.value, bar(35).value);
  int32_t x = 0, y = 0;
  g->toPixel(bar(25), 50.0f, x, y, nullptr);
  Date d;
  float expect = 0;
  // The expected value comes from the pane's own inverse mapping at the moved pixel, so the same
  // check works on either scale.
  g->fromPixel(x + 40, y - 20, d, expect, nullptr);
  EXPECT_FLOAT_EQ(l->value, expect);
  EXPECT_EQ(l->textRect.x(), before.x() + 40);
  EXPECT_EQ(l->textRect.y(), before.y() - 20);
  // Writing left the stream at its end; without the rewind the restore would find nothing to read.
  saved.rewind();
  ASSERT_TRUE(l->restoreUndoState(&saved));
  EXPECT_EQ(l->anchor.value, bar(25).value);
  EXPECT_EQ(l->value, 50.0f);
  EXPECT_EQ(l->textRect.x(), before.x());
  // Semi-logarithmic: the new value is the pane's inverse mapping.
  g->setScaleType(1);
  // The new scale puts 50 on another pixel, so the y found earlier no longer holds.
  g->toPixel(bar(25), 50.0f, x, y, nullptr);
  g->fromPixel(x, y - 30, d, expect, nullptr);
  EXPECT_TRUE(l->moveBy(0, -30, -1));
  EXPECT_FLOAT_EQ(l->value, expect);
  // 30 of 200 pixels over two decades are 0.3 of a decade, a factor of about 2, so 50 becomes
  // nearly 100, well above the 75 asked for.
  EXPECT_GT(l->value, 50.0f * 1.5f);  // 30 pixels of 200 over two decades
}

// The marks invert the pixels under them, so drawing them a second time restores the pane. Codes 4
// and 2 put them on, 3 and 5 take them off, and xorShown is back at 0 at the end.
TEST_F(PlotLabelTest, OutlineAndHandlesDrawnTwiceLeaveThePaneAsItWas) {
  open();
  auto* l = label("Marked", 25, 150.0f);
  g->invalidateAll();
  windowstest::settle(host.hwnd());
  const zevtest::Picture before = zevtest::saveWindowPicture(g->hwnd(), "plotlabel-before");
  l->highlight(4);
  EXPECT_EQ(l->xorShown, 1);
  l->highlight(2);
  const zevtest::Picture shown = zevtest::saveWindowPicture(g->hwnd(), "plotlabel-outline-and-handles");
  // The handle is a 7 by 7 square just outside the text's corner, 49 pixels, each expected to be
  // the inverse of the earlier background. The mask drops the top byte that ~ sets, which is no
  // part of the colour.
  const RECT corner{l->textRect.x() - 7, l->textRect.y() - 7, l->textRect.x(), l->textRect.y()};
  EXPECT_EQ(shown.count(~before.at(corner.left, corner.top) & 0xFFFFFF, &corner), 49);
  // Two pixels along the top edge is clear of the corner square, so a change here comes from
  // something other than that handle.
  EXPECT_NE(shown.at(l->textRect.x() + 2, l->textRect.y()), before.at(l->textRect.x() + 2, l->textRect.y()));
  l->highlight(3);
  l->highlight(5);
  EXPECT_EQ(l->xorShown, 0);
  const zevtest::Picture after = zevtest::saveWindowPicture(g->hwnd(), "plotlabel-after");
  EXPECT_TRUE(after.pixels == before.pixels);
}

TEST_F(PlotLabelTest, CopyPutsTheTextOnTheClipboardAndPastingNothingSaysSo) {
  open();
  auto* l = label("Resistance here", 25, 150.0f);
  VClipBoard clipboard;
  // The clipboard is emptied so that the first paste finds no text, and boxes is emptied so that
  // the single entry is this paste's message.
  ASSERT_TRUE(clipboard.clear());
  boxes.clear();
  EXPECT_EQ(PlotLabel::fromClipboard(g, bar(3), 20.0f, nullptr, kText, kBack), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "This function allows you to paste text annotation into chart. \nSelect and copy text first.");
  EXPECT_TRUE(l->copyText(g));
  VString back;
  ASSERT_TRUE(clipboard.getText(back));
  EXPECT_EQ(std::string(back.gets()), "Resistance here");
  PlotLabel* pasted = PlotLabel::fromClipboard(g, bar(3), 20.0f, nullptr, kText, kBack);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(std::string(pasted->text().gets()), "Resistance here");
  EXPECT_EQ(pasted->anchor.value, bar(3).value);
  EXPECT_EQ(pasted->style, 2);
  // The pasted label was not passed to put, so the test frees it itself.
  pasted->free();
}

TEST_F(PlotLabelTest, TheRecordRoundTripsAndKeepsTheLowBitsOfItsTextColour) {
  open();
  VString t("Two\nlines");
  PlotLabel l(&t, bar(7), 33.5f, nullptr, kText, kBack);
  // The top byte AB is lost on the way through the archive, and 0x123456 comes back.
  l.color2 = 0xAB123456;  // bits above the colour
  PlotLabel back;
  ASSERT_TRUE(readBack(l, back));
  EXPECT_EQ(back.color2, 0x123456u);
  EXPECT_EQ(back.anchor.value, bar(7).value);
  EXPECT_EQ(back.value, 33.5f);
  EXPECT_EQ(std::string(back.text().gets()), "Two\nlines");
  EXPECT_EQ(back.style, 2);
  EXPECT_EQ(back.editor, nullptr);
  // A cut record fails the read.
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ASSERT_TRUE(out.putObject(&l));
  ASSERT_TRUE(out.close());
  std::vector<uint8_t> bytes = out.takeBytes();
  // The cut is made on the putObject form, and the archive's failed state, not what getObject
  // returns, tells that the record was short.
  bytes.resize(bytes.size() - 4);
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(bytes));
  PlotLabel cut;
  in.getObject(&cut);
  EXPECT_TRUE(in.failed());
}

}  // namespace
