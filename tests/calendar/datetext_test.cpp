// Date texts: the parser, setters from text and streams, names, compact forms
// and formatting.
#include <gtest/gtest.h>

#include <string>

#include "calendar/date.h"
#include "calendar/datemodule.h"
#include "calendar/datetext.h"
#include "calendar_util.h"
#include "platform/vcl/vstream.h"

using caltest::utc;
using caltest::utcText;

namespace {
// A marker that the parser test recognises by its address, not by its letters, so table rows must
// use this constant and not a literal with the same text.
constexpr const char* kUntouched = "untouched";
// The error text before a call, to tell "no message" from a message.
void presetError() { setDateError(DATE_TEXT_INVALID_DAY); }
}  // namespace

// With numbers alone the month comes first, so "9 3 1999" is 3 September; a month name may stand
// before or after the day. Two-digit years up to 35 fall in the 2000s and those from 36 in the
// 1900s.
TEST(DateText, Parser) {
  struct Case {
    const char* text;
    DateValue expected;
    const char* error;  // kUntouched: the error text stays as it was
  } cases[] = {
      {"Sept 3 1999", utc(1999, 9, 3), kUntouched},
      {"3 Sept 1999", utc(1999, 9, 3), kUntouched},
      {"9 3 1999", utc(1999, 9, 3), kUntouched},
      {"3/15/1999", utc(1999, 3, 15), kUntouched},
      {"15 March 99", utc(1999, 3, 15), kUntouched},
      {"March 15, 1999", utc(1999, 3, 15), kUntouched},
      {"mar-15-1999", utc(1999, 3, 15), kUntouched},
      {"15-Mar-1999", utc(1999, 3, 15), kUntouched},
      {"  *15-Mar-1999 and the rest", utc(1999, 3, 15), kUntouched},
      {"2/29/2000", utc(2000, 2, 29), kUntouched},
      {"3/15/26", utc(2026, 3, 15), kUntouched},  // two digits: the window of the valid range
      {"3/15/36", utc(1936, 3, 15), kUntouched},
      {"3/15/05", utc(2005, 3, 15), kUntouched},
      {"13 3 1999", 0, "Invalid Month"},
      {"March 1999", 0, "Date incomplete."},
      {"Ma 3 1999", 0, "Invalid Month Name"},
      {"2/30/2000", 0, "Invalid Month/Day"},
      {"2/29/1900", 0, "Invalid Month/Day"},
      {"3/15/1899", 0, "Invalid Year"},
      {"3/15/2036", 0, "Invalid Year"},
      {"Septembers 3 1999", 0, "Invalid Month Name"},
      {"Septemberx 3 1999", 0, "Invalid Month Name"},  // ten letters read, the eleventh left
      {"3 March", 0, "Date incomplete."},
      {"3", 0, "Date incomplete."},
      {"March", 0, "Date incomplete."},
      {"", 0, "Invalid Day"},
      {"--/ ", 0, "Invalid Day"},
      {"0 3 1999", 0, "Invalid Day"},    // month 0 fails silently
      {"3 March x", 0, "Invalid Day"},   // no year digits: no message
      {"99999999999999999999 3 1999", 0, "Invalid Month"},
  };
  for (const auto& c : cases) {
    // The error text survives from call to call, so without this a row could pass on the message
    // of the row before it.
    presetError();
    EXPECT_EQ(parseDateText(c.text), c.expected) << c.text;
    // Rows that expect a silent failure name "Invalid Day", the preset text, as their result.
    const std::string want = c.error == kUntouched ? "Invalid Day" : c.error;
    if (c.expected == 0) {
      EXPECT_EQ(dateErrorText(), want) << c.text;
    }
  }
  // Null gives 0 just as an empty text does.
  EXPECT_EQ(parseDateText(nullptr), 0u);
}

