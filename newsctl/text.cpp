/*
 * Lays out, measures, draws, scrolls and hit tests a story held in one string. SetText stores the
 * string, lets OnTextChanged rebuild what depends on it, then Layout walks the paragraphs through
 * BreakLine and records their starts in m_lines. Drawing, hit testing and range rectangles later
 * read those starts together with m_docRect, m_firstVisible and m_hOffset. Lines, selection and
 * keyword occurrences are raw pointers into the string, so a new text has to replace them all.
 * Drawn and measured runs share the virtual DrawText, MeasureText and RunExtents, which is how
 * bold keywords count in widths and character positions alike.
 */
#include "newsctl/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/wincore/clipboard.h"
#include "platform/wincore/globalmem.h"

namespace {

// The text's font in the context for a scope, when there is one.
class FontScope {
 public:
  FontScope(CDC* dc, CFont* font) : m_dc(dc) {
    // A null m_old means nothing was selected, and the destructor then leaves the context alone.
    if (dc && font) m_old = dc->SelectObject(font);
  }
  ~FontScope() {
    if (m_dc && m_old) m_dc->SelectObject(m_old);
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  CDC* m_dc;
  CFont* m_old = nullptr;
};

// A memory context for the screen when the caller gave none.
class ContextOrScreen {
 public:
  explicit ContextOrScreen(CDC* dc) : m_dc(dc) {
    // get() still answers null when no context can be created, so users of it must cope with that.
    // Declare this object before any FontScope on the same context: destruction runs in reverse,
    // so the font is deselected before the context goes.
    if (!m_dc && m_mem.CreateCompatibleDC(nullptr)) m_dc = &m_mem;
  }
  CDC* get() const { return m_dc; }

 private:
  CDC m_mem;
  CDC* m_dc;
};

// A font selected for a scope.
class SelectScope {
 public:
  // Unlike FontScope this uses dc unchecked, so the caller must already have ruled out null.
  SelectScope(CDC* dc, CFont* font) : m_dc(dc) {
    if (font) m_old = dc->SelectObject(font);
  }
  ~SelectScope() {
    if (m_old) m_dc->SelectObject(m_old);
  }
  SelectScope(const SelectScope&) = delete;
  SelectScope& operator=(const SelectScope&) = delete;

 private:
  CDC* m_dc;
  CFont* m_old = nullptr;
};

}  // namespace

// One layout or hit test: the context's font tables found once.
class MeasurePass {
 public:
  // Takes the font selected at this moment as the plain one, so it must be constructed after the
  // FontScope that selects the text's font.
  MeasurePass(CText& text, CDC* dc) : m_text(text) {
    if (!dc) return;
    HDC h = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    // The tables hold unscaled widths without extra spacing. In any other mapping the memo stays
    // empty and MeasureText decides for itself on each call.
    if (::GetMapMode(h) != MM_TEXT || ::GetTextCharacterExtra(h) != 0) return;
    const CText::FontWidths* plain = text.WidthsOf(h, reinterpret_cast<HFONT>(::GetCurrentObject(h, OBJ_FONT)));
    CFont* bold = text.BoldFont(dc);
    const CText::FontWidths* boldWidths = bold ? text.WidthsOf(h, reinterpret_cast<HFONT>(bold->GetSafeHandle())) : nullptr;
    if (!plain) return;
    text.m_pass = CText::PassMemo{h, plain, boldWidths};
  }
  // The memo must not outlive the pass: the same context may later hold another font, and
  // MeasureText compares only the context handle.
  ~MeasurePass() { m_text.m_pass = CText::PassMemo{}; }
  MeasurePass(const MeasurePass&) = delete;
  MeasurePass& operator=(const MeasurePass&) = delete;

