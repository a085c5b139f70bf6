// The record loop: one-security imports, list imports by position and by
// symbol, bad lines, refused dates and fundamentals.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "calendar/datevalue.h"
#include "textimport_env.h"

using namespace importtest;
using namespace textimport;

namespace {

// The default rest gives open, high, low, close and volume, which together with the date is the
// predefined layout 5.
std::string line(const std::string& date, const char* rest = "10.50 11.00 10.25 10.75 12000") {
  return date + " " + rest + "\n";
}

// YYYYMMDD of weekday k of 2024 (0 is January 2nd; the stored securities
// hold weekdays 0 to 2).
std::string wd(int k) { return ymd(sectest::weekday(k)); }
// The date in the form the messages about stored prices show it.
std::string shortDay(int k) { return Date(sectest::weekday(k)).formatDate(3, 3, 3, '/'); }

// YYYYMMDD of today plus a number of days.
std::string daysAhead(int days) {
  // A Date made without arguments is today. The result goes through dateValueAtNoon because ymd
  // takes a date value, not a Date.
  Date d;
  d.addDays(days);
  return ymd(dateValueAtNoon(d.month(), d.day(), d.year()));
}

}  // namespace

TEST_F(ImportTest, OneSecurityReadsEveryRecord) {
  // The empty line between the second and third record is passed over without ending the import.
  CsvToSecFilter f(writeText("a.txt", line("980102") + line("980105", "10.5 11 10 0 12345") + "\n" +
                                           line("980106", "0 11.5 10 11.25 0"))
                       .c_str());
  Security s;
  ASSERT_EQ(f.importFile(&s, 0), 1);
  ASSERT_EQ(s.recordCount, 3);
  EXPECT_EQ(s.dateAt(0), dateValueAtNoon(1, 2, 1998));
  EXPECT_FLOAT_EQ(s.openAt(0), 10.5f);
  EXPECT_FLOAT_EQ(s.closeAt(0), 10.75f);
  EXPECT_EQ(s.volumeAt(0), 12000);
  // A close of 0 is no value, nor is an open or a volume of 0; the divisor
  // of a one-security import is 1.
  EXPECT_EQ(s.closeAt(1), MISSING_VALUE_FLOAT);
  EXPECT_EQ(s.volumeAt(1), 12345);
  EXPECT_EQ(s.openAt(2), MISSING_VALUE_FLOAT);
  EXPECT_EQ(s.volumeAt(2), MISSING_VALUE);
  EXPECT_EQ(s.startDate().value, dateValueAtNoon(1, 2, 1998));
  EXPECT_EQ(s.endDate().value, dateValueAtNoon(1, 6, 1998));
  // This layout has no open interest column, so the flag stays 0.
  EXPECT_EQ(s.openInterestFlag, 0);
  // Three weekdays: Monday and Friday are added to what was seen.
  EXPECT_EQ(s.period & 0x44, 0x44);
}

// The comparison is exact, not EXPECT_FLOAT_EQ, because the reader must round to the very same
// float. The long and awkward numbers are there to expose a reader that rounds twice.
TEST_F(ImportTest, RealsReadAsFromCharsReadsThem) {
  // Short and long reals, a leading and a trailing point: each price is the
  // float from_chars makes of the same digits.
  const char* prices[][4] = {
      {"0.1", ".5", "10.", "1234.567"},
      {"12345.678", "0.0000001", "3.1415927", "9999.999"},
      {"16777.217", "0.3", "8388609.5", "00012.50"},
  };
  std::string text;
  for (int k = 0; k < 3; ++k) {
    std::string rest;
    for (const char* p : prices[k]) rest += std::string(p) + " ";
    // The dates rise with k, so no question about dates going backwards interrupts the import.
    text += line(wd(k), (rest + "1000").c_str());
  }
  CsvToSecFilter f(writeText("reals.txt", text).c_str());
  Security s;
  ASSERT_EQ(f.importFile(&s, 0), 1);
  ASSERT_EQ(s.recordCount, 3);
  for (int k = 0; k < 3; ++k) {
    const float got[4] = {s.openAt(k), s.highAt(k), s.lowAt(k), s.closeAt(k)};
    for (int c = 0; c < 4; ++c) {
      // A number that begins with its point gets a zero in front for the reference value, which
      // leaves its value unchanged.
      const std::string digits = prices[k][c][0] == '.' ? std::string("0") + prices[k][c] : prices[k][c];
      float want = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), want);
      EXPECT_EQ(got[c], want) << prices[k][c];
    }
  }
}

