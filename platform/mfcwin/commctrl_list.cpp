// The list view in its report form (columns under a header) and its list
// form (one column): rows of texts and an image, selection, sorting, texts
// and images supplied by the parent on demand.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/block_pool.h"
#include "platform/mfcwin/commctrl_impl.h"

namespace platform::commctrl {
namespace {

// Shows rows of cells, one column or several, and reports to the parent by WM_NOTIFY what the user
// and the program do to them. listProc finds the window's ListView in the registry and passes work
// to the helpers for measuring, hit testing, selection and deletion. Cells marked as callbacks get
// their text from the parent when it is needed. A notification runs the parent's code at once, and
// that code may change or destroy the list, so handlers look the state up again before going on.
// paint records the layout it used, and invalidateRows relies on that record to redraw only the
// rows touched.
struct Column {
  std::string text;
  int fmt = LVCFMT_LEFT;
  int width = 60;
  // The cell of each row that this column shows. It is kept apart from the column's position, so a
  // column can sit anywhere and still find its texts.
  int subItem = 0;
};

struct Cell {
  std::string text;
  // While set, text is empty and each reading asks the parent, unless the parent has the answer
  // stored.
  bool callback = false;
};

struct Row {
  std::vector<Cell> cells;  // one per sub-item, index 0 the item's own
  int image = 0;
  bool imageCallback = false;
  LPARAM param = 0;
  UINT state = 0;
};

// The rows in their order, each held by address: a row that comes or goes
// in the middle, as a headline sorted in does, moves only addresses, and a
// sort moves none of the rows. Rows gone are kept for the next to come,
// with their cells' room: a list that drops its oldest row as each new
// one arrives allocates nothing for it. Rows come in blocks, so that a
// growing list allocates once per block of them rather than once a row.
class RowList {
 public:
  RowList() = default;
  // Copying is off because rows_ holds addresses of rows that belong to this object's own pool.
  RowList(const RowList&) = delete;
  RowList& operator=(const RowList&) = delete;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // There is no range check here; callers compare the index with size() first.
  Row& operator[](size_t i) { return *rows_[i]; }
  const Row& operator[](size_t i) const { return *rows_[i]; }
  // A blank row, to be inserted.
  Row* blank() { return pool_.take(); }
  // The row must come from blank(), as erase and clear hand every listed row back to the pool. An
  // index equal to size() appends.
  void insert(size_t at, Row* row) { rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), row); }
  void erase(size_t at) {
    // The address is saved before its entry is erased, since the entry is the list's only record
    // of the row.
    Row* gone = rows_[at];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
    keep(gone);
  }
  void clear() {
    for (Row* r : rows_) keep(r);
    rows_.clear();
  }
  // The rows' addresses in their order, to be put back reordered.
  std::vector<Row*>& order() { return rows_; }

  template <class F>
  void forEach(F&& f) {
    for (Row* r : rows_) f(*r);
  }

 private:
  // The cells are moved out before the row is reset, because assigning a blank Row would drop the
  // vector and its room with it. The emptied vector then goes back in.
  void keep(Row* r) {
    // Texts go (a long one would hold its room), the cells' room stays.
    std::vector<Cell> cells = std::move(r->cells);
    cells.clear();
    *r = Row{};
    r->cells = std::move(cells);
    pool_.giveBack(r);
  }
  platform::BlockPool<Row> pool_;  // every row, listed or blank
  std::vector<Row*> rows_;
};

struct ListView {
  std::vector<Column> columns;
  RowList rows;
  DWORD exStyle = 0;
  // Indexed by the LVSIL value, 0 to 2, which the set and get messages check.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  // Number of the first row shown under the header; scrolling changes nothing else.
  int top = 0;
  // The row last selected by number, or -1. Insertions and deletions above it shift it, so it
  // stays with the same row.
  int mark = -1;
  COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, textBack = CLR_DEFAULT;
  HFONT font = nullptr;
  bool redraw = true;
  // Switched off, it spares the parent a message for each row that comes or goes; selection and
  // other messages still go out.
  bool rowNotify = true;  // LVN_INSERTITEM and LVN_DELETEITEM (LVM_SETROWNOTIFY)
  // The first row below the ones the last paint could show: a row that
  // comes, goes or changes from there on changes nothing on the screen.
  // Any change of the rows' places or sizes invalidates the whole list, so
  // the next paint sets it again.
  int firstUnseen = INT_MAX;
  // The row height, header height and rows' right edge that paint used.
  int paintedRowHeight = 0, paintedHeaderHeight = 0, paintedRowRight = 0;
  // A left press on a row: moved far enough with the button down, it
  // starts a drag of that row (LVN_BEGINDRAG), once.
  int pressedRow = -1;
  // In client coordinates; both the drag distance and the drag message are based on this point.
  POINT pressedAt{0, 0};
};

// How far the pointer moves with the button down before a drag starts.
constexpr int kDragDistance = 4;

Registry<ListView>& lists() {
  static Registry<ListView> r;
  return r;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE)); }
bool report(HWND h) { return (styleOf(h) & LVS_TYPEMASK) == LVS_REPORT; }
bool hasHeader(HWND h) { return report(h) && !(styleOf(h) & LVS_NOCOLUMNHEADER); }

// The row height in a context that holds the list's font already.
int rowHeightIn(HDC dc, const ListView& v) {
  TEXTMETRIC tm{};
  ::GetTextMetrics(dc, &tm);
  // Three pixels go to the text and one to the image, and the taller wins: a 13-pixel font gives
  // 16, and 16-pixel icons raise that to 17.
  int height = static_cast<int>(tm.tmHeight) + 3;
  int cx = 0, cy = 0;
  if (v.images[LVSIL_SMALL] && ImageList_GetIconSize(v.images[LVSIL_SMALL], &cx, &cy)) height = std::max(height, cy + 1);
  return height;
}

