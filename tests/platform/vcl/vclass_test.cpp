#include "platform/vcl/vclass.h"

#include <gtest/gtest.h>

#include "platform/vcl/vcollection.h"

TEST(VClass, LibraryRecordsChain) {
  ASSERT_NE(VOrdCollectCls, nullptr);
  EXPECT_TRUE(VOrdCollectCls->isa(VCollectionCls));
  EXPECT_TRUE(VOrdCollectCls->isa(VContainerCls));
  EXPECT_TRUE(VOrdCollectCls->isa(VObjectCls));
  EXPECT_FALSE(VOrdCollectCls->isa(VObjArrayCls));
}
