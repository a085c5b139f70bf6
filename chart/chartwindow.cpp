/*
 * Gives the chart's windows their common ground: colours, fonts fitted to a height, the visible
 * range, selection marks, cross hairs and repaint requests. Requests to repaint first pass
 * gateOpen, which can hold them back while the chart has painting switched off, and many are
 * accepted without effect while the chart prints. Colour and selection changes travel down through
 * the child windows. Constructors that create a window prepare fonts and brushes first, because
 * the window takes its background from a brush. Marks and cross hairs are drawn in an inverting
 * mode, so drawing them twice takes them away.
 */
#include "chart/chartwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "chart/chart.h"
#include "chart/chart_calendar.h"
#include "chart/chartmdi.h"
#include "chart/chart_defaults.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstring.h"
#include "secdb/security.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

VCL_REGISTER(ChartWindow, VView);

// Makes the object without a window. The port is therefore bound here, while the other
// constructors leave that to makeWindow.
ChartWindow::ChartWindow() {
  font = new VFont;
  undoGroupSize = 1;
  printing = 0;
  port.bind(this);
}

ChartWindow::ChartWindow(unsigned id, float x, float y, float w, float h, VWindow* parent) {
  initMembers();
  makeWindow(VFrame::fractions(x, y, w, h), parent, id);
}

ChartWindow::ChartWindow(float x, float y, float w, float h, VWindow* parent)
    : ChartWindow(0u, x, y, w, h, parent) {}

// Whole numbers are taken as pixels and floats as fractions of the parent, so the argument types
// alone choose the unit.
ChartWindow::ChartWindow(int x, int y, int w, int h, VWindow* parent) {
  initMembers();
  makeWindow(VFrame::pixels(x, y, w, h), parent, 0);
}

ChartWindow::ChartWindow(unsigned id, const VFrame& frame, VWindow* parent) {
  initMembers();
  makeWindow(frame, parent, id);
}

ChartWindow::~ChartWindow() {
  // The port is closed before the font it may be using is deleted. The background is cleared while
  // the brush still exists, since the members are destroyed after this body.
  port.close();
  VWindow::setBackground(nullptr);
  delete font;
  font = nullptr;
}

// Must run before makeWindow, which hands the handle of the background brush to the new window.
void ChartWindow::initMembers() {
  font = new VFont;
  monochromeSet = 1;
  undoGroupSize = 1;
  foregroundColor = 0xFFFFFF;
  backgroundBrush.colors(backgroundColor, backgroundColor);
  accentBrush.colors(foregroundColor, backgroundColor);
}

void ChartWindow::makeWindow(const VFrame& frame, VWindow* parent, unsigned id) {
  build(frame, parent);
  // The id is set after the window exists because build takes none. An id of 0 means that none was
  // asked for.
  if (hwnd_ && id) SetWindowLongPtr(hwnd_, GWLP_ID, static_cast<LONG_PTR>(id));
  port.bind(this);
  VWindow::setBackground(backgroundBrush.getHndl());
}

void ChartWindow::setFaceName(const char* face) {
  std::strncpy(faceName, face ? face : "", sizeof faceName - 1);
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
  // Longer names are cut and a null name becomes empty.
  faceName[sizeof faceName - 1] = '\0';
}

// ----- Archive ------------------------------------------------------------------------------

void ChartWindow::putTo(VArchiver& a) {
  // The order here is the archive format: getFrom must read the same fields in the same order. The
  // leading 1 is the version.
  a << int32_t(1) << static_cast<int32_t>(lineColor) << static_cast<int32_t>(backgroundColor)
    << static_cast<int32_t>(foregroundColor) << faceName;
  a.putObject(&firstDate);
  a << barCount;
}

void ChartWindow::getFrom(VArchiver& a) {
  int32_t version = 0, line = 0, back = 0, fore = 0;
  a >> version >> line >> back >> fore;
  // The top byte is dropped, leaving the plain 24-bit colour: 0x02FFFFFF becomes 0xFFFFFF.
  lineColor = static_cast<COLORREF>(line) & 0xFFFFFF;
  backgroundColor = static_cast<COLORREF>(back) & 0xFFFFFF;
  foregroundColor = static_cast<COLORREF>(fore) & 0xFFFFFF;
  std::string face;
  a >> face;
  // Goes through setFaceName so that a long archived name is cut to the size of the member.
  setFaceName(face.c_str());
  a.getObject(&firstDate);
  a >> barCount;
  // The brush is rebuilt from the colour just read, and an existing window needs the new handle.
  backgroundBrush.colors(backgroundColor, backgroundColor);
  if (hwnd_) VWindow::setBackground(backgroundBrush.getHndl());
}

