// Secrets at rest: round trips with the user's own key, and keys or texts that
// cannot be trusted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/crypto/secret.h"
#include "support/test_env.h"

namespace {

namespace secret = platform::secret;

// The base SetUp runs before tmp is used, and the variable is cleared before the base TearDown, so
// the key path is in force only while the fixture is up. No test here touches a key outside tmp.
class Secrets : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    ::setenv("ZEV_SECRET_KEY_FILE", tmp.file("keys/user.key").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZEV_SECRET_KEY_FILE");
    zevtest::IsolatedTest::TearDown();
  }
  // A failure is recorded but does not stop the test, which goes on with whatever text was left.
  static std::string protect(std::string_view clear) {
    std::string text, error;
    EXPECT_TRUE(secret::protect(clear, &text, &error)) << error;
    return text;
  }
};

TEST_F(Secrets, RoundTripWithAKeyOnlyTheUserCanRead) {
  // The explicit length 8 keeps the zero byte and what follows it; built from the literal alone
  // the string would end at "bin".
  const std::string values[] = {"", "p", "Tr0ub4dor&3", std::string("bin\0ary\xff", 8), std::string(5000, 'x')};
  std::set<std::string> texts;
  for (const std::string& v : values) {
    const std::string text = protect(v);
    EXPECT_TRUE(secret::isProtected(text));
    EXPECT_EQ(text.find_first_not_of("ZS1:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    // The empty string is found in any text, and a single "p" can turn up in base64 by chance, so
    // only longer values are looked for.
    if (v.size() > 3) {
      EXPECT_EQ(text.find(v), std::string::npos);
    }
    std::string back, error;
    EXPECT_TRUE(secret::unprotect(text, &back, &error)) << error;
    EXPECT_EQ(back, v);
    texts.insert(text);
  }
  // The same secret twice gives two texts.
  EXPECT_NE(protect("same"), protect("same"));
  EXPECT_EQ(secret::keyFile(), tmp.file("keys/user.key"));
  struct stat st;
  ASSERT_EQ(::stat(secret::keyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_F(Secrets, RefusesWhatItCannotTrust) {
  const std::string text = protect("hunter2");
  std::string tampered = text;
  // Index 10 lies behind the four characters of "ZS1:", and A and B are both base64 letters, so
  // the text still decodes and only its content is wrong.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  struct Case {
    std::string text;
    const char* what;
  };
  const Case cases[] = {
      {"hunter2", "not in the protected form"},
      {"ZS1:", "damaged"},
      {"ZS1:!!!not base64!!!", "damaged"},
      {tampered, "changed or made with another key"},
      {text.substr(0, text.size() - 8), "changed or made with another key"},
  };
  for (const Case& c : cases) {
    // A value that is already there shows whether a refused text writes to the output.
    std::string clear = "untouched", error;
    EXPECT_FALSE(secret::unprotect(c.text, &clear, &error)) << c.text;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
    EXPECT_EQ(clear, "untouched");
  }

  // A new key cannot read what the old one protected.
  std::filesystem::remove(secret::keyFile());
  std::string clear, error;
  EXPECT_FALSE(secret::unprotect(text, &clear, &error));
  EXPECT_NE(error.find("another key"), std::string::npos) << error;
}

TEST_F(Secrets, AKeyFileOthersCanReadIsNotUsed) {
  protect("make the key");
  const std::string key = secret::keyFile();
  struct Case {
    std::function<void()> spoil;
    const char* what;
  };
  // 0640 lets the group read and 0602 lets others write without reading; either one is enough for
  // a refusal.
  const Case cases[] = {
      {[&] { ::chmod(key.c_str(), 0640); }, "open to other users"},
      {[&] { ::chmod(key.c_str(), 0602); }, "open to other users"},
      {[&] {
         std::filesystem::remove(key);
         // The temporary stream closes at the end of this statement, so 5 bytes are on disk. The
         // mode is then set to 0600, which leaves the length as the only fault.
         std::ofstream(key) << "short";
         ::chmod(key.c_str(), 0600);
       },
       "damaged"},
      {[&] {
         std::filesystem::remove(key);
         std::filesystem::create_directories(key);
       },
       "not a plain file"},
  };
  for (const Case& c : cases) {
    // remove_all also clears a directory left in the key's place. The protect call that follows
    // makes a good key, so each case fails only through its own spoil.
    std::filesystem::remove_all(key);
    protect("fresh key");
    c.spoil();
    std::string text, error;
    EXPECT_FALSE(secret::protect("x", &text, &error));
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
  }
}

}  // namespace
