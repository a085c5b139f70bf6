// Security check lists: the rows' texts, the fill in blocks, and the check
// boxes kept in step with the selection group.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/vcl/vstring.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "tests/secdb/pricefile_util.h"

using namespace sectest;
using namespace secdb;

namespace {

constexpr float M = MISSING_VALUE_FLOAT;

// A tree list that keeps what it was told, row by row.
class FakeControl : public CheckListControl {
 public:
  struct Block {
    std::vector<int32_t> pictures;
  };

  void removeAll() override {
    // Clears rows, texts and flags but leaves the selection, which the tests set themselves.
    pictures.clear();
    texts.clear();
    flags.clear();
    ++removed;
  }
  void setRedraw(int16_t on) override { redraw.push_back(on); }
  void setRowSettings(int32_t first, int32_t second) override { settings = {first, second}; }
  void setItemCallback(std::function<int16_t(int32_t)> c) override { callback = std::move(c); }
  void setPictureSize(int32_t, int32_t width, int32_t height, int16_t) override { size = {width, height}; }
  void* loadBitmap(const char* name) override {
    loaded.push_back(name);
    // The handle is the number of the load, starting at 1 so that it is not null. A picture's
    // handles thus tell which bitmaps it was made from.
    return reinterpret_cast<void*>(uintptr_t(loaded.size()));
  }
  int32_t addPicture(int32_t kind, void* up, void* down) override {
    definedPictures.push_back({kind, int32_t(reinterpret_cast<uintptr_t>(up)), int32_t(reinterpret_cast<uintptr_t>(down))});
    return 100 + kind;  // checked 101, unchecked 102
  }
  void* allocItems(int32_t count) override {
    blocks.push_back(count);
    auto* b = new Block;
    // Rows start with picture -1, so a row that was given none can be told from one with a box.
    b->pictures.assign(size_t(count), -1);
    return b;
  }
  void setBlockItemPicture(void* block, int32_t index, int32_t picture) override {
    // The checked access throws on an index outside the block, so a wrong block size shows at
    // once.
    static_cast<Block*>(block)->pictures.at(size_t(index)) = picture;
  }
  void addItems(int32_t count, void* block) override {
    auto* b = static_cast<Block*>(block);
    // Copies the pictures out; the block itself stays with the caller until freeItems.
    for (int32_t k = 0; k < count; ++k) pictures.push_back(b->pictures[size_t(k)]);
  }
  void freeItems(void* block) override { delete static_cast<Block*>(block); }
  void setRowPicture(int32_t row, int32_t picture) override { pictures.at(size_t(row)) = picture; }
  void setItemText(int32_t row, const char* text) override { texts[row] = text; }
  void setItemFlag(int32_t row, int16_t flag) override { flags[row] = flag; }
  int16_t itemFlag(int32_t row) override { return flags.count(row) ? flags[row] : 0; }
  int32_t count() override { return int32_t(pictures.size()); }
  int32_t selectedCount() override { return int32_t(selected.size()); }
  int32_t firstSelected() override { return selected.empty() ? -1 : *selected.begin(); }
  int32_t nextSelected(int32_t after) override {
    // Finds the next row strictly after the given one, so the walk goes on correctly even if that
    // row has left the selection. -1 ends it.
    auto it = selected.upper_bound(after);
    return it == selected.end() ? -1 : *it;
  }

  // Draws a row as the control would.
  std::string draw(int32_t row) {
    // The callback is installed by fillCheckList, so a row can be drawn after a fill and not
    // before.
    EXPECT_EQ(callback(row), 1);
    return texts[row];
  }

