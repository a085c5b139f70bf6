// VClass records: kinds across a chain, static records, factories that fail.
#include "platform/vcl/vclass.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "test_classes.h"

namespace {

// Checks the records that describe classes at run time. A record is built with the address of its
// own slot and of its base's slot, and the tests follow those links through isa() and base(),
// first on records made by hand and then on statically registered ones. The last test drives
// factories into failure: two helper classes supply their own operator new and delete, so that one
// never gets memory and the other gets it but throws while being constructed.
VCL_SLOT(NoMemory);
VCL_SLOT(ThrowingCtor);

// new (std::nothrow) finds no memory for this class.
class NoMemory : public VObject {
  VCL_CLASS(NoMemory)

 public:
  // Being noexcept, a null result makes the new expression yield null without running the
  // constructor.
  static void* operator new(size_t, const std::nothrow_t&) noexcept { return nullptr; }
  static void operator delete(void* p) noexcept { ::operator delete(p); }
};

// A constructor that throws; counts the memory it holds.
class ThrowingCtor : public VObject {
  VCL_CLASS(ThrowingCtor)

 public:
  ThrowingCtor() { throw std::runtime_error("refused"); }
  static void* operator new(size_t n, const std::nothrow_t&) noexcept {
    ++held;
    return ::operator new(n, std::nothrow);
  }
  // The language calls this form when a constructor throws inside new (std::nothrow), because its
  // parameters match that operator new. Without it the memory would not be given back and held
  // would stay at 1.
  static void operator delete(void* p, const std::nothrow_t&) noexcept {
    --held;
    ::operator delete(p);
  }
  static void operator delete(void* p) noexcept {
    --held;
    ::operator delete(p);
  }
  static inline int held = 0;
};

VCL_REGISTER(NoMemory, VObject);
VCL_REGISTER(ThrowingCtor, VObject);

}  // namespace

TEST(VClass, IsaAcrossAChainRegisteredInEitherOrder) {
  for (bool baseFirst : {true, false}) {
    SCOPED_TRACE(baseFirst ? "base first" : "derived first");
    // Slots are declared before the records so that they outlive them: locals go in reverse order,
    // and a dying record writes null to its slot.
    VClass *rootSlot = nullptr, *midSlot = nullptr, *leafSlot = nullptr;
    std::unique_ptr<VClass> root, mid, leaf;
    // The base is passed as the address of a slot, which may still hold null, so a record can be
    // made before its base.
    auto makeRoot = [&] { root = std::make_unique<VClass>(&rootSlot, "ChainRoot", nullptr, 8, &VObjectCls); };
    auto makeMid = [&] { mid = std::make_unique<VClass>(&midSlot, "ChainMid", nullptr, 16, &rootSlot); };
    auto makeLeaf = [&] { leaf = std::make_unique<VClass>(&leafSlot, "ChainLeaf", nullptr, 24, &midSlot); };
    if (baseFirst) {
      makeRoot(), makeMid(), makeLeaf();
    } else {
      makeLeaf();
      EXPECT_EQ(leafSlot, leaf.get());
      EXPECT_EQ(leaf->base(), nullptr);  // the base is not registered yet
      EXPECT_FALSE(leaf->isa(VObjectCls));
      makeMid();
      // Filling midSlot is enough to link the leaf, which is not made again. The chain still stops
      // at mid while rootSlot is null, so VObject is not reached yet.
      EXPECT_TRUE(leaf->isa(midSlot));
      EXPECT_FALSE(leaf->isa(VObjectCls));
      makeRoot();
    }
    EXPECT_TRUE(leafSlot->isa(leafSlot));
    EXPECT_TRUE(leafSlot->isa(midSlot));
    EXPECT_TRUE(leafSlot->isa(rootSlot));
    EXPECT_TRUE(leafSlot->isa(VObjectCls));
    EXPECT_TRUE(midSlot->isa(rootSlot));
    EXPECT_FALSE(rootSlot->isa(midSlot));
    EXPECT_FALSE(midSlot->isa(leafSlot));
    EXPECT_FALSE(leafSlot->isa(VCollectionCls));
    EXPECT_FALSE(leafSlot->isa(nullptr));
    EXPECT_EQ(leaf->instanceSize(), 24u);
    leaf.reset();
    EXPECT_EQ(leafSlot, nullptr);  // a record that goes clears its slot
  }
}

TEST(VClass, StaticRecordsAndObjects) {
  // TestCircle registered before TestShape in its file.
  ASSERT_NE(TestCircleCls, nullptr);
  EXPECT_STREQ(TestCircleCls->name(), "TestCircle");
  EXPECT_EQ(TestCircleCls->base(), TestShapeCls);
  EXPECT_EQ(TestCircleCls->instanceSize(), sizeof(TestCircle));
  TestCircle c;
  EXPECT_EQ(c.iam(), TestCircleCls);
  EXPECT_TRUE(c.isa(TestShapeCls));
  EXPECT_TRUE(c.isa(VObjectCls));
  EXPECT_FALSE(TestShape().isa(TestCircleCls));
  EXPECT_STREQ(c.className(), "TestCircle");

  // The library's own records.
  EXPECT_TRUE(VOrdCollectCls->isa(VCollectionCls));
  EXPECT_TRUE(VObjArrayCls->isa(VContainerCls));
  EXPECT_FALSE(VOrdCollectCls->isa(VObjArrayCls));
  EXPECT_TRUE(VArchiverCls->isa(VObjectCls));
  EXPECT_EQ(VOrdCollect().iam(), VOrdCollectCls);
  EXPECT_EQ(VIterator().iam(), VIteratorCls);

  // Factories make default-constructed objects of their class.
  VObject* made = TestCircleCls->factory()();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->iam(), TestCircleCls);
  made->free();
}

TEST(VClass, FactoryWithoutMemoryOrWithAThrowingConstructor) {
  EXPECT_EQ(NoMemoryCls->factory()(), nullptr);
  // The exception passes through the factory to the caller; it is not turned into null.
  EXPECT_THROW(ThrowingCtorCls->factory()(), std::runtime_error);
  EXPECT_EQ(ThrowingCtor::held, 0);  // the memory went back

  // Through the archiver: no object, a clear error.
  NoMemory stored;
  // Writing works because stored already exists on the stack. Reading has to make a new NoMemory
  // through its factory, and that is the step that fails.
  VArchiver out;
  out.openMemoryWrite();
  out.putObject(&stored);
  out.close();
  VArchiver in;
  in.openMemoryRead(out.takeBytes());
  EXPECT_EQ(in.getObject(), nullptr);
  EXPECT_NE(in.errorMessage().find("'NoMemory' could be made"), std::string::npos) << in.errorMessage();
}
