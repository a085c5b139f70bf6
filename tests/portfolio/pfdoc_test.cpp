// The portfolio document's records on SQLite and PostgreSQL: what a trade,
// a sale across lots and a cash movement write (statement log and read
// back), one database transaction per action, money to the cent, lots (a
// position's and all of an account's in one read) and the account's
// corrections, the queries' filters, quoted texts.
#include "portfolio/pfdoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pfdb.h"
#include "platform/odbc/odbc.h"
#include "portfolio/pfitem.h"

namespace {

using pftest::Backend;
using pftest::PortfolioDb;

// Runs every test once per database. The helpers go through the document's own methods and close
// each recordset they have read, so a test can start its next query at once.
class PortfolioRecords : public PortfolioDb {
 protected:
  // The new key is not returned by AddPortfolio, so it is read back through the identification. 0
  // means the row was not found. The check is an EXPECT because an ASSERT can not be used in a
  // function that returns a value.
  LONG NewPortfolio(const char* name, const char* acc) {
    CPortfolioData d;
    d.name = name;
    d.identification = acc;
    d.fiscalYearDate.SetDate(2026, 12, 31);
    d.inceptionDate.SetDate(2020, 1, 2);
    EXPECT_TRUE(doc->AddPortfolio(d)) << Shown();
    CPortfolioSet* s = doc->QueryPortfolios(0, acc, nullptr);
    if (!s || s->IsEOF()) return 0;
    const LONG id = s->m_PortfolioID;
    s->Close();
    return id;
  }
  LONG NewAccount(LONG portfolioID, const char* name, const char* no, double balance) {
    // The account data filled in below names no portfolio; the document's current one is set first
    // so that the account lands under it.
    doc->m_PortfolioID = portfolioID;
    CAccountData a;
    a.accountName = name;
    a.accountNo = no;
    a.openingBalance = balance;
    a.defaultCommission = 5;
    EXPECT_TRUE(doc->AddAccount(a)) << Shown();
    CAccountSet* s = doc->QueryAccounts(0, 0, no, TRUE);
    if (!s || s->IsEOF()) return 0;
    const LONG id = s->m_AccountID;
    s->Close();
    return id;
  }
  // Copies the row's values out before the recordset is closed, so the result stays usable across
  // later queries. An unknown key gives default values.
  CAccountValues Account(LONG id) {
    CAccountSet* s = doc->QueryAccounts(0, id, nullptr, FALSE);
    CAccountValues v;
    if (s && !s->IsEOF()) v = CAccountValues::Of(*s);
    if (s) s->Close();
    return v;
  }
  // Only builds the row and stores nothing. A sale names the lot it sells from in MasterTrans.
  // Only the two opening types start as active, since only they can be open lots.
  static CTransaction Trade(LONG account, int type, const char* symbol, double q, double p, double c, LONG lot = 0) {
    CTransaction t;
    t.AccountID = account;
    t.TransType = type;
    t.MasterTrans = lot;
    t.Symbol = symbol;
    t.Quantity = q;
    t.Multiplier = 1.0;
    t.Price = p;
    t.Commission = c;
    t.SecType = 1;
    t.Taxable = TRUE;
    t.Active = type == portfolio::kBuy || type == portfolio::kSellShort;
    t.Date.SetDate(2005, 3, 5);
    t.Time.SetTime(10, 30, 15);
    t.Notes = "first";
    return t;
  }
  // Takes the trade by value because recording writes the new key into it; the caller's trade
  // stays unchanged and the key is returned. A nonzero second argument is the lot that this trade
  // closes.
  LONG Record(CTransaction t, LONG closes = 0) {
    EXPECT_TRUE(doc->RecordTransaction(t, closes)) << Shown();
    return t.TransID;
  }
  // A key without a row leaves the default transaction, whose TransID is 0. The deletion test
  // relies on this.
  CTransaction Read(LONG transID) {
    CTransaction t;
    CTransSet* s = doc->QueryTransactionByID(transID);
    if (s && !s->IsEOF()) s->CopyTo(t);
    if (s) s->Close();
    return t;
  }
  // Keeps the order in which the query delivers its rows. A null recordset gives an empty list,
  // the same as a query that finds nothing.
  std::vector<LONG> Ids(CTransSet* s) {
    std::vector<LONG> ids;
    if (!s) return ids;
    for (; !s->IsEOF(); s->MoveNext()) ids.push_back(s->m_TransID);
    s->Close();
    return ids;
  }
  long CountAll(const char* table) {
    // Counts the whole table without any of the document's filters, so rows stored under a wrong
    // account are seen too. The statement is only borrowed from the connection, so its cursor is
    // closed before returning.
    platform::odbc::Statement& st =
        doc->Database().connection().prepared(std::string("SELECT COUNT(*) FROM ") + doc->Database().dialect().quote(table));
    st.execute();
    const long n = st.fetch() ? static_cast<long>(st.get(1, platform::odbc::Type::Int32).asInt()) : -1;
    st.closeCursor();
    return n;
  }
};

TEST_P(PortfolioRecords, ABuyWritesOneFullRowAndDebitsItsCost) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 5000);
  platform::odbc::setStatementLog(true);
  platform::odbc::clearStatementLog();
  CTransaction buy = Trade(acct, portfolio::kBuy, "IBM", 100, 10, 5);
  buy.IndustryGroup = 12;
  buy.Marginable = TRUE;
  // Called directly and not through Record, because the test needs the key written into this very
  // object.
  ASSERT_TRUE(doc->RecordTransaction(buy)) << Shown();
  platform::odbc::setStatementLog(false);
  int inserts = 0;
  for (const std::string& s : platform::odbc::statementLog()) {
    // Posting to the account runs statements of its own; only the inserts into the trade table are
    // looked at.
    if (s.rfind("INSERT INTO \"Transactions\"", 0) != 0) continue;
    ++inserts;
    // The text up to the first closing bracket is the column list. TransID must not be in it, as
    // the database makes the key, and 16 commas mean 17 columns: each member compared below except
    // the key.
    const std::string columns = s.substr(0, s.find(')'));
    EXPECT_EQ(columns.find("TransID"), std::string::npos) << s;
    EXPECT_EQ(std::count(columns.begin(), columns.end(), ','), 16) << s;
    EXPECT_NE(s.find("'IBM'"), std::string::npos) << s;
    EXPECT_NE(s.find("'03/05/2005'"), std::string::npos) << s;
    EXPECT_NE(s.find("'10:30:15'"), std::string::npos) << s;
  }
  EXPECT_EQ(inserts, 1);
  ASSERT_GT(buy.TransID, 0);

  const CTransaction back = Read(buy.TransID);
  EXPECT_EQ(back.TransID, buy.TransID);
  EXPECT_EQ(back.AccountID, acct);
  EXPECT_EQ(back.TransType, portfolio::kBuy);
  EXPECT_EQ(back.MasterTrans, 0);
  EXPECT_EQ(std::string(back.Date.Format("%m/%d/%Y")), "03/05/2005");
  EXPECT_EQ(std::string(back.Time.Format("%H:%M:%S")), "10:30:15");
  EXPECT_EQ(std::string(back.Symbol), "IBM");
  EXPECT_EQ(back.Quantity, 100);
  EXPECT_EQ(back.Multiplier, 1.0);
  EXPECT_EQ(back.Price, 10);
  EXPECT_EQ(back.Commission, 5);
  EXPECT_EQ(back.SecType, 1);
  EXPECT_EQ(back.IndustryGroup, 12);
  EXPECT_TRUE(back.Taxable);
  EXPECT_FALSE(back.Hypo);
  EXPECT_TRUE(back.Active);
  EXPECT_EQ(std::string(back.Notes), "first");
  EXPECT_TRUE(back.Marginable);

  const CAccountValues a = Account(acct);
  // 100 shares at 10 plus the commission of 5 make 1005. The opening balance stands in the credit
  // column and a buy leaves it alone.
  EXPECT_EQ(a.Debit, 1005);
  EXPECT_EQ(a.Credit, 5000);
  EXPECT_TRUE(shown.empty()) << Shown();
}

