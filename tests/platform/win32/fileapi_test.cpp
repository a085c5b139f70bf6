// Files and folders: wildcards without case, dispositions, reads and writes,
// sharing, moves.
#include "platform/win32/fileapi.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/sync.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The tests create files under tmp, run the Win32-style calls on them, and compare the result,
// GetLastError() and the content that tmp.read finds on disk afterwards. find() turns a
// FindFirstFile walk into a list of names, so wildcard cases can stand in a table. GetLastError()
// holds one value that later calls may replace, so it is read straight after the call it belongs
// to. The directory test alone moves the process's current folder; it stores the old one in cwd_
// for TearDown to restore.
class Files : public zevtest::IsolatedTest {
 protected:
  void TearDown() override {
    // cwd_ stays empty in tests that don't change folder. Going back comes before the base
    // TearDown, so the process no longer stands inside tmp when that runs.
    if (!cwd_.empty()) fs::current_path(cwd_);
    IsolatedTest::TearDown();
  }
  // Gives the names in the order the calls deliver them, or an empty list when FindFirstFile
  // fails; the caller can then still look at the error.
  std::vector<std::string> find(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATA d;
    HANDLE h = FindFirstFile(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFile has already filled d with the first entry, so the body runs before
    // FindNextFile; a plain while loop would lose that name.
    do names.emplace_back(d.cFileName);
    while (FindNextFile(h, &d));
    // FindNextFile also answers FALSE on a failure, and this error tells a finished walk from a
    // broken one. It is read before FindClose can change it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }
  fs::path cwd_;
};

TEST_F(Files, FindWithWildcardsWithoutCase) {
  tmp.write("data/IBM.SEC", "12345");
  tmp.write("data/msft.sec", "");
  tmp.write("data/README", "");
  tmp.write("data/notes.txt", "");
  tmp.write("data/Sub/inner.sec", "");
  std::string d = tmp.file("DATA") + "\\";  // the folder is found without case, '\' separates
  using V = std::vector<std::string>;
  struct Case {
    std::string pattern;
    // Order counts, since whole vectors are compared: names sort without case, so notes.txt comes
    // before README. "*.*" also takes names without a dot, while "*." takes nothing but those,
    // leaving out "." and "..".
    V expected;
  } cases[] = {
      {"*.SEC", {"IBM.SEC", "msft.sec"}},
      {"i?m.*", {"IBM.SEC"}},
      {"*.*", {".", "..", "IBM.SEC", "msft.sec", "notes.txt", "README", "Sub"}},
      {"*.", {"README", "Sub"}},
      {"NOTES.TXT", {"notes.txt"}},
      {"sub\\*.sec", {"inner.sec"}},
      {"nothing*", {}},
  };
  // The answer carries the spelling on disk, not that of the pattern, and no folder: "sub\\*.sec"
  // gives just "inner.sec".
  for (auto& c : cases) EXPECT_EQ(find(d + c.pattern), c.expected) << c.pattern;

  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile((d + "ibm.sec").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  FindClose(h);
  // Two different failures: here the folder exists but nothing in it matches, while below the
  // folder itself is missing.
  EXPECT_EQ(FindFirstFile((d + "nothing*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFile(tmp.file("nofolder/*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, CreateFileDispositions) {
  std::string f = tmp.write("a.dat", "old content");
  struct Case {
    std::string name;
    DWORD disposition;
    bool opens;
    // Checked on success too: OPEN_ALWAYS and CREATE_ALWAYS open an existing file and still report
    // ERROR_ALREADY_EXISTS.
    DWORD error;
    // The rows share a.dat and run in order. CREATE_ALWAYS empties it, so the rows after it expect
    // "" even though they name other paths.
    std::string contentAfter;  // of a.dat
  } cases[] = {
      {f, CREATE_NEW, false, ERROR_FILE_EXISTS, "old content"},
      {f, OPEN_EXISTING, true, ERROR_SUCCESS, "old content"},
      {f, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old content"},
      {f, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {tmp.file("b.dat"), OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, ""},
      {tmp.file("nofolder/b.dat"), CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, ""},
      {tmp.file("windows"), OPEN_EXISTING, false, ERROR_ACCESS_DENIED, ""},  // a folder
  };
  for (auto& c : cases) {
    HANDLE h = CreateFile(c.name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, c.disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
    EXPECT_EQ(error, c.error) << c.name << " " << c.disposition;
    // The next row may open a.dat for writing again, which a handle left open here with
    // FILE_SHARE_READ would refuse.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(tmp.read("a.dat"), c.contentAfter) << c.disposition;
  }
}

TEST_F(Files, ReadWriteSeekAndSize) {
  std::string f = tmp.file("rw.dat");
  HANDLE h = CreateFile(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // Five back from the end of 11 bytes is offset 6, the "w" of "world"; the read of 16 bytes then
  // gets the 5 that are left.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);  // at the end: success with nothing read
  SetFilePointer(h, 5, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(h));
  // In and out: the call takes the upper half of the 64-bit offset from here and puts the upper
  // half of the new position back.
  LONG high = 1;  // 4 GiB + 3: beyond 32 bits
  EXPECT_EQ(SetFilePointer(h, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  // Moving the pointer past the end doesn't grow the file; it keeps the 5 bytes left by
  // SetEndOfFile.
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(tmp.read("rw.dat"), "hello");
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, SharingModes) {
  std::string f = tmp.write("s.dat", "x");
  auto open = [&](DWORD access, DWORD share) {
    return CreateFile(f.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE exclusive = open(GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  // The newcomer would share everything, but the first handle shares nothing, and both sides must
  // agree. Handles of one process count against each other as well.
  EXPECT_EQ(open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(exclusive);
  HANDLE r1 = open(GENERIC_READ, FILE_SHARE_READ), r2 = open(GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(r1, INVALID_HANDLE_VALUE);
  EXPECT_NE(r2, INVALID_HANDLE_VALUE);
  EXPECT_EQ(open(GENERIC_WRITE, FILE_SHARE_READ), INVALID_HANDLE_VALUE);  // a writer that denies writers
  CloseHandle(r1);
  CloseHandle(r2);
}

TEST_F(Files, MoveCopyDeleteAndFolders) {
  std::string a = tmp.write("a.txt", "A"), b = tmp.write("b.txt", "B");
  EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));  // never over an existing file
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileEx(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(tmp.read("b.txt"), "A");
  EXPECT_EQ(GetFileAttributes(a.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // TRUE means fail if the target exists: c.txt is new here, so the copy works, and the same flag
  // refuses the second copy below.
  EXPECT_TRUE(CopyFile(tmp.file("B.TXT").c_str(), tmp.file("c.txt").c_str(), TRUE));
  EXPECT_EQ(tmp.read("c.txt"), "A");
  EXPECT_EQ(fs::last_write_time(tmp.file("c.txt")), fs::last_write_time(b));
  EXPECT_FALSE(CopyFile(b.c_str(), tmp.file("c.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(CopyFile(b.c_str(), b.c_str(), FALSE));  // onto itself would empty it
  EXPECT_EQ(tmp.read("b.txt"), "A");

  EXPECT_TRUE(CreateDirectory(tmp.file("cache").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory(tmp.file("cache").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // One level is made per call, so a missing parent "x" is an error.
  EXPECT_FALSE(CreateDirectory(tmp.file("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributes(tmp.file("CACHE").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(DeleteFile(tmp.file("cache").c_str()));
  EXPECT_TRUE(DeleteFile(tmp.file("C.TXT").c_str()));
  EXPECT_FALSE(DeleteFile(tmp.file("c.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  tmp.write("cache/t.tik", "");
  EXPECT_FALSE(RemoveDirectory(tmp.file("cache").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST_F(Files, DirectoriesAndTheirBufferProtocol) {
  cwd_ = fs::current_path();
  fs::create_directories(tmp.file("work/sub"));
  ASSERT_TRUE(SetCurrentDirectory(tmp.file("WORK").c_str()));
  std::string expected = tmp.file("work");
  char buf[MAX_PATH];
  // On success the length leaves out the terminating zero; with a buffer too small the answer
  // includes it, and the buffer keeps its content.
  EXPECT_EQ(GetCurrentDirectory(sizeof buf, buf), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  char tiny[4] = "abc";
  EXPECT_EQ(GetCurrentDirectory(sizeof tiny, tiny), expected.size() + 1);  // the size needed
  EXPECT_STREQ(tiny, "abc");

  LPSTR part = nullptr;
  DWORD n = GetFullPathName("SUB\\..\\sub\\file.dat", sizeof buf, buf, &part);
  // "SUB\\.." cancels out, the backslashes become slashes, and file.dat need not exist.
  EXPECT_EQ(std::string(buf, n), expected + "/sub/file.dat");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "file.dat");

  n = GetWindowsDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), tmp.file("windows"));

  n = GetTempPath(sizeof buf, buf);
  EXPECT_EQ(buf[n - 1], '/');
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    // With number 0 the call picks a free name and creates the file, which keeps the next round
    // from getting the same one. Just three letters of the prefix are used: "zevtmp" becomes
    // "zev".
    UINT u = GetTempFileName(tmp.file("work").c_str(), "zevtmp", 0, buf);
    ASSERT_NE(u, 0u);
    EXPECT_TRUE(fs::exists(buf));
    EXPECT_TRUE(std::string(buf).starts_with(expected + "/zev"));
    EXPECT_TRUE(std::string(buf).ends_with(".TMP"));
    names.insert(buf);
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(GetTempFileName(tmp.file("work").c_str(), "ab", 0x1A2B, buf), 0x1A2Bu);
  EXPECT_EQ(std::string(buf), expected + "/ab1A2B.TMP");
  EXPECT_FALSE(fs::exists(buf));  // with a number given, only the name is made
}

}  // namespace
