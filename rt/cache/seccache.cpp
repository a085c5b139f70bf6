/*
 * Keeps the last known field values and session of each symbol in memory-mapped record files, with
 * tick data in a file per symbol, and shares them among the security objects that ask for that
 * symbol. Attaching an object finds or creates the record through an in-memory index and hangs a
 * counted entry on it; while the server is away, the stored values are played back to the object.
 * Live ticks and end-of-day records are queued per security and delivered by one timer. Callbacks
 * may destroy or move objects, so code after a callback checks again before touching them. The
 * cache must be configured before it will open.
 */
#include "rt/cache/seccache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/storage/storage.h"
#include "platform/win32/clock.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/timer.h"
#include "rt/cache/filemapping.h"
#include "rt/cache/secchange.h"
#include "rt/cache/tickstore.h"
#include "rt/liveobjects.h"
#include "rt/rtserver.h"
#include "rt/rtsecurity.h"
#include "rt/rtsesssecurity.h"

namespace RTSecCache {
namespace {

constexpr UINT kReplayPeriodMs = 300;
// Measured from the end of a pass, so a slow pass still leaves the message loop some room. With
// timer messages at 300, 600 and 900 ms, a pass running from 300 to 500 makes the one at 600
// return at once (100 < 150), and the next pass runs at 900.
constexpr DWORD kMinGapMs = 150;
// Counts the closing zero, so 19 characters of a symbol are kept.
constexpr int kSymbolWidth = 20;

// ----- settings ----------------------------------------------------------------------------

// Off, and in no folder, until the program says where (RTServer::InitCache):
// a process that loads the library writes nothing anywhere by itself.
struct Settings {
  bool enabled = false;
  std::string folder;
  // In seconds, while configure() takes days.
  int32_t retention = 5 * 86400;
  int reserved = 0;
};

// Created on first use and never freed, so it can still be read while static objects are being
// destroyed.
Settings& settings() {
  static Settings* s = new Settings;
  return *s;
}

// ----- the field table -----------------------------------------------------------------------

enum class Col : uint8_t { None, U8, U16, I16, I32, F32, Text };

// Says where a field lives inside a record. A slot left at Col::None belongs to an id that has no
// column: setField() accepts such a field without storing it, and the getters report it as absent.
struct FieldSlot {
  Col col = Col::None;
  bool second = false;  // in the SecData2 record
  int offset = 0;
  int width = 0;  // texts: the column's width
};

// Built once, on the first call, and indexed by field id. The offsets are byte positions in the
// record files, so changing one makes files already on disk read wrongly.
const FieldSlot* fieldTable() {
  static const auto* table = [] {
    static FieldSlot t[RTF_COUNT];
    auto one = [](int id, Col c, int offset, int width = 0, bool second = false) {
      t[id] = FieldSlot{c, second, offset, width};
    };
    one(1, Col::Text, 0, 20);
    one(2, Col::Text, 20, 32);
    one(3, Col::U8, 52);
    one(7, Col::U8, 53);
    one(8, Col::U8, 54);
    one(58, Col::U8, 55);
    one(10, Col::F32, 96);
    one(11, Col::F32, 100);
    one(12, Col::F32, 104);
    one(5, Col::F32, 112);
    one(15, Col::I32, 116);
    one(27, Col::F32, 120);
    one(28, Col::F32, 124);
    // Four neighbouring bytes: id 49 lands at 128 and id 52 at 131.
    for (int id = 49; id <= 52; ++id) one(id, Col::U8, 128 + id - 49);
    one(4, Col::F32, 132);
    one(16, Col::I32, 136);
    one(57, Col::I32, 140);
    one(9, Col::U8, 144);
    one(21, Col::U16, 146);
    one(26, Col::I32, 148);
    one(6, Col::I32, 152);
    one(13, Col::F32, 156);
    one(14, Col::F32, 160);
    one(19, Col::U8, 164);
    one(20, Col::U8, 165);
    one(17, Col::U16, 166);
    one(18, Col::U16, 168);
    one(59, Col::I16, 170);
    one(33, Col::F32, 176);
    one(31, Col::F32, 180);
    one(53, Col::F32, 184);
    one(32, Col::F32, 188);
    one(55, Col::F32, 192);
    one(34, Col::F32, 196);
    one(35, Col::U8, 200);
    one(36, Col::U8, 201);
    one(38, Col::U8, 202);
    one(54, Col::F32, 204);
    one(56, Col::I32, 208);
    one(46, Col::U8, 212);
    // Offsets in the second record start at 4 because sec2() keeps a 32-bit value in its first
    // four bytes.
    one(41, Col::Text, 4, 20, true);
    one(42, Col::Text, 24, 20, true);
    one(47, Col::I32, 44, 0, true);
    one(37, Col::F32, 48, 0, true);
    one(40, Col::F32, 52, 0, true);
    one(39, Col::I32, 56, 0, true);
    one(43, Col::I32, 60, 0, true);
    one(44, Col::U8, 64, 0, true);
    one(45, Col::U16, 66, 0, true);
    one(48, Col::I32, 68, 0, true);
    return t;
  }();
  return table;
}

// Texts handed out per entry: the symbol, fields 2, 41 and 42.
int textSlot(int field) { return field == 1 ? 0 : field == 2 ? 1 : field == 41 ? 2 : 3; }

// Copies bytes instead of casting the pointer, so the position need not be aligned for T and the
// aliasing rules are kept.
template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Signed byte order, a prefix first.
struct SymbolLess {
  bool operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      // Bytes from 0x80 up become negative here and sort before ASCII characters. When the shared
      // part is equal, length decides: "AB" comes before "ABC".
      auto x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// ----- the index, its nodes from a block pool --------------------------------------------------

zevrt::blockpool& nodePool() {
  static auto* pool = new zevrt::blockpool(256);
  return *pool;
}

// The map rebinds this to its own node type, so the pool hands out whole tree nodes and not just
// key and value pairs.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(size_t n) {
    zevrt::blockpool& pool = nodePool();
    if (n == 1) {
      // The element size can only follow the first type that allocates, while the pool has no
      // chunk yet. A larger type arriving later fails the size test below and gets its memory from
      // operator new.
      if (pool.chunkCount() == 0) pool.setElementSize(static_cast<int>(sizeof(T)));
      if (sizeof(T) <= static_cast<size_t>(pool.elementSize()))
        if (void* p = pool.allocate()) return static_cast<T*>(p);
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) {
    // The pool turns down a pointer it did not hand out, which is how memory from the operator new
    // path in allocate() finds its way back.
    if (!nodePool().deallocate(p)) ::operator delete(p);
  }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    // Every instance draws on the same pool, so memory taken through one may be returned through
    // another.
    return true;
  }
};

// Ties a symbol to its position in the Sec1 file. The entry is null while no object is attached,
// but the node stays, so the next attach finds the record without a search of the file.
struct Node {
  int32_t record = -1;
  SecEntry* entry = nullptr;
};

using Index = std::map<std::string, Node, SymbolLess, PoolAllocator<std::pair<const std::string, Node>>>;

struct EodQueueEntry {
  uint8_t flags = 0;  // bit 0 done flag of the last batch, bit 1 the reply ended
  // A later batch goes in front of the earlier ones; see queueEod().
  std::vector<RTPRICEREC> records;
};

// An id of 0 means no timer is running. The time in now is a cached wall clock in seconds, where 0
// means it has not been read yet.
struct TimerState {
  UINT_PTR id = 0;
  bool busy = false;
  bool ranOnce = false;
  DWORD lastEnd = 0;
  uint32_t now = 0;
};

// Process-wide and never destroyed: securities with static storage leave
// their entries late.
struct State {
  zevrt::cache<uint8_t[sec1::kSize]> sec1{kSec1Kind, 1024};
  zevrt::cache<uint8_t[sec2::kSize]> sec2{kSec2Kind, 1024};
  bool open = false;
  Index index;
  // Raw TICKREC bytes, batch after batch in order of arrival; replay() works out the count from
  // the size.
  std::map<RTSecurity*, std::vector<uint8_t>> liveTicks;
  std::map<RTSecurity*, EodQueueEntry> eod;
  // Entries whose stores replay() has to visit. Membership also tells replay() that an entry still
  // exists, so the destructor must take the entry out, which it does through dropTickData().
  std::set<SecEntry*> tickStores;
  std::set<RTSecurity*> tickRequesters;
  TimerState timer;
  // When set, replaces the system clock in refreshNow().
  std::function<uint32_t()> wallClock;
};

State& state() {
  static auto* s = new State;
  return *s;
}

// Null while the cache is closed. Callers fetch the pointer when they need it and do not store it
// in the entry.
uint8_t* sec1Record(int32_t i) { return state().open ? state().sec1.record(i) : nullptr; }

void timerProc(HWND, UINT, UINT_PTR, DWORD) { SecCache::replay(); }

// The queues hold plain pointers that may outlive their objects, so this test comes before any
// call on one of them.
bool alive(RTSec_Base* object) { return zevrt::isLive(object, zevrt::LiveKind::Security); }
bool aliveSecurity(RTSecurity* security) { return alive(static_cast<RTSec_Base*>(security)); }

// An exception counts as not ready, which leaves the queued data in place for a later pass.
bool isReady(RTSecurity* security) {
  try {
    return security->IsReadyForRTCallback();
  } catch (...) {
    return false;
  }
}

// One delivery to a security; false when the security is gone afterwards.
bool deliverEod(RTSecurity* security, uint32_t id, int32_t count, int32_t done, RTPRICEREC* records) {
  // The callback may throw or destroy the security. The exception ends here, and the check after
  // it tells the caller whether more may be delivered.
  try {
    security->ReqEODCallback(id, count, done, records);
  } catch (...) {
  }
  return aliveSecurity(security);
}

// Produces the one form of a symbol used for the index and for the record. Null becomes the empty
// string, and a symbol of 25 characters is cut to its first 19, so symbols that agree in those 19
// share a record.
std::string keyOf(const char* symbol) {
  std::string s = symbol ? symbol : "";
  if (s.size() > kSymbolWidth - 1) s.resize(kSymbolWidth - 1);
  return s;
}

// Enters every record in use that the index does not hold yet.
void indexRecords() {
  State& s = state();
  int32_t n = s.sec1.recordCount();
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* r = s.sec1.record(i);
    if (!r) break;
    // A zero first byte marks a record that is not in use.
    if (!r[0]) continue;
    std::string key(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), kSymbolWidth - 1));
    // emplace leaves an existing key alone, so a node with a live entry keeps it when this runs
    // again, and of two records with the same symbol the first one counts.
    s.index.emplace(key, Node{i, nullptr});
  }
}

}  // namespace

