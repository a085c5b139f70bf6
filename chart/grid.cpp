// A pane's grids, the markers of its plots, the cursor line, drawing one
// plot at once and repainting after new data (see graphwindow.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/marker.h"
#include "platform/vcl/vcollection.h"
#include "platform/win32/module.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/window.h"

namespace {

enum class Way { Pen, Printer, Screen };

// The grid bitmaps by kind (horizontal, vertical, demarcation), coarse then
// fine; the names are the resources'.
constexpr const char* kGridBitmaps[3][2] = {{"HorizontalGridCourse", "HorizontalGridFine"},
                                            {"VerticalGridCourse", "VerticalGridFine"},
                                            {"DemarcationGridCourse", "DemarcationGridFine"}};

// The vertical grid lines left once those within 2 pixels of a demarcation
// line are taken out; both lists are in increasing x and the demarcation
// cursor moves on by at most one point per grid point.
std::vector<int32_t> verticalLines(const std::vector<int32_t>& grid, const std::vector<int32_t>& boundaries) {
  std::vector<int32_t> out;
  int32_t next = -1, previous = 0;
  bool havePrevious = false, needNext = true;
  size_t j = 0;
  for (int32_t x : grid) {
    if (needNext && x > next) {
      if (next != -1) {
        previous = next;
        havePrevious = true;
      }
      needNext = false;
      if (j < boundaries.size()) {
        next = boundaries[j];
        needNext = true;
      }
      ++j;
    }
    if ((needNext && x + 2 >= next) || (havePrevious && x - 2 <= previous)) continue;
    out.push_back(x);
  }
  return out;
}

// A printer strip, one bit a pixel with 0 a dot, rows padded to 16 bits.
HBITMAP columnStrip(int32_t h, int32_t style) {
  std::vector<uint8_t> bits(size_t(std::max(h, 1)) * 2, 0);
  const int32_t step = style == 1 ? 8 : 16;
  if (style == 0 || style == 1)
    for (int32_t r = 0; r < h; ++r)
      if (r % step != 0) bits[size_t(r) * 2] = bits[size_t(r) * 2 + 1] = 0xFF;
  return CreateBitmap(1, std::max(h, 1), 1, 1, bits.data());
}

HBITMAP rowStrip(int32_t w, int32_t style) {
  const int32_t n = std::max(w, 1);
  std::vector<uint8_t> bits(size_t((n + 15) / 16) * 2 + 2, 0);
  const int32_t bytes = n / 8;
  if (style == 1) {
    for (int32_t i = 0; i < bytes; ++i) bits[size_t(i)] = 0xFE;
  } else if (style == 0) {
    for (int32_t i = 0; i < bytes; i += 2) {
      bits[size_t(i)] = 0xFE;
      bits[size_t(i) + 1] = 0xFF;
    }
  }
  return CreateBitmap(n, 1, 1, 1, bits.data());
}

// The screen grids' pattern brushes, made once: a pane paints its grids on
// every strip a live update repaints. The patterns are one bit a pixel, so
// the colours come from the context at each fill.
HBRUSH gridBrush(int kind, int32_t style) {
  static HBRUSH made[3][2] = {};
  HBRUSH& b = made[kind][style];
  if (b) return b;
  HBITMAP bitmap = LoadBitmap(GetModuleHandle(nullptr), kGridBitmaps[kind][style]);
  if (!bitmap) return nullptr;
  b = CreatePatternBrush(bitmap);  // the brush keeps its own copy
  DeleteObject(bitmap);
  return b;
}

}  // namespace

// ----- Grids ------------------------------------------------------------------------------------

int16_t GraphWindow::drawHorizontalGrid(VPort* port, VRectangle* area) { return drawGrid(GridKind::Horizontal, port, area); }
int16_t GraphWindow::drawVerticalGrid(VPort* port, VRectangle* area) { return drawGrid(GridKind::Vertical, port, area); }
int16_t GraphWindow::drawDemarcationGrid(VPort* port, VRectangle* area) {
  return drawGrid(GridKind::Demarcation, port, area);
}

