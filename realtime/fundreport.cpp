/*
 * Builds a text report of one security's fundamentals and shows it in a report window. The
 * constructor and SetSecurity both store the security and the description dictionary, build the
 * report from the values at hand, then request the fundamental fields from the server.
 * OnSecChanged does each rebuild from scratch: buildLines reads the price history, the served
 * fields and the stored fundamentals into sorted lines, and the joined text replaces the old
 * report. The dictionary pointer is shared by these windows and is not copied, so it must outlive
 * its use. At the end, an adapter hands the window to its client through a maker that has to be
 * installed first.
 */
#include "realtime/fundreport.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vstring.h"
#include "secdb/security.h"
#include "secmaint/datasheet/fundamentals.h"
#include "shell/msgbox.h"

VCL_REGISTER(DynRTFundUpdateReportWin, SystemTestReportWin);

namespace {

constexpr unsigned kIdsStoredNumber = 5025, kIdsServerNumber = 5026, kIdsTitle = 5555, kIdsHeading = 5557,
                   kIdsLine = 5558, kIdsLastClose = 5590, kIdsLastVolume = 5591, kIdsClose = 978, kIdsVolume = 982;
// The description dictionary every rebuild reads.
VDictionary* g_descriptions = nullptr;
// The missing mark of stored fundamentals.
const float kMissing = -32080.117f;

std::string text(unsigned id) { return app::idText(id); }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The format comes from the string table, so its text must hold one floating-point conversion to
// match the double passed here.
std::string number(unsigned formatId, double value) {
  char out[64];
  std::snprintf(out, sizeof out, text(formatId).c_str(), value);
  return out;
}

std::string dateText(DateValue value) {
  Date d(value);
  return d.formatDate(2, 2, 2, '/');
}

// The string table's format takes four strings in this order: label, value, date, key. A result
// longer than 511 characters is cut off.
std::string line(const std::string& label, const std::string& value, const std::string& date, const std::string& key) {
  char out[512];
  std::snprintf(out, sizeof out, text(kIdsLine).c_str(), label.c_str(), value.c_str(), date.c_str(), key.c_str());
  return out;
}

// The label of a stored field: the description table's text, else the
// field's own description, else its name.
std::string labelOf(const VString& name, const VString& own) {
  if (g_descriptions)
    if (auto* d = dynamic_cast<VString*>(g_descriptions->atKey(std::string_view(name.gets())))) return d->gets();
  if (own.gets()[0]) return own.gets();
  return name.gets();
}

}  // namespace

DynRTFundUpdateReportWin::DynRTFundUpdateReportWin() = default;

DynRTFundUpdateReportWin::DynRTFundUpdateReportWin(Security* security, VWindow* parent, VDictionary* descriptions)
    : SystemTestReportWin(parent, "", "", 0, "", kTabs, 3, 0), security_(security) {
  // Must be set before OnSecChanged, which builds nothing while the dictionary is null.
  g_descriptions = descriptions;
  OnSecChanged();
  if (security_) requestFundamentals();
}

DynRTFundUpdateReportWin::~DynRTFundUpdateReportWin() { CloseEvent(); }

void DynRTFundUpdateReportWin::SetSecurity(Security* security, VDictionary* descriptions) {
  security_ = security;
  g_descriptions = descriptions;
  CloseEvent();
  OnSecChanged();
  if (security_) requestFundamentals();
}

