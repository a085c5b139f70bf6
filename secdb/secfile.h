#pragma once
// The price file ("*.SEC"): an archive holding one Security. Security::putTo
// writes version 24 (or the short version-9 form when storeForm is 2);
// Security::getFrom reads every version up to 24.
#include <cstdint>
#include <string>

class VArchiver;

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

// Where getFrom is in a price file, so that a fault can be named.
// READ_OPENED: the archive is open, the security's record not yet begun
// (a file cut short fails there: its record is longer than the file).
enum ReadStage : int16_t { READ_OPENED = -1, READ_HEADER = 0, READ_RECORDS = 1, READ_FUNDAMENTALS = 2 };
int16_t& readStage();
// Says once, through the message boxes (quiet: the event status log),
// that the price file at path could not be read and why: cut short, a
// damaged header, record table or fundamental data, or not enough memory;
// a file that is no archive at all "is not a price file". Nothing when the
// archive met no fault (a read the security itself refused) or when this
// read already told of the file. beginRead starts a read of its own.
void beginRead();
void tellUnreadable(const std::string& path, const VArchiver& archive);
}  // namespace secdb
