// The POSIX half of the Windows Sockets stand-in: the socket table, error
// translation, and the notifier thread that turns readiness into posted
// messages for WSAAsyncSelect.
//
// Calls that may block (accept, connect, send, recv, sendto, recvfrom) look
// the handle up under the table's lock, take a reference to its descriptor
// and wait without the lock, so one thread's blocking recv never stalls
// another thread's socket calls. The descriptor stays open while any call
// holds it, so its number cannot pass to another file under a blocked call.
// closesocket takes the handle out of the table at once and shuts the
// descriptor down, which wakes a blocked call; that call then fails with
// WSAEINTR, and the last holder closes the descriptor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/message.h"
#include "platform/win32/winsock_impl.h"

namespace wsimpl {
namespace {

// The values of the Windows header, repeated here where those names are
// hidden behind the POSIX macros.
constexpr long kRead = 0x01, kWrite = 0x02, kAccept = 0x08, kConnect = 0x10, kClose = 0x20;
constexpr int kWouldBlock = 10035;
constexpr int kInterrupted = 10004;

thread_local int t_error = 0;

int translate(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10038;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: case EINPROGRESS: return kWouldBlock;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case ENOPROTOOPT: return 10042;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE: case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: case EHOSTDOWN: return 10065;
    default: return 10022;
  }
}

int fail(int e) {
  t_error = translate(e);
  return -1;
}

enum class State { Fresh, Bound, Connecting, Connected, Listening, Dead };

// An open descriptor, shared by the table and the calls blocked on it.
struct Descriptor {
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() { ::close(fd); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
  bool closed = false;  // closesocket has run; guarded by the table's lock
};

struct Sock {
  std::shared_ptr<Descriptor> desc;
  int fd = -1;  // desc->fd, for the notifier's bookkeeping
  int type = 1;
  State state = State::Fresh;
  HWND hwnd = nullptr;
  UINT msg = 0;
  long mask = 0;
  long armed = 0;
  bool parked = false;  // reported something we could not post; wait for a re-arm
};

class Table {
 public:
  std::mutex mu;
  std::condition_variable cv;
  std::map<uintptr_t, Sock> socks;
  uintptr_t nextId = 0x100;
  int startCount = 0;

  // Notifier state.
  std::thread thread;
  int wakeFd = -1;
  bool stop = false;
  bool inPoll = false;
  uint64_t iteration = 0;

  ~Table() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
    }
    wake();
    if (thread.joinable()) thread.join();
    socks.clear();
    if (wakeFd >= 0) ::close(wakeFd);
  }

  void wake() {
    if (wakeFd < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  }

  // Caller holds mu.
  void ensureThread() {
    if (thread.joinable()) return;
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread = std::thread([this] { run(); });
  }

  // Caller holds mu. Marks events ready to report again.
  void arm(Sock& s, long events) {
    long add = events & s.mask;
    if (!add && !s.parked) return;
    s.armed |= add;
    s.parked = false;
    if (s.hwnd) wake();
  }

  void run();
  void process(uintptr_t id, Sock& s, short revents);
};

Table& table() {
  static Table t;
  return t;
}

Sock* find(uintptr_t id) {
  auto& t = table();
  auto it = t.socks.find(id);
  if (it == t.socks.end() || it->second.fd < 0) return nullptr;
  return &it->second;
}

Sock makeSock(int fd, int type) {
  Sock s;
  s.desc = std::make_shared<Descriptor>(fd);
  s.fd = fd;
  s.type = type;
  return s;
}

// Runs call(fd) without the table's lock (held on entry and again on
// return). Answers the socket's entry afterwards, or null with WSAEINTR when
// closesocket ran meanwhile; a descriptor this call was the last to hold is
// closed before the lock is taken again, since a lingering close may wait.
template <class Call>
Sock* withoutLock(std::unique_lock<std::mutex>& lock, uintptr_t id, Sock* s, Call&& call) {
  std::shared_ptr<Descriptor> d = s->desc;
  lock.unlock();
  call(d->fd);
  lock.lock();
  if (!d->closed) return find(id);
  lock.unlock();
  d.reset();
  lock.lock();
  t_error = kInterrupted;
  return nullptr;
}

void post(const Sock& s, uintptr_t id, long event, int error) {
  PostMessage(s.hwnd, s.msg, id, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(event), static_cast<WORD>(error))));
}

short wanted(const Sock& s) {
  if (!s.hwnd || s.parked || s.state == State::Dead || s.state == State::Fresh) return 0;
  if (s.state == State::Connecting) return (s.armed & kConnect) ? POLLOUT : 0;
  if (s.state == State::Listening) return (s.armed & kAccept) ? POLLIN : 0;
  short ev = 0;
  bool readSide = (s.armed & kRead) || ((s.armed & kClose) && !(s.mask & kRead));
  if (readSide) ev |= POLLIN | POLLRDHUP;
  if (s.armed & kWrite) ev |= POLLOUT;
  return ev;
}

