// Drawing cells at any resolution; print jobs and their preview.
#include "platform/controls/grid/grid_print.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "platform/mfcwin/afx_preview.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/win32/modal.h"
#include "platform/wincore/printer.h"

namespace vcf {

namespace {

constexpr COLORREF kHeadingFace = RGB(212, 208, 200);
constexpr COLORREF kGridLine = RGB(192, 192, 192);
constexpr COLORREF kHeadingEdge = RGB(128, 128, 128);

// Letter paper and its margins, in twips.
constexpr int kPaperWidth = 12240, kPaperHeight = 15840;
// Space left free on each edge of the paper; cutPages and drawPage must both work from it, or the
// cut pages would not match the area drawn.
constexpr int kMargin = 720;
constexpr int kBand = 360;  // the header's and the footer's line

// Widens to long long before multiplying so a large size at a high resolution cannot overflow int,
// then drops the fraction: 720 twips at 600 dpi give 300 pixels.
int toDevice(int twips, int dpi) { return static_cast<int>(static_cast<long long>(twips) * dpi / 1440); }

}  // namespace

// The two caches own their GDI objects for the painter's lifetime. text() and textWidth() put the
// DC's former font back, so no cached font is still selected when it is deleted here.
CellPainter::~CellPainter() {
  for (auto& [key, f] : fonts_) DeleteObject(f);
  for (auto& [colour, b] : brushes_) DeleteObject(b);
}

// Creates each colour's brush once and keeps it. Callers must not delete the handle they get.
HBRUSH CellPainter::brush(COLORREF colour) {
  auto it = brushes_.find(colour);
  if (it != brushes_.end()) return it->second;
  HBRUSH b = CreateSolidBrush(colour);
  brushes_.emplace(colour, b);
  return b;
}

HFONT CellPainter::font(const Format& f) {
  // Neighbouring cells mostly share their font.
  if (lastFont_ && f.size == lastSize_ && f.bold == lastBold_ && f.italic == lastItalic_ && f.font == lastFace_)
    return lastFont_;
  // The key covers everything CreateFont is given that can differ, so size 10 bold Arial becomes
  // "Arial|10b". A new font attribute would have to join both this key and the comparison above.
  std::string key = f.font + '|' + std::to_string(f.size) + (f.bold ? "b" : "") + (f.italic ? "i" : "");
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return remember(f, it->second);
  // A negative height asks for the character height without internal leading. Adding 36, half of
  // 72, rounds to the nearest pixel: 10 points at 96 dpi is 996 / 72, so 13.
  HFONT h = CreateFont(-(f.size * dpi_ + 36) / 72, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic ? 1 : 0, 0, 0,
                       DEFAULT_CHARSET, 0, 0, 0, 0, f.font.c_str());
  fonts_.emplace(std::move(key), h);
  return remember(f, h);
}

void CellPainter::text(const RECT& r, const std::string& s, unsigned format, const Format& f) {
  if (s.empty()) return;
  HGDIOBJ old = SelectObject(dc_, font(f));
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, f.text);
  RECT in = r;
  // Keeps the text two screen pixels off each side at any resolution; at 300 dpi that is 6 device
  // pixels.
  in.left += scaled(2);
  in.right -= scaled(2);
  // DT_VCENTER only works together with DT_SINGLELINE, and DT_NOPREFIX makes an ampersand in the
  // text print as itself instead of underlining the next letter.
  DrawText(dc_, s.c_str(), static_cast<int>(s.size()), &in, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc_, old);
}

