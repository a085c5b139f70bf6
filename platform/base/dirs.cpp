/*
 * Works out where the suite's files live by trying environment variables in a fixed order, with a
 * built-in path as the last resort. Nothing is cached, so a changed variable counts from the next
 * call, and the registry file follows the Windows directory unless it is named itself. The
 * functions that return a path create nothing; makeDirectories is the one that does.
 */
#include "platform/base/dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform::dirs {

static std::string env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to an empty string counts as not set.
  return v && *v ? std::string(v) : std::string();
}

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from n.
  return std::string(buf, static_cast<size_t>(n));
}

std::string programDirectory() {
  if (auto v = env("ZEV_PROGRAM_DIR"); !v.empty()) return v;
  auto exe = executablePath();
  auto slash = exe.rfind('/');
  // For "/zev" the slash is at 0, and one character is kept to give "/" rather than "".
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash ? slash : 1);
}

std::string windowsDirectory() {
  if (auto v = env("ZEV_WINDOWS_DIR"); !v.empty()) return v;
  if (auto v = env("XDG_CONFIG_HOME"); !v.empty()) return v + "/zev";
  if (auto v = env("HOME"); !v.empty()) return v + "/.config/zev";
  return "/tmp/zev";
}

std::string registryFile() {
  if (auto v = env("ZEV_REGISTRY_FILE"); !v.empty()) return v;
  return windowsDirectory() + "/registry.ini";
}

std::string sharedRuntimeBase() {
  const std::string name = "/zev-" + std::to_string(::geteuid());
  struct stat s;
  // A shared folder (sticky, open to all) such as the tmpfs of /dev/shm.
  if (::stat("/dev/shm", &s) == 0 && S_ISDIR(s.st_mode) && (s.st_mode & S_ISVTX) && (s.st_mode & 0777) == 0777 &&
      ::access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm" + name;
  return "/tmp" + name;
}

std::string userDataDirectory() {
  if (auto v = env("ZEV_DATA_DIR"); !v.empty()) return v;
  if (auto v = env("XDG_DATA_HOME"); !v.empty()) return v + "/zev";
  if (auto v = env("HOME"); !v.empty()) return v + "/.local/share/zev";
  return "/tmp/.local/share/zev";
}

bool makeDirectories(const std::string& p) {
  if (p.empty()) return false;
  struct stat st;
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = p.find_last_of('/');
  // The parent's result is ignored because the mkdir below fails by itself when the parent is not
  // there. EEXIST covers another process creating the folder after the stat.
  if (slash != std::string::npos && slash > 0) makeDirectories(p.substr(0, slash));
  return ::mkdir(p.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace platform::dirs
