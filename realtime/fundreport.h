#pragma once
// The real-time fundamentals report: one security's fundamental data in
// four columns (what, value, date, key) from the last close and volume of
// its price records, sixteen fundamental quote fields asked of the data
// server, the latest existing value of each field of its fundamental
// history and its current fundamentals. The window is also the real-time
// security of those fields, so every update from the server rebuilds the
// whole report. "Display Current Fundamentals..." of the data sheet and the
// chart opens it through the maker the program installs
// (`realtime::installFundamentalsReport`).
#include <string>
#include <vector>

#include "rt/rtsecurity.h"
#include "systest/system_test_report_win.h"

class Security;
class VDictionary;

VCL_SLOT(DynRTFundUpdateReportWin);

class DynRTFundUpdateReportWin : public SystemTestReportWin, public RTSecurity {
  VCL_CLASS(DynRTFundUpdateReportWin)

 public:
  static constexpr int32_t kTabs[3] = {45, 65, 82};
  // The quote fields asked for, in their order; field 6 dates the others.
  static constexpr char kFields[] = {6, 31, 32, 33, 34, 38, 27, 28, 49, 50, 51, 52, 53, 54, 55, 56, 0};

  DynRTFundUpdateReportWin();  // the class registry's: nothing shown
  DynRTFundUpdateReportWin(Security* security, VWindow* parent, VDictionary* descriptions);
  ~DynRTFundUpdateReportWin() override;

  void SetSecurity(Security* security, VDictionary* descriptions);
  void requestFundamentals();
  // Rebuilds the report.
  void OnSecChanged() override;

  Security* shownSecurity() const { return security_; }
  // The report's lines as last built, sorted.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> buildLines();
  Security* security_ = nullptr;
  std::vector<std::string> lines_;
};

namespace realtime {
// Installs the report as the data sheet's and chart's fundamentals report.
void installFundamentalsReport();
void removeFundamentalsReport();
}  // namespace realtime