TEST(DateText, SettersFromTextAndStream) {
  Date d;
  // A sequence other than 0 is set first so that the reset by setFromText() can be seen.
  d.sequence = 4;
  EXPECT_TRUE(d.setFromText("15-Mar-1999"));
  EXPECT_EQ(d.value, utc(1999, 3, 15));
  EXPECT_EQ(d.zone, ZONE_NONE);
  EXPECT_EQ(d.sequence, 0);
  EXPECT_EQ(d.valid, 1);
  // The parser reports failure as 0, but the setter stores DATE_INVALID and clears valid, so a
  // failed Date cannot be taken for an unset one.
  EXPECT_FALSE(d.setFromText("2/30/2000"));
  EXPECT_EQ(d.valid, 0);
  EXPECT_EQ(d.value, DATE_INVALID);

  // A stream keeps what follows the year.
  VStream s("3/15/1999 rest");
  // The second argument becomes the sequence; the date itself is read from the stream.
  Date fromStream(s, 2);
  EXPECT_EQ(fromStream.value, utc(1999, 3, 15));
  EXPECT_EQ(fromStream.sequence, 2);
  // The blank right after the year must still be there, so a caller can go on reading from that
  // point.
  EXPECT_EQ(s.getch(), ' ');
  EXPECT_EQ(s.getch(), 'r');
  EXPECT_TRUE(d.setFromString(VString("Sept 3 1999")));
  EXPECT_EQ(d.value, utc(1999, 9, 3));
}

TEST(DateText, DateAndTimeTexts) {
  // Eastern time is five hours behind UTC in March 1999 and four in July, so 09:30 becomes 14:30
  // in this line and 13:30 in the next. Dots serve as time separators as well as colons.
  EXPECT_EQ(utcText(parseDateTimeText("3/15/1999", "09:30:15", ZONE_EASTERN)), "1999-03-15 14:30:15");
  EXPECT_EQ(utcText(parseDateTimeText("7/15/1999", "9.30.00", ZONE_EASTERN)), "1999-07-15 13:30:00");
  presetError();
  EXPECT_EQ(parseDateTimeText("3/15/1999", "", ZONE_NONE), 0u);
  EXPECT_STREQ(dateErrorText(), "Invalid Day");
  // The seconds are required: hours and minutes alone are reported as an incomplete date.
  EXPECT_EQ(parseDateTimeText("3/15/1999", "09:30", ZONE_NONE), 0u);
  EXPECT_STREQ(dateErrorText(), "Date incomplete.");
  EXPECT_EQ(parseDateTimeText("3/15/1999", "09", ZONE_NONE), 0u);
  EXPECT_EQ(parseDateTimeText("2/30/1999", "09:30:00", ZONE_NONE), 0u);
}

// A name matches without regard to case from three letters up to its full length. "Ju" is too
// short and "SEPTEMBERS" is longer than the name, so both give 0.
TEST(DateText, Names) {
  struct Case {
    const char* text;
    int month;
  } months[] = {{"SEP", 9},  {"Sept", 9}, {"september", 9}, {"SEPTEMBERS", 0}, {"Ju", 0},
                {"Jun", 6},  {"jul", 7},  {"Mar", 3},       {"May", 5},        {"Ma", 0}, {"", 0}};
  for (const auto& c : months) EXPECT_EQ(monthNumberFromName(c.text), c.month) << c.text;
  // Checked once after the loop: this is the text left behind by the failing rows.
  EXPECT_STREQ(dateErrorText(), "Invalid Month Name");
  EXPECT_EQ(monthNumberFromName(nullptr), 0);
  // Days count from Monday as 1 to Sunday as 7.
  struct DayCase {
    const char* text;
    int day;
  } days[] = {{"Mon", 1}, {"tues", 2}, {"THURSDAY", 4}, {"sun", 7}, {"Fr", 0}, {"Sundays", 0}};
  for (const auto& c : days) EXPECT_EQ(dayNumberFromName(c.text), c.day) << c.text;
  EXPECT_STREQ(dateErrorText(), "Invalid Day Name");

  EXPECT_STREQ(monthName(1), "January");
  EXPECT_STREQ(monthName(12), "December");
  presetError();
  // Month 0 gives null and the text is still "Invalid Day" afterwards, whereas 13 sets "Invalid
  // Month".
  EXPECT_EQ(monthName(0), nullptr);
  EXPECT_STREQ(dateErrorText(), "Invalid Day");
  EXPECT_EQ(monthName(13), nullptr);
  EXPECT_STREQ(dateErrorText(), "Invalid Month");
  EXPECT_STREQ(dayName(7), "Sunday");
  // The text was "Invalid Month" until here, so the check below proves that dayName() set its own
  // message.
  EXPECT_EQ(dayName(8), nullptr);
  EXPECT_STREQ(dateErrorText(), "Invalid Day");
  EXPECT_STREQ(Date(utc(1999, 9, 3)).monthName(), "September");
}