// ----- Frame, colours -------------------------------------------------------------------------

void ChartWindow::getFrame(float* x, float* y, float* w, float* h) const {
  const VFrame& f = VWindow::getFrame();
  if (x) *x = f.x;
  if (y) *y = f.y;
  if (w) *w = f.w;
  if (h) *h = f.h;
}

void ChartWindow::setFrame(float x, float y, float w, float h) { VWindow::setFrame(VFrame::fractions(x, y, w, h)); }

namespace {

// Children that are not chart windows are passed over.
template <class F>
void eachChartChild(VWindow* w, F f) {
  for (VWindow* c : w->children())
    if (auto* cw = dynamic_cast<ChartWindow*>(c)) f(cw);
}

}  // namespace

// Children come first and decide for themselves, so a selected child is recoloured even inside an
// unselected window. Children are repainted here; repainting this window is left to the caller.
void ChartWindow::setLineColor(COLORREF c, int16_t onlySelected) {
  eachChartChild(this, [&](ChartWindow* cw) {
    cw->setLineColor(c, onlySelected);
    cw->update();
  });
  if (onlySelected && !selectRequested) return;
  lineColor = c & 0xFFFFFF;
}

void ChartWindow::setColors(COLORREF c, int16_t onlySelected) {
  eachChartChild(this, [&](ChartWindow* cw) {
    cw->setColors(c, onlySelected);
    cw->update();
  });
  if (onlySelected && !selectRequested) return;
  foregroundColor = c & 0xFFFFFF;
  accentBrush.colors(foregroundColor, backgroundColor);
}

void ChartWindow::setBackgroundColor(COLORREF c, int16_t onlySelected) {
  eachChartChild(this, [&](ChartWindow* cw) {
    cw->setBackgroundColor(c, onlySelected);
    cw->update();
  });
  if (onlySelected && !selectRequested) return;
  backgroundColor = c & 0xFFFFFF;
  backgroundBrush.colors(backgroundColor, backgroundColor);
  // The accent brush pairs the foreground with the background, so it has to be renewed along with
  // the background brush.
  accentBrush.colors(foregroundColor, backgroundColor);
  if (hwnd_) VWindow::setBackground(backgroundBrush.getHndl());
}

// Requests nest: on, on, off, off counts 1, 2, 1, 0, so the colours are saved at the first and
// restored at the last. An off with no matching on changes no colour. Returns the earlier flag.
int16_t ChartWindow::setMonochrome(int16_t on) {
  const int16_t previous = monochromeSet;
  if (on) {
    // Only the outermost request saves: a nested one would save black on
    // white over the real colours.
    if (monochromeNesting++ == 0) {
      savedColors[0] = lineColor;
      savedColors[1] = backgroundColor;
      savedColors[2] = foregroundColor;
    }
    lineColor = 0;
    backgroundColor = 0xFFFFFF;
    foregroundColor = 0;
  } else if (monochromeNesting > 0 && --monochromeNesting == 0) {
    lineColor = savedColors[0];
    backgroundColor = savedColors[1];
    foregroundColor = savedColors[2];
  }
  monochromeSet = on;
  return previous;
}

// ----- The repaint gate ------------------------------------------------------------------------

bool ChartWindow::gateOpen() const { return !chart || chart->paintingEnabled || passesPaintGate(); }
bool ChartWindow::chartPrinting() const { return chart && chart->printing; }

// Asks for a repaint from the values already computed, so the recompute flag is cleared. False
// means the gate is shut; while printing, the answer is true though nothing is invalidated.
bool ChartWindow::update() {
  if (!gateOpen()) return false;
  if (chartPrinting()) return true;
  needsRecompute = 0;
  invalidate(nullptr, false);
  return true;
}

// The full form of a repaint request: the contents are computed again and the origin is reset.
int16_t ChartWindow::invalidateAll() {
  if (!gateOpen()) return 0;
  if (chartPrinting()) return 1;
  needsRecompute = 1;
  invalidate(nullptr, false);
  resetOrigin();
  return 1;
}

