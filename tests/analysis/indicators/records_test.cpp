// The class records of the three libraries: registered under their names,
// objects made from them and freed.
#include <gtest/gtest.h>

#include "analysis/indicators/analysislib.h"
#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"

TEST(Records, TheThreeLibrariesAreRegistered) {
  struct Case {
    VClass* record;
    const char* name;
  };
  for (const Case& c : {Case{IndicatorLibCls, "IndicatorLib"}, Case{IndicatorLib2Cls, "IndicatorLib2"},
                        Case{AnalysisLibCls, "AnalysisLib"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.record, nullptr);
    EXPECT_STREQ(c.record->name(), c.name);
    EXPECT_TRUE(c.record->isa(VObjectCls));
    ASSERT_NE(c.record->factory(), nullptr);
    VObject* object = c.record->factory()();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->iam(), c.record);
    EXPECT_TRUE(object->free());
  }
}
