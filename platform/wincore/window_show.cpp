// Showing and hiding, minimising and maximising, enabling, and the repaints
// that showing, hiding and moving a window cause.
#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

// A window shows only if it and all its ancestors have the style; owners play no part. Null counts
// as visible, being an empty chain.
bool visibleChain(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// A hidden child is left out with everything below it. The window itself is not tested, so callers
// check or set its visibility first.
void invalidateSubtree(Window* w) {
  invalidate(w, clientRect(w), true);
  for (Window* c : w->children)
    if (c->style & WS_VISIBLE) invalidateSubtree(c);
}

// The part of the parent that a child left or stopped covering.
void exposeParent(Window* child, const QRegion& area) {
  // Does nothing for a top-level window. The area is in the parent's client coordinates, as the
  // child's rectangle is.
  if (child->parent && visibleChain(child->parent)) invalidate(child->parent, area, true);
}

}  // namespace platform::wincore

using namespace platform::wincore;

// The result tells whether the window was visible before, not whether the call worked. Hiding is
// handled on its own; the other commands first change the size state, then make the window
// visible, then perhaps activate it.
BOOL ShowWindow(HWND hwnd, int cmd) {
  if (platform::presence::isForeign(hwnd)) {
    int64_t wasVisible = 0;
    // FALSE stands both for a request that failed and for a window that was hidden.
    return askOwner(hwnd, static_cast<int>(platform::presence::Request::Show), static_cast<uint32_t>(cmd), &wasVisible) &&
                   wasVisible
               ? TRUE
               : FALSE;
  }
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    // The message handler may have destroyed the window, so the old pointer cannot be used until
    // the handle is looked up again.
    if (!(w = windowOfQuiet(hwnd))) return TRUE;
    w->style &= ~WS_VISIBLE;
    syncVisibility(w);
    refreshPaintDue(w);
    if (w->isChild()) exposeParent(w, w->rect);
    // A hidden window must not keep the focus or stay active: the focus goes to the parent, which
    // is null for a top-level window, and activation goes to the owner.
    if (focusWithin(w)) changeFocus(w->parent);
    if (model().active == w) changeActive(w->owner, false);
    return TRUE;
  }
  const QSize screen = screenSize();
  const bool wasMax = w->maximized, wasMin = w->minimized;
  switch (cmd) {
    case SW_SHOWMAXIMIZED:
      if (!w->maximized) {
        // Saved only from the normal state. A minimised window already has its normal rectangle
        // stored, and overwriting it would lose the place to restore to.
        if (!w->minimized) w->restoreRect = w->rect;
        w->maximized = true;
        w->minimized = false;
        QRect full;
        if (w->parent) {
          // Adding the margins puts the child's frame outside the parent, so that its client area
          // fills the parent's.
          full = QRect(QPoint(0, 0), w->parent->clientSize()).marginsAdded(w->ncMargins());
        } else {
          // The frame goes off the screen; the caption stays on it.
          const int b = w->ncMargins().left();
          // With a margin of 4 on a 1920 by 1080 screen this is (-4, -4) with a size of 1928 by
          // 1088, in line with SM_CXMAXIMIZED.
          full = QRect(-b, -b, screen.width() + 2 * b, screen.height() + 2 * b);
        }
        setPos(w, nullptr, full.x(), full.y(), full.width(), full.height(), SWP_NOZORDER | SWP_NOACTIVATE, false);
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!w->minimized) {
        if (!w->maximized) w->restoreRect = w->rect;
        w->minimized = true;
        w->maximized = false;
        // The rectangle stays as it was; only the flag and this message tell of the minimising.
        SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (w->minimized || w->maximized) {
        w->minimized = false;
        w->maximized = false;
        const QRect r = w->restoreRect.isNull() ? w->rect : w->restoreRect;
        // The usual case after minimising a normal window: its rectangle never changed, so there
        // is nothing to move and the size message is sent directly.
        if (r == w->rect) {
          const QSize s = w->clientSize();
          SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.width(), s.height()));
        } else {
          setPos(w, nullptr, r.x(), r.y(), r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE, false);
        }
      }
      break;
    default:
      break;
  }
  // The size messages above may also have destroyed the window.
  if (!(w = windowOfQuiet(hwnd))) return wasVisible ? TRUE : FALSE;
  if (!wasVisible) {
    SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = windowOfQuiet(hwnd))) return FALSE;
    // Set after WM_SHOWWINDOW, so the handler still finds the window hidden.
    w->style |= WS_VISIBLE;
    syncVisibility(w);
    invalidateSubtree(w);
    refreshPaintDue(w);
  } else if (wasMin != w->minimized || wasMax != w->maximized) {
    syncVisibility(w);
  }
  const bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                        cmd != SW_MINIMIZE && !w->isChild() && !(w->style & WS_DISABLED);
  if (activate) changeActive(w, false);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = windowOfQuiet(hwnd);
  std::lock_guard lk(model().m);
  // The ancestors count too, so a child with the style set in a hidden parent gives FALSE. A
  // minimised window still counts as visible.
  return w && visibleChain(w) ? TRUE : FALSE;
}

// Returns whether the window was disabled before, not whether the call worked.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Nothing to change: enabling a window that is already enabled compares true with true and
  // returns FALSE without sending WM_ENABLE.
  if ((enable != FALSE) == (wasDisabled == FALSE)) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    // A disabled window must hold neither the mouse capture nor the focus; the focus is also taken
    // from its descendants.
    if (model().capture == w) ReleaseCapture();
    if (focusWithin(w)) changeFocus(nullptr);
  }
  syncEnabled(w);
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = windowOfQuiet(hwnd);
  // Looks at the window's own style only: a child of a disabled parent still counts as enabled.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = windowOfQuiet(hwnd);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = windowOfQuiet(hwnd);
  return w && w->maximized ? TRUE : FALSE;
}
