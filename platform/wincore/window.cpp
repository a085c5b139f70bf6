// Window classes, creation and destruction, relations, styles, showing,
// geometry, text, focus and look-up.
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

Model& model() {
  static Model* m = new Model;
  return *m;
}

std::string lower(const std::string& s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Window* windowOfQuiet(HWND hwnd) {
  std::lock_guard lk(model().m);
  auto it = model().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == model().windows.end() ? nullptr : it->second.get();
}

Window* windowOf(HWND hwnd) {
  Window* w = windowOfQuiet(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

namespace {

// Non-client margins of a style, as AdjustWindowRectEx computes them.
QMargins marginsFor(DWORD style, DWORD exStyle, bool menu, bool child) {
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = 4;
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = 3;
  else if (style & WS_BORDER)
    frame = 1;
  int edge = 0;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  if (exStyle & WS_EX_STATICEDGE) edge += 1;
  QMargins m(frame + edge, frame + edge, frame + edge, frame + edge);
  if ((style & WS_CAPTION) == WS_CAPTION) m.setTop(m.top() + ((exStyle & WS_EX_TOOLWINDOW) ? 15 : 19));
  if (menu && !child) m.setTop(m.top() + 19);
  if (style & WS_VSCROLL) m.setRight(m.right() + 16);
  if (style & WS_HSCROLL) m.setBottom(m.bottom() + 16);
  return m;
}

}  // namespace

QMargins Window::ncMargins() const {
  if (desktop) return {};
  return marginsFor(style, exStyle, menu != nullptr, isChild());
}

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

QSize Window::clientSize() const {
  const QMargins m = ncMargins();
  return QSize(std::max(0, rect.width() - m.left() - m.right()), std::max(0, rect.height() - m.top() - m.bottom()));
}

QPoint Window::clientOrigin() const {
  const QMargins m = ncMargins();
  const QPoint own = rect.topLeft() + QPoint(m.left(), m.top());
  return parent ? parent->clientOrigin() + own : own;
}

bool visibleChain(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

Window* topLevelOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

namespace {

// Threads and widgets aside, a handle names one of our windows and the
// calling thread owns it.
Window* ownWindow(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (w && w->thread != GetCurrentThreadId() && !w->desktop) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return nullptr;
  }
  return w;
}

std::shared_ptr<WindowClass> findClass(LPCSTR name) {
  std::lock_guard lk(model().m);
  if (!name) return nullptr;
  const auto v = reinterpret_cast<uintptr_t>(name);
  if (v < 0x10000) {
    for (auto& [key, c] : model().classes)
      if (c->atom == v) return c;
    return nullptr;
  }
  auto it = model().classes.find(lower(name));
  return it == model().classes.end() ? nullptr : it->second;
}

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
  std::erase(list, w);
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // Topmost windows stay above the others.
    auto pos = list.begin();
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
  if (it == list.end()) {
    list.insert(list.begin(), w);
  } else {
    list.insert(it + 1, w);
  }
}

void announceIfTopLevel(Window* w) {
  if (w->isChild() || w->desktop || !w->cls) return;
  presence::announce(w->hwnd, w->cls->name, w->text);
}

WPARAM sizeKind(const Window* w) {
  return w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

LPARAM clientPosParam(const Window* w) {
  const QMargins m = w->ncMargins();
  const QPoint p = w->rect.topLeft() + QPoint(m.left(), m.top());
  return MAKELPARAM(p.x(), p.y());
}

void invalidateSubtree(Window* w) {
  invalidate(w, clientRect(w), true);
  for (Window* c : w->children)
    if (c->style & WS_VISIBLE) invalidateSubtree(c);
}

// The part of the parent that a child left or stopped covering.
void exposeParent(Window* child, const QRegion& area) {
  if (child->parent && visibleChain(child->parent)) invalidate(child->parent, area, true);
}

bool focusWithin(Window* w) {
  for (Window* f = model().focus; f; f = f->parent)
    if (f == w) return true;
  return false;
}

// Applies a new position, size, z-order and visibility; the messages go
// out around it. Shared by SetWindowPos and the window manager's moves.
BOOL setPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags, bool fromWidget) {
  const HWND h = w->hwnd;
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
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
    std::lock_guard lk(model().m);
    w->rect = next;
  }
  const QSize newClient = w->clientSize();
  const bool moved = next.topLeft() != oldRect.topLeft();
  const bool clientSized = newClient != oldClient;
  if (clientSized) {
    resizeImage(w);
    const UINT cs = w->cls ? w->cls->style : 0;
    const bool all = ((cs & CS_HREDRAW) && newClient.width() != oldClient.width()) ||
                     ((cs & CS_VREDRAW) && newClient.height() != oldClient.height());
    if (all) {
      invalidate(w, clientRect(w), true);
    } else {
      invalidate(w, QRegion(clientRect(w)) - QRegion(QRect(QPoint(0, 0), oldClient)), true);
    }
  }
  if (!(wp.flags & SWP_NOZORDER)) {
    if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    placeInZOrder(w, wp.hwndInsertAfter);
    syncStacking(w->parent);
  }
  bool shown = false;
  if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
    w->style |= WS_VISIBLE;
    shown = true;
  } else if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
    w->style &= ~WS_VISIBLE;
    exposeParent(w, oldRect);
  }
  if (!fromWidget) syncGeometry(w);
  if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) syncVisibility(w);
  if (shown) invalidateSubtree(w);
  refreshPaintDue(w);
  if ((moved || next.size() != oldRect.size()) && (w->style & WS_VISIBLE))
    exposeParent(w, QRegion(oldRect) - QRegion(next));

  wp.x = next.x();
  wp.y = next.y();
  wp.cx = next.width();
  wp.cy = next.height();
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (clientSized || next.size() != oldRect.size())
    wp.flags &= ~SWP_NOSIZE;
  else
    wp.flags |= SWP_NOSIZE;
  SendMessage(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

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
  if (position) ++model().defaultPlacements;
  return QRect(x, y, std::max(0, cx), std::max(0, cy));
}

