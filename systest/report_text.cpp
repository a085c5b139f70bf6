// Paging of report texts: the line index, the page painter's text step and
// the stops summary.
#include "systest/report_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/vcl/vstream.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/window.h"
#include "platform/wincore/vregion.h"
#include "shell/msgbox.h"

namespace systest {

namespace {

size_t lineEnd(std::string_view t, size_t from) {
  size_t e = from;
  while (e < t.size() && t[e] != '\r' && t[e] != '\n') ++e;
  return e;
}

// One byte of the buffer is reserved for the terminator, so a line of 1500 characters arrives as
// its first 1023 plus the zero.
void copyLine(std::string_view t, size_t from, char* buffer) {
  const size_t n = std::min(lineEnd(t, from) - from, kLineBufferSize - 1);
  std::memcpy(buffer, t.data() + from, n);
  buffer[n] = '\0';
}

}  // namespace

// Clearing first lets one index be assigned again and again. Line n is stored at starts_[n - 1],
// because callers count lines from 1.
void TextLines::assign(std::string_view text) {
  text_ = text;
  starts_.clear();
  if (text.empty()) return;
  starts_.push_back(0);
  // A start is recorded after an LF only when text follows it. "A\r\nB\r\n" gives the starts 0 and
  // 3; the LF at 5 is the last character and adds none.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && i + 1 < text.size()) starts_.push_back(static_cast<uint32_t>(i + 1));
}

bool TextLines::line(int32_t n, char* buffer) const {
  buffer[0] = '\0';
  if (!exists(n)) return false;
  copyLine(text_, starts_[static_cast<size_t>(n - 1)], buffer);
  return true;
}

int16_t getTextLine(const char* text, char* buffer, int32_t n) {
  buffer[0] = '\0';
  if (!text || n < 1) return 0;
  const std::string_view t(text);
  size_t at = 0;
  // Each round steps over one LF, so after n - 1 rounds at is the start of line n. Running out of
  // LFs means the text has fewer lines.
  for (int32_t k = 1; k < n; ++k) {
    const size_t lf = t.find('\n', at);
    if (lf == std::string_view::npos) return 0;
    at = lf + 1;
  }
  if (at >= t.size()) return 0;
  copyLine(t, at, buffer);
  return 1;
}

int16_t printTextPage(VPort* port, VRectangle* area, int32_t page, const TextLines& lines, int32_t tabCount,
                      const int32_t* tabs) {
  if (!port || !area) return 0;
  // The minimum of 1 protects the division below from a port that reports no line spacing.
  const int32_t lineHeight = std::max<int32_t>(1, port->lineSpacing());
  const int32_t left = area->left(), right = area->right(), bottom = area->bottom();
  int32_t top = area->top();
  const int32_t perPage = (bottom - top) / lineHeight;
  if (perPage <= 0) return lines.count() > 0 ? -1 : 0;
  const int32_t first = (page - 1) * perPage + 1, last = page * perPage;
  char buffer[kLineBufferSize];
  for (int32_t n = first; n <= last && lines.line(n, buffer); ++n) {
    if (tabCount > 0 && tabs) {
      port->wrtTabbedText(buffer, left, top, tabCount, tabs, 0);
      top += lineHeight;
    } else {
      VRectangle box(left, top, std::max(0, right - left), std::max(0, bottom - top));
      const int32_t h = port->wrtText(buffer, &box, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_EXPANDTABS);
      // Wrapped text advances by the height it was drawn with, but by at least one line, so that a
      // blank line still takes up its space.
      top += std::max(h, lineHeight);
    }
  }
  // The height shrinks by as much as the top moved, which keeps the bottom edge in place. Callers
  // rely on this to draw a body below a heading.
  area->set(left, top, right - left, bottom - top);
  return lines.exists(last + 1) ? 1 : 0;
}

// The index views the text without copying it and lives only for this call. A null text counts as
// one without lines.
int16_t printTextPage(VPort* port, VRectangle* area, int32_t page, const char* text, int32_t tabCount,
                      const int32_t* tabs) {
  const TextLines lines(text ? std::string_view(text) : std::string_view());
  return printTextPage(port, area, page, lines, tabCount, tabs);
}

// Without a screen context, or when the metrics can't be read, both sizes stay 0, so callers must
// check before dividing by them.
FontSize fontSizeOf(void* font) {
  FontSize size;
  HDC dc = GetDC(nullptr);
  if (!dc) return size;
  const auto f = static_cast<HFONT>(font);
  GdiSelection old{};
  if (f) old = SelectObject(dc, f);
  TEXTMETRIC tm{};
  if (GetTextMetrics(dc, &tm)) {
    size.averageWidth = tm.tmAveCharWidth;
    size.height = tm.tmHeight;
  }
  // The previous font goes back before the context is released, so that the caller's font isn't
  // left selected in it.
  if (f) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

bool anyStopOn(const app::SystemStops& s) { return s.trailingEnabled || s.maxLossEnabled || s.breakevenEnabled; }

int16_t writeStopsSummary(VStream& stream, const app::SystemStops& s) {
  if (!anyStopOn(s)) return 0;
  stream << app::idText(kIdsStopsIntro);
  struct Stop {
    int16_t on, unit;
    float amount;
    unsigned id;
  };
  // The order of this table is the order of the output. The breakeven stop has its amount in
  // breakevenGain.
  const Stop all[3] = {{s.trailingEnabled, s.trailingUnit, s.trailingAmount, kIdsTrailingStop},
                       {s.maxLossEnabled, s.maxLossUnit, s.maxLossAmount, kIdsMaxLossStop},
                       {s.breakevenEnabled, s.breakevenUnit, s.breakevenGain, kIdsBreakevenStop}};
  bool first = true;
  for (const Stop& st : all) {
    if (!st.on) continue;
    if (!first) stream << ", ";
    first = false;
    const double amount = st.amount;
    // Unit 2 is a percentage and every other value is money: 5 becomes "5.00%" or "$5.00". The
    // finished text is then inserted into the stop's own string.
    const std::string text = st.unit == 2 ? app::formatMessage("%.2f%%", {app::fmt::arg(amount)})
                                          : app::formatMessage("$%.2f", {app::fmt::arg(amount)});
    stream << app::formatMessage(app::idText(st.id), {app::fmt::arg(text.c_str())});
  }
  return 1;
}

}  // namespace systest
