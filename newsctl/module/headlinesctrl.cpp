// The headlines control: a report list of the headlines a host hands it
// (pointers owned by their conversation), texts asked for when drawn,
// sorted by a column, and the selection told half a second after the user
// stops on a row. While the server is away or in its nightly run it shows
// one notice row and refuses every change.
//
// A headline added goes where a stable sort under the current column puts
// it (after its equals), so the list stays in order and asking to sort
// again by the same column, as the host does after every arrival, costs
// nothing. The control keeps the rows in the list's order, so that finding
// a place or a row asks nothing of the list (after a sort it reads that
// order once, when the next row comes or goes). Each row carries its turn
// among its equals, so a headline's row is found by binary search too.
#include <algorithm>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "newsctl/module/newsctl_ids.h"
#include "platform/base/block_pool.h"
#include "platform/ole/olectl.h"
#include "platform/wincore/icons.h"
#include "rt/rtnews.h"
#include "rt/rtserver.h"

namespace newsctl {
namespace {

constexpr UINT kListId = 123;
constexpr UINT_PTR kSelectionTimer = 12;
constexpr UINT kSelectionMs = 500;
constexpr int kColumns = 4;
constexpr int32_t kPropNewsSourcesShown = 12;

constexpr const char* kNightlyNotice = "News temporarily unavailable. Nightly update in progress.";
constexpr const char* kDisconnectedNotice = "No news. Disconnected from server.";

enum : DISPID { kEvSelChange = 1, kEvDoubleClick = 2 };

const BYTE* params(const char* p) { return reinterpret_cast<const BYTE*>(p); }

// Set at each window creation: the Source column exists.
bool g_showSources = false;

std::tm localParts(int32_t seconds) {
  const time_t t = seconds;
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A headline's local date and time as one number: seconds of the local
// wall clock, so that comparing it compares the date, then the time of day.
int64_t localWall(int32_t seconds) {
  const std::tm parts = localParts(seconds);
  return static_cast<int64_t>(seconds) + parts.tm_gmtoff;
}
int64_t timeOfDay(int64_t wall) { return ((wall % 86400) + 86400) % 86400; }

// A row's item data: the headline and its local time, worked out once when
// the row is added rather than at every comparison of a sort, and its turn:
// rows of equal keys stand in the order of their turns.
struct Row {
  RTNewsHeadline* headline;
  int64_t wall;
  uint64_t turn;
};

// The list's order of two rows under a sort column: texts ascending (equal
// texts oldest first); dates, times and sources newest or highest first.
int CompareRows(const Row* a, const Row* b, int column) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  switch (column) {
    case 0: {
      const int c = sign(std::strcmp(a->headline->GetHeadline(), b->headline->GetHeadline()));
      return c ? c : sign(a->wall - b->wall);
    }
    case 1:
      return -sign(a->wall - b->wall);
    case 2:
      return -sign(timeOfDay(a->wall) - timeOfDay(b->wall));
    case 3: {
      if (!g_showSources) return 0;
      const int c =
          sign(static_cast<int>(a->headline->GetNewsSource()) - static_cast<int>(b->headline->GetNewsSource()));
      return -(c ? c : sign(a->wall - b->wall));
    }
    default:
      return 0;
  }
}

class CNewsHeadlinesCtrl : public COleControl {
  DECLARE_OLECREATE_EX(CNewsHeadlinesCtrl)
  DECLARE_DISPATCH_MAP()

 public:
  CNewsHeadlinesCtrl() {
    SetInterfaceIds(kNewsHeadlinesIid, kNewsHeadlinesEventsIid);
    SetPropPageIds({kNewsHeadlinesPage});
    SetSortColumn(1);
  }

  ~CNewsHeadlinesCtrl() override { DropRows(); }

