// The "PCTREE32" list control: state per window, drawing into the window's
// image, mouse and keyboard, and the operations exported by ordinal.
#include "platform/controls/pctree.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/wincore/controls.h"

// C linkage keeps the names unmangled, and default visibility keeps them exported even when the
// library is built with hidden symbols.
#define PCTREE_EXPORT extern "C" __attribute__((visibility("default")))

namespace pctree {

// Small, since a fill makes and drops one per row: most rows are never
// drawn, so a text has its own storage only once one is set.
struct Item {
  // Null stands for the empty text; setText drops the string again when it is given no characters.
  std::unique_ptr<std::string> textStore;
  // Index into the tree's pictures, not a Picture's id. It may point past the list, so hasPicture
  // checks it at each use.
  int32_t picture = -1;
  int32_t level = 0;
  // Nonzero draws the text in the system's gray, unless the row is selected.
  int16_t flag = 0;
  bool selected = false;
  bool asked = false;  // the text callback was asked for it
  bool inTree = false;  // added and not yet removed: a handle the tree answers to

  // An item without storage answers with one shared empty string, so reading never allocates. The
  // reference must not be kept across a setText, which may free the string behind it.
  const std::string& text() const {
    static const std::string none;
    return textStore ? *textStore : none;
  }
  // With n == 0 the pointer is not read, so callers may pass null for an empty text.
  void setText(const char* p, size_t n) {
    if (n == 0) {
      textStore.reset();
      return;
    }
    if (!textStore) textStore = std::make_unique<std::string>();
    textStore->assign(p, n);
  }
};

// Items live in arrays, one per block, shared by the block and the tree
// that received some of them, so adding a row allocates nothing of its own
// and a handle is checked by address against the tree's arrays.
struct Arena {
  // Block and tree each hold a share, so the array lives until both have let go. Deleting a block
  // leaves the rows it already gave to the tree intact.
  std::shared_ptr<Item[]> items;
  size_t size = 0;
};

// A batch of items that the client fills in before they become rows. Indexes count from the first
// item not added yet: with size 10 and added 4, left() is 6, at(0) is items[4] and at(6) is null.
struct Block {
  HWND owner = nullptr;
  Arena arena;
  // Items are added from the front, so those not added yet are the array's
  // items from `added` on, in order.
  size_t added = 0;
  size_t left() const { return arena.size - added; }
  // The index-th item not added yet, null past them.
  Item* at(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < left() ? &arena.items[added + static_cast<size_t>(index)] : nullptr;
  }
};

}  // namespace pctree

namespace {

using pctree::Block;
using pctree::Item;

constexpr int kLevelIndent = 16;
constexpr int kPictureGap = 3;
constexpr int kTextPad = 2;
constexpr int kWheelRows = 3;
constexpr int kBarId = 1;

struct Picture {
  int32_t id = 0;
  HBITMAP raised = nullptr;
  HBITMAP pressed = nullptr;
};

// State of one window. The items are plain pointers into the arrays held by `arenas`, so an array
// must stay there as long as one of its items is listed. Indexes such as caret and anchor use -1
// for none.
struct Tree {
  std::vector<Item*> items;
  // The arrays holding the items, by start address.
  std::map<uintptr_t, pctree::Arena> arenas;
  bool multi = false;
  int caret = -1;
  int anchor = -1;
  int top = 0;
  std::vector<Picture> pictures;
  int picWidth = 0;
  int picHeight = 0;
  bool picShown = false;
  int rowGap = 0;
  // Percent of the visible rows that Page Up and Page Down move by.
  int pageStep = 100;
  bool fullRow = false;
  std::vector<int32_t> tabs;
  // Runs parallel to `tabs`: true cuts the column starting at that stop before the next one.
  std::vector<bool> tabCut;
  pctree::NotifyCallback notify = nullptr;
  uintptr_t notifyUser = 0;
  pctree::ItemCallback itemGone = nullptr;
  uintptr_t itemUser = 0;
  pctree::TextCallback textNeeded = nullptr;
  uintptr_t textUser = 0;
  // Nonzero asks the client once per item; zero asks before each drawing of the row.
  int32_t textOnce = 1;
  // Row of the notification being delivered, for the client to query from inside its callback; -1
  // outside one.
  int notified = -1;
  int16_t notifiedOnPicture = 0;
  // Owned by whoever sent WM_SETFONT, so the destructor leaves it alone.
  HFONT font = nullptr;
  // CLR_INVALID in either colour means the system's window colour, looked up at each drawing.
  COLORREF textColor = CLR_INVALID;
  COLORREF backColor = CLR_INVALID;
  // While false, updateBar and the invalidate helpers do nothing; WM_SETREDRAW catches up with
  // both when drawing is turned on again.
  bool redraw = true;
  bool focus = false;
  HWND bar = nullptr;
  // The row whose picture the left button holds down.
  int pressedRow = -1;
  bool pressedInside = false;
  // True from a press on a picture until the button is released or the capture is lost. The two
  // pressed fields count for drawing only while this is set.
  bool tracking = false;