// For use outside a paint. It borrows a context and puts the old font back before release, and it
// measures anew at each call, which is why paint keeps its own figure.
int rowHeight(HWND h, const ListView& v) {
  HDC dc = ::GetDC(h);
  HGDIOBJ old = ::SelectObject(dc, fontOr(v.font));
  const int height = rowHeightIn(dc, v);
  ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  return height;
}

int headerHeight(HWND h, const ListView& v) { return hasHeader(h) ? rowHeight(h, v) + 4 : 0; }

int perPage(HWND h, const ListView& v) {
  RECT r;
  ::GetClientRect(h, &r);
  // A row cut off at the bottom does not count: 200 pixels less a 21-pixel header hold 179 / 17 =
  // 10 rows. The minimum of 1 keeps Page Up and Page Down moving in a very small window.
  return std::max(1, (r.bottom - r.top - headerHeight(h, v)) / rowHeight(h, v));
}

// Asked for the column count, it gives the width of all columns together. With widths 60, 80 and
// 40, column 2 starts at 140 and column 3 stands for the total, 180.
int columnLeft(const ListView& v, int column) {
  int x = 0;
  for (int i = 0; i < column && i < static_cast<int>(v.columns.size()); ++i) x += v.columns[static_cast<size_t>(i)].width;
  return x;
}

RECT rowRect(HWND h, const ListView& v, int item) {
  RECT client;
  ::GetClientRect(h, &client);
  const int rh = rowHeight(h, v);
  // Rows scrolled off the top get a y above the header, possibly negative; they are not refused.
  const int y = headerHeight(h, v) + (item - v.top) * rh;
  int right = client.right;
  if (report(h)) right = std::max<int>(columnLeft(v, static_cast<int>(v.columns.size())), 1);
  return RECT{0, y, right, y + rh};
}

// The text of a cell, asked of the parent when it is supplied on demand.
std::string cellText(HWND h, ListView& v, int item, int sub) {
  Row& row = v.rows[static_cast<size_t>(item)];
  // Rows may have fewer cells than there are columns, since adding a column does not touch them.
  // The missing ones read as empty.
  if (sub >= static_cast<int>(row.cells.size())) return {};
  if (!row.cells[static_cast<size_t>(sub)].callback) return row.cells[static_cast<size_t>(sub)].text;
  char buf[264] = {};
  NMLVDISPINFO di{};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = item;
  di.item.iSubItem = sub;
  di.item.pszText = buf;
  // One byte less than the buffer is offered, so the zero it was initialised with stays at the end
  // even if the parent fills all it was given.
  di.item.cchTextMax = sizeof buf - 1;
  di.item.lParam = row.param;
  notify(h, LVN_GETDISPINFO, &di.hdr);
  // The parent may point at its own text instead of filling the buffer.
  const char* t = di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACK ? di.item.pszText : buf;
  // The text is copied at once, as the pointer may lead to storage of the parent's that lasts only
  // until its next answer.
  std::string out = t;
  ListView* again = lists().get(h);
  // With LVIF_DI_SETITEM the answer takes the callback's place, and the parent is not asked for
  // this cell again. The row number is checked because the parent may have removed rows while
  // answering.
  if (again && (di.item.mask & LVIF_DI_SETITEM) && item < static_cast<int>(again->rows.size()))
    again->rows[static_cast<size_t>(item)].cells[static_cast<size_t>(sub)] = Cell{out, false};
  return out;
}

int cellImage(HWND h, ListView& v, int item) {
  Row& row = v.rows[static_cast<size_t>(item)];
  // Unlike a text, an image supplied by the parent is not stored, so it is asked for each time the
  // row is drawn.
  if (!row.imageCallback) return row.image;
  NMLVDISPINFO di{};
  di.item.mask = LVIF_IMAGE;
  di.item.iItem = item;
  di.item.lParam = row.param;
  di.item.iImage = 0;
  notify(h, LVN_GETDISPINFO, &di.hdr);
  return di.item.iImage;
}

