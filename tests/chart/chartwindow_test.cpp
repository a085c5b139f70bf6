// The chart-window base: colour setters and the selection filter, nested
// black and white, the painting gate, font fitting, date texts by period,
// frame fractions after a resize, and the archive record.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart.h"
#include "chart/chartwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/gdi.h"
#include "shell/windows/windows_test_util.h"

namespace {

using windowstest::Host;

TEST(ChartWindow, SetColorsWithTheSelectionFilterChangesOnlyRequestedWindows) {
  Host host;
  ChartWindow top(0.0f, 0.0f, 1.0f, 1.0f, &host);
  ChartWindow pane(0.0f, 0.0f, 1.0f, 0.5f, &top);
  ChartWindow inPane(0.0f, 0.0f, 1.0f, 1.0f, &pane);
  ChartWindow other(0.0f, 0.5f, 1.0f, 0.5f, &top);
  // Only pane and the window nested in it are requested. top and other stay unrequested, so they
  // show what the filter leaves alone.
  pane.selectRequested = 1;
  inPane.selectRequested = 1;
  // The 1 limits the change to windows whose selectRequested is set. top still passes the call
  // down, two levels deep to inPane, although it is not requested itself and keeps its initial
  // white.
  top.setColors(RGB(1, 2, 3), 1);
  EXPECT_EQ(pane.getForegroundColor(), RGB(1, 2, 3));
  EXPECT_EQ(inPane.getForegroundColor(), RGB(1, 2, 3));
  EXPECT_EQ(other.getForegroundColor(), 0xFFFFFFu);
  EXPECT_EQ(top.getForegroundColor(), 0xFFFFFFu);
  // With 0 the flags play no part: all four windows take the colour, top included.
  top.setColors(RGB(9, 9, 9), 0);
  for (ChartWindow* w : {&top, &pane, &inPane, &other}) EXPECT_EQ(w->getForegroundColor(), RGB(9, 9, 9));
}

TEST(ChartWindow, NestedBlackAndWhiteRequestsRestoreTheRealColoursAtTheLastOff) {
  Host host;
  ChartWindow w(0.0f, 0.0f, 1.0f, 1.0f, &host);
  // Three different colours, so that one restored into the wrong field would show.
  w.setLineColor(RGB(255, 0, 0));
  w.setBackgroundColor(RGB(0, 0, 64));
  w.setColors(RGB(0, 255, 0));
  // The four answers in this test run 1, 1, 1, 0. They tell whether black and white is still on
  // after the call, not how many requests are open; that count is monochromeDepth().
  EXPECT_EQ(w.setMonochrome(1), 1);
  EXPECT_EQ(w.setMonochrome(1), 1);  // a nested printing path
  EXPECT_EQ(w.getBackgroundColor(), 0xFFFFFFu);
  EXPECT_EQ(w.setMonochrome(0), 1);
  // Still inside the outer request: black on white.
  EXPECT_EQ(w.getLineColor(), 0u);
  EXPECT_EQ(w.getBackgroundColor(), 0xFFFFFFu);
  // The second request must not save the colours again: by then they were already black on white,
  // and this last off would bring those back instead of the red line on dark blue.
  EXPECT_EQ(w.setMonochrome(0), 0);
  EXPECT_EQ(w.getLineColor(), RGB(255, 0, 0));
  EXPECT_EQ(w.getBackgroundColor(), RGB(0, 0, 64));
  EXPECT_EQ(w.getForegroundColor(), RGB(0, 255, 0));
  // An off without an on changes nothing.
  w.setMonochrome(0);
  EXPECT_EQ(w.getLineColor(), RGB(255, 0, 0));
  // The count stops at 0 and does not go to -1, so an extra off leaves the balance of later on and
  // off pairs intact.
  EXPECT_EQ(w.monochromeDepth(), 0);
}

TEST(ChartWindow, PaintingOffRefusesRepaintRequestsAndPrintingAnswersThemWithoutWork) {
  Host host;
  Chart chart;
  ChartWindow w(0.0f, 0.0f, 1.0f, 1.0f, &host);
  w.chart = &chart;
  // Cleared first, so that any call below that marks the window in spite of the gate is noticed.
  w.needsRecompute = 0;
  // With painting off each request answers 0 or false, and the mark stays as it was: a refused
  // request is not kept for later.
  chart.paintingEnabled = 0;
  EXPECT_FALSE(w.update());
  EXPECT_EQ(w.invalidateAll(), 0);
  EXPECT_EQ(w.redraw(nullptr), 0);
  EXPECT_EQ(w.invalidateTree(1, 1, 0), 0);
  EXPECT_EQ(w.relayout(1), 0);
  EXPECT_EQ(w.paintBackground(), 0);
  EXPECT_EQ(w.setNeedsRecompute(1), 0);
  EXPECT_EQ(w.needsRecompute, 0);
  chart.paintingEnabled = 1;
  // Printing differs from painting off in the answer: the callers get 1, as if the request had
  // been carried out, while needsRecompute stays 0. redraw is the exception.
  chart.printing = 1;
  EXPECT_EQ(w.invalidateAll(), 1);
  EXPECT_EQ(w.needsRecompute, 0);
  EXPECT_EQ(w.setNeedsRecompute(1), 1);
  EXPECT_EQ(w.needsRecompute, 0);
  EXPECT_EQ(w.redraw(nullptr), 1);  // redraw marks even while printing
  EXPECT_EQ(w.needsRecompute, 1);
  chart.printing = 0;
  // The redraw during printing left the mark at 1. With printing over and painting on, the gate is
  // open again for clearing it and for update().
  EXPECT_EQ(w.setNeedsRecompute(0), 1);
  EXPECT_TRUE(w.update());
}

// A title strip: the one window that paints while painting is off.
class TitleStrip : public ChartWindow {
 public:
  using ChartWindow::ChartWindow;

