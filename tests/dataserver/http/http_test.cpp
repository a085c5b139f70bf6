// The loopback web servers: the library's framing and faults in process,
// zevhttpd and zevdataserver --http as programs, over http and https.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataserver/http_server.h"
#include "support/httpd/httpd_process.h"
#include "support/test_env.h"

namespace {

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  double seconds = 0;
};

// libcurl may hand over one body in several pieces, so each is appended. Returning anything but
// size * n would make curl abort the transfer with a write error.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// A handle passed as reuse stays open afterwards, and its connection with it; otherwise the handle
// lives for this one request. Options stick to a reused handle, so a caFile given once also holds
// for later calls that pass none.
Fetched fetch(const std::string& url, const std::string& caFile = "", long timeoutMs = 5000, CURL* reuse = nullptr) {
  Fetched f;
  CURL* c = reuse ? reuse : curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  // f belongs to this call, so a reused handle has to be pointed at the new body each time.
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Keeps curl from using signals for its timeouts, which matters because one test calls fetch
  // from a second thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
  auto t0 = std::chrono::steady_clock::now();
  f.code = curl_easy_perform(c);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Read even when the transfer failed: a reply cut in its body still has its status, while a
  // request that got no reply leaves 0.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
  if (!reuse) curl_easy_cleanup(c);
  return f;
}

class HttpTest : public zevtest::IsolatedTest {};

TEST_F(HttpTest, LibraryAnswersAndKeepsTheConnection) {
  int requests = 0;
  httpserver::Server s({}, [&](const httpserver::Request& r) {
    ++requests;
    httpserver::Response a;
    // One body shows three things: the path is decoded, %26 becomes & only after the query has
    // been split at its own &, and an absent parameter reads as an empty string.
    a.body = r.path + "|" + r.param("sym") + "|" + r.param("missing");
    return a;
  });
  std::string error;
  ASSERT_TRUE(s.start(&error)) << error;
  const std::string base = "http://127.0.0.1:" + std::to_string(s.port());
  CURL* c = curl_easy_init();
  Fetched a = fetch(base + "/eod/A%20B?sym=X%26Y&n=1", "", 5000, c);
  Fetched b = fetch(base + "/second", "", 5000, c);
  // Starts at -1 so that a failed query cannot pass for the expected 0. Curl counts the new
  // connections of the last transfer only, here the one for /second.
  long connects = -1;
  curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
  curl_easy_cleanup(c);
  EXPECT_EQ(a.code, CURLE_OK);
  EXPECT_EQ(a.body, "/eod/A B|X&Y|");
  EXPECT_EQ(b.body, "/second||");
  EXPECT_EQ(connects, 0) << "the second request reuses the connection";
  EXPECT_EQ(requests, 2);
}

TEST_F(HttpTest, UrlCoding) {
  // A space becomes %20, not +, and the slash is escaped too, so the result fits in a single path
  // segment.
  EXPECT_EQ(httpserver::urlEncode("BRK.B ^X/&"), "BRK.B%20%5EX%2F%26");
  bool ok = true;
  // The second argument decides whether + means a space, as in a query, or stands for itself, as
  // in a path.
  EXPECT_EQ(httpserver::urlDecode("a%2Fb+c", true, &ok), "a/b c");
  EXPECT_TRUE(ok);
  EXPECT_EQ(httpserver::urlDecode("a+b", false, &ok), "a+b");
  // The escape has one hex digit where two are needed; ok reports it.
  httpserver::urlDecode("bad%4", false, &ok);
  EXPECT_FALSE(ok);
}

TEST_F(HttpTest, StopEndsAStalledConnectionPromptly) {
  httpserver::Server s({}, [](const httpserver::Request&) {
    httpserver::Response a;
    a.body = std::string(1000, 'x');
    // The client gets 10 of the 1000 bytes, then the connection is held open with nothing more
    // sent.
    a.cutAfter = 10;
    a.stall = true;
    return a;
  });
  std::string error;
  ASSERT_TRUE(s.start(&error)) << error;
  Fetched f;
  // The client would wait 20 s by itself, so a stop in under 2 s has to come from the server. f is
  // written on this thread and may be read only after join().
  std::thread client([&] { f = fetch("http://127.0.0.1:" + std::to_string(s.port()) + "/", "", 20000); });
  // Gives the client time to connect and receive its 10 bytes; a stop before that would leave the
  // body empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto t0 = std::chrono::steady_clock::now();
  s.stop();
  double stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  client.join();
  EXPECT_LT(stopSeconds, 2.0);
  EXPECT_NE(f.code, CURLE_OK);
  EXPECT_EQ(f.body, std::string(10, 'x'));
}

