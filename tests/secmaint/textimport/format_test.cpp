// Layout detection and date numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calendar/datetext.h"
#include "calendar/datevalue.h"
#include "platform/vcl/vtokens.h"
#include "textimport_env.h"

using namespace importtest;
using namespace textimport;

namespace {

// What detection finds: the predefined layout's number, 0 for a header's
// layout (its columns in `columns`), -1 for none.
struct Detected {
  int number = -1;
  std::vector<std::pair<int, int>> columns;
};

// Runs detection alone, without a file or a record loop. Returns -1 with no columns when no layout
// is found.
Detected detect(const std::string& text, bool fundamentals = false, ImportMessageSink s = nullptr) {
  CsvToSecFilter filter;
  filter.fundamentalsMode = fundamentals ? 1 : 0;
  filter.messageSink = s;
  VTagStream stream;
  stream.scan(std::string_view(text));
  // Set before detection, as the position at which the scanned text begins.
  filter.startPosition = stream.fromAt();
  const Column* layout = filter.detectLayout(stream);
  Detected d;
  if (!layout) return d;
  d.number = layoutNumber(layout);
  // A layout is an array closed by FieldEnd. Its columns are copied out because a header's layout
  // belongs to the filter, which is gone when this function returns.
  for (const Column* c = layout; c->field != FieldEnd; ++c) d.columns.push_back({c->field, c->kind});
  return d;
}

using Cols = std::vector<std::pair<int, int>>;

struct LayoutCase {
  const char* name;
  std::string text;
  int number;
};

// Repeats a line n times, to reach or pass the limit on the lines that detection tries.
std::string lines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Six columns, with a decimal point in each price: this is layout 5. The points matter, because a
// price written as a whole number does not match a price column.
const std::string kGood = "980102 10.50 11.00 10.25 10.75 12000\n";

}  // namespace

TEST(Detection, PredefinedLayoutsByTheFirstDecidingLine) {
  // The last cases fix the limit at 51 lines. After 50 lines of "1 2" the good line is the 51st
  // and still decides; after 51 it is the 52nd and is never looked at.
  const std::vector<LayoutCase> cases = {
      {"date ohlc volume", kGood, 5},
      {"an integer price matches nothing, the next line decides", "980102,10.5,11,10.25,10.75,12000\n" + kGood, 5},
      {"one integer price only", "980102,10.5,11,10.25,10.75,12000\n", -1},
      {"position, date, hlc, volume", "3 980102 11.0 10.0 10.5 1000\n", 2},
      {"position, date, ohlc, volume, open interest", "3 980102 10.5 11.0 10.0 10.5 1000 7\n", 4},
      {"position, date, ohlc, volume", "3 980102 10.5 11.0 10.0 10.5 1000\n", 6},
      {"date hlc volume", "980102 11.0 10.0 10.5 1000\n", 1},
      {"date ohlc volume oi", "980102 10.5 11.0 10.0 10.5 1000 7\n", 3},
      {"date hlc volume oi", "980102 11.0 10.0 10.5 1000 7\n", 7},
      {"empty lines first", "\n\n\r\n" + kGood, 5},
      {"quoted data fields", lines("\"980102\",\"10.50\",\"11.00\",\"10.25\",\"10.75\",\"12000\"\n", 3), -1},
      {"a byte-order mark", "\xEF\xBB\xBF" + kGood, 5},
      {"an unknown header name", "\"Date\",\"Time\",\"Open\",\"High\",\"Low\",\"Close\"\r\n" + kGood, 5},
      {"a last line without its line end", "980102 10.50 11.00 10.25 10.75 12000", 5},
      {"only empty lines", "\n\n\n\r\n", -1},
      {"an empty text", "", -1},
      {"51 lines without a match", lines("1 2\n", 51) + kGood, -1},
      {"the 51st line matches", lines("1 2\n", 50) + kGood, 5},
      {"ten columns never match", "980102 10.5 11.0 10.0 10.5 1000 7 8 9 10\n", -1},
  };
  // EXPECT with the case's name lets the remaining cases run after a failure.
  for (const auto& c : cases) EXPECT_EQ(detect(c.text).number, c.number) << c.name;
}

