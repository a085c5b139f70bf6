// 1,000 headlines arriving from the stand-in data server into a news window
// of 50 news items, the current one the latest headlines: the client's
// dispatch, the connection manager's conversation, the news-alert look-up
// over the 50 items and the insert into the headlines list. The baseline,
// measured in the same run, is the client's own dispatch of the same
// headline messages into a conversation without a window. Both are the
// process's CPU time while the messages are handled; "ratio" is the
// window's over the baseline's, and the bound is 2.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Client/DialogModel.h"
#include "bench/support/data_server.h"
#include "platform/ole/olectl.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/winsock.h"
#include "realtime/newsdoc.h"
#include "rt/rtnews.h"
#include "rt/rtserver.h"

namespace {

constexpr int kHeadlines = 1000;
constexpr int kTopics = 50;

double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Runs the loop until done holds; the CPU time spent, or -1 after 30 s.
double pumpUntil(const std::function<bool()>& done);

zevbench::DataServer* g_server = nullptr;

double pumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  double spent = 0;
  while (!done()) {
    const double t0 = cpuNow();
    const bool handled = platform::pumpMessages() > 0;
    spent += cpuNow() - t0;
    if (std::chrono::steady_clock::now() > end) return -1;
    if (g_server) g_server->drain();
    if (!handled) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return spent;
}

// The history first: until a count of headlines stops growing and the
// windows have drawn it, so that the burst pays for no window's first paint.
bool settled(const std::function<int()>& count) {
  int last = -1;
  if (pumpUntil([&] {
        const int now = count();
        const bool still = now == last && now > 0;
        last = now;
        return still;
      }) < 0)
    return false;
  for (int i = 0; i < 1000; ++i)
    if (platform::pumpMessages() == 0) return true;
  return true;
}

struct Session {
  std::string folder;
  std::unique_ptr<zevbench::DataServer> server;
  uint32_t nextArticle = 500000;
  bool ok = false;

