// What every chart window does with the mouse and the keys unless its class
// does more: focus and the recorded left press, the context menus, the key
// table of the chart window frame, the rubber band of the zoom modes and
// the panes' vertical zoom steps that remember the range they replaced.
//
// Bands are drawn not-xor (rule 10), so the same drawing a second time
// removes them; the port goes back to copy (rule 13) afterwards.
#include <algorithm>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/chartwindow.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/plot.h"
#include "chart/verticalaxis.h"
#include "platform/mfcwin/win32_menu.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/resource.h"

namespace {

constexpr UINT kContextMenu = 5151;
// These are zero-based submenu positions handed to GetSubMenu, so their order has to match the
// menu resource.
enum Popup { kPlotPopup = 0, kTextPopup = 1, kWindowPopup = 2 };

// The graph windows of a pane (or the window itself when it is one).
template <class F>
void eachGraphWindow(ChartWindow& w, F&& f) {
  for (VWindow* c : w.children())
    if (auto* g = dynamic_cast<GraphWindow*>(c)) f(*g);
}

// A new vertical range alters the value axis as well as the plots, so both kinds of child are
// invalidated together.
void invalidatePaneParts(ChartWindow& w) {
  for (VWindow* c : w.children())
    if (dynamic_cast<GraphWindow*>(c) || dynamic_cast<VerticalAxis*>(c)) c->invalidate(nullptr, false);
}

}  // namespace

// ----- Left button -------------------------------------------------------------------------------

bool ChartWindow::mouseDn(int, int) {
  if (notifier && notifier->getFocus() != this) takeFocus();
  // A press that clears the zoom frame is used up here. It answers true without setting `pressed`,
  // so it does not hold back the context menu.
  if (chartMdi && chartMdi->clearZoomFrame()) {
    chartMdi->resetToolMode();
    return true;
  }
  pressed = 1;
  return false;
}

bool ChartWindow::mouseUp(int, int) {
  pressed = 0;
  auto* label = dynamic_cast<Label*>(this);
  if (label && chart && (chart->mode & 0x10)) {
    if (chartMdi) chartMdi->setModified(1);
    if (label->isTitle()) label->beginEdit();
  }
  return false;
}

bool ChartWindow::mouseMv(int, int, bool) { return true; }
bool ChartWindow::mouseEnter(bool) { return true; }

bool ChartWindow::mouseExit(bool) {
  if (chart && (chart->mode & 0x2)) {
    auto* g = dynamic_cast<GraphWindow*>(this);
    // The lines go away by being drawn once more at the stored point, so this has to come before
    // the -1 point below makes the chart forget where they were.
    if (g && !g->isDateAxis()) chart->eraseCrosshair(0);
    chart->drawCrosshair(-1, -1);
    crosshairX = crosshairY = -1;
  }
  return true;
}

// ----- Right button ------------------------------------------------------------------------------

bool ChartWindow::rmouseDn(int x, int y) {
  if (pressed || !chart || !hwnd_) return false;
  HMENU menu = LoadMenu(platform::res::mainModule(), MAKEINTRESOURCE(kContextMenu));
  if (!menu) return false;
  VObject* s = chart->getSelection();
  // LabelStudy is tested first, so a selection that is both a LabelStudy and a Plot gets the text
  // popup. An empty selection falls through to the window popup.
  const int popup = dynamic_cast<LabelStudy*>(s) ? kTextPopup : dynamic_cast<Plot*>(s) ? kPlotPopup : kWindowPopup;
  POINT p{x, y};
  ClientToScreen(hwnd_, &p);
  // The owner receives the menu's command messages. The main frame is preferred, then the chart
  // window frame, and this window only when neither has a handle.
  HWND owner = hwnd_;
  if (chartMdi && chartMdi->mainFrame && chartMdi->mainFrame->hwnd()) owner = chartMdi->mainFrame->hwnd();
  else if (chartMdi && chartMdi->hwnd()) owner = chartMdi->hwnd();
  if (HMENU sub = GetSubMenu(menu, popup)) TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_LEFTBUTTON, p.x, p.y, 0, owner, nullptr);
  DestroyMenu(menu);
  return true;
}

