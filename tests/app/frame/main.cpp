// The frame's windows need one QApplication for the whole run, offscreen, at
// a fixed resolution.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_env.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("ZEV_SCREEN_DPI", "96", 1);
  zevtest::TempDir runtime;
  ::setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
