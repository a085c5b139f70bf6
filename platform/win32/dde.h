#pragma once
// DDE conversations between processes (the DDE management library's calls
// that a client pokes with and a server answers with). Windows of other
// processes cannot be sent messages here, so a conversation is a
// Unix-domain socket: a server that registers a service listens on
// "<runtime folder>/dde/<SERVICE>.sock" (mode 0600, in a 0700 folder), and
// holds "<SERVICE>.lock" with flock while it does. A live holder keeps the
// name; the lock of a process that died goes with it, and the next server
// removes the stale socket. The frames are in docs/dde-wire.md.
//
// Each instance belongs to the thread that called DdeInitialize: one I/O
// thread of the instance reads and writes its sockets, and every callback
// runs on the owner's thread from its message loop (a message window of the
// instance), as under Windows. A client's DdeConnect and poke wait for the
// server's answer in platform::waitUntil: the owner's messages keep running
// and the time-out is on the installed clock (a ManualClock lets it pass
// only when moved).
//
// DdeConnect to a service nobody offers fails at once; one that does not
// confirm within kDdeConnectTimeoutMs fails too. Service names are 1 to 64
// of the characters A-Z a-z 0-9 _ . - (compared without regard to case);
// string handles take code page 1004 (CP_WINANSI) only. A poke's data handle
// is the transaction's (freed by it, as under Windows) unless made with
// HDATA_APPOWNED; freeing a handle that is gone answers FALSE.
//
// Servers bound their peers: a poke over the instance's limit (64 KiB unless
// platform::ddeSetPokeLimit says otherwise) is refused without being kept,
// a peer whose frames are not well formed is disconnected, and connections
// beyond 128 at a time are closed as they come.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/win32/types.h"

struct HSZ__;
using HSZ = HSZ__*;
struct HCONV__;
using HCONV = HCONV__*;
struct HDDEDATA__;
using HDDEDATA = HDDEDATA__*;
using ULONG_PTR = uintptr_t;

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 ULONG_PTR data1, ULONG_PTR data2);

struct CONVCONTEXT;  // accepted as null only

constexpr UINT XCLASS_BOOL = 0x1000;
constexpr UINT XCLASS_DATA = 0x2000;
constexpr UINT XCLASS_FLAGS = 0x4000;
constexpr UINT XCLASS_NOTIFICATION = 0x8000;
constexpr UINT XTYPF_NOBLOCK = 0x0002;
constexpr UINT XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK;
constexpr UINT XTYP_CONNECT_CONFIRM = 0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
constexpr UINT XTYP_POKE = 0x0090 | XCLASS_FLAGS;
constexpr UINT XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;

constexpr DWORD APPCLASS_STANDARD = 0x00000000;
constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;
constexpr UINT DNS_REGISTER = 0x0001;
constexpr UINT DNS_UNREGISTER = 0x0002;
constexpr int CP_WINANSI = 1004;
constexpr UINT HDATA_APPOWNED = 0x0001;
constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFF;

// A poke's answer (the callback's result, DdeClientTransaction's *result).
#define DDE_FACK (reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(0x8000)))
#define DDE_FBUSY (reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(0x4000)))
#define DDE_FNOTPROCESSED (reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(0)))

constexpr UINT DMLERR_NO_ERROR = 0;
constexpr UINT DMLERR_BUSY = 0x4001;
constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr UINT DMLERR_DLL_USAGE = 0x4004;
constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400a;
constexpr UINT DMLERR_POKEACKTIMEOUT = 0x400b;
constexpr UINT DMLERR_SERVER_DIED = 0x400e;
constexpr UINT DMLERR_SYS_ERROR = 0x400f;

constexpr uint32_t kDdeConnectTimeoutMs = 5000;

// Client only (APPCMD_CLIENTONLY) or client and server (APPCLASS_STANDARD).
UINT DdeInitialize(DWORD* inst, PFNCALLBACK callback, DWORD command, DWORD reserved);
BOOL DdeUninitialize(DWORD inst);
UINT DdeGetLastError(DWORD inst);

HSZ DdeCreateStringHandle(DWORD inst, LPCSTR text, int codePage);
inline HSZ DdeCreateStringHandleA(DWORD inst, LPCSTR text, int codePage) {
  return DdeCreateStringHandle(inst, text, codePage);
}
BOOL DdeFreeStringHandle(DWORD inst, HSZ hsz);
// Copies the text (cut to size-1) and answers its length; null buffer: the length.
DWORD DdeQueryString(DWORD inst, HSZ hsz, LPSTR buffer, DWORD size, int codePage);
inline DWORD DdeQueryStringA(DWORD inst, HSZ hsz, LPSTR buffer, DWORD size, int codePage) {
  return DdeQueryString(inst, hsz, buffer, size, codePage);
}
// 0 when equal without regard to case, -1 or 1 by order.
int DdeCmpStringHandles(HSZ a, HSZ b);

HDDEDATA DdeCreateDataHandle(DWORD inst, LPBYTE source, DWORD size, DWORD offset, HSZ item, UINT format,
                             UINT command);
BOOL DdeFreeDataHandle(HDDEDATA data);
// Copies up to `size` bytes from `offset`; answers the bytes copied (null
// destination: the handle's size).
DWORD DdeGetData(HDDEDATA data, LPBYTE destination, DWORD size, DWORD offset);
LPBYTE DdeAccessData(HDDEDATA data, DWORD* size);
BOOL DdeUnaccessData(HDDEDATA data);

HCONV DdeConnect(DWORD inst, HSZ service, HSZ topic, CONVCONTEXT* context);
BOOL DdeDisconnect(HCONV conv);
// XTYP_POKE only, synchronously: `data` is a data handle when size is
// 0xFFFFFFFF, else bytes. Answers TRUE (as a handle) when the server
// acknowledged; *result gets the server's status.
HDDEDATA DdeClientTransaction(LPBYTE data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type, DWORD timeoutMs,
                              DWORD* result);

// Server: registers (DNS_REGISTER) or gives up (DNS_UNREGISTER) a service.
// Fails with DMLERR_DLL_USAGE when a live process holds the name.
HDDEDATA DdeNameService(DWORD inst, HSZ service, HSZ reserved, UINT command);

namespace platform {

// The largest poke a server instance takes (bytes); `refused` hears of each
// one it refused by size, on the owner's thread.
void ddeSetPokeLimit(DWORD inst, size_t maxBytes,
                     std::function<void(const std::string& topic, size_t bytes)> refused = {});

// The socket a service is offered on ("" for a name that cannot be a service).
std::string ddeServicePath(const std::string& service);

}  // namespace platform
