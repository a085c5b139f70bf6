// CWnd: the handle maps, creation with the creation hook, the framework's
// window procedure, message-map dispatch, command and notification routing
// with reflection to controls.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "platform/win32/msgbox.h"

namespace {

// The window state of one thread: which object stands for which handle, which procedure lies
// behind ours, and which messages are being handled right now. Creation, dispatch and destruction
// all meet here.
struct WndMaps {
  // Plain pointers, not owned: Attach enters an object and Detach takes it out, with at most one
  // object per handle.
  std::unordered_map<HWND, CWnd*> permanent;
  // Wrappers that FromHandle makes for windows without an object. The map owns them, so they die
  // in DeleteTempMap or when Attach brings a real object for the handle.
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
  // The procedure behind ours for every window we subclassed, so that a
  // window whose object went keeps its own handling.
  std::unordered_map<HWND, WNDPROC> supers;
  // A stack, because a handler can send a message that arrives here before the outer one is
  // finished. Default and ReflectLastMsg read its last entry.
  std::vector<MSG> current;  // messages being handled, innermost last
  // The object waiting for its window, set between AfxHookWindowCreate and the first window that
  // creationHook sees.
  CWnd* pendingCreate = nullptr;
  platform::WindowCreationHook previousHook = nullptr;
  bool hookInstalled = false;
  // With the handles cleared, the wrappers' destructors skip Detach, which would otherwise reach
  // back into these maps while they are being torn down.
  ~WndMaps() {
    for (auto& [h, w] : temporary) w->m_hWnd = nullptr;
  }
};

// One instance per thread, so a handle attached on one thread has no permanent object when looked
// up from another.
WndMaps& maps() {
  thread_local WndMaps m;
  return m;
}

// Binds a window being created to the waiting CWnd, so that the messages of the creation itself,
// WM_CREATE among them, already reach the object. A hook that was there before runs first.
void creationHook(HWND hwnd, const CREATESTRUCT& cs) {
  WndMaps& m = maps();
  if (m.previousHook) m.previousHook(hwnd, cs);
  CWnd* w = m.pendingCreate;
  if (!w) return;
  // Cleared before anything else happens, so that a child window created from a handler of this
  // one does not claim the same object. AfxUnhookWindowCreate also reads the null as "the window
  // came".
  m.pendingCreate = nullptr;
  w->Attach(hwnd);
  const auto old = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC));
  // The class's own procedure is replaced by ours and kept twice: in the object for DefWindowProc,
  // and in supers for messages that arrive once the object is detached. A window already on
  // AfxWndProc has nothing to save.
  if (old != &AfxWndProc) {
    ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
    w->m_pfnSuper = old;
    m.supers[hwnd] = old;
  }
}

// The class names registered with their attributes.
std::map<std::string, std::string>& registeredClasses() {
  // Entries are not erased, and a std::map does not move its nodes, so the c_str() that
  // AfxRegisterWndClass hands out stays valid after later insertions.
  static std::map<std::string, std::string> c;
  return c;
}

// A class that already exists under the name counts as success, and its attributes stay as they
// are; the arguments matter just for the first registration. The procedure is DefWindowProc
// because creationHook puts AfxWndProc in front of it for each CWnd.
bool registerNamed(const char* name, UINT style, HCURSOR cursor, HBRUSH brush, HICON icon) {
  WNDCLASS wc{};
  if (::GetClassInfo(AfxGetInstanceHandle(), name, &wc)) return true;
  wc.style = style;
  wc.lpfnWndProc = &::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor;
  wc.hbrBackground = brush;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  return ::RegisterClass(&wc) != 0;
}

}  // namespace

const char* const AfxWnd = "AfxWnd";
const char* const AfxFrameOrView = "AfxFrameOrView";
const char* const AfxMDIFrame = "AfxMDIFrame";
const char* const AfxControlBar = "AfxControlBar";

void AfxRegisterFrameworkClasses() {
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a nested call returns at once instead of starting over.
  done = true;
  registerNamed(AfxWnd, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
  // A system colour is given as its index plus 1 in place of a brush handle; the 1 keeps colour
  // index 0 apart from a null brush.
  registerNamed(AfxFrameOrView, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)), nullptr);
  registerNamed(AfxMDIFrame, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
  registerNamed(AfxControlBar, CS_DBLCLKS, nullptr, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)),
                nullptr);
  AfxRegisterMDIClientClass();
}

