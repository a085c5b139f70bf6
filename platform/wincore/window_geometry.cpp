// Geometry: the non-client margins of the styles, moving, sizing and the
// z-order through SetWindowPos and the window manager, coordinates between
// windows and the screen, and rectangle arithmetic.
#include <algorithm>

#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

namespace {

// Non-client margins of a style, as AdjustWindowRectEx computes them.
QMargins marginsFor(DWORD style, DWORD exStyle, bool menu, bool child) {
  // One frame width is chosen, the thickest that applies. WS_CAPTION is made of WS_BORDER and
  // WS_DLGFRAME, so it is compared as a whole; a plain border would otherwise pass for a caption.
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = 4;
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = 3;
  else if (style & WS_BORDER)
    frame = 1;
  // Edges add to the frame and to each other: both together make 3 more pixels on each side.
  int edge = 0;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  if (exStyle & WS_EX_STATICEDGE) edge += 1;
  QMargins m(frame + edge, frame + edge, frame + edge, frame + edge);
  // A sizable window with a caption has 4 pixels left, right and below and 4 + 19 = 23 above, or
  // 42 with a menu.
  if ((style & WS_CAPTION) == WS_CAPTION) m.setTop(m.top() + ((exStyle & WS_EX_TOOLWINDOW) ? 15 : 19));
  // A child has no menu bar; CreateWindowEx stores that argument as its id.
  if (menu && !child) m.setTop(m.top() + 19);
  if (style & WS_VSCROLL) m.setRight(m.right() + 16);
  if (style & WS_HSCROLL) m.setBottom(m.bottom() + 16);
  return m;
}

}  // namespace

// Worked out from the current styles at each call, so a style change moves the client area without
// any change to rect.
QMargins Window::ncMargins() const {
  if (desktop) return {};
  return marginsFor(style, exStyle, menu != nullptr, isChild());
}

// A top-level window with a client edge and a menu gives 2 + 19 = 21 above and 2 on the other
// sides; frame and caption are left out.
QMargins Window::drawnMargins() const {
  if (desktop) return {};
  if (isChild()) return ncMargins();
  // The window manager draws the frame and the caption of a Qt window.
  int edge = 0;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  if (exStyle & WS_EX_STATICEDGE) edge += 1;
  QMargins m(edge, edge + (menu ? 19 : 0), edge, edge);
  if (style & WS_VSCROLL) m.setRight(m.right() + 16);
  if (style & WS_HSCROLL) m.setBottom(m.bottom() + 16);
  return m;
}

// Never negative: a window 5 pixels wide with 4-pixel frames has a client width of 0.
QSize Window::clientSize() const {
  const QMargins m = ncMargins();
  return QSize(std::max(0, rect.width() - m.left() - m.right()), std::max(0, rect.height() - m.top() - m.bottom()));
}

// Adds up the offsets through all parents. With a parent's client origin at (104, 123), a child at
// (10, 10) with a 1-pixel border gets (115, 134).
QPoint Window::clientOrigin() const {
  const QMargins m = ncMargins();
  const QPoint own = rect.topLeft() + QPoint(m.left(), m.top());
  return parent ? parent->clientOrigin() + own : own;
}

// The window image and the invalid area after the client area changed size
// (the whole area for a class that redraws on that change, else what is new).
void followClientSize(Window* w, const QSize& oldClient) {
  const QSize newClient = w->clientSize();
  // The image is resized before anything is invalidated, so that it already fits the new client
  // area.
  resizeImage(w);
  const UINT cs = w->cls ? w->cls->style : 0;
  // The class style asks for a full repaint only on a change in its own direction: with CS_HREDRAW
  // alone, a change of height invalidates just the new part.
  const bool all = ((cs & CS_HREDRAW) && newClient.width() != oldClient.width()) ||
                   ((cs & CS_VREDRAW) && newClient.height() != oldClient.height());
  if (all) {
    invalidate(w, clientRect(w), true);
  } else {
    // Growing from 100 to 120 pixels wide invalidates only the new 20-pixel strip; shrinking
    // leaves nothing to invalidate.
    invalidate(w, QRegion(clientRect(w)) - QRegion(QRect(QPoint(0, 0), oldClient)), true);
  }
}

