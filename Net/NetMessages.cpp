/*
 * Builds and parses the packed messages of the protocol. Writer starts a message with its 8-byte
 * header, appends the body and fills in the length last, in finish(). Reader walks a received
 * body, and its bounds checks come before any byte is taken, so a failed read leaves the cursor
 * where it was and clears ok(). Field lists are built by the put functions and read back through
 * Reader::field(), whose results point into the message instead of holding copies.
 */
#include "Net/NetMessages.h"

namespace netmsg {

// The length word at offset 0 stays zero until finish(); the type goes to offset 4, and bytes 6
// and 7 remain zero.
Writer::Writer(uint16_t type, size_t reserve) {
  bytes_.reserve(reserve < kHeaderSize ? kHeaderSize : reserve);
  bytes_.resize(kHeaderSize, 0);
  storeU16(bytes_.data() + 4, type);
}

Writer& Writer::raw(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
  return *this;
}

Writer& Writer::text(std::string_view s) {
  raw(s.data(), s.size());
  return u8(0);
}

// One byte is kept for the zero: "hello" with max 4 becomes "hel" and one zero, while "ab" with
// max 8 becomes two letters and six zeros.
Writer& Writer::fixedText(std::string_view s, size_t max) {
  if (max == 0) return *this;
  size_t n = s.size() < max - 1 ? s.size() : max - 1;
  raw(s.data(), n);
  return zeros(max - n);
}

// The length counts the header too, so an empty body gives 8. The buffer is moved out, so the
// writer must not be used afterwards.
std::vector<uint8_t> Writer::finish() {
  storeU32(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  return std::move(bytes_);
}

// The length byte covers its own 3-byte header, so n may be at most 252. The text "abc" has n = 4
// with its zero and gives a length byte of 7.
static void putField(std::vector<uint8_t>& out, uint8_t key, uint8_t type, const void* v, size_t n) {
  out.push_back(static_cast<uint8_t>(3 + n));
  out.push_back(key);
  out.push_back(type);
  auto* b = static_cast<const uint8_t*>(v);
  out.insert(out.end(), b, b + n);
}

void putNumberField(std::vector<uint8_t>& out, uint8_t key, int32_t value) { putField(out, key, Number, &value, 4); }
void putIntegerField(std::vector<uint8_t>& out, uint8_t key, int32_t value) { putField(out, key, Integer, &value, 4); }
void putDoubleField(std::vector<uint8_t>& out, uint8_t key, double value) { putField(out, key, Double, &value, 8); }
void putFloatField(std::vector<uint8_t>& out, uint8_t key, float value) { putField(out, key, Float, &value, 4); }

void putTextField(std::vector<uint8_t>& out, uint8_t key, std::string_view value) {
  // The length byte caps a record at 255 bytes: 3 header bytes, the text, its zero.
  size_t n = value.size() > 251 ? 251 : value.size();
  // A string_view need not end in a zero; the copy supplies the one that n + 1 includes.
  std::string t(value.substr(0, n));
  putField(out, key, Text, t.c_str(), n + 1);
}

bool Reader::u8(uint8_t* v) {
  if (remaining() < 1) return fail();
  *v = *p_++;
  return true;
}

bool Reader::i8(int8_t* v) {
  uint8_t b;
  if (!u8(&b)) return false;
  *v = static_cast<int8_t>(b);
  return true;
}

bool Reader::u16(uint16_t* v) {
  if (remaining() < 2) return fail();
  *v = loadU16(p_);
  p_ += 2;
  return true;
}

bool Reader::i16(int16_t* v) {
  uint16_t w;
  if (!u16(&w)) return false;
  *v = static_cast<int16_t>(w);
  return true;
}

bool Reader::u32(uint32_t* v) {
  if (remaining() < 4) return fail();
  *v = loadU32(p_);
  p_ += 4;
  return true;
}

bool Reader::i32(int32_t* v) {
  uint32_t w;
  if (!u32(&w)) return false;
  *v = static_cast<int32_t>(w);
  return true;
}

bool Reader::f32(float* v) {
  if (remaining() < 4) return fail();
  std::memcpy(v, p_, 4);
  p_ += 4;
  return true;
}

bool Reader::skip(size_t n) {
  if (remaining() < n) return fail();
  p_ += n;
  return true;
}

// The pointer refers to the message itself, so it is good only as long as that buffer lives.
bool Reader::bytes(const uint8_t** p, size_t n) {
  if (remaining() < n) return fail();
  *p = p_;
  p_ += n;
  return true;
}

bool Reader::text(const char** s, size_t* length) {
  const void* zero = std::memchr(p_, 0, remaining());
  if (!zero) return fail();
  size_t n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p_);
  *s = reinterpret_cast<const char*>(p_);
  if (length) *length = n;
  p_ += n + 1;
  return true;
}

static size_t minimumValueSize(uint8_t type) {
  switch (type) {
    case Number:
    case Float:
    case Integer:
      return 4;
    case Double:
      return 8;
    case Text:
      return 1;
    default:
      return 0;
  }
}

// An empty remainder is a failure here, not an end: only a 0 length byte sets end.
bool Reader::field(Field* f, bool* end) {
  *end = false;
  if (remaining() < 1) return fail();
  uint8_t len = *p_;
  if (len == 0) {
    *end = true;
    ++p_;
    return true;
  }
  // Checked before key and type are read, and it keeps len - 3 from wrapping below zero.
  if (len < 3 || len > remaining()) return fail();
  f->length = len;
  f->key = p_[1];
  f->type = p_[2];
  f->value = p_ + 3;
  f->valueSize = len - 3u;
  if (f->valueSize < minimumValueSize(f->type)) return fail();
  // Field::text() hands out a bare pointer, so the zero must lie within this record's own value.
  if (f->type == Text && !std::memchr(f->value, 0, f->valueSize)) return fail();
  p_ += len;
  return true;
}

bool Reader::skipFieldList() {
  for (;;) {
    Field f;
    bool end = false;
    if (!field(&f, &end)) return false;
    if (end) return true;
  }
}

const Field* findField(const std::vector<Field>& fields, uint8_t key, uint8_t type) {
  for (const Field& f : fields)
    if (f.key == key && f.type == type) return &f;
  return nullptr;
}

// Unlike skipFieldList(), this accepts data that stops without a terminator. The fields point into
// data, and after a failure out still holds the records before the bad one.
bool parseFieldList(const uint8_t* data, size_t size, std::vector<Field>* out) {
  out->clear();
  Reader r(data, size);
  while (r.remaining() > 0) {
    Field f;
    bool end = false;
    if (!r.field(&f, &end)) return false;
    if (end) break;
    out->push_back(f);
  }
  return true;
}

std::vector<uint8_t> keepAlive() { return Writer(KeepAlive).finish(); }
std::vector<uint8_t> clientLogoff() { return Writer(Logoff).finish(); }
// The request id follows the header, making 12 bytes in all.
std::vector<uint8_t> cancel(uint16_t type, uint32_t requestId) { return Writer(type).u32(requestId).finish(); }

}  // namespace netmsg
