/*
 * Keeps a report list control in step with the vector of records behind it: row i shows record i,
 * and the control stores no text of its own. Records arrive by server replies, by single symbol
 * requests or by a move from another list, and a cell's text is made when the control asks for it.
 * Sorting and removing therefore only rearrange the records, correct the number of rows and
 * repaint. A set of row keys, filled by AddItem, refuses duplicates there. The combo for the
 * periods stands on its own at the end.
 */
#include "secmaint/selection/securitylist_list.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

#include "calendar/date.h"
#include "platform/mfcwin/afx_misc.h"
#include "secmaint/selection/secproperty.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/progress.h"

namespace secmaint {

namespace {

struct Column {
  UINT header;
  int sortKey;
  int format;
  int width;
};
// A position in this table is also the column number in the control and in securityCellText, so
// the three must change together.
constexpr Column kColumns[] = {{kIdsColumnSymbol, RTF_SYMBOL, LVCFMT_LEFT, 90},
                               {kIdsColumnName, RTF_DESCRIPTION, LVCFMT_LEFT, 180},
                               {kIdsColumnExpires, RTF_EXPIRATION, LVCFMT_LEFT, 60},
                               {kIdsColumnCallPut, RTF_PUT_CALL, LVCFMT_LEFT, 40},
                               {kIdsColumnStrike, RTF_STRIKE, LVCFMT_RIGHT, 70}};
constexpr int kAllColumns = 5;

// Each mode shows the first columns of the table: two for plain securities, three with the
// expiration for futures, all five for options.
int columnsOf(int mode) { return mode == kColumnsOptions ? 5 : mode == kColumnsFutures ? 3 : 2; }

// The fields the server is asked for, made once for the program.
const char* fieldsOf(int mode) {
  // Each character is one field code. The strings are static because the caller gets a bare
  // pointer into them.
  static const std::string plain{char(RTF_SYMBOL), char(RTF_DESCRIPTION), char(RTF_TYPE)};
  static const std::string dated{char(RTF_SYMBOL),     char(RTF_DESCRIPTION), char(RTF_TYPE),
                                 char(RTF_PUT_CALL),   char(RTF_EXPIRATION),  char(RTF_STRIKE),
                                 char(RTF_UNDERLYING), char(')')};
  return mode == kColumnsPlain ? plain.c_str() : dated.c_str();
}

const RTSec_Option* optionOf(const RTSec_Base& r) { return dynamic_cast<const RTSec_Option*>(&r); }

// The record type of options in the server's lists.
constexpr int kOptionRecordType = 99;

// Symbols and descriptions compare as text whatever the record's class;
// the option fields as the option record compares them.
int compareRecords(const RTSec_Base& a, const RTSec_Base& b, int key) {
  // strcmp orders by byte value, so capitals come before small letters: "Z" sorts ahead of "a".
  if (key == RTF_SYMBOL) return std::strcmp(a.GetSymbol(), b.GetSymbol());
  if (key == RTF_DESCRIPTION) return std::strcmp(a.GetDescription(), b.GetDescription());
  return a.compareTo(b, key);
}

}  // namespace

std::string securityRowKey(const RTSec_Base& record) {
  const RTSec_Option* o = optionOf(record);
  // Two option records on one underlying get the same key, so AddItem takes the first and refuses
  // the second. A record of another type, or one without an underlying, goes by its symbol.
  if (o && int(record.GetType()) == kOptionRecordType && !o->GetUnderlying().IsEmpty())
    return std::string(o->GetUnderlying());
  return std::string(record.GetSymbol());
}

std::string securityCellText(const RTSec_Base& record, int column) {
  const RTSec_Option* o = optionOf(record);
  switch (column) {
    case 0:
      return std::string(record.GetSymbol());
    case 1:
      return std::string(record.GetDescription());
    case 2:
      // A record without an expiration (a stock in an option list) has none to show.
      if (!o || o->GetExpiration() == DATE_UNSET) return {};
      if (o->GetExpiration() == DATE_INVALID) return "Spot";
      return Date(o->GetExpiration()).format("%m/%y");
    case 3:
      if (!o) return {};
      // 1 is a call and 2 a put; any other value leaves the cell blank.
      return o->GetPutCall() == 1 ? "C" : o->GetPutCall() == 2 ? "P" : "";
    case 4: {
      // A strike under 0.0001 counts as none and falls through to the description. The stream
      // writes six significant digits: 52.5 shows as "52.5", 12345.67 as "12345.7".
      if (o && o->GetStrike() >= 0.0001f) {
        std::ostringstream text;
        text << o->GetStrike();
        return text.str();
      }
      // A description ending "[ X ]" names its strike group.
      const std::string d(record.GetDescription());
      // The size test keeps the subtraction from wrapping below zero. For "ABC [ K ]" the last
      // five characters are "[ K ]", g[2] is "K" and the cell shows "[ K ]".
      if (d.size() >= 5) {
        const std::string g = d.substr(d.size() - 5);
        if (g[0] == '[' && g[3] == ' ' && g[4] == ']') return std::string("[ ") + g[2] + " ]";
      }
      return {};
    }
    default:
      return {};
  }
}

}  // namespace secmaint

