// The "ListBox" class (and "ComboLBox", the list of a combo box): single,
// multiple and extended selection, sorted lists, owner-drawn items, tab
// stops, folder listings, and the vertical bar drawn inside the list.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/wincore/controls_impl.h"
#include "platform/wincore/dialog.h"

namespace platform::ctl {

namespace {

// Private notifications to a combo box that owns the list.
constexpr WORD kPicked = 0x7F01;     // the mouse was released over an item
constexpr WORD kDismissed = 0x7F02;  // a click outside the dropped list

// One row. In a list with strings, text holds a copy of the caller's string and data is free for
// LB_SETITEMDATA; without strings, data holds the value passed at insertion. The selected flag
// counts only in the multiple styles, and height only in variable-height lists, where 0 falls back
// to the common height.
struct Item {
  std::string text;
  ULONG_PTR data = 0;
  bool selected = false;
  int height = 0;
};

// The state of one list window. Single selection lives in cur, multiple selection in the items'
// selected flags, and isSelected picks the right one by style. Code that changes rows or selection
// ends in update, which brings the scroll bar into line with the rows and repaints.
struct List {
  std::vector<Item> items;
  // Index of the first row shown, kept at or below maxTop.
  int top = 0;
  int caret = 0;  // the item with the focus rectangle
  // The fixed end of a Shift or drag range; caret is the moving end.
  int anchor = 0;
  int cur = -1;   // single selection
  int itemHeight = 0;  // 0: from the font
  HFONT font = nullptr;
  // The font's line height, measured once per font: every layout question
  // asks for it, and a folder of thousands of files asks it per item.
  mutable int fontLine = 0;
  bool focus = false;
  // Cleared by WM_SETREDRAW; while false, update and painting are skipped.
  bool redrawOn = true;
  bool tracking = false;  // item selection by mouse
  // Set when the current mouse press has altered the selection; the button release then sends one
  // LBN_SELCHANGE for the whole drag.
  bool trackChanged = false;
  std::vector<int> tabStops;  // dialog units
  int horizontalExtent = 0;
  // The window was created with WS_VSCROLL; whether the bar is showing at the moment is bar.shown.
  bool hasBar = false;
  ScrollModel bar;
  ScrollTracker barTracker;
  // When set, owner messages carry the combo box's id and window instead of the list's and go to
  // the combo box's own target.
  HWND combo = nullptr;
  int typedAt = 0;
};

StateTable<List>& table() {
  static auto* t = new StateTable<List>;
  return *t;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool multiple(DWORD s) { return (s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool ownerDrawn(DWORD s) { return (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// A list that is not owner-drawn has strings whatever its style says; an owner-drawn one needs
// LBS_HASSTRINGS.
bool hasStrings(DWORD s) { return !ownerDrawn(s) || (s & LBS_HASSTRINGS); }

int fontHeight(HWND h, const List& l) {
  if (l.fontLine > 0) return l.fontLine;
  WindowDc w(h);
  // This fallback is not stored, so the next call tries again to measure the font.
  if (!w.dc) return 16;
  HGDIOBJ old = SelectObject(w.dc, fontOr(l.font));
  l.fontLine = lineHeight(w.dc);
  SelectObject(w.dc, old);
  return l.fontLine;
}

// Variable rows use their own height once it is set; other rows use the common height, or the
// font's line height if none was set. Index -1 asks for the common height directly.
int heightOf(HWND h, const List& l, int index) {
  if ((styleOf(h) & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < static_cast<int>(l.items.size()) &&
      l.items[static_cast<size_t>(index)].height > 0)
    return l.items[static_cast<size_t>(index)].height;
  return l.itemHeight > 0 ? l.itemHeight : fontHeight(h, l);
}

// Every row of a list that is not variable-height has the one height (0:
// count row by row).
int fixedHeight(HWND h, const List& l, DWORD style) {
  if (style & LBS_OWNERDRAWVARIABLE) return 0;
  return std::max(0, l.itemHeight > 0 ? l.itemHeight : fontHeight(h, l));
}

RECT barRect(HWND h, const List& l) {
  RECT r = clientRectOf(h);
  // A hidden bar is an empty rectangle at the right edge, so itemArea can take its left side in
  // both cases.
  if (!l.hasBar || !l.bar.shown) return RECT{r.right, r.top, r.right, r.bottom};
  const int w = std::min<LONG>(GetSystemMetrics(SM_CXVSCROLL), r.right - r.left);
  return RECT{r.right - w, r.top, r.right, r.bottom};
}

RECT itemArea(HWND h, const List& l) {
  RECT r = clientRectOf(h);
  r.right = barRect(h, l).left;
  return r;
}

// How many items from `top` fit entirely (at least one), in an area of
// that height.
int visibleCount(HWND h, const List& l, DWORD style, int areaHeight) {
  const int count = static_cast<int>(l.items.size());
  if (const int ih = fixedHeight(h, l, style)) {
    // An area of 100 with rows of 16 fits 6. With 10 items and top at 7 the answer is 3, because
    // only three rows are left.
    const int fit = std::max(1, areaHeight / ih);
    return l.top < count ? std::min(count - l.top, fit) : fit;
  }
  int y = 0, n = 0;
  for (int i = l.top; i < count; ++i) {
    y += heightOf(h, l, i);
    // A row cut off at the bottom does not count unless it is the first: heights 20, 30 and 40 in
    // an area of 60 give 2.
    if (y > areaHeight && n > 0) break;
    ++n;
    if (y >= areaHeight) break;
  }
  // With no rows to measure, the count comes from the common height.
  if (n == 0) {
    const int ih = std::max(1, heightOf(h, l, -1));
    n = std::max<int>(1, areaHeight / ih);
  }
  return n;
}

int visibleCount(HWND h, const List& l) {
  const RECT a = itemArea(h, l);
  return visibleCount(h, l, styleOf(h), a.bottom - a.top);
}

// The highest top that still fills the list.
int maxTop(HWND h, const List& l, DWORD style, int areaHeight) {
  const int count = static_cast<int>(l.items.size());
  int i = count;
  if (const int ih = fixedHeight(h, l, style)) {
    // 20 items of height 16 in an area of 100 give 20 - 6 = 14, so rows 14 to 19 fill the last
    // page.
    i = count - std::min(count, std::max(0, areaHeight) / ih);
  } else {
    // Rows of differing height are taken from the end upwards until the next one no longer fits.
    int room = areaHeight;
    while (i > 0) {
      const int hh = heightOf(h, l, i - 1);
      if (room < hh) break;
      room -= hh;
      --i;
    }
  }
  // When not even the last row fits, that row can still be the top one; an empty list gives 0.
  return std::clamp(i, 0, std::max(0, count - 1));
}

int maxTop(HWND h, const List& l) {
  const RECT a = itemArea(h, l);
  return maxTop(h, l, styleOf(h), a.bottom - a.top);
}

void syncBar(HWND h, List& l) {
  if (!l.hasBar) return;
  const int count = static_cast<int>(l.items.size());
  const bool wasShown = l.bar.shown;
  // The bar takes width only: the rows' area has the client's height
  // whether it shows or not.
  const DWORD style = styleOf(h);
  const RECT client = clientRectOf(h);
  const int height = client.bottom - client.top;
  const int vis = visibleCount(h, l, style, height);
  // LBS_DISABLENOSCROLL keeps the bar visible even when all rows fit.
  const bool need = count > vis || (style & LBS_DISABLENOSCROLL);
  l.bar.shown = need;
  l.bar.min = 0;
  l.bar.max = std::max(0, count - 1);
  l.bar.page = static_cast<UINT>(vis);
  l.bar.pos = std::clamp(l.top, 0, std::max(0, maxTop(h, l, style, height)));
  // The bar coming or going changes the width of the rows, so the list has to be drawn again.
  if (wasShown != l.bar.shown) redraw(h);
}

// While drawing is off (a list being filled) the bar waits for it to come
// back on: nothing is drawn meanwhile, and the rows' area keeps its height.
void update(HWND h, List& l) {
  if (!l.redrawOn) return;
  syncBar(h, l);
  redraw(h);
}

void setTop(HWND h, List& l, int top) {
  // Callers may pass positions beyond either end, as the wheel and the drag scrolling do; the
  // clamp absorbs them, and an unchanged top costs no repaint.
  const int t = std::clamp(top, 0, maxTop(h, l));
  if (t == l.top) return;
  l.top = t;
  update(h, l);
}

void ensureVisible(HWND h, List& l, int index) {
  if (index < 0 || index >= static_cast<int>(l.items.size())) return;
  if (index < l.top) {
    setTop(h, l, index);
    return;
  }
  const int vis = visibleCount(h, l);
  // With 6 rows visible from top 0, index 8 sets top to 3, which makes it the last of rows 3 to 8.
  if (index >= l.top + vis) setTop(h, l, index - vis + 1);
}

RECT itemRect(HWND h, const List& l, int index) {
  const RECT a = itemArea(h, l);
  int y = a.top;
  // Rows above the top get a position above the area, found by subtracting the heights in between,
  // so the rectangle may lie outside the visible part.
  if (index >= l.top) {
    for (int i = l.top; i < index; ++i) y += heightOf(h, l, i);
  } else {
    for (int i = index; i < l.top; ++i) y -= heightOf(h, l, i);
  }
  return RECT{a.left, y, a.right, y + heightOf(h, l, index)};
}

// The item under a point of the item area: index and whether the point is
// past the last item.
int itemAt(HWND h, const List& l, POINT p, bool* outside) {
  const RECT a = itemArea(h, l);
  if (outside) *outside = false;
  const int count = static_cast<int>(l.items.size());
  if (count == 0) {
    if (outside) *outside = true;
    return -1;
  }
  // Above the area the answer is the row just before the top one, which lets a drag upwards extend
  // the selection.
  if (p.y < a.top) {
    if (outside) *outside = true;
    return std::max(0, l.top - 1);
  }
  int y = a.top;
  for (int i = l.top; i < count; ++i) {
    const int hh = heightOf(h, l, i);
    if (p.y < y + hh) return i;
    y += hh;
  }
  // Below the last item the answer is still that item; the flag lets a click there be ignored
  // while a drag can use it.
  if (outside) *outside = true;
  return count - 1;
}

// Compares byte by byte without case; when one text begins the other, the shorter comes first, so
// "ab" sorts before "ABC".
int compareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, which a plain char above 127 can be.
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool startsNoCase(const std::string& s, const std::string& prefix) {
  // Also keeps the comparison below at equal lengths; an empty prefix matches any text.
  if (prefix.size() > s.size()) return false;
  return compareText(s.substr(0, prefix.size()), prefix) == 0;
}

HWND ownerOf(HWND h) { return notifyTarget(h); }

void notifyIf(HWND h, WORD code) {
  // Without LBS_NOTIFY the owner hears only about lack of space.
  if ((styleOf(h) & LBS_NOTIFY) || code == LBN_ERRSPACE) notify(h, code);
}

// Asks the owner for a row's height with WM_MEASUREITEM. For a combo box's list the question goes
// to the combo box's target, under the combo box's id.
int measure(HWND h, ULONG_PTR data, int index) {
  MEASUREITEMSTRUCT mi{};
  mi.CtlType = GetParent(h) && table().get(h) && table().get(h)->combo ? ODT_COMBOBOX : ODT_LISTBOX;
  mi.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  mi.itemID = static_cast<UINT>(index);
  mi.itemData = data;
  // The answer when the owner leaves the field alone. The result is raised to at least 1, so
  // heights from here can be divided by.
  mi.itemHeight = 16;
  RECT r = clientRectOf(h);
  mi.itemWidth = static_cast<UINT>(r.right - r.left);
  auto l = table().get(h);
  HWND target = l && l->combo ? notifyTarget(l->combo) : ownerOf(h);
  if (l && l->combo) mi.CtlID = static_cast<UINT>(GetDlgCtrlID(l->combo));
  if (target) SendMessage(target, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  return std::max<int>(1, static_cast<int>(mi.itemHeight));
}

// Where a sorted list takes a new item: after the items equal to it.
int sortedPosition(HWND h, const List& l, const Item& item, DWORD s) {
  int lo = 0, hi = static_cast<int>(l.items.size());
  // Texts added in order (a folder listing) go to the end.
  if (hasStrings(s) && hi > 0 && compareText(item.text, l.items.back().text) >= 0) return hi;
  // Binary search for the first item greater than the new one. For "b" in a, b, b, c: mid 2 is
  // equal, so lo becomes 3; mid 3 is greater, so hi becomes 3 and the item goes in at 3.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    int c;
    if (hasStrings(s)) {
      c = compareText(item.text, l.items[static_cast<size_t>(mid)].text);
    } else {
      COMPAREITEMSTRUCT ci{};
      ci.CtlType = l.combo ? ODT_COMBOBOX : ODT_LISTBOX;
      ci.CtlID = static_cast<UINT>(GetDlgCtrlID(l.combo ? l.combo : h));
      ci.hwndItem = l.combo ? l.combo : h;
      // The new item is not in the list yet, so it has no index; the owner compares by the item
      // data.
      ci.itemID1 = static_cast<UINT>(-1);
      ci.itemData1 = item.data;
      ci.itemID2 = static_cast<UINT>(mid);
      ci.itemData2 = l.items[static_cast<size_t>(mid)].data;
      HWND target = notifyTarget(l.combo ? l.combo : h);
      c = target ? static_cast<int>(SendMessage(target, WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci))) : 0;
    }
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Adds one item and answers its index. With strings lp is a text pointer, and null counts as empty
// text; without strings lp itself becomes the item data.
LRESULT insert(HWND h, List& l, DWORD s, int index, LPARAM lp, bool sorted) {
  Item item;
  if (hasStrings(s)) {
    const char* text = reinterpret_cast<const char*>(lp);
    item.text = text ? text : "";
  } else {
    item.data = static_cast<ULONG_PTR>(lp);
  }
  const int count = static_cast<int>(l.items.size());
  // Sorting overrides the index passed in; otherwise -1 or an index past the end appends.
  if (sorted) index = sortedPosition(h, l, item, s);
  else if (index < 0 || index > count) index = count;
  if (s & LBS_OWNERDRAWVARIABLE) item.height = measure(h, item.data, index);
  l.items.insert(l.items.begin() + index, std::move(item));
  // Keeps the selection on the same item: with cur 2, an insertion at 1 makes it 3. A cur of -1 is
  // below every index and stays.
  if (l.cur >= index) ++l.cur;
  // The first item of an empty list must leave caret and anchor at 0, hence the count test.
  if (l.caret >= index && count > 0) ++l.caret;
  if (l.anchor >= index && count > 0) ++l.anchor;
  update(h, l);
  return index;
}

// Tells the owner of an owner-drawn list that an item is going. It reads the item's data from the
// list, so it has to run before the item is erased.
void deleteItemMessage(HWND h, const List& l, int index) {
  if (!ownerDrawn(styleOf(h))) return;
  DELETEITEMSTRUCT d{};
  d.CtlType = l.combo ? ODT_COMBOBOX : ODT_LISTBOX;
  d.CtlID = static_cast<UINT>(GetDlgCtrlID(l.combo ? l.combo : h));
  d.itemID = static_cast<UINT>(index);
  d.hwndItem = l.combo ? l.combo : h;
  d.itemData = l.items[static_cast<size_t>(index)].data;
  if (HWND target = notifyTarget(l.combo ? l.combo : h))
    SendMessage(target, WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

LRESULT remove(HWND h, List& l, int index) {
  if (index < 0 || index >= static_cast<int>(l.items.size())) return LB_ERR;
  deleteItemMessage(h, l, index);
  l.items.erase(l.items.begin() + index);
  // Deleting the selected item leaves no selection; deleting one above it moves the index down
  // with its item.
  if (l.cur == index) l.cur = -1;
  else if (l.cur > index) --l.cur;
  const int count = static_cast<int>(l.items.size());
  // A caret on the deleted row keeps its index and so lands on the next item, unless the row was
  // the last: of three rows, deleting row 2 takes a caret there to 1.
  if (l.caret > index || l.caret >= count) l.caret = std::max(0, l.caret - 1);
  if (l.anchor > index || l.anchor >= count) l.anchor = std::max(0, l.anchor - 1);
  // Fewer rows lower the highest top, and without the clamp the list could end in blank space.
  l.top = std::clamp(l.top, 0, maxTop(h, l));
  update(h, l);
  return count;
}

void clearAll(HWND h, List& l) {
  if (ownerDrawn(styleOf(h)))
    for (int i = 0; i < static_cast<int>(l.items.size()); ++i) deleteItemMessage(h, l, i);
  l.items.clear();
  l.top = l.caret = l.anchor = 0;
  l.cur = -1;
  update(h, l);
}

bool isSelected(const List& l, DWORD s, int i) {
  if (i < 0 || i >= static_cast<int>(l.items.size())) return false;
  return multiple(s) ? l.items[static_cast<size_t>(i)].selected : l.cur == i;
}

// Single selection: selects one item (-1: none); true when it changed.
bool selectOne(HWND h, List& l, int index) {
  const DWORD s = styleOf(h);
  if (s & LBS_NOSEL) return false;
  const int count = static_cast<int>(l.items.size());
  // An index past the end clears the selection, like -1.
  if (index >= count) index = -1;
  bool changed = false;
  if (multiple(s)) {
    for (int i = 0; i < count; ++i) {
      const bool want = i == index;
      if (l.items[static_cast<size_t>(i)].selected != want) {
        l.items[static_cast<size_t>(i)].selected = want;
        changed = true;
      }
    }
  } else {
    changed = l.cur != index;
    l.cur = index;
  }
  // Clearing the selection leaves caret and anchor where they were, so keyboard movement goes on
  // from the same row.
  if (index >= 0) {
    l.caret = index;
    l.anchor = index;
  }
  if (changed || index >= 0) update(h, l);
  return changed;
}

// Sets or clears the flags of a range given in either order, cut to the existing items. It does
// not repaint, so callers follow it with update.
bool selectRange(List& l, int from, int to, bool on) {
  const int count = static_cast<int>(l.items.size());
  if (from > to) std::swap(from, to);
  bool changed = false;
  for (int i = std::max(0, from); i <= std::min(to, count - 1); ++i) {
    if (l.items[static_cast<size_t>(i)].selected != on) {
      l.items[static_cast<size_t>(i)].selected = on;
      changed = true;
    }
  }
  return changed;
}

int dialogBaseX(HWND h, const List& l) {
  (void)h;
  return platform::dialogBaseUnitsOf(fontOr(l.font)).cx;
}

void drawItem(HWND h, HDC dc, const List& l, int i, const RECT& r, COLORREF text, COLORREF back) {
  const DWORD s = styleOf(h);
  const bool sel = isSelected(l, s, i);
  // Owner-drawn rows are left wholly to the owner, selection and focus included; these are passed
  // in itemState.
  if (ownerDrawn(s)) {
    DRAWITEMSTRUCT d{};
    d.CtlType = l.combo ? ODT_COMBOBOX : ODT_LISTBOX;
    d.CtlID = static_cast<UINT>(GetDlgCtrlID(l.combo ? l.combo : h));
    d.itemID = static_cast<UINT>(i);
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = (sel ? ODS_SELECTED : 0) | (l.focus && i == l.caret ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    d.hwndItem = l.combo ? l.combo : h;
    d.hDC = dc;
    d.rcItem = r;
    d.itemData = i >= 0 ? l.items[static_cast<size_t>(i)].data : 0;
    if (HWND target = notifyTarget(l.combo ? l.combo : h))
      SendMessage(target, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    return;
  }
  fillRect(dc, r, sel ? sys(COLOR_HIGHLIGHT) : back);
  SetTextColor(dc, sel ? sys(COLOR_HIGHLIGHTTEXT) : (IsWindowEnabled(h) ? text : sys(COLOR_GRAYTEXT)));
  SetBkMode(dc, TRANSPARENT);
  const std::string& t = l.items[static_cast<size_t>(i)].text;
  const int x = r.left + 2;
  // Centres the line: a row of 20 with a line of 16 starts 2 pixels down, and a line taller than
  // its row starts at the row's top.
  const int y = r.top + std::max<LONG>(0, (r.bottom - r.top - lineHeight(dc)) / 2);
  // Limits the clipping to this row; the RestoreDC below undoes it for the rows after.
  SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  if (s & LBS_USETABSTOPS) {
    const int base = dialogBaseX(h, l);
    std::vector<INT> stops;
    // Stops are in dialog units, four to the base width: with a base of 8, stop 32 lies at 64
    // pixels. Without stops, one at 32 units is used.
    for (int st : l.tabStops) stops.push_back(MulDiv(st, base, 4));
    if (stops.empty()) stops.push_back(MulDiv(32, base, 4));
    TabbedTextOut(dc, x, y, t.c_str(), static_cast<int>(t.size()), static_cast<int>(stops.size()), stops.data(), x);
  } else {
    TextOut(dc, x, y, t.c_str(), static_cast<int>(t.size()));
  }
  RestoreDC(dc, -1);
}

void paint(HWND h, HDC dc, List& l) {
  const DWORD s = styleOf(h);
  HGDIOBJ oldFont = SelectObject(dc, fontOr(l.font));
  // Has to come before the colours are read back, because the DC may get its text and background
  // colours in this call.
  HBRUSH bg = controlColors(l.combo ? l.combo : h, dc, WM_CTLCOLORLISTBOX);
  const COLORREF text = GetTextColor(dc);
  const COLORREF back = GetBkColor(dc);
  const RECT area = itemArea(h, l);
  // Covers the whole row area, including the part below the last item, because WM_ERASEBKGND
  // paints nothing.
  FillRect(dc, &area, bg);
  const int count = static_cast<int>(l.items.size());
  int y = area.top;
  // Goes on until the bottom edge is reached, so a last row that is only partly visible is drawn
  // too.
  for (int i = l.top; i < count && y < area.bottom; ++i) {
    const RECT r{area.left, y, area.right, y + heightOf(h, l, i)};
    drawItem(h, dc, l, i, r, text, back);
    y = r.bottom;
  }
  // Owner-drawn rows learn of the focus through ODS_FOCUS instead.
  if (l.focus && !ownerDrawn(s)) {
    if (count > 0 && l.caret >= l.top && l.caret < count) {
      RECT f = itemRect(h, l, l.caret);
      if (f.top < area.bottom) DrawFocusRect(dc, &f);
    } else if (count == 0) {
      // An empty list with the focus shows it as a rectangle of one row's height at the top.
      RECT f{area.left, area.top, area.right, area.top + heightOf(h, l, -1)};
      DrawFocusRect(dc, &f);
    }
  }
  if (l.hasBar && l.bar.shown) {
    const RECT br = barRect(h, l);
    // A bar part looks pressed only while the mouse is still over it.
    const SbPart pressed = l.barTracker.active() && l.barTracker.inside ? l.barTracker.part : SbPart::None;
    drawBar(dc, br, l.bar, pressed, IsWindowEnabled(h));
  }
  SelectObject(dc, oldFont);
}

// Callback for the bar's mouse tracking: it turns a bar action into the scroll message that
// listBoxProc handles.
void sendToSelf(HWND owner, HWND, bool vertical, WORD code, int pos) {
  SendMessage(owner, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

// Callback registered for bars changed from outside. It runs against syncBar's direction, taking
// top from the bar's position.
void barsChanged(HWND h) {
  if (auto l = table().get(h)) {
    l->top = std::clamp(l->bar.pos, 0, maxTop(h, *l));
    redraw(h);
  }
}

// The mouse picked item i (down or drag); mods are the key states.
void mousePick(HWND h, List& l, int i, bool down, WPARAM mods) {
  const DWORD s = styleOf(h);
  if (i < 0 || (s & LBS_NOSEL)) return;
  if (s & LBS_EXTENDEDSEL) {
    // Ctrl and click toggles one item and leaves the rest alone; the item becomes the anchor for a
    // later Shift range.
    if (down && (mods & MK_CONTROL) && !(mods & MK_SHIFT)) {
      l.items[static_cast<size_t>(i)].selected = !l.items[static_cast<size_t>(i)].selected;
      l.anchor = i;
      l.caret = i;
      l.trackChanged = true;
    } else if ((mods & MK_SHIFT) || !down) {
      // Shift and click, or a drag, selects from the anchor to this item: anchor 2 and item 5 give
      // 2 to 5. Unless Ctrl is held, the rest is cleared first. The anchor does not move, so the
      // range can shrink again.
      bool ch = false;
      if (!(mods & MK_CONTROL)) ch |= selectRange(l, 0, static_cast<int>(l.items.size()) - 1, false);
      ch |= selectRange(l, l.anchor, i, true);
      l.caret = i;
      l.trackChanged |= ch;
    } else {
      // A plain click leaves just this item selected and always counts as a change, even if it was
      // selected before.
      bool ch = selectRange(l, 0, static_cast<int>(l.items.size()) - 1, false);
      l.items[static_cast<size_t>(i)].selected = true;
      l.anchor = l.caret = i;
      l.trackChanged |= ch || true;
    }
    update(h, l);
  } else if (s & LBS_MULTIPLESEL) {
    // Each press toggles one item; dragging on does not toggle further ones.
    if (down) {
      l.items[static_cast<size_t>(i)].selected = !l.items[static_cast<size_t>(i)].selected;
      l.trackChanged = true;
    }
    l.caret = i;
    update(h, l);
  } else {
    if (l.cur != i) l.trackChanged = true;
    l.cur = i;
    l.caret = l.anchor = i;
    update(h, l);
  }
}

void keyMove(HWND h, List& l, int to, bool shift, bool ctrl) {
  const DWORD s = styleOf(h);
  const int count = static_cast<int>(l.items.size());
  if (count == 0) return;
  to = std::clamp(to, 0, count - 1);
  // In this style the keys move only the caret; Space toggles the item under it.
  if (s & LBS_MULTIPLESEL) {
    l.caret = to;
    ensureVisible(h, l, to);
    update(h, l);
    return;
  }
  if (s & LBS_EXTENDEDSEL) {
    // Ctrl moves the caret without touching the selection, so that Ctrl and Space can toggle a
    // distant item.
    if (ctrl && !shift) {
      l.caret = to;
      ensureVisible(h, l, to);
      update(h, l);
      return;
    }
    selectRange(l, 0, count - 1, false);
    // With Shift the anchor stays and the range runs from it to the new row; without it the new
    // row is the only one selected and becomes the anchor.
    if (shift) selectRange(l, l.anchor, to, true);
    else {
      l.items[static_cast<size_t>(to)].selected = true;
      l.anchor = to;
    }
    l.caret = to;
    ensureVisible(h, l, to);
    update(h, l);
    notifyIf(h, LBN_SELCHANGE);
    return;
  }
  const bool changed = l.cur != to;
  l.cur = to;
  l.caret = l.anchor = to;
  ensureVisible(h, l, to);
  update(h, l);
  // Pressing Up on the first item or Down on the last moves nothing, so no notification goes out.
  if (changed) notifyIf(h, LBN_SELCHANGE);
}

// Answers the length without the terminator, so the caller's buffer needs one byte more; a null
// buffer just asks for the length. Without strings the item data is copied instead.
LRESULT copyText(const List& l, DWORD s, int i, LPARAM lp) {
  if (i < 0 || i >= static_cast<int>(l.items.size())) return LB_ERR;
  if (!hasStrings(s)) {
    if (lp) std::memcpy(reinterpret_cast<void*>(lp), &l.items[static_cast<size_t>(i)].data, sizeof(ULONG_PTR));
    return sizeof(ULONG_PTR);
  }
  const std::string& t = l.items[static_cast<size_t>(i)].text;
  if (lp) {
    char* out = reinterpret_cast<char*>(lp);
    std::memcpy(out, t.data(), t.size());
    out[t.size()] = '\0';
  }
  return static_cast<LRESULT>(t.size());
}

LRESULT find(const List& l, DWORD s, WPARAM start, LPARAM lp, bool exact) {
  const int count = static_cast<int>(l.items.size());
  if (count == 0) return LB_ERR;
  const int from = static_cast<int>(static_cast<intptr_t>(start));
  for (int k = 1; k <= count; ++k) {
    // Starts after the given index, wraps round and tries that index last: with 5 items and start
    // 3 the order is 4, 0, 1, 2, 3. A negative start begins at 0.
    const int i = ((from < 0 ? -1 : from) + k) % count;
    const Item& it = l.items[static_cast<size_t>(i)];
    if (!hasStrings(s)) {
      if (it.data == static_cast<ULONG_PTR>(lp)) return i;
      continue;
    }
    const char* want = reinterpret_cast<const char*>(lp);
    const std::string w = want ? want : "";
    if (exact ? compareText(it.text, w) == 0 : startsNoCase(it.text, w)) return i;
  }
  return LB_ERR;
}

// Shrinks the window so that no row is cut off: a client height of 100 with rows of 16 leaves 4
// over, and the window loses 4. Variable rows have no common height to fit, and a combo box's list
// keeps its size.
void adjustIntegralHeight(HWND h, List& l) {
  const DWORD s = styleOf(h);
  if ((s & LBS_NOINTEGRALHEIGHT) || (s & LBS_OWNERDRAWVARIABLE) || l.combo) return;
  RECT c = clientRectOf(h);
  const int ih = heightOf(h, l, -1);
  const int ch = c.bottom - c.top;
  // A client no taller than one row is left alone rather than shrunk to nothing.
  if (ih <= 0 || ch <= ih) return;
  const int extra = ch % ih;
  if (extra == 0) return;
  RECT w{0, 0, 0, 0};
  GetWindowRect(h, &w);
  SetWindowPos(h, nullptr, 0, 0, w.right - w.left, w.bottom - w.top - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void listBoxSetComboOwner(HWND list, HWND combo) {
  if (auto l = table().get(list)) l->combo = combo;
  setNotifyTarget(list, combo);
}

// WM_NCCREATE makes the state and WM_NCDESTROY drops it; messages outside that span go to
// DefWindowProc. The style and item count are read once per message, before the case runs.
LRESULT listBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto l = table().make(h);
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
    // The list of a combo box is made with the combo box as its parameter.
    char cls[16] = {};
    GetClassName(h, cls, sizeof cls);
    if (strcasecmp(cls, "ComboLBox") == 0 && cs->lpCreateParams) {
      l->combo = static_cast<HWND>(cs->lpCreateParams);
      setNotifyTarget(h, l->combo);
    }
    if (cs->style & WS_VSCROLL) {
      l->hasBar = true;
      // The bar is drawn inside the client area, so the style bits go; otherwise the window would
      // have a system bar as well.
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(cs->style) & ~(WS_VSCROLL | WS_HSCROLL)));
      registerOwnBars(h, OwnBars{nullptr, &l->bar, barsChanged});
    }
    return DefWindowProc(h, msg, wp, lp);
  }
  auto lref = table().get(h);
  if (!lref) return DefWindowProc(h, msg, wp, lp);
  List& l = *lref;
  const DWORD s = styleOf(h);
  const int count = static_cast<int>(l.items.size());
  switch (msg) {
    case WM_CREATE:
      // Fixed-height lists ask the owner once, before there are any items; variable ones ask at
      // each insertion.
      if (s & LBS_OWNERDRAWFIXED) l.itemHeight = measure(h, 0, 0);
      adjustIntegralHeight(h, l);
      syncBar(h, l);
      return 0;
    case WM_DESTROY:
      // Owners may hold memory behind the item data, so each item is reported before the list is
      // emptied.
      if (ownerDrawn(s))
        for (int i = 0; i < count; ++i) deleteItemMessage(h, l, i);
      l.items.clear();
      return 0;
    case WM_NCDESTROY:
      forgetOwnBars(h);
      forgetNotifyTarget(h);
      table().drop(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_ERASEBKGND:
      // Says the background is done; paint fills the row area itself, which avoids flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // BeginPaint and EndPaint run even while drawing is off, since they validate the window and
      // WM_PAINT would otherwise keep coming.
      if (dc && l.redrawOn) paint(h, dc, l);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SIZE:
      // A taller window shows more rows and so lowers the highest top; the clamp keeps the last
      // page full.
      l.top = std::clamp(l.top, 0, maxTop(h, l));
      syncBar(h, l);
      redraw(h);
      return 0;
    case WM_SETREDRAW:
      l.redrawOn = wp != 0;
      if (l.redrawOn) update(h, l);
      return 0;
    case WM_SETFONT:
      l.font = reinterpret_cast<HFONT>(wp);
      // Forgets the height measured with the old font, so the next layout question measures the
      // new one.
      l.fontLine = 0;
      adjustIntegralHeight(h, l);
      if (LOWORD(static_cast<uintptr_t>(lp))) update(h, l);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(l.font);
    case WM_ENABLE:
      redraw(h);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      l.focus = true;
      redraw(h);
      notifyIf(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l.focus = false;
      redraw(h);
      notifyIf(h, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT cr = clientRectOf(h);
      if (l.combo && !PtInRect(&cr, p)) {
        // A dropped list closes when the click lands elsewhere.
        SendMessage(l.combo, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), kDismissed), reinterpret_cast<LPARAM>(h));
        return 0;
      }
      const RECT br = barRect(h, l);
      // The bar lies inside the client area, so it has to be tested before the items.
      if (l.hasBar && l.bar.shown && PtInRect(&br, p)) {
        scrollMouseDown(h, br, l.bar, l.barTracker, p, sendToSelf, h);
        redraw(h);
        return 0;
      }
      // A combo box's list does not take the focus. Focus handlers may destroy the window, hence
      // the IsWindow test that follows.
      if (!l.combo && GetFocus() != h) SetFocus(h);
      if (!IsWindow(h)) return 0;
      bool outside = false;
      const int i = itemAt(h, l, p, &outside);
      // The first click of the pair has already selected the item, so the second only notifies and
      // starts no tracking.
      if (msg == WM_LBUTTONDBLCLK && !outside && i >= 0) {
        notifyIf(h, LBN_DBLCLK);
        return 0;
      }
      l.tracking = true;
      l.trackChanged = false;
      // The capture keeps mouse moves coming after the pointer leaves the list, which the drag
      // scrolling depends on.
      if (!l.combo || GetCapture() != h) SetCapture(h);
      if (!outside) mousePick(h, l, i, true, wp);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (l.barTracker.active()) {
        scrollMouseMove(h, barRect(h, l), l.bar, l.barTracker, p, sendToSelf, h);
        redraw(h);
        return 0;
      }
      // A dropped list follows the mouse without a pressed button; other lists do so only while
      // tracking.
      const bool dropped = l.combo && (GetWindowLong(h, GWL_STYLE) & WS_POPUP);
      if (!l.tracking && !dropped) return 0;
      bool outside = false;
      const int i = itemAt(h, l, p, &outside);
      // Dragging past the top or bottom edge scrolls one row for each mouse move.
      if (p.y < 0 && l.top > 0) setTop(h, l, l.top - 1);
      if (p.y >= clientRectOf(h).bottom && i + 1 < count) setTop(h, l, l.top + 1);
      // Ctrl is masked out, so an extended drag clears the rows outside its range instead of
      // adding to them.
      if (!(s & LBS_MULTIPLESEL) && i >= 0) mousePick(h, l, i, false, wp & ~MK_CONTROL);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (l.barTracker.active()) {
        scrollMouseUp(h, l.bar, l.barTracker, sendToSelf, h);
        redraw(h);
        return 0;
      }
      if (!l.tracking) return 0;
      l.tracking = false;
      if (!l.combo && GetCapture() == h) ReleaseCapture();
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT cr = clientRectOf(h);
      if (l.trackChanged) notifyIf(h, LBN_SELCHANGE);
      // The notification before this may have destroyed the window. A release outside the list
      // picks nothing, so the combo box is not told.
      if (l.combo && IsWindow(h) && PtInRect(&cr, p))
        SendMessage(l.combo, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), kPicked), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the drag without a button release, so the bar's
      // repeat timer has to be stopped here.
      if (reinterpret_cast<HWND>(lp) != h) {
        l.tracking = false;
        if (l.barTracker.active()) {
          l.barTracker.part = SbPart::None;
          KillTimer(h, kScrollRepeatTimer);
        }
      }
      return 0;
    case WM_TIMER:
      // While a bar part is held down, each tick repeats its action for the present mouse
      // position.
      if (wp == kScrollRepeatTimer) {
        POINT p{0, 0};
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        scrollRepeat(h, barRect(h, l), l.bar, l.barTracker, p, sendToSelf, h);
      }
      return 0;
    case WM_VSCROLL: {
      const WORD code = LOWORD(wp);
      if (code == SB_ENDSCROLL) return 0;
      // Works on a copy filled from the list itself, so scroll messages also work when there is no
      // bar and l.bar is not kept up to date.
      ScrollModel m = l.bar;
      m.pos = l.top;
      m.max = std::max(0, count - 1);
      m.page = static_cast<UINT>(visibleCount(h, l));
      const int next = scrolledPosition(m, code, static_cast<SHORT>(HIWORD(wp)), 1, visibleCount(h, l));
      setTop(h, l, next);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const int delta = static_cast<SHORT>(HIWORD(wp));
      // One notch of 120 moves three rows up; -240 moves six down.
      setTop(h, l, l.top - (delta / WHEEL_DELTA) * 3);
      return 0;
    }
    case WM_KEYDOWN: {
      int vk = static_cast<int>(wp);
      if ((s & LBS_WANTKEYBOARDINPUT) && !l.combo) {
        HWND target = notifyTarget(h);
        const auto r = target ? static_cast<int>(SendMessage(target, WM_VKEYTOITEM, MAKEWPARAM(vk, l.caret),
                                                             reinterpret_cast<LPARAM>(h)))
                              : -1;
        // The owner answers -2 when it has dealt with the key, an index to move to that item, or
        // -1 for the normal handling below.
        if (r == -2) return 0;
        if (r >= 0) {
          keyMove(h, l, r, false, false);
          return 0;
        }
      }
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      const int vis = visibleCount(h, l);
      switch (vk) {
        case VK_UP: keyMove(h, l, l.caret - 1, shift, ctrl); break;
        // In a single-selection list with nothing selected, Down takes item 0 instead of skipping
        // to the one after the caret.
        case VK_DOWN: keyMove(h, l, (count > 0 && l.cur < 0 && !multiple(s)) ? 0 : l.caret + 1, shift, ctrl); break;
        // A page keeps one row in view for orientation: with 6 visible rows the caret moves 5.
        case VK_PRIOR: keyMove(h, l, l.caret - std::max(1, vis - 1), shift, ctrl); break;
        case VK_NEXT: keyMove(h, l, l.caret + std::max(1, vis - 1), shift, ctrl); break;
        case VK_HOME: keyMove(h, l, 0, shift, ctrl); break;
        case VK_END: keyMove(h, l, count - 1, shift, ctrl); break;
        case VK_SPACE:
          // In an extended list Space needs Ctrl; in a plain multiple list it toggles by itself.
          if (count > 0 && multiple(s) && (!(s & LBS_EXTENDEDSEL) || ctrl)) {
            l.items[static_cast<size_t>(l.caret)].selected = !l.items[static_cast<size_t>(l.caret)].selected;
            l.anchor = l.caret;
            update(h, l);
            notifyIf(h, LBN_SELCHANGE);
          }
          break;
        default: break;
      }
      return 0;
    }
    case WM_CHAR: {
      const char c = static_cast<char>(wp);
      if (wp < 0x20 || wp > 0xFF || !hasStrings(s) || count == 0) return 0;
      if ((s & LBS_WANTKEYBOARDINPUT) && !l.combo) {
        HWND target = notifyTarget(h);
        if (target) {
          const auto r = static_cast<int>(
              SendMessage(target, WM_CHARTOITEM, MAKEWPARAM(wp, l.caret), reinterpret_cast<LPARAM>(h)));
          if (r == -2) return 0;
          if (r >= 0) {
            keyMove(h, l, r, false, false);
            return 0;
          }
        }
      }
      const std::string prefix(1, c);
      // The search starts after the caret, so typing the same letter again steps through the items
      // that begin with it.
      const LRESULT at = find(l, s, static_cast<WPARAM>(l.caret), reinterpret_cast<LPARAM>(prefix.c_str()), false);
      if (at >= 0) keyMove(h, l, static_cast<int>(at), false, false);
      return 0;
    }
    // ----- LB_* -----
    case LB_ADDSTRING:
      return insert(h, l, s, -1, lp, (s & LBS_SORT) != 0);
    // Adds a whole vector of texts and answers the new item count, where LB_ADDSTRING answers an
    // index.
    case LB_ADDSTRINGS: {
      const auto* texts = reinterpret_cast<const std::vector<const char*>*>(lp);
      if (!hasStrings(s) || !texts) return LB_ERR;
      l.items.reserve(l.items.size() + texts->size());
      for (const char* t : *texts) insert(h, l, s, -1, reinterpret_cast<LPARAM>(t), (s & LBS_SORT) != 0);
      return static_cast<LRESULT>(l.items.size());
    }
    case LB_INSERTSTRING:
      // Inserts at the given place even in a sorted list.
      return insert(h, l, s, static_cast<int>(static_cast<intptr_t>(wp)), lp, false);
    case LB_ADDFILE:
      return insert(h, l, s, -1, lp, (s & LBS_SORT) != 0);
    case LB_DELETESTRING:
      return remove(h, l, static_cast<int>(static_cast<intptr_t>(wp)));
    case LB_RESETCONTENT:
      clearAll(h, l);
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_GETTEXT:
      return copyText(l, s, static_cast<int>(static_cast<intptr_t>(wp)), lp);
    case LB_GETALLTEXTS: {
      auto* out = reinterpret_cast<std::vector<std::string>*>(lp);
      if (!hasStrings(s) || !out) return LB_ERR;
      out->clear();
      out->reserve(l.items.size());
      for (const Item& item : l.items) out->push_back(item.text);
      return count;
    }
    case LB_GETTEXTLEN: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      if (i < 0 || i >= count) return LB_ERR;
      return hasStrings(s) ? static_cast<LRESULT>(l.items[static_cast<size_t>(i)].text.size())
                           : static_cast<LRESULT>(sizeof(ULONG_PTR));
    }
    case LB_GETITEMDATA: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      if (i < 0 || i >= count) return LB_ERR;
      return static_cast<LRESULT>(l.items[static_cast<size_t>(i)].data);
    }
    case LB_SETITEMDATA: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      if (i < 0 || i >= count) return LB_ERR;
      l.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lp);
      // Without strings the data is what the owner draws from, so a new value has to be shown.
      if (!hasStrings(s)) redraw(h);
      return LB_OKAY;
    }
    case LB_SETCURSEL: {
      if (multiple(s)) return LB_ERR;
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      selectOne(h, l, i < 0 || i >= count ? -1 : i);
      if (i >= 0 && i < count) ensureVisible(h, l, i);
      // Index -1 clears the selection and still answers LB_ERR, so that answer does not mean
      // nothing happened.
      return (i < 0 || i >= count) ? LB_ERR : i;
    }
    case LB_GETCURSEL:
      // The multiple styles have no single current item, so the caret stands in for it.
      if (multiple(s)) return count ? l.caret : LB_ERR;
      return l.cur >= 0 ? l.cur : LB_ERR;
    case LB_SETSEL: {
      if (!multiple(s)) return LB_ERR;
      const int i = static_cast<int>(lp);
      // Index -1 addresses all items and leaves caret and anchor alone.
      if (i == -1) {
        selectRange(l, 0, count - 1, wp != 0);
      } else {
        if (i < 0 || i >= count) return LB_ERR;
        l.items[static_cast<size_t>(i)].selected = wp != 0;
        l.caret = i;
        l.anchor = i;
      }
      update(h, l);
      return LB_OKAY;
    }
    case LB_GETSEL: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      if (i < 0 || i >= count) return LB_ERR;
      return isSelected(l, s, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      if (!multiple(s)) return LB_ERR;
      return std::count_if(l.items.begin(), l.items.end(), [](const Item& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!multiple(s)) return LB_ERR;
      int* out = reinterpret_cast<int*>(lp);
      const int max = static_cast<int>(static_cast<intptr_t>(wp));
      int n = 0;
      for (int i = 0; i < count && n < max; ++i)
        if (l.items[static_cast<size_t>(i)].selected) {
          // A null array gives just the number of selected items, up to the maximum passed in.
          if (out) out[n] = i;
          ++n;
        }
      return n;
    }
    case LB_SELITEMRANGE:
      if (!multiple(s)) return LB_ERR;
      selectRange(l, LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)), wp != 0);
      update(h, l);
      return LB_OKAY;
    case LB_SELITEMRANGEEX: {
      if (!multiple(s)) return LB_ERR;
      const int a = static_cast<int>(static_cast<intptr_t>(wp));
      const int b = static_cast<int>(lp);
      // The order of the ends decides: 2 and 5 select rows 2 to 5, while 5 and 2 clear them.
      if (a <= b) selectRange(l, a, b, true);
      else selectRange(l, b, a, false);
      update(h, l);
      return LB_OKAY;
    }
    case LB_SELECTSTRING: {
      const LRESULT at = find(l, s, wp, lp, false);
      if (at < 0) return LB_ERR;
      if (multiple(s)) return LB_ERR;
      selectOne(h, l, static_cast<int>(at));
      ensureVisible(h, l, static_cast<int>(at));
      return at;
    }
    case LB_FINDSTRING:
      return find(l, s, wp, lp, false);
    case LB_FINDSTRINGEXACT:
      return find(l, s, wp, lp, true);
    case LB_DIR: {
      const char* spec = reinterpret_cast<const char*>(lp);
      if (!spec) return LB_ERR;
      LRESULT last = LB_ERR;
      for (const std::string& e : directoryEntries(spec, static_cast<UINT>(wp)))
        last = insert(h, l, s, -1, reinterpret_cast<LPARAM>(e.c_str()), (s & LBS_SORT) != 0);
      // The index of the entry added last, or LB_ERR when the listing was empty.
      return last;
    }
    case LB_GETTOPINDEX:
      return l.top;
    case LB_SETTOPINDEX: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      if (i < 0 || (i >= count && count > 0)) return LB_ERR;
      setTop(h, l, i);
      return LB_OKAY;
    }
    case LB_SETCARETINDEX: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      if (i < 0 || i >= count) return LB_ERR;
      l.caret = i;
      ensureVisible(h, l, i);
      redraw(h);
      return LB_OKAY;
    }
    case LB_GETCARETINDEX:
      return l.caret;
    case LB_SETANCHORINDEX: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      if (i < 0 || i >= count) return LB_ERR;
      l.anchor = i;
      return LB_OKAY;
    }
    case LB_GETANCHORINDEX:
      return l.anchor;
    case LB_GETITEMRECT: {
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      auto* out = reinterpret_cast<RECT*>(lp);
      // Index 0 is allowed in an empty list and gives the place the first row would take.
      if (!out || i < 0 || (i >= count && i != 0)) return LB_ERR;
      *out = itemRect(h, l, i);
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      bool outside = false;
      const int i = itemAt(h, l, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
      // The low word is the item and the high word is 1 for a point outside the items; an empty
      // list gives item 0 with that flag set.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::max(0, i)), outside ? 1 : 0));
    }
    case LB_SETITEMHEIGHT: {
      const int hh = LOWORD(static_cast<uintptr_t>(lp));
      if (hh <= 0 || hh > 255) return LB_ERR;
      const int i = static_cast<int>(static_cast<intptr_t>(wp));
      // Only a variable-height list sets one row's height; in other lists the index is ignored and
      // the common height changes.
      if ((s & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < count) l.items[static_cast<size_t>(i)].height = hh;
      else l.itemHeight = hh;
      update(h, l);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      return heightOf(h, l, static_cast<int>(static_cast<intptr_t>(wp)));
    case LB_SETTABSTOPS: {
      const int n = static_cast<int>(static_cast<intptr_t>(wp));
      const auto* stops = reinterpret_cast<const INT*>(lp);
      // A count of 0 leaves the stops empty, which brings back the default used in drawItem.
      l.tabStops.clear();
      if (n == 1 && stops) {
        // One stop: every that many dialog units.
        for (int k = 1; k <= 64; ++k) l.tabStops.push_back(stops[0] * k);
      } else if (n > 1 && stops) {
        l.tabStops.assign(stops, stops + n);
      }
      redraw(h);
      return TRUE;
    }
    case LB_SETHORIZONTALEXTENT:
      l.horizontalExtent = static_cast<int>(static_cast<intptr_t>(wp));
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return l.horizontalExtent;
    case LB_SETCOLUMNWIDTH:
      return 0;
    case LB_INITSTORAGE:
      // Reserves room for that many more items and adds none; a negative count reserves nothing
      // extra.
      l.items.reserve(l.items.size() + static_cast<size_t>(std::max<intptr_t>(0, static_cast<intptr_t>(wp))));
      return static_cast<LRESULT>(l.items.capacity());
    case LB_SETCOUNT:
      return LB_ERR;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace platform::ctl
