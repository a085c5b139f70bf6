#pragma once
// Static splitter windows: a grid of panes (views, or other splitters)
// with bars between them that the user drags. Each row and column has an
// ideal and a minimum size; the last one takes what is left, and a pane
// smaller than its minimum is closed to nothing.
#include <vector>

#include "platform/mfcwin/afx_frame.h"

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
 public:
  CSplitterWnd() = default;

  virtual BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                            UINT id = AFX_IDW_PANE_FIRST);
  // A view of the class in the pane, of that initial size.
  virtual BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initial, CCreateContext* context);
  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }
  BOOL IsChildPane(CWnd* wnd, int* row, int* col);
  void GetRowInfo(int row, int& current, int& minimum) const;
  void SetRowInfo(int row, int ideal, int minimum);
  void GetColumnInfo(int col, int& current, int& minimum) const;
  void SetColumnInfo(int col, int ideal, int minimum);
  virtual void RecalcLayout();
  // The pane that is the frame's active view (or the first view pane).
  CWnd* GetActivePane(int* row = nullptr, int* col = nullptr);
  void SetActivePane(int row, int col, CWnd* wnd = nullptr);

  int m_cxSplitter = 7;  // the bars' thickness
  int m_cySplitter = 7;

 protected:
  struct Info {
    int ideal = 0;
    int minimum = 0;
    int current = 0;
  };
  std::vector<Info> m_rows, m_cols;
  int m_nRows = 0, m_nCols = 0;
  // The bar being dragged: row bar (true) or column bar, and its index.
  int m_dragBar = -1;
  bool m_dragRow = false;
  int m_dragOffset = 0;
  // Which bar is under a point, -1 for none.
  int HitBar(CPoint p, bool& row) const;
  void Layout(std::vector<Info>& infos, int total, int bar);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCancelMode();
  DECLARE_MESSAGE_MAP()
};

// The first descendant with that id (a child with the same id as its
// parent inside it wins), with a permanent object only if asked.
CWnd* AfxGetDescendantWindow(HWND parent, int id, BOOL onlyPermanent);
