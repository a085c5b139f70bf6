#pragma once
// String ids of the text importer. The language module carries them;
// secmaint/textimport.zrc holds the program's own copies.
#include <cstdint>

namespace textimport {
constexpr uint32_t kIdsRefusedDate = 1021;        // name, date: a record out of sequence
constexpr uint32_t kIdsTooManyRecords = 1037;     // file: a one-security import filled the security
constexpr uint32_t kIdsSecurityFull = 1038;       // symbol: the record limit was reached
constexpr uint32_t kIdsNoLayout = 1104;           // the text has no layout
constexpr uint32_t kIdsPriceFormatError = 1105;   // name, line
constexpr uint32_t kIdsStoppedAtLine = 1106;      // line
constexpr uint32_t kIdsPricesStored = 1107;       // symbol, first date, last date
constexpr uint32_t kIdsMergeRefused = 1108;       // name
constexpr uint32_t kIdsTooManyPriceErrors = 5013; // name
constexpr uint32_t kIdsRecordLine = 5023;         // the written line
constexpr uint32_t kIdsSaveFailed = 5034;         // the import ends
constexpr uint32_t kIdsNotWritable = 5042;        // name
constexpr uint32_t kIdsAskSkipRecord = 5054;      // line, file
constexpr uint32_t kIdsFundCopyFailed = 5286;     // kind text, name
constexpr uint32_t kIdsHistoryStored = 5287;      // symbol, first date, last date
constexpr uint32_t kIdsFundFormatError = 5288;    // name, line
constexpr uint32_t kIdsTooManyFundErrors = 5289;  // name
constexpr uint32_t kIdsKindHistory = 5550;
constexpr uint32_t kIdsSnapshotSummary = 5788;    // read, named, tried, stored
constexpr uint32_t kIdsKindCurrent = 5789;
constexpr uint32_t kIdsCurrentStored = 5790;      // symbol, date
constexpr uint32_t kIdsRecordNotStored = 5791;    // record number
constexpr uint32_t kIdsSymbolNotInList = 5806;    // symbol
}  // namespace textimport
