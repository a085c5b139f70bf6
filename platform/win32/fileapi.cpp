/*
 * Carries file, folder and search calls out as POSIX system calls on paths that path::resolve has
 * turned into native ones. CreateFile and FindFirstFile put an open descriptor or a finished list
 * of names into an object and hand it to the handle table; later calls look the object up by
 * handle and kind, and closing removes it from the table. Results come back in the return value,
 * with the reason for a failure left in the last-error code, so an errno must be translated before
 * another system call can overwrite it. Moves between file systems and plain copies share one
 * copying routine.
 */
#include "platform/win32/fileapi.h"

#include <atomic>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/sys_util.h"

namespace platform::win32 {

namespace {

// Owns one open descriptor, and with it the flock that CreateFile took. Lookups hand out shared
// pointers, so a call still using the object keeps the descriptor open even if the handle is
// removed meanwhile.
struct FileObject : KernelObject {
  FileObject() : KernelObject(Kind::File) {}
  ~FileObject() override {
    // The name is unlinked while the descriptor, and so the lock, is still held; POSIX allows
    // this, and the data stays until the last descriptor on it is closed.
    if (deleteOnClose) ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
  }
  // -1 means nothing to close; descriptor 0 is a valid one.
  int fd = -1;
  std::string path;
  bool deleteOnClose = false;
};

// A search is a snapshot: the matching names are gathered and sorted once, so entries created
// later do not appear. Attributes and sizes are not part of it; they are read when a name is
// handed out.
struct FindObject : KernelObject {
  FindObject() : KernelObject(Kind::Find) {}
  std::string folder;
  std::vector<std::string> names;
  // Index of the name FindNextFile returns next; equal to names.size() once the search is used up.
  size_t next = 0;
};

// Null when h does not stand for a file. The callers then return failure without setting an error
// code of their own.
std::shared_ptr<FileObject> fileOf(HANDLE h) { return objectAs<FileObject>(h, KernelObject::Kind::File); }

// Sets the code and yields false, so that a bool or BOOL function can fail in a single return
// statement.
bool fail(DWORD code) {
  SetLastError(code);
  return false;
}
// Call it straight after the failed system call: it reads errno, which a close or stat in between
// may change.
BOOL failErrno() {
  setLastErrorFromErrno();
  return FALSE;
}

// ENOENT means a missing folder on the way when the parent is not there.
DWORD notFoundCode(const std::string& native) {
  std::string parent = path::directory(native);
  struct stat st;
  // For /a/b/c.txt with /a/b missing this gives ERROR_PATH_NOT_FOUND; with /a/b present, only the
  // file is missing. An empty parent counts as present.
  if (!parent.empty() && ::stat(parent.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// Takes the errno value as an argument because notFoundCode makes a stat call that may change
// errno itself. Only ENOENT needs the path; other values are translated directly.
DWORD codeFor(int err, const std::string& native) {
  return err == ENOENT ? notFoundCode(native) : errorFromErrno(err);
}

// Walks pattern and name in step and recurses at a '*' that has more pattern behind it. "a*c"
// against "abbc": after the 'a' the star tries "bbc", "bc" and "c" in turn, and the last one
// matches.
bool matchFrom(const char* p, const char* n) {
  for (; *p; ++p, ++n) {
    if (*p == '*') {
      while (p[1] == '*') ++p;
      // A final star takes whatever is left, an empty rest included.
      if (!p[1]) return true;
      // The empty rest need not be tried: runs of stars are already collapsed, so what follows
      // needs at least one character.
      for (const char* rest = n; *rest; ++rest)
        if (matchFrom(p + 1, rest)) return true;
      return false;
    }
    // The name ran out before the pattern; '?' needs a character too.
    if (!*n) return false;
    if (*p != '?' && lowerAscii(*p) != lowerAscii(*n)) return false;
  }
  // The pattern is used up, so the name must be as well: "ab" does not match "abc".
  return !*n;
}

void fillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATA* d) {
  // Clearing first leaves times, sizes and the alternate name zero where nothing is filled in
  // below.
  std::memset(d, 0, sizeof *d);
  std::snprintf(d->cFileName, sizeof d->cFileName, "%s", name.c_str());
  struct stat st;
  // A listed name may still fail here, as a symbolic link without a target does, or a file deleted
  // since the listing. It is reported as a normal file with zero times and size rather than ending
  // the search.
  if (::stat((folder + "/" + name).c_str(), &st) != 0) {
    d->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    return;
  }
  DWORD attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL stands alone: it is given only when no other attribute applies.
  d->dwFileAttributes = attr ? attr : FILE_ATTRIBUTE_NORMAL;
  // stat has no creation time, so the time of the last write serves for both.
  d->ftCreationTime = fileTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  d->ftLastAccessTime = fileTimeFromUnix(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
  d->ftLastWriteTime = d->ftCreationTime;
  if (!S_ISDIR(st.st_mode)) {
    auto size = static_cast<uint64_t>(st.st_size);
    // A file of 5 GiB (5368709120 bytes) gives 1 in the high half and 1073741824 in the low one.
    // Folders keep a size of 0.
    d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
}

// Copies data and times for CopyFile and for moves between file systems. It replaces an existing
// dst, so callers that must not overwrite check for it first. On failure the last error is already
// set.
bool copyContents(const std::string& src, const std::string& dst) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(codeFor(errno, src));
  // The times are taken before the first read, since reading may itself advance the access time.
  struct stat st;
  ::fstat(in, &st);
  AtomicFile out(dst);
  char buf[65536];
  bool good = out.ok();
  while (good) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a success; a negative count is a read error and keeps the
    // commit below from happening.
    if (n <= 0) {
      good = n == 0;
      break;
    }
    good = out.write(buf, static_cast<size_t>(n));
  }
  ::close(in);
  if (!good || !out.commit()) return fail(ERROR_WRITE_FAULT);
  // Set by name and only after the commit, when dst refers to the new file.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, dst.c_str(), times, 0);  // Windows keeps the time of the last write
  return true;
}

}  // namespace

// The descriptor still belongs to the file object: a caller must not close it, and it is valid
// only while that object lives.
int fileDescriptor(HANDLE h) {
  auto f = fileOf(h);
  return f ? f->fd : -1;
}

bool wildcardMatch(const char* pattern, const char* name) {
  std::string p = pattern;
  if (p == "*.*") return true;
  // "read*." matches "readme" but not "readme.txt": names with a dot are turned down, then the
  // pattern goes on without its final dot. The patterns "." and ".." keep theirs, as they name the
  // two folder entries.
  if (p.size() > 1 && p.back() == '.' && p != "..") {
    if (std::strchr(name, '.')) return false;
    p.pop_back();
  }
  return matchFrom(p.c_str(), name);
}

}  // namespace platform::win32

using namespace platform::win32;
namespace path = platform::path;

HANDLE CreateFile(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                  HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string native = path::resolve(name);
  struct stat st;
  // Remembered from before the open, because O_CREAT does not tell whether the file was already
  // there; the last error at the end depends on it.
  bool existed = ::stat(native.c_str(), &st) == 0;
  // Checked here because POSIX would let a folder be opened for reading.
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool reading = access & (GENERIC_READ | GENERIC_ALL | 0x1);
  bool writing = access & (GENERIC_WRITE | GENERIC_ALL | 0x2 | 0x4);
  // With neither access asked for, the file is still opened O_RDONLY, so the process needs
  // permission to read it.
  int oflags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    // O_TRUNC is left out on purpose: it would empty the file before the lock shows whether
    // somebody else is using it.
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case OPEN_EXISTING: break;
    case TRUNCATE_EXISTING:
      if (writing) break;
      [[fallthrough]];
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  int fd = ::open(native.c_str(), oflags, 0644);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : codeFor(errno, native));
    return INVALID_HANDLE_VALUE;
  }
  // An open without read or write access (for its attributes) shares with everyone.
  bool exclusive = shareMode == 0 || (writing && !(shareMode & FILE_SHARE_WRITE));
  // LOCK_NB makes a conflict fail at once instead of waiting. The lock belongs to this open, so
  // two opens within one process conflict as well: a reader that shares holds LOCK_SH, and a
  // writer without FILE_SHARE_WRITE then fails to get LOCK_EX.
  if ((reading || writing) && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Truncate only once we know that nobody holds the file.
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
    // Saved first, since close may change errno.
    int err = errno;
    ::close(fd);
    SetLastError(errorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  // From here the object owns the descriptor and closes it in its destructor; the failures above
  // had to close it by hand.
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->path = native;
  f->deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
  return addHandle(std::move(f));
}

BOOL CloseHandle(HANDLE h) {
  if (removeAnyHandle(h)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Loops until toRead bytes are in or the file ends, as one read may deliver less. At the end of
// the file it succeeds with a smaller count, possibly 0. After an error *read stays 0, even if
// earlier rounds had put bytes into buf.
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD read, LPVOID overlapped) {
  if (read) *read = 0;
  if (overlapped || (!buf && toRead)) return fail(ERROR_INVALID_PARAMETER);
  auto f = fileOf(h);
  if (!f) return FALSE;
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = ::read(f->fd, static_cast<char*>(buf) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failErrno();
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

// Repeats after short writes until everything is out. Unlike ReadFile, a failure reports the bytes
// written before it, since those are already in the file.
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, LPVOID overlapped) {
  if (written) *written = 0;
  if (overlapped || (!buf && toWrite)) return fail(ERROR_INVALID_PARAMETER);
  auto f = fileOf(h);
  if (!f) return FALSE;
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t n = ::write(f->fd, static_cast<const char*>(buf) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (written) *written = done;
      return failErrno();
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

namespace {
// Common ground of both SetFilePointer forms. *pos is written only on success. Going past the end
// is allowed and does not lengthen the file by itself.
bool seek(HANDLE h, int64_t distance, DWORD method, int64_t* pos) {
  auto f = fileOf(h);
  if (!f) return false;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return fail(ERROR_INVALID_PARAMETER);
  off_t r = ::lseek(f->fd, static_cast<off_t>(distance), whence);
  // The method has been checked by now, so EINVAL is taken to mean a target before the start, such
  // as moving -20 from position 10.
  if (r < 0) return fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : errorFromErrno(errno));
  *pos = r;
  return true;
}
}  // namespace

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD method) {
  // With a high half, the low half must count as unsigned or its sign would spill upwards: high 1
  // and low 0 give 4294967296, high -1 and low -16 give -16. Without one, distance is itself
  // signed.
  int64_t d = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                  static_cast<uint32_t>(distance))
                           : distance;
  int64_t pos = 0;
  if (!seek(h, d, method, &pos)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(pos >> 32);
  // 0xFFFFFFFF can also be the low half of a valid position. The cleared error code lets the
  // caller tell it from INVALID_SET_FILE_POINTER.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  int64_t pos = 0;
  if (!seek(h, distance.QuadPart, method, &pos)) return FALSE;
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE h) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  struct stat st;
  if (pos < 0 || ::fstat(f->fd, &st) != 0) return failErrno();
  // Only a cut needs the check; growing takes nothing from a view. Touching mapped pages beyond
  // the file's end would raise SIGBUS. The mapping is looked up by device and inode, so it is
  // found whichever handle or name it came from.
  if (pos < st.st_size && mappedBeyond(st.st_dev, st.st_ino, static_cast<uint64_t>(pos)))
    return fail(ERROR_USER_MAPPED_FILE);
  return ::ftruncate(f->fd, pos) == 0 ? TRUE : failErrno();
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(h, &s)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(s.QuadPart >> 32);
  // As in SetFilePointer, this tells a low half of 0xFFFFFFFF from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(s.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  struct stat st;
  if (!size || ::fstat(f->fd, &st) != 0) return failErrno();
  size->QuadPart = st.st_size;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  return ::fsync(f->fd) == 0 ? TRUE : failErrno();
}

BOOL GetFileTime(HANDLE h, LPFILETIME created, LPFILETIME accessed, LPFILETIME written) {
  auto f = fileOf(h);
  if (!f) return FALSE;
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return failErrno();
  FILETIME m = fileTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  if (created) *created = m;
  if (accessed) *accessed = fileTimeFromUnix(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
  if (written) *written = m;
  return TRUE;
}

BOOL DeleteFile(LPCSTR name) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  std::string native = path::resolve(name);
  struct stat st;
  // lstat looks at the name itself, so a symbolic link to a folder is not taken for a folder and
  // the link alone is removed.
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (::unlink(native.c_str()) != 0) return fail(codeFor(errno, native));
  return TRUE;
}

BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to) return fail(ERROR_INVALID_PARAMETER);
  std::string src = path::resolve(from), dst = path::resolve(to);
  struct stat st;
  // Checking the source first settles whose fault a later error is: once it is known to exist, the
  // final error is worked out from the target's path.
  if (::lstat(src.c_str(), &st) != 0) return fail(codeFor(errno, src));
  int rc = (flags & MOVEFILE_REPLACE_EXISTING) ? ::rename(src.c_str(), dst.c_str())
                                               : ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && errno == EINVAL && !(flags & MOVEFILE_REPLACE_EXISTING)) {
    // A file system without RENAME_NOREPLACE: link refuses an existing target too.
    rc = ::link(src.c_str(), dst.c_str());
    if (rc == 0) ::unlink(src.c_str());
  }
  if (rc == 0) return TRUE;
  // A rename cannot cross file systems. Only regular files are then copied; folders and symbolic
  // links fail with the translated EXDEV.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(st.st_mode)) {
    struct stat dt;
    // copyContents would replace the target, so without MOVEFILE_REPLACE_EXISTING its existence
    // has to be ruled out here.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::stat(dst.c_str(), &dt) == 0) return fail(ERROR_ALREADY_EXISTS);
    if (!copyContents(src, dst)) return FALSE;
    ::unlink(src.c_str());
    return TRUE;
  }
  return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : codeFor(errno, dst));
}

