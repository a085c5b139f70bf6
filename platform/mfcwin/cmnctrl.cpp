// The common controls' framework classes and image lists.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/mfcwin/afx_tooltip.h"
#include "platform/mfcwin/afxwin.h"

// Wraps image lists and the common controls, mostly by filling a Win32 structure, sending it to
// the control and translating the answer. A CImageList made by Create or Attach holds its own
// list, while the wrappers from FromHandle borrow a control's list and sit in a map per thread
// until they are cleared. The DDX functions copy between a variable and a control in the direction
// m_bSaveAndValidate gives, and the tooltip methods describe their tools through InfoOf.
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

// ----- CImageList -------------------------------------------------------------------

namespace {
// Wrappers of FromHandle never own their list.
struct TempLists {
  std::unordered_map<HIMAGELIST, std::unique_ptr<CImageList>> map;
  void clear() {
    // Each wrapper gives up its handle before the map deletes it, so the list itself survives.
    for (auto& [h, l] : map) l->Detach();
    map.clear();
  }
  ~TempLists() { clear(); }
};
TempLists& temps() {
  thread_local TempLists t;
  return t;
}
auto& tempLists() { return temps().map; }
}  // namespace

// Pointers from FromHandle, including the former lists that the SetImageList methods return, must
// not be used after this call.
void AfxDeleteTempImageLists() { temps().clear(); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // A failed creation gives a null handle, which Attach refuses, so the present list is kept.
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  CBitmap bm;
  if (!bm.LoadBitmap(bitmapId)) return FALSE;
  const CSize size = bm.GetBitmapDimension();
  if (cx <= 0 || size.cx < cx) return FALSE;
  // The strip's height becomes the image height and its width gives the count: 64 by 16 pixels
  // with cx 16 starts a list of four images. A mask of CLR_NONE means no transparent colour, so no
  // mask is made.
  if (!Create(cx, size.cy, ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0), size.cx / cx, grow)) return FALSE;
  return Add(&bm, mask) >= 0;
}

BOOL CImageList::Attach(HIMAGELIST h) {
  if (!h) return FALSE;
  // The list held so far is destroyed before the new handle takes its place.
  DeleteImageList();
  m_hImageList = h;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST h = m_hImageList;
  m_hImageList = nullptr;
  return h;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  // Detach clears the member as the handle is passed on, so a second call finds nothing to destroy
  // and returns FALSE.
  return ImageList_Destroy(Detach());
}

CImageList* CImageList::FromHandle(HIMAGELIST h) {
  if (!h) return nullptr;
  auto& m = tempLists();
  // The lookup creates an empty slot for an unknown handle, which is filled below; later calls for
  // that handle return the same wrapper.
  auto& slot = m[h];
  if (!slot) {
    slot = std::make_unique<CImageList>();
    slot->m_hImageList = h;
  }
  return slot.get();
}

// ----- CTabCtrl -----------------------------------------------------------------------

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TABCONTROL, nullptr, style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(int index, LPCTSTR text) {
  TCITEM item{};
  item.mask = TCIF_TEXT;
  // The structure's text pointer is not const because the same type serves for reading text back;
  // on insertion the control only reads it.
  item.pszText = const_cast<LPSTR>(text ? text : "");
  return InsertItem(index, &item);
}

CString CTabCtrl::GetItemText(int index) const {
  // Holds up to 255 characters and the terminator. It starts zeroed, so a failed GetItem gives an
  // empty string.
  char buf[256] = {};
  TCITEM item{};
  item.mask = TCIF_TEXT;
  item.pszText = buf;
  item.cchTextMax = sizeof buf;
  GetItem(index, &item);
  return CString(buf);
}

CImageList* CTabCtrl::SetImageList(CImageList* list) {
  // The result is the list that was set before, in a borrowed wrapper, or null if there was none.
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

// ----- CListCtrl ------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTVIEW, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
  LVCOLUMN c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  c.pszText = const_cast<LPSTR>(heading ? heading : "");
  // A width or subItem of -1 means not given; the control uses a field only if its mask bit is
  // set.
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return InsertColumn(column, &c);
}

