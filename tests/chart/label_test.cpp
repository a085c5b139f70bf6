// Caption and title labels: the title's shortening and dates, the loading
// indicator on the injected clock, the caption's plot list, the record.
#include <gtest/gtest.h>

#include <string>

#include "chart/label.h"
#include "chart/plot_kit.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vtimer.h"
#include "platform/win32/clock.h"

namespace {

using namespace charttest;

// Most tests here build a chart, take its title label, draw it onto a recording port and then read
// back what that draw settled on. Text, icon and given-up dates are results of drawing, so a test
// must draw again after each change before it looks.
class LabelTest : public PaneTest {
 protected:
  // The check here is an EXPECT because a function returning a value cannot use ASSERT. Callers
  // therefore test the pointer again with ASSERT before they use it.
  Label* titleOf(Chart& chart) {
    auto* title = dynamic_cast<Label*>(chart.titleLabel);
    EXPECT_NE(title, nullptr);
    return title;
  }
  static void draw(Label* label, int w, int h = 20) {
    recordDrawing([&](VPort& port, VRectangle& area) { label->drawContents(port, area); }, w, h);
  }
  // Builds one bar per weekday from firstDay(). A count of 0 skips the loop and leaves a security
  // without records, which the no-data test relies on.
  Security* named(const char* symbol, const char* name, int records) {
    auto* s = new Security;
    s->symbol = symbol;
    s->name = name;
    s->storedPeriod = s->period = MASK_WEEKDAYS;
    Date d{firstDay()};
    for (int i = 0; i < records; ++i) {
      append(*s, record(d.value, 10.0f + float(i), 11.0f + float(i), 9.0f, 10.0f, 100));
      d.addPeriodUnits(1, MASK_WEEKDAYS);
    }
    return keep(s);
  }
};

TEST_F(LabelTest, ATitleWhoseSymbolIsTheNameDropsTheSymbol) {
  struct Case {
    const char* symbol;
    const char* name;
    bool prefixed;
  } cases[] = {{"ACME", "ACME", false}, {"", "Acme", false}, {"ACM", "Acme Corp", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto chart = chartOf({named(c.symbol, c.name, 30)});
    Label* title = titleOf(*chart);
    ASSERT_NE(title, nullptr);
    // With both dates off and 1200 units of width, neither dates nor shortening should disturb the
    // text, so only the symbol rule is tested.
    title->showFirstDate = title->showLastDate = 0;
    draw(title, 1200);
    const std::string shown = title->shownTitle();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. For the empty symbol the prefix looked for is "()  ", which must not appear.
    EXPECT_EQ(shown.rfind("(" + std::string(c.symbol) + ")  ", 0) == 0, c.prefixed) << shown;
    EXPECT_NE(shown.find(c.name), std::string::npos) << shown;
  }
}

TEST_F(LabelTest, ANarrowTitleGivesUpTheFirstDateBeforeTheLastAndCountsTheIcon) {
  auto chart = chartOf({named("ACM", "Acme Corp", 30)});
  Label* title = titleOf(*chart);
  ASSERT_NE(title, nullptr);
  const VString plain = title->getText();
  std::string marked = plain.gets();
  // A trailing character 1 in the text stands for the live icon; the check on shownIcon below
  // confirms that it is drawn as one.
  marked += '\1';
  bool firstOnly = false, both = false, iconCounts = false;
  for (int w = 1200; w >= 120; w -= 4) {
    // The previous round left the marked text and perhaps dropped dates behind, so text and dates
    // are set afresh for every width.
    title->setText(plain);
    title->setFirstDate(chart->firstShown);
    title->setLastDate(chart->lastShown);
    draw(title, w);
    const bool first = title->firstDateGivenUp(), last = title->lastDateGivenUp();
    // The last date may go only after the first has gone. The two flags after it prove that the
    // sweep really met both stages, as otherwise this check could pass without testing anything.
    EXPECT_FALSE(last && !first) << w;
    if (first && !last) firstOnly = true;
    if (first && last) both = true;
    title->setText(VString(marked.c_str()));
    draw(title, w);
    // The width is the same as in the draw before and only the mark was added. If the first date
    // fitted then and is given up now, the icon's own width was counted.
    if (!first && title->firstDateGivenUp()) {
      iconCounts = true;
      EXPECT_EQ(title->shownIcon(), Label::kLiveIcon);
    }
  }
  EXPECT_TRUE(firstOnly);
  EXPECT_TRUE(both);
  EXPECT_TRUE(iconCounts);
}

TEST_F(LabelTest, WithBothDatesShownTheTextIsCentredAndStaysSo) {
  auto chart = chartOf({named("ACM", "Acme Corp", 30)});
  Label label(0.0f, 0.0f, 0.0f, 0.0f, &host, chart.get(), nullptr, 0, 0, 0xFFFFFF, "Short", "", 0, 1, 0, 10, nullptr);
  label.setFirstDate(chart->firstShown);
  label.setLastDate(chart->lastShown);
  draw(&label, 800);
  EXPECT_EQ(label.alignment, 1);
  // The text stands in the middle between the dates.
  EXPECT_GT(label.shownTitleX(), 250);
  EXPECT_LT(label.shownTitleX(), 450);
  // A second draw without dates shows that drawing leaves the alignment as it was, whether or not
  // dates are shown.
  label.showFirstDate = label.showLastDate = 0;
  draw(&label, 800);
  EXPECT_EQ(label.alignment, 1);
}

TEST_F(LabelTest, ASecurityWithoutRecordsShowsNoDataAndPaintingOffTheSymbolAlone) {
  auto chart = chartOf({named("NOD", "Nothing", 0)});
  Label* title = titleOf(*chart);
  ASSERT_NE(title, nullptr);
  title->setFirstDate(chart->firstShown);
  draw(title, 600);
  EXPECT_EQ(title->shownTitle(), "NOD [NO DATA]");
  EXPECT_EQ(title->showFirstDate, 0);
  auto loaded = chartOf({named("ACM", "Acme Corp", 30)});
  Label* other = titleOf(*loaded);
  // Painting is off only for the draw itself. The text read afterwards is still the one which that
  // draw settled on.
  loaded->paintingEnabled = 0;
  draw(other, 600);
  loaded->paintingEnabled = 1;
  EXPECT_EQ(other->shownTitle(), "ACM");
}

TEST_F(LabelTest, TheLoadingIndicatorBlinksThenShowsFinishedForOneSecond) {
  // The clock is declared before the chart, so it is destroyed after it and the label's timer
  // never outlives its time source.
  platform::ManualClock clock(1000);
  platform::ScopedClock use(clock);
  auto chart = chartOf({named("ACM", "Acme Corp", 30)});
  Label* title = titleOf(*chart);
  ASSERT_NE(title, nullptr);
  title->setLoading(0);  // no timer: nothing
  EXPECT_EQ(title->getBlinkTimer(), nullptr);
  EXPECT_EQ(title->finishing, 0);
  chart->setLoadingIndicator(true);
  auto shown = [&] {
    draw(title, 600);
    return title->shownTitle();
  };
  const std::string caption = shown();
  // The text flips once every 1000 ms: the caption at 1000, "Loading..." at 2000, the caption at
  // 3000 and "Loading..." at 4000.
  clock.advance(1000);
  EXPECT_EQ(shown(), "Loading...");
  clock.advance(1000);
  EXPECT_EQ(shown(), caption);
  clock.advance(1000);
  EXPECT_EQ(shown(), "Loading...");
  // Loading ends at 4000, so "Finished" must still stand at 4999 and give way to the caption at
  // 5000.
  chart->setLoadingIndicator(false);
  EXPECT_EQ(shown(), "Finished");
  clock.advance(999);
  EXPECT_EQ(shown(), "Finished");
  clock.advance(1);
  EXPECT_EQ(shown(), caption);
  clock.advance(5000);
  EXPECT_EQ(shown(), caption);
  EXPECT_FALSE(title->getBlinkTimer()->isActive());
}

TEST_F(LabelTest, LoadingAgainDuringTheFinishedSecondKeepsBlinking) {
  platform::ManualClock clock(1000);
  platform::ScopedClock use(clock);
  auto chart = chartOf({named("ACM", "Acme Corp", 30)});
  Label* title = titleOf(*chart);
  ASSERT_NE(title, nullptr);
  title->setLoading(1);
  // This stops at 2500, between two blinks. Loading then ends and starts again with no time
  // passing, so a leftover finishing state would stop the indicator at the next tick.
  clock.advance(1500);
  title->setLoading(0);
  ASSERT_EQ(title->finishing, 1);
  title->setLoading(1);
  EXPECT_EQ(title->finishing, 0);
  clock.advance(1000);
  // Still loading: the indicator goes on.
  EXPECT_EQ(title->blinkOn, 1);
  EXPECT_TRUE(title->getBlinkTimer()->isActive());
  clock.advance(1000);
  EXPECT_EQ(title->blinkOn, 0);
  EXPECT_TRUE(title->getBlinkTimer()->isActive());
}

TEST_F(LabelTest, ACaptionListsItsPlotsInLowerCaseWithoutTrendLines) {
  auto chart = chartOf({});
  auto* plot = new TestPlot(1.0f, 2.0f);
  plot->name = "Close Line";
  GraphWindow* g = chart->addGraph(plot, 1, 0, -1, -1.0f);
  auto* trend = new TestTrend(1.0f, 2.0f);
  trend->name = "Trend";
  g->insertPlot(trend);
  auto* caption = dynamic_cast<Label*>(g->getPane()->getLabel());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->getSource(), g);
  draw(caption, 600);
  EXPECT_EQ(caption->shownTitle(), "close line  ");
  // Without plots: the text of its own.
  g->removePlot(trend);
  g->removePlot(plot);
  draw(caption, 600);
  EXPECT_EQ(caption->shownTitle(), "No plots");
  // The plots are freed by the test once they are out of the graph window and the caption has been
  // drawn for the last time.
  trend->free();
  plot->free();
}

TEST_F(LabelTest, AVersionOneRecordReadsOldDateValues) {
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ChartWindow part;
  out << int32_t(1);
  part.putTo(out);
  // A record is a plain run of values without names, so this order must match what getFrom reads.
  // The single 2 is the value expected back as the alignment.
  out << int32_t(0) << int32_t(0) << int32_t(-1) << int32_t(0) << int32_t(2) << int32_t(1) << int32_t(10);
  out << int32_t(0) << int32_t(0);  // the two dates as old values
  out << int32_t(1) << int32_t(1);
  ASSERT_TRUE(out.close());
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
  Label back;
  // Both dates start out non-zero, so the zeros expected below can only come from reading the
  // record.
  back.firstShown.value = back.lastShown.value = 12345;
  back.getFrom(in);
  EXPECT_EQ(back.firstShown.value, 0u);
  EXPECT_EQ(back.lastShown.value, 0u);
  EXPECT_EQ(back.alignment, 2);
  EXPECT_EQ(back.showFirstDate, 1);
  // Version 2 round-trips its dates.
  Label a;
  a.firstShown = Date(firstDay());
  a.showLastDate = 1;
  Label b;
  ASSERT_TRUE(readBack(a, b));
  EXPECT_EQ(b.firstShown.value, a.firstShown.value);
  EXPECT_EQ(b.showLastDate, 1);
}

}  // namespace

