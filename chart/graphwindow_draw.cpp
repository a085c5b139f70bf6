// How a graph window draws: on screen in the window library's paint cycle,
// with the inverting overlays taken off before and put back after, and
// into a printer or picture port for output.
#include <algorithm>

#include "chart/chart.h"
#include "chart/composite.h"
#include "chart/graphwindow.h"
#include "platform/wincore/gdi.h"
#include "shell/printing/printer_ext.h"

namespace {

// A printer that prints in two colours only.
bool monochromePrinter(VPort& port) {
  if (!dynamic_cast<PrinterExt*>(port.display())) return false;
  HDC dc = port.getHndl();
  return dc && GetDeviceCaps(dc, NUMCOLORS) == 2;
}

}  // namespace

GraphWindow* GraphWindow::dateAxisWindow() const {
  auto* axis = chart ? dynamic_cast<GraphWindow*>(chart->dateAxis) : nullptr;
  if (axis) axis->settleGridMarks();
  return axis;
}

bool GraphWindow::paint() {
  if (!gateOpen()) return false;
  if (chart && chart->printing) return true;
  // What is painted is drawn afresh: a revised bar or a pane whose range
  // changed must not show through (the fill stays inside the paint's area).
  paintBackground();
  if (fullRepaint) cursorShown = 0;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  plotRect.set(0, 0, c.right - c.left - 1, c.bottom - c.top - 1);
  VPort p(this);
  if (!p.open()) return true;
  p.rule(R2_COPYPEN);
  drawView(p, plotRect, firstDate, barCount, 1.0f);
  setFullRepaint(0);
  p.close();
  return true;
}

void GraphWindow::crossHairsHere() {
  if (!chart || !(chart->mode & 0x2)) return;
  int x = -1, y = -1;
  chart->getCrosshairPoint(&x, &y);
  drawCrosshair(x, y);
}

// Every overlay is drawn once: before a paint that removes it, after one
// that puts it back, in the reverse order.
void GraphWindow::toggleOverlays(bool restoring) {
  Plot* study = activeStudy();
  const bool crossHairs = chart && (chart->mode & 0x2);
  const bool cursor = !isDateAxis() && chart && chart->getDataWindow();
  // Live updates paint panes many times a second: a pane without overlays
  // opens no port for them.
  if (!study && !crossHairs && !selected && !cursor) return;
  if (!restoring) crossHairsHere();
  VPort p(this);
  if (!p.open()) return;
  if (study) {
    if (auto* composite = dynamic_cast<CompositePlot*>(study))
      if (Plot* member = composite->getCurrentMember()) member->setSelectionFlags(0, 1);
    if (restoring) {
      // The paint drew over the marks.
      study->marksShown = 0;
      study->highlight(2);
    } else {
      study->highlight(3);
    }
  }
  // The handles show while the window is selected.
  if (selected && !restoring && !(mouseFlags & 0x4)) {
    drawSelectionMarks();
    mouseFlags |= 0x4;
  } else if (selected && restoring && (mouseFlags & 0x4)) {
    drawSelectionMarks();
    mouseFlags &= ~0x4;
  }
  if (cursor) {
    if (!restoring && cursorShown) {
      drawCursorLine(&p, nullptr);
      cursorShown = 0;
    } else if (restoring && !cursorShown) {
      drawCursorLine(&p, nullptr);
    }
  }
  p.close();
  if (restoring) crossHairsHere();
}

bool GraphWindow::prepaint() {
  if (!gateOpen() || (chart && chart->printing)) return false;
  toggleOverlays(false);
  return true;
}

bool GraphWindow::postpaint() {
  if (!gateOpen() || (chart && chart->printing)) return false;
  toggleOverlays(true);
  return true;
}

int16_t GraphWindow::clipGridStart(VPort& port, VRectangle& rect) {
  if (!chart || chart->getLeadingBlankBars() <= 0) return 1;
  GraphWindow* axis = dateAxisWindow();
  int32_t a = rect.left() - 1, b = rect.left() - 1;
  const int32_t start = a;
  if (axis && !axis->gridMarks.empty()) a = axis->gridMarks.front();
  if (axis && !axis->boundaryMarks.empty()) b = axis->boundaryMarks.front();
  if (b > rect.left() && (a == start || b < a)) a = b;
  if (a > rect.left()) {
    VRectangle from(a, rect.top(), rect.right() - a, rect.height());
    port.clipRegion(&from);
  }
  return 1;
}

void GraphWindow::drawGrids(VPort& port, VRectangle& rect) {
  if (!chart || !chart->showGrid) return;
  clipGridStart(port, rect);
  if (chart->showHorizontalGrid) drawHorizontalGrid(&port, &rect);
  // A point-and-figure plot places its date labels before the vertical
  // grid when it is built.
  if (chart->showVerticalGrid) drawVerticalGrid(&port, &rect);
  if (chart->showDemarcationGrid && !chart->pointFigurePlot) drawDemarcationGrid(&port, &rect);
  port.clipRegion(nullptr);
}

void GraphWindow::drawPlots(VPort& port, VRectangle& rect, bool output) {
  linePen.color(lineColor);
  port.usePen(&linePen);
  const bool blackWhite = output && chart && (chart->blackWhiteOutput || monochromePrinter(port));
  // By index: a plot's drawing may not change the list, but a cancel may
  // end the loop at any plot.
  for (size_t i = 0; i < plots.size(); ++i) {
    Plot* plot = plots[i];
    if (blackWhite) plot->setMonochrome(1);
    plot->draw(&port, &rect, firstDate, barCount, 1.0f);
    if (blackWhite) plot->setMonochrome(0);
    if (output && chart && chart->checkPrintCancelled()) return;
  }
  if (output && !isDateAxis() && chart && chart->getDataWindow()) {
    // Into the output port; the window's own flag stays as it was.
    const int16_t shown = cursorShown;
    drawCursorLine(&port, nullptr);
    cursorShown = shown;
  }
}

int16_t GraphWindow::drawView(VPort& port, VRectangle& rect, Date, int32_t, float) {
  if (!gateOpen()) return 0;
  if (isDateAxis()) return drawAxisLabels(port, rect, firstDate, barCount, 1.0f);
  // Point-and-figure columns are laid out for every paint.
  if (pointFigurePlot) pointFigurePlot->buildColumns(&port, &rect);
  drawGrids(port, rect);
  drawPlots(port, rect, false);
  return 1;
}

int16_t GraphWindow::drawForOutput(VPort& port, VRectangle& rect) {
  if (!gateOpen()) return 0;
  if (chart && chart->checkPrintCancelled()) return 1;
  if (isDateAxis()) return drawAxisLabels(port, rect, firstDate, barCount, 1.0f);
  if (chart && chart->printing && port.kind() == VPort::kPrinter) {
    RECT fill{rect.left(), rect.top() - 1, rect.right() - 2, rect.bottom()};
    HDC dc = port.getHndl();
    if (chart->blackWhiteOutput) {
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      FillRect(dc, &fill, white);
      DeleteObject(white);
    } else {
      FillRect(dc, &fill, backgroundBrush.getHndl());
    }
  }
  if (pointFigurePlot) pointFigurePlot->buildColumns(&port, &rect);
  if (chart && chart->showGrid) {
    drawGrids(port, rect);
    // Back to the rectangle that the pane clipped to.
    port.clipRegion(&rect);
  }
  drawPlots(port, rect, true);
  return 1;
}
