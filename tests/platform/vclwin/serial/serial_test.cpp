// The serial kind of VSerial on pseudo-terminals with zevmodem on the other
// side: settings, bytes both ways, flow marks, modem signals and errors.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vclwin/vserial.h"
#include "platform/win32/profile.h"
#include "platform/win32/wait.h"
#include "support/modem/scripted_modem.h"
#include "support/test_env.h"
#include "termios2_readback.h"

namespace {

// The client of a line: records every event the line gives it.
class LineClient : public VObject {
 public:
  // Tests that need a client build it before open(), so the handlers are in place when the first
  // bytes or signal changes come in.
  explicit LineClient(VSerial* line) : line_(line) {
    line->setClient(this);
    line->uponData(&LineClient::onData);
    line->uponError(&LineClient::onError);
    line->uponCarrier(&LineClient::onCarrier);
    line->uponDsr(&LineClient::onDsr);
    line->uponFlow(&LineClient::onFlowStop, &LineClient::onFlowResume);
  }
  // The count given with the event is kept as it came, and maxWaiting is sampled before anything
  // is read. It therefore shows how full the input buffer was at the event, not what was left
  // after the handler.
  void onData(int waiting) {
    dataEvents.push_back(waiting);
    maxWaiting = std::max<uint32_t>(maxWaiting, line_->bytesWaiting());
    // With reading off the bytes stay in the line's input buffer. The slow reader test uses this
    // to fill the buffer up to the high flow mark.
    if (!reading) return;
    char b[256];
    // A read that returns 0 ends the loop, so the handler leaves the buffer empty however much had
    // gathered. If 4000 bytes wait and the reads fill b, fifteen bring 3840, the sixteenth the
    // last 160, and the next returns 0.
    uint32_t n;
    while ((n = line_->read(b, sizeof b)) > 0) data.append(b, n);
  }
  void onError(int bits) { errors.push_back(bits); }
  void onCarrier(int state) { carriers.push_back(state); }
  void onDsr(int state) { dsrs.push_back(state); }
  void onFlowStop(int) { ++flowStops; }
  void onFlowResume(int) { ++flowResumes; }
  // Fetches what piled up while reading was false. The events for those bytes have already passed,
  // so turning reading back on does not by itself collect them.
  void readAll() {
    char b[4096];
    uint32_t n;
    while ((n = line_->read(b, sizeof b)) > 0) data.append(b, n);
  }

  std::string data;
  // Events are appended in order of arrival, so a test can compare a whole sequence: carriers of
  // {1, 0} means up once and then down, with nothing in between.
  std::vector<int> dataEvents, errors, carriers, dsrs;
  int flowStops = 0, flowResumes = 0;
  uint32_t maxWaiting = 0;
  bool reading = true;

 private:
  VSerial* line_;
};

// True when the condition was met, false for any other outcome of the wait, a timeout among them.
// Conditions that hang on the line's own events are waited for here; those on the modem's log go
// through zevtest::waitFor.
bool waitLine(const std::function<bool()>& condition, uint32_t ms = 5000) {
  return platform::waitUntil(condition, nullptr, ms) == platform::WaitResult::Met;
}

// Reads the driver's settings through a second descriptor, independent of what the line believes
// it has set. If the device cannot be opened the result is all zeros: the speed then reads as B0,
// though checks for cleared bits would still hold.
termios settingsOf(const std::string& device) {
  termios t{};
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process, and
  // O_NONBLOCK keeps the open from waiting for a carrier.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::tcgetattr(fd, &t);
    ::close(fd);
  }
  return t;
}

class SerialLineTest : public zevtest::IsolatedTest {
 protected:
  // A modem with the script, mapped as COMn.
  std::unique_ptr<zevtest::ScriptedModem> startModem(const std::string& script, int port = 2) {
    auto m = std::make_unique<zevtest::ScriptedModem>(tmp.path(), script);
    // A fatal ASSERT cannot stand here, because it returns without a value and this function
    // returns the modem. A modem that did not start is reported as a failure and the test goes on.
    EXPECT_TRUE(m->ready()) << m->failure();
    std::string key = "COM" + std::to_string(port);
    // The entry must be written before the line opens that port. With the default port the key is
    // COM2, which is what line.open(2) in the tests looks up.
    WritePrivateProfileString("Ports", key.c_str(), m->portSetting().c_str(), "KASTELON.INI");
    return m;
  }
};

