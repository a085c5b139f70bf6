// Mapped files, record files and the block pool.
#include "rt/cache/filemapping.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rtcache_util.h"
#include "support/test_env.h"

namespace {

using namespace rtcache_test;
using zevrt::_cache;

constexpr uint32_t kKind = 0x9432E105;

// A record file made by hand: header words and count records of size bytes.
void writeCacheFile(const std::string& path, uint32_t kind, uint32_t version, int32_t count, int32_t freeCount,
                    int32_t lockCount, int32_t size) {
  std::vector<uint8_t> b(4096 + static_cast<size_t>(count) * size);
  int32_t words[6] = {static_cast<int32_t>(kind), static_cast<int32_t>(version), count, freeCount, 0, lockCount};
  std::memcpy(b.data(), words, sizeof words);
  for (int32_t i = 0; i < count; ++i) b[4096 + static_cast<size_t>(i) * size] = 'A';  // in use
  writeBytes(path, b);
}

class MappedFiles : public zevtest::IsolatedTest {};

TEST(MappingNames, EscapeEveryByteOutsideTheSafeSet) {
  struct Case {
    std::string path;
    std::string name;
  } cases[] = {
      {"C:\\Data\\x.dat", "C%3a%5cData%5cx.dat"},
      {"/tmp/a b/Sec1.dat", "%2ftmp%2fa b%2fSec1.dat"},
      {"x@$-_#.\xe9", "x@$-_#.%e9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zevrt::mappingName(c.path), c.name) << c.path;
  // At most 259 characters, and an escape is never cut in half.
  std::string longPath(257, 'a');
  EXPECT_EQ(zevrt::mappingName(longPath + "/b"), longPath);
  EXPECT_EQ(zevrt::mappingName(std::string(300, 'z')).size(), 259u);
}

TEST_F(MappedFiles, ANewFileIsMappedAsAPageOfZeros) {
  std::string path = tmp.file("new.dat");
  zevrt::filemapping m;
  ASSERT_TRUE(m.open(path.c_str(), 0, 1));
  EXPECT_EQ(m.mappedSize(), 4096u);
  EXPECT_EQ(m.fileSize(), 4096u);
  m.view()[10] = 7;
  m.close();
  std::vector<uint8_t> b = readBytes(path);
  ASSERT_EQ(b.size(), 4096u);
  EXPECT_EQ(b[10], 7);
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), 4095);
  EXPECT_FALSE(m.open(nullptr, 0, 1));
  EXPECT_FALSE(m.open(tmp.file("missing.dat").c_str(), 0, 0));  // read-only needs the file
}

TEST_F(MappedFiles, RecordFilesGrowByTheLargerOfTheMinimumAndTheirCount) {
  struct Case {
    int32_t records;
    int32_t growth;
  } cases[] = {{0, 1024}, {3, 1024}, {5000, 5000}};
  for (const Case& c : cases) {
    std::string path = tmp.file("grow" + std::to_string(c.records) + ".dat");
    writeCacheFile(path, kKind, 1, c.records, 0, 0, 260);
    {
      _cache file(kKind, 1024, 260);
      ASSERT_TRUE(file.open(path.c_str()));
      uint8_t* r = file.alloc();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(file.indexOf(r), c.records);
      EXPECT_EQ(file.recordCount(), c.records + c.growth);
      EXPECT_EQ(file.header()->freeCount, c.growth - 1);
      EXPECT_EQ(file.header()->freeHead, c.records + 1);
      EXPECT_EQ(file.record(c.records + 1)[0], 0);  // grown records are zeroed
      EXPECT_EQ(file.record(0)[0], c.records ? 'A' : 0);  // the old ones kept
    }
    std::vector<uint8_t> b = readBytes(path);
    EXPECT_EQ(b.size(), 4096u + static_cast<size_t>(c.records + c.growth) * 260);
    EXPECT_EQ(wordAt<int32_t>(b, 20), 0) << "a clean close leaves no lock";
  }
}

TEST_F(MappedFiles, ForeignHeadersAreResetAndLeftLocksReported) {
  struct Case {
    uint32_t kind, version;
    int32_t count, fileCount, lock;
    int32_t countAfter;
    std::string diagnostic;
  } cases[] = {
      {kKind, 1, 2, 2, 0, 2, ""},
      {kKind, 2, 2, 2, 0, 0, ""},            // an old version
      {0x1234, 1, 2, 2, 0, 0, ""},           // another kind
      {kKind, 1, 9, 2, 0, 0, ""},            // shorter than its count says
      {kKind, 1, 2, 2, 1, 2, " Lock count 1"},  // not closed cleanly
  };
  for (const Case& c : cases) {
    std::string path = tmp.file("same.dat");
    writeCacheFile(path, c.kind, c.version, c.fileCount, 0, c.lock, 72);
    if (c.count != c.fileCount) {
      std::vector<uint8_t> b = readBytes(path);
      std::memcpy(b.data() + 8, &c.count, 4);
      writeBytes(path, b);
    }
    CapturedDiagnostics log;
    _cache file(kKind, 1024, 72);
    ASSERT_TRUE(file.open(path.c_str()));
    EXPECT_EQ(file.header()->kind, kKind);
    EXPECT_EQ(file.recordCount(), c.countAfter) << c.version << " " << c.count;
    EXPECT_EQ(log.text(), c.diagnostic.empty() ? "" : "\n !!! Cache : " + file.fullPath() + c.diagnostic);
  }
  CapturedDiagnostics log;
  _cache file(kKind, 1024, 72);
  EXPECT_FALSE(file.open(tmp.file("no/such/folder/x.dat").c_str()));
  EXPECT_EQ(log.text().rfind("\n !!! Cache : Can't open ", 0), 0u);
}

TEST_F(MappedFiles, ASecondProcessSharesTheRecordsWithoutResettingThem) {
  std::string path = tmp.file("shared.dat");
  _cache owner(kKind, 4, 72);
  ASSERT_TRUE(owner.open(path.c_str()));
  uint8_t* r = owner.alloc();
  std::memcpy(r, "OWNER", 6);
  owner.flush();

  EXPECT_EQ(inChild([&] {
              CapturedDiagnostics log;
              _cache guest(kKind, 4, 72);
              if (!guest.open(path.c_str())) return 1;
              if (guest.ownsFile()) return 2;  // the owner holds the file
              if (guest.recordCount() != 4 || std::strcmp(reinterpret_cast<char*>(guest.record(0)), "OWNER")) return 3;
              if (guest.header()->lockCount != 2) return 4;
              std::memcpy(guest.record(1), "GUEST", 6);
              for (int i = 0; i < 3; ++i) guest.alloc();  // the owner's free records are not the guest's to take
              if (guest.header()->freeCount != 3) return 5;
              if (guest.alloc() != nullptr || guest.recordCount() != 4) return 6;  // it never grows the file
              return 0;
            }),
            0);
  EXPECT_STREQ(reinterpret_cast<char*>(owner.record(1)), "GUEST");
  EXPECT_EQ(owner.header()->lockCount, 1);  // the guest's close lowered it again

  // The owner grows the file; a guest follows.
  for (int i = 0; i < 4; ++i) owner.alloc();
  EXPECT_EQ(owner.recordCount(), 8);
  std::memcpy(owner.record(7), "LATE", 5);
  EXPECT_EQ(inChild([&] {
              _cache guest(kKind, 4, 72);
              if (!guest.open(path.c_str())) return 1;
              return std::strcmp(reinterpret_cast<char*>(guest.record(7)), "LATE") == 0 ? 0 : 2;
            }),
            0);
}

TEST(BlockPool, ChunksDoubleAfterTheSecondAndOnlyTheLastAreReleased) {
  zevrt::blockpool pool(4);
  pool.setElementSize(12);
  EXPECT_EQ(pool.elementSize(), 16);
  std::vector<void*> slots;
  for (int i = 0; i < 4 + 4 + 8; ++i) slots.push_back(pool.allocate());
  EXPECT_EQ(pool.chunkCount(), 3);
  EXPECT_EQ(pool.slotsOf(0), 4);
  EXPECT_EQ(pool.slotsOf(1), 4);
  EXPECT_EQ(pool.slotsOf(2), 8);
  EXPECT_EQ(pool.slotsOf(3), 16);
  EXPECT_EQ(static_cast<uint8_t*>(slots[1]) - static_cast<uint8_t*>(slots[0]), 16);

  // A free slot of the first chunk is used again before the others.
  pool.deallocate(slots[2]);
  EXPECT_EQ(pool.allocate(), slots[2]);
  // The last chunk goes once it is all free, the one before only then.
  for (int i = 8; i < 16; ++i) pool.deallocate(slots[i]);
  EXPECT_EQ(pool.chunkCount(), 2);
  pool.deallocate(slots[0]);
  EXPECT_EQ(pool.chunkCount(), 2);
  int local = 0;
  EXPECT_FALSE(pool.deallocate(&local));  // not a slot of this pool
  EXPECT_TRUE(pool.deallocate(nullptr));

  // Sixteen chunks at most.
  zevrt::blockpool tiny(1);
  int n = 0;
  while (tiny.allocate() && n < 100000) ++n;
  EXPECT_EQ(n, 1 << 15);
  EXPECT_EQ(tiny.chunkCount(), 16);
}

}  // namespace
