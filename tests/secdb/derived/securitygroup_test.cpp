// Security groups: new file names, the member text file, membership, the
// group file in its current and old form, saving and deleting.
#include <gtest/gtest.h>

#include "loader_util.h"
#include "platform/vcl/varchiver.h"

namespace {

using namespace loadertest;

TEST(SecurityGroupNamesTest, NewGroupFilesAreNumberedAfterTheirNamesStem) {
  // The stem is up to four characters of the cleaned name in lower case, followed by the first
  // free four-digit number. "Tech Stocks" gives "tech", and with 0001 and 0002 taken the result is
  // tech0003.SGP. A slash inside the name becomes an underscore, special characters at the ends
  // are dropped, and a name with nothing left falls back to SGRP.
  const struct {
    const char* name;
    std::vector<const char*> existing;
    const char* file;
  } cases[] = {
      {"Tech Stocks", {}, "tech0001.SGP"},
      {"Tech Stocks", {"tech0001.SGP"}, "tech0002.SGP"},
      {"Tech Stocks", {"TECH0001.sgp", "tech0002.SGP"}, "tech0003.SGP"},  // names compared without case
      {" * ?* ", {}, "SGRP0001.SGP"},
      {"", {}, "SGRP0001.SGP"},
      {"@Growth@", {}, "grow0001.SGP"},
      {"A/B", {}, "a_b0001.SGP"},
      {"X", {"x0001.SGP"}, "x0002.SGP"},
  };
  for (const auto& c : cases) {
    // Each case gets a directory of its own, because files left by an earlier case would shift the
    // number.
    zevtest::TempDir dir;
    for (const char* e : c.existing) dir.write(e, "");
    EXPECT_EQ(SecurityGroup::newFileName(c.name, dir.path()), c.file) << "'" << c.name << "'";
  }
}

TEST(SecurityGroupNamesTest, MemberFilesAreNamedAfterTheGroup) {
  // Unlike the group file, the text file keeps the name's full length and case. Special characters
  // inside turn into underscores; at the ends they are dropped along with blanks. When nothing is
  // left, as in the last case, the group file's own stem is used.
  const struct {
    const char* name;
    const char* groupFile;
    const char* text;
  } cases[] = {
      {"A/B", "a_b0001.SGP", "A_B.txt"},
      {"  *Tech Stocks?  ", "tech0001.SGP", "Tech Stocks.txt"},
      {"a@b*c?d\\e", "abcd0001.SGP", "a_b_c_d_e.txt"},
      {"\\ * \\", "SGRP0001.SGP", "SGRP0001.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(SecurityGroup::memberFileName(c.name, c.groupFile), c.text) << c.name;
}

TEST(SecurityGroupTest, MembersAreKeptOnceEach) {
  SecurityGroup g;
  // Members go in as 30, 10, 20 but are held as 10, 20, 30. That is why remove(20) returns
  // position 1 further down, and why removing the smallest member would return 0: for remove only
  // -1 means failure.
  EXPECT_EQ(g.add(30), 1);
  EXPECT_EQ(g.add(10), 1);
  EXPECT_EQ(g.add(20), 1);
  EXPECT_EQ(g.add(10), 0) << "already a member";
  EXPECT_EQ(g.count(), 3u);
  EXPECT_EQ(g.contains(20), 1);
  EXPECT_EQ(g.contains(40), 0);
  EXPECT_EQ(g.remove(20), 1) << "its position in the sorted set";
  EXPECT_EQ(g.remove(20), -1);
  EXPECT_EQ(g.count(), 2u);
  g.clearMembers();
  EXPECT_EQ(g.count(), 0u);

  SecurityGroup copy;
  g.name = "Copied";
  g.add(7);
  EXPECT_TRUE(copy.copyFrom(&g));
  EXPECT_EQ(copy.name, "Copied");
  EXPECT_EQ(copy.contains(7), 1);
  VString other("not a group");
  // copyFrom accepts other kinds of object as its argument, so it has to check the type itself and
  // answer false for a string or null.
  EXPECT_FALSE(copy.copyFrom(&other));
  EXPECT_FALSE(copy.copyFrom(nullptr));
}

TEST(SecurityGroupTest, TheMarkerOfAListBoxEntry) {
  EXPECT_STREQ(TextAfterGroupMarker("Tech   ->::tech0001.SGP"), "tech0001.SGP");
  // Only the first marker splits the entry; a later one belongs to the text that is returned. A
  // marker at the very end gives an empty string, which differs from the null returned when there
  // is no marker.
  EXPECT_STREQ(TextAfterGroupMarker("a->::b->::c"), "b->::c");
  EXPECT_STREQ(TextAfterGroupMarker("->::"), "");
  EXPECT_EQ(TextAfterGroupMarker("no marker"), nullptr);
  EXPECT_EQ(TextAfterGroupMarker(nullptr), nullptr);
}

// A group file as an older program wrote it: the same class record, the
// given tag and version, the name alone.
class OldGroup : public SecurityGroup {
 public:
  OldGroup(uint32_t tag, int32_t version) : tag_(tag), version_(version) {}
  // Replaces the record's body: tag, version, then the name, with no member list after it. The
  // order has to match what SecurityGroup reads back.
  void putTo(VArchiver& a) override {
    a << tag_ << version_;
    a.putObject(&name);
  }

 private:
  uint32_t tag_;
  int32_t version_;
};

// Fixture with a list of the own format and three saved securities, used both as the source of
// member symbols and as a list to filter.
class GroupFileTest : public LoaderTest {
 protected:
  // Three securities in the data folder; their ids by symbol.
  void SetUp() override {
    LoaderTest::SetUp();
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    // Passing the list to each save also enters the security in it, so no scan of the folder is
    // needed.
    ASSERT_EQ(saveDaily("ibm0001.SEC", 3, "IBM", list.get(), "Intl Machines"), 0);
    ASSERT_EQ(saveDaily("aapl0001.SEC", 3, "AAPL", list.get(), "Apple"), 0);
    ASSERT_EQ(saveDaily("msft0001.SEC", 3, "MSFT", list.get(), "Microsoft"), 0);
  }
  void TearDown() override {
    list.reset();
    LoaderTest::TearDown();
  }
  // The id of a security's price file (the files are named after the symbols).
  static int32_t id(const std::string& symbol) {
    // Computes the id without asking the list: "IBM" becomes "ibm0001.SEC", and the id follows
    // from that file name.
    std::string file = symbol + "0001.SEC";
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : file) c = char(std::tolower(static_cast<unsigned char>(c)));
    return int32_t(securityIdFromFileName(file.c_str(), FORMAT_OWN));
  }

  void writeOld(const std::string& file, uint32_t tag, int32_t version, const char* groupName) {
    OldGroup old(tag, version);
    old.name = groupName;
    VArchiver a;
    ASSERT_TRUE(a.openWrite(data(file)));
    a.putObject(&old);
    ASSERT_TRUE(a.close());
  }

  std::unique_ptr<SecurityList> list;
};

TEST_F(GroupFileTest, SavedGroupsReadBackWithTheirMembersAndSymbols) {
  SecurityGroup g;
  g.name = "Tech Stocks";
  // The argument is a path inside the directory, and only its directory part counts: the files end
  // up in the data folder, and no "x" is needed.
  g.setDirectory(data("x").c_str());
  // MSFT is added before IBM, so the order in the text file below cannot come from the order of
  // adding.
  ASSERT_EQ(g.add(id("MSFT")), 1);
  ASSERT_EQ(g.add(id("IBM")), 1);
  ASSERT_EQ(g.save(list.get()), 1);
  EXPECT_EQ(g.fileName, "tech0001.SGP");
  // The members' symbols in the list's order (by name: Intl Machines, Microsoft).
  EXPECT_EQ(tmp.read("data/Tech Stocks.txt"), "IBM\r\nMSFT\r\n");

  SecurityGroup back;
  back.setDirectory(data("x").c_str());
  ASSERT_TRUE(back.load("TECH0001.SGP"));
  EXPECT_EQ(back.name, "Tech Stocks");
  EXPECT_EQ(back.count(), 2u);
  EXPECT_EQ(back.contains(id("IBM")), 1);
  EXPECT_EQ(back.contains(id("AAPL")), 0);
  SecurityGroup nameOnly;
  nameOnly.setDirectory(data("x").c_str());
  ASSERT_TRUE(nameOnly.loadName("tech0001.SGP"));
  EXPECT_EQ(nameOnly.name, "Tech Stocks");
  EXPECT_EQ(nameOnly.count(), 0u);
  // The flag must not stay set after loadName, or a later full load of the same object would skip
  // the members.
  EXPECT_EQ(nameOnly.nameOnly, 0);

  // A second group of the same stem takes the next number; saving again
  // keeps the file.
  SecurityGroup second;
  second.name = "Technology";
  second.setDirectory(data("x").c_str());
  ASSERT_EQ(second.save(nullptr), 1);
  EXPECT_EQ(second.fileName, "tech0002.SGP");
  // The file name was set by the first save, so this one writes to the same file instead of moving
  // on to tech0003.SGP.
  ASSERT_EQ(second.save(nullptr), 1);
  EXPECT_EQ(second.fileName, "tech0002.SGP");
  EXPECT_FALSE(std::filesystem::exists(data("Technology.txt"))) << "no list, no member file";

  // While the list is filtered by the group, the member file still gets
  // every member the list holds.
  list->setGroupFilter("tech0001.SGP", dataDir.c_str());
  // The filter reads the group file as last saved, with two members, so AAPL is hidden from the
  // list when it joins the group in the next step.
  ASSERT_EQ(list->count(), 2);
  ASSERT_EQ(g.add(id("AAPL")), 1);
  ASSERT_EQ(g.save(list.get()), 1);
  EXPECT_EQ(tmp.read("data/Tech Stocks.txt"), "AAPL\r\nIBM\r\nMSFT\r\n");

  g.deleteFile();
  EXPECT_FALSE(std::filesystem::exists(data("tech0001.SGP")));
  // Deleting the file also resets the object, so a later save would need a name again.
  EXPECT_TRUE(g.fileName.isEmpty());
  EXPECT_TRUE(g.name.isEmpty());
  EXPECT_EQ(g.count(), 0u);
}

TEST_F(GroupFileTest, AnIncompleteGroupIsNotSaved) {
  SecurityGroup noName;
  noName.setDirectory(data("x").c_str());
  EXPECT_EQ(noName.save(list.get()), 0);
  SecurityGroup noDirectory;
  noDirectory.name = "Orphans";
  EXPECT_EQ(noDirectory.save(list.get()), 0);
  // The folder still holds the price files from SetUp, so the check goes by extension and not by
  // an empty directory.
  for (const auto& e : std::filesystem::directory_iterator(dataDir))
    EXPECT_NE(platform::path::extension(e.path().string()), ".SGP") << e.path();
  // A directory that cannot take the file.
  SecurityGroup nowhere;
  nowhere.name = "Nowhere";
  nowhere.setDirectory(data("missing/x").c_str());
  EXPECT_EQ(nowhere.save(list.get()), 0);
}

TEST_F(GroupFileTest, OldAndForeignGroupFiles) {
  writeOld("old0001.SGP", SecurityGroup::ARCHIVE_TAG, 1, "Old Favourites");
  SecurityGroup g;
  g.setDirectory(data("x").c_str());
  // A member is present before the load, so the count of 0 shows that loading replaces the old
  // members and does not merge with them.
  g.add(5);
  ASSERT_TRUE(g.load("old0001.SGP"));
  EXPECT_EQ(g.name, "Old Favourites");
  EXPECT_EQ(g.count(), 0u) << "a version-1 file holds the name alone";

  writeOld("tag0001.SGP", 0x12345678u, 2, "Wrong Tag");
  g.name = "Kept?";
  g.add(5);
  // True means that the archive could be opened and read, not that it held a group. A caller has
  // to look at the name to tell the two apart.
  EXPECT_TRUE(g.load("tag0001.SGP"));
  EXPECT_TRUE(g.name.isEmpty()) << "nothing of a record without the tag is read";
  EXPECT_EQ(g.count(), 0u);

  tmp.write("data/junk0001.SGP", "not an archive");
  // Unlike a foreign tag, content that is no archive, a missing file and an empty name all make
  // load itself fail.
  EXPECT_FALSE(g.load("junk0001.SGP"));
  EXPECT_FALSE(g.load("none0001.SGP"));
  EXPECT_FALSE(g.load(""));
}

}  // namespace
