/*
 * Keeps the ticks or minute bars of a symbol as time ranges in a structured storage file, answers
 * requests from them and asks the server for what is lacking at either end. request() narrows the
 * span and files a Pending, which serve() feeds newest first; replies enter through callback() and
 * onReply(), which stores them with storeSpan() and passes them on. One open-ended main request is
 * shared by all requesters. Live ticks gather in m_live, oldest first; replay() hands each
 * requester what came after its index, and trim() moves older items into ranges.
 */
#include "rt/cache/tickstore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/storage/storage.h"
#include "rt/cache/filemapping.h"
#include "rt/cache/seccache.h"
#include "rt/liveobjects.h"
#include "rt/rtserver.h"
#include "rt/rtsecurity.h"

namespace RTSecCache {
namespace {

using platform::storage::widen;

// Stores alive: a late reply for a store that is gone is dropped.
std::set<const TickStore*>& liveStores() {
  // The set is never freed, so a store destroyed late in the program's exit can still take itself
  // out.
  static auto* s = new std::set<const TickStore*>;
  return *s;
}

// Gives the stream name of a range, its start in hex: 1700000000 becomes 6553f100. Two ranges can
// therefore never share a start, as they would share the stream.
std::u16string hexName(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return widen(buf);
}

bool readAll(IStream* s, void* buf, ULONG n) {
  ULONG got = 0;
  return SUCCEEDED(s->Read(buf, n, &got)) && got == n;
}

bool alive(RTSecurity* s) { return zevrt::isLive(static_cast<RTSec_Base*>(s), zevrt::LiveKind::Security); }

// A security that throws counts as not ready, so its items wait for a later replay.
bool ready(RTSecurity* s) {
  try {
    return s->IsReadyForRTCallback();
  } catch (...) {
    return false;
  }
}

}  // namespace

// Turns a symbol into a file name: BRK.B becomes BRK%2eB. The buffer of four just holds the
// longest escape, a percent sign, two hex digits and the terminator.
std::string escapeTickSymbol(const char* symbol) {
  std::string out;
  for (const char* p = symbol ? symbol : ""; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '$' ||
        c == '-' || c == '_' || c == '#') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%x", c);
      out += buf;
    }
  }
  return out;
}

// Files are spread over subfolders by first character: AAPL goes to A/AAPL.tik and $INDU to
// _/$INDU.tik. A null or empty symbol also lands in the folder _.
std::string tickFilePath(const char* folder, const char* symbol, bool createFolder) {
  char c = symbol && *symbol ? *symbol : '_';
  bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  std::string dir = std::string(folder ? folder : "") + "/" + (plain ? c : '_');
  if (createFolder) platform::dirs::makeDirectories(platform::path::resolve(dir));
  return dir + "/" + escapeTickSymbol(symbol) + ".tik";
}

IStorage* openTickStorage(const std::string& path) {
  std::u16string name = widen(path);
  IStorage* root = nullptr;
  const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  // Creating comes first, and STGM_FAILIFTHERE makes it fail on an existing file instead of
  // emptying it; that file is then opened below.
  if (SUCCEEDED(StgCreateDocfile(name.c_str(), rw | STGM_FAILIFTHERE, 0, &root))) return root;
  HRESULT hr = StgOpenStorage(name.c_str(), nullptr, rw, nullptr, 0, &root);
  if (SUCCEEDED(hr)) return root;
  // Only a damaged file is replaced; one that another process holds is theirs.
  if (hr == STG_E_INVALIDHEADER && SUCCEEDED(StgCreateDocfile(name.c_str(), rw | STGM_CREATE, 0, &root))) return root;
  return nullptr;
}

// ----- opening and the ranges ----------------------------------------------------------------

TickStore::TickStore(IStorage* root, Kind kind)
    : m_kind(kind), m_itemSize(kind == Kind::Ticks ? sizeof(TICKREC) : sizeof(RTINTRADAY_PRICEREC)) {
  liveStores().insert(this);
  // Without a root the store works on live items alone: readRange and writeRange give false, and
  // no range is filed.
  if (!root) return;
  const char16_t* name = kind == Kind::Ticks ? u"T" : u"M";
  const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  if (FAILED(root->CreateStorage(name, rw, 0, 0, &m_storage)) &&
      FAILED(root->OpenStorage(name, nullptr, rw, nullptr, 0, &m_storage)))
    m_storage = nullptr;
  readContents();
}

