// The news side of the data collection: stories filed under the first free
// letter of the day, the headline file's age and the already-fetched check,
// and the outside news reader, a real second process (zevnewsreader) that
// logs how it was started and what it was told.
#include <gtest/gtest.h>
#include <signal.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "download/collection/news.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "shell/app_dirs.h"
#include "tests/secdb/pricefile_util.h"

namespace {

// Tests the news functions against files in the fixture's program directory, with the day set by a
// manual clock. The fixture points g_appDir at that directory and names a log file in
// ZEV_READER_LOG, which a started reader process inherits and appends to; the tests judge the
// reader by that log. Process ids of started readers are kept so that TearDown can end them. A day
// set by setToday reaches the tested code only while a ScopedClock over clock is alive. Dates are
// taken at local noon, well away from midnight.
time_t localNoon(int y, int m, int d) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = 12;
  // -1 lets mktime find out whether daylight saving time applies on that day.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Gives an empty string for a file that cannot be opened; binary mode keeps the bytes and line
// ends as they are.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CollectionNews : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    previousAppDir = g_appDir;
    g_appDir = VPathString(programDir);
    newsDir = programDir + "/news";
    std::filesystem::create_directories(newsDir);
    readerLog = tmp.file("reader.log");
    ::setenv("ZEV_READER_LOG", readerLog.c_str(), 1);
  }
  void TearDown() override {
    // Only the readers this test started.
    for (int pid : readers) ::kill(pid, SIGTERM);
    ::unsetenv("ZEV_READER_LOG");
    g_appDir = previousAppDir;
    SecDbTest::TearDown();
  }
  void setToday(int y, int m, int d) { clock.setWallSeconds(localNoon(y, m, d)); }
  static void setting(const char* key, const char* value) {
    ASSERT_TRUE(WritePrivateProfileString(collection::kNewsSection, key, value, app::kMainSettingsFile));
  }
  static void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static void touch(const std::string& path, int y, int m, int d) {
    utimbuf times{localNoon(y, m, d), localNoon(y, m, d)};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(slurp(readerLog));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // showNewsReader does not return the process it starts, so the id is found through the reader's
  // window. Without a window nothing is stored.
  void rememberReader() {
    DWORD pid = 0;
    if (HWND w = collection::findNewsReader()) GetWindowThreadProcessId(w, &pid);
    if (pid) readers.push_back(static_cast<int>(pid));
  }

  VPathString previousAppDir;
  platform::ManualClock clock;
  std::string newsDir, readerLog;
  std::vector<int> readers;
};

TEST_F(CollectionNews, StoriesAreFiledUnderTheDaysFirstFreeLetterAndOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    std::string taken;     // letters already filed that day
    std::string story;     // NEWSTORY.TMP
    const char* expected;  // the file, "" for nothing filed
  };
  // The leading byte 0x01 is the mark that lets a story be filed; the last row has the same text
  // without it.
  const std::string marked = "\x01K1\r\nShares rise\r\n";
  std::string all;
  for (char c = 'A'; c <= 'Z'; ++c) all += c;
  // In 50305C.nws, 50305 is the day 2005-03-05 with one digit for the year; A and B are taken, so
  // C is the first free letter.
  const Case cases[] = {
      {"two taken", "AB", marked, "50305C.nws"},
      {"none taken", "", marked, "50305A.nws"},
      {"all taken: Z is replaced", all, marked, "50305Z.nws"},
      {"no story mark", "", "K1\r\nShares rise\r\n", ""},
  };
  setToday(2005, 3, 5);
  platform::ScopedClock scoped(clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(newsDir);
    std::filesystem::create_directories(newsDir);
    for (char letter : c.taken) write(newsDir + "/50305" + letter + ".nws", "old");
    write(programDir + "/NEWSTORY.TMP", c.story);
    // A known value, so that a row that files nothing can show that the setting was left alone.
    setting("LastNewsFile", "kept.nws");

    const std::string filed = collection::fileStoryFile(Date());
    char last[160] = {};
    GetPrivateProfileString(collection::kNewsSection, "LastNewsFile", "", last, sizeof last, app::kMainSettingsFile);
    if (!*c.expected) {
      EXPECT_EQ(filed, "");
      EXPECT_STREQ(last, "kept.nws");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(newsDir), {}), 0);
      continue;
    }
    EXPECT_EQ(filed, newsDir + "/" + c.expected);
    EXPECT_EQ(slurp(filed), c.story);
    EXPECT_EQ(last, filed);
    // Two letters taken plus the new file make 3; with all 26 taken the new story overwrites Z, so
    // the number stays 26.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(newsDir), {}),
              static_cast<long>(c.taken.size() + (c.taken.size() == 26 ? 0 : 1)));
  }
}