void paint(HWND h, ListView& v) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT client;
  ::GetClientRect(h, &client);
  const COLORREF back = v.back == CLR_DEFAULT ? ::GetSysColor(COLOR_WINDOW) : v.back;
  // The context draws only in the area to paint.
  RECT due{};
  ::IntersectRect(&due, &client, &ps.rcPaint);
  // The background is filled here because WM_ERASEBKGND does nothing.
  fill(dc, due, back);
  HGDIOBJ oldFont = ::SelectObject(dc, fontOr(v.font));
  ::SetBkMode(dc, TRANSPARENT);
  // Measured in the paint's own context, which holds the font now.
  const int rh = rowHeightIn(dc, v);
  const int hh = hasHeader(h) ? rh + 4 : 0;  // as headerHeight, the font measured once
  const bool rep = report(h);
  const bool full = (v.exStyle & LVS_EX_FULLROWSELECT) != 0;
  const bool focused = ::GetFocus() == h;
  const bool showSel = focused || (styleOf(h) & LVS_SHOWSELALWAYS);
  const int columns = rep ? static_cast<int>(v.columns.size()) : 1;
  // A row's box as rowRect gives it, without measuring the font a row.
  const int rowRight = rep ? std::max<int>(columnLeft(v, static_cast<int>(v.columns.size())), 1) : client.right;
  // Rounded up, so that a row cut by the bottom edge counts as seen. With a bottom of 200, a
  // header of 21 and rows of 17, (179 + 16) / 17 = 11, and the rows from top + 11 on are unseen.
  v.firstUnseen = rh > 0 ? v.top + std::max(0, (client.bottom - hh + rh - 1) / rh) : INT_MAX;
  v.paintedRowHeight = rh;
  v.paintedHeaderHeight = hh;
  v.paintedRowRight = rowRight;
  for (int item = v.top; item < static_cast<int>(v.rows.size()); ++item) {
    const int y = hh + (item - v.top) * rh;
    const RECT r{0, y, rowRight, y + rh};
    if (r.top >= client.bottom) break;
    // The parent may have deleted rows while it supplied the texts of the row before.
    if (!(v.rows.size() > static_cast<size_t>(item))) break;
    // Only the rows in the area to paint: the context draws nowhere else.
    if (r.top >= ps.rcPaint.bottom) break;
    // Skipped rather than ended, as rows further down may still lie in the area to paint.
    if (r.bottom <= ps.rcPaint.top) continue;
    const bool selected = (v.rows[static_cast<size_t>(item)].state & LVIS_SELECTED) && showSel;
    for (int c = 0; c < columns; ++c) {
      // Tested for each cell, because supplying the last one ran the parent's code.
      if (!lists().get(h) || item >= static_cast<int>(v.rows.size())) break;
      RECT cell = r;
      if (rep) {
        cell.left = columnLeft(v, c);
        cell.right = cell.left + v.columns[static_cast<size_t>(c)].width;
      } else {
        cell.right = client.right;
      }
      // Widths are not negative, so the columns after this one lie beyond the edge too.
      if (cell.left >= client.right) break;
      RECT textRect = cell;
      textRect.left += 2;
      textRect.right -= 2;
      if (c == 0 && v.images[LVSIL_SMALL]) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(v.images[LVSIL_SMALL], &cx, &cy);
        const int image = cellImage(h, v, item);
        // A negative index draws no image, but its space is still left free so that the texts line
        // up.
        if (image >= 0) ImageList_Draw(v.images[LVSIL_SMALL], image, dc, cell.left + 2, cell.top + (rh - cy) / 2, ILD_TRANSPARENT);
        textRect.left += cx + 2;
      }
      const bool hilite = selected && (full || c == 0);
      // In the first column the highlight begins after the image, which keeps its own colours.
      if (hilite) fill(dc, RECT{c == 0 ? textRect.left - 1 : cell.left, cell.top, cell.right, cell.bottom},
                       ::GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      ::SetTextColor(dc, hilite && focused ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                           : (v.text == CLR_DEFAULT ? ::GetSysColor(COLOR_WINDOWTEXT) : v.text));
      // The column's sub-item is used and not its position, since the two can differ.
      const std::string text = cellText(h, v, item, rep ? v.columns[static_cast<size_t>(c)].subItem : 0);
      const int fmt = rep ? v.columns[static_cast<size_t>(c)].fmt & LVCFMT_JUSTIFYMASK : LVCFMT_LEFT;
      const UINT align = fmt == LVCFMT_RIGHT ? DT_RIGHT : fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      ::DrawText(dc, text.c_str(), -1, &textRect, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (v.exStyle & LVS_EX_GRIDLINES) fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, ::GetSysColor(COLOR_BTNFACE));
  }
  // Rows start below the header, so a change in the rows alone leaves it undrawn.
  if (hh && ps.rcPaint.top < hh) {
    // The header: one raised button per column.
    fill(dc, RECT{0, 0, client.right, hh}, ::GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    for (size_t c = 0; c < v.columns.size(); ++c) {
      const Column& col = v.columns[c];
      RECT b{columnLeft(v, static_cast<int>(c)), 0, columnLeft(v, static_cast<int>(c)) + col.width, hh};
      frame3d(dc, b, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
      RECT t = b;
      ::InflateRect(&t, -4, 0);
      const int fmt = col.fmt & LVCFMT_JUSTIFYMASK;
      const UINT align = fmt == LVCFMT_RIGHT ? DT_RIGHT : fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      ::DrawText(dc, col.text.c_str(), -1, &t, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
  }
  ::SelectObject(dc, oldFont);
  ::EndPaint(h, &ps);
}

void invalidate(HWND h, ListView& v) {
  // With drawing switched off nothing is lost: WM_SETREDRAW invalidates the whole list when it is
  // switched on again.
  if (v.redraw) ::InvalidateRect(h, nullptr, TRUE);
}

void invalidateRows(HWND h, ListView& v, int first, int last);

// A row come or gone: it and the rows below it move, those above and the
// header stay as they are.
void invalidateFrom(HWND h, ListView& v, int item) {
  // A row at or past firstUnseen moves only rows that do not show. The INT_MAX end is cut to the
  // last visible row in invalidateRows.
  if (item < v.firstUnseen) invalidateRows(h, v, item, INT_MAX);
}

// Rows first to last drawn again, where they show.
void invalidateRows(HWND h, ListView& v, int first, int last) {
  // INT_MAX means that no painted layout can be relied on, so single rows cannot be placed and the
  // whole list is redrawn.
  if (v.firstUnseen == INT_MAX) return invalidate(h, v);
  first = std::max(first, v.top);
  last = std::min(last, v.firstUnseen - 1);
  if (!v.redraw || first > last) return;
  // As the last paint laid the rows out: anything that moved them since
  // invalidated the whole list.
  const int rh = v.paintedRowHeight, y = v.paintedHeaderHeight;
  // With rows of 17, a header of 21 and top at 10, rows 12 to 13 cover 21 + 2 * 17 = 55 down to 21
  // + 4 * 17 = 89.
  const RECT both{0, y + (first - v.top) * rh, v.paintedRowRight, y + (last - v.top + 1) * rh};
  ::InvalidateRect(h, &both, TRUE);
}

// Tells the parent that a row's state changed.
void stateChanged(HWND h, int item, UINT oldState, UINT newState, LPARAM param) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.uChanged = LVIF_STATE;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.lParam = param;
  notify(h, LVN_ITEMCHANGED, &nm.hdr);
}

// Sets the masked bits of one row, or of all rows when item is -1. The work is done in two passes:
// the rows are changed first and the parent is told afterwards, so its handler sees the finished
// selection and not a half-made one.
bool setState(HWND h, int item, UINT state, UINT mask) {
  ListView* v = lists().get(h);
  if (!v) return false;
  const int n = static_cast<int>(v->rows.size());
  if (item < -1 || item >= n) return false;
  // One selected row at most in a single-selection list; one focused row.
  const bool single = (styleOf(h) & LVS_SINGLESEL) != 0;
  std::vector<std::pair<int, std::pair<UINT, UINT>>> changes;
  for (int i = 0; i < n; ++i) {
    Row& r = v->rows[static_cast<size_t>(i)];
    UINT now = r.state;
    // Only bits in the mask change: a state of 0 with the mask LVIS_SELECTED deselects and leaves
    // the focus alone.
    if (item == -1 || i == item) now = (now & ~mask) | (state & mask);
    // The other rows give up the focus when this one takes it, and the selection as well in a
    // single-selection list. Setting all rows at once skips this.
    if (item != -1 && i != item) {
      if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && single) now &= ~LVIS_SELECTED;
      if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) now &= ~LVIS_FOCUSED;
    }
    if (now != r.state) {
      changes.push_back({i, {r.state, now}});
      r.state = now;
    }
  }
  // Deselecting, or a change to all rows, leaves the mark where it was.
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && item >= 0) v->mark = item;
  if (!changes.empty()) invalidate(h, *v);
  for (auto& [i, st] : changes) {
    // A handler may have destroyed the list or shortened it; the remaining messages are then
    // dropped.
    ListView* again = lists().get(h);
    if (!again || i >= static_cast<int>(again->rows.size())) break;
    stateChanged(h, i, st.first, st.second, again->rows[static_cast<size_t>(i)].param);
  }
  return true;
}

