// Opening a price file of a million records from a warm file, against
// reading the same bytes with one read call; rewriting "SECURITY.IDX" for
// 10,000 entries.
//
// A DateValue holds about 35,500 weekdays, so the million records carry
// dates a minute apart: the whole-file read never steps the calendar, it
// only moves the columns, which is what is measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/vfile.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"

namespace {

// The records lie 60 seconds apart from noon on 2 January 1950, so the last one, number 999,999,
// comes 59,999,940 seconds later, about 694 days.
constexpr int32_t kRecords = 1000000;
constexpr int32_t kEntries = 10000;

// A folder of the run, the program directory pointed into it.
const std::string& folder() {
  // The folder is made on the first call and kept for the run. Both environment variables are set
  // here, so code that needs the program directory has to run after folder() has been called.
  static const std::string dir = [] {
    std::string base = std::filesystem::temp_directory_path().string() + "/zevbench.XXXXXX";
    // mkdtemp replaces the X's inside base itself, so the lines below already use the final name.
    if (!::mkdtemp(base.data())) std::abort();
    ::setenv("ZEV_PROGRAM_DIR", base.c_str(), 1);
    ::setenv("ZEV_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    std::filesystem::create_directories(base + "/runtime");
    return base;
  }();
  return dir;
}

// Writes the file on the first call and afterwards only returns its path. Both benchmarks that
// read it call this before their timing loop, so building the file is not measured.
const std::string& millionFile() {
  static const std::string path = [] {
    const std::string p = folder() + "/big0001.SEC";
    Security s;
    s.symbol = "BIG";
    s.name = "A million records";
    s.filePath = p;
    s.storedPeriod = s.period = MASK_WEEKDAYS;
    // Room for all rows is made first because the setters below address rows by index; recordCount
    // is set only after they are filled.
    s.expandTo(kRecords);
    const DateValue first = dateValueAtNoon(1, 2, 1950);
    for (int32_t i = 0; i < kRecords; ++i) {
      // The close cycles from 100.0 to 199.9; record 1234 gets 123.4. Open, high and low are
      // offsets from it, so each bar keeps low < open < close < high.
      const float c = 100.0f + float(i % 1000) / 10.0f;
      s.setDateAt(i, first + DateValue(i) * 60);
      s.setVolumeAt(i, 1000 + i % 7);
      s.setCloseAt(i, c);
      s.setOpenAt(i, c - 0.25f);
      s.setHighAt(i, c + 0.5f);
      s.setLowAt(i, c - 0.5f);
    }
    s.recordCount = kRecords;
    // The setters work on single rows, so the date range is written by hand and must match the
    // first and last record.
    s.startDate().value = first;
    s.endDate().value = first + DateValue(kRecords - 1) * 60;
    if (const int16_t r = s.save(nullptr); r != 0) {
      std::fprintf(stderr, "the price file could not be written (%d)\n", r);
      std::abort();
    }
    return p;
  }();
  return path;
}

void BM_OpenMillionRecords(benchmark::State& state) {
  const std::string& path = millionFile();
  for (auto _ : state) {
    // The object is built and destroyed within the pass, so both count in the time.
    Security s(path.c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT | LOAD_NO_CHANGE_SAVE);
    if (s.recordCount != kRecords) state.SkipWithError("the file did not read whole");
    benchmark::DoNotOptimize(s.closeAt(kRecords - 1));
  }
  // Counting the file's size here too makes the byte rate comparable with that of the plain read.
  state.SetBytesProcessed(int64_t(state.iterations()) * std::filesystem::file_size(path));
}
BENCHMARK(BM_OpenMillionRecords)->Unit(benchmark::kMillisecond);

void BM_ReadSameBytesOnce(benchmark::State& state) {
  const std::string& path = millionFile();
  const size_t size = std::filesystem::file_size(path);
  for (auto _ : state) {
    // A new zero-filled buffer for each pass: its allocation is part of the measured time, as a
    // new Security is in the benchmark above.
    std::vector<char> buffer(size);
    const int fd = ::open(path.c_str(), O_RDONLY);
    const ssize_t got = ::read(fd, buffer.data(), size);
    ::close(fd);
    // A failed read returns -1 and is caught by the same comparison.
    if (got != ssize_t(size)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_ReadSameBytesOnce)->Unit(benchmark::kMillisecond);

SecurityList& tenThousand() {
  // The list is kept by pointer and not deleted, so no destructor runs for it after main has
  // removed the folder.
  static SecurityList* list = [] {
    const std::string dir = folder() + "/index";
    std::filesystem::create_directories(dir);
    auto* l = new SecurityList(dir.c_str(), FORMAT_OWN);
    for (int32_t k = 0; k < kEntries; ++k) {
      auto* e = new SecurityListItem;
      char symbol[16], file[20];
      // 7919 shares no factor with 10,000, so every symbol occurs once but out of order: k = 0, 1,
      // 2 give S00000, S07919, S05838. Changing kEntries to a multiple of 7919 would break this.
      std::snprintf(symbol, sizeof symbol, "S%05d", (k * 7919) % kEntries);
      // A hundred files to each three-digit group, numbered from 1: k = 0 gives s0000001.SEC and k
      // = 9999 gives s0990100.SEC.
      std::snprintf(file, sizeof file, "s%03d%04d.SEC", k / 100, k % 100 + 1);
      e->setSymbol(symbol);
      e->setName(symbol + 1);
      e->setFileName(file);
      e->securityId = securityIdFromFileName(file, FORMAT_OWN);
      e->lastClose = float((k * 31) % 977);
      e->netChange = float((k * 17) % 41) - 20.0f;
      e->lastEps = float((k * 13) % 53);
      e->endDate = dateValueAtNoon(1, 2, 2024);
      l->addItem(e, 0, 1, 1, 1, 1, 1);
    }
    return l;
  }();
  return *list;
}

void BM_RewriteIndexTenThousand(benchmark::State& state) {
  SecurityList& list = tenThousand();
  for (auto _ : state) {
    // This is the file name of entry k = 0, so the journal names a file that the list holds.
    list.journal("s0000001.SEC", 'A');  // a change to write
    if (list.writeIndex(0) != 1) state.SkipWithError("not written");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_RewriteIndexTenThousand)->Unit(benchmark::kMillisecond);

// Makes the index bytes from the same list without the journal and writeIndex calls, to set beside
// the full rewrite.
void BM_IndexBytesTenThousand(benchmark::State& state) {
  SecurityList& list = tenThousand();
  for (auto _ : state) benchmark::DoNotOptimize(list.indexFileBytes(0));
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_IndexBytesTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The cache and the change database are closed before the folder goes, since the program and
  // runtime directories point into it.
  RTSecCache::SecCache::shutdown();
  RTSecCache::RTSecChangeDB::instance().close();
  // If a filter selected no benchmark, this call creates the folder and it is removed at once.
  std::filesystem::remove_all(folder());
  return 0;
}
