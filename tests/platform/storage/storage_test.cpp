// Structured storage: compound files of storages and streams.
#include "platform/storage/storage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_env.h"

namespace {

using platform::storage::widen;

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so
// callers check for that where it matters.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The folder tmp used by the tests comes from the base class.
class Storage : public zevtest::IsolatedTest {};

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Writes a document, then opens it twice more: once to read everything back and remove a stream,
// and once to see that the removal was stored.
TEST_F(Storage, StoragesAndStreamsRoundTripThroughARealCompoundFile) {
  std::u16string name = widen(tmp.file("doc.tik"));
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kRW, 0, &root), S_OK);
  IStorage* t = nullptr;
  ASSERT_EQ(root->CreateStorage(u"T", kRW, 0, 0, &t), S_OK);
  // The refused call must leave t alone, because the next lines go on using the storage it points
  // to. The same holds for s after the refused OpenStream below.
  EXPECT_EQ(root->CreateStorage(u"t", kRW, 0, 0, &t), STG_E_FILEALREADYEXISTS);  // names ignore case
  IStream* s = nullptr;
  ASSERT_EQ(t->CreateStream(u"Contents", kRW, 0, 0, &s), S_OK);
  EXPECT_EQ(t->OpenStream(u"contents", nullptr, kRW, 0, &s), STG_E_ACCESSDENIED);  // open once at a time
  const char text[] = "twenty bytes of data";
  // The array has 21 bytes with its terminator; 20 are written, and 20 are expected back.
  ASSERT_EQ(s->Write(text, 20, nullptr), S_OK);
  s->Release();
  IStream* empty = nullptr;
  ASSERT_EQ(t->CreateStream(u"e", kRW, 0, 0, &empty), S_OK);
  empty->Release();
  t->Release();
  IStorage* m = nullptr;
  ASSERT_EQ(root->CreateStorage(u"M", kRW, 0, 0, &m), S_OK);
  m->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // The signature that begins a compound file, read from the disk while the root is still open:
  // the commit alone must have written it.
  EXPECT_EQ(contentOf(tmp.file("doc.tik")).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  root->Release();

  ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
  // M comes first although T was created first, so the names do not come in the order of creation.
  EXPECT_EQ(root->ElementNames(), (std::vector<std::u16string>{u"M", u"T"}));
  ASSERT_EQ(root->OpenStorage(u"T", nullptr, kRW, nullptr, 0, &t), S_OK);
  ASSERT_EQ(t->OpenStream(u"Contents", nullptr, kRW, 0, &s), S_OK);
  char back[32] = {};
  ULONG got = 0;
  // Asking for 32 bytes of a 20-byte stream is a success; the count tells how much came.
  EXPECT_EQ(s->Read(back, sizeof back, &got), S_OK);
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(std::string(back, got), std::string(text, 20));
  s->Release();
  EXPECT_EQ(t->OpenStream(u"e", nullptr, kRW, 0, &s), S_OK);
  EXPECT_EQ(s->Size(), 0u);
  s->Release();
  EXPECT_EQ(t->DestroyElement(u"e"), S_OK);
  EXPECT_EQ(t->OpenStream(u"e", nullptr, kRW, 0, &s), STG_E_FILENOTFOUND);
  EXPECT_EQ(t->OpenStorage(u"Contents", nullptr, kRW, nullptr, 0, &m), STG_E_FILENOTFOUND);  // a stream, not a storage
  EXPECT_EQ(t->CreateStream(u"a/b", kRW, 0, 0, &s), STG_E_INVALIDNAME);
  t->Release();
  root->Release();  // releasing the root writes what changed
  ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
  ASSERT_EQ(root->OpenStorage(u"T", nullptr, kRW, nullptr, 0, &t), S_OK);
  EXPECT_EQ(t->ElementNames(), std::vector<std::u16string>{u"Contents"});
  t->Release();
  root->Release();
}