// ----- Keys --------------------------------------------------------------------------------------

bool ChartWindow::key(int code, char ch) {
  // Tab and Shift+Tab both carry character 9, so the shifted code must be tested before the plain
  // one.
  if (ch == 9 && code == (kShiftKey | 0x09)) return prevFocus();
  if (ch == 9) return nextFocus();
  if (code == 0x0D) return enterHit();
  if (code == 0x1B && chart && (chart->mode & 0x720)) {
    chart->leaveStudyMode();  // Esc in a drawing mode abandons the study being placed
    return true;
  }
  if (!chartMdi) return false;
  // Modifier bits are part of the code, so Ctrl with an arrow needs its own case, and Shift with
  // an arrow matches none and answers false.
  switch (code) {
    case 0x25: chartMdi->keyStepBack(); break;
    case 0x27: chartMdi->keyStepForward(); break;
    case kCtrlKey | 0x25: chartMdi->keyPageBack(); break;
    case kCtrlKey | 0x27: chartMdi->keyPageForward(); break;
    case 0x26: chartMdi->OnZoominStep(); break;
    case 0x28: chartMdi->OnZoomoutStep(); break;
    case 0x39: chartMdi->toggleViewAll(); break;
    case 0x37: chartMdi->OnVerticallyCenterPlots(); break;
    case 0x1B: chartMdi->clearSelection(); break;
    case 0x2E: chartMdi->OnDelete(); break;
    case 0x2D: chartMdi->OnUndo(); break;
    default: return false;
  }
  return true;
}

// The request climbs the parent chain until a class overrides it, and answers false at a window
// without a parent.
bool ChartWindow::enterHit() {
  VWindow* parent = getParent();
  return parent ? parent->enterHit() : false;
}

int16_t ChartWindow::endTool() {
  if (chartMdi) chartMdi->resetToolMode();
  return 1;
}

// ----- Drag and band -----------------------------------------------------------------------------

void ChartWindow::beginDrag(int x, int y) {
  // Capture keeps the mouse moves coming while the pointer is outside the window. Clearing
  // bandShown makes the next toggleBand count as showing a band.
  if (notifier) notifier->captureMouse(this);
  dragLastX = dragLastY = -1;
  bandShown = 0;
  dragOriginX = x;
  dragOriginY = y;
}

// This forgets the band without drawing, so a band still on screen has to be toggled off before
// the call.
void ChartWindow::endDrag() {
  if (notifier && notifier->getCapture() == this) notifier->releaseCapture();
  dragLastX = dragLastY = -1;
  bandShown = 0;
}

// The flag flips even in modes that draw nothing. To remove a date zoom band, pass keepLast:
// drawBand then repeats the stored markRect exactly instead of fitting it anew, and the not-xor
// drawing cancels.
int16_t ChartWindow::toggleBand(int x1, int y1, int x2, int y2, int16_t keepLast) {
  bandShown = bandShown ? 0 : 1;
  if (chart && (chart->mode & (0x1 | 0x40))) drawBand(x1, y1, x2, y2, keepLast ? 1 : 0);
  return 1;
}

