// Streams on memory and in compound files, objects saved to and loaded from
// streams with the classes the caller allows, and a control that persists
// itself through IPersistStreamInit and IPersistStorage.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ole/olectl.h"
#include "platform/ole/persist.h"
#include "platform/win32/module.h"
#include "support/test_env.h"
#include "tests/platform/ole/modules/tape_ids.h"
#include "tests/platform/ole/tape_fixture.h"

namespace {

using platform::ole::VariantGuard;

using tapetest::memoryStream;
using tapetest::TapeHost;

// Returns what the shell command prints. If it cannot be started the result is empty, so the
// caller's comparison fails instead of the helper.
std::string run(const std::string& command) {
  std::string out;
  // The deleter is pclose, not fclose, so the child process is also waited for.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

// The bytes of "gsf dump": lines "offset | hex bytes | text".
std::string hexDumpBytes(const std::string& dump) {
  std::string out;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(at, end - at);
    at = end + 1;
    // The hex column lies between the first and the last separator. A line with fewer than two
    // separators, such as a heading or a message, is skipped.
    const size_t a = line.find(" | "), b = line.rfind(" | ");
    if (a == std::string::npos || b == a) continue;
    const std::string hex = line.substr(a + 3, b - a - 3);
    // Each byte takes three places, two digits and a space: in "13 00" the pairs start at 0 and 3.
    for (size_t i = 0; i + 1 < hex.size() + 1; i += 3) {
      const std::string pair = hex.substr(i, 2);
      // Blanks that pad a short last row are not digits and add no byte.
      if (pair.size() == 2 && std::isxdigit(static_cast<unsigned char>(pair[0])))
        out += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
  }
  return out;
}

// Reads from the start whatever the position was and leaves the stream at its end, so a caller
// that reads on must seek back first.
std::string bytesOf(IStream* s) {
  std::string out(static_cast<size_t>(s->Size()), '\0');
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
  // Cut to what was really read, so a short read shows as a shorter string and not as trailing
  // zeros.
  out.resize(got);
  return out;
}

TEST(Streams, OnMemoryAndInACompoundFileTheyReadSeekStatAndAnswerAsUnknown) {
  IStream* m = memoryStream();
  ASSERT_NE(m, nullptr);
  ULONG n = 0;
  ASSERT_EQ(m->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  uint64_t pos = 0;
  ASSERT_EQ(m->Seek(2, STREAM_SEEK_SET, &pos), S_OK);
  char buf[8] = {};
  ASSERT_EQ(m->Read(buf, 8, &n), S_OK);
  // Eight bytes were asked for from position 2 of 6: a short read succeeds and reports its count.
  EXPECT_EQ(n, 4u) << "what was there";
  EXPECT_STREQ(buf, "cdef");
  STATSTG st;
  ASSERT_EQ(m->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(st.cbSize, 6u);
  EXPECT_EQ(m->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  // Any address that is not null would do; it stands for memory that the stream did not allocate.
  void* hglobal = &n;
  IStream* none = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(hglobal, TRUE, &none), STG_E_INVALIDPARAMETER) << "memory of someone else's";

  // As the taskbar hands it over: an IUnknown in a variant, asked for IStream.
  {
    // The variant holds a reference of its own, which the guard gives back at the end of the
    // block.
    VariantGuard v(platform::ole::varUnknown(m));
    void* p = nullptr;
    ASSERT_EQ(v.v.punkVal->QueryInterface(IID_IStream, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(m));
    static_cast<IStream*>(p)->Release();
    EXPECT_EQ(v.v.punkVal->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
    // A refused query must clear the output, which still held the pointer from the query before.
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(m->Release(), 0u) << "the variant and the query gave back what they took";

  zevtest::TempDir dir;
  IStorage* root = nullptr;
  const std::u16string path = platform::storage::widen(dir.file("streams.stg"));
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
  IStream* f = nullptr;
  ASSERT_EQ(root->CreateStream(u"Values", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &f), S_OK);
  ASSERT_EQ(f->Write("xyz", 3, &n), S_OK);
  ASSERT_EQ(f->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.name, u"Values");
  EXPECT_EQ(st.cbSize, 3u);
  ASSERT_EQ(f->Stat(&st, STATFLAG_NONAME), S_OK);
  // The same structure held "Values" a moment ago, so the call has to clear the name, not just
  // leave it out.
  EXPECT_TRUE(st.name.empty());
  void* p = nullptr;
  ASSERT_EQ(f->QueryInterface(IID_IUnknown, &p), S_OK);
  static_cast<IStream*>(p)->Release();
  ASSERT_EQ(root->QueryInterface(IID_IStorage, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(root));
  // Gives back the reference the query took. The storage stays open through the first one until
  // the stream made from it is released.
  root->Release();
  f->Release();
  root->Release();
}

// An object of the test's own that keeps one value record.
constexpr CLSID kNote{0x5A0C1E03, 1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr CLSID kOther{0x5A0C1E03, 2, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
// Counts the objects that loading makes; each case sets it back to zero.
int g_made = 0;

class Note final : public IPersistStream {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IPersistStream || iid == IID_IPersist)) return E_NOINTERFACE;
    *out = static_cast<IPersistStream*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    const uint32_t n = --refs;
    // A Note deletes itself at the last release, so it must be made with new.
    if (!n) delete this;
    return n;
  }
  HRESULT GetClassID(CLSID* out) override {
    *out = kNote;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream* s) override { return platform::ole::readValueRecord(s, &value.v, {}); }
  HRESULT Save(IStream* s, BOOL) override { return platform::ole::writeValueRecord(s, value.v); }
  HRESULT GetSizeMax(uint64_t*) override { return E_NOTIMPL; }
  VariantGuard value;
  uint32_t refs = 1;
};

// The new object's count starts at one, and that reference passes to the caller.
IUnknown* makeNote() {
  ++g_made;
  return new Note;
}

TEST(ObjectsInStreams, OnlyAllowedClassesAreMadeAndShortStreamsFail) {
  Note* note = new Note;
  note->value.v = platform::ole::varString("kept");
  IStream* s = memoryStream();
  ASSERT_EQ(OleSaveToStream(note, s), S_OK);
  // A null object is saved as a class identifier of its own and nothing after it, which is the
  // last 16 of the bytes counted below.
  ASSERT_EQ(OleSaveToStream(nullptr, s), S_OK);
  note->Release();
  const std::string bytes = bytesOf(s);
  // Class identifier 16, type 2, count 4, "kept" 4, wide zero 2 and the null object's identifier
  // 16: 44 bytes.
  ASSERT_EQ(bytes.size(), 16u + 2 + 4 + 4 + 2 + 16u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x03) << "Data1 little-endian first";
  EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0x5A);

  const std::vector<platform::ole::AllowedClass> allowed{{kNote, &makeNote}};
  // Uses the same maker under another class, so a refusal can come only from the identifier.
  const std::vector<platform::ole::AllowedClass> others{{kOther, &makeNote}};
  struct Case {
    const char* name;
    size_t keep;  // bytes of the stream kept
    const std::vector<platform::ole::AllowedClass>* allowed;
    HRESULT hr;
    int made;
  };
  const Case cases[] = {
      {"allowed", bytes.size(), &allowed, S_OK, 1},
      {"a class the caller does not allow", bytes.size(), &others, REGDB_E_CLASSNOTREG, 0},
      {"nothing allowed", bytes.size(), nullptr, REGDB_E_CLASSNOTREG, 0},
      {"cut inside the class id", 9, &allowed, STG_E_READFAULT, 0},
      {"cut inside the string", 16 + 2 + 4 + 2, &allowed, STG_E_READFAULT, 1},
  };
  const std::vector<platform::ole::AllowedClass> empty;
  for (const Case& c : cases) {
    g_made = 0;
    IStream* in = memoryStream();
    in->Write(bytes.data(), static_cast<ULONG>(c.keep), nullptr);
    in->Seek(0, STREAM_SEEK_SET, nullptr);
    // An impossible pointer, so that null afterwards proves the call wrote the output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(OleLoadFromStream(in, c.allowed ? *c.allowed : empty, IID_IPersistStream, &out), c.hr) << c.name;
    EXPECT_EQ(g_made, c.made) << c.name;
    uint64_t pos = 0;
    in->Seek(0, STREAM_SEEK_CUR, &pos);
    EXPECT_LE(pos, c.keep) << c.name;
    if (c.hr == S_OK) {
      ASSERT_NE(out, nullptr);
      // The void pointer holds an IPersistStream, so it goes back to that type before the step
      // down to Note.
      auto* back = static_cast<Note*>(static_cast<IPersistStream*>(out));
      EXPECT_STREQ(back->value.v.bstrVal, "kept");
      back->Release();
      // The null object after it.
      EXPECT_EQ(OleLoadFromStream(in, allowed, IID_IPersistStream, &out), S_OK);
      EXPECT_EQ(out, nullptr);
    } else {
      EXPECT_EQ(out, nullptr) << c.name;
    }
    in->Release();
  }

  // A string record whose count is more than the stream holds reads none of it.
  IStream* lying = memoryStream();
  // The count is 0x7FFFFFFF, but two bytes follow it. It must be checked against what is left
  // before memory is taken or the text is read.
  const uint8_t record[] = {VT_BSTR, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
  lying->Write(record, sizeof record, nullptr);
  lying->Seek(0, STREAM_SEEK_SET, nullptr);
  VariantGuard v;
  EXPECT_EQ(platform::ole::readValueRecord(lying, &v.v, {}), STG_E_READFAULT);
  uint64_t pos = 0;
  lying->Seek(0, STREAM_SEEK_CUR, &pos);
  // Two bytes of type and four of count.
  EXPECT_EQ(pos, 6u) << "the type and the count only";
  lying->Release();
  s->Release();
}

// A stream that takes limit bytes and then fails.
class FailingStream final : public IStream {
 public:
  explicit FailingStream(ULONG limit) : left(limit) {}
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT Read(void*, ULONG, ULONG* read) override {
    if (read) *read = 0;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    // A write larger than the room left is refused whole: nothing is counted and the room stays
    // the same.
    if (size > left) return STG_E_WRITEFAULT;
    left -= size;
    if (written) *written = size;
    return S_OK;
  }
  HRESULT Seek(int64_t, DWORD, uint64_t*) override { return S_OK; }
  HRESULT SetSize(uint64_t) override { return S_OK; }
  HRESULT Commit(DWORD) override { return S_OK; }
  uint64_t Size() const override { return 0; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  ULONG left;
};

TEST_F(TapeHost, SavesAndLoadsThroughAMemoryStreamAndACompoundFile) {
  CWnd first, second;
  COleControl* a = makeTape(first);
  COleControl* b = makeTape(second, 11);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  COleDispatchDriver da(a->GetIDispatch(FALSE), FALSE), db(b->GetIDispatch(FALSE), FALSE);
  auto* persist = query<IPersistStreamInit>(a, IID_IPersistStreamInit);
  EXPECT_EQ(persist->IsDirty(), S_FALSE) << "new";
  ASSERT_EQ(da.SetProperty(tapetest::kDispBackColor, VT_UI4, 0x00336699u), S_OK);
  ASSERT_EQ(da.SetProperty(tapetest::kDispRows, VT_I4, 3), S_OK);
  // Three letters and a zero, four letters and a zero, and the zero ending the list make 10 bytes.
  VARIANT list = platform::ole::varBytes("IBM\0MSFT\0\0", 10);
  ASSERT_EQ(da.SetProperty(tapetest::kDispList, VT_VARIANT, &list), S_OK);
  // The control made its own copy in SetList, so the test frees its own.
  VariantClear(&list);
  EXPECT_EQ(persist->IsDirty(), S_OK);

  // A stream that fails part way leaves the control dirty.
  FailingStream failing(20);
  EXPECT_EQ(persist->Save(&failing, TRUE), STG_E_WRITEFAULT);
  EXPECT_EQ(persist->IsDirty(), S_OK) << "only a complete save makes it clean";
  IStream* m = memoryStream();
  ASSERT_EQ(persist->Save(m, FALSE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK) << "without clearing";
  uint64_t max = 0;
  ASSERT_EQ(persist->GetSizeMax(&max), S_OK);
  // The control reports the exact size of a save, not just an upper limit.
  EXPECT_EQ(max, m->Size());
  m->SetSize(0);
  // Cutting the stream to nothing does not move its position, so without the seek the second save
  // would start behind a gap.
  m->Seek(0, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(persist->Save(m, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  // The bytes: version, extent, then the records in order.
  const std::string bytes = bytesOf(m);
  const std::string head("\x02\x02\x00\x00", 4);
  EXPECT_EQ(bytes.substr(0, 4), head);
  int32_t cx = 0, cy = 0;
  std::memcpy(&cx, bytes.data() + 4, 4);
  std::memcpy(&cy, bytes.data() + 8, 4);
  // At 96 pixels to the inch and 2540 units to the inch, 192 pixels are 5080 units and 48 are
  // 1270.
  EXPECT_EQ(cx, 192 * 2540 / 96) << "HIMETRIC";
  EXPECT_EQ(cy, 48 * 2540 / 96);
  // The records start at 12, after 4 bytes of version and 8 of extent; the colour's bytes are
  // stored lowest first.
  EXPECT_EQ(bytes.substr(12, 6), std::string("\x13\x00\x99\x66\x33\x00", 6)) << "the colour as VT_UI4";
  EXPECT_EQ(bytes.substr(18, 6), std::string("\x03\x00\x03\x00\x00\x00", 6)) << "the rows";
  // Searched for, because the font's record lies before it and has no fixed length here. The
  // count, 0x0C, is the 10 bytes of the list and the two of the wide zero.
  EXPECT_NE(bytes.find(std::string("\x08\x00\x0C\x00\x00\x00IBM\0MSFT\0\0\0\0", 18)), std::string::npos)
      << "the list: its bytes and a wide zero";

  // Into the second tape.
  m->Seek(0, STREAM_SEEK_SET, nullptr);
  auto* persistB = query<IPersistStreamInit>(b, IID_IPersistStreamInit);
  ASSERT_EQ(persistB->Load(m), S_OK);
  uint32_t color = 0;
  LONG rows = 0;
  VariantGuard back;
  ASSERT_EQ(db.GetProperty(tapetest::kDispBackColor, VT_UI4, &color), S_OK);
  ASSERT_EQ(db.GetProperty(tapetest::kDispRows, VT_I4, &rows), S_OK);
  ASSERT_EQ(db.GetProperty(tapetest::kDispList, VT_VARIANT, &back.v), S_OK);
  EXPECT_EQ(color, 0x00336699u);
  EXPECT_EQ(rows, 3);
  ASSERT_EQ(back.v.vt, VT_BSTR);
  // Built from the byte length, since a plain C string would end after "IBM".
  EXPECT_EQ(std::string(back.v.bstrVal, SysStringByteLen(back.v.bstrVal)), std::string("IBM\0MSFT\0\0", 10));
  EXPECT_EQ(persistB->IsDirty(), S_OK) << "loading changed it";
  ASSERT_EQ(persistB->InitNew(), S_OK);
  EXPECT_EQ(persistB->IsDirty(), S_FALSE);

  // Through a storage: the same bytes in its "Contents" stream, which
  // libgsf's own tool lists and dumps.
  const std::string path = tmp.file("tape.stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(platform::storage::widen(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                             0, &root),
            S_OK);
  auto* storage = query<IPersistStorage>(a, IID_IPersistStorage);
  // Makes the control dirty again and gives the storage a value that the memory stream does not
  // have.
  ASSERT_EQ(da.SetProperty(tapetest::kDispRows, VT_I4, 4), S_OK);
  ASSERT_EQ(storage->IsDirty(), S_OK);
  ASSERT_EQ(storage->Save(root, TRUE), S_OK);
  EXPECT_EQ(storage->SaveCompleted(root), S_OK);
  // Checked after SaveCompleted, which closes the sequence that Save began.
  EXPECT_EQ(storage->IsDirty(), S_FALSE);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // Committed and released before the tool runs, so that the file is complete and no longer held
  // open.
  root->Release();
  const std::string listing = run("gsf list '" + path + "' 2>&1");
  EXPECT_NE(listing.find("Contents"), std::string::npos) << listing;
  const std::string dumped = run("gsf dump '" + path + "' Contents 2>&1");
  IStream* same = memoryStream();
  // Saved from the same state without clearing anything, so both ways of saving must give equal
  // bytes.
  ASSERT_EQ(persist->Save(same, FALSE), S_OK);
  EXPECT_EQ(hexDumpBytes(dumped), bytesOf(same)) << "the stream's bytes as libgsf reads them\n" << dumped;
  same->Release();

  ASSERT_EQ(StgOpenStorage(platform::storage::widen(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                           0, &root),
            S_OK);
  auto* storageB = query<IPersistStorage>(b, IID_IPersistStorage);
  ASSERT_EQ(storageB->Load(root), S_OK);
  root->Release();
  ASSERT_EQ(db.GetProperty(tapetest::kDispRows, VT_I4, &rows), S_OK);
  // Four rows were set after the memory stream was saved, so the value can have come only from the
  // storage.
  EXPECT_EQ(rows, 4);
  m->Release();
}

}  // namespace