int CListCtrl::GetColumnCount() const {
  // Counts by asking for columns until one fails: with three columns, 0 to 2 succeed and the
  // request for 3 ends the loop.
  int n = 0;
  LVCOLUMN c{};
  c.mask = LVCF_WIDTH;
  while (GetColumn(n, &c)) ++n;
  return n;
}

int CListCtrl::InsertItem(int item, LPCTSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0); }

int CListCtrl::InsertItem(int item, LPCTSTR text, int image) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0);
}

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM param) {
  LVITEM it{};
  // The mask says which of the fields count, so the shorter overloads can pass 0 for the rest.
  it.mask = mask;
  it.iItem = item;
  it.pszText = const_cast<LPSTR>(text);
  it.state = state;
  it.stateMask = stateMask;
  it.iImage = image;
  it.lParam = param;
  return InsertItem(&it);
}

BOOL CListCtrl::SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask,
                        LPARAM param) {
  LVITEM it{};
  it.mask = mask;
  it.iItem = item;
  it.iSubItem = subItem;
  it.pszText = const_cast<LPSTR>(text);
  it.iImage = image;
  it.state = state;
  it.stateMask = stateMask;
  it.lParam = param;
  return SetItem(&it);
}

int CListCtrl::GetItemText(int item, int subItem, LPTSTR buffer, int max) const {
  LVITEM it{};
  // The row travels in the message's wParam, so only the column is filled in here.
  it.iSubItem = subItem;
  it.pszText = buffer;
  it.cchTextMax = max;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  std::string buf(1024, '\0');
  for (;;) {
    const int n = GetItemText(item, subItem, buf.data(), static_cast<int>(buf.size()));
    // The control cuts text to fit, so a result that fills the buffer may be incomplete and is
    // read again with four times the room. 1022 characters pass at once, while 1023 lead to a
    // second read with 4096 bytes. The size limit ends the growth at 4194304 bytes, where the text
    // is taken as it is.
    if (n < static_cast<int>(buf.size()) - 1 || buf.size() > (1u << 20)) {
      buf.resize(static_cast<size_t>(n < 0 ? 0 : n));
      return CString(buf);
    }
    buf.assign(buf.size() * 4, '\0');
  }
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  LVITEM it{};
  it.iSubItem = subItem;
  it.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  // A result of 0 can mean a failed read as well as a stored 0.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  // The value belongs to the whole row, so it is set through column 0.
  return SetItem(item, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEM it{};
  it.state = state;
  it.stateMask = mask;
  // The message works on state alone and needs no mask field. An item of -1 applies the change to
  // every row.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  const int i = GetNextItem(-1, LVNI_SELECTED);
  // A position is the row index plus one, so that row 0 becomes 1 and the search's -1 for no row
  // becomes null.
  return reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  const int i = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
  // The following row is looked up before the current one is returned. With rows 2 and 5 selected,
  // a position of 3 returns 2 and becomes 6, then returns 5 and becomes null. Callers should stop
  // at null, since a further call returns -1 and starts over.
  const int next = GetNextItem(i, LVNI_SELECTED);
  pos = reinterpret_cast<POSITION>(static_cast<intptr_t>(next + 1));
  return i;
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The message reads from left which part of the row is wanted, then overwrites it with the
  // answer.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int area, CRect& rect) const {
  // Here top carries the column and left the wanted part into the call; both are replaced by the
  // rectangle's edges.
  rect.top = subItem;
  rect.left = area;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect)));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  const int i = HitTest(&info);
  // The flags are filled in even when no row is hit and the result is -1, and then tell where the
  // point lies.
  if (flags) *flags = info.flags;
  return i;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int type) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(
      LVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

CImageList* CListCtrl::GetImageList(int type) const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(type))));
}

// ----- Up-down, progress, slider -----------------------------------------------------------

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(UPDOWN_CLASS, nullptr, style, rect, parent, id);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  // Both parameters are addresses that the control writes to, which gives the full 32-bit limits.
  SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}

