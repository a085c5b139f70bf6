// The class library's port and drawing objects on the drawing layer.
#include <gtest/gtest.h>

#include <memory>

#include "canvas.h"
#include "printer_display.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/printer.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vport.h"

namespace {

// Draws through ports on bitmaps, a printer and a metafile and judges the result by exact pixel
// counts, single pixels or recorded bounds. A port works on the target it was opened on until
// close, with the pen, brush, font and clip last handed to it. The pixel helpers borrow the
// bitmap's device context and give it back, so they can run between the drawing calls of an open
// port. The last tests check bitmap ownership, archiving and rectangle arithmetic.
constexpr COLORREF kWhite = 0xFFFFFF;

int count(VBitMap& bmp, COLORREF c) {
  HDC dc = bmp.getHndl();
  int32_t w = 0, h = 0;
  bmp.sizeOfImage(&w, &h);
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += GetPixel(dc, x, y) == c;
  bmp.ungetHndl();
  return n;
}

COLORREF pixel(VBitMap& bmp, int x, int y) {
  const COLORREF c = GetPixel(bmp.getHndl(), x, y);
  bmp.ungetHndl();
  return c;
}

TEST(GdiVPort, FillsAndFramesRectanglesToTheirExactSize) {
  VBitMap bmp(40, 30);
  // A new bitmap starts out all white: 40 * 30 = 1200.
  EXPECT_EQ(count(bmp, kWhite), 1200);
  VPort port(&bmp);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(port.kind(), VPort::kBitmap);
  VBrush black(0, 0);
  port.useBrush(&black);
  VRectangle square(10, 10, 5, 5);
  port.fillRegion(&square);
  EXPECT_EQ(count(bmp, 0), 25);
  // Frame: the pen on x .. x + w - 1, nothing inside.
  VPen red(RGB(255, 0, 0));
  port.usePen(&red);
  VRectangle frame(20, 5, 10, 8);
  port.frameRegion(&frame);
  // Top and bottom rows take 10 pixels each; the two sides add 8 - 2 = 6 each, as the corners are
  // already counted. The total is 32.
  EXPECT_EQ(count(bmp, RGB(255, 0, 0)), 2 * 10 + 2 * 6);
  EXPECT_EQ(pixel(bmp, 29, 12), RGB(255, 0, 0));
  EXPECT_EQ(pixel(bmp, 25, 8), kWhite);
  port.close();
  EXPECT_FALSE(port.isOpen());
}

// Not-XOR stores ~(pen ^ pixel), which undoes itself when repeated. With black on the red part 90:
// ~(0 ^ 90) is 165, and ~(0 ^ 165) is 90 again.
TEST(GdiVPort, NotXorMarksDrawnTwiceVanish) {
  VBitMap bmp(60, 40);
  VPort port(&bmp);
  port.open();
  VBrush grey(RGB(90, 120, 150));
  port.useBrush(&grey);
  VRectangle all(0, 0, 60, 40);
  port.fillRegion(&all);
  port.useBrush(nullptr);
  const int before = count(bmp, RGB(90, 120, 150));
  EXPECT_EQ(before, 2400);
  VPen magenta(RGB(255, 0, 255), 1, 2);  // dotted, as the band and cursor lines
  VBrush black(0, 0);
  auto marks = [&] {
    // rule returns the mode it replaces. Going back to 13 at the end, with no brush set, gives the
    // second run the same start as the first.
    EXPECT_EQ(port.rule(10), 13);
    port.usePen(&magenta);
    port.moveTo(0, 20);
    port.lineTo(60, 20);
    VRectangle band(5, 5, 30, 20);
    port.frameRegion(&band);
    port.useBrush(&black);
    VRectangle handle(40, 10, 7, 7);
    port.fillRegion(&handle);
    port.useBrush(nullptr);
    EXPECT_EQ(port.rule(13), 10);
  };
  marks();
  // Without this check, marks that draw nothing at all would pass the test.
  EXPECT_LT(count(bmp, RGB(90, 120, 150)), before);
  marks();
  EXPECT_EQ(count(bmp, RGB(90, 120, 150)), before);
}

TEST(GdiVPort, TextTakesThePenColourAndTheBrushBackground) {
  VBitMap bmp(120, 30);
  VPort port(&bmp);
  port.open();
  VFont font("MS Sans Serif", 8);
  // The pixel sizes expected below hold for this substitute face.
  EXPECT_EQ(font.faceRealised(), "DejaVu Sans");
  port.useFont(&font);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(port.textSize("Hello", &w, &h));
  EXPECT_EQ(w, 28);
  EXPECT_EQ(h, 13);
  VPen blue(RGB(0, 0, 255));
  VBrush back(kWhite, RGB(255, 255, 0));
  port.usePen(&blue);
  port.useBrush(&back);
  port.wrtText("Hello", 2, 2);
  EXPECT_EQ(count(bmp, RGB(255, 255, 0)), 0);  // background off
  EXPECT_GT(count(bmp, RGB(0, 0, 255)), 40);
  EXPECT_FALSE(port.enableBkColor(true));
  port.wrtText("Hello", 60, 2);
  // The first text gave only its 69 blue pixels. The second fills its whole cell, 28 * 13 = 364
  // pixels, with blue or yellow, which makes 433.
  EXPECT_EQ(count(bmp, RGB(255, 255, 0)) + count(bmp, RGB(0, 0, 255)), w * h + 69);
  // Measuring into a rectangle with the draw-text flags.
  VRectangle r(0, 0, 1, 1);
  // 0xC40 is DT_NOPREFIX, DT_CALCRECT and DT_EXPANDTABS together: r grows from 1 x 1 to the size
  // of the text, with the tab widened.
  EXPECT_EQ(port.wrtText("Hello\tWorld", &r, 0xC40), h);
  EXPECT_GT(r.width(), w);
  EXPECT_EQ(r.height(), h);
  // A change to a font in use shows at the next call.
  font.points(16);
  port.textSize("Hello", &w, &h);
  EXPECT_GT(h, 20);
}

TEST(GdiVPort, PolylinesFromPointArrays) {
  VBitMap bmp(20, 20);
  VPort port(&bmp);
  port.open();
  VPointArray pts(3);
  EXPECT_GE(pts.capacity(), 3u);
  pts.add(1, 1);
  pts.add(10, 1);
  pts.add(10, 10);
  EXPECT_TRUE(port.drawLines(&pts));
  // A line leaves out its end point: x runs 1 to 9, then y runs 1 to 9, and (10, 10) stays white.
  EXPECT_EQ(count(bmp, 0), 9 + 9);
  pts.removeAll();
  pts.add(3, 3);
  EXPECT_TRUE(port.drawLines(&pts));  // one point draws nothing
  EXPECT_EQ(count(bmp, 0), 18);
}

TEST(GdiVPort, ClippingLastsWhileOpen) {
  VBitMap bmp(20, 20);
  VPort port(&bmp);
  port.open();
  VRectangle clip(0, 0, 10, 20);
  port.clipRegion(&clip);
  VBrush black(0, 0);
  port.useBrush(&black);
  VRectangle all(0, 0, 20, 20);
  port.fillRegion(&all);
  EXPECT_EQ(count(bmp, 0), 200);
  port.clipRegion(nullptr);
  VBrush white(kWhite, kWhite);
  port.useBrush(&white);
  port.fillRegion(&all);
  EXPECT_EQ(count(bmp, 0), 0);
  port.close();
}

using gditest::PrinterDisplay;

TEST(GdiVPort, PortsOnPrintersAndMetafiles) {
  PrinterDisplay printer;
  VPort port;
  ASSERT_TRUE(port.openOn(&printer));
  EXPECT_EQ(port.kind(), VPort::kPrinter);
  int32_t y = 0;
  EXPECT_EQ(port.pixelsPerInch(&y), 600);
  EXPECT_EQ(y, 600);
  port.close();
  EXPECT_EQ(port.pixelsPerInch(), 0);

  HDC mdc = CreateMetaFile(nullptr);
  VRectangle area(0, 0, 50, 20);
  ASSERT_TRUE(port.useMetaFile(mdc, &area));
  EXPECT_EQ(port.kind(), VPort::kMetaFile);
  VBrush red(RGB(255, 0, 0));
  port.useBrush(&red);
  VRectangle big(0, 0, 80, 80);
  port.fillRegion(&big);
  port.close();
  // The port must be done with mdc first: this call ends the recording and turns the context into
  // a metafile that the test has to delete.
  HMETAFILE mf = CloseMetaFile(mdc);
  const RECT b = platform::gdi::metafileBounds(mf);
  EXPECT_EQ(b.right, 50);  // clipped to the port's rectangle
  EXPECT_EQ(b.bottom, 20);
  DeleteMetaFile(mf);
}

TEST(GdiVBitMap, GivesUpItsBitmap) {
  auto bmp = std::make_unique<VBitMap>(8, 8);
  EXPECT_EQ(bmp->depthOfImage(), 32);
  // From here the caller owns the handle, and destroying the object leaves the bitmap alone.
  HBITMAP h = bmp->noDeleteBitmap();
  bmp.reset();
  BITMAP info;
  EXPECT_EQ(GetObject(h, sizeof info, &info), int(sizeof info));  // still alive
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_TRUE(DeleteObject(h));
}

// Writes the object to memory and reads it back as a new one, which the caller owns. The result is
// null when another class comes back, so the tests assert it before use.
template <class T>
std::unique_ptr<T> roundTrip(T& obj) {
  VArchiver out;
  out.openMemoryWrite();
  out.putObject(&obj);
  out.close();
  VArchiver in;
  in.openMemoryRead(out.takeBytes());
  std::unique_ptr<VObject> back(in.getObject());
  EXPECT_FALSE(in.failed()) << in.errorMessage();
  return std::unique_ptr<T>(dynamic_cast<T*>(back.release()));
}

TEST(GdiDrawingObjects, ArchiveRoundTrips) {
  VFont font("Arial", 12, VFont::kBold | VFont::kItalic, RGB(1, 2, 3));
  auto f = roundTrip(font);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isEqual(&font));
  EXPECT_EQ(f->face(), "Arial");
  EXPECT_TRUE(f->bold());
  std::unique_ptr<VFont> copy(font.shallowCopy());
  EXPECT_TRUE(copy->isEqual(&font));

