// Menus, their menu bars on the screen, pop-up menus through the modal
// hook, and accelerator tables.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/mfcwin/win32_menu.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window_qt.h"

namespace {

// Keeps Win32-style menus and accelerator tables in memory and shows them with Qt. Handles are
// plain numbers looked up in one locked table, and the menu functions edit the items stored there.
// For the screen, the items are copied under the lock and turned into Qt menus after it is
// released, because building and showing them can send messages back into this code. DrawMenuBar
// only queues a frame, and buildBar does the work when the event loop runs. A choice from the bar
// comes back through platform::chooseMenuItem, one from a tracked pop-up through the modal hook,
// and accelerators send their command directly.
struct Item {
  UINT flags = 0;  // MF_* state and type bits, MF_POPUP for a pop-up
  UINT id = 0;
  // Empty for separators, bitmaps and owner-drawn items.
  std::string text;
  // Set for MF_POPUP items. The holding menu owns it: destroying the menu destroys this one too,
  // while RemoveMenu lets it go.
  HMENU popup = nullptr;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
  UINT defaultItem = 0xFFFFFFFF;
};

struct Menus {
  // Recursive because locked functions call each other: GetSystemMenu holds it while it calls
  // CreatePopupMenu and AppendMenu.
  std::recursive_mutex m;
  // A map keeps its nodes in place, so a Menu pointer outlives the adding of other menus and dies
  // only when its own entry is erased.
  std::map<uintptr_t, Menu> table;
  uintptr_t next = 0x4D00;  // never 0, never reused
  std::map<uintptr_t, std::vector<ACCEL>> accels;
  uintptr_t nextAccel = 0x4100;
  // Filled on demand by GetSystemMenu, one menu for each window that asks.
  std::map<HWND, HMENU> systemMenus;
};

Menus& menus() {
  // Allocated and not deleted, so that calls made while static objects are being destroyed still
  // find it.
  static Menus* m = new Menus;
  return *m;
}

uintptr_t key(HMENU h) { return reinterpret_cast<uintptr_t>(h); }

// The caller must hold the lock for as long as it uses the pointer. An unknown handle, null
// included, gives null and sets the last error.
Menu* menuOf(HMENU h) {
  auto it = menus().table.find(key(h));
  if (it == menus().table.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

HMENU newMenu(bool popup) {
  std::lock_guard lk(menus().m);
  const uintptr_t id = menus().next++;
  menus().table[id].popup = popup;
  return reinterpret_cast<HMENU>(id);
}

// The item that `item` names (a position, or a command searched depth
// first through the pop-ups), with the menu that holds it.
struct Found {
  // Null means that nothing was found, and callers test this field.
  Menu* menu = nullptr;
  size_t index = 0;
  HMENU handle = nullptr;
};

// By position just this menu is looked at: in a menu of three, 2 is found and 3 is not. By
// command, this menu's own items are tried before any pop-up, so a direct item wins over the same
// id deeper down, even if the pop-up stands earlier. The depth limit ends the search if a menu
// contains itself.
Found findItem(HMENU h, UINT item, UINT flags, int depth = 0) {
  Menu* m = menuOf(h);
  if (!m || depth > 16) return {};
  if (flags & MF_BYPOSITION) {
    if (item < m->items.size()) return {m, item, h};
    return {};
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    // Pop-ups and separators are stored with id 0, so they are passed over or a search for command
    // 0 would hit them.
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) return {m, i, h};
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (!(m->items[i].flags & MF_POPUP)) continue;
    Found f = findItem(m->items[i].popup, item, flags, depth + 1);
    if (f.menu) return f;
    m = menuOf(h);  // the table may have grown
    if (!m) return {};
  }
  return {};
}

// makeItem stores just these two groups. A flag such as MF_BYPOSITION, which says how to find an
// item, is thereby dropped and not kept as part of it.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT | MFT_RADIOCHECK;
constexpr UINT kTypeBits = MF_SEPARATOR | MF_POPUP | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP;

// Fails if the pop-up handle is unknown. The output may be half filled by then, so callers throw
// it away on false.
bool makeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text, Item& out) {
  out.flags = flags & (kStateBits | kTypeBits);
  // With a bitmap or owner-drawn item the text pointer need not point to a string, so it is not
  // read.
  out.text = (flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) || !text ? "" : text;
  if (flags & MF_POPUP) {
    out.popup = reinterpret_cast<HMENU>(idOrPopup);
    if (!menuOf(out.popup)) return false;
    out.id = 0;
  } else {
    out.id = static_cast<UINT>(idOrPopup);
  }
  if (flags & MF_SEPARATOR) out.id = 0;
  return true;
}

// The handles of the pop-ups are collected before the erase, which frees the items. Erasing before
// going deeper also ends a cycle: a second visit finds no entry.
void destroyTree(HMENU h, int depth = 0) {
  Menu* m = menuOf(h);
  if (!m || depth > 16) return;
  std::vector<HMENU> subs;
  for (const Item& it : m->items)
    if (it.popup) subs.push_back(it.popup);
  menus().table.erase(key(h));
  for (HMENU s : subs) destroyTree(s, depth + 1);
}

void addItems(HMENU menu, const std::vector<platform::res::MenuItem>& items) {
  for (const auto& it : items) {
    if (it.isPopup()) {
      HMENU sub = CreatePopupMenu();
      // The pop-up is filled before it is appended. Since AppendMenu stores a handle and not a
      // copy, items added later would show up as well.
      addItems(sub, it.items);
      AppendMenu(menu, MF_POPUP | (it.flags & (MF_GRAYED | MF_DISABLED)), reinterpret_cast<UINT_PTR>(sub),
                 it.text.c_str());
    } else if (it.isSeparator()) {
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenu(menu, it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HELP | MF_MENUBREAK | MF_MENUBARBREAK),
                 it.id, it.text.c_str());
    }
  }
}

