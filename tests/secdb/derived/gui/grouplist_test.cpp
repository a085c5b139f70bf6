// The group list of a directory in a list box: its entries, the cache that
// reads a directory's group files once, and selecting a group's entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vwindow.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "support/test_env.h"

namespace {

class GroupListTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // The cache of group entries outlives a test, so it is emptied before and after each one;
    // otherwise a test could be shown the groups of an earlier one.
    clearGroupList();
    parent = std::make_unique<VView>(VFrame::pixels(0, 0, 300, 200), nullptr);
    box = std::make_unique<VListBox>(VFrame::pixels(0, 0, 280, 180), parent.get());
    first = tmp.file("first");
    second = tmp.file("second");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
  }
  void TearDown() override {
    // The box was made as a child of parent, so it goes first.
    box.reset();
    parent.reset();
    clearGroupList();
    IsolatedTest::TearDown();
  }

  // No file name is passed, so save derives one from the group's name: Tech Stocks becomes
  // tech0001.SGP. A failed ASSERT here ends only this helper, and the calling test runs on.
  void saveGroup(const std::string& dir, const char* name) {
    SecurityGroup g;
    g.name = name;
    g.directory = dir;
    ASSERT_EQ(g.save(nullptr), 1) << name;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (int k = 0; k < box->count(); ++k) {
      VString s;
      box->getString(k, s);
      out.push_back(s.str());
    }
    return out;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const std::string& e : entries()) {
      const char* f = TextAfterGroupMarker(e.c_str());
      out.push_back(f ? f : "(none)");
    }
    return out;
  }
  int16_t fill(const std::string& dir) {
    VPathString path(dir);
    return fillGroupList(box.get(), &path);
  }

  std::unique_ptr<VView> parent;
  std::unique_ptr<VListBox> box;
  std::string first, second;
};

TEST_F(GroupListTest, EntriesNameEachGroupAndItsFile) {
  saveGroup(first, "Tech Stocks");
  saveGroup(first, "Banks");
  // The extension alone is not enough: this file has it but holds no group, and so gets no entry.
  tmp.write("first/junk0001.sgp", "not a group file");
  tmp.write("first/notes.txt", "");
  ASSERT_EQ(fill(first), 1);
  EXPECT_EQ(files(), (std::vector<std::string>{"bank0001.SGP", "tech0001.SGP"}));
  const std::vector<std::string> e = entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].rfind("Banks", 0), 0u);
  EXPECT_NE(e[0].find("->::bank0001.SGP"), std::string::npos);
  EXPECT_EQ(fill(tmp.file("empty")), 0);
  EXPECT_EQ(box->count(), 0);
}

TEST_F(GroupListTest, ADirectoryIsReadOnceUntilAnotherIsListed) {
  saveGroup(first, "Tech Stocks");
  ASSERT_EQ(fill(first), 1);
  // Saved after the directory was read, so the next fill must not show it.
  saveGroup(first, "Banks");
  // A path of a file in the directory names the same directory.
  ASSERT_EQ(fill(first + "/anything.SEC"), 1);
  EXPECT_EQ(files(), (std::vector<std::string>{"tech0001.SGP"})) << "the cached entries";

  saveGroup(second, "Utilities");
  ASSERT_EQ(fill(second), 1);
  EXPECT_EQ(files(), (std::vector<std::string>{"util0001.SGP"}));
  // Listing second has pushed first out of the cache, so first is read anew and Banks now turns
  // up.
  ASSERT_EQ(fill(first), 1);
  EXPECT_EQ(files(), (std::vector<std::string>{"bank0001.SGP", "tech0001.SGP"}));
}

TEST_F(GroupListTest, SelectingAGroupsEntry) {
  saveGroup(first, "Tech Stocks");
  saveGroup(first, "Banks");
  ASSERT_EQ(fill(first), 1);
  // Entry 0 is Banks and entry 1 is Tech Stocks. File names match in any case, and a full path
  // counts by its file name.
  EXPECT_EQ(selectGroupEntry(box.get(), "TECH0001.sgp"), 1);
  EXPECT_EQ(box->selectedItem(), 1);
  EXPECT_EQ(selectGroupEntry(box.get(), (first + "/bank0001.SGP").c_str()), 0);
  EXPECT_EQ(box->selectedItem(), 0);
  // Moved off entry 0 beforehand, so that the fall back to it after a failed search can be seen.
  box->selectItem(1);
  EXPECT_EQ(selectGroupEntry(box.get(), "none0001.SGP"), -1);
  EXPECT_EQ(box->selectedItem(), 0);
  EXPECT_EQ(selectGroupEntry(box.get(), nullptr), -1);

  SecurityGroup g;
  g.directory = first;
  ASSERT_TRUE(g.load("tech0001.SGP"));
  EXPECT_EQ(g.selectInList(box.get()), 1);

  SecurityList list(first.c_str(), FORMAT_OWN);
  box->selectItem(1);
  // Without a group filter the first entry is selected and 0 returned, the same result as for a
  // match at entry 0. The selection was put on entry 1 before, so the change shows.
  EXPECT_EQ(selectListGroup(box.get(), &list), 0) << "no group filter";
  EXPECT_EQ(box->selectedItem(), 0);
  list.setGroupFilter("tech0001.SGP", first.c_str());
  ASSERT_NE(list.groupFilter(), nullptr);
  EXPECT_EQ(selectListGroup(box.get(), &list), 1);
  EXPECT_EQ(selectGroupEntry(nullptr, "tech0001.SGP"), -1);
}

}  // namespace
