// Value records through a stream on memory against the same bytes through a
// plain std::vector, in the same run.
//
// BM_RecordsThroughMemoryStream writes 1,000,000 long records with
// writeValueRecord into a stream from CreateStreamOnHGlobal and reads them
// back with readValueRecord; the baseline encodes the same records (type and
// value, little-endian) into a std::vector and decodes them. The counter
// "ratio" is stream time over vector time; the run fails (SkipWithError)
// above 3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/ole/persist.h"

namespace {

constexpr int kRecords = 1000000;

double vectorSeconds(int64_t* check) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<uint8_t> bytes;
  for (int i = 0; i < kRecords; ++i) {
    uint8_t b[6];
    const uint16_t vt = VT_I4;
    const auto v = static_cast<uint32_t>(i * 7);
    for (int k = 0; k < 2; ++k) b[k] = static_cast<uint8_t>(vt >> (8 * k));
    for (int k = 0; k < 4; ++k) b[2 + k] = static_cast<uint8_t>(v >> (8 * k));
    bytes.insert(bytes.end(), b, b + 6);
  }
  int64_t sum = 0;
  size_t at = 0;
  for (int i = 0; i < kRecords; ++i) {
    uint8_t b[6];
    std::memcpy(b, bytes.data() + at, 6);
    at += 6;
    const uint16_t vt = static_cast<uint16_t>(b[0] | b[1] << 8);
    if (vt != VT_I4) return -1;
    sum += static_cast<int32_t>(static_cast<uint32_t>(b[2]) | static_cast<uint32_t>(b[3]) << 8 |
                                static_cast<uint32_t>(b[4]) << 16 | static_cast<uint32_t>(b[5]) << 24);
  }
  benchmark::DoNotOptimize(sum);
  *check = sum;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double streamSeconds(int64_t* check) {
  const auto t0 = std::chrono::steady_clock::now();
  IStream* s = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &s))) return -1;
  for (int i = 0; i < kRecords; ++i) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = i * 7;
    if (FAILED(platform::ole::writeValueRecord(s, v))) return -1;
  }
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  int64_t sum = 0;
  const std::vector<platform::ole::AllowedClass> none;
  for (int i = 0; i < kRecords; ++i) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(platform::ole::readValueRecord(s, &v, none)) || v.vt != VT_I4) return -1;
    sum += v.lVal;
  }
  s->Release();
  benchmark::DoNotOptimize(sum);
  *check = sum;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RecordsThroughMemoryStream(benchmark::State& state) {
  double vectorTotal = 0, streamTotal = 0;
  for (auto _ : state) {
    int64_t a = 0, b = 0;
    vectorTotal += vectorSeconds(&a);
    streamTotal += streamSeconds(&b);
    if (a != b) {
      state.SkipWithError("the stream read back other values");
      return;
    }
  }
  const double ratio = streamTotal / vectorTotal;
  state.counters["ratio"] = ratio;
  state.counters["stream ns/record"] = streamTotal / static_cast<double>(state.iterations()) / kRecords * 1e9;
  state.counters["vector ns/record"] = vectorTotal / static_cast<double>(state.iterations()) / kRecords * 1e9;
  if (ratio > 3.0) state.SkipWithError("the stream is more than 3 times the vector");
}
BENCHMARK(BM_RecordsThroughMemoryStream)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
