// The language module: which one is installed, the setting, the user's choice,
// failing modules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "shell/app_strings.h"
#include "shell/language.h"
#include "shell/window_access.h"
#include "app_test_env.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/profile.h"
#include "platform/win32/resource.h"

namespace {

using apptest::AppTest;
using platform::ModalKind;
using platform::ModalRequest;
using platform::res::HandleOwner;

class LanguageModule : public AppTest {
 protected:
  std::string setting() const {
    char buf[64] = {};
    // The default text tells a missing key from an empty one.
    GetPrivateProfileString("ZEV", "Language", "<none>", buf, sizeof buf, "KASTELON.INI");
    return buf;
  }
  static std::string title() { return app::loadString(appTitleId); }
  static bool installed() {
    const HINSTANCE h = platform::res::resourceHandle(HandleOwner::Framework);
    return h != platform::res::mainModule() && h == platform::res::resourceHandle(HandleOwner::ClassLibrary);
  }
};

// Fails the test when a box or a list is shown.
INT_PTR noQuestions(const ModalRequest& r) {
  // ADD_FAILURE does not stop the test, so the caller still gets -1, the same answer as a
  // cancelled list.
  ADD_FAILURE() << "asked: " << r.caption << " / " << r.text;
  return -1;
}

TEST_F(LanguageModule, OneModuleIsInstalledWithoutAQuestionOrASetting) {
  install(ZEV_TEST_LANG_ENG, "Z32ENG.LNG");
  platform::ScopedModalResponder responder(noQuestions);
  EXPECT_TRUE(SelectLanguageModule());
  EXPECT_TRUE(installed());
  EXPECT_EQ(title(), "ZEV (English)");
  EXPECT_EQ(setting(), "<none>");
  ASSERT_EQ(app::languageTable().size(), 1u);
  EXPECT_EQ(app::languageTable()[0].name, "English");
  // Selection leaves the program directory as the working directory; the fixture goes back to the
  // old one at its end.
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  EXPECT_EQ(std::string(cwd), programDir);
  // Shut-down gives the program its own texts back.
  FreeLanguageModule();
  EXPECT_FALSE(installed());
  EXPECT_EQ(title(), "ZEV");
}

TEST_F(LanguageModule, TheSettingNamesTheLanguageInAnyCase) {
  install(ZEV_TEST_LANG_ENG, "Z32ENG.LNG");
  install(ZEV_TEST_LANG_DEU, "Z32DEU.LNG");
  // The setting is matched without regard to case and then rewritten in the module's own spelling,
  // so english becomes English.
  ASSERT_TRUE(WritePrivateProfileString("ZEV", "Language", "english", "KASTELON.INI"));
  platform::ScopedModalResponder responder(noQuestions);
  EXPECT_TRUE(SelectLanguageModule());
  EXPECT_EQ(title(), "ZEV (English)");
  EXPECT_EQ(setting(), "English");
}

TEST_F(LanguageModule, TheUserPicksWhenTheSettingNamesNone) {
  install(ZEV_TEST_LANG_ENG, "Z32ENG.LNG");
  // The lower-case file name must be found too, even on a file system that tells case apart.
  install(ZEV_TEST_LANG_DEU, "z32deu.lng");
  ASSERT_TRUE(WritePrivateProfileString("ZEV", "Language", "Klingon", "KASTELON.INI"));
  std::vector<std::string> offered;
  // The responder captures this by reference, so the same one serves both halves of the test. The
  // value is an index into the offered names: 1 is English.
  INT_PTR pick = 1;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, ModalKind::ListSelect);
    EXPECT_EQ(r.caption, "Select Language");
    offered = static_cast<const app::ListChoice*>(r.object)->items;
    return pick;
  });
  EXPECT_TRUE(SelectLanguageModule());
  EXPECT_EQ(offered, (std::vector<std::string>{"Deutsch", "English"}));
  EXPECT_EQ(title(), "ZEV (English)");
  EXPECT_EQ(setting(), "English");

  // Cancelling takes the first language offered.
  ASSERT_TRUE(WritePrivateProfileString("ZEV", "Language", "Klingon", "KASTELON.INI"));
  // The answer -1 falls back to index 0, and Deutsch is stored just as if it had been picked.
  pick = -1;
  EXPECT_TRUE(SelectLanguageModule());
  EXPECT_EQ(title(), "ZEV (Deutsch)");
  EXPECT_EQ(setting(), "Deutsch");
}

