// Dates and times in archives: round trips by class name and every older form.
#include <gtest/gtest.h>

#include <memory>

#include "calendar/date.h"
#include "calendar/timeofday.h"
#include "calendar_util.h"
#include "platform/vcl/varchiver.h"

using caltest::utc;

namespace {
// An archive holding what `write` puts into it, opened for reading.
template <class F>
std::unique_ptr<VArchiver> archiveOf(F write) {
  VArchiver out;
  // EXPECT is used because ASSERT returns without a value, which a function returning a pointer
  // does not allow.
  EXPECT_TRUE(out.openMemoryWrite());
  write(out);
  std::vector<uint8_t> bytes = out.takeBytes();
  auto in = std::make_unique<VArchiver>();
  EXPECT_TRUE(in->openMemoryRead(std::move(bytes)));
  return in;
}
}  // namespace

TEST(DateArchive, RoundTripsByClassName) {
  Date d(utc(1999, 3, 15, 9, 30, 0));
  auto in = archiveOf([&](VArchiver& a) { a.putObject(&d); });
  VObject* obj = in->getObject();
  ASSERT_NE(obj, nullptr) << in->errorMessage();
  // The class is checked first, since the cast below does no checking of its own.
  ASSERT_TRUE(obj->isa(DateCls));
  EXPECT_STREQ(obj->className(), "Date");
  auto* back = static_cast<Date*>(obj);
  EXPECT_EQ(back->value, d.value);
  EXPECT_EQ(back->valid, 1);
  obj->free();
}

// An untagged number is told apart by its value: 2415021 is taken as a day number, 3000000 as
// seconds from 1950, and -1 is kept bit for bit. Seconds from 1950 are moved by 1577836800, which
// is 18262 days, so 3000000 becomes 1580836800.
TEST(DateArchive, ReadsEveryOlderForm) {
  struct Case {
    const char* what;
    void (*write)(VArchiver&);
    int16_t valid;
    DateValue value;
  } cases[] = {
      {"version 2", [](VArchiver& a) { a << Date::ARCHIVE_TAG << char{2} << uint32_t{3043200}; }, 1, 3043200},
      {"version 1 (from 1950)", [](VArchiver& a) { a << Date::ARCHIVE_TAG << char{1} << uint32_t{3000000}; }, 1,
       1580836800},
      {"untagged seconds", [](VArchiver& a) { a << uint32_t{3000000}; }, 1, 1580836800},
      {"untagged day number", [](VArchiver& a) { a << uint32_t{2415021}; }, 1, 3043200},
      {"untagged marker", [](VArchiver& a) { a << int32_t{-1}; }, 1, 0xFFFFFFFFu},
      {"unknown version", [](VArchiver& a) { a << Date::ARCHIVE_TAG << char{7} << uint32_t{3043200}; }, 0, 0},
      {"cut after the tag", [](VArchiver& a) { a << Date::ARCHIVE_TAG << char{2}; }, 0, 0},
  };
  for (const auto& c : cases) {
    auto in = archiveOf(c.write);
    // Starts as a valid date, so the last two cases show that a failed read clears both value and
    // flag instead of leaving the old date.
    Date d(utc(2001, 1, 1));
    d.getFrom(*in);
    EXPECT_EQ(d.valid, c.valid) << c.what;
    EXPECT_EQ(d.value, c.value) << c.what;
  }
}

TEST(TimeArchive, RoundTripsAndIgnoresForeignRecords) {
  Time t(9, 30, 15);
  // Differs from the 2 a new Time has, so finding 3 afterwards proves the precision was archived.
  t.setPrecision(3);
  auto in = archiveOf([&](VArchiver& a) { a.putObject(&t); });
  VObject* obj = in->getObject();
  ASSERT_NE(obj, nullptr) << in->errorMessage();
  ASSERT_TRUE(obj->isa(TimeCls));
  auto* back = static_cast<Time*>(obj);
  EXPECT_EQ(back->hour(), 9);
  EXPECT_EQ(back->minute(), 30);
  EXPECT_EQ(back->second(), 15);
  EXPECT_EQ(back->precision(), 3);
  // The object made by getObject belongs to the caller and is released here.
  obj->free();

  // The record's seven items in order.
  auto raw = archiveOf([&](VArchiver& a) { t.putTo(a); });
  int32_t items[7];
  for (int32_t& v : items) *raw >> v;
  // The items are read as signed numbers, so the tag is cast back before comparing.
  EXPECT_EQ(static_cast<uint32_t>(items[0]), Time::ARCHIVE_TAG);
  EXPECT_EQ(items[1], 1);
  EXPECT_EQ(items[2], 0);
  EXPECT_EQ(items[3], 9);
  EXPECT_EQ(items[6], 3);

  // A first item that is not the tag leaves the Time as it was.
  auto foreign = archiveOf([](VArchiver& a) { a << int32_t{12345} << int32_t{1} << int32_t{0} << int32_t{5}; });
  Time kept(14, 15, 16);
  // Unlike a Date, which is cleared by an unknown version, a Time keeps its old value when the tag
  // is missing.
  kept.getFrom(*foreign);
  EXPECT_EQ(kept.hour(), 14);
  EXPECT_EQ(kept.minute(), 15);
  EXPECT_EQ(kept.second(), 16);
  EXPECT_EQ(kept.precision(), 2);
}
