// A security list's check list on the shell's tree list: rows in blocks
// with their boxes, texts when drawn, check marks toggled.
#include <gtest/gtest.h>

#include <string>

#include "shell/windows/controls_env.h"
#include "shell/windows/treelist.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"

namespace {

class CheckListOnTreeList : public controlstest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree_ = new TreeList(VFrame::pixels(10, 10, 300, 200), view(320, 240));
    ASSERT_NE(tree_->hwnd(), nullptr);
  }
  void TearDown() override {
    // The fill handed this pointer to the check list code, so that code is told to let go before
    // the control is deleted.
    secdb::forgetTreeListControl(tree_);
    delete tree_;
    ControlsTest::TearDown();
  }
  TreeList* tree_ = nullptr;
};

TEST_F(CheckListOnTreeList, RowsShowTheirBoxesAndTextsAndToggle) {
  SecurityList list(tmp.path().c_str(), FORMAT_OWN);
  for (int k = 0; k < 600; ++k) {
    auto* e = new SecurityListItem;
    char symbol[8];
    std::snprintf(symbol, sizeof symbol, "S%03d", k);
    e->setSymbol(symbol);
    e->setName(std::string("Name ") + symbol);
    // Ids run one ahead of the rows: group member 3 is row 2 and member 550 is row 549.
    e->securityId = uint32_t(k + 1);
    e->lastClose = 10.0f + float(k);
    list.addItem(e, 1, 1, 1, 1, 1, 1);
  }
  SecurityGroup group;
  group.add(3);
  group.add(550);
  CheckListSelection sel;
  sel.group = &group;
  sel.showSymbol = 1;
  sel.showLastClose = 1;
  secdb::fillCheckList(list, tree_, &sel);

  ASSERT_EQ(tree_->count(), 600);
  EXPECT_EQ(sel.checkedCount, 2);
  // The picture numbers come from the control, so they are read back from the list rather than
  // assumed.
  const int32_t checked = list.checkPictures[secdb::CHECKED_PICTURE];
  const int32_t unchecked = list.checkPictures[secdb::UNCHECKED_PICTURE];
  ASSERT_GE(checked, 0);
  ASSERT_GE(unchecked, 0);
  ASSERT_NE(checked, unchecked);
  EXPECT_EQ(tree_->itemPicture(tree_->itemAt(2)), checked);
  EXPECT_EQ(tree_->itemPicture(tree_->itemAt(549)), checked);
  EXPECT_EQ(tree_->itemPicture(tree_->itemAt(0)), unchecked);

  // UpdateWindow paints at once, and a row gets its text only when it is drawn. Row 599 lies
  // outside the view until showItem scrolls to it.
  UpdateWindow(tree_->hwnd());
  EXPECT_EQ(tree_->itemText(tree_->itemAt(0)), "Name S000\tS000\t10.00\tM-F");
  EXPECT_EQ(tree_->itemText(tree_->itemAt(599)), "") << "not drawn yet";
  tree_->showItem(599);
  UpdateWindow(tree_->hwnd());
  EXPECT_EQ(tree_->itemText(tree_->itemAt(599)), "Name S599\tS599\t609.00\tM-F");

  // Passing 2 turns the box over: row 0 was unchecked, so its id 1 joins the group and the count
  // goes from 2 to 3.
  EXPECT_EQ(secdb::setItemChecked(list, 0, tree_, &sel, 2), 1);
  EXPECT_EQ(tree_->itemPicture(tree_->itemAt(0)), checked);
  EXPECT_EQ(group.contains(1), 1);
  EXPECT_EQ(sel.checkedCount, 3);
  tree_->showItem(0);
  EXPECT_TRUE(controlstest::savedNotBlank(tree_->hwnd(), "secdb_checklist"));

  tree_->selectItem(2);
  // With 0 only the selected row 2 is cleared, which leaves ids 1 and 550 in the group.
  EXPECT_EQ(secdb::setAllChecked(list, tree_, &sel, 0, 1), 1);
  EXPECT_EQ(group.contains(3), 0);
  EXPECT_EQ(sel.checkedCount, 2);
  // With 1 the rows are cleared whether selected or not. This is no toggle, which would have
  // checked the 598 rows outside the group.
  EXPECT_EQ(secdb::setAllChecked(list, tree_, &sel, 1, 1), 1);
  EXPECT_EQ(group.count(), 0u);
  EXPECT_EQ(tree_->itemPicture(tree_->itemAt(549)), unchecked);
}

}  // namespace
