// Prices as decimals and fractions.
#include "rt/cache/fractrep.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/registry.h"
#include "support/test_env.h"

namespace {

// Checks how prices become text and how the display settings are kept. A table sends each price
// through the rounding or the truncating split, and the same object then yields the long and the
// short text through Format. Later tests take the grid arithmetic on its own and the options
// object, which writes its styles to the registry and must find them again in a new object.
struct Case {
  double price;
  E_DISPTYPE type;
  bool truncate;
  const char* longForm;
  const char* shortForm;
};

// A result of 0 counts as success only when the text is empty; otherwise "?" comes back, which no
// expectation here matches.
std::string formatted(CDoubleToFractRep& r, const char* format) {
  char buf[64];
  return r.Format(format, buf, sizeof buf) || buf[0] == 0 ? std::string(buf) : std::string("?");
}

TEST(Fractions, PricesSplitByTheirDisplayType) {
  const Case cases[] = {
      {12.25, DISP_QUARTERS, false, "12 1/4", "12^1"},
      {-0.375, DISP_EIGHTHS, false, "-3/8", "-0^3"},
      {0.375, DISP_EIGHTHS, false, "3/8", "0^3"},
      {101.5, DISP_AUTOFRACT, false, "101 1/2", "101^1"},
      {99.5078125, DISP_AUTOFRACT, false, "99 65/128", "99^65"},
      {99.9921875, DISP_32NDS_QUARTERS, false, "99 31.75/32", "99^317"},
      {99.9921875, DISP_64THS_HALVES, false, "99 63.5/64", "99^635"},
      {3.14159, DISP_DECIMAL2, false, "3.14", "3.14"},
      {3.14159, DISP_DECIMAL4, true, "3.1415", "3.1415"},
      {3.14159, DISP_DECIMAL4, false, "3.1416", "3.1416"},
      {150000.7, DISP_QUARTERS, false, "150001", "150001^0"},
      {150000.7, DISP_QUARTERS, true, "150000", "150000^0"},
      {12.2499, DISP_QUARTERS, true, "12 1/4", "12^1"},  // within the looseness of 12.25
      {12.24, DISP_QUARTERS, true, "12", "12^0"},
      {12.99999, DISP_EIGHTHS, false, "13", "13^0"},
      {7.0, DISP_WHOLE, false, "7", "7^0"},
      {5.75, DISP_DEFAULT, false, "5 3/4", "5^3"},  // 0 is automatic
  };
  // 0.9921875 is 31.75 thirty-seconds: the long form prints 31.75/32, the short one keeps a single
  // digit after the point, 317. At 150000.7 the fraction is dropped even in quarters, and the
  // price goes to a whole number.
  for (const Case& c : cases) {
    CDoubleToFractRep r;
    if (c.truncate) r.FindNumeralRepTrunc(c.price, c.type);
    else r.FindNumeralRepRound(c.price, c.type);
    EXPECT_EQ(formatted(r, "%L"), c.longForm) << c.price << " type " << c.type;
    EXPECT_EQ(formatted(r, "%S"), c.shortForm) << c.price << " type " << c.type;
  }

  CDoubleToFractRep r;
  r.FindNumeralRepRound(99.9921875, DISP_32NDS_QUARTERS);
  CDoubleToFractRep::NUMERAL_REPRESENTATION n;
  r.GetNumeralRepresentation(&n);
  EXPECT_STREQ(n.text, "99");
  EXPECT_EQ(n.kind, 3);
  // 31.75 splits into 31/32 and 3/4 of one more 32nd.
  EXPECT_EQ(n.numerator, 31);
  EXPECT_EQ(n.denominator, 32);
  EXPECT_EQ(n.subNumerator, 3);
  EXPECT_EQ(n.subDenominator, 4);
  // %o and %O print that 3/4 as one digit, 7, and as two, 75; the # in %#L adds the plus sign.
  EXPECT_EQ(formatted(r, "%w-%t-%b-%T-%B-%o-%O %% %#L"), "99-31-32-3-4-7-75 % +99 31.75/32");

  // Reduction is for the long form only; 64ths stay 64ths otherwise.
  r.FindNumeralRepRound(10.5, DISP_64THS);
  EXPECT_EQ(formatted(r, "%L"), "10 32/64");
  r.SetFractionReduction(true);
  EXPECT_EQ(formatted(r, "%L"), "10 1/2");
  EXPECT_EQ(formatted(r, "%S"), "10^32");

  // "10 1/2" has six characters and needs a seventh byte for its terminator. The count returned
  // leaves the terminator out, so "10" fits three bytes and gives 2.
  char small[6];
  EXPECT_EQ(r.Format("%L", small, sizeof small), 0);  // does not fit
  EXPECT_EQ(r.Format("%w", small, 0), 0);
  EXPECT_EQ(r.Format("%w", small, 3), 2);
  // 0.1 is wider than a whole step of 1/128 but narrower than a quarter.
  EXPECT_FALSE(r.SetLooseness(0.1, DISP_32NDS_QUARTERS));
  EXPECT_TRUE(r.SetLooseness(0.1, DISP_QUARTERS));
}

TEST(Fractions, GridHelpersRoundHalvesAwayFromZeroAndKeepValuesAHairBelow) {
  struct G {
    double v, step, round, trunc;
  } grid[] = {
      {1.125, 0.25, 1.25, 1.0},
      {-1.125, 0.25, -1.25, -1.0},
      {0.3, 0.1, 0.3, 0.3},  // 0.3 is a hair below 3 tenths in binary
      {2.0, 0.5, 2.0, 2.0},
  };
  // 1.125 is 4.5 steps of 0.25: rounding takes 5 steps, 1.25, and truncation 4, 1.0. Negative
  // values mirror this, so truncation goes towards zero.
  for (const G& g : grid) {
    EXPECT_NEAR(CDoubleToFractRep::RoundFract(g.v, g.step), g.round, 1e-12) << g.v;
    EXPECT_NEAR(CDoubleToFractRep::TruncFract(g.v, g.step), g.trunc, 1e-12) << g.v;
  }
}

class FractionOptions : public zevtest::IsolatedTest {};

TEST_F(FractionOptions, StylesPerSecurityTypeLiveInTheRegistry) {
  CFractionDisplayOptions o;
  const int builtIn[] = {7, 3, 5, 3, 3, 11, 7, 5, 11, 11};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(o.GetDisplayStyle(i), builtIn[i]) << i;
  struct Slot {
    int type, slot;
  } slots[] = {{1, 1}, {5, 5}, {6, 0}, {7, 6}, {10, 9}, {11, 0}, {0, 0}, {98, 0}};
  // Types 7 and 10 sit one slot lower than their number, because 6 has no slot of its own; it
  // shares slot 0 with 0, 11 and 98.
  for (const Slot& s : slots) EXPECT_EQ(CFractionDisplayOptions::SlotOf(s.type), s.slot) << s.type;
  EXPECT_EQ(CDoubleToFractRep::displayType(0, o, 6), DISP_AUTOFRACT);  // type 6 uses slot 0
  EXPECT_EQ(CDoubleToFractRep::displayType(9, o, 6), DISP_EIGHTHS);   // the server's type wins

  o.SetDisplayStyle(4, DISP_32NDS_QUARTERS);
  o.SetFractRounding(ROUND_TRUNCATE);
  o.SetFractFormat(FRACT_SHORT);
  ASSERT_TRUE(o.WriteRegistry());
  EXPECT_EQ(CFractionDisplayOptions::GetRegistryDword("FractRep", "DispStyle4", -1), 14);
  CFractionDisplayOptions back;
  EXPECT_EQ(back.GetDisplayStyle(4), DISP_32NDS_QUARTERS);
  EXPECT_EQ(back.GetFractRounding(), ROUND_TRUNCATE);
  EXPECT_EQ(CDoubleToFractRep::rounding(0, back, 4), ROUND_TRUNCATE);
  EXPECT_EQ(CDoubleToFractRep::rounding(0, back, 1), ROUND_NEAREST);  // decimals: the decimal rounding
  EXPECT_EQ(CDoubleToFractRep::fractionFormat(0, back, 4), FRACT_SHORT);
  EXPECT_EQ(CDoubleToFractRep::fractionFormat(7, back, 4), FRACT_LONG);  // automatic: always long

  // A value that cannot be read takes the built-in one.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\FractRep", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegSetValueEx(key, "DispStyle4", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
  RegCloseKey(key);
  // The object still holds style 14 from before, so the expected decimal style shows that a failed
  // read puts the built-in value back instead of leaving the old one.
  back.ReadRegistry();
  EXPECT_EQ(back.GetDisplayStyle(4), DISP_DECIMAL2);
}

}  // namespace
