/*
 * Fills the read-out column with the values at the chart's cursor date. A paint opens a port,
 * measures the client area and hands both to drawView, which fits the font, draws the separator,
 * writes the heading and then lets the listed plots write their values one below the other. The
 * heading and the plots take the same bar date, and for intraday bars readDate moves it to the
 * bar's end first. The plot list holds borrowed pointers, so a plot has to be removed here before
 * it is destroyed.
 */
#include "chart/datawindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "chart/chart.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/composite.h"
#include "chart/plot.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/gdi.h"
#include "secdb/security.h"

VCL_REGISTER(DataWindow, ChartWindow);

namespace {

const char* const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The weekday number counts from 1 for Monday, so 3 gives "Wed"; a number outside 1 to 7 gives an
// empty string instead of reading past the table.
std::string weekday3(const Date& d, TimeZoneCode zone) {
  const int w = d.dayOfWeek(zone);
  return w >= 1 && w <= 7 ? std::string(kWeekdays[w - 1], 3) : std::string();
}

}  // namespace

DataWindow::DataWindow() = default;

DataWindow::DataWindow(float x, float y, float w, float h, VWindow* parent, Chart* c, const Date& first, int32_t bars,
                       float, float, COLORREF penColor, COLORREF background, COLORREF foreground, COLORREF text,
                       const char* face, ChartMdi* owner)
    : ChartWindow(x, y, w, h, parent) {
  chart = c;
  chartMdi = owner;
  if (face) {
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by hand
    // and a longer name is cut.
    std::strncpy(faceName, face, sizeof faceName - 1);
    faceName[sizeof faceName - 1] = 0;
  }
  setVisibleRange(first, bars);
  lineColor = penColor;
  backgroundColor = background;
  foregroundColor = foreground;
  textColor = text;
  backgroundBrush.colors(background, background);
  setBackground(backgroundBrush.getHndl());
  separatorPen.set(penColor, 1, 0);
  lineHeight = -1;
  scaleValue = kScreenScale;
}

DataWindow::~DataWindow() = default;

void DataWindow::putTo(VArchiver& a) {
  a << int32_t(1);
  ChartWindow::putTo(a);
}

// Reads in the order putTo writes: the leading long must be consumed before the base part, or
// everything after it is read shifted.
void DataWindow::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  ChartWindow::getFrom(a);
}

void DataWindow::updateNow() {
  if (hwnd_) UpdateWindow(hwnd_);
}

int16_t DataWindow::addPlot(Plot* plot) {
  // Null and a plot already listed are ignored, and the answer is still 1. The order of adding is
  // the order of the read-out.
  if (plot && std::find(plots.begin(), plots.end(), plot) == plots.end()) plots.push_back(plot);
  return 1;
}

int16_t DataWindow::removePlot(Plot* plot) {
  plots.erase(std::remove(plots.begin(), plots.end(), plot), plots.end());
  // Without this the selection would go on pointing at a plot that its owner may delete next.
  if (selectedPlot == plot) selectedPlot = nullptr;
  return 1;
}

Plot* DataWindow::setPlot(Plot* plot) {
  Plot* old = selectedPlot;
  selectedPlot = plot;
  setFullRepaint(0);
  return old;
}

bool DataWindow::paint() {
  if (chart && chart->printing) return true;
  if (fullRepaint) paintBackground();
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  clientRect.fromRect(c);
  VPort p(this);
  if (!p.open()) return true;
  // drawView changes the rectangle it is given, so it gets a copy and clientRect keeps the whole
  // area.
  VRectangle r = clientRect;
  drawView(p, r, chart ? chart->getCursorDate() : Date(), 1, float(kScreenScale));
  setFullRepaint(0);
  p.close();
  return true;
}

Date DataWindow::readDate(const Date& d) const {
  Date out = d;
  const Security* s = chart ? chart->getPrimarySecurity() : nullptr;
  if (chart && chart->period == 'I' && s && s->barLength < 0)
    out.setToLastSecondOfPeriod(s->barLength, s->sessionRecord(), s->holidayList(), s->barZone);
  return out;
}

