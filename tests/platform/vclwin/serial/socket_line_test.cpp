// The socket kind of VSerial against loopback peers (tcp_peer.py), a modem
// that hands its line to a TCP service after CONNECT, and a host look-up
// whose line closes before the answer.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/sock/zevsok32.h"
#include "platform/vclwin/vserial.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/wait.h"
#include "support/modem/scripted_modem.h"
#include "support/test_env.h"

namespace {

class SocketClient : public VObject {
 public:
  explicit SocketClient(VSerial* line) : line_(line) {
    line->setClient(this);
    line->uponData(&SocketClient::onData);
    line->uponError(&SocketClient::onError);
    line->uponCarrier(&SocketClient::onCarrier);
  }
  void onData(int) {
    char b[256];
    uint32_t n;
    while ((n = line_->read(b, sizeof b)) > 0) data.append(b, n);
  }
  // For a socket line these are Winsock error numbers, such as 10054, not the error bits of a
  // serial line.
  void onError(int code) { errors.push_back(code); }
  void onCarrier(int state) { carriers.push_back(state); }

  std::string data;
  std::vector<int> errors, carriers;

 private:
  VSerial* line_;
};

bool waitLine(const std::function<bool()>& condition, uint32_t ms = 5000) {
  return platform::waitUntil(condition, nullptr, ms) == platform::WaitResult::Met;
}

// tcp_peer.py in one of its modes, a real process on 127.0.0.1.
class TcpPeer {
 public:
  TcpPeer(const zevtest::TempDir& dir, const std::string& mode) {
    // The mode is part of the file name, so peers of different modes can share one directory
    // without reading each other's port.
    const std::string portFile = dir.file("peer-" + mode + ".port");
    std::string error;
    std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "/usr/local/bin/python3";
    ok_ = platform::spawnProcess({python, {SERIAL_TEST_DIR "/tcp_peer.py", mode, portFile}, dir.path()}, &error, &pid_);
    // The port file is the signal that the peer is up: the peer puts its port there, and the test
    // waits up to ten seconds for it. A file without a usable number leaves port_ at 0, and ok()
    // is then false.
    ok_ = ok_ && zevtest::waitFor([&] { return ::access(portFile.c_str(), R_OK) == 0; }, 10000);
    if (ok_) std::ifstream(portFile) >> port_;
    ok_ = ok_ && port_ > 0;
  }
  ~TcpPeer() {
    // The check on pid_ matters: it stays 0 when nothing was started, and kill() with 0 would
    // signal the whole process group of the test itself.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  bool ok() const { return ok_; }
  uint16_t port() const { return static_cast<uint16_t>(port_); }

 private:
  int pid_ = 0;
  int port_ = 0;
  bool ok_ = false;
};

// The line must be open, since its socket does the conversions. inet_addr() gives the address in
// network order while Addr() takes host order, hence the ntohl(); the port is passed in host order
// as it is.
CSockAddr loopback(const VSerial& line, uint16_t port) {
  CSockAddr a(line.socket());
  a.Addr(line.socket()->ntohl(line.socket()->inet_addr("127.0.0.1")));
  a.Port(port);
  return a;
}

class SocketLineTest : public zevtest::IsolatedTest {};

TEST_F(SocketLineTest, ConnectAnswersUnderWayThenConnectedAndDataArrives) {
  TcpPeer peer(tmp, "hold");
  ASSERT_TRUE(peer.ok());
  VSerial line(VSerial::KindSocket);
  SocketClient client(&line);
  ASSERT_TRUE(line.setBuffers(16384, 16384));
  // Port 23 is not what gets dialled here: the address passed to connect() carries the peer's
  // port, and that one counts.
  ASSERT_TRUE(line.open(23)) << line.errorText();
  ASSERT_NE(line.socket(), nullptr);
  EXPECT_FALSE(line.isConnected());
  int done = 0;
  // 10035 is WSAEWOULDBLOCK, the normal answer for a connect still under way. The line writes to
  // done later through the pointer, so the variable has to outlive the attempt.
  EXPECT_EQ(line.connect(loopback(line, peer.port()), &done), 10035);
  EXPECT_EQ(done, 0);
  ASSERT_TRUE(waitLine([&] { return done != 0; }));
  EXPECT_EQ(line.lastError(), 0);
  EXPECT_TRUE(line.isConnected());
  EXPECT_EQ(client.carriers, (std::vector<int>{1}));
  ASSERT_TRUE(waitLine([&] { return client.data == "hello"; })) << client.data;
  EXPECT_EQ(line.write("typed", 5), 5u);
  EXPECT_TRUE(client.errors.empty());
}

TEST_F(SocketLineTest, AClosedPortAnswers10061) {
  // A port that was just free: bound, then given back.
  winsock::WSADATA wsa;
  winsock::WSAStartup(0x0101, &wsa);
  winsock::SOCKET s = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
  // The port stays 0 from the initialisation, which lets the system choose a free one at bind;
  // getsockname() then tells which it was. Once the socket is closed nobody listens there, so a
  // connect is refused.
  winsock::sockaddr_in a{};
  a.sin_family = winsock::AF_INET;
  a.sin_addr.s_addr = winsock::inet_addr("127.0.0.1");
  ASSERT_EQ(winsock::bind(s, reinterpret_cast<winsock::sockaddr*>(&a), sizeof a), 0);
  int len = sizeof a;
  winsock::getsockname(s, reinterpret_cast<winsock::sockaddr*>(&a), &len);
  uint16_t port = winsock::ntohs(a.sin_port);
  winsock::closesocket(s);
  winsock::WSACleanup();

  VSerial line(VSerial::KindSocket);
  SocketClient client(&line);
  ASSERT_TRUE(line.open(port));
  int done = 0;
  CSockAddr addr = loopback(line, 0);  // port 0: the line's own
  ASSERT_EQ(line.connect(addr, &done), 10035);
  // done also becomes nonzero when the attempt fails. Whether it worked is told by lastError(),
  // here 10061, WSAECONNREFUSED.
  ASSERT_TRUE(waitLine([&] { return done != 0; }));
  EXPECT_EQ(line.lastError(), 10061);
  EXPECT_FALSE(line.isConnected());
  EXPECT_TRUE(client.carriers.empty());
}

TEST_F(SocketLineTest, APeerThatClosesGivesStateZeroAndItsCode) {
  struct Case {
    const char* mode;
    std::string data;
    int code;
  };
  // A peer that closes in order delivers its last data first and then yields 10058; a reset yields
  // 10054, WSAECONNRESET, and no data.
  const Case cases[] = {{"close", "bye", 10058}, {"reset", "", 10054}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TcpPeer peer(tmp, c.mode);
    ASSERT_TRUE(peer.ok());
    VSerial line(VSerial::KindSocket);
    SocketClient client(&line);
    ASSERT_TRUE(line.open(23));
    int done = 0;
    ASSERT_EQ(line.connect(loopback(line, peer.port()), &done), 10035);
    ASSERT_TRUE(waitLine([&] { return line.isConnected(); }));
    ASSERT_EQ(line.write("x", 1), 1u);  // the peer closes once it has this
    ASSERT_TRUE(waitLine([&] { return !client.errors.empty(); }));
    // By the time the error is reported the peer's last bytes have already gone through onData, so
    // no further wait is needed.
    EXPECT_EQ(client.data, c.data);
    EXPECT_EQ(client.carriers, (std::vector<int>{1, 0}));
    EXPECT_EQ(client.errors, (std::vector<int>{c.code}));
    EXPECT_EQ(line.lastError(), c.code);
    EXPECT_FALSE(line.isConnected());
  }
}

TEST_F(SocketLineTest, ConnectWithoutAnOpenLineIsRefused) {
  VSerial line(VSerial::KindSocket);
  int done = 0;
  // 10038 is WSAENOTSOCK: a line that was never opened has no socket to connect with.
  EXPECT_EQ(line.connect(CSockAddr(), &done), 10038);
  VSerial serial(VSerial::KindSerial);
  EXPECT_EQ(serial.socket(), nullptr);
}

// A modem that, after CONNECT, hands the line to a loopback service: the
// scripted logon and its data travel through the serial line.
TEST_F(SocketLineTest, AfterConnectTheModemRelaysToATcpService) {
  TcpPeer peer(tmp, "logon");
  ASSERT_TRUE(peer.ok());
  // The dial string ATDT5550100 begins with ATD, so the first rule answers it, and from then on
  // the bytes of the line go to and from the peer's port.
  zevtest::ScriptedModem modem(tmp.path(), "answer ATD CONNECT 57600\npeer tcp 127.0.0.1:" +
                                               std::to_string(peer.port()) + "\n");
  ASSERT_TRUE(modem.ready()) << modem.failure();
  WritePrivateProfileString("Ports", "COM1", modem.portSetting().c_str(), "KASTELON.INI");
  VSerial line(VSerial::KindSerial);
  SocketClient client(&line);
  ASSERT_TRUE(line.open(1)) << line.errorText();
  ASSERT_EQ(line.write("ATDT5550100\r", 12), 12u);
  ASSERT_TRUE(waitLine([&] { return client.data.find("login: ") != std::string::npos; })) << client.data;
  EXPECT_EQ(client.data, "CONNECT 57600\r\nlogin: ");
  // The carrier comes over the control socket, beside the data.
  ASSERT_TRUE(waitLine([&] { return !client.carriers.empty(); }));
  EXPECT_EQ(client.carriers, (std::vector<int>{1}));
  line.write("trader\r\n", 8);
  ASSERT_TRUE(waitLine([&] { return client.data.find("password: ") != std::string::npos; })) << client.data;
  line.write("secret\r\n", 8);
  ASSERT_TRUE(waitLine([&] { return client.data.find("DATA 1 2 3\r\n") != std::string::npos; })) << client.data;
  // The comparison covers the whole stream, so it also shows that the modem's own answer comes
  // before the service's data and that the typed name and password are not echoed.
  EXPECT_EQ(client.data, "CONNECT 57600\r\nlogin: password: welcome\r\nDATA 1 2 3\r\n");
}

class Done : public CAsyncDBCallback {
 public:
  void lookupDone(CAsyncDB*, intptr_t) override { ++calls; }
  int calls = 0;
};

TEST_F(SocketLineTest, ALineClosedBeforeTheAnswerGetsNothing) {
  // The gate holds the resolver inside its call, so the look-up is certain to be unfinished when
  // the line closes. It has to run on another thread: on this one, gate.wait() would block before
  // release could be set. That is also why asked is atomic.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<bool> asked{false};
  zevsock::ScopedResolver seam([&](const std::string&) {
    asked = true;
    gate.wait();
    return zevsock::Resolution{true, 0, {0x0A000001}};
  });
  VSerial line(VSerial::KindSocket);
  ASSERT_TRUE(line.open(23));
  CHost host(line.socket(), "quotes.example");
  Done done;
  ASSERT_EQ(host.StartLookup(&done, 0), 100);
  // Without this wait the line could close before the resolver was even called, and the test would
  // not cover an answer that comes too late.
  ASSERT_TRUE(zevtest::waitFor([&] { return asked.load(); }));
  line.close();
  release.set_value();
  // The answer is posted and dropped: nothing runs, however long we wait.
  zevtest::waitFor([] { return false; }, 200);
  EXPECT_EQ(done.calls, 0);
  // The resolver did return a result, yet neither the callback nor the host object may show it
  // once the line is closed.
  EXPECT_EQ(host.found, 0);
}

}  // namespace
