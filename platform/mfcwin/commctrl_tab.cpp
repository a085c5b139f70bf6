// The tab control: a row of tabs over a framed body; clicking a tab asks
// the parent (TCN_SELCHANGING) and tells it (TCN_SELCHANGE).
#include <algorithm>
#include <vector>

#include "platform/mfcwin/commctrl_impl.h"

namespace platform::commctrl {
namespace {

// Implements a tab control with a single row of tabs above a framed body, its state kept in a
// registry record per window. Tab rectangles are computed afresh from the texts and font whenever
// painting, clicking or a query needs them, so they need no updating when tabs change. Mouse,
// keyboard and TCM_SETCURFOCUS selections go through one function that asks the parent first and
// tells it afterwards. TCM_SETCURSEL, insertion and deletion change the selection directly and
// notify nobody.
constexpr int kTabHeight = 20;
constexpr int kPadding = 6;

struct Tab {
  std::string text;
  // Index into the image list; a negative value means no image.
  int image = -1;
  LPARAM param = 0;
};

struct TabState {
  std::vector<Tab> tabs;
  // -1 only while no tab has been selected, as when the control is empty; otherwise an index that
  // insertion and deletion keep on the same tab.
  int current = -1;
  int focus = -1;
  HFONT font = nullptr;
  // Like the font, a handle held for drawing; nothing here destroys it.
  HIMAGELIST images = nullptr;
  // 0 means each tab is as wide as its text needs.
  int fixedWidth = 0;
};

Registry<TabState>& tabs() {
  static Registry<TabState> r;
  return r;
}

// The text is measured with the same font that paint uses, or the widths wouldn't fit. A text 30
// pixels wide gives a tab of 42, so the first spans 2 to 44 and the next starts at 44. The old
// font is selected back before the DC is released.
std::vector<RECT> tabRects(HWND h, TabState& s) {
  std::vector<RECT> out;
  HDC dc = ::GetDC(h);
  HGDIOBJ old = ::SelectObject(dc, fontOr(s.font));
  int x = 2;
  for (const Tab& t : s.tabs) {
    SIZE sz{0, 0};
    ::GetTextExtentPoint32(dc, t.text.c_str(), static_cast<int>(t.text.size()), &sz);
    const int w = s.fixedWidth > 0 ? s.fixedWidth : sz.cx + 2 * kPadding;
    out.push_back(RECT{x, 2, x + w, kTabHeight});
    x += w;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  return out;
}

void paint(HWND h, TabState& s) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT client;
  ::GetClientRect(h, &client);
  fill(dc, client, ::GetSysColor(COLOR_BTNFACE));
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
  // The body starts where the tabs' rectangles end, at kTabHeight.
  const RECT body{client.left, kTabHeight, client.right, client.bottom};
  frame3d(dc, body, light, shadow);
  const auto rects = tabRects(h, s);
  HGDIOBJ old = ::SelectObject(dc, fontOr(s.font));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    const bool current = static_cast<int>(i) == s.current;
    // The current tab stands out and joins the body.
    if (current) {
      // Grows from the 2-pixel margins that tabRects leaves at the top and left. The extra row at
      // the bottom paints over the body's first row, which opens the frame under the tab.
      r.top -= 2;
      r.left -= 2;
      r.right += 2;
      r.bottom += 1;
    }
    fill(dc, r, ::GetSysColor(COLOR_BTNFACE));
    fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, light);
    fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, shadow);
    RECT text = r;
    // The image is centred vertically by its own height, and the text is then centred in what
    // remains to the right of it.
    if (s.images && s.tabs[i].image >= 0) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(s.images, &cx, &cy);
      ImageList_Draw(s.images, s.tabs[i].image, dc, r.left + 4, r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
      text.left += cx + 4;
    }
    ::DrawText(dc, s.tabs[i].text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The focus rectangle depends on the window's focus, which is why WM_SETFOCUS and WM_KILLFOCUS
    // repaint.
    if (current && ::GetFocus() == h) {
      RECT f = text;
      ::InflateRect(&f, -2, -3);
      ::DrawFocusRect(dc, &f);
    }
  }
  ::SelectObject(dc, old);
  ::EndPaint(h, &ps);
}

// Selects a tab as the user does: the parent may keep the current one.
void choose(HWND h, int index) {
  TabState* s = tabs().get(h);
  // Choosing the current tab again does nothing, so the parent gets no notification for it.
  if (!s || index < 0 || index >= static_cast<int>(s->tabs.size()) || index == s->current) return;
  // A nonzero answer from the parent refuses the change.
  if (notify(h, TCN_SELCHANGING)) return;
  // The handler may have destroyed the control, so the record is looked up again.
  if (!(s = tabs().get(h))) return;
  // Updated before TCN_SELCHANGE, so a parent that asks TCM_GETCURSEL in its handler gets the new
  // tab.
  s->current = s->focus = index;
  ::InvalidateRect(h, nullptr, TRUE);
  notify(h, TCN_SELCHANGE);
}

// Writes just the fields the mask asks for; the others in the caller's structure stay as they
// were.
void fillItem(const Tab& t, TCITEM* item) {
  if (item->mask & TCIF_TEXT) copyText(t.text, item->pszText, item->cchTextMax);
  if (item->mask & TCIF_IMAGE) item->iImage = t.image;
  if (item->mask & TCIF_PARAM) item->lParam = t.param;
}

// Fields outside the mask keep their value. For a new tab those are the defaults: empty text, no
// image and a zero param.
void applyItem(Tab& t, const TCITEM* item) {
  if (item->mask & TCIF_TEXT) t.text = textOf(item->pszText);
  if (item->mask & TCIF_IMAGE) t.image = item->iImage;
  if (item->mask & TCIF_PARAM) t.param = item->lParam;
}

