// The enter-position dialog against a real stand-in data server: its one
// quote fills the price once and ends the request; the trade's checks for a
// buy and a short sale alike, driven through the modal hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "platform/wincore/dialog.h"
#include "portfolio/pfdialogs.h"
#include "portfolio/pfitem.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"

namespace {

using clienttest::DataServer;
using platform::DialogSession;

// The tests open the trade dialogs with DoModal and play the user from inside the modal hook,
// where a function set by the test reads fields, types and clicks. Two of them first start a data
// server and log on to it, then compare the dialog's price with one fetched on the side and search
// the server's transcript for requests and cancels. The others run with no server and check
// refusals, accepted trades and the read-only form. The class here fetches the side price; its
// counter tells the waiting code that an update has come.
class Price : public RTSecurity {
 public:
  int changes = 0;
  void OnSecChanged() override { ++changes; }
};

// The responder tells three kinds of modal request apart: a message box is recorded in shown and
// answered with OK, a DialogSession is handed to work, and whatever else arrives is treated as the
// logon dialog. A test must assign work before it calls DoModal, because calling an empty
// std::function throws.
class BuyDialog : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    // The program directory is a fresh temporary folder, so the client library has to be made
    // visible in it; a link does that without a copy.
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    // With the security cache, as the program runs: the dialog reads the
    // quote's price from the symbol's cache entry.
    RTServer::InitCache(true, tmp.file("cache").c_str(), 5, 0);
    answer = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind == platform::ModalKind::MessageBox) {
        shown.push_back(q.text);
        return IDOK;
      }
      if (DialogSession::isSession(q.object)) return work(*static_cast<DialogSession*>(q.object));
      // The client library's logon.
      auto* d = static_cast<DialogModel*>(q.object);
      // The same name and password that Connect passes to the server connection.
      d->type(1004, "alice");
      d->type(1005, "secret1");
      d->press(1);
      d->runUntilEnded(5000);
      return d->endCode();
    });
  }
  void TearDown() override {
    // The responder's lambda holds this fixture's address, so it goes first. The server connection
    // is closed before Winsock is ended, the reverse of the order in SetUp.
    answer.reset();
    RTServer::CloseServer();
    winsock::WSACleanup();
    g_appDataServiceRights.Reset();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
  // The order matters: the port and address settings are written before the client library is
  // loaded, and the server must report READY before the connection is tried. The address in the
  // settings has to match the one given to the server. Google Test's ASSERT macros need a void
  // function, so the checks here are EXPECTs that do not stop the test; callers therefore check
  // IsConnected themselves.
  std::unique_ptr<DataServer> Connect() {
    const uint16_t port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    auto server = std::make_unique<DataServer>(
        std::vector<std::string>{"--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", "1700049600"});
    EXPECT_NE(server->waitFor("READY"), "");
    EXPECT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
    EXPECT_EQ(RTServer::Connect("alice", "secret1", 0x01000000, 0, 1), 0);
    EXPECT_NE(server->waitFor("LOGON"), "");
    return server;
  }
  // The price the server quotes for a symbol now, asked for on the side.
  static float Quote(const char* symbol) {
    // The request lives only as long as this call: it waits for one change, reads the value and
    // closes the request again. The server therefore sees a request and a cancel from here too,
    // which the tests must allow for when they read its transcript.
    Price p;
    p.ReqSecurity(symbol, nullptr, static_cast<RTSecurityType>(98), 1, static_cast<ServiceLimit>(0));
    EXPECT_TRUE(nettest::pumpUntil([&] { return p.changes >= 1; }));
    int32_t status = 0;
    const float v = p.GetSecFloat(4, &status);
    EXPECT_GE(status, 0);
    p.CloseSecurity();
    return v;
  }

  std::vector<std::string> shown;
  std::function<INT_PTR(DialogSession&)> work;
  std::unique_ptr<platform::ScopedModalResponder> answer;
};