  Session() {
    char tmpl[] = "/tmp/zevbench_news.XXXXXX";
    folder = mkdtemp(tmpl);
    std::string bin = platform::dirs::executablePath();
    bin = bin.substr(0, bin.rfind('/'));
    const std::string program = folder + "/program";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(folder + "/windows");
    for (const char* lib : {"libClient.so", "libZEV News Control.so"})
      std::filesystem::create_symlink(bin + "/" + lib, program + "/" + lib);
    std::filesystem::create_symlink(bin + "/zevdataserver", program + "/VERUZUVERO");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_WINDOWS_DIR", (folder + "/windows").c_str(), 1);
    setenv("ZEV_REGISTRY_FILE", (folder + "/windows/registry.ini").c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", (folder + "/windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    RTServer::InitCache(false, (folder + "/cache").c_str(), 5, 0);
    const auto port = static_cast<uint16_t>(30000 + (getpid() * 7 + 3) % 20000);
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    const std::string ini = "[Server Addresses]\r\nBench = 127.0.0.2\r\n\r\n[Login Order]\r\nBench = 0\r\n";
    FILE* f = std::fopen((program + "/zevservers.ini").c_str(), "wb");
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
    server = std::make_unique<zevbench::DataServer>(std::vector<std::string>{
        "--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", "1700049600"});
    g_server = server.get();
    server->command("rights 11=1000 13=1000");
    AfxEnableControlContainer();
    HMODULE m = LoadLibrary("ZEV News Control.OCX");
    if (!m || procAddress<HRESULT (*)()>(m, "DllRegisterServer")() != S_OK) return;
    FreeLibrary(m);
    platform::ScopedModalResponder logon([](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind != platform::ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogModel*>(q.object);
      d->type(1004, "bench");
      d->type(1005, "bench");
      d->press(1);
      d->runUntilEnded(10000);
      return d->endCode();
    });
    if (!LoadRTServer(1, 0)) return;
    ok = RTServer::Connect("bench", "bench", 0x01000000, 0, 1) == 0 && RTServer::IsConnected();
  }
  ~Session() {
    RTServer::CloseServer();
    g_server = nullptr;
    server.reset();
    winsock::WSACleanup();
    std::filesystem::remove_all(folder);
  }
  // The burst, each headline to every streaming search of "*"; the last
  // article id. A conversation keeps its newest 1,000.
  uint32_t burst() {
    for (int i = 0; i < kHeadlines; ++i) {
      server->command("headline " + std::to_string(nextArticle++) + " 1 Market wire item " + std::to_string(i));
      server->drain();
    }
    return nextArticle - 1;
  }
};

Session& session() {
  static Session* s = new Session;
  return *s;
}

// The latest headlines without a window: the baseline's conversation.
double plainConversation(Session& s) {
  RTNewsItem item("*", 1, 0, 1, 2 * kHeadlines, 1, 0);
  if (!item.StartNewsCollection(0, SERVICE_KEYWORD_NEWS)) return -1;
  if (!settled([&] { return item.GetHeadlineCount(); })) return -1;
  const uint32_t lastOfBurst = s.burst();
  const double spent = pumpUntil([&] { return item.GetNewsHeadline(lastOfBurst) != nullptr; });
  item.StopNewsCollection();
  return spent;
}

// A news window's controls hosted as the news frame hosts them.
struct Window {
  CNewsControlHost host;
  CNewsItems items;
  CNewsHeadlinesCtrl headlines;
  CNewsBody body;
  CConnectionManager manager;
  CRealTimeNewsDoc doc;
  bool ok = false;
  Window() {
    if (!host.CreateEx(0, AfxRegisterWndClass(0), "News", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 740, 420, nullptr,
                       nullptr))
      return;
    ok = items.Create(&host, RECT{0, 0, 175, 150}) && headlines.Create(&host, RECT{175, 0, 725, 150}) &&
         body.Create(&host, RECT{0, 150, 725, 400}) && manager.Create(&host);
    doc.SetViews(&items, &headlines, &body, &manager);
    host.m_pNewsDoc = &doc;
    ok = ok && manager.ConnectToServer();
  }
  ~Window() {
    doc.PrepareForClose();
    doc.SetViews(nullptr, nullptr, nullptr, nullptr);
    host.m_pNewsDoc = nullptr;
    manager.DestroyWindow();
    body.DestroyWindow();
    headlines.DestroyWindow();
    items.DestroyWindow();
    host.DestroyWindow();
  }
  int listed() {
    int n = 0;
    while (headlines.GetItemData(n)) ++n;
    return n;
  }
};

double newsWindow(Session& s) {
  Window w;
  if (!w.ok) return -1;
  // 49 items whose searches the burst does not meet, then the latest
  // headlines, made current.
  for (int i = 1; i < kTopics; ++i) {
    const std::string word = "zq" + std::to_string(i);
    w.items.AddNewsItem(word.c_str(), word.c_str(), 10, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, FALSE);
  }
  if (w.items.AddNewsItem("*", "*", 2 * kHeadlines, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, TRUE) < 0)
    return -1;
  if (!settled([&] { return w.listed(); })) return -1;
  RTNewsItem* current = w.doc.GetCurrentConversation();
  if (!current) return -1;
  const uint32_t lastOfBurst = s.burst();
  return pumpUntil(
      [&] { return current->GetNewsHeadline(lastOfBurst) != nullptr && w.listed() == current->GetHeadlineCount(); });
}

void BM_ArrivalsInANewsWindowAgainstAPlainConversation(benchmark::State& state) {
  Session& s = session();
  if (!s.ok) return state.SkipWithError("no session with the data server");
  double windowNs = 0, baseNs = 0;
  for (auto _ : state) {
    const double base = plainConversation(s);
    const double window = newsWindow(s);
    if (base <= 0) return state.SkipWithError("the headlines did not all reach the plain conversation");
    if (window <= 0) return state.SkipWithError("the headlines did not all reach the window");
    baseNs += base;
    windowNs += window;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms/window"] = windowNs / 1e6 / n;
  state.counters["ms/base"] = baseNs / 1e6 / n;
  const double ratio = windowNs / baseNs;
  state.counters["ratio"] = ratio;
  // The figures stay in the table either way.
  state.SetLabel(ratio > 2.0 ? "over the bound of 2" : "within the bound of 2");
}
BENCHMARK(BM_ArrivalsInANewsWindowAgainstAPlainConversation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete &session();
  return 0;
}
