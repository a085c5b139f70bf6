// The stand-in local data server: a program that speaks the data-server
// protocol from the server's side over loopback TCP, from a simulated market
// and recorded files. Run as "VERUZUVERO" (how the client starts it) or
// by its own name; see --help.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "Net/NetCompress.h"
#include "Net/NetUtils.h"
#include "dataserver/server.h"
#include "dataserver/web.h"
#include "platform/win32/message.h"
#include "platform/win32/presence.h"
#include "platform/win32/profile.h"

namespace {

// Carries one control line to the main loop. The lParam is a heap-allocated std::string whose
// ownership travels with the message, so the loop must delete it.
constexpr UINT kCommandMessage = WM_APP + 1;
// PostQuitMessage acts on the queue of the thread that calls it, so other threads post this
// message and let the window procedure make the call on the main thread.
constexpr UINT kQuitMessage = WM_APP + 2;
constexpr const char* kServerIni = "ZevServer.INI";

const char* kUsage =
    "usage: zevdataserver [options]\n"
    "  --network            serve as a network data server (port 11001), not the local one\n"
    "  --market             also show the market data server's window\n"
    "  --market-only        only show the market data server's window (serve nothing)\n"
    "  --port N             TCP port (local default: [Local ZevServer] Port of ZevServer.INI, else 11002)\n"
    "  --address A          IPv4 address to listen on (default 127.0.0.1)\n"
    "  --seed N             seed of the simulated market (default 1)\n"
    "  --time SECONDS       simulated start time, seconds since 1970 (default now)\n"
    "  --tick-ms N          real milliseconds between market steps (default 1000, 0: only on 'tick')\n"
    "  --step-seconds N     simulated seconds per step (default 1)\n"
    "  --data DIR           recorded files: SYMBOL.eod.csv and SYMBOL.ticks.csv\n"
    "  --latest-version N   the program version announced at logon (default: the client's own update level)\n"
    "  --eod-oldest-first   send end-of-day history oldest first (default newest first)\n"
    "  --script FILE        commands to run at start\n"
    "  --control            read commands from standard input; end at its end\n"
    "  --log-level N        network log level (0 off, 5 everything); --log-file PATH\n"
    "  --http PORT          also serve the web interface on PORT (0: any free port; READY names it)\n"
    "  --https              serve the web interface over TLS with a self-signed certificate\n"
    "  --cert FILE          where the https certificate is written (default zevdataserver-http.pem)\n"
    "commands: logon accept|refuse [text]|refuse-user ID|update|redirect IP|silent|drop, drop, silent, talk,\n"
    "  broadcast ID PRIVATE REPLY TEXT, logoff HEXFLAGS [IP], keepalive INTERVAL LIMIT, eod FLAG,\n"
    "  rights KIND=LIMIT[/UNITS]..., tick [N], time SECONDS, price SYMBOL P1 [P2 ...]|off, burst SYMBOL N,\n"
    "  headline ARTICLE SOURCE TEXT, compress auto|on|off [THRESHOLD],\n"
    "  end FIRST COUNT STATUS, raw HEXBYTES..., sessions, quit\n";

// Set once in main before the signal and input threads start. They only read it, as the target of
// their PostMessage calls.
HWND g_window = nullptr;

// Accepts a whole base-10 integer only: "12x", an empty string and a value that overflows are all
// refused. *out is written only on success.
bool number(const char* text, long long* out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno || !end || *end || end == text) return false;
  *out = v;
  return true;
}

}  // namespace

