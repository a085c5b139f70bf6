/*
 * Draws and updates a one-line strip that shows either a chart title, flanked by a first and last
 * date, or the captions of the plots in one pane. Drawing goes through drawContents(), which runs
 * in one of three passes: measuring, painting the window, or plain output such as printing.
 * redrawChanges() measures the new layout, compares it with the one last painted and marks just
 * the columns that differ; paint() then draws them and records what the strip now shows. A title
 * that is too wide is shortened step by step, and the fitted result is kept for the paint that
 * follows the measurement. Loading messages and the in-place editor cover the normal contents, so
 * while they are present the column comparison is not used.
 */
#include "chart/label.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "calendar/datevalue.h"
#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/chartframe.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vtimer.h"
#include "platform/win32/resource.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/icons.h"
#include "secdb/security.h"
#include "shell/app_strings.h"

VCL_REGISTER(Label, ChartWindow);

namespace {

constexpr uint32_t kTextFlags = 0x840;  // tabs expanded, '&' as itself

// The one-line editor over a title: Enter goes to the label.
class EditorLine : public VEditLine {
 public:
  EditorLine(const VFrame& frame, Label* owner, const char* text) : VEditLine(frame, owner, text), label_(owner) {}
  // The label deletes this editor during the call, so nothing here may touch a member once it
  // returns.
  bool enterHit() override { return label_->enterHit(); }

