// The portfolio, account and cash dialogs driven like a user through the
// modal hook: their refusals with the messages they show, what they accept,
// and what they hand back.
#include "portfolio/pfdialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../pfdb.h"
#include "platform/wincore/dialog.h"
#include "tests/support/pictures.h"
#include "tests/support/test_env.h"

namespace {

using platform::DialogSession;
using pftest::Backend;

// The tests fill a database through the document, open a dialog on it, and act as the user in a
// function that the modal hook calls with the running session. Message boxes are recorded and
// answered with OK, so a refusal shows up as a text in shown and a dialog that has not ended.
// After DoModal returns, the tests check the members and data the dialog hands back, and in places
// store them and read the database again. A second fixture below adds purchased lots for the exit
// dialog. Each test runs once for each database backend.
class RecordDialogs : public pftest::PortfolioDb {
 protected:
  void SetUp() override {
    PortfolioDb::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    dialogAnswer = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        shown.push_back(r.text);
        return IDOK;
      }
      // Unlike a message box, anything else that asks for an answer must be a dialog session,
      // since the cast below relies on it.
      EXPECT_TRUE(DialogSession::isSession(r.object));
      return work(*static_cast<DialogSession*>(r.object));
    });
  }
  void TearDown() override {
    // The responder's lambda refers to this fixture, so it is removed before the base class takes
    // the database down.
    dialogAnswer.reset();
    PortfolioDb::TearDown();
  }
  // Adds a portfolio and then looks it up by its identification to learn the id it was given. The
  // result is 0 if it is not found. The record set is closed before returning, so no query stays
  // open when a dialog runs its own.
  LONG Portfolio(const char* name, const char* acc) {
    CPortfolioData d;
    d.name = name;
    d.identification = acc;
    EXPECT_TRUE(doc->AddPortfolio(d));
    CPortfolioSet* s = doc->QueryPortfolios(0, acc, nullptr);
    const LONG id = s && !s->IsEOF() ? s->m_PortfolioID : 0;
    if (s) s->Close();
    return id;
  }
  // Adds an account and returns its id, or 0 if it cannot be found again. It also leaves the
  // document set to the given portfolio, so a test that wants its dialog to work in another one
  // must set m_PortfolioID afterwards.
  LONG Account(LONG pf, const char* name, const char* no, double balance, char type = 'S') {
    doc->m_PortfolioID = pf;
    CAccountData a;
    a.accountName = name;
    a.accountNo = no;
    a.accountType = type;
    a.openingBalance = balance;
    EXPECT_TRUE(doc->AddAccount(a));
    CAccountSet* s = doc->QueryAccounts(0, 0, no, TRUE);
    const LONG id = s && !s->IsEOF() ? s->m_AccountID : 0;
    if (s) s->Close();
    return id;
  }
  // The text of a string of the module, as the dialogs show it.
  static std::string Text(UINT id) {
    CString s;
    AfxLoadString(id, s);
    return s.GetString();
  }

  // What the user does in the next dialog. It must be set before DoModal, and it is replaced for
  // each further dialog in the same test. The lambdas capture the test's locals by reference, so
  // those have to outlive the call.
  std::function<INT_PTR(DialogSession&)> work;
  std::unique_ptr<platform::ScopedModalResponder> dialogAnswer;
};

