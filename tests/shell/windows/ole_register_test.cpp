// Registering control files: only a file that declares itself
// self-registering is loaded, its DllRegisterServer decides, and the file
// is freed again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/windows/ole_register.h"
#include "platform/base/dirs.h"
#include "platform/ole/ole.h"
#include "platform/win32/module.h"
#include "support/test_env.h"

namespace {

// Runs ControlFileRegistrar on test control files and tells from traces what happened to them. The
// fixture points an environment variable at the test's temporary directory, and loaded() looks
// there for a mark named after the control. Each test asks IsSelfRegistering, then Register, and
// compares the answers with the mark, the module handle or the control classes found afterwards.
class ControlFiles : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    // The base comes first because the next line needs its temporary directory.
    zevtest::IsolatedTest::SetUp();
    ::setenv("ZEV_OLE_TEST_MARKS", tmp.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZEV_OLE_TEST_MARKS");
    zevtest::IsolatedTest::TearDown();
  }
  static CString file(const char* name) { return CString((platform::dirs::programDirectory() + "/" + name).c_str()); }
  bool loaded(const char* name) const { return std::filesystem::exists(tmp.file(std::string(name) + ".loaded")); }
};

TEST_F(ControlFiles, ASelfRegisteringFileEntersItsControl) {
  ControlFileRegistrar r(file("OleTestCtl.OCX"));
  EXPECT_TRUE(r.IsSelfRegistering());
  EXPECT_FALSE(loaded("OleTestCtl")) << "the version block is read from the file";
  EXPECT_TRUE(r.Register());
  EXPECT_TRUE(loaded("OleTestCtl"));
  EXPECT_EQ(GetModuleHandle(r.path()), nullptr) << "freed again";
  platform::ole::ControlClass c;
  // The class is looked up after the file was freed, so the registration has to outlast the loaded
  // module.
  ASSERT_TRUE(platform::ole::findControlClass("ZevTest.Control.1", &c));
  EXPECT_EQ(c.name, "ZEV Test Control");
}

TEST_F(ControlFiles, AFailingRegistrationIsFalseAndUnloaded) {
  ControlFileRegistrar r(file("OleTestFail.OCX"));
  EXPECT_TRUE(r.IsSelfRegistering());
  EXPECT_FALSE(r.Register());
  // The mark shows that the false answer came after loading, not from a file that could not be
  // opened.
  EXPECT_TRUE(loaded("OleTestFail"));
  EXPECT_EQ(GetModuleHandle(r.path()), nullptr);
}

TEST_F(ControlFiles, FilesThatDoNotDeclareItAreNeverLoaded) {
  // No version block; a mark only under a translation other than the first
  // listed (0407 04E4); no such file.
  for (const char* name : {"OleTestPlain", "OleTestGerman", "NoSuchControl"}) {
    ControlFileRegistrar r(file((std::string(name) + ".OCX").c_str()));
    EXPECT_FALSE(r.IsSelfRegistering()) << name;
    EXPECT_FALSE(r.Register()) << name;
    EXPECT_FALSE(loaded(name)) << name;
  }
  EXPECT_TRUE(platform::ole::controlClasses().empty());
}

}  // namespace