void DynRTFundUpdateReportWin::requestFundamentals() {
  if (security_) ReqSecurity(security_->symbol.gets(), kFields, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
}

std::vector<std::string> DynRTFundUpdateReportWin::buildLines() {
  std::vector<std::string> out;
  Security& sec = *security_;
  if (sec.period != PERIOD_INTRADAY) {
    // Empty records are switched off while the last valid close is looked up; the returned setting
    // is put back straight after, so the security's other users see no change.
    const int16_t shown = sec.showEmptyRecs(0);
    int32_t volume = 0;
    float close = 0;
    Date date{DateValue(0)};
    sec.lastValidClose(volume, close, date);
    sec.showEmptyRecs(shown);
    const std::string day = dateText(date.value);
    out.push_back(line(text(kIdsLastClose), number(kIdsStoredNumber, close), day, upper(text(kIdsClose))));
    char v[32];
    std::snprintf(v, sizeof v, "%ld", static_cast<long>(volume));
    out.push_back(line(text(kIdsLastVolume), v, day, upper(text(kIdsVolume))));
  }
  int32_t status = 0;
  DateValue served = dateValueFromJulian(static_cast<DateValue>(GetSecInt(6, &status)));
  // A failed status or a zero date falls back to the value of a default Date, so served rows
  // always have a date to print.
  if (status != 0 || served == 0) served = Date().value;
  const std::string servedDay = dateText(served);
  struct Row {
    int field;
    unsigned label, key;
    char kind;  // f float, F float not 0, p pair, i integer
    int second;
  };
  // Each row gives the served field, the string ids of its label and key, how to read it, and the
  // second field of a pair. A served 0 prints as a number for kind 'f' but stays "NA" for kind
  // 'F'.
  static const Row rows[] = {
      {31, 5824, 5825, 'f', 0},  {32, 5826, 5827, 'F', 0},  {53, 7354, 7355, 'f', 0},  {27, 7356, 7357, 'F', 0},
      {28, 7358, 7359, 'F', 0},  {49, 7360, 7361, 'p', 50}, {51, 7362, 7363, 'p', 52}, {54, 7364, 7365, 'f', 0},
      {55, 7366, 7367, 'f', 0},  {34, 7368, 7369, 'f', 0},  {56, 7370, 7371, 'i', 0},  {33, 7372, 7373, 'F', 0},
      {38, 7374, 7375, 'i', 0},
  };
  for (const Row& r : rows) {
    std::string value = "NA", day = "NA";
    int32_t st = -1;
    if (r.kind == 'f' || r.kind == 'F') {
      const float f = GetSecFloat(r.field, &st);
      if (st == 0 && (r.kind == 'f' || f != 0.0f)) value = number(kIdsServerNumber, f);
    } else if (r.kind == 'p') {
      int32_t firstStatus = 0;
      const int32_t a = GetSecInt(r.field, &firstStatus);
      const int32_t b = GetSecInt(r.second, &st);
      // Both halves must be nonzero: 3 and 9 print as "03/09", while 3 and 0 leave "NA".
      if (st == 0 && a != 0 && b != 0) {
        char t[32];
        std::snprintf(t, sizeof t, "%02d/%02d", static_cast<int>(a), static_cast<int>(b));
        value = t;
      }
    } else {
      const int32_t n = GetSecInt(r.field, &st);
      if (st == 0) {
        char t[32];
        // The count is printed as unsigned 32-bit, so a stored -1 would read 4294967295.
        std::snprintf(t, sizeof t, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(n)));
        value = t;
      }
    }
    // A row without a value shows "NA" for its date too, so the served day never appears beside a
    // missing figure.
    if (value != "NA") day = servedDay;
    out.push_back(line(text(r.label), value, day, text(r.key)));
  }
  // The fundamental history: each field's latest existing value.
  for (int32_t k = 0; k < sec.fundamentalHistoryFieldCount(); ++k) {
    VString name, own;
    sec.fundamentalHistoryFieldName(k, name);
    sec.fundamentalHistoryFieldDescription(k, own);
    // Walks back from the last date index and stops at the first value that exists and is not the
    // missing mark; a field with none gets no line.
    for (int32_t i = sec.fundamentalHistoryDateCount() - 1; i >= 0; --i) {
      float value = 0;
      DateValue date = 0;
      if (!sec.getFundamentalAt(i, name.gets(), &value, &date) || value == kMissing) continue;
      out.push_back(line(labelOf(name, own), number(kIdsStoredNumber, value), dateText(date), name.gets()));
      break;
    }
  }
  // The current fundamentals.
  const std::string currentDay = dateText(sec.fundamentalsDate());
  for (int32_t k = 0; k < sec.fundamentalFieldCount(); ++k) {
    VString name, own;
    sec.fundamentalFieldName(k, name);
    sec.fundamentalFieldDescription(k, own);
    float value = 0;
    DateValue date = 0;
    if (!sec.getFundamental(name.gets(), &value, &date) || value == kMissing) continue;
    std::string shown;
    // This field holds a date value as a float, so it is converted to month/day/year, such as
    // 6/9/2003, and not printed as a number. Zero or less prints "0".
    if (strcasecmp(name.gets(), "SPLIT_DATE") == 0) {
      if (value > 0) {
        int month = 0, day = 0, year = 0;
        Date(static_cast<DateValue>(value)).getDate(month, day, year);
        char t[32];
        std::snprintf(t, sizeof t, "%d/%d/%04d", month, day, year);
        shown = t;
      } else {
        shown = "0";
      }
    } else {
      shown = number(kIdsStoredNumber, value);
    }
    out.push_back(line(labelOf(name, own), shown, currentDay, name.gets()));
  }
  // Sorting compares whole lines by character code, so the groups built above end up mixed
  // together and capitals come before small letters.
  std::sort(out.begin(), out.end());
  return out;
}

