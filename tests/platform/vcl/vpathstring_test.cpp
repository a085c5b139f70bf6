// VPathString: parts, building paths, equality, and files opened, listed,
// removed and renamed.
#include "platform/vcl/vpathstring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/vcl/vcollection.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vfile.h"
#include "support/test_env.h"

// Splits paths into parts, rebuilds them, compares them and then uses them on real files. The
// first tests work on text alone and accept both slash styles, with or without a drive. The later
// ones run in a temporary folder and show that a path finds an existing file whatever its case.
// Some calls change the path object itself: buildPath(), a findFile() that matches and a rename()
// that succeeds leave the new path in it.
TEST(VPathString, Parts) {
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* stem;
    const char* suffix;
  };
  const Case cases[] = {
      {"C:\\ZEV\\DATA\\IBM.SEC", "C:", "C:\\ZEV\\DATA", "IBM.SEC", "IBM", "SEC"},
      {"data/ibm.sec", "", "data", "ibm.sec", "ibm", "sec"},
      {"..\\charts\\daily.cht", "", "..\\charts", "daily.cht", "daily", "cht"},
      {"c:master", "c:", "c:", "master", "master", ""},
      {"\\TICLIST.DAT", "", "\\", "TICLIST.DAT", "TICLIST", "DAT"},
      {"C:\\ZEV\\charts\\", "C:", "C:\\ZEV\\charts", "", "", ""},
      {"archive.tar.gz", "", "", "archive.tar.gz", "archive.tar", "gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    VPathString p(c.path);
    VString drive, dir, name, stem, suffix;
    // The result must say whether the part exists, so it is true exactly when the expected text is
    // not empty.
    EXPECT_EQ(p.driveOf(drive), *c.drive != 0);
    EXPECT_EQ(p.directoryOf(dir), *c.directory != 0);
    EXPECT_EQ(p.nameOf(name), *c.name != 0);
    // The split is at the last dot: archive.tar.gz has the stem archive.tar and the suffix gz.
    p.stemOf(stem);
    p.suffixOf(suffix);
    EXPECT_STREQ(drive.gets(), c.drive);
    EXPECT_STREQ(dir.gets(), c.directory);
    EXPECT_STREQ(name.gets(), c.name);
    EXPECT_STREQ(stem.gets(), c.stem);
    EXPECT_STREQ(suffix.gets(), c.suffix);
  }
}

TEST(VPathString, BuildPathReplacesTheGivenParts) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* result;
  };
  // A null part is kept from the old path. A given name replaces stem and suffix together, so
  // a\b.txt with "c" becomes a\c. The drive may come without its colon and the extension with or
  // without its dot. An absolute directory such as /home/u/export drops the old drive, while the
  // relative "export" keeps it, giving C:export/IBM.csv.
  const Case cases[] = {
      {"C:\\ZEV\\help\\", nullptr, nullptr, "zevhelp.hlp", nullptr, "C:\\ZEV\\help\\zevhelp.hlp"},
      {"D:\\data\\IBM.SEC", "E", nullptr, nullptr, nullptr, "E:\\data\\IBM.SEC"},
      {"IBM.CSV", nullptr, "C:\\export", nullptr, nullptr, "C:\\export\\IBM.CSV"},
      {"C:\\old\\IBM.SEC", nullptr, "/home/u/export", nullptr, "CSV", "/home/u/export/IBM.CSV"},
      {"C:\\old\\IBM.SEC", nullptr, "export", nullptr, ".csv", "C:export/IBM.csv"},
      {"C:\\old\\IBM.SEC", "", nullptr, nullptr, nullptr, "\\old\\IBM.SEC"},
      {"a\\b.txt", nullptr, nullptr, "c", nullptr, "a\\c"},
      {"a\\b.txt", nullptr, nullptr, nullptr, "", "a\\b"},
      {"", nullptr, "/tmp/x", "f.dat", nullptr, "/tmp/x/f.dat"},
  };
  for (const auto& c : cases) {
    VPathString p(c.path);
    p.buildPath(c.drive, c.dir, c.name, c.ext);
    EXPECT_STREQ(p.gets(), c.result) << c.path;
  }
}

