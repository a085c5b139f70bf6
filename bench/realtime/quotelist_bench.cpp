// A quote list of 1,000 symbols on one page, its window 40 rows high, fed
// by the stand-in data server: each round the server steps its market once
// and sends every symbol's quote; the updates come through the client
// library and ZevRT into the rows, the repaint queue and the idle passes to
// the grid.
//
// QuoteListThroughTheGrid: the process's CPU time per symbol update against
// the same stream dispatched by ZevRT into rows that store nothing, in the
// same run ("ratio", target within 2); again with every row holding an
// alert action ("ratio with alerts"): such rows are painted out of sight
// too. It also counts the grid's cell writes of a round against the cells
// whose text changed ("writes" and "changed"), and times the visible rows
// from the server's send to the new price in the cell, the median and the
// 99th percentile in milliseconds (target: the 99th within one 300 ms timer
// period plus the 75 ms pass budget).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/data_server.h"
#include "Client/DialogModel.h"
#include "platform/base/dirs.h"
#include "platform/controls/grid/vcf132.h"
#include "platform/ole/olectl.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/winsock.h"
#include "realtime/alertactions.h"
#include "realtime/alertmanager.h"
#include "realtime/watchdoc.h"
#include "realtime/watchview.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "rt/rtseclist.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"

namespace {

constexpr int kSymbols = 1000;
constexpr int kVisibleRows = 40;
constexpr int kRounds = 40;
constexpr int kBlocks = 8;
constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC, in session

double processNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

std::string symbolOf(int i) {
  std::string s = "Q";
  for (int k = 0; k < 3; ++k, i /= 26) s += static_cast<char>('A' + i % 26);
  return s;
}

std::unique_ptr<zevbench::DataServer> g_server;

// Counts the symbols whose update ended in the current round.
struct Arrivals {
  std::vector<int> round = std::vector<int>(kSymbols, 0);
  int current = 0, count = 0;
  void next() {
    ++current;
    count = 0;
  }
  void arrived(int index) {
    if (index >= 0 && index < kSymbols && round[static_cast<size_t>(index)] != current) {
      round[static_cast<size_t>(index)] = current;
      ++count;
    }
  }
  bool done() const { return count >= kSymbols; }
};

// The baseline: ZevRT's dispatch of the same request into rows that store
// nothing.
class NullRow : public RTSec_Base {
 public:
  int ReqSecCallback(uint32_t, int32_t, int32_t, int32_t, void*) override { return 0; }
};
class NullList : public RTSecList {
 public:
  RTSec_Base* OnSecCreateNew() override { return new NullRow; }
  void OnSecChanged(int index) override {
    arrivals.arrived(index);
    RTSecList::OnSecChanged(index);
  }
  Arrivals arrivals;
};

// The quote page, counting its rows' updates the same way.
class CountingPage : public CWatchPage {
 public:
  void OnSecChanged(int index) override {
    arrivals.arrived(index);
    CWatchPage::OnSecChanged(index);
  }
  Arrivals arrivals;
};

// The message loop with the program's idle work: the quote list's passes.
// Returns when `done` holds and no pass has more to do.
template <class Done>
bool pumpRound(CWatchView* view, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      continue;
    }
    bool more = false;
    if (view) more = view->RefreshQueuedRows();
    if (more) continue;
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

// One server step, the round's updates waited for: the CPU time of the
// process from the step until every symbol's update was dispatched (and,
// with a view, painted). The step's sends are let arrive first, so that the
// loop works rather than waits.
double timedRound(Arrivals& arrivals, CWatchView* view) {
  arrivals.next();
  const double t0 = processNs();
  g_server->command("tick 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (!pumpRound(view, [&] { return arrivals.done(); })) return -1;
  return processNs() - t0;
}

struct QuoteWindow {
  QuoteWindow() {
    doc = new CWatchDoc;
    doc->m_bAutoDelete = FALSE;
    doc->m_fontFace = "Arial";
    doc->m_fontSize = 8;
    page = new CountingPage;
    page->m_name = "Bench";
    page->m_pageType = CWatchPage::kCustom;
    page->m_doc = doc;
    page->m_tabIndex = 1;
    page->UseSymbolColumns();
    doc->m_pages.AddTail(page);
    doc->SetCurrentPage(page);
    for (int i = 0; i < kSymbols; ++i) page->SetRowSymbol(i + 1, symbolOf(i).c_str(), 0, 0);
    host.CreateEx(0, AfxRegisterWndClass(0, nullptr, nullptr), "Quote List", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 600, nullptr,
                  nullptr);
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    view = new CWatchView;
    RECT client{};
    host.GetClientRect(&client);
    view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &host, 0xE900, &context);
    view->OnInitialUpdate();
    platform::pumpMessages();
    // Headings, 40 rows, the tab strip.
    const int rowPx = view->m_grid.RowHeight(1) / 15;
    view->MoveWindow(0, 0, 880, 20 + kVisibleRows * rowPx + 24);
    platform::pumpMessages();
  }
  ~QuoteWindow() {
    if (host.m_hWnd) host.DestroyWindow();
    platform::pumpMessages();
    delete doc;
  }
  int lastColumn() const {
    for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
      auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
      if (c->m_shown && c->m_id == 3) return c->m_position;
    }
    return 0;
  }
  CWatchDoc* doc = nullptr;
  CountingPage* page = nullptr;
  CWnd host;
  CWatchView* view = nullptr;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[at];
}

