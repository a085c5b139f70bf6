#pragma once
// Datagram sockets driven by a hidden window, like the message stream.
#include <cstdint>

#include "Net/NetUtils.h"

// (event, user data, datagram, length, sender address): event 4 a datagram
// arrived, event 5 the socket closed.
using NetUDPCallback = void (*)(int event, uintptr_t userData, void* datagram, uint32_t length, uint32_t from);

struct NetDatagramSocket {
  uint32_t key;  // the socket handle: the table key
  SOCKET socket;
  int32_t inCallback;
  uintptr_t userData;
  NetUDPCallback callback;
};

// A bound datagram socket; read, write and close notifications with a
// callback, write and close without. None on failure.
NetDatagramSocket* NetUDPOpen(uint16_t port, uintptr_t userData, NetUDPCallback callback, uint32_t localAddr);
void NetUDPClose(NetDatagramSocket* d);
// Every socket, last first, each with its close event.
void NetUDPCloseAll();
// A datagram whose first 32-bit word is its own length, sent whole.
bool NetUDPSendTo(NetDatagramSocket* d, const void* message, uint32_t addr, uint16_t port);
bool NetUDPBroadcast(NetDatagramSocket* d, const void* message, uint16_t port);
bool NetUDPSendBuffer(NetDatagramSocket* d, const void* data, uint32_t length, uint32_t addr, uint16_t port);
// Closes every socket and destroys the hidden window.
void NetUDPShutdown();
// Frees the module's own record once it holds nothing (after the shutdown).
void NetUDPRelease();
