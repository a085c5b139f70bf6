/*
 * Carries out a logon with a dialog on screen or silently, and decides what follows when it fails.
 * logonToServer creates the CLogonDlg and keeps it in state().logon, where the timer procedures
 * find it. logonAction checks the input and leads to connectAttempt; timeouts and closed
 * connections come back through tryNextServer, which walks the server list. When no server is
 * left, failure chooses between waiting, retrying and giving up. LogonComplete ends the logon and,
 * with a dialog, saves the user's settings.
 */
#include "Client/Logon.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "Client/ClientCore.h"
#include "Net/NetMessages.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/crypto/secret.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/profile.h"
#include "platform/win32/timer.h"

namespace client {

namespace {

constexpr const char* kUserFile = "zevclient.ini";
constexpr const char* kUserSection = "USERINFO";
// Added to each byte before it is split into two characters. Both directions must use the same
// value, or stored text no longer reads back.
constexpr uint8_t kScrambleK = 0x17;
constexpr const char* kNetworkFailure = "Logon failed... Network failure...";

std::string userFilePath() { return platform::path::join(platform::dirs::programDirectory(), kUserFile); }

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Objects that ended while one of their own calls may still be on the
// stack; freed at the next entry from outside.
ModuleState<std::vector<std::unique_ptr<CLogonDlg>>> g_retired;

std::vector<std::unique_ptr<CLogonDlg>>& retired() { return g_retired.get(); }

// Ownership moves from state().logon to the retired list, so the timer procedures no longer reach
// the object. Its members stay valid until freeRetired runs, which lets failure() retire its own
// object and still return normally.
void retireLogonObject() {
  ClientState& s = state();
  if (!s.logon) return;
  retired().emplace_back(s.logon);
  s.logon = nullptr;
}

void freeRetired() { retired().clear(); }

// The timers belong to no window, so each tick looks the object up through state().logon. Freeing
// comes first: destroying a retired object kills any timer it left running, and without a current
// logon the tick then does nothing.
void logonTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  freeRetired();
  if (CLogonDlg* d = state().logon) d->onLogonTimer();
}

void countdownTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  freeRetired();
  if (CLogonDlg* d = state().logon) d->onCountdownTick();
}

const char* yesNo(bool b) { return b ? "TRUE" : "FALSE"; }

}  // namespace

// User settings.

std::string ScrambleLogonKey(const std::string& clear) {
  // Each byte becomes two characters, low four bits first: 'A' is 0x41 + 0x17 = 0x58, stored as
  // "85". The high half is shifted as a signed value, so 'z', 0x7A + 0x17 = 0x91, gives -7 and the
  // character 0x29, which lies below '0'.
  std::string out;
  for (unsigned char c : clear) {
    uint8_t v = static_cast<uint8_t>(c + kScrambleK);
    out += static_cast<char>(0x30 | (v & 0x0F));
    out += static_cast<char>(0x30 + (static_cast<int8_t>(v) >> 4));
  }
  return out;
}

std::string UnscrambleLogonKey(const std::string& text) {
  std::string out;
  // Reading stops at a zero byte, and a last character without a partner is ignored.
  for (size_t i = 0; i + 1 < text.size() && text[i] && text[i + 1]; i += 2) {
    int first = static_cast<unsigned char>(text[i]), second = static_cast<unsigned char>(text[i + 1]);
    // The cast keeps only the low byte, which drops the 0x30 of the second character and undoes
    // the signed shift: "85" gives 0x358 - 0x17 = 0x341, hence 0x41, 'A'.
    out += static_cast<char>(static_cast<uint8_t>(((second << 4) | (first - 0x30)) - kScrambleK));
  }
  return out;
}

UserInfo ReadUserInfo() {
  UserInfo u;
  std::string file = userFilePath();
  char buf[1024];
  GetPrivateProfileString(kUserSection, "LOGONKEY", "", buf, sizeof buf, file.c_str());
  std::string stored = buf, clear;
  // Text that is not in the protected form is read as scrambled. If unprotecting fails, both user
  // ID and password come back empty, as if nothing had been stored.
  if (platform::secret::isProtected(stored)) {
    if (!platform::secret::unprotect(stored, &clear)) clear.clear();
  } else {
    clear = UnscrambleLogonKey(stored);
  }
  clear = cut(clear, 99);
  size_t comma = clear.find(',');
  // The first comma is the separator, so "ann,x,y" gives user "ann" and password "x,y"; a user ID
  // cannot hold a comma itself. Without a comma the whole text is the user ID.
  u.userId = cut(clear.substr(0, comma), 99);
  if (comma != std::string::npos) u.password = cut(clear.substr(comma + 1), 99);
  u.savePassword = static_cast<int>(GetPrivateProfileInt(kUserSection, "SAVSTATE", 0, file.c_str()));
  u.connect = static_cast<int>(GetPrivateProfileInt(kUserSection, "CONNECT", 0, file.c_str()));
  return u;
}

