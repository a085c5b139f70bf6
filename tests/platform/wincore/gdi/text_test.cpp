// Fonts through the face table, measured and drawn at 96 dots per inch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "platform/wincore/gdi_impl.h"

using gditest::Canvas;
using gditest::obj;
using gditest::Selected;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// Turns points into a pixel height at 96 dots per inch and passes it negated, which asks for a
// character height instead of a cell height. 8 points give 8 * 96 / 72 = 10.67, rounded by MulDiv
// to 11; 10 points give 13.
HFONT font(const char* face, int points, int weight = FW_NORMAL) {
  return CreateFont(-MulDiv(points, 96, 72), 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
}

std::string faceOf(HDC dc) {
  // Zero-filled, so the result is an empty string if GetTextFace writes nothing.
  char buf[LF_FACESIZE] = {};
  GetTextFace(dc, sizeof buf, buf);
  return buf;
}

// Asks for each face twice, from the table directly and through a font selected into a DC, so the
// two answers cannot drift apart.
TEST(GdiFonts, TheFaceTableNamesTheRealisedFace) {
  struct Case {
    const char* face;
    BYTE family;
    const char* realised;
  };
  // Besides the known names, the rows cover a name in lower case, an empty name that leaves the
  // choice to the family, and an unknown name for which the fixed pitch decides.
  const Case cases[] = {
      {"MS Sans Serif", 0, "DejaVu Sans"},    {"Small Fonts", 0, "DejaVu Sans"},
      {"Arial", 0, "DejaVu Sans"},            {"MS Shell Dlg", 0, "DejaVu Sans"},
      {"Times New Roman", 0, "DejaVu Serif"}, {"Courier New", 0, "DejaVu Sans Mono"},
      {"arial", 0, "DejaVu Sans"},            {"", FF_ROMAN, "DejaVu Serif"},
      {"No Such Face", FIXED_PITCH, "DejaVu Sans Mono"},
  };
  Canvas c(4, 4);
  for (const Case& k : cases) {
    EXPECT_EQ(platform::gdi::mappedFace(k.face, k.family), k.realised) << k.face;
    HFONT f = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, k.family, k.face);
    Selected s(c.dc(), obj(f));
    EXPECT_EQ(faceOf(c.dc()), k.realised) << k.face;
  }
  Selected gui(c.dc(), GetStockObject(DEFAULT_GUI_FONT), false);
  EXPECT_EQ(faceOf(c.dc()), "DejaVu Sans");
}