void QuoteListThroughTheGrid(benchmark::State& state) {
  if (!g_server || !RTServer::IsConnected()) {
    state.SkipWithError("no session with the data server");
    return;
  }
  // The baseline: the same symbols and fields into rows that store nothing.
  QuoteWindow window;
  CountingPage* page = window.page;
  page->BuildFieldList();
  NullList base;
  {
    std::string symbols;
    for (int i = 0; i < kSymbols; ++i) symbols += symbolOf(i) + '\0';
    symbols += '\0';
    base.SecRequest(symbols.data(), RTSEC_TYPE_NEW, page->GetFields(), 1);
    base.arrivals.next();
    if (!pumpRound(nullptr, [&] { return base.arrivals.done(); })) {
      state.SkipWithError("the baseline's first quotes did not come");
      return;
    }
  }
  page->OnServerConnect();
  page->arrivals.next();
  if (!pumpRound(window.view, [&] { return page->arrivals.done(); })) {
    state.SkipWithError("the quote list's first quotes did not come");
    return;
  }
  // Each side is timed in rounds of its own, with the other's request
  // closed, on the same steps of the same market.
  base.CloseEvent();
  page->CloseEvent();
  double baseNs = 0, modelNs = 0, alertNs = 0;
  int baseRounds = 0, modelRounds = 0, alertRounds = 0;
  for (auto _ : state) {
    // Blocks of rounds, the baseline's and the list's in turn, so that a
    // change of the machine's load falls on both alike.
    for (int block = 0; block < kBlocks; ++block) {
      base.SecRequest(0, -1);
      base.arrivals.next();
      pumpRound(nullptr, [&] { return base.arrivals.done(); });
      for (int r = 0; r < kRounds / kBlocks; ++r) {
        const double ns = timedRound(base.arrivals, nullptr);
        if (ns < 0) return state.SkipWithError("the baseline's updates stopped");
        baseNs += ns;
        ++baseRounds;
      }
      base.CloseEvent();
      page->SecRequest(0, -1);
      page->arrivals.next();
      pumpRound(window.view, [&] { return page->arrivals.done(); });
      for (int r = 0; r < kRounds / kBlocks; ++r) {
        const double ns = timedRound(page->arrivals, window.view);
        if (ns < 0) return state.SkipWithError("the quote list's updates stopped");
        modelNs += ns;
        ++modelRounds;
      }
      if (block + 1 < kBlocks) page->CloseEvent();
    }

    // The grid's writes of one round against the cells whose text changed,
    // over the rows a pass paints (the visible ones and two more).
    {
      const int columns = static_cast<int>(window.view->m_grid.GetLong(vcf132::kColumnCount));
      auto snapshot = [&] {
        std::vector<std::string> cells;
        for (int r = 1; r <= kVisibleRows + 2; ++r)
          for (int c = 1; c <= columns; ++c) cells.push_back(window.view->m_grid.CellText(r, c));
        return cells;
      };
      long writes = 0, changed = 0;
      for (int r = 0; r < 5; ++r) {
        const std::vector<std::string> before = snapshot();
        const long written = window.view->m_grid.GetLong(vcf132::kCellWrites);
        timedRound(page->arrivals, window.view);
        writes += window.view->m_grid.GetLong(vcf132::kCellWrites) - written;
        const std::vector<std::string> after = snapshot();
        for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
      }
      state.counters["writes"] = static_cast<double>(writes);
      state.counters["changed"] = static_cast<double>(changed);
    }

    // From the send to the cell: the visible rows' prices scripted to move
    // every step.
    {
      const int lastColumn = window.lastColumn();
      for (int i = 0; i < kVisibleRows; ++i) {
        std::string path = "price " + symbolOf(i);
        for (int k = 0; k < 40; ++k) path += k % 2 ? " 101.25" : " 100.50";
        g_server->command(path);
      }
      std::vector<double> latencies;
      for (int r = 0; r < 20; ++r) {
        std::vector<std::string> before;
        for (int i = 1; i <= kVisibleRows; ++i) before.push_back(window.view->m_grid.CellText(i, lastColumn));
        std::vector<bool> seen(kVisibleRows, false);
        int pending = kVisibleRows;
        page->arrivals.next();
        const auto t0 = std::chrono::steady_clock::now();
        g_server->command("tick 1");
        pumpRound(window.view, [&] {
          const double ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
          for (int i = 0; i < kVisibleRows; ++i) {
            if (seen[static_cast<size_t>(i)]) continue;
            if (window.view->m_grid.CellText(i + 1, lastColumn) != before[static_cast<size_t>(i)]) {
              seen[static_cast<size_t>(i)] = true;
              latencies.push_back(ms);
              --pending;
            }
          }
          return pending == 0 && page->arrivals.done();
        });
      }
      state.counters["latency median ms"] = percentile(latencies, 0.5);
      state.counters["latency p99 ms"] = percentile(latencies, 0.99);
      state.counters["latency samples"] = static_cast<double>(latencies.size());
      g_server->command("price " + symbolOf(0) + " off");
    }

    // Every row holding an alert action: rows out of sight are painted too.
    auto* action = new CExeAlertConfig(kAlertProgram, "Bench", 16, 0);
    action->m_program = "/bin/true";
    const int id = g_alertManager.AddAlertConfig(action);
    for (int i = 0; i < page->RowCount(); ++i) {
      CWatchObj* row = page->GetRow(i);
      row->m_alertsEnabled = 1;
      row->m_highAlertOn = 1;
      row->m_highAlertPrice = 1e9;  // never crossed
      row->AddAlertAction(static_cast<uint32_t>(id));
    }
    for (int r = 0; r < kRounds; ++r) {
      const double ns = timedRound(page->arrivals, window.view);
      if (ns < 0) return state.SkipWithError("the updates with alerts stopped");
      alertNs += ns;
      ++alertRounds;
    }
    for (int i = 0; i < page->RowCount(); ++i) page->GetRow(i)->RemoveAlertAction(static_cast<uint32_t>(id));
    page->CloseEvent();
  }
  const double updatesPerRound = kSymbols;
  state.counters["ns/update base"] = baseNs / (baseRounds * updatesPerRound);
  state.counters["ns/update"] = modelNs / (modelRounds * updatesPerRound);
  state.counters["ns/update with alerts"] = alertNs / (alertRounds * updatesPerRound);
  state.counters["ratio"] = (modelNs / modelRounds) / (baseNs / baseRounds);
  state.counters["ratio with alerts"] = (alertNs / alertRounds) / (baseNs / baseRounds);
}
BENCHMARK(QuoteListThroughTheGrid)->Iterations(1)->Unit(benchmark::kMillisecond);

