// Window classes: registration, look-up by name or atom, class information
// and the class longs.
#include <cstring>

#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

namespace platform::wincore {

// Finds a class by name or by atom. The table is keyed by the lowercased name, so case doesn't
// matter. The function takes the model lock itself and gives it up on return, and the shared
// pointer keeps the class object alive after that.
std::shared_ptr<WindowClass> findClass(LPCSTR name) {
  std::lock_guard lk(model().m);
  if (!name) return nullptr;
  const auto v = reinterpret_cast<uintptr_t>(name);
  // A value below 0x10000 is an atom in pointer form, as MAKEINTATOM makes it, and must not be
  // read as a string. Atoms are not the table's key, hence the scan.
  if (v < 0x10000) {
    for (auto& [key, c] : model().classes)
      if (c->atom == v) return c;
    return nullptr;
  }
  auto it = model().classes.find(lower(name));
  return it == model().classes.end() ? nullptr : it->second;
}

namespace {

// Both public registration calls end here. The class is built in full before it enters the table,
// and a refused registration uses up no atom.
ATOM registerClass(const WNDCLASSEX& wc) {
  // The test for an atom-sized value has to come before the name is dereferenced: 0xC001 passed as
  // a name is refused here, not read as an address. The 255 limit counts bytes, so a UTF-8 name
  // with multi-byte characters reaches it with fewer characters.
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
  // Zero is also the failure result, so it can't be handed out as an atom. Once the counter stands
  // at zero, every further new name is refused.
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
  // A menu name takes the same two forms as a class name: a small integer is kept as an id, and
  // text is copied.
  if (wc.lpszMenuName) {
    if (reinterpret_cast<uintptr_t>(wc.lpszMenuName) < 0x10000)
      c->menuId = reinterpret_cast<uintptr_t>(wc.lpszMenuName);
    else
      c->menuName = wc.lpszMenuName;
  }
  // The extra bytes start as zero. The checks above have ruled out a negative size, which the cast
  // would turn into a huge one.
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  model().classes[key] = c;
  return c->atom;
}

}  // namespace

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

// The instance is ignored; the name or atom alone picks the class.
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
  // The key is rebuilt from the stored name because className may have been an atom.
  model().classes.erase(lower(c->name));
  return TRUE;
}

// The two strings returned point into the class object and are not copies, so they last no longer
// than it does. When the class is missing and `out` is null too, the missing class is the error
// reported.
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
  // The desktop test comes first, so the desktop window's cls is not touched.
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

// Keeps only the low 32 bits, so on a 64-bit build handles and procedures need GetClassLongPtr.
DWORD GetClassLong(HWND hwnd, int index) { return static_cast<DWORD>(GetClassLongPtr(hwnd, index)); }

// Changes the class itself, which its windows share, and returns the previous value. Zero is
// ambiguous: it can be a failure or an old value that was zero.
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
      // A class must keep a window procedure, so null is refused with ERROR_INVALID_INDEX and the
      // old one stays.
      if (!value) break;
      old = reinterpret_cast<ULONG_PTR>(c.proc);
      c.proc = reinterpret_cast<WNDPROC>(value);
      return old;
    default:
      // Negative indices without a case above can't be set: GCW_ATOM (-32), readable through
      // GetClassLongPtr, ends here with ERROR_INVALID_INDEX.
      if (index < 0) break;
      if (!extraRange(c.extra, index, sizeof(ULONG_PTR))) return 0;
      old = readExtra<ULONG_PTR>(c.extra, index);
      writeExtra<ULONG_PTR>(c.extra, index, static_cast<ULONG_PTR>(value));
      return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}
