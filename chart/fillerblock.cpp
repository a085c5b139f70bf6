/*
 * Draws a small chart window as a filled rectangle with optional edge lines, a framed text and two
 * status icons, on the screen or into an output port. Both full constructors go through setUp,
 * while a block read from an archive starts from the default constructor and is filled by getFrom.
 * Each paint of a block with a chart first recomputes the icon flags from the chart's plots and
 * securities, and the double-click handler then relies on those flags to tell which icon was hit.
 * Output drawing shares the edge lines with paint but leaves out the icons.
 */
#include "chart/fillerblock.h"
#include "chart/composite.h"

#include <algorithm>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/plot.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/resource.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/icons.h"
#include "secdb/security.h"

VCL_REGISTER(FillerBlock, ChartWindow);

namespace {

// LoadIcon hands out a shared icon, so callers must not destroy it.
HICON programIcon(int id) { return LoadIcon(platform::res::mainModule(), MAKEINTRESOURCE(static_cast<UINT>(id))); }

}  // namespace

// Sets the same pen as setUp; edges and text keep their empty defaults until getFrom reads them.
FillerBlock::FillerBlock() {
  pen.set(RGB(128, 128, 128), 2, 0);
}

FillerBlock::FillerBlock(float x, float y, float w, float h, VWindow* parent, Chart* owner, COLORREF foreground,
                         COLORREF background, int16_t left, int16_t top, int16_t right, int16_t bottom,
                         ChartMdi* mdi, const char* label)
    : ChartWindow(x, y, w, h, parent) {
  setUp(owner, foreground, background, left, top, right, bottom, mdi, label);
}

FillerBlock::FillerBlock(int x, int y, int w, int h, VWindow* parent, Chart* owner, COLORREF foreground,
                         COLORREF background, int16_t left, int16_t top, int16_t right, int16_t bottom,
                         ChartMdi* mdi, const char* label)
    : ChartWindow(x, y, w, h, parent) {
  setUp(owner, foreground, background, left, top, right, bottom, mdi, label);
}

FillerBlock::~FillerBlock() {
  if (text) text->free();
  text = nullptr;
}

// A null label leaves text null, and both drawing routines then skip the frame as well as the
// writing.
void FillerBlock::setUp(Chart* owner, COLORREF foreground, COLORREF background, int16_t left, int16_t top,
                        int16_t right, int16_t bottom, ChartMdi* mdi, const char* label) {
  chart = owner;
  chartMdi = mdi;
  // The mask keeps the three colour bytes of the COLORREF and drops its high byte.
  lineColor = foreground & 0xFFFFFF;
  setBackgroundColor(background);
  leftEdge = left;
  topEdge = top;
  rightEdge = right;
  bottomEdge = bottom;
  if (label) text = new VString(label);
  showAlertIcon = showRestrictedIcon = 0;
  pen.set(RGB(128, 128, 128), 2, 0);
}

// ----- Archive ------------------------------------------------------------------------------

void FillerBlock::putTo(VArchiver& a) {
  a << int32_t(1);
  ChartWindow::putTo(a);
  a << leftEdge << topEdge << rightEdge << bottomEdge;
  a.putObject(text);
}

void FillerBlock::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  ChartWindow::getFrom(a);
  a >> leftEdge >> topEdge >> rightEdge >> bottomEdge;
  // The old text is released first, so reading into a block that already has one does not leak it;
  // a record without a text leaves null.
  if (text) text->free();
  text = nullptr;
  VObject* o = a.getObject();
  if (o && o->isa(VStringCls)) {
    text = static_cast<VString*>(o);
  } else if (o) {
    // Not a text: the record is damaged.
    o->free();
    a.error("FillerBlock: the text is not a string");
  }
}

// ----- Icons --------------------------------------------------------------------------------

void FillerBlock::iconPositions(int w, int h, bool alert, bool restricted, POINT* bell, POINT* disc) {
  // The icons sit at the quarter points: a 60 x 20 block puts the bell at (9, 5) and the disc at
  // (39, 4). In a narrow block the lower bounds take over: at width 20 the bell moves to x = 1 and
  // the disc to 14, 13 pixels on, not 9.
  if (alert && restricted) {
    const int bx = std::max(w / 4 - 6, 1);
    if (bell) *bell = POINT{bx, h / 2 - 5};
    if (disc) *disc = POINT{std::max(w / 2 + w / 4 - 6, bx + 13), h / 2 - 6};
  } else if (alert) {
    if (bell) *bell = POINT{w / 2 - 6, h / 2 - 5};
  } else if (restricted) {
    if (disc) *disc = POINT{w / 2 - 6, h / 2 - 6};
  }
}

