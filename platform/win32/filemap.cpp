/*
 * Builds Win32 file mappings on mmap. CreateFileMapping and OpenFileMapping put a MappingObject in
 * the handle table; MapViewOfFile maps its data descriptor and records the address in views, from
 * which the unmap and flush calls find it again. For a name, attach looks for a live entry and
 * publish links a new one into place, and CreateFileMapping loops over the two because another
 * process can come or go between them. The flock on the entry's descriptor marks a holder, so that
 * descriptor stays open as long as its MappingObject lives. viewsMutex guards views.
 */
#include "platform/win32/filemap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/sys_util.h"

namespace platform::win32 {

namespace {

constexpr uint64_t kGranularity = 65536;

// Returns nullptr_t so that one helper serves functions returning HANDLE and LPVOID.
std::nullptr_t failNull(DWORD code) {
  SetLastError(code);
  return nullptr;
}

// ---- the runtime folder and its entries -------------------------------------

// A folder of ours (made when missing); private also means nobody else may
// enter or write it.
bool ownFolder(const std::string& dir, bool mustBePrivate) {
  // EEXIST is no failure here: the lstat below decides whether what already stands there is
  // acceptable.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow a symbolic link, so a link under this name fails S_ISDIR. The mask 077
  // covers group and others: mode 0700 passes, 0750 leaves 050 and is refused.
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (!mustBePrivate || (st.st_mode & 077) == 0);
}

// Makes one file name of any object name: "a/b" becomes "a%2fb". '%' is escaped too, so two names
// short enough to stay unhashed never give the same result.
std::string escapeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02x", c);
      out += buf;
    }
  }
  if (out.size() > 180) {
    // Too long for a file name: a prefix and a hash of the whole name.
    uint64_t h = 1469598103934665603ull;
    // The hash runs over the raw name, not the cut one, so long names with the same first 120
    // characters still differ. '~' is otherwise escaped, so a shortened name cannot equal an
    // unshortened one.
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 120) + buf;
  }
  if (out[0] == '.') out = "%2e" + out.substr(1);  // our own files begin with '.'
  return out;
}

// Hex keeps a name with a newline or space on one line of the entry: "A\n" becomes "410a".
std::string hexOf(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// What an entry says about its mapping.
struct Entry {
  std::string name;  // hex of the object's name
  bool file = false;
  DWORD protect = PAGE_READWRITE;
  std::string path;  // file: the mapped file; memory: the data file's name in the folder
  // Both stay 0 for a memory mapping; attach compares them for a file only.
  uint64_t dev = 0, ino = 0;

  std::string text() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "protect %u\ndev %llu\nino %llu\n", protect, static_cast<unsigned long long>(dev),
                  static_cast<unsigned long long>(ino));
    return "ZEVMAP 1\nname " + name + "\nkind " + (file ? "file" : "memory") + "\n" + buf + "path " + path + "\n";
  }

  // Reads the lines of text() in any order. Unknown keys are skipped, missing ones keep their
  // defaults, and only a non-empty path is required.
  bool parse(const std::string& t) {
    if (!t.starts_with("ZEVMAP 1\n")) return false;
    size_t i = 0;
    bool hasPath = false;
    while (i < t.size()) {
      size_t e = t.find('\n', i);
      if (e == std::string::npos) e = t.size();
      std::string line = t.substr(i, e - i);
      i = e + 1;
      // Splits at the first space only, so "path /a b/c" keeps the whole path "/a b/c".
      size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      std::string k = line.substr(0, sp), v = line.substr(sp + 1);
      if (k == "name") name = v;
      if (k == "kind") file = v == "file";
      if (k == "protect") protect = static_cast<DWORD>(std::strtoul(v.c_str(), nullptr, 10));
      if (k == "dev") dev = std::strtoull(v.c_str(), nullptr, 10);
      if (k == "ino") ino = std::strtoull(v.c_str(), nullptr, 10);
      if (k == "path") {
        path = v;
        hasPath = true;
      }
    }
    return hasPath && !path.empty();
  }
};

// pread with its own offset leaves the descriptor's position alone, so an entry can be read again,
// even through the descriptor that publish wrote it with.
bool readEntry(int fd, Entry* e) {
  std::string t;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    t.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return e->parse(t);
}

