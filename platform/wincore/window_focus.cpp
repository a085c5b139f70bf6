// Focus, activation and capture, and the key and cursor state that input
// leaves behind.
#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

// Climbs from the focus through parents, not owners: the focus in an owned pop-up does not count
// as within its owner.
bool focusWithin(Window* w) {
  for (Window* f = model().focus; f; f = f->parent)
    if (f == w) return true;
  return false;
}

// The model changes before any message goes out, so a WM_KILLFOCUS handler that asks for the focus
// already gets the new window.
void changeFocus(Window* to) {
  Window* from = model().focus;
  if (from == to) return;
  model().focus = to;
  const HWND toH = to ? to->hwnd : nullptr;
  const HWND fromH = from ? from->hwnd : nullptr;
  if (from && windowOfQuiet(fromH)) SendMessage(fromH, WM_KILLFOCUS, reinterpret_cast<WPARAM>(toH), 0);
  // The WM_KILLFOCUS handler may have moved the focus or destroyed the target. If A loses the
  // focus to B and its handler picks C, the nested call has served C already, and B gets no
  // WM_SETFOCUS here.
  if (to && model().focus == to && windowOfQuiet(toH)) {
    syncFocus(to);
    SendMessage(toH, WM_SETFOCUS, reinterpret_cast<WPARAM>(fromH), 0);
  }
}

// Takes any window and activates its top-level one; null leaves no window active. A repeated call
// for the active window does nothing, not even raise it.
void changeActive(Window* to, bool byClick) {
  to = topLevelOf(to);
  Window* from = model().active;
  if (from == to) return;
  model().active = to;
  if (to) {
    // Kept on the first owner, as the pop-ups of one owner are one stack.
    Window* root = to;
    while (root->owner) root = root->owner;
    // Kept as a handle, so that a pop-up destroyed later is simply not found by
    // GetLastActivePopup.
    root->lastActivePopup = to->hwnd;
  }
  const HWND toH = to ? to->hwnd : nullptr;
  const HWND fromH = from ? from->hwnd : nullptr;
  if (from && windowOfQuiet(fromH) && !from->destroying)
    SendMessage(fromH, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, from->minimized ? 1 : 0), reinterpret_cast<LPARAM>(toH));
  // As in changeFocus, the handler of the message above may have activated another window or
  // destroyed this one.
  if (to && model().active == to && windowOfQuiet(toH)) {
    placeInZOrder(to, HWND_TOP);
    // Owned windows stay above their owner.
    std::vector<Window*> owned;
    {
      std::lock_guard lk(model().m);
      // Walked from the bottom up, so that raising each in turn keeps their order: with P1 above
      // P2, P2 is raised first and P1 ends on top again.
      for (auto it = model().topLevels.rbegin(); it != model().topLevels.rend(); ++it)
        if ((*it)->owner == to) owned.push_back(*it);
    }
    for (Window* o : owned) placeInZOrder(o, HWND_TOP);
    syncStacking(nullptr);
    askActivation(to);
    SendMessage(toH, WM_ACTIVATE, MAKEWPARAM(byClick ? WA_CLICKACTIVE : WA_ACTIVE, to->minimized ? 1 : 0),
                reinterpret_cast<LPARAM>(fromH));
  }
}

}  // namespace platform::wincore

using namespace platform::wincore;
namespace presence = platform::presence;

// Returns the previous focus. Null can mean a failure or that there was none.
HWND SetFocus(HWND hwnd) {
  Window* prev = model().focus;
  const HWND prevH = prev ? prev->hwnd : nullptr;
  if (!hwnd) {
    changeFocus(nullptr);
    return prevH;
  }
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return nullptr;
  if (w->style & WS_DISABLED) return nullptr;
  Window* top = topLevelOf(w);
  // Activation comes first. Its handlers may destroy the window, so the handle is looked up again
  // before the focus moves.
  if (model().active != top) changeActive(top, false);
  if (windowOfQuiet(hwnd)) changeFocus(windowOfQuiet(hwnd));
  return prevH;
}

HWND GetFocus() { return model().focus ? model().focus->hwnd : nullptr; }

// Null deactivates the current window. A handle that is not this thread's changes nothing.
HWND SetActiveWindow(HWND hwnd) {
  Window* prev = model().active;
  const HWND prevH = prev ? prev->hwnd : nullptr;
  Window* w = hwnd ? ownWindow(hwnd) : nullptr;
  if (hwnd && !w) return nullptr;
  changeActive(w, false);
  return prevH;
}

HWND GetActiveWindow() { return model().active ? model().active->hwnd : nullptr; }

HWND GetLastActivePopup(HWND hwnd) {
  if (presence::isForeign(hwnd)) {
    int64_t local = 0;
    // The process that owns the window knows its pop-ups; it answers with a local handle, where 0
    // counts as failure.
    if (!askOwner(hwnd, static_cast<int>(presence::Request::LastActivePopup), 0, &local) || !local) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // Its own handle names a window of that process.
    return presence::foreignHandle(pid, static_cast<uint32_t>(local));
  }
  Window* w = windowOf(hwnd);
  if (!w || w->isChild()) return w ? hwnd : nullptr;
  Window* root = w;
  while (root->owner) root = root->owner;
  Window* last = windowOfQuiet(root->lastActivePopup);
  // The window itself is the answer when the remembered pop-up is gone, going or hidden. If A owns
  // B and B owns C, and C was active last, both A and B give C; if B was last, C gives C, as B is
  // not owned by it.
  if (!last || last == w || last->destroying || !(last->style & WS_VISIBLE)) return hwnd;
  // Only a pop-up that this window owns, however many owners apart.
  for (Window* o = last->owner; o; o = o->owner)
    if (o == w) return last->hwnd;
  return hwnd;
}

// For another process's window the result is TRUE only if its owner was reached and reports
// success.
BOOL SetForegroundWindow(HWND hwnd) {
  if (presence::isForeign(hwnd)) {
    int64_t done = 0;
    return askOwner(hwnd, static_cast<int>(presence::Request::SetForeground), 0, &done) && done ? TRUE : FALSE;
  }
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  changeActive(w, false);
  return TRUE;
}

// Answers from this process's own activation state.
HWND GetForegroundWindow() { return GetActiveWindow(); }

// A window of another thread, or the desktop, leaves the present capture in place and returns
// null.
HWND SetCapture(HWND hwnd) {
  Window* prev = model().capture;
  const HWND prevH = prev ? prev->hwnd : nullptr;
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return nullptr;
  model().capture = w;
  syncCapture(w);
  return prevH;
}

BOOL ReleaseCapture() {
  model().capture = nullptr;
  syncCapture(nullptr);
  return TRUE;
}

HWND GetCapture() { return model().capture ? model().capture->hwnd : nullptr; }

// The top bit means down, which makes the result negative, and the lowest bit means toggled: a key
// both down and toggled gives 0x8001.
SHORT GetKeyState(int virtualKey) {
  SHORT v = 0;
  if (keyDown(virtualKey)) v = static_cast<SHORT>(0x8000);
  if (keyToggled(virtualKey)) v = static_cast<SHORT>(v | 1);
  return v;
}

// Reads the same key table as GetKeyState, without the toggle bit.
SHORT GetAsyncKeyState(int virtualKey) { return keyDown(virtualKey) ? static_cast<SHORT>(0x8000) : 0; }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  const QPoint p = lastCursorPos();
  *point = POINT{p.x(), p.y()};
  return TRUE;
}
