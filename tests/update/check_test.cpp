// The update check: versions, the signed list, the verified installer, the
// wait and the start, against zevhttpd on loopback.
#include "update/check.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <cstdlib>
#include <filesystem>

#include "platform/win32/profile.h"
#include "support/httpd/httpd_process.h"
#include "support/test_env.h"
#include "update/transfer.h"
#include "update/trust.h"

namespace {

namespace fs = std::filesystem;

// Records what the check tells the user and answers from prepared queues. The defaults let a check
// run through to the start: yes to each question, no program open, 2^40 bytes free and an
// installer start that succeeds. A test sets just the part it wants to go differently.
struct FakeHost : update::Host {
  std::vector<std::string> statuses, captions, questions, reports;
  std::vector<int> percents;
  std::deque<bool> answers;           // for ask; empty: yes
  std::deque<update::Programs> open;  // for openPrograms; empty: none
  std::vector<std::string> started;
  int64_t space = int64_t(1) << 40;
  std::function<void(int)> onProgress;
  void status(const std::string& t) override { statuses.push_back(t); }
  void progress(int p) override {
    // Recorded before the callback runs, so the list also holds the value at which a test aborts.
    percents.push_back(p);
    if (onProgress) onProgress(p);
  }
  void caption(const std::string& t) override { captions.push_back(t); }
  bool ask(const std::string& t, const std::string&, unsigned) override {
    questions.push_back(t);
    // Each question uses up one answer, in the order asked. Once the queue is empty the answer is
    // yes, so a wait for closed programs ends when open runs out too.
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void report(const std::string& t, const std::string&, unsigned) override { reports.push_back(t); }
  int64_t freeSpace(const std::string&) override { return space; }
  update::Programs openPrograms(bool) override {
    if (open.empty()) return {};
    const update::Programs p = open.front();
    open.pop_front();
    return p;
  }
  // Nothing is run. The path is kept so that a test can read the downloaded file afterwards.
  bool startInstaller(const std::string& path, std::string*) override {
    started.push_back(path);
    return true;
  }
  // A fixed day, which the check writes to the settings as 12/17/26.
  void today(int* y, int* m, int* d) override { *y = 2026, *m = 12, *d = 17; }
};

std::string sha(const std::string& data) {
  update::Sha256 s;
  s.add(data.data(), data.size());
  return s.hex();
}

// Each test gets its own folders and key pair. The public key lies in the program folder, where
// the check looks for it, and the secret one stays here for publish to sign with. Settings go to
// KASTELON.INI in the test's windows folder, so nothing carries over from one test to the next.
class UpdateCheckTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    fs::create_directories(tmp.file("windows"));
    fs::create_directories(tmp.file("program"));
    fs::create_directories(tmp.file("down"));
    update::makeKeyPair(&pub_, &sec_);
    tmp.write("program/fetchwell.pub", pub_ + "\n");
    args_.application = "ZEV";
    args_.folder = tmp.file("down");
    settings_.programFolder = tmp.file("program");
  }
  // A list in www/<dir>/, signed unless told, with an installer beside it.
  void publish(const std::string& dir, const std::string& body, bool signIt = true) {
    tmp.write("www/" + dir + "/updatez7.ini", body);
    if (signIt) tmp.write("www/" + dir + "/updatez7.ini.sig", update::sign(body, sec_) + "\n");
  }
  // Size -2 and an empty sum stand for the true values of the installer. Any other size goes into
  // the list as given, so -5 can be published as a bad one. FileURL names the folder alone,
  // without the file name.
  std::string listFor(const std::string& base, const std::string& dir, int latest, int earliest,
                      const std::string& name, const std::string& installer, int64_t size = -2,
                      const std::string& sum = "") {
    return "[ZEV]\nLatestUpdate=" + std::to_string(latest) + "\nEarliestUpgradable=" + std::to_string(earliest) +
           "\nFileURL=" + base + "/" + dir + "\nFileName=" + name +
           "\nFileSize=" + std::to_string(size == -2 ? int64_t(installer.size()) : size) +
           "\nFileSHA256=" + (sum.empty() ? sha(installer) : sum) + "\n";
  }
  // A failed ASSERT in a helper leaves just the helper, so the test itself would go on without the
  // setting.
  void setting(const char* key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileString("ZEV", key, value.c_str(), "KASTELON.INI"));
  }
  // A missing key reads as an empty string.
  std::string readSetting(const char* key) {
    char buf[100] = {};
    GetPrivateProfileString("ZEV", key, "", buf, sizeof buf, "KASTELON.INI");
    return buf;
  }
  update::CheckResult check(FakeHost& host) { return update::runCheck(args_, settings_, host, abort_); }

  std::string pub_, sec_;
  update::Arguments args_;
  update::Settings settings_;
  std::atomic<bool> abort_{false};
};