// ----- The menu bar on the screen --------------------------------------------

std::map<HWND, QPointer<QMenuBar>>& bars() {
  // QPointer turns null by itself when Qt deletes the bar along with its frame, and buildBar then
  // makes a new one.
  static std::map<HWND, QPointer<QMenuBar>> b;
  return b;
}

// Lets buildBar compare whole item lists. Any difference in flags, id, pop-up or text counts as a
// change.
bool operator==(const Item& a, const Item& b) {
  return a.flags == b.flags && a.id == b.id && a.popup == b.popup && a.text == b.text;
}

// What a frame's bar was last built from: its menu and top-level items. A
// pop-up's own items are filled again whenever it opens.
struct BuiltBar {
  HMENU menu = nullptr;
  std::vector<Item> items;
};
std::map<HWND, BuiltBar>& builtBars() {
  static std::map<HWND, BuiltBar> b;
  return b;
}

void fillQtMenu(QMenu* qm, HWND owner, HMENU h);

QString qtText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

void refillOnShow(QMenu* qm, HWND owner, HMENU h, int position, bool initMenu, HMENU bar) {
  // The pop-up is also the connection's context object, so the handler disappears with it.
  QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, owner, h, position, initMenu, bar] {
    if (!IsWindow(owner)) return;
    // WM_INITMENU goes out for pop-ups that hang directly on the bar. Nested ones get just
    // WM_INITMENUPOPUP.
    if (initMenu) SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), MAKELPARAM(position, 0));
    // Refilled after the messages, because the owner answers them by graying, checking or adding
    // items, and those changes must be on the screen when the pop-up opens.
    fillQtMenu(qm, owner, h);
  });
}

