// TreeList over the PCTREE32 control: a long check list filled the way the
// security lists fill theirs, check marks toggled from the notifications,
// texts on demand, tab stops as fractions, and the missing control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/windows/treelist.h"
#include "controls_env.h"
#include "platform/vcl/vclass.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"

namespace {

using controlstest::ControlsTest;

// A dialog-like client: names its items on demand and keeps check marks.
class Chooser : public VObject {
 public:
  explicit Chooser(TreeList* list) : list_(list) {}
  // Every click is noted, but the mark changes only when the list says the picture was hit, so a
  // click on the text leaves it alone.
  int16_t clicked(int32_t index) {
    heard.push_back("click " + std::to_string(index));
    if (list_->hitOnPicture()) toggle(index);
    return 0;
  }
  // Toggles without asking hitOnPicture, so a row can be checked when no picture was clicked.
  int16_t activated(int32_t index) {
    heard.push_back("activate " + std::to_string(index));
    toggle(index);
    return 0;
  }
  int16_t selChanged(int32_t index) {
    heard.push_back("selection " + std::to_string(index));
    return 0;
  }
  // Answers the list's request for a text. The text is stored in the item, so itemText gives it
  // from then on; the context must be the 42 that fill registers.
  void name(TreeList::Item* item, TreeList* list, VWord context) {
    ++asked;
    EXPECT_EQ(list, list_);
    EXPECT_EQ(context, 42);
    const int32_t i = list->indexOf(item);
    list->setItemText(item, ("Security " + std::to_string(i)).c_str());
  }
  // The item's picture is the only record of its state: a picture other than checked counts as off
  // and becomes checked. The picture numbers must have been set by defineCheckPictures first.
  void toggle(int32_t index) {
    TreeList::Item* item = list_->itemAt(index);
    const bool on = list_->itemPicture(item) == checked;
    list_->setItemPicture(item, on ? unchecked : checked);
    chosen += on ? -1 : 1;
  }

  // Not owned: the fixture or the test keeps the list alive while the chooser uses it.
  TreeList* list_;
  std::vector<std::string> heard;
  int asked = 0;
  int chosen = 0;
  int32_t checked = -1, unchecked = -1;
};

// Gives each test a fresh 240 by 180 list inside a parent view. If the list gets no window, the
// fatal assertion in SetUp keeps the test body from running.
class TreeListTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    parent_ = view();
    list_ = new TreeList(VFrame::pixels(10, 10, 240, 180), parent_);
    ASSERT_NE(list_->hwnd(), nullptr);
  }
  void TearDown() override {
    delete list_;
    ControlsTest::TearDown();
  }
  // The security lists' pattern.
  void fill(Chooser& c, int32_t n) {
    list_->removeAll();
    list_->setRedraw(false);
    list_->setRowGap(3);
    list_->setPageStep(50);
    list_->setFullRowSelect();
    list_->setTextCallback(&c, &Chooser::name, 42);
    // Has to come before the rows are added, because c.unchecked is the picture each new row
    // starts with.
    ASSERT_TRUE(list_->defineCheckPictures(&c.checked, &c.unchecked));
    list_->setMultiSelect(true);
    // The rows go in without texts; Chooser::name supplies them later.
    EXPECT_EQ(list_->appendInBlocks(n, c.unchecked), n);
    list_->setRedraw(true);
  }
  // Presses and releases the button at the middle of the row's picture. SendMessage returns only
  // after the control has handled the message, so callers can check the results at once.
  void clickPicture(int32_t index) {
    RECT r{};
    ASSERT_EQ(pictureRect(index, r), 1);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessage(list_->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(list_->hwnd(), WM_LBUTTONUP, 0, at);
  }
  // Asks the control's library directly, finding the function by ordinal instead of by name. If it
  // isn't found the answer is 0 and r is left as it was, so callers insist on 1.
  int32_t pictureRect(int32_t index, RECT& r) {
    auto fn = reinterpret_cast<pctree::RectFn>(
        GetProcAddress(GetModuleHandle(pctree::kLibraryName), MAKEINTRESOURCE(pctree::kPictureRect)));
    return fn ? fn(list_->hwnd(), index, &r) : 0;
  }

  VView* parent_ = nullptr;
  TreeList* list_ = nullptr;
};

TEST_F(TreeListTest, IsARegisteredControlOfThePcTreeClass) {
  ASSERT_NE(TreeListCls, nullptr);
  EXPECT_STREQ(TreeListCls->name(), "TreeList");
  EXPECT_TRUE(TreeListCls->isa(VControlCls));
  EXPECT_EQ(list_->iam(), TreeListCls);
  char cls[32] = {};
  GetClassName(list_->hwnd(), cls, sizeof cls);
  EXPECT_STREQ(cls, "PCTREE32");
}

