/*
 * Runs framed TCP connections from one message window: WSAAsyncSelect turns socket events into
 * window messages, which windowProc dispatches. Received bytes gather in a connection's buffer
 * until postMessages can hand whole messages to the owner's callback; outgoing bytes go to the
 * socket at once or wait in the connection's queue. Connections, ports, limits and the window
 * share one Module without locks, so calls belong on the window's thread. While inCallback is set
 * a close only clears connected, and the code that ran the callback finishes it.
 */
#include "Net/NetStream.h"

#include <cstdio>
#include <cstring>

#include "Net/ClientUtils.h"
#include "Net/NetCompress.h"
#include "Net/NetMessages.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"

using namespace winsock;

namespace {

constexpr UINT kSocketMessage = WM_USER + 1;
constexpr UINT_PTR kCheckTimer = 1;
constexpr UINT kCheckPeriodMs = 10000;
constexpr const char* kModule = "NetStream";

// The record can outlive its socket: NetStreamClosePortSocket leaves INVALID_SOCKET here while the
// port stays reserved.
struct NetListenPort {
  uint32_t port;  // the table key
  NetStreamCallback callback;
  SOCKET socket;
};

// procDepth counts the windowProc calls in progress; destroyPending asks the outermost of them to
// destroy the window on its way out.
struct Module {
  HWND window = nullptr;
  int procDepth = 0;
  bool destroyPending = false;
  HandleTable connections{sizeof(NetConnection)};
  HandleTable ports{sizeof(NetListenPort)};
  // Both are in seconds. With 120 and 300, checks run at least 120 seconds apart, and a peer is
  // dropped once it has been silent for more than 300 whole seconds.
  uint16_t keepAliveInterval = 120;
  uint16_t silenceLimit = 300;
  uint64_t lastCheck = 0;
  uint32_t masks[3] = {0, 0, 0};
  // 16u << 20 is 16777216 bytes. A longer length word, or a body that inflates past maxInflated,
  // ends the connection.
  uint32_t maxMessage = 16u << 20;
  uint32_t maxInflated = 16u << 20;
};

// A library that holds connections may shut them down from its own exit
// code, whatever the order in which statics go (see ModuleState).
ModuleState<Module> g_mod;

Module& mod() { return g_mod.get(); }

uint64_t nowMs() { return GetTickCount64(); }

// Writes a line when the logging level is at least the given level; level 0 turns logging off.
// kNetCurrentError is replaced by the thread's last Winsock error, so log before making another
// socket call that could change it.
void streamLog(int level, bool suppress, NetConnection* c, int line, const char* text, int error,
               const char* suffix = "") {
  if (NetLoggingLevel() == 0 || NetLoggingLevel() < level || suppress) return;
  if (error == kNetCurrentError) error = WSAGetLastError();
  const char* addr = "Unknown";
  int port = 0;
  if (c) {
    if (c->tag != kNetConnectionTag) {
      suffix = " has a Bad Connection Magic Cookie";
      addr = "0";
      error = 0;
    } else {
      addr = c->remoteAddr ? NetFormatAddress(c->remoteAddr) : "0";
      port = c->remotePort;
    }
  }
  char buf[700];
  std::snprintf(buf, sizeof buf, "NetLog (WSA Err: %d), %s%s, IPAddr=%s(%d). File %s: line %d.\n", error,
                text ? text : "", suffix, addr, port, kModule, line);
  NetWriteLogLine(buf);
}

// A macro so that __LINE__ is the line of the caller.
#define SLOG(level, conn, text, err) streamLog(level, false, conn, __LINE__, text, err)

void closeConnection(NetConnection* c);

bool tagOk(NetConnection* c, const char* what) {
  if (c->tag == kNetConnectionTag) return true;
  streamLog(1, false, c, __LINE__, what, 0);
  return false;
}

// The queue grows by whole steps of 8096 bytes.
bool appendToQueue(NetConnection* c, const uint8_t* data, uint32_t n) {
  uint64_t need = static_cast<uint64_t>(c->queueLength) + n;
  // NetSend is given the length as an int, so the queue must never pass 0x7FFFFFFF bytes.
  if (need > 0x7FFFFFFFu) return false;
  if (need > c->queueCapacity) {
    // Rounds up to whole steps: 8096 bytes need one step, 8097 need two, which is 16192.
    uint32_t cap = static_cast<uint32_t>(((need - 1) / kNetBufferStep + 1) * kNetBufferStep);
    void* p = MemReAlloc(c->queue, cap, false);
    if (!p) return false;
    c->queue = static_cast<uint8_t*>(p);
    c->queueCapacity = cap;
  }
  std::memcpy(c->queue + c->queueLength, data, n);
  c->queueLength += n;
  return true;
}

// Sends from the front of the queue and moves what is left down. With closeOnError a failure
// closes the connection, which can free c, so a caller must not touch c after false. Without it,
// closing is left to the caller.
bool flushBuffer(NetConnection* c, bool closeOnError) {
  if (!tagOk(c, "flush_buffer")) return false;
  if (c->queueLength == 0) return true;
  int sent = NetSend(c->socket, c->queue, static_cast<int>(c->queueLength));
  if (sent < 0) {
    if (closeOnError) {
      SLOG(1, c, "flush_buffer() received error calling NetSend()", kNetCurrentError);
      closeConnection(c);
    }
    return false;
  }
  // Nothing was taken this time; the queue stays as it is for a later flush.
  if (sent == 0) return true;
  c->sentSinceCheck = 1;
  c->bytesSent += static_cast<uint64_t>(sent);
  uint32_t left = c->queueLength - static_cast<uint32_t>(sent);
  if (left == 0) {
    c->queue = static_cast<uint8_t*>(MemFree(c->queue));
    // Capacity drops to zero along with the buffer, so the next append allocates again.
    c->queueCapacity = 0;
  } else {
    std::memmove(c->queue, c->queue + sent, left);
  }
  c->queueLength = left;
  return true;
}

// Sends what the socket takes now and queues the rest, in order.
bool sendOrQueue(NetConnection* c, const uint8_t* data, uint32_t n) {
  // Direct sending is allowed only with an empty queue, otherwise new bytes would overtake older
  // ones. Before the connection is up everything is queued, and setConnection flushes it.
  if (c->connected && c->queueLength == 0) {
    int sent = NetSend(c->socket, data, static_cast<int>(n));
    if (sent < 0) return false;
    if (sent > 0) {
      c->sentSinceCheck = 1;
      c->bytesSent += static_cast<uint64_t>(sent);
    }
    if (static_cast<uint32_t>(sent) < n) return appendToQueue(c, data + sent, n - static_cast<uint32_t>(sent));
    return true;
  }
  if (!appendToQueue(c, data, n)) return false;
  return c->connected ? flushBuffer(c, false) : true;
}

// Ends a connection and frees its record, so c is dangling afterwards unless the close was
// deferred. The order matters: the socket is closed and the tag cleared before kNetClosed is sent,
// so a call made with this handle from that callback fails NetStreamIsValid. The buffers and the
// record go last.
void closeConnection(NetConnection* c) {
  SLOG(3, c, "close_connection() called", 0);
  c->connected = 0;
  if (c->inCallback) return;  // whoever runs the callback closes again afterwards
  NetCloseSocket(c->socket);
  c->tag = 0;
  // Makes a nested close from the kNetClosed callback return early instead of freeing the record
  // twice.
  c->inCallback = c->notifyOnClose;
  if (c->notifyOnClose && c->callback) c->callback(kNetClosed, c->userData, nullptr, 0);
  // Logged without c, because its tag is already 0 and would be reported as a bad cookie.
  SLOG(3, nullptr, "close_connection() completed", 0);
  MemFree(c->queue);
  MemFree(c->buffer);
  mod().connections.removeRecord(c);
}

// The lower bound also guarantees that postMessages moves forward by at least 8 bytes for each
// message.
bool validLength(uint32_t len) { return len >= netmsg::kHeaderSize && len <= mod().maxMessage; }

// Inflates into a separate buffer that lives only for the callback, so an owner that wants to keep
// the message must copy it. The length word is rewritten to the inflated size with the compression
// bit clear, so the owner sees an ordinary message.
bool postCompressed(NetConnection* c, uint8_t* msg, uint32_t len, int* cont) {
  uint32_t total = len;
  uint8_t* inflated = InflateMessage(msg, &total, netmsg::kHeaderSize, mod().maxInflated);
  if (!inflated) {
    SLOG(1, c, "post_compressed_message() failed decompression", 0);
    return false;
  }
  netmsg::storeU32(inflated, total);
  *cont = c->callback(kNetMessage, c->userData, inflated, total);
  MemFree(inflated);
  return true;
}

// Hands every complete message to the callback; unconsumed bytes move to
// the front. Reads nested inside a callback append behind them.
bool postMessages(NetConnection* c) {
  uint32_t pos = 0;
  int cont = 1;
  // Four bytes are enough to read the length word; the rest of the message may still be on its
  // way. held is read afresh on each pass because a nested read can raise it.
  while (c->connected && c->held - pos >= 4) {
    uint8_t* msg = c->buffer + pos;
    uint32_t word = netmsg::loadU32(msg);
    uint32_t len = word & netmsg::kLengthMask;
    if (!validLength(len)) {
      SLOG(1, c, "post_messages() got a message length out of bounds", 0);
      return false;
    }
    if (len > c->held - pos) break;
    if (word & netmsg::kCompressedBit) {
      if (!postCompressed(c, msg, len, &cont)) return false;
    } else {
      cont = c->callback(kNetMessage, c->userData, msg, len);
    }
    // The callback closed the connection. inCallback kept the record alive, and false makes
    // messageReceive finish the close.
    if (!c->connected) return false;
    pos += len;
    if (pos == c->held) {
      c->held = 0;
      return true;
    }
    // A zero from the callback stops the dispatch after this message, which counts as consumed;
    // the messages behind it stay buffered for a later pass.
    if (!cont) break;
  }
  // With 50 bytes held and messages of 20 and 40, the first is delivered, the second lacks 10
  // bytes, and its 30 bytes move to the front.
  if (pos) {
    std::memmove(c->buffer, c->buffer + pos, c->held - pos);
    c->held -= pos;
  }
  return true;
}

// Rounds up to whole steps: with a step of 8096, a 20000-byte message gets three, or 24288 bytes.
bool reallocRecvBuffer(NetConnection* c, uint32_t length) {
  uint32_t cap = ((length - 1) / kNetBufferStep + 1) * kNetBufferStep;
  void* p = MemReAlloc(c->buffer, cap, false);
  if (!p) return false;
  c->buffer = static_cast<uint8_t*>(p);
  c->capacity = cap;
  return true;
}

// 1 when the read loop may read again.
int messageReceive(SOCKET s) {
  NetConnection* c = NetStreamFind(s);
  if (!c || !c->connected) return 0;
  if (!tagOk(c, "message_receive")) return 0;
  uint32_t room = c->capacity - c->held;
  if (room > 0) {
    int n = NetReceive(c->socket, c->buffer + c->held, static_cast<int>(room));
    if (n < 0) {
      SLOG(1, c, "message_receive() got Length==SOCKET_ERROR calling NetReceive()", kNetCurrentError);
      closeConnection(c);
      return 0;
    }
    if (n == 0) return 0;
    c->bytesReceived += static_cast<uint64_t>(n);
    c->held += static_cast<uint32_t>(n);
    c->lastReceive = nowMs();
  } else if (c->posting) {
    return 0;  // a full buffer waits for the dispatch that is under way
  }
  if (c->held >= 4) {
    uint32_t len = netmsg::frameLength(c->buffer);
    if (!validLength(len)) {
      SLOG(1, c, "message_receive() got a message length out of bounds", 0);
      closeConnection(c);
      return 0;
    }
    // The buffer is full and still does not hold the first message, so it has to grow before
    // anything more can be read.
    if (c->held == c->capacity && len > c->held) {
      // A callback further up the stack may be reading a message in place, so the buffer must not
      // move now.
      if (c->posting) return 0;
      if (!reallocRecvBuffer(c, len)) {
        SLOG(1, c, "realloc_recv_buffer() failed MemReAlloc()", 0);
        closeConnection(c);
        return 0;
      }
      return 1;
    }
  }
  if (c->posting) {
    SLOG(2, c, "receive_message() called while already posting msg. Returning with no action.", 0);
    return 1;
  }
  c->posting = 1;
  c->inCallback = 1;
  bool ok = postMessages(c);
  // Both flags must be cleared before the close below, which would otherwise be deferred again.
  c->posting = 0;
  c->inCallback = 0;
  if (!ok) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "message_receive() got error calling post_messages(), BytesSent=%d, BytesRecv=%d, bConnected=%d",
                  static_cast<int>(c->bytesSent), static_cast<int>(c->bytesReceived), c->connected);
    SLOG(1, c, text, 0);
    closeConnection(c);
    return 0;
  }
  return 1;
}

