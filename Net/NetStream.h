#pragma once
// The message stream: TCP connections in non-blocking mode whose events
// arrive as window messages on one hidden window of the user-interface
// thread. Messages are framed by a 32-bit length (bit 31: the body is a zlib
// stream) and a 16-bit type; partial input is gathered until whole messages
// are present and each is handed to the connection's callback.
//
// Addresses are IPv4 values in network byte order, ports in host order.
//
// The socket events come as WM_USER + 1, posted by the notifier thread of the
// Windows Sockets stand-in (platform/win32/winsock.h), so every callback runs
// on the user-interface thread, in order with the other messages.
#include <cstdint>
#include <string>

#include "Net/NetUtils.h"
#include "platform/win32/types.h"

// Events of a connection callback.
enum NetStreamEvent : int {
  kNetAcceptQuery = 1,  // user data: pointer to the user-data word; message: 4-byte remote address
  kNetAccepted = 2,
  kNetConnected = 3,
  kNetMessage = 4,  // message from its header on, always uncompressed
  kNetClosed = 5,
};

// (event, user data, message, length); for a message, 0 stops the delivery
// of further messages from the same read.
using NetStreamCallback = int (*)(int event, uintptr_t userData, void* message, uint32_t length);

constexpr uint32_t kNetConnectionTag = 0x4D37AC29;
constexpr uint32_t kNetBufferStep = 8096;

struct NetConnection {
  uint32_t key;  // the socket handle: the table key
  SOCKET socket;
  int32_t connected;
  int32_t sentSinceCheck;
  int32_t inCallback;
  int32_t posting;
  int32_t notifyOnClose;
  int32_t compress;
  uint32_t threshold;
  uintptr_t userData;
  uint32_t queueLength;
  uint32_t queueCapacity;
  uint8_t* queue;
  uint32_t held;
  uint32_t capacity;
  uint8_t* buffer;
  uint16_t listenPort;
  uint32_t remoteAddr;
  uint16_t remotePort;
  uint64_t connectTime;   // milliseconds of the loop's clock
  uint64_t bytesSent;
  uint64_t bytesReceived;
  uint64_t lastReceive;   // milliseconds of the loop's clock
  NetStreamCallback callback;
  uint32_t tag;
  int32_t noKeepAlive;    // this side never sends keep-alives on it
};

// Starts a connection. Fails (none) for port 0 or no callback. Asynchronous:
// returned unconnected, completion is event 3; synchronous: completed here.
NetConnection* NetStreamConnect(uint16_t remotePort, uint32_t remoteAddr, uintptr_t userData,
                                NetStreamCallback callback, bool synchronous, uint32_t localAddr);
// Mode 0 compresses by the connection's rule, 1 always, 2 never. The first
// word of the message is its length. 1 when sent or queued.
int NetStreamSend(NetConnection* c, const void* message, int mode = 0);
// Bytes as they are, whatever their length word says (for tests of a peer's
// defences); 1 when sent or queued.
int NetStreamSendRaw(NetConnection* c, const void* data, uint32_t length);
// Closes one connection (or all, last first, with none) without close event.
void NetStreamDisconnect(NetConnection* c);
// Listening: events 1 and 2 for each inbound connection.
bool NetStreamListen(uint16_t port, NetStreamCallback callback, uint32_t localAddr);
void NetStreamFreePort(uint16_t port);
bool NetStreamClosePortSocket(uint16_t port);
// Stores the flag and max(threshold, 8); returns the previous flag.
bool NetStreamSetCompression(NetConnection* c, bool enabled, uint32_t threshold);
// Each nonzero value (seconds) replaces the current one (initially 120, 300).
void NetStreamSetKeepAlive(uint16_t intervalSeconds, uint16_t silenceLimitSeconds);
void NetStreamKeepAlive(uint16_t* intervalSeconds, uint16_t* silenceLimitSeconds);
// This side stops sending keep-alives on the connection (a peer gone quiet).
void NetStreamSetQuiet(NetConnection* c, bool quiet);
// True for 127.0.0.1, or an address in 192..253.x.y.z sharing the first
// three octets with the socket's own address.
bool NetStreamIsLocalPeer(NetConnection* c, uint32_t remoteAddr);

uint32_t NetStreamRemoteAddress(NetConnection* c);
uint16_t NetStreamRemotePort(NetConnection* c);
int NetStreamQueueLength(NetConnection* c);  // -1 for none
// "<received> bytes", "<sent> bytes" and the time since connect "hh:mm:ss".
std::string NetStreamStatistics(NetConnection* c);
// The live record of a socket, or none.
NetConnection* NetStreamFind(SOCKET s);
bool NetStreamIsValid(NetConnection* c);

// The hidden window (created on demand before each outbound connection).
bool NetStreamEnsureWindow();
HWND NetStreamWindow();
// The keep-alive check that the window's 10-second timer runs.
void NetStreamCheckConnections();
// Disconnects everything, frees every port and destroys the hidden window.
void NetStreamShutdown();
// Frees the module's own record once it holds nothing (after the shutdown);
// a later call makes it afresh.
void NetStreamRelease();

// Bounds on what a peer may make us hold: a message (compressed length)
// and an inflated message. Larger ones close the connection. 16 MiB each
// unless set.
void NetStreamSetLimits(uint32_t maxMessage, uint32_t maxInflated);
