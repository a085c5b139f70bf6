// The research dialogs and the quote sheet run as real dialogs, offscreen,
// at a fixed resolution, driven through the modal hook. Web requests go
// only to servers the tests run on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/test_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(proxy);
  zevtest::TempDir runtime;
  setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