// A lock belongs to the opened file, not to its name. This tells whether the path still leads to
// the file that was locked; a path that is gone gives false.
bool sameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The caller must hold the exclusive lock and have checked sameFile. The data file goes first: if
// the process dies in between, the entry remains for a later attach to clear away. A mapped user
// file is never deleted, nor a path containing a slash.
void removeEntry(const std::string& dir, const std::string& entryPath, int fd) {
  Entry e;
  if (readEntry(fd, &e) && !e.file && e.path.find('/') == std::string::npos) ::unlink((dir + "/" + e.path).c_str());
  ::unlink(entryPath.c_str());
}

// ---- mapping objects and views -------------------------------------------

struct MappingObject : KernelObject {
  MappingObject() : KernelObject(Kind::Mapping) {}
  ~MappingObject() override {
    if (dataFd >= 0) ::close(dataFd);
    // Unnamed mappings, and those that were never published, have no entry to give up.
    if (entryFd < 0) return;
    // The last holder removes the entry. A forked child leaves it to its parent.
    if (owner == ::getpid() && ::flock(entryFd, LOCK_EX | LOCK_NB) == 0 && sameFile(entryFd, entryPath))
      removeEntry(dir, entryPath, entryFd);
    ::close(entryFd);
  }
  int dataFd = -1;
  int entryFd = -1;
  // Checked because a forked child shares the parent's lock through the inherited descriptor: it
  // could turn it exclusive and remove an entry that the parent still uses.
  pid_t owner = ::getpid();
  std::string dir, entryPath;
  bool file = false;
  DWORD protect = PAGE_READWRITE;
  // For an attached mapping, the data file's size at that moment; MapViewOfFile also limits views
  // by the current file size.
  uint64_t size = 0;
};

struct View {
  size_t length;
  uint64_t offset;
  dev_t dev;
  ino_t ino;
  std::shared_ptr<MappingObject> mapping;
};

std::mutex viewsMutex;
// Keyed by start address and ordered, which lets FlushViewOfFile find the view around an inner
// address.
std::map<uintptr_t, View> views;

// Together with the process id, keeps the temporary and data file names of this process apart.
std::atomic<unsigned> counter{0};

// Drops one prefix, so "Global\\x", "Local\\x" and "x" all reach the same mapping.
std::string stripNamespace(const char* name) {
  std::string n = name;
  for (const char* p : {"Global\\", "Local\\"})
    if (n.starts_with(p)) return n.substr(std::strlen(p));
  return n;
}

// Failed means the last error is set; NotFound leaves that to the caller.
enum class Attach { Found, NotFound, Failed };

// Opens the live entry of that name, holding it shared.
Attach attach(const std::string& dir, const std::string& name, std::shared_ptr<MappingObject>* out, Entry* entry) {
  std::string entryPath = dir + "/" + escapeName(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(entryPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Attach::NotFound : (setLastErrorFromErrno(), Attach::Failed);
    // This succeeds only if no open descriptor holds the shared lock. Each open() locks
    // separately, so a mapping held by this very process counts as held too.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Nobody holds it: its processes ended without closing.
      if (sameFile(fd, entryPath)) removeEntry(dir, entryPath, fd);
      ::close(fd);
      continue;
    }
    // May wait briefly while another process holds the exclusive lock to test or remove the entry;
    // a signal only restarts the wait.
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    if (!sameFile(fd, entryPath)) {  // removed or replaced meanwhile
      ::close(fd);
      continue;
    }
    // The full name is compared because two long names could share a hashed file name.
    if (!readEntry(fd, entry) || entry->name != hexOf(name)) {
      ::close(fd);
      SetLastError(ERROR_INVALID_HANDLE);
      return Attach::Failed;
    }
    auto m = std::make_shared<MappingObject>();
    // From here the object owns fd, so the failure returns below release it through the
    // destructor.
    m->entryFd = fd;
    m->dir = dir;
    m->entryPath = entryPath;
    m->file = entry->file;
    m->protect = entry->protect;
    // PAGE_WRITECOPY needs no write access to the file, since its changes stay in private pages.
    bool writable = entry->protect == PAGE_READWRITE;
    std::string dataPath = entry->file ? entry->path : dir + "/" + entry->path;
    m->dataFd = ::open(dataPath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    struct stat st;
    if (m->dataFd < 0 || ::fstat(m->dataFd, &st) != 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errorFromErrno(errno));
      return Attach::Failed;
    }
    // The holders still map the old file, so attaching to a new one at the same path would share
    // nothing with them.
    if (entry->file && (st.st_dev != entry->dev || st.st_ino != entry->ino)) {
      SetLastError(ERROR_FILE_NOT_FOUND);  // the file was replaced since
      return Attach::Failed;
    }
    m->size = static_cast<uint64_t>(st.st_size);
    *out = std::move(m);
    return Attach::Found;
  }
  SetLastError(ERROR_GEN_FAILURE);
  return Attach::Failed;
}

