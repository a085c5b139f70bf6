// Drag and drop within the program, on the window core's mouse messages.
#include "platform/ole/oledrag.h"

#include <cstring>

#include "platform/win32/windef.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/controls.h"  // WM_CAPTURECHANGED

namespace {

// Runs a drag within the program. Windows are entered in one shared map from window handle to drop
// target, and DoDragDrop pumps messages while a hidden window holds the mouse capture. For each
// mouse message that window looks up the target under the pointer and compares it with the
// previous one to choose between enter, over, leave and drop calls. Targets see the data through a
// COleDataObject that merely points at the source, so the source must outlive it. Cached blocks
// belong to the source; GetGlobalData hands out copies.
std::map<HWND, COleDropTarget*>& targets() {
  static std::map<HWND, COleDropTarget*> t;
  return t;
}

// The registered target of the window or of its nearest ancestor.
COleDropTarget* targetAt(HWND h) {
  for (; h; h = ::GetParent(h)) {
    auto it = targets().find(h);
    if (it != targets().end()) return it->second;
  }
  return nullptr;
}

// Copies by the block's allocated size, so it works without knowing the format. The caller owns
// the result; null means that no memory was available.
HGLOBAL copyBlock(HGLOBAL from) {
  const SIZE_T n = GlobalSize(from);
  HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!to) return nullptr;
  const void* src = GlobalLock(from);
  void* dst = GlobalLock(to);
  if (src && dst) std::memcpy(dst, src, n);
  GlobalUnlock(to);
  GlobalUnlock(from);
  return to;
}

}  // namespace

BOOL COleDataObject::IsDataAvailable(UINT format) const {
  return m_source && m_source->m_data.count(format) != 0;
}

HGLOBAL COleDataObject::GetGlobalData(UINT format) const {
  if (!m_source) return nullptr;
  auto it = m_source->m_data.find(format);
  return it == m_source->m_data.end() ? nullptr : copyBlock(it->second);
}

CString COleDataObject::GetText() const {
  if (!m_source) return CString();
  auto it = m_source->m_data.find(CF_TEXT);
  if (it == m_source->m_data.end()) return CString();
  const SIZE_T n = GlobalSize(it->second);
  const auto* p = static_cast<const char*>(GlobalLock(it->second));
  // The block need not end in a zero: strnlen stops at its size, so a 4-byte block holding "abcd"
  // gives "abcd" and reads no further.
  CString text = p ? CString(std::string(p, strnlen(p, n)).c_str()) : CString();
  GlobalUnlock(it->second);
  return text;
}

COleDataSource::~COleDataSource() { Empty(); }

void COleDataSource::Empty() {
  for (auto& [format, block] : m_data) GlobalFree(block);
  m_data.clear();
}

void COleDataSource::CacheGlobalData(UINT format, HGLOBAL data) {
  auto it = m_data.find(format);
  if (it != m_data.end()) GlobalFree(it->second);
  m_data[format] = data;
}

void COleDataSource::CacheText(LPCTSTR text) {
  // The terminating zero is stored too: "abc" takes 4 bytes, and a null text is cached as an empty
  // string of 1 byte.
  const size_t n = std::strlen(text ? text : "") + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!block) return;
  std::memcpy(GlobalLock(block), text ? text : "", n);
  GlobalUnlock(block);
  CacheGlobalData(CF_TEXT, block);
}

namespace {

// The drag: a hidden window that holds the mouse capture, so that the
// window core's mouse input comes to it whoever dispatches it.
class CDragWindow : public CWnd {
 public:
  CDragWindow(COleDataObject& data, DWORD allowed) : m_data(data), m_allowed(allowed) {}
  ~CDragWindow() override {
    m_ending = true;
    leave();
  }
  bool done = false;
  DROPEFFECT result = DROPEFFECT_NONE;

  void cancel() {
    leave();
    finish(DROPEFFECT_NONE);
  }

  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    // Once the drag is over, late messages go to the base class and can no longer reach a target.
    if (done) return CWnd::WindowProc(m, w, l);
    if (m == WM_MOUSEMOVE || m == WM_LBUTTONUP) {
      track(m, w, l);
      return 0;
    }
    if (m == WM_RBUTTONDOWN || (m == WM_KEYDOWN && w == static_cast<WPARAM>(VK_ESCAPE))) {
      cancel();
      return 0;
    }
    if (m == WM_CAPTURECHANGED) {
      // Without the capture the drag would stop hearing the mouse, so losing it cancels.
      if (!m_ending) cancel();
      return 0;
    }
    return CWnd::WindowProc(m, w, l);
  }