 private:
  CText& m_text;
};

CText::CText() = default;

CText::~CText() {
  ForgetFonts();
  delete m_pFont;
}

void CText::ForgetFonts() {
  // The array owns its tables through plain pointers, so RemoveAll alone would leak them.
  for (INT_PTR i = 0; i < m_widths.GetSize(); ++i) delete m_widths[i];
  m_widths.RemoveAll();
  m_bold.DeleteObject();
  // Without a remembered source handle BoldFont builds the bold copy anew on its next call.
  m_boldOf = nullptr;
}

// Answers the cached table for the font, building it on first use. The table belongs to the cache,
// so callers must not delete it; null means there is no font or its widths could not be read.
const CText::FontWidths* CText::WidthsOf(HDC dc, HFONT font) const {
  if (!font) return nullptr;
  // Font handles are never reused and a font never changes, so the handle
  // names the table.
  for (INT_PTR i = m_widths.GetSize() - 1; i >= 0; --i)
    if (m_widths[i]->font == font) return m_widths[i];
  auto* w = new FontWidths;
  w->font = font;
  // The font is selected only for the two queries and the previous one is put back before the
  // outcome is looked at, so a failure leaves the context as it was.
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRIC tm{};
  const bool ok = ::GetCharWidth32(dc, 0, 127, w->widths) && ::GetTextMetrics(dc, &tm);
  ::SelectObject(dc, old);
  // Nothing is cached for a failure: the caller falls back to measuring the run directly, and a
  // later call tries again.
  if (!ok) {
    delete w;
    return nullptr;
  }
  w->height = tm.tmHeight;
  // A handful of fonts in a story's life; the oldest goes first.
  if (m_widths.GetSize() >= 8) {
    delete m_widths[0];
    m_widths.RemoveAt(0);
  }
  m_widths.Add(w);
  return w;
}

CFont* CText::BoldFont(CDC* dc) {
  // The text's own font takes precedence; only without one does the context's current font decide
  // what the bold copy is made from.
  const HFONT handle = m_pFont ? reinterpret_cast<HFONT>(m_pFont->GetSafeHandle())
                               : reinterpret_cast<HFONT>(::GetCurrentObject(dc->m_hDC, OBJ_FONT));
  if (!handle) return nullptr;
  if (m_boldOf == handle) return &m_bold;
  LOGFONT lf{};
  if (!::GetObject(handle, sizeof(lf), &lf)) return nullptr;
  m_bold.DeleteObject();
  // Cleared before the new font is created, so that a failed creation is not taken for a valid
  // copy on the next call.
  m_boldOf = nullptr;
  // Face, height and the other attributes carry over; only the weight changes.
  lf.lfWeight = FW_BOLD;
  if (!m_bold.CreateFontIndirect(&lf)) return nullptr;
  m_boldOf = handle;
  return &m_bold;
}

// For "A", CR, LF, "B" and p at the A, the result is offset 1 and next is offset 3. If p already
// stands on an end character, the result is p itself.
const char* CText::ParagraphEnd(const char* p, const char** next) const {
  const char* end = GetTextEnd();
  const char* at = p;
  while (at < end && *at != '\r' && *at != '\n') ++at;
  if (next) {
    if (at >= end) {
      *next = nullptr;
    } else {
      // The bound is checked before the second character is read. When the end characters close
      // the text, after equals end and next becomes null, which is why a trailing end adds no
      // line.
      const char* after = at + ((at[0] == '\r' && at + 1 < end && at[1] == '\n') ? 2 : 1);
      *next = after < end ? after : nullptr;
    }
  }
  return at;
}

// Tries the tables of the current pass, then the cached tables, then the drawing layer. Extents
// are running totals: widths 5, 7 and 6 give 5, 12, 18 and a total width of 18.
CSize CText::MeasureText(CDC* dc, const char* run, int length, BOOL bold, int* extents) {
  SIZE size{0, 0};
  HDC h = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
  if (m_pass.dc == h) {
    if (const FontWidths* w = bold ? m_pass.bold : m_pass.plain) {
      int x = 0;
      int i = 0;
      for (; i < length; ++i) {
        const auto ch = static_cast<unsigned char>(run[i]);
        // The tables cover codes 0 to 127 only. A higher byte abandons the sum, i stays below
        // length, and the later paths measure the whole run again, overwriting any extents already
        // stored.
        if (ch >= 0x80) break;
        x += w->widths[ch];
        if (extents) extents[i] = x;
      }
      if (i == length) return CSize(x, w->height);
    }
  }
  // The bold font is measured without being selected.
  CFont* boldFont = bold ? BoldFont(dc) : nullptr;
  const HFONT font = boldFont ? reinterpret_cast<HFONT>(boldFont->GetSafeHandle())
                              : reinterpret_cast<HFONT>(::GetCurrentObject(h, OBJ_FONT));
  // Checked on each call because outside a pass the context may have changed since the last one.
  const bool plainMapping = ::GetMapMode(h) == MM_TEXT && ::GetTextCharacterExtra(h) == 0;
  if (const FontWidths* w = plainMapping ? WidthsOf(h, font) : nullptr) {
    int x = 0;
    int i = 0;
    for (; i < length; ++i) {
      const auto ch = static_cast<unsigned char>(run[i]);
      if (ch >= 0x80) break;
      x += w->widths[ch];
      if (extents) extents[i] = x;
    }
    if (i == length) return CSize(x, w->height);
  }
  // Only here must the bold font really be selected, since the drawing layer measures with
  // whatever the context holds. For a plain run old stays null and nothing is restored.
  const HGDIOBJ old = boldFont ? static_cast<HGDIOBJ>(::SelectObject(h, font)) : nullptr;
  if (extents)
    ::GetTextExtentExPoint(h, run, length, INT_MAX, nullptr, extents, &size);
  else
    ::GetTextExtentPoint32(h, run, length, &size);
  if (old) ::SelectObject(h, old);
  return CSize(size.cx, size.cy);
}

int CText::RunExtents(CDC* dc, const char* run, int length, int* extents) {
  if (!dc || !run || length <= 0) return 0;
  return MeasureText(dc, run, length, FALSE, extents).cx;
}

// The size comes back whether or not the run was drawn, so callers can add the width to x and
// place the next run right after it.
CSize CText::DrawText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly) {
  if (!dc || !run || length <= 0) return CSize(0, 0);
  if (!measureOnly) dc->TextOut(x, y, run, length);
  return MeasureText(dc, run, length, FALSE, nullptr);
}

