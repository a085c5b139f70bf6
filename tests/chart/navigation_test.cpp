// Moving about a chart: the zoom steps, View All and View Previous, the
// scroll bar, box zoom by dates and stepping by keys, and the panes'
// vertical zoom steps.
#include <gtest/gtest.h>

#include <string>

#include "chart/chartmdi.h"
#include "chart/dateaxis.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "platform/mfcwin/win32_menu.h"
#include "platform/vclwin/vcontrols.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

class NavigationTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    chart = chartOf({daily()});
    plot = new TestPlot(10.0f, 20.0f, 1);
    pane = chart->addGraph(plot, 1, 0, -1, 1.0f);
    chart->move(0, 0, 600, 400);
    windowstest::settle(host.hwnd());
  }
  void TearDown() override {
    if (mdi) mdi->chart = nullptr;
    mdi.reset();
    chart.reset();
    PaneTest::TearDown();
  }
  // A chart window frame without a window, for the frame's commands.
  ChartMdi& frame() {
    if (!mdi) {
      mdi = std::make_unique<ChartMdi>();
      mdi->chart = chart.get();
      mdi->blankBars = 0;
      chart->chartMdi = mdi.get();
      pane->chartMdi = pane->getPane()->chartMdi = mdi.get();
    }
    return *mdi;
  }
  std::unique_ptr<ChartMdi> mdi;
  Date dayAt(int32_t k) {
    Date d = chart->calendarStart;
    chart->addPeriods(d, k, chart->period);
    return d;
  }
  int32_t indexOf(const Date& d) { return chart->periodsBetween(d, chart->calendarStart, chart->period); }
  // A view of bars bars from the index first, with its scroll state.
  void view(int32_t first, int32_t bars) {
    Chart& c = *chart;
    c.firstShown = dayAt(first);
    c.lastShown = dayAt(first + bars - 1);
    c.barsShown = bars;
    c.scrollPos = first;
    c.scrollMax = first + indexOf(c.calendarEnd) - (first + bars - 1);
    c.scrollRatio = c.scrollPos && c.scrollMax ? float(c.scrollPos) / float(c.scrollMax) : 0.0f;
    c.cursorDate = c.lastShown;
    c.updateScrollBar();
    c.passView();
  }
  int32_t last() { return indexOf(chart->calendarEnd); }
  std::unique_ptr<Chart> chart;
  TestPlot* plot = nullptr;
  GraphWindow* pane = nullptr;
};