TEST_P(PortfolioRecords, ASaleAcrossTwoLotsClosesTheFirstAndLeavesTheRestOpen) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 5000);
  const LONG lot1 = Record(Trade(acct, portfolio::kBuy, "IBM", 100, 10, 10));
  const LONG lot2 = Record(Trade(acct, portfolio::kBuy, "IBM", 100, 11, 10));
  // One sale of 150 shares is written as two rows, one per lot. The commission of 5 is put on the
  // first row only, so the account is charged once.
  std::vector<CTransaction> sale = {Trade(acct, portfolio::kSell, "IBM", 100, 12, 5, lot1),
                                    Trade(acct, portfolio::kSell, "IBM", 50, 12, 0, lot2)};
  // The two buys have already debited 1010 and 1110, so the sale is judged by the change from
  // here.
  const CAccountValues before = Account(acct);
  // The second argument lists the lots this sale uses up. The second lot is not in it, because 50
  // of its 100 shares remain.
  ASSERT_TRUE(doc->RecordTransactions(sale, {lot1})) << Shown();

  const std::vector<LONG> sells = Ids(doc->QueryTransactions(acct, "IBM", portfolio::kSell));
  ASSERT_EQ(sells.size(), 2u);
  EXPECT_EQ(Read(sells[0]).MasterTrans, lot1);
  EXPECT_EQ(Read(sells[1]).MasterTrans, lot2);
  EXPECT_FALSE(Read(lot1).Active);
  EXPECT_TRUE(Read(lot2).Active);
  EXPECT_EQ(Ids(doc->QueryOpenLots(acct)), std::vector<LONG>{lot2});

  CPFItem row;
  // The trade with zero amounts serves as a key: its account and symbol say which position to
  // read.
  ASSERT_TRUE(doc->ReadTransaction(Trade(acct, portfolio::kBuy, "IBM", 0, 0, 0), row));
  ASSERT_EQ(row.GetLotCount(), 1);
  EXPECT_EQ(row.GetLot(0)->TransID, lot2);
  EXPECT_EQ(row.GetLot(0)->Quantity, 50);
  EXPECT_EQ(row.GetLot(0)->Commission, 5);  // half the lot's commission stays with half the lot

  const CAccountValues after = Account(acct);
  // Both rows count: 100 and 50 shares at 12 credit 1800, and the commission is debited, not taken
  // off the proceeds.
  EXPECT_EQ(after.Credit - before.Credit, 150 * 12);
  EXPECT_EQ(after.Debit - before.Debit, 5);
}