CSize CText::DrawHighlightedText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly) {
  // The qualified call bypasses virtual dispatch; a plain DrawText call could land in an override
  // that itself calls this method for its bold parts.
  return CText::DrawText(dc, x, y, run, length, measureOnly);
}

const char* CText::SetText(const char* text, const RECT* rect, CDC* dc) {
  m_firstVisible = 0;
  m_hOffset = 0;
  // From here on the pointers in m_lines and in the selection refer to the former string, so
  // nothing may use them until the steps below have replaced them.
  m_text = text ? text : "";
  ClearSelection();
  // Runs before Layout because keyword occurrences change the measured widths.
  OnTextChanged();
  // With a null rect Layout keeps m_docRect, so zeroing it here makes the document take its size
  // from the text.
  m_docRect = RECT{0, 0, 0, 0};
  Layout(dc, rect);
  return text ? m_text.GetString() : nullptr;
}

// The width goes in as the limit and comes out as the line's width. A nonzero limit is returned
// untouched and breaks nothing; only zero asks for a measurement.
const char* CText::BreakLine(CDC* dc, int, int, const char* start, int& width) {
  const char* next = nullptr;
  const char* end = ParagraphEnd(start, &next);
  if (width == 0) width = DrawText(dc, 0, 0, start, static_cast<int>(end - start), TRUE).cx;
  return next;
}

void CText::Layout(CDC* given, const RECT* rect) {
  ContextOrScreen context(given);
  CDC* dc = context.get();
  FontScope font(dc, m_pFont);
  // The order of these objects matters: context, then font, then pass. They are undone in reverse.
  MeasurePass pass(*this, dc);
  if (rect) m_docRect = *rect;
  m_linesPerPage = 0;
  m_lines.RemoveAll();
  if (m_text.IsEmpty()) {
    m_docWidth = 0;
    m_lineHeight = 0;
    return;
  }
  const int lineHeight = DrawText(dc, 0, 0, "W", 1, TRUE).cy;
  const int limit = m_docRect.right - m_docRect.left;
  const char* end = GetTextEnd();
  int widest = 0;
  int y = m_docRect.top;
  const char* p = m_text.GetString();
  while (p && p < end && *p) {
    // Reset for each line because BreakLine overwrites it. With a nonzero limit widest ends up
    // equal to that limit, not to the longest line.
    int width = limit;
    const char* next = BreakLine(dc, 0, y, p, width);
    m_lines.Add(const_cast<char*>(p));
    widest = std::max(widest, width);
    y += lineHeight;
    p = next;
  }
  // A rectangle of zero width grows to fit: widest 300 and a margin of 10 give a width of 320, and
  // the view takes that width as well.
  if (limit == 0) {
    m_docRect.right = m_docRect.left + widest + 2 * m_margin;
    m_viewWidth = m_docRect.right - m_docRect.left;
  }
  // A rectangle of zero height gets the height of its lines: 12 lines of 15 pixels make 180. A
  // given height is kept even when the lines need more.
  if (m_docRect.top == m_docRect.bottom) m_docRect.bottom += y - m_docRect.top;
  // A view size that is already set stays; only a zero one is taken from the document.
  if (m_viewWidth == 0) m_viewWidth = m_docRect.right - m_docRect.left;
  if (m_viewHeight == 0) m_viewHeight = m_docRect.bottom - m_docRect.top;
  UpdateMetrics(lineHeight);
}

// Recomputes the page size and pulls both scroll positions back into range after the document,
// view or line height has changed.
void CText::UpdateMetrics(int lineHeight) {
  const int docHeight = m_docRect.bottom - m_docRect.top;
  m_docWidth = m_docRect.right - m_docRect.left;
  if (docHeight == 0 || m_viewHeight == 0 || lineHeight == 0) {
    m_linesPerPage = 0;
    m_lineHeight = 0;
    return;
  }
  // Counts whole lines only; a line cut off at the bottom of the view is not included.
  m_linesPerPage = m_viewHeight / lineHeight;
  m_lineHeight = lineHeight;
  // With a document of 500 and a view of 300 the offset may go down to -200, so -250 becomes -200.
  // A document that fits loses its offset altogether.
  if (m_hOffset != 0) m_hOffset = m_docWidth <= m_viewWidth ? 0 : std::max(m_hOffset, m_viewWidth - m_docWidth);
  // The division rounds up so that the last part of the document can still be reached: heights 200
  // and 100 with lines of 15 give (100 + 14) / 15 = 7 as the greatest first line.
  if (m_firstVisible != 0) {
    if (docHeight <= m_viewHeight)
      m_firstVisible = 0;
    else
      m_firstVisible = std::min(m_firstVisible, (docHeight - m_viewHeight + lineHeight - 1) / lineHeight);
  }
}

