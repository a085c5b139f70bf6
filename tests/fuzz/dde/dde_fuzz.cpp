// Reads any bytes as what a DDE peer sends: the first byte picks the side
// (server or client) and the size of the pieces the stream arrives in; the
// frames are cut as the conversations' reader cuts them, and every poke's
// data goes through the pager spooler's record checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "platform/pager/spool.h"
#include "platform/win32/dde_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::ddewire::Reader;
  zevfuzz::Input in(data, size);
  const uint8_t how = in.byte();
  const bool server = how & 1;
  const size_t piece = static_cast<size_t>(how >> 1) + 1;
  constexpr size_t kLimit = 512;
  Reader reader(kLimit, server);
  std::vector<Reader::Item> items;
  bool whole = true;
  while (in.left() > 0 && whole) {
    whole = reader.take(in.take(piece), &items);
    // Never more than one frame's worth is kept.
    zevfuzz::check(reader.buffered() < platform::ddewire::kHeaderSize + platform::ddewire::kMaxName + kLimit + piece);
  }
  for (const Reader::Item& item : items) {
    zevfuzz::check(item.name.size() <= platform::ddewire::kMaxName);
    zevfuzz::check(item.data.size() <= kLimit);
    if (item.kind == Reader::Item::Oversized) zevfuzz::check(server && item.header.dataLength > kLimit);
    if (item.header.type != platform::ddewire::Type::Poke || item.kind != Reader::Item::Frame) continue;
    std::string why;
    if (auto d = pager::parseDelimiter(item.data, &why)) zevfuzz::check(!d->empty() && d->size() <= pager::kMaxDelimiter);
    else zevfuzz::check(!why.empty());
    if (auto p = pager::cutRecord(item.data, "|", &why)) {
      zevfuzz::check(!p->subscriber.empty());
      zevfuzz::check(p->subscriber.size() + 1 + p->text.size() + 2 == item.data.size());
    } else {
      zevfuzz::check(!why.empty());
    }
  }
  return 0;
}
