#pragma once
// A program directory of the test's own, and the shell's program-wide state
// back to its start for every test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/app_dirs.h"
#include "shell/language.h"
#include "shell/msgbox.h"
#include "shell/private_label.h"
#include "shell/status_monitors.h"
#include "support/test_env.h"

namespace apptest {

class AppTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) startDir = cwd;
    programDir = tmp.file("program");
    std::filesystem::create_directories(programDir);
    ::setenv("ZEV_PROGRAM_DIR", programDir.c_str(), 1);
    InitAppDirectory();
    reset();
  }
  void TearDown() override {
    reset();
    ::unsetenv("ZEV_PROGRAM_DIR");
    InitAppDirectory();
    if (!startDir.empty() && ::chdir(startDir.c_str()) != 0) ADD_FAILURE() << "cannot return to " << startDir;
    zevtest::IsolatedTest::TearDown();
  }
  static void reset() {
    FreeLanguageModule();
    FreePrivateLabelStrings();
    g_labelApp.Empty();
    g_labelComp.Empty();
    g_labelComps.Empty();
    g_labelCompInc.Empty();
    SetMsgBoxQuiet(0);
    app::StatusMonitors::setMain(nullptr);
    app::resetApplicationTitle();
  }
  // Copies a built module into the program directory under name.
  void install(const char* built, const std::string& name) const {
    std::filesystem::copy_file(built, programDir + "/" + name, std::filesystem::copy_options::overwrite_existing);
  }

  std::string programDir;
  std::string startDir;
};

}  // namespace apptest