bool SaveUserInfo(const std::string& userId, const std::string& password, int savePassword, int connect) {
  std::string file = userFilePath();
  // The limit of 99 covers user ID, comma and password together, matching what ReadUserInfo
  // accepts.
  std::string clear = cut(savePassword ? userId + "," + password : userId, 99);
  std::string stored;
  bool ok = platform::secret::protect(clear, &stored);
  // Without a key nothing secret is written: not even the scrambled form.
  if (!ok) stored.clear();
  // The write stands before "&& ok" so that it is carried out even after an earlier step failed;
  // the result is true only if every step succeeded.
  ok = WritePrivateProfileString(kUserSection, "LOGONKEY", stored.c_str(), file.c_str()) && ok;
  ok = WritePrivateProfileString(kUserSection, "SAVSTATE", std::to_string(savePassword).c_str(), file.c_str()) && ok;
  ok = WritePrivateProfileString(kUserSection, "CONNECT", std::to_string(connect).c_str(), file.c_str()) && ok;
  return ok;
}

// The logon object.

CLogonDlg::CLogonDlg(int autoLogon, int mode)
    : ClientDialog(mode == -1 ? 215 : 201, "Brevant Logon"), mode_(mode), autoLogon_(autoLogon) {
  ClientState& s = state();
  // A user ID given through clientSetUserIDPassword takes the place of the stored settings
  // altogether, including the saved choice between local and Internet server.
  if (!s.setUserId.empty()) {
    userId_ = s.setUserId;
    password_ = s.setPassword;
    savePassword_ = 0;
    initialChoice_ = 0;
  } else {
    UserInfo u = ReadUserInfo();
    userId_ = u.userId;
    password_ = u.password;
    savePassword_ = u.savePassword;
    initialChoice_ = u.connect;
  }
  if (mode_ == -1) networkChosen_ = initialChoice_ != 0;
  // A password that was typed earlier but not saved can still serve an automatic logon while the
  // library state lasts.
  if (autoLogon_ && password_.empty()) password_ = s.lastTypedPassword;
  // An automatic logon needs both values; with either one missing it is turned off, and the dialog
  // waits for the user.
  if (userId_.empty() || password_.empty()) {
    logLine("Logon constructor, setting autoLogon FALSE : userID " + userId_ + " save " + yesNo(savePassword_));
    autoLogon_ = 0;
  }
  servers_.Load();

  control(kLogonUserId).limit = 32;
  control(kLogonPassword).limit = 32;
  setText(kLogonUserId, userId_);
  setText(kLogonPassword, password_);
  check(kLogonSavePassword, savePassword_ ? 1 : 0);
  control(kLogonSavePassword).autoCheck = true;
  bool radios = mode_ == -1;
  show(kLogonLocalRadio, radios);
  show(kLogonNetworkRadio, radios);
  show(kLogonOptionsGroup, radios);
  show(kLogonWorkLocally, false);
  setText(kLogonLocalRadio, "Connect to Local Server");
  setText(kLogonNetworkRadio, "Connect to Internet Server");
  setText(kLogonOptionsGroup, "Connection Options");
  check(kLogonLocalRadio, radios && initialChoice_ == 0 ? 1 : 0);
  check(kLogonNetworkRadio, radios && initialChoice_ != 0 ? 1 : 0);
  setText(kLogonOk, mode_ == -1 ? "OK" : "Logon");
  setText(kLogonCancel, "Work Offline");
  setText(kLogonSavePassword, "Save Password");
}

CLogonDlg::~CLogonDlg() {
  killLogonTimer();
  killCountdown();
}

