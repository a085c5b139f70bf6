/*
 * Runs the bar on which a plot's colour, line style and plot type are chosen, and holds the tables
 * that derive colours and styles for further lines. A bar starts empty; one of the three build
 * functions creates the tool bar, then its buttons, swatch and strip, and chooses the first
 * colour. After that, clicks reach buttonClicked() and colorPicked(), which update the stored
 * choice that the dialog reads through color(), lineStyle() and linePlot().
 */
#include "studies/dialogs/plot_style.h"

#include "chart/chart_defaults.h"
#include "chart/fillerblock.h"
#include "shell/msgbox.h"
#include "shell/windows/bitmapbutton.h"
#include "shell/windows/colorstrip.h"
#include "shell/windows/infoline.h"
#include "shell/windows/syscolor.h"
#include "shell/windows/toolbar.h"

using namespace plotstyle;

namespace plotstyle {

const COLORREF plotPalette[kPaletteSize] = {kBlack, kGrey, kWhite, kRed, kGreen, kBlue, kCyan, kMagenta, kYellow};

// The order is relied on: the line styles come first so that a bar can be built from them alone,
// and makeButtons() checks the entry right after them as the line plot.
const StyleButton styleButtons[kStyleButtons] = {
    {2, "Ssolid", 49514, true, kSolid},     {27, "Sdot", 49516, true, kDot},
    {52, "Sdash", 49515, true, kDash},      {77, "Sdashdot", 49517, true, kDashDot},
    {102, "Sdashdd", 49518, true, kDashDotDot}, {132, "Lineplot", 424, false, 1},
    {157, "Barplot", 425, false, 0},
};

// The mask drops the top byte before comparing. Grey has no case, so it gets 491 like a colour
// outside the palette.
uint32_t colorHintId(COLORREF color) {
  switch (color & 0xFFFFFF) {
    case kWhite: return 490;
    case kBlack: return 492;
    case kRed: return 493;
    case kGreen: return 494;
    case kBlue: return 495;
    case kCyan: return 496;
    case kMagenta: return 497;
    case kYellow: return 498;
    default: return 491;
  }
}

COLORREF swatchTextColor(COLORREF color) {
  const COLORREF c = color & 0xFFFFFF;
  return c == kBlack || c == kBlue || c == kGrey ? kWhite : kBlack;
}

}  // namespace plotstyle

// A bright colour gets the dark form of its complement: red 0x0000FF gives dark cyan 0x808000.
// Black, grey and the dark colours all fall to silver.
COLORREF companionColor(COLORREF color) {
  switch (color & 0xFFFFFF) {
    case kRed: return kDarkCyan;
    case kGreen: return kDarkMagenta;
    case kYellow: return kDarkBlue;
    case kBlue: return kDarkYellow;
    case kMagenta: return kDarkGreen;
    case kCyan: return kDarkRed;
    case kWhite: return kGrey;
    default: return kSilver;
  }
}

COLORREF nextPlotColor(COLORREF color) {
  // A cycle of ten colours that the others lead into.
  static constexpr struct {
    COLORREF from, to;
  } kNext[] = {
      {kBlack, kRed},         {kRed, kGreen},           {kGreen, kBlue},          {kBlue, kYellow},
      {kYellow, kDarkRed},    {kDarkRed, kDarkGreen},   {kDarkGreen, kDarkBlue},  {kDarkBlue, kDarkCyan},
      {kDarkCyan, kDarkMagenta}, {kDarkMagenta, kDarkYellow}, {kDarkYellow, kRed}, {kGrey, kBlue},
      {kSilver, kDarkGreen},  {kMagenta, kYellow},      {kCyan, kMagenta},        {kWhite, kCyan},
  };
  // White joins the cycle in three steps, by way of cyan and magenta to yellow. The whole value is
  // compared without a mask, so a colour with a nonzero top byte matches nothing.
  for (const auto& n : kNext)
    if (n.from == color) return n.to;
  return color;
}

// Starting from solid, the fifth line is solid again. Dash-dot-dot is outside the cycle, so all
// further lines keep it.
int nextLineStyle(int style) {
  switch (style) {
    case kSolid: return kDot;
    case kDot: return kDash;
    case kDash: return kDashDot;
    case kDashDot: return kSolid;
    default: return style;
  }
}

