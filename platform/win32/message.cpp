// The message queues, the handle table and the timers. One mutex guards all
// of it; procedures are always called with the mutex released.
#include "platform/win32/message.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/presence.h"
#include "platform/win32/timer.h"

namespace {

// As Windows: a runaway poster gets an error instead of eating the memory.
constexpr size_t kMaxPosted = 10000;
constexpr size_t kMaxTimers = 10000;
// Messages one Qt wake dispatches before letting Qt's own events in.
constexpr int kDrainBudget = 64;

struct Queue;

struct SentCall {
  uintptr_t hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;
  // Run instead of the window's procedure (runOnWindowThread).
  std::function<LRESULT()> fn;
};

struct Timer {
  uintptr_t hwnd;  // 0: a thread timer
  UINT_PTR id;
  TIMERPROC proc;
  uint64_t interval;
  uint64_t due;
  uint64_t seq;
};

struct Queue {
  DWORD threadId = 0;
  std::thread::id stdId;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentCall>> sent;
  std::map<uint64_t, uintptr_t> paints;  // by request order
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool exitAsked = false;  // the Qt loop was told about the quit
  std::condition_variable cv;
  // Owner's thread only.
  int explicitWaits = 0;  // GetMessage/PeekMessage inside Qt's processEvents
  QTimer* qtimer = nullptr;
  std::atomic<bool> wakePosted{false};
};

struct Entry : std::enable_shared_from_this<Entry> {
  uintptr_t handle = 0;
  std::shared_ptr<Queue> owner;
  platform::MessageTarget* target = nullptr;
  std::unique_ptr<platform::MessageTarget> owned;
  bool destroying = false;  // owner's thread only
  // Written under the lock; read without it to skip a change that is no change.
  std::atomic<uint64_t> paintSeq{0};
};

struct State {
  std::mutex m;
  // Looked up on every message: hashed, not ordered.
  std::unordered_map<uintptr_t, std::shared_ptr<Entry>> windows;
  std::map<DWORD, std::shared_ptr<Queue>> queues;
  uintptr_t nextHandle = 0x10000;
  uint64_t nextSeq = 1;
  UINT_PTR nextThreadTimer = 0x1000;
  std::map<std::string, UINT> registered;
  UINT nextRegistered = 0xC000;
  std::atomic<QCoreApplication*> postRoutineFor{nullptr};
};

// Never destroyed: threads may still post while the process exits.
State& st() {
  static State* s = new State;
  return *s;
}

std::atomic<DWORD> nextThreadId{1};
// The per-thread values read on every call are in the static TLS block
// (initial-exec): no __tls_get_addr call each time. Each is a few bytes, so
// even a late dlopen of this library finds room for them.
[[gnu::tls_model("initial-exec")]] thread_local DWORD tlThreadId = 0;

void retire(const std::shared_ptr<Queue>& q);

// Trivially destructible, so still readable after the thread's queue went:
// the main thread runs the static destructors of every library after that.
[[gnu::tls_model("initial-exec")]] thread_local bool tlQueueGone = false;

struct QueueHolder {
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    if (q) retire(q);
    tlQueueGone = true;
    q.reset();
  }
};
[[gnu::tls_model("initial-exec")]] thread_local QueueHolder tlQueue;

// The thread's own windows that it looked up lately. Only the owner's
// thread takes a window out of the table, and it forgets it here as it
// does, so a remembered entry is still in the table. Made with the
// thread's queue and freed with it; without one every slot reads empty.
struct OwnSeen {
  uintptr_t handle;
  Entry* entry;
};
constexpr size_t kOwnSeen = 256;
[[gnu::tls_model("initial-exec")]] thread_local OwnSeen* ownSeen = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local OwnSeen noneSeen = {0, nullptr};

OwnSeen& seenSlot(uintptr_t handle) {
  if (!ownSeen) return noneSeen = OwnSeen{0, nullptr};
  return ownSeen[(handle >> 1) & (kOwnSeen - 1)];
}

