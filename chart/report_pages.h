// The report pages a chart prints after its own page: the system tests
// lie above the chart engine, so they hand the chart their plots' report
// painter through this interface (until then no plot has reports).
#pragma once

#include <cstdint>

class Plot;
class VPort;
class VRectangle;

namespace chart {

class ReportPages {
 public:
  virtual ~ReportPages() = default;
  // Whether plot prints report pages.
  virtual bool hasReports(const Plot* plot) const = 0;
  // Page `page` (from 1, counted over all reports of the job) of plot's
  // reports inside rect: -1 failed, 1 another page of plot follows, else
  // plot's last page.
  virtual int32_t paintPage(Plot* plot, VPort* port, VRectangle* rect, int32_t page) = 0;
};

// The installed painter (null: none); setReportPages answers the previous.
ReportPages* reportPages();
ReportPages* setReportPages(ReportPages* pages);

}  // namespace chart
