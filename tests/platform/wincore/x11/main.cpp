// Starts a private Xvfb and runs the application on it with the xcb
// platform; without Xvfb, offscreen, and the tests skip.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "../private_xvfb.h"
#include "support/test_env.h"
#include "x11_test.h"

namespace {
wincoretest::PrivateXvfb* server = nullptr;
}

wincoretest::PrivateXvfb* x11test::xvfb() { return server && server->connection() ? server : nullptr; }

int main(int argc, char** argv) {
  zevtest::TempDir runtime;
  ::setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 0);
  // Listing the tests (CTest's discovery at every build) needs no X server.
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  std::unique_ptr<wincoretest::PrivateXvfb> x;
  if (!listing) x = std::make_unique<wincoretest::PrivateXvfb>();
  if (x && x->connection()) {
    ::setenv("DISPLAY", x->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    server = x.get();
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  server = nullptr;
  return rc;
}