// Like invalidateAll, but the origin stays where it is.
int16_t ChartWindow::invalidateInPlace() {
  if (!gateOpen()) return 0;
  if (chartPrinting()) return 1;
  needsRecompute = 1;
  invalidate(nullptr, false);
  return 1;
}

int16_t ChartWindow::redraw(const VRectangle* r) {
  if (!gateOpen()) return 0;
  needsRecompute = 1;
  if (r) {
    const RECT area = r->toRect();
    invalidate(&area, false);
    // The base class version is named on purpose: this class's own update would clear the
    // recompute flag just set and invalidate the whole window. Without a rectangle, the flag is
    // set and no repaint is asked for.
    VWindow::update();
  }
  return 1;
}

int16_t ChartWindow::invalidateTree(int16_t recompute, int16_t recurse, int16_t refreshNow) {
  if (!gateOpen()) return 0;
  if (chartPrinting()) return 1;
  needsRecompute = recompute;
  if (recompute) resetOrigin();
  // The background is erased just when a recompute is asked for; a plain repaint draws over the
  // old picture. With refreshNow, children refresh in their own calls, ahead of this window.
  invalidate(nullptr, recompute != 0);
  if (recurse)
    for (VWindow* c : children())
      if (auto* cw = dynamic_cast<ChartWindow*>(c)) cw->invalidateTree(recompute, recurse, refreshNow);
  if (refreshNow) refresh(true);
  return 1;
}

int16_t ChartWindow::relayout(int16_t force) {
  if (!gateOpen()) return 0;
  if (chartPrinting()) return 1;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  // The forced flag holds for this one layout and then gets its earlier value back, so nested
  // calls don't leave it set.
  const int16_t before = relayoutForced;
  if (force) relayoutForced = 1;
  resetOrigin();
  // Passing the present client size runs the same path as a real change of size.
  resized(c.right - c.left, c.bottom - c.top);
  relayoutForced = before;
  return 1;
}

int16_t ChartWindow::setNeedsRecompute(int16_t v) {
  // A shut gate blocks setting the flag but not clearing it.
  if (v && !gateOpen()) return 0;
  if (chartPrinting()) return 1;
  const int16_t old = needsRecompute;
  needsRecompute = v;
  return old;
}

// While printing the flag stays as it was; the caller still gets the current value.
int16_t ChartWindow::setFullRepaint(int16_t on) {
  const int16_t previous = fullRepaint;
  if (!(chart && chart->printing)) fullRepaint = on;
  return previous;
}

void ChartWindow::updateNow() {
  // UpdateWindow paints at once, without waiting for the message queue, if some area is invalid.
  if (gateOpen() && hwnd_) UpdateWindow(hwnd_);
}

