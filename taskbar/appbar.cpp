/*
 * Turns a dialog into a desktop toolbar that docks to a screen edge, floats or auto-hides through
 * the shell's app bar protocol. Window messages enter at WindowProc; drags, menu commands and
 * shell notifications change the settings in m_abs or propose a state, and ApplyState then makes
 * window styles, shell registration, position and z-order agree with them. Every call to the shell
 * about this window goes through shell(), and m_registered records whether the shell knows the
 * bar. Dragging only proposes a state in m_proposed, which is applied when the move ends.
 */
#include "taskbar/appbar.h"

#include <cstdlib>

#include "platform/win32/clock.h"
#include "platform/wincore/sysparams.h"

namespace taskbar {

// Registered once and cached. Registration can fail and give 0, which is also WM_NULL, so
// WindowProc tests for 0 before comparing.
UINT appBarNotifyMessage() {
  static const UINT message = ::RegisterWindowMessage("AppBarNotify");
  return message;
}

namespace {

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }
bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// The primary screen, whose origin is 0,0; AutoHidePosition relies on that when it uses the width
// and height as coordinates.
RECT screenRect() { return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }
bool vertical(int edge) { return edge == ABE_LEFT || edge == ABE_RIGHT; }

}  // namespace

// Takes the taskbar state as a baseline: onCreate copies settings from it and onShellNotify
// compares later states against it.
CAppBar::CAppBar(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  APPBARDATA data{sizeof(APPBARDATA), nullptr, 0, 0, {0, 0, 0, 0}, 0};
  m_taskbarState = static_cast<UINT>(::SHAppBarMessage(ABM_GETSTATE, &data));
}

CAppBar::~CAppBar() = default;

// The rectangle goes both ways: it is copied in before the call and overwritten with the shell's
// answer after it. Without one the shell gets an empty rectangle.
UINT_PTR CAppBar::shell(DWORD message, UINT edge, RECT* rect, LPARAM param) const {
  APPBARDATA data{sizeof(APPBARDATA), m_hWnd, appBarNotifyMessage(), edge, {0, 0, 0, 0}, param};
  if (rect) data.rc = *rect;
  const UINT_PTR r = ::SHAppBarMessage(message, &data);
  if (rect) *rect = data.rc;
  return r;
}

// ----- Geometry ----------------------------------------------------------------------------

int CAppBar::EdgeFromPoint(POINT pt) const {
  const bool anyEdge = (m_flags & (kAllowLeftRight | kAllowTopBottom)) != 0;
  if (m_flags & kAllowFloat) {
    RECT work{0, 0, 0, 0};
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // The work area less one scroll bar's thickness per side counts as floating, so a bar docks
    // only when the pointer comes near the border. With no edge allowed, every point floats.
    const int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
    const RECT inner{work.left + cx, work.top + cy, work.right - cx, work.bottom - cy};
    if (!anyEdge || ::PtInRect(&inner, pt)) return kStateFloating;
  }
  const RECT s = screenRect();
  const int dx = pt.x - (s.left + s.right) / 2, dy = pt.y - (s.top + s.bottom) / 2;
  // Compares the distances from the centre as shares of the screen's size, cross-multiplied to
  // avoid division and in 64 bits to avoid overflow. On a 1600x1200 screen the point 1500,200
  // gives dx 700 and dy -400; 1200*700 is at least 1600*400, so the right edge wins over the top.
  const bool sideways = int64_t{height(s)} * std::abs(dx) >= int64_t{width(s)} * std::abs(dy);
  if (((m_flags & kAllowLeftRight) && sideways) || !(m_flags & kAllowTopBottom))
    return dx < 0 ? static_cast<int>(ABE_LEFT) : static_cast<int>(ABE_RIGHT);
  return dy < 0 ? static_cast<int>(ABE_TOP) : static_cast<int>(ABE_BOTTOM);
}

int CAppBar::ProposedStateFromCursor(POINT pt) const {
  // Holding Ctrl keeps the bar floating even next to an edge.
  if ((m_flags & kAllowFloat) && (::GetKeyState(VK_CONTROL) & 0x8000)) return kStateFloating;
  return EdgeFromPoint(pt);
}