int socketError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  return err;
}

void Table::process(uintptr_t id, Sock& s, short revents) {
  bool posted = false;
  if (s.state == State::Connecting) {
    if (revents & (POLLOUT | POLLERR | POLLHUP)) {
      int err = socketError(s.fd);
      s.armed &= ~kConnect;
      if (err) {
        s.state = State::Dead;
        s.armed = 0;
      } else {
        s.state = State::Connected;
        // Windows reports the room to send right after the connection.
        s.armed |= s.mask & (kWrite | kRead | kClose);
      }
      if (s.mask & kConnect) post(s, id, kConnect, translate(err));
      posted = true;
    }
  } else if (s.state == State::Listening) {
    if ((revents & POLLIN) && (s.armed & kAccept)) {
      s.armed &= ~kAccept;
      post(s, id, kAccept, 0);
      posted = true;
    }
  } else {
    if (revents & POLLERR) {
      int err = socketError(s.fd);
      if (s.type == 2 && err == ECONNREFUSED) {
        // An ICMP answer to a datagram is not the end of the socket.
      } else {
        if (s.armed & kClose) post(s, id, kClose, translate(err ? err : ECONNRESET));
        s.armed = 0;
        s.state = State::Dead;
        return;
      }
    }
    if (revents & (POLLIN | POLLHUP | POLLRDHUP)) {
      char b;
      ssize_t n = ::recv(s.fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0 || (n == 0 && s.type == 2)) {
        if (s.armed & kRead) {
          s.armed &= ~kRead;
          post(s, id, kRead, 0);
          posted = true;
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        int err = n == 0 ? 0 : errno;
        if (s.armed & kClose) {
          post(s, id, kClose, translate(err));
          posted = true;
        }
        s.armed = 0;
        s.state = State::Dead;
        return;
      }
    }
    if ((revents & POLLOUT) && (s.armed & kWrite)) {
      s.armed &= ~kWrite;
      post(s, id, kWrite, 0);
      posted = true;
    }
  }
  // A hang-up or error that nobody may hear yet would spin the loop; plain
  // readiness that was gone by the time we looked (the owner read first)
  // is nothing and must not stop the watch.
  if (!posted && (revents & (POLLHUP | POLLERR | POLLRDHUP))) s.parked = true;
}

void Table::run() {
  std::vector<pollfd> fds;
  std::vector<uintptr_t> ids;
  std::unique_lock<std::mutex> lock(mu);
  while (!stop) {
    fds.clear();
    ids.clear();
    fds.push_back({wakeFd, POLLIN, 0});
    ids.push_back(0);
    for (auto& [id, s] : socks) {
      short ev = wanted(s);
      if (ev && s.fd >= 0) {
        fds.push_back({s.fd, ev, 0});
        ids.push_back(id);
      }
    }
    inPoll = true;
    lock.unlock();
    int n = ::poll(fds.data(), fds.size(), -1);
    lock.lock();
    inPoll = false;
    ++iteration;
    cv.notify_all();
    if (n < 0) continue;
    if (fds[0].revents) {
      uint64_t v;
      while (::read(wakeFd, &v, sizeof v) > 0) {
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      auto it = socks.find(ids[i]);
      if (it == socks.end() || it->second.fd != fds[i].fd) continue;
      process(ids[i], it->second, fds[i].revents);
    }
  }
}

}  // namespace

void setError(int wsaError) { t_error = wsaError; }
int error() { return t_error; }

int startup() {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  ++t.startCount;
  return 0;
}

int cleanup() {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.startCount == 0) {
    t_error = 10093;
    return -1;
  }
  --t.startCount;
  return 0;
}

bool started() {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.startCount > 0;
}

uintptr_t create(int type) {
  int fd = ::socket(AF_INET, (type == 1 ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fail(errno);
    return 0;
  }
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  uintptr_t id = t.nextId++;
  t.socks[id] = makeSock(fd, type);
  return id;
}

int close(uintptr_t id) {
  auto& t = table();
  std::shared_ptr<Descriptor> d;
  bool held;
  {
    std::unique_lock<std::mutex> lock(t.mu);
    Sock* s = find(id);
    if (!s) return fail(ENOTSOCK);
    d = std::move(s->desc);
    d->closed = true;
    held = d.use_count() > 1;
    bool watched = wanted(*s) != 0;
    t.socks.erase(id);
    // The notifier may be polling this descriptor: let it finish that round
    // before the number can be handed out again.
    if (watched && t.inPoll) {
      uint64_t round = t.iteration;
      t.wake();
      t.cv.wait(lock, [&] { return t.iteration != round || t.stop; });
    }
  }
  // A call blocked on the descriptor holds it open: wake that call, and
  // leave the close to whichever of us lets go last.
  if (held) ::shutdown(d->fd, SHUT_RDWR);
  d.reset();
  return 0;
}

int shutdown(uintptr_t id, int how) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  if (::shutdown(s->fd, h) != 0 && errno != ENOTCONN) return fail(errno);
  return 0;
}

