// Time zones: local fields to UTC and back in every zone, and the machine zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "calendar/date.h"
#include "calendar/timezones.h"
#include "calendar_util.h"

using caltest::localText;
using caltest::utc;
using caltest::utcText;

TEST(Zones, LocalFieldsToUtc) {
  struct Case {
    int zone, y, mo, d, h, mi, s;
    const char* utc;
  } cases[] = {
      {18, 1998, 4, 5, 1, 59, 59, "1998-04-05 06:59:59"},  // last second of standard time
      {18, 1998, 4, 5, 3, 0, 0, "1998-04-05 07:00:00"},    // first of daylight time
      {18, 1998, 1, 15, 12, 0, 0, "1998-01-15 17:00:00"},
      {18, 1998, 7, 15, 12, 0, 0, "1998-07-15 16:00:00"},
      {18, 1998, 10, 25, 1, 0, 0, "1998-10-25 05:00:00"},  // the repeated hour reads as daylight
      {18, 1998, 10, 25, 2, 0, 0, "1998-10-25 07:00:00"},
      {77, 1998, 7, 15, 12, 0, 0, "1998-07-15 16:00:00"},  // unknown codes are zone 18
      {200, 1998, 1, 15, 12, 0, 0, "1998-01-15 17:00:00"},
      {23, 1998, 7, 15, 12, 0, 0, "1998-07-15 12:00:00"},
      {23, 1998, 4, 5, 2, 30, 0, "1998-04-05 02:30:00"},
      // The historical rules of the table.
      {18, 1975, 2, 23, 1, 59, 59, "1975-02-23 06:59:59"},
      {18, 1975, 2, 23, 3, 0, 0, "1975-02-23 07:00:00"},
      {18, 1974, 1, 6, 3, 0, 0, "1974-01-06 07:00:00"},
      {18, 1960, 10, 1, 12, 0, 0, "1960-10-01 16:00:00"},  // until the last Sunday of October
      {18, 1950, 10, 1, 12, 0, 0, "1950-10-01 17:00:00"},  // to 1954 only until September
      {18, 1919, 7, 1, 12, 0, 0, "1919-07-01 17:00:00"},   // no daylight saving in 1919
      {13, 1920, 6, 13, 1, 59, 59, "1920-06-13 07:59:59"},  // a day-form rule
      {13, 1920, 6, 13, 3, 0, 0, "1920-06-13 08:00:00"},
      {33, 1949, 7, 1, 12, 0, 0, "1949-07-01 20:00:00"},
      {30, 1964, 7, 1, 12, 0, 0, "1964-07-01 19:00:00"},
      {30, 1965, 7, 1, 12, 0, 0, "1965-07-01 18:00:00"},
      // North America since 2007: second Sunday of March to first Sunday of November.
      {18, 2024, 3, 10, 1, 59, 59, "2024-03-10 06:59:59"},
      {18, 2024, 3, 10, 3, 0, 0, "2024-03-10 07:00:00"},
      {18, 2024, 3, 20, 12, 0, 0, "2024-03-20 16:00:00"},
      {18, 2024, 10, 30, 12, 0, 0, "2024-10-30 16:00:00"},
      {18, 2024, 11, 4, 12, 0, 0, "2024-11-04 17:00:00"},
      {18, 2006, 3, 20, 12, 0, 0, "2006-03-20 17:00:00"},  // the table's rule up to 2006
      {18, 2006, 4, 2, 3, 0, 0, "2006-04-02 07:00:00"},
      {18, 2006, 10, 30, 12, 0, 0, "2006-10-30 17:00:00"},
      {33, 2024, 3, 10, 3, 0, 0, "2024-03-10 10:00:00"},
      {13, 2024, 11, 3, 12, 0, 0, "2024-11-03 18:00:00"},
      {2, 2024, 3, 20, 12, 0, 0, "2024-03-20 20:00:00"},
      {4, 2024, 3, 20, 12, 0, 0, "2024-03-20 15:00:00"},
      {30, 2024, 3, 20, 12, 0, 0, "2024-03-20 18:00:00"},
      {32, 2024, 3, 20, 12, 0, 0, "2024-03-20 14:30:00"},
      // Daylight time across the year end.
      {9, 1998, 1, 15, 12, 0, 0, "1998-01-15 01:30:00"},
      {9, 1998, 6, 15, 12, 0, 0, "1998-06-15 02:30:00"},
      {24, 1998, 7, 15, 12, 0, 0, "1998-07-15 22:00:00"},
  };
  for (const auto& c : cases) {
    const TimeZoneCode z = static_cast<TimeZoneCode>(c.zone);
    EXPECT_EQ(utcText(dateValueFromFields(c.mo, c.d, c.y, c.h, c.mi, c.s, z)), c.utc) << "zone " << c.zone;
    Date date;
    EXPECT_EQ(utcText(date.valueFromFields(c.mo, c.d, c.y, c.h, c.mi, c.s, z)), c.utc) << "zone " << c.zone;
  }
}

