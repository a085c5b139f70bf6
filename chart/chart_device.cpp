// The chart drawn on a port other than its window (a printer page, a
// picture): laid out again for the output rectangle and the device's
// resolution, framed, and each child drawn in its place.
#include <algorithm>
#include <cmath>

#include "chart/chart.h"
#include "chart/datawindow.h"
#include "chart/dateaxis.h"
#include "chart/fillerblock.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/plot.h"
#include "secdb/security.h"

namespace {

int32_t rounded(float f, int32_t size) { return static_cast<int32_t>(std::trunc(f * float(size) + 0.5f)); }

// Live data waits while the chart draws: every security holds its events
// and hands them on, in order, once the drawing is done.
class NotificationHold {
 public:
  explicit NotificationHold(const std::vector<Security*>& securities) : securities_(securities) {
    for (Security* s : securities_)
      if (s) s->holdNotifications();
  }
  ~NotificationHold() {
    for (Security* s : securities_)
      if (s) s->releaseNotifications();
  }
  NotificationHold(const NotificationHold&) = delete;
  NotificationHold& operator=(const NotificationHold&) = delete;

 private:
  std::vector<Security*> securities_;
};

// A child in black and white, or back in colour; a pane with its axis,
// caption and plots.
void blackAndWhite(ChartWindow* child, int16_t on) {
  child->setMonochrome(on);
  if (auto* pane = dynamic_cast<Graph*>(child))
    for (ChartWindow* part : {pane->getVerticalAxis(), pane->label, static_cast<ChartWindow*>(pane->getGraphWindow())})
      if (part) part->setMonochrome(on);
}

}  // namespace

int32_t Chart::deviceLineHeight(int32_t py) { return (py * 14 + 50) / 72 + 1; }

int32_t Chart::deviceFontStart(int32_t height, int32_t py) {
  const double inches = py > 0 ? double(height) / double(py) : 1000.0;
  return inches < 1.5 ? 7 : inches < 2.25 ? 8 : 9;
}

