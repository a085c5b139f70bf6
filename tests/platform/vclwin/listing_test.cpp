// Folder listings through the drive table: the directory picker's
// VListBox::dir with no pattern, a mapped drive's folder, an unmapped one,
// and the drives that the file dialog's combo gets from CB_DIR.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/message.h"
#include "support/test_env.h"

namespace {

std::vector<std::string> lines(HWND h, UINT countMsg, UINT textMsg) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(h, countMsg, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[512] = {};
    SendMessage(h, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.emplace_back(buf);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class Listing : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    ::unsetenv("ZEV_DRIVE_X");
    ::unsetenv("ZEV_DRIVE_Q");
    tmp.write("here/sub/file.txt", "x");
    tmp.write("here/top.cht", "x");
    tmp.write("xdrive/inside/a.sec", "x");
    tmp.write("other/b.sec", "x");
    ini = platform::dirs::windowsDirectory() + "/drives.ini";
    std::ofstream(ini) << "[Drives]\nX=" << tmp.file("other") << "\n";
    char cwd[4096] = {};
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    saved = cwd;
    ASSERT_EQ(::chdir(tmp.file("here").c_str()), 0);
  }
  void TearDown() override {
    ::unsetenv("ZEV_DRIVE_X");
    (void)::chdir(saved.c_str());
    std::remove(ini.c_str());
    IsolatedTest::TearDown();
  }
  std::string ini, saved;
};

TEST_F(Listing, PickerListsFoldersAndMappedDrivesFromFileThenEnvironment) {
  VView host(VFrame::pixels(0, 0, 300, 300), nullptr);
  VListBox list(VFrame::pixels(0, 0, 200, 200), &host);
  // The environment overrides the file's X.
  ::setenv("ZEV_DRIVE_X", tmp.file("xdrive").c_str(), 1);
  struct Case {
    const char* pattern;
    UINT types;
    std::vector<std::string> shown;  // sorted
  } cases[] = {
      {nullptr, 6, {"[-c-]", "[-x-]", "[..]", "[sub]"}},
      {nullptr, VListBox::ListFiles, {"top.cht"}},
      {nullptr, 0, {}},
      {"x:\\*.*", DDL_DIRECTORY | DDL_EXCLUSIVE, {"[..]", "[inside]"}},
      {"q:\\*.*", DDL_DIRECTORY, {}},  // not mapped: nothing in it
  };
  for (const Case& c : cases) {
    list.clearList();
    const int last = list.dir(c.pattern, c.types);
    EXPECT_EQ(lines(list.hwnd(), LB_GETCOUNT, LB_GETTEXT), c.shown) << (c.pattern ? c.pattern : "null") << c.types;
    EXPECT_EQ(last >= 0, !c.shown.empty()) << (c.pattern ? c.pattern : "null") << c.types;
  }
  // Without the environment the file's X holds: its folder is listed.
  ::unsetenv("ZEV_DRIVE_X");
  list.clearList();
  list.dir("X:\\*.sec", DDL_READWRITE);
  EXPECT_EQ(lines(list.hwnd(), LB_GETCOUNT, LB_GETTEXT), std::vector<std::string>{"b.sec"});

  // The file dialog fills its drive combo through CB_DIR with these flags.
  HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 200, host.hwnd(),
                              nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  SendMessage(combo, CB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>("*"));
  EXPECT_EQ(lines(combo, CB_GETCOUNT, CB_GETLBTEXT), (std::vector<std::string>{"[-c-]", "[-x-]"}));
  DestroyWindow(combo);
}

TEST(SetErrorMode, AnswersThePreviousModeOnly) {
  const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(before), SEM_NOOPENFILEERRORBOX);
}

}  // namespace
