// VArchiver: every primitive and objects round trip, the documented bytes, bad
// input, files written and read with their stamps.
#include "platform/vcl/varchiver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "platform/vcl/vcollection.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vstring.h"
#include "support/test_env.h"
#include "test_classes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hand-made archive bytes in the documented encoding.
struct Enc {
  // Each Enc starts with the header, four letters and the format number 1 as a 32-bit value, so b
  // is a complete archive from the start.
  Bytes b{'Z', 'V', 'A', 'R', 1, 0, 0, 0};
  Enc& u8(uint8_t v) { return b.push_back(v), *this; }
  // Low byte first: 0x01020304 is stored as 4, 3, 2, 1.
  Enc& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
    return *this;
  }
  Enc& raw(std::string_view s) { return b.insert(b.end(), s.begin(), s.end()), *this; }
  Enc& lng(int32_t v) { return u8('L').u32(uint32_t(v)); }
  Enc& str(std::string_view s) { return u8('S').u32(uint32_t(s.size())).raw(s); }
  // The name's length takes one byte, so a name can have at most 255 characters. The 32-bit length
  // after it counts the record alone, not the tag or the name.
  Enc& obj(std::string_view name, const Bytes& record) {
    u8('O').u8(uint8_t(name.size())).raw(name).u32(uint32_t(record.size()));
    return b.insert(b.end(), record.begin(), record.end()), *this;
  }
  // Drops the eight header bytes, so that a second Enc can build the record that obj() places
  // inside the first.
  static Bytes body(const Enc& e) { return Bytes(e.b.begin() + 8, e.b.end()); }
};

VCL_SLOT(TestNameOnly);
VCL_SLOT(TestShortReader);
VCL_SLOT(TestLongReader);
VCL_SLOT(TestRestarter);

// Writes two longs, reads one: the rest of its record is skipped.
class TestShortReader : public VObject {
  VCL_CLASS(TestShortReader)

 public:
  void putTo(VArchiver& a) override { a << int32_t(1) << int32_t(2); }
  // Takes five of the record's ten bytes; getObject must step over the other five.
  void getFrom(VArchiver& a) override { a >> first; }
  int32_t first = 0;
};

// Reads more than it wrote: runs into the end of its record.
class TestLongReader : public VObject {
  VCL_CLASS(TestLongReader)

 public:
  void putTo(VArchiver& a) override { a << int32_t(1); }
  // The second read must fail at the record's end even when another long follows the record in the
  // archive, as it does in the bad input table.
  void getFrom(VArchiver& a) override {
    int32_t x = 0, y = 0;
    a >> x >> y;
  }
};

// Reads its long, then starts the archive over and reads it again into a
// scratch object from the top, as a reader that merges a second pass does.
class TestRestarter : public VObject {
  VCL_CLASS(TestRestarter)

 public:
  void putTo(VArchiver& a) override { a << value; }
  // The scratch object's read comes through here too and would restart without end. The flag is
  // static because scratch is a different object, which a flag per object would not stop. It is
  // cleared afterwards so that the next outer read makes its second pass again.
  void getFrom(VArchiver& a) override {
    a >> value;
    if (nested) return;
    nested = true;
    a.restart();
    TestRestarter scratch;
    // -1 marks a second pass that failed, apart from any value the tests write.
    secondPass = a.getObject(&scratch) == &scratch ? scratch.value : -1;
    nested = false;
  }
  int32_t value = 0;
  int32_t secondPass = 0;
  static inline bool nested = false;
};

// Known by name but without a factory, so a record of it fails with a different message from a
// class nobody registered.
VCL_REGISTER_NAME(TestNameOnly);
VCL_REGISTER(TestShortReader, VObject);
VCL_REGISTER(TestLongReader, VObject);
VCL_REGISTER(TestRestarter, VObject);

enum class Where { Memory, File };

