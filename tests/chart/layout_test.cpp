// The chart's layout of its windows, pane border drags, maximising a pane,
// and the chart's small services: the title line, the calendar, the data
// cursor, the label font and the posted message box.
#include <gtest/gtest.h>

#include <string>

#include "chart/chartframe.h"
#include "chart/chartmdi.h"
#include "chart/fillerblock.h"
#include "chart/dateaxis.h"
#include "chart/label.h"
#include "chart/plot_kit.h"
#include "chart/price.h"

namespace {

using namespace charttest;

class LayoutTest : public PaneTest {
 protected:
  // Gives a window's rectangle in pixels as getRel reports it. Tests compare edges of neighbouring
  // windows, so a gap or overlap of a single pixel fails.
  static RECT placeOf(VWindow* w) {
    RECT r{0, 0, 0, 0};
    w->getRel(r);
    return r;
  }
  // Gives the pane's height as a fraction from its frame, not in pixels. Multiplied by
  // getPlotHeight() it gives pixels, within rounding.
  static float heightOf(Graph* g) {
    float x = 0, y = 0, w = 0, h = 0;
    g->getFrame(&x, &y, &w, &h);
    return h;
  }
  // The panes are added before the move, so the layout at 600 by 400 already covers all of them.
  // Layout may rewrite the fractions passed in, which is why tests read them back with heightOf.
  std::unique_ptr<Chart> chartWithPanes(std::vector<float> heights) {
    auto chart = chartOf({daily()});
    for (float h : heights) chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, h);
    chart->move(0, 0, 600, 400);
    return chart;
  }
  // Makes one weekday bar per close, with open, high, low and close all equal, so the last two
  // values alone decide the price and change in the title.
  Security* named(const char* symbol, const char* name, std::vector<float> closes) {
    auto* s = new Security;
    s->symbol = symbol;
    s->name = name;
    s->storedPeriod = s->period = MASK_WEEKDAYS;
    Date d{firstDay()};
    for (float c : closes) {
      append(*s, record(d.value, c, c, c, c, 100));
      d.addPeriodUnits(1, MASK_WEEKDAYS);
    }
    return keep(s);
  }
};