// Returns false and leaves out untouched for any state that is not one of the four edges.
bool CAppBar::DockedRect(int state, RECT* out) const {
  if (state < 0 || state > 3 || !out) return false;
  RECT r = screenRect();
  // The shell moves the rectangle clear of other bars; the thickness is then measured from the
  // edge it returned. An auto-hide bar reserves no space, so it skips the query and uses the full
  // screen edge.
  if (!m_abs.autoHide) shell(ABM_QUERYPOS, static_cast<UINT>(state), &r);
  const int size = m_abs.dockedSize[state];
  switch (state) {
    case ABE_LEFT: r.right = r.left + size; break;
    case ABE_TOP: r.bottom = r.top + size; break;
    case ABE_RIGHT: r.left = r.right - size; break;
    default: r.top = r.bottom - size; break;
  }
  *out = r;
  return true;
}

// Keeps the size of the rectangle and moves it across the docked edge. Hidden, two border widths
// stay on screen: a left bar 100 wide with a border of 1 gets left = 2 - 100 = -98, so its right
// side is at 2. Returns false, changing nothing, unless docked with auto-hide on.
bool CAppBar::AutoHidePosition(bool shown, RECT* rect) const {
  if (!isDocked() || !m_abs.autoHide || !rect) return false;
  const RECT s = screenRect();
  const int w = width(*rect), h = height(*rect);
  const int borders = 2 * (vertical(m_abs.state) ? ::GetSystemMetrics(SM_CXBORDER) : ::GetSystemMetrics(SM_CYBORDER));
  int left = rect->left, top = rect->top;
  switch (m_abs.state) {
    case ABE_LEFT: left = shown ? 0 : borders - w; break;
    case ABE_TOP: top = shown ? 0 : borders - h; break;
    case ABE_RIGHT: left = shown ? width(s) - w : width(s) - borders; break;
    default: top = shown ? height(s) - h : height(s) - borders; break;
  }
  *rect = RECT{left, top, left + w, top + h};
  return true;
}

