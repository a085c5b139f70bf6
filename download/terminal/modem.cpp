// The terminal's modem and connection control: set-up strings and their
// answers, the modem check, dialling, hang-up, the CONNECT answer with its
// speed, and a network line's host address and connection.
#include <cstring>
#include <string>

#include "download/services/service.h"
#include "download/terminal/terminal.h"
#include "platform/sock/zevsok32.h"
#include "platform/vclwin/vserial.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/wait.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/windows/billboard.h"

namespace {

constexpr MsgBoxStyle kExclamation = 0x30;
constexpr MsgBoxStyle kYesNoExclamation = 0x34;
constexpr UINT kIdsLineCaption = 2100;
constexpr UINT kIdsModemCaption = 4108;
constexpr UINT kIdsNoModem = 4105, kIdsCheckModem = 4104, kIdsRetryNote = 4193;
constexpr UINT kIdsAttemptsLeft = 4194, kIdsGoingOn = 4195, kIdsNoAttempts = 4196;
constexpr UINT kIdsModemReady = 4119;
constexpr UINT kIdsInitFailed = 4115, kIdsInitFailed2 = 4116, kIdsCommandsFailed = 4117, kIdsCommandsFailed2 = 4130;
constexpr UINT kIdsAutoReliable = 4127, kIdsNoCompression = 4125, kIdsNormalMode = 4126, kIdsReset = 4124;
constexpr UINT kIdsDcdOn = 4128, kIdsCarrierTime = 4129;
constexpr UINT kIdsChecking = 5320, kIdsCheckCaption = 4122, kIdsCheckOk = 4121, kIdsAtFailed = 4123;
constexpr UINT kIdsI0Failed = 4109, kIdsI1Failed = 4110, kIdsI2Failed = 4111, kIdsCheckEnd = 4113,
               kIdsCheckEnd2 = 4114;

// ERROR is in the list so that a refusal ends the wait at once instead of using up the whole time.
// "OK" must stay first, because checkModem takes index 0 as success.
const char* const kOkList[] = {"OK", "ERROR", nullptr};
// The search takes the first entry of this list that occurs in the text, so the bare CONNECT must
// follow the entries with a speed or it would win over them. The failure answers include their
// line end and match only once that has arrived.
const char* const kConnectList[] = {"CONNECT 1200",   "CONNECT 2400",   "CONNECT 4800",  "CONNECT 9600",
                                    "CONNECT 14400",  "CONNECT 19200",  "CONNECT 28800", "CONNECT 38400",
                                    "CONNECT 57600",  "CONNECT 115200", "CONNECT 128000", "CONNECT 256000",
                                    "CONNECT",        "BUSY\r\n",       "NO CARRIER\r\n", "NO DIALTONE\r\n",
                                    "NO ANSWER\r\n",  "ERROR\r\n",      nullptr};
// Parallel to kConnectList, index by index: an entry added to one needs its partner in the other.
// "CONNECT 33600" is not listed, so it matches the bare CONNECT at index 12 and gives 28800; BUSY
// at index 13 gives -2 and ERROR at index 17 gives -6.
const int32_t kConnectResults[] = {1200,  2400,  4800,   9600,   14400,  19200, 28800, 38400, 57600,
                                   115200, 128000, 256000, 28800, -2, -3, -4, -5, -6};

}  // namespace

