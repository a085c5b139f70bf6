// CMenu and small helpers of the framework's own files.
#include <strings.h>

#include <memory>
#include <unordered_map>

#include "platform/mfcwin/afxwin.h"

namespace {
// Ties menu handles to CMenu objects through two maps kept per thread. Attach enters an owning
// wrapper in the permanent map; FromHandle looks there first and otherwise hands out a temporary
// wrapper that lasts until DeleteTempMap, an Attach of the same handle, or the thread's end.
// Because the CMenu destructor destroys the menu it holds, a temporary wrapper must have its
// handle cleared before it is deleted.
struct MenuMaps {
  std::unordered_map<HMENU, CMenu*> permanent;
  std::unordered_map<HMENU, std::unique_ptr<CMenu>> temporary;
  // The wrappers never own the menus they wrap.
  ~MenuMaps() {
    for (auto& [h, m] : temporary) m->m_hMenu = nullptr;
  }
};
MenuMaps& menuMaps() {
  thread_local MenuMaps m;
  return m;
}
}  // namespace

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandlePermanent(HMENU h) {
  auto& p = menuMaps().permanent;
  auto it = p.find(h);
  return it == p.end() ? nullptr : it->second;
}

CMenu* CMenu::FromHandle(HMENU h) {
  if (!h) return nullptr;
  if (CMenu* m = FromHandlePermanent(h)) return m;
  auto& t = menuMaps().temporary;
  auto it = t.find(h);
  if (it != t.end()) return it->second.get();
  auto m = std::make_unique<CMenu>();
  m->m_hMenu = h;
  CMenu* raw = m.get();
  t.emplace(h, std::move(m));
  return raw;
}

void CMenu::DeleteTempMap() {
  auto& t = menuMaps().temporary;
  for (auto& [h, m] : t) m->m_hMenu = nullptr;
  t.clear();
}

BOOL CMenu::Attach(HMENU h) {
  // A wrapper that already holds a menu refuses another, so the first handle is not lost.
  if (!h || m_hMenu) return FALSE;
  m_hMenu = h;
  menuMaps().permanent[h] = this;
  auto& t = menuMaps().temporary;
  if (auto it = t.find(h); it != t.end()) {
    // The temporary wrapper gives way to the permanent one, so pointers that FromHandle returned
    // earlier for this handle end here.
    it->second->m_hMenu = nullptr;
    t.erase(it);
  }
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) {
    auto& p = menuMaps().permanent;
    // The entry is removed only if it names this object; another wrapper registered for the same
    // handle keeps its place.
    if (auto it = p.find(h); it != p.end() && it->second == this) p.erase(it);
  }
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }

BOOL CMenu::LoadMenu(LPCTSTR name) {
  HINSTANCE module = AfxFindResourceHandle(name, RT_MENU);
  return Attach(::LoadMenu(module, name));
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaching first takes the handle out of the map before the system can reuse its value.
  HMENU h = Detach();
  return ::DestroyMenu(h);
}

CMenu* CMenu::GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
  // The first call only measures. For "Open" it gives 4, the buffer gets 5 bytes for the
  // terminator, and the resize drops it again.
  const int n = ::GetMenuString(m_hMenu, id, nullptr, 0, flags);
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  const int got = ::GetMenuString(m_hMenu, id, buf.data(), n + 1, flags);
  buf.resize(static_cast<size_t>(got));
  text = buf;
  return got;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}

CString AfxMenuItemText(HMENU menu, UINT position) {
  CString text;
  CMenu tmp;
  // The handle is lent without Attach, which leaves the maps alone. It must be cleared again
  // before tmp goes out of scope, or the caller's menu would be destroyed.
  tmp.m_hMenu = menu;
  tmp.GetMenuString(position, text, MF_BYPOSITION);
  tmp.m_hMenu = nullptr;
  return text;
}

void AfxSetControlCheck(HWND control, int check) {
  constexpr UINT kSetCheck = 0x00F1;  // BM_SETCHECK of the button class
  ::SendMessage(control, kSetCheck, static_cast<WPARAM>(check), 0);
}

BOOL AfxIsCommandButton(HWND control) {
  char cls[32] = {};
  ::GetClassName(control, cls, sizeof cls);
  if (::strcasecmp(cls, "Button") != 0) return FALSE;
  // BS_PUSHBUTTON (0) and BS_DEFPUSHBUTTON (1) carry commands.
  const DWORD type = static_cast<DWORD>(::GetWindowLong(control, GWL_STYLE)) & 0x0F;
  // The low four style bits hold the button's type; a check box (2) or group box (7) therefore
  // fails.
  return type == 0 || type == 1;
}
