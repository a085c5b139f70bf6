// The arithmetic of positions: price texts, number texts, the lots'
// valuation, realized profit with its multiplier, and one live field.
#include "portfolio/pfitem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// Builds a buy of IBM from quantity, price, commission and multiplier, in that order. The
// multiplier is always set because a fresh CTransaction holds 0 there, which would make each
// product of quantity, multiplier and price 0.
CTransaction Lot(double q, double p, double c, double m = 1.0) {
  CTransaction t;
  t.TransType = portfolio::kBuy;
  t.Quantity = q;
  t.Price = p;
  t.Commission = c;
  t.Multiplier = m;
  t.Symbol = "IBM";
  t.SecType = 1;
  return t;
}

// A refused text gives -1, while an empty one gives 0, so a caller can tell nothing entered from a
// bad entry. "12 3/8" is 12 + 0.375; "0/4" is refused although its quotient would be 0.
TEST(ParsePriceText, ReadsDecimalsAndFractionsAndRefusesTheRest) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12 3/8", 12.375}, {"3/8", 0.375}, {"12.5", 12.5}, {"", 0}, {"  7  ", 7},  {"1 2", -1},
      {"1/0", -1},        {"0/4", -1},    {"1.5/2", -1},  {"1/2/3", -1},         {"a", -1}, {"1 2 3/4", -1},
      {"1..2", -1},       {"-3", -1},
  };
  // The quotes in the message keep the empty and the padded text visible when a case fails.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParsePriceText(c.text), c.value) << '"' << c.text << '"';
}

TEST(FormatDecimal, RoundsAndTrimsDownToTheMinimum) {
  const struct {
    double value;
    int decimals, minimum;
    const char* text;
  } cases[] = {
      {1.5, 4, 2, "1.50"},     {1.0, 4, 0, "1"},        {0.05, 4, 0, "0.05"},   {-2.25, 2, 2, "-2.25"},
      {0.123456, 4, 0, "0.1235"}, {1234567.891, 2, 2, "1234567.89"}, {-0.0001, 2, 0, "0"}, {100, 8, 0, "100"},
      {0.5, 0, 0, "1"}, {2.5, 0, 0, "3"}, {-0.125, 2, 2, "-0.13"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(FormatDecimal(c.value, c.decimals, c.minimum)), c.text)
        << c.value << " (" << c.decimals << ", " << c.minimum << ")";
}

// With no lots the total quantity is 0, so the average must not divide by it.
TEST(CPFItem, WithoutLotsTheAverageIsZeroAndTheFirstLotValuesAreDefaults) {
  CPFItem item;
  EXPECT_EQ(item.AveragePrice(), 0);
  EXPECT_EQ(item.UnrealizedPLPercent(10), 0);
  EXPECT_EQ(item.LotType(), 0);
  EXPECT_EQ(item.Multiplier(), 1.0);
  EXPECT_TRUE(item.Symbol().IsEmpty());
  EXPECT_EQ(item.FirstLot(), nullptr);
}

TEST(CPFItem, ValuesItsLotsWithTheirMultipliers) {
  CPFItem item;
  item.AddLot(Lot(100, 10, 5));
  item.AddLot(Lot(50, 16, 5));
  EXPECT_DOUBLE_EQ(item.TotalQuantity(), 150);
  // The average is weighted by quantity and leaves commissions out: 1800 / 150 = 12.
  EXPECT_DOUBLE_EQ(item.AveragePrice(), (1000.0 + 800.0) / 150);
  // The cost basis does include them: 1000 + 5 + 800 + 5.
  EXPECT_DOUBLE_EQ(item.CostBasis(), 1810);
  EXPECT_DOUBLE_EQ(item.MarketValue(20), 3000);
  EXPECT_DOUBLE_EQ(item.UnrealizedPL(20), 1190);
  EXPECT_DOUBLE_EQ(item.UnrealizedPLPercent(20), (3000.0 / 1810 - 1) * 100);

  CPFItem contracts;
  // The multiplier enters the cost, 2 * 100 * 3.5 + 1 = 701, but not the average, which stays a
  // price per unit.
  contracts.AddLot(Lot(2, 3.5, 1, 100));
  EXPECT_DOUBLE_EQ(contracts.AveragePrice(), 3.5);
  EXPECT_DOUBLE_EQ(contracts.CostBasis(), 701);
  EXPECT_DOUBLE_EQ(contracts.MarketValue(4), 800);
}

TEST(CPFItem, ZeroCostGivesZeroPercentAndNoPriceValuesAtTheAverage) {
  CPFItem free;
  free.AddLot(Lot(10, 0, 0));
  // The cost basis is 0 here, and the percentage would divide by it.
  EXPECT_EQ(free.UnrealizedPLPercent(5), 0);
  // Valued at its own average, a position loses just its commissions.
  CPFItem item;
  // The average is 2200 / 200 = 11 and the cost basis 2212, which leaves -12.
  item.AddLot(Lot(100, 10, 5));
  item.AddLot(Lot(100, 12, 7));
  EXPECT_DOUBLE_EQ(item.UnrealizedPL(item.AveragePrice()), -12);
}

TEST(CPFItem, CopiesOwnTheirLots) {
  CPFItem a;
  a.AddLot(Lot(1, 2, 3));
  CPFItem b = a;
  a.ClearLots();
  ASSERT_EQ(b.GetLotCount(), 1);
  EXPECT_DOUBLE_EQ(b.GetLot(0)->Price, 2);
  b.AddLot(Lot(4, 5, 6));
  // FirstLot starts the walk and NextLot goes on from there, so the item itself holds the
  // position.
  EXPECT_EQ(b.FirstLot(), b.GetLot(0));
  EXPECT_EQ(b.NextLot(), b.GetLot(1));
  EXPECT_EQ(b.NextLot(), nullptr);
}

TEST(CPFItem, AMoveHandsTheLotsOverAndLeavesTheSourceWithout) {
  CPFItem a;
  a.AddLot(Lot(1, 2, 3));
  a.AddLot(Lot(4, 5, 6));
  a.m_lastPrice = 7;
  const CTransaction* first = a.GetLot(0);
  CPFItem b = std::move(a);
  EXPECT_EQ(b.GetLot(0), first);  // the same lot, not a copy
  EXPECT_EQ(b.GetLotCount(), 2);
  EXPECT_EQ(b.m_lastPrice, 7);
  EXPECT_EQ(a.GetLotCount(), 0);  // NOLINT(bugprone-use-after-move): a moved-from item is empty
  EXPECT_EQ(a.FirstLot(), nullptr);
  CPFItem c;
  // The target has a lot of its own first, so a count of 2 afterwards shows that move assignment
  // replaces lots and does not append them.
  c.AddLot(Lot(9, 9, 9));
  c = std::move(b);
  ASSERT_EQ(c.GetLotCount(), 2);
  EXPECT_EQ(c.GetLot(0), first);
  EXPECT_DOUBLE_EQ(c.CostBasis(), 1 * 2 + 3 + 4 * 5 + 6);
}

TEST(RealizedPL, CountsTheMultiplierAsThePostingsDo) {
  const CTransaction lot = Lot(10, 3, 20, 100);  // cost 3,020
  // Half the lot is sold, so half of its commission of 20 counts as cost; the profit is 480.
  CTransaction sell = Lot(5, 4, 10, 100);
  sell.TransType = portfolio::kSell;
  // 5*100*4 - (5*100*3 + 5/10*20) - 10
  EXPECT_DOUBLE_EQ(portfolio::RealizedPL(sell, lot), 2000 - (1500 + 10) - 10);
  EXPECT_DOUBLE_EQ(portfolio::RealizedPL(Lot(100, 12, 5), Lot(100, 10, 5)), 1200 - 1005 - 5);
}

// Types 1 and 2 move the price alone, ignoring the quantity of 10. Type 3 debits 10 * 250 + 5 in
// one sum, while type 4 credits the full 2500 and debits its commission separately.
TEST(CTransaction, CashEffectsFollowTheTypes) {
  const struct {
    int type;
    double debit, credit;
  } cases[] = {{1, 0, 250}, {2, 250, 0}, {3, 2505, 0}, {4, 5, 2500}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}};
  for (const auto& c : cases) {
    CTransaction t = Lot(10, 250, 5, 1);
    t.TransType = c.type;
    if (c.type <= 2) t.Commission = 0;
    const auto e = t.Effect();
    EXPECT_DOUBLE_EQ(e.debit, c.debit) << c.type;
    EXPECT_DOUBLE_EQ(e.credit, c.credit) << c.type;
  }
  CTransaction fresh;
  EXPECT_EQ(fresh.Multiplier, 0);
  EXPECT_EQ(fresh.Date.GetStatus(), COleDateTime::null);
}