int16_t GraphWindow::drawGrid(GridKind kind, VPort* port, VRectangle* area) {
  if (!gateOpen() || !chart || !port || !area) return 0;
  HDC dc = port->getHndl();
  if (!dc) return 0;
  const Way way = chart->penGrids ? Way::Pen
                  : chart->printing && (port->kind() == VPort::kPrinter || port->kind() == VPort::kMetaFile)
                      ? Way::Printer
                      : Way::Screen;
  const int32_t style = chart->gridStyle;
  const int32_t left = area->left(), top = area->top(), w = area->width(), h = area->height();

  // Where the lines go: x of columns (the demarcation grid's pairs are
  // drawn from each x), or y of rows.
  static const std::vector<int32_t> none;
  GraphWindow* axis = dateAxisWindow();
  const std::vector<int32_t>& boundaries = axis ? axis->boundaryMarks : none;
  std::vector<int32_t> at;
  if (kind == GridKind::Horizontal) at = valueLabelY;
  else if (kind == GridKind::Vertical) at = verticalLines(axis ? axis->gridMarks : none, boundaries);
  else at = boundaries;
  const bool pair = kind == GridKind::Demarcation;

  auto penLines = [&](int32_t pattern) {
    linePen.set(chart->gridColor, linePen.width(), pattern);
    VPen* old = port->usePen(&linePen);
    for (int32_t v : at) {
      if (kind == GridKind::Horizontal) {
        port->moveTo(left, v);
        port->lineTo(left + w, v);
        continue;
      }
      for (int32_t x = v; x <= v + (pair ? 1 : 0); ++x) {
        port->moveTo(x, top);
        port->lineTo(x, top + h);
      }
    }
    port->usePen(old);
    return int16_t(1);
  };

  if (way == Way::Pen) {
    const bool fine = style == 1, coarse = style == 0;
    if (pair) return penLines(fine ? 4 : coarse ? 3 : 0);
    return penLines(fine ? 2 : coarse ? 1 : 0);
  }

  if (way == Way::Printer) {
    if (style == 2) {
      // Short marks with the port's own pen.
      for (int32_t v : at) {
        if (kind == GridKind::Horizontal) {
          for (int32_t xx = left; xx <= left + w - 24; xx += 24) {
            port->moveTo(xx, v);
            port->lineTo(xx + 1, v);
          }
          continue;
        }
        for (int32_t yy = top; yy < top + h - 24; yy += 24)
          for (int32_t x = v; x <= v + (pair ? 1 : 0); ++x) {
            port->moveTo(x, yy);
            port->lineTo(x, yy + 1);
          }
      }
      return 1;
    }
    HBITMAP strip = kind == GridKind::Horizontal ? rowStrip(w, style) : columnStrip(h, style);
    if (!strip) return 0;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, strip);
    const int32_t sw = kind == GridKind::Horizontal ? w : 1, sh = kind == GridKind::Horizontal ? 1 : h;
    for (int32_t v : at) {
      if (kind == GridKind::Horizontal) {
        BitBlt(dc, left, v, sw, sh, mem, 0, 0, SRCCOPY);
      } else if (BitBlt(dc, v, top, sw, sh, mem, 0, 0, SRCCOPY) && pair) {
        BitBlt(dc, v + 1, top, sw, sh, mem, 0, 0, SRCCOPY);
      }
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(strip);
    return 1;
  }

  // The screen.
  if (style == 2) return penLines(0);
  if (style != 0 && style != 1) return 0;
  HBRUSH brush = gridBrush(kind == GridKind::Horizontal ? 0 : kind == GridKind::Vertical ? 1 : 2, style);
  if (!brush) return 0;
  const COLORREF oldText = SetTextColor(dc, chart->gridColor);
  const COLORREF oldBack = SetBkColor(dc, backgroundColor);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  POINT oldOrigin{0, 0};
  // A paint of a strip fills only the strip: the pattern stands where it
  // stands for the whole line.
  int32_t x0 = left, x1 = left + w;
  if (isPainting()) {
    const RECT e = exposed();
    if (e.right > e.left) {
      x0 = std::max(x0, int32_t(e.left));
      x1 = std::min(x1, int32_t(e.right));
    }
  }
  for (int32_t v : at) {
    if (kind == GridKind::Horizontal) {
      // The dots move with the bars while the pane scrolls.
      SetBrushOrgEx(dc, originX, 0, &oldOrigin);
      if (x1 > x0) PatBlt(dc, x0, v, x1 - x0, 1, PATCOPY);
      continue;
    }
    if (v + 1 < x0 || v >= x1) continue;
    SetBrushOrgEx(dc, 0, 0, &oldOrigin);
    PatBlt(dc, v, top, 1, h, PATCOPY);
    if (pair) PatBlt(dc, v + 1, top, 1, h, PATCOPY);
  }
  SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  SelectObject(dc, oldBrush);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  return 1;
}

