// Ticker rows by hand: where items enter and leave, when the title and the
// status item come back, the step with the mouse over the control, the
// heights, and how row counts follow a resize and the headline flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/ticker/ticker_env.h"

using namespace tickertest;

namespace {

// Drives TickerRows without a window or a timer. An item's x is relative to the scroll offset, so
// its place on the screen is x + offset; a test moves the offset and calls place, which takes in
// and lets go of items.
class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    style.build(fonts.normal, fonts.bold, kBack, kFore, kGain, kLoss, nullptr);
    dc = CreateCompatibleDC(nullptr);
    title.setText(995, "Brevant Ticker", nullptr);
    status.setText(210, "On-Line ", nullptr);
  }
  void TearDown() override {
    DeleteDC(dc);
    style.discard();
  }
  // The fixture's vector owns the quotes and the rows get plain pointers. Each quote is allocated
  // on its own, so those pointers stay good when the vector grows. Quote i is up by i over its
  // previous close of 10, and the first is unchanged.
  void addQuotes(int n) {
    for (int i = 0; i < n; ++i) {
      auto q = std::make_unique<ZEV_TickerSec>();
      quote(*q, ("S" + std::to_string(i)).c_str(), 10 + i, 10);
      rows.waiting(TickerRows::kQuotes).push_back(q.get());
      quotes.push_back(std::move(q));
    }
  }
  // Moves first and places second, so entering and leaving are judged at the new offset.
  void tick(bool mouseOver = false) {
    rows.offset += rows.step(mouseOver);
    rows.place(TickerDrawInfo{dc, RECT{0, 0, width, 40}}, style, width);
  }
  static bool onRow1(TickerRows& in, const ZEV_TickerItem* item) {
    const auto& r = in.row(TickerRows::kQuotes, 1);
    return std::find(r.begin(), r.end(), item) != r.end();
  }

  Fonts fonts;
  TickerDrawStyle style;
  HDC dc = nullptr;
  ZEV_TickerString title, status;
  // Declared after title and status, whose addresses it takes: members are destroyed in reverse
  // order, so both outlive the rows.
  TickerRows rows{&title, &status};
  std::vector<std::unique_ptr<ZEV_TickerSec>> quotes;
  int width = 400;
};

TEST_F(Rows, ItemsEnterAtTheLeadingEdgeAndQuotesReturnToTheirQueue) {
  struct Case {
    bool reverse;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.reverse ? "reverse" : "forward");
    TickerRows r{&title, &status};
    // Both items are shared by the two passes. Without this reset the second pass would start with
    // the places left by the first, and the title would not count as new.
    title.x = status.x = 32768;
    r.reverse = c.reverse;
    r.offset = width;
    ZEV_TickerSec a;
    quote(a, "AA", 1, 1);
    r.waiting(TickerRows::kQuotes).push_back(&a);
    r.place(TickerDrawInfo{dc, RECT{0, 0, width, 40}}, style, width);
    ASSERT_EQ(r.row(0, 1).size(), 1u) << "one item until it has made room";
    ZEV_TickerItem* first = r.row(0, 1).front();
    EXPECT_EQ(first, &title) << "a new title is placed at once";
    // Forward, the offset is 400 and the title gets x 0. In reverse it gets x = -400 - its width,
    // so that its right end is at 0.
    if (!c.reverse) EXPECT_EQ(first->x + r.offset, width) << "its box begins at the right border";
    else EXPECT_EQ(first->x + r.offset + first->width, 0) << "its box ends at the left border";
    EXPECT_EQ(first->y, style.metrics.tmExternalLeading);
    // Scroll until the quote has crossed the screen and left.
    const int step = c.reverse ? 3 : -3;
    bool entered = false, requeued = false;
    // At 3 pixels a step this allows 6000 pixels of scrolling. The quote first has to wait until
    // the title has made room, and then cross the 400 pixels.
    for (int i = 0; i < 2000 && !requeued; ++i) {
      r.offset += step;
      r.place(TickerDrawInfo{dc, RECT{0, 0, width, 40}}, style, width);
      const auto& row = r.row(0, 1);
      if (std::find(row.begin(), row.end(), &a) != row.end()) {
        // Checked just once, in the step where the quote appears: place puts it exactly on the
        // border, whatever gap the last step left in front of it.
        if (!entered) {
          if (!c.reverse) EXPECT_EQ(a.x + r.offset, width);
          else EXPECT_EQ(a.x + r.offset + a.width, 0);
        }
        entered = true;
      } else if (entered) {
        requeued = r.waiting(0).size() == 1 && r.waiting(0).front() == &a;
        // It left only once fully out.
        if (!c.reverse) {
          // The quote keeps its last x after leaving, so its right end can still be worked out. It
          // must be below 0 now and not have been a step earlier: with a step of -3, an end at -1
          // was at 2 before.
          EXPECT_LT(a.x + a.width + r.offset, 0);
          EXPECT_GE(a.x + a.width + r.offset - step, 0);
        }
      }
    }
    EXPECT_TRUE(requeued) << "a quote that left goes back to the queue";
    // Takes the quote out of the row and then out of the queue, so that r holds no pointer to a,
    // which is destroyed before r.
    r.rearrange(0, 0);
    r.waiting(0).clear();
  }
}

