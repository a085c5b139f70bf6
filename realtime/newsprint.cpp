// The story layout of news printing.
#include "realtime/newsprint.h"

#include <cstring>

// count limits the text, so a piece of a longer string can be measured without a terminator. If
// the call fails the width is 0.
int CDCStoryPen::Width(const char* text, int count) {
  SIZE size{};
  ::GetTextExtentPoint32(m_dc, text, count, &size);
  return size.cx;
}
int CDCStoryPen::LineHeight() {
  TEXTMETRIC tm{};
  ::GetTextMetrics(m_dc, &tm);
  return tm.tmHeight;
}
void CDCStoryPen::Draw(int x, int y, const char* text, int count) { ::TextOut(m_dc, x, y, text, count); }

// Sets one line and returns where the next one starts, or null when the text is used up. Measuring
// takes the same path as drawing, so both break lines at the same places.
const char* DrawTextLine(StoryPen& pen, int x, int y, const char* text, int maxWidth, bool measureOnly) {
  if (!text) return nullptr;
  const char* cr = std::strchr(text, '\r');
  if (cr && pen.Width(text, static_cast<int>(cr - text)) <= maxWidth) {
    if (!measureOnly) pen.Draw(x, y, text, static_cast<int>(cr - text));
    const char* next = cr + 1;
    if (*next == '\n') ++next;
    // A line break at the very end of the text adds no empty line.
    return *next ? next : nullptr;
  }
  const int length = static_cast<int>(std::strlen(text));
  // If a '\r' lies ahead here, the text before it was too wide, so the word search below stops
  // short of it.
  if (pen.Width(text, length) <= maxWidth) {
    if (!measureOnly) pen.Draw(x, y, text, length);
    return nullptr;
  }
  // Word by word: the end of the last word that fitted.
  const char* fitted = nullptr;
  // With room for 9 characters of a fixed-width font, "rates rise again" is tried at 5 characters,
  // which fit, and at 10, which do not. "rates" is set and the next line starts at offset 6, after
  // the blank.
  const char* at = text;
  for (;;) {
    const char* blank = std::strchr(at, ' ');
    const char* end = blank ? blank : text + length;
    if (pen.Width(text, static_cast<int>(end - text)) > maxWidth) break;
    fitted = end;
    if (!blank) break;
    at = blank + 1;
  }
  if (fitted) {
    if (!measureOnly) pen.Draw(x, y, text, static_cast<int>(fitted - text));
    // After a trailing blank this points at the terminator, which DrawWrappedText takes as the
    // end.
    return fitted + 1 <= text + length ? fitted + 1 : nullptr;
  }
  // The first word alone is too wide: cut it after the last character that
  // fits, keeping at least one.
  int count = 1;
  while (count < length && pen.Width(text, count + 1) <= maxWidth) ++count;
  if (!measureOnly) pen.Draw(x, y, text, count);
  // At least one character is used up, so a very narrow area still makes progress.
  return text + count;
}

const char* DrawWrappedText(StoryPen& pen, const char* text, const RECT& rect, bool measureOnly) {
  if (!text) return nullptr;
  const int line = pen.LineHeight();
  // A height of zero would keep y in place and the loop below would not end.
  if (line <= 0) return nullptr;
  const char* at = text;
  // Only whole lines are set: 100 units with lines of 30 hold lines at 0, 30 and 60, and the last
  // 10 stay empty. An area lower than one line returns text itself, which PaginateText takes as
  // its sign to stop.
  for (int y = rect.top; y + line <= rect.bottom; y += line) {
    const char* next = DrawTextLine(pen, rect.left, y, at, rect.right - rect.left, measureOnly);
    if (!next) return nullptr;
    while (*next == ' ' || *next == '\t') ++next;
    // Text with only blanks left is finished; returning it would ask for an empty page.
    if (!*next) return nullptr;
    at = next;
  }
  return at;
}

int PaginateText(StoryPen& pen, const char* text, const RECT& firstArea, const RECT& laterArea,
                 std::vector<uint32_t>& starts) {
  starts.assign(1, 0);
  if (!text) return 1;
  const char* at = text;
  for (;;) {
    // While starts holds one entry, page 1 is being measured, and its area is lower because of the
    // header rows.
    const RECT& area = starts.size() == 1 ? firstArea : laterArea;
    const char* next = DrawWrappedText(pen, at, area, true);
    // Nothing left, or a page that took nothing: no further page.
    if (!next || next == at) break;
    // Offsets are kept instead of pointers, because PrintStoryPage fetches the story text afresh.
    starts.push_back(static_cast<uint32_t>(next - text));
    at = next;
  }
  return static_cast<int>(starts.size());
}

// ----- The news document's story pages ----------------------------------------------------

#include <ctime>

#include "realtime/newsdoc.h"
#include "realtime/searchtopic/searchtopic_layout.h"
#include "shell/private_label.h"