TEST(Zones, UtcToLocalFields) {
  struct Case {
    int zone;
    DateValue value;
    const char* local;
  } cases[] = {
      {18, utc(1998, 10, 25, 6, 0, 0), "1998-10-25 01:00:00"},
      {18, utc(1998, 10, 25, 5, 59, 59), "1998-10-25 01:59:59"},
      {18, utc(1998, 4, 5, 7, 0, 0), "1998-04-05 03:00:00"},
      {18, utc(1998, 4, 5, 6, 59, 59), "1998-04-05 01:59:59"},
      {18, utc(2024, 11, 3, 6, 0, 0), "2024-11-03 01:00:00"},
      {18, utc(1975, 2, 23, 7, 0, 0), "1975-02-23 03:00:00"},
      {77, utc(1975, 2, 23, 7, 0, 0), "1975-02-23 03:00:00"},
      {18, utc(1919, 7, 1, 17, 0, 0), "1919-07-01 12:00:00"},
      {23, utc(1998, 4, 5, 2, 30, 0), "1998-04-05 02:30:00"},
      // Zone 9 leaves daylight time on the first Sunday of March at -30600.
      {9, utc(1998, 2, 28, 15, 29, 59), "1998-03-01 01:59:59"},
      {9, utc(1998, 2, 28, 15, 30, 0), "1998-03-01 01:00:00"},
  };
  for (const auto& c : cases) {
    const TimeZoneCode z = static_cast<TimeZoneCode>(c.zone);
    Date d(c.value);
    EXPECT_EQ(localText(d, z), c.local) << "zone " << c.zone;
    EXPECT_EQ(utcText(d.toLocal(c.value, z)), c.local) << "zone " << c.zone;
  }
}

TEST(Zones, OwnZoneStandsIn255) {
  Date d;
  d.setDateTime(15, 7, 1998, 12, 0, 0, ZONE_EASTERN);
  EXPECT_EQ(d.zone, ZONE_EASTERN);
  EXPECT_EQ(utcText(d.value), "1998-07-15 16:00:00");
  EXPECT_EQ(d.hour(), 12);
  EXPECT_EQ(d.hour(ZONE_NONE), 16);
  d.zone = ZONE_OWN;  // a Date whose own zone is 255 reads as zone 18
  EXPECT_EQ(d.hour(), 12);
}

// Every moment converted to local fields and back comes out as itself, but
// for the repeated autumn hour, which reads as its daylight occurrence. One
// Date (with its transition cache) serves every zone and year.
TEST(Zones, RoundTripsThroughLocalFieldsInEveryZone) {
  Date date;
  for (int zone = 1; zone <= 51; ++zone) {
    for (int64_t v = utc(1901, 1, 1, 0, 0, 0); v < utc(2035, 12, 1, 0, 0, 0); v += 86400 * 11 + 3607 * 5) {
      const TimeZoneCode z = static_cast<TimeZoneCode>(zone);
      const DateValue value = static_cast<DateValue>(v);
      const DateValue local = date.toLocal(value, z);
      int mo, d, y, h, mi, s;
      dateconv::fieldsFromSeconds(local, mo, d, y, h, mi, s);
      const DateValue back = date.valueFromFields(mo, d, y, h, mi, s, z);
      ASSERT_TRUE(back == value || back + 3600 == value) << "zone " << zone << " " << utcText(value);
      ASSERT_EQ(back, dateValueFromFields(mo, d, y, h, mi, s, z));
    }
  }
}

