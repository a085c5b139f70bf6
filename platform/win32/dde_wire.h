#pragma once
// The frames that DDE conversations exchange over their Unix-domain socket
// (docs/dde-wire.md): a fixed 28-byte little-endian header, then the name
// (topic or item) and the data. One format for both sides; tests use it to
// play a peer that misbehaves.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ddewire {

constexpr uint32_t kMagic = 0x4544445A;  // "ZDDE" as it lies in the file
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 28;
// Longest topic or item name (the DDE string limit).
constexpr uint32_t kMaxName = 255;
// No frame's data may be longer; a peer that announces more is dropped.
constexpr uint32_t kMaxData = 16u << 20;

enum class Type : uint16_t {
  Connect = 1,         // client: the topic in the name
  ConnectAck = 2,      // server: the conversation stands
  ConnectRefused = 3,  // server: no conversation on that topic
  Poke = 4,            // client: item in the name, the format, the data
  PokeAck = 5,         // server: status carries DDE_FACK
  PokeRefused = 6,     // server: status carries DDE_FBUSY or 0
  Disconnect = 7,      // either side, before it closes
};

struct Header {
  Type type = Type::Connect;
  uint32_t transaction = 0;  // a poke's number, echoed by its answer
  uint32_t status = 0;
  uint32_t format = 0;
  uint32_t nameLength = 0;
  uint32_t dataLength = 0;
};

// The whole frame: header, name, data.
std::string encode(const Header& h, std::string_view name, std::string_view data);
inline std::string encode(Type type, uint32_t transaction, uint32_t status, uint32_t format, std::string_view name,
                          std::string_view data) {
  Header h;
  h.type = type;
  h.transaction = transaction;
  h.status = status;
  h.format = format;
  return encode(h, name, data);
}

// The header at the start of `bytes` (at least kHeaderSize of them); nothing
// when the magic, version or type is wrong or a length is over its limit
// (*why says which).
std::optional<Header> decodeHeader(const unsigned char* bytes, std::string* why = nullptr);

// Cuts a peer's byte stream into frames. Data over `limit` ends the stream,
// except a server's poke after the connect: that one is skipped as it
// arrives (never kept) and reported as Oversized, for the server to refuse.
class Reader {
 public:
  struct Item {
    enum Kind { Frame, Oversized } kind = Frame;
    Header header;
    std::string name, data;
  };
  Reader(size_t limit, bool server) : limit_(limit), server_(server) {}
  // Appends what arrived and the frames it completes to *out; false (for
  // good) once the stream breaks the frames, *why saying how.
  bool take(std::string_view bytes, std::vector<Item>* out, std::string* why = nullptr);
  size_t buffered() const { return in_.size(); }

 private:
  size_t limit_;
  bool server_;
  bool connectSeen_ = false;
  bool broken_ = false;
  std::string in_;
  std::optional<Header> header_;
  uint64_t skip_ = 0;
  Header skipped_;
};

}  // namespace platform::ddewire