 private:
  void leave() {
    if (m_current) m_current->OnDragLeave(m_current->GetWindow());
    m_current = nullptr;
  }
  void finish(DROPEFFECT effect) {
    result = effect;
    done = true;
    m_ending = true;
    // done and m_ending must be set before this call: releasing the capture can deliver
    // WM_CAPTURECHANGED at once, and WindowProc would take it for a cancel and reset result to
    // DROPEFFECT_NONE.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  }
  void track(UINT m, WPARAM w, LPARAM l) {
    // The coordinates are signed and relative to the hidden window, so a pointer left of or above
    // it gives negative values.
    POINT screen{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    ::ClientToScreen(m_hWnd, &screen);
    COleDropTarget* under = targetAt(::WindowFromPoint(screen));
    // A move without the button is a release the queue did not carry.
    const bool release = m == WM_LBUTTONUP || !(w & MK_LBUTTON);
    const DWORD keys = static_cast<DWORD>(w) | (release ? 0 : MK_LBUTTON);
    CPoint at;
    if (under) {
      POINT p = screen;
      ::ScreenToClient(under->GetWindow()->m_hWnd, &p);
      at = CPoint(p.x, p.y);
    }
    if (under != m_current) {
      // The old target hears its leave before the new one hears its enter. The enter also stands
      // for the first OnDragOver, so a target gets one of the two per message.
      leave();
      m_current = under;
      // The mask drops effects the source does not allow: a target answering COPY (1) to a source
      // that allows only MOVE (2) gives 1 & 2 = 0, and a release then cancels.
      m_effect = m_current ? m_current->OnDragEnter(m_current->GetWindow(), &m_data, keys, at) & m_allowed
                           : DROPEFFECT_NONE;
    } else if (m_current) {
      m_effect = m_current->OnDragOver(m_current->GetWindow(), &m_data, keys, at) & m_allowed;
    }
    if (!release) return;
    if (!m_current || m_effect == DROPEFFECT_NONE) {
      cancel();
      return;
    }
    COleDropTarget* target = m_current;
    // Cleared before OnDrop, so that neither a cancel during that call nor the destructor sends
    // this target an OnDragLeave as well.
    m_current = nullptr;
    finish(target->OnDrop(target->GetWindow(), &m_data, m_effect, at) ? m_effect : DROPEFFECT_NONE);
  }

  COleDataObject& m_data;
  DWORD m_allowed;
  COleDropTarget* m_current = nullptr;
  DROPEFFECT m_effect = DROPEFFECT_NONE;
  bool m_ending = false;
};

}  // namespace

DROPEFFECT COleDataSource::DoDragDrop(DWORD allowed) {
  // Lives on this stack frame: a target may use the pointer during its calls but must not keep it.
  COleDataObject data(this);
  CDragWindow drag(data, allowed);
  if (!drag.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr)) return DROPEFFECT_NONE;
  ::SetCapture(drag.m_hWnd);
  MSG msg;
  while (!drag.done) {
    if (::GetMessage(&msg, nullptr, 0, 0) <= 0) {
      // The program is ending: the quit goes on to the outer loop.
      drag.cancel();
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Keys go to the window with the focus, which need not be the drag window, so Escape is caught
    // here before it is dispatched.
    if (msg.message == WM_KEYDOWN && msg.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
      drag.cancel();
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  const DROPEFFECT result = drag.result;
  drag.DestroyWindow();
  return result;
}

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd) {
  // Checked before Revoke, so a refused call leaves an earlier registration in place. A successful
  // one moves the target to the new window.
  if (!wnd || !wnd->m_hWnd || targets().count(wnd->m_hWnd)) return FALSE;
  Revoke();
  m_pWnd = wnd;
  targets()[wnd->m_hWnd] = this;
  return TRUE;
}

void COleDropTarget::Revoke() {
  // Searches for the target itself, not for m_pWnd's handle, so the entry is found even when the
  // window has since lost its handle.
  for (auto it = targets().begin(); it != targets().end();) {
    if (it->second == this) it = targets().erase(it);
    else ++it;
  }
  m_pWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