TEST(Detection, FundamentalLayouts) {
  // The plain form is name, date, value. A position in front gives layout 9, a symbol in front
  // layout 10. The symbol may contain a point, and the value may have a sign or begin or end with
  // its point.
  EXPECT_EQ(detect("EPS 980101 1.25\n", true).number, 8);
  EXPECT_EQ(detect("3 EPS 980101 1.25\n", true).number, 9);
  EXPECT_EQ(detect("BRK.A EPS 980101 -1.25\n", true).number, 10);
  EXPECT_EQ(detect("ABC EPS 980101 .5\n", true).number, 10);
  EXPECT_EQ(detect("ABC EPS 980101 5.\n", true).number, 10);
  // A price line is no fundamentals layout.
  EXPECT_EQ(detect(kGood, true).number, -1);
}

TEST(Detection, HeaderForms) {
  // Seven names make nine columns, because a named date is read as month, day and year, the three
  // numbers between the slashes. The second number of each pair is the column's kind: 2 for the
  // prices, 1 for whole numbers such as the volume.
  const Cols named = {{FieldMonth, 1}, {FieldDay, 1}, {FieldYear, 1}, {FieldOpen, 2}, {FieldHigh, 2},
                      {FieldLow, 2},   {FieldClose, 2}, {FieldVolume, 1}, {FieldOpenInterest, 1}};
  // With a letter header D stays one column, a date written as a single number like 980102.
  const Cols letters = {{FieldDate, 1}, {FieldOpen, 2}, {FieldHigh, 2}, {FieldLow, 2}, {FieldClose, 2}, {FieldVolume, 1}};
  struct Case {
    const char* name;
    std::string text;
    Cols columns;
  };
  const std::vector<Case> cases = {
      {"named", "\"Date\",\"Open\",\"High\",\"Low\",\"Close\",\"Volume\",\"OpenInt\"\r\n01/02/1998,10.5,11,10,10.5,1000,0\r\n",
       named},
      {"named, short names, any case", "\"d\",\"o\",\"H\",\"l\",\"c\",\"v\",\"OI\"\n1/2/98 10.5 11 10 10.5 1000 0\n", named},
      {"named after a byte-order mark", "\xEF\xBB\xBF\"Date\",\"Open\",\"High\",\"Low\",\"Close\",\"Volume\",\"I\"\n", named},
      {"letters quoted", "\"DOHLCV\"\n980102 10.5 11 10 10.5 1000\n", letters},
      {"letters standing alone", "D,O,H,L,C,V\n980102 10.5 11 10 10.5 1000\n", letters},
      {"letters in lower case", "d o h l c v\n", letters},
  };
  for (const auto& c : cases) {
    // Some of these texts have no data line at all, so the header alone must settle the layout.
    // Number 0 tells it apart from the predefined ones.
    const Detected d = detect(c.text);
    EXPECT_EQ(d.number, 0) << c.name;
    EXPECT_EQ(d.columns, c.columns) << c.name;
  }
}

TEST(Detection, HeadersThatFail) {
  // A seventh name after the date, a letter that names no column, a tenth
  // letter: no header; nothing decides after them.
  EXPECT_EQ(detect("\"Date\",\"O\",\"H\",\"L\",\"C\",\"V\",\"I\",\"OI\"\n").number, -1);
  // X names no column, and one such letter spoils the whole header.
  EXPECT_EQ(detect("\"DOHLCX\"\n").number, -1);
  // Ten letters, one more than a letter header may hold.
  EXPECT_EQ(detect("\"DOHLCVIDOH\"\n").number, -1);
  // Words are no letter header, even where their letters are header letters.
  EXPECT_EQ(detect("Date,Open,High,Low,Close,Volume\n").number, -1);
  // Detection passes the word line by and takes the layout from the next line. The record loop is
  // stricter: a one-security import stops at this same line as its first bad one.
  EXPECT_EQ(detect("Date,Open,High,Low,Close,Volume\n" + kGood).number, 5);
  EXPECT_EQ(detect("DO HL\n").number, -1);
}