// ----- Entries ---------------------------------------------------------------------------

SecEntry::SecEntry(int32_t record, const char* symbol) : m_record(record), m_symbol(keyOf(symbol)) {}

// Commits the tick file and notes its size in the record, so the cache must still be open when an
// entry is deleted.
SecEntry::~SecEntry() { dropTickData(true); }

uint8_t* SecEntry::record() const { return sec1Record(m_record); }

void SecEntry::stampAccess() {
  if (uint8_t* r = record()) store<uint32_t>(r + sec1::kAccessed, SecCache::now());
}

// Follows the link in the first record to the second one, where a negative link means there is
// none. If the index is not found, the records are refreshed and looked up once more. An index
// that still leads nowhere counts as no record, and with create set a new one takes its place.
uint8_t* SecEntry::sec2(bool create) {
  uint8_t* r = record();
  if (!r) return nullptr;
  State& s = state();
  int32_t i = load<int32_t>(r + sec1::kSec2Index);
  if (i >= 0) {
    if (!s.sec2.record(i)) s.sec2.refreshRecords();
    if (uint8_t* x = s.sec2.record(i)) return x;
  }
  if (!create) return nullptr;
  uint8_t* x = s.sec2.alloc();
  r = record();  // the Sec1 view does not move with Sec2, but stay safe
  if (!x || !r) return nullptr;
  // Cleared before it is linked, so the first record does not point at leftover contents.
  std::memset(x, 0, sec2::kSize);
  store<int32_t>(x, -1);
  store<int32_t>(r + sec1::kSec2Index, s.sec2.indexOf(x));
  return x;
}

