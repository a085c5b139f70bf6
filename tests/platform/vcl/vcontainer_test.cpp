// VContainer and the collections: growth, the archive record, ordered
// collections, object arrays.
#include "platform/vcl/vcontainer.h"

#include <gtest/gtest.h>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "test_classes.h"

TEST(VContainer, ElementsGrowAndShrink) {
  VContainer c(8);
  EXPECT_EQ(c.size(), 0u);
  ASSERT_TRUE(c.expandTo(3));
  struct Entry {
    int32_t index;
    uint32_t date;
  };
  EXPECT_TRUE(c.put(1, Entry{4, 2450000}));
  EXPECT_FALSE(c.put(3, Entry{}));          // out of range
  EXPECT_FALSE(c.put<int32_t>(0, 1));       // wrong element size
  EXPECT_EQ(c.get<Entry>(0).date, 0u);      // new elements are zero
  ASSERT_TRUE(c.expandTo(100));
  EXPECT_EQ(c.get<Entry>(1).date, 2450000u);  // kept across growth
  EXPECT_EQ(c.get<Entry>(99).index, 0);
  ASSERT_TRUE(c.expandTo(2));
  EXPECT_EQ(c.get<Entry>(1).index, 4);
  EXPECT_EQ(c.get<Entry>(2).index, 0);

  VContainer copy;
  EXPECT_TRUE(copy.copyFrom(&c));
  EXPECT_TRUE(copy.isEqual(&c));
  EXPECT_EQ(copy.hash(), c.hash());
  copy.put(0, Entry{1, 1});
  EXPECT_FALSE(copy.isEqual(&c));
  c.reset();
  EXPECT_EQ(c.size(), 0u);
  EXPECT_EQ(c.elementSize(), 8u);
}

// From 16 KB on the storage grows in 4 KB steps: an element at a time it
// stays where it is within a step, and every growth keeps the elements and
// zeroes the new ones (also after a shrink inside the step).
TEST(VContainer, LargeStorageGrowsInStepsAndKeepsItsElements) {
  VContainer c(4);
  ASSERT_TRUE(c.expandTo(4096));  // 16 KB: one whole step
  for (uint32_t i = 0; i < 4096; ++i) c.put<uint32_t>(i, i * 7u);
  ASSERT_TRUE(c.expandTo(4097));
  c.put<uint32_t>(4096, 4096u * 7u);
  const void* stepStart = c.data();
  int moves = 0;
  for (uint32_t n = 4098; n <= 5120; ++n) {
    const void* before = c.data();
    ASSERT_TRUE(c.expandTo(n));
    moves += c.data() != before;
    EXPECT_EQ(c.get<uint32_t>(n - 1), 0u);
    c.put<uint32_t>(n - 1, (n - 1) * 7u);
  }
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(c.data(), stepStart);
  ASSERT_TRUE(c.expandTo(6000));
  ASSERT_TRUE(c.expandTo(5000));
  ASSERT_TRUE(c.expandTo(5001));
  EXPECT_EQ(c.get<uint32_t>(5000), 0u);
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(c.get<uint32_t>(i), i * 7u) << i;
}

// The record a price file relies on: count, element size, then the elements.
TEST(VContainer, ArchiveRecordIsCountSizeElements) {
  VContainer dates(4, 3);
  for (uint32_t i = 0; i < 3; ++i) dates.put<uint32_t>(i, 2450000 + i);
  VArchiver out;
  out.openMemoryWrite();
  dates.putTo(out);
  VContainer empty;  // element size 0 until read
  out.putObject(&empty);
  out.putObject(&dates);
  ASSERT_TRUE(out.close());

  VArchiver in;
  in.openMemoryRead(out.takeBytes());
  int32_t count = 0, size = 0;
  uint32_t raw[3] = {};
  in >> count >> size;
  EXPECT_EQ(count, 3);
  EXPECT_EQ(size, 4);
  EXPECT_TRUE(in.get(raw, sizeof raw));
  EXPECT_EQ(raw[2], 2450002u);
  VObject* e = in.getObject();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<VContainer*>(e)->size(), 0u);
  e->free();
  VContainer back;
  EXPECT_EQ(in.getObject(&back), &back);
  EXPECT_EQ(back.elementSize(), 4u);
  EXPECT_TRUE(back.isEqual(&dates));
  EXPECT_FALSE(in.failed()) << in.errorMessage();
}

TEST(VCollection, OrderedCollectionOperations) {
  TestShape::live = 0;
  VOrdCollect c;
  TestShape *a = new TestShape, *b = new TestShape, *d = new TestShape;
  a->id = 1, b->id = 2, d->id = 3;
  EXPECT_EQ(c.add(a), a);
  EXPECT_EQ(c.add(d), d);
  EXPECT_EQ(c.insertAt(1, b), b);
  EXPECT_EQ(c.insertAt(9, b), nullptr);
  ASSERT_EQ(c.count(), 3u);
  EXPECT_EQ(c.at(1), b);
  EXPECT_EQ(c.at(3), nullptr);
  EXPECT_EQ(c.indexOf(d), 2);
  TestShape probe;
  probe.id = 2;
  EXPECT_EQ(c.find(&probe), b);       // by equality
  EXPECT_EQ(c.indexOf(&probe), -1);   // by identity
  EXPECT_EQ(c.remove(&probe), nullptr);
  EXPECT_EQ(c.remove(a), a);
  EXPECT_EQ(c.first(), b);
  EXPECT_EQ(c.last(), d);
  EXPECT_EQ(c.removeAt(0), b);
  EXPECT_EQ(c.replaceAt(0, b), d);
  c.add(a);
  c.add(d);
  for (int i = 0; i < 100; ++i) c.add(nullptr);  // growth keeps the elements
  EXPECT_EQ(c.at(2), d);

  VIterator it(c);
  std::vector<VObject*> seen;
  while (VObject* o = it.next()) seen.push_back(o);
  EXPECT_EQ(seen, (std::vector<VObject*>{b, a, d}));  // nulls skipped
  EXPECT_EQ(it.next(), nullptr);

  c.freeContents();
  EXPECT_EQ(c.count(), 0u);
  EXPECT_EQ(TestShape::live, 1);  // only the probe is left
}

TEST(VCollection, ObjectArrayKeepsIndexes) {
  VObjArray buttons;
  TestShape one, two, three;
  buttons.add(&one);
  buttons.add(&two);
  EXPECT_EQ(buttons.setAt(4, &three), nullptr);
  EXPECT_EQ(buttons.count(), 5u);
  EXPECT_EQ(buttons.at(3), nullptr);
  EXPECT_EQ(buttons.remove(&two), &two);
  EXPECT_EQ(buttons.count(), 5u);
  EXPECT_EQ(buttons.at(1), nullptr);
  EXPECT_EQ(buttons.indexOf(&three), 4);
  EXPECT_EQ(buttons.setAt(0, &two), &one);

  VArchiver out;
  out.openMemoryWrite();
  out.putObject(&buttons);
  ASSERT_TRUE(out.close());
  VArchiver in;
  in.openMemoryRead(out.takeBytes());
  VObjArray back;
  ASSERT_EQ(in.getObject(&back), &back) << in.errorMessage();
  ASSERT_EQ(back.count(), 5u);
  EXPECT_TRUE(back.isEqual(&buttons));  // slot for slot, the empty ones too
  back.freeContents();
}
