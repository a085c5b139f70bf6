// Version blocks read from a module's file: the resource image is found by
// its header among the file's bytes, so nothing of the module runs.
#include "platform/ole/version.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_format.h"

namespace {

namespace fmt = platform::res::format;

constexpr size_t kMaxFile = size_t{512} << 20;
constexpr char kBlockMagic[4] = {'Z', 'V', 'E', 'R'};
constexpr uint32_t kTypeVersion = 16;

// Returns the file's bytes, or nothing when it can't be opened, measured or read in full, or is
// larger than kMaxFile. An empty file gives an empty string, which versionText reports as having
// no version resource.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  if (n < 0 || static_cast<uint64_t>(n) > kMaxFile) return std::nullopt;
  std::string bytes(static_cast<size_t>(n), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), n)) return std::nullopt;
  return bytes;
}

// The text of the version resource in the file's resource image.
std::optional<std::string> versionText(const std::string& file, DWORD* error) {
  const std::string path = platform::win32::libraryFileFor(file);
  const std::optional<std::string> bytes = path.empty() ? std::nullopt : readFile(path);
  if (!bytes) {
    *error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  const auto* base = reinterpret_cast<const unsigned char*>(bytes->data());
  const size_t total = bytes->size();
  // memchr jumps to the next byte equal to the magic's first one, and ++at moves on by one after a
  // rejected hit, so an image is found at any offset, aligned or not.
  for (size_t at = 0; at + fmt::kHeaderSize <= total; ++at) {
    const void* hit = std::memchr(base + at, fmt::kMagic[0], total - at);
    if (!hit) break;
    at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - base);
    if (at + fmt::kHeaderSize > total || std::memcmp(base + at, fmt::kMagic, 4) != 0) continue;
    const uint32_t size = fmt::get32(base + at + 12);
    // The size comes from the file itself, so it must lie between the header's size and the bytes
    // left before validImage reads by it. A chance match of the magic is dropped here and the
    // search goes on.
    if (size < fmt::kHeaderSize || size > total - at || !platform::res::validImage(base + at, size)) continue;
    // A valid image without this resource doesn't end the search either. The first image that has
    // it supplies the text, copied out because bytes is freed on return.
    if (auto r = platform::res::findInImage(base + at, size, platform::res::ResName(kTypeVersion),
                                            platform::res::ResName(1)))
      return std::string(reinterpret_cast<const char*>(r->data), r->size);
  }
  *error = platform::res::kErrorResourceTypeNotFound;
  return std::nullopt;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A path as the block keeps it: no leading '\', '/' read as '\', lower case.
std::string keyOf(std::string_view path) {
  // buildBlock and VerQueryValue both pass their paths through here, so a plain comparison is
  // enough later: "\StringFileInfo/040904B0" and "stringfileinfo\040904b0\" give the same key.
  std::string k(path);
  std::replace(k.begin(), k.end(), '/', '\\');
  while (!k.empty() && k.front() == '\\') k.erase(k.begin());
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return lower(k);
}

bool isTranslation(const std::string& key) { return key == "varfileinfo\\translation"; }

// "0409 04B0, 0407 04E4": the pairs as 32-bit values, language low.
std::string translationValue(const std::string& text) {
  std::vector<uint16_t> words;
  size_t i = 0;
  while (i < text.size()) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    uint32_t v = 0;
    size_t n = 0;
    // A word ends after four digits even without a separator, so "040904B0" gives 0x0409 and
    // 0x04B0 just as "0409 04B0" does.
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && n < 4) {
      const char c = text[i++];
      v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
      ++n;
    }
    words.push_back(static_cast<uint16_t>(v));
  }
  std::string out;
  // Whole pairs only: a word left over at the end is dropped. Each word goes out low byte first,
  // so "0409 04B0" becomes the bytes 09 04 B0 04, or 0x04B00409 to a little-endian reader.
  for (size_t w = 0; w + 1 < words.size(); w += 2)
    for (uint16_t x : {words[w], words[w + 1]}) {
      out.push_back(static_cast<char>(x & 0xFF));
      out.push_back(static_cast<char>(x >> 8));
    }
  return out;
}

void put16(std::string& b, size_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& b, size_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The block handed to callers: "ZVER", its size, the entry count, then per
// entry the key (u16 length, bytes), the value (u16 length, bytes, a zero)
// and padding to 4 bytes. Keys and values past 64 KiB are left out.
std::string buildBlock(const std::string& text) {
  std::string entries;
  uint32_t count = 0;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = keyOf(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    // The conversion comes before the size test, so the limit applies to the binary pairs and not
    // to their text.
    if (isTranslation(key)) value = translationValue(value);
    if (key.empty() || key.size() > 0xFFFF || value.size() >= 0xFFFF) continue;
    put16(entries, key.size());
    entries += key;
    put16(entries, value.size());
    entries += value;
    // The zero isn't counted in the stored length. Padding is worked out on entries alone, which
    // agrees with offsets in the block because the 12-byte header is itself a multiple of 4. "a=b"
    // takes 2+1+2+1+1 = 7 bytes and is padded to 8.
    entries.push_back('\0');
    while (entries.size() % 4) entries.push_back('\0');
    ++count;
  }
  std::string block(kBlockMagic, 4);
  put32(block, 12 + entries.size());
  put32(block, count);
  return block + entries;
}

}  // namespace

DWORD GetFileVersionInfoSize(LPCSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  DWORD error = ERROR_SUCCESS;
  const std::optional<std::string> text = file ? versionText(file, &error) : std::nullopt;
  if (!text) {
    SetLastError(file ? error : ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<DWORD>(buildBlock(*text).size());
}

// Reads the file again and rebuilds the block, as nothing is kept from the size call. A larger
// size is accepted, and only block.size() bytes are written.
BOOL GetFileVersionInfo(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  DWORD error = ERROR_SUCCESS;
  const std::optional<std::string> text = file && data ? versionText(file, &error) : std::nullopt;
  if (!text) {
    SetLastError(file && data ? error : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string block = buildBlock(*text);
  if (size < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

// Walks the entries in order and stops at the first matching key, so of duplicate paths the
// earlier line wins. The result points into the caller's block and lives no longer than it. A path
// of backslashes alone becomes an empty key, which buildBlock never stores, and so gives FALSE.
BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer) return FALSE;
  const auto* b = static_cast<const unsigned char*>(block);
  if (std::memcmp(b, kBlockMagic, 4) != 0) return FALSE;
  const uint32_t total = fmt::get32(b + 4);
  const uint32_t count = fmt::get32(b + 8);
  const std::string wanted = keyOf(subBlock);
  size_t at = 12;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 2 > total) return FALSE;
    const size_t keyLength = fmt::get16(b + at);
    if (at + 2 + keyLength + 2 > total) return FALSE;
    const std::string key(reinterpret_cast<const char*>(b + at + 2), keyLength);
    const size_t valueAt = at + 2 + keyLength + 2;
    const size_t valueLength = fmt::get16(b + at + 2 + keyLength);
    if (valueAt + valueLength + 1 > total) return FALSE;
    if (key == wanted) {
      *buffer = const_cast<unsigned char*>(b + valueAt);
      if (length) *length = static_cast<UINT>(isTranslation(key) ? valueLength : valueLength + 1);
      return TRUE;
    }
    // Steps over the zero and rounds up to 4, mirroring buildBlock: with "a=b" at 12 the value is
    // at 17, and (17+1+1+3) & ~3 = 20 is the next entry.
    at = (valueAt + valueLength + 1 + 3) & ~size_t{3};
  }
  return FALSE;
}