// The second line goes back from January 5th to the 2nd and raises one question. Yes drops that
// record and reads on; No ends the import with 0.
TEST_F(ImportTest, DatesGoingBackwardsAskWhetherToSkip) {
  const std::string path = writeText("back.txt", line("980105") + line("980102") + line("980106"));
  {
    // The answer the message box gives in place of a user.
    boxAnswer = IDYES;
    CsvToSecFilter f(path.c_str());
    Security s;
    EXPECT_EQ(f.importFile(&s, 0), 1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], msg(kIdsAskSkipRecord, 2, path));
    ASSERT_EQ(s.recordCount, 2);
    // Index 1 holds January 6th, the third line, so the record of the second line was left out.
    EXPECT_EQ(s.dateAt(1), dateValueAtNoon(1, 6, 1998));
    EXPECT_TRUE(f.errorText.view().empty());
  }
  questions.clear();
  {
    boxAnswer = IDNO;
    CsvToSecFilter f(path.c_str());
    Security s;
    EXPECT_EQ(f.importFile(&s, 0), 0);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(f.errorText.view(), msg(kIdsStoppedAtLine, 2));
    // The record read before the stop stays in the security, although the import reports failure.
    EXPECT_EQ(s.recordCount, 1);
  }
}

TEST_F(ImportTest, OneSecurityStopsAtItsFirstBadLine) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    int records;
  };
  const std::vector<Case> cases = {
      {"a word", line("980102") + "980105 10.5 abc 10 10.5 100\n" + line("980106"), 2, 1},
      {"an unquoted word header", "Date,Open,High,Low,Close,Volume\n" + line("980102"), 1, 0},
      {"too few columns", line("980102") + "\n" + line("980105", "10.5 11 10.25"), 2, 1},
      {"too many columns", line("980102") + line("980105", "10.5 11 10 10.5 100 7"), 2, 1},
      {"a number beyond 32 bits", line("980102") + line("980105", "10.5 11 10 10.5 99999999999"), 2, 1},
      {"a 10,000-digit price", line("980102") + line("980105", ("10.5 " + std::string(10000, '9') + " 10 10.5 1").c_str()),
       2, 1},
      {"a NUL byte in a number", line("980102") + "9801" + '\0' + "05 10.5 11 10 10.5 100\n", 2, 1},
      {"a last line cut short", line("980102") + "980105 10.5", 2, 1},
  };
  for (const auto& c : cases) {
    CsvToSecFilter f(writeText("bad.txt", c.text).c_str());
    Security s;
    EXPECT_EQ(f.importFile(&s, 0), 0) << c.name;
    // The text names the line that stopped the import, and the records before it are kept.
    EXPECT_EQ(f.errorText.view(), msg(kIdsStoppedAtLine, c.line)) << c.name;
    EXPECT_EQ(s.recordCount, c.records) << c.name;
  }
}

TEST_F(ImportTest, ALastLineWithoutItsLineEndIsRead) {
  // The unfinished last line has all its columns. The same line cut after its first price counts
  // as a bad line.
  CsvToSecFilter f(writeText("a.txt", line("980102") + "980105 10.5 11 10 10.5 100").c_str());
  Security s;
  EXPECT_EQ(f.importFile(&s, 0), 1);
  EXPECT_EQ(s.recordCount, 2);
}

TEST_F(ImportTest, AHeaderLineReadsAsAnEmptyLine) {
  CsvToSecFilter f(
      writeText("h.txt", "\"Date\",\"Open\",\"High\",\"Low\",\"Close\",\"Volume\",\"OpenInt\"\r\n"
                         "01/02/1998,10.5,11,10,10.5,1000,0\r\n\"1\"/\"5\"/\"98\",10.5,11,10,10.5,1000,7\r\n")
          .c_str());
  Security s;
  ASSERT_EQ(f.importFile(&s, 0), 1);
  ASSERT_EQ(s.recordCount, 2);
  EXPECT_EQ(s.dateAt(0), dateValueAtNoon(1, 2, 1998));
  // An open interest of 0 counts as no value, like a volume of 0.
  EXPECT_EQ(s.openIntAt(0), MISSING_VALUE);
  // Quotes are dropped after a header.
  EXPECT_EQ(s.dateAt(1), dateValueAtNoon(1, 5, 1998));
  EXPECT_EQ(s.openIntAt(1), 7);
  // One record with a real value, the 7, is enough to set the flag for the whole security.
  EXPECT_EQ(s.openInterestFlag, 1);
}

