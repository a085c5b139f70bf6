/*
 * Lets the user choose, order and format the columns of a watch page in a dialog with two list
 * boxes, available and displayed. Reset copies the current page's columns into m_columns, which
 * owns the copies; the list entries only point to them. The buttons move entries between the boxes
 * and set m_shown, while the order of the displayed box becomes m_position only in OnOK. The
 * page's own columns are not written here.
 */
#include "realtime/watchcolumns.h"

#include <algorithm>

#include "realtime/watchdoc.h"
#include "realtime/watchpage.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/printing/column_info.h"

using namespace realtime;

namespace {

constexpr uint16_t kRankColumnId = 45;

// Alignment codes against the drop-down's entries "Left", "Center", "Right".
int alignmentIndex(int32_t alignment) { return alignment == 3 ? 1 : alignment == 4 ? 2 : 0; }
// The reverse of alignmentIndex; an index without a match, such as -1 for no selection, gives 2,
// which is Left.
int32_t alignmentOfIndex(int index) { return index == 1 ? 3 : index == 2 ? 4 : 2; }

}  // namespace

CWatchColInfoDlg::CWatchColInfoDlg(CWatchDoc* document, CWnd* parent)
    : CDialog(kIddSetColumns, parent), m_doc(document) {}

CWatchColInfoDlg::~CWatchColInfoDlg() { DeleteColumns(); }

void CWatchColInfoDlg::DeleteColumns() {
  // The list boxes still hold pointers to the deleted columns afterwards, so Reset must empty both
  // boxes before anything looks up an entry.
  for (CColumnInfo* c : m_columns) delete c;
  m_columns.clear();
}

BOOL CWatchColInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_available.SubclassDlgItem(kIdcAvailableColumns, this);
  m_displayed.SubclassDlgItem(kIdcDisplayedColumns, this);
  m_alignment.SubclassDlgItem(kIdcColumnAlignment, this);
  m_precision.SubclassDlgItem(kIdcColumnPrecision, this);
  for (const char* a : {"Left", "Center", "Right"}) m_alignment.AddString(a);
  for (const char* p : {"3 Decimals", "4 Decimals"}) m_precision.AddString(p);
  Reset();
  UpdateOk();
  // FALSE keeps the focus that Choose may have set during Reset; TRUE would let the dialog move it
  // to its first control.
  return FALSE;
}

CColumnInfo* CWatchColInfoDlg::ColumnAt(const CListBox& list, int index) const {
  // Handlers pass GetCurSel straight in, so -1 for no selection must come out as null.
  if (index < 0 || index >= list.GetCount()) return nullptr;
  return static_cast<CColumnInfo*>(list.GetItemDataPtr(index));
}

void CWatchColInfoDlg::Append(CListBox& list, CColumnInfo* column) {
  // The pointer goes to the index AddString returns, since a sorted list box need not put the
  // entry last.
  const int at = list.AddString(column->m_name);
  list.SetItemDataPtr(at, column);
}

void CWatchColInfoDlg::Reset() {
  DeleteColumns();
  CWatchPage* page = m_doc ? m_doc->GetCurrentPage() : nullptr;
  if (page) {
    for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
      auto* column = new CColumnInfo(*static_cast<CColumnInfo*>(page->m_columns.GetNext(pos)));
      // Only the dialog's copy is renamed; the page's column keeps its own name.
      if (page->IsRankedPage() && column->m_id == kRankColumnId) {
        column->m_name = "Rank";
        column->m_description = "Ranking of security in group";
      }
      m_columns.push_back(column);
    }
  }
  m_available.ResetContent();
  m_displayed.ResetContent();
  for (CColumnInfo* c : m_columns)
    if (!c->m_shown) Append(m_available, c);
  // Shown columns by position: a position beyond the list so far appends.
  int32_t highest = 0;
  for (CColumnInfo* c : m_columns)
    if (c->m_shown) highest = std::max(highest, c->m_position);
  for (int32_t p = 1; p <= highest; ++p) {
    for (CColumnInfo* c : m_columns) {
      if (!c->m_shown || c->m_position != p) continue;
      // Positions count from 1, list entries from 0. With positions 1, 2 and 5 the last one gets
      // min(4, 2) = 2 and closes the gap. Of two columns that share a position, the later one
      // lands in front of the earlier.
      const int index = std::min(p - 1, m_displayed.GetCount());
      const int at = m_displayed.InsertString(index, c->m_name);
      m_displayed.SetItemDataPtr(at, c);
    }
  }
  // Shown columns without a position still show, last.
  for (CColumnInfo* c : m_columns)
    if (c->m_shown && c->m_position < 1) Append(m_displayed, c);
  if (m_available.GetCount() > 0)
    Choose(m_available, 0, false);
  else if (m_displayed.GetCount() > 0)
    Choose(m_displayed, 0, true);
}

