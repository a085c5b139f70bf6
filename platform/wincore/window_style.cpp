// Window longs: styles (a change that moves the client edges works as a
// frame change), procedure, id, owner, user data and extra bytes; calling a
// replaced procedure; and the menu of a top-level window.
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

namespace {

// A style change that moves the client edges resizes the image and tells
// the window, as a frame change does.
void frameChanged(Window* w) {
  if (w->clientSize() == w->image.size()) {
    syncGeometry(w);
    return;
  }
  // A window still being made hears its size after WM_CREATE: its client
  // area just follows the style (a control dropping its bar styles).
  if (!w->created) {
    followClientSize(w, w->image.size());
    syncGeometry(w);
    refreshPaintDue(w);
    return;
  }
  setPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED, false);
}

LONG_PTR getLong(HWND hwnd, int index, size_t width) {
  Window* w = windowOf(hwnd);
  if (!w || w->desktop) return 0;
  // Only the window's own thread writes these, so it reads them unlocked.
  std::unique_lock<std::recursive_mutex> lk;
  if (w->thread != GetCurrentThreadId()) lk = std::unique_lock(model().m);
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner ? w->owner->hwnd : nullptr);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default:
      if (!extraRange(w->extra, index, width)) return 0;
      return width == 4 ? readExtra<LONG>(w->extra, index) : readExtra<LONG_PTR>(w->extra, index);
  }
}

LONG_PTR setLong(HWND hwnd, int index, LONG_PTR value, size_t width) {
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      if (w->isChild()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->owner ? w->owner->hwnd : nullptr);
      Window* o = value ? windowOf(reinterpret_cast<HWND>(value)) : nullptr;
      w->owner = o ? topLevelOf(o) : nullptr;
      if (w->owner == w) w->owner = nullptr;
      return old;
    }
    case GWLP_ID:
      old = static_cast<LONG_PTR>(w->id);
      w->id = static_cast<uintptr_t>(value);
      return old;
    case GWL_STYLE: {
      old = static_cast<LONG>(w->style);
      const DWORD next = static_cast<DWORD>(value);
      const DWORD changed = w->style ^ next;
      // A child stays a child: reparenting goes through SetParent.
      w->style = (next & ~WS_CHILD) | (w->style & WS_CHILD);
      if (changed & WS_VISIBLE) {
        syncVisibility(w);
        if (w->style & WS_VISIBLE) invalidateSubtree(w);
        refreshPaintDue(w);
      }
      if (changed & WS_DISABLED) syncEnabled(w);
      frameChanged(w);
      return old;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      frameChanged(w);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      if (!extraRange(w->extra, index, width)) return 0;
      if (width == 4) {
        old = readExtra<LONG>(w->extra, index);
        writeExtra<LONG>(w->extra, index, static_cast<LONG>(value));
      } else {
        old = readExtra<LONG_PTR>(w->extra, index);
        writeExtra<LONG_PTR>(w->extra, index, value);
      }
      return old;
  }
}

}  // namespace

}  // namespace platform::wincore

using namespace platform::wincore;

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return proc(hwnd, msg, wParam, lParam);
}

LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(getLong(hwnd, index, 4)); }
LONG SetWindowLong(HWND hwnd, int index, LONG value) { return static_cast<LONG>(setLong(hwnd, index, value, 4)); }
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) { return getLong(hwnd, index, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  return setLong(hwnd, index, value, sizeof(LONG_PTR));
}

HMENU GetMenu(HWND hwnd) {
  Window* w = windowOf(hwnd);
  return w && !w->isChild() ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = ownWindow(hwnd);
  if (!w || w->isChild() || w->desktop) {
    if (w) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool strip = (w->menu != nullptr) != (menu != nullptr);
  w->menu = menu;
  // The strip comes out of the client area, as a frame change does.
  if (strip) setPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED, false);
  return TRUE;
}
