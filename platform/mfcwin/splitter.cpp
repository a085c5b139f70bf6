// Static splitter windows.
#include <algorithm>

#include "platform/mfcwin/afxwin.h"

// Divides a window into a fixed grid of panes with draggable bars between them. CreateStatic sets
// the grid size and must come before CreateView, which checks its row and column against it. Row
// heights and column widths are kept as an ideal, a minimum and a current size; Layout turns the
// first two into the third, and RecalcLayout moves the panes to match. Painting, hit testing and
// dragging read the current sizes, and a drag changes just an ideal and lays out again.
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CWnd* AfxGetDescendantWindow(HWND parent, int id, BOOL onlyPermanent) {
  // A match nested inside the direct child wins over the child itself. With onlyPermanent set, a
  // handle that has no permanent CWnd is passed over and the search goes on below.
  if (HWND child = ::GetDlgItem(parent, id)) {
    if (::GetTopWindow(child))
      if (CWnd* inner = AfxGetDescendantWindow(child, id, onlyPermanent)) return inner;
    CWnd* w = onlyPermanent ? CWnd::FromHandlePermanent(child) : CWnd::FromHandle(child);
    if (w) return w;
  }
  for (HWND c = ::GetTopWindow(parent); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (::GetTopWindow(c))
      if (CWnd* w = AfxGetDescendantWindow(c, id, onlyPermanent)) return w;
  return nullptr;
}

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
  // Pane ids encode the position as row * 16 + column, as IsChildPane decodes them, so a 17th
  // column would take the ids of the next row.
  if (!parent || rows < 1 || cols < 1 || rows > 16 || cols > 16) return FALSE;
  m_nRows = rows;
  m_nCols = cols;
  m_rows.assign(static_cast<size_t>(rows), Info{});
  m_cols.assign(static_cast<size_t>(cols), Info{});
  AfxRegisterFrameworkClasses();
  CRect r(0, 0, 0, 0);
  if (parent->m_hWnd) parent->GetClientRect(&r);
  return CWnd::CreateEx(0, AfxControlBar, nullptr, style | WS_CHILD | WS_CLIPCHILDREN, r, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initial, CCreateContext* context) {
  if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || !viewClass) return FALSE;
  CObject* obj = viewClass->CreateObject();
  auto* view = dynamic_cast<CWnd*>(obj);
  if (!view) {
    delete obj;
    return FALSE;
  }
  // The sizes belong to the whole row and column, so the pane created last in a row sets that
  // row's ideal height.
  m_rows[static_cast<size_t>(row)].ideal = initial.cy;
  m_cols[static_cast<size_t>(col)].ideal = initial.cx;
  CCreateContext ctx;
  if (context) ctx = *context;
  ctx.m_pNewViewClass = viewClass;
  // A view deletes itself when its window goes, failure included.
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW & ~WS_BORDER, CRect(0, 0, initial.cx, initial.cy), this,
                    static_cast<UINT>(IdFromRowCol(row, col)), &ctx))
    return FALSE;
  return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return nullptr;
  return CWnd::FromHandle(::GetDlgItem(m_hWnd, IdFromRowCol(row, col)));
}

BOOL CSplitterWnd::IsChildPane(CWnd* wnd, int* row, int* col) {
  if (!wnd || ::GetParent(wnd->m_hWnd) != m_hWnd) return FALSE;
  const int id = wnd->GetDlgCtrlID() - static_cast<int>(AFX_IDW_PANE_FIRST);
  // An offset of 18 means row 1, column 2; ids outside the grid are rejected, so other children of
  // the splitter are not taken for panes.
  if (id < 0 || id / 16 >= m_nRows || id % 16 >= m_nCols) return FALSE;
  if (row) *row = id / 16;
  if (col) *col = id % 16;
  return TRUE;
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const {
  if (row < 0 || row >= m_nRows) {
    current = minimum = 0;
    return;
  }
  current = m_rows[static_cast<size_t>(row)].current;
  minimum = m_rows[static_cast<size_t>(row)].minimum;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
  if (row < 0 || row >= m_nRows) return;
  // Stored only; the panes move at the next RecalcLayout.
  m_rows[static_cast<size_t>(row)].ideal = std::max(0, ideal);
  m_rows[static_cast<size_t>(row)].minimum = std::max(0, minimum);
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& minimum) const {
  if (col < 0 || col >= m_nCols) {
    current = minimum = 0;
    return;
  }
  current = m_cols[static_cast<size_t>(col)].current;
  minimum = m_cols[static_cast<size_t>(col)].minimum;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum) {
  if (col < 0 || col >= m_nCols) return;
  m_cols[static_cast<size_t>(col)].ideal = std::max(0, ideal);
  m_cols[static_cast<size_t>(col)].minimum = std::max(0, minimum);
}

// The last pane takes what is left, so its ideal and minimum are not used. With total 300, bar 7
// and an ideal of 100, two panes get 100 and 193; with a minimum of 120 the first closes and they
// get 0 and 293.
void CSplitterWnd::Layout(std::vector<Info>& infos, int total, int bar) {
  int left = total;
  for (size_t i = 0; i < infos.size(); ++i) {
    Info& in = infos[i];
    if (i + 1 == infos.size()) {
      in.current = std::max(0, left);
      break;
    }
    int size = std::min(in.ideal, std::max(0, left - bar));
    if (size < in.minimum) size = 0;  // too small to be of use: closed
    in.current = size;
    left -= size + bar;
  }
}

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  Layout(m_rows, r.Height(), m_cySplitter);
  Layout(m_cols, r.Width(), m_cxSplitter);
  int y = 0;
  for (int row = 0; row < m_nRows; ++row) {
    int x = 0;
    const int h = m_rows[static_cast<size_t>(row)].current;
    for (int col = 0; col < m_nCols; ++col) {
      const int w = m_cols[static_cast<size_t>(col)].current;
      if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col)))
        ::SetWindowPos(pane, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
      // A closed pane still has its bar after it, so it can be dragged open again.
      x += w + m_cxSplitter;
    }
    y += h + m_cySplitter;
  }
  Invalidate();
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* col) {
  CFrameWnd* frame = GetParentFrame();
  CWnd* view = frame ? frame->GetActiveView() : nullptr;
  if (view && IsChildPane(view, row, col)) return view;
  return nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* wnd) {
  CWnd* pane = wnd ? wnd : GetPane(row, col);
  CFrameWnd* frame = GetParentFrame();
  if (auto* view = dynamic_cast<CView*>(pane); view && frame)
    frame->SetActiveView(view);
  else if (pane)
    pane->SetFocus();
}

