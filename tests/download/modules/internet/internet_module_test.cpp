// zevinet.dsm loaded as the host loads it, its callbacks recorded: prices
// from the data server's web interface (http and https), and the faults of
// zevhttpd: a missing symbol, a cut body, an untrusted certificate, a stall
// that Stop ends.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "download/modules/internet/internet_block.h"
#include "download/services/dsm.h"
#include "download/session/records.h"
#include "support/httpd/httpd_process.h"
#include "support/test_env.h"

namespace {

// What the module's callbacks delivered. Tests assign a fresh Host between runs; the object stays
// in place, so g_host remains valid.
struct Host {
  std::vector<std::string> lines, statuses, fundamentals;
  int finished = 0, connects = 0, listAsked = 0;
};
// The callbacks are plain function pointers with no context argument, so they find their Host
// here. Set only while a test runs.
Host* g_host = nullptr;

// Counts the call and answers 1, as the count is above 0 after the increment.
int16_t onConnect(int32_t, int16_t, int32_t) { return static_cast<int16_t>(++g_host->connects > 0); }
int16_t onStatus(const char* text, int16_t) {
  // Copied into a string, so the record does not depend on how long the module keeps its text.
  g_host->statuses.push_back(text);
  return 1;
}
int16_t onFinished() {
  // Ends the tick loop in run, and the tests demand exactly one call per download, even when
  // transfers fail.
  ++g_host->finished;
  return 1;
}
int16_t onRequestList() {
  ++g_host->listAsked;
  return 1;
}
int16_t onLine(const char* text) {
  g_host->lines.push_back(text);
  return 1;
}
int16_t onFundamentalLine(const char* text) {
  g_host->fundamentals.push_back(text);
  return 1;
}

// The folder of the running program, where zevinet.dsm lies. The count from readlink sets the
// length because the buffer is not terminated; on failure the result is empty.
std::string programFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

// One request, zeroed before its fields are filled. The flags used in these tests are 0x01 for
// prices, 0x04 for fundamentals, 0x08 for headlines and 0x10 for stories, where the symbol field
// carries the story key.
DownloadRequest request(int16_t index, const std::string& symbol, int32_t flags = 0x01) {
  DownloadRequest r{};
  r.index = index;
  std::strncpy(r.symbol, symbol.c_str(), 31);
  r.typeLetter = 'S';
  r.six = 6;
  r.firstDay = 2460981;  // 2025-11-01
  // Day numbers count on by one, so this is 2025-11-05. The first of November is a Saturday, which
  // leaves three trading days, the 3rd to the 5th, and so three records per symbol.
  r.lastDay = 2460985;
  r.period = 'D';
  r.collectFlags = flags;
  return r;
}

class InternetModuleTest : public zevtest::IsolatedTest {
 protected:
  // A failing ASSERT here skips the test body but not TearDown, which is why that checks lib
  // before closing it.
  void SetUp() override {
    lib = dlopen((programFolder() + "/zevinet.dsm").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    g_host = &host;
  }
  void TearDown() override {
    // The module is unloaded first, and only then is the Host taken away from its callbacks.
    if (lib) dlclose(lib);
    g_host = nullptr;
  }
  template <typename F>
  F bind(const char* name) {
    // The cast checks nothing: F has to match the signature of the exported function.
    return reinterpret_cast<F>(dlsym(lib, name));
  }

  // One download as the host runs it; `during` runs between ticks and
  // answers true when it stopped the download.
  bool run(const std::string& base, const std::string& ca, std::vector<DownloadRequest> requests,
           const std::function<bool()>& during = nullptr) {
    int32_t major = 0, minor = 0;
    // When the module refuses the interface version, run answers false and ServiceExit is not
    // called, as nothing was entered.
    if (!bind<DsmServiceEntry>("ServiceEntry")(4, 0, &major, &minor)) return false;
    ServiceInfoRecord info{};
    bind<DsmServiceInfo>("ServiceInfo")("ZEV Internet", "Internet", &info);
    // Two fields of three bits each: 18, binary 010010, would give 2 for the lower and 2 for the
    // upper.
    EXPECT_EQ(info.modeBits & 7, 2);
    EXPECT_EQ((info.modeBits >> 3) & 7, 2);
    EXPECT_EQ(info.features, 0x09);
    // The module says how large its block is. It is zeroed, then set up by the module, and only
    // then are the test's address, CA file and folder written over it; in another order the set-up
    // could overwrite them.
    block.assign(static_cast<size_t>(info.runtimeSize), 0);
    bind<DsmServiceRuntimeSetup>("ServiceRuntimeSetup")(info.serviceId, block.data());
    auto* b = reinterpret_cast<InternetBlock*>(block.data());
    std::strncpy(b->baseUrl, base.c_str(), sizeof b->baseUrl - 1);
    std::strncpy(b->caFile, ca.c_str(), sizeof b->caFile - 1);
    // Headline and story files land in the test's own folder, where the news test reads them.
    std::strncpy(b->newsFolder, dir.path().c_str(), sizeof b->newsFolder - 1);
    DownloadParameters p{};
    p.onConnect = onConnect;
    p.onStatus = onStatus;
    p.onFinished = onFinished;
    p.onRequestList = onRequestList;
    p.onSecurityLine = onLine;
    p.onFundamentalLine = onFundamentalLine;
    // Points into the member block, which must not be resized while the download runs.
    p.runtimeBlock = block.data();
    p.runtimeSize = info.runtimeSize;
    // The last argument says what a call brings: 2 the logon, 3 the request list, 4 a tick and 5
    // the stop.
    auto receive = bind<DsmServiceReceive>("ServiceReceive");
    // A zero answer means that the download did not start. The exchange and EndDownload are then
    // left out, but ServiceExit still follows, since ServiceEntry had succeeded.
    bool ok = bind<DsmBeginDownload>("BeginDownload")(&p) != 0;
    if (ok) {
      // Two strings in one buffer, the user name, a zero byte and the password. A password
      // starting with a digit from 0 to 7 would be swallowed by the \0 escape.
      char logon[100] = "user\0secret";
      receive(1, logon, 0, 0, 2);
      EXPECT_EQ(host.listAsked, 1);
      // Pointers into requests, which run holds by value and does not change again, so they stay
      // valid until it returns.
      std::vector<DownloadRequest*> list;
      for (auto& r : requests) list.push_back(&r);
      receive(1, list.data(), static_cast<int32_t>(list.size()), 0, 3);
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // A download that never finishes leaves after 20 seconds with run still true; the tests
      // notice it by their check that finished is 1.
      while (!host.finished && std::chrono::steady_clock::now() < end) {
        if (during && during()) {
          // Only the stop call itself is timed, not the download before it.
          auto t0 = std::chrono::steady_clock::now();
          receive(1, nullptr, 0, 0, 5);
          stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          break;
        }
        receive(1, nullptr, 0, 0, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      bind<DsmEndDownload>("EndDownload")(1);
    }
    bind<DsmServiceExit>("ServiceExit")();
    return ok;
  }
  // The delivered price lines by request index.
  std::map<int, std::vector<std::string>> byIndex() const {
    std::map<int, std::vector<std::string>> out;
    // Splits at the first comma: "4,20251103,1,2" goes under 4 as "20251103,1,2". Lines of one
    // index keep the order in which they arrived.
    for (auto& l : host.lines) out[std::stoi(l.substr(0, l.find(',')))].push_back(l.substr(l.find(',') + 1));
    return out;
  }
  bool hasStatus(const std::string& part) const {
    for (auto& s : host.statuses)
      if (s.find(part) != std::string::npos) return true;
    return false;
  }

  zevtest::TempDir dir;
  void* lib = nullptr;
  Host host;
  std::vector<char> block;
  // Stays at -1 unless during stopped the download, which the stop test uses to tell that it
  // really did.
  double stopSeconds = -1;
};

TEST_F(InternetModuleTest, PricesFromTheDataServerOverHttpAndHttps) {
  const int port = 23000 + getpid() % 20000;
  // The certificate file named here is also handed to the module as its CA file, so the https
  // connection can be verified.
  zevtest::ServerProcess server(dir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "3", "--time", "1765000000", "--http", "0",
                                 "--https", "--cert", dir.file("ca.pem")});
  ASSERT_TRUE(server.ready()) << server.failure();
  ASSERT_TRUE(run("https://127.0.0.1:" + server.value("https"), dir.file("ca.pem"),
                  {request(4, "AAA"), request(7, "BBB"), request(9, "CCC")}));
  EXPECT_EQ(host.connects, 1);
  EXPECT_EQ(host.finished, 1);
  auto got = byIndex();
  ASSERT_EQ(got.size(), 3u);
  for (int i : {4, 7, 9}) {
    ASSERT_EQ(got[i].size(), 3u) << i;  // 2025-11-03 .. 05
    EXPECT_EQ(got[i][0].substr(0, 9), "20251103,");
  }
  // Different symbols must have different prices, or lines filed under the wrong index would go
  // unnoticed.
  EXPECT_NE(got[4], got[7]);
  EXPECT_TRUE(hasStatus("AAA: 3 price records"));
  // Over plain http the same prices arrive.
  const int port2 = port + 1;
  // The first server is still running, hence the next port. The same seed and time make it produce
  // the same prices.
  zevtest::ServerProcess plain(dir.path(), "zevdataserver",
                               {"--port", std::to_string(port2), "--seed", "3", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(plain.ready()) << plain.failure();
  const auto first = got;
  // Needed before each further run: with finished still at 1 the tick loop would not be entered,
  // and listAsked would reach 2.
  host = Host();
  ASSERT_TRUE(run("http://127.0.0.1:" + plain.value("http"), "", {request(4, "AAA"), request(7, "BBB"), request(9, "CCC")}));
  EXPECT_EQ(byIndex(), first);
}

TEST_F(InternetModuleTest, FaultsOfOneSymbolLeaveTheOthers) {
  std::filesystem::create_directories(dir.file("www/eod"));
  dir.write("www/eod/AAA", "20251103,1,2,0.5,1.5,100\r\n20251104,1,2,0.5,1.6,100\r\n");
  dir.write("www/eod/BRK B", "20251103,5,6,4,5.5,10\r\n");
  dir.write("www/eod/CUT", "20251103,1,2,0.5,1.5,100\r\n20251104,1,2,0.5,1.6,100\r\n");
  // Each line takes 26 bytes with its CR LF, so a cut at 40 leaves the first line whole and 14
  // bytes of the second, "20251104,1,2,0".
  zevtest::Httpd httpd(dir.path(), dir.file("www"), false, {"/eod/CUT cut=40"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  ASSERT_TRUE(run(httpd.base(), "", {request(0, "AAA"), request(1, "MISSING"), request(2, "BRK B"), request(3, "CUT")}));
  auto got = byIndex();
  EXPECT_EQ(got[0], (std::vector<std::string>{"20251103,1,2,0.5,1.5,100", "20251104,1,2,0.5,1.6,100"}));
  // Asked with count, because got[1] would create the entry it looks for.
  EXPECT_EQ(got.count(1), 0u);
  EXPECT_EQ(got[2], (std::vector<std::string>{"20251103,5,6,4,5.5,10"}));
  EXPECT_EQ(got[3], (std::vector<std::string>{"20251103,1,2,0.5,1.5,100"}));  // the cut line is dropped
  EXPECT_TRUE(hasStatus("MISSING: the server answered 404"));
  EXPECT_TRUE(hasStatus("CUT: the last line ended early and was dropped"));
  EXPECT_EQ(host.finished, 1);
  // The password went nowhere the host shows.
  for (auto& s : host.statuses) EXPECT_EQ(s.find("secret"), std::string::npos) << s;
}

TEST_F(InternetModuleTest, AnUntrustedCertificateFailsAndDeliversNothing) {
  std::filesystem::create_directories(dir.file("www/eod"));
  std::filesystem::create_directories(dir.file("other"));
  dir.write("www/eod/AAA", "20251103,1,2,0.5,1.5,100\r\n");
  zevtest::Httpd httpd(dir.path(), dir.file("www"), true);
  // A folder of its own, so that the second server's certificate does not mix with the first
  // one's.
  zevtest::TempDir otherDir;
  zevtest::Httpd other(otherDir.path(), dir.file("other"), true);
  ASSERT_TRUE(httpd.ready() && other.ready()) << httpd.failure() << other.failure();
  // The module is given the certificate of the other server, so the one it meets cannot be
  // verified. Both requests fail, and the end is still reported once.
  ASSERT_TRUE(run(httpd.base(), other.cert(), {request(0, "AAA"), request(1, "AAA")}));
  EXPECT_TRUE(host.lines.empty());
  EXPECT_TRUE(hasStatus("AAA: SSL peer certificate"));
  EXPECT_EQ(host.finished, 1);
  // Without the CA file the system's store does not know it either.
  host = Host();
  ASSERT_TRUE(run(httpd.base(), "", {request(0, "AAA")}));
  EXPECT_TRUE(host.lines.empty());
  // Its own certificate is trusted.
  host = Host();
  ASSERT_TRUE(run(httpd.base(), httpd.cert(), {request(0, "AAA")}));
  EXPECT_EQ(host.lines.size(), 1u);
}

// The requests are served in order: the first symbol arrives, the second sends 10 bytes and hangs,
// and the third must never be reached. The stop comes 300 milliseconds after the start.
TEST_F(InternetModuleTest, StopDuringAStallEndsPromptly) {
  std::filesystem::create_directories(dir.file("www/eod"));
  dir.write("www/eod/AAA", "20251103,1,2,0.5,1.5,100\r\n");
  zevtest::Httpd httpd(dir.path(), dir.file("www"), false, {"/eod/STALL body=20251103,1,2,0.5,1.5,100 cut=10 stall"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(run(httpd.base(), "", {request(0, "AAA"), request(1, "STALL"), request(2, "AAA")}, [&] {
    return std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(300);
  }));
  EXPECT_GE(stopSeconds, 0);
  // The stop may not wait for the stalled transfer. It also reports the end once, like a normal
  // finish.
  EXPECT_LT(stopSeconds, 2.0);
  EXPECT_EQ(host.finished, 1);
  EXPECT_TRUE(hasStatus("ZEV Internet: stopped"));
  EXPECT_EQ(byIndex()[0].size(), 1u);
  EXPECT_EQ(byIndex().count(2), 0u);
}

// The whole file, byte for byte, so CR LF and the 0x01 marks survive. A file that does not open
// gives an empty string.
std::string fileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Headlines of a symbol into DDCNEWS.HDR, then the stories of their keys
// into NEWSTORY.TMP, each behind its 0x01 mark, from a real data server.
TEST_F(InternetModuleTest, HeadlinesAndTheirStoriesFromTheDataServer) {
  const int port = 23000 + (getpid() + 7) % 20000;
  zevtest::ServerProcess server(dir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "3", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(server.ready()) << server.failure();
  const std::string base = "http://127.0.0.1:" + server.value("http");
  ASSERT_TRUE(run(base, "", {request(0, "IBM", 0x08)}));
  EXPECT_EQ(host.finished, 1);
  EXPECT_TRUE(host.lines.empty());
  const std::string headlines = fileText(dir.file("DDCNEWS.HDR"));
  ASSERT_FALSE(headlines.empty());
  // "key TAB text" CR LF, the key a story number.
  std::vector<std::string> keys;
  // Steps from line to line past each CR LF; a last line without its ending fails the test.
  for (size_t at = 0; at < headlines.size();) {
    const size_t end = headlines.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = headlines.substr(at, end - at);
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    ASSERT_GT(tab, 0u);
    EXPECT_EQ(line.substr(0, tab).find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_GT(line.size(), tab + 1) << line;
    keys.push_back(line.substr(0, tab));
    at = end + 2;
  }
  ASSERT_GE(keys.size(), 1u);

  // A story request (0x10) carries the key where a symbol goes; a key the
  // server does not know gives a status line and the others go on.
  host = Host();
  std::vector<DownloadRequest> stories{request(1, keys.front(), 0x10), request(2, "NOKEY", 0x10)};
  // One headline is enough for the test, so the second story is asked for only when there is a
  // second key.
  if (keys.size() > 1) stories.push_back(request(3, keys[1], 0x10));
  ASSERT_TRUE(run(base, "", stories));
  EXPECT_EQ(host.finished, 1);
  EXPECT_TRUE(host.lines.empty());
  EXPECT_TRUE(hasStatus("story NOKEY: the server answered 404"));
  const std::string got = fileText(dir.file("NEWSTORY.TMP"));
  std::vector<std::string> marked;
  // Takes the text between a mark and the end of its line, which is the story's key: a mark
  // followed by "123" and CR LF gives "123".
  for (size_t at = got.find('\x01'); at != std::string::npos; at = got.find('\x01', at + 1)) {
    const size_t eol = got.find("\r\n", at);
    ASSERT_NE(eol, std::string::npos);
    marked.push_back(got.substr(at + 1, eol - at - 1));
  }
  // The keys in the order of the requests; the unknown one leaves neither a mark nor a gap.
  std::vector<std::string> wanted{keys.front()};
  if (keys.size() > 1) wanted.push_back(keys[1]);
  EXPECT_EQ(marked, wanted);
  ASSERT_EQ(got.front(), '\x01');
  for (const std::string& k : wanted)
    EXPECT_NE(got.find("for article " + k + ". Prices and events in it are simulated."), std::string::npos) << k;
}

TEST_F(InternetModuleTest, OnlyHttpAndHttpsAddressesStart) {
  // BeginDownload refuses the address, so run answers false with the reason in a status line and
  // no connection reported.
  EXPECT_FALSE(run("ftp://127.0.0.1/", "", {request(0, "AAA")}));
  EXPECT_TRUE(hasStatus("is no http:// or https:// address"));
  EXPECT_EQ(host.connects, 0);
}

// A request of a native list (0x04 with 0x01) also brings the security's
// current fundamentals: one snapshot, its mark and keys once, a record per
// security. Prices alone (0x01) ask none.
TEST_F(InternetModuleTest, FundamentalsOfNativeListsArriveAsOneSnapshot) {
  const int port = 25000 + getpid() % 20000;
  zevtest::ServerProcess server(dir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "3", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(server.ready()) << server.failure();
  // Only the first and the third request carry 0x04, so BBB has prices but no record in the
  // snapshot.
  ASSERT_TRUE(run("http://127.0.0.1:" + server.value("http"), "",
                  {request(0, "AAA", 0x05), request(1, "BBB", 0x01), request(2, "CCC", 0x05)}));
  EXPECT_EQ(host.finished, 1);
  EXPECT_EQ(byIndex().size(), 3u) << "the prices came as well";
  // The mark, the line of keys and two records.
  ASSERT_EQ(host.fundamentals.size(), 4u);
  EXPECT_EQ(host.fundamentals[0], "_SNAPSHOT_");
  EXPECT_EQ(host.fundamentals[1], "SYMB\tDATE\tEPS\tDIV\tPE");
  // Thirteen characters are the symbol, a tab, the eight digits of the date and another tab. The
  // server's day is a Saturday, and the record bears the Friday before it.
  EXPECT_EQ(host.fundamentals[2].substr(0, 13), "AAA\t20251205\t");
  EXPECT_EQ(host.fundamentals[3].substr(0, 13), "CCC\t20251205\t");
  for (const std::string& l : host.fundamentals) EXPECT_EQ(l.find('\r'), std::string::npos) << l;

  // A symbol the server does not know: a status line, the others go on.
  host = Host();
  ASSERT_TRUE(run("http://127.0.0.1:" + server.value("http"), "", {request(0, "a b", 0x05), request(1, "AAA", 0x05)}));
  EXPECT_TRUE(hasStatus("fundamentals a b: the server answered 404"));
  // The mark, the keys and the one record of AAA; the failed symbol adds no line.
  ASSERT_EQ(host.fundamentals.size(), 3u);
  EXPECT_EQ(host.fundamentals[2].substr(0, 4), "AAA\t");
}

}  // namespace