  // The bitmaps are the tree's own copies. Picture has no destructor because it is copied by value
  // within the vector, so the handles are released here.
  ~Tree() {
    for (Picture& p : pictures) {
      if (p.raised) DeleteObject(p.raised);
      if (p.pressed) DeleteObject(p.pressed);
    }
  }
  int count() const { return static_cast<int>(items.size()); }
  bool valid(int i) const { return i >= 0 && i < count(); }
  // Looks from the first visible row on, where the items a client touches
  // usually are.
  int indexOf(const Item* item) const {
    for (int i = std::clamp(top, 0, count()); i < count(); ++i)
      if (items[static_cast<size_t>(i)] == item) return i;
    // The rows above the first visible one come last, so no row is looked at twice: with top 100
    // of 1000 rows, 100 to 999 are searched, then 0 to 99.
    for (int i = 0; i < std::min(top, count()); ++i)
      if (items[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
};

// Guards the two registries below, not the contents of a Tree or a Block. It is not held while
// client callbacks run, since those may call back into the operations.
std::mutex g_mutex;
// Allocated once and never freed, so the map stays usable while static objects are being
// destroyed.
std::unordered_map<HWND, std::shared_ptr<Tree>>& trees() {
  static auto* m = new std::unordered_map<HWND, std::shared_ptr<Tree>>;
  return *m;
}
std::unordered_set<Block*>& blocks() {
  static auto* s = new std::unordered_set<Block*>;
  return *s;
}
// The block a thread last found live, and the count of blocks let go at
// that moment: a fill sets many items of one block in a row, and while no
// block has gone since, that block is still live without a look at the set.
// The thread's two words take the initial-exec model: the library's own
// few bytes of static room, read without a call into the loader.
std::atomic<uint64_t> g_blocksGone{0};
__attribute__((tls_model("initial-exec"))) thread_local Block* t_lastBlock = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local uint64_t t_lastGone = 0;

// Call with g_mutex held; the caller deletes the block afterwards. Raising the count makes the
// remembered block of each thread stale, which matters because a later block may be allocated at
// the same address.
void forgetBlock(Block* b) {
  blocks().erase(b);
  g_blocksGone.fetch_add(1, std::memory_order_release);
}

// The returned share keeps the state alive after the lock is released, even if a callback destroys
// the window in the meantime.
std::shared_ptr<Tree> treeOf(HWND h) {
  std::lock_guard lk(g_mutex);
  auto it = trees().find(h);
  return it == trees().end() ? nullptr : it->second;
}

// Returns the block only if it is registered and was made for this window. The pointer is compared
// as an address first; owner is read only once the block is known to be live.
Block* blockOf(HWND h, Block* b) {
  if (!b) return nullptr;
  if (b == t_lastBlock && t_lastGone == g_blocksGone.load(std::memory_order_acquire)) return b->owner == h ? b : nullptr;
  std::lock_guard lk(g_mutex);
  if (!blocks().count(b)) return nullptr;
  // Remembered even if the owner turns out to differ, since the memory only records that the block
  // is live; both paths check the owner themselves.
  t_lastBlock = b;
  // Relaxed is enough here: forgetBlock changes the count under the same mutex.
  t_lastGone = g_blocksGone.load(std::memory_order_relaxed);
  return b->owner == h ? b : nullptr;
}

// The item only when it lies on an item of one of the tree's arrays (found
// by address, nothing read before) and is in the tree now.
Item* itemOf(const Tree& t, Item* item) {
  if (!item) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(item);
  // upper_bound finds the first array that starts after the address, so the one before it is the
  // only array that can contain it.
  auto it = t.arenas.upper_bound(at);
  if (it == t.arenas.begin()) return nullptr;
  --it;
  const uintptr_t offset = at - it->first;
  // The offset must be inside the array and on an item boundary. In an array of 10 items, 3 *
  // sizeof(Item) passes as item 3, while 10 * sizeof(Item) is past the end.
  if (offset >= it->second.size * sizeof(Item) || offset % sizeof(Item) != 0) return nullptr;
  // The array is shared with the block, so an address in it may belong to an item not added yet;
  // inTree tells these apart.
  return item->inTree ? item : nullptr;
}

// ----- Geometry ------------------------------------------------------------------------

HFONT fontOf(const Tree& t) { return t.font ? t.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Measured on a screen DC, so it works outside painting too. The minimum of 1 keeps rowHeight
// above zero, which visibleRows and rowAt divide by.
int textHeight(const Tree& t) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, fontOf(t));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return std::max<int>(1, tm.tmHeight);
}

// All rows have the same height. With text 13 high, pictures 16 high and shown, and a gap of 2, it
// is max(13, 17) + 2 = 19.
int rowHeight(const Tree& t) {
  int h = textHeight(t);
  if (t.picShown) h = std::max(h, t.picHeight + 1);
  return h + std::max(0, t.rowGap);
}

// The client area without the strip covered by the scroll bar while that is showing.
RECT contentRect(HWND h, const Tree& t) {
  RECT r{};
  GetClientRect(h, &r);
  if (t.bar && IsWindowVisible(t.bar)) r.right = std::max<LONG>(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
  return r;
}

// Counts whole rows only: 100 pixels at 19 per row give 5. The minimum of 1 keeps paging and
// scrolling moving in a window lower than one row.
int visibleRows(HWND h, const Tree& t) {
  RECT r{};
  GetClientRect(h, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / rowHeight(t));
}

// The last first row that still fills the window: 50 rows with 5 visible give 45. It is 0 when all
// rows fit.
int maxTop(HWND h, const Tree& t) { return std::max(0, t.count() - visibleRows(h, t)); }

// Not clipped: a row above `top` gets a position above the window. The rectangle includes the gap
// below the row.
RECT rowRect(HWND h, const Tree& t, int i) {
  const RECT c = contentRect(h, t);
  const int rh = rowHeight(t);
  const int y = c.top + (i - t.top) * rh;
  return RECT{c.left, y, c.right, y + rh};
}

// A row cut off at the bottom edge counts as visible, unlike in visibleRows.
bool rowVisible(HWND h, const Tree& t, int i) {
  if (!t.valid(i) || i < t.top) return false;
  const RECT c = contentRect(h, t);
  return rowRect(h, t, i).top < c.bottom;
}

// Relative to the row's left edge: level 2 starts at 2 + 2 * 16 = 34.
int pictureLeft(const Item& item) { return kTextPad + std::max(0, item.level) * kLevelIndent; }

// Needs a valid index. The picture is centred in the row without its gap: in a row 26 high with
// gap 2, a picture 16 high starts (26 - 2 - 16) / 2 = 4 below the top.
RECT pictureRect(HWND h, const Tree& t, int i) {
  const RECT r = rowRect(h, t, i);
  const Item& item = *t.items[static_cast<size_t>(i)];
  const int x = r.left + pictureLeft(item);
  const int y = r.top + std::max(0, (static_cast<int>(r.bottom - r.top) - t.rowGap - t.picHeight) / 2);
  return RECT{x, y, x + t.picWidth, y + t.picHeight};
}

bool hasPicture(const Tree& t, const Item& item) {
  return t.picShown && item.picture >= 0 && item.picture < static_cast<int32_t>(t.pictures.size());
}

// Accepts -1 and other invalid indexes, as rowVisible turns them down. Callers rely on that for a
// missing caret or a failed indexOf.
void invalidateRow(HWND h, const Tree& t, int i) {
  if (!t.redraw || !rowVisible(h, t, i)) return;
  const RECT r = rowRect(h, t, i);
  InvalidateRect(h, &r, TRUE);
}

void invalidateAll(HWND h, const Tree& t) {
  if (t.redraw) InvalidateRect(h, nullptr, TRUE);
}

// The scroll bar shows when the rows do not fit.
void updateBar(HWND h, Tree& t) {
  // Skipped during a fill with drawing off, so adding many batches does not measure and lay out
  // the bar each time.
  if (!t.redraw) return;
  const int rows = visibleRows(h, t);
  // Rows may have gone or the window may have grown, so the old position can lie past the last
  // full page.
  t.top = std::clamp(t.top, 0, maxTop(h, t));
  const bool needed = t.count() > rows;
  if (!needed) {
    if (t.bar) ShowWindow(t.bar, SW_HIDE);
    return;
  }
  RECT c{};
  GetClientRect(h, &c);
  const int w = GetSystemMetrics(SM_CXVSCROLL);
  // Created the first time the rows do not fit, then hidden and shown again as needed. As a child
  // window it is destroyed with the control.
  if (!t.bar) {
    t.bar = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | SBS_VERT, 0, 0, w, 1, h,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kBarId)), nullptr, nullptr);
    if (!t.bar) return;
  }
  MoveWindow(t.bar, c.right - w, c.top, w, c.bottom - c.top, TRUE);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  si.nMin = 0;
  // nMax is the last row, inclusive. Together with nPage it limits the thumb to nMax - nPage + 1:
  // for 50 rows with 5 visible, 49 - 5 + 1 = 45, the same as maxTop.
  si.nMax = t.count() - 1;
  si.nPage = static_cast<UINT>(rows);
  si.nPos = t.top;
  SetScrollInfo(t.bar, SB_CTL, &si, TRUE);
  ShowWindow(t.bar, SW_SHOW);
}

// Callers may pass any position, such as top - 1 at the start or count() for the end; it is
// clamped here. Nothing is repainted if the position stays the same.
void setTop(HWND h, Tree& t, int top) {
  top = std::clamp(top, 0, maxTop(h, t));
  if (top == t.top) return;
  t.top = top;
  updateBar(h, t);
  invalidateAll(h, t);
}

// Scrolls as little as possible. With 5 visible rows and top 10, row 17 moves top to 13, so 13 to
// 17 show; row 8 moves top to 8; row 12 changes nothing.
void showRow(HWND h, Tree& t, int i) {
  if (!t.valid(i)) return;
  const int rows = visibleRows(h, t);
  if (i < t.top)
    setTop(h, t, i);
  else if (i >= t.top + rows)
    setTop(h, t, i - rows + 1);
}

// ----- Drawing -----------------------------------------------------------------------

COLORREF textColorOf(const Tree& t) { return t.textColor != CLR_INVALID ? t.textColor : GetSysColor(COLOR_WINDOWTEXT); }
COLORREF backColorOf(const Tree& t) { return t.backColor != CLR_INVALID ? t.backColor : GetSysColor(COLOR_WINDOW); }

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Copies pixel for pixel without scaling. The bitmap is selected out before the DC goes, since it
// can be in only one DC at a time and is drawn again later.
void blit(HDC dc, HBITMAP bitmap, const RECT& at) {
  if (!bitmap) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The columns of a text: each tab moves on to the next stop past the pen.
struct Column {
  std::string text;
  int x;
  int clipRight;  // INT32_MAX: not cut
};

// Needs the row's font selected in dc, as the pen moves by measured widths. An empty text still
// gives one empty column. With stops 100 and 200, x = 40 and a first part 20 wide, the pen reaches
// 60 and the second column starts at 100.
std::vector<Column> columnsOf(HDC dc, const Tree& t, const std::string& text, int x) {
  std::vector<Column> out;
  size_t from = 0;
  int pen = x;
  int clip = INT32_MAX;
  for (;;) {
    const size_t tab = text.find('\t', from);
    std::string part = text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, part.c_str(), static_cast<int>(part.size()), &sz);
    out.push_back({part, pen, clip});
    if (tab == std::string::npos) break;
    pen += sz.cx;
    // Takes the first stop in list order that lies past the pen, so the stops need to ascend. A
    // pen exactly on a stop moves on to the next one.
    size_t s = 0;
    while (s < t.tabs.size() && t.tabs[s] <= pen) ++s;
    if (s < t.tabs.size()) {
      pen = t.tabs[s];
      // A cut column ends kTextPad before the following stop: with stops 100 and 200, the one at
      // 100 is clipped at 198. The last stop has nothing to be cut against.
      clip = s < t.tabCut.size() && t.tabCut[s] && s + 1 < t.tabs.size() ? t.tabs[s + 1] - kTextPad : INT32_MAX;
    } else {
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      // Past the last stop, a tab moves on by eight average character widths of the current font.
      pen += std::max<int>(1, tm.tmAveCharWidth) * 8;
      clip = INT32_MAX;
    }
    from = tab + 1;
  }
  return out;
}

// Needs a valid index and the font already selected by paint. Background goes first, then picture,
// highlight, text and focus frame, each over the one before.
void drawRow(HWND h, HDC dc, Tree& t, int i) {
  const RECT r = rowRect(h, t, i);
  Item& item = *t.items[static_cast<size_t>(i)];
  const COLORREF back = backColorOf(t);
  fill(dc, r, back);
  int x = r.left + pictureLeft(item);
  if (t.picShown) {
    if (hasPicture(t, item)) {
      const Picture& p = t.pictures[static_cast<size_t>(item.picture)];
      // Without a pressed bitmap the raised one stays, even while the button is down.
      const bool down = t.tracking && t.pressedRow == i && t.pressedInside && p.pressed;
      blit(dc, down ? p.pressed : p.raised, pictureRect(h, t, i));
    }
    // The width is reserved even for a row without a picture, so texts of the same level line up.
    x += t.picWidth + kPictureGap;
  }
  const std::vector<Column> cols = columnsOf(dc, t, item.text(), x + kTextPad);
  int textRight = x + kTextPad;
  for (const Column& c : cols) {
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, c.text.c_str(), static_cast<int>(c.text.size()), &sz);
    // A cut column counts only up to its clip edge, so the highlight does not reach further than
    // the text drawn.
    textRight = std::max<int>(textRight, std::min<int>(c.x + sz.cx, c.clipRight));
  }
  // Area of highlight and focus frame: the row's full width when fullRow is set, else just around
  // the text. The gap below the row stays in the background colour.
  const RECT textArea{x, r.top, t.fullRow ? r.right : std::min<LONG>(r.right, textRight + kTextPad), r.bottom - t.rowGap};
  COLORREF ink = item.flag ? GetSysColor(COLOR_GRAYTEXT) : textColorOf(t);
  if (item.selected) {
    fill(dc, textArea, GetSysColor(COLOR_HIGHLIGHT));
    // Replaces the gray of a flagged item, so a selected row has the highlight's own text colour.
    ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  SetTextColor(dc, ink);
  SetBkMode(dc, TRANSPARENT);
  const int ty = r.top + std::max(0, (static_cast<int>(r.bottom - r.top) - t.rowGap - textHeight(t)) / 2);
  for (const Column& c : cols) {
    const RECT clipTo{c.x, r.top, std::min<LONG>(r.right, c.clipRight), r.bottom};
    ExtTextOut(dc, c.x, ty, ETO_CLIPPED, &clipTo, c.text.c_str(), static_cast<UINT>(c.text.size()), nullptr);
  }
  if (t.focus && i == t.caret) DrawFocusRect(dc, &textArea);
}

// Asks the client for the text of an item that is about to be drawn.
// False when the client changed the list under the drawing.
bool supplyText(HWND h, Tree& t, int i) {
  Item* item = t.items[static_cast<size_t>(i)];
  if (!t.textNeeded || (item->asked && t.textOnce)) return true;
  // Set before the call, so with textOnce a client that supplies nothing, or triggers another
  // paint from its callback, is not asked again.
  item->asked = true;
  t.textNeeded(h, t.textUser, item);
  // Compares the pointer without reading through it, since the callback may have removed the item
  // and freed its array.
  return t.valid(i) && t.items[static_cast<size_t>(i)] == item;
}

void paint(HWND h, Tree& t) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  HGDIOBJ oldFont = SelectObject(dc, fontOf(t));
  const RECT c = contentRect(h, t);
  const int rh = rowHeight(t);
  // Each row fills its own background; the background goes only below them.
  LONG filled = c.top;
  for (int i = t.top; i < t.count(); ++i) {
    // Stops at the first row starting below the window; a row partly inside is still drawn.
    if (c.top + (i - t.top) * rh >= c.bottom) break;
    if (!supplyText(h, t, i)) {
      // The indexes no longer fit what was drawn so far, so the rest is left to a fresh paint of
      // the whole window.
      InvalidateRect(h, nullptr, TRUE);
      break;
    }
    drawRow(h, dc, t, i);
    filled = std::max<LONG>(filled, rowRect(h, t, i).bottom);
  }
  if (filled < c.bottom) fill(dc, RECT{c.left, filled, c.right, c.bottom}, backColorOf(t));
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// ----- Selection and notifications --------------------------------------------------

bool setSelected(Tree& t, int i, bool on) {
  Item& item = *t.items[static_cast<size_t>(i)];
  if (item.selected == on) return false;
  item.selected = on;
  return true;
}

// A `keep` that matches no row, such as -1, clears the selection. Neither this nor selectRange
// moves the caret or notifies the client.
bool selectOnly(HWND h, Tree& t, int keep) {
  bool changed = false;
  for (int i = 0; i < t.count(); ++i) {
    if (setSelected(t, i, i == keep)) {
      changed = true;
      invalidateRow(h, t, i);
    }
  }
  return changed;
}

// The ends may come in either order and are both included: anchor 8 and target 3 select 3 to 8.
// Rows outside the range are deselected.
bool selectRange(HWND h, Tree& t, int from, int to) {
  if (from > to) std::swap(from, to);
  bool changed = false;
  for (int i = 0; i < t.count(); ++i) {
    if (setSelected(t, i, i >= from && i <= to)) {
      changed = true;
      invalidateRow(h, t, i);
    }
  }
  return changed;
}

// Tells the client; the tree may be gone afterwards.
void sendNotify(HWND h, const std::shared_ptr<Tree>& t, int32_t code, int item, bool onPicture) {
  if (!t->notify) return;
  // Saved and restored around the call because a callback may cause another notification; the
  // outer one then still sees its own row.
  const int oldItem = t->notified;
  const int16_t oldPicture = t->notifiedOnPicture;
  t->notified = item;
  t->notifiedOnPicture = onPicture ? 1 : 0;
  t->notify(h, t->notifyUser, code);
  t->notified = oldItem;
  t->notifiedOnPicture = oldPicture;
}

// Returns -1 outside the content area and below the last row. With rows 19 high and top 10, y = 45
// falls on row 10 + 45 / 19 = 12.
int rowAt(HWND h, const Tree& t, int x, int y) {
  const RECT c = contentRect(h, t);
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return -1;
  const int i = t.top + (y - static_cast<int>(c.top)) / rowHeight(t);
  return t.valid(i) ? i : -1;
}

// Accepts an invalid row, as the pressed row may be gone by now. PtInRect leaves out the right and
// bottom edges.
bool onPictureOf(HWND h, const Tree& t, int i, int x, int y) {
  if (!t.valid(i) || !hasPicture(t, *t.items[static_cast<size_t>(i)])) return false;
  const RECT p = pictureRect(h, t, i);
  const POINT pt{x, y};
  return PtInRect(&p, pt) != FALSE;
}

// Callers may overshoot, as paging does; the target is clamped to the list. An empty list has no
// row to go to and is left alone.
void moveCaret(HWND h, const std::shared_ptr<Tree>& t, int to, bool extend) {
  if (t->count() == 0) return;
  to = std::clamp(to, 0, t->count() - 1);
  const int old = t->caret;
  t->caret = to;
  invalidateRow(h, *t, old);
  invalidateRow(h, *t, to);
  bool changed;
  // The anchor stays put while extending, so further Shift moves grow or shrink the range from the
  // same row.
  if (t->multi && extend && t->anchor >= 0) {
    changed = selectRange(h, *t, t->anchor, to);
  } else {
    changed = selectOnly(h, *t, to);
    t->anchor = to;
  }
  showRow(h, *t, to);
  // Comes last, as the callback may change or destroy the tree. Moving the caret without changing
  // the selection sends nothing.
  if (changed) sendNotify(h, t, pctree::kNotifySelChange, to, false);
}

void mouseDown(HWND h, const std::shared_ptr<Tree>& t, WPARAM keys, int x, int y) {
  if (GetFocus() != h) SetFocus(h);
  const int i = rowAt(h, *t, x, y);
  if (i < 0) return;
  bool changed = false;
  if (t->multi && (keys & MK_CONTROL)) {
    changed = setSelected(*t, i, !t->items[static_cast<size_t>(i)]->selected);
    invalidateRow(h, *t, i);
    // A Ctrl click also sets the start for a later Shift click; a Shift click leaves the anchor as
    // it is.
    t->anchor = i;
  } else if (t->multi && (keys & MK_SHIFT) && t->anchor >= 0) {
    changed = selectRange(h, *t, t->anchor, i);
  } else {
    changed = selectOnly(h, *t, i);
    t->anchor = i;
  }
  const int old = t->caret;
  t->caret = i;
  invalidateRow(h, *t, old);
  invalidateRow(h, *t, i);
  // Worked out before any callback can scroll or change the rows, so both notifications report the
  // same spot.
  const bool onPicture = onPictureOf(h, *t, i, x, y);
  t->pressedRow = i;
  t->pressedInside = onPicture;
  t->tracking = onPicture;
  if (onPicture) SetCapture(h);
  if (changed) sendNotify(h, t, pctree::kNotifySelChange, i, onPicture);
  // The selection callback may have destroyed the window. Comparing with t also catches a handle
  // that now belongs to a different tree.
  if (treeOf(h) != t) return;
  sendNotify(h, t, pctree::kNotifyClick, i, onPicture);
}

// Repaints only when the pointer crosses the picture's edge: the picture comes up outside and goes
// down again on return, as a button does.
void mouseMove(HWND h, Tree& t, int x, int y) {
  if (!t.tracking) return;
  const bool inside = onPictureOf(h, t, t.pressedRow, x, y);
  if (inside != t.pressedInside) {
    t.pressedInside = inside;
    invalidateRow(h, t, t.pressedRow);
  }
}

void mouseUp(HWND h, Tree& t) {
  if (!t.tracking) return;
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, whose handler
  // then finds nothing to cancel.
  t.tracking = false;
  if (GetCapture() == h) ReleaseCapture();
  invalidateRow(h, t, t.pressedRow);
  t.pressedRow = -1;
}

void key(HWND h, const std::shared_ptr<Tree>& t, int vk) {
  // The high bit of the key state tells that the key is down.
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const int rows = visibleRows(h, *t);
  // Whole rows, at least one: 10 visible rows at 80 percent move by 8.
  const int page = std::max(1, rows * std::clamp(t->pageStep, 1, 100) / 100);
  // Without a caret, the arrow keys go to the first row and paging counts from it.
  const int at = t->caret < 0 ? 0 : t->caret;
  switch (vk) {
    case VK_UP: moveCaret(h, t, t->caret < 0 ? 0 : at - 1, shift); break;
    case VK_DOWN: moveCaret(h, t, t->caret < 0 ? 0 : at + 1, shift); break;
    case VK_PRIOR: moveCaret(h, t, at - page, shift); break;
    case VK_NEXT: moveCaret(h, t, at + page, shift); break;
    case VK_HOME: moveCaret(h, t, 0, shift); break;
    case VK_END: moveCaret(h, t, t->count() - 1, shift); break;
    case VK_SPACE:
      if (t->valid(t->caret)) sendNotify(h, t, pctree::kNotifyActivate, t->caret, false);
      break;
    case VK_RETURN:
      if (t->valid(t->caret)) sendNotify(h, t, pctree::kNotifyEnter, t->caret, false);
      break;
    default: break;
  }
}

// `thumb` is used by the two thumb codes only. Positions out of range are left to setTop, so
// SB_BOTTOM can simply pass the count.
void scrolled(HWND h, Tree& t, WORD code, int thumb) {
  const int rows = visibleRows(h, t);
  switch (code) {
    case SB_LINEUP: setTop(h, t, t.top - 1); break;
    case SB_LINEDOWN: setTop(h, t, t.top + 1); break;
    case SB_PAGEUP: setTop(h, t, t.top - rows); break;
    case SB_PAGEDOWN: setTop(h, t, t.top + rows); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: setTop(h, t, thumb); break;
    case SB_TOP: setTop(h, t, 0); break;
    case SB_BOTTOM: setTop(h, t, t.count()); break;
    default: break;
  }
}

// Every item goes; the item callback hears each before it is deleted.
void removeAll(HWND h, const std::shared_ptr<Tree>& t) {
  std::vector<Item*> gone;
  // Emptied before the callbacks run, so a client that queries the tree sees no rows, and one that
  // adds rows does not disturb the loop over `gone`.
  gone.swap(t->items);
  // The arrays stay until the callback has heard every item.
  std::map<uintptr_t, pctree::Arena> arenas;
  // With no arrays listed, itemOf refuses the removed handles; in the callback an item pointer
  // serves to identify the row.
  arenas.swap(t->arenas);
  // An array that a block still holds lives on: its items must no longer
  // answer as the tree's. The others go with this call.
  for (auto& [start, arena] : arenas)
    if (arena.items.use_count() > 1)
      for (size_t k = 0; k < arena.size; ++k) arena.items[k].inTree = false;
  t->caret = t->anchor = -1;
  t->top = 0;
  t->tracking = false;
  t->pressedRow = -1;
  if (t->itemGone)
    for (Item* item : gone) t->itemGone(h, t->itemUser, item);
  updateBar(h, *t);
  invalidateAll(h, *t);
}

LRESULT treeProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The state is made with the window's first message here, so later messages and operations find
  // it. TRUE lets the creation go on.
  if (msg == WM_NCCREATE) {
    std::lock_guard lk(g_mutex);
    trees()[h] = std::make_shared<Tree>();
    return TRUE;
  }
  // Held for the whole message: a callback that destroys the window takes the tree out of the map,
  // but handlers still running keep a live object.
  std::shared_ptr<Tree> t = treeOf(h);
  if (!t) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_PAINT: paint(h, *t); return 0;
    // Claims the erase as done, since paint covers the whole area itself; erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      updateBar(h, *t);
      invalidateAll(h, *t);
      return 0;
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(w);
      updateBar(h, *t);
      if (l) invalidateAll(h, *t);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    case WM_SETREDRAW:
      t->redraw = w != 0;
      if (t->redraw) {
        updateBar(h, *t);
        invalidateAll(h, *t);
      }
      return 0;
    // Keeps a dialog from using the arrow keys and characters for its own navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      t->focus = msg == WM_SETFOCUS;
      invalidateRow(h, *t, t->caret);
      return 0;
    case WM_LBUTTONDOWN: mouseDown(h, t, w, GET_X_LPARAM(l), GET_Y_LPARAM(l)); return 0;
    case WM_MOUSEMOVE: mouseMove(h, *t, GET_X_LPARAM(l), GET_Y_LPARAM(l)); return 0;
    case WM_LBUTTONUP: mouseUp(h, *t); return 0;
    case WM_CAPTURECHANGED:
      if (t->tracking && reinterpret_cast<HWND>(l) != h) {
        // Another window took the capture, so the press is dropped and the row redrawn with its
        // raised picture.
        t->tracking = false;
        invalidateRow(h, *t, t->pressedRow);
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
      const int i = rowAt(h, *t, x, y);
      if (i >= 0) sendNotify(h, t, pctree::kNotifyActivate, i, onPictureOf(h, *t, i, x, y));
      return 0;
    }
    case WM_KEYDOWN: key(h, t, static_cast<int>(w)); return 0;
    case WM_CHAR: return 0;
    case WM_MOUSEWHEEL: {
      const int notches = static_cast<short>(HIWORD(w)) / WHEEL_DELTA;
      // A positive delta means away from the user and scrolls up: 240 is 2 notches, so top drops
      // by 6 rows.
      setTop(h, *t, t->top - notches * kWheelRows);
      return 0;
    }
    case WM_VSCROLL:
      // Other scroll bars are ignored; only messages from the control's own bar move the rows.
      if (reinterpret_cast<HWND>(l) == t->bar) scrolled(h, *t, LOWORD(w), static_cast<short>(HIWORD(w)));
      return 0;
    case WM_NCDESTROY: {
      // Runs while the tree is still registered, so the client can use the item handles from its
      // callback.
      if (t->itemGone)
        for (Item* item : t->items) t->itemGone(h, t->itemUser, item);
      std::vector<Block*> owned;
      {
        std::lock_guard lk(g_mutex);
        trees().erase(h);
        for (Block* b : blocks())
          if (b->owner == h) owned.push_back(b);
        // Gathered first and forgotten after, since forgetBlock erases from the set the loop above
        // walks.
        for (Block* b : owned) forgetBlock(b);
      }
      for (Block* b : owned) delete b;
      return 0;
    }
    default: return DefWindowProc(h, msg, w, l);
  }
}

