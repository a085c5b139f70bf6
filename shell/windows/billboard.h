#pragma once
// BillBoard: a small view showing one line of text, or one bitmap, on a
// filled background inside optional bevelled frames. Tool bars and colour
// ribbons are built on it; dialogs and status windows use it as a caption or
// read-out strip; long operations show it as a free-standing message board
// sized to its text.
//
// View flags: the class library's style word (platform/vclwin/vwindow.h).
// A board takes only vcl::StyleHidden from it; its frame and its kind
// (child or pop-up) come from the board style.
#include <cstdint>

#include "platform/vcl/vstring.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vport.h"

VCL_SLOT(BillBoard);

namespace board {
// Board style bits.
constexpr uint32_t ShowBitmap = 0x001;
constexpr uint32_t OuterBlack = 0x002;
constexpr uint32_t OuterSunken = 0x004;
constexpr uint32_t OuterRaised = 0x008;
constexpr uint32_t InnerBlack = 0x010;
constexpr uint32_t InnerRaised = 0x020;
constexpr uint32_t InnerSunken = 0x040;
constexpr uint32_t ThinBorder = 0x080;
constexpr uint32_t AlignLeft = 0x100;
constexpr uint32_t AlignRight = 0x200;
constexpr uint32_t PopUp = 0x400;
constexpr uint32_t OuterBevels = OuterBlack | OuterSunken | OuterRaised;
constexpr uint32_t InnerBevels = InnerBlack | InnerRaised | InnerSunken;
// What message boards pass: raised outer and sunken inner bevels, pop-up.
constexpr uint32_t MessageBoard = 0x448;
}  // namespace board

class BillBoard : public VView {
  VCL_CLASS(BillBoard)

 public:
  // For the class registry: style 0x004, no window.
  BillBoard();
  // A child board in the frame.
  BillBoard(const VFrame& frame, uint32_t boardStyle, VWindow* parent, uint32_t viewFlags = 0);
  BillBoard(uint32_t boardStyle, int x, int y, int width, int height, VWindow* parent, uint32_t viewFlags = 0);
  // A message board sized to its text and centred over its parent (the
  // screen without one). The integer is not used: it tells this form from
  // the next.
  BillBoard(VWindow* parent, const char* text, int overParent, uint32_t boardStyle, uint32_t viewFlags);
  // A message board sized to its text whose lower-right corner lies at the
  // centre of the screen.
  BillBoard(VWindow* parent, const char* text, uint32_t boardStyle, uint32_t viewFlags);
  ~BillBoard() override;

  void getInfo(VWinInfo& info) override;
  bool paint() override;
  bool resized(int width, int height) override;
  bool erased() override;
  bool takeFocus() override { return false; }

  // Replaces the text and shows it at once.
  void setText(const char* text);
  // Loads the bitmap resource of that name; a name that does not load
  // leaves the board without a bitmap.
  void setBitmap(const char* resourceName);
  // The board's own background colour, also the window's background brush.
  void setBackground(COLORREF color);
  using VWindow::setBackground;
  // The size that holds the content, in pixels.
  void getFitSize(int32_t& width, int32_t& height);
  // Repaints the area inside the margins, without the bevels.
  void paintContent();
  // The rings of one bevel: colours by the kind's outer bits (sunken, then
  // raised, then black) for the left/top and the right/bottom edges.
  static void drawBevel(VPort& port, int offset, int width, int height, int rings, uint32_t kind);

  // ----- Fields, in the board's order; owners set font and textColor directly.
  uint32_t style = board::OuterSunken;
  int32_t innerBevelOffset = 0;
  int32_t margin = 0;
  int32_t outerBevelWidth = 1;
  int32_t innerBevelWidth = 1;
  VBrush* background = nullptr;  // owned
  VBitMap* bitmap = nullptr;     // owned
  VFont* font = nullptr;         // not owned
  COLORREF textColor = 0;        // 0: the port's pen
  VString text;

 protected:
  // The brush the board fills with: its own, else its parent's, else a
  // button-face brush made for it.
  HBRUSH fillBrush();

 private:
  void setDefaults(uint32_t boardStyle, uint32_t viewFlags);
  void placeMessageBoard(const char* text, bool overParent);
  // The content area: the client area inside the margins and the inner bevel.
  RECT contentRect(int width, int height) const;
  void drawContent(VPort& port, const RECT& area);
};
