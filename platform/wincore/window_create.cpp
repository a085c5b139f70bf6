// Creation and destruction: CreateWindowEx with its messages and the
// creation hook, the default placement of top-level windows, and what
// destroying a window does to its owned windows, children, input and tables.
#include <algorithm>

#include "platform/win32/presence.h"
#include "platform/wincore/controls_impl.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

namespace {

// A defaulted position steps 26 pixels down and right with each window: with a count of 3 it is
// (78, 78), and after eight windows the steps start over at (0, 0). A defaulted size is three
// quarters of the screen, so 1440 by 810 on a 1920 by 1080 one. Negative sizes become 0.
QRect defaultPlacement(bool position, bool size, int x, int y, int cx, int cy) {
  const QSize screen = screenSize();
  const int n = model().defaultPlacements % 8;
  if (position) {
    x = 26 * n;
    y = 26 * n;
  }
  if (size) {
    cx = screen.width() * 3 / 4;
    cy = screen.height() * 3 / 4;
  }
  // Only a defaulted position uses up a step of the cascade; a defaulted size alone leaves the
  // count as it is.
  if (position) ++model().defaultPlacements;
  return QRect(x, y, std::max(0, cx), std::max(0, cy));
}

// What DestroyWindow does before the window's own WM_DESTROY: owned
// windows go first, the window disappears and lets go of the input.
void beforeDestroy(Window* w) {
  // Handles are gathered under the lock and destroyed after it is released: DestroyWindow runs
  // window procedures and takes entries out of the list walked here.
  std::vector<HWND> owned;
  {
    std::lock_guard lk(model().m);
    for (Window* t : model().topLevels)
      if (t->owner == w) owned.push_back(t->hwnd);
  }
  for (HWND o : owned) DestroyWindow(o);
  // The style bit is cleared before the widget and the parent are told, as they go by the window's
  // new state.
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    syncVisibility(w);
    exposeParent(w, w->rect);
  }
  refreshPaintDue(w);
  if (model().capture == w) {
    model().capture = nullptr;
    syncCapture(nullptr);
  }
  if (focusWithin(w)) model().focus = nullptr;
  // Active is cleared first, so that changeActive finds no previous window and sends the dying one
  // no WM_ACTIVATE. An owner that is itself being destroyed is passed over, which is the case when
  // its own destruction brought us here.
  if (model().active == w) {
    model().active = nullptr;
    if (w->owner && IsWindow(w->owner->hwnd) && !w->owner->destroying) changeActive(w->owner, false);
  }
  presence::withdraw(w->hwnd);
}

// Tells the parent, then further ancestors as long as the one just told is itself a child without
// WS_EX_NOPARENTNOTIFY. The id shares the wParam with the event, so only its low 16 bits arrive.
void sendParentNotify(Window* w, UINT event) {
  if (!w->isChild() || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
  const HWND self = w->hwnd;
  const auto id = static_cast<int>(w->id);
  for (Window* p = w->parent; p; p = p->parent) {
    SendMessage(p->hwnd, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<int>(event), id), reinterpret_cast<LPARAM>(self));
    if (!p->isChild() || (p->exStyle & WS_EX_NOPARENTNOTIFY)) break;
  }
}

}  // namespace

// Every message for the window enters here. WM_DESTROY is wrapped: owned windows and input state
// go before the procedure sees it, the children after it has returned.
LRESULT Window::windowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    // Set before beforeDestroy, as owned windows destroyed in there check it before handing
    // activation back to this window.
    destroying = true;
    beforeDestroy(this);
  }
  // A held press on a bar of the core's own takes the mouse first.
  if (ctl::plainBarMouse(h, msg, wParam, lParam)) return 0;
  const LRESULT r = proc ? proc(h, msg, wParam, lParam) : DefWindowProc(h, msg, wParam, lParam);
  if (msg == WM_DESTROY) {
    // Children after their parent, each with its own messages.
    std::vector<HWND> kids;
    // Looked up again by handle, since the procedure may have changed the tables. Handles are
    // copied because each destroyed child unlinks itself from the list.
    if (Window* self = windowOfQuiet(h))
      for (Window* c : self->children) kids.push_back(c->hwnd);
    for (HWND k : kids) DestroyWindow(k);
  }
  return r;
}

