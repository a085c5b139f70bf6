// VObject: perform with up to three words, call-back pairs, the default
// operations.
#include "platform/vcl/vobject.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/vcollection.h"
#include "test_classes.h"

namespace {

// Offers methods with different argument and result types, so that the tests can call them through
// perform(), VMethod and VCallback and see what arrives. Results come back as one word, and pings
// and seen record calls whose result alone would not prove that they ran. The tests also cover
// methods called on the wrong class, empty call-backs and the plain operations of VObject.
class Target : public VObject {
 public:
  void ping() { ++pings; }
  int16_t compareWith(VObject* other, int32_t bias) { return int16_t(other == this ? 0 : bias); }
  bool validate(std::string* texts, VWord context, char flag) {
    seen = *texts + ":" + std::to_string(context) + ":" + flag;
    return context != 0;
  }
  VObject* self() const { return const_cast<Target*>(this); }
  int32_t sum(int32_t a, int32_t b, int32_t c) { return a + b + c; }
  int pings = 0;
  std::string seen;
};

class Other : public VObject {};

}  // namespace

TEST(VObject, PerformCallsMethodsWithUpToThreeWords) {
  Target t;
  EXPECT_EQ(t.perform(&Target::ping), 0);
  EXPECT_EQ(t.pings, 1);
  EXPECT_EQ(t.perform(&Target::compareWith, &t, 5), 0);
  // Zero extension of the 16-bit result would give 65529 here instead of -7.
  EXPECT_EQ(t.perform(&Target::compareWith, nullptr, -7), -7);  // 16-bit result, sign kept
  std::string texts = "eight";
  EXPECT_EQ(t.perform(&Target::validate, &texts, 42, 'y'), 1);
  EXPECT_EQ(t.seen, "eight:42:y");
  EXPECT_EQ(t.perform(&Target::self), reinterpret_cast<VWord>(&t));
  EXPECT_EQ(t.perform(&Target::sum, -1, 2, 3), 4);
  // Only the words the method takes are passed on.
  EXPECT_EQ(t.perform(&Target::compareWith, &t, 1, 99), 0);

  // A stored method on an object of another class does nothing.
  VMethod m = &Target::ping;
  Other o;
  // o is not a Target, so the call is refused and returns 0; running ping() on it would write
  // outside the object.
  EXPECT_EQ(o.perform(m), 0);
  EXPECT_EQ(t.pings, 1);
  EXPECT_EQ(VMethod().call(&t), 0);
  EXPECT_TRUE(VMethod(&Target::ping) == m);
  EXPECT_FALSE(VMethod(&Target::sum) == m);
}

TEST(VObject, CallbackPairs) {
  Target t;
  VCallback none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none(1, 2), 0);
  VCallback click(&t, &Target::validate);
  std::string texts = "ok";
  EXPECT_TRUE(click);
  // A context of 0 makes validate() return false, hence 0. An empty call-back also returns 0, so
  // seen is what shows that the call took place.
  EXPECT_EQ(click(&texts, 0, 'n'), 0);
  EXPECT_EQ(t.seen, "ok:0:n");
  VCallback timeout(&t, &Target::ping);
  timeout();
  timeout();
  EXPECT_EQ(t.pings, 2);
}

TEST(VObject, DefaultOperations) {
  VObject a, b;
  EXPECT_EQ(a.iam(), VObjectCls);
  EXPECT_TRUE(a.isEqual(&a));
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compare(&a), 0);
  // Swapping the operands must flip the sign, or sorting by compare() would be inconsistent.
  EXPECT_EQ(a.compare(&b), -b.compare(&a));
  EXPECT_TRUE(a.isValid());
  EXPECT_FALSE(a.copyTo(&b));
  EXPECT_FALSE(a.copyTo(nullptr));
  // free() gives the object back, so it needs one from the heap, unlike a and b.
  VObject* heap = new TestShape;
  EXPECT_TRUE(heap->free());
}
