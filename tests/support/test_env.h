#pragma once
// A temporary folder per test, with the suite's folders pointed into it so no
// test touches the user's files.
#include <gtest/gtest.h>

#include <string>

namespace zevtest {

// Creates a fresh folder under $TMPDIR and removes it with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file under the folder (creating sub-folders) and returns its path.
  std::string write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// Fixture: the Windows directory, the registry file and the runtime folder
// (named mappings, the window presence lists) live in a temporary folder for
// the test's duration.
class IsolatedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempDir tmp;
};

// Folder for artifacts that a person may look at (rendered PNG, PDF).
std::string artifactDir();

}  // namespace zevtest
