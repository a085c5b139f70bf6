// The MDI client window: children, activation, maximised state, tiling,
// cascading and the Window menu's list of children.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/mfcwin/win32_mdi.h"
#include "platform/wincore/gdi.h"

namespace {

// Keeps one record per MDI client window and runs the client, frame and child sides of MDI on it.
// clientProc makes the record at WM_CREATE and drops it at WM_NCDESTROY; in between, the WM_MDI
// messages create, activate, arrange and close children. DefFrameProc and DefMDIChildProc find the
// same record and feed menu commands, focus, size and title changes into it. Activation goes
// through activate, which also rebuilds the Window menu's list. Sending a message or showing a
// window can re-enter this code and even end the client, so several paths look the record up again
// afterwards.
struct Client {
  HWND hwnd = nullptr;
  HMENU windowMenu = nullptr;
  UINT firstChild = 0xFF00;
  HWND active = nullptr;
  bool maximized = false;      // the active child is shown maximised
  std::vector<HWND> children;  // in the order they were made
  size_t listed = 0;           // items we added to the Window menu (with the separator)
  int cascadeCount = 0;
};

std::map<HWND, Client>& clients() {
  static std::map<HWND, Client> c;
  return c;
}

// Null for a window that is not a live client, including one before its WM_CREATE or after its
// WM_NCDESTROY.
Client* clientOf(HWND h) {
  auto it = clients().find(h);
  return it == clients().end() ? nullptr : &it->second;
}

// Takes c.listed items off the end of the menu, so the list must still be the last thing in it:
// items appended after it would go in its place.
void removeListed(Client& c) {
  // The menu may have been destroyed before the client; then only the count is reset.
  if (!c.windowMenu || !IsMenu(c.windowMenu)) {
    c.listed = 0;
    return;
  }
  for (; c.listed > 0; --c.listed) {
    const int n = GetMenuItemCount(c.windowMenu);
    if (n <= 0) break;
    RemoveMenu(c.windowMenu, static_cast<UINT>(n - 1), MF_BYPOSITION);
  }
  c.listed = 0;
}

void refreshWindowMenu(Client& c) {
  // The old list goes first, which makes it fine to call this at any time without doubling
  // entries.
  removeListed(c);
  if (!c.windowMenu || !IsMenu(c.windowMenu)) return;
  std::vector<HWND> shown;
  for (HWND h : c.children)
    if (::IsWindow(h) && (::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE))) shown.push_back(h);
  if (shown.empty()) return;
  AppendMenu(c.windowMenu, MF_SEPARATOR, 0, nullptr);
  // The separator counts too: three children shown make listed 4.
  ++c.listed;
  int n = 0;
  for (HWND h : shown) {
    if (n == 9) break;  // the first nine, as the classic menu has them
    char title[256];
    ::GetWindowText(h, title, sizeof title);
    const std::string text = "&" + std::to_string(n + 1) + " " + title;
    // The id is firstChild plus the position among the visible children, the same count
    // childByMenuId makes.
    AppendMenu(c.windowMenu, MF_STRING | (h == c.active ? MF_CHECKED : 0), c.firstChild + static_cast<UINT>(n),
               text.c_str());
    ++c.listed;
    ++n;
  }
}

// Must skip the same children as refreshWindowMenu, or a menu item would open the wrong one. With
// firstChild 0xFF00, id 0xFF02 is the third visible child.
HWND childByMenuId(Client& c, UINT id) {
  int n = 0;
  for (HWND h : c.children) {
    if (!::IsWindow(h) || !(::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE))) continue;
    if (c.firstChild + static_cast<UINT>(n) == id) return h;
    ++n;
  }
  return nullptr;
}