void readLoop(SOCKET s) {
  // The limit keeps one busy socket from holding up the message loop. Winsock posts another
  // FD_READ when data is still waiting after a recv.
  for (int i = 0; i < 10; ++i)
    if (!messageReceive(s)) return;
  SLOG(2, NetStreamFind(s), "NetStream() did 10 recv's in a row. Waiting for another FD_READ", 0);
}

void setConnection(SOCKET s) {
  NetConnection* c = NetStreamFind(s);
  if (!c) {
    SLOG(1, nullptr, "set_connection cannot locate hSocket", 0);
    return;
  }
  if (!tagOk(c, "set_connection")) return;
  c->connected = 1;
  c->connectTime = c->lastReceive = nowMs();
  // Bytes queued before the connection was up go out first. If that flush fails it has already
  // closed the connection, so the callback must not run with c.
  if (flushBuffer(c, true)) c->callback(kNetConnected, c->userData, nullptr, 0);
}

NetListenPort* findPort(uint16_t port) { return mod().ports.findAs<NetListenPort>(port); }

void acceptOn(SOCKET listening) {
  sockaddr_in from{};
  int len = sizeof from;
  SOCKET s = accept(listening, reinterpret_cast<sockaddr*>(&from), &len);
  if (s == INVALID_SOCKET) return;
  // An accepted socket inherits the listener's event selection, which is FD_ACCEPT alone, so it
  // needs its own.
  if (WSAAsyncSelect(s, mod().window, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    closesocket(s);
    return;
  }
  // The local port leads back to the listening record, and so to the callback that owns the new
  // connection.
  uint16_t localPort = 0;
  NetListenPort* port = NetLocalAddress(s, nullptr, &localPort) ? findPort(localPort) : nullptr;
  if (!port) {
    NetCloseSocket(s);
    return;
  }
  auto* c = mod().connections.insertAs<NetConnection>(static_cast<uint32_t>(s));
  if (!c) {
    NetCloseSocket(s);
    return;
  }
  c->socket = s;
  c->tag = kNetConnectionTag;
  c->remoteAddr = from.sin_addr.s_addr;
  c->remotePort = ntohs(from.sin_port);
  c->inCallback = 1;
  // The query callback receives the address of word as its user data and can store its own value
  // there; that value is the user data of later callbacks. Left alone, it is the connection
  // pointer.
  uintptr_t word = reinterpret_cast<uintptr_t>(c);
  uint32_t remote = c->remoteAddr;
  // Copied out first, because the callback may free the port and its record.
  NetStreamCallback cb = port->callback;
  uint16_t portNumber = static_cast<uint16_t>(port->port);
  // A zero answer refuses the peer. The record is dropped directly, without kNetClosed, as the
  // owner never took the connection.
  if (!cb(kNetAcceptQuery, reinterpret_cast<uintptr_t>(&word), &remote, 4)) {
    NetCloseSocket(s);
    mod().connections.removeRecord(c);
    return;
  }
  c->buffer = static_cast<uint8_t*>(MemAlloc(kNetBufferStep, false));
  if (!c->buffer) {
    NetCloseSocket(s);
    mod().connections.removeRecord(c);
    return;
  }
  c->capacity = kNetBufferStep;
  c->inCallback = 0;
  c->listenPort = portNumber;
  c->callback = cb;
  c->userData = word;
  c->notifyOnClose = 1;
  c->threshold = 8;
  c->connected = 1;
  c->connectTime = c->lastReceive = nowMs();
  c->inCallback = 1;
  cb(kNetAccepted, c->userData, nullptr, 0);
  c->inCallback = 0;
  // The owner closed the connection inside kNetAccepted, where the close was deferred; finish it
  // now.
  if (!c->connected) closeConnection(c);
}

void handleSocketEvent(WPARAM wParam, LPARAM lParam) {
  SOCKET s = wParam;
  WORD event = WSAGETSELECTEVENT(lParam);
  WORD error = WSAGETSELECTERROR(lParam);
  // An error ends the connection whatever the event was, so a failed asynchronous connect also
  // reaches the owner as kNetClosed.
  if (error || event == FD_CLOSE) {
    if (error) SLOG(1, NetStreamFind(s), "message_proc() received WSA error msg", error);
    if (NetConnection* c = NetStreamFind(s)) closeConnection(c);
    return;
  }
  switch (event) {
    case FD_READ:
      readLoop(s);
      break;
    case FD_WRITE:
      if (NetConnection* c = NetStreamFind(s)) flushBuffer(c, true);
      break;
    case FD_ACCEPT:
      acceptOn(s);
      break;
    case FD_CONNECT:
      setConnection(s);
      break;
  }
}

void destroyWindowNow() {
  Module& m = mod();
  if (!m.window) return;
  KillTimer(m.window, kCheckTimer);
  DestroyWindow(m.window);
  m.window = nullptr;
  m.destroyPending = false;
}

LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Module& m = mod();
  if (msg != WM_TIMER && msg != kSocketMessage) return DefWindowProc(hwnd, msg, wParam, lParam);
  // A callback can pump messages and bring control back here, so the depth is a count and not a
  // flag.
  ++m.procDepth;
  if (msg == WM_TIMER) NetStreamCheckConnections();
  else handleSocketEvent(wParam, lParam);
  // The window may only go once nothing of ours runs inside it.
  if (--m.procDepth == 0 && m.destroyPending) destroyWindowNow();
  return 0;
}

