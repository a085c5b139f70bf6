// The portfolio window in the real main frame on the embedded SQLite
// database: the new and open flows through File > View Portfolio, the pages
// and sheets as accounts come and go, the Summary page read back from the
// grid, the repaint budget on the injected clock, the command states, and
// the window's picture.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Client/DialogModel.h"
#include "Client/client_harness.h"
#include "platform/win32/profile.h"
#include "platform/win32/winsock.h"
#include "rt/rtserver.h"
#include "app/mainframe_commands.h"
#include "frame_env.h"
#include "platform/controls/grid/vcf132.h"
#include "platform/win32/clock.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/window_qt.h"
#include "portfolio/pfdialogs.h"
#include "portfolio/pfdoc.h"
#include "portfolio/pfstrings.h"
#include "portfolio/pfview.h"
#include "rt/dataservicerights.h"
#include "shell/app_dirs.h"
#include "shell/program_settings.h"
#include "support/pictures.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogSession;

// One lot to seed: Write records it as a single buy of quantity at price, so 10 at 100 gives a
// cost basis of 1000.00. A price of 0 is valid and is used for a row without a current price. The
// symbol is a borrowed pointer, so its text must live until Write has returned.
struct Position {
  const char* symbol;
  double quantity, price;
};
// An account to seed, with its positions in the order they are recorded. Write finds the new row
// again by its number, so numbers must differ between the accounts of one test. A hypothetical
// account marks its transactions hypothetical too.
struct Account {
  const char* name;
  const char* number;
  bool hypothetical;
  std::vector<Position> positions;
};

// Fixture for tests that drive the window through commands and dialogs. Its modal responder takes
// answers from queues that a test fills beforehand, and notes the boxes and unanswered dialogs so
// the test can check them afterwards. The derived fixtures add a seeded portfolio or a live server
// on top.
class PortfolioWindow : public frametest::FrameTest {
 protected:
  // The order matters: the ODBC settings and the responder must be in place before start(),
  // because starting raises the logon dialog and a modal without an answer would hold the test up.
  void SetUp() override {
    FrameTest::SetUp();
    ::setenv("ODBCINI", tmp.write("odbc.ini", "").c_str(), 1);
    CPortfolioView::ForgetGridRegistration();
    // Dialogs by caption; message boxes noted and answered from a queue.
    mine = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        // The text is noted before an answer is picked, so boxes holds the messages in the order
        // they came, whatever was replied.
        boxes.push_back(r.text);
        // A modified portfolio asks on closing; its data is in the database already.
        if (boxAnswers.empty() && boxes.back().rfind("Save changes to ", 0) == 0) return IDNO;
        if (boxAnswers.empty()) return IDOK;
        // A queued answer goes to whichever box comes next, the save question included. Queue
        // exactly as many answers as there are boxes expected before the one that matters.
        const INT_PTR a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
      }
      if (DialogSession::isSession(r.object)) {
        auto& s = *static_cast<DialogSession*>(r.object);
        // Handlers are matched on the exact caption and come before anyDialog, which serves
        // dialogs whose caption has no handler left. A caption may have several handlers queued,
        // one used up per appearance of the dialog.
        auto it = handlers.find(s.caption());
        if ((it == handlers.end() || it->second.empty()) && !anyDialog.empty()) {
          // The handler is taken off the queue before it runs, so a dialog it opens in turn meets
          // the next entry and not this one again.
          auto work = std::move(anyDialog.front());
          anyDialog.pop_front();
          return work(s);
        }
        if (it == handlers.end() || it->second.empty()) {
          // A dialog nobody prepared for is cancelled and its caption kept, so a test can tell
          // that it appeared. The forced end covers a dialog that does not close on the Cancel
          // click, which would otherwise stay open.
          dialogs.push_back(s.caption());
          s.click(IDCANCEL);
          if (!s.ended()) s.end(IDCANCEL);
          return s.answer();
        }
        auto work = std::move(it->second.front());
        it->second.pop_front();
        return work(s);
      }
      // The request carries an untyped object pointer, so the kind string has to match before the
      // cast to DialogModel. In this fixture that is the logon dialog.
      if (r.objectKind && std::string(r.objectKind) == kDialogModelObjectKind) {
        auto* d = static_cast<DialogModel*>(r.object);
        if (liveLogon) {
          // The local server, with a user and password remembered.
          d->press(1012);
          d->type(1004, "alice");
          d->type(1005, "secret1");
          // Pressing a check box toggles it, so it is pressed only when still unchecked; otherwise
          // a remembered setting would be switched off.
          if (!d->checked(1006)) d->press(1006);
          d->press(1013);
          d->press(1);
          d->runUntilEnded(10000);
          return d->endCode();
        }
        d->press(2);  // Work Offline
        d->runUntilEnded(10000);
        return d->endCode();
      }
      // Other modals, the print dialog among them, are cancelled. A test that needs one installs a
      // further responder of its own, as the printing test does.
      return IDCANCEL;
    });
    // A derived fixture that must prepare servers or settings first clears startNow and calls
    // start() itself; the responder is already installed by then.
    if (!startNow) return;
    ASSERT_TRUE(start());
    pump();
  }
  void TearDown() override {
    // The frame is stopped while the responder is still there, because closing a modified
    // portfolio asks whether to save it and that box needs its answer.
    stop();
    mine.reset();
    ::unsetenv("ODBCINI");
    FrameTest::TearDown();
  }

  // A portfolio written through a document of its own, as earlier runs left it.
  LONG Write(const char* name, const char* acc, const std::vector<Account>& accounts) {
    // The scratch document connects on its own, adds the portfolio, then each account and its
    // buys, reading every new row back for its ID. The result is the portfolio's ID, or 0 when the
    // row was not found again.
    CPortfolioDoc d;
    EXPECT_TRUE(d.ConnectDatabase());
    CPortfolioData p;
    p.name = name;
    p.identification = acc;
    EXPECT_TRUE(d.AddPortfolio(p));
    // AddPortfolio reports success but not the ID, so the row is looked up by its identification.
    // Two portfolios with the same identification in one test could give the wrong one.
    CPortfolioSet* s = d.QueryPortfolios(0, acc, nullptr);
    const LONG id = s && !s->IsEOF() ? s->m_PortfolioID : 0;
    if (s) s->Close();
    // The account data below names no portfolio; the accounts go to the one the document is set
    // to, so this must come before AddAccount.
    d.m_PortfolioID = id;
    for (const Account& a : accounts) {
      CAccountData ad;
      ad.accountName = a.name;
      ad.accountNo = a.number;
      ad.hypothetical = a.hypothetical;
      ad.openingBalance = 100000;
      EXPECT_TRUE(d.AddAccount(ad));
      // The account's ID is needed as the owner of its transactions, so the row is read back by
      // number among the active accounts. If it is not there, account stays 0 and the buys would
      // belong to no account.
      CAccountSet* as = d.QueryAccounts(0, 0, a.number, TRUE);
      const LONG account = as && !as->IsEOF() ? as->m_AccountID : 0;
      if (as) as->Close();
      for (const Position& pos : a.positions) {
        CTransaction t;
        t.AccountID = account;
        t.TransType = portfolio::kBuy;
        t.SecType = 1;
        t.Symbol = pos.symbol;
        t.Quantity = pos.quantity;
        t.Price = pos.price;
        t.Multiplier = 1;
        t.Hypo = a.hypothetical;
        // Active marks the lot as still open. Selling it whole later clears the flag, which is how
        // the tests recognise a closed lot.
        t.Active = TRUE;
        // A fixed date keeps the lots independent of the day the test runs. The deposits in the
        // tests are dated 5 March 2026, three days after these buys.
        t.Date.SetDate(2026, 3, 2);
        t.Time.SetTime(10, 0, 0);
        EXPECT_TRUE(d.RecordTransaction(t));
      }
    }
    d.m_PortfolioID = -1;  // the scratch document shows none
    return id;
  }
  // Sends a menu command to the main frame and then pumps, so that work the command posted is done
  // before the caller checks anything. Dialog handlers must be queued before the call, since the
  // dialogs run inside it.
  void command(UINT id) {
    frame()->SendMessage(WM_COMMAND, id);
    pump();
  }
  // The same for a command handled by the portfolio's own view, sent to it directly without
  // routing through the frame.
  void viewCommand(CPortfolioView* v, UINT id) {
    v->SendMessage(WM_COMMAND, id);
    pump();
  }
  // Documents that show a portfolio, in the order they are listed as open. A scratch document has
  // an ID of -1 and is left out, so tests that want to prove that nothing at all remains look at
  // OpenDocuments() instead.
  static std::vector<CPortfolioDoc*> docs() {
    std::vector<CPortfolioDoc*> out;
    for (CPortfolioDoc* d : CPortfolioDoc::OpenDocuments())
      if (d->m_PortfolioID > 0) out.push_back(d);
    return out;
  }
  // A null document gives a null view, so a failed open can be passed straight in and asserted on
  // afterwards.
  static CPortfolioView* viewOf(CPortfolioDoc* d) { return d ? static_cast<CPortfolioView*>(d->m_pView) : nullptr; }
  // Opens through View Portfolio, choosing `name` when the chooser comes.
  CPortfolioDoc* open(const char* name = nullptr, std::vector<std::string>* offered = nullptr) {
    // Without a name no chooser is prepared for, which suits a database holding a single
    // portfolio: that one opens directly. If a chooser came all the same, the responder would
    // cancel it and the result would be null.
    if (name)
      handlers["Portfolio List"].push_back([=](DialogSession& s) -> INT_PTR {
        // The entries read as name, tab, number, such as "Growth\tG-1", so matching the start of
        // the text is enough to find a name. The list is copied out before the choice, because the
        // double click ends the dialog.
        const auto items = s.items(8024);
        if (offered) *offered = items;
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i].rfind(name, 0) == 0) s.doubleClick(8024, static_cast<int>(i));
        if (!s.ended()) s.click(IDCANCEL);
        return s.answer();
      });
    // Success is judged by the count of shown portfolios growing, and the new document is taken
    // from the end of the list. When the count stays the same, the boxes and dialogs seen so far
    // are printed to show what stopped it.
    const auto before = docs().size();
    command(ID_VIEW_PORTFOLIO);
    const auto now = docs();
    if (now.size() <= before) {
      std::string why;
      for (auto& b : boxes) why += "box: " + b + "\n";
      for (auto& d : dialogs) why += "dialog: " + d + "\n";
      std::printf("not opened:\n%s", why.c_str());
    }
    return now.size() > before ? now.back() : nullptr;
  }
  // Reads the texts of one grid column from row 1 down to rows; the grid counts its rows from 1.
  std::vector<std::string> column(CPortfolioView* v, int c, int rows) {
    std::vector<std::string> out;
    for (int r = 1; r <= rows; ++r) out.push_back(v->CellText(r, c));
    return out;
  }

  std::unique_ptr<platform::ScopedModalResponder> mine;
  // Answers for dialogs by caption, each used once and in the order queued.
  std::map<std::string, std::deque<std::function<INT_PTR(DialogSession&)>>> handlers;
  // Replies for message boxes, first in first out. When it is empty, the save question gets No and
  // other boxes get OK.
  std::deque<INT_PTR> boxAnswers;
  // Answers for dialogs whose caption the test does not name, such as confirmations; used only
  // when no handler for the caption is left.
  std::deque<std::function<INT_PTR(DialogSession&)>> anyDialog;
  // Chooses between logging on to the local server and working offline. It is read when the logon
  // dialog appears, so it must be set before start().
  bool liveLogon = false;
  bool startNow = true;
};