TickStore::~TickStore() {
  // Taken out first, so that a reply arriving while the rest is torn down no longer reaches this
  // store.
  liveStores().erase(this);
  try {
    trim(true);
    save();
  } catch (...) {
  }
  uint32_t mainId = m_main.id;
  RTServer::CloseEvent(m_main.id);
  for (auto& [id, p] : m_pending) {
    uint32_t copy = id;
    // The pending filed under the main id shares the request closed above, so it is skipped here.
    if (copy && copy != mainId) RTServer::CloseEvent(copy);
    if (alive(p.requester) && p.requester->m_tickRequestId == id) p.requester->m_tickRequestId = 0;
  }
  if (m_storage) m_storage->Release();
}

// Loads the list of ranges and drops those unused for longer than the retention time, or whose
// stream is absent or disagrees with the list.
void TickStore::readContents() {
  if (!m_storage) return;
  IStream* s = nullptr;
  const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  if (FAILED(m_storage->CreateStream(u"Contents", rw, 0, 0, &s)) &&
      FAILED(m_storage->OpenStream(u"Contents", nullptr, rw, 0, &s)))
    return;
  uint32_t version = 0, n = 0;
  // A stream just created is empty, so the version read fails and the store starts without ranges.
  if (readAll(s, &version, 4) && version == 1 && readAll(s, &n, 4)) {
    for (uint32_t i = 0; i < n && i < 1000000; ++i) {
      Range r{};
      if (!readAll(s, &r, sizeof r)) break;
      m_ranges.push_back(r);
    }
  }
  s->Release();
  std::sort(m_ranges.begin(), m_ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  uint32_t now = SecCache::now();
  int64_t retention = SecCache::retentionSeconds();
  bool changed = false;
  for (size_t i = 0; i < m_ranges.size();) {
    const Range& r = m_ranges[i];
    // The subtraction is done in 64 bits: a lastUsed 100 seconds ahead of now gives -100, and the
    // range stays.
    bool keep = static_cast<int64_t>(now) - r.lastUsed < retention;
    if (keep) {
      IStream* data = nullptr;
      uint32_t h[5] = {};
      keep = SUCCEEDED(m_storage->OpenStream(hexName(r.start).c_str(), nullptr, rw, 0, &data));
      if (keep) {
        // The item count stands in both the list and the stream header. A mismatch means the
        // stream was rewritten without the list being saved, or the other way round, and the range
        // is given up.
        keep = readAll(data, h, sizeof h) && h[0] == 2 && h[3] == r.count;
        data->Release();
      }
    }
    if (keep) {
      ++i;
    } else {
      removeRange(i);
      changed = true;
    }
  }
  if (changed) save();
}

// Deletes the stream and the entry together. Later indices move down by one, so loops must not
// advance after a removal, and the list in the file follows only at the next save().
void TickStore::removeRange(size_t i) {
  if (i >= m_ranges.size()) return;
  if (m_storage) m_storage->DestroyElement(hexName(m_ranges[i].start).c_str());
  m_ranges.erase(m_ranges.begin() + static_cast<std::ptrdiff_t>(i));
}

void TickStore::save() {
  if (!m_storage) return;
  IStream* s = nullptr;
  // STGM_CREATE replaces the previous list, so no old entries remain behind a shorter one.
  if (FAILED(m_storage->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &s)))
    return;
  uint32_t head[2] = {1, static_cast<uint32_t>(m_ranges.size())};
  s->Write(head, sizeof head, nullptr);
  if (!m_ranges.empty()) s->Write(m_ranges.data(), static_cast<ULONG>(m_ranges.size() * sizeof(Range)), nullptr);
  s->Release();
  m_storage->Commit(STGC_DEFAULT);
}

// Both item types begin with their 32-bit time. It is copied out because packed items need not lie
// on a 4-byte boundary.
uint32_t TickStore::timeAt(const std::vector<uint8_t>& items, size_t i) const {
  uint32_t t = 0;
  std::memcpy(&t, items.data() + i * m_itemSize, 4);
  return t;
}

bool TickStore::readRange(const Range& range, std::vector<uint8_t>* items) {
  items->clear();
  if (!m_storage) return false;
  IStream* s = nullptr;
  if (FAILED(m_storage->OpenStream(hexName(range.start).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   &s)))
    return false;
  uint32_t h[5] = {};
  // The limit keeps a damaged count from asking for an enormous buffer.
  bool ok = readAll(s, h, sizeof h) && h[0] == 2 && h[3] <= 50000000u;
  if (ok) {
    items->resize(static_cast<size_t>(h[3]) * m_itemSize);
    ok = items->empty() || readAll(s, items->data(), static_cast<ULONG>(items->size()));
  }
  s->Release();
  if (!ok) items->clear();
  return ok;
}