// The deferral itself happens in closeConnection, through inCallback.
void closeOrDefer(NetConnection* c) { closeConnection(c); }

}  // namespace

NetConnection* NetStreamFind(SOCKET s) {
  if (s == INVALID_SOCKET) return nullptr;
  auto* c = mod().connections.findAs<NetConnection>(static_cast<uint32_t>(s));
  // The table key holds only 32 bits of the socket, so the full value is compared as well.
  return c && c->socket == s ? c : nullptr;
}

// Looks the pointer up in the table before reading through it, so a handle whose record has been
// removed is not dereferenced.
bool NetStreamIsValid(NetConnection* c) {
  if (!c) return false;
  HandleTable& t = mod().connections;
  for (size_t i = 0; i < t.count(); ++i)
    if (t.at(i) == c) return c->tag == kNetConnectionTag;
  return false;
}

bool NetStreamEnsureWindow() {
  Module& m = mod();
  // Cancels a destruction still pending from a shutdown made inside a callback, so the existing
  // window stays in use.
  if (m.destroyPending) m.destroyPending = false;
  if (m.window && IsWindow(m.window)) return true;
  m.window = platform::createMessageWindow(windowProc);
  if (!m.window) return false;
  m.masks[0] = NetParseAddress("255.255.255.000");
  m.masks[1] = NetParseAddress("255.000.000.000");
  m.masks[2] = NetParseAddress("127.000.000.001");
  m.lastCheck = nowMs();
  if (!SetTimer(m.window, kCheckTimer, kCheckPeriodMs, nullptr)) {
    DestroyWindow(m.window);
    m.window = nullptr;
    return false;
  }
  return true;
}

