/*
 * Gives each test a filled-in service and, on request, a scripted modem and a terminal window that
 * uses it. startModem() comes before openTerminal(), because it writes the port setting that
 * opening the line depends on; changes to the service also belong before the terminal is made.
 * Tests then look at what arrived at the modem, at the communication log and at the recorded
 * boxes. A box is answered at once with the current answer, so a test sets that value before the
 * action that shows the box.
 */
#pragma once
// A terminal on a zevmodem line for the tests: the modem mapped as COM2,
// the logs in the test's folder, message boxes recorded and answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "download/services/service.h"
#include "download/terminal/terminal.h"
#include "platform/vclwin/vwindow.h"
#include "platform/vcl/vfile.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/profile.h"
#include "platform/win32/timer.h"
#include "platform/win32/wait.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/billboard.h"
#include "support/modem/scripted_modem.h"
#include "support/test_env.h"

namespace termtest {

// Binary mode keeps "\r\n" as it was written. A file that cannot be opened gives an empty string,
// the same as an empty file.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string hexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  // The unsigned type keeps bytes from 0x80 up from becoming negative indexes into the digits. An
  // ESC, 0x1b, gives "1b".
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// Cancels the terminal from a timer, as a Cancel button would.
inline Terminal* g_cancelTarget = nullptr;
inline void cancelTick(HWND, UINT, UINT_PTR id, DWORD) {
  // A Windows timer repeats until it is killed, so it is ended first and cancels just once.
  KillTimer(nullptr, id);
  if (g_cancelTarget) g_cancelTarget->cancel(1);
}
// The timer callback carries no pointer of its own, hence the global. The terminal must stay alive
// until the timer has fired.
inline void cancelAfter(Terminal* t, uint32_t ms) {
  g_cancelTarget = t;
  SetTimer(nullptr, 0, ms, &cancelTick);
}

class TerminalTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    appSettingsArchive.logDirectory = VPathString(tmp.path());
    service.name = "Vendor";
    service.port = 2;
    service.connectionType = 1;
    service.emulation = 1;
    service.baudRate = 9600;
    service.userId = "user7";
    service.password = "pa55-word";
    service.modemReset = 0;
    service.dtrHangup = 0;
  }
  void TearDown() override {
    // The terminal goes first, while its parent view and the modem on its line still exist.
    terminal.reset();
    view.reset();
    modem.reset();
    appSettingsArchive.logDirectory = VPathString();
    IsolatedTest::TearDown();
  }
  void startModem(const std::string& script) {
    // The counter gives each modem its own folder, so a second one in the same test does not meet
    // the files of the first.
    const std::string folder = tmp.path() + "/modem" + std::to_string(++modems_);
    std::filesystem::create_directories(folder);
    modem = std::make_unique<zevtest::ScriptedModem>(folder, script);
    ASSERT_TRUE(modem->ready()) << modem->failure();
    WritePrivateProfileString("Ports", "COM2", modem->portSetting().c_str(), "KASTELON.INI");
  }
  // A shown terminal window over a shown parent.
  void makeTerminal(bool visible = true) {
    view = std::make_unique<VView>(VFrame::pixels(0, 0, 480, 260), nullptr);
    if (visible) view->show();
    terminal = std::make_unique<Terminal>(VFrame::pixels(0, 0, 480, 260), view.get(), &service, 1);
    if (visible) terminal->show();
    else terminal->hide();
  }
  void openTerminal() {
    makeTerminal();
    ASSERT_NE(terminal->emulator(), nullptr);
    ASSERT_EQ(terminal->openLine(), 1);
  }
  bool modemGot(const std::string& bytes, int ms = 5000) {
    // Searches everything received so far, so bytes that came before the call match too.
    return zevtest::waitFor([&] { return modem->received().find(bytes) != std::string::npos; }, ms);
  }
  // The log without the line breaks that long lines get.
  std::string comLog() {
    std::string s = readFile(tmp.path() + "/comlog.log");
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 2);
    return s;
  }

  Service service;
  std::unique_ptr<zevtest::ScriptedModem> modem;
  std::unique_ptr<VView> view;
  std::unique_ptr<Terminal> terminal;
  std::vector<platform::ModalRequest> boxes;
  INT_PTR answer = 1;  // IDOK
  int modems_ = 0;
  // Declared after boxes and answer, which it uses, so it is destroyed before them.
  platform::ScopedModalResponder responder{[this](const platform::ModalRequest& r) -> INT_PTR {
    boxes.push_back(r);
    return answer;
  }};
};

}  // namespace termtest