TEST_P(PortfolioRecords, OneSaleCreditsItsProceedsAndDebitsItsCommission) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 0);
  const LONG lot = Record(Trade(acct, portfolio::kBuy, "IBM", 100, 10, 5));
  Record(Trade(acct, portfolio::kSell, "IBM", 100, 12, 5, lot), lot);
  const CAccountValues a = Account(acct);
  EXPECT_EQ(a.Credit, 1200);
  // The buy debits 1005 and the sale's commission adds 5, while the credit stays at the full 1200.
  // Credit minus debit is therefore the cash left, here 190.
  EXPECT_EQ(a.Debit, 1005 + 5);
  EXPECT_FALSE(Read(lot).Active);
}

TEST_P(PortfolioRecords, CashMovementsChangeOnlyTheirColumnAndShortTradesNeither) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 0);
  // December 30, 1899 is day zero of the OLE date type, so the second value carries only a time of
  // day.
  COleDateTime day(2005, 3, 5, 0, 0, 0), at(1899, 12, 30, 9, 0, 0);
  const LONG dep = Record(portfolio::CashMovement(acct, portfolio::kDeposit, 1234567.89, day, at, "pay"));
  const CTransaction back = Read(dep);
  // A cash row has no security: it gets this placeholder symbol, no quantity and no multiplier,
  // and its amount is the price.
  EXPECT_EQ(std::string(back.Symbol), "-NA-");
  EXPECT_EQ(back.Price, 1234567.89);
  EXPECT_EQ(back.Quantity, 0);
  EXPECT_EQ(back.Multiplier, 0);
  EXPECT_FALSE(back.Active);
  CAccountValues a = Account(acct);
  EXPECT_EQ(a.Credit, 1234567.89);
  EXPECT_EQ(std::string(FormatDecimal(a.Credit - a.Debit, 2, 2)), "1234567.89");
  EXPECT_EQ(a.Debit, 0);

  Record(portfolio::CashMovement(acct, portfolio::kWithdrawal, 0.01, day, at, ""));
  Record(Trade(acct, portfolio::kSellShort, "XYZ", 10, 50, 5));
  Record(Trade(acct, portfolio::kBuyShort, "XYZ", 10, 40, 5));
  a = Account(acct);
  // The deposit alone is in the credit column and the withdrawal of 0.01 alone in the debit
  // column. The two short trades with their commissions changed neither.
  EXPECT_EQ(a.Credit, 1234567.89);
  EXPECT_EQ(a.Debit, 0.01);
}

TEST_P(PortfolioRecords, TenThousandCentsMakeOneHundredToTheCent) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 0);
  COleDateTime day(2005, 3, 5, 0, 0, 0), at(1899, 12, 30, 9, 0, 0);
  std::vector<CTransaction> cents(10000, portfolio::CashMovement(acct, portfolio::kDeposit, 0.01, day, at, ""));
  // All rows go in by one call, and the empty list means that no lot is closed.
  ASSERT_TRUE(doc->RecordTransactions(cents, {})) << Shown();
  const CAccountValues a = Account(acct);
  // 0.01 has no exact binary form, so the sum is compared in whole cents and within a tiny
  // tolerance instead of for equality.
  EXPECT_EQ(std::llround(a.Credit * 100), 10000);
  EXPECT_NEAR(a.Credit, 100.0, 1e-9);
  // Each deposit is a row of its own; the posting may not merge them.
  EXPECT_EQ(CountAll("Transactions"), 10000);
}

