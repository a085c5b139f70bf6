#pragma once
// Menus of the class library on the Win32 menus (platform/mfcwin's
// win32_menu.h): items with an (object, method) call-back, menus and
// pop-ups, a window's menu bar, the pop-up menu that the user answers
// through the modal hook (kind PopupMenu, object: the HMENU), and
// accelerator tables.
#include <vector>

#include "platform/vcl/vstring.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/resource.h"

VCL_SLOT(VMenuItem);
VCL_SLOT(VMenu);
VCL_SLOT(VPopupMenu);
VCL_SLOT(VAccelerator);

class VMenu;

class VMenuItem : public VObject {
  VCL_CLASS(VMenuItem)

 public:
  VMenuItem() = default;
  // A command: its text ("&Open...\tCtrl+O"), id and call-back (called
  // with the item).
  VMenuItem(const char* text, unsigned command, VObject* client = nullptr, VMethod method = nullptr);

  const VString& text() const { return text_; }
  unsigned command() const { return command_; }
  void uponSelect(VObject* client, VMethod method) { select_ = VCallback(client, method); }
  // State, also on the menu that holds it.
  void enable(bool on = true);
  void check(bool on = true);
  bool isEnabled() const { return enabled_; }
  bool isChecked() const { return checked_; }
  void setText(const char* text);
  // The user chose it: the call-back runs (false without one).
  bool selected();

 private:
  friend class VMenu;
  VString text_;
  unsigned command_ = 0;
  VCallback select_;
  bool enabled_ = true;
  bool checked_ = false;
  VMenu* menu_ = nullptr;
};

class VMenu : public VObject {
  VCL_CLASS(VMenu)

 public:
  // A menu bar.
  VMenu();
  // From a menu resource of the class library's resource module.
  explicit VMenu(platform::res::ResName resource);
  ~VMenu() override;
  VMenu(const VMenu&) = delete;
  VMenu& operator=(const VMenu&) = delete;

  HMENU handle() const { return menu_; }
  // The items go with the menu (freed by it).
  bool addItem(VMenuItem* item);
  VMenuItem* addItem(const char* text, unsigned command, VObject* client = nullptr, VMethod method = nullptr);
  bool addSeparator();
  // A pop-up under a title; the menu owns it.
  bool addMenu(VMenu* popup, const char* title);
  int count() const;
  VMenuItem* item(unsigned command) const;
  bool enable(unsigned command, bool on = true);
  bool check(unsigned command, bool on = true);
  // The menu bar of a top-level window.
  bool attachTo(VWindow* window);
  // A command of this menu (or its pop-ups) chosen: the item's call-back.
  bool command(unsigned command);

 protected:
  explicit VMenu(HMENU menu) : menu_(menu) {}
  HMENU menu_ = nullptr;
  std::vector<VMenuItem*> items_;
  std::vector<VMenu*> popups_;
  bool ownsHandle_ = true;
  VWindow* window_ = nullptr;
};

class VPopupMenu : public VMenu {
  VCL_CLASS(VPopupMenu)

 public:
  VPopupMenu();
  // Shows the menu at a point of the owner's client area and answers the
  // command chosen (0: none), after its item's call-back ran.
  unsigned track(VWindow* owner, int x, int y);
};

class VAccelerator : public VObject {
  VCL_CLASS(VAccelerator)

 public:
  VAccelerator() = default;
  // The accelerator table of the class library's resource module.
  explicit VAccelerator(platform::res::ResName resource);
  ~VAccelerator() override;
  VAccelerator(const VAccelerator&) = delete;
  VAccelerator& operator=(const VAccelerator&) = delete;

  // A key (virtual key with FSHIFT/FCONTROL/FALT) for a command.
  bool add(unsigned short virtualKey, unsigned char modifiers, unsigned short command);
  bool isLoaded() const { return table_ != nullptr || !entries_.empty(); }
  // A key message that matches: WM_COMMAND to the window; true then.
  bool translate(VWindow* window, const MSG* msg);
  HACCEL handle();

 private:
  struct Entry {
    unsigned char modifiers;
    unsigned short key;
    unsigned short command;
  };
  std::vector<Entry> entries_;
  HACCEL table_ = nullptr;
  bool dirty_ = false;
};