TEST_F(LayoutTest, ATinyChartIsNotLaidOut) {
  auto chart = chartWithPanes({1.0f});
  Graph* pane = chart->getGraphs()[0];
  const RECT before = placeOf(pane);
  struct Case {
    int w, h;
    bool laidOut;
  } cases[] = {{20, 19, false}, {10, 5, false}, {21, 19, true}, {20, 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // Going back to the full size first gives each case the same starting place, the one held in
    // before. Otherwise a case that is not laid out would be compared with the leftovers of the
    // previous one.
    chart->resized(600, 400);
    chart->resized(c.w, c.h);
    const RECT after = placeOf(pane);
    EXPECT_EQ(after.bottom == before.bottom && after.right == before.right, !c.laidOut);
  }
}

TEST_F(LayoutTest, OneVisiblePaneFillsTheSpaceBetweenTitleAndDateAxis) {
  // A lone pane must fill the space even when its stored fraction is only 0.3.
  for (float fraction : {1.0f, 0.3f}) {
    auto chart = chartOf({daily()});
    chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
    chart->getGraphs()[0]->keepFrame(0.0f, 0.0f, 1.0f, fraction);
    chart->move(0, 0, 600, 400);
    Graph* pane = chart->getGraphs()[0];
    const RECT p = placeOf(pane), t = placeOf(chart->titleLabel), d = placeOf(chart->dateAxis);
    EXPECT_EQ(p.top, t.bottom);
    EXPECT_EQ(p.bottom, d.top);
    // The layout writes the pane's pixel height back as a share of the plot height, so the stored
    // 0.3 does not survive it.
    EXPECT_NEAR(heightOf(pane), float(p.bottom - p.top) / float(chart->getPlotHeight()), 1e-6);
    EXPECT_EQ(t.top, 1);
    EXPECT_EQ(t.bottom - t.top, Chart::titleLabelHeight(96));
  }
}

TEST_F(LayoutTest, TheLastVisiblePaneTakesThePixelRemainder) {
  // Thirds rarely come out as whole pixels. Each pane must start where the one above ends, and the
  // last must reach the date axis whatever rounding left over.
  auto chart = chartWithPanes({1.0f, 0.333f, 0.333f});
  const std::vector<Graph*>& panes = chart->getGraphs();
  ASSERT_EQ(panes.size(), 3u);
  for (size_t i = 1; i < panes.size(); ++i) EXPECT_EQ(placeOf(panes[i]).top, placeOf(panes[i - 1]).bottom);
  EXPECT_EQ(placeOf(panes.back()).bottom, placeOf(chart->dateAxis).top);
  // The filler block sits right of the date axis, as high as it.
  const RECT f = placeOf(chart->getFillerBlock()), d = placeOf(chart->dateAxis);
  EXPECT_EQ(f.left, d.right);
  EXPECT_EQ(f.top, d.top);
  EXPECT_EQ(f.bottom - f.top, d.bottom - d.top);
}

TEST_F(LayoutTest, TheDataWindowIsAtLeastNineTenthsOfAnInchAndKeepsItsWidth) {
  auto chart = chartOf({daily()});
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  chart->dataWindow = new ChartWindow(0.0f, 0.0f, 0.0f, 0.0f, chart.get());
  // One hundredth of 600 is 6 pixels, far below the minimum, so the minimum decides: 0.9 * 96 =
  // 86.4, cut to 86. The pane then begins one pixel further right, at 87.
  chart->setDataWindowFraction(0.01f);
  // A width of 0 means none has been settled yet, so the layout works one out. After that the
  // width is kept: the later fraction of 0.5 would ask for 400 of 800 pixels but changes nothing.
  chart->dataWindowWidth = 0;
  chart->move(0, 0, 600, 400);
  EXPECT_EQ(chart->getDataWindowWidth(), 86);  // 0.9 inch at 96 dpi
  EXPECT_EQ(placeOf(chart->getGraphs()[0]).left, 87);
  chart->setDataWindowFraction(0.5f);
  chart->move(0, 0, 800, 400);
  EXPECT_EQ(chart->getDataWindowWidth(), 86);
  EXPECT_EQ(placeOf(chart->dataWindow).right - placeOf(chart->dataWindow).left, 86);
}

TEST_F(LayoutTest, DraggingTheOuterBordersChangesNothingAndFractionsStopAtOne) {
  auto chart = chartWithPanes({1.0f, 0.4f});
  Graph* first = chart->getGraphs()[0];
  Graph* last = chart->getGraphs()[1];
  const float a = heightOf(first), b = heightOf(last);
  // The last argument picks the border, 1 for the top and 0 for the bottom. Neither of these two
  // borders has a neighbouring pane to trade height with.
  chart->resizePane(first, 0, 50, 1);  // the first pane's top
  chart->resizePane(last, 0, 50, 0);   // the last pane's bottom
  EXPECT_FLOAT_EQ(heightOf(first), a);
  EXPECT_FLOAT_EQ(heightOf(last), b);
  // A drag of twice the plot height goes far beyond the limit. The first pane stops at 1.0 and the
  // last gives up exactly what the first gained, so their sum stays a + b.
  chart->resizePane(first, 0, chart->getPlotHeight() * 2, 0);
  EXPECT_FLOAT_EQ(heightOf(first), 1.0f);
  EXPECT_FLOAT_EQ(heightOf(last), b + (a - 1.0f));
  EXPECT_FLOAT_EQ(heightOf(first) + heightOf(last), a + b);
}

TEST_F(LayoutTest, MaximiseThenRestoreGivesBackThePanesFractionAfterAResize) {
  auto chart = chartWithPanes({1.0f, 0.3f, 0.3f});
  Graph* middle = chart->getGraphs()[1];
  // Nothing selected: nothing happens.
  EXPECT_EQ(chart->toggleMaximizedPane(), 1);
  EXPECT_FALSE(chart->isPaneMaximized());
  // A selected graph window outside any pane (the date axis): 0.
  chart->setSelection(chart->dateAxis, 0);
  EXPECT_EQ(chart->toggleMaximizedPane(), 0);
  EXPECT_FALSE(chart->isPaneMaximized());
  // Read before maximising, because the frame changes while the pane fills the chart.
  const float saved = heightOf(middle);
  chart->setSelection(middle->getGraphWindow(), 0);
  EXPECT_EQ(chart->toggleMaximizedPane(), 1);
  ASSERT_TRUE(chart->isPaneMaximized());
  const RECT p = placeOf(middle);
  EXPECT_EQ(p.top, placeOf(chart->titleLabel).bottom);
  EXPECT_EQ(p.bottom, placeOf(chart->dateAxis).top);
  EXPECT_FALSE(chart->getGraphs()[0]->isVisible());
  EXPECT_EQ(chart->getGraphs()[2]->hiddenByMaximize, 1);
  // A resize while maximised must lay out the single pane again and must not disturb the fraction
  // kept for restoring.
  chart->move(0, 0, 700, 500);
  EXPECT_EQ(placeOf(middle).bottom, placeOf(chart->dateAxis).top);
  EXPECT_EQ(chart->toggleMaximizedPane(), 1);
  EXPECT_FALSE(chart->isPaneMaximized());
  // Its fraction again (the layout writes back its share in whole pixels).
  EXPECT_NEAR(heightOf(middle), saved, 1.0f / float(chart->getPlotHeight()));
  EXPECT_TRUE(chart->getGraphs()[0]->isVisible());
  EXPECT_EQ(chart->getGraphs()[2]->hiddenByMaximize, 0);
  chart->setSelection(nullptr, 0);
}

// ----- Title line and services ---------------------------------------------------------------

class CaptionsOff : public chart::FrameServices {
 public:
  // This is the one answer the title test needs; the other services are given empty bodies only
  // because the interface demands them.
  bool chartCaptionsShown() const override { return false; }
  HWND standardBarWindow() override { return nullptr; }
  void showChartToolBar(unsigned, HWND, unsigned, int, int) override {}
  void kickIdle() override {}
};

TEST_F(LayoutTest, TheTitleLineShowsThePriceAndChangeOrTheNameAlone) {
  struct Case {
    std::vector<float> closes;
    // What the feed's fourth callback returns: 1 appends character 1 to the title, 2 appends
    // character 2 and 0 appends nothing.
    int state;
    std::string title;
  } cases[] = {
      {{-32080.0f, -32080.0f}, 1, "Acme Corp"},
      {{10.0f, 10.5f}, 0, "Acme Corp    Close 10.50   Up +0.50"},
      {{10.0f, 9.75f}, 1, "Acme Corp    Close 9.75   Down -0.25\x01"},
      {{10.0f, 10.0f}, 2, "Acme Corp    Close 10.00   Unchanged +0.00\x02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The feed is installed before the chart is built, since the title is read straight after
    // construction. It lasts for one round, as long as the case its callback refers to.
    chart::ScopedLiveFeedText feed(
        chart::LiveFeedText{nullptr, nullptr, nullptr, [&](Security*) { return c.state; }});
    auto chart = chartOf({named("ACM", "Acme Corp", c.closes)});
    auto* title = dynamic_cast<Label*>(chart->titleLabel);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title->getText()), c.title);
  }
  // Chart Captions off: the delayed mark follows the name.
  CaptionsOff off;
  // The scoped object holds a pointer to off, so off is declared first and outlives it.
  chart::ScopedFrameServices frame(&off);
  chart::ScopedLiveFeedText feed(chart::LiveFeedText{[](Security*) { return true; }, [](Security*) { return 0; },
                                                     nullptr, nullptr});
  auto chart = chartOf({named("ACM", "Acme Corp", {10.0f, 11.0f})});
  EXPECT_EQ(std::string(dynamic_cast<Label*>(chart->titleLabel)->getText()),
            "Acme Corp (DELAYED)    Close 11.00   Up +1.00");
}