// Builds the class name from the attributes, so equal attributes share one class. Style 0xb with
// null cursor, brush and icon gives "Afx:b:0:0:0", and a second call with the same values finds
// that name in the map and registers nothing.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  char name[96];
  std::snprintf(name, sizeof name, "Afx:%x:%lx:%lx:%lx", classStyle, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(background)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
  auto& reg = registeredClasses();
  auto it = reg.find(name);
  if (it == reg.end()) {
    registerNamed(name, classStyle, cursor, background, icon);
    it = reg.emplace(name, name).first;
  }
  return it->second.c_str();
}

// Names the object that the next window created on this thread will belong to. Call it directly
// before CreateWindowEx, and AfxUnhookWindowCreate directly after. The hook goes in once per
// thread and then stays, doing nothing of its own while no object is pending.
void AfxHookWindowCreate(CWnd* wnd) {
  WndMaps& m = maps();
  if (!m.hookInstalled) {
    m.previousHook = platform::setWindowCreationHook(&creationHook);
    m.hookInstalled = true;
  }
  m.pendingCreate = wnd;
}

// TRUE when a window took the pending object, or none was pending. Otherwise it withdraws the
// object, so that an unrelated later window cannot pick it up.
BOOL AfxUnhookWindowCreate() {
  WndMaps& m = maps();
  if (m.pendingCreate) {
    m.pendingCreate = nullptr;
    return FALSE;  // the window never came
  }
  return TRUE;
}

// Shows the user why a handler failed. A CUserException passes silently, a CException supplies its
// own message, other exceptions give what(), and an empty text is replaced by a general sentence.
void AfxReportHandlerException(const std::exception& e) {
  if (dynamic_cast<const CUserException*>(&e)) return;
  CString text;
  if (const auto* fe = dynamic_cast<const CException*>(&e))
    text = fe->GetErrorMessage();
  else
    text = e.what();
  if (text.IsEmpty()) text = "An unsupported operation was attempted.";
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Runs one message through the object with the message on the current stack, and turns the
// exceptions caught below into a result, so that they do not travel through the window system's
// calls.
LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WndMaps& m = maps();
  // Time and cursor position are not known here and are stored as zero, so handlers cannot rely on
  // those two fields of GetCurrentMessage.
  m.current.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}});
  LRESULT result = 0;
  try {
    result = wnd->WindowProc(message, wParam, lParam);
  } catch (const CUserException&) {
    // Whoever threw it has told the user already.
    result = message == WM_CREATE ? -1 : 0;
  } catch (const std::exception& e) {
    // For WM_CREATE the result becomes -1, which makes the window's creation fail; for other
    // messages it is 0.
    AfxReportHandlerException(e);
    result = message == WM_CREATE ? -1 : 0;
  }
  // From here on wnd must not be touched: handling WM_NCDESTROY ends in PostNcDestroy, where an
  // object may delete itself.
  maps().current.pop_back();
  return result;
}

// The procedure of all windows that have, or once had, a CWnd. With a permanent object the message
// goes to it; without one the window falls back on the procedure saved in supers, and failing that
// on DefWindowProc.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WndMaps& m = maps();
  if (CWnd* w = CWnd::FromHandlePermanent(hwnd)) return AfxCallWndProc(w, hwnd, message, wParam, lParam);
  auto it = m.supers.find(hwnd);
  const WNDPROC super = it != m.supers.end() ? it->second : nullptr;
  // WM_NCDESTROY is the window's last message, so the entry goes now, before the handle value can
  // be reused. The procedure was copied out above and still gets this message.
  if (message == WM_NCDESTROY && it != m.supers.end()) m.supers.erase(it);
  return super ? ::CallWindowProc(super, hwnd, message, wParam, lParam) : ::DefWindowProc(hwnd, message, wParam, lParam);
}

// ----- CWnd --------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Derived destructors have already run, so virtual calls made by messages during this
  // destruction land in CWnd's own versions. Derived classes that need their handlers must destroy
  // the window earlier.
  if (m_pCtrlSite) DestroyWindow();
  // The test on the permanent map keeps a temporary wrapper, which merely borrows its handle, from
  // destroying the window.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The object goes first: its window goes with it.
    ::DestroyWindow(m_hWnd);
  }
  // Normally OnNcDestroy has cleared the handle by now; this covers wrappers and windows that were
  // not destroyed.
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
  if (!h) return nullptr;
  auto& p = maps().permanent;
  auto it = p.find(h);
  return it == p.end() ? nullptr : it->second;
}

