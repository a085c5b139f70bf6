#pragma once
// The descriptions of fundamental fields and the current-fundamentals
// report.
//
// "FUNDDESC.TBL" in the program directory maps field names to texts, one
// "KEY,description" a line (lines read trimmed, at most 150 characters):
// the key is what stands before the first comma, cut to 39 characters;
// everything after that comma is the description, further commas
// included. Empty lines, lines without a comma and lines with nothing
// after it are skipped. The file is read once, on first use, whether or
// not it exists.
//
// The report window belongs to the live-data part above; it hands over a
// maker. Until it does, no report opens and showCurrentFundamentals
// answers 0 (the data sheet's command stays disabled).
#include <cstdint>
#include <functional>

#include "platform/base/scoped_hook.h"
#include "platform/vcl/vobject.h"

class Security;
class VDictionary;
class VWindow;

namespace secmaint {

// A report of a security's latest fundamentals. When the user closes it,
// it performs the closed operation on its client with itself as the
// argument and closes when that answers non-zero.
class FundamentalsReport {
 public:
  virtual ~FundamentalsReport() = default;
  // Shows another security's fundamentals.
  virtual void setSecurity(Security* security, VDictionary* descriptions) = 0;
  virtual void focus() = 0;
  // Closes and frees the report without asking its client.
  virtual void destroy() = 0;
};

// Makes a report for the security under the main frame, with the client
// and its closed operation registered; null when none can be made.
using FundamentalsReportMaker =
    std::function<FundamentalsReport*(Security* security, VDictionary* descriptions, VObject* client, VMethod closed)>;
FundamentalsReportMaker setFundamentalsReportMaker(FundamentalsReportMaker maker);
const FundamentalsReportMaker& fundamentalsReportMaker();
using ScopedFundamentalsReportMaker = platform::ScopedHook<&setFundamentalsReportMaker, FundamentalsReportMaker>;

constexpr int kDescriptionKeyLength = 39;
constexpr int kDescriptionLineLength = 150;
constexpr const char* kDescriptionFile = "FUNDDESC.TBL";

// The table, read first when it was not yet.
VDictionary* fundamentalDescriptions();
// Reads the file into the table; always 1.
int16_t loadFundamentalDescriptions();
// Frees every key and description (the frame's end); the file is not read
// again in this run.
void freeFundamentalDescriptions();
// Tests: the table empty and the file to be read again at next use.
void resetFundamentalDescriptions();
bool fundamentalDescriptionsLoaded();

// Opens a report for the security into *slot, or switches the report in
// the slot to it and focuses it. 1 when a report was opened or refreshed;
// 0 without a security, without a report maker, or when none was made.
int16_t showCurrentFundamentals(VObject* client, FundamentalsReport** slot, Security* security, VMethod closed);

}  // namespace secmaint