// One repeated byte, 100000 in all, so that a copy can differ in a single place and a wrong size
// is easy to see in a report.
const std::string kInstaller(100000, 'I');

// One table: each case a list in its own folder of one server.
TEST_F(UpdateCheckTest, OutcomesAgainstTheServer) {
  // The server answers the list of e500 with status 500 and breaks off the installer of cut. The
  // other cases fail through what is published or not published for them.
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false,
                       {"/e500/updatez7.ini status=500", "/cut/setup.bin cut=5000"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  const std::string base = httpd.base();
  // Same length, different last byte: the size agrees with the list, so the hash alone can refuse
  // the installer.
  const std::string other = kInstaller.substr(0, 99999) + "J";
  // In old, version 3 is below the earliest upgradable 4, so the update to 6 is refused. In size,
  // the list says 99999 while 100000 bytes arrive. The name setup12345.bin has 14 characters, the
  // most allowed, and setup123456.bin has 15. The run date is expected for Started, TooOld and
  // MissingVersion, and for no other outcome in the table.
  struct Case {
    std::string dir;
    std::string installed;  // empty: none
    std::string list;       // empty: nothing published
    int sign;               // 1 signed, 0 unsigned, -1 signed other bytes
    update::Outcome outcome;
    std::string reportHas;
    bool dateWritten;
  } cases[] = {
      {"same", "5", listFor(base, "same", 5, 5, "setup.bin", kInstaller), 1, update::Outcome::UpToDate,
       "is the most recent version", false},
      {"old", "3", listFor(base, "old", 6, 4, "setup.bin", kInstaller), 1, update::Outcome::TooOld,
       "does not work with this version of ZEV", true},
      {"nover", "", listFor(base, "nover", 6, 1, "setup.bin", kInstaller), 1, update::Outcome::MissingVersion,
       "Unable to determine the current version of ZEV", true},
      {"gone", "3", "", 1, update::Outcome::CannotCheck, "404", false},
      {"e500", "3", listFor(base, "e500", 6, 1, "setup.bin", kInstaller), 1, update::Outcome::CannotCheck, "500",
       false},
      {"nosig", "3", listFor(base, "nosig", 6, 1, "setup.bin", kInstaller), 0, update::Outcome::CannotCheck,
       "signature could not be fetched", false},
      {"badsig", "3", listFor(base, "badsig", 6, 1, "setup.bin", kInstaller), -1, update::Outcome::CannotCheck,
       "signature does not match", false},
      {"hash", "3", listFor(base, "hash", 6, 1, "setup.bin", kInstaller, -2, sha(other)), 1,
       update::Outcome::Refused, "SHA-256", false},
      {"size", "3", listFor(base, "size", 6, 1, "setup.bin", kInstaller, 99999), 1, update::Outcome::Refused,
       "100000 bytes", false},
      {"cut", "3", listFor(base, "cut", 6, 1, "setup.bin", kInstaller), 1, update::Outcome::Failed,
       "Make sure your network connection", false},
      {"dots", "3", listFor(base, "dots", 6, 1, "../x", kInstaller), 1, update::Outcome::Refused,
       "begins with a dot", false},
      {"bslash", "3", listFor(base, "bslash", 6, 1, "a\\b", kInstaller), 1, update::Outcome::Refused,
       "not a bare file name", false},
      {"slash", "3", listFor(base, "slash", 6, 1, "a/b", kInstaller), 1, update::Outcome::Refused,
       "not a bare file name", false},
      {"dotdot", "3", listFor(base, "dotdot", 6, 1, "..", kInstaller), 1, update::Outcome::Refused,
       "begins with a dot", false},
      {"hidden", "3", listFor(base, "hidden", 6, 1, ".x", kInstaller), 1, update::Outcome::Refused,
       "begins with a dot", false},
      {"long", "3", listFor(base, "long", 6, 1, "setup12345.bin", kInstaller), 1, update::Outcome::Started, "",
       true},
      {"toolong", "3", listFor(base, "toolong", 6, 1, "setup123456.bin", kInstaller), 1, update::Outcome::Refused,
       "1 to 14 characters", false},
      {"negative", "3", listFor(base, "negative", 6, 1, "setup.bin", kInstaller, -5), 1, update::Outcome::Refused,
       "no size", false},
      {"good", "3", listFor(base, "good", 6, 1, "setup.bin", kInstaller), 1, update::Outcome::Started, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    // The cases share one fixture. Without an empty download folder and a new settings file, a
    // case could find the installer, the version or the run date of the one before it.
    fs::remove_all(tmp.file("down"));
    fs::create_directories(tmp.file("down"));
    fs::remove(tmp.file("windows/KASTELON.INI"));
    if (!c.list.empty()) {
      publish(c.dir, c.list, c.sign == 1);
      // A proper signature by the right key, but over the list with a space added. It shows that
      // the check compares the content and not just the form of the signature.
      if (c.sign == -1) tmp.write("www/" + c.dir + "/updatez7.ini.sig", update::sign(c.list + " ", sec_));
    }
    // The installer is there in each folder, also in gone, where the 404 must therefore come from
    // the list.
    tmp.write("www/" + c.dir + "/setup.bin", kInstaller);
    tmp.write("www/" + c.dir + "/setup12345.bin", kInstaller);
    setting("InetUpdateURL", base + "/" + c.dir + "/updatez7.ini");
    // A date that the check would never write here, as the host's day is fixed. If it is still
    // there afterwards, the check left it alone.
    setting("UpdateLastRunDate", "01/01/20");
    // Without this key the check has no installed version to compare, which is the nover case.
    if (!c.installed.empty()) setting("LatestUpdate", c.installed);
    FakeHost host;
    const update::CheckResult r = check(host);
    EXPECT_EQ(r.outcome, c.outcome) << r.message;
    if (!c.reportHas.empty()) {
      ASSERT_EQ(host.reports.size(), 1u);
      EXPECT_NE(host.reports[0].find(c.reportHas), std::string::npos) << host.reports[0];
    }
    EXPECT_EQ(readSetting("UpdateLastRunDate"), c.dateWritten ? "12/17/26" : "01/01/20");
    for (int p : host.percents) EXPECT_LE(p, 100);
    if (c.outcome == update::Outcome::Started) {
      ASSERT_EQ(host.started.size(), 1u);
      std::string got, why;
      // The file handed to the host must be the published one byte for byte, and the owner must be
      // able to execute it.
      ASSERT_TRUE(update::readWholeFile(host.started[0], &got, &why));
      EXPECT_EQ(got, kInstaller);
      EXPECT_TRUE((fs::status(host.started[0]).permissions() & fs::perms::owner_exec) != fs::perms::none);
      EXPECT_EQ(host.percents.back(), 100);
    } else {
      EXPECT_TRUE(host.started.empty());
      // Nothing of an installer stays behind, whole or partial.
      for (const auto& e : fs::directory_iterator(tmp.file("down")))
        EXPECT_EQ(e.path().filename().string().rfind("UPDATEZ7.INI", 0), 0u)
            << e.path();
    }
    // A list that was not fetched or did not verify must not stay under its final name. In the
    // other cases the loop above accepts it.
    if (c.outcome == update::Outcome::CannotCheck) {
      EXPECT_FALSE(fs::exists(tmp.file("down/UPDATEZ7.INI")));
    }
  }
}

// The wait: OK looks again, Cancel gives the run-later report naming the
// file, which stays; a question only without /DONTASK.
TEST_F(UpdateCheckTest, UpdateReadyWaitAndQuestions) {
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  publish("w", listFor(httpd.base(), "w", 6, 1, "setup.bin", kInstaller));
  tmp.write("www/w/setup.bin", kInstaller);
  setting("InetUpdateURL", httpd.base() + "/w/updatez7.ini");
  setting("LatestUpdate", "3");
  {
    FakeHost host;
    // The answers are used across two kinds of question: the first yes accepts the download, the
    // second confirms that the programs are closed, and the no ends the wait.
    host.answers = {true, true, false};  // download: yes; ready: OK, then Cancel
    // One entry for each look. The first finds ZEV open, OK leads to a second look that finds ZEV
    // and the Server, and Cancel there gives RunLater.
    host.open = {{true, false}, {true, true}};
    const update::CheckResult r = check(host);
    EXPECT_EQ(r.outcome, update::Outcome::RunLater);
    ASSERT_EQ(host.questions.size(), 3u);
    EXPECT_NE(host.questions[0].find("An update to ZEV is available."), std::string::npos);
    EXPECT_EQ(host.questions[1], update::updateReadyText("ZEV", {true, false}));
    EXPECT_NE(host.questions[1].find("Press OK after ZEV is closed."), std::string::npos);
    EXPECT_NE(host.questions[2].find("Press OK after ZEV and the Server are closed."), std::string::npos);
    const std::string local = tmp.file("down/setup.bin");
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0], "The update program is " + local + ".  You can update ZEV later if you wish by running " +
                                   local + ".");
    EXPECT_TRUE(fs::exists(local));
    EXPECT_TRUE(host.started.empty());
  }
  {
    // The switch skips the question about the download but not the wait for an open program, so
    // one question remains. The default yes leads to a second look, which finds nothing open, and
    // the installer starts.
    args_.dontAsk = true;
    FakeHost host;
    host.open = {{false, true}};
    const update::CheckResult r = check(host);
    EXPECT_EQ(r.outcome, update::Outcome::Started);
    ASSERT_EQ(host.questions.size(), 1u);
    // The second program has a longer name when it is open alone than when it is listed together
    // with ZEV.
    EXPECT_NE(host.questions[0].find("close the Radido Divi Zadiro. \n\nPress OK after the Radido Divi Zadiro is closed."),
              std::string::npos)
        << host.questions[0];
  }
  {
    FakeHost host;
    // The installed version is still 3 after the start in the block before, since starting the
    // installer does not change the setting; otherwise there would be no offer to decline here.
    host.answers = {false};
    args_.dontAsk = false;
    EXPECT_EQ(check(host).outcome, update::Outcome::Declined);
    EXPECT_TRUE(host.reports.empty());
  }
  {
    FakeHost host;
    // The limit is 100000 + 10000 = 110000, and exactly that much is still too little; 110001
    // would do.
    host.space = 100000 + 10000;  // must exceed size + size / 10
    const update::CheckResult r = check(host);
    EXPECT_EQ(r.outcome, update::Outcome::LowSpace);
    ASSERT_EQ(host.reports.size(), 1u);
    // The report gives the size of the file, without the extra tenth that the check asks for.
    EXPECT_EQ(host.reports[0], "Not enough harddisk space to store " + tmp.file("down/setup.bin") +
                                   ".  Required Storage : 100000");
  }
}

