// Opens any bytes as a compound file and walks it as the tick store does:
// every storage and stream by name, each stream read whole and with
// seeks. With the first byte odd the file is opened for writing, a stream
// is added and the document committed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "platform/storage/storage.h"

namespace {

void readStream(IStream* s, uint8_t seek) {
  std::vector<uint8_t> buf(4096);
  ULONG got = 0;
  uint64_t total = 0;
  while (SUCCEEDED(s->Read(buf.data(), ULONG(buf.size()), &got)) && got > 0 && total < (1u << 22)) total += got;
  uint64_t at = 0;
  s->Seek(-int64_t(seek), STREAM_SEEK_END, &at);
  s->Read(buf.data(), 16, &got);
  zevfuzz::check(got <= 16);
  s->Seek(int64_t(seek) * 97, STREAM_SEEK_SET, &at);
  s->Read(buf.data(), ULONG(buf.size()), &got);
}

void walk(IStorage* st, int depth, uint8_t seek) {
  for (const std::u16string& name : st->ElementNames()) {
    IStream* s = nullptr;
    if (SUCCEEDED(st->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) && s) {
      readStream(s, seek);
      s->Release();
      continue;
    }
    IStorage* sub = nullptr;
    if (depth < 6 && SUCCEEDED(st->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub)) && sub) {
      walk(sub, depth + 1, seek);
      sub->Release();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zevfuzz::Input in(data, size);
  const uint8_t way = in.byte();
  const std::string path = zevfuzz::put("ticks.stg", in.rest()).string();
  const std::u16string name = platform::storage::widen(path);
  const bool write = way & 1;
  IStorage* root = nullptr;
  const DWORD mode = (write ? STGM_READWRITE : STGM_READ) | STGM_SHARE_EXCLUSIVE;
  if (FAILED(StgOpenStorage(name.c_str(), nullptr, mode, nullptr, 0, &root)) || !root) return 0;
  walk(root, 0, way >> 1);
  if (write) {
    IStream* s = nullptr;
    if (SUCCEEDED(root->CreateStream(u"added", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &s)) && s) {
      ULONG n = 0;
      s->Write(data, ULONG(size < 512 ? size : 512), &n);
      s->Release();
    }
    root->Commit(STGC_DEFAULT);
  }
  root->Release();
  return 0;
}
