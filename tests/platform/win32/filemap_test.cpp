// Named file mappings shared with other processes: growth, lifetimes, refused
// requests.
#include "platform/win32/filemap.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "child.h"
#include "platform/win32/fileapi.h"
#include "support/test_env.h"

namespace {

// Checks that mappings reach other processes by name and disappear with their last holder. SetUp
// points ZEV_RUNTIME_DIR into tmp, so entries() can count what the names of this test leave
// behind. The parent usually creates a mapping and a view, then runs a lambda through inChild that
// opens the same name and reads or writes. Each lambda returns 0 for success and otherwise a
// number for the step that failed, which arrives as rc.
class FileMapping : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    ::setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZEV_RUNTIME_DIR");
    IsolatedTest::TearDown();
  }
  // With the default share of 0 no other open of the file succeeds while this handle lives.
  // OPEN_ALWAYS creates a missing file empty, so the mapping has to give it its size.
  HANDLE openFile(const std::string& path, DWORD share = 0) {
    return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, 0, nullptr);
  }
  // Entries left in the runtime folder.
  size_t entries() {
    // directory_iterator throws on an empty or missing path, so this works only while
    // mappingDirectory() accepts the folder.
    auto it = std::filesystem::directory_iterator(platform::win32::mappingDirectory());
    return static_cast<size_t>(std::distance(begin(it), end(it)));
  }
  static uint64_t fileSize(const std::string& p) { return std::filesystem::file_size(p); }
};

constexpr const char* kName = "C%3a%5cData%5cx.dat";

TEST_F(FileMapping, ANamedMappingIsSharedWithAnotherProcess) {
  std::string path = tmp.file("x.dat");
  HANDLE file = openFile(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE map = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 4096, kName);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(fileSize(path), 4096u);  // the mapping grew the empty file
  // Offset 0 and length 0 map everything up to the mapping's end.
  auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "written by the parent");

  // The child cannot open the file, which we hold without sharing, but it
  // reaches the same memory through the name.
  int rc = win32test::inChild([&] {
    HANDLE f = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) return 1;
    HANDLE m = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kName);
    if (!m) return 2;
    auto* v = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    if (!v || std::strcmp(v, "written by the parent") != 0) return 3;
    // Offset 100 lies clear of the parent's text, which takes 22 bytes with its zero, so both
    // strings can be checked afterwards.
    std::strcpy(v + 100, "answer of the child");
    UnmapViewOfFile(v);
    CloseHandle(m);
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_STREQ(view + 100, "answer of the child");
  // Length 0 flushes the whole view; the text is then read through the file, not through the
  // mapping.
  ASSERT_TRUE(FlushViewOfFile(view, 0));
  EXPECT_EQ(tmp.read("x.dat").substr(100, 19), "answer of the child");
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(map));
  EXPECT_TRUE(CloseHandle(file));
  // Counted after view, map and file are all closed, as a view alone would keep the name alive.
  EXPECT_EQ(entries(), 0u) << "the last close removes the name";
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, kName), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileMapping, GrowingKeepsTheDataAndOthersSeeTheNewSize) {
  std::string path = tmp.file("grow.dat");
  HANDLE file = openFile(path);
  HANDLE map = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 4096, "grow");
  auto* view = static_cast<unsigned char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // A pattern that depends on the position, cut to a byte: index 4095 gives 28665, which is stored
  // as 249. The child checks that same byte later.
  for (int i = 0; i < 4096; ++i) view[i] = static_cast<unsigned char>(i * 7);

  // The way the record files grow: unmap, close, map again larger under the same name.
  UnmapViewOfFile(view);
  // Both view and handle must go first; while either is held, the name still stands for the
  // 4096-byte mapping. The file handle stays open throughout.
  CloseHandle(map);
  // 196708 bytes: three full blocks of 64 KiB and 100 bytes of a fourth, so the size is no
  // multiple of a block or a page.
  constexpr DWORD kBig = 3 * 65536 + 100;
  map = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, kBig, "grow");
  ASSERT_NE(map, nullptr);
  view = static_cast<unsigned char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(fileSize(path), kBig);
  bool same = true, zero = true;
  for (int i = 0; i < 4096; ++i) same = same && view[i] == static_cast<unsigned char>(i * 7);
  for (DWORD i = 4096; i < kBig; ++i) zero = zero && view[i] == 0;
  EXPECT_TRUE(same);
  EXPECT_TRUE(zero);
  view[kBig - 1] = 0xAB;

  int rc = win32test::inChild([&] {
    HANDLE m = OpenFileMapping(FILE_MAP_READ, FALSE, "grow");
    if (!m) return 1;
    auto* v = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    if (!v) return 2;
    if (v[4095] != static_cast<unsigned char>(4095 * 7) || v[kBig - 1] != 0xAB) return 3;
    // A view of the last 64 KiB block alone.
    auto* tail = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 3 * 65536, 0));
    // The tail starts at 196608, so its index 99 is byte 196707, the same kBig - 1 that the parent
    // set to 0xAB.
    if (!tail || tail[99] != 0xAB) return 4;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  UnmapViewOfFile(view);
  CloseHandle(map);
  CloseHandle(file);
}

