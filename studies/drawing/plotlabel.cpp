/*
 * Places a text on a chart pane and paints, measures, moves, erases, stores and edits it there.
 * The anchor and value are the lasting position, while textRect is the pixel copy that draw
 * refreshes and that hit tests, selection marks, the outline and erase read. beginEdit lays a
 * LabelEditBox over the pane; its Esc key comes back through keyPress to endEdit, which takes over
 * the text. Label and editor point at each other, so both pointers must be cut before either of
 * them goes.
 */
#include "studies/drawing/plotlabel.h"

#include <algorithm>
#include <cmath>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vclipboard.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vport.h"
#include "shell/msgbox.h"

VCL_REGISTER(PlotLabel, Plot);
VCL_REGISTER(LabelEditBox, VEditBox);
VCL_REGISTER(LabelEditLine, VEditLine);

namespace {

constexpr int32_t kNotXor = 10, kCopy = 13, kXor = 7;
constexpr uint32_t kMeasure = 0xC40, kDraw = 0x840, kMeasureOnly = 0xC00;
constexpr int32_t kEsc = 27, kEnter = 13;
constexpr MsgBoxStyle kInformation = 80;
constexpr const char* kNoTextToPaste =
    "This function allows you to paste text annotation into chart. \nSelect and copy text first.";

// A value at or below 1 gives 0, so no negative or undefined logarithm reaches the scale
// arithmetic; 100 gives about 4.605.
float logOrZero(float v) { return v > 1.0f ? std::log(v) : 0.0f; }

// Keeps the size of the client area but moves its corner to 0, 0: edges 10, 20, 310, 220 become a
// rectangle 300 wide and 200 high.
VRectangle clientArea(VWindow* w) {
  RECT c{0, 0, 0, 0};
  w->getClientRel(c);
  return VRectangle(0, 0, c.right - c.left, c.bottom - c.top);
}

// A short read counts as a failure, which is how restoreUndoState notices a stream that ends
// early.
bool readAll(VStream& s, void* to, size_t n) { return s.read(to, n) == n; }

}  // namespace

// ----- Construction and record ----------------------------------------------------------------------

PlotLabel::PlotLabel() { style = 2; }

PlotLabel::PlotLabel(const VString* t, const Date& a, float v, const VFont* f, COLORREF colour, COLORREF colour2)
    : anchor(a), value(v) {
  color = colour;
  color2 = colour;
  color3 = colour2;
  linePattern = 0;
  lineWidth = 0;
  style = 2;
  if (f) {
    font = f->shallowCopy();
    // Must follow the colour assignments above, or the given colour would replace the font's.
    color2 = f->color();
  }
  if (t) text_ = *t;
  syncPen();
}

PlotLabel::~PlotLabel() {
  if (editor) {
    LabelEditBox* e = editor;
    // The links are cut before the delete, so nothing that runs while the editor is destroyed can
    // call back into a label that is itself going away.
    editor = nullptr;
    e->label = nullptr;
    delete e;
  }
}

bool PlotLabel::free() {
  delete this;
  return true;
}

void PlotLabel::putTo(VArchiver& a) {
  a << kRecordVersion;
  Plot::putTo(a);
  a << style << uint32_t(color2);
  a.putObject(&anchor);
  a << double(value);
  a.putObject(&text_);
}

// Reads in exactly the order putTo writes. The value is stored as a double, which holds a float
// exactly, so narrowing it again loses nothing.
void PlotLabel::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  // An open editor is not part of the record, so a label read back starts without one.
  editor = nullptr;
  Plot::getFrom(a);
  uint32_t colour = 0;
  a >> style >> colour;
  color2 = colour & 0xFFFFFF;
  a.getObject(&anchor);
  double v = 0.0;
  a >> v;
  value = float(v);
  a.getObject(&text_);
}

PlotLabel* PlotLabel::fromClipboard(VWindow* owner, const Date& a, float v, const VFont* f, COLORREF colour,
                                    COLORREF colour2) {
  VClipBoard clipboard;
  VString t;
  // Empty text is treated like no text at all, so no invisible label is made. On success the
  // caller receives a newly allocated label.
  if (!clipboard.getText(t) || t.isEmpty()) {
    app::messageBox(kInformation, owner, "", kNoTextToPaste, {});
    return nullptr;
  }
  return new PlotLabel(&t, a, v, f, colour, colour2);
}

bool PlotLabel::copyText(VWindow* owner) {
  VClipBoard clipboard;
  return clipboard.put(&text_, owner);
}

// ----- Drawing -------------------------------------------------------------------------------------