TEST_P(RecordDialogs, APortfolioIdentificationMustBeItsOwn) {
  Portfolio("Growth", "G-1");
  const LONG income = Portfolio("Income", "I-1");
  // Makes sure that the string is really in the module; otherwise the comparisons below could pass
  // on two empty texts.
  ASSERT_NE(Text(61484).find("already exists"), std::string::npos);

  // A new one with a taken identification stays open; a free one is taken.
  CNewPortfolio fresh;
  fresh.m_pDoc = doc.get();
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "New Portfolio");
    s.setText(8020, "Third");
    s.setText(8021, "G-1");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(shown.back(), Text(61484));
    // The refusal also takes the user to the field that has to change.
    EXPECT_EQ(s.focus(), s.item(8021));
    s.setText(8021, "T-1");
    s.setText(5175, "28.5");
    s.setText(5174, "12/31/2026");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(fresh.DoModal(), IDOK);
  EXPECT_EQ(std::string(fresh.Data().identification), "T-1");
  EXPECT_EQ(fresh.m_taxRate, 28.5);
  EXPECT_EQ(std::string(fresh.Data().fiscalYearDate.Format("%m/%d/%Y")), "12/31/2026");

  // An edit keeps its own identification; another's is refused.
  CPortfolioSet* rec = doc->QueryPortfolios(income, nullptr, nullptr);
  ASSERT_NE(rec, nullptr);
  CNewPortfolio edit;
  edit.m_pDoc = doc.get();
  // Mode 2 edits an existing portfolio. The record set is closed before DoModal, so the dialog
  // must work from what LoadRecord took out of it.
  edit.m_mode = 2;
  edit.LoadRecord(*rec);
  rec->Close();
  shown.clear();
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Change Portfolio Information");
    EXPECT_EQ(s.text(IDOK), "Update");
    EXPECT_EQ(s.text(8021), "I-1");
    s.setText(8021, "G-1");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.setText(8021, "I-1");
    s.setText(8020, "");  // an edit may empty the name
    s.click(IDOK);
    EXPECT_TRUE(s.ended()) << Shown() << s.text(5174) << "|" << s.text(5176);
    return s.answer();
  };
  ASSERT_EQ(edit.DoModal(), IDOK);
  // One message in all: the foreign identification was refused, while the portfolio's own one and
  // the empty name passed without a word.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Text(61484));
  EXPECT_TRUE(edit.m_name.IsEmpty());
}