void CellPainter::cell(const Book& book, int row, int column, const RECT& r, bool lines, bool hideText) {
  const Format& f = book.formatOf(row, column);
  RECT face = r;
  // At 600 dpi this is 6 device pixels; below 96 dpi scaled(1) is 0, and the minimum keeps the
  // line visible.
  const int line = std::max(1, scaled(1));  // a screen pixel, also on paper
  if (lines) {
    // The right and bottom strips belong to the grid lines, so fill and text stop short of them.
    // Neighbouring cells then share one line between them rather than two.
    face.right -= line;
    face.bottom -= line;
  }
  FillRect(dc_, &face, brush(f.pattern == 1 ? f.fore : RGB(255, 255, 255)));
  if (lines) {
    HBRUSH ink = brush(kGridLine);
    RECT right{r.right - line, r.top, r.right, r.bottom}, bottom{r.left, r.bottom - line, r.right, r.bottom};
    FillRect(dc_, &right, ink);
    FillRect(dc_, &bottom, ink);
  }
  // The cell's own borders over the grid lines: thin one line, thick two.
  for (int side = 0; side < 4; ++side) {
    // The sides are indexed left, right, top, bottom. Each border lies inside the cell's own
    // rectangle, so a neighbour drawn later does not paint over it.
    if (f.border[side] <= 0) continue;
    const int w = line * (f.border[side] >= 2 ? 2 : 1);
    RECT b = r;
    if (side == 0) b.right = r.left + w;
    else if (side == 1) b.left = r.right - w;
    else if (side == 2) b.bottom = r.top + w;
    else b.top = r.bottom - w;
    FillRect(dc_, &b, brush(f.borderColour[side]));
  }
  // Fill, lines and borders are already drawn by now; only the text is left to the editor.
  if (hideText) return;
  const Cell* c = book.cell(row, column);
  if (!c || c->empty()) return;
  unsigned align = DT_LEFT;
  // 3 centres and 4 aligns right; 1 aligns right for numbers only. Whatever remains stays left.
  if (f.align == 3) align = DT_CENTER;
  else if (f.align == 4 || (f.align == 1 && c->numeric)) align = DT_RIGHT;
  // DrawText clips to its rectangle, inside the face.
  text(face, book.shownText(row, column), align, f);
}

void CellPainter::heading(const RECT& r, const std::string& s) {
  HBRUSH face = CreateSolidBrush(kHeadingFace);
  FillRect(dc_, &r, face);
  DeleteObject(face);
  HBRUSH edge = CreateSolidBrush(kHeadingEdge);
  const int line = std::max(1, scaled(1));
  RECT right{r.right - line, r.top, r.right, r.bottom}, bottom{r.left, r.bottom - line, r.right, r.bottom};
  FillRect(dc_, &right, edge);
  FillRect(dc_, &bottom, edge);
  DeleteObject(edge);
  Format f;
  text(r, s, DT_CENTER, f);
}

void CellPainter::tab(const RECT& r, const std::string& name, bool current) {
  HBRUSH face = CreateSolidBrush(current ? RGB(255, 255, 255) : kHeadingFace);
  FillRect(dc_, &r, face);
  DeleteObject(face);
  HBRUSH edge = CreateSolidBrush(kHeadingEdge);
  FrameRect(dc_, &r, edge);
  DeleteObject(edge);
  Format f;
  f.bold = current;
  text(r, name, DT_CENTER, f);
}

// Two nested one-pixel frames make a border two device pixels thick. It is not scaled with the
// resolution, unlike the grid lines.
void CellPainter::activeFrame(const RECT& r) {
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  RECT outer = r;
  FrameRect(dc_, &outer, black);
  InflateRect(&outer, -1, -1);
  FrameRect(dc_, &outer, black);
  DeleteObject(black);
}

// Measures the text alone: the insets that text() takes off both sides and the grid line are not
// included.
int CellPainter::textWidth(const Book& book, int row, int column) {
  const std::string s = book.shownText(row, column);
  if (s.empty()) return 0;
  HGDIOBJ old = SelectObject(dc_, font(book.formatOf(row, column)));
  SIZE size{};
  GetTextExtentPoint32(dc_, s.c_str(), static_cast<int>(s.size()), &size);
  SelectObject(dc_, old);
  return size.cx;
}

// ----- Pages -------------------------------------------------------------------------