// Publishes a new entry; false (and no error) when another process was first.
bool publish(const std::string& dir, const std::string& name, MappingObject* m, Entry entry, bool* lost) {
  *lost = false;
  std::string tag = std::to_string(::getpid()) + "." + std::to_string(counter++);
  std::string tmp = dir + "/.new." + tag;
  // The file is locked and filled under this temporary name first. Were it linked earlier, another
  // process could find it unlocked and remove it as dead, or read half of it.
  int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return setLastErrorFromErrno(), false;
  ::flock(fd, LOCK_SH);
  std::string text = entry.text();
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  std::string entryPath = dir + "/" + escapeName(name);
  // link fails with EEXIST when the name is taken, where rename would replace the other's entry;
  // so just one process wins.
  if (written && ::link(tmp.c_str(), entryPath.c_str()) == 0) {
    ::unlink(tmp.c_str());
    m->entryFd = fd;
    m->dir = dir;
    m->entryPath = entryPath;
    return true;
  }
  // Saved now, because unlink and close may change errno.
  int err = errno;
  ::unlink(tmp.c_str());
  ::close(fd);
  if (written && err == EEXIST) *lost = true;
  else SetLastError(written ? errorFromErrno(err) : ERROR_DISK_FULL);
  return false;
}

// The access mode is a value, not a set of flags: O_RDONLY is 0 and cannot be tested with a bit. A
// failed fcntl gives -1, which masks to neither mode.
bool canRead(int fd) {
  int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  return mode == O_RDONLY || mode == O_RDWR;
}
// O_WRONLY does not count, because mmap needs a readable descriptor even for a shared writable
// mapping.
bool canWrite(int fd) { return (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR; }

// readlink adds no terminator, so the length comes from its result. An empty string means failure,
// which CreateFileMapping reports as ERROR_INVALID_NAME.
std::string fdPath(int fd) {
  char link[64], buf[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string mappingDirectory() {
  std::string base;
  bool shared = false;  // a folder that others can create in
  // A variable that is set but empty counts as unset.
  if (const char* v = std::getenv("ZEV_RUNTIME_DIR"); v && *v) {
    base = v;
    platform::dirs::makeDirectories(platform::path::directory(base));
  } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
    base = std::string(x) + "/zev";
  } else {
    base = platform::dirs::sharedRuntimeBase();
    shared = true;
  }
  std::string dir = base + "/mappings";
  // The base must be private only where others could have created it first; the mappings folder
  // must be private in every case. The base is checked first, so nothing is made inside a refused
  // one.
  if (!ownFolder(base, shared) || !ownFolder(dir, true)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return dir;
}

// Compares each view's end with size: offset 65536 and length 4096 end at 69632, which is beyond
// 65536 but not beyond 69632.
bool mappedBeyond(dev_t dev, ino_t ino, uint64_t size) {
  std::lock_guard<std::mutex> guard(viewsMutex);
  for (auto& [addr, v] : views)
    if (v.dev == dev && v.ino == ino && v.offset + v.length > size) return true;
  return false;
}

}  // namespace platform::win32

using namespace platform::win32;

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                         LPCSTR name) {
  protect &= 0xFF;  // SEC_* flags do not matter here
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY)
    return failNull(ERROR_INVALID_PARAMETER);
  uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  bool memory = file == INVALID_HANDLE_VALUE;
  int fd = memory ? -1 : fileDescriptor(file);
  if (!memory && fd < 0) return failNull(ERROR_INVALID_HANDLE);
  if (memory && size == 0) return failNull(ERROR_INVALID_PARAMETER);

  struct stat st {};
  if (!memory) {
    if (!canRead(fd) || (protect == PAGE_READWRITE && !canWrite(fd))) return failNull(ERROR_ACCESS_DENIED);
    if (::fstat(fd, &st) != 0) return setLastErrorFromErrno(), nullptr;
    if (size == 0 && st.st_size == 0) return failNull(ERROR_FILE_INVALID);
    if (size == 0) size = static_cast<uint64_t>(st.st_size);
    // A larger size grows the file, a smaller one leaves it alone: 4096 on a file of 1000 bytes
    // extends it to 4096. This comes before the name lookup, so it also happens when the mapping
    // exists already.
    if (size > static_cast<uint64_t>(st.st_size)) {
      if (protect != PAGE_READWRITE) return failNull(ERROR_ACCESS_DENIED);
      if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return setLastErrorFromErrno(), nullptr;
    }
  }

  std::string n = name ? stripNamespace(name) : std::string();
  auto m = std::make_shared<MappingObject>();
  m->protect = protect;
  m->size = size;
  m->file = !memory;

  if (n.empty()) {
    // The duplicate lets the mapping outlive the caller's file handle.
    m->dataFd = memory ? ::memfd_create("zev-mapping", MFD_CLOEXEC) : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m->dataFd < 0 || (memory && ::ftruncate(m->dataFd, static_cast<off_t>(size)) != 0))
      return setLastErrorFromErrno(), nullptr;
    // Cleared on success because callers tell a new mapping from an existing one by the last
    // error.
    SetLastError(ERROR_SUCCESS);
    return addHandle(std::move(m));
  }

  std::string dir = mappingDirectory();
  if (dir.empty()) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::shared_ptr<MappingObject> existing;
    Entry found;
    Attach a = attach(dir, n, &existing, &found);
    if (a == Attach::Failed) return nullptr;
    if (a == Attach::Found) {
      // The existing mapping keeps its own size and protection; those asked for here are dropped
      // with m.
      SetLastError(ERROR_ALREADY_EXISTS);
      return addHandle(std::move(existing));
    }
    Entry e;
    e.name = hexOf(n);
    e.file = !memory;
    e.protect = protect;
    std::string memPath;
    if (memory) {
      // The leading dot keeps data files apart from entries, which never start with one. "my map"
      // in process 4711 with counter 0 gives ".my%20map.4711.0.mem".
      e.path = "." + escapeName(n).substr(0, 60) + "." + std::to_string(::getpid()) + "." +
               std::to_string(counter++) + ".mem";
      memPath = dir + "/" + e.path;
      m->dataFd = ::open(memPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (m->dataFd < 0 || ::ftruncate(m->dataFd, static_cast<off_t>(size)) != 0) {
        setLastErrorFromErrno();
        ::unlink(memPath.c_str());
        return nullptr;
      }
    } else {
      e.path = fdPath(fd);
      e.dev = st.st_dev;
      e.ino = st.st_ino;
      // A newline would end the path line early when the entry is parsed.
      if (e.path.empty() || e.path.find('\n') != std::string::npos) return failNull(ERROR_INVALID_NAME);
      m->dataFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (m->dataFd < 0) return setLastErrorFromErrno(), nullptr;
    }
    bool lost = false;
    if (publish(dir, n, m.get(), e, &lost)) {
      SetLastError(ERROR_SUCCESS);
      return addHandle(std::move(m));
    }
    if (!memPath.empty()) ::unlink(memPath.c_str());
    ::close(m->dataFd);
    // Reset so that neither the next round nor the destructor closes the descriptor again.
    m->dataFd = -1;
    if (!lost) return nullptr;
    // Another process published the name first: take theirs.
  }
  return failNull(ERROR_GEN_FAILURE);
}

