// Rebuilding a story's keyword index: a 64 KB story with 10 keywords,
// every occurrence cleared and scanned again (whole words, ignoring case,
// as the story body does when its text changes), against ten
// std::string_view::find passes that find every occurrence of each keyword
// in the same text, measured in the same run. "us/rebuild" is the index's
// processor time per rebuild, "base" the find passes', "ratio" the quotient.
#include <benchmark/benchmark.h>

#include <time.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "newsctl/keywordmap.h"

namespace {

double threadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

const char* const kKeywords[10] = {"interest", "rates", "Federal Reserve", "bonds", "inflation",
                                   "market",   "IBM",   "earnings",        "yield", "treasury"};

// Words of news prose with the keywords among them, in lines of about 70.
std::string story() {
  static const char* const words[] = {"the", "a", "of", "said", "on", "in", "shares", "percent", "quarter",
                                      "analysts", "expected", "company's", "rose", "fell", "trading", "investors",
                                      "(Reuters)", "$100", "million", "year-on-year", "economy", "growth"};
  std::mt19937 random(7);
  std::string text;
  int column = 0;
  while (text.size() < 64 * 1024) {
    const unsigned pick = random() % 40;
    std::string word = pick < 10 ? kKeywords[pick] : words[random() % std::size(words)];
    if (random() % 9 == 0) word += ',';
    text += word;
    column += static_cast<int>(word.size()) + 1;
    if (column > 70) {
      text += "\r\n";
      column = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(64 * 1024);
  return text;
}

void IndexRebuild(benchmark::State& state) {
  const std::string text = story();
  CKeywordMap map;
  for (const char* k : kKeywords) map.AddKeyword(k, 0);
  double indexNs = 0, findNs = 0;
  size_t found = 0, baseFound = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    map.ClearOccurrences();
    found = 0;
    for (const char* k : kKeywords) {
      ScanKeyword(map, text.data(), text.size(), k, 0, true);
      if (const CPositionArray* list = map.GetOccurrences(k)) found += static_cast<size_t>(list->GetSize());
    }
    const double t1 = threadNs();
    const std::string_view view(text);
    std::vector<const char*> positions;
    baseFound = 0;
    for (const char* k : kKeywords) {
      positions.clear();
      const std::string_view key(k);
      for (size_t at = view.find(key); at != std::string_view::npos; at = view.find(key, at + key.size() + 1))
        positions.push_back(text.data() + at);
      baseFound += positions.size();
      benchmark::DoNotOptimize(positions.data());
    }
    const double t2 = threadNs();
    indexNs += t1 - t0;
    findNs += t2 - t1;
  }
  const double n = double(state.iterations());
  state.counters["us/rebuild"] = indexNs / n / 1e3;
  state.counters["base"] = findNs / n / 1e3;
  state.counters["ratio"] = indexNs / findNs;
  state.counters["found"] = double(found);
  state.counters["basefound"] = double(baseFound);
}
BENCHMARK(IndexRebuild);

}  // namespace

BENCHMARK_MAIN();