// The four bytes as they lie in memory, which makes them little-endian on a little-endian host.
// They are joined with other fields to build a binary server record.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The lots of an account by symbol: (quantity, active).
std::vector<std::pair<double, bool>> Lots(CPortfolioDoc* doc, LONG account, const char* symbol) {
  std::vector<std::pair<double, bool>> out;
  // Only the buys are read, with the quantity as bought. A partial sale does not change it: after
  // selling 40 of 100 the lot still reads 100 and active, and what is left has to be taken from
  // the position row.
  CTransSet* s = doc->QueryTransactions(account, symbol, portfolio::kBuy);
  for (; s && !s->IsEOF(); s->MoveNext()) out.emplace_back(s->m_Quantity, s->m_Active != FALSE);
  if (s) s->Close();
  return out;
}

TEST_F(PortfolioWindow, WithNoPortfolioTheQuestionIsAskedAndNoLeavesNoWindow) {
  boxAnswers = {IDNO};
  EXPECT_EQ(open(), nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "There are no Portfolios created yet.\nDo you want to create a new Portfolio?");
  EXPECT_TRUE(docs().empty());
  // The full list is checked as well as docs(), because docs() would hide an empty document left
  // behind with no portfolio in it.
  EXPECT_TRUE(CPortfolioDoc::OpenDocuments().empty());
}

TEST_F(PortfolioWindow, ADataSourceThatCannotBeOpenedSaysWhyAndLeavesNoWindow) {
  // The user's own ZEVPF: a database file in a folder that is not there.
  tmp.write("odbc.ini", "[ZEVPF]\nDriver=SQLite3\nDatabase=" + tmp.file("gone/pf.db") + "\n");
  // Both ways in, opening and creating, have to stop at the connection, so the same expectations
  // hold for each. The notes are cleared first to keep one command's boxes from answering for the
  // other.
  for (UINT id : {ID_VIEW_PORTFOLIO, ID_FILE_NEW_PORTFOLIO}) {
    boxes.clear();
    dialogs.clear();
    command(id);
    ASSERT_FALSE(boxes.empty()) << id;
    const std::string prefix =
        "could not open Database. Check the DSN and make sure the database file is not read only: ";
    EXPECT_EQ(boxes[0].rfind(prefix, 0), 0u) << boxes[0];
    // The driver's own words follow.
    EXPECT_GT(boxes[0].size(), prefix.size() + 5) << boxes[0];
    // The failure must be told before any chooser or entry dialog is offered; a dialog without a
    // handler would have left its caption here.
    EXPECT_TRUE(dialogs.empty()) << dialogs.front();
    EXPECT_TRUE(CPortfolioDoc::OpenDocuments().empty()) << id;
  }
}

