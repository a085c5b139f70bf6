// Calls by dispatch id against direct calls of the same member, and events
// to a host's sink map against a std::function call.
//
// BM_DispatchAgainstVirtual and BM_EventAgainstFunction time both sides in
// the same run and fail (SkipWithError) when the dispatch side is more than
// 20 times slower, or when a call allocates on the heap; the counters
// "ratio" and "allocs/call" are what they measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <time.h>

#include "platform/ole/olectl.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

class CBenchCtrl : public COleControl {
  DECLARE_DISPATCH_MAP()

 public:
  // Out of line, so that both sides really call it.
  __attribute__((noinline)) virtual LONG Add3(LONG a, LONG b, LONG c) { return a + b + c; }
};

BEGIN_DISPATCH_MAP(CBenchCtrl, COleControl)
  DISP_FUNCTION_ID(CBenchCtrl, "Add3", 1, Add3, VT_I4, VTS_I4 VTS_I4 VTS_I4)
END_DISPATCH_MAP()

class CBenchHost : public CCmdTarget {
 public:
  BOOL OnTick(LONG n, BOOL* cancel) {
    sum += n;
    *cancel = FALSE;
    return TRUE;
  }
  static const platform::ole::SinkMap* eventSinkMap();
  long sum = 0;
};

// Written out: the host is no window here.
const platform::ole::SinkMap* CBenchHost::eventSinkMap() {
  static const platform::ole::SinkEntry entries[] = {
      ON_EVENT(CBenchHost, 7, 1, OnTick, VTS_I4 VTS_PBOOL) platform::ole::SinkEntry{}};
  static const platform::ole::SinkMap map{nullptr, entries};
  return &map;
}

// The host's side of a site: events to the host's sink map.
class BenchSink : public platform::ole::EventSink {
 public:
  explicit BenchSink(CBenchHost* host) : host_(host) {}
  HRESULT Invoke(DISPID id, uint16_t, DISPPARAMS* p, VARIANT*, EXCEPINFO*, uint32_t*) override {
    return platform::ole::dispatchEvent(host_, CBenchHost::eventSinkMap(), 7, id, p, hostState_, nullptr, &cache_);
  }

 private:
  platform::ole::SinkCache cache_;  // as a site keeps it
  CBenchHost* host_;
  AFX_MODULE_STATE* hostState_ = AfxGetStaticModuleState();
};

CBenchCtrl& control() {
  static CBenchCtrl* c = [] {
    auto* c = new CBenchCtrl;
    c->SetModuleState(AfxGetStaticModuleState());
    return c;
  }();
  return *c;
}

// A call as a host makes it: three long arguments, last to first.
LONG dispatchAdd3(IDispatch* d, LONG a, LONG b, LONG c) {
  VARIANT args[3] = {platform::ole::varLong(c), platform::ole::varLong(b), platform::ole::varLong(a)};
  DISPPARAMS p;
  p.rgvarg = args;
  p.cArgs = 3;
  VARIANT r;
  VariantInit(&r);
  d->Invoke(1, DISPATCH_METHOD, &p, &r, nullptr, nullptr);
  return r.lVal;
}

// The thread's processor time: on a shared machine the wall clock also
// counts the time other programs hold the core.
double threadNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

template <class F>
double nanosPerCall(long n, F&& f) {
  const double t0 = threadNanos();
  for (long i = 0; i < n; ++i) f(i);
  return (threadNanos() - t0) / static_cast<double>(n);
}

void report(benchmark::State& state, const char* what, const char* against, double ours, double theirs,
            double allocs) {
  state.counters["ours_ns"] = ours;
  state.counters["theirs_ns"] = theirs;
  state.counters["ratio"] = ours / theirs;
  state.counters["allocs/call"] = allocs;
  if (ours > 20 * theirs)
    state.SkipWithError((std::string(what) + " takes " + std::to_string(ours / theirs) + " times " + against +
                         ", more than 20")
                            .c_str());
  else if (allocs > 0)
    state.SkipWithError((std::string(what) + " allocated on the heap").c_str());
}

void BM_VirtualCall(benchmark::State& state) {
  CBenchCtrl* c = &control();
  LONG x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    x += c->Add3(x, 2, 3);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_VirtualCall);

