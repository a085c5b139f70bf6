// Inbound messages: malformed bodies and replies of the wrong kind, the
// end-of-day counter, redirects, broadcasts, the server's logoff,
// compressed replies, and keep-alives on the injected clock.
#include <cstring>

#include "Client/client_harness.h"
#include "Net/NetMessages.h"
#include "platform/sound/sound_output.h"
#include "platform/win32/clock.h"

namespace {

using clienttest::ClientTest;
using clienttest::kinds;
using clienttest::networkCallback;
using clienttest::networkEvents;

int g_ends = 0;
int countEnds(uint32_t, int32_t, int32_t field, int32_t, void*, uintptr_t) {
  if (field == 0) ++g_ends;
  return 1;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t c : bytes) {
    std::snprintf(b, sizeof b, "%02x ", c);
    s += b;
  }
  return s;
}

// A message whose length word is right but whose body lies.
std::vector<uint8_t> body(uint16_t type, std::vector<uint8_t> bytes) {
  return netmsg::Writer(type).raw(bytes.data(), bytes.size()).finish();
}

std::vector<uint8_t> le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(ClientTest, MalformedBodiesAreDroppedAndTheConnectionStays) {
  auto server = loggedOn();
  g_ends = 0;
  uint32_t id = lib.reqSecurities("IBM\0", 98, "\x01\x04", countEnds, 0, 1, 1, 0);
  ASSERT_TRUE(nettest::pumpUntil([] { return g_ends == 1; }));
  struct Case {
    const char* name;
    std::vector<uint8_t> msg;
  } cases[] = {
      {"field record past the end", body(103, cat({le(1), le(id), {40, 1, 2, 'x', 0}}))},
      {"field list without terminator", body(103, cat({le(1), le(id), {5, 1, 2, 'x', 0}}))},
      {"more items than bytes", body(103, cat({le(1000), le(id), {0}}))},
      {"text without its zero", body(103, cat({le(1), le(id), {5, 1, 2, 'x', 'y', 0}}))},
      {"record length below its header", body(103, cat({le(1), le(id), {1, 1, 0}}))},
      {"list reply overrun", body(104, cat({le(id), le(3), le(0), {0}}))},
      {"headlines without texts", body(101, cat({le(id), le(2), {'a', 0}}))},
      {"end-of-day count past the end", body(100, cat({le(id), le(1000000), le(1)}))},
      {"session without holidays", body(113, cat({le(id), le(1), std::vector<uint8_t>(38, 0), {0xFF, 0xFF, 0, 0}}))},
      {"entitlements overrun", body(114, cat({le(0), le(9999), le(1)}))},
      {"security changes overrun", body(117, cat({le(1), le(50), std::vector<uint8_t>(56, 0)}))},
      {"story without its zero", body(102, cat({le(id), le(1), {'a', 'b'}}))},
      {"exchange table that is no zlib stream", body(109, {1, 2, 3, 4})},
      // Replies that name the quotes request but are of another kind: called
      // with them, its callback would count an end (the field argument 0).
      {"end-of-day records for the quotes", body(100, cat({le(id), le(0), le(0)}))},
      {"headlines for the quotes", body(101, cat({le(id), le(0)}))},
      {"story for the quotes", body(102, cat({le(id), le(0), {0}}))},
      {"tick bars for the quotes", body(105, cat({le(id), {0, 0, 1, 0}, le(0)}))},
  };
  for (auto& c : cases) {
    g_ends = 0;
    networkEvents().clear();
    ASSERT_TRUE(server->command("raw " + hex(c.msg))) << c.name;
    ASSERT_TRUE(server->command("tick")) << c.name;
    // The stream stays up: the next update arrives whole, and only it.
    ASSERT_TRUE(nettest::pumpUntil([] { return g_ends == 1; })) << c.name;
    nettest::pumpUntil([] { return false; }, 10);
    EXPECT_EQ(g_ends, 1) << c.name;
    EXPECT_TRUE(networkEvents().empty()) << c.name;
  }
  char buf[32];
  EXPECT_EQ(lib.exchangeString(0, 2, buf, sizeof buf, "none"), 4);  // the bad table left none
}

