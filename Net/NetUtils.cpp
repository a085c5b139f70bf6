/*
 * Wraps the Windows Sockets calls that the datagram and stream modules share, and writes the
 * network log. NetStartup has to succeed before sockets are made, and NetShutdown closes both
 * modules before it gives Windows Sockets back, because they still close sockets at that point.
 * The socket helpers turn Windows Sockets results into plain success, count or failure values, and
 * a send failure goes into the log. Log lines pass from NetLog's level check to NetWriteLogLine,
 * which adds the time and hands them to the file and the debug sink.
 */
#include "Net/NetUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Net/NetStream.h"
#include "Net/NetUDP.h"
#include "platform/base/path.h"

using namespace winsock;

int NetStartup(int minor, int major) {
  WSADATA data;
  // The version word has the major number in its low byte: minor 1 and major 2 give 0x0102.
  WORD asked = static_cast<WORD>((major & 0xFF) | ((minor & 0xFF) << 8));
  int err = WSAStartup(asked, &data);
  if (err) return err;
  if (data.wVersion != asked) {
    // WSAStartup succeeded here, so it has to be balanced before the failure is returned.
    WSACleanup();
    return WSAVERNOTSUPPORTED;
  }
  return 0;
}

void NetShutdown() {
  NetUDPShutdown();
  NetStreamShutdown();
  WSACleanup();
}

void NetRelease() {
  NetUDPRelease();
  NetStreamRelease();
}

void NetCloseSocket(SOCKET s) {
  if (s == INVALID_SOCKET) return;
  // shutdown fails on a socket that isn't connected; the result is ignored so that the handle is
  // closed regardless.
  shutdown(s, SD_BOTH);
  closesocket(s);
}

SOCKET NetCreateBoundSocket(int type, uint16_t port, uint32_t localAddr) {
  SOCKET s = socket(AF_INET, type, 0);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  int on = 1;
  bool ok = setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on) == 0;
  if (ok && type == SOCK_DGRAM) {
    ok = setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == 0;
  } else if (ok) {
    // Linger on with a time of 0 makes closesocket drop unsent data and reset the connection
    // instead of closing it gracefully.
    linger l{1, 0};
    ok = setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) == 0;
  }
  if (ok) {
    sockaddr_in a = NetFillAddress(localAddr, port);
    ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  if (!ok) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

bool NetSetNoDelay(SOCKET s, bool on) {
  if (s == INVALID_SOCKET) return false;
  int v = on ? 1 : 0;
  return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

bool NetLocalAddress(SOCKET s, uint32_t* addr, uint16_t* port) {
  sockaddr_in a{};
  int len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
  if (addr) *addr = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  return true;
}

uint32_t NetOwnHostAddress() {
  char name[101] = {};
  if (gethostname(name, sizeof name) != 0) return 0;
  hostent* h = gethostbyname(name);
  if (!h || !h->h_addr_list || !h->h_addr_list[0]) return 0;
  uint32_t a;
  std::memcpy(&a, h->h_addr_list[0], 4);
  return a;
}

std::vector<uint32_t> NetOwnHostAddressList() {
  std::vector<uint32_t> out;
  char name[101] = {};
  if (gethostname(name, sizeof name) != 0 || !name[0]) return out;
  hostent* h = gethostbyname(name);
  if (!h) return out;
  for (char** p = h->h_addr_list; p && *p; ++p) {
    uint32_t a;
    std::memcpy(&a, *p, 4);
    out.push_back(a);
  }
  return out;
}

uint32_t NetParseAddress(const char* dotted) { return inet_addr(dotted); }

const char* NetFormatAddress(uint32_t addr) {
  // Fifteen characters of dotted text and the end mark fit; the next call overwrites the result,
  // so copy it to keep it.
  static char shared[16];
  in_addr in{addr};
  const char* t = inet_ntoa(in);
  std::snprintf(shared, sizeof shared, "%s", t ? t : "");
  return shared;
}

sockaddr_in NetFillAddress(uint32_t addr, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = addr;
  return a;
}

static uint8_t hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 10);
  return 255;
}

void NetHexToBytes(const char* text, uint8_t* out, int count) {
  if (!text || !out) return;
  for (int i = 0; i < count; ++i) {
    char hi = text[0], lo = hi ? text[1] : 0;
    // "1F" gives 1 * 16 + 15 = 31. When the text ends early, this byte is still written and the
    // ones after it stay untouched.
    out[i] = static_cast<uint8_t>(hexValue(hi) * 16 + hexValue(lo));
    if (!hi || !lo) break;
    text += 2;
  }
}

int NetReceive(SOCKET s, void* buffer, int size) {
  int n = recv(s, static_cast<char*>(buffer), size, 0);
  if (n > 0) return n;
  if (n == 0) return -1;  // the peer closed
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

int NetSend(SOCKET s, const void* data, int length) {
  const char* p = static_cast<const char*>(data);
  int total = 0;
  while (total < length) {
    int n = send(s, p + total, length - total, 0);
    if (n > 0) {
      total += n;
      continue;
    }
    // A full send buffer isn't an error: the caller gets the partial count and has to send the
    // rest itself later.
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return total;
    NetLog(2, false, "NetUtils", __LINE__, "NetSend() error calling send()", kNetCurrentError);
    return -1;
  }
  return total;
}

// The log.

static int g_level = 0;
static std::string g_logFile;

void NetSetLoggingLevel(int level) { g_level = level; }
int NetLoggingLevel() { return g_level; }
void NetSetLogFile(const std::string& path) { g_logFile = path.substr(0, 299); }
const std::string& NetLogFile() { return g_logFile; }

static void defaultDebugSink(const char* text) {
  // The environment is looked at once, on the first output; later changes have no effect.
  static const bool on = std::getenv("ZEV_DEBUG_OUTPUT") != nullptr;
  if (on) std::fputs(text, stderr);
}

static NetDebugSink g_debugSink = defaultDebugSink;

NetDebugSink NetSetDebugSink(NetDebugSink sink) {
  NetDebugSink old = g_debugSink;
  // Null brings the default sink back, so NetDebugOutput can call the pointer unchecked.
  g_debugSink = sink ? sink : defaultDebugSink;
  return old;
}

void NetDebugOutput(const char* text) {
  if (text) g_debugSink(text);
}

void NetWriteLogLine(const std::string& text) {
  if (text.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &tm);
  // No line end is added: the text has to bring its own, as NetLog's does.
  std::string line = std::string(stamp) + ": " + text;
  if (!g_logFile.empty()) {
    // Opened and closed per line so that several processes can append.
    if (FILE* f = std::fopen(platform::path::resolve(g_logFile).c_str(), "ab")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  }
  NetDebugOutput(line.c_str());
}

void NetLog(int level, bool suppress, const char* file, int line, const char* text, int error) {
  // With the level at 2, messages of level 2 and below pass and level 3 is dropped.
  if (g_level == 0 || g_level < level || suppress) return;
  // Read before the formatting and file calls, which could change the last error.
  if (error == kNetCurrentError) error = WSAGetLastError();
  char buf[600];
  std::snprintf(buf, sizeof buf, "NetLog (WSA Err: %d), %s. File %s: line %d.\n", error, text ? text : "",
                file ? file : "", line);
  NetWriteLogLine(buf);
}
