// The user's data folder: its override, then the desktop's data home, then
// the home folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/base/dirs.h"

namespace {

TEST(DirsTest, TheUsersDataFolderFollowsItsOverridesInOrder) {
  struct Case {
    const char* data;  // nullptr: unset
    const char* xdg;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/d/zev", "/x", "/h", "/d/zev"},
      {nullptr, "/x", "/h", "/x/zev"},
      {"", "/x", "/h", "/x/zev"},
      {nullptr, nullptr, "/h", "/h/.local/share/zev"},
      {nullptr, "", "/h", "/h/.local/share/zev"},
  };
  for (const auto& c : cases) {
    for (auto [name, value] : {std::pair{"ZEV_DATA_DIR", c.data}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}}) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
    EXPECT_EQ(platform::dirs::userDataDirectory(), c.want) << (c.data ? c.data : "-") << " " << (c.xdg ? c.xdg : "-");
  }
}

}  // namespace
