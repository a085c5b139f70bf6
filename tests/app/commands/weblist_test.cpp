// The web links of the Help menu: the settings file, the rebuilt submenu as
// the frame's menu walk sees it, and what the links open.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/weblist.h"
#include "commands_env.h"

namespace {

using cmdtest::CommandsTest;

// A frame whose menu walk asks the list for the web items' state, as the
// application object does.
class CWebFrame : public CFrameWnd {
 public:
  // Not owned: a test points it at a list of its own. Null selects the default menu.
  CZevURLList* list = nullptr;

 protected:
  // Called while the frame walks the items of an opening popup. Only 1400 is mapped to it, so this
  // one call has to rebuild the whole submenu.
  afx_msg void OnUpdateWeb(CCmdUI* ui) {
    if (list) list->UpdateMenu(ui);
    else UpdateDefaultWebMenu(ui);
  }
  // The result tells the command routing whether the command was handled; FALSE lets it look
  // further.
  afx_msg BOOL OnWeb(UINT id) { return list ? list->OnWebLink(id) : FALSE; }
  DECLARE_MESSAGE_MAP()
};

// 1400 is the home page and 1401 to 1415 are the fifteen links a list can hold, so the range has
// to grow together with app::kWebListCapacity.
BEGIN_MESSAGE_MAP(CWebFrame, CFrameWnd)
  ON_UPDATE_COMMAND_UI(1400, OnUpdateWeb)
  ON_COMMAND_EX_RANGE(1400, 1415, OnWeb)
END_MESSAGE_MAP()

struct Item {
  UINT id;
  std::string text;
  bool enabled;
  // Comparing all the members lets one EXPECT_EQ check a whole submenu, order included; the
  // operator below prints the items when it fails.
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << i.id << " \"" << i.text << "\"" << (i.enabled ? "" : " (disabled)");
}

class WebListTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // Must come from new, because a CFrameWnd deletes itself once its window is destroyed.
    frame = new CWebFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Web", WS_OVERLAPPEDWINDOW));
    // The menu needs the 1400 item from the start: the walk visits existing items only, and
    // without it the update handler would not be called.
    menu = ::CreatePopupMenu();
    ::AppendMenu(menu, MF_STRING, 1400, "&1 Brevant Home Page");
  }
  // The menu is not attached to the frame, so destroying the window would not free it.
  void TearDown() override {
    ::DestroyMenu(menu);
    frame->DestroyWindow();  // the frame deletes itself
    CommandsTest::TearDown();
  }

  // The stream closes within this statement, so the text is on disk for the next read. Each call
  // replaces the whole file, sections of an earlier call included.
  void writeFile(const std::string& text) const { std::ofstream(app::urlFilePath()) << text; }

  // The submenu as the user sees it after it opens.
  std::vector<Item> open() {
    // Sent and not posted, so the rebuild is finished before the items are read. The FALSE says
    // that this is not the system menu, which the frame leaves out of its walk.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    std::vector<Item> items;
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      ::GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      items.push_back({::GetMenuItemID(menu, i), text, (state & (MF_GRAYED | MF_DISABLED)) == 0});
    }
    return items;
  }

  CWebFrame* frame = nullptr;
  HMENU menu = nullptr;
};

TEST_F(WebListTest, FifteenLinksTakeTheDigitsThenTheLettersAndAmpersandsAreDoubled) {
  std::string file = "[Web List]\n";
  for (int n = 1; n <= 17; ++n) {
    // Two more links are written than the list holds, to show that the surplus is dropped. Name 5
    // also has a letter of two UTF-8 bytes, which must come through unchanged.
    const std::string name = n == 2 ? "Stocks & Bonds" : n == 5 ? "B\xC3\xB6rse & Co" : "Link " + std::to_string(n);
    file += "Url" + std::to_string(n) + "=" + name + "\n";
    file += "Addr" + std::to_string(n) + "=https://example.com/" + std::to_string(n) + "\n";
  }
  writeFile(file);
  CZevURLList list(0, app::kWebListSection, app::kUrlNameFormat, app::kUrlAddressFormat, app::kWebListCapacity);
  list.Load();
  EXPECT_EQ(list.count(), 15);
  frame->list = &list;
  // Link n has command 1400 + n, but its key is one further on, because the home page uses &1:
  // link 8 gets &9, link 9 gets &0 and link 10 gets &A.
  const std::vector<Item> expected = {
      {1400, "&1 Brevant Home Page", true}, {1401, "&2 Link 1", true},        {1402, "&3 Stocks && Bonds", true},
      {1403, "&4 Link 3", true},            {1404, "&5 Link 4", true},        {1405, "&6 B\xC3\xB6rse && Co", true},
      {1406, "&7 Link 6", true},            {1407, "&8 Link 7", true},        {1408, "&9 Link 8", true},
      {1409, "&0 Link 9", true},            {1410, "&A Link 10", true},       {1411, "&B Link 11", true},
      {1412, "&C Link 12", true},           {1413, "&D Link 13", true},       {1414, "&E Link 14", true},
      {1415, "&F Link 15", true},
  };
  EXPECT_EQ(open(), expected);
  // Opening it again rebuilds it rather than adding to it.
  EXPECT_EQ(open(), expected);
}

