#pragma once
// Internal seam of the Windows Sockets stand-in: the POSIX side, with plain
// integers only, so that neither translation unit sees the other's names.
// Addresses and ports are in network byte order; handles are our own ids
// (0 is none). Every failing call sets the thread's socket error.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace wsimpl {

void setError(int wsaError);
int error();

int startup();
int cleanup();
bool started();

uintptr_t create(int type);  // 1 stream, 2 datagram
int close(uintptr_t s);
int shutdown(uintptr_t s, int how);  // 0 receive, 1 send, 2 both
int bind(uintptr_t s, uint32_t addr, uint16_t port);
int listen(uintptr_t s, int backlog);
uintptr_t accept(uintptr_t s, uint32_t* addr, uint16_t* port);
int connect(uintptr_t s, uint32_t addr, uint16_t port);
int send(uintptr_t s, const void* data, int len);
int recv(uintptr_t s, void* data, int len, bool peek);
int sendTo(uintptr_t s, const void* data, int len, uint32_t addr, uint16_t port);
int recvFrom(uintptr_t s, void* data, int len, uint32_t* addr, uint16_t* port);

enum class Option { ReuseAddr, Broadcast, Linger, NoDelay, SendBuffer, ReceiveBuffer, Error };
int setOption(uintptr_t s, Option o, int value, int value2);
int getOption(uintptr_t s, Option o, int* value);
int localName(uintptr_t s, uint32_t* addr, uint16_t* port);
int peerName(uintptr_t s, uint32_t* addr, uint16_t* port);
int setNonBlocking(uintptr_t s, bool on);
int bytesReadable(uintptr_t s, uint32_t* n);

int hostName(char* name, int size);
bool resolve(const char* name, std::vector<uint32_t>* addrs, std::string* canonical);
uint32_t parseDotted(const char* text);

int asyncSelect(uintptr_t s, HWND hwnd, UINT msg, long events);

}  // namespace wsimpl
