// Structured storage: compound files of storages and streams.
#include "platform/storage/storage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/test_env.h"

namespace {

using platform::storage::widen;

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Storage : public zevtest::IsolatedTest {};

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

TEST_F(Storage, StoragesAndStreamsRoundTripThroughARealCompoundFile) {
  std::u16string name = widen(tmp.file("doc.tik"));
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kRW, 0, &root), S_OK);
  IStorage* t = nullptr;
  ASSERT_EQ(root->CreateStorage(u"T", kRW, 0, 0, &t), S_OK);
  EXPECT_EQ(root->CreateStorage(u"t", kRW, 0, 0, &t), STG_E_FILEALREADYEXISTS);  // names ignore case
  IStream* s = nullptr;
  ASSERT_EQ(t->CreateStream(u"Contents", kRW, 0, 0, &s), S_OK);
  EXPECT_EQ(t->OpenStream(u"contents", nullptr, kRW, 0, &s), STG_E_ACCESSDENIED);  // open once at a time
  const char text[] = "twenty bytes of data";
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
  EXPECT_EQ(contentOf(tmp.file("doc.tik")).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  root->Release();

  ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
  EXPECT_EQ(root->ElementNames(), (std::vector<std::u16string>{u"M", u"T"}));
  ASSERT_EQ(root->OpenStorage(u"T", nullptr, kRW, nullptr, 0, &t), S_OK);
  ASSERT_EQ(t->OpenStream(u"Contents", nullptr, kRW, 0, &s), S_OK);
  char back[32] = {};
  ULONG got = 0;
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

TEST_F(Storage, MissingDamagedAndExistingFilesAreTold) {
  IStorage* root = nullptr;
  std::u16string missing = widen(tmp.file("none.tik"));
  EXPECT_EQ(StgOpenStorage(missing.c_str(), nullptr, kRW, nullptr, 0, &root), STG_E_FILENOTFOUND);
  std::string bad = tmp.write("bad.tik", "not a compound file at all");
  EXPECT_EQ(StgOpenStorage(widen(bad).c_str(), nullptr, kRW, nullptr, 0, &root), STG_E_INVALIDHEADER);
  EXPECT_EQ(StgCreateDocfile(widen(bad).c_str(), kRW, 0, &root), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(StgCreateDocfile(widen(bad).c_str(), kRW | STGM_CREATE, 0, &root), S_OK);
  root->Release();
  ASSERT_EQ(StgOpenStorage(widen(bad).c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
  EXPECT_TRUE(root->ElementNames().empty());
  root->Release();
  EXPECT_EQ(StgOpenStorage(nullptr, nullptr, kRW, nullptr, 0, &root), STG_E_INVALIDNAME);
}

TEST_F(Storage, AnOpenDocumentExcludesOtherProcesses) {
  std::u16string name = widen(tmp.file("held.tik"));
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kRW, 0, &root), S_OK);
  IStorage* again = nullptr;
  EXPECT_EQ(StgOpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &again), STG_E_SHAREVIOLATION);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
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

}  // namespace