struct ClassRegistration {
  ClassRegistration() {
    WNDCLASS wc{};
    // CS_DBLCLKS is what makes windows of the class receive WM_LBUTTONDBLCLK; CS_GLOBALCLASS lets
    // other modules create them.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = &treeProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = pctree::kClassName;
    RegisterClass(&wc);
  }
  ~ClassRegistration() { UnregisterClass(pctree::kClassName, nullptr); }
};
const ClassRegistration g_registration;

// The result belongs to the caller, and the source stays with its owner. Null comes back for a
// null, unreadable or empty source, which for a pressed picture simply means there is none.
HBITMAP copyBitmap(HBITMAP source) {
  BITMAP bm{};
  if (!source || !GetObject(source, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  HBITMAP copy = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 32, nullptr);
  if (!copy) return nullptr;
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = SelectObject(from, source);
  HGDIOBJ oldTo = SelectObject(to, copy);
  BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  return copy;
}

// Adds the block's first n items before `at` (the end for at < 0 or past it).
int32_t addItems(HWND h, int32_t at, int32_t n, Block* block) {
  std::shared_ptr<Tree> t = treeOf(h);
  Block* b = blockOf(h, block);
  if (!t || !b || n <= 0) return 0;
  // Asking for more than the block has left adds what there is, and the return value tells how
  // many that was.
  n = std::min<int32_t>(n, static_cast<int32_t>(b->left()));
  if (n <= 0) return 0;
  if (at < 0 || at > t->count()) at = t->count();
  // The tree takes its share of the array here, so the block may be freed right after. A block
  // added in several batches finds its entry already there.
  t->arenas.try_emplace(reinterpret_cast<uintptr_t>(b->arena.items.get()), b->arena);
  Item* const first = b->at(0);
  // Opens all n places at once, so the rows behind them move a single time.
  const auto place = t->items.insert(t->items.begin() + at, static_cast<size_t>(n), nullptr);
  for (int32_t k = 0; k < n; ++k) {
    first[k].inTree = true;
    place[k] = first + k;
  }
  // Shifts the block's own indexes: after adding 4 items, its index 0 is the former item 4.
  b->added += static_cast<size_t>(n);
  const int added = n;
  // Caret and anchor stay on the same items: 3 rows inserted at 2 move a caret from 5 to 8. A
  // missing one is -1 and stays so, as `at` is never negative here.
  if (t->caret >= at) t->caret += added;
  if (t->anchor >= at) t->anchor += added;
  updateBar(h, *t);
  invalidateAll(h, *t);
  return added;
}

}  // namespace

