// Printing a report of 1,000 lines (50,000 characters) page by page onto a
// bitmap of a printer page's size through the report window's page painter,
// beside a plain loop that draws the same lines of each page with tabbed
// text at the same positions in the same iterations. "ratio" is painter
// time over plain time (asked: within 1.5); "lastOverFirst" the time of the
// last page over the first (asked: within 1.2, a page costs its own lines).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <ctime>
#include <string>
#include <vector>

#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "systest/report_text.h"
#include "systest/system_test_report_win.h"

namespace {

double threadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// 1,000 lines of 48 characters and CR LF.
std::string report() {
  std::string t;
  for (int i = 0; i < 1000; ++i) {
    std::string line = "Sys " + std::to_string(100000 + i) + "\t12\t1234.56\t12.34\t";
    line.resize(48, 'x');
    t += line + "\r\n";
  }
  return t;
}

void ReportPrint(benchmark::State& state) {
  const std::string text = report();
  const int32_t tabs[4] = {57, 68, 80, 83};
  auto* win = new SystemTestReportWin(nullptr, "Bench", "Header\r\nline two", 2, text.c_str(), tabs, 4, 0);
  VBitMap page(2400, 3150);  // a letter page at 300 dots per inch less the margins
  VPort port;
  port.openOn(&page);
  VRectangle area(75, 75, 2250, 3000);
  // The pages of the job.
  int32_t pages = 0;
  while (true) {
    VRectangle a = area;
    const int32_t r = win->printPage(&port, &a, ++pages);
    if (r != 1) break;
  }
  double painterNs = 0, plainNs = 0, firstNs = 0, lastNs = 0;
  const systest::TextLines lines(text);
  VFont font("MS Sans Serif", 10);
  for (auto _ : state) {
    for (int32_t p = 1; p <= pages; ++p) {
      VRectangle a = area;
      const double t0 = threadNs();
      benchmark::DoNotOptimize(win->printPage(&port, &a, p));
      const double t1 = threadNs();
      // The plain loop: the same lines at the same places.
      VFont* old = port.useFont(&font);
      const int32_t h = port.lineSpacing(), w = port.avgCharWidth();
      const int32_t x[4] = {75 + w * 57, 75 + w * 68, 75 + w * 80, 75 + w * 83};
      const int32_t perPage = (3000 - 3 * h - h / 2 - 4 * h) / h;
      char buffer[systest::kLineBufferSize];
      int32_t y = 75 + 3 * h;
      for (int32_t n = (p - 1) * perPage + 1; n <= p * perPage && lines.line(n, buffer); ++n, y += h)
        port.wrtTabbedText(buffer, 75, y, 4, x, 0);
      port.useFont(old);
      const double t2 = threadNs();
      painterNs += t1 - t0;
      plainNs += t2 - t1;
      if (p == 1) firstNs += t1 - t0;
      if (p == pages) lastNs += t1 - t0;
    }
  }
  port.close();
  win->free();
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(double(pages) * double(state.iterations()) / (painterNs / 1e9));
  state.counters["ratio"] = painterNs / plainNs;
  state.counters["lastOverFirst"] = lastNs / firstNs;
}

BENCHMARK(ReportPrint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