void fillQtMenu(QMenu* qm, HWND owner, HMENU h) {
  qm->clear();
  std::vector<Item> items;
  {
    // The lock covers just the copy. Holding it while Qt objects are built would block other
    // threads for longer than needed.
    std::lock_guard lk(menus().m);
    if (Menu* m = menuOf(h)) items = m->items;
  }
  int position = 0;
  for (const Item& it : items) {
    if (it.flags & MF_SEPARATOR) {
      qm->addSeparator();
    } else if (it.flags & MF_POPUP) {
      QMenu* sub = qm->addMenu(qtText(it.text));
      sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      // The position sent later to the owner counts separators too: after Open and a separator, a
      // Recent pop-up is number 2, just as GetSubMenu counts.
      refillOnShow(sub, owner, it.popup, position, false, nullptr);
      fillQtMenu(sub, owner, it.popup);
    } else {
      QAction* a = qm->addAction(qtText(it.text));
      a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      // Checkable only while checked. Qt's own toggling on a click does not reach the stored item,
      // and the next refill restores the mark from MF_CHECKED.
      a->setCheckable((it.flags & MF_CHECKED) != 0);
      a->setChecked((it.flags & MF_CHECKED) != 0);
      const UINT id = it.id;
      // Passes the menu that holds the item, so that chooseMenuItem can test its current state at
      // the time of the click.
      QObject::connect(a, &QAction::triggered, a, [owner, id, h] { platform::chooseMenuItem(owner, h, id); });
    }
    ++position;
  }
}

// A pop-up menu on the screen: the user's choice, 0 for none.
void fillChoiceMenu(QMenu* qm, HMENU h, int depth) {
  std::vector<Item> items;
  {
    std::lock_guard lk(menus().m);
    if (Menu* m = menuOf(h)) items = m->items;
  }
  for (const Item& it : items) {
    if (it.flags & MF_SEPARATOR) {
      qm->addSeparator();
    } else if (it.flags & MF_POPUP) {
      QMenu* sub = qm->addMenu(qtText(it.text));
      sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      // Stops at the depth limit, so a menu that contains itself cannot recurse without end.
      if (depth < 16) fillChoiceMenu(sub, it.popup, depth + 1);
    } else {
      QAction* a = qm->addAction(qtText(it.text));
      a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      a->setCheckable((it.flags & MF_CHECKED) != 0);
      a->setChecked((it.flags & MF_CHECKED) != 0);
      // No handler is connected here: the id rides on the action, and popupOnScreen reads it from
      // the action that exec returns.
      a->setData(static_cast<uint>(it.id));
    }
  }
}

// Reads the screen position from the "x,y" text that TrackPopupMenu writes, so "120,45" opens at
// 120, 45. If it cannot be parsed, the position stays 0, 0. Closing the menu without a choice
// gives a null action and so 0.
INT_PTR popupOnScreen(const platform::ModalRequest& r) {
  auto h = static_cast<HMENU>(r.object);
  if (!IsMenu(h)) return 0;
  int x = 0, y = 0;
  std::sscanf(r.text.c_str(), "%d,%d", &x, &y);
  QMenu menu;
  fillChoiceMenu(&menu, h, 0);
  QAction* chosen = menu.exec(QPoint(x, y));
  return chosen ? static_cast<INT_PTR>(chosen->data().toUInt()) : 0;
}

// Registered while static objects are initialized, so no start-up call is needed before runModal
// can reach popupOnScreen.
const bool popupHandlerInstalled = [] {
  platform::setModalKindHandler(platform::ModalKind::PopupMenu, &popupOnScreen);
  return true;
}();

}  // namespace

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }

// Destroys the attached pop-ups as well. An item elsewhere that still names this handle keeps the
// number, and a later lookup of it simply fails, because numbers are not handed out twice.
BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lk(menus().m);
  if (!menuOf(menu)) return FALSE;
  destroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lk(menus().m);
  return menus().table.count(key(menu)) ? TRUE : FALSE;
}

// The item is built and checked before the menu is touched, so a failure leaves the menu
// unchanged.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  std::lock_guard lk(menus().m);
  Item item;
  if (!makeItem(flags, idOrPopup, text, item)) return FALSE;
  Menu* m = menuOf(menu);
  if (!m) return FALSE;
  m->items.push_back(item);
  return TRUE;
}

