// Language modules: resource-only files loaded as libraries and installed
// through the current resource handle.
#include <gtest/gtest.h>

#include "ids.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"
#include "support/test_env.h"

namespace {

using namespace platform::res;

// Loads language modules and shared libraries and checks which module answers for a string, menu
// or dialog. The fixture holds an English and a German module; tests make one current with
// setResourceHandle, and lookups try it first and then the program. The current handle is shared
// state outside the fixture, kept separately for each HandleOwner, so TearDown resets both before
// it frees the modules. The tests without the fixture load or find a library themselves and pass
// its handle directly.
class LanguageModules : public ::testing::Test {
 protected:
  void SetUp() override {
    english = LoadLibrary(ZEV_TEST_LANG_EN);
    german = LoadLibrary(ZEV_TEST_LANG_DE);
    ASSERT_TRUE(english) << platform::win32::lastLoadError();
    ASSERT_TRUE(german) << platform::win32::lastLoadError();
  }
  void TearDown() override {
    // Null brings back the program's own module. Without this the next test would start with a
    // current handle whose module is freed below.
    setResourceHandle(nullptr, HandleOwner::Framework);
    setResourceHandle(nullptr, HandleOwner::ClassLibrary);
    FreeLibrary(english);
    FreeLibrary(german);
  }
  // Looks through the owner's current handle. The marker keeps a string that isn't found apart
  // from one that is empty.
  static std::string text(UINT id, HandleOwner owner = HandleOwner::Framework) {
    std::string t;
    return loadString(id, &t, owner) ? t : "<missing>";
  }
  HINSTANCE english = nullptr;
  HINSTANCE german = nullptr;
};

TEST_F(LanguageModules, TheCurrentResourceHandleSwitchesTheString) {
  EXPECT_EQ(resourceHandle(), mainModule());
  EXPECT_EQ(text(IDS_HELLO), "Hello from the program");

  // The call returns the handle that was current before, here still the program's.
  EXPECT_EQ(setResourceHandle(english), mainModule());
  EXPECT_EQ(resourceHandle(), english);
  EXPECT_EQ(text(IDS_HELLO), "Hello");
  EXPECT_EQ(text(IDS_LANGUAGE), "English");

  EXPECT_EQ(setResourceHandle(german), english);
  EXPECT_EQ(text(IDS_HELLO), "Hallo");
  EXPECT_EQ(text(IDS_LANGUAGE), "Deutsch");

  // Ids the language module lacks come from the program.
  EXPECT_EQ(text(IDS_ONLY_PROGRAM), "Only the program has this");
  // Names the module that would answer, so a loader that takes an explicit handle can be given the
  // right one.
  EXPECT_EQ(findResourceHandle(RT_STRING, IDS_ONLY_PROGRAM), mainModule());
  EXPECT_EQ(findResourceHandle(RT_STRING, IDS_HELLO), german);
  EXPECT_EQ(text(4242), "<missing>");
  EXPECT_EQ(findResourceHandle(RT_STRING, 4242), nullptr);

  // Dialogs follow the handle too.
  auto dialog = loadDialogTemplate(findResourceHandle(RT_DIALOG, IDD_SETTINGS), IDD_SETTINGS);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->caption, "Einstellungen");

  setResourceHandle(nullptr);
  EXPECT_EQ(resourceHandle(), mainModule());
  EXPECT_EQ(text(IDS_HELLO), "Hello from the program");
}

TEST_F(LanguageModules, FrameworkAndClassLibraryHandlesAreSeparate) {
  // The selection probes each module through the class library's handle
  // alone, as the start-up does before it installs the choice in both.
  setResourceHandle(german, HandleOwner::ClassLibrary);
  EXPECT_EQ(text(IDS_LANGUAGE, HandleOwner::ClassLibrary), "Deutsch");
  // The program has no such string, so any text here would mean that the class library's handle
  // had leaked into the framework's lookup.
  EXPECT_EQ(text(IDS_LANGUAGE, HandleOwner::Framework), "<missing>");
  EXPECT_EQ(resourceHandle(HandleOwner::Framework), mainModule());
}