// Files the items that fall inside the range and drops the others, so callers may pass a longer
// list. The count passed in is ignored and worked out again. A range without items is written too:
// it records that nothing exists in that span.
bool TickStore::writeRange(Range range, const std::vector<uint8_t>& items) {
  auto at = std::lower_bound(m_ranges.begin(), m_ranges.end(), range.start,
                             [](const Range& r, uint32_t s) { return r.start < s; });
  size_t pos = static_cast<size_t>(at - m_ranges.begin());
  // The search gives the first range starting at or after the new one. If it starts inside the new
  // span it goes, which also frees the stream name when both starts are equal.
  if (pos < m_ranges.size() && m_ranges[pos].start <= range.end) removeRange(pos);
  std::vector<uint8_t> kept;
  for (size_t i = 0; i < countOf(items); ++i) {
    uint32_t t = timeAt(items, i);
    if (t >= range.start && t <= range.end)
      kept.insert(kept.end(), items.begin() + static_cast<std::ptrdiff_t>(i * m_itemSize),
                  items.begin() + static_cast<std::ptrdiff_t>((i + 1) * m_itemSize));
  }
  range.count = static_cast<uint32_t>(countOf(kept));
  if (!m_storage) return false;
  IStream* s = nullptr;
  if (FAILED(m_storage->CreateStream(hexName(range.start).c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                                     0, 0, &s)))
    return false;
  uint32_t h[5] = {2, range.start, range.end, range.count, 0};
  ULONG written = 0;
  bool ok = SUCCEEDED(s->Write(h, sizeof h, &written)) && written == sizeof h;
  if (ok && !kept.empty()) ok = SUCCEEDED(s->Write(kept.data(), static_cast<ULONG>(kept.size()), &written));
  s->Release();
  if (!ok) {
    // A half-written stream is deleted, and since the entry is only added further down, the list
    // never names it.
    m_storage->DestroyElement(hexName(range.start).c_str());
    return false;
  }
  m_ranges.insert(m_ranges.begin() + static_cast<std::ptrdiff_t>(std::min(pos, m_ranges.size())), range);
  return true;
}

// Files received items, newest first, as the content of start to end, both included. With 100-200
// stored and 150-180 received, the old items above 180 join the new ones, and the result is
// 100-149 and 150-200.
void TickStore::storeSpan(uint32_t start, uint32_t end, const std::vector<uint8_t>& received) {
  if (end < start) return;
  std::vector<uint8_t> items = received;
  bool remembered = false;
  Range old{};
  std::vector<uint8_t> oldItems;
  // A range that holds the end and reaches beyond: its newer items join.
  for (size_t i = 0; i < m_ranges.size(); ++i) {
    Range r = m_ranges[i];
    if (r.start <= end && r.end > end) {
      if (readRange(r, &oldItems)) {
        std::vector<uint8_t> newer;
        for (size_t k = 0; k < countOf(oldItems); ++k)
          if (timeAt(oldItems, k) > end)
            newer.insert(newer.end(), oldItems.begin() + static_cast<std::ptrdiff_t>(k * m_itemSize),
                         oldItems.begin() + static_cast<std::ptrdiff_t>((k + 1) * m_itemSize));
        // The newer items go in front because a range keeps its items newest first.
        items.insert(items.begin(), newer.begin(), newer.end());
        end = r.end;
        old = r;
        remembered = true;
      }
      removeRange(i);
      break;
    }
  }
  if (!remembered) {
    // Reached when no readable range extends past the end. A range 100-160 met by new data for
    // 150-180 is remembered here and cut back to 100-149 below.
    for (size_t i = 0; i < m_ranges.size(); ++i) {
      Range r = m_ranges[i];
      if (r.start < start && r.end >= start) {
        if (readRange(r, &oldItems)) {
          old = r;
          remembered = true;
        }
        removeRange(i);
        break;
      }
    }
  }
  // writeRange filters oldItems down to the part before start. The old lastUsed is passed on, so
  // being cut does not prolong the life of the older part.
  if (remembered && old.start < start) writeRange(Range{old.start, start - 1, 0, old.lastUsed}, oldItems);
  // Ranges that start inside the new span are replaced by it; the index advances only when nothing
  // was removed.
  for (size_t i = 0; i < m_ranges.size();) {
    if (m_ranges[i].start >= start && m_ranges[i].start <= end) removeRange(i);
    else ++i;
  }
  writeRange(Range{start, end, 0, SecCache::now()}, items);
}

// ----- requests ---------------------------------------------------------------------------------