TEST_F(PortfolioWindow, ANewPortfolioAndItsFirstAccountAreStoredTogetherOrNotAtAll) {
  // Queues the answers to the two dialogs of the new portfolio flow. The account's number is
  // derived from the portfolio's, so "G-1" gives "G-1-T". Where OK is refused the dialog is
  // cancelled, so that a rejected entry fails the test and does not leave the dialog open.
  auto fillIn = [&](const char* name, const char* number) {
    handlers["New Portfolio"].push_back([=](DialogSession& s) -> INT_PTR {
      s.setText(8020, name);
      s.setText(8021, number);
      s.click(IDOK);
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
    handlers["Create a new Account"].push_back([=](DialogSession& s) -> INT_PTR {
      s.setText(8020, "Trading");
      s.setText(8023, (std::string(number) + "-T").c_str());
      s.setText(5185, "1000");
      s.click(IDOK);
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
  };
  // Reads the stored state through a fresh connection, so the result does not depend on what an
  // open window holds. Accounts are asked for without naming a portfolio, so one left without an
  // owner would show up in the list too.
  auto portfolios = [] {
    CPortfolioDoc d;
    EXPECT_TRUE(d.ConnectDatabase());
    std::vector<std::string> out;
    CPortfolioSet* s = d.QueryPortfolios(0, nullptr, nullptr);
    for (; s && !s->IsEOF(); s->MoveNext()) out.push_back(s->m_PFName.GetString());
    if (s) s->Close();
    CAccountSet* a = d.QueryAccounts(0, 0, nullptr, FALSE);
    for (; a && !a->IsEOF(); a->MoveNext()) out.push_back(std::string("account ") + a->m_AcctName.GetString());
    if (a) a->Close();
    return out;
  };
  // A failing account write, or a portfolio row that cannot be read back:
  // nothing is stored, no account is owned by no portfolio, no window.
  struct Case {
    // One way for the flow to fail: the trigger that causes it and the text the user must be told.
    const char* what;
    const char* trigger;
    const char* told;
  };
  const Case cases[] = {
      {"the account cannot be written",
       "CREATE TRIGGER failing BEFORE INSERT ON \"Accounts\" BEGIN SELECT RAISE(ABORT, 'the disk is full'); END",
       "the disk is full"},
      {"the portfolio cannot be read back",
       "CREATE TRIGGER failing AFTER INSERT ON \"Portfolios\" BEGIN DELETE FROM \"Portfolios\" WHERE "
       "\"PortfolioID\" = NEW.\"PortfolioID\"; END",
       "the new row could not be read back."},
  };
  for (const Case& c : cases) {
    {
      CPortfolioDoc d;
      ASSERT_TRUE(d.ConnectDatabase());
      // A trigger is part of the database, so it outlives this document and strikes when the
      // command writes through its own connection. The first case aborts the account's insert; the
      // second deletes the portfolio's row straight after its insert, so that the insert succeeds
      // but reading it back finds nothing.
      d.Database().ExecuteSQL(c.trigger);
    }
    // A flow that fails early can leave an answer unused, and the next round would then take that
    // stale one first.
    handlers.clear();
    fillIn("Growth", "G-1");
    boxes.clear();
    command(ID_FILE_NEW_PORTFOLIO);
    EXPECT_TRUE(CPortfolioDoc::OpenDocuments().empty()) << c.what;
    const auto left = portfolios();
    EXPECT_TRUE(left.empty()) << c.what << ": " << left.front();
    ASSERT_FALSE(boxes.empty()) << c.what;
    EXPECT_NE(boxes.back().find(c.told), std::string::npos) << c.what << ": " << boxes.back();
    CPortfolioDoc d;
    ASSERT_TRUE(d.ConnectDatabase());
    // The trigger has to go before the next case, since both use the same name and the final run
    // must be able to write.
    d.Database().ExecuteSQL("DROP TRIGGER failing");
  }
  // Written: the window shows the Summary page and the account's page.
  handlers.clear();
  // The same name and number are used again, now expected to work, which also shows that the
  // failed rounds left nothing in the way.
  fillIn("Growth", "G-1");
  command(ID_FILE_NEW_PORTFOLIO);
  EXPECT_EQ(portfolios(), (std::vector<std::string>{"Growth", "account Trading"}));
  ASSERT_EQ(docs().size(), 1u);
  CPortfolioDoc* doc = docs()[0];
  EXPECT_EQ(std::string(doc->GetTitle()), "Portfolio - Growth (G-1)");
  // Two pages: the Summary page at index 1 and the one account at index 2.
  ASSERT_EQ(doc->CountPages(), 2);
  EXPECT_EQ(std::string(doc->GetPage(2)->m_name), "Trading");
  EXPECT_TRUE(viewOf(doc)->IsWindowVisible());
}

TEST_F(PortfolioWindow, TheChooserListsOnlyThoseNotOpenAndWithAllOpenSaysSo) {
  Write("Growth", "G-1", {{"Stocks", "S-1", false, {{"IBM", 10, 100}}}});
  Write("Income", "I-1", {{"Bonds", "B-1", false, {}}});
  std::vector<std::string> offered;
  CPortfolioDoc* growth = open("Growth", &offered);
  ASSERT_NE(growth, nullptr) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(offered, (std::vector<std::string>{"Growth\tG-1", "Income\tI-1"}));
  EXPECT_EQ(std::string(growth->GetTitle()), "Portfolio - Growth (G-1)");
  // One portfolio is left to open, yet the chooser still comes and lists just that one. With the
  // database holding a single portfolio, by contrast, it opens without asking.
  CPortfolioDoc* income = open("Income", &offered);
  ASSERT_NE(income, nullptr);
  EXPECT_EQ(offered, (std::vector<std::string>{"Income\tI-1"}));
  boxes.clear();
  // With nothing left to offer, a message takes the chooser's place and no document is added.
  EXPECT_EQ(open(), nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "All available Portfolios are already open.");
}

TEST_F(PortfolioWindow, APortfolioWithAllAccountsClosedShowsOnlyItsSummaryPage) {
  const LONG id = Write("Closed", "C-1", {{"Old", "O-1", false, {{"IBM", 5, 50}}}});
  {
    CPortfolioDoc d;
    ASSERT_TRUE(d.ConnectDatabase());
    CAccountSet* a = d.QueryAccounts(id, 0, nullptr, TRUE);
    ASSERT_TRUE(a && !a->IsEOF());
    // The update writes a whole set of values, so it starts from those of the record and changes
    // just the flag; the other columns keep what they had.
    CAccountValues v = CAccountValues::Of(*a);
    v.Active = FALSE;
    ASSERT_TRUE(d.UpdateAccount(a, v));
    a->Close();
  }
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  // The account still exists in the database, but an inactive one gets no page, which leaves the
  // Summary page as the only and current one.
  EXPECT_EQ(doc->CountPages(), 1);
  ASSERT_NE(doc->m_pCurrentPage, nullptr);
  EXPECT_EQ(std::string(doc->m_pCurrentPage->m_name), "Summary");
  EXPECT_EQ(doc->m_pCurrentPage->m_index, 1);
}

TEST_F(PortfolioWindow, TheSummaryPageListsAccountsInNameOrderWithGreenHeadersAndTotals) {
  // The accounts are seeded out of name order on purpose, so that sorted pages cannot come from
  // the order of insertion. Within an account the positions keep their order of entry: MSFT stays
  // before AAPL.
  Write("Family", "F-1",
        {{"Zeta", "Z-1", false, {{"IBM", 10, 100}}},
         {"Alpha", "A-1", false, {{"MSFT", 20, 50}, {"AAPL", 5, 200}}},
         {"Dream", "D-1", true, {{"GE", 100, 10}}}});
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(doc->CountPages(), 4);
  // Pages in name order; the first account is current.
  EXPECT_EQ(std::string(doc->GetPage(2)->m_name), "Alpha");
  EXPECT_EQ(std::string(doc->GetPage(3)->m_name), "Dream");
  EXPECT_EQ(std::string(doc->GetPage(4)->m_name), "Zeta");
  EXPECT_EQ(doc->m_pCurrentPage, doc->GetPage(2));
  // To the Summary page as the user does: its sheet tab.
  v->Grid().SetProperty(vcf132::kCurrentSheet, VT_I4, 1);
  pump();
  ASSERT_EQ(doc->m_pCurrentPage, doc->GetPage(1));
  // Painted by the timer's passes, in a window tall enough for every row.
  v->GetParentFrame()->MoveWindow(0, 0, 900, 600);
  EXPECT_TRUE(pumpUntil([&] { return v->CellText(12, 6) != "" && doc->m_pCurrentPage->DirtyRowCount() == 0; }))
      << doc->m_pCurrentPage->DirtyRowCount() << " waiting, rows " << doc->m_pCurrentPage->GetRowCount() << ", bottom "
      << v->BottomVisibleRow() << ", cost " << v->CellText(12, 6) << "|" << v->CellText(4, 6) << "|" << v->CellText(2, 6);
  const std::vector<std::string> symbols = column(v, 2, 12);
  // Twelve rows: Alpha takes a header, two positions, its totals and a blank row, which makes 5;
  // Dream a header, one position, totals and a blank, up to 9; Zeta a header, one position and
  // totals, up to 12. No blank row follows the last account.
  EXPECT_EQ(symbols, (std::vector<std::string>{"Alpha", "MSFT", "AAPL", "Totals", "", "Dream (Hypothetical)", "GE",
                                                "Totals", "", "Zeta", "IBM", "Totals"}));
  // Totals: each account's own, the hypothetical one included in its row.
  const int cost = 6;  // Cost Basis
  // Alpha: 20 x 50 + 5 x 200 = 2000. Dream: 100 x 10 = 1000. Zeta: 10 x 100 = 1000.
  EXPECT_EQ(v->CellText(4, cost), "2000.00");
  EXPECT_EQ(v->CellText(8, cost), "1000.00");
  EXPECT_EQ(v->CellText(12, cost), "1000.00");
  // The strip leaves the hypothetical account out.
  EXPECT_EQ(v->StripLabel(0), "Investment:");
  // Alpha's 2000 and Zeta's 1000. With Dream's 1000 counted in, it would read 4000.00.
  EXPECT_EQ(v->StripValue(0), "3000.00");
  // Header and totals rows light green; positions not.
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(v->Grid().m_hWnd, "portfolio_summary_page");
  ASSERT_FALSE(p.empty()) << p.error;
  const COLORREF green = RGB(128, 255, 128);
  // Grid rows start under the 20-pixel headings, 17 pixels each at the
  // default height; column 3 is clear of text in the header rows.
  LONG x = 0, y = 0, w = 0, h = 0;
  v->Grid().InvokeHelper(vcf132::kRangeTwips, DISPATCH_METHOD, VT_EMPTY, nullptr,
                         reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4), 1, 1,
                         1, 1, &x, &y, &w, &h);
  // The grid reports sizes in twips, and at 96 dpi a pixel is 15 of them.
  const int rowPx = h / 15;
  auto rowRect = [&](int r) {
    // The rectangle is drawn in from the row's edges to keep clear of the grid lines and the
    // neighbouring rows. With rows of 17 pixels, row 4 starts at 20 + 3 x 17 = 71 and is sampled
    // from 72 to 86.
    const int top = 20 + (r - 1) * rowPx;
    return RECT{40 + 1, top + 1, 40 + 200, top + rowPx - 2};
  };
  EXPECT_TRUE(zevtest::holds(p, rowRect(1), green, 200)) << "header row";
  EXPECT_TRUE(zevtest::holds(p, rowRect(4), green, 200)) << "totals row";
  EXPECT_FALSE(zevtest::holds(p, rowRect(2), green, 1)) << "a position row";
  EXPECT_FALSE(zevtest::holds(p, rowRect(5), green, 1)) << "the blank row";
  // Header and totals rows bold and italic, a position row neither.
  struct Style {
    int row;
    bool boldItalic;
  };
  for (const Style& st : {Style{1, true}, Style{4, true}, Style{6, true}, Style{8, true}, Style{2, false}}) {
    // The font properties speak for the current selection, so the cell is selected before they are
    // read.
    v->Grid().InvokeHelper(vcf132::kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), st.row, 2, st.row, 2);
    // Both start as the opposite of what is expected, so a property call that wrote nothing back
    // would fail the check instead of passing it.
    BOOL bold = !st.boldItalic, italic = !st.boldItalic;
    v->Grid().GetProperty(vcf132::kFontBold, VT_BOOL, &bold);
    v->Grid().GetProperty(vcf132::kFontItalic, VT_BOOL, &italic);
    EXPECT_EQ(bold != FALSE, st.boldItalic) << "row " << st.row;
    EXPECT_EQ(italic != FALSE, st.boldItalic) << "row " << st.row;
  }
}

TEST_F(PortfolioWindow, AccountsAddedAndClosedMoveThePagesAndTheirIndexes) {
  Write("Family", "F-1", {{"Alpha", "A-1", false, {}}, {"Beta", "B-1", false, {}}, {"Gamma", "G-1", false, {}}});
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  // Adds an account page after the current one. The index goes in as the current page's and comes
  // back as the place of the new page, negative when it was appended at the end.
  auto addAccount = [&](const char* name, const char* number) {
    handlers["Add Account"].push_back([=](DialogSession& s) -> INT_PTR {
      (void)s;
      return IDCANCEL;
    });
    CAccountData d;
    d.accountName = name;
    d.accountNo = number;
    int s = static_cast<int>(doc->m_pCurrentPage->m_index);
    // make_pair takes s by reference and copies it once its arguments have been evaluated, so the
    // second member is the index as AddAccountPage left it, not the one passed in.
    return std::make_pair(doc->AddAccountPage(&s, d), s);
  };
  // Page 2 (Alpha) is current: the new page goes after it, later ones move.
  auto [first, at] = addAccount("Delta", "D-1");
  ASSERT_NE(first, nullptr);
  // Delta takes index 3 behind Alpha at 2, which moves Beta from 3 to 4 and Gamma from 4 to 5.
  EXPECT_EQ(at, 3);
  EXPECT_EQ(first->m_index, 3);
  EXPECT_EQ(std::string(doc->GetPage(4)->m_name), "Beta");
  EXPECT_EQ(std::string(doc->GetPage(5)->m_name), "Gamma");
  // With the last page current it is appended, told by a negative index.
  doc->SelectPage(5, TRUE);
  auto [last, end] = addAccount("Omega", "W-1");
  ASSERT_NE(last, nullptr);
  // The sign tells the caller that the page went to the end, the value that it is page 6.
  EXPECT_EQ(end, -6);
  EXPECT_EQ(doc->GetPage(6), last);
  // Closing page 2 makes page 1 current; closing page 4 makes page 3.
  int two = 2;
  // The pages are now Summary, Alpha, Delta, Beta, Gamma, Omega. Closing 2 removes Alpha and moves
  // the rest down, so the 4 closed next is Gamma and not Beta.
  doc->CloseAccountPage(&two);
  EXPECT_EQ(two, 1);
  EXPECT_EQ(doc->m_pCurrentPage, doc->GetPage(1));
  int four = 4;
  doc->CloseAccountPage(&four);
  EXPECT_EQ(four, 3);
  EXPECT_EQ(doc->CountPages(), 4);
  // The closed accounts are inactive in the database.
  CAccountSet* a = doc->QueryAccounts(doc->m_PortfolioID, 0, nullptr, TRUE);
  std::vector<std::string> active;
  for (; a && !a->IsEOF(); a->MoveNext()) active.push_back(a->m_AcctName.GetString());
  if (a) a->Close();
  // Alpha and Gamma, the two closed, are missing; the two accounts added during the test are
  // stored and active.
  EXPECT_EQ(active, (std::vector<std::string>{"Beta", "Delta", "Omega"}));
}

TEST_F(PortfolioWindow, SavingWritesAnEmptyFileAndOpeningAnyFileShowsTheChooser) {
  Write("Growth", "G-1", {{"Stocks", "S-1", false, {}}});
  Write("Income", "I-1", {{"Bonds", "B-1", false, {}}});
  CPortfolioDoc* doc = open("Growth");
  ASSERT_NE(doc, nullptr);
  const std::string file = tmp.file("mine.prt");
  ASSERT_TRUE(doc->OnSaveDocument(file.c_str()));
  EXPECT_TRUE(fs::exists(file));
  // The portfolio lives in the database, so the saved file carries no content; it merely exists.
  EXPECT_EQ(fs::file_size(file), 0u);
  tmp.write("other.prt", "anything at all");
  std::vector<std::string> offered;
  handlers["Portfolio List"].push_back([&](DialogSession& s) -> INT_PTR {
    offered = s.items(8024);
    s.click(IDCANCEL);
    return s.answer();
  });
  CPortfolioDoc other;
  // The file's text plays no part: opening brings the chooser, which lists what is not open yet,
  // and cancelling it makes the open fail.
  EXPECT_FALSE(other.OnOpenDocument(tmp.file("other.prt").c_str()));
  EXPECT_EQ(offered, (std::vector<std::string>{"Income\tI-1"}));
}

TEST_F(PortfolioWindow, ARepaintPassPaintsTheVisibleRowsWithinItsBudgetAndGoesOnAtTheNextTick) {
  std::vector<Position> many;
  // The positions hold pointers to these names, so the buffers must outlive the vector. "S59" and
  // its terminator fit well within the 8 characters.
  static char names[60][8];
  for (int i = 0; i < 60; ++i) {
    std::snprintf(names[i], sizeof names[i], "S%02d", i);
    many.push_back({names[i], 10, 10.0 + i});
  }
  Write("Big", "B-1", {{"Many", "M-1", false, many}});
  // The clock is replaced before the portfolio is opened, so that the view's timer and its budget
  // both run on the time the test hands out.
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  CPFPage* page = doc->m_pCurrentPage;
  ASSERT_EQ(page->GetRowCount(), 60);
  const int bottom = v->BottomVisibleRow();
  // The test needs a row beyond the painted range, which is the visible rows and two more. On a
  // window tall enough for all 60 it would prove nothing.
  ASSERT_LT(bottom + 2, 60);
  // Everything waits; a slow painter: 30 ms a row.
  page->MarkAllRows();
  // The hook runs after each painted row and makes it cost 30 ms, so the pass runs into its limit
  // at a known row whatever the machine's speed.
  v->m_afterRowPainted = [&](CPFObj&) { clock.skip(30); };
  v->m_rowsPainted = 0;
  v->m_totalsRuns = 0;
  EXPECT_TRUE(v->RefreshDirtyRows(TRUE));  // the budget ran out
  // The limit is looked at after a row is painted: at 60 ms the pass goes on, at 90 it is over 75
  // and stops, with three rows done.
  EXPECT_EQ(v->m_rowsPainted, 3);          // 30, 60, 90 > 75
  // The totals belong to the end of a complete pass; a pass that was cut short leaves them for
  // later.
  EXPECT_EQ(v->m_totalsRuns, 0);
  // The idle refresh answers more while visible rows wait.
  EXPECT_TRUE(doc->OnIdleRefresh(0));
  // Without the hook painting takes no time on this clock, so the next pass is not cut short and
  // reaches the last of the rows it covers.
  v->m_afterRowPainted = nullptr;
  clock.advance(300);
  pump();
  // Rows up to two below the bottom are painted, a row far below waits.
  EXPECT_EQ(page->FindByRow(bottom + 2)->m_dirty, 0);
  EXPECT_NE(page->FindByRow(60)->m_dirty, 0);
  // Row 60 is still waiting, but it is out of view, so there is no more idle work to ask for.
  // Otherwise a long page would keep the idle loop busy without end.
  EXPECT_FALSE(doc->OnIdleRefresh(0));
  // A frozen or disconnected view paints nothing.
  page->MarkAllRows();
  v->m_rowsPainted = 0;
  v->m_frozen = TRUE;
  EXPECT_FALSE(v->RefreshDirtyRows(TRUE));
  v->m_frozen = FALSE;
  doc->m_disconnected = TRUE;
  clock.advance(600);
  EXPECT_EQ(v->m_rowsPainted, 0);
  doc->m_disconnected = FALSE;
}

TEST_F(PortfolioWindow, APassTotalsOnceAndAnUnchangedPriceRepaintsTheRowWithoutTotals) {
  // GIFT is bought at 0, which leaves it nothing to fall back on for a current price. IBM has no
  // live price either, but shows its average of 100 and a market value of 10 x 100.
  Write("Family", "F-1", {{"Alpha", "A-1", false, {{"IBM", 10, 100}, {"MSFT", 20, 50}, {"GIFT", 5, 0}}}});
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  CPFPage* page = doc->m_pCurrentPage;
  ASSERT_TRUE(pumpUntil([&] { return page->DirtyRowCount() == 0; }));
  CPFObj* ibm = page->FindRowBySymbol("IBM");
  CPFObj* gift = page->FindRowBySymbol("GIFT");
  ASSERT_TRUE(ibm && gift);
  // Columns: P, Symbol, Quantity, Price, Current Price, Cost Basis, Market
  // Value, P/L, P/L %. No live price, no close and an average of 0: no
  // current price and no market value, the rest as usual.
  const int g = gift->m_rowNumber, r = ibm->m_rowNumber;
  EXPECT_EQ(v->CellText(g, 2), "GIFT");
  EXPECT_EQ(v->CellText(g, 3), "5");
  EXPECT_EQ(v->CellText(g, 5), "");
  EXPECT_EQ(v->CellText(g, 7), "");
  EXPECT_EQ(v->CellText(r, 5), "100");
  EXPECT_EQ(v->CellText(r, 7), "1000.00");
  // A whole pass: every row painted, the totals once at its end.
  page->MarkAllRows();
  v->m_rowsPainted = 0;
  v->m_totalsRuns = 0;
  // FALSE says that no rows were left over, in contrast to a pass that ran out of its budget.
  EXPECT_FALSE(v->RefreshDirtyRows(TRUE));
  EXPECT_EQ(v->m_rowsPainted, 3);
  EXPECT_EQ(v->m_totalsRuns, 1);
  EXPECT_EQ(page->DirtyRowCount(), 0);
  // A row's update painted at once: its cells written again, the totals
  // only when the price differs from the one shown.
  struct Case {
    const char* what;
    double shownBefore;
    int totals;
  };
  const Case cases[] = {{"the price shown", 100, 0}, {"another price shown before", 99, 1}};
  for (const Case& c : cases) {
    // m_lastPrice is the price the row last showed. The price to paint is 100 both times, so a 100
    // here means no change and a 99 means a change that the totals must follow.
    ibm->m_item.m_lastPrice = c.shownBefore;
    // The cell is emptied behind the row's back, so that finding "100" in it again proves that it
    // was written, even when the price had not changed.
    v->Grid().InvokeHelper(vcf132::kCellText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_BSTR), static_cast<LONG>(r), LONG{5}, "");
    ASSERT_EQ(v->CellText(r, 5), "") << c.what;
    doc->UpdateAllViews(nullptr, CPortfolioDoc::kHintRow, ibm);
    // Cleared after the update is announced, so the count covers just the painting that follows.
    v->m_totalsRuns = 0;
    page->PaintDirtyRows();
    EXPECT_EQ(v->CellText(r, 5), "100") << c.what;
    EXPECT_EQ(v->m_totalsRuns, c.totals) << c.what;
    EXPECT_EQ(page->DirtyRowCount(), 0) << c.what;
  }
}

TEST_F(PortfolioWindow, AMinimisedHiddenFrozenOrDisconnectedViewPaintsNothingUntilBack) {
  Write("Family", "F-1", {{"Alpha", "A-1", false, {{"IBM", 10, 100}, {"MSFT", 20, 50}}}});
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  CPFPage* page = doc->m_pCurrentPage;
  CWnd* frame = v->GetParentFrame();
  clock.advance(300);
  pump();
  ASSERT_EQ(page->DirtyRowCount(), 0);
  // A state in which the view must not paint, with the way into it and the way back. The cases run
  // on the same window, so each back has to undo its away completely.
  struct Case {
    const char* what;
    std::function<void()> away, back;
  };
  const Case cases[] = {
      {"minimised", [&] { frame->ShowWindow(SW_MINIMIZE); }, [&] { frame->ShowWindow(SW_RESTORE); }},
      {"hidden", [&] { frame->ShowWindow(SW_HIDE); }, [&] { frame->ShowWindow(SW_SHOW); }},
      {"frozen", [&] { v->m_frozen = TRUE; }, [&] { v->m_frozen = FALSE; }},
      {"disconnected", [&] { doc->m_disconnected = TRUE; }, [&] { doc->m_disconnected = FALSE; }},
  };
  for (const Case& c : cases) {
    c.away();
    pump();
    // The rows are marked after the view has gone away, so these marks have to last through the
    // ticks; work dropped meanwhile would leave stale figures once the window is back.
    page->MarkAllRows();
    v->m_rowsPainted = 0;
    for (int tick = 0; tick < 3; ++tick) {
      clock.advance(300);
      pump();
    }
    EXPECT_EQ(v->m_rowsPainted, 0) << c.what;
    EXPECT_EQ(page->DirtyRowCount(), 2) << c.what;
    c.back();
    clock.advance(300);
    pump();
    // The counter was not cleared again after the idle ticks, so 2 means that both rows were
    // painted once, in the single tick after coming back.
    EXPECT_EQ(v->m_rowsPainted, 2) << c.what;
    EXPECT_EQ(page->DirtyRowCount(), 0) << c.what;
  }
}

TEST_F(PortfolioWindow, CommandStatesFollowTheModeThePageAndTheActiveRow) {
  Write("Family", "F-1", {{"Alpha", "A-1", false, {{"IBM", 10, 100}}}});
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  // Stands in for a menu item and keeps what the view's update handlers set. The starting values,
  // enabled and a check of -1, tell a command whose handler did not set a check mark from one that
  // was unchecked with 0.
  struct Recorder : CCmdUI {
    bool enabled = true;
    int check = -1;
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int c) override { check = c; }
    void SetRadio(BOOL on) override { check = on ? 1 : 0; }
    void SetText(LPCTSTR) override {}
  };
  auto state = [&](UINT id) {
    Recorder r;
    r.m_nID = id;
    // FALSE keeps a command without a handler from being disabled automatically, so a disabled
    // state found here comes from the view itself.
    r.DoUpdate(v, FALSE);
    return std::make_pair(r.enabled, r.check);
  };
  using namespace portfolio;
  auto activeRow = [&](int r) {
    v->Grid().InvokeHelper(vcf132::kSetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), r, 2);
  };
  // The order is tied to the table below: letter i of a row belongs to command i, and the three
  // view modes must stay first because the check marks are read from the first three entries.
  const UINT ids[] = {ID_PF_VIEW_POSITIONS,       ID_PF_VIEW_ACCOUNT_TRANS, ID_PF_VIEW_POSITION_TRANS,
                      ID_PF_EDIT_TRANSACTION,     ID_PF_DELETE_TRANSACTION, ID_PF_TRANSACTION_PROPERTIES,
                      ID_PF_ENTER_POSITION,       ID_PF_EDIT_ACCOUNT,       ID_PF_CLOSE_ACCOUNT,
                      ID_PF_ACCOUNT_PROPERTIES,   ID_PF_EXIT_POSITION,      ID_PF_DEPOSIT,
                      ID_PF_WITHDRAWAL,           ID_PF_PRICE_HISTORY,      ID_PF_ADD_ACCOUNT};
  // One situation and the states expected in it. Each setUp continues from where the previous row
  // left the view, so the rows cannot be reordered or run singly.
  struct Row {
    const char* when;
    std::function<void()> setUp;
    const char* enabled;  // E or d, one a command in the order above
    int checks[3];        // of the three view modes
  };
  const Row table[] = {
      {"position mode, a position row", [&] { activeRow(1); }, "EEEEEEEEEEEEEEE", {1, 0, 0}},
      {"position mode, an empty row", [&] { activeRow(5); }, "EEdEEEEEEEEEEdE", {1, 0, 0}},
      {"account transactions, a buy", [&] { viewCommand(v, ID_PF_VIEW_ACCOUNT_TRANS); activeRow(1); },
       "EEEEEEEEEEEEEEE", {0, 1, 0}},
      {"account transactions, a deposit",
       [&] {
         // The deposit is needed as a row that is a transaction but has no symbol: it can be
         // edited and deleted, while the price history stays disabled.
         handlers["Transaction Activity - Alpha Account"].push_back([](DialogSession& s) -> INT_PTR {
           s.setText(5189, "500");
           s.setText(5019, "03/05/2026");
           s.setText(5020, "14:30:00");
           s.click(IDOK);
           if (!s.ended()) s.click(IDCANCEL);
           return s.answer();
         });
         viewCommand(v, ID_PF_DEPOSIT);
         ASSERT_EQ(v->CellText(2, 1), "Deposit");
         activeRow(2);
       },
       "EEEEEEEEEEEEEdE", {0, 1, 0}},
      {"account transactions, an empty row", [&] { activeRow(7); }, "EEddddEEEEEEEdE", {0, 1, 0}},
      {"position transactions", [&] { activeRow(1); viewCommand(v, ID_PF_VIEW_POSITION_TRANS); activeRow(1); },
       "EEdEEEEEEEEddEE", {0, 0, 1}},
      {"the Summary page, its header row",
       [&] {
         // Back to position mode first, since the mode check marks are compared on the Summary
         // page too. Of the fifteen commands, just the two views that need no position and adding
         // an account remain enabled there.
         viewCommand(v, ID_PF_VIEW_POSITIONS);
         v->Grid().SetProperty(vcf132::kCurrentSheet, VT_I4, 1);
         pump();
         ASSERT_EQ(doc->m_pCurrentPage, doc->GetPage(1));
         activeRow(1);
       },
       "EEddddddddddddE", {1, 0, 0}},
  };
  for (const Row& row : table) {
    row.setUp();
    for (size_t i = 0; i < std::size(ids); ++i)
      EXPECT_EQ(state(ids[i]).first, row.enabled[i] == 'E') << row.when << ": " << ids[i];
    for (int m = 0; m < 3; ++m) EXPECT_EQ(state(ids[m]).second, row.checks[m]) << row.when << ": mode " << ids[m];
  }
}