// A pseudo-terminal keeps eight data bits and no parity enable whatever it
// is told (the kernel's pty driver), so those two are read back from what
// the modem heard on its control socket; the rest through tcgetattr.
std::string lastFormat(const zevtest::ScriptedModem& modem) {
  // Before the modem has heard any format this gives an empty string, which equals none of the
  // expected formats, so a wait built on it simply keeps polling.
  auto f = modem.events("format");
  return f.empty() ? std::string() : f.back();
}

TEST_F(SerialLineTest, BytesRoundTripAndTheSettingsReadBack) {
  struct Case {
    int dataBits;
    char parity;
    uint32_t speed;
    speed_t baud;
    // The fields are data bits, parity, stop code and speed. The stop code is the one given to
    // setDevice: 0 for one stop bit, 1 for one and a half, 2 for two.
    const char* format;
  };
  const Case cases[] = {{8, 'N', 9600, B9600, "8 N 0 9600"}, {7, 'E', 2400, B2400, "7 E 0 2400"}};
  auto modem = startModem("answer AT OK\n");
  // One modem serves both rounds while the line and its client are new in each. The client's data
  // thus starts empty, but the modem's log runs on and holds two AT commands at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    VSerial line(VSerial::KindSerial);
    LineClient client(&line);
    ASSERT_TRUE(line.setBuffers(16384, 16384));
    ASSERT_TRUE(line.open(2)) << line.errorText();
    EXPECT_EQ(line.device(), modem->slave());
    ASSERT_TRUE(line.setDevice(c.dataBits, 0, c.parity, c.speed)) << line.errorText();

    termios t = settingsOf(modem->slave());
    EXPECT_EQ(cfgetospeed(&t), c.baud);
    EXPECT_EQ(cfgetispeed(&t), c.baud);
    // For 7E this shows what can be seen through tcgetattr: PARODD clear means the parity is not
    // odd, and CMSPAR clear that it is neither mark nor space. CRTSCTS must be off because no flow
    // control was asked for.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw
    // CLOCAL makes the driver ignore the modem control lines, so a missing carrier does not block
    // or end the traffic.
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);

    ASSERT_EQ(line.write("AT\r", 3), 3u);
    ASSERT_TRUE(waitLine([&] { return client.data.find("OK\r\n") != std::string::npos; })) << client.data;
    EXPECT_EQ(client.data, "OK\r\n");
    // The format reaches the modem over the control socket and not in the data stream, so the OK
    // answer does not prove that it has been logged yet.
    EXPECT_TRUE(zevtest::waitFor([&] { return lastFormat(*modem) == c.format; })) << lastFormat(*modem);
    line.close();
  }
  EXPECT_EQ(modem->events("cmd"), (std::vector<std::string>{"AT", "AT"}));
}

