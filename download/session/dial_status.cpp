/*
 * Runs a modal dialog whose one timer first launches an attempt loop and then, with its handler
 * swapped, drives the countdown while that loop waits. The constructor builds the controls,
 * start() picks the time limit and the loop, and modal() returns once finish() has run. The loops
 * wait inside the terminal's calls, so Cancel and the countdown run nested in them; state is how
 * they tell the loop what happened, and it has to be read again after each wait. The running flag
 * and the attempt's start time are file-wide, so one dialog at a time can bring up a line.
 */
#include "download/session/dial_status.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "download/services/service.h"
#include "download/terminal/terminal.h"
#include "platform/sock/zevsok32.h"
#include "platform/win32/clock.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/wait.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(DialStatusDlg, VDialog);
VCL_REGISTER(DialDlg, VDialog);

using app::idText;

namespace {

constexpr uint32_t kStyle = vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame;
constexpr unsigned kIdsRedialTitle = 2162, kIdsDialTitle = 2163, kIdsConnectedAt = 2164;
constexpr unsigned kIdsTimedOut = 2165, kIdsOtherFailure = 2170, kIdsCancelled = 4186;
constexpr int32_t kDefaultLimit = 45;
constexpr int32_t kTimeLimitProperty = 7;

// Set while an attempt loop runs. The loops let messages through as they wait, so a timer step
// could otherwise enter a loop a second time.
bool g_dialActive = false;
// Start of the current attempt in seconds. The countdown, the host lookup and the socket connect
// all measure from it, so together they share one time limit.
int64_t g_attemptStart = 0;

VFrame du(float x, float y, float w, float h) { return VFrame(x, y, w, h, VFrame::DialogUnits); }

int64_t nowSeconds() { return platform::currentClock().wallMs() / 1000; }

std::string stamp() {
  const time_t now = static_cast<time_t>(nowSeconds());
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%I:%M %p %m/%d/%y", &tm);
  return text;
}

std::string printf2(unsigned formatId, const std::string& a, const std::string& b) {
  return app::formatMessage(idText(formatId), {app::fmt::arg(a.c_str()), app::fmt::arg(b.c_str())});
}

// Turns the negative answer of waitForConnect into the text for the Result row; 0 and codes
// outside -1 to -5 get the general failure text.
std::string dialOutcome(int32_t answer) {
  switch (answer) {
    case -1: return idText(kIdsTimedOut);
    case -2: return idText(2166);
    case -3: return idText(2167);
    case -4: return idText(2168);
    case -5: return idText(2169);
    default: return idText(kIdsOtherFailure);
  }
}

std::string networkOutcome(int32_t answer) {
  // Socket errors arrive negated, as -10060 for 10060, and are turned back here. Small codes such
  // as -1 and -7 stay negative and have cases of their own.
  if (answer <= -10000) answer = -answer;
  switch (answer) {
    case -1: return idText(kIdsTimedOut);
    case -7: return "Internal Error";
    case 10049: case 10051: case 10052: case 10054: case 10060: case 10061: return idText(3800);
    case 10050: return idText(3801);
    case 10055: return idText(3802);
    case 10057: return idText(3803);
    case 10091: return idText(3804);
    default: return idText(kIdsOtherFailure);
  }
}

std::string dotted(uint32_t hostOrder) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", hostOrder >> 24, (hostOrder >> 16) & 255, (hostOrder >> 8) & 255,
                hostOrder & 255);
  return text;
}

// Raises the caller's flag when the lookup ends, which is what waitForSocket watches. The flag is
// borrowed and must outlive the lookup.
class HostLookupDone : public CAsyncDBCallback {
 public:
  explicit HostLookupDone(int* flag) : flag_(flag) {}
  void lookupDone(CAsyncDB*, intptr_t) override { *flag_ = 1; }

 private:
  int* flag_;
};

}  // namespace

DialStatusDlg::DialStatusDlg() = default;

DialStatusDlg::DialStatusDlg(VWindow* parent, Service* s, Terminal* t)
    : VDialog(du(0, 0, 186, 78), parent, kStyle, static_cast<HFONT>(nullptr)), terminal(t), service(s) {
  group = std::make_unique<VButtonGroup>(du(6, 4, 174, 50), this, "");
  const char* names[4] = {"Started:", "Time left:", "Result:", "Attempt:"};
  std::unique_ptr<VTextBox>* values[4] = {&startText, &leftText, &outcomeText, &attemptText};
  // The names and the value boxes are paired by index, so the two arrays must keep the same order;
  // the rows fall at 12, 22, 32 and 42 dialog units.
  for (int i = 0; i < 4; ++i) {
    const float y = 12.0f + 10.0f * static_cast<float>(i);
    labels[i] = std::make_unique<VTextBox>(du(12, y, 40, 9), this, names[i]);
    *values[i] = std::make_unique<VTextBox>(du(54, y, 120, 9), this, "");
  }
  cancelButton = std::make_unique<VPushButton>(du(72, 58, 42, 14), this, "Cancel", true);
  cancelButton->uponClick(this, &DialStatusDlg::onCancel);
  setFontForControls(dialogFont());
  putText(service ? service->name.c_str() : "");
  if (!terminal || !service) {
    // Nothing to bring up: no attempt loop would end the run.
    state = Stopped;
    return;
  }
  // Only arms the timer; the loop itself begins at a timer step, once modal() is handling
  // messages.
  start();
  alignWindow(parent, vcl::AlignBottom | vcl::AlignVCenter);
  modal();
}

