// The plot colours and line styles: the three rotations, the swatch's text
// colour, the style buttons' one-checked rule and the style bar as shown.
#include <gtest/gtest.h>

#include <string>

#include "chart/fillerblock.h"
#include "dialogs_env.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/message.h"
#include "shell/windows/bitmapbutton.h"
#include "shell/windows/colorstrip.h"
#include "shell/windows/toolbar.h"
#include "studies/dialogs/indicator_dlg.h"
#include "studies/dialogs/plot_style.h"

namespace {

using namespace plotstyle;

// Checks the plot colour and line style functions as plain tables, then a style bar built on a
// real window. Each bar test builds the bar itself, because the indicator and moving-average
// layouts differ, and then reads button states and positions or the pixels of a saved picture. The
// fixture owns the host view and the bar, and the bar has to go before the host it was built on.
COLORREF repeated(COLORREF (*f)(COLORREF), COLORREF c, int n) {
  for (int i = 0; i < n; ++i) c = f(c);
  return c;
}

int repeatedStyle(int s, int n) {
  for (int i = 0; i < n; ++i) s = nextLineStyle(s);
  return s;
}

// Ten steps from red return to red, and the ninth is dark yellow. Black also leads to red, so it
// enters the cycle without being part of it. A colour outside the table comes back unchanged, as
// does the dash-dot-dot style, and an unlisted colour gets the same hint as grey.
TEST(PlotRotations, TheFixedTables) {
  const struct {
    const char* what;
    // Colours, line styles and hint ids share one unsigned type, so a single loop can compare
    // them; the styles are cast to fit.
    uint32_t got, want;
  } cases[] = {
      {"nextPlotColor ten times from red", repeated(nextPlotColor, kRed, 10), kRed},
      {"nextPlotColor nine times from red", repeated(nextPlotColor, kRed, 9), kDarkYellow},
      {"nextPlotColor of black", nextPlotColor(kBlack), kRed},
      {"nextPlotColor of white", nextPlotColor(kWhite), kCyan},
      {"nextPlotColor outside the table", nextPlotColor(0x123456), 0x123456},
      {"companionColor of black", companionColor(kBlack), kSilver},
      {"companionColor of grey", companionColor(kGrey), kSilver},
      {"companionColor of white", companionColor(kWhite), kGrey},
      {"companionColor of red", companionColor(kRed), kDarkCyan},
      {"companionColor of yellow", companionColor(kYellow), kDarkBlue},
      {"nextLineStyle of dash-dot-dot", uint32_t(nextLineStyle(kDashDotDot)), uint32_t(kDashDotDot)},
      {"nextLineStyle of solid", uint32_t(nextLineStyle(kSolid)), uint32_t(kDot)},
      {"nextLineStyle four times from solid", uint32_t(repeatedStyle(kSolid, 4)), uint32_t(kSolid)},
      {"swatch text on black", swatchTextColor(kBlack), kWhite},
      {"swatch text on blue", swatchTextColor(kBlue), kWhite},
      {"swatch text on grey", swatchTextColor(kGrey), kWhite},
      {"swatch text on yellow", swatchTextColor(kYellow), kBlack},
      {"hint of grey", colorHintId(kGrey), 491u},
      {"hint of a colour not listed", colorHintId(0x123456), 491u},
      {"hint of yellow", colorHintId(kYellow), 498u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

class PlotStyleBarTest : public dialogstest::DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // About the indicator dialog's width: the bar's row fits on one line.
    host = std::make_unique<VView>(VFrame::pixels(0, 0, 520, 160), nullptr);
    host->show();
  }
  // The reverse of SetUp: the bar, then the host whose pointer it was given, then the base
  // fixture.
  void TearDown() override {
    bar.reset();
    host.reset();
    DialogsTest::TearDown();
  }
  // Counts over an inclusive range: 0 to 4 are the line styles, 5 and 6 the plot types. Each index
  // must have a button in the bar that was built, since the pointer is used directly.
  int checkedAmong(int first, int last) const {
    int n = 0;
    for (int i = first; i <= last; ++i) n += bar->button(i)->isChecked() ? 1 : 0;
    return n;
  }
  // Declared before the bar, so the bar is destroyed first even without TearDown.
  std::unique_ptr<VView> host;
  std::unique_ptr<PlotStyleBar> bar;
};

TEST_F(PlotStyleBarTest, TheIndicatorBarShowsItsSevenButtonsWithSolidAndLineChecked) {
  bar = std::make_unique<PlotStyleBar>(host.get());
  bar->buildIndicatorBar();
  platform::pumpMessages();
  for (int i = 0; i < kStyleButtons; ++i) {
    ASSERT_TRUE(bar->button(i)->hasFaces()) << styleButtons[i].bitmap;
    // Button 0 is the solid style and 5 is Line: one checked button in each group from the start.
    EXPECT_EQ(bar->button(i)->isChecked(), (i == 0 || i == 5) ? 1 : 0) << styleButtons[i].bitmap;
  }
  // Left to right: five styles, a gap, Line and Bar, a gap, swatch, strip.
  RECT r[kStyleButtons];
  for (int i = 0; i < kStyleButtons; ++i) bar->button(i)->getRel(r[i]);
  for (int i = 1; i < kStyleButtons; ++i) EXPECT_GT(r[i].left, r[i - 1].left) << i;
  EXPECT_EQ(r[1].left - r[0].right, 2);
  // Neighbouring buttons are 2 pixels apart, and a new group adds 7, which makes 9. The same 9
  // separates the swatch from button 6 and the strip from the swatch.
  EXPECT_EQ(r[5].left - r[4].right, 2 + 7);
  RECT sw{0, 0, 0, 0}, st{0, 0, 0, 0}, inside{0, 0, 0, 0};
  bar->swatch()->getRel(sw);
  bar->strip()->getRel(st);
  GetClientRect(bar->bar()->hwnd(), &inside);
  EXPECT_EQ(sw.left - r[6].right, 2 + 7);
  EXPECT_EQ(st.top, sw.top) << "one row";
  EXPECT_EQ(st.left - sw.right, 2 + 7);
  EXPECT_EQ(st.right, inside.right - 5) << "the strip ends 5 pixels before the bar's end";
  EXPECT_EQ(bar->strip()->getSelectedColor(), int32_t(kRed));
  EXPECT_EQ(bar->color(), kRed);

  const zevtest::Picture p = zevtest::saveWindowPicture(bar->bar()->hwnd(), "plot_style_bar");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // The swatch is filled red; the pressed buttons' faces differ from the
  // released ones of the same row.
  EXPECT_TRUE(zevtest::holds(p, sw, kRed, 100));
  EXPECT_TRUE(zevtest::holds(p, st, kYellow, 20)) << "the strip's last cell";
  // Copies a button's pixels row by row, so two faces compare as whole vectors. The rectangles are
  // relative to the bar, which is also what the picture shows.
  auto faceOf = [&](int i) {
    std::vector<COLORREF> px;
    for (int y = r[i].top; y < r[i].bottom; ++y)
      for (int x = r[i].left; x < r[i].right; ++x) px.push_back(p.at(x, y));
    return px;
  };
  EXPECT_NE(faceOf(5), faceOf(6)) << "Lineplot pressed, Barplot not";
}

TEST_F(PlotStyleBarTest, AClickedStyleButtonIsTheOnlyCheckedOneOfItsRow) {
  bar = std::make_unique<PlotStyleBar>(host.get());
  bar->buildMovAvgBar(kYellow);
  EXPECT_EQ(bar->color(), kYellow);
  RECT first{0, 0, 0, 0};
  bar->button(6)->getRel(first);
  EXPECT_EQ(first.left, 157) << "the moving-average bar keeps the table's places";

  // The two groups are independent. Clicking 6 turns linePlot off but keeps dash-dot-dot from
  // button 4, and clicking 0 then sets solid while linePlot stays false. Buttons 2 and 6 are
  // clicked twice, because a second click must not release a checked button.
  const struct {
    int button;
    int lineStyle;
    bool linePlot;
  } steps[] = {{2, kDash, true}, {2, kDash, true}, {4, kDashDotDot, true}, {6, kDashDotDot, false},
               {6, kDashDotDot, false}, {0, kSolid, false}};
  for (const auto& s : steps) {
    bar->button(s.button)->click();
    EXPECT_TRUE(bar->button(s.button)->isChecked()) << s.button;
    EXPECT_EQ(checkedAmong(0, 4), 1) << s.button;
    EXPECT_EQ(checkedAmong(5, 6), 1) << s.button;
    EXPECT_EQ(bar->lineStyle(), s.lineStyle) << s.button;
    EXPECT_EQ(bar->linePlot(), s.linePlot) << s.button;
  }
  // A null button gives 0. Button 3 gives 1 and takes the check over from button 0, the last style
  // clicked, so the count stays 1.
  EXPECT_EQ(IndicatorDlg::checkOnly(nullptr, &bar->lineStyleButtons()), 0);
  EXPECT_EQ(IndicatorDlg::checkOnly(bar->button(3), &bar->lineStyleButtons()), 1);
  EXPECT_EQ(checkedAmong(0, 4), 1);
  EXPECT_TRUE(bar->button(3)->isChecked());
}

TEST_F(PlotStyleBarTest, TheSwatchShowsTheColourWithReadableText) {
  bar = std::make_unique<PlotStyleBar>(host.get());
  bar->buildMovAvgBar(kRed);
  const struct {
    // Green has to stay last: the picture below shows the colour the loop ended with and is
    // checked for green with black text.
    COLORREF fill, text;
  } cases[] = {{kBlack, kWhite}, {kBlue, kWhite}, {kGrey, kWhite}, {kYellow, kBlack}, {kGreen, kBlack}};
  for (const auto& c : cases) {
    bar->colorPicked(c.fill);
    EXPECT_EQ(bar->color(), c.fill);
    EXPECT_EQ(bar->swatch()->getForegroundColor(), c.text) << std::hex << c.fill;
    EXPECT_EQ(bar->swatch()->getBackgroundColor(), c.fill) << std::hex << c.fill;
  }
  platform::pumpMessages();
  RECT sw{0, 0, 0, 0};
  bar->swatch()->getRel(sw);
  const zevtest::Picture p = zevtest::saveWindowPicture(bar->bar()->hwnd(), "plot_style_swatch_green");
  EXPECT_TRUE(zevtest::holds(p, sw, kGreen, 100));
  EXPECT_TRUE(zevtest::holds(p, sw, kBlack, 5)) << "the word in black";
}

}  // namespace
