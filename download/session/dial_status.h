#pragma once
// The small modal dialog that brings a download session's line up: for a
// dial-up service it dials through the terminal's modem and waits for the
// CONNECT answer; for a network service it asks the module for the host,
// resolves it and connects the terminal's socket. It counts the attempts,
// counts down each one's time, redials (or retries) after a failure when
// the service asks for it, and ends itself from its attempt loop; result()
// says whether the line is up. Everything runs on the window thread: the
// loop runs inside one timer step and keeps the loop alive through the
// terminal's cancellable waits, in which Cancel and the countdown run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"

class Service;
class Terminal;

VCL_SLOT(DialStatusDlg);
VCL_SLOT(DialDlg);

class DialStatusDlg : public VDialog {
  VCL_CLASS(DialStatusDlg)

 public:
  enum DialState : int32_t { Starting = 1, Dialing = 2, Connected = 4, Stopped = 5, Resolving = 7 };
  static constexpr int kMaxAttempts = 100;
  static constexpr uint32_t kRedialPauseMs = 4000;
  // A connection goes to this port unless the host text names another.
  static constexpr uint16_t kDefaultPort = 23;

  DialStatusDlg();
  // Runs modally until the line is up or given up.
  DialStatusDlg(VWindow* parent, Service* service, Terminal* terminal);
  ~DialStatusDlg() override;
  bool close() override;
  bool cancel(VButton* button) override;

  int16_t result() const { return state == Connected ? 1 : 0; }
  void onCancel(VButton* = nullptr);
  void dialLoop(VTimer* = nullptr);
  void networkLoop(VTimer* = nullptr);
  void showTimeLeft(VTimer* = nullptr);
  // 1 with the address ("a.b.c.d:port"), or a code of 0 or below.
  int32_t resolveHost(const std::string& host, std::string* address);
  static bool isDottedAddress(const std::string& text);

  Terminal* terminal = nullptr;
  Service* service = nullptr;
  int32_t timeLimit = 45;
  int32_t state = Starting;
  int32_t attempts = 0;
  int32_t connectSpeed = 0;
  VTimer timer;
  // What the dialog waited for between and after attempts, and every
  // count it showed, in order (read by tests and the session's log).
  std::vector<uint32_t> pauses;
  std::vector<std::string> countdown;
  int beeps = 0;

  std::unique_ptr<VButtonGroup> group;                                   // 104
  std::unique_ptr<VTextBox> startText, leftText, outcomeText, attemptText;  // 109, 108, 107, 106
  std::unique_ptr<VTextBox> labels[4];                                    // 105, 103, 102, 101
  std::unique_ptr<VPushButton> cancelButton;                             // 2

 private:
  void start();
  void beginAttempt();
  void pause(uint32_t ms);
  bool pauseBeforeRetry(const char* text);
  void beepOnConnect();
  void finish();
};

// Only the class registry makes one.
class DialDlg : public VDialog {
  VCL_CLASS(DialDlg)

 public:
  DialDlg() = default;
  bool close() override;
  int32_t queryHelp(VString& helpFile) override;
  std::string path;
};
