#pragma once
// Tests of the client library through its exported entry points: the
// library is loaded as "Client.DLL" from a program directory of the test's
// own, and the data servers it talks to are real processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Client/ClientAPI.h"
#include "Client/DialogModel.h"
#include "Net/net_loop.h"
#include "platform/base/dirs.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/profile.h"
#include "support/test_env.h"

extern char** environ;

namespace clienttest {

// A stand-in data server process, talked to through its standard input and
// output.
class DataServer {
 public:
  DataServer(const std::vector<std::string>& args) {
    std::string exe = binDir() + "/zevdataserver";
    std::vector<std::string> all = {exe, "--control", "--tick-ms", "0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    EXPECT_EQ(posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    reader_ = std::thread([this] { readLines(); });
  }
  ~DataServer() { stop(); }
  DataServer(const DataServer&) = delete;
  DataServer& operator=(const DataServer&) = delete;

  static std::string binDir() { return platform::dirs::executablePath().substr(0, platform::dirs::executablePath().rfind('/')); }

  // Waits (running the client's messages) for a line that begins with the
  // text; returns it, or "" after the limit.
  std::string waitFor(const std::string& prefix, int limitMs = 5000) {
    std::string found;
    nettest::pumpUntil([&] {
      std::lock_guard<std::mutex> lock(mu_);
      for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].compare(0, prefix.size(), prefix) == 0) {
          found = lines_[i];
          lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(i) + 1);
          return true;
        }
      }
      return false;
    }, limitMs);
    return found;
  }
  // Every line seen so far that contains the text.
  bool saw(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& l : all_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // The same, waiting (running the client's messages) for the line: the
  // server's log arrives on its own pipe, so a reply can come before the
  // line that tells of its request.
  bool eventuallySaw(const std::string& text, int limitMs = 5000) {
    nettest::pumpUntil([&] { return saw(text); }, limitMs);
    return saw(text);
  }
  std::string transcript() {
    std::lock_guard<std::mutex> lock(mu_);
    std::string t;
    for (auto& l : all_) t += l + "\n";
    return t;
  }
  // A command without waiting for its answer (so that the client's
  // messages run where the caller lets them run).
  bool send(const std::string& line) {
    std::string l = line + "\n";
    return write(toServer_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
  }
  // A command; waits for its answer.
  bool command(const std::string& line) {
    std::string l = line + "\n";
    if (write(toServer_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return false;
    std::string word = line.substr(0, line.find(' '));
    return waitFor("OK " + word) != "";
  }
  // Ends the server: SIGTERM lets it close down, SIGKILL takes it away as
  // a crash would (the process is reaped before this returns).
  void stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    if (toServer_ >= 0) close(toServer_);
    toServer_ = -1;
    kill(pid_, signal);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    close(fromServer_);
  }

 private:
  void readLines() {
    std::string buf;
    char c[4096];
    for (;;) {
      ssize_t n = read(fromServer_, c, sizeof c);
      if (n <= 0) return;
      buf.append(c, static_cast<size_t>(n));
      size_t nl;
      while ((nl = buf.find('\n')) != std::string::npos) {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(buf.substr(0, nl));
        all_.push_back(buf.substr(0, nl));
        buf.erase(0, nl + 1);
      }
    }
  }
  pid_t pid_ = -1;
  int toServer_ = -1, fromServer_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::deque<std::string> lines_;
  std::vector<std::string> all_;
};

// The entry points, bound by name as the run time binds them.
struct ClientLib {
  HMODULE module = nullptr;
  decltype(&clientOpenServer) open = nullptr;
  decltype(&clientCloseServer) close = nullptr;
  decltype(&clientGetPropertyLong) propertyLong = nullptr;
  decltype(&clientGetPropertyString) propertyString = nullptr;
  decltype(&clientSetPropertyLong) setPropertyLong = nullptr;
  decltype(&clientGetExchangeLong) exchangeLong = nullptr;
  decltype(&clientGetExchangeString) exchangeString = nullptr;
  decltype(&clientReqSecurities) reqSecurities = nullptr;
  decltype(&clientReqSecurityList) reqSecurityList = nullptr;
  decltype(&clientReqRankedList) reqRankedList = nullptr;
  decltype(&clientModifySecurity) modifySecurity = nullptr;
  decltype(&clientCloseEvent) closeEvent = nullptr;
  decltype(&clientChangeEvent) changeEvent = nullptr;
  decltype(&clientReqEodRecords) reqEod = nullptr;
  decltype(&clientReqTickBars) reqTicks = nullptr;
  decltype(&clientReqNewsHeadlines) reqHeadlines = nullptr;
  decltype(&clientReqNewsStory) reqStory = nullptr;
  decltype(&clientGetNewsSource) newsSource = nullptr;
  decltype(&clientReqSessionInfo) reqSession = nullptr;
  decltype(&DisplayPreferencesDialog) preferences = nullptr;
  decltype(&clientSetUserIDPassword) setUserIdPassword = nullptr;
  decltype(&clientOpenDialogs) openDialogs = nullptr;

  bool load() {
    module = LoadLibrary("Client.DLL");
    if (!module) return false;
#define BIND(field, name) field = procAddress<decltype(field)>(module, name)
    BIND(open, "clientOpenServer");
    BIND(close, "clientCloseServer");
    BIND(propertyLong, "clientGetPropertyLong");
    BIND(propertyString, "clientGetPropertyString");
    BIND(setPropertyLong, "clientSetPropertyLong");
    BIND(exchangeLong, "clientGetExchangeLong");
    BIND(exchangeString, "clientGetExchangeString");
    BIND(reqSecurities, "clientReqSecurities");
    BIND(reqSecurityList, "clientReqSecurityList");
    BIND(reqRankedList, "clientReqRankedList");
    BIND(modifySecurity, "clientModifySecurity");
    BIND(closeEvent, "clientCloseEvent");
    BIND(changeEvent, "clientChangeEvent");
    BIND(reqEod, "clientReqEodRecords");
    BIND(reqTicks, "clientReqTickBars");
    BIND(reqHeadlines, "clientReqNewsHeadlines");
    BIND(reqStory, "clientReqNewsStory");
    BIND(newsSource, "clientGetNewsSource");
    BIND(reqSession, "clientReqSessionInfo");
    BIND(preferences, "DisplayPreferencesDialog");
    BIND(setUserIdPassword, "clientSetUserIDPassword");
    BIND(openDialogs, "clientOpenDialogs");
#undef BIND
    return open && close && propertyLong && propertyString && exchangeLong && exchangeString && reqSecurities &&
           reqSecurityList && reqRankedList && modifySecurity && closeEvent && changeEvent && reqEod && reqTicks &&
           reqHeadlines && reqStory && newsSource && reqSession && preferences;
  }
  void unload() {
    if (module) FreeLibrary(module);
    module = nullptr;
  }
};

// What the library told the run time.
struct NetworkEvent {
  int kind;
  intptr_t value;             // kind 1: the code; else the first word at the data
  std::vector<uint8_t> data;  // a copy of what the data pointed at (kind 6: 8 bytes, else 4)
};
inline std::vector<NetworkEvent>& networkEvents() {
  static std::vector<NetworkEvent> v;
  return v;
}
inline void networkCallback(int kind, void* data) {
  NetworkEvent e{kind, 0, {}};
  if (kind == 1) {
    e.value = reinterpret_cast<intptr_t>(data);
  } else if (data) {
    // Only what the kind carries: logon accepted (6) gives the version and
    // the silent flag, the others at least one word.
    auto* p = static_cast<uint8_t*>(data);
    e.data.assign(p, p + (kind == 6 ? 8 : 4));
    int32_t v;
    std::memcpy(&v, p, 4);
    e.value = v;
  }
  networkEvents().push_back(e);
}
inline std::vector<int> kinds() {
  std::vector<int> k;
  for (auto& e : networkEvents()) k.push_back(e.kind);
  return k;
}

// A fixture with the suite's folders in a temporary folder, the library
// loaded from a program directory there, and helpers for servers.
class ClientTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    program = tmp.file("program");
    std::filesystem::create_directories(program);
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    std::filesystem::create_symlink(DataServer::binDir() + "/zevdataserver", program + "/VERUZUVERO");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    networkEvents().clear();
    winsock::WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    ASSERT_TRUE(lib.load()) << platform::win32::lastLoadError();
  }
  void TearDown() override {
    if (lib.close) lib.close();
    lib.unload();
    winsock::WSACleanup();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    zevtest::IsolatedTest::TearDown();
  }
  // Client settings (ZevClient.ini in the Windows directory).
  void setting(const char* key, const std::string& value) {
    WritePrivateProfileString("ClientProperties", key, value.c_str(), "ZevClient.ini");
  }
  // The server list beside the host program.
  void servers(const std::vector<std::pair<std::string, std::string>>& list) {
    std::string text = "[Server Addresses]\r\n";
    for (auto& s : list) text += s.first + " = " + s.second + "\r\n";
    text += "\r\n[Login Order]\r\n";
    for (size_t i = 0; i < list.size(); ++i) text += list[i].first + " = " + std::to_string(i) + "\r\n";
    tmp.write("program/zevservers.ini", text);
  }
  // A network server on 127.0.0.<last> at a free port (the same port for
  // every server of a test, as the client knows only one).
  std::unique_ptr<DataServer> networkServer(int last, std::vector<std::string> extra = {}) {
    if (!port) {
      // Free on every address: the servers of a test share the one port.
      port = nettest::serverPort();
      setting("NetworkPort", std::to_string(port));
    }
    std::vector<std::string> args = {"--network", "--port", std::to_string(port), "--address",
                                     "127.0.0." + std::to_string(last), "--time", "1700049600"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto s = std::make_unique<DataServer>(args);
    EXPECT_NE(s->waitFor("READY"), "") << s->transcript();
    return s;
  }
 public:
  bool waitKinds(const std::vector<int>& want, int limitMs = 5000) {
    return nettest::pumpUntil([&] { return kinds() == want; }, limitMs);
  }
  // Starts a network server on 127.0.0.<last> and logs on to it through the
  // logon dialog; the server's LOGON line is taken.
  std::unique_ptr<DataServer> loggedOn(int last = 2, std::vector<std::string> extra = {}) {
    auto server = networkServer(last, extra);
    servers({{"Primary", "127.0.0." + std::to_string(last)}});
    platform::ScopedModalResponder r([](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind != platform::ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogModel*>(q.object);
      d->type(1004, "alice");
      d->type(1005, "secret1");
      d->press(1);
      d->runUntilEnded(5000);
      return d->endCode();
    });
    EXPECT_EQ(lib.open("openuser", "openpass", networkCallback, 0x10000, 1, 0, 0, 1), 1);
    EXPECT_NE(server->waitFor("LOGON"), "");
    networkEvents().clear();
    return server;
  }

  std::string program;
  ClientLib lib;
  uint16_t port = 0;
};

// A modal responder that logs on through the logon dialog: types the user
// id and password, presses OK and runs until the dialog ends.
struct LogonAnswer {
  std::string user = "alice", password = "secret1";
  int presses = 1;
  std::vector<std::string> statuses;
  int endCode = 0;
};

}  // namespace clienttest
