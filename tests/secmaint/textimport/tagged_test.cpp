// Tagged fundamentals files: the snapshot part and the history part.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "calendar/datevalue.h"
#include "platform/base/atomic_file.h"
#include "textimport_env.h"

using namespace importtest;
using namespace textimport;

namespace {

// These tests run importTaggedRecords over files whose parts start with a _SNAPSHOT_ or _HISTORY_
// line. A snapshot has a line of column keys and then records that become current fundamentals; a
// history part holds lines of symbol, key, date and value. Results are checked through the
// filter's counters, the messages, and securities read again from their files. This helper turns a
// missing fundamental into NO_FUNDAMENTAL_VALUE, so that a test can compare stored and absent
// values alike.
float current(Security& s, const char* name, DateValue* date = nullptr) {
  float v = 0;
  DateValue d = 0;
  if (!s.getFundamental(name, &v, &d)) return NO_FUNDAMENTAL_VALUE;
  // The caller's date is written only when the fundamental exists; otherwise it keeps the value it
  // had.
  if (date) *date = d;
  return v;
}

}  // namespace

TEST_F(ImportTest, TextsThatAreNoTaggedFiles) {
  makeList({"ABC"});
  // The four texts are one without a tag, one with an empty line where the keys belong, one that
  // ends after the tag, and an empty one. Each answers 0 without a message.
  for (const std::string& t : {std::string("Date\tOpen\n980102\t1.0\n"), std::string("_SNAPSHOT_\n\nABC\t1\n"),
                               std::string("_SNAPSHOT_\r\n"), std::string("")}) {
    CsvToSecFilter f(writeText("t.txt", t).c_str());
    EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 0) << t;
    EXPECT_TRUE(sunk().empty()) << t;
  }
  CsvToSecFilter none(tmp.file("missing.txt").c_str());
  EXPECT_EQ(none.importTaggedRecords(list.get(), &sink), 0);
  EXPECT_EQ(none.importTaggedRecords(nullptr, &sink), 0);
}

TEST_F(ImportTest, ASnapshotRecordBecomesTheCurrentFundamentals) {
  makeList({"ABC", "DEF"});
  // The text starts with a UTF-8 byte order mark, has a further field after the tag, ends its
  // lines with CR LF and gives the symbol in lower case. None of this keeps the record from
  // reaching ABC.
  CsvToSecFilter f(
      writeText("t.txt", "\xEF\xBB\xBF_SNAPSHOT_\tignored\r\nSYMB\tDATE\tEPS\r\nabc\t19980102\t1.25\r\n").c_str());
  EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 1);
  EXPECT_EQ(f.currentCount, 1);
  // texts() without a kind returns every message, so this also shows that no summary was sent to
  // the sink.
  EXPECT_EQ(texts(), std::vector<std::string>{msg(kIdsCurrentStored, "ABC", "1/2/98")});
  auto abc = stored("ABC");
  EXPECT_FLOAT_EQ(current(*abc, "EPS"), 1.25f);
  EXPECT_EQ(abc->fundamentalsDate(), dateValueAtNoon(1, 2, 1998));
  EXPECT_EQ(current(*stored("DEF"), "EPS"), NO_FUNDAMENTAL_VALUE);
}

TEST_F(ImportTest, SnapshotRecordsThatAreNotStored) {
  makeList({"ABC"});
  const std::string t =
      "_SNAPSHOT_\n"
      "SYMB\tDATE\tEPS\tCUSIP\n"
      "ABC\t\t1.25\n"        // no date
      "ABC\t19980102\t-99.9\n"  // no available value
      "\n"                     // an empty line
      "\t19980102\t2\n"        // no security
      "XYZ\t19980102\t2\n";    // not in the list
  CsvToSecFilter f(writeText("t.txt", t).c_str());
  // The answer is 1 although nothing is stored: a record that can't be used is reported and the
  // import goes on.
  EXPECT_EQ(f.importTaggedRecords(list.get(), nullptr), 1);
  EXPECT_EQ(f.currentCount, 0);
  const auto lines = monitorLines();
  // Five records give one line each, and the summary is the sixth. The empty line counts as record
  // 3, so the record without a security is number 4.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find(msg(kIdsRecordNotStored, 1)), std::string::npos);
  EXPECT_NE(lines[1].find(msg(kIdsRecordNotStored, 2)), std::string::npos);
  EXPECT_NE(lines[2].find(msg(kIdsRecordNotStored, 3)), std::string::npos);
  EXPECT_NE(lines[3].find(msg(kIdsRecordNotStored, 4)), std::string::npos);
  // The fifth record is complete but its symbol is unknown, so it gets a message naming the symbol
  // instead of a record number.
  EXPECT_NE(lines[4].find(msg(kIdsSymbolNotInList, "XYZ")), std::string::npos);
  // The summary goes to the monitor when there is no sink.
  EXPECT_NE(lines[5].find(msg(kIdsSnapshotSummary, 5, 1, 0, 0)), std::string::npos);
  EXPECT_EQ(current(*stored("ABC"), "EPS"), NO_FUNDAMENTAL_VALUE);
}