TEST_F(LayoutTest, AMonthlyCalendarStartsOnTheFirst) {
  auto* s = new Security;
  s->symbol = "M";
  s->name = "Monthly";
  s->storedPeriod = s->period = 'M';
  // The first record falls on 17 March 2004, yet the calendar has to begin on 1 March.
  Date d{dateValueAtNoon(3, 17, 2004)};
  for (int i = 0; i < 24; ++i) {
    append(*s, record(d.value, 10.0f, 11.0f, 9.0f, 10.0f, 100));
    d.addPeriodUnits(1, 'M');
  }
  keep(s);
  auto chart = chartOf({s});
  EXPECT_EQ(chart->getCalendarStart().day(), 1);
  EXPECT_EQ(chart->getCalendarStart().month(), 3);
  EXPECT_EQ(chart->getCalendarStart().year(), 2004);
}

TEST_F(LayoutTest, BlankBarsPutTheCursorOnTheLastRealBar) {
  Security* s = daily();
  auto chart = chartOf({s});
  ChartMdi mdi;
  mdi.blankBars = 5;
  // The chart only points at this local object, which is destroyed before the chart because it was
  // declared later. The pointer is therefore cleared below while both still exist.
  chart->chartMdi = &mdi;
  chart->lastShown = chart->calendarEnd;
  chart->resetCursorDate();
  Date expected = chart->lastShown;
  // Five blank bars at the right end hold no data, so the cursor belongs five periods before the
  // last date shown.
  chart->subPeriods(expected, 5, 0);
  EXPECT_EQ(chart->getCursorDate().value, expected.value);
  chart->chartMdi = nullptr;
  // Outside a window the cursor stays.
  chart->cursorDate = chart->firstShown;
  chart->resetCursorDate();
  EXPECT_EQ(chart->getCursorDate().value, chart->firstShown.value);
}