void ChartWindow::eraseBackground() {
  if (!gateOpen() || chartPrinting() || !hwnd_) return;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  // Erases at once by sending the message with a device context of its own, which must then be
  // released.
  SendMessage(hwnd_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(hwnd_, dc);
}

// Reports the erase as handled whatever paintBackground returned.
bool ChartWindow::erased() {
  paintBackground();
  return true;
}

int16_t ChartWindow::paintBackground() {
  if (!gateOpen()) return 0;
  if (chartPrinting()) return 1;
  HBRUSH brush = background();
  if (!brush) return 0;
  // Inside a paint the context belongs to that paint and is left alone; one fetched outside it is
  // given back at the end.
  const bool own = !isPainting();
  HDC dc = getHndl();
  if (!dc) return 0;
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  // The chart's own fill stops at its scroll bar.
  if (chart == this) h = std::min<int32_t>(h, static_cast<Chart*>(this)->getTop());
  // FillRect leaves out the right and bottom edges, so the extra pixel makes sure the last column
  // and row are covered.
  RECT r{0, 0, w + 1, h + 1};
  FillRect(dc, &r, brush);
  if (own) ungetHndl();
  return 1;
}

bool ChartWindow::resized(int width, int height) {
  // While the chart lays out its windows it is the one changing their sizes. Answering here would
  // ask it for another layout from inside the first.
  if (chartPrinting() || (chart && chart->isLayingOut())) return true;
  invalidateAll();
  RECT own{0, 0, 0, 0}, parentClient{0, 0, 0, 0};
  getRel(own);
  if (VWindow* p = getParent()) p->getClientRel(parentClient);
  const int pw = parentClient.right - parentClient.left, ph = parentClient.bottom - parentClient.top;
  // A parent with no size would mean dividing by zero, so 1 is used instead.
  const float dw = pw ? float(pw) : 1.0f, dh = ph ? float(ph) : 1.0f;
  // The place is kept as fractions of the parent: a width of 200 in a parent 800 wide is stored as
  // 0.25.
  VWindow::setFrame(VFrame::fractions(float(own.left) / dw, float(own.top) / dh, float(width) / dw, float(height) / dh));
  // A child asks the chart to lay out again. The chart itself is excluded, as relayout calls this
  // method and would not come to an end.
  if (chart && chart != this) chart->relayout(1);
  return true;
}

// ----- Range, place --------------------------------------------------------------------------------

int16_t ChartWindow::setVisibleRange(const Date& first, int32_t bars) {
  firstDate = first;
  barCount = bars;
  return 1;
}

int16_t ChartWindow::setView(const Date& first, int32_t bars) {
  setVisibleRange(first, bars);
  // The new range reaches all the graph windows before the first of them is invalidated.
  if (dynamic_cast<Graph*>(this)) {
    // A pane passes the view to its graph windows, which draw it afresh.
    for (VWindow* c : children())
      if (auto* g = dynamic_cast<GraphWindow*>(c)) g->setView(first, bars);
    for (VWindow* c : children())
      if (auto* g = dynamic_cast<GraphWindow*>(c)) g->invalidateAll();
  } else if (dynamic_cast<DateAxis*>(this)) {
    // The axis height may change with the view: the chart lays out again.
    if (chart && chart->childrenBuilt) chart->relayout(0);
    invalidateAll();
  }
  return 1;
}

void ChartWindow::moveTo(int x, int y, int w, int h) {
  if (hwnd_) MoveWindow(hwnd_, x, y, w, h, TRUE);
}

// ----- Fonts -----------------------------------------------------------------------------------------

namespace {

// The fonts fixed by setFixedFonts: per window, height, face choice and
// resolution, the face, size and line height the first fit found.
struct FixedFont {
  std::string face;
  int points = 0;
  // -1 records that no size fitted, so a failed search is remembered as well.
  int16_t height = -1;
};
bool g_fixedFonts = false;
int64_t g_fits = 0;
std::map<std::tuple<const ChartWindow*, int, int16_t, int32_t>, FixedFont>& fixedFonts() {
  static std::map<std::tuple<const ChartWindow*, int, int16_t, int32_t>, FixedFont> fonts;
  return fonts;
}

// What a search found for a face, slant, height limit, resolution and
// output: the search asks the font engine size by size, and every paint of
// a label or axis fits its font again (a live chart several times a trade).
struct FitKey {
  std::string face;
  bool italic = false, printing = false;
  int maxHeight = 0;
  int32_t dpiY = 0;
  // The defaulted comparison covers every field and gives the order std::map needs. A field added
  // to the key takes part by itself.
  auto operator<=>(const FitKey&) const = default;
};
std::map<FitKey, std::pair<int, int16_t>>& foundFits() {
  static std::map<FitKey, std::pair<int, int16_t>> found;  // points, height (-1: none fits)
  return found;
}

}  // namespace

// Counts the calls of fitFont, including those answered from a cache.
int64_t ChartWindow::fitCount() { return g_fits; }

void ChartWindow::setFixedFonts(bool on) {
  g_fixedFonts = on;
  // Switching either way empties the store, so fonts are fixed afresh from the next fit on.
  fixedFonts().clear();
}

int16_t ChartWindow::fitFont(VPort& p, int maxHeight, int16_t useDefaultFace) {
  int32_t dpiY = 0;
  p.pixelsPerInch(&dpiY);
  // A port that reports no resolution is taken as 96 dots per inch, which also keeps fitFontAt
  // from dividing by zero.
  if (dpiY <= 0) dpiY = 96;
  ++g_fits;
  if (!g_fixedFonts) return fitFontAt(p, maxHeight, useDefaultFace, dpiY);
  // The window is part of the key, so two windows with the same height limit are fixed separately.
  const auto key = std::make_tuple(static_cast<const ChartWindow*>(this), maxHeight, useDefaultFace, dpiY);
  auto it = fixedFonts().find(key);
  if (it == fixedFonts().end()) {
    FixedFont f;
    f.height = fitFontAt(p, maxHeight, useDefaultFace, dpiY);
    if (f.height > 0 && font) {
      f.face = font->face();
      f.points = font->points();
    }
    fixedFonts()[key] = f;
    return f.height;
  }
  const FixedFont& f = it->second;
  if (f.height <= 0) return f.height;
  // A stored fit is applied again without searching: face and size go back into the font, which is
  // then selected for both the port and the context, ready for measuring.
  if (!font) font = new VFont;
  font->face(f.face.c_str());
  font->points(f.points);
  font->bold(false);
  p.useFont(font);
  if (HDC dc = p.getHndl()) SelectObject(dc, font->getHndl(dpiY));
  return f.height;
}

// Tries sizes downwards until the line height fits, and returns that height or -1. On success the
// port is left using the fitted font.
int16_t ChartWindow::fitFontAt(VPort& p, int maxHeight, int16_t useDefaultFace, int32_t dpiY) {
  // Pixels become points through 1440 twips to the inch and 20 to the point: 16 pixels at 96 dots
  // per inch give 12 points. The search starts two points higher, at 14, in case a larger size
  // still fits.
  const int startSize = maxHeight * 1440 / (dpiY * 20);
  if (!font) font = new VFont;
  std::string wanted;
  if (chart && chart->hasUserTextFont() && !useDefaultFace && chart->getTextFont()) {
    *font = *chart->getTextFont();
    wanted = font->face();
  } else {
    wanted = chart::defaultFaceName();
  }
  font->bold(false);
  // Put back when the search fails, so the window is not left with the last size tried.
  const VFont kept(*font);
  const bool printingNow = chartPrinting();
  // Printing belongs in the key because the face check is skipped then, so the same height can end
  // at another size.
  const FitKey key{wanted, font->italic(), printingNow, maxHeight, dpiY};
  if (auto it = foundFits().find(key); it != foundFits().end()) {
    HDC dc = p.getHndl();
    if (!dc) return -1;
    // A remembered failure ends as the search itself would, with no font set on the port.
    if (it->second.second < 0) {
      p.useFont(nullptr);
      return -1;
    }
    font->face(wanted.c_str());
    font->points(it->second.first);
    p.useFont(font);
    SelectObject(dc, font->getHndl(dpiY));
    return it->second.second;
  }
  // The face the system really supplies for the wanted name. Sizes at which it supplies another
  // face are rejected by comparing with this.
  const std::string wantedRealised = VFont(wanted.c_str(), 10).faceRealised();
  for (int size = startSize + 2; size >= 1; --size) {
    font->face(wanted.c_str());
    font->points(size);
    p.useFont(font);
    HDC dc = p.getHndl();
    // The port selects its font only when it next draws: measure this one.
    if (dc) SelectObject(dc, font->getHndl(dpiY));
    TEXTMETRIC tm{};
    // Failing to measure says nothing about the sizes, so this result is not cached and the next
    // call tries again.
    if (!dc || !GetTextMetrics(dc, &tm)) {
      *font = kept;
      return -1;
    }
    // The gap between lines counts too: 14 pixels of text with 2 of leading need 16.
    const int h = tm.tmHeight + tm.tmExternalLeading;
    if (h < 1) {
      *font = kept;
      return -1;
    }
    if (h > maxHeight) continue;
    char face[64] = {};
    if (!printingNow) GetTextFace(dc, sizeof face, face);
    if (printingNow || wantedRealised == face) {
      foundFits()[key] = {size, static_cast<int16_t>(h)};
      return static_cast<int16_t>(h);
    }
  }
  *font = kept;
  p.useFont(nullptr);
  foundFits()[key] = {0, -1};
  return -1;
}

// ----- Calendar -----------------------------------------------------------------------------------

int32_t ChartWindow::periodsBetween(const Date& a, const Date& b, PeriodCode period, TimeZoneCode zone) {
  // The chart's own calendar comes first, then the chart window's. With neither, the count is made
  // without any securities; the two methods below choose the same way.
  if (chart) return chart->periodsBetween(a, b, period, zone);
  if (chartMdi) return chartMdi->periodsBetween(a, b, period, zone);
  return chart::periodsBetween(nullptr, 0, a, b, period, zone);
}

void ChartWindow::subPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone) {
  if (chart) return chart->subPeriods(d, n, period, zone);
  if (chartMdi) return chartMdi->subPeriods(d, n, period, zone);
  chart::subPeriods(nullptr, 0, d, n, period, zone);
}

