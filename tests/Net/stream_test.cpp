// The message stream over real loopback TCP: one side is the stream module,
// the other a plain socket of the test.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "Net/net_loop.h"
#include "Net/NetMessages.h"
#include "Net/NetStream.h"
#include "Net/NetUtils.h"
#include "platform/win32/clock.h"

namespace {

using nettest::pumpUntil;
using nettest::RawListener;
using nettest::RawPeer;

// Drives the stream module through its public calls while a plain socket plays the other side.
// Each event of the stream goes through one callback into the recorder of the running test, and
// the tests wait until the recorder or the far socket shows what they expect. Nothing arrives
// unless the thread's messages are dispatched, so nearly every check follows a pumpUntil. The
// fixture starts the sockets before it opens its listener and shuts the module down after each
// test. Tests about silence replace the clock instead of waiting.
struct Event {
  int event;
  std::vector<uint8_t> msg;
};

// What the stream told its callback, and how the callback should answer.
struct Recorder {
  std::vector<Event> events;
  int answer = 1;
  int stopAfter = -1;  // answer 0 for this message index
  bool disconnectOnMessage = false;
  // Set by open(), for the callback that disconnects its own connection.
  NetConnection* conn = nullptr;
  size_t messages() const {
    size_t n = 0;
    for (auto& e : events) n += e.event == kNetMessage;
    return n;
  }
  size_t count(int ev) const {
    size_t n = 0;
    for (auto& e : events) n += e.event == ev;
    return n;
  }
};

// The callback is a plain function without state of its own, so it finds the recorder of the
// running test here. SetUp sets it and TearDown clears it.
Recorder* g_rec = nullptr;

int recordCallback(int event, uintptr_t, void* msg, uint32_t len) {
  Event e{event, {}};
  // Copies the bytes, so that later checks do not depend on the stream's buffer, which the next
  // read may change.
  if (event == kNetMessage) e.msg.assign(static_cast<uint8_t*>(msg), static_cast<uint8_t*>(msg) + len);
  g_rec->events.push_back(e);
  if (event == kNetMessage) {
    if (g_rec->disconnectOnMessage) NetStreamDisconnect(g_rec->conn);
    // The current message is already recorded, so its index is the count less one. With stopAfter
    // 0 the first message gets the answer 0; the default -1 matches no index.
    if (static_cast<int>(g_rec->messages()) - 1 == g_rec->stopAfter) return 0;
  }
  return g_rec->answer;
}

std::vector<uint8_t> message(uint16_t type, size_t bodySize, char fill = 'm') {
  std::string body(bodySize, fill);
  // Every eleventh byte differs from the fill, so that lost or shifted bytes show in a comparison.
  for (size_t i = 0; i < bodySize; i += 11) body[i] = static_cast<char>(i % 251);
  return netmsg::Writer(type).raw(body.data(), body.size()).finish();
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> compressedMessage(uint16_t type, const std::string& body) {
  uLongf n = compressBound(body.size());
  std::vector<uint8_t> z(n);
  compress2(z.data(), &n, reinterpret_cast<const Bytef*>(body.data()), body.size(), 9);
  z.resize(n);
  auto m = netmsg::Writer(type).raw(z.data(), z.size()).finish();
  // Writer stored the plain length word; it is written again with the flag bit for a compressed
  // body. The length is that of the compressed frame with its header.
  netmsg::storeU32(m.data(), static_cast<uint32_t>(m.size()) | netmsg::kCompressedBit);
  return m;
}

// The stream connects out to a plain listening socket of the test.
struct SocketsStarted {
  // A constructor cannot use ASSERT, which returns from the function, so a failure is only noted
  // here.
  SocketsStarted() { EXPECT_EQ(NetStartup(1, 1), 0); }
};

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { g_rec = &rec; }
  void TearDown() override {
    // Shuts down while g_rec is still set, so that an event raised on the way finds a recorder.
    NetShutdown();
    g_rec = nullptr;
  }
  // Connects and returns the far end.
  std::unique_ptr<RawPeer> open() {
    conn = NetStreamConnect(listener.port(), nettest::loopback(), 0, recordCallback, false, 0);
    EXPECT_NE(conn, nullptr);
    rec.conn = conn;
    winsock::SOCKET s = winsock::INVALID_SOCKET;
    // Waits for both ends: the listener has the socket and the stream has reported the connection.
    // A socket once taken is kept and not asked for again. Exactly one connected event is
    // expected, so a test that opens a second time must clear the events first.
    EXPECT_TRUE(pumpUntil([&] {
      if (s == winsock::INVALID_SOCKET) s = listener.take();
      return s != winsock::INVALID_SOCKET && rec.count(kNetConnected) == 1;
    }));
    return std::make_unique<RawPeer>(s);
  }
  bool closed() const { return rec.count(kNetClosed) > 0; }

  // Must stay above the listener: members are made in this order, and the listener's constructor
  // already needs the socket library.
  SocketsStarted started;
  RawListener listener;
  Recorder rec;
  NetConnection* conn = nullptr;
};

TEST_F(StreamTest, KeepAliveAndLogoffBytes) {
  auto peer = open();
  // The send gets no length and takes it from the frame. The temporary vector is gone after this
  // statement, so the stream cannot go on using the pointer.
  ASSERT_TRUE(NetStreamSend(conn, netmsg::keepAlive().data()));
  ASSERT_TRUE(NetStreamSend(conn, netmsg::clientLogoff().data()));
  ASSERT_TRUE(pumpUntil([&] { peer->poll(); return peer->got.size() >= 16; }));
  std::vector<uint8_t> want = {8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x92, 0x01, 0, 0};
  EXPECT_EQ(peer->got, want);
}

TEST_F(StreamTest, AMessageSplitOverReadsIsDeliveredOnceWhenComplete) {
  auto peer = open();
  auto m = message(103, 300);
  uint64_t sent = 0;
  // The first cut falls inside the length word, when the size is not yet known; the second falls
  // inside the body.
  for (size_t cut : {size_t(3), size_t(150)}) {
    size_t before = rec.messages();
    peer->sendAll(m.data(), cut);
    sent += cut;
    // Waits until the first part has really been read; without this the check for no message would
    // pass before anything arrived.
    ASSERT_TRUE(pumpUntil([&] { return conn->bytesReceived == sent; }));
    EXPECT_EQ(rec.messages(), before);
    sent += m.size() - cut;
    peer->sendAll(m.data() + cut, m.size() - cut);
    ASSERT_TRUE(pumpUntil([&] { return rec.messages() == before + 1; }));
    EXPECT_EQ(rec.events.back().msg, m);
  }
  // Several messages in one read come in order.
  auto a = message(100, 20, 'a'), b = message(101, 30, 'b'), c = message(102, 40, 'c');
  peer->sendAll(concat({a, b, c}));
  // Two messages came from the loop above and three from this send.
  ASSERT_TRUE(pumpUntil([&] { return rec.messages() == 5; }));
  EXPECT_EQ(rec.events[rec.events.size() - 3].msg, a);
  EXPECT_EQ(rec.events[rec.events.size() - 2].msg, b);
  EXPECT_EQ(rec.events.back().msg, c);
}

TEST_F(StreamTest, AFloodOfSmallMessagesArrivesWhole) {
  // More messages than ten reads take at once: the rest must come with the
  // next read notification, however the reads and notifications interleave.
  auto peer = open();
  std::vector<uint8_t> flood;
  // The frames are 28 to 34 bytes long, about 620 KB together.
  for (int i = 0; i < 20000; ++i) {
    auto m = message(103, 20 + i % 7);
    flood.insert(flood.end(), m.begin(), m.end());
  }
  // Sends from a thread of its own, because sendAll waits while the socket is full and only this
  // thread's pumping empties it.
  std::thread writer([&] { peer->sendAll(flood); });
  // EXPECT and not ASSERT: returning before the join would destroy a running thread object and end
  // the program.
  EXPECT_TRUE(pumpUntil([&] { return rec.messages() == 20000; }, 20000)) << rec.messages();
  writer.join();
}

TEST_F(StreamTest, TheReceiveBufferGrowsToTheNextStep) {
  auto peer = open();
  EXPECT_EQ(conn->capacity, 8096u);
  auto big = message(104, 20000);
  peer->sendAll(big);
  ASSERT_TRUE(pumpUntil([&] { return rec.messages() == 1; }));
  EXPECT_EQ(rec.events.back().msg, big);
  // The frame has 20008 bytes: 20007 / 8096 is 2, plus 1 makes 3 steps, 24288 bytes.
  EXPECT_EQ(conn->capacity, ((big.size() - 1) / 8096 + 1) * 8096);
}

TEST_F(StreamTest, ACallbackThatAnswersZeroLeavesTheRestForTheNextRead) {
  auto peer = open();
  rec.stopAfter = 0;
  auto a = message(100, 10, 'a'), b = message(101, 10, 'b'), c = message(102, 10, 'c');
  peer->sendAll(concat({a, b}));
  // Both messages have been read by now, so b is missing only because the callback answered 0 to
  // a.
  ASSERT_TRUE(pumpUntil([&] { return conn->bytesReceived == a.size() + b.size() && rec.messages() == 1; }));
  // Pumps for 50 ms with nothing to wait for, to give b the chance to come too early.
  pumpUntil([] { return false; }, 50);
  EXPECT_EQ(rec.messages(), 1u);
  peer->sendAll(c);
  ASSERT_TRUE(pumpUntil([&] { return rec.messages() == 3; }));
  EXPECT_EQ(rec.events[rec.events.size() - 2].msg, b);
  EXPECT_EQ(rec.events.back().msg, c);
}

TEST_F(StreamTest, DisconnectingInsideTheCallbackClosesOnceAfterIt) {
  auto peer = open();
  rec.disconnectOnMessage = true;
  // Both messages are sent together, so the second may already be in the buffer when the callback
  // disconnects; it must not be delivered.
  peer->sendAll(concat({message(100, 10), message(101, 10)}));
  ASSERT_TRUE(pumpUntil([&] { return !NetStreamIsValid(conn); }));
  EXPECT_EQ(rec.messages(), 1u);
  EXPECT_EQ(rec.count(kNetClosed), 0u);  // an explicit disconnect reports nothing
  ASSERT_TRUE(pumpUntil([&] { return !peer->poll(); }));
}

TEST_F(StreamTest, BadLengthWordsCloseTheConnection) {
  // Each case fails for another reason. The third word is 0x10000000, 268435456 bytes, far too
  // long; the last has a fitting length of 12 and the compressed bit, but its four body bytes are
  // no zlib stream.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"zero length", {0, 0, 0, 0, 100, 0, 0, 0}},
      {"below the header", {7, 0, 0, 0, 100, 0, 0, 0}},
      {"over the cap", {0, 0, 0, 0x10, 100, 0, 0, 0}},
      {"compressed garbage", {12, 0, 0, 0x80, 100, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    // open() waits for exactly one connected event, so those of the last case must go.
    rec.events.clear();
    auto peer = open();
    peer->sendAll(c.bytes);
    EXPECT_TRUE(pumpUntil([&] { return closed(); })) << c.name;
    EXPECT_EQ(rec.count(kNetClosed), 1u) << c.name;
    EXPECT_EQ(rec.messages(), 0u) << c.name;
  }
}

TEST_F(StreamTest, MessagesSentBeforeTheConnectionCompletesGoOutInOrder) {
  conn = NetStreamConnect(listener.port(), nettest::loopback(), 0, recordCallback, false, 0);
  ASSERT_NE(conn, nullptr);
  auto a = message(307, 40, 'a'), b = message(308, 50, 'b');
  ASSERT_TRUE(NetStreamSend(conn, a.data()));
  ASSERT_TRUE(NetStreamSend(conn, b.data()));
  // The queue is counted in bytes, not messages: 48 + 58 = 106.
  EXPECT_EQ(NetStreamQueueLength(conn), static_cast<int>(a.size() + b.size()));
  winsock::SOCKET s = winsock::INVALID_SOCKET;
  ASSERT_TRUE(pumpUntil([&] {
    if (s == winsock::INVALID_SOCKET) s = listener.take();
    return s != winsock::INVALID_SOCKET && rec.count(kNetConnected) == 1;
  }));
  RawPeer peer(s);
  ASSERT_TRUE(pumpUntil([&] { peer.poll(); return peer.got.size() >= a.size() + b.size(); }));
  EXPECT_EQ(peer.got, concat({a, b}));
  // An empty queue gives -1, not 0.
  EXPECT_EQ(NetStreamQueueLength(conn), -1);
}

TEST_F(StreamTest, CompressionStartsOneByteAboveTheThreshold) {
  auto peer = open();
  EXPECT_FALSE(NetStreamSetCompression(conn, true, 100));
  auto at = message(103, 92, 'z');      // exactly 100 bytes
  auto above = message(103, 93, 'z');   // 101 bytes
  ASSERT_EQ(at.size(), 100u);
  ASSERT_TRUE(NetStreamSend(conn, at.data()));
  ASSERT_TRUE(NetStreamSend(conn, above.data()));
  // Looks at the second frame's length only once its eight header bytes are there, then waits for
  // the whole frame.
  ASSERT_TRUE(pumpUntil([&] {
    peer->poll();
    return peer->got.size() > at.size() + 8 &&
           peer->got.size() >= at.size() + netmsg::frameLength(peer->got.data() + at.size());
  }));
  EXPECT_EQ(std::vector<uint8_t>(peer->got.begin(), peer->got.begin() + 100), at);
  uint32_t word = netmsg::loadU32(peer->got.data() + 100);
  EXPECT_TRUE(word & netmsg::kCompressedBit);
  EXPECT_LT(word & netmsg::kLengthMask, above.size());
  // The length word on the wire is the compressed size with the header, so the far side knows
  // where the frame ends.
  EXPECT_EQ(peer->got.size(), 100 + (word & netmsg::kLengthMask));
  // The threshold never goes below 8.
  NetStreamSetCompression(conn, true, 2);
  EXPECT_EQ(conn->threshold, 8u);
}

TEST_F(StreamTest, AnInboundCompressedMessageArrivesInflatedWithBit31Clear) {
  auto peer = open();
  std::string body(3000, 'p');
  peer->sendAll(compressedMessage(109, body));
  ASSERT_TRUE(pumpUntil([&] { return rec.messages() == 1; }));
  auto& m = rec.events.back().msg;
  ASSERT_EQ(m.size(), 8 + body.size());
  // Compared without a mask, so this also proves that the compressed bit is gone.
  EXPECT_EQ(netmsg::loadU32(m.data()), 8 + body.size());
  EXPECT_EQ(netmsg::frameType(m.data()), 109);
  EXPECT_EQ(std::string(m.begin() + 8, m.end()), body);
}

TEST_F(StreamTest, KeepAliveAndSilenceFollowTheInjectedClock) {
  platform::ManualClock clock(1000000);
  // In place before the connection is opened, so that its first times come from this clock too.
  platform::ScopedClock use(clock);
  auto peer = open();
  ASSERT_TRUE(NetStreamSend(conn, message(401, 20).data()));
  ASSERT_TRUE(pumpUntil([&] { peer->poll(); return peer->got.size() == 28; }));
  peer->got.clear();
  // The first check finds the logon just sent; the second sends a keep-alive.
  clock.advance(120000);
  // Real time for a keep-alive sent too early to reach the peer; the injected clock does not move.
  pumpUntil([] { return false; }, 20);
  peer->poll();
  EXPECT_TRUE(peer->got.empty());
  clock.advance(120000);
  ASSERT_TRUE(pumpUntil([&] { peer->poll(); return peer->got.size() >= 8; }));
  EXPECT_EQ(peer->got, netmsg::keepAlive());
  EXPECT_FALSE(closed());
  // 360 s without a word from the peer: dropped at the next check.
  clock.advance(120000);
  // No pumping is needed: advancing the clock runs the checks that fall due.
  EXPECT_TRUE(closed());
}

TEST_F(StreamTest, NewKeepAliveParametersTakeEffect) {
  platform::ManualClock clock(5000000);
  platform::ScopedClock use(clock);
  uint16_t interval, limit;
  // The keep-alive values belong to the module, not to a connection, so they are kept here and put
  // back at the end.
  NetStreamKeepAlive(&interval, &limit);
  auto peer = open();
  // A zero leaves that value as it is, so the two calls together set 20 and 50.
  NetStreamSetKeepAlive(20, 0);
  NetStreamSetKeepAlive(0, 50);
  uint16_t i2, l2;
  NetStreamKeepAlive(&i2, &l2);
  EXPECT_EQ(i2, 20);
  EXPECT_EQ(l2, 50);
  // 40 s of silence is past the interval of 20 but below the limit of 50: a keep-alive goes out
  // and the connection stays. The next 20 s make it 60.
  clock.advance(40000);
  ASSERT_TRUE(pumpUntil([&] { peer->poll(); return peer->got.size() >= 8; }));
  EXPECT_FALSE(closed());
  clock.advance(20000);
  EXPECT_TRUE(closed());
  NetStreamSetKeepAlive(interval, limit);
}

// A library that unloads frees the module's record; while it holds a
// connection the record stays, and after the release the module starts
// afresh with its default keep-alive and works as before.
TEST_F(StreamTest, ReleaseKeepsAModuleInUseAndStartsAShutDownOneAfresh) {
  uint16_t interval, limit;
  NetStreamKeepAlive(&interval, &limit);
  auto peer = open();
  NetStreamSetKeepAlive(33, 66);
  // Must do nothing while a connection is open: the connection and the 33 and 66 set above have to
  // survive.
  NetRelease();
  EXPECT_TRUE(NetStreamIsValid(conn));
  uint16_t i2, l2;
  NetStreamKeepAlive(&i2, &l2);
  EXPECT_EQ(i2, 33);
  EXPECT_EQ(l2, 66);

  // Ends the connection, so that the release after it can free the record; in the other order it
  // would be kept again.
  NetShutdown();
  NetRelease();
  NetStreamKeepAlive(&i2, &l2);
  EXPECT_EQ(i2, interval);
  EXPECT_EQ(l2, limit);
  // The shutdown also ended the sockets, so they are started again before the next connection.
  ASSERT_EQ(NetStartup(1, 1), 0);
  rec.events.clear();
  auto again = open();
  ASSERT_TRUE(NetStreamSend(conn, netmsg::keepAlive().data()));
  ASSERT_TRUE(pumpUntil([&] { again->poll(); return again->got.size() >= 8; }));
}

TEST_F(StreamTest, APeerThatClosesIsReportedOnce) {
  auto peer = open();
  peer->close();
  ASSERT_TRUE(pumpUntil([&] { return closed(); }));
  // Pumps a little longer, so that a second report would be seen.
  pumpUntil([] { return false; }, 20);
  EXPECT_EQ(rec.count(kNetClosed), 1u);
  EXPECT_FALSE(NetStreamIsValid(conn));
  // A connection that has ended is recognised by its pointer and refused with 0.
  EXPECT_EQ(NetStreamSend(conn, netmsg::keepAlive().data()), 0);
}

TEST_F(StreamTest, ConnectArgumentsAreChecked) {
  EXPECT_EQ(NetStreamConnect(0, nettest::loopback(), 0, recordCallback, false, 0), nullptr);
  EXPECT_EQ(NetStreamConnect(listener.port(), nettest::loopback(), 0, nullptr, false, 0), nullptr);
  // A refused connection is reported as a close.
  uint16_t nobody = nettest::freePort();
  conn = NetStreamConnect(nobody, nettest::loopback(), 0, recordCallback, false, 0);
  // Connecting goes on in the background: the call succeeds and the refusal comes later through
  // the callback.
  ASSERT_NE(conn, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return closed(); }));
  EXPECT_EQ(rec.count(kNetConnected), 0u);
}