// What DestroyWindow does before the window's own WM_DESTROY: owned
// windows go first, the window disappears and lets go of the input.
void beforeDestroy(Window* w) {
  std::vector<HWND> owned;
  {
    std::lock_guard lk(model().m);
    for (Window* t : model().topLevels)
      if (t->owner == w) owned.push_back(t->hwnd);
  }
  for (HWND o : owned) DestroyWindow(o);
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
  if (model().active == w) {
    model().active = nullptr;
    if (w->owner && IsWindow(w->owner->hwnd) && !w->owner->destroying) changeActive(w->owner, false);
  }
  presence::withdraw(w->hwnd);
}

}  // namespace

LRESULT Window::windowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    destroying = true;
    beforeDestroy(this);
  }
  const LRESULT r = proc ? proc(h, msg, wParam, lParam) : DefWindowProc(h, msg, wParam, lParam);
  if (msg == WM_DESTROY) {
    // Children after their parent, each with its own messages.
    std::vector<HWND> kids;
    if (Window* self = windowOfQuiet(h))
      for (Window* c : self->children) kids.push_back(c->hwnd);
    for (HWND k : kids) DestroyWindow(k);
  }
  return r;
}

void Window::targetDestroyed(HWND h) {
  std::unique_ptr<Window> self;
  {
    std::lock_guard lk(model().m);
    unlink(this);
    if (cls) --cls->windows;
    if (model().focus == this) model().focus = nullptr;
    if (model().active == this) model().active = nullptr;
    if (model().capture == this) model().capture = nullptr;
    detachDcs(this);
    dropWidgets(this);
    auto it = model().windows.find(reinterpret_cast<uintptr_t>(h));
    if (it != model().windows.end()) {
      self = std::move(it->second);
      model().windows.erase(it);
    }
  }
  // `self` (this object) goes here.
}