HANDLE OpenFileMapping(DWORD access, BOOL, LPCSTR name) {
  if (!name || !*name) return failNull(ERROR_INVALID_PARAMETER);
  std::string dir = mappingDirectory();
  if (dir.empty()) return nullptr;
  std::shared_ptr<MappingObject> m;
  Entry e;
  switch (attach(dir, stripNamespace(name), &m, &e)) {
    case Attach::NotFound: return failNull(ERROR_FILE_NOT_FOUND);
    case Attach::Failed: return nullptr;
    case Attach::Found: break;
  }
  // On refusal m goes out of scope, which gives up the shared lock that attach took.
  if ((access & FILE_MAP_WRITE) && m->protect != PAGE_READWRITE) return failNull(ERROR_ACCESS_DENIED);
  SetLastError(ERROR_SUCCESS);
  return addHandle(std::move(m));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto m = objectAs<MappingObject>(mapping, KernelObject::Kind::Mapping);
  if (!m) return nullptr;
  uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  // Pages larger than 64 KiB raise the step, as mmap needs page-aligned offsets. An offset of 4096
  // is refused even where mmap would take it.
  uint64_t granularity = std::max<uint64_t>(kGranularity, static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)));
  if (offset % granularity) return failNull(ERROR_MAPPED_ALIGNMENT);
  struct stat st;
  if (::fstat(m->dataFd, &st) != 0) return setLastErrorFromErrno(), nullptr;
  // Never past the file's end: those pages would fault.
  uint64_t limit = std::min<uint64_t>(m->size, static_cast<uint64_t>(st.st_size));
  // Subtracting avoids the overflow that offset + bytes could have, and the first test keeps the
  // difference positive. With limit 100000 and offset 65536, up to 34464 bytes fit.
  if (offset >= limit || bytes > limit - offset) return failNull(ERROR_ACCESS_DENIED);
  size_t length = bytes ? bytes : static_cast<size_t>(limit - offset);

  bool write = access & FILE_MAP_WRITE;
  // FILE_MAP_ALL_ACCESS contains the copy bit as well, so write must win or such a view would get
  // private pages.
  bool copy = !write && (access & FILE_MAP_COPY);
  if (!(access & (FILE_MAP_WRITE | FILE_MAP_READ | FILE_MAP_COPY))) return failNull(ERROR_INVALID_PARAMETER);
  if (write && m->protect != PAGE_READWRITE) return failNull(ERROR_ACCESS_DENIED);
  int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
  void* p = ::mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->dataFd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) return setLastErrorFromErrno(), nullptr;
  std::lock_guard<std::mutex> guard(viewsMutex);
  // The copy of m held here keeps the mapping and its entry lock alive after the handle is closed.
  views[reinterpret_cast<uintptr_t>(p)] = {length, offset, st.st_dev, st.st_ino, m};
  SetLastError(ERROR_SUCCESS);
  return p;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  std::shared_ptr<MappingObject> keep;  // released after the lock
  // Held over both munmap and erase: a thread that gets the same address from mmap at once can
  // record its view only after the old record is gone.
  std::lock_guard<std::mutex> guard(viewsMutex);
  auto it = views.find(reinterpret_cast<uintptr_t>(base));
  if (it == views.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  ::munmap(const_cast<void*>(base), it->second.length);
  keep = std::move(it->second.mapping);
  views.erase(it);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes) {
  auto addr = reinterpret_cast<uintptr_t>(base);
  uintptr_t start = 0, end = 0;
  {
    std::lock_guard<std::mutex> guard(viewsMutex);
    // Finds the first view starting above addr; the one before it is the only one that can contain
    // addr. With views at 0x10000 and 0x30000, 0x10800 finds the second and steps back to the
    // first.
    auto it = views.upper_bound(addr);
    if (it == views.begin()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    --it;
    uintptr_t viewEnd = it->first + it->second.length;
    if (addr >= viewEnd) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // msync needs a page-aligned start. With 4096-byte pages, an address 5000 bytes into the view
    // is moved back by 904, to 4096.
    start = addr - (addr - it->first) % page;
    // Comparing with the bytes left clips a long request without overflowing addr + bytes.
    end = bytes == 0 || bytes > viewEnd - addr ? viewEnd : addr + bytes;
  }
  // Runs without the lock, so a slow disk does not hold up other threads' mapping calls. The
  // caller must keep this view mapped until it returns.
  if (::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0) {
    setLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}