// ----- Cursor line ------------------------------------------------------------------------------

int16_t GraphWindow::drawCursorLine(VPort* given, const Date* date) {
  if (!gateOpen()) return 0;
  if (!chart || !chart->getDataWindow() || isDateAxis()) return 1;
  if (date) chart->cursorDate = *date;
  VPort own(this);
  VPort* port = given;
  if (!port) {
    if (!own.open()) return 0;
    port = &own;
  }
  port->rule(R2_NOTXORPEN);
  cursorShown = 1;
  const bool printingNow = chart->printing != 0;
  // The drawing rectangle while printing, else the client area.
  const Area a = area();
  const int32_t y0 = a.y0, h = a.h;
  const int t = printingNow ? int(std::trunc(std::trunc(double(port->pixelsPerInch()) * 3.0) / 96.0)) : 3;
  pen.set(RGB(255, 0, 255), 1, printingNow ? 2 : 0);
  VPen* old = port->usePen(&pen);
  int32_t x = 0, y = 0;
  const float value = 0.0f;
  toPixel(chart->cursorDate, value, x, y, nullptr);
  cursorLineX = x;
  port->moveTo(x, y0);
  port->lineTo(x, y0 + h);
  if (printingNow) pen.pattern(0);
  port->moveTo(x - t, y0);
  port->lineTo(x + t, y0);
  port->moveTo(x - t, y0 + h - 1);
  port->lineTo(x + t, y0 + h - 1);
  port->usePen(old);
  port->rule(R2_COPYPEN);
  return 1;
}

// ----- Markers ----------------------------------------------------------------------------------