TEST_F(Rows, TheTitleComesBackAfterAboutFourWidthsAndTheStatusAfterTwoOrFourButNeverUnder512) {
  struct Case {
    int width;
    bool connected;
    int statusGap;  // scrolled distance past its entry before it may return
  };
  // The gap is one width plus the larger of 512 and two widths off-line or four connected. At
  // width 400 that gives 1200 and 2000; at width 100, both 200 and 400 are below 512, so both
  // cases give 612.
  const Case cases[] = {{400, false, 400 + std::max(800, 512)},
                        {400, true, 400 + std::max(1600, 512)},
                        {100, false, 100 + 512},
                        {100, true, 100 + 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.connected ? " connected" : " off-line"));
    TickerRows r{&title, &status};
    title.x = status.x = 32768;
    width = c.width;
    r.connected = c.connected;
    std::vector<std::unique_ptr<ZEV_TickerSec>> mine;
    // The quotes go round through the queue and keep the row supplied while the title and the
    // status item are away.
    for (int i = 0; i < 3; ++i) {
      mine.push_back(std::make_unique<ZEV_TickerSec>());
      quote(*mine.back(), "AB", 1, 1);
      r.waiting(0).push_back(mine.back().get());
    }
    r.offset = width;
    const TickerDrawInfo info{dc, RECT{0, 0, width, 40}};
    r.place(info, style, width);
    const int titleEntry = r.offset, titleWidth = title.width;
    int statusEntry = 0, titleBack = 0, statusBack = 0;
    bool statusIn = false;
    // A 0 in titleBack or statusBack means not seen yet. A real return cannot be 0, since the
    // offset has moved by at least 2 by then.
    for (int i = 0; i < 20000 && !(titleBack && statusBack); ++i) {
      // Taken before the move: a return is an item that was off the row before this step and is on
      // it after.
      const bool titleWas = onRow1(r, &title), statusWas = onRow1(r, &status);
      r.offset -= 2;
      r.place(info, style, width);
      if (!statusIn && onRow1(r, &status)) {
        statusIn = true;
        // The status item comes in some time after the title, so its distance is counted from its
        // own entry. The offset falls while scrolling forward, so entry less current offset is the
        // distance in pixels.
        statusEntry = r.offset;
      } else if (statusIn && !statusWas && onRow1(r, &status) && !statusBack) {
        statusBack = statusEntry - r.offset;
      }
      if (!titleWas && onRow1(r, &title) && !titleBack) titleBack = titleEntry - r.offset;
    }
    (void)titleWidth;
    // At width 400 with a narrower title this is 400 + 1600 = 2000. At width 100 a title wider
    // than the window sets the distance instead.
    const int titleGap = width + 4 * std::max(title.width, width);
    EXPECT_GT(titleBack, titleGap) << "not before four widths past its exit";
    // An item that is due still waits until the one before it has cleared the border, so the
    // return may come up to 400 pixels late.
    EXPECT_LE(titleBack, titleGap + 2 * 200) << "but at the next room after that";
    EXPECT_GT(statusBack, c.statusGap);
    EXPECT_LE(statusBack, c.statusGap + 2 * 200);
    r.rearrange(0, 0);
    r.waiting(0).clear();
  }
}

