// Sorting 1,000 headlines in the headlines control, by dispatch id as the
// news window asks for it (by headline, then by date), against
// std::stable_sort of the same (text, time) keys in the same two orders,
// measured in the same run. "ratio" is the control's time over the
// baseline's; the bound is 2.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <vector>

#include "newsctl/module/newsctl_ids.h"
#include "platform/ole/olectl.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "rt/rtnews.h"

namespace {

// Builds a fixed set of headlines, loads them once into a hosted control, then times two sorts of
// that control against two sorts of plain keys taken from the same headlines. The control and its
// host window live in one shared fixture, made on the first benchmark call, so main must have set
// the environment and created the QApplication before the benchmarks run. Both sides are timed on
// the calling thread's processor clock within the same iteration, and their summed times give the
// ratio that decides whether the run is reported as an error.
constexpr int kHeadlines = 1000;

double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Texts repeat (a wire often sends the same headline twice), times spread
// over two weeks.
std::vector<std::unique_ptr<RTNewsHeadline>> makeHeadlines() {
  static const char* const subjects[] = {"IBM", "MSFT", "Oil", "Rates", "Gold", "Banks", "Retail", "Tech"};
  static const char* const verbs[] = {"rises", "falls", "steady", "beats estimates", "misses estimates"};
  std::mt19937 random(11);
  std::vector<std::unique_ptr<RTNewsHeadline>> out;
  for (int i = 0; i < kHeadlines; ++i) {
    // 8 subjects, 5 verbs and 25 sessions allow 1,000 different texts, so 1,000 random draws are
    // practically certain to repeat some.
    const std::string text = std::string(subjects[random() % 8]) + " " + verbs[random() % 5] + " in session " +
                             std::to_string(random() % 25);
    // The largest value is 1,700,000,000 + 1,209,599 = 1,701,209,599, which still fits in an
    // int32_t.
    const int32_t when = 1'700'000'000 + static_cast<int32_t>(random() % (14 * 86400));
    out.push_back(std::make_unique<RTNewsHeadline>(static_cast<uint32_t>(i + 1), text.c_str(), 1, "Wire", when, 0));
  }
  return out;
}

class Host : public CWnd {};

struct Fixture {
  Host host;
  CWnd list;
  // Owns the headlines; the control is handed only their addresses, so this vector must stay
  // unchanged while the control is in use.
  std::vector<std::unique_ptr<RTNewsHeadline>> headlines = makeHeadlines();
  // Set only at the end of the constructor: a failed creation or a refused headline leaves it
  // false, and the benchmark stops before timing.
  bool ok = false;
  Fixture() {
    AfxEnableControlContainer();
    host.CreateEx(0, AfxRegisterWndClass(0), "Bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                  nullptr);
    const RECT r{0, 0, 580, 380};
    HMODULE m = LoadLibrary(newsctl::kModuleFile);
    auto reg = m ? procAddress<HRESULT (*)()>(m, "DllRegisterServer") : nullptr;
    if (reg) reg();
    if (m) FreeLibrary(m);
    if (!list.CreateControl(newsctl::kNewsHeadlinesClass, "", WS_VISIBLE | WS_CHILD, r, &host, 131)) return;
    for (const auto& h : headlines) {
      BOOL added = FALSE;
      list.InvokeHelper(1, DISPATCH_METHOD, VT_BOOL, &added, reinterpret_cast<const BYTE*>(VTS_INT_PTR),
                        reinterpret_cast<intptr_t>(h.get()));
      if (!added) return;
    }
    // Handles the messages queued during the setup, so that they are out of the way before any
    // timing starts.
    platform::pumpMessages();
    ok = true;
  }
  void sortBy(short column) {
    list.InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I2), column);
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

struct Key {
  std::string text;
  int32_t time;
};

void BM_SortAgainstStableSort(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("the control could not be created");
  std::vector<Key> keys;
  for (const auto& h : f.headlines) keys.push_back({h->GetHeadline().GetString(), h->GetDateAndTime()});
  double controlNs = 0, baseNs = 0;
  size_t checksum = 0;
  for (auto _ : state) {
    double t0 = cpuNow();
    f.sortBy(0);
    f.sortBy(1);
    double t1 = cpuNow();
    // Ties in text are ordered by ascending time. The second sort puts the latest first and, being
    // stable, leaves headlines of equal time in text order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      const int c = a.text.compare(b.text);
      return c != 0 ? c < 0 : a.time < b.time;
    });
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time > b.time; });
    double t2 = cpuNow();
    checksum += static_cast<size_t>(keys.front().time);
    controlNs += t1 - t0;
    baseNs += t2 - t1;
  }
  benchmark::DoNotOptimize(checksum);
  const double ratio = controlNs / baseNs;
  state.counters["us/control"] = controlNs / 1e3 / static_cast<double>(state.iterations());
  state.counters["us/base"] = baseNs / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = ratio;
  // Both sums cover the same iterations, so the ratio needs no division by their count: 900 us
  // against 400 us gives 2.25 and an error, while exactly 2.0 passes.
  if (ratio > 2.0) state.SkipWithError(("sorting is " + std::to_string(ratio) + " times the baseline").c_str());
}
BENCHMARK(BM_SortAgainstStableSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already chosen in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A registry of its own: registering the module writes to it.
  char dir[] = "/tmp/bench_headlines_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string root = dir;
  setenv("ZEV_WINDOWS_DIR", root.c_str(), 1);
  setenv("ZEV_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
  setenv("ZEV_RUNTIME_DIR", root.c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
