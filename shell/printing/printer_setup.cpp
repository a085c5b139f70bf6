/*
 * Turns printer settings and printer names into flat little-endian blocks, puts those blocks into
 * global memory and reads them back. Writing goes from an encode() through newBlock; reading goes
 * through blockBytes, which copies the memory out and releases its lock, and then through a
 * decode() that gives nullopt for bytes it refuses. The stored-length functions measure a block
 * without decoding it, and copyBlock takes such a length. Two replaceable function pointers supply
 * the default printer and the printer list.
 */
#include "shell/printing/printer_setup.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/profile.h"

namespace app {
namespace {

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t get32(const uint8_t* p) {
  // The top byte is made unsigned before its shift, because a byte of 0x80 or more shifted by 24
  // does not fit an int.
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// A zero-terminated text that starts at offset and ends inside the bytes.
std::optional<std::string> textAt(const uint8_t* data, size_t size, size_t offset) {
  if (offset >= size) return std::nullopt;
  const void* end = std::memchr(data + offset, 0, size - offset);
  if (!end) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data + offset), static_cast<const uint8_t*>(end) - (data + offset));
}

std::string systemDefaultPrinter() { return platform::gdi::defaultPrinterName(); }
DefaultPrinterSource g_defaultSource = &systemDefaultPrinter;

std::vector<PrinterChoice> systemPrinters() {
  std::vector<PrinterChoice> list;
  for (const std::string& name : platform::gdi::printerNames()) list.push_back({name, portOf(name)});
  return list;
}
PrinterListSource g_listSource = &systemPrinters;

}  // namespace

const std::vector<PaperSize>& paperSizes() {
  // DevMode::paper stores an index into this list, so a new size belongs at the end; moving an
  // entry would change what existing blocks mean. 21590 by 27940 is 215.9 by 279.4 mm.
  static const std::vector<PaperSize> sizes = {
      {"Letter", 21590, 27940}, {"Legal", 21590, 35560}, {"A4", 21000, 29700},
      {"A3", 29700, 42000},     {"A5", 14800, 21000},    {"Tabloid", 27940, 43180},
  };
  return sizes;
}

platform::gdi::PrinterSetup DevMode::printerSetup() const {
  platform::gdi::PrinterSetup s;
  // Hundredths of a millimetre become millimetres (21590 gives 215.9). Width and height are not
  // swapped for landscape; the flag travels separately.
  s.paperWidthMm = paperWidth / 100.0;
  s.paperHeightMm = paperHeight / 100.0;
  s.landscape = landscape();
  s.dpi = dpi;
  s.marginMm = margin / 100.0;
  return s;
}

std::vector<uint8_t> DevMode::encode() const {
  // With kMaxOutputPath = 2048 - 64 - 1 = 1983, the longest name and its zero take 1984 extra
  // bytes, so the block comes to 2048, the most that storedDevModeLength accepts.
  const std::string out = toFile ? outputFile.substr(0, kMaxOutputPath) : std::string();
  const size_t extra = out.empty() ? 0 : out.size() + 1;
  std::vector<uint8_t> b(kDevModeSize + extra, 0);
  // At most 31 bytes go into the 32-byte field, and the vector starts zeroed, so the name keeps
  // the terminator that decode requires.
  std::memcpy(b.data(), deviceName.data(), std::min<size_t>(deviceName.size(), 31));
  put16(&b[32], kDevModeSize);
  put16(&b[34], static_cast<uint16_t>(extra));
  put16(&b[36], orientation);
  put16(&b[38], copies);
  put16(&b[40], dpi);
  put16(&b[42], paper);
  put32(&b[44], paperWidth);
  put32(&b[48], paperHeight);
  put32(&b[52], margin);
  put16(&b[56], toFile ? 1 : 0);
  if (extra) std::memcpy(&b[kDevModeSize], out.data(), out.size());
  return b;
}

std::optional<DevMode> DevMode::decode(const uint8_t* data, size_t size) {
  if (!data || size < kDevModeSize || get16(data + 32) != kDevModeSize) return std::nullopt;
  const size_t extra = get16(data + 34);
  // A block longer than its header says passes, since global memory may be larger than what was
  // asked for; a shorter one is refused.
  if (size < kDevModeSize + extra) return std::nullopt;
  auto name = textAt(data, 32, 0);
  if (!name) return std::nullopt;
  DevMode m;
  m.deviceName = *name;
  m.orientation = get16(data + 36);
  m.copies = get16(data + 38);
  m.dpi = get16(data + 40);
  m.paper = get16(data + 42);
  m.paperWidth = get32(data + 44);
  m.paperHeight = get32(data + 48);
  m.margin = get32(data + 52);
  m.toFile = get16(data + 56) != 0;
  if (extra) {
    auto out = textAt(data + kDevModeSize, extra, 0);
    if (!out) return std::nullopt;
    m.outputFile = *out;
  }
  // What a printer device takes (platform::gdi::createPrinterDC checks the
  // same; a block refused here never reaches it).
  if ((m.orientation != 1 && m.orientation != 2) || m.copies < 1 || m.dpi < 72 || m.dpi > 2400 ||
      m.paperWidth < 1000 || m.paperHeight < 1000 || m.paperWidth > 500000 || m.paperHeight > 500000 ||
      m.margin < 0 || 2 * m.margin >= std::min(m.paperWidth, m.paperHeight) || (m.toFile && m.outputFile.empty()))
    return std::nullopt;
  return m;
}