bool PlotLabel::anchorPixel(int32_t& x, int32_t& y, int32_t top, int32_t h) {
  if (!graphWindow) return false;
  graphWindow->toPixel(anchor, value, x, y, this);
  // toPixel supplies x for both kinds of scale; on a semi-logarithmic pane (scale type 1) only y
  // is worked out again below.
  if (graphWindow->getScaleType() != 1) return true;
  if (drawingOffScreen()) {
    float hi = 0.0f, lo = 0.0f;
    graphWindow->getVerticalRange(&hi, &lo);
    float span = logOrZero(hi) - logOrZero(lo);
    // A range with equal limits, or one wholly at or below 1, has no logarithmic height; 1 stands
    // in to avoid a division by zero.
    if (span == 0.0f) span = 1.0f;
    // With top 0, height 200 and a range of 1 to 100, the value 10 lies halfway up in logarithms,
    // so y comes out at about 100.
    y = int32_t(float(top + h) - (logOrZero(value) - logOrZero(lo)) * float(h) / span);
  } else {
    y = scaleToPixels(logOrZero(value), h);
  }
  return true;
}

int16_t PlotLabel::draw(VPort* port, VRectangle* clip, const Date&, int32_t, float) {
  // While painting is suspended nothing is touched, so textRect still describes the last drawing.
  if (!port || !clip || !graphWindow || paintingSuspended()) return 0;
  const bool oldBk = port->enableBkColor(transparent == 0);
  brush.colors(color2, color3);
  VBrush* oldBrush = port->useBrush(&brush);
  int32_t x = 0, y = 0;
  anchorPixel(x, y, clip->top(), clip->height());
  pen.set(color2, lineWidth, linePattern);
  VPen* oldPen = port->usePen(&pen);
  VFont* oldFont = font ? port->useFont(font) : port->font();
  int32_t w = 0, h = 0;
  port->textSize(text_.gets(), &w, &h);
  textRect.set(x, y, w, h);
  // The measuring pass works on textRect before the drawing pass uses it, and what is left there
  // serves later hit tests and erasing.
  port->wrtText(text_.gets(), &textRect, kMeasure);
  port->wrtText(text_.gets(), &textRect, kDraw);
  // The port is shared with whatever is painted next, so font, pen, brush and background mode are
  // all put back.
  port->useFont(oldFont);
  port->usePen(oldPen);
  port->useBrush(oldBrush);
  port->enableBkColor(oldBk);
  return 1;
}

// Measures into the caller's rectangle and leaves textRect alone. It borrows the given port when
// there is one, and otherwise opens its own and closes it again.
int16_t PlotLabel::textBounds(VRectangle* rect, VPort* given) {
  if (!rect || !graphWindow) return 0;
  int32_t x = 0, y = 0;
  anchorPixel(x, y, 0, clientArea(graphWindow).height());
  VPort own(graphWindow);
  VPort* port = given;
  if (!port) {
    if (!own.open()) return 0;
    port = &own;
  }
  VFont* oldFont = font ? port->useFont(font) : port->font();
  int32_t w = 0, h = 0;
  port->textSize(text_.gets(), &w, &h);
  rect->set(x, y, w, h);
  port->wrtText(text_.gets(), rect, kMeasureOnly);
  port->useFont(oldFont);
  if (!given) own.close();
  return 1;
}

Plot* PlotLabel::hitTest(int32_t x, int32_t y, int32_t, VPort*, VRectangle*, const Date&, int32_t, float) {
  hit = 0;
  // Left and top edges belong to the text, right and bottom do not: a text 50 wide at x 10 is hit
  // from 10 to 59.
  if (x < textRect.left() || x >= textRect.right() || y < textRect.top() || y >= textRect.bottom()) return nullptr;
  hit = 1;
  return this;
}

int16_t PlotLabel::containsPoint(int32_t x, int32_t y) {
  if (!graphWindow) return 0;
  VRectangle clip = clientArea(graphWindow);
  // A hit is answered with -1, not 1, so callers should test for nonzero. The call also updates
  // hit.
  return hitTest(x, y, 0, nullptr, &clip, graphWindow->getFirstDate(), graphWindow->getBarsShown(), 1.0f) ? -1 : 0;
}

int16_t PlotLabel::moveBy(int32_t dx, int32_t dy, int32_t) {
  if (graphWindow) {
    int32_t x = 0, y = 0;
    // The offset is in pixels but the position is a date and a value, so the anchor is turned into
    // pixels, shifted and turned back.
    graphWindow->toPixel(anchor, value, x, y, this);
    graphWindow->fromPixel(x + dx, y + dy, anchor, value, this);
  }
  textRect.move(dx, dy);
  return 1;
}

