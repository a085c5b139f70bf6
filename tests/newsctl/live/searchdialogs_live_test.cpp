// The search dialogs against the stand-in data server through the real
// client library: the server's properties decide the block, and the source
// combo offers only the sources whose names came with headlines.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "newsctl/searchdialogs.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "rt/dataservicerights.h"
#include "rt/rtnews.h"
#include "rt/rtserver.h"

namespace {

using clienttest::DataServer;
using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

// Takes the four bytes as they lie in memory, which is low byte first on a little-endian machine:
// 3 gives 03 00 00 00. The explicit length keeps the zero bytes in the string.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class SearchDialogsLive : public zevtest::IsolatedTest {
 protected:
  // Builds a program directory of its own, in which a link leads to the real client library, so
  // that a test can put its server list beside it. The environment has to be set before a test
  // loads the library.
  void SetUp() override {
    IsolatedTest::SetUp();
    newsctl::resetSearchServer();
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
  }
  // The server connection is closed before the socket library is cleaned up. The rights and the
  // environment belong to the whole process and would otherwise carry over into the next test.
  void TearDown() override {
    RTServer::CloseServer();
    winsock::WSACleanup();
    g_appDataServiceRights.Reset();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
  // What the dialog's source combo offers, and whether its dates show.
  template <class Dialog>
  std::vector<std::string> offered(Dialog& dlg, bool& datesShown) {
    std::vector<std::string> items;
    // DoModal returns only when this responder has answered, and the responder is gone again when
    // the function ends. Anything but a dialog session is cancelled, which leaves the list empty
    // and datesShown unchanged.
    platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::Dialog || !DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      datesShown = s.visible(232);
      // A hidden combo gives an empty list, which differs from a visible one that offers only
      // "[Any news source]".
      items = s.visible(235) ? s.items(235) : std::vector<std::string>{};
      s.click(IDCANCEL);
      return s.answer();
    });
    dlg.DoModal();
    return items;
  }
};

TEST_F(SearchDialogsLive, OnlyTheSourcesNamedByTheServersHeadlinesAreOffered) {
  // The client's settings and the server's arguments must name the same port, and likewise the
  // address in the server list below.
  const uint16_t port = nettest::serverPort();
  WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
  tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
  DataServer server({"--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", "1700049600"});
  ASSERT_NE(server.waitFor("READY"), "");
  ASSERT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
  {
    // The block limits this responder to the logon, so it is gone before the dialogs under test
    // install theirs. It fills in the logon dialog, presses its button and runs it until it ends,
    // as the end code is there only then.
    platform::ScopedModalResponder logon([](const ModalRequest& q) -> INT_PTR {
      if (q.kind != ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogModel*>(q.object);
      d->type(1004, "alice");
      d->type(1005, "secret1");
      d->press(1);
      d->runUntilEnded(5000);
      return d->endCode();
    });
    ASSERT_EQ(RTServer::Connect("alice", "secret1", 0x01000000, 0, 1), 0);
    ASSERT_TRUE(RTServer::IsConnected());
    ASSERT_NE(server.waitFor("LOGON"), "");
  }
  // The property can arrive after the logon has returned, so the loop runs until it is there.
  ASSERT_TRUE(nettest::pumpUntil([] { return RTServer::GetProperty(newsctl::kPropNewsSources, 0) != 0; }));

  // Before any headline no source has a name: only "any" is offered.
  bool dates = false;
  newsctl::CKeywordSearchDlg before;
  EXPECT_EQ(offered(before, dates), (std::vector<std::string>{"[Any news source]"}));
  EXPECT_TRUE(dates) << "the server allows date ranges";

  // A plan with news, then today's latest headlines.
  g_appDataServiceRights.Reset();
  // Seven numbers of four bytes and four letters make 32 bytes. The data contains zero bytes, so
  // it has to be passed with its size.
  const std::string plan = le32(0) + le32(0) + le32(0) + le32(1) + le32(3) + le32(1) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(plan.data(), plan.size()), 1);
  RTNewsItem latest("*", 1, 0, 1, 10, 1, 0);
  ASSERT_NE(latest.StartNewsCollection(0, SERVICE_NONE), 0);
  ASSERT_TRUE(nettest::pumpUntil([&] { return latest.GetHeadlineCount() >= 10; })) << server.transcript();
  std::vector<RTNewsHeadline*> headlines;
  latest.GetHeadlines(headlines);
  // The set drops repeated names and sorts the rest, which gives each source once however many
  // headlines name it.
  std::set<std::string> named;
  for (const RTNewsHeadline* h : headlines) {
    CString name;
    if (h->GetNewsSource(name) && !name.IsEmpty()) named.insert(name.GetString());
  }
  // Without a name the expected list would equal the one from before the headlines, and the
  // comparison would prove nothing.
  ASSERT_FALSE(named.empty());
  // This entry is put in front by hand: "[" comes after the capital letters in ASCII, so plain
  // sorting would place it behind their names.
  std::vector<std::string> expected{"[Any news source]"};
  expected.insert(expected.end(), named.begin(), named.end());  // the combo sorts

  newsctl::CKeywordSearchDlg keyword;
  EXPECT_EQ(offered(keyword, dates), expected);
  newsctl::CSymbolSearchDlg symbol;
  symbol.m_strSymbol = "IBM";
  EXPECT_EQ(offered(symbol, dates), expected);
  EXPECT_TRUE(dates);
  newsctl::CSymbolListDlg list;
  EXPECT_EQ(offered(list, dates), expected);
}

}  // namespace