TEST_F(Rows, TheStepIsOnePixelUnderTheMouseAndTheSpeedOtherwise) {
  struct Case {
    int speed;
    bool reverse, mouse;
    int step;
  };
  // The sign comes from the direction and the size from the speed, with the mouse replacing the
  // size by 1. Speed 0 stands still.
  const Case cases[] = {{3, false, true, -1}, {3, false, false, -3}, {3, true, true, 1},
                        {2, true, false, 2},  {1, false, false, -1}, {0, false, false, 0}};
  for (const Case& c : cases) {
    rows.speed = c.speed;
    rows.reverse = c.reverse;
    EXPECT_EQ(rows.step(c.mouse), c.step) << c.speed << " " << c.reverse << " " << c.mouse;
  }
  addQuotes(2);
  rows.offset = width;
  rows.speed = 3;
  rows.reverse = false;
  tick(true);
  // From 400 the step under the mouse leads to 399, and the next one, at speed 3, to 396. Placing
  // items must not move the offset.
  EXPECT_EQ(rows.offset, width - 1);
  tick(false);
  EXPECT_EQ(rows.offset, width - 4);
}

TEST_F(Rows, HeightsCountHiddenHeadlineRowsAndRowsFollowAResizeAndTheHeadlineFlag) {
  const int H = style.metrics.tmHeight, E = style.metrics.tmExternalLeading;
  // A row is the text height, a quarter of it and the external leading. For H 16 and E 0 the pitch
  // is 20, minH 18, maxH 98 for five rows, and two rows need 38.
  const int P = H + H / 4 + E;
  EXPECT_EQ(TickerRows::pitch(style), P);
  auto h = rows.heights(style);
  EXPECT_EQ(h.incH, P);
  EXPECT_EQ(h.minH, static_cast<int>(0.9 * P));
  EXPECT_EQ(h.maxH, h.minH + 4 * P);
  EXPECT_EQ(h.optimal, h.minH + P) << "1 + 1 rows";
  // Hiding the headlines gives their row to the quotes, so 1 + 1 becomes 2 + 0 and the total
  // stays.
  rows.putNewsHeadline(0);
  EXPECT_EQ(rows.rows[0], 2);
  EXPECT_EQ(rows.rows[1], 0);
  rows.rows[1] = 1;  // hidden headline rows still count
  EXPECT_EQ(rows.heights(style).optimal, h.minH + 2 * P);
  rows.rows[1] = 0;

  const int minH = h.minH;
  // The inverse of what resize works out: the height at which exactly n rows fit, the first taking
  // minH and each further one a pitch.
  auto heightFor = [&](int n) { return minH + (n - 1) * P; };
  struct Case {
    bool shown;
    int quotes, news, height, wantQuotes, wantNews;
  };
  // With headlines shown, an odd row goes to the quotes: five rows become 3 + 2. With them hidden
  // the quotes take all rows, but a height for seven still gives five.
  const Case cases[] = {{true, 1, 1, heightFor(4), 2, 2},  {false, 1, 0, heightFor(7), 5, 0},
                        {true, 1, 1, heightFor(2), 1, 1},  {true, 2, 2, heightFor(5), 3, 2},
                        {true, 3, 2, heightFor(2), 1, 1},  {false, 2, 0, heightFor(3), 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quotes << "+" << c.news << " to " << c.height);
    TickerRows r{&title, &status};
    r.headlinesShown = c.shown;
    r.rows = {c.quotes, c.news};
    const bool changed = r.resize(c.height, style);
    // resize reports whether the total number of rows changed.
    EXPECT_EQ(changed, c.quotes + c.news != c.wantQuotes + c.wantNews);
    EXPECT_EQ(r.rows[0], c.wantQuotes);
    EXPECT_EQ(r.rows[1], c.wantNews);
  }
  struct Put {
    long n;
    int stored;
  };
  // The stored count is held within 0 to 5.
  for (const Put p : {Put{9, 5}, Put{-1, 0}, Put{3, 3}}) {
    rows.rearrange(TickerRows::kHeadlines, p.n);
    EXPECT_EQ(rows.rows[1], p.stored) << p.n;
  }
  // Headlines on with 4 quote rows: 2 + 2; a 2 while shown runs the same branch again.
  TickerRows r{&title, &status};
  r.headlinesShown = false;
  r.rows = {4, 0};
  r.putNewsHeadline(1);
  EXPECT_EQ(r.rows[0], 2);
  EXPECT_EQ(r.rows[1], 2);
  r.rows = {4, 1};
  r.putNewsHeadline(2);
  EXPECT_TRUE(r.headlinesShown);
  EXPECT_EQ(r.rows[1], 2);
  EXPECT_EQ(r.rows[0], 2);
  r.putNewsHeadline(1);
  EXPECT_EQ(r.rows[0], 2) << "the same flag changes nothing";
  TickerRows one{&title, &status};
  one.headlinesShown = false;
  // Half of a single row would leave the quotes none, so they keep one and the headlines get a row
  // of their own: the total grows to 2.
  one.rows = {1, 0};
  one.putNewsHeadline(1);
  EXPECT_EQ(one.rows[0], 1);
  EXPECT_EQ(one.rows[1], 1);
}

