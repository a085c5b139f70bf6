// Text on the class library's port, alike on bitmaps, recordings and
// printer pages: tabbed text at absolute positions, line spacing, word
// wrap, and the font metrics and dialog base units at the port's own
// resolution (a 600-dpi page's, not the screen's).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/wincore/dialog.h"
#include "printer_display.h"
#include "platform/wincore/printer.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vport.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

constexpr COLORREF kBlack = 0;

// The leftmost column holding a pixel of colour in a bitmap, from x0 on;
// -1 for none.
int firstInk(VBitMap& bmp, int x0, int x1, COLORREF c = kBlack) {
  HDC dc = bmp.getHndl();
  int32_t w = 0, h = 0;
  bmp.sizeOfImage(&w, &h);
  int found = -1;
  for (int x = x0; x < std::min<int>(x1, w) && found < 0; ++x)
    for (int y = 0; y < h; ++y)
      if (GetPixel(dc, x, y) == c) {
        found = x;
        break;
      }
  bmp.ungetHndl();
  return found;
}

// The positions where the characters of a recorded text step start.
std::vector<int> starts(const platform::gdi::MetaStep& s) {
  std::vector<int> xs;
  int x = s.points.empty() ? 0 : s.points[0].x;
  for (int a : s.advances) {
    xs.push_back(x);
    x += a;
  }
  return xs;
}

TEST(PortText, ThreeColumnsStartAtTheirAbsoluteStopsOnABitmapAndInARecording) {
  const int32_t stops[] = {100, 220, 330};
  const char* line = "Symbol\tClose\tVolume\tDate";
  // Drawn from x = 20: the stops count from the port's x = 0, not from 20.
  VBitMap bmp(420, 20);
  VPort port(&bmp);
  ASSERT_TRUE(port.open());
  const int32_t drawn = port.wrtTabbedText(line, 20, 2, 3, stops);
  EXPECT_EQ(LOWORD(drawn) + 20, 330 + port.tabbedTextWidth("Date", 0, nullptr));
  TEXTMETRIC tm{};
  ASSERT_TRUE(port.textMetrics(&tm));
  EXPECT_EQ(HIWORD(drawn), tm.tmHeight);
  port.close();
  const int first = firstInk(bmp, 0, 100);
  EXPECT_GE(first, 20);
  EXPECT_LE(first, 22);
  for (int k = 0; k < 3; ++k) {
    const int ink = firstInk(bmp, stops[k], stops[k] + 20);
    EXPECT_GE(ink, stops[k]) << k;
    EXPECT_LE(ink, stops[k] + 2) << k;  // a letter's left bearing at most
    EXPECT_EQ(firstInk(bmp, stops[k] - 8, stops[k]), -1) << k;  // nothing just before a column
  }

  // The recording port keeps the text, its stops and every position.
  HDC mdc = CreateMetaFile(nullptr);
  VPort rec;
  ASSERT_TRUE(rec.useMetaFile(mdc, nullptr));
  rec.wrtTabbedText(line, 20, 2, 3, stops);
  rec.close();
  HMETAFILE mf = CloseMetaFile(mdc);
  const auto ops = platform::gdi::metafileOps(mf);
  DeleteMetaFile(mf);
  const platform::gdi::MetaStep* text = nullptr;
  for (const auto& s : ops)
    if (s.kind == platform::gdi::MetaStep::Kind::TextAt) text = &s;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, line);
  EXPECT_EQ(text->tabStops, (std::vector<int>{100, 220, 330}));
  EXPECT_EQ(text->tabOrigin, 0);
  const std::vector<int> xs = starts(*text);
  ASSERT_EQ(xs.size(), std::string(line).size());
  EXPECT_EQ(xs[0], 20);
  EXPECT_EQ(xs[std::string(line).find("Close")], 100);
  EXPECT_EQ(xs[std::string(line).find("Volume")], 220);
  EXPECT_EQ(xs[std::string(line).find("Date")], 330);
}

TEST(PortText, ALineOf1023CharactersIsDrawnWhole) {
  std::string line;
  while (line.size() < 1023) line += (line.size() % 50 == 49) ? '\t' : char('a' + line.size() % 26);
  line.back() = 'W';
  VBitMap bmp(12000, 16);
  VPort port(&bmp);
  ASSERT_TRUE(port.open());
  const int32_t width = port.tabbedTextWidth(line.c_str(), 1, (const int32_t[]){400});
  ASSERT_GT(width, 6000);
  ASSERT_LT(width, 12000);
  EXPECT_EQ(LOWORD(port.wrtTabbedText(line.c_str(), 0, 0, 1, (const int32_t[]){400})), width);
  port.close();
  // The last letter is there, where the width says the line ends.
  EXPECT_GE(firstInk(bmp, width - 20, width), width - 20);
  EXPECT_EQ(firstInk(bmp, width + 1, 12000), -1);
}

