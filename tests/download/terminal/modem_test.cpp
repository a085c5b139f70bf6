// Modem control against zevmodem on a pseudo-terminal: the set-up commands
// for each set of switches, a silent modem and the attempt budget, the
// escapes of modem strings, the dial's pacing, DTR, and the CONNECT answers
// with their results, also for an answer arriving byte by byte.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/win32/clock.h"
#include "shell/app_dirs.h"
#include "terminal_fixture.h"

namespace {

using termtest::TerminalTest;

TEST_F(TerminalTest, SetUpModemSendsTheCommandsOfItsSwitches) {
  struct Case {
    const char* name;
    int16_t reset, carrierTime, dcdOn, defaultMode, autoReliable, noCompression, normalMode;
    const char* bytes;
  };
  const Case cases[] = {
      {"defaults", 1, 0, 0, 1, 0, 0, 0, "AT\rATZ\rATE0V1\r"},
      {"auto reliable", 0, 1, 1, 0, 1, 0, 0, "AT\rATE0V1\rATS9=1\rAT&C0\rAT\\N3\r"},
      {"no compression", 0, 0, 0, 0, 0, 1, 0, "AT\rATE0V1\rAT%C0\r"},
      {"normal mode", 0, 0, 1, 0, 0, 0, 1, "AT\rATE0V1\rAT&C0\rAT\\N0\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startModem("default OK\n");
    service.modemReset = c.reset;
    service.modemCarrierTime = c.carrierTime;
    service.modemDcdOn = c.dcdOn;
    service.modemDefaultMode = c.defaultMode;
    service.modemAutoReliable = c.autoReliable;
    service.modemNoCompression = c.noCompression;
    service.modemNormalMode = c.normalMode;
    openTerminal();
    EXPECT_EQ(terminal->setUpModem(), 1);
    EXPECT_EQ(modem->received(), c.bytes);
    EXPECT_NE(comLog().find(app::idText(4119)), std::string::npos);
    EXPECT_TRUE(boxes.empty());
    terminal.reset();
    modem.reset();
  }
}

TEST_F(TerminalTest, ASilentModemAsks4105AndTheAttemptsEndAtFive) {
  startModem("default SILENT\n");
  openTerminal();
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  // No: given up, one attempt counted.
  answer = IDNO;
  const uint64_t start = clock.nowMs();
  EXPECT_EQ(terminal->setUpModem(), 0);
  EXPECT_GE(clock.nowMs() - start, 3u * 1500u);  // three probes of 1500 ms
  EXPECT_EQ(terminal->setupAttempts, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, app::idText(4105) + app::idText(4104) + app::idText(4193));
  EXPECT_EQ(boxes[0].caption, app::idText(2100));
  EXPECT_NE(comLog().find(app::idText(4194)), std::string::npos);
  // Yes on the fifth attempt: none left, so it still fails.
  answer = IDYES;
  terminal->setupAttempts = 4;
  EXPECT_EQ(terminal->setUpModem(), 0);
  EXPECT_EQ(terminal->setupAttempts, 5);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_NE(comLog().find(app::idText(4196)), std::string::npos);
  // And from then on it fails at once, without asking or sending.
  const std::string before = modem->received();
  EXPECT_EQ(terminal->setUpModem(), 0);
  EXPECT_EQ(boxes.size(), 2u);
  // Yes with attempts left goes on.
  terminal->setupAttempts = 0;
  // The init string is not answered either; Yes goes on.
  EXPECT_EQ(terminal->setUpModem(), 1);
  EXPECT_NE(comLog().find(app::idText(4195)), std::string::npos);
}

TEST_F(TerminalTest, ModemStringsTakeTheirEscapes) {
  startModem("default OK\n");
  openTerminal();
  struct Case {
    const char* text;
    int16_t percent;
    const char* sent;
    uint64_t pause;
  };
  const Case cases[] = {
      {"~~X", 0, "X", 2000}, {"A^MB", 0, "A\rB", 0},   {"^A", 0, "^A", 0},        {"%U/%P", 1, "user7/pa55-word", 0},
      {"%U%X", 0, "%U%X", 0}, {"%X", 1, "%X", 0},      {"~Y~", 0, "Y", 1000},
  };
  std::string expected;
  for (const Case& c : cases) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    const uint64_t start = clock.nowMs();
    terminal->sendModemString(c.text, c.percent, 0);
    EXPECT_EQ(clock.nowMs() - start, c.pause) << c.text;
    expected += c.sent;
  }
  EXPECT_TRUE(modemGot(expected)) << modem->received();
  EXPECT_EQ(modem->received(), expected);
}

// The milliseconds at which the modem saw each byte of the dial string.
std::vector<long long> byteTimes(const std::string& log) {
  std::vector<long long> times;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    long long ms;
    std::string kind, hex;
    if (l >> ms >> kind >> hex && kind == "rx")
      for (size_t i = 0; i < hex.size() / 2; ++i) times.push_back(ms);
  }
  return times;
}

