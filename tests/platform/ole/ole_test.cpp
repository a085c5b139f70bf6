// The OLE stand-in: class identifiers as text, the registry of control
// classes in the platform registry, and version blocks read from module
// files without loading them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/ole/ole.h"
#include "platform/ole/version.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/resource.h"
#include "support/test_env.h"

namespace {

// No two of its bytes are equal, so a wrong byte order in either direction changes the text.
constexpr CLSID kOne{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// Its small fields need leading zeros as text: the first group is 0000000A and the fourth is 0102.
constexpr CLSID kTwo{0x0000000A, 0x000B, 0x000C, {1, 2, 3, 4, 5, 6, 7, 8}};

platform::ole::ControlClass control(const CLSID& id, const char* progId) {
  platform::ole::ControlClass c;
  c.clsid = id;
  c.progId = progId;
  c.name = std::string("Control ") + progId;
  c.file = "Ticker.OCX";
  return c;
}

TEST(ClassIds, TextRoundTripsAndBadTextIsRefused) {
  EXPECT_EQ(StringFromCLSID(kOne), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  CLSID back;
  // Lower-case digits are read as well, though the text is written in upper case.
  ASSERT_EQ(CLSIDFromString("{12345678-9abc-def0-0123-456789abcdef}", &back), S_OK);
  EXPECT_EQ(back, kOne);
  // In turn: empty text, no braces, no closing brace, a digit that is not hexadecimal, a wrong
  // separator, and text after the closing brace.
  for (const char* bad : {"", "12345678-9ABC-DEF0-0123-456789ABCDEF", "{12345678-9ABC-DEF0-0123-456789ABCDEF",
                          "{12345678-9ABC-DEF0-0123-456789ABCDEG}", "{12345678+9ABC-DEF0-0123-456789ABCDEF}",
                          "{12345678-9ABC-DEF0-0123-456789ABCDEF}x"}) {
    EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING) << bad;
  }
  EXPECT_EQ(CLSIDFromString(nullptr, &back), CO_E_CLASSSTRING);
  // The text is valid, so the result can be due only to the null output.
  EXPECT_EQ(CLSIDFromString("{12345678-9ABC-DEF0-0123-456789ABCDEF}", nullptr), E_POINTER);
}

// The counts of classes in these tests hold only if each test starts with no class registered.
class ControlRegistry : public zevtest::IsolatedTest {};

TEST_F(ControlRegistry, RegisterFindAndUnregister) {
  ASSERT_EQ(platform::ole::registerControlClass(control(kOne, "ZEV.Ticker.1")), S_OK);
  ASSERT_EQ(platform::ole::registerControlClass(control(kTwo, "ZEV.News.1")), S_OK);

  platform::ole::ControlClass found;
  ASSERT_TRUE(platform::ole::findControlClass(kOne, &found));
  // Compares the whole record, so a field lost on the way through the registry would show.
  EXPECT_EQ(found, control(kOne, "ZEV.Ticker.1"));
  ASSERT_TRUE(platform::ole::findControlClass("zev.news.1", &found)) << "program identifiers ignore case";
  EXPECT_EQ(found.clsid, kTwo);
  CLSID id;
  EXPECT_EQ(CLSIDFromProgID("ZEV.Ticker.1", &id), S_OK);
  EXPECT_EQ(id, kOne);
  std::string progId;
  EXPECT_EQ(ProgIDFromCLSID(kTwo, &progId), S_OK);
  EXPECT_EQ(progId, "ZEV.News.1");
  EXPECT_EQ(platform::ole::controlClasses().size(), 2u);

  EXPECT_EQ(platform::ole::unregisterControlClass(kOne), S_OK);
  // A null output asks only whether the class is there.
  EXPECT_FALSE(platform::ole::findControlClass(kOne, nullptr));
  // The program identifier must go with its class, or it would lead to a class that no longer
  // exists.
  EXPECT_EQ(CLSIDFromProgID("ZEV.Ticker.1", &id), REGDB_E_CLASSNOTREG);
  // Removing what is not there is no error; S_FALSE tells the caller that nothing was done.
  EXPECT_EQ(platform::ole::unregisterControlClass(kOne), S_FALSE);
  EXPECT_EQ(platform::ole::controlClasses().size(), 1u);
}

TEST_F(ControlRegistry, EntriesPersistInTheRegistryFile) {
  auto c = control(kOne, "ZEV.Ticker.1");
  c.typeLib = StringFromCLSID(kTwo);
  ASSERT_EQ(platform::ole::registerControlClass(c), S_OK);
  // The file is read straight after the registration with no flush in between, so the entry must
  // already have been written.
  std::ifstream in(platform::dirs::registryFile());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\CLSID\\{12345678-9ABC-DEF0-0123-456789ABCDEF}\\InprocServer32]"),
            std::string::npos)
      << text;
  // The key for the way back, from program identifier to class, which CLSIDFromProgID needs.
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\ZEV.Ticker.1\\CLSID]"), std::string::npos);
  platform::ole::ControlClass found;
  ASSERT_TRUE(platform::ole::findControlClass(kOne, &found));
  EXPECT_EQ(found.typeLib, c.typeLib);
}

