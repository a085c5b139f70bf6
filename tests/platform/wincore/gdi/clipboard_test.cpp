// The clipboard through QClipboard: text, bitmaps and recorded pictures.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>
#include <thread>

#include "canvas.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/gdi_qt.h"

namespace {

// Returns a movable block that the caller owns until the clipboard accepts it. The extra zeroed
// byte ends the string, as memcpy copies the characters alone.
HGLOBAL textBlock(const char* s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::strlen(s) + 1);
  std::memcpy(GlobalLock(h), s, std::strlen(s));
  GlobalUnlock(h);
  return h;
}

// Copies the text before unlocking; a block that can't be locked gives an empty string.
std::string textOf(HANDLE h) {
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::string s = p ? p : "";
  GlobalUnlock(h);
  return s;
}

TEST(GdiClipboard, TextGoesToTheSystemAndBack) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL h = textBlock("Price & Volume \xE2\x82\xAC");
  // Success returns the same handle and passes the block to the clipboard, so the test doesn't
  // free it.
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
  EXPECT_TRUE(CloseClipboard());
  // CF_TEXT bytes are taken as UTF-8: the three bytes E2 82 AC arrive as one euro sign.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Price & Volume \xE2\x82\xAC"));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(textOf(GetClipboardData(CF_TEXT)), "Price & Volume \xE2\x82\xAC");
  CloseClipboard();

  // What another program placed.
  QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
  // Availability can be asked while the clipboard is closed; reading the data needs it open.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(textOf(GetClipboardData(CF_TEXT)), "from elsewhere");
  CloseClipboard();
}

TEST(GdiClipboard, PictureAndBitmapTogether) {
  // The chart's copy: a recorded picture and a bitmap of the same size.
  HDC rec = CreateMetaFile(nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT r{2, 2, 30, 20};
  FillRect(rec, &r, red);
  TextOut(rec, 4, 4, "Chart", 5);
  HMETAFILE mf = CloseMetaFile(rec);
  HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
  *static_cast<METAFILEPICT*>(GlobalLock(pict)) = {MM_TEXT, 40, 24, mf};
  GlobalUnlock(pict);

  gditest::Canvas c(40, 24);
  FillRect(c.dc(), &r, red);
  DeleteObject(red);
  // The clipboard takes over the bitmap it is given, while the canvas deletes its own in its
  // destructor. A separate copy keeps the two from owning one handle.
  HBITMAP copy = platform::gdi::bitmapFromImage(platform::gdi::imageOfBitmap(c.bitmap()));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  EXPECT_EQ(SetClipboardData(CF_METAFILEPICT, pict), pict);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, copy), copy);
  CloseClipboard();

  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(md, nullptr);
  ASSERT_TRUE(md->hasFormat("image/svg+xml"));
  const QByteArray svg = md->data("image/svg+xml");
  EXPECT_TRUE(svg.contains("width=\"40\" height=\"24\""));
  EXPECT_TRUE(svg.contains(">Chart</text>"));
  ASSERT_TRUE(md->hasImage());
  const QImage img = qvariant_cast<QImage>(md->imageData());
  EXPECT_EQ(img.size(), QSize(40, 24));
  // The pixel (5, 5) lies inside the red rectangle; the mask drops the alpha byte of the QImage
  // pixel.
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  // While the clipboard still holds this program's data, reading gives back the very handles that
  // were set.
  EXPECT_EQ(GetClipboardData(CF_BITMAP), copy);
  auto* back = static_cast<METAFILEPICT*>(GlobalLock(GetClipboardData(CF_METAFILEPICT)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->hMF, mf);
  GlobalUnlock(pict);
  // Emptying frees what the clipboard owned.
  EmptyClipboard();
  CloseClipboard();
  // Both the bitmap and the metafile inside the picture block are gone, so neither handle may be
  // used after EmptyClipboard.
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(copy)), 0u);
  EXPECT_EQ(platform::gdi::metafileSvg(mf), "");
}

TEST(GdiClipboard, ImagesFromElsewhereAndRegisteredFormats) {
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(QColor(0, 0, 255));
  QGuiApplication::clipboard()->setImage(img);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The image was set through Qt, so this bitmap handle is made from it by the clipboard.
  HBITMAP bmp = reinterpret_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(bmp, nullptr);
  BITMAP info;
  GetObject(bmp, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(platform::gdi::imageOfBitmap(bmp).pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(GetClipboardData(CF_METAFILEPICT), nullptr);

  const UINT mine = RegisterClipboardFormat("ZEV Chart Label");
  // Format names ignore case, so both spellings share one number, in the range from 0xC000 up that
  // registered formats use.
  EXPECT_EQ(RegisterClipboardFormat("zev chart label"), mine);
  EXPECT_GE(mine, 0xC000u);
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  // The zero in the middle would cut a string short, so the test compares size and raw bytes.
  std::memcpy(GlobalLock(h), "\x01\x02\x00\x04", 4);
  GlobalUnlock(h);
  SetClipboardData(mine, h);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(mine));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE got = GetClipboardData(mine);
  EXPECT_EQ(GlobalSize(got), 4u);
  EXPECT_EQ(std::memcmp(GlobalLock(got), "\x01\x02\x00\x04", 4), 0);
  GlobalUnlock(got);
  CloseClipboard();
}

TEST(GdiClipboard, OnlyWhileOpenAndOnlyOnTheApplicationThread) {
  SetLastError(0);
  HGLOBAL h = textBlock("x");
  // A refused block stays with the caller, which is why h is reused below and freed at the end.
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);  // no delayed rendering
  EXPECT_EQ(SetClipboardData(CF_BITMAP, h), nullptr);      // not a bitmap
  // Starts as true so that the false checked below must come from the call on the other thread;
  // join makes the result ready to read.
  bool other = true;
  std::thread([&] { other = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(other);
  CloseClipboard();
  GlobalFree(h);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(h), h);  // freed already
  EXPECT_EQ(GlobalLock(h), nullptr);
}

}  // namespace