namespace {

// The presence bit of a field; false for ids without one.
bool present(const uint8_t* r, int field) {
  if (field < 0 || field >= RTF_COUNT) return false;
  // The field id is also the bit number in a 64-bit mask, so an id with a column has to stay below
  // 64.
  return (load<uint64_t>(r + sec1::kPresence) >> field) & 1u;
}

}  // namespace

// Sets status to 0 for a value and to -4 when the field is not an integer or not present. With the
// cache off, no record or an id out of range, it returns 0 and leaves status untouched.
int32_t SecEntry::getInt(int field, int32_t* status) {
  uint8_t* r = record();
  if (!SecCache::isEnabled() || !r || field < 0 || field >= RTF_COUNT) return 0;
  stampAccess();
  const FieldSlot& f = fieldTable()[field];
  bool integer = f.col == Col::U8 || f.col == Col::U16 || f.col == Col::I16 || f.col == Col::I32;
  // A field of the second record counts as absent when that record does not exist; reading never
  // creates it.
  const uint8_t* base = integer && present(r, field) ? (f.second ? sec2(false) : r) : nullptr;
  if (!base) {
    if (status) *status = -4;
    return 0;
  }
  if (status) *status = 0;
  const uint8_t* p = base + f.offset;
  switch (f.col) {
    case Col::U8: return *p;
    case Col::U16: return load<uint16_t>(p);
    case Col::I16: return load<int16_t>(p);
    default: return load<int32_t>(p);
  }
}

float SecEntry::getFloat(int field, int32_t* status) {
  uint8_t* r = record();
  if (!SecCache::isEnabled() || !r || field < 0 || field >= RTF_COUNT) return 0.0f;
  stampAccess();
  const FieldSlot& f = fieldTable()[field];
  // The total volume may be read as a float too, converted if its column is an integer. A float
  // holds 24 significant bits, so 16777217 comes back as 16777216.
  bool number = f.col == Col::F32 || field == RTF_TOTAL_VOLUME;
  const uint8_t* base = number && present(r, field) ? (f.second ? sec2(false) : r) : nullptr;
  if (!base) {
    if (status) *status = -4;
    return 0.0f;
  }
  if (status) *status = 0;
  if (f.col == Col::I32) return static_cast<float>(load<int32_t>(base + f.offset));
  return load<float>(base + f.offset);
}

// Returns a copy held in the entry, one buffer per text field. The pointer holds until the same
// field is read again or the entry is deleted, so a caller that runs callbacks in between has to
// copy it, as attach() does.
const char* SecEntry::getString(int field, int32_t* status) {
  uint8_t* r = record();
  if (!SecCache::isEnabled() || !r || field < 0 || field >= RTF_COUNT) return nullptr;
  stampAccess();
  const FieldSlot& f = fieldTable()[field];
  const uint8_t* base = f.col == Col::Text && present(r, field) ? (f.second ? sec2(false) : r) : nullptr;
  if (!base) {
    if (status) *status = -4;
    return nullptr;
  }
  if (status) *status = 0;
  char* copy = m_text[textSlot(field)];
  size_t n = strnlen(reinterpret_cast<const char*>(base + f.offset), static_cast<size_t>(f.width - 1));
  std::memcpy(copy, base + f.offset, n);
  copy[n] = 0;
  return copy;
}

// Type 0 lets the longer form choose the type by field.
bool SecEntry::setField(int32_t status, int field, const void* value) { return setField(status, field, 0, value); }

// Returns true when the value was stored or there was nothing to store, and false when it was
// refused or the server reported a failure. Only an accepted value gets its presence bit.
bool SecEntry::setField(int32_t status, int field, int32_t valueType, const void* value) {
  uint8_t* r = record();
  if (!SecCache::isEnabled() || !r) return false;
  if (status < 0) {
    // A failure wipes the presence of every field and leaves just bit 0, which attach() reads as a
    // closed security. If field 3 then arrives, the mask goes from 1 to 9, and the end of the
    // batch clears bit 0 and leaves 8.
    store<uint64_t>(r + sec1::kPresence, 1);
    return false;
  }
  if (field < 0 || field >= RTF_COUNT) return true;  // nothing to keep it in
  store<uint32_t>(r + sec1::kUpdated, SecCache::now());
  uint64_t bits = load<uint64_t>(r + sec1::kPresence);
  if (field == RTF_BATCH_END) {
    store<uint64_t>(r + sec1::kPresence, bits & ~uint64_t{1});
    return true;
  }
  const FieldSlot& f = fieldTable()[field];
  if (f.col == Col::None || !value) return true;
  if (field == RTF_SYMBOL) {
    // The symbol bytes are the index's key: an echo never rewrites them.
    store<uint64_t>(r + sec1::kPresence, bits | (uint64_t{1} << field));
    return true;
  }
  uint8_t* base = f.second ? sec2(true) : r;
  if (!base) return false;
  r = record();
  uint8_t* p = base + f.offset;
  if (f.col == Col::Text) {
    if (valueType && valueType != RTVALUE_TEXT) return false;
    size_t n = strnlen(static_cast<const char*>(value), static_cast<size_t>(f.width - 1));
    // The whole column is cleared first so that no tail of a longer old text stays behind the new
    // one. The last byte remains zero: a column of 32 holds 31 characters.
    std::memset(p, 0, static_cast<size_t>(f.width));
    std::memcpy(p, value, n);
  } else {
    // By the value's type; without one, the server's type for the field.
    int32_t type = valueType;
    // The last price arrives as a double although its column is a float, so reading it by column
    // type would take only half of its bytes.
    if (!type) type = field == RTF_LAST ? RTVALUE_DOUBLE : f.col == Col::F32 ? RTVALUE_FLOAT : RTVALUE_INT;
    if (type == RTVALUE_TEXT) return false;
    double d = RTSec_Base::NumberOf(type, value);
    // Converting NaN or an infinity to an integer is undefined, so both become 0 before the casts
    // below.
    if (!std::isfinite(d)) d = 0;
    auto clampInt = [d](double lo, double hi) { return d < lo ? lo : d > hi ? hi : d; };
    // Narrow columns keep the low bits of the clamped number instead of stopping at their own
    // limits: 300 in a U8 becomes 44, 70000 in a U16 becomes 4464, and 40000 in an I16 becomes
    // -25536. An I32 given a non-integer type does stop at its limit, so 3e9 becomes 2147483647.
    switch (f.col) {
      case Col::U8: *p = static_cast<uint8_t>(static_cast<int64_t>(clampInt(-2147483648.0, 2147483647.0))); break;
      case Col::U16: store<uint16_t>(p, static_cast<uint16_t>(static_cast<int64_t>(clampInt(-2147483648.0, 2147483647.0)))); break;
      case Col::I16: store<int16_t>(p, static_cast<int16_t>(static_cast<int64_t>(clampInt(-2147483648.0, 2147483647.0)))); break;
      case Col::I32:
        if (type == RTVALUE_INT) store<int32_t>(p, load<int32_t>(static_cast<const uint8_t*>(value)));
        else store<int32_t>(p, static_cast<int32_t>(clampInt(-2147483648.0, 2147483647.0)));
        break;
      case Col::F32: store<float>(p, static_cast<float>(d)); break;
      default: break;
    }
  }
  // Comes last because the refusals above return early and must not mark the field as present.
  store<uint64_t>(r + sec1::kPresence, bits | (uint64_t{1} << field));
  return true;
}