bool Window::defaultProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_NCCREATE:
      result = TRUE;
      return true;
    case WM_SETTEXT: {
      const char* t = reinterpret_cast<const char*>(lParam);
      {
        std::lock_guard lk(model().m);
        text = t ? t : "";
      }
      syncTitle(this);
      announceIfTopLevel(this);
      result = TRUE;
      return true;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      const auto max = static_cast<size_t>(wParam);
      if (!buf || max == 0) {
        result = 0;
        return true;
      }
      std::lock_guard lk(model().m);
      const size_t n = std::min(text.size(), max - 1);
      std::memcpy(buf, text.data(), n);
      buf[n] = '\0';
      result = static_cast<LRESULT>(n);
      return true;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lk(model().m);
      result = static_cast<LRESULT>(text.size());
      return true;
    }
    case WM_CLOSE:
      DestroyWindow(h);
      result = 0;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      RECT rc{0, 0, 0, 0};
      GetClientRect(h, &rc);
      HBRUSH brush = cls ? cls->background : nullptr;
      result = brush && eraseWithBrush(reinterpret_cast<HDC>(wParam), rc, brush) ? 1 : 0;
      return true;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (wp && !(wp->flags & SWP_NOSIZE)) {
        const QSize s = clientSize();
        SendMessage(h, WM_SIZE, sizeKind(this), MAKELPARAM(s.width(), s.height()));
      }
      if (wp && !(wp->flags & SWP_NOMOVE) && IsWindow(h)) SendMessage(h, WM_MOVE, 0, clientPosParam(this));
      result = 0;
      return true;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !minimized && !focusWithin(this)) SetFocus(h);
      result = 0;
      return true;
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(h, &p);
      const QSize s = clientSize();
      result = (p.x >= 0 && p.y >= 0 && p.x < s.width() && p.y < s.height()) ? HTCLIENT : HTBORDER;
      return true;
    }
    case WM_MOUSEACTIVATE:
      result = 1;  // MA_ACTIVATE
      return true;
    default:
      return false;
  }
}

