#pragma once
// The trading-session and holiday records as they cross the client library,
// ZevRT and the main program, and the counted holders that share them.
// The records use plain integers: the time-zone byte is a calendar zone
// code, the low byte of tradeDays a calendar trading-day mask.
//
// These records are a library of their own with no dependencies, because the
// calendar, which lies below ZevRT, and ZevRT both need them. The owner byte
// says who installed a security's rules: its default and its symbol's own
// reply give way to a later reply, while rules that a holder such as a chart
// hands over stay (SESSION_OWNER_*). sessionInfoUsable refuses a record that
// the date arithmetic cannot use, so a bad reply never replaces good rules.
#include <cstddef>
#include <cstdint>
#include <memory>

#pragma pack(push, 1)

// 38 bytes, little-endian, no padding.
struct SESSION_INFO {
  uint16_t recordSize;          // 38 when built here
  uint8_t bSession[4];          // nonzero: the session exists
  uint16_t tradeDays[4];        // low byte: the trading-day mask
  int16_t sStartTime[4];        // hour in the high byte, minute in the low
  int16_t sEndTime[4];          // not after the start: runs across midnight
  int16_t sOpeningSession;      // the session that opens the trading day
  uint8_t chTimeZone;           // zone code of the times
  uint8_t owner;                // set by the security that holds the record
  uint8_t bIsFirstSessionSameDay;
  uint8_t bSingleSessionStandard;
  int16_t dailyPeriod;
};

// One holiday: 10 bytes.
struct HOLIDAY_ENTRY {
  uint8_t carried[2];  // carried unchanged, not interpreted
  int8_t month;
  int8_t day;
  int16_t year;
  int16_t session;     // 4: all sessions closed; else the session's index
  int16_t time;        // -1: that session does not trade; else its new end
};

// A header of 4 bytes and sNumHolidays entries.
struct HOLIDAYS_INFO {
  int16_t sNumHolidays;
  uint8_t bAreAllHolidaysFull;
  uint8_t reserved;
};

#pragma pack(pop)

static_assert(sizeof(SESSION_INFO) == 38, "SESSION_INFO is 38 bytes");
static_assert(offsetof(SESSION_INFO, tradeDays) == 6 && offsetof(SESSION_INFO, sStartTime) == 14 &&
                  offsetof(SESSION_INFO, sEndTime) == 22 && offsetof(SESSION_INFO, sOpeningSession) == 30 &&
                  offsetof(SESSION_INFO, chTimeZone) == 32 && offsetof(SESSION_INFO, owner) == 33 &&
                  offsetof(SESSION_INFO, bIsFirstSessionSameDay) == 34 &&
                  offsetof(SESSION_INFO, bSingleSessionStandard) == 35 && offsetof(SESSION_INFO, dailyPeriod) == 36,
              "SESSION_INFO layout");
static_assert(sizeof(HOLIDAY_ENTRY) == 10 && sizeof(HOLIDAYS_INFO) == 4, "holiday layout");

constexpr uint16_t SESSION_INFO_SIZE = 38;
constexpr int16_t HOLIDAY_ALL_SESSIONS = 4;
constexpr int16_t HOLIDAY_NO_SESSION = -1;

// The owner byte says who installed a security's session rules. Its own
// default and its symbol's session reply give way to a later reply; rules
// that another holder hands over (a chart's choice of sessions) stay until
// that holder replaces them.
constexpr uint8_t SESSION_OWNER_DEFAULT = 0;
constexpr uint8_t SESSION_OWNER_SYMBOL = 1;
constexpr uint8_t SESSION_OWNER_HOLDER = 2;

// Session times: hour in the high byte, minute in the low byte.
constexpr int16_t sessionTime(int hour, int minute) { return static_cast<int16_t>((hour << 8) | (minute & 0xFF)); }