// Polls the capture buffer until one of the texts shows up and returns its index in the list. -1
// stands for a timeout, a cancel, a null list or a line that is not open. With ms 0 there is no
// time limit.
int32_t Terminal::waitForStrings(const char* const* list, uint32_t ms, bool completeLines) {
  if (!list || !line_ || !lineOpen_) return -1;
  captureLimit_ = 724;
  capturing_ = 1;
  const uint64_t start = platform::currentClock().nowMs();
  int32_t result = -1;
  while (!cancelled_) {
    const uint64_t now = platform::currentClock().nowMs();
    if (ms && now - start >= ms) break;
    std::string_view seen(capture_, static_cast<size_t>(captureLength_));
    if (completeLines) {
      // Only what a line end closed: a speed that is still arriving is not
      // read as a bare CONNECT.
      const size_t end = seen.find_last_of("\r\n");
      // "CONNECT 57" without a line end leaves an empty view and the loop goes on; once "CONNECT
      // 57600\r" is there, the line is searched and gives index 8.
      seen = end == std::string_view::npos ? std::string_view() : seen.substr(0, end + 1);
    }
    size_t through = 0;
    for (int32_t i = 0; list[i]; ++i)
      if (const size_t at = seen.find(list[i]); at != std::string_view::npos) {
        result = i;
        // Counts from the start of the buffer, so what stood before the answer, such as the echoed
        // command, is dropped with it.
        through = at + std::strlen(list[i]);
        break;
      }
    if (result >= 0) {
      // What came after the answer stays for the next wait.
      std::memmove(capture_, capture_ + through, static_cast<size_t>(captureLength_) - through);
      captureLength_ -= static_cast<int32_t>(through);
      break;
    }
    // The time left is at least 1 here, since the check above uses the same `now` and has already
    // ended the loop otherwise.
    yieldOnce(ms ? static_cast<uint32_t>(ms - (now - start)) : 1000);
  }
  // Capturing goes on (from the line's opening): what arrives between two
  // waits of a script is not lost.
  return result;
}

// Folds the result to 1 for found and 0 for the rest, so a caller that must tell a cancel from a
// timeout has to look at cancelled_ itself.
int16_t Terminal::waitForString(const char* text, uint32_t ms) {
  if (!text) return 0;
  const char* list[] = {text, nullptr};
  return waitForStrings(list, ms) == 0 ? 1 : 0;
}

// Gives the speed as a positive number, -2 to -6 for the modem's failure answers and -1 when no
// listed answer came. Only complete lines are searched, or a speed still arriving would pass for
// the bare CONNECT.
int32_t Terminal::waitForConnect(uint32_t ms) {
  if (!line_ || !lineOpen_) return -1;
  const int32_t i = waitForStrings(kConnectList, ms, true);
  return i < 0 ? -1 : kConnectResults[i];
}

// Sends a string with its control marks: ~ adds a second of pause, ^M is a carriage return, and
// with `percent` set %U, %P and %H send the user id, send the password and hang up. "ATZ~~^M"
// sends ATZ, waits 2000 ms, then sends the return. No return is added at the end; callers send
// their own.
void Terminal::sendModemString(const char* text, int16_t percent, uint32_t msPerChar) {
  if (!text) return;
  uint32_t pause = 0;
  auto send = [&](char c) {
    // A pending pause replaces the per-character delay for this one character and is then used up,
    // so tildes in a row add up to one wait.
    if (pause) {
      delayCancellable(pause);
      pause = 0;
    } else if (msPerChar) {
      delayCancellable(msPerChar);
    }
    if (!cancelled_) sendChar(c);
  };
  for (const char* p = text; *p && !cancelled_; ++p) {
    if (*p == '~') {
      pause += 1000;
    } else if (*p == '^') {
      if (p[1] == 'M') {
        send('\r');
        ++p;
      } else {
        // A ^ without M is an ordinary character; the one after it is handled by the next turn of
        // the loop.
        send('^');
      }
    } else if (percent && *p == '%') {
      if (p[1] == 'U') {
        sendUserId();
        ++p;
      } else if (p[1] == 'P') {
        sendPassword();
        ++p;
      } else if (p[1] == 'H') {
        hangUp();
        ++p;
      } else {
        send('%');
      }
    } else {
      send(*p);
    }
  }
}

// Returns 1 even when there is no service or no user id, so the result does not tell whether
// something was sent.
int16_t Terminal::sendUserId() {
  if (service_ && !service_->userId.empty()) sendString(service_->userId.c_str());
  return 1;
}

int16_t Terminal::sendPassword() {
  if (service_ && !service_->password.empty()) typePassword(service_->password);
  return 1;
}

