// The message link of the presence registry: fixed 32-byte records over a
// Unix stream socket per listing process.
//
// A caller keeps one connection per process for what it posts, so posts
// arrive in order; the owner answers a post only when its window is not
// there (a "gone" record, read by the caller before later posts). A sent
// message or a request takes a connection of its own, which the owner
// answers once and closes; so a caller's wait never mixes with its posts.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/message.h"
#include "platform/win32/presence.h"
#include "platform/win32/presence_impl.h"

namespace platform::presence {
namespace {

using SteadyClock = std::chrono::steady_clock;

enum Kind : uint32_t { kPost = 1, kSend = 2, kAsk = 3, kAnswer = 0x81, kGone = 0x82 };

struct Record {
  uint32_t kind = 0;
  uint32_t handle = 0;  // the window's handle in its own process
  uint32_t msg = 0;     // the message, or the request
  uint32_t status = 0;  // an answer's error; 0 when it went through
  uint64_t wParam = 0;  // a request's argument
  int64_t lParam = 0;   // an answer's result
};
static_assert(sizeof(Record) == 32);

// A caller whose posts the owner does not take for this long is told so.
constexpr auto kPostStall = std::chrono::milliseconds(2000);
// Gone records are looked for at most this often on the posting path.
constexpr auto kDrainEvery = std::chrono::milliseconds(5);

std::string socketPath(const std::string& folder, uint32_t pid) {
  return folder + "/" + std::to_string(pid) + ".sock";
}

bool address(const std::string& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size());
  return true;
}

// The peer runs as our user (and, when given, is that process).
bool peerIs(int fd, pid_t pid) {
  ucred c{};
  socklen_t len = sizeof c;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return false;
  return c.uid == ::getuid() && (pid == 0 || c.pid == pid);
}

void setBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Blocking socket; false when the peer is gone.
bool writeAll(int fd, const void* data, size_t n) {
  auto* p = static_cast<const char*>(data);
  while (n) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

HWND localHandle(uint32_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

void split(HWND foreign, uint32_t* pid, uint32_t* handle) {
  const auto v = reinterpret_cast<uintptr_t>(foreign);
  *pid = static_cast<uint32_t>((v >> 32) & 0x3FFFFFFF);
  *handle = static_cast<uint32_t>(v & 0xFFFFFFFF);
}

// --- The owner's side --------------------------------------------------------

struct Delivery {
  int fd;
  Record request;
};

struct Owner {
  std::mutex m;
  pid_t pid = 0;  // the process whose threads these are (a fork has none)
  std::string path;
  int fd = -1;      // listening
  int wakeFd = -1;  // the listening socket changed
  std::vector<int> retired;
  std::deque<Delivery> work;
  std::condition_variable cv;
  std::atomic<RequestHandler> handler{nullptr};
};

Owner& owner() {
  static Owner* o = new Owner;
  return *o;
}

void tellGone(int fd, uint32_t handle) {
  Record r;
  r.kind = kGone;
  r.handle = handle;
  (void)!::send(fd, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void deliverPost(int fd, const Record& r) {
  if (!detail::isListed(r.handle)) {
    tellGone(fd, r.handle);
    return;
  }
  if (!plainValues(r.msg)) return;  // a caller of ours never sends one
  const HWND local = localHandle(r.handle);
  for (;;) {
    if (PostMessage(local, r.msg, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam))) return;
    if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) {
      tellGone(fd, r.handle);
      return;
    }
    // The window's loop is behind: reading stops, so the callers' sockets
    // fill and they wait (or are told) instead of messages being lost.
    ::usleep(1000);
  }
}

// Runs on the delivery thread: calls on the window's own thread, answers,
// closes the connection.
void deliver(const Delivery& d) {
  const Record& r = d.request;
  Record a;
  a.kind = kAnswer;
  a.handle = r.handle;
  a.msg = r.msg;
  const HWND local = localHandle(r.handle);
  LRESULT result = 0;
  if (!detail::isListed(r.handle)) {
    a.status = ERROR_INVALID_WINDOW_HANDLE;
  } else if (r.kind == kSend) {
    if (!plainValues(r.msg)) {
      a.status = ERROR_INVALID_PARAMETER;
    } else if (!runOnWindowThread(
                   local,
                   [&] { return SendMessage(local, r.msg, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam)); },
                   &result)) {
      a.status = ERROR_INVALID_WINDOW_HANDLE;
    }
  } else {
    const RequestHandler h = owner().handler.load();
    const auto request = static_cast<Request>(r.msg);
    if (!h) {
      a.status = ERROR_NOT_SUPPORTED;
    } else if (!runOnWindowThread(local, [&] { return static_cast<LRESULT>(h(local, request, static_cast<uint32_t>(r.wParam))); },
                                  &result)) {
      a.status = ERROR_INVALID_WINDOW_HANDLE;
    }
  }
  a.lParam = result;
  (void)writeAll(d.fd, &a, sizeof a);
  ::close(d.fd);
}

void deliveryLoop() {
  Owner& o = owner();
  for (;;) {
    Delivery d;
    {
      std::unique_lock lk(o.m);
      o.cv.wait(lk, [&] { return !o.work.empty(); });
      d = o.work.front();
      o.work.pop_front();
    }
    deliver(d);
  }
}

struct Conn {
  int fd;
  std::string in;
};

// Takes what arrived; false when the connection is done with (closed, or
// handed to the delivery thread).
bool readConn(Conn& c) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      ::close(c.fd);
      return false;
    }
    c.in.append(buf, static_cast<size_t>(n));
    size_t at = 0;
    while (c.in.size() - at >= sizeof(Record)) {
      Record r;
      std::memcpy(&r, c.in.data() + at, sizeof r);
      at += sizeof r;
      if (r.kind == kPost) {
        deliverPost(c.fd, r);
      } else if (r.kind == kSend || r.kind == kAsk) {
        // One call per connection: the delivery thread answers and closes.
        setBlocking(c.fd, true);
        {
          std::lock_guard lk(owner().m);
          owner().work.push_back(Delivery{c.fd, r});
        }
        owner().cv.notify_one();
        return false;
      } else {
        ::close(c.fd);
        return false;
      }
    }
    c.in.erase(0, at);
    if (c.in.size() > sizeof(Record) * 1024) {
      ::close(c.fd);
      return false;
    }
  }
  return true;
}

