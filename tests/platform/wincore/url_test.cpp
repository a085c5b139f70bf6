// Opening addresses: only http and https with a host reach the desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "platform/wincore/url.h"
#include "support/test_env.h"

namespace {

TEST(OpenUrl, OnlyWebAddressesReachTheOpener) {
  std::vector<std::string> opened;
  // Stands in for the desktop while in scope and records each address it is given. The vector is
  // declared first, so it outlives the opener that refers to it.
  platform::ScopedUrlOpener scope([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  struct Case {
    const char* text;
    bool accepted;
  };
  // The scheme is matched without regard to case, a host must follow the slashes, and a blank or
  // line break is refused wherever it stands, even in front.
  const Case cases[] = {
      {"http://www.example.com/", true},
      {"https://example.com/path?q=1&r=2#top", true},
      {"HTTPS://Example.COM", true},
      {"http://[::1]:8080/status", true},
      {"file:///etc/passwd", false},
      {"mailto:support@example.com", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"C:\\Windows\\notepad.exe", false},
      {"/usr/bin/xterm", false},
      {"www.example.com", false},
      {"http://", false},
      {"http:///path", false},
      {"http://exa mple.com/", false},
      {"http://example.com/\n--flag", false},
      {" http://example.com/", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::isWebAddress(c.text), c.accepted) << c.text;
    EXPECT_EQ(platform::openUrl(c.text), c.accepted) << c.text;
  }
  std::vector<std::string> expected;
  for (const Case& c : cases)
    if (c.accepted) expected.push_back(c.text);
  EXPECT_EQ(opened, expected);
}

TEST(OpenUrl, TheOpenersAnswerIsTheResult) {
  // The address itself is acceptable, so the false can only come from the opener.
  platform::ScopedUrlOpener scope([](const std::string&) { return false; });
  EXPECT_FALSE(platform::openUrl("https://example.com/"));
}

}  // namespace

namespace {

TEST(OpenUrl, FileAddressesOnlyOfPagesInsideTheLocalPageFolder) {
  zevtest::TempDir tmp;
  const std::string page = tmp.write("help/GLOSSARY/7.html", "<p>seven</p>");
  const std::string outside = tmp.write("secret.html", "<p>no</p>");
  // The link lies inside the page folder but its target does not, so comparing path text alone
  // would let it through.
  std::filesystem::create_symlink(outside, tmp.file("help/link.html"));
  std::vector<std::string> opened;
  platform::ScopedUrlOpener scope([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  const std::string pageUrl = platform::fileAddress(page);
  EXPECT_FALSE(platform::openUrl(pageUrl)) << "no folder named yet";
  // The folder is a process-wide setting; the call returns the old value, which is put back below,
  // after which the same page is refused again.
  const std::string previous = platform::setLocalPageFolder(tmp.file("help"));
  // The refused ones climb out by "..", leave through the link, lie outside, name a missing page,
  // name a folder, or carry a query.
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {pageUrl, true},
      {platform::fileAddress(tmp.file("help/glossary/7.html")), true},  // names keep no case
      {platform::fileAddress(tmp.file("help/GLOSSARY/../../secret.html")), false},
      {platform::fileAddress(tmp.file("help/link.html")), false},
      {platform::fileAddress(outside), false},
      {platform::fileAddress(tmp.file("help/GLOSSARY/8.html")), false},
      {platform::fileAddress(tmp.file("help/GLOSSARY")), false},
      {pageUrl + "?x=1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptied for each case, so the size is 1 for an accepted address and 0 for a refused one.
    opened.clear();
    EXPECT_EQ(platform::openUrl(c.text), c.accepted);
    EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u);
  }
  platform::setLocalPageFolder(previous);
  EXPECT_FALSE(platform::openUrl(pageUrl));
}

}  // namespace
