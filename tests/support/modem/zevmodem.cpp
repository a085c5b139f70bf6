// zevmodem: a scripted Hayes modem on a pseudo-terminal, for the line
// tests and for trying a terminal program by hand. See usage() below.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays a modem with a single thread around one poll loop, which joins the pseudo-terminal's
// master side, the control clients and an optional TCP peer. Bytes from the line are collected
// into commands and answered from the script until a CONNECT reply switches to data mode; after
// that they go to the peer. Answers, echoes and peer data for the line pass through one output
// queue, which keeps their order and applies the pace, while floods are written directly once that
// queue is empty. main opens the terminal and the listening socket before it writes the ready
// file, because a reader may connect as soon as that file appears.
const char* kUsage =
    "usage: zevmodem --ready FILE [--log FILE] [--script FILE] [--control SOCKET]\n"
    "\n"
    "A Hayes modem on a pseudo-terminal. It writes into the ready file\n"
    "  slave=<the terminal device to open>\n"
    "  control=<its control socket>\n"
    "  pid=<its process id>\n"
    "and answers AT commands from the script until it is killed.\n"
    "\n"
    "Script lines ('#' starts a comment):\n"
    "  answer PREFIX REPLY   a command beginning with PREFIX (ATDT, ATZ ...) gets REPLY:\n"
    "                        OK, ERROR, SILENT, BUSY, NO CARRIER, NO DIALTONE, NO ANSWER,\n"
    "                        CONNECT [speed]; the first matching line counts\n"
    "  default REPLY         for every other command (OK without one)\n"
    "  pace MS               answers byte by byte, MS milliseconds apart (0: whole)\n"
    "  readpace BYTES MS     take at most BYTES from the line every MS milliseconds\n"
    "  echo on|off           echo commands (off by default)\n"
    "  peer echo             after CONNECT, send back what arrives\n"
    "  peer tcp HOST:PORT    after CONNECT, relay to and from a TCP service\n"
    "\n"
    "Control socket: text lines. The line object sends 'dtr 0|1', 'break 0|1',\n"
    "'format ...' and 'state' (answered with 'carrier N' and 'dsr N'); it sends\n"
    "'carrier N', 'dsr N' and 'error BITS' to every client. A test may also\n"
    "send 'carrier N', 'dsr N', 'error BITS', 'send HEX', 'flood BYTES', 'floodtext HEX'\n"
    "(what later floods repeat), "
    "'pace MS', 'readpace BYTES MS' and 'quit'. Dropping DTR hangs up.\n"
    "\n"
    "The log records, one line each with milliseconds since the start:\n"
    "'rx HEX' (bytes from the line), 'tx HEX', 'cmd TEXT', 'dtr N', 'break MS',\n"
    "'carrier N', 'dsr N', 'error BITS', 'connect SPEED', 'hangup',\n"
    "and 'format BITS PARITY STOPCODE SPEED' when the line sets its device.\n"
    "\n"
    "By hand: start it with --ready /tmp/m.ready, read the slave device from\n"
    "that file, set it as the port (\"COM1=<slave>;control=<socket>\" in\n"
    "[Ports] of KASTELON.INI, or open it in any terminal program) and type AT.\n";

using Clock = std::chrono::steady_clock;
// Zero point of the log's times, set before main runs.
const Clock::time_point g_start = Clock::now();

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start).count();
}

