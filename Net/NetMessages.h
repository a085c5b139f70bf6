#pragma once
// The messages between the client and a data server: types, the 8-byte
// header, a writer that lays bodies out little-endian and packed, and a
// reader that never steps past the end of the message it was given. Both the
// client library and the stand-in data server build and parse with these.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little, "wire layouts assume a little-endian host");

namespace netmsg {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kCompressedBit = 0x80000000u;
constexpr uint32_t kLengthMask = 0x7FFFFFFFu;

enum Type : uint16_t {
  KeepAlive = 0,
  // server to client
  EodRecords = 100,
  Headlines = 101,
  Story = 102,
  QuoteUpdates = 103,
  ListReply = 104,
  TickBars = 105,
  UpdateRequired = 106,
  RequestsEnded = 107,
  EodCounter = 108,
  ExchangeTable = 109,
  LogonAccepted = 110,
  Broadcast = 111,
  PropertyTable = 112,
  SessionInfo = 113,
  Entitlements = 114,
  ServerTime = 115,
  LogonRefused = 116,
  SecurityChanges = 117,
  RedirectAddress = 118,
  KeepAliveParams = 119,
  // client to server
  CancelHeadlines = 200,
  ReqHeadlines = 201,
  ReqStory = 202,
  CancelEod = 300,
  CancelRanked = 301,
  CancelQuotes = 302,
  CancelTicks = 303,
  ModifyQuotes = 304,
  ReqRanked = 306,
  ReqQuotes = 307,
  ReqSecList = 308,
  ReqSession = 310,
  ReqTicks = 311,
  ReqEod = 312,
  ReqRanked3 = 313,
  BroadcastReply = 400,
  Logon = 401,
  Logoff = 402,  // both ways: 8 bytes from the client, 16 from the server
};

// Sizes of the records that replies carry.
constexpr size_t kPriceRecordSize = 28;     // end-of-day record
constexpr size_t kTickRecordSize = 13;      // time, volume, price, attribute
constexpr size_t kMinuteBarSize = 24;       // time, volume, open, close, high, low
constexpr size_t kLiveTickBarSize = 27;     // a bar and three bytes
constexpr size_t kSessionInfoSize = 38;
constexpr size_t kHolidayEntrySize = 10;
constexpr size_t kSecChangeSize = 56;
constexpr size_t kEodDataSize = 10;
constexpr size_t kTickDataSize = 16;
constexpr size_t kOptionFilterSize = 24;
constexpr size_t kLogonBufferSize = 216;

// Field-record value types.
enum ValueType : uint8_t { Number = 1, Text = 2, Double = 7, Float = 8, Integer = 9 };

inline uint32_t loadU32(const void* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline uint16_t loadU16(const void* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void storeU32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void storeU16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The length word without the compression bit, and the type word.
inline uint32_t frameLength(const void* msg) { return loadU32(msg) & kLengthMask; }
inline uint16_t frameType(const void* msg) { return loadU16(static_cast<const uint8_t*>(msg) + 4); }

// Builds one message: header first, body appended, length set by finish().
class Writer {
 public:
  explicit Writer(uint16_t type, size_t reserve = 64);
  Writer& u8(uint8_t v) { bytes_.push_back(v); return *this; }
  Writer& u16(uint16_t v) { return raw(&v, 2); }
  Writer& u32(uint32_t v) { return raw(&v, 4); }
  Writer& i32(int32_t v) { return raw(&v, 4); }
  Writer& f32(float v) { return raw(&v, 4); }
  Writer& f64(double v) { return raw(&v, 8); }
  Writer& raw(const void* p, size_t n);
  Writer& zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); return *this; }
  // The text and its terminating zero.
  Writer& text(std::string_view s);
  // A text cut to at most max - 1 characters, zero-padded to max bytes.
  Writer& fixedText(std::string_view s, size_t max);
  size_t size() const { return bytes_.size(); }
  uint8_t* data() { return bytes_.data(); }
  // Writes the length word and hands the message over.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint8_t> bytes_;
};

// Field records: {u8 length incl. these 3 bytes, u8 key, u8 type, value}.
void putNumberField(std::vector<uint8_t>& out, uint8_t key, int32_t value);
void putTextField(std::vector<uint8_t>& out, uint8_t key, std::string_view value);
void putDoubleField(std::vector<uint8_t>& out, uint8_t key, double value);
void putFloatField(std::vector<uint8_t>& out, uint8_t key, float value);
void putIntegerField(std::vector<uint8_t>& out, uint8_t key, int32_t value);

struct Field {
  uint8_t length = 0;
  uint8_t key = 0;
  uint8_t type = 0;
  const uint8_t* value = nullptr;  // inside the message
  size_t valueSize = 0;
  int32_t number() const { int32_t v = 0; if (valueSize >= 4) std::memcpy(&v, value, 4); return v; }
  const char* text() const { return reinterpret_cast<const char*>(value); }
};

// A bounds-checked cursor over [begin, end).
class Reader {
 public:
  Reader(const void* begin, size_t size)
      : p_(static_cast<const uint8_t*>(begin)), end_(p_ + size) {}
  const uint8_t* pos() const { return p_; }
  const uint8_t* end() const { return end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  bool ok() const { return ok_; }

  bool u8(uint8_t* v);
  bool i8(int8_t* v);
  bool u16(uint16_t* v);
  bool i16(int16_t* v);
  bool u32(uint32_t* v);
  bool i32(int32_t* v);
  bool f32(float* v);
  bool skip(size_t n);
  // Points at n bytes and steps over them.
  bool bytes(const uint8_t** p, size_t n);
  // A zero-terminated text that ends inside the data; steps past its zero.
  bool text(const char** s, size_t* length = nullptr);
  // One field record; end is set (and nothing consumed beyond the 0 byte)
  // at the list's terminator. A record that is shorter than its header,
  // overruns the data, or holds a text without its zero fails.
  bool field(Field* f, bool* end);
  // Steps over a whole field list and its terminator.
  bool skipFieldList();

 private:
  bool fail() { ok_ = false; return false; }
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// Table lookups over a field list (the property table and exchange rows):
// the first record with the key and the wanted value type, or none.
const Field* findField(const std::vector<Field>& fields, uint8_t key, uint8_t type);
// Parses a whole list (to its terminator or the end of the data); false
// when a record is malformed.
bool parseFieldList(const uint8_t* data, size_t size, std::vector<Field>* out);

// The 8-byte messages.
std::vector<uint8_t> keepAlive();
std::vector<uint8_t> clientLogoff();
std::vector<uint8_t> cancel(uint16_t type, uint32_t requestId);

}  // namespace netmsg