TEST_F(ImportTest, DatesFarAheadAreRefused) {
  // Five years ahead in a one-security import: asked; two years pass.
  {
    // 730 days lie within the limit of five years, 2190 days beyond it. The answer Yes skips the
    // second record, so one remains and the import still succeeds.
    CsvToSecFilter f(writeText("a.txt", line(daysAhead(2 * 365)) + line(daysAhead(6 * 365))).c_str());
    Security s;
    boxAnswer = IDYES;
    EXPECT_EQ(f.importFile(&s, 0), 1);
    EXPECT_EQ(s.recordCount, 1);
    EXPECT_EQ(questions.size(), 1u);
  }
  // One year ahead in a list import.
  makeList({"AAA"});
  // In this layout each line of a list import begins with the security's position in the list, so
  // the position is looked up and written as text.
  const std::string p = std::to_string(pos("AAA"));
  // 400 days would pass in a one-security import, but a list import allows only one year.
  const std::string far = daysAhead(400);
  CsvToSecFilter f(writeText("b.txt", p + " " + line(wd(3)) + p + " " + line(far)).c_str());
  // A refused date does not fail a list import. It is reported through the sink instead of a
  // question, and the other record is stored.
  EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 0), 1);
  EXPECT_EQ(f.updatedCount, 1);
  const auto all = texts();
  ASSERT_FALSE(all.empty());
  // Takes the YYYYMMDD text apart again: for 20250206 the parts are month 02 from offset 4, day 06
  // from offset 6 and year 2025 from offset 0.
  EXPECT_EQ(all[0], msg(kIdsRefusedDate, "AAA", Date(dateValueAtNoon(std::stoi(far.substr(4, 2)),
                                                                    std::stoi(far.substr(6, 2)),
                                                                    std::stoi(far.substr(0, 4))))
                                                     .formatDate(3, 3, 2, '/')));
  // Three stored records and weekday 3.
  EXPECT_EQ(stored("AAA")->recordCount, 4);
}

TEST_F(ImportTest, PositionsStoreEachSecurityWhenTheTextMovesOn) {
  makeList({"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"});
  // Positions count from 0, so six securities have 0 to 5. Position 9 lies outside the list: its
  // line stores nothing and, as the exact list of texts shows, brings no message either.
  const std::string t = "3 " + line(wd(3), "10.5 11 10 0 12345") + "3 " + line(wd(4)) + "5 " + line(wd(3)) + "9 " +
                        line(wd(3));
  CsvToSecFilter f(writeText("p.txt", t).c_str());
  ASSERT_EQ(f.importCsv(list.get(), &sink, 3, 0), 1);
  EXPECT_EQ(f.updatedCount, 2);
  EXPECT_EQ(f.aborted, 0);
  // The symbols are read back from the list, because its order need not be the order of the names
  // given to makeList.
  const std::string s3 = list->getSecSymbol(3), s5 = list->getSecSymbol(5);
  const std::vector<std::string> expected = {
      msg(kIdsPricesStored, s3, shortDay(3), shortDay(4)), msg(kIdsPricesStored, s5, shortDay(3), shortDay(3))};
  EXPECT_EQ(texts(), expected);
  auto a = stored(s3.c_str());
  // Three stored records and the two lines for position 3, which are saved together once the text
  // moves on to position 5.
  ASSERT_EQ(a->recordCount, 5);
  // The close 0 is no value; the volume scale code 3 divides by 100.
  EXPECT_EQ(a->closeAt(3), MISSING_VALUE_FLOAT);
  // 12345 / 100 gives 123, the fraction dropped; the default volume 12000 gives 120.
  EXPECT_EQ(a->volumeAt(3), 123);
  EXPECT_EQ(a->volumeAt(4), 120);
  EXPECT_EQ(stored(s5.c_str())->recordCount, 4);
  // The others are as they were.
  EXPECT_EQ(stored(list->getSecSymbol(0))->recordCount, 3);
}

