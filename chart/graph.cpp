/*
 * Lays out, paints, prints and archives one pane of a chart and passes scrolling on to its graph
 * window. On screen, `resized` places the children and `paint` adds the frame line. For print and
 * copy, `drawForOutput` gives each child a draw rectangle on the port and then draws them in turn.
 * Both paths set `separatorX`, which the frame drawing reads. An archived pane is rebuilt child by
 * child in the order `putTo` wrote it, and it joins the chart once its graph window has been read.
 */
#include "chart/graph.h"

#include <algorithm>
#include <utility>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/verticalaxis.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/vport.h"

VCL_REGISTER(Graph, ChartWindow);

Graph::Graph() { framePen.set(lineColor, 1, 0); }

Graph::Graph(float x, float y, float w, float h, COLORREF foreground, COLORREF background, COLORREF text,
             COLORREF axis, Chart* c, ChartMdi* owner)
    : ChartWindow(x, y, w, h, c) {
  chart = c;
  chartMdi = owner;
  lineColor = foreground;
  framePen.set(foreground, 1, 0);
  backgroundColor = background;
  backgroundBrush.colors(background, background);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
  foregroundColor = text;
  axisColor = axis;
  selected = selectRequested = 0;
}

// The loop walks a copy of the child list, so a child that leaves the list while it is being
// deleted cannot upset the iteration. The three pointers name children too, hence they are cleared
// and not deleted again.
Graph::~Graph() {
  // The children are the pane's: they go with it.
  for (VWindow* c : std::vector<VWindow*>(children())) delete c;
  graphWindow = nullptr;
  label = verticalAxis = nullptr;
}

// Stores the pointer and nothing more: an axis set earlier is not deleted here, and the new one
// goes with the pane only if it is among its children.
int16_t Graph::setVerticalAxis(ChartWindow* axis) {
  verticalAxis = axis;
  return 1;
}

void Graph::collectGraphWindows(std::vector<GraphWindow*>& out) const {
  for (VWindow* c : children())
    if (auto* g = dynamic_cast<GraphWindow*>(c)) out.push_back(g);
}

int32_t Graph::setIndex(int32_t i) { return std::exchange(paneIndex, i); }

int32_t Graph::setScaleType(int32_t t) { return std::exchange(scaleType, t); }

// An axis of another class than VerticalAxis cannot be asked for its width and gets the chart's
// common one, or 0 without a chart.
int32_t Graph::axisWidthFor(VPort& port) {
  // The width the vertical axis needs on the port, when the pane has one.
  if (auto* axis = dynamic_cast<VerticalAxis*>(verticalAxis)) return axis->neededWidth(port);
  return verticalAxis ? (chart ? chart->getAxisWidth() : 0) : 0;
}

// ----- Forwarding -------------------------------------------------------------------------------

int32_t Graph::scrollBars(int32_t bars) {
  // The answer is the graph window's pixel shift, which the caller can hand to `scrollPixels`. A
  // pane without children gives 1, and one with no graph window among its first 51 children gives
  // 0.
  if (children().empty()) return 1;
  int looked = 0;
  for (VWindow* c : children()) {
    if (++looked > 51) break;
    if (auto* g = dynamic_cast<GraphWindow*>(c)) return g->scrollBars(bars);
  }
  return 0;
}

