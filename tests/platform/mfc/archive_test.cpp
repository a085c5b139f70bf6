// CArchive: fixed little-endian forms, strings, counts, objects, collections
// and damaged data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"

namespace {

using Bytes = std::vector<BYTE>;

// Each int is cut to its low 8 bits, so character literals and values above 127 can share one list
// with plain numbers.
Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<BYTE>(x));
  return out;
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Close comes before Detach so that bytes still held in the archive's buffer are in the file when
// its contents are taken. The file is declared first and therefore outlives the archive that
// points to it.
Bytes Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  ar.Close();
  return file.Detach();
}

// If read throws, Close is skipped and the exception travels on to the caller, which is what Cause
// relies on.
void Load(const Bytes& data, const std::function<void(CArchive&)>& read) {
  CMemFile file(data.data(), static_cast<UINT>(data.size()));
  CArchive ar(&file, CArchive::load);
  read(ar);
  ar.Close();
}

// Gives the cause of the archive exception that read raises, or -1 when it finishes normally. Only
// CArchiveException is caught, so any other exception type leaves this helper and fails the test
// that called it.
int Cause(const Bytes& data, const std::function<void(CArchive&)>& read, std::string* message = nullptr) {
  try {
    Load(data, read);
  } catch (const CArchiveException& e) {
    if (message) *message = e.GetErrorMessage().str();
    return e.m_cause;
  }
  return -1;
}

// Turns "does this type have a usable operator<<" into a compile-time bool. An unusable call makes
// the concept false instead of stopping the build, which lets the second assertion below check
// that types are refused.
template <class T>
concept Storable = requires(CArchive& ar, T v) { ar << v; };
static_assert(Storable<int32_t> && Storable<DWORD> && Storable<WORD> && Storable<double> && Storable<bool>);
static_assert(!Storable<long> && !Storable<unsigned long> && !Storable<size_t> && !Storable<int*>,
              "64-bit integers and plain pointers have no archive form");

// Tests take a snapshot of this before loading and compare afterwards. A higher count means a
// leak, a lower one means that something was deleted twice. CTestPoint and CTestNode keep it up to
// date, and CTestLabel does so through its base class.
int g_live = 0;  // test objects alive

// Its archive form is 8 bytes, x and then y as little-endian 32-bit values. The expected byte
// lists below depend on that order. The default constructor is the one used when an object is
// created from an archive, so it has to count as well.
class CTestPoint : public CObject {
  DECLARE_SERIAL(CTestPoint)
  CTestPoint() { ++g_live; }
  CTestPoint(int32_t x, int32_t y) : x(x), y(y) { ++g_live; }
  ~CTestPoint() override { --g_live; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << x << y;
    else
      ar >> x >> y;
  }
  int32_t x = 0, y = 0;
};
// The schema number 1 is part of the stored class record, as the bytes 01 00. Changing it breaks
// the hand-written records below, which contain those bytes.
IMPLEMENT_SERIAL(CTestPoint, CObject, 1)

class CTestLabel : public CTestPoint {
  DECLARE_SERIAL(CTestLabel)
  void Serialize(CArchive& ar) override {
    // The base part goes first in both directions, so a label is the 8 bytes of its point followed
    // by the string.
    CTestPoint::Serialize(ar);
    if (ar.IsStoring())
      ar << text;
    else
      ar >> text;
  }
  CString text;
};
IMPLEMENT_SERIAL(CTestLabel, CTestPoint, 0)

// Owns a child object: nesting and clean-up on failure.
class CTestNode : public CObject {
  DECLARE_SERIAL(CTestNode)
  CTestNode() { ++g_live; }
  ~CTestNode() override {
    // A node owns its child, so deleting the outermost node frees the whole chain. Deleting null
    // does nothing, which covers a node whose child was never read.
    delete child;
    --g_live;
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << child;
    } else {
      ar >> child;
    }
  }
  // Must start as null because the destructor deletes it even when loading stopped before a child
  // was assigned.
  CObject* child = nullptr;
};
IMPLEMENT_SERIAL(CTestNode, CObject, 0)

class CTestVersioned : public CObject {
  DECLARE_SERIAL(CTestVersioned)
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << value;
    } else {
      // The schema has to be known before anything else is read, since it decides whether value is
      // in the data at all. Data of schema 1 has no value, and the default 7 then stays.
      seenSchema = ar.GetObjectSchema();
      if (seenSchema >= 2) ar >> value;
    }
  }
  int32_t value = 7;
  UINT seenSchema = 0;
};
// The flag lets records with a different schema number reach Serialize instead of being refused,
// as happens to CTestPoint. It isn't written to the archive: the stored schema is plain 2.
IMPLEMENT_SERIAL(CTestVersioned, CObject, VERSIONABLE_SCHEMA | 2)