// Fails the posting after the trade's row is written, with the driver's own text.
class FailingPostDoc : public CPortfolioDoc {
 public:
  // Runs a statement that really fails in the driver, so the message holds the database's own
  // text. On PostgreSQL a failed statement also blocks the rest of its transaction until a
  // rollback. FALSE tells the caller to give up the trade.
  BOOL PostToAccount(LONG, const CTransaction&) override {
    try {
      Database().ExecuteSQL("UPDATE \"NoSuchTable\" SET \"x\" = 1");
    } catch (CDBException& e) {
      ReportError("Could not update Transaction (UpdateAccount): ", e, nullptr);
    }
    return FALSE;
  }
};

TEST_P(PortfolioRecords, AFailedPostingOrAMissingAccountLeavesNothingStored) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 100);
  {
    FailingPostDoc failing;
    // This document connects by itself, and the block ends it before the first document counts the
    // rows.
    ASSERT_TRUE(failing.ConnectDatabase()) << Shown();
    CTransaction buy = Trade(acct, portfolio::kBuy, "IBM", 100, 10, 5);
    EXPECT_FALSE(failing.RecordTransaction(buy));
    // The key must not remain in the caller's trade, since the row it would point to was rolled
    // back.
    EXPECT_EQ(buy.TransID, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Could not update Transaction (UpdateAccount): ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("NoSuchTable"), std::string::npos) << shown[0];
  }
  EXPECT_EQ(CountAll("Transactions"), 0);
  EXPECT_EQ(Account(acct).Debit, 0);

  shown.clear();
  // No account has this key, so there is no row to post to. The trade must be undone just as when
  // the posting fails with an error.
  CTransaction stray = Trade(acct + 99, portfolio::kBuy, "IBM", 1, 1, 1);
  EXPECT_FALSE(doc->RecordTransaction(stray));
  EXPECT_EQ(CountAll("Transactions"), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Could not update Transaction (UpdateAccount): ", 0), 0u) << shown[0];

  // A row type that no column can hold is refused without a row.
  shown.clear();
  CTransaction odd = Trade(acct, 7, "IBM", 1, 1, 1);
  EXPECT_FALSE(doc->RecordTransaction(odd));
  EXPECT_EQ(CountAll("Transactions"), 0);
}

TEST_P(PortfolioRecords, LotsShowWhatRemainsWithTheirCommissionInProportion) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 0);
  const LONG sold = Record(Trade(acct, portfolio::kBuy, "IBM", 100, 10, 10));
  const LONG whole = Record(Trade(acct, portfolio::kBuy, "IBM", 40, 9, 8));
  Record(Trade(acct, portfolio::kBuy, "MSFT", 10, 9, 8));
  // Two partial sales take 20 and 10 from the same lot. They name the lot but do not close it, so
  // 70 of 100 shares stay open.
  Record(Trade(acct, portfolio::kSell, "IBM", 20, 12, 1, sold));
  Record(Trade(acct, portfolio::kSell, "IBM", 10, 12, 1, sold));
  CPFItem row;
  // A lot left over in the item; reading must replace the old lots and not add to them, or the
  // count below would be 3.
  row.AddLot(Trade(acct, portfolio::kBuy, "OLD", 1, 1, 1));
  ASSERT_TRUE(doc->ReadTransaction(Trade(acct, portfolio::kBuy, "IBM", 0, 0, 0), row));
  ASSERT_EQ(row.GetLotCount(), 2);
  EXPECT_EQ(row.GetLot(0)->TransID, sold);
  EXPECT_EQ(row.GetLot(0)->Quantity, 70);
  // 70 of 100 shares remain, so 70 hundredths of the commission of 10 stay with the lot.
  EXPECT_DOUBLE_EQ(row.GetLot(0)->Commission, 7);
  EXPECT_EQ(row.GetLot(1)->TransID, whole);
  EXPECT_EQ(row.GetLot(1)->Quantity, 40);
  // Nothing was sold from this lot, so it keeps its whole commission.
  EXPECT_EQ(row.GetLot(1)->Commission, 8);
}