// Makes child the active one, or none if it is null. The old child is told first, then the new one
// is shown, raised, told and given the focus, and last the menu is rebuilt.
void activate(Client& c, HWND child) {
  if (child && (!::IsWindow(child) || ::GetParent(child) != c.hwnd)) return;
  const HWND old = c.active;
  // Already active: only the focus moves, with no messages and no new menu.
  if (old == child) {
    if (child) ::SetFocus(child);
    return;
  }
  // Kept apart from c, which may be gone once messages have been sent.
  const HWND client = c.hwnd;
  const bool maximized = c.maximized && old && ::IsWindow(old);
  // Set before anything is sent. Focus and size messages that come back through DefMDIChildProc
  // then see child as active and do not start a second activation.
  c.active = child;
  if (old && ::IsWindow(old)) {
    ::SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    ::SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  }
  // Handlers of the old child may have destroyed the client or the new child, so both are checked
  // again.
  Client* cc = clientOf(client);
  if (!cc) return;
  if (child && ::IsWindow(child)) {
    // The maximised state passes on: the new child is maximised first and the old one restored
    // after it.
    if (maximized && !::IsZoomed(child)) {
      ::ShowWindow(child, SW_SHOWMAXIMIZED);
      if (old && ::IsWindow(old) && ::IsZoomed(old)) ::ShowWindow(old, SW_RESTORE);
    }
    ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!(::GetWindowLong(child, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE))) ::ShowWindow(child, SW_SHOWNA);
    ::SendMessage(child, WM_NCACTIVATE, TRUE, 0);
    ::SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    if (::IsWindow(child)) ::SetFocus(child);
  }
  if ((cc = clientOf(client))) {
    // Read from the window itself, since the calls above may have changed it.
    cc->maximized = cc->active && ::IsZoomed(cc->active);
    refreshWindowMenu(*cc);
  }
}

// Children that tile and cascade may move; hidden and minimised ones stay where they are.
std::vector<HWND> arrangeable(Client& c, bool skipDisabled) {
  std::vector<HWND> out;
  for (HWND h : c.children) {
    if (!::IsWindow(h) || !::IsWindowVisible(h) || ::IsIconic(h)) continue;
    if (skipDisabled && !::IsWindowEnabled(h)) continue;
    out.push_back(h);
  }
  return out;
}

void restoreMaximized(Client& c) {
  if (c.active && ::IsZoomed(c.active)) ::ShowWindow(c.active, SW_RESTORE);
  c.maximized = false;
}