class Archive : public ::testing::TestWithParam<Where> {
 protected:
  // Each TEST_P runs once in memory and once through a file; the parameter picks the way here and
  // in both openRead overloads.
  bool openWrite(VArchiver& a) {
    return GetParam() == Where::Memory ? a.openMemoryWrite() : a.openWrite(tmp.file("test.arc"));
  }
  // Opens bytes written by openWrite/close (or given) for reading.
  bool openRead(VArchiver& a, VArchiver& written) {
    // The writer must be closed first. In memory its bytes are moved on to the reader; for a file
    // only the shared name matters and the writer is not asked.
    return GetParam() == Where::Memory ? a.openMemoryRead(written.takeBytes()) : a.openRead(tmp.file("test.arc"));
  }
  bool openRead(VArchiver& a, const Bytes& b) {
    if (GetParam() == Where::Memory) return a.openMemoryRead(b);
    // The string is built from a range, so zero bytes in the archive reach the file.
    tmp.write("given.arc", std::string(b.begin(), b.end()));
    return a.openRead(tmp.file("given.arc"));
  }
  // The read callback must take every item the write callback put, as atEnd() is checked
  // afterwards. An ASSERT inside a callback leaves only that callback, so the checks below still
  // run and may report follow-on failures.
  void roundTrip(const std::function<void(VArchiver&)>& write, const std::function<void(VArchiver&)>& read) {
    VArchiver out;
    ASSERT_TRUE(openWrite(out)) << out.errorMessage();
    write(out);
    ASSERT_TRUE(out.close()) << out.errorMessage();
    VArchiver in;
    ASSERT_TRUE(openRead(in, out)) << in.errorMessage();
    read(in);
    EXPECT_FALSE(in.failed()) << in.errorMessage();
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(in.close());
  }
  zevtest::TempDir tmp;
};

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, Archive, ::testing::Values(Where::Memory, Where::File),
                         [](const auto& info) { return info.param == Where::Memory ? "Memory" : "File"; });