TEST_F(ImportTest, NoLayoutGoesToTheSinkOnly) {
  // 60 lines are more than detection tries, so it gives up with exactly one message.
  detect(lines("1 2\n", 60), false, &sink);
  ASSERT_EQ(sunk().size(), 1u);
  EXPECT_EQ(sunk()[0].text, msg(kIdsNoLayout));
  EXPECT_EQ(sunk()[0].kind, 1);
  sunk().clear();
  // No sink is set on this filter, so the return value 0 is the only sign of the missing layout;
  // errorText stays empty as well.
  CsvToSecFilter quiet(writeText("empty.txt", "\n\n").c_str());
  Security s;
  EXPECT_EQ(quiet.importFile(&s, 0), 0);
  EXPECT_TRUE(sunk().empty());
  EXPECT_TRUE(quiet.errorText.view().empty());
}

TEST(Dates, NumbersOfSixAndEightDigits) {
  struct Case {
    const char* text;
    DateValue expected;
  };
  // Two-digit years turn over between 09 and 10: 091231 lies in 2009, but 100101 in 1910. Five,
  // seven or nine digits give 0. For a year like 0005 or a day like February 31st the expected
  // value is whatever the calendar's own function returns.
  const std::vector<Case> cases = {
      {"980102", dateValueAtNoon(1, 2, 1998)},   {"050104", dateValueAtNoon(1, 4, 2005)},
      {"19050301", dateValueAtNoon(3, 1, 1905)}, {"100101", dateValueAtNoon(1, 1, 1910)},
      {"091231", dateValueAtNoon(12, 31, 2009)}, {"20240201", dateValueAtNoon(2, 1, 2024)},
      {"50104", 0},                              {"1234567", 0},
      {"123456789", 0},                          {"00050104", dateValueFromYmdText("00050104")},
      {"980231", dateValueFromYmdText("980231")}, {"18991231", dateValueFromYmdText("18991231")},
  };
  for (const auto& c : cases) EXPECT_EQ(dateOfNumberText(c.text, std::strlen(c.text)), c.expected) << c.text;
}

TEST(Dates, EveryEightDigitNumberAsTheCalendarComputesIt) {
  // Every month and day number of the years around the date range's ends,
  // in order and then one day of each month in turn.
  char text[16];
  // Counts the first pass only, as a guard against a loop that runs empty: 8 years of 100 months
  // and 100 days make 80,000.
  int checked = 0;
  for (int year : {1899, 1900, 1901, 1998, 2024, 2035, 2036, 2037}) {
    for (int month = 0; month <= 99; ++month)
      for (int day = 0; day <= 99; ++day) {
        std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
        // ASSERT stops at the first difference; EXPECT could report up to 160,000 of them.
        ASSERT_EQ(dateOfNumberText(text, 8), dateValueFromYmdText(text)) << text;
        ++checked;
      }
    // With the day outside, the month changes from one call to the next. A result that leaned on
    // the month of the previous call would show here, though it might pass in the first order.
    for (int day = 0; day <= 99; ++day)
      for (int month = 0; month <= 99; ++month) {
        std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
        ASSERT_EQ(dateOfNumberText(text, 8), dateValueFromYmdText(text)) << text;
      }
  }
  EXPECT_EQ(checked, 8 * 100 * 100);
}

TEST(Detection, EachObjectKeepsItsOwnHeaderLayout) {
  CsvToSecFilter first, second;
  VTagStream a, b;
  a.scan(std::string_view("\"DOHLCV\"\n"));
  b.scan(std::string_view("\"Date\",\"Close\"\n"));
  // The pointer leads into the layout that the first filter holds, so it is good only while that
  // filter lives.
  const Column* mine = first.detectLayout(a);
  ASSERT_NE(mine, nullptr);
  // Another import that detects its header meanwhile does not touch it.
  ASSERT_NE(second.detectLayout(b), nullptr);
  // If both filters shared one layout, the second header would have put the month here, as its
  // named date splits into three columns. Six letters fill the entries 0 to 5, so the end mark
  // stands at 6.
  EXPECT_EQ(mine[0].field, FieldDate);
  EXPECT_EQ(mine[5].field, FieldVolume);
  EXPECT_EQ(mine[6].field, FieldEnd);
}