// Applies a new position, size, z-order and visibility; the messages go
// out around it. Shared by SetWindowPos and the window manager's moves.
BOOL setPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags, bool fromWidget) {
  const HWND h = w->hwnd;
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  // The handler may rewrite the structure, so from here on wp counts and not the arguments. It may
  // also destroy the window, hence the new look-up.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  w = windowOfQuiet(h);
  if (!w) return FALSE;
  const QRect oldRect = w->rect;
  // The image has the client size the window had before (a style change
  // may have moved the client edges since).
  const QSize oldClient = w->image.size();
  QRect next = oldRect;
  if (!(wp.flags & SWP_NOMOVE)) next.moveTo(wp.x, wp.y);
  if (!(wp.flags & SWP_NOSIZE)) next.setSize(QSize(std::max(0, wp.cx), std::max(0, wp.cy)));
  {
    // Other threads read the geometry under this lock. It is released before any message goes out.
    std::lock_guard lk(model().m);
    w->rect = next;
  }
  const QSize newClient = w->clientSize();
  const bool moved = next.topLeft() != oldRect.topLeft();
  // Can be true while the outer size stays the same, after a style change moved the margins.
  const bool clientSized = newClient != oldClient;
  if (clientSized) followClientSize(w, oldClient);
  if (!(wp.flags & SWP_NOZORDER)) {
    if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    placeInZOrder(w, wp.hwndInsertAfter);
    syncStackingOf(w);
  }
  bool shown = false;
  if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
    w->style |= WS_VISIBLE;
    shown = true;
  } else if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
    w->style &= ~WS_VISIBLE;
    // The old rectangle is exposed, since that is what the window covered until now.
    exposeParent(w, oldRect);
  }
  // A move that came from the widget is not sent back to it.
  if (!fromWidget) syncGeometry(w);
  if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) syncVisibility(w);
  if (shown) invalidateSubtree(w);
  refreshPaintDue(w);
  // The parent repaints only what was uncovered: a window 100 pixels wide that moves 30 to the
  // right leaves a 30-pixel strip on its left.
  if ((moved || next.size() != oldRect.size()) && (w->style & WS_VISIBLE))
    exposeParent(w, QRegion(oldRect) - QRegion(next));

  // The closing message reports what really happened: the final rectangle, and flags set by
  // comparison with the old one rather than as requested.
  wp.x = next.x();
  wp.y = next.y();
  wp.cx = next.width();
  wp.cy = next.height();
  if (!moved) wp.flags |= SWP_NOMOVE;
  // A changed client area counts as a size change even if the outer size is the same.
  if (clientSized || next.size() != oldRect.size())
    wp.flags &= ~SWP_NOSIZE;
  else
    wp.flags |= SWP_NOSIZE;
  SendMessage(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

// Used by the window manager side (widgets.cpp).
BOOL applyWidgetGeometry(Window* w, const QRect& rect) {
  // The window manager's moves leave z-order and activation alone, but the window still gets both
  // position messages.
  return setPos(w, nullptr, rect.x(), rect.y(), rect.width(), rect.height(), SWP_NOZORDER | SWP_NOACTIVATE, true);
}

}  // namespace platform::wincore

using namespace platform::wincore;

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  // The four special values are not windows and need no look-up. Null equals HWND_TOP, so it
  // passes here too.
  if (!(flags & SWP_NOZORDER) && insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM &&
      insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
    Window* a = windowOf(insertAfter);
    if (!a) return FALSE;
    // A window that is not a sibling, or the window itself, cannot be a place in the z-order; the
    // move and the size still go ahead.
    if (a->parent != w->parent || a == w) flags |= SWP_NOZORDER;
  }
  const BOOL ok = setPos(w, insertAfter, x, y, cx, cy, flags, false);
  w = windowOfQuiet(hwnd);
  // Checked after setPos, so a window that this very call has shown is activated as well. Children
  // never are.
  if (ok && w && !w->isChild() && !(flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE)) changeActive(w, false);
  return ok;
}

