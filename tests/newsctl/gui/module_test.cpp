// The news control module "ZEV News Control.OCX" as a host finds it:
// self-registration, its classes by id, and what it does not make.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "newsctl/module/newsctl_ids.h"
#include "platform/base/dirs.h"
#include "platform/ole/olectl.h"
#include "platform/ole/typelib.h"
#include "platform/win32/module.h"
#include "support/test_env.h"

namespace {

using namespace newsctl;

// Loads the built module, calls the entry points it exports and then looks at what they left in
// the registry. callEntry loads and unloads the module around one call, so the checks after it
// read stored entries and not state held by a loaded module. The tests that look a class up or
// create an object by its id register first, because the lookup goes through those entries. The
// failing registration and the refused class ids are checked by their exact result codes.
HRESULT callEntry(const char* module, const char* entry) {
  HMODULE m = LoadLibrary(module);
  if (!m) return E_FAIL;
  auto fn = procAddress<HRESULT (*)()>(m, entry);
  const HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(m);
  return hr;
}

// Takes the whole file as one string, so two states of the registry can be compared byte for byte
// and an id can be searched for anywhere in it.
std::string registryText() {
  std::ifstream in(platform::dirs::registryFile());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class NewsModule : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    AfxEnableControlContainer();
  }
  // A failed ASSERT leaves only this helper: the calling test records the failure and runs on.
  void registerModule() { ASSERT_EQ(callEntry(kModuleFile, "DllRegisterServer"), S_OK); }
};

TEST_F(NewsModule, RegistersItsClassesOnceAndUnregistersThem) {
  registerModule();
  const std::string once = registryText();
  // Registering again has to leave the file byte for byte the same, so a second call may neither
  // add entries nor reorder them.
  registerModule();
  EXPECT_EQ(registryText(), once);
  EXPECT_EQ(platform::ole::registeredTypeLibraryVersion(kTypeLib), "1.0");
  EXPECT_NE(once.find(StringFromCLSID(kNewsBodyIid)), std::string::npos) << "the interfaces are entered";

  platform::ole::ControlClass body;
  ASSERT_TRUE(platform::ole::findControlClass(kNewsBodyClass, &body));
  EXPECT_EQ(body.name, "Brevant News Body Control");
  EXPECT_EQ(body.progId, kNewsBodyProgId);
  EXPECT_EQ(body.toolboxBitmap, 2);
  EXPECT_TRUE(body.insertable);
  EXPECT_EQ(body.threadingModel, "Apartment");
  EXPECT_EQ(body.miscStatus, kControlMiscStatus);
  EXPECT_EQ(body.typeLib, StringFromCLSID(kTypeLib));
  // Four is the body control checked above plus the three in the table below; a new control in the
  // module changes this number.
  EXPECT_EQ(platform::ole::controlClasses().size(), 4u) << "every control of the module is registered";
  struct Registered {
    CLSID clsid;
    const char* name;
    const char* progId;
    int bitmap;
    bool insertable;
  } others[] = {
      {kNewsItemsClass, "Brevant News Items Control", kNewsItemsProgId, 1, true},
      {kNewsHeadlinesClass, "Brevant News Headlines Control", kNewsHeadlinesProgId, 202, true},
      {kConnectionManagerClass, "Brevant Connection Manager", kConnectionManagerProgId, 203, false},
  };
  for (const Registered& r : others) {
    platform::ole::ControlClass c;
    ASSERT_TRUE(platform::ole::findControlClass(r.clsid, &c)) << r.name;
    EXPECT_EQ(c.name, r.name);
    EXPECT_EQ(c.progId, r.progId);
    EXPECT_EQ(c.toolboxBitmap, r.bitmap) << r.name;
    EXPECT_EQ(c.insertable, r.insertable) << r.name;
  }

  // Property pages are registered with a file but without a program id, so they are looked up by
  // class id alone.
  for (const CLSID& page : {kNewsHeadlinesPage, kNewsItemsPage, kConnectionManagerPage}) {
    std::string file, progId;
    ASSERT_TRUE(platform::ole::classFile(page, &file)) << StringFromCLSID(page);
    EXPECT_NE(file.find("libZEV News Control.so"), std::string::npos) << file;
    EXPECT_EQ(ProgIDFromCLSID(page, &progId), REGDB_E_CLASSNOTREG) << "a page has no program id";
  }

  ASSERT_EQ(callEntry(kModuleFile, "DllUnregisterServer"), S_OK);
  EXPECT_EQ(platform::ole::registeredTypeLibraryVersion(kTypeLib), "");
  for (const CLSID& page : {kNewsHeadlinesPage, kNewsItemsPage, kConnectionManagerPage})
    EXPECT_FALSE(platform::ole::classFile(page, nullptr));
  EXPECT_TRUE(platform::ole::controlClasses().empty());
  EXPECT_EQ(registryText().find(StringFromCLSID(kNewsBodyIid)), std::string::npos);
}

