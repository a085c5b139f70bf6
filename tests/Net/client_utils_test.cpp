// The wire helpers: the sorted handle table, growing buffers, memory and text
// helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "Net/ClientUtils.h"

namespace {

// Checks the small building blocks of the network code one at a time: lazily made module state,
// the handle table, the growing buffer, the memory calls and the text helpers. The table tests use
// a record whose first field is the 32-bit key by which the table sorts and searches. The state
// test uses a type that counts its living objects, so that creation and release can be seen from
// outside. Memory that a helper hands out goes back through MemFree.
struct Rec {
  uint32_t key;
  int32_t value;
};

struct Counted {
  static inline int alive = 0;
  int value = 7;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

TEST(ModuleState, IsMadeOnFirstUseFreedByReleaseAndMadeAfreshAfter) {
  static ModuleState<Counted> s;  // no destructor of its own: a static as in the modules
  s.release();                    // nothing made yet: nothing happens
  EXPECT_EQ(Counted::alive, 0);
  s.get().value = 9;
  EXPECT_EQ(&s.get(), &s.get());
  EXPECT_EQ(Counted::alive, 1);
  s.release();
  EXPECT_EQ(Counted::alive, 0);
  // The 9 stored before the release is gone: a new object was constructed, not the old one reused.
  EXPECT_EQ(s.get().value, 7);
  s.release();
  EXPECT_EQ(Counted::alive, 0);
  // Nothing is freed when the program ends, so release() has to be called to destroy the object.
  static_assert(std::is_trivially_destructible_v<ModuleState<Counted>>);
}

TEST(HandleTable, KeepsRecordsSortedByKey) {
  HandleTable t(sizeof(Rec));
  for (uint32_t k : {5u, 1u, 3u}) ASSERT_NE(t.insertAs<Rec>(k), nullptr);
  ASSERT_EQ(t.count(), 3u);
  EXPECT_EQ(t.atAs<Rec>(0)->key, 1u);
  EXPECT_EQ(t.atAs<Rec>(1)->key, 3u);
  EXPECT_EQ(t.atAs<Rec>(2)->key, 5u);
  EXPECT_EQ(t.at(3), nullptr);
}

TEST(HandleTable, KeysCompareUnsignedAndRecordsStartZeroed) {
  HandleTable t(sizeof(Rec));
  // Compared as a signed number this key would be negative and come before 7.
  t.insertAs<Rec>(0x80000000u);
  t.insertAs<Rec>(7);
  EXPECT_EQ(t.atAs<Rec>(0)->key, 7u);
  EXPECT_EQ(t.findAs<Rec>(0x80000000u)->value, 0);
}

TEST(HandleTable, TooSmallRecordsRefuseEverything) {
  // Two bytes have no room for the 32-bit key, so both ways of adding a record give null and the
  // count stays 0.
  HandleTable t(2);
  EXPECT_EQ(t.insert(1), nullptr);
  EXPECT_EQ(t.append(), nullptr);
  EXPECT_EQ(t.count(), 0u);
}

TEST(HandleTable, FindRemoveAndMove) {
  HandleTable a(sizeof(Rec)), b(sizeof(Rec));
  // The keys are the even numbers 2 to 200 and each value is half its key, so 40 holds 20 and 41
  // is not there.
  for (uint32_t k = 1; k <= 100; ++k) a.insertAs<Rec>(k * 2)->value = static_cast<int32_t>(k);
  EXPECT_EQ(a.findAs<Rec>(40)->value, 20);
  EXPECT_EQ(a.find(41), nullptr);
  EXPECT_EQ(a.findLinear(40), a.find(40));
  EXPECT_TRUE(a.remove(40));
  EXPECT_FALSE(a.remove(40));
  EXPECT_EQ(a.count(), 99u);
  void* r = a.find(100);
  ASSERT_TRUE(a.moveTo(r, b));
  EXPECT_EQ(a.find(100), nullptr);
  // The record itself changes tables, not a copy: its address stays the same and pointers to it
  // stay good.
  EXPECT_EQ(b.find(100), r);
  EXPECT_TRUE(a.removeRecord(a.find(2)));
  // With key 2 gone, index 0 holds key 4; removing that brings 6 to the front.
  EXPECT_TRUE(a.removeAt(0));
  EXPECT_EQ(a.atAs<Rec>(0)->key, 6u);
  a.freeAll();
  EXPECT_EQ(a.count(), 0u);
}

TEST(GrowBuffer, GrowsToMultiplesOfItsGranularity) {
  GrowBuffer g;
  g.init(0);
  EXPECT_EQ(g.granularity, 64u);
  ASSERT_TRUE(g.append("abc", 3));
  EXPECT_EQ(g.capacity, 64u);
  // A null source still adds the length: 3 + 62 = 65, one byte over 64, so the capacity goes to
  // 128.
  ASSERT_TRUE(g.append(nullptr, 62));
  EXPECT_EQ(g.length, 65u);
  EXPECT_EQ(g.capacity, 128u);
  EXPECT_EQ(std::memcmp(g.data, "abc", 3), 0);
  // The caller owns the detached block from here and must free it; the buffer is left empty.
  uint8_t* d = g.detach();
  EXPECT_EQ(g.data, nullptr);
  EXPECT_EQ(g.length, 0u);
  MemFree(d);
}

TEST(Memory, ReAllocKeepsContentAndZeroFillsTheGrowth) {
  auto* p = static_cast<uint8_t*>(MemAlloc(16, true));
  ASSERT_NE(p, nullptr);
  p[0] = 42;
  p = static_cast<uint8_t*>(MemReAlloc(p, 4000, true));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 42);
  EXPECT_EQ(p[3999], 0);
  MemFree(p);
  EXPECT_EQ(MemAlloc(0, true), nullptr);
  EXPECT_EQ(MemFree(nullptr), nullptr);
}

TEST(TextHelpers, BoundedCopyCutsAndTerminates) {
  char buf[8];
  // Filled with x first, so that a missing end zero would show as extra characters.
  std::memset(buf, 'x', sizeof buf);
  BoundedCopy(buf, "abcdef", 4);
  EXPECT_STREQ(buf, "abc");
  BoundedCopy(buf, nullptr, 4);
  EXPECT_STREQ(buf, "");
}

TEST(TextHelpers, Paths) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* ext;
  } cases[] = {
      {"C:\\ZEV\\DATA\\IBM.SEC", "IBM.SEC", "C:\\ZEV\\DATA", "SEC"},
      {"C:IBM.SEC", "IBM.SEC", "C", "SEC"},
      {"plain", "plain", "", ""},
      {"dir.v2\\file", "file", "dir.v2", ""},
  };
  // A colon ends the folder just as a backslash does, so "C:IBM.SEC" has the folder "C". A dot
  // counts as the start of an extension only in the file name, so "dir.v2\\file" has none.
  for (const Case& c : cases) {
    std::string folder, name;
    SplitFolderAndName(c.path, &folder, &name);
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(SetExtension("a\\b", "txt", false), "a\\b.txt");
  EXPECT_EQ(SetExtension("a\\b.dat", ".txt", false), "a\\b.dat");
  EXPECT_EQ(SetExtension("a\\b.dat", ".txt", true), "a\\b.txt");
  // A dot at the end counts as no extension, so the new one is added even without the replace
  // flag.
  EXPECT_EQ(SetExtension("a\\b.", "txt", false), "a\\b.txt");
  EXPECT_EQ(JoinFolderAndName("/tmp/x", "y.ini"), "/tmp/x/y.ini");
  EXPECT_EQ(FileBesideModule("/opt/zev/bin/libClient.so", "c:\\other\\zevservers.ini"), "/opt/zev/bin/zevservers.ini");
}

TEST(TextHelpers, DurationsAndWeekTimes) {
  EXPECT_EQ(DurationText(0), "00:00:00");
  EXPECT_EQ(DurationText(3723499), "01:02:03");
  // Milliseconds are rounded to the nearest second: 3723.499 s is 1 h 2 min 3 s, and half a second
  // more rounds up.
  EXPECT_EQ(DurationText(3723500), "01:02:04");
  // Week times are minutes since Sunday midnight: 1440 + 780 + 5 = 2225 is one day and 13:05.
  EXPECT_EQ(WeekTimeText(1440 + 13 * 60 + 5), "Monday, 1:05 pm");
  EXPECT_EQ(WeekTimeText(0), "Sunday, 12:00 am");
  EXPECT_EQ(WeekTimeText(6 * 1440 + 12 * 60 + 30), "Saturday, 12:30 pm");
  int now = CurrentWeekTime();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 7 * 1440);
}

}  // namespace
