// Records appended under a chart: the view follows when the newest bar was
// in view and stays when scrolled into the past; a new price inside the
// pane's range repaints only the last bars, one above it the whole pane;
// what the updates paint in parts adds up to a whole repaint.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calendar/dataarray.h"
#include "chart/dateaxis.h"
#include "chart/daterange.h"
#include "chart/label.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "chart/securityplot.h"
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
  // The right-hand bars are painted again, and the left edge, where the bar
  // that left the view may still show; the rest of the pane was not
  // touched.
  const int w = width(), h = height();
  const int barWidth = std::max(1, w / bars);
  const int edge = 2 * barWidth + 18;
  const RECT right{w - 3 * barWidth, 0, w, h}, left{edge, 0, w - 8 * barWidth, h};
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

// A chart of five panes and ten plots with its title and date axis, fed
// trades as a live security tells them (answered, so the light path).
class LiveChartTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    std::vector<Bar> bars;
    for (int k = 0; k < 400; ++k) {
      const float c = 50.0f + float(k % 40) * 0.25f;
      bars.push_back({c, c + 1.0f + float(k % 13) * 0.3f, c - 1.0f - float(k % 11) * 0.3f, c - 0.1f});
    }
    s = securityOf(bars);
    s->symbol = "LIVE";
    s->loadFlags &= ~(LOAD_RT_HISTORY | LOAD_RT_LIVE);
    s->rtDisabled = 1;  // its request answered
    auto* startup = new DateRange;
    startup->securities.push_back(s);
    startup->chartKind = 1;  // candles
    startup->start = s->recordDate(0);
    startup->end = s->recordDate(s->recordCount - 1);
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    chart->addGraph(new SecurityPlot(s, 'V', RGB(0, 255, 255), 0, 1, 1, 0), 1, 0, -1, 0.2f);
    chart->addGraph(new SecurityPlot(s, 'C', RGB(255, 0, 255), 0, 0, 1, 0), 1, 1, -1, 0.15f);
    chart->addGraph(new SecurityPlot(s, 'H', RGB(255, 255, 0), 0, 0, 1, 0), 1, 1, -1, 0.15f);
    chart->addGraph(new SecurityPlot(s, 'C', RGB(0, 255, 0), 0, 0, 1, 0), 1, 1, -1, 0.15f);
    std::vector<Graph*> panes = chart->getGraphs();
    ASSERT_EQ(panes.size(), 5u);
    addTo(panes[2], new SecurityPlot(s, 'O', RGB(255, 128, 0), 0, 0, 1, 0));
    addTo(panes[3], new SecurityPlot(s, 'L', RGB(128, 128, 255), 0, 0, 1, 0));
    addTo(panes[4], new SecurityPlot(s, 'O', RGB(255, 0, 0), 0, 0, 1, 0));
    addTo(panes[4], new SecurityPlot(s, 'H', RGB(255, 255, 255), 0, 0, 1, 0));
    addTo(panes[2], new SecurityPlot(s, 'L', RGB(0, 128, 255), 0, 0, 1, 0));
    const int inView = 150;
    chart->firstShown = s->recordDate(s->recordCount - inView);
    chart->barsShown = inView;
    chart->passView();
    for (GraphWindow* g : chart->getGraphWindows()) g->recomputeVerticalRange(0, true);
    chart->relayout(1);
    chart->scrollTo(chart->scrollMax);
    paintNow();
    paintWhole();
  }
  void addTo(Graph* pane, Plot* plot) {
    if (GraphWindow* g = pane ? pane->getGraphWindow() : nullptr) g->addPlot(plot, 1, 0);
  }
  void paintNow() { RedrawWindow(chart->hwnd(), nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW); }
  // Every window painted again from nothing, the date axis first, since the
  // panes' grids stand where its walk puts them.
  void paintWhole() {
    RedrawWindow(chart->dateAxis->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RedrawWindow(chart->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  // A trade in the newest bar, or in a new one after it, inside the ranges.
  void trade(bool newBar, float close) {
    const bool appended = newBar;
    Date d(s->dateAt(s->recordCount - 1));
    if (appended) d.addPeriodUnits(1, MASK_WEEKDAYS);
    PriceRecord r = record(d.value, close, 55.0f, 49.0f, 51.0f, 12000);
    s->putRec(appended ? s->recordCount : s->recordCount - 1, r);
    SecurityEventRecord e{s, appended ? 1 : 0, 0, 0};
    chart->onSecurityEvent(appended ? SEC_EVENT_RECORDS_ADDED : SEC_EVENT_LAST_RECORD_UPDATED, &e);
    paintNow();
  }
  // Where two pictures differ: the count and the box around them.
  static std::string difference(const zevtest::Picture& a, const zevtest::Picture& b) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    int n = 0, x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.pixels[size_t(y) * size_t(a.width) + size_t(x)] != b.pixels[size_t(y) * size_t(a.width) + size_t(x)]) {
          ++n;
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (n == 0) return "";
    return std::to_string(n) + " pixels in x " + std::to_string(x0) + ".." + std::to_string(x1) + ", y " +
           std::to_string(y0) + ".." + std::to_string(y1);
  }
  Security* s = nullptr;
  std::unique_ptr<Chart> chart;
};

// Revisions repaint the newest bars' columns, a new bar shifts the view's
// pixels and paints what it uncovered; together they must leave the window
// as a whole repaint draws it, title, panes, scales and date axis.
TEST_F(LiveChartTest, AfterLiveTradesTheWindowShowsWhatAWholeRepaintShows) {
  auto* axis = dynamic_cast<DateAxis*>(chart->dateAxis);
  ASSERT_TRUE(axis);
  {
    // A whole repaint is the measure: painting whole again changes nothing.
    const zevtest::Picture once = zevtest::saveWindowPicture(chart->hwnd(), "live_chart_start");
    paintWhole();
    const zevtest::Picture twice = zevtest::saveWindowPicture(chart->hwnd(), "live_chart_start_again");
    ASSERT_FALSE(once.empty()) << once.error;
    ASSERT_EQ(difference(once, twice), "");
  }
  const struct {
    bool newBar;
    float close;
  } trades[] = {{false, 52.0f}, {false, 53.5f}, {false, 50.25f}, {true, 51.0f},  {false, 54.0f},
                {true, 52.5f},  {true, 49.5f},  {false, 53.0f},  {true, 50.75f}, {false, 51.25f}};
  // Enough new bars to carry a week's and a month's marks across the edge.
  for (int round = 0; round < 8; ++round) {
    for (size_t i = 0; i < std::size(trades); ++i) {
      const std::string name = "live_chart_r" + std::to_string(round) + "_t" + std::to_string(i);
      SCOPED_TRACE(name);
      const DateValue lastBefore = chart->lastShown.value;
      trade(trades[i].newBar, trades[i].close);
      if (trades[i].newBar) {
        ASSERT_NE(chart->lastShown.value, lastBefore) << "the view follows the new bar";
      }
      // Only a few steps keep their pictures; every step is compared.
      const bool keep = round == 0 && (i == 0 || i == 3);
      const std::string keptName = keep ? name : "live_chart_step";
      const std::vector<int32_t> marks = axis->verticalGridX();
      const zevtest::Picture parts = zevtest::saveWindowPicture(chart->hwnd(), keptName);
      ASSERT_FALSE(parts.empty()) << parts.error;
      paintWhole();
      EXPECT_EQ(marks, axis->verticalGridX()) << "the grid marks of a whole walk";
      const zevtest::Picture whole = zevtest::saveWindowPicture(chart->hwnd(), keptName + "_whole");
      ASSERT_FALSE(whole.empty()) << whole.error;
      ASSERT_EQ(difference(parts, whole), "");
    }
  }
  // The plots' series, kept up by the updates, hold what loading them whole gives.
  for (Plot* p : chart->getAllPlots())
    if (auto* plot = dynamic_cast<SecurityPlot*>(p)) {
      SCOPED_TRACE(std::string(1, plot->fieldLetter));
      DataArray* kept = plot->getDataArray();
      ASSERT_TRUE(kept);
      DataArray whole;
      ASSERT_EQ(whole.loadField(s, plot->fieldLetter), 1);
      ASSERT_EQ(kept->count(), whole.count());
      EXPECT_EQ(std::memcmp(kept->values(), whole.values(), sizeof(float) * size_t(whole.count())), 0);
    }
  // The title shows the last trade.
  auto* title = dynamic_cast<Label*>(chart->titleLabel);
  ASSERT_TRUE(title);
  EXPECT_NE(title->shownTitle().find("51.25"), std::string::npos) << title->shownTitle();
}

// A scroll by a few bars either way shifts the pixels and the date axis's
// marks and paints the uncovered strip and the edge the pixels left.
TEST_F(LiveChartTest, ScrollingByAFewBarsShowsWhatAWholeRepaintShows) {
  auto* axis = dynamic_cast<DateAxis*>(chart->dateAxis);
  ASSERT_TRUE(axis);
  const int32_t steps[] = {-3, -1, -7, 2, 5, -4, 1, 7};
  for (int32_t step : steps) {
    SCOPED_TRACE(step);
    const int32_t from = chart->scrollPos;
    chart->scrollTo(from + step);
    ASSERT_EQ(chart->scrollPos, from + step);
    paintNow();
    const std::vector<int32_t> marks = axis->verticalGridX();
    const zevtest::Picture parts = zevtest::saveWindowPicture(chart->hwnd(), "live_chart_scrolled");
    ASSERT_FALSE(parts.empty()) << parts.error;
    paintWhole();
    EXPECT_EQ(marks, axis->verticalGridX()) << "the grid marks of a whole walk";
    const zevtest::Picture whole = zevtest::saveWindowPicture(chart->hwnd(), "live_chart_scrolled_whole");
    ASSERT_FALSE(whole.empty()) << whole.error;
    ASSERT_EQ(difference(parts, whole), "");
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