TEST_F(CollectionNews, TheHeadlineFilesAgeAndTheFetchedTodayCheck) {
  struct Case {
    const char* name;
    int fy, fm, fd;  // the headline file's date
    size_t bytes;
    int ty, tm, td;  // today
    int age;
    bool fetchedToday;
  };
  // A fetch counts as today's only if the file is dated today and holds more than five bytes; the
  // age looks at the date alone. From 2004-12-31 to 2005-01-02 is 2 days.
  const Case cases[] = {
      {"across the year", 2004, 12, 31, 40, 2005, 1, 2, 2, false},
      {"within the year", 2005, 3, 1, 40, 2005, 3, 5, 4, false},
      {"today", 2005, 3, 5, 40, 2005, 3, 5, 0, true},
      {"today but five bytes", 2005, 3, 5, 5, 2005, 3, 5, 0, false},
      {"today, six bytes", 2005, 3, 5, 6, 2005, 3, 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string header = programDir + "/DDCNEWS.HDR";
    write(header, std::string(c.bytes, 'h'));
    touch(header, c.fy, c.fm, c.fd);
    setToday(c.ty, c.tm, c.td);
    platform::ScopedClock scoped(clock);
    const auto changed = collection::fileDate(header);
    ASSERT_TRUE(changed);
    EXPECT_EQ(collection::headlineAgeDays(*changed, Date()), c.age);
    EXPECT_EQ(collection::headlinesFetchedToday(Date()), c.fetchedToday);
  }
  std::filesystem::remove(programDir + "/DDCNEWS.HDR");
  EXPECT_FALSE(collection::headlinesFetchedToday(Date()));
}

TEST_F(CollectionNews, TheReaderStartsWithTheLastFileAndWhenRunningIsOnlyToldOfNewStories) {
  const std::string last = newsDir + "/50305A.nws";
  write(last, "\x01K\r\nText\r\n");
  setting("Gazetterer", READER_PROGRAM);
  setting("LastNewsFile", last.c_str());
  // A reader already running would be told of the stories instead of a new one being started, and
  // the log would lack its open line.
  ASSERT_EQ(collection::findNewsReader(), nullptr);

  // Read News with no reader running: it is started with the last file.
  EXPECT_TRUE(collection::showNewsReader(nullptr, 1)) << slurp(readerLog);
  // Done before the assertions that can end the test, so that TearDown stops the process even when
  // one of them fails.
  rememberReader();
  ASSERT_NE(collection::findNewsReader(), nullptr);
  EXPECT_EQ(logLines(), std::vector<std::string>{"open " + last});

  // Read News again: only brought forward.
  EXPECT_TRUE(collection::showNewsReader(nullptr, 1));
  // New stories filed: the running reader is told to show the newest file.
  EXPECT_TRUE(collection::showNewsReader(nullptr, 0));
  // The second Read News adds no line, as bringing the window forward sends the reader nothing
  // that it logs.
  EXPECT_EQ(logLines(), (std::vector<std::string>{"open " + last, "newest"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CollectionNews, AReaderStartedElsewhereIsFoundAndNoSecondOneStarts) {
  setting("Gazetterer", READER_PROGRAM);
  int pid = 0;
  std::string error;
  ASSERT_TRUE(platform::startProcess({READER_PROGRAM, {}, {}}, &error, &pid)) << error;
  readers.push_back(pid);
  // The reader's window has to exist before it can be found, so the test waits until the process
  // is ready, for at most 60 seconds.
  ASSERT_EQ(WaitForInputIdle(pid, 60000), 0u);
  int starts = 0;
  // Installed after the real start so that only later attempts count; it also refuses them, as the
  // comma expression yields false.
  platform::ScopedProcessStarter count([&](const platform::ProcessStart&, std::string*) { return ++starts, false; });
  EXPECT_TRUE(collection::showNewsReader(nullptr, 0));
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"open ", "newest"}));
}

TEST_F(CollectionNews, WithoutAReaderProgramNothingStartsAndTheUserIsTold) {
  struct Case {
    const char* name;
    std::optional<std::string> reader;  // the "Gazetterer" value; none: the key is missing
    int starts;
  };
  const Case cases[] = {
      {"present but empty", std::string(), 0},
      {"a program that is not there", "/nonexistent/gazetter.exe", 1},
      {"the default, not installed", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // Removes the value written by an earlier row; the last row needs the key to be missing.
    std::filesystem::remove(std::string(std::getenv("ZEV_WINDOWS_DIR")) + "/KASTELON.INI");
    if (c.reader) setting("Gazetterer", c.reader->c_str());
    std::vector<std::string> started;
    platform::ScopedProcessStarter record([&](const platform::ProcessStart& s, std::string* error) {
      started.push_back(s.program);
      // The start is recorded and then really tried, so the failure comes from the system and not
      // from the test.
      return platform::spawnProcess(s, error);
    });
    EXPECT_FALSE(collection::showNewsReader(nullptr, 1));
    EXPECT_EQ(static_cast<int>(started.size()), c.starts);
    if (!c.reader && !started.empty()) {
      EXPECT_EQ(started[0], programDir + "/gazetter.exe");
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("news reader could not be started"), std::string::npos) << boxes[0];
  }
}

}  // namespace