// Answers an object for any non-null handle, making a plain CWnd when there is none. Do not keep
// the pointer: DeleteTempMap or a later Attach of the same handle frees it.
CWnd* CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd* w = FromHandlePermanent(h)) return w;
  auto& t = maps().temporary;
  auto it = t.find(h);
  if (it != t.end()) return it->second.get();
  auto w = std::make_unique<CWnd>();
  // The handle is set directly and not through Attach, which would enter the wrapper in the
  // permanent map and route the window's messages to it.
  w->m_hWnd = h;
  CWnd* raw = w.get();
  t.emplace(h, std::move(w));
  return raw;
}

// Frees the wrappers and so invalidates pointers that FromHandle gave out for windows without an
// object. Handles are cleared first, so that the destructors leave maps and windows alone.
void CWnd::DeleteTempMap() {
  auto& t = maps().temporary;
  for (auto& [h, w] : t) w->m_hWnd = nullptr;
  t.clear();
}

// Refuses a null handle, an object that already holds a window, and a handle that another object
// holds. It changes nothing but the maps and m_hWnd; routing the messages is up to creationHook or
// SubclassWindow.
BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd) return FALSE;
  auto& p = maps().permanent;
  if (p.count(h)) return FALSE;
  p[h] = this;
  m_hWnd = h;
  // The temporary wrapper gives way, so that FromHandle and FromHandlePermanent now answer the
  // same object.
  auto& t = maps().temporary;
  auto it = t.find(h);
  if (it != t.end()) {
    it->second->m_hWnd = nullptr;
    t.erase(it);
  }
  return TRUE;
}

// Separates object and window without destroying either, and hands the handle back to the caller.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto& p = maps().permanent;
    auto it = p.find(h);
    // A temporary wrapper can hold the same handle as a real object; the comparison stops it from
    // removing that object's entry.
    if (it != p.end() && it->second == this) p.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// Takes over an existing window. PreSubclassWindow runs when m_hWnd is set but the old procedure
// is still installed, so messages it sends are not yet handled by this object.
BOOL CWnd::SubclassWindow(HWND h) {
  if (!::IsWindow(h) || !Attach(h)) return FALSE;
  PreSubclassWindow();
  const auto old = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(h, GWLP_WNDPROC));
  if (old != &AfxWndProc) {
    ::SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
    m_pfnSuper = old;
    maps().supers[h] = old;
  } else if (!m_pfnSuper) {
    // The window already runs AfxWndProc, for instance because an earlier object was detached from
    // it. The procedure that object had replaced is still in supers and is taken from there.
    auto it = maps().supers.find(h);
    m_pfnSuper = it != maps().supers.end() ? it->second : nullptr;
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND h = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return h ? SubclassWindow(h) : FALSE;
}

// Puts the former procedure back and forgets it in both places before detaching. With no former
// procedure AfxWndProc stays installed and passes messages on to DefWindowProc.
HWND CWnd::UnsubclassWindow() {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  if (m_pfnSuper) {
    ::SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    maps().supers.erase(h);
  }
  m_pfnSuper = nullptr;
  return Detach();
}

// The last chance to change the creation parameters; an override that answers FALSE stops the
// creation. A null class name becomes AfxWnd, which has no background brush.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    AfxRegisterFrameworkClasses();
    cs.lpszClass = AfxWnd;
  }
  return TRUE;
}

// Grows a client rectangle in place to the window rectangle that this window's styles require; the
// menu is not counted.
void CWnd::CalcWindowRect(LPRECT clientRect, UINT) {
  ::AdjustWindowRectEx(clientRect, GetStyle(), FALSE, GetExStyle());
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU idOrMenu, LPVOID param) {
  AfxRegisterFrameworkClasses();
  // Filled by position in the structure's order, in which cy comes before cx and y before x.
  CREATESTRUCT cs{param,  AfxGetInstanceHandle(), idOrMenu, parent,     cy,     cx, y, x, static_cast<LONG>(style),
                  windowName, className,           exStyle};
  // Even a refused creation ends in PostNcDestroy, so that an object which deletes itself there is
  // not left behind. Callers must not count on such an object after FALSE.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  AfxHookWindowCreate(this);
  HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                            cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // If the window came and then failed, for example in WM_CREATE, OnNcDestroy has already called
  // PostNcDestroy; calling it here just for the other case avoids a second call. The object may be
  // gone afterwards, so the result comes from the local handle.
  if (!AfxUnhookWindowCreate()) PostNcDestroy();  // failed before any message
  return h != nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // For a child window the menu parameter carries its control id, hence the cast of id to HMENU.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

// Makes child windows: WS_CHILD is forced on and WS_POPUP off, whatever the style says, and a
// parent is required.
BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  if (!parent) return FALSE;
  return CreateEx(0, className, windowName, (style | WS_CHILD) & ~WS_POPUP, rect, parent, id, context);
}