DialStatusDlg::~DialStatusDlg() { timer.stop(); }

// The limit is the service's own for connection type 1, the module's for type 2, and 45 seconds
// otherwise or when the module can't be opened.
void DialStatusDlg::start() {
  timeLimit = kDefaultLimit;
  if (service && service->connectionType == 1) {
    timeLimit = service->connectTimeout;
  } else if (service && service->connectionType == 2) {
    ServiceModuleTable table;
    const ServiceList* list = ServiceList::theList();
    const std::string directory = list && !list->directory().empty() ? list->directory() : g_appDir.str();
    // The module is opened just to ask for its limit and closed again at once; the close also
    // follows a failed open.
    if (openServiceModule(directory, service, &table)) timeLimit = table.GetProperty(-1, kTimeLimitProperty);
    closeServiceModule(&table);
  }
  state = Starting;
  attempts = 0;
  const bool network = service && service->connectionType == 2;
  timer.uponTimeout(this, network ? &DialStatusDlg::networkLoop : &DialStatusDlg::dialLoop);
  timer.start(500, false);
}

void DialStatusDlg::beginAttempt() {
  platform::waitWithYield(0);
  // Counted before the try, so the comparison with kMaxAttempts after a failure includes the
  // attempt just made.
  ++attempts;
  attemptText->putText(std::to_string(attempts).c_str());
  startText->putText(stamp().c_str());
}

void DialStatusDlg::pause(uint32_t ms) {
  pauses.push_back(ms);
  terminal->delayCancellable(ms);
}

// After a failed attempt: the pause before the next one, or the end when the
// service does not retry or the attempts are used up.
bool DialStatusDlg::pauseBeforeRetry(const char* text) {
  // Setting Stopped here makes result() answer 0 after the last failure, and the false answer
  // takes the loop to finish().
  if (!service || !service->redialOnBusy || attempts >= kMaxAttempts) {
    state = Stopped;
    return false;
  }
  leftText->putText(text);
  pause(kRedialPauseMs);
  return true;
}

void DialStatusDlg::beepOnConnect() {
  for (int i = 0; i < 3 && service && service->beepOnConnect; ++i) {
    pause(1000);
    MessageBeep(0);
    ++beeps;
  }
}

void DialStatusDlg::dialLoop(VTimer*) {
  // Returns before touching the timer, so a step that comes while another loop runs changes
  // nothing.
  if (g_dialActive || !terminal) return;
  timer.stop();
  g_dialActive = true;
  attempts = 0;
  state = Dialing;
  // From here the same timer drives the countdown; leaving the loop as its handler would call the
  // loop again from its own waits.
  timer.uponTimeout(this, &DialStatusDlg::showTimeLeft);
  terminal->setupAttempts = 0;
  terminal->maxSetupAttempts = 5;
  terminal->cancel(0);
  const std::string name = service ? service->name : "", phone = service ? service->phoneNumber : "";
  while (attempts < kMaxAttempts) {
    putText(printf2(kIdsDialTitle, name, phone).c_str());
    beginAttempt();
    // A dial that can't even begin ends the run without a retry, whatever the service's redial
    // setting.
    if (!terminal->dial()) {
      state = Stopped;
      timer.stop();
      break;
    }
    g_attemptStart = nowSeconds();
    timer.start(500);
    const int32_t answer = terminal->waitForConnect(static_cast<uint32_t>(timeLimit) * 1000);
    if (answer > 0) {
      // Cancel goes off before the pauses between the beeps, since onCancel would hang up the line
      // that has just connected.
      cancelButton->enable(false);
      timer.stop();
      state = Connected;
      connectSpeed = answer;
      terminal->setConnectSpeed(answer);
      outcomeText->putText((idText(kIdsConnectedAt) + std::to_string(answer)).c_str());
      break;
    }
    timer.stop();
    platform::waitWithYield(0);
    // onCancel may have run during the wait. Testing here, before the Result row is written, keeps
    // its "cancelled" text and prevents a redial.
    if (state == Stopped) break;
    putText(printf2(kIdsRedialTitle, name, phone).c_str());
    outcomeText->putText(dialOutcome(answer).c_str());
    if (!pauseBeforeRetry("Redialing...")) break;
  }
  // The failure pause leaves the outcome on the screen for a second before the dialog goes.
  if (state == Connected)
    beepOnConnect();
  else
    pause(1000);
  finish();
}

