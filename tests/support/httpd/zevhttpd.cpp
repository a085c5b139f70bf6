// zevhttpd: the tests' web server on loopback. Serves the files of a folder
// (the query is not part of a file's name) over http or https, with
// scripted faults for chosen paths; see --help. Once it listens it writes
// its ready file ("port=N", and for https "cert=PATH" of the certificate it
// made, written beside the ready file) and prints the same as a READY line.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataserver/http_server.h"

namespace {

// Turns the command line into a server setup and a list of scripted faults, then answers requests
// from the files below the root folder. For each request the handler first builds the plain answer
// (file, 403 or 404) and then lays the first matching fault over it, so a fault changes only what
// it names. The main thread takes no part in serving: once the server has started it publishes the
// port and sleeps until SIGINT or SIGTERM, then stops the server. The order in main matters:
// signals are blocked before the server exists, and the port is announced only after the start has
// succeeded.
const char* kUsage =
    "usage: zevhttpd --root DIR [options]\n"
    "  --root DIR       the folder served (a path's folders map to its folders)\n"
    "  --port N         port on 127.0.0.1 (default 0: any free port)\n"
    "  --https          TLS with a throwaway self-signed certificate for 127.0.0.1\n"
    "  --ready FILE     written once listening: port=N [cert=FILE.pem]\n"
    "  --fault 'PATTERN SPEC...'  a scripted answer for paths matching PATTERN\n"
    "                   (exact, or a prefix ending in '*'); SPEC is one or more of\n"
    "                   status=N body=TEXT cut=BYTES length=N delay=MS stall\n";

struct Fault {
  std::string pattern;
  int status = 0;
  bool hasBody = false;
  std::string body;
  // -1 means not given, because the parser accepts 0 as a real value for both; the handler passes
  // them on unchanged.
  long long cut = -1, length = -1;
  int delay = 0;
  bool stall = false;
  bool matches(const std::string& path) const {
    if (!pattern.empty() && pattern.back() == '*') return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return path == pattern;
  }
};

// Words are split at white space, so a body given here cannot contain a space. When a key is
// repeated the last one counts. On failure the fault may be half filled, and main drops it and
// exits.
bool parseFault(const std::string& text, Fault* f, std::string* error) {
  std::istringstream in(text);
  if (!(in >> f->pattern) || f->pattern[0] != '/') {
    *error = "a fault begins with a path: " + text;
    return false;
  }
  std::string spec;
  while (in >> spec) {
    size_t eq = spec.find('=');
    // Only the first '=' separates, so "body=a=b" yields the value "a=b". A word without '=' is
    // all key, which is how "stall" is told from "stall=1".
    std::string key = spec.substr(0, eq), value = eq == std::string::npos ? "" : spec.substr(eq + 1);
    char* end = nullptr;
    long long n = std::strtoll(value.c_str(), &end, 10);
    // The whole value has to be a number: for "12x" the end pointer stops at 'x' and the word is
    // refused.
    bool number = !value.empty() && *end == 0 && n >= 0;
    if (key == "stall" && eq == std::string::npos) f->stall = true;
    else if (key == "body" && eq != std::string::npos) f->hasBody = true, f->body = value;
    else if (key == "status" && number && n >= 100 && n <= 599) f->status = static_cast<int>(n);
    else if (key == "cut" && number) f->cut = n;
    else if (key == "length" && number) f->length = n;
    else if (key == "delay" && number) f->delay = static_cast<int>(n);
    else {
      *error = "bad fault spec " + spec;
      return false;
    }
  }
  return true;
}

// The file type is checked before opening, so the name of a folder counts as not found. The output
// is untouched on failure, which leaves the handler free to fill in its own text.
bool readFile(const std::string& path, std::string* out) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// A request path stays in the root: no "..", no empty or hidden parts.
bool safePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  size_t at = 1;
  // The "<=" lets a trailing slash be seen as an empty last part: for "/a/" the second round
  // starts at 3, the path's length, and refuses it. "/" alone is refused the same way.
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part.empty() || part[0] == '.' || part.find('\\') != std::string::npos) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Output to a file would otherwise be held in a full buffer, and the READY line would not appear
  // while main sleeps in sigwait.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string root, ready;
  std::vector<Fault> faults;
  httpserver::Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own index, so the value is not read again as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zevhttpd: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(64);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--root") {
      root = value();
    } else if (a == "--ready") {
      ready = value();
    } else if (a == "--https") {
      o.tls = true;
    } else if (a == "--port") {
      std::string v = value();
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 0 || n > 65535) {
        std::fprintf(stderr, "zevhttpd: port %s is not 0..65535\n", v.c_str());
        return 64;
      }
      o.port = static_cast<uint16_t>(n);
    } else if (a == "--fault") {
      Fault f;
      std::string error;
      if (!parseFault(value(), &f, &error)) {
        std::fprintf(stderr, "zevhttpd: %s\n", error.c_str());
        return 64;
      }
      faults.push_back(f);
    } else {
      std::fprintf(stderr, "zevhttpd: unknown option %s\n%s", a.c_str(), kUsage);
      return 64;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "zevhttpd: --root is needed\n%s", kUsage);
    return 64;
  }
  if (o.tls) o.certFile = (ready.empty() ? std::string("zevhttpd") : ready) + ".pem";

  // A thread inherits the signal mask of its creator, so blocking comes before the server is made.
  // A thread with these signals unblocked could take one by its default action, which ends the
  // process instead of waking sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a client that has gone then gives an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  httpserver::Server server(o, [&](const httpserver::Request& r) {
    httpserver::Response answer;
    const Fault* fault = nullptr;
    // Faults are tried in command-line order, so an exact path has to be given before a prefix
    // that also covers it.
    for (const Fault& f : faults)
      if (f.matches(r.path)) {
        fault = &f;
        break;
      }
    if (!safePath(r.path)) {
      answer.status = 403;
      answer.body = "forbidden\n";
    } else if (!readFile(root + r.path, &answer.body)) {
      answer.status = 404;
      answer.body = "not found: " + r.path + "\n";
    }
    if (fault) {
      // A scripted body turns a 404 or 403 into 200; an explicit status is applied afterwards and
      // wins. A status alone keeps the body already built.
      if (fault->hasBody) {
        answer.status = 200;
        answer.body = fault->body + "\n";
      }
      if (fault->status) answer.status = fault->status;
      answer.cutAfter = fault->cut;
      answer.declaredLength = fault->length;
      answer.delayMs = fault->delay;
      answer.stall = fault->stall;
    }
    return answer;
  });
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "zevhttpd: %s\n", error.c_str());
    return 2;
  }
  // The port is asked of the running server, since with --port 0 it is not known earlier.
  std::string line = "port=" + std::to_string(server.port());
  if (o.tls) line += " cert=" + o.certFile;
  if (!ready.empty() && !httpserver::writeFileAtomically(ready, line + "\n", &error)) {
    std::fprintf(stderr, "zevhttpd: %s\n", error.c_str());
    return 2;
  }
  std::printf("READY %s\n", line.c_str());
  int sig = 0;
  sigwait(&signals, &sig);
  server.stop();
  return 0;
}