namespace {
// One pointer for the whole process, unlike the window maps. While it is null, CreateControl fails
// and the property calls do nothing.
const AfxControlContainer*& controlContainer() {
  static const AfxControlContainer* c = nullptr;
  return c;
}
}  // namespace

// Answers the previous container, so that a caller can put it back.
const AfxControlContainer* AfxSetControlContainer(const AfxControlContainer* container) {
  const AfxControlContainer* previous = controlContainer();
  controlContainer() = container;
  return previous;
}

// Hands the creation to the container, with the class id given and the program id null; the
// overload below does the reverse. An object that already has a window is refused.
BOOL CWnd::CreateControl(const GUID& clsid, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                         UINT id) {
  const AfxControlContainer* c = controlContainer();
  return c && !m_hWnd ? c->create(this, &clsid, nullptr, windowName, style, rect, parent, id) : FALSE;
}

BOOL CWnd::CreateControl(LPCTSTR progId, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  const AfxControlContainer* c = controlContainer();
  return c && !m_hWnd && progId ? c->create(this, nullptr, progId, windowName, style, rect, parent, id) : FALSE;
}

// Passes the call with its open argument list to the container. Without a container or a control
// site it returns silently and leaves *ret as it was, so callers should initialise it.
void CWnd::InvokeHelper(int32_t dispid, WORD flags, uint16_t vtRet, void* ret, const BYTE* params, ...) {
  const AfxControlContainer* c = controlContainer();
  if (!c || !m_pCtrlSite) return;
  va_list args;
  va_start(args, params);
  c->invoke(this, dispid, flags, vtRet, ret, params, args);
  va_end(args);
}

void CWnd::GetProperty(int32_t dispid, uint16_t vt, void* value) {
  InvokeHelper(dispid, 2 /* DISPATCH_PROPERTYGET */, vt, value, nullptr);
}

// vt is a plain unsigned because va_start needs a last named parameter that default promotion
// leaves unchanged, which a 16-bit type would not be.
void CWnd::SetProperty(int32_t dispid, unsigned vt, ...) {
  const AfxControlContainer* c = controlContainer();
  if (!c || !m_pCtrlSite) return;
  // A list of one parameter type, ended by a zero byte.
  const BYTE params[2] = {static_cast<BYTE>(vt), 0};
  va_list args;
  va_start(args, vt);
  c->invoke(this, dispid, 4 /* DISPATCH_PROPERTYPUT */, 0, nullptr, params, args);
  va_end(args);
}

// A hosted control is destroyed by its container, other windows by the system. Either way the
// object may have deleted itself before this returns.
BOOL CWnd::DestroyWindow() {
  if (m_pCtrlSite) {
    if (const AfxControlContainer* c = controlContainer()) c->destroy(this);
    return TRUE;
  }
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// Ends the tie between object and window on the window's last message. The order matters: Default
// still needs the handle and the old procedure, supers is erased by m_hWnd, Detach clears that,
// and PostNcDestroy comes last because an override may delete the object.
void CWnd::OnNcDestroy() {
  CWinThread* thread = AfxGetThread();
  // The thread must not keep a pointer to an object that may be gone in a moment.
  if (thread && thread->m_pMainWnd == this) {
    thread->m_pMainWnd = nullptr;
    // The application ends with its main window, once InitInstance is over.
    if (CWinApp* app = AfxGetApp(); app && thread == app && app->IsRunning()) ::PostQuitMessage(0);
  }
  Default();
  maps().supers.erase(m_hWnd);
  Detach();
  PostNcDestroy();
}

// ----- Messages ------------------------------------------------------------------

const MSG* CWnd::GetCurrentMessage() {
  static thread_local MSG none{};
  auto& c = maps().current;
  return c.empty() ? &none : &c.back();
}

// Repeats the message with the parameters it arrived with; values that a handler has changed in
// its own arguments do not count.
LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Reflected messages are the framework's own numbers, unknown to the control's original
  // procedure, so an unhandled one ends here with 0.
  if (message >= WM_REFLECT_BASE && message < WM_REFLECT_BASE + 0x400) return 0;
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

namespace {
// The control that a parent's message is about, for those a control
// handles itself when its parent does not; null for the others.
HWND reflectTarget(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  // The WM_CTLCOLOR messages have consecutive numbers, and lParam is the control's window in all
  // of them.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return reinterpret_cast<HWND>(lParam);
  // lParam is null when the scroll bar belongs to the window itself, which then means no target.
  if (message == WM_HSCROLL || message == WM_VSCROLL) return reinterpret_cast<HWND>(lParam);
  if (!lParam) return nullptr;
  switch (message) {
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // For a menu item hwndItem holds a menu, not a window, so there is nothing to reflect to.
      return d->CtlType == ODT_MENU ? nullptr : d->hwndItem;
    }
    case WM_MEASUREITEM: {
      const auto* m = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      // MEASUREITEMSTRUCT names no window, so the control is looked up by id: from wParam, or from
      // the structure when wParam is 0.
      return m->CtlType == ODT_MENU ? nullptr : ::GetDlgItem(parent, static_cast<int>(wParam ? wParam : m->CtlID));
    }
    case WM_COMPAREITEM:
      return reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem;
    case WM_DELETEITEM:
      return reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem;
    default:
      return nullptr;
  }
}
}  // namespace

