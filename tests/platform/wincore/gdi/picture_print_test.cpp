// Recorded pictures and print jobs.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "canvas.h"
#include "platform/wincore/printer.h"
#include "support/test_env.h"

using gditest::Canvas;
using gditest::obj;
using gditest::Selected;

namespace {

// Checks that GDI drawing arrives intact in a recorded picture and on a PDF page. Recordings are
// compared with the same scene drawn directly, then searched as SVG text. Print jobs run StartDoc,
// StartPage, drawing, EndPage, EndDoc in that order; tests that look at the page turn the PDF into
// PNG files with pdftoppm and sample pixels, skipping where the tool is absent. The later page
// tests print and render at 100 dpi, so one device unit is one pixel.
constexpr COLORREF kWhite = 0xFFFFFF;

// The same drawing on any DC.
void drawScene(HDC dc) {
  // A COLORREF is 0x00BBGGRR: this pen is red, and the brush 0x00FF8000 has blue FF, green 80 and
  // red 00, which the SVG check below looks for as #0080ff.
  HPEN pen = CreatePen(PS_DOT, 1, 0x000000FF);
  HBRUSH brush = CreateSolidBrush(0x00FF8000);
  // The previous objects are kept so they can be selected back before the new ones are deleted;
  // GDI objects must not be deleted while a DC still holds them.
  HGDIOBJ op = SelectObject(dc, pen);
  HGDIOBJ ob = SelectObject(dc, brush);
  SetBkMode(dc, TRANSPARENT);
  Rectangle(dc, 5, 5, 45, 30);
  MoveToEx(dc, 0, 40, nullptr);
  LineTo(dc, 60, 40);
  HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ of = SelectObject(dc, font);
  TextOut(dc, 8, 10, "Close & <High>", 14);
  // Only columns 50 to 59 of the ellipse, which spans 40 to 69, get through. This clip is also
  // what puts a clipPath in the SVG.
  IntersectClipRect(dc, 50, 0, 60, 60);
  Ellipse(dc, 40, 0, 70, 30);
  // A null region removes the clip, so a caller's later drawing on the same DC is not cut.
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, of);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(font);
  DeleteObject(brush);
  DeleteObject(pen);
}

TEST(GdiMetafile, PlayingARecordingGivesTheSamePixelsAsDrawing) {
  HDC rec = CreateMetaFile(nullptr);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(GetDeviceCaps(rec, TECHNOLOGY), DT_METAFILE);
  drawScene(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(CloseMetaFile(rec), nullptr);  // the recording DC is gone

  Canvas direct(64, 48), played(64, 48);
  drawScene(direct.dc());
  ASSERT_TRUE(PlayMetaFile(played.dc(), mf));
  EXPECT_EQ(played.snapshot(), direct.snapshot());
  // Two blank canvases would also be equal. The rectangle alone covers 40 by 25, or 1000 pixels,
  // so more than 500 coloured ones show that the scene was really drawn.
  EXPECT_GT(direct.countNot(kWhite), 500);

  // Played at another logical origin it moves along.
  Canvas moved(64, 48);
  // The recording keeps its own coordinates and the target's origin shifts them: the rectangle's
  // corner at (5, 5) lands on (8, 7).
  SetViewportOrgEx(moved.dc(), 3, 2, nullptr);
  PlayMetaFile(moved.dc(), mf);
  EXPECT_EQ(moved.at(5 + 3, 5 + 2), direct.at(5, 5));
  EXPECT_EQ(moved.at(20 + 3, 20 + 2), direct.at(20, 20));

  // The bounds exclude their right and bottom edges: the line at y = 40 is the lowest drawing, so
  // bottom is 41, and its start at x = 0 gives the left edge.
  const RECT b = platform::gdi::metafileBounds(mf);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.bottom, 41);
  EXPECT_GT(b.right, 61);  // the text runs past the line
  const std::string svg = platform::gdi::metafileSvg(mf, 64, 48);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"64\" height=\"48\""), std::string::npos);
  // The PS_DOT pen comes out as dashes and gaps of 3.
  EXPECT_NE(svg.find("stroke-dasharray=\"3,3\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#0080ff\""), std::string::npos);
  // The ampersand and angle brackets of the text must be escaped, or the SVG would not be
  // well-formed XML.
  EXPECT_NE(svg.find(">Close &amp; &lt;High&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find("font-family=\"DejaVu Sans\""), std::string::npos);
  EXPECT_NE(svg.find("<clipPath"), std::string::npos);
  EXPECT_TRUE(DeleteMetaFile(mf));
  // The handle is dead after the first delete: a second delete fails, and asking for its SVG gives
  // an empty string.
  EXPECT_FALSE(DeleteMetaFile(mf));
  EXPECT_EQ(platform::gdi::metafileSvg(mf), "");
}

