#pragma once
// DynamicInfoLine: a one-line text strip drawn like a sunken status field
// on a raised base. Dialogs place their own and write prompts into it; the
// program-wide g_infoLine has no window and passes its texts to the main
// frame's status bar.
#include <cstdint>

#include "platform/vcl/vstring.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"

VCL_SLOT(DynamicInfoLine);

class DynamicInfoLine : public VView {
  VCL_CLASS(DynamicInfoLine)

 public:
  // Without a window (the class registry and g_infoLine).
  DynamicInfoLine();
  // A child line at (0, 0) of zero size, for its dialog to place; font may
  // be null (then the line makes "MS Sans Serif" 10 points).
  DynamicInfoLine(VWindow* parent, VFont* font, uint32_t formatFlags, int16_t showPane1, int16_t showPane2);
  ~DynamicInfoLine() override;

  bool paint() override;
  bool resized(int width, int height) override;

  // Takes the font (or makes one) and measures the line; without a window
  // the line has no font and height 0.
  void setFont(VFont* font);
  // The window's own font by handle (a using-declaration would make a call
  // with a VFont* ambiguous beside the window's setFont(VFont*, bool)).
  void setFont(HFONT font, bool redraw = true) { VWindow::setFont(font, redraw); }
  // The font's height plus 8 pixels; 0 without a font.
  int32_t height() const { return height_; }
  void setText(const char* text);
  // The string resource's part after the first "::", or all of it.
  void setTextId(uint32_t id);
  void clear();
  void drawText();
  const VString& shownText() const { return text; }

  // ----- Fields, in the line's order.
  VString text;
  VString pane1Text, pane2Text;  // never filled
  VPort port;
  VPen pen;
  VBrush background;
  VFont* font = nullptr;
  int16_t ownsFont = 0;
  RECT textRect{0, 0, 0, 0};
  RECT paneRect1{0, 0, 0, 0};
  RECT paneRect2{0, 0, 0, 0};
  int16_t showPane1 = 0, showPane2 = 0;
  uint32_t formatFlags = 0;

 private:
  bool isProgramLine() const;
  void dropFont();
  void drawFrame(const RECT& r);

  int32_t height_ = 0;
  int32_t charWidth_ = 0;
};

// The program's information line: made and freed by the main frame, null
// without one.
extern DynamicInfoLine* g_infoLine;
