#pragma once
// String ids of the price database's messages and progress texts. The
// language module carries them; secdb.zrc holds the program's own copies.
#include <cstdint>

namespace secdb {
constexpr uint32_t kIdsNotAPriceFile = 1036;     // file name
constexpr uint32_t kIdsNewerPriceFile = 1039;    // file, title, version, date, title
constexpr uint32_t kIdsSecurityFileError = 1040;  // caption
constexpr uint32_t kIdsFileNameTooLong = 1092;    // symbol, file name, its length, the longest listed
constexpr uint32_t kIdsPriceFileUnreadable = 1066;  // file, reason
constexpr uint32_t kIdsFaultCutShort = 1067;
constexpr uint32_t kIdsFaultHeader = 1068;
constexpr uint32_t kIdsFaultRecordTable = 1069;
constexpr uint32_t kIdsFaultFundamentals = 1085;
constexpr uint32_t kIdsFaultMemory = 1086;
constexpr uint32_t kIdsGroupNotLoaded = 5278;
constexpr uint32_t kIdsListingFiles = 5291;
constexpr uint32_t kIdsScanTitle = 5336;
constexpr uint32_t kIdsScanFiles = 5337;    // number of files
constexpr uint32_t kIdsScanPercent = 5338;  // percentage
constexpr uint32_t kIdsReadingIndex = 5347;    // percentage
constexpr uint32_t kIdsWritingIndex = 5348;    // count, percentage
constexpr uint32_t kIdsJournalTitle = 5378;
constexpr uint32_t kIdsJournalLine = 5379;
constexpr uint32_t kIdsJournalPercent = 5380;  // percentage
constexpr uint32_t kIdsInsertDataCd = 5399;    // drive letter
constexpr uint32_t kIdsInsertDataCdMore = 5400;
constexpr uint32_t kIdsReadingCdIndex = 5423;  // percentage
constexpr uint32_t kIdsWithoutCdHistory = 5432;
constexpr uint32_t kIdsCollectingDates = 5434;  // entry number, count
constexpr uint32_t kIdsSortName = 5269;
constexpr uint32_t kIdsSortSymbol = 5270;
constexpr uint32_t kIdsSortLastClose = 5274;
constexpr uint32_t kIdsSortNetChange = 5275;
constexpr uint32_t kIdsSortFourth = 5276;
}  // namespace secdb
