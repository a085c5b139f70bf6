// The download lists of the data collection and of the scheduled download,
// one table over both builders, over a real list of price files; and the
// duplicate-symbol check against the pairwise compare it replaces.
#include <gtest/gtest.h>

#include <random>
#include <strings.h>

#include "calendar/datevalue.h"
#include "download/collection/requests.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "tests/secdb/pricefile_util.h"

namespace {

using collection::RequestList;
using collection::ServiceTerms;

// Builds real lists of daily price files and checks which download requests the two builders make
// from them, for the user's collection and for one pass of a scheduled event. A table row gives
// how far each security lies from the collection date, the service terms and the expected
// requests; the fixture writes the files, scans them into a list and puts every security into the
// checked group. Further tests follow event passes from one to the next and compare the sorted
// duplicate check with a plain pairwise one. Record dates are given as weekday indexes, with
// kToday as the collection date.
constexpr int kToday = 200;  // weekday index of the collection date

enum class Builder { Collection, Event };

struct Case {
  const char* name;
  Builder builder;
  // -3 means a last record at weekday 197, three weekdays before the collection date; 1 lies after
  // it.
  std::vector<int> behind;  // per security: last record at weekday kToday + d
  ServiceTerms terms;
  bool recollect = false;
  bool ignoreDayLimit = false;
  std::vector<std::string> requested;  // symbols, in order
  std::vector<int> fromOffsets;        // per request: first day, in calendar days after that security's last
  // Units are counted for securities that are not requested too: three that are 60 weekdays behind
  // give 180 though only the first is taken.
  int64_t total = 0;
};

class Requests : public sectest::SecDbTest {
 protected:
  void TearDown() override {
    // The switches are global and would carry /IGNOREDAYLIMIT over into other tests.
    collection::maintSwitches() = {};
    list.reset();
    SecDbTest::TearDown();
  }
  // Daily securities S0, S1, ... whose last records lie d weekdays from the
  // collection date.
  void makeList(const std::vector<int>& behind, const std::vector<std::string>& symbols = {}) {
    for (size_t k = 0; k < behind.size(); ++k) {
      Security s;
      const std::string sym = k < symbols.size() ? symbols[k] : "S" + std::to_string(k);
      s.symbol = sym.c_str();
      s.name = ("Name " + std::to_string(k)).c_str();
      sectest::makeDaily(s);
      const int last = kToday + behind[k];
      for (int j = last - 5; j <= last; ++j) sectest::put(s, sectest::rec(sectest::weekday(j), 10.0f + float(j)));
      s.filePath = data("s" + std::to_string(k) + ".SEC");
      ASSERT_EQ(s.save(nullptr), 0);
    }
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(1));
    list->scanSecurityFiles(nullptr);
    ASSERT_EQ(list->count(), int32_t(behind.size()));
    // Sorting by symbol fixes the order in which requests are made, S0 before S1 before S2.
    list->setSortOrder(SORT_BY_SYMBOL);
    // The table test calls makeList once per row, and the security ids of an earlier list must not
    // stay in the group.
    checked.clearMembers();
    for (int32_t i = 0; i < list->count(); ++i) checked.add(int32_t(list->securityId(i)));
  }
  // Sends one case to either builder. recollect matters to the collection only; the event pass
  // starts at the first security, index 0.
  RequestList build(Builder b, const ServiceTerms& terms, bool recollect) {
    const Date to(sectest::weekday(kToday));
    return b == Builder::Collection ? collection::buildCollectionRequests(*list, checked, to, terms, recollect, 0x05)
                                    : collection::buildEventPass(*list, checked, 0, to, terms, 0x05);
  }
  // Turns a stored date value into a whole day number by way of its calendar date, the form in
  // which requests carry their days.
  int32_t julianOfValue(DateValue v) {
    Date d(v);
    int m = 0, day = 0, y = 0;
    d.getDate(m, day, y, ZONE_MACHINE);
    return julianDay(m, day, y);
  }
  std::unique_ptr<SecurityList> list;
  SecurityGroup checked;
};