// ----- The operations ---------------------------------------------------------------

using pctree::Block;
using pctree::Item;

PCTREE_EXPORT int32_t ordinal1(HWND h) {
  auto t = treeOf(h);
  return t ? t->count() : 0;
}

PCTREE_EXPORT int32_t ordinal2(HWND h) {
  auto t = treeOf(h);
  if (!t) return 0;
  removeAll(h, t);
  return 1;
}

PCTREE_EXPORT int32_t ordinal3(HWND h) {
  auto t = treeOf(h);
  if (!t) return 0;
  return static_cast<int32_t>(std::count_if(t->items.begin(), t->items.end(), [](auto& i) { return i->selected; }));
}

PCTREE_EXPORT int32_t ordinal5(HWND h, int32_t index);

PCTREE_EXPORT int32_t ordinal4(HWND h) { return ordinal5(h, -1); }

// Finds the next selected row after `index`, which itself is left out. Starting at -1 and passing
// each result back in walks the selection until -1 comes back.
PCTREE_EXPORT int32_t ordinal5(HWND h, int32_t index) {
  auto t = treeOf(h);
  if (!t) return -1;
  for (int i = std::max(0, index + 1); i < t->count(); ++i)
    if (t->items[static_cast<size_t>(i)]->selected) return i;
  return -1;
}