TEST_F(LayoutTest, TheLabelFontIsMeasuredUpToTwelvePoints) {
  auto chart = chartOf({});
  chart->fitLabelFont(9);
  EXPECT_GT(chart->labelFontHeight, 0);
  // In whole numbers (12 * 96 + 50) / 72 = 1202 / 72 = 16, the pixel height of 12 points at 96
  // dpi. Size 13 is beyond the measured range and yields -1.
  EXPECT_LE(chart->labelFontHeight, (12 * 96 + 50) / 72);
  chart->fitLabelFont(13);
  EXPECT_EQ(chart->labelFontHeight, -1);
}

TEST_F(LayoutTest, TheDeferredMessageBoxAppearsOnlyWhenItsMessageIsProcessed) {
  answer = IDOK;
  auto chart = chartOf({});
  chart->setDeferredMessage("The columns could not be built.", nullptr);
  EXPECT_TRUE(boxes.empty());
  // Posting only queues the message, so no box may exist yet. It appears once settle has run the
  // message loop.
  PostMessage(chart->hwnd(), Chart::kDeferredMessage, 0, 0);
  EXPECT_TRUE(boxes.empty());
  windowstest::settle(host.hwnd());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The columns could not be built.");
  EXPECT_EQ(captions[0], "Learning Mode");
}

TEST_F(LayoutTest, ThePricePaneOfASecurityPrefersTheGivenWindow) {
  Security* s = daily();
  auto chart = chartOf({s});
  GraphWindow* a = chart->addGraph(new Price(s, 0xFF, 0, 1, 0), 1, 0, -1, 1.0f);
  GraphWindow* b = chart->addGraph(new Price(s, 0xFF, 0, 1, 0), 1, 0, -1, 0.5f);
  GraphWindow* c = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.3f);
  EXPECT_EQ(chart->findPricePane(s, nullptr), a);
  EXPECT_EQ(chart->findPricePane(s, b), b);
  // Window c holds no price plot of the security, so the preference is dropped and the first
  // match, a, is returned.
  EXPECT_EQ(chart->findPricePane(s, c), a);
  EXPECT_EQ(chart->findPricePane(nullptr, nullptr), nullptr);
}

}  // namespace

namespace {

TEST_F(LayoutTest, ShowLatestPutsTheViewAtTheCalendarEnd) {
  Security* s = daily();
  auto chart = chartOf({s});
  chart->barsShown = 200;
  // The view starts far back in the records, so showLatest has to move it.
  chart->firstShown = s->recordDate(10);
  chart->showLatest();
  EXPECT_EQ(chart->lastShown.value, chart->getCalendarEnd().value);
  // The bar count is kept and both ends count: with 300 records, for example, the view runs from
  // record 100 to record 299, which is 200 bars.
  EXPECT_EQ(chart->firstShown.value, s->recordDate(s->recordCount - 200).value);
  EXPECT_EQ(chart->getBarsShown(), 200);
  EXPECT_EQ(chart->scrollPos, chart->scrollMax);
  EXPECT_EQ(chart->dateAxis->getFirstDate().value, chart->firstShown.value);
}

TEST_F(LayoutTest, ResizeWindowPanesGivesThePanesSizingFrames) {
  auto chart = chartWithPanes({1.0f, 0.5f});
  EXPECT_EQ(chart->setPanesSizable(1), 1);
  for (Graph* g : chart->getGraphs()) {
    EXPECT_EQ(g->sizable, 1);
    // The window's real style is checked as well, since the sizable flag alone would not show that
    // the frame changed.
    EXPECT_NE(GetWindowLong(g->hwnd(), GWL_STYLE) & WS_THICKFRAME, 0);
  }
  chart->setPanesSizable(0);
  for (Graph* g : chart->getGraphs()) EXPECT_EQ(g->sizable, 0);
}

}  // namespace