// The entries that follow the header.
inline HOLIDAY_ENTRY* holidayEntries(HOLIDAYS_INFO* info) {
  return reinterpret_cast<HOLIDAY_ENTRY*>(reinterpret_cast<uint8_t*>(info) + sizeof(HOLIDAYS_INFO));
}
inline const HOLIDAY_ENTRY* holidayEntries(const HOLIDAYS_INFO* info) {
  return reinterpret_cast<const HOLIDAY_ENTRY*>(reinterpret_cast<const uint8_t*>(info) + sizeof(HOLIDAYS_INFO));
}
// 4 + 10 x count bytes (a negative count counts as 0).
inline size_t holidaysInfoSize(int count) { return sizeof(HOLIDAYS_INFO) + sizeof(HOLIDAY_ENTRY) * (count > 0 ? count : 0); }
inline size_t holidaysInfoSize(const HOLIDAYS_INFO* info) { return info ? holidaysInfoSize(info->sNumHolidays) : 0; }

// Whether a received record can drive the date arithmetic: size 38, the
// opening session 0..3 and in use, an even daily period other than 56, and
// in every session an even tradeDays and times from 00:00 to 23:59.
bool sessionInfoUsable(const SESSION_INFO* info);

// A zeroed block with room for count entries (its count set); release it
// with freeHolidaysInfo. Null for a negative count.
HOLIDAYS_INFO* allocHolidaysInfo(int count);
// A copy of a received block; null when the bytes are fewer than its count
// needs or the count is negative.
HOLIDAYS_INFO* copyHolidaysInfo(const void* bytes, size_t size);
void freeHolidaysInfo(HOLIDAYS_INFO* info);

// A SESSION_INFO with a use count. Free never goes below 0; the owner
// deletes a heap holder once IsFree (releaseSessionInfo does both).
class CSessionInfo : public SESSION_INFO {
 public:
  CSessionInfo();
  // Copies the session fields (not the owner byte); size 38, one use.
  explicit CSessionInfo(const SESSION_INFO* info);
  CSessionInfo(const CSessionInfo& other) : CSessionInfo(static_cast<const SESSION_INFO*>(&other)) {}
  // Takes the other's record; keeps this holder's own use count, so that
  // assigning never breaks the sharing of either holder.
  CSessionInfo& operator=(const CSessionInfo& other);

  int32_t Use() { return ++useCount_; }
  int32_t Free() {
    if (useCount_ > 0) --useCount_;
    return useCount_;
  }
  bool IsFree() const { return useCount_ <= 0; }
  int32_t useCount() const { return useCount_; }

 private:
  int32_t useCount_ = 1;
};

// Gives one use back and deletes the holder when none is left; returns the
// count left (0 for a null holder).
int32_t releaseSessionInfo(CSessionInfo* info);

// A counted holder of one HOLIDAYS_INFO block, which it owns.
class CHolidaysInfo {
 public:
  // Takes ownership of a block from allocHolidaysInfo or copyHolidaysInfo.
  explicit CHolidaysInfo(HOLIDAYS_INFO* block);
  virtual ~CHolidaysInfo();
  CHolidaysInfo(const CHolidaysInfo&) = delete;
  CHolidaysInfo& operator=(const CHolidaysInfo&) = delete;

  int32_t Use() { return ++useCount_; }
  int32_t Free() {
    if (useCount_ > 0) --useCount_;
    return useCount_;
  }
  bool IsFree() const { return useCount_ <= 0; }
  int32_t useCount() const { return useCount_; }

  HOLIDAYS_INFO* info() { return block_; }
  const HOLIDAYS_INFO* info() const { return block_; }
  // A fresh block of n entries in place of the held one: count 0, the
  // full-holidays byte 1, every entry zero, ready for the caller to copy
  // rules in. A negative count (or no memory) is refused and the old
  // block kept.
  bool allocate(int16_t count);
  size_t blockSize() const { return blockSize_; }

 private:
  int32_t useCount_ = 1;
  HOLIDAYS_INFO* block_;
  size_t blockSize_ = 0;
};

// Gives one use back and destroys the holder (through its virtual
// destructor) when none is left; returns the count left.
int32_t releaseHolidaysInfo(CHolidaysInfo* info);
