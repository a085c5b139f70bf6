// The client library's registry key and private profile helpers, built in from
// their sources.
#include <gtest/gtest.h>

#include "Client/PrivateProfile.h"
#include "Client/RegistryKey.h"
#include "support/test_env.h"

namespace {

// Takes the registry key and the private profile through a whole life: values that are missing,
// then written, read back and removed or saved. The registry test expects to start without a
// "Client" key and deletes it at the end. The profile test parses a text, changes it, writes it
// under the fixture's temporary folder and loads it into a second object, so parser and writer
// check each other.
class ClientUtilsTest : public zevtest::IsolatedTest {};

TEST_F(ClientUtilsTest, RegistryKeyReadsWritesAndDefaults) {
  CRegistryKey key(HKEY_CURRENT_USER, "Software\\Brevant");
  EXPECT_FALSE(key.CanOpen("Client"));
  EXPECT_EQ(key.GetLong("Client", "Missing", 7), 7);
  char buf[8];
  EXPECT_EQ(key.GetString("Client", "Missing", buf, sizeof buf, "dflt"), 4);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(key.SetLong("Client", "Level", -3), 0);
  EXPECT_EQ(key.SetString("Client", "Name", "a longer text"), 0);
  EXPECT_TRUE(key.CanOpen("Client"));
  EXPECT_EQ(key.GetLong("Client", "Level", 0), -3);
  EXPECT_EQ(key.GetLong("Client", "Name", 9), 9);  // a text is no number
  // The text has 13 characters and the buffer 8 bytes, so 7 characters and the zero fit; the
  // result counts the characters copied.
  EXPECT_EQ(key.GetString("Client", "Name", buf, sizeof buf, nullptr), 7);
  EXPECT_STREQ(buf, "a longe");
  std::string name;
  EXPECT_EQ(key.EnumValue("Client", 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Level");
  EXPECT_NE(key.EnumValue("Client", 5, &name), ERROR_SUCCESS);
  EXPECT_EQ(key.DeleteValue("Client", "Level"), 0);
  EXPECT_EQ(key.DeleteValue("Client", "Level"), -1);
  EXPECT_EQ(key.DeleteKey("Client"), 0);
  EXPECT_FALSE(key.CanOpen("Client"));
}

TEST_F(ClientUtilsTest, PrivateProfileParsesAndWrites) {
  CPrivateProfile p;
  p.Parse("a=1\n[S]\nb = 2 // a comment\nurl = http://host//x\nc=\n=d\nnoequals\n[T]\nk=1\n[T]\nj=2\n");
  EXPECT_EQ(p.GetValue(CPrivateProfile::kDefaultSection, "a", ""), "1");
  EXPECT_EQ(p.GetValue("S", "b", ""), "2");
  // Two slashes cut the value of b, where a blank precedes them, but stay part of a value inside
  // the address.
  EXPECT_EQ(p.GetValue("S", "url", ""), "http://host//x");
  // An empty value counts as a missing one, so the default comes back.
  EXPECT_EQ(p.GetValue("S", "c", "none"), "none");
  EXPECT_EQ(p.GetValue("T", "k", "gone"), "gone");  // a repeated header starts again
  EXPECT_EQ(p.GetValue("T", "j", ""), "2");
  EXPECT_EQ(p.GetValue("S", "missing", 7), 7);
  p.SetValue("S", "n", "12abc");
  // Reading a number takes the leading digits and drops the rest.
  EXPECT_EQ(p.GetValue("S", "n", 0), 12);
  EXPECT_EQ(p.SetValue("S", "", "x"), 0);
  std::string path = tmp.file("prof.ini");
  p.SetPath(path.c_str());
  ASSERT_TRUE(p.Write());
  CPrivateProfile q(path.c_str());
  EXPECT_EQ(q.GetValue("S", "url", ""), "http://host//x");
  EXPECT_EQ(q.GetValue(CPrivateProfile::kDefaultSection, "a", ""), "1");
  std::string key, value;
  auto pos = q.GetStartKeyPos("T");
  ASSERT_NE(pos, nullptr);
  // Moves pos on past the pair that it returns; null after it means that j was the last key.
  q.GetNextKeyPos("T", &pos, &key, &value);
  EXPECT_EQ(key + "=" + value, "j=2");
  EXPECT_EQ(pos, nullptr);
  // An empty default section: the file starts with an empty line.
  CPrivateProfile r;
  r.SetValue("X", "y", "z");
  EXPECT_EQ(r.Format(), "\r\n[X]\r\ny = z\r\n");
}

}  // namespace