TEST_F(ImportTest, SixBadLinesOfASecurity) {
  makeList({"AAA", "BBB", "CCC", "DDD", "EEE"});
  std::string t = "2 " + line(wd(3)) + "2 " + line(wd(4));
  for (int k = 5; k <= 10; ++k) t += "2 " + line(wd(k), "10.5 11 10 10.5 100 7");
  // The good line for weekday 11 comes after the error limit, so it must be skipped although
  // nothing is wrong with it. Position 4 then shows that the import recovers at the next security.
  t += "\n2 " + line(wd(11)) + "4 " + line(wd(3));
  CsvToSecFilter f(writeText("six.txt", t).c_str());
  ASSERT_EQ(f.importCsv(list.get(), &sink, 1, 0), 1);
  const std::string s2 = list->getSecSymbol(2), s4 = list->getSecSymbol(4);
  // The first four bad lines are reported one by one, the fifth brings the closing message in
  // place of its own, and the sixth is passed over in silence.
  const std::vector<std::string> format = {msg(kIdsPriceFormatError, s2, 3), msg(kIdsPriceFormatError, s2, 4),
                                           msg(kIdsPriceFormatError, s2, 5), msg(kIdsPriceFormatError, s2, 6),
                                           msg(kIdsTooManyPriceErrors, s2)};
  EXPECT_EQ(texts(1), format);
  // The security with too many errors still counts as updated, because its two good lines were
  // stored.
  EXPECT_EQ(f.updatedCount, 2);
  // The good lines before the fifth error are stored, the rest of that
  // security is skipped.
  auto a = stored(s2.c_str());
  ASSERT_EQ(a->recordCount, 5);
  EXPECT_EQ(a->dateAt(4), sectest::weekday(4));
  EXPECT_EQ(stored(s4.c_str())->recordCount, 4);
}

TEST_F(ImportTest, ListImportOfHostileInput) {
  makeList({"AAA", "BBB"});
  const std::string p = std::to_string(pos("BBB"));
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> lines;  // the lines of format errors
    int records;             // of BBB afterwards
  };
  const std::vector<Case> cases = {
      {"NUL bytes", p + " " + line(wd(3)) + std::string(3, '\0') + "\n" + p + " 2024" + '\0' + "0202 1 2 3 4 5\n", {2}, 4},
      {"a 10,000-digit number", p + " " + line(wd(3)) + p + " " + wd(4) + " " + std::string(10000, '7') + " 11 10 10.5 1\n",
       {2}, 4},
      {"a missing last line end", p + " " + line(wd(3)) + p + " " + wd(4) + " 10.5 11 10 10.5 1", {}, 5},
      {"a short last line", p + " " + line(wd(3)) + p + " " + wd(4) + " 10.5", {2}, 4},
  };
  for (const auto& c : cases) {
    sunk().clear();
    // Writes each security back to its three records before every case. Otherwise weekday 3 from
    // the previous case would still be stored and the record counts would depend on the order of
    // the cases. The substr turns the full path into one relative to dataDir.
    for (size_t k = 0; k < files.size(); ++k) ASSERT_EQ(saveDaily(files[k].substr(dataDir.size() + 1), 3, list->getSecSymbol(int32_t(k)), nullptr, "x"), 0);
    CsvToSecFilter f(writeText("hostile.txt", c.text).c_str());
    // Bad lines do not fail a list import; they are only reported.
    EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 0), 1) << c.name;
    std::vector<std::string> expected;
    for (int l : c.lines) expected.push_back(msg(kIdsPriceFormatError, "BBB", l));
    EXPECT_EQ(texts(1), expected) << c.name;
    EXPECT_EQ(stored("BBB")->recordCount, c.records) << c.name;
  }
  // No layout: an empty file, a folder in place of the file.
  const std::string folder = tmp.file("folder.txt");
  std::filesystem::create_directories(folder);
  // A folder that cannot be read as a text ends like an empty file: the result is 0 with the one
  // message about the missing layout, and the import does not count as aborted.
  for (const std::string& path : {writeText("zero.txt", ""), folder}) {
    sunk().clear();
    CsvToSecFilter f(path.c_str());
    EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 0), 0) << path;
    EXPECT_EQ(texts(), std::vector<std::string>{msg(kIdsNoLayout)}) << path;
    EXPECT_EQ(f.aborted, 0);
  }
}

TEST_F(ImportTest, SymbolsAndFundamentals) {
  makeList({"ABC", "BRK.A"});
  // Four lines: an ordinary value, -99.9 which stands for no value, a symbol containing a point,
  // and a symbol that the list does not have.
  const std::string t = "ABC EPS 980101 -1.25\nABC EPS 980401 -99.9\nBRK.A EPS 980101 2.5\nXYZ EPS 980101 1\n";
  CsvToSecFilter f(writeText("f.txt", t).c_str());
  ASSERT_EQ(f.importCsv(list.get(), &sink, 1, 1), 1);
  // One stored value each for ABC and BRK.A. Neither the -99.9 nor the unknown symbol is counted,
  // and the latter does not fail the import.
  EXPECT_EQ(f.historyCount, 2);
  auto abc = stored("ABC");
  float v = 0;
  DateValue d = 0;
  ASSERT_NE(abc->getFundamentalAt(0, "EPS", &v, &d), 0);
  EXPECT_FLOAT_EQ(v, -1.25f);
  EXPECT_EQ(d, dateValueAtNoon(1, 1, 1998));
  // -99.9 stores nothing: one dated value only.
  EXPECT_EQ(abc->fundamentalHistoryDateCount(), 1);
  auto brk = stored("BRK.A");
  ASSERT_NE(brk->getFundamentalAt(0, "EPS", &v, &d), 0);
  EXPECT_FLOAT_EQ(v, 2.5f);
  const auto outcome = texts(4);
  // Searched for instead of compared as a whole, since other messages of the same kind may stand
  // beside it.
  EXPECT_NE(std::find(outcome.begin(), outcome.end(), msg(kIdsSymbolNotInList, "XYZ")), outcome.end());
}

