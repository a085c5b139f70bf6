#pragma once
// Files mapped whole into memory and shared between processes by a name
// made from their path, record files on top of them, and the block pool of
// the cache's symbol index.
//
// The first process opens a file for writing without sharing; the others
// cannot open it and reach the same bytes through the named mapping. Such a
// process has no file handle: it never grows, shrinks or resets the file
// and follows the owner's growth through refresh().
#include <cstdint>
#include <string>

#include "platform/win32/types.h"
#include "rt/zevrt_api.h"

namespace zevrt {

// The name of the mapping of a file: the full path with every byte that is
// not a letter, a digit, '@', '$', '-', '_', '#', '.' or a space written as
// '%' and two lower-case hex digits; at most 259 characters, whole bytes only.
ZEVRT_API std::string mappingName(const std::string& fullPath);

// Writes "\n !!! Cache : " and the text to the diagnostic stream (std::clog).
ZEVRT_API void cacheDiagnostic(const std::string& text);

class ZEVRT_API filemapping {
 public:
  filemapping() = default;
  filemapping(const filemapping&) = delete;
  filemapping& operator=(const filemapping&) = delete;
  virtual ~filemapping();

  // After resize() mapped the file at another address.
  virtual void moved(uint8_t* newView, uint8_t* oldView);

  // Mode 0 read-only (the file must exist), 1 read-write without sharing
  // (opened or created), other values copy-on-write. Closes what was open.
  bool open(const char* path, uint32_t size, int mode);
  // Maps size bytes (0: the file's size; at least 4096). True with a view.
  bool resize(uint32_t size);
  void close();
  void flush();
  // The file's size from its handle; 0 without a file.
  uint32_t fileSize() const;

  // A process without the file handle: maps again when the file grew
  // beyond the view (another process grew it). True with a view.
  bool refresh(uint32_t needed);

  uint8_t* view() const { return m_view; }
  uint32_t mappedSize() const { return m_size; }
  const std::string& fullPath() const { return m_path; }
  bool ownsFile() const { return m_file != nullptr; }
  int mode() const { return m_mode; }

 private:
  // The file's size on disk, also without a handle.
  uint32_t currentSize() const;

  HANDLE m_file = nullptr;
  HANDLE m_mapping = nullptr;
  uint32_t m_size = 0;
  std::string m_path;
  uint8_t* m_view = nullptr;
  int m_mode = 0;
};

// A file of fixed-size records behind a 4096-byte header, with a free list.
class ZEVRT_API _cache : public filemapping {
 public:
  static constexpr uint32_t kHeaderSize = 4096;
  static constexpr uint32_t kVersion = 1;

#pragma pack(push, 1)
  struct Header {
    uint32_t kind;
    uint32_t version;
    int32_t recordCount;
    int32_t freeCount;
    int32_t freeHead;
    int32_t lockCount;
  };
#pragma pack(pop)

  _cache(uint32_t kind, int32_t minGrowth, int32_t recordSize);
  // Lowers the lock count, then closes.
  ~_cache() override;

  // Read-write at the file's size. An old or foreign header is reset (by
  // the owner only); a lock count left over is reported.
  bool open(const char* path);
  // A record from the free list, growing the file when none is free; null
  // when none can be had (the header is then untouched).
  uint8_t* alloc();
  // Lowers the lock count and closes (what the destructor does).
  void release();

  Header* header() const { return reinterpret_cast<Header*>(view()); }
  int32_t recordCount() const { return header() ? header()->recordCount : 0; }
  int32_t recordSize() const { return m_recordSize; }
  // Record i, or null when it lies outside the view.
  uint8_t* record(int32_t i) const;
  int32_t indexOf(const uint8_t* record) const;
  // Follows the owner's growth (see filemapping::refresh).
  bool refreshRecords();

 private:
  uint32_t m_kind;
  int32_t m_minGrowth;
  int32_t m_recordSize;
};

// A _cache of records of type T.
template <class T>
class cache : public _cache {
 public:
  cache(uint32_t kind, int32_t minGrowth) : _cache(kind, minGrowth, static_cast<int32_t>(sizeof(T))) {}
  T* at(int32_t i) const { return reinterpret_cast<T*>(record(i)); }
  T* allocRecord() { return reinterpret_cast<T*>(alloc()); }
};

// Fixed-size slots in up to 16 chunks of 256, 256, 512, 1024 ... slots.
class ZEVRT_API blockpool {
 public:
  static constexpr int kChunks = 16;

  explicit blockpool(int initialSlots = 256) : m_initial(initialSlots) {}
  ~blockpool();
  blockpool(const blockpool&) = delete;
  blockpool& operator=(const blockpool&) = delete;

  // Rounded up to 8 bytes; changes only while no chunk exists.
  void setElementSize(int size);
  int elementSize() const { return m_elementSize; }
  // Null when all 16 chunks are full.
  void* allocate();
  // A pointer outside every chunk is not ours: false. Null is ignored.
  bool deallocate(void* p);
  int chunkCount() const;
  int slotsOf(int chunk) const;
  int freeIn(int chunk) const;

 private:
  int m_elementSize = 8;
  int m_initial;
  uint8_t* m_chunks[kChunks] = {};
};

}  // namespace zevrt
