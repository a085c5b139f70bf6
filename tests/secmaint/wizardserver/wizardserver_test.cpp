// The add-security wizard searching a real stand-in data server as a user
// searches it: a symbol prefix lists only the matching securities of the
// type, and the option chain of a root with "Put only" lists only puts. The
// search page is saved as a picture with the found rows in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "platform/wincore/dialog.h"
#include "rt/rtserver.h"
#include "secmaint/selection/secadd.h"
#include "support/pictures.h"

namespace {

using clienttest::DataServer;
using platform::DialogSession;
using namespace secmaint;

// The fixture starts a data server as its own process, points the client at it through ini files
// and environment variables, and logs on. Each test then opens the wizard with run(), whose
// callback plays the user while DoModal is active. The callback copies list contents into
// variables of the test, which are compared after the sheet has closed. The server and the logon
// are made anew for each test.
constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC

class WizardSearch : public zevtest::IsolatedTest {
 protected:
  // The order matters: the folders, variables and ini files come before the client library is
  // loaded, and the server must report READY before the client connects to it.
  void SetUp() override {
    IsolatedTest::SetUp();
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    // The link puts the library in the temporary program folder, beside the zevservers.ini written
    // below, so the test has its own server list.
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    // One port number goes both to the client's ini file and to the server's command line; the two
    // must agree for the connection to succeed.
    const uint16_t port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    server = std::make_unique<DataServer>(std::vector<std::string>{
        "--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", std::to_string(kServerTime)});
    ASSERT_NE(server->waitFor("READY"), "");
    ASSERT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
    // Answers the logon dialog that may come up during Connect, so it has to exist before that
    // call. Dialog sessions and other requests are cancelled first, because the cast below holds
    // only for a DialogModel.
    platform::ScopedModalResponder logon([](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind != platform::ModalKind::Dialog || DialogSession::isSession(r.object)) return IDCANCEL;
      auto* d = static_cast<DialogModel*>(r.object);
      d->type(1004, "alice");
      d->type(1005, "secret1");
      d->press(1);
      d->runUntilEnded(5000);
      return d->endCode();
    });
    ASSERT_EQ(RTServer::Connect("alice", "secret1", 0x01000000, 0, 1), 0);
    ASSERT_TRUE(RTServer::IsConnected());
    // Connect has answered on the client's side; this waits until the server has seen the logon
    // too.
    ASSERT_NE(server->waitFor("LOGON"), "");
  }
  // The client is closed while its server still runs, and Winsock is given up last. The variables
  // are unset because they belong to the whole process and would reach later tests.
  void TearDown() override {
    RTServer::CloseServer();
    server.reset();
    winsock::WSACleanup();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
  // DoModal asks the responder instead of waiting for a user. The responder runs the callback on
  // the sheet's session and returns its answer, so the sheet has closed when run() returns.
  INT_PTR run(ZEV_SecAdd& sheet, const std::function<void(DialogSession&)>& work) {
    platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        messages.push_back(r.text);
        return IDOK;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      work(s);
      // The callback may have ended the sheet with Finish, or returned early, also through a
      // failed ASSERT. In the second case Cancel closes the sheet.
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
    return sheet.DoModal();
  }
  // The session belongs to the page active at the time of the call. After Next another page is
  // active, so it has to be taken again.
  static DialogSession page(ZEV_SecAdd& sheet) { return DialogSession(sheet.GetActivePage()->m_hWnd); }
  // The type is picked on the introduction page, but Next is a button of the sheet and is
  // therefore clicked through s.
  static void choose(ZEV_SecAdd& sheet, DialogSession& s, const char* type) {
    DialogSession intro = page(sheet);
    intro.selectString(8010, type);
    intro.click(8012);
    s.click(ID_WIZNEXT);
  }
  // A click on a row, as a user picks it: the list takes the focus.
  static void clickRow(ZEV_SecurityList_List& list, int row) {
    CRect r;
    ASSERT_TRUE(list.GetItemRect(row, &r, LVIR_BOUNDS));
    // Ten pixels in from the row's left edge, at half its height, in the list's own coordinates.
    const LPARAM at = MAKELPARAM(r.left + 10, (r.top + r.bottom) / 2);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    list.SendMessage(WM_LBUTTONUP, 0, at);
  }
  static std::vector<std::string> column(ZEV_SecurityList_List& list, int sub) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(std::string(list.GetItemText(i, sub)));
    return out;
  }
  // Pumps until the list's reply has ended.
  static bool replied(ZEV_SecurityList_List& list) {
    // The running flag alone isn't enough: it is also clear before a reply has begun. Rows are
    // therefore required as well, so a search that finds nothing waits out the limit and answers
    // false.
    return nettest::pumpUntil([&] { return !(list.GetFlagBits() & RTSecList::kListRunning) && !list.empty(); }, 5000);
  }