int16_t ChartWindow::drawBand(int x1, int y1, int x2, int y2, int16_t keepLast) {
  auto* g = dynamic_cast<GraphWindow*>(this);
  if (!g || !gateOpen() || !hwnd_) return 0;
  // The port may already be open, as during a paint; it is closed at the end only if it was closed
  // on entry.
  const bool wasOpen = port.isOpen();
  if (!port.open()) return 0;
  port.rule(R2_NOTXORPEN);
  pen.set(0, 1, 2);
  const bool dateZoom = chart && (chart->mode & 0x40);
  // The pixel edges become dates, the dates give a bar count, and the plots' range over those bars
  // gives the top and bottom. The sides stay at the dragged pixels; the x from toPixel is not
  // used.
  if (dateZoom && !keepLast) {
    const int32_t xa = std::min(x1, x2), xb = std::max(x1, x2);
    Date first, second;
    float v = 0.0f;
    g->fromPixel(xa, 0, first, v, nullptr, GraphWindow::kPaneScale, 1);
    g->fromPixel(xb, 0, second, v, nullptr, GraphWindow::kPaneScale, 1);
    const int32_t n = periodsBetween(second, first, static_cast<PeriodCode>(chart->period), 255);
    float high = 0.0f, low = 0.0f;
    g->getSharedRangeFor(high, low, first, n);
    int32_t x = 0, top = 0, bottom = 0;
    g->toPixel(first, high, x, top, nullptr, GraphWindow::kPaneScale);
    g->toPixel(first, low, x, bottom, nullptr, GraphWindow::kPaneScale);
    markRect.set(xa, top, xb - xa, bottom - top);
  } else if (!dateZoom) {
    markRect.set(x1, y1, x2 - x1, y2 - y1);
  }
  VPen* old = port.usePen(&pen);
  port.frameRegion(&markRect);
  port.usePen(old);
  port.rule(R2_COPYPEN);
  if (!wasOpen) port.close();
  return 1;
}

// ----- Pane vertical zoom steps --------------------------------------------------------------------

int16_t ChartWindow::setPreviousRange(float high, float low) {
  previousRangeHigh = high;
  previousRangeLow = low;
  return 1;
}

// The pane keeps a copy as well, because restorePaneRange reads the pane's own fields. With
// several graph windows the last one's range is what it holds.
int16_t ChartWindow::rememberPaneRanges() {
  if (!dynamic_cast<Graph*>(this)) return 1;
  eachGraphWindow(*this, [&](GraphWindow& g) {
    float high = 0.0f, low = 0.0f;
    g.getVerticalRange(&high, &low);
    g.setPreviousRange(high, low);
    setPreviousRange(high, low);
  });
  return 1;
}

int16_t ChartWindow::setPaneRange(float high, float low) {
  if (!dynamic_cast<Graph*>(this)) return 1;
  eachGraphWindow(*this, [&](GraphWindow& g) {
    float h = 0.0f, l = 0.0f;
    g.getVerticalRange(&h, &l);
    g.setPreviousRange(h, l);
    setPreviousRange(h, l);
    g.setVerticalRange(high, low);
  });
  invalidatePaneParts(*this);
  return 1;
}

int16_t ChartWindow::zoomPaneRange(float a, float b) { return setPaneRange(std::max(a, b), std::min(a, b)); }

int16_t ChartWindow::zoomPaneBand(float f1, float f2) {
  if (!dynamic_cast<Graph*>(this)) return 1;
  eachGraphWindow(*this, [&](GraphWindow& g) {
    float h = 0.0f, l = 0.0f;
    g.getVerticalRange(&h, &l);
    g.setPreviousRange(h, l);
    setPreviousRange(h, l);
    // Fractions count down from the top while values grow upwards, hence 1 - f. With a range of 50
    // to 100, f1 = 0.2 and f2 = 0.6 give a high of 90 and a low of 70.
    g.setVerticalRange(l + (h - l) * (1.0f - f1), l + (h - l) * (1.0f - f2));
  });
  invalidatePaneParts(*this);
  return 1;
}

// No previous range is stored here, unlike in the zoom steps.
int16_t ChartWindow::resetPaneRanges() {
  if (!dynamic_cast<Graph*>(this)) return 1;
  eachGraphWindow(*this, [](GraphWindow& g) { g.recomputeVerticalRange(0, true); });
  invalidatePaneParts(*this);
  return 1;
}

// The arguments are copied before setPaneRange overwrites the fields, which makes this a swap.
// With 40 to 50 shown and 30 to 60 remembered, it shows 30 to 60 and remembers 40 to 50.
int16_t ChartWindow::restorePaneRange() { return setPaneRange(previousRangeHigh, previousRangeLow); }

int16_t ChartWindow::setShowViewFrame(int16_t on) {
  const int16_t old = showViewFrame;
  showViewFrame = on;
  return old;
}