// Lines do not wrap, so a new view size needs no new layout, only fresh metrics. The line height
// is measured again here, or kept when no context can be had.
void CText::SetViewSize(int width, int height, CDC* given) {
  m_viewWidth = width;
  m_viewHeight = height;
  ContextOrScreen context(given);
  CDC* dc = context.get();
  int lineHeight = m_lineHeight;
  if (dc) {
    FontScope font(dc, m_pFont);
    lineHeight = DrawText(dc, 0, 0, "W", 1, TRUE).cy;
  }
  UpdateMetrics(lineHeight);
}

// Leaves the layout as it is: line starts stay valid, but the document's width and height follow
// the new font only once Layout runs.
void CText::SetFont(const char* face, int pointSize) {
  if (!face) return;
  // The tables and the bold copy are keyed by the handle of the font about to be deleted, so they
  // go first.
  ForgetFonts();
  delete m_pFont;
  m_pFont = new CFont;
  // CreatePointFont takes tenths of a point, so 12 points are passed as 120. On failure the text
  // has no font of its own and uses whichever one the context holds.
  if (!m_pFont->CreatePointFont(pointSize * 10, face, nullptr)) {
    delete m_pFont;
    m_pFont = nullptr;
  }
}

const char* CText::LineEnd(int line) const {
  // Unlike ParagraphEnd this takes in the CR or LF characters, so a selection covering only those
  // still counts as touching the line.
  return line + 1 < GetLineCount() ? GetLine(line + 1) : GetTextEnd();
}

void CText::Draw(CDC* dc, const RECT*, BOOL) {
  if (!dc || m_viewWidth == 0 || m_viewHeight == 0) return;
  FontScope font(dc, m_pFont);
  int y = m_docRect.top;
  for (int i = m_firstVisible; i < GetLineCount() && y < m_viewHeight; ++i, y += m_lineHeight) {
    const char* start = GetLine(i);
    const char* drawnEnd = ParagraphEnd(start, nullptr);
    const char* lineEnd = LineEnd(i);
    int x = m_docRect.left + m_hOffset + m_margin;
    // The selection is half-open, so one that ends exactly at this line's start does not touch it.
    if (!HasSelection() || m_selEnd <= start || m_selStart >= lineEnd) {
      DrawText(dc, x, y, start, static_cast<int>(drawnEnd - start), FALSE);
      continue;
    }
    const char* selFrom = std::max(m_selStart, start);
    const char* selTo = std::min(m_selEnd, drawnEnd);
    // A selection may begin on the undrawn end characters. Moving it back to the drawn end leaves
    // the highlighted part empty and keeps the lengths below from going negative.
    if (selFrom > drawnEnd) selFrom = drawnEnd;
    // The line is drawn as up to three runs, each starting where the previous one's width ended.
    // For "abcdef" with "cd" selected they are "ab", "cd" in highlight colours, and "ef".
    x += DrawText(dc, x, y, start, static_cast<int>(selFrom - start), FALSE).cx;
    if (selTo > selFrom) {
      const COLORREF text = dc->SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
      const COLORREF back = dc->SetBkColor(::GetSysColor(COLOR_HIGHLIGHT));
      x += DrawText(dc, x, y, selFrom, static_cast<int>(selTo - selFrom), FALSE).cx;
      dc->SetTextColor(text);
      dc->SetBkColor(back);
    }
    const char* rest = std::max(selTo, selFrom);
    DrawText(dc, x, y, rest, static_cast<int>(drawnEnd - rest), FALSE);
  }
}

// ----- Scrolling ---------------------------------------------------------------

namespace {
// Moves a scroll position and answers new minus old.
int moveTo(int& position, int to) {
  const int old = position;
  position = to;
  return position - old;
}
}  // namespace

int CText::ScrollLinesUp(int n) {
  if (n < 1) return 0;
  return -moveTo(m_firstVisible, std::max(0, m_firstVisible - n));
}

int CText::ScrollLinesDown(int n) {
  if (n < 1) return 0;
  // The first line of the last full page, or 0 when everything fits. With 20 lines and 6 per page
  // it is 14, so going down 5 from 12 stops at 14 and answers -2.
  const int last = std::max(0, GetLineCount() - m_linesPerPage);
  return -moveTo(m_firstVisible, std::min(last, m_firstVisible + n));
}