TEST_F(NewsModule, WithoutItsTypeLibraryNoClassIsRegistered) {
  // HRESULT is signed and a failure code has its top bit set, so it is compared as unsigned with
  // the 0x80040200u literal.
  EXPECT_EQ(static_cast<uint32_t>(callEntry("ZEVNewsNoLib.OCX", "DllRegisterServer")), 0x80040200u);
  // The refused registration leaves neither a page nor a control behind.
  EXPECT_FALSE(platform::ole::classFile(kNewsHeadlinesPage, nullptr));
  EXPECT_TRUE(platform::ole::controlClasses().empty());
}

TEST_F(NewsModule, TheHeadlinesPageIsMadeByItsClassId) {
  registerModule();
  struct Case {
    CLSID clsid;
    bool hasSourceColumn;
  };
  for (const Case& c : {Case{kNewsHeadlinesPage, true}, Case{kNewsItemsPage, false}}) {
    HMODULE module = nullptr;
    COlePropertyPage* page = platform::ole::createObjectOfClassAs<COlePropertyPage>(c.clsid, &module);
    ASSERT_NE(page, nullptr) << StringFromCLSID(c.clsid);
    platform::res::DialogTemplate tpl;
    HINSTANCE from = nullptr;
    ASSERT_TRUE(page->LoadDialogTemplate(tpl, from));
    EXPECT_NE(tpl.control(kCtlBorderStyle), nullptr);
    EXPECT_EQ(tpl.control(kCtlSourceColumn) != nullptr, c.hasSourceColumn);
    if (c.hasSourceColumn) {
      EXPECT_EQ(tpl.control(kCtlSourceColumn)->text, "&News source column");
    }
    // The page's code, its destructor included, lies in the module, so the object goes before the
    // library is freed.
    delete page;
    FreeLibrary(module);
  }
}

TEST_F(NewsModule, NewsItemDataAndNewsDocHaveNoClassObject) {
  registerModule();
  HMODULE m = LoadLibrary(kModuleFile);
  ASSERT_NE(m, nullptr);
  auto getClass = procAddress<HRESULT (*)(REFCLSID, void**)>(m, "DllGetClassObject");
  ASSERT_NE(getClass, nullptr);
  // A non-null start value shows that the refused call itself clears the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClass(kNewsItemDataClass, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(getClass(kNewsDocClass, &out), CLASS_E_CLASSNOTAVAILABLE);
  // The same entry does hand out a page's class object, so the refusals above belong to those two
  // classes and not to the entry.
  EXPECT_EQ(getClass(kNewsHeadlinesPage, &out), S_OK);
  EXPECT_NE(out, nullptr);
  FreeLibrary(m);
  HMODULE none = nullptr;
  EXPECT_EQ(platform::ole::createObjectOfClass(kNewsDocClass, &none), nullptr);
}

}  // namespace