// Mode 0 is always local, mode -1 follows the user's choice, and any other mode is a network
// logon. In mode 0 networkChosen_ therefore has no effect, although logonAction sets it.
bool CLogonDlg::isNetworkLogon() const { return mode_ != 0 && (mode_ != -1 || networkChosen_); }

// 0 stands for local, 1 for network and -1 for no radio button checked. Outside mode -1 there is
// nothing to choose and the answer is 1, even for mode 0.
int CLogonDlg::choice() {
  if (mode_ != -1) return 1;
  if (checked(kLogonLocalRadio)) return 0;
  if (checked(kLogonNetworkRadio)) return 1;
  return -1;
}

void CLogonDlg::killLogonTimer() {
  if (logonTimer_) KillTimer(nullptr, logonTimer_);
  logonTimer_ = 0;
}

void CLogonDlg::killCountdown() {
  if (countdownTimer_) KillTimer(nullptr, countdownTimer_);
  countdownTimer_ = 0;
}

void CLogonDlg::startLogonTimer() {
  UINT ms = isNetworkLogon() ? (windowed_ ? 60000 : 30000) : 3000;
  // Passing the present timer id restarts that timer instead of adding a second one, so each
  // attempt gets its full time.
  logonTimer_ = SetTimer(nullptr, logonTimer_, ms, logonTimerProc);
}

void CLogonDlg::takeFieldValues() {
  if (!windowed_) return;
  userId_ = text(kLogonUserId);
  password_ = text(kLogonPassword);
  savePassword_ = checked(kLogonSavePassword) ? 1 : 0;
}

void CLogonDlg::applyEnableRules(bool allowed) {
  if (!windowed_) return;
  int c = choice();
  bool filled = !trim(text(kLogonUserId)).empty() && !trim(text(kLogonPassword)).empty();
  bool running = !idle_;
  // A local logon needs no user ID or password, so only the network choice waits for both fields
  // to be filled.
  enable(kLogonOk, allowed && !running && (filled || c == 0));
  bool fields = !running && (mode_ != -1 || c == 1);
  enable(kLogonUserId, fields);
  enable(kLogonPassword, fields);
  enable(kLogonLocalRadio, !running);
  enable(kLogonNetworkRadio, !running);
}

void CLogonDlg::onInitDialog() {
  // Must come first: applyEnableRules and takeFieldValues do nothing while this is false.
  windowed_ = true;
  // Only whether the library can be loaded matters here; it is released at once and just changes
  // the caption.
  if (HMODULE branding = LoadLibrary("TOLVENAR.DLL")) {
    setCaption("Network Logon");
    FreeLibrary(branding);
  }
  control(kLogonAnimation).text = "210";
  focus(mode_ != -1 || networkChosen_ ? kLogonUserId : kLogonOk);
  applyEnableRules(true);
  // -1 logs on immediately, while any other nonzero value counts down first and leaves the user
  // time to step in.
  if (autoLogon_ == -1) logonAction();
  else if (autoLogon_) startCountdown();
}

void CLogonDlg::onAbandoned(INT_PTR) {
  // Nobody could answer the dialog (no display): working offline.
  onCommand(kLogonCancel, kNotifyClicked);
  // If an attempt was running, Cancel only stopped it and left the dialog open, so the logon still
  // has to be completed here.
  if (!ended()) LogonComplete(false);
  if (!ended()) endDialog(3);
}

void CLogonDlg::runSilent() {
  windowed_ = false;
  logonAction();
}

void CLogonDlg::onCommand(int id, int notification) {
  switch (id) {
    case kLogonOk:
      logonAction();
      break;
    case kLogonCancel:
      killLogonTimer();
      killCountdown();
      countdownExtra_ = 0;
      // Cancel has two meanings: with nothing running it closes the dialog to work offline, and
      // during an attempt it only breaks that off. autoLogon_ is cleared before failure(), which
      // would otherwise start the next countdown.
      if (idle_) {
        LogonComplete(false);
      } else {
        autoLogon_ = 0;
        clientCloseServer();
        failure("Cancelled by user...");
      }
      break;
    case kLogonUserId:
    case kLogonPassword:
      if (notification == kNotifyChange) applyEnableRules(true);
      break;
    case kLogonLocalRadio:
    case kLogonNetworkRadio:
      check(kLogonLocalRadio, id == kLogonLocalRadio);
      check(kLogonNetworkRadio, id == kLogonNetworkRadio);
      applyEnableRules(true);
      break;
    case 1000:
      if (notification == 1) setText(kLogonStatus, "");
      break;
  }
}