TEST_F(ControlRegistry, ReRegisteringReplacesTheOldProgramIdentifier) {
  ASSERT_EQ(platform::ole::registerControlClass(control(kOne, "ZEV.Ticker.1")), S_OK);
  // The same class under a new identifier: the old one has to be removed, or both would resolve to
  // the class.
  ASSERT_EQ(platform::ole::registerControlClass(control(kOne, "ZEV.Ticker.2")), S_OK);
  CLSID id;
  EXPECT_EQ(CLSIDFromProgID("ZEV.Ticker.1", &id), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID("ZEV.Ticker.2", &id), S_OK);
  // A program identifier taken over by another class stays with it.
  ASSERT_EQ(platform::ole::registerControlClass(control(kTwo, "ZEV.Ticker.2")), S_OK);
  // The first class was registered under this identifier before the second took it. Unregistering
  // must therefore check which class the identifier names now before removing it.
  EXPECT_EQ(platform::ole::unregisterControlClass(kOne), S_OK);
  EXPECT_EQ(CLSIDFromProgID("ZEV.Ticker.2", &id), S_OK);
  EXPECT_EQ(id, kTwo);
}

TEST_F(ControlRegistry, TheUnversionedIdentifierNamesTheCurrentVersionAndGoesWithIt) {
  auto c = control(kOne, "ZEV.Ticker.1");
  c.versionIndependentProgId = "ZEV.Ticker";
  c.programmable = true;
  ASSERT_EQ(platform::ole::registerControlClass(c), S_OK);
  platform::ole::ControlClass found;
  ASSERT_TRUE(platform::ole::findControlClass(kOne, &found));
  EXPECT_EQ(found, c);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "ZEV.Ticker\\CurVer", 0, KEY_READ, &k), ERROR_SUCCESS);
  char buf[64] = {};
  // One byte is held back, so the buffer still ends in a zero even if the value fills the other
  // 63.
  DWORD type = 0, size = sizeof buf - 1;
  ASSERT_EQ(RegQueryValueEx(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_STREQ(buf, "ZEV.Ticker.1");
  c.versionIndependentProgId = "ZEV.Ticker.1";
  EXPECT_EQ(platform::ole::registerControlClass(c), E_INVALIDARG) << "the unversioned one is another name";
  // The refused registration above left the earlier entry whole, so there is still a class to
  // remove.
  EXPECT_EQ(platform::ole::unregisterControlClass(kOne), S_OK);
  // The unversioned key must go completely, together with the CurVer key under it.
  EXPECT_NE(RegOpenKeyEx(HKEY_CLASSES_ROOT, "ZEV.Ticker", 0, KEY_READ, &k), ERROR_SUCCESS);

  // A page: its name, Programmable and InprocServer32 with its model.
  ASSERT_EQ(platform::ole::registerPageClass(kTwo, "Page", "Ticker.OCX", "Both"), S_OK);
  const std::string key = "CLSID\\" + StringFromCLSID(kTwo);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, (key + "\\Programmable").c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  // The query before overwrote size with the length of its value, so it has to be set back to the
  // room available.
  size = sizeof buf - 1;
  ASSERT_EQ(RegQueryValueEx(k, "ThreadingModel", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  RegCloseKey(k);
  // The buffer still held "ZEV.Ticker.1", so this also needs the value's ending zero: without it
  // the text would read "BothTicker.1".
  EXPECT_STREQ(buf, "Both");
  // A page has a class key but is not listed as a control.
  EXPECT_FALSE(platform::ole::findControlClass(kTwo, nullptr));
}

TEST_F(ControlRegistry, BadEntriesAreRefused) {
  auto c = control(kOne, "ZEV.Ticker.1");
  // In turn: empty, a digit first, a space, a backslash, which would split the registry key in
  // two, and 43 characters where a program identifier may have at most 39.
  for (const char* bad : {"", "1Ticker", "ZEV Ticker", "ZEV\\Ticker", "A.Very.Long.Program.Identifier.Beyond.Forty"}) {
    c.progId = bad;
    EXPECT_EQ(platform::ole::registerControlClass(c), E_INVALIDARG) << bad;
  }
  c = control(kOne, "ZEV.Ticker.1");
  c.file.clear();
  EXPECT_EQ(platform::ole::registerControlClass(c), E_INVALIDARG);
  c = control(kOne, "ZEV.Ticker.1");
  c.typeLib = "not a library id";
  EXPECT_EQ(platform::ole::registerControlClass(c), E_INVALIDARG);
  // Every refusal comes before anything is written, so no partial entry remains.
  EXPECT_TRUE(platform::ole::controlClasses().empty());
  // A class key without the control mark is no control.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, ("CLSID\\" + StringFromCLSID(kTwo)).c_str(), &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_FALSE(platform::ole::findControlClass(kTwo, nullptr));
}

// Points the modules' marker variable at the test's directory, so a module that gets loaded leaves
// a file there, and clears it again so that later tests are not affected.
class VersionInfo : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    ::setenv("ZEV_OLE_TEST_MARKS", tmp.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZEV_OLE_TEST_MARKS");
    zevtest::IsolatedTest::TearDown();
  }
  static std::string module(const char* name) { return platform::dirs::programDirectory() + "/" + name; }
  // The file is made by a static object of the module, so its presence means the module's code has
  // run.
  bool loaded(const char* name) const { return std::filesystem::exists(tmp.file(std::string(name) + ".loaded")); }
  // Returns an empty vector both when the file has no block and when reading it fails, so callers
  // test for emptiness before they query.
  static std::vector<unsigned char> block(const std::string& file) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
    std::vector<unsigned char> b(size);
    if (size && !GetFileVersionInfo(file.c_str(), handle, size, b.data())) b.clear();
    return b;
  }
};

TEST_F(VersionInfo, ValuesOfAModulesBlock) {
  const std::vector<unsigned char> b = block(module("OleTestCtl.OCX"));
  ASSERT_FALSE(b.empty());
  LPVOID value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValue(b.data(), "\\VarFileInfo\\Translation", &value, &length));
  // Four bytes are one pair of language and code page.
  ASSERT_EQ(length, 4u);
  uint32_t pair = 0;
  // Copied out because the value need not be aligned for a 32-bit read.
  std::memcpy(&pair, value, 4);
  EXPECT_EQ(pair, 0x04B00409u) << "language in the low word";
  // The pair is written with a small b here and a capital B below; both must find the same table.
  ASSERT_TRUE(VerQueryValue(b.data(), "\\StringFileInfo\\040904b0\\FileDescription", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), "ZEV Test Control");
  // The length counts the ending zero: 16 characters and one more.
  EXPECT_EQ(length, 17u);
  ASSERT_TRUE(VerQueryValue(b.data(), "\\StringFileInfo\\040904B0\\OLESelfRegister", &value, &length));
  EXPECT_EQ(length, 1u) << "an empty value is there all the same";
  // The block has no table for this pair, so the lookup fails instead of falling back on another
  // language.
  EXPECT_FALSE(VerQueryValue(b.data(), "\\StringFileInfo\\040704E4\\OLESelfRegister", &value, &length));
  EXPECT_FALSE(loaded("OleTestCtl"));
  // The other half of the proof: besides leaving no marker, the module is not known under a
  // handle.
  EXPECT_EQ(GetModuleHandle("OleTestCtl.OCX"), nullptr);

  // Several pairs.
  const std::vector<unsigned char> g = block(module("OleTestGerman.OCX"));
  ASSERT_TRUE(VerQueryValue(g.data(), "\\VarFileInfo\\Translation", &value, &length));
  // Two pairs of four bytes, so the language of the second starts at byte 4.
  ASSERT_EQ(length, 8u);
  const auto* w = static_cast<const unsigned char*>(value);
  // Put together byte by byte, low byte first: 07 and 04 give 0x0407.
  EXPECT_EQ(w[0] | (w[1] << 8), 0x0407);
  EXPECT_EQ(w[2] | (w[3] << 8), 0x04E4);
  EXPECT_EQ(w[4] | (w[5] << 8), 0x0409);
}

