/*
 * Supplies the rows and columns of a portfolio page, which is itself a real-time security list. A
 * value that arrives for a row is stored in the row's field array, the row is flagged, and the
 * page passes the change on to the document. Rows queued for a repaint are handed later to the
 * document's view, through PaintDirtyRows. Columns come from two fixed tables, and the page's view
 * mode decides which set the shared column cursor walks. BuildColumns fills both sets and then
 * works out the default quote fields from the position columns, so it has to run before anything
 * walks the columns.
 */
#include "portfolio/pfpage.h"

#include <strings.h>

#include <algorithm>
#include <string>

#include "portfolio/pfdoc.h"
#include "calendar/pricerecord.h"
#include "secdb/list/securitylist.h"

namespace {

// A column template. The type code is how the view finds a column and decides what to write into
// it, so it has to agree with the cases in WriteTransactionRow.
struct ColumnRow {
  const char* name;
  const char* title;
  int type;
  const char* format;
  int align;
  signed char field;
};

constexpr int kLeft = 2;
constexpr int kRight = 4;

// The order is the grid's column order. Symbol has to stay second, because the view's
// CountFilledRows and FormatGridBorders use column 2 by number in positions mode.
const ColumnRow kPositionColumns[] = {
    {"P", "Position", 16, "", kLeft, 0},
    {"Symbol", "Security name", 1, "", kLeft, 7},
    {"Quantity", "Number of shares", 2, "#,##0.###", kRight, 0},
    {"Price", "Price per share", 4, "#,##0.###", kRight, 0},
    {"Current Price", "Current price", 3, "", kRight, 4},
    {"Cost Basis", "Total investment", 12, "", kRight, 0},
    {"Market Value", "Market value", 13, "", kRight, 0},
    {"P/L", "Unrealized Vedozu/Loss", 9, "", kRight, 0},
    {"P/L %", "% Unrealized Vedozu/Loss", 11, "", kRight, 0},
};

// Captions of header and totals rows are written into column 1. The view looks up type 8 for the
// totals figure, and without such a column the lookup would fall back to column 1, over the
// caption.
const ColumnRow kTransColumns[] = {
    {"Action", "Action", 20, "", kLeft, 0},
    {"Date", "Date", 18, "", kRight, 0},
    {"Time", "Time", 19, "", kRight, 0},
    {"Symbol", "Security name", 1, "", kLeft, 0},
    {"Quantity", "Number of shares", 2, "#,##0.###", kRight, 0},
    {"Price", "Price per share", 4, "#,##0.###", kRight, 0},
    {"Amount", "Amount", 13, "", kRight, 0},
    {"Comm", "Commission for this trade", 15, "#,##0.00", kRight, 0},
    {"Realized P/L", "Realized Vedozu/Loss", 8, "", kRight, 0},
};

}  // namespace

// ----- rows

CPFObj::CPFObj(const char* symbol, int rowNumber, CPFPage* page) : m_rowNumber(rowNumber), m_pPage(page) {
  SetSymbol(symbol);
}

CPFObj::~CPFObj() { delete[] m_pFields; }

// A nonzero result from the base class leaves the row untouched. Ids outside 1..59 are not stored,
// yet they still mark the row and notify the page.
int CPFObj::ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) {
  if (RTSec_Base::ReqSecCallback(requestId, status, field, valueType, value) == 0) {
    // The array is made with the first accepted value, so rows that never receive one, such as
    // headers, keep a null pointer.
    if (!m_pFields) m_pFields = new CPFField[kFieldCount];
    if (field >= 1 && field <= kFieldCount) m_pFields[field - 1].Set(valueType, value);
    if (m_pPage) m_pPage->NotifyRowChanged(this);
    m_dirty |= PF_DIRTY_VALUES | PF_DIRTY_FORMAT;
  }
  return 1;
}

void CPFObj::OnSecClosed() {
  RTSec_Base::OnSecClosed();
  m_dirty |= PF_DIRTY_CLOSED;
}

CPFField* CPFObj::GetField(int fieldId) const {
  if (!m_pFields || !m_pPage || fieldId < 1 || fieldId > kFieldCount) return nullptr;
  return &m_pFields[fieldId - 1];
}

BOOL CPFObj::HasValidSecType() const {
  const int t = m_item.SecType();
  return t >= 1 && t <= 8;
}

// ----- the page

CPFPage::CPFPage(CPortfolioDoc* doc, const char* name, char kind, LONG accountID, int index)
    : m_pDoc(doc), m_name(name), m_kind(kind), m_accountID(accountID), m_index(index) {}