bool TickStore::request(RTSecurity* security, const TICKDATA* td, int32_t flags, ServiceLimit limit) {
  if (!security || !td) return false;
  int64_t start = unixFromDateValue(td->start);
  int64_t end = unixFromDateValue(td->end);
  const int64_t requestedStart = start, requestedEnd = end;
  m_requesters[security] = Requester{};
  bool useRanges = !(static_cast<uint32_t>(flags) & kRequestIgnoresRanges);
  uint32_t now = SecCache::now();

  if (useRanges && !m_ranges.empty()) {
    auto at = std::upper_bound(m_ranges.begin(), m_ranges.end(), static_cast<uint32_t>(start),
                               [](uint32_t s, const Range& r) { return s < r.start; });
    // One step back from the first range that starts after the wanted start gives the only earlier
    // range looked at for that start.
    size_t i = at == m_ranges.begin() ? 0 : static_cast<size_t>(at - m_ranges.begin()) - 1;
    for (; i < m_ranges.size(); ++i) {
      Range& r = m_ranges[i];
      if (r.start > start || (end != 0 && end < start)) break;
      if (r.end >= start) {
        // Adjoining ranges are walked in turn: with 50-200 and 201-300 stored, a start of 100
        // moves to 201 and then to 301.
        start = int64_t{r.end} + 1;
        r.lastUsed = now;
      }
    }
  }
  // Everything from m_main.start on comes through the main request, so only older data is asked
  // for. With a main start of 5000, an open request from 1000 becomes 1000-4999. This also keeps a
  // second open-ended request from being sent.
  if (m_main.id && (end == 0 || end > m_main.start)) end = m_main.start - 1;
  if (useRanges && end != 0 && !m_ranges.empty()) {
    auto at = std::lower_bound(m_ranges.begin(), m_ranges.end(), static_cast<uint32_t>(std::max<int64_t>(end, 0)),
                               [](const Range& r, uint32_t s) { return r.start < s; });
    int64_t k = at == m_ranges.end() ? static_cast<int64_t>(m_ranges.size()) - 1 : at - m_ranges.begin();
    // Works back from the end in the same way: with 300-400 stored, an end of 350 moves to 299.
    for (; k >= 0 && end >= start; --k) {
      const Range& r = m_ranges[static_cast<size_t>(k)];
      if (r.start > end) continue;
      if (r.end < end) break;
      end = int64_t{r.start} - 1;
    }
  }

  Pending p;
  p.requester = security;
  p.start = start;
  p.requestedStart = requestedStart;
  // The mark is the newest time still to be handed out and moves down with each delivery; 0 means
  // an open-ended request that has had nothing yet.
  p.mark = requestedEnd;
  bool connected = RTServer::IsConnected() && RTServer::m_lpReqTick;
  if (connected && (end >= start || end == 0)) {
    TICKDATA copy = *td;
    copy.start = dateValueFromUnix(static_cast<uint32_t>(std::max<int64_t>(start, 0)));
    copy.end = end > 0 ? dateValueFromUnix(static_cast<uint32_t>(end)) : 0;
    CString symbol = security->GetReqSymbol();
    security->m_tickRequestId = RTServer::m_lpReqTick(symbol, security->GetType(), &copy, &TickStore::callback,
                                                      reinterpret_cast<uintptr_t>(this), limit);
    if (security->m_tickRequestId) {
      // Holds replay() back until a history reply arrives, so live items do not overtake the
      // history.
      m_outstanding = true;
      if (!m_main.id && end == 0) {
        m_main.id = security->m_tickRequestId;
        m_main.requester = security;
        m_main.start = start;
        m_main.receivedDownTo = 0;
        m_main.requestedStart = requestedStart;
        m_main.requestedEnd = 0;
      }
    }
    // receivedDownTo is the newest second still lacking. It falls as replies come in, and the
    // request is complete once it is below start.
    p.receivedDownTo = end > 0 ? end : 0;
  } else {
    // Nothing to ask: what the ranges hold is all there is.
    p.receivedDownTo = requestedStart - 1;
    if (!m_ranges.empty()) {
      // An open-ended request gets the end of the newest range as its mark, because serve() treats
      // a mark of 0 as not yet begun.
      int64_t newest = m_ranges.back().end;
      p.mark = requestedEnd ? std::min(requestedEnd, newest) : newest;
    }
    if (!p.mark) p.mark = 0xFFFFFFFFll;
  }
  auto it = m_pending.emplace(security->m_tickRequestId, p);
  // serve() may erase the entry, so the iterator must not be used after this call.
  serve(it->second);
  return security->m_tickRequestId != 0;
}

