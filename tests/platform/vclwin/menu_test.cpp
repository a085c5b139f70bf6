// Menus of the class library: items with call-backs on a menu bar, the
// pop-up menu answered through the modal hook, accelerator keys.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfcwin/win32_menu.h"
#include "platform/vclwin/vmenu.h"
#include "platform/win32/modal.h"

using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

// The numbers must match the loaded resources: 300 names both the menu bar and the accelerator
// table, and 301 to 303 are looked up as commands in them.
constexpr int IDR_FRAME = 300;
constexpr unsigned ID_OPEN = 301;
constexpr unsigned ID_SAVE = 302;
constexpr unsigned ID_ZOOM = 303;

// Target of the item call-backs. It logs command numbers in the order they run, so a test can tell
// this route from the window's user().
class Commands : public VObject {
 public:
  void chosen(VMenuItem* item) { items.push_back(item->command()); }
  std::vector<unsigned> items;
};

class CommandView : public VView {
 public:
  CommandView() : VView(VFrame::pixels(0, 0, 300, 200), nullptr) {}
  // Hears commands that no call-back took, and accelerator keys; true reports them as handled.
  bool user(unsigned command, intptr_t) override {
    commands.push_back(command);
    return true;
  }
  std::vector<unsigned> commands;
};

}  // namespace

TEST(VMenu, ABarOfTheResourceModuleCallsItsItems) {
  // Sink and view are declared before the bar, so they outlive it: locals are destroyed in reverse
  // order.
  Commands sink;
  CommandView view;
  VMenu bar(IDR_FRAME);
  ASSERT_NE(bar.handle(), nullptr);
  EXPECT_EQ(bar.count(), 2);
  ASSERT_NE(bar.item(ID_OPEN), nullptr);
  EXPECT_EQ(bar.item(ID_OPEN)->text(), "&Open...\tCtrl+O");
  EXPECT_FALSE(bar.item(ID_SAVE)->isEnabled());
  bar.item(ID_OPEN)->uponSelect(&sink, &Commands::chosen);
  ASSERT_TRUE(bar.attachTo(&view));
  EXPECT_EQ(GetMenu(view.hwnd()), bar.handle());
  // The user picks Open; Zoom has no call-back: the window hears it.
  ASSERT_TRUE(platform::chooseMenuItem(view.hwnd(), bar.handle(), ID_OPEN));
  ASSERT_TRUE(platform::chooseMenuItem(view.hwnd(), bar.handle(), ID_ZOOM));
  EXPECT_FALSE(platform::chooseMenuItem(view.hwnd(), bar.handle(), ID_SAVE));  // grayed
  // The queue is run before the lists are read, so a wrongly accepted Save would show up in one of
  // them too.
  platform::pumpMessages();
  EXPECT_EQ(sink.items, std::vector<unsigned>{ID_OPEN});
  EXPECT_EQ(view.commands, std::vector<unsigned>{ID_ZOOM});
  bar.enable(ID_SAVE, true);
  EXPECT_TRUE(bar.item(ID_SAVE)->isEnabled());
  // Asks the system menu itself, so the item object and the real menu must agree.
  EXPECT_EQ(GetMenuState(bar.handle(), ID_SAVE, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST(VPopupMenu, TheResponderChoosesAndTheItemRuns) {
  Commands sink;
  CommandView owner;
  VPopupMenu menu;
  menu.addItem("&Properties...", 10, &sink, &Commands::chosen);
  menu.addSeparator();
  menu.addItem("&Delete", 11, &sink, &Commands::chosen);
  menu.check(10, true);
  std::vector<std::string> seen;
  // Answers in the user's place while track() runs. The result is a command number, not a
  // position: 11 picks Delete, the third entry.
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, ModalKind::PopupMenu);
    EXPECT_EQ(r.owner, owner.hwnd());
    auto menuHandle = static_cast<HMENU>(r.object);
    // Goes by position because the separator has no command to look up; its text reads as empty.
    for (int i = 0; i < GetMenuItemCount(menuHandle); ++i) {
      char text[64] = {};
      GetMenuString(menuHandle, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      seen.push_back(text);
    }
    return 11;
  });
  EXPECT_EQ(menu.track(&owner, 20, 30), 11u);
  EXPECT_EQ(seen, (std::vector<std::string>{"&Properties...", "", "&Delete"}));
  EXPECT_EQ(sink.items, std::vector<unsigned>{11});
  EXPECT_TRUE(menu.item(10)->isChecked());
  // The newer responder answers although the first is still in scope. 0 means nothing was picked,
  // so track() returns 0 and the sink keeps its single entry.
  ScopedModalResponder none([](const ModalRequest&) -> INT_PTR { return 0; });
  EXPECT_EQ(menu.track(&owner, 0, 0), 0u);
  EXPECT_EQ(sink.items.size(), 1u);
}

TEST(VAccelerator, KeysOfTheTableBecomeCommands) {
  CommandView view;
  VAccelerator keys(IDR_FRAME);
  ASSERT_TRUE(keys.isLoaded());
  keys.add(VK_F1 + 1, FCONTROL, 399);  // Ctrl+F2, added in code
  // VK_F1 + 4 is F5, which the loaded table turns into 303. The view has it as soon as translate()
  // returns, with no queue run.
  MSG f5{view.hwnd(), WM_KEYDOWN, VK_F1 + 4, 1, 0, {0, 0}};
  EXPECT_TRUE(keys.translate(&view, &f5));
  // Q has no entry, so translate() returns false and the view's list stays at one command.
  MSG plain{view.hwnd(), WM_KEYDOWN, 'Q', 1, 0, {0, 0}};
  EXPECT_FALSE(keys.translate(&view, &plain));
  EXPECT_EQ(view.commands, std::vector<unsigned>{ID_ZOOM});
}
