// The report windows' text paths against the drawing layer under them, in
// the same run: 1,000 tabbed lines of a 50,000-character report through
// VPort onto a 600-dpi bitmap port against the same TabbedTextOut calls
// straight on that device context (target: within 1.15x), and a
// VTextEditor given 60,000 characters against SetWindowText on the bare
// edit control (target: within 1.2x). The ratios, of processor time, are
// printed at the end.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/vclwin/vcontrols.h"
#include "platform/wincore/printer.h"
#include "platform/wincore/vport.h"

// After the class library: Qt's keywords would clash with its names.
#include <QApplication>

namespace {

constexpr int kLines = 1000;
constexpr int kPageLines = 20;  // lines go round the bitmap's height

// The report: symbol, prices, volume and date in tabbed columns.
std::vector<std::string> reportLines() {
  std::vector<std::string> lines;
  char buf[128];
  size_t total = 0;
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(buf, sizeof buf, "SYM%04d\t%8.2f\t%8.2f\t%+6.2f\t%9d\t%02d/%02d", i, 100 + i * 0.37, 99 + i * 0.41,
                  (i % 17) - 8.5, 10000 + i * 37, 1 + i % 12, 1 + i % 28);
    lines.emplace_back(buf);
    total += lines.back().size() + 2;
  }
  // 50 characters a line with its line break, as the report text has them.
  if (total != 50'000) std::fprintf(stderr, "a report of %zu characters, not 50,000\n", total);
  return lines;
}

// A bitmap at a printer's 600 dots per inch, as a port's display.
class PageBitmap : public VDisplay {
 public:
  PageBitmap() {
    printer_ = CreateDC(nullptr, platform::gdi::kPdfPrinter, nullptr, nullptr);
    dc_ = CreateCompatibleDC(printer_);
    bmp_ = CreateCompatibleBitmap(printer_, 2600, 1500);  // colour, as the page is
    old_ = SelectObject(dc_, bmp_);
  }
  ~PageBitmap() override {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
    DeleteDC(printer_);
  }
  HDC getHndl() override { return dc_; }
  void sizeOfImage(int32_t* w, int32_t* h) override { *w = 2600, *h = 1500; }

 private:
  HDC printer_, dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

struct Report {
  std::vector<std::string> lines = reportLines();
  PageBitmap page;
  VFont font{"MS Sans Serif", 8};
  std::vector<int32_t> stops;
  int spacing = 0;
  Report() {
    VPort port(&page);
    port.useFont(&font);
    const int w = port.avgCharWidth();
    spacing = port.lineSpacing();
    for (int c : {12, 25, 36, 46, 58}) stops.push_back(w * c);
    // The glyphs of the face at this size realised once, before either run.
    port.open();
    for (const std::string& l : lines) port.wrtTabbedText(l.c_str(), 0, 0, int32_t(stops.size()), stops.data());
    port.close();
  }
};

Report& report() {
  static Report* r = new Report;
  return *r;
}

// One pass of the report straight on the DC.
void directPass(Report& r) {
  HDC dc = r.page.getHndl();
  SelectObject(dc, r.font.getHndl(GetDeviceCaps(dc, LOGPIXELSY)));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < kLines; ++i) {
    const std::string& l = r.lines[size_t(i)];
    TabbedTextOut(dc, 0, (i % kPageLines) * r.spacing, l.c_str(), int(l.size()), int(r.stops.size()),
                  r.stops.data(), 0);
  }
  r.page.ungetHndl();
}

// The same pass through the port, opened around it as a page painter is.
void portPass(Report& r) {
  VPort port(&r.page);
  port.useFont(&r.font);
  port.open();
  for (int i = 0; i < kLines; ++i) {
    const std::string& l = r.lines[size_t(i)];
    port.wrtTabbedText(l.c_str(), 0, (i % kPageLines) * r.spacing, int32_t(r.stops.size()), r.stops.data(), 0,
                       int32_t(l.size()));
  }
  port.close();
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Both passes in every iteration, in turn first, each timed on this
// thread's processor clock: the load of a shared machine then falls on
// both alike. The counters are milliseconds per pass and their ratio.
void TabbedLines(benchmark::State& state) {
  Report& r = report();
  double direct = 0, port = 0;
  int n = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool directFirst = ((n + k) % 2) == 0;
      const double t0 = threadCpuMs();
      directFirst ? directPass(r) : portPass(r);
      const double t1 = threadCpuMs();
      (directFirst ? direct : port) += t1 - t0;
    }
    ++n;
    benchmark::ClobberMemory();
  }
  state.counters["direct_ms"] = direct / n;
  state.counters["vport_ms"] = port / n;
  state.counters["ratio"] = port / direct;
}
BENCHMARK(TabbedLines)->Iterations(6)->Unit(benchmark::kMillisecond);

std::string editorText() {
  std::string t;
  for (const std::string& l : reportLines()) {
    if (t.size() + l.size() + 2 > 60'000) break;
    t += l + "\r\n";
  }
  while (t.size() < 60'000) t += 'x';
  return t;
}

struct Editors {
  std::string text = editorText();
  VView view{VFrame::pixels(0, 0, 600, 400), nullptr};
  VTextEditor* editor = new VTextEditor(VFrame::pixels(0, 0, 600, 400), &view, VTextEditor::kColumns);
  HWND bare = CreateWindowEx(0, "Edit", "", VTextEditor::editStylesOf(VTextEditor::kColumns), 0, 0, 600, 400,
                             view.hwnd(), nullptr, nullptr, nullptr);
};

Editors& editors() {
  static Editors* e = new Editors;
  return *e;
}

void EditControlSetWindowText(benchmark::State& state) {
  Editors& e = editors();
  for (auto _ : state) {
    SetWindowText(e.bare, e.text.c_str());
    benchmark::DoNotOptimize(GetWindowTextLength(e.bare));
  }
}
BENCHMARK(EditControlSetWindowText)->Unit(benchmark::kMillisecond);

void TextEditorSetText(benchmark::State& state) {
  Editors& e = editors();
  for (auto _ : state) {
    e.editor->setText(e.text.c_str());
    benchmark::DoNotOptimize(e.editor->textLength());
  }
}
BENCHMARK(TextEditorSetText)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's processor time per iteration for the ratios: on a
// machine shared with other work the wall clock mostly measures the others.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      times[r.run_name.function_name] = r.GetAdjustedCPUTime();
      if (auto it = r.counters.find("ratio"); it != r.counters.end()) ratios[r.run_name.function_name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, double> ratios;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto ratio = [&](const char* a, const char* b, double target) {
    if (!recorder.times.count(a) || !recorder.times.count(b)) return;
    const double r = recorder.times[a] / recorder.times[b];
    std::printf("%-26s / %-26s = %.3f (target %.2f) %s\n", a, b, r, target, r <= target ? "within" : "OVER");
  };
  for (const auto& [name, r] : recorder.ratios)
    std::printf("%-26s VPort / TabbedTextOut       = %.3f (target 1.15) %s\n", name.c_str(), r, r <= 1.15 ? "within" : "OVER");
  ratio("TextEditorSetText", "EditControlSetWindowText", 1.2);
  benchmark::Shutdown();
  return 0;
}
