// Day and month names replaced by the language resources.
#include <gtest/gtest.h>

#include <string>

#include "calendar/date.h"
#include "calendar/datemodule.h"
#include "calendar/datetext.h"
#include "calendar/timeofday.h"
#include "calendar_util.h"
#include "platform/vcl/vstring.h"

namespace {

// Stands in for the language resources: true means that out was filled, false that the module
// keeps its own text for this id. Months start at 2200 with January and days at 2220 with Monday.
bool germanTexts(uint32_t id, std::string& out) {
  // The letter r after \xA4 is not a hex digit, so the escape ends where it should.
  static const char* const months[12] = {"Januar", "Februar", "M\xC3\xA4rz",  "April",   "Mai",      "Juni",
                                         "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  static const char* const days[7] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
  if (id >= 2200 && id <= 2211) {
    out = months[id - 2200];
  } else if (id >= 2220 && id <= 2226) {
    out = days[id - 2220];
  } else if (id == 5239) {
    out = "Unbekannter Monat";
  } else if (id == 2151) {
    out = "nachm.";
  } else {
    return false;  // the others keep the built-in texts
  }
  return true;
}

class LoadedTexts : public ::testing::Test {
 protected:
  void TearDown() override {
    // The old loader goes back before the restart, so that the names loaded afterwards are not the
    // German ones.
    VString::setResourceLoader(previous_);
    datemodule_testing::restart();
  }
  VStringResourceLoader previous_ = nullptr;
};

}  // namespace

TEST_F(LoadedTexts, TheLanguageResourcesReplaceTheNames) {
  // Uses the names once before the loader is set, to show that the built-in ones can still be
  // replaced later.
  EXPECT_STREQ(monthName(3), "March");
  previous_ = VString::setResourceLoader(&germanTexts);
  // Loaded at the next construction once the resources are there.
  Date now;
  EXPECT_STREQ(monthName(3), "M\xC3\xA4rz");
  EXPECT_STREQ(dayName(7), "Sonntag");
  // Three letters are enough here although they take four bytes in UTF-8.
  EXPECT_EQ(monthNumberFromName("m\xC3\xA4r"), 3);
  EXPECT_EQ(dayNumberFromName("don"), 4);
  EXPECT_EQ(parseDateText("15. M\xC3\xA4rz 1999"), caltest::utc(1999, 3, 15));
  // "Mar" is no longer a month name, because the third month now begins with "M\xC3\xA4r".
  EXPECT_EQ(parseDateText("15 Mar 1999"), 0u);
  EXPECT_STREQ(dateErrorText(), "Unbekannter Monat");
  EXPECT_EQ(parseDateText("2/30/1999"), 0u);
  EXPECT_STREQ(dateErrorText(), "Invalid Month/Day");  // not in the resources: built in
  Time t(15, 0, 0);
  // The afternoon suffix comes from the resources too, under id 2151.
  EXPECT_STREQ(t.asString(), "03:00 nachm.");
}
