#pragma once
// A page of a portfolio (the Summary page or one account) and its rows.
// Each row is a live security of the page's real-time list; its values come
// field by field from the server. Rows waiting for a repaint sit in the one
// repaint queue that the quote lists use too.
#include <cstdint>
#include <set>
#include <vector>

#include "platform/mfc/afx.h"
#include "portfolio/pfitem.h"
#include "realtime/rowqueue.h"
#include "rt/rtseclist.h"
#include "rt/rtsecurity.h"

class CPortfolioDoc;
class CPFPage;
class SecurityList;

// The view modes of a page (command ids).
constexpr int ID_PF_VIEW_POSITIONS = 32961;
constexpr int ID_PF_VIEW_ACCOUNT_TRANS = 32962;
constexpr int ID_PF_VIEW_POSITION_TRANS = 32963;

// One column of a page.
class CPFColInfo : public CObject {
 public:
  CString m_name;    // the heading
  CString m_title;   // the long description
  CString m_format;  // number format
  int m_align = 2;   // 2 left, 4 right
  int m_column = 0;  // 1-based column of the grid
  int m_valueType = 0;
  BOOL m_visible = TRUE;
  BOOL m_editable = FALSE;
  int m_width = -1;       // -1 automatic
  signed char m_fieldId = 0;  // the quote field the column needs; none when not positive
};

// The grid rows of an account's header and totals on the Summary page.
class AccRowInfo : public CObject {
 public:
  LONG m_accountID = 0;
  int m_headerRow = 0;
  int m_totalsRow = 0;
};

// Row kinds.
constexpr int PF_ROW_POSITION = 0;
constexpr int PF_ROW_ACCOUNT_HEADER = -1;
constexpr int PF_ROW_ACCOUNT_TOTALS = -2;
constexpr int PF_ROW_SEPARATOR = -3;

// Dirty flags of a row.
constexpr uint8_t PF_DIRTY_CLOSED = 1;
constexpr uint8_t PF_DIRTY_VALUES = 2;
constexpr uint8_t PF_DIRTY_FORMAT = 4;

// Where a row's price comes from: the live quote, the price database's last
// close, or the average price of its lots.
enum class PFPriceSource { Live, Database, Average };
struct PFRowPrice {
  double price = 0;
  PFPriceSource source = PFPriceSource::Average;
  // Painting counts a price as there only when it is live or above 0.
  bool Available() const { return source == PFPriceSource::Live || price > 0; }
};

class CPFObj : public CObject, public RTSec_Base {
 public:
  static constexpr int kFieldCount = 59;

  CPFObj(const char* symbol, int rowNumber, CPFPage* page);
  ~CPFObj() override;

  int ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) override;
  void OnSecClosed() override;

  // The field of a quote field id (1..59) once values came; else null.
  CPFField* GetField(int fieldId) const;
  // Whether the first lot's SecType lies in 1..8.
  BOOL HasValidSecType() const;
  // The row's price for painting; the price database's list (the
  // program's, read when not yet read) stands in for a missing quote, the
  // lots' average for both. When loading, the security type is not asked
  // for and the price is kept as the last one shown.
  PFRowPrice RowPrice(bool loading = false);
  PFRowPrice RowPrice(SecurityList* prices, bool loading);

  int m_rowNumber;
  CPFPage* m_pPage;
  int m_kind = PF_ROW_POSITION;
  LONG m_accountID = 0;
  CPFItem m_item;
  CPFField* m_pFields = nullptr;
  uint8_t m_dirty = 0;
  BOOL m_firstPaint = TRUE;
};

// What paints a page's rows: the portfolio window's view.
class CPFRowPainter {
 public:
  virtual ~CPFRowPainter() = default;
  virtual void PaintRow(CPFPage& page, CPFObj& row, BOOL deferTotals) = 0;
  // Places the active cell near a row (-1: where the window shows it).
  virtual void ShowActiveRow(int, int) {}
  // A budgeted pass over the waiting rows; TRUE when the budget ran out.
  virtual BOOL RefreshDirtyRows(BOOL) { return FALSE; }
};

class CPFPage : public CObject, public RTSecList {
 public:
  CPFPage(CPortfolioDoc* doc, const char* name, char kind, LONG accountID, int index);
  ~CPFPage() override;

  void OnSecListStop(void* data) override;
  RTSec_Base* OnSecCreateNew() override;
  void OnSecClosed(int index) override;

  CPFObj* AddRow(int rowNumber, const char* symbol, int kind);
  int RequestRows();
  void CloseRowRequests();
  void ClearRows();
  int GetRowCount() const { return static_cast<int>(size()); }
  CPFObj* RowAt(int index) const;
  BOOL ContainsRow(const CPFObj* row) const;
  CPFObj* FindRowBySymbol(const char* symbol) const;
  void BuildColumns();
  void BuildFieldList();
  CPFColInfo* FirstColumn();
  CPFColInfo* NextColumn();
  void NotifyRowChanged(CPFObj* row);
  // Has the document's view paint every row waiting for a repaint, in row
  // order, totals at once.
  void PaintDirtyRows();

  // Rows waiting for a repaint, and rows changed while the page was hidden.
  void RemoveMapping(CPFObj* row);
  void MarkAllRows();
  void ClearDirtyRows();
  CPFObj* FindByRow(int rowNumber, int* index = nullptr) const;
  int UnmarkRow(CPFObj* row);
  void MarkRowDirty(CPFObj* row);
  // The first waiting row's position (1-based, 0 when none), then each next.
  int GetFirstDirtyRow() const { return m_dirtyRows.GetFirstQueuedRow(); }
  CPFObj* GetNextDirtyRow(int& position) const { return m_dirtyRows.GetNextQueuedRow(position); }
  size_t DirtyRowCount() const { return m_dirtyRows.QueuedCount(); }
  size_t LowestDirtyIndex() const { return m_dirtyRows.LowestQueuedIndex(); }

  std::set<CPFObj*> m_changedRows;
  std::vector<CPFColInfo*> m_positionColumns;
  std::vector<CPFColInfo*> m_transColumns;
  std::vector<int32_t> m_transIdByRow;
  double m_realized = 0;
  double m_realizedAll = 0;
  std::vector<AccRowInfo*> m_accountRows;
  CString m_positionSymbol;
  CPortfolioDoc* m_pDoc;
  CString m_name;
  char m_kind;
  LONG m_accountID;
  int m_index;
  BOOL m_refreshNeeded = FALSE;
  BOOL m_firstShow = TRUE;
  int m_viewMode = ID_PF_VIEW_POSITIONS;

 private:
  const std::vector<CPFColInfo*>& ModeColumns() const;
  static void DeleteColumns(std::vector<CPFColInfo*>& list);
  realtime::CRowRepaintQueue<CPFObj> m_dirtyRows;
  size_t m_columnCursor = 0;
};