// Abort in the middle of the download leaves no partial file.
TEST_F(UpdateCheckTest, AbortRemovesThePartialFile) {
  // The delay slows this one file down, so that the check can see the abort while data is still
  // coming.
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false, {"/a/setup.bin delay=200"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  const std::string big(4 << 20, 'B');
  publish("a", listFor(httpd.base(), "a", 6, 1, "setup.bin", big));
  tmp.write("www/a/setup.bin", big);
  setting("InetUpdateURL", httpd.base() + "/a/updatez7.ini");
  setting("LatestUpdate", "3");
  FakeHost host;
  host.onProgress = [&](int p) {
    // Strictly between 0 and 100, so that part of the file has arrived and there is something to
    // remove. The check holds a reference to abort_ and sees the change while it runs.
    if (p > 0 && p < 100) abort_ = true;
  };
  const update::CheckResult r = check(host);
  EXPECT_EQ(r.outcome, update::Outcome::Aborted);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0], "Download aborted by user.");
  // An abort sets the progress back to 0 as its last report.
  EXPECT_EQ(host.percents.back(), 0);
  EXPECT_FALSE(fs::exists(tmp.file("down/setup.bin")));
  EXPECT_FALSE(fs::exists(tmp.file("down/setup.bin.part")));
}

// A download folder that cannot be written: a file error, not a network one.
TEST_F(UpdateCheckTest, UnwritableFolderIsAFileError) {
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  publish("f", listFor(httpd.base(), "f", 6, 1, "setup.bin", kInstaller));
  tmp.write("www/f/setup.bin", kInstaller);
  setting("InetUpdateURL", httpd.base() + "/f/updatez7.ini");
  setting("LatestUpdate", "3");
  // A folder in the installer's place keeps it from being written.
  fs::create_directories(tmp.file("down/setup.bin.part"));
  FakeHost host;
  const update::CheckResult r = check(host);
  EXPECT_EQ(r.outcome, update::Outcome::Failed);
  // The folder blocks the .part name used while downloading, but the message names the final path,
  // the one the user knows.
  EXPECT_EQ(r.message, "Unable to write to " + tmp.file("down/setup.bin") +
                           ", it is read-only or opened by someone else.");
  EXPECT_TRUE(host.started.empty());
}

