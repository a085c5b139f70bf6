/*
 * Lays the ribbon's children out in a single line, down or across by the client's longer side.
 * Children keep their size except the colour strip, which is given one to suit the direction.
 * Extra gaps set off groups at fixed child positions.
 */
#include "shell/windows/colorribbon.h"

#include <algorithm>

#include "shell/windows/colorstrip.h"
#include "platform/wincore/window.h"

VCL_REGISTER(ColorRibbon, ToolBar);

namespace {

// The tool bar's rule: while the ribbon is shown, hidden children take no
// room; a ribbon not on the screen yet lays out all of them.
bool onScreen(const VWindow* w) { return w->hwnd() && IsWindowVisible(w->hwnd()); }

// The gap of 15.6 pixels, kept whole as the layout always did.
int32_t gapped(int32_t v) { return static_cast<int32_t>(v + 15.6); }

}  // namespace

ColorRibbon::ColorRibbon() = default;

ColorRibbon::ColorRibbon(const VFrame& frame, uint32_t boardStyle, COLORREF colour, VWindow* parent,
                         uint32_t viewFlags)
    : ToolBar(frame, boardStyle, colour, parent, viewFlags) {}

ColorRibbon::~ColorRibbon() = default;

bool ColorRibbon::free() {
  delete this;
  return true;
}

void ColorRibbon::arrange() {
  if (!hwnd_) return;
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd_, &client);
  const int32_t W = client.right - client.left, H = client.bottom - client.top;
  const bool vertical = H > W;
  if (W > H) {
    setHSpacing(1);
    setVSpacing(2);
  } else {
    setHSpacing(2);
    setVSpacing(1);
  }
  const int32_t hs = getHSpacing(), vs = getVSpacing(), b = outerBevelWidth;
  int32_t x = b + hs, y = b + vs, lineHeight = 0;
  // A child of a hidden window counts as not visible, so without this a layout before the first
  // show would skip them all.
  const bool everyChild = !onScreen(this);
  int32_t k = -1;
  for (VWindow* child : children_) {
    // Counted before the skips, so hidden children do not shift the places of the gaps.
    ++k;
    if (!child->hwnd()) continue;
    if (!everyChild && !onScreen(child)) continue;
    RECT r{0, 0, 0, 0};
    child->getRel(r);
    const int32_t cw = r.right - r.left, ch = r.bottom - r.top;
    const bool isStrip = dynamic_cast<ColorStrip*>(child) != nullptr;
    if (vertical) {
      // The gap comes to 15 whole pixels, as the fraction is cut off.
      if (k == 0 || k == 5 || k == 6 || k == 8) y = gapped(y);
      x = b + hs;
      y = y + lineHeight + vs;
      if (isStrip) {
        int32_t h = H - y - 48;
        // The strip takes the height left less 48, within 208 to 432: H 600 and y 200 give 352. A
        // negative rest gives 432.
        h = h < 0 ? 432 : std::clamp(h, 208, 432);
        child->move(x - 1, y, 2 * (13 - b), h);
      } else {
        child->move(x, y, cw, ch);
      }
      lineHeight = ch;
    } else {
      if (k == 0 || k == 5 || k == 8) x = gapped(x);
      if (isStrip)
        child->move(x, y - 1, 304, 2 * (12 - b));
      else
        child->move(x, y, cw, ch);
      x = x + cw + hs;
      lineHeight = std::max(lineHeight, ch);
    }
  }
}