void CWatchColInfoDlg::ShowColumn(const CColumnInfo* column, bool displayed) {
  SetDlgItemText(kIdcColumnDescription, column ? column->m_description : CString());
  m_alignment.SetCurSel(displayed && column ? alignmentIndex(column->m_alignment) : 0);
  const bool selectable = column && column->m_precisionSelectable;
  m_precision.EnableWindow(selectable);
  // A format other than "0.000" shows as 4 decimals. For a column without a choice the box is
  // disabled and keeps its last entry.
  if (selectable) m_precision.SetCurSel(column->m_format != "0.000" ? 1 : 0);
}

void CWatchColInfoDlg::Choose(CListBox& list, int index, bool displayed) {
  // Selecting from code sends no selection message, so the details must be refreshed here by
  // ShowColumn.
  list.SetCurSel(index);
  GotoDlgCtrl(&list);
  ShowColumn(ColumnAt(list, index), displayed);
}

void CWatchColInfoDlg::UpdateOk() {
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_displayed.GetCount() > 0);
}

void CWatchColInfoDlg::OnAdd() {
  const int sel = m_available.GetCurSel();
  CColumnInfo* column = ColumnAt(m_available, sel);
  if (!column) return;
  column->m_shown = 1;
  Append(m_displayed, column);
  m_available.DeleteString(static_cast<UINT>(sel));
  // The entry after the moved one slides into its index and is chosen next; if the last of five
  // (index 4) went, min(4, 3) picks the new last one. Once the box is empty the focus goes to the
  // other box.
  if (m_available.GetCount() == 0)
    Choose(m_displayed, m_displayed.GetCount() - 1, true);
  else
    Choose(m_available, std::min(sel, m_available.GetCount() - 1), false);
  UpdateOk();
}

void CWatchColInfoDlg::OnAddAll() {
  // Entry 0 is taken each time because every deletion moves the rest up.
  while (m_available.GetCount() > 0) {
    CColumnInfo* column = ColumnAt(m_available, 0);
    column->m_shown = 1;
    Append(m_displayed, column);
    m_available.DeleteString(0);
  }
  UpdateOk();
}

void CWatchColInfoDlg::OnRemove() {
  const int sel = m_displayed.GetCurSel();
  CColumnInfo* column = ColumnAt(m_displayed, sel);
  if (!column) return;
  if (column->m_id == kSymbolColumnId) {
    MsgBoxCaptionId(0, nullptr, appTitleId, "%s", kSymbolColumnStays);
    return;
  }
  column->m_shown = 0;
  Append(m_available, column);
  m_displayed.DeleteString(static_cast<UINT>(sel));
  if (m_displayed.GetCount() > 0)
    Choose(m_displayed, std::min(sel, m_displayed.GetCount() - 1), true);
  else
    Choose(m_available, m_available.GetCount() - 1, false);
  UpdateOk();
}