int16_t GraphWindow::drawMarker(MarkerPoint* m, int32_t rule, VPort* given, bool keepTools) {
  if (!gateOpen() || !m) return 0;
  VPort own(this);
  VPort* port = given;
  if (!port) {
    if (!own.open()) return 0;
    port = &own;
  }
  int32_t x = 0, y = 0;
  if (m->kind() == 1) {
    x = m->x;
    y = m->y;
    if (scaleType == 1) {
      // A pixel position is kept on the linear scale: read it back as a
      // value and place that value on this pane's scale.
      Date d;
      float v = 0.0f;
      fromPixel(m->x, m->y, d, v, nullptr, 0, 1);
      toPixel(d, v, x, y, nullptr);
    }
  } else {
    toPixel(m->date, m->value, x, y, nullptr);
  }
  VBrush fill(m->colour, m->colour);
  VBrush hollow(0, 0, VBrush::kHollow);
  VPen none(0, 0, 5);
  VPen* oldPen = nullptr;
  VBrush* oldBrush = nullptr;
  if (!keepTools) {
    port->rule(rule);
    port->enableBkColor(false);
    oldBrush = port->useBrush(m->hasColour ? &fill : &hollow);
    if (m->hasSecondColour) linePen.set(m->secondColour, 1, 0);
    oldPen = port->usePen(m->hasSecondColour ? &linePen : &none);
  }
  auto closed = [&](VRegion& shape) {
    if (m->hasSecondColour) port->frameRegion(&shape);
    if (m->hasColour) port->fillRegion(&shape);
  };
  switch (m->shape()) {
    case 0: {
      VEllipse e(x, y, 6, 6);
      closed(e);
      break;
    }
    case 3: {
      VRectangle r(x, y, 6, 6);
      closed(r);
      break;
    }
    case 1:
    case 5:
    case 7:
    case 2:
    case 6:
    case 8: {
      // The tip at (x, y), the shaft 12 pixels long: up arrows point up
      // from below, down arrows down from above.
      const int32_t s = (m->shape() == 1 || m->shape() == 5 || m->shape() == 7) ? 1 : -1;
      VPolygon arrow;
      const int32_t pts[8][2] = {{0, 0}, {5, 5}, {2, 5}, {2, 12}, {-2, 12}, {-2, 5}, {-5, 5}, {0, 0}};
      for (const auto& p : pts) arrow.add(x + p[0], y + s * p[1]);
      closed(arrow);
      break;
    }
    case 4:
      port->moveTo(x - 10, y);
      port->lineTo(x + 10, y);
      port->moveTo(x, y - 10);
      port->lineTo(x, y + 10);
      break;
    default:
      break;
  }
  if (!keepTools) {
    port->usePen(oldPen);
    port->useBrush(oldBrush);
    port->rule(R2_COPYPEN);
  }
  return 1;
}

int16_t GraphWindow::drawShapes(VObject* markers, int32_t rule, VPort* port, bool keepTools) {
  if (!gateOpen()) return 0;
  auto* list = dynamic_cast<VOrdCollect*>(markers);
  if (!list) return 1;
  for (uint32_t i = 0; i < list->count(); ++i)
    if (auto* m = dynamic_cast<MarkerPoint*>(list->at(i))) drawMarker(m, rule, port, keepTools);
  return 1;
}

// ----- One plot, new data -----------------------------------------------------------------------

int16_t GraphWindow::drawPlotNow(Plot* plot) {
  if (!plot || !gateOpen()) return 0;
  const Area a = area();
  plotRect.set(a.x0, a.y0, a.w - 1, a.h - 1);
  VPort p(this);
  if (!p.open()) return 0;
  plot->draw(&p, &plotRect, firstDate, barCount, 1.0f);
  p.close();
  return 1;
}

Date& GraphWindow::earliestChangeDate(Date& out) {
  out = Date(DateValue(0));
  bool found = false;
  for (Plot* p : plots) {
    if (p->changedFrom.value == 0) continue;
    if (!found || p->changedFrom < out) out = p->changedFrom;
    found = true;
  }
  return out;
}

int32_t GraphWindow::barX(int32_t i) {
  if (i < 0 || i >= barCount) return 0;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const int32_t n = barCount - 1 == 0 ? 1 : barCount - 1;
  const double bw = double(c.right - c.left) / double(n);
  return static_cast<int32_t>((double(i) + double(barOffset)) * bw + 0.5) + originX;
}

int16_t GraphWindow::repaintFromChange(GraphWindow* axis, const Date& firstShown, int32_t barsShown, bool now) {
  if (!gateOpen()) return 0;
  Date e;
  earliestChangeDate(e);
  if (e.value == 0) return 1;
  if (!(firstShown < e)) return invalidateAll();
  const int32_t k = periodsBetween(e, firstShown, 0);
  const int32_t m = barsShown - k;
  if (m <= 0) return 1;
  const int32_t x = axis ? axis->barX(k - 1) : barX(k - 1);
  return invalidateLastBars(x, m, now);
}