TEST(PortText, TwoLinesMeasureTwoLineSpacingsAndWrapBreaksAtTheWidth) {
  VBitMap bmp(300, 200);
  VPort port(&bmp);
  ASSERT_TRUE(port.open());
  VFont font("MS Sans Serif", 10);
  port.useFont(&font);
  const int32_t spacing = port.lineSpacing();
  ASSERT_GT(spacing, 0);
  VRectangle r(0, 0, 300, 200);
  EXPECT_EQ(port.wrtText("first line\r\nsecond line", &r, DT_CALCRECT | DT_NOPREFIX | DT_EXTERNALLEADING),
            2 * spacing);
  EXPECT_EQ(r.height(), 2 * spacing);

  // Word wrap: every line fits the width, and the words come back whole.
  const std::string words = "Net profit from all trades of the test before commissions and slippage";
  HDC mdc = CreateMetaFile(nullptr);
  VPort rec;
  ASSERT_TRUE(rec.useMetaFile(mdc, nullptr));
  rec.useFont(&font);
  VRectangle box(0, 0, 120, 400);
  const int32_t h = rec.wrtText(words.c_str(), &box, DT_WORDBREAK | DT_NOPREFIX);
  rec.close();
  HMETAFILE mf = CloseMetaFile(mdc);
  std::string joined;
  int lines = 0;
  for (const auto& s : platform::gdi::metafileOps(mf)) {
    if (s.kind != platform::gdi::MetaStep::Kind::TextInRect) continue;
    ++lines;
    int w = 0;
    for (int a : s.advances) w += a;
    std::string t = s.text;
    while (!t.empty() && t.back() == ' ') {
      w -= s.advances.empty() ? 0 : s.advances.back();
      t.pop_back();
    }
    EXPECT_LE(w, 120) << t;
    joined += (joined.empty() ? "" : " ") + t;
  }
  DeleteMetaFile(mf);
  EXPECT_GE(lines, 4);
  TEXTMETRIC tm{};
  ASSERT_TRUE(port.textMetrics(&tm));
  EXPECT_EQ(h, lines * tm.tmHeight);
  EXPECT_EQ(joined, words);
}

TEST(PortText, BaseUnitsFollowTheMetricsOnTheScreenAndOnA600DpiPage) {
  const std::string pdf = zevtest::artifactDir() + "/port_text_columns.pdf";
  std::filesystem::remove(pdf);
  gditest::PrinterDisplay page;
  HDC pdc = page.getHndl();
  DOCINFO di{sizeof(DOCINFO), "Columns", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(pdc, &di), 0);
  ASSERT_GT(StartPage(pdc), 0);
  VPort printer(&page);
  ASSERT_TRUE(printer.open());
  ASSERT_EQ(printer.pixelsPerInch(), 600);

  struct Face {
    int points;
    int stopChars[3];  // columns in average character widths
  };
  const Face faces[] = {{8, {12, 25, 36}}, {10, {12, 25, 36}}};
  VBitMap bmp(10, 10);
  VPort screen(&bmp);
  int top = 300;
  std::vector<std::vector<int>> columnsAt;  // device x of each column's stop
  std::vector<std::pair<int, int>> rows;  // device rows of each line
  for (const Face& f : faces) {
    VFont font("MS Sans Serif", f.points);
    for (VPort* port : {&screen, &printer}) {
      port->useFont(&font);
      TEXTMETRIC tm{};
      ASSERT_TRUE(port->textMetrics(&tm));
      const uint32_t base = port->dialogBaseUnits();
      SIZE letters{0, 0};
      ASSERT_TRUE(port->textSize("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &letters.cx, &letters.cy));
      EXPECT_EQ(LOWORD(base), (letters.cx / 26 + 1) / 2) << f.points;
      EXPECT_EQ(HIWORD(base), tm.tmHeight) << f.points;
      EXPECT_EQ(port->lineSpacing(), tm.tmHeight + tm.tmExternalLeading);
      EXPECT_EQ(port->avgCharWidth(), tm.tmAveCharWidth);
    }
    // The page's units are its own: 600 / 96 times the screen's, within
    // the rounding of hinted sizes.
    screen.useFont(&font);
    printer.useFont(&font);
    const double ratio = double(HIWORD(printer.dialogBaseUnits())) / HIWORD(screen.dialogBaseUnits());
    EXPECT_NEAR(ratio, 600.0 / 96.0, 0.8) << f.points;
    EXPECT_NEAR(double(LOWORD(printer.dialogBaseUnits())) / LOWORD(screen.dialogBaseUnits()), 600.0 / 96.0, 1.0);
    // Columns at the stops the page's metrics give.
    const int32_t w = printer.avgCharWidth();
    const int32_t left = 300;
    std::vector<int32_t> stops;
    for (int c : f.stopChars) stops.push_back(left + w * c);
    printer.wrtTabbedText("IBM\tMMMM\tMMMM\tMMMM", left, top, 3, stops.data());
    columnsAt.push_back(std::vector<int>(stops.begin(), stops.end()));
    rows.emplace_back(top, top + printer.lineSpacing());
    top += 4 * printer.lineSpacing();
  }
  printer.close();
  ASSERT_GT(EndPage(pdc), 0);
  ASSERT_GT(EndDoc(pdc), 0);

  // The page as pdftoppm shows it at 150 dpi: a quarter of the page's units.
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 150, "port_text_columns", pages));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(zevtest::notBlank(pages[0], 0.0005));
  for (size_t f = 0; f < columnsAt.size(); ++f) {
    const int row = rows[f].first / 4, rowEnd = rows[f].second / 4 + 1;
    for (int stop : columnsAt[f]) {
      const int x = stop / 4;
      // Ink from the stop on, none in the gap just before it.
      EXPECT_TRUE(zevtest::holds(pages[0], RECT{x, row, x + 6, rowEnd}, kBlack, 3)) << "face " << f << " x " << x;
      EXPECT_FALSE(zevtest::holds(pages[0], RECT{x - 6, row, x - 1, rowEnd}, kBlack, 1)) << "face " << f << " x " << x;
    }
  }
}

}  // namespace