using namespace secmaint;

BEGIN_MESSAGE_MAP(ZEV_SecurityList_List, CListCtrl)
  ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
  ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

ZEV_SecurityList_List::ZEV_SecurityList_List(int mode) : mode_(mode) {}

ZEV_SecurityList_List::~ZEV_SecurityList_List() {
  keys_.clear();
  Clear();
}

void ZEV_SecurityList_List::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS);
  DeleteAllItems();
  // The constructor could only remember the mode, as there was no window yet; the columns are made
  // here.
  SetColumns(mode_);
}

void ZEV_SecurityList_List::SetColumns(int mode) {
  mode_ = mode;
  if (!m_hWnd) return;
  SetDefaultFields(fieldsOf(mode));
  // Deleting from the highest index down keeps the remaining indexes valid; deleting a column that
  // is not there merely fails.
  for (int c = kAllColumns - 1; c >= 0; --c) DeleteColumn(c);
  for (int c = 0; c < columnsOf(mode); ++c) {
    const Column& col = kColumns[c];
    InsertColumn(c, app::idText(col.header).c_str(), col.format, col.width, c);
  }
}

void ZEV_SecurityList_List::appendRow() {
  // The callback marker makes the control send LVN_GETDISPINFO whenever it needs the text, which
  // OnGetDispInfo answers from the record at the same index.
  const int row = InsertItem(GetItemCount(), LPSTR_TEXTCALLBACK);
  for (int c = 1; c < kAllColumns && row >= 0; ++c) SetItemText(row, c, LPSTR_TEXTCALLBACK);
}

void ZEV_SecurityList_List::repaintAll() {
  // Callers may have no window yet. The count is tested below because an empty list has no last
  // row to redraw.
  if (!m_hWnd) return;
  const int n = GetItemCount();
  if (n > 0) RedrawItems(0, n - 1);
  Invalidate();
}

void ZEV_SecurityList_List::Search(int type, const char* text) {
  CWaitCursor wait;
  SecList(text ? text : "", RTSecurityType(type), SERVICE_NONE);
}

RTSec_Base* ZEV_SecurityList_List::RequestSymbol(int type, const char* symbol, const char* description) {
  if (!symbol || !*symbol) return nullptr;
  const bool described = description && *description;
  // The size before the request shows afterwards whether a record was added; if so, it is the last
  // one.
  const size_t before = size();
  // One symbol, ended by an empty one.
  std::string symbols(symbol);
  // The added zero plus the string's own terminator ends the list: "ABC" is sent as A, B, C, 0, 0.
  symbols.push_back('\0');
  const std::string fields = described ? std::string{char(RTF_TYPE), char(RTF_DESCRIPTION)} : std::string{char(RTF_TYPE)};
  // The request names its own fields; the list's searches keep theirs.
  const CString listFields = m_fields;
  const int made = SecRequest(symbols.c_str(), RTSecurityType(type), fields.c_str(), 0);
  m_fields = listFields;
  if (size() == before) return nullptr;
  RTSec_Base* record = back();
  if (m_hWnd)
    while (GetItemCount() < int(size())) appendRow();
  if (described) {
    record->ReqSecCallback(0, 0, RTF_DESCRIPTION, RTVALUE_TEXT, const_cast<char*>(description));
    return record;
  }
  // When no request was made the answer is null, yet the record and its row stay in the list.
  return made ? record : nullptr;
}

int ZEV_SecurityList_List::AddItem(RTSec_Base* record) {
  if (!record) return 0;
  // One insert both tests the key and registers it.
  if (!keys_.insert(securityRowKey(*record)).second) return 0;
  push_back(record);
  if (m_hWnd) appendRow();
  return 1;
}