void tile(Client& c, UINT how) {
  // A maximised child would hide the arrangement, so it is restored first.
  restoreMaximized(c);
  const auto list = arrangeable(c, (how & MDITILE_SKIPDISABLED) != 0);
  if (list.empty()) return;
  RECT r;
  ::GetClientRect(c.hwnd, &r);
  const int n = static_cast<int>(list.size());
  const bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
  // Bands of nearly square cells: columns side by side (vertical tiling) or
  // rows one above the other (horizontal); the last bands take one more.
  const int bands = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  int i = 0;
  for (int b = 0; b < bands; ++b) {
    // Five children make ceil(sqrt(5)) = 3 bands; 5 / 3 is 1 with 2 over, so the bands hold 1, 2
    // and 2.
    const int inBand = n / bands + (b >= bands - n % bands ? 1 : 0);
    for (int k = 0; k < inBand && i < n; ++k, ++i) {
      int x, y, cw, ch;
      if (horizontal) {
        ch = h / bands;
        cw = w / inBand;
        x = k * cw;
        y = b * ch;
      } else {
        // In a client of 900 by 600 those five get columns 300 wide: the first child is 600 high,
        // the other four 300. Pixels lost in the division stay uncovered at the right and bottom.
        cw = w / bands;
        ch = h / inBand;
        x = b * cw;
        y = k * ch;
      }
      ::SetWindowPos(list[static_cast<size_t>(i)], nullptr, x, y, cw, ch, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void cascade(Client& c, UINT how) {
  restoreMaximized(c);
  auto list = arrangeable(c, (how & MDITILE_SKIPDISABLED) != 0);
  if (list.empty()) return;
  // The active child ends on top, at the last step.
  auto it = std::find(list.begin(), list.end(), c.active);
  if (it != list.end()) {
    list.erase(it);
    // Each window is placed at HWND_TOP, so the last in the list ends above the others.
    list.push_back(c.active);
  }
  RECT r;
  ::GetClientRect(c.hwnd, &r);
  const int step = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME);
  const int w = (r.right - r.left) * 2 / 3;
  const int h = (r.bottom - r.top) * 2 / 3;
  int i = 0;
  for (HWND child : list) {
    ::SetWindowPos(child, HWND_TOP, i * step, i * step, w, h, SWP_NOACTIVATE);
    ++i;
    // Starts again at the top left before the windows run out of the client's height. With a
    // height of 600, h is 400; at a step of 30 the offsets go 0, 30, up to 150, and the seventh
    // window is back at 0.
    if ((i + 1) * step + h > r.bottom - r.top) i = 0;
  }
}

void arrangeIcons(Client& c) {
  RECT r;
  ::GetClientRect(c.hwnd, &r);
  int x = 0;
  const int w = 160;
  const int h = ::GetSystemMetrics(SM_CYCAPTION) + 2 * ::GetSystemMetrics(SM_CYFRAME);
  int y = r.bottom - h;
  for (HWND child : c.children) {
    if (!::IsWindow(child) || !::IsIconic(child)) continue;
    ::SetWindowPos(child, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    x += w;
    // Rows fill from the left and stack upwards from the bottom edge. A client 400 wide holds two
    // per row, since a third would end at 480.
    if (x + w > r.right) {
      x = 0;
      y -= h;
    }
  }
}

// Walks the visible children in the order they were made and wraps at both ends. A null from means
// the active child; one not found gives the first.
HWND nextChild(Client& c, HWND from, bool previous) {
  std::vector<HWND> list;
  for (HWND h : c.children)
    if (::IsWindow(h) && ::IsWindowVisible(h)) list.push_back(h);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), from ? from : c.active);
  if (it == list.end()) return list.front();
  const auto i = static_cast<size_t>(it - list.begin());
  const size_t n = list.size();
  // Adding n before taking 1 away keeps the unsigned index from dropping below zero at the first
  // child.
  return list[previous ? (i + n - 1) % n : (i + 1) % n];
}

// A child is going: the one before it becomes active, or none is.
void childGone(HWND client, HWND child) {
  Client* c = clientOf(client);
  if (!c) return;
  auto it = std::find(c->children.begin(), c->children.end(), child);
  // A second call for the same child ends here. WM_MDIDESTROY makes the first one, and the
  // WM_DESTROY that follows makes another.
  if (it == c->children.end()) return;
  const bool wasActive = c->active == child;
  const bool wasMax = c->maximized;
  // Chosen while child is still in the list, because nextChild goes by its position. Of A, B, C,
  // closing B picks A and closing A wraps round to C.
  HWND next = wasActive ? nextChild(*c, child, true) : nullptr;
  if ((it = std::find(c->children.begin(), c->children.end(), child)) != c->children.end()) c->children.erase(it);
  // The only visible child is its own neighbour, so nothing follows it.
  if (next == child) next = nullptr;
  if (!wasActive) {
    refreshWindowMenu(*c);
    return;
  }
  // With no old child recorded, activate sends no deactivation messages to the one that is going.
  c->active = nullptr;
  c->maximized = wasMax && next;
  if (next) {
    activate(*c, next);
    return;
  }
  refreshWindowMenu(*c);
  // The frame hears that no child is active any more.
  ::SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
}

LRESULT clientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Client* c = clientOf(hwnd);
  switch (message) {
    // The creation parameter is optional; without it there is no Window menu and firstChild keeps
    // its default.
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      Client fresh;
      fresh.hwnd = hwnd;
      if (cs && cs->lpCreateParams) {
        const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        fresh.windowMenu = ccs->hWindowMenu;
        fresh.firstChild = ccs->idFirstChild;
      }
      clients()[hwnd] = fresh;
      return 0;
    }
    case WM_NCDESTROY:
      if (c) {
        // The menu can outlive the client, so the entries are taken out before the record goes.
        removeListed(*c);
        clients().erase(hwnd);
      }
      break;
    case WM_MDICREATE: {
      const auto* mcs = reinterpret_cast<const MDICREATESTRUCT*>(lParam);
      if (!mcs || !c) return 0;
      DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                    WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      const bool maximize = c->maximized || (mcs->style & WS_MAXIMIZE);
      const bool show = (style & WS_VISIBLE) != 0;
      // Created hidden and in normal size, then shown below once it is in children, where the menu
      // and activation can find it.
      style &= ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
      int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
      RECT r;
      ::GetClientRect(hwnd, &r);
      const int step = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME);
      if (x == CW_USEDEFAULT) {
        // Default positions step down to the right and return to the corner with every ninth
        // child. A default x sets y as well.
        const int k = c->cascadeCount++ % 8;
        x = k * step;
        y = k * step;
      }
      if (cx == CW_USEDEFAULT || cx <= 0) cx = std::max(100, (r.right - r.left) * 3 / 4);
      if (cy == CW_USEDEFAULT || cy <= 0) cy = std::max(80, (r.bottom - r.top) * 3 / 4);
      const UINT id = c->firstChild + static_cast<UINT>(c->children.size());
      // The child gets mcs as its creation parameter, so it must stay valid through this call.
      HWND child = ::CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, hwnd,
                                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                                    static_cast<HINSTANCE>(mcs->hOwner), const_cast<MDICREATESTRUCT*>(mcs));
      if (!child) return 0;
      // The child's own creation code may have destroyed the client; the handle is still returned.
      if (!(c = clientOf(hwnd))) return reinterpret_cast<LRESULT>(child);
      c->children.push_back(child);
      // A child made without WS_VISIBLE is listed in children but neither shown nor activated.
      if (show) {
        if (maximize) {
          ::ShowWindow(child, SW_SHOWMAXIMIZED);
          if (Client* cc = clientOf(hwnd)) cc->maximized = true;
        } else {
          ::ShowWindow(child, SW_SHOWNA);
        }
        if (Client* cc = clientOf(hwnd)) activate(*cc, child);
      }
      return reinterpret_cast<LRESULT>(child);
    }
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!c || !::IsWindow(child) || ::GetParent(child) != hwnd) return 0;
      // Runs before the window is destroyed, so the next child is already chosen when child gets
      // its WM_DESTROY.
      childGone(hwnd, child);
      ::DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE:
      if (c) activate(*c, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_MDIGETACTIVE:
      // lParam may be null when the caller does not ask for the maximised state.
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = c && c->active && ::IsZoomed(c->active);
      return c ? reinterpret_cast<LRESULT>(c->active) : 0;
    case WM_MDINEXT:
      if (c) {
        // A non-zero lParam goes backwards.
        HWND next = nextChild(*c, reinterpret_cast<HWND>(wParam), lParam != 0);
        if (next) activate(*c, next);
      }
      return 0;
    case WM_MDIMAXIMIZE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!c || !::IsWindow(child)) return 0;
      ::ShowWindow(child, SW_SHOWMAXIMIZED);
      // Showing the child runs its handlers, so the record is fetched again.
      if ((c = clientOf(hwnd))) {
        c->maximized = true;
        if (c->active != child) activate(*c, child);
      }
      return 0;
    }
    case WM_MDIRESTORE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!c || !::IsWindow(child)) return 0;
      ::ShowWindow(child, SW_RESTORE);
      if ((c = clientOf(hwnd)) && child == c->active) c->maximized = false;
      return 0;
    }
    case WM_MDITILE:
      if (c) tile(*c, static_cast<UINT>(wParam));
      return TRUE;
    case WM_MDICASCADE:
      if (c) cascade(*c, static_cast<UINT>(wParam));
      return TRUE;
    case WM_MDIICONARRANGE:
      if (c) arrangeIcons(*c);
      return 0;
    case WM_MDISETMENU: {
      HWND frame = ::GetParent(hwnd);
      HMENU old = ::GetMenu(frame);
      if (c) {
        if (lParam) {
          // The count of listed items belongs to the old menu, so they must leave it before
          // windowMenu changes.
          removeListed(*c);
          c->windowMenu = reinterpret_cast<HMENU>(lParam);
        }
        if (wParam) {
          if (reinterpret_cast<HMENU>(wParam) != old) removeListed(*c);
          ::SetMenu(frame, reinterpret_cast<HMENU>(wParam));
        }
        refreshWindowMenu(*c);
      }
      // The caller gets the frame's former menu back; it is not destroyed here.
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU:
      if (c) refreshWindowMenu(*c);
      return reinterpret_cast<LRESULT>(::GetMenu(::GetParent(hwnd)));
    case WM_SIZE:
      if (c && c->active && ::IsZoomed(c->active)) {
        // The maximised child follows the client's size.
        ::ShowWindow(c->active, SW_RESTORE);
        ::ShowWindow(c->active, SW_SHOWMAXIMIZED);
      }
      break;
    case WM_SETFOCUS:
      // The client does not keep the focus itself but passes it to the active child.
      if (c && c->active && ::IsWindow(c->active)) ::SetFocus(c->active);
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      ::GetClientRect(hwnd, &r);
      HBRUSH b = ::CreateSolidBrush(::GetSysColor(COLOR_APPWORKSPACE));
      ::FillRect(reinterpret_cast<HDC>(wParam), &r, b);
      ::DeleteObject(b);
      return 1;
    }
    default:
      break;
  }
  return ::DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void AfxRegisterMDIClientClass() {
  WNDCLASS wc{};
  // Does nothing when the class exists, so repeated calls are harmless.
  if (::GetClassInfo(nullptr, kMdiClientClass, &wc)) return;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &clientProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = kMdiClientClass;
  ::RegisterClass(&wc);
}

