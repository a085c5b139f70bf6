// The portfolio window in the real main frame on the embedded SQLite
// database: the new and open flows through File > View Portfolio, the pages
// and sheets as accounts come and go, the Summary page read back from the
// grid, the repaint budget on the injected clock, the command states, and
// the window's picture.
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
#include "portfolio/pfdialogs.h"
#include "portfolio/pfdoc.h"
#include "portfolio/pfstrings.h"
#include "portfolio/pfview.h"
#include "rt/dataservicerights.h"
#include "shell/program_settings.h"
#include "support/pictures.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogSession;

struct Position {
  const char* symbol;
  double quantity, price;
};
struct Account {
  const char* name;
  const char* number;
  bool hypothetical;
  std::vector<Position> positions;
};

class PortfolioWindow : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ::setenv("ODBCINI", tmp.write("odbc.ini", "").c_str(), 1);
    fs::create_symlink(frametest::binDir() + "/libVCF132.so", program + "/libVCF132.so");
    CPortfolioView::ForgetGridRegistration();
    // Dialogs by caption; message boxes noted and answered from a queue.
    mine = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        boxes.push_back(r.text);
        if (boxAnswers.empty()) return IDOK;
        const INT_PTR a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
      }
      if (DialogSession::isSession(r.object)) {
        auto& s = *static_cast<DialogSession*>(r.object);
        auto it = handlers.find(s.caption());
        if ((it == handlers.end() || it->second.empty()) && !anyDialog.empty()) {
          auto work = std::move(anyDialog.front());
          anyDialog.pop_front();
          return work(s);
        }
        if (it == handlers.end() || it->second.empty()) {
          dialogs.push_back(s.caption());
          s.click(IDCANCEL);
          if (!s.ended()) s.end(IDCANCEL);
          return s.answer();
        }
        auto work = std::move(it->second.front());
        it->second.pop_front();
        return work(s);
      }
      if (r.objectKind && std::string(r.objectKind) == kDialogModelObjectKind) {
        auto* d = static_cast<DialogModel*>(r.object);
        if (liveLogon) {
          // The local server, with a user and password remembered.
          d->press(1012);
          d->type(1004, "alice");
          d->type(1005, "secret1");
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
      return IDCANCEL;
    });
    if (!startNow) return;
    ASSERT_TRUE(start());
    pump();
  }
  void TearDown() override {
    stop();
    mine.reset();
    ::unsetenv("ODBCINI");
    FrameTest::TearDown();
  }

  // A portfolio written through a document of its own, as earlier runs left it.
  LONG Write(const char* name, const char* acc, const std::vector<Account>& accounts) {
    CPortfolioDoc d;
    EXPECT_TRUE(d.ConnectDatabase());
    CPortfolioData p;
    p.name = name;
    p.identification = acc;
    EXPECT_TRUE(d.AddPortfolio(p));
    CPortfolioSet* s = d.QueryPortfolios(0, acc, nullptr);
    const LONG id = s && !s->IsEOF() ? s->m_PortfolioID : 0;
    if (s) s->Close();
    d.m_PortfolioID = id;
    for (const Account& a : accounts) {
      CAccountData ad;
      ad.accountName = a.name;
      ad.accountNo = a.number;
      ad.hypothetical = a.hypothetical;
      ad.openingBalance = 100000;
      EXPECT_TRUE(d.AddAccount(ad));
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
        t.Active = TRUE;
        t.Date.SetDate(2026, 3, 2);
        t.Time.SetTime(10, 0, 0);
        EXPECT_TRUE(d.RecordTransaction(t));
      }
    }
    d.m_PortfolioID = -1;  // the scratch document shows none
    return id;
  }
  void command(UINT id) {
    frame()->SendMessage(WM_COMMAND, id);
    pump();
  }
  void viewCommand(CPortfolioView* v, UINT id) {
    v->SendMessage(WM_COMMAND, id);
    pump();
  }
  static std::vector<CPortfolioDoc*> docs() {
    std::vector<CPortfolioDoc*> out;
    for (CPortfolioDoc* d : CPortfolioDoc::OpenDocuments())
      if (d->m_PortfolioID > 0) out.push_back(d);
    return out;
  }
  static CPortfolioView* viewOf(CPortfolioDoc* d) { return d ? static_cast<CPortfolioView*>(d->m_pView) : nullptr; }
  // Opens through View Portfolio, choosing `name` when the chooser comes.
  CPortfolioDoc* open(const char* name = nullptr, std::vector<std::string>* offered = nullptr) {
    if (name)
      handlers["Portfolio List"].push_back([=](DialogSession& s) -> INT_PTR {
        const auto items = s.items(8024);
        if (offered) *offered = items;
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i].rfind(name, 0) == 0) s.doubleClick(8024, static_cast<int>(i));
        if (!s.ended()) s.click(IDCANCEL);
        return s.answer();
      });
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
  std::vector<std::string> column(CPortfolioView* v, int c, int rows) {
    std::vector<std::string> out;
    for (int r = 1; r <= rows; ++r) out.push_back(v->CellText(r, c));
    return out;
  }

  std::unique_ptr<platform::ScopedModalResponder> mine;
  std::map<std::string, std::deque<std::function<INT_PTR(DialogSession&)>>> handlers;
  std::deque<INT_PTR> boxAnswers;
  std::deque<std::function<INT_PTR(DialogSession&)>> anyDialog;
  bool liveLogon = false;
  bool startNow = true;
};