TEST_P(Archive, EveryPrimitiveRoundTrips) {
  const double minusZero = -0.0;
  // Ten elements of four bytes, from -300 to 600 in steps of 100, so a shifted element shows as a
  // wrong value.
  VContainer ints(4, 10);
  for (uint32_t i = 0; i < 10; ++i) ints.put<int32_t>(i, int32_t(i * 100 - 300));
  const char block[5] = {'a', 0, 'b', char(0xFF), 'c'};
  const std::string withZero("x\0y", 3);

  roundTrip(
      [&](VArchiver& a) {
        a << std::numeric_limits<int32_t>::min() << std::numeric_limits<int32_t>::max() << uint32_t(0xFFFFFFFF);
        // The same -2 goes out twice to be read once as 16 bits and once as 32.
        a << int16_t(-2) << int16_t(-2) << uint16_t(0xFFFF) << true << false;
        a << 1e300 << minusZero << std::numeric_limits<double>::infinity() << 1.5f << -32080.117f;
        a << 'Z' << char(-1) << uint8_t(200);
        // A null pointer is written as an empty string, and so takes an item of its own. The
        // std::string keeps its inner zero.
        a << "" << "Security" << static_cast<const char*>(nullptr) << withZero << "cut me";
        a.put(block, sizeof block);
        // A block of no bytes is still an item and must be read as one, or the reads after it fall
        // out of step.
        a.put(block, 0);
        // Three copies, because the reader takes one whole, one in part and skips the last.
        a.put(ints, 10);
        a.put(ints, 10);
        a.put(ints, 10);
      },
      [&](VArchiver& a) {
        int32_t lo = 0, hi = 0, m2 = 0, all = 0;
        uint32_t u = 0;
        int16_t s = 0;
        bool t = false, f = true;
        a >> lo >> hi >> u >> s >> m2 >> all >> t >> f;
        EXPECT_EQ(lo, std::numeric_limits<int32_t>::min());
        EXPECT_EQ(hi, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(u, 0xFFFFFFFFu);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(m2, -2);      // a 16-bit value widens with its sign
        EXPECT_EQ(all, 65535);  // an unsigned one without
        EXPECT_TRUE(t);
        EXPECT_FALSE(f);

        double big = 0, mz = 1, inf = 0;
        float half = 0, fund = 0;
        a >> big >> mz >> inf >> half >> fund;
        EXPECT_EQ(big, 1e300);
        // -0.0 compares equal to 0, so only the sign bit shows that the sign survived.
        EXPECT_TRUE(mz == 0 && std::signbit(mz));
        EXPECT_TRUE(std::isinf(inf));
        EXPECT_EQ(half, 1.5f);
        EXPECT_EQ(fund, -32080.117f);

        char z = 0, ff = 0;
        uint8_t b200 = 0;
        a >> z >> ff >> b200;
        EXPECT_EQ(z, 'Z');
        EXPECT_EQ(ff, char(-1));
        EXPECT_EQ(b200, 200);

        std::string empty = "x", name, fromNull = "x", zero;
        a >> empty >> name >> fromNull >> zero;
        EXPECT_EQ(empty, "");
        EXPECT_EQ(name, "Security");
        EXPECT_EQ(fromNull, "");
        EXPECT_EQ(zero, withZero);
        char small[4];
        // Returns the full length, 6, though only three characters and the terminator fit. A
        // caller can compare it with the buffer size to notice the cut.
        EXPECT_EQ(a.getString(small, sizeof small), 6u);
        EXPECT_STREQ(small, "cut");

        char back[5] = {};
        // Asking for the size does not use up the block: the get() below still reads it.
        EXPECT_EQ(a.nextBlockSize(), 5);
        EXPECT_TRUE(a.get(back, sizeof back));
        EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
        EXPECT_TRUE(a.get(nullptr, 0));

        VContainer whole(4), part(4);
        EXPECT_TRUE(a.get(whole, 10));
        EXPECT_TRUE(whole.isEqual(&ints));
        // Elements 3 to 6 only, the rest moved over.
        EXPECT_TRUE(a.getRange(part, 3, 4, 3));
        ASSERT_EQ(part.size(), 4u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(part.get<int32_t>(i), ints.get<int32_t>(i + 3));
        // In bytes, not elements: 10 times 4.
        EXPECT_EQ(a.nextBlockSize(), 40);
        EXPECT_TRUE(a.skipBlock());
        // With no block next the answer is -1, and asking is no fault: roundTrip still expects
        // failed() to be false.
        EXPECT_EQ(a.nextBlockSize(), -1);
      });
}

TEST_P(Archive, ObjectsByClassNameIncludingNull) {
  // The counter is static and shared by all tests in the program, so each test that uses it starts
  // it again.
  TestShape::live = 0;
  roundTrip(
      [](VArchiver& a) {
        TestCircle circle;
        circle.id = 7;
        circle.label = "ring";
        circle.weight = 2.25;
        circle.radius = 3.5f;
        auto* inner = new TestShape;
        inner->id = 8;
        // The circle now owns the inner shape and frees it in its destructor.
        circle.child = inner;
        VOrdCollect members;
        TestShape square;
        square.id = 9;
        // The collection only refers to the two stack objects, so it must not free its contents
        // here. The circle is also written on its own, which gives two separate copies on reading.
        members.add(&square);
        members.add(nullptr);
        members.add(&circle);
        EXPECT_TRUE(a.putObject(&circle, 0));
        EXPECT_TRUE(a.putObject(nullptr, 0));
        EXPECT_TRUE(a.putObject(&members, 0));
        a << int32_t(-1);  // after the objects: still in step
      },
      [](VArchiver& a) {
        VObject* o = a.getObject();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->iam(), TestCircleCls);
        auto* circle = dynamic_cast<TestCircle*>(o);
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->id, 7);
        EXPECT_EQ(circle->label, "ring");
        EXPECT_EQ(circle->weight, 2.25);
        EXPECT_EQ(circle->radius, 3.5f);
        ASSERT_NE(circle->child, nullptr);
        EXPECT_EQ(circle->child->iam(), TestShapeCls);
        EXPECT_EQ(static_cast<TestShape*>(circle->child)->id, 8);
        EXPECT_EQ(static_cast<TestShape*>(circle->child)->child, nullptr);

        // A stored null and a failed read both return null; failed() tells them apart.
        EXPECT_EQ(a.getObject(), nullptr);
        EXPECT_FALSE(a.failed());

        VObject* c = a.getObject();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->iam(), VOrdCollectCls);
        auto* members = static_cast<VOrdCollect*>(c);
        ASSERT_EQ(members->count(), 3u);
        EXPECT_EQ(members->at(0)->iam(), TestShapeCls);
        EXPECT_EQ(members->at(1), nullptr);
        EXPECT_TRUE(members->at(2)->isEqual(circle));
        // Elements first, then the collection, as free() on the collection alone leaves them
        // alive. The circle read on its own is another object and is freed separately, taking its
        // child with it.
        members->freeContents();
        members->free();
        circle->free();

        int32_t end = 0;
        a >> end;
        EXPECT_EQ(end, -1);
      });
  // Zero only if the shapes of both the write and the read are gone, children included.
  EXPECT_EQ(TestShape::live, 0);
}