  std::vector<int32_t> pictures;
  std::map<int32_t, std::string> texts;
  std::map<int32_t, int16_t> flags;
  std::set<int32_t> selected;
  std::vector<int16_t> redraw;
  std::pair<int32_t, int32_t> settings{0, 0}, size{0, 0};
  std::function<int16_t(int32_t)> callback;
  std::vector<std::string> loaded;
  std::vector<std::array<int32_t, 3>> definedPictures;
  std::vector<int32_t> blocks;
  int removed = 0;
};

constexpr int32_t kChecked = 101, kUnchecked = 102;

// Refuses the securities whose symbol begins with 'X'.
class Validator : public VObject {
 public:
  int16_t refuse(SecurityList* list, int32_t position) {
    // Counts every question, including those answered with 0, so a test can tell when the
    // validator was asked.
    ++asked;
    const char* s = list->getSecSymbol(position);
    return s && s[0] == 'X' ? 1 : 0;
  }
  int asked = 0;
};

class CheckList : public SecDbTest {
 protected:
  void TearDown() override {
    // A global switch that one test turns on; left on, it would change the close column in the
    // following tests.
    appFundDates = 0;
    SecDbTest::TearDown();
  }
  // Entries named by symbol; their ids are their numbers (1, 2, ...).
  void addEntries(SecurityList& list, std::initializer_list<const char*> symbols) {
    // The ids go on counting over several calls. The period is left at the entry's default, which
    // the row texts show as M-F.
    for (const char* sym : symbols) {
      auto* e = new SecurityListItem;
      e->setSymbol(sym);
      e->setName(std::string("Name of ") + sym);
      e->setFileName(std::string(sym) + ".SEC");
      e->securityId = ++lastId;
      e->beginDate = jan(2);
      e->endDate = jan(31);
      e->lastClose = 10.0f;
      e->netChange = 0.0f;
      e->lastEps = 1.5f;
      list.addItem(e, 1, 1, 1, 1, 1, 1);
    }
  }
  uint32_t lastId = 0;
};

TEST(CheckListText, PeriodColumn) {
  // A run of days is named by its first and last letter, even when it is a single day or goes over
  // the week-end. Days with gaps between them give OTH.
  struct Case {
    PeriodCode code;
    const char* text;
  } cases[] = {
      {'W', "W"},    {'M', "M"},    {'Y', "Y"},    {'I', "I"},    {'U', "U"},
      {'D', "M-F"},  {'F', "M-D"},  {0xC6, "ALL"},
      {0x00, "T-H"},  // Tuesday to Thursday
      {0xFA, "D-M"},  // Saturday round to Monday
      {0x28, "W-W"},  // Wednesday alone
      {0x6C, "OTH"},  // Monday, Wednesday and Friday
      {0x38, "S-S"},  // no trading day
      {0xBA, "D-S"},  // the week-end
  };
  for (const Case& c : cases) EXPECT_EQ(periodText(c.code), c.text) << int(c.code);
}

// The sign comes from the value before rounding, so 0.004 shows as +0.00. Exactly zero gets a
// blank in its place, which keeps the width.
TEST(CheckListText, NetChangeColumn) {
  EXPECT_EQ(netChangeText(0.0f), " 0.00");
  EXPECT_EQ(netChangeText(1.5f), "+1.50");
  EXPECT_EQ(netChangeText(-2.0f), "-2.00");
  EXPECT_EQ(netChangeText(0.004f), "+0.00");
  EXPECT_EQ(netChangeText(M), "n/a");
}

TEST_F(CheckList, RowTextsOfEachFormat) {
  CheckListRow row;
  row.name = "Intl Machines";
  row.symbol = "IBM";
  row.beginDate = jan(2);
  row.endDate = jan(31);
  row.fundamentalHistoryDate = jan(19);
  row.lastClose = 101.256f;
  row.netChange = -2.0f;
  row.lastEps = 1.5f;
  row.period = 'D';
  CheckListColumns all;
  all.symbol = all.beginDate = all.endDate = all.lastClose = all.netChange = all.lastEps = 1;

  EXPECT_EQ(formatCheckListRow(row, FORMAT_OWN, all), "Intl Machines\tIBM\t01/02/24\t01/31/24\t101.26\t-2.00\t1.50\tM-F");
  // Name and period are not optional. A column that is switched off vanishes with its tab, whereas
  // one the format cannot supply keeps its place, empty or as n/a, so the later columns stay
  // aligned.
  EXPECT_EQ(formatCheckListRow(row, FORMAT_OWN, CheckListColumns{}), "Intl Machines\tM-F");
  // TeleChart 2000: the symbol as the name, no first date, no close.
  EXPECT_EQ(formatCheckListRow(row, FORMAT_TELECHART, all), "IBM\tIBM\t\t01/31/24\tn/a\t-2.00\t1.50\tM-F");
  // AIQ: no last date, no close.
  EXPECT_EQ(formatCheckListRow(row, FORMAT_AIQ, all), "Intl Machines\tIBM\t01/02/24\t\tn/a\t-2.00\t1.50\tM-F");

  CheckListRow missing = row;
  missing.lastClose = M;
  missing.netChange = M;
  // Earnings have a missing marker of their own, different from the one of the prices, and both
  // must give n/a.
  missing.lastEps = NO_FUNDAMENTAL_VALUE;
  missing.period = 'W';
  EXPECT_EQ(formatCheckListRow(missing, FORMAT_OWN, all), "Intl Machines\tIBM\t01/02/24\t01/31/24\tn/a\tn/a\tn/a\tW");

  // A long name is cut to 36 characters, a long symbol to 16.
  CheckListRow longer = row;
  longer.name = std::string(40, 'N');
  longer.symbol = std::string(20, 'S');
  CheckListColumns symbolOnly;
  symbolOnly.symbol = 1;
  EXPECT_EQ(formatCheckListRow(longer, FORMAT_OWN, symbolOnly), std::string(36, 'N') + "\t" + std::string(16, 'S') + "\tM-F");

  // Without a name an AIQ or TeleChart 2000 row is the placeholder text.
  CheckListRow unnamed = row;
  unnamed.name.clear();
  EXPECT_EQ(formatCheckListRow(unnamed, FORMAT_AIQ, all), "(no name)");
  // TeleChart rows take the symbol as the name, so the symbol has to be empty as well to reach the
  // placeholder.
  unnamed.symbol.clear();
  EXPECT_EQ(formatCheckListRow(unnamed, FORMAT_TELECHART, all), "(no name)");
  EXPECT_EQ(formatCheckListRow(unnamed, FORMAT_OWN, CheckListColumns{}), "\tM-F");

  // "/FUNDDATES": the fundamental-history date in the close's column.
  appFundDates = 1;
  CheckListColumns close;
  close.lastClose = 1;
  // The switch replaces the contents of the column, not its presence: the row shows January 19
  // where 101.26 would be.
  EXPECT_EQ(formatCheckListRow(row, FORMAT_OWN, close), "Intl Machines\t01/19/24\tM-F");
}

TEST_F(CheckList, ARowOfTheListReadsTheEntry) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  addEntries(list, {"IBM"});
  SecurityListItem* e = list.itemAt(0);
  e->netChange = 1.5f;
  e->period = 0x00;
  VString text;
  // The five optional columns after the symbol follow the order of the text. The first date is
  // off, so the last date comes right after the symbol.
  ASSERT_EQ(formatRow(list, text, 0, 1, 0, 1, 1, 1, 1), 1);
  EXPECT_EQ(text.str(), "Name of IBM\tIBM\t01/31/24\t10.00\t+1.50\t1.50\tT-H");
}