std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The lots of an account by symbol: (quantity, active).
std::vector<std::pair<double, bool>> Lots(CPortfolioDoc* doc, LONG account, const char* symbol) {
  std::vector<std::pair<double, bool>> out;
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
  EXPECT_TRUE(CPortfolioDoc::OpenDocuments().empty());
}

TEST_F(PortfolioWindow, TheChooserListsOnlyThoseNotOpenAndWithAllOpenSaysSo) {
  Write("Growth", "G-1", {{"Stocks", "S-1", false, {{"IBM", 10, 100}}}});
  Write("Income", "I-1", {{"Bonds", "B-1", false, {}}});
  std::vector<std::string> offered;
  CPortfolioDoc* growth = open("Growth", &offered);
  ASSERT_NE(growth, nullptr) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(offered, (std::vector<std::string>{"Growth\tG-1", "Income\tI-1"}));
  EXPECT_EQ(std::string(growth->GetTitle()), "Portfolio - Growth (G-1)");
  CPortfolioDoc* income = open("Income", &offered);
  ASSERT_NE(income, nullptr);
  EXPECT_EQ(offered, (std::vector<std::string>{"Income\tI-1"}));
  boxes.clear();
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
    CAccountValues v = CAccountValues::Of(*a);
    v.Active = FALSE;
    ASSERT_TRUE(d.UpdateAccount(a, v));
    a->Close();
  }
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->CountPages(), 1);
  ASSERT_NE(doc->m_pCurrentPage, nullptr);
  EXPECT_EQ(std::string(doc->m_pCurrentPage->m_name), "Summary");
  EXPECT_EQ(doc->m_pCurrentPage->m_index, 1);
}

TEST_F(PortfolioWindow, TheSummaryPageListsAccountsInNameOrderWithGreenHeadersAndTotals) {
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
  EXPECT_EQ(symbols, (std::vector<std::string>{"Alpha", "MSFT", "AAPL", "Totals", "", "Dream (Hypothetical)", "GE",
                                                "Totals", "", "Zeta", "IBM", "Totals"}));
  // Totals: each account's own, the hypothetical one included in its row.
  const int cost = 6;  // Cost Basis
  EXPECT_EQ(v->CellText(4, cost), "2000.00");
  EXPECT_EQ(v->CellText(8, cost), "1000.00");
  EXPECT_EQ(v->CellText(12, cost), "1000.00");
  // The strip leaves the hypothetical account out.
  EXPECT_EQ(v->StripLabel(0), "Investment:");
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
  const int rowPx = h / 15;
  auto rowRect = [&](int r) {
    const int top = 20 + (r - 1) * rowPx;
    return RECT{40 + 1, top + 1, 40 + 200, top + rowPx - 2};
  };
  EXPECT_TRUE(zevtest::holds(p, rowRect(1), green, 200)) << "header row";
  EXPECT_TRUE(zevtest::holds(p, rowRect(4), green, 200)) << "totals row";
  EXPECT_FALSE(zevtest::holds(p, rowRect(2), green, 1)) << "a position row";
  EXPECT_FALSE(zevtest::holds(p, rowRect(5), green, 1)) << "the blank row";
}

