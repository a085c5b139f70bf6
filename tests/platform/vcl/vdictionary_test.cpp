// VDictionary and VIntegerSet: look-ups in filing order, owners, equality, set
// operations.
#include "platform/vcl/vdictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/vintegerset.h"
#include "platform/vcl/vpathstring.h"

namespace {

// Counts the objects freed, to show who frees what.
int g_freed = 0;
// A string that counts calls of free(), not destructions, so an instance on the stack adds nothing
// unless a dictionary frees it.
struct Counted : VString {
  using VString::VString;
  bool free() override {
    ++g_freed;
    return VString::free();
  }
};

// Lists key texts by position, which exposes the filing order. The cast is unchecked: the keys
// must be VString objects.
std::vector<std::string> keysOf(const VDictionary& d) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < d.count(); ++i) out.emplace_back(static_cast<VString*>(d.keyAt(i))->gets());
  return out;
}

}  // namespace

TEST(VDictionary, LookUpReplaceRemoveInFilingOrder) {
  VDictionary d;
  VString eps("EPS"), div("DIVIDEND"), date("FUNDAMENTAL_DATE");
  VString v1("one"), v2("two"), v3("three"), v4("four");
  EXPECT_EQ(d.atKeyPut(&eps, &v1), nullptr);
  EXPECT_EQ(d.atKeyPut(&div, &v2), nullptr);
  EXPECT_EQ(d.atKeyPut(&date, &v3), nullptr);
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"EPS", "DIVIDEND", "FUNDAMENTAL_DATE"}));

  EXPECT_EQ(d.atKey("EPS"), &v1);
  EXPECT_EQ(d.atKey("eps"), nullptr);  // text keys compare exactly
  // The cast picks the object overload; a bare nullptr would fit a text pointer as well.
  EXPECT_EQ(d.atKey(static_cast<const VObject*>(nullptr)), nullptr);
  EXPECT_TRUE(d.includesKey("DIVIDEND"));

  // Replacing keeps the entry's place; the old value and key come back.
  VString epsAgain("EPS");
  VObject* oldKey = nullptr;
  // The new key object takes over along with the value. The caller gets both old pointers back and
  // so can still free them.
  EXPECT_EQ(d.atKeyPut(&epsAgain, &v4, &oldKey), &v1);
  EXPECT_EQ(oldKey, &eps);
  // eps is no longer filed, but it equals epsAgain, so the look-up by equality returns the key
  // object that is.
  EXPECT_EQ(d.keyOf(&eps), &epsAgain);
  EXPECT_EQ(d.atKey("EPS"), &v4);
  EXPECT_EQ(d.count(), 3u);
  EXPECT_EQ(d.indexOfKey(&eps), 0);
  // A null key is refused and files nothing, which the unchanged count confirms.
  EXPECT_EQ(d.atKeyPut(nullptr, &v1), nullptr);
  EXPECT_EQ(d.count(), 3u);

  VObject *k = nullptr, *v = nullptr;
  EXPECT_TRUE(d.removeKey("DIVIDEND", &k, &v));
  EXPECT_EQ(k, &div);
  EXPECT_EQ(v, &v2);
  EXPECT_FALSE(d.removeKey("DIVIDEND"));
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"EPS", "FUNDAMENTAL_DATE"}));
  // Removing DIVIDEND closes the gap: FUNDAMENTAL_DATE moves from position 2 to 1, and position 2
  // is now past the end.
  EXPECT_EQ(d.valueAt(1), &v3);
  EXPECT_EQ(d.valueAt(2), nullptr);
}

// A key filed as an object's own member is found by its value of now.
TEST(VDictionary, KeyChangedAfterFiling) {
  VDictionary d;
  VPathString path("C:\\data\\old.sec");
  VString security("security");
  d.atKeyPut(&path, &security);
  // Changes the key object in place. The dictionary refers to that same object, so the entry
  // answers to the new path, also with other slashes and case, and no longer to the old one.
  path = "C:\\data\\new.sec";
  EXPECT_EQ(d.atKey("c:/data/new.sec"), &security);
  EXPECT_EQ(d.atKey("C:\\data\\old.sec"), nullptr);
}