void forgetSeen(uintptr_t handle) {
  OwnSeen& s = seenSlot(handle);
  if (s.handle == handle) s = OwnSeen{0, nullptr};
}

std::shared_ptr<Queue> myQueue() {
  if (tlQueueGone) {
    // A late caller gets a dead queue of its own: it owns no windows or
    // timers, takes nothing and is never woken.
    auto q = std::make_shared<Queue>();
    q->threadId = GetCurrentThreadId();
    q->stdId = std::this_thread::get_id();
    q->alive = false;
    return q;
  }
  if (!tlQueue.q) {
    auto q = std::make_shared<Queue>();
    q->threadId = GetCurrentThreadId();
    q->stdId = std::this_thread::get_id();
    std::lock_guard lk(st().m);
    st().queues[q->threadId] = q;
    tlQueue.q = q;
    if (!ownSeen) ownSeen = new OwnSeen[kOwnSeen]();
  }
  return tlQueue.q;
}

// The thread is going: its windows and timers go with it, and threads
// waiting on a call into it are released with 0.
void retire(const std::shared_ptr<Queue>& q) {
  std::vector<std::shared_ptr<Entry>> gone;
  delete[] std::exchange(ownSeen, nullptr);
  {
    std::lock_guard lk(st().m);
    q->alive = false;
    st().queues.erase(q->threadId);
    for (auto it = st().windows.begin(); it != st().windows.end();) {
      if (it->second->owner == q) {
        gone.push_back(it->second);
        it = st().windows.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& call : q->sent) {
      call->done = true;
      call->sender->cv.notify_all();
    }
    q->sent.clear();
    q->posted.clear();
    q->timers.clear();
    q->paints.clear();
  }
  // `gone` drops the handles' objects here, outside the lock.
}

std::shared_ptr<Entry> findLocked(HWND hwnd) {
  auto it = st().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == st().windows.end() ? nullptr : it->second;
}

std::shared_ptr<Entry> find(HWND hwnd) {
  const auto key = reinterpret_cast<uintptr_t>(hwnd);
  OwnSeen& s = seenSlot(key);
  if (key && s.handle == key) return s.entry->shared_from_this();
  std::shared_ptr<Entry> e;
  {
    std::lock_guard lk(st().m);
    e = findLocked(hwnd);
  }
  if (e && !tlQueueGone && tlQueue.q && e->owner == tlQueue.q) s = OwnSeen{key, e.get()};
  return e;
}

bool onAppThread() {
  auto* app = QCoreApplication::instance();
  return app && app->thread() == QThread::currentThread();
}

void qtWake(const std::weak_ptr<Queue>& w);

// A quit request that the Qt loop acted on was taken by it once its loop
// ended; it must not end the next loop too.
void quitTakenLocked() {
  for (auto& [id, q] : st().queues)
    if (q->quit && q->exitAsked) q->quit = q->exitAsked = false;
}

void quitTaken() {
  std::lock_guard lk(st().m);
  quitTakenLocked();
}

// Runs from ~QCoreApplication: the Qt objects of the queues go with it.
void appGone() {
  std::lock_guard lk(st().m);
  for (auto& [id, q] : st().queues) {
    delete q->qtimer;
    q->qtimer = nullptr;
    q->wakePosted = false;
  }
  quitTakenLocked();
  st().postRoutineFor = nullptr;
}

void ensurePostRoutine(QCoreApplication* app) {
  if (st().postRoutineFor.exchange(app) == app) return;
  qAddPostRoutine(appGone);
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, quitTaken);
}

// Tells the owner that something arrived: a waiting GetMessage through the
// condition, a Qt loop through a queued call into the application's thread.
void wake(const std::shared_ptr<Queue>& q) {
  q->cv.notify_all();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  ensurePostRoutine(app);
  if (q->wakePosted.exchange(true)) return;
  std::weak_ptr<Queue> w = q;
  QMetaObject::invokeMethod(app, [w] { qtWake(w); }, Qt::QueuedConnection);
}