TEST_F(PortfolioWindow, AccountsAddedAndClosedMoveThePagesAndTheirIndexes) {
  Write("Family", "F-1", {{"Alpha", "A-1", false, {}}, {"Beta", "B-1", false, {}}, {"Gamma", "G-1", false, {}}});
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  auto addAccount = [&](const char* name, const char* number) {
    handlers["Add Account"].push_back([=](DialogSession& s) -> INT_PTR {
      (void)s;
      return IDCANCEL;
    });
    CAccountData d;
    d.accountName = name;
    d.accountNo = number;
    int s = static_cast<int>(doc->m_pCurrentPage->m_index);
    return std::make_pair(doc->AddAccountPage(&s, d), s);
  };
  // Page 2 (Alpha) is current: the new page goes after it, later ones move.
  auto [first, at] = addAccount("Delta", "D-1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(first->m_index, 3);
  EXPECT_EQ(std::string(doc->GetPage(4)->m_name), "Beta");
  EXPECT_EQ(std::string(doc->GetPage(5)->m_name), "Gamma");
  // With the last page current it is appended, told by a negative index.
  doc->SelectPage(5, TRUE);
  auto [last, end] = addAccount("Omega", "W-1");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(end, -6);
  EXPECT_EQ(doc->GetPage(6), last);
  // Closing page 2 makes page 1 current; closing page 4 makes page 3.
  int two = 2;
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
  EXPECT_EQ(fs::file_size(file), 0u);
  tmp.write("other.prt", "anything at all");
  std::vector<std::string> offered;
  handlers["Portfolio List"].push_back([&](DialogSession& s) -> INT_PTR {
    offered = s.items(8024);
    s.click(IDCANCEL);
    return s.answer();
  });
  CPortfolioDoc other;
  EXPECT_FALSE(other.OnOpenDocument(tmp.file("other.prt").c_str()));
  EXPECT_EQ(offered, (std::vector<std::string>{"Income\tI-1"}));
}

TEST_F(PortfolioWindow, ARepaintPassPaintsTheVisibleRowsWithinItsBudgetAndGoesOnAtTheNextTick) {
  std::vector<Position> many;
  static char names[60][8];
  for (int i = 0; i < 60; ++i) {
    std::snprintf(names[i], sizeof names[i], "S%02d", i);
    many.push_back({names[i], 10, 10.0 + i});
  }
  Write("Big", "B-1", {{"Many", "M-1", false, many}});
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  CPFPage* page = doc->m_pCurrentPage;
  ASSERT_EQ(page->GetRowCount(), 60);
  const int bottom = v->BottomVisibleRow();
  ASSERT_LT(bottom + 2, 60);
  // Everything waits; a slow painter: 30 ms a row.
  page->MarkAllRows();
  v->m_afterRowPainted = [&](CPFObj&) { clock.skip(30); };
  v->m_rowsPainted = 0;
  v->m_totalsRuns = 0;
  EXPECT_TRUE(v->RefreshDirtyRows(TRUE));  // the budget ran out
  EXPECT_EQ(v->m_rowsPainted, 3);          // 30, 60, 90 > 75
  EXPECT_EQ(v->m_totalsRuns, 0);
  // The idle refresh answers more while visible rows wait.
  EXPECT_TRUE(doc->OnIdleRefresh(0));
  v->m_afterRowPainted = nullptr;
  clock.advance(300);
  pump();
  // Rows up to two below the bottom are painted, a row far below waits.
  EXPECT_EQ(page->FindByRow(bottom + 2)->m_dirty, 0);
  EXPECT_NE(page->FindByRow(60)->m_dirty, 0);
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

TEST_F(PortfolioWindow, CommandStatesFollowTheModeThePageAndTheActiveRow) {
  Write("Family", "F-1", {{"Alpha", "A-1", false, {{"IBM", 10, 100}}}});
  CPortfolioDoc* doc = open();
  ASSERT_NE(doc, nullptr);
  CPortfolioView* v = viewOf(doc);
  ASSERT_NE(v, nullptr);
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
    r.DoUpdate(v, FALSE);
    return std::make_pair(r.enabled, r.check);
  };
  using namespace portfolio;
  struct Row {
    const char* when;
    std::function<void()> setUp;
    std::vector<std::pair<UINT, bool>> enabled;
  };
  auto activeRow = [&](int r) {
    v->Grid().InvokeHelper(vcf132::kSetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), r, 2);
  };
  const Row table[] = {
      {"an account's position row", [&] { activeRow(1); },
       {{ID_PF_VIEW_POSITIONS, true}, {ID_PF_VIEW_POSITION_TRANS, true}, {ID_PF_EDIT_TRANSACTION, true},
        {ID_PF_ENTER_POSITION, true}, {ID_PF_EXIT_POSITION, true}, {ID_PF_DEPOSIT, true}, {ID_PF_PRICE_HISTORY, true},
        {ID_PF_ADD_ACCOUNT, true}, {ID_PF_CLOSE_ACCOUNT, true}}},
      {"an empty row", [&] { activeRow(5); },
       {{ID_PF_VIEW_POSITION_TRANS, false}, {ID_PF_PRICE_HISTORY, false}, {ID_PF_ENTER_POSITION, true}}},
      {"the account transactions", [&] { viewCommand(v, ID_PF_VIEW_ACCOUNT_TRANS); activeRow(1); },
       {{ID_PF_EDIT_TRANSACTION, true}, {ID_PF_DELETE_TRANSACTION, true}, {ID_PF_PRICE_HISTORY, true},
        {ID_PF_DEPOSIT, true}, {ID_PF_VIEW_POSITION_TRANS, true}}},
      {"a transaction-less row", [&] { activeRow(7); },
       {{ID_PF_EDIT_TRANSACTION, false}, {ID_PF_TRANSACTION_PROPERTIES, false}, {ID_PF_VIEW_POSITION_TRANS, false}}},
      {"the position transactions", [&] { activeRow(1); viewCommand(v, ID_PF_VIEW_POSITION_TRANS); },
       {{ID_PF_VIEW_POSITION_TRANS, false}, {ID_PF_DEPOSIT, false}, {ID_PF_WITHDRAWAL, false}}},
      {"the Summary page", [&] { viewCommand(v, ID_PF_VIEW_POSITIONS); doc->SelectPage(1, TRUE); },
       {{ID_PF_ENTER_POSITION, false}, {ID_PF_EDIT_TRANSACTION, false}, {ID_PF_CLOSE_ACCOUNT, false},
        {ID_PF_DEPOSIT, false}, {ID_PF_EXIT_POSITION, false}, {ID_PF_ADD_ACCOUNT, true}, {ID_PF_VIEW_POSITIONS, true}}},
  };
  for (const Row& row : table) {
    row.setUp();
    for (auto [id, on] : row.enabled) EXPECT_EQ(state(id).first, on) << row.when << ": " << id;
  }
  // The mode commands are checked by the mode.
  EXPECT_EQ(state(ID_PF_VIEW_POSITIONS).second, 1);
  EXPECT_EQ(state(ID_PF_VIEW_ACCOUNT_TRANS).second, 0);
}