// Fixture for commands on an open portfolio with one account, Alpha, holding IBM in row 1 and MSFT
// in row 2, both at a cost of 1000.
class PortfolioCommands : public PortfolioWindow {
 protected:
  void SetUp() override {
    PortfolioWindow::SetUp();
    Write("Family", "F-1", {{"Alpha", "A-1", false, {{"IBM", 100, 10}, {"MSFT", 50, 20}}}});
    doc = open();
    ASSERT_NE(doc, nullptr);
    v = viewOf(doc);
    ASSERT_NE(v, nullptr);
    // Kept by ID because pages can be closed or change place during a test, while the ID still
    // finds the account in the database.
    account = doc->m_pCurrentPage->m_accountID;
  }
  void activeRow(int r, int c = 2) {
    v->Grid().InvokeHelper(vcf132::kSetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), r, c);
  }
  // Exit Position on the active row: shares at a price, as typed.
  void sell(const char* shares, const char* price) {
    handlers["Exit Position"].push_back([=](DialogSession& s) -> INT_PTR {
      s.setText(8022, shares);
      ::SetFocus(s.item(8023));
      // The focus moves to a field before it is filled and on to another one after, so that
      // handlers tied to leaving a field run as they would for a person typing.
      s.setText(8023, price);
      ::SetFocus(s.item(8025));
      s.click(IDOK);
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
    viewCommand(v, portfolio::ID_PF_EXIT_POSITION);
  }
  CPortfolioDoc* doc = nullptr;
  CPortfolioView* v = nullptr;
  LONG account = 0;
};

TEST_F(PortfolioCommands, SellingALotWholeClosesItAndSellingPartLeavesTheRest) {
  activeRow(1);  // IBM
  sell("40", "12");
  // The buy keeps its quantity of 100 and stays open, because 60 of it are unsold; the sale is a
  // transaction of its own.
  EXPECT_EQ(Lots(doc, account, "IBM"), (std::vector<std::pair<double, bool>>{{100, true}})) << boxes.size();
  // On the next load the position holds what is left.
  CPFObj* ibm = doc->m_pCurrentPage->FindRowBySymbol("IBM");
  ASSERT_NE(ibm, nullptr);
  EXPECT_EQ(ibm->m_item.TotalQuantity(), 60);
  // The row number is read again after the sale, since the page was loaded anew and the position
  // may have moved.
  activeRow(ibm->m_rowNumber);
  sell("60", "13");
  EXPECT_EQ(Lots(doc, account, "IBM"), (std::vector<std::pair<double, bool>>{{100, false}}));
  // 40 and 60 together use up the lot, so it turns inactive and the position's row goes from the
  // page.
  EXPECT_EQ(doc->m_pCurrentPage->FindRowBySymbol("IBM"), nullptr);
}

TEST_F(PortfolioCommands, ADepositShowsInTheAccountTransactionsWithPriceZeroAndItsAmount) {
  viewCommand(v, ID_PF_VIEW_ACCOUNT_TRANS);
  handlers["Transaction Activity - Alpha Account"].push_back([](DialogSession& s) -> INT_PTR {
    s.setText(5189, "500");
    s.setText(5019, "03/05/2026");
    s.setText(5020, "14:30:00");
    s.click(IDOK);
    if (!s.ended()) s.click(IDCANCEL);
    return s.answer();
  });
  viewCommand(v, portfolio::ID_PF_DEPOSIT);
  // Two buys, then the deposit: Action, Date, Time, Symbol, Quantity,
  // Price, Amount.
  EXPECT_EQ(v->CellText(1, 1), "Buy");
  // The seeded buys take rows 1 and 2, so the deposit is in row 3.
  EXPECT_EQ(v->CellText(3, 1), "Deposit") << (dialogs.empty() ? "" : dialogs.back());
  EXPECT_EQ(v->CellText(3, 6), "0.00");
  EXPECT_EQ(v->CellText(3, 7), "500.00");
  EXPECT_EQ(v->StripLabel(0), "Cash Balance:");
}

TEST_F(PortfolioCommands, ABuyWithSellsCannotBeDeletedUntilItsSellsAre) {
  activeRow(1);
  sell("40", "12");
  viewCommand(v, ID_PF_VIEW_ACCOUNT_TRANS);
  // Rows: Buy IBM, Buy MSFT, Sell IBM.
  ASSERT_EQ(v->CellText(3, 1), "Sell");
  // Row 1 is the IBM buy, from which the 40 shares were sold. Deleting it would leave that sale
  // without its lot, so it is refused with a message and no confirmation is asked.
  activeRow(1, 1);
  boxes.clear();
  viewCommand(v, portfolio::ID_PF_DELETE_TRANSACTION);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "This transaction can not be deleted.\nYou must first delete all transactions that depend on this "
                      "transaction before it can be deleted.");
  // The sell first, then the buy.
  auto confirm = [](DialogSession& s) -> INT_PTR {
    s.click(IDOK);
    if (!s.ended()) s.click(IDCANCEL);
    return s.answer();
  };
  anyDialog.push_back(confirm);
  activeRow(3, 1);
  viewCommand(v, portfolio::ID_PF_DELETE_TRANSACTION);
  // With the sale gone the list has two rows, and row 3 is empty.
  EXPECT_EQ(v->CellText(3, 1), "");
  anyDialog.push_back(confirm);
  activeRow(1, 1);
  boxes.clear();
  viewCommand(v, portfolio::ID_PF_DELETE_TRANSACTION);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(Lots(doc, account, "IBM").empty());
  // The buy's removal moves MSFT up to row 1; column 4 is the symbol in this view.
  EXPECT_EQ(v->CellText(1, 4), "MSFT");
}