// Reads the options, runs the script, starts the servers, announces the windows and then runs the
// message loop until something asks to quit. Returns 64 for a bad option, 66 for an unreadable
// script and 2 when a server cannot start.
int main(int argc, char** argv) {
  // Line buffering gets the READY line out at once even when stdout is a pipe, where full
  // buffering would hold it back.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  dataserver::Options o;
  bool market = false, marketOnly = false, control = false, portGiven = false;
  std::string script, address, certFile = "zevdataserver-http.pem";
  // -1 means no web interface, because 0 is a valid request for any free port.
  long long httpPort = -1;
  bool https = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so the loop does not read the
    // number as an option. A missing or malformed number ends the program with 64.
    auto value = [&](long long* v) {
      if (i + 1 >= argc || !number(argv[i + 1], v)) {
        std::fprintf(stderr, "zevdataserver: %s needs a number\n%s", a.c_str(), kUsage);
        std::exit(64);
      }
      ++i;
    };
    auto text = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zevdataserver: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(64);
      }
      return argv[++i];
    };
    long long v = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--network") {
      o.local = false;
    } else if (a == "--market") {
      market = true;
    } else if (a == "--market-only") {
      // Sets both flags, so later code that must tell the two modes apart tests marketOnly as
      // well.
      market = marketOnly = true;
    } else if (a == "--control") {
      control = true;
    } else if (a == "--port") {
      value(&v);
      if (v <= 0 || v > 65535) {
        std::fprintf(stderr, "zevdataserver: port %lld is not 1..65535\n", v);
        return 64;
      }
      o.port = static_cast<uint16_t>(v);
      portGiven = true;
    } else if (a == "--address") {
      address = text();
    } else if (a == "--seed") {
      value(&v);
      // A negative seed wraps to a large unsigned one: -1 becomes 2^64 - 1, which is as usable as
      // any other.
      o.seed = static_cast<uint64_t>(v);
    } else if (a == "--time") {
      value(&v);
      o.startTime = v;
    } else if (a == "--tick-ms") {
      value(&v);
      // Negative intervals become 0, which means that time moves only on the 'tick' command.
      o.tickMs = static_cast<int>(v < 0 ? 0 : v);
    } else if (a == "--step-seconds") {
      value(&v);
      o.stepSeconds = static_cast<int>(v < 1 ? 1 : v);
    } else if (a == "--log-level") {
      value(&v);
      NetSetLoggingLevel(static_cast<int>(v));
    } else if (a == "--log-file") {
      NetSetLogFile(text());
    } else if (a == "--latest-version") {
      value(&v);
      if (v < 0 || v > 0x7FFFFFFF) {
        std::fprintf(stderr, "zevdataserver: version %lld is not 0..2147483647\n", v);
        return 64;
      }
      o.latestVersion = v;
    } else if (a == "--eod-oldest-first") {
      o.eodOldestFirst = true;
    } else if (a == "--http") {
      value(&httpPort);
      if (httpPort < 0 || httpPort > 65535) {
        std::fprintf(stderr, "zevdataserver: port %lld is not 0..65535\n", httpPort);
        return 64;
      }
    } else if (a == "--https") {
      https = true;
    } else if (a == "--cert") {
      certFile = text();
    } else if (a == "--data") {
      o.dataDir = text();
    } else if (a == "--script") {
      script = text();
    } else {
      std::fprintf(stderr, "zevdataserver: unknown option %s\n%s", a.c_str(), kUsage);
      return 64;
    }
  }
  // Decided after the whole command line is read, so --network may stand before or after the other
  // options. The INI file is consulted only for the local server.
  if (!portGiven)
    o.port = o.local ? static_cast<uint16_t>(GetPrivateProfileInt("Local ZevServer", "Port", 11002, kServerIni)) : 11001;
  if (!address.empty()) {
    o.address = NetParseAddress(address.c_str());
    if (o.address == winsock::INADDR_NONE) {
      std::fprintf(stderr, "zevdataserver: %s is not an IPv4 address\n", address.c_str());
      return 64;
    }
  }

  // Quit on SIGINT and SIGTERM through the message loop.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before the threads below are created: they inherit this mask, which leaves both
  // signals pending for the sigwait thread instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a connection the peer has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  g_window = platform::createMessageWindow([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kQuitMessage) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProc(h, m, w, l);
  });
  // One deflate and one inflate context for every message: a server sends many.
  SetReusableZContexts(true);
  dataserver::Server server(o);
  server.out = [](const std::string& line) { std::printf("%s\n", line.c_str()); };

  // The script runs before the server listens, so its settings are in place before the first
  // client connects. A command that returns false ends the program here with success.
  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      std::fprintf(stderr, "zevdataserver: cannot read the script %s\n", script.c_str());
      return 66;
    }
    std::string line;
    while (std::getline(in, line))
      if (!server.command(line)) return 0;
  }

  std::string error;
  // In this mode server.start is not called and g_window itself carries the market server's
  // presence. The web interface below can still be started.
  if (marketOnly) {
    platform::presence::announce(g_window, "ZEVSERVERMAINWNDCLASS", "Radido Divi Zadiro");
    std::printf("READY market\n");
  } else if (!server.start(&error)) {
    std::fprintf(stderr, "zevdataserver: %s\n", error.c_str());
    // Leaves the failure in the INI section that the local port is read from. A network server
    // does not touch it.
    if (o.local) WritePrivateProfileString("Local ZevServer", "Error Code", "1", kServerIni);
    return 2;
  }
  // The web interface, on its own market of the same seed and records.
  std::unique_ptr<dataserver::WebInterface> web;
  // Declared after web so that it is destroyed first on an early return: its handler holds a
  // reference to web.
  std::unique_ptr<httpserver::Server> http;
  if (httpPort >= 0) {
    web = std::make_unique<dataserver::WebInterface>(o.seed, o.startTime);
    if (!o.dataDir.empty()) {
      std::vector<std::string> errors;
      web->market().loadRecorded(o.dataDir, &errors);
    }
    httpserver::Options ho;
    ho.port = static_cast<uint16_t>(httpPort);
    ho.tls = https;
    ho.certFile = certFile;
    http = std::make_unique<httpserver::Server>(ho, [&web](const httpserver::Request& r) { return web->answer(r); });
    if (!http->start(&error)) {
      std::fprintf(stderr, "zevdataserver: %s\n", error.c_str());
      return 2;
    }
  }
  // The windows by which the client finds the servers.
  if (o.local && !marketOnly)
    platform::presence::announce(g_window, "ZEVLOCALSERVERCLASS", "Local ZevServer - port " + std::to_string(o.port));
  // The market server gets a window of its own here, since g_window may already be announced as
  // the local server.
  HWND marketWindow = nullptr;
  if (market && !marketOnly) {
    marketWindow = platform::createMessageWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    platform::presence::announce(marketWindow, "ZEVSERVERMAINWNDCLASS", "Radido Divi Zadiro");
  }
  // Ready once it listens and can be found.
  if (http)
    std::printf("READY%s%s %s=%u%s%s\n", marketOnly ? "" : " port=", marketOnly ? "" : std::to_string(o.port).c_str(),
                https ? "https" : "http", http->port(), https ? " cert=" : "", https ? certFile.c_str() : "");
  else if (!marketOnly)
    std::printf("READY port=%u\n", o.port);

  // Waits for one signal and turns it into a message, so the shutdown runs as ordinary code on the
  // main thread and not inside a signal handler.
  std::thread([signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    PostMessage(g_window, kQuitMessage, 0, 0);
  }).detach();
  if (control) {
    // Reads lines on its own thread because getline blocks, but leaves running them to the main
    // loop, so commands do not overlap. At the end of input the quit message queues behind the
    // lines already posted, which are therefore still run.
    std::thread([] {
      std::string line;
      while (std::getline(std::cin, line)) PostMessage(g_window, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string(line)));
      PostMessage(g_window, kQuitMessage, 0, 0);
    }).detach();
  }

  MSG m;
  // GetMessage gives 0 for the quit message and -1 on an error; both end the loop.
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == g_window && m.message == kCommandMessage) {
      // Takes back the string allocated by the input thread and frees it on each way out of this
      // block.
      std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(m.lParam));
      // A false result leaves the loop by the same shutdown path as a signal.
      if (!server.command(*line)) break;
      continue;
    }
    DispatchMessage(&m);
  }
  if (http) http->stop();
  server.stop();
  platform::presence::withdrawAll();
  // _Exit neither flushes stdio nor runs destructors, so the servers are stopped, the windows
  // withdrawn and the output flushed explicitly before it.
  std::fflush(stdout);
  std::_Exit(0);  // the reader threads may still block on their input
}
