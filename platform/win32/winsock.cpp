// The Windows Sockets calls: argument checks and address structures; the
// sockets themselves are in winsock_posix.cpp.
#include "platform/win32/winsock.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/winsock_impl.h"

namespace winsock {

// The major version is in the low byte and the minor in the high one: 0x0101 is granted as asked,
// while 0x0302 (2.3) comes down to 2.2. Failure is the return value itself; the version check does
// not set the last error.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
  BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
  BYTE minor = static_cast<BYTE>(versionRequested >> 8);
  if (major == 0) return WSAVERNOTSUPPORTED;
  WORD granted = versionRequested;
  if (major > 2 || (major == 2 && minor > 2)) granted = 0x0202;
  // The record is optional: without one the version is still negotiated and startup still runs.
  if (data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = granted;
    data->wHighVersion = 0x0202;
    std::snprintf(data->szDescription, sizeof data->szDescription, "Zev sockets over POSIX");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    data->iMaxSockets = 32767;
    data->iMaxUdpDg = 65467;
  }
  return wsimpl::startup();
}

int WSACleanup() { return wsimpl::cleanup(); }
int WSAGetLastError() { return wsimpl::error(); }
void WSASetLastError(int error) { wsimpl::setError(error); }

// Gate for the calls that need a started library. It records WSANOTINITIALISED itself, so callers
// only have to return their own failure value.
static bool ready() {
  if (wsimpl::started()) return true;
  wsimpl::setError(WSANOTINITIALISED);
  return false;
}

// Hands back address and port exactly as stored, in network byte order, and sets the error on
// failure. A length beyond sockaddr_in is accepted and the excess ignored.
static bool readAddress(const sockaddr* name, int namelen, uint32_t* addr, uint16_t* port) {
  if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
    wsimpl::setError(WSAEFAULT);
    return false;
  }
  sockaddr_in in;
  // Copied out rather than cast, because the caller's buffer need not be aligned for sockaddr_in.
  std::memcpy(&in, name, sizeof in);
  if (in.sin_family != AF_INET) {
    wsimpl::setError(WSAEAFNOSUPPORT);
    return false;
  }
  *addr = in.sin_addr.s_addr;
  *port = in.sin_port;
  return true;
}

// Silently does nothing when there is no room, so accept and recvfrom may be called without
// wanting the peer's address. Port and address are expected in network byte order.
static void writeAddress(sockaddr* name, int* namelen, uint32_t addr, uint16_t port) {
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = port;
  in.sin_addr.s_addr = addr;
  std::memcpy(name, &in, sizeof in);
  *namelen = sizeof in;
}