void TickStore::deliver(RTSecurity* security, int32_t count, int32_t live, int32_t kind, const uint8_t* items) {
  if (!alive(security)) return;
  RTSecurity::ReqTickCallbackHelper2(security, security->m_tickRequestId, count, live, kind,
                                     const_cast<uint8_t*>(items));
}

// Hands out stored items newest first from the mark downwards. It ends the request with a count of
// 0 once the mark is below the requested start, or when there is no connection to bring more.
void TickStore::serve(Pending& p) {
  if (!alive(p.requester)) return;
  if (p.mark == 0) {
    if (m_main.id && m_main.receivedDownTo == 0) return;  // the main request has brought nothing yet
    if (!m_live.empty()) {
      std::vector<uint8_t> newest(m_live.size());
      // Live items are kept oldest first but history is delivered newest first, so they are turned
      // round. The ranges then take over at m_flushedUpTo.
      size_t n = liveCount();
      for (size_t i = 0; i < n; ++i)
        std::memcpy(newest.data() + i * m_itemSize, m_live.data() + (n - 1 - i) * m_itemSize, m_itemSize);
      deliver(p.requester, static_cast<int32_t>(n), 0, deliveryKind(), newest.data());
      p.mark = m_flushedUpTo;
    } else {
      p.mark = m_main.id ? m_main.receivedDownTo : 0xFFFFFFFFll;
    }
  }
  int64_t mainStart = m_main.id ? m_main.start : 0;
  int64_t mainDown = m_main.id ? m_main.receivedDownTo : 0;
  int64_t lowest;
  // While the main request is loading and the mark lies in its span, only what it has brought may
  // go out: with a receivedDownTo of 4999, items from 5000 up.
  if (mainDown >= mainStart && p.mark >= mainStart) lowest = mainDown;
  else lowest = p.receivedDownTo < p.start ? p.requestedStart - 1 : p.receivedDownTo;
  // Never older than the requester asked for.
  lowest = std::max(lowest, p.requestedStart - 1);

  std::vector<uint8_t> items;
  for (int64_t k = static_cast<int64_t>(m_ranges.size()) - 1; k >= 0; --k) {
    // A delivery may lead back into the store and shorten the list, so the index is checked again.
    if (k >= static_cast<int64_t>(m_ranges.size())) continue;
    Range& r = m_ranges[static_cast<size_t>(k)];
    if (r.start > p.mark + 1) continue;
    if (r.end < lowest) break;
    if (!readRange(r, &items)) {
      removeRange(static_cast<size_t>(k));
      continue;
    }
    r.lastUsed = SecCache::now();
    std::vector<uint8_t> hand;
    for (size_t i = 0; i < countOf(items); ++i) {
      int64_t t = timeAt(items, i);
      if (t > lowest && t <= p.mark)
        hand.insert(hand.end(), items.begin() + static_cast<std::ptrdiff_t>(i * m_itemSize),
                    items.begin() + static_cast<std::ptrdiff_t>((i + 1) * m_itemSize));
    }
    if (!hand.empty()) deliver(p.requester, static_cast<int32_t>(countOf(hand)), 0, deliveryKind(), hand.data());
    // The delivery runs the security's own code, which may destroy it; p is not touched after
    // that.
    if (!alive(p.requester)) return;
    // After range 200-300 the mark is 199, so the next older range continues without repeating
    // items.
    p.mark = std::max<int64_t>(int64_t{r.start} - 1, lowest);
  }
  if (p.mark >= p.requestedStart && RTServer::IsConnected()) return;
  // Copied out because erasing the entry destroys p. The entry is found by address, since several
  // pendings can share the id 0.
  RTSecurity* requester = p.requester;
  for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
    if (&it->second == &p) {
      m_pending.erase(it);
      break;
    }
  }
  deliver(requester, 0, 0, deliveryKind(), nullptr);
}

// Serving can erase entries, so the keys are copied first and each entry is looked up again before
// use.
void TickStore::serveAll() {
  std::vector<std::pair<uint32_t, RTSecurity*>> keys;
  for (auto& [id, p] : m_pending) keys.emplace_back(id, p.requester);
  for (auto& [id, who] : keys) {
    auto range = m_pending.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second.requester == who) {
        serve(it->second);
        break;
      }
    }
  }
}