TEST_F(ClientTest, TheEndOfDayCounterIsToldWhenItTurns) {
  auto server = loggedOn();
  for (const char* flag : {"eod 0", "eod 1", "eod 1", "eod 0", "eod 0", "eod 0"}) ASSERT_TRUE(server->command(flag));
  ASSERT_TRUE(nettest::pumpUntil([] { return kinds().size() == 2; }));
  nettest::pumpUntil([] { return false; }, 20);
  ASSERT_EQ(kinds(), (std::vector<int>{5, 5}));
  EXPECT_EQ(networkEvents()[0].value, 1);
  EXPECT_EQ(networkEvents()[1].value, 0);
}

TEST_F(ClientTest, BroadcastsOpenADialogThatMayAnswer) {
  platform::sound::RecordingSink sink;
  platform::sound::Output* previous = platform::sound::setOutput(&sink);
  auto server = loggedOn();
  ASSERT_TRUE(server->command("broadcast 31 1 1 Markets close early today"));
  void* dialogs[4] = {};
  ASSERT_TRUE(nettest::pumpUntil([&] { return lib.openDialogs(dialogs, 4) == 1; }));
  auto* d = static_cast<DialogModel*>(dialogs[0]);
  // The library's chime played, asynchronously and without a default.
  const std::vector<platform::sound::Call> calls = sink.takeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, platform::sound::CallKind::Play);
  EXPECT_EQ(calls[0].source.module, lib.module);
  EXPECT_EQ(calls[0].source.resource, "#204");
  EXPECT_EQ(calls[0].flags, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
  EXPECT_TRUE(calls[0].accepted);
  EXPECT_FALSE(calls[0].defaultSound);
  ASSERT_EQ(sink.sounds().size(), 1u);
  EXPECT_GT(sink.sounds()[0].durationMs(), 100u);
  platform::sound::setOutput(previous);
  EXPECT_EQ(d->templateId(), 203);
  EXPECT_EQ(d->caption(), "ZevSever Private Message");
  EXPECT_EQ(d->text(1002), "Markets close early today");
  ASSERT_TRUE(d->isVisible(1));
  d->press(1);  // Reply: the field empties and becomes writable
  EXPECT_EQ(d->caption(), "Reply to ZevServer");
  EXPECT_EQ(d->text(1), "Send");
  EXPECT_EQ(d->text(1002), "");
  d->type(1002, std::string(2000, 'r'));
  EXPECT_EQ(d->text(1002).size(), 1023u);
  d->type(1002, "Thanks");
  d->press(1);  // Send: the answer goes and the dialog closes
  EXPECT_EQ(server->waitFor("REPLY"), "REPLY id=31 text=Thanks");
  EXPECT_EQ(lib.openDialogs(dialogs, 4), 0);
  // Without the right to answer there is no Reply button.
  ASSERT_TRUE(server->command("broadcast 32 0 0 Maintenance tonight"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return lib.openDialogs(dialogs, 4) == 1; }));
  d = static_cast<DialogModel*>(dialogs[0]);
  EXPECT_EQ(d->caption(), "ZevServer Broadcast Message");
  EXPECT_FALSE(d->isVisible(1));
  d->press(2);
  EXPECT_EQ(lib.openDialogs(dialogs, 4), 0);
}

TEST_F(ClientTest, AReplyGoesOnlyOnTheConnectionThatBroughtTheMessage) {
  auto first = loggedOn(2);
  ASSERT_TRUE(first->command("broadcast 51 0 1 Before the switch"));
  void* dialogs[4] = {};
  ASSERT_TRUE(nettest::pumpUntil([&] { return lib.openDialogs(dialogs, 4) == 1; }));
  auto* d = static_cast<DialogModel*>(dialogs[0]);
  d->press(1);
  ASSERT_TRUE(first->command("logoff 0"));
  ASSERT_TRUE(waitKinds({1}));
  // Another connection comes up while the answer is being written.
  auto second = loggedOn(3);
  d->type(1002, "Too late");
  d->press(1);
  EXPECT_EQ(lib.openDialogs(dialogs, 4), 0);
  nettest::pumpUntil([] { return false; }, 200);
  EXPECT_EQ(second->transcript().find("REPLY"), std::string::npos) << second->transcript();
  EXPECT_EQ(first->transcript().find("REPLY"), std::string::npos) << first->transcript();
}

TEST_F(ClientTest, TheServersLogoffEndsTheConnectionAndBlocksAutomaticLogons) {
  auto server = loggedOn();
  ASSERT_TRUE(server->command("logoff 0"));
  ASSERT_TRUE(waitKinds({1}));
  EXPECT_EQ(networkEvents()[0].value, 0);
  // The run time's automatic re-logon is refused now.
  EXPECT_EQ(lib.open("u", "p", networkCallback, 0x10000, 0, 0, 1, 1), 0);
}