BOOL MoveFile(LPCSTR from, LPCSTR to) { return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (!from || !to) return fail(ERROR_INVALID_PARAMETER);
  std::string src = path::resolve(from), dst = path::resolve(to);
  struct stat st;
  if (::stat(src.c_str(), &st) != 0) return fail(codeFor(errno, src));
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  struct stat dt;
  bool dstExists = ::stat(dst.c_str(), &dt) == 0;
  if (dstExists && failIfExists) return fail(ERROR_FILE_EXISTS);
  // Equal device and inode mean both names lead to the same file, through a hard or symbolic link
  // perhaps, and copying it onto itself is refused.
  if (dstExists && (S_ISDIR(dt.st_mode) || (dt.st_dev == st.st_dev && dt.st_ino == st.st_ino)))
    return fail(ERROR_ACCESS_DENIED);
  return copyContents(src, dst) ? TRUE : FALSE;
}

BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  std::string native = path::resolve(name);
  if (::mkdir(native.c_str(), 0755) == 0) return TRUE;
  // mkdir gives ENOENT only for a missing folder on the way, so the distinction codeFor makes is
  // not needed.
  return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
}

BOOL RemoveDirectory(LPCSTR name) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  std::string native = path::resolve(name);
  if (::rmdir(native.c_str()) == 0) return TRUE;
  return fail(errno == ENOTDIR ? ERROR_DIRECTORY : codeFor(errno, native));
}