LRESULT tabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Still null during WM_NCCREATE; that case and WM_NCDESTROY return without using it.
  TabState* s = tabs().get(h);
  switch (msg) {
    case WM_NCCREATE:
      tabs().make(h);
      return TRUE;
    case WM_NCDESTROY:
      tabs().drop(h);
      return 0;
    default:
      break;
  }
  if (!s) return ::DefWindowProc(h, msg, wp, lp);
  const int count = static_cast<int>(s->tabs.size());
  switch (msg) {
    case WM_PAINT:
      paint(h, *s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // lp is the caller's redraw flag.
      if (lp) ::InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const auto rects = tabRects(h, *s);
      for (size_t i = 0; i < rects.size(); ++i)
        if (::PtInRect(&rects[i], p)) {
          // The focus is taken before the selection changes, unless the style forbids it.
          if (!(::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(TCS_FOCUSNEVER))) ::SetFocus(h);
          choose(h, static_cast<int>(i));
          return 0;
        }
      return 0;
    }
    case WM_KEYDOWN:
      // Stops at the first and last tab, with no wrapping round.
      if (wp == static_cast<WPARAM>(VK_LEFT) && s->current > 0) choose(h, s->current - 1);
      else if (wp == static_cast<WPARAM>(VK_RIGHT) && s->current + 1 < count) choose(h, s->current + 1);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_INSERTITEM: {
      const auto* item = reinterpret_cast<const TCITEM*>(lp);
      if (!item) return -1;
      // An index past the end appends, and a negative one inserts at the front.
      const int at = std::clamp(static_cast<int>(wp), 0, count);
      Tab t;
      applyItem(t, item);
      s->tabs.insert(s->tabs.begin() + at, t);
      // The first tab becomes current by itself. Later insertions at or before the current tab
      // shift the index so the same tab stays selected: with current 1, inserting at 0 or 1 makes
      // it 2.
      if (s->current < 0) s->current = s->focus = 0;
      else if (at <= s->current) ++s->current;
      ::InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case TCM_DELETEITEM: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= count) return FALSE;
      s->tabs.erase(s->tabs.begin() + i);
      // When the current tab goes, the one that moves into its place takes over, or the new last
      // one: deleting tab 2 of three leaves 1 current. Deleting an earlier tab only shifts the
      // index.
      if (s->current == i) s->current = s->tabs.empty() ? -1 : std::min(i, static_cast<int>(s->tabs.size()) - 1);
      else if (s->current > i) --s->current;
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s->tabs.clear();
      s->current = s->focus = -1;
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEM:
    case TCM_SETITEM: {
      const int i = static_cast<int>(wp);
      auto* item = reinterpret_cast<TCITEM*>(lp);
      if (!item || i < 0 || i >= count) return FALSE;
      if (msg == TCM_GETITEM) {
        fillItem(s->tabs[static_cast<size_t>(i)], item);
      } else {
        applyItem(s->tabs[static_cast<size_t>(i)], item);
        ::InvalidateRect(h, nullptr, TRUE);
      }
      return TRUE;
    }
    case TCM_GETCURSEL:
      return s->current;
    case TCM_SETCURSEL: {
      // Programmatic: no notifications, as on the desktop.
      const int i = static_cast<int>(wp);
      // -1 also stands for a bad index here, and the selection then stays as it was.
      if (i < 0 || i >= count) return -1;
      const int old = s->current;
      s->current = s->focus = i;
      ::InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS:
      return s->focus;
    case TCM_SETCURFOCUS:
      // Unlike TCM_SETCURSEL this goes through the parent, which may refuse.
      choose(h, static_cast<int>(wp));
      return 0;
    case TCM_GETITEMRECT: {
      const int i = static_cast<int>(wp);
      auto* r = reinterpret_cast<RECT*>(lp);
      // The result is the plain rectangle, without the growth paint gives the current tab.
      if (!r || i < 0 || i >= count) return FALSE;
      *r = tabRects(h, *s)[static_cast<size_t>(i)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!info) return -1;
      const auto rects = tabRects(h, *s);
      for (size_t i = 0; i < rects.size(); ++i)
        if (::PtInRect(&rects[i], info->pt)) {
          info->flags = TCHT_ONITEM;
          return static_cast<LRESULT>(i);
        }
      info->flags = TCHT_NOWHERE;
      return -1;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      // A nonzero wp turns a wanted body area into the window rectangle around it; zero does the
      // reverse. A window of 0, 0, 200, 100 gives a body of 2, 22, 198, 98, and the other
      // direction restores it exactly.
      if (!r) return 0;
      // The body's inside: below the tabs, inside the frame.
      if (wp) {
        r->left -= 2;
        r->right += 2;
        r->top -= kTabHeight + 2;
        r->bottom += 2;
      } else {
        r->left += 2;
        r->right -= 2;
        r->top += kTabHeight + 2;
        r->bottom -= 2;
      }
      return 0;
    }
    case TCM_SETITEMSIZE: {
      const LRESULT old = MAKELPARAM(s->fixedWidth, kTabHeight);
      // Only the width is taken, since the height is the constant kTabHeight. A width of 0 goes
      // back to sizing by text.
      s->fixedWidth = LOWORD(static_cast<DWORD>(lp));
      ::InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_SETPADDING:
      return 0;
    case TCM_GETROWCOUNT:
      // tabRects lays the tabs out in one row, however many there are.
      return 1;
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lp);
      ::InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s->images);
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

// With CS_DBLCLKS the second press of a double-click arrives as WM_LBUTTONDBLCLK, which tabProc
// leaves to DefWindowProc.
void registerTab() { registerClass(WC_TABCONTROL, &tabProc, CS_DBLCLKS, COLOR_BTNFACE); }

}  // namespace platform::commctrl