// A local file that fails shows the text of its cause: a missing folder
// "cannot find" the file, and a process out of descriptors says so.
TEST_F(UpdateCheckTest, MissingFolderAndTooManyOpenFilesHaveTheirTexts) {
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  tmp.write("www/f/setup.bin", kInstaller);
  update::Transfer t;
  t.url = httpd.base() + "/f/setup.bin";
  // SetUp does not create this folder, and download must not create it either. Calling download
  // directly leaves out the list and its signature.
  t.path = tmp.file("gone/setup.bin");
  update::TransferResult r = update::download(t);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.fileError);
  EXPECT_EQ(r.error, t.path + "\nCannot find this file.\nPlease verify that the correct path and file name are given.");

  t.path = tmp.file("down/setup.bin");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  int used = 0;
  // The loop's own descriptor for the folder is counted as well, so the number is slightly high,
  // which does no harm here.
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) used += e.path().filename() != "." ? 1 : 0;
  rlimit low = old;
  // Lowers the soft limit alone. The hard limit keeps its value, so the process may raise the soft
  // one again afterwards.
  low.rlim_cur = static_cast<rlim_t>(used + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Every descriptor below the limit taken.
  std::vector<int> taken;
  // Runs until open fails, after which the next descriptor that download asks for fails with
  // EMFILE.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  r = update::download(t);
  // Given back before the first expectation, since the checks that follow and the test framework
  // may need to open files themselves.
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  // A download needs a descriptor for its socket as well as for its file, yet the result must be a
  // file error and not a network one.
  EXPECT_TRUE(r.fileError);
  EXPECT_EQ(r.error, "The permitted number of open files was exceeded.");
  EXPECT_FALSE(fs::exists(t.path));

  // With room again, the same download arrives whole.
  r = update::download(t);
  // The same Transfer is used again, so the failed attempts must have left nothing in it or on
  // disk that stands in the way.
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, int64_t(kInstaller.size()));
}