const char* DataWindow::headingText(const Date& d) {
  static char text[96];
  text[0] = 0;
  const char period = chart ? chart->period : 'D';
  switch (period) {
    case 'M': std::snprintf(text, sizeof text, "%.2d%s%.2d", d.month(), "-", d.year()); break;
    case 'Y': std::snprintf(text, sizeof text, "%.4d", d.year()); break;
    case 'W': {
      const char* month = d.monthName();
      // This is the week within the month, by sevens from the 1st: days 1 to 7 give 1, the 15th
      // gives (15 - 1) / 7 + 1 = 3.
      std::snprintf(text, sizeof text, "%s %.4d wk %.1d", month ? std::string(month, 0, 3).c_str() : "", d.year(),
                    (d.day() - 1) / 7 + 1);
      break;
    }
    case 'I': {
      // The chart needs no null test here, because without a chart the period is 'D' and this case
      // is not reached.
      const TimeZoneCode zone = chart->displayTimeZone;
      Date shown = readDate(d);
      const Security* s = chart->getPrimarySecurity();
      if (s && s->barLength < 0) shown.value += 1;  // one second on: the bar's end
      const std::string when = shown.format("%c", zone);
      std::snprintf(text, sizeof text, "%s - %s", when.c_str(), weekday3(shown, zone).c_str());
      break;
    }
    default: {
      const std::string day = d.formatDate(3, 3, 4, '-');
      std::snprintf(text, sizeof text, "%s - %s", day.c_str(), weekday3(d, ZONE_OWN).c_str());
      break;
    }
  }
  return text;
}

int16_t DataWindow::drawView(VPort& port, VRectangle& rect, const Date& date, int32_t count, float scale) {
  const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  int32_t dpiY = 0;
  port.pixelsPerInch(&dpiY);
  // Integer arithmetic: at 96 dots per inch (96 + 5) * 10 / 72 gives 14.
  const int P = ((dpiY + 5) * 10) / 72;
  int16_t fitted = fitFont(port, P, 0);
  if (fitted <= 0) fitted = fitFont(port, P, 0);
  lineHeight = fitted;
  // The separator against the panes, or a frame inside another window.
  separatorPen.set(foregroundColor, 1, 0);
  VPen* oldPen = port.usePen(&separatorPen);
  if (!sizable) {
    const bool inChart = chart && getParent() == static_cast<VWindow*>(chart);
    if (inChart && chart->printing && port.kind() > VPort::kBitmap) {
      port.moveTo(x + w + 2, y - 1);
      port.lineTo(x + w + 2, y + h);
    } else if (inChart) {
      port.moveTo(x + w - 1, y);
      port.lineTo(x + w - 1, y + h - 1);
    } else {
      VRectangle frame(x, y, w, h);
      port.frameRegion(&frame);
    }
  }
  port.usePen(oldPen);
  // The separator is already drawn at this point; when no font fits, only the text is left out.
  if (lineHeight <= 0) return 1;
  const bool heading = !(chart && chart->pointFigurePlot);
  if (heading) {
    VRectangle head(x, y, w - 1, lineHeight);
    // A repaint may come without erasing, so the heading row is filled first; otherwise the new
    // date would be written over the old one.
    if (!(chart && chart->printing)) {
      VBrush fill;
      fill.colors(backgroundColor, backgroundColor);
      VBrush* oldBrush = port.useBrush(&fill);
      port.fillRegion(&head);
      port.useBrush(oldBrush);
    }
    port.enableBkColor(false);
    VPen textPen(textColor, 1, 0);
    VPen* before = port.usePen(&textPen);
    port.wrtText(headingText(date), &head, 64);
    port.usePen(before);
  }
  rect.set(x, heading ? y + lineHeight : y, w - 1, h);
  const Date at = readDate(date);
  for (Plot* p : plots) {
    if (dynamic_cast<CompositeStudy*>(p) || dynamic_cast<LineStudy*>(p)) continue;
    GraphWindow* g = p->getGraphWindow();
    if (!g) continue;
    Graph* pane = g->getPane();
    if ((pane && pane->hiddenByMaximize) || (g->hwnd() && !IsWindowVisible(g->hwnd()))) continue;
    const bool blackWhite = chart && chart->blackWhiteOutput;
    // The colours live in the plot itself, so all three are read before the first is changed and
    // put back after the plot has written its values.
    const COLORREF c1 = p->getColor(), c2 = p->getColor2(), c3 = p->getColor3();
    if (blackWhite) {
      // Black on white for this plot's lines only.
      p->setColor(0, 0);
      p->setColor2(0, 0);
      p->setColor3(0, 0);
    }
    p->drawDataText(&port, &rect, at, count, static_cast<int32_t>(scale), lineHeight, textColor);
    if (blackWhite) {
      p->setColor(c1, 0);
      p->setColor2(c2, 0);
      p->setColor3(c3, 0);
    }
  }
  return 1;
}
