/*
 * A small HTTP/1.x server over plain TCP or TLS, with a detached thread per connection, so the
 * handler must bear concurrent calls. start binds and launches acceptLoop, which gives accepted
 * sockets to serve; serve parses requests one after another from the connection's buffer and
 * passes them to answer, which calls the handler and writes the response. A handler can also ask
 * for delayed, shortened, mislabelled or stalled answers. mu_ guards open_, active_ and
 * acceptRunning_, which stop uses in place of joining threads.
 */
#include "dataserver/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace httpserver {

namespace {

// -1 lets urlDecode tell a character that is no hex digit from the digit zero.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Changes ASCII letters only, whatever the locale. Header names are stored this way, so look-ups
// need lower case.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string opensslError() {
  char buf[256];
  // Takes the oldest error off this thread's queue; zero means that none was queued.
  unsigned long e = ERR_get_error();
  if (!e) return "unknown OpenSSL error";
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

}  // namespace

std::string urlDecode(std::string_view text, bool queryForm, bool* ok) {
  std::string out;
  out.reserve(text.size());
  bool good = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text. %2F gives 2 * 16 + 15 = 47, a slash. A malformed
      // escape such as %4 or %zz keeps its percent sign, decoding resumes at the next character
      // and ok becomes false.
      int h = i + 2 < text.size() ? hexValue(text[i + 1]) : -1, l = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (h < 0 || l < 0) {
        good = false;
        out += c;
        continue;
      }
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else if (c == '+' && queryForm) {
      out += ' ';
    } else {
      out += c;
    }
  }
  if (ok) *ok = good;
  return out;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The first match wins: a=1&a=2 answers 1 for a. Names are decoded before the comparison, and a
