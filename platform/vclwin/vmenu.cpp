// Menus and accelerators of the class library.
#include "platform/vclwin/vmenu.h"

#include <algorithm>

#include "platform/mfcwin/win32_menu.h"
#include "platform/vclwin/vnotifier.h"

namespace {

// Wraps Win32 menus and accelerator tables in objects that carry call-backs. A menu is built by
// addItem and addMenu or loaded from a resource, and its item objects mirror the text and state of
// the native entries. A chosen command id goes to VMenu::command, which finds the item, in pop-ups
// too, and runs its call-back; VPopupMenu::track does this itself. VAccelerator collects added
// keys and builds the native table only when handle() is next asked for it.
HINSTANCE moduleHolding(UINT type, const platform::res::ResName& name) {
  return platform::res::findResourceHandle(platform::res::ResName(static_cast<int>(type)), name,
                                           platform::res::HandleOwner::ClassLibrary);
}

}  // namespace

// ----- VMenuItem -------------------------------------------------------------------------------

VMenuItem::VMenuItem(const char* text, unsigned command, VObject* client, VMethod method)
    : text_(text), command_(command), select_(client, method) {}

// An item not yet in a menu only records the state; addItem applies it when the entry is appended.
void VMenuItem::enable(bool on) {
  enabled_ = on;
  if (menu_ && menu_->handle()) EnableMenuItem(menu_->handle(), command_, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

void VMenuItem::check(bool on) {
  checked_ = on;
  if (menu_ && menu_->handle()) CheckMenuItem(menu_->handle(), command_, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void VMenuItem::setText(const char* text) {
  text_ = text;
  if (menu_ && menu_->handle()) {
    // ModifyMenu replaces the entry's flags along with its text, so the grayed and checked bits
    // are read first and passed back in.
    const UINT state = GetMenuState(menu_->handle(), command_, MF_BYCOMMAND);
    ModifyMenu(menu_->handle(), command_, MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)), command_,
               text_.gets());
  }
}

bool VMenuItem::selected() {
  // Without a call-back the command goes on to the window.
  if (!enabled_ || !select_) return false;
  select_(this);
  return true;
}

// ----- VMenu ----------------------------------------------------------------------------------------

VMenu::VMenu() : menu_(CreateMenu()) {}

VMenu::VMenu(platform::res::ResName resource) {
  HINSTANCE module = moduleHolding(4, resource);
  const std::string name = resource.text();
  // On failure menu_ stays null, and the operations that add to or attach the menu then answer
  // false.
  menu_ = module ? LoadMenu(module, name.c_str()) : nullptr;
  if (!menu_) {
    error(("no menu " + name).c_str());
    return;
  }
  // Items for the commands of the loaded menu, so that they can take
  // call-backs and states.
  struct Walk {
    // Pop-ups of a loaded menu get no VMenu of their own: the recursion passes the same m, so the
    // items of every level land in the one items_ list.
    static void run(VMenu* m, HMENU h) {
      const int n = GetMenuItemCount(h);
      for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(h, i)) {
          run(m, sub);
          continue;
        }
        const UINT id = GetMenuItemID(h, i);
        // Separators have id 0, and GetMenuItemID answers 0xFFFFFFFF when there is no id; neither
        // can be chosen as a command.
        if (id == 0 || id == 0xFFFFFFFFu) continue;
        // Longer texts are cut to 255 characters plus the terminator.
        char text[256] = {};
        GetMenuString(h, id, text, sizeof text, MF_BYCOMMAND);
        auto* item = new VMenuItem(text, id);
        item->menu_ = m;
        const UINT state = GetMenuState(h, id, MF_BYCOMMAND);
        // Windows has two flags for an entry that cannot be chosen; either one makes the item
        // disabled.
        item->enabled_ = !(state & (MF_GRAYED | MF_DISABLED));
        item->checked_ = (state & MF_CHECKED) != 0;
        m->items_.push_back(item);
      }
    }
  };
  Walk::run(this, menu_);
}

// Frees the items and pop-ups taken over by addItem and addMenu, so callers must not delete those
// themselves or keep pointers to them.
VMenu::~VMenu() {
  for (VMenuItem* i : items_) delete i;
  for (VMenu* p : popups_) {
    // The handle of a pop-up goes with the menu that holds it.
    p->ownsHandle_ = false;
    delete p;
  }
  // window_ is a plain pointer read here, so the attached window object has to outlive the menu.
  if (window_ && notifier) notifier->setMenu(window_->hwnd(), nullptr);
  if (menu_ && ownsHandle_) DestroyMenu(menu_);
}

// Ownership passes only on success. On false the item still belongs to the caller and its menu_ is
// unchanged.
bool VMenu::addItem(VMenuItem* item) {
  if (!item || !menu_) return false;
  if (!AppendMenu(menu_, MF_STRING | (item->enabled_ ? MF_ENABLED : MF_GRAYED) | (item->checked_ ? MF_CHECKED : 0),
                  item->command_, item->text_.gets()))
    return false;
  item->menu_ = this;
  items_.push_back(item);
  return true;
}

VMenuItem* VMenu::addItem(const char* text, unsigned command, VObject* client, VMethod method) {
  auto* item = new VMenuItem(text, command, client, method);
  if (addItem(item)) return item;
  // The caller never saw this item, so it is freed here when the append fails.
  delete item;
  return nullptr;
}