TEST_F(ImportTest, APositionBeatsTheSymbol) {
  // Eight securities make position 7 a different one from AAA, so the two keys of the record
  // disagree.
  makeList({"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"});
  CsvToSecFilter f(writeText("t.txt", "_SNAPSHOT_\nSECIDX\tSYMB\tDATE\tEPS\n7\tAAA\t19980102\t3\n").c_str());
  EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 1);
  // The symbol is asked from the list, because the position comes from the folder scan and not
  // from the order given to makeList.
  const std::string seventh = list->getSecSymbol(7);
  EXPECT_EQ(texts(), std::vector<std::string>{msg(kIdsCurrentStored, seventh, "1/2/98")});
  EXPECT_FLOAT_EQ(current(*stored(seventh.c_str()), "EPS"), 3.0f);
  EXPECT_EQ(current(*stored("AAA"), "EPS"), NO_FUNDAMENTAL_VALUE);
}

TEST_F(ImportTest, FieldsBeyondTheKeysStartTheNextRecord) {
  makeList({"ABC", "DEF"});
  // Three keys against seven fields: ABC, 19980102 and 1.25 make the first record, x is passed
  // over, and DEF, 19980105 and 2.5 make the second.
  CsvToSecFilter f(writeText("t.txt", "_SNAPSHOT_\nSYMB\tDATE\tEPS\nABC\t19980102\t1.25\tx\tDEF\t19980105\t2.5\n").c_str());
  EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 1);
  EXPECT_EQ(f.currentCount, 2);
  EXPECT_FLOAT_EQ(current(*stored("ABC"), "EPS"), 1.25f);
  DateValue d = 0;
  EXPECT_FLOAT_EQ(current(*stored("DEF"), "EPS", &d), 2.5f);
  EXPECT_EQ(stored("DEF")->fundamentalsDate(), dateValueAtNoon(1, 5, 1998));
}

TEST_F(ImportTest, ASplitDateIsStoredAtNoon) {
  makeList({"ABC"});
  CsvToSecFilter f(writeText("t.txt", "_SNAPSHOT_\nSYMB\tDATE\tsplit_date\nABC\t19980102\t19980515\n").c_str());
  EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 1);
  // Fundamentals are held as floats, dates included, so the expected date gets the same conversion
  // before the exact comparison.
  EXPECT_EQ(current(*stored("ABC"), "SPLIT_DATE"), float(dateValueAtNoon(5, 15, 1998)));
}

TEST_F(ImportTest, AHistoryPartReadsAsAFundamentalsText) {
  makeList({"ABC", "DEF"});
  // The history comes once alone and once after a snapshot part; ABC must end up the same both
  // times.
  for (const std::string& t :
       {std::string("_HISTORY_\tx\nABC EPS 980101 1.25\nABC EPS 980401 -1.5\n"),
        std::string("_SNAPSHOT_\nSYMB\tDATE\tPE\nDEF\t19980102\t12\n_HISTORY_\nABC EPS 980101 1.25\nABC EPS 980401 -1.5\n")}) {
    sunk().clear();
    CsvToSecFilter f(writeText("t.txt", t).c_str());
    EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 1);
    EXPECT_EQ(f.historySection, 1);
    EXPECT_EQ(f.historyCount, 1);
    // The flag pointer is set only while an import runs, and must be null again once it has
    // returned.
    EXPECT_EQ(f.cancelFlag, nullptr);
    auto abc = stored("ABC");
    float v = 0;
    DateValue d = 0;
    // Index 1 is the second history date, so the -1.5 of April 1st is expected and not the 1.25 of
    // January 1st.
    ASSERT_NE(abc->getFundamentalAt(1, "EPS", &v, &d), 0);
    EXPECT_FLOAT_EQ(v, -1.5f);
    EXPECT_EQ(d, dateValueAtNoon(4, 1, 1998));
  }
  EXPECT_FLOAT_EQ(current(*stored("DEF"), "PE"), 12.0f);
}

