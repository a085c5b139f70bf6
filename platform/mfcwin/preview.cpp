// The print preview window, and the views' print preview command.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/mfcwin/afx_preview.h"
#include "platform/wincore/printer.h"

namespace {

// The buttons made in Show end at y = 28 and so fit into the strip; PaperRect and OnPaint both
// begin the grey area beneath it.
constexpr int kBarHeight = 32;  // the buttons' strip at the top
constexpr int kGap = 12;        // grey around the paper

// The previews now open, for CloseFor to search. Show adds a window once it is created and
// PostNcDestroy takes it out; the list does not own them.
std::vector<CPrintPreviewWnd*>& openPreviews() {
  static std::vector<CPrintPreviewWnd*> all;
  return all;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPrintPreviewWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPrintPreviewWnd* CPrintPreviewWnd::Show(CWnd* source, std::unique_ptr<CPreviewPages> pages, LPCTSTR title) {
  if (!pages) return nullptr;
  // The window class is registered on the first call, and cls remembers that for later ones.
  static LPCTSTR cls = nullptr;
  if (!cls) {
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hbrBackground = ::CreateSolidBrush(RGB(128, 128, 128));
    wc.lpszClassName = kClassName;
    ::RegisterClass(&wc);
    cls = kClassName;
  }
  // The window owns itself from here on: after a successful creation PostNcDestroy deletes it, so
  // the caller must not. The pages move in before CreateEx, because painting needs them.
  auto* w = new CPrintPreviewWnd;
  w->m_pages = std::move(pages);
  w->m_title = title ? title : "Print Preview";
  w->m_source = source ? source->GetSafeHwnd() : nullptr;
  CWnd* top = source ? source->GetTopLevelParent() : nullptr;
  if (!w->CreateEx(0, cls, w->m_title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 760, top ? top->m_hWnd : nullptr,
                   nullptr)) {
    delete w;
    return nullptr;
  }
  const DWORD button = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
  w->m_print.Create("&Print...", button, CRect(8, 4, 88, 28), w, kIdPrint);
  w->m_next.Create("&Next Page", button, CRect(96, 4, 186, 28), w, kIdNext);
  w->m_previous.Create("Pre&v Page", button, CRect(194, 4, 284, 28), w, kIdPrevious);
  w->m_close.Create("&Close", button, CRect(292, 4, 372, 28), w, kIdClose);
  openPreviews().push_back(w);
  // Comes after the buttons are made, since it enables or greys them along with setting the title.
  w->SetCurrentPage(1);
  return w;
}

void CPrintPreviewWnd::CloseFor(HWND source) {
  // Walks a copy: DestroyWindow leads to PostNcDestroy, which erases from the list itself.
  const std::vector<CPrintPreviewWnd*> all = openPreviews();
  for (CPrintPreviewWnd* w : all)
    if (w->m_source == source && w->m_hWnd) w->DestroyWindow();
}

void CPrintPreviewWnd::SetCurrentPage(int page) {
  // Keeps the page from 1 to the page count, and at 1 if the count is zero. Asking for page 5 of 3
  // shows page 3 with Next greyed, so OnCommand can add or subtract one without a check.
  m_page = std::clamp(page, 1, std::max(1, GetPageCount()));
  if (m_next.m_hWnd) m_next.EnableWindow(m_page < GetPageCount());
  if (m_previous.m_hWnd) m_previous.EnableWindow(m_page > 1);
  updateTitle();
  if (m_hWnd) Invalidate(FALSE);
}

void CPrintPreviewWnd::updateTitle() {
  if (!m_hWnd) return;
  char text[256];
  std::snprintf(text, sizeof text, "%s - Page %d of %d", static_cast<LPCTSTR>(m_title), m_page, GetPageCount());
  SetWindowText(text);
}

// Where the paper lies in the client area, without its shadow. In a client area of 640 by 760 the
// bar and the gaps leave 616 by 704. Letter paper, 8500 by 11000, would be 797 high at full width,
// so the height is held to 704 and the width becomes 544; centred, it begins at (48, 44).
CRect CPrintPreviewWnd::PaperRect() const {
  CRect c;
  GetClientRect(&c);
  c.top += kBarHeight;
  c.DeflateRect(kGap, kGap);
  const CSize paper = m_pages ? m_pages->GetPaperSize() : CSize(8500, 11000);
  // Too small a window, or a paper without size, gives an empty rectangle. This also guards the
  // divisions below, and OnPaint then stops after the background.
  if (c.Width() <= 0 || c.Height() <= 0 || paper.cx <= 0 || paper.cy <= 0) return CRect();
  // As large as fits, the paper's own proportions.
  int w = c.Width(), h = static_cast<int>(static_cast<long long>(w) * paper.cy / paper.cx);
  if (h > c.Height()) {
    h = c.Height();
    w = static_cast<int>(static_cast<long long>(h) * paper.cx / paper.cy);
  }
  const int x = c.left + (c.Width() - w) / 2, y = c.top + (c.Height() - h) / 2;
  return CRect(x, y, x + w, y + h);
}

void CPrintPreviewWnd::OnPaint() {
  CPaintDC dc(this);
  CRect c;
  GetClientRect(&c);
  // The bar and the grey cover the whole client area, which is why the calls to Invalidate can
  // leave out erasing.
  dc.FillSolidRect(0, 0, c.Width(), kBarHeight, RGB(212, 208, 200));
  dc.FillSolidRect(0, kBarHeight, c.Width(), c.Height() - kBarHeight, RGB(128, 128, 128));
  const CRect paper = PaperRect();
  if (paper.IsRectEmpty() || !m_pages) return;
  dc.FillSolidRect(paper.left + 4, paper.top + 4, paper.Width(), paper.Height(), RGB(64, 64, 64));  // its shadow
  // The page drawn by its job into an image of the paper's size.
  const int dpi = std::max(1, static_cast<int>(static_cast<long long>(paper.Width()) * 1000 / m_pages->GetPaperSize().cx));
  HDC mem = ::CreateCompatibleDC(dc.m_hDC);
  HBITMAP image = ::CreateCompatibleBitmap(dc.m_hDC, paper.Width(), paper.Height());
  // The former bitmap is kept to be selected again at the end, as GDI does not delete a bitmap
  // still selected into a device context.
  HGDIOBJ old = ::SelectObject(mem, image);
  RECT all{0, 0, paper.Width(), paper.Height()};
  HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
  ::FillRect(mem, &all, white);
  ::DeleteObject(white);
  {
    // The job may map the page as it likes; the copy below needs pixels.
    const int saved = ::SaveDC(mem);
    CDC page;
    page.Attach(mem);
    page.m_bPrinting = TRUE;
    m_pages->DrawPage(&page, m_page, dpi);
    // Gives mem back before page goes out of scope: the copy below still needs it, and it is
    // deleted separately.
    page.Detach();
    ::RestoreDC(mem, saved);
  }
  ::BitBlt(dc.m_hDC, paper.left, paper.top, paper.Width(), paper.Height(), mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(image);
  ::DeleteDC(mem);
}

// The paper is scaled to the window, so a new size changes the whole picture and not just the
// uncovered edge.
void CPrintPreviewWnd::OnSize(UINT, int, int) { Invalidate(FALSE); }

BOOL CPrintPreviewWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kIdPrint: m_pages->Print(); return TRUE;
    case kIdNext: SetCurrentPage(m_page + 1); return TRUE;
    case kIdPrevious: SetCurrentPage(m_page - 1); return TRUE;
    // The object is deleted in the course of this call, so no member may be touched after it.
    case kIdClose: DestroyWindow(); return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
  }
}

void CPrintPreviewWnd::PostNcDestroy() {
  auto& all = openPreviews();
  // Leaves the list before the delete, so that CloseFor does not meet a dead pointer.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  delete this;
}

// ----- A view's pages ---------------------------------------------------------------

namespace {

// The view's OnPrint pages on the default printer's page, mapped onto the
// preview's page.
class ViewPages : public CPreviewPages {
 public:
  // Reads the printer's measures once, for later calls to use. Without a printer m_dpi stays 0:
  // GetPaperSize then falls back on the base class and DrawPage leaves the paper blank.
  explicit ViewPages(CView* view) : m_view(view), m_viewWnd(view->m_hWnd) {
    m_info.m_bPreview = TRUE;
    m_info.m_bDirect = TRUE;
    m_printer = CreateDC(nullptr, platform::gdi::kPdfPrinter, nullptr, nullptr);
    if (m_printer) {
      m_dpi = GetDeviceCaps(m_printer, LOGPIXELSX);
      m_width = GetDeviceCaps(m_printer, PHYSICALWIDTH);
      m_height = GetDeviceCaps(m_printer, PHYSICALHEIGHT);
      m_area = CRect(0, 0, GetDeviceCaps(m_printer, HORZRES), GetDeviceCaps(m_printer, VERTRES));
    }
  }
  ~ViewPages() override {
    if (m_printer) DeleteDC(m_printer);
  }
  int GetPageCount() override {
    // 0xFFFF is MFC's last page for a job that has not set one; such a job is previewed as a
    // single page.
    const UINT max = m_info.GetMaxPage();
    return max == 0xFFFF ? 1 : static_cast<int>(max);
  }
  CSize GetPaperSize() override {
    if (!m_dpi) return CPreviewPages::GetPaperSize();
    // Device pixels to thousandths of an inch: 5100 pixels at 600 dots per inch give 8500. The
    // product is taken in 64 bits.
    return CSize(static_cast<int>(1000LL * m_width / m_dpi), static_cast<int>(1000LL * m_height / m_dpi));
  }
  // Draws in the printer's units, scaled to the preview: one inch is m_dpi units and becomes dpi
  // pixels. At 600 and 64, a width of 5100 units comes out 544 pixels wide, as PaperRect computed
  // it.
  void DrawPage(CDC* dc, int page, int dpi) override {
    // The view may be gone before its preview. The saved handle is asked first, because m_view
    // must not be followed then.
    if (!::IsWindow(m_viewWnd) || !m_dpi) return;
    ::SetMapMode(dc->m_hDC, MM_ANISOTROPIC);
    ::SetWindowExtEx(dc->m_hDC, m_dpi, m_dpi, nullptr);
    ::SetViewportExtEx(dc->m_hDC, dpi, dpi, nullptr);
    m_info.m_nCurPage = static_cast<UINT>(page);
    m_info.m_rectDraw = m_area;
    // The printer answers what the job asks of its device (resolution,
    // page size), as it would when printing.
    const HDC attribute = dc->m_hAttribDC;
    dc->m_hAttribDC = m_printer;
    m_view->OnPrepareDC(dc, &m_info);
    m_view->OnPrint(dc, &m_info);
    dc->m_hAttribDC = attribute;
  }
  void Print() override {
    // Printing is left to the view's own print command, which runs as if chosen from the menu.
    if (::IsWindow(m_viewWnd)) m_view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  }
  // Open to OnFilePrintPreview, which has the view fill it in before the window is made;
  // GetPageCount reads the page range from it afterwards.
  CPrintInfo m_info;

 private:
  CView* m_view;
  HWND m_viewWnd;
  HDC m_printer = nullptr;
  int m_dpi = 0, m_width = 0, m_height = 0;
  CRect m_area;
};

}  // namespace

void CView::OnFilePrintPreview() {
  auto pages = std::make_unique<ViewPages>(this);
  // A refusal ends the preview before a window exists, and the pages are freed on return.
  if (!OnPreparePrinting(&pages->m_info)) return;
  const CString title = m_pDocument ? m_pDocument->GetTitle() : CString("Print Preview");
  CPrintPreviewWnd::Show(this, std::move(pages), title);
}