TEST(UpdateFileErrors, TextsByCause) {
  const std::string p = "/d/setup.bin";
  // Causes with the same remedy share a text: a wrong path, too many open files, no right to
  // write, no access, a full disk. The texts for open files and a full disk leave out the path, as
  // the file is not at fault there.
  const struct {
    int cause;
    std::string text;
  } cases[] = {
      {ENOENT, p + "\nCannot find this file.\nPlease verify that the correct path and file name are given."},
      {ENOTDIR, p + "\nCannot find this file.\nPlease verify that the correct path and file name are given."},
      {EMFILE, "The permitted number of open files was exceeded."},
      {ENFILE, "The permitted number of open files was exceeded."},
      {EACCES, "Unable to write to " + p + ", it is read-only or opened by someone else."},
      {EROFS, "Unable to write to " + p + ", it is read-only or opened by someone else."},
      {EIO, "Could not access " + p + ".  Please make sure you have permission to write to this location."},
      {ENOLCK, "Could not access " + p + ".  Please make sure you have permission to write to this location."},
      {ENOSPC, "Destination disk drive is full."},
      {EDQUOT, "Destination disk drive is full."},
      {EINVAL, "Unexpected error accessing file " + p + "."},
  };
  for (const auto& c : cases) EXPECT_EQ(update::fileErrorText(c.cause, p), c.text) << c.cause;
}

