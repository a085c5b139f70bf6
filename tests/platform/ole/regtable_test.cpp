// Registration from a module's tables: every key of the tables written,
// class keys replaced whole, the same registry after twice as after once,
// and everything but the CLSID root gone after unregistering.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/dirs.h"
#include "platform/ole/regtable.h"
#include "platform/win32/registry.h"
#include "tests/platform/ole/tape_fixture.h"

namespace {

using tapetest::callEntry;

// Reads the registry's file whole as text, so two calls can show that nothing in it changed, not
// even the order of what is written. A file that cannot be opened gives an empty text.
std::string registryText() {
  std::ifstream in(platform::dirs::registryFile());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The key's value (name null: its default); "<no key>" or "<no value>".
std::string valueOf(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  // The buffer starts as zeros and the query is offered one byte less than it holds, so the text
  // ends in a zero even when the stored value has none. A query that fails for any reason reads as
  // "<no value>".
  char buf[1024] = {};
  DWORD type = 0, size = sizeof buf - 1;
  const bool ok = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok ? std::string(buf) : "<no value>";
}

class RegistrationTables : public zevtest::IsolatedTest {};

// The steps build on one registry: register over another class's key, check, add a stray key,
// register twice more, unregister twice. Moving a step changes what the later checks prove.
TEST_F(RegistrationTables, WriteEveryKeyReplaceClassKeysWholeAndLeaveOnlyTheRootBehind) {
  // Another class's key under the root, which must stay.
  ASSERT_EQ(platform::ole::applyRegistrationTable({{platform::ole::RegEntry::Key, "CLSID\\{00000000-0000-0000-0000-000000000001}", "", "Other", true}}), S_OK);
  ASSERT_EQ(callEntry("OleTestTape.OCX", "DllRegisterServer"), S_OK);
  const std::string ctl = "CLSID\\{5A0C1E02-0010-4000-8000-000000000010}";
  const std::string page = "CLSID\\{5A0C1E02-0012-4000-8000-000000000012}";
  // Read back from the registry, not built here, because the toolbox bitmap and the page's server
  // must name the very same path, wherever the module lies.
  const std::string module = valueOf(ctl + "\\InprocServer32");
  EXPECT_NE(module.find("libOleTestTape.so"), std::string::npos) << module;
  EXPECT_EQ(module.front(), '/') << "the module's full path";
  // A null name asks for the key's default value. Of the two marks, "<no value>" demands that the
  // key exists without a default, and "<no key>" that it does not exist at all.
  struct Want {
    std::string path;
    const char* name;
    std::string value;
  };
  // The module's two classes, the control and its page. The page has no Control key, which is what
  // the last row holds it to. The bitmap's value is the module's path followed by ", 1".
  const Want wants[] = {
      {"OleTest.Tape.1", nullptr, "OLE Test Tape"},
      {"OleTest.Tape.1\\CLSID", nullptr, "{5A0C1E02-0010-4000-8000-000000000010}"},
      {"OleTest.Tape", nullptr, "OLE Test Tape"},
      {"OleTest.Tape\\CurVer", nullptr, "OleTest.Tape.1"},
      {ctl, nullptr, "OLE Test Tape"},
      {ctl + "\\ProgID", nullptr, "OleTest.Tape.1"},
      {ctl + "\\VersionIndependentProgID", nullptr, "OleTest.Tape"},
      {ctl + "\\Programmable", nullptr, "<no value>"},
      {ctl + "\\Control", nullptr, "<no value>"},
      {ctl + "\\Insertable", nullptr, "<no value>"},
      {ctl + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {ctl + "\\ToolboxBitmap32", nullptr, module + ", 1"},
      {ctl + "\\MiscStatus", nullptr, "0"},
      {ctl + "\\MiscStatus\\1", nullptr, "131473"},
      {ctl + "\\TypeLib", nullptr, "{5A0C1E02-0001-4000-8000-000000000001}"},
      {ctl + "\\Version", nullptr, "1.0"},
      {"OleTest.TapePage.1\\CLSID", nullptr, "{5A0C1E02-0012-4000-8000-000000000012}"},
      {"OleTest.TapePage\\CurVer", nullptr, "OleTest.TapePage.1"},
      {page, nullptr, "OLE Test Tape Page"},
      {page + "\\Programmable", nullptr, "<no value>"},
      {page + "\\InprocServer32", nullptr, module},
      {page + "\\InprocServer32", "ThreadingModel", "Both"},
      {page + "\\Control", nullptr, "<no key>"},
  };
  for (const Want& w : wants) EXPECT_EQ(valueOf(w.path, w.name), w.value) << w.path << " " << (w.name ? w.name : "@");
  platform::ole::ControlClass found;
  ASSERT_TRUE(platform::ole::findControlClass(tapetest::kTape, &found)) << "a control a host can create";
  // 0x20191 is 131473, the text under MiscStatus\1 above. A lookup that took the default of
  // MiscStatus itself would give 0.
  EXPECT_EQ(found.miscStatus, 0x20191u);

  // A stray key under the class goes with the next registration; twice is once.
  ASSERT_EQ(platform::ole::applyRegistrationTable({{platform::ole::RegEntry::Key, ctl + "\\Stray", "", "", false}}), S_OK);
  // Registering over what is there has to drop the stray key, though no line of the module's table
  // can name it. That is the difference between replacing a class key and merely writing over its
  // values.
  ASSERT_EQ(callEntry("OleTestTape.OCX", "DllRegisterServer"), S_OK);
  EXPECT_EQ(valueOf(ctl + "\\Stray"), "<no key>") << "replaced whole";
  // Taken after the registration that removed the stray key, so the next one has nothing left to
  // tidy and any difference in the text would be its own doing.
  const std::string once = registryText();
  ASSERT_EQ(callEntry("OleTestTape.OCX", "DllRegisterServer"), S_OK);
  EXPECT_EQ(registryText(), once);

  ASSERT_EQ(callEntry("OleTestTape.OCX", "DllUnregisterServer"), S_OK);
  // Asks for the default value only: with the key gone, the name in the row no longer matters.
  for (const Want& w : wants) EXPECT_EQ(valueOf(w.path), "<no key>") << w.path;
  EXPECT_NE(valueOf("CLSID"), "<no key>") << "the root stays";
  EXPECT_EQ(valueOf("CLSID\\{00000000-0000-0000-0000-000000000001}"), "Other");
  EXPECT_EQ(callEntry("OleTestTape.OCX", "DllUnregisterServer"), S_OK) << "what is gone already is no error";
}

// Only turns text into entries and applies none of them, so no registry has to be set up. Errors
// are compared word for word, the line number included.
TEST(RegistrationTableLines, BadLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    HRESULT hr;
    const char* error;
  };
  const Case cases[] = {
      {"# only a comment\n\nkeep CLSID\n", S_OK, ""},
      {"key A\\B \"%MODULE%, 1\"\r\n", S_OK, ""},
      {"value A\\B Name \"text with \\\"quotes\\\"\"", S_OK, ""},
      {"keep CLSID\nadd A\n", E_INVALIDARG, "line 2: not keep, replace, key or value"},
      {"key \\A \"x\"\n", E_INVALIDARG, "line 1: not a key path below HKEY_CLASSES_ROOT"},
      {"key A\\\\B\n", E_INVALIDARG, "line 1: not a key path below HKEY_CLASSES_ROOT"},
      {"key A \"open\n", E_INVALIDARG, "line 1: the text's quotes do not close"},
      {"value A Name\n", E_INVALIDARG, "line 1: a value needs a quoted text"},
      {"keep CLSID \"x\"\n", E_INVALIDARG, "line 1: a kept key has no value"},
      {"key A \"x\" more\n", E_INVALIDARG, "line 1: more after the entry"},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so an error from one row cannot pass for the next row's.
    std::vector<platform::ole::RegEntry> table;
    std::string error;
    EXPECT_EQ(platform::ole::parseRegistrationTable(c.text, "/lib/libX.so", &table, &error), c.hr) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::vector<platform::ole::RegEntry> table;
  // The error argument may be left out. The two lines give two entries in their order: %MODULE%
  // becomes the path passed in, and each backslash with a quote becomes a bare quote.
  ASSERT_EQ(platform::ole::parseRegistrationTable("key A\\B \"%MODULE%, 1\"\nvalue A\\B Name \"a \\\"b\\\"\"", "/lib/libX.so", &table), S_OK);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].value, "/lib/libX.so, 1");
  EXPECT_EQ(table[1].name, "Name");
  EXPECT_EQ(table[1].value, "a \"b\"");
}

}  // namespace
