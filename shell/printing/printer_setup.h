#pragma once
// A printer set-up: the two global memory blocks that the print dialog
// hands back and the printer keeps between jobs.
//
//  - The device-mode block says how to print: the printer's name, paper,
//    orientation and resolution, and (in the driver's extra bytes behind the
//    fixed part) the file to print into. Little-endian, fixed layout:
//
//      0  char[32]  device name, zero-terminated
//     32  u16       size of this fixed part (kDevModeSize)
//     34  u16       driver's extra bytes behind it
//     36  u16       orientation: 1 portrait, 2 landscape
//     38  u16       copies (1)
//     40  u16       resolution, dots per inch (72 .. 2400)
//     42  u16       paper: an index of paperSizes()
//     44  i32       paper width, hundredths of a millimetre
//     48  i32       paper height, hundredths of a millimetre
//     52  i32       unprintable edge, hundredths of a millimetre
//     56  u16       print to file (0 or 1)
//     58  6 bytes   zero
//     64  ...       extra bytes: the output file's name, zero-terminated
//
//  - The device-names block names the printer: three 16-bit character
//    offsets (driver, device, output port), a 16-bit default flag, then the
//    zero-terminated names.
//
// Blocks come from files and other programs' settings, so every reader
// checks sizes and offsets; a block that does not parse counts as one that
// cannot be locked.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/wincore/globalmem.h"
#include "platform/wincore/printer.h"

namespace app {

constexpr uint16_t kDevModeSize = 64;
// The longest device-mode block that the printer's archive keeps.
constexpr size_t kMaxStoredDevMode = 2048;
// Room for the output file's name, so that a block always fits the archive.
constexpr size_t kMaxOutputPath = kMaxStoredDevMode - kDevModeSize - 1;

// The driver of every printer of this system, and its ports.
constexpr const char* kPrinterDriver = "ZEVPRINT";
constexpr const char* kFilePort = "FILE:";    // the PDF printer
constexpr const char* kSpoolerPort = "CUPS:";  // the system's queues
constexpr const char* kNoPort = "None";

struct PaperSize {
  const char* name;
  int32_t width;  // hundredths of a millimetre
  int32_t height;
};
// The papers the print dialog offers; the first is the default.
const std::vector<PaperSize>& paperSizes();

struct DevMode {
  std::string deviceName;  // at most 31 characters
  uint16_t orientation = 1;
  uint16_t copies = 1;
  uint16_t dpi = 600;
  uint16_t paper = 0;
  int32_t paperWidth = 21590;
  int32_t paperHeight = 27940;
  int32_t margin = 0;
  bool toFile = false;
  std::string outputFile;  // with toFile; at most kMaxOutputPath bytes

  bool landscape() const { return orientation == 2; }
  // The set-up that the printer device is opened with.
  platform::gdi::PrinterSetup printerSetup() const;

  std::vector<uint8_t> encode() const;
  // Null when the bytes are not a device-mode block of this layout or hold
  // values a printer cannot take.
  static std::optional<DevMode> decode(const uint8_t* data, size_t size);
};

struct DevNames {
  std::string driver;
  std::string device;
  std::string port;
  bool isDefault = false;

  std::vector<uint8_t> encode() const;
  static std::optional<DevNames> decode(const uint8_t* data, size_t size);
};

// Blocks in global memory. Null when the memory cannot be had.
HGLOBAL newBlock(const std::vector<uint8_t>& bytes);
// The block's bytes; nullopt when it is not a block or cannot be locked.
std::optional<std::vector<uint8_t>> blockBytes(HGLOBAL block);
std::optional<DevMode> readDevMode(HGLOBAL block);
std::optional<DevNames> readDevNames(HGLOBAL block);

// What the printer's archive and copies keep of a block: a device-mode
// block's fixed part and extra bytes (0 when more than kMaxStoredDevMode or
// when the block is short of what its header says or cannot be locked);
// a device-names block up to the end of the name that lies last in it (0
// when its offsets do not lie inside it).
size_t storedDevModeLength(HGLOBAL block);
size_t storedDevNamesLength(HGLOBAL block);
// A fresh block of the first n bytes of block; null for n == 0.
HGLOBAL copyBlock(HGLOBAL block, size_t n);

// The printer that the "Device" entry of the [windows] section of WIN.INI
// names ("device,driver,port"), else the system's default printer in that
// form; "" when there is none.
std::string defaultPrinterText();
// The system's default printer (a test may replace it; null restores it).
using DefaultPrinterSource = std::string (*)();
DefaultPrinterSource setDefaultPrinterSource(DefaultPrinterSource source);

// The printers to choose from, with the port each is on.
struct PrinterChoice {
  std::string device;
  std::string port;
};
std::vector<PrinterChoice> availablePrinters();
// A test may replace the system's list (null restores it).
using PrinterListSource = std::vector<PrinterChoice> (*)();
PrinterListSource setPrinterListSource(PrinterListSource source);
// The port of a printer of this system: the file port for the PDF printer,
// the spooler's for the others.
std::string portOf(const std::string& device);

}  // namespace app