TEST_F(ImportTest, AFailedSaveInASnapshotAnswersZero) {
  makeList({"ABC", "DEF"});
  const std::string blocked = dataDir + "/a/~SecFile.tmp";
  // Fails the write of ABC, the first record. DEF's folder is not blocked, so its missing value
  // below shows that the import ended there.
  platform::ScopedAtomicFileHook hook([&](platform::AtomicStep step, size_t, size_t&) {
    return step == platform::AtomicStep::Write && std::filesystem::exists(blocked) ? EROFS : 0;
  });
  CsvToSecFilter f(writeText("t.txt", "_SNAPSHOT_\nSYMB\tDATE\tEPS\nABC\t19980102\t1\nDEF\t19980102\t2\n").c_str());
  EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 0);
  EXPECT_EQ(f.aborted, 1);
  EXPECT_EQ(texts(), std::vector<std::string>{msg(kIdsSaveFailed)});
  EXPECT_EQ(current(*stored("DEF"), "EPS"), NO_FUNDAMENTAL_VALUE);
}

TEST_F(ImportTest, OneObjectForAPriceFileAndThenATaggedFile) {
  // The download's order: prices, then the fundamentals file on the same
  // object; a history part read before does not carry over.
  makeList({"ABC"});
  CsvToSecFilter f(writeText("h.txt", "_HISTORY_\nABC EPS 980101 1.25\n").c_str());
  EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 1);
  f.fileName = writeText("s.txt", "_SNAPSHOT_\nSYMB\tDATE\tPE\nABC\t19980102\t12\n").c_str();
  EXPECT_EQ(f.importTaggedRecords(list.get(), &sink), 1);
  // The section flag is set anew by each file, but the counters add up over the object's life:
  // historyCount is still 1 from the first file.
  EXPECT_EQ(f.historySection, 0);
  EXPECT_EQ(f.historyCount, 1);
  EXPECT_EQ(f.currentCount, 1);
  EXPECT_FLOAT_EQ(current(*stored("ABC"), "PE"), 12.0f);
}

namespace {
// The sink is a plain function without a context argument, so it reaches the running filter
// through this pointer. The test sets it before the import and clears it afterwards, as the filter
// is a local object.
CsvToSecFilter* g_running = nullptr;
// Presses the status window's Cancel at the first format message.
int16_t cancelAtFirstOutcome(const char* text, int16_t kind) {
  sink(text, kind);
  // The flag is checked for null because it exists only during an import.
  if (kind == 1 && g_running && g_running->cancelFlag) *g_running->cancelFlag = 1;
  return 0;
}
}  // namespace

TEST_F(ImportTest, ACancelInAHistoryPartStoresTheSecurityBeingRead) {
  makeList({"ABC", "DEF", "GHI"});
  // The third DEF line has no date, which makes it the bad line that brings the format message.
  // The good DEF line after it must not be read any more.
  CsvToSecFilter f(writeText("h.txt", "_HISTORY_\nABC EPS 980101 1.5\nDEF EPS 980101 2.5\nDEF EPS 3.5\nDEF EPS 980401 3.5\nGHI EPS 980101 4.5\n")
                       .c_str());
  g_running = &f;
  // A cancelled import still answers 1, unlike a failed save, which answers 0.
  EXPECT_EQ(f.importTaggedRecords(list.get(), &cancelAtFirstOutcome), 1);
  g_running = nullptr;
  // ABC is stored when DEF's first line is read; the Cancel at DEF's bad
  // line ends the import, and DEF, being read, is stored with its first
  // value.
  EXPECT_EQ(f.historyCount, 2);
  EXPECT_EQ(f.cancelFlag, nullptr);
  EXPECT_EQ(stored("DEF")->fundamentalHistoryDateCount(), 1);
  EXPECT_EQ(stored("GHI")->fundamentalHistoryDateCount(), 0);
}
