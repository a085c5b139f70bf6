#pragma once
// The taskbar's settings file "ticker.tkb": a compound file whose stream
// "Contents" holds the bar's docking state (48 bytes), the band count and
// per band its 80-byte rebar record, its text length (with the zero) and
// text; streams "0", "1", ... hold each band's ticker control as it saved
// itself. The record's text pointer, child window and background bitmap
// are written as 0: they mean nothing to another process.
//
// Reading is strict: a short stream, a size field below 4 or an absurd
// band count makes the whole file corrupt, and the caller starts from its
// defaults. Writing builds the new document beside the old one and renames
// it over it only when complete (platform/storage), so a failed save
// leaves the previous file readable.
#include <string>
#include <vector>

#include "platform/mfcwin/win32_commctrl.h"
#include "platform/storage/storage.h"
#include "taskbar/appbar.h"

namespace taskbar {

constexpr const char* kSettingsFile = "ticker.tkb";
constexpr uint32_t kBandRecordSize = 80;
constexpr uint32_t kBandTextMax = 255;
constexpr uint32_t kMaxBands = 256;

struct BandEntry {
  REBARBANDINFO_FILE record{};
  std::string text;
};

struct TickerSettings {
  APPBARSTATE dock;
  std::vector<BandEntry> bands;
};

// The "Contents" bytes. parse starts from `into` (the caller's defaults for
// the docking state); false when the bytes are corrupt.
std::string writeContents(const TickerSettings& settings);
bool parseContents(const std::string& bytes, TickerSettings* into);

// A band record as stored: the rebar's record with the three values of the
// saving process cleared.
REBARBANDINFO_FILE storedBandRecord(const REBARBANDINFO& band);

// The name of band i's stream.
std::u16string bandStreamName(size_t index);

// Whole streams.
bool readStream(IStream* stream, std::string* bytes);
bool writeStream(IStream* stream, const std::string& bytes);

}  // namespace taskbar
