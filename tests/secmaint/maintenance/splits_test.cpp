// Splits and distributions through the parameter dialog, as a user types
// them: the records adjusted, the refusals with their messages (the file
// untouched), the stored amounts of the automatic run, a failed save.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "calendar/datevalue.h"
#include "maint_env.h"
#include "shell/app_strings.h"

using namespace mainttest;
using namespace secmaint;

namespace {

class Adjust : public MaintTest {
 protected:
  // IBM: five records, closes 100 to 104, volumes 1000 to 1004.
  static constexpr const char* kFile = "I/IBM_0001.SEC";

  // Writes a security of the folder anew with the given changes.
  template <class Change>
  void rewrite(const std::string& file, Change change) {
    auto s = reload(file);
    // The object was parsed from bytes, so it is given the path of its file before it is saved.
    s->filePath = data(file);
    change(*s);
    // Passing the list lets the save bring the security's entry up to date too.
    ASSERT_EQ(s->save(list.get()), 0);
  }
  void clickOn(const char* symbol, int button) {
    // The symbol and the button are captured by value, because the lambda stays in `work` after
    // this function has returned.
    work = [=, this](SecurityMaintDlg& d, DialogSession& s) {
      choose(d, {rowOf(symbol)});
      s.click(button);
    };
    run();
  }
};

TEST_F(Adjust, SplitsByRecordNumberDateAndRatio) {
  struct Case {
    std::string record, ratio;
    int adjusted;            // records multiplied by 1/2 (-1: refused)
    // The word "date" in the table is a marker and not a text to compare: for it the test accepts
    // a message other than the one for a record out of range.
    std::string message;     // the refusal's text
  };
  const std::string badRatio = app::idText(kIdsBadRatio);
  // A record number counts records from the start. With 3 and 2:1, record 0 goes from 100 to 50
  // and its volume from 1000 to 2000, while record 3 stays at 103.
  const Case cases[] = {
      {"3", "2:1", 3, ""},
      {"5", "2:1", 5, ""},  // the record count: every record
      {"1/3/24", "2:1", 2, ""},
      {"0", "2:1", -1, app::idText(kIdsRecordOutOfRange)},
      {"6", "2:1", -1, app::idText(kIdsRecordOutOfRange)},
      {"2-1", "2:1", -1, "date"},
      {"1/32/99", "2:1", -1, "date"},
      {"3", "2-1", -1, badRatio},
      {"3", "0:1", -1, badRatio},
      {"3", "-2:1", -1, badRatio},
      {"3", "2:x", -1, badRatio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record + " " + c.ratio);
    rewrite(kFile, [](Security&) {});
    // Taken after the file has been saved anew, so a refusal can be checked byte for byte.
    const std::string before = sectest::fileBytes(data(kFile));
    messages.clear();
    paramValues = {c.record, c.ratio};
    clickOn("IBM", kIdSplitButton);
    if (c.adjusted < 0) {
      ASSERT_FALSE(messages.empty());
      if (c.message == "date")
        EXPECT_NE(messages[0], app::idText(kIdsRecordOutOfRange)) << "the date's own error, not a record number's";
      else
        EXPECT_EQ(messages[0], c.message);
      EXPECT_EQ(sectest::fileBytes(data(kFile)), before) << "a refusal leaves the file";
      // A refused case has changed nothing, so it skips the refill at the end of the loop.
      continue;
    }
    // The one message is the yes/no question, which the responder answers with Yes.
    ASSERT_EQ(messages.size(), 1u) << "the question only";
    auto s = reload(kFile);
    ASSERT_EQ(s->recordCount, 5);
    for (int k = 0; k < 5; ++k) {
      const bool half = k < c.adjusted;
      EXPECT_FLOAT_EQ(s->closeAt(k), half ? (100.0f + k) / 2 : 100.0f + k) << k;
      EXPECT_FLOAT_EQ(s->highAt(k), half ? (101.0f + k) / 2 : 101.0f + k) << k;
      EXPECT_EQ(s->volumeAt(k), half ? (1000 + k) * 2 : 1000 + k) << k;
    }
    // Back to the prices of the fixture for the next case.
    rewrite(kFile, [](Security& t) {
      t.clearData();
      sectest::fillDaily(t, 5, "IBM", "Intl Machines");
    });
  }
}

TEST_F(Adjust, DistributionsReducePricesAndRaiseOpenInterest) {
  struct Case {
    std::string record, amount;
    bool applied;
    uint32_t refusal;
  };
  // Every price is 10, so 0.25 leaves the factor 0.975: prices become 9.75 and an open interest of
  // 1000 becomes 1025, cut from 1025.64. An amount of 10 would leave a price of zero, and 12 a
  // negative one.
  const Case cases[] = {
      {"2", "0.25", true, 0},
      {"2", "0", false, kIdsBadAmount},
      {"2", "-1", false, kIdsBadAmount},
      {"2", "10", false, kIdsBadAmount},  // the whole close: mended, refused
      {"2", "12", false, kIdsBadAmount},
      {"0", "0.25", false, kIdsRecordOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record + " " + c.amount);
    rewrite(kFile, [](Security& t) {
      t.clearData();
      sectest::fillDaily(t, 5, "IBM", "Intl Machines");
      for (int k = 0; k < 5; ++k) {
        t.setOpenAt(k, 10);
        t.setHighAt(k, 10);
        t.setLowAt(k, 10);
        t.setCloseAt(k, 10);
        t.setOpenIntAt(k, 1000);
      }
    });
    const std::string before = sectest::fileBytes(data(kFile));
    messages.clear();
    paramValues = {c.record, c.amount};
    clickOn("IBM", kIdDistributionButton);
    if (!c.applied) {
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages[0], app::idText(c.refusal));
      EXPECT_EQ(sectest::fileBytes(data(kFile)), before);
      continue;
    }
    auto s = reload(kFile);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(s->closeAt(k), 9.75f, 1e-4) << k;
      EXPECT_NEAR(s->openAt(k), 9.75f, 1e-4) << k;
      EXPECT_EQ(s->openIntAt(k), int32_t(1000 / 0.975)) << k;
    }
    EXPECT_FLOAT_EQ(s->closeAt(2), 10.0f);
    EXPECT_EQ(s->openIntAt(2), MISSING_VALUE) << "the record where it took effect";
    EXPECT_EQ(s->openIntAt(3), 1000);
  }
}

