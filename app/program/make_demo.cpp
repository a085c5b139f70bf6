// zevmakedemo: writes the demo database of the README's run command, a few
// securities with three years of generated daily history, through the price
// database (price files saved into their list, then the index), and the
// demo chart "DEMO.CHT" in the "charts" folder beside the database (where
// File > Open Chart starts): Acme's prices and volume in two panes, built
// and written by the chart engine with its reference relative to the
// database. A folder that already holds an index is left as it is, and so
// is a chart file that is there already.
//
//   zevmakedemo [folder]     (default: "demo/program/datanew" in the
//                             user's data, see ZEV_DATA_DIR)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "calendar/datevalue.h"
#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "platform/base/path.h"
#include "platform/mfcwin/afx_app.h"
#include "platform/vclwin/vwindow.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"

namespace {

struct DemoSecurity {
  const char* symbol;
  const char* name;
  const char* file;
  float start;
  float drift;       // per day
  float volatility;  // per day
  int32_t volume;
};

constexpr DemoSecurity kSecurities[] = {
    {"ACME", "Acme Industries", "acme0001.SEC", 42.0f, 0.0004f, 0.018f, 850000},
    {"BOLT", "Bolt Motors", "bolt0001.SEC", 18.5f, 0.0002f, 0.026f, 2400000},
    {"CRNR", "Corner Foods", "crnr0001.SEC", 61.0f, 0.0003f, 0.011f, 420000},
    {"DLTA", "Delta Energy", "dlta0001.SEC", 95.0f, -0.0001f, 0.021f, 1300000},
    {"ZDX", "Zev Demo Index", "zdx0001.SEC", 1250.0f, 0.0003f, 0.009f, 0},
};
constexpr int kYears = 3;
constexpr const char* kDemoChart = "DEMO.CHT";
constexpr const char* kDemoChartTitle = "Acme Industries: price and volume";

// A weekday count: 0 Monday .. 6 Sunday (January 1st 2024 was a Monday).
int weekdayOf(int month, int day, int year) {
  const int32_t d = julianDay(month, day, year) - julianDay(1, 1, 2024);
  return static_cast<int>(((d % 7) + 7) % 7);
}

bool fill(Security& s, const DemoSecurity& d, int month, int day, int year, int32_t days) {
  s.symbol = d.symbol;
  s.name = d.name;
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(d.symbol)));
  std::normal_distribution<float> move(d.drift, d.volatility);
  std::uniform_real_distribution<float> spread(0.002f, 0.015f);
  std::uniform_real_distribution<float> share(0.6f, 1.6f);
  const DateValue first = dateValueAtNoon(month, day, year);
  const int firstWeekday = weekdayOf(month, day, year);
  float close = d.start;
  for (int32_t k = 0; k < days; ++k) {
    if ((firstWeekday + k) % 7 >= 5) continue;  // the weekend
    const float open = close;
    close = std::max(0.5f, close * std::exp(move(random)));
    const float range = close * spread(random);
    PriceRecord r;
    r.date = first + DateValue(k) * DateValue(SECONDS_PER_DAY);
    r.open = std::round(open * 100.0f) / 100.0f;
    r.close = std::round(close * 100.0f) / 100.0f;
    r.high = std::round((std::max(open, close) + range) * 100.0f) / 100.0f;
    r.low = std::round((std::min(open, close) - range) * 100.0f) / 100.0f;
    r.volume = d.volume ? static_cast<int32_t>(static_cast<float>(d.volume) * share(random)) : MISSING_VALUE;
    r.openInterest = MISSING_VALUE;
    if (s.putRec(s.recordCount, r) < 0) return false;
  }
  return true;
}