int CSpinButtonCtrl::GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS32, 0, 0)); }

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(PROGRESS_CLASS, nullptr, style, rect, parent, id);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE r{};
  // With a structure supplied, both limits are written there; the TRUE only selects which limit
  // the message returns, and that result is not used.
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  lower = r.iLow;
  upper = r.iHigh;
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(TRACKBAR_CLASS, nullptr, style, rect, parent, id);
}

// ----- CTreeCtrl ----------------------------------------------------------------------------

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TREEVIEW, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  // Only the text is marked as given, so the image fields are not taken from this structure.
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPSTR>(text);
  return InsertItem(&ins);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = const_cast<LPSTR>(text);
  ins.item.iImage = image;
  ins.item.iSelectedImage = selectedImage;
  return InsertItem(&ins);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Holds up to 1023 characters and the terminator; a failed read leaves it zeroed and gives an
  // empty string.
  char buf[1024] = {};
  TVITEM it{};
  // TVIF_HANDLE marks hItem as filled in; the item methods here set it whenever they name an
  // existing item.
  it.mask = TVIF_TEXT | TVIF_HANDLE;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  GetItem(&it);
  return CString(buf);
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM it{};
  it.mask = TVIF_TEXT | TVIF_HANDLE;
  it.hItem = item;
  it.pszText = const_cast<LPSTR>(text);
  return SetItem(&it);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = item;
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  TVITEM it{};
  it.mask = TVIF_STATE | TVIF_HANDLE;
  it.hItem = item;
  it.stateMask = mask;
  // The answer is cut to the bits asked for, so other state bits do not reach the caller. A failed
  // read looks the same as no bit set.
  return GetItem(&it) ? (it.state & mask) : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM it{};
  it.mask = TVIF_STATE | TVIF_HANDLE;
  it.hItem = item;
  it.state = state;
  // Only bits in the mask change: a state of 0 with a mask of TVIS_BOLD removes bold and leaves
  // the selection alone.
  it.stateMask = mask;
  return SetItem(&it);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  if (!rect) return FALSE;
  *reinterpret_cast<HTREEITEM*>(rect) = item;
  // The message expects the item's handle in the rectangle's own memory and overwrites it with the
  // answer. An item that is not visible gives FALSE, so the rectangle means something only after
  // TRUE.
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  TVHITTESTINFO info{};
  info.pt = point;
  HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  // The flags are passed on even if no item is hit, when the returned handle is null.
  if (flags) *flags = info.flags;
  return h;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int type) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(
      TVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

// ----- CDateTimeCtrl ---------------------------------------------------------------------------

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(DATETIMEPICK_CLASS, nullptr, style, rect, parent, id);
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* time) {
  // A null time asks the control to show no date, which works only if it has the DTS_SHOWNONE
  // style.
  return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(time)));
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& time) {
  // A null date clears the control, whereas one that cannot be converted returns FALSE and leaves
  // the control alone. The cast is needed to pick the SYSTEMTIME overload, since a bare nullptr
  // would fit the CTime pointer as well.
  if (time.GetStatus() == COleDateTime::null) return SetTime(static_cast<const SYSTEMTIME*>(nullptr));
  SYSTEMTIME st{};
  if (!time.GetAsSystemTime(st)) return FALSE;
  return SetTime(&st);
}

BOOL CDateTimeCtrl::SetTime(const CTime* time) {
  if (!time) return SetTime(static_cast<const SYSTEMTIME*>(nullptr));
  SYSTEMTIME st{};
  if (!time->GetAsSystemTime(st)) return FALSE;
  return SetTime(&st);
}

BOOL CDateTimeCtrl::GetTime(COleDateTime& time) const {
  SYSTEMTIME st{};
  const DWORD r = GetTime(&st);
  if (r == GDT_VALID) {
    time = COleDateTime(st);
    return TRUE;
  }
  // On FALSE the status tells the two cases apart: null for a control without a date, invalid for
  // a failed read.
  time.SetStatus(r == GDT_NONE ? COleDateTime::null : COleDateTime::invalid);
  return FALSE;
}