TEST(VPathString, EqualWhenTheyNameTheSameFile) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"data\\IBM.SEC", "data/ibm.sec", true},   {"data/./x/../IBM.SEC", "DATA/IBM.SEC", true},
      {"data/IBM.SEC", "data/IBM.SE", false},    {"a/b", "a//b/", true},
      {"data/IBM.SEC", "other/IBM.SEC", false},
  };
  for (const auto& c : cases) {
    VPathString a(c.a), b(c.b);
    EXPECT_EQ(a.isEqual(&b), c.equal) << c.a << " = " << c.b;
    // Equal paths must share a hash or hashed look-ups would miss them; unequal paths may collide,
    // so nothing is asked of them.
    if (c.equal) {
      EXPECT_EQ(a.hash(), b.hash()) << c.a;
    }
    EXPECT_EQ(a.compare(&b) == 0, c.equal) << c.a;
  }
  // A dictionary keyed by paths finds a key written another way.
  VDictionary d;
  VPathString key("C:\\ZEV\\DATA\\IBM.SEC");
  VString value("loaded");
  d.atKeyPut(&key, &value);
  VPathString probe("c:/zev/data/ibm.sec");
  EXPECT_EQ(d.atKey(&probe), &value);
  // Plain text works too, because the filed key is a path and the comparison ignores case and
  // slash style.
  EXPECT_EQ(d.atKey("C:/ZEV/DATA/IBM.SEC"), &value);
}

class VPathFiles : public zevtest::IsolatedTest {};