TEST_F(FileMapping, MemoryOfItsOwnLivesWhileAProcessHoldsIt) {
  // INVALID_HANDLE_VALUE asks for memory without a file of the caller's. The "Local\\" prefix
  // isn't part of the identity: the child finds the same memory without it.
  HANDLE map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, "Local\\zev-shared-memory");
  ASSERT_NE(map, nullptr);
  // Creation succeeds for a new and for an existing name alike; the error value alone tells them
  // apart, as the child's ERROR_ALREADY_EXISTS shows.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto* view = static_cast<int*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  view[0] = 41;
  int rc = win32test::inChild([] {
    // The same name again gives the existing memory.
    HANDLE m = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, "zev-shared-memory");
    if (!m || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    auto* v = static_cast<int*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    if (!v || v[0] != 41) return 2;
    v[0] = 42;
    // Nothing is unmapped or closed here: the end of the child gives up its hold, and the parent's
    // view keeps the memory.
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(view[0], 42);
  // A view keeps the mapping after its handle is closed.
  CloseHandle(map);
  HANDLE again = OpenFileMapping(FILE_MAP_READ, FALSE, "zev-shared-memory");
  EXPECT_NE(again, nullptr);
  // This handle is a holder too; left open, it would keep the name alive past the unmapping below.
  CloseHandle(again);
  UnmapViewOfFile(view);
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, "zev-shared-memory"), nullptr);
  EXPECT_EQ(entries(), 0u) << "the memory's file went with it";
}

TEST_F(FileMapping, ANameLeftByAProcessThatDiedIsGone) {
  int rc = win32test::inChild([] {
    HANDLE m = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "orphan");
    return m ? 0 : 1;  // ends without closing
  });
  ASSERT_EQ(rc, 0);
  // Opening must not revive the dead process's memory, and its entry in the runtime folder must be
  // gone by the count below.
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, "orphan"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(entries(), 0u);
  HANDLE m = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "orphan");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // a new one, not the dead one
  CloseHandle(m);
}

TEST_F(FileMapping, RefusedRequests) {
  std::string path = tmp.file("r.dat");
  HANDLE file = openFile(path);
  SetLastError(0);
  EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);  // empty file, size 0
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  // Without a file there is no size to fall back on, so 0 is a wrong parameter here, not an
  // invalid file.
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "m"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateFileMapping(reinterpret_cast<HANDLE>(0x7777), nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Grows the empty r.dat to 131072 bytes, a size that the cases and the read-only mapping below
  // rely on.
  HANDLE map = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 2 * 65536, nullptr);
  ASSERT_NE(map, nullptr);
  struct Case {
    // Offsets must be multiples of 65536, so 4096 is refused although it is a page boundary. An
    // offset of 131072 is aligned but leaves nothing to map.
    DWORD access, offset;
    SIZE_T bytes;
    DWORD error;
  } cases[] = {
      {FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {FILE_MAP_READ, 0, 2 * 65536 + 1, ERROR_ACCESS_DENIED},  // past the mapping's end
      {FILE_MAP_READ, 2 * 65536, 0, ERROR_ACCESS_DENIED},
      {0, 0, 0, ERROR_INVALID_PARAMETER},
  };
  for (auto& c : cases) {
    // Cleared in each round so that an error left by the previous row can't pass for this one.
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(map, c.access, 0, c.offset, c.bytes), nullptr) << c.offset;
    EXPECT_EQ(GetLastError(), c.error) << c.offset;
  }
  // A view pins the file's size: cutting into it is refused.
  void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 65536, 0);
  ASSERT_NE(view, nullptr);
  // The view covers bytes 65536 to 131071; a cut at 1000 would take all of them away.
  SetFilePointer(file, 1000, nullptr, FILE_BEGIN);
  EXPECT_FALSE(SetEndOfFile(file));
  EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
  // Only the exact start address of a view is accepted. The refused call leaves the view mapped,
  // so the proper one below still succeeds.
  EXPECT_FALSE(UnmapViewOfFile(static_cast<char*>(view) + 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(map);

  // Size 0 now works, since it takes the file's current length, which the refused cut left at
  // 131072.
  HANDLE ro = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, "readonly");
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The protection chosen at creation also binds those who come through the name.
  EXPECT_EQ(OpenFileMapping(FILE_MAP_WRITE, FALSE, "readonly"), nullptr);
  // A copy view writes private pages.
  auto* copy = static_cast<char*>(MapViewOfFile(ro, FILE_MAP_COPY, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  copy[0] = 'P';
  // Byte 0 is still the zero from growing the file; the 'P' stays in the copy.
  EXPECT_EQ(tmp.read("r.dat")[0], '\0');
  UnmapViewOfFile(copy);
  CloseHandle(ro);
  CloseHandle(file);
}

TEST_F(FileMapping, TheRuntimeFolderMustBeOurs) {
  std::string dir = platform::win32::mappingDirectory();
  ASSERT_FALSE(dir.empty());
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(dir.c_str(), 0777);  // opened up by someone: not trusted any more
  // The permissions are looked at again on each call, so a folder accepted a moment ago is now
  // answered with an empty path, and creating a mapping fails.
  EXPECT_EQ(platform::win32::mappingDirectory(), "");
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, "x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ::chmod(dir.c_str(), 0700);
}

}  // namespace