TEST_F(LanguageModules, ExplicitHandlesLookOnlyThere) {
  char buf[32] = "untouched";
  // Returns the length without the zero, 5 for "Hello".
  EXPECT_EQ(LoadString(english, IDS_HELLO, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "Hello");
  // With an explicit handle there is no second try in the program, which does have this string.
  EXPECT_EQ(LoadString(german, IDS_ONLY_PROGRAM, buf, sizeof buf), 0);
  // The failed load empties the buffer, so the "Hello" from the call before can't be taken for its
  // result.
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
  EXPECT_TRUE(hasResources(english));
  EXPECT_FALSE(loadMenuTemplate(english, IDM_MAIN));
}

TEST_F(LanguageModules, AFreedModuleIsNoLongerSearched) {
  // Two loads need two frees: the first free leaves the module usable, as the lookup below shows,
  // and the second ends it.
  HINSTANCE again = LoadLibrary(ZEV_TEST_LANG_EN);
  ASSERT_EQ(again, english);  // loaded twice: the same handle
  FreeLibrary(again);
  std::string t;
  EXPECT_TRUE(loadString(english, IDS_HELLO, &t));

  // Makes the module current just before its last free, so the current handle goes stale on
  // purpose.
  setResourceHandle(english);
  FreeLibrary(english);
  // Keeps TearDown from freeing the same module a second time.
  english = nullptr;
  EXPECT_FALSE(hasResources(resourceHandle()));
  EXPECT_FALSE(loadString(resourceHandle(), IDS_HELLO, &t));
  // The program's own string still answers through the stale handle.
  EXPECT_EQ(text(IDS_HELLO), "Hello from the program");
}

TEST(SharedLibraryResources, ALibraryAnswersUnderItsLoadLibraryHandle) {
  HINSTANCE lib = LoadLibrary(ZEV_TEST_SHARED);
  ASSERT_TRUE(lib) << platform::win32::lastLoadError();
  std::string t;
  EXPECT_TRUE(loadString(lib, IDS_HELLO, &t));
  EXPECT_EQ(t, "Hello from the shared library");
  auto menu = loadMenuTemplate(lib, IDM_MAIN);
  ASSERT_TRUE(menu);
  // Stops the test here if the menu is empty, since the next line reads its first item.
  ASSERT_EQ(menu->items.size(), 1u);
  EXPECT_EQ(menu->items[0].id, 40001u);
  // Its resources are its own: the program's are not found through it.
  EXPECT_FALSE(loadString(lib, IDS_ONLY_PROGRAM, &t));
  FreeLibrary(lib);
  // The handle's value is unchanged, but after the free it no longer finds anything.
  EXPECT_FALSE(loadString(lib, IDS_HELLO, &t));
}

// Never called in these tests: its address alone serves to find the library it lives in.
extern "C" const unsigned char* zev_resources_test_resources_linked();

TEST(SharedLibraryResources, ALibraryLinkedAtStartAnswersUnderItsAddressHandle) {
  HINSTANCE lib = moduleOfAddress(reinterpret_cast<const void*>(&zev_resources_test_resources_linked));
  ASSERT_TRUE(lib);
  EXPECT_NE(lib, mainModule());
  // Asking again gives the same handle, so it can be compared and kept.
  EXPECT_EQ(moduleOfAddress(reinterpret_cast<const void*>(&zev_resources_test_resources_linked)), lib);
  std::string t;
  EXPECT_TRUE(loadString(lib, IDS_HELLO, &t));
  EXPECT_EQ(t, "Hello from the linked library");
  // A null handle means the program, even though the linked library has a string of the same id.
  EXPECT_TRUE(loadString(nullptr, IDS_HELLO, &t));
  EXPECT_EQ(t, "Hello from the program");
}

TEST(LanguageModuleFiles, FilesThatAreNoModulesDoNotLoad) {
  zevtest::TempDir dir;
  std::string fake = dir.write("Z32FAKE.LNG", "this is not a library\n");
  // The file exists but isn't a library; the next one doesn't exist at all. Both give null.
  EXPECT_EQ(LoadLibrary(fake.c_str()), nullptr);
  EXPECT_EQ(LoadLibrary(dir.file("Z32NONE.LNG").c_str()), nullptr);
}

}  // namespace
