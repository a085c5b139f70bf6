/*
 * Turns the docking state and the band list into one flat byte string and back, and moves whole
 * byte strings through an IStream. Numbers are written low byte first, and each variable part is
 * preceded by its size, so parseContents must consume fields in exactly the order writeContents
 * emits them. Every read goes through Reader, whose failure ends the parse.
 */
#include "taskbar/tkbfile.h"

#include <cstring>

namespace taskbar {

namespace {

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class Reader {
 public:
  explicit Reader(const std::string& b) : b_(b) {}
  bool u32(uint32_t* v) {
    // at_ never passes the end, so this subtraction cannot wrap; a failed read leaves the position
    // where it was.
    if (b_.size() - at_ < 4) return false;
    *v = 0;
    // The cast to uint8_t stops a byte such as 0xB0 from being sign-extended into the higher
    // bytes.
    for (int i = 0; i < 4; ++i) *v |= uint32_t{static_cast<uint8_t>(b_[at_ + static_cast<size_t>(i)])} << (8 * i);
    at_ += 4;
    return true;
  }
  bool bytes(void* into, size_t n) {
    if (b_.size() - at_ < n) return false;
    if (n) std::memcpy(into, b_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool skip(size_t n) {
    if (b_.size() - at_ < n) return false;
    at_ += n;
    return true;
  }

 private:
  const std::string& b_;
  size_t at_ = 0;
};

}  // namespace

REBARBANDINFO_FILE storedBandRecord(const REBARBANDINFO& band) {
  REBARBANDINFO_FILE f = rebarBandToFile(band);
  f.f[5] = 0;   // text pointer
  f.f[8] = 0;   // child window
  f.f[12] = 0;  // background bitmap
  return f;
}

std::u16string bandStreamName(size_t index) { return platform::storage::widen(std::to_string(index)); }

std::string writeContents(const TickerSettings& s) {
  std::string out;
  APPBARSTATE dock = s.dock;
  dock.cbSize = sizeof(APPBARSTATE);
  const auto* d = reinterpret_cast<const uint32_t*>(&dock);
  for (size_t i = 0; i < sizeof(APPBARSTATE) / 4; ++i) put32(out, d[i]);
  put32(out, static_cast<uint32_t>(s.bands.size()));
  for (const BandEntry& b : s.bands) {
    REBARBANDINFO_FILE r = b.record;
    r.f[0] = kBandRecordSize;
    for (uint32_t v : r.f) put32(out, v);
    const std::string text = b.text.substr(0, kBandTextMax);
    // "ABC" is stored as length 4 followed by its zero; an empty text is length 0 with no bytes
    // after it.
    put32(out, text.empty() ? 0 : static_cast<uint32_t>(text.size() + 1));
    if (!text.empty()) out.append(text.c_str(), text.size() + 1);
  }
  return out;
}

bool parseContents(const std::string& bytes, TickerSettings* into) {
  Reader in(bytes);
  // Parsing fills a copy, so a failure at any point leaves the caller's defaults untouched.
  TickerSettings s = *into;
  s.bands.clear();
  uint32_t size = 0;
  if (!in.u32(&size) || size < 4) return false;
  // A shorter state overwrites only its leading bytes: size 40 reads 36 after the size field, and
  // the rest keeps the defaults. A longer one is skipped whole.
  if (size <= sizeof(APPBARSTATE)) {
    APPBARSTATE read = s.dock;
    if (!in.bytes(reinterpret_cast<char*>(&read) + 4, size - 4)) return false;
    s.dock = read;
    s.dock.cbSize = sizeof(APPBARSTATE);
  } else if (!in.skip(size - 4)) {
    return false;
  }
  uint32_t count = 0;
  if (!in.u32(&count) || count > kMaxBands) return false;
  for (uint32_t i = 0; i < count; ++i) {
    BandEntry b;
    uint32_t recordSize = 0;
    if (!in.u32(&recordSize) || recordSize < 4) return false;
    // An oversized record is skipped, but its band still counts, with zeroed fields and its own
    // text.
    if (recordSize <= kBandRecordSize) {
      if (!in.bytes(&b.record.f[1], recordSize - 4)) return false;
    } else if (!in.skip(recordSize - 4)) {
      return false;
    }
    b.record.f[0] = kBandRecordSize;
    uint32_t length = 0;
    if (!in.u32(&length)) return false;
    std::string text(length, '\0');
    if (!in.bytes(text.data(), length)) return false;
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    b.text = text.substr(0, kBandTextMax);
    s.bands.push_back(std::move(b));
  }
  *into = std::move(s);
  return true;
}

bool readStream(IStream* stream, std::string* bytes) {
  bytes->clear();
  char buffer[4096];
  for (;;) {
    ULONG got = 0;
    if (FAILED(stream->Read(buffer, sizeof buffer, &got))) return false;
    // Only a successful read of zero bytes marks the end; a partly filled buffer just continues
    // the loop.
    if (got == 0) return true;
    bytes->append(buffer, got);
  }
}

bool writeStream(IStream* stream, const std::string& bytes) {
  ULONG written = 0;
  return SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) &&
         written == bytes.size();
}

}  // namespace taskbar