DWORD CDateTimeCtrl::GetTime(CTime& time) const {
  SYSTEMTIME st{};
  const DWORD r = GetTime(&st);
  // Without a valid date the variable keeps its old value, so the caller has to look at the
  // returned code.
  if (r == GDT_VALID) time = CTime(st);
  return r;
}

BOOL CDateTimeCtrl::SetRange(const COleDateTime* minTime, const COleDateTime* maxTime) {
  SYSTEMTIME both[2]{};
  WPARAM flags = 0;
  // The message expects the minimum in the first slot and the maximum in the second. A limit that
  // is missing or cannot be converted leaves its flag off, and its zeroed slot is then not used.
  if (minTime && minTime->GetAsSystemTime(both[0])) flags |= GDTR_MIN;
  if (maxTime && maxTime->GetAsSystemTime(both[1])) flags |= GDTR_MAX;
  return static_cast<BOOL>(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(both)));
}

// ----- Data exchange with the common controls -----------------------------------------------------

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  // Saving reads the slider into the variable; otherwise the variable moves the slider, with TRUE
  // asking for a redraw.
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, TBM_GETPOS, 0, 0));
  else
    ::SendMessage(h, TBM_SETPOS, TRUE, value);
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value) {
  HWND h = dx->PrepareCtrl(id);
  SYSTEMTIME st{};
  // An empty control and a failed read are kept apart in the variable's status. In the other
  // direction, a value that is not valid is shown as no date.
  if (dx->m_bSaveAndValidate) {
    const LRESULT r = ::SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    if (r == GDT_VALID)
      value = COleDateTime(st);
    else
      value.SetStatus(r == GDT_NONE ? COleDateTime::null : COleDateTime::invalid);
  } else if (value.GetStatus() == COleDateTime::valid && value.GetAsSystemTime(st)) {
    ::SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  } else {
    ::SendMessage(h, DTM_SETSYSTEMTIME, GDT_NONE, 0);
  }
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value) {
  HWND h = dx->PrepareCtrl(id);
  SYSTEMTIME st{};
  if (dx->m_bSaveAndValidate) {
    // Unlike the COleDateTime version, nothing here stands for an empty date: the variable stays
    // as it was if the control has none, and the control stays as it was if the value does not
    // convert.
    if (::SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID) value = CTime(st);
  } else if (value.GetAsSystemTime(st)) {
    ::SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
}

// ----- CToolTipCtrl -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // The size is zero because the tooltip control sizes and places itself when it shows a tip. For
  // a popup window the parent given here acts as its owner.
  return CWnd::CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                        parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

TOOLINFO CToolTipCtrl::InfoOf(CWnd* wnd, UINT_PTR id, LPCRECT rect, LPCTSTR text) const {
  TOOLINFO ti{};
  ti.cbSize = sizeof(ti);
  ti.hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  // A rectangle or a nonzero ID describes an area inside the window, known by that ID. With
  // neither, the whole window is the tool and its handle serves as the ID, which TTF_IDISHWND
  // announces.
  if (rect || id) {
    ti.uId = id;
    if (rect) ti.rect = *rect;
  } else {
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(ti.hwnd);
  }
  ti.lpszText = const_cast<LPSTR>(text);
  return ti;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
  if (!wnd) return FALSE;
  TOOLINFO ti = InfoOf(wnd, id, rect, text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  // The control finds a tool by its window and ID, so no text or rectangle is needed to remove it.
  TOOLINFO ti = InfoOf(wnd, id, nullptr, nullptr);
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti = InfoOf(wnd, id, nullptr, text);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
  char buffer[81] = {};
  // The buffer goes in as the tool's text pointer, and the control writes the text into it. If
  // nothing is written, the zeroed buffer gives an empty string.
  TOOLINFO ti = InfoOf(wnd, id, nullptr, buffer);
  SendMessage(TTM_GETTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  text = buffer;
}
