#pragma once
// Vendor files built byte by byte from their layouts, for the readers'
// tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar/datevalue.h"
#include "fake_security.h"
#include "support/test_env.h"

namespace fx {

// A Microsoft Binary Format single, encoded here from the format (exact
// for the values the fixtures use).
std::string mbf(double v);
std::string u8(uint8_t v);
std::string u16(uint16_t v);
// text cut or padded to n bytes.
std::string fixed(const std::string& text, size_t n, char fill = ' ');
std::string zeros(size_t n);

// CompuTrac/MetaStock.
struct CtEntry {
  uint8_t number = 1;
  uint8_t fields = 7;
  uint8_t recordLength = 28;
  std::string name, symbol;
  double first = 0, last = 0;  // date numbers
  char period = 'D';
};
std::string ctEntry(const CtEntry& e);
std::string ctMaster(const std::vector<CtEntry>& entries, uint8_t nextFree);
// A data file: header record and one number per field of each record.
std::string ctData(uint8_t recordLength, const std::vector<std::vector<double>>& records);
// A field template of quoted names, each "…",0,0 CR LF.
std::string ctTemplate(std::initializer_list<const char*> names);

// Noon of a day, as the readers make it.
DateValue day(int year, int month, int dayOfMonth);

}  // namespace fx

// The filters under test, with the fake price database handed over and
// every message box answered and recorded.
class FilterTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The folder of the test's vendor files.
  std::string dir(const std::string& sub = "") const { return sub.empty() ? tmp.path() : tmp.file(sub); }

  struct Box {
    std::string caption, text;
    uint32_t style;
  };
  std::vector<Box> boxes;
  int answer = 6;  // IDYES
};

namespace fx {
// The seven-digit date number of a day value (year - 1900, month, day).
double number(DateValue v);
// n dates from a first day, step days apart.
std::vector<DateValue> days(DateValue first, int n, int step);
}  // namespace fx