// index is the position to go on from and also receives the result, so a walk starts with -1 and
// ends when -1 comes back. Without a window onlySelected has no effect and all rows are walked.
int ZEV_SecurityList_List::NextItem(int& index, bool onlySelected) {
  const int n = int(size());
  if (onlySelected && m_hWnd) {
    // The focused row is selected first, so a command on the selection also covers a row that only
    // has the focus.
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    if (focused >= 0) SetItemState(focused, LVIS_SELECTED, LVIS_SELECTED);
    int i = index;
    while ((i = GetNextItem(i, LVNI_SELECTED)) >= 0) {
      if (i >= n) break;
      if (at(size_t(i))) return index = i;
    }
    return index = -1;
  }
  for (int i = std::max(index, -1) + 1; i < n; ++i)
    if (at(size_t(i))) return index = i;
  return index = -1;
}

void ZEV_SecurityList_List::MoveItemsFrom(ZEV_SecurityList_List& source, bool onlySelected) {
  CWnd* owner = m_hWnd ? GetParent() : nullptr;
  CProgress2 progress(kMovingSymbolsText, owner);
  progress.SetRange(0, source.GetItemCount());
  if (m_hWnd) SetRedraw(FALSE);
  // Refused records are still listed in the source at this point, so they are only noted here and
  // deleted after the source has let them go.
  std::vector<RTSec_Base*> refused;
  int index = -1, done = 0;
  while (source.NextItem(index, onlySelected) >= 0) {
    RTSec_Base* record = source.at(size_t(index));
    if (!AddItem(record)) refused.push_back(record);
    progress.count = ++done;
    progress.Step();
  }
  // Moved records now belong here; a refused duplicate goes.
  source.RemoveItems(onlySelected, true);
  // RemoveItems reads every record it drops to erase its key, so deleting any earlier would leave
  // it reading freed memory.
  for (RTSec_Base* r : refused) delete r;
  if (m_hWnd) {
    SetRedraw(TRUE);
    repaintAll();
  }
}

void ZEV_SecurityList_List::RemoveItems(bool onlySelected, bool keepRecords) {
  if (m_hWnd) SetRedraw(FALSE);
  int index = -1;
  // The indexes are collected first and the emptied slots squeezed out at the end, since erasing
  // during the walk would shift the rows still to come.
  std::vector<int> taken;
  while (NextItem(index, onlySelected) >= 0) taken.push_back(index);
  for (int i : taken) {
    RTSec_Base*& record = (*this)[size_t(i)];
    // The key is worked out from the record, so this must come before the delete.
    keys_.erase(securityRowKey(*record));
    if (!keepRecords) delete record;
    record = nullptr;
  }
  erase(std::remove(begin(), end(), nullptr), end());
  if (m_hWnd) {
    // Rows hold no data, so only their number has to be right. With 10 records and 3 removed, rows
    // 9, 8 and 7 are deleted and the other seven show what is left.
    if (!empty()) {
      while (GetItemCount() > int(size())) DeleteItem(GetItemCount() - 1);
      // Row -1 means all rows: the selected positions now show other records, so the selection is
      // cleared.
      SetItemState(-1, 0, LVIS_SELECTED);
    } else {
      keys_.clear();
      DeleteAllItems();
    }
    SetRedraw(TRUE);
    repaintAll();
  } else if (empty()) {
    keys_.clear();
  }
}

void ZEV_SecurityList_List::RemoveAll() {
  if (m_hWnd) DeleteAllItems();
  keys_.clear();
  Clear();
}

void ZEV_SecurityList_List::OnDestroy() {
  // The rows and records go while the window still exists; the destructor covers a list that never
  // had one.
  RemoveAll();
  CListCtrl::OnDestroy();
}

int ZEV_SecurityList_List::ShowProperties() {
  if (!m_hWnd) return 0;
  const int row = GetNextItem(-1, LVNI_FOCUSED);
  if (row < 0 || row >= int(size()) || !at(size_t(row))) return 0;
  ZEV_SecProperty dialog(GetParent(), at(size_t(row)));
  const INT_PTR answer = dialog.DoModal();
  // The row is redrawn even after Cancel, because a change of type in the dialog stores the
  // controls into the record at once.
  RedrawItems(row, row);
  return int(answer);
}