// Last step of a window's life: takes it out of every table that holds a raw pointer to it, then
// frees it.
void Window::targetDestroyed(HWND h) {
  ctl::forgetPlainBars(h);
  // Declared outside the locked block, so that the object is deleted only after the lock is
  // released and its image has been retired.
  std::unique_ptr<Window> self;
  {
    std::lock_guard lk(model().m);
    unlink(this);
    if (cls) --cls->windows;
    // Cleared here as well as in beforeDestroy, because handlers that ran in between may have set
    // them again.
    if (model().focus == this) model().focus = nullptr;
    if (model().active == this) model().active = nullptr;
    if (model().capture == this) model().capture = nullptr;
    detachDcs(this);
    dropWidgets(this);
    auto it = model().windows.find(reinterpret_cast<uintptr_t>(h));
    if (it != model().windows.end()) {
      self = std::move(it->second);
      model().windows.erase(it);
      // Tells threads that remember recent look-ups that their pointers may be stale.
      model().removals.fetch_add(1, std::memory_order_acq_rel);
    }
  }
  if (self) retireImage(self.get());
  // `self` (this object) goes here.
}

}  // namespace platform::wincore

using namespace platform::wincore;

namespace {
// One hook for each thread: it sees only the windows that its own thread creates.
thread_local platform::WindowCreationHook creationHook = nullptr;
}  // namespace

// Returns the previous hook, so that a caller can put it back when done.
platform::WindowCreationHook platform::setWindowCreationHook(WindowCreationHook hook) {
  WindowCreationHook old = creationHook;
  creationHook = hook;
  return old;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parentHandle, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  auto cls = findClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parent = nullptr;
  // The desktop as parent counts as no parent, so a WS_CHILD window asked for on it fails below.
  if (parentHandle && !isDesktop(parentHandle)) {
    parent = windowOf(parentHandle);
    if (!parent) return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  if (child && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_unique<Window>();
  w->thread = GetCurrentThreadId();
  w->cls = cls;
  w->proc = cls->proc;
  // An overlapped window always has a caption.
  if (!child && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  // Visible, maximized and minimized are held back from the stored style. The creation messages
  // find a hidden window, and ShowWindow applies the state at the end.
  const bool show = (style & WS_VISIBLE) != 0;
  w->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  w->exStyle = exStyle;
  w->instance = instance;
  w->text = windowName ? windowName : "";
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  if (child) {
    w->parent = parent;
    // The same argument is a child's id but a top-level window's menu.
    w->id = reinterpret_cast<uintptr_t>(menuOrId);
  } else {
    w->owner = topLevelOf(parent);
    w->menu = menuOrId;
  }
  if (child) {
    w->rect = QRect(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                    std::max(0, width == CW_USEDEFAULT ? 0 : width), std::max(0, height == CW_USEDEFAULT ? 0 : height));
  } else {
    w->rect = defaultPlacement(x == CW_USEDEFAULT, width == CW_USEDEFAULT, x, y, width, height);
  }
  // The table takes over ownership below; raw is good only while the handle still names a window,
  // hence the IsWindow checks after messages.
  Window* raw = w.get();
  const HWND h = platform::attachTarget(raw);
  if (!h) return nullptr;
  raw->hwnd = h;
  {
    std::lock_guard lk(model().m);
    ++cls->windows;
    auto& slot = model().windows[reinterpret_cast<uintptr_t>(h)];
    // A handle value that comes round again may still have an old object in its slot. Replacing it
    // counts as a removal, so remembered look-ups are dropped.
    if (slot) model().removals.fetch_add(1, std::memory_order_acq_rel);
    slot = std::move(w);
    auto& list = child ? parent->children : model().topLevels;
    list.insert(list.begin(), raw);
  }
  if (!child) placeInZOrder(raw, HWND_TOP);
  resizeImage(raw);

  CREATESTRUCT cs{param, instance, menuOrId, parent ? parent->hwnd : nullptr, height, width, y, x,
                  static_cast<LONG>(style), windowName, className, exStyle};
  // The handlers get the resolved placement, not CW_USEDEFAULT or a negative size.
  cs.x = raw->rect.x();
  cs.y = raw->rect.y();
  cs.cx = raw->rect.width();
  cs.cy = raw->rect.height();
  if (creationHook) creationHook(h, cs);
  if (!IsWindow(h)) return nullptr;
  // A zero answer to WM_NCCREATE, or -1 to WM_CREATE, cancels the creation, and the caller gets
  // null.
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h) || SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  raw->created = true;
  const QSize s = raw->clientSize();
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.width(), s.height()));
  if (IsWindow(h)) SendMessage(h, WM_MOVE, 0, clientPosParam(raw));
  if (!IsWindow(h)) return nullptr;
  announceIfTopLevel(raw);
  sendParentNotify(raw, WM_CREATE);
  // Shown last, when the window has had its creation, size and move messages. Maximized wins if
  // both state bits are given.
  if (show && IsWindow(h)) {
    const bool active = !(exStyle & WS_EX_TOOLWINDOW) || !child;
    ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                  : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                  : active ? SW_SHOW : SW_SHOWNA);
  }
  return IsWindow(h) ? h : nullptr;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menuOrId, instance, param);
}
