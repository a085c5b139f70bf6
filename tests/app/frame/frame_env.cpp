/*
 * Runs the whole application inside a test process, in a temporary program directory made of links
 * to the built binaries. Environment variables point the program at that directory and at its own
 * data, so SetUp must come before start(). While messages are pumped, modal requests go to one
 * responder, which records them and answers from the test's hooks or with a default. stop() closes
 * the frame through the same responder, which is therefore released only after the application is
 * gone.
 */
#include "frame_env.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Client/DialogModel.h"
#include "shell/app_dirs.h"
#include "shell/program_settings.h"
#include "app/update_prompt.h"
#include "platform/base/dirs.h"
#include "platform/wincore/dialog.h"

namespace fs = std::filesystem;

namespace frametest {

std::string binDir() {
  const std::string exe = platform::dirs::executablePath();
  return exe.substr(0, exe.rfind('/'));
}

namespace {

// The client's logon dialog (its ids).
constexpr int kOk = 1, kWorkOffline = 2, kUserId = 1004, kPassword = 1005, kSavePassword = 1006,
              kNetworkRadio = 1012, kLocalRadio = 1013;

// Starts as enabled and unchecked, so a command whose update handler sets neither reads that way.
// Setting m_bEnableChanged tells DoUpdate that the state has been decided.
struct Recorder : CCmdUI {
  bool enabled = true;
  int check = 0;
  void Enable(BOOL on) override {
    enabled = on != FALSE;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int c) override { check = c; }
  void SetRadio(BOOL on) override { check = on ? 1 : 0; }
  void SetText(LPCTSTR) override {}
};

}  // namespace

void FrameTest::SetUp() {
  zevtest::IsolatedTest::SetUp();
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) startDir = cwd;
  program = tmp.file("program");
  fs::create_directories(program);
  fs::create_symlink(binDir() + "/libClient.so", program + "/libClient.so");
  fs::create_symlink(binDir() + "/zevdataserver", program + "/VERUZUVERO");
  fs::create_symlink(binDir() + "/Z32ENG.LNG", program + "/Z32ENG.LNG");
  fs::create_symlink(binDir() + "/libtab32d20.so", program + "/libtab32d20.so");
  fs::create_symlink(binDir() + "/libVCF132.so", program + "/libVCF132.so");
  // The tree and list control that the selection dialogs load by name.
  fs::create_symlink(binDir() + "/libPCTREE32.so", program + "/libPCTREE32.so");
  ::setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
  ::setenv(app::kDataDirVariable, tmp.file("data").c_str(), 1);
  ::setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
  // These are process-wide and would otherwise carry over from the test before.
  app::clearRecordedSteps();
  app::resetApplicationTitle();
  g_maintFlags = g_downloadMaintFlags = 0;
  g_updateState = 0;
  responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back(r.text);
      // A hook returns -1 to leave the box to the default answers below.
      if (onBox)
        if (const INT_PTR answer = onBox(r); answer != -1) return answer;
      // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 4,
      // MB_YESNO.
      const UINT buttons = r.style & 0xF;
      if (closing && (buttons == MB_YESNOCANCEL || buttons == MB_YESNO)) return IDNO;
      return IDOK;
    }
    if (r.kind != platform::ModalKind::Dialog) return IDCANCEL;
    if (platform::DialogSession::isSession(r.object)) {
      // The dialog's own way out, as the user's Esc would take it.
      auto* s = static_cast<platform::DialogSession*>(r.object);
      dialogs.push_back(s->caption());
      if (onSession) {
        const INT_PTR answered = onSession(*s);
        if (answered != -1) return answered;
      }
      s->click(IDCANCEL);
      // Covers a dialog that stays open after its Cancel, so that the modal call can return.
      if (!s->ended()) s->end(IDCANCEL);
      return s->answer();
    }
    const bool model = r.objectKind && std::strcmp(r.objectKind, kDialogModelObjectKind) == 0;
    // Logon dialogs are counted in logonDialogs and never listed in dialogs.
    if (!model || r.caption.find("Logon") == std::string::npos) {
      dialogs.push_back(r.caption);
      return IDCANCEL;
    }
    ++logonDialogs;
    auto* d = static_cast<DialogModel*>(r.object);
    if (logon == Logon::Offline) {
      d->press(kWorkOffline);
    } else {
      // A user and password remembered, then the local server.
      d->press(kNetworkRadio);
      d->type(kUserId, "alice");
      d->type(kPassword, "secret1");
      // Pressed only when clear, since a press on a ticked box would untick it.
      if (!d->checked(kSavePassword)) d->press(kSavePassword);
      d->press(kLocalRadio);
      d->press(kOk);
    }
    d->runUntilEnded(10000);
    return d->endCode();
  });
}

void FrameTest::TearDown() {
  if (app && !ended) stop();
  app.reset();
  responder.reset();
  ::unsetenv("ZEV_PROGRAM_DIR");
  ::unsetenv(app::kDataDirVariable);
  ::unsetenv("ZEV_SECRET_KEY_FILE");
  // Runs after the variables are unset, so it no longer finds this test's directory in them.
  InitAppDirectory();
  if (!startDir.empty() && ::chdir(startDir.c_str()) != 0) ADD_FAILURE() << "cannot return to " << startDir;
  zevtest::IsolatedTest::TearDown();
}

bool FrameTest::start(const std::vector<std::string>& args) {
  app = std::make_unique<ZEV_App>();
  app->SetCommandLineArguments(args);
  // Cleared before initialization, so TearDown also runs stop() after a start that failed.
  ended = false;
  return app->InitApplication() && app->InitInstance();
}

void FrameTest::stop() {
  if (!app || ended) return;
  // Makes the responder answer No to yes/no questions raised while the frame closes.
  closing = true;
  if (g_mainFrame && ::IsWindow(g_mainFrame->m_hWnd)) g_mainFrame->SendMessage(WM_CLOSE);
  pump();
  closing = false;
  app->ExitInstance();
  ended = true;
}

void FrameTest::pump() {
  if (app) app->PumpWaiting();
}

// The limit is checked only between rounds: the predicate is tried at least once, and a long
// pump() can overrun it.
bool FrameTest::pumpUntil(const std::function<bool()>& pred, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    pump();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Socket events come from another thread: wait for them, not for a timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FrameTest::CommandState FrameTest::commandState(UINT id) {
  Recorder ui;
  ui.m_nID = id;
  CommandState s;
  s.answered = ui.DoUpdate(frame(), TRUE) != FALSE;
  s.enabled = ui.enabled;
  s.checked = ui.check;
  return s;
}

}  // namespace frametest