TEST(GdiFonts, HeightsFollowTheLogicalFontRules) {
  Canvas c(4, 4);
  // The pixel sizes in these tests are worked out for 96 dots per inch, so this is checked first.
  EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSY), 96);
  TEXTMETRIC tm;
  {
    // Negative: the character height, so the cell adds the internal leading.
    Selected f(c.dc(), obj(font("MS Sans Serif", 8)));
    ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
    // 11 is the rounded height of 8 points. The cell height is larger by the internal leading, so
    // it is not compared with 11 itself.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set for a variable pitch
  }
  {
    // Positive: the cell height.
    Selected f(c.dc(), obj(CreateFont(20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial")));
    ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
    EXPECT_NEAR(tm.tmHeight, 20, 1);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
  }
  {
    Selected f(c.dc(), obj(font("Courier New", 10)));
    ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
    // The flag's sense is the reverse of its name: it is clear for this fixed-pitch face.
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    SIZE a, b;
    GetTextExtentPoint32(c.dc(), "iiii", 4, &a);
    GetTextExtentPoint32(c.dc(), "WWWW", 4, &b);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cx, 4 * tm.tmAveCharWidth);
  }
}

// Ties together the ways of measuring a string, then checks that the ink agrees with the measured
// cell, both without and with a background.
TEST(GdiText, ExtentsAreTheSumOfCharacterWidthsAndDrawingStaysInside) {
  Canvas c(120, 30);
  Selected f(c.dc(), obj(font("MS Sans Serif", 8)));
  SIZE hello{}, h{}, rest{};
  ASSERT_TRUE(GetTextExtentPoint32(c.dc(), "Hello", 5, &hello));
  GetTextExtentPoint32(c.dc(), "H", 1, &h);
  GetTextExtentPoint32(c.dc(), "ello", 4, &rest);
  EXPECT_EQ(hello.cx, h.cx + rest.cx);  // no kerning
  INT widths[5];
  // The range takes in both ends, H, I, J, K and L, which is why the buffer has five entries and
  // the first is the width of H.
  GetCharWidth32(c.dc(), 'H', 'L', widths);
  EXPECT_EQ(widths[0], h.cx);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc(), &tm);
  EXPECT_EQ(hello.cy, tm.tmHeight);
  // Pinned at 96 dpi with the stand-in face.
  EXPECT_EQ(hello.cx, 28);
  EXPECT_EQ(hello.cy, 13);

  SetBkMode(c.dc(), TRANSPARENT);
  TextOut(c.dc(), 10, 5, "Hello", 5);
  int inked = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x)
      if (c.at(x, y) != kWhite) {
        ++inked;
        EXPECT_EQ(c.at(x, y), 0u);  // no antialiasing: text colour only
        EXPECT_TRUE(x >= 10 && x < 10 + hello.cx && y >= 5 && y < 5 + hello.cy) << x << "," << y;
      }
  // An exact count for this face at this size. Another face or rasteriser would change it together
  // with the extents pinned above.
  EXPECT_EQ(inked, 69);
  c.savePng("gdi-text-hello.png");
  const auto once = c.snapshot();
  c.fill(kWhite);
  // Drawn again on a cleared canvas, the text must give the same pixels, so nothing carried over
  // from the first draw may alter the second.
  TextOut(c.dc(), 10, 5, "Hello", 5);
  EXPECT_EQ(c.snapshot(), once);

  // Opaque text fills its cell with the background colour.
  c.fill(kWhite);
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), 0x0000FF00);
  SetTextColor(c.dc(), 0x000000FF);
  TextOut(c.dc(), 10, 5, "Hello", 5);
  // Every pixel of the 28 x 13 cell is one of the two colours, 364 in all. A blended pixel, or one
  // left white, would make the sum fall short.
  EXPECT_EQ(c.count(0x0000FF00) + c.count(0x000000FF), hello.cx * hello.cy);
  // The background mode must not change the glyphs: there is as much red ink here as there was
  // black ink in transparent mode.
  EXPECT_EQ(c.count(0x000000FF), inked);
}