struct Filter {
  enum Mode { Any, Window, Thread } mode = Any;
  uintptr_t hwnd = 0;
  UINT min = 0;
  UINT max = 0;

  bool message(UINT m) const { return (min == 0 && max == 0) || (m >= min && m <= max); }
  bool window(uintptr_t h) const {
    return mode == Any || (mode == Window && h == hwnd) || (mode == Thread && h == 0);
  }
  bool matches(uintptr_t h, UINT m) const { return window(h) && message(m); }
};

// Sets up the filter of GetMessage/PeekMessage; false for a window filter
// that is not one of this thread's windows.
bool makeFilter(HWND hwnd, UINT min, UINT max, const std::shared_ptr<Queue>& q, Filter& f) {
  f.min = min;
  f.max = max;
  if (!hwnd) return true;
  if (hwnd == HWND_MESSAGE_THREAD) {
    f.mode = Filter::Thread;
    return true;
  }
  auto e = find(hwnd);
  if (!e || e->owner != q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  f.mode = Filter::Window;
  f.hwnd = reinterpret_cast<uintptr_t>(hwnd);
  return true;
}

// The next due time of a thread timer grid that may have fallen behind:
// missed periods are dropped, the phase is kept.
uint64_t nextDue(const Timer& t, uint64_t now) {
  if (now < t.due) return t.due + t.interval;
  return t.due + t.interval * (1 + (now - t.due) / t.interval);
}

struct Retrieve {
  bool remove = true;
  bool quit = true;                         // the quit request may be answered
  const std::set<uintptr_t>* skipPaint = nullptr;  // painted this pass already
};

// The next message by priority, under the lock.
bool retrieveLocked(Queue& q, const Filter& f, const Retrieve& r, MSG& out) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (f.matches(reinterpret_cast<uintptr_t>(it->hwnd), it->message)) {
      out = *it;
      if (r.remove) q.posted.erase(it);
      return true;
    }
  }
  const uint64_t now = platform::currentClock().nowMs();
  if (r.quit && q.quit && f.matches(0, WM_QUIT)) {
    out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(now), {0, 0}};
    if (r.remove) q.quit = false;
    return true;
  }
  for (const auto& [seq, h] : q.paints) {
    if (r.skipPaint && r.skipPaint->count(h)) continue;
    if (f.matches(h, WM_PAINT)) {
      out = MSG{reinterpret_cast<HWND>(h), WM_PAINT, 0, 0, static_cast<DWORD>(now), {0, 0}};
      return true;
    }
  }
  Timer* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due > now || !f.matches(t.hwnd, WM_TIMER)) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
  }
  if (best) {
    out = MSG{reinterpret_cast<HWND>(best->hwnd), WM_TIMER, best->id,
              reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
    if (r.remove) best->due = nextDue(*best, now);
    return true;
  }
  return false;
}

std::optional<uint64_t> earliestDueLocked(const Queue& q) {
  std::optional<uint64_t> due;
  for (const auto& t : q.timers)
    if (!due || t.due < *due) due = t.due;
  return due;
}

LRESULT callTarget(const std::shared_ptr<Entry>& e, UINT msg, WPARAM wp, LPARAM lp) {
  return e->target->windowProc(reinterpret_cast<HWND>(e->handle), msg, wp, lp);
}

// Runs the calls that other threads are waiting on. Owner's thread only.
void processSent(const std::shared_ptr<Queue>& q) {
  for (;;) {
    std::shared_ptr<SentCall> call;
    std::shared_ptr<Entry> e;
    {
      std::lock_guard lk(st().m);
      if (q->sent.empty()) return;
      call = q->sent.front();
      q->sent.pop_front();
      e = findLocked(reinterpret_cast<HWND>(call->hwnd));
      if (e && e->owner != q) e.reset();
    }
    const LRESULT result = !e ? 0 : call->fn ? call->fn() : callTarget(e, call->msg, call->wParam, call->lParam);
    std::lock_guard lk(st().m);
    call->result = result;
    call->done = true;
    call->sender->cv.notify_all();
  }
}

