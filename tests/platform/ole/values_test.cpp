// The automation types beyond the first ones through the stream form,
// colours, and the font object: clones, handles and what it draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ole/olectl.h"
#include "platform/ole/persist.h"
#include "platform/wincore/gdi.h"
#include "tests/platform/ole/tape_fixture.h"

namespace {

using platform::ole::VariantGuard;
using tapetest::memoryStream;

// The value as one text, for comparing what went in with what came out.
std::string show(const VARIANT& v) {
  VariantGuard s;
  if (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) return "object";
  // Built from the byte length, not up to the first zero, so "A\0B\0\0" counts as five bytes and a
  // lost tail shows.
  if (v.vt == VT_BSTR) return std::string("bytes ") + std::string(v.bstrVal, SysStringByteLen(v.bstrVal));
  if (FAILED(VariantChangeType(&s.v, &v, 0, VT_BSTR))) return "?";
  // The type number comes first, so 250 read back as another integer type would not compare equal.
  return std::to_string(v.vt) + " " + s.v.bstrVal;
}

TEST(Values, EveryTypeRoundTripsThroughItsRecord) {
  // The cast goes down through IDispatch because the object has more than one interface base, and
  // static_cast shifts the pointer to match. A cast by way of void would keep the wrong address.
  COleFontObject* font = static_cast<COleFontObject*>(static_cast<IDispatch*>(COleFontObject::Make()));
  font->SetName("Arial");
  font->SetSize(11.5);
  font->SetItalic(TRUE);
  // recordSize is the exact number of bytes written, or 0 where the size is not checked.
  struct Case {
    const char* name;
    VARIANT v;
    size_t recordSize;
  };
  CY cy;
  cy.int64 = -123456789;  // -12345.6789
  // Fixed-size values take two bytes more than the value itself: 1 + 2 = 3 for I1, 4 + 2 = 6 for
  // I4, 8 + 2 = 10 for R8. The pointer-sized case is 2 to the 40th, too large for 32 bits, and
  // must still come back with its own type.
  const Case cases[] = {
      {"I1", platform::ole::varI1(-5), 3},
      {"UI1", platform::ole::varUI1(250), 3},
      {"I2", platform::ole::varShort(-30000), 4},
      {"BOOL", platform::ole::varBool(true), 4},
      {"UI2", platform::ole::varUI2(65000), 4},
      {"I4", platform::ole::varLong(-2000000000), 6},
      {"R4", platform::ole::varFloat(1.5f), 6},
      {"UI4 (a colour)", platform::ole::varUI4(0x80000005u), 6},
      {"INT", platform::ole::varInt(-7), 6},
      {"UINT", platform::ole::varUInt(4000000000u), 6},
      {"R8", platform::ole::varDouble(3.25), 10},
      {"CY", platform::ole::varCy(cy), 10},
      {"DATE", platform::ole::varDate(36526.5), 10},
      {"a byte string with zeros inside", platform::ole::varBytes("A\0B\0\0", 5), 2 + 4 + 5 + 2},
      {"a pointer-sized value as its string", platform::ole::varIntPtr(static_cast<intptr_t>(1) << 40), 0},
      {"the font", platform::ole::varDispatch(font), 2 + 16 + 10 + 5},
  };
  // Pairs the font's class id with the function that makes one, for the reader to turn the font's
  // record into an object again.
  const std::vector<platform::ole::AllowedClass> allowed{{CLSID_StdFont, &COleFontObject::Make}};
  for (const Case& c : cases) {
    VariantGuard in(c.v);
    IStream* s = memoryStream();
    ASSERT_EQ(platform::ole::writeValueRecord(s, in.v), S_OK) << c.name;
    if (c.recordSize) {
      EXPECT_EQ(s->Size(), c.recordSize) << c.name;
    }
    // Writing leaves the position at the end, where there is nothing to read.
    s->Seek(0, STREAM_SEEK_SET, nullptr);
    VariantGuard out;
    ASSERT_EQ(platform::ole::readValueRecord(s, &out.v, allowed), S_OK) << c.name;
    EXPECT_EQ(out.v.vt, in.v.vt) << c.name;
    EXPECT_EQ(show(out.v), show(in.v)) << c.name;
    EXPECT_EQ(platform::ole::bytesLeft(s), 0u) << c.name << ": read exactly its record";
    // show() says "object" for any object, so the font needs its own comparison: equal in content,
    // yet at another address.
    if (in.v.vt == VT_DISPATCH) {
      void* p = nullptr;
      ASSERT_EQ(out.v.pdispVal->QueryInterface(IID_IFont, &p), S_OK);
      auto* back = static_cast<IFont*>(p);
      EXPECT_EQ(back->IsEqual(font), S_OK) << "a new font with the same face, size and style";
      EXPECT_NE(static_cast<void*>(back), static_cast<void*>(static_cast<IFont*>(font)));
      back->Release();
    }
    s->Release();
  }
  font->Release();
}

TEST(Values, ChangingToAStringGivesTheNumberAndTheDay) {
  struct Case {
    VARIANT v;
    const char* want;
  };
  CY cy;
  cy.int64 = 15000;
  // A date counts days from 1899-12-30, with the time as the fraction: 36526.75 is 2000-01-01 and
  // three quarters of a day, 18:00. A whole number prints no time. Currency is scaled by 10000, so
  // 15000 is 1.5.
  const Case cases[] = {
      {platform::ole::varDouble(2.5), "2.5"},
      {platform::ole::varDouble(-0.125), "-0.125"},
      {platform::ole::varDate(36526.0), "2000-01-01"},
      {platform::ole::varDate(36526.75), "2000-01-01 18:00:00"},
      {platform::ole::varDate(0.0), "1899-12-30"},
      {platform::ole::varCy(cy), "1.5"},
      {platform::ole::varUI1(200), "200"},
      {platform::ole::varUI4(4294967295u), "4294967295"},
  };
  for (const Case& c : cases) {
    VariantGuard s;
    ASSERT_EQ(VariantChangeType(&s.v, &c.v, 0, VT_BSTR), S_OK) << c.want;
    EXPECT_STREQ(s.v.bstrVal, c.want);
  }
  VARIANT big = platform::ole::varLong(300);
  VariantGuard small;
  // 300 is above 255, the most an unsigned byte holds, and is refused rather than cut to 44.
  EXPECT_EQ(VariantChangeType(&small.v, &big, 0, VT_UI1), DISP_E_OVERFLOW);
  // A byte string keeps its length through a copy.
  VariantGuard bytes(platform::ole::varBytes("$INDU\0\0", 7)), copy;
  ASSERT_EQ(VariantCopy(&copy.v, &bytes.v), S_OK);
  // Five letters and two zeros. A copy that stopped at the first zero would have length 5.
  EXPECT_EQ(SysStringByteLen(copy.v.bstrVal), 7u);
  EXPECT_EQ(std::memcmp(copy.v.bstrVal, "$INDU\0\0", 7), 0);
}

TEST(Values, ColoursTranslateThroughTheSystemColoursAndTheDefaultPalette) {
  struct Case {
    OLE_COLOR in;
    HRESULT hr;
    COLORREF want;
  };
  // The top byte picks the meaning: 0x00 a plain colour, 0x80 a system colour's index, 0x01 a
  // palette index, 0x02 a colour whose top byte is dropped. With no palette given, the default one
  // of 20 entries serves, so 13 is red and 20 is one past the end. System colours are asked for at
  // run time, so the rows hold under any colour scheme.
  const Case cases[] = {
      {0x00FFFFE1u, S_OK, 0x00FFFFE1u},
      {0x80000000u | COLOR_WINDOW, S_OK, GetSysColor(COLOR_WINDOW)},
      {0x80000000u | COLOR_INFOBK, S_OK, GetSysColor(COLOR_INFOBK)},
      {0x80000000u | 200, E_INVALIDARG, 0},
      {0x01000000u | 13, S_OK, RGB(255, 0, 0)},
      {0x01000000u | 20, E_INVALIDARG, 0},
      {0x02123456u, S_OK, 0x00123456u},
      {0x40000000u, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    // A start value no row expects, so a call that reports success without writing a colour fails.
    COLORREF out = 0xDEADBEEF;
    EXPECT_EQ(OleTranslateColor(c.in, nullptr, &out), c.hr) << std::hex << c.in;
    if (c.hr == S_OK) {
      EXPECT_EQ(out, c.want) << std::hex << c.in;
    }
  }
}

// The columns that text drawn in the font inks, in a 300 by 40 image.
int inkedWidth(HFONT font) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(dc, 300, 40);
  // The old bitmap and font are kept to be selected back before the cleanup, since a bitmap should
  // not be deleted while a device context holds it. The font is the caller's and is not deleted
  // here.
  HGDIOBJ oldBmp = ::SelectObject(dc, bmp);
  RECT all{0, 0, 300, 40};
  HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
  ::FillRect(dc, &all, white);
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::TextOut(dc, 2, 2, "Wide Wonders", 12);
  int first = -1, last = -1;
  // Goes column by column from the left. Black text on white makes the red channel enough to tell
  // ink, and pale edge pixels of 128 or more do not count.
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 40; ++y)
      if (GetRValue(::GetPixel(dc, x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
        // Leaves the inner loop only: one dark pixel settles the column.
        break;
      }
  ::SelectObject(dc, oldFont);
  ::SelectObject(dc, oldBmp);
  ::DeleteObject(bmp);
  ::DeleteObject(white);
  ::DeleteDC(dc);
  // Both ends count, so ink from column 5 to 9 is 5 wide. Without the test for no ink, a blank
  // image would give -1 - -1 + 1 = 1.
  return first < 0 ? 0 : last - first + 1;
}

TEST(Values, AFontsCloneKeepsItsFaceAndABoldCloneDrawsWider) {
  auto* font = static_cast<COleFontObject*>(static_cast<IDispatch*>(COleFontObject::Make()));
  ASSERT_EQ(font->put_Name("Arial"), S_OK);
  CY size;
  size.int64 = 120000;  // 12 points
  ASSERT_EQ(font->put_Size(size), S_OK);
  IFont* clone = nullptr;
  ASSERT_EQ(font->Clone(&clone), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(clone->get_Name(&name), S_OK);
  EXPECT_STREQ(name, "Arial");
  SysFreeString(name);
  CY back;
  ASSERT_EQ(clone->get_Size(&back), S_OK);
  EXPECT_EQ(back.int64, 120000);
  EXPECT_EQ(clone->IsEqual(font), S_OK);

  // Changes the clone alone. The original keeps its weight, which is why the two stop being equal
  // and why their widths can be compared below.
  ASSERT_EQ(clone->put_Bold(TRUE), S_OK);
  short weight = 0;
  clone->get_Weight(&weight);
  EXPECT_EQ(weight, 700);
  EXPECT_EQ(clone->IsEqual(font), S_FALSE);
  // These handles stay with the font objects that gave them out, so the test deletes neither.
  HFONT plain = nullptr, bold = nullptr;
  ASSERT_EQ(font->get_hFont(&plain), S_OK);
  ASSERT_EQ(clone->get_hFont(&bold), S_OK);
  const int plainWidth = inkedWidth(plain), boldWidth = inkedWidth(bold);
  EXPECT_GT(plainWidth, 40);
  EXPECT_GT(boldWidth, plainWidth) << "bold text is wider";

  // A held handle lives through a change until its holder lets go.
  EXPECT_EQ(font->AddRefHfont(plain), S_OK);
  // The handle is both current and held, and still counts once.
  EXPECT_EQ(font->LiveHfonts(), 1u);
  ASSERT_EQ(font->put_Italic(TRUE), S_OK);
  EXPECT_EQ(font->LiveHfonts(), 1u) << "the held one stays";
  EXPECT_EQ(inkedWidth(plain), plainWidth) << "and still draws";
  // The change to italic made no new handle by itself, as the count was still 1. Asking for the
  // handle makes it, and now the held plain one and the current italic one are both alive.
  HFONT italic = nullptr;
  ASSERT_EQ(font->get_hFont(&italic), S_OK);
  EXPECT_NE(italic, plain);
  EXPECT_EQ(font->LiveHfonts(), 2u);
  EXPECT_EQ(font->ReleaseHfont(plain), S_OK);
  EXPECT_EQ(font->LiveHfonts(), 1u) << "released and no longer current: gone";
  // The first release gave up the only hold, so the font no longer knows this handle. S_FALSE
  // reports that without being a failure code, and a null handle gets the same answer.
  EXPECT_EQ(font->ReleaseHfont(plain), S_FALSE) << "not this font's any more";
  EXPECT_EQ(font->AddRefHfont(nullptr), S_FALSE);
  clone->Release();
  font->Release();
}

}  // namespace