// Hands out the entry's own copy, which the next call overwrites. Holidays are not cached, so that
// pointer is set to null. A record size of zero means no session is known, and the result is then
// false even though session points at the block.
bool SecEntry::sessionInfo(SESSION_INFO** session, HOLIDAYS_INFO** holidays) {
  if (holidays) *holidays = nullptr;
  uint8_t* r = record();
  if (!r || !SecCache::isEnabled()) {
    if (session) *session = nullptr;
    return false;
  }
  std::memcpy(&m_session, r + sec1::kSession, sizeof m_session);
  if (session) *session = &m_session;
  return m_session.recordSize != 0;
}

// Asks the server if connected and also answers at once from the record if a session is known.
// True means that at least one of the two happened.
bool SecEntry::requestSession(RTSessSecurity* security) {
  if (!security || !SecCache::isEnabled() || !record()) return false;
  int32_t status = -1;
  uint32_t id = 0;
  if (RTServer::IsConnected() && RTServer::m_lpclientReqSessionInfo) {
    // Registered before the request goes out, so a reply that arrives during the call already
    // finds its listener.
    m_sessionListeners.insert(security);
    CString symbol = security->GetReqSymbol();
    id = RTServer::m_lpclientReqSessionInfo(symbol, security->GetType(), &SecCache::sessionCallback,
                                            zevrt::userValue(static_cast<RTSec_Base*>(security)));
    status = 0;
  }
  security->SetSessionRequestId(id);
  SESSION_INFO* block = nullptr;
  if (sessionInfo(&block, nullptr)) {
    // The callback may ask for the session again, or detach and delete this entry, so it gets a
    // copy on the stack. After the callbacks only local variables are used.
    SESSION_INFO copy = *block;
    try {
      security->ReqSessCallback(id, 0, &copy, nullptr);
      security->OnSessChanged();
    } catch (...) {
    }
    status = 0;
  }
  return status == 0;
}

// Stores a session reply and passes it to every listener of the entry, not just to the one that
// asked. The user value is resolved through the live object table, so a reply for a destroyed
// security is dropped.
int SecCache::sessionCallback(uint32_t requestId, int32_t status, void* session, void* holidays, uintptr_t user) {
  if (!user) return 0;
  auto* security = dynamic_cast<RTSessSecurity*>(zevrt::liveObject<RTSec_Base>(user, zevrt::LiveKind::Security));
  if (!security) return 1;
  try {
    // A reply to an earlier request carries another id and is ignored.
    if (requestId == 0 || security->GetSessionRequestId() != requestId) return 1;
    SecEntry* entry = security->GetCacheEntry();
    uint8_t* r = entry ? entry->record() : nullptr;
    if (status < 0) {
      if (r) store<uint16_t>(r + sec1::kSession, 0);
      security->OnSessClosed();
      return 1;
    }
    if (!session) return 1;
    if (!entry || !r) {
      security->ReqSessCallback(requestId, status, static_cast<SESSION_INFO*>(session),
                                static_cast<HOLIDAYS_INFO*>(holidays));
      security->OnSessChanged();
      return 1;
    }
    // A session equal to the stored one is not announced again, since requestSession() already
    // delivered it from the record.
    if (std::memcmp(r + sec1::kSession, session, sizeof(SESSION_INFO)) != 0) {
      std::memcpy(r + sec1::kSession, session, sizeof(SESSION_INFO));
      SESSION_INFO copy;
      std::memcpy(&copy, session, sizeof copy);
      // Callbacks may attach or detach and so change the set, or even delete the entry. The loop
      // walks this copy and afterwards uses the entry only as an address to compare.
      std::vector<RTSessSecurity*> listeners(entry->m_sessionListeners.begin(), entry->m_sessionListeners.end());
      for (RTSessSecurity* l : listeners) {
        // The listener may have died or moved to another symbol during an earlier callback; it
        // must be found alive before it is asked for its entry.
        if (!alive(l) || l->GetCacheEntry() != entry) continue;
        try {
          l->ReqSessCallback(requestId, status, &copy, static_cast<HOLIDAYS_INFO*>(holidays));
          l->OnSessChanged();
        } catch (...) {
        }
      }
    } else if (holidays) {
      // The record was known, and the requester got it from here without
      // holidays: the holidays are its own to take.
      security->ReqSessCallback(requestId, status, static_cast<SESSION_INFO*>(session),
                                static_cast<HOLIDAYS_INFO*>(holidays));
      security->OnSessChanged();
    }
    // An object without default fields attached for its sessions only.
    if (alive(security) && security->GetDefaultFields().IsEmpty()) detach(security->GetCacheEntry(), security);
  } catch (...) {
  }
  return 1;
}

