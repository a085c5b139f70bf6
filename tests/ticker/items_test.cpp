// Ticker items drawn into a window and read back as pixels: quotes with and
// without a price, a change or a delay mark; the title with its icon; a
// headline that the run time removed.
#include <gtest/gtest.h>

#include "support/pictures.h"
#include "rt/cache/fractrep.h"
#include "support/test_env.h"
#include "tests/ticker/ticker_env.h"

using namespace tickertest;

namespace {

// Items here are placed by hand instead of by TickerRows, so the pixel positions a test expects
// follow from x = 20 and the row number alone. The tests call show first and then compare the
// picture with the width and height found in the items.
class Items : public ::testing::Test {
 protected:
  void SetUp() override { style.build(fonts.normal, fonts.bold, kBack, kFore, kGain, kLoss, nullptr); }
  void TearDown() override {
    // Emptied before the window is destroyed: painter() is one static shared by all tests, and the
    // closure left in it refers to this fixture and to items that were locals of the test body,
    // which are gone by now. A later paint would reach them.
    painter() = nullptr;
    if (hwnd) DestroyWindow(hwnd);
    style.discard();
  }
  // Draws the items, each in its own row, and saves the picture.
  zevtest::Picture show(std::initializer_list<ZEV_TickerItem*> items, const char* name, int w = 480) {
    // Row n starts at n * pitch. The tests repeat this sum to find their rows in the picture, so a
    // change to the spacing has to be made in both places.
    const int p = TickerRows::pitch(style);
    int y = 0;
    for (ZEV_TickerItem* item : items) {
      item->x = 20;
      item->y = y;
      y += p;
    }
    // Stored before the window exists: paintWindow creates it visible, and a WM_PAINT handled
    // while painter() is empty would leave just the background.
    painter() = [this, items](HDC dc, const RECT& client) {
      TickerDrawInfo info{dc, client};
      for (ZEV_TickerItem* item : items) item->draw(info, style, 0, 0);
    };
    hwnd = paintWindow(w, y + 4);
    platform::pumpMessages();
    UpdateWindow(hwnd);
    return zevtest::saveWindowPicture(hwnd, name);
  }
  Fonts fonts;
  TickerDrawStyle style;
  HWND hwnd = nullptr;
};

TEST_F(Items, QuotesShowSymbolPriceAndTheChangeInItsColourWhereTheLayoutPutsThem) {
  ZEV_TickerSec none, delayed, flat, up, down;
  // A last price of 0 means no price. The previous close of 99.5 must then not produce a change of
  // -99.5 in the loss colour.
  quote(none, "IBM", 0, 99.5);
  quote(delayed, "MSFT", 25.5, 25.5, 0x20);
  // Last price and previous close are equal, so no change is drawn at all, not even a zero.
  quote(flat, "KO", 40.25, 40.25);
  quote(up, "GE", 12.5, 12);
  quote(down, "XOM", 80, 81.5);
  const zevtest::Picture pic = show({&none, &delayed, &flat, &up, &down}, "ticker-quotes");
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::notBlank(pic));

  EXPECT_EQ(none.priceText(), " N/A");
  EXPECT_EQ(delayed.priceText(), CString(" (d) ") + CDoubleToFractRep(&delayed).ToString(25.5)) << "(d) before the price";
  EXPECT_EQ(flat.priceText(), CString(" ") + CDoubleToFractRep(&flat).ToString(40.25));