// The unsigned cast keeps the table index in 0..15; a negative char would give a negative index.
// The byte 0x8d becomes "8d".
std::string hex(const char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Reads digits in pairs and leaves out an odd last one: "414" gives "A".
std::string unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

// The cast is needed because toupper is undefined for negative values other than EOF.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// main fills in the descriptors and the script before run(). From then on one thread does all the
// work, so the members need no lock, but a call that blocks holds up the line and every client.
struct Modem {
  // Script.
  std::vector<std::pair<std::string, std::string>> answers;
  std::string defaultReply = "OK";
  int paceMs = 0;
  // 0 bytes means as much as the buffer holds, 0 ms means no waiting between reads.
  int readBytes = 0, readMs = 0;
  bool echo = false;
  std::string peerKind;  // "", "echo", "tcp"
  std::string peerHost;
  int peerPort = 0;

  // State.
  int master = -1, slave = -1, listenFd = -1, peerFd = -1;
  // clients and clientIn belong together by index: a descriptor and its unfinished input line. Add
  // and erase in both at once.
  std::vector<int> clients;
  std::vector<std::string> clientIn;
  FILE* log = nullptr;
  // The command typed so far; it lives across reads, since a command may arrive in pieces.
  std::string command;
  bool dataMode = false;
  bool carrier = false, dsr = true, dtr = false;
  // Start time of the break in progress, -1 when there is none.
  long long breakSince = -1;
  std::deque<char> out;  // to the line
  long long nextOutAt = 0;
  long long flood = 0;
  std::string floodText;  // what a flood repeats (empty: bytes 0..250)
  size_t floodAt = 0;
  long long nextReadAt = 0;
  bool quit = false;

  // Flushed after each line, because tests read the file while the modem runs and end it with
  // SIGKILL, which would lose buffered lines.
  void note(const std::string& what) {
    if (!log) return;
    std::fprintf(log, "%lld %s\n", nowMs(), what.c_str());
    std::fflush(log);
  }

  // Send results are ignored here; a client that has gone is found and removed by the receive in
  // run().
  void broadcast(const std::string& line) {
    for (int c : clients) ::send(c, line.data(), line.size(), MSG_NOSIGNAL);
  }

  // Returning when nothing changes keeps repeated calls, such as a hang-up without a carrier, out
  // of the log and away from the clients.
  void setCarrier(bool on) {
    if (carrier == on) return;
    carrier = on;
    note(std::string("carrier ") + (on ? "1" : "0"));
    broadcast(std::string("carrier ") + (on ? "1\n" : "0\n"));
  }

  void queue(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

  // May be called in any state: "hangup" is logged only if there was a connection or a carrier.
  // The output queue is kept, so bytes queued earlier still reach the line.
  void hangUp() {
    if (peerFd >= 0) ::close(peerFd);
    peerFd = -1;
    if (dataMode || carrier) note("hangup");
    dataMode = false;
    setCarrier(false);
  }

  // The reply is only queued here; writeLine sends it. "CONNECT 9600" is logged as "connect 9600",
  // and a bare "CONNECT" as "connect 0".
  void reply(const std::string& r) {
    if (r == "SILENT") return;
    if (r.rfind("CONNECT", 0) == 0) {
      // Queued before the peer is opened, so the line sees CONNECT ahead of any peer data.
      queue(r + "\r\n");
      std::string speed = trim(r.substr(7));
      note("connect " + (speed.empty() ? std::string("0") : speed));
      setCarrier(true);
      dataMode = true;
      if (peerKind == "tcp") {
        peerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(peerPort));
        ::inet_pton(AF_INET, peerHost.c_str(), &a.sin_addr);
        // The connect blocks the loop until it is decided. On refusal the line has already been
        // sent CONNECT, so it gets NO CARRIER after it and the modem returns to command mode.
        if (::connect(peerFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
          note("peer refused");
          ::close(peerFd);
          peerFd = -1;
          queue("NO CARRIER\r\n");
          dataMode = false;
          setCarrier(false);
        }
      }
      return;
    }
    queue(r + "\r\n");
  }

  // Commands are compared in upper case, as loadScript stores its prefixes. Text that does not
  // begin with AT is logged but gets no answer.
  void onCommand(const std::string& raw) {
    std::string cmd = upper(trim(raw));
    if (cmd.empty()) return;
    note("cmd " + cmd);
    if (cmd.rfind("AT", 0) != 0) return;
    // The first prefix that fits wins, so a script has to put "answer ATDT5 BUSY" before "answer
    // ATDT CONNECT".
    for (auto& [prefix, r] : answers) {
      if (cmd.rfind(prefix, 0) == 0) {
        reply(r);
        return;
      }
    }
    reply(defaultReply);
  }

  // In data mode bytes are passed on without looking for commands, so no escape sequence leads
  // back; a hang-up does. With no peer set they are only logged.
  void fromLine(const char* p, size_t n) {
    note("rx " + hex(p, n));
    if (dataMode) {
      if (peerKind == "echo") queue(std::string(p, n));
      if (peerFd >= 0) ::send(peerFd, p, n, MSG_NOSIGNAL);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      char c = p[i];
      if (echo) out.push_back(c);
      if (c == '\r') {
        onCommand(command);
        command.clear();
      } else if (c != '\n' && command.size() < 256) {
        // Line feeds are skipped, so a command ended by "\r\n" does not leave one in front of the
        // next. Characters past 256 are dropped until the carriage return.
        command += c;
      }
    }
  }

  // Handles one line from client number who, which must be a valid index. No client is removed in
  // here, so run() may go on using its index afterwards. Unknown words are ignored.
  void control(size_t who, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    int v = 0;
    if (word == "state") {
      std::string s = std::string("carrier ") + (carrier ? "1" : "0") + "\ndsr " + (dsr ? "1" : "0") + "\n";
      ::send(clients[who], s.data(), s.size(), MSG_NOSIGNAL);
    } else if (word == "dtr") {
      in >> v;
      dtr = v != 0;
      note("dtr " + std::to_string(v));
      // Dropping DTR also closes the peer and leaves data mode.
      if (!dtr) hangUp();
    } else if (word == "break") {
      in >> v;
      if (v) {
        // The log gets one line per break, with its length, when it ends: on at 100 and off at 350
        // gives "break 250". An end without a start is ignored.
        breakSince = nowMs();
      } else if (breakSince >= 0) {
        note("break " + std::to_string(nowMs() - breakSince));
        breakSince = -1;
      }
    } else if (word == "format") {
      // The line's data bits, parity, stop-bit code and speed: a pseudo-
      // terminal keeps only some of them in its settings.
      std::string rest;
      std::getline(in, rest);
      // The rest still has its leading space, so none is added.
      note("format" + rest);
    } else if (word == "carrier") {
      in >> v;
      // Changes the signal alone: data mode and the peer connection stay as they are, unlike in
      // hangUp.
      setCarrier(v != 0);
    } else if (word == "dsr") {
      in >> v;
      dsr = v != 0;
      note("dsr " + std::to_string(v));
      // Sent even if the value is the same as before, unlike the carrier.
      broadcast("dsr " + std::to_string(v) + "\n");
    } else if (word == "error") {
      std::string bits;
      in >> bits;
      note("error " + bits);
      broadcast("error " + bits + "\n");
    } else if (word == "send") {
      std::string h;
      in >> h;
      queue(unhex(h));
    } else if (word == "flood") {
      in >> flood;
    } else if (word == "floodtext") {
      std::string h;
      in >> h;
      // The text is repeated in whole copies up to 65536 bytes, so that a flood needs few writes
      // and wraps without a seam: 3 bytes become 21845 copies, 65535 bytes. The position goes back
      // to 0 because it is an index into the old text.
      const std::string one = unhex(h);
      floodText.clear();
      floodAt = 0;
      while (!one.empty() && floodText.size() + one.size() <= 65536) floodText += one;
    } else if (word == "pace") {
      in >> paceMs;
    } else if (word == "readpace") {
      in >> readBytes >> readMs;
    } else if (word == "quit") {
      quit = true;
    }
  }

  // Stops at the first unknown word and returns false; main then gives up before a terminal is
  // opened.
  bool loadScript(const std::string& path) {
    std::ifstream f(path);
    if (!f) return false;
    std::string line;
    while (std::getline(f, line)) {
      // Cut before anything else is parsed, so '#' cannot be part of a reply.
      size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      line = trim(line);
      if (line.empty()) continue;
      std::istringstream in(line);
      std::string word;
      in >> word;
      std::string rest;
      std::getline(in, rest);
      rest = trim(rest);
      if (word == "answer") {
        std::istringstream r(rest);
        std::string prefix;
        r >> prefix;
        std::string text;
        std::getline(r, text);
        // The first word is the prefix and the remainder the reply: "answer atdt connect 9600" is
        // stored as "ATDT" and "CONNECT 9600".
        answers.emplace_back(upper(prefix), upper(trim(text)));
      } else if (word == "default") {
        defaultReply = upper(rest);
      } else if (word == "pace") {
        paceMs = std::atoi(rest.c_str());
      } else if (word == "readpace") {
        std::istringstream r(rest);
        r >> readBytes >> readMs;
      } else if (word == "echo") {
        echo = rest == "on";
      } else if (word == "peer") {
        std::istringstream r(rest);
        r >> peerKind;
        if (peerKind == "tcp") {
          std::string hp;
          r >> hp;
          size_t colon = hp.rfind(':');
          peerHost = hp.substr(0, colon);
          peerPort = std::atoi(hp.c_str() + colon + 1);
        }
      } else {
        std::fprintf(stderr, "zevmodem: %s: unknown script line '%s'\n", path.c_str(), line.c_str());
        return false;
      }
    }
    return true;
  }

  // Writes what is due to the line; paced answers one byte at a time.
  void writeLine() {
    long long t = nowMs();
    while (!out.empty()) {
      // One byte per call, then the next due time is set; run() uses that time as its poll timeout
      // and calls again. The byte leaves the queue only after the write took it.
      if (paceMs > 0) {
        if (t < nextOutAt) return;
        char c = out.front();
        if (::write(master, &c, 1) != 1) return;
        note("tx " + hex(&c, 1));
        out.pop_front();
        nextOutAt = t + paceMs;
        return;
      }
      char buf[4096];
      size_t n = std::min(out.size(), sizeof buf);
      std::copy(out.begin(), out.begin() + static_cast<long>(n), buf);
      // The master does not block, so a full terminal gives a failed or partial write. Only the
      // bytes taken are logged and erased; the rest waits for the next round.
      ssize_t w = ::write(master, buf, n);
      if (w <= 0) return;
      note("tx " + hex(buf, static_cast<size_t>(w)));
      out.erase(out.begin(), out.begin() + w);
    }
    // A flood is not logged byte by byte: it is for speed.
    static char pattern[65536];
    static bool made = false;
    if (!made) {
      for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<char>(i % 251);
      made = true;
    }
    // Reached only with an empty queue, so answers go ahead of a flood, and the pace does not
    // apply. floodAt remembers where a partial write stopped and wraps to 0 at the end of the
    // text.
    while (flood > 0 && !floodText.empty()) {
      size_t n = static_cast<size_t>(std::min<long long>(flood, static_cast<long long>(floodText.size() - floodAt)));
      ssize_t w = ::write(master, floodText.data() + floodAt, n);
      if (w <= 0) return;
      flood -= w;
      floodAt = (floodAt + static_cast<size_t>(w)) % floodText.size();
    }
    while (flood > 0) {
      size_t n = static_cast<size_t>(std::min<long long>(flood, sizeof pattern));
      ssize_t w = ::write(master, pattern, n);
      if (w <= 0) return;
      flood -= w;
    }
  }

  int run();
};

int Modem::run() {
  while (!quit) {
    std::vector<pollfd> p;
    long long t = nowMs();
    // While reading is held back the bytes stay in the terminal's buffer, so a fast sender feels
    // the slow modem.
    bool mayRead = readMs <= 0 || t >= nextReadAt;
    // POLLOUT is asked for only when something is due. A terminal with room is writable all the
    // time, and poll would return at once and keep the processor busy.
    short mev = (mayRead ? POLLIN : 0) | ((!out.empty() && (paceMs <= 0 || t >= nextOutAt)) || flood > 0 ? POLLOUT : 0);
    p.push_back({master, mev, 0});
    p.push_back({listenFd, POLLIN, 0});
    // 0 means the peer is not in the list; the master always has that place, so it cannot be a
    // peer's index.
    size_t peerAt = 0;
    if (peerFd >= 0) {
      peerAt = p.size();
      p.push_back({peerFd, POLLIN, 0});
    }
    size_t firstClient = p.size();
    const size_t polledClients = clients.size();
    for (int c : clients) p.push_back({c, POLLIN, 0});
    // -1 waits for an event without limit. Otherwise the nearer due time counts: a read due in 30
    // ms and a byte due in 10 ms give 10.
    int timeout = -1;
    if (!mayRead) timeout = static_cast<int>(nextReadAt - t);
    if (!out.empty() && paceMs > 0 && t < nextOutAt) {
      int w = static_cast<int>(nextOutAt - t);
      timeout = timeout < 0 ? w : std::min(timeout, w);
    }
    if (::poll(p.data(), p.size(), timeout) < 0) continue;
    if (p[0].revents & POLLIN) {
      char buf[65536];
      size_t want = readBytes > 0 ? std::min<size_t>(static_cast<size_t>(readBytes), sizeof buf) : sizeof buf;
      ssize_t n = ::read(master, buf, want);
      if (n > 0) fromLine(buf, static_cast<size_t>(n));
      // Counted from after the read, so the pause is a full readMs.
      if (readMs > 0) nextReadAt = nowMs() + readMs;
    }
    // Checking the queue as well sends an answer to a command just read in the same round;
    // writeLine itself keeps to the pace.
    if (p[0].revents & POLLOUT || !out.empty()) writeLine();
    if (p[1].revents & POLLIN) {
      int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        clients.push_back(c);
        clientIn.emplace_back();
      }
    }
    // A peer opened by a CONNECT in this round has no poll entry yet and is read from the next
    // round on.
    if (peerAt && peerFd >= 0 && p[peerAt].revents) {
      char buf[16384];
      ssize_t n = ::recv(peerFd, buf, sizeof buf, 0);
      if (n > 0) {
        queue(std::string(buf, static_cast<size_t>(n)));
      } else {
        // End of stream and an error are treated alike: the line loses its carrier and is told NO
        // CARRIER.
        note("peer closed");
        hangUp();
        queue("NO CARRIER\r\n");
      }
    }
    // Clients accepted in this round are polled from the next one on.
    for (size_t i = std::min(polledClients, clients.size()); i-- > 0;) {
      // Going from the last client to the first, an erase moves only entries already dealt with,
      // so i still fits both the lists and the poll entries.
      if (!p[firstClient + i].revents) continue;
      char buf[1024];
      ssize_t n = ::recv(clients[i], buf, sizeof buf, 0);
      if (n <= 0) {
        ::close(clients[i]);
        clients.erase(clients.begin() + static_cast<long>(i));
        clientIn.erase(clientIn.begin() + static_cast<long>(i));
        continue;
      }
      // A receive may hold part of a line or several lines. Complete ones are carried out in
      // order, and a remainder without a newline waits for more.
      clientIn[i].append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = clientIn[i].find('\n')) != std::string::npos) {
        std::string line = clientIn[i].substr(0, nl);
        clientIn[i].erase(0, nl + 1);
        control(i, line);
        if (i >= clients.size()) break;
      }
    }
  }
  return 0;
}

}  // namespace

