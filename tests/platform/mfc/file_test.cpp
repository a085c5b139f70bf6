// CFile and CStdioFile: reads and writes, the path policy, share modes, atomic
// replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "support/test_env.h"

using zevtest::TempDir;

namespace {

// Tries one open and reduces the outcome to a cause code, with none for success. It uses the form
// of Open that fills in an exception object and returns false, so a table of cases can compare
// plain numbers. The file is local, so a successful trial is closed on return and leaves no share
// claim to disturb the next open.
int OpenCause(const std::string& name, UINT flags) {
  CFile f;
  CFileException e;
  if (f.Open(name.c_str(), flags, &e)) return CFileException::none;
  return e.m_cause;
}

}  // namespace

TEST(File, ReadWriteSeekAndLength) {
  TempDir tmp;
  std::string name = tmp.file("data.bin");
  CFile f(name.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
  f.Write("hello world", 11);
  EXPECT_EQ(f.GetLength(), 11u);
  EXPECT_EQ(f.GetPosition(), 11u);
  // Five back from the end of 11 bytes is position 6, where "world" starts. The read asks for 16
  // bytes and gets the 5 that remain; the zeroed buffer supplies the terminator for the text
  // comparison.
  EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 5u);  // fewer only at the end
  EXPECT_STREQ(buf, "world");
  // Cuts the file to "hello". The position is then set explicitly, so the next read does not
  // depend on where the cut left it.
  f.SetLength(5);
  EXPECT_EQ(f.GetLength(), 5u);
  f.SeekToBegin();
  EXPECT_EQ(f.Read(buf, 16), 5u);
  // A position before the start of the file is refused with an exception and not moved to zero.
  EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
  EXPECT_EQ(f.GetFileName(), "data.bin");
  EXPECT_EQ(f.GetFileTitle(), "data");
  f.Flush();
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_THROW(f.Read(buf, 1), CFileException);

  CFile r(name.c_str(), CFile::modeRead | CFile::shareDenyNone);
  try {
    // The share mode allows others to write, but this file was opened with modeRead, so its own
    // Write is refused.
    r.Write("x", 1);
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  }
}

TEST(File, OpeningFollowsThePathPolicyAndReportsCauses) {
  TempDir tmp;
  tmp.write("DATA/security.idx", "index");
  // Upper-case name, backslashes: found without regard to case.
  std::string shouted = tmp.path() + "\\data\\SECURITY.IDX";
  CFile f(shouted.c_str(), CFile::modeRead | CFile::shareDenyWrite);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 8), 5u);
  EXPECT_STREQ(buf, "index");
  // The path comes back as the caller spelled it, not as the folder and file are spelled on disk.
  EXPECT_EQ(f.GetFilePath(), CString(shouted));
  f.Close();

  struct Case {
    std::string name;
    UINT flags;
    int cause;
  } cases[] = {
      {tmp.file("missing.dat"), CFile::modeRead, CFileException::fileNotFound},
      {tmp.file("nofolder/x.dat"), CFile::modeRead, CFileException::badPath},
      {tmp.file("nofolder/x.dat"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath},
      {tmp.file("DATA"), CFile::modeRead, CFileException::accessDenied},
      {"", CFile::modeRead, CFileException::badPath},
      {tmp.file("data/security.idx"), 3, CFileException::genericException},
  };
  // The causes keep two failures apart: a missing name in an existing folder is fileNotFound,
  // while a missing folder is badPath, even with modeCreate, which makes files but no folders. A
  // folder opened as if it were a file gives accessDenied, and an empty name counts as a bad path.
  for (const Case& c : cases) EXPECT_EQ(OpenCause(c.name, c.flags), c.cause) << c.name;

  try {
    CFile missing(tmp.file("missing.dat").c_str(), CFile::modeRead);
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_NE(e.GetErrorMessage().Find("missing.dat"), -1);
  }

  // modeCreate of a name that exists in another case rewrites that file.
  CFile w((tmp.path() + "/Data/Security.IDX").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
  // The bytes must reach the file under its existing spelling, which the read through
  // "DATA/security.idx" confirms.
  w.Write("new", 3);
  w.Close();
  EXPECT_EQ(tmp.read("DATA/security.idx"), "new");
}

TEST(File, ShareModesHoldBetweenOpens) {
  TempDir tmp;
  std::string name = tmp.write("shared.dat", "x");
  UINT read = CFile::modeRead, write = CFile::modeWrite;
  // Each case opens the same file twice. Both directions must fit: the second open's access
  // against what the first denies, and the first open's access against what the second denies. So
  // a first open for writing with shareDenyNone still blocks a second one that asks for
  // shareDenyWrite.
  struct Case {
    UINT first, second;
    bool secondOpens;
  } cases[] = {
      {read | CFile::shareDenyNone, read | CFile::shareDenyNone, true},
      {read | CFile::shareDenyNone, write | CFile::shareDenyNone, true},
      {read | CFile::shareDenyWrite, read | CFile::shareDenyWrite, true},
      {read | CFile::shareDenyWrite, write | CFile::shareDenyNone, false},
      {write | CFile::shareDenyNone, read | CFile::shareDenyWrite, false},  // would deny what the first holds
      {read | CFile::shareDenyRead, read | CFile::shareDenyNone, false},
      {read | CFile::shareDenyRead, write | CFile::shareDenyNone, true},
      {read | CFile::shareExclusive, read | CFile::shareDenyNone, false},
      {read, read, false},  // no share flag: exclusive, as on Windows
      {CFile::modeReadWrite | CFile::shareDenyNone, CFile::modeReadWrite | CFile::shareDenyNone, true},
  };
  for (const Case& c : cases) {
    // This open lives to the end of the loop body, so it is in force while the second is tried and
    // gone before the next case begins.
    CFile first(name.c_str(), c.first);
    int cause = OpenCause(name, c.second);
    EXPECT_EQ(cause, c.secondOpens ? CFileException::none : CFileException::sharingViolation)
        << std::hex << c.first << " then " << c.second;
  }
  // Closed opens release their claims; a refused create does not truncate.
  {
    CFile guard(name.c_str(), read | CFile::shareExclusive);
    // modeCreate would empty the file, so the share check has to come before the truncation. The
    // "x" read back after this block shows that it did.
    EXPECT_EQ(OpenCause(name, CFile::modeCreate | write | CFile::shareDenyNone), CFileException::sharingViolation);
  }
  EXPECT_EQ(tmp.read("shared.dat"), "x");
  EXPECT_EQ(OpenCause(name, read | CFile::shareExclusive), CFileException::none);

  // Another process sees the claim too.
  CFile held(name.c_str(), read | CFile::shareExclusive);
  pid_t child = fork();
  // The child reports its cause through the exit status, which carries only eight bits, enough for
  // these small codes. _exit ends it at once, without running the destructors and exit handlers it
  // shares with the test process.
  if (child == 0) _exit(OpenCause(name, read | CFile::shareDenyNone));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), CFileException::sharingViolation);
}

