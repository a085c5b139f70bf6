// Relations: parents and owners, the sibling lists with their z-order, the
// desktop window, and dialog items by id.
#include <algorithm>

#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

// Follows parents, not owners: an owned dialog is its own top level. Null gives null.
Window* topLevelOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Returns the live list, not a copy, with the top of the z-order at the front. Which list it is
// depends on the current parent, so take a window out before changing its parent, and hold the
// model lock while using the reference.
std::vector<Window*>& siblingsOf(Window* w) { return w->parent ? w->parent->children : model().topLevels; }

void unlink(Window* w) {
  auto& list = siblingsOf(w);
  std::erase(list, w);
}

// Places `w` in its sibling list: after `after` (null: on top; the
// HWND_BOTTOM value: at the bottom).
void placeInZOrder(Window* w, HWND after) {
  std::lock_guard lk(model().m);
  auto& list = siblingsOf(w);
  // Taken out before any position is worked out, so that the window is never listed twice and the
  // iterators below stay valid.
  std::erase(list, w);
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // Topmost windows stay above the others.
    auto pos = list.begin();
    // The style bit decides, not which of the three values was passed, so it must be up to date
    // before the call. With the list T1, T2, A, where both T are topmost, a normal window goes in
    // at index 2 and a topmost one at index 0.
    if (!(w->exStyle & WS_EX_TOPMOST))
      while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
    list.insert(pos, w);
    return;
  }
  if (after == HWND_BOTTOM) {
    list.push_back(w);
    return;
  }
  Window* a = windowOfQuiet(after);
  auto it = std::find(list.begin(), list.end(), a);
  // Also the case when `after` is dead, belongs to another sibling list or is the window itself,
  // which has just been removed: the window then goes to the front.
  if (it == list.end()) {
    list.insert(list.begin(), w);
  } else {
    list.insert(it + 1, w);
  }
}

namespace {

// The desktop: the screen as a window that owns nothing.
Window* desktop() {
  {
    std::lock_guard lk(model().m);
    if (model().desktopWindow) return model().desktopWindow;
  }
  // Built without the lock held, so two threads may get here at once; the second check below
  // settles which desktop is kept.
  auto w = std::make_unique<Window>();
  w->desktop = true;
  w->style = WS_VISIBLE;
  w->rect = QRect(QPoint(0, 0), screenSize());
  w->thread = GetCurrentThreadId();
  Window* raw = w.get();
  raw->hwnd = attachTarget(raw);
  std::lock_guard lk(model().m);
  // Another thread was faster: undo the attachment and use its window. The spare one is freed when
  // `w` goes out of scope.
  if (model().desktopWindow) {
    detachTarget(raw->hwnd);
    return model().desktopWindow;
  }
  // The window table takes ownership here; `raw` stays valid because the move does not relocate
  // the window itself.
  model().windows[reinterpret_cast<uintptr_t>(raw->hwnd)] = std::move(w);
  model().desktopWindow = raw;
  return raw;
}

}  // namespace

// Does not create the desktop: until something has asked for it, every handle gives false.
bool isDesktop(HWND h) {
  std::lock_guard lk(model().m);
  return h && model().desktopWindow && model().desktopWindow->hwnd == h;
}

}  // namespace platform::wincore

using namespace platform::wincore;
namespace presence = platform::presence;

HWND GetParent(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (!w) return nullptr;
  std::lock_guard lk(model().m);
  if (w->parent) return w->parent->hwnd;
  // An owner counts as the parent for popups only; any other owned top-level window gives null.
  if ((w->style & WS_POPUP) && w->owner) return w->owner->hwnd;
  return nullptr;
}

