// Records appended under a chart: the view follows when the newest bar was
// in view and stays when scrolled into the past; a new price inside the
// pane's range repaints only the last bars, one above it the whole pane.
#include <gtest/gtest.h>

#include <vector>

#include "chart/plot_kit.h"
#include "chart/price.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

class LiveUpdateTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    std::vector<Bar> bars;
    for (int k = 0; k < 300; ++k) bars.push_back({50.0f + float(k % 5), 56.0f, 48.0f, 50.0f});
    s = securityOf(bars);
    chart = chartOf({s});
    chart->move(0, 0, 600, 400);
    pane = paneOf(*chart, new Price(s, RGB(0, 0, 255), 0, 1, RGB(255, 255, 0)), 400, 200);
    chart->passView();
    chart->zoomIn();
    chart->zoomIn();
    chart->scrollTo(chart->scrollMax);  // at the newest bar
    pane->recomputeVerticalRange(0, true);
    windowstest::settle(host.hwnd());
    windowstest::settle(pane->hwnd());
  }
  // Magenta over the whole pane: what is painted again shows.
  void spoil() {
    VPort port(pane);
    ASSERT_TRUE(port.open());
    VBrush brush(kMagenta, kMagenta);
    VBrush* old = port.useBrush(&brush);
    VRectangle r(0, 0, width(), height());
    port.fillRegion(&r);
    port.useBrush(old);
    port.close();
  }
  int width() {
    RECT c{0, 0, 0, 0};
    pane->getClientRel(c);
    return c.right - c.left;
  }
  int height() {
    RECT c{0, 0, 0, 0};
    pane->getClientRel(c);
    return c.bottom - c.top;
  }
  zevtest::Picture picture(const char* name) {
    windowstest::settle(host.hwnd());
    return zevtest::saveWindowPicture(pane->hwnd(), name);
  }
  static constexpr COLORREF kMagenta = RGB(255, 0, 255);
  // One record more, told as a live security tells it.
  void appendOne(float close, float high) {
    Date next = s->recordDate(s->recordCount - 1);
    next.addPeriodUnits(1, MASK_WEEKDAYS);
    append(*s, record(next.value, close, high, 48.0f, close, 100));
    SecurityEventRecord r{s, 1, 0, 0};
    chart->onSecurityEvent(SEC_EVENT_RECORDS_ADDED, &r);
  }
  Security* s = nullptr;
  std::unique_ptr<Chart> chart;
  GraphWindow* pane = nullptr;
};

TEST_F(LiveUpdateTest, APriceInsideTheRangeRepaintsOnlyTheLastBars) {
  ASSERT_EQ(chart->periodsBetween(chart->getCalendarEnd(), chart->lastShown, 0), 0);
  const int32_t bars = chart->getBarsShown();
  ASSERT_GT(bars, 20);
  ASSERT_LT(bars, 300);
  spoil();
  appendOne(52.0f, 55.0f);
  // The view moved with the new bar.
  EXPECT_EQ(chart->lastShown.value, s->recordDate(s->recordCount - 1).value);
  EXPECT_EQ(chart->getBarsShown(), bars);
  const zevtest::Picture p = picture("live_update_inside");
  ASSERT_FALSE(p.empty()) << p.error;
  // The right-hand bars are painted again, the rest of the pane was not
  // touched.
  const int w = width(), h = height();
  const int barWidth = std::max(1, w / bars);
  const RECT right{w - 3 * barWidth, 0, w, h}, left{0, 0, w - 8 * barWidth, h};
  const int rightArea = (right.right - right.left) * h, leftArea = (left.right - left.left) * h;
  EXPECT_LT(p.count(kMagenta, &right), rightArea * 9 / 10);
  EXPECT_EQ(p.count(kMagenta, &left), leftArea);
}

TEST_F(LiveUpdateTest, APriceAboveTheRangeRedrawsThePaneWhole) {
  float high = 0, low = 0;
  pane->getVerticalRange(&high, &low);
  spoil();
  appendOne(52.0f, high + 100.0f);
  const zevtest::Picture p = picture("live_update_above");
  ASSERT_FALSE(p.empty()) << p.error;
  // Painted over everywhere (the grid crosses the whole pane).
  const RECT left{0, 0, width() / 2, height()};
  EXPECT_LT(p.count(kMagenta, &left), width() / 2 * height() * 95 / 100);
  float newHigh = 0;
  pane->getVerticalRange(&newHigh, &low);
  EXPECT_GE(newHigh, high + 100.0f);
}

// The strip a live update paints joins what was there: the pane and the
// date axis show the same pixels as when painted again whole, after
// revisions of the newest bar and after a new bar that moved the view.
TEST_F(LiveUpdateTest, TheRepaintedStripMatchesAWholeRepaint) {
  ASSERT_TRUE(chart->dateAxis);
  auto picturesOf = [&](const std::string& name) {
    windowstest::settle(host.hwnd());
    return std::pair{zevtest::saveWindowPicture(pane->hwnd(), name + "_pane"),
                     zevtest::saveWindowPicture(chart->dateAxis->hwnd(), name + "_axis")};
  };
  auto revise = [&](float close) {
    const int32_t last = s->recordCount - 1;
    PriceRecord r = record(s->dateAt(last), close, s->highAt(last), s->lowAt(last), s->openAt(last), 100);
    s->putRec(last, r);
    SecurityEventRecord e{s, 0, 0, 0};
    chart->onSecurityEvent(SEC_EVENT_LAST_RECORD_UPDATED, &e);
  };
  const struct {
    const char* name;
    bool appendFirst;
  } steps[] = {{"live_strip_revised", false}, {"live_strip_revised_again", false}, {"live_strip_appended", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.appendFirst) appendOne(53.0f, 55.0f);
    revise(51.5f);
    const auto [pane1, axis1] = picturesOf(step.name);
    ASSERT_FALSE(pane1.empty()) << pane1.error;
    ASSERT_FALSE(axis1.empty()) << axis1.error;
    InvalidateRect(pane->hwnd(), nullptr, TRUE);
    InvalidateRect(chart->dateAxis->hwnd(), nullptr, TRUE);
    const auto [pane2, axis2] = picturesOf(std::string(step.name) + "_whole");
    EXPECT_TRUE(pane1.pixels == pane2.pixels);
    EXPECT_TRUE(axis1.pixels == axis2.pixels);
    // The axis shows its labels.
    EXPECT_TRUE(zevtest::notBlank(axis1));
  }
}

TEST_F(LiveUpdateTest, ScrolledIntoThePastTheViewStays) {
  chart->scrollTo(0);
  windowstest::settle(pane->hwnd());
  const DateValue first = chart->firstShown.value, last = chart->lastShown.value;
  ASSERT_LT(last, s->recordDate(s->recordCount - 1).value);
  appendOne(52.0f, 55.0f);
  EXPECT_EQ(chart->firstShown.value, first);
  EXPECT_EQ(chart->lastShown.value, last);
  EXPECT_EQ(chart->getCalendarEnd().value, s->recordDate(s->recordCount - 1).value);
}

}  // namespace
