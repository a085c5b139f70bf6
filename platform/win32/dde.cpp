/*
 * Carries DDE conversations between processes over Unix-domain sockets. Each instance has an I/O
 * thread, which polls its sockets, and a message window on the thread that initialized it, where
 * callbacks run. The I/O thread turns received frames into queued events or state changes and
 * posts to that window; the owner appends encoded frames to a conversation's `out` and writes to
 * the wake pipe to have them sent. DdeConnect and DdeClientTransaction queue a frame, then wait
 * until the I/O thread records the answer. All of this meets under one process-wide mutex, which
 * is released before callbacks and waits.
 */
#include "platform/win32/dde.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/win32/dde_wire.h"
#include "platform/win32/message.h"
#include "platform/win32/presence.h"
#include "platform/win32/wait.h"

namespace platform {

namespace {

using ddewire::Header;
using ddewire::Type;

// Posted to an instance's window to say that events or answers are there. It has no parameters;
// the data lies in `events` or in the conversation.
constexpr UINT kEventMessage = WM_USER + 0x0DDE;
// Holds until ddeSetPokeLimit gives the instance another limit.
constexpr size_t kDefaultPokeLimit = 64 * 1024;
// A peer that sends faster than the owner's loop takes its frames waits.
constexpr size_t kMaxQueuedEvents = 64;
// Connections over this many are closed as they come.
constexpr size_t kMaxConversations = 128;
// These two bits are taken from what the poke callback returns and travel back to the client as
// the status.
constexpr uint32_t kAck = 0x8000;
constexpr uint32_t kBusy = 0x4000;
// The last error when a second poke is started on a conversation that still waits for its first.
constexpr UINT kReentrancy = 0x400d;

// A server side goes from Awaiting to ConnectSeen when the Connect frame arrives and to Connected
// when the callback accepts. A client side starts at Connecting and ends that phase as Connected
// or Refused. Closed means the peer went away.
enum class ConvState { Awaiting, ConnectSeen, Connecting, Connected, Refused, Closed };

// One end of a connection, shared by the owner and the I/O thread. The id is its key in `convs`
// and `convOwner` and also the value of its HCONV. An `fd` of -1 means the socket is closed,
// though the entry may live on until the owner lets it go.
struct Conversation {
  uint32_t id = 0;
  bool serverSide = false;
  int fd = -1;
  std::string service, topic;
  ConvState state = ConvState::Awaiting;
  // The I/O thread's side.
  std::unique_ptr<ddewire::Reader> reader;
  // Encoded frames not yet sent. The owner appends, the I/O thread sends and erases from the
  // front.
  std::string out;
  bool closing = false;  // the owner is done: flush, then close
  // A client's poke in flight.
  uint32_t nextTransaction = 1, waiting = 0;
  bool answered = false, acknowledged = false;
  uint32_t status = 0;
  // A server's handles for its callbacks.
  HSZ hszTopic = nullptr, hszService = nullptr;
};

// A service name on offer. The lock on `lockFd` is what makes the name ours, so that descriptor
// stays open as long as the socket is served.
struct Listener {
  std::string service, path;
  int fd = -1, lockFd = -1;
};

// Something the I/O thread leaves for the owner's thread. `name` and `data` are filled for frames
// only; an Oversized event has just the header of the poke that was too large.
struct Event {
  enum Kind { Frame, Closed, Oversized } kind = Frame;
  uint32_t conv = 0;
  Header header;
  std::string name, data;
};

// The worker, the window handler and API calls hold it by shared_ptr, so it outlives its removal
// from the map until the last of them is done.
struct Instance {
  DWORD id = 0;
  // The thread that called DdeInitialize. Connecting, transactions, name service and
  // uninitializing are refused on other threads.
  DWORD thread = 0;
  PFNCALLBACK callback = nullptr;
  bool clientOnly = false;
  HWND window = nullptr;
  std::thread io;
  // A non-blocking pipe that interrupts the I/O thread's poll: it reads end 0, the others write to
  // end 1.
  int wake[2] = {-1, -1};
  bool stop = false;
  std::vector<Listener> listeners;
  // Descriptors of released listeners. The I/O thread closes them, since a number closed during
  // its poll could be reused for another file while still being watched.
  std::vector<int> toClose;
  std::map<uint32_t, std::shared_ptr<Conversation>> convs;
  std::deque<Event> events;
  UINT lastError = DMLERR_NO_ERROR;
  size_t pokeLimit = kDefaultPokeLimit;
  std::function<void(const std::string&, size_t)> refused;
};

struct StringEntry {
  DWORD inst = 0;
  std::string text;
  int refs = 0;
};

struct DataEntry {
  DWORD inst = 0;
  std::string bytes;
  UINT format = 0;
  bool appOwned = false;
};

// One lock for all instances; never held while a callback runs or the loop
// waits. Made on first use and never destroyed, for threads that outlive
// static destructors.
struct State {
  std::mutex m;
  DWORD nextInstance = 1;
  // Strings and data draw from the same counter, so a string handle is not mistaken for a data
  // handle.
  uintptr_t nextHandle = 0x10000;
  uint32_t nextConv = 1;
  std::map<DWORD, std::shared_ptr<Instance>> instances;
  // Leads from a bare HCONV to its instance, because calls such as DdeDisconnect are given no
  // instance id.
  std::map<uint32_t, DWORD> convOwner;
  std::map<uintptr_t, StringEntry> strings;
  std::map<uintptr_t, DataEntry> data;
};

State& st() {
  static State* s = new State;
  return *s;
}

// Folds ASCII letters only and leaves other bytes alone, whatever the locale. Service names,
// string handles and socket paths all compare through it, so "Notes" and "NOTES" are one name.
std::string folded(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// As with the other functions ending in Locked, the caller holds the state's mutex. It is not
// recursive, so these must not call anything that takes it again.
std::shared_ptr<Instance> instanceLocked(DWORD id) {
  auto it = st().instances.find(id);
  return it == st().instances.end() ? nullptr : it->second;
}

void wakeLocked(Instance& in) {
  const char b = 1;
  // A failed write on a full pipe can be ignored: the bytes already in it will wake the poll.
  [[maybe_unused]] ssize_t n = ::write(in.wake[1], &b, 1);
}

// Equal text, ignoring case, gives the same handle within an instance and keeps the spelling that
// came first. Each call adds a reference, so each needs its own free.
HSZ makeStringLocked(DWORD inst, std::string_view text) {
  for (auto& [h, e] : st().strings)
    if (e.inst == inst && folded(e.text) == folded(text)) {
      ++e.refs;
      return reinterpret_cast<HSZ>(h);
    }
  const uintptr_t h = st().nextHandle++;
  st().strings[h] = StringEntry{inst, std::string(text), 1};
  return reinterpret_cast<HSZ>(h);
}

void freeStringLocked(HSZ hsz) {
  auto it = st().strings.find(reinterpret_cast<uintptr_t>(hsz));
  if (it != st().strings.end() && --it->second.refs <= 0) st().strings.erase(it);
}

std::optional<std::string> stringTextLocked(HSZ hsz) {
  auto it = st().strings.find(reinterpret_cast<uintptr_t>(hsz));
  if (it == st().strings.end()) return std::nullopt;
  return it->second.text;
}

bool validServiceName(std::string_view s) {
  // The name becomes part of a file name, hence no slash and at most 64 characters.
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-'))
      return false;
  return true;
}

bool privateFolder(const std::string& path) {
  // A folder that exists already is fine at this point; the checks below decide whether it will
  // do.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat s;
  // lstat does not follow a symbolic link, so a link standing in for the folder is refused. So is
  // any access for group or others: mode 0750 leaves 0050 after the mask.
  if (::lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return false;
  return s.st_uid == ::getuid() && (s.st_mode & 0077) == 0;
}

bool socketAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // Leaves room for the terminating zero that the memset put there. A cut-off path would name a
  // different socket, so a long one fails instead.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

// --- The I/O thread ---------------------------------------------------------

void pushEventLocked(Instance& in, Event e) {
  in.events.push_back(std::move(e));
  PostMessage(in.window, kEventMessage, 0, 0);
}

// Run by the I/O thread when a peer is gone or misbehaves. It closes the socket and drops unsent
// frames; the entry stays in `convs` for the owner to learn of the end.
void markDeadLocked(Instance& in, Conversation& c) {
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
  c.out.clear();
  if (c.closing) return;  // the owner already let it go
  const bool wasOpen = c.state != ConvState::Closed && c.state != ConvState::Refused;
  // A server that vanishes before answering counts as a refusal, which ends the wait in
  // DdeConnect.
  if (c.state == ConvState::Connecting) c.state = ConvState::Refused;
  else c.state = ConvState::Closed;
  if (wasOpen) {
    Event e;
    e.kind = Event::Closed;
    e.conv = c.id;
    pushEventLocked(in, std::move(e));
  }
}

// One whole frame from the peer; false when it breaks the protocol.
bool frameLocked(Instance& in, Conversation& c, const Header& h, std::string name, std::string data) {
  if (c.serverSide) {
    if (h.type == Type::Connect && c.state == ConvState::Awaiting) {
      // The state moves on at once, before the owner's callback has run. A second Connect is then
      // a protocol error, while a poke sent right behind the first can queue after it.
      c.state = ConvState::ConnectSeen;
    } else if (h.type == Type::Poke && c.state != ConvState::Awaiting) {
    } else if (h.type == Type::Disconnect) {
      // An orderly goodbye ends the same way as an error: dropping the peer is what queues the
      // Closed event.
      return false;
    } else {
      return false;
    }
    Event e;
    e.conv = c.id;
    e.header = h;
    e.name = std::move(name);
    e.data = std::move(data);
    pushEventLocked(in, std::move(e));
    return true;
  }
  switch (h.type) {
    case Type::ConnectAck:
    case Type::ConnectRefused:
      // An answer that was not asked for breaks the protocol and costs the peer its connection.
      if (c.state != ConvState::Connecting) return false;
      c.state = h.type == Type::ConnectAck ? ConvState::Connected : ConvState::Refused;
      break;
    case Type::PokeAck:
    case Type::PokeRefused:
      if (c.state != ConvState::Connected) return false;
      // A late answer to a poke that timed out is dropped.
      if (h.transaction == c.waiting && !c.answered) {
        c.answered = true;
        c.acknowledged = h.type == Type::PokeAck;
        c.status = h.status;
      }
      break;
    default:
      return false;
  }
  // No event goes with this message. It stirs the owner's loop, where DdeConnect or
  // DdeClientTransaction may be waiting for the fields set above.
  PostMessage(in.window, kEventMessage, 0, 0);
  return true;
}

// Takes what arrived; false when the peer must be dropped.
bool readLocked(Instance& in, Conversation& c, std::string_view bytes) {
  std::vector<ddewire::Reader::Item> items;
  // The result is returned only after the loop, so items that were complete before a failure still
  // reach the owner.
  const bool whole = c.reader->take(bytes, &items);
  for (ddewire::Reader::Item& item : items) {
    if (item.kind == ddewire::Reader::Item::Oversized) {
      // The owner hears of it first, then answers.
      Event e;
      e.kind = Event::Oversized;
      e.conv = c.id;
      e.header = item.header;
      pushEventLocked(in, std::move(e));
    } else if (!frameLocked(in, c, item.header, std::move(item.name), std::move(item.data))) {
      return false;
    }
  }
  return whole;
}

void acceptLocked(Instance& in, const Listener& l) {
  // The listening socket does not block, so this takes all pending connections and leaves when
  // accept4 has no more.
  for (;;) {
    const int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (in.convs.size() >= kMaxConversations) {
      ::close(fd);
      // Goes on rather than returning, so that the surplus is turned away too and does not keep
      // the poll awake. Client conversations count towards the limit as well.
      continue;
    }
    auto c = std::make_shared<Conversation>();
    c->id = st().nextConv++;
    c->serverSide = true;
    c->reader = std::make_unique<ddewire::Reader>(in.pokeLimit, true);
    c->fd = fd;
    c->service = l.service;
    in.convs[c->id] = c;
    st().convOwner[c->id] = in.id;
  }
}

// Holds the mutex except during the poll. Each round first closes what was let go, then builds the
// poll set anew from the listeners and conversations of that moment; this is why every change by
// the owner must be followed by a wake.
void ioLoop(std::shared_ptr<Instance> inst) {
  Instance& in = *inst;
  std::unique_lock lk(st().m);
  for (;;) {
    for (int fd : in.toClose) ::close(fd);
    in.toClose.clear();
    // Conversations the owner let go are closed once their last frame left.
    for (auto it = in.convs.begin(); it != in.convs.end();) {
      Conversation& c = *it->second;
      if (c.closing && (c.out.empty() || c.fd < 0)) {
        if (c.fd >= 0) ::close(c.fd);
        st().convOwner.erase(c.id);
        it = in.convs.erase(it);
      } else {
        ++it;
      }
    }
    // Checked after the clean-up above, so descriptors released by DdeUninitialize are closed
    // before the loop ends.
    if (in.stop) break;
    std::vector<pollfd> fds;
    std::vector<int> listeners;
    // Shared pointers keep the conversations alive while the mutex is free.
    std::vector<std::shared_ptr<Conversation>> convs;
    // The order of `fds` is fixed: the wake pipe, then the listeners, then the conversations. The
    // index `k` below walks it in the same order.
    fds.push_back({in.wake[0], POLLIN, 0});
    for (const Listener& l : in.listeners) {
      fds.push_back({l.fd, POLLIN, 0});
      listeners.push_back(l.fd);
    }
    const bool backlog = in.events.size() >= kMaxQueuedEvents;
    for (auto& [id, c] : in.convs) {
      if (c->fd < 0) continue;
      // During a backlog no conversation of this instance is read, so the senders' data waits in
      // the sockets. Sending goes on, and poll still reports a hang-up.
      short ev = backlog ? 0 : POLLIN;
      if (!c->out.empty()) ev |= POLLOUT;
      fds.push_back({c->fd, ev, 0});
      convs.push_back(c);
    }
    lk.unlock();
    // With a backlog, look again now and then whether the owner caught up.
    ::poll(fds.data(), fds.size(), backlog ? 50 : -1);
    lk.lock();
    if (fds[0].revents & POLLIN) {
      char buf[64];
      // Emptied completely, so that several wakes cost one round.
      while (::read(in.wake[0], buf, sizeof buf) > 0) {
      }
    }
    size_t k = 1;
    for (int fd : listeners) {
      // The owner may have unregistered it meanwhile.
      if (fds[k++].revents & POLLIN)
        for (const Listener& l : in.listeners)
          if (l.fd == fd) acceptLocked(in, l);
    }
    for (auto& c : convs) {
      const pollfd& p = fds[k++];
      if (c->fd != p.fd || c->fd < 0) continue;
      bool dead = false;
      if ((p.revents & POLLOUT) && !c->out.empty()) {
        // A partial send leaves the rest in `out` for the next round. MSG_NOSIGNAL turns a
        // vanished peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) c->out.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR) dead = true;
      }
      if (!dead && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        const ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
          // Once the owner has let the conversation go, its input is still read but thrown away.
          if (!c->closing && !readLocked(in, *c, std::string_view(buf, static_cast<size_t>(n)))) dead = true;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          dead = true;
        }
      }
      if (dead) markDeadLocked(in, *c);
    }
  }
  // Last frames (disconnects) go out if the socket takes them now.
  for (auto& [id, c] : in.convs) {
    if (c->fd < 0) continue;
    if (!c->out.empty()) {
      [[maybe_unused]] const ssize_t n = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(c->fd);
    c->fd = -1;
    st().convOwner.erase(id);
  }
  in.convs.clear();
}

// --- The owner's side -------------------------------------------------------

HDDEDATA callBack(Instance& in, UINT type, UINT format, HCONV conv, HSZ a, HSZ b, HDDEDATA data) {
  // Must be called without the mutex: a callback may call the Dde functions, which take it.
  return in.callback ? in.callback(type, format, conv, a, b, data, 0, 0) : nullptr;
}

// Ids start at 1, so the first handles are not null and cannot be confused with a failed
// DdeConnect.
HCONV convHandle(uint32_t id) { return reinterpret_cast<HCONV>(static_cast<uintptr_t>(id)); }

// Runs on the owner's thread, one event at a time. It takes the mutex for short stretches around
// the callbacks and keeps the conversation alive by its own pointer.
void handleEvent(const std::shared_ptr<Instance>& inst, Event& e) {
  Instance& in = *inst;
  std::shared_ptr<Conversation> c;
  {
    std::lock_guard lk(st().m);
    auto it = in.convs.find(e.conv);
    // The owner may have disconnected while the event was queued; it must then get no more
    // callbacks for that handle.
    if (it == in.convs.end() || it->second->closing) return;
    c = it->second;
  }
  const HCONV hconv = convHandle(c->id);
  if (e.kind == Event::Oversized) {
    if (in.refused) in.refused(c->topic, e.header.dataLength);
    std::lock_guard lk(st().m);
    c->out += ddewire::encode(Type::PokeRefused, e.header.transaction, 0, 0, {}, {});
    wakeLocked(in);
    return;
  }
  if (e.kind == Event::Closed) {
    const bool wasConnected = c->hszTopic != nullptr;
    if (wasConnected) callBack(in, XTYP_DISCONNECT, 0, hconv, nullptr, nullptr, nullptr);
    std::lock_guard lk(st().m);
    // Tested again after the callback, which may itself have called DdeDisconnect and freed both
    // handles.
    if (c->hszTopic) freeStringLocked(c->hszTopic);
    if (c->hszService) freeStringLocked(c->hszService);
    c->hszTopic = c->hszService = nullptr;
    if (c->serverSide) c->closing = true;  // gone for good; the client keeps its handle until it disconnects
    wakeLocked(in);
    return;
  }
  // Frames for a client side are dealt with in frameLocked and do not come as events.
  if (!c->serverSide) return;
  if (e.header.type == Type::Connect) {
    HSZ topic, service;
    {
      std::lock_guard lk(st().m);
      c->topic = e.name;
      // Each handle takes its own reference. When topic and service have the same text, both are
      // one handle counted twice, and the two frees still balance.
      topic = makeStringLocked(in.id, e.name);
      service = makeStringLocked(in.id, c->service);
    }
    // The callback gets no conversation handle yet, since it may still refuse;
    // XTYP_CONNECT_CONFIRM delivers the handle afterwards.
    const bool accepted = callBack(in, XTYP_CONNECT, 0, nullptr, topic, service, nullptr) != nullptr;
    {
      std::lock_guard lk(st().m);
      if (accepted) {
        c->state = ConvState::Connected;
        c->hszTopic = topic;
        c->hszService = service;
        c->out += ddewire::encode(Type::ConnectAck, 0, 0, 0, {}, {});
      } else {
        freeStringLocked(topic);
        freeStringLocked(service);
        c->out += ddewire::encode(Type::ConnectRefused, 0, 0, 0, {}, {});
        // The refusal is queued first: the I/O thread closes a closing conversation once `out` is
        // empty.
        c->closing = true;
      }
      wakeLocked(in);
    }
    if (accepted) callBack(in, XTYP_CONNECT_CONFIRM, 0, hconv, topic, service, nullptr);
    return;
  }
  if (e.header.type == Type::Poke && c->state == ConvState::Connected) {
    HSZ item;
    uintptr_t dataId;
    {
      std::lock_guard lk(st().m);
      item = makeStringLocked(in.id, e.name);
      dataId = st().nextHandle++;
      // The data handle lives for this one callback and is erased after it, so a handler that
      // wants the bytes later must copy them.
      st().data[dataId] = DataEntry{in.id, std::move(e.data), e.header.format, false};
    }
    const HDDEDATA r = callBack(in, XTYP_POKE, e.header.format, hconv, c->hszTopic, item,
                                reinterpret_cast<HDDEDATA>(dataId));
    const uint32_t status = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r));
    std::lock_guard lk(st().m);
    st().data.erase(dataId);
    freeStringLocked(item);
    const bool ack = (status & kAck) != 0;
    // A refusal passes on just the busy bit. A callback result of 0x8000 gives PokeAck; 0x4000
    // gives PokeRefused with busy, which the client sees as DMLERR_BUSY; 0 becomes
    // DMLERR_NOTPROCESSED there.
    c->out += ddewire::encode(ack ? Type::PokeAck : Type::PokeRefused, e.header.transaction, ack ? kAck : (status & kBusy),
                              0, {}, {});
    wakeLocked(in);
  }
}

void processEvents(DWORD id) {
  std::shared_ptr<Instance> inst;
  std::deque<Event> events;
  {
    std::lock_guard lk(st().m);
    inst = instanceLocked(id);
    if (!inst) return;
    // Takes the whole queue at once, so callbacks run without the mutex. Messages posted for the
    // events taken here then find an empty queue and do nothing.
    events.swap(inst->events);
    if (!events.empty()) wakeLocked(*inst);  // reading may resume
  }
  for (Event& e : events) handleEvent(inst, e);
}

// The instance when it exists and the caller is its thread.
std::shared_ptr<Instance> ownInstance(DWORD id) {
  std::lock_guard lk(st().m);
  auto in = instanceLocked(id);
  // On the wrong thread the error is recorded in the instance; for an unknown id there is nowhere
  // to record it.
  if (in && in->thread != GetCurrentThreadId()) {
    in->lastError = DMLERR_DLL_USAGE;
    return nullptr;
  }
  return in;
}

// The conversation of a handle, on its instance's thread.
std::pair<std::shared_ptr<Instance>, std::shared_ptr<Conversation>> conversationOf(HCONV hconv) {
  std::lock_guard lk(st().m);
  const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hconv));
  auto owner = st().convOwner.find(id);
  if (owner == st().convOwner.end()) return {};
  auto in = instanceLocked(owner->second);
  if (!in || in->thread != GetCurrentThreadId()) return {};
  auto it = in->convs.find(id);
  // A conversation that is closing counts as gone, so its handle is dead from DdeDisconnect on,
  // even while last frames are still leaving.
  if (it == in->convs.end() || it->second->closing) return {};
  return {in, it->second};
}