  std::unique_ptr<DataServer> server;
  std::vector<std::string> messages;
};

TEST_F(WizardSearch, APrefixListsOnlyTheMatchingSecuritiesOfTheType) {
  struct Case {
    const char* type;
    const char* text;
    std::vector<std::string> symbols;
  };
  // The lower-case prefixes must find upper-case symbols, and with the empty one only the type
  // narrows the list. The order of the symbols is checked too.
  const std::vector<Case> cases = {{"Stock", "i", {"IBM", "INTC"}}, {"Index", "", {"COMP", "DJIA", "SPX"}},
                                   {"Money Market Fund", "s", {"SPAXX"}}};
  for (const Case& c : cases) {
    ZEV_SecAdd sheet(nullptr);
    std::vector<std::string> symbols, names;
    run(sheet, [&](DialogSession& s) {
      choose(sheet, s, c.type);
      DialogSession search = page(sheet);
      search.setText(8013, c.text);
      search.click(5058);
      ASSERT_TRUE(replied(sheet.stock.found)) << c.type;
      // Read inside the callback, while the page and its list are still open.
      symbols = column(sheet.stock.found, 0);
      names = column(sheet.stock.found, 1);
      // Only the stock case goes on to the picture and to Finish; for the others run() cancels the
      // sheet.
      if (std::string(c.type) != "Stock") return;
      // The page as the user sees it: the found rows' texts in their cells.
      sheet.stock.found.UpdateWindow();
      const std::string png = zevtest::artifactDir() + "/secmaint_wizard_search.png";
      ASSERT_TRUE(s.savePng(png));
      const zevtest::Picture p = zevtest::loadPng(png);
      ASSERT_TRUE(zevtest::notBlank(p)) << p.error;
      for (int row = 0; row < sheet.stock.found.GetItemCount(); ++row) {
        CRect cell;
        ASSERT_TRUE(sheet.stock.found.GetSubItemRect(row, 0, LVIR_BOUNDS, cell));
        // The cell is given in the list's coordinates but the picture shows the whole sheet, so it
        // is mapped before the pixels are counted.
        sheet.stock.found.MapWindowPoints(&sheet, &cell);
        // More than four pure black pixels in the symbol cell count as drawn text; an empty cell
        // would fail.
        EXPECT_GT(p.count(RGB(0, 0, 0), &cell), 4) << "row " << row;
      }
      // Add moves the chosen row; Finish hands it over.
      clickRow(sheet.stock.found, 0);
      search.click(8025);
      s.click(ID_WIZNEXT);
      s.click(ID_WIZFINISH);
    });
    EXPECT_EQ(symbols, c.symbols) << c.type << "\n" << server->transcript();
    for (const std::string& n : names) EXPECT_FALSE(n.empty()) << c.type;
    if (std::string(c.type) == "Stock") {
      // Row 0 alone was added, so the sheet hands over just IBM although INTC was found as well.
      ASSERT_EQ(sheet.result.size(), 1u);
      EXPECT_EQ(sheet.result.At(0)->GetSymbol(), CString("IBM"));
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(WizardSearch, PutOnlyListsOnlyTheRootsPuts) {
  ZEV_SecAdd sheet(nullptr);
  std::vector<std::string> roots, callPut, underlyings;
  run(sheet, [&](DialogSession& s) {
    choose(sheet, s, "Stock Option");
    DialogSession find = page(sheet);
    find.setText(8013, "IB");
    find.click(5058);
    ASSERT_TRUE(replied(sheet.options1.found)) << server->transcript();
    roots = column(sheet.options1.found, 0);
    clickRow(sheet.options1.found, 0);
    find.click(8025);
    // The later option pages search by the roots added here, so the test stops if the row was not
    // taken over.
    ASSERT_EQ(sheet.options1.added.size(), 1u);
    s.click(ID_WIZNEXT);
    // Switching off Call leaves puts as the only kind asked for.
    page(sheet).click(5075);  // Call off
    s.click(ID_WIZNEXT);
    ASSERT_TRUE(replied(sheet.options3.found));
    callPut = column(sheet.options3.found, 3);
    // The cast relies on the type chosen at the start: the rows of a stock option search are
    // options.
    for (RTSec_Base* r : sheet.options3.found)
      underlyings.push_back(std::string(static_cast<RTSec_Option*>(r)->GetUnderlying()));
  });
  EXPECT_EQ(roots, std::vector<std::string>{"IBM"});
  // Four times nine is 36. The count is asserted first, so a wrong number of rows is reported
  // before the contents are compared.
  ASSERT_EQ(callPut.size(), 36u) << "four expirations of nine strikes";
  EXPECT_EQ(callPut, std::vector<std::string>(36, "P"));
  EXPECT_EQ(underlyings, std::vector<std::string>(36, "IBM"));
}

}  // namespace