// The signing tool: a key pair, a signature the check accepts, and a list
// changed after signing refused.
TEST_F(UpdateCheckTest, SigningToolMakesKeysAndSignatures) {
  std::error_code ec;
  // The tool is looked up beside the running test program, so both have to be built into the same
  // folder. The single quotes in the commands keep paths with spaces in one piece.
  const std::string tool = fs::canonical("/proc/self/exe", ec).parent_path().string() + "/fetchwell-sign";
  const std::string pub = tmp.file("k.pub"), sec = tmp.file("k.sec"), list = tmp.write("list.ini", "[ZEV]\nLatestUpdate=6\n");
  ASSERT_EQ(std::system(("'" + tool + "' keygen '" + pub + "' '" + sec + "'").c_str()), 0);
  // The secret key file must give no rights to the group or to others.
  EXPECT_EQ(fs::status(sec).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  ASSERT_EQ(std::system(("'" + tool + "' sign '" + sec + "' '" + list + "'").c_str()), 0);
  std::string key, sig, data, why;
  ASSERT_TRUE(update::readWholeFile(pub, &key, &why));
  ASSERT_TRUE(update::readWholeFile(list + ".sig", &sig, &why));
  ASSERT_TRUE(update::readWholeFile(list, &data, &why));
  // Checks the tool's files with the library's own verify, so both must agree on the format.
  // firstLine takes off the line end that the files carry.
  EXPECT_TRUE(update::verify(data, update::firstLine(sig), update::firstLine(key), &why)) << why;
  EXPECT_EQ(std::system(("'" + tool + "' verify '" + pub + "' '" + list + "' >/dev/null").c_str()), 0);
  // Same file name and the old signature still beside it, but one digit changed: verify must now
  // end with an error status.
  tmp.write("list.ini", "[ZEV]\nLatestUpdate=7\n");
  EXPECT_NE(std::system(("'" + tool + "' verify '" + pub + "' '" + list + "' 2>/dev/null").c_str()), 0);
}

// https: an unknown certificate is refused; the configured one is trusted.
TEST_F(UpdateCheckTest, HttpsChecksTheCertificate) {
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), true);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  publish("s", listFor(httpd.base(), "s", 6, 1, "setup.bin", kInstaller));
  tmp.write("www/s/setup.bin", kInstaller);
  setting("InetUpdateURL", httpd.base() + "/s/updatez7.ini");
  setting("LatestUpdate", "3");
  {
    // No certificate file is set yet, so the fetch of the list already fails and the outcome is
    // CannotCheck, before any installer is asked for.
    FakeHost host;
    const update::CheckResult r = check(host);
    EXPECT_EQ(r.outcome, update::Outcome::CannotCheck);
    EXPECT_NE(r.message.find("could not be fetched"), std::string::npos) << r.message;
  }
  // Names the server's own certificate. The list, the server and the other settings stay the same,
  // so the certificate alone decides the outcome.
  setting("UpdateCAFile", httpd.cert());
  FakeHost host;
  EXPECT_EQ(check(host).outcome, update::Outcome::Started);
}