// Takes the mutex itself, so it must not be called while holding it.
UINT fail(Instance& in, UINT error) {
  std::lock_guard lk(st().m);
  in.lastError = error;
  return error;
}

// The caller must also remove the listener from the list and wake the I/O thread, which closes the
// two descriptors.
void releaseListenerLocked(Instance& in, Listener& l) {
  // The socket goes while the lock still says it is ours.
  ::unlink(l.path.c_str());
  in.toClose.push_back(l.fd);
  in.toClose.push_back(l.lockFd);
}

}  // namespace

std::string ddeServicePath(const std::string& service) {
  if (!validServiceName(service)) return {};
  const std::string root = presence::runtimeDirectory();
  if (root.empty()) return {};
  const std::string dir = root + "/dde";
  if (!privateFolder(dir)) return {};
  // Service "Notes" gives NOTES.sock in the dde folder, so client and server meet whatever case
  // they use. Each failure above returns an empty path.
  return dir + "/" + folded(service) + ".sock";
}

void ddeSetPokeLimit(DWORD inst, size_t maxBytes, std::function<void(const std::string&, size_t)> refused) {
  std::lock_guard lk(st().m);
  if (auto in = instanceLocked(inst)) {
    // No limit may exceed what a frame can carry. An unknown instance is ignored.
    in->pokeLimit = std::min<size_t>(maxBytes, ddewire::kMaxData);
    in->refused = std::move(refused);
  }
}

}  // namespace platform