TEST_F(NavigationTest, ZoomInStepsKeepTheAnchorAndStopAtTenBars) {
  struct Case {
    const char* name;
    int32_t first, bars;  // first -1: at the newest data
    int32_t wantFirstShift, wantBars;
    bool keepsLast;
  } cases[] = {
      {"11 bars at the newest data", -1, 11, 1, 10, true},
      {"11 bars in the middle", 500, 11, 0, 11, true},
      {"10 bars", 500, 10, 0, 10, true},
      {"100 bars at the newest data", -1, 100, 30, 70, true},
      {"100 bars at the oldest data", 0, 100, 0, 70, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t first = c.first < 0 ? last() - c.bars + 1 : c.first;
    view(first, c.bars);
    chart->prevBarsShown = -7;
    const Date before = chart->firstShown, lastBefore = chart->lastShown;
    EXPECT_TRUE(chart->zoomIn());
    EXPECT_EQ(indexOf(chart->firstShown), first + c.wantFirstShift);
    EXPECT_EQ(chart->barsShown, c.wantBars);
    EXPECT_EQ(chart->lastShown.value == lastBefore.value, c.keepsLast);
    // The snapshot is taken, also when nothing changes.
    EXPECT_EQ(chart->prevBarsShown, c.bars);
    EXPECT_EQ(chart->prevFirstShown.value, before.value);
    EXPECT_EQ(chart->scrollPos, indexOf(chart->firstShown));
    EXPECT_EQ(chart->scrollMax, chart->scrollPos + last() - indexOf(chart->lastShown));
    EXPECT_EQ(pane->getBarsShown(), chart->barsShown);
    EXPECT_EQ(pane->getFirstDate().value, chart->firstShown.value);
  }
}

TEST_F(NavigationTest, ZoomOutStepsAndTheWholeCalendar) {
  // 20 bars at the newest data: the step of 6 is raised to 20 and the last
  // date stays.
  view(last() - 19, 20);
  const Date lastBefore = chart->lastShown;
  EXPECT_TRUE(chart->zoomOut());
  EXPECT_EQ(indexOf(chart->firstShown), last() - 39);
  EXPECT_EQ(chart->lastShown.value, lastBefore.value);
  EXPECT_EQ(chart->barsShown, 40);
  // At the oldest data the first date stays.
  view(0, 100);
  EXPECT_TRUE(chart->zoomOut());
  EXPECT_EQ(indexOf(chart->firstShown), 0);
  EXPECT_EQ(chart->barsShown, 130);
  // With the whole calendar in view nothing happens, not even the snapshot.
  view(0, last() + 1);
  chart->prevBarsShown = 77;
  EXPECT_TRUE(chart->zoomOut());
  EXPECT_EQ(chart->barsShown, last() + 1);
  EXPECT_EQ(chart->prevBarsShown, 77);
}

TEST_F(NavigationTest, ViewPreviousTwiceReturnsToTheStart) {
  view(1000, 200);
  chart->zoomIn();
  const Date zoomedFirst = chart->firstShown;
  const int32_t zoomedBars = chart->barsShown;
  EXPECT_TRUE(chart->viewPrevious());
  EXPECT_EQ(indexOf(chart->firstShown), 1000);
  EXPECT_EQ(chart->barsShown, 200);
  EXPECT_EQ(chart->scrollPos, 1000);
  EXPECT_EQ(chart->getScrollBar()->getPos(), 1000);
  EXPECT_EQ(pane->getBarsShown(), 200);
  EXPECT_TRUE(chart->viewPrevious());
  EXPECT_EQ(chart->firstShown.value, zoomedFirst.value);
  EXPECT_EQ(chart->barsShown, zoomedBars);
}

TEST_F(NavigationTest, ShowAllDatesAndViewAllResetTheScrollBar) {
  view(1000, 200);
  float hi = 0.0f, lo = 0.0f;
  pane->getVerticalRange(&hi, &lo);
  EXPECT_TRUE(chart->viewAll(0));
  EXPECT_EQ(chart->firstShown.value, chart->calendarStart.value);
  EXPECT_EQ(chart->lastShown.value, chart->calendarEnd.value);
  EXPECT_EQ(chart->barsShown, last() + 1);
  EXPECT_EQ(chart->scrollPos, 0);
  EXPECT_EQ(chart->scrollMax, 1);
  EXPECT_EQ(chart->getScrollBar()->maximum(), 1);
  // The range before is remembered by the pane and its graph window.
  EXPECT_FLOAT_EQ(pane->previousRangeHigh, hi);
  EXPECT_FLOAT_EQ(pane->getPane()->previousRangeLow, lo);
  EXPECT_EQ(chart->prevBarsShown, 200);
}

TEST_F(NavigationTest, UpdateScrollBarGivesTheBarItsRangeAndSteps) {
  view(1000, 200);
  const VScrollBar* bar = chart->getScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), chart->scrollMax);
  EXPECT_EQ(bar->getPos(), 1000);
  EXPECT_EQ(bar->lineStep(), 13);  // 200 / 15
  EXPECT_EQ(bar->pageStep(), 200);
  view(1000, 10);
  EXPECT_EQ(bar->lineStep(), 1);
}