TEST_F(StreamTest, LocalPeers) {
  auto peer = open();
  EXPECT_TRUE(NetStreamIsLocalPeer(conn, nettest::loopback(1)));
  // Another loopback address is not enough; the address has to be the peer's own.
  EXPECT_FALSE(NetStreamIsLocalPeer(conn, nettest::loopback(2)));
  EXPECT_FALSE(NetStreamIsLocalPeer(conn, winsock::inet_addr("192.168.1.5")));
}

// Listening: the stream accepts and the test connects.
TEST_F(StreamTest, ListeningPortsAcceptAndFreeTheirConnections) {
  uint16_t port = nettest::freePort();
  ASSERT_TRUE(NetStreamListen(port, recordCallback, nettest::loopback()));
  // A port that is already listened on is refused.
  EXPECT_FALSE(NetStreamListen(port, recordCallback, nettest::loopback()));
  RawPeer peer;
  // The system completes the connection from the listen queue, so this blocking call returns
  // before the stream has accepted.
  ASSERT_TRUE(peer.connectTo(nettest::loopback(), port));
  ASSERT_TRUE(pumpUntil([&] { return rec.count(kNetAccepted) == 1; }));
  // The callback is asked before a connection is taken in; the recorder answers 1 to it.
  EXPECT_EQ(rec.count(kNetAcceptQuery), 1u);
  auto m = message(401, 50);
  peer.sendAll(m);
  ASSERT_TRUE(pumpUntil([&] { return rec.messages() == 1; }));
  EXPECT_EQ(rec.events.back().msg, m);
  NetStreamFreePort(port);
  ASSERT_TRUE(pumpUntil([&] { return !peer.poll(); }));
  // Freeing the port also closes the connections it accepted, and like an explicit disconnect that
  // is not reported.
  EXPECT_EQ(rec.count(kNetClosed), 0u);
}