TEST_P(RecordDialogs, ANewPortfolioNeedsANameAndPropertiesAreReadOnly) {
  CNewPortfolio dlg;
  dlg.m_pDoc = doc.get();
  work = [&](DialogSession& s) -> INT_PTR {
    // Only the identification is filled in, so the missing name must stop the dialog and receive
    // the focus.
    s.setText(8021, "U-1");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(s.focus(), s.item(8020));
    // The name stops at 15 characters as it is typed.
    s.setText(8020, "A name of more than fifteen");
    // The blank at the end is the fifteenth character and is kept.
    EXPECT_EQ(s.text(8020), "A name of more ");
    s.setText(8020, "Short");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_GE(shown.size(), 1u);
  EXPECT_EQ(shown[0], Text(61456));
  EXPECT_EQ(std::string(dlg.m_name), "Short");

  CNewPortfolio props;
  // Mode 4 only shows the data. The fields can be read but not typed in, and the test leaves with
  // Cancel.
  props.m_mode = 4;
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Portfolio Properties");
    EXPECT_EQ(s.text(IDOK), "Done");
    EXPECT_TRUE(GetWindowLong(s.item(8020), GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(GetWindowLong(s.item(5176), GWL_STYLE) & ES_READONLY);
    s.click(IDCANCEL);
    return s.answer();
  };
  EXPECT_EQ(props.DoModal(), IDCANCEL);
}

TEST_P(RecordDialogs, AccountNamesAreUniqueInAPortfolioAndIdentificationsEverywhere) {
  const LONG growth = Portfolio("Growth", "G-1");
  const LONG income = Portfolio("Income", "I-1");
  Account(growth, "Main", "M-1", 0);
  // Account left the document on the Growth portfolio; the new account has to go into Income for
  // its name to be free.
  doc->m_PortfolioID = income;

  // The same name in another portfolio is fine; a second active M-1 is not.
  CNewPFAccount dlg;
  dlg.m_pDoc = doc.get();
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Create a new Account");
    s.setText(8020, "Main");
    s.setText(8023, "M-1");
    s.setText(8025, "9.95");
    s.setText(5185, "1000");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(shown.back(), Text(61485));
    // An empty identification is refused as well, with the message for a missing field instead of
    // the one for a taken identification.
    s.setText(8023, "");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(shown.back(), Text(61456));
    s.setText(8023, "M-2");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // One message for the taken identification and one for the empty one; the name "Main", which
  // Growth already uses, raised none.
  EXPECT_EQ(shown.size(), 2u);
  const CAccountData d = dlg.Data();
  EXPECT_EQ(std::string(d.accountName), "Main");
  EXPECT_EQ(d.defaultCommission, 9.95);
  EXPECT_EQ(d.openingBalance, 1000);
  EXPECT_EQ(d.accountType, 'S');
}

TEST_P(RecordDialogs, AnEditedAccountKeepsItsOwnKeysAndTypeMBecomesS) {
  const LONG growth = Portfolio("Growth", "G-1");
  // The balance has three decimals on purpose: the dialog shows it as 1234.57, and the check after
  // the update proves that this rounded text never reaches the database.
  const LONG acct = Account(growth, "Margin", "X-1", 1234.567, 'M');
  Account(growth, "Other", "X-2", 0);
  CAccountSet* rec = doc->QueryAccounts(0, acct, nullptr, TRUE);
  ASSERT_NE(rec, nullptr);
  CNewPFAccount dlg;
  dlg.m_pDoc = doc.get();
  dlg.m_mode = 2;
  dlg.LoadRecord(*rec);
  rec->Close();
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Edit Account");
    EXPECT_EQ(s.text(5190), "Account Balance");
    EXPECT_EQ(s.text(5185), "1234.57");
    EXPECT_TRUE(GetWindowLong(s.item(5185), GWL_STYLE) & ES_READONLY);
    // "Other" belongs to the second account of the same portfolio, so it is refused; going back to
    // the account's own name is not taken for a duplicate.
    s.setText(8020, "Other");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.setText(8020, "Margin");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(dlg.Data().accountType, 'S');
  // The first record set was closed before the dialog ran, so the update needs a new one. The
  // query after it reads the row again, so the checks see what was stored and not what the dialog
  // held.
  rec = doc->QueryAccounts(0, acct, nullptr, TRUE);
  ASSERT_NE(rec, nullptr);
  ASSERT_TRUE(doc->UpdateAccount(rec, dlg.Data()));
  rec->Close();
  rec = doc->QueryAccounts(0, acct, nullptr, TRUE);
  EXPECT_EQ(std::string(rec->m_AcctType), "S");
  EXPECT_EQ(rec->m_Credit, 1234.567);  // the balance columns stay as they were
  rec->Close();
}

TEST_P(RecordDialogs, CashAmountsMustBeAboveZeroAndWithdrawalsWithinTheBalance) {
  const LONG acct = Account(Portfolio("Growth", "G-1"), "Main", "M-1", 250);
  // The cases sit on both sides of each limit. With a balance of 250, a withdrawal of 250.01 is
  // refused and one of exactly 250 passes. The lower limit is slightly above zero: 0.0001 is
  // refused and 0.0002 accepted. A deposit is not held to the balance, as 1e9 shows.
  const struct {
    int type;
    const char* amount;
    UINT refusal;  // 0: accepted
  } cases[] = {
      {portfolio::kWithdrawal, "250.01", 61491}, {portfolio::kWithdrawal, "250", 0}, {portfolio::kDeposit, "0.0001", 61493},
      {portfolio::kDeposit, "0.0002", 0},        {portfolio::kDeposit, "0", 61493},   {portfolio::kDeposit, "1e9", 0},
  };
  for (const auto& c : cases) {
    CTrans1 dlg;
    dlg.m_pDoc = doc.get();
    dlg.m_trans.AccountID = acct;
    dlg.m_trans.TransType = c.type;
    shown.clear();
    work = [&](DialogSession& s) -> INT_PTR {
      EXPECT_EQ(s.caption(), "Transaction Activity - Main Account");
      EXPECT_EQ(s.text(5192), c.type == portfolio::kDeposit ? "Deposit" : "Withdrawal");
      EXPECT_EQ(s.text(5185), "250");
      s.setText(5189, c.amount);
      s.setText(5019, "03/05/2005");
      s.setText(5020, "14:30:00");
      s.setText(5182, "note");
      s.click(IDOK);
      // An accepted amount has already ended the dialog. After a refusal it is still open, and
      // Cancel closes it, so DoModal's result alone tells the two apart.
      if (s.ended()) return s.answer();
      s.click(IDCANCEL);
      return s.answer();
    };
    const INT_PTR answer = dlg.DoModal();
    if (c.refusal) {
      EXPECT_EQ(answer, IDCANCEL) << c.amount;
      ASSERT_EQ(shown.size(), 1u) << c.amount;
      EXPECT_EQ(shown[0], Text(c.refusal)) << c.amount;
    } else {
      EXPECT_EQ(answer, IDOK) << c.amount;
      EXPECT_TRUE(shown.empty()) << c.amount << ": " << Shown();
      const CTransaction t = dlg.Result();
      // Cash has no security, so the record carries this fixed text as its symbol.
      EXPECT_EQ(std::string(t.Symbol), "-NA-");
      EXPECT_EQ(t.Price, std::strtod(c.amount, nullptr));
      EXPECT_EQ(std::string(t.Time.Format("%H:%M:%S")), "14:30:00");
      EXPECT_EQ(std::string(t.Date.Format("%m/%d/%Y")), "03/05/2005");
      EXPECT_EQ(std::string(t.Notes), "note");
    }
  }
}

TEST_P(RecordDialogs, ABadTimeKeepsTheCashDialogOnItsField) {
  const LONG acct = Account(Portfolio("Growth", "G-1"), "Main", "M-1", 250);
  CTrans1 dlg;
  dlg.m_pDoc = doc.get();
  dlg.m_trans.AccountID = acct;
  dlg.m_trans.TransType = portfolio::kDeposit;
  work = [&](DialogSession& s) -> INT_PTR {
    s.setText(5189, "10");
    // The amount is valid, so the time is the only thing that can stop the dialog.
    s.setText(5020, "25 o'clock");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(s.focus(), s.item(5020));
    s.setText(5020, "09:15:00");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Please enter a date and/or time.");
  EXPECT_EQ(std::string(dlg.m_time.Format("%H:%M:%S")), "09:15:00");
}

TEST_P(RecordDialogs, ThePortfolioListOffersThoseNoDocumentShows) {
  const LONG growth = Portfolio("Growth", "G-1");
  const LONG income = Portfolio("Income", "I-1");
  Portfolio("Annuity", "A-1");
  CPortfolioDoc other;  // a second document showing Income
  // Setting the id is enough for IsPortfolioOpen to count Income as shown. The object has to stay
  // alive while the dialogs below build their lists.
  other.m_PortfolioID = income;
  EXPECT_TRUE(CPortfolioDoc::IsPortfolioOpen(income));
  EXPECT_FALSE(CPortfolioDoc::IsPortfolioOpen(growth));

  CPortfoliosDlg dlg;
  dlg.m_pDoc = doc.get();
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Portfolio List");
    EXPECT_EQ(s.items(8024), (std::vector<std::string>{"Annuity\tA-1", "Growth\tG-1"}));
    s.doubleClick(8024, 1);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_PortfolioID, growth);

  // OK with nothing chosen chooses none.
  CPortfoliosDlg none;
  none.m_pDoc = doc.get();
  work = [&](DialogSession& s) -> INT_PTR {
    s.click(IDOK);
    return s.answer();
  };
  ASSERT_EQ(none.DoModal(), IDOK);
  // The dialog still ends with OK, so a caller has to check for -1 before it uses the id.
  EXPECT_EQ(none.m_PortfolioID, -1);
}

INSTANTIATE_TEST_SUITE_P(Databases, RecordDialogs, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         pftest::BackendName);

// An exit from two lots of 100 bought on different days, IBM beside MSFT.
class SellDialog : public RecordDialogs {
 protected:
  // Records a purchase of one multiplier-1 lot in March 2005 and returns the id that
  // RecordTransaction put into the transaction. The day decides which lot is older, and the tests
  // later match the id against the lot that a sale refers to.
  LONG Lot(LONG acct, const char* symbol, double q, double p, int day) {
    CTransaction t;
    t.AccountID = acct;
    t.TransType = portfolio::kBuy;
    t.Symbol = symbol;
    t.Quantity = q;
    t.Multiplier = 1.0;
    t.Price = p;
    t.SecType = 1;
    t.Active = TRUE;
    t.Date.SetDate(2005, 3, day);
    t.Time.SetTime(10, 0, 0);
    EXPECT_TRUE(doc->RecordTransaction(t));
    return t.TransID;
  }
  // Sets what an exit needs before DoModal. The symbol is in lower case on purpose, while the lots
  // are stored under "IBM". The date and time are the present, well after the lots were bought.
  void Open(CSellDlg& dlg, LONG acct) {
    dlg.m_pDoc = doc.get();
    dlg.m_AccountID = acct;
    dlg.m_symbol = "ibm";
    dlg.m_commission = 5;
    dlg.m_date = dlg.m_time = COleDateTime::GetCurrentTime();
  }
  // Leaves the focused edit for the commission edit, as a tab would.
  static void Leave(DialogSession& s, int to = 8025) { ::SetFocus(s.item(to)); }
};

TEST_P(SellDialog, SpreadsASaleOverTheLotsOldestFirstAndShowsThem) {
  const LONG acct = Account(Portfolio("Growth", "G-1"), "Main", "M-1", 10000);
  const LONG lot1 = Lot(acct, "IBM", 100, 10, 1);
  const LONG lot2 = Lot(acct, "IBM", 100, 11, 2);
  Lot(acct, "MSFT", 20, 30, 3);
  CSellDlg dlg;
  Open(dlg, acct);
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Exit Position");
    EXPECT_EQ(s.items(8014), (std::vector<std::string>{"IBM", "MSFT"}));
    EXPECT_EQ(s.text(8014), "IBM");
    // Only the chosen symbol's lots count: 100 + 100, without the 20 of MSFT.
    EXPECT_EQ(s.text(8020), "200");
    EXPECT_EQ(s.items(8021), (std::vector<std::string>{"03/01/2005\t100\t10.00", "03/02/2005\t100\t11.00"}));
    // It opens collapsed at the edge above the lots; the button opens them.
    RECT collapsed, edge, full;
    GetWindowRect(s.hwnd(), &collapsed);
    GetWindowRect(s.item(5188), &edge);
    EXPECT_EQ(collapsed.bottom, edge.top);
    EXPECT_TRUE(s.click(8019));
    GetWindowRect(s.hwnd(), &full);
    // The margin of 40 makes sure that the dialog really grew by the height of some rows and not
    // by a few pixels.
    EXPECT_GT(full.bottom, collapsed.bottom + 40);
    // The list's lines are as high as the rows beside it.
    RECT row1, row2;
    GetWindowRect(s.item(5185), &row1);
    GetWindowRect(s.item(8024), &row2);
    // The edits for the lots stand beside the list, so a line's height must equal the distance
    // between two of them, or quantities would drift away from their lots.
    EXPECT_EQ(SendMessage(s.item(8021), LB_GETITEMHEIGHT, 0, 0), row2.top - row1.top);

    s.setText(8022, "150");
    ::SetFocus(s.item(8023));
    s.setText(8023, "12 1/2");
    Leave(s);
    // 150 shares take all 100 of the oldest lot and 50 of the next, so nothing is left for the
    // third row.
    EXPECT_EQ(s.text(5185), "100");
    EXPECT_EQ(s.text(8024), "50");
    EXPECT_EQ(s.text(8028), "0");
    EXPECT_EQ(s.text(5186), "12.5");
    EXPECT_EQ(s.text(5187), "5");
    EXPECT_EQ(s.text(5180), "150");
    // 150 shares at 12.5 are 1875.
    EXPECT_EQ(s.text(5179), "1875.00");
    EXPECT_EQ(s.text(5178), "1880.00");
    EXPECT_EQ(s.text(5184), "5.00");

    const std::string png = zevtest::artifactDir() + "/portfolio_sell_lots.png";
    EXPECT_TRUE(s.savePng(png));
    const zevtest::Picture p = zevtest::loadPng(png);
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    // The two lots' lines carry text, the empty third line none; the
    // picture is the dialog's client area.
    const LONG h = row2.top - row1.top;
    RECT first;
    SendMessage(s.item(8021), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    for (int line = 0; line < 3; ++line) {
      // The position is worked out from the first line, because the list has only two entries and
      // there is no third one to ask for its rectangle.
      POINT o{first.left, first.top + line * h};
      // The list's coordinates are turned into those of the dialog's client area, which is what
      // the picture shows.
      MapWindowPoints(s.item(8021), s.hwnd(), &o, 1);
      const RECT inPicture{o.x, o.y, o.x + (first.right - first.left), o.y + h};
      const int ink = p.count(RGB(0, 0, 0), &inPicture);
      // More than 20 black pixels count as text. The empty line must have none at all, which would
      // also reveal text drawn outside its own line.
      if (line < 2) EXPECT_GT(ink, 20) << "line " << line;
      else EXPECT_EQ(ink, 0) << "line " << line;
    }
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(shown.empty()) << shown.front();
  std::vector<LONG> closed;
  // The sale becomes one transaction for each lot it draws on, pointing to that lot through
  // MasterTrans. The second result lists the lots that are used up: the first is sold out, while
  // the second keeps 100 - 50 = 50 shares and stays open.
  std::vector<CTransaction> rows = dlg.Transactions(&closed);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].MasterTrans, lot1);
  EXPECT_EQ(rows[0].Quantity, 100);
  EXPECT_EQ(rows[0].Price, 12.5);
  EXPECT_EQ(rows[0].Commission, 5);
  EXPECT_EQ(rows[1].MasterTrans, lot2);
  EXPECT_EQ(rows[1].Quantity, 50);
  // The commission is carried by the first row alone, so the rows add up to 5 and not 10.
  EXPECT_EQ(rows[1].Commission, 0);
  EXPECT_EQ(closed, std::vector<LONG>{lot1});
  // Stored here so that the next dialog finds the first lot closed and the second reduced.
  ASSERT_TRUE(doc->RecordTransactions(rows, closed));

  // A second exit offers only what is left, and refuses more than a lot has.
  CSellDlg again;
  Open(again, acct);
  shown.clear();
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.items(8021), (std::vector<std::string>{"03/02/2005\t50\t11.00"}));
    EXPECT_EQ(s.text(8020), "50");
    s.setText(8023, "12");
    // Typed straight into the lot's row, without the total being spread. 60 is more than the 50
    // left, and the message is expected to name that number.
    s.setText(5185, "60");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.setText(5185, "50");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(again.DoModal(), IDOK);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("50"), std::string::npos) << shown[0];
  closed.clear();
  // Only the closed lots matter here; selling the remaining 50 uses up the second one.
  again.Transactions(&closed);
  EXPECT_EQ(closed, std::vector<LONG>{lot2});
}

