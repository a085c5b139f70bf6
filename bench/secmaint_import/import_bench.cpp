// The text importer over a native directory of 1,000 securities and a text
// of 1,000,000 lines (1,000 daily lines per security, a position column).
//
// FromChars reads the same lines with a plain std::from_chars loop, the
// baseline of ParseOnly, which runs the importer into its scratch security
// and stores nothing. WholeImport is the import itself: every security
// loaded, merged, saved and reported; its baseline is ParseOnly plus
// SaveDirectly, which saves the same 1,000 securities (1,001 records each)
// with Security::save. LoadRangeOne and LoadRangeMillion compute a store's
// load range for an item of 1 record and one of 1,000,000 (minute bars);
// TokensOnly shows the part of ParseOnly that is the tokenizer's.
// After the table the program prints the three ratios.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calendar/datevalue.h"
#include "platform/base/atomic_file.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vtokens.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/textimport/csvtosec.h"
#include "secmaint/textimport/loadrange.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kSecurities = 1000;
constexpr int kLines = 1000;

// Weekday k from Tuesday January 2nd 1990 on.
DateValue weekday(int k) {
  const DateValue first = dateValueAtNoon(1, 1, 1990);  // a Monday
  const int p = k + 1;
  return first + DateValue((p / 5) * 7 + p % 5) * DateValue(SECONDS_PER_DAY);
}

std::string ymd(DateValue v) {
  Date d(v);
  int m, dd, y;
  d.getDate(m, dd, y);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
  return buf;
}

int16_t quietSink(const char*, int16_t) { return 0; }

// The folder: securities of one record each (their pristine bytes kept),
// the list read from it, the text.
struct Setup {
  std::string root, data, textPath;
  std::vector<std::string> files;
  std::vector<std::string> pristine;
  std::unique_ptr<SecurityList> list;
  SecurityLoader loader;