  const int h = style.textHeight();
  const int p = TickerRows::pitch(style);
  struct Row {
    ZEV_TickerSec* q;
    const char* symbol;
    COLORREF change;  // CLR_INVALID: none
  };
  const Row rows[] = {{&none, "IBM", CLR_INVALID},
                      {&delayed, "MSFT", CLR_INVALID},
                      {&flat, "KO", CLR_INVALID},
                      {&up, "GE", kGain},
                      {&down, "XOM", kLoss}};
  int y = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.symbol);
    const int sym = extent(fonts.bold, r.symbol).cx;
    const int price = extent(fonts.normal, r.q->priceText()).cx;
    // Box start 20, margin 8, the symbol in bold, then the price in the normal font. priceText()
    // begins with a space, so the gap after the symbol is already part of its width.
    const int priceEnd = 20 + 8 + sym + price;
    // The symbol in the text colour from box start + 8.
    EXPECT_TRUE(zevtest::holds(pic, RECT{28, y, 28 + sym, y + h}, kFore, 4));
    EXPECT_FALSE(zevtest::holds(pic, RECT{20, y, 28, y + h}, kFore, 1)) << "nothing in the 8-pixel margin";
    EXPECT_TRUE(zevtest::holds(pic, RECT{28 + sym, y, priceEnd, y + h}, kFore, 4)) << "the price behind it";
    if (r.change == CLR_INVALID) {
      EXPECT_EQ(r.q->width, priceEnd + 16 - 20) << "the box ends 16 pixels after the price";
      EXPECT_FALSE(zevtest::holds(pic, RECT{0, y, pic.width, y + p}, kGain, 1));
      EXPECT_FALSE(zevtest::holds(pic, RECT{0, y, pic.width, y + p}, kLoss, 1));
    } else {
      // With a change the box is 8 + symbol + price + 8 + change + 16 wide, so the change lies
      // between priceEnd + 8 and 16 pixels before the box end.
      EXPECT_TRUE(zevtest::holds(pic, RECT{priceEnd + 8, y, 20 + r.q->width - 16, y + h}, r.change, 4));
      EXPECT_FALSE(zevtest::holds(pic, RECT{0, y, priceEnd + 8, y + h}, r.change, 1)) << "the change starts 8 behind";
      EXPECT_FALSE(zevtest::holds(pic, RECT{20 + r.q->width - 16, y, pic.width, y + p}, r.change, 1));
    }
    EXPECT_EQ(r.q->height, h);
    y += p;
  }
  // The gain carries a '+': its change text is one glyph wider than the formatted number.
  CDoubleToFractRep f(&up);
  // The 0.5 is 12.5 - 12, the last price less the previous close.
  EXPECT_EQ(up.width, 8 + extent(fonts.bold, "GE").cx + extent(fonts.normal, up.priceText()).cx + 8 +
                          extent(fonts.normal, "+").cx + extent(fonts.normal, f.ToString(0.5)).cx + 16);
}

TEST_F(Items, ATextItemDrawsItsIconThenTheTextAndAHeadlineKeepsItsTextAfterRemoval) {
  ZEV_TickerString title;
  EXPECT_EQ(title.x, 32768) << "a new text item waits to be placed";
  title.setText(995, "Brevant Ticker, Symbols with (d) delayed at least 20 minutes", nullptr);
  RTNewsHeadline* gone = nullptr;
  ZEV_NewsItem news(gone, "Markets rally");
  // The title's 60 characters start at x 28 and would fit the default 480 pixels only at about 7.5
  // pixels each, hence the wider window.
  const zevtest::Picture pic = show({&title, &news}, "ticker-texts", 640);
  ASSERT_FALSE(pic.empty()) << pic.error;
  const int h = style.textHeight();
  EXPECT_EQ(title.width, 8 + extent(fonts.bold, title.text()).cx + 16);
  EXPECT_TRUE(zevtest::holds(pic, RECT{28, 0, 28 + extent(fonts.bold, title.text()).cx, h}, kFore, 20));
  // The headline text starts at box start + 24 and still draws without its headline.
  const int p = TickerRows::pitch(style);
  // 44 is the box start 20 plus 24, and p is the top of the second row, where show puts the second
  // item.
  EXPECT_TRUE(zevtest::holds(pic, RECT{44, p, 44 + extent(fonts.normal, "Markets rally").cx, p + h}, kFore, 10));
  EXPECT_FALSE(zevtest::holds(pic, RECT{20, p, 44, p + h}, kFore, 1));
  // The text height h is part of the width. With 24 pixels ahead of the text, h - 8 remain behind
  // it.
  EXPECT_EQ(news.width, extent(fonts.normal, "Markets rally").cx + h + 16);
  EXPECT_FALSE(news.measure(nullptr, style)) << "not placed again once its headline is gone";
}

}  // namespace