TEST_F(BuyDialog, TheFirstQuoteFillsThePriceOnceAndEndsTheRequest) {
  auto server = Connect();
  ASSERT_TRUE(RTServer::IsConnected());
  const float quoted = Quote("IBM");
  ASSERT_GT(quoted, 0);
  // Waits until the side request is over before the dialog makes its own.
  ASSERT_NE(server->waitFor("CANCEL"), "");

  CBuyDialog dlg;
  dlg.m_symbol = "ibm";
  dlg.m_commission = 5;
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Enter a Position");
    EXPECT_EQ(s.text(5183), "IBM");
    EXPECT_EQ(s.items(5179), (std::vector<std::string>{"Stock", "Mutual Fund", "Bond", "CD"}));
    EXPECT_EQ(s.selection(5179), 0);
    // Asked for with the one field, answered, then cancelled.
    const std::string asked = server->waitFor("REQUEST type=307");
    EXPECT_NE(asked.find("IBM"), std::string::npos) << asked;
    EXPECT_TRUE(nettest::pumpUntil([&] { return !dlg.IsRequested(); }));
    EXPECT_NE(server->waitFor("CANCEL"), "");
    // The member must equal the quote exactly, while the text in the field is parsed back and may
    // differ by up to 0.01.
    EXPECT_EQ(dlg.m_price, quoted);
    EXPECT_GT(ParsePriceText(s.text(8023).c_str()), 0) << s.text(8023);
    EXPECT_NEAR(ParsePriceText(s.text(8023).c_str()), quoted, 0.01) << s.text(8023);
    // With no shares entered yet, the total is the commission alone.
    EXPECT_EQ(s.text(5178), "5.0000");
    // Later quotes change nothing: the request is gone.
    s.setText(8023, "101 1/4");
    EXPECT_TRUE(server->command("tick 3"));
    // The condition is never true, so this keeps handling messages until the time limit, giving a
    // late quote the chance to overwrite the typed price.
    nettest::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(s.text(8023), "101 1/4");
    ::SetFocus(s.item(8022));
    s.setText(8022, "100");
    ::SetFocus(s.item(8025));
    // 100 shares at 101.25 make 10125, and the commission of 5 brings the total to 10130. The
    // focus changes stand for tabbing out of each field.
    EXPECT_EQ(s.text(5178), "10130.0000");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(dlg.m_resultTransType, portfolio::kBuy);
  EXPECT_EQ(dlg.m_resultSecType, 1);
  EXPECT_EQ(std::string(dlg.m_symbol), "IBM");
  EXPECT_EQ(dlg.m_price, 101.25);
  EXPECT_EQ(dlg.m_shares, 100);
  // The search starts at the last cancel, so the requests made earlier do not count; it would find
  // only a new one sent after the dialog's own had ended.
  EXPECT_EQ(server->transcript().find("REQUEST type=307", server->transcript().rfind("CANCEL")), std::string::npos);
}

// The exit dialog takes the price its symbol has in the quote cache, without
// asking the server again, and keeps one the dialog was given.
TEST_F(BuyDialog, TheExitDialogTakesTheCurrentPriceItsSymbolHas) {
  auto server = Connect();
  ASSERT_TRUE(RTServer::IsConnected());
  const float quoted = Quote("IBM");
  ASSERT_GT(quoted, 0);
  ASSERT_NE(server->waitFor("CANCEL"), "");

  CSellDlg dlg;
  dlg.m_symbol = "ibm";
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Exit Position");
    EXPECT_NEAR(ParsePriceText(s.text(8023).c_str()), quoted, 0.01) << s.text(8023);
    s.click(IDCANCEL);
    return s.answer();
  };
  dlg.DoModal();
  // The price is in the member even though the dialog was left with Cancel.
  EXPECT_EQ(dlg.m_price, quoted);
  // The cache answered: no second request went to the server.
  nettest::pumpUntil([] { return false; }, 200);
  const std::string said = server->transcript();
  // The first request in the transcript is the one made by Quote, so the second search starts one
  // character past it; a hit there would mean that the exit dialog had asked too.
  EXPECT_EQ(said.find("REQUEST type=307", said.find("REQUEST type=307") + 1), std::string::npos) << said;

  CSellDlg given;
  given.m_symbol = "IBM";
  // Both the number and its text are set, and the dialog must leave both alone although the cache
  // holds a price for IBM.
  given.m_price = 12.5;
  given.m_priceText = "12.5";
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.text(8023), "12.5");
    s.click(IDCANCEL);
    return s.answer();
  };
  given.DoModal();
  EXPECT_EQ(given.m_price, 12.5);
}

