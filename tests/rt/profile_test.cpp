// Profile files, registry strings and the symbol map.
#include <filesystem>

#include "platform/base/dirs.h"
#include "rt/privateprofile.h"
#include "rt/symbolmap.h"
#include "rt/zevrtapp.h"
#include "zevrt_fixture.h"

namespace {

using zevrt_test::setRegistryString;
using zevrt_test::ZevRTTest;

// Exercises CPrivateProfile, CRegistry and CSymbolMap on small files written to the test's
// temporary folder. The profile tests parse text, convert values, write them back and recall the
// last path through the registry. The symbol map tests load files through a folder and two
// provider names, then look symbols up in both directions. Some of them share the global
// appSymbolMap, which their fixture clears afterwards.
class Profiles : public ZevRTTest {};

std::string value(const CPrivateProfile& p, const char* section, const char* key) {
  CString v;
  p.GetValue(section, key, "<none>", v);
  return v.str();
}

// Keys before the first header belong to the default section. The // inside a web address stays
// part of the value, while the one after a blank starts a comment. Blanks inside the brackets
// belong to the section name.
TEST_F(Profiles, ParsesSectionsKeysAndComments) {
  std::string path = tmp.write("web.txt",
                               "\r\n"
                               "a=1\n"
                               "// a whole comment line\n"
                               "url = http://www.example.com/quote?s=IBM  // the quote page\n"
                               "[S]\r\n"
                               "b = 2 // two\r\n"
                               "k=\n"
                               "=orphan\n"
                               "no equals sign\n"
                               "dup=first\n"
                               "dup=second\n"
                               "[ Spaced Name ]\n"
                               "c=3\n"
                               "[T]\n"
                               "gone=yes\n"
                               "[T]\n"
                               "kept=yes\n");
  CPrivateProfile p(path.c_str());
  EXPECT_EQ(value(p, CPrivateProfile::kDefaultSection, "a"), "1");
  EXPECT_EQ(value(p, CPrivateProfile::kDefaultSection, "url"), "http://www.example.com/quote?s=IBM");
  EXPECT_EQ(value(p, "S", "b"), "2");
  // A key with nothing after the equals sign is dropped, so the caller's default applies.
  EXPECT_EQ(value(p, "S", "k"), "<none>");
  EXPECT_EQ(value(p, "S", ""), "<none>");
  EXPECT_EQ(value(p, "S", "dup"), "second");
  EXPECT_EQ(value(p, " Spaced Name ", "c"), "3");
  EXPECT_EQ(value(p, "T", "gone"), "<none>");  // a repeated header starts the section again
  EXPECT_EQ(value(p, "T", "kept"), "yes");
  CStringArray lines;
  // Only b and dup are left: k has no value, one line has no key, one has no equals sign, and the
  // repeated dup counts once.
  EXPECT_EQ(p.EnumSection("S", lines), 2);
  EXPECT_EQ(p.EnumSection("missing", lines), 0);
}

// Conversion reads the leading digits, so "12abc" gives 12.
TEST_F(Profiles, IntegerValues) {
  CPrivateProfile p;
  p.SetValue("S", "n", "12abc");
  p.SetValue("S", "neg", -40);
  p.SetValue("S", "word", "abc");
  EXPECT_EQ(p.GetValue("S", "n", 0), 12);
  EXPECT_EQ(p.GetValue("S", "neg", 0), -40);
  // The default covers a missing key, not a bad number: "abc" is present and reads as 0.
  EXPECT_EQ(p.GetValue("S", "word", 5), 0);
  EXPECT_EQ(p.GetValue("S", "missing", 7), 7);
  EXPECT_EQ(p.GetValue(nullptr, "n", 7), 7);
  // An empty key or value is refused, in line with what parsing drops.
  EXPECT_EQ(p.SetValue("S", "", "x"), 0);
  EXPECT_EQ(p.SetValue("S", "k", ""), 0);
}

TEST_F(Profiles, WritesAndReadsBack) {
  CPrivateProfile p;
  p.SetPath(tmp.file("out.ini").c_str());
  p.SetValue("First", "one", "1");
  p.SetValue("Second", "two", "http://host/path");
  ASSERT_EQ(p.Write(), 1);
  std::string text = tmp.read("out.ini");
  // rfind with position 0 can match only at the start, so this tests how the file begins.
  EXPECT_EQ(text.rfind("\r\n[", 0), 0u) << text;  // no default keys: an empty line first
  EXPECT_NE(text.find("one = 1\r\n"), std::string::npos);

  CPrivateProfile back(tmp.file("out.ini").c_str());
  EXPECT_EQ(value(back, "Second", "two"), "http://host/path");
  // GetNextKeyPos returns the pair at pos and moves pos on; after the last pair it is null, which
  // ends a loop.
  POSITION pos = back.GetStartKeyPos("First");
  CString k, v;
  ASSERT_NE(pos, nullptr);
  back.GetNextKeyPos("First", pos, k, v);
  EXPECT_EQ(k, "one");
  EXPECT_EQ(pos, nullptr);

  CPrivateProfile nowhere;
  nowhere.SetPath(tmp.file("no/such/folder/x.ini").c_str());
  nowhere.SetValue("S", "k", "v");
  EXPECT_EQ(nowhere.Write(), 0);  // reported, not pretended
}

TEST_F(Profiles, PathsAndFormatKeys) {
  CPrivateProfile p;
  // A bare file name is placed in the program folder, whereas a path with a drive is kept as
  // given.
  EXPECT_EQ(p.SetAsFullPath("inetres.txt"), 1);
  EXPECT_EQ(std::string(p.GetPath()), platform::dirs::programDirectory() + "/inetres.txt");
  EXPECT_EQ(p.SetAsFullPath("C:\\ZEV\\inetres.txt"), 1);
  EXPECT_EQ(std::string(p.GetPath()), "C:\\ZEV\\inetres.txt");

  tmp.write("fmt.txt", "[Servers]\nx=1\n");
  CPrivateProfile f;
  // The format key names a section the file must contain. The same file is accepted for "Servers"
  // and refused for "Other".
  f.SetFileFormatKey("Servers");
  EXPECT_EQ(f.Read(tmp.file("fmt.txt").c_str()), 1);
  f.SetFileFormatKey("Other");
  EXPECT_EQ(f.Read(tmp.file("fmt.txt").c_str()), 0);
  EXPECT_EQ(f.Read(tmp.file("missing.txt").c_str()), 0);
}

TEST_F(Profiles, RemembersTheLastPathWhenTheKeyExists) {
  {
    CPrivateProfile p(tmp.write("a.ini", "x=1\n").c_str());
    EXPECT_EQ(p.SaveLastPath(), 0);  // the key is never created
  }
  // Setting any value creates the registry key, which saving the path depends on.
  setRegistryString("Other", "1");  // now the key exists
  {
    CPrivateProfile p(tmp.file("a.ini").c_str());
  }
  // Built without a path, this profile picks up the one used in the block above.
  CPrivateProfile fresh;
  EXPECT_EQ(std::string(fresh.GetPath()), tmp.file("a.ini"));

  CString text;
  CRegistry reg("Software\\Brevant", HKEY_CURRENT_USER);
  EXPECT_EQ(reg.GetString("RealTime", "Other", "d", text), 1);
  EXPECT_EQ(text, "1");
  // The results 1 and 4 equal the lengths of "1" and "dflt", so a nonzero result does not prove
  // that the value was stored.
  EXPECT_EQ(reg.GetString("RealTime", "Absent", "dflt", text), 4);
  EXPECT_EQ(text, "dflt");
  EXPECT_EQ(reg.GetString("NoKey", "Other", nullptr, text), 0);
}

class SymbolMaps : public ZevRTTest {
 protected:
  // appSymbolMap is global, so its entries would otherwise reach the next test.
  void TearDown() override {
    appSymbolMap.Clear();
    ZevRTTest::TearDown();
  }
};

// Only the number before the dot decides the version: 1.7 and a plain 1 pass, 2.0 does not. Blanks
// around the provider names are ignored, but the comma is required.
TEST_F(SymbolMaps, AcceptsVersionOneAndTheRightProviders) {
  struct Case {
    const char* file;
    int result;
    const char* message;
  } cases[] = {
      {"1.0\nZev Server,Daily Data\nibm.n,ibm\n", 1, nullptr},
      {"1.7\nZev Server,Daily Data\n", 1, nullptr},
      {"1\n  Zev Server , Daily Data \n", 1, nullptr},
      {"2.0\nZev Server,Daily Data\n", 0, "Incompatible map file version"},
      {"x.0\nZev Server,Daily Data\n", 0, "Incompatible map file version"},
      {"", 0, "Incompatible map file version"},
      {"1.0\nZev Server Daily Data\n", 0, "Unknown provider in symbol mapper."},
      {"1.0\nOther,Daily Data\n", 0, "Unknown provider in symbol mapper."},
      {"1.0\n", 0, "Unknown provider in symbol mapper."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case must see only its own message box.
    boxes.clear();
    // The file name joins the first word of each provider name: "Zev Server" and "Daily Data" give
    // Zev_Daily.smd.
    tmp.write("maps/Zev_Daily.smd", c.file);
    CSymbolMap map;
    EXPECT_EQ(map.LoadMap(tmp.file("maps").c_str(), "Zev Server", "Daily Data"), c.result);
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.message);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  CSymbolMap map;
  EXPECT_EQ(map.LoadMap(tmp.file("nowhere").c_str(), "Zev Server", "Daily Data"), 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "Map file not found.");
  EXPECT_EQ(map.LoadMap("", "Zev Server", "Daily Data"), 0);
  EXPECT_EQ(map.LoadMap(tmp.file("maps").c_str(), "", "Daily Data"), 0);
}

TEST_F(SymbolMaps, EntriesMapBothWays) {
  tmp.write("Zev_Daily.smd",
            "1.0\nZev Server,Daily Data\n"
            "  ibm.n ,  ibm \n"
            "no comma here\n"
            ",lonely\n"
            "empty,\n"
            "MSFT.O,MSFT\n");
  ASSERT_EQ(appSymbolMap.LoadMap(tmp.path().c_str(), "Zev Server", "Daily Data"), 1);
  // Two of the five lines count; the others lack a comma, a left side or a right side.
  EXPECT_EQ(appSymbolMap.GetCount(), 2);
  int found = -1;
  // Both sides are trimmed and stored in capitals, and lookups ignore case. A symbol without an
  // entry comes back unchanged, with found set to 0.
  EXPECT_STREQ(appSymbolMap.RT2DL("ibm.n", &found), "IBM");
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(appSymbolMap.DL2RT("ibm", &found), "IBM.N");
  EXPECT_STREQ(appSymbolMap.RT2DL("aapl", &found), "aapl");  // unmapped: as given
  EXPECT_EQ(found, 0);

  // Kept entries plus those of a second file.
  tmp.write("more/Zev_Daily.smd", "1.0\nZev Server,Daily Data\nT.N,T\n");
  // The last argument 1 keeps the present entries, giving 2 + 1 = 3. Without it the load below
  // starts afresh and leaves only T.N.
  ASSERT_EQ(appSymbolMap.LoadMap(tmp.file("more").c_str(), "Zev Server", "Daily Data", 1), 1);
  EXPECT_EQ(appSymbolMap.GetCount(), 3);
  ASSERT_EQ(appSymbolMap.LoadMap(tmp.file("more").c_str(), "Zev Server", "Daily Data"), 1);
  EXPECT_EQ(appSymbolMap.GetCount(), 1);

  // Written and read back.
  appSymbolMap.SetAt("VOD.L", "VOD");
  // No path is given, so the map goes back to the file it was last loaded from, where the next
  // load finds VOD.
  ASSERT_EQ(appSymbolMap.WriteMap(), 1);
  CSymbolMap again;
  ASSERT_EQ(again.LoadMap(tmp.file("more").c_str(), "Zev Server", "Daily Data"), 1);
  EXPECT_STREQ(again.DL2RT("vod"), "VOD.L");
  EXPECT_STREQ(again.RT2DL("T.N"), "T");
}

TEST_F(SymbolMaps, TheHostFolderServesAnEmptyFolder) {
  tmp.write("host/Zev_Daily.smd", "1.0\nZev Server,Daily Data\nA.N,A\n");
  // The folder part of this program path is where an empty folder argument leads.
  zevrtSetAppName(tmp.file("host/ZEV32").c_str());
  EXPECT_EQ(appSymbolMap.LoadMap("", "Zev Server", "Daily Data"), 1);
  EXPECT_EQ(std::string(appSymbolMap.GetMapPath()), tmp.file("host/Zev_Daily.smd"));
  // The name is global too and must not affect later tests.
  zevrtSetAppName(nullptr);
}

}  // namespace
