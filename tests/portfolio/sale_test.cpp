// Closing a position lot by lot: spreading the shares oldest lot first, the
// checks in their order, and the rows a sale writes, stored in one go.
#include "portfolio/sale.h"

#include <gtest/gtest.h>

#include <vector>

#include "pfdb.h"
#include "portfolio/pfitem.h"

namespace {

// Makes one buy lot at 10 for each number of remaining shares, with ids counting from 1. The order
// of the vector stands for age, oldest first; tests that use the database must replace the ids
// with stored ones.
std::vector<SellLot> Lots(std::initializer_list<double> remaining) {
  std::vector<SellLot> lots;
  LONG id = 1;
  for (double r : remaining) {
    SellLot l;
    l.TransID = id++;
    l.Remaining = r;
    l.TransType = portfolio::kBuy;
    l.Price = 10;
    lots.push_back(l);
  }
  return lots;
}

TEST(DistributeShares, TakesTheOldestLotsFirst) {
  // 150 shares take all 100 of the first lot and 50 of the second. Asking for 500 when 220 remain
  // fills every lot and drops the other 280 without an error; a negative number sells nothing.
  const struct {
    double shares;
    std::vector<double> sold;
  } cases[] = {
      {150, {100, 50, 0}}, {30, {30, 0, 0}}, {100, {100, 0, 0}}, {500, {100, 100, 20}}, {0, {0, 0, 0}}, {-5, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto lots = Lots({100, 100, 20});
    // Every lot must be written, including those the shares never reach, or their old 7 would
    // remain and be sold too.
    for (auto& l : lots) l.SellQuantity = 7;  // what was there before goes
    portfolio::DistributeShares(lots, c.shares);
    for (size_t i = 0; i < lots.size(); ++i) EXPECT_EQ(lots[i].SellQuantity, c.sold[i]) << c.shares << " lot " << i;
  }
}

TEST(ValidateSale, ChecksInItsOrder) {
  auto priced = Lots({100, 50});
  // 120 shares split into 100 and 20, a valid sale from which the faulty ones below are made by
  // changing one value each.
  portfolio::DistributeShares(priced, 120);
  for (auto& l : priced) l.SellPrice = 12;
  auto over = priced;
  // The second lot has only 50 left.
  over[1].SellQuantity = 60;
  auto unpriced = priced;
  unpriced[1].SellPrice = 0;
  auto nothing = Lots({100});
  // The first failing check decides the message: "no lot" also has a bad date and price, and "bad
  // date" also a bad price. 61494 and 61495 each serve two checks, so a message number alone does
  // not identify the check.
  const struct {
    const char* what;
    std::vector<SellLot> lots;
    bool dateOk, priceOk;
    unsigned message;
  } cases[] = {
      {"no lot", {}, false, false, 61495},         {"bad date", priced, false, false, 61496},
      {"bad price", priced, true, false, 61494},   {"too many", over, true, true, 61497},
      {"no price", unpriced, true, true, 61494},   {"nothing sold", nothing, true, true, 61495},
      {"fine", priced, true, true, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(portfolio::ValidateSale(c.lots, c.dateOk, c.priceOk), c.message) << c.what;
}

TEST(CheckTrade, APriceAboveZeroSharesASymbolAndATime) {
  using portfolio::TradeField;
  // All refusals share one message, and only the focus tells which field is at fault. Each case
  // has a single fault, so the order of these checks is not fixed here.
  const struct {
    const char* price;
    double shares;
    const char* symbol;
    bool time;
    unsigned message;
    TradeField focus;
  } cases[] = {
      {"12 3/8", 100, "IBM", true, 0, TradeField::None},   {"abc", 100, "IBM", true, 61456, TradeField::Price},
      {"0", 100, "IBM", true, 61456, TradeField::Price},   {"", 100, "IBM", true, 61456, TradeField::Price},
      {"12", 0, "IBM", true, 61456, TradeField::Shares},   {"12", -1, "IBM", true, 61456, TradeField::Shares},
      {"12", 10, "", true, 61456, TradeField::Symbol},     {"12", 10, "IBM", false, 61456, TradeField::Time},
  };
  for (const auto& c : cases) {
    const portfolio::TradeCheck r = portfolio::CheckTrade(c.price, c.shares, c.symbol, c.time);
    EXPECT_EQ(r.message, c.message) << c.price << " " << c.shares << " " << c.symbol;
    EXPECT_EQ(r.focus, c.focus) << c.price << " " << c.shares << " " << c.symbol;
  }
}

// Supplies the document for the tests below, which run once for each backend listed at the end.
class SaleRecords : public pftest::PortfolioDb {};

TEST_P(SaleRecords, ASaleWritesItsRowsAndClosesTheLotsItUsesUp) {
  CAccountData a;
  a.accountName = "Main";
  a.accountNo = "M-1";
  ASSERT_TRUE(doc->AddAccount(a));
  // The account's id is assigned when it is stored, so it is read back through the account number.
  CAccountSet* s = doc->QueryAccounts(0, 0, "M-1", TRUE);
  ASSERT_NE(s, nullptr);
  const LONG acct = s->m_AccountID;
  s->Close();
  std::vector<LONG> lotIds;
  for (double price : {10.0, 11.0}) {
    CTransaction buy;
    buy.AccountID = acct;
    buy.TransType = portfolio::kBuy;
    buy.Symbol = "IBM";
    buy.Quantity = 100;
    buy.Multiplier = 1;
    buy.Price = price;
    buy.Active = TRUE;
    ASSERT_TRUE(doc->RecordTransaction(buy));
    // RecordTransaction writes the new id into the transaction, and the sale needs these ids to
    // refer to its lots.
    lotIds.push_back(buy.TransID);
  }
  auto lots = Lots({100, 100});
  for (size_t i = 0; i < lots.size(); ++i) lots[i].TransID = lotIds[i];
  // This uses up the first lot and leaves 50 shares in the second.
  portfolio::DistributeShares(lots, 150);
  for (auto& l : lots) l.SellPrice = 12;
  lots[0].SellCommission = 5;
  ASSERT_EQ(portfolio::ValidateSale(lots, true, true), 0u);
  // SaleTransactions has to empty this list before filling it. If the old id stayed, the second
  // lot would be closed with 50 shares still in it.
  std::vector<LONG> closed{lotIds[1]};  // left from an earlier sale
  // Day and time travel as two values; the time sits on 1899-12-30, day zero of OLE dates.
  COleDateTime day(2005, 3, 5, 0, 0, 0), at(1899, 12, 30, 15, 0, 0);
  std::vector<CTransaction> rows = portfolio::SaleTransactions(acct, "IBM", lots, day, at, &closed);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(closed, std::vector<LONG>{lotIds[0]});
  EXPECT_EQ(rows[0].TransType, portfolio::kSell);
  // A sale row is not an open lot, so it is stored inactive and does not appear among the lots
  // read back below.
  EXPECT_FALSE(rows[0].Active);
  ASSERT_TRUE(doc->RecordTransactions(rows, closed)) << Shown();

  CPFItem row;
  // Account and symbol are all that is set to select the position. Its one remaining lot shows the
  // reduced quantity, 100 - 50.
  CTransaction key;
  key.AccountID = acct;
  key.Symbol = "IBM";
  ASSERT_TRUE(doc->ReadTransaction(key, row));
  ASSERT_EQ(row.GetLotCount(), 1);
  EXPECT_EQ(row.GetLot(0)->TransID, lotIds[1]);
  EXPECT_EQ(row.GetLot(0)->Quantity, 50);
  s = doc->QueryAccounts(0, acct, nullptr, TRUE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_Credit, 150 * 12);
  // The commission of 5 is added to the debits and not taken off the credit, which stays at the
  // full 1800.
  EXPECT_EQ(s->m_Debit, 100 * 10 + 100 * 11 + 5);
  s->Close();
}

TEST_P(SaleRecords, EachLotIsClosedByItsOwnClosingType) {
  CAccountData a;
  a.accountName = "Main";
  a.accountNo = "M-1";
  ASSERT_TRUE(doc->AddAccount(a));
  CAccountSet* s = doc->QueryAccounts(0, 0, "M-1", TRUE);
  ASSERT_NE(s, nullptr);
  const LONG acct = s->m_AccountID;
  s->Close();
  struct Case {
    int opening, closing;
    const char* symbol;
  };
  // A bought lot is closed by a sale and a short one by a cover. Separate symbols keep the two
  // positions apart in the same account.
  for (const Case& c : {Case{portfolio::kBuy, portfolio::kSell, "IBM"}, Case{portfolio::kSellShort, portfolio::kBuyShort, "GM"}}) {
    CTransaction lot;
    lot.AccountID = acct;
    lot.TransType = c.opening;
    lot.Symbol = c.symbol;
    lot.Quantity = 30;
    lot.Multiplier = 1;
    lot.Price = 40;
    lot.Active = TRUE;
    ASSERT_TRUE(doc->RecordTransaction(lot));
    auto lots = Lots({30});
    lots[0].TransID = lot.TransID;
    // Lots marks everything as bought, and the closing type follows the lot's own type, so the
    // short case needs this.
    lots[0].TransType = c.opening;
    portfolio::DistributeShares(lots, 30);
    lots[0].SellPrice = 35;
    std::vector<LONG> closed;
    auto rows = portfolio::SaleTransactions(acct, c.symbol, lots, COleDateTime(2005, 3, 5, 0, 0, 0),
                                            COleDateTime(1899, 12, 30, 15, 0, 0), &closed);
    ASSERT_EQ(rows.size(), 1u) << c.symbol;
    EXPECT_EQ(rows[0].TransType, c.closing) << c.symbol;
    EXPECT_EQ(rows[0].MasterTrans, lot.TransID) << c.symbol;
    EXPECT_EQ(closed, std::vector<LONG>{lot.TransID}) << c.symbol;
    ASSERT_TRUE(doc->RecordTransactions(rows, closed)) << Shown();
    // Reads the opening row itself back, to see that the closing reached the database and not just
    // the list of ids.
    CTransSet* t = doc->QueryTransactionByID(lot.TransID);
    ASSERT_TRUE(t && !t->IsEOF()) << c.symbol;
    EXPECT_FALSE(t->m_Active) << c.symbol;
    t->Close();
  }
  // A short sale and its cover leave the account's money as it was.
  s = doc->QueryAccounts(0, acct, nullptr, TRUE);
  ASSERT_NE(s, nullptr);
  // Only the IBM pair counts: 1050 credited and 1200 debited. Had the GM rows posted money as
  // well, both sums would be higher.
  EXPECT_EQ(s->m_Credit, 30 * 35);
  EXPECT_EQ(s->m_Debit, 30 * 40);
  s->Close();
}

INSTANTIATE_TEST_SUITE_P(Databases, SaleRecords, ::testing::Values(pftest::Backend::SQLite, pftest::Backend::PostgreSQL),
                         pftest::BackendName);

}  // namespace