class CTestPlain : public CObject {
  // Has run-time class information but no serial support, so it serves as the object that an
  // archive must refuse to store.
  DECLARE_DYNAMIC(CTestPlain)
};
IMPLEMENT_DYNAMIC(CTestPlain, CObject)

// A column of the quote list's layout file, as written there.
class CTestColumn : public CObject {
  DECLARE_SERIAL(CTestColumn)
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      // The leading 4 is a version kept inside the object's own data, separate from the class
      // schema, which is 0. Storing uses the newest layout, with both flags.
      ar << DWORD(4) << title << description << format << kind << position << fieldId << shown << tableValue
         << spare << flag1 << flag2;
    } else {
      DWORD version;
      ar >> version;
      // The version is checked before any field is read, because the fields that follow depend on
      // it. Versions 1 to 4 are accepted.
      if (version == 0 || version > 4) AfxThrowArchiveException(CArchiveException::badSchema);
      ar >> title >> description >> format >> kind >> position >> fieldId >> shown >> tableValue >> spare;
      // Version 3 data ends with flag1 and version 4 adds flag2. For versions 1 and 2 both keep
      // their default 0, and reading them anyway would take bytes that belong to the next object.
      if (version >= 3) ar >> flag1;
      if (version >= 4) ar >> flag2;
    }
  }
  CString title, description, format;
  int32_t kind = 0, position = 0;
  WORD fieldId = 0;
  int32_t shown = 1, tableValue = 0;
  WORD spare = 0xFFFF;
  int32_t flag1 = 0, flag2 = 0;
};
IMPLEMENT_SERIAL(CTestColumn, CObject, 0)

}  // namespace

TEST(Archive, PrimitivesHaveFixedLittleEndianForms) {
  Bytes got = Store([](CArchive& ar) {
    // The casts choose the overload and so the width of each value, 29 bytes in all. For example,
    // int32_t(-5) is 0xFFFFFFFB and is stored as FB FF FF FF, and 1.5f is 0x3FC00000, stored as 00
    // 00 C0 3F.
    ar << BYTE(0xAB) << 'c' << static_cast<signed char>(-2) << WORD(0x1234) << int16_t(-2) << DWORD(0x89ABCDEF)
       << int32_t(-5) << 1.5f << -2.25 << true << false;
  });
  Bytes want = B({0xAB, 'c', 0xFE, 0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89, 0xFB, 0xFF, 0xFF, 0xFF}) +
               B({0x00, 0x00, 0xC0, 0x3F}) + B({0, 0, 0, 0, 0, 0, 0x02, 0xC0}) + B({1, 0});
  EXPECT_EQ(got, want);

  BYTE b;
  char c;
  signed char sc;
  WORD w;
  int16_t s;
  DWORD d;
  int32_t i;
  float f;
  double g;
  bool t, u;
  Load(got, [&](CArchive& ar) { ar >> b >> c >> sc >> w >> s >> d >> i >> f >> g >> t >> u; });
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(sc, -2);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(d, 0x89ABCDEFu);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(g, -2.25);
  EXPECT_TRUE(t);
  EXPECT_FALSE(u);
}

TEST(Archive, SpecialDoublesSurviveBitForBit) {
  const double values[] = {0.0, -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::quiet_NaN(), -32080.0};
  Bytes data = Store([&](CArchive& ar) {
    for (double v : values) ar << v;
  });
  ASSERT_EQ(data.size(), sizeof values);
  Load(data, [&](CArchive& ar) {
    for (double v : values) {
      double got;
      ar >> got;
      // Compared as bytes because == can't do this job: 0.0 equals -0.0, and a NaN is not equal
      // even to itself.
      EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0);
    }
  });
}