// Looks for a handler and answers FALSE when the default procedure should run. Commands and
// notifications take their own routes; other messages go to the message map first and are offered
// to the control concerned when the map has no entry.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (result) *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const auto* n = reinterpret_cast<const NMHDR*>(lParam);
    if (!n || !OnNotify(wParam, lParam, &r)) return FALSE;
    if (result) *result = r;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message);
  if (!e) {
    // A control's own message comes back to it when its parent has no
    // handler of its own.
    HWND control = reflectTarget(m_hWnd, message, wParam, lParam);
    if (control && ReflectLastMsg(control, &r)) {
      if (result) *result = r;
      return TRUE;
    }
    return FALSE;
  }
  AFX_CALL call;
  call.message = message;
  call.wParam = wParam;
  call.lParam = lParam;
  // A handler's wrapper can itself decline; the message then counts as unhandled, and call.result
  // is dropped.
  if (!e->pfn(this, call)) return FALSE;
  if (result) *result = call.result;
  return TRUE;
}

namespace {
// The question a menu or accelerator command asks before it is carried out.
class CTestCmdUI : public CCmdUI {
 public:
  // Of all that an update handler may set, just the enabled state is recorded. It starts as TRUE,
  // so a command without an update handler is let through.
  void Enable(BOOL on) override {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCTSTR) override {}
  BOOL m_bEnabled = TRUE;
};
}  // namespace

// Splits the command and routes it. From a control, wParam 0x03000065 gives id 101 and
// notification code 768; from a menu or accelerator lParam is null and the code is replaced by
// CN_COMMAND.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (!control) {
    // A command from a menu or an accelerator whose update handler disables
    // it is not carried out.
    CTestCmdUI state;
    state.m_nID = id;
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    // TRUE means dealt with: a disabled command is swallowed here and does not go on to the
    // default procedure.
    if (!state.m_bEnabled) return TRUE;
    code = CN_COMMAND;
  } else {
    // The control's own reflected handler goes first, and when it takes the message the parent's
    // handlers do not see it.
    if (ReflectLastMsg(control)) return TRUE;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

// Offers the notification to the sending control, then to the command route under its id. Code and
// message share one int: NM_CLICK, 0xFFFFFFFE, is cut to 0xFFFE and with WM_NOTIFY in the high
// word becomes 0x004EFFFE.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* n = reinterpret_cast<NMHDR*>(lParam);
  if (ReflectLastMsg(n->hwndFrom, result)) return TRUE;
  AFX_NOTIFY notify{result, n};
  return OnCmdMsg(static_cast<UINT>(n->idFrom), static_cast<int>(MAKELONG(static_cast<WORD>(n->code), WM_NOTIFY)),
                  &notify, nullptr);
}

// Offers the message now being handled to a child, taking it from the current stack and not from
// arguments. Call it while handling the parent's message; a child without a permanent object
// answers FALSE.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* c = FromHandlePermanent(child);
  if (!c) return FALSE;
  const MSG* m = GetCurrentMessage();
  return c->OnChildNotify(m->message, m->wParam, m->lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks in the control's own message map under numbers raised by WM_REFLECT_BASE, so that a
// control can tell its own messages from those its children send it.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND: {
      const int code = HIWORD(wParam);
      // The qualified call searches just this object and skips OnCmdMsg overrides that would route
      // further. Id 0 is used because the control is handling its own message.
      if (CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(static_cast<WORD>(code), WM_REFLECT_BASE + WM_COMMAND)),
                               nullptr, nullptr)) {
        if (result) *result = 1;
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      LRESULT dummy = 0;
      // Callers may pass no result, but the handler needs somewhere to write, hence the dummy.
      AFX_NOTIFY notify{result ? result : &dummy, n};
      return CCmdTarget::OnCmdMsg(
          0, static_cast<int>(MAKELONG(static_cast<WORD>(n->code), WM_REFLECT_BASE + WM_NOTIFY)), &notify, nullptr);
    }
    default:
      // A message that is already reflected is not raised a second time.
      if (message >= WM_REFLECT_BASE) return FALSE;
      return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
  }
}