BOOL BringWindowToTop(HWND hwnd) {
  if (platform::presence::isForeign(hwnd)) {
    int64_t done = 0;
    return askOwner(hwnd, static_cast<int>(platform::presence::Request::BringToTop), 0, &done) && done ? TRUE : FALSE;
  }
  // Without SWP_NOACTIVATE, a visible top-level window is activated as well as raised.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = windowOf(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard lk(model().m);
  // QRect's right() and bottom() lie one pixel inside, so the RECT is built from left plus width
  // and top plus height, which gives the exclusive edges that callers expect.
  QRect r = w->rect;
  if (w->parent) r.translate(w->parent->clientOrigin());
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = windowOf(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard lk(model().m);
  // A minimized window reports an empty client area, though its rect may still have a size.
  const QSize s = w->minimized ? QSize(0, 0) : w->clientSize();
  *rect = RECT{0, 0, s.width(), s.height()};
  return TRUE;
}

// Adds the client origin, so points left of or above the client area work too.
BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = windowOf(hwnd);
  if (!w || !point) return FALSE;
  std::lock_guard lk(model().m);
  const QPoint o = w->clientOrigin();
  point->x += o.x();
  point->y += o.y();
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = windowOf(hwnd);
  if (!w || !point) return FALSE;
  std::lock_guard lk(model().m);
  const QPoint o = w->clientOrigin();
  point->x -= o.x();
  point->y -= o.y();
  return TRUE;
}

// Null or the desktop stands for the screen, with origin (0, 0). From a client origin of (100,
// 200) to one of (30, 50) the shift is (70, 150), so the point (5, 5) becomes (75, 155).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  QPoint a, b;
  if (from && !isDesktop(from)) {
    Window* w = windowOf(from);
    if (!w) return 0;
    a = w->clientOrigin();
  }
  if (to && !isDesktop(to)) {
    Window* w = windowOf(to);
    if (!w) return 0;
    b = w->clientOrigin();
  }
  const QPoint d = a - b;
  // Without points the shift is still worked out and returned.
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += d.x();
    points[i].y += d.y();
  }
  // Two windows with the same origin give 0, as a failure does; the cleared error lets the caller
  // tell them apart.
  SetLastError(0);
  // The low word holds the x shift and the high word the y shift, each cut to 16 bits: -1 arrives
  // as 0xFFFF.
  return static_cast<int>(MAKELONG(static_cast<WORD>(d.x()), static_cast<WORD>(d.y())));
}

// Grows a wanted client rectangle to the window around it. With a sizable frame and a caption, (0,
// 0, 400, 300) becomes (-4, -23, 404, 304), a window of 408 by 327.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The same rule as in CreateWindowEx: a style that is neither child nor pop-up always has a
  // caption, so both agree on the margins.
  if (!(style & WS_CHILD) && !(style & WS_POPUP)) style |= WS_CAPTION;
  const QMargins m = marginsFor(style, exStyle, menu != FALSE, (style & WS_CHILD) != 0);
  // Scroll bars are not part of the adjustment, as in the original call.
  const int right = m.right() - ((style & WS_VSCROLL) ? 16 : 0);
  const int bottom = m.bottom() - ((style & WS_HSCROLL) ? 16 : 0);
  rect->left -= m.left();
  rect->top -= m.top();
  rect->right += right;
  rect->bottom += bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, LPCRECT src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

// Null counts as empty, and so does a rectangle with swapped edges.
BOOL IsRectEmpty(LPCRECT rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }

// The right and bottom edges are outside: (0, 0, 10, 10) holds (9, 9) but not (10, 5).
BOOL PtInRect(LPCRECT rect, POINT p) {
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Moves both sides, so the width changes by twice dx. Negative values shrink, and may cross the
// edges: 10 to 20 with -6 gives 16 to 14, which IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so dst may be one of the sources.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that only touch have no common area: 0 to 10 and 10 to 20 meet in a width of 0, so
  // dst is zeroed.
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (!dst || !a || !b) return FALSE;
  // An empty rectangle adds nothing; otherwise one at (0, 0) would stretch the result to the
  // origin.
  if (IsRectEmpty(a)) {
    *dst = *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(dst) ? FALSE : TRUE;
}

// False if either pointer is null, even when both are. Two empty rectangles with different edges
// are not equal.
BOOL EqualRect(LPCRECT a, LPCRECT b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
