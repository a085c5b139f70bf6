// The tokenizer against a plain loop, in the same run: a 50 MB price text in
// the predefined layouts (date, prices, volume, open interest, with and
// without a security position) cut with the importer's record-loop set
// (line end, integers, reals), every number converted with std::from_chars,
// against a loop over the same bytes that splits at the same separators and
// converts the same way (target: within 2x). Heap allocations are counted
// while each loop runs; the tokenizer's must not grow with the tokens.
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/vcl/vtokens.h"

namespace {

std::atomic<long> g_allocations{0};

constexpr size_t kTextBytes = 50u << 20;

// Lines of the seven price layouts in turn.
const std::string& priceText() {
  static const std::string text = [] {
    std::string t;
    t.reserve(kTextBytes + 128);
    char line[160];
    for (unsigned i = 0; t.size() < kTextBytes; ++i) {
      const unsigned date = 980102 + (i % 28);
      const double p = 10 + (i % 997) * 0.25;
      const unsigned vol = 12000 + (i % 5003) * 7, oi = 300 + i % 91, pos = i % 40;
      int n = 0;
      switch (i % 7) {
        case 0: n = std::snprintf(line, sizeof line, "%u,%.2f,%.2f,%.2f,%u\n", date, p + 1, p - 1, p, vol); break;
        case 1: n = std::snprintf(line, sizeof line, "%u,%u,%.2f,%.2f,%.2f,%u\n", pos, date, p + 1, p - 1, p, vol); break;
        case 2: n = std::snprintf(line, sizeof line, "%u,%.2f,%.2f,%.2f,%.2f,%u,%u\n", date, p, p + 1, p - 1, p, vol, oi); break;
        case 3: n = std::snprintf(line, sizeof line, "%u %u %.2f %.2f %.2f %.2f %u %u\r\n", pos, date, p, p + 1, p - 1, p, vol, oi); break;
        case 4: n = std::snprintf(line, sizeof line, "%u;%.3f;%.3f;%.3f;%.3f;%u\n", date, p, p + 1, p - 1, p, vol); break;
        case 5: n = std::snprintf(line, sizeof line, "%u\t%u\t%.2f\t%.2f\t%.2f\t%.2f\t%u\n", pos, date, p, p + 1, p - 1, p, vol); break;
        default: n = std::snprintf(line, sizeof line, "%u,%.2f,%.2f,%.2f,%u,%u\n", date, p + 1, p - 1, p, vol, oi); break;
      }
      t.append(line, static_cast<size_t>(n));
    }
    return t;
  }();
  return text;
}

struct Sums {
  long ints = 0;
  double reals = 0;
  long lines = 0;
  long tokens = 0;
};

void convert(int kind, std::string_view s, Sums& sums) {
  if (kind == TokenInteger) {
    long v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    sums.ints += v;
  } else if (kind == TokenReal) {
    float v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    sums.reals += v;
  } else if (kind == TokenLineEnd) {
    ++sums.lines;
  }
  ++sums.tokens;
}


void report(benchmark::State& state, const Sums& sums, long allocations) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * priceText().size()));
  state.counters["tokens"] = static_cast<double>(sums.tokens);
  state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_Tokenizer(benchmark::State& state) {
  const std::string& text = priceText();
  VStream source{std::string_view(text)};
  VTokens set;
  set.add({'\n', TokenLineEnd, VTokens::Digits, TokenInteger, VTokens::Decimal, TokenReal, 0});
  VTokenStream s(&set);
  Sums sums;
  // The first pass grows the token's room and the buffer; they are reused.
  s.scan(&source);
  while (s.getToken() != 0) s.toAt(0);
  long allocations = 0;
  for (auto _ : state) {
    sums = {};
    source.fromAt(0);
    s.scan(&source);
    const long before = g_allocations.load();
    for (int k; (k = s.getToken()) != 0; s.toAt(0)) convert(k, s.tokenText(), sums);
    allocations += g_allocations.load() - before;
    benchmark::DoNotOptimize(sums);
  }
  report(state, sums, allocations);
}
BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
  const std::string& text = priceText();
  Sums sums;
  long allocations = 0;
  for (auto _ : state) {
    sums = {};
    const long before = g_allocations.load();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char c = *p;
      if (c == '\n') {
        convert(TokenLineEnd, {p, 1}, sums);
        ++p;
      } else if ((c >= '0' && c <= '9') || (c == '.' && p + 1 < end && p[1] >= '0' && p[1] <= '9')) {
        const char* b = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        bool real = p < end && *p == '.';
        if (real) {
          ++p;
          while (p < end && *p >= '0' && *p <= '9') ++p;
        }
        convert(real ? TokenReal : TokenInteger, {b, static_cast<size_t>(p - b)}, sums);
      } else {
        ++p;
      }
    }
    allocations += g_allocations.load() - before;
    benchmark::DoNotOptimize(sums);
  }
  report(state, sums, allocations);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two loops' processor times after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      (name.find("Tokenizer") != std::string::npos ? tokenizer_ : plain_) = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (tokenizer_ > 0 && plain_ > 0)
      std::printf("tokenizer / plain loop: %.2fx (target: at most 2x)\n", tokenizer_ / plain_);
  }

 private:
  double tokenizer_ = 0, plain_ = 0;
};

}  // namespace

// Every allocation of the program is counted (GCC sees malloc and free
// behind the replaced operators and would warn of a mismatch).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  priceText();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