static sockaddr_in makeAddr(uint32_t addr, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = addr;
  return a;
}

int bind(uintptr_t id, uint32_t addr, uint16_t port) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  sockaddr_in a = makeAddr(addr, port);
  if (::bind(s->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail(errno);
  if (s->type == 2) s->state = State::Bound;
  return 0;
}

int listen(uintptr_t id, int backlog) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  if (::listen(s->fd, backlog) != 0) return fail(errno);
  s->state = State::Listening;
  t.arm(*s, kAccept);
  return 0;
}

uintptr_t accept(uintptr_t id, uint32_t* addr, uint16_t* port) {
  auto& t = table();
  std::unique_lock<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) {
    fail(ENOTSOCK);
    return 0;
  }
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int fd = -1, err = 0;
  s = withoutLock(lock, id, s, [&](int lfd) {
    fd = ::accept4(lfd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    err = errno;
  });
  if (!s) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  t.arm(*s, kAccept);
  if (fd < 0) {
    fail(err);
    return 0;
  }
  *addr = a.sin_addr.s_addr;
  *port = a.sin_port;
  // The accepted socket takes over the listening socket's notifications.
  Sock n = makeSock(fd, 1);
  n.state = State::Connected;
  n.hwnd = s->hwnd;
  n.msg = s->msg;
  n.mask = s->mask & ~kAccept;
  if (n.hwnd) {
    int fl = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  }
  n.armed = n.mask & (kRead | kWrite | kClose);
  uintptr_t nid = t.nextId++;
  t.socks[nid] = n;
  if (n.hwnd && n.armed) t.wake();
  return nid;
}

int connect(uintptr_t id, uint32_t addr, uint16_t port) {
  auto& t = table();
  std::unique_lock<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  sockaddr_in a = makeAddr(addr, port);
  bool async = s->hwnd != nullptr;
  int rc = 0, err = 0;
  auto call = [&](int fd) {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    err = errno;
  };
  // A non-blocking connect stays under the lock, so that the notifier
  // cannot look at the socket between the call and its new state.
  if (async) call(s->fd);
  else if (!(s = withoutLock(lock, id, s, call))) return -1;
  if (rc != 0 && err != EINPROGRESS) return fail(err);
  if (s->type == 2) {
    s->state = State::Bound;
    return 0;
  }
  if (!async) {
    s->state = rc == 0 ? State::Connected : State::Connecting;
    return rc == 0 ? 0 : fail(EINPROGRESS);
  }
  // Completion, even an immediate one, is told by FD_CONNECT; it is watched
  // also without FD_CONNECT in the mask, to learn that the socket connected.
  s->state = State::Connecting;
  s->armed |= kConnect;
  s->parked = false;
  t.wake();
  return fail(EINPROGRESS);
}

int send(uintptr_t id, const void* data, int len) {
  auto& t = table();
  std::unique_lock<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  ssize_t n = 0;
  int err = 0;
  s = withoutLock(lock, id, s, [&](int fd) {
    n = ::send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    err = errno;
  });
  if (!s) return -1;
  if (n < 0) {
    if (err == EAGAIN || err == EWOULDBLOCK) t.arm(*s, kWrite);
    return fail(err);
  }
  return static_cast<int>(n);
}

int recv(uintptr_t id, void* data, int len, bool peek) {
  auto& t = table();
  std::unique_lock<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  ssize_t n = 0;
  int err = 0;
  s = withoutLock(lock, id, s, [&](int fd) {
    n = ::recv(fd, data, static_cast<size_t>(len), peek ? MSG_PEEK : 0);
    err = errno;
  });
  if (!s) return -1;
  if (!peek) t.arm(*s, kRead | kClose);
  if (n < 0) return fail(err);
  return static_cast<int>(n);
}

int sendTo(uintptr_t id, const void* data, int len, uint32_t addr, uint16_t port) {
  auto& t = table();
  std::unique_lock<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  sockaddr_in a = makeAddr(addr, port);
  ssize_t n = 0;
  int err = 0;
  s = withoutLock(lock, id, s, [&](int fd) {
    n = ::sendto(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    err = errno;
  });
  if (!s) return -1;
  if (n < 0) {
    if (err == EAGAIN || err == EWOULDBLOCK) t.arm(*s, kWrite);
    return fail(err);
  }
  if (s->state == State::Fresh) s->state = State::Bound;
  return static_cast<int>(n);
}

int recvFrom(uintptr_t id, void* data, int len, uint32_t* addr, uint16_t* port) {
  auto& t = table();
  std::unique_lock<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  sockaddr_in a{};
  socklen_t alen = sizeof a;
  ssize_t n = 0;
  int err = 0;
  s = withoutLock(lock, id, s, [&](int fd) {
    n = ::recvfrom(fd, data, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&a), &alen);
    err = errno;
  });
  if (!s) return -1;
  t.arm(*s, kRead);
  if (n < 0) return fail(err);
  *addr = a.sin_addr.s_addr;
  *port = a.sin_port;
  return static_cast<int>(n);
}

