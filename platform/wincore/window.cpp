// The window model that the window_*.cpp files share: the tables, handles
// to window objects, the helpers that several of them use, and the default
// window procedure. window_impl.h says which file holds what.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/win32/presence.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/controls_impl.h"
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

namespace {

// A thread's remembered look-ups hold while no window object has left the
// table (`Model::removals`). The table is on the heap and only its address
// in the static TLS block (initial-exec: read without a __tls_get_addr
// call, and small enough for a late dlopen). It goes when the thread ends;
// look-ups after that are not remembered.
struct SeenWindow {
  uintptr_t handle;
  Window* window;
  uint64_t gone;
};
constexpr size_t kSeenWindows = 256;
[[gnu::tls_model("initial-exec")]] thread_local SeenWindow* seenWindows = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool seenWindowsGone = false;

struct SeenWindowsOwner {
  ~SeenWindowsOwner() {
    delete[] std::exchange(seenWindows, nullptr);
    seenWindowsGone = true;
  }
};

SeenWindow* seenTable() {
  if (seenWindows || seenWindowsGone) return seenWindows;
  thread_local SeenWindowsOwner owner;
  seenWindows = new SeenWindow[kSeenWindows]();
  return seenWindows;
}

}  // namespace

Window* windowOfQuiet(HWND hwnd) {
  const auto key = reinterpret_cast<uintptr_t>(hwnd);
  SeenWindow* table = seenTable();
  SeenWindow* seen = table ? &table[(key >> 1) & (kSeenWindows - 1)] : nullptr;
  if (key && seen && seen->handle == key && seen->gone == model().removals.load(std::memory_order_acquire))
    return seen->window;
  std::lock_guard lk(model().m);
  auto it = model().windows.find(key);
  if (it == model().windows.end()) return nullptr;
  if (seen) *seen = SeenWindow{key, it->second.get(), model().removals.load(std::memory_order_acquire)};
  return it->second.get();
}

Window* windowOf(HWND hwnd) {
  Window* w = windowOfQuiet(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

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

namespace {

// Another process's request for one of our windows, on the window's thread.
int64_t answerRequest(HWND local, presence::Request request, uint32_t arg) {
  switch (request) {
    case presence::Request::Show:
      return ShowWindow(local, static_cast<int>(arg));
    case presence::Request::BringToTop:
      return BringWindowToTop(local);
    case presence::Request::SetForeground:
      return SetForegroundWindow(local);
    case presence::Request::LastActivePopup:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(GetLastActivePopup(local)));
  }
  return 0;
}

}  // namespace

void announceIfTopLevel(Window* w) {
  if (w->isChild() || w->desktop || !w->cls) return;
  // An owned window that was never shown (a dialog being built, a combo
  // box's drop list) is not listed until it shows: opening a dialog costs
  // no listing rewrite, and no other program looks for such a window.
  if (w->owner && !(w->style & WS_VISIBLE) && !presence::isListed(w->hwnd)) return;
  static std::once_flag handler;
  std::call_once(handler, [] { presence::setRequestHandler(answerRequest); });
  presence::announce(w->hwnd, w->cls->name, w->text);
}

bool askOwner(HWND foreign, int request, uint32_t arg, int64_t* result) {
  // A hung program does not hold ours for longer than this.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  return presence::ask(foreign, static_cast<presence::Request>(request), arg, result, deadline);
}

WPARAM sizeKind(const Window* w) {
  return w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

LPARAM clientPosParam(const Window* w) {
  const QMargins m = w->ncMargins();
  const QPoint p = w->rect.topLeft() + QPoint(m.left(), m.top());
  return MAKELPARAM(p.x(), p.y());
}

int copyOut(const std::string& s, LPSTR buffer, int max) {
  if (!buffer || max <= 0) return 0;
  const size_t n = std::min(s.size(), static_cast<size_t>(max - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The byte offset of extra window (or class) bytes, checked.
bool extraRange(const std::vector<uint8_t>& bytes, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > bytes.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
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
    case WM_SETICON:
    case WM_GETICON: {
      {
        std::lock_guard lk(model().m);
        HICON& slot = wParam == ICON_BIG ? bigIcon : smallIcon;
        result = reinterpret_cast<LRESULT>(slot);
        if (msg == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
      }
      if (msg == WM_SETICON) syncIcon(this);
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
      if (p.x >= 0 && p.y >= 0 && p.x < s.width() && p.y < s.height()) {
        result = HTCLIENT;
      } else {
        const LRESULT bar = ctl::plainBarHitTest(h, p);
        result = bar != HTNOWHERE ? bar : HTBORDER;
      }
      return true;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(h, &p);
      ctl::plainBarPress(h, static_cast<LRESULT>(wParam), p);
      result = 0;
      return true;
    }
    case WM_MOUSEACTIVATE:
      result = 1;  // MA_ACTIVATE
      return true;
    default:
      return false;
  }
}

}  // namespace platform::wincore