TEST_F(Adjust, TheDistributionDialogIsFilledFromAStoredAmount) {
  // Open interest holds an amount in thousandths, so 250 is offered as 0.25.
  rewrite(kFile, [](Security& t) { t.setOpenIntAt(3, 250); });
  // Without values the responder notes the two texts and cancels, so the security is not adjusted.
  paramValues.clear();
  clickOn("IBM", kIdDistributionButton);
  auto s = reload(kFile);
  // The amount lies on record 3 and the dialog offers the date of record 2, the last one before
  // it.
  EXPECT_EQ(paramFirst, Date(dateValueFromJulian(s->dateAt(2))).formatDate(3, 3, 3, '/'));
  EXPECT_EQ(paramSecond, "0.25");
  // MSFT has no stored amount. Both texts are taken afresh from its dialog, so they must come back
  // empty.
  clickOn("MSFT", kIdDistributionButton);
  EXPECT_EQ(paramFirst, "");
  EXPECT_EQ(paramSecond, "");
}

TEST_F(Adjust, TheAutomaticRunAppliesStoredAmountsOfStocksOnly) {
  add("E/_ES_0001.SEC", "@ES", "E-mini future");
  rewrite("A/AAPL0001.SEC", [](Security& t) {
    t.setOpenIntAt(2, 2000);  // 2.00 per share at record 2
    t.setOpenIntAt(4, 1000);  // 1.00 at record 4
  });
  rewrite("E/_ES_0001.SEC", [](Security& t) {
    // Read as amounts, these would be 50.00 and more per record, so a run that took the future for
    // a stock would change its file.
    for (int k = 0; k < 5; ++k) t.setOpenIntAt(k, 50000 + k);
  });
  // Both snapshots are taken after the rewrites above, so a difference can only come from the run.
  const std::string msft = sectest::fileBytes(data("M/MSFT0001.SEC"));
  const std::string future = sectest::fileBytes(data("E/_ES_0001.SEC"));
  const int32_t sortKey = list->sortKey();
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    choose(d, {rowOf("AAPL"), rowOf("MSFT"), rowOf("@ES")});
    EXPECT_EQ(s.text(kIdDistributionButton), app::idText(kIdsDistributionSeveral));
    s.click(kIdDistributionButton);
  };
  run();
  auto a = reload("A/AAPL0001.SEC");
  // Record 0 and 1: both amounts; records 2 and 3: the second one.
  const double first = 1.0 - 2.0 / 101.0, second = 1.0 - 1.0 / 103.0;
  // Each factor uses the close just before its amount: 101 at record 1 for the 2.00, 103 at record
  // 3 for the 1.00. Record 0 gets both: 100 * (1 - 2/101) * (1 - 1/103) is about 97.07.
  EXPECT_NEAR(a->closeAt(0), 100.0 * first * second, 1e-3);
  EXPECT_NEAR(a->closeAt(1), 101.0 * first * second, 1e-3);
  EXPECT_NEAR(a->closeAt(2), 102.0 * second, 1e-3);
  EXPECT_NEAR(a->closeAt(3), 103.0 * second, 1e-3);
  EXPECT_FLOAT_EQ(a->closeAt(4), 104.0f);
  // An amount that has been applied is replaced by the missing value, so the record no longer
  // holds it.
  EXPECT_EQ(a->openIntAt(2), MISSING_VALUE);
  EXPECT_EQ(a->openIntAt(4), MISSING_VALUE);
  EXPECT_EQ(sectest::fileBytes(data("M/MSFT0001.SEC")), msft) << "no amounts: not saved";
  EXPECT_EQ(sectest::fileBytes(data("E/_ES_0001.SEC")), future) << "a future's open interest is real";
  // The run over several securities must leave the list's sort order as it was.
  EXPECT_EQ(list->sortKey(), sortKey);
}

TEST_F(Adjust, AFailedSaveLeavesTheFileAsItWas) {
  // The save's temporary file cannot be made where a folder has its name.
  std::filesystem::create_directories(data("I/~SecFile.tmp"));
  const std::string before = sectest::fileBytes(data(kFile));
  // These values are accepted in the split test above, so the failure here comes from the save
  // alone.
  paramValues = {"3", "2:1"};
  clickOn("IBM", kIdSplitButton);
  ASSERT_EQ(messages.size(), 2u) << "the question, then the failure";
  // Compares the beginning of the message alone; what follows the first sentence is left open.
  EXPECT_EQ(messages[1].rfind("Intl Machines could not be saved.", 0), 0u) << messages[1];
  EXPECT_EQ(sectest::fileBytes(data(kFile)), before);
  EXPECT_EQ(loader.registeredCount(), 0u) << "the changed security is not kept";
}

}  // namespace