// The button need not be in the array, and entries that are not BitmapButtons are skipped.
// Checking it last means a click on the checked button leaves it checked.
int16_t checkOnlyButton(BitmapButton* button, VObjArray& array) {
  if (!button) return 0;
  for (uint32_t i = 0; i < array.count(); ++i) {
    auto* other = dynamic_cast<BitmapButton*>(array.at(i));
    if (other && other != button && other->isChecked()) other->setChecked(0);
  }
  button->setChecked(1);
  return 1;
}

// ----- PlotStyleBar ---------------------------------------------------------------------------

class PlotStyleBar::Hint : public VObject {
 public:
  // The enter and exit events do not carry the command, so each button gets its own object to
  // remember it.
  explicit Hint(uint32_t command) : command_(command) {}
  bool entered(const char*) {
    if (g_infoLine) g_infoLine->setTextId(command_);
    return true;
  }
  bool left() {
    if (g_infoLine) g_infoLine->clear();
    return true;
  }

 private:
  uint32_t command_;
};

PlotStyleBar::PlotStyleBar(VWindow* dialog) : dialog_(dialog), brush_(kRed, kRed) {}

PlotStyleBar::~PlotStyleBar() {
  // The windows are children of the bar and the bar of the dialog: free
  // them child first, before the dialog goes.
  lineStyles_.removeAll();
  // Both arrays point to the buttons deleted below, so they are emptied before their entries would
  // dangle.
  plotTypes_.removeAll();
  delete strip_;
  delete swatch_;
  // Slots that the bar never filled are null, which delete accepts. The hints_ member is destroyed
  // after this body, so the hints outlive the buttons that call them.
  for (BitmapButton*& b : buttons_) {
    delete b;
    b = nullptr;
  }
  delete bar_;
  if (g_infoLine) g_infoLine->clear();
}

void PlotStyleBar::makeBar(int x, int y, int width) {
  bar_ = new ToolBar(0, x, y, width, kBarHeight, 0, Color::systemColor(Color::kButtonFace), dialog_);
}

void PlotStyleBar::makeButtons(bool atTablePlaces, int count) {
  for (int i = 0; i < count; ++i) {
    const StyleButton& s = styleButtons[i];
    auto* b = new BitmapButton(atTablePlaces ? s.x : 0, 2, bar_, s.command, s.bitmap, nullptr, nullptr, false,
                               nullptr, kButtonWidth, kButtonHeight, true, false);
    // The vector may move its pointers as it grows, but each Hint stays at its address, which the
    // button's handlers depend on.
    hints_.push_back(std::make_unique<Hint>(s.command));
    b->uponEnter(hints_.back().get(), &Hint::entered);
    b->uponExit(hints_.back().get(), &Hint::left);
    b->uponClick(this, &PlotStyleBar::buttonClicked);
    buttons_[i] = b;
    (s.lineStyle ? lineStyles_ : plotTypes_).add(b);
  }
  // Solid lines and a line plot to begin with.
  buttons_[0]->setChecked(1);
  // These two checks match the initial lineStyle_ and linePlot_. A bar with five buttons has no
  // plot type to check, and linePlot() stays true there.
  if (count > kLineStyleButtons) buttons_[kLineStyleButtons]->setChecked(1);
}

void PlotStyleBar::makeSwatchAndStrip(int swatchX, int stripX) {
  swatch_ = new FillerBlock(swatchX, 2, kSwatchWidth, kSwatchHeight, bar_, nullptr, kWhite, kRed, 0, 0, 0, 0, nullptr,
                            "color");
  strip_ = new ColorStrip(0, stripX, 2, kStripWidth, kStripHeight, bar_, strip::BarStyle, 1);
  strip_->setColors(plotPalette, kPaletteSize);
  strip_->uponSelect(this, &PlotStyleBar::colorPicked, nullptr);
}