int CText::SetTopLine(int line) {
  // Any existing line may become the first, even one that leaves the page partly empty. An invalid
  // line answers 0, just as an unchanged position does.
  if (line < 0 || line >= GetLineCount()) return 0;
  return moveTo(m_firstVisible, line);
}

int CText::ScrollToTop() { return -moveTo(m_firstVisible, 0); }

int CText::ScrollToBottom() { return -moveTo(m_firstVisible, std::max(0, GetLineCount() - m_linesPerPage)); }

int CText::ScrollLeft(int pixels) {
  if (pixels < 1) return 0;
  // The offset rises towards 0 and stops there: 50 pixels from -30 give offset 0 and the answer
  // 30.
  return moveTo(m_hOffset, std::min(0, m_hOffset + pixels));
}

int CText::ScrollRight(int pixels) {
  if (pixels < 1) return 0;
  // The most negative offset that still keeps the view filled: a view of 300 on a document of 500
  // gives -200, and a document narrower than the view gives 0.
  const int least = std::min(0, m_viewWidth - m_docWidth);
  return moveTo(m_hOffset, std::max(least, m_hOffset - pixels));
}

int CText::SetHScroll(int offset) {
  // Only positive offsets are refused; there is no lower limit here. UpdateMetrics brings an
  // offset that is too far back into range when it next runs.
  if (offset > 0) return 0;
  return moveTo(m_hOffset, offset);
}

int CText::ScrollToLeftEdge() { return moveTo(m_hOffset, 0); }

int CText::ScrollToRightEdge() { return moveTo(m_hOffset, std::min(0, m_viewWidth - m_docWidth)); }

// ----- Selection ------------------------------------------------------------------

BOOL CText::SetSelection(const char* a, const char* b) {
  if (a && b && b < a) std::swap(a, b);
  const char* begin = m_text.GetString();
  // The end is exclusive, so b may equal the text's end while a may not. Refused input also drops
  // the selection that was there before.
  if (!a || !b || a == b || a < begin || a >= GetTextEnd() || b > GetTextEnd()) {
    ClearSelection();
    return FALSE;
  }
  m_selStart = a;
  m_selEnd = b;
  return TRUE;
}

void CText::SelectAll() { SetSelection(m_text.GetString(), GetTextEnd()); }

void CText::GetSelectedText(CString& out) const {
  out = HasSelection() ? CString(m_selStart, GetSelectionLength()) : CString();
}