TEST(VDictionary, OwnersFreeWhatTheyOwn) {
  g_freed = 0;
  {
    VDictionary d;
    d.atKeyPut(new Counted("A"), new Counted("a"));
    auto* shared = new Counted("B");
    d.atKeyPut(shared, shared);  // a key that is its own value goes once
    // The copy shares the key and value pointers with d, so just one of the two may free them.
    VDictionary copy(d);
    EXPECT_TRUE(copy.isEqual(&d));
    copy.removeAll();  // drops, frees nothing
    EXPECT_EQ(g_freed, 0);
    d.freeContents();
    // Three objects are A, a and B; a count of 4 would mean that shared was freed twice, as key
    // and as value.
    EXPECT_EQ(g_freed, 3);
    EXPECT_TRUE(d.isEmpty());
  }
  g_freed = 0;
  // This key lives on the stack, so freeing it through the dictionary would be an error;
  // freeValues() leaves it alone and the count ends at 1.
  Counted key("K");
  {
    VDictionary d;
    d.atKeyPut(&key, new Counted("v"));
    d.freeValues();  // the key belongs to someone else
  }
  EXPECT_EQ(g_freed, 1);
}

TEST(VDictionary, EqualityIgnoresOrder) {
  // y and y2 are separate objects with the same text, so the dictionaries are equal only if values
  // are compared by content and not by address.
  VString a("A"), b("B"), x("x"), y("y"), y2("y");
  VDictionary d1, d2;
  d1.atKeyPut(&a, &x);
  d1.atKeyPut(&b, &y);
  d2.atKeyPut(&b, &y2);
  d2.atKeyPut(&a, &x);
  EXPECT_TRUE(d1.isEqual(&d2));
  EXPECT_EQ(d1.hash(), d2.hash());
  // Both dictionaries still have the keys A and B, but A now leads to "y" in one and "x" in the
  // other.
  d2.atKeyPut(&a, &y);
  EXPECT_FALSE(d1.isEqual(&d2));
}

TEST(VIntegerSet, MembersAndPositions) {
  VIntegerSet s;
  EXPECT_TRUE(s.add(40));
  EXPECT_TRUE(s.add(-3));
  EXPECT_TRUE(s.add(7));
  EXPECT_FALSE(s.add(7));  // a member once
  EXPECT_EQ(s.count(), 3u);
  EXPECT_EQ(s.members(), (std::vector<int32_t>{-3, 7, 40}));
  EXPECT_TRUE(s.contains(-3));
  EXPECT_FALSE(s.contains(8));
  // remove() returns the position the member had, here 2 in {-3, 7, 40}, or -1 when it was not a
  // member.
  EXPECT_EQ(s.remove(40), 2);
  EXPECT_EQ(s.remove(40), -1);
  EXPECT_EQ(s.at(1), 7);
  // A position past the end gives 0, which can also be a real member, so check count() first.
  EXPECT_EQ(s.at(5), 0);
  // The extremes must sort to the ends, giving {INT32_MIN, -3, 7, INT32_MAX}; ordering by
  // subtraction would overflow here.
  s.add(INT32_MIN);
  s.add(INT32_MAX);
  EXPECT_EQ(s.indexOf(INT32_MIN), 0);
  EXPECT_EQ(s.indexOf(INT32_MAX), 3);
}

TEST(VIntegerSet, SetOperations) {
  struct Case {
    const char* op;
    VIntegerSet a, b;
    std::vector<int32_t> result;
    // How many members the operation added or took away: {1, 2, 5} with {2, 3} gains just 3, so 1,
    // while {1, 2} minus {1, 2, 3} loses both, so 2.
    uint32_t changed;
  };
  const Case cases[] = {
      {"union", {1, 2, 5}, {2, 3}, {1, 2, 3, 5}, 1},
      {"union with empty", {1}, {}, {1}, 0},
      {"intersect", {1, 2, 5}, {2, 5, 9}, {2, 5}, 1},
      {"intersect disjoint", {1}, {2}, {}, 1},
      {"subtract", {1, 2, 5}, {2, 9}, {1, 5}, 1},
      {"subtract all", {1, 2}, {1, 2, 3}, {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    VIntegerSet a;
    // The table is const and the operations change their left side, so they work on a copy.
    a.copyFrom(&c.a);
    std::string op = c.op;
    // The start of the name picks the operation, and a name with neither prefix is taken as
    // subtract.
    uint32_t changed = op.starts_with("union")       ? a.unionWith(c.b)
                       : op.starts_with("intersect") ? a.intersectWith(c.b)
                                                     : a.subtract(c.b);
    EXPECT_EQ(a.members(), c.result);
    EXPECT_EQ(changed, c.changed);
  }
  EXPECT_TRUE(VIntegerSet({2, 5}).isSubsetOf(VIntegerSet({1, 2, 5})));
  EXPECT_FALSE(VIntegerSet({2, 6}).isSubsetOf(VIntegerSet({1, 2, 5})));
  VIntegerSet x{3, 1}, y{1, 3};
  EXPECT_TRUE(x.isEqual(&y));
  EXPECT_EQ(x.hash(), y.hash());
}