DWORD GetFileAttributes(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string native = path::resolve(name);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(codeFor(errno, native));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  // Looks at the owner's write bit alone, not at whether this process may write the file.
  if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string dir = path::directory(pattern), pat = path::fileName(pattern);
  if (pat.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string folder = dir.empty() ? std::string(".") : path::resolve(dir);
  DIR* d = ::opendir(folder.c_str());
  if (!d) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FindObject>();
  f->folder = folder;
  // Names that would not fit cFileName with their final zero are left out rather than cut, since a
  // cut name could not be opened.
  while (dirent* e = ::readdir(d))
    if (std::strlen(e->d_name) < MAX_PATH && wildcardMatch(pat.c_str(), e->d_name)) f->names.emplace_back(e->d_name);
  ::closedir(d);
  if (f->names.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // readdir promises no order; sorting in lower case makes the listing repeatable and independent
  // of case.
  std::sort(f->names.begin(), f->names.end(),
            [](const std::string& a, const std::string& b) { return lowerAscii(a) < lowerAscii(b); });
  fillFindData(folder, f->names[0], data);
  // Name 0 has just been handed out with the handle, so FindNextFile starts at the second.
  f->next = 1;
  return addHandle(std::move(f));
}

BOOL FindNextFile(HANDLE h, LPWIN32_FIND_DATA data) {
  auto f = objectAs<FindObject>(h, KernelObject::Kind::Find);
  if (!f) return FALSE;
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  // The normal end of a search: callers tell it from a real failure by this code.
  if (f->next >= f->names.size()) return fail(ERROR_NO_MORE_FILES);
  fillFindData(f->folder, f->names[f->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  // Limited to search handles, so a file handle passed by mistake is refused and stays open.
  if (removeHandle(h, KernelObject::Kind::Find)) return TRUE;
  return fail(ERROR_INVALID_HANDLE);
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buf) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) {
    setLastErrorFromErrno();
    return 0;
  }
  return copyOrNeed(cwd, buf, size);
}

BOOL SetCurrentDirectory(LPCSTR name) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  std::string native = path::resolve(name);
  if (::chdir(native.c_str()) == 0) return TRUE;
  return fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
}

DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buf, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string native = path::toNative(name);
  if (native.empty() || native[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
      setLastErrorFromErrno();
      return 0;
    }
    // A relative name is joined to the current folder: sub/x.txt under /data becomes
    // /data/sub/x.txt.
    native = path::toNative(std::string(cwd) + "/" + native);
  }
  std::string full = path::resolve(native);
  DWORD n = copyOrNeed(full, buf, size);
  // n < size holds only when the text was copied, as the size needed is larger than the one given.
  // For "/data/a.txt" the last '/' is at 5, so filePart is buf + 6. It stays null for a path
  // ending in '/'.
  if (n < size && filePart && !full.empty() && full.back() != '/') *filePart = buf + full.rfind('/') + 1;
  return n;
}