// zevhttpd: files, a path outside the root, and each scripted fault.
TEST_F(HttpTest, ZevhttpdServesFilesAndFaults) {
  zevtest::TempDir dir;
  std::filesystem::create_directories(dir.file("www/eod"));
  dir.write("www/eod/AAA", "20261201,1,2,0.5,1.5,100\r\n20261202,1,2,0.5,1.5,100\r\n");
  // This file exists one level above the served root, so the 403 below is a refusal and not a
  // missing file. The request spells the dots as %2E because curl resolves a plain /../ itself
  // before sending.
  dir.write("secret", "no");
  // Each rule is a path, with a trailing * matching any ending, and then its settings. cut=5 sends
  // the first five bytes of the body, and length=100 announces more than is sent; curl reports
  // both as a partial file.
  zevtest::Httpd httpd(dir.path(), dir.file("www"), false,
                       {"/eod/MISSING* status=404", "/eod/CUT body=0123456789abcdef cut=5",
                        "/eod/LONG body=short length=100", "/eod/SLOW body=late delay=300", "/eod/STALL stall cut=0"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  struct Case {
    std::string path;
    CURLcode code;
    long status;
    std::string body;
  } cases[] = {
      {"/eod/AAA?from=1&to=2", CURLE_OK, 200, "20261201,1,2,0.5,1.5,100\r\n20261202,1,2,0.5,1.5,100\r\n"},
      {"/eod/BBB", CURLE_OK, 404, "not found: /eod/BBB\n"},
      {"/eod/MISSING1", CURLE_OK, 404, "not found: /eod/MISSING1\n"},
      {"/%2E%2E/secret", CURLE_OK, 403, "forbidden\n"},
      {"/eod/CUT", CURLE_PARTIAL_FILE, 200, "01234"},
      {"/eod/LONG", CURLE_PARTIAL_FILE, 200, "short\n"},
      {"/eod/SLOW", CURLE_OK, 200, "late\n"},
  };
  for (const Case& c : cases) {
    Fetched f = fetch(httpd.base() + c.path);
    EXPECT_EQ(f.code, c.code) << c.path;
    EXPECT_EQ(f.status, c.status) << c.path;
    EXPECT_EQ(f.body, c.body) << c.path;
    if (c.path == "/eod/SLOW") {
      // The rule delays by 300 ms; the lower bound leaves some room for timing.
      EXPECT_GE(f.seconds, 0.25);
    }
  }
  // The stall rule holds back the whole body, so the client's own 400 ms limit has to end this
  // request.
  Fetched stalled = fetch(httpd.base() + "/eod/STALL", "", 400);
  EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
}

TEST_F(HttpTest, ZevhttpdOverHttpsIsTrustedOnlyThroughItsCertificate) {
  zevtest::TempDir dir;
  std::filesystem::create_directories(dir.file("www"));
  dir.write("www/hello", "hello\n");
  zevtest::Httpd httpd(dir.path(), dir.file("www"), true);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  ASSERT_FALSE(httpd.cert().empty());
  EXPECT_TRUE(std::filesystem::exists(httpd.cert()));
  // The server's certificate is handed to curl as its CA file, which is what makes the connection
  // verify.
  Fetched trusted = fetch(httpd.base() + "/hello", httpd.cert());
  EXPECT_EQ(trusted.code, CURLE_OK) << curl_easy_strerror(trusted.code);
  EXPECT_EQ(trusted.body, "hello\n");
  // Another server's certificate is no proof of this one.
  zevtest::TempDir other;
  // A separate directory gives the second server a certificate of its own.
  std::filesystem::create_directories(other.file("www"));
  zevtest::Httpd second(other.path(), other.file("www"), true);
  ASSERT_TRUE(second.ready()) << second.failure();
  Fetched untrusted = fetch(httpd.base() + "/hello", second.cert());
  EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(untrusted.code);
  // Verification fails during the handshake, before a request is sent, so no body can arrive.
  EXPECT_EQ(untrusted.body, "");
}

// The data server's web interface: the same seed gives the same prices over
// http and https; bad requests are told apart.
TEST_F(HttpTest, DataServerWebInterface) {
  zevtest::TempDir dir;
  // The process id spreads parallel runs over ports 21000 to 40999; id 45123 gives 26123, and the
  // TLS server takes the next one, 26124.
  const int port = 21000 + getpid() % 20000;
  // The simulated "now" is 2025-12-06.
  const std::vector<std::string> common = {"--port", std::to_string(port), "--seed", "7", "--time", "1765000000"};
  std::vector<std::string> plainArgs = common, tlsArgs = common;
  // Port 0 lets the server pick a free port, which is read back through value("http").
  plainArgs.insert(plainArgs.end(), {"--http", "0"});
  // Index 1 is the value after --port, so --port must stay first in common.
  tlsArgs[1] = std::to_string(port + 1);
  tlsArgs.insert(tlsArgs.end(), {"--http", "0", "--https", "--cert", dir.file("server.pem")});
  zevtest::ServerProcess plain(dir.path(), "zevdataserver", plainArgs);
  ASSERT_TRUE(plain.ready()) << plain.failure();
  zevtest::ServerProcess tls(dir.path(), "zevdataserver", tlsArgs);
  ASSERT_TRUE(tls.ready()) << tls.failure();
  EXPECT_EQ(plain.port("port"), port);
  ASSERT_GT(plain.port("http"), 0);
  EXPECT_EQ(tls.value("cert"), dir.file("server.pem"));
  // from and to are day numbers, and the last day is included: the 5th is in the answer.
  const std::string query = "/eod/AAA?from=2460981&to=2460985&period=D";
  Fetched a = fetch("http://127.0.0.1:" + plain.value("http") + query);
  Fetched b = fetch("https://127.0.0.1:" + tls.value("https") + query, dir.file("server.pem"));
  ASSERT_EQ(a.code, CURLE_OK);
  ASSERT_EQ(b.code, CURLE_OK) << curl_easy_strerror(b.code);
  EXPECT_EQ(a.status, 200);
  // Two separate processes agree because seed and simulated time are equal; only the transport
  // differs.
  EXPECT_EQ(a.body, b.body);
  // 2025-11-01 (Saturday) to 2025-11-05: the three weekdays, oldest first.
  std::istringstream lines(a.body);
  std::vector<std::string> dates;
  for (std::string line; std::getline(lines, line);) {
    // getline removes the \n and leaves the \r, so this checks for CRLF line ends. Five commas
    // then mean six fields, the first an eight-digit date.
    ASSERT_EQ(line.back(), '\r');
    ASSERT_EQ(std::count(line.begin(), line.end(), ','), 5) << line;
    dates.push_back(line.substr(0, 8));
  }
  EXPECT_EQ(dates, (std::vector<std::string>{"20251103", "20251104", "20251105"}));
  // A reversed range, a bound that is no number and the period W give 400; a symbol with a space
  // and an unknown path give 404.
  struct Case {
    std::string path;
    long status;
  } cases[] = {{"/eod/AAA?from=2460985&to=2460981", 400}, {"/eod/AAA?from=x&to=2460981", 400},
               {"/eod/AAA?from=2460981&to=2460985&period=W", 400}, {"/eod/a%20b?from=2460981&to=2460985", 404},
               {"/nothing", 404}, {"/news?max=3", 200}};
  for (const Case& c : cases)
    EXPECT_EQ(fetch("http://127.0.0.1:" + plain.value("http") + c.path).status, c.status) << c.path;
}

// The current fundamentals of a symbol: a header of keys and one record of
// the last trading day before the simulated "now" (a Saturday), the earnings
// and ratio the quote of that day shows.
TEST_F(HttpTest, DataServerFundamentals) {
  zevtest::TempDir dir;
  const int port = 22000 + getpid() % 20000;
  zevtest::ServerProcess server(dir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "7", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(server.ready()) << server.failure();
  const std::string base = "http://127.0.0.1:" + server.value("http");
  Fetched a = fetch(base + "/fund/AAA"), again = fetch(base + "/fund/AAA"), b = fetch(base + "/fund/BBB");
  ASSERT_EQ(a.code, CURLE_OK);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, again.body);
  const size_t eol = a.body.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  EXPECT_EQ(a.body.substr(0, eol), "SYMB\tDATE\tEPS\tDIV\tPE");
  std::vector<std::string> fields;
  // Skips the two bytes of the header's line end. The record is then split at tabs alone, so its
  // last field keeps the closing \r\n, and a second record would raise the count from five to
  // nine.
  std::istringstream record(a.body.substr(eol + 2));
  for (std::string f; std::getline(record, f, '\t');) fields.push_back(f);
  ASSERT_EQ(fields.size(), 5u) << a.body;
  EXPECT_EQ(fields[0], "AAA");
  EXPECT_EQ(fields[1], "20251205");
  // Without two characters, size() - 2 in the next check would wrap round.
  ASSERT_GE(fields[4].size(), 2u);
  EXPECT_EQ(fields[4].substr(fields[4].size() - 2), "\r\n");
  // stod stops at the \r, so the last field needs no trimming.
  const double eps = std::stod(fields[2]), dividend = std::stod(fields[3]), pe = std::stod(fields[4]);
  EXPECT_GE(pe, 10.0);
  EXPECT_LT(pe, 30.0);
  EXPECT_GT(eps, 0.0);
  EXPECT_GE(dividend, 0.0);
  EXPECT_LT(dividend, 3.0);
  EXPECT_NE(a.body.substr(eol), b.body.substr(eol)) << "each symbol has its own";
  // A symbol with a space and an empty symbol are both answered as not found.
  EXPECT_EQ(fetch(base + "/fund/a%20b").status, 404);
  EXPECT_EQ(fetch(base + "/fund/").status, 404);
}

}  // namespace
