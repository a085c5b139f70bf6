// The tree view: items under items, expanded or not, one selected.
#include <strings.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/mfcwin/commctrl_impl.h"

namespace platform::commctrl {
namespace {

// Holds a tree of items for each tree view window and draws, selects, expands and edits it in
// answer to window messages. treeProc finds the window's Tree and passes the work to helpers;
// visible flattens the open branches into rows, and painting, hit testing and the arrow keys all
// work on that row order. The map in Tree owns the nodes, while parent and children are plain
// pointers, so both must be updated together. select, expand and removeNode notify the owner in
// mid-work, and since its handler may destroy the window, they look the Tree up again afterwards.
struct Node {
  std::string text;
  // When set, textOfNode asks the owner for the text each time it is needed instead of using the
  // stored one.
  bool textCallback = false;
  int image = 0, selectedImage = 0;
  LPARAM param = 0;
  UINT state = 0;
  Node* parent = nullptr;
  std::vector<Node*> children;
};

struct Tree {
  // Never shown and not in nodes: it is only the parent of the top-level items, so walks up the
  // tree stop at it.
  Node root;
  std::map<uintptr_t, std::unique_ptr<Node>> nodes;  // by handle
  // Only goes up, so a handle is not given out again after its item is deleted, and none is null.
  uintptr_t next = 0x10;
  Node* selected = nullptr;
  // An index into the rows that visible builds, not a pixel offset; TVM_ENSUREVISIBLE moves it.
  int top = 0;  // first visible row
  int indent = 16;
  HFONT font = nullptr;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
};

Registry<Tree>& trees() {
  static Registry<Tree> r;
  return r;
}

HTREEITEM handleOf(Tree& t, const Node* n) {
  // A linear search, since the map is keyed the other way round; a null or unknown node gives a
  // null handle.
  for (auto& [h, p] : t.nodes)
    if (p.get() == n) return reinterpret_cast<HTREEITEM>(h);
  return nullptr;
}

Node* nodeOf(Tree& t, HTREEITEM h) {
  // The root has no node to hand out here, so messages that accept TVI_ROOT or null as the root
  // test for it before calling.
  if (h == TVI_ROOT || !h) return nullptr;
  auto it = t.nodes.find(reinterpret_cast<uintptr_t>(h));
  return it == t.nodes.end() ? nullptr : it->second.get();
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE)); }

// The rows shown: every item whose parents are all expanded, depth first.
void visible(Node* n, int depth, std::vector<std::pair<Node*, int>>& out) {
  // A parent comes directly before its open children. With A open and holding B and C, followed by
  // D, the rows are A at depth 0, B and C at depth 1, then D at depth 0.
  for (Node* c : n->children) {
    out.emplace_back(c, depth);
    if (c->state & TVIS_EXPANDED) visible(c, depth + 1, out);
  }
}