// The stream carries no tags or lengths, so restoreUndoState has to read the same fields in the
// same order and sizes.
int16_t PlotLabel::saveUndoState(VStream* s) {
  if (!s) return 0;
  int32_t r[4] = {textRect.x(), textRect.y(), textRect.width(), textRect.height()};
  s->write(&anchor.value, sizeof anchor.value);
  s->write(&anchor.sequence, sizeof anchor.sequence);
  s->write(&value, sizeof value);
  s->write(r, sizeof r);
  return 1;
}

int16_t PlotLabel::restoreUndoState(VStream* s) {
  if (!s) return 0;
  // Everything is read into locals first; a stream that ends early returns 0 and leaves the label
  // as it was.
  Date a = anchor;
  float v = 0.0f;
  int32_t r[4] = {};
  if (!readAll(*s, &a.value, sizeof a.value) || !readAll(*s, &a.sequence, sizeof a.sequence) ||
      !readAll(*s, &v, sizeof v) || !readAll(*s, r, sizeof r))
    return 0;
  anchor = a;
  value = v;
  textRect.set(r[0], r[1], r[2], r[3]);
  return 1;
}

void PlotLabel::drawOutline() {
  VPort p(graphWindow);
  if (!p.open()) return;
  // The four sides, each drawn once, in exclusive-or: a second drawing
  // takes them off.
  VPen outline(color2);
  p.usePen(&outline);
  p.rule(kXor);
  // right() and bottom() lie one past the rectangle, so 1 is taken off to keep the lines on its
  // own pixels.
  const int32_t l = textRect.left(), t = textRect.top(), r = textRect.right() - 1, b = textRect.bottom() - 1;
  p.moveTo(l, t), p.lineTo(r, t);
  p.moveTo(r, t), p.lineTo(r, b);
  p.moveTo(r, b), p.lineTo(l, b);
  p.moveTo(l, b), p.lineTo(l, t);
  p.rule(kCopy);
  p.close();
}

void PlotLabel::highlight(int32_t code) {
  if (code == 4 || code == 5) {
    if (!graphWindow) return;
    // Code 4 shows the outline and 5 removes it, but drawing is a toggle, so a request for the
    // present state must be skipped. A second 4 would otherwise take the outline off while
    // xorShown still said it was there.
    if ((code == 4) == (xorShown != 0)) return;
    drawOutline();
    xorShown = code == 4 ? 1 : 0;
    return;
  }
  Plot::highlight(code);
}

int16_t PlotLabel::drawSelectionMarks(VPort* port, VRectangle*, const Date&, int32_t, float) {
  if (!port) return 0;
  // The same call shows and hides the marks: black under the not-exclusive-or rule inverts the
  // pixels, and a repeat inverts them back. marksShown follows along.
  marksShown = marksShown ? 0 : 1;
  VBrush black(0, 0);
  VBrush* oldBrush = port->useBrush(&black);
  port->rule(kNotXor);
  const int32_t l = textRect.left(), t = textRect.top(), r = textRect.right(), b = textRect.bottom();
  // The squares sit just outside the corners: for a text with its left edge at 20, the left pair
  // covers x 13 to 19.
  for (const auto& [cx, cy] : {std::pair{l - 7, t - 7}, {r, t - 7}, {l - 7, b}, {r, b}}) {
    VRectangle square(cx, cy, 7, 7);
    port->fillRegion(&square);
  }
  port->rule(kCopy);
  port->useBrush(oldBrush);
  return 1;
}

int16_t PlotLabel::erase(int32_t) {
  if (!graphWindow) return 0;
  // The margin of 20 also takes in the 7-pixel selection squares. A text 60 wide at x 100 clears
  // from 80 to 180.
  VRectangle area(textRect.x() - 20, textRect.y() - 20, textRect.width() + 40, textRect.height() + 40);
  VPort p(graphWindow);
  if (p.open()) {
    p.useBrush(&graphWindow->getBackgroundBrush());
    p.fillRegion(&area);
    p.close();
  }
  graphWindow->redraw(&area);
  return 1;
}

int16_t PlotLabel::getDataRange(float* low, float* high) {
  if (style != 0 && graphWindow && graphWindow->getRangeMode() == 3) {
    *low = graphWindow->userLow;
    *high = graphWindow->userHigh;
    return 1;
  }
  // The text hangs below its anchor, so the range must reach the value at its lower edge. If
  // measuring fails, bottom stays equal to value and the range is a single point.
  float bottom = value;
  if (graphWindow) {
    VRectangle r;
    int32_t x = 0, y = 0;
    graphWindow->toPixel(anchor, value, x, y, this);
    if (textBounds(&r, nullptr)) {
      Date d;
      graphWindow->fromPixel(x + r.width(), y + r.height(), d, bottom, this);
    }
  }
  *low = std::min(value, bottom);
  *high = std::max(value, bottom);
  return 1;
}

// ----- Editing -------------------------------------------------------------------------------------