// Gets the modem ready before dialling: a check with AT, then the reset, the service's init string
// and its optional settings. Returns 1 when the caller may go on, which includes the user choosing
// to go on after a failure, and 0 on a cancel, a refusal or when the attempts are used up. Without
// a service only the AT check is made.
int16_t Terminal::setUpModem() {
  auto idText = [](UINT id) { return app::idText(id); };
  if (setupAttempts >= maxSetupAttempts) {
    logLine(idText(kIdsNoAttempts));
    return 0;
  }
  auto command = [&](const char* text, uint32_t msPerChar, uint32_t waitMs) {
    sendModemString(text, 0, msPerChar);
    sendChar('\r');
    return waitForString("OK", waitMs) == 1;
  };
  bool answered = false;
  // Up to three tries of 1.5 seconds each, so a silent modem is reported after about 4.5 seconds.
  for (int i = 0; i < 3 && !answered && !cancelled_; ++i) answered = command("AT", 0, 1500);
  if (cancelled_) return 0;
  // Yes counts only while attempts are left. setupAttempts is raised before this is called: with a
  // maximum of 3, the third failure ends here whatever the user answers.
  auto giveUpOrGoOn = [&](bool yes) -> int16_t {
    if (!yes || setupAttempts >= maxSetupAttempts) {
      logLine(idText(setupAttempts >= maxSetupAttempts ? kIdsNoAttempts : kIdsAttemptsLeft));
      return 0;
    }
    logLine(idText(kIdsGoingOn));
    return 1;
  };
  if (!answered) {
    ++setupAttempts;
    std::string text = idText(kIdsNoModem);
    if (noEventRuns()) text += idText(kIdsCheckModem) + idText(kIdsRetryNote);
    const MsgBoxResult r = MsgBoxCaptionId(kYesNoExclamation, nullptr, kIdsLineCaption, "%s", text.c_str());
    // Going on does not repeat the AT check; the steps below run next, and a failure there counts
    // as a further attempt.
    if (!giveUpOrGoOn(r == MSGBOX_YES)) return 0;
  }
  // A cancelled wait looks just like a failed command, so this test after each step keeps a cancel
  // from ending in the failure message below.
  auto step = [&]() {
    platform::waitWithYield(0);
    return !cancelled_;
  };
  bool resetFailed = false, initFailed = false, carrierFailed = false, dcdFailed = false, modeFailed = false;
  if (service_ && service_->modemReset) {
    bool ok = false;
    // The reset comes before the init string because ATZ brings back the modem's stored profile
    // and would undo settings sent earlier.
    for (int i = 0; i < 2 && !ok && !cancelled_; ++i) ok = command("ATZ", 25, 2000);
    resetFailed = !ok;
    if (!step()) return 0;
  }
  if (service_) {
    initFailed = !command(service_->modemInit.c_str(), 25, 3000);
    if (!step()) return 0;
    if (service_->modemCarrierTime) {
      carrierFailed = !command("ATS9=1", 0, 2000);
      if (!step()) return 0;
    }
    if (service_->modemDcdOn) {
      dcdFailed = !command("AT&C0", 0, 2000);
      if (!step()) return 0;
    }
    if (!service_->modemDefaultMode) {
      // The first flag set wins, in the order reliable, no compression, normal; the failure text
      // below picks its message in the same order. The doubled backslash is C++ spelling, and the
      // modem receives AT\N3.
      const char* mode = service_->modemAutoReliable    ? "AT\\N3"
                         : service_->modemNoCompression ? "AT%C0"
                         : service_->modemNormalMode    ? "AT\\N0"
                                                        : nullptr;
      if (mode) {
        sendModemString(mode, 0, 0);
        sendChar('\r');
      }
      modeFailed = waitForString("OK", 3000) != 1;
      if (!step()) return 0;
    }
  }
  if (!resetFailed && !initFailed && !carrierFailed && !dcdFailed && !modeFailed) {
    logLine(idText(kIdsModemReady) + "\r\n");
    return 1;
  }
  // The steps do not stop at the first failure, so one message can name all the settings that
  // failed.
  ++setupAttempts;
  std::string text;
  if (initFailed) text += idText(kIdsInitFailed) + idText(kIdsInitFailed2);
  if (resetFailed || carrierFailed || dcdFailed || modeFailed) {
    if (initFailed) text += "\r\n\r\n";
    text += idText(kIdsCommandsFailed) + idText(kIdsCommandsFailed2) + "\r\n";
    if (modeFailed && service_)
      text += idText(service_->modemAutoReliable    ? kIdsAutoReliable
                     : service_->modemNoCompression ? kIdsNoCompression
                                                    : kIdsNormalMode);
    if (resetFailed) text += idText(kIdsReset);
    if (dcdFailed) text += idText(kIdsDcdOn);
    if (carrierFailed) text += idText(kIdsCarrierTime);
  }
  if (noEventRuns()) text += idText(kIdsRetryNote);
  const MsgBoxResult r = MsgBoxCaptionId(kYesNoExclamation, nullptr, kIdsModemCaption, "%s", text.c_str());
  logLine(text);
  return giveUpOrGoOn(r == MSGBOX_YES);
}