TEST_F(PortfolioCommands, AtTheSymbolLimitTypingInAnEmptyCellTellsTheLimitAndInAFilledOneCancels) {
  // Five rows on the page and a limit of five.
  for (const char* sym : {"AAA", "BBB", "CCC"}) {
    CTransaction t;
    t.AccountID = account;
    t.TransType = portfolio::kBuy;
    t.SecType = 1;
    t.Symbol = sym;
    t.Quantity = 1;
    t.Price = 1;
    t.Multiplier = 1;
    t.Active = TRUE;
    ASSERT_TRUE(doc->RecordTransaction(t));
  }
  // The three buys were recorded straight into the database, so the page has to be loaded again to
  // show them beside IBM and MSFT.
  viewCommand(v, ID_PF_VIEW_POSITIONS);
  ASSERT_EQ(doc->m_pCurrentPage->GetRowCount(), 5);
  // A server record built by hand to set the limit to 5, exactly the number of rows on the page,
  // so that the next new symbol would be one too many.
  const std::string record = le32(0) + le32(0) + le32(1) + le32(9) + le32(5) + le32(0) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(record.data(), record.size()), 1);
  boxes.clear();
  // Row 8 is below the five filled ones, so typing there would start a new symbol. The key is
  // posted to the grid as a typed character, the way the edit is started by a user.
  activeRow(8);
  ::PostMessage(v->Grid().m_hWnd, WM_CHAR, 'X', 1);
  pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Only 5 symbols are allowed per page in "), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("remove one of the existing symbols before adding new one."), std::string::npos);
  EXPECT_EQ(v->CellText(8, 2), "");
  boxes.clear();
  activeRow(1);
  ::PostMessage(v->Grid().m_hWnd, WM_CHAR, 'X', 1);
  pump();
  EXPECT_TRUE(boxes.empty());
  // A cancelled edit must not leave the view frozen, because a frozen view stops painting.
  EXPECT_FALSE(v->m_frozen);
  EXPECT_EQ(v->CellText(1, 2), "IBM");
  // The rights are global to the program, so the limit would carry over into the tests that
  // follow.
  g_appDataServiceRights.Reset();
}

