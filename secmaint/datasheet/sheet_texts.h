#pragma once
// String ids and help contexts of the data sheet window and its commands.
// The language module carries the texts; secmaint/datasheet.zrc holds the
// program's own copies of those no other part defines.
#include <cstdint>

namespace secmaint::sheet {
// The window.
constexpr uint32_t kIdsSaveQuestion = 481;     // security name
constexpr uint32_t kIdsSaveFailed = 482;       // reason
constexpr uint32_t kIdsLoseChanges = 581;      // after " - " and 5231
constexpr uint32_t kIdsWeekly = 902, kIdsMonthly = 903, kIdsYearly = 904;
constexpr uint32_t kIdsClose = 978, kIdsHigh = 979, kIdsLow = 980, kIdsOpen = 981, kIdsVolume = 982,
                   kIdsOpenInterest = 983;
constexpr uint32_t kIdsRowWithoutDate = 1035;  // security name
constexpr uint32_t kIdsTitle = 1045;           // security name
constexpr uint32_t kIdsTempFileFailed = 1056, kIdsWriteFailed = 1057;
constexpr uint32_t kIdsCannotLoad = 1132, kIdsNoRecords = 1133;
constexpr uint32_t kIdsRowNumber = 5028;  // row number
constexpr uint32_t kIdsNotWritable = 5041;
constexpr uint32_t kIdsSelectTitle = 5144, kIdsSelectEmpty = 5145;  // period text
constexpr uint32_t kIdsDateHeading = 5219, kIdsDateTimeHeading = 5223;
constexpr uint32_t kIdsChartTableTitle = 5230;  // the client's title
constexpr uint32_t kIdsModified = 5231;
constexpr uint32_t kIdsProtectedRows = 5350;  // protected count
constexpr uint32_t kIdsLastWorkspaceWindow = 7350;

// The commands.
constexpr uint32_t kIdsMergeFull = 1038;         // security name
constexpr uint32_t kIdsMergeTitle = 1041, kIdsMergeEmpty = 1042;
constexpr uint32_t kIdsMergeQuestion = 1043;     // chosen name, window's name
constexpr uint32_t kIdsMergeRefused = 1044;
constexpr uint32_t kIdsCountRange = 1071;        // the largest count
constexpr uint32_t kIdsInsertTitle = 1072, kIdsInsertHeader = 1073;  // name
constexpr uint32_t kIdsDeleteTitle = 1074, kIdsDeleteHeader = 1075;  // name
constexpr uint32_t kIdsRowCountPrompt = 1076;
constexpr uint32_t kIdsAsciiFilter = 5018, kIdsAsciiTitle = 5031;
constexpr uint32_t kIdsCannotCreate = 5022;
constexpr uint32_t kIdsMergeOk = 5232;
constexpr uint32_t kIdsNotMergeable = 5360;
constexpr uint32_t kIdsChangeProtected = 5390;
constexpr uint32_t kIdsBadColumnName = 5404;
constexpr uint32_t kIdsInsertColumnTitle = 5405, kIdsInsertColumnHeader = 5406, kIdsColumnPrompt = 5408;
constexpr uint32_t kIdsNoSuchColumn = 5409;
constexpr uint32_t kIdsDeleteColumnTitle = 5410, kIdsDeleteColumnHeader = 5411;
constexpr uint32_t kIdsPriceColumn = 5414, kIdsReservedName = 5415;
constexpr uint32_t kIdsSheetFull = 5449;

constexpr uint32_t kHelpQuickSelect = 59431, kHelpInsertRows = 59424, kHelpDeleteRows = 59425,
                   kHelpMerge = 59428, kHelpInsertColumn = 59432, kHelpDeleteColumn = 59433;

constexpr const char* kAddRowsTemplate = "AddSecRecChoice";
constexpr const char* kDeleteRowsTemplate = "DeleteSecRecChoice";
// The place dialogs' own button for the start of the table; OK is the end.
constexpr int kStartButton = 4;
}  // namespace secmaint::sheet