DWORD GetTempPath(DWORD size, LPSTR buf) {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps dir.back() valid below.
  std::string dir = t && *t ? t : "/tmp";
  if (dir.back() != '/') dir.push_back('/');
  return copyOrNeed(dir, buf, size);
}

UINT GetTempFileName(LPCSTR dirName, LPCSTR prefix, UINT unique, LPSTR buf) {
  if (!dirName || !buf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder = path::resolve(dirName);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string pre = std::string(prefix ? prefix : "").substr(0, 3);
  auto nameFor = [&](UINT n) {
    char hex[8];
    // Only 16 bits are used, so at most four digits: prefix "abc" and 0x1234 give "abc1234.TMP".
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return folder + "/" + pre + hex + ".TMP";
  };
  auto put = [&](const std::string& s) {
    if (s.size() >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return true;
  };
  if (unique != 0) return put(nameFor(unique)) ? (unique & 0xFFFF) : 0;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Clock and process id spread the starting points, so that programs started together seldom try
  // the same names. 5000000 ns and process 1234 give 5000 + 1234 = 6234, hence "185A.TMP" after
  // the prefix.
  UINT start = static_cast<UINT>((ts.tv_nsec / 1000 + ::getpid()) & 0xFFFF);
  for (UINT i = 0; i < 0xFFFF; ++i) {
    UINT n = (start + i) & 0xFFFF;
    // 0 is the return value for failure, so it cannot be a file's number.
    if (n == 0) continue;
    std::string name = nameFor(n);
    // Tested before the open, so that no file is created whose name would not fit the caller's
    // buffer; put below therefore succeeds.
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    // O_EXCL tests and creates in one step: of two processes trying the same name, one gets the
    // file and the other moves on to the next number.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      put(name);
      return n;
    }
    // Errors other than a taken name, such as a missing folder, would hit the next number too, so
    // the search stops.
    if (errno != EEXIST) {
      SetLastError(codeFor(errno, name));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

UINT GetWindowsDirectory(LPSTR buf, UINT size) {
  std::string dir = platform::dirs::windowsDirectory();
  platform::dirs::makeDirectories(dir);  // it always exists on the desktop
  return copyOrNeed(dir, buf, size);
}

UINT GetSystemDirectory(LPSTR buf, UINT size) { return copyOrNeed(platform::dirs::programDirectory(), buf, size); }

UINT SetErrorMode(UINT mode) {
  static std::atomic<UINT> current{0};
  // Reads the old mode and stores the new one in a single step, so threads changing it together
  // each get the mode they replaced.
  return current.exchange(mode);
}
