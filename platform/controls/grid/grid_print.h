#pragma once
// Drawing the spreadsheet's cells at any resolution (the control's window at
// 96 dpi, a printer page, a preview page), and print jobs of a range of
// cells cut into pages.
#include <map>
#include <string>

#include "platform/controls/grid/cellstore.h"
#include "platform/ole/variant.h"  // HRESULT, E_FAIL
#include "platform/wincore/gdi.h"

namespace vcf {

// Cells, headings and tabs on a DC whose device has `dpi` dots per inch:
// fonts are sized for it, rectangles are the caller's (device pixels).
class CellPainter {
 public:
  CellPainter(HDC dc, int dpi) : dc_(dc), dpi_(dpi) {}
  ~CellPainter();
  CellPainter(const CellPainter&) = delete;
  CellPainter& operator=(const CellPainter&) = delete;

  // Fill, text (clipped to the cell) and, with lines, the right and bottom
  // grid lines. hideText: the in-cell editor stands over it.
  void cell(const Book& book, int row, int column, const RECT& r, bool lines, bool hideText = false);
  void heading(const RECT& r, const std::string& text);
  void tab(const RECT& r, const std::string& name, bool current);
  void activeFrame(const RECT& r);
  void text(const RECT& r, const std::string& s, unsigned format, const Format& f);
  // The width of a cell's shown text in pixels of this device.
  int textWidth(const Book& book, int row, int column);
  int scaled(int pixelsAt96) const { return pixelsAt96 * dpi_ / 96; }

 private:
  HFONT font(const Format& f);
  HFONT remember(const Format& f, HFONT h) {
    lastFace_ = f.font;
    lastSize_ = f.size;
    lastBold_ = f.bold;
    lastItalic_ = f.italic;
    return lastFont_ = h;
  }
  HBRUSH brush(COLORREF colour);
  HDC dc_;
  int dpi_;
  std::map<std::string, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
  // The font last asked for.
  HFONT lastFont_ = nullptr;
  std::string lastFace_;
  int lastSize_ = 0;
  bool lastBold_ = false, lastItalic_ = false;
};

// What a print job prints: a range of cells of the book's current sheet,
// with the header and footer codes ("&L", "&C", "&R", "&D", "&T", "&&").
struct PrintJob {
  const Book* book = nullptr;
  Box area{1, 1, 1, 1};
  std::string header, footer, title;
  bool gridLines = false;
  bool headings = false;
};

// The pages of a job on Letter paper, half-inch margins: columns that fit
// across a page, rows that fit down it; across first, then down.
struct PageCut {
  Box cells;
};
std::vector<PageCut> cutPages(const PrintJob& job);
// One page at dpi, the paper's top left at (0, 0) of the DC.
void drawPage(HDC dc, int dpi, const PrintJob& job, const PageCut& page, int number, int count);
// A header or footer with its codes resolved: the left, centre, right parts.
struct Parts {
  std::string left, centre, right;
};
Parts headerParts(const std::string& codes);

// Printing: the print dialog through the modal hook when asked (its
// CPrintInfo names the printer and output file; the default printer when
// none is named). S_OK also when the user cancels; E_FAIL when the printer does
// not open or the job fails.
HRESULT printJob(HWND owner, const PrintJob& job, bool dialog);
// The platform's preview window over the job's pages.
void previewJob(HWND owner, const PrintJob& job);

}  // namespace vcf