// Returns 2 for a wrong command line and 1 when something cannot be opened or written.
int main(int argc, char** argv) {
  std::string ready, logPath, script, control;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zevmodem: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--ready") {
      ready = next();
    } else if (a == "--log") {
      logPath = next();
    } else if (a == "--script") {
      script = next();
    } else if (a == "--control") {
      control = next();
    } else {
      std::fprintf(stderr, "zevmodem: unknown argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (ready.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  Modem m;
  if (!script.empty() && !m.loadScript(script)) {
    std::fprintf(stderr, "zevmodem: cannot use the script %s\n", script.c_str());
    return 1;
  }
  if (!logPath.empty()) {
    m.log = std::fopen(logPath.c_str(), "w");
    if (!m.log) {
      std::fprintf(stderr, "zevmodem: cannot write the log %s: %s\n", logPath.c_str(), std::strerror(errno));
      return 1;
    }
  }
  m.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m.master < 0 || ::grantpt(m.master) != 0 || ::unlockpt(m.master) != 0) {
    std::fprintf(stderr, "zevmodem: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  std::string slavePath = ::ptsname(m.master);
  // The modem holds the slave open itself, so the line may close and open
  // again without the master seeing a hang-up; raw until the line sets it.
  m.slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  // Without raw mode the terminal would echo the modem's own output back to the master, where it
  // would look like input from the line.
  if (m.slave >= 0 && ::tcgetattr(m.slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(m.slave, TCSANOW, &t);
  }
  ::fcntl(m.master, F_SETFL, ::fcntl(m.master, F_GETFL) | O_NONBLOCK);

  // A socket file left by a killed modem would make bind fail, so the name is removed first.
  if (control.empty()) control = ready + ".ctl";
  ::unlink(control.c_str());
  m.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // ">=" keeps room for the closing zero, which comes from the zeroed structure and not from the
  // copy below.
  if (control.size() >= sizeof a.sun_path) {
    std::fprintf(stderr, "zevmodem: control socket name too long: %s\n", control.c_str());
    return 1;
  }
  std::memcpy(a.sun_path, control.c_str(), control.size());
  // Listening starts before the ready file is written, so an early client waits in the backlog
  // until run() accepts it.
  if (::bind(m.listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m.listenFd, 8) != 0) {
    std::fprintf(stderr, "zevmodem: cannot listen on %s: %s\n", control.c_str(), std::strerror(errno));
    return 1;
  }

  // The ready file appears whole: written aside, then renamed.
  std::string tmp = ready + ".tmp";
  {
    std::ofstream f(tmp);
    f << "slave=" << slavePath << "\ncontrol=" << control << "\npid=" << ::getpid() << "\n";
    if (!f) {
      std::fprintf(stderr, "zevmodem: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (::rename(tmp.c_str(), ready.c_str()) != 0) {
    std::fprintf(stderr, "zevmodem: cannot write %s: %s\n", ready.c_str(), std::strerror(errno));
    return 1;
  }
  m.note("ready " + slavePath);
  // Returns only after a "quit" command; a modem that is killed leaves its socket file behind.
  int rc = m.run();
  ::unlink(control.c_str());
  return rc;
}