// Index -1 stands for all rows. Selecting from here sends no notification; the client hears only
// of changes made by mouse and keyboard.
PCTREE_EXPORT int32_t ordinal6(HWND h, int32_t index, int16_t flag) {
  auto t = treeOf(h);
  if (!t || (index != -1 && !t->valid(index))) return 0;
  if (index == -1) {
    for (int i = 0; i < t->count(); ++i)
      if (setSelected(*t, i, flag != 0)) invalidateRow(h, *t, i);
    return 1;
  }
  if (flag && !t->multi) selectOnly(h, *t, index);
  if (setSelected(*t, index, flag != 0)) invalidateRow(h, *t, index);
  if (flag) {
    // Arrow keys and Shift selection continue from the row selected here; in multi mode an
    // existing anchor is kept.
    t->caret = index;
    if (t->anchor < 0 || !t->multi) t->anchor = index;
  }
  return 1;
}

PCTREE_EXPORT int32_t ordinal7(HWND h, int32_t index) {
  auto t = treeOf(h);
  return t && t->valid(index) && t->items[static_cast<size_t>(index)]->selected ? 1 : 0;
}

PCTREE_EXPORT int32_t ordinal8(HWND h, int32_t index) {
  auto t = treeOf(h);
  if (!t || !t->valid(index)) return 0;
  showRow(h, *t, index);
  return 1;
}