// Sends five test commands, each with up to 5 seconds for OK or ERROR, then shows and logs the
// outcome. Returns 1 when AT and ATI0 to ATI2 were answered with OK.
int16_t Terminal::checkModem() {
  if (hwnd()) progressBoard_ = std::make_unique<BillBoard>(this, app::idText(kIdsChecking).c_str(), 1, 0x448, 0x80);
  const char* commands[] = {"AT", "ATI0", "ATI1", "ATI2", "AT&Q0"};
  bool failed[5] = {};
  for (int i = 0; i < 5; ++i) {
    sendModemString(commands[i], 0, 25);
    sendChar('\r');
    const int32_t r = waitForStrings(kOkList, 5000);
    // Covers both ERROR (index 1) and no answer in time (-1).
    failed[i] = r != 0;
    platform::waitWithYield(0);
    if (cancelled_) return 0;
  }
  progressBoard_.reset();
  if (!failed[0] && !failed[1] && !failed[2] && !failed[3]) {
    MsgBoxIds(kExclamation, nullptr, kIdsCheckCaption, kIdsCheckOk);
    logLine(app::idText(kIdsCheckOk) + "\r\n");
    return 1;
  }
  std::string text;
  if (failed[0]) text += app::idText(kIdsAtFailed);
  if (failed[1]) text += app::idText(kIdsI0Failed);
  if (failed[2]) text += app::idText(kIdsI1Failed);
  if (failed[3]) text += app::idText(kIdsI2Failed);
  text += app::idText(kIdsCheckEnd) + app::idText(kIdsCheckEnd2);
  MsgBoxCaptionId(kExclamation, nullptr, kIdsModemCaption, "%s", text.c_str());
  logLine(text + "\r\n");
  return 0;
}

// Brings the line to the point where the number has been sent: an optional DTR drop to end an old
// call, setUpModem, a second's rest, then the dial string. A 1 does not mean connected; the
// modem's CONNECT is for waitForConnect to read.
int16_t Terminal::dial() {
  platform::waitWithYield(0);
  if (cancelled_) return 0;
  if (!line_) {
    ++setupAttempts;
    std::string text = app::idText(kIdsNoModem);
    if (noEventRuns()) text += app::idText(kIdsCheckModem) + app::idText(kIdsRetryNote);
    MsgBoxCaptionId(kExclamation, nullptr, kIdsLineCaption, "%s", text.c_str());
    return 0;
  }
  if (service_ && service_->dtrHangup) {
    line_->dropDtr();
    // connected_ is cleared only when the modem confirms with OK; the DTR signal is raised again
    // either way.
    if (waitForString("OK", 2000)) connected_ = 0;
    line_->raiseDtr();
  }
  platform::waitWithYield(0);
  if (cancelled_) return 0;
  if (!setUpModem()) return 0;
  delayCancellable(1000);
  if (cancelled_) return 0;
  if (service_ && service_->phoneDigitsLength() > 0) {
    // The prefix and suffix go through sendModemString as well, so ~ and ^M work in them;
    // `percent` is 0, so a % is sent as it is.
    const std::string number = service_->dialPrefix + service_->phoneNumber + service_->dialSuffix;
    sendModemString(number.c_str(), 0, 35);
    sendChar('\r');
  }
  platform::waitWithYield(0);
  if (cancelled_) return 0;
  localEcho_ = service_ ? service_->termOptionB : 0;
  return 1;
}

// Returns 0 only without a line. A line that is not serial has no modem to command and is left as
// it is, with 1 returned.
int16_t Terminal::hangUp() {
  if (!line_) return 0;
  if (line_->kind() != VSerial::KindSerial) return 1;
  if (service_ && service_->dtrHangup) {
    sendChar('\r');
    line_->dropDtr();
    delayCancellable(5000);
    line_->raiseDtr();
  } else {
    // Tildes give the pauses around an escape sequence: "~~+++~~ATH0" waits 2 seconds before the
    // first + and again before the A. `percent` must stay 0 here, or a %H in the string would call
    // hangUp again without end.
    sendModemString(service_ ? service_->hangupString.c_str() : "ATH0", 0, 0);
    sendChar('\r');
    delayCancellable(5000);
  }
  return 1;
}