// Every member of a lot, as a text to compare and show.
std::string LotText(const CTransaction& t) {
  // std::to_string writes a double with six decimals, so smaller differences do not show in the
  // comparison.
  return std::to_string(t.TransID) + " " + std::to_string(t.AccountID) + " " + std::to_string(t.MasterTrans) + " " +
         std::to_string(t.TransType) + " " + t.Symbol.GetString() + " " + std::to_string(t.Quantity) + " " +
         std::to_string(t.Multiplier) + " " + std::to_string(t.Price) + " " + std::to_string(t.Commission) + " " +
         std::to_string(t.SecType) + " " + std::to_string(t.IndustryGroup) + " " + std::to_string(t.Taxable) +
         std::to_string(t.Hypo) + std::to_string(t.Active) + std::to_string(t.Marginable) + " " + t.Notes.GetString() +
         " " + t.Date.Format("%Y-%m-%d").GetString() + " " + t.Time.Format("%H:%M:%S").GetString();
}

// Keeps the lots in their order, so comparing two lists also compares the order.
std::vector<std::string> LotTexts(const CPFItem& item) {
  std::vector<std::string> out;
  for (int i = 0; i < item.GetLotCount(); ++i) out.push_back(LotText(*item.GetLot(i)));
  return out;
}

TEST_P(PortfolioRecords, AnAccountsPositionsReadInOneStatementAreThoseReadOneByOneInTheOrderOfTheirOldestLot) {
  const LONG portfolio = NewPortfolio("Growth", "G-1");
  const LONG acct = NewAccount(portfolio, "Main", "M-1", 0);
  const LONG other = NewAccount(portfolio, "Other", "M-2", 0);
  const LONG msft = Record(Trade(acct, portfolio::kBuy, "MSFT", 10, 9, 8));
  CTransaction ibm = Trade(acct, portfolio::kBuy, "IBM", 100, 10.25, 10);
  // These members get values other than the usual ones, so a column that is skipped or mixed up in
  // the joint read shows in the comparison.
  ibm.IndustryGroup = 7;
  ibm.Hypo = TRUE;
  ibm.Marginable = TRUE;
  ibm.Notes = "O'Brien";
  const LONG sold = Record(ibm);
  const LONG closed = Record(Trade(acct, portfolio::kBuy, "ORCL", 5, 20, 1));
  Record(Trade(other, portfolio::kBuy, "AAPL", 7, 3, 1));
  Record(Trade(acct, portfolio::kBuy, "msft", 3, 4, 1));
  Record(Trade(acct, portfolio::kBuy, "IBM", 40, 9, 8));
  Record(Trade(acct, portfolio::kSell, "IBM", 30, 12, 1, sold));
  // This sale takes all 5 shares and closes the lot, so its symbol must be missing from the
  // positions.
  Record(Trade(acct, portfolio::kSell, "ORCL", 5, 21, 1, closed), closed);
  Record(Trade(acct, portfolio::kBuy, "MSFT", 2, 9.5, 0));
  (void)msft;

  platform::odbc::setStatementLog(true);
  platform::odbc::clearStatementLog();
  std::vector<CPFItem> positions;
  ASSERT_TRUE(doc->ReadPositions(acct, positions)) << Shown();
  platform::odbc::setStatementLog(false);
  // One logged statement for three positions: the lots and what was sold from them come from the
  // same read.
  EXPECT_EQ(platform::odbc::statementLog().size(), 1u);

  // By the oldest open lot; a symbol differing in case is a position of its
  // own; the sold-out lot and the other account's lot give none.
  std::vector<std::string> symbols;
  for (const CPFItem& p : positions) symbols.push_back(p.Symbol().GetString());
  EXPECT_EQ(symbols, (std::vector<std::string>{"MSFT", "IBM", "msft"}));
  for (const CPFItem& p : positions) {
    CPFItem one;
    // The single read is the yardstick: each position must hold the same lots, in the same order
    // and with the same remaining amounts.
    ASSERT_TRUE(doc->ReadTransaction(Trade(acct, portfolio::kBuy, p.Symbol(), 0, 0, 0), one)) << Shown();
    EXPECT_EQ(LotTexts(p), LotTexts(one)) << p.Symbol().GetString();
  }
  ASSERT_EQ(positions.size(), 3u);
  ASSERT_EQ(positions[1].GetLotCount(), 2);
  // 30 of 100 shares are sold, which leaves 70 and, of the commission of 10, 7.
  EXPECT_EQ(positions[1].GetLot(0)->Quantity, 70);
  EXPECT_DOUBLE_EQ(positions[1].GetLot(0)->Commission, 7);
  EXPECT_EQ(std::string(positions[1].GetLot(0)->Notes), "O'Brien");
  EXPECT_EQ(positions[0].GetLotCount(), 2);

  // An account without open lots has no positions, and that is no failure.
  positions.emplace_back();
  // The list is given an extra element just before, so an empty result proves that old content is
  // cleared.
  ASSERT_TRUE(doc->ReadPositions(other + 1000, positions)) << Shown();
  EXPECT_TRUE(positions.empty());
  EXPECT_TRUE(shown.empty()) << Shown();
}

