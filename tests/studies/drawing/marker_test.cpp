// Study anchor points: the registry's default, the record of each kind,
// what a read keeps and the ordering that never answers equal.
#include <gtest/gtest.h>

#include "drawing_kit.h"
#include "platform/vcl/varchiver.h"
#include "studies/drawing/marker.h"

namespace {

using namespace drawtest;

// Two forms of record are used here: putTo writes the bare fields, which getFrom or a chain of >>
// reads back, while putObject and getObject work on a whole object. The low two bits of flags hold
// the kind, which decides what a record carries and what compare looks at.
class MarkerTest : public DrawingTest {};

// The marker's own record, without the class name.
std::vector<uint8_t> recordBytes(Marker& m) {
  // EXPECT is used because a fatal gtest ASSERT returns without a value, which a function
  // returning bytes cannot do. The bytes are taken after close.
  VArchiver out;
  EXPECT_TRUE(out.openMemoryWrite());
  m.putTo(out);
  EXPECT_TRUE(out.close());
  return out.takeBytes();
}

TEST_F(MarkerTest, TheRegistryMakesAKindOneMarkerWithGreyColours) {
  VObject* made = Marker::makeObject();
  auto* m = dynamic_cast<Marker*>(made);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind(), 1);
  EXPECT_EQ(m->x, -1);
  EXPECT_EQ(m->y, -1);
  EXPECT_EQ(m->value, -1.0f);
  EXPECT_EQ(m->colour, 0x7F7F7Fu);
  EXPECT_EQ(m->secondColour, 0x7F7F7Fu);
  EXPECT_FALSE(m->hasColour);
  EXPECT_TRUE(m->hasSecondColour);
  EXPECT_STREQ(m->iam()->name(), "Marker");
  m->free();
}

TEST_F(MarkerTest, AStudyAnchorIsStoredAsADateAndADoubleWithItsSecondColourOnly) {
  open();
  Marker m(bar(5), 42.5f, 4, false, true, 0, 0);
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(recordBytes(m)));
  // second starts at -1 so that the expected 0 can come from the read alone.
  int32_t version = 0, flags = 0, second = -1;
  double value = 0.0;
  Date d;
  in >> version >> flags;
  EXPECT_EQ(in.getObject(&d), &d);
  in >> value >> second;
  EXPECT_EQ(version, 1);
  // Bit 10 alone: the low two bits are 0, so this is kind 0 and a date and a double follow.
  EXPECT_EQ(flags, 1024);
  EXPECT_EQ(d.value, bar(5).value);
  EXPECT_EQ(value, 42.5);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(in.atEnd());  // no first colour
  EXPECT_FALSE(in.failed());
  // Read back as the class registry's marker reads it.
  Marker back;
  VArchiver again;
  ASSERT_TRUE(again.openMemoryRead(recordBytes(m)));
  back.getFrom(again);
  // A default marker is kind 1, so the 0 has to come from the record. The first colour is not in
  // the record, so back keeps its grey.
  EXPECT_EQ(back.kind(), 0);
  EXPECT_EQ(back.date.value, bar(5).value);
  EXPECT_EQ(back.value, 42.5f);
  EXPECT_EQ(back.secondColour, 0u);
  EXPECT_EQ(back.colour, 0x7F7F7Fu);
  EXPECT_FALSE(again.failed());
}

TEST_F(MarkerTest, AKindOneRecordHoldsTwoLongs) {
  open();
  Marker m;
  m.x = 17, m.y = -4;
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(recordBytes(m)));
  int32_t version = 0, flags = 0, x = 0, y = 0, second = 0;
  in >> version >> flags >> x >> y >> second;
  EXPECT_EQ(flags & 3, 1);
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, -4);
  EXPECT_EQ(uint32_t(second), 0x7F7F7Fu);
  EXPECT_TRUE(in.atEnd());
  Marker back;
  // These values differ from both the defaults and the record, so a field that the kind 1 read
  // skips can be told from one that it fills.
  back.date = bar(3), back.value = 9.0f, back.x = back.y = 0;
  VArchiver again;
  ASSERT_TRUE(again.openMemoryRead(recordBytes(m)));
  back.getFrom(again);
  EXPECT_EQ(back.x, 17);
  EXPECT_EQ(back.y, -4);
  EXPECT_EQ(back.date.value, bar(3).value);  // untouched
  EXPECT_EQ(back.value, 9.0f);
}

TEST_F(MarkerTest, ATruncatedMarkerFailsTheRead) {
  open();
  Marker m(bar(5), 42.5f, 4, false, true, 0, 0);
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ASSERT_TRUE(out.putObject(&m));
  ASSERT_TRUE(out.close());
  std::vector<uint8_t> bytes = out.takeBytes();
  // The fields end with the four-byte second colour, so losing three bytes breaks off inside a
  // field. The archive's failed state is what reports it.
  bytes.resize(bytes.size() - 3);
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(bytes));
  Marker back;
  in.getObject(&back);
  EXPECT_TRUE(in.failed());
}

// compare answers 1 when a lies after b and -1 otherwise, ties included: days 4 and 4 give -1.
// Kind 2 gives -1 even with a greater date and a greater x.
TEST_F(MarkerTest, CompareNeverAnswersEqual) {
  open();
  struct Case {
    int kindA, kindB;
    int dayA, dayB, xA, xB;
    int answer;
  } cases[] = {
      {0, 0, 5, 3, 0, 0, 1}, {0, 0, 3, 5, 0, 0, -1}, {0, 0, 4, 4, 0, 0, -1},  // by date
      {1, 1, 0, 0, 9, 2, 1}, {1, 1, 0, 0, 2, 9, -1}, {1, 1, 0, 0, 6, 6, -1},  // by x
      {2, 2, 5, 3, 9, 2, -1},                                                  // other kinds
  };
  for (const Case& c : cases) {
    Marker a(bar(c.dayA), 1.0f, 4, false, true, 0, 0), b(bar(c.dayB), 1.0f, 4, false, true, 0, 0);
    // Swaps the two kind bits and keeps the rest: 1024 with kind 1 becomes 1025. The kind 1 cases
    // share day 0, so x has to decide.
    a.flags = (a.flags & ~3u) | uint32_t(c.kindA);
    b.flags = (b.flags & ~3u) | uint32_t(c.kindB);
    a.x = c.xA, b.x = c.xB;
    EXPECT_EQ(a.compare(&b), c.answer) << c.kindA << " " << c.dayA << " " << c.xA;
  }
  Marker p(bar(2), 1.0f, 4, false, true, 0, 0);
  EXPECT_TRUE(p.set(bar(8), 3.5f));
  EXPECT_EQ(p.date.value, bar(8).value);
  EXPECT_EQ(p.value, 3.5f);
}

}  // namespace
