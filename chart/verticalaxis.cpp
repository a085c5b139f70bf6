/*
 * Turns a value range into a labelled vertical scale. setRange and setPaneHeight store the inputs;
 * draw picks the label step, asks the pane's graph window for pixel positions and leaves the step
 * index that formatLabel and neededWidth use afterwards. With the grid on, draw also refills
 * labelPositions and the graph window's valueLabelY. paint is the screen route into draw and steps
 * aside while the chart prints, when draw computes logarithmic positions itself.
 */
#include "chart/verticalaxis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chart/chart.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"

VCL_REGISTER(VerticalAxis, ChartWindow);

// Must stay ascending, because draw gives up at the first step larger than the range. formatLabel
// chooses decimals by position in this table (0.0025 is index 2, 0.125 is index 9), so inserting
// an entry means changing its index tests too.
const float VerticalAxis::kSteps[VerticalAxis::kStepCount] = {
    0.0005f,     0.001f,      0.0025f,     0.005f,      0.01f,       0.02f,       0.025f,       0.05f,
    0.1f,        0.125f,      0.25f,       0.5f,        1.0f,        2.5f,        5.0f,        10.0f,
    20.0f,       25.0f,       50.0f,       100.0f,      200.0f,      250.0f,      500.0f,      1000.0f,
    5000.0f,     10000.0f,    15000.0f,    20000.0f,    25000.0f,    30000.0f,    35000.0f,    40000.0f,
    45000.0f,    50000.0f,    100000.0f,   200000.0f,   250000.0f,   500000.0f,   1000000.0f,  1500000.0f,
    2000000.0f,  2500000.0f,  5000000.0f,  10000000.0f, 15000000.0f, 20000000.0f, 25000000.0f, 50000000.0f,
    100000000.0f, 250000000.0f, 500000000.0f, 1000000000.0f, 1500000000.0f, 2000000000.0f};

VerticalAxis::VerticalAxis() { axisPen.set(axisColor, 1, 0); }

VerticalAxis::VerticalAxis(float x, float y, float w, float h, Graph* p, Chart* c, COLORREF line,
                           COLORREF background, COLORREF foreground, const char*, VWindow* owner, int16_t decimals)
    : ChartWindow(x, y, w, h, owner), pane(p), decimalLabels(decimals) {
  chart = c;
  // Only the low 24 bits, the red, green and blue of a COLORREF, are kept; getFrom applies the
  // same mask.
  lineColor = line & 0xFFFFFF;
  axisColor = lineColor;
  backgroundColor = background & 0xFFFFFF;
  foregroundColor = foreground & 0xFFFFFF;
  backgroundBrush.colors(backgroundColor, backgroundColor);
  accentBrush.colors(foregroundColor, backgroundColor);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
  axisPen.set(axisColor, 1, 0);
  pen.set(0, 2, 0);
}

bool VerticalAxis::free() {
  delete this;
  return true;
}

int16_t VerticalAxis::setRange(float high, float low) {
  valueHigh = high;
  valueLow = low;
  return 1;
}

int16_t VerticalAxis::setPaneHeight(int32_t pixels) {
  paneHeight = pixels;
  return 1;
}

GraphWindow* VerticalAxis::graphWindow() const { return pane ? pane->getGraphWindow() : nullptr; }

int32_t VerticalAxis::labelHeight() const { return chart ? chart->labelFontHeight : -1; }

// ----- Labels ----------------------------------------------------------------------------------

int16_t VerticalAxis::formatLabel(float value, bool asInteger, std::string& text) const {
  text.clear();
  if (!pane) return 0;
  char buf[64];
  if (decimalLabels == 1 && !asInteger) {
    const char* format = "%6.2f";
    // Steps that two places cannot show: 0.0005 and 0.0025 need four, while 0.001, 0.005, 0.025
    // and 0.125 need three.
    if (stepIndex == 0 || stepIndex == 2) format = "%6.4f";
    else if (stepIndex == 1 || stepIndex == 3 || stepIndex == 6 || stepIndex == 9) format = "%6.3f";
    std::snprintf(buf, sizeof buf, format, double(value));
    text = buf;
    return 1;
  }
  // "%.0f" alone rounds halves to even, so 2.5 would print as 2; std::round makes it 3.
  const double rounded = std::round(std::fabs(double(value)));
  if (value < 0.0f) text = "-";
  std::snprintf(buf, sizeof buf, "%.0f", rounded);
  text += buf;
  return 1;
}