void PlotStyleBar::buildIndicatorBar() {
  RECT client{0, 0, 0, 0};
  GetClientRect(dialog_->hwnd(), &client);
  RECT window{0, 0, 0, 0};
  GetWindowRect(dialog_->hwnd(), &window);
  // Taken from the outer window width, not the client width: a window 600 wide gives a bar of 501.
  const int width = static_cast<int>(0.835938 * (window.right - window.left));
  makeBar(0, client.bottom - kBarHeight, width);
  bar_->setHSpacing(2);
  bar_->setVSpacing(2);
  makeButtons(false, kStyleButtons);
  makeSwatchAndStrip(0, 0);
  // Five line styles, gap, Line and Bar, gap, swatch, gap, colour strip.
  bar_->setGap(5, 7);
  // The indexes follow creation order from 0: buttons 0 to 6, swatch 7, strip 8. Creating the
  // pieces in another order would move the gaps.
  bar_->setGap(7, 7);
  bar_->setGap(8, 7);
  // New indicators and formulas take the palette's colour for them.
  choose(chart::currentDefaults().indicatorColor);
  bar_->show();
  for (BitmapButton* b : buttons_) b->show();
  swatch_->show();
  strip_->show();
  bar_->arrange();
  RECT r{0, 0, 0, 0};
  // The strip was created at x = 0, so its left edge is known only after arrange(). With a bar 500
  // wide and the strip at 300, its width becomes 500 - 5 - 300 = 195.
  strip_->getRel(r);
  RECT barClient{0, 0, 0, 0};
  GetClientRect(bar_->hwnd(), &barClient);
  strip_->move(r.left, r.top, barClient.right - 5 - r.left, kStripHeight);
}

void PlotStyleBar::buildMovAvgBar(COLORREF initial) {
  RECT client{0, 0, 0, 0};
  GetClientRect(dialog_->hwnd(), &client);
  makeBar(0, client.bottom - kBarHeight, client.right);
  makeButtons(true, kStyleButtons);
  // For a client width of 600 the swatch covers 413 to 452 and the strip 461 to 595, leaving 9
  // pixels between them and 5 at the end.
  makeSwatchAndStrip(client.right - 187, client.right - 139);
  choose(initial);
  bar_->show();
  for (BitmapButton* b : buttons_) b->show();
  swatch_->show();
  strip_->show();
}

void PlotStyleBar::buildPriceVolumeBar(COLORREF initial) {
  RECT client{0, 0, 0, 0};
  GetClientRect(dialog_->hwnd(), &client);
  const int width = static_cast<int>(0.79 * client.right);
  makeBar(0, client.bottom - kBarHeight, width);
  makeButtons(true, kLineStyleButtons);
  makeSwatchAndStrip(width - 187, width - 139);
  choose(initial);
  bar_->show();
  // Stops at the line styles because the last two slots are null on this bar.
  for (int i = 0; i < kLineStyleButtons; ++i) buttons_[i]->show();
  swatch_->show();
  strip_->show();
}

// Keeps the strip, swatch and stored colour in step. It uses strip_ unchecked, so
// makeSwatchAndStrip() has to run first.
void PlotStyleBar::choose(COLORREF color) {
  strip_->selectColor(color);
  showSwatchColor(color);
  color_ = color;
}

void PlotStyleBar::showSwatchColor(COLORREF color) {
  brush_.colors(color, color);
  // Before a bar is built there is no swatch, and only the brush takes the colour.
  if (!swatch_) return;
  swatch_->setColors(swatchTextColor(color), 0);
  swatch_->setBackgroundColor(color);
  swatch_->invalidateAll();
  swatch_->update();
}

bool PlotStyleBar::colorPicked(VWord picked) {
  const COLORREF color = static_cast<COLORREF>(picked);
  showSwatchColor(color);
  color_ = color;
  if (g_infoLine) {
    g_infoLine->clear();
    g_infoLine->drawText();
    g_infoLine->setText(app::idText(colorHintId(color)).c_str());
  }
  return true;
}

bool PlotStyleBar::buttonClicked(VButton* pressed) {
  for (int i = 0; i < kStyleButtons; ++i) {
    if (buttons_[i] != pressed) continue;
    // The value comes from the table, not from the position: the button at index 2 gives kDash,
    // which is 1. Each row changes only its own setting, so choosing a bar plot keeps the line
    // style.
    const StyleButton& s = styleButtons[i];
    checkOnlyButton(buttons_[i], s.lineStyle ? lineStyles_ : plotTypes_);
    if (s.lineStyle) lineStyle_ = s.value;
    else linePlot_ = s.value != 0;
    return true;
  }
  // Reached when the button is not one of this bar's; nothing has changed then.
  return false;
}
