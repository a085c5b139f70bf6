// The report windows' text paths against the drawing layer under them, in
// the same run: 1,000 tabbed lines of a 50,000-character report through
// VPort onto a 600-dpi bitmap port against the same TabbedTextOut calls
// straight on that device context (target: within 1.15x), and a
// VTextEditor given 60,000 characters against SetWindowText on the bare
// edit control (target: within 1.2x). The ratios (of processor time) are
// printed at the end.
#include <benchmark/benchmark.h>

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

void TabbedLinesDirect(benchmark::State& state) {
  Report& r = report();
  HDC dc = r.page.getHndl();
  SelectObject(dc, r.font.getHndl(GetDeviceCaps(dc, LOGPIXELSY)));
  SetBkMode(dc, TRANSPARENT);
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      const std::string& l = r.lines[size_t(i)];
      TabbedTextOut(dc, 0, (i % kPageLines) * r.spacing, l.c_str(), int(l.size()), int(r.stops.size()),
                    r.stops.data(), 0);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(TabbedLinesDirect)->Iterations(4)->Unit(benchmark::kMillisecond);

void TabbedLinesThroughVPort(benchmark::State& state) {
  Report& r = report();
  VPort port(&r.page);
  port.useFont(&r.font);
  for (auto _ : state) {
    port.open();
    for (int i = 0; i < kLines; ++i) {
      const std::string& l = r.lines[size_t(i)];
      port.wrtTabbedText(l.c_str(), 0, (i % kPageLines) * r.spacing, int32_t(r.stops.size()), r.stops.data(), 0,
                         int32_t(l.size()));
    }
    port.close();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(TabbedLinesThroughVPort)->Iterations(4)->Unit(benchmark::kMillisecond);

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
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        times[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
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
  ratio("TabbedLinesThroughVPort", "TabbedLinesDirect", 1.15);
  ratio("TextEditorSetText", "EditControlSetWindowText", 1.2);
  benchmark::Shutdown();
  return 0;
}