TEST(Archive, StringLengthsUseTheShortAndLongForms) {
  // Lengths up to 254 take one byte. From 255 on, FF announces a 16-bit length, so 255 becomes FF
  // FF 00. The 16-bit form stops at 0xFFFD, because FF FE FF marks a wide string and FF FF FF
  // announces a 32-bit length. 70000 is 0x11170 and gives FF FF FF 70 11 01 00.
  struct Case {
    size_t length;
    Bytes prefix;
  } cases[] = {
      {0, B({0x00})},
      {254, B({0xFE})},
      {255, B({0xFF, 0xFF, 0x00})},
      {0xFFFD, B({0xFF, 0xFD, 0xFF})},
      {0xFFFE, B({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {70000, B({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    // The guard is needed because back() on an empty string is undefined.
    if (c.length) text.back() = '\0';  // bytes, not C strings
    Bytes data = Store([&](CArchive& ar) { ar << CString(text); });
    ASSERT_EQ(data.size(), c.prefix.size() + c.length);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<ptrdiff_t>(c.prefix.size())), c.prefix);
    CString back;
    Load(data, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back.str(), text);
  }
}

TEST(Archive, LoadingAcceptsLongFormsOfShortStringsAndWideStrings) {
  CString a, b, c;
  // The first string has a 16-bit length of 2 and the second a 32-bit length of 1, though one byte
  // would do for both. The third has the wide marker FF FE FF and a length of 3, which counts
  // 16-bit units, so six bytes follow. 0x00E9 fits in one byte and is kept, while 0x263B does not
  // and becomes '?'.
  Load(B({0xFF, 0x02, 0x00, 'h', 'i'}) + B({0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 'z'}) +
           B({0xFF, 0xFE, 0xFF, 0x03, 'A', 0, 0xE9, 0, 0x3B, 0x26}),
       [&](CArchive& ar) { ar >> a >> b >> c; });
  EXPECT_EQ(a, "hi");
  EXPECT_EQ(b, "z");
  EXPECT_EQ(c, "A\xE9?");
}

TEST(Archive, CountsUseTheShortAndLongForms) {
  // A count below 0xFFFF is a plain 16-bit value. 0xFFFF is the marker for a 32-bit count, so a
  // count of exactly 0xFFFF has to use the long form too and takes six bytes.
  struct Case {
    DWORD count;
    Bytes bytes;
  } cases[] = {
      {0, B({0, 0})},
      {0xFFFE, B({0xFE, 0xFF})},
      {0xFFFF, B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
      {0x12345678, B({0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})},
  };
  for (const Case& c : cases) {
    Bytes data = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(data, c.bytes) << c.count;
    DWORD back = 0;
    Load(data, [&](CArchive& ar) { back = ar.ReadCount(); });
    EXPECT_EQ(back, c.count);
  }
}

TEST(Archive, ObjectsAreWrittenOnceWithTheirClassAndReferredBackAfterwards) {
  CTestPoint a(1, 2), b(3, 4);
  CTestLabel label;
  label.x = 5;
  label.text = "L";
  Bytes data = Store([&](CArchive& ar) {
    // Classes and objects draw their indexes from one sequence starting at 1, and 0 stands for
    // null. A new class is written as FFFF, schema, name length and name. Later objects of that
    // class carry 0x8000 plus its index, so b starts with 0x8001, and an object seen before is
    // just its own index.
    ar << &a << &a << &b << static_cast<CObject*>(nullptr) << &label << &b;
  });
  Bytes want = B({0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}) + Text("CTestPoint") + B({1, 0, 0, 0, 2, 0, 0, 0}) +  // class 1, a = 2
               B({0x02, 0x00}) +                                                                          // a again
               B({0x01, 0x80}) + B({3, 0, 0, 0, 4, 0, 0, 0}) +                                            // b = 3
               B({0x00, 0x00}) +                                                                          // null
               B({0xFF, 0xFF, 0x00, 0x00, 0x0A, 0x00}) + Text("CTestLabel") + B({5, 0, 0, 0, 0, 0, 0, 0}) +  // class 4, label = 5
               B({0x01, 'L'}) + B({0x03, 0x00});                                                         // b again
  EXPECT_EQ(data, want);

  int before = g_live;
  CObject *p1, *p2, *p3, *p4, *p6;
  CTestLabel* p5;
  Load(data, [&](CArchive& ar) { ar >> p1 >> p2 >> p3 >> p4 >> p5 >> p6; });
  // Six pointers are read but only three objects are made: the two repeats resolve to existing
  // objects and one entry is null.
  EXPECT_EQ(g_live, before + 3);
  ASSERT_TRUE(p1 && p1->IsKindOf(RUNTIME_CLASS(CTestPoint)));
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(p3, p6);
  EXPECT_EQ(p4, nullptr);
  EXPECT_EQ(static_cast<CTestPoint*>(p3)->y, 4);
  ASSERT_NE(p5, nullptr);
  EXPECT_EQ(p5->x, 5);
  EXPECT_EQ(p5->text, "L");
  // p2 and p6 are the same objects as p1 and p3, so each object is deleted through one pointer
  // only.
  delete p1;
  delete p3;
  delete p5;
}

TEST(Archive, BigIndexesSwitchToTheLongTags) {
  // 0x7FFF objects of one class fill the short indexes (class is index 1).
  std::vector<std::unique_ptr<CTestPoint>> points;
  // The points take indexes 2 to 0x8000, the point with x = i having index i + 2. Short references
  // end below 0x7FFF, as that value announces a 32-bit index.
  for (int i = 0; i < 0x7FFF; ++i) points.push_back(std::make_unique<CTestPoint>(i, 0));
  CTestLabel late;
  Bytes data = Store([&](CArchive& ar) {
    for (auto& p : points) ar << p.get();
    ar << points[0].get() << points.back().get() << &late << &late;
  });
  // points.back() has index 0x8000; late's class 0x8001 and late 0x8002.
  size_t lateLength = 6 + 10 + 8 + 1;
  // Counts back from the end: 6 bytes for the second reference to late, then late itself, which is
  // a class record of 6 + 10 bytes, 8 for the coordinates and 1 for the empty string. The 8 bytes
  // before that are the two back-references, 02 00 in the short form and FF 7F 00 80 00 00 in the
  // long one.
  size_t at = data.size() - 6 - lateLength - 8;
  EXPECT_EQ(Bytes(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + 8)),
            B({0x02, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}));
  EXPECT_EQ(Bytes(data.end() - 6, data.end()), B({0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00}));

  // The four extra slots take the two back-references, late, and the reference to late.
  std::vector<CObject*> loaded(points.size() + 4);
  Load(data, [&](CArchive& ar) {
    for (auto& p : loaded) ar >> p;
  });
  EXPECT_EQ(loaded[points.size()], loaded[0]);
  EXPECT_EQ(loaded[points.size() + 1], loaded[points.size() - 1]);
  EXPECT_EQ(loaded[points.size() + 2], loaded[points.size() + 3]);
  EXPECT_EQ(static_cast<CTestPoint*>(loaded[points.size() - 1])->x, 0x7FFE);
  // The two slots after the points repeat pointers deleted by this loop, and the last two slots
  // are the same label, so one more delete is enough.
  for (size_t i = 0; i < points.size(); ++i) delete loaded[i];
  delete loaded[points.size() + 2];

  // A big class back-reference, written by hand: class 1 referred to as big.
  Bytes big = B({0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}) + Text("CTestPoint") + B({1, 0, 0, 0, 2, 0, 0, 0}) +
              B({0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80}) + B({3, 0, 0, 0, 4, 0, 0, 0});
  CObject *q1, *q2;
  // The second object's tag is FF 7F followed by the 32-bit value 0x80000001. In the long form the
  // class mark is the top bit of those 32 bits, and the rest is class index 1.
  Load(big, [&](CArchive& ar) { ar >> q1 >> q2; });
  EXPECT_EQ(static_cast<CTestPoint*>(q2)->x, 3);
  delete q1;
  delete q2;
}

TEST(Archive, VersionableSchemaIsHandedToTheObject) {
  Bytes v1 = B({0xFF, 0xFF, 0x01, 0x00, 0x0E, 0x00}) + Text("CTestVersioned");
  Bytes v2 = Store([](CArchive& ar) {
    CTestVersioned v;
    v.value = 42;
    ar << &v;
  });
  // FF FF announces a new class and 02 00 is its schema, without the versionable flag.
  EXPECT_EQ(Bytes(v2.begin(), v2.begin() + 4), B({0xFF, 0xFF, 0x02, 0x00}));
  // v1 is only a class record with no data after it, so the object must leave value at 7. v2
  // carries schema 2 and the stored 42.
  for (auto [data, schema, value] : {std::tuple{v1, 1u, 7}, std::tuple{v2, 2u, 42}}) {
    CTestVersioned* v = nullptr;
    Load(data, [&](CArchive& ar) { ar >> v; });
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->seenSchema, schema);
    EXPECT_EQ(v->value, value);
    delete v;
  }
}

TEST(Archive, CollectionsWriteTheirCountAndElements) {
  CStringArray strings;
  strings.Add("ab");
  strings.Add("");
  CDWordArray dwords;
  dwords.Add(1);
  dwords.Add(0xA0B0C0D0);
  CWordArray words;
  words.Add(0x0102);
  CMapStringToString map;
  map.SetAt("IBM", "IBM.N");
  CObList list;
  CTestPoint p(9, 8);
  list.AddTail(&p);
  list.AddTail(static_cast<CObject*>(nullptr));
  list.AddTail(&p);
  // Serialize is called on the collections directly, so they get no class record or index of their
  // own. The first class record is therefore that of CTestPoint, index 1, and p is index 2, which
  // the last list entry refers to as 02 00.
  Bytes data = Store([&](CArchive& ar) {
    strings.Serialize(ar);
    dwords.Serialize(ar);
    words.Serialize(ar);
    map.Serialize(ar);
    list.Serialize(ar);
  });
  Bytes want = B({2, 0, 2, 'a', 'b', 0}) + B({2, 0, 1, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}) + B({1, 0, 2, 1}) +
               B({1, 0, 3}) + Text("IBM") + B({5}) + Text("IBM.N") + B({3, 0, 0xFF, 0xFF, 1, 0, 10, 0}) +
               Text("CTestPoint") + B({9, 0, 0, 0, 8, 0, 0, 0, 0, 0, 2, 0});
  EXPECT_EQ(data, want);

  CStringArray strings2;
  CDWordArray dwords2;
  CWordArray words2;
  CMapStringToString map2;
  CObList list2;
  Load(data, [&](CArchive& ar) {
    strings2.Serialize(ar);
    dwords2.Serialize(ar);
    words2.Serialize(ar);
    map2.Serialize(ar);
    list2.Serialize(ar);
  });
  ASSERT_EQ(strings2.GetSize(), 2);
  EXPECT_EQ(strings2[0], "ab");
  EXPECT_EQ(dwords2[1], 0xA0B0C0D0u);
  EXPECT_EQ(words2[0], 0x0102);
  CString value;
  EXPECT_TRUE(map2.Lookup("IBM", value));
  EXPECT_EQ(value, "IBM.N");
  ASSERT_EQ(list2.GetCount(), 3);
  EXPECT_EQ(list2.GetHead(), list2.GetTail());
  EXPECT_EQ(list2.GetAt(list2.FindIndex(1)), nullptr);
  // Head and tail are one object and the middle entry is null, so a single delete frees all that
  // was loaded. The list does not delete its elements.
  delete list2.GetHead();

  // Pointer collections have no archive form.
  CPtrArray pointers;
  pointers.Add(&p);
  EXPECT_THROW(Store([&](CArchive& ar) { pointers.Serialize(ar); }), CNotSupportedException);
}

TEST(Archive, ColumnLayoutFileIsByteExact) {
  // Three lists of columns; the second list's column refers back to the class.
  CObList lists[3];
  CTestColumn last, change;
  last.title = "Last";
  last.description = "Last price";
  last.format = "0.00";
  last.kind = 2;
  last.position = 0;
  last.fieldId = 4;
  last.tableValue = 0x10;
  last.flag1 = 1;
  change = last;
  change.title = "Chg";
  lists[0].AddTail(&last);
  lists[2].AddTail(&change);
  // All three lists go through one archive and share its class table. That is why the third list
  // names the class as 0x8001 instead of writing its record again, while the empty second list is
  // just the count 00 00.
  Bytes data = Store([&](CArchive& ar) {
    for (auto& l : lists) l.Serialize(ar);
  });
  // Builds the expected bytes of one column, which differ only in the title. The order must match
  // the storing branch of CTestColumn::Serialize: version, three strings, the numbers, spare as FF
  // FF, and then the two flags.
  auto fields = [](const char* title) {
    return B({4, 0, 0, 0}) + B({static_cast<int>(std::strlen(title))}) + Text(title) + B({10}) + Text("Last price") +
           B({4}) + Text("0.00") + B({2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0x10, 0, 0, 0, 0xFF, 0xFF}) +
           B({1, 0, 0, 0, 0, 0, 0, 0});
  };
  Bytes want = B({1, 0, 0xFF, 0xFF, 0, 0, 11, 0}) + Text("CTestColumn") + fields("Last") + B({0, 0}) +
               B({1, 0, 0x01, 0x80}) + fields("Chg");
  EXPECT_EQ(data, want);

  CObList back[3];
  Load(data, [&](CArchive& ar) {
    for (auto& l : back) l.Serialize(ar);
  });
  EXPECT_EQ(back[1].GetCount(), 0);
  // The checked cast gives null if the back-reference produced an object of some other class.
  auto* column = DYNAMIC_DOWNCAST(CTestColumn, back[2].GetHead());
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->title, "Chg");
  EXPECT_EQ(column->spare, 0xFFFF);
  delete back[0].GetHead();
  delete back[2].GetHead();
}

TEST(Archive, EveryTruncationFailsCleanly) {
  CTestNode outer;
  auto* inner = new CTestNode;
  auto* label = new CTestLabel;
  // 300 characters need the three-byte length prefix, so some cuts fall inside the prefix as well
  // as inside the text.
  label->text = CString('q', 300);
  inner->child = label;
  // From here on outer owns inner, which owns label, so nothing needs deleting at the end of the
  // test.
  outer.child = inner;
  CStringArray names;
  names.Add("one");
  Bytes data = Store([&](CArchive& ar) {
    ar << DWORD(0x1E93CA20) << &outer << 2.5;
    names.Serialize(ar);
    // 70000 takes the six-byte count form, so the last cuts land between the marker and the end of
    // the 32-bit value.
    ar.WriteCount(70000);
  });
  // Taken after the three source objects exist, so they are part of the baseline.
  int before = g_live;
  for (size_t n = 0; n < data.size(); ++n) {
    Bytes cut(data.begin(), data.begin() + static_cast<ptrdiff_t>(n));
    std::string message;
    int cause = Cause(
        cut,
        [&](CArchive& ar) {
          DWORD magic;
          double d;
          CStringArray names2;
          CObject* got = nullptr;
          ar >> magic >> got;
          // Takes ownership right after the read, so the object is freed when one of the later
          // reads hits the end. If the object read itself fails, the archive has to free the
          // partly built chain.
          std::unique_ptr<CObject> keep(got);
          ar >> d;
          names2.Serialize(ar);
          ar.ReadCount();
        },
        &message);
    ASSERT_EQ(cause, CArchiveException::endOfFile) << "cut at " << n;
    EXPECT_NE(message.find("ends unexpectedly"), std::string::npos) << message;
    ASSERT_EQ(g_live, before) << "objects leaked at cut " << n;
  }
}

TEST(Archive, ACollectionOfObjectsThatFailsPartWayFreesWhatItMade) {
  // Each collection holds two new points, a point read before it (referred
  // back to) and then a damaged element; the map also one key twice.
  CTestPoint before(9, 9);
  CObArray array;
  CObList list;
  CMapStringToOb map, twice;
  auto* a = new CTestPoint(1, 2);
  auto* b = new CTestPoint(3, 4);
  array.Add(a);
  array.Add(b);
  array.Add(&before);
  list.AddTail(a);
  list.AddTail(b);
  list.AddTail(&before);
  map.SetAt("a", a);
  map.SetAt("b", b);
  map.SetAt("before", &before);
  twice.SetAt("a", a);
  twice.SetAt("b", b);
  // A list inside an array: its elements go too.
  CObArray nested;
  auto* inner = new CObList;
  inner->AddTail(new CTestPoint(5, 6));
  nested.Add(inner);
  nested.Add(b);
  // Two lists inside an array that share a point: it goes once.
  CObArray shared;
  auto* first = new CObList;
  auto* second = new CObList;
  auto* common = new CTestPoint(7, 8);
  first->AddTail(common);
  second->AddTail(common);
  shared.Add(first);
  shared.Add(second);
  shared.Add(b);
  const struct {
    const char* what;
    CObject* collection;
    DWORD cause;
  } cases[] = {{"array", &array, CArchiveException::endOfFile},
               {"list", &list, CArchiveException::endOfFile},
               {"map", &map, CArchiveException::endOfFile},
               {"map with a key twice", &twice, CArchiveException::badIndex},
               {"list inside an array", &nested, CArchiveException::endOfFile},
               {"lists sharing an element", &shared, CArchiveException::endOfFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Storing the point first means that its later appearance in a collection is only a
    // back-reference.
    Bytes data = Store([&](CArchive& ar) { ar << &before << c.collection; });
    if (c.collection == &twice) {
      // In the archive the key is its length byte 1 followed by 'b'. Changing the letter keeps
      // every length valid, so the failure comes from the repeated key and not from the end of the
      // data.
      const Bytes key = B({1, 'b'});  // the key "b" becomes a second "a"
      auto at = std::search(data.begin(), data.end(), key.begin(), key.end());
      ASSERT_NE(at, data.end());
      at[1] = 'a';
    } else {
      // In the two nested cases b is last with 8 bytes of coordinates, so 5 remain: all of x and
      // one byte of y.
      data.resize(data.size() - 3);  // into the last element
    }
    const int live = g_live;
    EXPECT_EQ(Cause(data,
                    [](CArchive& ar) {
                      CObject* first = nullptr;
                      ar >> first;
                      std::unique_ptr<CObject> keep(first);
                      CObject* got = nullptr;
                      ar >> got;
                      delete got;
                    }),
              int(c.cause));
    // Freeing a shared or already delivered point twice would push the count below live, so this
    // check catches that as well as a leak.
    EXPECT_EQ(g_live, live) << "objects leaked";
  }
  // The collections don't own their elements, so each one is deleted by hand, and common only once
  // although two lists hold it.
  delete inner->GetHead();
  delete inner;
  delete common;
  delete first;
  delete second;
  delete a;
  delete b;
}

TEST(Archive, MalformedDataGivesTheRightCause) {
  Bytes pointClass = B({0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}) + Text("CTestPoint");
  Bytes point = pointClass + B({1, 0, 0, 0, 2, 0, 0, 0});
  auto readObject = [](CArchive& ar) {
    CObject* o = nullptr;
    ar >> o;
    delete o;
  };
  // Needed where the first object loads and the second read fails: the first is then freed before
  // the exception goes on. The comparison of a and b avoids a double delete when the second is a
  // reference to the first.
  auto readTwo = [](CArchive& ar) {
    CObject *a = nullptr, *b = nullptr;
    try {
      ar >> a >> b;
    } catch (...) {
      delete a;
      throw;
    }
    delete a;
    if (b != a) delete b;
  };
  // Reading through a CTestLabel pointer makes the archive check the class. A CTestPoint in the
  // data must be refused, and must not be leaked either.
  auto readLabel = [](CArchive& ar) {
    CTestLabel* l = nullptr;
    ar >> l;
    delete l;
  };
  // inMessage is a piece of text that the error message has to contain; an empty string matches
  // any message. In the cases built on point, the class has index 1 and the object index 2, so 01
  // 00 refers to a class as an object and 02 80 to an object as a class.
  struct Case {
    const char* what;
    Bytes data;
    std::function<void(CArchive&)> read;
    int cause;
    const char* inMessage;
  } cases[] = {
      {"unknown class", B({0xFF, 0xFF, 0, 0, 5, 0}) + Text("CNope"), readObject, CArchiveException::badClass,
       "unknown class \"CNope\""},
      {"class name of length 0", B({0xFF, 0xFF, 0, 0, 0, 0}), readObject, CArchiveException::badClass, "0 characters"},
      {"class name too long", B({0xFF, 0xFF, 0, 0, 0x00, 0x01}), readObject, CArchiveException::badClass, "256"},
      {"other schema", B({0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}) + Text("CTestPoint"), readObject,
       CArchiveException::badSchema, "schema 2"},
      {"object never seen", B({0x05, 0x00}), readObject, CArchiveException::badIndex, "object 5"},
      {"class never seen", B({0x03, 0x80}), readObject, CArchiveException::badIndex, "class record 3"},
      {"big object never seen", B({0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}), readObject, CArchiveException::badIndex, ""},
      {"class record used as object", point + B({0x01, 0x00}), readTwo, CArchiveException::badIndex, "object 1"},
      {"object used as class", point + B({0x02, 0x80}), readTwo, CArchiveException::badIndex, "class record 2"},
      {"class that is not serializable", B({0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00}) + Text("CObject"), readObject,
       CArchiveException::badClass, "class CObject cannot be loaded"},
      {"object of another class", point, readLabel, CArchiveException::badClass,
       "class CTestPoint where CTestLabel was expected"},
      {"back-reference of another class", point + B({0x02, 0x00}),
       [](CArchive& ar) {
         CObject* a;
         ar >> a;
         std::unique_ptr<CObject> keep(a);
         CTestLabel* l;
         ar >> l;
       },
       CArchiveException::badClass, "CTestPoint"},
  };
  int before = g_live;
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(Cause(c.data, c.read, &message), c.cause) << c.what;
    EXPECT_NE(message.find(c.inMessage), std::string::npos) << c.what << ": " << message;
  }
  EXPECT_EQ(g_live, before);
}

TEST(Archive, DeepNestingIsRefusedBeforeTheStackRunsOut) {
  // A node whose child is a node whose child is ... far beyond any real file.
  Bytes data = B({0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00}) + Text("CTestNode");
  // Each pair 01 80 is class reference 0x8001, a new CTestNode that becomes the child of the one
  // before, so two bytes cost one more level of recursion.
  for (int i = 0; i < 5000; ++i) {
    data.push_back(0x01);
    data.push_back(0x80);
  }
  int before = g_live;
  std::string message;
  // The data also ends without a final child, which would give endOfFile. The cause badIndex
  // therefore shows that the depth limit stopped the load first.
  EXPECT_EQ(Cause(data,
                  [](CArchive& ar) {
                    CObject* o;
                    ar >> o;
                    delete o;
                  },
                  &message),
            CArchiveException::badIndex);
  EXPECT_NE(message.find("nested too deeply"), std::string::npos);
  EXPECT_EQ(g_live, before);
}

TEST(Archive, DamagedLengthsFailWithoutHugeAllocations) {
  // A string claiming 4 GB and an array claiming 4 billion elements, each
  // followed by a few bytes.
  EXPECT_EQ(Cause(B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}),
                  [](CArchive& ar) {
                    CString s;
                    ar >> s;
                  }),
            CArchiveException::endOfFile);
  EXPECT_EQ(Cause(B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}),
                  [](CArchive& ar) {
                    CDWordArray a;
                    a.Serialize(ar);
                  }),
            CArchiveException::endOfFile);
}

