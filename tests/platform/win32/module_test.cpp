// LoadLibrary and GetProcAddress: libraries by their DLL name from the program
// directory only.
#include "platform/win32/module.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/dirs.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

using AddFn = int (*)(int, int);
using CountFn = int (*)();

class Module : public zevtest::IsolatedTest {
 protected:
  void TearDown() override {
    ::unsetenv("ZEV_PROGRAM_DIR");
    if (!cwd_.empty()) fs::current_path(cwd_);
    IsolatedTest::TearDown();
  }
  // The test library under another name in a folder of its own.
  std::string copyOutside(const std::string& name) {
    fs::create_directories(tmp.file("outside"));
    std::string to = tmp.file("outside/" + name);
    fs::copy_file(platform::dirs::programDirectory() + "/libzevtestdll.so", to);
    return to;
  }
  void enter(const std::string& dir) {
    cwd_ = fs::current_path();
    fs::current_path(dir);
  }
  fs::path cwd_;
};

TEST_F(Module, BoundByItsDllName) {
  HMODULE a = LoadLibrary("ZevTestDll.DLL");
  ASSERT_NE(a, nullptr) << platform::win32::lastLoadError();
  HMODULE b = LoadLibrary("zevtestdll.dll");  // any case; the same library
  EXPECT_EQ(a, b);
  HMODULE c = LoadLibrary("ZEVTESTDLL");  // without an extension, as Windows adds ".dll"
  EXPECT_EQ(a, c);
  auto add = procAddress<AddFn>(a, "zevTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
  auto byOrdinal = reinterpret_cast<CountFn>(GetProcAddress(a, reinterpret_cast<LPCSTR>(uintptr_t{7})));
  ASSERT_NE(byOrdinal, nullptr);
  EXPECT_EQ(byOrdinal(), 7);
  EXPECT_EQ(GetModuleHandle("ZevTestDll.dll"), a);

  char path[MAX_PATH];
  DWORD n = GetModuleFileName(a, path, sizeof path);
  EXPECT_EQ(std::string(path, n), platform::dirs::programDirectory() + "/libzevtestdll.so");

  // Loaded three times: still there after two frees, gone after the third.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_NE(GetProcAddress(a, "zevTestAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(c));
  EXPECT_EQ(GetProcAddress(a, "zevTestAdd"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(a));
}

TEST_F(Module, AMissingEntryPointIsReported) {
  HMODULE m = LoadLibrary("ZevTestDll.DLL");
  ASSERT_NE(m, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "DisplayPreferencesDialog"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(platform::win32::lastLoadError().find("DisplayPreferencesDialog"), std::string::npos);
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(uintptr_t{8})), nullptr);
  FreeLibrary(m);
}

TEST_F(Module, FailuresToLoad) {
  tmp.write("prog/libJunk.so", "not a library");
  ::setenv("ZEV_PROGRAM_DIR", tmp.file("prog").c_str(), 1);
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {{"Missing.DLL", ERROR_MOD_NOT_FOUND}, {"Junk.dll", ERROR_BAD_EXE_FORMAT}, {"", ERROR_INVALID_PARAMETER}};
  for (auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST_F(Module, OnlyTheProgramDirectoryIsSearched) {
  std::string outside = copyOutside("libOutside.so");
  // Not from the current folder.
  enter(tmp.file("outside"));
  EXPECT_EQ(LoadLibrary("Outside.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Not through the executable's own library path either, once the program
  // directory is elsewhere.
  ::setenv("ZEV_PROGRAM_DIR", tmp.file("windows").c_str(), 1);
  EXPECT_EQ(LoadLibrary("ZevTestDll.DLL"), nullptr);
  // By an absolute name it loads, the desktop spelling included.
  HMODULE m = LoadLibrary((tmp.file("outside") + "\\OUTSIDE.DLL").c_str());
  ASSERT_NE(m, nullptr) << platform::win32::lastLoadError();
  EXPECT_NE(GetProcAddress(m, "zevTestAdd"), nullptr);
  FreeLibrary(m);
  // And by its bare name once it is in the program directory.
  ::setenv("ZEV_PROGRAM_DIR", tmp.file("outside").c_str(), 1);
  m = LoadLibrary("outside.dll");
  EXPECT_NE(m, nullptr);
  FreeLibrary(m);
}

TEST_F(Module, TheProgramsOwnFileName) {
  ::setenv("ZEV_PROGRAM_DIR", "/opt/zev", 1);
  std::string exe = fs::path(platform::dirs::executablePath()).filename().string();
  char buf[MAX_PATH];
  DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "/opt/zev/" + exe);
  // Cut to the buffer, with its zero, and said so.
  char small[6];
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(small, "/opt/");
}

}  // namespace
