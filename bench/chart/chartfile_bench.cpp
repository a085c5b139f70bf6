// Chart files in the program's own frame (ZEV32's start-up, offscreen, in a
// folder of its own), over one security of 10,000 daily bars and a chart of
// six panes and ten plots, in a 1,200 x 800 window. Each figure runs pass
// for pass beside its baseline, in the same session, so that the machine's
// load swings meet both alike:
//
//   OpenChartFile       the chart file opened (OpenChartFile) up to its
//                       first paint (every window of it painted at once),
//                       against the same security loaded through the
//                       program's loader (and given back) plus one paint of
//                       the same chart built in code. Target: within 1.3.
//   TenFromOneArchive   ten such charts read from one archive
//                       (RestoreChartFromArchive), each up to its first
//                       paint, against ten opens of the chart file as above.
//                       Target: within 1.1.
//   PrintPage600        the chart drawn on one 600-dpi PDF page with fine
//                       grids (Chart::drawOnDevice, the page written),
//                       against what that drawing emits (recorded once
//                       through the recording port at 600 dpi) drawn
//                       straight with QPainter on a QPdfWriter of the same
//                       page, the page written. Target: within 2.
// A figure's time is its own passes'; "base_ms" is the baseline's, "ratio"
// and "cpu_ratio" the figure's wall and thread CPU time over the baseline's.
// The ratios are printed after the table (medians with repetitions).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPageSize>
#include <QPolygon>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/daily_walk.h"
#include "Client/DialogModel.h"
#include "app/mainframe.h"
#include "app/open_chart.h"
#include "app/startup.h"
#include "bench/support/time_keeper.h"
#include "chart/chart.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "chart/securityplot.h"
#include "platform/base/dirs.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vpathstring.h"
#include "platform/win32/modal.h"
#include "bench/support/offline_answers.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/printer.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/vport.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBars = 10000, kW = 1200, kH = 800, kCharts = 10, kDpi = 600;
// A4 landscape.
constexpr double kPageWidthMm = 297.0, kPageHeightMm = 210.0;

// ----- The program, started in a folder of its own ---------------------------------------------

struct Program {
  std::string root, program, data, file, archive, pdf;
  std::unique_ptr<ZEV_App> app;
  std::unique_ptr<platform::ScopedModalResponder> responder;