int setOption(uintptr_t id, Option o, int value, int value2) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  int rc = 0;
  switch (o) {
    case Option::ReuseAddr: rc = ::setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value); break;
    case Option::Broadcast: rc = ::setsockopt(s->fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value); break;
    case Option::SendBuffer: rc = ::setsockopt(s->fd, SOL_SOCKET, SO_SNDBUF, &value, sizeof value); break;
    case Option::ReceiveBuffer: rc = ::setsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof value); break;
    case Option::NoDelay: rc = ::setsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value); break;
    case Option::Linger: {
      struct linger l{value != 0, value2};
      rc = ::setsockopt(s->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      break;
    }
    case Option::Error: return fail(ENOPROTOOPT);
  }
  return rc == 0 ? 0 : fail(errno);
}

int getOption(uintptr_t id, Option o, int* value) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  socklen_t len = sizeof *value;
  int rc = 0;
  switch (o) {
    case Option::Error: *value = translate(socketError(s->fd)); return 0;
    case Option::ReuseAddr: rc = ::getsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, value, &len); break;
    case Option::Broadcast: rc = ::getsockopt(s->fd, SOL_SOCKET, SO_BROADCAST, value, &len); break;
    case Option::SendBuffer: rc = ::getsockopt(s->fd, SOL_SOCKET, SO_SNDBUF, value, &len); break;
    case Option::ReceiveBuffer: rc = ::getsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, value, &len); break;
    case Option::NoDelay: rc = ::getsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, value, &len); break;
    case Option::Linger: {
      struct linger l{};
      socklen_t ll = sizeof l;
      rc = ::getsockopt(s->fd, SOL_SOCKET, SO_LINGER, &l, &ll);
      *value = l.l_onoff;
      break;
    }
  }
  return rc == 0 ? 0 : fail(errno);
}

int localName(uintptr_t id, uint32_t* addr, uint16_t* port) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return fail(errno);
  *addr = a.sin_addr.s_addr;
  *port = a.sin_port;
  return 0;
}

int peerName(uintptr_t id, uint32_t* addr, uint16_t* port) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(s->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return fail(errno);
  *addr = a.sin_addr.s_addr;
  *port = a.sin_port;
  return 0;
}

int setNonBlocking(uintptr_t id, bool on) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  int fl = ::fcntl(s->fd, F_GETFL);
  if (fl < 0 || ::fcntl(s->fd, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK)) != 0) return fail(errno);
  return 0;
}

int bytesReadable(uintptr_t id, uint32_t* n) {
  std::lock_guard<std::mutex> lock(table().mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  int v = 0;
  if (::ioctl(s->fd, FIONREAD, &v) != 0) return fail(errno);
  *n = static_cast<uint32_t>(v);
  return 0;
}

int hostName(char* name, int size) {
  if (::gethostname(name, static_cast<size_t>(size)) != 0) return fail(errno == ENAMETOOLONG ? EFAULT : errno);
  name[size - 1] = 0;
  return 0;
}

bool resolve(const char* name, std::vector<uint32_t>* addrs, std::string* canonical) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
  *canonical = res->ai_canonname ? res->ai_canonname : name;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family != AF_INET) continue;
    uint32_t a = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (uint32_t x : *addrs) seen = seen || x == a;
    if (!seen) addrs->push_back(a);
  }
  ::freeaddrinfo(res);
  return true;
}

uint32_t parseDotted(const char* text) { return ::inet_addr(text); }

int asyncSelect(uintptr_t id, HWND hwnd, UINT msg, long events) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Sock* s = find(id);
  if (!s) return fail(ENOTSOCK);
  if (events && !hwnd) return fail(EINVAL);
  int fl = ::fcntl(s->fd, F_GETFL);
  if (fl < 0 || ::fcntl(s->fd, F_SETFL, fl | O_NONBLOCK) != 0) return fail(errno);
  s->hwnd = events ? hwnd : nullptr;
  s->msg = msg;
  s->mask = events;
  s->parked = false;
  s->armed = 0;
  if (!events) {
    t.wake();
    return 0;
  }
  t.ensureThread();
  long start = events & (kRead | kWrite | kClose | kAccept);
  if (s->state == State::Connecting) start |= kConnect;
  s->armed = start;
  t.wake();
  return 0;
}

}  // namespace wsimpl
