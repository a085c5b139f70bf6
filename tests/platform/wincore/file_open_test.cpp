// Opening a file for the user: only existing regular files, the path
// unchanged to the desktop (as a file URL) or to a configured viewer (as its
// one argument); openUrl stays for web addresses.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QUrl>
#include <string>
#include <vector>

#include "platform/win32/process.h"
#include "platform/wincore/file_open.h"
#include "platform/wincore/url.h"
#include "support/test_env.h"

namespace {

struct Opened {
  std::vector<std::string> urls;
  platform::ScopedFileOpener scope{[this](const std::string& u) {
    urls.push_back(u);
    return true;
  }};
};

TEST(OpenFile, TheDesktopGetsTheExactPathAsAFileUrl) {
  zevtest::TempDir tmp;
  Opened opened;
  const std::string odd = tmp.write("Q3 report \"final\" 100%.txt", "text");
  const std::string plain = tmp.write("scan.log", "text");
  std::string error;
  ASSERT_TRUE(platform::openFile(odd, &error)) << error;
  ASSERT_TRUE(platform::openFile(plain, &error)) << error;
  ASSERT_EQ(opened.urls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const QUrl url(QString::fromStdString(opened.urls[i]), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid()) << opened.urls[i];
    EXPECT_EQ(url.scheme().toStdString(), "file");
    EXPECT_EQ(url.toLocalFile().toStdString(), i == 0 ? odd : plain);
  }
  // The blank and the quote are escaped in the URL, never passed raw.
  EXPECT_EQ(opened.urls[0].find(' '), std::string::npos);
  EXPECT_EQ(opened.urls[0].find('"'), std::string::npos);
  // A file URL is still no web address.
  EXPECT_FALSE(platform::openUrl(opened.urls[0]));
}

TEST(OpenFile, WhatIsNoRegularFileIsRefusedWithTheReason) {
  zevtest::TempDir tmp;
  Opened opened;
  tmp.write("folder/inside.txt", "x");
  tmp.write("relative.txt", "x");
  // A socket file: there, but nothing to show.
  const std::string sock = tmp.file("s.sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {tmp.file("folder"), "a folder"},
      {tmp.file("missing.txt"), "no such file"},
      {"/dev/null", "not a regular file"},
      {sock, "not a regular file"},
      {"relative.txt", "not an absolute path"},
      {"", "no file named"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::openFile(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.path << ": " << error;
  }
  ::close(fd);
  EXPECT_TRUE(opened.urls.empty());
}

TEST(OpenFile, AConfiguredViewerGetsThePathAsItsOneArgument) {
  zevtest::TempDir tmp;
  Opened opened;
  const std::string file = tmp.write("my report; rm -rf 'x'.txt", "text");
  std::vector<platform::ProcessStart> starts;
  platform::ScopedProcessStarter starter([&](const platform::ProcessStart& s, std::string*) {
    starts.push_back(s);
    return true;
  });
  const std::string before = platform::setFileViewer("/usr/bin/viewer");
  EXPECT_TRUE(platform::openFile(file));
  EXPECT_FALSE(platform::openFile(tmp.file("missing.txt")));
  platform::setFileViewer(before);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "/usr/bin/viewer");
  EXPECT_EQ(starts[0].arguments, std::vector<std::string>{file});
  EXPECT_TRUE(opened.urls.empty());
}

}  // namespace
