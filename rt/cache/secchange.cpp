/*
 * Keeps the journal of security changes as a sorted array in a memory-mapped file and applies new
 * changes to the cache as they arrive. A batch is copied, sorted, applied through temporary
 * securities and then merged in memory with the stored records before anything is written back.
 * Lookups bisect the mapped array, so the records must stay in secChangeLess order. Each public
 * function calls openJournal before it touches the file, and since growing or refreshing the
 * mapping can move the view, pointers into it are fetched again afterwards.
 */
#include "rt/cache/secchange.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rt/rtsecurity.h"
#include "rt/zevrtapp.h"

namespace RTSecCache {
namespace {

struct Header {
  uint32_t magic;
  uint32_t count;
  uint32_t capacity;
  int32_t stamp;
};

Header* headerOf(const RTSecChangeDB& db) { return reinterpret_cast<Header*>(db.view()); }

// Compares at most 16 signed bytes and stops at a common terminator. AB sorts before ABC, while a
// byte of 0x80 or above counts as negative and sorts before the letters.
int compareSymbols(const char* a, const char* b) {
  for (size_t i = 0; i < 16; ++i) {
    auto x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

}  // namespace

static bool sameKey(const RTSecChange& a, const RTSecChange& b) {
  return compareSymbols(a.symbol, b.symbol) == 0 && a.time == b.time && a.kind == b.kind;
}

// Rounds up to whole 4096-byte pages, so 4097 gives 8192. The cap is the last page multiple that
// fits 32 bits; a larger need then fails the caller's size check.
static uint32_t roundToPage(uint64_t n) { return static_cast<uint32_t>(std::min<uint64_t>((n + 4095) / 4096 * 4096, 0xFFFFF000u)); }

bool secChangeLess(const RTSecChange& a, const RTSecChange& b) {
  int c = compareSymbols(a.symbol, b.symbol);
  if (c) return c < 0;
  if (a.time != b.time) return a.time < b.time;
  return a.kind < b.kind;
}

RTSecChangeDB& RTSecChangeDB::instance() {
  static auto* db = new RTSecChangeDB;
  return *db;
}

std::string RTSecChangeDB::journalPath() { return std::string(zevrtAppFolder().GetString()) + "secmaint.dat"; }

bool RTSecChangeDB::isValid() const { return view() && mappedSize() >= kHeaderSize && headerOf(*this)->magic == kMagic; }

bool RTSecChangeDB::openJournal() {
  if (isValid()) return true;
  std::string path = journalPath();
  if (!open(path.c_str(), 0, 1)) return false;
  // Only the owner of the file writes a fresh header; another process that finds no magic gets
  // false. With 4096 mapped bytes the capacity is (4096 - 256) / 56 = 68 records.
  if (!isValid() && ownsFile()) {
    Header* h = headerOf(*this);
    std::memset(view(), 0, kHeaderSize);
    h->magic = kMagic;
    h->count = 0;
    h->capacity = (mappedSize() - kHeaderSize) / sizeof(RTSecChange);
    h->stamp = 0;
    flush();
  }
  return isValid();
}

uint32_t RTSecChangeDB::count() const { return isValid() ? headerOf(*this)->count : 0; }

const RTSecChange* RTSecChangeDB::records() const {
  return isValid() ? reinterpret_cast<const RTSecChange*>(view() + kHeaderSize) : nullptr;
}

}  // namespace RTSecCache

using RTSecCache::RTSecChangeDB;

int32_t GetRTSecChangeTimestamp() {
  RTSecChangeDB& db = RTSecChangeDB::instance();
  if (!db.openJournal()) return 0;
  return reinterpret_cast<const int32_t*>(db.view())[3];
}

bool SetRTSecChangeInfo(int32_t timestamp, int count, const RTSecChange* records) {
  RTSecChangeDB& db = RTSecChangeDB::instance();
  std::vector<RTSecChange> batch;
  if (count > 0 && records) batch.assign(records, records + count);
  for (RTSecChange& c : batch) c.symbol[15] = 0;
  std::stable_sort(batch.begin(), batch.end(), RTSecCache::secChangeLess);

  // Each change acts on the cache at once.
  for (const RTSecChange& c : batch) {
    // This runs before the journal is opened, so the cache has the changes even when the function
    // then returns false.
    RTSec_Base temporary;
    temporary.OpenRTSec(c.symbol);
    temporary.ApplySecChange(&c);
  }

  if (!db.openJournal()) {
    zevrt::cacheDiagnostic("Can't open " + RTSecChangeDB::journalPath());
    return false;
  }
  uint32_t stored = db.count();
  db.refresh(static_cast<uint32_t>(RTSecChangeDB::kHeaderSize + uint64_t{stored} * sizeof(RTSecChange)));
  // The count is cut to what the view really holds, which keeps the merge from reading past the
  // mapping.
  stored = std::min<uint32_t>(stored, (db.mappedSize() - RTSecChangeDB::kHeaderSize) / sizeof(RTSecChange));
  std::vector<RTSecChange> merged;
  merged.reserve(stored + batch.size());
  const RTSecChange* old = db.records();
  size_t i = 0, j = 0;
  while (i < stored || j < batch.size()) {
    if (j == batch.size() || (i < stored && RTSecCache::secChangeLess(old[i], batch[j]))) {
      merged.push_back(old[i++]);
    } else {
      // A new change replaces the stored ones of the same key.
      while (i < stored && RTSecCache::sameKey(old[i], batch[j])) ++i;
      merged.push_back(batch[j++]);
    }
  }

  uint64_t needed = RTSecChangeDB::kHeaderSize + uint64_t{merged.size()} * sizeof(RTSecChange);
  if (needed > db.mappedSize()) {
    // Only the owner enlarges the file; another process can just map again what the owner has
    // already made room for.
    bool grown = db.ownsFile() ? db.resize(RTSecCache::roundToPage(needed)) : db.refresh(static_cast<uint32_t>(needed));
    if (!grown || !db.isValid() || db.mappedSize() < needed) {
      zevrt::cacheDiagnostic(RTSecChangeDB::journalPath() + " has no room for " + std::to_string(batch.size()) +
                             " changes");
      if (!db.isValid()) db.openJournal();
      return false;
    }
  }
  auto* h = reinterpret_cast<uint32_t*>(db.view());
  std::memcpy(db.view() + RTSecChangeDB::kHeaderSize, merged.data(), merged.size() * sizeof(RTSecChange));
  h[1] = static_cast<uint32_t>(merged.size());
  h[2] = (db.mappedSize() - RTSecChangeDB::kHeaderSize) / sizeof(RTSecChange);
  db.flush();
  // The stamp only once the records are on disk.
  reinterpret_cast<int32_t*>(h)[3] = timestamp;
  db.flush();
  return true;
}

std::pair<const RTSecChange*, const RTSecChange*> GetRTSecChangeInfo(const char* symbol, uint32_t time) {
  RTSecChangeDB& db = RTSecChangeDB::instance();
  if (!symbol || !db.openJournal()) return {nullptr, nullptr};
  uint32_t n = db.count();
  db.refresh(static_cast<uint32_t>(RTSecChangeDB::kHeaderSize + uint64_t{n} * sizeof(RTSecChange)));
  n = std::min<uint32_t>(n, (db.mappedSize() - RTSecChangeDB::kHeaderSize) / sizeof(RTSecChange));
  const RTSecChange* first = db.records();
  RTSecChange low{}, high{};
  std::strncpy(low.symbol, symbol, 15);
  std::memcpy(high.symbol, low.symbol, sizeof low.symbol);
  low.time = time;
  low.kind = 0;
  high.time = 0xFFFFFFFFu;
  // With the largest time this forms the upper bound for the symbol: a record of kind 'S' (83) at
  // that very time still sorts below it.
  high.kind = 127;
  const RTSecChange* a = std::lower_bound(first, first + n, low, RTSecCache::secChangeLess);
  const RTSecChange* b = std::lower_bound(a, first + n, high, RTSecCache::secChangeLess);
  return {a, b};
}
