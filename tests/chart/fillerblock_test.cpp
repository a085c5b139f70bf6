// Filler blocks: icon places and when they show, edges and text, the
// double click, output drawing and the archive record.
#include <gtest/gtest.h>

#include "chart/chart.h"
#include "analysis/plots/custom_plot.h"
#include "chart/composite.h"
#include "chart/chartmdi.h"
#include "chart/fillerblock.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "shell/windows/windows_test_util.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/vbitmap.h"
#include "secdb/security.h"

namespace {

using windowstest::Host;

constexpr COLORREF kBack = RGB(0, 0, 64);
constexpr COLORREF kLine = RGB(255, 0, 0);

class CountingMdi : public ChartMdi {
 public:
  int16_t chartAlertSetup(int16_t argument) override {
    calls.push_back(argument);
    return 1;
  }
  std::vector<int16_t> calls;
};

TEST(FillerBlock, IconPositions) {
  struct Case {
    int w, h;
    bool alert, restricted;
    POINT bell, disc;
  } cases[] = {
      {40, 20, true, true, {4, 5}, {24, 4}},
      {20, 20, true, true, {1, 5}, {14, 4}},  // 13 apart at the least
      {8, 30, true, true, {1, 10}, {14, 9}},
      {40, 20, true, false, {14, 5}, {-1, -1}},
      {40, 20, false, true, {-1, -1}, {14, 4}},
      {40, 20, false, false, {-1, -1}, {-1, -1}},
  };
  for (const Case& c : cases) {
    POINT bell{-1, -1}, disc{-1, -1};
    FillerBlock::iconPositions(c.w, c.h, c.alert, c.restricted, &bell, &disc);
    EXPECT_EQ(bell.x, c.bell.x) << c.w << " " << c.alert << c.restricted;
    EXPECT_EQ(bell.y, c.bell.y) << c.w << " " << c.alert << c.restricted;
    EXPECT_EQ(disc.x, c.disc.x) << c.w << " " << c.alert << c.restricted;
    EXPECT_EQ(disc.y, c.disc.y) << c.w << " " << c.alert << c.restricted;
  }
}

TEST(FillerBlock, IconsFollowAlertsAndRefusedDataOfTheChart) {
  Host host;
  Chart chart;
  CountingMdi mdi;
  Security security;
  chart.securities.push_back(&security);
  auto* plain = new CustomPlot;
  auto* alerted = new CustomPlot;
  // A new plot holds the alert kinds 1 and 2: its alert link.
  alerted->markSignals = 1;
  plain->tradingSystemSignals = 1;  // signals but no alert: no bell
  while (plain->alertKindCount() > 0) plain->setAlertKind(plain->alertKindAt(0), false);
  GraphWindow* pane = chart.addGraph(plain, 1, 0, -1, 1.0f);
  FillerBlock block(10, 10, 40, 20, &host, &chart, kLine, kBack, 1, 0, 0, 0, &mdi, nullptr);
  struct Case {
    char period;
    int16_t history, live;
    bool withAlert;
    int16_t bell, disc;
  } cases[] = {
      {'D', 0, 0, false, 0, 0}, {'D', 1, 0, false, 0, 1}, {'D', 0, 1, false, 0, 0},
      {'I', 0, 1, false, 0, 1}, {'I', 1, 0, false, 0, 0}, {'D', 1, 0, true, 1, 1},
  };
  for (const Case& c : cases) {
    mdi.displayPeriod = c.period;
    security.historyLimitReached = c.history;
    security.intradayLimitReached = c.live;
    if (c.withAlert) pane->insertPlot(alerted);
    block.updateIconFlags();
    EXPECT_EQ(block.showAlertIcon, c.bell) << c.period << c.history << c.live;
    EXPECT_EQ(block.showRestrictedIcon, c.disc) << c.period << c.history << c.live;
  }
  // Painted: the bell's yellow and the disc's cyan and grey stroke where
  // the icons go (bell at 4, 5; disc at 24, 4), the left edge in the line
  // colour.
  block.invalidate();
  windowstest::settle(block.hwnd());
  const HWND h = block.hwnd();
  EXPECT_EQ(platform::readPixel(h, 4 + 4, 5 + 3), RGB(255, 255, 0));
  EXPECT_EQ(platform::readPixel(h, 24 + 2, 4 + 8), RGB(0, 255, 255));
  EXPECT_EQ(platform::readPixel(h, 24 + 5, 4 + 5), RGB(128, 128, 128));
  EXPECT_EQ(platform::readPixel(h, 20, 15), kBack);
  EXPECT_EQ(windowstest::count(h, RECT{0, 0, 1, 20}, kLine), 20);
  windowstest::saveAndCheck(h, "fillerblock_icons");

  // Double clicks: the right half of a block with both icons is not the
  // bell's; the left half opens the chart-alert set-up.
  PostMessage(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 10));
  PostMessage(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 10));
  platform::pumpMessages();
  EXPECT_EQ(mdi.calls, (std::vector<int16_t>{1}));
  security.historyLimitReached = 0;
  block.updateIconFlags();
  block.mouseDbl(30, 10);  // one icon: anywhere
  EXPECT_EQ(mdi.calls.size(), 2u);
  // While the chart does not paint, nothing happens and nothing is drawn.
  chart.paintingEnabled = 0;
  EXPECT_FALSE(block.mouseDbl(5, 10));
  EXPECT_FALSE(block.paint());
  EXPECT_EQ(mdi.calls.size(), 2u);
}

