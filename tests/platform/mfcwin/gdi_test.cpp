// Device contexts and drawing objects of the framework on the drawing layer.
#include <gtest/gtest.h>

#include "ids.h"
#include "platform/mfcwin/afxwin.h"

namespace {

// The rectangle spans 10 to 30 with the far edges excluded, so the one-pixel pen colours (10, 10)
// and the brush fills (20, 20). Each selection returns the object it displaced, and the test puts
// these back before its own objects are destroyed at the end of the scope.
TEST(CDC, DrawsWithThePensBrushesFontsAndBitmapsItSelects) {
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
  CBitmap canvas;
  ASSERT_TRUE(canvas.CreateBitmap(60, 40, 1, 32, nullptr));
  CBitmap* oldBitmap = mem.SelectObject(&canvas);
  ASSERT_NE(oldBitmap, nullptr);
  mem.FillSolidRect(0, 0, 60, 40, RGB(255, 255, 255));
  CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
  CBrush brush(RGB(0, 0, 255));
  CPen* oldPen = mem.SelectObject(&pen);
  CBrush* oldBrush = mem.SelectObject(&brush);
  mem.Rectangle(10, 10, 30, 30);
  EXPECT_EQ(mem.GetPixel(10, 10), RGB(255, 0, 0));  // the pen's edge
  EXPECT_EQ(mem.GetPixel(20, 20), RGB(0, 0, 255));  // the brush inside
  // What was selected before comes back.
  EXPECT_EQ(mem.SelectObject(oldPen)->m_hObject, pen.m_hObject);
  // Selecting the old brush returns the one being displaced, so its handle must be the test's own.
  EXPECT_EQ(mem.SelectObject(oldBrush)->m_hObject, brush.m_hObject);
  // The arguments are left, top, width and height, so the frame covers x 40 to 49 and y 5 to 14.
  // The first colour draws the top and left sides, the second the bottom and right, which is why
  // (49, 14) is black.
  mem.Draw3dRect(40, 5, 10, 10, RGB(0, 255, 0), RGB(0, 0, 0));
  EXPECT_EQ(mem.GetPixel(40, 5), RGB(0, 255, 0));
  EXPECT_EQ(mem.GetPixel(49, 14), RGB(0, 0, 0));

  CFont font;
  // The size is in tenths of a point, so 100 asks for 10 points. At 96 dots per inch that is 10 *
  // 96 / 72 = 13.3, cut to 13, and the negative sign marks a character height instead of a cell
  // height.
  ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
  LOGFONT lf{};
  font.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -13);  // 10 points at 96 dots per inch
  CFont* oldFont = mem.SelectObject(&font);
  const CSize ext = mem.GetTextExtent("Wide text");
  EXPECT_GT(ext.cx, 30);
  TEXTMETRIC tm{};
  mem.GetTextMetrics(&tm);
  EXPECT_GT(tm.tmHeight, 10);
  mem.SelectObject(oldFont);
  mem.SelectObject(oldBitmap);
}

TEST(CBitmap, ComesFromTheResourcesAndKnowsItsSize) {
  CWinApp app("GDI Test");
  CBitmap strip;
  ASSERT_TRUE(strip.LoadBitmap(IDR_MAINFRAME));
  EXPECT_EQ(strip.GetBitmapDimension(), CSize(64, 15));
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap* old = mem.SelectObject(&strip);
  EXPECT_EQ(mem.GetPixel(8, 7), RGB(255, 0, 0));     // the first button's picture
  EXPECT_EQ(mem.GetPixel(0, 0), RGB(192, 192, 192));  // its face
  mem.SelectObject(old);
  CBitmap missing;
  // A failed load must leave the wrapper without a handle.
  EXPECT_FALSE(missing.LoadBitmap(31337));
  EXPECT_EQ(missing.m_hObject, nullptr);
}

TEST(CGdiObject, DeletesItsHandleUnlessDetached) {
  HGDIOBJ kept = nullptr;
  {
    CBrush b(RGB(1, 2, 3));
    // The raw handle is copied out so that it can still be queried once the wrapper is gone.
    kept = b.m_hObject;
    EXPECT_EQ(::GetObjectType(kept), static_cast<DWORD>(OBJ_BRUSH));
  }
  EXPECT_EQ(::GetObjectType(kept), 0u);
  HGDIOBJ detached = nullptr;
  {
    CPen p(PS_SOLID, 2, RGB(0, 0, 0));
    // Detaching passes ownership to the test, so the destructor leaves the pen alive and the test
    // has to delete it.
    detached = p.Detach();
  }
  EXPECT_EQ(::GetObjectType(detached), static_cast<DWORD>(OBJ_PEN));
  ::DeleteObject(detached);
}

}  // namespace