// Covers a path that does not exist, a file that is no compound file, and a null name, each with
// its own error code.
TEST_F(Storage, MissingDamagedAndExistingFilesAreTold) {
  IStorage* root = nullptr;
  std::u16string missing = widen(tmp.file("none.tik"));
  EXPECT_EQ(StgOpenStorage(missing.c_str(), nullptr, kRW, nullptr, 0, &root), STG_E_FILENOTFOUND);
  std::string bad = tmp.write("bad.tik", "not a compound file at all");
  EXPECT_EQ(StgOpenStorage(widen(bad).c_str(), nullptr, kRW, nullptr, 0, &root), STG_E_INVALIDHEADER);
  // Without STGM_CREATE an existing file is refused, whatever it contains; with the flag, the next
  // call replaces it by an empty document.
  EXPECT_EQ(StgCreateDocfile(widen(bad).c_str(), kRW, 0, &root), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(StgCreateDocfile(widen(bad).c_str(), kRW | STGM_CREATE, 0, &root), S_OK);
  root->Release();
  ASSERT_EQ(StgOpenStorage(widen(bad).c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
  EXPECT_TRUE(root->ElementNames().empty());
  root->Release();
  EXPECT_EQ(StgOpenStorage(nullptr, nullptr, kRW, nullptr, 0, &root), STG_E_INVALIDNAME);
}

// The exclusion is tried twice, by a second open in the same process and by a child process, and
// must end with the release of the root.
TEST_F(Storage, AnOpenDocumentExcludesOtherProcesses) {
  std::u16string name = widen(tmp.file("held.tik"));
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kRW, 0, &root), S_OK);
  IStorage* again = nullptr;
  EXPECT_EQ(StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &again), STG_E_SHAREVIOLATION);
  // Flushed before the fork, so that buffered output is not copied into the child and written
  // twice.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child makes no test assertions; it answers through its exit code. _exit skips the
    // destructors and exit handlers, which belong to the parent.
    IStorage* other = nullptr;
    HRESULT a = StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &other);
    HRESULT b = StgCreateDocfile(name.c_str(), kRW | STGM_CREATE, 0, &other);
    ::_exit(a == STG_E_SHAREVIOLATION && b == STG_E_SHAREVIOLATION ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  root->Release();
  ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &again), S_OK);
  again->Release();
}

// A document of the old content: storage "T" with the stream "Contents"
// of 4000 bytes and the stream "Old" at the root.
std::string oldContents() {
  std::string s;
  // The alphabet repeated, so byte 27 is 'b'. Lost or shifted bytes change the text, which a run
  // of one letter would hide.
  for (int i = 0; i < 4000; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// Returns nothing because the ASSERT macros need a void function. A failure ends this helper but
// not the test that called it.
void writeOldDocument(const std::u16string& name) {
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kRW, 0, &root), S_OK);
  IStorage* t = nullptr;
  ASSERT_EQ(root->CreateStorage(u"T", kRW, 0, 0, &t), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(t->CreateStream(u"Contents", kRW, 0, 0, &s), S_OK);
  const std::string text = oldContents();
  ASSERT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), nullptr), S_OK);
  s->Release();
  t->Release();
  ASSERT_EQ(root->CreateStream(u"Old", kRW, 0, 0, &s), S_OK);
  s->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();
}

// The names at the root and the text of T/Contents ("-" when missing).
std::pair<std::vector<std::u16string>, std::string> readBack(const std::u16string& name) {
  IStorage* root = nullptr;
  // This text differs from both "-" and the old content, so a document that does not open cannot
  // pass for one without the stream.
  if (StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &root) != S_OK) return {{}, "unreadable"};
  std::pair<std::vector<std::u16string>, std::string> out{root->ElementNames(), "-"};
  IStorage* t = nullptr;
  if (root->OpenStorage(u"T", nullptr, kRW, nullptr, 0, &t) == S_OK) {
    IStream* s = nullptr;
    if (t->OpenStream(u"Contents", nullptr, kRW, 0, &s) == S_OK) {
      // Sized from the stream and then cut to what was really read, so a short read shows up as a
      // shorter text.
      out.second.assign(static_cast<size_t>(s->Size()), '\0');
      ULONG got = 0;
      s->Read(out.second.data(), static_cast<ULONG>(out.second.size()), &got);
      out.second.resize(got);
      s->Release();
    }
    t->Release();
  }
  root->Release();
  return out;
}