TEST_P(SellDialog, RefusesAnExitWithNothingToSellOrABadPrice) {
  const LONG acct = Account(Portfolio("Growth", "G-1"), "Main", "M-1", 10000);
  Lot(acct, "IBM", 100, 10, 1);
  CSellDlg dlg;
  Open(dlg, acct);
  work = [&](DialogSession& s) -> INT_PTR {
    s.click(IDOK);  // nothing sold
    EXPECT_FALSE(s.ended());
    ::SetFocus(s.item(8023));
    s.setText(8023, "1.5/2");
    // The price is checked as the focus leaves the field. A text that is no price brings the focus
    // back and stays as typed, so the user can correct it.
    Leave(s);
    EXPECT_EQ(s.focus(), s.item(8023));
    EXPECT_EQ(s.text(8023), "1.5/2");
    s.setText(8023, "");
    s.setText(5185, "10");
    s.click(IDOK);  // shares without a price
    EXPECT_FALSE(s.ended());
    // The price is still empty, yet the message expected for this click is the one about date and
    // time, so that check comes before the price.
    s.setText(5020, "later");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.end(IDCANCEL);
    return s.answer();
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // One message for each refusal, in the order of the steps above: nothing sold, an unreadable
  // price, shares without a price, and a bad time.
  ASSERT_EQ(shown.size(), 4u) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown[0], Text(61495));
  EXPECT_EQ(shown[1], Text(61456));
  EXPECT_EQ(shown[2], Text(61494));
  EXPECT_EQ(shown[3], "Please enter a date and/or time.");
}

// Tests of a derived fixture form a suite of their own, so they need their own instantiation;
// without it they would not run on either database.
INSTANTIATE_TEST_SUITE_P(Databases, SellDialog, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         pftest::BackendName);

}  // namespace