CPFPage::~CPFPage() {
  // Requests are closed while the row objects they belong to still exist.
  CloseRowRequests();
  ClearRows();
  DeleteColumns(m_positionColumns);
  DeleteColumns(m_transColumns);
}

void CPFPage::OnSecListStop(void*) {}

// The new row takes the number after the last one: with 3 rows in the list it becomes row 4.
RTSec_Base* CPFPage::OnSecCreateNew() { return new CPFObj("", GetRowCount() + 1, this); }

void CPFPage::OnSecClosed(int index) {
  if (m_viewMode != ID_PF_VIEW_POSITIONS) return;
  if (CPFObj* row = RowAt(index)) {
    row->OnSecClosed();
    NotifyRowChanged(row);
  }
}

CPFObj* CPFPage::AddRow(int rowNumber, const char* symbol, int kind) {
  auto* row = new CPFObj(symbol, rowNumber, this);
  row->m_kind = kind;
  // Header, totals and separator rows carry captions or nothing instead of a ticker, so they are
  // flagged before they join the list.
  if (kind != PF_ROW_POSITION) row->SetFlags(row->GetFlags() | RTSec_Base::kExcluded);
  push_back(row);
  // The row has just been appended, so this range covers it alone.
  if (kind == PF_ROW_POSITION) SecRequest(GetRowCount() - 1, GetRowCount() - 1);
  return row;
}

int CPFPage::RequestRows() { return SecRequest(0, -1); }

void CPFPage::CloseRowRequests() {
  for (RTSec_Base* item : *this)
    if (item) item->CloseEvent();
}

void CPFPage::ClearRows() {
  // Both containers hold plain row pointers, so they are emptied before the list gives up its
  // rows.
  m_changedRows.clear();
  m_dirtyRows.ClearDirtyRows();
  Clear();
  for (AccRowInfo* a : m_accountRows) delete a;
  m_accountRows.clear();
}

CPFObj* CPFPage::RowAt(int index) const {
  if (index < 0 || index >= GetRowCount()) return nullptr;
  // The cast relies on the list holding nothing but CPFObj rows, which is what AddRow and
  // OnSecCreateNew put in.
  return static_cast<CPFObj*>((*this)[static_cast<size_t>(index)]);
}

BOOL CPFPage::ContainsRow(const CPFObj* row) const {
  // Compares addresses only and never reads through the pointer.
  return row && std::find(begin(), end(), static_cast<const RTSec_Base*>(row)) != end();
}

CPFObj* CPFPage::FindRowBySymbol(const char* symbol) const {
  if (!symbol) return nullptr;
  for (int i = 0; i < GetRowCount(); ++i) {
    CPFObj* row = RowAt(i);
    // The row's own symbol wins; the symbol of its lots is used when that is empty. Case is
    // ignored and the first match is returned.
    const CString s = row->GetSymbol().IsEmpty() ? row->m_item.Symbol() : row->GetSymbol();
    if (strcasecmp(s.GetString(), symbol) == 0) return row;
  }
  return nullptr;
}

void CPFPage::DeleteColumns(std::vector<CPFColInfo*>& list) {
  for (CPFColInfo* c : list) delete c;
  list.clear();
}

// Deletes the old column objects first, so pointers obtained earlier from FirstColumn or
// NextColumn are no longer valid afterwards.
void CPFPage::BuildColumns() {
  DeleteColumns(m_positionColumns);
  DeleteColumns(m_transColumns);
  const auto fill = [this](std::vector<CPFColInfo*>& list, const ColumnRow* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      auto* c = new CPFColInfo;
      c->m_name = rows[i].name;
      c->m_title = rows[i].title;
      c->m_format = rows[i].format;
      c->m_align = rows[i].align;
      c->m_column = static_cast<int>(i) + 1;
      c->m_valueType = rows[i].type;
      c->m_visible = TRUE;
      c->m_editable = FALSE;  // no column is editable, on the Summary page least of all
      // Type 16 gets a fixed width, while -1 makes SetupGrid fit the column to its contents.
      c->m_width = rows[i].type == 16 ? 512 : rows[i].type == 14 ? 1024 : -1;
      if (rows[i].type == 14) c->m_name = "R";
      c->m_fieldId = rows[i].field;
      list.push_back(c);
    }
  };
  fill(m_positionColumns, kPositionColumns, std::size(kPositionColumns));
  fill(m_transColumns, kTransColumns, std::size(kTransColumns));
  BuildFieldList();
}