void CAppBar::SlideTo(const RECT& target) {
  RECT from{0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &from);
  BOOL full = FALSE;
  ::SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
  // Animates only when the user has full-window dragging on and the bar is not already in place.
  if (full && !sameRect(from, target)) {
    const DWORD start = ::GetTickCount();
    for (DWORD t = 0; t < kSlideMs; t = ::GetTickCount() - start) {
      // Position follows elapsed time, not a step count, so a slow machine draws fewer steps in
      // the same time. Halfway from -98 to 0 gives -49. The loop may stop short of the end, and
      // the last SetWindowPos lands exactly on the target.
      auto at = [&](LONG a, LONG b) { return static_cast<LONG>(a + (int64_t{b} - a) * t / kSlideMs); };
      const RECT r{at(from.left, target.left), at(from.top, target.top), at(from.right, target.right),
                   at(from.bottom, target.bottom)};
      ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, width(r), height(r), SWP_NOZORDER | SWP_NOACTIVATE);
      ::UpdateWindow(m_hWnd);
      ::Sleep(10);
    }
  }
  ::SetWindowPos(m_hWnd, nullptr, target.left, target.top, width(target), height(target),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAppBar::ShowAutoHidden(bool shown) {
  RECT r{0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &r);
  if (!AutoHidePosition(shown, &r)) return;
  m_autoHiddenShown = shown;
  SlideTo(r);
}

// ----- State -------------------------------------------------------------------------------

void CAppBar::ApplyState(int state) {
  if (!m_hWnd) return;
  // Gives up any auto-hide edge this window holds before the new state is set; otherwise the old
  // edge would stay taken after a move.
  for (UINT edge = ABE_LEFT; edge <= ABE_BOTTOM; ++edge)
    if (reinterpret_cast<HWND>(shell(ABM_GETAUTOHIDEBAR, edge)) == m_hWnd)
      shell(ABM_SETAUTOHIDEBAR, edge, nullptr, FALSE);
  m_abs.state = state;
  if (state == kStateFloating) {
    ModifyStyle(WS_POPUP, WS_CAPTION | WS_SYSMENU, SWP_FRAMECHANGED);
    ModifyStyleEx(WS_EX_TOOLWINDOW, 0, SWP_FRAMECHANGED);
    // An empty rectangle releases the reserved desktop space while the bar stays registered.
    RECT none{0, 0, 0, 0};
    shell(ABM_SETPOS, ABE_TOP, &none);
    const RECT& f = m_abs.floating;
    ::SetWindowPos(m_hWnd, nullptr, f.left, f.top, width(f), height(f), SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (state == kStateUnregistered) {
    if (m_registered) shell(ABM_REMOVE);
    m_registered = false;
  } else {
    if (!m_registered) m_registered = shell(ABM_NEW) != 0;
    ModifyStyle(WS_CAPTION | WS_SYSMENU, WS_POPUP, SWP_FRAMECHANGED);
    ModifyStyleEx(0, WS_EX_TOOLWINDOW, SWP_FRAMECHANGED);
    // The shell refuses when another bar already auto-hides on this edge. The bar then falls back
    // to plain docking, and this must be settled before DockedRect and the code below read
    // autoHide.
    if (m_abs.autoHide && !shell(ABM_SETAUTOHIDEBAR, static_cast<UINT>(state), nullptr, TRUE)) {
      m_abs.autoHide = 0;
      ForcedToDocked();
    }
    RECT r{0, 0, 0, 0};
    DockedRect(state, &r);
    if (m_abs.autoHide) {
      RECT none{0, 0, 0, 0};
      shell(ABM_SETPOS, 0, &none);
    } else {
      // The shell may rewrite the rectangle it is given, so it gets a copy and r stays the target
      // of the slide.
      RECT reserved = r;
      shell(ABM_SETPOS, static_cast<UINT>(state), &reserved);
    }
    AutoHidePosition(m_autoHiddenShown, &r);
    SlideTo(r);
  }
  if (state != kStateUnregistered) {
    // Auto-hide outranks the full-screen case and stays topmost. A bar that is merely always on
    // top drops to the bottom while a full-screen application is open.
    HWND after = HWND_NOTOPMOST;
    if (m_abs.autoHide) after = HWND_TOPMOST;
    else if (m_abs.alwaysOnTop) after = m_fullScreenApp ? HWND_BOTTOM : HWND_TOPMOST;
    if (after == HWND_BOTTOM) ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetWindowPos(m_hWnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    shell(ABM_ACTIVATE);
  }
  // false reports a state now applied; onMoving passes true for one merely proposed.
  BarStateChanged(false, state);
}

// Copies the taskbar settings named in changed, if the flags ask for it, and returns whether the
// caller should reapply the state. Auto-hide counts only when its value differs; always-on-top
// counts whenever its bit is set in changed.
bool CAppBar::followTaskbar(UINT changed, UINT taskbar) {
  bool taken = false;
  if ((changed & ABS_AUTOHIDE) && (m_flags & kFollowTaskbarAutoHide)) {
    const int want = (taskbar & ABS_AUTOHIDE) ? 1 : 0;
    if (m_abs.autoHide != want) {
      m_abs.autoHide = want;
      taken = true;
    }
  }
  if ((changed & ABS_ALWAYSONTOP) && (m_flags & kFollowTaskbarOnTop)) {
    m_abs.alwaysOnTop = (taskbar & ABS_ALWAYSONTOP) ? 1 : 0;
    taken = true;
  }
  return taken;
}

void CAppBar::BarStateChanged(bool, int) {}

void CAppBar::ForcedToDocked() {
  CString caption;
  GetWindowText(caption);
  ::MessageBox(m_hWnd,
               "There is already an auto hidden window on this edge.\n"
               "Only one auto hidden window is allowed on each edge.",
               caption, MB_OK | MB_ICONERROR);
}

void CAppBar::FullScreenAppChanged(bool open) {
  m_fullScreenApp = open;
  ApplyState(m_abs.state);
}

void CAppBar::ShellPositionsChanged() {
  // Auto-hidden bars are placed against the screen edge, not around other bars, so they need no
  // new position.
  if (isDocked() && !m_abs.autoHide) ApplyState(m_abs.state);
}

void CAppBar::TaskbarStateChanged(UINT changed, UINT taskbar) {
  if (followTaskbar(changed, taskbar)) {
    ApplyState(m_abs.state);
    ShowAutoHidden(false);
  }
}

void CAppBar::WindowsArranged(bool) {}

// ----- Messages ----------------------------------------------------------------------------

void CAppBar::onCreate() {
  // Both WM_CREATE and WM_INITDIALOG lead here; once registered, the second call does nothing.
  if (m_registered) return;
  SetTimer(kAutoHideTimer, kAutoHideMs, nullptr);
  m_registered = shell(ABM_NEW) != 0;
  // Passing both bits as changed adopts the taskbar's current settings at start. The window is not
  // rearranged here.
  followTaskbar(ABS_AUTOHIDE | ABS_ALWAYSONTOP, m_taskbarState);
}

void CAppBar::onDestroy() {
  KillTimer(kAutoHideTimer);
  // This also overwrites m_abs.state with kStateUnregistered, so the docked or floating state must
  // be read before this point.
  ApplyState(kStateUnregistered);
}

void CAppBar::onTimer() {
  // An active bar stays out; otherwise it hides once the pointer is beyond the window plus a
  // margin of twice the double-click distance.
  if (::GetActiveWindow() == m_hWnd) return;
  POINT p{0, 0};
  ::GetCursorPos(&p);
  RECT r{0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &r);
  ::InflateRect(&r, 2 * ::GetSystemMetrics(SM_CXDOUBLECLK), 2 * ::GetSystemMetrics(SM_CYDOUBLECLK));
  if (!::PtInRect(&r, p)) ShowAutoHidden(false);
}

void CAppBar::onShellNotify(WPARAM code, LPARAM param) {
  switch (code) {
    case ABN_STATECHANGE: {
      const UINT now = static_cast<UINT>(shell(ABM_GETSTATE));
      // The notification does not say what changed, so the new state is compared with the stored
      // one. If only auto-hide was switched, only ABS_AUTOHIDE remains set.
      const UINT changed = (now ^ m_taskbarState) & (ABS_AUTOHIDE | ABS_ALWAYSONTOP);
      m_taskbarState = now;
      TaskbarStateChanged(changed, now);
      break;
    }
    case ABN_POSCHANGED: ShellPositionsChanged(); break;
    case ABN_FULLSCREENAPP: FullScreenAppChanged(param != 0); break;
    case ABN_WINDOWARRANGE: WindowsArranged(param != 0); break;
    default: break;
  }
}

LRESULT CAppBar::HitTest(POINT screen) {
  LRESULT hit = CDialog::WindowProc(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  RECT window{0, 0, 0, 0}, client{0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &window);
  ::GetClientRect(m_hWnd, &client);
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  ::OffsetRect(&client, origin.x, origin.y);
  // The window core answers a plain border: the side or corner it is on.
  if (hit == HTBORDER && (GetStyle() & WS_THICKFRAME)) {
    const bool l = screen.x < client.left, r = screen.x >= client.right;
    const bool t = screen.y < client.top, b = screen.y >= client.bottom;
    hit = t ? (l ? HTTOPLEFT : r ? HTTOPRIGHT : HTTOP)
            : b ? (l ? HTBOTTOMLEFT : r ? HTBOTTOMRIGHT : HTBOTTOM)
                : l ? HTLEFT : r ? HTRIGHT : HTBORDER;
  }
  // Reporting the client area as caption while the left button is down lets the user drag the bar
  // by its body.
  if (hit == HTCLIENT && (::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) hit = HTCAPTION;
  if (!isDocked() || hit < HTSIZEFIRST || hit > HTSIZELAST) return hit;
  // A docked bar can be sized only at the side facing the desktop, and not at all with a zero
  // increment across its edge. Its other borders act as caption, so pulling them drags the bar.
  const int inc = vertical(m_abs.state) ? m_sizeInc.cx : m_sizeInc.cy;
  if (inc == 0) return HTCAPTION;
  switch (m_abs.state) {
    case ABE_LEFT: return screen.x >= client.right ? HTRIGHT : HTCAPTION;
    case ABE_TOP: return screen.y >= client.bottom ? HTBOTTOM : HTCAPTION;
    case ABE_RIGHT: return screen.x < client.left ? HTLEFT : HTCAPTION;
    default: return screen.y < client.top ? HTTOP : HTCAPTION;
  }
}

void CAppBar::onMoving(RECT* rect) {
  POINT p{0, 0};
  ::GetCursorPos(&p);
  const int proposal = ProposedStateFromCursor(p);
  // On the change to floating the rectangle takes the floating size, centred on the pointer with
  // its top there: width 200 at x 500 spans 400 to 600. Later moves keep the system's rectangle.
  // The test needs the previous m_proposed, so that is updated afterwards.
  if (proposal == kStateFloating && m_proposed != kStateFloating) {
    const int w = width(m_abs.floating), h = height(m_abs.floating);
    *rect = RECT{p.x - w / 2, p.y, p.x - w / 2 + w, p.y + h};
  }
  m_proposed = proposal;
  if (proposal != kStateFloating) DockedRect(proposal, rect);
  BarStateChanged(true, proposal);
}

void CAppBar::onExitSizeMove() {
  const int state = m_proposed == -1 ? m_abs.state : m_proposed;
  m_proposed = -1;
  RECT r{0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &r);
  // Stores a new thickness only when the edge is unchanged, as after a resize. A bar dragged to
  // another edge keeps the thickness remembered for that edge.
  if (state == m_abs.state && isDocked())
    m_abs.dockedSize[state] = vertical(state) ? width(r) : height(r);
  if (state == kStateFloating) m_abs.floating = r;
  ApplyState(state);
}

BOOL CAppBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_APPBAR_ALWAYSONTOP:
      m_abs.alwaysOnTop = !m_abs.alwaysOnTop;
      ApplyState(m_abs.state);
      return TRUE;
    case ID_APPBAR_AUTOHIDE:
      // ApplyState may set this back to 0 if the edge is already taken.
      m_abs.autoHide = !m_abs.autoHide;
      ApplyState(m_abs.state);
      return TRUE;
    case ID_APPBAR_FLOATING:
      ApplyState(isFloating() ? static_cast<int>(ABE_TOP) : kStateFloating);
      ApplyState(m_abs.state);
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CAppBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == appBarNotifyMessage() && message != 0) {
    onShellNotify(wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_CREATE: {
      // The base class handles creation first, so its setup is done before the bar registers.
      const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
      onCreate();
      return r;
    }
    case WM_INITDIALOG:
      onCreate();
      break;
    case WM_DESTROY:
      onDestroy();
      break;
    case WM_WINDOWPOSCHANGED:
      if (m_registered) shell(ABM_WINDOWPOSCHANGED);
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) ShowAutoHidden(false);
      if (m_registered) shell(ABM_ACTIVATE);
      break;
    case WM_NCMOUSEMOVE:
      ShowAutoHidden(true);
      break;
    case WM_TIMER:
      if (wParam == kAutoHideTimer) {
        onTimer();
        return 0;
      }
      break;
    case WM_NCHITTEST:
      return HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_ENTERSIZEMOVE:
      // Starting from the current state means a resize, which sends no WM_MOVING, ends in the same
      // state.
      m_proposed = m_abs.state;
      return 0;
    case WM_MOVING:
      if (lParam) onMoving(reinterpret_cast<RECT*>(lParam));
      return TRUE;
    case WM_EXITSIZEMOVE:
      onExitSizeMove();
      return 0;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace taskbar
