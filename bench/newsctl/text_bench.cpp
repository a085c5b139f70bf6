// The story text's layout and hit test, each against a plain measurement
// through the drawing layer in the same run ("ratio" = ours / base):
//   Layout   a 64 KB story with 10 keywords laid out (bold parts measured
//            in their font) against measuring each line once;
//   HitTest  a point in the middle of a 5,000-character line against one
//            measurement of that whole line.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <time.h>

#include <cstdlib>
#include <random>
#include <string>

#include "newsctl/text.h"

namespace {

// Reads the processor time of the calling thread alone, in nanoseconds, so waiting for a busy core
// does not count. The difference of two readings is what matters.
double threadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

const char* const kKeywords[10] = {"interest", "rates", "Federal Reserve", "bonds", "inflation",
                                   "market",   "IBM",   "earnings",        "yield", "treasury"};

// Builds exactly bytes characters. The fixed seed gives the same word sequence on every call, so
// runs compare like with like. With paragraphs false no line break is written and the result is
// one long line.
std::string story(size_t bytes, bool paragraphs) {
  static const char* const words[] = {"the", "a", "of", "said", "on", "in", "shares", "percent", "quarter",
                                      "analysts", "expected", "company's", "rose", "fell", "trading", "investors"};
  std::mt19937 random(7);
  std::string text;
  int column = 0;
  while (text.size() < bytes) {
    // Values 0 to 9 out of 40 pick a keyword, about one word in four: 3 gives "bonds", while 10 to
    // 39 draw again from words.
    const unsigned pick = random() % 40;
    const std::string word = pick < 10 ? kKeywords[pick] : words[random() % std::size(words)];
    text += word;
    column += static_cast<int>(word.size()) + 1;
    // The column counts each word and its separator; past 70 a line break takes the place of the
    // space.
    if (paragraphs && column > 70) {
      text += "\r\n";
      column = 0;
    } else {
      text += ' ';
    }
  }
  // The loop ends at or past bytes, so this trims the tail and never pads.
  text.resize(bytes);
  return text;
}

struct Context {
  Context() {
    dc.CreateCompatibleDC(nullptr);
    font.CreatePointFont(100, "Arial", nullptr);
    old = dc.SelectObject(&font);
  }
  // Puts the former font back before the members are destroyed: font goes before dc, and a font
  // must not be deleted while a device context has it selected.
  ~Context() { dc.SelectObject(old); }
  CDC dc;
  CFont font;
  CFont* old = nullptr;
};

void Layout(benchmark::State& state) {
  const std::string text = story(64 * 1024, true);
  Context c;
  CKeywordText t;
  for (const char* k : kKeywords) t.AddKeyword(k, 0);
  t.SetWholeWordsOnly(TRUE);
  const RECT zero{0, 0, 0, 0};
  t.SetText(text.c_str(), &zero, &c.dc);
  double oursNs = 0, baseNs = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    t.Layout(&c.dc, &zero);
    const double t1 = threadNs();
    // The baseline: each line measured once.
    int widest = 0;
    for (int i = 0; i < t.GetLineCount(); ++i) {
      const char* start = t.GetLine(i);
      const char* end = t.ParagraphEnd(start, nullptr);
      SIZE s{};
      ::GetTextExtentPoint32(c.dc.m_hDC, start, static_cast<int>(end - start), &s);
      widest = std::max(widest, static_cast<int>(s.cx));
    }
    // Keeps the compiler from dropping measurements whose result nothing else reads.
    benchmark::DoNotOptimize(widest);
    const double t2 = threadNs();
    oursNs += t1 - t0;
    baseNs += t2 - t1;
  }
  const double n = double(state.iterations());
  state.counters["us/layout"] = oursNs / n / 1e3;
  state.counters["base"] = baseNs / n / 1e3;
  // Both totals cover the same iterations, so their number cancels out.
  state.counters["ratio"] = oursNs / baseNs;
  state.counters["lines"] = t.GetLineCount();
}
BENCHMARK(Layout);

void HitTest(benchmark::State& state) {
  const std::string line = story(5000, false);
  Context c;
  CKeywordText t;
  for (const char* k : kKeywords) t.AddKeyword(k, 0);
  const RECT zero{0, 0, 0, 0};
  t.SetText(line.c_str(), &zero, &c.dc);
  t.SetViewSize(800, 600, &c.dc);
  SIZE whole{};
  ::GetTextExtentPoint32(c.dc.m_hDC, line.c_str(), 5000, &whole);
  const int x = whole.cx / 2;
  double oursNs = 0, baseNs = 0;
  const char* hit = nullptr;
  for (auto _ : state) {
    const double t0 = threadNs();
    hit = t.HitTest(x, 2, &c.dc);
    benchmark::DoNotOptimize(hit);
    const double t1 = threadNs();
    SIZE s{};
    ::GetTextExtentPoint32(c.dc.m_hDC, line.c_str(), 5000, &s);
    benchmark::DoNotOptimize(s);
    const double t2 = threadNs();
    oursNs += t1 - t0;
    baseNs += t2 - t1;
  }
  const double n = double(state.iterations());
  state.counters["us/hit"] = oursNs / n / 1e3;
  state.counters["base"] = baseNs / n / 1e3;
  state.counters["ratio"] = oursNs / baseNs;
  // Offset of the last iteration's hit from the start of the text.
  state.counters["at"] = double(hit - t.GetText());
}
BENCHMARK(HitTest);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform when constructed. The final 0 keeps
  // a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