// Acts on changes of kind 'S' only. Everything known about the symbol is forgotten, including its
// tick file, but the record and its place in the index stay, so attached objects go on working
// with the same entry.
void SecEntry::applyChange(const RTSecChange* change) {
  uint8_t* r = record();
  if (!change || !r || change->kind != 'S') return;
  store<uint64_t>(r + sec1::kPresence, 0);
  // Releases the storage without committing it. This has to come before DeleteFile, which fails on
  // a file that is still held open without delete sharing.
  dropTickData(false);
  std::string path = tickFilePath(SecCache::folder(), m_symbol.c_str(), false);
  DeleteFile(path.c_str());
  r = record();
  if (r) {
    store<uint32_t>(r + sec1::kTickFileTime, 0);
    store<uint32_t>(r + sec1::kTickFileSize, 0);
  }
}

// ----- tick requests -------------------------------------------------------------------------

bool SecEntry::openTickFile() {
  if (m_tickFile) return true;
  std::string path = tickFilePath(SecCache::folder(), m_symbol.c_str(), true);
  m_tickFile = openTickStorage(path);
  // open() measures the retention period from this time.
  if (uint8_t* r = record()) store<uint32_t>(r + sec1::kTickFileTime, SecCache::now());
  return m_tickFile != nullptr;
}

// Notes the time and size of the tick file for the expiry check in open(), for which any size
// other than 0 means there is a file to delete. A file whose size cannot be read is noted as 1,
// and a missing one as 0.
void SecEntry::recordTickFile() {
  uint8_t* r = record();
  if (!r) return;
  store<uint32_t>(r + sec1::kTickFileTime, SecCache::now());
  std::string path = tickFilePath(SecCache::folder(), m_symbol.c_str(), false);
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
  uint32_t size = 0;
  if (h != INVALID_HANDLE_VALUE) {
    size = GetFileSize(h, nullptr);
    CloseHandle(h);
  } else if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    size = 1;  // there, though held by another process
  }
  store<uint32_t>(r + sec1::kTickFileSize, size == INVALID_FILE_SIZE ? 1 : size);
}

// The stores were built on the storage, so they go before it is released. A second call finds null
// pointers and does nothing, and the size is noted only after the release, when the file can be
// measured.
void SecEntry::dropTickData(bool keep) {
  delete m_tickStore;
  m_tickStore = nullptr;
  delete m_minuteStore;
  m_minuteStore = nullptr;
  state().tickStores.erase(this);
  if (m_tickFile) {
    if (keep) m_tickFile->Commit(STGC_DEFAULT);
    m_tickFile->Release();
    m_tickFile = nullptr;
    if (keep) recordTickFile();
  }
}

// Routes a request by its bar: -1 goes to the minute store, 1 to the tick store, and other values
// are refused. Stores are created on first use and shared by the securities attached to this
// entry.
bool SecEntry::requestTicks(RTSecurity* security, const TICKDATA* request, int32_t flags, ServiceLimit limit) {
  if (!security || !request || !SecCache::isEnabled() || !record()) return false;
  if (!m_tickFile) openTickFile();
  // Either of these two bits sends the request straight to the server, past the stores; the
  // replies come to uncachedTickCallback().
  if (request->flags & 0x11) {
    if (!RTServer::IsConnected() || !RTServer::m_lpReqTick) return false;
    CString symbol = security->GetReqSymbol();
    security->m_tickRequestId =
        RTServer::m_lpReqTick(symbol, security->GetType(), request, &SecCache::uncachedTickCallback,
                              zevrt::userValue(static_cast<RTSec_Base*>(security)), limit);
    return security->m_tickRequestId != 0;
  }
  TickStore** store = nullptr;
  TickStore::Kind kind = TickStore::Kind::Ticks;
  if (request->bar == -1) {
    store = &m_minuteStore;
    kind = TickStore::Kind::Minutes;
  } else if (request->bar == 1) {
    store = &m_tickStore;
  } else {
    return false;
  }
  // Puts the entry on the list that replay() visits, without which live data in its stores would
  // not be played out.
  state().tickStores.insert(this);
  if (!*store) *store = new TickStore(m_tickFile, kind);
  return (*store)->request(security, request, flags, limit);
}

// Takes the security out of both stores. A store with nobody left is saved and deleted, and once
// both are gone the tick file is closed as well.
void SecEntry::closeTicks(RTSecurity* security) {
  if (!security) return;
  for (TickStore** store : {&m_tickStore, &m_minuteStore}) {
    if (*store && !(*store)->remove(security)) {
      (*store)->save();
      delete *store;
      *store = nullptr;
    }
  }
  // The membership test limits this to entries that had a store, so a security with only uncached
  // requests does not touch the size in the record.
  if (!m_tickStore && !m_minuteStore && state().tickStores.count(this)) {
    if (m_tickFile) {
      m_tickFile->Commit(STGC_DEFAULT);
      m_tickFile->Release();
      m_tickFile = nullptr;
    }
    // Must follow the release, so that the committed file is the one measured.
    recordTickFile();
    state().tickStores.erase(this);
  }
  RTServer::CloseEvent(security->m_tickRequestId);
  // Ticks still waiting would otherwise be delivered after the request was closed.
  state().liveTicks.erase(security);
}

