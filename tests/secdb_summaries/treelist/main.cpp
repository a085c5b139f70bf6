// The check lists on the shell's tree list, with one application object,
// offscreen, at 96 dots per inch.
// The shell's headers come before Qt's (Qt's keyword macros would hit them).
#include "app/treelist.h"
#include "support/test_env.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("ZEV_SCREEN_DPI", "96", 1);
  zevtest::TempDir runtime;
  ::setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 0);
  QApplication app(argc, argv);
  if (!TreeList::loadControl()) return 2;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