void CLogonDlg::logonAction() {
  if (mode_ == -1) {
    // Without a window the radio buttons are not consulted, and the choice taken over in the
    // constructor counts.
    int c = windowed_ ? choice() : (networkChosen_ ? 1 : 0);
    if (c == 1) {
      if (windowed_ && trim(text(kLogonUserId)).empty()) {
        MessageBox(nullptr, "Please enter your User ID first.", caption().c_str(), MB_OK);
        focus(kLogonUserId);
        return;
      }
      if (windowed_ && trim(text(kLogonPassword)).empty()) {
        MessageBox(nullptr, "Please enter your password first.", caption().c_str(), MB_OK);
        focus(kLogonPassword);
        return;
      }
      networkChosen_ = true;
    } else if (c == -1) {
      LogonComplete(false);
      return;
    } else {
      killLogonTimer();
      killCountdown();
      countdownExtra_ = 0;
      networkChosen_ = false;
      if (!localServerWindowExists()) {
        if (!marketServerWindowExists()) {
          failure("Radido Divi Zadiro must be running first...");
          return;
        }
        std::string why;
        if (!startLocalServer(&why)) {
          failure(why);
          return;
        }
      }
    }
  } else {
    networkChosen_ = true;
  }
  if (windowed_) {
    takeFieldValues();
    state().lastTypedPassword = password_;
    setText(kLogonOk, "Logon");
    setText(kLogonCancel, "Abort");
    enable(kLogonOk, false);
    enable(kLogonUserId, false);
    enable(kLogonPassword, false);
    control(kLogonAnimation).checked = 1;  // playing
  }
  // Set before applyEnableRules, which then locks the radio buttons as well. The countdown is
  // stopped because the user may have pressed OK while it was still running.
  idle_ = false;
  applyEnableRules(true);
  killCountdown();
  connectAttempt("");
}

void CLogonDlg::connectAttempt(const std::string& prefix) {
  ClientState& s = state();
  if (isNetworkLogon() && s.redirectAddr) {
    uint32_t a = s.redirectAddr;
    // Cleared before use, so that one redirect is followed once at most and a later attempt goes
    // back to the server list.
    s.redirectAddr = 0;
    if (servers_.ContainsAddress(a)) {
      redirectTo(a);
      return;
    }
    logLine(std::string("Logon ignored a redirect to the unlisted address ") + NetFormatAddress(a));
  }
  startLogonTimer();
  if (isNetworkLogon() && windowed_) {
    userId_ = trim(text(kLogonUserId));
    password_ = trim(text(kLogonPassword));
    const char* name = servers_.NameAt(serverIndex_);
    setText(kLogonStatus, (prefix.empty() ? std::string() : prefix + "...\n") + "Connecting to " +
                              (name ? name : "") + "...");
  }
  // The address is tested first because the index may have no entry, for instance when the list is
  // empty.
  bool ok = isNetworkLogon() ? (servers_.AddressAt(serverIndex_) &&
                                connectToServer(servers_.AddressAt(serverIndex_), false))
                             : connectToServer(nullptr, true);
  if (!ok) {
    serverIndex_ = 0;
    failure(kNetworkFailure);
  }
}

void CLogonDlg::redirectTo(uint32_t addr) {
  ClientState& s = state();
  // Credentials go only to servers that the user listed.
  if (isNetworkLogon() && !servers_.ContainsAddress(addr)) {
    logLine(std::string("Logon ignored a redirect to the unlisted address ") + NetFormatAddress(addr));
    tryNextServer("Logon failed...");
    return;
  }
  s.redirected = true;
  startLogonTimer();
  userId_ = windowed_ ? trim(text(kLogonUserId)) : trim(userId_);
  password_ = windowed_ ? trim(text(kLogonPassword)) : trim(password_);
  killCountdown();
  if (windowed_) setText(kLogonStatus, std::string("Redirecting to ") + NetFormatAddress(addr) + "...");
  bool ok = isNetworkLogon() ? connectToServer(NetFormatAddress(addr), false) : connectToServer(nullptr, true);
  if (!ok) {
    serverIndex_ = 0;
    failure(kNetworkFailure);
  }
}

void CLogonDlg::onConnected() {
  if (windowed_) setText(kLogonStatus, "Receiving initial data...");
}

