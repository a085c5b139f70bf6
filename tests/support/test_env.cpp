/*
 * Gives a test its own folder and points the suite's environment variables into it. TempDir makes
 * the folder when constructed and deletes it when destroyed. IsolatedTest's SetUp sets the
 * variables to paths inside it and creates the two folders, and TearDown unsets them while the
 * folder still exists. The artifacts folder is separate and is left in place after the test.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/dirs.h"

namespace fs = std::filesystem;

namespace zevtest {

TempDir::TempDir() {
  std::string base = fs::temp_directory_path().string() + "/zevtest.XXXXXX";
  // mkdtemp replaces the X characters inside base itself, so base then holds the real path.
  if (!::mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void IsolatedTest::SetUp() {
  ::setenv("ZEV_WINDOWS_DIR", tmp.file("windows").c_str(), 1);
  ::setenv("ZEV_REGISTRY_FILE", tmp.file("windows/registry.ini").c_str(), 1);
  ::setenv("ZEV_RUNTIME_DIR", tmp.file("runtime").c_str(), 1);
  fs::create_directories(tmp.file("windows"));
  fs::create_directories(tmp.file("runtime"));
  fs::permissions(tmp.file("runtime"), fs::perms::owner_all, fs::perm_options::replace);
}

void IsolatedTest::TearDown() {
  ::unsetenv("ZEV_WINDOWS_DIR");
  ::unsetenv("ZEV_REGISTRY_FILE");
  ::unsetenv("ZEV_RUNTIME_DIR");
}

std::string artifactDir() {
  // The build's artifacts folder unless the environment names another.
  const char* v = std::getenv("ZEV_TEST_ARTIFACTS");
  // A variable that is set but empty counts as not set.
  std::string dir = v && *v ? v : ZEV_TEST_ARTIFACTS_DIR;
  fs::create_directories(dir);
  return dir;
}

}  // namespace zevtest
