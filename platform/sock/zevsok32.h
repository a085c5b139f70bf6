#pragma once
// ZEVSOK32, the socket library of the line object and the dial status:
//
//  - CWinsock is one stream socket (the socket object of a network line) on
//    the Windows Sockets stand-in (platform/win32/winsock.h), with the two
//    conversions the dial status uses. It starts the socket layer for its
//    lifetime. Its events go, as WSAAsyncSelect's, to a window of the loop.
//  - CSockAddr is an IPv4 address and port in host byte order.
//  - CAsyncDB is an asynchronous host look-up; CHost is the look-up of one
//    name with its result (found, error, addresses). StartLookup answers 100
//    once started: getaddrinfo (or the installed resolver) runs on a worker
//    thread and the completion is posted to the starting thread's loop,
//    where the callback's lookupDone runs, never on the worker. A look-up
//    that is destroyed before its answer, or whose CWinsock has gone (the
//    line was closed), delivers to nobody.
//  - setResolver installs the function that answers look-ups (tests answer
//    from a table); ScopedResolver puts the previous one back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/scoped_hook.h"
#include "platform/win32/winsock.h"

class CWinsock {
 public:
  CWinsock();
  ~CWinsock();
  CWinsock(const CWinsock&) = delete;
  CWinsock& operator=(const CWinsock&) = delete;

  // Network-order address of a dotted text (INADDR_NONE when it is none)
  // and the host-order form of a network-order value.
  uint32_t inet_addr(const char* dotted) const { return winsock::inet_addr(dotted); }
  uint32_t ntohl(uint32_t v) const { return winsock::ntohl(v); }
  uint32_t htonl(uint32_t v) const { return winsock::htonl(v); }

  // The stream socket: made by create, events (FD_*) to msg on hwnd.
  // Every call answers 0 or a WSAE code (also kept as lastError).
  int create(HWND hwnd, UINT msg, long events);
  // Host-order address and port; 10035 while the connection is under way.
  int connect(uint32_t address, uint16_t port);
  // Bytes sent or received (0 and lastError 10035 when none could go).
  int send(const char* data, int n);
  int recv(char* data, int n);
  int close();
  bool isOpen() const { return socket_ != winsock::INVALID_SOCKET; }
  winsock::SOCKET handle() const { return socket_; }
  int lastError() const { return lastError_; }

  // Lives as long as this object; a look-up started with it checks it
  // before it delivers.
  std::weak_ptr<void> aliveToken() const { return alive_; }

 private:
  int failed();
  winsock::SOCKET socket_ = winsock::INVALID_SOCKET;
  int lastError_ = 0;
  std::shared_ptr<void> alive_;
};

class CSockAddr {
 public:
  CSockAddr() = default;
  explicit CSockAddr(CWinsock* winsock) : winsock_(winsock) {}
  CSockAddr(const CSockAddr&) = default;
  CSockAddr& operator=(const CSockAddr&) = default;

  uint32_t Addr() const { return addr_; }
  void Addr(uint32_t hostOrder) { addr_ = hostOrder; }
  uint16_t Port() const { return port_; }
  void Port(uint16_t port) { port_ = port; }
  CWinsock* Winsock() const { return winsock_; }
  void Winsock(CWinsock* winsock) { winsock_ = winsock; }

 private:
  CWinsock* winsock_ = nullptr;
  uint32_t addr_ = 0;
  uint16_t port_ = 0;
};

class CAsyncDB;

class CAsyncDBCallback {
 public:
  virtual ~CAsyncDBCallback() = default;
  // The look-up ended (found or not; the look-up object says which), with
  // the user value given to StartLookup.
  virtual void lookupDone(CAsyncDB* lookup, intptr_t userValue) = 0;
};

class CAsyncDB {
 public:
  // The answer of StartLookup when the look-up runs.
  static constexpr int kStarted = 100;

  CAsyncDB(CWinsock* winsock, const char* name);
  virtual ~CAsyncDB();
  CAsyncDB(const CAsyncDB&) = delete;
  CAsyncDB& operator=(const CAsyncDB&) = delete;

  // 100 when started; 10022 without a name or callback, 10037 while one
  // runs, 10093 without a socket object.
  int StartLookup(CAsyncDBCallback* callback, intptr_t userValue);
  bool isRunning() const { return running_; }
  const std::string& name() const { return name_; }
  CWinsock* winsock() const { return winsock_; }

 protected:
  // On the starting thread, before the callback runs.
  virtual void takeResult(bool found, int error, const std::vector<uint32_t>& addrs) = 0;

 private:
  friend struct AsyncDBDelivery;
  CWinsock* winsock_;
  std::weak_ptr<void> aliveToken_;
  std::string name_;
  CAsyncDBCallback* callback_ = nullptr;
  intptr_t userValue_ = 0;
  uint64_t ticket_ = 0;
  bool running_ = false;
};

class CHost : public CAsyncDB {
 public:
  CHost(CWinsock* winsock, const char* name) : CAsyncDB(winsock, name) {}

  // Nonzero once the name was found; else error holds the WSA code
  // (11001 not found) after the look-up ended.
  int found = 0;
  int error = 0;

  // The first address with the look-up's socket object; *count the number
  // of addresses found (0: the address is empty).
  CSockAddr FirstAddr(int* count) const;
  const std::vector<uint32_t>& addresses() const { return addrs_; }

 protected:
  void takeResult(bool found, int error, const std::vector<uint32_t>& addrs) override;

 private:
  std::vector<uint32_t> addrs_;  // host order
};

namespace zevsock {

struct Resolution {
  bool found = false;
  int error = 0;                // WSA code when not found
  std::vector<uint32_t> addrs;  // host order
};
// Runs on the worker thread.
using Resolver = std::function<Resolution(const std::string& name)>;
// Installs a resolver (empty: getaddrinfo) and returns the one it replaces.
Resolver setResolver(Resolver resolver);
// The system's answer, whatever resolver is installed.
Resolution systemResolve(const std::string& name);

using ScopedResolver = platform::ScopedHook<&setResolver, Resolver>;

}  // namespace zevsock
