// ZEV32, the main program: the one application object and the entry that
// runs it. A terminate or interrupt signal closes the main frame as Exit
// does; a second one ends the program at once.
//
// Without a screen (QT_QPA_PLATFORM offscreen or minimal) nobody can press a
// dialog's buttons, so the console answers the program's dialogs and message
// boxes.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/startup.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"

namespace {

ZEV_App theApplication;

void watchSignals(DWORD uiThread, sigset_t signals) {
  std::thread([uiThread, signals] {
    int closing = 0;
    for (;;) {
      int sig = 0;
      if (sigwait(&signals, &sig) != 0) return;
      if (closing++) std::_Exit(128 + sig);
      ::PostThreadMessage(uiThread, kCloseRequestMessage, 0, 0);
    }
  }).detach();
}

bool headless() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && (std::strcmp(qpa, "offscreen") == 0 || std::strcmp(qpa, "minimal") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Threads made from here on leave the two signals to the watcher.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  watchSignals(::GetCurrentThreadId(), signals);
  // Without a screen nobody can press a dialog's buttons: the console
  // answers (a terminal may type the answer to a message box).
  if (headless()) platform::setDefaultModalHandler(platform::consoleModalHandler);
  return AfxWinMain(argc, argv);
}