// Takes a security out of the store; true while other requesters or pendings remain.
bool TickStore::remove(RTSecurity* security) {
  m_requesters.erase(security);
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    if (it->second.requester != security) {
      ++it;
      continue;
    }
    uint32_t id = it->first;
    it = m_pending.erase(it);
    if (alive(security)) {
      if (id && id == m_main.id) security->m_tickRequestId = 0;  // the main request stays open
      else RTServer::CloseEvent(security->m_tickRequestId);
    }
  }
  // The main request serves the others: leaving never closes it for them.
  if (alive(security) && m_main.id && security->m_tickRequestId == m_main.id) security->m_tickRequestId = 0;
  if (m_main.requester == security) m_main.requester = nullptr;
  // With the last requester gone nobody needs the main request, so it is closed and reset, and the
  // next open-ended request can become the main one.
  if (m_requesters.empty()) {
    RTServer::CloseEvent(m_main.id);
    m_main = MainRequest{};
  }
  return !m_requesters.empty() || !m_pending.empty();
}

// ----- replies ---------------------------------------------------------------------------------

int TickStore::callback(uint32_t requestId, int32_t count, int32_t live, int32_t kind, void* items, uintptr_t user) {
  if (!user) return 0;
  auto* store = reinterpret_cast<TickStore*>(user);
  if (!liveStores().count(store)) return 0;
  try {
    store->onReply(requestId, count, live, kind, static_cast<const uint8_t*>(items));
  } catch (...) {
    return 0;
  }
  return 1;
}

void TickStore::addLive(int32_t count, const uint8_t* items) {
  if (m_kind == Kind::Ticks) {
    int32_t i = 0;
    if (!m_live.empty()) {
      uint32_t newest = timeAt(m_live, liveCount() - 1);
      while (i < count) {
        uint32_t t;
        std::memcpy(&t, items + static_cast<size_t>(i) * sizeof(TICKREC), 4);
        // Items of the newest second are kept, as several ticks can share one second. With 500 as
        // the newest time, a batch of 498, 499, 500 and 501 adds the last two.
        if (t >= newest) break;
        ++i;
      }
    }
    m_live.insert(m_live.end(), items + static_cast<size_t>(i) * sizeof(TICKREC),
                  items + static_cast<size_t>(count) * sizeof(TICKREC));
  } else {
    // Live data arrives as ticks for a minute store too, and the bars are built here. A tick at
    // 125 belongs to the bar at 120; one for a minute before the last bar is dropped.
    for (int32_t i = 0; i < count; ++i) {
      TICKREC tick;
      std::memcpy(&tick, items + static_cast<size_t>(i) * sizeof(TICKREC), sizeof tick);
      uint32_t minute = tick.time - tick.time % 60;
      RTINTRADAY_PRICEREC* last = m_live.empty() ? nullptr
                                                 : reinterpret_cast<RTINTRADAY_PRICEREC*>(m_live.data() + m_live.size() -
                                                                                           sizeof(RTINTRADAY_PRICEREC));
      RTINTRADAY_PRICEREC bar{};
      if (last) std::memcpy(&bar, last, sizeof bar);
      if (last && bar.time == minute) {
        bar.volume += tick.volume;
        bar.close = tick.price;
        bar.high = std::max(bar.high, tick.price);
        bar.low = std::min(bar.low, tick.price);
        std::memcpy(last, &bar, sizeof bar);
      } else if (!last || minute > bar.time) {
        RTINTRADAY_PRICEREC fresh{minute, tick.volume, tick.price, tick.price, tick.price, tick.price};
        const auto* b = reinterpret_cast<const uint8_t*>(&fresh);
        m_live.insert(m_live.end(), b, b + sizeof fresh);
      }
    }
  }
  // Before the first main reply m_flushedUpTo is 0 and nothing can be moved, since it is not yet
  // known where the history ends.
  if (liveCount() > kLiveLimit && m_flushedUpTo != 0) trim(false);
}