  Setup() {
    char pattern[] = "/tmp/zevbench.import.XXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "";
    data = root + "/data";
    std::filesystem::create_directories(data);
    setenv("ZEV_PROGRAM_DIR", root.c_str(), 1);
    for (int k = 0; k < kSecurities; ++k) {
      Security s;
      char symbol[16], file[32];
      std::snprintf(symbol, sizeof symbol, "S%04d", k);
      std::snprintf(file, sizeof file, "s%04d.SEC", k);
      s.symbol = symbol;
      s.name = symbol;
      s.storedPeriod = s.period = MASK_WEEKDAYS;
      PriceRecord r;
      r.date = weekday(0);
      r.open = r.high = r.low = r.close = 10.0f;
      r.volume = 100;
      s.putRec(0, r);
      s.filePath = data + "/" + file;
      s.save(nullptr);
      files.push_back(data + "/" + file);
      std::string bytes;
      platform::readFile(files.back(), &bytes);
      pristine.push_back(bytes);
    }
    list = std::make_unique<SecurityList>(data.c_str(), int16_t(1));
    list->scanSecurityFiles(nullptr);
    appSecurityLoader = &loader;
    std::string text;
    text.reserve(size_t(kSecurities) * kLines * 48);
    char line[96];
    for (int k = 0; k < kSecurities; ++k) {
      const int position = list->indexOfSymbol(("S" + std::to_string(10000 + k).substr(1)).c_str(), 0);
      for (int j = 1; j <= kLines; ++j) {
        const float c = 10.0f + float(j % 100) / 8.0f;
        std::snprintf(line, sizeof line, "%d %s %.4f %.4f %.4f %.4f %d\n", position, ymd(weekday(j)).c_str(),
                      double(c - 0.25f), double(c + 0.5f), double(c - 0.5f), double(c), 1000 + j);
        text += line;
      }
    }
    textPath = root + "/prices.txt";
    std::ofstream(textPath, std::ios::binary) << text;
  }
  ~Setup() {
    list.reset();
    appSecurityLoader = nullptr;
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  void restore() {
    for (size_t k = 0; k < files.size(); ++k) std::ofstream(files[k], std::ios::binary) << pristine[k];
    list->reset();
    list->scanSecurityFiles(nullptr);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The importer with its stores left out.
class ParseOnlyFilter : public CsvToSecFilter {
 public:
  using CsvToSecFilter::CsvToSecFilter;
  int16_t storeSecurity(Security* scratch, int32_t, const textimport::Column*, int16_t) override {
    scratch->clearData();
    scratch->period = scratch->storedPeriod = PERIOD_UNKNOWN;
    return 0;
  }
};

void FromChars(benchmark::State& state) {
  std::string text;
  {
    std::ifstream in(setup().textPath, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    int64_t sum = 0;
    double prices = 0;
    while (p < end) {
      int32_t position = 0, date = 0, volume = 0;
      float v[4];
      p = std::from_chars(p, end, position).ptr + 1;
      p = std::from_chars(p, end, date).ptr + 1;
      for (float& f : v) p = std::from_chars(p, end, f).ptr + 1;
      p = std::from_chars(p, end, volume).ptr + 1;
      sum += position + date + volume;
      prices += double(v[0] + v[1] + v[2] + v[3]);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(prices);
  }
}
BENCHMARK(FromChars)->Unit(benchmark::kMillisecond);

// The tokenizer alone over the file, with the record loop's token set: the
// part of ParseOnly that lies below the importer.
void TokensOnly(benchmark::State& state) {
  Setup& s = setup();
  VTokens set;
  set.add({'\n', TokenLineEnd, '"', TokenQuote, VTokens::Letters, TokenWord, VTokens::Digits, TokenInteger,
           VTokens::Decimal, TokenReal, 0});
  for (auto _ : state) {
    VFile file(s.textPath.c_str());
    file.open(VFile::ReadOnly);
    VTagStream stream(&set);
    stream.scan(&file);
    int64_t n = 0;
    while (stream.getToken() != TokenEnd) {
      stream.toAt(0);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(TokensOnly)->Unit(benchmark::kMillisecond);

void ParseOnly(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    ParseOnlyFilter f(s.textPath.c_str());
    benchmark::DoNotOptimize(f.importCsv(s.list.get(), &quietSink, 1, 0));
  }
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);

void SaveDirectly(benchmark::State& state) {
  Setup& s = setup();
  // The securities as the import leaves them: 1,001 records each.
  std::vector<std::unique_ptr<Security>> securities;
  for (int k = 0; k < kSecurities; ++k) {
    auto sec = std::make_unique<Security>();
    sec->symbol = s.list->getSecSymbol(k);
    sec->name = sec->symbol;
    sec->storedPeriod = sec->period = MASK_WEEKDAYS;
    for (int j = 0; j <= kLines; ++j) {
      PriceRecord r;
      r.date = weekday(j);
      r.open = r.high = r.low = r.close = 10.0f + float(j % 100) / 8.0f;
      r.volume = 1000 + j;
      sec->putRec(sec->recordCount, r);
    }
    sec->filePath = s.list->filename(k);
    securities.push_back(std::move(sec));
  }
  for (auto _ : state) {
    for (auto& sec : securities) benchmark::DoNotOptimize(sec->save(s.list.get()));
  }
  s.restore();
}
BENCHMARK(SaveDirectly)->Unit(benchmark::kMillisecond);

void WholeImport(benchmark::State& state) {
  Setup& s = setup();
  int32_t updated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.restore();
    state.ResumeTiming();
    CsvToSecFilter f(s.textPath.c_str());
    benchmark::DoNotOptimize(f.importCsv(s.list.get(), &quietSink, 1, 0));
    updated = f.updatedCount;
  }
  state.counters["updated"] = updated;
}
BENCHMARK(WholeImport)->Unit(benchmark::kMillisecond);

// Both items hold minute bars, the longest series a list holds.
void LoadRangeOne(benchmark::State& state) {
  const Date end(dateValueAtNoon(3, 4, 2024));
  for (auto _ : state) {
    Date from = textimport::loadRangeStart(end, end, PERIOD_INTRADAY, MAX_RECORDS);
    benchmark::DoNotOptimize(from.value);
  }
}
BENCHMARK(LoadRangeOne);

void LoadRangeMillion(benchmark::State& state) {
  // 1,000,000 minute bars of a 24-hour session lie 694 days apart.
  const Date end(dateValueAtNoon(3, 4, 2024));
  const Date begin(end.value - DateValue(1000000) * 60);
  for (auto _ : state) {
    Date from = textimport::loadRangeStart(end, begin, PERIOD_INTRADAY, MAX_RECORDS);
    benchmark::DoNotOptimize(from.value);
  }
}
BENCHMARK(LoadRangeMillion);

// Wall and processor time: on a loaded machine the wall time of a single
// thread waits for a core, so both are printed.
void ratio(const zevbench::TimeKeeper& k, const char* what, const char* a, std::initializer_list<const char*> b,
           double target) {
  double wa = k.real(a), ca = k.cpu(a), wb = 0, cb = 0;
  for (const char* n : b) wb += k.real(n), cb += k.cpu(n);
  if (wb <= 0 || cb <= 0) return;
  std::printf("%s: wall %.4g / %.4g = %.2f, cpu %.4g / %.4g = %.2f (target: within %.1f)\n", what, wa, wb, wa / wb,
              ca, cb, ca / cb, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setup();
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  ratio(keeper, "ParseOnly / FromChars", "ParseOnly", {"FromChars"}, 3.0);
  ratio(keeper, "TokensOnly / FromChars (the tokenizer's part)", "TokensOnly", {"FromChars"}, 3.0);
  ratio(keeper, "WholeImport / (ParseOnly + SaveDirectly)", "WholeImport", {"ParseOnly", "SaveDirectly"}, 1.5);
  ratio(keeper, "LoadRangeMillion / LoadRangeOne", "LoadRangeMillion", {"LoadRangeOne"}, 1.2);
  benchmark::Shutdown();
  return 0;
}
