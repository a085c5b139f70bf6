#pragma once
// The main program in the test's own process: a program directory of the
// test's own (with links to the client library, the stand-in data server and
// the language module), start-up and shut-down as the program runs them,
// and the modal hook answered by the test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "app/startup.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "support/test_env.h"

namespace frametest {

// The folder of the test program: the build's program directory.
std::string binDir();

// How the data-server client's logon dialog is answered.
enum class Logon {
  Offline,  // "Work Offline"
  Local,    // the local server, remembering a user and password so that the
            // client may log on again by itself
};

class FrameTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Start-up as the program's entry runs it; the InitInstance result.
  bool start(const std::vector<std::string>& args = {"ZEV32"});
  // Closes the frame as Exit does and ends the application.
  void stop();
  // Handles what is queued, with the idle passes it earns.
  void pump();
  // Runs the thread's messages until pred() holds; false after limitMs.
  bool pumpUntil(const std::function<bool()>& pred, int limitMs = 5000);

  ZevMdiFrame* frame() const { return g_mainFrame; }
  // The update state of a command as the frame's menus would show it.
  struct CommandState {
    bool enabled = true;
    int checked = 0;
    bool answered = false;
  };
  CommandState commandState(UINT id);

  std::unique_ptr<ZEV_App> app;
  std::string program;
  std::string startDir;
  Logon logon = Logon::Offline;
  int logonDialogs = 0;
  std::vector<std::string> boxes;
  std::vector<std::string> dialogs;
  std::unique_ptr<platform::ScopedModalResponder> responder;
  // A dialog the test answers itself: its result, or -1 to let the
  // responder cancel it.
  std::function<INT_PTR(platform::DialogSession&)> onSession;
  // A message box the test answers itself: its button, or -1 for OK.
  std::function<INT_PTR(const platform::ModalRequest&)> onBox;
  bool ended = false;
  // While stop() closes the frame: a question with Yes and No is answered
  // No (a workspace not saved), since OK is not one of its buttons.
  bool closing = false;
};

}  // namespace frametest