BOOL CText::CopySelection(char* buffer, int size) const {
  if (!HasSelection()) return FALSE;
  const int length = GetSelectionLength();
  if (buffer) {
    if (size <= 0) return FALSE;
    // One byte is reserved for the zero. A selection of 10 in a buffer of 8 copies 7 characters
    // and answers FALSE, though the buffer then holds a valid string.
    const int n = std::min(length, size - 1);
    std::memcpy(buffer, m_selStart, static_cast<size_t>(n));
    buffer[n] = 0;
    return n == length;
  }
  if (!::OpenClipboard(nullptr)) return FALSE;
  BOOL ok = FALSE;
  if (::EmptyClipboard()) {
    // The extra byte, already zeroed by the allocation, terminates the text as CF_TEXT requires.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(length) + 1);
    if (memory) {
      if (auto* p = static_cast<char*>(::GlobalLock(memory))) {
        std::memcpy(p, m_selStart, static_cast<size_t>(length));
        ::GlobalUnlock(memory);
        ok = ::SetClipboardData(CF_TEXT, memory) != nullptr;
      }
      // After a successful SetClipboardData the system owns the memory, so it is freed only when
      // that call was not reached or failed.
      if (!ok) ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
  return ok;
}

// ----- Points and positions ------------------------------------------------------

int CText::LineAtY(int y) const {
  if (m_text.IsEmpty()) return -1;
  if (y < m_docRect.top) return m_firstVisible;
  if (y >= m_docRect.bottom) return std::min(m_firstVisible + m_linesPerPage - 1, GetLineCount() - 1);
  return m_lineHeight > 0 ? m_firstVisible + (y - m_docRect.top) / m_lineHeight : m_firstVisible;
}

int CText::LineOfPosition(const char* position) const {
  if (!position || m_lines.GetSize() == 0 || position < GetLine(0) || position > GetTextEnd()) return -1;
  int lo = 0;
  int hi = GetLineCount() - 1;
  while (lo < hi) {
    // Rounds up so that lo = mid always makes progress; with lo 0 and hi 1, rounding down would
    // pick 0 for ever. The search finds the last line starting at or before the position, so end
    // characters belong to the line they close.
    const int mid = (lo + hi + 1) / 2;
    if (GetLine(mid) <= position)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

const char* CText::HitTest(int x, int y, CDC* given) {
  if (m_text.IsEmpty() || GetLineCount() == 0) return nullptr;
  if (y < m_docRect.top) return GetLine(std::min(m_firstVisible, GetLineCount() - 1));
  if (y >= m_docRect.bottom) {
    // Below the document the answer is the first line after the page, so a selection dragged there
    // reaches beyond what is shown.
    const int line = m_firstVisible + m_linesPerPage;
    return line < GetLineCount() ? GetLine(line) : GetTextEnd();
  }
  const int line = LineAtY(y);
  if (line < 0 || line >= GetLineCount()) return GetTextEnd();
  if (x < m_docRect.left) return GetLine(line);
  // To the right of the document the answer lies past the line's end characters, so a selection
  // made up to it includes them.
  if (x > m_docRect.right) return LineEnd(line);
  const char* start = GetLine(line);
  const char* drawnEnd = ParagraphEnd(start, nullptr);
  const int length = static_cast<int>(drawnEnd - start);
  if (length == 0) return drawnEnd;
  ContextOrScreen context(given);
  CDC* dc = context.get();
  FontScope font(dc, m_pFont);
  MeasurePass pass(*this, dc);
  std::vector<int> extents(static_cast<size_t>(length));
  // Virtual, so a keyword text supplies the positions with its bold parts counted.
  RunExtents(dc, start, length, extents.data());
  const int target = x - m_margin - m_hOffset;
  // Finds the first character that ends beyond the target. With extents 5, 12 and 18, target 4
  // gives character 0 and target 12 gives character 2: a point on a boundary belongs to the
  // character that follows.
  const auto it = std::upper_bound(extents.begin(), extents.end(), target);
  return it == extents.end() ? drawnEnd : start + (it - extents.begin());
}

// Needs a valid line and the text's font already selected, which GetRangeRect sees to. A position
// on the line's end characters gives the x where its drawn text ends.
int CText::XOfPosition(CDC* dc, int line, const char* position) {
  const char* start = GetLine(line);
  const char* drawnEnd = ParagraphEnd(start, nullptr);
  const char* upTo = std::min(position, drawnEnd);
  const int width = upTo > start ? DrawText(dc, 0, 0, start, static_cast<int>(upTo - start), TRUE).cx : 0;
  return m_docRect.left + m_margin + m_hOffset + width;
}

void CText::GetRangeRect(const char* from, const char* to, RECT& out, CDC* given) {
  out = RECT{0, 0, m_viewWidth, m_viewHeight};
  if (!from || !to || GetLineCount() == 0) return;
  ContextOrScreen context(given);
  CDC* dc = context.get();
  FontScope font(dc, m_pFont);
  const int fromLine = LineOfPosition(from);
  const int toLine = LineOfPosition(to);
  // Goes one line beyond the full page so that a partly visible bottom line is included.
  const int last = std::min(m_firstVisible + m_linesPerPage, GetLineCount() - 1);
  bool matched = false;
  for (int i = m_firstVisible; i <= last; ++i) {
    const int top = (i - m_firstVisible) * m_lineHeight;
    if (i == fromLine) {
      matched = true;
      out.top = top;
      out.left = out.right = XOfPosition(dc, i, from);
    }
    if (i == toLine) {
      // The range began above the page, so its rectangle starts at the top of the view.
      if (!matched) out.top = 0;
      matched = true;
      out.bottom = top + m_lineHeight;
      // Only a range within one line gets its exact left and right edges; one over several lines
      // spans the document's width.
      if (fromLine == toLine) {
        out.right = XOfPosition(dc, i, to);
      } else {
        out.left = m_docRect.left;
        out.right = m_docRect.right;
      }
      return;
    }
  }
  // Neither end lies on the page, so the whole view is answered.
  if (!matched) {
    out = RECT{0, 0, m_viewWidth, m_viewHeight};
  } else {
    // The range goes on past the page.
    out.bottom = m_viewHeight;
    out.left = m_docRect.left;
    out.right = m_docRect.right;
  }
}

// ----- Words ----------------------------------------------------------------------

BOOL CText::FindWordAt(int x, int y, BOOL allowSeparator, CDC* dc, const char*& start, const char*& end) {
  const char* at = HitTest(x, y, dc);
  // To the right of the document HitTest gives the next line's start, which belongs to another
  // line than the point; without this check a word of that line would be found.
  if (!at || LineOfPosition(at) != LineAtY(y)) return FALSE;
  const char* begin = m_text.GetString();
  const char* textEnd = GetTextEnd();
  // The text's end counts as a separator, so the character there is never examined.
  auto separator = [&](const char* p) { return p >= textEnd || IsWordSeparator(static_cast<unsigned char>(*p)); };
  if (!separator(at)) {
    start = at;
    while (start > begin && !separator(start - 1)) --start;
  } else {
    if (!allowSeparator) return FALSE;
    start = at;
    while (start < textEnd && separator(start)) ++start;
    if (start >= textEnd) return FALSE;
  }
  end = start;
  while (end < textEnd && !separator(end)) ++end;
  return TRUE;
}

BOOL CText::SelectWordAt(int x, int y, BOOL allowSeparator, CDC* dc) {
  const char* start = nullptr;
  const char* end = nullptr;
  // When no word is found the existing selection stays as it was.
  if (!FindWordAt(x, y, allowSeparator, dc, start, end)) return FALSE;
  return SetSelection(start, end);
}

BOOL CText::GetWordAt(int x, int y, BOOL allowSeparator, CDC* dc, CString& out) {
  const char* start = nullptr;
  const char* end = nullptr;
  out.Empty();
  if (!FindWordAt(x, y, allowSeparator, dc, start, end)) return FALSE;
  out = CString(start, static_cast<int>(end - start));
  return TRUE;
}

BOOL CText::GetWordRect(int x, int y, CDC* dc, RECT& out) {
  // Above or below the document HitTest still answers some line, so such points are turned away
  // first.
  if (y < m_docRect.top || y >= m_docRect.bottom) return FALSE;
  const char* start = nullptr;
  const char* end = nullptr;
  if (!FindWordAt(x, y, FALSE, dc, start, end)) return FALSE;
  GetRangeRect(start, end, out, dc);
  return TRUE;
}

BOOL CText::IsInSelection(int x, int y, CDC* dc) {
  if (!HasSelection()) return FALSE;
  const char* at = HitTest(x, y, dc);
  return at && at >= m_selStart && at < m_selEnd;
}

// ----- Keywords ----------------------------------------------------------------------

void CKeywordText::AddKeyword(const char* keyword, int caseSensitive) {
  if (!keyword) return;
  m_mergedValid = false;
  m_keywords.AddKeyword(keyword, caseSensitive);
  // Only the new keyword is looked for; the occurrences of the others stay. With an empty text the
  // scan waits for RefindKeywords, which SetText triggers.
  if (!m_text.IsEmpty()) FindKeyword(keyword, caseSensitive);
}

BOOL CKeywordText::FindKeyword(const char* keyword, int caseSensitive) {
  if (!keyword || m_text.IsEmpty()) return FALSE;
  m_mergedValid = false;
  // The whole-words setting is read at scan time, so changing it has no effect on earlier
  // occurrences until RefindKeywords runs.
  return ScanKeyword(m_keywords, m_text.GetString(), static_cast<size_t>(m_text.GetLength()), keyword, caseSensitive,
                     m_wholeWordsOnly != 0);
}

BOOL CKeywordText::RefindKeywords() {
  m_mergedValid = false;
  // Done before the test for an empty text, so that no occurrence from the former text remains.
  m_keywords.ClearOccurrences();
  if (m_text.IsEmpty()) return TRUE;
  POSITION pos = m_keywords.GetStartPosition();
  while (pos) {
    CString keyword;
    int caseSensitive = 0;
    m_keywords.GetNextKeyword(pos, keyword, caseSensitive);
    if (!keyword.IsEmpty()) FindKeyword(keyword, caseSensitive);
  }
  return FALSE;
}

BOOL CKeywordText::EnableHighlight(BOOL on) {
  const BOOL old = m_highlight;
  // Bold parts also affect widths, so a layout made before the change keeps its old document width
  // until Layout runs again.
  m_highlight = on;
  return old;
}

void CKeywordText::MergeLocations() const {
  m_merged.RemoveAll();
  m_longest = 0;
  m_mergedValid = true;
  if (m_text.IsEmpty()) return;
  m_keywords.FindLocations(m_text.GetString(), GetTextEnd(), m_merged);
  // Pieces uses the longest occurrence to know how far before a run one may start and still reach
  // into it.
  for (INT_PTR i = 0; i < m_merged.GetSize(); ++i) m_longest = std::max(m_longest, m_merged[i].Length);
}

bool CKeywordText::Pieces(const char* run, int length, CArray<Piece, const Piece&>& out) const {
  out.RemoveAll();
  if (!m_highlight || m_keywords.GetKeywordCount() == 0) return false;
  CKeywordLocationArray& locations = m_locations;
  locations.RemoveAll();
  const char* begin = m_text.GetString();
  // A run from outside the string, such as the "W" that gives the line height, has no merged
  // occurrences and is searched on its own below.
  if (run >= begin && run + length <= GetTextEnd()) {
    // A run of the text: the merged occurrences, from the first that may
    // reach into the run.
    if (!m_mergedValid) MergeLocations();
    const auto addr = [](const char* p) { return reinterpret_cast<uintptr_t>(p); };
    // The step back is limited to the distance from the text's start, so the address cannot fall
    // before it. A run at offset 40 with a longest occurrence of 8 is searched from 32; one at 35
    // of length 8 ends at 43 and is kept.
    const uintptr_t from = addr(run) - std::min<uintptr_t>(addr(run) - addr(begin), static_cast<uintptr_t>(m_longest));
    INT_PTR lo = 0;
    INT_PTR hi = m_merged.GetSize();
    while (lo < hi) {
      const INT_PTR mid = (lo + hi) / 2;
      if (addr(m_merged[mid].Position) < from) lo = mid + 1;
      else hi = mid;
    }
    for (INT_PTR i = lo; i < m_merged.GetSize() && addr(m_merged[i].Position) < addr(run + length); ++i)
      if (addr(m_merged[i].Position) + static_cast<uintptr_t>(m_merged[i].Length) > addr(run))
        locations.CArray<CKeywordLocation, CKeywordLocation&>::Add(m_merged[i]);
  } else {
    m_keywords.FindLocations(run, run + length, locations);
  }
  if (locations.GetSize() == 0) return false;
  const char* c = run;
  int left = length;
  for (INT_PTR i = 0; i < locations.GetSize() && left > 0; ++i) {
    const CKeywordLocation& loc = locations[i];
    int bold = 0;
    if (c < loc.Position) {
      const int plain = static_cast<int>(std::min<ptrdiff_t>(loc.Position - c, left));
      out.Add(Piece{c, plain, false, false});
      c += plain;
      left -= plain;
      bold = loc.Length;
    } else {
      // The occurrence began before c, either ahead of the run or under an earlier bold part. Only
      // its remainder counts: after one covering 2 to 7, another covering 4 to 10 adds 7 to 10,
      // and one already covered adds nothing.
      bold = static_cast<int>(std::max<ptrdiff_t>(0, loc.Position + loc.Length - c));
    }
    bool cut = false;
    if (bold > left) {
      bold = left;
      cut = true;
    }
    if (bold > 0) {
      out.Add(Piece{c, bold, true, cut});
      c += bold;
      left -= bold;
    }
  }
  if (left > 0) out.Add(Piece{c, left, false, false});
  return true;
}

CSize CKeywordText::DrawText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly) {
  if (!dc || !run || length <= 0) return CSize(0, 0);
  // DrawText and RunExtents share this scratch array, so nothing called inside the loop may ask
  // for pieces again.
  CArray<Piece, const Piece&>& pieces = m_pieces;
  if (!Pieces(run, length, pieces)) return CText::DrawText(dc, x, y, run, length, measureOnly);
  int width = 0;
  int height = 0;
  for (INT_PTR i = 0; i < pieces.GetSize(); ++i) {
    const Piece& p = pieces[i];
    const CSize s = p.bold ? DrawHighlightedText(dc, x, y, p.at, p.length, measureOnly)
                           : CText::DrawText(dc, x, y, p.at, p.length, measureOnly);
    // RunExtents takes off the same pixel for a cut part; the two must stay in step, or hit tests
    // would drift from what is drawn.
    const int w = s.cx - (p.cut ? 1 : 0);
    x += w;
    width += w;
    height = std::max(height, static_cast<int>(s.cy));
  }
  return CSize(width, height);
}

CSize CKeywordText::DrawHighlightedText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly) {
  if (!dc || !run || length <= 0) return CSize(0, 0);
  CFont* bold = BoldFont(dc);
  if (!bold) return CSize(0, 0);
  if (!measureOnly) {
    // The scope ends before the measurement, which picks the bold font by itself and expects the
    // plain one to be selected.
    SelectScope scope(dc, bold);
    dc->TextOut(x, y, run, length);
  }
  return MeasureText(dc, run, length, TRUE, nullptr);
}

int CKeywordText::RunExtents(CDC* dc, const char* run, int length, int* extents) {
  if (!dc || !run || length <= 0) return 0;
  CArray<Piece, const Piece&>& pieces = m_pieces;
  if (!Pieces(run, length, pieces)) return CText::RunExtents(dc, run, length, extents);
  int offset = 0;
  for (INT_PTR i = 0; i < pieces.GetSize(); ++i) {
    const Piece& p = pieces[i];
    // Extents are indexed like the run's characters, so a piece starting at character 4 writes
    // from extents[4]. The array must hold length entries and may not be null here.
    int* out = extents + (p.at - run);
    CSize s;
    s = MeasureText(dc, p.at, p.length, p.bold ? TRUE : FALSE, out);
    // Each piece is measured from zero and shifted by the width before it: after a piece 30 wide,
    // 8 and 16 become 38 and 46. If that piece is cut, its last entry becomes 45.
    for (int k = 0; k < p.length; ++k) out[k] += offset;
    int w = static_cast<int>(s.cx);
    if (p.cut) {
      --w;
      out[p.length - 1] = offset + w;
    }
    offset += w;
  }
  return offset;
}