TEST_P(Archive, AReadCutShortFreesWhatTheElementsHold) {
  // A collection of an entry, a dictionary and a nested collection, each
  // holding shapes, cut at every byte: nothing the read made stays alive.
  TestShape::live = 0;
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  {
    // The scope ends the lives of the stack shapes, so that any shape counted during the cuts
    // below was made by a read.
    TestShape a, b, c, d;
    VAssoc entry(&a, &b);
    VDictionary dict;
    VString key("k");
    dict.atKeyPut(&key, &c);
    VOrdCollect inner, outer;
    inner.add(&d);
    outer.add(&entry);
    outer.add(&dict);
    outer.add(&inner);
    out.putObject(&outer, 0);
  }
  ASSERT_TRUE(out.close());
  const Bytes whole = out.takeBytes();
  ASSERT_EQ(TestShape::live, 0);
  // Starts after the header, since an archive with a whole header must open. The uncut archive is
  // left out because every turn expects a failure.
  for (size_t cut = 8; cut < whole.size(); ++cut) {
    VArchiver in;
    ASSERT_TRUE(openRead(in, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut))));
    vcl::freeRead(in.getObject());  // what a caller is handed, it frees
    EXPECT_TRUE(in.failed()) << cut;
    EXPECT_EQ(TestShape::live, 0) << "cut at " << cut;
    // Keeps a leak at one cut from being reported again at each later one.
    TestShape::live = 0;
  }
}

TEST_P(Archive, GetObjectFillsAnExistingObject) {
  roundTrip(
      [](VArchiver& a) {
        TestShape s;
        s.id = 42;
        s.label = "kept";
        a.putObject(&s);
        TestShortReader r;
        a.putObject(&r);
        a << int32_t(77);
      },
      [](VArchiver& a) {
        TestShape existing;
        // The result is the object passed in, filled in place; nothing new is made for the caller
        // to free.
        EXPECT_EQ(a.getObject(&existing), &existing);
        EXPECT_EQ(existing.id, 42);
        EXPECT_EQ(existing.label, "kept");
        // A reader that takes less than its record leaves the archive in step.
        TestShortReader r;
        EXPECT_EQ(a.getObject(&r), &r);
        EXPECT_EQ(r.first, 1);
        int32_t after = 0;
        a >> after;
        // If the unread long of the short reader's record had been left in the way, this would be
        // 2.
        EXPECT_EQ(after, 77);
      });
}

TEST_P(Archive, RestartReadsAgainFromTheTop) {
  roundTrip(
      [](VArchiver& a) {
        TestRestarter r;
        r.value = 5;
        a.putObject(&r);
        a << int32_t(9);
      },
      [](VArchiver& a) {
        TestRestarter r;
        EXPECT_EQ(a.getObject(&r), &r);
        EXPECT_EQ(r.value, 5);
        // Shows that restart() works from inside a getFrom: the scratch object read the same
        // record from the top.
        EXPECT_EQ(r.secondPass, 5);
        int32_t next = 0;
        a >> next;  // where the second pass left the archive
        EXPECT_EQ(next, 9);
        EXPECT_TRUE(a.restart());
        TestRestarter again;
        // Setting the flag by hand makes this a plain read, without a restart of its own.
        TestRestarter::nested = true;
        EXPECT_EQ(a.getObject(&again), &again);
        TestRestarter::nested = false;
        EXPECT_EQ(again.value, 5);
        // Takes the last long again, so that the archive is at its end when roundTrip checks.
        a >> next;
      });
}