// Moves the oldest live items into ranges: all of them when the store closes, otherwise only those
// that every requester has been given.
void TickStore::trim(bool all) {
  size_t n = liveCount();
  if (n == 0 || m_flushedUpTo == 0) return;
  size_t move = n;
  if (!all) {
    size_t smallest = n;
    for (auto& [s, r] : m_requesters) smallest = std::min(smallest, r.replayIndex);
    // One item already handed out stays as well, because replay() compares the last bar with its
    // snapshot. With 10 items and a smallest index of 7, 4 stay and at most 6 move.
    size_t keep = std::max<size_t>(n - smallest + 1, 1);
    if (keep >= n) return;
    size_t first = n - keep;
    // A second is never split: the next trim stores from m_flushedUpTo + 1, so leftovers of a
    // stored second would be filtered out.
    uint32_t t = timeAt(m_live, first);
    while (first > 0 && timeAt(m_live, first - 1) == t) --first;
    move = first;
  }
  if (move == 0) return;
  std::vector<uint8_t> moved(move * m_itemSize);
  for (size_t i = 0; i < move; ++i)
    std::memcpy(moved.data() + i * m_itemSize, m_live.data() + (move - 1 - i) * m_itemSize, m_itemSize);
  uint32_t newest = timeAt(m_live, move - 1);
  if (newest > m_flushedUpTo) storeSpan(m_flushedUpTo + 1, newest, moved);
  m_flushedUpTo = std::max(m_flushedUpTo, newest);
  m_live.erase(m_live.begin(), m_live.begin() + static_cast<std::ptrdiff_t>(move * m_itemSize));
  // The indices count from the front of m_live, so they drop by the number moved: 7 becomes 1
  // after 6 items go.
  for (auto& [s, r] : m_requesters) r.replayIndex = r.replayIndex > move ? r.replayIndex - move : 0;
}

// Live items only join m_live. History updates how far its request has come, goes into the ranges
// and is passed to the requesters whose turn it is.
void TickStore::onReply(uint32_t id, int32_t count, int32_t live, int32_t kind, const uint8_t* items) {
  if (live) {
    if (count > 0 && items) addLive(count, items);
    return;
  }
  m_outstanding = false;
  bool isMain = id && id == m_main.id;
  Pending* pending = nullptr;
  if (!isMain) {
    auto it = m_pending.find(id);
    // A reply whose request has already been dropped finds no entry and is ignored.
    if (it == m_pending.end() || id == 0) return;
    pending = &it->second;
  }
  int64_t& down = isMain ? m_main.receivedDownTo : pending->receivedDownTo;
  int64_t start = isMain ? m_main.start : pending->start;

  if (count <= 0 || !items) {
    if (count == 0 && RTServer::IsConnected() && down >= start) {
      // A count of 0 says the server has nothing older. The remaining span is filed as an empty
      // range, so it is not asked for again.
      storeSpan(static_cast<uint32_t>(std::max<int64_t>(start, 0)), static_cast<uint32_t>(down), {});
      save();
    }
    down = start - 1;
    if (isMain) {
      serveAll();
    } else {
      RTSecurity* who = pending->requester;
      if (alive(who)) RTServer::CloseEvent(who->m_tickRequestId);
      serve(*pending);
    }
    return;
  }

  // The items as received, newest first.
  std::vector<uint8_t> reply(items, items + static_cast<size_t>(count) * m_itemSize);
  std::vector<uint8_t> rest = reply;
  // The first main reply joins history and live data. With 500, 500, 499 received and 500, 501
  // live, the live 500 is dropped as a repeat, both received ones take its place in front of 501,
  // and 499 goes to the ranges.
  if (isMain && m_main.receivedDownTo == 0) {
    uint32_t newest = timeAt(reply, 0);
    size_t dropped = 0;
    while (!m_live.empty() && timeAt(m_live, 0) <= newest) {
      m_live.erase(m_live.begin(), m_live.begin() + static_cast<std::ptrdiff_t>(m_itemSize));
      ++dropped;
    }
    for (auto& [s, r] : m_requesters) r.replayIndex = r.replayIndex > dropped ? r.replayIndex - dropped : 0;
    size_t run = 0;
    while (run < countOf(reply) && timeAt(reply, run) == newest) ++run;
    std::vector<uint8_t> head;
    for (size_t i = run; i-- > 0;)
      head.insert(head.end(), reply.begin() + static_cast<std::ptrdiff_t>(i * m_itemSize),
                  reply.begin() + static_cast<std::ptrdiff_t>((i + 1) * m_itemSize));
    m_live.insert(m_live.begin(), head.begin(), head.end());
    m_flushedUpTo = newest;
    m_main.receivedDownTo = int64_t{newest} - 1;
    for (auto& [s, r] : m_requesters) {
      // The items put in front are handed out as history, so each index skips them and replay()
      // does not send them again.
      r.replayIndex += run;
      // The newest bar came as history: only what is added later is new.
      if (m_kind == Kind::Minutes) std::memcpy(&r.snapshot, m_live.data() + m_live.size() - m_itemSize, m_itemSize);
    }
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(run * m_itemSize));
  }
  if (!rest.empty()) {
    uint32_t oldest = timeAt(rest, countOf(rest) - 1);
    // The range reaches up to the previous receivedDownTo, so seconds without items count as
    // known. With down at 499 and items from 450 to 430, the range is 430-499 and down becomes
    // 429.
    int64_t top = std::max<int64_t>(down, timeAt(rest, 0));
    storeSpan(oldest, static_cast<uint32_t>(top), rest);
    down = int64_t{oldest} - 1;
  }

  if (isMain) {
    for (auto& [pid, p] : m_pending) {
      if (!(p.mark == 0 || p.mark >= m_main.start)) continue;
      std::vector<uint8_t> hand;
      for (size_t i = 0; i < countOf(reply); ++i) {
        int64_t t = timeAt(reply, i);
        if ((p.mark == 0 || t <= p.mark) && t >= p.requestedStart)
          hand.insert(hand.end(), reply.begin() + static_cast<std::ptrdiff_t>(i * m_itemSize),
                      reply.begin() + static_cast<std::ptrdiff_t>((i + 1) * m_itemSize));
      }
      p.mark = m_main.receivedDownTo;
      if (!hand.empty()) deliver(p.requester, static_cast<int32_t>(countOf(hand)), 0, kind, hand.data());
    }
  } else if (!m_main.id || pending->mark < m_main.start) {
    // A requester still waiting for newer items of the main request gets nothing here, which keeps
    // its delivery newest first; serve() reads these items from the ranges later.
    std::vector<uint8_t> hand;
    for (size_t i = 0; i < countOf(reply); ++i) {
      int64_t t = timeAt(reply, i);
      if ((pending->mark == 0 || t <= pending->mark) && t >= pending->requestedStart)
        hand.insert(hand.end(), reply.begin() + static_cast<std::ptrdiff_t>(i * m_itemSize),
                    reply.begin() + static_cast<std::ptrdiff_t>((i + 1) * m_itemSize));
    }
    pending->mark = pending->receivedDownTo;
    if (!hand.empty()) deliver(pending->requester, static_cast<int32_t>(countOf(hand)), 0, kind, hand.data());
  }
}

