/*
 * Supplies heap-block wrappers, the sorted record table, the growing byte buffer and small text,
 * path and time helpers. The table and the buffer get and release their storage through MemAlloc,
 * MemReAlloc and MemFree, and rely on their rules for null blocks, zero sizes and failure. A table
 * holds an array of pointers to separately allocated records, so a record keeps its address while
 * the array grows or shifts. Path splitting knows only the backslash and the colon, which is why
 * FileBesideModule converts forward slashes first.
 */
#include "Net/ClientUtils.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/base/path.h"

void* MemAlloc(size_t size, bool zeroFill) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  // Clears the whole usable block, not just size bytes: MemReAlloc zeroes only from the old usable
  // size on, so stale bytes in the slack would otherwise survive growth.
  if (p && zeroFill) std::memset(p, 0, malloc_usable_size(p));
  return p;
}

void* MemFree(void* block) {
  std::free(block);
  return nullptr;
}

void* MemReAlloc(void* block, size_t size, bool zeroFill) {
  if (!block) return MemAlloc(size, zeroFill);
  size_t old = malloc_usable_size(block);
  if (size == old) return block;
  // Null here means the block is gone, whereas null after a failed realloc leaves it valid; a
  // caller tells the two apart by the size it asked for.
  if (size == 0) return MemFree(block);
  void* p = std::realloc(block, size);
  if (!p) return nullptr;
  size_t now = malloc_usable_size(p);
  if (zeroFill && now > old) std::memset(static_cast<char*>(p) + old, 0, now - old);
  return p;
}

// HandleTable

void HandleTable::init(size_t recordSize) {
  freeAll();
  recordSize_ = recordSize;
}

uint32_t HandleTable::keyOf(const void* record) {
  uint32_t k;
  std::memcpy(&k, record, sizeof k);
  return k;
}