TEST_F(SerialLineTest, DeviceSettingsTable) {
  auto modem = startModem("");
  struct Case {
    const char* name;
    int dataBits, stopBits;
    char parity;
    uint32_t speed;
    bool accepted;
    // Two masks are needed since a flag that must be absent matters as much as one that must be
    // set: mark and space parity both carry CMSPAR and differ in PARODD alone. One and a half stop
    // bits use CSTOPB just as two do, so there the format string tells them apart.
    tcflag_t cflagSet, cflagClear;  // checked through tcgetattr
    // The termios speed constants have no value for 128000 or 256000, so such speeds have to be
    // read back as plain numbers.
    uint32_t readBack;              // checked through termios2 (0: not)
    const char* expected;           // the format the modem heard, or part of the refusal
  };
  const Case cases[] = {
      {"mark parity", 8, 0, 'M', 9600, true, CMSPAR | PARODD, CSTOPB, 9600, "8 M 0 9600"},
      {"space parity", 8, 0, 'S', 9600, true, CMSPAR, PARODD, 0, "8 S 0 9600"},
      {"odd parity, two stop bits", 8, 2, 'O', 4800, true, PARODD | CSTOPB, CMSPAR, 4800, "8 O 2 4800"},
      {"1.5 stop bits at 5 data bits", 5, 1, 'N', 1200, true, CSTOPB, PARODD, 1200, "5 N 1 1200"},
      {"128000 through termios2", 8, 0, 'N', 128000, true, 0, CSTOPB, 128000, "8 N 0 128000"},
      {"256000 through termios2", 8, 0, 'N', 256000, true, 0, CSTOPB, 256000, "8 N 0 256000"},
      {"1.5 stop bits at 8 data bits", 8, 1, 'N', 9600, false, 0, 0, 0, "1.5 stop bits need 5 data bits, not 8"},
      {"9 data bits", 9, 0, 'N', 9600, false, 0, 0, 0, "data bits must be 5 to 8"},
      {"unknown parity", 8, 0, 'X', 9600, false, 0, 0, 0, "unknown parity 'X'"},
  };
  VSerial line(VSerial::KindSerial);
  ASSERT_TRUE(line.open(2)) << line.errorText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from 8 N 0 9600, and the modem must have heard it before the case goes on.
    // A refused setting can then be checked against a known state, and an accepted one cannot pass
    // on a format left from the case before.
    ASSERT_TRUE(line.setDevice(8, 0, 'N', 9600));
    ASSERT_TRUE(zevtest::waitFor([&] { return lastFormat(*modem) == "8 N 0 9600"; }));
    bool ok = line.setDevice(c.dataBits, c.stopBits, c.parity, c.speed);
    ASSERT_EQ(ok, c.accepted) << line.errorText();
    termios t = settingsOf(modem->slave());
    if (!c.accepted) {
      EXPECT_NE(line.errorText().find(c.expected), std::string::npos) << line.errorText();
      // Nothing changed: still 8N1 at 9600.
      EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CMSPAR), 0u);
      EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
      EXPECT_EQ(lastFormat(*modem), "8 N 0 9600");
      continue;
    }
    EXPECT_EQ(t.c_cflag & c.cflagSet, c.cflagSet);
    EXPECT_EQ(t.c_cflag & c.cflagClear, 0u);
    if (c.readBack) {
      EXPECT_EQ(termios2Speed(modem->slave()), c.readBack);
    }
    EXPECT_TRUE(zevtest::waitFor([&] { return lastFormat(*modem) == c.expected; })) << lastFormat(*modem);
  }
}

TEST_F(SerialLineTest, FlowControlReachesTheDriver) {
  auto modem = startModem("");
  VSerial line(VSerial::KindSerial);
  ASSERT_TRUE(line.open(2)) << line.errorText();
  struct Case {
    const char* name;
    int flow;
    char xon, xoff;
    // For XON/XOFF, in stands for IXOFF, where the driver sends the stop character to hold back
    // the other side, and out for IXON, where it obeys one it receives. With in false and out true
    // IXON alone is expected.
    bool in, out;
    tcflag_t iflag, cflag;
  };
  const Case cases[] = {
      {"XON/XOFF both ways", VSerial::FlowXonXoff, 0x11, 0x13, true, true, IXON | IXOFF, 0},
      {"XON/XOFF on output only", VSerial::FlowXonXoff, 0x01, 0x02, false, true, IXON, 0},
      {"hardware", VSerial::FlowHardware, 0, 0, true, true, 0, CRTSCTS},
      {"none", VSerial::FlowNone, 0, 0, false, false, 0, 0},
  };
  // The cases run on one open line, so each also checks that the former mode is taken back:
  // hardware must clear IXON and IXOFF, and none must clear CRTSCTS.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(line.setFlowControl(c.flow, c.xon, c.xoff, 30, 16300, c.in, c.out)) << line.errorText();
    termios t = settingsOf(modem->slave());
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflag);
    EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflag);
    if (c.flow == VSerial::FlowXonXoff) {
      EXPECT_EQ(t.c_cc[VSTART], static_cast<cc_t>(c.xon));
      EXPECT_EQ(t.c_cc[VSTOP], static_cast<cc_t>(c.xoff));
    }
  }
  // A low mark of 500 above a high mark of 400 is refused before any question of the device.
  EXPECT_FALSE(line.setFlowControl(VSerial::FlowHardware, 0, 0, 500, 400, true, true));
  EXPECT_NE(line.errorText().find("the low mark must lie below the high mark"), std::string::npos);
  // The marks are in order here, 30 below 16300, so the refusal comes from 7 not being a kind of
  // flow control.
  EXPECT_FALSE(line.setFlowControl(7, 0, 0, 30, 16300, true, true));
}

