/*
 * Gives each alert test its own program directory under the test's temporary folder, an empty
 * global alert manager and its own status monitors. The tests work on that global manager
 * directly, so SetUp and TearDown both clear it. alertLines and eventLines read back what reached
 * the monitors.
 */
#pragma once
// The alert tests' program directory, status monitors and manager, fresh
// for every test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "realtime/alertactions.h"
#include "realtime/alertmanager.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "support/test_env.h"

namespace alerttest {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AlertTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    programDir = tmp.file("program");
    std::filesystem::create_directories(programDir);
    ::setenv("ZEV_PROGRAM_DIR", programDir.c_str(), 1);
    // Comes after the setenv so that the directory is worked out with the variable in place;
    // TearDown calls it again once the variable is gone.
    InitAppDirectory();
    g_alertManager.RemoveAll();
    SetMsgBoxQuiet(0);
    app::StatusMonitors::setMain(&monitors);
    appSettingsArchive.setDefaults(VPathString(programDir.c_str()));
  }
  void TearDown() override {
    g_alertManager.RemoveAll();
    ReleaseMAPI();
    SetMsgBoxQuiet(0);
    // The monitors are a member of this object, so the global pointer must not outlive it.
    app::StatusMonitors::setMain(nullptr);
    ::unsetenv("ZEV_PROGRAM_DIR");
    InitAppDirectory();
    zevtest::IsolatedTest::TearDown();
  }
  // The Alert Status Monitor's lines so far.
  std::vector<std::string> alertLines() {
    // A monitor that is null or not a line list gives an empty vector.
    auto* list = dynamic_cast<app::StatusLineList*>(monitors.alertMonitor());
    return list ? list->lines() : std::vector<std::string>{};
  }
  // The Event Status Monitor's lines (where quiet message boxes go).
  std::vector<std::string> eventLines() {
    auto* list = dynamic_cast<app::StatusLineList*>(monitors.eventMonitor());
    return list ? list->lines() : std::vector<std::string>{};
  }
  std::string alertFile() const { return programDir + "/ZEV32.LRT"; }

  std::string programDir;
  app::StatusMonitors monitors;
};

}  // namespace alerttest