// Returns the previous mode. Leaving multi selection keeps one selected row: the caret's if it is
// selected, else the first selected one.
PCTREE_EXPORT int32_t ordinal9(HWND h, int16_t flag) {
  auto t = treeOf(h);
  if (!t) return 0;
  const bool old = t->multi;
  t->multi = flag != 0;
  if (old && !t->multi) {
    const int keep = t->valid(t->caret) && t->items[static_cast<size_t>(t->caret)]->selected ? t->caret : ordinal4(h);
    if (keep >= 0) selectOnly(h, *t, keep);
  }
  return old ? 1 : 0;
}

PCTREE_EXPORT Item* ordinal10(HWND h, int32_t index) {
  auto t = treeOf(h);
  return t && t->valid(index) ? t->items[static_cast<size_t>(index)] : nullptr;
}

// Only column 0 is accepted; a null text empties the item.
PCTREE_EXPORT int32_t ordinal11(HWND h, Item* item, int32_t column, const char* text, int32_t) {
  auto t = treeOf(h);
  Item* it = t ? itemOf(*t, item) : nullptr;
  if (!it || column != 0) return 0;
  it->setText(text ? text : "", text ? std::strlen(text) : 0);
  // Text set by the client counts as asked for, so with textOnce the callback is not called for
  // this item.
  it->asked = true;
  invalidateRow(h, *t, t->indexOf(it));
  return 1;
}