HWND NetStreamWindow() { return mod().window; }

// Opens a connection and returns its handle, or null on failure. In asynchronous mode the handle
// comes back before the link is up, and kNetConnected follows with FD_CONNECT; messages sent in
// between are queued. In synchronous mode kNetConnected runs before this returns.
NetConnection* NetStreamConnect(uint16_t remotePort, uint32_t remoteAddr, uintptr_t userData,
                                NetStreamCallback callback, bool synchronous, uint32_t localAddr) {
  if (remotePort == 0 || !callback) return nullptr;
  if (!NetStreamEnsureWindow()) return nullptr;
  Module& m = mod();
  SOCKET s = NetCreateBoundSocket(SOCK_STREAM, 0, localAddr);
  if (s == INVALID_SOCKET) return nullptr;
  // WSAAsyncSelect makes a socket non-blocking, so a synchronous connect has to postpone it until
  // connect() has returned.
  if (!synchronous && WSAAsyncSelect(s, m.window, kSocketMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) != 0) {
    NetCloseSocket(s);
    return nullptr;
  }
  auto* c = m.connections.insertAs<NetConnection>(static_cast<uint32_t>(s));
  if (!c) {
    NetCloseSocket(s);
    return nullptr;
  }
  c->socket = s;
  c->tag = kNetConnectionTag;
  c->notifyOnClose = 1;
  c->threshold = 8;
  c->userData = userData;
  c->callback = callback;
  c->buffer = static_cast<uint8_t*>(MemAlloc(kNetBufferStep, false));
  c->capacity = c->buffer ? kNetBufferStep : 0;
  sockaddr_in to = NetFillAddress(remoteAddr, remotePort);
  int rc = c->buffer ? connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) : SOCKET_ERROR;
  // WSAEWOULDBLOCK is the normal answer of a non-blocking connect that is under way.
  bool started = c->buffer && (rc == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
  if (!started) {
    SLOG(2, c, "NetStreamConnect() failed connection", kNetCurrentError);
    // The null result already tells the caller, so no kNetClosed is sent as well.
    c->notifyOnClose = 0;
    closeConnection(c);
    return nullptr;
  }
  c->remoteAddr = remoteAddr;
  c->remotePort = remotePort;
  if (synchronous) {
    if (WSAAsyncSelect(s, m.window, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      c->notifyOnClose = 0;
      closeConnection(c);
      return nullptr;
    }
    // FD_CONNECT was not selected here, so the connected state is set directly. The flush or the
    // callback may close the connection, hence the check before c is returned.
    setConnection(s);
    if (!NetStreamIsValid(c)) return nullptr;
  }
  return c;
}

// Sends one framed message and returns 1 once it is sent or queued. Mode 2 never compresses, mode
// 1 always tries, and other modes follow the connection's setting and then only for lengths above
// its threshold. A failure closes the connection, so the handle may be gone after 0.
int NetStreamSend(NetConnection* c, const void* message, int mode) {
  if (!NetStreamIsValid(c) || !message) return 0;
  auto* msg = static_cast<const uint8_t*>(message);
  uint32_t len = netmsg::frameLength(msg);
  if (len < netmsg::kHeaderSize) return 0;
  bool wantCompress = mode != 2 && (mode == 1 || (c->compress && len > c->threshold));
  uint8_t* copy = nullptr;
  if (wantCompress) {
    bool compressed = false;
    copy = CompressMessage(msg, &len, &compressed, netmsg::kHeaderSize);
    if (!copy) {
      SLOG(1, c, "NetStreamSend() failed calling send_data()", 0);
      closeOrDefer(c);
      return 0;
    }
    // Bit 31 marks a deflated body: a total of 1200 bytes (0x4B0) is written as 0x800004B0. The
    // bit stays clear when CompressMessage returned a plain copy.
    netmsg::storeU32(copy, len | (compressed ? netmsg::kCompressedBit : 0));
    msg = copy;
  }
  bool ok = sendOrQueue(c, msg, len);
  // sendOrQueue has copied any unsent bytes into the queue, so the copy is no longer needed.
  MemFree(copy);
  if (!ok) {
    SLOG(1, c, "NetStreamSend() failed calling send_data()", kNetCurrentError);
    closeOrDefer(c);
    return 0;
  }
  return 1;
}

// Sends bytes as they are, with no length check or compression; framing is up to the caller.
int NetStreamSendRaw(NetConnection* c, const void* data, uint32_t length) {
  if (!NetStreamIsValid(c) || !data || !length) return 0;
  if (!sendOrQueue(c, static_cast<const uint8_t*>(data), length)) {
    closeOrDefer(c);
    return 0;
  }
  return 1;
}

// An explicit disconnect lets the bytes already handed to the system go out
// before the end (a logoff, a redirect): no reset, as for a dead peer.
static void closeGracefully(NetConnection* c) {
  linger off{0, 0};
  setsockopt(c->socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off);
  // closeOnError is off because the caller closes straight afterwards.
  if (c->queueLength && c->connected) flushBuffer(c, false);
}

// Closes one connection, or all of them when c is null, without sending kNetClosed. Called from
// inside a connection's own callback, it only marks the connection, and notifyOnClose stays 0 for
// the close that follows.
void NetStreamDisconnect(NetConnection* c) {
  if (c) {
    if (!NetStreamIsValid(c)) return;
    closeGracefully(c);
    c->notifyOnClose = 0;
    SLOG(2, c, "NetStreamDisconnect() called with hConnect", 0);
    closeConnection(c);
    return;
  }
  HandleTable& t = mod().connections;
  // Goes backwards because closeConnection removes records from the table during the walk.
  for (size_t i = t.count(); i-- > 0;) {
    auto* r = t.atAs<NetConnection>(i);
    if (!r || r->tag != kNetConnectionTag) continue;
    closeGracefully(r);
    r->notifyOnClose = 0;
    SLOG(5, r, "NetStreamDisconnect() called for all connections", 0);
    closeConnection(r);
    if (i > t.count()) i = t.count();
  }
}

bool NetStreamListen(uint16_t port, NetStreamCallback callback, uint32_t localAddr) {
  if (!callback || findPort(port) || !NetStreamEnsureWindow()) return false;
  SOCKET s = NetCreateBoundSocket(SOCK_STREAM, port, localAddr);
  if (s == INVALID_SOCKET) return false;
  // The record is needed before any FD_ACCEPT is handled, since acceptOn finds the callback
  // through it.
  auto* p = mod().ports.insertAs<NetListenPort>(port);
  if (!p) {
    NetCloseSocket(s);
    return false;
  }
  p->callback = callback;
  p->socket = s;
  if (listen(s, 5) != 0 || WSAAsyncSelect(s, mod().window, kSocketMessage, FD_ACCEPT) != 0) {
    NetCloseSocket(s);
    mod().ports.remove(port);
    return false;
  }
  return true;
}

// Stops listening and also closes, without kNetClosed, the connections that were accepted on this
// port.
void NetStreamFreePort(uint16_t port) {
  NetListenPort* p = findPort(port);
  if (!p) return;
  NetCloseSocket(p->socket);
  mod().ports.remove(port);
  HandleTable& t = mod().connections;
  for (size_t i = t.count(); i-- > 0;) {
    auto* r = t.atAs<NetConnection>(i);
    if (!r || r->listenPort != port || r->tag != kNetConnectionTag) continue;
    r->notifyOnClose = 0;
    SLOG(5, r, "NetStreamFreePort() disconnecting all ports", 0);
    closeConnection(r);
    if (i > t.count()) i = t.count();
  }
}

// Closes only the listening socket, so accepted connections carry on. The port record stays, and
// NetStreamListen refuses the port until NetStreamFreePort is called.
bool NetStreamClosePortSocket(uint16_t port) {
  NetListenPort* p = findPort(port);
  if (!p || p->socket == INVALID_SOCKET) return false;
  NetCloseSocket(p->socket);
  p->socket = INVALID_SOCKET;
  return true;
}

// Returns the previous setting, so false can mean either that compression was off or that the
// handle is invalid. The threshold is never below 8, the size of a bare header.
bool NetStreamSetCompression(NetConnection* c, bool enabled, uint32_t threshold) {
  if (!NetStreamIsValid(c)) return false;
  bool previous = c->compress != 0;
  c->compress = enabled ? 1 : 0;
  c->threshold = threshold < 8 ? 8 : threshold;
  return previous;
}

// A zero leaves that value unchanged. The settings apply to all connections.
void NetStreamSetKeepAlive(uint16_t interval, uint16_t limit) {
  if (interval) mod().keepAliveInterval = interval;
  if (limit) mod().silenceLimit = limit;
}

void NetStreamKeepAlive(uint16_t* interval, uint16_t* limit) {
  if (interval) *interval = mod().keepAliveInterval;
  if (limit) *limit = mod().silenceLimit;
}

void NetStreamSetQuiet(NetConnection* c, bool quiet) {
  if (NetStreamIsValid(c)) c->noKeepAlive = quiet ? 1 : 0;
}

bool NetStreamIsLocalPeer(NetConnection* c, uint32_t remoteAddr) {
  if (remoteAddr == NetParseAddress("127.0.0.1")) return true;
  if (!NetStreamIsValid(c)) return false;
  uint32_t own = 0;
  if (!NetLocalAddress(c->socket, &own)) return false;
  uint8_t first = static_cast<uint8_t>(remoteAddr & 0xFF);
  return first >= 192 && first <= 253 && (remoteAddr & 0x00FFFFFF) == (own & 0x00FFFFFF);
}

uint32_t NetStreamRemoteAddress(NetConnection* c) { return NetStreamIsValid(c) ? c->remoteAddr : 0; }
uint16_t NetStreamRemotePort(NetConnection* c) { return NetStreamIsValid(c) ? c->remotePort : 0; }
int NetStreamQueueLength(NetConnection* c) {
  // An empty queue and an invalid handle both give -1, never 0.
  return NetStreamIsValid(c) && c->queueLength ? static_cast<int>(c->queueLength) : -1;
}

std::string NetStreamStatistics(NetConnection* c) {
  if (!NetStreamIsValid(c)) return {};
  uint64_t since = c->connectTime ? nowMs() - c->connectTime : 0;
  // Received bytes come first, then sent bytes, then the time since connecting.
  return std::to_string(c->bytesReceived) + " bytes, " + std::to_string(c->bytesSent) + " bytes, " +
         DurationText(static_cast<int64_t>(since));
}

void NetStreamCheckConnections() {
  Module& m = mod();
  uint64_t now = nowMs();
  // The timer ticks every 10 seconds, but a pass waits until the keep-alive interval has gone by.
  if (now > m.lastCheck && now - m.lastCheck < static_cast<uint64_t>(m.keepAliveInterval) * 1000) return;
  m.lastCheck = now;
  HandleTable& t = m.connections;
  for (size_t i = t.count(); i-- > 0;) {
    auto* c = t.atAs<NetConnection>(i);
    if (!c || !c->connected || c->tag != kNetConnectionTag) continue;
    int64_t silent = static_cast<int64_t>(now - c->lastReceive) / 1000;
    if (silent <= m.silenceLimit) {
      // Recent traffic already shows the peer that this side is alive, so no keep-alive is due. A
      // quiet connection sends none, yet the silence limit still applies to it.
      if (c->sentSinceCheck || c->noKeepAlive) {
        c->sentSinceCheck = 0;
        continue;
      }
      auto ka = netmsg::keepAlive();
      bool ok = sendOrQueue(c, ka.data(), static_cast<uint32_t>(ka.size()));
      // sendOrQueue set this flag for the keep-alive itself; left set, it would suppress the next
      // one.
      c->sentSinceCheck = 0;
      if (!ok) {
        SLOG(2, c, "check_connections() found dead connection: send_data() failed", kNetCurrentError);
        closeConnection(c);
      }
    } else {
      SLOG(2, c, "check_connections() found dead connection: timeout hearing from other side", 0);
      closeConnection(c);
    }
    // A kNetClosed callback may close other connections too, so the index is brought back within
    // the shrunken table.
    if (i > t.count()) i = t.count();
  }
}

// Closes connections first, then ports, then the window. Inside a callback the window has to wait,
// and windowProc destroys it once the outermost call ends.
void NetStreamShutdown() {
  Module& m = mod();
  NetStreamDisconnect(nullptr);
  while (m.ports.count()) {
    auto* p = m.ports.atAs<NetListenPort>(m.ports.count() - 1);
    NetStreamFreePort(static_cast<uint16_t>(p->port));
  }
  if (m.procDepth > 0) m.destroyPending = true;
  else destroyWindowNow();
}

// Does nothing while a window, connection or port is left, so after a shutdown made inside a
// callback it has to be called again later.
void NetStreamRelease() {
  Module& m = mod();
  if (m.window || m.connections.count() || m.ports.count()) return;
  g_mod.release();
}

// The limits are read at each check, so they also affect existing connections and messages that
// are only partly received.
void NetStreamSetLimits(uint32_t maxMessage, uint32_t maxInflated) {
  Module& m = mod();
  m.maxMessage = maxMessage < netmsg::kHeaderSize ? netmsg::kHeaderSize : (maxMessage & netmsg::kLengthMask);
  m.maxInflated = maxInflated < netmsg::kHeaderSize ? netmsg::kHeaderSize : maxInflated;
}