// Level text is inked from glyph masks kept by font: the pixels are those
// of the same runs drawn through the painter, clipped or not.
TEST(GdiText, TextInkedFromGlyphMasksIsThePaintersTextPixelForPixel) {
  struct Face {
    const char* face;
    int points, weight;
    BYTE italic;
  };
  const Face faces[] = {{"MS Sans Serif", 8, FW_NORMAL, 0}, {"Arial", 8, FW_NORMAL, 0}, {"Arial", 11, FW_BOLD, 0},
                        {"Times New Roman", 14, FW_NORMAL, 1}, {"Courier New", 24, FW_NORMAL, 0}};
  // Latin-1 accents and signs beyond it (a euro, a Greek letter) as well.
  const char* texts[] = {"101.125",   "-0.375 +1 1/8", "Wijfly AVA",         "NO TRADES",
                         "QXYZ (d)",  "%&@#$",         "D\xc3\xa9j\xc3\xa0 \xc2\xbd", "\xe2\x82\xac5 \xce\xa9m"};
  // Draws all the texts with glyph masks on or off, first unclipped and then clipped, and returns
  // the two pictures joined in one vector, so a single comparison covers both.
  auto draw = [&](const Face& f, bool masks) {
    // The call hands back the previous setting, which is put back before returning. Left changed,
    // it would decide the drawing path of whatever runs next.
    const bool was = platform::gdi::setGlyphMasks(masks);
    Canvas c(420, 96);
    HFONT h = CreateFont(-MulDiv(f.points, 96, 72), 0, 0, 0, f.weight, f.italic, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                         f.face);
    Selected sel(c.dc(), obj(h));
    SetBkMode(c.dc(), TRANSPARENT);
    std::vector<uint32_t> both;
    for (int clipped = 0; clipped < 2; ++clipped) {
      c.fill(kWhite);
      int y = 2;
      for (const char* t : texts) {
        // y goes up by 11, so its parity alternates and neighbouring lines differ in colour. The
        // start x also varies between 5 and 7, so the same masks are used at several positions and
        // in two colours.
        SetTextColor(c.dc(), y % 2 ? 0x000000FF : 0x00102030);
        if (clipped) {
          RECT r{7, y + 3, 60, y + 11};  // cuts glyphs across
          DrawText(c.dc(), t, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
        } else {
          TextOut(c.dc(), 5 + y % 3, y, t, static_cast<int>(std::strlen(t)));
        }
        y += 11;
      }
      const auto shot = c.snapshot();
      both.insert(both.end(), shot.begin(), shot.end());
    }
    platform::gdi::setGlyphMasks(was);
    return both;
  };
  for (const Face& f : faces) {
    const std::vector<uint32_t> byMasks = draw(f, true), byPainter = draw(f, false);
    EXPECT_EQ(byMasks, byPainter) << f.face << " " << f.points;
    // Two blank pictures would be equal as well; this makes sure that there is ink to compare.
    EXPECT_GT(std::count_if(byMasks.begin(), byMasks.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }),
              100)
        << f.face;
    // Again from the masks now made.
    EXPECT_EQ(draw(f, true), byPainter) << f.face;
  }
}

// Checks that one call returns the same running widths as measuring every prefix on its own, and
// how the limit and two-byte characters are counted.
TEST(GdiText, PartialExtentsInOneMeasurement) {
  Canvas c(120, 30);
  Selected f(c.dc(), obj(font("MS Sans Serif", 8)));
  const char* text = "Wide iii";
  INT dx[8] = {};
  INT fit = -1;
  SIZE whole{}, ex{};
  ASSERT_TRUE(GetTextExtentPoint32(c.dc(), text, 8, &whole));
  // A limit of 1000 is far wider than the text, so all eight characters fit and dx is filled to
  // its end.
  ASSERT_TRUE(GetTextExtentExPoint(c.dc(), text, 8, 1000, &fit, dx, &ex));
  EXPECT_EQ(ex.cx, whole.cx);
  EXPECT_EQ(ex.cy, whole.cy);
  EXPECT_EQ(fit, 8);
  for (int i = 0; i < 8; ++i) {
    SIZE prefix{};
    GetTextExtentPoint32(c.dc(), text, i + 1, &prefix);
    EXPECT_EQ(dx[i], prefix.cx) << i;
  }
  // Only the characters that end within the limit fit.
  ASSERT_TRUE(GetTextExtentExPoint(c.dc(), text, 8, dx[3], &fit, nullptr, &ex));
  // The limit equals the end of the fourth character, so a character that ends exactly on the
  // limit still fits.
  EXPECT_EQ(fit, 4);
  // A two-byte character ends at its second byte.
  const char* utf8 = "a\xC3\xA9" "b";
  INT u[4] = {};
  ASSERT_TRUE(GetTextExtentExPoint(c.dc(), utf8, 4, 1000, nullptr, u, &ex));
  // Entries count bytes, not characters: "a" is byte 0 and the accented letter is bytes 1 and 2.
  // The lead byte repeats the width before it, and the second byte adds the letter's width.
  EXPECT_EQ(u[1], u[0]);
  EXPECT_GT(u[2], u[1]);
  EXPECT_EQ(u[3], ex.cx);
}