void CLogonDlg::onConnectionClosed() { tryNextServer("Logon failed..."); }

void CLogonDlg::onLogonTimer() {
  // Stopped first, as a timer set with SetTimer keeps firing. A new attempt starts its own.
  killLogonTimer();
  tryNextServer("Login failed... time out");
}

void CLogonDlg::tryNextServer(const std::string& text) {
  if (isNetworkLogon()) {
    // With three servers, a failure at index 2 makes it 3, which ends the round and leads to
    // failure(). A local logon has no list and goes there directly.
    ++serverIndex_;
    if (serverIndex_ < servers_.Count()) {
      connectAttempt(text);
      return;
    }
  }
  failure(text);
}

void CLogonDlg::failure(const std::string& text) {
  ++failures_;
  if (windowed_) {
    control(kLogonAnimation).checked = 0;
    idle_ = true;
    applyEnableRules(true);
    setText(kLogonOk, mode_ == -1 ? "OK" : "Logon");
    setText(kLogonCancel, "Work Offline");
    setText(kLogonStatus, text);
  } else {
    bool local = !isNetworkLogon();
    // A silent logon with autoLogon_ set gives up at its fifth local failure or its second network
    // failure.
    int limit = local ? 5 : 2;
    int code = 0;
    // Without both server windows a retry is pointless: a limit of 0 ends it at this first
    // failure, and the code from the ini file is reported.
    if (local && (!localServerWindowExists() || !marketServerWindowExists())) {
      limit = 0;
      code = static_cast<int>(GetPrivateProfileInt("Local ZevServer", "Error Code", 0, kServerIni));
    }
    // A silent logon that will not try again gives up now rather than
    // leaving the run time to believe it is still under way.
    if (failures_ >= limit || !autoLogon_) {
      if (local) WritePrivateProfileString("Local ZevServer", "Error Code", "0", kServerIni);
      // The order matters: connection and object are put away before raise, so state().logon is
      // already null when the event goes out. The return is needed because the lines below would
      // start timers on a retired object.
      dropEverything();
      retireLogonObject();
      raise(1, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
      return;
    }
  }
  // A timeout still pending would otherwise count the same attempt as a second failure.
  killLogonTimer();
  serverIndex_ = 0;
  idle_ = true;
  if (autoLogon_) {
    if (!isNetworkLogon()) {
      // Again at once, but from the loop: a connect that fails on the spot
      // must not recurse.
      countdownLeft_ = 0;
      countdownTimer_ = SetTimer(nullptr, countdownTimer_, USER_TIMER_MINIMUM, countdownTimerProc);
      return;
    }
    // Each failed network round lengthens the wait by 300 seconds. The test precedes the addition,
    // so the growth ends at 2100, not at 1800.
    if (countdownExtra_ <= 1800) countdownExtra_ += 300;
    startCountdown();
  }
}

void CLogonDlg::startCountdown() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // With a dialog the first wait is 10 to 59 seconds, and after one failed round 310 to 359. A
  // silent logon waits 5 seconds each time.
  countdownLeft_ = windowed_ ? std::rand() % 50 + countdownExtra_ + 10 : 5;
  countdownTimer_ = SetTimer(nullptr, countdownTimer_, 1000, countdownTimerProc);
  showCountdown();
}

void CLogonDlg::showCountdown() {
  if (!windowed_) return;
  char ok[40], status[120];
  if (countdownLeft_ > 60) {
    std::snprintf(ok, sizeof ok, "OK - %d:%d", countdownLeft_ / 60, countdownLeft_ % 60);
    std::snprintf(status, sizeof status, "Disconnected from server. Auto logon in %d min. %d secs.",
                  countdownLeft_ / 60, countdownLeft_ % 60);
  } else {
    std::snprintf(ok, sizeof ok, "OK - %d", countdownLeft_);
    std::snprintf(status, sizeof status, "Disconnected from server. Auto logon in %d seconds.", countdownLeft_);
  }
  setText(kLogonOk, ok);
  setText(kLogonStatus, status);
}

void CLogonDlg::onCountdownTick() {
  if (countdownLeft_ > 0) --countdownLeft_;
  showCountdown();
  if (countdownLeft_ <= 0 || autoLogon_ == -1) {
    killCountdown();
    logonAction();
  }
}

