#pragma once
// The portfolio window: its frame CPortfolioMDI and its view CPortfolioView,
// which shows the document's pages as the sheets of the spreadsheet control
// VCF132 (control id 2027) under a strip of summary figures.
//
// Live repaint: a quote marks its row waiting on the current page; the
// 300 ms timer (id 257) and the program's idle refresh paint the waiting
// rows from the top visible row to two below the bottom one, and stop
// after 75 ms of painting; the totals are recomputed once at the end of a
// pass, and only when a painted price changed.
#include <array>
#include <functional>
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "platform/ole/olectl.h"
#include "portfolio/pfdoc.h"
#include "portfolio/pfpage.h"

namespace portfolio {

// What the window needs of the program's main frame; none installed: the
// window works alone (the tool bar stays as it is, Price History says it
// is not there).
class FrameServices {
 public:
  virtual ~FrameServices() = default;
  virtual void setToolBar(unsigned resource) = 0;
  virtual void kickIdle() = 0;
  virtual void showDelayedQuotesNotice() = 0;
  // Opens the price-history sheet of a symbol of the price database;
  // false when it is not there.
  virtual bool openPriceHistory(const char* symbol) = 0;
};
FrameServices* frameServices();
FrameServices* setFrameServices(FrameServices* services);

// The view's timer and its budget.
constexpr UINT kRefreshTimer = 257;
constexpr UINT kRefreshPeriodMs = 300;
constexpr DWORD kRepaintBudgetMs = 75;
constexpr UINT kGridControlId = 2027;
constexpr UINT WM_PF_ROW_FORMAT = WM_USER + 1004;

// Colours of the window.
constexpr COLORREF kLightGreen = RGB(128, 255, 128);
constexpr COLORREF kLightYellow = RGB(255, 255, 208);

}  // namespace portfolio

inline bool TransactionMode(int mode) { return mode == ID_PF_VIEW_ACCOUNT_TRANS || mode == ID_PF_VIEW_POSITION_TRANS; }

class CPortfolioMDI : public CMDIChildWnd {
  DECLARE_DYNCREATE(CPortfolioMDI)
 protected:
  afx_msg void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  DECLARE_MESSAGE_MAP()
};

class CPortfolioView : public CView, public CPFRowPainter {
  DECLARE_DYNCREATE(CPortfolioView)
 public:
  CPortfolioView();
  ~CPortfolioView() override;

  CPortfolioDoc* GetDocument() const { return static_cast<CPortfolioDoc*>(m_pDocument); }
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  void OnDraw(CDC*) override {}

  // The spreadsheet control's class registered once per run from the system
  // folder; later calls answer at once.
  static bool RegisterGridControl();
  // A test's fresh registry has the class no more.
  static void ForgetGridRegistration();

  // ----- Grid layout and loading ----------------------------------------------
  int SetupGrid(CPFPage* page, int row);
  void FormatGridBorders();
  void FormatSpecialRow(int row, int kind);
  void FormatRows(CPFPage* page, int row, BOOL applyFont);
  int ColourTransactionRows();
  void StripeVisibleRows();
  void UpdateTitle();
  BOOL LoadPositions(LONG accountID, CPFPage* page, int* nextRow);
  void ReloadPositions(BOOL reload);
  void ReloadPagePositions(CPFPage* page);
  void LoadAccountTransactions(LONG accountID, CPFPage* page, int* nextRow, const char* symbol, BOOL check);
  void WriteTransactionRow(const CTransaction& t, int row);
  void ShowAccountTransactions();
  void ShowPositionTransactions(const char* symbol);
  int LoadSummaryPage();
  void RebuildSheet();
  void RefreshSheet();
  void ReloadCurrentMode(BOOL reload);
  BOOL IsSummaryPage() const;
  int ColumnOfType(int type) const;
  int TopVisibleRow();
  int BottomVisibleRow();
  int CountFilledRows();
  BOOL ActiveRowHasItem();
  BOOL PageHasRows();
  void ShowActiveRow(int row, int column) override;
  void SaveTopRow();
  void RestoreTopRow();

  // ----- Live repaint and totals ---------------------------------------------------
  void MarkRow(CPFObj* row);
  void MarkRowsForRepaint();
  void SetInitialPrice(CPFObj* row);
  BOOL RefreshDirtyRows(BOOL withTotals) override;
  BOOL PaintPositionRow(CPFObj* row, BOOL deferTotals);
  void PaintRow(CPFPage& page, CPFObj& row, BOOL deferTotals) override;
  void RecalcTotals();
  void OnRefreshTimer();