TEST(GdiText, AlignmentAndTheCurrentPosition) {
  Canvas c(100, 40);
  Selected f(c.dc(), obj(font("Arial", 10)));
  SIZE s;
  GetTextExtentPoint32(c.dc(), "Axis", 4, &s);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc(), &tm);
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), 0x0000FF00);
  // The point (90,35) becomes the bottom right corner of the cell, so the text extends left and up
  // from it.
  SetTextAlign(c.dc(), TA_RIGHT | TA_BOTTOM);
  TextOut(c.dc(), 90, 35, "Axis", 4);
  // The cell ends at the reference point.
  EXPECT_NE(c.at(90 - s.cx, 35 - tm.tmHeight), kWhite);
  // Both edges are exclusive. This pixel is in the cell's last row but one column past it; the
  // next one is in the last column but one row below.
  EXPECT_EQ(c.at(90, 34), kWhite);
  EXPECT_EQ(c.at(89, 35), kWhite);
  c.fill(kWhite);
  // From here TextOut starts at the current position and moves it on by the text's width, so the
  // coordinates 0, 0 in the two calls below are ignored.
  SetTextAlign(c.dc(), TA_UPDATECP);
  MoveToEx(c.dc(), 5, 2, nullptr);
  TextOut(c.dc(), 0, 0, "Axis", 4);
  TextOut(c.dc(), 0, 0, "Axis", 4);
  POINT cp;
  GetCurrentPositionEx(c.dc(), &cp);
  EXPECT_EQ(cp.x, 5 + 2 * s.cx);
  // In opaque mode each text fills its cell, so two whole cells mean that the second begins
  // exactly where the first ended, without overlap or gap.
  EXPECT_EQ(c.countNot(kWhite), 2 * s.cx * s.cy);
  SetTextAlign(c.dc(), TA_TOP | TA_LEFT);
}

// Measures first, with DT_CALCRECT writing the size into the rectangle without drawing, and then
// checks the position of real ink for centring, clipping and the prefix underline.
TEST(GdiDrawText, MeasuresWrapsAlignsAndUnderlinesPrefixes) {
  Canvas c(200, 80);
  Selected f(c.dc(), obj(font("MS Sans Serif", 8)));
  TEXTMETRIC tm;
  GetTextMetrics(c.dc(), &tm);
  SIZE one;
  GetTextExtentPoint32(c.dc(), "Price & Volume", 14, &one);

  // Measuring a single line sets the right edge and the height.
  RECT r{10, 10, 11, 11};
  EXPECT_EQ(DrawText(c.dc(), "Price & Volume", -1, &r, DT_CALCRECT | DT_NOPREFIX), tm.tmHeight);
  EXPECT_EQ(r.right, 10 + one.cx);
  EXPECT_EQ(r.bottom, 10 + tm.tmHeight);
  // Without DT_NOPREFIX the lone ampersand is a prefix and takes no room.
  SIZE noAmp;
  // Thirteen characters with two spaces in the middle: dropping the ampersand leaves the space on
  // either side of it.
  GetTextExtentPoint32(c.dc(), "Price  Volume", 13, &noAmp);
  r = {0, 0, 1, 1};
  DrawText(c.dc(), "Price & Volume", -1, &r, DT_CALCRECT);
  EXPECT_EQ(r.right, noAmp.cx);

  // Lines break at words to the rectangle's width.
  r = {0, 0, one.cx - 5, 100};
  // Five pixels less than the full width is too narrow for the three words on one line, but two
  // lines are enough.
  EXPECT_EQ(DrawText(c.dc(), "Price & Volume", -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX), 2 * tm.tmHeight);
  // Several lines by line feeds.
  r = {0, 0, 150, 100};
  // A carriage return with its line feed counts as one break, so there are three lines and not
  // four.
  EXPECT_EQ(DrawText(c.dc(), "a\r\nb\nc", -1, &r, DT_CALCRECT | DT_NOPREFIX), 3 * tm.tmHeight);

  // Centred on one line: the ink is centred in the rectangle.
  SetBkMode(c.dc(), TRANSPARENT);
  r = {0, 0, 200, 80};
  DrawText(c.dc(), "Price & Volume", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The minima start above any coordinate and the maxima below, so the first inked pixel sets all
  // four. With no ink at all the upper bounds would still pass, but minX would not fail either.
  int minX = 999, maxX = -1, minY = 999, maxY = -1;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x)
      if (c.at(x, y) != kWhite) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  const int left = (200 - one.cx) / 2, top = (80 - tm.tmHeight) / 2;
  EXPECT_GE(minX, left);
  EXPECT_LT(maxX, left + one.cx);
  EXPECT_GE(minY, top);
  EXPECT_LT(maxY, top + tm.tmHeight);

  // Clipped to the rectangle unless told otherwise.
  c.fill(kWhite);
  r = {0, 0, 20, 80};
  DrawText(c.dc(), "Price & Volume", -1, &r, DT_NOPREFIX);
  for (int y = 0; y < 80; ++y)
    for (int x = 20; x < 200; ++x) ASSERT_EQ(c.at(x, y), kWhite);

  // A prefix underlines its character under the baseline.
  c.fill(kWhite);
  r = {0, 0, 200, 80};
  DrawText(c.dc(), "&File", -1, &r, DT_SINGLELINE);
  SIZE fw;
  GetTextExtentPoint32(c.dc(), "F", 1, &fw);
  // The prefix itself is not drawn, so F starts at x = 0 and its underline covers the F's full
  // width, one row below the first row under the baseline.
  EXPECT_EQ(c.row(tm.tmAscent + 1, 0, 0, fw.cx + 2).substr(0, size_t(fw.cx)), std::string(size_t(fw.cx), '#'));
}

