// SESSION_INFO and HOLIDAYS_INFO records: byte layout, holders, counts and
// release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rt/session/sessioninfo.h"

namespace {
// Fills sessions 0 and 2 and leaves the others zero, so a wrong index shows up. The record size of
// 99 is deliberately not the real 38, so a test can tell whether it was copied or set. Session 2
// runs from 18:00 to 6:00, across midnight.
SESSION_INFO sampleRecord() {
  SESSION_INFO s{};
  s.recordSize = 99;
  s.bSession[0] = 1;
  s.bSession[2] = 1;
  s.tradeDays[0] = 'D';
  s.tradeDays[2] = 0xC6;
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(16, 0);
  s.sStartTime[2] = sessionTime(18, 0);
  s.sEndTime[2] = sessionTime(6, 0);
  s.sOpeningSession = 2;
  s.chTimeZone = 18;
  s.owner = 7;
  s.bIsFirstSessionSameDay = 0;
  s.bSingleSessionStandard = 1;
  s.dailyPeriod = 'D';
  return s;
}
}  // namespace

TEST(SessionInfo, RecordLayoutIsByteExact) {
  const SESSION_INFO s = sampleRecord();
  // The record takes 38 bytes. Reading it as raw bytes catches a changed member order or padding
  // that access by name would hide.
  uint8_t b[38];
  std::memcpy(b, &s, sizeof b);
  EXPECT_EQ(b[0], 99);
  EXPECT_EQ(b[2], 1);                      // bSession[0]
  EXPECT_EQ(b[6], 'D');                    // tradeDays[0], low byte first
  EXPECT_EQ(b[14], 30);                    // sStartTime[0]: minute low, hour high
  EXPECT_EQ(b[15], 9);
  // End times start at byte 22 with two bytes per session. Session 2 begins at 26, and its high
  // byte, the hour, is at 27.
  EXPECT_EQ(b[22 + 2 * 2 + 1], 6);         // sEndTime[2] hour
  EXPECT_EQ(b[30], 2);                     // sOpeningSession
  EXPECT_EQ(b[32], 18);
  EXPECT_EQ(b[33], 7);
  EXPECT_EQ(b[35], 1);
  EXPECT_EQ(b[36], 'D');
}

TEST(SessionInfo, HolderCopiesTheRulesButNotTheOwnerByte) {
  const SESSION_INFO s = sampleRecord();
  CSessionInfo info(&s);
  // The holder sets the true size in place of the 99 it was given, and clears the owner byte,
  // which was 7.
  EXPECT_EQ(info.recordSize, 38);
  EXPECT_EQ(info.useCount(), 1);
  EXPECT_EQ(info.owner, 0);
  EXPECT_EQ(info.chTimeZone, 18);
  EXPECT_EQ(info.sOpeningSession, 2);
  EXPECT_EQ(info.sEndTime[2], sessionTime(6, 0));
  EXPECT_EQ(info.dailyPeriod, 'D');
  CSessionInfo copy(info);
  EXPECT_EQ(copy.useCount(), 1);
  // The comparison goes through the SESSION_INFO part and covers its 38 bytes, which leaves the
  // use count out.
  EXPECT_EQ(std::memcmp(static_cast<SESSION_INFO*>(&copy), static_cast<SESSION_INFO*>(&info), 38), 0);
}

TEST(SessionInfo, CountsNeverGoBelowZero) {
  CSessionInfo info;
  EXPECT_EQ(info.Use(), 2);
  EXPECT_EQ(info.Free(), 1);
  EXPECT_FALSE(info.IsFree());
  EXPECT_EQ(info.Free(), 0);
  EXPECT_TRUE(info.IsFree());
  // A further release at zero stays at zero. Free only counts and does not delete, so it can be
  // used on an object on the stack.
  EXPECT_EQ(info.Free(), 0);
  EXPECT_EQ(info.useCount(), 0);
}

TEST(SessionInfo, AssignmentKeepsEachHoldersOwnCount) {
  CSessionInfo shared;  // held by three users
  shared.Use();
  shared.Use();
  const SESSION_INFO s = sampleRecord();
  CSessionInfo fresh(&s);
  // Assignment takes over the rules but not the count. If the count of 1 came along, the first
  // release would reach zero while two users still held the object.
  shared = fresh;
  EXPECT_EQ(shared.useCount(), 3);
  EXPECT_EQ(fresh.useCount(), 1);
  EXPECT_EQ(shared.chTimeZone, 18);
  EXPECT_EQ(shared.sStartTime[0], sessionTime(9, 30));
  // Two releases of the three uses leave it alive.
  EXPECT_EQ(shared.Free(), 2);
  EXPECT_EQ(shared.Free(), 1);
  EXPECT_FALSE(shared.IsFree());
}