void DialStatusDlg::networkLoop(VTimer*) {
  if (g_dialActive || !terminal) return;
  timer.stop();
  g_dialActive = true;
  attempts = 0;
  state = Resolving;
  timer.uponTimeout(this, &DialStatusDlg::showTimeLeft);
  terminal->setupAttempts = 0;
  terminal->maxSetupAttempts = 5;
  terminal->cancel(0);
  const std::string name = service ? service->name : "";
  while (attempts < kMaxAttempts) {
    putText(("Resolving - " + name + " Internet address").c_str());
    beginAttempt();
    g_attemptStart = nowSeconds();
    timer.start(500);
    std::string host, address;
    // Each step runs only if the one before answered above 0, so the first failing step's code is
    // the one that reaches networkOutcome.
    int32_t answer = terminal->getSocketAddress(service, &host, hwnd());
    if (answer > 0) answer = resolveHost(host, &address);
    if (answer > 0) answer = terminal->connectSocket(hwnd(), address, g_attemptStart, timeLimit);
    if (answer > 0) {
      timer.stop();
      state = Connected;
      break;
    }
    timer.stop();
    platform::waitWithYield(0);
    // -8 is the waits' answer for a cancel, so it ends the run instead of counting as a failure to
    // retry.
    if (answer == -8) state = Stopped;
    if (state == Stopped) break;
    putText(("Pausing - " + name).c_str());
    outcomeText->putText(networkOutcome(answer).c_str());
    if (!pauseBeforeRetry("Resolving Again...")) break;
  }
  if (state == Connected) beepOnConnect();
  finish();
}

int32_t DialStatusDlg::resolveHost(const std::string& text, std::string* address) {
  if (!address) return -7;
  std::string host = text;
  uint16_t port = kDefaultPort;
  // The last colon splits off the port: "host:8080" gives host and 8080. An empty, non-numeric,
  // zero or too large port answers -7; the five digit limit keeps the number well inside a long.
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
    const std::string digits = host.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -7;
    const long p = std::strtol(digits.c_str(), nullptr, 10);
    if (p <= 0 || p > 65535) return -7;
    port = static_cast<uint16_t>(p);
    host.resize(colon);
  }
  CWinsock* winsock = terminal ? terminal->lineHandle() : nullptr;
  // A numeric address needs no lookup. inet_addr gives network byte order, and dotted() wants host
  // order, hence the ntohl.
  if (isDottedAddress(host)) {
    if (!winsock) return -7;
    *address = dotted(winsock->ntohl(winsock->inet_addr(host.c_str()))) + ":" + std::to_string(port);
    return 1;
  }
  platform::waitWithYield(0);
  putText(("Resolving - " + (service ? service->name : std::string()) + " @ " + host).c_str());
  int done = 0;
  HostLookupDone callback(&done);
  // Declared after the flag and the callback, so it is destroyed before them on every return and
  // can't outlive what it reports to.
  CHost lookup(winsock, host.c_str());
  const int started = lookup.StartLookup(&callback, 0);
  if (started != CAsyncDB::kStarted) return -started;
  if (terminal->waitForSocket(hwnd(), &done, g_attemptStart, timeLimit) == -8) return -8;
  if (!done) return -1;
  if (!lookup.found) return -lookup.error;
  int count = 0;
  const CSockAddr first = lookup.FirstAddr(&count);
  if (count == 0) return -7;
  *address = dotted(first.Addr()) + ":" + std::to_string(port);
  return 1;
}

bool DialStatusDlg::isDottedAddress(const std::string& text) {
  if (text.size() >= 260) return false;
  size_t at = 0;
  for (int piece = 0; piece < 4; ++piece) {
    if (at > text.size()) return false;
    const size_t dot = text.find('.', at);
    const std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 3) return false;
    if (std::stoi(part) > 255) return false;
    if (dot == std::string::npos) return piece == 3;
    at = dot + 1;
  }
  return true;
}

void DialStatusDlg::showTimeLeft(VTimer*) {
  // With a limit of 45 and 10 seconds gone this gives 35. The timer steps twice a second, so
  // countdown takes a text only when it differs from the last; at 0 and below the row keeps its
  // last number.
  const int64_t left = timeLimit - (nowSeconds() - g_attemptStart);
  if (left > 0) {
    const std::string text = std::to_string(left);
    if (countdown.empty() || countdown.back() != text) countdown.push_back(text);
    leftText->putText(text.c_str());
  }
}

// Does not end the dialog itself: it breaks the terminal's wait and sets Stopped, and the running
// loop sees that when its wait returns and goes on to finish().
void DialStatusDlg::onCancel(VButton*) {
  if (terminal) terminal->cancel(1);
  outcomeText->putText(idText(kIdsCancelled).c_str());
  cancelButton->enable(false);
  timer.stop();
  state = Stopped;
  if (terminal) terminal->hangUp();
}

bool DialStatusDlg::close() {
  onCancel();
  return true;
}

bool DialStatusDlg::cancel(VButton* button) {
  onCancel(button);
  return true;
}

void DialStatusDlg::finish() {
  if (terminal) terminal->takeFocus();
  // Cleared before the dialog ends, so the next dialog's loop can start.
  g_dialActive = false;
  endModal();
}

bool DialDlg::close() {
  endModal();
  return true;
}

int32_t DialDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return 63502;
}