TEST(Archive, DirectionAndStateAreChecked) {
  CMemFile file;
  CArchive out(&file, CArchive::store);
  EXPECT_TRUE(out.IsStoring());
  // Written as try and catch because EXPECT_THROW can't look at m_cause. FAIL covers the case
  // where nothing is thrown.
  try {
    DWORD d;
    out >> d;
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  // The refused read must leave the archive usable, so this store still has to work.
  out << DWORD(1);
  out.Close();
  EXPECT_THROW(out << DWORD(2), CArchiveException);
  // Only the first DWORD is in the file; the store after Close added nothing.
  EXPECT_EQ(file.GetLength(), 4u);

  file.SeekToBegin();
  CArchive in(&file, CArchive::load);
  try {
    in << DWORD(1);
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
  // A class that is not serializable cannot be stored.
  CTestPlain plain;
  CMemFile f2;
  CArchive out2(&f2, CArchive::store);
  try {
    out2 << &plain;
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
}

namespace {

// Scrambles every byte into two characters, as an encrypting file does, and
// records the size of each transfer the archive makes.
class CTwoCharFile : public CMemFile {
 public:
  void Write(const void* buffer, UINT count) override {
    // Recorded before the doubling, so the sizes are in archive bytes and can be compared with the
    // buffer size.
    writes.push_back(count);
    auto* p = static_cast<const BYTE*>(buffer);
    for (UINT i = 0; i < count; ++i) {
      BYTE c = static_cast<BYTE>(p[i] + 0x5A);
      char two[2] = {static_cast<char>('0' + (c & 15)), static_cast<char>('0' + (c >> 4))};
      CMemFile::Write(two, 2);
    }
  }
  // Returns the number of decoded bytes, not characters, so the archive never sees the doubled
  // length. A missing or half pair ends the loop and gives a short count.
  UINT Read(void* buffer, UINT count) override {
    auto* p = static_cast<BYTE*>(buffer);
    UINT n = 0;
    char two[2];
    while (n < count && CMemFile::Read(two, 2) == 2) p[n++] = static_cast<BYTE>(((two[0] - '0') | ((two[1] - '0') << 4)) - 0x5A);
    return n;
  }
  std::vector<UINT> writes;
};

}  // namespace

TEST(Archive, EveryByteGoesThroughTheFilesVirtualCalls) {
  CTwoCharFile file;
  CMapStringToString universe;
  for (int i = 0; i < 500; ++i) {
    CString key;
    key.Format("SYM%03d", i);
    universe.SetAt(key, key);
  }
  {
    // The content is 47 + 12 + 2 + 500 * 14 = 7061 bytes, more than one 4096-byte buffer, so the
    // archive has to write at least twice.
    CArchive ar(&file, CArchive::store, 4096);
    Bytes filler(47, 0x11);
    ar.Write(filler.data(), 47);
    ar << CString("01001012000");
    universe.Serialize(ar);
    ar.Close();
  }
  UINT total = 0;
  for (UINT w : file.writes) {
    EXPECT_LE(w, 4096u);
    total += w;
  }
  // Holds only if every byte went through the overridden Write; bytes put into the file by another
  // route would not be doubled.
  EXPECT_EQ(file.GetLength(), 2u * total);
  EXPECT_GT(file.writes.size(), 1u);

  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  BYTE filler[47];
  ar.ReadExact(filler, 47);
  CString date;
  ar >> date;
  CMapStringToString back;
  back.Serialize(ar);
  EXPECT_EQ(date, "01001012000");
  EXPECT_EQ(back.GetCount(), 500);
  CString v;
  EXPECT_TRUE(back.Lookup("SYM123", v));
  EXPECT_EQ(v, "SYM123");
}

TEST(Archive, FlushOnLoadPutsTheFileJustAfterWhatWasTaken) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << DWORD(7) << CString("rest");
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  DWORD d;
  ar >> d;
  // The archive has read ahead: the five bytes of the string are in its buffer although only the
  // DWORD was taken.
  EXPECT_FALSE(ar.IsBufferEmpty());
  ar.Close();
  // Close moves the file back over the unread bytes, to just after the 4-byte DWORD.
  EXPECT_EQ(file.GetPosition(), 4u);
  char rest[6] = {};
  // The five bytes are the string's length byte 4 and its text. The sixth element of the array
  // stays zero and ends the string for the comparison.
  EXPECT_EQ(file.Read(rest, 5), 5u);
  EXPECT_STREQ(rest + 1, "rest");
}

TEST(Archive, TextLinesAndMappedObjects) {
  CTestPoint known(1, 1);
  Bytes data = Store([&](CArchive& ar) {
    ar.WriteString("first\r\nsecond\nlast");
    // MapObject gives known index 1 without writing anything, so the store after it is only the
    // reference 01 00, with no class record or data.
    ar.MapObject(&known);
    ar << &known;
  });
  EXPECT_EQ(data, Text("first\r\nsecond\nlast") + B({0x01, 0x00}));
  // Loading maps the same object first, then the reference resolves to it.
  CMemFile file(data.data(), static_cast<UINT>(data.size() - 2));
  CArchive ar(&file, CArchive::load);
  CString a, b, c, d;
  // The line ending is dropped whether it is "\r\n" or "\n". The last line has none and still
  // counts as a line; only the call after it, with nothing left, returns false.
  EXPECT_TRUE(ar.ReadString(a));
  EXPECT_TRUE(ar.ReadString(b));
  EXPECT_TRUE(ar.ReadString(c));
  EXPECT_FALSE(ar.ReadString(d));
  EXPECT_EQ(a, "first");
  EXPECT_EQ(b, "second");
  EXPECT_EQ(c, "last");
  CMemFile refs(data.data() + data.size() - 2, 2);
  CArchive ar2(&refs, CArchive::load);
  // Has to come before the read, so that index 1 is taken when the reference is resolved. No
  // object is created, and o must not be deleted because it points to the local variable known.
  ar2.MapObject(&known);
  CObject* o;
  ar2 >> o;
  EXPECT_EQ(o, &known);
}