// Six digits are yymmdd and eight are yyyymmdd; other lengths and non-digits give 0. The year rule
// differs from typed dates: 10 means 1910 here, where normalizeYear() gives 2010.
TEST(DateText, CompactNumericForms) {
  struct Case {
    const char* text;
    DateValue expected;
  } cases[] = {
      {"990315", utc(1999, 3, 15)},    {"20000315", utc(2000, 3, 15)}, {"050315", utc(2005, 3, 15)},
      {"100315", utc(1910, 3, 15)},  // files keep their own rule
      {"9903151", 0},                  {"99031", 0},                   {"99a315", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dateValueFromYmdText(c.text), c.expected) << c.text;
  // The short form is used when the year rule of the files reads it back correctly. 2010 needs
  // 20100315, because 100315 would come back as 1910. The year 2005 gives 50315, since a number
  // has no leading zero. A Julian day is accepted in place of a seconds value.
  struct NumberCase {
    DateValue value;
    uint32_t expected;
  } numbers[] = {{utc(1999, 3, 15), 990315},     {utc(2010, 3, 15), 20100315}, {utc(1909, 3, 15), 19090315},
                 {utc(2005, 3, 15), 50315},      {utc(1910, 1, 1), 100101},    {static_cast<DateValue>(julianDay(3, 15, 1999)), 990315}};
  for (const auto& c : numbers) EXPECT_EQ(dateValueToYmdNumber(c.value, ZONE_NONE), c.expected) << c.value;
  // 02:00 UTC on 16 March is 21:00 on the 15th in Eastern time, so the zone decides the day.
  EXPECT_EQ(dateValueToYmdNumber(utc(1999, 3, 16, 2, 0, 0), ZONE_EASTERN), 990315u);
}

TEST(DateText, Formatting) {
  const Date d(utc(1998, 1, 5, 12, 0, 0));
  // The codes choose a style for each part. For the month, 0 is the full name in the fixed
  // "January 05, 1998" layout, 1 the short name placed after the day, 2 two digits and 3 no
  // leading zero. Year 2 is four digits and 3 is two. A separator of 0 joins the parts directly.
  struct Case {
    int month, day, year;
    char sep;
    const char* expected;
  } forms[] = {
      {0, 2, 2, 0, "January 05, 1998"}, {1, 2, 2, '-', "05-Jan-1998"}, {3, 3, 3, '/', "1/5/98"},
      {2, 2, 2, '/', "01/05/1998"},     {2, 2, 3, 0, "010598"},          {1, 3, 2, ' ', "5 Jan 1998"},
      {2, 2, 2, '%', "01%05%1998"},
  };
  for (const auto& c : forms) EXPECT_STREQ(d.formatDate(c.month, c.day, c.year, c.sep), c.expected) << c.expected;

  // 16:05:09 UTC is 12:05:09 in Eastern summer time, which the patterns with ZONE_EASTERN expect.
  // %j gives 196: 181 days up to the end of June plus 15.
  const Date t(utc(1998, 7, 15, 16, 5, 9));
  struct FormatCase {
    const char* pattern;
    TimeZoneCode zone;
    const char* expected;
  } patterns[] = {
      {"%c", ZONE_NONE, "07/15/98 16:05:09"},
      {"%x %X", ZONE_EASTERN, "07/15/98 12:05:09"},
      {"%A %a %B %b", ZONE_NONE, "Wednesday Wed July Jul"},
      {"%j %U %W %w", ZONE_NONE, "196 28 28 3"},
      {"%I:%M %p", ZONE_NONE, "04:05 PM"},
      {"%x %#I:%M %p", ZONE_EASTERN, "07/15/98 12:05 PM"},
      {"%#x", ZONE_NONE, "Wednesday, July 15, 1998"},
      {"%#c", ZONE_NONE, "Wednesday, July 15, 1998, 16:05:09"},
      {"%H%%%M", ZONE_NONE, "16%05"},
      {"%Q%", ZONE_NONE, "%Q%"},
      {"", ZONE_NONE, ""},
  };
  for (const auto& c : patterns) EXPECT_STREQ(t.format(c.pattern, c.zone), c.expected) << c.pattern;
  // 127 characters are the longest result. One more gives an empty text, not a shortened one.
  const std::string fits(127, 'x'), tooLong(128, 'x');
  EXPECT_EQ(std::string(t.format(fits.c_str())), fits);
  EXPECT_STREQ(t.format(tooLong.c_str()), "");
  EXPECT_STREQ(t.format(nullptr), "");
}