TEST_F(SerialLineTest, APortThatCannotOpenIsRefusedWithItsName) {
  VSerial line(VSerial::KindSerial);
  // Port 99 has no entry under [Ports], so the name falls back to the serial device numbered one
  // lower: COM99 becomes /dev/ttyS98.
  EXPECT_FALSE(line.open(99));
  EXPECT_NE(line.errorText().find("COM99: cannot open /dev/ttyS98"), std::string::npos) << line.errorText();
  EXPECT_FALSE(line.isOpen());

  WritePrivateProfileString("Ports", "COM3", "/nonexistent/modem0", "KASTELON.INI");
  EXPECT_FALSE(line.open(3));
  EXPECT_NE(line.errorText().find("/nonexistent/modem0"), std::string::npos) << line.errorText();

  // A device that is there with a control socket that is not.
  auto modem = startModem("");
  // A port setting is the device path, then optionally ";control=" and the path of the control
  // socket. The device half is valid here, so the failure can only come from the socket, and it
  // must fail the whole open.
  std::string setting = modem->slave() + ";control=" + tmp.file("gone.sock");
  WritePrivateProfileString("Ports", "COM5", setting.c_str(), "KASTELON.INI");
  EXPECT_FALSE(line.open(5));
  EXPECT_NE(line.errorText().find("COM5: cannot reach the control socket " + tmp.file("gone.sock")), std::string::npos)
      << line.errorText();
  EXPECT_FALSE(line.isOpen());
}

TEST_F(SerialLineTest, APseudoTerminalWithoutControlSocketHasNoModemLines) {
  auto modem = startModem("answer AT OK\n");
  // The device alone: the driver's signal backend, which a pseudo-terminal
  // does not have.
  WritePrivateProfileString("Ports", "COM4", modem->slave().c_str(), "KASTELON.INI");
  VSerial line(VSerial::KindSerial);
  LineClient client(&line);
  ASSERT_TRUE(line.open(4)) << line.errorText();
  EXPECT_FALSE(line.dropDtr());
  EXPECT_NE(line.errorText().find(modem->slave() + " has no dtr line"), std::string::npos) << line.errorText();
  EXPECT_FALSE(line.isConnected());
  // Data flows all the same.
  ASSERT_EQ(line.write("AT\r", 3), 3u);
  ASSERT_TRUE(waitLine([&] { return client.data == "OK\r\n"; })) << client.data;
  // No DTR change was logged, not even one for the open. With a control socket the open itself
  // logs a "1", as the DTR test below shows.
  EXPECT_TRUE(modem->events("dtr").empty());
}

TEST_F(SerialLineTest, AnAnswerByteByByteReachesTheDataEventsWholeAndInOrder) {
  auto modem = startModem("pace 50\nanswer AT OK\n");
  VSerial line(VSerial::KindSerial);
  LineClient client(&line);
  ASSERT_TRUE(line.open(2)) << line.errorText();
  ASSERT_TRUE(line.setDevice(8, 0, 'N', 9600));
  ASSERT_EQ(line.write("AT\r", 3), 3u);
  ASSERT_TRUE(waitLine([&] { return client.data.size() >= 4; })) << client.data;
  EXPECT_EQ(client.data, "OK\r\n");
  // Paced 50 ms apart, the bytes come in events of their own (a busy
  // machine may let some meet in one); none is lost or counted twice.
  int total = 0;
  // The handler empties the buffer at every event, so the counts do not overlap and must add up to
  // the length of the answer: 1+1+1+1 and 1+2+1 both give 4.
  for (int n : client.dataEvents) total += n;
  EXPECT_EQ(total, 4);
  EXPECT_GE(client.dataEvents.size(), 2u);
  ASSERT_TRUE(zevtest::waitFor([&] { return modem->events("tx").size() >= 4; }));
  // The modem logs each byte it sends as a two-digit hex entry of its own.
  EXPECT_EQ(modem->events("tx"), (std::vector<std::string>{"4f", "4b", "0d", "0a"}));
}