TEST_F(ImportTest, CurrentValuesBySymbolPrefix) {
  makeList({"ABC"});
  // The prefix on the name sends the value to the current figures instead of the dated history. It
  // is dropped on the way: the value is read back as plain EPS, and its date becomes the date of
  // the fundamentals.
  CsvToSecFilter f(writeText("f.txt", "ABC _SS_EPS 980102 1.5\n").c_str());
  ASSERT_EQ(f.importCsv(list.get(), &sink, 1, 1), 1);
  EXPECT_EQ(f.currentCount, 1);
  auto abc = stored("ABC");
  float v = 0;
  DateValue d = 0;
  ASSERT_NE(abc->getFundamental("EPS", &v, &d), 0);
  EXPECT_FLOAT_EQ(v, 1.5f);
  EXPECT_EQ(abc->fundamentalsDate(), dateValueAtNoon(1, 2, 1998));
}

TEST_F(ImportTest, WithoutPositionOrSymbolAListImportStoresNothing) {
  makeList({"AAA"});
  const std::string before = sectest::fileBytes(files[0]);
  // These lines fit the layout of date, prices and volume, which has no column that says which
  // security they belong to.
  CsvToSecFilter f(writeText("a.txt", line(wd(3)) + line(wd(4))).c_str());
  // The result is 1 although nothing was stored, so a caller has to look at updatedCount to learn
  // whether anything changed.
  EXPECT_EQ(f.importCsv(list.get(), &sink, 1, 0), 1);
  EXPECT_EQ(f.updatedCount, 0);
  EXPECT_TRUE(sunk().empty());
  // Compares the file byte for byte, which would also show a rewrite that changed something other
  // than the prices.
  EXPECT_EQ(sectest::fileBytes(files[0]), before);
  // A null list reads nothing.
  EXPECT_EQ(f.importCsv(nullptr, &sink, 1, 0), 0);
}

namespace {
// A sink receives only a text and a kind, so the flag has to be reached through a global. It is
// null except during the cancel test.
int16_t* g_cancel = nullptr;
// Presses Cancel at the first format message.
int16_t cancellingSink(const char* text, int16_t kind) {
  // The message is recorded first, so the test can still examine what arrived before the cancel.
  sink(text, kind);
  if (kind == 1 && g_cancel) *g_cancel = 1;
  return 0;
}
}  // namespace

TEST_F(ImportTest, ACancelStoresTheSecurityBeingRead) {
  makeList({"AAA", "BBB"});
  const std::string a = std::to_string(pos("AAA")), b = std::to_string(pos("BBB"));
  int16_t cancel = 0;
  g_cancel = &cancel;
  // The second line has one column too many, and its format message sets the flag. The third line,
  // though good, and the line for BBB are then never read.
  CsvToSecFilter f(writeText("c.txt", a + " " + line(wd(3)) + a + " " + line(wd(4), "1 2 3 4 5 6") + a + " " +
                                          line(wd(5)) + b + " " + line(wd(3)))
                       .c_str());
  f.cancelFlag = &cancel;
  EXPECT_EQ(f.importCsv(list.get(), &cancellingSink, 1, 0), 1);
  // Cleared because it points to a local variable of this test.
  g_cancel = nullptr;
  EXPECT_EQ(f.updatedCount, 1);
  // The span runs from weekday 3 to weekday 3: only the record before the cancel was stored.
  EXPECT_EQ(texts(4), std::vector<std::string>{msg(kIdsPricesStored, "AAA", shortDay(3), shortDay(3))});
  EXPECT_EQ(stored("AAA")->recordCount, 4);
  EXPECT_EQ(stored("BBB")->recordCount, 3);
  // A flag already set reads nothing.
  Security s;
  CsvToSecFilter g(writeText("d.txt", line("980102")).c_str());
  g.cancelFlag = &cancel;
  // A cancel is no failure, so the result is 1 even with no record read.
  EXPECT_EQ(g.importFile(&s, 0), 1);
  EXPECT_EQ(s.recordCount, 0);
}