// ----- live replay -----------------------------------------------------------------------------

void TickStore::replay() {
  if (m_outstanding) return;
  size_t n = liveCount();
  std::vector<RTSecurity*> who;
  // A delivery can add or remove requesters, so the pointers are copied and each one is looked up
  // again.
  for (auto& [s, r] : m_requesters) who.push_back(s);
  for (RTSecurity* s : who) {
    auto it = m_requesters.find(s);
    if (it == m_requesters.end() || !alive(s)) continue;
    Requester& r = it->second;
    if (m_kind == Kind::Ticks) {
      if (r.replayIndex == n) continue;
      if (r.replayIndex > n) {
        r.replayIndex = n;
        continue;
      }
      if (!ready(s)) continue;
      size_t from = r.replayIndex;
      // The index moves on and the items are copied before the delivery, so a call back into the
      // store neither repeats them nor invalidates them.
      r.replayIndex = n;
      std::vector<uint8_t> items(m_live.begin() + static_cast<std::ptrdiff_t>(from * m_itemSize), m_live.end());
      deliver(s, static_cast<int32_t>(n - from), 1, 1, items.data());
      continue;
    }
    if (n == 0 || r.replayIndex > n || !ready(s)) continue;
    RTINTRADAY_PRICEREC newest;
    std::memcpy(&newest, m_live.data() + (n - 1) * m_itemSize, sizeof newest);
    // The 20 bytes are the volume and the four prices. With no new bar and no change in the newest
    // one there is nothing to send.
    if (r.replayIndex == n && std::memcmp(&newest.volume, &r.snapshot.volume, 20) == 0) continue;
    size_t from = r.replayIndex;
    std::vector<uint8_t> bars;
    if (from > 0) {
      RTINTRADAY_PRICEREC before;
      std::memcpy(&before, m_live.data() + (from - 1) * m_itemSize, sizeof before);
      // The last bar handed out has grown since, so it is sent again with only the added volume:
      // 300 in the snapshot and 450 now gives 150. The min keeps the unsigned difference from
      // wrapping.
      if (before.volume != r.snapshot.volume) {
        --from;
        bars.assign(m_live.begin() + static_cast<std::ptrdiff_t>(from * m_itemSize), m_live.end());
        auto* first = reinterpret_cast<RTINTRADAY_PRICEREC*>(bars.data());
        first->volume = before.volume - std::min(before.volume, r.snapshot.volume);
      }
    }
    if (bars.empty()) bars.assign(m_live.begin() + static_cast<std::ptrdiff_t>(from * m_itemSize), m_live.end());
    r.replayIndex = n;
    r.snapshot = newest;
    if (!bars.empty()) deliver(s, static_cast<int32_t>(countOf(bars)), 1, 4, bars.data());
  }
}

}  // namespace RTSecCache