void DynRTFundUpdateReportWin::OnSecChanged() {
  // Without a dictionary or a security the previous report text stays as it was.
  if (!g_descriptions || !security_) return;
  lines_ = buildLines();
  std::string report;
  for (size_t i = 0; i < lines_.size(); ++i) report += (i ? "\r\n" : "") + lines_[i];
  char heading[512];
  std::snprintf(heading, sizeof heading, text(kIdsHeading).c_str(), security_->symbol.gets(), security_->name.gets());
  setReport(text(kIdsTitle).c_str(), heading, 3, report.c_str(), kTabs, 3);
}

// ----- The data sheet's and chart's report ------------------------------------

namespace {

// The report as the data sheet and the chart hold it: the window's close
// asks their closed operation with this report, and a yes ends both.
class Report : public VObject, public secmaint::FundamentalsReport {
 public:
  Report(Security* security, VDictionary* descriptions, VObject* client, VMethod closed)
      : window_(new DynRTFundUpdateReportWin(security, nullptr, descriptions)), client_(client), closed_(closed) {
    // The window calls back into this object when it closes, so the hook must be cleared before
    // this object goes away by another route.
    window_->closeHookObject = this;
    window_->closeHookMethod = VMethod(&Report::windowClosing);
  }
  void setSecurity(Security* security, VDictionary* descriptions) override {
    if (auto* w = window_.get()) w->SetSecurity(security, descriptions);
  }
  void focus() override {
    if (auto* w = window_.get()) w->takeFocus();
  }
  void destroy() override {
    if (auto* w = window_.get()) {
      // Unhooked before the window is freed, so that its closing cannot reach windowClosing and
      // delete this object a second time.
      w->closeHookObject = nullptr;
      w->free();
    }
    delete this;
  }
  int16_t windowClosing(SystemTestReportWin*) {
    // The cast comes before the conversion to a word because the interface is a second base, whose
    // address can differ from that of the object itself. With no client or no closed operation the
    // answer counts as yes.
    const VWord answer =
        client_ && closed_ ? closed_.call(client_, vcl_detail::toWord(static_cast<secmaint::FundamentalsReport*>(this)))
                           : 1;
    if (!answer) return 0;
    // After a yes the object is gone, so nothing below may touch its members; a no returns earlier
    // and keeps both window and report.
    delete this;
    return 1;
  }

 private:
  VWeakRef<DynRTFundUpdateReportWin> window_;
  VObject* client_;
  VMethod closed_;
};

}  // namespace

namespace realtime {

void installFundamentalsReport() {
  secmaint::setFundamentalsReportMaker(
      [](Security* security, VDictionary* descriptions, VObject* client, VMethod closed) -> secmaint::FundamentalsReport* {
        // No security gives no report, so the caller must be ready for null. Otherwise the report
        // lives until destroy or an agreed window close deletes it.
        if (!security) return nullptr;
        return new Report(security, descriptions, client, closed);
      });
}

void removeFundamentalsReport() { secmaint::setFundamentalsReportMaker(nullptr); }

}  // namespace realtime