// Writes a new document over name with STGM_CREATE: a stream "New" of 64 KB.
HRESULT createNewDocument(const std::u16string& name, IStorage** root) {
  HRESULT hr = StgCreateDocfile(name.c_str(), kRW | STGM_CREATE, 0, root);
  // After a failed create there is no stream to make. When a later step fails, the root is open
  // and the caller has to release it; nothing is committed here.
  if (FAILED(hr)) return hr;
  IStream* s = nullptr;
  hr = (*root)->CreateStream(u"New", kRW, 0, 0, &s);
  if (FAILED(hr)) return hr;
  const std::string big(65536, 'n');
  hr = s->Write(big.data(), static_cast<ULONG>(big.size()), nullptr);
  s->Release();
  return hr;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Replaces one document three times, ending differently each time. Until a commit succeeds, the
// file must keep its old bytes exactly. The committed case has to stay last, since it removes the
// old document that the others compare with.
TEST_F(Storage, ADocumentCreatedAgainStaysWholeUntilTheNewOneIsCommitted) {
  std::filesystem::create_directories(tmp.file("docs"));
  const std::string path = tmp.file("docs/held.tik");
  const std::u16string name = widen(path);
  writeOldDocument(name);
  const std::string before = contentOf(path);
  ASSERT_FALSE(before.empty());
  const auto old = readBack(name);
  ASSERT_EQ(old.first, (std::vector<std::u16string>{u"Old", u"T"}));
  ASSERT_EQ(old.second, oldContents());

  enum class Ending { ProcessEnds, WritesFail, Committed };
  const struct {
    const char* what;
    Ending ending;
  } cases[] = {
      {"the process ends between create and commit", Ending::ProcessEnds},
      {"every write of the new document fails", Ending::WritesFail},
      {"the new document is committed", Ending::Committed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ending == Ending::ProcessEnds) {
      // Neither a commit nor a release, as when the program crashes.
      std::fflush(nullptr);
      pid_t pid = ::fork();
      if (pid == 0) {
        IStorage* root = nullptr;
        // Checked inside the child while the new document is open, so the create and the 64 KB
        // write are shown to leave the file alone, not just the end of the process.
        const bool ok = createNewDocument(name, &root) == S_OK && contentOf(path) == before;
        ::_exit(ok ? 0 : 1);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the create failed or touched the file";
    } else if (c.ending == Ending::WritesFail) {
      // Files may not grow past 32 KB (root is not exempt): the 64 KB
      // document can be written neither by the commit nor by the release.
      rlimit old{};
      ::getrlimit(RLIMIT_FSIZE, &old);
      // Growing a file past the limit raises SIGXFSZ, which would end the process. With the signal
      // ignored the write fails with an error instead, and the commit can report it.
      auto handler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      // Lowers the soft limit and keeps the hard one, so the process may raise it again
      // afterwards.
      small.rlim_cur = 32768;
      ::setrlimit(RLIMIT_FSIZE, &small);
      IStorage* root = nullptr;
      // The results are kept and asserted after the limit and the handler are restored: an ASSERT
      // in between would return with both still changed, for every later test in the process.
      const HRESULT created = createNewDocument(name, &root);
      const HRESULT committed = root ? root->Commit(STGC_DEFAULT) : created;
      // Released while the limit still holds, because a release also writes what has changed and
      // that attempt must fail too.
      if (root) root->Release();
      ::setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, handler);
      ASSERT_EQ(created, S_OK);
      EXPECT_EQ(committed, STG_E_WRITEFAULT);
    } else {
      IStorage* root = nullptr;
      ASSERT_EQ(createNewDocument(name, &root), S_OK);
      EXPECT_EQ(contentOf(path), before) << "nothing is written before the commit";
      ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
      root->Release();
    }
    // No temporary file is left beside the document.
    EXPECT_EQ(filesIn(tmp.file("docs")), std::vector<std::string>{"held.tik"});
    const auto back = readBack(name);
    if (c.ending == Ending::Committed) {
      EXPECT_EQ(back.first, std::vector<std::u16string>{u"New"});
      // T is gone along with its stream: the new document replaces the old one and is not merged
      // into it.
      EXPECT_EQ(back.second, "-");
    } else {
      // Compared as bytes first and then through the storage calls, which also shows that the old
      // document can still be opened and is not left locked.
      EXPECT_EQ(contentOf(path), before);
      EXPECT_EQ(back.first, old.first);
      EXPECT_EQ(back.second, old.second);
    }
  }
}

}  // namespace