// Live ticks wait in the queue for the next timer pass, while other replies go to the security at
// once. Live ticks with an old request id are dropped, and no exception leaves this function,
// since the caller is the server client.
int SecCache::uncachedTickCallback(uint32_t requestId, int32_t count, int32_t live, int32_t kind, void* items,
                                   uintptr_t user) {
  auto* security = dynamic_cast<RTSecurity*>(zevrt::liveObject<RTSec_Base>(user, zevrt::LiveKind::Security));
  if (!security) return 0;
  try {
    if (live && count > 0 && items) {
      if (requestId != security->GetTickRequestId()) return 1;
      queueTicks(security, count, items);
    } else {
      RTSecurity::ReqTickCallbackHelper2(security, requestId, count, live, kind, items);
    }
  } catch (const std::exception& e) {
    zevrt::cacheDiagnostic(e.what());
    return 0;
  } catch (...) {
    return 0;
  }
  return 1;
}

// ----- Settings -------------------------------------------------------------------------

void SecCache::configure(bool enable, const char* folder, int days, int reserved) {
  Settings& s = settings();
  s.enabled = enable;
  s.folder = folder ? folder : "";
  // For example, 5 days give 432000 seconds.
  s.retention = days * 86400;
  s.reserved = reserved;
}

bool SecCache::isEnabled() { return settings().enabled; }
const char* SecCache::folder() { return settings().folder.c_str(); }
int32_t SecCache::retentionSeconds() { return settings().retention; }

// ----- Opening and the index ---------------------------------------------------------------

bool SecCache::open() {
  // Runs even if the cache is already open, so each attach() also brings the clock up to date.
  refreshNow();
  State& s = state();
  if (!isEnabled()) return false;
  if (s.open) return true;
  std::string dir = folder();
  if (dir.empty()) return false;
  platform::dirs::makeDirectories(platform::path::resolve(dir));
  if (!s.sec1.open((dir + "/Sec1.dat").c_str())) return false;
  s.sec2.open((dir + "/Sec2.dat").c_str());
  s.open = true;
  indexRecords();
  // Only the process that owns the file may expire tick files and rebuild the free list; in the
  // others this would disturb records in use elsewhere.
  if (s.sec1.ownsFile()) {
    // Expired tick files go; the records not in use make the new free list.
    int32_t n = s.sec1.recordCount();
    int32_t previous = -1, head = -1, used = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* r = s.sec1.record(i);
      if (r[0]) {
        ++used;
        uint32_t size = load<uint32_t>(r + sec1::kTickFileSize);
        uint32_t when = load<uint32_t>(r + sec1::kTickFileTime);
        // The difference is taken in 64 signed bits, so a time stamp ahead of the clock gives a
        // negative age instead of a huge one. At 432000 seconds of retention, a file noted 432001
        // seconds ago is deleted.
        if (size != 0 && static_cast<int64_t>(now()) - when > retentionSeconds()) {
          std::string key(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), kSymbolWidth - 1));
          DeleteFile(tickFilePath(folder(), key.c_str(), false).c_str());
          store<uint32_t>(r + sec1::kTickFileSize, 0);
        }
        continue;
      }
      // Each free record holds the index of the next one in its last four bytes, and the last one
      // holds n. With five records of which 1 and 3 are free, the head is 1, record 1 points to 3,
      // record 3 points to 5, and the free count is 2.
      if (previous < 0) head = i;
      else store<int32_t>(s.sec1.record(previous) + sec1::kSize - 4, i);
      previous = i;
    }
    if (previous >= 0) store<int32_t>(s.sec1.record(previous) + sec1::kSize - 4, n);
    s.sec1.header()->freeCount = n - used;
    s.sec1.header()->freeHead = head < 0 ? n : head;
    s.sec1.flush();
  }
  startTimer();
  return true;
}

// The timer stops first, then the entries go, and the files close last, because deleting an entry
// still writes into its record.
void SecCache::shutdown() {
  State& s = state();
  if (s.timer.id) KillTimer(nullptr, s.timer.id);
  s.timer = TimerState{};
  for (auto& [key, node] : s.index) {
    if (!node.entry) continue;
    // Cleared before the entry is deleted, so that an object living longer than the cache holds no
    // dangling pointer.
    for (RTSec_Base* object : node.entry->m_objects) object->m_pEntry = nullptr;
    delete node.entry;
    node.entry = nullptr;
  }
  s.index.clear();
  s.tickStores.clear();
  s.liveTicks.clear();
  s.tickRequesters.clear();
  if (s.open) {
    s.sec1.release();
    s.sec2.release();
  }
  s.open = false;
  RTSecChangeDB::instance().close();
}

int32_t SecCache::recordCount() { return state().open ? state().sec1.recordCount() : 0; }
size_t SecCache::indexedSymbols() { return state().index.size(); }

// Also null for a symbol that has a record but no attached object.
SecEntry* SecCache::find(const char* symbol) {
  auto it = state().index.find(keyOf(symbol));
  return it == state().index.end() ? nullptr : it->second.entry;
}