// Default handling for a frame window, with client as the MDI client it holds, or null if it has
// none.
LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
  Client* c = client ? clientOf(client) : nullptr;
  switch (message) {
    case WM_COMMAND:
      // A zero lParam means a menu or accelerator, not a control.
      if (c && lParam == 0) {
        const UINT id = LOWORD(wParam);
        if (id >= c->firstChild && id < c->firstChild + 9) {
          if (HWND child = childByMenuId(*c, id)) {
            // A minimised child is restored before it is activated, so that picking it in the menu
            // opens it.
            if (::IsIconic(child)) ::ShowWindow(child, SW_RESTORE);
            activate(*c, child);
          }
          // The nine ids from firstChild belong to the list, so they go no further even when no
          // child matches.
          return 0;
        }
        // Other commands are the active child's, when the frame had none.
        if (c->active && ::IsWindow(c->active)) return ::SendMessage(c->active, message, wParam, lParam);
      }
      break;
    case WM_SIZE:
      if (client && ::IsWindow(client)) {
        RECT r;
        ::GetClientRect(frame, &r);
        ::MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
      }
      // The client fills the frame's whole client area here. A frame with toolbars must place the
      // client itself and not pass WM_SIZE on.
      return 0;
    case WM_SETFOCUS:
      if (client && ::IsWindow(client)) ::SetFocus(client);
      return 0;
    default:
      break;
  }
  return ::DefWindowProc(frame, message, wParam, lParam);
}