ServiceTerms limited(int32_t limit, bool count = true) {
  ServiceTerms t;
  t.limit = limit;
  t.countUnits = count;
  return t;
}

TEST_F(Requests, BothBuildersFollowTheirRules) {
  const ServiceTerms none;
  const std::vector<Case> cases = {
      {"collection: today again only when asked", Builder::Collection, {0}, none, false, false, {}, {}, 0},
      {"collection: today again from today itself", Builder::Collection, {0}, none, true, false, {"S0"}, {0}, 0},
      {"event: today always, one unit", Builder::Event, {0}, limited(100), false, false, {"S0"}, {0}, 1},
      {"collection: after today skipped", Builder::Collection, {1}, none, true, false, {}, {}, 0},
      {"event: after today skipped", Builder::Event, {1}, limited(100), false, false, {}, {}, 0},
      {"collection: behind from the next day", Builder::Collection, {-3}, none, false, false, {"S0"}, {1}, 0},
      {"collection: limit passed after the first", Builder::Collection, {-60, -60, -60}, limited(100), false, false,
       {"S0"}, {1}, 180},
      {"event: limit passed after the first", Builder::Event, {-60, -60, -60}, limited(100), false, false, {"S0"}, {1},
       180},
      {"collection: no count without property 1", Builder::Collection, {-60, -60, -60}, limited(100, false), false,
       false, {"S0", "S1", "S2"}, {1, 1, 1}, 0},
      {"event: no count without property 1", Builder::Event, {-60, -60, -60}, limited(100, false), false, false,
       {"S0", "S1", "S2"}, {1, 1, 1}, 0},
      {"collection: /IGNOREDAYLIMIT", Builder::Collection, {-60, -60, -60}, limited(100), false, true,
       {"S0", "S1", "S2"}, {1, 1, 1}, 0},
      {"event: /IGNOREDAYLIMIT", Builder::Event, {-60, -60, -60}, limited(100), false, true, {"S0", "S1", "S2"},
       {1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    makeList(c.behind);
    collection::maintSwitches().ignoreDayLimit = c.ignoreDayLimit;
    const RequestList out = build(c.builder, c.terms, c.recollect);
    ASSERT_EQ(out.requests.size(), c.requested.size());
    EXPECT_EQ(out.total, c.total);
    for (size_t k = 0; k < out.requests.size(); ++k) {
      const DownloadRequest& r = out.requests[k];
      EXPECT_EQ(std::string(r.symbol), c.requested[k]);
      const int32_t index = r.index;
      // A security that is behind starts at the calendar day after its last record, offset 1,
      // whether or not that is a weekday; fetching today again starts at the last record's own
      // day, offset 0.
      EXPECT_EQ(r.firstDay, julianOfValue(list->endDate(index)->value) + c.fromOffsets[k]);
      EXPECT_EQ(r.lastDay, julianOfValue(sectest::weekday(kToday)));
      EXPECT_EQ(r.six, 6);
      EXPECT_EQ(r.period, 'D');
      EXPECT_EQ(r.collectFlags, 0x05);  // a native list keeps 0x04 with 0x01
    }
  }
}

TEST_F(Requests, LongSymbolsAreCutAndEmptyOnesNeverRequested) {
  // A price file keeps what it can of a long symbol; the request carries
  // that, cut to 31 characters, with a zero after it.
  const std::string longSymbol(40, 'L');
  makeList({-2, -2, -2}, {longSymbol, "", "OK"});
  for (Builder b : {Builder::Collection, Builder::Event}) {
    const RequestList out = build(b, ServiceTerms{}, false);
    std::vector<std::string> got;
    for (const auto& r : out.requests) {
      EXPECT_EQ(r.symbol[31], 0);
      got.push_back(r.symbol);
    }
    ASSERT_EQ(got.size(), 2u);
    // The price file may have kept fewer than 31 characters, so the expected length follows the
    // symbol received.
    EXPECT_EQ(got[0], longSymbol.substr(0, std::min<size_t>(31, got[0].size())));
    EXPECT_EQ(got[1], "OK");
  }
  EXPECT_EQ(collection::firstDuplicateSymbol(*list, checked), "");
}

TEST_F(Requests, EventPassesResumeAfterTheLastTaken) {
  makeList({-60, -60, -60});
  const Date to(sectest::weekday(kToday));
  std::vector<std::string> order;
  int32_t start = 0;
  // 60 units fit into the limit of 100 and 120 do not, so a pass takes one security. The fourth
  // pass finds nothing; the bound of 5 ends the loop even if next did not move on.
  for (int pass = 0; pass < 5; ++pass) {
    const RequestList out = collection::buildEventPass(*list, checked, start, to, limited(100), 0x01);
    if (out.requests.empty()) break;
    EXPECT_EQ(out.requests.size(), 1u);
    EXPECT_EQ(out.requests[0].collectFlags, 0x05);  // bit 2 joins bit 0 for a native list
    order.push_back(out.requests[0].symbol);
    start = out.next;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"S0", "S1", "S2"}));
  // One security above the limit alone builds nothing.
  const RequestList alone = collection::buildEventPass(*list, checked, 0, to, limited(50), 0x01);
  EXPECT_TRUE(alone.requests.empty());
  // Tells this empty result from one with nothing left to request: the 60 units are above the
  // limit of 50.
  EXPECT_TRUE(alone.overLimit(50));
}