namespace {
class MachineZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_)
      ::setenv("TZ", oldTz_.c_str(), 1);
    else
      ::unsetenv("TZ");
    tzset();
    clearMachineZoneCache();
  }
  void useTz(const char* tz) {
    ::setenv("TZ", tz, 1);
    tzset();
    clearMachineZoneCache();
  }
  bool hadTz_ = false;
  std::string oldTz_;
};
}  // namespace

TEST_F(MachineZone, FollowsTheSystemZone) {
  useTz("EST5EDT,M3.2.0,M11.1.0");
  struct Case {
    int mo, d, h, mi;
    const char* utc;
  } cases[] = {
      {1, 15, 12, 0, "2024-01-15 17:00:00"},
      {7, 1, 12, 0, "2024-07-01 16:00:00"},
      {3, 10, 1, 59, "2024-03-10 06:59:00"},
      {3, 10, 3, 0, "2024-03-10 07:00:00"},
      {11, 3, 2, 0, "2024-11-03 07:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utcText(dateValueFromFields(c.mo, c.d, 2024, c.h, c.mi, 0, ZONE_MACHINE)), c.utc);
    // The machine's zone agrees with the built-in zone of the same rules.
    EXPECT_EQ(dateValueFromFields(c.mo, c.d, 2024, c.h, c.mi, 0, ZONE_MACHINE),
              dateValueFromFields(c.mo, c.d, 2024, c.h, c.mi, 0, ZONE_EASTERN));
  }
  Date d(utc(2024, 11, 3, 6, 0, 0));
  EXPECT_EQ(localText(d, ZONE_MACHINE), "2024-11-03 01:00:00");

  useTz("JST-9");
  EXPECT_EQ(utcText(dateValueFromFields(7, 1, 2024, 12, 0, 0, ZONE_MACHINE)), "2024-07-01 03:00:00");
  useTz("UTC0");
  EXPECT_EQ(utcText(dateValueFromFields(7, 1, 2024, 12, 0, 0, ZONE_MACHINE)), "2024-07-01 12:00:00");
}

TEST_F(MachineZone, IsReadAgainOnlyAfterTheCacheIsCleared) {
  useTz("JST-9");
  EXPECT_EQ(utcText(dateValueFromFields(7, 1, 2024, 12, 0, 0, ZONE_MACHINE)), "2024-07-01 03:00:00");
  ::setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(utcText(dateValueFromFields(7, 1, 2024, 12, 0, 0, ZONE_MACHINE)), "2024-07-01 03:00:00");
  clearMachineZoneCache();
  EXPECT_EQ(utcText(dateValueFromFields(7, 1, 2024, 12, 0, 0, ZONE_MACHINE)), "2024-07-01 12:00:00");
}

// A Date that worked out the machine zone's changes of the clocks for a
// year works them out again under the rules of a new machine zone.
TEST_F(MachineZone, ADateKeptAcrossAChangeOfZoneFollowsTheNewRules) {
  struct Case {
    DateValue at;
    const char* newYork;
    const char* london;
  } cases[] = {
      // New York has moved its clocks on, London not yet.
      {utc(2024, 3, 20, 12, 0, 0), "2024-03-20 08:00:00", "2024-03-20 12:00:00"},
      // London has moved its clocks back, New York not yet.
      {utc(2024, 10, 30, 12, 0, 0), "2024-10-30 08:00:00", "2024-10-30 12:00:00"},
  };
  for (const Case& c : cases) {
    useTz("EST5EDT,M3.2.0,M11.1.0");
    Date kept(c.at);
    EXPECT_EQ(localText(kept, ZONE_MACHINE), c.newYork);
    useTz("GMT0BST,M3.5.0/1,M10.5.0");
    EXPECT_EQ(localText(kept, ZONE_MACHINE), c.london);
    EXPECT_EQ(localText(Date(c.at), ZONE_MACHINE), c.london);
  }
}