// Binds the object to the entry of a symbol, creating record and entry as needed, and leaves its
// old entry if the symbol differs. Returns the entry the object holds at the end, which is null if
// a callback destroyed or detached it.
SecEntry* SecCache::attach(const char* symbol, RTSec_Base* object, const char* fields) {
  if (!isEnabled() || !object) return nullptr;
  if (!open()) return object->m_pEntry;
  State& s = state();
  std::string key = keyOf(symbol);
  if (object->m_pEntry && object->m_pEntry->symbol() != key) detach(object->m_pEntry, object);
  if (!object->m_pEntry) {
    if (key.empty()) return nullptr;
    auto it = s.index.find(key);
    if (it == s.index.end() && !s.sec1.ownsFile()) {
      // Another process may have added the symbol since.
      s.sec1.refreshRecords();
      indexRecords();
      it = s.index.find(key);
    }
    if (it == s.index.end()) {
      uint8_t* r = s.sec1.alloc();
      if (!r) return nullptr;
      std::memset(r, 0, sec1::kSize);
      // A new record has no second one; zero would be read as a link to record 0.
      store<int32_t>(r + sec1::kSec2Index, -1);
      store<int32_t>(r + sec1::kReserved, -1);
      std::memcpy(r, key.data(), key.size());
      // Only the symbol is known so far. Without bit 0 the record does not count as closed.
      store<uint64_t>(r + sec1::kPresence, uint64_t{1} << RTF_SYMBOL);
      it = s.index.emplace(key, Node{s.sec1.indexOf(r), nullptr}).first;
    }
    if (!it->second.entry) it->second.entry = new SecEntry(it->second.record, key.c_str());
    SecEntry* entry = it->second.entry;
    ++entry->m_attachCount;
    entry->m_objects.insert(object);
    object->m_pEntry = entry;
  }
  SecEntry* entry = object->m_pEntry;
  entry->stampAccess();

  // Stored values are played back only without a connection.
  if (!RTServer::IsConnected()) {
    uint8_t* r = entry->record();
    // Bit 0 alone is what a failed request leaves behind, so the object is told that the security
    // is closed and gets no fields.
    if (r && load<uint64_t>(r + sec1::kPresence) == 1) {
      try {
        object->OnSecClosed();
      } catch (...) {
      }
      return alive(object) ? object->m_pEntry : nullptr;
    }
    uint32_t id = object->m_requestId;
    bool offered = false;
    // Each byte of the string is a field id and a zero ends it. Any callback may destroy the
    // object or attach it elsewhere, so both are tested before the next field is read.
    for (const char* f = fields ? fields : ""; *f && alive(object) && object->m_pEntry == entry; ++f) {
      // Through unsigned char, so that an id above 127 does not turn negative.
      int field = static_cast<unsigned char>(*f);
      int32_t status = 0;
      try {
        // Tries integer, then text, then float, and delivers the first form that reports status 0.
        // The total volume therefore goes out as an integer if its column is one.
        int32_t i = entry->getInt(field, &status);
        if (status == 0) {
          object->ReqSecCallback(id, 0, field, RTVALUE_INT, &i);
          offered = true;
          continue;
        }
        const char* text = entry->getString(field, &status);
        if (status == 0 && text) {
          std::string copy = text;
          object->ReqSecCallback(id, 0, field, RTVALUE_TEXT, copy.data());
          offered = true;
          continue;
        }
        float v = entry->getFloat(field, &status);
        if (status != 0) continue;
        // Sent as a double, the type setField() also assumes for this field.
        if (field == RTF_LAST) {
          double d = v;
          object->ReqSecCallback(id, 0, field, RTVALUE_DOUBLE, &d);
        } else {
          object->ReqSecCallback(id, 0, field, RTVALUE_FLOAT, &v);
        }
        offered = true;
      } catch (...) {
      }
    }
    (void)offered;
    if (alive(object)) {
      try {
        object->OnSecChanged();
      } catch (...) {
      }
    }
  }
  return alive(object) ? object->m_pEntry : nullptr;
}

// Releases one object's hold on an entry and deletes the entry with its last object. The record
// and the index node remain for the next attach.
void SecCache::detach(SecEntry* entry, RTSec_Base* object) {
  if (!isEnabled() || !object) return;
  object->m_pEntry = nullptr;
  if (!entry) return;
  State& s = state();
  auto* sess = dynamic_cast<RTSessSecurity*>(object);
  if (sess) entry->m_sessionListeners.erase(sess);
  if (auto* security = dynamic_cast<RTSecurity*>(object)) {
    s.eod.erase(security);
    s.liveTicks.erase(security);
  }
  entry->stampAccess();
  // An object that was not in the set must not lower the count, or the entry would be deleted
  // under the others.
  if (!entry->m_objects.erase(object)) return;
  if (--entry->m_attachCount > 0) return;
  auto it = s.index.find(entry->symbol());
  // Cleared before the delete, so find() and attach() cannot return a dead entry.
  if (it != s.index.end() && it->second.entry == entry) it->second.entry = nullptr;
  delete entry;
}

// Compares base pointers instead of casting the object down, because dynamic_cast would fail on an
// object whose derived part is already destroyed.
void SecCache::forget(RTSec_Base* object) {
  State& s = state();
  for (auto it = s.eod.begin(); it != s.eod.end();)
    it = static_cast<RTSec_Base*>(it->first) == object ? s.eod.erase(it) : std::next(it);
  for (auto it = s.liveTicks.begin(); it != s.liveTicks.end();)
    it = static_cast<RTSec_Base*>(it->first) == object ? s.liveTicks.erase(it) : std::next(it);
  for (auto it = s.tickRequesters.begin(); it != s.tickRequesters.end();)
    it = static_cast<RTSec_Base*>(*it) == object ? s.tickRequesters.erase(it) : std::next(it);
}

// ----- Queues ---------------------------------------------------------------------------------

void SecCache::queueTicks(RTSecurity* security, int32_t count, const void* items) {
  if (!security || count <= 0 || !items) return;
  auto& q = state().liveTicks[security];
  const auto* b = static_cast<const uint8_t*>(items);
  q.insert(q.end(), b, b + static_cast<size_t>(count) * sizeof(TICKREC));
  startTimer();
}