void scheduleQtTimer(const std::shared_ptr<Queue>& q) {
  if (!onAppThread()) return;
  platform::Clock& clock = platform::currentClock();
  std::optional<uint64_t> due;
  {
    std::lock_guard lk(st().m);
    due = earliestDueLocked(*q);
  }
  if (!due || !clock.runsByItself()) {
    if (q->qtimer) q->qtimer->stop();
    return;
  }
  if (!q->qtimer) {
    ensurePostRoutine(QCoreApplication::instance());
    q->qtimer = new QTimer;
    q->qtimer->setSingleShot(true);
    q->qtimer->setTimerType(Qt::PreciseTimer);
    std::weak_ptr<Queue> w = q;
    QObject::connect(q->qtimer, &QTimer::timeout, [w] { qtWake(w); });
  }
  const uint64_t now = clock.nowMs();
  const uint64_t wait = *due > now ? *due - now : 0;
  q->qtimer->start(static_cast<int>(std::min<uint64_t>(wait, std::numeric_limits<int>::max())));
}

bool readyLocked(Queue& q, bool quit) {
  MSG m;
  Retrieve r;
  r.remove = false;
  r.quit = quit;
  return !q.sent.empty() || retrieveLocked(q, Filter{}, r, m);
}

// After a GetMessage/PeekMessage inside a Qt loop: what it left is for the
// Qt loop to dispatch.
void handBackToQt(const std::shared_ptr<Queue>& q) {
  if (q->explicitWaits > 0 || !onAppThread()) return;
  bool ready;
  {
    std::lock_guard lk(st().m);
    ready = readyLocked(*q, false);
  }
  if (ready) wake(q);
  scheduleQtTimer(q);
}

// Dispatches what is ready, at most `budget` messages; false when the budget
// ran out with more waiting.
bool dispatchReady(const std::shared_ptr<Queue>& q, int budget, int* count) {
  std::set<uintptr_t> painted;
  Retrieve r;
  r.quit = false;
  r.skipPaint = &painted;
  for (;;) {
    processSent(q);
    MSG m;
    {
      std::lock_guard lk(st().m);
      if (budget-- <= 0) return !readyLocked(*q, false);
      if (!retrieveLocked(*q, Filter{}, r, m)) return true;
    }
    if (m.message == WM_PAINT) painted.insert(reinterpret_cast<uintptr_t>(m.hwnd));
    TranslateMessage(&m);
    DispatchMessage(&m);
    if (count) ++*count;
  }
}

// The Qt loop's turn: on the owner's thread, unless a GetMessage of its own
// is waiting inside processEvents (that one looks for itself).
void qtWake(const std::weak_ptr<Queue>& w) {
  auto q = w.lock();
  if (!q) return;
  q->wakePosted = false;
  if (std::this_thread::get_id() != q->stdId || !q->alive) return;
  processSent(q);
  if (q->explicitWaits > 0) return;
  const bool all = dispatchReady(q, kDrainBudget, nullptr);
  if (!all) {
    wake(q);
  } else {
    int code = 0;
    bool exit = false;
    {
      std::lock_guard lk(st().m);
      if (q->quit && !q->exitAsked) {
        q->exitAsked = true;
        code = q->quitCode;
        exit = true;
      }
    }
    if (exit) QCoreApplication::exit(code);
  }
  scheduleQtTimer(q);
}

