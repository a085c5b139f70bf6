/*
 * Carries datagrams through non-blocking sockets whose events arrive as messages on one hidden
 * window. NetUDPOpen makes the window if needed, binds a socket and puts its record in the
 * module's table; windowProc then finds the record by socket handle and either reads datagrams
 * into the callback or closes the socket. Callbacks may close sockets or shut the module down, so
 * records are looked up again, and the window goes only once no windowProc call is running.
 */
#include "Net/NetUDP.h"

#include <cstring>

#include "Net/ClientUtils.h"
#include "Net/NetMessages.h"
#include "platform/win32/message.h"

using namespace winsock;

namespace {

constexpr UINT kSocketMessage = WM_USER + 1;
constexpr int kDatagramSize = 512;

struct Module {
  HWND window = nullptr;
  int procDepth = 0;
  bool destroyPending = false;
  HandleTable sockets{sizeof(NetDatagramSocket)};
};

// A library that holds connections may shut them down from its own exit
// code, whatever the order in which statics go (see ModuleState).
ModuleState<Module> g_mod;

Module& mod() { return g_mod.get(); }

// The key is the handle cut to 32 bits, so the full handle is compared as well.
NetDatagramSocket* findSocket(SOCKET s) {
  auto* d = mod().sockets.findAs<NetDatagramSocket>(static_cast<uint32_t>(s));
  return d && d->socket == s ? d : nullptr;
}

// Compares addresses only and doesn't read through d, so it can be asked about a null or already
// removed record.
bool valid(NetDatagramSocket* d) {
  HandleTable& t = mod().sockets;
  for (size_t i = 0; d && i < t.count(); ++i)
    if (t.at(i) == d) return true;
  return false;
}

void closeSocket(NetDatagramSocket* d) {
  NetCloseSocket(d->socket);
  if (d->callback) d->callback(5, d->userData, nullptr, 0, 0);
  mod().sockets.removeRecord(d);
}

// One datagram; false stops the loop.
bool receiveOne(NetDatagramSocket* d) {
  char buf[kDatagramSize];
  sockaddr_in from{};
  int len = sizeof from;
  int n = recvfrom(d->socket, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) closeSocket(d);
    return false;
  }
  if (n == 0) return false;
  d->inCallback = 1;
  // buf lives on this stack frame, so the callback has to copy whatever it wants to keep.
  if (d->callback) d->callback(4, d->userData, buf, static_cast<uint32_t>(n), from.sin_addr.s_addr);
  d->inCallback = 0;
  return valid(d);
}

void readLoop(SOCKET s) {
  // After ten datagrams the loop yields to other window messages; data still waiting brings
  // another FD_READ.
  for (int i = 0; i < 10; ++i) {
    NetDatagramSocket* d = findSocket(s);
    if (!d || !receiveOne(d)) return;
  }
  NetDebugOutput("NetUDP : Did 10 recv's in a row.  Wait for another FD_READ\r\n");
}

void destroyWindowNow() {
  Module& m = mod();
  if (m.window) DestroyWindow(m.window);
  m.window = nullptr;
  m.destroyPending = false;
}

LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kSocketMessage) return DefWindowProc(hwnd, msg, wParam, lParam);
  Module& m = mod();
  ++m.procDepth;
  SOCKET s = wParam;
  WORD event = WSAGETSELECTEVENT(lParam);
  if (WSAGETSELECTERROR(lParam) || event == FD_CLOSE) {
    if (NetDatagramSocket* d = findSocket(s)) closeSocket(d);
  } else if (event == FD_READ) {
    readLoop(s);
  }
  // Only the outermost call destroys the window, since a callback may have run a message loop that
  // nested further calls.
  if (--m.procDepth == 0 && m.destroyPending) destroyWindowNow();
  return 0;
}

bool ensureWindow() {
  Module& m = mod();
  // Opening a socket again after a shutdown made from a callback calls off the pending
  // destruction.
  m.destroyPending = false;
  if (m.window && IsWindow(m.window)) return true;
  m.window = platform::createMessageWindow(windowProc);
  return m.window != nullptr;
}

}  // namespace

NetDatagramSocket* NetUDPOpen(uint16_t port, uintptr_t userData, NetUDPCallback callback, uint32_t localAddr) {
  if (!ensureWindow()) return nullptr;
  SOCKET s = NetCreateBoundSocket(SOCK_DGRAM, port, localAddr);
  if (s == INVALID_SOCKET) return nullptr;
  // Without a callback FD_READ isn't asked for, so arriving datagrams are left unread.
  long mask = callback ? (FD_READ | FD_WRITE | FD_CLOSE) : (FD_WRITE | FD_CLOSE);
  if (WSAAsyncSelect(s, mod().window, kSocketMessage, mask) != 0) {
    NetCloseSocket(s);
    return nullptr;
  }
  auto* d = mod().sockets.insertAs<NetDatagramSocket>(static_cast<uint32_t>(s));
  if (!d) {
    NetCloseSocket(s);
    return nullptr;
  }
  d->socket = s;
  d->userData = userData;
  d->callback = callback;
  return d;
}

void NetUDPClose(NetDatagramSocket* d) {
  if (valid(d)) closeSocket(d);
}

void NetUDPCloseAll() {
  // The count is read afresh for each pass because a close callback may itself close or open
  // sockets.
  HandleTable& t = mod().sockets;
  while (t.count()) closeSocket(t.atAs<NetDatagramSocket>(t.count() - 1));
}

bool NetUDPSendBuffer(NetDatagramSocket* d, const void* data, uint32_t length, uint32_t addr, uint16_t port) {
  if (!valid(d) || !data) return false;
  sockaddr_in to = NetFillAddress(addr, port);
  int n = sendto(d->socket, static_cast<const char*>(data), static_cast<int>(length), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
  return n == static_cast<int>(length);
}

bool NetUDPSendTo(NetDatagramSocket* d, const void* message, uint32_t addr, uint16_t port) {
  if (!message) return false;
  // The length word counts itself: a first word of 20 sends 20 bytes, those four included.
  return NetUDPSendBuffer(d, message, netmsg::loadU32(message), addr, port);
}

bool NetUDPBroadcast(NetDatagramSocket* d, const void* message, uint16_t port) {
  return NetUDPSendTo(d, message, INADDR_BROADCAST, port);
}

void NetUDPShutdown() {
  NetUDPCloseAll();
  if (mod().procDepth > 0) mod().destroyPending = true;
  else destroyWindowNow();
}

void NetUDPRelease() {
  Module& m = mod();
  if (m.window || m.sockets.count()) return;
  g_mod.release();
}
