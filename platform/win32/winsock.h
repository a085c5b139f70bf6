#pragma once
// Windows Sockets 1.1, as the network modules use it, over POSIX sockets.
//
// Everything lives in namespace winsock so that it never meets the POSIX
// declarations of the same names; code that uses this header includes no
// POSIX socket header. Socket handles are small ids of our own, never reused
// while the process runs, so a notification that was posted for a closed
// socket can never be taken for a newer one.
//
// WSAAsyncSelect works as on Windows: the socket turns non-blocking and its
// events arrive as posted messages (wParam the socket, lParam the event in
// the low word and the error in the high word) on the window's thread. Each
// event is re-enabled by the call that consumes it: FD_READ by recv and
// recvfrom, FD_ACCEPT by accept, FD_WRITE by a send that would block;
// FD_CONNECT and FD_CLOSE are posted once. A notifier thread watches the
// sockets and posts the messages.
//
// A blocking call waits without holding the socket table, so other threads'
// socket calls go on meanwhile. closesocket from another thread ends a
// blocked accept, connect, send or receive of that socket with WSAEINTR.
#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

namespace winsock {

using SOCKET = uintptr_t;
using u_short = uint16_t;
using u_long = uint32_t;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int PF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_ERROR = 0x1007;
constexpr int TCP_NODELAY = 0x0001;
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;
constexpr int SOMAXCONN = 5;
constexpr long FIONBIO = 0x8004667E;
constexpr long FIONREAD = 0x4004667F;
constexpr uint32_t INADDR_ANY = 0;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;
constexpr uint32_t INADDR_BROADCAST = 0xFFFFFFFFu;

// Events of WSAAsyncSelect.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

constexpr WORD WSAGETSELECTEVENT(LPARAM l) { return LOWORD(static_cast<uintptr_t>(l)); }
constexpr WORD WSAGETSELECTERROR(LPARAM l) { return HIWORD(static_cast<uintptr_t>(l)); }
constexpr LPARAM WSAMAKESELECTREPLY(WORD event, WORD error) { return static_cast<LPARAM>(MAKELONG(event, error)); }

// Error codes (WSAGetLastError).
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSANO_DATA = 11004;

// Addresses: s_addr and sin_port in network byte order, as on the wire.
struct in_addr {
  uint32_t s_addr;
};
struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  int16_t sin_family;
  u_short sin_port;
  in_addr sin_addr;
  char sin_zero[8];
};
struct linger {
  u_short l_onoff;
  u_short l_linger;
};
struct hostent {
  char* h_name;
  char** h_aliases;
  int16_t h_addrtype;
  int16_t h_length;
  char** h_addr_list;  // IPv4 addresses, 4 bytes each, network order
};
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
};
using LPWSADATA = WSADATA*;

// Start-up grants the version asked for up to 2.2 (low byte major).
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int connect(SOCKET s, const sockaddr* name, int namelen);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
int gethostname(char* name, int namelen);
// The IPv4 addresses of a name, in a block owned by the calling thread that
// the next call overwrites; none (WSAHOST_NOT_FOUND) when it has none.
hostent* gethostbyname(const char* name);
uint32_t inet_addr(const char* dotted);
// Dotted text of an address in a buffer of the calling thread.
char* inet_ntoa(in_addr in);
uint16_t htons(uint16_t v);
uint16_t ntohs(uint16_t v);
uint32_t htonl(uint32_t v);
uint32_t ntohl(uint32_t v);

// Events to `msg` on `hwnd` (0 events with no window cancels).
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events);

}  // namespace winsock