TEST_F(PortfolioCommands, PrintingCarriesTheViewsTitleAndTheStripInItsHeaderAndFooter) {
  const std::string pdf = tmp.file("portfolio.pdf");
  // This responder is laid over the fixture's while it lives. It answers the print dialog with a
  // file to print to and cancels anything else.
  auto printer = std::make_unique<platform::ScopedModalResponder>([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::PrintDialog) return IDCANCEL;
    static_cast<CPrintInfo*>(r.object)->m_strOutputFile = pdf.c_str();
    return IDOK;
  });
  // Printing waits until the rows are painted, so that the page carries the figures and not cells
  // still empty.
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  viewCommand(v, portfolio::ID_PF_PRINT);
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = tmp.file("portfolio.txt");
  ASSERT_EQ(std::system(("pdftotext -layout " + pdf + " " + text).c_str()), 0);
  const std::string got = tmp.read("portfolio.txt");
  EXPECT_NE(got.find("Account Position View - Alpha"), std::string::npos) << got;
  // 100 x 10 for IBM and 50 x 20 for MSFT. Offline the current price falls back to the purchase
  // price, hence an unrealized result of 0.00.
  EXPECT_NE(got.find("Investment:2000.00"), std::string::npos) << got;
  EXPECT_NE(got.find("Unrealized P/L:0.00"), std::string::npos) << got;
  EXPECT_NE(got.find("IBM"), std::string::npos);
  // The header above the rows, the footer's strip and the program's name below.
  EXPECT_LT(got.find("Account Position View - Alpha"), got.find("IBM"));
  EXPECT_GT(got.find("Investment:2000.00"), got.find("MSFT"));
  EXPECT_GT(got.rfind(app::applicationTitle()), got.find("Unrealized P/L:0.00")) << got;
  // The page itself, rendered.
  ASSERT_EQ(std::system(("pdftoppm -png -r 50 -f 1 -l 1 " + pdf + " " + tmp.file("page")).c_str()), 0);
  std::string png;
  // pdftoppm adds the page number to the name it is given, so the picture is found by its
  // extension.
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().extension() == ".png") png = e.path();
  const zevtest::Picture p = zevtest::loadPng(png);
  EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
}

TEST_F(PortfolioCommands, ClosingTheOnlyAccountLeavesTheSummaryPageCurrent) {
  anyDialog.push_back([](DialogSession& s) -> INT_PTR {
    s.click(IDOK);
    if (!s.ended()) s.click(IDCANCEL);
    return s.answer();
  });
  // Yes has to be queued, as a box would otherwise be answered with OK, which is not one of this
  // question's answers.
  boxAnswers = {IDYES};
  viewCommand(v, portfolio::ID_PF_CLOSE_ACCOUNT);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "Are you sure you want to close the 'Alpha' Account?");
  EXPECT_EQ(doc->CountPages(), 1);
  ASSERT_NE(doc->m_pCurrentPage, nullptr);
  EXPECT_EQ(std::string(doc->m_pCurrentPage->m_name), "Summary");
  LONG sheets = 0, current = 0;
  v->Grid().GetProperty(vcf132::kSheetCount, VT_I4, &sheets);
  v->Grid().GetProperty(vcf132::kCurrentSheet, VT_I4, &current);
  // The grid's sheets must follow the document's pages: the closed account's sheet is gone and
  // sheet 1, the Summary, is current.
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(current, 1);
  CAccountSet* a = doc->QueryAccounts(0, account, nullptr, TRUE);
  EXPECT_TRUE(a && a->IsEOF());
  if (a) a->Close();
}

