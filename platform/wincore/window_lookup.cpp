// Look-up: enumerating windows, finding them by class and title (other
// processes' top-level windows too, through their presence lists), and the
// window at a point.
#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

namespace {

// Class names and titles match without regard to case, so both sides are folded before the
// comparison.
bool sameText(const std::string& a, const char* b) { return lower(a) == lower(b); }

// A null criterion matches everything, so null for both accepts any window. An empty windowName is
// not null: it matches only windows whose title is empty.
bool matches(const std::string& cls, const std::string& title, LPCSTR className, LPCSTR windowName) {
  if (className) {
    // A pointer value below 0x10000 is a class atom, not a string, and must not be read as text.
    // It is turned into the class name first; an atom that findClass does not know matches
    // nothing.
    if (reinterpret_cast<uintptr_t>(className) < 0x10000) {
      auto c = findClass(className);
      if (!c || !sameText(c->name, cls.c_str())) return false;
    } else if (!sameText(cls, className)) {
      return false;
    }
  }
  return !windowName || sameText(title, windowName);
}

// Copies the handles, front of the z-order first, so that callers can run callbacks without
// holding the lock and without a list that changes under them. A handle may be dead by the time it
// is used, so callers check each one again.
std::vector<HWND> localTopLevels() {
  std::lock_guard lk(model().m);
  std::vector<HWND> out;
  for (Window* t : model().topLevels) out.push_back(t->hwnd);
  return out;
}

}  // namespace

}  // namespace platform::wincore

using namespace platform::wincore;
namespace presence = platform::presence;

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A callback may have destroyed a window later in the copy; such handles are skipped, not
  // reported. FALSE from the callback ends the whole enumeration, other processes' windows
  // included.
  for (HWND h : localTopLevels())
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  for (const auto& l : presence::others())
    if (!proc(presence::foreignHandle(l.pid, l.handle), lParam)) return FALSE;
  return TRUE;
}

namespace {
// Goes depth first: a child is reported before its own children. False means that the callback
// asked to stop, and it passes up through every level of the recursion.
bool enumChildren(Window* w, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> kids;
  {
    std::lock_guard lk(model().m);
    for (Window* c : w->children) kids.push_back(c->hwnd);
  }
  for (HWND k : kids) {
    Window* c = windowOfQuiet(k);
    if (!c) continue;
    if (!proc(k, lParam)) return false;
    // The callback may have destroyed the window it was just given, so the handle is looked up
    // again before going into its children.
    if ((c = windowOfQuiet(k)) && !enumChildren(c, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  // A null or desktop parent lists the top-level windows only; their children are not visited.
  if (!parent || isDesktop(parent)) return EnumWindows(proc, lParam);
  Window* w = windowOf(parent);
  if (!w || !proc) return FALSE;
  return enumChildren(w, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // Looks at this process's windows only, so a thread of another process gives TRUE without a
  // single callback.
  for (HWND h : localTopLevels()) {
    Window* w = windowOfQuiet(h);
    if (w && w->thread == threadId && !proc(h, lParam)) return FALSE;
  }
  return TRUE;
}

// Searches one level: the direct children of a real parent, otherwise the top-level windows of
// this process and then those of the others. The search starts behind childAfter, which is itself
// never returned; if childAfter is not in the list, nothing is found.
HWND FindWindowEx(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  if (parent && !isDesktop(parent)) {
    Window* p = windowOf(parent);
    if (!p) return nullptr;
    std::lock_guard lk(model().m);
    bool started = childAfter == nullptr;
    for (Window* c : p->children) {
      if (!started) {
        started = c->hwnd == childAfter;
        continue;
      }
      if (matches(c->cls->name, c->text, className, windowName)) return c->hwnd;
    }
    return nullptr;
  }
  // Shared by both loops below: if childAfter is the last local window, the search goes on with
  // the first window of the other processes.
  bool started = childAfter == nullptr;
  for (HWND h : localTopLevels()) {
    if (!started) {
      started = h == childAfter;
      continue;
    }
    Window* w = windowOfQuiet(h);
    if (!w) continue;
    std::string cls, title;
    {
      std::lock_guard lk(model().m);
      cls = w->cls->name;
      title = w->text;
    }
    if (matches(cls, title, className, windowName)) return h;
  }
  for (const auto& l : presence::others()) {
    const HWND h = presence::foreignHandle(l.pid, l.handle);
    if (!started) {
      started = h == childAfter;
      continue;
    }
    if (matches(l.className, l.title, className, windowName)) return h;
  }
  return nullptr;
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) { return FindWindowEx(nullptr, nullptr, className, windowName); }

namespace {
// Takes a point in the client coordinates of w and returns the innermost window there, or w itself
// if no child covers it. Children are tried from the top of the z-order, so the first hit wins.
// The caller holds the model lock.
Window* deepestAt(Window* w, QPoint clientPoint, bool skipHiddenDisabled) {
  for (Window* c : w->children) {
    if (skipHiddenDisabled && (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED))) continue;
    if (c->rect.contains(clientPoint)) {
      const QMargins m = c->ncMargins();
      // Moves the point into the child's client coordinates: with the child at (10, 20) and
      // margins of 2, the point (15, 30) becomes (3, 8).
      return deepestAt(c, clientPoint - c->rect.topLeft() - QPoint(m.left(), m.top()), skipHiddenDisabled);
    }
  }
  return w;
}
}  // namespace

HWND WindowFromPoint(POINT point) {
  std::lock_guard lk(model().m);
  const QPoint p(point.x, point.y);
  for (Window* t : model().topLevels) {
    if (!(t->style & WS_VISIBLE) || t->minimized || !t->rect.contains(p)) continue;
    return deepestAt(t, p - t->clientOrigin(), true)->hwnd;
  }
  // This takes the model lock a second time on the same thread, which works because the mutex is
  // recursive.
  return GetDesktopWindow();
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  Window* w = windowOf(parent);
  if (!w) return nullptr;
  std::lock_guard lk(model().m);
  const QPoint p(clientPoint.x, clientPoint.y);
  // A point outside the client area belongs to no child, so the answer is null and not the parent.
  // The desktop is exempt from this test.
  if (!QRect(QPoint(0, 0), w->clientSize()).contains(p) && !w->desktop) return nullptr;
  // Looks one level deep and, unlike WindowFromPoint, also returns hidden and disabled children.
  for (Window* c : w->children)
    if (c->rect.contains(p)) return c->hwnd;
  return parent;
}
