// Archive round trips of the string, path, stream, dictionary and set
// classes, and their reading of damaged archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vintegerset.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstream.h"

namespace {

// Owned releases through free(), not delete, and frees only the object itself. An association's
// key and value and a dictionary's contents are released separately by the tests before the
// pointer goes.
struct Freer {
  void operator()(VObject* o) const {
    if (o) o->free();
  }
};
using Owned = std::unique_ptr<VObject, Freer>;

// Writes the objects in order into one archive in memory. The bytes are taken only after close()
// has succeeded or recorded its fault; the objects stay the caller's.
std::vector<uint8_t> archived(const std::vector<VObject*>& objects) {
  VArchiver out;
  EXPECT_TRUE(out.openMemoryWrite());
  for (auto* o : objects) EXPECT_TRUE(out.putObject(o)) << out.errorMessage();
  EXPECT_TRUE(out.close()) << out.errorMessage();
  return out.takeBytes();
}

// A dictionary of every kind of value: text, set, nested dictionary, null.
VDictionary* sampleDictionary() {
  // The order of the entries matters: RoundTrips looks for "FILES" at index 2.
  auto* d = new VDictionary;
  d->atKeyPut(new VString("NAME"), new VString("Intl Business Machines"));
  d->atKeyPut(new VString("MEMBERS"), new VIntegerSet{3, 1, 2000000000});
  auto* inner = new VDictionary;
  // The explicit length 11 keeps what follows the zero byte: nine characters of text, the zero and
  // the 'x'.
  inner->atKeyPut(new VPathString("C:\\ZEV\\DATA\\IBM.SEC"), new VStream(std::string_view("0 IBM.SEC\0x", 11)));
  d->atKeyPut(new VString("FILES"), inner);
  d->atKeyPut(new VString("NONE"), nullptr);
  return d;
}

// Goes down before freeing, because freeContents() on the outer dictionary would take the nested
// ones away while their entries were still held. A null value fails the cast and is passed over.
// The dictionary itself stays, so an Owned can still free it.
void freeContentsDeep(VDictionary* d) {
  for (uint32_t i = 0; i < d->count(); ++i)
    if (auto* inner = dynamic_cast<VDictionary*>(d->valueAt(i))) freeContentsDeep(inner);
  d->freeContents();
}

// For a heap dictionary that no Owned holds; otherwise it would be freed twice.
void freeDeep(VDictionary* d) {
  freeContentsDeep(d);
  d->free();
}

}  // namespace

// Each object is read back twice: made by class name, and into an object
// of its class that the caller gives.
TEST(VclStringArchive, RoundTrips) {
  VDictionary* dict = sampleDictionary();
  VString text("Intl \"Business\" Machines"), empty;
  VPathString path("..\\Charts\\daily.CHT");
  VStream stream(std::string_view("\x01\0\x02 text", 8));
  stream.fromAt(3);  // positions are not part of the record
  VIntegerSet set{-5, 0, 7}, noMembers;
  // On the stack, as the association only refers to them here. The ones it gets from a read are on
  // the heap and must be freed.
  VString key("k"), value("v");
  VAssoc assoc(&key, &value);
  const std::vector<VObject*> objects = {&text, &empty, &path, &stream, &set, &noMembers, &assoc, dict};
  const auto bytes = archived(objects);

  // Two readers walk the same bytes in step, one object each per turn of the loop.
  VArchiver byName;
  ASSERT_TRUE(byName.openMemoryRead(bytes));
  VArchiver into;
  ASSERT_TRUE(into.openMemoryRead(bytes));
  for (auto* original : objects) {
    SCOPED_TRACE(original->className());
    Owned made(byName.getObject());
    ASSERT_TRUE(made) << byName.errorMessage();
    EXPECT_EQ(made->iam(), original->iam());
    EXPECT_TRUE(made->isEqual(original));

    Owned given(original->iam()->factory()());
    EXPECT_EQ(into.getObject(given.get()), given.get()) << into.errorMessage();
    EXPECT_TRUE(given->isEqual(original));
    // Both results hold contents of their own, and Owned will free only the outer object.
    for (VObject* o : {made.get(), given.get()}) {
      if (auto* a = dynamic_cast<VAssoc*>(o)) {
        a->key()->free();
        a->value()->free();
      }
      if (auto* d = dynamic_cast<VDictionary*>(o)) {
        EXPECT_STREQ(static_cast<VString*>(d->keyAt(2))->gets(), "FILES");  // order kept
        auto* files = static_cast<VDictionary*>(d->valueAt(2));
        // The key was stored as C:\ZEV\DATA\IBM.SEC, so finding it this way needs a comparison
        // that ignores case and the direction of slashes.
        auto* s = dynamic_cast<VStream*>(files->atKey("c:/zev/data/ibm.sec"));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length(), 11);
        EXPECT_EQ(s->fromAt(), 0);
        EXPECT_EQ(s->toAt(), 11);
        freeContentsDeep(d);
      }
    }
  }
  EXPECT_TRUE(byName.atEnd());
  EXPECT_FALSE(byName.failed());
  freeDeep(dict);
}

