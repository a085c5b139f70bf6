// Printing tests draw into PDF files and run the print dialogs as windows,
// offscreen.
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