TEST_F(Rows, RearrangingPutsARowsItemsBackAheadOfTheQueueInReverseOrder) {
  addQuotes(5);
  rows.offset = width;
  for (int i = 0; i < 600; ++i) tick();
  // Copies, as rearrange empties the row and changes the queue that these calls give access to.
  const auto row1 = rows.row(0, 1);
  ASSERT_GE(row1.size(), 2u);
  const auto before = rows.waiting(0);
  rows.rearrange(TickerRows::kQuotes, 2);
  EXPECT_TRUE(rows.row(0, 1).empty());
  // A row of a, b, c and a queue of d, e must become c, b, a, d, e.
  std::vector<ZEV_TickerItem*> want(row1.rbegin(), row1.rend());
  want.insert(want.end(), before.begin(), before.end());
  EXPECT_EQ(std::vector<ZEV_TickerItem*>(rows.waiting(0).begin(), rows.waiting(0).end()), want);
  rows.rearrange(TickerRows::kQuotes, 0);
  rows.waiting(0).clear();
}

}  // namespace

namespace {

TEST_F(Rows, ANewHeadlineEntersNextAndARemovedOneIsDroppedWhenNextPlaced) {
  struct Case {
    bool reverse;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.reverse ? "reverse" : "forward");
    TickerRows r{&title, &status};
    r.reverse = c.reverse;
    // These addresses point at no object, so the calls in this test may store and compare them but
    // must not follow them.
    RTNewsHeadline* a = reinterpret_cast<RTNewsHeadline*>(0x1000);
    RTNewsHeadline* b = reinterpret_cast<RTNewsHeadline*>(0x2000);
    // Allocated with new because the rows own headline items, unlike quotes, and delete them
    // themselves.
    auto* older = new ZEV_NewsItem(a, "Older");
    auto* newer = new ZEV_NewsItem(b, "Newer");
    r.headlineAdded(older);
    r.headlineAdded(newer);
    auto& q = r.waiting(TickerRows::kHeadlines);
    ASSERT_EQ(q.size(), 2u);
    // Forward, the queue is newer, older and is taken from the front. In reverse it is older,
    // newer and is taken from the back.
    EXPECT_EQ(c.reverse ? q.back() : q.front(), newer) << "the new one is taken next";
    // Removing a headline clears its items' pointers; placing then deletes them.
    r.headlineRemoved(b);
    EXPECT_EQ(newer->headline(), nullptr);
    EXPECT_EQ(older->headline(), a);
    r.offset = width;
    // One call deals with both: newer comes first, has no headline and is deleted, and place goes
    // on to older. The pointer newer must not be used after this.
    r.place(TickerDrawInfo{dc, RECT{0, 0, width, 40}}, style, width);
    const auto& row = r.row(TickerRows::kHeadlines, 1);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row.front(), older) << "the removed one was deleted instead of placed";
    EXPECT_TRUE(q.empty());
  }  // the rows delete the headline items they hold
}

}  // namespace