  bool start() {
    char pattern[] = "/tmp/zevbench.chartfile.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return false;
    root = made;
    program = root + "/program";
    data = root + "/data";
    for (const char* d : {"/program", "/data", "/windows", "/runtime", "/user"}) fs::create_directories(root + d);
    const std::string exe = platform::dirs::executablePath();
    const std::string bin = exe.substr(0, exe.rfind('/'));
    for (auto [from, to] : {std::pair{"libClient.so", "libClient.so"}, {"zevdataserver", "VERUZUVERO"},
                            {"Z32ENG.LNG", "Z32ENG.LNG"}, {"libtab32d20.so", "libtab32d20.so"},
                            {"libVCF132.so", "libVCF132.so"}}) {
      std::error_code ec;
      fs::create_symlink(bin + "/" + from, program + "/" + to, ec);
    }
    ::setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    ::setenv("ZEV_WINDOWS_DIR", (root + "/windows").c_str(), 1);
    ::setenv("ZEV_REGISTRY_FILE", (root + "/windows/registry.ini").c_str(), 1);
    ::setenv("ZEV_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv(app::kDataDirVariable, (root + "/user").c_str(), 1);
    ::setenv("ZEV_SECRET_KEY_FILE", (root + "/windows/secret.key").c_str(), 1);
    InitAppDirectory();
    responder = std::make_unique<platform::ScopedModalResponder>(&zevbench::answerOffline);
    app = std::make_unique<ZEV_App>();
    app->SetCommandLineArguments({"ZEV32"});
    if (!app->InitApplication() || !app->InitInstance() || !g_mainFrame || !appSecurityLoader) return false;
    appDataDirectory = data.c_str();
    file = data + "/BENCH.CHT";
    archive = data + "/TEN.ARC";
    pdf = root + "/page.pdf";
    return writeSecurity() && writeFiles();
  }

  void pump() { app->PumpWaiting(); }

  void stop() {
    if (app) {
      if (g_mainFrame && ::IsWindow(g_mainFrame->m_hWnd)) g_mainFrame->SendMessage(WM_CLOSE);
      pump();
      app->ExitInstance();
      app.reset();
    }
    responder.reset();
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }

  std::string securityPath() const { return data + "/BNCH.SEC"; }

  bool writeSecurity() {
    Security s;
    if (!zevbench::appendDailyWalk(s, kBars, 1988)) return false;
    s.filePath = securityPath().c_str();
    return s.save(nullptr) == 0;
  }

  // The chart built in code: bars and volume (the new chart's two panes),
  // four more panes of two series each: six panes, ten plots.
  ChartMdi* build() {
    const VString path(securityPath().c_str());
    Security* s = appSecurityLoader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    if (!s) return nullptr;
    auto* record = new DateRange;
    record->securities.push_back(s);
    record->chartKind = 0;
    record->start = s->recordDate(0);
    record->end = s->recordDate(s->recordCount - 1);
    auto* w = new ChartMdi(g_mainFrame, appSecurityLoader, record, nullptr, 0, 1);
    Chart* c = w->getChart();
    const char fields[][2] = {{'C', 'O'}, {'H', 'L'}, {'L', 'C'}, {'O', 'H'}};
    for (const auto& f : fields) {
      GraphWindow* g = c->addGraph(new SecurityPlot(s, f[0], RGB(255, 255, 0), 0, 0, 1, 0), 1, 1, -1, 0.12f);
      auto* second = new SecurityPlot(s, f[1], RGB(255, 0, 255), 0, 0, 1, 0);
      if (!g || !g->addPlot(second, 1, 0)) second->free();
    }
    c->gridStyle = 1;  // fine
    c->showGrid = 1;
    w->setTitleText("Bench: six panes, ten plots");
    size(w);
    return w;
  }

  void size(ChartMdi* w) {
    ::MoveWindow(w->m_hWnd, 0, 0, kW, kH, TRUE);
    pump();
  }

  static int plotCount(ChartMdi* w) {
    int n = 0;
    for (GraphWindow* g : w->getChart()->getGraphWindows()) n += int(g->getPlots().size());
    return n;
  }

  bool writeFiles() {
    ChartMdi* w = build();
    if (!w) return false;
    const size_t panes = w->getChart()->getGraphs().size();
    const int plots = plotCount(w);
    bool ok = panes == 6 && plots == 10 && w->writeChartFile(file.c_str());
    VArchiver a;
    ok = ok && a.openWrite(archive);
    for (int i = 0; ok && i < kCharts; ++i) ok = chart::writeChartBlock(a, w);
    ok = a.close() && ok;
    close(w);
    if (!ok) std::fprintf(stderr, "the built chart (%zu panes, %d plots) was not written\n", panes, plots);
    return ok;
  }

  // As the program's loop does after a message: a window that went frees
  // its screen objects.
  void close(ChartMdi* w) {
    if (!w) return;
    w->free();
    pump();
    platform::freeClosedWidgets();
  }

  // Every window of the chart painted now.
  static void paint(ChartMdi* w) {
    ::RedrawWindow(w->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
};

Program& program() {
  static Program p;
  return p;
}

const VRectangle& windowFrame() {
  static const VRectangle r(0, 0, kW, kH);
  return r;
}

ChartMdi* openOnce() {
  ChartMdi* w = OpenChartFile(new VPathString(program().file.c_str()), 0, &windowFrame());
  if (w) Program::paint(w);
  return w;
}

// Wall and thread CPU time of one pass, in ms.
struct Spent {
  double wall = 0, cpu = 0;
  Spent& operator+=(const Spent& o) {
    wall += o.wall;
    cpu += o.cpu;
    return *this;
  }
};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename F>
Spent timed(F&& pass) {
  const double cpu = threadCpuMs();
  const auto start = std::chrono::steady_clock::now();
  pass();
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(end - start).count(), threadCpuMs() - cpu};
}

// Each figure's passes run beside its baseline's, pass for pass, so that a
// swing in the machine's load meets both alike. The figure is the manual
// time; the baseline and both ratios (wall and CPU) are counters.
void report(benchmark::State& state, const Spent& figure, const Spent& baseline) {
  const double passes = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["base_ms"] = baseline.wall / passes;
  state.counters["ratio"] = baseline.wall > 0 ? figure.wall / baseline.wall : 0;
  state.counters["cpu_ratio"] = baseline.cpu > 0 ? figure.cpu / baseline.cpu : 0;
}

// The open against the loader's load (nothing else open, as when a chart
// is opened) plus one paint of the same chart built in code, painted once
// before.
void OpenChartFile_(benchmark::State& state) {
  Program& p = program();
  const VString path(p.securityPath().c_str());
  Spent open, base;
  int failed = 0, plots = 0;
  int64_t records = 0;
  for (auto _ : state) {
    ChartMdi* w = nullptr;
    const Spent o = timed([&] { w = openOnce(); });
    state.SetIterationTime(o.wall / 1e3);
    open += o;
    failed += w == nullptr;
    if (w) plots = Program::plotCount(w);
    p.close(w);
    base += timed([&] {
      Security* s = appSecurityLoader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
      records = s ? s->recordCount : 0;
      if (s) appSecurityLoader->release(s);
    });
    ChartMdi* built = p.build();
    failed += built == nullptr;
    if (built) {
      Program::paint(built);
      base += timed([&] { Program::paint(built); });
    }
    p.close(built);
  }
  report(state, open, base);
  state.counters["failed"] = failed;
  state.counters["plots"] = plots;
  state.counters["records"] = double(records);
}
BENCHMARK(OpenChartFile_)->Name("OpenChartFile")->UseManualTime()->Unit(benchmark::kMillisecond);

// Ten charts from one archive against ten single opens of the chart file.
void TenFromOneArchive(benchmark::State& state) {
  Program& p = program();
  Spent archive, singles;
  int opened = 0, single = 0;
  auto closeAll = [&](std::vector<ChartMdi*>& windows) {
    for (ChartMdi* w : windows) p.close(w);
    windows.clear();
  };
  for (auto _ : state) {
    std::vector<ChartMdi*> windows;
    // Which goes first alternates: each meets the heap the other left.
    const bool singlesFirst = (state.iterations() % 2) == 1;
    auto openSingles = [&] {
      singles += timed([&] {
        for (int i = 0; i < kCharts; ++i)
          if (ChartMdi* w = openOnce()) windows.push_back(w);
      });
      single = int(windows.size());
      closeAll(windows);
    };
    if (singlesFirst) openSingles();
    const Spent a = timed([&] {
      VArchiver in;
      if (in.openRead(p.archive))
        for (int i = 0; i < kCharts; ++i) {
          ChartMdi* w = RestoreChartFromArchive(in, 0, &windowFrame());
          if (!w) break;
          Program::paint(w);
          windows.push_back(w);
        }
      in.close();
    });
    state.SetIterationTime(a.wall / 1e3);
    archive += a;
    opened = int(windows.size());
    closeAll(windows);
    if (!singlesFirst) openSingles();
  }
  report(state, archive, singles);
  state.counters["charts"] = opened;
  state.counters["single_charts"] = single;
}
BENCHMARK(TenFromOneArchive)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- One 600-dpi page ------------------------------------------------------------------------

// A PDF page of the printer stand-in, as a port's display.
class PdfPage : public VDisplay {
 public:
  explicit PdfPage(const std::string& path) {
    platform::gdi::PrinterSetup setup;
    setup.paperWidthMm = kPageWidthMm;
    setup.paperHeightMm = kPageHeightMm;
    setup.dpi = kDpi;
    dc_ = platform::gdi::createPrinterDC(platform::gdi::kPdfPrinter, setup);
    DOCINFO info{sizeof(DOCINFO), "chart", path.c_str(), nullptr, 0};
    started_ = dc_ && StartDoc(dc_, &info) > 0 && StartPage(dc_) > 0;
  }
  ~PdfPage() override { finish(); }
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;
  bool ok() const { return started_; }
  HDC getHndl() override { return dc_; }
  void sizeOfImage(int32_t* w, int32_t* h) override {
    *w = GetDeviceCaps(dc_, HORZRES);
    *h = GetDeviceCaps(dc_, VERTRES);
  }
  bool finish() {
    if (!dc_) return false;
    const bool done = started_ && EndPage(dc_) > 0 && EndDoc(dc_) > 0;
    DeleteDC(dc_);
    dc_ = nullptr;
    return done;
  }

 private:
  HDC dc_ = nullptr;
  bool started_ = false;
};

QColor qcolour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The chart on a page of w x h device pixels, a margin of 60.
int16_t drawPage(Chart* c, VPort& port, int32_t w, int32_t h) {
  VRectangle area(60, 60, w - 120, h - 120);
  const int16_t grid = c->showGrid;
  c->showGrid = 1;
  const int16_t drawn = c->drawOnDevice(&port, &area);
  c->printing = 0;  // the print job's to clear
  c->showGrid = grid;
  return drawn;
}

// The recorded steps as QPainter draws them. Blits are the grid strips
// (a row or column of a one-bit picture): drawn as such pictures.
struct PageReplay {
  struct Item {
    enum { Line, Rect, Text, Strip } kind = Line;
    bool filled = false, framed = false;
    QPolygon points;
    QRect rect;
    QPen pen;
    QColor brush;
    QString text;
    QFont font;
    const QImage* strip = nullptr;
  };
  std::vector<Item> items;
  std::map<std::pair<int, int>, QImage> strips;
  int64_t primitives = 0;

  PageReplay(const std::vector<platform::gdi::MetaStep>& steps, COLORREF gridColour) {
    using K = platform::gdi::MetaStep::Kind;
    std::map<std::string, QFont> fonts;
    for (const auto& s : steps) {
      Item it;
      it.pen = QPen(qcolour(s.penColor), std::max(1, s.penWidth));
      it.brush = qcolour(s.brushColor);
      const QRect box(QPoint(s.rect.left, s.rect.top), QPoint(s.rect.right - 1, s.rect.bottom - 1));
      if (s.kind == K::Line) {
        for (const POINT& p : s.points) it.points << QPoint(p.x, p.y);
        if (s.closed && !s.points.empty()) it.points << QPoint(s.points[0].x, s.points[0].y);
      } else if (s.kind == K::Figure || s.kind == K::Fill || s.kind == K::Frame || s.kind == K::PatternCopy) {
        it.kind = Item::Rect;
        it.rect = box;
        it.filled = s.kind == K::Fill || s.kind == K::PatternCopy || (s.kind == K::Figure && !s.brushNull);
        it.framed = s.kind == K::Frame || (s.kind == K::Figure && !s.penNull);
        if (s.kind == K::Frame) it.pen = QPen(it.brush, 1);
      } else if (s.kind == K::Blit) {
        it.kind = Item::Strip;
        it.rect = box;
        const int w = std::max(1, box.width()), h = std::max(1, box.height());
        auto made = strips.find({w, h});
        if (made == strips.end()) {
          QImage strip(w, h, QImage::Format_Mono);
          strip.setColor(0, qcolour(gridColour).rgb());
          strip.setColor(1, qRgb(0, 0, 0));
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) strip.setPixel(x, y, (x + y) % 8 == 7 ? 1 : 0);
          made = strips.emplace(std::pair{w, h}, std::move(strip)).first;
        }
        it.strip = &made->second;
      } else if (s.kind == K::TextAt || s.kind == K::TextInRect) {
        if (s.points.empty()) continue;
        it.kind = Item::Text;
        it.points << QPoint(s.points[0].x, s.points[0].y);
        it.pen = QPen(qcolour(s.textColor));
        it.text = platform::gdi::textFromAnsi(s.text.c_str());
        const std::string key = s.face + "/" + std::to_string(s.pixelHeight);
        auto f = fonts.find(key);
        if (f == fonts.end()) {
          QFont font(QString::fromStdString(s.face));
          font.setPixelSize(std::max(1, s.pixelHeight));
          f = fonts.emplace(key, font).first;
        }
        it.font = f->second;
      } else {
        continue;
      }
      ++primitives;
      items.push_back(std::move(it));
    }
  }

  bool paint(const std::string& path) const {
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setResolution(kDpi);
    pdf.setPageSize(QPageSize(QSizeF(kPageWidthMm, kPageHeightMm), QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter q(&pdf);
    if (!q.isActive()) return false;
    for (const Item& it : items) {
      switch (it.kind) {
        case Item::Line:
          q.setPen(it.pen);
          q.drawPolyline(it.points);
          break;
        case Item::Rect:
          if (it.filled) q.fillRect(it.rect, it.brush);
          if (it.framed) {
            q.setPen(it.pen);
            q.setBrush(Qt::NoBrush);
            q.drawRect(it.rect.adjusted(0, 0, -1, -1));
          }
          break;
        case Item::Text:
          q.setFont(it.font);
          q.setPen(it.pen);
          q.drawText(it.points[0], it.text);
          break;
        case Item::Strip:
          q.drawImage(it.rect.topLeft(), *it.strip);
          break;
      }
    }
    return q.end();
  }
};

struct PageScene {
  ChartMdi* window = nullptr;
  std::unique_ptr<PageReplay> replay;
  int32_t w = 0, h = 0;
  explicit PageScene(Program& p) : window(p.build()) {
    if (!window) return;
    {
      PdfPage page(p.pdf);
      page.sizeOfImage(&w, &h);
    }
    HDC mdc = platform::gdi::createMetaFileAt(nullptr, kDpi);
    VRectangle area(0, 0, w, h);
    VPort port;
    port.useMetaFile(mdc, &area);
    drawPage(window->getChart(), port, w, h);
    port.close();
    HMETAFILE mf = CloseMetaFile(mdc);
    replay = std::make_unique<PageReplay>(platform::gdi::metafileOps(mf), window->getChart()->gridColor);
    DeleteMetaFile(mf);
  }
  ~PageScene() { program().close(window); }
};

// The page against its primitives replayed on a QPdfWriter.
void PrintPage600(benchmark::State& state) {
  Program& p = program();
  PageScene scene(p);
  if (!scene.window || !scene.replay) {
    state.SkipWithError("the chart was not built");
    return;
  }
  Spent page, replay;
  int failed = 0;
  double pageKb = 0, replayKb = 0;
  for (auto _ : state) {
    const Spent d = timed([&] {
      PdfPage pdf(p.pdf);
      VPort port(&pdf);
      const bool ok = pdf.ok() && port.open() && drawPage(scene.window->getChart(), port, scene.w, scene.h) == 1;
      port.close();
      failed += !(pdf.finish() && ok);
    });
    state.SetIterationTime(d.wall / 1e3);
    page += d;
    pageKb = double(fs::file_size(p.pdf)) / 1024.0;
    replay += timed([&] { failed += !scene.replay->paint(p.pdf); });
    replayKb = double(fs::file_size(p.pdf)) / 1024.0;
  }
  report(state, page, replay);
  state.counters["failed"] = failed;
  state.counters["primitives"] = double(scene.replay->primitives);
  state.counters["pdf_kb"] = pageKb;
  state.counters["base_pdf_kb"] = replayKb;
}
BENCHMARK(PrintPage600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("ZEV_SCREEN_DPI", "96", 1);
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!program().start()) {
    std::fprintf(stderr, "the program did not start, or the bench's files were not written\n");
    program().stop();
    return 1;
  }
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto print = [&](const char* name, const char* what, const char* baseline, double target) {
    if (!keeper.has(name)) return;
    std::printf("%s %.4g ms / %s %.4g ms: wall %.2f, cpu %.2f (target: within %.1f)\n", what, keeper.real(name),
                baseline, keeper.counter(name, "base_ms"), keeper.counter(name, "ratio"),
                keeper.counter(name, "cpu_ratio"), target);
  };
  print("OpenChartFile", "open to first paint", "load plus one paint", 1.3);
  print("TenFromOneArchive", "ten from one archive", "ten single opens", 1.1);
  print("PrintPage600", "600-dpi page", "its primitives on a QPdfWriter", 2.0);
  program().stop();
  return 0;
}