class PortfolioCommands : public PortfolioWindow {
 protected:
  void SetUp() override {
    PortfolioWindow::SetUp();
    Write("Family", "F-1", {{"Alpha", "A-1", false, {{"IBM", 100, 10}, {"MSFT", 50, 20}}}});
    doc = open();
    ASSERT_NE(doc, nullptr);
    v = viewOf(doc);
    ASSERT_NE(v, nullptr);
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
  EXPECT_EQ(Lots(doc, account, "IBM"), (std::vector<std::pair<double, bool>>{{100, true}})) << boxes.size();
  // On the next load the position holds what is left.
  CPFObj* ibm = doc->m_pCurrentPage->FindRowBySymbol("IBM");
  ASSERT_NE(ibm, nullptr);
  EXPECT_EQ(ibm->m_item.TotalQuantity(), 60);
  activeRow(ibm->m_rowNumber);
  sell("60", "13");
  EXPECT_EQ(Lots(doc, account, "IBM"), (std::vector<std::pair<double, bool>>{{100, false}}));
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
  EXPECT_EQ(v->CellText(3, 1), "");
  anyDialog.push_back(confirm);
  activeRow(1, 1);
  boxes.clear();
  viewCommand(v, portfolio::ID_PF_DELETE_TRANSACTION);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(Lots(doc, account, "IBM").empty());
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
  viewCommand(v, ID_PF_VIEW_POSITIONS);
  ASSERT_EQ(doc->m_pCurrentPage->GetRowCount(), 5);
  const std::string record = le32(0) + le32(0) + le32(1) + le32(9) + le32(5) + le32(0) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(record.data(), record.size()), 1);
  boxes.clear();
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
  EXPECT_FALSE(v->m_frozen);
  EXPECT_EQ(v->CellText(1, 2), "IBM");
  g_appDataServiceRights.Reset();
}