// Waits inside Qt's loop so that its events (input, sockets, other timers)
// keep running while a message loop of ours waits.
void qtWait(const std::shared_ptr<Queue>& q, bool block) {
  scheduleQtTimer(q);
  ++q->explicitWaits;
  QCoreApplication::processEvents(block ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
  --q->explicitWaits;
}

class ProcTarget final : public platform::MessageTarget {
 public:
  explicit ProcTarget(platform::WindowProcedure proc) : proc_(std::move(proc)) {}
  LRESULT windowProc(HWND h, UINT m, WPARAM w, LPARAM l) override { return proc_(h, m, w, l); }

 private:
  platform::WindowProcedure proc_;
};

HWND newHandle(platform::MessageTarget* target, std::unique_ptr<platform::MessageTarget> owned) {
  auto q = myQueue();
  auto e = std::make_shared<Entry>();
  e->owner = q;
  e->target = target;
  e->owned = std::move(owned);
  std::lock_guard lk(st().m);
  e->handle = st().nextHandle;
  st().nextHandle += 2;
  st().windows[e->handle] = e;
  return reinterpret_cast<HWND>(e->handle);
}

// Takes the handle out of the table with its timers, paint and queued
// messages.
// True when the window had timers, so that the queue's next due time moved.
bool retireEntry(const std::shared_ptr<Entry>& e) {
  forgetSeen(e->handle);
  std::lock_guard lk(st().m);
  st().windows.erase(e->handle);
  auto& q = *e->owner;
  std::erase_if(q.posted, [&](const MSG& m) { return reinterpret_cast<uintptr_t>(m.hwnd) == e->handle; });
  const bool hadTimers = std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == e->handle; }) > 0;
  if (e->paintSeq) q.paints.erase(e->paintSeq);
  e->paintSeq = 0;
  return hadTimers;
}

std::string lower(const char* s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

platform::SteadyClock& steadyClock() {
  static platform::SteadyClock* c = new platform::SteadyClock;
  return *c;
}

std::atomic<platform::Clock*>& clockSlot() {
  static std::atomic<platform::Clock*> slot{&steadyClock()};
  return slot;
}

// Lets every waiting loop look at the time again.
void clockMoved() {
  std::vector<std::shared_ptr<Queue>> qs;
  {
    std::lock_guard lk(st().m);
    for (auto& [id, q] : st().queues)
      if (!q->timers.empty()) qs.push_back(q);
  }
  for (auto& q : qs) wake(q);
}

}  // namespace

DWORD GetCurrentThreadId() {
  if (!tlThreadId) tlThreadId = nextThreadId.fetch_add(1);
  return tlThreadId;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  if (platform::presence::isForeign(hwnd)) return platform::presence::post(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
  std::shared_ptr<Queue> q;
  {
    std::lock_guard lk(st().m);
    auto e = findLocked(hwnd);
    if (!e || !e->owner || !e->owner->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = e->owner;
    if (q->posted.size() >= kMaxPosted) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    q->posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}});
  }
  wake(q);
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (threadId == GetCurrentThreadId()) myQueue();
  std::shared_ptr<Queue> q;
  {
    std::lock_guard lk(st().m);
    auto it = st().queues.find(threadId);
    if (it == st().queues.end()) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    q = it->second;
    if (q->posted.size() >= kMaxPosted) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}});
  }
  wake(q);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto q = myQueue();
  {
    std::lock_guard lk(st().m);
    q->quit = true;
    q->quitCode = exitCode;
    q->exitAsked = false;
  }
  wake(q);
}