int32_t VerticalAxis::neededWidth(VPort& port) {
  const int32_t lh = fitFont(port, labelHeight(), 0);
  if (lh <= 0) return 20;
  const int32_t ppi = port.pixelsPerInch();
  Measured key;
  // The key holds what the label texts and their size depend on. A new input to formatLabel or to
  // the font must join it and operator==, or an outdated width would be returned.
  key.low = valueLow, key.high = valueHigh, key.decimals = decimalLabels, key.step = stepIndex;
  key.lineHeight = lh, key.ppi = ppi;
  if (VFont* f = port.font()) key.face = f->face(), key.points = f->points(), key.italic = f->italic();
  if (pane && measured_.width >= 0 && key == measured_) return measured_.width;
  const int32_t t1 = int32_t(float(ppi) * 5.0f / 96.0f);
  std::string low, high;
  formatLabel(valueLow, decimalLabels == 0, low);
  formatLabel(valueHigh, decimalLabels == 0, high);
  // Either end can be the wider one, as with -1000.00 and 5.00, so both are measured. At 96 pixels
  // per inch a 40 pixel text needs 40 + 2 * 5 = 50.
  int32_t wl = 0, wh = 0, th = 0;
  port.textSize(low.c_str(), &wl, &th);
  port.textSize(high.c_str(), &wh, &th);
  key.width = std::max(wl, wh) + 2 * t1;
  measured_ = key;
  return key.width;
}

// ----- Drawing ---------------------------------------------------------------------------------

int16_t VerticalAxis::draw(VPort* port, VRectangle* area) {
  if (!port || !area) return 0;
  if (chart && !chart->paintingEnabled) return 0;
  GraphWindow* gw = graphWindow();
  const bool grid = chart && chart->showHorizontalGrid;
  if (grid) {
    // Emptied before the early returns below, so an axis with nothing to draw leaves no grid
    // positions from the previous range.
    labelPositions.setCount(0);
    if (gw) gw->valueLabelY.clear();
  }
  if (!pane || (valueHigh == 0.0f && valueLow == 0.0f)) return 0;
  stepIndex = 0;
  const int32_t ppi = port->pixelsPerInch();
  // 5 and 3 pixels at 96 per inch, in proportion elsewhere: at 600 they come to 31 and 18.
  const int32_t t1 = int32_t(float(ppi) * 5.0f / 96.0f), t2 = int32_t(float(ppi) * 3.0f / 96.0f);
  const int32_t x = area->left(), y0 = area->top(), h = area->height();
  const int32_t bottom = y0 + h;
  axisPen.color(lineColor);
  // From here on, every return has to put oldPen back first.
  VPen* oldPen = port->usePen(&axisPen);
  port->moveTo(x, y0);
  port->lineTo(x, y0 + h);

  // The step: the first whose labels stand at least g apart.
  const float range = std::fabs(valueHigh - valueLow);
  const float g = 1.1f * float(labelHeight());
  float s = 0.0f;
  int32_t spacing = 0;
  for (int i = 0; i < kStepCount; ++i) {
    // Whole steps in the range. With a range of 10, a height of 200 and labels 20 high, g is 22:
    // step 1 gives 10 steps of 20 pixels, too tight, and step 2.5 gives 4 steps of 50, so index 13
    // is taken.
    const float n = std::trunc(range / kSteps[i]);
    if (n < 1.0f) break;
    spacing = n > float(h) ? 0 : int32_t(float(h) / n);
    if (float(spacing) >= g) {
      s = kSteps[i];
      stepIndex = i;
      break;
    }
  }
  if (s == 0.0f) {
    port->usePen(oldPen);
    return 0;
  }
  const int32_t lh = fitFont(*port, labelHeight(), 0);
  if (lh < 1) {
    port->usePen(oldPen);
    return 0;
  }
  const int32_t half = lh / 2;
  const int32_t scale = pane->getScaleType();
  // Added on screen to the graph window's y: an axis 220 high beside a pane of 200 moves its ticks
  // down by 20.
  const int32_t off = h - paneHeight;

  double step = double(s);
  // Starting a step low gives the first visible tick a predecessor, which its minor tick needs.
  // For a low of 101 and a step of 2.5, floor(40.4) - 1 = 39, so the loop begins at 97.5.
  const double first = (std::floor(double(valueLow) / step) - 1.0) * step;
  const double magnitude = std::max(std::fabs(double(valueLow)), std::fabs(double(valueHigh))) / 100000.0;
  if (step <= magnitude) step = magnitude;
  // No more ticks than labels fit, with room for the ones below the bottom.
  const int32_t maxTicks = int32_t(float(h) / std::max(g, 1.0f)) + 3;

  const bool printingNow = chart && chart->printing;
  double lb = 0.0, c = 0.0;
  if (printingNow && scale == 1 && gw) {
    // Values up to 1 count as logarithm 0, here and in the loop. c is pixels per unit of
    // logarithm: for 10 to 1000 on 400 pixels, 100 falls halfway, about 200 above the bottom.
    const double la = gw->rangeHigh > 1.0f ? std::log(double(gw->rangeHigh)) : 0.0;
    lb = gw->rangeLow > 1.0f ? std::log(double(gw->rangeLow)) : 0.0;
    double d = la - lb;
    if (d == 0.0) d = 1.0;
    c = double(paneHeight) / d;
  }

  std::string text;
  int32_t previousY = 0, previousWritten = bottom;
  int32_t ticks = 0;
  for (double u = first; u <= double(valueHigh) && ticks < maxTicks; u = first + step * double(++ticks)) {
    axisPen.color(lineColor);
    port->usePen(&axisPen);
    int32_t y = 0;
    if (scale == 1) {
      const double lu = u > 1.0 ? std::log(u) : 0.0;
      if (printingNow) y = int32_t(float(y0 + h) - float((lu - lb) * c));
      else if (gw) y = gw->logValueToY(float(lu));
    } else if (gw) {
      const float value = float(u);
      gw->valueToY(value, y, nullptr);
    }
    // The grid gets the graph window's own y, before off is added.
    const int32_t rawY = y;
    if (!printingNow) y += off;
    if (y < bottom) {
      port->moveTo(x, y);
      port->lineTo(x + t1, y);
      if (grid) {
        labelPositions.add(rawY, rawY);
        if (gw) gw->valueLabelY.push_back(rawY);
      }
      if (ticks > 0) {
        const int32_t mid = (y + previousY) / 2;
        port->moveTo(x, mid);
        port->lineTo(x + t2, mid);
      }
    }
    axisPen.color(foregroundColor);
    port->usePen(&axisPen);
    formatLabel(float(u), false, text);
    // A label is centred on its tick, so one closer to the bottom than half a line would be cut.
    // For scale type 0 the chosen step already leaves room; logarithmic labels crowd towards the
    // top, so one is written only a full line above the last written. Other types get ticks
    // without labels.
    if (y <= bottom - half) {
      const bool write = scale == 0 || (scale == 1 && previousWritten - y >= lh);
      if (write) {
        port->wrtText(text.c_str(), x + t1, y - half);
        previousWritten = y;
      }
    }
    // Kept for ticks below the bottom as well, since the next one may be visible.
    previousY = y;
  }
  port->usePen(oldPen);
  return 1;
}