int CSplitterWnd::HitBar(CPoint p, bool& row) const {
  int y = 0;
  // Bar i follows pane i, hence none after the last. Rows are tried first, so a row bar wins where
  // two bars cross.
  for (int i = 0; i + 1 < m_nRows; ++i) {
    y += m_rows[static_cast<size_t>(i)].current;
    if (p.y >= y && p.y < y + m_cySplitter) {
      row = true;
      return i;
    }
    y += m_cySplitter;
  }
  int x = 0;
  for (int i = 0; i + 1 < m_nCols; ++i) {
    x += m_cols[static_cast<size_t>(i)].current;
    if (p.x >= x && p.x < x + m_cxSplitter) {
      row = false;
      return i;
    }
    x += m_cxSplitter;
  }
  return -1;
}

void CSplitterWnd::OnSize(UINT type, int, int) {
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // WS_CLIPCHILDREN from CreateStatic keeps this fill off the panes.
  dc.FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  // A raised edge along each bar.
  int y = 0;
  for (int i = 0; i + 1 < m_nRows; ++i) {
    y += m_rows[static_cast<size_t>(i)].current;
    dc.Draw3dRect(0, y, r.Width(), m_cySplitter, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    y += m_cySplitter;
  }
  int x = 0;
  for (int i = 0; i + 1 < m_nCols; ++i) {
    x += m_cols[static_cast<size_t>(i)].current;
    dc.Draw3dRect(x, 0, m_cxSplitter, r.Height(), ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    x += m_cxSplitter;
  }
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  bool row = false;
  const int bar = HitBar(point, row);
  if (bar < 0) return;
  m_dragBar = bar;
  m_dragRow = row;
  // Where in the bar it was taken.
  int start = 0;
  const auto& infos = row ? m_rows : m_cols;
  for (int i = 0; i <= bar; ++i) start += infos[static_cast<size_t>(i)].current + (i < bar ? (row ? m_cySplitter : m_cxSplitter) : 0);
  // Keeping the grab point stops the bar from jumping to the mouse: with the bar at 100 and a
  // press at 103 the offset is 3, and moving to 153 puts the bar at 150.
  m_dragOffset = (row ? point.y : point.x) - start;
  SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
  if (m_dragBar < 0) return;
  auto& infos = m_dragRow ? m_rows : m_cols;
  const int bar = m_dragRow ? m_cySplitter : m_cxSplitter;
  int before = 0;
  for (int i = 0; i < m_dragBar; ++i) before += infos[static_cast<size_t>(i)].current + bar;
  const int at = (m_dragRow ? point.y : point.x) - m_dragOffset;
  // Layout still caps this ideal and closes the pane when it falls below the minimum.
  infos[static_cast<size_t>(m_dragBar)].ideal = std::max(0, at - before);
  RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT flags, CPoint point) {
  if (m_dragBar < 0) return;
  // The final position must be applied while m_dragBar is still set, or OnMouseMove would return
  // at once.
  OnMouseMove(flags, point);
  m_dragBar = -1;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CSplitterWnd::OnCancelMode() {
  // The drag ends where the last move left it; the old size is not brought back.
  m_dragBar = -1;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  Default();
}