void ChartWindow::addPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone) {
  if (chart) return chart->addPeriods(d, n, period, zone);
  if (chartMdi) return chartMdi->addPeriods(d, n, period, zone);
  chart::addPeriods(nullptr, 0, d, n, period, zone);
}

const char* ChartWindow::dateText(const Date& d) const {
  // Month and week texts share this buffer, so the next such call overwrites the text. Copy it if
  // two are needed together.
  static char text[64];
  const char period = chart ? chart->period : 'D';
  int month = 0, day = 0, year = 0;
  switch (period) {
    case 'M':
      d.getDate(month, day, year, ZONE_OWN);
      std::snprintf(text, sizeof text, "%.2d%s%.2d", month, "-", year);
      return text;
    case 'W':
      d.getDate(month, day, year, ZONE_OWN);
      // The week is counted in sevens from the first of the month: day 14 gives week 2 and day 15
      // week 3.
      std::snprintf(text, sizeof text, "%.2d-%.4d wk %.1d", month, year, (day - 1) / 7 + 1);
      return text;
    case 'I': {
      TimeZoneCode zone = 18;
      if (chart) {
        zone = chart->displayTimeZone;
        // The own zone is replaced by that of the first security, as format needs a definite one.
        if (zone == ZONE_OWN) {
          const auto& secs = chart->getSecurities();
          zone = secs.empty() ? TimeZoneCode(18) : secs.front()->barZone;
        }
      }
      return d.format("%m/%d %H:%M", zone);
    }
    default:
      return d.formatDate(3, 3, 2, '-');
  }
}