// Without MF_BYPOSITION the position is a command id, and the new item goes in front of that
// command, in whichever nested pop-up holds it. With it, position 1 in a menu A, B gives A, new,
// B.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  std::lock_guard lk(menus().m);
  Item item;
  if (!makeItem(flags, idOrPopup, text, item)) return FALSE;
  if (!(flags & MF_BYPOSITION)) {
    Found f = findItem(menu, position, flags);
    if (!f.menu) return FALSE;
    f.menu->items.insert(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index), item);
    return TRUE;
  }
  Menu* m = menuOf(menu);
  if (!m) return FALSE;
  const size_t at = position >= m->items.size() ? m->items.size() : position;  // -1: at the end
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, position, flags);
  if (!f.menu) return FALSE;
  Item item;
  if (!makeItem(flags, idOrPopup, text, item)) return FALSE;
  // The item is looked up again before each use, so that no pointer from an earlier search is
  // relied on after other menu calls.
  f = findItem(menu, position, flags);
  if (!f.menu) return FALSE;
  Item& old = f.menu->items[f.index];
  // The replaced pop-up is destroyed unless the new item carries the same handle. The reference
  // must not be used after this, as the destroyed tree may include the menu it points into.
  if (old.popup && old.popup != item.popup) destroyTree(old.popup);
  f = findItem(menu, position, flags);
  if (!f.menu) return FALSE;
  f.menu->items[f.index] = item;
  return TRUE;
}

// Unlike DeleteMenu, this only detaches a pop-up. Its handle stays valid, and the caller becomes
// responsible for destroying it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, position, flags);
  if (!f.menu) return FALSE;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, position, flags);
  if (!f.menu) return FALSE;
  // The handle is read before the erase, since the item that holds it is gone afterwards.
  HMENU sub = f.menu->items[f.index].popup;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  if (sub) destroyTree(sub);
  return TRUE;
}

// Returns the earlier gray and disabled bits, or 0xFFFFFFFF if the item is missing. Flags with
// neither bit enable the item. A pop-up can be reached by position only, because findItem skips
// pop-ups in a search by command.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, item, flags);
  if (!f.menu) return 0xFFFFFFFF;
  Item& it = f.menu->items[f.index];
  const UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, item, flags);
  if (!f.menu) return 0xFFFFFFFF;
  Item& it = f.menu->items[f.index];
  const DWORD old = it.flags & MF_CHECKED;
  // The radio bit is cleared along with the check, so an item once marked by CheckMenuRadioItem
  // gets an ordinary check mark.
  it.flags = (it.flags & ~(MF_CHECKED | MFT_RADIOCHECK)) | (flags & MF_CHECKED);
  return old;
}

