// Private profile files with Windows semantics: values, lists, truncation,
// writes, other processes.
#include "platform/win32/profile.h"

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "platform/win32/errors.h"
#include "support/test_env.h"

namespace {

class Profile : public zevtest::IsolatedTest {
 protected:
  std::string ini(const std::string& content, const std::string& name = "test.ini") {
    return tmp.write(name, content);
  }
  std::string get(const std::string& file, const char* section, const char* key, const char* def = "dflt",
                  DWORD size = 256) {
    std::vector<char> buf(size + 1, '#');
    DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, file.c_str());
    return std::string(buf.data(), n);
  }
  // A double-zero list as its items.
  static std::vector<std::string> items(const char* p) {
    std::vector<std::string> out;
    for (; *p; p += out.back().size() + 1) out.emplace_back(p);
    return out;
  }
  std::vector<std::string> list(const std::string& file, const char* section) {
    char buf[512];
    GetPrivateProfileString(section, nullptr, "", buf, sizeof buf, file.c_str());
    return items(buf);
  }
};

const char* const kSample =
    "; settings of the test\r\n"
    "[Main]\r\n"
    "Name = Brevant Suite  \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Empty=\r\n"
    "Url=http://host//path\r\n"
    "=no key\r\n"
    "; a comment inside\r\n"
    "name=second one is hidden\r\n"
    "\r\n"
    "[ Other Section ]\r\n"
    "k=v\r\n"
    "[Blank]\r\n"
    "[]\r\n"
    "[main]\r\n"
    "Late=not seen: only the first section of a name counts\r\n";