// The demo chart of the first security, price and volume panes, written
// through the chart engine: 0 written or kept, else 1.
int writeDemoChart(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string charts = platform::path::join(platform::path::directory(folder), "charts");
  const std::string path = platform::path::join(charts, kDemoChart);
  std::error_code ec;
  if (fs::exists(platform::path::resolve(path), ec)) {
    std::printf("The demo chart %s is kept as it is.\n", path.c_str());
    return 0;
  }
  fs::create_directories(charts, ec);
  if (ec) {
    std::fprintf(stderr, "zevmakedemo: cannot make %s: %s\n", charts.c_str(), ec.message().c_str());
    return 1;
  }
  const std::string file = platform::path::join(folder, kSecurities[0].file);
  Security security(file.c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  if (!security.isLoaded || security.recordCount < 2) {
    std::fprintf(stderr, "zevmakedemo: %s does not load for the demo chart\n", file.c_str());
    return 1;
  }
  // The chart's reference is written relative to the database.
  appDataDirectory = folder.c_str();
  VView host(VFrame::pixels(0, 0, 1000, 700), nullptr);
  auto* record = new DateRange;  // the chart's
  record->securities.push_back(&security);
  record->chartKind = 0;  // bars, with a volume pane
  record->start = security.recordDate(0);
  record->end = security.recordDate(security.recordCount - 1);
  bool written = false;
  {
    Chart chart(0.0f, 0.0f, 1.0f, 1.0f, &host, record, 0, 0, 0, nullptr);
    // Sized as a chart window sizes it: the view, the panes' ranges.
    chart.move(1, 1, 998, 698);
    chart.resized(998, 698);
    written = chart.getGraphs().size() == 2 && ChartMdi::writeChartFileOf(&chart, kDemoChartTitle, path.c_str());
  }
  if (!written) {
    std::fprintf(stderr, "zevmakedemo: the demo chart %s was not written\n", path.c_str());
    return 1;
  }
  std::printf("The demo chart is %s (File > Open Chart).\n", path.c_str());
  return 0;
}

}  // namespace

int writeDemo(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: zevmakedemo [folder]\n");
    return 64;
  }
  const std::string folder =
      argc == 2 ? argv[1] : platform::path::join(app::userDataDirectory(), "demo/program/datanew");
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(platform::path::resolve(platform::path::join(folder, "SECURITY.IDX")), ec)) {
    std::printf("The demo database in %s is kept as it is.\n", folder.c_str());
    return writeDemoChart(folder);
  }
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "zevmakedemo: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  // Three years up to yesterday.
  const std::time_t now = std::time(nullptr) - 86400;
  std::tm today{};
  localtime_r(&now, &today);
  const int year = today.tm_year + 1900 - kYears, month = today.tm_mon + 1, day = std::min(today.tm_mday, 28);
  const int32_t days = julianDay(month, today.tm_mday, year + kYears) - julianDay(month, day, year) + 1;

  SecurityList list(folder.c_str(), FORMAT_OWN);
  for (const DemoSecurity& d : kSecurities) {
    Security s;
    if (!fill(s, d, month, day, year, days)) {
      std::fprintf(stderr, "zevmakedemo: the history of %s does not fit\n", d.symbol);
      return 1;
    }
    s.filePath = platform::path::join(folder, d.file).c_str();
    if (const int16_t r = s.save(&list); r != 0) {
      std::fprintf(stderr, "zevmakedemo: %s was not saved (%d)\n", d.file, r);
      return 1;
    }
    std::printf("%-5s %-16s %5d days\n", d.symbol, d.name, s.recordCount);
  }
  if (list.writeIndex(0) != 1) {
    std::fprintf(stderr, "zevmakedemo: the index of %s was not written\n", folder.c_str());
    return 1;
  }
  std::printf("The demo database is in %s.\n", folder.c_str());
  return writeDemoChart(folder);
}

namespace {

// The chart engine measures its labels: the application object gives it
// fonts, offscreen, since nothing is shown.
class DemoWriter : public CWinApp {
 public:
  BOOL InitInstance() override {
    const std::vector<std::string>& args = CommandLineArguments();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    code_ = writeDemo(int(argv.size()), argv.data());
    return TRUE;
  }
  int Run() override { return code_; }

 private:
  int code_ = 1;
};

DemoWriter theWriter;

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return AfxWinMain(argc, argv);
}
