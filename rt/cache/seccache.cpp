#include "rt/cache/seccache.h"

#include <unistd.h>

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/timer.h"
#include "rt/liveobjects.h"
#include "rt/rtserver.h"
#include "rt/rtsecurity.h"

namespace RTSecCache {
namespace {

constexpr UINT kReplayPeriodMs = 300;
constexpr DWORD kMinGapMs = 150;

struct Settings {
  bool enabled = true;
  std::string folder;
  int32_t retention = 5 * 86400;
  int reserved = 0;
};

Settings& settings() {
  static Settings* s = [] {
    auto* v = new Settings;
    char cwd[4096] = {};
    if (::getcwd(cwd, sizeof cwd - 1)) v->folder = std::string(cwd) + "/cache";
    return v;
  }();
  return *s;
}

struct EodQueueEntry {
  uint8_t flags = 0;  // bit 0 done flag of the last batch, bit 1 the reply ended
  std::vector<RTPRICEREC> records;
};

// Process-wide and never destroyed: securities with static storage leave
// their entries late.
std::map<RTSecurity*, EodQueueEntry>& eodQueue() {
  static auto* q = new std::map<RTSecurity*, EodQueueEntry>;
  return *q;
}

struct TimerState {
  UINT_PTR id = 0;
  bool busy = false;
  bool ranOnce = false;
  DWORD lastEnd = 0;
  uint32_t now = 0;
};

TimerState& timer() {
  static TimerState t;
  return t;
}

void refreshNow() { timer().now = static_cast<uint32_t>(std::time(nullptr)); }

void timerProc(HWND, UINT, UINT_PTR, DWORD) { SecCache::replay(); }

bool alive(RTSecurity* security) {
  return zevrt::isLive(static_cast<RTSec_Base*>(security), zevrt::LiveKind::Security);
}

// One delivery to a security; false when the security is gone afterwards.
bool deliver(RTSecurity* security, uint32_t id, int32_t count, int32_t done, RTPRICEREC* records) {
  try {
    security->ReqEODCallback(id, count, done, records);
  } catch (...) {
  }
  return alive(security);
}

}  // namespace

// ----- Entries: no cache files yet, so no entries exist ---------------------------------

int32_t SecEntry::getInt(int, int32_t*) { return 0; }
float SecEntry::getFloat(int, int32_t*) { return 0.0f; }
const char* SecEntry::getString(int, int32_t*) { return nullptr; }
bool SecEntry::setField(int32_t, int, const void*) { return false; }
bool SecEntry::sessionInfo(SESSION_INFO** session, HOLIDAYS_INFO** holidays) {
  if (session) *session = nullptr;
  if (holidays) *holidays = nullptr;
  return false;
}
bool SecEntry::requestSession(RTSessSecurity*) { return false; }
bool SecEntry::requestTicks(RTSecurity*, const TICKDATA*, int32_t, ServiceLimit) { return false; }
void SecEntry::closeTicks(RTSecurity*) {}
void SecEntry::applyChange(const RTSecChange*) {}

// ----- Settings -------------------------------------------------------------------------

void SecCache::configure(bool enable, const char* folder, int days, int reserved) {
  Settings& s = settings();
  s.enabled = enable;
  s.folder = folder ? folder : "";
  s.retention = days * 86400;
  s.reserved = reserved;
}

// The cache keeps no files yet, so it counts as switched off whatever the
// switch says.
bool SecCache::isEnabled() { return false; }
const char* SecCache::folder() { return settings().folder.c_str(); }
int32_t SecCache::retentionSeconds() { return settings().retention; }

bool SecCache::open() {
  refreshNow();
  if (!isEnabled()) return false;
  startTimer();
  return true;
}

SecEntry* SecCache::attach(const char*, RTSec_Base* object, const char*) {
  if (!isEnabled() || !object) return nullptr;
  return object->m_pEntry;
}

void SecCache::detach(SecEntry*, RTSec_Base* object) {
  if (!isEnabled() || !object) return;
  object->m_pEntry = nullptr;
}

void SecCache::forget(RTSec_Base* object) {
  auto& queue = eodQueue();
  for (auto it = queue.begin(); it != queue.end();) {
    it = static_cast<RTSec_Base*>(it->first) == object ? queue.erase(it) : std::next(it);
  }
}

// ----- End-of-day queue ---------------------------------------------------------------------

void SecCache::queueEod(RTSecurity* security, int32_t count, int32_t done, const RTPRICEREC* records) {
  if (!security) return;
  EodQueueEntry& q = eodQueue()[security];
  if (count >= 1 && records) {
    q.flags = static_cast<uint8_t>((q.flags & ~1u) | (done ? 1u : 0u));
    const RTPRICEREC& last = records[count - 1];
    if (!q.records.empty() && q.records.front().date == last.date) {
      // The batches meet on one date: the later batch's record holds.
      q.records.front() = last;
      q.records.insert(q.records.begin(), records, records + count - 1);
    } else {
      q.records.insert(q.records.begin(), records, records + count);
    }
  } else {
    q.flags |= 3;
  }
  startTimer();
}

void SecCache::dropEod(RTSecurity* security) { eodQueue().erase(security); }

bool SecCache::queuedEod(const RTSecurity* security, std::vector<RTPRICEREC>* records, uint8_t* flags) {
  auto it = eodQueue().find(const_cast<RTSecurity*>(security));
  if (it == eodQueue().end()) return false;
  if (records) *records = it->second.records;
  if (flags) *flags = it->second.flags;
  return true;
}

// ----- Replay timer ---------------------------------------------------------------------------

uint32_t SecCache::now() {
  if (!timer().now) refreshNow();
  return timer().now;
}

void SecCache::startTimer() {
  TimerState& t = timer();
  if (t.id) return;
  t.id = SetTimer(nullptr, 0, kReplayPeriodMs, &timerProc);
}

void SecCache::replay() {
  TimerState& t = timer();
  refreshNow();
  if (t.busy) return;
  if (t.ranOnce && GetTickCount() - t.lastEnd < kMinGapMs) return;

  RTServer::fireAll([](RTServer_Event* l) { l->OnServerTimer(); });
  t.busy = true;

  auto& queue = eodQueue();
  std::vector<RTSecurity*> waiting;
  waiting.reserve(queue.size());
  for (auto& [security, entry] : queue) waiting.push_back(security);
  for (RTSecurity* security : waiting) {
    auto it = queue.find(security);
    if (it == queue.end()) continue;
    if (!alive(security)) {
      queue.erase(it);
      continue;
    }
    bool ready = false;
    try {
      ready = security->IsReadyForRTCallback();
    } catch (...) {
    }
    it = queue.find(security);
    if (!ready || it == queue.end()) continue;
    EodQueueEntry entry = std::move(it->second);
    queue.erase(it);

    uint32_t id = security->GetEODRequestId();
    auto n = static_cast<int32_t>(entry.records.size());
    bool still = true;
    if (entry.flags & 1) {
      if (n > 0) still = deliver(security, id, n, 1, entry.records.data());
    } else if (n > 0) {
      if (n > 1) still = deliver(security, id, n - 1, 1, entry.records.data() + 1);
      if (still) still = deliver(security, id, 1, 0, entry.records.data());
    }
    if (still && (entry.flags & 2)) deliver(security, id, 0, (entry.flags & 1) ? -1 : 0, nullptr);
  }

  t.busy = false;
  t.ranOnce = true;
  t.lastEnd = GetTickCount();
}

}  // namespace RTSecCache