SOCKET socket(int af, int type, int protocol) {
  if (!ready()) return INVALID_SOCKET;
  if (af != AF_INET) {
    wsimpl::setError(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  // Protocol 0 means the type's default; otherwise it must match the type, TCP for streams and UDP
  // for datagrams. Any other type is refused.
  if ((type == SOCK_STREAM && protocol != 0 && protocol != IPPROTO_TCP) ||
      (type == SOCK_DGRAM && protocol != 0 && protocol != IPPROTO_UDP) ||
      (type != SOCK_STREAM && type != SOCK_DGRAM)) {
    wsimpl::setError(WSAEPROTONOSUPPORT);
    return INVALID_SOCKET;
  }
  uintptr_t s = wsimpl::create(type == SOCK_STREAM ? 1 : 2);
  // The layer below answers 0 for failure, while callers of this interface test for
  // INVALID_SOCKET.
  return s ? s : INVALID_SOCKET;
}

int closesocket(SOCKET s) { return ready() ? wsimpl::close(s) : SOCKET_ERROR; }
int shutdown(SOCKET s, int how) { return ready() ? wsimpl::shutdown(s, how) : SOCKET_ERROR; }

int bind(SOCKET s, const sockaddr* name, int namelen) {
  uint32_t addr;
  uint16_t port;
  // Evaluation stops at the first failure, so addr and port are read below only once readAddress
  // has filled them.
  if (!ready() || !readAddress(name, namelen, &addr, &port)) return SOCKET_ERROR;
  return wsimpl::bind(s, addr, port);
}

int listen(SOCKET s, int backlog) { return ready() ? wsimpl::listen(s, backlog) : SOCKET_ERROR; }

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
  if (!ready()) return INVALID_SOCKET;
  uint32_t a = 0;
  uint16_t p = 0;
  uintptr_t n = wsimpl::accept(s, &a, &p);
  // 0 is the failure value here too, and the caller's address buffer is then left alone.
  if (!n) return INVALID_SOCKET;
  writeAddress(addr, addrlen, a, p);
  return n;
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
  uint32_t addr;
  uint16_t port;
  if (!ready() || !readAddress(name, namelen, &addr, &port)) return SOCKET_ERROR;
  return wsimpl::connect(s, addr, port);
}

// The flags argument is ignored. A null buffer passes only with length 0.
int send(SOCKET s, const char* buf, int len, int) {
  if (!ready()) return SOCKET_ERROR;
  if (len < 0 || (!buf && len)) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  return wsimpl::send(s, buf, len);
}

constexpr int kMsgPeek = 0x2;

int recv(SOCKET s, char* buf, int len, int flags) {
  if (!ready()) return SOCKET_ERROR;
  if (len < 0 || (!buf && len)) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // Peeking is the one flag honoured; other bits are dropped without an error.
  return wsimpl::recv(s, buf, len, (flags & kMsgPeek) != 0);
}

int sendto(SOCKET s, const char* buf, int len, int, const sockaddr* to, int tolen) {
  uint32_t addr;
  uint16_t port;
  if (!ready() || !readAddress(to, tolen, &addr, &port)) return SOCKET_ERROR;
  return wsimpl::sendTo(s, buf, len, addr, port);
}

int recvfrom(SOCKET s, char* buf, int len, int, sockaddr* from, int* fromlen) {
  if (!ready()) return SOCKET_ERROR;
  uint32_t a = 0;
  uint16_t p = 0;
  int n = wsimpl::recvFrom(s, buf, len, &a, &p);
  // A count of 0 is also a success, since an empty datagram still has a sender; only a failure
  // leaves the address unwritten.
  if (n >= 0) writeAddress(from, fromlen, a, p);
  return n;
}

// Translates a level and option name into the lower layer's enumeration. An unlisted SOL_SOCKET
// name leaves the switch and reaches the same WSAENOPROTOOPT as an unknown level.
static bool optionOf(int level, int optname, wsimpl::Option* o) {
  if (level == SOL_SOCKET) {
    switch (optname) {
      case SO_REUSEADDR: *o = wsimpl::Option::ReuseAddr; return true;
      case SO_BROADCAST: *o = wsimpl::Option::Broadcast; return true;
      case SO_LINGER: *o = wsimpl::Option::Linger; return true;
      case SO_SNDBUF: *o = wsimpl::Option::SendBuffer; return true;
      case SO_RCVBUF: *o = wsimpl::Option::ReceiveBuffer; return true;
      case SO_ERROR: *o = wsimpl::Option::Error; return true;
    }
  } else if (level == IPPROTO_TCP && optname == TCP_NODELAY) {
    *o = wsimpl::Option::NoDelay;
    return true;
  }
  wsimpl::setError(WSAENOPROTOOPT);
  return false;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  wsimpl::Option o;
  if (!ready() || !optionOf(level, optname, &o)) return SOCKET_ERROR;
  if (!optval) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // Linger is the one option passed as a structure, so it is taken apart into its two values
  // before the integer handling below.
  if (o == wsimpl::Option::Linger) {
    if (optlen < static_cast<int>(sizeof(linger))) {
      wsimpl::setError(WSAEFAULT);
      return SOCKET_ERROR;
    }
    linger l;
    std::memcpy(&l, optval, sizeof l);
    return wsimpl::setOption(s, o, l.l_onoff, l.l_linger);
  }
  // Windows takes a BOOL or an int; a single byte counts as well.
  int v = 0;
  // Lengths of 2 and 3 also use just the first byte, read as unsigned: 0xFF gives 255, not -1.
  if (optlen >= 4) std::memcpy(&v, optval, 4);
  else if (optlen >= 1) v = static_cast<unsigned char>(optval[0]);
  else {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  return wsimpl::setOption(s, o, v, 0);
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  wsimpl::Option o;
  if (!ready() || !optionOf(level, optname, &o)) return SOCKET_ERROR;
  if (!optval || !optlen || *optlen < 4) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  int v = 0;
  // Read into a local first, so a failure leaves the caller's value and length as they were.
  if (wsimpl::getOption(s, o, &v) != 0) return SOCKET_ERROR;
  std::memcpy(optval, &v, 4);
  *optlen = 4;
  return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
  uint32_t a;
  uint16_t p;
  if (!ready()) return SOCKET_ERROR;
  // Checked here because writeAddress would skip a short buffer without a word, and the call would
  // look successful.
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (wsimpl::localName(s, &a, &p) != 0) return SOCKET_ERROR;
  writeAddress(name, namelen, a, p);
  return 0;
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
  uint32_t a;
  uint16_t p;
  if (!ready()) return SOCKET_ERROR;
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (wsimpl::peerName(s, &a, &p) != 0) return SOCKET_ERROR;
  writeAddress(name, namelen, a, p);
  return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  if (!ready()) return SOCKET_ERROR;
  if (!argp) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // Any nonzero argument switches non-blocking mode on; for FIONREAD the same pointer receives the
  // result instead.
  if (cmd == FIONBIO) return wsimpl::setNonBlocking(s, *argp != 0);
  if (cmd == FIONREAD) return wsimpl::bytesReadable(s, argp);
  wsimpl::setError(WSAEINVAL);
  return SOCKET_ERROR;
}

int gethostname(char* name, int namelen) {
  if (!ready()) return SOCKET_ERROR;
  if (!name || namelen <= 0) {
    wsimpl::setError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  return wsimpl::hostName(name, namelen);
}

hostent* gethostbyname(const char* name) {
  if (!ready()) return nullptr;
  if (!name) {
    wsimpl::setError(WSAEFAULT);
    return nullptr;
  }
  // Each thread has one result block. The returned pointer belongs to it, must not be freed, and
  // its contents last until the thread's next successful lookup.
  thread_local struct Block {
    std::string canonical;
    std::vector<uint32_t> addrs;
    std::vector<char*> list;
    char* aliases[1] = {nullptr};
    hostent h{};
  } b;
  // Resolved into locals first, so a failed lookup does not disturb the thread's previous answer.
  std::vector<uint32_t> addrs;
  std::string canonical;
  if (!wsimpl::resolve(name, &addrs, &canonical) || addrs.empty()) {
    wsimpl::setError(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  b.canonical = canonical;
  b.addrs = addrs;
  b.list.clear();
  // The list points into b.addrs, so it must be rebuilt after that vector is assigned, which may
  // move its storage. The null entry added next marks the end for callers.
  for (uint32_t& a : b.addrs) b.list.push_back(reinterpret_cast<char*>(&a));
  b.list.push_back(nullptr);
  b.h.h_name = b.canonical.data();
  b.h.h_aliases = b.aliases;
  b.h.h_addrtype = AF_INET;
  b.h.h_length = 4;
  b.h.h_addr_list = b.list.data();
  return &b.h;
}

uint32_t inet_addr(const char* dotted) { return dotted ? wsimpl::parseDotted(dotted) : INADDR_NONE; }

char* inet_ntoa(in_addr in) {
  thread_local char buf[16];
  // The address is in network order, so its bytes in memory are already in the order they are
  // printed.
  auto* b = reinterpret_cast<const uint8_t*>(&in.s_addr);
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

// Swaps unconditionally, which suits a little-endian host: port 80 (0x0050) becomes 0x5000. The
// cast drops the bits that the left shift pushes past 16, and a second swap restores the value, so
// ntohs can reuse it.
uint16_t htons(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint16_t ntohs(uint16_t v) { return htons(v); }
uint32_t htonl(uint32_t v) { return __builtin_bswap32(v); }
uint32_t ntohl(uint32_t v) { return __builtin_bswap32(v); }

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events) {
  if (!ready()) return SOCKET_ERROR;
  return wsimpl::asyncSelect(s, hwnd, msg, events);
}

}  // namespace winsock