// Returns the previous parent, which is the desktop for a top-level window, so null means failure.
// The order of steps matters: the old place is exposed first, then the lists change under the
// lock, then the widgets and presence lists follow.
HWND SetParent(HWND childHandle, HWND newParent) {
  Window* w = ownWindow(childHandle);
  if (!w || w->desktop) return nullptr;
  Window* p = nullptr;
  if (newParent && !isDesktop(newParent)) {
    p = windowOf(newParent);
    if (!p) return nullptr;
    // Climbs from the new parent to refuse a window as its own parent or below one of its
    // descendants. Such a loop would keep topLevelOf and the other walks up the parents from ever
    // ending.
    for (Window* a = p; a; a = a->parent)
      if (a == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
  }
  HWND old = w->parent ? w->parent->hwnd : GetDesktopWindow();
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  // Must come before the relinking, because it uses the old parent, and the rectangle is in that
  // parent's coordinates.
  if (wasVisible) exposeParent(w, w->rect);
  {
    std::lock_guard lk(model().m);
    // Before the parent changes, since siblingsOf picks the list to erase from by the current
    // parent.
    unlink(w);
    w->parent = p;
    if (p) {
      // The style bits follow the relation: a window with a parent is a child, is no popup and has
      // no owner.
      w->style |= WS_CHILD;
      w->style &= ~WS_POPUP;
      w->owner = nullptr;
    } else {
      w->style &= ~WS_CHILD;
    }
    auto& list = siblingsOf(w);
    list.insert(list.begin(), w);
  }
  syncParent(w);
  syncStacking(p);
  if (wasVisible) invalidateSubtree(w);
  refreshPaintDue(w);
  // Other processes see top-level windows only, so a window that became a child leaves the
  // presence list.
  if (p) presence::withdraw(w->hwnd);
  else announceIfTopLevel(w);
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = windowOf(hwnd);
  if (!w || w->desktop) return nullptr;
  std::lock_guard lk(model().m);
  switch (flags) {
    // Never gives the owner, unlike GetParent.
    case GA_PARENT: return w->parent ? w->parent->hwnd : GetDesktopWindow();
    case GA_ROOT: return topLevelOf(w)->hwnd;
    // Climbs parents and owners in turn until a top-level window has no owner: from a button in a
    // dialog owned by the main window, GA_ROOT stops at the dialog and this goes on to the main
    // window.
    case GA_ROOTOWNER: {
      Window* r = topLevelOf(w);
      while (r->owner) r = topLevelOf(r->owner);
      return r->hwnd;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = windowOf(hwnd);
  if (!w) return nullptr;
  std::lock_guard lk(model().m);
  if (cmd == GW_CHILD) {
    // The desktop keeps no children of its own; the top-level windows stand in for them.
    auto& list = w->desktop ? model().topLevels : w->children;
    return list.empty() ? nullptr : list.front()->hwnd;
  }
  if (cmd == GW_OWNER) return w->owner ? w->owner->hwnd : nullptr;
  if (w->desktop) return nullptr;
  auto& list = siblingsOf(w);
  auto it = std::find(list.begin(), list.end(), w);
  switch (cmd) {
    case GW_HWNDFIRST: return list.front()->hwnd;
    case GW_HWNDLAST: return list.back()->hwnd;
    // Next means one lower in the z-order: with the list A, B, C, the next of B is C and the
    // previous is A. Going past either end gives null.
    case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->hwnd;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD); }
HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

// True at any depth, but a window is not its own child, and owners do not count.
BOOL IsChild(HWND parentHandle, HWND hwnd) {
  Window* p = windowOfQuiet(parentHandle);
  Window* w = windowOfQuiet(hwnd);
  if (!p || !w) return FALSE;
  std::lock_guard lk(model().m);
  for (Window* a = w->parent; a; a = a->parent)
    if (a == p) return TRUE;
  return FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = windowOf(dialog);
  if (!w) return nullptr;
  std::lock_guard lk(model().m);
  // Direct children only; if an id occurs twice, the one higher in the z-order wins. The stored id
  // is cut to int, so one set as -1 is found as -1.
  for (Window* c : w->children)
    if (static_cast<int>(c->id) == id) return c->hwnd;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (!w || !w->isChild()) return 0;
  return static_cast<int>(w->id);
}

// The first call creates the desktop window, so this never gives null for want of one.
HWND GetDesktopWindow() { return desktop()->hwnd; }
