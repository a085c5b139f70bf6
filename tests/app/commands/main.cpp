// The shell's commands and small windows run as real dialogs and windows,
// offscreen, driven through the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/test_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  unsetenv("ZEV_SCREEN_DPI");
  zevtest::TempDir runtime;
  setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
