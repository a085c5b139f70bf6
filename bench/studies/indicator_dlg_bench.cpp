// OK in the indicator and moving-average dialogs against making the same
// plot and adding it to the pane directly, in the same run; the ratios are
// printed at the end. The chart has 2,500 bars and three panes (prices, two
// indicator panes); the indicator dialog adds on-balance volume to the last
// pane in add mode, the moving-average dialog a 30-bar simple average of
// the price plot to the price pane. Each round computes the plot, adds it,
// draws the pane's plots into a bitmap and takes the plot out again.
// Asked: within 1.3 times.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "chart/indicator_plot.h"
#include "chart/price.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"
#include "studies/dialogs/indicator_dlg.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/movavg_dlg.h"
#include "analysis/plots/movavg.h"
#include "bench/support/time_keeper.h"

namespace {

// Measures what a dialog's OK costs beyond the work of adding the plot. A Scene builds the chart,
// its panes and a bitmap to draw in. Of each pair of benchmarks, one clicks OK through a
// DialogSession and the other makes the plot and calls addPlot itself. Both end each round in
// drawAndTakeOut, which returns the pane to its single plot, so that rounds do not grow dearer.
// main collects the times through a TimeKeeper and prints each ratio.
constexpr int kRecords = 2500, kObvRow = 9, kWidth = 800, kHeight = 200;

// Builds a made-up price series that is the same in every run, since the generator starts from a
// fixed seed. The caller owns the result.
Security* daily() {
  auto* s = new Security;
  s->symbol = "BNCH";
  s->name = "BNCH";
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  Date d;
  d.setDateTime(4, 1, 2000, 12, 0, 0, 0);
  float c = 50.0f;
  uint32_t v = 2024;
  for (int i = 0; i < kRecords; ++i) {
    // Unsigned arithmetic wraps at 32 bits by design. The first step gives 87935527, whose top
    // byte is 5.
    v = v * 1664525u + 1013904223u;
    // The top byte moves the close by -0.5 to just under +0.5, and never below 5. With a top byte
    // of 5 the step is (5 - 128) / 256, about -0.48, so the first close is about 49.52.
    c = std::max(5.0f, c + float(int(v >> 24) - 128) / 256.0f);
    PriceRecord r;
    r.date = d.value;
    r.open = r.close = c;
    r.high = c + 1.0f;
    r.low = c - 1.0f;
    // The top 12 bits add 0 to 4095, so volumes run from 1000 to 5095; the first is 1083.
    r.volume = int32_t(1000 + (v >> 20));
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  return s;
}

// A display whose device context paints into an image in memory, so drawing needs no window.
class ImageDisplay : public VDisplay {
 public:
  ImageDisplay(int w, int h) : w_(w), h_(h), image_(w, h, QImage::Format_RGB32) {
    image_.fill(0xFF000000);
    dc_ = platform::gdi::createImageDC(&image_);
  }
  // The context points at image_, so it goes here, before the members are destroyed.
  ~ImageDisplay() override { DeleteDC(dc_); }
  // A copy would share the context and delete it twice.
  ImageDisplay(const ImageDisplay&) = delete;
  ImageDisplay& operator=(const ImageDisplay&) = delete;
  HDC getHndl() override { return dc_; }
  void sizeOfImage(int32_t* w, int32_t* h) override {
    *w = w_;
    *h = h_;
  }

 private:
  int w_, h_;
  QImage image_;
  HDC dc_ = nullptr;
};

struct Scene {
  Scene() : host(VFrame::pixels(0, 0, kWidth + 100, 3 * kHeight + 200), nullptr), display(kWidth, kHeight) {
    // Set before the chart and its plots are made, and cleared in the destructor only once the
    // chart is gone.
    chart::setIndicatorServices(&studies::indicatorServices());
    security.reset(daily());
    auto* startup = new DateRange;
    startup->securities.push_back(security.get());
    startup->chartKind = 19;
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    price = new Price(security.get(), RGB(0, 200, 0), 0, 1, RGB(0, 200, 0));
    pricePane = chart->addGraph(price, 1, 0, -1, -1.0f);
    chart->addGraph(plotOf(0), 1, 1, -1, -1.0f);
    pane = chart->addGraph(plotOf(kObvRow), 1, 1, -1, -1.0f);
    // Only the two panes that the benchmarks draw get a size and a date range; the range covers
    // all 2,500 bars.
    for (GraphWindow* g : {pricePane, pane}) {
      g->move(0, 0, kWidth, kHeight);
      g->firstDate = security->recordDate(0);
      g->barCount = kRecords;
    }
  }
  ~Scene() {
    chart.reset();
    chart::setIndicatorServices(nullptr);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Needs the chart to exist already, as it stores the chart's pointer in the choice.
  chart::IndicatorChoice choiceOf(int row) {
    chart::IndicatorChoice c;
    c.listRow = row;
    c.chart = chart.get();
    c.color = RGB(255, 0, 0);
    return c;
  }
  IndicatorPlot* plotOf(int row) { return new IndicatorPlot(choiceOf(row)); }
  // The pane's plots drawn into the bitmap, then the newest taken out.
  void drawAndTakeOut(GraphWindow* in = nullptr) {
    if (!in) in = pane;
    VPort port(&display);
    port.open();
    VRectangle area(0, 0, kWidth, kHeight);
    // Draws the pane's own plot as well as the new one, in the dialog rounds and the baseline
    // rounds alike.
    for (Plot* p : in->getPlots()) p->draw(&port, &area, in->firstDate, kRecords, 1.0f);
    port.close();
    Plot* last = in->getPlots().back();
    // Taken out of the pane before it is freed, so the pane's list never holds a dead pointer.
    in->removePlot(last);
    last->free();
  }

  VView host;
  ImageDisplay display;
  // Declared before the chart, so it is destroyed after the chart that refers to it.
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  GraphWindow* pane = nullptr;
  Price* price = nullptr;
  GraphWindow* pricePane = nullptr;
};

void DialogOk(benchmark::State& state) {
  Scene scene;
  // A question would stop the run: none is expected, so none is answered.
  platform::ScopedModalResponder answers([](const platform::ModalRequest&) -> INT_PTR { return IDCANCEL; });
  IndicatorDlg::resetRemembered();
  auto* dialog = new IndicatorDlg(scene.chart.get(), scene.pane);
  // Shown as the chart shows it: a hidden dialog's buttons take no clicks.
  dialog->show();
  platform::DialogSession session(dialog->hwnd());
  // Add mode and the list row are set once, outside the timed loop; each round then costs one
  // click on OK.
  session.click(IndicatorDlg::kAddButton);
  session.select(IndicatorDlg::kIndicatorList, kObvRow);
  for (auto _ : state) {
    session.click(IDOK);
    scene.drawAndTakeOut();
  }
  // An OK that added nothing would have made drawAndTakeOut remove the pane's own plot, leaving
  // none; one that added two would leave extra plots. Just one plot means the rounds balanced.
  if (scene.pane->getPlots().size() != 1) state.SkipWithError("OK did not add to the pane");
  dialog->cancel(nullptr);
}
BENCHMARK(DialogOk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void DialogOkBaseline(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    IndicatorPlot* p = scene.plotOf(kObvRow);
    scene.pane->addPlot(p, 1, 0);
    scene.drawAndTakeOut();
  }
}
BENCHMARK(DialogOkBaseline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void MovAvgOk(benchmark::State& state) {
  Scene scene;
  platform::ScopedModalResponder answers([](const platform::ModalRequest&) -> INT_PTR { return IDCANCEL; });
  MovAvgDlg::resetRemembered();
  // The dialog makes its averages with the same function the baseline calls directly. The earlier
  // maker is put back at the end, because the setting outlives this benchmark.
  MovAvgDlg::AverageMaker saved = MovAvgDlg::setAverageMaker(&makeMovAvg);
  auto* dialog = new MovAvgDlg(scene.chart.get(), scene.price);
  platform::DialogSession session(dialog->hwnd());
  for (auto _ : state) {
    session.click(IDOK);
    scene.drawAndTakeOut(scene.pricePane);
  }
  if (scene.pricePane->getPlots().size() != 1) state.SkipWithError("OK did not add to the pane");
  dialog->cancel(nullptr);
  MovAvgDlg::setAverageMaker(saved);
}
BENCHMARK(MovAvgOk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void MovAvgOkBaseline(benchmark::State& state) {
  Scene scene;
  const COLORREF yellow = RGB(255, 255, 0);
  for (auto _ : state) {
    // The inverted colour is masked to 24 bits: yellow is 0x00FFFF as a COLORREF, so the result is
    // 0xFF0000, which is blue.
    AveragePlot* p = makeMovAvg(scene.price, 'C', 'S', 30, yellow, 0, 1, ~yellow & 0xFFFFFF, 0.0f, 0, 1);
    scene.pricePane->addPlot(p, 1, 0);
    scene.drawAndTakeOut(scene.pricePane);
  }
}
BENCHMARK(MovAvgOkBaseline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QGuiApplication, which picks its platform when constructed; no display is
  // needed then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.cpuTimes();
  // A filter on the command line may leave out either benchmark. count looks without inserting,
  // unlike the brackets, and the last test avoids dividing by zero.
  if (t.count("DialogOk") && t.count("DialogOkBaseline") && t["DialogOkBaseline"] > 0)
    std::printf("DialogOk: %.3f us, baseline %.3f us: ratio %.2f (target 1.3)\n", t["DialogOk"], t["DialogOkBaseline"],
                t["DialogOk"] / t["DialogOkBaseline"]);
  if (t.count("MovAvgOk") && t.count("MovAvgOkBaseline") && t["MovAvgOkBaseline"] > 0)
    std::printf("MovAvgOk: %.3f us, baseline %.3f us: ratio %.2f (target 1.3)\n", t["MovAvgOk"],
                t["MovAvgOkBaseline"], t["MovAvgOk"] / t["MovAvgOkBaseline"]);
  benchmark::Shutdown();
  return 0;
}