void BM_DispatchCall(benchmark::State& state) {
  IDispatch* d = control().GetIDispatch(FALSE);
  LONG x = 0;
  for (auto _ : state) {
    x += dispatchAdd3(d, x, 2, 3);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_DispatchCall);

void BM_DispatchDriverCall(benchmark::State& state) {
  COleDispatchDriver driver(control().GetIDispatch(FALSE), FALSE);
  LONG x = 0;
  for (auto _ : state) {
    LONG r = 0;
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4), x, 2, 3);
    x += r;
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_DispatchDriverCall);

void BM_DispatchAgainstVirtual(benchmark::State& state) {
  CBenchCtrl* c = &control();
  IDispatch* d = c->GetIDispatch(FALSE);
  constexpr long kCalls = 200000;
  // The best of the rounds on each side: the machine is shared.
  double bestDirect = 1e30, bestDispatch = 1e30, allocs = 0;
  for (auto _ : state) {
    LONG x = 0;
    const double direct = nanosPerCall(kCalls, [&](long) {
      benchmark::DoNotOptimize(c);
      x += c->Add3(x, 2, 3);
      benchmark::DoNotOptimize(x);
    });
    const long before = g_allocations.load();
    const double viaDispatch = nanosPerCall(kCalls, [&](long) {
      x += dispatchAdd3(d, x, 2, 3);
      benchmark::DoNotOptimize(x);
    });
    allocs = std::max(allocs, static_cast<double>(g_allocations.load() - before) / kCalls);
    bestDirect = std::min(bestDirect, direct);
    bestDispatch = std::min(bestDispatch, viaDispatch);
  }
  report(state, "a call by dispatch id", "a virtual call", bestDispatch, bestDirect, allocs);
}
BENCHMARK(BM_DispatchAgainstVirtual)->Iterations(5);

void BM_FunctionCall(benchmark::State& state) {
  CBenchHost host;
  std::function<BOOL(LONG, BOOL*)> fn = [&host](LONG n, BOOL* cancel) { return host.OnTick(n, cancel); };
  LONG i = 0;
  for (auto _ : state) {
    BOOL cancel = FALSE;
    benchmark::DoNotOptimize(fn(++i, &cancel));
  }
}
BENCHMARK(BM_FunctionCall);

void BM_EventFired(benchmark::State& state) {
  CBenchHost host;
  BenchSink sink(&host);
  CBenchCtrl* c = &control();
  c->SetEventSink(&sink);
  LONG i = 0;
  for (auto _ : state) {
    BOOL cancel = FALSE;
    c->FireEvent(1, reinterpret_cast<const BYTE*>(VTS_I4 VTS_PBOOL), ++i, &cancel);
    benchmark::DoNotOptimize(cancel);
  }
  c->SetEventSink(nullptr);
}
BENCHMARK(BM_EventFired);

void BM_EventAgainstFunction(benchmark::State& state) {
  CBenchHost host;
  BenchSink sink(&host);
  CBenchCtrl* c = &control();
  c->SetEventSink(&sink);
  std::function<BOOL(LONG, BOOL*)> fn = [&host](LONG n, BOOL* cancel) { return host.OnTick(n, cancel); };
  constexpr long kCalls = 200000;
  double bestDirect = 1e30, bestFired = 1e30, allocs = 0;
  for (auto _ : state) {
    const double direct = nanosPerCall(kCalls, [&](long i) {
      BOOL cancel = FALSE;
      benchmark::DoNotOptimize(fn(static_cast<LONG>(i), &cancel));
    });
    const long before = g_allocations.load();
    const double fired = nanosPerCall(kCalls, [&](long i) {
      BOOL cancel = FALSE;
      c->FireEvent(1, reinterpret_cast<const BYTE*>(VTS_I4 VTS_PBOOL), static_cast<LONG>(i), &cancel);
      benchmark::DoNotOptimize(cancel);
    });
    allocs = std::max(allocs, static_cast<double>(g_allocations.load() - before) / kCalls);
    bestDirect = std::min(bestDirect, direct);
    bestFired = std::min(bestFired, fired);
  }
  report(state, "an event", "a std::function call", bestFired, bestDirect, allocs);
  benchmark::DoNotOptimize(host.sum);
  c->SetEventSink(nullptr);
}
BENCHMARK(BM_EventAgainstFunction)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