TEST_F(NavigationTest, APageScrollRefitsThePanesALineStepOnlyShiftsThem) {
  struct Case {
    const char* name;
    int32_t delta;
    bool refits;
  } cases[] = {{"line step", 13, false}, {"line step back", -13, false}, {"half a page", 100, true},
               {"page", 200, true},      {"page back", -200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view(1000, 200);
    pane->setVerticalRange(999.0f, 1.0f);
    chart->scrollTo(1000 + c.delta);
    EXPECT_EQ(indexOf(chart->firstShown), 1000 + c.delta);
    EXPECT_EQ(indexOf(chart->lastShown), 1199 + c.delta);
    EXPECT_EQ(chart->barsShown, 200);
    EXPECT_EQ(pane->getFirstDate().value, chart->firstShown.value);
    float hi = 0.0f, lo = 0.0f;
    pane->getVerticalRange(&hi, &lo);
    EXPECT_EQ(hi == 999.0f, !c.refits) << hi;
    // The graph window's pixels moved with the bars (until a full repaint).
    if (!c.refits) {
      EXPECT_NE(pane->originX, 0);
    }
    EXPECT_FLOAT_EQ(chart->scrollRatio, float(chart->scrollPos) / float(chart->scrollMax));
  }
}

TEST_F(NavigationTest, TheScrollBarDrivesTheView) {
  view(1000, 200);
  VScrollBar* bar = chart->getScrollBar();
  bar->scrolled(SB_LINEDOWN, 0);
  EXPECT_EQ(chart->scrollPos, 1013);
  EXPECT_EQ(indexOf(chart->firstShown), 1013);
  bar->scrolled(SB_PAGEUP, 0);
  EXPECT_EQ(indexOf(chart->firstShown), 813);
}

TEST_F(NavigationTest, BoxZoomByDates) {
  struct Case {
    const char* name;
    int32_t from, to;  // indexes; negative: before the calendar
    int16_t result;
    int32_t wantFirst, wantBars;
  } cases[] = {
      {"under 5 periods", 1000, 1004, 0, 900, 200},
      {"5 periods", 1000, 1005, 1, 1000, 6},
      {"reversed", 1100, 1000, 1, 1000, 101},
      {"before the data", -20, 40, 1, 0, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view(900, 200);
    Date from = c.from < 0 ? chart->calendarStart : dayAt(c.from), to = dayAt(c.to);
    if (c.from < 0) chart->subPeriods(from, -c.from, chart->period);
    float top = 12.0f, bottom = 18.0f;
    EXPECT_EQ(chart->zoomToDates(&from, &top, &to, &bottom, 0), c.result);
    EXPECT_EQ(indexOf(chart->firstShown), c.wantFirst);
    EXPECT_EQ(chart->barsShown, c.wantBars);
    // The snapshot is saved either way: View Previous shows the view before.
    EXPECT_EQ(indexOf(chart->prevFirstShown), 900);
    if (c.result) {
      float hi = 0.0f, lo = 0.0f;
      pane->getVerticalRange(&hi, &lo);
      EXPECT_FLOAT_EQ(hi, 18.0f);
      EXPECT_FLOAT_EQ(lo, 12.0f);
      EXPECT_EQ(chart->scrollPos, c.wantFirst);
    }
  }
}

TEST_F(NavigationTest, BoxZoomKeepsTheCursorInViewOrCentresIt) {
  view(900, 200);
  chart->cursorDate = dayAt(1010);
  Date from = dayAt(1000), to = dayAt(1020);
  float top = 0.25f, bottom = 0.75f;
  ASSERT_EQ(chart->zoomToBox(&from, &top, &to, &bottom, -1), 1);
  EXPECT_EQ(indexOf(chart->cursorDate), 1010);
  chart->cursorDate = dayAt(950);
  from = dayAt(1000);
  to = dayAt(1020);
  ASSERT_EQ(chart->zoomToDates(&from, &top, &to, &bottom, 1), 1);
  EXPECT_EQ(indexOf(chart->cursorDate), 1000 + 21 / 2);
}

TEST_F(NavigationTest, ZoomToBoxZoomsEveryPaneToTheFractions) {
  view(900, 200);
  pane->setVerticalRange(200.0f, 100.0f);
  Date from = dayAt(1000), to = dayAt(1020);
  float top = 0.75f, bottom = 0.25f;  // ordered by the chart
  ASSERT_EQ(chart->zoomToBox(&from, &top, &to, &bottom, 0), 1);
  float hi = 0.0f, lo = 0.0f;
  pane->getVerticalRange(&hi, &lo);
  EXPECT_FLOAT_EQ(hi, 175.0f);
  EXPECT_FLOAT_EQ(lo, 125.0f);
}

TEST_F(NavigationTest, SteppingTheCursorAndTheView) {
  // At either end of the calendar nothing moves.
  view(0, 100);
  chart->cursorDate = chart->calendarStart;
  EXPECT_EQ(chart->stepBack(), 0);
  view(last() - 99, 100);
  chart->cursorDate = chart->calendarEnd;
  EXPECT_EQ(chart->stepForward(), 0);
  // Without a data window a step scrolls the view by the step.
  view(1000, 100);
  chart->cursorDate = dayAt(1050);
  EXPECT_EQ(chart->stepForward(), 1);
  EXPECT_EQ(indexOf(chart->firstShown), 1001);
  EXPECT_EQ(indexOf(chart->cursorDate), 1051);
  EXPECT_EQ(chart->pageBack(), 1);
  EXPECT_EQ(indexOf(chart->firstShown), 991);
  // Ten periods back near the start stop at position 0.
  view(4, 100);
  chart->cursorDate = dayAt(6);
  EXPECT_EQ(chart->pageBack(), 1);
  EXPECT_EQ(chart->scrollPos, 0);
  EXPECT_EQ(indexOf(chart->firstShown), 0);
  EXPECT_EQ(indexOf(chart->cursorDate), 0);
  // A scroll lock refuses a step that would scroll.
  view(1000, 100);
  chart->scrollLockCount = 1;
  EXPECT_EQ(chart->stepForward(), 0);
  EXPECT_EQ(indexOf(chart->firstShown), 1000);
  chart->scrollLockCount = 0;
}

TEST_F(NavigationTest, WithADataWindowAStepInsideTheViewMovesOnlyTheCursor) {
  chart->dataWindow = new ChartWindow(0.0f, 0.0f, 0.1f, 1.0f, chart.get());
  view(1000, 100);
  chart->cursorDate = dayAt(1050);
  EXPECT_EQ(chart->stepBack(), 1);
  EXPECT_EQ(indexOf(chart->cursorDate), 1049);
  EXPECT_EQ(indexOf(chart->firstShown), 1000);
  EXPECT_EQ(chart->pageForward(), 1);
  EXPECT_EQ(indexOf(chart->cursorDate), 1059);
  // Past the edge the view scrolls by the step.
  chart->cursorDate = dayAt(1000);
  EXPECT_EQ(chart->stepBack(), 1);
  EXPECT_EQ(indexOf(chart->firstShown), 999);
  EXPECT_EQ(indexOf(chart->cursorDate), 999);
}

TEST_F(NavigationTest, UnlockScrollEnablesTheBarAtZero) {
  chart->scrollLockCount = 2;
  EXPECT_EQ(chart->unlockScroll(), 2);
  EXPECT_FALSE(chart->getScrollBar()->isEnabled());
  EXPECT_EQ(chart->unlockScroll(), 1);
  EXPECT_TRUE(chart->getScrollBar()->isEnabled());
}

TEST_F(NavigationTest, PaneZoomStepsRememberTheRangeTheyReplaced) {
  Graph* g = pane->getPane();
  pane->setVerticalRange(200.0f, 100.0f);
  g->zoomPaneBand(0.25f, 0.75f);
  float hi = 0.0f, lo = 0.0f;
  pane->getVerticalRange(&hi, &lo);
  EXPECT_FLOAT_EQ(hi, 175.0f);
  EXPECT_FLOAT_EQ(lo, 125.0f);
  EXPECT_FLOAT_EQ(g->previousRangeHigh, 200.0f);
  EXPECT_FLOAT_EQ(pane->previousRangeLow, 100.0f);
  // Twice restored is the zoomed range again.
  g->restorePaneRange();
  pane->getVerticalRange(&hi, &lo);
  EXPECT_FLOAT_EQ(hi, 200.0f);
  g->restorePaneRange();
  pane->getVerticalRange(&hi, &lo);
  EXPECT_FLOAT_EQ(hi, 175.0f);
  EXPECT_FLOAT_EQ(lo, 125.0f);
  // zoomPaneRange sorts, setPaneRange keeps the order given.
  g->zoomPaneRange(3.0f, 9.0f);
  pane->getVerticalRange(&hi, &lo);
  EXPECT_FLOAT_EQ(hi, 9.0f);
  EXPECT_FLOAT_EQ(lo, 3.0f);
  // On a window that is not a pane nothing changes.
  pane->zoomPaneRange(50.0f, 60.0f);
  pane->getVerticalRange(&hi, &lo);
  EXPECT_FLOAT_EQ(hi, 9.0f);
  // resetPaneRanges refits from the plots.
  g->resetPaneRanges();
  pane->getVerticalRange(&hi, &lo);
  EXPECT_NE(hi, 9.0f);
}

TEST_F(NavigationTest, UnderAHoldNewBarsKeepTheBlankPeriodsAtTheRight) {
  ChartMdi& f = frame();
  f.blankBars = 5;
  // The last five calendar periods are blank; three of them are in view.
  view(last() - 99 - 2, 100);
  EXPECT_EQ(chart->freeRightMargin(), 3);
  EXPECT_TRUE(chart->beginScrollHold());
  EXPECT_TRUE(chart->beginScrollHold());
  EXPECT_TRUE(chart->isScrollHeld());
  // Four bars arrive while the view is kept.
  chart->addPeriods(chart->calendarEnd, 4, chart->period);
  chart->calendarPeriods += 4;
  chart->scrollMax += 4;
  chart->endScrollHold();
  EXPECT_TRUE(chart->isScrollHeld());
  EXPECT_EQ(chart->freeRightMargin(), -1);  // nothing moves until the last hold ends
  chart->endScrollHold();
  EXPECT_FALSE(chart->isScrollHeld());
  EXPECT_EQ(chart->freeRightMargin(), 3);
  EXPECT_EQ(chart->barsShown, 100);
  // Without the last real bar in view the view stays.
  view(1000, 100);
  chart->beginScrollHold();
  chart->scrollMax += 4;
  chart->endScrollHold();
  EXPECT_EQ(indexOf(chart->firstShown), 1000);
}

// A chart window that counts the focus moves asked of it.
class FocusProbe : public ChartWindow {
 public:
  using ChartWindow::ChartWindow;
  bool prevFocus() override {
    ++back;
    return true;
  }
  bool nextFocus() override {
    ++on;
    return true;
  }
  int back = 0, on = 0;
};

TEST_F(NavigationTest, TheKeyTableOfTheChartWindows) {
  ChartMdi& f = frame();
  view(1000, 100);
  chart->cursorDate = dayAt(1000);
  Graph* g = pane->getPane();
  struct Case {
    const char* name;
    int code;
    char ch;
    bool used;
  } cases[] = {
      {"Ctrl+Left: ten periods back", 0x2025, 0, true},
      {"Left: one back", 0x25, 0, true},
      {"9: View All", 0x39, '9', true},
      {"9 again: back", 0x39, '9', true},
      {"A", 0x41, 'a', false},
      {"F5", 0x74, 0, false},
      {"Shift+Left", 0x4025, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(g->key(c.code, c.ch), c.used);
  }
  EXPECT_EQ(indexOf(chart->firstShown), 989);
  EXPECT_EQ(indexOf(chart->cursorDate), 989);
  EXPECT_EQ(f.isViewAllShown(), 0);
  EXPECT_EQ(chart->barsShown, 100);
  // Up zooms in, Down out (in the middle of the data both sides of the
  // step are truncated).
  EXPECT_TRUE(g->key(0x26, 0));
  EXPECT_EQ(chart->barsShown, 71);
  EXPECT_TRUE(g->key(0x28, 0));
  EXPECT_GE(chart->barsShown, 91);
  EXPECT_LE(chart->barsShown, 92);
  // Tab moves the focus on, Shift+Tab back, also without a frame.
  FocusProbe probe(0.0f, 0.0f, 0.1f, 0.1f, chart.get());
  EXPECT_TRUE(probe.key(0x4009, 9));
  EXPECT_TRUE(probe.key(0x09, 9));
  EXPECT_EQ(probe.back, 1);
  EXPECT_EQ(probe.on, 1);
  // Without a frame the view keys go on to the frame's accelerators.
  EXPECT_FALSE(probe.key(0x25, 0));
}

TEST_F(NavigationTest, TheContextMenuFollowsTheSelection) {
  std::vector<std::string> firstItems;
  platform::ScopedModalResponder menus([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::PopupMenu) return 0;
    char text[64] = {};
    GetMenuString(static_cast<HMENU>(r.object), 0, text, sizeof text, MF_BYPOSITION);
    firstItems.push_back(text);
    return 0;
  });
  auto* label = new LabelStudy;
  pane->insertPlot(label);
  struct Case {
    const char* name;
    VObject* selection;
    const char* firstItem;
  } cases[] = {{"nothing", nullptr, "&Moving Averages..."},
               {"a plot", plot, "Plot St&yle"},
               {"a text label", label, "Font..."},
               {"a pane", pane, "&Moving Averages..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chart->selection = c.selection;
    firstItems.clear();
    EXPECT_TRUE(pane->rmouseDn(10, 10));
    ASSERT_EQ(firstItems.size(), 1u);
    EXPECT_EQ(firstItems[0], c.firstItem);
  }
  // Not while a left press is recorded.
  chart->selection = nullptr;
  firstItems.clear();
  pane->pressed = 1;
  EXPECT_FALSE(pane->ChartWindow::rmouseDn(10, 10));
  pane->rmouseDn(10, 10);  // the pane's own: a right press during a drag
  EXPECT_TRUE(firstItems.empty());
  pane->rmouseUp(10, 10);
  pane->mouseUp(10, 10);
  EXPECT_EQ(pane->pressed, 0);
}

TEST_F(NavigationTest, TemporaryMarksDrawnTwiceLeaveThePaneAsItWas) {
  pane->move(0, 0, 300, 200);
  windowstest::settle(host.hwnd());
  const zevtest::Picture before = zevtest::saveWindowPicture(pane->hwnd(), "navigation-marks-before");
  ASSERT_FALSE(before.empty()) << before.error;
  chart->mode = 0x1 | 0x2;  // block zoom with cross hairs
  // The rubber band, once: a dotted black frame in the not-xor rule.
  pane->toggleBand(20, 30, 120, 90, 0);
  const zevtest::Picture band = zevtest::saveWindowPicture(pane->hwnd(), "navigation-band");
  int changed = 0;
  for (int x = 20; x <= 120; ++x)
    if (band.at(x, 30) != before.at(x, 30)) ++changed;
  EXPECT_GT(changed, 30);  // a dotted line along the band's top
  EXPECT_EQ(band.at(60, 60), before.at(60, 60));
  pane->toggleBand(20, 30, 120, 90, 1);
  // The selection marks twice, and the cross hairs drawn and erased.
  pane->setSelected(1, 1, 1, 0);
  pane->setSelected(0, 0, 0, 0);
  POINT p{150, 100};
  ClientToScreen(pane->hwnd(), &p);
  pane->drawCrosshair(p.x, p.y);
  pane->eraseCrosshair(0);
  const zevtest::Picture after = zevtest::saveWindowPicture(pane->hwnd(), "navigation-marks-after");
  EXPECT_EQ(after.pixels, before.pixels);
}

TEST_F(NavigationTest, SetSelectedTwiceDrawsTheMarksOnce) {
  pane->move(0, 0, 300, 200);
  windowstest::settle(host.hwnd());
  const zevtest::Picture before = zevtest::saveWindowPicture(pane->hwnd(), "navigation-select-before");
  pane->setSelected(1, 1, 1, 0);
  pane->setSelected(1, 1, 1, 0);
  const zevtest::Picture once = zevtest::saveWindowPicture(pane->hwnd(), "navigation-select-once");
  // The first mark at (L, T + 1) of the client rectangle inset by 2.
  EXPECT_NE(once.at(4, 5), before.at(4, 5));
  pane->setSelected(0, 0, 0, 0);
  const zevtest::Picture off = zevtest::saveWindowPicture(pane->hwnd(), "navigation-select-off");
  EXPECT_EQ(off.pixels, before.pixels);
}

TEST_F(NavigationTest, ADateZoomBandIsFittedToThePlotsOverItsDates) {
  pane->move(0, 0, 300, 200);
  view(1000, 100);
  pane->recomputeVerticalRange(0, true);
  windowstest::settle(host.hwnd());
  chart->mode = 0x40;
  pane->toggleBand(120, 10, 40, 20, 0);
  EXPECT_EQ(pane->markRect.x(), 40);
  EXPECT_EQ(pane->markRect.width(), 80);
  // From the row of the highest to the row of the lowest value in view.
  int32_t x = 0, top = 0, bottom = 0;
  pane->toPixel(chart->firstShown, 20.0f, x, top, nullptr);
  pane->toPixel(chart->firstShown, 10.0f, x, bottom, nullptr);
  EXPECT_EQ(pane->markRect.y(), top);
  EXPECT_EQ(pane->markRect.height(), bottom - top);
  // keepLast draws the same rectangle again, whatever the points.
  pane->toggleBand(10, 10, 20, 20, 1);
  EXPECT_EQ(pane->markRect.x(), 40);
}

TEST_F(NavigationTest, ACrosshairPointOutsideBothWaysIsForgotten) {
  pane->move(0, 0, 300, 200);
  windowstest::settle(host.hwnd());
  chart->mode = 0x2;
  struct Case {
    const char* name;
    int x, y;
    bool forgotten;
  } cases[] = {{"inside", 100, 100, false},
               {"outside to the right only", 400, 100, false},
               {"outside below only", 100, 400, false},
               {"outside both ways", 400, 400, true},
               {"left and above", -5, -5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT p{c.x, c.y};
    ClientToScreen(pane->hwnd(), &p);
    pane->crosshairX = p.x;
    pane->crosshairY = p.y;
    EXPECT_EQ(pane->eraseCrosshair(0), 1);
    EXPECT_EQ(pane->crosshairX == -1, c.forgotten);
    if (!c.forgotten) pane->eraseCrosshair(0);  // removed again
  }
}

TEST_F(NavigationTest, ALineStepShowsWhatAFullRepaintShows) {
  auto* close = new Price(chart->getPrimarySecurity(), RGB(0, 255, 0), 0, 1, RGB(255, 0, 255));
  close->style = 6;
  pane->insertPlot(close);
  view(1000, 200);
  pane->recomputeVerticalRange(0, true);
  windowstest::settle(host.hwnd());
  // Painted again once the date axis has its marks for this view.
  pane->setFullRepaint(1);
  pane->invalidateAll();
  windowstest::settle(host.hwnd());
  chart->scrollTo(1000 + chart->scrollLineStep);
  windowstest::settle(host.hwnd());
  const zevtest::Picture stepped = zevtest::saveWindowPicture(pane->hwnd(), "navigation-line-step");
  ASSERT_FALSE(stepped.empty()) << stepped.error;
  pane->setFullRepaint(1);
  pane->invalidateAll();
  windowstest::settle(host.hwnd());
  const zevtest::Picture whole = zevtest::saveWindowPicture(pane->hwnd(), "navigation-line-step-repainted");
  ASSERT_EQ(whole.pixels.size(), stepped.pixels.size());
  // The close line is where a full repaint puts it (the dotted grids may
  // differ in the phase of their dots: the shift keeps the old phase; and
  // a rounding pixel here and there where the shifted origin truncates).
  const COLORREF line = RGB(0, 255, 0);
  int differing = 0;
  for (size_t i = 0; i < whole.pixels.size(); ++i)
    if ((whole.pixels[i] == line) != (stepped.pixels[i] == line)) ++differing;
  EXPECT_LT(differing, whole.count(line) / 10);
  EXPECT_GT(whole.count(RGB(0, 255, 0)), whole.width / 2);
}

TEST_F(NavigationTest, WhileTheFrameIsSizedTheCrosshairIsNeitherKeptNorDrawn) {
  ChartMdi& f = frame();
  chart->mode = 0x2;
  pane->crosshairX = pane->crosshairY = -1;
  f.resizing = 1;
  EXPECT_EQ(pane->drawCrosshair(40, 40), 1);
  EXPECT_EQ(pane->crosshairX, -1);
  f.resizing = 0;
  EXPECT_EQ(pane->drawCrosshair(40, 40), 1);
  EXPECT_EQ(pane->crosshairX, 40);
  pane->eraseCrosshair(0);
}

}  // namespace