namespace {

constexpr UINT kIdsNewsTitle = 8130;

HFONT makeFont(int dpiY, const char* face, int points, int weight) {
  // A negative height asks for the character height without internal leading: 10 points at 600 dpi
  // give -83. The caller must delete the font.
  const int height = -::MulDiv(points, dpiY, 72);
  return ::CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

}  // namespace

// The body font passes to whoever called LayOutPage, who must delete it. After a false return
// there is none.
struct CRealTimeNewsDoc::PageLayout {
  RECT story{};       // where the story goes
  HFONT body = nullptr;
};

// Lays out the current page; with draw, draws the header, the subject box
// and the footer. False without a selected headline and news item.
bool CRealTimeNewsDoc::LayOutPage(CDC* dc, CPrintInfo* info, bool draw, PageLayout& out) {
  RTNewsHeadline* headline =
      m_headlines && m_headlines->m_hWnd ? m_headlines->GetItemData(m_headlines->GetCurrentSel()) : nullptr;
  const LONG row = m_items && m_items->m_hWnd ? m_items->GetCurrentSel() : -1;
  CSearchTopicLayout* topic = row >= 0 ? m_items->GetItemData(row) : nullptr;
  if (!headline || !topic) return false;
  const HDC h = dc->m_hDC;
  // The device's resolution: the printer's also when a preview draws.
  const HDC device = dc->m_hAttribDC ? dc->m_hAttribDC : h;
  const int dpiX = ::GetDeviceCaps(device, LOGPIXELSX), dpiY = ::GetDeviceCaps(device, LOGPIXELSY);
  // One point in pixels, rounded: 8 at 600 dpi, 1 at 96 dpi.
  const int pt = ::MulDiv(1, dpiX, 72), ptY = ::MulDiv(1, dpiY, 72);
  // A copy, cut by a margin of one inch on each side; the rectangle in info stays as it was.
  RECT area = info->m_rectDraw;
  area.left += dpiX;
  area.right -= dpiX;
  area.top += dpiY;
  area.bottom -= dpiY;

  // The body font: the largest of 10 to 6 points that holds 80 W's.
  const std::string ws(80, 'W');
  for (int size = 10; size >= 6; --size) {
    if (out.body) ::DeleteObject(out.body);
    out.body = makeFont(dpiY, "Courier New", size, FW_NORMAL);
    HGDIOBJ old = ::SelectObject(h, out.body);
    SIZE s{};
    ::GetTextExtentPoint32(h, ws.c_str(), 80, &s);
    ::SelectObject(h, old);
    // With 468 points between the margins, 80 characters of Courier New take about 480 at 10
    // points and 432 at 9, so 9 is chosen. If not even 6 points fit, that font is kept.
    if (s.cx <= area.right - area.left) break;
  }
  HFONT label = makeFont(dpiY, "Arial", 10, FW_BOLD);
  HFONT value = makeFont(dpiY, "Arial", 10, FW_NORMAL);
  HGDIOBJ old = ::SelectObject(h, label);
  TEXTMETRIC tm{};
  ::GetTextMetrics(h, &tm);
  const int lh = tm.tmHeight + tm.tmExternalLeading;
  SIZE name{}, gap{};
  ::GetTextExtentPoint32(h, "News item:", 10, &name);
  ::GetTextExtentPoint32(h, "/t", 2, &gap);
  const int labelX = area.left + 4 * pt;
  const int valueX = area.left + name.cx + gap.cx;
  const int oldMode = ::SetBkMode(h, TRANSPARENT);

  int boxTop = area.top;
  if (info->m_nCurPage == 1) {
    if (draw) {
      static const char* const labels[] = {"News item:", "Type:", "Source:", "Date:", "Time:"};
      for (int i = 0; i < 5; ++i) ::TextOut(h, labelX, area.top + i * lh, labels[i], static_cast<int>(std::strlen(labels[i])));
      ::SelectObject(h, value);
      char date[32] = {}, clock[32] = {};
      const time_t when = headline->GetDateAndTime();
      std::tm parts{};
      localtime_r(&when, &parts);
      std::strftime(date, sizeof date, "%m/%d/%y", &parts);
      std::strftime(clock, sizeof clock, "%H:%M:%S", &parts);
      const CString item = topic->m_strDisplayName;
      const char* kind = topic->m_bByKeyword ? "Keyword" : "Symbol";
      ::TextOut(h, valueX, area.top, item, item.GetLength());
      ::TextOut(h, valueX, area.top + lh, kind, static_cast<int>(std::strlen(kind)));
      ::TextOut(h, valueX, area.top + 3 * lh, date, static_cast<int>(std::strlen(date)));
      ::TextOut(h, valueX, area.top + 4 * lh, clock, static_cast<int>(std::strlen(clock)));
    }
    // Moved down when measuring too, so that the story area comes out the same as when drawing.
    boxTop = area.top + 5 * lh + 2 * pt;
  }

  // The subject box: the headline measured with word breaks.
  ::SelectObject(h, value);
  const CString subject = headline->GetHeadline();
  RECT text{valueX, boxTop, area.right - 2 * pt, boxTop};
  ::DrawText(h, subject, subject.GetLength(), &text, DT_WORDBREAK | DT_CALCRECT);
  // DT_CALCRECT draws nothing but moves text.bottom below the last wrapped line, so a longer
  // headline pushes the story down.
  const int boxBottom = text.bottom + ptY;
  if (draw) {
    // The shade and the bar are painted before the text, which they would otherwise cover.
    RECT shade{area.left + 2 * pt, boxTop - 2 * pt, area.right, boxBottom};
    dc->FillSolidRect(&shade, RGB(225, 225, 225));
    RECT bar{area.left, area.top, area.left + 2 * pt, boxBottom};
    dc->FillSolidRect(&bar, RGB(0, 0, 0));
    ::SelectObject(h, label);
    ::TextOut(h, labelX, boxTop, "Subject:", 8);
    ::SelectObject(h, value);
    RECT drawn{valueX, boxTop, area.right - 2 * pt, boxBottom};
    ::DrawText(h, subject, subject.GetLength(), &drawn, DT_WORDBREAK);
  }

  // The footer: a rule, the news title and the page number.
  const int ruleY = area.bottom - lh + 4 * pt;
  if (draw) {
    RECT rule{area.left, ruleY, area.right, ruleY + 2 * pt};
    dc->FillSolidRect(&rule, RGB(0, 0, 0));
    CString title;
    LoadStringExpanded(title, kIdsNewsTitle);
    ::TextOut(h, area.left, ruleY + 2 * pt + 4 * pt, title, title.GetLength());
    CString page;
    page.Format("Page: %u", info->m_nCurPage);
    SIZE s{};
    ::GetTextExtentPoint32(h, page, page.GetLength(), &s);
    ::TextOut(h, area.right - s.cx, ruleY + 2 * pt + 4 * pt, page, page.GetLength());
  }
  out.story = RECT{area.left, boxBottom + 2 * pt, area.right, ruleY - 6 * pt};
  ::SetBkMode(h, oldMode);
  ::SelectObject(h, old);
  ::DeleteObject(label);
  ::DeleteObject(value);
  return true;
}

int CRealTimeNewsDoc::PaginateStory(CDC* dc, CPrintInfo* info) {
  // Makes page 1 printable from offset 0 even if the layout fails below.
  m_pageStarts.assign(2, 0);
  const CString story = m_body && m_body->m_hWnd ? m_body->GetBodyText() : CString();
  const UINT current = info->m_nCurPage;
  PageLayout first, later;
  // LayOutPage reads the page number from info, so 1 and 2 are put in for measuring and the real
  // number is put back. Page 2 stands for all later pages, which share its layout.
  info->m_nCurPage = 1;
  const bool ok = LayOutPage(dc, info, false, first);
  info->m_nCurPage = 2;
  if (ok) LayOutPage(dc, info, false, later);
  info->m_nCurPage = current;
  // LayOutPage fails before it makes a font, so there is nothing to delete.
  if (!ok) return 1;
  const HDC h = dc->m_hDC;
  // One font serves for all pages: both layouts have the same width and so choose the same size.
  HGDIOBJ old = ::SelectObject(h, first.body);
  const int oldMode = ::SetBkMode(h, TRANSPARENT);
  CDCStoryPen pen(h);
  std::vector<uint32_t> starts;
  // Measured over the area each page prints in: measuring as if the
  // headline took one line would lose the lines a longer one pushes down.
  const int pages = PaginateText(pen, story, first.story, later.story, starts);
  ::SetBkMode(h, oldMode);
  ::SelectObject(h, old);
  ::DeleteObject(first.body);
  ::DeleteObject(later.body);
  // Entries 0 and 1 both hold page 1's start.
  m_pageStarts.assign(1, 0);
  // The extra entry in front makes the page number the index. Starts of 0 and 2100 become 0, 0,
  // 2100: page 2 begins at 2100, and the size of 3 is one more than the last page.
  m_pageStarts.insert(m_pageStarts.end(), starts.begin(), starts.end());
  return pages;
}

void CRealTimeNewsDoc::PrintStoryPage(CDC* dc, CPrintInfo* info) {
  // Cleared first, so each early return ends the job.
  info->m_bContinuePrinting = FALSE;
  const UINT page = info->m_nCurPage;
  if (page > 1 && page >= m_pageStarts.size()) return;
  PageLayout layout;
  if (!LayOutPage(dc, info, true, layout)) return;
  const CString story = m_body && m_body->m_hWnd ? m_body->GetBodyText() : CString();
  const uint32_t start = page < m_pageStarts.size() ? m_pageStarts[page] : 0;
  const HDC h = dc->m_hDC;
  HGDIOBJ old = ::SelectObject(h, layout.body);
  const int oldMode = ::SetBkMode(h, TRANSPARENT);
  CDCStoryPen pen(h);
  // The story is read again here and may be shorter than when it was paginated. A start beyond its
  // end gives null, and the page then carries only the header, subject and footer.
  const char* from = start <= static_cast<uint32_t>(story.GetLength()) ? story.GetString() + start : nullptr;
  const char* rest = DrawWrappedText(pen, from, layout.story, false);
  ::SetBkMode(h, oldMode);
  ::SelectObject(h, old);
  ::DeleteObject(layout.body);
  // More pages only where the pagination found them.
  info->m_bContinuePrinting = rest != nullptr && page + 1 < m_pageStarts.size();
}
