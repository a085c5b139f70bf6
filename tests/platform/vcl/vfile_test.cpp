// VFile: opening failures, Create replacing at close, appends, seeks and large
// reads.
#include "platform/vcl/vfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/test_env.h"

// Runs VFile against real files in the fixture's temporary folder and compares what reaches the
// disk. The tests cover the modes in turn: Create, which leaves the old content in place until it
// is flushed or closed, Append, which writes at the end alone, and ReadWrite and ReadOnly. Reading
// and writing keep separate positions, fromAt() moving the first and toAt() the second, and
// several checks depend on that difference.
class VFileTest : public zevtest::IsolatedTest {};

TEST_F(VFileTest, OpeningFailuresSayWhy) {
  // Also creates the folder "dir", which the two folder cases try to open as a file.
  tmp.write("dir/inside.txt", "");
  struct Case {
    const char* name;
    int mode;
    const char* says;
  };
  const Case cases[] = {
      {"missing.dat", VFile::ReadOnly, "No such file or directory"},
      {"missing.dat", VFile::ReadWrite, "No such file or directory"},
      {"nofolder/x.dat", VFile::Create, "cannot create"},
      {"nofolder/x.dat", VFile::Append, "No such file or directory"},
      {"dir", VFile::ReadOnly, "Is a directory"},
      {"dir", VFile::Create, "it is a folder"},
      {"any.dat", 9, "unknown mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VFile f(tmp.file(c.name));
    EXPECT_FALSE(f.open(c.mode));
    EXPECT_FALSE(f.isOpen());
    // The message has to hold both the reason and the file name, so that it is of use on its own.
    EXPECT_NE(f.lastError().find(c.says), std::string::npos) << f.lastError();
    EXPECT_NE(f.lastError().find(c.name), std::string::npos) << f.lastError();
    char b;
    // Reading and writing after a failed open do nothing and report 0 bytes.
    EXPECT_EQ(f.read(&b, 1), 0u);
    EXPECT_EQ(f.write("x"), 0u);
  }
  VFile unnamed;
  EXPECT_FALSE(unnamed.open(VFile::ReadOnly));
  EXPECT_FALSE(unnamed.lastError().empty());
  EXPECT_FALSE(VPathString(tmp.file("nofolder/x.dat")).exists());
}

// Create replaces the file only when it is closed; until then, and when the
// object goes without close(), the old file stays as it was.
TEST_F(VFileTest, CreateReplacesAtClose) {
  tmp.write("prices.sec", "old content");
  {
    // The name in capitals finds the existing prices.sec.
    VFile f(tmp.file("PRICES.SEC"));
    ASSERT_TRUE(f.open(VFile::Create));
    f.puts("half");
    EXPECT_EQ(tmp.read("prices.sec"), "old content");
  }  // destroyed without close
  EXPECT_EQ(tmp.read("prices.sec"), "old content");

  VFile f(tmp.file("prices.sec"));
  ASSERT_TRUE(f.open(VFile::Create));
  EXPECT_EQ(f.size(), 0);
  f.puts("header--");
  f.putln("records");
  ASSERT_TRUE(f.toAt(0));  // a header rewritten after the records
  // Overwrites 6 of the 8 bytes of "header--" and leaves the dashes and the records behind them.
  f.write("HEADER", 6);
  // After a flush the new content can already be read under the file's own name, while f stays
  // open for more.
  ASSERT_TRUE(f.flush());
  EXPECT_EQ(tmp.read("prices.sec"), "HEADER--records\r\n");
  // The write position is still 6, just behind HEADER; without this move "more" would overwrite
  // the records instead of following them.
  f.toAt(f.size());
  f.putln("more");
  ASSERT_TRUE(f.close()) << f.lastError();
  EXPECT_EQ(tmp.read("prices.sec"), "HEADER--records\r\nmore\r\n");
  EXPECT_EQ(VPathString(tmp.path()).listNames("*").size(), 1u);  // no temporary file left
}

TEST_F(VFileTest, AppendAddsAtTheEnd) {
  VFile log(tmp.file("comlog.log"));
  ASSERT_TRUE(log.open(VFile::Append));  // created when missing
  log.putln("one");
  ASSERT_TRUE(log.close());
  ASSERT_TRUE(log.open(VFile::Append));
  // "one" and its CR LF make 5 bytes, so writing starts at 5.
  EXPECT_EQ(log.toAt(), 5);
  EXPECT_FALSE(log.toAt(0));  // appending never writes elsewhere
  log.putln("two");
  // Moves the read position to the start; appended text can be read back through the same object.
  log.rewind();
  VString line;
  ASSERT_TRUE(log.getln(line));
  EXPECT_STREQ(line.gets(), "one");
  log.close();
  EXPECT_EQ(tmp.read("comlog.log"), "one\r\ntwo\r\n");
}

TEST_F(VFileTest, ReadWriteInPlaceAndSeekEdges) {
  tmp.write("master", "0123456789");
  VFile f(tmp.file("MASTER"));
  ASSERT_TRUE(f.open(VFile::ReadWrite));
  EXPECT_EQ(f.size(), 10);
  // seek() sets both positions to 4. The read then takes its own on to 7, while the write position
  // stays at 4.
  ASSERT_TRUE(f.seek(4));
  char buf[4] = {};
  EXPECT_EQ(f.read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "456");
  f.write("ab", 2);  // at the write position, 4
  // The file is now 0123ab6789, so four bytes from 3 are 3ab6. Old cached bytes would give 3456.
  ASSERT_TRUE(f.fromAt(3));
  EXPECT_EQ(f.read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "3ab6");  // the cached bytes were dropped
  ASSERT_TRUE(f.toAt(12));  // past the end: a zero-filled gap
  f.write("Z", 1);
  EXPECT_EQ(f.size(), 13);
  // A read position past the end is allowed; reads there return nothing, whereas a negative
  // position is refused.
  ASSERT_TRUE(f.fromAt(50));
  EXPECT_EQ(f.read(buf, 4), 0u);
  EXPECT_EQ(f.getch(), -1);
  EXPECT_FALSE(f.seek(-1));
  ASSERT_TRUE(f.resize(2));
  f.close();
  EXPECT_EQ(tmp.read("master"), "01");

  ASSERT_TRUE(f.open(VFile::ReadOnly));
  EXPECT_EQ(f.write("x"), 0u);
  EXPECT_NE(f.lastError().find("opened to read"), std::string::npos);
  EXPECT_FALSE(f.resize(0));
}

// Reads that cross the read cache's block edges see the file as it is.
TEST_F(VFileTest, LargeFileReadInPiecesAndLines) {
  std::string content;
  // Makes 208890 bytes, enough to reach past the offsets 65536 and 131071 tested below.
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\n";
  tmp.write("big.txt", content);
  VFile f(tmp.file("big.txt"));
  ASSERT_TRUE(f.open(VFile::ReadOnly));
  ASSERT_EQ(f.size(), static_cast<int64_t>(content.size()));

  char line[32];
  int count = 0;
  // getln() returns the length without the line end, and a negative number at the end of the file.
  // An empty line would give 0, hence the test for >= 0.
  for (int n; (n = f.getln(line, sizeof line)) >= 0; ++count)
    ASSERT_EQ(std::string(line, static_cast<size_t>(n)), "line " + std::to_string(count));
  EXPECT_EQ(count, 20000);

  std::string whole(content.size(), '\0');
  f.rewind();
  ASSERT_EQ(f.read(whole.data(), 100), 100u);  // cached
  ASSERT_EQ(f.read(whole.data() + 100, whole.size() - 100), whole.size() - 100);  // straight
  EXPECT_EQ(whole, content);
  // Tries both sides of 65536, the last byte before 131072, and then a jump back to the start.
  for (int64_t at : {int64_t(65535), int64_t(65536), int64_t(131071), int64_t(0)}) {
    f.fromAt(at);
    EXPECT_EQ(f.getch(), static_cast<unsigned char>(content[static_cast<size_t>(at)])) << at;
  }
}

TEST_F(VFileTest, FilesByPath) {
  tmp.write("Old.Dat", "x");
  EXPECT_TRUE(VFile::exists(tmp.file("OLD.DAT")));
  EXPECT_EQ(VFile::fileSize(tmp.file("old.dat")), 1);
  // -1 marks a missing file and keeps it apart from an empty one, whose size is 0.
  EXPECT_EQ(VFile::fileSize(tmp.file("none")), -1);
  EXPECT_FALSE(VFile::exists(tmp.path()));  // a folder is not a file
  EXPECT_TRUE(VFile::rename(tmp.file("old.dat"), tmp.file("new.dat")));
  EXPECT_TRUE(VFile::remove(tmp.file("NEW.DAT")));
  EXPECT_FALSE(VFile::remove(tmp.file("new.dat")));
  EXPECT_TRUE(VFile().isa(VStreamCls));
}