// ----- Drawing rectangle, selection --------------------------------------------------------------

int16_t ChartWindow::getDrawRect(int* x, int* y, int* w, int* h) {
  if (x) *x = drawRect.x();
  if (y) *y = drawRect.y();
  if (w) *w = drawRect.width();
  if (h) *h = drawRect.height();
  return 1;
}

int16_t ChartWindow::setDrawRect(const VRectangle& r) {
  drawRect.set(r.x(), r.y(), r.width(), r.height());
  return 1;
}

int16_t ChartWindow::setDrawRect(int x, int y, int w, int h) {
  drawRect.set(x, y, w, h);
  return 1;
}

// The first argument is for this window, the last two for its children and everything below them.
int16_t ChartWindow::setSelected(int16_t on, int16_t, int16_t childOn, int16_t childArg) {
  if (!gateOpen()) return 0;
  selectRequested = on;
  // Marks are drawn just when the state really changes, since drawing them again would wipe them
  // out. Comparing with zero makes 1 and 2 count as the same state.
  if ((on != 0) != (selected != 0)) drawSelectionMarks();
  selected = on;
  eachChartChild(this, [&](ChartWindow* cw) { cw->setSelected(childOn, childArg, childOn, childArg); });
  return 1;
}

int16_t ChartWindow::selectAt(int, int, int) { return 0; }
int16_t ChartWindow::setPlotsSelected(int16_t, int) { return 0; }

int16_t ChartWindow::drawSelectionMarks() {
  if (!gateOpen() || !hwnd_) return 0;
  // A port that was already open belongs to the caller and is left open at the end.
  const bool wasOpen = port.isOpen();
  if (!port.open()) return 0;
  port.enableBkColor(true);
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  VRectangle area;
  area.fromRect(c);
  area.inset(2, 2);
  const int L = area.x(), T = area.y(), W = area.width(), H = area.height();
  markBrush.colors(0, 0);
  pen.set(0, 1, 0);
  VBrush* oldBrush = port.useBrush(&markBrush);
  VPen* oldPen = port.usePen(&pen);
  port.rule(R2_NOTXORPEN);
  // Eight squares of 7 pixels at the corners and the middles of the sides. The right and bottom
  // ones start 7 pixels before the edge: in an area from 2 with width 100 they begin at 95 and end
  // with it.
  const POINT corners[8] = {{L, T + 1},          {L, H / 2},         {W / 2, T + 1},     {L + W - 7, T + 1},
                            {L + W - 7, T + H - 7}, {W / 2, T + H - 7}, {L, T + H - 7}, {L + W - 7, H / 2}};
  for (const POINT& p : corners) {
    markRect.set(p.x, p.y, 7, 7);
    port.fillRegion(&markRect);
  }
  pen.set(0, 1, 2);
  markBrush.colors(0xFFFFFF, 0xFFFFFF);
  // Back to plain copying, or later drawing through this port would be inverted.
  port.rule(R2_COPYPEN);
  port.useBrush(oldBrush);
  port.usePen(oldPen);
  port.enableBkColor(false);
  if (!wasOpen) port.close();
  return 1;
}