PCTREE_EXPORT int32_t ordinal12(HWND h, Item* item, int32_t, int32_t picture, int32_t) {
  auto t = treeOf(h);
  Item* it = t ? itemOf(*t, item) : nullptr;
  if (!it) return 0;
  it->picture = picture < 0 ? -1 : picture;
  invalidateRow(h, *t, t->indexOf(it));
  return 1;
}

PCTREE_EXPORT int32_t ordinal13(HWND h, Item* item, int16_t flag) {
  auto t = treeOf(h);
  Item* it = t ? itemOf(*t, item) : nullptr;
  if (!it) return 0;
  it->flag = flag;
  invalidateRow(h, *t, t->indexOf(it));
  return 1;
}

// A slot in use is replaced; any other value appends, so with 2 pictures both -1 and 5 give slot
// 2. The returned slot is what items refer to as their picture.
PCTREE_EXPORT int32_t ordinal14(HWND h, int32_t slot, int32_t id, HBITMAP raised, HBITMAP pressed, int32_t, int32_t) {
  auto t = treeOf(h);
  if (!t) return -1;
  Picture p;
  p.id = id;
  p.raised = copyBitmap(raised);
  // Checked before the old picture is touched, so a failed copy leaves the slot as it was.
  if (!p.raised) return -1;
  p.pressed = copyBitmap(pressed);
  if (slot >= 0 && slot < static_cast<int32_t>(t->pictures.size())) {
    Picture& old = t->pictures[static_cast<size_t>(slot)];
    if (old.raised) DeleteObject(old.raised);
    if (old.pressed) DeleteObject(old.pressed);
    old = p;
    invalidateAll(h, *t);
    return slot;
  }
  t->pictures.push_back(p);
  invalidateAll(h, *t);
  return static_cast<int32_t>(t->pictures.size()) - 1;
}

// Size and visibility both enter the row height, so the number of visible rows and the bar are
// worked out again.
PCTREE_EXPORT int32_t ordinal15(HWND h, int32_t, int32_t width, int32_t height, int16_t shown) {
  auto t = treeOf(h);
  if (!t || width < 0 || height < 0) return 0;
  t->picWidth = width;
  t->picHeight = height;
  t->picShown = shown != 0;
  updateBar(h, *t);
  invalidateAll(h, *t);
  return 1;
}

PCTREE_EXPORT int32_t ordinal16(HWND h, int32_t pixels) {
  auto t = treeOf(h);
  if (!t || pixels < 0) return 0;
  t->rowGap = pixels;
  updateBar(h, *t);
  invalidateAll(h, *t);
  return 1;
}

PCTREE_EXPORT int32_t ordinal17(HWND h, int32_t percent) {
  auto t = treeOf(h);
  if (!t || percent <= 0) return 0;
  t->pageStep = std::min(percent, 100);
  return 1;
}

PCTREE_EXPORT int32_t ordinal18(HWND h) {
  auto t = treeOf(h);
  if (!t) return 0;
  t->fullRow = true;
  invalidateAll(h, *t);
  return 1;
}

// The block belongs to the window until ordinal24 frees it or the window is destroyed. Its items
// show up only once ordinal22 or ordinal23 adds them.
PCTREE_EXPORT Block* ordinal19(HWND h, int32_t n) {
  if (!treeOf(h) || n < 1) return nullptr;
  auto* b = new Block;
  b->owner = h;
  b->arena.size = static_cast<size_t>(n);
  b->arena.items = std::shared_ptr<Item[]>(new Item[b->arena.size]);
  std::lock_guard lk(g_mutex);
  blocks().insert(b);
  return b;
}

// The index counts the items not added yet. Once an item is a row, its text is set through its
// handle with ordinal11.
PCTREE_EXPORT int32_t ordinal20(HWND h, Block* block, int32_t index, int32_t length, const char* text, int32_t) {
  Block* b = blockOf(h, block);
  Item* at = b ? b->at(index) : nullptr;
  if (!at) return 0;
  Item& item = *at;
  if (!text || length <= 0) {
    item.setText(nullptr, 0);
  } else {
    // Up to the length given, never past the text's end.
    size_t n = 0;
    while (n < static_cast<size_t>(length) && text[n]) ++n;
    item.setText(text, n);
  }
  item.asked = true;
  return 1;
}