// Asks the service's module for the host address. Returns 1 with `out` filled, 0 when there is no
// service, no module or no such function in it, and otherwise the module's own result of zero or
// less.
int16_t Terminal::getSocketAddress(Service* service, std::string* out, HWND window) {
  if (!service) return 0;
  ServiceModuleTable table;
  // The modules lie beside the service list (the program directory).
  const ServiceList* list = ServiceList::theList();
  const std::string directory = list && !list->directory().empty() ? list->directory() : g_appDir.str();
  if (!openServiceModule(directory, service, &table)) return 0;
  char buffer[128] = {};
  // The module gets the address of cancelled_, so it can notice a cancel while it is still
  // working.
  int32_t r = table.GetSocketAddress
                  ? table.GetSocketAddress(service->serviceId, buffer, sizeof buffer, &cancelled_, window)
                  : 0;
  // The answer lies in the local buffer, so the module can be closed before the text is read.
  closeServiceModule(&table);
  if (r > 0) {
    buffer[sizeof buffer - 1] = 0;
    if (out) *out = buffer;
    return 1;
  }
  return static_cast<int16_t>(r);
}

// Waits until *done is set (0), the time is up (-1) or the user cancels (-8); a cancel wins over a
// set flag. `start` is in whole seconds of the wall clock, so callers must take it from that clock
// and not from nowMs.
int32_t Terminal::waitForSocket(HWND, const int* done, int64_t start, int32_t seconds) {
  while (!cancelled_ && !(done && *done)) {
    const int64_t now = platform::currentClock().wallMs() / 1000;
    if (start + seconds <= now) return -1;
    yieldOnce(200);
  }
  if (cancelled_) return -8;
  return 0;
}

// Connects to a numeric IPv4 address with an optional ":port" that overrides the service's port.
// Returns 1 once the connection stands, -1 on timeout, -8 on a cancel and socket errors as
// negative numbers. Host names are not looked up; they give -10049, the negated WSAEADDRNOTAVAIL.
int32_t Terminal::connectSocket(HWND window, const std::string& address, int64_t start, int32_t seconds) {
  if (!line_) return -1;
  CSockAddr a(line_->socket());
  std::string host = address;
  uint16_t port = service_ ? service_->port : 0;
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
    port = static_cast<uint16_t>(std::stoi(host.substr(colon + 1)));
    host.resize(colon);
  }
  uint32_t ip = 0;
  int parts = 0;
  for (size_t at = 0; parts < 4; ++parts) {
    const size_t dot = host.find('.', at);
    const std::string part = host.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return -10049;
    const int v = std::stoi(part);
    if (v > 255) return -10049;
    // The first part ends up in the highest byte: the parts 1, 2, 3 and 4 give 0x01020304.
    ip = (ip << 8) | static_cast<uint32_t>(v);
    if (dot == std::string::npos) {
      // The break skips the loop's own increment, so the last part is counted here; an address of
      // three parts leaves 3 and is refused below.
      ++parts;
      break;
    }
    at = dot + 1;
  }
  if (parts != 4) return -10049;
  a.Addr(ip);
  a.Port(port);
  int done = 0;
  const int answer = line_->connect(a, &done);
  // 10035 is WSAEWOULDBLOCK, the usual answer of a non-blocking socket whose connect is still
  // under way; only then is there something to wait for.
  if (answer != 10035) return -answer;
  for (;;) {
    const int32_t w = waitForSocket(window, &done, start, seconds);
    if (w == -8) return -8;
    // Tested before the timeout, so a real socket error is reported rather than a bare -1.
    if (done && line_->lastError() != 0 && line_->lastError() != 10035) return -line_->lastError();
    if (w == -1) return -1;
    // Cleared before the next wait, which would otherwise return at once. `start` stays the same,
    // so further rounds do not extend the deadline.
    done = 0;
    if (line_->isConnected()) return 1;
  }
}