TEST_F(WebListTest, ANameWithoutItsAddressIsNoLink) {
  writeFile(
      "[Web List]\n"
      "Url1=One\nAddr1=https://one.example.com/\n"
      "Url2=Two\nAddr2=https://two.example.com/\n"
      "Url3=Three without an address\n"
      "Url4=Four\nAddr4=https://four.example.com/\n"
      "Addr5=https://an-address-without-a-name.example.com/\n"
      "Url6=Six without an address, last\n");
  CZevURLList list(0, app::kWebListSection, app::kUrlNameFormat, app::kUrlAddressFormat, app::kWebListCapacity);
  list.Load();
  // The gaps close up and do not end the reading: number 4 of the file becomes index 2, and with
  // it command 1403 and key &4.
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.nameAt(2), "Four");
  EXPECT_EQ(list.addressAt(2), "https://four.example.com/");
  frame->list = &list;
  const std::vector<Item> expected = {
      {1400, "&1 Brevant Home Page", true},
      {1401, "&2 One", true},
      {1402, "&3 Two", true},
      {1403, "&4 Four", true},
  };
  EXPECT_EQ(open(), expected);
  frame->SendMessage(WM_COMMAND, 1403);
  // 1404 lies inside the mapped range and so reaches the list, which has to check it against its
  // count of three.
  frame->SendMessage(WM_COMMAND, 1404);  // no link in that slot
  EXPECT_EQ(opened, std::vector<std::string>{"https://four.example.com/"});
}

TEST_F(WebListTest, WithoutAFileTheSubmenuHoldsTheHomePageAlone) {
  CZevURLList list(0, app::kWebListSection, app::kUrlNameFormat, app::kUrlAddressFormat, app::kWebListCapacity);
  list.Load();
  EXPECT_EQ(list.count(), 0);
  ::AppendMenu(menu, MF_STRING, 1401, "&2 A link of an earlier file");
  // The item added above stands for a leftover, which the rebuild must remove even though the list
  // is empty.
  frame->list = &list;
  EXPECT_EQ(open(), (std::vector<Item>{{1400, "&1 Brevant Home Page", true}}));
  frame->list = nullptr;  // no list at all
  EXPECT_EQ(open(), (std::vector<Item>{{1400, "&1 Brevant Home Page", true}}));
  // The home page comes from the resources unless the file names another.
  frame->list = &list;
  frame->SendMessage(WM_COMMAND, 1400);
  // The list is not loaded again, so the home page address has to be read from the file when the
  // command arrives.
  writeFile("[Web List]\nHomePage=https://intranet.example.com/zev\n");
  frame->SendMessage(WM_COMMAND, 1400);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://www.brevant.com/", "https://intranet.example.com/zev"}));
}

TEST_F(WebListTest, OnlyWebAddressesAreOpenedAndAnythingElseIsRefusedWithAMessage) {
  writeFile(
      "[Web List]\n"
      "Url1=Web\nAddr1=https://example.com/a\n"
      "Url2=A program\nAddr2=C:\\ZEV\\SETUP.EXE\n"
      "Url3=A file\nAddr3=file:///etc/passwd\n"
      "Url4=Plain\nAddr4=http://example.com/b\n"
      "[Ormivex Info]\nStatus=javascript:alert(1)\n");
  CZevURLList list(0, app::kWebListSection, app::kUrlNameFormat, app::kUrlAddressFormat, app::kWebListCapacity);
  list.Load();
  frame->list = &list;
  // The messages are sent in order, so the boxes come in that order too: links 2 and 3 give the
  // first two, and the service status gives the third.
  for (UINT id = 1401; id <= 1404; ++id) frame->SendMessage(WM_COMMAND, id);
  OnServiceStatus();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a", "http://example.com/b"}));
  // An ASSERT, because the lines below index up to boxes[2].
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text,
            "\"C:\\ZEV\\SETUP.EXE\" is not a web address.  Only addresses that begin with http:// or https:// are "
            "opened.");
  EXPECT_EQ(boxes[0].caption, "ZEV");
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  EXPECT_NE(boxes[1].text.find("file:///etc/passwd"), std::string::npos);
  EXPECT_NE(boxes[2].text.find("javascript:alert(1)"), std::string::npos);

  // The service-status page opens when it is a web address; an empty value
  // does nothing.
  boxes.clear();
  opened.clear();
  // OnServiceStatus reads the file on each call, so rewriting it between the calls is enough.
  writeFile("[Ormivex Info]\nStatus=https://status.example.com/\n");
  OnServiceStatus();
  writeFile("[Ormivex Info]\nStatus=\n");
  OnServiceStatus();
  EXPECT_EQ(opened, std::vector<std::string>{"https://status.example.com/"});
  EXPECT_TRUE(boxes.empty());
}

TEST(WebListText, PrefixesFollowTheFirstNumber) {
  // For links 1 to 9 the digit is the last one of link + first number + 1: 9 + 0 + 1 gives 0, and
  // 9 + 5 + 1 = 15 gives 5. From link 10 on the letters do not depend on the first number.
  EXPECT_EQ(app::linkPrefix(1, 0), "&2 ");
  EXPECT_EQ(app::linkPrefix(9, 0), "&0 ");
  EXPECT_EQ(app::linkPrefix(10, 0), "&A ");
  EXPECT_EQ(app::linkPrefix(15, 0), "&F ");
  // A list numbered from 5: the home item is &6, links &7 .. &5, then letters.
  EXPECT_EQ(app::linkPrefix(1, 5), "&7 ");
  EXPECT_EQ(app::linkPrefix(9, 5), "&5 ");
  EXPECT_EQ(app::linkPrefix(10, 5), "&A ");
  // Each ampersand is doubled for itself, so two become four. Text that has already been converted
  // must not go through here again.
  EXPECT_EQ(app::menuTextOf("R&D && more &"), "R&&D &&&& more &&");
}

}  // namespace
