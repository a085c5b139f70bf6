#pragma once
// The security-change journal "secmaint.dat" beside the host program: every
// security-maintenance change (a split ...) the server announced, sorted by
// symbol, time and kind, so that the price database can ask for the
// changes of one symbol since a time and the next logon asks only for newer
// ones. Layout: a 256-byte header {u32 magic 0x4D4E5400, u32 count, u32
// capacity, i32 time stamp}, then 56-byte records from offset 256.
//
// A batch reaches the file before its time stamp does, so a crash in
// between makes the server send the batch again instead of losing it.
// Another process reaches the journal through its named mapping and sees
// the owner's changes; it can add records while the file has room.
#include <cstdint>
#include <utility>

#include "rt/cache/filemapping.h"
#include "rt/zevrt_api.h"

#pragma pack(push, 1)
struct RTSecChange {
  char symbol[16];  // zero-terminated
  uint32_t time;    // the server's value
  uint8_t kind;     // 'S' a split
  uint8_t data[35];
};
#pragma pack(pop)
static_assert(sizeof(RTSecChange) == 56, "a change record is 56 bytes");

namespace RTSecCache {

class ZEVRT_API RTSecChangeDB : public zevrt::filemapping {
 public:
  static constexpr uint32_t kMagic = 0x4D4E5400;
  static constexpr uint32_t kHeaderSize = 256;

  static RTSecChangeDB& instance();

  // Mapped and carrying the magic.
  bool isValid() const;
  // Opens (and when needed initialises) the journal; true when valid.
  bool openJournal();
  uint32_t count() const;
  const RTSecChange* records() const;
  // The journal's path: the host program's folder and "secmaint.dat".
  static std::string journalPath();
};

// Journal order: symbol (signed bytes, a prefix first), time, kind.
ZEVRT_API bool secChangeLess(const RTSecChange& a, const RTSecChange& b);

}  // namespace RTSecCache

// The time stamp of the last stored batch; 0 when none or no journal.
ZEVRT_API int32_t GetRTSecChangeTimestamp();
// Stores a batch and applies each change to the cache. False when the
// batch could not be stored (no journal, or no room in another process's).
ZEVRT_API bool SetRTSecChangeInfo(int32_t timestamp, int count, const RTSecChange* records);
// The stored changes of a symbol (its first 15 characters) with a time of
// at least `time`, as [first, last) in the mapped journal; both null when
// there is no journal or no symbol. Valid until the next call of this or
// SetRTSecChangeInfo.
ZEVRT_API std::pair<const RTSecChange*, const RTSecChange*> GetRTSecChangeInfo(const char* symbol, uint32_t time);