TEST(GdiMetafile, ARecordingWithAFileNameIsWrittenAsSvg) {
  zevtest::TempDir tmp;
  const std::string path = tmp.file("chart.svg");
  HDC rec = CreateMetaFile(path.c_str());
  drawScene(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, nullptr);
  // The file is complete once CloseMetaFile returns, and holds the same text as metafileSvg gives
  // at its default size.
  EXPECT_EQ(tmp.read("chart.svg"), platform::gdi::metafileSvg(mf));
  DeleteMetaFile(mf);
  // A folder that does not exist: closing reports the failure.
  rec = CreateMetaFile((tmp.path() + "/missing/x.svg").c_str());
  drawScene(rec);
  EXPECT_EQ(CloseMetaFile(rec), nullptr);
}

bool havePdftoppm() { return std::system("command -v pdftoppm >/dev/null 2>&1") == 0; }

// The darker-than-grey share of pixels in a rectangle of an image.
double darkShare(const QImage& img, QRect r) {
  // Clipping to the image keeps every pixel read in range. If nothing is left, the loops do not
  // run and the result is 0 instead of a division by zero.
  r &= img.rect();
  int dark = 0;
  // QRect's right and bottom are the last column and row inside it, hence the <= in both loops.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) dark += qGray(img.pixel(x, y)) < 128;
  return r.isEmpty() ? 0 : double(dark) / (r.width() * r.height());
}

