/*
 * Reads and writes the text of a VString through two independent positions. The line, character
 * and number methods are built on the virtual read and write, so a subclass that overrides those
 * primitives changes where their bytes come from and go to. Replacing the content puts reading at
 * the start and writing at the end, while clear sets both to 0. Numbers are stored as
 * little-endian bytes, and a number cut short leaves the read position where it was.
 */
#include "platform/vcl/vstream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/vcl/varchiver.h"

// The positions of o are not copied: the copy reads from its start and appends at its end.
VStream::VStream(const VStream& o) : VString(o), fromAt_(0), toAt_(static_cast<int64_t>(o.size())) {}

VStream& VStream::operator=(const VStream& o) {
  if (this != &o) {
    VString::operator=(o);
    fromAt_ = 0;
    toAt_ = static_cast<int64_t>(size());
  }
  return *this;
}

VStream& VStream::operator=(std::string_view s) {
  VString::operator=(s);
  fromAt_ = 0;
  toAt_ = static_cast<int64_t>(size());
  return *this;
}

VStream::~VStream() = default;

void VStream::reset() { clear(); }

bool VStream::copyFrom(const VObject* source) {
  auto* s = dynamic_cast<const VString*>(source);
  if (!s) return false;
  // Goes through the assignment, which also resets both positions; copying a stream from itself
  // leaves them alone.
  if (s != this) *this = s->view();
  return true;
}

void VStream::getFrom(VArchiver& archive) {
  std::string bytes;
  archive >> bytes;
  *this = std::string_view(bytes);
}

// Reserves room without changing size(). The text may move, so pointers taken earlier no longer
// hold.
char* VStream::expandTo(size_t n) {
  text().reserve(n);
  return text().data();
}

int64_t VStream::length() const { return static_cast<int64_t>(size()); }

// A position past the end is accepted; read then returns 0.
bool VStream::fromAt(int64_t pos) {
  if (pos < 0) return false;
  fromAt_ = pos;
  return true;
}

void VStream::clear() {
  // The qualified call is essential: VStream::reset calls clear, so a plain reset() would recurse
  // without end.
  VString::reset();
  fromAt_ = toAt_ = 0;
}

size_t VStream::read(void* data, size_t n) {
  const std::string& t = str();
  // Must come before the subtraction below, which would wrap for a position past the end. With 10
  // bytes, position 8 and n 4, two bytes are copied and the position becomes 10.
  if (fromAt_ >= static_cast<int64_t>(t.size()) || n == 0) return 0;
  size_t from = static_cast<size_t>(fromAt_);
  size_t k = std::min(n, t.size() - from);
  std::memcpy(data, t.data() + from, k);
  fromAt_ += static_cast<int64_t>(k);
  return k;
}

size_t VStream::write(const void* data, size_t n) {
  if (n == 0) return 0;
  std::string& t = text();
  size_t at = static_cast<size_t>(toAt_);
  if (at > t.max_size() - n) return 0;
  // Grows the text but never shortens it, so a shorter rewrite leaves the old tail in place. With
  // size 3, position 5 and n 2 the size becomes 7, and bytes 3 and 4 are zero.
  if (t.size() < at + n) t.resize(at + n, '\0');
  std::memcpy(t.data() + at, data, n);
  toAt_ += static_cast<int64_t>(n);
  return n;
}

void VStream::putText(std::string_view s) { write(s.data(), s.size()); }

int VStream::getch() {
  unsigned char c;
  // The unsigned byte keeps 0xFF as 255, distinct from the -1 that marks the end.
  return read(&c, 1) == 1 ? c : -1;
}

bool VStream::ungetch() {
  int64_t pos = fromAt();
  return pos > 0 && fromAt(pos - 1);
}

