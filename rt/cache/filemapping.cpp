/*
 * Maps a file into memory as one view, lays fixed-size records with a free list over it, and
 * separately hands out heap slots from growing chunks. Opening tries for a file handle and leaves
 * the rest to resize(), which maps the file or, without a handle, attaches to the mapping of the
 * same name. The record layer keeps its counters at the start of that view, so attached processes
 * share them. Remapping can change the address, so header and record pointers must be fetched
 * again after a resize, a refresh or an allocation.
 */
#include "rt/cache/filemapping.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/base/path.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/filemap.h"

namespace zevrt {

// Escaping also removes the backslash, which Windows reserves for namespace prefixes in object
// names: "C:\a.dat" becomes "C%3a%5ca.dat".
std::string mappingName(const std::string& fullPath) {
  std::string out;
  for (unsigned char c : fullPath) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
                 c == '$' || c == '-' || c == '_' || c == '#' || c == '.' || c == ' ';
    char buf[4] = {static_cast<char>(c), 0, 0, 0};
    if (!plain) std::snprintf(buf, sizeof buf, "%%%02x", c);
    size_t n = std::strlen(buf);
    if (out.size() + n > 259) break;
    out += buf;
  }
  return out;
}

void cacheDiagnostic(const std::string& text) { std::clog << "\n !!! Cache : " << text << std::flush; }

// ----- filemapping ---------------------------------------------------------------------------

filemapping::~filemapping() { close(); }

void filemapping::moved(uint8_t*, uint8_t*) {}