void CWatchColInfoDlg::OnRemoveAll() {
  std::vector<CColumnInfo*> keep;
  // Nothing is deleted while the loop runs, as that would shift the indexes. The box is emptied
  // afterwards and the symbol column put back, so that it stays displayed.
  for (int i = 0; i < m_displayed.GetCount(); ++i) {
    CColumnInfo* column = ColumnAt(m_displayed, i);
    if (column->m_id == kSymbolColumnId) {
      keep.push_back(column);
      continue;
    }
    column->m_shown = 0;
    Append(m_available, column);
  }
  m_displayed.ResetContent();
  for (CColumnInfo* c : keep) Append(m_displayed, c);
  UpdateOk();
}

void CWatchColInfoDlg::OnReset() {
  Reset();
  UpdateOk();
}

void CWatchColInfoDlg::Move(int by) {
  const int sel = m_displayed.GetCurSel();
  const int to = sel + by;
  // Without a selection sel is -1 and a move down would give to = 0, hence the separate test of
  // sel.
  if (sel < 0 || to < 0 || to >= m_displayed.GetCount()) return;
  CColumnInfo* column = ColumnAt(m_displayed, sel);
  m_displayed.DeleteString(static_cast<UINT>(sel));
  // The target index holds for the list after the deletion: moving B down in A B C D leaves A C D,
  // and inserting at 2 gives A C B D.
  const int at = m_displayed.InsertString(to, column->m_name);
  m_displayed.SetItemDataPtr(at, column);
  m_displayed.SetCurSel(at);
}

void CWatchColInfoDlg::OnMoveUp() { Move(-1); }
void CWatchColInfoDlg::OnMoveDown() { Move(1); }

void CWatchColInfoDlg::OnAvailableChosen() { ShowColumn(ColumnAt(m_available, m_available.GetCurSel()), false); }
void CWatchColInfoDlg::OnDisplayedChosen() { ShowColumn(ColumnAt(m_displayed, m_displayed.GetCurSel()), true); }

void CWatchColInfoDlg::OnAlignmentChosen() {
  if (CColumnInfo* column = ColumnAt(m_displayed, m_displayed.GetCurSel()))
    column->m_alignment = alignmentOfIndex(m_alignment.GetCurSel());
}

void CWatchColInfoDlg::OnPrecisionChosen() {
  CColumnInfo* column = ColumnAt(m_displayed, m_displayed.GetCurSel());
  // Index 1 is "4 Decimals"; any other index, no selection included, gives three.
  if (column && column->m_precisionSelectable) column->m_format = m_precision.GetCurSel() == 1 ? "0.0000" : "0.000";
}

void CWatchColInfoDlg::OnOK() {
  // Numbering starts at 1, as Reset expects, and comes before the base class closes the dialog.
  // Columns not displayed keep their old position.
  for (int i = 0; i < m_displayed.GetCount(); ++i) ColumnAt(m_displayed, i)->m_position = i + 1;
  CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CWatchColInfoDlg, CDialog)
  ON_BN_CLICKED(kIdcAddColumn, OnAdd)
  ON_BN_CLICKED(kIdcRemoveColumn, OnRemove)
  ON_BN_CLICKED(kIdcAddAllColumns, OnAddAll)
  ON_BN_CLICKED(kIdcRemoveAllColumns, OnRemoveAll)
  ON_BN_CLICKED(kIdcResetColumns, OnReset)
  ON_BN_CLICKED(kIdcMoveColumnUp, OnMoveUp)
  ON_BN_CLICKED(kIdcMoveColumnDown, OnMoveDown)
  ON_LBN_SELCHANGE(kIdcAvailableColumns, OnAvailableChosen)
  ON_LBN_SELCHANGE(kIdcDisplayedColumns, OnDisplayedChosen)
  ON_CBN_SELCHANGE(kIdcColumnAlignment, OnAlignmentChosen)
  ON_CBN_SELCHANGE(kIdcColumnPrecision, OnPrecisionChosen)
END_MESSAGE_MAP()
