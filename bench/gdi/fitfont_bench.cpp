// A label's font fitted the way the chart does it: one face walked through
// ten point sizes, each made, selected and asked for its line spacing, run
// twice (the first pass measures the faces, the second finds them in the
// shared realisations). The baseline is the same ten line spacings read from
// QFonts and QFontMetrics made beforehand. After the table the program
// prints the second pass over the baseline (target: within 2x).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/wincore/gdi.h"
#include "platform/wincore/vfont.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kTop = 12;  // points, walked down to 3

int walk(HDC dc, VFont& font) {
  int total = 0;
  for (int p = kTop; p > kTop - 10; --p) {
    font.points(p);
    HGDIOBJ old = SelectObject(dc, font.getHndl(96));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    total += tm.tmHeight + tm.tmExternalLeading;
    SelectObject(dc, old);
  }
  return total;
}

// A font never walked before in a process that has measured nothing.
void FirstPass(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    platform::gdi::clearFontCache();
    auto font = std::make_unique<VFont>("Arial", kTop);
    state.ResumeTiming();
    benchmark::DoNotOptimize(walk(dc, *font));
    state.PauseTiming();
    font.reset();
    state.ResumeTiming();
  }
  DeleteDC(dc);
}
BENCHMARK(FirstPass)->Unit(benchmark::kMicrosecond);

void SecondPass(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  VFont font("Arial", kTop);
  walk(dc, font);
  for (auto _ : state) benchmark::DoNotOptimize(walk(dc, font));
  DeleteDC(dc);
}
BENCHMARK(SecondPass)->Unit(benchmark::kMicrosecond);

void QtBaseline(benchmark::State& state) {
  const QString face = QString::fromStdString(platform::gdi::mappedFace("Arial"));
  std::vector<std::unique_ptr<QFontMetrics>> metrics;
  for (int p = kTop; p > kTop - 10; --p) {
    QFont f(face);
    f.setPixelSize(MulDiv(p, 96, 72));
    metrics.push_back(std::make_unique<QFontMetrics>(f));
  }
  for (auto _ : state) {
    int total = 0;
    for (const auto& m : metrics) total += m->lineSpacing();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(QtBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The program has other threads, so reference counts are atomic
  // operations here too, as they are there.
  std::thread([] {}).join();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.cpuTimes();
  if (t.count("SecondPass") && t.count("QtBaseline") && t.at("QtBaseline") > 0) {
    std::printf("first pass %.3f us, second pass %.3f us, baseline %.3f us: second pass / baseline = %.2f\n",
                t.count("FirstPass") ? t.at("FirstPass") : 0.0, t.at("SecondPass"), t.at("QtBaseline"),
                t.at("SecondPass") / t.at("QtBaseline"));
  }
  benchmark::Shutdown();
  return 0;
}
