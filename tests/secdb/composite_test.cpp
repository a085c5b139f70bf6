// Composite securities: the component table, the build from price files
// of the own database by every method, the common range, a date mismatch,
// components that contribute nothing, cancelling, and a converted composite.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rt/rtserver.h"
#include "secdb/derived/composite.h"
#include "secdb/list/listui.h"
#include "secdb/pricefile_util.h"

using namespace sectest;

namespace {

// The fixture compares prices with this marker by ==, so it has to be an ordinary float value and
// not a NaN.
constexpr float M = MISSING_VALUE_FLOAT;

// Each test writes price files into the data directory, picks them out of a scanned list as
// components, and builds the composite from them. The order matters: a file must be saved before
// the scan that the first add() triggers, and a file written later is found after the list is
// dropped or scanned again.
class Composite : public SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    RTServer::InitCache(false, nullptr, 0, 0);
    RTServer::CloseServer();
    RTServer::SetDLLName("");
    // The abort flag is global. Left set by a test that cancels, it would cancel the builds of the
    // next one.
    appAbortRequest = 0;
    fresh();
  }
  void TearDown() override {
    composite.reset();
    list.reset();
    SecDbTest::TearDown();
  }

  // Replaces the composite by one without components or records, so that a table-driven test can
  // start each case from nothing.
  void fresh() {
    composite = std::make_unique<Security>();
    composite->isComposite = 1;
    composite->name = "The Index";
    makeDaily(*composite);
  }

  // A weekday price file from weekday(first) on: close c, high c + 1, low
  // c - 1, open c - 0.5, volume v for each (c, v); the record at lateAt is
  // stamped an hour after the others.
  void save(const std::string& symbol, const std::vector<std::pair<float, int32_t>>& records, int first = 0,
            PeriodCode period = MASK_WEEKDAYS, int lateAt = -1) {
    Security s;
    s.symbol = symbol.c_str();
    s.name = (symbol + " Corp").c_str();
    s.storedPeriod = s.period = period;
    Date d{weekday(first)};
    for (const auto& [c, v] : records) {
      // A missing close makes the other three prices missing too, instead of calculating with the
      // marker. A close of 10 gives high 11, low 9 and open 9.5.
      const float h = c == M ? M : c + 1, l = c == M ? M : c - 1, o = c == M ? M : c - 0.5f;
      put(s, rec(d.value, c, h, l, o, v));
      // Weekday records step over days without trading, so six records from first = 0 cover
      // weekday(0) to weekday(5). Other periods advance by one whole unit.
      if (period == MASK_WEEKDAYS)
        d.addTradingDays(1, MASK_WEEKDAYS, ZONE_OWN);
      else
        d.addPeriodUnits(1, period, ZONE_OWN);
    }
    if (lateAt >= 0) {
      // The record is copied out, moved by 3600 seconds and put back. An hour is less than the gap
      // to the next record, so it must keep its position, which the assertion checks.
      PriceRecord r = s.recordAt(lateAt).values();
      r.date += 3600;
      ASSERT_EQ(s.putRec(lateAt, r), lateAt);
    }
    s.filePath = path(symbol).c_str();
    // A fatal assertion in a helper ends the helper alone. The calling test runs on, and its later
    // checks then fail as well.
    ASSERT_EQ(s.save(nullptr), 0);
  }
  std::string path(const std::string& symbol) const { return data(symbol + "0001.SEC"); }
  // Replaces the list by a new scan, so a reference from an earlier call dangles afterwards.
  SecurityList& listOfData() {
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    list->scanSecurityFiles(nullptr);
    return *list;
  }
  // Scans the directory if there is no list yet. Period 0 in the look-up finds a symbol of
  // whatever period, which lets a test offer a weekly item to a daily composite. The result is
  // that of addComponent: 1 when taken, 0 when refused.
  int16_t add(const char* symbol, float weight) {
    SecurityList& l = list ? *list : listOfData();
    const int32_t i = l.indexOfSymbol(symbol, 0);
    EXPECT_GE(i, 0) << symbol;
    return composite->addComponent(&l, i, weight, nullptr);
  }
  std::vector<float> closes() const {
    std::vector<float> out;
    for (int32_t i = 0; i < composite->recordCount; ++i) out.push_back(composite->closeAt(i));
    return out;
  }
  // Counts over all boxes kept so far in the test, not just those of the last build.
  size_t boxesWith(const std::string& text) const {
    size_t n = 0;
    for (const std::string& b : boxes) n += b.find(text) != std::string::npos;
    return n;
  }

  std::unique_ptr<Security> composite;
  std::unique_ptr<SecurityList> list;
};