std::vector<uint8_t> DevNames::encode() const {
  std::vector<uint8_t> b(8, 0);
  auto add = [&](const std::string& s, size_t at) {
    // The offset is the block's length before the name goes in. With driver "ZEVPRINT" and device
    // "Office" the names start at 8, 17 (8 + 9) and 24 (17 + 7).
    put16(&b[at], static_cast<uint16_t>(b.size()));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  };
  add(driver, 0);
  add(device, 2);
  add(port, 4);
  put16(&b[6], isDefault ? 1 : 0);
  return b;
}

std::optional<DevNames> DevNames::decode(const uint8_t* data, size_t size) {
  if (!data || size < 8) return std::nullopt;
  auto driver = textAt(data, size, get16(data));
  auto device = textAt(data, size, get16(data + 2));
  auto port = textAt(data, size, get16(data + 4));
  // An offset below 8 would point into the header itself, so it is refused even when a zero
  // follows.
  if (!driver || !device || !port || get16(data) < 8 || get16(data + 2) < 8 || get16(data + 4) < 8)
    return std::nullopt;
  return DevNames{*driver, *device, *port, get16(data + 6) != 0};
}

HGLOBAL newBlock(const std::vector<uint8_t>& bytes) {
  // GHND gives movable, zeroed memory, which has to be locked to get an address. The handle
  // returned belongs to the caller.
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

std::optional<std::vector<uint8_t>> blockBytes(HGLOBAL block) {
  if (!block) return std::nullopt;
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (!p) return std::nullopt;
  std::vector<uint8_t> bytes(p, p + GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

std::optional<DevMode> readDevMode(HGLOBAL block) {
  auto bytes = blockBytes(block);
  return bytes ? DevMode::decode(bytes->data(), bytes->size()) : std::nullopt;
}

std::optional<DevNames> readDevNames(HGLOBAL block) {
  auto bytes = blockBytes(block);
  return bytes ? DevNames::decode(bytes->data(), bytes->size()) : std::nullopt;
}

size_t storedDevModeLength(HGLOBAL block) {
  auto bytes = blockBytes(block);
  // 36 bytes reach just past the two size words at 32 and 34. The fixed size is not compared with
  // kDevModeSize, so a block that decode refuses may still have a length here.
  if (!bytes || bytes->size() < 36) return 0;
  const size_t n = size_t(get16(bytes->data() + 32)) + get16(bytes->data() + 34);
  if (n == 0 || n > kMaxStoredDevMode || n > bytes->size()) return 0;
  return n;
}

size_t storedDevNamesLength(HGLOBAL block) {
  auto bytes = blockBytes(block);
  if (!bytes || bytes->size() < 8) return 0;
  size_t end = 0;
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = get16(bytes->data() + 2 * i);
    if (at < 8 || at >= bytes->size()) return 0;
    const void* zero = std::memchr(bytes->data() + at, 0, bytes->size() - at);
    if (!zero) return 0;
    // The names may lie in any order, so the furthest end counts. Offsets 8, 17 and 24 with the
    // port "CUPS:" give 24 + 5 + 1 = 30.
    end = std::max<size_t>(end, static_cast<const uint8_t*>(zero) - bytes->data() + 1);
  }
  return end;
}

HGLOBAL copyBlock(HGLOBAL block, size_t n) {
  if (n == 0) return nullptr;
  auto bytes = blockBytes(block);
  if (!bytes || bytes->size() < n) return nullptr;
  bytes->resize(n);
  return newBlock(*bytes);
}

std::string defaultPrinterText() {
  char buf[81] = {};
  GetProfileString("windows", "Device", "", buf, sizeof buf);
  if (buf[0]) return buf;
  const std::string name = g_defaultSource ? g_defaultSource() : std::string();
  if (name.empty()) return "";
  return name + "," + kPrinterDriver + "," + portOf(name);
}

DefaultPrinterSource setDefaultPrinterSource(DefaultPrinterSource source) {
  DefaultPrinterSource old = g_defaultSource;
  // Null becomes the built-in source, so the pointer stays callable; the old one is returned for
  // putting back.
  g_defaultSource = source ? source : &systemDefaultPrinter;
  return old;
}

std::vector<PrinterChoice> availablePrinters() { return g_listSource(); }

PrinterListSource setPrinterListSource(PrinterListSource source) {
  PrinterListSource old = g_listSource;
  g_listSource = source ? source : &systemPrinters;
  return old;
}

std::string portOf(const std::string& device) {
  return strcasecmp(device.c_str(), platform::gdi::kPdfPrinter) == 0 ? kFilePort : kSpoolerPort;
}

}  // namespace app