TEST_F(SerialLineTest, TwentyKilobytesToASlowReaderArriveWholeAndTheFlowMarksHold) {
  auto modem = startModem("answer ATD CONNECT 19200\npeer echo\n");
  VSerial line(VSerial::KindSerial);
  LineClient client(&line);
  ASSERT_TRUE(line.setBuffers(16384, 16384));
  // The high mark of 4000 lies far below the 16384 bytes of buffer, so input has to stop because
  // of the mark and not because the buffer is full.
  ASSERT_TRUE(line.setFlowControl(VSerial::FlowHardware, 0, 0, 30, 4000, true, true));
  ASSERT_TRUE(line.open(2)) << line.errorText();
  ASSERT_TRUE(line.setDevice(8, 0, 'N', 19200));
  ASSERT_EQ(line.write("ATD5551234\r", 11), 11u);
  ASSERT_TRUE(waitLine([&] { return client.data.find("CONNECT 19200\r\n") != std::string::npos; })) << client.data;
  client.data.clear();
  ASSERT_TRUE(modem->command("readpace 700 3"));

  std::string payload;
  // Steps of 7 through 26 letters give A, H, O, V, C and so on, and reach all the letters before
  // repeating after 26 bytes. A lost or swapped piece therefore shows up in the comparison unless
  // its shift is a multiple of 26.
  for (int i = 0; i < 20 * 1024; ++i) payload += static_cast<char>('A' + (i * 7) % 26);
  client.reading = false;  // the client is busy: the input buffer fills
  size_t sent = 0;
  ASSERT_TRUE(waitLine([&] {
    // write() takes what fits and returns that count. The 20480 bytes do not fit into the 16384 of
    // the output buffer at once, so the rest is offered again at the next poll.
    if (sent < payload.size())
      sent += line.write(payload.data() + sent, static_cast<uint32_t>(payload.size() - sent));
    // Returning true ends the wait at once instead of running out the 20 seconds; the bound is
    // then reported by the check after the loop.
    if (line.bytesQueued() > 16384) return true;  // fails below
    return sent == payload.size() && client.flowStops > 0;
  }, 20000)) << "sent " << sent << " stops " << client.flowStops;
  EXPECT_LE(line.bytesQueued(), 16384u);
  EXPECT_LE(client.maxWaiting, 4000u);
  // Input stops exactly at the high mark. The remaining echo has to wait outside the input buffer
  // until the client reads again.
  EXPECT_EQ(line.bytesWaiting(), 4000u);

  // Reading is switched on before the drain, so that data arriving later is taken by onData.
  // Emptying the 4000 waiting bytes brings the level below the low mark of 30, which lets the
  // input resume.
  client.reading = true;
  client.readAll();
  ASSERT_TRUE(waitLine([&] { return client.data.size() >= payload.size(); }, 20000)) << client.data.size();
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 20 KB.
  EXPECT_TRUE(client.data == payload);
  EXPECT_GE(client.flowResumes, 1);
  EXPECT_LE(client.maxWaiting, 4000u);
  EXPECT_TRUE(modem->received() == "ATD5551234\r" + payload);
}