TEST_F(TerminalTest, TheDialPaces35MsACharacterAndDtrHangupDropsDtr) {
  startModem("default OK\nanswer ATDT NO ANSWER\n");
  service.phoneNumber = "5551234";
  service.dtrHangup = 1;
  service.termOptionB = 1;
  openTerminal();
  EXPECT_EQ(terminal->dial(), 1);
  EXPECT_EQ(terminal->waitForConnect(3000), -5);
  EXPECT_TRUE(terminal->localEcho());
  ASSERT_TRUE(modemGot("ATDT5551234\r"));
  // Opening raised DTR; the dial dropped it and raised it again.
  EXPECT_EQ(modem->events("dtr"), (std::vector<std::string>{"1", "0", "1"}));
  const std::vector<long long> t = byteTimes(modem->log());
  const std::string got = modem->received();
  const size_t at = got.find("ATDT5551234\r");
  ASSERT_GE(t.size(), at + 12);
  const long long span = t[at + 11] - t[at];
  EXPECT_GE(span, 11 * 30) << span;  // 11 gaps of 35 ms, give or take the loop
  EXPECT_LT(span, 11 * 35 * 3) << span;
  // An empty number dials nothing and succeeds.
  service.phoneNumber = "";
  service.dtrHangup = 0;
  const size_t before = modem->received().size();
  EXPECT_EQ(terminal->dial(), 1);
  EXPECT_EQ(modem->received().find("ATDT", before), std::string::npos);
}

TEST_F(TerminalTest, TheConnectAnswersGiveTheirResults) {
  startModem("default OK\n");
  openTerminal();
  struct Case {
    const char* answer;
    int32_t result;
  };
  const Case cases[] = {
      {"CONNECT 1200\r\n", 1200},     {"CONNECT 9600\r\n", 9600},      {"CONNECT 14400\r\n", 14400},
      {"CONNECT 28800\r\n", 28800},   {"CONNECT 115200\r\n", 115200},  {"CONNECT 256000\r\n", 256000},
      {"CONNECT\r\n", 28800},         {"BUSY\r\n", -2},                 {"NO CARRIER\r\n", -3},
      {"NO DIALTONE\r\n", -4},        {"NO ANSWER\r\n", -5},            {"ERROR\r\n", -6},
      {"\r\nCONNECT 57600/ARQ\r\n", 57600},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(modem->command("send " + termtest::hexOf(c.answer)));
    EXPECT_EQ(terminal->waitForConnect(3000), c.result) << c.answer;
  }
  // "ERROR" without its line end is no answer: the time-out gives -1.
  ASSERT_TRUE(modem->command("send " + termtest::hexOf("ERROR")));
  EXPECT_EQ(terminal->waitForConnect(300), -1);
  ASSERT_TRUE(modem->command("send " + termtest::hexOf("\r\n")));
  EXPECT_EQ(terminal->waitForConnect(3000), -6);
  // Cancel ends the wait with -1.
  termtest::cancelAfter(terminal.get(), 100);
  EXPECT_EQ(terminal->waitForConnect(5000), -1);
  EXPECT_TRUE(terminal->cancelled());
  terminal->cancel(0);
  // A CONNECT line arriving a byte every 10 ms is read with its speed.
  ASSERT_TRUE(modem->command("pace 10"));
  ASSERT_TRUE(modem->command("send " + termtest::hexOf("CONNECT 9600\r\n")));
  EXPECT_EQ(terminal->waitForConnect(5000), 9600);
  // A closed line answers -1 at once.
  terminal->closeLine();
  EXPECT_EQ(terminal->waitForConnect(0), -1);
}

}  // namespace

namespace {

TEST_F(TerminalTest, WithoutAnErrorControlChoiceNoCommandIsSentButOkIsAwaitedSoTheStepFails) {
  startModem("default OK\n");
  service.modemDefaultMode = 0;
  openTerminal();
  answer = IDNO;
  // The unanswered step waits its 3000 ms on the real clock: the modem's
  // answers to the steps before it arrive only as time really passes.
  EXPECT_EQ(terminal->setUpModem(), 0);
  EXPECT_EQ(modem->received(), "AT\rATE0V1\r");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, app::idText(4108));
  EXPECT_NE(boxes[0].text.find(app::idText(4117)), std::string::npos);
  EXPECT_NE(boxes[0].text.find(app::idText(4126)), std::string::npos);
  EXPECT_EQ(terminal->setupAttempts, 1);
}

TEST_F(TerminalTest, TheModemCheckNamesTheQueriesThatFailed) {
  struct Case {
    const char* script;
    int16_t result;
    std::vector<UINT> ids;
  };
  const Case cases[] = {
      {"default OK\n", 1, {4121}},
      {"answer ATI1 ERROR\nanswer ATI2 ERROR\ndefault OK\n", 0, {4110, 4111, 4113, 4114}},
      {"answer AT&Q0 ERROR\ndefault OK\n", 1, {4121}},  // the last answer is not judged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    boxes.clear();
    startModem(c.script);
    openTerminal();
    EXPECT_EQ(terminal->checkModem(), c.result);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, app::idText(c.result ? 4122 : 4108));
    for (UINT id : c.ids) EXPECT_NE(boxes[0].text.find(app::idText(id)), std::string::npos) << id;
    if (!c.result) {
      EXPECT_EQ(boxes[0].text.find(app::idText(4109)), std::string::npos);
    }
    EXPECT_EQ(modem->received(), "AT\rATI0\rATI1\rATI2\rAT&Q0\r");
    terminal.reset();
    modem.reset();
  }
}

}  // namespace
