#pragma once
// The price file ("*.SEC"): an archive holding one Security. Security::putTo
// writes version 24 (or the short version-9 form when storeForm is 2);
// Security::getFrom reads every version up to 24.
#include <cstdint>

inline constexpr uint32_t SECURITY_FILE_TAG = 0x87781121u;
inline constexpr int32_t SECURITY_FILE_VERSION = 24;
inline constexpr int32_t SECURITY_SHORT_FORM_VERSION = 9;

namespace secdb {
// While set, getFrom stops after the header (files above version 9).
int16_t& headerOnlyMode();
// Cleared when getFrom starts, set when it ends normally.
int16_t& readCompleted();
// The records a price file gives: its stored count (within 0 and
// MAX_RECORDS), but never more than its record block holds. A load and a
// header read both count by it, so an index entry lists what loads.
int32_t recordsInFile(int32_t storedCount, int32_t blockCount);
}  // namespace secdb
