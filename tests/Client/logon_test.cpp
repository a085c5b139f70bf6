// Logging on: the logon message, accepted and refused logons, redirects,
// timeouts, silent re-logons and local mode, against stand-in servers.
#include <cstring>

#include "Client/client_harness.h"
#include "Net/ClientUtils.h"
#include "Net/NetCompress.h"
#include "Net/NetMessages.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/presence.h"

namespace {

using clienttest::ClientTest;
using clienttest::DataServer;
using clienttest::kinds;
using clienttest::networkCallback;
using clienttest::networkEvents;

// Control ids in the logon dialog: two buttons, the status line, the two text fields and the save
// checkbox. The button captions change with the dialog's state, so the tests press by id.
constexpr int kOk = 1, kCancel = 2, kStatus = 1001, kUser = 1004, kPassword = 1005, kSave = 1006;

// Answers the logon dialog: user id, password, OK; then runs until it ends,
// noting every status line it shows.
struct Responder {
  std::string user = "alice", password = "secret1";
  bool save = true;
  std::function<void(DialogModel*)> whileOpen;  // called while the dialog runs
  // Consecutive repeats are stored once. Texts shown while whileOpen runs are missing, except the
  // one still standing when it returns.
  std::vector<std::string> statuses;
  int templateId = 0;
  std::string caption;