TEST(GdiPrinter, ATwoPageJobToPdfRendersWithItsContent) {
  zevtest::TempDir tmp;
  const std::string pdf = tmp.file("job.pdf");
  HDC dc = CreateDC(nullptr, platform::gdi::kPdfPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  EXPECT_EQ(dpi, 600);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  EXPECT_EQ(w, 5100);  // Letter at 600 dpi
  EXPECT_EQ(h, 6600);
  EXPECT_FALSE(LineTo(dc, 10, 10));  // no page yet

  DOCINFO di{sizeof(DOCINFO), "Two pages", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  HBRUSH black = CreateSolidBrush(0);
  // A negative height asks for a character height, not a cell height: 48 points at 600 dpi is 48 *
  // 600 / 72 = 400 device units.
  HFONT big = CreateFont(-MulDiv(48, dpi, 72), 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  for (int page = 1; page <= 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    // Page 1: a black block in the top left quarter; page 2: in the bottom right.
    const RECT r = page == 1 ? RECT{w / 8, h / 8, w * 3 / 8, h * 3 / 8} : RECT{w * 5 / 8, h * 5 / 8, w * 7 / 8, h * 7 / 8};
    FillRect(dc, &r, black);
    HGDIOBJ old = SelectObject(dc, big);
    const char* text = page == 1 ? "Page 1" : "Page 2";
    TextOut(dc, w / 8, h / 2, text, 6);
    SelectObject(dc, old);
    // The rule is 20 units thick, centred 100 above the bottom edge. At 20 dpi a pixel is 30
    // units, so it falls near row 217 of 220, inside the four-row band checked at the end.
    HPEN pen = CreatePen(PS_SOLID, 20, 0);
    old = SelectObject(dc, pen);
    MoveToEx(dc, 0, h - 100, nullptr);
    LineTo(dc, w, h - 100);
    SelectObject(dc, old);
    DeleteObject(pen);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteObject(black);
  DeleteObject(big);
  DeleteDC(dc);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::ifstream in(pdf, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  std::filesystem::copy_file(pdf, zevtest::artifactDir() + "/gdi-two-pages.pdf",
                             std::filesystem::copy_options::overwrite_existing);

  // The checks above need no renderer and have already run; only the look at the pixels is
  // skipped.
  if (!havePdftoppm()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  const std::string cmd = "pdftoppm -r 20 -png '" + pdf + "' '" + tmp.file("page") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  QImage p1, p2;
  // pdftoppm may pad page numbers with zeros, so both spellings are tried and the first that loads
  // is kept.
  for (const char* n : {"page-1.png", "page-01.png"})
    if (p1.isNull()) p1.load(QString::fromStdString(tmp.file(n)));
  for (const char* n : {"page-2.png", "page-02.png"})
    if (p2.isNull()) p2.load(QString::fromStdString(tmp.file(n)));
  ASSERT_FALSE(p1.isNull());
  ASSERT_FALSE(p2.isNull());
  EXPECT_FALSE(std::filesystem::exists(tmp.file("page-3.png")));
  const int pw = p1.width(), ph = p1.height();  // 170 x 220 at 20 dpi
  EXPECT_NEAR(pw, 170, 2);
  // The block spans 1/8 to 3/8 of the page each way. The sample is pulled in about two pixels from
  // each edge, so blended edge pixels and rounding do not count.
  const QRect topLeft(pw / 8 + 2, ph / 8 + 2, pw / 4 - 4, ph / 4 - 4);
  const QRect bottomRight(pw * 5 / 8 + 2, ph * 5 / 8 + 2, pw / 4 - 4, ph / 4 - 4);
  EXPECT_GT(darkShare(p1, topLeft), 0.95);
  // The opposite corner must be empty on each page, which shows that the pages are in order and
  // that nothing carries over from one to the other.
  EXPECT_LT(darkShare(p1, bottomRight), 0.05);
  EXPECT_GT(darkShare(p2, bottomRight), 0.95);
  EXPECT_LT(darkShare(p2, topLeft), 0.05);
  // The text line and the rule at the bottom.
  const QRect textBand(pw / 8, ph / 2, pw / 3, ph / 12);
  EXPECT_GT(darkShare(p1, textBand), 0.05);
  EXPECT_GT(darkShare(p2, textBand), 0.05);
  // The rule fills about one of the band's four rows, a share near 0.25, so 0.1 leaves room for
  // rounding.
  EXPECT_GT(darkShare(p1, QRect(0, ph - 4, pw, 4)), 0.1);
}

int abortCalls = 0;
// Returns 1 on the first call and 0, meaning cancel, on the second. With one call for each page
// ended, the second EndPage is the one that fails. The counter is global because an abort
// procedure takes no user data, so the test resets it first.
BOOL cancelOnSecondPage(HDC, int) { return ++abortCalls < 2; }

TEST(GdiPrinter, TheAbortProcedureCancelsAndNothingIsWritten) {
  zevtest::TempDir tmp;
  const std::string pdf = tmp.file("cancelled.pdf");
  HDC dc = CreateDC(nullptr, "pdf", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  abortCalls = 0;
  ABORTPROC proc = &cancelOnSecondPage;
  int query = SETABORTPROC;
  // QUERYESCSUPPORT takes a pointer to the escape's number, while SETABORTPROC below takes the
  // procedure itself in the same parameter.
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<LPCSTR>(&query), nullptr), 1);
  EXPECT_EQ(Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(proc), nullptr), 1);
  DOCINFO di{sizeof(DOCINFO), "Cancelled", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  EXPECT_EQ(StartDoc(dc, &di), SP_ERROR);  // one job at a time
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(EndPage(dc), SP_APPABORT);
  // The cancelled job is already over, so there is no document left to end.
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // The DC can start again; an aborted document leaves no file either.
  ASSERT_GT(StartDoc(dc, &di), 0);
  StartPage(dc);
  EXPECT_EQ(AbortDoc(dc), 1);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  DeleteDC(dc);
  EXPECT_EQ(CreateDC(nullptr, "No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), platform::gdi::kErrorInvalidPrinterName);
  EXPECT_EQ(platform::gdi::printerNames().front(), platform::gdi::kPdfPrinter);
}

TEST(GdiPrinter, SetUpDecidesPaperResolutionAndMargins) {
  platform::gdi::PrinterSetup a4;
  a4.paperWidthMm = 210;
  a4.paperHeightMm = 297;
  a4.landscape = true;
  a4.dpi = 300;
  a4.marginMm = 5;
  HDC dc = platform::gdi::createPrinterDC(platform::gdi::kPdfPrinter, a4);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  // Landscape swaps the sides: 297 mm at 300 dpi is 297 / 25.4 * 300 = 3507.9, rounded to 3508
  // across, and 210 mm gives 2480 down. The 5 mm margin is 59.06, rounded to 59, and is taken off
  // both sides of HORZRES.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 3508);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 2480);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 59);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 3508 - 2 * 59);
  DeleteDC(dc);
  // A resolution this low is refused with a null DC, so there is nothing to delete.
  a4.dpi = 10;
  EXPECT_EQ(platform::gdi::createPrinterDC(platform::gdi::kPdfPrinter, a4), nullptr);
}

}  // namespace

namespace {

// A one-bit strip of n pixels, every eighth one off (a fine grid line).
std::vector<uint8_t> fineStripBits(int n, bool column) {
  // Rows are padded to 16 bits.
  if (column) {
    // Each row holds a single pixel but takes two bytes, so row y starts at byte 2 * y and its
    // pixel is the top bit, 0x80.
    std::vector<uint8_t> bits(size_t(n) * 2, 0);
    for (int y = 0; y < n; ++y) bits[size_t(y) * 2] = y % 8 == 7 ? 0x80 : 0x00;
    return bits;
  }
  // For n = 96 this is 12 bytes. The leftmost pixel is a byte's top bit, so 0x01 sets the eighth
  // pixel of each group of eight.
  std::vector<uint8_t> bits(size_t((n + 15) / 16) * 2, 0);
  for (int i = 0; i < n / 8; ++i) bits[size_t(i)] = 0x01;
  return bits;
}


// The page's pixels at 100 dpi, with no smoothing; null when not rendered.
QImage renderedPage(const zevtest::TempDir& tmp, const std::string& pdf, const char* name) {
  // Without smoothing each pixel keeps a pure colour, so the tests can compare with exact RGB
  // values.
  const std::string cmd = "pdftoppm -r 100 -aa no -aaVector no -png '" + pdf + "' '" + tmp.file(name) + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  QImage page;
  for (const std::string suffix : {"-1.png", "-01.png"})
    if (page.isNull()) page.load(QString::fromStdString(tmp.file(std::string(name) + suffix)));
  return page.convertToFormat(QImage::Format_RGB32);
}

// A 40 mm page at 100 dpi on the PDF printer, begun; null when it cannot be.
HDC startSmallPage(const std::string& pdf, const char* title) {
  // On success the caller owns the DC with a page open, and has to call EndPage, EndDoc and
  // DeleteDC in that order.
  platform::gdi::PrinterSetup setup;
  setup.paperWidthMm = 40;
  setup.paperHeightMm = 40;
  setup.dpi = 100;
  HDC dc = platform::gdi::createPrinterDC(platform::gdi::kPdfPrinter, setup);
  if (!dc) return nullptr;
  DOCINFO di{sizeof(DOCINFO), title, pdf.c_str(), nullptr, 0};
  // StartPage runs only if StartDoc succeeded. On failure the DC is deleted here, so a null result
  // leaves nothing to free.
  if (StartDoc(dc, &di) <= 0 || StartPage(dc) <= 0) {
    DeleteDC(dc);
    return nullptr;
  }
  return dc;
}

// The printable area starts at the paper's margin: the first pixel of a
// colour, in reading order, tells where; (-1, -1) when there is none.
QPoint firstPixel(const QImage& page, QRgb colour) {
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.pixel(x, y) == colour) return QPoint(x, y);
  return QPoint(-1, -1);
}

}  // namespace

// Grid strips (two-colour bit blocks) go to the page as filled runs, a
// column strip down its column: every pixel as the strip has it.
TEST(GdiPrinter, GridStripsBlittedOnAPageKeepEveryPixel) {
  if (!havePdftoppm()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  zevtest::TempDir tmp;
  const std::string pdf = tmp.file("strips.pdf");
  HDC dc = startSmallPage(pdf, "Strips");
  ASSERT_NE(dc, nullptr);
  constexpr int n = 96;
  // The bits come from a temporary vector that is gone after this statement, so the bitmap must
  // hold its own copy.
  HBITMAP row = CreateBitmap(n, 1, 1, 1, fineStripBits(n, false).data());
  HBITMAP column = CreateBitmap(1, n, 1, 1, fineStripBits(n, true).data());
  HDC mem = CreateCompatibleDC(dc);
  // A one-bit source takes its colours from the target DC: 0 bits get the text colour, 1 bits the
  // background colour. Each strip is therefore seven red pixels, then one white.
  SetTextColor(dc, 0x000000FF);  // the 0 bits
  SetBkColor(dc, 0x00FFFFFF);
  HGDIOBJ old = SelectObject(mem, row);
  for (int y : {10, 20}) EXPECT_TRUE(BitBlt(dc, 10, y, n, 1, mem, 0, 0, SRCCOPY));
  SelectObject(mem, column);
  for (int x : {40, 50}) EXPECT_TRUE(BitBlt(dc, x, 30, 1, n, mem, 0, 0, SRCCOPY));
  // Selecting the old bitmap back releases the column strip, so that both strips can be deleted;
  // the row was released when the column replaced it.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(row);
  DeleteObject(column);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  const QImage page = renderedPage(tmp, pdf, "strips");
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(zevtest::artifactDir() + "/gdi-grid-strips.png"));
  // The first strip's first red pixel is at (10, 10).
  const QPoint first = firstPixel(page, qRgb(255, 0, 0));
  // With no red pixel the origin would be (-11, -11) and the reads below would fall outside the
  // image.
  ASSERT_GE(first.x(), 0) << "no strip on the page";
  const QPoint origin = first - QPoint(10, 10);
  auto red = [&](int x, int y) { return page.pixel(origin.x() + x, origin.y() + y) == qRgb(255, 0, 0); };
  auto white = [&](int x, int y) { return page.pixel(origin.x() + x, origin.y() + y) == qRgb(255, 255, 255); };
  for (int y : {10, 20})
    for (int k = 0; k < n; ++k) {
      EXPECT_TRUE(k % 8 == 7 ? white(10 + k, y) : red(10 + k, y)) << "row " << y << " pixel " << k;
      // The neighbouring row must stay white: a strip is exactly one pixel thick, not widened by
      // scaling or by a pen.
      EXPECT_TRUE(white(10 + k, y + 1)) << "below row " << y << " pixel " << k;
    }
  for (int x : {40, 50})
    for (int k = 0; k < n; ++k) {
      EXPECT_TRUE(k % 8 == 7 ? white(x, 30 + k) : red(x, 30 + k)) << "column " << x << " pixel " << k;
      EXPECT_TRUE(white(x + 1, 30 + k)) << "beside column " << x << " pixel " << k;
    }
}


// The page keeps no more state than it must between draws; what changes
// between them (a clip set, widened to the page and set again, a background mode or
// colour) must still reach the page.
TEST(GdiPrinter, ClipsAndBackgroundsChangedBetweenDrawsReachThePage) {
  if (!havePdftoppm()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  zevtest::TempDir tmp;
  const std::string pdf = tmp.file("states.pdf");
  HDC dc = startSmallPage(pdf, "States");
  ASSERT_NE(dc, nullptr);
  auto fill = [&](RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  const COLORREF black = 0, red = 0x0000FF, green = 0x00C000, blue = 0xFF0000, yellow = 0x00FFFF, cyan = 0xFFFF00;
  // This mark is the topmost black on the page, so firstPixel finds it before the dashed rules and
  // its corner gives the origin of the coordinates below.
  fill({0, 0, 4, 4}, black);  // where the page starts
  HRGN square = CreateRectRgn(10, 10, 30, 30);
  SelectClipRgn(dc, square);
  fill({0, 0, 100, 100}, red);
  SelectClipRgn(dc, nullptr);
  // This lies wholly outside the square, so it shows only if removing the clip reached the page.
  fill({40, 10, 60, 30}, blue);
  // The same region is set a second time after the clip was removed; a page that took it as
  // unchanged would let the green run past the square.
  SelectClipRgn(dc, square);
  fill({0, 0, 35, 25}, green);
  HPEN greenPen = CreatePen(PS_SOLID, 1, green);
  HGDIOBJ before = SelectObject(dc, greenPen);
  // The fill stops at y = 25 and these lines continue to y = 34, so both fills and pen lines are
  // tested against the clip, which ends at y = 30.
  for (int y = 25; y < 35; ++y) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, 35, y);
  }
  SelectObject(dc, before);
  DeleteObject(greenPen);
  SelectClipRgn(dc, nullptr);
  DeleteObject(square);
  HPEN dashed = CreatePen(PS_DASH, 1, black);
  HGDIOBJ old = SelectObject(dc, dashed);
  auto rule = [&](int y, int mode, COLORREF background) {
    SetBkMode(dc, mode);
    SetBkColor(dc, background);
    MoveToEx(dc, 10, y, nullptr);
    LineTo(dc, 90, y);
  };
  rule(50, OPAQUE, yellow);
  // The colour stays yellow and only the mode changes, so any yellow in this rule would mean the
  // old mode was still in force.
  rule(60, TRANSPARENT, yellow);
  rule(70, OPAQUE, cyan);
  SelectObject(dc, old);
  DeleteObject(dashed);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const QImage page = renderedPage(tmp, pdf, "states");
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(zevtest::artifactDir() + "/gdi-page-states.png"));
  const QPoint origin = firstPixel(page, qRgb(0, 0, 0));
  ASSERT_GE(origin.x(), 0) << "no mark on the page";
  // Converts to a COLORREF, whose red and blue bytes are the other way round from a QRgb, so
  // results compare directly with the colours drawn.
  auto at = [&](int x, int y) {
    const QRgb p = page.pixel(origin.x() + x, origin.y() + y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  };
  EXPECT_EQ(at(20, 20), green);
  EXPECT_EQ(at(12, 28), green);
  EXPECT_EQ(at(20, 27), green);
  EXPECT_EQ(at(5, 20), kWhite);   // outside the clip both times
  EXPECT_EQ(at(5, 27), kWhite);
  EXPECT_EQ(at(20, 32), kWhite);
  EXPECT_EQ(at(70, 20), kWhite);  // the red fill stayed inside its clip
  EXPECT_EQ(at(50, 20), blue);    // drawn with no clip
  // A rule's gaps in its background colour, or the paper's.
  auto count = [&](int y, COLORREF c) {
    int n = 0;
    // One row either side allows for rounding of the line's position. The rules are 10 apart, so a
    // neighbour is never counted.
    for (int dy = -1; dy <= 1; ++dy)
      for (int x = 10; x < 90; ++x) n += at(x, y + dy) == c;
    return n;
  };
  EXPECT_GT(count(50, yellow), 10);
  EXPECT_EQ(count(60, yellow), 0);
  // The black dashes show that the transparent rule was drawn, so finding no yellow there is not
  // just a missing line.
  EXPECT_GT(count(60, black), 10);
  EXPECT_GT(count(70, cyan), 10);
  EXPECT_EQ(count(70, yellow), 0);
}