TEST_F(LanguageModule, ModulesThatFailAreNotOffered) {
  // The first file cannot be loaded and the second is a built module that yields no language name.
  std::ofstream(programDir + "/Z32AAA.LNG") << "not a library";
  install(ZEV_TEST_LANG_NONE, "Z32BBB.LNG");
  install(ZEV_TEST_LANG_ENG, "Z32ENG.LNG");
  std::vector<std::string> offered;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    offered = static_cast<const app::ListChoice*>(r.object)->items;
    return 0;
  });
  // With only one usable module among three files the list is still shown and the choice stored,
  // unlike the case of a lone file.
  EXPECT_TRUE(SelectLanguageModule());
  EXPECT_EQ(offered, (std::vector<std::string>{"English"}));
  // Failed files keep their places in the table with an empty name, so its indexes differ from
  // those of the list: English is 2 here and 0 there.
  ASSERT_EQ(app::languageTable().size(), 3u);
  EXPECT_TRUE(app::languageTable()[0].name.empty());
  EXPECT_TRUE(app::languageTable()[1].name.empty());
  EXPECT_EQ(app::languageTable()[2].fileName, "Z32ENG.LNG");
  EXPECT_EQ(title(), "ZEV (English)");
  EXPECT_EQ(setting(), "English");
}

TEST_F(LanguageModule, LongLanguageNamesAreKeptWhole) {
  install(ZEV_TEST_LANG_LONG, "Z32ENU.LNG");
  install(ZEV_TEST_LANG_DEU, "Z32DEU.LNG");
  // The name has 24 characters. If it were shortened in the table it would not match the setting,
  // and the list would open and fail the test.
  ASSERT_TRUE(WritePrivateProfileString("ZEV", "Language", "English (United Kingdom)", "KASTELON.INI"));
  platform::ScopedModalResponder responder(noQuestions);
  EXPECT_TRUE(SelectLanguageModule());
  // Z32DEU.LNG comes first although it was copied last, so the table does not follow the order of
  // copying.
  EXPECT_EQ(app::languageTable()[1].name, "English (United Kingdom)");
  EXPECT_EQ(setting(), "English (United Kingdom)");
}

TEST_F(LanguageModule, WithoutModulesTheProgramKeepsItsOwnTexts) {
  std::vector<ModalRequest> boxes;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    boxes.push_back(r);
    return IDOK;
  });
  // An empty directory and one that holds only an unloadable file end alike: the call returns
  // false and shows one box.
  EXPECT_FALSE(SelectLanguageModule());
  std::ofstream(programDir + "/Z32XXX.LNG") << "not a library";
  EXPECT_FALSE(SelectLanguageModule());
  ASSERT_EQ(boxes.size(), 2u);
  for (const ModalRequest& r : boxes) {
    EXPECT_EQ(r.kind, ModalKind::MessageBox);
    EXPECT_EQ(r.caption, "ZEV");
    EXPECT_EQ(r.text, "Unable to select language.\r\n\r\nFailure loading language table.");
    EXPECT_EQ(r.style, MB_OK | MB_ICONHAND | MB_TASKMODAL);
  }
  EXPECT_FALSE(installed());
  EXPECT_EQ(setting(), "<none>");
}

TEST(ProgramNames, FilesAndVersion) {
  EXPECT_STREQ(LanguageFilePattern(), "Z32*.LNG");
  EXPECT_STREQ(PrintConfigFileName(), "ZPRINT32.CFG");
  EXPECT_STREQ(ConfigFileName(), "Z32.CFG");
  CString version;
  GetVersionText(version);
  EXPECT_STREQ(version, "7.0.09");
}

}  // namespace