int16_t ChartWindow::setSelectedFlag(int16_t on) {
  const int16_t previous = selectRequested;
  // Sets both flags and draws nothing, so the marks on screen change only at a later paint.
  selectRequested = selected = on ? 1 : 0;
  return previous;
}

// ----- Cross hairs ------------------------------------------------------------------------------

namespace {

// The rectangle the cross hairs span: the client area, on the chart itself
// without the data window's strip and the bottom 18 pixels.
RECT crosshairArea(ChartWindow& w) {
  RECT c{0, 0, 0, 0};
  w.getClientRel(c);
  Chart* chart = w.getChart();
  if (chart && static_cast<ChartWindow*>(chart) == &w) {
    if (chart->getDataWindow()) c.left += std::max(0, chart->dataWindowWidth) + 1;
    c.bottom -= 18;
  }
  return c;
}

}  // namespace

// The point is given in screen coordinates, which lets the chart pass it unchanged to its panes,
// each converting it for itself. A -1 means no point: it is stored and nothing is drawn.
int16_t ChartWindow::drawCrosshair(int x, int y) {
  if (!gateOpen()) return 0;
  // While the frame is being sized the point is neither kept nor drawn.
  if (chartMdi && chartMdi->isResizing()) return 1;
  // Kept even when there is no window to draw in, because eraseCrosshair works from the stored
  // point.
  crosshairX = x;
  crosshairY = y;
  if (x == -1 || y == -1 || !hwnd_) return 0;
  POINT p{x, y};
  ScreenToClient(hwnd_, &p);
  const RECT r = crosshairArea(*this);
  const bool wasOpen = port.isOpen();
  if (!port.open()) return 0;
  // In this mode a second drawing at the same point restores the pixels below, so nothing has to
  // be saved or repainted.
  port.rule(R2_NOTXORPEN);
  pen.set(RGB(255, 0, 255), 1, 0);
  VPen* old = port.usePen(&pen);
  port.moveTo(p.x, r.top);
  port.lineTo(p.x, r.bottom);
  port.moveTo(r.left, p.y);
  port.lineTo(r.right, p.y);
  port.usePen(old);
  port.rule(R2_COPYPEN);
  if (!wasOpen) port.close();
  // Every window keeps its own pixels: the chart's cross hairs are drawn
  // into its panes' drawing areas too.
  if (chart == this)
    for (GraphWindow* g : chart->graphWindows)
      if (g && !g->isDateAxis()) g->drawCrosshair(x, y);
  return 1;
}

int16_t ChartWindow::eraseCrosshair(int) {
  if (!gateOpen()) return 0;
  if (chartMdi && chartMdi->isResizing()) return 1;
  // A label draws its part of the cross hairs after its own paint.
  if (dynamic_cast<Label*>(this)) return 0;
  if (crosshairX == -1 || crosshairY == -1 || !hwnd_ || !chart || !(chart->mode & 0x2)) return 0;
  POINT p{crosshairX, crosshairY};
  ScreenToClient(hwnd_, &p);
  const RECT r = crosshairArea(*this);
  // The lines are given up only when both miss the area. With x at -5 and y at 100, the horizontal
  // line still crosses it. Once the point is -1, later calls stop at the test above.
  if ((p.x < 0 || p.x > r.right) && (p.y < 0 || p.y > r.bottom)) {
    crosshairX = crosshairY = dragLastX = dragLastY = -1;
    return 1;
  }
  // The same point is drawn again, which flips the pixels of lines already there.
  return drawCrosshair(crosshairX, crosshairY);
}