bool VerticalAxis::paint() {
  // needsRecompute stays set here, so the background is still painted once painting is enabled
  // again.
  if (chart && !chart->paintingEnabled) return false;
  if (chart && chart->printing) return true;
  if (needsRecompute) paintBackground();
  if (selected) drawSelectionMarks();
  RECT r{0, 0, 0, 0};
  getClientRel(r);
  VRectangle area(0, 0, r.right - r.left, r.bottom - r.top);
  if (port.openOn(this)) {
    draw(&port, &area);
    port.close();
  }
  setNeedsRecompute(0);
  if (chart && (chart->mode & 0x2)) {
    int cx = -1, cy = -1;
    chart->getCrosshairPoint(&cx, &cy);
    drawCrosshair(cx, cy);
  }
  return true;
}

// ----- Archive ---------------------------------------------------------------------------------

void VerticalAxis::putTo(VArchiver& a) {
  // getFrom reads the same types in the same order, so a change here needs the same change there.
  a << int32_t(1);
  ChartWindow::putTo(a);
  a << int32_t(decimalLabels);
  float x = 0, y = 0, w = 0, h = 0;
  getFrame(&x, &y, &w, &h);
  a << double(x) << double(y) << double(w) << double(h);
  a << int32_t(axisColor) << int32_t(backgroundColor) << int32_t(foregroundColor) << int32_t(lineColor);
  a << std::string(faceName);
}

void VerticalAxis::getFrom(VArchiver& a) {
  int32_t version = 0, decimals = 0;
  a >> version;
  ChartWindow::getFrom(a);
  a >> decimals;
  decimalLabels = static_cast<int16_t>(decimals);
  double f[4] = {};
  a >> f[0] >> f[1] >> f[2] >> f[3];
  keepFrame(float(f[0]), float(f[1]), float(f[2]), float(f[3]));
  int32_t axis = 0, back = 0, fore = 0, line = 0;
  a >> axis >> back >> fore >> line;
  axisColor = COLORREF(axis) & 0xFFFFFF;
  backgroundColor = COLORREF(back) & 0xFFFFFF;
  foregroundColor = COLORREF(fore) & 0xFFFFFF;
  lineColor = COLORREF(line) & 0xFFFFFF;
  std::string face;
  a >> face;
  setFaceName(face.c_str());
  // The colours just read take effect through these objects, so they are rebuilt; a window that
  // already exists also needs its background set anew.
  accentBrush.colors(foregroundColor, backgroundColor);
  axisPen.set(axisColor, 1, 0);
  backgroundBrush.colors(backgroundColor, backgroundColor);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
}