int16_t PlotLabel::beginEdit(int32_t columns) {
  // A label has at most one editor; asking again while it is open changes nothing and still
  // answers 1.
  if (editor || !graphWindow) return 1;
  if (Chart* chart = graphWindow->getChart()) chart->editedLabel = this;
  VPort p(graphWindow);
  int32_t cw = 0, ch = 0;
  if (p.open()) {
    if (font) p.useFont(font);
    p.textSize("X", &cw, &ch);
    p.close();
  }
  // With an "X" 16 pixels high, line is 22 and margin 3, so the box is 88 high and starts 3 pixels
  // left of and above the anchor.
  const int32_t line = int32_t(1.4 * double(ch));
  const int32_t margin = int32_t(0.15 * double(line));
  int32_t x = 0, y = 0;
  graphWindow->toPixel(anchor, value, x, y, this);
  editor = new LabelEditBox(x - margin, y - margin, cw * columns, 4 * line, graphWindow, this, font, &text_);
  return 1;
}

int16_t PlotLabel::endEdit() {
  if (!editor || !graphWindow) return 1;
  Chart* chart = graphWindow->getChart();
  if (chart) chart->editedLabel = nullptr;
  if (font) color2 = font->color();
  // The text has to be taken before the editor is freed below.
  text_ = editor->getText();
  LabelEditBox* e = editor;
  // With editor already null, an endEdit reached again during hide or free returns at its first
  // test, and the cleared label stops the box from calling back.
  editor = nullptr;
  e->label = nullptr;
  e->hide();
  e->free();
  // Back to the pointer tool.
  if (chart) chart->drawingTool = 0;
  VRectangle r;
  // Measured after the new text is in place, so the redrawn area fits what was typed.
  if (textBounds(&r, nullptr)) {
    VRectangle area(r.x() - 20, r.y() - 20, r.width() + 40, r.height() + 40);
    graphWindow->redraw(&area);
  }
  graphWindow->update();
  return 1;
}

int16_t PlotLabel::keyPress(int32_t key, int32_t) {
  if (key == kEsc) endEdit();
  return 1;
}

// ----- The editors ---------------------------------------------------------------------------------

LabelEditBox::LabelEditBox(int32_t x, int32_t y, int32_t w, int32_t h, VWindow* pane, PlotLabel* l, VFont* f,
                           const VString* text)
    : VEditBox(VFrame::pixels(x, y, w, h), pane, text ? text->gets() : nullptr), label(l), font(f) {
  if (f) setFont(f);
  show();
  // Taking the focus at once lets typing and Esc reach the box without a click.
  if (hwnd()) SetFocus(hwnd());
}

LabelEditBox::~LabelEditBox() = default;

void LabelEditBox::getInfo(VWinInfo& info) {
  // The base class fills the record first; the class name and extra style bits are then laid over
  // it.
  VEditBox::getInfo(info);
  info.className = "edit";
  info.style |= 0x1C4;  // multi-line, automatic scrolls both ways, selection kept shown
}

bool LabelEditBox::getMinSize(short& width, short& height) {
  VPort p(this);
  int32_t cw = 0, ch = 0;
  if (p.open()) {
    if (font) p.useFont(font);
    p.textSize("X", &cw, &ch);
    p.close();
  }
  width = short(25 * cw);
  height = short(1.4 * double(ch));
  return true;
}

bool LabelEditBox::key(int virtualKey, char character) {
  if (virtualKey == kEsc) {
    // This call leads to endEdit, which frees the box, so no member may be used after it.
    if (label) label->keyPress(kEsc, 0);
    return true;
  }
  return VEditBox::key(virtualKey, character);
}

bool LabelEditBox::notified(WORD code) {
  switch (code) {
    case 0x300:
    case 0x500: {
      // Both callbacks run when both are set, changed_ first; the answer tells whether there was
      // one.
      bool any = false;
      if (changed_) changed_(this), any = true;
      if (change_) change_(this), any = true;
      return any;
    }
    case 0x8000:
      if (hwnd()) SetFocus(hwnd());
      return true;
    default:
      return false;
  }
}

// A handler of the editor may be running (Esc ends the editing from its
// key handler): the window library deletes it once that returns.
bool LabelEditBox::free() { return VEditBox::free(); }

LabelEditLine::~LabelEditLine() = default;

bool LabelEditLine::key(int virtualKey, char character) {
  // Enter ends a single line rather than adding to it, so it is passed on like Esc. Both keys are
  // consumed even without a label.
  if (virtualKey == kEnter || virtualKey == kEsc) {
    if (label) label->keyPress(virtualKey, 0);
    return true;
  }
  return VEditLine::key(virtualKey, character);
}

bool LabelEditLine::free() { return VEditLine::free(); }