TEST(SecurityTypes, MapToTheRealTimeTypes) {
  // Indexed by the code. Code 1 maps to 0, so a result of 0 is a real type and not a sign of
  // failure.
  const int expected[] = {98, 0, 3, 7, 2, 8, 4, 1, 5, 98};
  for (int code = 0; code <= 9; ++code) EXPECT_EQ(portfolio::RealTimeSecType(code), expected[code]) << code;
}

TEST(CPFField, StoresEachValueTypeAndReplacesTheOld) {
  // The first argument of Set decides how the pointer is read, so the variable behind it must have
  // exactly the matching type.
  CPFField f;
  const int32_t i = -7;
  f.Set(1, &i);
  EXPECT_TRUE(f.HasValue());
  EXPECT_EQ(f.IntValue(), -7);
  f.Set(2, "first");
  EXPECT_STREQ(f.Text(), "first");
  std::string second = "second";
  f.Set(2, second.c_str());
  second[0] = 'X';  // a copy was kept
  EXPECT_STREQ(f.Text(), "second");
  // 65000 does not fit a signed 16-bit integer; read as one it would come out as -536. The 200
  // below does the same for 8 bits.
  const uint16_t u16 = 65000;
  f.Set(3, &u16);
  EXPECT_EQ(f.Text(), nullptr);
  EXPECT_EQ(f.IntValue(), 65000);
  const uint8_t u8 = 200;
  f.Set(5, &u8);
  EXPECT_EQ(f.IntValue(), 200);
  const double d = 12.375;
  f.Set(7, &d);
  EXPECT_DOUBLE_EQ(f.DoubleValue(), 12.375);
  const float fl = 1.25f;
  f.Set(8, &fl);
  EXPECT_EQ(f.FloatValue(), 1.25f);
  // A value is stored before each of these codes, so the check proves that they clear the field
  // and do not just leave it alone.
  for (int none : {6, 0, 12}) {
    f.Set(1, &i);
    f.Set(none, &i);
    EXPECT_FALSE(f.HasValue()) << none;
  }
}

}  // namespace