// A yield that presses the editor's Cancel.
class CancelOnYield : public secdb::ListUi {
 public:
  void yield() override { appAbortRequest = 1; }
};

}  // namespace

// ---- the component table --------------------------------------------------------------------------

TEST_F(Composite, TheTableTakesItemsOfOnePeriod) {
  save("AAA", {{10, 1}, {11, 1}});
  save("WWW", {{10, 1}, {11, 1}}, 0, PERIOD_WEEKLY);
  listOfData();
  ASSERT_EQ(add("AAA", 2.0f), 1);
  EXPECT_EQ(composite->storedPeriod, MASK_WEEKDAYS);
  EXPECT_EQ(add("WWW", 1.0f), 0);  // a weekly item in a daily composite
  ASSERT_EQ(composite->componentCount(), 1);
  EXPECT_STREQ(composite->componentSymbol(0), "AAA");
  EXPECT_STREQ(composite->componentName(0), "AAA Corp");
  // The reference is "0 ", followed by the full path of the component's price file.
  EXPECT_EQ(std::string(composite->componentReference(0)), "0 " + path("AAA"));
  EXPECT_EQ(composite->componentWeight(0), 2.0f);
  composite->setComponentWeight(0, 4.0f);
  // With one component, index 5 is outside the table: the call changes nothing, and reading
  // outside gives weight 0 and a null symbol.
  composite->setComponentWeight(5, 9.0f);
  EXPECT_EQ(composite->componentWeight(0), 4.0f);
  EXPECT_EQ(composite->componentWeight(1), 0.0f);
  EXPECT_EQ(composite->componentSymbol(1), nullptr);
  // A position outside the list is refused with 0, like an item of the wrong period.
  EXPECT_EQ(composite->addComponent(list.get(), 99, 1.0f, nullptr), 0);

  EXPECT_EQ(composite->removeComponent(1), 0);
  EXPECT_EQ(composite->removeComponent(-1), 0);
  EXPECT_EQ(composite->removeComponent(0), 1);
  EXPECT_EQ(composite->componentCount(), 0);
  // An empty table takes any period.
  EXPECT_EQ(add("WWW", 1.0f), 1);
  // The period belongs to the first component, so emptying the table releases the composite from
  // weekdays.
  EXPECT_EQ(composite->storedPeriod, PERIOD_WEEKLY);
}

// ---- the build ------------------------------------------------------------------------------------

