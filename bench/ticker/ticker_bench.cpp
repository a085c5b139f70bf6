// One ticker tick over 5 + 5 rows, 100 quotes and 50 headlines, 1920 pixels
// wide: the offset moves, the window's pixels scroll, the rows refill and
// the exposed strip is painted. The baseline is the same ScrollWindow with
// the exposed strip filled and nothing else, in the same run. Four tickers
// in one process against one. After the table the program prints the
// ratios (targets: a tick within 2x of the baseline, four within 4.5x of
// one) and the area painted per tick against the strip (step x height).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/message.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "rt/rttypes.h"
#include "ticker/tickerrows.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kWidth = 1920;
constexpr COLORREF kBack = RGB(225, 255, 255);

// One sum for all tickers, raised in Ticker::paint. run() clears it after building the tickers, so
// their warm-up ticks do not count.
long long g_paintedArea = 0;

// A window with its rows and quotes. With drawItems false it scrolls and fills the same strip but
// places and draws no items, which is the baseline. The window keeps a pointer to the object, so
// it must stay at its address; run() holds it by unique_ptr.
struct Ticker {
  Ticker(HFONT normal, HFONT bold, bool drawItems, int top) : drawItems(drawItems) {
    style.build(normal, bold, kBack, 0, RGB(0, 0, 255), RGB(255, 0, 0), nullptr);
    rows.rows = {5, 5};
    for (int i = 0; i < 100; ++i) {
      auto q = std::make_unique<ZEV_TickerSec>();
      q->SetSymbol(("SYM" + std::to_string(i)).c_str());
      // The first quote has equal prices, and the later ones a last price above the previous
      // close: 11 against 10.8 for i = 4.
      double last = 10 + i * 0.25, prev = 10 + i * 0.2;
      q->ReqSecCallback(0, 0, RTF_LAST, RTVALUE_DOUBLE, &last);
      q->ReqSecCallback(0, 0, RTF_PREV_CLOSE, RTVALUE_DOUBLE, &prev);
      // The waiting list takes a bare pointer; the quote itself is owned by the quotes vector.
      rows.waiting(TickerRows::kQuotes).push_back(q.get());
      quotes.push_back(std::move(q));
    }
    for (int i = 0; i < 50; ++i)
      rows.headlineAdded(new ZEV_NewsItem(reinterpret_cast<RTNewsHeadline*>(static_cast<uintptr_t>(0x1000 + i)),
                                          ("Headline number " + std::to_string(i) + " of the day").c_str()));
    height = 10 * TickerRows::pitch(style) + 4;
    hwnd = CreateWindowEx(0, "TickerBench", "Ticker", WS_POPUP | WS_VISIBLE, 0, top, kWidth, height, nullptr, nullptr,
                          nullptr, nullptr);
    // Messages that arrive during CreateWindowEx find no pointer yet, which is why proc tests it
    // before painting.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    measure = CreateCompatibleDC(nullptr);
    rows.offset = kWidth;
    for (int i = 0; i < 2000; ++i) tick();  // rows full
  }
  // Members are destroyed in reverse order, quotes before rows. The rows and the waiting list are
  // therefore emptied here, while the quotes they point to still exist.
  ~Ticker() {
    DeleteDC(measure);
    DestroyWindow(hwnd);
    rows.rearrange(0, 0);
    rows.waiting(0).clear();
    style.discard();
  }
  // The offset and the pixels move by the same step, so items stay aligned with what is already on
  // the window. Placing comes before UpdateWindow, which paints at once: the strip is drawn from
  // the new positions, and its painting falls inside the timed tick.
  void tick() {
    const int step = rows.step(false);
    if (drawItems) rows.offset += step;
    RECT client{0, 0, kWidth, height};
    ScrollWindow(hwnd, step, 0, &client, &client);
    if (drawItems) rows.place(TickerDrawInfo{measure, client}, style, kWidth);
    UpdateWindow(hwnd);
  }
  void paint(HDC dc, const RECT& area) {
    g_paintedArea += static_cast<long long>(area.right - area.left) * (area.bottom - area.top);
    HBRUSH b = style.backgroundBrush;
    FillRect(dc, &area, b);
    if (!drawItems) return;
    SetBkColor(dc, style.background);
    rows.draw(TickerDrawInfo{dc, RECT{0, 0, kWidth, height}}, style, &area);
  }

  bool drawItems;
  TickerDrawStyle style;
  ZEV_TickerString title, status;
  // These two are declared before rows, which is constructed with their addresses.
  TickerRows rows{&title, &status};
  std::vector<std::unique_ptr<ZEV_TickerSec>> quotes;
  HWND hwnd = nullptr;
  HDC measure = nullptr;
  int height = 0;
};

// BeginPaint and EndPaint run even without a ticker, since they validate the window; otherwise
// WM_PAINT would keep coming.
LRESULT proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (auto* t = reinterpret_cast<Ticker*>(GetWindowLongPtr(h, GWLP_USERDATA))) t->paint(dc, ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

struct Fonts {
  HFONT normal = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HFONT bold = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
};
// Created on the first call, which comes from run() and so after the QGuiApplication exists.
Fonts& fonts() {
  static Fonts f;
  return f;
}

void run(benchmark::State& state, int count, bool items) {
  std::vector<std::unique_ptr<Ticker>> tickers;
  for (int i = 0; i < count; ++i) tickers.push_back(std::make_unique<Ticker>(fonts().normal, fonts().bold, items, i * 200));  // side by side, not overlapping
  g_paintedArea = 0;
  long long ticks = 0;
  for (auto _ : state) {
    for (auto& t : tickers) t->tick();
    ++ticks;
  }
  // Divided by the count as well, so one and four tickers give comparable areas per ticker.
  state.counters["area_per_tick"] = static_cast<double>(g_paintedArea) / static_cast<double>(ticks * count);
  // The strip for a step of 2 pixels; an area_per_tick above it means that more than the exposed
  // part was painted.
  state.counters["strip"] = 2.0 * tickers.front()->height;
}

void Baseline(benchmark::State& state) { run(state, 1, false); }
void OneTicker(benchmark::State& state) { run(state, 1, true); }
void FourTickers(benchmark::State& state) { run(state, 4, true); }
BENCHMARK(Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneTicker)->Unit(benchmark::kMicrosecond);
BENCHMARK(FourTickers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::thread([] {}).join();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "TickerBench";
  RegisterClass(&wc);
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.cpuTimes();
  // A filter on the command line can leave a benchmark out, and at() would throw for its name. The
  // last test avoids a division by zero.
  if (t.count("Baseline") && t.count("OneTicker") && t.count("FourTickers") && t.at("Baseline") > 0) {
    std::printf("tick / baseline = %.2f (target 2), four / one = %.2f (target 4.5)\n",
                t.at("OneTicker") / t.at("Baseline"), t.at("FourTickers") / t.at("OneTicker"));
  }
  benchmark::Shutdown();
  return 0;
}
