#pragma once
// General helpers shared by the network modules and the client core: heap
// blocks, a sorted table of fixed-size records keyed by their first 32-bit
// word, a growable byte buffer, and text, path and file helpers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// A module's state, made on first use. Only a pointer, constant-initialised
// and without a destructor of its own, so the order in which statics go at
// exit does not matter; a library that holds the module frees it as it
// unloads (release), and a use after that makes it afresh.
template <class T>
class ModuleState {
 public:
  T& get() {
    if (!p_) p_ = new T;
    return *p_;
  }
  void release() {
    T* p = p_;
    p_ = nullptr;
    delete p;
  }

 private:
  T* p_ = nullptr;
};

// Heap blocks (all null-safe). MemAlloc of 0 bytes gives none.
void* MemAlloc(size_t size, bool zeroFill);
void* MemFree(void* block);  // always returns none
// Without a block it allocates; with the same usable size it returns the
// block unchanged; otherwise resizes, zero-filling past the old usable size
// when asked. None when memory runs out (the old block stays valid).
void* MemReAlloc(void* block, size_t size, bool zeroFill);

// Records are zero-filled, owned by the table and sorted ascending by their
// first 32-bit word (compared unsigned). A record size of 3 or less makes
// every operation fail.
class HandleTable {
 public:
  explicit HandleTable(size_t recordSize = 0) { init(recordSize); }
  ~HandleTable() { freeAll(); }
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  void init(size_t recordSize);
  size_t recordSize() const { return recordSize_; }
  size_t count() const { return count_; }

  // Callers insert only keys that are not present.
  void* insert(uint32_t key);
  void* find(uint32_t key) const;
  void* findLinear(uint32_t key) const;
  void* at(size_t pos) const;
  bool remove(uint32_t key);
  bool removeAt(size_t pos);
  bool removeRecord(void* record);
  // A zero-filled record at the end, outside the sort order.
  void* append();
  // Moves a record of this table into another at its sorted place.
  bool moveTo(void* record, HandleTable& other);
  void freeAll();

  template <class T> T* insertAs(uint32_t key) { check<T>(); return static_cast<T*>(insert(key)); }
  template <class T> T* findAs(uint32_t key) const { check<T>(); return static_cast<T*>(find(key)); }
  template <class T> T* atAs(size_t pos) const { check<T>(); return static_cast<T*>(at(pos)); }

 private:
  template <class T> void check() const {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>,
                  "records live in zero-filled raw memory");
  }
  static uint32_t keyOf(const void* record);
  size_t lowerBound(uint32_t key) const;
  bool makeRoom();
  bool usable() const { return recordSize_ > 3; }

  size_t recordSize_ = 0;
  size_t count_ = 0;
  void** records_ = nullptr;
};

// A byte buffer that grows in multiples of its granularity (64 for 0).
struct GrowBuffer {
  size_t granularity = 64;
  size_t capacity = 0;
  size_t length = 0;
  uint8_t* data = nullptr;

  void init(size_t gran);
  // Appends count bytes (or only reserves them when bytes is none).
  bool append(const void* bytes, size_t count);
  // Hands the block to the caller (free it with MemFree) and forgets it.
  uint8_t* detach();
  void free();
};

// Copies at most size - 1 characters and a terminating zero; returns dest.
char* BoundedCopy(char* dest, const char* source, size_t size);

// Path helpers on the desktop's "folder\name" paths ('\' or ':' split).
std::string FileNamePart(const std::string& path);
void SplitFolderAndName(const std::string& path, std::string* folder, std::string* name);
// folder + '\' (unless present) + name, made fully qualified.
std::string JoinFolderAndName(const std::string& folder, const std::string& name);
// The module file's folder joined with the file-name part of name.
std::string FileBesideModule(const std::string& modulePath, const std::string& name);
int64_t FileSizeOf(const std::string& path);
int64_t FileSizeOf(const std::string& folder, const std::string& name);
bool FileExists(const std::string& path);
// The text after the last dot unless a backslash follows it, else "".
std::string ExtensionOf(const std::string& path);
std::string SetExtension(const std::string& path, const std::string& ext, bool force);

// "%02d:%02d:%02d" of a duration, rounded to the nearest second.
std::string DurationText(int64_t milliseconds);
// "Monday, 1:05 pm" of minutes since the start of the week (Sunday 0:00).
std::string WeekTimeText(int minutes);
// Local day of the week * 1440 + hour * 60 + minute.
int CurrentWeekTime();
