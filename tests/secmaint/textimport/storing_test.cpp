// Storing the collected records into the list's securities of a native
// folder: refusals, the record limit, fundamentals, failed saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "secmaint/textimport/loadrange.h"
#include "textimport_env.h"

using namespace importtest;
using namespace textimport;

namespace {

// The tests write a small text file, run importCsv over a list of native securities and check the
// answer, the counters, the messages of kind 4 and the security files read back. The last argument
// of importCsv is 0 for price lines and 1 for fundamentals lines. Failed saves are made by a hook
// on the atomic file writer that answers an error number. The LoadRange test stands apart: it
// calls loadRangeStart directly and needs no fixture.
std::string wd(int k) { return ymd(sectest::weekday(k)); }
std::string shortDay(int k) { return Date(sectest::weekday(k)).formatDate(3, 3, 3, '/'); }

// The line names its security by list position, not by symbol. With k = 3 the day is new to
// makeList's default three records, so a stored line brings the count to 4 and a refused one
// leaves it at 3.
std::string priceLine(int32_t position, int k) {
  return std::to_string(position) + " " + wd(k) + " 10.50 11.00 10.25 10.75 12000\n";
}

// Matches part of a line, so a monitor line may hold other text around the message.
bool has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A merge that reports the record limit after merging.
class LimitedFilter : public CsvToSecFilter {
 public:
  using CsvToSecFilter::CsvToSecFilter;
  // The base class merges first, so the new records are already in the stored security when the
  // result is changed. Only a 0 becomes 4; other results pass through unchanged.
  int16_t mergeInto(Security& stored, Security& scratch) override {
    const int16_t r = CsvToSecFilter::mergeInto(stored, scratch);
    return r == 0 ? 4 : r;
  }
};

}  // namespace

TEST_F(ImportTest, ASecurityNotToBeWrittenKeepsItsData) {
  makeList({"AAA", "BBB"});
  const int32_t a = pos("AAA"), b = pos("BBB");
  // makeList fills files in the order of the symbols, so files[0] is AAA's file. Its bytes are
  // taken before the import for the comparison at the end.
  const std::string before = sectest::fileBytes(files[0]);
  // The importer's load shares the security held here, marked not to be
  // written.
  const Date from = *list->beginDate(a), to = *list->endDate(a);
  Security* held = loader.loadItemRange(list.get(), a, &from, &to, 0, 1, 1);
  ASSERT_NE(held, nullptr);
  // Has to be set before importCsv runs, since the importer meets this same object when it loads
  // AAA.
  held->secStatus = 2;
  CsvToSecFilter f(writeText("p.txt", priceLine(a, 3) + priceLine(b, 3)).c_str());
  EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 0), 1);
  // The refusal carries the security's name, the success its symbol. One refused security neither
  // stops the import nor changes its answer of 1.
  const std::vector<std::string> expected = {msg(kIdsNotWritable, "Name AAA"),
                                             msg(kIdsPricesStored, "BBB", shortDay(3), shortDay(3))};
  EXPECT_EQ(texts(4), expected);
  EXPECT_EQ(f.updatedCount, 1);
  // The importer shares this object, so a count of 3 shows that nothing was merged in memory
  // either. It is read before the release gives the object up.
  EXPECT_EQ(held->recordCount, 3);
  loader.release(held);
  EXPECT_EQ(sectest::fileBytes(files[0]), before);
}

TEST_F(ImportTest, AMergeStoppedAtTheLimitStillSaves) {
  makeList({"AAA"});
  LimitedFilter f(writeText("p.txt", priceLine(pos("AAA"), 3)).c_str());
  EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 0), 1);
  // The limit is reported first and the stored range after it: the result 4 is a notice here, not
  // a refusal.
  const std::vector<std::string> expected = {msg(kIdsSecurityFull, "AAA"),
                                             msg(kIdsPricesStored, "AAA", shortDay(3), shortDay(3))};
  EXPECT_EQ(texts(4), expected);
  EXPECT_EQ(f.updatedCount, 1);
  EXPECT_EQ(stored("AAA")->recordCount, 4);
}

TEST_F(ImportTest, WithoutASinkTheOutcomeGoesToTheEventStatusMonitor) {
  makeList({"AAA"});
  CsvToSecFilter f(writeText("p.txt", priceLine(pos("AAA"), 3)).c_str());
  EXPECT_EQ(f.importCsv(list.get(), nullptr, 1, 0), 1);
  EXPECT_TRUE(has(monitorLines(), msg(kIdsPricesStored, "AAA", shortDay(3), shortDay(3))));
  EXPECT_TRUE(sunk().empty());
}