TEST(FillerBlock, AColourSampleFramesItsTextAndIgnoresDoubleClicks) {
  Host host;
  FillerBlock sample(5, 5, 39, 16, &host, nullptr, RGB(0, 0, 0), RGB(0, 128, 0), 0, 0, 0, 0, nullptr, "color");
  windowstest::settle(sample.hwnd());
  const HWND h = sample.hwnd();
  // The frame and the text in the text colour (white), the rest green.
  EXPECT_EQ(windowstest::count(h, RECT{0, 0, 39, 1}, RGB(255, 255, 255)), 39);
  EXPECT_EQ(windowstest::count(h, RECT{0, 15, 39, 16}, RGB(255, 255, 255)), 39);
  EXPECT_GT(windowstest::count(h, RECT{2, 1, 37, 15}, RGB(255, 255, 255)), 5);
  EXPECT_GT(platform::countPixels(h, nullptr, RGB(0, 128, 0)), 39 * 16 / 2);
  EXPECT_TRUE(sample.mouseDbl(2, 2));
  sample.setBackgroundColor(RGB(200, 0, 0));
  sample.invalidate();
  windowstest::settle(h);
  EXPECT_EQ(platform::countPixels(h, nullptr, RGB(0, 128, 0)), 0);
  EXPECT_GT(platform::countPixels(h, nullptr, RGB(200, 0, 0)), 39 * 16 / 2);
  windowstest::saveAndCheck(h, "fillerblock_sample");
}

TEST(FillerBlock, OutputFillsInsideTheEdgesAndPlacesTheEdgesInTheRectangle) {
  Chart chart;
  chart.printing = 1;
  FillerBlock block;
  block.chart = &chart;
  block.lineColor = kLine;
  block.backgroundColor = kBack;
  block.leftEdge = block.bottomEdge = 1;
  VBitMap page(100, 60);
  VPort port(&page);
  ASSERT_TRUE(port.open());
  ASSERT_EQ(port.kind(), VPort::kBitmap);
  EXPECT_EQ(block.drawForOutput(port, VRectangle(10, 10, 40, 30)), 1);
  port.close();
  HDC dc = page.getHndl();
  EXPECT_EQ(GetPixel(dc, 20, 20), kBack);
  EXPECT_EQ(GetPixel(dc, 20, 10), RGB(255, 255, 255));  // the top line is left out of the fill
  EXPECT_EQ(GetPixel(dc, 47, 20), RGB(255, 255, 255));  // so are 4 columns at the right
  EXPECT_EQ(GetPixel(dc, 10, 25), kLine);               // left edge
  EXPECT_EQ(GetPixel(dc, 30, 39), kLine);               // bottom edge
  page.ungetHndl();
  // In black and white the fill is white.
  chart.blackWhiteOutput = 1;
  VBitMap bw(100, 60);
  VPort bwPort(&bw);
  ASSERT_TRUE(bwPort.open());
  block.drawForOutput(bwPort, VRectangle(10, 10, 40, 30));
  bwPort.close();
  dc = bw.getHndl();
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 255, 255));
  bw.ungetHndl();
  chart.paintingEnabled = 0;
  EXPECT_EQ(block.drawForOutput(port, VRectangle(10, 10, 40, 30)), 0);
}

