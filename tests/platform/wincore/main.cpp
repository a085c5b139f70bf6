// GUI tests need one application object for the whole run. The same
// executable also plays the other process of the presence tests.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/test_env.h"
#include "wincore_test.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc >= 2 && std::strcmp(argv[1], wincoretest::kChildSwitch) == 0) return wincoretest::childMain(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], wincoretest::kMessageChildSwitch) == 0)
    return wincoretest::messageChildMain(argc, argv);
  // Windows are listed for other processes: never in the user's folder.
  zevtest::TempDir runtime;
  ::setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