TEST_F(SerialLineTest, DtrDroppedHangsTheModemUpAndTheCarrierEventSaysSo) {
  auto modem = startModem("answer ATD CONNECT 2400\n");
  VSerial line(VSerial::KindSerial);
  LineClient client(&line);
  ASSERT_TRUE(line.open(2)) << line.errorText();
  EXPECT_FALSE(line.isConnected());
  // DSR is on as soon as the line is open, while the carrier comes with CONNECT. isConnected()
  // follows the carrier and not DSR.
  EXPECT_TRUE(line.dsr());
  ASSERT_EQ(line.write("ATD1\r", 5), 5u);
  ASSERT_TRUE(waitLine([&] { return !client.carriers.empty(); })) << modem->log();
  EXPECT_TRUE(line.isConnected());

  ASSERT_TRUE(line.dropDtr()) << line.errorText();
  ASSERT_TRUE(waitLine([&] { return client.carriers.size() >= 2; }));
  EXPECT_EQ(client.carriers, (std::vector<int>{1, 0}));
  EXPECT_FALSE(line.isConnected());
  ASSERT_TRUE(line.raiseDtr());
  ASSERT_TRUE(zevtest::waitFor([&] { return modem->events("dtr").size() >= 3; }));
  // Raised at open, dropped, raised again.
  EXPECT_EQ(modem->events("dtr"), (std::vector<std::string>{"1", "0", "1"}));
  // The drop of DTR hangs up once; raising it again adds no hangup.
  EXPECT_EQ(modem->events("hangup").size(), 1u);
}

TEST_F(SerialLineTest, ABreakReachesTheModemWithItsDuration) {
  auto modem = startModem("");
  VSerial line(VSerial::KindSerial);
  ASSERT_TRUE(line.open(2)) << line.errorText();
  ASSERT_TRUE(line.setBreak()) << line.errorText();
  // The condition is never true, so this holds the break for a full second while the wait keeps
  // running. The modem's own measurement may differ a little, hence the range from 950 to below
  // 5000 ms.
  platform::waitUntil([] { return false; }, nullptr, 1000);
  ASSERT_TRUE(line.clearBreak());
  ASSERT_TRUE(zevtest::waitFor([&] { return !modem->events("break").empty(); }));
  int ms = std::stoi(modem->events("break").at(0));
  EXPECT_GE(ms, 950);
  EXPECT_LT(ms, 5000);
}