TEST_F(VersionInfo, FilesWithoutABlock) {
  // Starts at a value other than zero, so that the check below proves the call cleared it.
  DWORD handle = 7;
  EXPECT_EQ(GetFileVersionInfoSize(module("OleTestPlain.OCX").c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), platform::res::kErrorResourceTypeNotFound);
  EXPECT_EQ(handle, 0u);
  EXPECT_FALSE(loaded("OleTestPlain"));
  EXPECT_EQ(GetFileVersionInfoSize(module("NoSuchControl.OCX").c_str(), &handle), 0u);
  // A missing file must be told apart from a file that is there but has no block.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Bytes that look like the start of an image but are none.
  std::string junk(5000, 'x');
  junk.replace(100, 4, "ZRES");
  // The mark is followed by fields with huge values, so a reader that believed them would run far
  // past the 5000 bytes. The length 16 is given because the text contains zeros.
  junk.replace(2000, 16, std::string("ZRES\x01\x00\x00\x00\xff\xff\xff\x7f\xff\xff\xff\xff", 16));
  // Only six bytes follow this mark, fewer than the 12 after the mark above.
  junk.replace(4990, 4, "ZRES");
  const std::string path = tmp.write("junk.so", junk);
  EXPECT_EQ(GetFileVersionInfoSize(path.c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), platform::res::kErrorResourceTypeNotFound);
  // A block too small for the buffer, and a foreign block.
  std::vector<unsigned char> small(8);
  // The size passed is the real size of the buffer, so the call has to notice that the block does
  // not fit before it copies.
  EXPECT_FALSE(GetFileVersionInfo(module("OleTestCtl.OCX").c_str(), 0, 8, small.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  LPVOID value = nullptr;
  UINT length = 0;
  const char foreign[32] = "not a version block at all";
  // The call is given no length, so it has to turn the buffer away by its content.
  EXPECT_FALSE(VerQueryValue(foreign, "\\VarFileInfo\\Translation", &value, &length));
}

}  // namespace