bool VMenu::addSeparator() { return menu_ && AppendMenu(menu_, MF_SEPARATOR, 0, nullptr); }

bool VMenu::addMenu(VMenu* popup, const char* title) {
  if (!popup || !menu_ || !popup->menu_) return false;
  // The native pop-up now belongs to this menu's handle and the object to popups_, so a pop-up may
  // be added to one menu only.
  if (!AppendMenu(menu_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup->menu_), title ? title : "")) return false;
  popups_.push_back(popup);
  return true;
}

int VMenu::count() const { return menu_ ? GetMenuItemCount(menu_) : 0; }

VMenuItem* VMenu::item(unsigned command) const {
  // The menu's own items are searched before its pop-ups, depth first. With duplicate ids the
  // first match wins.
  for (VMenuItem* i : items_)
    if (i->command_ == command) return i;
  for (VMenu* p : popups_)
    if (VMenuItem* i = p->item(command)) return i;
  return nullptr;
}

bool VMenu::enable(unsigned command, bool on) {
  if (VMenuItem* i = item(command)) {
    i->enabled_ = on;
  }
  // EnableMenuItem answers the previous state, or 0xFFFFFFFF when no entry has the id. By command
  // it also searches submenus, so one call on the outer handle is enough.
  return menu_ && EnableMenuItem(menu_, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)) != 0xFFFFFFFFu;
}

bool VMenu::check(unsigned command, bool on) {
  if (VMenuItem* i = item(command)) i->checked_ = on;
  return menu_ && CheckMenuItem(menu_, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)) != 0xFFFFFFFFu;
}

bool VMenu::attachTo(VWindow* window) {
  if (!window || !window->hwnd() || !menu_) return false;
  if (!SetMenu(window->hwnd(), menu_)) return false;
  DrawMenuBar(window->hwnd());
  window_ = window;
  // Registered only after SetMenu succeeded; the destructor takes the entry out again.
  notifier->setMenu(window->hwnd(), this);
  return true;
}

bool VMenu::command(unsigned command) {
  VMenuItem* i = item(command);
  // False when the id is unknown, the item is disabled or it has no call-back, so the caller can
  // pass the command on.
  return i && i->selected();
}

// ----- VPopupMenu ---------------------------------------------------------------------------------

VPopupMenu::VPopupMenu() : VMenu(CreatePopupMenu()) {}

unsigned VPopupMenu::track(VWindow* owner, int x, int y) {
  if (!menu_) return 0;
  HWND h = owner ? owner->hwnd() : nullptr;
  POINT p{x, y};
  // Without an owner window the point is taken as screen coordinates.
  if (h) ClientToScreen(h, &p);
  // TPM_RETURNCMD makes the call answer the chosen id instead of posting WM_COMMAND, which is why
  // the call-back is run below.
  const auto chosen = static_cast<unsigned>(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_LEFTBUTTON, p.x,
                                                           p.y, 0, h, nullptr));
  if (chosen) command(chosen);
  return chosen;
}

// ----- VAccelerator ----------------------------------------------------------------------------------

VAccelerator::VAccelerator(platform::res::ResName resource) {
  HINSTANCE module = moduleHolding(9, resource);
  const std::string name = resource.text();
  table_ = module ? LoadAccelerators(module, name.c_str()) : nullptr;
  if (!table_) error(("no accelerators " + name).c_str());
}

VAccelerator::~VAccelerator() {
  if (table_) DestroyAcceleratorTable(table_);
}

bool VAccelerator::add(unsigned short virtualKey, unsigned char modifiers, unsigned short command) {
  entries_.push_back(Entry{modifiers, virtualKey, command});
  // The native table is left alone until handle() is called, so a run of adds costs one rebuild.
  dirty_ = true;
  return true;
}

HACCEL VAccelerator::handle() {
  // The handle answered is good only until the next rebuild, which destroys it; ask again after
  // add() instead of storing it.
  if (!dirty_) return table_;
  std::vector<ACCEL> all;
  if (table_) {
    // With a null buffer the call answers the number of entries. A loaded table of 3 keys with 2
    // added ones gives a new table of 5.
    const int n = CopyAcceleratorTable(table_, nullptr, 0);
    all.resize(static_cast<size_t>(std::max(0, n)));
    if (n > 0) CopyAcceleratorTable(table_, all.data(), n);
    DestroyAcceleratorTable(table_);
  }
  // Added keys are always virtual keys, and modifier bits other than Shift, Ctrl and Alt are
  // masked off.
  for (const Entry& e : entries_)
    all.push_back(ACCEL{static_cast<BYTE>(FVIRTKEY | (e.modifiers & (FSHIFT | FCONTROL | FALT))), e.key, e.command});
  // The entries now live in the native table; keeping them would add them twice at the next
  // rebuild.
  entries_.clear();
  table_ = all.empty() ? nullptr : CreateAcceleratorTable(all.data(), static_cast<int>(all.size()));
  dirty_ = false;
  return table_;
}

bool VAccelerator::translate(VWindow* window, const MSG* msg) {
  if (!window || !window->hwnd() || !msg) return false;
  HACCEL t = handle();
  return t && TranslateAccelerator(window->hwnd(), t, msg) != 0;
}
