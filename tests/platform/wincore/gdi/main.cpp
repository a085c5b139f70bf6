// The drawing layer's tests need an application object for fonts, windows
// and the clipboard; they render offscreen at 96 dots per inch.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/test_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  unsetenv("ZEV_SCREEN_DPI");
  // Windows are listed for other processes: never in the user's folder.
  zevtest::TempDir runtime;
  setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