void ZEV_SecurityList_List::OnGetDispInfo(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
  *result = 0;
  if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
  const int row = info->item.iItem;
  // A row may briefly exist without its record; it is then drawn blank.
  const RTSec_Base* record = row >= 0 && row < int(size()) ? at(size_t(row)) : nullptr;
  cell_ = record ? securityCellText(*record, info->item.iSubItem) : std::string();
  // cchTextMax counts the terminating zero, so a buffer of 260 takes at most 259 characters and
  // longer text is cut.
  const size_t room = size_t(info->item.cchTextMax - 1);
  const size_t n = std::min(room, cell_.size());
  std::memcpy(info->item.pszText, cell_.data(), n);
  info->item.pszText[n] = '\0';
}

void ZEV_SecurityList_List::sortBy(int key) {
  // A list of option records only sorts by a number taken once per row: the
  // order the records' own comparison gives, without a call per comparison.
  const bool numeric = key == RTF_STRIKE || key == RTF_EXPIRATION;
  // The class must match exactly, because a derived class could compare in its own way. One null
  // or other record sends the whole list to the general sort below.
  if (numeric && std::all_of(begin(), end(), [](const RTSec_Base* r) { return r && typeid(*r) == typeid(RTSec_Option); })) {
    std::vector<std::pair<double, RTSec_Base*>> keyed;
    keyed.reserve(size());
    for (RTSec_Base* r : *this) {
      const auto* o = static_cast<const RTSec_Option*>(r);
      keyed.emplace_back(key == RTF_STRIKE ? double(o->GetStrike()) : double(o->GetExpiration()), r);
    }
    // Rows with equal numbers keep their order: after a sort by symbol, a sort by strike leaves
    // each strike's rows in symbol order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) (*this)[i] = keyed[i].second;
    return;
  }
  std::stable_sort(begin(), end(), [key](const RTSec_Base* a, const RTSec_Base* b) {
    // Empty slots go to the end; two empty slots count as equal, as a strict ordering requires.
    if (!a || !b) return a != nullptr && b == nullptr;
    return compareRecords(*a, *b, key) < 0;
  });
}

void ZEV_SecurityList_List::OnColumnClick(NMHDR* header, LRESULT* result) {
  const auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
  *result = 0;
  if (nm->iSubItem < 0 || nm->iSubItem >= columnsOf(mode_)) return;
  CWaitCursor wait;
  sortBy(kColumns[nm->iSubItem].sortKey);
  repaintAll();
}

void ZEV_SecurityList_List::OnSecListStart(int count) {
  BeginWaitCursor();
  // While this is set OnSecChanged does not repaint, so a long reply is painted once, in
  // OnSecListStop, which also turns redrawing on again and ends the wait cursor begun here.
  inListReply_ = true;
  RTSecList::OnSecListStart(count);
  if (!m_hWnd) return;
  SetItemCount(GetItemCount() + std::max(count, 0));
  SetRedraw(FALSE);
}

void ZEV_SecurityList_List::OnSecListStop(void* data) {
  RTSecList::OnSecListStop(data);
  inListReply_ = false;
  if (m_hWnd) {
    SetRedraw(TRUE);
    repaintAll();
    UpdateWindow();
  }
  EndWaitCursor();
}

RTSec_Base* ZEV_SecurityList_List::OnSecCreateNew() {
  // Every new record is an option record, whatever type was asked for, so it can hold an
  // expiration and a strike, and a list filled this way meets the numeric sort's condition.
  RTSec_Base* record = new RTSec_Option;
  if (m_hWnd) appendRow();
  return record;
}

void ZEV_SecurityList_List::OnSecChanged(int index) {
  RTSecList::OnSecChanged(index);
  if (!inListReply_) repaintAll();
}

// ----- ZEV_SecurityPeriod_Combo ------------------------------------------------------------------

namespace {

struct PeriodText {
  char period;
  UINT text;
};
constexpr PeriodText kPeriods[] = {{'D', 901}, {'W', 902}, {'M', 903}, {'Y', 904}};

}  // namespace

void ZEV_SecurityPeriod_Combo::PreSubclassWindow() {
  CComboBox::PreSubclassWindow();
  // GetSelectedPeriod uses the position as an index into kPeriods, so the entries must stay in
  // table order and not be sorted.
  ModifyStyle(CBS_SORT | CBS_DROPDOWN, CBS_DROPDOWNLIST);
  ResetContent();
  for (const PeriodText& p : kPeriods) AddString(app::idText(p.text).c_str());
  SetCurSel(0);
}

char ZEV_SecurityPeriod_Combo::GetSelectedPeriod() const {
  const int at = GetCurSel();
  // Position 2 gives 'M'; no selection gives 'D'.
  return at >= 0 && at < int(std::size(kPeriods)) ? kPeriods[at].period : 'D';
}