// Works in the one menu that holds the checked item. With first 10, last 12 and check 11, items 10
// and 12 lose their marks and 11 gets the radio mark. If check lies outside the range, the range
// is cleared and nothing is marked.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, check, flags);
  if (!f.menu) return FALSE;
  Menu* m = f.menu;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    const UINT k = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.id;
    if (k < first || k > last || (it.flags & (MF_POPUP | MF_SEPARATOR))) continue;
    it.flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
    if (i == f.index) it.flags |= MF_CHECKED | MFT_RADIOCHECK;
  }
  return TRUE;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, item, flags);
  if (!f.menu) return 0xFFFFFFFF;
  const Item& it = f.menu->items[f.index];
  UINT state = it.flags;
  // For a pop-up the second byte carries the number of its items: MF_POPUP (0x10) with three items
  // gives 0x0310. Callers should therefore not read the higher state bits of a pop-up from this
  // value.
  if (it.popup)
    if (Menu* sub = menuOf(it.popup)) state = (state & 0xFF) | (static_cast<UINT>(sub->items.size()) << 8);
  return state;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lk(menus().m);
  Menu* m = menuOf(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lk(menus().m);
  Menu* m = menuOf(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFF;
  const Item& it = m->items[static_cast<size_t>(position)];
  // A pop-up has no command, so it answers like a bad position, while a separator gives 0.
  return it.popup ? 0xFFFFFFFF : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lk(menus().m);
  Menu* m = menuOf(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].popup;
}

// Without a buffer the result is the full length. Otherwise one byte is kept for the terminator
// and not counted: "Close" with max 4 gives "Clo" and returns 3.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags) {
  std::lock_guard lk(menus().m);
  Found f = findItem(menu, item, flags);
  if (!f.menu) return 0;
  const std::string& t = f.menu->items[f.index].text;
  if (!buffer || max <= 0) return static_cast<int>(t.size());
  const size_t n = std::min(t.size(), static_cast<size_t>(max - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  std::lock_guard lk(menus().m);
  Menu* m = menuOf(menu);
  if (!m) return FALSE;
  // The old default is cleared before the new one is searched for, so a failed search leaves this
  // menu without a default. The item 0xFFFFFFFF asks for just that and succeeds.
  for (Item& it : m->items) it.flags &= ~MF_DEFAULT;
  if (item == 0xFFFFFFFF) return TRUE;
  Found f = findItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!f.menu) return FALSE;
  f.menu->items[f.index].flags |= MF_DEFAULT;
  return TRUE;
}

// The new menu belongs to the caller, who destroys it together with its pop-ups.
HMENU LoadMenuFromTemplate(const platform::res::MenuTemplate& tmpl) {
  HMENU menu = CreateMenu();
  addItems(menu, tmpl.items);
  return menu;
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  auto tmpl = platform::res::loadMenuTemplate(instance ? instance : platform::res::mainModule(), name);
  if (!tmpl) {
    SetLastError(platform::res::kErrorResourceNameNotFound);
    return nullptr;
  }
  return LoadMenuFromTemplate(*tmpl);
}

namespace {

// Frames whose bar is to be built when the event loop next runs.
std::vector<HWND>& pendingBars() {
  static std::vector<HWND> pending;
  return pending;
}

void buildBar(HWND hwnd) {
  // Reads the frame's menu now and not when the redraw was asked for, so several menu changes in
  // one command end in a single build from the last one.
  HMENU bar = GetMenu(hwnd);
  QWidget* frame = platform::frameWidget(hwnd);
  if (!frame) return;
  auto& b = bars()[hwnd];
  if (!bar) {
    if (b) {
      // The bar is taken off the frame first and deleted later by the event loop, so one still
      // handling an event is not destroyed under it.
      platform::setMenuBarWidget(hwnd, nullptr);
      b->deleteLater();
    }
    bars().erase(hwnd);
    builtBars().erase(hwnd);
    return;
  }
  std::vector<Item> items;
  {
    std::lock_guard lk(menus().m);
    if (Menu* m = menuOf(bar)) items = m->items;
  }
  // Redrawn unchanged (a frame does so for every child it activates or
  // lists): the bar on the screen already shows it.
  BuiltBar& built = builtBars()[hwnd];
  // The test of b matters: if Qt has deleted the widget, the record may still match, but the bar
  // has to be built again.
  if (b && built.menu == bar && built.items == items) return;
  built.menu = bar;
  built.items = items;
  if (!b) b = new QMenuBar(frame);
  b->clear();
  int position = 0;
  for (const Item& it : items) {
    if (it.flags & MF_POPUP) {
      QMenu* qm = b->addMenu(qtText(it.text));
      qm->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      // Top-level pop-ups pass true, so the owner gets WM_INITMENU for the whole bar before
      // WM_INITMENUPOPUP.
      refillOnShow(qm, hwnd, it.popup, position, true, bar);
      fillQtMenu(qm, hwnd, it.popup);
    } else if (!(it.flags & MF_SEPARATOR)) {
      QAction* a = b->addAction(qtText(it.text));
      a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      const UINT id = it.id;
      QObject::connect(a, &QAction::triggered, a, [hwnd, id, bar] { platform::chooseMenuItem(hwnd, bar, id); });
    }
    // Separators are not drawn in the bar but are counted, so the positions still agree with the
    // stored menu.
    ++position;
  }
  platform::setMenuBarWidget(hwnd, b);
}

void buildPendingBars() {
  // The list is emptied before the building starts. A DrawMenuBar call made meanwhile then finds
  // it empty and queues a new run, instead of changing the vector being walked.
  const std::vector<HWND> frames = std::exchange(pendingBars(), {});
  for (HWND h : frames)
    if (IsWindow(h)) buildBar(h);
}

}  // namespace

// A frame redraws its bar for every child it makes, activates or lists,
// often several times in one command: the bar is built once, when the
// event loop next runs.
BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // Without a GUI application there is no bar to draw, and the call counts as done.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return TRUE;
  auto& pending = pendingBars();
  if (std::find(pending.begin(), pending.end(), hwnd) != pending.end()) return TRUE;
  pending.push_back(hwnd);
  // Just the first waiting frame posts the call. Three redraws of frame A and one of B leave A and
  // B in the list and a single queued build.
  if (pending.size() == 1) QMetaObject::invokeMethod(qApp, [] { buildPendingBars(); }, Qt::QueuedConnection);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  (void)popupHandlerInstalled;
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Sent before the request is made, so the owner's changes to the items are in the table when the
  // pop-up is filled from it.
  if (!(flags & TPM_NONOTIFY) && IsWindow(owner)) {
    SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  platform::ModalRequest r;
  r.kind = platform::ModalKind::PopupMenu;
  r.owner = owner;
  r.object = menu;
  r.text = std::to_string(x) + "," + std::to_string(y);
  const auto chosen = static_cast<UINT>(platform::runModal(r));
  if (chosen) {
    // The state is read after the modal call, as the menu may have changed while it was open.
    const UINT state = GetMenuState(menu, chosen, MF_BYCOMMAND);
    // A command that the menu does not hold, or holds disabled, was not chosen.
    if (state == 0xFFFFFFFF || (state & (MF_GRAYED | MF_DISABLED))) return FALSE;
  }
  // With TPM_RETURNCMD the result is the command itself, 0 for none, and nothing is posted.
  // Otherwise the command is posted, so the owner handles it after this function has returned.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (!chosen) return FALSE;
  if (IsWindow(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard lk(menus().m);
  auto& slot = menus().systemMenus[hwnd];
  // Also drops a handle whose menu was destroyed elsewhere, so the window gets a new one. A revert
  // returns null, and the standard menu is built again by the next call without it.
  if (slot && (revert || !menuOf(slot))) {
    if (menuOf(slot)) destroyTree(slot);
    slot = nullptr;
  }
  if (revert) return nullptr;
  if (!slot) {
    // The standard commands, as a window's menu starts out.
    slot = CreatePopupMenu();
    AppendMenu(slot, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(slot, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(slot, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(slot, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(slot, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(slot, MF_SEPARATOR, 0, nullptr);
    AppendMenu(slot, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  }
  return slot;
}

// ----- Accelerators ------------------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lk(menus().m);
  const uintptr_t id = menus().nextAccel++;
  // The entries are copied, so the caller may free its array at once.
  menus().accels[id].assign(entries, entries + count);
  return reinterpret_cast<HACCEL>(id);
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  auto table = platform::res::loadAccelerators(instance ? instance : platform::res::mainModule(), name);
  if (!table || table->empty()) {
    SetLastError(platform::res::kErrorResourceNameNotFound);
    return nullptr;
  }
  std::vector<ACCEL> entries;
  // The resource entries are converted one by one into the ACCEL layout, with the flags narrowed
  // to a byte.
  for (const auto& a : *table) entries.push_back(ACCEL{static_cast<BYTE>(a.flags), a.key, a.command});
  return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard lk(menus().m);
  return menus().accels.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

// A null array asks for the number of entries, so a caller can size its buffer and call again.
// Otherwise at most count entries are copied.
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count) {
  std::lock_guard lk(menus().m);
  auto it = menus().accels.find(reinterpret_cast<uintptr_t>(table));
  if (it == menus().accels.end()) return 0;
  const int n = static_cast<int>(it->second.size());
  if (!entries) return n;
  const int copied = std::min(n, count);
  for (int i = 0; i < copied; ++i) entries[i] = it->second[static_cast<size_t>(i)];
  return copied;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  if (!msg || !IsWindow(hwnd)) return 0;
  const UINT m = msg->message;
  const bool keyDown = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  const bool character = m == WM_CHAR || m == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  std::vector<ACCEL> entries;
  {
    std::lock_guard lk(menus().m);
    auto it = menus().accels.find(reinterpret_cast<uintptr_t>(table));
    if (it == menus().accels.end()) return 0;
    // A copy, so the lock is not held while SendMessage runs the command, and a handler may even
    // destroy the table.
    entries = it->second;
  }
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  // The system messages themselves imply Alt, so the key state is consulted just for the others.
  const bool alt = m == WM_SYSKEYDOWN || m == WM_SYSCHAR || (GetKeyState(VK_MENU) & 0x8000) != 0;
  for (const ACCEL& a : entries) {
    bool match = false;
    // A virtual key matches on key down with exactly the listed modifiers: Ctrl+S does not fire on
    // Ctrl+Shift+S. A character entry matches on the character message and compares Alt alone, as
    // Shift and Ctrl are already part of the character.
    if (a.fVirt & FVIRTKEY) {
      match = keyDown && a.key == static_cast<WORD>(msg->wParam) && ((a.fVirt & FSHIFT) != 0) == shift &&
              ((a.fVirt & FCONTROL) != 0) == control && ((a.fVirt & FALT) != 0) == alt;
    } else {
      match = character && a.key == static_cast<WORD>(msg->wParam) && ((a.fVirt & FALT) != 0) == alt;
    }
    if (!match) continue;
    if (keyDown) {
      // The character of the same press (queued with the same lParam) is
      // part of the accelerator, not typing.
      MSG next;
      // Peeked without removing first, so a character from another key press stays in the queue.
      // Left in place, the matching one would be typed into the control that has the focus.
      for (UINT c : {WM_CHAR, WM_SYSCHAR})
        if (PeekMessage(&next, msg->hwnd, c, c, PM_NOREMOVE) && next.lParam == msg->lParam)
          PeekMessage(&next, msg->hwnd, c, c, PM_REMOVE);
    }
    // The 1 in the high word marks an accelerator, where a menu sends 0. The command runs before
    // this returns, and 1 is returned whatever the handler answers, so the key goes no further.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

namespace platform {

// Does the owner's part of opening a pop-up without showing it. The pop-up is fetched after
// WM_INITMENU, since the handler may have rearranged the bar.
HMENU openMenuPopup(HWND owner, int position) {
  HMENU bar = GetMenu(owner);
  if (!bar) return nullptr;
  SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  HMENU sub = GetSubMenu(bar, position);
  if (sub) SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(position, 0));
  return sub;
}

BOOL chooseMenuItem(HWND owner, HMENU menu, UINT command) {
  const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
  // A missing or disabled command is refused before any message goes out, so the owner does not
  // see a selection that cannot be carried out.
  if (state == 0xFFFFFFFF || (state & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR))) return FALSE;
  if (!IsWindow(owner)) return FALSE;
  SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<int>(command), static_cast<int>(state & 0xFFFF)),
              reinterpret_cast<LPARAM>(menu));
  // The flags 0xFFFF with a null menu tell the owner that the menu has closed, so it can clear the
  // hint shown for the item. The command is posted after that and runs once the caller has
  // finished.
  SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  return PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(command), 0), 0);
}

}  // namespace platform
