// The one main of the GUI test programs: a single application object for
// the whole run, offscreen at 96 dots per inch, and windows listed for other
// processes in a temporary folder, never in the user's.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/gui_main.h"
#include "support/test_env.h"

namespace zevtest {
namespace {
int (*g_startUp)() = nullptr;
}
GuiStartUp::GuiStartUp(int (*startUp)()) { g_startUp = startUp; }
}  // namespace zevtest

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("ZEV_SCREEN_DPI", "96", 1);
  zevtest::TempDir runtime;
  ::setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 0);
  QApplication app(argc, argv);
  if (zevtest::g_startUp) {
    if (int rc = zevtest::g_startUp(); rc != 0) return rc;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