 protected:
  // The override alone opens the gate. With the same paintingEnabled of 0, the plain ChartWindow
  // in the test above gets 0 from invalidateAll() and stays unmarked.
  bool passesPaintGate() const override { return true; }
};

TEST(ChartWindow, TheTitleStripPassesTheGate) {
  Host host;
  Chart chart;
  chart.paintingEnabled = 0;
  TitleStrip title(0.0f, 0.0f, 1.0f, 0.1f, &host);
  title.chart = &chart;
  EXPECT_EQ(title.invalidateAll(), 1);
  EXPECT_EQ(title.needsRecompute, 1);
}

TEST(ChartWindow, FitFontTakesTheLargestSizeThatFitsOrKeepsTheFont) {
  Host host;
  ChartWindow w(0.0f, 0.0f, 1.0f, 1.0f, &host);
  VPort port(&w);
  ASSERT_TRUE(port.open());
  // The answer is the line height of the font chosen, in pixels and with the external leading, not
  // its size in points. It is -1 when no size fits.
  const int h = w.fitFont(port, 16, 1);
  ASSERT_GT(h, 0);
  EXPECT_LE(h, 16);
  const int32_t chosen = w.font->points();
  // The sizes tried start two points above 16 pixels at 96 dpi (12 points);
  // below that start, one point more would not have fitted.
  EXPECT_LE(chosen, 14);
  // The start is 16 * 72 / 96 = 12 points plus two, so 14. A choice of exactly 14 says nothing
  // about 15, which was never tried, so only a smaller choice can be checked against the next size
  // up.
  if (chosen < 14) {
    VFont bigger(w.font->face().c_str(), chosen + 1);
    port.useFont(&bigger);
    // GetTextMetrics describes the font selected in the device context, so the larger font has to
    // be selected there before measuring.
    SelectObject(port.getHndl(), bigger.getHndl(96));
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(port.getHndl(), &tm));
    EXPECT_GT(tm.tmHeight + tm.tmExternalLeading, 16);
  }
  // Below every line spacing: -1 and the font as it was.
  w.font->points(11);
  w.font->face("Arial");
  EXPECT_EQ(w.fitFont(port, 0, 1), -1);
  EXPECT_EQ(w.font->points(), 11);
  EXPECT_EQ(w.font->face(), "Arial");
  port.close();
}