// Lets the control choose its brush by reflection, and asks the default procedure when it does
// not.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
  LRESULT r = 0;
  if (wnd && ReflectLastMsg(wnd->m_hWnd, &r)) return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Walks the children in Z order. With permanentOnly, windows without an object get no message, but
// their own children are still visited when deep is set.
void CWnd::SendMessageToDescendants(UINT m, WPARAM w, LPARAM l, BOOL deep, BOOL permanentOnly) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!permanentOnly) {
      ::SendMessage(c, m, w, l);
    } else if (CWnd* p = FromHandlePermanent(c)) {
      p->SendMessage(m, w, l);
    }
    if (deep && ::GetWindow(c, GW_CHILD)) {
      // Borrows the handle for the recursion, since the child may have no object. It is cleared
      // again so that the destructor finds nothing to detach.
      CWnd tmp;
      tmp.m_hWnd = c;
      tmp.SendMessageToDescendants(m, w, l, deep, permanentOnly);
      tmp.m_hWnd = nullptr;
    }
  }
}

// ----- Relations -------------------------------------------------------------------

namespace {
// One step upward: the parent for a child window, the owner for any other.
HWND parentOrOwner(HWND h) {
  if (::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) return ::GetParent(h);
  return ::GetWindow(h, GW_OWNER);
}
}  // namespace

CWnd* CWnd::GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }

// Climbs through parents and owners alike. For a button in a dialog owned by a main frame it
// passes the dialog and reaches the frame; GetTopLevelOwner, which follows owners alone, stays at
// the button.
CWnd* CWnd::GetTopLevelParent() const {
  if (!m_hWnd) return nullptr;
  HWND h = m_hWnd;
  for (HWND p = parentOrOwner(h); p; p = parentOrOwner(p)) h = p;
  return FromHandle(h);
}

CWnd* CWnd::GetTopLevelOwner() const {
  if (!m_hWnd) return nullptr;
  HWND h = m_hWnd;
  for (HWND p = ::GetWindow(h, GW_OWNER); p; p = ::GetWindow(p, GW_OWNER)) h = p;
  return FromHandle(h);
}

// Climbs to the first window that is not a child, then answers its owner, or that window itself
// when it has none.
CWnd* CWnd::GetParentOwner() const {
  if (!m_hWnd) return nullptr;
  HWND h = m_hWnd;
  while (::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) {
    HWND p = ::GetParent(h);
    if (!p) break;
    h = p;
  }
  HWND owner = ::GetWindow(h, GW_OWNER);
  return FromHandle(owner ? owner : h);
}

// The search starts at the parent, so a frame does not find itself. The wrappers FromHandle makes
// are plain CWnds and do not match.
CFrameWnd* CWnd::GetParentFrame() const {
  if (!m_hWnd) return nullptr;
  for (CWnd* p = GetParent(); p; p = p->GetParent())
    if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(p);
  return nullptr;
}

// Unlike GetParentFrame it counts this window as a candidate, then climbs from frame to frame
// until none lies above.
CFrameWnd* CWnd::GetTopLevelFrame() const {
  if (!m_hWnd) return nullptr;
  CFrameWnd* frame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? const_cast<CFrameWnd*>(static_cast<const CFrameWnd*>(this))
                                                         : GetParentFrame();
  while (frame) {
    CFrameWnd* up = frame->GetParentFrame();
    if (!up) break;
    frame = up;
  }
  return frame;
}

int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }

// ----- State and geometry ------------------------------------------------------------