// missing name answers the same empty string as one without a value.
std::string Request::param(const std::string& name) const {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string_view part(query.data() + at, end - at);
    size_t eq = part.find('=');
    std::string key = urlDecode(part.substr(0, eq), true);
    if (key == name) return eq == std::string_view::npos ? std::string() : urlDecode(part.substr(eq + 1), true);
    // After the last part this is one past size(), which ends the loop.
    at = end + 1;
  }
  return {};
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  // Written beside the target, because rename replaces a file in one step only within a file
  // system; readers then see the old or the new text, not a part. The process id keeps two
  // processes off the same temporary file.
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  bool good = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose runs even after a failed write, and its result counts because buffered bytes may be
  // written only then.
  good = std::fclose(f) == 0 && good;
  if (!good || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Makes a P-256 key and a certificate for the loopback address signed with that key, valid for
// seven days from now. The two strings are assigned only after signing has succeeded.
bool makeSelfSignedCertificate(std::string* certPem, std::string* keyPem, std::string* error) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool good = key && cert;
  if (good) {
    // X.509 versions count from zero: 2 means version 3, which extensions require.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    FILE* r = std::fopen("/dev/urandom", "rb");
    good = r && std::fread(serial, 1, sizeof serial, r) == sizeof serial;
    if (r) std::fclose(r);
    // With the top bit clear the serial fits in 16 bytes; otherwise DER would add a zero byte to
    // keep it positive.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    good = good && bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Starting an hour in the past lets a peer whose clock runs a little behind accept the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is its own issuer. Its public key must be set by now, since the hash for
    // subjectKeyIdentifier is taken from it.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const char* extensions[][2] = {{"basicConstraints", "critical,CA:TRUE"},
                                   {"keyUsage", "critical,digitalSignature,keyCertSign"},
                                   {"extendedKeyUsage", "serverAuth"},
                                   {"subjectAltName", "IP:127.0.0.1"},
                                   {"subjectKeyIdentifier", "hash"}};
    for (auto& e : extensions) {
      X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
      good = good && ext && X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // Signing comes last, because the signature covers the fields and extensions set above.
    good = good && X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (good) {
    BIO* c = BIO_new(BIO_s_mem());
    BIO* k = BIO_new(BIO_s_mem());
    good = PEM_write_bio_X509(c, cert) && PEM_write_bio_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(c, &data);
    // data points into memory the BIO owns, so the text is copied before BIO_free.
    certPem->assign(data, static_cast<size_t>(n));
    n = BIO_get_mem_data(k, &data);
    keyPem->assign(data, static_cast<size_t>(n));
    BIO_free(c);
    BIO_free(k);
  }
  if (!good && error) *error = "cannot make a certificate: " + opensslError();
  X509_free(cert);
  EVP_PKEY_free(key);
  return good;
}

// One accepted connection: plain or TLS.
struct Server::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::string buffer;  // read but not yet used

  // Some bytes into buffer; false at the end or on an error.
  bool fill() {
    char chunk[16384];
    long n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
    // Zero is the peer's orderly end and a negative value an error; callers treat both as the end
    // of the connection.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }
  bool send(const char* data, size_t size) {
    while (size > 0) {
      // A call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a send to a
      // departed peer into an error instead of a SIGPIPE.
      long n = ssl ? SSL_write(ssl, data, static_cast<int>(size)) : ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
};

namespace {
// A short answer that ends the connection.
void sendPlain(Server::Connection& c, int status, const std::string& text) {
  std::string m = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                  "\r\nConnection: close\r\n\r\n" + text;
  // The result does not matter, as callers leave the request loop either way.
  c.send(m.data(), m.size());
}
}  // namespace

Server::Server(Options options, Handler handler) : options_(std::move(options)), handler_(std::move(handler)) {}

Server::~Server() {
  // Connection threads use tls_, so they must have ended before the context is freed.
  stop();
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

bool Server::start(std::string* error) {
  if (options_.tls) {
    std::string keyPem;
    if (!makeSelfSignedCertificate(&certPem_, &keyPem, error)) return false;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* c = BIO_new_mem_buf(certPem_.data(), static_cast<int>(certPem_.size()));
    BIO* k = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    X509* cert = PEM_read_bio_X509(c, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(k, nullptr, nullptr, nullptr);
    bool good = ctx && cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(c);
    BIO_free(k);
    if (!good) {
      if (error) *error = "cannot set up TLS: " + opensslError();
      SSL_CTX_free(ctx);
      return false;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Stored before the file is written, so the destructor frees the context if that write fails.
    tls_ = ctx;
    if (!options_.certFile.empty() && !writeFileAtomically(options_.certFile, certPem_, error)) return false;
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(options_.port);
  if (::inet_pton(AF_INET, options_.address.c_str(), &a.sin_addr) != 1) {
    if (error) *error = options_.address + " is not an IPv4 address";
    return false;
  }
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0) {
    if (error) *error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " +
                        std::strerror(errno);
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  // Port 0 lets the system choose, so the port really bound is read back.
  socklen_t n = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
  port_ = ntohs(a.sin_port);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set before the thread exists, so a stop right after start still waits for acceptLoop.
    acceptRunning_ = true;
  }
  std::thread([this] { acceptLoop(); }).detach();
  return true;
}

void Server::stop() {
  if (listener_ < 0) return;
  // Set first, so the threads woken below see it. Shutting down the listener wakes accept4,
  // shutting down the sockets wakes blocked reads, and notify_all cuts short the delays in answer.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  std::unique_lock<std::mutex> lock(mu_);
  for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  cv_.notify_all();
  // The threads are detached, so this wait keeps them from outliving the server. The listener is
  // closed only afterwards, or acceptLoop could call accept4 on a reused descriptor number.
  cv_.wait(lock, [this] { return active_ == 0 && !acceptRunning_; });
  ::close(listener_);
  listener_ = -1;
}

void Server::acceptLoop() {
  while (!stopping_) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A signal or a connection dropped before it was accepted is no reason to stop. Other
      // errors, such as the one after stop's shutdown, end the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Checked again under mu_: stop sets the flag before it walks open_ under the same lock, so a
    // new socket is either refused here or found there.
    if (stopping_) {
      ::close(fd);
      break;
    }
    open_.insert(fd);
    // Counted before the thread starts, so stop cannot see zero while one is about to run.
    ++active_;
    std::thread([this, fd] { serve(fd); }).detach();
  }
  std::lock_guard<std::mutex> lock(mu_);
  acceptRunning_ = false;
  cv_.notify_all();
}

void Server::serve(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Connection c;
  c.fd = fd;
  bool good = true;
  if (tls_) {
    c.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    SSL_set_fd(c.ssl, fd);
    // The handshake runs on this thread and not in acceptLoop, so a slow peer does not hold up new
    // connections.
    good = SSL_accept(c.ssl) == 1;
  }
  while (good && !stopping_) {
    size_t headEnd;
    // A read may bring part of a head or several requests, so the search is repeated over the
    // whole buffer until the blank line appears or maxHead is exceeded.
    while ((headEnd = c.buffer.find("\r\n\r\n")) == std::string::npos && c.buffer.size() <= options_.maxHead)
      if (!c.fill()) {
        good = false;
        break;
      }
    if (!good) break;
    Request r;
    if (headEnd == std::string::npos) {
      sendPlain(c, 431, "request head too large\n");
      break;
    }
    std::string head = c.buffer.substr(0, headEnd);
    // What follows the blank line stays in buffer, as the start of the body or of the next
    // request.
    c.buffer.erase(0, headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    // First and last space: GET /a HTTP/1.1 has them at 3 and 6, so the target is the 2 characters
    // from 4. With a single space both are equal and the request is refused.
    size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
    bool parsed = s1 != std::string::npos && s2 != s1;
    if (parsed) {
      r.method = requestLine.substr(0, s1);
      r.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
      parsed = requestLine.compare(s2 + 1, 5, "HTTP/") == 0 && !r.target.empty() && r.target[0] == '/';
    }
    // at stands on the line break before a header, hence the + 2. Without headers lineEnd is npos
    // and the loop does not run.
    for (size_t at = lineEnd; parsed && at != std::string::npos && at < head.size();) {
      size_t next = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      size_t colon = line.find(':');
      if (colon == std::string::npos) {
        parsed = false;
        break;
      }
      // A repeated header keeps its last value.
      r.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
      at = next;
    }
    size_t bodySize = 0;
    if (parsed && r.headers.count("content-length")) {
      char* end = nullptr;
      const std::string& v = r.headers["content-length"];
      unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      // Anything left over after the number, as in 12x, makes the request bad. The limit is
      // checked before the rest of the body is read.
      parsed = !v.empty() && *end == 0;
      if (parsed && n > options_.maxBody) {
        sendPlain(c, 413, "request body too large\n");
        break;
      }
      bodySize = static_cast<size_t>(n);
    }
    // Bodies are measured by Content-Length alone, so a request with a transfer coding is refused.
    if (!parsed || r.headers.count("transfer-encoding")) {
      sendPlain(c, 400, "bad request\n");
      break;
    }
    while (c.buffer.size() < bodySize)
      if (!c.fill()) {
        good = false;
        break;
      }
    if (!good) break;
    r.body = c.buffer.substr(0, bodySize);
    c.buffer.erase(0, bodySize);
    // Split before decoding, so an escaped question mark (%3F) stays in the path. query stays
    // encoded because param must split it at & and = first.
    size_t q = r.target.find('?');
    bool pathOk = true;
    r.path = urlDecode(r.target.substr(0, q), false, &pathOk);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    std::string connection = lower(r.headers.count("connection") ? r.headers["connection"] : "");
    // HTTP/1.1 connections stay open unless the client says close; HTTP/1.0 ones end after one
    // answer.
    bool keepAlive = connection != "close" && requestLine.compare(s2 + 1, 8, "HTTP/1.0") != 0;
    // %00 decodes to a NUL, where a C string made from the path would end early.
    if (!pathOk || r.path.find('\0') != std::string::npos) {
      sendPlain(c, 400, "bad request\n");
      break;
    }
    good = answer(c, r, keepAlive) && keepAlive;
  }
  if (c.ssl) {
    // OpenSSL forbids this call after a fatal error, so a failed handshake or read skips it.
    if (good) SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
  }
  std::lock_guard<std::mutex> lock(mu_);
  // Erased and closed under one lock, so stop cannot shut down a descriptor number already given
  // to another connection.
  open_.erase(fd);
  ::close(fd);
  --active_;
  cv_.notify_all();
}

// Sends the handler's answer; false when the connection is to end.
bool Server::answer(Connection& c, const Request& request, bool keepAlive) {
  Response r;
  if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
    r.status = 405;
    r.body = "method not allowed\n";
  } else {
    r = handler_(request);
  }
  if (r.delayMs > 0) {
    std::unique_lock<std::mutex> lock(mu_);
    // The wait releases mu_ while it sleeps, so other connections go on, and stop ends it early.
    cv_.wait_for(lock, std::chrono::milliseconds(r.delayMs), [this] { return stopping_.load(); });
    if (stopping_) return false;
  }
  const bool broken = r.cutAfter >= 0 || r.stall ||
                      (r.declaredLength >= 0 && r.declaredLength != static_cast<long long>(r.body.size()));
  // After such an answer the peer could not rely on finding the start of another response, so the
  // connection is not reused.
  if (broken) keepAlive = false;
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonPhrase(r.status) + "\r\n";
  head += "Content-Type: " + r.contentType + "\r\n";
  head += "Content-Length: " +
          std::to_string(r.declaredLength >= 0 ? r.declaredLength : static_cast<long long>(r.body.size())) + "\r\n";
  for (auto& h : r.headers) head += h.first + ": " + h.second + "\r\n";
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  // HEAD gets the headers of the full answer, Content-Length included, but no body.
  size_t bodyBytes = request.method == "HEAD" ? 0 : r.body.size();
  // A body of 100 bytes with cutAfter 40 still announces 100, sends 40 and then ends the
  // connection.
  if (r.cutAfter >= 0 && static_cast<size_t>(r.cutAfter) < bodyBytes) bodyBytes = static_cast<size_t>(r.cutAfter);
  head.append(r.body, 0, bodyBytes);
  if (!c.send(head.data(), head.size())) return false;
  if (r.stall) holdSilent(c);
  return keepAlive;
}

// Holds a connection open without a byte until the peer leaves or the
// server stops.
void Server::holdSilent(Connection& c) {
  while (!stopping_) {
    pollfd p{c.fd, POLLIN, 0};
    // The timeout brings the loop back to stopping_ at least every 100 ms.
    int n = ::poll(&p, 1, 100);
    if (n < 0 && errno != EINTR) return;
    if (n > 0) {
      char b[512];
      // Peeking leaves the bytes for fill, which under TLS must read them through OpenSSL. Zero
      // means that the peer has closed.
      if (::recv(c.fd, b, sizeof b, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
      if (!c.fill()) return;  // bytes of another request: ignored
      c.buffer.clear();
    }
  }
}

}  // namespace httpserver