namespace {

// A call on the window's own thread: directly when that is the caller's,
// else queued for the owner's loop while the caller handles what is sent to
// it. False when the window is gone or the limit (real time; nullopt: none)
// passed first; an abandoned call is still run, its result dropped.
bool sendLocal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<LRESULT()> fn,
               std::optional<std::chrono::steady_clock::time_point> deadline, LRESULT* result) {
  if (!tlQueueGone && !tlQueue.q) myQueue();  // the caller's queue, made on its first call
  std::shared_ptr<Entry> e = find(hwnd);
  if (!e || !e->owner) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // A window of the caller's own thread, as most calls are: its queue is
  // only compared, not held.
  if (!tlQueueGone && e->owner == tlQueue.q) {
    *result = fn ? fn() : callTarget(e, msg, wParam, lParam);
    return true;
  }
  auto me = myQueue();
  if (e->owner == me) {
    *result = fn ? fn() : callTarget(e, msg, wParam, lParam);
    return true;
  }

  auto call = std::make_shared<SentCall>();
  call->hwnd = e->handle;
  call->msg = msg;
  call->wParam = wParam;
  call->lParam = lParam;
  call->sender = me;
  call->fn = std::move(fn);
  std::shared_ptr<Queue> owner = e->owner;
  e.reset();
  {
    std::lock_guard lk(st().m);
    if (!owner->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    owner->sent.push_back(call);
  }
  wake(owner);
  std::unique_lock lk(st().m);
  while (!call->done) {
    if (!me->sent.empty()) {
      lk.unlock();
      processSent(me);
      lk.lock();
      continue;
    }
    if (!deadline) {
      me->cv.wait(lk);
    } else if (me->cv.wait_until(lk, *deadline) == std::cv_status::timeout && !call->done) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
  *result = call->result;
  return true;
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (platform::presence::isForeign(hwnd)) {
    // As to a window of another thread: no limit but the other's end.
    platform::presence::send(hwnd, msg, wParam, lParam, std::nullopt, &result);
    return result;
  }
  sendLocal(hwnd, msg, wParam, lParam, {}, std::nullopt, &result);
  return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                           DWORD_PTR* result) {
  LRESULT r = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const bool ok = platform::presence::isForeign(hwnd)
                      ? platform::presence::send(hwnd, msg, wParam, lParam, deadline, &r)
                      : sendLocal(hwnd, msg, wParam, lParam, {}, deadline, &r);
  if (result) *result = ok ? static_cast<DWORD_PTR>(r) : 0;
  return ok ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto q = myQueue();
  Filter f;
  if (!makeFilter(hwnd, filterMin, filterMax, q, f)) return -1;
  for (;;) {
    processSent(q);
    std::unique_lock lk(st().m);
    if (retrieveLocked(*q, f, Retrieve{}, *msg)) {
      lk.unlock();
      handBackToQt(q);
      return msg->message == WM_QUIT ? 0 : 1;
    }
    if (onAppThread()) {
      lk.unlock();
      qtWait(q, true);
      continue;
    }
    if (!q->sent.empty()) continue;
    platform::Clock& clock = platform::currentClock();
    auto due = earliestDueLocked(*q);
    if (due && clock.runsByItself()) {
      const uint64_t now = clock.nowMs();
      q->cv.wait_for(lk, std::chrono::milliseconds(*due > now ? *due - now : 0));
    } else {
      q->cv.wait(lk);
    }
  }
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = myQueue();
  Filter f;
  if (!makeFilter(hwnd, filterMin, filterMax, q, f)) return FALSE;
  // Lets Qt deliver input meanwhile, so a busy loop's Cancel button works.
  if (onAppThread()) qtWait(q, false);
  processSent(q);
  Retrieve r;
  r.remove = (removeFlags & PM_REMOVE) != 0;
  bool found;
  {
    std::lock_guard lk(st().m);
    found = retrieveLocked(*q, f, r, *msg);
  }
  handBackToQt(q);
  return found ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  auto q = myQueue();
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a timer that still exists with that procedure is called: a
    // killed timer's last message, or a forged one, does nothing.
    TIMERPROC proc = nullptr;
    {
      std::lock_guard lk(st().m);
      std::shared_ptr<Queue> owner = q;
      if (msg->hwnd) {
        auto e = findLocked(msg->hwnd);
        owner = e ? e->owner : nullptr;
      }
      if (owner == q) {
        for (const auto& t : q->timers)
          if (t.hwnd == reinterpret_cast<uintptr_t>(msg->hwnd) && t.id == msg->wParam &&
              reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
            proc = t.proc;
      }
    }
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto e = find(msg->hwnd);
  if (!e) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (e->owner != q) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return callTarget(e, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (auto e = find(hwnd)) {
    LRESULT result = 0;
    if (e->target->defaultProc(hwnd, msg, wParam, lParam, result)) return result;
  }
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      platform::setPaintPending(hwnd, false);
      return 0;
    default:
      return 0;
  }
}

UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string key = lower(name);
  std::lock_guard lk(st().m);
  auto it = st().registered.find(key);
  if (it != st().registered.end()) return it->second;
  if (st().nextRegistered > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return 0;
  }
  const UINT id = st().nextRegistered++;
  st().registered[key] = id;
  return id;
}

BOOL IsWindow(HWND hwnd) {
  if (platform::presence::isForeign(hwnd)) return platform::presence::lookUp(hwnd) ? TRUE : FALSE;
  return find(hwnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
  auto e = find(hwnd);
  if (!e) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (e->owner != myQueue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (e->destroying) return TRUE;
  e->destroying = true;
  callTarget(e, WM_DESTROY, 0, 0);
  callTarget(e, WM_NCDESTROY, 0, 0);
  const bool hadTimers = retireEntry(e);
  e->target->targetDestroyed(hwnd);
  if (hadTimers) scheduleQtTimer(e->owner);
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (platform::presence::isForeign(hwnd)) {
    // Another process's thread ids mean nothing here: its main thread's.
    auto l = platform::presence::lookUp(hwnd);
    if (!l) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (processId) *processId = l->pid;
    return 1;
  }
  auto e = find(hwnd);
  if (!e || !e->owner) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(getpid());
  return e->owner->threadId;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  auto q = myQueue();
  const uint64_t interval = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  UINT_PTR result = 0;
  {
    std::lock_guard lk(st().m);
    const uintptr_t h = reinterpret_cast<uintptr_t>(hwnd);
    if (hwnd) {
      auto e = findLocked(hwnd);
      if (!e) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      if (e->owner != q) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
      }
    }
    const uint64_t due = platform::currentClock().nowMs() + interval;
    Timer* existing = nullptr;
    if (hwnd || id != 0)
      for (auto& t : q->timers)
        if (t.hwnd == h && t.id == id) existing = &t;
    if (existing) {
      existing->interval = interval;
      existing->proc = proc;
      existing->due = due;
      existing->seq = st().nextSeq++;
    } else {
      if (q->timers.size() >= kMaxTimers) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return 0;
      }
      if (!hwnd) id = st().nextThreadTimer++;
      q->timers.push_back(Timer{h, id, proc, interval, due, st().nextSeq++});
    }
    result = hwnd && id == 0 ? 1 : id;
  }
  scheduleQtTimer(q);
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto q = myQueue();
  bool found = false;
  {
    std::lock_guard lk(st().m);
    if (hwnd) {
      auto e = findLocked(hwnd);
      if (!e || e->owner != q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
    }
    const uintptr_t h = reinterpret_cast<uintptr_t>(hwnd);
    found = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == h && t.id == id; }) > 0;
  }
  scheduleQtTimer(q);
  if (!found) SetLastError(ERROR_INVALID_PARAMETER);
  return found ? TRUE : FALSE;
}

namespace platform {

HWND attachTarget(MessageTarget* target) {
  if (!target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return newHandle(target, nullptr);
}

bool detachTarget(HWND hwnd) {
  auto e = find(hwnd);
  if (!e || e->owner != myQueue()) return false;
  retireEntry(e);
  return true;
}

MessageTarget* targetOf(HWND hwnd) {
  auto e = find(hwnd);
  return e ? e->target : nullptr;
}

bool runOnWindowThread(HWND hwnd, std::function<LRESULT()> fn, LRESULT* result) {
  LRESULT r = 0;
  const bool ok = sendLocal(hwnd, WM_NULL, 0, 0, std::move(fn), std::nullopt, &r);
  if (result) *result = r;
  return ok;
}

HWND createMessageWindow(WindowProcedure proc) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto owned = std::make_unique<ProcTarget>(std::move(proc));
  MessageTarget* target = owned.get();
  return newHandle(target, std::move(owned));
}

void setPaintPending(HWND hwnd, bool pending) {
  // Most calls find the window as it already is (a hidden control redrawn
  // again): no lock for those.
  if (auto seen = find(hwnd); seen && (seen->paintSeq.load(std::memory_order_acquire) != 0) == pending) return;
  std::shared_ptr<Queue> q;
  {
    std::lock_guard lk(st().m);
    auto e = findLocked(hwnd);
    if (!e || !e->owner) return;
    if (pending && !e->paintSeq) {
      e->paintSeq = st().nextSeq++;
      e->owner->paints[e->paintSeq] = e->handle;
      q = e->owner;
    } else if (!pending && e->paintSeq) {
      e->owner->paints.erase(e->paintSeq);
      e->paintSeq = 0;
    }
  }
  if (q) wake(q);
}

bool isPaintPending(HWND hwnd) {
  std::lock_guard lk(st().m);
  auto e = findLocked(hwnd);
  return e && e->paintSeq != 0;
}

void waitForMessages(uint64_t deadlineMs) {
  auto q = myQueue();
  processSent(q);
  if (platform::currentClock().nowMs() >= deadlineMs) return;
  {
    std::lock_guard lk(st().m);
    if (readyLocked(*q, true)) return;
  }
  if (onAppThread()) {
    // One turn of Qt's loop: it returns once it handled something.
    qtWait(q, true);
    return;
  }
  std::unique_lock lk(st().m);
  if (readyLocked(*q, true)) return;
  platform::Clock& clock = platform::currentClock();
  auto due = earliestDueLocked(*q);
  if (deadlineMs != UINT64_MAX && (!due || deadlineMs < *due)) due = deadlineMs;
  if (due && clock.runsByItself()) {
    const uint64_t now = clock.nowMs();
    if (*due > now) q->cv.wait_for(lk, std::chrono::milliseconds(*due - now));
  } else {
    q->cv.wait(lk);
  }
}

int pumpMessages() {
  auto q = myQueue();
  int count = 0;
  dispatchReady(q, std::numeric_limits<int>::max(), &count);
  scheduleQtTimer(q);
  return count;
}

Clock& currentClock() { return *clockSlot().load(); }

Clock* setClock(Clock* clock) {
  Clock* next = clock ? clock : &steadyClock();
  Clock* previous;
  {
    std::lock_guard lk(st().m);
    previous = clockSlot().load();
    const uint64_t oldNow = previous->nowMs();
    const uint64_t newNow = next->nowMs();
    for (auto& [id, q] : st().queues)
      for (auto& t : q->timers) t.due = newNow + (t.due > oldNow ? t.due - oldNow : 0);
    clockSlot().store(next);
  }
  clockMoved();
  return previous;
}

void ManualClock::skip(uint64_t ms) {
  now_.fetch_add(ms);
  if (&currentClock() == this) clockMoved();
}

void ManualClock::advance(uint64_t ms) {
  const uint64_t target = now_.load() + ms;
  if (&currentClock() != this) {
    now_.store(target);
    return;
  }
  auto q = myQueue();
  for (;;) {
    pumpMessages();
    std::optional<uint64_t> due;
    {
      std::lock_guard lk(st().m);
      due = earliestDueLocked(*q);
    }
    if (!due || *due > target || *due <= now_.load()) break;
    now_.store(*due);
  }
  now_.store(target);
  pumpMessages();
}

}  // namespace platform