TEST_F(PortfolioCommands, PrintingCarriesTheViewsTitleAndTheStripInItsHeaderAndFooter) {
  const std::string pdf = tmp.file("portfolio.pdf");
  auto printer = std::make_unique<platform::ScopedModalResponder>([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::PrintDialog) return IDCANCEL;
    static_cast<CPrintInfo*>(r.object)->m_strOutputFile = pdf.c_str();
    return IDOK;
  });
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  viewCommand(v, portfolio::ID_PF_PRINT);
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = tmp.file("portfolio.txt");
  ASSERT_EQ(std::system(("pdftotext -layout " + pdf + " " + text).c_str()), 0);
  const std::string got = tmp.read("portfolio.txt");
  EXPECT_NE(got.find("Account Position View - Alpha"), std::string::npos) << got;
  EXPECT_NE(got.find("Investment:2000.00"), std::string::npos) << got;
  EXPECT_NE(got.find("Unrealized P/L:0.00"), std::string::npos) << got;
  EXPECT_NE(got.find("IBM"), std::string::npos);
  // The page itself, rendered.
  ASSERT_EQ(std::system(("pdftoppm -png -r 50 -f 1 -l 1 " + pdf + " " + tmp.file("page")).c_str()), 0);
  std::string png;
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().extension() == ".png") png = e.path();
  const zevtest::Picture p = zevtest::loadPng(png);
  EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
}

TEST_F(PortfolioCommands, TheOptionsReapplyTheColoursToAnOpenPortfolio) {
  ASSERT_TRUE(pumpUntil([&] { return doc->m_pCurrentPage->DirtyRowCount() == 0; }));
  const uint32_t was = appSettingsArchive.neutralText;
  appSettingsArchive.neutralText = RGB(0, 0, 200);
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
    startNow = false;
    PortfolioWindow::SetUp();
    winsock::WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    port = nettest::serverPort();
    const std::string p = std::to_string(port);
    WritePrivateProfileString("Local ZevServer", "Port", p.c_str(), "ZevServer.INI");
    WritePrivateProfileString("ClientProperties", "LocalPort", p.c_str(), "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LocalAddrMethod", "2", "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LoadWaitSeconds", "300", "ZevClient.ini");
  }
  void TearDown() override {
    PortfolioWindow::TearDown();
    winsock::WSACleanup();
  }
  uint16_t port = 0;
};

TEST_F(LivePortfolio, LivePricesFillTheCurrentPriceAndMarketValueAndTheTotals) {
  clienttest::DataServer market({"--market-only"});
  ASSERT_NE(market.waitFor("READY"), "");
  clienttest::DataServer local(std::vector<std::string>{"--port", std::to_string(port)});
  ASSERT_NE(local.waitFor("READY"), "");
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
}

}  // namespace