TEST(ArchiveEncoding, WriterProducesTheDocumentedBytes) {
  VArchiver a;
  ASSERT_TRUE(a.openMemoryWrite());
  TestShortReader r;
  a << int32_t(-2) << 'x' << "ab";
  a << 1.0;
  a.put("\x01\x02", 2);
  a.putObject(&r);
  a.putObject(nullptr);
  ASSERT_TRUE(a.close());
  Enc e;
  e.lng(-2).u8('C').u8('x').str("ab");
  // 1.0 is 0x3FF0000000000000, so low byte first the F0 and 3F come last. The explicit length
  // keeps the six zeros.
  e.u8('D').raw(std::string_view("\0\0\0\0\0\0\xF0\x3F", 8));
  e.u8('B').u32(2).u8(1).u8(2);
  // The record is 10 bytes, two longs of five; the name before it has 15 characters.
  e.obj("TestShortReader", Enc::body(Enc().lng(1).lng(2)));
  // A null object is the tag alone, with no name and no length.
  e.u8('N');
  // Both sides include the header.
  EXPECT_EQ(a.bytes(), e.b);
}

// The message is a fragment to be found anywhere in the archive's error text, not the whole of it.
struct BadInput {
  const char* what;
  Bytes bytes;
  const char* message;
};

// Works on its own copy. The input must not be empty, as pop_back() needs an element.
Bytes withoutLast(Bytes b) {
  b.pop_back();
  return b;
}

// Reads one long, then one object without a target, then one long.
void readSequence(VArchiver& a) {
  // Goes on after a fault without checking, so the later reads also show that a failed archive can
  // still be called.
  int32_t x = 0;
  a >> x;
  VObject* o = a.getObject();
  if (o) o->free();
  a >> x;
}