void CLogonDlg::serverRefused(const std::string& text) {
  // Cleared first so that failure() does not try again by itself; a silent logon gives up at once.
  autoLogon_ = 0;
  failure(text);
}

void CLogonDlg::LogonComplete(bool success) {
  bool network = isNetworkLogon();
  if (!network) WritePrivateProfileString("Local ZevServer", "Error Code", "0", kServerIni);
  killLogonTimer();
  countdownExtra_ = 0;
  complete_ = true;
  // A silent logon ends here: it has no fields to save and no dialog to close.
  if (!windowed_) return;
  takeFieldValues();
  logLine("LogonComplete, SaveUserInfo : userID " + userId_ + " save " + yesNo(savePassword_));
  SaveUserInfo(userId_, password_, savePassword_, choice() != 0 ? 1 : 0);
  // 1 means logged on over the network, 2 logged on locally and 3 working offline. logonToServer
  // returns this value, and clientOpenServer counts 3 as not open.
  endDialog(network ? (success ? 1 : 3) : (success ? 2 : 3));
}

// The logon message.

void sendLogonMessage() {
  ClientState& s = state();
  CLogonDlg* d = s.logon;
  char host[101] = {};
  winsock::gethostname(host, sizeof host);
  std::string computer = cut(host, 15);
  uint32_t flags = 0;
  if (s.flags & kServerLogoffSeen) flags |= 0x80;
  if (s.redirected) flags |= 0x10;
  // Silent takes precedence, so 0x20 and 0x40 are never sent together.
  if (s.flags & kSilent) flags |= 0x20;
  else if (d && d->autoLogon()) flags |= 0x40;
  auto msg = netmsg::Writer(netmsg::Logon, netmsg::kLogonBufferSize)
                 .u32(17)
                 .u32(s.clientCode)
                 .u32(0)
                 .u32(s.timestamp)
                 .u32(s.local ? 1 : 0)
                 .u32(1)
                 .u32(flags)
                 .fixedText(d ? d->userId() : "", 32)
                 .fixedText(d ? d->password() : "", 32)
                 .fixedText(s.password, 50)
                 .fixedText(s.user, 50)
                 .text(computer)
                 .finish();
  // The mark belongs to the one logon message that follows a redirect.
  s.redirected = false;
  sendMessage(msg.data());
}

void endLogons() {
  ClientState& s = state();
  delete s.logon;
  s.logon = nullptr;
  freeRetired();
}

void endSilentLogon() {
  ClientState& s = state();
  s.flags &= static_cast<uint8_t>(~kSilent);
  // A logon with a window is left alone, since its modal loop in logonToServer is still using it.
  if (!s.logon || s.logon->hasWindow()) return;
  // Its own call may be on the stack (a timer): retired, freed later.
  s.logon->stopTimers();
  retireLogonObject();
}

void releaseRetiredLogons() { g_retired.release(); }

int logonToServer(int autoLogon) {
  ClientState& s = state();
  freeRetired();
  // Mode 0 shows no dialog, and opening it lifts an earlier block on logging on again.
  if (s.mode == 0) {
    s.flags |= kSilent;
    s.flags &= static_cast<uint8_t>(~kRelogonBlocked);
  }
  // Only automatic logons are held back by the block; a logon by the user goes on.
  if ((s.flags & kRelogonBlocked) && autoLogon) return 0;
  retireLogonObject();
  auto* d = new CLogonDlg(autoLogon, s.mode);
  s.logon = d;
  // A network logon cannot run silently without credentials, so the dialog is brought up to ask
  // for them.
  if (s.mode != 0 && (d->userId().empty() || d->password().empty())) {
    logLine("logon_to_server, setting silent FALSE : userID " + d->userId() + " save " +
            yesNo(ReadUserInfo().savePassword != 0));
    s.flags &= static_cast<uint8_t>(~kSilent);
  }
  if (s.flags & kSilent) {
    d->runSilent();
    // Says only that the silent logon was started; its outcome comes later, and the object may
    // already be retired by now.
    return 1;
  }
  int result = static_cast<int>(d->doModal(nullptr));
  // The modal loop handles other events, during which the object may have been retired, so d is
  // deleted only if it is still the current one.
  if (s.logon == d) {
    s.logon = nullptr;
    delete d;
  }  // else it was retired and the retired list owns it
  return result;
}

}  // namespace client