void CPFPage::BuildFieldList() {
  // Field ids travel as character codes in a C string, so an id of 0 would end the list early. The
  // position table adds ids 7 and 4; 4 is already present, so the result is 4, 1, 58, 3, 8, 7.
  std::string fields = {4, 1, 58, 3, 8};
  for (const CPFColInfo* c : m_positionColumns) {
    const int id = c->m_fieldId;
    if (c->m_visible && id >= 1 && id <= 249 && fields.find(static_cast<char>(id)) == std::string::npos)
      fields.push_back(static_cast<char>(id));
  }
  SetDefaultFields(fields.c_str());
}

const std::vector<CPFColInfo*>& CPFPage::ModeColumns() const {
  return m_viewMode == ID_PF_VIEW_ACCOUNT_TRANS || m_viewMode == ID_PF_VIEW_POSITION_TRANS ? m_transColumns
                                                                                         : m_positionColumns;
}

// Starts a walk that NextColumn continues. The cursor belongs to the page, so a second walk begun
// inside the first one would disturb it.
CPFColInfo* CPFPage::FirstColumn() {
  m_columnCursor = 0;
  const auto& list = ModeColumns();
  return list.empty() ? nullptr : list[0];
}

CPFColInfo* CPFPage::NextColumn() {
  const auto& list = ModeColumns();
  if (m_columnCursor + 1 >= list.size()) {
    // Parked past the end, so that further calls keep returning null.
    m_columnCursor = list.size();
    return nullptr;
  }
  return list[++m_columnCursor];
}

void CPFPage::NotifyRowChanged(CPFObj* row) {
  if (m_pDoc) m_pDoc->OnRowChanged(this, row);
}

void CPFPage::RemoveMapping(CPFObj* row) { m_changedRows.erase(row); }

void CPFPage::MarkAllRows() {
  for (int i = 0; i < GetRowCount(); ++i) {
    CPFObj* row = RowAt(i);
    row->m_dirty |= PF_DIRTY_CLOSED | PF_DIRTY_VALUES | PF_DIRTY_FORMAT;
    MarkRowDirty(row);
  }
}

void CPFPage::ClearDirtyRows() { m_dirtyRows.ClearDirtyRows(); }

// Searches by grid row number, not by list position; index is written only when a row is found.
CPFObj* CPFPage::FindByRow(int rowNumber, int* index) const {
  for (int i = 0; i < GetRowCount(); ++i) {
    CPFObj* row = RowAt(i);
    if (row->m_rowNumber == rowNumber) {
      if (index) *index = i;
      return row;
    }
  }
  return nullptr;
}

int CPFPage::UnmarkRow(CPFObj* row) {
  if (!row) return 0;
  m_dirtyRows.UnmarkRow(row, row->m_rowNumber);
  return row->m_rowNumber;
}

void CPFPage::MarkRowDirty(CPFObj* row) {
  if (row) m_dirtyRows.MarkRowDirty(row, row->m_rowNumber);
}

PFRowPrice CPFObj::RowPrice(bool loading) { return RowPrice(appSecurityList, loading); }

// Tries the live quote, then the price database, then the lots' average. Unless loading, a row
// without a valid security type goes straight to the average.
PFRowPrice CPFObj::RowPrice(SecurityList* prices, bool loading) {
  PFRowPrice r;
  const bool typed = loading || HasValidSecType();
  // Starts as a failure, so a quote counts as live only when GetSecFloat reports 0.
  int32_t status = -1;
  const float live = typed ? GetSecFloat(4, &status) : 0.0f;
  if (typed && status == 0) {
    r.price = live;
    r.source = PFPriceSource::Live;
  } else if (typed && m_kind == PF_ROW_POSITION && prices) {
    if (!prices->isLoaded()) prices->readIndex(nullptr);
    CString symbol = GetSymbol();
    if (symbol.IsEmpty()) symbol = m_item.Symbol();
    const int32_t at = symbol.IsEmpty() ? -1 : prices->indexOfSymbol(symbol, 0);
    if (at >= 0 && prices->lastPrice(at) != MISSING_VALUE_FLOAT) {
      r.price = prices->lastPrice(at);
      r.source = PFPriceSource::Database;
    }
  }
  if (r.source == PFPriceSource::Average) r.price = m_item.AveragePrice();
  if (loading) m_item.m_lastPrice = r.price;
  return r;
}

void CPFPage::PaintDirtyRows() {
  CPFRowPainter* view = m_pDoc ? m_pDoc->m_pView : nullptr;
  // Without a view the rows simply stay queued.
  if (!view) return;
  m_dirtyRows.ForEachQueued([&](CPFObj* row) { view->PaintRow(*this, *row, FALSE); });
}
