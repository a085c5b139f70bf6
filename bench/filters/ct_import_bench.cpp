// Importing a CompuTrac/MetaStock security, in records per second. The
// largest data file the format holds (its count word is 16 bits) is read
// into a security that only collects the records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "filters/ct_filter.h"
#include "filters/kadmos32.h"
#include "filters/mbf.h"
#include "filters/security_access.h"

namespace {

// The address of one of these is passed to the filter as a Security pointer. That works only as
// long as it is reached through the bench functions below, which cast it back.
struct Collected {
  std::vector<PriceRecord> records;
};

Collected* collected(Security* s) { return reinterpret_cast<Collected*>(s); }

extern "C" {
// Appends whatever position is asked for and returns the new record's index, 0 for the first.
static int32_t benchPutRec(Security* s, int32_t, const PriceRecord* r) {
  collected(s)->records.push_back(*r);
  return static_cast<int32_t>(collected(s)->records.size()) - 1;
}
static int32_t benchNumRecords(Security* s) { return static_cast<int32_t>(collected(s)->records.size()); }
static DateValue benchRecJulDt(Security* s, int32_t i) { return collected(s)->records[static_cast<size_t>(i)].date; }
// Only reserves room; the record count must not change, as it is compared with n afterwards.
static void benchExpandTo(Security* s, int32_t n) { collected(s)->records.reserve(static_cast<size_t>(n)); }
static int32_t benchMaxRecs() { return MAX_RECORDS; }
}

// Always gives four bytes, zeros included, so the values can be joined into fixed-size records.
std::string mbf(float v) {
  uint32_t w = 0;
  kadmos::floatToMbf(v, &w);
  std::string out(4, '\0');
  kadmos::writeMbfBytes(reinterpret_cast<uint8_t*>(out.data()), w);
  return out;
}

// A folder with one security of n daily records (every day of the week
// from 1900 on, wrapping before the last date value).
std::string writeFolder(int n) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/zevbench.XXXXXX";
  if (!::mkdtemp(dir.data())) std::abort();
  std::string master(53, '\0');
  master[0] = 1;
  master[2] = 2;
  std::string e(53, '\0');
  e[0] = 1;
  // 28 bytes and 7 fields have to agree with F1.DAT, where each record is seven values of 4 bytes,
  // and with the seven names in F1.DOP.
  e[3] = 28;
  e[4] = 7;
  std::memcpy(&e[7], "BENCHMARK       ", 16);
  e[33] = 'D';
  std::memcpy(&e[36], "BNCH            ", 16);
  std::ofstream(dir + "/master", std::ios::binary) << master + e;
  std::ofstream(dir + "/F1.DOP", std::ios::binary)
      << "\"DATE\",0,0\r\n\"OPEN\",3,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n\"OI\",0,0\r\n";
  // The header takes the space of one record, so the count stored low byte first is n + 1. For
  // 1000 records it is 1001, bytes E9 03; for 65534 it is 65535, the most 16 bits hold.
  std::string dat(28, ' ');
  dat[0] = dat[1] = 0;
  dat[2] = static_cast<char>((n + 1) & 0xFF);
  dat[3] = static_cast<char>((n + 1) >> 8);
  dat.reserve(28 * (static_cast<size_t>(n) + 1));
  Date d(dateValueAtNoon(1, 1, 1900));
  for (int k = 0; k < n; ++k) {
    // Starts over at record 40000, so the larger file holds two runs of dates, the second going
    // back to 1900.
    if (k % 40000 == 0) d = Date(dateValueAtNoon(1, 1, 1900));
    // Prices run from 10 to 22 in eighths, which a binary float holds exactly.
    const float p = 10.0f + static_cast<float>(k % 97) / 8.0f;
    dat += mbf(static_cast<float>(kadmos::dateValueToFileDateNumber(d.value, ZONE_NONE)));
    // Open, high, low, close, volume and the last field, in F1.DOP's order. The high and low lie 1
    // above and below the open, so they always enclose the close.
    dat += mbf(p) + mbf(p + 1) + mbf(p - 1) + mbf(p + 0.5f) + mbf(1000.0f + k % 500) + mbf(100.0f);
    d.addDays(1);
  }
  std::ofstream(dir + "/F1.DAT", std::ios::binary) << dat;
  return dir;
}

void BM_ImportCtSecurity(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string dir = writeFolder(n);
  SecurityAccessTable table{};
  table.putRec = benchPutRec;
  table.numRecords = benchNumRecords;
  table.recJulDt = benchRecJulDt;
  table.expandTo = benchExpandTo;
  table.getMaxRecs = benchMaxRecs;
  // The table is a local variable, so it is taken out again with a null pointer before the
  // function returns.
  FileFmtConvInit(&table);
  CtToZevFilter::displayErrMsgs(0);
  CtToZevFilter filter;
  VPathString folder(dir);
  if (filter.readIdx(&folder) != 1) state.SkipWithError("the folder did not load");
  for (auto _ : state) {
    // A new collector each time, so records do not pile up and the size check holds. Its memory
    // allocation is part of the measured time.
    Collected s;
    if (filter.importTo(reinterpret_cast<Security*>(&s), 0, nullptr, nullptr, 0) != 1 ||
        s.records.size() != static_cast<size_t>(n))
      state.SkipWithError("the import failed");
    benchmark::DoNotOptimize(s.records.data());
  }
  // Turns the run into records per second, counting n for each import.
  state.SetItemsProcessed(state.iterations() * n);
  FileFmtConvInit(nullptr);
  std::filesystem::remove_all(dir);
}

// 65534 records: the most one data file holds.
BENCHMARK(BM_ImportCtSecurity)->Arg(1000)->Arg(65534)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