PCTREE_EXPORT int32_t ordinal21(HWND h, Block* block, int32_t index, int32_t, int32_t picture, int32_t) {
  Block* b = blockOf(h, block);
  Item* at = b ? b->at(index) : nullptr;
  if (!at) return 0;
  at->picture = picture < 0 ? -1 : picture;
  return 1;
}

PCTREE_EXPORT int32_t ordinal22(HWND h, int32_t n, Block* block) { return addItems(h, -1, n, block); }

PCTREE_EXPORT int32_t ordinal23(HWND h, int32_t position, int32_t n, Block* block) {
  return addItems(h, position < 0 ? -1 : position, n, block);
}

// Frees the block along with the items never added; rows already in the tree keep the array alive.
// A pointer that is not registered is refused without being read.
PCTREE_EXPORT int32_t ordinal24(HWND h, Block* block) {
  Block* b = nullptr;
  {
    std::lock_guard lk(g_mutex);
    if (block && blocks().count(block) && block->owner == h) {
      b = block;
      forgetBlock(b);
    }
  }
  // Deleted outside the lock; by then no lookup can return it any more.
  delete b;
  return b ? 1 : 0;
}

PCTREE_EXPORT int32_t ordinal25(HWND h, int32_t, int32_t n, int32_t kind, const int32_t* positions, int32_t size,
                                int32_t) {
  auto t = treeOf(h);
  // The size must match the four bytes of an int32_t, since the positions are read as such. A
  // count of 0 removes all stops and needs no array.
  if (!t || n < 0 || kind != pctree::kTabStopPixels || size != 4 || (n > 0 && !positions)) return 0;
  t->tabs.assign(positions, positions + n);
  // New stops start uncut, so ordinal26 has to be called again after each change of the stops.
  t->tabCut.assign(static_cast<size_t>(n), false);
  invalidateAll(h, *t);
  return 1;
}

PCTREE_EXPORT int32_t ordinal26(HWND h, int32_t, int32_t index) {
  auto t = treeOf(h);
  if (!t || index < 0 || index >= static_cast<int32_t>(t->tabCut.size())) return 0;
  t->tabCut[static_cast<size_t>(index)] = true;
  invalidateAll(h, *t);
  return 1;
}

PCTREE_EXPORT int32_t ordinal27(HWND h) {
  auto t = treeOf(h);
  return t ? t->notified : -1;
}

PCTREE_EXPORT int16_t ordinal28(HWND h) {
  auto t = treeOf(h);
  return t ? t->notifiedOnPicture : 0;
}

// A null callback turns notifications off.
PCTREE_EXPORT int32_t ordinal29(HWND h, pctree::NotifyCallback callback, uintptr_t user) {
  auto t = treeOf(h);
  if (!t) return 0;
  t->notify = callback;
  t->notifyUser = user;
  return 1;
}

PCTREE_EXPORT int32_t ordinal30(HWND h, pctree::ItemCallback callback, uintptr_t user) {
  auto t = treeOf(h);
  if (!t) return 0;
  t->itemGone = callback;
  t->itemUser = user;
  return 1;
}

PCTREE_EXPORT int32_t ordinal31(HWND h, pctree::TextCallback callback, uintptr_t user, int32_t flag) {
  auto t = treeOf(h);
  if (!t) return 0;
  t->textNeeded = callback;
  t->textUser = user;
  t->textOnce = flag;
  // Repainting makes the rows in view ask the new callback; items already asked stay marked and
  // are skipped while textOnce is set.
  invalidateAll(h, *t);
  return 1;
}

PCTREE_EXPORT int32_t ordinal32(HWND h, int32_t, int32_t index, int32_t level) {
  auto t = treeOf(h);
  if (!t || !t->valid(index) || level < 0) return 0;
  t->items[static_cast<size_t>(index)]->level = level;
  invalidateRow(h, *t, index);
  return 1;
}

PCTREE_EXPORT int32_t ordinal33(HWND h, int32_t index) {
  auto t = treeOf(h);
  if (!t) return 0;
  setTop(h, *t, index);
  return 1;
}

// Passing -1 for a colour is CLR_INVALID and brings back the system's colour.
PCTREE_EXPORT int32_t ordinal34(HWND h, int32_t text, int32_t back) {
  auto t = treeOf(h);
  if (!t) return 0;
  t->textColor = static_cast<COLORREF>(text);
  t->backColor = static_cast<COLORREF>(back);
  invalidateAll(h, *t);
  return 1;
}

// Returns the full length without the terminator, however much was copied, so a null buffer can be
// used to ask for the size. With "hello" and size 4, the buffer gets "hel" and a zero, and the
// result is 5.
PCTREE_EXPORT int32_t ordinal35(HWND h, Item* item, char* buffer, int32_t size) {
  auto t = treeOf(h);
  Item* it = t ? itemOf(*t, item) : nullptr;
  if (!it) return 0;
  if (buffer && size > 0) {
    const size_t n = std::min(it->text().size(), static_cast<size_t>(size - 1));
    it->text().copy(buffer, n);
    buffer[n] = 0;
  }
  return static_cast<int32_t>(it->text().size());
}

PCTREE_EXPORT int32_t ordinal36(HWND h, Item* item) {
  auto t = treeOf(h);
  Item* it = t ? itemOf(*t, item) : nullptr;
  return it ? it->picture : -1;
}

PCTREE_EXPORT int32_t ordinal37(HWND h) {
  auto t = treeOf(h);
  return t ? t->top : 0;
}

// Fills `out` in client coordinates for a row at least partly in view; otherwise leaves it
// untouched and returns 0.
PCTREE_EXPORT int32_t ordinal38(HWND h, int32_t index, RECT* out) {
  auto t = treeOf(h);
  if (!t || !out || !rowVisible(h, *t, index)) return 0;
  *out = rowRect(h, *t, index);
  return 1;
}

// Turns a handle back into its current row, searching the list; -1 for a handle the tree no longer
// answers to.
PCTREE_EXPORT int32_t ordinal39(HWND h, Item* item) {
  auto t = treeOf(h);
  Item* it = t ? itemOf(*t, item) : nullptr;
  return it ? t->indexOf(it) : -1;
}

PCTREE_EXPORT int32_t ordinal40(HWND h, int32_t index, RECT* out) {
  auto t = treeOf(h);
  if (!t || !out || !rowVisible(h, *t, index) || !hasPicture(*t, *t->items[static_cast<size_t>(index)])) return 0;
  *out = pictureRect(h, *t, index);
  return 1;
}
