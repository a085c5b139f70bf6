// The path policy and safe rewrites: separators, drive letters, case-
// insensitive opening, AtomicFile.
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/base/atomic_file.h"
#include "platform/base/dirs.h"
#include "support/test_env.h"

namespace path = platform::path;

// The split falls at the last separator of either kind, so "a\\b/c.Tik" gives the folder "a\\b". A
// drive prefix is a folder even without a separator, and a root keeps its own, so "/SECURITY.IDX"
// gives "/" and not an empty text. A dot that begins the name starts no extension: ".hidden" has
// none.
TEST(Path, SplitsOnBothSeparatorsAndKeepsCase) {
  struct Case { const char* in; const char* dir; const char* name; const char* ext; };
  const Case cases[] = {
      {"C:\\ZEV\\DATA\\IBM.SEC", "C:\\ZEV\\DATA", "IBM.SEC", ".SEC"},
      {"data/Ibm.sec", "data", "Ibm.sec", ".sec"},
      {"a\\b/c.Tik", "a\\b", "c.Tik", ".Tik"},
      {"C:IBM.SEC", "C:", "IBM.SEC", ".SEC"},
      {"C:\\", "C:\\", "", ""},
      {"/SECURITY.IDX", "/", "SECURITY.IDX", ".IDX"},
      {"README", "", "README", ""},
      {".hidden", "", ".hidden", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(path::directory(c.in), c.dir);
    EXPECT_EQ(path::fileName(c.in), c.name);
    EXPECT_EQ(path::extension(c.in), c.ext);
  }
  // The stem loses both the folder and the extension, and its case stays as written.
  EXPECT_EQ(path::stem("x/WorkSpace1.ZWS"), "WorkSpace1");
}

// The letter comes back in upper case, and 0 stands for no drive, which a digit before the colon
// gives too. "C:ZEV" names a drive but starts at that drive's current folder, so it is relative.
// One leading separator of either kind is enough to be absolute.
TEST(Path, DriveLettersAndAbsolutePaths) {
  EXPECT_EQ(path::driveLetter("c:\\x"), 'C');
  EXPECT_EQ(path::driveLetter("1:\\x"), 0);
  EXPECT_EQ(path::driveLetter("/x"), 0);
  EXPECT_TRUE(path::isAbsolute("C:\\ZEV"));
  EXPECT_FALSE(path::isAbsolute("C:ZEV"));
  EXPECT_TRUE(path::isAbsolute("/tmp"));
  EXPECT_TRUE(path::isAbsolute("\\ZEV"));
  EXPECT_FALSE(path::isAbsolute("ZEV\\DATA"));
}

// A folder written with backslashes is joined with one, others with a slash, and a separator
// already at the end is not doubled. "C:" gets none, because "C:\\y" would be a different,
// absolute path. An absolute second part replaces the folder altogether.
TEST(Path, JoinsWithTheFoldersOwnSeparator) {
  EXPECT_EQ(path::join("C:\\ZEV", "IBM.SEC"), "C:\\ZEV\\IBM.SEC");
  EXPECT_EQ(path::join("C:\\ZEV\\", "IBM.SEC"), "C:\\ZEV\\IBM.SEC");
  EXPECT_EQ(path::join("/tmp/x", "y"), "/tmp/x/y");
  EXPECT_EQ(path::join("data", "y"), "data/y");
  EXPECT_EQ(path::join("C:", "y"), "C:y");
  EXPECT_EQ(path::join("", "y"), "y");
  EXPECT_EQ(path::join("/tmp", "/abs"), "/abs");
  EXPECT_EQ(path::join("/tmp", "D:\\abs"), "D:\\abs");
}

TEST(Path, NativeForm) {
  ::setenv("ZEV_DRIVE_D", "/mnt/cd/", 1);
  // The slash that ends the mapping is not doubled, and ".." takes DATA away: "/mnt/cd/" with ZEV,
  // DATA, "..", IBM.SEC becomes "/mnt/cd/ZEV/IBM.SEC".
  EXPECT_EQ(path::toNative("D:\\ZEV\\DATA\\..\\IBM.SEC"), "/mnt/cd/ZEV/IBM.SEC");
  ::unsetenv("ZEV_DRIVE_D");
  // The same letter gives another result once the variable is gone, so a mapping must not be
  // remembered across a change of the environment.
  EXPECT_EQ(path::toNative("D:\\ZEV\\IBM.SEC"), "/ZEV/IBM.SEC");
  EXPECT_EQ(path::toNative("a\\.\\b//c"), "a/b/c");
  // A relative path keeps a leading ".." because there is no earlier part for it to remove; at the
  // root, in the next case, the surplus ".." is dropped instead.
  EXPECT_EQ(path::toNative("..\\charts\\x.cht"), "../charts/x.cht");
  EXPECT_EQ(path::toNative("/a/../../b"), "/b");
  // A lone "." must not be reduced to an empty path.
  EXPECT_EQ(path::toNative("."), ".");
}

TEST(Path, OpeningFallsBackToCaseInsensitiveLookup) {
  zevtest::TempDir tmp;
  tmp.write("Data/security.idx", "x");
  // The answer carries the spelling found on disk for the folder and the file, not the one asked
  // for, and it is in native form although the request mixes both separators.
  EXPECT_EQ(path::resolve(tmp.path() + "\\DATA\\SECURITY.IDX"), tmp.path() + "/Data/security.idx");
  EXPECT_EQ(path::resolve(tmp.path() + "/Data/security.idx"), tmp.path() + "/Data/security.idx");
  EXPECT_TRUE(path::exists(tmp.path() + "/data/Security.Idx"));
  EXPECT_TRUE(path::isDirectory(tmp.path() + "/DATA"));
  // A name that matches nothing resolves to itself, so it is created as named.
  EXPECT_EQ(path::resolve(tmp.path() + "/DATA/NEW.SEC"), tmp.path() + "/Data/NEW.SEC");
  // With no folder matching NOPE in any case, the rest of the path stays as given; resolving
  // creates nothing, as the next check shows.
  EXPECT_EQ(path::resolve(tmp.path() + "/NOPE/NEW.SEC"), tmp.path() + "/NOPE/NEW.SEC");
  EXPECT_FALSE(path::exists(tmp.path() + "/NOPE"));
  // A file in any case is there and no folder; a folder or nothing is not.
  EXPECT_TRUE(path::existsNotDirectory(tmp.path() + "/DATA/Security.IDX"));
  EXPECT_FALSE(path::existsNotDirectory(tmp.path() + "/data"));
  EXPECT_FALSE(path::existsNotDirectory(tmp.path() + "/DATA/NEW.SEC"));
}

TEST(AtomicFile, ReplacesTargetOnlyOnCommit) {
  zevtest::TempDir tmp;
  std::string target = tmp.write("prices.sec", "old");
  {
    // This object goes out of scope without a commit, which must drop the new content and leave
    // the target untouched.
    platform::AtomicFile f(target);
    ASSERT_TRUE(f.write("new content"));
    EXPECT_EQ(tmp.read("prices.sec"), "old");  // abandoned: old file stays
  }
  EXPECT_EQ(tmp.read("prices.sec"), "old");
  {
    // The second argument is a bare name, and the temporary file is placed beside the target under
    // it. After the commit no file of that name may remain.
    platform::AtomicFile f(target, "~SecFile.tmp");
    EXPECT_EQ(f.tempPath(), tmp.file("~SecFile.tmp"));
    ASSERT_TRUE(f.write("new"));
    ASSERT_TRUE(f.commit());
  }
  EXPECT_EQ(tmp.read("prices.sec"), "new");
  EXPECT_FALSE(path::exists(tmp.file("~SecFile.tmp")));
}

// Without the wait for the disk a rewrite still replaces the file whole, and
// a failed write still leaves the old one.
TEST(AtomicFile, WithoutTheDiskFlushTheReplaceStaysAllOrNothing) {
  zevtest::TempDir tmp;
  const std::string target = tmp.write("1234.lst", "old");
  ASSERT_TRUE(platform::writeFileAtomically(target, "new", nullptr, /*flushToDisk=*/false));
  EXPECT_EQ(tmp.read("1234.lst"), "new");
  // The hook sees each step of a write and answers an errno to make it fail, or 0 to let it go on.
  // It is set after the first rewrite, which has to succeed, and stays in force to the end of the
  // test.
  platform::ScopedAtomicFileHook noRoom([](platform::AtomicStep step, size_t, size_t&) {
    return step == platform::AtomicStep::Write ? ENOSPC : 0;
  });
  EXPECT_FALSE(platform::writeFileAtomically(target, "newer", nullptr, false));
  EXPECT_EQ(tmp.read("1234.lst"), "new");
}

TEST(AtomicFile, FailureLeavesTheOldFileAndSaysWhy) {
  zevtest::TempDir tmp;
  std::string err;
  // The temporary file goes into the target's own folder, so a missing folder fails at that first
  // step, and the message has to name it.
  EXPECT_FALSE(platform::writeFileAtomically(tmp.file("missing/folder/x.ini"), "x", &err));
  EXPECT_NE(err.find("temporary"), std::string::npos) << err;
  // A target that is a folder cannot be replaced by a file.
  tmp.write("dir/keep", "k");
  EXPECT_FALSE(platform::writeFileAtomically(tmp.file("dir"), "x", &err));
  EXPECT_EQ(tmp.read("dir/keep"), "k");
}

// The drive table: drives.ini in the Windows directory, the environment over
// it, C always; an unmapped letter still resolves under the root.
class DriveTable : public zevtest::IsolatedTest {};

TEST_F(DriveTable, FileThenEnvironmentThenChangedFile) {
  const std::string x = tmp.path() + "/x", y = tmp.path() + "/y";
  const std::string ini = platform::dirs::windowsDirectory() + "/drives.ini";
  // The stream is a temporary object, so the file is closed at the end of the statement and
  // complete before the next lookup reads it.
  auto writeIni = [&](const std::string& text) {
    std::ofstream(ini, std::ios::trunc) << text;
  };
  ::unsetenv("ZEV_DRIVE_X");
  ::unsetenv("ZEV_DRIVE_Q");
  // One text holds the cases: Q sits in a foreign section and is ignored, X has blanks around it
  // and a trailing slash to drop, and K has an empty value, which maps nothing. The section name
  // matches in any case, being "[drives]" here and "[Drives]" below.
  writeIni("[Other]\nQ=/nowhere\n\n[drives]\n; the test's drive\n X = " + x + "/ \nK=\n");
  struct Case {
    char letter;
    bool mapped;
    std::string native;  // of "<letter>:\\a\\b"
  };
  const Case fromFile[] = {{'X', true, x + "/a/b"}, {'x', true, x + "/a/b"}, {'C', true, "/a/b"},
                           {'Q', false, "/a/b"},    {'K', false, "/a/b"}};
  for (const Case& c : fromFile) {
    EXPECT_EQ(path::driveMapped(c.letter), c.mapped) << c.letter;
    EXPECT_EQ(path::toNative(std::string(1, c.letter) + ":\\a\\b"), c.native) << c.letter;
  }
  EXPECT_EQ(path::mappedDrives(), "CX");

  ::setenv("ZEV_DRIVE_X", y.c_str(), 1);
  ::setenv("ZEV_DRIVE_Q", "/tmp", 1);
  // Both sources name X now, and the environment's folder y wins over the file's x.
  EXPECT_EQ(path::toNative("X:\\a"), y + "/a");
  // Q is mapped by the environment alone and still takes its alphabetical place between C and X.
  EXPECT_EQ(path::mappedDrives(), "CQX");
  ::unsetenv("ZEV_DRIVE_X");
  ::unsetenv("ZEV_DRIVE_Q");

  writeIni("[Drives]\nD=/mnt/cd\n");
  // X had its variable removed above and is no longer in the file, so neither source maps it; the
  // rewritten file is noticed without a restart.
  EXPECT_FALSE(path::driveMapped('X'));
  EXPECT_EQ(path::toNative("X:\\a"), "/a");
  EXPECT_EQ(path::mappedDrives(), "CD");
  std::remove(ini.c_str());
  EXPECT_EQ(path::mappedDrives(), "C");
}