// False means that no byte was left; an empty line answers true. Characters beyond max are still
// consumed, and max 0 keeps them all.
bool VStream::readLine(std::string& line, size_t max) {
  line.clear();
  int c = getch();
  if (c < 0) return false;
  for (; c >= 0; c = getch()) {
    if (c == '\n') break;
    if (c == '\r') {
      int next = getch();
      // At the end getch did not advance, so stepping back then would return to the CR and read it
      // twice.
      if (next >= 0 && next != '\n') ungetch();
      break;
    }
    if (max == 0 || line.size() < max) line.push_back(static_cast<char>(c));
  }
  return true;
}

static void trimBlanks(std::string& s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  s = s.substr(b, e - b);
}

// Needs max of at least 1, which both callers check. It also makes the cut for max 1, where
// getln's limit of 0 means no limit to readLine.
static int intoBuffer(const std::string& s, char* buffer, int max) {
  size_t n = std::min(s.size(), static_cast<size_t>(max - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int VStream::getln(char* buffer, int max) {
  if (!buffer || max < 1) return -1;
  std::string line;
  if (!readLine(line, static_cast<size_t>(max - 1))) {
    buffer[0] = '\0';
    return -1;
  }
  return intoBuffer(line, buffer, max);
}

int VStream::gettrim(char* buffer, int max) {
  if (!buffer || max < 1) return -1;
  std::string line;
  // Reads the whole line, because leading blanks would otherwise use up the limit: "   abc" with
  // max 4 must give "abc".
  if (!readLine(line, 0)) {
    buffer[0] = '\0';
    return -1;
  }
  trimBlanks(line);
  if (line.size() > static_cast<size_t>(max - 1)) {
    line.resize(static_cast<size_t>(max - 1));
    // The cut can expose a blank: "ab cd" with max 4 becomes "ab " and then "ab".
    trimBlanks(line);
  }
  return intoBuffer(line, buffer, max);
}

bool VStream::getln(VString& out, size_t max) {
  std::string line;
  bool ok = readLine(line, max);
  out = std::string_view(line);
  return ok;
}

bool VStream::gettrim(VString& out, size_t max) {
  std::string line;
  bool ok = readLine(line, 0);
  trimBlanks(line);
  if (max && line.size() > max) {
    line.resize(max);
    trimBlanks(line);
  }
  out = std::string_view(line);
  return ok;
}

// The line end is written only after the whole text went in.
bool VStream::putln(std::string_view s) { return write(s) == s.size() && write("\r\n", 2) == 2; }

namespace {

// Shifting makes the layout independent of the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void storeLE(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t loadLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  // Widened before the shift, since a promoted int could not be shifted by up to 56 bits.
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

bool VStream::putInt32(int32_t v) {
  uint8_t b[4];
  storeLE(b, static_cast<uint32_t>(v), 4);
  return write(b, 4) == 4;
}

bool VStream::putFloat(float v) {
  uint32_t bits;
  // Copies the bit pattern, so the value is stored without rounding.
  std::memcpy(&bits, &v, 4);
  uint8_t b[4];
  storeLE(b, bits, 4);
  return write(b, 4) == 4;
}

bool VStream::putDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  uint8_t b[8];
  storeLE(b, bits, 8);
  return write(b, 8) == 8;
}

bool VStream::readExactly(void* data, size_t n) {
  int64_t start = fromAt();
  if (read(data, n) == n) return true;
  fromAt(start);  // a short value is left for the caller to see again
  return false;
}

bool VStream::getInt32(int32_t& v) {
  uint8_t b[4];
  // Set before reading, so that a failed read leaves 0 and not the caller's old value.
  v = 0;
  if (!readExactly(b, 4)) return false;
  v = static_cast<int32_t>(static_cast<uint32_t>(loadLE(b, 4)));
  return true;
}

bool VStream::getFloat(float& v) {
  uint8_t b[4];
  v = 0;
  if (!readExactly(b, 4)) return false;
  uint32_t bits = static_cast<uint32_t>(loadLE(b, 4));
  std::memcpy(&v, &bits, 4);
  return true;
}

bool VStream::getDouble(double& v) {
  uint8_t b[8];
  v = 0;
  if (!readExactly(b, 8)) return false;
  uint64_t bits = loadLE(b, 8);
  std::memcpy(&v, &bits, 8);
  return true;
}
