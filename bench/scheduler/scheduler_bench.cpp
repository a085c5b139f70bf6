// The Event Status Monitor's lines against the bare text editor, in the
// same run: 20,000 stamped lines into an open monitor (the list trimmed to
// its last thousand lines, every line written to its log) against the same
// lines appended to a bare VTextEditor that drops its first hundred lines
// whenever it holds a thousand, so that both hold texts of the same size
// (target: within 1.5x). The ratio, of processor time, is printed at the
// end.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "download/scheduler/event_windows.h"
#include "platform/vclwin/vcontrols.h"
#include "shell/app_dirs.h"
#include "shell/status_monitors.h"

// After the class library: Qt's keywords would clash with its names.
#include <QApplication>

namespace {

constexpr int kLines = 20000;

std::vector<std::string> lines() {
  std::vector<std::string> out;
  char buf[96];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(buf, sizeof buf, "Nightly download:Security SYM%05d updated, %d records added", i, i % 250);
    out.emplace_back(buf);
  }
  return out;
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void monitorPass(const std::vector<std::string>& text) {
  auto* w = new EventStatusWindow(nullptr, nullptr, 0);
  for (const std::string& l : text) w->addLine(l, 1);
  benchmark::DoNotOptimize(w->editor()->textLength());
  w->free();
  std::remove(app::programFile("EVNTSTAT.LOG").c_str());
}

void barePass(const std::vector<std::string>& text) {
  VView view{VFrame::pixels(0, 0, 600, 200), nullptr};
  auto* editor = new VTextEditor(VFrame::pixels(0, 0, 600, 200), &view, VTextEditor::kColumns);
  editor->setTextLimit(0);
  int held = 0;
  const std::time_t now = std::time(nullptr);
  for (const std::string& l : text) {
    if (held == 1000) {
      editor->deleteFirstLines(100);
      held -= 100;
    }
    editor->appendText((app::stampedLine(l, 1, now) + "\r\n").c_str());
    ++held;
  }
  benchmark::DoNotOptimize(editor->textLength());
  delete editor;
}

// Both passes in every iteration, in turn first, each timed on this
// thread's processor clock.
void MonitorAgainstBareEditor(benchmark::State& state) {
  const std::vector<std::string> text = lines();
  double monitor = 0, bare = 0;
  int n = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool monitorFirst = ((n + k) % 2) == 0;
      const double t0 = threadCpuMs();
      monitorFirst ? monitorPass(text) : barePass(text);
      const double t1 = threadCpuMs();
      (monitorFirst ? monitor : bare) += t1 - t0;
    }
    ++n;
  }
  state.counters["monitor_ms"] = monitor / n;
  state.counters["bare_ms"] = bare / n;
  state.counters["ratio"] = monitor / bare;
  std::printf("monitor / bare editor = %.3f (target 1.50) %s\n", monitor / bare, monitor / bare <= 1.5 ? "within" : "OVER");
}
BENCHMARK(MonitorAgainstBareEditor)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  // The log goes into a folder of its own.
  char folder[] = "/tmp/zev-bench-scheduler-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("ZEV_PROGRAM_DIR", folder, 1);
  InitAppDirectory();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