using namespace platform;

UINT DdeInitialize(DWORD* inst, PFNCALLBACK callback, DWORD command, DWORD) {
  // A non-zero `*inst` is refused, so an instance cannot be initialized a second time.
  if (!inst || *inst != 0 || !callback) return DMLERR_INVALIDPARAMETER;
  auto in = std::make_shared<Instance>();
  in->callback = callback;
  in->clientOnly = (command & APPCMD_CLIENTONLY) != 0;
  in->thread = GetCurrentThreadId();
  if (::pipe2(in->wake, O_CLOEXEC | O_NONBLOCK) != 0) return DMLERR_SYS_ERROR;
  {
    std::lock_guard lk(st().m);
    in->id = st().nextInstance++;
  }
  const DWORD id = in->id;
  // The handler holds the id, not the instance: a message that comes after the instance is gone
  // finds nothing in processEvents. The window is made on this thread so that callbacks run here.
  in->window = createMessageWindow([id](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != kEventMessage) return DefWindowProc(h, m, w, l);
    processEvents(id);
    return 0;
  });
  {
    std::lock_guard lk(st().m);
    st().instances[id] = in;
  }
  // Started last, because the thread posts to the window and the handler looks the instance up in
  // the map.
  in->io = std::thread(ioLoop, in);
  *inst = id;
  return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD inst) {
  std::shared_ptr<Instance> in = ownInstance(inst);
  if (!in) return FALSE;
  {
    std::lock_guard lk(st().m);
    for (auto& [id, c] : in->convs) {
      // A conversation already closing has had its goodbye queued, so it gets no second one.
      if (c->fd >= 0 && !c->closing) c->out += ddewire::encode(Type::Disconnect, 0, 0, 0, {}, {});
      c->closing = true;
    }
    for (Listener& l : in->listeners) releaseListenerLocked(*in, l);
    in->listeners.clear();
    in->stop = true;
    wakeLocked(*in);
  }
  // Joined without the mutex, which the I/O thread needs in order to finish.
  in->io.join();
  {
    std::lock_guard lk(st().m);
    for (int fd : in->toClose) ::close(fd);
    ::close(in->wake[0]);
    ::close(in->wake[1]);
    // Strings and data still held by the instance go with it, whatever their reference counts.
    for (auto it = st().strings.begin(); it != st().strings.end();)
      it = it->second.inst == inst ? st().strings.erase(it) : std::next(it);
    for (auto it = st().data.begin(); it != st().data.end();)
      it = it->second.inst == inst ? st().data.erase(it) : std::next(it);
    st().instances.erase(inst);
  }
  DestroyWindow(in->window);
  return TRUE;
}