TEST_F(PortfolioCommands, AFontChosenReloadsTheGridWithItsRowHeight) {
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  auto rowHeight = [&] {
    short twips = 0;
    v->Grid().InvokeHelper(vcf132::kRowHeight, DISPATCH_PROPERTYGET, VT_I2, &twips,
                           reinterpret_cast<const BYTE*>(VTS_I4), LONG{1});
    return static_cast<int>(twips);
  };
  const int before = rowHeight();
  handlers["Font"].push_back([](DialogSession& s) -> INT_PTR {
    s.setText(VFont::kSizeId, "14");
    s.check(VFont::kBoldId);
    s.click(IDOK);
    if (!s.ended()) s.click(IDCANCEL);
    return s.answer();
  });
  viewCommand(v, portfolio::ID_PF_FONT);
  EXPECT_EQ(doc->m_fontSize, 14);
  // 14 points at 20 twips each and 50 twips of margin make 330 twips.
  EXPECT_EQ(rowHeight(), 14 * 20 + 50);
  EXPECT_GT(rowHeight(), before);
  // The rows are there again, in the bold font.
  EXPECT_EQ(v->CellText(1, 2), "IBM");
  EXPECT_EQ(v->CellText(2, 2), "MSFT");
  v->Grid().InvokeHelper(vcf132::kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                         reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), 1, 2, 1, 2);
  BOOL bold = FALSE;
  v->Grid().GetProperty(vcf132::kFontBold, VT_BOOL, &bold);
  EXPECT_TRUE(bold);
  // The picture: rows of 14 * 20 + 50 twips, 22 pixels, under the 20-pixel
  // headings; MSFT's black text inside row 2's band, none in row 3's.
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(v->Grid().m_hWnd, "portfolio_font");
  ASSERT_FALSE(p.empty()) << p.error;
  const int px = (14 * 20 + 50) / 15;
  // With 22-pixel rows, row 2 runs from 42 to 64 and row 3 from 64 to 86. Text found in row 3's
  // band would mean that the drawn rows do not match the height the grid reports.
  EXPECT_TRUE(zevtest::holds(p, RECT{76, 20 + px + 4, 160, 20 + 2 * px - 2}, RGB(0, 0, 0), 20)) << "row 2";
  EXPECT_FALSE(zevtest::holds(p, RECT{76, 20 + 2 * px + 2, 160, 20 + 3 * px - 2}, RGB(0, 0, 0), 1)) << "row 3";
}

TEST_F(PortfolioCommands, TheOptionsSheetsOkReappliesTheColoursToAnOpenPortfolio) {
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  const uint32_t was = appSettingsArchive.neutralText;
  // A colour unlike the one in force, so that finding it on the document and in the cell proves
  // that the settings were applied again. The old value is put back at the end because the
  // settings are shared by the whole program.
  appSettingsArchive.neutralText = RGB(0, 120, 200);
  bool shown = false;
  anyDialog.push_back([&](DialogSession& s) -> INT_PTR {
    shown = s.caption() == "Options";
    s.click(IDOK);
    return s.answer();
  });
  command(ID_OPTIONS);
  EXPECT_TRUE(shown);
  EXPECT_EQ(doc->NeutralColour(), RGB(0, 120, 200));
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  // Without live prices IBM's profit is 0, which is drawn in the neutral colour; column 9 is its
  // P/L %.
  v->Grid().InvokeHelper(vcf132::kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                         reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), 1, 9, 1, 9);
  LONG colour = -1;
  v->Grid().GetProperty(vcf132::kTextColour, VT_I4, &colour);
  EXPECT_EQ(colour, static_cast<LONG>(RGB(0, 120, 200)));
  appSettingsArchive.neutralText = was;
}

TEST_F(PortfolioCommands, AnActivePortfolioWindowBringsItsToolBarMenuAndKeys) {
  using namespace portfolio;
  EXPECT_EQ(frame()->mainToolBarId(), static_cast<int>(CPortfolioDoc::kTemplateId));
  // The tool bar's commands, in their order.
  Zev_ToolBar& bar = frame()->toolBar(1);
  // Each button's index has to be greater than the one before, which checks the order while
  // allowing separators or other buttons in between.
  int last = -1;
  for (UINT id : {ID_PF_ENTER_POSITION, ID_PF_EXIT_POSITION, static_cast<UINT>(ID_PF_VIEW_POSITIONS),
                  static_cast<UINT>(ID_PF_VIEW_POSITION_TRANS), static_cast<UINT>(ID_PF_VIEW_ACCOUNT_TRANS),
                  ID_PF_TRANSACTION_PROPERTIES, ID_PF_COPY, ID_PF_FONT}) {
    const int at = bar.CommandToIndex(id);
    EXPECT_GT(at, last) << id;
    last = at;
  }
  // The menu the frame shows holds the portfolio's commands.
  char text[64] = {};
  ASSERT_NE(frame()->GetMenu(), nullptr);
  HMENU menu = frame()->GetMenu()->GetSafeHmenu();
  EXPECT_GT(::GetMenuString(menu, ID_PF_EXIT_POSITION, text, sizeof text, MF_BYCOMMAND), 0);
  EXPECT_EQ(std::string(text), "Exit &Position...\tCtrl+T");
  // Keys typed on the grid, as a person types them.
  QWidget* grid = platform::clientWidget(v->Grid().m_hWnd);
  ASSERT_NE(grid, nullptr);
  // Types a letter with its modifiers pressed before it and released after it, as a keyboard sends
  // them, and pumps in between so that the accelerator's command has run by the time it returns.
  auto type = [&](Qt::KeyboardModifiers mods, Qt::Key key) {
    if (mods & Qt::ShiftModifier) QTest::keyPress(grid, Qt::Key_Shift);
    QTest::keyPress(grid, Qt::Key_Control, mods & Qt::ShiftModifier ? Qt::ShiftModifier : Qt::NoModifier);
    // With Ctrl held, a letter arrives as its control character, A as 1 and so T as 20. The events
    // are built by hand to carry that text.
    const QString ch(QChar(char16_t(key - Qt::Key_A + 1)));
    QKeyEvent press(QEvent::KeyPress, key, mods, ch);
    QCoreApplication::sendEvent(grid, &press);
    pump();
    QKeyEvent release(QEvent::KeyRelease, key, mods, ch);
    QCoreApplication::sendEvent(grid, &release);
    QTest::keyRelease(grid, Qt::Key_Control);
    if (mods & Qt::ShiftModifier) QTest::keyRelease(grid, Qt::Key_Shift);
    pump();
  };
  v->Grid().SetFocus();
  pump();
  type(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_T);
  EXPECT_EQ(doc->m_pCurrentPage->m_viewMode, ID_PF_VIEW_ACCOUNT_TRANS);
  type(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P);
  EXPECT_EQ(doc->m_pCurrentPage->m_viewMode, ID_PF_VIEW_POSITIONS);
  dialogs.clear();
  type(Qt::ControlModifier, Qt::Key_E);
  // No handler is queued for this dialog, so the responder noted its caption and cancelled it.
  // Exactly one entry also shows that the key was not handled twice.
  EXPECT_EQ(dialogs, (std::vector<std::string>{"Enter a Position"}));
}

TEST_F(PortfolioCommands, TheOptionsReapplyTheColoursToAnOpenPortfolio) {
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  const uint32_t was = appSettingsArchive.neutralText;
  appSettingsArchive.neutralText = RGB(0, 0, 200);
  // The direct way to the same effect as the Options sheet's OK, without the dialog.
  CPortfolioDoc::ApplyDisplaySettingsToOpenDocuments();
  EXPECT_EQ(doc->NeutralColour(), RGB(0, 0, 200));
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  // IBM's profit is 0: its row is drawn in the neutral colour.
  v->Grid().InvokeHelper(vcf132::kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                         reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), 1, 9, 1, 9);
  LONG colour = -1;
  v->Grid().GetProperty(vcf132::kTextColour, VT_I4, &colour);
  EXPECT_EQ(colour, static_cast<LONG>(RGB(0, 0, 200)));
  appSettingsArchive.neutralText = was;
}


// Prices from a real stand-in data server: the local server the client
// starts, fed by the market.
class LivePortfolio : public PortfolioWindow {
 protected:
  void SetUp() override {
    // Must be cleared before the base SetUp runs, because the port and the servers have to be
    // settled before the program starts and logs on.
    startNow = false;
    PortfolioWindow::SetUp();
    winsock::WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    port = nettest::serverPort();
    const std::string p = std::to_string(port);
    // The local server and the client read the port from different settings files, so both get the
    // same number; otherwise the client would look for the server elsewhere.
    WritePrivateProfileString("Local ZevServer", "Port", p.c_str(), "ZevServer.INI");
    WritePrivateProfileString("ClientProperties", "LocalPort", p.c_str(), "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LocalAddrMethod", "2", "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LoadWaitSeconds", "300", "ZevClient.ini");
  }
  void TearDown() override {
    // The base stops the frame first, so its connections are closed while the socket library is
    // still initialised.
    PortfolioWindow::TearDown();
    winsock::WSACleanup();
  }
  uint16_t port = 0;
};