LRESULT DefMDIChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND client = ::GetParent(child);
  Client* c = clientOf(client);
  switch (message) {
    case WM_SETFOCUS:
      // The check stops a loop: activate sets the focus, which brings this message back with child
      // already active.
      if (c && c->active != child) activate(*c, child);
      break;
    case WM_DESTROY:
      // Covers children destroyed directly, without WM_MDIDESTROY.
      childGone(client, child);
      break;
    case WM_CHILDACTIVATE:
      if (c && c->active != child) activate(*c, child);
      return 0;
    case WM_MOUSEACTIVATE:
      if (c && c->active != child) activate(*c, child);
      return 1;  // MA_ACTIVATE
    case WM_SIZE:
      if (c) {
        if (wParam == SIZE_MAXIMIZED) {
          c->maximized = true;
          if (c->active != child) activate(*c, child);
        } else if (child == c->active && wParam == SIZE_RESTORED) {
          c->maximized = false;
        }
      }
      break;
    case WM_SETTEXT: {
      // The new title must be stored first, since the menu reads it back from the window.
      const LRESULT r = ::DefWindowProc(child, message, wParam, lParam);
      if ((c = clientOf(client))) refreshWindowMenu(*c);
      return r;
    }
    case WM_CLOSE:
      // Closing goes through the client, so another child becomes active before this one is
      // destroyed. Without a client the default handling closes the window.
      if (c) return ::SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
      break;
    case WM_SYSCOMMAND:
      break;
    default:
      break;
  }
  return ::DefWindowProc(child, message, wParam, lParam);
}

HWND CreateMDIWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy, HWND client,
                     HINSTANCE instance, LPARAM lParam) {
  // WS_VISIBLE is added, so a child made this way is shown and activated at once. The structure
  // need only last for the call, as SendMessage waits for the result.
  MDICREATESTRUCT mcs{className, title, instance, x, y, cx, cy, style | WS_VISIBLE, lParam};
  return reinterpret_cast<HWND>(::SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

// Call this for each message before it is translated and dispatched; TRUE means the key has been
// used up.
BOOL TranslateMDISysAccel(HWND client, const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  Client* c = clientOf(client);
  if (!c || !(::GetKeyState(VK_CONTROL) & 0x8000)) return FALSE;
  const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
  // Ctrl+F4. The close is posted, so the child is not destroyed inside this call, and the key
  // counts as used even with no active child.
  if (msg->wParam == static_cast<WPARAM>(VK_F1 + 3)) {
    if (c->active) ::PostMessage(c->active, WM_CLOSE, 0, 0);
    return TRUE;
  }
  // Ctrl+F6 or Ctrl+Tab go to the next child, with Shift to the previous one.
  if (msg->wParam == static_cast<WPARAM>(VK_F1 + 5) || msg->wParam == static_cast<WPARAM>(VK_TAB)) {
    ::SendMessage(client, WM_MDINEXT, 0, shift ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}