std::vector<uint8_t> archived(FillerBlock& block) {
  VArchiver a;
  EXPECT_TRUE(a.openMemoryWrite());
  EXPECT_TRUE(a.putObject(&block));
  EXPECT_TRUE(a.close());
  return a.takeBytes();
}

TEST(FillerBlock, ArchiveRecordRoundTrips) {
  Host host;
  FillerBlock block(0, 0, 30, 20, &host, nullptr, kLine, kBack, 1, 0, 1, 0, nullptr, "color");
  block.barCount = 120;
  std::strcpy(block.faceName, "Arial");
  const std::vector<uint8_t> bytes = archived(block);

  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(bytes));
  VObject* o = in.getObject();
  ASSERT_NE(o, nullptr) << in.errorMessage();
  auto* back = dynamic_cast<FillerBlock*>(o);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->iam(), FillerBlockCls);
  EXPECT_EQ(back->leftEdge, 1);
  EXPECT_EQ(back->topEdge, 0);
  EXPECT_EQ(back->rightEdge, 1);
  EXPECT_EQ(back->bottomEdge, 0);
  ASSERT_NE(back->text, nullptr);
  EXPECT_STREQ(back->text->gets(), "color");
  EXPECT_EQ(back->lineColor, kLine);
  EXPECT_EQ(back->backgroundColor, kBack);
  EXPECT_EQ(back->foregroundColor, RGB(255, 255, 255));
  EXPECT_EQ(back->barCount, 120);
  EXPECT_STREQ(back->faceName, "Arial");
  EXPECT_EQ(back->getBackgroundBrush().foreground(), kBack);
  o->free();

  // Without a text the record carries a null object.
  FillerBlock corner(0, 0, 30, 20, &host, nullptr, kLine, kBack, 1, 0, 0, 0, nullptr, nullptr);
  VArchiver in2;
  ASSERT_TRUE(in2.openMemoryRead(archived(corner)));
  FillerBlock read;
  ASSERT_EQ(in2.getObject(&read), &read);
  EXPECT_EQ(read.text, nullptr);
  EXPECT_EQ(read.leftEdge, 1);
}

// A block whose text slot holds something else: the archive reports it.
class OddBlock : public FillerBlock {
 public:
  using FillerBlock::FillerBlock;
  void putTo(VArchiver& a) override {
    a << int32_t(1);
    ChartWindow::putTo(a);
    a << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0);
    VFont notText;
    a.putObject(&notText);
  }
};

TEST(FillerBlock, ADamagedRecordIsRefusedCleanly) {
  OddBlock odd;
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  odd.putTo(out);
  ASSERT_TRUE(out.close());
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
  FillerBlock read;
  read.getFrom(in);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(read.text, nullptr);

  // A truncated archive gives zeros, not a crash.
  Host host;
  FillerBlock block(0, 0, 30, 20, &host, nullptr, kLine, kBack, 1, 1, 1, 1, nullptr, "color");
  std::vector<uint8_t> bytes = archived(block);
  bytes.resize(bytes.size() / 2);
  VArchiver cut;
  if (cut.openMemoryRead(bytes)) {
    VObject* o = cut.getObject();
    EXPECT_EQ(o, nullptr);
    EXPECT_TRUE(cut.failed());
  }
}

}  // namespace