  // The returned function captures this, so the Responder must outlive the ScopedModalResponder
  // that holds it. Each test declares the Responder first and so destroys it last.
  platform::ModalResponder make() {
    return [this](const platform::ModalRequest& r) -> INT_PTR {
      // The cast below holds just for dialog requests. Any other modal request is answered with OK
      // and its object is left alone.
      if (r.kind != platform::ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogModel*>(r.object);
      templateId = d->templateId();
      caption = d->caption();
      d->type(kUser, user);
      d->type(kPassword, password);
      // The press is sent just when the box differs from the wanted state; an unconditional press
      // would clear a box that is already ticked.
      if (save != (d->checked(kSave) != 0)) d->press(kSave);
      d->press(kOk);
      std::string last;
      auto note = [&] {
        std::string s = d->text(kStatus);
        if (s != last) statuses.push_back(last = s);
      };
      // Runs after OK was pressed and before any status is noted. It may end the dialog itself;
      // the loop below then stops at its first look.
      if (whileOpen) {
        whileOpen(d);
      }
      // Each look at the dialog also samples the status line, so short-lived texts are caught
      // between messages. The wait is bounded at 8000, and its result is ignored: a dialog that
      // has not ended shows up as a wrong result from open.
      nettest::pumpUntil([&] {
        note();
        return d->ended();
      }, 8000);
      note();
      return d->endCode();
    };
  }
  bool saw(const std::string& s) const {
    for (auto& t : statuses)
      if (t.find(s) != std::string::npos) return true;
    return false;
  }
};

// Uses values that are easy to find again in the logon message. The final 1 chooses network mode.
// In these tests open answers 1 for a network logon, 2 for local mode, 3 for working offline and 0
// when already open.
int32_t openNetwork(ClientTest& t, int autoLogon = 0) {
  return t.lib.open("openuser", "openpass", networkCallback, 0x10000, 0x01020304, 777, autoLogon, 1);
}

TEST_F(ClientTest, TheLogonMessageHasItsLayout) {
  // The test plays the server itself here, because it needs the raw bytes of the logon. Port and
  // server list must be set before open reads them.
  nettest::RawListener listener(nettest::loopback(2));
  setting("NetworkPort", std::to_string(listener.port()));
  servers({{"Raw", "127.0.0.2"}});
  std::vector<uint8_t> logon;
  Responder answer;
  // open does not return until the dialog ends, so the whole exchange with the client has to
  // happen in here. A failed ASSERT leaves just this lambda; the test body goes on after it.
  answer.whileOpen = [&](DialogModel* d) {
    winsock::SOCKET s = winsock::INVALID_SOCKET;
    ASSERT_TRUE(nettest::pumpUntil([&] {
      if (s == winsock::INVALID_SOCKET) s = listener.take();
      return s != winsock::INVALID_SOCKET;
    }));
    nettest::RawPeer peer(s);
    ASSERT_TRUE(nettest::pumpUntil([&] {
      peer.poll();
      // The message may arrive in pieces. The length word can be read once four bytes are there,
      // and it then tells how many to wait for.
      return peer.got.size() >= 4 && peer.got.size() >= netmsg::frameLength(peer.got.data());
    }));
    logon = peer.got;
    if (netmsg::loadU32(logon.data()) & netmsg::kCompressedBit) {
      // Not a local peer: the client compresses what is above 100 bytes.
      uint32_t n = netmsg::frameLength(logon.data());
      // On entry n is the length of the compressed frame, on return that of the inflated message,
      // header included. The last argument caps the result at 1 MiB.
      uint8_t* plain = InflateMessage(logon.data(), &n, 8, 1 << 20);
      ASSERT_NE(plain, nullptr);
      logon.assign(plain, plain + n);
      // Puts the plain length in the first word, without the compression bit, so the layout checks
      // below hold for both forms of the message.
      netmsg::storeU32(logon.data(), n);
      MemFree(plain);
    }
    EXPECT_EQ(d->text(kStatus), "Receiving initial data...");
    // The body is the server time, then the latest version. They come back to the callback as the
    // values of kinds 4 and 6, in the opposite order.
    peer.sendAll(netmsg::Writer(netmsg::LogonAccepted).u32(1700000000).u32(0x00020003).finish());
    // The peer exists just inside this lambda, so the end of the dialog is awaited while it is
    // still there.
    ASSERT_TRUE(nettest::pumpUntil([&] { return d->ended(); }));
  };
  platform::ScopedModalResponder r(answer.make());
  ASSERT_EQ(openNetwork(*this), 1);
  EXPECT_EQ(answer.templateId, 201);
  EXPECT_EQ(answer.caption, "Brevant Logon");

  char host[101] = {};
  winsock::gethostname(host, sizeof host);
  std::string computer = std::string(host).substr(0, 15);
  // The computer name is the one part of variable length. It starts at offset 200 and ends with a
  // zero, so a name of 9 characters gives 210 bytes.
  ASSERT_EQ(logon.size(), 201 + computer.size());
  auto u32 = [&](size_t off) { return netmsg::loadU32(logon.data() + off); };
  auto str = [&](size_t off) { return std::string(reinterpret_cast<char*>(logon.data() + off)); };
  EXPECT_EQ(u32(0), logon.size());
  EXPECT_EQ(netmsg::frameType(logon.data()), 401);
  EXPECT_EQ(u32(8), 17u);
  EXPECT_EQ(u32(12), 0x01020304u);
  EXPECT_EQ(u32(16), 0u);
  EXPECT_EQ(u32(20), 777u);
  EXPECT_EQ(u32(24), 0u);  // a network server
  EXPECT_EQ(u32(28), 1u);
  EXPECT_EQ(u32(32), 0u);  // not silent, no automatic logon, no redirect
  // The texts sit at fixed offsets: 32 bytes each for the user and password typed in the dialog,
  // then 50 each for those passed to open, where the password comes before the user.
  EXPECT_EQ(str(36), "alice");
  EXPECT_EQ(str(68), "secret1");
  EXPECT_EQ(str(100), "openpass");
  EXPECT_EQ(str(150), "openuser");
  EXPECT_EQ(str(200), computer);
  EXPECT_EQ(logon.back(), 0);

  // Accepted: kind 6 with the latest version and the silent flag, then 4.
  ASSERT_EQ(kinds(), (std::vector<int>{6, 4}));
  EXPECT_EQ(networkEvents()[0].value, 0x00020003);
  int32_t silent;
  // The data of kind 6 holds two 32-bit values, and the silent flag is the second. It is copied
  // out because the data is a plain run of bytes.
  std::memcpy(&silent, networkEvents()[0].data.data() + 4, 4);
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(networkEvents()[1].value, 1700000000);
  // A second open while open answers 0.
  EXPECT_EQ(openNetwork(*this), 0);
}

TEST_F(ClientTest, WrongInterfaceVersionsAreRefusedAtOnce) {
  // Both modes refuse a version other than 0x10000 with 253. No modal responder is installed, as
  // the refusal comes before any dialog.
  EXPECT_EQ(lib.open("u", "p", networkCallback, 0x20000, 0, 0, 0, 1), 253);
  EXPECT_EQ(lib.open("u", "p", networkCallback, 0x0, 0, 0, 0, 0), 253);
  EXPECT_TRUE(networkEvents().empty());
}

TEST_F(ClientTest, AnAcceptedLogonBringsTheServerTables) {
  auto server = networkServer(2);
  servers({{"Primary", "127.0.0.2"}});
  Responder answer;
  platform::ScopedModalResponder r(answer.make());
  ASSERT_EQ(openNetwork(*this), 1);
  EXPECT_TRUE(answer.saw("Connecting to Primary..."));
  // Entitlements (2), then the logon accepted (6) and the server time (4).
  EXPECT_EQ(kinds(), (std::vector<int>{2, 6, 4}));
  std::string logon = server->waitFor("LOGON");
  EXPECT_NE(logon.find("user=alice"), std::string::npos);
  // No password reaches the server's log.
  EXPECT_FALSE(server->saw("secret1"));
  EXPECT_FALSE(server->saw("openpass"));

  EXPECT_EQ(lib.propertyLong(10, -1), 1);
  EXPECT_EQ(lib.propertyLong(99, -1), -1);
  char buf[64];
  // The result counts the characters copied, without the final zero. A buffer of 5 therefore
  // yields 4, and a default text is cut in the same way. With neither a value nor a default the
  // buffer stays untouched.
  EXPECT_EQ(lib.propertyString(20, buf, sizeof buf, nullptr), 18);
  EXPECT_STREQ(buf, "Zev network server");
  EXPECT_EQ(lib.propertyString(20, buf, 5, nullptr), 4);
  EXPECT_STREQ(buf, "Zev ");
  EXPECT_EQ(lib.propertyString(99, buf, 4, "default"), 3);
  EXPECT_STREQ(buf, "def");
  strcpy(buf, "kept");
  EXPECT_EQ(lib.propertyString(99, buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "kept");

  EXPECT_EQ(lib.exchangeString(0, 2, buf, sizeof buf, nullptr), 23);
  EXPECT_STREQ(buf, "New York Stock Exchange");
  EXPECT_EQ(lib.exchangeLong(1, 11, -1), 15u);
  // The result is unsigned, so the default of -1 comes back as 0xFFFFFFFF.
  EXPECT_EQ(lib.exchangeLong(1, 2, -1), static_cast<uint32_t>(-1));  // a text field is not a number
  EXPECT_EQ(lib.exchangeLong(1, 500, 7), 7u);                          // ids are signed bytes
  EXPECT_EQ(lib.exchangeLong(3, 10, 9), 9u);
  EXPECT_EQ(lib.exchangeLong(-1, 10, 9), 9u);

  // The saved logon key is encrypted for the user, never in clear.
  std::string ini = tmp.read("program/zevclient.ini");
  // The key is written because the Responder leaves the save box ticked by default.
  EXPECT_NE(ini.find("LOGONKEY=ZS1:"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("secret1"), std::string::npos);
  EXPECT_NE(ini.find("SAVSTATE=1"), std::string::npos);
  EXPECT_NE(ini.find("CONNECT=1"), std::string::npos);
}

TEST_F(ClientTest, TheStandInAnnouncesTheInstalledVersionUnlessToldANewerOne) {
  // Client codes: vendor << 21, update level << 14, product << 6, 1.
  const uint32_t installedFive = (2u << 21) + (5u << 14) + (3u << 6) + 1;
  const struct {
    const char* what;
    std::vector<std::string> switches;
    uint32_t clientCode;
    // The version expected with kind 6: the update level from the client code, unless a switch
    // names another. installedFive is 0x4140C1; shifted right by 14 and masked with 0x7F it gives
    // 5, while a code of 1 gives 0.
    int32_t announced;
  } cases[] = {
      {"a program at update level 5", {}, installedFive, 5},
      {"a new user's program, no update installed", {}, 1, 0},
      {"a test that needs a newer version", {"--latest-version", "9"}, installedFive, 9},
  };
  int last = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The events are shared by all cases, and the checks below count from the first one.
    networkEvents().clear();
    auto server = networkServer(last, c.switches);
    servers({{"Primary", "127.0.0." + std::to_string(last)}});
    ++last;
    Responder answer;
    platform::ScopedModalResponder r(answer.make());
    ASSERT_EQ(lib.open("openuser", "openpass", networkCallback, 0x10000, c.clientCode, 0, 0, 1), 1);
    ASSERT_EQ(kinds(), (std::vector<int>{2, 6, 4}));
    EXPECT_EQ(networkEvents()[1].value, c.announced);
    // Without this the next case's open would answer 0, as it does while a connection is open.
    lib.close();
  }
}

TEST_F(ClientTest, ARefusedLogonShowsTheServersTextAndStaysOpen) {
  auto server = networkServer(2);
  ASSERT_TRUE(server->command("logon refuse Unknown user alice"));
  servers({{"Primary", "127.0.0.2"}});
  Responder answer;
  answer.whileOpen = [&](DialogModel* d) {
    ASSERT_TRUE(nettest::pumpUntil([&] { return d->text(kStatus).find("Login failed...") != std::string::npos; }));
    EXPECT_EQ(d->text(kStatus), "Login failed... Unknown user alice");
    EXPECT_EQ(d->text(kOk), "Logon");
    EXPECT_EQ(d->text(kCancel), "Work Offline");
    EXPECT_TRUE(d->isEnabled(kOk));
    EXPECT_FALSE(d->ended());
    d->press(kCancel);  // idle: work offline
  };
  platform::ScopedModalResponder r(answer.make());
  EXPECT_EQ(openNetwork(*this), 3);
  EXPECT_TRUE(networkEvents().empty());
}

TEST_F(ClientTest, AnUpdateRequiredIsToldToTheRunTime) {
  auto server = networkServer(2);
  ASSERT_TRUE(server->command("logon update"));
  servers({{"Primary", "127.0.0.2"}});
  Responder answer;
  answer.whileOpen = [&](DialogModel* d) {
    // The callback hears of the update while the dialog is still open, before the user has chosen
    // to work offline.
    ASSERT_TRUE(nettest::pumpUntil([&] { return kinds() == std::vector<int>{7}; }));
    EXPECT_EQ(d->text(kStatus), "Login Failed. An updated version is required to logon to server.");
    d->press(kCancel);
  };
  platform::ScopedModalResponder r(answer.make());
  EXPECT_EQ(openNetwork(*this), 3);
}

TEST_F(ClientTest, ARedirectIsFollowedToAListedServer) {
  auto first = networkServer(2);
  auto second = networkServer(3);
  ASSERT_TRUE(first->command("logon redirect 127.0.0.3"));
  servers({{"First", "127.0.0.2"}, {"Second", "127.0.0.3"}});
  Responder answer;
  platform::ScopedModalResponder r(answer.make());
  ASSERT_EQ(openNetwork(*this), 1);
  EXPECT_TRUE(answer.saw("Redirecting to 127.0.0.3..."));
  std::string logon = second->waitFor("LOGON");
  ASSERT_NE(logon, "");
  // 0x10 marks a logon that follows a redirect; a direct one carries 0 here, as the layout test
  // shows.
  EXPECT_NE(logon.find("flags=0x10"), std::string::npos) << logon;
}

TEST_F(ClientTest, ARedirectToAnUnlistedServerIsNotFollowed) {
  auto first = networkServer(2);
  auto listed = networkServer(3);
  auto stranger = networkServer(4);
  ASSERT_TRUE(first->command("logon redirect 127.0.0.4"));
  servers({{"First", "127.0.0.2"}, {"Second", "127.0.0.3"}});
  Responder answer;
  platform::ScopedModalResponder r(answer.make());
  ASSERT_EQ(openNetwork(*this), 1);
  // The refused redirect counts as a failed server, so the client moves on to the next in the
  // list. The stranger must not even see a connection, let alone the user name.
  EXPECT_NE(listed->waitFor("LOGON"), "");
  EXPECT_FALSE(stranger->saw("ACCEPT"));
  EXPECT_FALSE(stranger->saw("alice"));
}

TEST_F(ClientTest, SlowServersTimeOutOneAfterTheOther) {
  platform::ManualClock clock(10'000'000);
  platform::ScopedClock use(clock);
  auto a = networkServer(2);
  auto b = networkServer(3);
  auto c = networkServer(4);
  ASSERT_TRUE(a->command("logon silent"));
  ASSERT_TRUE(b->command("logon silent"));
  servers({{"Alpha", "127.0.0.2"}, {"Beta", "127.0.0.3"}, {"Gamma", "127.0.0.4"}});
  Responder answer;
  // Collected here because the Responder notes no statuses while whileOpen runs.
  std::vector<std::string> statuses;
  // Lets the logon time run out, then takes one message at a time until the
  // status names the next server (it changes again once that one answers).
  auto timeOut = [&](DialogModel* d) {
    // The two steps make 60,000 ms together, the time a server has to answer the logon.
    clock.advance(59000);
    clock.skip(1000);
    // The number of turns is bounded, so a status that fails to change gives a failed comparison
    // and not a hang.
    for (int i = 0; i < 1000 && d->text(kStatus).find("Connecting") == std::string::npos; ++i) {
      MSG m;
      if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    statuses.push_back(d->text(kStatus));
  };
  answer.whileOpen = [&](DialogModel* d) {
    // The clock may move just after the server has the logon; otherwise the time could run out
    // while the client is still connecting.
    ASSERT_NE(a->waitFor("LOGON"), "");
    timeOut(d);
    ASSERT_NE(b->waitFor("LOGON"), "");
    timeOut(d);
    ASSERT_NE(c->waitFor("LOGON"), "");
  };
  platform::ScopedModalResponder r(answer.make());
  ASSERT_EQ(openNetwork(*this), 1);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Login failed... time out...\nConnecting to Beta...",
                                                "Login failed... time out...\nConnecting to Gamma..."}));
}

TEST_F(ClientTest, ASilentNetworkLogonGivesUpAfterTwoFailures) {
  platform::ManualClock clock(20'000'000);
  platform::ScopedClock use(clock);
  auto server = networkServer(2);
  servers({{"Only", "127.0.0.2"}});
  Responder answer;
  {
    // The responder is gone after this block, so the later logons have no one to fill in a dialog.
    platform::ScopedModalResponder r(answer.make());
    ASSERT_EQ(openNetwork(*this), 1);
  }
  ASSERT_EQ(kinds(), (std::vector<int>{2, 6, 4}));
  // The server goes away: the client logs on again silently, twice, and
  // only then tells the run time.
  server->stop();
  // The predicate stays false, so this merely lets 200 ms of messages pass, and the "or true"
  // keeps the expected timeout from failing the test. The manual clock stands still meanwhile.
  ASSERT_TRUE(nettest::pumpUntil([] { return false; }, 200) || true);
  EXPECT_EQ(kinds(), (std::vector<int>{2, 6, 4}));
  // Each turn moves the client's clock by a second, then gives the sockets 30 ms of real time. It
  // stops at the fourth event, or after ten turns.
  for (int i = 0; i < 10 && kinds().size() == 3; ++i) {
    clock.advance(1000);
    nettest::pumpUntil([] { return false; }, 30);
  }
  ASSERT_EQ(kinds(), (std::vector<int>{2, 6, 4, 1}));
  EXPECT_EQ(networkEvents().back().value, 0);
}

TEST_F(ClientTest, ASilentReLogonReachesARestartedServer) {
  platform::ManualClock clock(30'000'000);
  platform::ScopedClock use(clock);
  auto server = networkServer(2);
  servers({{"Only", "127.0.0.2"}});
  Responder answer;
  {
    platform::ScopedModalResponder r(answer.make());
    ASSERT_EQ(openNetwork(*this), 1);
  }
  // Closes the connection while the server keeps running, unlike stop in the test above.
  ASSERT_TRUE(server->command("drop"));
  // The first silent attempt reaches the same server, which still runs.
  std::string logon = server->waitFor("LOGON");
  ASSERT_NE(logon, "");
  EXPECT_NE(logon.find("flags=0x20"), std::string::npos) << logon;
  ASSERT_TRUE(nettest::pumpUntil([] { return kinds().size() == 7; }));
  // 1 with no data first (entitlements during a silent logon), then the rest;
  // the accepted logon says it ran silently.
  EXPECT_EQ(kinds(), (std::vector<int>{2, 6, 4, 1, 2, 6, 4}));
  int32_t silent;
  // Index 5 is the second kind 6, the one from the silent logon.
  std::memcpy(&silent, networkEvents()[5].data.data() + 4, 4);
  EXPECT_EQ(silent, 1);
}

TEST_F(ClientTest, LocalModeNeedsADataServerRunning) {
  EXPECT_EQ(lib.open("", "", networkCallback, 0x10000, 0, 0, 0, 0), 250);
}

TEST_F(ClientTest, LocalModeStartsTheLocalDataServer) {
  DataServer marketServer({"--market-only"});
  ASSERT_NE(marketServer.waitFor("READY"), "");
  uint16_t local = nettest::serverPort();
  // The client's setting and the server's own INI entry must name the same port, or the client
  // would look for the server where it does not listen.
  setting("LocalPort", std::to_string(local));
  setting("LocalAddrMethod", "2");
  WritePrivateProfileString("Local ZevServer", "Port", std::to_string(local).c_str(), "ZevServer.INI");
  // The result is checked further down, once the guard that ends the started process is in place;
  // a failed ASSERT before that would leave it running.
  int32_t result = lib.open("", "", networkCallback, 0x10000, 0, 0, 0, 0);
  // The started server stays; it is found by its window and ended here.
  uint32_t started = 0;
  for (auto& w : platform::presence::others())
    if (w.title.rfind("Local ZevServer", 0) == 0) started = w.pid;
  struct End {
    uint32_t& pid;
    ~End() {
      // Zero means no server was found. It must not reach kill, which would then signal the test's
      // own process group.
      if (pid) kill(static_cast<pid_t>(pid), SIGTERM);
    }
  } end{started};
  ASSERT_EQ(result, 2);
  ASSERT_TRUE(waitKinds({6, 4})) << ::testing::PrintToString(kinds());
  // The default of -1 tells a missing entry from an error code of 0.
  EXPECT_EQ(GetPrivateProfileInt("Local ZevServer", "Error Code", -1, "ZevServer.INI"), 0u);
  lib.close();
  EXPECT_NE(started, 0u);
}

}  // namespace