TEST_F(Profile, ValuesFollowWindowsRules) {
  std::string f = ini(kSample);
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"Main", "Name", "Brevant Suite"},        // blanks around key and value go
      {"MAIN", "name", "Brevant Suite"},        // names match without case; the first key counts
      {"Main", "Quoted", "  padded  "},         // one pair of quotes goes, its inside stays
      {"Main", "Single", "x"},
      {"Main", "Empty", ""},                    // present and empty is not the default
      {"Main", "Url", "http://host//path"},
      {"Main", "Missing", "dflt"},
      {"Main", "Late", "dflt"},
      {"Other Section", "K", "v"},              // blanks inside the brackets go
      {"Nowhere", "k", "dflt"},
      {"Blank", "k", "dflt"},
  };
  for (auto& c : cases) EXPECT_EQ(get(f, c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(Profile, MissingFileGivesTheDefaultWithoutTrailingBlanks) {
  std::string f = tmp.file("absent.ini");
  EXPECT_EQ(get(f, "S", "k", "fallback   "), "fallback");
  EXPECT_EQ(get(f, "S", "k", nullptr), "");
  EXPECT_EQ(GetPrivateProfileInt("S", "k", -7, f.c_str()), static_cast<UINT>(-7));
  EXPECT_TRUE(list(f, nullptr).empty());
  struct stat st;
  EXPECT_NE(::stat(f.c_str(), &st), 0) << "reading must not create the file";
}

TEST_F(Profile, ListsOfSectionsAndKeys) {
  std::string f = ini(kSample);
  EXPECT_EQ(list(f, nullptr), (std::vector<std::string>{"Main", "Other Section", "Blank"}));
  EXPECT_EQ(list(f, "main"), (std::vector<std::string>{"Name", "Quoted", "Single", "Empty", "Url"}));
  // An empty section is listed but has no keys: the buffer holds two zeros.
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(GetPrivateProfileString("Blank", nullptr, "", buf, sizeof buf, f.c_str()), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(GetPrivateProfileSection("Blank", buf, sizeof buf, f.c_str()), 0u);
  EXPECT_EQ(buf[0], 0);
  // The return value counts the inner zeros, not the final one.
  char names[64];
  EXPECT_EQ(GetPrivateProfileString("Other Section", nullptr, "", names, sizeof names, f.c_str()), 2u);
  EXPECT_EQ(std::string(names, 3), std::string("k\0\0", 3));
}

TEST_F(Profile, TruncationAsWindowsDoesIt) {
  std::string f = ini("[S]\r\nkey=abcdefgh\r\n[Second]\r\n[Third]\r\n");
  struct Case {
    const char* section;
    const char* key;
    DWORD size;
    DWORD result;
    std::string bytes;  // the buffer's first `size` bytes
  } cases[] = {
      {"S", "key", 5, 4, std::string("abcd\0", 5)},       // value: size-1 characters and a zero
      {"S", "key", 1, 0, std::string("\0", 1)},
      {"S", "none", 3, 2, std::string("ab\0", 3)},        // the default is cut alike
      {nullptr, nullptr, 9, 7, std::string("S\0Secon\0\0", 9)},  // list: cut, then two zeros
      {nullptr, nullptr, 2, 0, std::string("\0\0", 2)},
      {nullptr, nullptr, 15, 13, std::string("S\0Second\0Thir\0\0", 15)},
      {nullptr, nullptr, 16, 15, std::string("S\0Second\0Third\0\0", 16)},  // just fits
  };
  for (auto& c : cases) {
    std::vector<char> buf(c.size + 4, '#');
    DWORD n = GetPrivateProfileString(c.section, c.key, "abcdefgh", buf.data(), c.size, f.c_str());
    EXPECT_EQ(n, c.result) << c.size;
    EXPECT_EQ(std::string(buf.data(), c.size), c.bytes) << c.size;
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
  }
}

TEST_F(Profile, IntegersTakeTheLeadingNumber) {
  std::string f = ini(
      "[N]\nplain=42\nletters=12abc\nneg=-5\nplus=+7\nword=abc\nempty=\nblank=  9  \nhuge=99999999999\n"
      "tiny=-99999999999\n");
  struct Case {
    const char* key;
    INT expected;
  } cases[] = {{"plain", 42},  {"letters", 12}, {"neg", -5},      {"plus", 7},        {"word", 0},
               {"empty", 0},   {"blank", 9},    {"huge", INT_MAX}, {"tiny", INT_MIN}, {"missing", 77}};
  for (auto& c : cases)
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileInt("N", c.key, 77, f.c_str())), c.expected) << c.key;
}

TEST_F(Profile, WritesChangeOnlyTheirLines) {
  std::string f = ini("; head\r\n[A]\r\nx=1\r\n; keep me\r\ny = 2\r\n\r\n[B]\r\nz=3\r\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "Y", "20", f.c_str()));   // existing key, its own spelling kept
  ASSERT_TRUE(WritePrivateProfileString("A", "new", "n", f.c_str()));   // after the section's last key
  ASSERT_TRUE(WritePrivateProfileString("C", "c", "v", f.c_str()));     // a new section at the end
  ASSERT_TRUE(WritePrivateProfileString("B", "z", nullptr, f.c_str()));  // key deleted
  EXPECT_EQ(tmp.read("test.ini"), "; head\r\n[A]\r\nx=1\r\n; keep me\r\ny=20\r\nnew=n\r\n\r\n[B]\r\n[C]\r\nc=v\r\n");
  ASSERT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, f.c_str()));  // section deleted with its lines
  EXPECT_EQ(tmp.read("test.ini"), "; head\r\n[B]\r\n[C]\r\nc=v\r\n");
  EXPECT_EQ(get(f, "A", "x"), "dflt");
  // Deleting what is not there succeeds and changes nothing.
  EXPECT_TRUE(WritePrivateProfileString("Nope", nullptr, nullptr, f.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("C", "nope", nullptr, f.c_str()));
  EXPECT_EQ(tmp.read("test.ini"), "; head\r\n[B]\r\n[C]\r\nc=v\r\n");
}

TEST_F(Profile, NewFilesAndLineEndings) {
  // A new file gets the desktop's CR LF; an LF file stays LF, and a last line
  // without its end gets one before the next line.
  std::string fresh = tmp.file("fresh.ini");
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", fresh.c_str()));
  EXPECT_EQ(tmp.read("fresh.ini"), "[S]\r\nk=v\r\n");
  std::string unix = ini("[S]\nk=v", "unix.ini");
  ASSERT_TRUE(WritePrivateProfileString("S", "j", "w", unix.c_str()));
  EXPECT_EQ(tmp.read("unix.ini"), "[S]\nk=v\nj=w\n");
}

TEST_F(Profile, BareNamesLiveInTheWindowsDirectoryFoundWithoutCase) {
  tmp.write("windows/kastelon.ini", "[INHOUSEDEVELOPMENT]\r\nSAMEDIRINTF=y\r\n");
  char buf[8];
  GetPrivateProfileString("INHOUSEDEVELOPMENT", "SAMEDIRINTF", "n", buf, 4, "KASTELON.INI");
  EXPECT_STREQ(buf, "y");
  ASSERT_TRUE(WritePrivateProfileString("INHOUSEDEVELOPMENT", "LOGDATECALLS", "T", "KASTELON.INI"));
  EXPECT_EQ(tmp.read("windows/kastelon.ini"), "[INHOUSEDEVELOPMENT]\r\nSAMEDIRINTF=y\r\nLOGDATECALLS=T\r\n");
  // WIN.INI is the file of the profile calls without a file.
  ASSERT_TRUE(WriteProfileString("windows", "Device", "PDF,pdf,FILE:"));
  char dev[80];
  EXPECT_EQ(GetProfileString("windows", "Device", "", dev, sizeof dev), 13u);
  EXPECT_STREQ(dev, "PDF,pdf,FILE:");
  EXPECT_EQ(tmp.read("windows/WIN.INI"), "[windows]\r\nDevice=PDF,pdf,FILE:\r\n");
}

TEST_F(Profile, SectionsAsWholes) {
  std::string f = ini("[S]\r\na = 1\r\n; note\r\nloose line\r\n[T]\r\nt=1\r\n");
  char buf[64];
  DWORD n = GetPrivateProfileSection("s", buf, sizeof buf, f.c_str());
  EXPECT_EQ(items(buf), (std::vector<std::string>{"a=1", "loose line"}));
  EXPECT_EQ(n, 15u);
  ASSERT_TRUE(WritePrivateProfileSection("S", "x=1\0y=2\0", f.c_str()));
  EXPECT_EQ(tmp.read("test.ini"), "[S]\r\nx=1\r\ny=2\r\n[T]\r\nt=1\r\n");
  ASSERT_TRUE(WritePrivateProfileSection("U", "u=1\0", f.c_str()));
  ASSERT_TRUE(WritePrivateProfileSection("T", nullptr, f.c_str()));
  EXPECT_EQ(tmp.read("test.ini"), "[S]\r\nx=1\r\ny=2\r\n[U]\r\nu=1\r\n");
  char names[64];
  GetPrivateProfileSectionNames(names, sizeof names, f.c_str());
  EXPECT_EQ(items(names), (std::vector<std::string>{"S", "U"}));
}

TEST_F(Profile, TextsThatWouldBreakTheFileAreRefused) {
  std::string before = "[S]\r\nk=v\r\n";
  std::string f = ini(before);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "k", "two\r\n[Evil]"}, {"S", "a=b", "v"},  {"S]x", "k", "v"}, {"S", "[k", "v"},
      {"S", ";k", "v"},            {"S", "", "v"},     {"S\n", "k", "v"}, {nullptr, "k", "v"},
      {" ", "k", "v"},
  };
  for (auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, f.c_str())) << (c.key ? c.key : "-");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(WritePrivateProfileSection("S", "ok=1\0bad\nline=2\0", f.c_str()));
  EXPECT_EQ(tmp.read("test.ini"), before);
}

TEST_F(Profile, AFailedWriteLeavesTheOldFile) {
  std::string old = "[S]\r\nk=old value that is long enough\r\n";
  std::string f = ini(old);
  {
    win32test::FileSizeLimit limit(8);  // the new file cannot be written
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", f.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  }
  EXPECT_EQ(tmp.read("test.ini"), old);
  EXPECT_EQ(get(f, "S", "k"), "old value that is long enough");
  // Nothing of the attempt is left in the folder.
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left.size(), 3u);  // test.ini, the Windows directory and the runtime folder

  // A folder where the file should be, and a folder that is missing.
  ::mkdir(tmp.file("dir.ini").c_str(), 0755);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", tmp.file("dir.ini").c_str()));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", tmp.file("missing/x.ini").c_str()));
}

TEST_F(Profile, WritersInOtherProcessesDoNotLoseEachOthersKeys) {
  std::string f = tmp.file("shared.ini");
  constexpr int kProcesses = 4, kKeys = 15;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        ok = WritePrivateProfileString("S", key.c_str(), "1", f.c_str()) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(list(f, "S").size(), static_cast<size_t>(kProcesses * kKeys));
}

}  // namespace