TEST_F(ImportTest, HistoryAndCurrentValuesStoreOnlyTheHistory) {
  makeList({"ABC"});
  // Two EPS history lines enclose one _SS_ line, whose value is a current one. The stored range
  // runs from the first to the last history date, and the _SS_ date of 980102 adds no third date.
  CsvToSecFilter f(writeText("f.txt", "ABC EPS 980101 1.25\nABC _SS_PE 980102 12.5\nABC EPS 980401 1.5\n").c_str());
  EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 1), 1);
  EXPECT_EQ(f.historyCount, 1);
  EXPECT_EQ(f.currentCount, 0);
  EXPECT_EQ(texts(4), std::vector<std::string>{msg(kIdsHistoryStored, "ABC", "1/1/98", "4/1/98")});
  auto abc = stored("ABC");
  EXPECT_EQ(abc->fundamentalHistoryDateCount(), 2);
  EXPECT_EQ(abc->hasFundamental("PE"), 0);
}

TEST_F(ImportTest, AFailedSaveEndsTheImportAndAnswersZero) {
  makeList({"AAA", "BBB", "CCC"});
  FakeSchedule schedule;
  // With kind 2 a failed save is noted in the schedule; the fundamentals test below uses 0, where
  // it is not.
  schedule.kind = 2;
  monitors.setSchedule(&schedule);
  const std::string third = sectest::fileBytes(files[2]);
  // The second security's folder takes no new files.
  const std::string blocked = dataDir + "/b/~SecFile.tmp";
  // The hook is not given a path, so it recognizes the save by the temporary file that exists at
  // that moment. AAA is written in folder a and passes; BBB's temporary file in folder b makes the
  // write fail with EROFS.
  platform::ScopedAtomicFileHook hook([&](platform::AtomicStep step, size_t, size_t&) {
    return step == platform::AtomicStep::Write && std::filesystem::exists(blocked) ? EROFS : 0;
  });
  CsvToSecFilter f(
      writeText("p.txt", priceLine(pos("AAA"), 3) + priceLine(pos("BBB"), 3) + priceLine(pos("CCC"), 3)).c_str());
  EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 0), 0);
  EXPECT_EQ(f.aborted, 1);
  EXPECT_EQ(f.updatedCount, 1);
  const std::vector<std::string> expected = {msg(kIdsPricesStored, "AAA", shortDay(3), shortDay(3)),
                                             msg(kIdsSaveFailed)};
  EXPECT_EQ(texts(4), expected);
  EXPECT_EQ(schedule.notes, std::vector<int>{1});
  // The schedule is a local object while monitors belongs to the fixture, so the pointer is taken
  // back before the test ends.
  monitors.setSchedule(nullptr);
  // What was saved before the failure stays: AAA has 3 + 1 records, BBB keeps its old 3, and CCC
  // was never reached.
  EXPECT_EQ(stored("AAA")->recordCount, 4);
  EXPECT_EQ(stored("BBB")->recordCount, 3);
  EXPECT_EQ(sectest::fileBytes(files[2]), third);
}

TEST_F(ImportTest, AFailedSaveOfFundamentalsEndsTheImportToo) {
  makeList({"AAA", "BBB"});
  FakeSchedule schedule;
  schedule.kind = 0;  // not a download: nothing to stop
  monitors.setSchedule(&schedule);
  // The block is on the first security's folder, so the import ends before any history is counted.
  const std::string blocked = dataDir + "/a/~SecFile.tmp";
  platform::ScopedAtomicFileHook hook([&](platform::AtomicStep step, size_t, size_t&) {
    return step == platform::AtomicStep::Write && std::filesystem::exists(blocked) ? EROFS : 0;
  });
  CsvToSecFilter f(writeText("f.txt", "AAA EPS 980101 1.25\nBBB EPS 980101 2.5\n").c_str());
  EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 1), 0);
  EXPECT_EQ(f.aborted, 1);
  EXPECT_EQ(f.historyCount, 0);
  EXPECT_EQ(texts(4), std::vector<std::string>{msg(kIdsSaveFailed)});
  EXPECT_TRUE(schedule.notes.empty());
  monitors.setSchedule(nullptr);
}

// The limit counts the end day itself: 11 records ending on March 4th 2024 leave 10 steps back,
// which lands on February 19th.
TEST(LoadRange, ClampedToTheBeginDateWithoutWalking) {
  const Date begin(dateValueAtNoon(1, 2, 1998)), end(dateValueAtNoon(3, 4, 2024));
  // The span holds about 6,800 weekdays or 314 months. For both periods the answer is the begin
  // date, not a day before it.
  EXPECT_EQ(loadRangeStart(end, begin, MASK_WEEKDAYS, MAX_RECORDS).value, begin.value);
  EXPECT_EQ(loadRangeStart(end, begin, 'M', MAX_RECORDS).value, begin.value);
  // An end before the begin date.
  EXPECT_EQ(loadRangeStart(begin, end, MASK_WEEKDAYS, MAX_RECORDS).value, end.value);
  // A small limit walks back: 10 weekdays from Monday March 4th 2024.
  EXPECT_EQ(loadRangeStart(end, begin, MASK_WEEKDAYS, 11).value, dateValueAtNoon(2, 19, 2024));
}