// A folder of the program's own: the client library and the control module
// beside a program directory, a network server on loopback, a logon.
bool startSession(const std::string& root) {
  std::string bin = platform::dirs::executablePath();
  bin = bin.substr(0, bin.rfind('/'));
  const std::string program = root + "/program";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(root + "/windows");
  for (const char* lib : {"libClient.so", "libVCF132.so"})
    std::filesystem::create_symlink(bin + "/" + lib, program + "/" + lib);
  setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
  setenv("ZEV_WINDOWS_DIR", (root + "/windows").c_str(), 1);
  setenv("ZEV_REGISTRY_FILE", (root + "/windows/registry.ini").c_str(), 1);
  setenv("ZEV_RUNTIME_DIR", (root + "/run").c_str(), 1);
  setenv("ZEV_SECRET_KEY_FILE", (root + "/windows/secret.key").c_str(), 1);
  winsock::WSADATA data;
  winsock::WSAStartup(0x0101, &data);
  const uint16_t port = static_cast<uint16_t>(30000 + (getpid() * 7 + 3) % 20000);
  WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
  const std::string ini = "[Server Addresses]\r\nBench = 127.0.0.2\r\n\r\n[Login Order]\r\nBench = 0\r\n";
  FILE* f = std::fopen((program + "/zevservers.ini").c_str(), "wb");
  if (!f) return false;
  std::fwrite(ini.data(), 1, ini.size(), f);
  std::fclose(f);
  g_server = std::make_unique<zevbench::DataServer>(
      bin + "/zevdataserver", std::vector<std::string>{"--market", "--network", "--port", std::to_string(port),
                                                       "--address", "127.0.0.2", "--time", std::to_string(kServerTime)});
  if (!g_server->ready) return false;
  // Room for the page: ten custom pages, 5,000 quoting symbols.
  g_server->command("rights 3=10 5=5000");
  if (!g_server->waitLine("OK")) return false;

  // The spreadsheet control registers itself from the program directory.
  AfxEnableControlContainer();
  HMODULE grid = LoadLibrary((program + "/" + vcf132::kModuleFile).c_str());
  if (!grid) return false;
  auto registerServer = procAddress<HRESULT (*)()>(grid, "DllRegisterServer");
  if (!registerServer || registerServer() != S_OK) return false;
  FreeLibrary(grid);
  app::BuildSymbolColumnDefaults(app::columnLists().custom);
  g_appDataServiceRights.Reset();
  RTServer::InitCache(true, (root + "/cache").c_str(), 5, 0);
  if (!LoadRTServer(1, 0)) return false;
  platform::ScopedModalResponder logon([](const platform::ModalRequest& q) -> INT_PTR {
    if (q.kind != platform::ModalKind::Dialog) return IDOK;
    auto* d = static_cast<DialogModel*>(q.object);
    d->type(1004, "alice");
    d->type(1005, "secret1");
    d->press(1);
    d->runUntilEnded(5000);
    return d->endCode();
  });
  if (RTServer::Connect("alice", "secret1", 0x01000000, 0, 1) != 0) return false;
  // What the server says from now on is not read: drained, so that it
  // never waits on a full pipe.
  std::thread([fd = g_server->out] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  }).detach();
  return pumpRound(nullptr, [] { return RTServer::IsConnected(); });
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  char dir[] = "/tmp/bench_quotelist_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string root = dir;
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!startSession(root)) std::fprintf(stderr, "no session with the data server\n");
  // A message box would wait for a user: told, and answered.
  platform::ScopedModalResponder boxes([](const platform::ModalRequest& q) -> INT_PTR {
    std::fprintf(stderr, "message: %s\n", q.text.c_str());
    return q.kind == platform::ModalKind::MessageBox ? IDOK : IDCANCEL;
  });
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RTServer::CloseServer();
  g_server.reset();
  winsock::WSACleanup();
  std::filesystem::remove_all(root);
  return 0;
}