namespace {

TEST_F(LabelTest, EditingInPlaceTakesTheTypedTextOnEnter) {
  auto chart = chartOf({named("ACM", "Acme Corp", 30)});
  Label* title = titleOf(*chart);
  ASSERT_NE(title, nullptr);
  chart->move(0, 0, 600, 400);
  // A non-zero tool is set beforehand so that the reset to 0 at the end can be seen.
  chart->drawingTool = 7;
  EXPECT_EQ(title->beginEdit(), 1);
  VEditLine* editor = title->getEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->getParent(), title);
  EXPECT_EQ(std::string(editor->getText().gets()), std::string(title->getText()));
  RECT e{0, 0, 0, 0}, c{0, 0, 0, 0};
  editor->getRel(e);
  title->getClientRel(c);
  EXPECT_EQ(e.right - e.left, c.right - c.left + 1);
  editor->putText("My own title");
  // SendMessage returns only after the key has been handled, so the edit is over by the next line
  // and the editor pointer must not be used again.
  SendMessage(editor->hwnd(), WM_CHAR, '\r', 0);
  EXPECT_EQ(title->getEditor(), nullptr);
  EXPECT_EQ(std::string(title->getText()), "My own title");
  EXPECT_EQ(chart->drawingTool, 0);
}

}  // namespace
