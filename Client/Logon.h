#pragma once
// Logging on to a data server: one object that is both the logon dialog and
// the state machine, with a window (the user types and chooses) or without
// (silent, on the stored values). It walks the server list in login order,
// times out slow servers, follows redirects to listed servers, retries after
// a countdown and saves the user's choices.
#include <string>

#include "Client/ClientDialog.h"
#include "Client/ServerList.h"
#include "platform/win32/types.h"

namespace client {

// Control ids of dialogs 201 and 215.
enum LogonControl : int {
  kLogonOk = 1,
  kLogonCancel = 2,
  kLogonWorkLocally = 3,
  kLogonStatus = 1001,
  kLogonUserId = 1004,
  kLogonPassword = 1005,
  kLogonSavePassword = 1006,
  kLogonAnimation = 1007,
  kLogonNetworkRadio = 1012,
  kLogonLocalRadio = 1013,
  kLogonOptionsGroup = 1014,
};

// [USERINFO] of zevclient.ini beside the host program.
struct UserInfo {
  std::string userId;
  std::string password;
  int savePassword = 0;
  int connect = 0;  // 1 when the last choice was not the local server
};
UserInfo ReadUserInfo();
// LOGONKEY is written protected for the user; false when it cannot be.
bool SaveUserInfo(const std::string& userId, const std::string& password, int savePassword, int connect);
// The older scrambled form of LOGONKEY, still read.
std::string ScrambleLogonKey(const std::string& clear);
std::string UnscrambleLogonKey(const std::string& text);

class CLogonDlg : public ClientDialog {
 public:
  CLogonDlg(int autoLogon, int mode);
  ~CLogonDlg() override;

  // Without a window: starts the Logon action; the object drives itself.
  void runSilent();
  bool hasWindow() const { return windowed_; }
  bool isNetworkLogon() const;
  int autoLogon() const { return autoLogon_; }
  void setAutoLogon(int v) { autoLogon_ = v; }
  const std::string& userId() const { return userId_; }
  const std::string& password() const { return password_; }
  int failures() const { return failures_; }
  int countdownLeft() const { return countdownLeft_; }
  int countdownExtra() const { return countdownExtra_; }
  int serverIndex() const { return serverIndex_; }
  bool idle() const { return idle_; }
  const ServerAddressList& servers() const { return servers_; }

  // Events from the connection and the dispatcher.
  void onConnected();
  void onConnectionClosed();
  void redirectTo(uint32_t addr);
  void LogonComplete(bool success);
  // A failure text from the server's answer (refused, update required).
  void serverRefused(const std::string& text);

  // Timer procedures (thread timers of the user-interface thread).
  void onLogonTimer();
  void stopTimers() {
    killLogonTimer();
    killCountdown();
  }
  void onCountdownTick();

 protected:
  void onInitDialog() override;
  void onCommand(int id, int notification) override;
  void onAbandoned(INT_PTR answer) override;

 private:
  void logonAction();
  void connectAttempt(const std::string& prefix);
  void tryNextServer(const std::string& text);
  void failure(const std::string& text);
  void startCountdown();
  void showCountdown();
  void applyEnableRules(bool allowed);
  void takeFieldValues();
  void killLogonTimer();
  void killCountdown();
  void startLogonTimer();
  int choice();

  int mode_;
  bool windowed_ = false;
  std::string userId_, password_;
  int savePassword_ = 0;
  int initialChoice_ = 0;
  int autoLogon_;
  int countdownExtra_ = 0;
  int countdownLeft_ = 0;
  UINT_PTR countdownTimer_ = 0;
  UINT_PTR logonTimer_ = 0;
  int failures_ = 0;
  ServerAddressList servers_;
  int serverIndex_ = 0;
  bool idle_ = true;
  bool networkChosen_ = false;
  bool complete_ = false;
  bool attemptRunning_ = false;
};

// Ends any logon under way (and its timers).
void endLogons();
// The host closed the server: a logon without a window that is under way,
// or that logged on and would log on again when the line drops, ends with
// its timers, and no automatic logon follows. A logon dialog stays (the
// user is in it).
void endSilentLogon();
// Builds and sends the logon message on the current connection.
void sendLogonMessage();

}  // namespace client