  // ----- Grid events ------------------------------------------------------------
  BOOL CheckSheetChange();
  BOOL CheckEditAllowed(BSTR* text, short* cancel);
  BOOL EndEditCheck(BSTR* text, short* cancel);
  BOOL Unfreeze();
  BOOL MarkModifiedFromGrid();
  BOOL RestripeVisibleRows();
  BOOL ShowContextMenu(short button, short shift, LONG x, LONG y);
  BOOL Ignore() { return TRUE; }
  BOOL IgnoreKey(short*, short) { return TRUE; }
  BOOL IgnoreMouse(short, short, LONG, LONG) { return TRUE; }

  // ----- Commands ------------------------------------------------------------------
  void OnViewMode(UINT id);
  void OnEnterPosition();
  void OnExitPosition();
  void OnCashTransaction(UINT id);
  void OnTransactionCommand(UINT id);
  void OnAddAccount();
  void OnCloseAccount();
  void OnAccountDialog(UINT id);
  void OnPortfolioDialog(UINT id);
  void OnDeletePortfolio();
  void OnPriceHistory();
  void OnCopy();
  void OnFont();
  void OnPrint(UINT id);
  void PreparePrint();
  void OnUpdateCommand(CCmdUI* ui);

  // The strip's texts: labels and values, first line left and right, then
  // the second line left and right.
  std::string StripLabel(int i) const;
  std::string StripValue(int i) const;
  std::string TitleText() const;
  CWnd& Grid() { return m_grid; }
  // The grid's text of a cell (the shown text), "" without a grid.
  std::string CellText(int row, int column);
  BOOL m_frozen = FALSE;
  int m_busy = 0;
  int m_currentSheet = 1;
  int m_defaultRowHeight = 160;
  int m_textHeight = 20, m_charWidth = 17;
  int m_gridTop = 0;
  // A painter of one row that a test slows down; called after each row.
  std::function<void(CPFObj&)> m_afterRowPainted;
  // How many rows the passes painted, and how often the totals ran.
  int m_rowsPainted = 0, m_totalsRuns = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
  afx_msg LRESULT OnRowFormatMessage(WPARAM row, LPARAM page);
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()

 private:
  // Dispatch calls on the grid; each does nothing without a grid window
  // and keeps a failed call from the caller.
  template <typename... A>
  void Call(DISPID id, const char* vts, A... args);
  template <typename... A>
  void PutIndexed(DISPID id, const char* vts, A... args);
  void PutLong(DISPID id, LONG v);
  void PutShort(DISPID id, short v);
  void PutBool(DISPID id, BOOL v);
  void PutText(DISPID id, const char* v);
  LONG GetLong(DISPID id);
  std::string GetText(DISPID id);
  void SetCellText(int row, int column, const char* text);
  void SetCellEntry(int row, int column, const char* text);
  void Select(int r1, int c1, int r2, int c2);
  void SetActiveCell(int row, int column);
  void GetActiveCell(LONG* row, LONG* column);
  void ClearGrid();
  void Fill(COLORREF colour);
  void ApplyFont(BOOL faceAndSize);
  int RowsPerWindow();
  void LayoutStrip();
  void SetStrip(int i, UINT label, const CString& value);
  CString PriceText(CPFObj& row, double price, bool live);
  CPFObj* ActivePositionRow();
  LONG ActiveTransactionID();
  CString ActiveSymbol(bool* valid);
  CPFPage* Page() const { return GetDocument() ? GetDocument()->m_pCurrentPage : nullptr; }
  void Kick();

  CWnd m_grid;
  CStatic m_background, m_title;
  std::array<CStatic, 4> m_labels, m_values;
  int m_rowsPerWindow = 0;
  BOOL m_rowsPerWindowValid = FALSE;
  std::array<int, 3> m_topRows{1, 1, 1};
  int m_leftMargin = 5;
  BOOL m_inTimer = FALSE;
  BOOL m_passChanged = FALSE;  // a painted price changed in this pass
  HBRUSH m_greyBrush = nullptr;
};

template <typename... A>
inline void CPortfolioView::Call(DISPID id, const char* vts, A... args) {
  if (!m_grid.m_hWnd) return;
  try {
    m_grid.InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(vts), args...);
  } catch (...) {
  }
}

template <typename... A>
inline void CPortfolioView::PutIndexed(DISPID id, const char* vts, A... args) {
  if (!m_grid.m_hWnd) return;
  try {
    m_grid.InvokeHelper(id, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(vts), args...);
  } catch (...) {
  }
}
