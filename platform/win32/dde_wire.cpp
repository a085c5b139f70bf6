/*
 * Encodes conversation messages as binary frames and rebuilds them from a byte stream that may be
 * cut anywhere. A frame is a fixed little-endian header followed by the name and then the data,
 * whose lengths the header carries. Reader keeps unfinished input between calls, so chunks must
 * arrive in stream order; each header passes through decodeHeader before its lengths are used.
 */
#include "platform/win32/dde_wire.h"

#include <algorithm>

namespace platform::ddewire {

namespace {

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Built from bytes, so the result depends neither on the host's byte order nor on p's alignment:
// 0x34 0x12 gives 0x1234.
uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

std::nullopt_t refuse(std::string* why, const char* text) {
  if (why) *why = text;
  return std::nullopt;
}

}  // namespace

// Checks no lengths itself; a name or data beyond kMaxName or kMaxData yields a frame that
// decodeHeader refuses.
std::string encode(const Header& h, std::string_view name, std::string_view data) {
  std::string out;
  out.reserve(kHeaderSize + name.size() + data.size());
  put32(out, kMagic);
  put16(out, kVersion);
  put16(out, static_cast<uint16_t>(h.type));
  put32(out, h.transaction);
  put32(out, h.status);
  put32(out, h.format);
  put32(out, static_cast<uint32_t>(name.size()));
  put32(out, static_cast<uint32_t>(data.size()));
  out.append(name);
  out.append(data);
  return out;
}

// Reads up to offset 27 without a length check, so the caller must have a whole header at p.
std::optional<Header> decodeHeader(const unsigned char* p, std::string* why) {
  if (get32(p) != kMagic) return refuse(why, "not a DDE frame");
  if (get16(p + 4) != kVersion) return refuse(why, "another version of the DDE frames");
  const uint16_t type = get16(p + 6);
  if (type < static_cast<uint16_t>(Type::Connect) || type > static_cast<uint16_t>(Type::Disconnect))
    return refuse(why, "unknown frame type");
  Header h;
  h.type = static_cast<Type>(type);
  h.transaction = get32(p + 8);
  h.status = get32(p + 12);
  h.format = get32(p + 16);
  h.nameLength = get32(p + 20);
  h.dataLength = get32(p + 24);
  if (h.nameLength > kMaxName) return refuse(why, "name too long");
  if (h.dataLength > kMaxData) return refuse(why, "data too long");
  return h;
}

// Appends finished items to out; those found before a malformed frame stay there even though the
// call returns false. After that, every call fails.
bool Reader::take(std::string_view bytes, std::vector<Item>* out, std::string* why) {
  if (broken_) return false;
  auto breakOff = [&](std::string text) {
    if (why) *why = std::move(text);
    broken_ = true;
    in_.clear();
    return false;
  };
  in_.append(bytes);
  size_t at = 0;
  for (;;) {
    // Discards an oversized body as it arrives: with 24 bytes to skip and 9 present, 15 remain for
    // later calls. The item, without name or data, is reported once the count reaches zero.
    if (skip_ > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(skip_, in_.size() - at));
      at += n;
      skip_ -= n;
      if (skip_ > 0) break;
      Item item;
      item.kind = Item::Oversized;
      item.header = skipped_;
      out->push_back(std::move(item));
      continue;
    }
    if (!header_) {
      if (in_.size() - at < kHeaderSize) break;
      std::string reason;
      auto h = decodeHeader(reinterpret_cast<const unsigned char*>(in_.data() + at), &reason);
      if (!h) return breakOff(reason);
      at += kHeaderSize;
      if (h->dataLength > limit_) {
        // Only a server that has already seen a Connect skips an oversized poke and stays in step
        // with the stream; otherwise the reader breaks.
        if (!server_ || h->type != Type::Poke || !connectSeen_) return breakOff("data over the limit");
        skip_ = uint64_t{h->nameLength} + h->dataLength;
        skipped_ = *h;
        continue;
      }
      // Kept across calls, so a body still incomplete doesn't get its header parsed twice.
      header_ = h;
    }
    const size_t need = size_t{header_->nameLength} + header_->dataLength;
    if (in_.size() - at < need) break;
    Item item;
    item.header = *header_;
    item.name = in_.substr(at, header_->nameLength);
    item.data = in_.substr(at + header_->nameLength, header_->dataLength);
    at += need;
    header_.reset();
    if (item.header.type == Type::Connect) connectSeen_ = true;
    out->push_back(std::move(item));
  }
  // Drops consumed bytes once per call; the unfinished tail waits for the next chunk.
  in_.erase(0, at);
  return true;
}

}  // namespace platform::ddewire
