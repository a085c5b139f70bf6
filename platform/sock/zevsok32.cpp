// ZEVSOK32: the socket object over the Windows Sockets stand-in and the
// host look-up's worker threads and posted completions.
#include "platform/sock/zevsok32.h"

#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/message.h"

using namespace winsock;

// ----- CWinsock ------------------------------------------------------------------

CWinsock::CWinsock() : alive_(std::make_shared<int>(0)) {
  WSADATA data;
  WSAStartup(0x0101, &data);
}

CWinsock::~CWinsock() {
  // The socket is closed while the library is still started; WSACleanup then balances the
  // constructor's WSAStartup.
  close();
  WSACleanup();
}

int CWinsock::failed() {
  lastError_ = WSAGetLastError();
  return lastError_;
}

int CWinsock::create(HWND hwnd, UINT msg, long events) {
  // An object can be reused: a socket still open from an earlier create is closed first.
  close();
  lastError_ = 0;
  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return failed();
  if (hwnd && WSAAsyncSelect(socket_, hwnd, msg, events) != 0) {
    // The error is read before closesocket, which could replace the library's last error.
    int e = failed();
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    lastError_ = e;
    return e;
  }
  return 0;
}

int CWinsock::connect(uint32_t address, uint16_t port) {
  // Returns the error code, 0 for success. The address and port are expected in host order and are
  // swapped below. A non-blocking connect still under way also comes back as its non-zero code.
  if (!isOpen()) return lastError_ = WSAENOTSOCK;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  if (winsock::connect(socket_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return failed();
  return lastError_ = 0;
}

int CWinsock::send(const char* data, int n) {
  if (!isOpen()) {
    lastError_ = WSAENOTSOCK;
    return 0;
  }
  // May send fewer than n bytes; the caller must send the rest. Failure gives 0 with lastError_
  // set, while success leaves lastError_ as it was.
  int r = winsock::send(socket_, data, n, 0);
  if (r < 0) {
    failed();
    return 0;
  }
  return r;
}

int CWinsock::recv(char* data, int n) {
  if (!isOpen()) {
    lastError_ = WSAENOTSOCK;
    return 0;
  }
  int r = winsock::recv(socket_, data, n, 0);
  if (r < 0) {
    failed();
    return 0;
  }
  // Cleared so that a return of 0 can be told apart: with lastError_ 0 the peer has closed the
  // connection (or n was 0), otherwise the read failed.
  lastError_ = 0;
  return r;
}

int CWinsock::close() {
  if (!isOpen()) return 0;
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
  return 0;
}

// ----- The look-up ------------------------------------------------------------------

namespace zevsock {
namespace {

struct ResolverSlot {
  std::mutex mu;
  Resolver resolver;
};
ResolverSlot& slot() {
  // Allocated once and never freed, so a detached worker or late caller can still lock it during
  // process exit.
  static ResolverSlot* s = new ResolverSlot;
  return *s;
}

Resolver currentResolver() {
  std::lock_guard<std::mutex> lock(slot().mu);
  return slot().resolver;
}

}  // namespace

// Swaps in the new resolver and hands back the previous one, so a caller can restore it later. An
// empty resolver selects systemResolve. Look-ups already started keep the copy they took.
Resolver setResolver(Resolver resolver) {
  std::lock_guard<std::mutex> lock(slot().mu);
  std::swap(slot().resolver, resolver);
  return resolver;
}

Resolution systemResolve(const std::string& name) {
  Resolution r;
  WSADATA data;
  // Has its own start and clean-up pair, as it runs on a worker thread that may outlast the
  // CWinsock that was used to start the look-up.
  WSAStartup(0x0101, &data);
  hostent* h = gethostbyname(name.c_str());
  if (h) {
    for (char** p = h->h_addr_list; *p; ++p) {
      uint32_t a;
      // Each entry is 4 bytes in network order; copying avoids an unaligned read, and ntohl turns
      // it into the host order that CWinsock::connect expects.
      std::memcpy(&a, *p, 4);
      r.addrs.push_back(ntohl(a));
    }
    r.found = !r.addrs.empty();
  }
  if (!r.found) r.error = WSAHOST_NOT_FOUND;
  WSACleanup();
  return r;
}

}  // namespace zevsock

// The look-ups under way by ticket. A destroyed look-up is no longer
// listed, so its answer finds nobody; the answer waits here, the posted
// message carries only the ticket.
struct AsyncDBDelivery {
  struct Entry {
    CAsyncDB* db = nullptr;
    zevsock::Resolution result;
  };
  // Made on first use and never destroyed: a worker that answers while
  // the process exits still finds them.
  struct Table {
    std::mutex mu;
    std::map<uint64_t, Entry> live;
    // Starts at 1 so that 0 in ticket_ can mean no look-up is listed.
    uint64_t nextTicket = 1;
  };
  static Table& table() {
    static Table* t = new Table;
    return *t;
  }

  static HWND window();
  static void deliver(uint64_t ticket);
};


namespace {
constexpr UINT kLookupDone = WM_USER + 0x1D;
}

// One message window per thread that starts look-ups.
HWND AsyncDBDelivery::window() {
  thread_local HWND hwnd = nullptr;
  // Made on the thread that calls StartLookup, and made again if it was destroyed. Posted messages
  // are handled on that same thread, which must therefore run a message loop to get its answers.
  if (!hwnd || !IsWindow(hwnd)) {
    hwnd = platform::createMessageWindow([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m != kLookupDone) return DefWindowProc(h, m, w, l);
      deliver(static_cast<uint64_t>(l));
      return 0;
    });
  }
  return hwnd;
}

void AsyncDBDelivery::deliver(uint64_t ticket) {
  Entry e;
  {
    auto& t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.live.find(ticket);
    if (it == t.live.end()) return;
    // The entry is moved out and the lock released before the callback runs, since the callback
    // may start another look-up or destroy one, and both take this lock.
    e = std::move(it->second);
    t.live.erase(it);
  }
  CAsyncDB* db = e.db;
  // Reset before the callback, so that it can call StartLookup again on the same object without
  // getting WSAEALREADY.
  db->running_ = false;
  db->ticket_ = 0;
  // The CWinsock has gone, so the answer is dropped and the callback is not called.
  if (db->aliveToken_.expired()) return;
  db->takeResult(e.result.found, e.result.error, e.result.addrs);
  // The last use of db here, so the callback may delete it.
  if (db->callback_) db->callback_->lookupDone(db, db->userValue_);
}

CAsyncDB::CAsyncDB(CWinsock* winsock, const char* name)
    : winsock_(winsock), name_(name ? name : "") {
  if (winsock_) aliveToken_ = winsock_->aliveToken();
}

CAsyncDB::~CAsyncDB() {
  // Unlisting is the whole cancellation: the worker runs on, then finds no entry and drops its
  // result, and a message already posted finds none either.
  if (ticket_) {
    auto& t = AsyncDBDelivery::table();
    std::lock_guard<std::mutex> lock(t.mu);
    t.live.erase(ticket_);
  }
}

int CAsyncDB::StartLookup(CAsyncDBCallback* callback, intptr_t userValue) {
  if (!winsock_ || aliveToken_.expired()) return WSANOTINITIALISED;
  if (name_.empty() || !callback) return WSAEINVAL;
  if (running_) return WSAEALREADY;
  HWND hwnd = AsyncDBDelivery::window();
  if (!hwnd) return WSAENOBUFS;
  callback_ = callback;
  userValue_ = userValue;
  {
    auto& t = AsyncDBDelivery::table();
    std::lock_guard<std::mutex> lock(t.mu);
    // The entry must be listed before the thread starts, or a quick worker would find no ticket
    // and discard its answer.
    ticket_ = t.nextTicket++;
    t.live[ticket_].db = this;
  }
  running_ = true;
  zevsock::Resolver resolver = zevsock::currentResolver();
  // The worker gets copies of the name and resolver and never the object's address, because the
  // CAsyncDB may be destroyed while it runs.
  std::thread([hwnd, ticket = ticket_, name = name_, resolver = std::move(resolver)] {
    zevsock::Resolution r = resolver ? resolver(name) : zevsock::systemResolve(name);
    if (!r.found && !r.error) r.error = WSAHOST_NOT_FOUND;
    {
      auto& t = AsyncDBDelivery::table();
      std::lock_guard<std::mutex> lock(t.mu);
      auto it = t.live.find(ticket);
      if (it == t.live.end()) return;  // its caller has gone
      // The result is stored before the message is posted, so deliver finds it complete.
      it->second.result = std::move(r);
    }
    PostMessage(hwnd, kLookupDone, 0, static_cast<LPARAM>(ticket));
  }).detach();
  return kStarted;
}

// ----- CHost ----------------------------------------------------------------------

void CHost::takeResult(bool ok, int err, const std::vector<uint32_t>& addrs) {
  // On success any error code passed in is replaced by 0.
  found = ok ? 1 : 0;
  error = ok ? 0 : err;
  addrs_ = addrs;
}

CSockAddr CHost::FirstAddr(int* count) const {
  CSockAddr a(winsock());
  // The count covers all the addresses, though only the first is returned; with none, the count is
  // 0 and no address is set on the result.
  if (count) *count = static_cast<int>(addrs_.size());
  if (!addrs_.empty()) a.Addr(addrs_.front());
  return a;
}