int16_t Chart::drawOnDevice(VPort* port, VRectangle* rect) {
  if (!rect || !port) return 0;
  if (checkPrintCancelled()) return 1;
  const int16_t blackWhite = monochrome;
  if (blackWhite) setMonochrome(1);
  const int16_t wasBlackWhite = blackWhiteOutput;
  blackWhiteOutput = blackWhite;
  // Every window is marked for a full repaint with recomputation; the
  // output is laid out and drawn below from the chart's state, so the
  // screen repaints when it next paints, not before the page.
  invalidateTree(1, 1, 0);
  printing = 1;
  NotificationHold hold(securities);
  setMeasurePort(port);
  auto finish = [&] {
    if (blackWhite) setMonochrome(0);
    blackWhiteOutput = wasBlackWhite;
    port->clipRegion(nullptr);
    setMeasurePort(nullptr);
    fitLabelFont(9);
  };
  if (children_.empty()) {
    finish();
    return 1;
  }

  int32_t x = 0, y = 0, w = 0, h = 0;
  rect->get(x, y, w, h);
  setDrawRect(x, y, w, h);
  pageWidth = w;
  pageHeight = h;
  int32_t py = 0;
  const int32_t px = port->pixelsPerInch(&py);
  fitLabelFont(deviceFontStart(h, py));
  const int32_t line = deviceLineHeight(py);
  w -= 2;
  paneAreaHeight = h;
  axisLabelWidth = computeAxisWidth(*port);

  int32_t d = 0;
  if (dataWindow) {
    float fx = 0, fy = 0, fw = 0, fh = 0;
    dataWindow->getFrame(&fx, &fy, &fw, &fh);
    d = std::max(static_cast<int32_t>(std::trunc(float(w) * fw + 0.05f)), static_cast<int32_t>(std::trunc(px * 0.9)));
  }
  const int32_t plotWidth = w - d - axisLabelWidth - 1;
  int32_t visible = 0;
  for (Graph* g : graphs)
    if (!g->hiddenByMaximize) ++visible;
  PointFigurePlot* pointFigure = nullptr;
  for (GraphWindow* g : graphWindows)
    if (g && g->getPointFigurePlot()) pointFigure = g->getPointFigurePlot();

  // The frame, filled with the background unless in black and white.
  framePen.set(lineColor, 1, 0);
  VPen* oldPen = port->usePen(&framePen);
  VBrush* oldBrush = nullptr;
  VRectangle outer(x - 2, y - 2, rect->width() + 4, rect->height() + 4);
  if (!blackWhite) {
    oldBrush = port->useBrush(&backgroundBrush);
    port->drawRegion(rect);
  } else {
    port->frameRegion(rect);
  }

  // The date axis first: the panes end at its top.
  int32_t axisHeight = 0;
  if (auto* axis = dynamic_cast<DateAxis*>(dateAxis)) {
    axisHeight = std::max<int32_t>(0, axis->preferredHeight(*port, plotWidth, h));
    paneAreaHeight -= axisHeight;
  }
  const int32_t axisTop = y + h - axisHeight;
  int32_t top = y;
  int32_t titleShrink = 0;
  if (dynamic_cast<Label*>(titleLabel))
    titleShrink = (py > 0 && double(h) / double(py) < 2.25) ? static_cast<int32_t>(std::trunc(0.7 * line)) : line;
  paneAreaHeight -= titleShrink;
  const int32_t paneArea = paneAreaHeight;
  int32_t panesLeft = visible;
  DateAxis* heldAxis = nullptr;
  VRectangle heldFrame;

  for (size_t i = 0; i < children_.size(); ++i) {
    auto* child = dynamic_cast<ChartWindow*>(children_[i]);
    port->clipRegion(&outer);
    if (!child) continue;
    if (blackWhite) blackAndWhite(child, 1);
    float a = 0, b = 0, c = 0, e = 0;
    child->getFrame(&a, &b, &c, &e);
    if (auto* label = dynamic_cast<Label*>(child)) {
      VRectangle frame;
      if (child == titleLabel) {
        label->setFirstDate(pointFigure ? pointFigure->getViewStartDate() : firstShown);
        label->setLastDate(lastShown);
        frame.set(x + 2, top, w - 2, titleShrink);
        top += titleShrink;
        port->clipRegion(&frame);
      } else {
        frame.set(x + rounded(a, w) + 2, y + rounded(b, h), rounded(c, w) - 2, rounded(e, h));
      }
      label->setDrawRect(frame);
      label->drawContents(*port, label->drawRect);
    } else if (auto* data = dynamic_cast<DataWindow*>(child)) {
      VRectangle frame(x + 2, top, d - 4, h - line);
      data->setDrawRect(frame);
      port->clipRegion(&frame);
      VRectangle area = frame;
      data->drawView(*port, area, cursorDate, barsShown, 1.0f);
    } else if (auto* axis = dynamic_cast<DateAxis*>(child)) {
      VRectangle frame(x + d + 1, axisTop, plotWidth, axisHeight);
      axis->setDrawRect(frame);
      if (pointFigure) {
        heldAxis = axis;
        heldFrame = frame;
      } else {
        port->clipRegion(&frame);
        axis->drawForOutput(*port, frame);
      }
    } else if (auto* filler = dynamic_cast<FillerBlock*>(child)) {
      VRectangle frame(x + d + plotWidth + 1, axisTop, w - plotWidth - d + 1, axisHeight);
      filler->setDrawRect(frame);
      port->clipRegion(&frame);
      filler->drawForOutput(*port, frame);
    } else if (auto* pane = dynamic_cast<Graph*>(child)) {
      if (!pane->hiddenByMaximize) {
        const int32_t height = panesLeft > 1 ? rounded(e, paneArea) : axisTop - top;
        VRectangle frame(x + d + 1, top, w - d - 1, height);
        pane->setDrawRect(frame);
        port->clipRegion(&frame);
        pane->drawForOutput(*port, frame);
        top += height;
        --panesLeft;
      }
    }
    if (blackWhite) blackAndWhite(child, 0);
    if (checkPrintCancelled()) break;
  }
  if (heldAxis) {
    port->clipRegion(&heldFrame);
    heldAxis->drawForOutput(*port, heldFrame);
  }
  port->usePen(oldPen);
  if (oldBrush) port->useBrush(oldBrush);
  finish();
  return 1;
}