// NetUtils on plain sockets.
TEST(NetUtils, ReceiveAndSendConventions) {
  ASSERT_EQ(NetStartup(1, 1), 0);
  RawListener l;
  RawPeer a;
  ASSERT_TRUE(a.connectTo(nettest::loopback(), l.port()));
  winsock::SOCKET s = winsock::INVALID_SOCKET;
  ASSERT_TRUE(pumpUntil([&] { s = l.take(); return s != winsock::INVALID_SOCKET; }));
  RawPeer b(s);
  char buf[16];
  // 0 means that nothing is waiting; the end of the connection is -1, as checked further down.
  EXPECT_EQ(NetReceive(b.socket(), buf, sizeof buf), 0);  // nothing waiting
  int sndbuf = 4096;
  winsock::setsockopt(a.socket(), winsock::SOL_SOCKET, winsock::SO_SNDBUF, reinterpret_cast<const char*>(&sndbuf), 4);
  // 8 MiB, far more than the small send buffer and the unread far side can hold, so the first send
  // must stop part way.
  std::vector<char> lots(8 << 20, 'x');
  int sent = NetSend(a.socket(), lots.data(), static_cast<int>(lots.size()));
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(lots.size()));
  EXPECT_EQ(NetSend(a.socket(), lots.data(), static_cast<int>(lots.size())), 0);  // would block at once
  a.close();
  int n;
  std::vector<char> sink(1 << 20);
  // Empties what has arrived. It may stop at 0 with bytes still under way, so the wait below goes
  // on reading until the end shows as -1.
  while ((n = NetReceive(b.socket(), sink.data(), static_cast<int>(sink.size()))) > 0) {
  }
  ASSERT_TRUE(pumpUntil([&] { return NetReceive(b.socket(), sink.data(), 16) == -1; }));
  NetShutdown();
}