TEST_P(PortfolioRecords, CorrectionsTakeOutEachTypesEffect) {
  const struct {
    // By the expected amounts, mode 3 takes the old trade out entirely and mode 2 puts the edited
    // one in its place. For type 3 the old cost is 10 * 250 + 5 = 2505; the edited one is 12 * 250
    // + 7 = 3007, a change of 502. Types 5 and 6 change neither column.
    int mode, type;
    double debit, credit;  // the change of each column
  } cases[] = {
      {3, 1, 0, -250},   {3, 2, -250, 0},  {3, 3, -2505, 0}, {3, 4, -5, -2500}, {3, 5, 0, 0},  {3, 6, 0, 0},
      {2, 1, 0, 50},     {2, 2, 50, 0},    {2, 3, 502, 0},   {2, 4, 2, 500},    {2, 5, 0, 0},  {2, 6, 0, 0},
  };
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 10000);
  doc->m_CurrentAccountID = acct;
  for (const auto& c : cases) {
    CTransaction old = Trade(acct, c.type, "IBM", 10, 250, 5);
    CTransaction edited = Trade(acct, c.type, "IBM", 12, 250, 7);
    // Cash types carry their amount in the price alone, so the edit from 250 to 300 changes one
    // column by 50.
    if (c.type <= 2) {
      old.Quantity = edited.Quantity = 0;
      old.Commission = edited.Commission = 0;
      edited.Price = 300;
    }
    // The cases run on one account and their effects add up, so each is measured from a fresh
    // reading.
    const CAccountValues before = Account(acct);
    ASSERT_TRUE(doc->AdjustAccount(c.mode, old, edited)) << Shown();
    const CAccountValues after = Account(acct);
    EXPECT_DOUBLE_EQ(after.Debit - before.Debit, c.debit) << "mode " << c.mode << " type " << c.type;
    EXPECT_DOUBLE_EQ(after.Credit - before.Credit, c.credit) << "mode " << c.mode << " type " << c.type;
  }
}

TEST_P(PortfolioRecords, DeletingASellReopensItsLotOnlyWhileLessIsSoldThanItHolds) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 0);
  doc->m_CurrentAccountID = acct;
  const LONG lot = Record(Trade(acct, portfolio::kBuy, "IBM", 100, 10, 0));
  Record(Trade(acct, portfolio::kSell, "IBM", 60, 12, 0, lot));
  // With the 60 sold before, these 40 use up the 100 shares, so the lot is closed along with the
  // sale.
  const LONG last = Record(Trade(acct, portfolio::kSell, "IBM", 40, 12, 0, lot), lot);
  ASSERT_FALSE(Read(lot).Active);
  // After the removal only 60 of 100 shares are sold, so the lot is open again. The 480 of this
  // sale also leaves the credit, which falls back to 720.
  ASSERT_TRUE(doc->RemoveTransaction(last)) << Shown();
  EXPECT_TRUE(Read(lot).Active);
  EXPECT_EQ(Read(last).TransID, 0);
  EXPECT_EQ(Account(acct).Credit, 60 * 12);

  // Oversold: with 100 still sold against 100 the lot stays closed.
  const LONG full = Record(Trade(acct, portfolio::kBuy, "MSFT", 100, 10, 0));
  Record(Trade(acct, portfolio::kSell, "MSFT", 100, 12, 0, full), full);
  // Brings the sales to 110 against 100. Taking these 10 out again leaves exactly 100, which is
  // not less than the lot holds.
  const LONG extra = Record(Trade(acct, portfolio::kSell, "MSFT", 10, 12, 0, full));
  ASSERT_TRUE(doc->RemoveTransaction(extra)) << Shown();
  EXPECT_FALSE(Read(full).Active);
}

