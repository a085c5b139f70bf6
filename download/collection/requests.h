#pragma once
// The download lists of the data collection and of the scheduled download:
// which checked securities of a list need data, from which date, within the
// data service's record limit (counted in periods of data, not in
// securities), and the duplicate symbols that would make one request
// answer for two securities.
//
// The two builders differ on purpose: the dialog asks before it fetches a
// security whose last date is the collection date again (recollect) and
// may fetch fundamentals alone; the event always fetches today again, one
// period, and skips a security whose last date lies after today.
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "download/session/records.h"

class SecurityGroup;
class SecurityList;

namespace collection {

// The maintenance switches of the start-up command line that the builders
// read (the program sets them once at start-up).
struct MaintSwitches {
  bool recollectPrices = false;        // "/RECOLLECTPRICES": from the first record
  bool recollectFundamentals = false;  // "/RECOLLECTFUNDAMENTALS"
  bool ignoreDayLimit = false;         // "/IGNOREDAYLIMIT"
  bool loopPasses = false;             // "/DLOADSECLOOP"
};
MaintSwitches& maintSwitches();

constexpr int32_t kNoLimit = 2147483647;
constexpr int32_t kNativeFormat = 1;

// What the data service's module tells about the download.
struct ServiceTerms {
  int32_t limit = kNoLimit;  // periods one download may fetch
  bool countUnits = false;   // property 1: the limit applies
  bool fundamentals = false; // property 2 or 3: fundamentals are fetched too
};

struct RequestList {
  std::vector<DownloadRequest> requests;
  int64_t total = 0;  // periods counted against the limit
  int32_t next = -1;  // the index after the last security taken (-1: none)
  bool overLimit(int32_t limit) const { return total > limit; }
};

// The record of one security; flags as given (less 0x04 for a foreign list).
DownloadRequest makeRequest(SecurityList& list, int32_t index, const Date& from, const Date& to,
                            const Date& fundHistory, const Date& fundCurrent, int32_t flags);

// The data collection's list: the checked securities up to `to`.
RequestList buildCollectionRequests(SecurityList& list, const SecurityGroup& checked, const Date& to,
                                    const ServiceTerms& terms, bool recollect, int32_t collectMode);

// One pass of the scheduled download from index `start`, up to today.
RequestList buildEventPass(SecurityList& list, const SecurityGroup& checked, int32_t start, const Date& today,
                           const ServiceTerms& terms, int32_t downloadFlags);

// Whether a checked security's last record falls on the day of `day`.
bool anyCheckedLastOn(SecurityList& list, const SecurityGroup& checked, const Date& day);

// The first symbol two checked securities share (case ignored; empty
// symbols never count), "" when none. A native list compares neighbours in
// its current order, which the caller has set to the symbol order; another
// format compares its symbols as cut to 31 characters, the first pair in
// list order being the one reported.
std::string firstDuplicateSymbol(SecurityList& list, const SecurityGroup& checked);
// The same over plain symbols in list order (the foreign-format rule).
std::string firstDuplicateOf(const std::vector<std::string>& symbols);

}  // namespace collection