int rowHeight(HWND h, const Tree& t) {
  HDC dc = ::GetDC(h);
  HGDIOBJ old = ::SelectObject(dc, fontOr(t.font));
  TEXTMETRIC tm{};
  ::GetTextMetrics(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  // Leaves two pixels beyond the font's height but never goes below 16: a height of 13 gives 16, a
  // height of 20 gives 22.
  return std::max<int>(16, static_cast<int>(tm.tmHeight) + 2);
}

int leftOf(HWND h, const Tree& t, int depth) {
  const bool atRoot = (styleOf(h) & TVS_LINESATROOT) != 0;
  // The left edge of the item's icon or text; the button sits in the indent before it. At depth 2
  // with an indent of 16 this is 34, or 50 with TVS_LINESATROOT, which makes room for buttons at
  // the top level.
  return (depth + (atRoot ? 1 : 0)) * t.indent + 2;
}

std::string textOfNode(HWND h, Tree& t, Node* n) {
  if (!n->textCallback) return n->text;
  char buf[264] = {};
  // hdr comes first so that the handler, given its address, can reach the item behind it.
  struct {
    NMHDR hdr;
    TVITEM item;
  } di{};
  di.item.mask = TVIF_TEXT;
  di.item.hItem = handleOf(t, n);
  di.item.pszText = buf;
  // One less than the buffer, whose last byte stays zero, so a text that fills the allowed length
  // is still terminated.
  di.item.cchTextMax = sizeof buf - 1;
  di.item.lParam = n->param;
  // The unsigned subtraction wraps round to the code for -403.
  constexpr UINT TVN_GETDISPINFO = 0u - 400u - 3u;
  notify(h, TVN_GETDISPINFO, &di.hdr);
  // The handler may have written into buf or pointed pszText at a string of its own; both are
  // copied into the result here, before buf goes out of scope.
  return di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACK ? di.item.pszText : buf;
}

void paint(HWND h, Tree& t) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT client;
  ::GetClientRect(h, &client);
  fill(dc, client, ::GetSysColor(COLOR_WINDOW));
  HGDIOBJ old = ::SelectObject(dc, fontOr(t.font));
  ::SetBkMode(dc, TRANSPARENT);
  std::vector<std::pair<Node*, int>> rows;
  visible(&t.root, 0, rows);
  const int rh = rowHeight(h, t);
  const bool focused = ::GetFocus() == h;
  for (size_t i = static_cast<size_t>(std::max(0, t.top)); i < rows.size(); ++i) {
    // Row t.top is drawn at the top of the client area, and drawing stops at the first row that
    // starts below it.
    const int y = static_cast<int>(i - static_cast<size_t>(t.top)) * rh;
    if (y >= client.bottom) break;
    Node* n = rows[i].first;
    int x = leftOf(h, t, rows[i].second);
    // The box lies one indent to the left of the item. Without TVS_LINESATROOT a top-level item
    // has x at 2, which with an indent of 16 puts its box at -10 to -1, outside the window.
    if ((styleOf(h) & TVS_HASBUTTONS) && !n->children.empty()) {
      // The button: a box with a minus (expanded) or a plus.
      const RECT box{x - t.indent + 4, y + rh / 2 - 4, x - t.indent + 13, y + rh / 2 + 5};
      fill(dc, box, ::GetSysColor(COLOR_WINDOW));
      frame3d(dc, box, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNSHADOW));
      fill(dc, RECT{box.left + 2, box.top + 4, box.right - 2, box.top + 5}, ::GetSysColor(COLOR_WINDOWTEXT));
      // The horizontal bar is already drawn; a closed item gets the vertical one too, which makes
      // the plus.
      if (!(n->state & TVIS_EXPANDED))
        fill(dc, RECT{box.left + 4, box.top + 2, box.left + 5, box.bottom - 2}, ::GetSysColor(COLOR_WINDOWTEXT));
    }
    if (t.images[0]) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(t.images[0], &cx, &cy);
      const int image = (n == t.selected) ? n->selectedImage : n->image;
      ImageList_Draw(t.images[0], image, dc, x, y + (rh - cy) / 2, ILD_TRANSPARENT);
      // The label starts after the icon, so the highlight below covers the text only.
      x += cx + 2;
    }
    const std::string text = textOfNode(h, t, n);
    SIZE sz{0, 0};
    ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    RECT label{x, y, x + sz.cx + 4, y + rh};
    // Without the focus the selection is drawn only under TVS_SHOWSELALWAYS, and then in the
    // button colour instead of the highlight colour.
    const bool sel = n == t.selected && (focused || (styleOf(h) & TVS_SHOWSELALWAYS));
    if (sel) fill(dc, label, ::GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    ::SetTextColor(dc, sel && focused ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : ::GetSysColor(COLOR_WINDOWTEXT));
    RECT tr = label;
    tr.left += 2;
    ::DrawText(dc, text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  ::SelectObject(dc, old);
  ::EndPaint(h, &ps);
}

void fillTvItem(Tree& t, Node* n, TVITEM& out) {
  out.hItem = handleOf(t, n);
  out.state = n->state;
  out.lParam = n->param;
  out.iImage = n->image;
  out.iSelectedImage = n->selectedImage;
  out.cChildren = n->children.empty() ? 0 : 1;
}

bool select(HWND h, Node* n) {
  Tree* t = trees().get(h);
  if (!t) return false;
  // Selecting the same item again succeeds without notifying the owner; a null n clears the
  // selection.
  if (t->selected == n) return true;
  NMTREEVIEW nm{};
  nm.action = 1;  // TVC_BYMOUSE or by keyboard: as the caller gives it
  if (t->selected) fillTvItem(*t, t->selected, nm.itemOld);
  if (n) fillTvItem(*t, n, nm.itemNew);
  // A nonzero answer from the owner refuses the change, and nothing has been altered yet at this
  // point.
  if (notify(h, TVN_SELCHANGING, &nm.hdr)) return false;
  if (!(t = trees().get(h))) return false;
  if (t->selected) t->selected->state &= ~TVIS_SELECTED;
  t->selected = n;
  if (n) {
    n->state |= TVIS_SELECTED;
    // Its parents open so that it shows.
    for (Node* p = n->parent; p && p != &t->root; p = p->parent) p->state |= TVIS_EXPANDED;
  }
  ::InvalidateRect(h, nullptr, TRUE);
  notify(h, TVN_SELCHANGED, &nm.hdr);
  return true;
}

bool expand(HWND h, Node* n, UINT code) {
  Tree* t = trees().get(h);
  if (!t || !n) return false;
  const bool open = (n->state & TVIS_EXPANDED) != 0;
  // Codes other than TVE_EXPAND and TVE_COLLAPSE toggle the present state.
  const bool want = code == TVE_EXPAND ? true : code == TVE_COLLAPSE ? false : !open;
  // Already as wanted: this counts as success, and the owner hears nothing.
  if (want == open) return true;
  NMTREEVIEW nm{};
  nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  fillTvItem(*t, n, nm.itemNew);
  if (notify(h, TVN_ITEMEXPANDING, &nm.hdr)) return false;
  if (!(t = trees().get(h))) return false;
  if (want)
    n->state |= TVIS_EXPANDED;
  else
    n->state &= ~TVIS_EXPANDED;
  // A selected item inside a closed branch gives the selection to the branch.
  if (!want && t->selected) {
    // Walks up from the selected item; the root's parent is null, so the loop ends there if n is
    // not among its parents. select opens only the parents of n, not n itself, so the branch just
    // closed stays closed.
    for (Node* p = t->selected->parent; p; p = p->parent)
      if (p == n) {
        select(h, n);
        break;
      }
  }
  if (!(t = trees().get(h))) return false;
  ::InvalidateRect(h, nullptr, TRUE);
  // Filled again so that the owner sees the state after the change; TVN_ITEMEXPANDING carried the
  // one before it.
  fillTvItem(*t, n, nm.itemNew);
  notify(h, TVN_ITEMEXPANDED, &nm.hdr);
  return true;
}

void removeNode(HWND h, Tree& t, Node* n) {
  while (!n->children.empty()) removeNode(h, t, n->children.back());
  // The children are gone by now, last one first, so the owner hears TVN_DELETEITEM for an item
  // after those below it.
  NMTREEVIEW nm{};
  fillTvItem(t, n, nm.itemOld);
  notify(h, TVN_DELETEITEM, &nm.hdr);
  Tree* again = trees().get(h);
  if (!again) return;
  if (again->selected == n) again->selected = nullptr;
  // The node must leave its parent's list before the map frees it, because n->parent and the
  // handle lookup still need it.
  auto& sib = n->parent->children;
  sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
  again->nodes.erase(reinterpret_cast<uintptr_t>(handleOf(*again, n)));
}

Node* hit(HWND h, Tree& t, POINT p, UINT* flags) {
  std::vector<std::pair<Node*, int>> rows;
  visible(&t.root, 0, rows);
  const int rh = rowHeight(h, t);
  // With t.top at 3 and rows of 16, a point at y 35 falls in row 3 + 2 = 5. A negative y is
  // refused separately below, since -5 / 16 is 0 and would pass for the first row.
  const int i = t.top + p.y / rh;
  if (p.y < 0 || i < 0 || i >= static_cast<int>(rows.size())) {
    if (flags) *flags = TVHT_NOWHERE;
    return nullptr;
  }
  const int x = leftOf(h, t, rows[static_cast<size_t>(i)].second);
  // With x at 18 and an indent of 16, points left of 2 are the indent, 2 to 17 the button, and 18
  // onwards the label, icon included. The end of the text is not tested.
  if (flags) *flags = p.x < x - t.indent ? TVHT_ONITEMINDENT : p.x < x ? TVHT_ONITEMBUTTON : TVHT_ONITEMLABEL;
  return rows[static_cast<size_t>(i)].first;
}

LRESULT treeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Creation and the final drop are handled first, since they make and remove the Tree that the
  // second switch depends on.
  switch (msg) {
    case WM_NCCREATE:
      trees().make(h);
      return TRUE;
    case WM_NCDESTROY:
      trees().drop(h);
      return 0;
    default:
      break;
  }
  Tree* t = trees().get(h);
  if (!t) return ::DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    // The items go while the Tree still exists, so that the owner gets TVN_DELETEITEM for them;
    // WM_NCDESTROY comes later and drops the Tree.
    case WM_DESTROY:
      while ((t = trees().get(h)) && !t->root.children.empty()) removeNode(h, *t, t->root.children.back());
      return 0;
    case WM_PAINT:
      paint(h, *t);
      return 0;
    case WM_ERASEBKGND:
      // paint fills the whole client area itself, so erasing first would only add flicker.
      return 1;
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      ::SetFocus(h);
      // SetFocus sends messages to other windows before it returns, so the Tree is looked up
      // again.
      if (!(t = trees().get(h))) return 0;
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      UINT where = 0;
      Node* n = hit(h, *t, p, &where);
      // Only a single left press is taken here; a double-click on the button goes on as it does on
      // the label.
      if (n && (where & TVHT_ONITEMBUTTON) && msg == WM_LBUTTONDOWN) {
        expand(h, n, TVE_TOGGLE);
        return 0;
      }
      // A right click reports itself but leaves the selection alone.
      if (n && msg != WM_RBUTTONDOWN) select(h, n);
      if (msg == WM_LBUTTONDBLCLK && n && !notify(h, NM_DBLCLK)) expand(h, n, TVE_TOGGLE);
      else notify(h, msg == WM_RBUTTONDOWN ? NM_RCLICK : NM_CLICK);
      return 0;
    }
    case WM_KEYDOWN: {
      struct {
        NMHDR hdr;
        WORD wVKey;
        UINT flags;
      } kd{};
      kd.wVKey = static_cast<WORD>(wp);
      notify(h, TVN_KEYDOWN, &kd.hdr);
      if (!(t = trees().get(h))) return 0;
      // The rows are built after TVN_KEYDOWN, since its handler may change the items.
      std::vector<std::pair<Node*, int>> rows;
      visible(&t->root, 0, rows);
      if (rows.empty()) return 0;
      auto it = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.first == t->selected; });
      // With nothing selected i is -1, so both Up and Down work out to row 0. At either end they
      // stay on the same row, where select returns at once.
      const int i = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
      switch (static_cast<int>(wp)) {
        case VK_UP: select(h, rows[static_cast<size_t>(std::max(0, i - 1))].first); break;
        case VK_DOWN: select(h, rows[static_cast<size_t>(std::min<int>(static_cast<int>(rows.size()) - 1, i + 1))].first); break;
        case VK_HOME: select(h, rows.front().first); break;
        case VK_END: select(h, rows.back().first); break;
        case VK_RIGHT:
          if (t->selected) {
            // The first press opens a closed branch and the next one steps to its first child;
            // Left does the reverse, and stops at the top level.
            if (!(t->selected->state & TVIS_EXPANDED) && !t->selected->children.empty()) expand(h, t->selected, TVE_EXPAND);
            else if (!t->selected->children.empty()) select(h, t->selected->children.front());
          }
          break;
        case VK_LEFT:
          if (t->selected) {
            if ((t->selected->state & TVIS_EXPANDED) && !t->selected->children.empty()) expand(h, t->selected, TVE_COLLAPSE);
            else if (t->selected->parent != &t->root) select(h, t->selected->parent);
          }
          break;
        default: break;
      }
      return 0;
    }
    case TVM_INSERTITEM: {
      const auto* ins = reinterpret_cast<const TVINSERTSTRUCT*>(lp);
      if (!ins) return 0;
      Node* parent = ins->hParent == TVI_ROOT || !ins->hParent ? &t->root : nodeOf(*t, ins->hParent);
      if (!parent) return 0;
      auto node = std::make_unique<Node>();
      Node* n = node.get();
      n->parent = parent;
      const TVITEM& it = ins->item;
      if (it.mask & TVIF_TEXT) {
        n->textCallback = it.pszText == LPSTR_TEXTCALLBACK;
        n->text = textOf(it.pszText);
      }
      if (it.mask & TVIF_IMAGE) n->image = it.iImage;
      if (it.mask & TVIF_SELECTEDIMAGE) n->selectedImage = it.iSelectedImage;
      if (it.mask & TVIF_PARAM) n->param = it.lParam;
      // The selected bit is dropped because select keeps it in step with t->selected; letting it
      // in here would mark an item that is not the selection.
      if (it.mask & TVIF_STATE) n->state = it.state & it.stateMask & ~TVIS_SELECTED;
      auto& sib = parent->children;
      if (ins->hInsertAfter == TVI_FIRST) {
        sib.insert(sib.begin(), n);
      } else if (ins->hInsertAfter == TVI_SORT) {
        // Goes before the first sibling that sorts after it, ignoring case, so equal texts keep
        // their order of insertion. The siblings must already be in order for this to hold.
        auto pos = std::find_if(sib.begin(), sib.end(),
                                [&](Node* s) { return ::strcasecmp(s->text.c_str(), n->text.c_str()) > 0; });
        sib.insert(pos, n);
      } else if (Node* after = nodeOf(*t, ins->hInsertAfter); after && after->parent == parent) {
        sib.insert(std::find(sib.begin(), sib.end(), after) + 1, n);
      } else {
        // TVI_LAST ends up here, as does a handle that is unknown or belongs to another parent.
        sib.push_back(n);
      }
      const uintptr_t handle = t->next++;
      // Moving the pointer into the map does not move the Node, so the n already placed in sib
      // stays valid.
      t->nodes[handle] = std::move(node);
      ::InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(handle);
    }
    case TVM_DELETEITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lp);
      if (item == TVI_ROOT || !item) {
        while ((t = trees().get(h)) && !t->root.children.empty()) removeNode(h, *t, t->root.children.back());
      } else {
        Node* n = nodeOf(*t, item);
        if (!n) return FALSE;
        removeNode(h, *t, n);
      }
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_EXPAND:
      return expand(h, nodeOf(*t, reinterpret_cast<HTREEITEM>(lp)), static_cast<UINT>(wp) & 3) ? TRUE : FALSE;
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(t->nodes.size());
    case TVM_GETINDENT:
      return t->indent;
    case TVM_SETINDENT:
      t->indent = std::max(8, static_cast<int>(wp));
      ::InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TVM_SETIMAGELIST: {
      const int type = static_cast<int>(wp);
      if (type < 0 || type > 2) return 0;
      HIMAGELIST old = t->images[type];
      // The previous list is handed back and not destroyed, so it remains the caller's concern.
      // paint draws from slot 0.
      t->images[type] = reinterpret_cast<HIMAGELIST>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST: {
      const int type = static_cast<int>(wp);
      return type >= 0 && type <= 2 ? reinterpret_cast<LRESULT>(t->images[type]) : 0;
    }
    case TVM_GETNEXTITEM: {
      Node* n = nodeOf(*t, reinterpret_cast<HTREEITEM>(lp));
      Node* out = nullptr;
      switch (static_cast<UINT>(wp)) {
        case TVGN_ROOT: out = t->root.children.empty() ? nullptr : t->root.children.front(); break;
        case TVGN_CARET: out = t->selected; break;
        case TVGN_CHILD: {
          Node* p = n ? n : &t->root;
          out = p->children.empty() ? nullptr : p->children.front();
          break;
        }
        case TVGN_PARENT: out = n && n->parent != &t->root ? n->parent : nullptr; break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (!n) break;
          // nodeOf never returns the root, so n has a parent and is found in its list.
          auto& sib = n->parent->children;
          auto it = std::find(sib.begin(), sib.end(), n);
          if (static_cast<UINT>(wp) == TVGN_NEXT) out = (it + 1) != sib.end() ? *(it + 1) : nullptr;
          else out = it != sib.begin() ? *(it - 1) : nullptr;
          break;
        }
        case TVGN_FIRSTVISIBLE:
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
          std::vector<std::pair<Node*, int>> rows;
          // Visible here means that all parents are open, not that the row is scrolled into view;
          // an item in a closed branch gives null.
          visible(&t->root, 0, rows);
          if (static_cast<UINT>(wp) == TVGN_FIRSTVISIBLE) {
            out = t->top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(t->top)].first : nullptr;
            break;
          }
          auto it = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.first == n; });
          if (it == rows.end()) break;
          if (static_cast<UINT>(wp) == TVGN_NEXTVISIBLE) out = (it + 1) != rows.end() ? (it + 1)->first : nullptr;
          else out = it != rows.begin() ? (it - 1)->first : nullptr;
          break;
        }
        default: break;
      }
      return reinterpret_cast<LRESULT>(out ? handleOf(*t, out) : nullptr);
    }
    case TVM_SELECTITEM: {
      if (static_cast<UINT>(wp) != TVGN_CARET) return FALSE;
      auto item = reinterpret_cast<HTREEITEM>(lp);
      Node* n = item ? nodeOf(*t, item) : nullptr;
      // A null item clears the selection, but a handle that is not found fails.
      if (item && !n) return FALSE;
      return select(h, n) ? TRUE : FALSE;
    }
    case TVM_GETITEM:
    case TVM_SETITEM: {
      auto* it = reinterpret_cast<TVITEM*>(lp);
      Node* n = it ? nodeOf(*t, it->hItem) : nullptr;
      if (!n) return FALSE;
      if (msg == TVM_GETITEM) {
        // Goes through textOfNode, so a callback item asks the owner here as well.
        if (it->mask & TVIF_TEXT) copyText(textOfNode(h, *t, n), it->pszText, it->cchTextMax);
        if (it->mask & TVIF_IMAGE) it->iImage = n->image;
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selectedImage;
        if (it->mask & TVIF_PARAM) it->lParam = n->param;
        if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
        if (it->mask & TVIF_CHILDREN) it->cChildren = n->children.empty() ? 0 : 1;
      } else {
        if (it->mask & TVIF_TEXT) {
          n->textCallback = it->pszText == LPSTR_TEXTCALLBACK;
          n->text = textOf(it->pszText);
        }
        if (it->mask & TVIF_IMAGE) n->image = it->iImage;
        if (it->mask & TVIF_SELECTEDIMAGE) n->selectedImage = it->iSelectedImage;
        if (it->mask & TVIF_PARAM) n->param = it->lParam;
        if (it->mask & TVIF_STATE) {
          const UINT keep = TVIS_SELECTED;
          // Bits outside stateMask and the selected bit keep their old value. With state 0x22, a
          // mask of 0x22 and a new state of 0, the result is 0x02: the item closes but stays
          // selected.
          n->state = (n->state & (~it->stateMask | keep)) | (it->state & it->stateMask & ~keep);
        }
        ::InvalidateRect(h, nullptr, TRUE);
      }
      return TRUE;
    }
    case TVM_GETVISIBLECOUNT: {
      RECT r;
      ::GetClientRect(h, &r);
      // Counts whole rows only: 100 pixels with rows of 16 give 6.
      return (r.bottom - r.top) / rowHeight(h, *t);
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return FALSE;
      // The caller passes the item's handle in the first bytes of the RECT, so it has to be read
      // before the result overwrites it.
      Node* n = nodeOf(*t, *reinterpret_cast<HTREEITEM*>(r));
      if (!n) return FALSE;
      std::vector<std::pair<Node*, int>> rows;
      visible(&t->root, 0, rows);
      auto it = std::find_if(rows.begin(), rows.end(), [&](auto& row) { return row.first == n; });
      if (it == rows.end()) return FALSE;
      const int rh = rowHeight(h, *t);
      // Negative for rows scrolled off above the top one.
      const int y = (static_cast<int>(it - rows.begin()) - t->top) * rh;
      RECT client;
      ::GetClientRect(h, &client);
      *r = RECT{wp ? leftOf(h, *t, it->second) : 0, y, client.right, y + rh};
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lp);
      if (!info) return 0;
      Node* n = hit(h, *t, info->pt, &info->flags);
      info->hItem = n ? handleOf(*t, n) : nullptr;
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = nodeOf(*t, reinterpret_cast<HTREEITEM>(lp));
      if (!n) return FALSE;
      // Opens the parents without notifying the owner. This also guarantees that the search below
      // finds n among the rows.
      for (Node* p = n->parent; p && p != &t->root; p = p->parent) p->state |= TVIS_EXPANDED;
      std::vector<std::pair<Node*, int>> rows;
      visible(&t->root, 0, rows);
      auto it = std::find_if(rows.begin(), rows.end(), [&](auto& row) { return row.first == n; });
      const int i = static_cast<int>(it - rows.begin());
      RECT r;
      ::GetClientRect(h, &r);
      // At least 1, so that a window lower than one row still scrolls to the item.
      const int page = std::max(1, (r.bottom - r.top) / rowHeight(h, *t));
      // Scrolls only as far as needed: with top at 0 and a page of 6, row 8 makes top 3, so rows 3
      // to 8 show.
      if (i < t->top) t->top = i;
      else if (i >= t->top + page) t->top = i - page + 1;
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_SORTCHILDREN: {
      auto item = reinterpret_cast<HTREEITEM>(lp);
      Node* p = item == TVI_ROOT || !item ? &t->root : nodeOf(*t, item);
      if (!p) return FALSE;
      // Sorts one level only, ignoring case; items with equal text keep their order.
      std::stable_sort(p->children.begin(), p->children.end(),
                       [](Node* a, Node* b) { return ::strcasecmp(a->text.c_str(), b->text.c_str()) < 0; });
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

// CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK, which treeProc uses to toggle a
// branch.
void registerTreeView() { registerClass(WC_TREEVIEW, &treeProc, CS_DBLCLKS, COLOR_WINDOW); }

}  // namespace platform::commctrl
