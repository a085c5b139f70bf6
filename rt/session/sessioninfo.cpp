/*
 * Allocates, checks and shares session and holiday records. Holiday blocks are raw byte arrays, a
 * header followed by its entries, so they must be made by allocHolidaysInfo or copyHolidaysInfo
 * and freed by freeHolidaysInfo. CSessionInfo and CHolidaysInfo start with one use, and the
 * release functions delete a holder when its last use is given back, so a holder passed to them
 * must come from new.
 */
#include "rt/session/sessioninfo.h"

#include <cstring>
#include <new>

HOLIDAYS_INFO* allocHolidaysInfo(int count) {
  if (count < 0 || count > INT16_MAX) return nullptr;
  const size_t size = holidaysInfoSize(count);
  auto* bytes = new (std::nothrow) uint8_t[size]();
  if (!bytes) return nullptr;
  auto* info = reinterpret_cast<HOLIDAYS_INFO*>(bytes);
  info->sNumHolidays = static_cast<int16_t>(count);
  return info;
}

HOLIDAYS_INFO* copyHolidaysInfo(const void* bytes, size_t size) {
  if (!bytes || size < sizeof(HOLIDAYS_INFO)) return nullptr;
  HOLIDAYS_INFO header;
  std::memcpy(&header, bytes, sizeof header);
  // The count comes from the bytes themselves, so it is checked against size first: 2 holidays
  // need 4 + 2 x 10 = 24 bytes, and 23 are refused. Bytes past the entries are not copied.
  if (header.sNumHolidays < 0 || size < holidaysInfoSize(header.sNumHolidays)) return nullptr;
  HOLIDAYS_INFO* info = allocHolidaysInfo(header.sNumHolidays);
  if (info) std::memcpy(info, bytes, holidaysInfoSize(header.sNumHolidays));
  return info;
}

void freeHolidaysInfo(HOLIDAYS_INFO* info) { delete[] reinterpret_cast<uint8_t*>(info); }

bool sessionInfoUsable(const SESSION_INFO* info) {
  if (!info || info->recordSize != SESSION_INFO_SIZE) return false;
  if (info->sOpeningSession < 0 || info->sOpeningSession > 3 || !info->bSession[info->sOpeningSession]) return false;
  if ((info->dailyPeriod & 1) != 0 || info->dailyPeriod == 56) return false;
  // 0x173B is 23:59. The upper bound alone would pass 0x0A3C, which is 10:60, so the minute is
  // checked by itself.
  auto timeOk = [](int16_t t) { return t >= 0 && t <= 0x173B && (t & 0xFF) <= 59; };
  for (int i = 0; i < 4; ++i)
    if ((info->tradeDays[i] & 1) != 0 || !timeOk(info->sStartTime[i]) || !timeOk(info->sEndTime[i])) return false;
  return true;
}

CSessionInfo::CSessionInfo() : SESSION_INFO{} { recordSize = SESSION_INFO_SIZE; }

CSessionInfo::CSessionInfo(const SESSION_INFO* info) : SESSION_INFO{} {
  recordSize = SESSION_INFO_SIZE;
  if (!info) return;
  std::memcpy(bSession, info->bSession, sizeof bSession);
  std::memcpy(tradeDays, info->tradeDays, sizeof tradeDays);
  std::memcpy(sStartTime, info->sStartTime, sizeof sStartTime);
  std::memcpy(sEndTime, info->sEndTime, sizeof sEndTime);
  sOpeningSession = info->sOpeningSession;
  chTimeZone = info->chTimeZone;
  bIsFirstSessionSameDay = info->bIsFirstSessionSameDay;
  bSingleSessionStandard = info->bSingleSessionStandard;
  dailyPeriod = info->dailyPeriod;
}

CSessionInfo& CSessionInfo::operator=(const CSessionInfo& other) {
  if (this != &other) std::memcpy(static_cast<SESSION_INFO*>(this), static_cast<const SESSION_INFO*>(&other), sizeof(SESSION_INFO));
  return *this;
}

int32_t releaseSessionInfo(CSessionInfo* info) {
  if (!info) return 0;
  const int32_t left = info->Free();
  if (left == 0) delete info;
  return left;
}

CHolidaysInfo::CHolidaysInfo(HOLIDAYS_INFO* block) : block_(block), blockSize_(holidaysInfoSize(block)) {}

bool CHolidaysInfo::allocate(int16_t count) {
  if (count < 0) return false;
  HOLIDAYS_INFO* fresh = allocHolidaysInfo(count);
  if (!fresh) return false;
  fresh->sNumHolidays = 0;
  fresh->bAreAllHolidaysFull = 1;
  freeHolidaysInfo(block_);
  block_ = fresh;
  // Sized by the room, not by the count just set to 0: allocate(5) gives a blockSize of 54, while
  // holidaysInfoSize of the block gives 4 until the caller raises the count.
  blockSize_ = holidaysInfoSize(count);
  return true;
}

CHolidaysInfo::~CHolidaysInfo() { freeHolidaysInfo(block_); }

int32_t releaseHolidaysInfo(CHolidaysInfo* info) {
  if (!info) return 0;
  const int32_t left = info->Free();
  if (left == 0) delete info;
  return left;
}