TEST_F(LivePortfolio, LivePricesFillTheCurrentPriceAndMarketValueAndTheTotals) {
  // The market is started and ready before the local server that it feeds, and both before the
  // program logs on.
  clienttest::DataServer market({"--market-only"});
  ASSERT_NE(market.waitFor("READY"), "");
  clienttest::DataServer local(std::vector<std::string>{"--port", std::to_string(port)});
  ASSERT_NE(local.waitFor("READY"), "");
  // Bought at 1, so that a market price above it gives a profit and differs from the purchase
  // price shown until the first quote.
  Write("Live", "L-1", {{"Trading", "T-1", false, {{"IBM", 10, 1}}}});
  liveLogon = true;
  ASSERT_TRUE(start());
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected(); }, 20000));
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  CPFObj* ibm = doc->m_pCurrentPage->FindRowBySymbol("IBM");
  ASSERT_NE(ibm, nullptr);
  // The quote comes and the timer paints it: the price is the live one.
  ASSERT_TRUE(pumpUntil(
      [&] {
        int32_t status = -1;
        ibm->GetSecFloat(4, &status);
        // The price alone is not enough: the quote's status must be good, the shown price must
        // have left the fallback of 1, and the row must be painted before its cells are read.
        return status == 0 && ibm->m_item.m_lastPrice != 1 && doc->m_pCurrentPage->DirtyRowCount() == 0;
      },
      20000))
      << local.transcript();
  const double price = ibm->m_item.m_lastPrice;
  ASSERT_GT(price, 1);
  EXPECT_NEAR(ParsePriceText(v->CellText(1, 5).c_str()), price, 0.01) << v->CellText(1, 5);
  EXPECT_EQ(v->CellText(1, 7), std::string(FormatDecimal(10 * price, 4, 2)));
  EXPECT_EQ(v->CellText(1, 2).rfind("IBM", 0), 0u);
  // The strip's market value follows the painted price.
  EXPECT_EQ(v->StripValue(2), std::string(FormatDecimal(10 * price, 2, 2)));
  // A profit: the row in the gainers' colour.
  v->Grid().InvokeHelper(vcf132::kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                         reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), 1, 8, 1, 8);
  LONG colour = -1;
  v->Grid().GetProperty(vcf132::kTextColour, VT_I4, &colour);
  EXPECT_EQ(colour, static_cast<LONG>(doc->GainerColour()));
  // The window's picture with its live row.
  const zevtest::Picture p = zevtest::saveWindowPicture(v->GetParentFrame()->m_hWnd, "portfolio_window_live");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // The Summary page with the live figures: header, IBM, totals.
  v->Grid().SetProperty(vcf132::kCurrentSheet, VT_I4, 1);
  pump();
  ASSERT_EQ(doc->m_pCurrentPage, doc->GetPage(1));
  ASSERT_TRUE(pumpUntil([&] { return v->CellText(3, 7) != "" && doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  EXPECT_EQ(v->CellText(1, 2), "Trading");
  EXPECT_EQ(v->CellText(3, 2), "Totals");
  EXPECT_EQ(v->CellText(2, 2).rfind("IBM", 0), 0u);
  // The market may have moved since the first reading, so the price is taken again for comparison
  // with the Summary page's totals.
  const double now = doc->m_pCurrentPage->FindRowBySymbol("IBM")->m_item.m_lastPrice;
  EXPECT_EQ(v->CellText(3, 7), std::string(FormatDecimal(10 * now, 2, 2)));
  platform::pumpMessages();
  const zevtest::Picture summary = zevtest::saveWindowPicture(v->GetParentFrame()->m_hWnd, "portfolio_window_summary_live");
  ASSERT_FALSE(summary.empty()) << summary.error;
  EXPECT_TRUE(zevtest::notBlank(summary));
  // The totals row light green where the grid's layout puts it: rows under
  // the 20-pixel headings, at the row height the grid gives.
  POINT origin{0, 0};
  ::MapWindowPoints(v->Grid().m_hWnd, v->GetParentFrame()->m_hWnd, &origin, 1);
  LONG x = 0, y = 0, w = 0, h = 0;
  v->Grid().InvokeHelper(vcf132::kRangeTwips, DISPATCH_METHOD, VT_EMPTY, nullptr,
                         reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4), 1, 1,
                         1, 1, &x, &y, &w, &h);
  const int rowPx = h / 15;
  // This picture is of the whole frame, so the grid's rows are shifted by the grid's origin within
  // it.
  const int left = origin.x + 41, top = origin.y + 20;
  auto rowRect = [&](int r) { return RECT{left, top + (r - 1) * rowPx + 1, left + 160, top + r * rowPx - 2}; };
  const COLORREF green = RGB(128, 255, 128);
  EXPECT_TRUE(zevtest::holds(summary, rowRect(3), green, 200)) << "the totals row";
  EXPECT_TRUE(zevtest::holds(summary, rowRect(1), green, 200)) << "the header row";
  EXPECT_FALSE(zevtest::holds(summary, rowRect(2), green, 1)) << "the position row";
}

// Recorded ticks give the market fixed prices.
TEST_F(LivePortfolio, LiveQuotesColourTheRowsAndReachAPageNotShownWhenItIsSelected) {
  fs::create_directories(tmp.file("quotes"));
  const struct {
    const char* symbol;
    const char* price;
  } ticks[] = {{"AAA", "1.000004"}, {"BBB", "1.5"}, {"CCC", "0.5"}, {"DDD", "2"}};
  // One recorded tick per symbol, stamped 60 seconds before the time both servers are told to use,
  // so the prices are known and do not move during the test.
  for (const auto& t : ticks)
    tmp.write(std::string("quotes/") + t.symbol + ".ticks.csv", std::string("1700049600,") + t.price + ",100\n");
  const std::vector<std::string> fixed = {"--data", tmp.file("quotes"), "--time", "1700049660"};
  std::vector<std::string> marketArgs = {"--market-only"}, localArgs = {"--port", std::to_string(port)};
  marketArgs.insert(marketArgs.end(), fixed.begin(), fixed.end());
  localArgs.insert(localArgs.end(), fixed.begin(), fixed.end());
  clienttest::DataServer market(marketArgs);
  ASSERT_NE(market.waitFor("READY"), "");
  clienttest::DataServer local(localArgs);
  ASSERT_NE(local.waitFor("READY"), "");
  // Everything is bought at 1, so one share each gives results of 0.000004 for AAA, 0.50 for BBB
  // and -0.50 for CCC, one for each colour.
  Write("Live", "L-1",
        {{"Alpha", "A-1", false, {{"AAA", 1, 1}, {"BBB", 1, 1}, {"CCC", 1, 1}}}, {"Beta", "B-1", false, {{"DDD", 10, 1}}}});
  liveLogon = true;
  ASSERT_TRUE(start());
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected(); }, 20000));
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  CPFPage* alpha = doc->GetPage(2);
  CPFPage* beta = doc->GetPage(3);
  ASSERT_EQ(doc->m_pCurrentPage, alpha);
  // A row counts as live once its price field reports status 0; the -1 it starts from keeps an
  // untouched status from passing.
  auto live = [](CPFObj* row) {
    int32_t status = -1;
    row->GetSecFloat(4, &status);
    return status == 0;
  };
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (int i = 0; i < alpha->GetRowCount(); ++i)
          if (!live(alpha->RowAt(i))) return false;
        return alpha->DirtyRowCount() == 0;
      },
      20000))
      << local.transcript();
  // P/L within 0.00001 of 0 is neutral, a profit the gainers', a loss the
  // losers' colour.
  struct Case {
    const char* symbol;
    COLORREF colour;
    const char* pl;
  };
  // AAA's profit is not 0, only within the margin.
  const double aaa = alpha->FindRowBySymbol("AAA")->m_item.m_lastPrice;
  EXPECT_GT(aaa, 1.0);
  EXPECT_LT(aaa, 1.00001);
  const Case cases[] = {{"AAA", doc->NeutralColour(), "0.00"},
                        {"BBB", doc->GainerColour(), "0.50"},
                        {"CCC", doc->LoserColour(), "-0.50"}};
  for (const Case& c : cases) {
    CPFObj* row = alpha->FindRowBySymbol(c.symbol);
    ASSERT_NE(row, nullptr) << c.symbol;
    const LONG r = row->m_rowNumber;
    EXPECT_EQ(v->CellText(r, 8), c.pl) << c.symbol;
    v->Grid().InvokeHelper(vcf132::kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), r, 8, r, 8);
    LONG colour = -1;
    v->Grid().GetProperty(vcf132::kTextColour, VT_I4, &colour);
    EXPECT_EQ(colour, static_cast<LONG>(c.colour)) << c.symbol;
  }
  // DDD's quote came while its page was not shown: it waits in the page's
  // changes and is painted once the page is selected.
  CPFObj* ddd = beta->FindRowBySymbol("DDD");
  ASSERT_NE(ddd, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return live(ddd); }, 20000));
  // The page not shown remembers the row once, however many quotes come for it, and paints nothing
  // yet.
  EXPECT_EQ(beta->m_changedRows.count(ddd), 1u);
  v->Grid().SetProperty(vcf132::kCurrentSheet, VT_I4, 3);
  pump();
  ASSERT_EQ(doc->m_pCurrentPage, beta);
  // 10 shares at 2 make 20.00. Selecting the page is enough to get the waiting row painted; no
  // further quote is needed.
  EXPECT_TRUE(pumpUntil([&] { return v->CellText(1, 7) == "20.00" && beta->DirtyRowCount() == 0; }))
      << v->CellText(1, 5) << "|" << v->CellText(1, 7);
  EXPECT_EQ(v->CellText(1, 5), "2");
  EXPECT_TRUE(beta->m_changedRows.empty());
  EXPECT_EQ(v->StripValue(2), "20.00");
}

}  // namespace