TEST_F(Requests, RecollectQuestionSeesOnlyCheckedSecurities) {
  makeList({0, -4});
  const Date to(sectest::weekday(kToday));
  EXPECT_TRUE(collection::anyCheckedLastOn(*list, checked, to));
  checked.remove(int32_t(list->securityId(list->indexOfSymbol("S0", 0))));
  EXPECT_FALSE(collection::anyCheckedLastOn(*list, checked, to));
}

TEST_F(Requests, NativeDuplicatesAreNeighboursInSymbolOrder) {
  makeList({-1, -1, -1}, {"IBM", "AAPL", "ibm"});
  // Either spelling may be reported, so the comparison ignores case.
  EXPECT_EQ(strcasecmp(collection::firstDuplicateSymbol(*list, checked).c_str(), "IBM"), 0);
  checked.remove(int32_t(list->securityId(list->indexOfSymbol("IBM", 0))));
  EXPECT_EQ(collection::firstDuplicateSymbol(*list, checked), "");
}

// The pairwise compare the sorted check stands for.
std::string pairwise(const std::vector<std::string>& s) {
  // Gives the first element that has a match further on: B, A, C, a, b answers B, although A comes
  // first in sorted order. The sorted check has to return the same spelling.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].empty()) continue;
    for (size_t j = i + 1; j < s.size(); ++j)
      if (strcasecmp(s[i].c_str(), s[j].c_str()) == 0) return s[i];
  }
  return {};
}

TEST(DuplicateSymbols, SortedCheckAnswersAsThePairwiseCompare) {
  const std::vector<std::vector<std::string>> fixed = {
      {}, {"A"}, {"A", "a"}, {"B", "A", "C", "a", "b"}, {"X", "Y", "Z"}, {"", ""}, {"c", "b", "C", "B"}};
  for (const auto& s : fixed) EXPECT_EQ(collection::firstDuplicateOf(s), pairwise(s));
  // The fixed seed repeats the same lists in every run.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> s(rng() % 30);
    for (auto& x : s) {
      // Up to two letters out of four, in either case, make only 21 different texts when case is
      // ignored, so duplicates and empty symbols are frequent.
      const int len = int(rng() % 3);
      for (int k = 0; k < len; ++k) x += char((rng() % 2 ? 'a' : 'A') + rng() % 4);
    }
    ASSERT_EQ(collection::firstDuplicateOf(s), pairwise(s)) << round;
  }
}

}  // namespace