TEST_F(Composite, EachMethodCombinesTheWeightedComponents) {
  struct Case {
    const char* what;
    int16_t method;
    float weightA, weightB;
    float closeA, closeB;
    int32_t volumeA, volumeB;
    float close;
    int32_t volume;
  };
  // Weights apply before combining. Average: (1*10 + 3*20) / 4 = 17.5, volume (100 + 600) / 4 =
  // 175. Product: 10 * 40 = 400. Ratio: 10 / 40 = 0.25, while the volume 100 / 40 is cut to 2.
  const Case cases[] = {
      {"average", COMPOSITE_AVERAGE, 1, 3, 10, 20, 100, 200, 17.5f, 175},
      {"sum", COMPOSITE_SUM, 1, 2, 10, 20, 100, 200, 50.0f, 500},
      {"negative sum", COMPOSITE_SUM, 1, -1, 10, 20, 100, 300, M, 2147483647},
      {"difference", COMPOSITE_DIFFERENCE, 1, 1, 10, 25, 300, 100, -15.0f, 200},
      {"product", COMPOSITE_PRODUCT, 1, 2, 10, 20, 100, 200, 400.0f, 40000},
      {"ratio", COMPOSITE_RATIO, 1, 2, 10, 20, 100, 20, 0.25f, 2},
      {"ratio by zero", COMPOSITE_RATIO, 1, 1, 10, 0, 100, 0, M, MISSING_VALUE},
      {"a missing close", COMPOSITE_AVERAGE, 1, 3, M, 20, MISSING_VALUE, 200, M, MISSING_VALUE},
      {"an unknown method", 1, 1, 1, 10, 20, 100, 200, M, MISSING_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case is the middle record, between two ordinary ones. A missing result must keep its
    // place there, so three records are expected in every case.
    save("AAA", {{12, 7}, {c.closeA, c.volumeA}, {12, 7}});
    save("BBB", {{24, 7}, {c.closeB, c.volumeB}, {24, 7}});
    fresh();
    // The files have just been rewritten. Without a list, the next add() scans the directory
    // again.
    list.reset();
    ASSERT_EQ(add("AAA", c.weightA), 1);
    ASSERT_EQ(add("BBB", c.weightB), 1);
    composite->setCompositeMethod(c.method);
    ASSERT_EQ(composite->buildComposite(), 1);
    ASSERT_EQ(composite->recordCount, 3);
    EXPECT_EQ(composite->dateAt(1), weekday(1));
    // A negative sum, 10 - 20, becomes missing, whereas a negative difference, 10 - 25, is a valid
    // -15. The negative volume sum 100 - 300 comes out as the largest 32-bit value.
    EXPECT_EQ(composite->closeAt(1), c.close);
    EXPECT_EQ(composite->volumeAt(1), c.volume);
    // Difference and ratio yield closes without high, low or open. For the average all three must
    // be present; sum and product are left unchecked.
    const bool noRange = c.method == COMPOSITE_DIFFERENCE || c.method == COMPOSITE_RATIO;
    if (noRange || c.method == COMPOSITE_AVERAGE) {
      EXPECT_EQ(composite->hasHigh == 0, noRange);
      EXPECT_EQ(composite->hasLow == 0, noRange);
      EXPECT_EQ(composite->hasOpen == 0, noRange);
    }
  }
  // Missing values and even an unknown method give missing records, not a failed build, so no case
  // may have raised a box.
  EXPECT_EQ(boxesWith("could not be built"), 0u);
}

TEST_F(Composite, TheCommonRangeStartsAtTheLatestFirstDateAndEndsAtTheEarliestLast) {
  save("AAA", {{10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}});
  save("BBB", {{1, 1}, {2, 1}, {3, 1}}, 2);
  ASSERT_EQ(add("AAA", 1), 1);
  ASSERT_EQ(add("BBB", 1), 1);
  composite->setCompositeMethod(COMPOSITE_SUM);
  const DateValue before = Date().value;
  ASSERT_EQ(composite->buildComposite(), 1);
  // AAA covers weekdays 0 to 5 and BBB weekdays 2 to 4, so the sums are 12 + 1, 13 + 2 and 14 + 3.
  EXPECT_EQ(closes(), (std::vector<float>{13, 15, 17}));
  EXPECT_EQ(composite->startDate().value, weekday(2));
  EXPECT_EQ(composite->endDate().value, weekday(4));
  for (const SecurityComponent& c : composite->components) EXPECT_GE(uint32_t(c.value), before);  // last used now
}

TEST_F(Composite, DatesThatDoNotLineUpFailTheBuildWithTheirMessageAndAnEmptyComposite) {
  save("AAA", {{10, 1}, {11, 1}, {12, 1}, {13, 1}});
  // Both files have four records and the same first and last dates. The record at index 2 alone is
  // an hour off, so comparing counts or the ends of the range would not notice it.
  save("BBB", {{20, 1}, {21, 1}, {22, 1}, {23, 1}}, 0, MASK_WEEKDAYS, 2);
  ASSERT_EQ(add("AAA", 1), 1);
  ASSERT_EQ(add("BBB", 1), 1);
  EXPECT_EQ(composite->buildComposite(), 0);
  EXPECT_EQ(composite->recordCount, 0);
  ASSERT_EQ(boxesWith("could not be built"), 1u) << ::testing::PrintToString(boxes);
  const std::string& box = boxes.back();
  EXPECT_NE(box.find("The Index"), std::string::npos) << box;
  EXPECT_NE(box.find("BBB Corp"), std::string::npos) << box;
  // The message counts records from one: index 2 is record 3.
  EXPECT_NE(box.find("record 3"), std::string::npos) << box;
}

TEST_F(Composite, CombiningStartsAtTheFirstComponentThatContributes) {
  save("ZZZ", {{99, 1}, {99, 1}, {99, 1}});
  save("AAA", {{10, 100}, {10, 100}, {10, 100}});
  save("BBB", {{20, 200}, {20, 200}, {20, 200}});
  // The component has to be added while its file exists, because add() looks it up in a scan of
  // the directory.
  ASSERT_EQ(add("ZZZ", 5), 1);
  ASSERT_EQ(add("AAA", 1), 1);
  ASSERT_EQ(add("BBB", 3), 1);
  std::filesystem::remove(path("ZZZ"));  // the first one can no longer be loaded
  ASSERT_EQ(composite->buildComposite(), 1);
  // Neither the price nor the weight of ZZZ enters: (10 + 3*20) / 4 = 17.5. With them it would be
  // (5*99 + 70) / 9, about 62.8.
  EXPECT_EQ(closes(), (std::vector<float>{17.5f, 17.5f, 17.5f}));
  EXPECT_EQ(composite->volumeAt(0), 175);
}

TEST_F(Composite, WhatIsNotBuiltLeavesTheRecordsAlone) {
  save("AAA", {{10, 1}, {11, 1}, {12, 1}});
  save("BBB", {{20, 1}}, 5);  // no day in common
  ASSERT_EQ(add("AAA", 1), 1);
  ASSERT_EQ(composite->buildComposite(), 1);
  ASSERT_EQ(composite->recordCount, 3);
  {
    // Cancelled from the editor while the components load.
    CancelOnYield cancel;
    // The previous user interface is put back before the block ends, since cancel is destroyed
    // there.
    secdb::ListUi* previous = secdb::setListUi(&cancel);
    EXPECT_EQ(composite->buildComposite(), 0);
    secdb::setListUi(previous);
    EXPECT_EQ(composite->recordCount, 3);
  }
  // Cleared so that the next build fails because of its empty range and not because of the earlier
  // cancel.
  appAbortRequest = 0;
  ASSERT_EQ(add("BBB", 1), 1);
  EXPECT_EQ(composite->buildComposite(), 0);  // the range is empty
  EXPECT_EQ(closes(), (std::vector<float>{10, 11, 12}));
  composite->isComposite = 0;
  EXPECT_EQ(composite->buildComposite(), 0);
  EXPECT_EQ(composite->recordCount, 3);
}

TEST_F(Composite, AConvertedCompositeIsBuiltAgainInItsView) {
  // The daily sums run from 11 to 20. The weekly closes 14, 19 and 20 are the 4th, 9th and 10th of
  // them, so the weeks hold four, five and one records.
  std::vector<std::pair<float, int32_t>> a, b;
  for (int k = 0; k < 10; ++k) {
    a.emplace_back(10.0f + float(k), 1);
    b.emplace_back(1.0f, 1);
  }
  save("AAA", a);
  save("BBB", b);
  ASSERT_EQ(add("AAA", 1), 1);
  ASSERT_EQ(add("BBB", 1), 1);
  composite->setCompositeMethod(COMPOSITE_SUM);
  ASSERT_EQ(composite->buildComposite(), 1);
  ASSERT_NE(composite->convertPeriod(PERIOD_WEEKLY, 1), 0);
  EXPECT_EQ(composite->componentCount(), 2);
  EXPECT_EQ(closes(), (std::vector<float>{14, 19, 20}));  // the weeks' last closes

  composite->setComponentWeight(1, 2.0f);
  // The build has to work from daily data and convert the result again. With BBB counted twice
  // each close rises by one: 14, 19, 20 become 15, 20, 21.
  ASSERT_EQ(composite->buildComposite(), 1);
  EXPECT_EQ(composite->period, PERIOD_WEEKLY);
  EXPECT_EQ(closes(), (std::vector<float>{15, 20, 21}));
  // Going back to weekdays shows that the daily records were rebuilt too: the last is 19 + 2*1 =
  // 21.
  ASSERT_NE(composite->convertPeriod(MASK_WEEKDAYS, 1), 0);
  EXPECT_EQ(composite->recordCount, 10);
  EXPECT_EQ(composite->closeAt(9), 21.0f);
}

TEST(CompositeCombination, TheRulesOfOneStep) {
  // One step folds the next component's value into the accumulator. Index 0 is the first
  // component, for which the accumulator is ignored.
  struct Case {
    int32_t acc, value, index;
    int16_t method;
    int32_t result;
  };
  // The smallest value is written as a difference because 2147483648 does not fit an int before
  // the minus sign is applied.
  const int32_t big = 2147483647, least = -2147483647 - 1;
  // 70000 * 70000 is 4900000000, beyond 32 bits, and the least value divided by -1 has no 32-bit
  // result either. Both must end at the cap instead of overflowing. Division cuts towards zero, so
  // -7 / 2 is -3.
  const Case cases[] = {
      {5, MISSING_VALUE, 0, COMPOSITE_SUM, MISSING_VALUE},  // a missing value, even first
      {MISSING_VALUE, 7, 0, COMPOSITE_SUM, 7},              // the first takes its value
      {MISSING_VALUE, 7, 1, COMPOSITE_SUM, MISSING_VALUE},  // later ones keep a missing one
      {big, 1, 1, COMPOSITE_SUM, big},                      // an overflow stays at the cap
      {big, 1, 1, COMPOSITE_AVERAGE, big},
      {70000, 70000, 1, COMPOSITE_PRODUCT, big},
      {least, -1, 1, COMPOSITE_RATIO, big},
      {7, 2, 1, COMPOSITE_RATIO, 3},  // truncating
      {-7, 2, 1, COMPOSITE_RATIO, -3},
      {7, 0, 1, COMPOSITE_RATIO, MISSING_VALUE},
      {3, 10, 1, COMPOSITE_DIFFERENCE, -7},
      {3, 10, 1, 7, MISSING_VALUE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(combineCompositeInt(c.acc, c.value, c.index, c.method), c.result)
        << c.acc << " " << c.value << " " << c.index << " " << c.method;
  EXPECT_EQ(combineComposite(2.0f, 3.0f, 1, COMPOSITE_PRODUCT), 6.0f);
  // A negative product turns missing within the step, while the step of an average merely adds, so
  // 2 - 3 = -1 passes through.
  EXPECT_EQ(combineComposite(2.0f, -3.0f, 1, COMPOSITE_PRODUCT), M);
  EXPECT_EQ(combineComposite(2.0f, -3.0f, 1, COMPOSITE_AVERAGE), -1.0f);
  EXPECT_EQ(combineComposite(-2.0f, 0.0f, 1, COMPOSITE_RATIO), M);
}

TEST_F(Composite, ACompositeAmongItsOwnComponentsIsNotBuiltWithoutEnd) {
  save("AAA", {{10, 1}, {11, 1}, {12, 1}});
  ASSERT_EQ(add("AAA", 1), 1);
  composite->setCompositeMethod(COMPOSITE_SUM);
  composite->symbol = "IDX";
  composite->filePath = path("IDX").c_str();
  ASSERT_EQ(composite->buildComposite(), 1);
  ASSERT_EQ(composite->save(nullptr), 0);
  // A new scan is needed, as the list made by the first add() is older than the file of IDX.
  listOfData();
  ASSERT_EQ(add("IDX", 1), 1);  // itself: loading it refreshes it, which would build it again
  // Saving again puts the self-reference into the file, so loading IDX as a component meets IDX
  // once more.
  ASSERT_EQ(composite->save(nullptr), 0);
  ASSERT_EQ(composite->buildComposite(), 1);
  // The stored closes 10, 11 and 12 of IDX are added once to those of AAA, which doubles them.
  EXPECT_EQ(closes(), (std::vector<float>{20, 22, 24}));
}