TEST_F(TreeListTest, LongListFillsInBlocksAndNamesRowsOnDemand) {
  Chooser c(list_);
  fill(c, 1300);
  EXPECT_EQ(list_->count(), 1300);
  // Paints at once, which is what makes the control ask for the names of the visible rows.
  UpdateWindow(list_->hwnd());
  EXPECT_GT(c.asked, 0);
  EXPECT_LT(c.asked, 30) << "only rows on the screen are named";
  EXPECT_EQ(list_->itemText(list_->itemAt(0)), "Security 0");
  // Reading a text does not ask for it: the last row stays empty until showItem brings it into
  // view and it is painted.
  EXPECT_EQ(list_->itemText(list_->itemAt(1299)), "") << "not drawn yet";
  list_->showItem(1299);
  UpdateWindow(list_->hwnd());
  EXPECT_EQ(list_->itemText(list_->itemAt(1299)), "Security 1299");
  HWND bar = FindWindowEx(list_->hwnd(), nullptr, "ScrollBar", nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_TRUE(controlstest::savedNotBlank(list_->hwnd(), "treelist_checklist"));
}

TEST_F(TreeListTest, ClicksOnPicturesToggleCheckMarks) {
  Chooser c(list_);
  fill(c, 5);
  // The third handler stays empty; the test listens for clicks, activations and selection changes.
  list_->uponNotify(&c, &Chooser::clicked, &Chooser::activated, nullptr, &Chooser::selChanged);
  UpdateWindow(list_->hwnd());
  clickPicture(2);
  EXPECT_EQ(list_->itemPicture(list_->itemAt(2)), c.checked);
  EXPECT_EQ(c.heard, (std::vector<std::string>{"selection 2", "click 2"}));
  // A click on the text selects without a check.
  c.heard.clear();
  RECT r{};
  ASSERT_EQ(pictureRect(3, r), 1);
  // Only the press is sent, 40 pixels right of the picture, and both notifications are already
  // expected from it.
  SendMessage(list_->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right + 40, (r.top + r.bottom) / 2));
  EXPECT_EQ(list_->itemPicture(list_->itemAt(3)), c.unchecked);
  EXPECT_EQ(c.heard, (std::vector<std::string>{"selection 3", "click 3"}));
  // Space toggles the caret's row always.
  SendMessage(list_->hwnd(), WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(list_->itemPicture(list_->itemAt(3)), c.checked);
  // Row 2 by its picture and row 3 by the space bar make two.
  EXPECT_EQ(c.chosen, 2);
  // The checked pictures are the program's bitmaps, drawn raised.
  UpdateWindow(list_->hwnd());
  ASSERT_EQ(pictureRect(2, r), 1);
  EXPECT_GT(platform::countPixels(list_->hwnd(), &r, RGB(0, 0, 0)), 10) << "the check mark";

  // Clearing the client: the control's notifications reach nobody.
  list_->uponNotify(nullptr, nullptr, nullptr, nullptr, nullptr);
  c.heard.clear();
  clickPicture(0);
  EXPECT_TRUE(c.heard.empty());
  EXPECT_EQ(list_->itemPicture(list_->itemAt(0)), c.unchecked);
}

TEST_F(TreeListTest, SelectionPassesThrough) {
  for (const char* t : {"a", "b", "c"}) list_->addString(t, -1);
  list_->insertString("first", 0, -1);
  // A null string adds no row: three added and one inserted make the four counted below.
  list_->insertString(nullptr, 0, -1);
  EXPECT_EQ(list_->count(), 4);
  EXPECT_EQ(list_->itemText(list_->itemAt(0)), "first");
  list_->setMultiSelect(true);
  // Index -1 selects all the rows.
  list_->selectItem(-1);
  EXPECT_EQ(list_->selectedCount(), 4);
  list_->deselectItem(1);
  std::vector<int32_t> chosen;
  // Bounded by the selected count, not by an end value from nextSelected. With row 1 deselected it
  // runs three times and collects 0, 2 and 3.
  for (int32_t i = list_->firstSelected(), n = 0; n < list_->selectedCount(); ++n, i = list_->nextSelected(i))
    chosen.push_back(i);
  EXPECT_EQ(chosen, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(list_->isSelected(1), 0);
  // An empty string of the string table adds nothing.
  EXPECT_EQ(list_->addResourceString(65000, -1), 1);
  EXPECT_EQ(list_->count(), 4);
}

TEST_F(TreeListTest, TabStopsAreFractionsOfTheWidth) {
  const float positions[] = {0.25f, 0.5f, 0.999f};
  list_->setTabStops(positions, 3);
  // A reference, so the last check sees the same container after the second setTabStops.
  const VContainer& stops = list_->tabStopPixels();
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops.get<int32_t>(0), 60);
  EXPECT_EQ(stops.get<int32_t>(1), 120);
  // 0.999 of the 240 pixel width is 239.76, cut to 239 and not rounded to 240.
  EXPECT_EQ(stops.get<int32_t>(2), 239) << "the integer part";
  list_->setTabStops(positions, 0);
  EXPECT_EQ(stops.size(), 3u) << "the buffer only grows";
}

TEST_F(TreeListTest, AMissingDialogControlIsReported) {
  TreeList missing(4711, parent_->hwnd());
  EXPECT_EQ(missing.hwnd(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "can't find resource ctrl 4711");
  // Every later call goes to no window.
  EXPECT_EQ(missing.count(), 0);
  // Answers 1 although there is no window to add to, just as the empty resource string does.
  EXPECT_EQ(missing.addString("x", -1), 1);
  EXPECT_EQ(missing.firstSelected(), -1);
  missing.uponNotify(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(TreeListTest, BindsToTheControlOfADialogWindow) {
  // For a child window the menu argument carries the control's id, 811 here, by which TreeList
  // finds it.
  HWND control = CreateWindowEx(0, "PCTREE32", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 60, parent_->hwnd(),
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(811)), nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  {
    // The inner block ends the lives of the chooser and the list while the control's window can
    // still receive messages.
    TreeList bound(811, parent_->hwnd());
    EXPECT_EQ(bound.hwnd(), control);
    bound.addString("bound", -1);
    EXPECT_EQ(bound.count(), 1);
    Chooser c(&bound);
    bound.uponNotify(&c, &Chooser::clicked, nullptr, nullptr, nullptr);
  }
  EXPECT_TRUE(boxes.empty());
  // The list went; its window stays and no longer calls back into it.
  if (IsWindow(control)) {
    // A handler still registered would now run on destroyed objects.
    SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
    DestroyWindow(control);
  }
}

}  // namespace