TEST_P(Archive, BadInputGivesAClearErrorAndZeros) {
  // Cases that start with a long of 1 get past the first read and fail at the object; the others
  // fail on opening or at that first long. The numbers in the messages come from the bytes: '?' is
  // 63, 0xFFFFFFF0 is 4294967280 and 1 << 30 is 1073741824. Such sizes must be refused against the
  // bytes that are there, not tried.
  const BadInput cases[] = {
      {"unknown class", Enc().lng(1).obj("Ghost", {}).lng(2).b, "unknown class 'Ghost'"},
      {"name-only record", Enc().lng(1).obj("TestNameOnly", {}).lng(2).b, "'TestNameOnly' cannot be made"},
      {"wrong tag", Enc().str("1").b, "expected long, found string"},
      {"unknown tag", Enc().u8('?').b, "expected long, found an unknown item kind 63"},
      {"truncated long", withoutLast(Enc().lng(1).b), "truncated archive"},
      {"no header", Bytes{'L', 1, 0, 0, 0}, "not an archive"},
      {"empty", Bytes{}, "not an archive"},
      {"newer format", Bytes{'Z', 'V', 'A', 'R', 2, 0, 0, 0}, "format 2 is not supported"},
      {"record longer than the archive", Enc().lng(1).u8('O').u8(9).raw("TestShape").u32(1000000).b,
       "the record of 'TestShape'"},
      {"reader runs past its record", Enc().lng(1).obj("TestLongReader", Enc::body(Enc().lng(1))).lng(2).b,
       "reads past the end of the record of 'TestLongReader'"},
      {"string longer than the archive",
       Enc().lng(1).obj("TestShape", Enc::body(Enc().lng(TestShape::kTag).lng(1).lng(1).u8('S').u32(0xFFFFFFF0))).b,
       "string of 4294967280 bytes"},
      {"container count beyond its bytes", Enc().lng(1).obj("VContainer", Enc::body(Enc().lng(1 << 30).lng(4))).b,
       "container of 1073741824 elements"},
      {"collection count beyond its bytes", Enc().lng(1).obj("VOrdCollect", Enc::body(Enc().lng(1 << 30))).b,
       "collection of 1073741824 elements"},
      {"an object's own check", Enc().lng(1).obj("TestShape", Enc::body(Enc().lng(5).lng(1))).b, "not a shape"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    VArchiver a;
    // The result is not checked, because the cases with a bad header fail here and the rest open
    // normally. The reads that follow must cope with both.
    openRead(a, c.bytes);
    readSequence(a);
    EXPECT_TRUE(a.failed());
    EXPECT_NE(a.errorMessage().find(c.message), std::string::npos) << a.errorMessage();
    const std::string first = a.errorMessage();
    // Sticky: later reads give zeros and keep the first message.
    int32_t x = 5;
    // Nonzero starting values, so that the zeros below show the failed reads did set their
    // targets.
    double d = 5;
    std::string s = "x";
    char buf[2] = {'q', 0};
    a >> x >> d >> s;
    EXPECT_FALSE(a.get(buf, 1));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(s, "");
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(a.getObject(), nullptr);
    EXPECT_EQ(a.errorMessage(), first);
    // Closing reports the earlier read fault as well, so a caller may check once at the end.
    EXPECT_FALSE(a.close());
  }
}

TEST_P(Archive, ExistingObjectOfAnotherClassIsRefused) {
  VArchiver out;
  openWrite(out);
  TestShape s;
  out.putObject(&s);
  out.close();
  VArchiver in;
  openRead(in, out);
  TestCircle c;
  c.id = 3;
  // A TestCircle is a TestShape, yet the record is refused: the class must match exactly, as a
  // shape's record has no radius to read.
  EXPECT_EQ(in.getObject(&c), nullptr);
  EXPECT_NE(in.errorMessage().find("holds a 'TestShape' where a 'TestCircle' was expected"), std::string::npos)
      << in.errorMessage();
  // The class is checked before getFrom runs, so the refused object keeps its values.
  EXPECT_EQ(c.id, 3);
}

// Every cut and many damaged bytes of a rich archive: always an answer,
// never a crash, and no object left behind.
TEST(ArchiveDamage, TruncatedOrCorruptedArchivesNeverCrash) {
  VArchiver out;
  out.openMemoryWrite();
  {
    TestCircle circle;
    circle.label = "outer";
    // On the heap, because the circle's destructor frees it.
    circle.child = new TestShape;
    VOrdCollect members;
    members.add(&circle);
    members.add(nullptr);
    VContainer dates(4, 6);
    out << int32_t(1) << "name" << 2.5;
    out.putObject(&members);
    out.putObject(&dates);
    out.put(dates, 6);
  }
  ASSERT_TRUE(out.close());
  const Bytes good = out.takeBytes();
  // The objects written are gone by now; from here on only reads change the counter.
  TestShape::live = 0;

  // Reads the items in the order they were written, without stopping at a fault. Since it reaches
  // for the last block, any cut must make it fail.
  auto readAll = [](VArchiver& a) {
    int32_t x;
    std::string s;
    double d;
    a >> x >> s >> d;
    for (int i = 0; i < 2; ++i) {
      if (VObject* o = a.getObject()) {
        // Freeing a collection leaves its elements alive, so they go first. The cast is needed
        // because damaged bytes may give an object of another class, or none.
        if (auto* c = dynamic_cast<VCollection*>(o)) c->freeContents();
        o->free();
      }
    }
    VContainer c(4);
    a.get(c, 6);
  };

  // Starts at 0, so cuts inside the header are tried too.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    VArchiver a;
    a.openMemoryRead(Bytes(good.begin(), good.begin() + cut));
    readAll(a);
    EXPECT_TRUE(a.failed()) << "cut at " << cut;
  }
  // A fixed seed gives the same damage in each run, so that a failure can be repeated.
  std::mt19937 rng(12345);
  for (int i = 0; i < 3000; ++i) {
    Bytes bad = good;
    // Changes up to three bytes and spares the eight of the header, so the damage reaches the
    // items instead of stopping at the opening. A changed byte may still give a valid archive, or
    // be the same as before, which is why failed() is not checked here.
    for (int k = 0; k < 3; ++k) bad[8 + rng() % (bad.size() - 8)] = uint8_t(rng());
    VArchiver a;
    a.openMemoryRead(std::move(bad));
    readAll(a);
  }
  EXPECT_EQ(TestShape::live, 0);
}