// Underline and strike-out come with the font whatever the background mode:
// a line of the text colour across the whole extent, the underline below
// the baseline inside the cell, the strike-out above it.
TEST(GdiText, UnderlineAndStrikeOutBelongToTheFontInEveryBackgroundMode) {
  struct Case {
    const char* name;
    int bkMode;
    bool underline;
    bool drawText;  // DrawText, else TextOut
  };
  const Case cases[] = {
      {"transparent underline", TRANSPARENT, true, false},  {"opaque underline", OPAQUE, true, false},
      {"transparent strike-out", TRANSPARENT, false, false}, {"opaque strike-out", OPAQUE, false, false},
      {"transparent DrawText underline", TRANSPARENT, true, true}, {"opaque DrawText strike-out", OPAQUE, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(140, 40);
    // Strike-out is the opposite of underline, so each case has exactly one of the two lines and
    // the checks below can tell which line they found.
    Selected f(c.dc(), obj(CreateFont(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, k.underline, !k.underline,
                                      ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif")));
    TEXTMETRIC tm;
    GetTextMetrics(c.dc(), &tm);
    EXPECT_EQ(tm.tmUnderlined != 0, k.underline);
    EXPECT_EQ(tm.tmStruckOut != 0, !k.underline);
    SIZE s;
    GetTextExtentPoint32(c.dc(), "Hello", 5, &s);
    SetBkMode(c.dc(), k.bkMode);
    SetBkColor(c.dc(), RGB(0, 255, 0));
    SetTextColor(c.dc(), RGB(0, 0, 255));
    constexpr int x0 = 10, y0 = 5;
    if (k.drawText) {
      RECT r{x0, y0, 140, 40};
      DrawText(c.dc(), "Hello", -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    } else {
      TextOut(c.dc(), x0, y0, "Hello", 5);
    }
    // Letters have gaps between them, so a row inked across the whole extent can be taken for the
    // line.
    const std::string full(size_t(s.cx), '#');
    std::vector<int> lines;
    for (int y = 0; y < 40; ++y)
      if (c.row(y, RGB(0, 0, 255), x0, x0 + s.cx) == full) lines.push_back(y);
    // Without this the loop below would run over nothing and the test would pass with no line
    // drawn.
    ASSERT_FALSE(lines.empty());
    for (int y : lines) {
      if (k.underline) {
        EXPECT_GE(y, y0 + tm.tmAscent);
        EXPECT_LT(y, y0 + tm.tmHeight);
      } else {
        EXPECT_GT(y, y0 + tm.tmInternalLeading);
        EXPECT_LT(y, y0 + tm.tmAscent);
      }
    }
    // Nothing leaves the cell, and an opaque cell is still all text or background.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 140; ++x)
        if (c.at(x, y) != kWhite) {
          ASSERT_TRUE(x >= x0 && x < x0 + s.cx && y >= y0 && y < y0 + tm.tmHeight) << x << "," << y;
        }
    if (k.bkMode == OPAQUE) {
      EXPECT_EQ(c.count(RGB(0, 255, 0)) + c.count(RGB(0, 0, 255)), s.cx * tm.tmHeight);
    }
  }
}

// Turned text turns its underline with it: a column along the run.
TEST(GdiText, TheUnderlineOfTurnedTextFollowsTheText) {
  Canvas c(60, 120);
  // Escapement and orientation are in tenths of a degree, so 900 is a quarter turn anticlockwise:
  // the text runs upwards from (10,100).
  Selected f(c.dc(), obj(CreateFont(-MulDiv(8, 96, 72), 0, 900, 900, FW_NORMAL, 0, TRUE, 0, ANSI_CHARSET, 0, 0, 0,
                                    0, "MS Sans Serif")));
  SetBkMode(c.dc(), TRANSPARENT);
  SIZE s;
  GetTextExtentPoint32(c.dc(), "Hello", 5, &s);
  TextOut(c.dc(), 10, 100, "Hello", 5);
  int longest = 0;
  for (int x = 0; x < 60; ++x) {
    int run = 0;
    for (int y = 0; y < 120; ++y) {
      // The run counts unbroken black pixels down a column and drops to 0 at a gap. No letter in
      // "Hello" is as long as the whole word, so a run of nearly s.cx can come only from the
      // underline.
      run = c.at(x, y) == 0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GE(longest, s.cx - 1);
}

TEST(GdiDrawText, TabsExpandToEightAverageCharacters) {
  Canvas c(10, 10);
  Selected f(c.dc(), obj(font("MS Sans Serif", 8)));
  TEXTMETRIC tm;
  GetTextMetrics(c.dc(), &tm);
  RECT r{0, 0, 1, 1};
  // The text starts with a tab, so x begins at the first stop and the measured width is one full
  // tab plus one letter.
  DrawText(c.dc(), "\tx", -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE);
  SIZE x;
  GetTextExtentPoint32(c.dc(), "x", 1, &x);
  EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + x.cx);
}

TEST(GdiText, EightBitTextIsUtf8OrWindows1252) {
  Canvas c(4, 4);
  Selected f(c.dc(), obj(font("Arial", 10)));
  SIZE euroUtf8, euro1252, e;
  GetTextExtentPoint32(c.dc(), "\xE2\x82\xAC", 3, &euroUtf8);
  // The byte 0x80 cannot stand alone in UTF-8, so it is read as Windows-1252, where it is the euro
  // sign. Both spellings must therefore measure the same.
  GetTextExtentPoint32(c.dc(), "\x80", 1, &euro1252);
  GetTextExtentPoint32(c.dc(), "e", 1, &e);
  EXPECT_EQ(euroUtf8.cx, euro1252.cx);
  // Rules out the case where both widths agree because neither was recognised and both came out as
  // 0.
  EXPECT_GT(euro1252.cx, 0);
  // A count of -1 is refused here, unlike in DrawText, where it means a string that ends at its
  // null.
  EXPECT_FALSE(GetTextExtentPoint32(c.dc(), "x", -1, &e));
}

}  // namespace