int hitRow(HWND h, ListView& v, POINT p) {
  if (p.y < headerHeight(h, v)) return -1;
  const int i = v.top + (p.y - headerHeight(h, v)) / rowHeight(h, v);
  if (i < 0 || i >= static_cast<int>(v.rows.size())) return -1;
  // In report form the space right of the last column belongs to no row, so a click there counts
  // as a click on nothing.
  if (report(h) && p.x >= columnLeft(v, static_cast<int>(v.columns.size()))) return -1;
  return i;
}

// The list form has a single column, so it answers 0 for any point. In report form -1 means right
// of the last column.
int hitColumn(HWND h, const ListView& v, POINT p) {
  if (!report(h)) return 0;
  int x = 0;
  for (size_t c = 0; c < v.columns.size(); ++c) {
    if (p.x >= x && p.x < x + v.columns[c].width) return static_cast<int>(c);
    x += v.columns[c].width;
  }
  return -1;
}

// Scrolls no further than needed: with 10 rows to a page and top at 0, row 12 brings top to 3, so
// that rows 3 to 12 show. The caller invalidates.
void ensureVisible(HWND h, ListView& v, int item) {
  const int page = perPage(h, v);
  if (item < v.top) v.top = item;
  else if (item >= v.top + page) v.top = item - page + 1;
  v.top = std::clamp(v.top, 0, std::max(0, static_cast<int>(v.rows.size()) - 1));
}

void clickNotify(HWND h, UINT code, int item, int sub, POINT p) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = p;
  notify(h, code, &nm.hdr);
}

// Copies into the row what the item's mask names, for new rows and changed ones alike. The cells
// argument is a minimum: the row grows to it and is never cut. Image, parameter and state belong
// to the whole row, so they are taken only with sub-item 0.
void applyItem(Row& row, const LVITEM& it, size_t cells) {
  if (row.cells.size() < cells) row.cells.resize(cells);
  const auto sub = static_cast<size_t>(std::max(0, it.iSubItem));
  if (it.mask & LVIF_TEXT) {
    if (row.cells.size() <= sub) row.cells.resize(sub + 1);
    // In place: a row taken again keeps its texts' room.
    Cell& cell = row.cells[sub];
    // A callback leaves no text behind, so code that reads the stored text directly sees an empty
    // string.
    cell.callback = it.pszText == LPSTR_TEXTCALLBACK;
    if (cell.callback || !it.pszText) cell.text.clear();
    else cell.text.assign(it.pszText);
  }
  if (sub == 0) {
    if (it.mask & LVIF_IMAGE) {
      row.imageCallback = it.iImage == I_IMAGECALLBACK;
      row.image = it.iImage;
    }
    if (it.mask & LVIF_PARAM) row.param = it.lParam;
    // This only stores the bits; telling the parent is left to the caller.
    if (it.mask & LVIF_STATE) row.state = (row.state & ~it.stateMask) | (it.state & it.stateMask);
  }
}

void deleteRow(HWND h, ListView& v, int item) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.lParam = v.rows[static_cast<size_t>(item)].param;
  // The parent hears of the row while its data is still there.
  if (v.rowNotify) notify(h, LVN_DELETEITEM, &nm.hdr);
  // The handler just called may have destroyed the list or removed rows, so both are checked
  // before the erase.
  ListView* again = lists().get(h);
  if (!again || item >= static_cast<int>(again->rows.size())) return;
  again->rows.erase(static_cast<size_t>(item));
  // The mark is dropped with its own row and moves up by one when a row above it goes.
  if (again->mark == item) again->mark = -1;
  else if (again->mark > item) --again->mark;
  // Keeps top on a row that exists: with 10 rows and top at 9, deleting the last sets top to 8. An
  // empty list gives 0.
  again->top = std::clamp(again->top, 0, std::max(0, static_cast<int>(again->rows.size()) - 1));
}