// Cut anywhere, an archive of a dictionary reads as a clear fault and an
// empty dictionary.
TEST(VclStringArchive, TruncatedDictionaryFailsCleanly) {
  VDictionary* dict = sampleDictionary();
  const auto bytes = archived({dict});
  freeDeep(dict);
  // Eight bytes are the header, so the first cut leaves a header with no object. The whole archive
  // is never tried.
  for (size_t cut = 8; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    VArchiver in;
    // A cut refused on opening has no object read to check.
    if (!in.openMemoryRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)))) continue;
    VDictionary d;
    EXPECT_EQ(in.getObject(&d), nullptr);
    EXPECT_TRUE(in.failed());
    EXPECT_FALSE(in.errorMessage().empty());
    EXPECT_TRUE(d.isEmpty());  // no half-read entries
  }
}

TEST(VclStringArchive, DamagedRecordsAreRefused) {
  VIntegerSet set{5};
  auto bytes = archived({&set});
  // The count item: 'L' and the long 1.
  const uint8_t count[] = {'L', 1, 0, 0, 0};
  // The first match is the count, since the member that follows is the long 5.
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(count), std::end(count));
  ASSERT_NE(at, bytes.end());
  auto negative = bytes;
  // Four bytes of 0xFF make the long -1.
  std::fill(negative.begin() + (at - bytes.begin()) + 1, negative.begin() + (at - bytes.begin()) + 5, 0xFF);
  auto huge = bytes;
  // Longs are stored low byte first, so this changes the top byte: 1 becomes 0x7F000001, or
  // 2130706433.
  huge[static_cast<size_t>(at - bytes.begin()) + 4] = 0x7F;  // 2^31 - ... members announced, one there

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"negative count", negative}, {"count beyond the record", huge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(c.bytes));
    // Starts with a member, so that being empty afterwards shows the refused read cleared it.
    VIntegerSet read{9};
    in.getObject(&read);
    EXPECT_TRUE(in.failed());
    EXPECT_TRUE(read.isEmpty());
  }

  // A string record read as a set is the wrong class.
  VString text("x");
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(archived({&text})));
  VIntegerSet read;
  EXPECT_EQ(in.getObject(&read), nullptr);
  EXPECT_TRUE(in.failed());
}

TEST(VclStringArchive, ClassRecords) {
  struct Case {
    VClass* cls;
    const char* name;
    VClass* base;
  };
  const Case cases[] = {
      {VStringCls, "VString", VObjectCls},   {VPathStringCls, "VPathString", VStringCls},
      {VStreamCls, "VStream", VStringCls},   {VFileCls, "VFile", VStreamCls},
      {VAssocCls, "VAssoc", VObjectCls},     {VDictionaryCls, "VDictionary", VObjectCls},
      {VIntegerSetCls, "VIntegerSet", VObjectCls},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.cls, nullptr) << c.name;
    EXPECT_STREQ(c.cls->name(), c.name);
    EXPECT_EQ(c.cls->base(), c.base) << c.name;
    Owned made(c.cls->factory()());
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(made->iam(), c.cls);
    EXPECT_TRUE(made->isa(VObjectCls));
  }
  // isa() follows the bases upwards only: a path string is a string, but not the reverse.
  EXPECT_TRUE(VPathString().isa(VStringCls));
  EXPECT_FALSE(VString().isa(VPathStringCls));
}

// The bytes docs/archive-strings.md shows.
TEST(VclStringArchive, DocumentedBytes) {
  VString ibm("IBM");
  VIntegerSet set{7, 3};
  const auto bytes = archived({&ibm, &set});
  // Record lengths count the items inside: 8 is the tag, four length bytes and "IBM"; 15 is three
  // longs of five bytes. The set was given 7, 3 but is written in ascending order.
  const std::vector<uint8_t> expected = {
      0x4F, 7, 'V', 'S', 't', 'r', 'i', 'n', 'g', 8, 0, 0, 0, 0x53, 3, 0, 0, 0, 'I', 'B', 'M',
      0x4F, 11, 'V', 'I', 'n', 't', 'e', 'g', 'e', 'r', 'S', 'e', 't', 15, 0, 0, 0,
      0x4C, 2, 0, 0, 0, 0x4C, 3, 0, 0, 0, 0x4C, 7, 0, 0, 0,
  };
  // Stops here if there is nothing beyond the header, as the range below would otherwise start
  // past the end.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()), expected);
}