int16_t Graph::scrollPixels(int32_t dx, GraphWindow** window, RECT* uncovered) {
  *window = nullptr;
  *uncovered = RECT{0, 0, 0, 0};
  if (dx == 0) return 1;
  for (VWindow* c : children()) {
    auto* g = dynamic_cast<GraphWindow*>(c);
    if (!g) continue;
    g->setFullRepaint(1);
    RECT r{0, 0, 0, 0};
    g->getClientRel(r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The strip is two pixels wider than the shift, to cover what was cut at the old edge. With w
    // = 500, dx = -30 gives x = 468 and width 32, up to the right edge; dx = 30 gives x = 0 and
    // width 32.
    VRectangle strip = dx > 0 ? VRectangle(0, 0, dx + 2, h) : VRectangle(w + dx - 2, 0, 2 - dx, h);
    // Nothing is marked yet: the caller marks the strip (which holds what
    // the shift uncovered) once the window's edge is painted.
    RECT bare{0, 0, 0, 0};
    // Without SW_INVALIDATE the call marks nothing for painting and just reports the bared area,
    // which is joined to the strip below.
    ScrollWindowEx(g->hwnd(), dx, 0, nullptr, nullptr, nullptr, &bare, SW_SCROLLCHILDREN);
    g->setNeedsRecompute(1);
    *window = g;
    const RECT s = strip.toRect();
    UnionRect(uncovered, &s, &bare);
    break;
  }
  return 1;
}

void Graph::resetScroll() {
  int looked = 0;
  for (VWindow* c : children()) {
    if (++looked > 51) break;
    if (auto* g = dynamic_cast<GraphWindow*>(c)) g->resetScroll();
  }
}

void Graph::setPlotLabelColor(COLORREF c) {
  for (VWindow* w : children())
    if (auto* g = dynamic_cast<GraphWindow*>(w)) {
      for (Plot* p : g->getPlots())
        if (dynamic_cast<LabelStudy*>(p)) p->setColor(c, 0);
      g->update();
    }
}

// Each graph window gets the call, and the answer of the last one is returned. It is 1 without
// children and 0 if none of them is a graph window.
int16_t Graph::setPlotsSelected(int16_t on, int arg) {
  if (children().empty()) return 1;
  int16_t answer = 0;
  for (VWindow* c : children())
    if (auto* g = dynamic_cast<GraphWindow*>(c)) answer = g->setPlotsSelected(on, arg);
  return answer;
}

// ----- Layout and drawing -----------------------------------------------------------------------

void Graph::rememberPosition() {
  // `resized` compares the top kept here with the new one to tell the chart whether the pane's
  // upper edge moved, so this must run after each layout.
  RECT r{0, 0, 0, 0};
  getRel(r);
  lastX = r.left;
  lastY = r.top;
  lastW = r.right - r.left;
  lastH = r.bottom - r.top;
}

bool Graph::resized(int width, int height) {
  if (chart && chart->printing) return true;
  // Both sides must be small for the layout to be skipped; a pane 300 wide and 15 high is still
  // laid out.
  if (width <= 20 && height <= 20) return true;
  if (children().empty()) return true;
  if (chart && !chart->isLayingOut()) {
    RECT r{0, 0, 0, 0};
    getRel(r);
    // The chart hears of the change while `lastY` still holds the old top; remembering the
    // position first would hide a move of the upper edge.
    chart->paneResized(this, r.right - r.left, r.bottom - r.top, r.top != lastY ? 1 : 0);
    chart->relayout(1);
    rememberPosition();
    return true;
  }
  const int32_t axisWidth = chart ? chart->getAxisWidth() : 0;
  separatorX = width - axisWidth + 1;
  VPort p(this);
  // 96 stands in when the port does not open, which gives a caption of (101 * 10) / 72 + 2 = 16
  // pixels.
  int32_t dpiY = 96;
  if (p.open()) {
    p.pixelsPerInch(&dpiY);
    p.close();
  }
  const int32_t labelHeight = screenCaptionHeight(dpiY);
  // For 600 x 300 pixels, an axis width of 60 and a 16-pixel caption, the label gets (1, 1, 540,
  // 16), the graph window (1, 17, 540, 282) and a right-hand axis (541, 1, 58, 298). `y` advances
  // as children are met, so the label has to come before the graph window in the child list.
  int32_t y = 1;
  for (VWindow* c : children()) {
    auto* w = dynamic_cast<ChartWindow*>(c);
    if (!w) {
      c->update();
      continue;
    }
    if (w == label) {
      w->moveTo(1, y, width - axisWidth, labelHeight);
      y += labelHeight;
    } else if (w == verticalAxis) {
      w->moveTo(axisOnLeft ? 1 : separatorX, 1, axisWidth - 2, height - 2);
    } else if (auto* g = dynamic_cast<GraphWindow*>(w)) {
      g->resetScroll();
      const int32_t x = axisOnLeft ? axisWidth - 2 : 1;
      // Without a caption label the graph window starts under its strip all
      // the same, so that the plots keep their place when the label comes.
      const int32_t top = label ? y : 1 + labelHeight;
      const int32_t h = height - labelHeight - 2;
      g->moveTo(x, top, width - axisWidth, h);
      if (auto* axis = dynamic_cast<VerticalAxis*>(verticalAxis)) axis->setPaneHeight(h);
      graphWindow = g;
      y = top + h;
    }
  }
  rememberPosition();
  return true;
}

bool Graph::paint() {
  if (chart && !chart->paintingEnabled) return false;
  if (chart && chart->printing) return true;
  // During a chart layout the background is left alone unless a full repaint was asked for.
  if (fullRepaint || (chart && !chart->isLayingOut())) paintBackground();
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  drawRect.set(0, 0, c.right - c.left, c.bottom - c.top);
  VPort p(this);
  if (p.open()) {
    drawFrame(p, drawRect);
    p.close();
  }
  return true;
}

int16_t Graph::drawFrame(VPort& port, const VRectangle& r) {
  if (chart && !chart->paintingEnabled) return 0;
  // A sizable pane gets no line here. Otherwise the line runs along the bottom, and a mark one
  // pixel high at the top shows where the axis begins, since lineTo leaves out its end point.
  if (!sizable) {
    framePen.set(lineColor, 1, 0);
    VPen* old = port.usePen(&framePen);
    port.moveTo(r.left(), r.top() + r.height() - 1);
    port.lineTo(r.left() + r.width(), r.top() + r.height() - 1);
    port.moveTo(separatorX, r.top());
    port.lineTo(separatorX, r.top() + 1);
    port.usePen(old);
  }
  return 1;
}

int32_t Graph::outputCaptionHeight(int32_t dpiX, int32_t dpiY, int32_t width, int32_t height) {
  // A resolution of 0 or less switches its test off and so avoids the division. At 300 dots per
  // inch, 1199 pixels count as narrow and 1200, exactly 4 inches, do not.
  const bool narrow = dpiX > 0 && float(width) / float(dpiX) < 4.0f;
  const bool low = dpiY > 0 && float(height) / float(dpiY) < 0.65f;
  const int32_t points = narrow || low ? 9 : 12;
  return (dpiY * points) / 72 + 1;
}

int16_t Graph::drawForOutput(VPort& port, const VRectangle& a) {
  if (chart && !chart->paintingEnabled) return 0;
  const int32_t left = a.left(), top = a.top(), width = a.width(), height = a.height();
  const int32_t axisWidth = chart ? chart->axisWidthFor(port) : 0;
  separatorX = left + width - axisWidth;
  // On a printer the line sits at `top + height`, one pixel below the area's last row; on other
  // ports it sits on that row.
  const int32_t yb = top + height - ((chart && chart->printing && port.kind() == VPort::kPrinter) ? 0 : 1);
  framePen.set(lineColor, 1, 0);
  VPen* old = port.usePen(&framePen);
  port.moveTo(left, yb);
  port.lineTo(left + width, yb);
  port.moveTo(separatorX, top);
  port.lineTo(separatorX, top + 1);
  port.usePen(old);
  int32_t dpiY = 0;
  const int32_t dpiX = port.pixelsPerInch(&dpiY);
  const int32_t labelHeight = outputCaptionHeight(dpiX, dpiY, width, height);
  // All rectangles are set before anything is drawn, because the axis takes its height from the
  // graph window's rectangle and the graph window maps through its own while the chart prints.
  if (verticalAxis)
    verticalAxis->setDrawRect(axisOnLeft ? left : separatorX, top, axisWidth - 2, height - labelHeight);
  if (graphWindow)
    graphWindow->setDrawRect(axisOnLeft ? left + axisWidth - 2 : left, top + labelHeight, width - axisWidth,
                             height - labelHeight - 2);
  if (label) label->setDrawRect(left, top, width - axisWidth, labelHeight);
  // A cancelled print still returns 1; the frame line is drawn by then, the children are not.
  if (chart && chart->checkPrintCancelled()) return 1;
  if (auto* caption = dynamic_cast<Label*>(label)) caption->drawContents(port, caption->drawRect);
  if (auto* axis = dynamic_cast<VerticalAxis*>(verticalAxis)) {
    axis->setPaneHeight(graphWindow ? graphWindow->drawRect.height() : height - labelHeight);
    axis->draw(&port, &axis->drawRect);
  }
  if (graphWindow) {
    VRectangle r = graphWindow->drawRect;
    const bool blackWhite = chart && chart->blackWhiteOutput;
    // Monochrome is switched on for this one drawing and off again after it, so the screen keeps
    // its colours.
    if (blackWhite) graphWindow->setMonochrome(1);
    // Plots may reach beyond the plotting area; the clip keeps them off the caption and the axis,
    // and it is lifted before the port goes back to the caller.
    port.clipRegion(&r);
    graphWindow->drawForOutput(port, r);
    port.clipRegion(nullptr);
    if (blackWhite) graphWindow->setMonochrome(0);
  }
  return 1;
}

// ----- Archive ------------------------------------------------------------------------------------

void Graph::putTo(VArchiver& a) {
  // The order and width of the fields are the file format: `getFrom` reads them one for one, so a
  // change here needs the same change there and a new version number.
  a << int32_t(1);
  ChartWindow::putTo(a);
  float x = 0, y = 0, w = 0, h = 0;
  getFrame(&x, &y, &w, &h);
  a << scaleType << separatorX << int32_t(selectRequested);
  a << double(x) << double(y) << double(w) << double(h);
  a << int32_t(selected) << uint32_t(foregroundColor) << uint32_t(axisColor) << uint32_t(backgroundColor)
    << uint32_t(lineColor) << paneIndex << int32_t(axisOnLeft);
  a.putObject(label, 0);
  a << int32_t(axisOption);
  a.putObject(verticalAxis, 0);
  a.putObject(graphWindow, 0);
}

void Graph::getFrom(VArchiver& a) {
  int32_t version = 0, request = 0, handle = 0, left = 0, option = 0;
  a >> version;
  ChartWindow::getFrom(a);
  a >> scaleType >> separatorX >> request;
  selectRequested = static_cast<int16_t>(request);
  double f[4] = {};
  a >> f[0] >> f[1] >> f[2] >> f[3];
  uint32_t text = 0, axis = 0, back = 0, fore = 0;
  a >> handle >> text >> axis >> back >> fore >> paneIndex >> left;
  selected = static_cast<int16_t>(handle);
  foregroundColor = text & 0xFFFFFF;
  axisColor = axis & 0xFFFFFF;
  backgroundColor = back & 0xFFFFFF;
  lineColor = fore;
  framePen.set(lineColor, 1, 0);
  backgroundBrush.colors(backgroundColor, backgroundColor);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
  axisOnLeft = static_cast<int16_t>(left);
  // The caption label and the axis are read as what they are; until their
  // classes exist the record holds none.
  delete label;
  label = nullptr;
  auto* caption = new Label(0.0f, 0.0f, 0.0f, 0.0f, this, chart, nullptr, lineColor, backgroundColor, foregroundColor,
                            "", fontName.gets(), 0, 2, 0, 10, chartMdi);
  // The ready-made label is offered to be filled. Getting the same pointer back means the record
  // held a label; with null or another object the offered one is deleted and the other freed, and
  // the pane stays without a label.
  VObject* l = a.getObject(caption);
  if (l == caption) {
    label = caption;
  } else {
    delete caption;
    if (l) l->free();
  }
  a >> option;
  axisOption = static_cast<int16_t>(option);
  // The axis is made as the pane's child with the pane's colours, then
  // takes its record.
  delete verticalAxis;
  verticalAxis = nullptr;
  auto* madeAxis = new VerticalAxis(0.0f, 0.0f, 0.0f, 0.0f, this, chart, axisColor, backgroundColor,
                                    foregroundColor, fontName.gets(), this, decimals);
  VObject* v = a.getObject(madeAxis);
  if (v == madeAxis) {
    verticalAxis = madeAxis;
  } else {
    delete madeAxis;
    if (v) v->free();
  }
  if (graphWindow) {
    if (chart) {
      auto& list = chart->graphWindows;
      // The chart lists graph windows by pointer, so the old one must leave that list before it is
      // deleted.
      list.erase(std::remove(list.begin(), list.end(), graphWindow), list.end());
    }
    delete graphWindow;
    graphWindow = nullptr;
  }
  Date first = chart ? chart->firstShown : Date(DateValue(0));
  const int32_t bars = chart ? chart->barsShown : 100;
  auto* g = new GraphWindow(0.0f, 0.0f, 0.0f, 1.0f, this, chart, first, bars, 1.0f, 1.0f, axisColor,
                            backgroundColor, lineColor, foregroundColor, fontName.gets(), chartMdi);
  // Without a graph window in the record the pane keeps its frame but is not registered with the
  // chart.
  if (a.getObject(g) != g) {
    delete g;
    graphWindow = nullptr;
    keepFrame(float(f[0]), float(f[1]), float(f[2]), float(f[3]));
    return;
  }
  graphWindow = g;
  if (auto* caption = dynamic_cast<Label*>(label)) {
    caption->setSource(g);
    g->setLabel(caption);
  }
  // The frame last: the children are made in a pane that has no size yet.
  keepFrame(float(f[0]), float(f[1]), float(f[2]), float(f[3]));
  // Registration comes last, when the children, their links and the frame are in place.
  if (chart) chart->registerPane(this, g);
}
