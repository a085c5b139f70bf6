#pragma once
// The program directory of the running program (the executable's folder, or
// ZEV_PROGRAM_DIR): taken once at start-up, whole and in its own case. The
// paths of the program's files are built from it.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/vcl/vpathstring.h"

extern VPathString g_appDir;

// Start-up: takes the program directory into g_appDir.
void InitAppDirectory();

namespace app {
// A file of the program directory.
std::string programFile(std::string_view name);
// The application's name: the title string of the program's own resources
// ("Brevant" when empty), fixed when first asked for (start-up asks before
// it installs a language module). It names the section of KASTELON.INI
// that holds the program's keys.
std::string applicationTitle();
// Takes the name again from the current title string (start-up; tests).
void resetApplicationTitle();
constexpr const char* kMainSettingsFile = "KASTELON.INI";

// The current directory, put back when the scope ends.
class CurrentDirectory {
 public:
  CurrentDirectory() {
    std::error_code ec;
    saved_ = std::filesystem::current_path(ec);
  }
  ~CurrentDirectory() {
    if (saved_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};
}  // namespace app