void FillerBlock::updateIconFlags() {
  // Both flags start from zero on each call, so an icon goes away once its cause has.
  showAlertIcon = showRestrictedIcon = 0;
  if (!chart) return;
  for (Plot* p : chart->getAllPlots()) {
    auto* custom = dynamic_cast<FormulaSignalPlot*>(p);
    if (custom && (custom->tradingSystemSignals || custom->markSignals) && custom->alertKindCount() > 0)
      showAlertIcon = 1;
  }
  const bool intraday = chartMdi && chartMdi->displayPeriod == 'I';
  for (Security* s : chart->getSecurities()) {
    if (!s) continue;
    // Intraday charts: live data refused; others: intraday history refused.
    if (intraday ? s->intradayLimitReached : s->historyLimitReached) showRestrictedIcon = 1;
  }
}

// ----- Drawing ------------------------------------------------------------------------------

void FillerBlock::drawEdges(VPort& p, int x, int y, int w, int h) {
  if (leftEdge) {
    p.moveTo(x, y);
    p.lineTo(x, y + h);
  }
  if (topEdge) {
    p.moveTo(x, y);
    p.lineTo(x + w, y);
  }
  if (rightEdge) {
    p.moveTo(x + w - 1, y);
    p.lineTo(x + w - 1, y + h - 1);
  }
  if (bottomEdge) {
    p.moveTo(x + w - 1, y + h - 1);
    p.lineTo(x, y + h - 1);
  }
}

bool FillerBlock::paint() {
  if (chart && !chart->paintingEnabled) return false;
  // While the chart prints, the screen is left alone but the paint counts as done.
  if (chart && chart->printing) return true;
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  if (!port.open()) return true;
  HDC dc = port.getHndl();
  RECT all{0, 0, w, h};
  FillRect(dc, &all, backgroundBrush.getHndl());
  drawRect.set(0, 0, w, h);
  edgePen.set(lineColor, 1, 0);
  VPen* oldPen = port.usePen(&edgePen);
  if (chart) updateIconFlags();
  POINT bell{0, 0}, disc{0, 0};
  iconPositions(w, h, showAlertIcon, showRestrictedIcon, &bell, &disc);
  if (showAlertIcon)
    if (HICON icon = programIcon(kAlertIcon)) DrawIcon(dc, bell.x, bell.y, icon);
  if (showRestrictedIcon)
    if (HICON icon = programIcon(kRestrictedIcon)) DrawIcon(dc, disc.x, disc.y, icon);
  drawEdges(port, 0, 0, w, h);
  if (text) {
    edgePen.set(foregroundColor, 1, 0);
    port.frameRegion(&drawRect);
    port.wrtText(text->gets(), 2, 0);
    port.rule(R2_COPYPEN);
    fullRepaint = 0;
  }
  if (selected) drawSelectionMarks();
  port.usePen(oldPen);
  port.close();
  return true;
}

int16_t FillerBlock::drawForOutput(VPort& out, const VRectangle& rect) {
  if (chart && !chart->paintingEnabled) return 0;
  setDrawRect(rect);
  const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  // Only a printing chart fills the background here, and not on a window port; black-and-white
  // output replaces the block's colour with white. The area is inset: a 100 x 50 block at the
  // origin fills 96 x 46 from (0, 1).
  if (chart && chart->printing && out.kind() != VPort::kWindow) {
    const COLORREF fill = chart->blackWhiteOutput ? RGB(255, 255, 255) : backgroundColor;
    VBrush brush(fill, fill);
    VRectangle area(x, y + 1, w - 4, h - 1 - 3);
    VBrush* oldBrush = out.useBrush(&brush);
    out.fillRegion(&area);
    out.useBrush(oldBrush);
  }
  VPen linePen(lineColor, 1, 0);
  VPen* oldPen = out.usePen(&linePen);
  drawEdges(out, x, y, w, h);
  if (text) {
    linePen.set(foregroundColor, 1, 0);
    out.frameRegion(&rect);
    // Centred on the page (the screen writes at the corner).
    int32_t tw = 0, th = 0;
    out.textSize(text->gets(), &tw, &th);
    out.wrtText(text->gets(), x + (w - tw) / 2, y + (h - th) / 2);
  }
  out.rule(R2_COPYPEN);
  out.usePen(oldPen);
  return 1;
}

bool FillerBlock::mouseDbl(int x, int) {
  if (chart && !chart->paintingEnabled) return false;
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  // The right half of a block with both icons is the restricted icon's.
  if (showAlertIcon && showRestrictedIcon && x > w / 2) return true;
  if (chartMdi) chartMdi->chartAlertSetup(1);
  return true;
}