TEST_P(PortfolioRecords, QueriesKeepToTheirAccountAndTheirKeys) {
  const LONG pf = NewPortfolio("Growth", "G-1");
  const LONG a = NewAccount(pf, "Main", "M-1", 0);
  const LONG b = NewAccount(pf, "Other", "M-2", 0);
  const LONG aBuy = Record(Trade(a, portfolio::kBuy, "IBM", 1, 1, 0));
  const LONG aShort = Record(Trade(a, portfolio::kSellShort, "XYZ", 1, 1, 0));
  const LONG aSell = Record(Trade(a, portfolio::kSell, "IBM", 1, 1, 0, aBuy));
  const LONG aCash = Record(portfolio::CashMovement(a, portfolio::kDeposit, 5, COleDateTime(), COleDateTime(), ""));
  // The second account holds the same symbol and the same types, so a query that forgets its
  // account filter returns too many rows.
  Record(Trade(b, portfolio::kBuy, "IBM", 1, 1, 0));
  Record(Trade(b, portfolio::kSellShort, "IBM", 1, 1, 0));

  // An empty symbol and kAnyTransType each mean no filter on that column.
  EXPECT_EQ(Ids(doc->QueryTransactions(a, "", portfolio::kAnyTransType)),
            (std::vector<LONG>{aBuy, aShort, aSell, aCash}));
  EXPECT_EQ(Ids(doc->QueryTransactions(a, "IBM", portfolio::kAnyTransType)), (std::vector<LONG>{aBuy, aSell}));
  EXPECT_EQ(Ids(doc->QueryTransactions(a, "", portfolio::kSell)), (std::vector<LONG>{aSell}));
  std::vector<LONG> opening = Ids(doc->QueryOpeningTransactions(a));
  // The test takes no order from this query as given, so the keys are sorted before the
  // comparison.
  std::sort(opening.begin(), opening.end());
  EXPECT_EQ(opening, (std::vector<LONG>{aBuy, aShort}));
  // Children are the rows whose MasterTrans is the given key; the buy itself is not one of them.
  EXPECT_EQ(Ids(doc->QueryChildTransactions(aBuy, portfolio::kAnyTransType)), (std::vector<LONG>{aSell}));
  EXPECT_TRUE(Ids(doc->QueryChildTransactions(aBuy, portfolio::kBuy)).empty());

  // Accounts come in name order; active only leaves a closed one out.
  CAccountSet* s = doc->QueryAccounts(pf, 0, nullptr, FALSE);
  ASSERT_NE(s, nullptr);
  // Starts from the stored values, so the update changes the active mark and nothing else.
  CAccountValues closed = CAccountValues::Of(*s);
  EXPECT_EQ(std::string(s->m_AcctName), "Main");
  closed.Active = FALSE;
  // The update goes to the row the recordset stands on, so the set must still be open here and is
  // closed only afterwards.
  ASSERT_TRUE(doc->UpdateAccount(s, closed));
  s->Close();
  s = doc->QueryAccounts(pf, 0, nullptr, TRUE);
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->IsEOF());
  EXPECT_EQ(s->m_AccountID, b);
  s->MoveNext();
  EXPECT_TRUE(s->IsEOF());
  s->Close();

  const LONG other = NewPortfolio("Income", "I-1");
  CPortfolioSet* p = doc->QueryPortfolios(other, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetRecordCount(), 1);
  p = doc->QueryPortfolios(0, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetRecordCount(), 2);  // no key after a keyed query: every portfolio
  p->Close();
  EXPECT_TRUE(shown.empty()) << Shown();
}

TEST_P(PortfolioRecords, TextsWithQuotesAreStoredAndFound) {
  const LONG pf = NewPortfolio("O'Brien", "O'B");
  ASSERT_GT(pf, 0) << Shown();
  // This time the search is by name, the third argument, while the helper has already found the
  // row by its identification.
  CPortfolioSet* p = doc->QueryPortfolios(0, nullptr, "O'Brien");
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->IsEOF());
  EXPECT_EQ(p->m_PortfolioID, pf);
  // The dates come back as text with month and day padded to two digits.
  EXPECT_EQ(std::string(p->m_FiscalYearDate), "12/31/2026");
  EXPECT_EQ(std::string(p->m_InceptionDate), "01/02/2020");
  p->Close();
  const LONG acct = NewAccount(pf, "Mr O'Brien's", "O'B-1", 0);
  ASSERT_GT(acct, 0) << Shown();
  const LONG lot = Record(Trade(acct, portfolio::kBuy, "O'REILLY", 5, 2, 0));
  EXPECT_EQ(Ids(doc->QueryOpenLotsOfSymbol("O'REILLY", acct)), std::vector<LONG>{lot});
  // If the quote were put into the statement as it is, the added OR would be true for every row
  // and the lot would be found. As a plain value it matches no symbol.
  EXPECT_TRUE(Ids(doc->QueryOpenLotsOfSymbol("O'REILLY' OR '1'='1", acct)).empty());
  EXPECT_EQ(CountAll("Portfolios"), 1);
}