  // ----- Dispatch ------------------------------------------------------------------
  BOOL AddNewHeadline(intptr_t data) {
    auto* headline = reinterpret_cast<RTNewsHeadline*>(data);
    if (m_unavailable || !headline || !m_list.m_hWnd) return FALSE;
    FollowListOrder();
    // Headlines of one second, as a burst brings them, ask the time zone once.
    const int32_t when = headline->GetDateAndTime();
    if (!m_wallKnown || when != m_wallOf) {
      m_wall = localWall(when);
      m_wallOf = when;
      m_wallKnown = TRUE;
    }
    Row* row = BlankRow();
    *row = Row{headline, m_wall, m_nextTurn++};
    const auto place = std::upper_bound(m_rows.begin(), m_rows.end(), row, [this](const Row* a, const Row* b) {
      return CompareRows(a, b, m_sortColumn) < 0;
    });
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.pszText = LPSTR_TEXTCALLBACK;
    item.iItem = static_cast<int>(place - m_rows.begin());
    item.lParam = reinterpret_cast<LPARAM>(row);
    // Every column's text is asked for when drawn.
    static const std::vector<const char*> kCallbacks3(2, LPSTR_TEXTCALLBACK), kCallbacks4(3, LPSTR_TEXTCALLBACK);
    const int at = m_list.InsertItem(&item, g_showSources ? kCallbacks4 : kCallbacks3);
    if (at < 0) {
      m_rowPool.giveBack(row);
      return FALSE;
    }
    const uint32_t id = headline->GetArticleID();
    if (!IndexArticle(id, row)) m_articlesRepeat = TRUE;
    m_rows.insert(m_rows.begin() + std::min<ptrdiff_t>(at, static_cast<ptrdiff_t>(m_rows.size())), row);
    // A row the list put elsewhere than asked: its order is read again.
    if (at != item.iItem) m_rowsInOrder = FALSE;
    Changed(at);
    return TRUE;
  }
  void ResetControl() {
    if (m_unavailable) return;
    StopSelectionTimer();
    FireEvent(kEvSelChange, params(VTS_INT_PTR VTS_BOOL), intptr_t{0}, FALSE);
    if (m_list.m_hWnd) m_list.DeleteAllItems();
    DropRows();
    Changed(0);
  }
  BOOL RemoveHeadline(LONG articleId) {
    if (m_unavailable || !m_list.m_hWnd) return FALSE;
    FollowListOrder();
    const ptrdiff_t i = PlaceOfArticle(static_cast<uint32_t>(articleId));
    if (i < 0) return FALSE;
    // The rows are in the list's order: the row's place is its index.
    Row* row = m_rows[static_cast<size_t>(i)];
    const BOOL deleted = m_list.DeleteItem(static_cast<int>(i));
    Changed(static_cast<int>(i));
    m_rows.erase(m_rows.begin() + i);
    ForgetRow(row);
    return deleted;
  }
  LONG GetCurrentSel() {
    if (m_unavailable || !m_list.m_hWnd) return -1;
    return m_list.GetNextItem(-1, LVNI_SELECTED);
  }
  intptr_t GetItemData(LONG row) {
    if (m_unavailable || !m_list.m_hWnd || row < 0 || row >= m_list.GetItemCount()) return 0;
    return reinterpret_cast<intptr_t>(HeadlineAt(row));
  }
  LONG GetSortColumn() { return m_sortColumn; }
  void SetSortColumn(LONG column) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_unavailable || column < 0 || column > 3) return;
    // The source column's order follows a setting: it is sorted whenever
    // asked; the others are in order already.
    if (column == m_sortColumn && column != 3) return;
    m_sortColumn = column;
    if (!m_list.m_hWnd) return;
    const int before = m_list.GetNextItem(-1, LVNI_SELECTED);
    MarkDeletable(0);
    m_list.SortItems(&CNewsHeadlinesCtrl::Compare, static_cast<DWORD_PTR>(column));
    Changed(0);
    m_rowsInOrder = FALSE;
    if (before >= 0 && m_list.GetNextItem(-1, LVNI_SELECTED) >= 0) m_list.EnsureVisible(before, FALSE);
    MarkDeletable(1);
  }
  void SortNow(short column) {
    if (m_unavailable) return;
    SetSortColumn(column == -1 ? m_sortColumn : column);
  }
  void SortByDate() {
    if (!m_unavailable) SetSortColumn(1);
  }
  void SortByHeadline() {
    if (!m_unavailable) SetSortColumn(0);
  }
  void SortByTime() {
    if (!m_unavailable) SetSortColumn(2);
  }
  void SortBySource() {
    if (!m_unavailable && g_showSources) SetSortColumn(3);
  }
  LONG GetColumnWidth(LONG column) { return m_list.m_hWnd ? m_list.GetColumnWidth(column) : 0; }
  void SetColumnWidth(LONG column, LONG width) {
    if (m_list.m_hWnd) m_list.SetColumnWidth(column, static_cast<int16_t>(width));
  }
  LONG GetNumColumns() { return kColumns; }
  void EODProcessingStarted() { BecomeUnavailable(kNightlyNotice); }
  void EODProcessingFinished() {
    m_unavailable = FALSE;
    ResetControl();
  }
  void TurnOffRedraw() {
    HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (!m_savedCursor) m_savedCursor = previous;
  }
  void TurnOnRedraw() {
    if (m_savedCursor) ::SetCursor(m_savedCursor);
    m_savedCursor = nullptr;
    // The rows above the first one that changed look as they did, and the
    // header above them all.
    if (m_list.m_hWnd) {
      if (m_firstChanged >= 0 && m_firstChanged != INT_MAX)
        m_list.RedrawItems(m_firstChanged, INT_MAX);
      else
        m_list.Invalidate();
    }
    m_firstChanged = INT_MAX;
  }
  void DisconnectedFromServer() { BecomeUnavailable(kDisconnectedNotice); }
  void RefreshCurrentSel() {
    if (!m_list.m_hWnd) return;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0) m_list.RedrawItems(row, row);
  }

  void AboutBox() override {
    CDialog about(kDlgAboutHeadlines);
    about.DoModal();
  }
  void DoPropExchange(CPropExchange* px) override {
    ExchangeVersion(px, 0x00010000);
    ExchangeStockProps(px);
  }
  void OnDraw(CDC*, const CRect&, const CRect&) override {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CREATE: {
        const LRESULT r = COleControl::WindowProc(message, wParam, lParam);
        if (r == -1) return r;
        g_showSources = RTServer::GetProperty(kPropNewsSourcesShown, 0) != 0;
        CRect client;
        GetClientRect(&client);
        if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT,
                           client, this, kListId))
          return -1;
        m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
        // The control keeps its own rows: a message per headline come or
        // gone would tell it nothing.
        m_list.SendMessage(LVM_SETROWNOTIFY, FALSE);
        m_list.InsertColumn(0, "Headlines", LVCFMT_LEFT, 250);
        m_list.InsertColumn(1, "Date", LVCFMT_LEFT, 100);
        m_list.InsertColumn(2, "Time", LVCFMT_LEFT, 100);
        if (g_showSources) m_list.InsertColumn(3, "Source", LVCFMT_LEFT, 100);
        return r;
      }
      case WM_SIZE:
        if (m_list.m_hWnd) m_list.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        break;
      case WM_TIMER:
        if (wParam == kSelectionTimer) {
          OnSelectionTimer();
          return 0;
        }
        break;
      case WM_DESTROY:
        m_unavailable = FALSE;
        ResetControl();
        break;
      case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == kListId) return OnListNotify(hdr);
        break;
      }
      default:
        break;
    }
    return COleControl::WindowProc(message, wParam, lParam);
  }

 private:
  static int Compare(LPARAM a, LPARAM b, LPARAM column) {
    return CompareRows(reinterpret_cast<const Row*>(a), reinterpret_cast<const Row*>(b), static_cast<int>(column));
  }
  const Row* RowAt(int i) const { return reinterpret_cast<const Row*>(m_list.GetItemData(i)); }
  RTNewsHeadline* HeadlineAt(int i) const {
    const Row* row = RowAt(i);
    return row ? row->headline : nullptr;
  }
  // The rows again in the list's order after it sorted them: once, when
  // the next row comes or goes. Their turns follow that order.
  void FollowListOrder() {
    if (m_rowsInOrder) return;
    m_rowsInOrder = TRUE;
    std::unordered_set<Row*> held(m_rows.begin(), m_rows.end());
    m_rows.clear();
    m_nextTurn = 0;
    const int count = m_list.GetItemCount();
    for (int i = 0; i < count; ++i) {
      auto* row = const_cast<Row*>(RowAt(i));
      if (!held.erase(row)) continue;
      row->turn = m_nextTurn++;
      m_rows.push_back(row);
    }
    for (Row* lost : held) {
      ForgetRow(lost);
    }
  }
  // The place of an article's row: by its key and turn, or, while an
  // article is listed twice or the order is not the key's, the first row
  // that shows it.
  ptrdiff_t PlaceOfArticle(uint32_t id) const {
    if (!m_articlesRepeat) {
      const auto known = m_byArticle.find(id);
      if (known == m_byArticle.end()) return -1;
      const Row* row = known->second;
      const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row, [this](const Row* a, const Row* b) {
        const int c = CompareRows(a, b, m_sortColumn);
        return c < 0 || (c == 0 && a->turn < b->turn);
      });
      if (at != m_rows.end() && *at == row) return at - m_rows.begin();
    }
    for (size_t i = 0; i < m_rows.size(); ++i)
      if (m_rows[i]->headline->GetArticleID() == id) return static_cast<ptrdiff_t>(i);
    return -1;
  }
  void Changed(int row) { m_firstChanged = std::min(m_firstChanged, row); }
  // A conversation that keeps its newest headlines drops as many as a
  // burst brings: rows and index entries gone are kept for the next. Rows
  // come in blocks, so that a growing list allocates once per block of
  // them rather than once a headline.
  static constexpr size_t kSpare = 1024;
  Row* BlankRow() { return m_rowPool.take(); }
  // False when the article has a row already.
  bool IndexArticle(uint32_t id, Row* row) {
    if (m_spareEntries.empty()) return m_byArticle.emplace(id, row).second;
    auto entry = std::move(m_spareEntries.back());
    m_spareEntries.pop_back();
    entry.key() = id;
    entry.mapped() = row;
    auto placed = m_byArticle.insert(std::move(entry));
    if (!placed.inserted) m_spareEntries.push_back(std::move(placed.node));
    return placed.inserted;
  }
  // A row no longer listed, and its article's entry if it is that row's.
  void ForgetRow(Row* row) {
    const auto known = m_byArticle.find(row->headline->GetArticleID());
    if (known != m_byArticle.end() && known->second == row) {
      if (m_spareEntries.size() < kSpare) m_spareEntries.push_back(m_byArticle.extract(known));
      else m_byArticle.erase(known);
    }
    m_rowPool.giveBack(row);
  }
  void DropRows() {
    m_rows.clear();
    m_rowPool.clear();
    m_byArticle.clear();
    m_articlesRepeat = FALSE;
    m_rowsInOrder = TRUE;
    m_nextTurn = 0;
  }

  LRESULT OnListNotify(const NMHDR* hdr) {
    if (hdr->code == LVN_GETDISPINFO) {
      auto* info = const_cast<NMLVDISPINFO*>(reinterpret_cast<const NMLVDISPINFO*>(hdr));
      if (!m_unavailable && (info->item.mask & LVIF_TEXT)) CellText(info->item);
      return 0;
    }
    if (m_unavailable) return 0;
    switch (hdr->code) {
      case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
        const bool was = (change->uOldState & LVIS_SELECTED) != 0;
        const bool is = (change->uNewState & LVIS_SELECTED) != 0;
        if (is && !was) {
          m_selected = TRUE;
          StopSelectionTimer();
          m_selectionTimer = static_cast<UINT>(SetTimer(kSelectionTimer, kSelectionMs, nullptr));
        } else if (was && !is) {
          const auto* row = reinterpret_cast<const Row*>(change->lParam);
          FireEvent(kEvSelChange, params(VTS_INT_PTR VTS_BOOL), reinterpret_cast<intptr_t>(row ? row->headline : nullptr),
                    FALSE);
        }
        return 0;
      }
      case LVN_COLUMNCLICK:
        SetSortColumn(reinterpret_cast<const NMLISTVIEW*>(hdr)->iSubItem);
        return 0;
      case NM_DBLCLK: {
        const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (row < 0) return 0;
        const RTNewsHeadline* h = HeadlineAt(row);
        if (!h) return 0;
        FireEvent(kEvDoubleClick, params(VTS_I4 VTS_I4 VTS_BOOL), static_cast<LONG>(h->GetArticleID()),
                  static_cast<LONG>(h->GetDateAndTime()), TRUE);
        return 0;
      }
      default:
        return 0;
    }
  }

  void CellText(LVITEM& item) {
    const auto* row = reinterpret_cast<const Row*>(item.lParam ? item.lParam : m_list.GetItemData(item.iItem));
    const RTNewsHeadline* h = row ? row->headline : nullptr;
    if (!h || !item.pszText || item.cchTextMax <= 0) return;
    m_cell[0] = 0;
    switch (item.iSubItem) {
      case 0:
        item.pszText = const_cast<char*>(h->GetHeadline().GetString());
        return;
      case 1:
      case 2: {
        const std::tm parts = localParts(h->GetDateAndTime());
        std::strftime(m_cell, sizeof m_cell, item.iSubItem == 1 ? "%m/%d/%y" : "%H:%M:%S", &parts);
        break;
      }
      case 3: {
        CString name;
        if (h->GetNewsSource(name) && !name.IsEmpty())
          std::snprintf(m_cell, sizeof m_cell, "%s", name.GetString());
        else
          std::snprintf(m_cell, sizeof m_cell, "%u", static_cast<unsigned>(h->GetNewsSource()));
        break;
      }
      default:
        return;
    }
    item.pszText = m_cell;
  }

  void OnSelectionTimer() {
    StopSelectionTimer();
    if (m_unavailable || !m_list.m_hWnd) return;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0)
      FireEvent(kEvSelChange, params(VTS_INT_PTR VTS_BOOL), reinterpret_cast<intptr_t>(HeadlineAt(row)), TRUE);
  }
  void StopSelectionTimer() {
    if (m_selectionTimer && m_hWnd) KillTimer(m_selectionTimer);
    m_selectionTimer = 0;
  }
  void BecomeUnavailable(const char* notice) {
    ResetControl();
    m_unavailable = TRUE;
    if (m_list.m_hWnd) m_list.InsertItem(0, notice);
    Changed(0);
  }
  void MarkDeletable(int can) {
    for (const auto& row : m_rows) row->headline->SetCanDelete(can);
  }

  std::mutex m_lock;
  HCURSOR m_savedCursor = nullptr;
  BOOL m_unavailable = FALSE;
  UINT m_selectionTimer = 0;
  BOOL m_selected = FALSE;
  LONG m_sortColumn = 1;
  CListCtrl m_list;
  platform::BlockPool<Row> m_rowPool;  // every row, listed or no longer listed
  std::vector<Row*> m_rows;  // the listed rows' item data, in the list's order
  std::unordered_map<uint32_t, Row*> m_byArticle;  // each listed article's row
  std::vector<std::unordered_map<uint32_t, Row*>::node_type> m_spareEntries;
  BOOL m_articlesRepeat = FALSE;  // an article listed twice since the last reset
  uint64_t m_nextTurn = 0;
  BOOL m_wallKnown = FALSE;  // m_wall is the local time of m_wallOf
  int32_t m_wallOf = 0;
  int64_t m_wall = 0;
  BOOL m_rowsInOrder = TRUE;  // m_rows in the list's order (not since a sort)
  int m_firstChanged = 0;  // the first row changed since the list was last repainted
  char m_cell[49] = {};
};

