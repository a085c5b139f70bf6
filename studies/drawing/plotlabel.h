#pragma once
// PlotLabel: a text placed on a chart pane with its top-left corner at a
// date and a value. The text tool opens an editor over the pane in place
// (LabelEditBox); the paste-text tool makes a label of the clipboard's
// text. Labels are selected, moved and stored like every study.
//
// Colours: the text (and pen) colour is the plot's second colour slot
// (getColor2, the text colour), the background behind the text its third
// (drawn only when the transparent word is 0).
//
// textRect is the text's rectangle in pane pixels as last drawn or
// measured: hit tests, handles and erasing use it, drags move it.
//
// Archive record (version 1): the plot part (font included), the kind
// word, the text colour (read back to its low 24 bits), the anchor (an
// object), the value (a double), the text (an object).
#include <cstdint>

#include "calendar/date.h"
#include "chart/plot.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/wincore/vregion.h"

class LabelEditBox;

VCL_SLOT(PlotLabel);
VCL_SLOT(LabelEditBox);
VCL_SLOT(LabelEditLine);

class PlotLabel : public LabelStudy {
  VCL_CLASS(PlotLabel)

 public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr int32_t kColumns = 25;  // the text tool's editor width in "X" widths

  PlotLabel();
  // With a font the label keeps its own copy and takes the font's colour as
  // its text colour; without, the colour given.
  PlotLabel(const VString* text, const Date& anchor, float value, const VFont* font, COLORREF colour,
            COLORREF colour2);
  ~PlotLabel() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  VString& text() { return text_; }
  // The clipboard's text as a new label at (date, value), or null with the
  // message the paste-text tool shows when the clipboard holds no text.
  static PlotLabel* fromClipboard(VWindow* owner, const Date& anchor, float value, const VFont* font,
                                  COLORREF colour, COLORREF colour2);
  // The text onto the clipboard, as the chart's Copy and Cut commands put it.
  bool copyText(VWindow* owner) override;

  // ----- Plot
  int16_t draw(VPort* port, VRectangle* clip, const Date& firstShown, int32_t barsShown, float scale) override;
  int16_t textBounds(VRectangle* rect, VPort* port) override;
  Plot* hitTest(int32_t x, int32_t y, int32_t flag, VPort* port, VRectangle* clip, const Date& firstShown,
                int32_t barsShown, float scale) override;
  int16_t containsPoint(int32_t x, int32_t y) override;
  int16_t moveBy(int32_t dx, int32_t dy, int32_t handle) override;
  int16_t saveUndoState(VStream* stream) override;
  int16_t restoreUndoState(VStream* stream) override;
  void highlight(int32_t code) override;
  int16_t drawSelectionMarks(VPort* port, VRectangle* clip, const Date& firstShown, int32_t barsShown,
                             float scale) override;
  int16_t erase(int32_t flag) override;
  int16_t getDataRange(float* low, float* high) override;
  int16_t getViewRange(float* low, float* high, const Date*, int32_t) override { return getDataRange(low, high); }
  int16_t beginEdit(int32_t columns) override;
  int16_t endEdit() override;
  int16_t keyPress(int32_t key, int32_t flags) override;
  int32_t getDescriptionId() override { return 52226; }
  bool tracksSecurityData() const { return true; }

  // ----- Fields
  LabelEditBox* editor = nullptr;
  VString text_;
  Date anchor{DateValue(0)};
  float value = 0.0f;
  VRectangle textRect;
  int16_t hit = 0;

 private:
  // The anchor's pixel on the pane's scale (ln v above 1, else 0, on a
  // semi-logarithmic pane) within height h of the area at top.
  bool anchorPixel(int32_t& x, int32_t& y, int32_t top, int32_t h);
  void drawOutline();
};

// The in-place editor of a label: a multi-line edit laid over the pane.
class LabelEditBox : public VEditBox {
  VCL_CLASS(LabelEditBox)

 public:
  LabelEditBox() = default;
  LabelEditBox(int32_t x, int32_t y, int32_t w, int32_t h, VWindow* pane, PlotLabel* label, VFont* font,
               const VString* text);
  ~LabelEditBox() override;
  void getInfo(VWinInfo& info) override;
  // 25 "X" widths by 1.4 "X" heights in the editor's font.
  bool getMinSize(short& width, short& height) override;
  bool key(int virtualKey, char character) override;
  bool notified(WORD code) override;
  bool free() override;

  PlotLabel* label = nullptr;
  VFont* font = nullptr;  // not owned
};

// A one-line editor of the same kind; registered, made by nothing.
class LabelEditLine : public VEditLine {
  VCL_CLASS(LabelEditLine)

 public:
  LabelEditLine() = default;
  ~LabelEditLine() override;
  bool key(int virtualKey, char character) override;
  bool free() override;

  PlotLabel* label = nullptr;
  VFont* font = nullptr;  // not owned
};