LRESULT listProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE:
      lists().make(h);
      return TRUE;
    case WM_NCDESTROY:
      lists().drop(h);
      return 0;
    default:
      break;
  }
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state and get the default
  // handling.
  ListView* v = lists().get(h);
  if (!v) return ::DefWindowProc(h, msg, wp, lp);
  const int count = static_cast<int>(v->rows.size());
  switch (msg) {
    case WM_SETFONT:
    case LVM_SETIMAGELIST:
    case LVM_INSERTCOLUMN:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMN:
    case LVM_SETCOLUMNWIDTH:
      // The rows' sizes or places may change: until the next paint, every
      // row shows.
      v->firstUnseen = INT_MAX;
      break;
    default:
      break;
  }
  switch (msg) {
    case WM_DESTROY: {
      // Rows go with the window, each one told.
      while (ListView* s = lists().get(h)) {
        if (s->rows.empty()) break;
        // Taken from the end, a deletion moves no other row, and the numbers the parent knows for
        // the rest stay right.
        deleteRow(h, *s, static_cast<int>(s->rows.size()) - 1);
      }
      return 0;
    }
    case WM_PAINT:
      paint(h, *v);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      // A taller window may show rows that the last paint left out, so its record no longer holds.
      v->firstUnseen = INT_MAX;
      return ::DefWindowProc(h, msg, wp, lp);
    case WM_SETFONT:
      v->font = reinterpret_cast<HFONT>(wp);
      if (lp) invalidate(h, *v);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(v->font);
    case WM_SETREDRAW:
      // A program filling the list can switch drawing off and pay for one repaint at the end.
      v->redraw = wp != 0;
      if (v->redraw) ::InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      invalidate(h, *v);
      notify(h, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ::SetFocus(h);
      // The focus messages reach the parent before SetFocus returns, so the pointer may be out of
      // date.
      if (!(v = lists().get(h))) return 0;
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // Only a left press sorts. Other buttons over the header go on to hitRow, which answers -1
      // there.
      if (p.y < headerHeight(h, *v) && msg == WM_LBUTTONDOWN) {
        const int c = hitColumn(h, *v, p);
        if (c >= 0 && !(styleOf(h) & LVS_NOSORTHEADER)) {
          NMLISTVIEW nm{};
          nm.iItem = -1;
          // This is the column's position, not the sub-item it shows.
          nm.iSubItem = c;
          notify(h, LVN_COLUMNCLICK, &nm.hdr);
        }
        return 0;
      }
      const int item = hitRow(h, *v, p);
      if (item >= 0) {
        // Ctrl toggles one row and leaves the others; a single-selection list ignores it.
        const bool ctrl = (wp & MK_CONTROL) && !(styleOf(h) & LVS_SINGLESEL);
        if (ctrl) {
          const UINT st = v->rows[static_cast<size_t>(item)].state;
          // The mask names both bits, so leaving LVIS_SELECTED out of the state clears it. A
          // selected row is deselected and still takes the focus.
          setState(h, item, (st & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                   LVIS_SELECTED | LVIS_FOCUSED);
        } else {
          // The row clicked alone is selected.
          if (!(styleOf(h) & LVS_SINGLESEL)) setState(h, -1, 0, LVIS_SELECTED);
          setState(h, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
      } else if (msg == WM_LBUTTONDOWN && !(styleOf(h) & LVS_SHOWSELALWAYS)) {
        setState(h, -1, 0, LVIS_SELECTED);
      }
      if (!(v = lists().get(h))) return 0;
      // Only a left press can begin a drag. On empty space item is -1, which leaves the drag
      // unarmed.
      v->pressedRow = msg == WM_LBUTTONDOWN ? item : -1;
      v->pressedAt = p;
      const int sub = hitColumn(h, *v, p);
      clickNotify(h, msg == WM_RBUTTONDOWN ? NM_RCLICK : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK, item, sub, p);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (v->pressedRow < 0) return ::DefWindowProc(h, msg, wp, lp);
      // The button may have been released outside the window, where no WM_LBUTTONUP arrives; the
      // first move without it ends the press.
      if (!(wp & MK_LBUTTON)) {
        v->pressedRow = -1;
        return ::DefWindowProc(h, msg, wp, lp);
      }
      // The distance must be exceeded along one axis: a move of 4 pixels is still a click and 5 is
      // a drag.
      const bool far = std::abs(p.x - v->pressedAt.x) > kDragDistance || std::abs(p.y - v->pressedAt.y) > kDragDistance;
      if (!far) return ::DefWindowProc(h, msg, wp, lp);
      NMLISTVIEW nm{};
      nm.iItem = v->pressedRow;
      nm.ptAction = v->pressedAt;
      // Cleared before the parent is told, since its handler may process further mouse moves and
      // those must not start the drag twice.
      v->pressedRow = -1;
      notify(h, LVN_BEGINDRAG, &nm.hdr);
      return ::DefWindowProc(h, msg, wp, lp);
    }
    case WM_LBUTTONUP:
      v->pressedRow = -1;
      return ::DefWindowProc(h, msg, wp, lp);
    case WM_MOUSEWHEEL: {
      // The wheel delta is signed, so the high word must be read as a SHORT before it is widened.
      const int delta = static_cast<SHORT>(HIWORD(wp));
      // Three rows per notch, and a positive delta goes up: 120 lowers top by 3 and -240 raises it
      // by 6. The upper limit leaves the last page full.
      v->top = std::clamp(v->top - delta / WHEEL_DELTA * 3, 0, std::max(0, count - perPage(h, *v)));
      invalidate(h, *v);
      return 0;
    }
    case WM_KEYDOWN: {
      NMLVKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wp);
      notify(h, LVN_KEYDOWN, &kd.hdr);
      // The parent hears of the key first and may change the rows, so the count taken at the start
      // is not used below.
      if (!(v = lists().get(h)) || v->rows.empty()) return 0;
      int focus = -1;
      for (int i = 0; i < static_cast<int>(v->rows.size()); ++i)
        if (v->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) focus = i;
      // With neither a focused row nor a mark this is -1, and VK_DOWN then goes to row 0.
      if (focus < 0) focus = v->mark;
      int next = focus;
      const int n = static_cast<int>(v->rows.size());
      switch (static_cast<int>(wp)) {
        case VK_UP: next = std::max(0, focus - 1); break;
        case VK_DOWN: next = std::min(n - 1, focus + 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        case VK_PRIOR: next = std::max(0, focus - perPage(h, *v)); break;
        case VK_NEXT: next = std::min(n - 1, focus + perPage(h, *v)); break;
        default: return 0;
      }
      if (next < 0) next = 0;
      if (!(styleOf(h) & LVS_SINGLESEL)) setState(h, -1, 0, LVIS_SELECTED);
      setState(h, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      if ((v = lists().get(h))) {
        // Only after the selection is set and the state found again, since setState notifies the
        // parent.
        ensureVisible(h, *v, next);
        invalidate(h, *v);
      }
      return 0;
    }
    case LVM_INSERTCOLUMN: {
      const auto* c = reinterpret_cast<const LVCOLUMN*>(lp);
      if (!c) return -1;
      Column col;
      if (c->mask & LVCF_TEXT) col.text = textOf(c->pszText);
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
      // A position past the end appends, and the answer is the place really taken.
      const int at = std::clamp(static_cast<int>(wp), 0, static_cast<int>(v->columns.size()));
      col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
      // The first column is always left-aligned, as on the desktop.
      if (at == 0) col.fmt &= ~LVCFMT_JUSTIFYMASK;
      // Rows are not touched: cells stay under their sub-item numbers, and the columns already
      // there keep theirs.
      v->columns.insert(v->columns.begin() + at, col);
      invalidate(h, *v);
      return at;
    }
    case LVM_DELETECOLUMN: {
      const int c = static_cast<int>(wp);
      if (c < 0 || c >= static_cast<int>(v->columns.size())) return FALSE;
      // The rows keep the cells of that sub-item, so a later column naming it shows them again.
      v->columns.erase(v->columns.begin() + c);
      invalidate(h, *v);
      return TRUE;
    }
    case LVM_GETCOLUMN:
    case LVM_SETCOLUMN: {
      const int c = static_cast<int>(wp);
      auto* col = reinterpret_cast<LVCOLUMN*>(lp);
      if (!col || c < 0 || c >= static_cast<int>(v->columns.size())) return FALSE;
      Column& mine = v->columns[static_cast<size_t>(c)];
      if (msg == LVM_GETCOLUMN) {
        if (col->mask & LVCF_TEXT) copyText(mine.text, col->pszText, col->cchTextMax);
        if (col->mask & LVCF_FMT) col->fmt = mine.fmt;
        if (col->mask & LVCF_WIDTH) col->cx = mine.width;
        if (col->mask & LVCF_SUBITEM) col->iSubItem = mine.subItem;
      } else {
        if (col->mask & LVCF_TEXT) mine.text = textOf(col->pszText);
        if (col->mask & LVCF_FMT) mine.fmt = c == 0 ? col->fmt & ~LVCFMT_JUSTIFYMASK : col->fmt;
        if (col->mask & LVCF_WIDTH) mine.width = std::max(0, col->cx);
        if (col->mask & LVCF_SUBITEM) mine.subItem = col->iSubItem;
        invalidate(h, *v);
      }
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      const int c = static_cast<int>(wp);
      // The list form has one column, so the number asked for is ignored.
      if (!report(h)) return v->columns.empty() ? 0 : v->columns[0].width;
      return c >= 0 && c < static_cast<int>(v->columns.size()) ? v->columns[static_cast<size_t>(c)].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      const int c = static_cast<int>(wp);
      if (c < 0 || c >= static_cast<int>(v->columns.size())) return FALSE;
      // Read as a signed word because the two automatic widths are negative constants.
      int width = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)));
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        // As wide as the widest text of the column (or its heading).
        HDC dc = ::GetDC(h);
        HGDIOBJ old = ::SelectObject(dc, fontOr(v->font));
        int widest = 0;
        auto measure = [&](const std::string& t) {
          SIZE s{0, 0};
          ::GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &s);
          widest = std::max<int>(widest, s.cx);
        };
        if (width == LVSCW_AUTOSIZE_USEHEADER) measure(v->columns[static_cast<size_t>(c)].text);
        const int sub = v->columns[static_cast<size_t>(c)].subItem;
        // Every row is measured, and callback cells are asked of the parent, so this takes time in
        // step with the length of the list.
        for (int i = 0; i < static_cast<int>(v->rows.size()); ++i) measure(cellText(h, *v, i, sub));
        ::SelectObject(dc, old);
        ::ReleaseDC(h, dc);
        if (!(v = lists().get(h))) return FALSE;
        // Twelve pixels more than the text, which covers the margins paint leaves at both sides.
        width = widest + 12;
      }
      v->columns[static_cast<size_t>(c)].width = std::max(0, width);
      invalidate(h, *v);
      return TRUE;
    }
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_SETITEMCOUNT:
      // Accepted without effect, as rows exist only once they are inserted.
      return TRUE;
    case LVM_INSERTITEM:
    case LVM_INSERTITEMTEXTS: {
      const auto* it = reinterpret_cast<const LVITEM*>(lp);
      // A row is made by its item; the texts of its other cells follow by LVM_SETITEM or
      // LVM_SETITEMTEXT.
      if (!it || it->iSubItem != 0) return -1;
      // The row is filled before it is listed, so the search below compares it only with the
      // others.
      Row* made = v->rows.blank();
      Row& row = *made;
      applyItem(row, *it, std::max<size_t>(1, v->columns.size()));
      if (msg == LVM_INSERTITEMTEXTS && wp) {
        // Here wp is the address of a vector of texts for the sub-items from 1 on: texts[0] goes
        // to sub-item 1. A null entry leaves an empty text.
        const auto& texts = *reinterpret_cast<const std::vector<const char*>*>(wp);
        LVITEM sub{};
        sub.mask = LVIF_TEXT;
        for (size_t i = 0; i < texts.size(); ++i) {
          sub.iSubItem = static_cast<int>(i + 1);
          sub.pszText = const_cast<LPSTR>(texts[i]);
          applyItem(row, sub, std::max<size_t>(1, v->columns.size()));
        }
      }
      const LPARAM param = row.param;
      int at = std::clamp(it->iItem, 0, count);
      const DWORD style = styleOf(h);
      if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        // Sorted by the item's text.
        const bool up = (style & LVS_SORTASCENDING) != 0;
        // A sorting style overrides the position asked for.
        at = 0;
        while (at < count) {
          const int cmp = ::strcasecmp(v->rows[static_cast<size_t>(at)].cells[0].text.c_str(), row.cells[0].text.c_str());
          // Equal texts are passed over, so a new row lands after its equals: "b" put into a, b,
          // b, c goes to 3. The comparison ignores case and relies on the rows being in order
          // already.
          if (up ? cmp > 0 : cmp < 0) break;
          ++at;
        }
      }
      v->rows.insert(static_cast<size_t>(at), made);
      // The marked row has moved down by one.
      if (v->mark >= at) ++v->mark;
      // Done before the notification, after which the list may no longer exist.
      invalidateFrom(h, *v, at);
      NMLISTVIEW nm{};
      nm.iItem = at;
      nm.lParam = param;
      if (v->rowNotify) notify(h, LVN_INSERTITEM, &nm.hdr);
      return at;
    }
    case LVM_DELETEITEM: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) return FALSE;
      const int top = v->top;
      deleteRow(h, *v, i);
      // A row gone from the end may scroll the list: then every row moved.
      if ((v = lists().get(h))) v->top == top ? invalidateFrom(h, *v, i) : invalidate(h, *v);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      // A nonzero answer spares the parent one message per row.
      const bool each = !notify(h, LVN_DELETEALLITEMS);
      // The state is found anew on each round because every deletion may run the parent's code.
      // Without messages per row, one clear ends the loop.
      while ((v = lists().get(h)) && !v->rows.empty()) {
        if (each) {
          deleteRow(h, *v, static_cast<int>(v->rows.size()) - 1);
        } else {
          v->rows.clear();
        }
      }
      if ((v = lists().get(h))) {
        v->top = 0;
        v->mark = -1;
        invalidate(h, *v);
      }
      return TRUE;
    }
    case LVM_GETITEM:
    case LVM_SETITEM: {
      auto* it = reinterpret_cast<LVITEM*>(lp);
      if (!it || it->iItem < 0 || it->iItem >= count) return FALSE;
      Row& row = v->rows[static_cast<size_t>(it->iItem)];
      if (msg == LVM_SETITEM) {
        // Kept because applyItem overwrites it, and the message needs both states.
        const UINT oldState = row.state;
        applyItem(row, *it, std::max<size_t>(1, v->columns.size()));
        // Only this row is redrawn, as a new text or state moves nothing else. The message to the
        // parent comes last.
        invalidateRows(h, *v, it->iItem, it->iItem);
        if ((it->mask & LVIF_STATE) && oldState != row.state) stateChanged(h, it->iItem, oldState, row.state, row.param);
        return TRUE;
      }
      const auto sub = static_cast<size_t>(std::max(0, it->iSubItem));
      if (it->mask & LVIF_TEXT) {
        // A callback cell answers with the marker in place of the caller's buffer and does not ask
        // the parent; LVM_GETITEMTEXT fetches the real text.
        if (sub < row.cells.size() && row.cells[sub].callback)
          it->pszText = LPSTR_TEXTCALLBACK;
        else
          copyText(sub < row.cells.size() ? row.cells[sub].text : std::string(), it->pszText, it->cchTextMax);
      }
      if (it->mask & LVIF_IMAGE) it->iImage = row.imageCallback ? I_IMAGECALLBACK : row.image;
      if (it->mask & LVIF_PARAM) it->lParam = row.param;
      if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXT: {
      auto* it = reinterpret_cast<LVITEM*>(lp);
      const int i = static_cast<int>(wp);
      if (!it || i < 0 || i >= count) return 0;
      const std::string t = cellText(h, *v, i, it->iSubItem);
      copyText(t, it->pszText, it->cchTextMax);
      // The answer is the number of characters copied, without the ending zero: a text of 10 with
      // room for 8 gives 7.
      return static_cast<LRESULT>(std::min<size_t>(t.size(), it->cchTextMax > 0 ? it->cchTextMax - 1 : 0));
    }
    case LVM_SETITEMTEXT: {
      auto* it = reinterpret_cast<LVITEM*>(lp);
      const int i = static_cast<int>(wp);
      if (!it || i < 0 || i >= count) return FALSE;
      // Works on a copy, so the caller's mask is neither obeyed nor changed; the sub-item and the
      // text come from it.
      LVITEM copy = *it;
      copy.mask = LVIF_TEXT;
      applyItem(v->rows[static_cast<size_t>(i)], copy, std::max<size_t>(1, v->columns.size()));
      invalidateRows(h, *v, i, i);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      const auto* it = reinterpret_cast<const LVITEM*>(lp);
      if (!it) return FALSE;
      return setState(h, static_cast<int>(wp), it->state, it->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: {
      const int i = static_cast<int>(wp);
      return i >= 0 && i < count ? static_cast<LRESULT>(v->rows[static_cast<size_t>(i)].state & static_cast<UINT>(lp)) : 0;
    }
    case LVM_GETSELECTEDCOUNT: {
      LRESULT n = 0;
      v->rows.forEach([&](const Row& r) { n += (r.state & LVIS_SELECTED) != 0; });
      return n;
    }
    case LVM_GETNEXTITEM: {
      const int start = static_cast<int>(wp);
      const auto flags = static_cast<UINT>(lp);
      // With neither flag given this is 0, which every row matches, so the neighbouring row is
      // returned.
      const UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
      const bool above = (flags & LVNI_ABOVE) != 0;
      // The start row itself is left out: -1 begins at row 0, and passing the last answer back
      // walks through the whole selection.
      for (int i = above ? start - 1 : start + 1; i >= 0 && i < count; i += above ? -1 : 1)
        if ((v->rows[static_cast<size_t>(i)].state & want) == want) return i;
      return -1;
    }
    case LVM_GETSELECTIONMARK:
      return v->mark;
    case LVM_SETSELECTIONMARK: {
      const int old = v->mark;
      v->mark = static_cast<int>(lp);
      return old;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      const int i = static_cast<int>(wp);
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || i < 0 || i >= count) return FALSE;
      // The caller passes the sub-item in top and the code in left, so both must be read before
      // the answer overwrites the rectangle.
      const int sub = msg == LVM_GETSUBITEMRECT ? r->top : 0;
      const UINT code = static_cast<UINT>(r->left);
      RECT row = rowRect(h, *v, i);
      if (msg == LVM_GETSUBITEMRECT && sub > 0 && sub < static_cast<int>(v->columns.size())) {
        row.left = columnLeft(*v, sub);
        row.right = row.left + v->columns[static_cast<size_t>(sub)].width;
      } else if (code == LVIR_LABEL && report(h) && !v->columns.empty()) {
        // In report form the label is the first column alone, while the other codes give the full
        // row.
        row.right = v->columns[0].width;
      }
      *r = row;
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!info) return -1;
      info->iItem = hitRow(h, *v, info->pt);
      // On a row the column is never reported as -1, so callers can use it as an index.
      info->iSubItem = info->iItem >= 0 ? std::max(0, hitColumn(h, *v, info->pt)) : 0;
      info->flags = info->iItem >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) return FALSE;
      ensureVisible(h, *v, i);
      invalidate(h, *v);
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      return v->top;
    case LVM_GETCOUNTPERPAGE:
      return perPage(h, *v);
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!compare) return FALSE;
      const auto data = static_cast<LPARAM>(wp);
      // The rows' places are sorted; the rows stay where they are. The
      // comparison sees the order as it was.
      std::vector<Row*> order = v->rows.order();
      // The sort is stable: rows that compare equal keep their order, so sorting by one column and
      // then another leaves the first order within ties.
      std::stable_sort(order.begin(), order.end(),
                       [&](const Row* a, const Row* b) { return compare(a->param, b->param, data) < 0; });
      // The comparison is the parent's code and may change the list. If the list is gone or its
      // length differs, the sorted copy is given up.
      if (!(v = lists().get(h)) || v->rows.size() != order.size()) return FALSE;
      v->rows.order().swap(order);
      invalidate(h, *v);
      return TRUE;
    }
    case LVM_FINDITEM: {
      const auto* f = reinterpret_cast<const LVFINDINFO*>(lp);
      if (!f) return -1;
      // The search begins after wp, so -1 covers all rows. A row matches on its parameter or on
      // its first text, whichever flag is set and fits first.
      for (int i = static_cast<int>(wp) + 1; i < count; ++i) {
        const Row& r = v->rows[static_cast<size_t>(i)];
        if ((f->flags & LVFI_PARAM) && r.param == f->lParam) return i;
        if ((f->flags & LVFI_STRING) && f->psz) {
          const std::string& t = r.cells[0].text;
          const size_t n = std::strlen(f->psz);
          // With LVFI_PARTIAL only the length of the sought text is compared: "ab" finds "Abc".
          // Case is ignored either way.
          if ((f->flags & LVFI_PARTIAL) ? ::strncasecmp(t.c_str(), f->psz, n) == 0 : ::strcasecmp(t.c_str(), f->psz) == 0)
            return i;
        }
      }
      return -1;
    }
    case LVM_REDRAWITEMS: {
      // Drawn again only when one of the rows shows.
      const int first = static_cast<int>(wp), last = std::max(first, static_cast<int>(lp));
      invalidateRows(h, *v, first, last);
      return TRUE;
    }
    case LVM_SETIMAGELIST: {
      const int type = static_cast<int>(wp);
      if (type < 0 || type > 2) return 0;
      HIMAGELIST old = v->images[type];
      v->images[type] = reinterpret_cast<HIMAGELIST>(lp);
      invalidate(h, *v);
      // The list keeps only the handle and destroys no image list, so the one replaced is handed
      // back to the caller.
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: {
      const int type = static_cast<int>(wp);
      return type >= 0 && type <= 2 ? reinterpret_cast<LRESULT>(v->images[type]) : 0;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = v->exStyle;
      // A mask of 0 means all bits, so the new value then replaces the old style entirely;
      // otherwise bits outside the mask stay.
      const auto mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
      v->exStyle = (v->exStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
      invalidate(h, *v);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return v->exStyle;
    case LVM_SETROWNOTIFY: {
      const bool was = v->rowNotify;
      v->rowNotify = wp != 0;
      // The former setting is returned, so a caller can switch the messages off for a while and
      // then restore it.
      return was ? TRUE : FALSE;
    }
    case LVM_SETBKCOLOR:
      v->back = static_cast<COLORREF>(lp);
      invalidate(h, *v);
      return TRUE;
    case LVM_GETBKCOLOR:
      // The default is resolved when asked, so a change of the system colours shows without the
      // list being told.
      return v->back == CLR_DEFAULT ? ::GetSysColor(COLOR_WINDOW) : v->back;
    case LVM_SETTEXTCOLOR:
      v->text = static_cast<COLORREF>(lp);
      invalidate(h, *v);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return v->text == CLR_DEFAULT ? ::GetSysColor(COLOR_WINDOWTEXT) : v->text;
    case LVM_SETTEXTBKCOLOR:
      v->textBack = static_cast<COLORREF>(lp);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return v->textBack;
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

void registerListView() { registerClass(WC_LISTVIEW, &listProc, CS_DBLCLKS, COLOR_WINDOW); }

}  // namespace platform::commctrl