  VRectangle r(3, -4, 50, 60);
  auto r2 = roundTrip(r);
  ASSERT_TRUE(r2);
  EXPECT_TRUE(r2->isEqual(&r));
  VRoundRect rr(1, 2, 3, 4, 5, 6);
  auto rr2 = roundTrip(rr);
  ASSERT_TRUE(rr2);
  EXPECT_EQ(rr2->cornerHeight(), 6);

  VPen pen(RGB(9, 8, 7), 3, 4);
  auto p2 = roundTrip(pen);
  ASSERT_TRUE(p2);
  EXPECT_TRUE(p2->isEqual(&pen));
  VBrush brush(RGB(1, 1, 1), RGB(2, 2, 2), VBrush::kHatchFirst + HS_CROSS);
  auto b2 = roundTrip(brush);
  ASSERT_TRUE(b2);
  EXPECT_TRUE(b2->isEqual(&brush));

  VPointArray pts;
  for (int i = 0; i < 100; ++i) pts.add(i, -i);
  auto pts2 = roundTrip(pts);
  ASSERT_TRUE(pts2);
  EXPECT_TRUE(pts2->isEqual(&pts));
}

TEST(GdiDrawingObjects, RectangleArithmetic) {
  VRectangle r(10, 20, 100, 50);
  r.inset(2, 2);
  EXPECT_EQ(r.x(), 12);
  EXPECT_EQ(r.width(), 96);
  // 20 + 50 - 2 = 68. The right edge is 12 + 96 = 108 and lies outside, so contains takes x from
  // 12 to 107.
  EXPECT_EQ(r.bottom(), 68);
  EXPECT_TRUE(r.contains(12, 22));
  EXPECT_FALSE(r.contains(108, 22));
  VEllipse e(0, 0, 20, 10);
  EXPECT_TRUE(e.contains(10, 5));
  EXPECT_FALSE(e.contains(0, 0));
  EXPECT_TRUE(r.isa(VRegionCls));
  EXPECT_TRUE(e.isa(VRectangleCls));
}

}  // namespace