TEST_F(ClientTest, ALogoffThatAsksForASilentLogonLogsOnAgainAtOnce) {
  auto server = loggedOn();
  ASSERT_TRUE(server->command("logoff 20"));
  std::string logon = server->waitFor("LOGON");
  ASSERT_NE(logon, "");
  // The logoff is reported in the logon (0x80), which runs silently (0x20).
  EXPECT_NE(logon.find("flags=0xa0"), std::string::npos) << logon;
  ASSERT_TRUE(nettest::pumpUntil([] { return !kinds().empty() && kinds().back() == 4; }));
}

TEST_F(ClientTest, CompressedRepliesReachTheCallbackInflated) {
  auto server = loggedOn();
  ASSERT_TRUE(server->command("compress on 20"));
  static std::vector<std::string> symbols;
  symbols.clear();
  uint32_t id = lib.reqSecurities("IBM\0MSFT\0KO\0", 98, "\x01\x02\x04\x05\x0a\x0b", [](uint32_t, int32_t, int32_t field, int32_t, void* v, uintptr_t) -> int {
    if (field == 1) symbols.push_back(static_cast<char*>(v));
    return 1;
  }, 0, 1, 3, 0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(nettest::pumpUntil([] { return symbols.size() == 3; }));
  EXPECT_EQ(symbols, (std::vector<std::string>{"IBM", "MSFT", "KO"}));
}

TEST_F(ClientTest, ARedirectAddressIsTakenOnlyFromATwelveByteMessage) {
  auto first = networkServer(2);
  auto second = networkServer(3);
  servers({{"First", "127.0.0.2"}, {"Second", "127.0.0.3"}});
  // Logged on to the first, which then names the second in a message that
  // is one byte too long, and drops the line: the client does not follow.
  platform::ScopedModalResponder r([](const platform::ModalRequest& q) -> INT_PTR {
    auto* d = static_cast<DialogModel*>(q.object);
    d->type(1004, "alice");
    d->type(1005, "pw");
    d->press(1);
    d->runUntilEnded(5000);
    return d->endCode();
  });
  ASSERT_EQ(lib.open("", "", networkCallback, 0x10000, 0, 0, 0, 1), 1);
  ASSERT_NE(first->waitFor("LOGON"), "");
  auto redirect = netmsg::Writer(118).u32(winsock::inet_addr("127.0.0.3")).u8(0).finish();
  ASSERT_TRUE(first->command("raw " + hex(redirect)));
  ASSERT_TRUE(first->command("drop"));
  // The silent re-logon goes to the first server of the list again.
  EXPECT_NE(first->waitFor("LOGON"), "");
  EXPECT_FALSE(second->saw("LOGON"));
}

class KeepAliveTest : public ClientTest {
 protected:
  platform::ManualClock clock{50'000'000};
};

TEST_F(KeepAliveTest, AnIdleConnectionSendsKeepAlivesAndDropsASilentPeer) {
  platform::ScopedClock use(clock);
  auto server = loggedOn();
  // The first check finds the logon just sent; the second sends one.
  clock.advance(240000);
  EXPECT_NE(server->waitFor("RECV type=0 length=8"), "");
  ASSERT_TRUE(server->command("silent"));
  // Nothing heard since the logon: the check at 360 s drops the server.
  clock.advance(119000);
  EXPECT_FALSE(server->saw("CLOSED"));
  clock.advance(1000);
  // Dropped for silence: the client logs on again by itself.
  EXPECT_NE(server->waitFor("CLOSED"), "");
  EXPECT_NE(server->waitFor("LOGON"), "");
}

TEST_F(KeepAliveTest, TheServerChangesTheIntervalAndTheLimit) {
  platform::ScopedClock use(clock);
  auto server = loggedOn();
  ASSERT_TRUE(server->command("keepalive 20 50"));
  nettest::pumpUntil([] { return false; }, 20);
  clock.advance(40000);
  EXPECT_NE(server->waitFor("RECV type=0 length=8"), "");
  ASSERT_TRUE(server->command("silent"));
  clock.advance(60000);
  EXPECT_NE(server->waitFor("CLOSED"), "");
}

}  // namespace