TEST(File, AtomicReplacementChangesTheFileOnlyAtClose) {
  TempDir tmp;
  std::string name = tmp.write("ZEV32.LRT", "old content");
  UINT flags = CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::modeAtomicReplace;
  {
    CFile f(name.c_str(), flags);
    f.Write("new", 3);
    // Reads the real file while f is still open: the written bytes are kept elsewhere until Close,
    // so a reader sees the old content complete.
    EXPECT_EQ(tmp.read("ZEV32.LRT"), "old content");
    EXPECT_EQ(f.GetPosition(), 3u);
    // In this mode the file can be written only from front to back. Seek and Read throw, although
    // GetPosition still answers.
    EXPECT_THROW(f.Seek(0, CFile::begin), CFileException);
    char c;
    EXPECT_THROW(f.Read(&c, 1), CFileException);
    f.Close();
  }
  EXPECT_EQ(tmp.read("ZEV32.LRT"), "new");

  {
    CFile f(name.c_str(), flags);
    f.Write("partial", 7);
  }  // never closed: the old file stays
  {
    CFile f(name.c_str(), flags);
    f.Write("aborted", 7);
    // Abort gives up the new content on purpose, with the same result as leaving the scope without
    // Close.
    f.Abort();
  }
  EXPECT_EQ(tmp.read("ZEV32.LRT"), "new");

  // An archive written through it, then read back; no temporary file is left.
  {
    CFile f(tmp.file("zev32.lrt").c_str(), flags);  // the existing file, in another case
    CArchive ar(&f, CArchive::store);
    // Numbers are stored with the lowest byte first, so 0x1E93CA20 becomes 20 CA 93 1E and 2
    // becomes 02 00 00 00. The zero count adds two more bytes, which makes ten.
    ar << DWORD(0x1E93CA20) << DWORD(2);
    ar.WriteCount(0);
    // The archive buffers its output and hands over the rest when it closes, so it has to close
    // before the file, whose Close performs the replacement.
    ar.Close();
    f.Close();
  }
  // The length is given because the content holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(tmp.read("ZEV32.LRT"), std::string("\x20\xCA\x93\x1E\x02\x00\x00\x00\x00\x00", 10));
  struct stat st;
  // The lower-case name must not exist as a file of its own: the replacement went to ZEV32.LRT.
  EXPECT_NE(::stat(tmp.file("zev32.lrt").c_str(), &st), 0);

  // Atomic replacement needs both modeCreate and write access. The first call lacks the create
  // flag and the second asks for reading, so both are refused.
  EXPECT_EQ(OpenCause(name, CFile::modeWrite | CFile::modeAtomicReplace), CFileException::genericException);
  EXPECT_EQ(OpenCause(name, CFile::modeCreate | CFile::modeRead | CFile::modeAtomicReplace),
            CFileException::genericException);
  // A folder that cannot take the temporary file fails at open.
  EXPECT_EQ(OpenCause(tmp.file("none/x.dat"), flags), CFileException::badPath);

  // The mode works for text files too, and here there is no earlier file to replace.
  CStdioFile text(tmp.file("map.smd").c_str(), flags);
  text.WriteString("1.0\n");
  text.Close();
  EXPECT_EQ(tmp.read("map.smd"), "1.0\n");
}