TEST(UpdateArguments, ParsedAsTheShellPassesThem) {
  // Words that are switches are taken out, known or not. The first word left is the application
  // and the last of those after it the folder, so a, b gives b. /DONTASK is also accepted with a
  // dash and in small letters.
  struct Case {
    std::vector<std::string> words;
    bool dontAsk;
    std::string app, folder;
  } cases[] = {
      {{"/DONTASK", "ZEV", "/opt/zev"}, true, "ZEV", "/opt/zev"},
      {{"ZEV", "/opt/zev"}, false, "ZEV", "/opt/zev"},
      {{"-dontask", "ZEV"}, true, "ZEV", ""},
      {{"/OTHER", "ZEV", "a", "b"}, false, "ZEV", "b"},
      {{"/DONTASK", "ZEV", "/tmp"}, true, "ZEV", "/tmp"},  // an existing folder is no switch
      {{}, false, "", ""},
  };
  for (const Case& c : cases) {
    const update::Arguments a = update::parseArguments(c.words);
    EXPECT_EQ(a.dontAsk, c.dontAsk);
    EXPECT_EQ(a.application, c.app);
    EXPECT_EQ(a.folder, c.folder);
  }
}

TEST(UpdatePercent, SixtyFourBitsAndClamped) {
  // The large case needs 64 bits, as 3 * 2^40 does not fit in 32. More than the total is held at
  // 100, and a total of 0 or below gives 0 instead of a division.
  EXPECT_EQ(update::percentOf(0, 100), 0);
  EXPECT_EQ(update::percentOf(50, 100), 50);
  EXPECT_EQ(update::percentOf(int64_t(3) << 40, int64_t(4) << 40), 75);
  EXPECT_EQ(update::percentOf(300, 100), 100);
  EXPECT_EQ(update::percentOf(10, 0), 0);
  EXPECT_EQ(update::percentOf(10, -5), 0);
  EXPECT_EQ(update::runDate(2026, 3, 7), "03/07/26");
}

TEST(UpdateTrust, SignAndVerify) {
  std::string pub, sec, why;
  update::makeKeyPair(&pub, &sec);
  const std::string sig = update::sign("[ZEV]\nLatestUpdate=6\n", sec);
  EXPECT_TRUE(update::verify("[ZEV]\nLatestUpdate=6\n", sig, pub, &why)) << why;
  // One changed digit is enough to fail, and so is the right text checked with the key of another
  // pair. A malformed signature must also return false.
  EXPECT_FALSE(update::verify("[ZEV]\nLatestUpdate=7\n", sig, pub, &why));
  std::string pub2, sec2;
  update::makeKeyPair(&pub2, &sec2);
  EXPECT_FALSE(update::verify("[ZEV]\nLatestUpdate=6\n", sig, pub2, &why));
  EXPECT_FALSE(update::verify("x", "zz", pub, &why));
  EXPECT_EQ(sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
