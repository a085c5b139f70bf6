#pragma once
// The colour and line-style vocabulary of the plot dialogs: the nine-colour
// palette of their colour strips with a hint per colour, the swatch that
// shows the chosen colour, the row of line-style and plot-type buttons
// (one button of each row stays checked), and the three fixed rotations
// that give an indicator's further lines and its reference lines their
// colours and styles. Other subsystems call the rotations directly and rely
// on their exact tables.
//
// PlotStyleBar is the bottom bar that the indicator dialog and the
// moving-average dialog share: a tool bar with the seven style buttons, the
// swatch and the colour strip. The two dialogs differ only in where its
// pieces go (buildIndicatorBar, buildMovAvgBar). Hints go to the program's
// information line (g_infoLine) while the mouse is over a button and after
// a colour is picked.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/vcollection.h"
#include "platform/vcl/vobject.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"
#include "platform/win32/windef.h"
#include "platform/wincore/vbrush.h"

class BitmapButton;
class ColorStrip;
class FillerBlock;
class ToolBar;

namespace plotstyle {

// Colours are 0x00BBGGRR.
constexpr COLORREF kBlack = 0x000000, kGrey = 0x7F7F7F, kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00,
                   kBlue = 0xFF0000, kCyan = 0xFFFF00, kMagenta = 0xFF00FF, kYellow = 0x00FFFF, kSilver = 0xC0C0C0,
                   kDarkRed = 0x000080, kDarkGreen = 0x008000, kDarkBlue = 0x800000, kDarkCyan = 0x808000,
                   kDarkMagenta = 0x800080, kDarkYellow = 0x008080;

// The shipped colours of a new moving average and a new price or volume
// plot: the factory values of the palette's new-plot colours 917 and 914,
// which the dialogs take (chart::currentDefaults()).
constexpr COLORREF kDefaultMovAvgColor = kYellow, kDefaultPriceColor = kCyan;

// The strips' colours in strip order.
constexpr int kPaletteSize = 9;
extern const COLORREF plotPalette[kPaletteSize];

// Line styles: the pen styles.
constexpr int kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4;

// The string id of a colour's hint (491 for any colour not in the palette).
uint32_t colorHintId(COLORREF color);
// The swatch's text colour on that fill: white on black, blue and grey,
// black on every other colour.
COLORREF swatchTextColor(COLORREF color);

// One button of the style row.
struct StyleButton {
  int x;               // in the tool bar, at y = 2
  const char* bitmap;  // bitmap resource name
  uint32_t command;    // its string holds the hint
  bool lineStyle;      // else a plot type
  int value;           // the line style, or 1 line plot / 0 bar plot
};
constexpr int kStyleButtons = 7;
constexpr int kLineStyleButtons = 5;  // the first five
extern const StyleButton styleButtons[kStyleButtons];
constexpr int kButtonWidth = 23, kButtonHeight = 16;
constexpr int kSwatchWidth = 39, kSwatchHeight = 16;
constexpr int kStripWidth = 134, kStripHeight = 16;
constexpr int kBarHeight = 20;

}  // namespace plotstyle

// The colour of the horizontal reference lines of a plot in that colour.
COLORREF companionColor(COLORREF color);
// The colour of the next line of a multi-line indicator; a colour outside
// the rotation comes back unchanged.
COLORREF nextPlotColor(COLORREF color);
// The style of the next line: solid, dot, dash, dash-dot, solid ...; any
// other style comes back unchanged.
int nextLineStyle(int style);

// Makes the button the only checked one of its array (BitmapButtons); 0
// for a null button, else 1.
int16_t checkOnlyButton(BitmapButton* button, VObjArray& array);

class PlotStyleBar : public VObject {
 public:
  explicit PlotStyleBar(VWindow* dialog);
  ~PlotStyleBar() override;
  PlotStyleBar(const PlotStyleBar&) = delete;
  PlotStyleBar& operator=(const PlotStyleBar&) = delete;

  // The indicator dialog's bar: along the bottom, 0.835938 of the dialog's
  // width; buttons, swatch and strip laid out by the tool bar with gaps of
  // 7 before the Line button, the swatch and the strip; the strip widened to
  // end 5 pixels before the bar's end; the new-indicator colour of the
  // palette's defaults chosen (red as shipped).
  void buildIndicatorBar();
  // The moving-average dialog's bar: over the whole width, the buttons at
  // their own places, the swatch and the strip at the right; `initial`
  // chosen.
  void buildMovAvgBar(COLORREF initial);
  // The price and volume dialog's bar: 0.79 of the width, the five
  // line-style buttons at their places, the swatch and strip at its right
  // end; `initial` chosen.
  void buildPriceVolumeBar(COLORREF initial);

  // Fills the swatch with the colour (text white or black to suit).
  void showSwatchColor(COLORREF color);
  // The strip's pick: the swatch, the colour and its hint on the
  // information line.
  bool colorPicked(VWord color);
  // A style button's click: it becomes the only checked one of its row and
  // gives its value.
  bool buttonClicked(VButton* button);

  COLORREF color() const { return color_; }
  int lineStyle() const { return lineStyle_; }
  bool linePlot() const { return linePlot_; }

  ToolBar* bar() const { return bar_; }
  BitmapButton* button(int i) const { return buttons_[static_cast<size_t>(i)]; }
  FillerBlock* swatch() const { return swatch_; }
  ColorStrip* strip() const { return strip_; }
  VObjArray& lineStyleButtons() { return lineStyles_; }
  VObjArray& plotTypeButtons() { return plotTypes_; }

 private:
  // The hint source of one button: the button's command string goes to the
  // information line while the mouse is over the button.
  class Hint;
  void makeBar(int x, int y, int width);
  void makeButtons(bool atTablePlaces, int count);
  void makeSwatchAndStrip(int swatchX, int stripX);
  void choose(COLORREF color);

  VWindow* dialog_;
  ToolBar* bar_ = nullptr;
  BitmapButton* buttons_[plotstyle::kStyleButtons] = {};
  std::vector<std::unique_ptr<Hint>> hints_;
  VObjArray lineStyles_;
  VObjArray plotTypes_;
  FillerBlock* swatch_ = nullptr;
  ColorStrip* strip_ = nullptr;
  VBrush brush_;
  COLORREF color_ = plotstyle::kRed;
  int lineStyle_ = plotstyle::kSolid;
  bool linePlot_ = true;
};
