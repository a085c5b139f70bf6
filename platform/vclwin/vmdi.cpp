// The class library's MDI windows on the framework's.
#include "platform/vclwin/vmdi.h"

#include "platform/mfcwin/win32_mdi.h"
#include "platform/vclwin/vnotifier.h"

// Joins the framework's MDI frames to the class library's window objects. Messages for a child
// frame reach VMdiView::WindowProc, which binds the view part on first contact, drops input the
// notifier is eating, offers the message to the library's virtual operations and leaves the rest
// to CMDIChildWnd. The framework's handle is m_hWnd and the library's is hwnd_; the two are equal
// while the view is bound. VMdiAppView creates no window: bindFrame takes an existing frame and
// MDI client and registers them with the notifier.
VMdiView::VMdiView() = default;

VMdiView::~VMdiView() {
  // The framework owns the child frame's window: the view part lets go.
  if (hwnd_) {
    // WM_NCDESTROY clears hwnd_ first in a normal teardown, so this runs only when the object is
    // deleted while still bound.
    if (notifier) notifier->unsetThis(hwnd_);
    hwnd_ = nullptr;
  }
}

int VMdiView::winType() { return vcl::TypeMdiView; }

bool VMdiView::free() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    // The framework deletes the frame once its window is gone.
    CMDIChildWnd::DestroyWindow();
    return true;
  }
  // No window means no PostNcDestroy to delete the object, as after a failed LoadFrame, so it is
  // deleted directly.
  delete this;
  return true;
}

bool VMdiView::deactivate(VMdiView*) { return true; }
bool VMdiView::activate(VMdiView*) { return true; }

BOOL VMdiView::LoadFrame(UINT nIDResource, DWORD defaultStyle, CWnd* parent, CCreateContext* context) {
  // While the flag is set, PostNcDestroy does not let the framework delete this object, so the
  // members below can still be used when creation fails.
  loadingFrame_ = true;
  const BOOL ok = CMDIChildWnd::LoadFrame(nIDResource, defaultStyle, parent, context);
  loadingFrame_ = false;
  // Usually a no-op, because WindowProc has already bound the view during creation.
  if (ok) bindView();
  return ok;
}

void VMdiView::PostNcDestroy() {
  if (loadingFrame_) return;
  CMDIChildWnd::PostNcDestroy();
}

void VMdiView::bindView() {
  // Safe to repeat: a view already bound to this handle is left as it is.
  if (!m_hWnd || hwnd_ == m_hWnd) return;
  hwnd_ = m_hWnd;
  notifier->setThis(m_hWnd, this);
}

bool VMdiView::isActive() const {
  // The parent of an MDI child is the MDI client, which is the window that knows the active child.
  HWND client = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  return client && reinterpret_cast<HWND>(::SendMessage(client, WM_MDIGETACTIVE, 0, 0)) == m_hWnd;
}

void VMdiView::setTitle(const char* title) {
  if (m_hWnd) ::SetWindowText(m_hWnd, title ? title : "");
}

