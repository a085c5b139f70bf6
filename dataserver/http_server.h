#pragma once
// A small HTTP/1.1 server for loopback peers: the stand-in data server's
// web interface and the test web server zevhttpd stand on it. One thread per
// connection, persistent connections, request heads and bodies capped, and
// https with a throwaway self-signed certificate for 127.0.0.1 made at start
// (its PEM is written where the options say, so that clients can trust it).
//
// A handler answers each request with a Response, which may also script a
// fault: a delay before the answer, a wrong Content-Length, a body cut short,
// or a stall that holds the connection silent until the peer or the server
// gives up.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/url.h"

namespace httpserver {

struct Request {
  std::string method, target;  // target as sent: path and query
  std::string path;            // URL-decoded, without the query
  std::string query;           // as sent, without '?'
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // A query parameter, URL-decoded ("" when absent).
  std::string param(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string contentType = "text/plain";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Scripted faults (see the header comment).
  int delayMs = 0;              // before the status line
  long long declaredLength = -1;  // Content-Length sent; -1: the body's size
  long long cutAfter = -1;      // body bytes sent before the connection ends; -1: all
  bool stall = false;           // after the bytes sent, hold the connection silent
};

using Handler = std::function<Response(const Request&)>;

struct Options {
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  bool tls = false;
  std::string certFile;  // https: where the certificate (PEM) is written
  size_t maxHead = 16 * 1024;
  size_t maxBody = 1024 * 1024;
};

class Server {
 public:
  Server(Options options, Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens (and makes the certificate for https); false with a reason.
  bool start(std::string* error);
  // Ends the listener and every connection, stalled ones too, and waits
  // for their threads.
  void stop();
  uint16_t port() const { return port_; }
  const std::string& certificatePem() const { return certPem_; }

  struct Connection;

 private:
  void acceptLoop();
  void serve(int fd);
  bool answer(Connection& c, const Request& request, bool keepAlive);
  void holdSilent(Connection& c);

  Options options_;
  Handler handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  void* tls_ = nullptr;  // SSL_CTX*
  std::string certPem_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<int> open_;
  int active_ = 0;
  bool acceptRunning_ = false;
};

// Percent-decoding ('+' is a blank in a query); false in *ok when malformed.
std::string urlDecode(std::string_view text, bool queryForm, bool* ok = nullptr);
// Percent-encoding of everything but unreserved characters.
inline std::string urlEncode(std::string_view text) { return platform::url::encode(text); }
// The reason phrase of a status code.
const char* reasonPhrase(int status);

// A self-signed certificate (P-256 key, CN and subjectAltName IP
// 127.0.0.1, marked as its own authority) and its key, both PEM.
bool makeSelfSignedCertificate(std::string* certPem, std::string* keyPem, std::string* error);

// Writes text to path through a temporary file that then replaces it.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace httpserver