std::vector<PageCut> cutPages(const PrintJob& job) {
  const Book& b = *job.book;
  // In twips, and the same 600 and 300 that drawPage reserves for headings; change them together.
  // With headings a page has 10200 twips across and 13380 down for cells.
  const int headX = job.headings ? 600 : 0, headY = job.headings ? 300 : 0;
  const int width = kPaperWidth - 2 * kMargin - headX;
  const int height = kPaperHeight - 2 * kMargin - 2 * kBand - headY;
  auto cut = [](int from, int to, int room, auto size) {
    std::vector<std::pair<int, int>> spans;
    int start = from, used = 0;
    for (int i = from; i <= to; ++i) {
      const int s = size(i);
      // Starts a new span when the next item would not fit. The i > start test gives an item
      // larger than the page a span of its own instead of an empty span before it. With 10800
      // twips of room and columns of 5000, two go on each page.
      if (used + s > room && i > start) {
        spans.emplace_back(start, i - 1);
        start = i;
        used = 0;
      }
      used += s;
    }
    // The last span is still open when the loop ends, so there is at least one page.
    spans.emplace_back(start, to);
    return spans;
  };
  const auto across = cut(job.area.c1, job.area.c2, width, [&](int c) { return b.columnWidth(c); });
  const auto down = cut(job.area.r1, job.area.r2, height, [&](int r) { return b.rowHeight(r); });
  std::vector<PageCut> pages;
  for (const auto& rows : down)
    for (const auto& cols : across) pages.push_back(PageCut{Box{rows.first, cols.first, rows.second, cols.second}});
  return pages;
}

Parts headerParts(const std::string& codes) {
  Parts p;
  std::string* into = &p.centre;
  // Read once per call so that the date and the time come from the same moment.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32], clock[32];
  std::strftime(date, sizeof date, "%m/%d/%Y", &local);
  std::strftime(clock, sizeof clock, "%I:%M %p", &local);
  for (size_t i = 0; i < codes.size(); ++i) {
    // Ordinary characters go to the current part, the centre until a code changes it. An ampersand
    // at the very end has no code after it and is kept as text.
    if (codes[i] != '&' || i + 1 >= codes.size()) {
      *into += codes[i];
      continue;
    }
    switch (codes[++i]) {
      case 'L': case 'l': into = &p.left; break;
      case 'C': case 'c': into = &p.centre; break;
      case 'R': case 'r': into = &p.right; break;
      case 'D': case 'd': *into += date; break;
      case 'T': case 't': *into += clock; break;
      case '&': *into += '&'; break;
      // An unknown code is kept whole, so "&X" prints as "&X".
      default: *into += '&'; *into += codes[i]; break;
    }
  }
  return p;
}

void drawPage(HDC dc, int dpi, const PrintJob& job, const PageCut& page, int, int) {
  CellPainter painter(dc, dpi);
  const Book& b = *job.book;
  const int left = toDevice(kMargin, dpi), top = toDevice(kMargin, dpi);
  const int right = toDevice(kPaperWidth - kMargin, dpi), bottom = toDevice(kPaperHeight - kMargin, dpi);
  const int band = toDevice(kBand, dpi);
  Format plain;
  plain.size = 10;
  auto bandText = [&](const std::string& codes, int y) {
    const Parts p = headerParts(codes);
    const RECT r{left, y, right, y + band};
    painter.text(r, p.left, DT_LEFT, plain);
    painter.text(r, p.centre, DT_CENTER, plain);
    painter.text(r, p.right, DT_RIGHT, plain);
  };
  bandText(job.header, top);
  // The footer's line ends at the bottom margin; cutPages takes two bands off the height for it
  // and the header.
  bandText(job.footer, bottom - band);
  int y = top + band;
  const int headX = job.headings ? toDevice(600, dpi) : 0, headY = job.headings ? toDevice(300, dpi) : 0;
  if (job.headings) {
    int x = left + headX;
    for (int c = page.cells.c1; c <= page.cells.c2; ++c) {
      // Each width is converted and rounded down on its own, here and in the cell loop alike, so
      // headings and cells line up. The rounded widths cannot add up to more than the room
      // cutPages allowed in twips.
      const int w = toDevice(b.columnWidth(c), dpi);
      painter.heading(RECT{x, y, x + w, y + headY}, b.header(c));
      x += w;
    }
    y += headY;
  }
  for (int r = page.cells.r1; r <= page.cells.r2; ++r) {
    const int h = toDevice(b.rowHeight(r), dpi);
    if (job.headings) painter.heading(RECT{left, y, left + headX, y + h}, std::to_string(r));
    int x = left + headX;
    for (int c = page.cells.c1; c <= page.cells.c2; ++c) {
      const int w = toDevice(b.columnWidth(c), dpi);
      painter.cell(b, r, c, RECT{x, y, x + w, y + h}, job.gridLines);
      x += w;
    }
    y += h;
  }
}