 private:
  Label* label_;
};

int32_t widthOf(VPort& port, const std::string& s) {
  int32_t w = 0, h = 0;
  port.textSize(s.c_str(), &w, &h);
  return w;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower() is undefined for negative values, which
  // a signed char gives for letters beyond ASCII.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Without frame services the answer is true, which makes the title shortening follow its captioned
// branches.
bool captionsShown() {
  chart::FrameServices* f = chart::frameServices();
  return f ? f->chartCaptionsShown() : true;
}

// An empty word would match at the end of any string with rfind(), so it counts as not found.
size_t lastOf(const std::string& s, const std::string& word) {
  return word.empty() ? std::string::npos : s.rfind(word);
}

}  // namespace

Label::Label() { linePen.set(lineColor, 1, 0); }

Label::Label(float x, float y, float w, float h, VWindow* parent, Chart* c, GraphWindow* s, COLORREF line,
             COLORREF background, COLORREF foreground, const char* caption, const char* face, int32_t align,
             int32_t position, int16_t r1, int32_t r5, ChartMdi* frame)
    : ChartWindow(0.0f, 0.0f, 0.0f, 0.0f, parent), source(s) {
  init(x, y, w, h, c, line, background, foreground, caption, face, align, position, r1, r5, frame);
}

// Can run again on a label that already has a window: the old text is replaced and the window
// background is set anew. The caption must not point into the current text, because that is
// deleted before the new string is built.
void Label::init(float x, float y, float w, float h, Chart* c, COLORREF line, COLORREF background,
                 COLORREF foreground, const char* caption, const char* face, int32_t align, int32_t position,
                 int16_t r1, int32_t r5, ChartMdi* frame) {
  selectRequested = 0;
  // The frame is kept, not applied: the chart or the pane places the strip.
  keepFrame(x, y, w, h);
  showFirstDate = showLastDate = 0;
  chartMdi = frame;
  chart = c;
  reserved5 = r5;
  reserved1 = r1;
  alignment = align;
  linePosition = position;
  setFaceName(face);
  // Keeps the low 24 bits, the red, green and blue of a COLORREF: 0x02FF8040 becomes 0x00FF8040.
  lineColor = line & 0xFFFFFF;
  backgroundColor = background & 0xFFFFFF;
  foregroundColor = foreground & 0xFFFFFF;
  accentBrush.colors(foregroundColor, backgroundColor);
  linePen.set(lineColor, 1, 0);
  backgroundBrush.colors(backgroundColor, backgroundColor);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
  delete text;
  text = new VString(caption);
  reserved3 = -1;
  reserved2 = 0;
  reserved4 = 0;
  blinkOn = finishing = 0;
}

Label::~Label() {
  delete text;
  text = nullptr;
  delete blinkTimer;
  blinkTimer = nullptr;
  delete editor;
  editor = nullptr;
}

// The object deletes itself, so it must have been created with new and the caller's pointer is
// dead afterwards.
bool Label::free() {
  delete this;
  return true;
}

// ----- Text and dates ------------------------------------------------------------------------

int16_t Label::setText(const VString& s) {
  if (!text) return 0;
  // Equal text causes no repaint. During printing the text is still stored, but the window is left
  // alone.
  if (std::strcmp(text->gets(), s.gets()) != 0) {
    *text = s;
    if (!chartPrinting()) update();
  }
  return 1;
}

int16_t Label::setFirstDate(Date d) {
  // The old values are compared after the new date has been rounded, so on a monthly chart two
  // dates in the same month settle on the same day and the second call repaints nothing.
  const DateValue oldValue = firstShown.value;
  const int16_t oldSequence = firstShown.sequence;
  firstShown = d;
  showFirstDate = 1;
  // Without a chart the period counts as daily and the date stays as given.
  const char period = chart ? chart->period : 'D';
  if (period == 'I') {
    // The extra bars of an intraday view come with the view code.
  } else if (period == 'M') {
    Security* s = chart && !chart->getSecurities().empty() ? chart->getSecurities().front() : nullptr;
    const TradingDayMask mask = s ? static_cast<TradingDayMask>(s->period) : static_cast<TradingDayMask>('D');
    // The trading days follow the period of the chart's first security. 'D' stands in when there
    // is no security or when its own period is 'M'.
    firstShown.setToLastTradingDayOfMonth(mask == 'M' ? static_cast<TradingDayMask>('D') : mask);
  } else if (period == 'Y') {
    firstShown.setMonthToDecember();
  }
  if ((firstShown.value != oldValue || firstShown.sequence != oldSequence) && !chartPrinting()) update();
  return 1;
}

int16_t Label::setLastDate(Date d) {
  const DateValue oldValue = lastShown.value;
  lastShown = d;
  showLastDate = 1;
  if (chart) {
    // The limit is applied before rounding, and a limit of zero means none. On a monthly chart
    // with a limit of 10 June, a date in September first becomes 10 June and then the last trading
    // day of June.
    Date limit = chart->getCalendarEnd();
    const int32_t blank = chartMdi ? chartMdi->blankBars : 0;
    if (blank > 0) subPeriods(limit, blank, static_cast<PeriodCode>(chart->period));
    if (limit.value != 0 && limit < lastShown) lastShown = limit;
    if (chart->period == 'M') lastShown.setToLastTradingDayOfMonth(static_cast<TradingDayMask>('D'));
    else if (chart->period == 'Y') lastShown.setMonthToDecember();
  }
  if (lastShown.value != oldValue && !chartPrinting()) update();
  return 1;
}

// ----- Loading indicator ---------------------------------------------------------------------

int16_t Label::setLoading(int16_t on) {
  // Starting a wait shows nothing yet: blinkOn is still 0, so "Loading..." appears with the first
  // timeout. Calling this again during a wait restarts the interval.
  if (on) {
    blinkOn = 0;
    // A new wait during the "Finished" second blinks again until it ends.
    finishing = 0;
    if (!blinkTimer) {
      blinkTimer = new VTimer;
      blinkTimer->uponTimeout(this, &Label::onBlinkTimer);
    }
    blinkTimer->stop();
    blinkTimer->start(1000, true);
    return 1;
  }
  blinkOn = 0;
  // "Finished" is shown just when a wait was running. The test of finishing keeps a repeated call
  // from prolonging that last second.
  if (blinkTimer && blinkTimer->isActive() && !finishing) {
    blinkTimer->stop();
    blinkTimer->start(1000, false);
    finishing = 1;
    if (!chartPrinting()) invalidate(nullptr, true);
  }
  return 1;
}

// While blinkOn is 0 and nothing is finishing, drawContents() paints the ordinary title, so the
// message alternates with it. The timeout that ends "Finished" stops the timer and brings the
// title back.
void Label::onBlinkTimer(VTimer*) {
  if (finishing) {
    blinkOn = finishing = 0;
    if (blinkTimer) blinkTimer->stop();
  } else {
    blinkOn = blinkOn ? 0 : 1;
  }
  if (!chartPrinting()) invalidate(nullptr, true);
}

// ----- Painting ------------------------------------------------------------------------------

bool Label::paint() {
  // A title still paints while painting is disabled, since drawContents() then reduces it to the
  // symbol or name. Other labels draw nothing and report false.
  if (chart && !chart->paintingEnabled && !isTitle()) return false;
  if (chartPrinting()) return true;
  if (needsRecompute) paintBackground();
  if (selected) drawSelectionMarks();
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  markRect.set(0, 0, c.right - c.left, c.bottom - c.top);
  bool laidOut = false;
  if (port.openOn(this)) {
    // The pass is set around this one call and put back at once, so a direct call of
    // drawContents() for other output leaves the recorded layout and the kept fit untouched.
    pass_ = Pass::Paint;
    laidOut = drawContents(port, markRect) == 1 && isTitle();
    pass_ = Pass::Output;
    port.close();
  }
  // What the strip shows now: all of it was painted, or the parts that
  // differed, or nothing that it shows changed.
  const RECT e = exposed();
  const bool whole = e.left <= 0 && e.top <= 0 && e.right >= c.right - c.left && e.bottom >= c.bottom - c.top;
  // A partial paint leaves old pixels outside the exposed area. They match laid_ if
  // redrawChanges() chose the columns, or if the layout equals the one already shown. In other
  // cases shownKnown_ becomes false and the next redrawChanges() repaints the whole strip.
  // partsPending_ has to be read here before it is cleared below.
  const bool known = laidOut && !overdrawn() && (whole || partsPending_ || (shownKnown_ && laid_ == shown_));
  shownKnown_ = known;
  if (known) shown_ = laid_;
  partsPending_ = false;
  setNeedsRecompute(0);
  if (chart && (chart->mode & 0x2)) {
    int x = -1, y = -1;
    chart->getCrosshairPoint(&x, &y);
    drawCrosshair(x, y);
  }
  return true;
}

// True when the pixels are not purely those of a recorded layout. The loading states must be
// included: drawProgress() returns 1 without renewing laid_, so paint() would otherwise store an
// outdated layout as shown.
bool Label::overdrawn() const {
  return selected || blinkOn || finishing || editor || (chart && (chart->mode & 0x2)) || chartPrinting();
}

// Tells whether the update region holds more than the label's own pending columns. With columns
// 300 to 420 pending, uncovering 0 to 50 makes the bounding rectangle 0 to 420, which differs, so
// the answer is true. This matters because redrawChanges() validates the whole window before
// marking its columns, which would lose an area that something else had marked.
bool Label::waitsForOtherPaint() const {
  RECT r{0, 0, 0, 0};
  if (!hwnd() || !GetUpdateRect(hwnd(), &r, FALSE)) return false;
  return !(partsPending_ && r.left == pendingParts_.left && r.top == pendingParts_.top &&
           r.right == pendingParts_.right && r.bottom == pendingParts_.bottom);
}

// Repaints as little as it can, and falls back to the whole strip when asked to, when the label is
// no title, or when the present pixels are not known or cannot be compared.
void Label::redrawChanges(bool wholly) {
  if (!hwnd()) return;
  auto everything = [&] {
    partsPending_ = false;
    invalidate(nullptr, true);
  };
  if (wholly || !isTitle() || !shownKnown_ || overdrawn() || !gateOpen()) return everything();
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  VRectangle area(0, 0, c.right - c.left, c.bottom - c.top);
  VPort measure;
  if (!measure.openOn(this)) return everything();
  // The layout of what is to be shown, drawing nothing and leaving what the
  // last drawing reported as it was.
  const std::string keptTitle = lastTitle;
  const int32_t keptX = lastTitleX, keptIcon = lastIcon, keptAlignment = alignment;
  const int16_t keptFirst = lastFirstGivenUp, keptLast = lastLastGivenUp;
  const int16_t keptShowFirst = showFirstDate, keptShowLast = showLastDate;
  pass_ = Pass::Measure;
  const bool laidOut = drawContents(measure, area) == 1;
  pass_ = Pass::Output;
  // Measuring has side effects on these members: two dates force alignment to 1, and a reduced
  // title clears both date flags. They are put back so that a measurement alone changes nothing
  // but laid_ and the kept fit.
  lastTitle = keptTitle, lastTitleX = keptX, lastIcon = keptIcon, alignment = keptAlignment;
  lastFirstGivenUp = keptFirst, lastLastGivenUp = keptLast;
  showFirstDate = keptShowFirst, showLastDate = keptShowLast;
  const Layout next = laid_;
  if (!laidOut || !next.sameFrame(shown_)) {
    measure.close();
    return everything();
  }
  // The columns where the two drawings can differ, a little wider for
  // glyphs that reach past their advance.
  int32_t x0 = INT32_MAX, x1 = INT32_MIN;
  auto span = [&](int32_t a, int32_t b) {
    x0 = std::min(x0, a - 2);
    x1 = std::max(x1, b + 3);
  };
  if (next.title != shown_.title || next.titleX != shown_.titleX || next.icon != shown_.icon ||
      next.iconX != shown_.iconX) {
    int32_t from = std::min(next.titleX, shown_.titleX);
    // A shared start can be kept only if both titles begin at the same x; a centred title whose
    // width changes usually moves as a whole. Going from "ABC 101" to "ABC 105", six characters
    // agree, so the width of the first five, "ABC 1", is skipped and repainting starts at the "0".
    if (next.titleX == shown_.titleX) {
      // The common start stays; the character before the first that
      // differs may join it differently.
      size_t n = 0;
      while (n < next.title.size() && n < shown_.title.size() && next.title[n] == shown_.title[n]) ++n;
      if (n > 0) from = next.titleX + widthOf(measure, next.title.substr(0, n - 1));
    }
    int32_t to = std::max(next.titleX + next.titleW, shown_.titleX + shown_.titleW);
    // Both the new and the old icon count, so that one which moved or vanished is erased too.
    if (next.icon) to = std::max(to, next.iconX + 32);
    if (shown_.icon) to = std::max(to, shown_.iconX + 32);
    span(from, to);
  }
  // The span covers the old and the new extent of a date, so a shorter date leaves no remains of
  // the longer one.
  if (next.first != shown_.first || next.firstX != shown_.firstX || next.firstW != shown_.firstW)
    span(std::min(next.firstX, shown_.firstX), std::max(next.firstX + next.firstW, shown_.firstX + shown_.firstW));
  if (next.last != shown_.last || next.lastX != shown_.lastX || next.lastW != shown_.lastW)
    span(std::min(next.lastX, shown_.lastX), std::max(next.lastX + next.lastW, shown_.lastX + shown_.lastW));
  measure.close();
  // What setting the text and dates marked goes: the strip already shows
  // everything outside the columns (and those of an earlier change not yet
  // painted, which still wait).
  ValidateRect(hwnd(), nullptr);
  RECT parts{std::max<int32_t>(x0, 0), 0, std::min<int32_t>(x1, area.width()), area.height()};
  // Columns from an earlier call that are still unpainted lost their mark in the validation above,
  // so they are joined in. Pending 300 to 340 and new 500 to 520 give the single range 300 to 520.
  if (partsPending_) {
    if (parts.right <= parts.left) parts = pendingParts_;
    parts.left = std::min(parts.left, pendingParts_.left);
    parts.right = std::max(parts.right, pendingParts_.right);
  }
  if (parts.right <= parts.left) return;
  partsPending_ = true;
  pendingParts_ = parts;
  invalidate(&parts, true);
}

// Position 0 puts the line on the top pixel row and 1 on the bottom row; with other values there
// is no line.
void Label::drawLine(VPort& port, const VRectangle& a) {
  linePen.color(lineColor);
  port.usePen(&linePen);
  if (linePosition == 0) {
    port.moveTo(a.left(), a.top());
    port.lineTo(a.left() + a.width(), a.top());
  } else if (linePosition == 1) {
    port.moveTo(a.left(), a.top() + a.height() - 1);
    port.lineTo(a.left() + a.width(), a.top() + a.height() - 1);
  }
}

// The security of the price plot takes precedence over the chart's own list. The result is null
// without a chart, or when neither source has one, and callers must allow for that.
Security* Label::primarySecurity() const {
  if (!chart) return nullptr;
  if (Price* p = chart->findPlot<Price>())
    if (Security* s = p->getSecurity()) return s;
  return chart->getSecurities().empty() ? nullptr : chart->getSecurities().front();
}

// Draws the message in place of the title and dates. It returns 0 if no font fits, but 1 even when
// the text is too wide and is left out; lastTitle then keeps its old value.
int16_t Label::drawProgress(VPort& port, VRectangle& a) {
  if (!isTitle() || chartPrinting()) return 1;
  drawLine(port, a);
  const int32_t lh = fitFont(port, a.height() - 1, 0);
  if (lh == -1) return 0;
  pen.color(foregroundColor);
  port.usePen(&pen);
  accentBrush.colors(foregroundColor, backgroundColor);
  port.useBrush(&accentBrush);
  const std::string t = blinkOn ? "Loading..." : "Finished";
  const int32_t tw = widthOf(port, t);
  if (tw < a.width()) {
    int32_t th = 0, w = 0;
    port.textSize(t.c_str(), &w, &th);
    // Centres the text and lets the rectangle run to the right edge: in a width of 200, a text of
    // 60 starts at offset 70 and gets a width of 130.
    VRectangle r(a.left() + (a.width() - tw) / 2, a.top() + (a.height() - lh) / 2, a.width() - (a.width() - tw) / 2,
                 th);
    port.wrtText(t.c_str(), &r, kTextFlags);
    lastTitle = t;
    lastTitleX = r.left();
  }
  return 1;
}

// Returns 0 if no font fits the height, otherwise 1. Measuring fills laid_ and fit_ without
// drawing a title, painting draws and fills laid_, and plain output draws without touching either.
int16_t Label::drawContents(VPort& port, VRectangle& area) {
  const bool printingNow = chartPrinting();
  if (!printingNow && (blinkOn || finishing)) return drawProgress(port, area);
  const bool blackWhite = chart && (chart->monochrome || chart->blackWhiteOutput);
  const int32_t X = area.left(), Y = area.top(), W = area.width(), H = area.height();
  // Output to something other than a window fills its own background, one pixel in from each side:
  // a strip of 200 by 20 gets a fill of 198 by 18.
  if (printingNow && port.kind() != VPort::kWindow) {
    VBrush white;
    white.colors(RGB(255, 255, 255), RGB(255, 255, 255));
    VRectangle fill(X + 1, Y + 1, W - 2, H - 2);
    // The white brush ends with this block: the port gets its own back.
    VBrush* was = port.useBrush(blackWhite ? &white : &backgroundBrush);
    port.fillRegion(&fill);
    port.useBrush(was);
  }
  if (showFirstDate && showLastDate) alignment = 1;
  const bool drawing = pass_ != Pass::Measure;
  if (pass_ != Pass::Output) {
    laid_ = Layout{};
    laid_.w = W, laid_.h = H, laid_.alignment = alignment, laid_.linePosition = linePosition;
    laid_.line = lineColor, laid_.fore = foregroundColor, laid_.back = backgroundColor;
  }
  if (drawing) drawLine(port, area);
  // A paint of some columns draws only the parts that reach them.
  int32_t paintLeft = X, paintRight = X + W;
  if (pass_ == Pass::Paint && isPainting()) {
    const RECT e = exposed();
    paintLeft = e.left, paintRight = e.right;
  }
  // Adds two pixels on both sides for glyphs that overhang. If painting starts at 100, a text at
  // 50 with width 49 is drawn (50 + 49 + 2 = 101), while one with width 48 is skipped.
  auto reaches = [&](int32_t x, int32_t w) { return x < paintRight + 2 && x + w + 2 > paintLeft; };
  const int32_t lh = fitFont(port, H - 1, 0);
  if (lh == -1) return 0;
  pen.color(foregroundColor);
  port.usePen(&pen);
  accentBrush.colors(foregroundColor, backgroundColor);
  port.useBrush(&accentBrush);

  Security* sec = primarySecurity();
  const std::string symbol = sec ? sec->symbol.gets() : "";
  const std::string name = sec ? sec->name.gets() : "";
  const bool captions = captionsShown();

  // The caption.
  std::string C;
  int32_t icon = 0;
  std::vector<Plot*> listed;
  if (isTitle()) {
    if (sec) C = "(" + symbol + ")  ";
    C += text ? text->gets() : "";
    // A last byte of 1 or 2 is a marker for the live or delayed icon, not text. It is removed in
    // print as well, where no icon is drawn.
    if (!C.empty() && (C.back() == '\1' || C.back() == '\2')) {
      icon = C.back() == '\1' ? kLiveIcon : kDelayedIcon;
      C.pop_back();
      if (printingNow) icon = 0;
    }
  } else if (source) {
    for (Plot* p : source->getPlots()) {
      if (dynamic_cast<LabelStudy*>(p) || dynamic_cast<LineStudy*>(p)) continue;
      listed.push_back(p);
      C += lower(p->getTitle(1).gets()) + "  ";
    }
    if (listed.empty()) C = app::loadString(chart::kIdsNoPlots);
  }
  // The uncut caption stays available because the shortening steps below look up positions in it
  // after C has already lost parts.
  const std::string S = C;

  // A paint right after the measuring pass draws what that pass fitted,
  // when nothing the fitting reads has changed since.
  const bool fitting = isTitle() && pass_ != Pass::Output && !printingNow;
  TitleFit::Inputs in;
  // Whatever the fitting below reads must also be part of these inputs. A value left out could
  // change between measuring and painting, and the paint would then reuse a title fitted for the
  // old value.
  if (fitting) {
    in.text = text ? text->gets() : "";
    in.symbol = symbol, in.name = name, in.security = sec;
    in.face = font ? font->face() : "", in.points = font ? font->points() : 0;
    in.x = X, in.y = Y, in.w = W, in.h = H, in.lh = lh, in.alignment = alignment;
    in.first = firstShown.value, in.firstSequence = firstShown.sequence, in.last = lastShown.value;
    in.showFirst = showFirstDate, in.showLast = showLastDate;
    in.period = chart ? chart->period : 0;
    in.zone = chart ? int32_t(chart->displayTimeZone) : 0;
    in.hasData = sec && sec->recordCount > 0 && sec->isLoaded;
    in.painting = chart && chart->paintingEnabled;
    in.captions = captions;
  }
  const bool reuse = fitting && pass_ == Pass::Paint && fitKept_ && fit_.in == in;
  // A kept fit is valid for one paint at most, whether or not that paint could use it.
  if (pass_ == Pass::Paint) fitKept_ = false;

  int32_t th = 0, unused = 0;
  if (reuse) th = fit_.th;
  else port.textSize("Xg", &unused, &th);
  const int32_t textTop = Y + (H - lh) / 2;
  // The gap between a date and the title is the width of "XX". With a gap of 16, a first date of
  // 70 moves the title start right by 86 and takes 86 from the free width.
  const int32_t g = reuse ? fit_.g : widthOf(port, "XX");
  int32_t freeWidth = W, start = X;

  bool reduced = false, noData = false;
  if (chart && !chart->paintingEnabled) reduced = true;
  if (sec && (sec->recordCount <= 0 || !sec->isLoaded)) reduced = noData = true;
  // This clears the members themselves, so after a reduced paint the dates stay hidden until they
  // are set again, even if data has arrived meanwhile.
  if (reduced) showFirstDate = showLastDate = 0;

  std::string firstText, lastText;
  int32_t firstW = 0, lastW = 0, lastLeft = X + W;
  if (showFirstDate) {
    firstText = reuse ? fit_.firstText : dateText(firstShown);
    firstW = reuse ? fit_.firstW : widthOf(port, firstText);
    start += firstW + g;
    freeWidth -= firstW + g;
  }
  if (showLastDate) {
    lastText = reuse ? fit_.lastText : dateText(lastShown);
    lastW = reuse ? fit_.lastW : widthOf(port, lastText);
    lastLeft = X + W - lastW - 2;
    freeWidth -= lastW + g + 2;
  }

  bool firstGivenUp = false, lastGivenUp = false;
  if (isTitle() && reuse) {
    C = fit_.title, icon = fit_.icon, start = fit_.start, freeWidth = fit_.freeWidth;
    firstGivenUp = fit_.firstGivenUp, lastGivenUp = fit_.lastGivenUp;
  }
  if (isTitle()) {
    int32_t tw = reuse ? fit_.tw : 0;
    if (!reuse) {
      const std::string prefix = "(" + symbol + ")  ";
      const bool symbolIsName = symbol.empty() || symbol == name;
      // The comparison is strict, and an icon needs half the gap plus 12 pixels: 20 for a gap of
      // 16.
      auto fits = [&] { return widthOf(port, C) + (icon ? g / 2 + 12 : 0) < freeWidth; };
      const std::string riseWord = app::loadString(chart::kIdsRiseWord),
                        fallWord = app::loadString(chart::kIdsFallWord),
                        sameWord = app::loadString(chart::kIdsUnchangedWord);
      const std::string priceWord = app::loadString(chart::kIdsPriceWord),
                        tradeWord = app::loadString(chart::kIdsLastTradeWord);
      auto priceAt = [&](const std::string& s) {
        size_t at = lastOf(s, priceWord);
        if (at == std::string::npos) at = lastOf(s, tradeWord);
        return at;
      };
      // Without data or with painting disabled there is no price worth showing, so the title is
      // just the symbol, or the name if the symbol is empty, and the steps below are skipped.
      if (reduced) {
        C = symbol.empty() ? name : symbol;
        if (noData) C += " [NO DATA]";
        icon = 0;
      } else {
        bool fitted = fits();
        // Each step gives up a little more and builds on what the earlier ones left. The loop ends
        // as soon as the title fits, so the order of the cases decides what is sacrificed first.
        for (int stepNo = 1; !fitted && stepNo <= 8; ++stepNo) {
          switch (stepNo) {
            // Replaces the word for the change with a sign; an unchanged price also gets '+'. If
            // the word were "up", "up 1.5" would become "+ 1.5", while "up +1.5" already has its
            // sign and just loses "up ".
            case 1: {
              const std::string* word = &sameWord;
              size_t at = lastOf(C, sameWord);
              char sign = '+';
              if (at == std::string::npos) {
                at = lastOf(C, fallWord);
                word = &fallWord;
                sign = '-';
              }
              if (at == std::string::npos) {
                at = lastOf(C, riseWord);
                word = &riseWord;
                sign = '+';
              }
              if (at != std::string::npos) {
                const size_t after = at + word->size() + 1;
                if (after < C.size() && (C[after] == '+' || C[after] == '-'))
                  C.erase(at, word->size() + 1);
                else
                  C.replace(at, word->size(), 1, sign);
              }
              break;
            }
            // Drops the price word, or else the last-trade word, together with the character after
            // it.
            case 2: {
              size_t at = lastOf(C, priceWord);
              size_t len = priceWord.size();
              if (at == std::string::npos) {
                at = lastOf(C, tradeWord);
                len = tradeWord.size();
              }
              if (at != std::string::npos) C.erase(at, std::min(len + 1, C.size() - at));
              break;
            }
            // Drops the name between symbol and price. The cut is found in S but applied to C:
            // step 2 removed the price word at that position, so the number now begins there. With
            // "Price" as the word, "(ABC)  Some Name Price 10.5" has its cut at 17 and ends up as
            // "ABC 10.5". Without a price word just the prefix changes, giving "ABC Some Name".
            // The size checks are needed because C may be shorter than S.
            case 3: {
              if (symbolIsName && !captions) {
                if (C.compare(0, prefix.size(), prefix) == 0) C.erase(0, prefix.size());
              } else {
                size_t cut = priceAt(S);
                if (!captions && cut != std::string::npos) {
                  // Moves the cut back to a "(DELAYED)" mark, or for certain exchange codes to the
                  // last '[' before the price, so that this part survives when the name goes.
                  const size_t delayed = S.rfind("(DELAYED)", cut);
                  const int code = sec ? chart::feedExchangeCode(sec) : 0;
                  const bool bracketed = code == 122 || code == 123 || code == 128 || code == 129;
                  if (delayed != std::string::npos) cut = delayed;
                  else if (bracketed && S.rfind('[', cut) != std::string::npos) cut = S.rfind('[', cut);
                }
                if (C.compare(0, prefix.size(), prefix) == 0 && cut != std::string::npos && cut <= C.size() &&
                    cut >= prefix.size())
                  C = symbol + " " + C.substr(cut);
                else if (C.compare(0, prefix.size(), prefix) == 0)
                  C = symbol + " " + C.substr(prefix.size());
              }
              break;
            }
            // Gives up the first date. The title then begins at the left edge and is no longer
            // aligned, since the alignment below is skipped once this date is gone.
            case 4:
              firstGivenUp = true;
              start = X;
              freeWidth = (showLastDate ? lastLeft : X + W) - X;
              break;
            case 5:
              lastGivenUp = true;
              freeWidth = W;
              break;
            // Applies when captions are shown and step 3 has left the bare symbol in front; the
            // symbol goes with the character after it.
            case 6:
              if (captions && !symbol.empty() && C.compare(0, symbol.size(), symbol) == 0)
                C.erase(0, std::min(symbol.size() + 1, C.size()));
              break;
            // Removes what follows the change word. Its length is counted from the end of S,
            // because earlier steps shift the front of C but leave its end alone. If the word were
            // "up" and S ended in "up 1.5 (2%)", the last nine characters would go and the sign
            // from step 1 would remain.
            case 7: {
              const std::string* word = &sameWord;
              size_t at = lastOf(S, sameWord);
              if (at == std::string::npos) {
                at = lastOf(S, fallWord);
                word = &fallWord;
              }
              if (at == std::string::npos) {
                at = lastOf(S, riseWord);
                word = &riseWord;
              }
              if (at != std::string::npos) {
                const size_t tail = S.size() - (at + word->size());
                if (C.size() >= tail) C.erase(C.size() - tail);
              }
              break;
            }
            // The last resort is the symbol or name alone. With captions shown, the title stays as
            // the earlier steps left it.
            case 8:
              if (!captions) {
                C = symbol.empty() ? name : symbol;
                icon = 0;
              }
              break;
          }
          fitted = fits();
          // A symbol that equals the name, or is empty, adds nothing in front of it, so the prefix
          // goes even though the title already fits. Removing it can only make the title narrower,
          // so no new check is needed.
          if (fitted && stepNo < 3 && symbolIsName && C.compare(0, prefix.size(), prefix) == 0)
            C.erase(0, prefix.size());
        }
        // Does the same for a title that fitted without any shortening.
        if (fitted && !firstGivenUp && C == S && symbolIsName && sec && C.compare(0, prefix.size(), prefix) == 0)
          C.erase(0, prefix.size());
      }
      tw = widthOf(port, C);
      if (!firstGivenUp) {
        // Half of the spare room goes in front of a centred title: with 300 free and a title of
        // 100, the start moves by 100 and the remaining 200 reach the end of the free area.
        const int32_t d = (freeWidth - tw) / 2;
        if (alignment == 1) start += d;
        else if (alignment == 2) start += 2 * d;
        freeWidth -= d;
      }
    }
    // Keeps the result under its inputs for the next paint, which can then skip the text
    // measurements and the steps above.
    if (fitting && pass_ == Pass::Measure) {
      fit_.in = in;
      fit_.title = C, fit_.firstText = firstText, fit_.lastText = lastText;
      fit_.th = th, fit_.g = g, fit_.start = start, fit_.freeWidth = freeWidth, fit_.tw = tw, fit_.icon = icon;
      fit_.firstW = firstW, fit_.lastW = lastW;
      fit_.firstGivenUp = firstGivenUp, fit_.lastGivenUp = lastGivenUp;
      fitKept_ = true;
    }
    VRectangle r(start, textTop, freeWidth, th);
    // Text outside the exposed columns is not written, yet the layout and the last title below are
    // still recorded in full, because they describe the whole strip.
    if (!drawing || !reaches(start, std::max(freeWidth, tw))) {
    } else if (printingNow) {
      port.clipRegion(&r);
      port.wrtText(C.c_str(), start, textTop);
      port.clipRegion(nullptr);
    } else {
      port.wrtText(C.c_str(), &r, kTextFlags);
    }
    // The offset centres a picture 12 pixels high on the text: with a text height of 16 it starts
    // 2 pixels down. Icons from LoadIcon() are shared and must not be destroyed here.
    if (icon && drawing) {
      if (HICON h = LoadIcon(platform::res::mainModule(), MAKEINTRESOURCE(static_cast<UINT>(icon))))
        DrawIcon(port.getHndl(), start + tw + g / 2, textTop + th / 2 - 6, h);
    }
    if (pass_ != Pass::Output)
      laid_.title = C, laid_.titleX = start, laid_.titleW = tw, laid_.icon = icon, laid_.iconX = start + tw + g / 2;
    lastTitle = C;
    lastTitleX = start;
  }
  auto writeDate = [&](const std::string& t, int32_t x, int32_t w) {
    VRectangle r(x, textTop, std::min(w, X + W - x), th);
    // The address of the string tells which date is being recorded, so callers must pass firstText
    // or lastText itself and not a copy.
    if (pass_ == Pass::Output) {
    } else if (&t == &firstText) {
      laid_.first = t, laid_.firstX = x, laid_.firstW = w;
    } else {
      laid_.last = t, laid_.lastX = x, laid_.lastW = w;
    }
    if (!drawing || !reaches(x, w)) return;
    if (printingNow) {
      port.clipRegion(&r);
      port.wrtText(t.c_str(), x, textTop);
      port.clipRegion(nullptr);
    } else {
      port.wrtText(t.c_str(), &r, kTextFlags);
    }
  };
  if (showFirstDate && !firstGivenUp) writeDate(firstText, X, firstW);
  if (showLastDate && !lastGivenUp) writeDate(lastText, lastLeft, lastW + 2);
  lastFirstGivenUp = firstGivenUp;
  lastLastGivenUp = lastGivenUp;
  lastIcon = icon;

  // Plot captions are written without looking at the measuring pass. That works because
  // redrawChanges() turns away labels that are not titles before it measures.
  if (!isTitle() && !reduced) {
    lastTitle = C;
    lastTitleX = X;
    if (listed.empty()) {
      port.wrtText(C.c_str(), X, textTop);
    } else {
      int32_t x = X;
      // Each caption is drawn separately in the colour of its plot, and x advances by the measured
      // width, including the two trailing spaces that separate it from the next.
      for (Plot* p : listed) {
        if (printingNow && blackWhite) p->setMonochrome(1);
        const std::string t = lower(p->getTitle(1).gets()) + "  ";
        pen.color(p->getColor());
        port.usePen(&pen);
        port.wrtText(t.c_str(), x, textTop);
        if (printingNow && blackWhite) p->setMonochrome(0);
        x += widthOf(port, t);
      }
    }
  }
  port.usePen(nullptr);
  port.useBrush(nullptr);
  return 1;
}

// ----- Editing -------------------------------------------------------------------------------

int16_t Label::beginEdit() {
  // An editor that is still open is discarded together with what was typed in it; its text is not
  // taken over.
  delete editor;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  editor = new EditorLine(VFrame::pixels(0, 0, c.right - c.left + 1, c.bottom - c.top + 1), this,
                          text ? text->gets() : "");
  editor->show();
  editor->takeFocus();
  SetFocus(editor->hwnd());
  return 1;
}

bool Label::enterHit() {
  if (editor) {
    // The text is read while the editor still exists. The member is cleared before the delete, so
    // anything that closing the window sets off already finds no edit in progress.
    const VString t = editor->getText();
    if (text) *text = t;
    VEditLine* e = editor;
    editor = nullptr;
    delete e;
  }
  // The chart's tool goes back to the default.
  if (chart) chart->drawingTool = 0;
  invalidate(nullptr, true);
  update();
  return true;
}

// ----- Archive -------------------------------------------------------------------------------

void Label::putTo(VArchiver& a) {
  // The order and widths here must match getFrom(), and the 16-bit fields are written as 32-bit
  // values. A change to the layout needs a new version number so that older archives stay
  // readable.
  a << int32_t(2);
  ChartWindow::putTo(a);
  a << int32_t(reserved1) << int32_t(reserved2) << int32_t(reserved3) << reserved4 << alignment << linePosition
    << reserved5;
  a.putObject(&firstShown);
  a.putObject(&lastShown);
  a << int32_t(showFirstDate) << int32_t(showLastDate);
}

void Label::getFrom(VArchiver& a) {
  int32_t version = 0, r1 = 0, r2 = 0, r3 = 0, sf = 0, sl = 0;
  a >> version;
  ChartWindow::getFrom(a);
  a >> r1 >> r2 >> r3 >> reserved4 >> alignment >> linePosition >> reserved5;
  reserved1 = static_cast<int16_t>(r1);
  reserved2 = static_cast<int16_t>(r2);
  reserved3 = static_cast<int16_t>(r3);
  // Version 1 stored the dates as plain integers in an older day count, which are converted by way
  // of Julian days. Any other version is read as date objects.
  if (version == 1) {
    int32_t first = 0, last = 0;
    a >> first >> last;
    firstShown.value = dateValueFromJulian(convertOldDateValue(first));
    lastShown.value = dateValueFromJulian(convertOldDateValue(last));
  } else {
    a.getObject(&firstShown);
    a.getObject(&lastShown);
  }
  a >> sf >> sl;
  showFirstDate = static_cast<int16_t>(sf);
  showLastDate = static_cast<int16_t>(sl);
  // The pen and brush are derived from the colours and are not stored here, so they are rebuilt
  // after loading.
  linePen.set(lineColor, 1, 0);
  accentBrush.colors(foregroundColor, backgroundColor);
}