TEST(NetUtils, LogLevelsAndTheLogFile) {
  // Static, because the sink is a lambda without captures; cleared, because a repeated run would
  // find the old lines.
  static std::vector<std::string> lines;
  lines.clear();
  NetDebugSink old = NetSetDebugSink([](const char* t) { lines.push_back(t); });
  char path[] = "/tmp/zevnetlogXXXXXX";
  int fd = mkstemp(path);
  ::close(fd);
  NetSetLogFile(path);
  NetSetLoggingLevel(0);
  NetLog(1, false, "F", 1, "never", 0);
  EXPECT_TRUE(lines.empty());
  // Level 2 lets levels 1 and 2 through and holds back 3. The second argument suppresses a line
  // whatever its level, so two of the four calls are written.
  NetSetLoggingLevel(2);
  NetLog(1, false, "F", 10, "one", 5);
  NetLog(2, false, "F", 20, "two", 0);
  NetLog(3, false, "F", 30, "three", 0);
  NetLog(1, true, "F", 40, "suppressed", 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(": NetLog (WSA Err: 5), one. File F: line 10.\n"), std::string::npos);
  EXPECT_EQ(lines[0][2], '/');  // "%m/%d/%Y %H:%M:%S: "
  FILE* f = std::fopen(path, "rb");
  std::string content(4096, 0);
  content.resize(std::fread(content.data(), 1, content.size(), f));
  std::fclose(f);
  // The file gets the same text as the sink, and it can be read while logging is still on.
  EXPECT_EQ(content, lines[0] + lines[1]);
  NetSetLoggingLevel(0);
  NetSetLogFile("");
  NetSetDebugSink(old);
  std::remove(path);
}

TEST(NetUtils, AddressHelpers) {
  EXPECT_STREQ(NetFormatAddress(winsock::inet_addr("10.1.2.3")), "10.1.2.3");
  // Leading zeros do not make a part octal; 001 is 1.
  EXPECT_EQ(NetParseAddress("127.000.000.001"), NetParseAddress("127.0.0.1"));
  uint8_t out[3];
  NetHexToBytes("0aFf1Z", out, 3);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 15 * 16 + 15);
  // Letters go on counting after F, so Z is 35 and "1Z" gives 1 * 16 + 35 = 51.
  EXPECT_EQ(out[2], 16 + 35);
  ASSERT_EQ(NetStartup(1, 1), 0);
  EXPECT_EQ(NetStartup(0, 3), winsock::WSAVERNOTSUPPORTED);
  NetShutdown();
}

}  // namespace