// Finds the first position whose key is not below key, or count_ if there is none. Among keys 10,
// 20, 30, key 25 gives 2 and key 40 gives 3.
size_t HandleTable::lowerBound(uint32_t key) const {
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (keyOf(records_[mid]) < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

bool HandleTable::makeRoom() {
  // Rounds to the next multiple of 32 above count_: 31 records give 32 slots and 32 give 64, so
  // one more pointer fits.
  size_t slots = (count_ / 32 + 1) * 32;
  void* p = MemReAlloc(records_, slots * sizeof(void*), false);
  if (!p) return false;
  records_ = static_cast<void**>(p);
  return true;
}

// Room and record are obtained before the order is touched, so a failure leaves the stored records
// as they were.
void* HandleTable::insert(uint32_t key) {
  if (!usable() || !makeRoom()) return nullptr;
  void* rec = MemAlloc(recordSize_, true);
  if (!rec) return nullptr;
  std::memcpy(rec, &key, sizeof key);
  size_t pos = lowerBound(key);
  std::memmove(records_ + pos + 1, records_ + pos, (count_ - pos) * sizeof(void*));
  records_[pos] = rec;
  ++count_;
  return rec;
}

// The key word is 0 until the caller sets it, and the place ignores the key. find and remove
// search by halves and may miss such a record; findLinear, at and removeRecord do not depend on
// the order.
void* HandleTable::append() {
  if (!usable() || !makeRoom()) return nullptr;
  void* rec = MemAlloc(recordSize_, true);
  if (!rec) return nullptr;
  records_[count_++] = rec;
  return rec;
}

void* HandleTable::find(uint32_t key) const {
  if (!usable() || count_ == 0) return nullptr;
  size_t pos = lowerBound(key);
  return pos < count_ && keyOf(records_[pos]) == key ? records_[pos] : nullptr;
}

void* HandleTable::findLinear(uint32_t key) const {
  if (!usable()) return nullptr;
  for (size_t i = 0; i < count_; ++i)
    if (keyOf(records_[i]) == key) return records_[i];
  return nullptr;
}

void* HandleTable::at(size_t pos) const {
  return usable() && pos < count_ ? records_[pos] : nullptr;
}

bool HandleTable::removeAt(size_t pos) {
  if (!usable() || pos >= count_) return false;
  MemFree(records_[pos]);
  std::memmove(records_ + pos, records_ + pos + 1, (count_ - pos - 1) * sizeof(void*));
  // An empty table holds no array; makeRoom later starts again from null.
  if (--count_ == 0) records_ = static_cast<void**>(MemFree(records_));
  return true;
}

bool HandleTable::remove(uint32_t key) {
  if (!usable() || count_ == 0) return false;
  size_t pos = lowerBound(key);
  return pos < count_ && keyOf(records_[pos]) == key && removeAt(pos);
}

bool HandleTable::removeRecord(void* record) {
  for (size_t i = 0; record && i < count_; ++i)
    if (records_[i] == record) return removeAt(i);
  return false;
}

bool HandleTable::moveTo(void* record, HandleTable& other) {
  // The target's room is secured first, so nothing can fail once the record has left this table.
  // The record is not copied: its address stays valid and ownership passes to other.
  if (!usable() || !other.usable() || other.recordSize_ != recordSize_ || !other.makeRoom()) return false;
  size_t i = 0;
  while (i < count_ && records_[i] != record) ++i;
  if (i == count_) return false;
  std::memmove(records_ + i, records_ + i + 1, (count_ - i - 1) * sizeof(void*));
  if (--count_ == 0) records_ = static_cast<void**>(MemFree(records_));
  size_t pos = other.lowerBound(keyOf(record));
  std::memmove(other.records_ + pos + 1, other.records_ + pos, (other.count_ - pos) * sizeof(void*));
  other.records_[pos] = record;
  ++other.count_;
  return true;
}

void HandleTable::freeAll() {
  for (size_t i = 0; i < count_; ++i) MemFree(records_[i]);
  records_ = static_cast<void**>(MemFree(records_));
  count_ = 0;
}

// GrowBuffer

void GrowBuffer::init(size_t gran) {
  // Any block still held is forgotten without being freed, so free or detach it before calling
  // this.
  granularity = gran ? gran : 64;
  capacity = length = 0;
  data = nullptr;
}

bool GrowBuffer::append(const void* bytes, size_t count) {
  if (length + count > capacity) {
    size_t need = length + count;
    // With granularity 64 and length 60, adding 10 bytes needs 70 and reserves 128.
    size_t cap = (need + granularity - 1) / granularity * granularity;
    void* p = MemReAlloc(data, cap, false);
    if (!p) return false;
    data = static_cast<uint8_t*>(p);
    capacity = cap;
  }
  if (bytes && count) std::memcpy(data + length, bytes, count);
  // The length advances even without bytes; that range then holds unset content.
  length += count;
  return true;
}

uint8_t* GrowBuffer::detach() {
  uint8_t* d = data;
  data = nullptr;
  capacity = length = 0;
  return d;
}

void GrowBuffer::free() {
  data = static_cast<uint8_t*>(MemFree(data));
  capacity = length = 0;
}

// Text, path and file helpers

char* BoundedCopy(char* dest, const char* source, size_t size) {
  if (!dest || size == 0) return dest;
  size_t n = 0;
  if (source)
    while (n + 1 < size && source[n]) ++n;
  // memmove allows source and dest to overlap.
  if (n) std::memmove(dest, source, n);
  dest[n] = 0;
  return dest;
}

static size_t lastSplit(const std::string& path) {
  // A colon counts only when there is no backslash: C:\a\b splits before b, C:b after the colon.
  size_t b = path.rfind('\\');
  if (b != std::string::npos) return b;
  return path.rfind(':');
}

std::string FileNamePart(const std::string& path) {
  size_t s = lastSplit(path);
  return s == std::string::npos ? path : path.substr(s + 1);
}

void SplitFolderAndName(const std::string& path, std::string* folder, std::string* name) {
  size_t s = lastSplit(path);
  if (folder) *folder = s == std::string::npos ? std::string() : path.substr(0, s);
  if (name) *name = s == std::string::npos ? path : path.substr(s + 1);
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name) {
  std::string joined = folder;
  if (joined.empty() || joined.back() != '\\') joined += '\\';
  joined += name;
  std::string native = platform::path::toNative(joined);
  if (!native.empty() && native[0] == '/') return native;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return native;
  return platform::path::toNative(std::string(cwd) + "/" + native);
}

std::string FileBesideModule(const std::string& modulePath, const std::string& name) {
  std::string module = modulePath;
  for (char& c : module)
    if (c == '/') c = '\\';
  std::string folder;
  SplitFolderAndName(module, &folder, nullptr);
  std::string bare = name;
  for (char& c : bare)
    if (c == '/') c = '\\';
  return JoinFolderAndName(folder, FileNamePart(bare));
}

int64_t FileSizeOf(const std::string& path) {
  FILE* f = std::fopen(platform::path::resolve(path).c_str(), "rb");
  if (!f) return -1;
  int64_t size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  return size;
}

int64_t FileSizeOf(const std::string& folder, const std::string& name) {
  std::string joined = JoinFolderAndName(folder, name);
  if (joined.size() >= 260) return -1;
  return FileSizeOf(joined);
}

bool FileExists(const std::string& path) {
  return !path.empty() && platform::path::exists(path);
}

std::string ExtensionOf(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  if (path.find('\\', dot) != std::string::npos) return {};
  return path.substr(dot + 1);
}

std::string SetExtension(const std::string& path, const std::string& ext, bool force) {
  std::string e = !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext;
  size_t dot = path.rfind('.');
  bool hasDot = dot != std::string::npos && path.find('\\', dot) == std::string::npos;
  if (!hasDot) return path + "." + e;
  // Without force an existing extension is kept: given dat, a.txt stays as it is, while a. becomes
  // a.dat.
  if (force || dot + 1 == path.size()) return path.substr(0, dot + 1) + e;
  return path;
}

std::string DurationText(int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  // Adding 500 rounds: 3599500 ms gives 3600 s, shown as 01:00:00. Hours do not wrap at 24.
  int64_t secs = (milliseconds + 500) / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  return buf;
}

std::string WeekTimeText(int minutes) {
  static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  int m = minutes % (7 * 1440);
  // The remainder of a negative value is negative or 0: -1 becomes 10079, shown as Saturday, 11:59
  // pm.
  if (m < 0) m += 7 * 1440;
  int day = m / 1440, hour = m % 1440 / 60, minute = m % 60;
  int h12 = hour % 12 == 0 ? 12 : hour % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %d:%02d%s", days[day], h12, minute, hour < 12 ? " am" : " pm");
  return buf;
}

int CurrentWeekTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_wday * 1440 + tm.tm_hour * 60 + tm.tm_min;
}