bool filemapping::open(const char* path, uint32_t size, int mode) {
  close();
  if (!path) return false;
  m_mode = mode;
  char full[4096] = {};
  // The mapping name is built from this path, so processes with different current directories need
  // the same full path to meet in one mapping.
  DWORD n = GetFullPathName(path, sizeof full, full, nullptr);
  m_path = n > 0 && n < sizeof full ? std::string(full) : std::string(path);
  if (mode == 1) {
    m_file = CreateFile(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  } else {
    m_file = CreateFile(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  }
  // A failed open is not an error yet: with a null handle, resize() tries to attach to a mapping
  // that another process created.
  if (m_file == INVALID_HANDLE_VALUE) m_file = nullptr;
  m_size = 0;
  return resize(size);
}

uint32_t filemapping::fileSize() const {
  if (!m_file) return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(m_file, &high);
  // A size of 4 GB or more does not fit the result and saturates.
  return high ? 0xFFFFFFFFu : low;
}

uint32_t filemapping::currentSize() const {
  if (m_file) return fileSize();
  struct stat st;
  if (m_path.empty() || ::stat(platform::path::resolve(m_path).c_str(), &st) != 0) return 0;
  return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

bool filemapping::resize(uint32_t size) {
  uint32_t oldFileSize = fileSize();
  if (size == 0) size = m_file ? oldFileSize : currentSize();
  if (size <= 4096) size = 4096;
  if (m_view && size == m_size && (!m_file || size == oldFileSize)) return true;

  // View and mapping must go before the length changes, because Windows refuses to cut a file that
  // still has a mapped section. If a later step fails, the object is left with no view and m_size
  // 0.
  uint8_t* oldView = m_view;
  if (m_view) {
    FlushViewOfFile(m_view, 0);
    UnmapViewOfFile(m_view);
    m_view = nullptr;
  }
  if (m_mapping) {
    CloseHandle(m_mapping);
    m_mapping = nullptr;
  }
  m_size = 0;

  if (m_file && m_mode == 1 && oldFileSize != size) {
    // With a high part given, the low part counts as unsigned, so a size of 2 GB or more is not
    // taken as a negative distance.
    LONG high = 0;
    SetFilePointer(m_file, static_cast<LONG>(size), &high, FILE_BEGIN);
    SetEndOfFile(m_file);
    FlushFileBuffers(m_file);
  }
  std::string name = mappingName(m_path);
  DWORD protect = m_mode == 0 ? PAGE_READONLY : m_mode == 1 ? PAGE_READWRITE : PAGE_WRITECOPY;
  DWORD access = m_mode == 0 ? FILE_MAP_READ : m_mode == 1 ? FILE_MAP_WRITE : FILE_MAP_COPY;
  if (m_file) {
    m_mapping = CreateFileMapping(m_file, nullptr, protect, 0, size, name.empty() ? nullptr : name.c_str());
  } else if (!name.empty()) {
    // The owner holds the file without sharing: attach to its mapping. Its
    // size is the file's, which may differ from the one asked for.
    m_mapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (m_mapping) {
      // A view larger than the mapping would be refused, so the request is cut to the size on
      // disk.
      uint32_t present = currentSize();
      if (present < size) size = present;
    }
  }
  // A length of 0 would ask Windows for the whole mapping, so an empty file gets no view instead.
  if (m_mapping && size) m_view = static_cast<uint8_t*>(MapViewOfFile(m_mapping, access, 0, 0, size));
  // Growing from 100 to 4096 bytes clears bytes 100 to 4095, which the file did not hold before.
  if (m_view && m_file && m_mode == 1 && oldFileSize < size) std::memset(m_view + oldFileSize, 0, size - oldFileSize);
  m_size = m_view ? size : 0;
  // The old view is already unmapped here: an override may use oldView to compute offsets but must
  // not read through it.
  if (m_view && oldView && m_view != oldView) moved(m_view, oldView);
  return m_view != nullptr;
}

bool filemapping::refresh(uint32_t needed) {
  if (m_file || (m_view && m_size >= needed)) return m_view != nullptr;
  uint32_t present = currentSize();
  // The file is still too short, so the current view stays mapped as it is and the caller gets
  // false.
  if (present < needed) return m_view && m_size >= needed;
  return resize(present) && m_size >= needed;
}

// Can be called repeatedly, since each handle is cleared once closed. The path and the mode are
// kept.
void filemapping::close() {
  if (m_view) {
    FlushViewOfFile(m_view, 0);
    UnmapViewOfFile(m_view);
    m_view = nullptr;
  }
  if (m_mapping) {
    CloseHandle(m_mapping);
    m_mapping = nullptr;
  }
  if (m_file) {
    CloseHandle(m_file);
    m_file = nullptr;
  }
  m_size = 0;
}

void filemapping::flush() {
  if (m_view) FlushViewOfFile(m_view, 0);
}

// ----- _cache ------------------------------------------------------------------------------------

_cache::_cache(uint32_t kind, int32_t minGrowth, int32_t recordSize)
    : m_kind(kind), m_minGrowth(minGrowth), m_recordSize(std::max<int32_t>(recordSize, 4)) {}

_cache::~_cache() { release(); }

// Without a view there is no header, so a second call does not lower the count again.
void _cache::release() {
  if (Header* h = header()) {
    if (h->lockCount > 0) --h->lockCount;
    flush();
  }
  close();
}

bool _cache::open(const char* path) {
  if (!filemapping::open(path, 0, 1)) {
    cacheDiagnostic(std::string("Can't open ") + (path ? path : ""));
    return false;
  }
  Header* h = header();
  // Computed in 64 bits so that a damaged count cannot wrap: 100 records of 64 bytes need 4096 +
  // 6400 = 10496 bytes.
  uint64_t needed = kHeaderSize + static_cast<uint64_t>(h->recordCount > 0 ? h->recordCount : 0) * m_recordSize;
  bool valid = h->kind == m_kind && h->version == kVersion && h->recordCount >= 0 && h->freeCount >= 0 &&
               h->freeCount <= h->recordCount;
  if (!ownsFile()) {
    // Another process holds the file: its header is never reset from here.
    if (!valid || !refresh(static_cast<uint32_t>(std::min<uint64_t>(needed, 0xFFFFFFFFu)))) {
      cacheDiagnostic("Can't open " + fullPath());
      close();
      return false;
    }
    // refresh() may have mapped the file at another address.
    h = header();
    ++h->lockCount;
    return true;
  }
  // A newly created file reads as zeros, so its version differs from kVersion and it is set up
  // here too. freeHead needs no value while freeCount is 0.
  if (!valid || fileSize() < needed) {
    h->kind = m_kind;
    h->version = kVersion;
    h->recordCount = 0;
    h->freeCount = 0;
  }
  // A leftover count is reported but does not stop the opening; counting starts again at 1.
  if (h->lockCount != 0) cacheDiagnostic(fullPath() + " Lock count " + std::to_string(h->lockCount));
  h->lockCount = 1;
  flush();
  return true;
}

// The whole record must lie inside the view: record 2 of 64 bytes starts at 4224 and needs 4288
// mapped bytes.
uint8_t* _cache::record(int32_t i) const {
  if (!view() || i < 0) return nullptr;
  uint64_t at = kHeaderSize + static_cast<uint64_t>(i) * m_recordSize;
  if (at + m_recordSize > mappedSize()) return nullptr;
  return view() + at;
}

// The division rounds down, so a pointer into the middle of a record gives that record's index.
// The upper end is not checked.
int32_t _cache::indexOf(const uint8_t* rec) const {
  if (!view() || !rec || rec < view() + kHeaderSize) return -1;
  return static_cast<int32_t>((rec - view() - kHeaderSize) / m_recordSize);
}

// The count comes from the shared header, which the present view covers even when the newer
// records lie beyond it.
bool _cache::refreshRecords() {
  if (!header()) return false;
  uint64_t needed = kHeaderSize + static_cast<uint64_t>(std::max(header()->recordCount, 0)) * m_recordSize;
  return needed <= 0xFFFFFFFFu && refresh(static_cast<uint32_t>(needed));
}

uint8_t* _cache::alloc() {
  Header* h = header();
  // Only the owner takes records: two processes taking the same free head
  // would share a record.
  if (!h || !ownsFile()) return nullptr;
  // Dropping the free count gives up the remaining chain and makes the code below grow the file
  // instead.
  if (h->freeCount > 0 && (h->freeHead < 0 || h->freeHead >= h->recordCount)) h->freeCount = 0;  // a broken chain
  if (h->freeCount == 0) {
    int32_t count = h->recordCount;
    // Growth at least doubles the file's records: with a minimum of 16 the count goes 0, 16, 32,
    // 64.
    int32_t b = std::max(m_minGrowth, count);
    uint64_t size = kHeaderSize + (static_cast<uint64_t>(count) + b) * m_recordSize;
    if (b <= 0 || size > 0x7FFFFFFFu) return nullptr;
    uint32_t oldSize = mappedSize();
    if (!resize(static_cast<uint32_t>(size))) {
      resize(oldSize);  // keep what we had; the header stays as it was
      return nullptr;
    }
    h = header();
    h->freeCount = b;
    h->freeHead = count;
    // recordCount includes the free records, not just those handed out.
    h->recordCount = count + b;
    // The last four bytes of a free record hold the index of the next one, hence the minimum
    // record size of 4. The last new record links to recordCount, which is out of range and so
    // ends the chain.
    for (int32_t k = count; k < count + b; ++k) {
      uint8_t* r = record(k);
      std::memset(r, 0, static_cast<size_t>(m_recordSize));
      int32_t next = k + 1;
      std::memcpy(r + m_recordSize - 4, &next, 4);
    }
  }
  if (h->freeCount == 0) return nullptr;
  uint8_t* r = record(h->freeHead);
  if (!r) return nullptr;
  --h->freeCount;
  int32_t next = 0;
  // Copied bytewise because a record size need not be a multiple of 4. The link stays in the
  // returned record, so its last four bytes are not cleared.
  std::memcpy(&next, r + m_recordSize - 4, 4);
  h->freeHead = next;
  if (next < 0 || next >= h->recordCount) h->freeCount = 0;
  return r;
}

// ----- blockpool ---------------------------------------------------------------------------------

namespace {
// Precedes the slots of each chunk; at 8 bytes it keeps them on 8-byte boundaries.
struct ChunkHeader {
  int32_t freeCount;
  int32_t freeHead;
};
}  // namespace

blockpool::~blockpool() {
  for (uint8_t*& c : m_chunks) {
    std::free(c);
    c = nullptr;
  }
}

// A size of 13 becomes 16. The minimum of 8 leaves room for the link in a free slot's last four
// bytes.
void blockpool::setElementSize(int size) {
  if (m_chunks[0]) return;
  m_elementSize = std::max(8, (size + 7) & ~7);
}

// With 256 initial slots, chunks 0 and 1 have 256, chunk 2 has 512 and chunk 15 has 4194304.
int blockpool::slotsOf(int i) const { return m_initial << std::max(i - 1, 0); }

// Chunks are added and freed at the end, so the first null entry marks the count.
int blockpool::chunkCount() const {
  int n = 0;
  while (n < kChunks && m_chunks[n]) ++n;
  return n;
}

int blockpool::freeIn(int i) const {
  return i >= 0 && i < kChunks && m_chunks[i] ? reinterpret_cast<const ChunkHeader*>(m_chunks[i])->freeCount : 0;
}

void* blockpool::allocate() {
  auto link = [this](uint8_t* slot) -> int32_t& {
    return *reinterpret_cast<int32_t*>(slot + m_elementSize - 4);
  };
  int i = 0;
  for (; i < kChunks && m_chunks[i]; ++i) {
    auto* h = reinterpret_cast<ChunkHeader*>(m_chunks[i]);
    if (h->freeCount == 0) continue;
    uint8_t* slot = m_chunks[i] + sizeof(ChunkHeader) + static_cast<size_t>(h->freeHead) * m_elementSize;
    --h->freeCount;
    h->freeHead = link(slot);
    return slot;
  }
  if (i == kChunks) return nullptr;
  int n = slotsOf(i);
  auto* chunk = static_cast<uint8_t*>(std::malloc(sizeof(ChunkHeader) + static_cast<size_t>(n) * m_elementSize));
  if (!chunk) return nullptr;
  auto* h = reinterpret_cast<ChunkHeader*>(chunk);
  // Slot 0 goes straight to the caller, so the free list starts at slot 1.
  h->freeCount = n - 1;
  h->freeHead = 1;
  // The last slot gets no link: once it is taken freeCount is 0, and the count, not the link, ends
  // the list.
  for (int k = 1; k < n - 1; ++k) link(chunk + sizeof(ChunkHeader) + static_cast<size_t>(k) * m_elementSize) = k + 1;
  m_chunks[i] = chunk;
  return chunk + sizeof(ChunkHeader);
}

// The owning chunk is found by address range. A pointer inside a chunk must be one that allocate()
// returned and that has not been given back yet.
bool blockpool::deallocate(void* p) {
  if (!p) return true;
  auto* q = static_cast<uint8_t*>(p);
  for (int i = 0; i < kChunks && m_chunks[i]; ++i) {
    uint8_t* first = m_chunks[i] + sizeof(ChunkHeader);
    uint8_t* end = first + static_cast<size_t>(slotsOf(i)) * m_elementSize;
    if (q < first || q >= end) continue;
    auto* h = reinterpret_cast<ChunkHeader*>(m_chunks[i]);
    *reinterpret_cast<int32_t*>(q + m_elementSize - 4) = h->freeHead;
    h->freeHead = static_cast<int32_t>((q - first) / m_elementSize);
    ++h->freeCount;
    // Wholly free chunks are released from the end until one is still in use, which keeps the
    // array without gaps. An empty chunk in the middle therefore waits for those behind it.
    for (int last = chunkCount() - 1; last >= 0; --last) {
      if (freeIn(last) != slotsOf(last)) break;
      std::free(m_chunks[last]);
      m_chunks[last] = nullptr;
    }
    return true;
  }
  return false;
}

}  // namespace zevrt