namespace {
// Removes first and adds second, so a bit named in both ends up set. FALSE means that nothing
// changed: style 5 with 4 removed and 4 added is still 5, and the window is not touched.
BOOL modifyLong(HWND h, int index, DWORD remove, DWORD add, UINT swpFlags) {
  const auto style = static_cast<DWORD>(::GetWindowLong(h, index));
  const DWORD now = (style & ~remove) | add;
  if (now == style) return FALSE;
  ::SetWindowLong(h, index, static_cast<LONG>(now));
  // Some style changes show after a SetWindowPos, for instance with SWP_FRAMECHANGED; the fixed
  // flags keep size, place, order and activation as they are.
  if (swpFlags)
    ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) { return modifyLong(m_hWnd, GWL_STYLE, remove, add, swpFlags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  return modifyLong(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

// Treats the rectangle as two points in a row, left/top and right/bottom, and converts each in
// place. ScreenToClient below relies on the same layout.
void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
}

void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  CRect mine;
  GetWindowRect(&mine);
  CRect area;
  HWND centre = alternateOwner ? alternateOwner->m_hWnd : nullptr;
  const bool child = (GetStyle() & WS_CHILD) != 0;
  if (!centre) centre = child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  // A hidden or minimised window is no useful centre, so the screen is used instead.
  if (centre && ::IsWindowVisible(centre) && !::IsIconic(centre)) {
    ::GetWindowRect(centre, &area);
  } else {
    area.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  }
  // With an area from 100 to 900 and a window 200 wide, left is 100 + (800 - 200) / 2 = 400. A
  // window larger than the area starts outside it.
  CPoint at(area.left + (area.Width() - mine.Width()) / 2, area.top + (area.Height() - mine.Height()) / 2);
  // A child is placed in its parent's client coordinates, while both rectangles above are in
  // screen coordinates.
  if (child) {
    CWnd* parent = GetParent();
    if (parent) parent->ScreenToClient(&at);
  }
  ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowText(CString& text) const {
  const int n = ::GetWindowTextLength(m_hWnd);
  // One byte more than the length for the terminating null; the string is then cut to what was
  // really copied.
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  const int got = ::GetWindowText(m_hWnd, buf.data(), n + 1);
  buf.resize(static_cast<size_t>(got < 0 ? 0 : got));
  text = buf;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

// Answers the length of the text. A missing control empties the string, so 0 can mean either no
// control or no text.
int CWnd::GetDlgItemText(int id, CString& text) const {
  CWnd* item = GetDlgItem(id);
  if (!item) {
    text.Empty();
    return 0;
  }
  item->GetWindowText(text);
  return text.GetLength();
}

// Answers 0 both for the number zero and for failure; translated tells them apart and becomes TRUE
// just before the successful return.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  CString text;
  if (translated) *translated = FALSE;
  if (!GetDlgItem(id)) return 0;
  GetDlgItemText(id, text);
  text.Trim();
  const char* s = text;
  char* end = nullptr;
  // strtoll and strtoull set errno on overflow but do not clear it, so an old ERANGE would be
  // taken for a new one.
  errno = 0;
  const long long v = isSigned ? std::strtoll(s, &end, 10) : static_cast<long long>(std::strtoull(s, &end, 10));
  // The whole trimmed text must be a number: empty text and "12x" both fail.
  if (end == s || *end != '\0' || errno == ERANGE) return 0;
  // strtoull accepts a minus sign and wraps: "-18446744073709551615" yields 1, which is in range,
  // so just the test for '-' refuses it.
  if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > static_cast<long long>(UINT32_MAX) || *s == '-'))
    return 0;
  if (translated) *translated = TRUE;
  // A negative value is returned as its 32-bit pattern, -5 as 0xFFFFFFFB, and the caller casts it
  // back to int.
  return static_cast<UINT>(v);
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  char buf[24];
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  else
    std::snprintf(buf, sizeof buf, "%u", value);
  SetDlgItemText(id, buf);
}

// ----- Painting and other ------------------------------------------------------------------

CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  return dc ? CDC::FromHandle(dc) : nullptr;
}

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  return ::ReleaseDC(m_hWnd, dc->m_hDC);
}

CDC* CWnd::BeginPaint(PAINTSTRUCT* ps) {
  HDC dc = ::BeginPaint(m_hWnd, ps);
  return dc ? CDC::FromHandle(dc) : nullptr;
}

void CWnd::EndPaint(PAINTSTRUCT* ps) { ::EndPaint(m_hWnd, ps); }

// A null menu takes the bar away. The bar is redrawn here, so callers need not do it.
BOOL CWnd::SetMenu(CMenu* menu) {
  if (!::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr)) return FALSE;
  ::DrawMenuBar(m_hWnd);
  return TRUE;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  if (!caption) caption = AfxGetAppName();
  return ::MessageBox(m_hWnd, text, caption, type);
}