TEST(ArchiveFile, AFailedWriteLeavesTheOldFile) {
  zevtest::TempDir tmp;
  const std::string path = tmp.write("Chart.cht", "old contents");
  // Counts the regular files in the folder; a working file left beside the target would make it
  // two.
  auto onlyTheTarget = [&] {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) n += e.is_regular_file();
    return n == 1;
  };

  {  // an object reports a fault while writing itself
    VArchiver a;
    ASSERT_TRUE(a.openWrite(path));
    a << int32_t(1);
    TestLongReader ok;
    a.putObject(&ok);
    a.error("disk full");
    a << int32_t(2);
    // Once a fault is recorded, close() returns false and the target is not replaced, though items
    // were written before and after it.
    EXPECT_FALSE(a.close());
    EXPECT_NE(a.errorMessage().find("disk full"), std::string::npos);
    EXPECT_EQ(tmp.read("Chart.cht"), "old contents");
    EXPECT_TRUE(onlyTheTarget());
  }
  {  // never closed
    VArchiver a;
    // The archiver goes out of scope without close(), so the target may be replaced only by a
    // close that succeeds, not on opening or destruction.
    ASSERT_TRUE(a.openWrite(path));
    a << int32_t(1);
  }
  EXPECT_EQ(tmp.read("Chart.cht"), "old contents");
  EXPECT_TRUE(onlyTheTarget());
  {  // a folder that does not exist
    VArchiver a;
    EXPECT_FALSE(a.openWrite(tmp.file("missing/Chart.cht")));
    EXPECT_NE(a.errorMessage().find("cannot be written"), std::string::npos) << a.errorMessage();
    // Writing to an archive that did not open must do no harm; close() then reports the failure.
    a << int32_t(1);
    EXPECT_FALSE(a.close());
  }
  {  // reading a file that is not there
    VArchiver a;
    EXPECT_FALSE(a.openRead(tmp.file("none.cht")));
    EXPECT_NE(a.errorMessage().find("cannot be opened"), std::string::npos) << a.errorMessage();
  }
  {  // a good write replaces the file, found without regard to case
    VArchiver a;
    // Differs from Chart.cht only in case. The new value is then read through the old name and the
    // folder still holds one file, so the write went to the existing file and not to a second one.
    ASSERT_TRUE(a.openWrite(tmp.file("CHART.CHT")));
    a << int32_t(3);
    EXPECT_TRUE(a.close());
    VArchiver in;
    ASSERT_TRUE(in.openRead(path));
    int32_t v = 0;
    in >> v;
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(onlyTheTarget());
  }
  {  // a read found without regard to case, the exact name tried first
    // Neither spelling is the name on disk, so both depend on the search that ignores case.
    for (const std::string& other : {tmp.file("chart.CHT"), tmp.file("CHART.cht")}) {
      VArchiver in;
      ASSERT_TRUE(in.openRead(other)) << other << ": " << in.errorMessage();
      int32_t v = 0;
      in >> v;
      EXPECT_EQ(v, 3) << other;
    }
    VArchiver a;  // a path through a file names nothing
    EXPECT_FALSE(a.openRead(path + "/x.cht"));
    EXPECT_NE(a.errorMessage().find("cannot be opened"), std::string::npos) << a.errorMessage();
  }
}

TEST(ArchiveRecords, TwoRecordsOfOneNameUseTheOneWithAFactory) {
  // A second record of the same name, with a slot of its own and no factory. A lookup that stopped
  // at it could not make the object, so the read must settle on the registered TestShape.
  VClass* otherSlot = nullptr;
  VClass nameOnly(&otherSlot, "TestShape");
  VArchiver out;
  out.openMemoryWrite();
  TestShape s;
  out.putObject(&s);
  out.close();
  VArchiver in;
  in.openMemoryRead(out.takeBytes());
  VObject* o = in.getObject();
  ASSERT_NE(o, nullptr) << in.errorMessage();
  EXPECT_EQ(o->iam(), TestShapeCls);
  o->free();
}

}  // namespace

