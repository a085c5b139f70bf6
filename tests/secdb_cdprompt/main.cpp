// The data-CD dialog runs as a real dialog, offscreen, at a fixed
// resolution, driven through the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/test_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  zevtest::TempDir runtime;
  setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