TEST_F(SerialLineTest, SignalsAndInjectedErrorsFromTheModemBecomeEvents) {
  auto modem = startModem("");
  VSerial line(VSerial::KindSerial);
  LineClient client(&line);
  ASSERT_TRUE(line.open(2)) << line.errorText();
  struct Case {
    const char* command;
    // A pointer to the member vector lets one loop check errors, DSR and carrier alike.
    std::vector<int> LineClient::*events;
    int expected;
  };
  // The order makes every signal command a real change: DSR is on after the open, so it goes off
  // first, and the carrier is off, so it comes on first.
  const Case cases[] = {
      {"error 8", &LineClient::errors, VSerial::ErrFrame},
      {"error 2", &LineClient::errors, VSerial::ErrOverrun},
      {"dsr 0", &LineClient::dsrs, 0},
      {"dsr 1", &LineClient::dsrs, 1},
      {"carrier 1", &LineClient::carriers, 1},
      {"carrier 0", &LineClient::carriers, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Waiting for the vector to grow past its former size keeps an event of an earlier case from
    // passing for this one.
    size_t before = (client.*c.events).size();
    ASSERT_TRUE(modem->command(c.command));
    ASSERT_TRUE(waitLine([&] { return (client.*c.events).size() > before; }));
    EXPECT_EQ((client.*c.events).back(), c.expected);
  }
  // The table compares with the library's constants; this pins them to the numbers the modem was
  // told to inject.
  EXPECT_EQ(client.errors, (std::vector<int>{8, 2}));
}

TEST_F(SerialLineTest, AHandlerMayCloseOrFreeTheLine) {
  auto modem = startModem("answer AT OK\n");
  struct Closer : VObject {
    VSerial* line = nullptr;
    bool freeIt = false;
    int calls = 0;
    void onData(int) {
      ++calls;
      // The line is freed while it is still calling this handler. The pointer is cleared so that
      // the test knows the object must not be touched again; after a mere close() it stays set,
      // and the test frees the line itself.
      if (freeIt) {
        line->free();
        line = nullptr;
      } else {
        line->close();
      }
    }
  };
  for (bool freeIt : {false, true}) {
    SCOPED_TRACE(freeIt ? "free" : "close");
    Closer closer;
    closer.freeIt = freeIt;
    closer.line = new VSerial(VSerial::KindSerial);
    closer.line->setClient(&closer);
    closer.line->uponData(&Closer::onData);
    // Both rounds share one modem and its log, so the two DTR changes of a round are counted from
    // here.
    size_t dtrBefore = modem->events("dtr").size();
    ASSERT_TRUE(closer.line->open(2)) << closer.line->errorText();
    ASSERT_EQ(closer.line->write("AT\r", 3), 3u);
    ASSERT_TRUE(waitLine([&] { return closer.calls > 0; }));
    if (closer.line) {
      EXPECT_FALSE(closer.line->isOpen());
      closer.line->free();
    }
    // Closed either way: the modem saw DTR come with the open and go.
    ASSERT_TRUE(zevtest::waitFor([&] { return modem->events("dtr").size() >= dtrBefore + 2; }));
    EXPECT_EQ(modem->events("dtr").back(), "0");
    zevtest::waitFor([] { return false; }, 50);
    // The handler never reads the answer, and still nothing may be delivered after the close: a
    // second event within the 50 ms would make this 2.
    EXPECT_EQ(closer.calls, 1);
  }
}

TEST_F(SerialLineTest, TheModemAnswersFromItsScript) {
  auto modem = startModem(
      "answer ATD1 BUSY\n"
      "answer ATD2 NO CARRIER\n"
      "answer ATD3 NO DIALTONE\n"
      "answer ATD4 NO ANSWER\n"
      "answer ATD5 CONNECT\n"
      "answer ATI9 SILENT\n"
      "answer ATX ERROR\n");
  struct Case {
    const char* command;
    const char* answer;  // empty: none
  };
  // ATX3 is answered by the rule for ATX, so a rule matches the beginning of a command. ATZ has no
  // rule and gets OK, and SILENT means no answer at all. ATD5 stands last because the carrier
  // check after the loop depends on it.
  const Case cases[] = {
      {"ATD1", "BUSY\r\n"},         {"ATD2", "NO CARRIER\r\n"}, {"ATD3", "NO DIALTONE\r\n"},
      {"ATD4", "NO ANSWER\r\n"},    {"ATX3", "ERROR\r\n"},      {"ATI9", ""},
      {"ATZ", "OK\r\n"},            {"ATD5", "CONNECT\r\n"},
  };
  VSerial line(VSerial::KindSerial);
  LineClient client(&line);
  ASSERT_TRUE(line.open(2)) << line.errorText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    client.data.clear();
    std::string command = std::string(c.command) + "\r";
    ASSERT_EQ(line.write(command.data(), static_cast<uint32_t>(command.size())), command.size());
    // The modem has taken the command once it is in its log.
    ASSERT_TRUE(zevtest::waitFor([&] {
      auto cmds = modem->events("cmd");
      return !cmds.empty() && cmds.back() == c.command;
    }));
    // For an empty answer there is nothing to wait for, and the 50 ms pause below is what shows
    // that the modem stays silent.
    if (*c.answer) {
      ASSERT_TRUE(waitLine([&] { return client.data.size() >= std::strlen(c.answer); })) << client.data;
    }
    zevtest::waitFor([] { return false; }, 50);  // nothing more follows
    EXPECT_EQ(client.data, c.answer);
  }
  // CONNECT gave the carrier.
  ASSERT_TRUE(waitLine([&] { return !client.carriers.empty(); }));
  // A CONNECT without a speed is logged as 0.
  EXPECT_EQ(modem->events("connect"), (std::vector<std::string>{"0"}));
}

TEST(ZevModem, HelpSaysHowToUseItByHand) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink does not end the text with a null, so the string is built from the returned length. A
  // failure, -1, gives an empty string.
  std::string bin(exe, n > 0 ? static_cast<size_t>(n) : 0);
  // The modem program is expected in the same directory as the test program.
  bin = bin.substr(0, bin.rfind('/')) + "/zevmodem --help";
  FILE* p = ::popen(bin.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char b[512];
  size_t got;
  while ((got = std::fread(b, 1, sizeof b, p)) > 0) text.append(b, got);
  // The output was read to its end first, so the program is not cut off while writing. A result of
  // 0 means it exited with code 0.
  EXPECT_EQ(::pclose(p), 0);
  for (const char* part : {"usage: zevmodem --ready FILE", "By hand:", "[Ports] of KASTELON.INI", "peer tcp HOST:PORT"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