TEST(SessionInfo, ReleaseDeletesAtTheLastUse) {
  auto* info = new CSessionInfo;
  info->Use();
  // Two uses are held here: the one from construction and the one just added. After the second
  // release the pointer must not be used again.
  EXPECT_EQ(releaseSessionInfo(info), 1);
  EXPECT_EQ(releaseSessionInfo(info), 0);  // deleted here (the sanitizer build checks it)
  EXPECT_EQ(releaseSessionInfo(nullptr), 0);
}

namespace {
// Sets a flag from its destructor, so a test can see when the holder is deleted. The flag must
// outlive the holder.
struct TrackedHolidays : CHolidaysInfo {
  explicit TrackedHolidays(HOLIDAYS_INFO* b, bool* gone) : CHolidaysInfo(b), gone_(gone) {}
  ~TrackedHolidays() override { *gone_ = true; }
  bool* gone_;
};
}  // namespace

TEST(HolidaysInfo, BlocksAreSizedByTheirCount) {
  HOLIDAYS_INFO* h = allocHolidaysInfo(2);
  ASSERT_NE(h, nullptr);
  // A block has a head of 4 bytes and 10 bytes per holiday, so two make 24. The second entry
  // therefore starts at byte 14.
  EXPECT_EQ(holidaysInfoSize(h), 24u);
  HOLIDAY_ENTRY* e = holidayEntries(h);
  e[1].carried[0] = 0xAB;
  e[1].month = 12;
  e[1].day = 25;
  e[1].year = 1998;
  e[1].session = HOLIDAY_ALL_SESSIONS;
  e[1].time = HOLIDAY_NO_SESSION;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(h);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[14], 0xAB);
  EXPECT_EQ(b[16], 12);
  EXPECT_EQ(b[17], 25);
  // The year is stored low byte first: 1998 is 0x07CE, so byte 18 holds 0xCE and byte 19 holds
  // 0x07.
  EXPECT_EQ(b[18] | b[19] << 8, 1998);
  EXPECT_EQ(b[20], 4);
  EXPECT_EQ(b[22], 0xFF);
  EXPECT_EQ(b[23], 0xFF);

  std::vector<uint8_t> wire(b, b + 24);
  HOLIDAYS_INFO* copy = copyHolidaysInfo(wire.data(), wire.size());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, h, 24), 0);
  freeHolidaysInfo(copy);
  // A block shorter than its count says, or with a negative count, is refused.
  EXPECT_EQ(copyHolidaysInfo(wire.data(), 23), nullptr);
  // Byte 1 is the high byte of the count. With 0x80 there and 2 in the low byte, the signed 16-bit
  // count reads as -32766.
  wire[1] = 0x80;
  EXPECT_EQ(copyHolidaysInfo(wire.data(), wire.size()), nullptr);
  EXPECT_EQ(allocHolidaysInfo(-1), nullptr);
  freeHolidaysInfo(h);
}

TEST(HolidaysInfo, HolderIsDestroyedThroughItsVirtualDestructorAtZero) {
  bool gone = false;
  // The pointer has the base type on purpose: the flag is set only if deletion reaches the derived
  // destructor.
  CHolidaysInfo* holder = new TrackedHolidays(allocHolidaysInfo(1), &gone);
  EXPECT_EQ(holder->Use(), 2);
  EXPECT_EQ(releaseHolidaysInfo(holder), 1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(releaseHolidaysInfo(holder), 0);
  EXPECT_TRUE(gone);
}

TEST(CHolidaysInfo, AllocateGivesAnEmptyBlockOfFullHolidaysAndRefusesANegativeCount) {
  CHolidaysInfo holder(allocHolidaysInfo(1));
  // Marks the old block, so the check for zero bytes below also shows that nothing of it was
  // carried into the new one.
  holidayEntries(holder.info())[0].month = 7;
  ASSERT_TRUE(holder.allocate(3));
  EXPECT_EQ(holder.blockSize(), 34u);
  const HOLIDAYS_INFO* b = holder.info();
  // The block has room for three entries, but none is in use yet. The size of 34 comes from the
  // room asked for, not from this count.
  EXPECT_EQ(b->sNumHolidays, 0);
  EXPECT_EQ(b->bAreAllHolidaysFull, 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(holidayEntries(b));
  EXPECT_EQ(std::count(bytes, bytes + 30, 0), 30);
  // A negative count leaves the block as it was.
  HOLIDAYS_INFO* old = holder.info();
  EXPECT_FALSE(holder.allocate(-1));
  EXPECT_EQ(holder.info(), old);
  EXPECT_EQ(holder.blockSize(), 34u);
  EXPECT_EQ(holder.info()->bAreAllHolidaysFull, 1);
}