TEST_F(CheckList, FillingAddsRowsInBlocksWithTheirBoxes) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  // All numbers have five digits, so sorting by name keeps the order of adding, and row k holds id
  // k + 1.
  for (int k = 0; k < 1100; ++k) {
    auto* e = new SecurityListItem;
    const std::string sym = "S" + std::to_string(10000 + k);
    e->setSymbol(sym);
    e->setName(sym);
    e->securityId = uint32_t(k + 1);
    list.addItem(e, 1, 1, 1, 1, 1, 1);
  }
  SecurityGroup group;
  for (int id : {1, 600, 1100}) group.add(id);
  CheckListSelection sel;
  sel.group = &group;
  // A stale count that the fill has to replace, not add to.
  sel.checkedCount = 99;
  FakeControl c;
  fillCheckList(list, &c, &sel);

  EXPECT_EQ(c.removed, 1);
  EXPECT_EQ(c.redraw, (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(c.settings, std::make_pair(3, 50));
  EXPECT_EQ(c.size, std::make_pair(18, 13));
  // 1100 rows make two full blocks of 512 and a rest of 76.
  EXPECT_EQ(c.blocks, (std::vector<int32_t>{512, 512, 76}));
  ASSERT_EQ(c.count(), 1100);
  EXPECT_EQ(sel.checkedCount, 3);
  for (int32_t row = 0; row < 1100; ++row) {
    // The members lie in different blocks: row 599 is index 87 of the second, and row 1099 is the
    // last of the short one. An index not restarted per block would fail here.
    const bool member = row == 0 || row == 599 || row == 1099;
    ASSERT_EQ(c.pictures[size_t(row)], member ? kChecked : kUnchecked) << row;
  }
  EXPECT_TRUE(c.texts.empty());  // texts only when drawn
  // The bitmaps by name, once per list; the unchecked pair first.
  EXPECT_EQ(c.loaded, (std::vector<std::string>{"ListCheckedUpBmp", "ListCheckedDownBmp", "ListUnCheckedUpBmp",
                                                "ListUnCheckedDownBmp"}));
  ASSERT_EQ(c.definedPictures.size(), 2u);
  // Handles 3 and 4 are the unchecked bitmaps, although they were loaded after the checked ones.
  EXPECT_EQ(c.definedPictures[0], (std::array<int32_t, 3>{2, 3, 4}));
  EXPECT_EQ(c.definedPictures[1], (std::array<int32_t, 3>{1, 1, 2}));
  FakeControl again;
  // A second control filled from the same list gets the bitmaps already loaded for that list.
  fillCheckList(list, &again, &sel);
  EXPECT_TRUE(again.loaded.empty());

  // Without a group: no pictures, no count.
  CheckListSelection plain;
  FakeControl bare;
  fillCheckList(list, &bare, &plain);
  EXPECT_EQ(bare.count(), 1100);
  EXPECT_TRUE(bare.definedPictures.empty());
  // Still the initial -1, so the fill set no picture at all.
  EXPECT_EQ(bare.pictures[0], -1);
  EXPECT_EQ(plain.checkedCount, 0);
}

TEST_F(CheckList, DrawingARowGivesItsTextAndPictureAndFlagsRefusedRows) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  addEntries(list, {"AAA", "XRAY", "ZED"});  // ids 1, 2, 3 in name order
  SecurityGroup group;
  // The member is XRAY, the row that the validator refuses, so membership and refusal conflict.
  group.add(2);
  Validator v;
  CheckListSelection sel;
  sel.group = &group;
  sel.showSymbol = 1;
  sel.validator = &v;
  sel.validate = &Validator::refuse;
  FakeControl c;
  fillCheckList(list, &c, &sel);
  ASSERT_EQ(c.count(), 3);
  // The fill goes by membership alone. The refusal takes effect when the row is drawn.
  EXPECT_EQ(c.pictures[1], kChecked);

  EXPECT_EQ(c.draw(0), "Name of AAA\tAAA\tM-F");
  EXPECT_EQ(c.pictures[0], kUnchecked);
  EXPECT_EQ(c.draw(1), "Name of XRAY\tXRAY\tM-F");
  EXPECT_EQ(c.flags[1], 1);
  EXPECT_EQ(c.pictures[1], kUnchecked);  // refused: never shown as chosen
  EXPECT_EQ(c.flags.count(0), 0u);
  // Two drawings, two questions: the fill itself asked nothing, so a long list is not validated in
  // advance.
  EXPECT_EQ(v.asked, 2);

  // Group membership changed elsewhere shows at the next drawing.
  group.add(3);
  c.draw(2);
  EXPECT_EQ(c.pictures[2], kChecked);
}