// Names written in another case find the file that exists, through every
// way of opening it.
TEST_F(VPathFiles, CaseInsensitiveOpening) {
  tmp.write("Data/security.idx", "index");
  // Differs from the file on disk in slash style and in the case of both folder and file name.
  const std::string asNamed = tmp.path() + "\\DATA\\SECURITY.IDX";
  VPathString p(asNamed);
  EXPECT_TRUE(p.exists());
  EXPECT_TRUE(p.isFile());
  EXPECT_EQ(p.fileSize(), 5);
  EXPECT_GT(p.modifyTime(), 0);
  // resolved() returns the spelling found on disk, not the one asked for.
  EXPECT_EQ(p.resolved(), tmp.file("Data/security.idx"));

  VFile f(p);
  ASSERT_TRUE(f.open(VFile::ReadOnly)) << f.lastError();
  // Zero-filled, so the 5 bytes read are followed by a terminator and can be compared as a string.
  char buf[16] = {};
  EXPECT_EQ(f.read(buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "index");
  f.close();

  // Replacing goes to the existing file, not to a second one beside it.
  ASSERT_TRUE(f.open(VFile::Create));
  f.puts("new index");
  ASSERT_TRUE(f.close()) << f.lastError();
  EXPECT_EQ(tmp.read("Data/security.idx"), "new index");
  // A count of 2 would mean that a second file, SECURITY.IDX, had been created beside the first.
  EXPECT_EQ(VPathString(tmp.path() + "/Data").listNames("*").size(), 1u);

  // A new file lands in the existing folder, under the name as given.
  VFile created(tmp.path() + "/DATA/NEW.IDX");
  ASSERT_TRUE(created.open(VFile::Create));
  ASSERT_TRUE(created.close()) << created.lastError();
  EXPECT_TRUE(VPathString(tmp.file("Data/NEW.IDX")).isFile());
}

TEST_F(VPathFiles, FindAndListInNameOrder) {
  tmp.write("db/b.tpl", "");
  tmp.write("db/A.TPL", "");
  tmp.write("db/c.sec", "");
  tmp.write("db/sub.tpl/x", "");  // a folder whose name matches
  VPathString folder(tmp.file("db"));

  auto names = folder.listNames("*.tpl");
  // The pattern ignores case, so A.TPL matches, while the folder sub.tpl is left out unless
  // Directory is asked for, as in the call with 3 results below.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "A.TPL");
  EXPECT_EQ(names[1], "b.tpl");
  EXPECT_EQ(folder.listNames("*.tpl", VPathString::Normal | VPathString::Directory).size(), 3u);
  EXPECT_EQ(folder.listNames("*.*").size(), 3u);

  VOrdCollect listed;
  EXPECT_EQ(folder.listNames(listed, "*.SEC"), 1u);
  EXPECT_STREQ(static_cast<VString*>(listed.at(0))->gets(), "c.sec");
  // The listing fills the collection with new strings that belong to the caller.
  listed.freeContents();

  // Works on a copy, because a match replaces the path with that of the file found, and folder is
  // needed for comparison.
  VPathString found = folder;
  // The result is a code, not a truth value: 0 for a match, 2 when nothing matches and 3 when the
  // folder does not exist. Testing it as a bool would read success as failure.
  EXPECT_EQ(found.findFile("*.hdr", VPathString::Normal), 2);
  EXPECT_STREQ(found.gets(), folder.gets());  // unchanged when nothing matched
  EXPECT_EQ(found.findFile("*.TPL", VPathString::Normal), 0);
  EXPECT_EQ(found.name(), "A.TPL");
  VPathString missing(tmp.file("nowhere"));
  EXPECT_EQ(missing.findFile("*", VPathString::Normal), 3);
}

TEST_F(VPathFiles, RemoveNeverTakesAFoldersContents) {
  tmp.write("export/IBM.SEC", "data");
  VPathString folder(tmp.file("export"));
  EXPECT_FALSE(folder.remove());  // not empty: the exported data stay
  EXPECT_TRUE(VPathString(tmp.file("export/ibm.sec")).remove());
  // The same call that failed above succeeds now that the folder is empty.
  EXPECT_TRUE(folder.remove());
  EXPECT_FALSE(folder.exists());
  EXPECT_FALSE(folder.remove());
}

TEST_F(VPathFiles, RenameAndMakeDirectory) {
  // None of the three levels exists yet; makeDirectory() creates the parents as well.
  VPathString dir(tmp.file("a/b/c"));
  EXPECT_TRUE(dir.makeDirectory());
  EXPECT_TRUE(dir.isDirectory());
  tmp.write("a/b/c/old.txt", "x");
  VPathString p(tmp.file("A/B/C/OLD.TXT"));
  EXPECT_TRUE(p.rename(VPathString(tmp.file("a/b/c/new.txt"))));
  // A successful rename makes p follow the file to its new name.
  EXPECT_EQ(p.name(), "new.txt");
  EXPECT_EQ(tmp.read("a/b/c/new.txt"), "x");
  // old.txt has already been moved away, so there is nothing to rename.
  EXPECT_FALSE(VPathString(tmp.file("a/b/c/old.txt")).rename(VPathString(tmp.file("z"))));
}

TEST_F(VPathFiles, CurrentDirectoryAndJoiningAChosenName) {
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end; later tests would otherwise inherit it.
  char saved[PATH_MAX];
  ASSERT_TRUE(::getcwd(saved, sizeof saved));
  tmp.write("progs/QW.EXE", "");
  VPathString dir(tmp.file("PROGS"));
  ASSERT_TRUE(dir.setCurrent());
  VPathString chosen;
  ASSERT_TRUE(chosen.asCurrent());
  // The name must land inside the current folder. That needs asCurrent() to leave a path that
  // counts wholly as a directory; otherwise buildPath() would replace the last component, progs,
  // with QW.EXE.
  chosen.buildPath(nullptr, nullptr, "QW.EXE");
  EXPECT_TRUE(chosen.isFile()) << chosen.gets();
  EXPECT_TRUE(VFile::exists("qw.exe"));  // relative to the current directory
  ASSERT_EQ(::chdir(saved), 0);
}