UINT DdeGetLastError(DWORD inst) {
  std::lock_guard lk(st().m);
  auto in = instanceLocked(inst);
  if (!in) return DMLERR_DLL_NOT_INITIALIZED;
  const UINT e = in->lastError;
  // Reading the error clears it, so a second call reports DMLERR_NO_ERROR unless something failed
  // in between.
  in->lastError = DMLERR_NO_ERROR;
  return e;
}

HSZ DdeCreateStringHandle(DWORD inst, LPCSTR text, int codePage) {
  std::lock_guard lk(st().m);
  auto in = instanceLocked(inst);
  if (!in) return nullptr;
  if (!text || (codePage != 0 && codePage != CP_WINANSI) || std::strlen(text) > ddewire::kMaxName) {
    in->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  return makeStringLocked(inst, text);
}

BOOL DdeFreeStringHandle(DWORD inst, HSZ hsz) {
  std::lock_guard lk(st().m);
  auto it = st().strings.find(reinterpret_cast<uintptr_t>(hsz));
  // A handle can be freed only through the instance that made it. The entry stays while other
  // references remain.
  if (it == st().strings.end() || it->second.inst != inst) return FALSE;
  freeStringLocked(hsz);
  return TRUE;
}

DWORD DdeQueryString(DWORD inst, HSZ hsz, LPSTR buffer, DWORD size, int) {
  std::lock_guard lk(st().m);
  auto it = st().strings.find(reinterpret_cast<uintptr_t>(hsz));
  if (it == st().strings.end() || it->second.inst != inst) return 0;
  const std::string& t = it->second.text;
  // The length leaves out the terminating zero, so a caller needs a buffer one byte larger.
  if (!buffer) return static_cast<DWORD>(t.size());
  if (size == 0) return 0;
  // Cuts the text to fit: "topic" into 4 bytes gives "top" and a zero, and returns 3.
  const size_t n = std::min<size_t>(t.size(), size - 1);
  std::memcpy(buffer, t.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

int DdeCmpStringHandles(HSZ a, HSZ b) {
  std::lock_guard lk(st().m);
  // An unknown handle compares as if it had no text, so two unknown handles are equal.
  const std::string x = folded(stringTextLocked(a).value_or(""));
  const std::string y = folded(stringTextLocked(b).value_or(""));
  return x < y ? -1 : x == y ? 0 : 1;
}

HDDEDATA DdeCreateDataHandle(DWORD inst, LPBYTE source, DWORD size, DWORD offset, HSZ, UINT format, UINT command) {
  std::lock_guard lk(st().m);
  auto in = instanceLocked(inst);
  if (!in) return nullptr;
  if ((!source && size > 0) || size > ddewire::kMaxData) {
    in->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  // The bytes before `offset` are zero: offset 4 and size 10 make 14 bytes with the source
  // starting at the fifth.
  DataEntry e{inst, std::string(static_cast<size_t>(offset) + size, '\0'), format, (command & HDATA_APPOWNED) != 0};
  if (size > 0) std::memcpy(e.bytes.data() + offset, source, size);
  const uintptr_t h = st().nextHandle++;
  st().data[h] = std::move(e);
  return reinterpret_cast<HDDEDATA>(h);
}

BOOL DdeFreeDataHandle(HDDEDATA data) {
  std::lock_guard lk(st().m);
  return st().data.erase(reinterpret_cast<uintptr_t>(data)) > 0 ? TRUE : FALSE;
}

DWORD DdeGetData(HDDEDATA data, LPBYTE destination, DWORD size, DWORD offset) {
  std::lock_guard lk(st().m);
  auto it = st().data.find(reinterpret_cast<uintptr_t>(data));
  if (it == st().data.end()) return 0;
  const std::string& b = it->second.bytes;
  // Without a destination the total size is returned, whatever the offset.
  if (!destination) return static_cast<DWORD>(b.size());
  if (offset >= b.size()) return 0;
  // With 10 bytes stored, offset 8 and size 5 copy 2 bytes.
  const size_t n = std::min<size_t>(size, b.size() - offset);
  std::memcpy(destination, b.data() + offset, n);
  return static_cast<DWORD>(n);
}

LPBYTE DdeAccessData(HDDEDATA data, DWORD* size) {
  std::lock_guard lk(st().m);
  auto it = st().data.find(reinterpret_cast<uintptr_t>(data));
  if (it == st().data.end()) return nullptr;
  if (size) *size = static_cast<DWORD>(it->second.bytes.size());
  // Points into the stored entry, not at a copy. Map entries do not move when others come and go,
  // so it holds until the handle is freed or the instance ends; writes through it change the data.
  return reinterpret_cast<LPBYTE>(it->second.bytes.data());
}

BOOL DdeUnaccessData(HDDEDATA data) {
  std::lock_guard lk(st().m);
  // Nothing was locked by DdeAccessData, so this just tells whether the handle still exists.
  return st().data.count(reinterpret_cast<uintptr_t>(data)) ? TRUE : FALSE;
}

HCONV DdeConnect(DWORD inst, HSZ service, HSZ topic, CONVCONTEXT* context) {
  std::shared_ptr<Instance> in = ownInstance(inst);
  if (!in) return nullptr;
  std::optional<std::string> serviceText, topicText;
  {
    std::lock_guard lk(st().m);
    serviceText = stringTextLocked(service);
    topicText = stringTextLocked(topic);
  }
  if (!serviceText || !topicText || context) return fail(*in, DMLERR_INVALIDPARAMETER), nullptr;
  const std::string path = ddeServicePath(*serviceText);
  sockaddr_un addr;
  if (path.empty() || !socketAddress(path, &addr)) return fail(*in, DMLERR_INVALIDPARAMETER), nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(*in, DMLERR_SYS_ERROR), nullptr;
  // Nobody offering the service (no socket, or the socket of a process that
  // is gone) fails here, at once.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return fail(*in, DMLERR_NO_CONV_ESTABLISHED), nullptr;
  }
  auto c = std::make_shared<Conversation>();
  {
    std::lock_guard lk(st().m);
    c->id = st().nextConv++;
    c->fd = fd;
    c->reader = std::make_unique<ddewire::Reader>(in->pokeLimit, false);
    c->service = *serviceText;
    c->topic = *topicText;
    // State, first frame and map entry are set under one lock, so the I/O thread sees the
    // conversation complete or not at all.
    c->state = ConvState::Connecting;
    c->out = ddewire::encode(Type::Connect, 0, 0, 0, *topicText, {});
    in->convs[c->id] = c;
    st().convOwner[c->id] = in->id;
    wakeLocked(*in);
  }
  waitUntil(
      [&] {
        // The condition takes the mutex itself, so the wait must be entered without it.
        std::lock_guard lk(st().m);
        return c->state != ConvState::Connecting;
      },
      nullptr, kDdeConnectTimeoutMs);
  std::lock_guard lk(st().m);
  if (c->state == ConvState::Connected) return convHandle(c->id);
  // After a refusal or a timeout the I/O thread closes and erases the conversation; an answer that
  // arrives later is discarded.
  c->closing = true;
  wakeLocked(*in);
  in->lastError = DMLERR_NO_CONV_ESTABLISHED;
  return nullptr;
}

BOOL DdeDisconnect(HCONV hconv) {
  const auto found = conversationOf(hconv);
  const std::shared_ptr<Instance> in = found.first;
  const std::shared_ptr<Conversation> c = found.second;
  if (!c) return FALSE;
  std::lock_guard lk(st().m);
  // With the peer already gone there is nobody to tell, and only the handles and the entry are
  // released.
  if (c->fd >= 0) c->out += ddewire::encode(Type::Disconnect, 0, 0, 0, {}, {});
  if (c->hszTopic) freeStringLocked(c->hszTopic);
  if (c->hszService) freeStringLocked(c->hszService);
  c->hszTopic = c->hszService = nullptr;
  c->closing = true;
  wakeLocked(*in);
  return TRUE;
}

HDDEDATA DdeClientTransaction(LPBYTE data, DWORD size, HCONV hconv, HSZ item, UINT format, UINT type,
                              DWORD timeoutMs, DWORD* result) {
  // Named copies: lambdas below capture them.
  const auto found = conversationOf(hconv);
  const std::shared_ptr<Instance> in = found.first;
  const std::shared_ptr<Conversation> c = found.second;
  if (!c) return nullptr;
  if (result) *result = 0;
  std::string bytes, itemText;
  {
    std::lock_guard lk(st().m);
    // Only a client's synchronous poke is supported.
    if (type != XTYP_POKE || timeoutMs == TIMEOUT_ASYNC || c->serverSide) {
      in->lastError = DMLERR_INVALIDPARAMETER;
      return nullptr;
    }
    // The owner's callbacks can run during the wait below, and one of them might poke on the same
    // conversation. There is room for one answer, so the second call is turned away.
    if (c->waiting != 0) {
      in->lastError = kReentrancy;
      return nullptr;
    }
    if (item) itemText = stringTextLocked(item).value_or("");
    // This size says that `data` is really a data handle and not a pointer to bytes.
    if (size == 0xFFFFFFFF) {
      auto it = st().data.find(reinterpret_cast<uintptr_t>(data));
      if (it == st().data.end()) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
      }
      bytes = it->second.bytes;
      // The handle is used up here unless it was made with HDATA_APPOWNED, even when the poke
      // fails afterwards.
      if (!it->second.appOwned) st().data.erase(it);
    } else if (size > 0) {
      if (!data) {
        in->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
      }
      bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    if (c->state != ConvState::Connected || c->fd < 0) {
      in->lastError = DMLERR_SERVER_DIED;
      return nullptr;
    }
    c->waiting = c->nextTransaction++;
    // Cleared together with the new transaction number, so an earlier answer cannot end this wait.
    c->answered = false;
    c->out += ddewire::encode(Type::Poke, c->waiting, 0, format, itemText, bytes);
    wakeLocked(*in);
  }
  waitUntil(
      [&] {
        std::lock_guard lk(st().m);
        return c->answered || c->state != ConvState::Connected;
      },
      nullptr, timeoutMs);
  std::lock_guard lk(st().m);
  // An answer that came counts even if the connection broke right after it.
  const bool answered = c->answered, acknowledged = c->acknowledged;
  // Allows the next poke, and makes a late answer to this one match nothing.
  c->waiting = 0;
  if (!answered) {
    in->lastError = c->state != ConvState::Connected ? DMLERR_SERVER_DIED : DMLERR_POKEACKTIMEOUT;
    return nullptr;
  }
  if (result) *result = c->status;
  // This TRUE in the shape of a handle marks success; there is no data behind it to free.
  if (acknowledged) return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(TRUE));
  in->lastError = (c->status & kBusy) ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
  return nullptr;
}

HDDEDATA DdeNameService(DWORD inst, HSZ service, HSZ, UINT command) {
  std::shared_ptr<Instance> in = ownInstance(inst);
  if (!in) return nullptr;
  std::optional<std::string> name;
  {
    std::lock_guard lk(st().m);
    // A null service stands for all names when unregistering. For registering it is refused later,
    // as the empty name has no path.
    name = service ? stringTextLocked(service) : std::optional<std::string>(std::string());
  }
  if (!name || in->clientOnly) return fail(*in, in->clientOnly ? DMLERR_DLL_USAGE : DMLERR_INVALIDPARAMETER), nullptr;
  const HDDEDATA ok = reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(TRUE));
  if (command & DNS_UNREGISTER) {
    std::lock_guard lk(st().m);
    for (auto it = in->listeners.begin(); it != in->listeners.end();) {
      if (name->empty() || folded(it->service) == folded(*name)) {
        releaseListenerLocked(*in, *it);
        it = in->listeners.erase(it);
      } else {
        ++it;
      }
    }
    wakeLocked(*in);
    // Also the answer when no listener matched the name.
    return ok;
  }
  if (!(command & DNS_REGISTER)) return fail(*in, DMLERR_INVALIDPARAMETER), nullptr;
  {
    std::lock_guard lk(st().m);
    for (const Listener& l : in->listeners)
      if (folded(l.service) == folded(*name)) return ok;
  }
  const std::string path = ddeServicePath(*name);
  sockaddr_un addr;
  if (path.empty() || !socketAddress(path, &addr)) return fail(*in, DMLERR_INVALIDPARAMETER), nullptr;
  // Replaces the five characters of ".sock": NOTES.sock has NOTES.lock beside it. The lock file is
  // left in place on release, because removing it could let two processes lock different files
  // under one name.
  const std::string lockPath = path.substr(0, path.size() - 5) + ".lock";
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return fail(*in, DMLERR_SYS_ERROR), nullptr;
  // The kernel drops this lock when its holder dies, so a crash does not block the name. It must
  // be held before the unlink below, which would otherwise pull the socket from under a live
  // server.
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    // A live process holds the name.
    ::close(lockFd);
    return fail(*in, DMLERR_DLL_USAGE), nullptr;
  }
  // Whatever socket is there belongs to a holder that died.
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The mode is set before listen, and until then no connection can succeed.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    ::close(lockFd);
    return fail(*in, DMLERR_SYS_ERROR), nullptr;
  }
  std::lock_guard lk(st().m);
  // The two descriptors now belong to the listener, and the wake lets the I/O thread add the
  // socket to its poll set.
  in->listeners.push_back(Listener{*name, path, fd, lockFd});
  wakeLocked(*in);
  return ok;
}