BEGIN_DISPATCH_MAP(CNewsHeadlinesCtrl, COleControl)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "AddNewHeadline", 1, AddNewHeadline, VT_BOOL, VTS_INT_PTR)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "ResetControl", 2, ResetControl, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "RemoveHeadline", 3, RemoveHeadline, VT_BOOL, VTS_I4)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "GetCurrentSel", 4, GetCurrentSel, VT_I4, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "GetItemData", 5, GetItemData, VT_INT_PTR, VTS_I4)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "GetSortColumn", 6, GetSortColumn, VT_I4, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "SetSortColumn", 7, SetSortColumn, VT_EMPTY, VTS_I4)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "SortNow", 8, SortNow, VT_EMPTY, VTS_I2)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "SortByDate", 9, SortByDate, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "SortByHeadline", 10, SortByHeadline, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "SortByTime", 11, SortByTime, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "SortBySource", 12, SortBySource, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "GetColumnWidth", 13, GetColumnWidth, VT_I4, VTS_I4)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "SetColumnWidth", 14, SetColumnWidth, VT_EMPTY, VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "GetNumColumns", 15, GetNumColumns, VT_I4, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "EODProcessingStarted", 16, EODProcessingStarted, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "EODProcessingFinished", 17, EODProcessingFinished, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "TurnOffRedraw", 18, TurnOffRedraw, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "TurnOnRedraw", 19, TurnOnRedraw, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "ConnectedToServer", 20, EODProcessingFinished, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "DisconnectedFromServer", 21, DisconnectedFromServer, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsHeadlinesCtrl, "RefreshCurrentSel", 22, RefreshCurrentSel, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

IMPLEMENT_OLECREATE_EX(CNewsHeadlinesCtrl, kNewsHeadlinesProgId, 0x2DCA4670, 0x92E9, 0x4460, 0xBA, 0x33, 0x79, 0x4C,
                       0x9F, 0xF7, 0xBF, 0x48)

BOOL CNewsHeadlinesCtrl::CNewsHeadlinesCtrlFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(guid, kNewsHeadlinesProgId);
  return AfxOleRegisterControlClass(moduleHandle(), guid, kNewsHeadlinesProgId, kIdsNewsHeadlinesType, 202,
                                    afxRegInsertable | afxRegApartmentThreading, kControlMiscStatus, kTypeLib, 1, 0);
}

}  // namespace
}  // namespace newsctl