TEST(ArchiveFile, AReadGivesTheFilesSizeAndTimeAsItOpenedIt) {
  zevtest::TempDir tmp;
  const std::string path = tmp.file("Stamp.cht");
  {
    VArchiver a;
    ASSERT_TRUE(a.openWrite(path));
    a << int32_t(7);
    ASSERT_TRUE(a.close());
  }
  // Taken after the writer has closed, so it describes the finished file.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  int64_t size = 0, modified = 0;
  VArchiver in;
  EXPECT_FALSE(in.fileStamp(size, modified)) << "nothing opened yet";
  ASSERT_TRUE(in.openRead(path));
  ASSERT_TRUE(in.fileStamp(size, modified));
  EXPECT_EQ(size, int64_t(st.st_size));
  // The time is in nanoseconds. The seconds are widened to 64 bits before the multiplication,
  // which would overflow 32.
  EXPECT_EQ(modified, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  in.close();
  // A file that opens but is no archive still has its stamp; one that does
  // not open has none, nor has an archive in memory.
  const std::string text = tmp.write("notes.cht", "no archive here");
  VArchiver other;
  EXPECT_FALSE(other.openRead(text));
  // The stamp is there although the open returned false, so a caller can't take a stamp as proof
  // of a readable archive.
  ASSERT_TRUE(other.fileStamp(size, modified));
  EXPECT_EQ(size, 15);
  EXPECT_FALSE(other.openRead(tmp.file("none.cht")));
  // The failed open also dropped the stamp of notes.cht, which the same archiver held until now.
  EXPECT_FALSE(other.fileStamp(size, modified));
  VArchiver memory;
  ASSERT_TRUE(memory.openMemoryWrite());
  memory << int32_t(1);
  memory.close();
  VArchiver fromMemory;
  ASSERT_TRUE(fromMemory.openMemoryRead(memory.takeBytes()));
  EXPECT_FALSE(fromMemory.fileStamp(size, modified));
}

// Blocks of every size around the reader's page and window, each between
// small items and some read in part, come back byte for byte from a file.
TEST_P(Archive, BlocksAroundThePageAndWindowSizesReadBackWhole) {
  // Sizes one below, at and one above 4096 and 65536, then some much larger. The 3 at the end
  // checks a small block straight after a big one.
  const size_t sizes[] = {1, 4095, 4096, 4097, 8191, 65535, 65536, 65537, 80000, 200000, 3};
  std::vector<Bytes> blocks;
  for (size_t k = 0; k < std::size(sizes); ++k) {
    Bytes b(sizes[k]);
    // The value depends on both the position and the block, so bytes that are shifted or come from
    // another block show up. In block 0 the bytes start 0, 16, 32.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i * 131 + k * 17) >> 3);
    blocks.push_back(std::move(b));
  }
  roundTrip(
      [&](VArchiver& a) {
        for (size_t k = 0; k < blocks.size(); ++k) {
          a << int32_t(k);
          a.put(blocks[k].data(), blocks[k].size());
        }
        a << int32_t(-1);
      },
      [&](VArchiver& a) {
        for (size_t k = 0; k < blocks.size(); ++k) {
          int32_t mark = 0;
          // The number before each block shows that the previous one was used up exactly, even
          // when only its middle was wanted.
          a >> mark;
          EXPECT_EQ(mark, int32_t(k));
          const size_t n = blocks[k].size();
          // True for blocks 1, 4 and 7, of 4095, 8191 and 65537 bytes. Block 10 also fits the
          // pattern but has only 3 bytes, too few to split.
          if (k % 3 == 1 && n > 10) {
            // The middle, with bytes passed over on either side.
            const size_t before = n / 3, after = n / 4, middle = n - before - after;
            Bytes part(middle);
            // The three counts add up to the block: for 4095 bytes, 1365 are passed over, 1707
            // read and 1023 passed over.
            ASSERT_TRUE(a.getRange(part.data(), before, middle, after)) << n;
            EXPECT_TRUE(std::equal(part.begin(), part.end(), blocks[k].begin() + std::ptrdiff_t(before))) << n;
          } else {
            Bytes back(n);
            ASSERT_TRUE(a.get(back.data(), n)) << n;
            EXPECT_EQ(back, blocks[k]) << n;
          }
        }
        int32_t end = 0;
        a >> end;
        EXPECT_EQ(end, -1);
      });
}