LRESULT VMdiView::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Kept in a local because the framework clears m_hWnd while it handles the last message.
  const HWND self = m_hWnd;
  if (msg == WM_NCDESTROY) {
    // The library side lets go before the framework's call, since no member may be touched after
    // it.
    if (notifier) notifier->unsetThis(self);
    hwnd_ = nullptr;
    destroyed();
    // The framework may delete this object here.
    return CMDIChildWnd::WindowProc(msg, wp, lp);
  }
  if (self && hwnd_ != self) bindView();
  if (notifier && notifier->isEaten(self, msg)) return 0;
  LRESULT result = 0;
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  switch (msg) {
    case WM_MDIACTIVATE: {
      // The framework goes first, so activate and deactivate run with its own activation work
      // done. The cast gives null when the other child is not a VMdiView.
      result = CMDIChildWnd::WindowProc(msg, wp, lp);
      const HWND losing = reinterpret_cast<HWND>(wp), gaining = reinterpret_cast<HWND>(lp);
      if (gaining == self) activate(dynamic_cast<VMdiView*>(VWindow::of(losing)));
      else if (losing == self) deactivate(dynamic_cast<VMdiView*>(VWindow::of(gaining)));
      return result;
    }
    case WM_CLOSE:
      // A true answer from either one keeps the window open as far as the framework is concerned;
      // close() is asked only when quit() answers false.
      if (quit() || close()) return 0;
      break;
    case WM_SIZE:
      result = CMDIChildWnd::WindowProc(msg, wp, lp);
      if (wp != SIZE_MINIMIZED) resized(LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));
      return result;
    case WM_MOVE:
      result = CMDIChildWnd::WindowProc(msg, wp, lp);
      // The SHORT casts keep the sign: a child at x = -5 arrives as 65531 in the low word and
      // becomes -5 again.
      moved(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp))), static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp))));
      return result;
    case WM_SETFOCUS:
      if (givenFocus()) return 0;
      break;
    case WM_KILLFOCUS:
      clearFocus();
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The DC in paintDc_ is valid only until EndPaint, so it is cleared afterwards. Returning 0
      // keeps the framework from starting a second paint.
      paintDc_ = ::BeginPaint(self, &ps);
      exposed_ = ps.rcPaint;
      prepaint();
      paint();
      postpaint();
      ::EndPaint(self, &ps);
      paintDc_ = nullptr;
      return 0;
    }
    case WM_ERASEBKGND: {
      // An erase can arrive nested inside a paint, so the DC in use is put back afterwards.
      HDC hold = paintDc_;
      paintDc_ = reinterpret_cast<HDC>(wp);
      const bool done = erased();
      paintDc_ = hold;
      if (done) return 1;
      break;
    }
    case WM_LBUTTONDOWN:
      if (mouseDn(x, y)) return 0;
      break;
    case WM_LBUTTONUP:
      if (mouseUp(x, y)) return 0;
      break;
    case WM_LBUTTONDBLCLK:
      if (mouseDbl(x, y)) return 0;
      break;
    case WM_RBUTTONDOWN:
      if (rmouseDn(x, y)) return 0;
      break;
    case WM_RBUTTONUP:
      if (rmouseUp(x, y)) return 0;
      break;
    case WM_MOUSEMOVE:
      // Hover is updated before mouseMv, so enter and exit calls precede the move itself.
      if (notifier) notifier->mouseOver(this, (wp & MK_LBUTTON) != 0);
      if (mouseMv(x, y, (wp & MK_LBUTTON) != 0)) return 0;
      break;
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      // The answer travels in result because some of these messages need one, such as the brush
      // for the WM_CTLCOLOR group.
      if (childNotify(msg, wp, lp, result)) return result;
      break;
    default:
      if (msg >= WM_USER) {
        // Reset so that a handler that sets no answer does not return the one of an earlier
        // message.
        dispatchResult = 0;
        if (winDispatch(msg, wp, lp)) return dispatchResult;
      }
      break;
  }
  return CMDIChildWnd::WindowProc(msg, wp, lp);
}

// ----- VMdiAppView -----------------------------------------------------------------------------

bool VMdiAppView::Client::bindExisting(HWND h) {
  if (!h || !::IsWindow(h)) return false;
  hwnd_ = h;
  notifier->setThis(h, this);
  return true;
}

void VMdiAppView::Client::release() {
  // Gives up the mapping without destroying the window, which belongs to the framework.
  if (!hwnd_) return;
  if (notifier) notifier->unsetThis(hwnd_);
  hwnd_ = nullptr;
}

VMdiAppView::~VMdiAppView() {
  client_.release();
  // Cleared only if it still points here, so that another view's MDI client is not dropped.
  if (notifier && notifier->mdiClient() == &client_) notifier->setMdiClient(nullptr);
  if (hwnd_) {
    if (notifier) {
      notifier->unsetThis(hwnd_);
      if (notifier->current() == this) notifier->setCurrent(nullptr);
    }
    hwnd_ = nullptr;
  }
}

int VMdiAppView::winType() { return vcl::TypeMdiAppView; }

bool VMdiAppView::bindFrame(HWND frame, HWND mdiClient) {
  if (!frame || !::IsWindow(frame)) return false;
  hwnd_ = frame;
  notifier->setThis(frame, this);
  notifier->setAppWindow(frame);
  notifier->setCurrent(this);
  // A missing MDI client does not fail the binding; activeView() then answers null.
  if (client_.bindExisting(mdiClient)) notifier->setMdiClient(&client_);
  return true;
}

VMdiView* VMdiAppView::activeView() const {
  if (!client_.hwnd()) return nullptr;
  const auto active = reinterpret_cast<HWND>(::SendMessage(client_.hwnd(), WM_MDIGETACTIVE, 0, 0));
  return dynamic_cast<VMdiView*>(VWindow::of(active));
}