TEST_P(PortfolioRecords, EditingAPortfolioOrAnAccountKeepsItsKeyAndBalance) {
  const LONG pf = NewPortfolio("Growth", "G-1");
  const LONG acct = NewAccount(pf, "Main", "M-1", 250);
  CPortfolioSet* p = doc->QueryPortfolios(pf, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  CPortfolioData d;
  d.name = "Renamed";
  d.identification = "G-2";
  d.taxRate = 28.5;
  d.fiscalYearDate.SetDate(2027, 6, 30);
  d.inceptionDate.SetDate(2021, 2, 3);
  // The recordset stands on the portfolio to change and so decides which row is written; the data
  // given has no key.
  ASSERT_TRUE(doc->UpdatePortfolio(p, d)) << Shown();
  p->Close();
  // Found under its new identification with the old key, which shows that the row was changed and
  // not added anew.
  p = doc->QueryPortfolios(0, "G-2", nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->IsEOF());
  EXPECT_EQ(p->m_PortfolioID, pf);
  EXPECT_EQ(std::string(p->m_PFName), "Renamed");
  EXPECT_EQ(p->m_TaxRate, 28.5);
  EXPECT_TRUE(p->m_Active);
  p->Close();

  CAccountSet* s = doc->QueryAccounts(0, acct, nullptr, TRUE);
  ASSERT_NE(s, nullptr);
  CAccountData a;
  a.accountName = "Trading";
  a.accountNo = "T-1";
  a.accountType = 'F';
  a.defaultCommission = 9.95;
  // No opening balance is given here, yet the credit below must still be 250: editing an account
  // does not touch its money columns.
  ASSERT_TRUE(doc->UpdateAccount(s, a)) << Shown();
  s->Close();
  const CAccountValues v = Account(acct);
  EXPECT_EQ(std::string(v.AcctName), "Trading");
  EXPECT_EQ(std::string(v.AcctType), "F");
  EXPECT_EQ(v.DefComm, 9.95);
  // The rate was not set in the edited data, so it is stored as 0.
  EXPECT_EQ(v.MaintenanceRate, 0);
  EXPECT_EQ(v.Credit, 250);
  EXPECT_EQ(v.PortfolioID, pf);
}

TEST_P(PortfolioRecords, AnEditedTradeSetsItsLotsActiveByWhatIsLeftAndABuyNeverDropsBelowItsSales) {
  const LONG acct = NewAccount(NewPortfolio("Growth", "G-1"), "Main", "M-1", 100000);
  doc->m_CurrentAccountID = acct;
  const LONG lot = Record(Trade(acct, portfolio::kBuy, "IBM", 100, 10, 5));
  const LONG sell = Record(Trade(acct, portfolio::kSell, "IBM", 100, 12, 5, lot), lot);
  ASSERT_FALSE(Read(lot).Active);
  // The sale made smaller: the lot has shares again and is open.
  CTransaction old = Read(sell), changed = old;
  changed.Quantity = 60;
  // 60 of 100 shares are now sold and 40 remain, so changing the sale must also mark its lot
  // active again.
  ASSERT_TRUE(doc->ChangeTransaction(old, changed)) << Shown();
  EXPECT_TRUE(Read(lot).Active);
  EXPECT_EQ(Read(sell).Quantity, 60);
  // The buy below what was sold from it is refused, and nothing changes.
  old = Read(lot);
  changed = old;
  changed.Quantity = 50;
  shown.clear();
  // 50 is below the 60 already sold, which would leave the lot with less than nothing. The change
  // is refused before any row is written.
  EXPECT_FALSE(doc->ChangeTransaction(old, changed));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "The quantity of this lot (50) can not be less than the 60 shares already sold from it.");
  EXPECT_EQ(Read(lot).Quantity, 100);
  EXPECT_TRUE(Read(lot).Active);
  // The buy cut to what was sold: all of it is sold, the lot is closed.
  changed.Quantity = 60;
  // The refused change stored nothing, so the old values read above are still the right ones to
  // pass. With 60 bought and 60 sold nothing is left.
  ASSERT_TRUE(doc->ChangeTransaction(old, changed)) << Shown();
  EXPECT_EQ(Read(lot).Quantity, 60);
  EXPECT_FALSE(Read(lot).Active);
}

// Each test runs on both databases. Where one can not be prepared, the fixture skips its tests and
// shows the reason.
INSTANTIATE_TEST_SUITE_P(Databases, PortfolioRecords, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         pftest::BackendName);

}  // namespace
