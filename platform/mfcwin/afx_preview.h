#pragma once
// Print preview, once for the platform: a top-level window (class
// CPrintPreviewWnd::kClassName) that shows the pages of a print job one at a
// time, scaled to fit, each drawn by the job itself through the drawing
// layer at the preview's resolution, with the buttons Print, Next Page,
// Previous Page and Close. The window text says "Page n of m".
//
// CView::OnFilePrintPreview (mapped to ID_FILE_PRINT_PREVIEW by the views
// that offer it) shows a view's OnPrint pages here: each is drawn with the printer's page mapped onto the
// preview page, the printer as the DC's attribute DC (m_hAttribDC), so a
// job that asks its device's resolution gets the printer's. The spreadsheet control's print preview uses it as well.
#include <memory>

#include "platform/mfcwin/afxwin.h"

class CPreviewPages {
 public:
  virtual ~CPreviewPages() = default;
  virtual int GetPageCount() = 0;
  // The paper, in thousandths of an inch (Letter unless said).
  virtual CSize GetPaperSize() { return CSize(8500, 11000); }
  // Page n (1-based) at dpi dots per inch, the paper's top left at the DC's
  // origin, on a white page.
  virtual void DrawPage(CDC* dc, int page, int dpi) = 0;
  // The Print button: prints every page as the job's own print command does.
  virtual void Print() = 0;
};

class CPrintPreviewWnd : public CWnd {
 public:
  static constexpr const char* kClassName = "ZevPrintPreview";
  static constexpr UINT kIdPrint = 0xE300, kIdNext = 0xE301, kIdPrevious = 0xE302, kIdClose = 0xE303;

  // Shown over owner's top-level window, for source (the window whose job
  // it is: the preview closes when that window goes, CloseFor). The window
  // deletes itself when it closes.
  static CPrintPreviewWnd* Show(CWnd* source, std::unique_ptr<CPreviewPages> pages, LPCTSTR title);
  static void CloseFor(HWND source);

  int GetCurrentPage() const { return m_page; }
  int GetPageCount() const { return m_pages ? m_pages->GetPageCount() : 0; }
  void SetCurrentPage(int page);
  // The page area inside the client area, where the paper is drawn.
  CRect PaperRect() const;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  CPrintPreviewWnd() = default;
  void updateTitle();
  std::unique_ptr<CPreviewPages> m_pages;
  CString m_title;
  HWND m_source = nullptr;
  int m_page = 1;
  CButton m_print, m_next, m_previous, m_close;
};