// Shares out the client area: the bars with ids from first to last are asked in turn, then the
// leftOver child gets the rectangle that remains.
void CWnd::RepositionBars(UINT first, UINT last, UINT leftOver, UINT flag, LPRECT rectParam, LPCRECT rectClient,
                          BOOL stretch) {
  AFX_SIZEPARENTPARAMS layout{};
  if (rectClient)
    layout.rect = *rectClient;
  else
    GetClientRect(&layout.rect);
  layout.bStretch = stretch;
  HWND leftOverWnd = nullptr;
  // Z order decides who is asked first, and all bars work on the same layout structure, so a bar
  // sees what those before it left.
  for (HWND c = ::GetTopWindow(m_hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    const auto id = static_cast<UINT>(::GetDlgCtrlID(c));
    if (id == leftOver)
      leftOverWnd = c;
    else if (id >= first && id <= last && CWnd::FromHandlePermanent(c))
      ::SendMessage(c, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
  }
  // A query reports the remaining rectangle and leaves the leftOver window where it is.
  if (flag == reposQuery) {
    if (rectParam) *rectParam = layout.rect;
    return;
  }
  CRect rest(layout.rect);
  // Here rectParam holds four margins, not a rectangle: a left of 5 and a right of 5 make the rest
  // 10 narrower.
  if (flag == reposExtra && rectParam) {
    rest.left += rectParam->left;
    rest.top += rectParam->top;
    rest.right -= rectParam->right;
    rest.bottom -= rectParam->bottom;
  }
  if (leftOverWnd) {
    CWnd* w = CWnd::FromHandle(leftOverWnd);
    // The rest is meant as client area, so the window's borders are added around it before it is
    // placed.
    w->CalcWindowRect(&rest);
    ::SetWindowPos(leftOverWnd, nullptr, rest.left, rest.top, rest.Width(), rest.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Refreshes the state of the child controls through their update handlers, first the control's
// own, then the target's.
void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
  CCmdUI state;
  for (HWND c = ::GetTopWindow(m_hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    state.m_pOther = CWnd::FromHandle(c);
    state.m_nID = static_cast<UINT>(::GetDlgCtrlID(c));
    // Controls with these ids are passed over and keep their state.
    if (state.m_nID == 0 || state.m_nID == 0xFFFF) continue;
    // A control's own handlers answer first, then the target's.
    if (CWnd* w = CWnd::FromHandlePermanent(c); w && w->OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
      continue;
    // Disabling for want of a handler is limited to command buttons, so that other controls stay
    // usable without one.
    state.DoUpdate(target, disableIfNoHandler && AfxIsCommandButton(c));
  }
}

// Handles messages until EndModalLoop is called, the window is gone, or the queue reports quit or
// an error. In all but the first case the answer is IDCANCEL. The object must outlive the loop,
// which reads its members afterwards.
int CWnd::RunModalLoop(DWORD) {
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  int code = IDCANCEL;
  while (ContinueModal() && ::IsWindow(m_hWnd)) {
    MSG msg;
    const BOOL got = ::GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!AfxPreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  // A cleared flag proves that EndModalLoop ran and that m_nModalResult belongs to this loop.
  if (!(m_nFlags & WF_CONTINUEMODAL)) code = m_nModalResult;
  m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
  return code;
}

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

// Stores the result and clears the flag; the loop notices when the current message has been
// dispatched, so the rest of the calling handler still runs.
void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  m_nFlags &= ~WF_CONTINUEMODAL;
}

// ----- Window placement ------------------------------------------------------------------

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  if (!wp || !::IsWindow(hwnd)) return FALSE;
  WINDOWPLACEMENT out{};
  out.length = sizeof(WINDOWPLACEMENT);
  out.showCmd = ::IsIconic(hwnd) ? SW_SHOWMINIMIZED : ::IsZoomed(hwnd) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  out.ptMinPosition = POINT{-1, -1};
  out.ptMaxPosition = POINT{-1, -1};
  if (!AfxNormalWindowRect(hwnd, &out.rcNormalPosition)) return FALSE;
  *wp = out;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  if (!wp || !::IsWindow(hwnd)) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  // Restored first, so that the rectangle is applied to the normal window and not to its minimised
  // or maximised form.
  if (::IsIconic(hwnd) || ::IsZoomed(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
  ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  switch (wp->showCmd) {
    case SW_SHOWMAXIMIZED:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_HIDE:
      ::ShowWindow(hwnd, static_cast<int>(wp->showCmd));
      break;
    default:
      // For the remaining commands ShowWindow is called just when the window is visible at this
      // point, so that placing a hidden window with SW_SHOWNORMAL moves it without showing it.
      if (::GetWindowLong(hwnd, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE)) ::ShowWindow(hwnd, static_cast<int>(wp->showCmd));
      break;
  }
  return TRUE;
}