TEST_F(CheckList, CheckingKeepsTheGroupAndTheCountInStep) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  addEntries(list, {"AAA", "BBB", "XRAY"});
  SecurityGroup group;
  Validator v;
  CheckListSelection sel;
  sel.group = &group;
  sel.validator = &v;
  sel.validate = &Validator::refuse;
  FakeControl c;
  fillCheckList(list, &c, &sel);
  c.draw(2);  // flags the refused row

  // Mode 0 checks, 1 unchecks and 2 toggles. The count is the expected total after the step.
  struct Step {
    int32_t row;
    int16_t mode;
    bool member;
    int32_t count;
  } steps[] = {
      {0, 0, true, 1},   // check
      {0, 0, true, 1},   // check again: no change
      {0, 2, false, 0},  // toggle off
      {0, 2, true, 1},   // toggle on
      {1, 1, false, 1},  // uncheck a row that is not checked
      {1, 2, true, 2},
      {2, 0, false, 2},  // refused: not taken
      {2, 2, false, 2},
      {1, 1, false, 1},
  };
  // The steps share one group and build on each other, so their order is part of the test.
  for (const Step& s : steps) {
    // The result is 1 even if the step changes nothing, so it does not tell whether the row was
    // taken.
    ASSERT_EQ(setItemChecked(list, s.row, &c, &sel, s.mode), 1);
    EXPECT_EQ(isInGroup(list, s.row, &group) == 1, s.member) << s.row << " " << s.mode;
    EXPECT_EQ(c.pictures[size_t(s.row)], s.member ? kChecked : kUnchecked) << s.row << " " << s.mode;
    EXPECT_EQ(sel.checkedCount, s.count) << s.row << " " << s.mode;
  }
  EXPECT_EQ(isInGroup(list, 0, nullptr), 0);
  // Rows beyond the list (it lost entries since the fill) are left alone.
  for (int32_t row : {3, -1}) {
    EXPECT_EQ(setItemChecked(list, row, &c, &sel, 0), 1);
    EXPECT_EQ(group.count(), 1u);
    // Id 0 in the group would mean that a row without an entry had been added as if it had one.
    EXPECT_EQ(group.contains(0), 0);
  }
  CheckListSelection noGroup;
  EXPECT_EQ(setItemChecked(list, 0, &c, &noGroup, 0), 1);
  EXPECT_EQ(noGroup.checkedCount, 0);

  // The selected rows only, then every row.
  c.selected = {1, 2};
  // The arguments 0, 0 check the selected rows; 1, 1 further down uncheck every row. Of rows 1 and
  // 2 just BBB is taken, next to AAA from the steps above.
  setAllChecked(list, &c, &sel, 0, 0);
  EXPECT_EQ(group.count(), 2u);  // AAA and BBB; XRAY refused
  EXPECT_EQ(sel.checkedCount, 2);
  group.add(77);  // a member the list does not show
  setAllChecked(list, &c, &sel, 1, 1);
  EXPECT_EQ(group.count(), 0u);  // an unfiltered list shows every member: emptied
  EXPECT_EQ(sel.checkedCount, 0);
}

TEST_F(CheckList, UncheckingAllRowsOfAFilteredListKeepsTheMembersNotShown) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  addEntries(list, {"AAA", "BBB", "CCC"});  // ids 1, 2, 3
  auto* filter = new SecurityGroup;
  filter->add(1);
  filter->add(2);
  list.applyGroup(filter);
  ASSERT_EQ(list.count(), 2);
  // The chosen group is separate from the filter: the filter decides which rows exist, this one
  // which of them are checked.
  SecurityGroup chosen;
  chosen.add(1);
  chosen.add(3);  // not shown
  CheckListSelection sel;
  sel.group = &chosen;
  FakeControl c;
  fillCheckList(list, &c, &sel);
  // The group has two members, but one of them has no row, and the count covers shown rows.
  EXPECT_EQ(sel.checkedCount, 1);
  // With a filter the members have to be removed row by row. Emptying the group, as for an
  // unfiltered list, would lose id 3, which the user cannot see.
  setAllChecked(list, &c, &sel, 1, 1);
  EXPECT_EQ(chosen.contains(1), 0);
  EXPECT_EQ(chosen.contains(3), 1);
  EXPECT_EQ(sel.checkedCount, 0);
}

}  // namespace