namespace {

// A job's pages as the preview window asks for them.
class JobPages : public CPreviewPages {
 public:
  // Cuts the pages from the member job_, as the parameter has been moved from by then. This relies
  // on job_ being declared before pages_.
  JobPages(HWND owner, PrintJob job) : owner_(owner), job_(std::move(job)), pages_(cutPages(job_)) {}
  int GetPageCount() override { return static_cast<int>(pages_.size()); }
  void DrawPage(CDC* dc, int page, int dpi) override {
    // Page numbers start at 1, the vector at 0; a number outside the job draws nothing.
    if (page >= 1 && page <= GetPageCount()) drawPage(dc->m_hDC, dpi, job_, pages_[page - 1], page, GetPageCount());
  }
  void Print() override { printJob(owner_, job_, true); }

 private:
  HWND owner_;
  // A copy of the job, but its book is only a pointer, so the Book must outlive the preview.
  PrintJob job_;
  std::vector<PageCut> pages_;
};

}  // namespace

HRESULT printJob(HWND owner, const PrintJob& job, bool dialog) {
  CPrintInfo info;
  info.SetMaxPage(static_cast<UINT>(cutPages(job).size()));
  if (dialog) {
    platform::ModalRequest r;
    r.kind = platform::ModalKind::PrintDialog;
    r.owner = owner;
    r.caption = "Print";
    r.object = &info;
    if (platform::runModal(r) != IDOK) return S_OK;
  }
  const std::string device =
      info.m_strPrinterName.IsEmpty() ? platform::gdi::defaultPrinterName() : info.m_strPrinterName.str();
  HDC dc = CreateDC(nullptr, device.c_str(), nullptr, nullptr);
  if (!dc) return E_FAIL;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = job.title.c_str();
  // A null output sends the job to the printer itself; otherwise it goes to the named file.
  di.lpszOutput = info.m_strOutputFile.IsEmpty() ? nullptr : static_cast<LPCTSTR>(info.m_strOutputFile);
  HRESULT hr = S_OK;
  if (StartDoc(dc, &di) <= 0) hr = E_FAIL;
  const std::vector<PageCut> pages = cutPages(job);
  const int from = std::max<int>(1, static_cast<int>(info.GetFromPage()));
  // Together with the line above this keeps p - 1 inside the vector: a request for pages 2 to 9 of
  // a four-page job prints 2 to 4.
  const int to = std::min<int>(static_cast<int>(pages.size()), static_cast<int>(info.GetToPage()));
  // The first failing call ends the loop, and the job is then aborted rather than ended.
  for (int p = from; SUCCEEDED(hr) && p <= to; ++p) {
    if (StartPage(dc) <= 0) hr = E_FAIL;
    else {
      drawPage(dc, dpi, job, pages[p - 1], p, static_cast<int>(pages.size()));
      if (EndPage(dc) <= 0) hr = E_FAIL;
    }
  }
  if (SUCCEEDED(hr)) {
    if (EndDoc(dc) <= 0) hr = E_FAIL;
  } else {
    AbortDoc(dc);
  }
  DeleteDC(dc);
  return hr;
}

void previewJob(HWND owner, const PrintJob& job) {
  CPrintPreviewWnd::Show(CWnd::FromHandle(owner), std::make_unique<JobPages>(owner, job),
                         job.title.empty() ? "Print Preview" : job.title.c_str());
}

}  // namespace vcf