TEST(ChartWindow, FixedFontsSelectTheFirstFitAgainWithoutSearching) {
  Host host(200, 100);
  ChartWindow w(0.0f, 0.0f, 1.0f, 1.0f, &host);
  VPort port(&w);
  ASSERT_TRUE(port.open());
  const int fitted = w.fitFont(port, 16, 1);
  const int32_t points = w.font->points();
  const std::string face = w.font->face();
  // The switch is static and so holds for every chart window, not just w. It is turned off again
  // below, or later tests would get kept fits too.
  ChartWindow::setFixedFonts(true);
  struct Case {
    int height;
    // A failed fit is kept like a good one: height 0 answers -1 both times, and then the font is
    // not compared, as there is no fit to bring back.
    int answer;
  } cases[] = {{16, fitted}, {0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(w.fitFont(port, c.height, 1), c.answer);
    // Whatever the font was since, the kept fit comes back as it was.
    w.font->points(40);
    w.font->face("Arial");
    EXPECT_EQ(w.fitFont(port, c.height, 1), c.answer);
    if (c.answer > 0) {
      EXPECT_EQ(w.font->points(), points);
      EXPECT_EQ(w.font->face(), face);
      TEXTMETRIC tm{};
      // Read from the port, not from w.font: the kept fit must also be selected for drawing again,
      // not only written back into the window's font.
      ASSERT_TRUE(GetTextMetrics(port.getHndl(), &tm));
      EXPECT_EQ(tm.tmHeight + tm.tmExternalLeading, fitted);
    }
  }
  ChartWindow::setFixedFonts(false);
  // Off again: a changed font is fitted anew.
  w.font->points(40);
  // The 40 points set just before do not influence the search; it ends at the same size as the
  // first fit.
  EXPECT_EQ(w.fitFont(port, 16, 1), fitted);
  EXPECT_EQ(w.font->points(), points);
  port.close();
}

TEST(ChartWindow, DateTextsFollowTheChartPeriod) {
  Chart chart;
  ChartWindow w;
  w.chart = &chart;
  Date d;
  // Day, month, year. The week in the text counts within the month: 15 June gives wk 3.
  d.setDate(15, 6, 1999);
  struct Case {
    char period;
    const char* text;
  } cases[] = {{'M', "06-1999"}, {'W', "06-1999 wk 3"}};
  for (const Case& c : cases) {
    chart.period = c.period;
    EXPECT_STREQ(w.dateText(d), c.text) << c.period;
  }
  chart.period = 'D';
  // Other than 'M' and 'W', the daily period leaves the text to Date, so the expectation is taken
  // from the same formatting call.
  EXPECT_STREQ(w.dateText(d), d.formatDate(3, 3, 2, '-'));
}

TEST(ChartWindow, AParentWithoutWidthDividesByOne) {
  Host host(0, 0);
  ChartWindow w(0, 0, 40, 30, &host);
  // The frame is kept as fractions of the parent. With a parent width of 0 the divisor becomes 1,
  // so 40 / 1 = 40 and 30 / 1 = 30 come out, finite numbers rather than a division by zero.
  w.resized(40, 30);
  float x, y, width, height;
  w.getFrame(&x, &y, &width, &height);
  EXPECT_FLOAT_EQ(width, 40.0f);
  EXPECT_FLOAT_EQ(height, 30.0f);
}

TEST(ChartWindow, TheRecordRoundTripsWithItsFaceCutAndColoursMasked) {
  ChartWindow w;
  w.lineColor = 0x12345678;  // bits above 24 are dropped on reading
  w.backgroundColor = 0xFF000080;
  w.foregroundColor = 0x00FFFFFF;
  std::strncpy(w.faceName, "Arial", sizeof w.faceName);
  w.barCount = 77;
  // dateValueAtNoon takes the month first, unlike setDate, which takes the day first.
  w.firstDate = Date(dateValueAtNoon(6, 15, 1999));
  VArchiver out;
  out.openMemoryWrite();
  w.putTo(out);
  ASSERT_TRUE(out.close());
  ChartWindow back;
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.bytes()));
  back.getFrom(in);
  EXPECT_EQ(back.lineColor, 0x345678u);
  EXPECT_EQ(back.backgroundColor, 0x000080u);
  EXPECT_EQ(back.foregroundColor, 0xFFFFFFu);
  EXPECT_STREQ(back.faceName, "Arial");
  EXPECT_EQ(back.barCount, 77);
  EXPECT_EQ(back.firstDate.value, w.firstDate.value);

  // A face of 60 characters keeps its first 39.
  const std::string longFace(60, 'F');
  VArchiver raw;
  raw.openMemoryWrite();
  // Written by hand in the order getFrom reads, so that the face can be longer than the one a
  // window keeps: four numbers, the face, the first date and the bar count.
  raw << int32_t(1) << int32_t(1) << int32_t(2) << int32_t(3) << longFace.c_str();
  raw.putObject(&w.firstDate);
  raw << int32_t(5);
  ASSERT_TRUE(raw.close());
  VArchiver rin;
  ASSERT_TRUE(rin.openMemoryRead(raw.bytes()));
  back.getFrom(rin);
  EXPECT_EQ(std::string(back.faceName), std::string(39, 'F'));
  // The count lies behind the face and the date. Reading 5 here proves that all 60 characters were
  // consumed though only 39 were kept; otherwise the rest of the record would be out of step.
  EXPECT_EQ(back.barCount, 5);
}

}  // namespace