// Without a server: no quote comes, the price stays as typed. A price of 0
// or no shares is refused for a buy and a short sale alike.
TEST_F(BuyDialog, ABuyAndAShortSaleNeedAPriceSharesAndASymbol) {
  // Button 3 enters a short sale and IDOK a buy. The focus member names the field that a refusal
  // must lead the user back to.
  struct Case {
    const char* price;
    const char* shares;
    const char* symbol;
    int button;
    int focus;  // 0: accepted
  };
  // "1.5/2" mixes a decimal with a fraction and is refused just like a price of 0. "12 3/8" is
  // accepted and becomes 12 + 0.375 = 12.375.
  const Case cases[] = {
      {"0", "100", "IBM", IDOK, 8023}, {"12", "0", "IBM", IDOK, 8022},  {"12", "100", "", IDOK, 5183},
      {"0", "100", "IBM", 3, 8023},    {"1.5/2", "100", "IBM", 3, 8023}, {"12", "0", "IBM", 3, 8022},
      {"12 3/8", "100", "ibm", IDOK, 0}, {"12 3/8", "10", "xyz", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.price) + " " + c.shares + " " + c.symbol + " " + std::to_string(c.button));
    CBuyDialog dlg;
    shown.clear();
    work = [&](DialogSession& s) -> INT_PTR {
      s.setText(5183, c.symbol);
      s.setText(8022, c.shares);
      s.setText(8023, c.price);
      s.click(c.button);
      if (c.focus) {
        EXPECT_FALSE(s.ended());
        // The combo box's own edit takes the focus for it.
        const HWND focus = s.focus();
        EXPECT_TRUE(focus == s.item(c.focus) || GetParent(focus) == s.item(c.focus)) << GetDlgCtrlID(focus);
        // A refusal leaves the dialog open, so the test ends it itself; DoModal then returns
        // IDCANCEL.
        s.end(IDCANCEL);
      }
      return s.answer();
    };
    const INT_PTR r = dlg.DoModal();
    if (c.focus) {
      EXPECT_EQ(r, IDCANCEL);
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back(), "A required field is invalid or is empty.");
    } else {
      // The result is IDOK for both buttons; only the transaction type tells a short sale from a
      // buy.
      EXPECT_EQ(r, IDOK) << ::testing::PrintToString(shown);
      EXPECT_EQ(dlg.m_resultTransType, c.button == 3 ? portfolio::kSellShort : portfolio::kBuy);
      EXPECT_EQ(dlg.m_price, 12.375);
      EXPECT_EQ(std::string(dlg.m_symbol), c.button == 3 ? "XYZ" : "IBM");
    }
  }
}

TEST_F(BuyDialog, ATradeShownForDeletionIsReadOnlyAndNamesItsType) {
  CBuyDialog dlg;
  // Mode 3 shows a stored trade for deletion. The field 5178, which holds the total when a
  // position is entered, names the kind of trade here.
  dlg.m_mode = 3;
  dlg.m_trans.Symbol = "MSFT";
  dlg.m_trans.TransType = portfolio::kBuy;
  dlg.m_trans.SecType = 8;
  dlg.m_trans.Price = 27.5;
  dlg.m_trans.Quantity = 40;
  dlg.m_trans.Date.SetDate(2005, 3, 5);
  dlg.m_trans.Time.SetTime(10, 30, 0);
  work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Delete Transaction - MSFT");
    EXPECT_EQ(s.text(IDOK), "Delete");
    EXPECT_EQ(s.text(5184), "Activity Type");
    EXPECT_EQ(s.text(5178), "Buy");
    EXPECT_EQ(s.text(8023), "27.5000");
    EXPECT_EQ(s.text(8022), "40");
    EXPECT_EQ(s.text(5019), "03/05/2005");
    EXPECT_FALSE(s.enabled(5183));
    EXPECT_FALSE(s.enabled(5179));
    // The stored security type is not the position in the list: type 8 selects entry 2.
    EXPECT_EQ(s.selection(5179), 2);  // Bond
    EXPECT_FALSE(s.visible(5181));
    // The price field is read-only rather than disabled, unlike the symbol and type fields checked
    // above.
    EXPECT_TRUE(GetWindowLong(s.item(8023), GWL_STYLE) & ES_READONLY);
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