TEST(File, StdioLinesAcceptBothLineEnds) {
  TempDir tmp;
  std::string name = tmp.write("map.smd", "1.0\r\nA,B\n\r\nlast\rline\r\n\nend");
  CStdioFile f(name.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeText);
  std::vector<std::string> lines;
  CString line;
  while (f.ReadString(line)) lines.push_back(line.str());
  // A line feed ends a line, and a carriage return directly before it goes too. The one inside
  // "last\rline" is followed by a letter and stays. Empty lines are kept, and "end" counts as a
  // line although nothing ends it.
  EXPECT_EQ(lines, (std::vector<std::string>{"1.0", "A,B", "", "last\rline", "", "end"}));
  EXPECT_FALSE(f.ReadString(line));
  EXPECT_TRUE(line.IsEmpty());

  f.SeekToBegin();
  char buf[5];
  std::vector<std::string> pieces;
  while (f.ReadString(buf, sizeof buf)) pieces.push_back(buf);
  // The buffer form keeps the line feed and cuts long lines. Five bytes hold four characters and
  // the terminator, so "last\rline" comes in three pieces: "last", "\rlin" and "e\n". The pair
  // "\r\n" counts as one character, which is why "1.0\n" fits in one piece.
  EXPECT_EQ(pieces, (std::vector<std::string>{"1.0\n", "A,B\n", "\n", "last", "\rlin", "e\n", "\n", "end"}));
  f.Close();

  CStdioFile w(tmp.file("out.txt").c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
  w.WriteString("one\ntwo\n");
  EXPECT_EQ(w.GetLength(), 8u);
  w.SeekToBegin();
  EXPECT_TRUE(w.ReadString(line));
  // Reading "one" and its line feed leaves the position at 4, so the "2" written next replaces the
  // "t" of "two".
  EXPECT_EQ(line, "one");
  w.WriteString("2");  // switching from reading to writing needs no seek by the caller
  w.Close();
  EXPECT_EQ(tmp.read("out.txt"), "one\n2wo\n");
}

TEST(File, StatusRenameAndRemove) {
  TempDir tmp;
  std::string a = tmp.write("A.DAT", "12345");
  tmp.write("b.dat", "b");
  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(tmp.file("a.dat").c_str(), st));
  EXPECT_EQ(st.m_size, 5u);
  EXPECT_EQ(st.m_attribute & CFile::directory, 0);
  // The status carries the name as it is on disk, although it was asked for as "a.dat".
  EXPECT_NE(std::string(st.m_szFullName).find("A.DAT"), std::string::npos);
  EXPECT_GT(st.m_mtime, 0);
  EXPECT_FALSE(CFile::GetStatus(tmp.file("none.dat").c_str(), st));
  ASSERT_TRUE(CFile::GetStatus(tmp.path().c_str(), st));
  EXPECT_NE(st.m_attribute & CFile::directory, 0);

  // Renaming onto an existing name fails, as on Windows, in any case.
  try {
    // "B.DAT" matches the existing "b.dat" without regard to case, so the rename is refused and
    // must leave that file's content alone.
    CFile::Rename(a.c_str(), tmp.file("B.DAT").c_str());
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  }
  EXPECT_EQ(tmp.read("b.dat"), "b");
  CFile::Rename(tmp.file("a.dat").c_str(), tmp.file("c.dat").c_str());
  EXPECT_EQ(tmp.read("c.dat"), "12345");
  // The new name matches the source file itself, so the check for an existing target must not take
  // a file for its own obstacle.
  CFile::Rename(tmp.file("c.dat").c_str(), tmp.file("C.DAT").c_str());  // a change of case only
  EXPECT_EQ(tmp.read("C.DAT"), "12345");

  CFile::Remove(tmp.file("c.DaT").c_str());
  EXPECT_FALSE(CFile::GetStatus(tmp.file("C.DAT").c_str(), st));
  try {
    // The file went with the first Remove, under yet another spelling. Removing it again is an
    // error and not silently accepted.
    CFile::Remove(tmp.file("C.DAT").c_str());
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  }
}