// Each batch is taken to be older than those already waiting and goes in front. With dates 10 to
// 12 queued, a batch of 7 to 10 replaces the queued 10 with its own and puts 7 to 9 before it,
// giving 7 to 12. An empty batch marks the reply as done and ended.
void SecCache::queueEod(RTSecurity* security, int32_t count, int32_t done, const RTPRICEREC* records) {
  if (!security) return;
  EodQueueEntry& q = state().eod[security];
  if (count >= 1 && records) {
    // The done bit follows the latest batch, while the ended bit stays once it is set.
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

void SecCache::dropEod(RTSecurity* security) { state().eod.erase(security); }

// Copies the queue out and leaves it waiting.
bool SecCache::queuedEod(const RTSecurity* security, std::vector<RTPRICEREC>* records, uint8_t* flags) {
  auto it = state().eod.find(const_cast<RTSecurity*>(security));
  if (it == state().eod.end()) return false;
  if (records) *records = it->second.records;
  if (flags) *flags = it->second.flags;
  return true;
}

// Registered securities get OnHeartBeat() on each pass in which they are ready.
void SecCache::noteTickRequest(RTSecurity* security, bool open) {
  if (!security) return;
  if (open) {
    state().tickRequesters.insert(security);
    startTimer();
  } else {
    state().tickRequesters.erase(security);
  }
}

// ----- Replay timer ---------------------------------------------------------------------------

void SecCache::setWallClock(std::function<uint32_t()> clock) {
  // An empty function brings back the system clock.
  state().wallClock = std::move(clock);
  refreshNow();
}

void SecCache::refreshNow() {
  State& s = state();
  s.timer.now = s.wallClock ? s.wallClock() : static_cast<uint32_t>(std::time(nullptr));
}

// Returns the cached time, so the stamps made during one pass normally agree.
uint32_t SecCache::now() {
  if (!state().timer.now) refreshNow();
  return state().timer.now;
}

void SecCache::startTimer() {
  TimerState& t = state().timer;
  if (t.id) return;
  // With no window given, the timer procedure runs in the message loop of the thread that calls
  // this. If SetTimer fails the id stays 0, and the next call tries again.
  t.id = SetTimer(nullptr, 0, kReplayPeriodMs, &timerProc);
}

// Delivers what has been queued since the last pass: live ticks, end-of-day records, store data,
// then heartbeats.
void SecCache::replay() {
  State& s = state();
  TimerState& t = s.timer;
  refreshNow();
  // A callback that runs a message loop can bring the timer back in here; the inner call leaves at
  // once.
  if (t.busy) return;
  // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x20 is 48 ms.
  if (t.ranOnce && GetTickCount() - t.lastEnd < kMinGapMs) return;

  RTServer::fireAll([](RTServer_Event* l) { l->OnServerTimer(); });
  t.busy = true;

  // Live ticks of uncached requests.
  std::vector<RTSecurity*> waiting;
  // Callbacks can add and erase queue entries, which would break an iteration over the map. The
  // keys are copied, and each is looked up again before use.
  for (auto& [security, items] : s.liveTicks) waiting.push_back(security);
  for (RTSecurity* security : waiting) {
    auto it = s.liveTicks.find(security);
    if (it == s.liveTicks.end()) continue;
    if (!aliveSecurity(security)) {
      s.liveTicks.erase(it);
      continue;
    }
    if (!isReady(security)) continue;
    // Looked up again because isReady() runs the security's own code, which may have closed the
    // request.
    it = s.liveTicks.find(security);
    if (it == s.liveTicks.end()) continue;
    std::vector<uint8_t> items = std::move(it->second);
    // Erased before delivery, so ticks queued during the callback start a new entry that the next
    // pass delivers.
    s.liveTicks.erase(it);
    auto n = static_cast<int32_t>(items.size() / sizeof(TICKREC));
    try {
      RTSecurity::ReqTickCallbackHelper2(security, security->GetTickRequestId(), n, 1, 1, items.data());
    } catch (...) {
    }
  }

  // End-of-day records.
  waiting.clear();
  for (auto& [security, entry] : s.eod) waiting.push_back(security);
  for (RTSecurity* security : waiting) {
    auto it = s.eod.find(security);
    if (it == s.eod.end()) continue;
    if (!aliveSecurity(security)) {
      s.eod.erase(it);
      continue;
    }
    bool ready = isReady(security);
    it = s.eod.find(security);
    if (!ready || it == s.eod.end()) continue;
    EodQueueEntry entry = std::move(it->second);
    s.eod.erase(it);

    uint32_t id = security->GetEODRequestId();
    auto n = static_cast<int32_t>(entry.records.size());
    bool still = true;
    // If the last batch was not done, its front record is sent separately with done 0, after the
    // rest with done 1. Of five records, numbers 1 to 4 go first and then number 0.
    if (entry.flags & 1) {
      if (n > 0) still = deliverEod(security, id, n, 1, entry.records.data());
    } else if (n > 0) {
      if (n > 1) still = deliverEod(security, id, n - 1, 1, entry.records.data() + 1);
      if (still) still = deliverEod(security, id, 1, 0, entry.records.data());
    }
    // The end of the reply is a call with no records, whose done value is -1 if the last batch was
    // done and 0 otherwise.
    if (still && (entry.flags & 2)) deliverEod(security, id, 0, (entry.flags & 1) ? -1 : 0, nullptr);
  }

  // The tick stores replay their new live data.
  std::vector<SecEntry*> stores(s.tickStores.begin(), s.tickStores.end());
  for (SecEntry* e : stores) {
    // An earlier callback may have deleted this entry, so the pointer is used only while the set
    // still holds it. The same test is repeated between the two stores.
    if (!s.tickStores.count(e)) continue;
    try {
      if (e->m_tickStore) e->m_tickStore->replay();
      if (s.tickStores.count(e) && e->m_minuteStore) e->m_minuteStore->replay();
    } catch (...) {
    }
  }

  // The heartbeat closes bars that saw no trade.
  std::vector<RTSecurity*> beating(s.tickRequesters.begin(), s.tickRequesters.end());
  for (RTSecurity* security : beating) {
    if (!s.tickRequesters.count(security) || !aliveSecurity(security) || !isReady(security)) continue;
    try {
      security->OnHeartBeat();
    } catch (...) {
    }
  }

  // Reached even when callbacks throw, since the loops above swallow their exceptions; otherwise
  // the busy flag would block all later passes.
  t.busy = false;
  t.ranOnce = true;
  t.lastEnd = GetTickCount();
}

}  // namespace RTSecCache

namespace {
// Unloading the library closes the cache files and stops the timer.
struct CacheUnload {
  // The settings, the state and the node pool are never destroyed, so for them it does not matter
  // when static destruction gets here.
  ~CacheUnload() { RTSecCache::SecCache::shutdown(); }
} s_cacheUnload;
}  // namespace