void ioLoop() {
  Owner& o = owner();
  std::vector<Conn> conns;
  for (;;) {
    int listenFd;
    {
      std::lock_guard lk(o.m);
      listenFd = o.fd;
      for (int fd : o.retired) ::close(fd);
      o.retired.clear();
    }
    std::vector<pollfd> p;
    p.push_back(pollfd{o.wakeFd, POLLIN, 0});
    p.push_back(pollfd{listenFd, POLLIN, 0});
    for (const Conn& c : conns) p.push_back(pollfd{c.fd, POLLIN, 0});
    if (::poll(p.data(), p.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ::usleep(10000);
      continue;
    }
    if (p[0].revents) {
      uint64_t v;
      (void)!::read(o.wakeFd, &v, sizeof v);
      continue;  // the listening socket may have changed: poll it anew
    }
    std::vector<Conn> kept;
    for (size_t i = 0; i < conns.size(); ++i) {
      if (!p[i + 2].revents) {
        kept.push_back(std::move(conns[i]));
        continue;
      }
      if (readConn(conns[i])) kept.push_back(std::move(conns[i]));
    }
    conns = std::move(kept);
    if (listenFd >= 0 && (p[1].revents & POLLIN)) {
      for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (!peerIs(fd, 0)) {
          ::close(fd);
          continue;
        }
        conns.push_back(Conn{fd, {}});
      }
    }
  }
}

// --- The caller's side ---------------------------------------------------------

struct Peer {
  int fd = -1;
  std::set<uint32_t> known;  // listed when last looked up
  SteadyClock::time_point drained{};
};