namespace {

// The desktop: the screen as a window that owns nothing.
Window* desktop() {
  {
    std::lock_guard lk(model().m);
    if (model().desktopWindow) return model().desktopWindow;
  }
  auto w = std::make_unique<Window>();
  w->desktop = true;
  w->style = WS_VISIBLE;
  w->rect = QRect(QPoint(0, 0), screenSize());
  w->thread = GetCurrentThreadId();
  Window* raw = w.get();
  raw->hwnd = attachTarget(raw);
  std::lock_guard lk(model().m);
  if (model().desktopWindow) {
    detachTarget(raw->hwnd);
    return model().desktopWindow;
  }
  model().windows[reinterpret_cast<uintptr_t>(raw->hwnd)] = std::move(w);
  model().desktopWindow = raw;
  return raw;
}

bool isDesktop(HWND h) {
  std::lock_guard lk(model().m);
  return h && model().desktopWindow && model().desktopWindow->hwnd == h;
}

ATOM registerClass(const WNDCLASSEX& wc) {
  if (!wc.lpszClassName || reinterpret_cast<uintptr_t>(wc.lpszClassName) < 0x10000 || !*wc.lpszClassName ||
      std::strlen(wc.lpszClassName) > 255 || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
      wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lk(model().m);
  const std::string key = lower(wc.lpszClassName);
  if (model().classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  if (model().nextAtom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  c->atom = model().nextAtom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  if (wc.lpszMenuName) {
    if (reinterpret_cast<uintptr_t>(wc.lpszMenuName) < 0x10000)
      c->menuId = reinterpret_cast<uintptr_t>(wc.lpszMenuName);
    else
      c->menuName = wc.lpszMenuName;
  }
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  model().classes[key] = c;
  return c->atom;
}

int copyOut(const std::string& s, LPSTR buffer, int max) {
  if (!buffer || max <= 0) return 0;
  const size_t n = std::min(s.size(), static_cast<size_t>(max - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool sameText(const std::string& a, const char* b) { return lower(a) == lower(b); }

bool matches(const std::string& cls, const std::string& title, LPCSTR className, LPCSTR windowName) {
  if (className) {
    if (reinterpret_cast<uintptr_t>(className) < 0x10000) {
      auto c = findClass(className);
      if (!c || !sameText(c->name, cls.c_str())) return false;
    } else if (!sameText(cls, className)) {
      return false;
    }
  }
  return !windowName || sameText(title, windowName);
}

std::vector<HWND> localTopLevels() {
  std::lock_guard lk(model().m);
  std::vector<HWND> out;
  for (Window* t : model().topLevels) out.push_back(t->hwnd);
  return out;
}

// The byte offset of extra window (or class) bytes, checked.
bool extraRange(const std::vector<uint8_t>& bytes, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > bytes.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

template <typename T>
T readExtra(const std::vector<uint8_t>& bytes, int index) {
  T v{};
  std::memcpy(&v, bytes.data() + index, sizeof v);
  return v;
}

template <typename T>
void writeExtra(std::vector<uint8_t>& bytes, int index, T v) {
  std::memcpy(bytes.data() + index, &v, sizeof v);
}

// A style change that moves the client edges resizes the image and tells
// the window, as a frame change does.
void frameChanged(Window* w) {
  if (w->clientSize() == w->image.size()) {
    syncGeometry(w);
    return;
  }
  setPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED, false);
}

LONG_PTR getLong(HWND hwnd, int index, size_t width) {
  Window* w = windowOf(hwnd);
  if (!w || w->desktop) return 0;
  std::lock_guard lk(model().m);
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

void changeFocus(Window* to) {
  Window* from = model().focus;
  if (from == to) return;
  model().focus = to;
  const HWND toH = to ? to->hwnd : nullptr;
  const HWND fromH = from ? from->hwnd : nullptr;
  if (from && windowOfQuiet(fromH)) SendMessage(fromH, WM_KILLFOCUS, reinterpret_cast<WPARAM>(toH), 0);
  if (to && model().focus == to && windowOfQuiet(toH)) {
    syncFocus(to);
    SendMessage(toH, WM_SETFOCUS, reinterpret_cast<WPARAM>(fromH), 0);
  }
}

void changeActive(Window* to, bool byClick) {
  to = topLevelOf(to);
  Window* from = model().active;
  if (from == to) return;
  model().active = to;
  if (to) {
    // Kept on the first owner, as the pop-ups of one owner are one stack.
    Window* root = to;
    while (root->owner) root = root->owner;
    root->lastActivePopup = to->hwnd;
  }
  const HWND toH = to ? to->hwnd : nullptr;
  const HWND fromH = from ? from->hwnd : nullptr;
  if (from && windowOfQuiet(fromH) && !from->destroying)
    SendMessage(fromH, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, from->minimized ? 1 : 0), reinterpret_cast<LPARAM>(toH));
  if (to && model().active == to && windowOfQuiet(toH)) {
    placeInZOrder(to, HWND_TOP);
    // Owned windows stay above their owner.
    std::vector<Window*> owned;
    {
      std::lock_guard lk(model().m);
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

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEX ex{sizeof(WNDCLASSEX), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return registerClass(ex);
}

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerClass(*wc);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  auto c = findClass(className);
  std::lock_guard lk(model().m);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  model().classes.erase(lower(c->name));
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* out) {
  auto c = findClass(className);
  if (!c || !out) {
    SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = c->menuId ? reinterpret_cast<LPCSTR>(c->menuId) : c->menuName.empty() ? nullptr : c->menuName.c_str();
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int max) {
  if (presence::isForeign(hwnd)) {
    auto l = presence::lookUp(hwnd);
    if (!l) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return copyOut(l->className, buffer, max);
  }
  Window* w = windowOf(hwnd);
  if (!w) return 0;
  return copyOut(w->desktop ? "#32769" : w->cls->name, buffer, max);
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  Window* w = windowOf(hwnd);
  if (!w || !w->cls) return 0;
  std::lock_guard lk(model().m);
  const WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_MENUNAME: return c.menuId ? c.menuId : reinterpret_cast<ULONG_PTR>(c.menuName.c_str());
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default:
      if (!extraRange(c.extra, index, sizeof(ULONG_PTR))) return 0;
      return readExtra<ULONG_PTR>(c.extra, index);
  }
}

DWORD GetClassLong(HWND hwnd, int index) { return static_cast<DWORD>(GetClassLongPtr(hwnd, index)); }

ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = windowOf(hwnd);
  if (!w || !w->cls) return 0;
  std::lock_guard lk(model().m);
  WindowClass& c = *w->cls;
  ULONG_PTR old = 0;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<ULONG_PTR>(c.background);
      c.background = reinterpret_cast<HBRUSH>(value);
      return old;
    case GCLP_HCURSOR:
      old = reinterpret_cast<ULONG_PTR>(c.cursor);
      c.cursor = reinterpret_cast<HCURSOR>(value);
      return old;
    case GCLP_HICON:
      old = reinterpret_cast<ULONG_PTR>(c.icon);
      c.icon = reinterpret_cast<HICON>(value);
      return old;
    case GCL_STYLE:
      old = c.style;
      c.style = static_cast<UINT>(value);
      return old;
    case GCLP_WNDPROC:
      if (!value) break;
      old = reinterpret_cast<ULONG_PTR>(c.proc);
      c.proc = reinterpret_cast<WNDPROC>(value);
      return old;
    default:
      if (index < 0) break;
      if (!extraRange(c.extra, index, sizeof(ULONG_PTR))) return 0;
      old = readExtra<ULONG_PTR>(c.extra, index);
      writeExtra<ULONG_PTR>(c.extra, index, static_cast<ULONG_PTR>(value));
      return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

namespace {
thread_local platform::WindowCreationHook creationHook = nullptr;
}  // namespace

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
  const bool show = (style & WS_VISIBLE) != 0;
  w->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  w->exStyle = exStyle;
  w->instance = instance;
  w->text = windowName ? windowName : "";
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  if (child) {
    w->parent = parent;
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
  Window* raw = w.get();
  const HWND h = platform::attachTarget(raw);
  if (!h) return nullptr;
  raw->hwnd = h;
  {
    std::lock_guard lk(model().m);
    ++cls->windows;
    model().windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    auto& list = child ? parent->children : model().topLevels;
    list.insert(list.begin(), raw);
  }
  if (!child) placeInZOrder(raw, HWND_TOP);
  resizeImage(raw);
  if (!parent || parent->client || !child) makeWidgets(raw);

  CREATESTRUCT cs{param, instance, menuOrId, parent ? parent->hwnd : nullptr, height, width, y, x,
                  static_cast<LONG>(style), windowName, className, exStyle};
  cs.x = raw->rect.x();
  cs.y = raw->rect.y();
  cs.cx = raw->rect.width();
  cs.cy = raw->rect.height();
  if (creationHook) creationHook(h, cs);
  if (!IsWindow(h)) return nullptr;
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

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return proc(hwnd, msg, wParam, lParam);
}

HWND GetParent(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (!w) return nullptr;
  std::lock_guard lk(model().m);
  if (w->parent) return w->parent->hwnd;
  if ((w->style & WS_POPUP) && w->owner) return w->owner->hwnd;
  return nullptr;
}

HWND SetParent(HWND childHandle, HWND newParent) {
  Window* w = ownWindow(childHandle);
  if (!w || w->desktop) return nullptr;
  Window* p = nullptr;
  if (newParent && !isDesktop(newParent)) {
    p = windowOf(newParent);
    if (!p) return nullptr;
    for (Window* a = p; a; a = a->parent)
      if (a == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
  }
  HWND old = w->parent ? w->parent->hwnd : GetDesktopWindow();
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (wasVisible) exposeParent(w, w->rect);
  {
    std::lock_guard lk(model().m);
    unlink(w);
    w->parent = p;
    if (p) {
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
  if (p) presence::withdraw(w->hwnd);
  else announceIfTopLevel(w);
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = windowOf(hwnd);
  if (!w || w->desktop) return nullptr;
  std::lock_guard lk(model().m);
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent->hwnd : GetDesktopWindow();
    case GA_ROOT: return topLevelOf(w)->hwnd;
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
    case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->hwnd;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD); }
HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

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
  for (Window* c : w->children)
    if (static_cast<int>(c->id) == id) return c->hwnd;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (!w || !w->isChild()) return 0;
  return static_cast<int>(w->id);
}

HWND GetDesktopWindow() { return desktop()->hwnd; }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (HWND h : localTopLevels())
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  for (const auto& l : presence::others())
    if (!proc(presence::foreignHandle(l.pid, l.handle), lParam)) return FALSE;
  return TRUE;
}

namespace {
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
    if ((c = windowOfQuiet(k)) && !enumChildren(c, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!parent || isDesktop(parent)) return EnumWindows(proc, lParam);
  Window* w = windowOf(parent);
  if (!w || !proc) return FALSE;
  return enumChildren(w, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  for (HWND h : localTopLevels()) {
    Window* w = windowOfQuiet(h);
    if (w && w->thread == threadId && !proc(h, lParam)) return FALSE;
  }
  return TRUE;
}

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

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if (!(w = windowOfQuiet(hwnd))) return TRUE;
    w->style &= ~WS_VISIBLE;
    syncVisibility(w);
    refreshPaintDue(w);
    if (w->isChild()) exposeParent(w, w->rect);
    if (focusWithin(w)) changeFocus(w->parent);
    if (model().active == w) changeActive(w->owner, false);
    return TRUE;
  }
  const QSize screen = screenSize();
  const bool wasMax = w->maximized, wasMin = w->minimized;
  switch (cmd) {
    case SW_SHOWMAXIMIZED:
      if (!w->maximized) {
        if (!w->minimized) w->restoreRect = w->rect;
        w->maximized = true;
        w->minimized = false;
        QRect full;
        if (w->parent) {
          full = QRect(QPoint(0, 0), w->parent->clientSize()).marginsAdded(w->ncMargins());
        } else {
          // The frame goes off the screen; the caption stays on it.
          const int b = w->ncMargins().left();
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
  if (!(w = windowOfQuiet(hwnd))) return wasVisible ? TRUE : FALSE;
  if (!wasVisible) {
    SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = windowOfQuiet(hwnd))) return FALSE;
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
  return w && visibleChain(w) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if ((enable != FALSE) == (wasDisabled == FALSE)) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    if (model().capture == w) ReleaseCapture();
    if (focusWithin(w)) changeFocus(nullptr);
  }
  syncEnabled(w);
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = windowOfQuiet(hwnd);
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

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  if (!(flags & SWP_NOZORDER) && insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM &&
      insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
    Window* a = windowOf(insertAfter);
    if (!a) return FALSE;
    if (a->parent != w->parent || a == w) flags |= SWP_NOZORDER;
  }
  const BOOL ok = setPos(w, insertAfter, x, y, cx, cy, flags, false);
  w = windowOfQuiet(hwnd);
  if (ok && w && !w->isChild() && !(flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE)) changeActive(w, false);
  return ok;
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = windowOf(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard lk(model().m);
  QRect r = w->rect;
  if (w->parent) r.translate(w->parent->clientOrigin());
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = windowOf(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard lk(model().m);
  const QSize s = w->minimized ? QSize(0, 0) : w->clientSize();
  *rect = RECT{0, 0, s.width(), s.height()};
  return TRUE;
}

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
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += d.x();
    points[i].y += d.y();
  }
  SetLastError(0);
  return static_cast<int>(MAKELONG(static_cast<WORD>(d.x()), static_cast<WORD>(d.y())));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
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

namespace {
Window* deepestAt(Window* w, QPoint clientPoint, bool skipHiddenDisabled) {
  for (Window* c : w->children) {
    if (skipHiddenDisabled && (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED))) continue;
    if (c->rect.contains(clientPoint)) {
      const QMargins m = c->ncMargins();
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
  return GetDesktopWindow();
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  Window* w = windowOf(parent);
  if (!w) return nullptr;
  std::lock_guard lk(model().m);
  const QPoint p(clientPoint.x, clientPoint.y);
  if (!QRect(QPoint(0, 0), w->clientSize()).contains(p) && !w->desktop) return nullptr;
  for (Window* c : w->children)
    if (c->rect.contains(p)) return c->hwnd;
  return parent;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!windowOf(hwnd)) return FALSE;
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int max) {
  if (buffer && max > 0) buffer[0] = '\0';
  if (presence::isForeign(hwnd)) {
    auto l = presence::lookUp(hwnd);
    if (!l) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return copyOut(l->title, buffer, max);
  }
  if (!windowOf(hwnd) || !buffer || max <= 0) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (presence::isForeign(hwnd)) {
    auto l = presence::lookUp(hwnd);
    return l ? static_cast<int>(l->title.size()) : 0;
  }
  if (!windowOf(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int max) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && max > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, max));
}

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
  if (model().active != top) changeActive(top, false);
  if (windowOfQuiet(hwnd)) changeFocus(windowOfQuiet(hwnd));
  return prevH;
}

HWND GetFocus() { return model().focus ? model().focus->hwnd : nullptr; }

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
  Window* w = windowOf(hwnd);
  if (!w || w->isChild()) return w ? hwnd : nullptr;
  Window* root = w;
  while (root->owner) root = root->owner;
  Window* last = windowOfQuiet(root->lastActivePopup);
  if (!last || last == w || last->destroying || !(last->style & WS_VISIBLE)) return hwnd;
  // Only a pop-up that this window owns, however many owners apart.
  for (Window* o = last->owner; o; o = o->owner)
    if (o == w) return last->hwnd;
  return hwnd;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (presence::isForeign(hwnd)) {
    // Another process's windows are seen, not driven.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Window* w = ownWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  changeActive(w, false);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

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

SHORT GetKeyState(int virtualKey) {
  SHORT v = 0;
  if (keyDown(virtualKey)) v = static_cast<SHORT>(0x8000);
  if (keyToggled(virtualKey)) v = static_cast<SHORT>(v | 1);
  return v;
}

SHORT GetAsyncKeyState(int virtualKey) { return keyDown(virtualKey) ? static_cast<SHORT>(0x8000) : 0; }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  const QPoint p = lastCursorPos();
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

int GetSystemMetrics(int index) {
  const QSize screen = screenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return screen.width();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return screen.height();
    case SM_CYFULLSCREEN: return screen.height() - 19;
    case SM_CXMAXIMIZED: return screen.width() + 8;
    case SM_CYMAXIMIZED: return screen.height() + 8;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION:
    case SM_CYMENU: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CMOUSEBUTTONS: return 3;
    default: return 0;
  }
}

DWORD GetSysColor(int index) {
  static const COLORREF colours[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
  };
  if (index < 0 || index >= static_cast<int>(std::size(colours))) return 0;
  return colours[index];
}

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

BOOL IsRectEmpty(LPCRECT rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }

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
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (!dst || !a || !b) return FALSE;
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

BOOL EqualRect(LPCRECT a, LPCRECT b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

namespace platform::wincore {
// Used by the window manager side (widgets.cpp).
BOOL applyWidgetGeometry(Window* w, const QRect& rect) {
  return setPos(w, nullptr, rect.x(), rect.y(), rect.width(), rect.height(), SWP_NOZORDER | SWP_NOACTIVATE, true);
}
}  // namespace platform::wincore