struct Callers {
  std::mutex m;
  std::map<uint32_t, Peer> peers;
};

Callers& callers() {
  static Callers* c = new Callers;
  return *c;
}

// A connection to the listing process; -1 when it does not listen (gone).
int connectTo(uint32_t pid) {
  const std::string folder = detail::windowsFolder();
  sockaddr_un a;
  if (folder.empty() || !address(socketPath(folder, pid), &a)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !peerIs(fd, static_cast<pid_t>(pid))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void closePeerLocked(uint32_t pid) {
  auto it = callers().peers.find(pid);
  if (it == callers().peers.end()) return;
  ::close(it->second.fd);
  callers().peers.erase(it);
}

// Reads the owner's gone records; false when the connection ended.
bool drainLocked(Peer& p) {
  p.drained = SteadyClock::now();
  Record r;
  for (;;) {
    const ssize_t n = ::recv(p.fd, &r, sizeof r, MSG_DONTWAIT | MSG_PEEK);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    if (static_cast<size_t>(n) < sizeof r) return true;  // the rest is on its way
    (void)!::recv(p.fd, &r, sizeof r, MSG_DONTWAIT);
    if (r.kind == kGone) p.known.erase(r.handle);
  }
}

enum class Wrote { Yes, Full, Broken };

// One record onto a non-blocking connection, waiting a while for room.
Wrote writeRecord(int fd, const Record& r) {
  const char* at = reinterpret_cast<const char*>(&r);
  size_t left = sizeof r;
  const auto until = SteadyClock::now() + kPostStall;
  while (left) {
    const ssize_t k = ::send(fd, at, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k > 0) {
      at += k;
      left -= static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto now = SteadyClock::now();
      // A record begun must be finished, or the stream is out of step.
      if (now >= until) return left == sizeof r ? Wrote::Full : Wrote::Broken;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
      continue;
    }
    return Wrote::Broken;
  }
  return Wrote::Yes;
}

// One call on a connection of its own, answered or not by the deadline.
bool exchange(HWND foreign, Record request, Deadline deadline, Record* answer) {
  uint32_t pid, handle;
  split(foreign, &pid, &handle);
  request.handle = handle;
  // Looking up drops the listing of a process that is gone.
  if (!lookUp(foreign)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  const int fd = connectTo(pid);
  if (fd < 0) {
    (void)lookUp(foreign);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  bool ok = writeAll(fd, &request, sizeof request);
  bool late = false;
  while (ok) {
    int waitMs = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
      if (left <= 0) {
        late = true;
        break;
      }
      waitMs = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, waitMs);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) continue;  // the deadline is looked at again
    if (n < 0) {
      ok = false;
      break;
    }
    ok = ::recv(fd, answer, sizeof *answer, MSG_WAITALL) == static_cast<ssize_t>(sizeof *answer) &&
         answer->kind == kAnswer;
    break;
  }
  ::close(fd);
  if (late) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (!ok) {
    // It ended while we waited.
    (void)lookUp(foreign);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (answer->status) {
    SetLastError(answer->status);
    return false;
  }
  return true;
}

}  // namespace

bool plainValues(UINT msg) {
  if (msg >= WM_USER) return msg <= 0xFFFF;
  switch (msg) {
    case WM_NULL:
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETREDRAW:
    case WM_GETTEXTLENGTH:
    case WM_PAINT:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_SYSCOLORCHANGE:
    case WM_SHOWWINDOW:
    case WM_ACTIVATEAPP:
    case WM_TIMECHANGE:
    case WM_CANCELMODE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
      return true;
    default:
      return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
             (msg >= WM_NCMOUSEFIRST && msg <= WM_NCMOUSELAST);
  }
}

bool post(HWND foreign, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!plainValues(msg)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint32_t pid, handle;
  split(foreign, &pid, &handle);
  Record r;
  r.kind = kPost;
  r.handle = handle;
  r.msg = msg;
  r.wParam = wParam;
  r.lParam = lParam;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      // Not known to be listed on a live connection: look it up (which drops
      // the listing of a process that is gone), then connect.
      if (!lookUp(foreign)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
      }
    }
    std::lock_guard lk(callers().m);
    auto it = callers().peers.find(pid);
    if (it != callers().peers.end()) {
      Peer& p = it->second;
      if ((round == 1 || SteadyClock::now() - p.drained >= kDrainEvery) && !drainLocked(p)) {
        closePeerLocked(pid);
        it = callers().peers.end();
      }
    }
    if (it == callers().peers.end()) {
      if (round == 0) continue;
      const int fd = connectTo(pid);
      if (fd < 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
      }
      setBlocking(fd, false);
      it = callers().peers.emplace(pid, Peer{fd, {}, SteadyClock::now()}).first;
    }
    Peer& p = it->second;
    if (round == 1) p.known.insert(handle);
    if (!p.known.count(handle)) continue;
    switch (writeRecord(p.fd, r)) {
      case Wrote::Yes:
        return true;
      case Wrote::Full:
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
      case Wrote::Broken:
        closePeerLocked(pid);
        if (round == 1) {
          SetLastError(ERROR_INVALID_WINDOW_HANDLE);
          return false;
        }
        break;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

bool send(HWND foreign, UINT msg, WPARAM wParam, LPARAM lParam, Deadline deadline, LRESULT* result) {
  if (result) *result = 0;
  if (!plainValues(msg)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Record r, a;
  r.kind = kSend;
  r.msg = msg;
  r.wParam = wParam;
  r.lParam = lParam;
  if (!exchange(foreign, r, deadline, &a)) return false;
  if (result) *result = static_cast<LRESULT>(a.lParam);
  return true;
}

bool ask(HWND foreign, Request request, uint32_t arg, int64_t* result, Deadline deadline) {
  if (result) *result = 0;
  Record r, a;
  r.kind = kAsk;
  r.msg = static_cast<uint32_t>(request);
  r.wParam = arg;
  if (!exchange(foreign, r, deadline, &a)) return false;
  if (result) *result = a.lParam;
  return true;
}

void setRequestHandler(RequestHandler handler) { owner().handler.store(handler); }

void detail::listen(const std::string& folder) {
  Owner& o = owner();
  std::lock_guard lk(o.m);
  const pid_t me = ::getpid();
  const std::string path = socketPath(folder, static_cast<uint32_t>(me));
  struct stat s;
  if (o.pid == me && o.path == path && o.fd >= 0 && ::lstat(path.c_str(), &s) == 0 && S_ISSOCK(s.st_mode)) return;
  if (o.pid != me) {
    // First use, or a forked copy whose threads did not come along: what
    // it inherited is its parent's.
    if (o.fd >= 0) ::close(o.fd);
    if (o.wakeFd >= 0) ::close(o.wakeFd);
    for (int fd : o.retired) ::close(fd);
    o.retired.clear();
    o.work.clear();
    o.fd = -1;
    o.path.clear();
    o.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (o.wakeFd < 0) return;
    o.pid = me;
    std::thread(ioLoop).detach();
    std::thread(deliveryLoop).detach();
  }
  sockaddr_un a;
  if (!address(path, &a)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // A file of that name is a dead process's with our id, or our own.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 64) != 0) {
    ::close(fd);
    return;
  }
  if (o.fd >= 0) o.retired.push_back(o.fd);
  if (!o.path.empty() && o.path != path) ::unlink(o.path.c_str());
  o.fd = fd;
  o.path = path;
  const uint64_t one = 1;
  (void)!::write(o.wakeFd, &one, sizeof one);
}

void detail::unlisten() {
  Owner& o = owner();
  std::lock_guard lk(o.m);
  if (o.pid == ::getpid() && !o.path.empty()) ::unlink(o.path.c_str());
}

void detail::forget(const std::string& folder, uint32_t pid) {
  {
    std::lock_guard lk(callers().m);
    closePeerLocked(pid);
  }
  if (!alive(pid, 0)) ::unlink(socketPath(folder, pid).c_str());
}

}  // namespace platform::presence
