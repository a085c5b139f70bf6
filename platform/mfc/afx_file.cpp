/*
 * Implements three file classes over POSIX calls, C streams and a byte vector. OpenDescriptor does
 * the opening for CFile and CStdioFile and leaves either a descriptor in m_hFile or a pending
 * replacement in atomic_; IsOpen accepts both, so each operation has to ask which one it is
 * dealing with. CStdioFile wraps the same descriptor in a FILE* and falls back to the CFile
 * methods when it has no stream, which is the case while a replacement is being written. CMemFile
 * uses neither and works on data_ and pos_ alone. Opening reports failure through its return value
 * and an optional CFileException, while the other operations throw, and a replacement reaches its
 * target through Close.
 */
#include "platform/mfc/afx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/atomic_file.h"
#include "platform/base/path.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

// Share modes are record locks (per open file description, so they also
// hold between two opens in one process) on bytes far beyond any content:
// one byte each for "has read access", "has write access", "denies read",
// "denies write". Every open takes shared locks on its bytes first and then
// probes the opposite bytes for other holders; two racing opens may both
// fail, but never both win.
constexpr off_t kLockBase = 0x7FFFFFFFFFFF0000;
// The values are offsets from kLockBase. Processes that share files have to agree on both, or they
// would lock and probe different bytes and miss each other.
enum LockByte { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

// Read locks do not conflict with one another, so any number of opens can hold the same byte, such
// as two readers both marked kHasRead.
bool lockShared(int fd, LockByte b) {
  // Zeroing matters beyond tidiness: the F_OFD_ commands require l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + b;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Asks whether a write lock could be placed, without placing it. A shared lock of another open
// file description conflicts and is reported in l_type; locks taken through this descriptor's own
// description do not, so an open does not collide with itself. When the byte is free, l_type comes
// back as F_UNLCK. A failed query counts as free.
bool heldByOthers(int fd, LockByte b) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + b;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// False on a sharing violation. File systems without record locks (and
// write-only descriptors, which cannot take read locks) open unchecked.
bool claimShare(int fd, UINT access, UINT share) {
  bool reads = access != CFile::modeWrite;
  bool writes = access != CFile::modeRead;
  bool deniesRead = share == CFile::shareCompat || share == CFile::shareExclusive || share == CFile::shareDenyRead;
  bool deniesWrite = share == CFile::shareCompat || share == CFile::shareExclusive || share == CFile::shareDenyWrite;
  // A lock that cannot be taken means that locking does not work here, not that somebody else is
  // in the way, since nothing in this code places a write lock. Hence true, and the open goes
  // ahead.
  if (reads && !lockShared(fd, kHasRead)) return true;
  if (writes && !lockShared(fd, kHasWrite)) return true;
  if (deniesRead && !lockShared(fd, kDeniesRead)) return true;
  if (deniesWrite && !lockShared(fd, kDeniesWrite)) return true;
  // Example: a first open with modeRead and shareDenyWrite holds bytes 0 and 3. A second with
  // modeReadWrite and shareDenyNone locks 0 and 1, finds 2 free but 3 held by the first, and is
  // refused. Closing the refused descriptor drops its locks again.
  if (reads && heldByOthers(fd, kDeniesRead)) return false;
  if (writes && heldByOthers(fd, kDeniesWrite)) return false;
  if (deniesRead && heldByOthers(fd, kHasRead)) return false;
  if (deniesWrite && heldByOthers(fd, kHasWrite)) return false;
  return true;
}

// Fills the caller's object instead of throwing; a null error means the caller wants no more than
// FALSE. Name and detail are overwritten even when absent, so an exception object reused for a
// second open keeps no text from the first.
void setError(CFileException* error, int cause, int err, const char* name, const char* detail = nullptr) {
  if (!error) return;
  error->m_cause = cause;
  error->m_lOsError = err;
  error->m_strFileName = name ? name : "";
  error->m_strDetail = detail ? detail : "";
}

// ENOENT means a missing folder when the folder itself is not there.
int openCause(int err, const std::string& native) {
  if (err == ENOENT) {
    // Opening "data/x.idx" gives badPath when "data" is missing, and fileNotFound when just the
    // file is. A name without a folder part skips the test.
    std::string dir = platform::path::directory(native);
    if (!dir.empty() && !platform::path::isDirectory(dir)) return CFileException::badPath;
  }
  return CFileException::ErrnoToException(err);
}

// The native form of a name that may not exist yet: its folder is looked up
// without regard to case, the name itself kept as given.
std::string newNative(const char* name) {
  // Resolving the whole name would find an existing file that differs in case and return its
  // spelling, which would defeat a rename that changes case alone.
  std::string native = platform::path::toNative(name);
  std::string dir = platform::path::directory(native);
  if (dir.empty()) return native;
  return platform::path::join(platform::path::resolve(dir), platform::path::fileName(native));
}

}  // namespace

// Defined here rather than in the header because atomic_ is a unique_ptr to a type the header
// merely forward-declares; creating and destroying it needs the full class.
CFile::CFile() = default;

// Within a constructor the virtual call reaches CFile::Open, not an override. A derived class
// therefore has to call its own Open from its own constructor, as CStdioFile does.
CFile::CFile(const char* fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

// The result of close is dropped because a destructor must not throw; call Close first to learn of
// errors. A replacement still held in atomic_ is destroyed without a commit.
CFile::~CFile() {
  if (m_hFile != hFileNull) ::close(m_hFile);
  m_hFile = hFileNull;
}

void CFile::ThrowErrno(int err) const { throw CFileException(CFileException::ErrnoToException(err), err, m_strFileName); }

// For failures found by this code rather than by a system call, hence -1 in place of an errno
// value.
void CFile::ThrowCause(int cause, const char* detail) const {
  CFileException e(cause, -1, m_strFileName);
  if (detail) e.m_strDetail = detail;
  throw e;
}

void CFile::CheckOpen() const {
  if (!IsOpen()) ThrowCause(CFileException::invalidFile, "the file is not open");
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
  return OpenDescriptor(fileName, openFlags, error);
}

BOOL CFile::OpenDescriptor(const char* fileName, UINT openFlags, CFileException* error) {
  // Tested before the name and flags are stored, so a refused second open leaves the state of the
  // first intact.
  if (IsOpen()) {
    setError(error, CFileException::genericException, -1, fileName, "the file object is already open");
    return FALSE;
  }
  m_strFileName = fileName;
  m_nOpenFlags = openFlags;
  // The two lowest bits hold the access mode; 0, 1 and 2 are defined, which leaves 3 to be
  // rejected.
  UINT access = openFlags & 3;
  if (access == 3) {
    setError(error, CFileException::genericException, -1, fileName, "unknown access mode");
    return FALSE;
  }
  if (!fileName || !*fileName) {
    setError(error, CFileException::badPath, -1, fileName, "no file name");
    return FALSE;
  }
  std::string native = platform::path::resolve(fileName);

  if (openFlags & modeAtomicReplace) {
    // The replacement starts empty and is written front to back, so read access or keeping the old
    // content would contradict it.
    if (!(openFlags & modeCreate) || access == modeRead || (openFlags & modeNoTruncate)) {
      setError(error, CFileException::genericException, -1, fileName,
               "an atomic replacement needs modeCreate and write access, without modeNoTruncate");
      return FALSE;
    }
    auto file = std::make_unique<platform::AtomicFile>(native);
    if (!file->ok()) {
      // errno is saved before any further call, because openCause may look at the file system and
      // overwrite it.
      int err = errno;
      setError(error, openCause(err, native), err, fileName, file->error().c_str());
      return FALSE;
    }
    // m_hFile stays hFileNull from here on. Code that uses the descriptor must deal with atomic_
    // first.
    atomic_ = std::move(file);
    atomicWritten_ = 0;
    return TRUE;
  }

  // O_TRUNC is left out on purpose, since the content may be cut only once the share check has
  // passed. The descriptor is closed on exec whether or not modeNoInherit is given.
  int flags = O_CLOEXEC | (openFlags & modeCreate ? O_CREAT : 0);
  // Write access is opened as O_RDWR because the share locks are read locks, which need a readable
  // descriptor.
  int fd = ::open(native.c_str(), flags | (access == modeRead ? O_RDONLY : O_RDWR), 0666);
  // A file that may be written but not read still opens this way; claimShare then fails to take
  // its first lock and lets the open pass unchecked.
  if (fd < 0 && errno == EACCES && access == modeWrite) fd = ::open(native.c_str(), flags | O_WRONLY, 0666);
  if (fd < 0) {
    int err = errno;
    setError(error, openCause(err, native), err, fileName);
    return FALSE;
  }
  struct stat st;
  // Opening a folder with O_RDONLY succeeds, so it has to be caught here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    setError(error, CFileException::accessDenied, EISDIR, fileName, "it is a folder");
    return FALSE;
  }
  // The mask 0x70 cuts out the share mode. The locks belong to the open file description and last
  // until it is closed, so nothing has to release them separately.
  if (!claimShare(fd, access, openFlags & 0x70)) {
    ::close(fd);
    setError(error, CFileException::sharingViolation, -1, fileName);
    return FALSE;
  }
  // Truncate only after the share check, so a file that another open
  // protects keeps its content.
  if ((openFlags & modeCreate) && !(openFlags & modeNoTruncate) && ::ftruncate(fd, 0) != 0) {
    // Saved before close, which may set errno itself.
    int err = errno;
    ::close(fd);
    setError(error, CFileException::ErrnoToException(err), err, fileName);
    return FALSE;
  }
  // Ownership passes to the object at this point; the failure paths above have closed fd
  // themselves.
  m_hFile = fd;
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  CheckOpen();
  // atomic_ is tested as well because a replacement opened with modeReadWrite would pass the mode
  // test, yet has no descriptor to read from.
  if (atomic_ || AccessMode() == modeWrite) ThrowCause(CFileException::accessDenied, "the file is open for writing only");
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  auto* p = static_cast<char*>(buffer);
  UINT done = 0;
  // read may return less than asked before the end. If 100 bytes are wanted and 60 arrive, the
  // next turn asks for 40 at p + 60. A result of 0 is the end of the file and gives a short count,
  // not an error.
  while (done < count) {
    ssize_t n = ::read(m_hFile, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  CheckOpen();
  if (AccessMode() == modeRead) ThrowCause(CFileException::accessDenied, "the file is open for reading only");
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  if (atomic_) {
    if (!atomic_->write(buffer, count)) {
      int err = errno;
      CFileException e(CFileException::ErrnoToException(err), err, m_strFileName);
      e.m_strDetail = atomic_->error();
      throw e;
    }
    // Counted after success; Seek, GetPosition and GetLength answer from this sum, as there is no
    // descriptor to ask.
    atomicWritten_ += count;
    return;
  }
  auto* p = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::write(m_hFile, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // Without this a write that makes no progress would keep the loop running forever.
    if (n == 0) ThrowCause(CFileException::diskFull);
    done += static_cast<UINT>(n);
  }
}

uint64_t CFile::Seek(int64_t offset, UINT from) {
  CheckOpen();
  if (from > end) ThrowCause(CFileException::badSeek, "unknown origin");
  if (atomic_) {
    // Only "where am I" makes sense while writing a replacement.
    if (offset == 0 && from != begin) return atomicWritten_;
    ThrowCause(CFileException::badSeek, "a file being replaced is written in order");
  }
  int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
  off_t at = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
  // Reported as badSeek whatever the errno, for example when the target lies before the start of
  // the file.
  if (at < 0) {
    int err = errno;
    throw CFileException(CFileException::badSeek, err, m_strFileName);
  }
  return static_cast<uint64_t>(at);
}

uint64_t CFile::GetPosition() const {
  CheckOpen();
  if (atomic_) return atomicWritten_;
  off_t at = ::lseek(m_hFile, 0, SEEK_CUR);
  if (at < 0) ThrowErrno(errno);
  return static_cast<uint64_t>(at);
}

uint64_t CFile::GetLength() const {
  CheckOpen();
  if (atomic_) return atomicWritten_;
  struct stat st;
  if (::fstat(m_hFile, &st) != 0) ThrowErrno(errno);
  return static_cast<uint64_t>(st.st_size);
}

void CFile::SetLength(uint64_t newLength) {
  CheckOpen();
  if (atomic_) ThrowCause(CFileException::accessDenied, "a file being replaced is written in order");
  if (AccessMode() == modeRead) ThrowCause(CFileException::accessDenied, "the file is open for reading only");
  // Growing fills the gap with zero bytes. The file position does not move, so after shrinking it
  // may lie beyond the new end.
  if (::ftruncate(m_hFile, static_cast<off_t>(newLength)) != 0) ThrowErrno(errno);
}

void CFile::Flush() {
  CheckOpen();
  if (atomic_) return;  // Close flushes the replacement before renaming it
  // EINVAL and EROFS mean that this kind of file or file system has nothing to sync, which is no
  // loss of data.
  if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

void CFile::Close() {
  if (atomic_) {
    // Moved out first, so the object counts as closed even if the commit throws, and the
    // AtomicFile is destroyed on either path.
    std::unique_ptr<platform::AtomicFile> file = std::move(atomic_);
    if (!file->commit()) {
      int err = errno;
      CFileException e(CFileException::ErrnoToException(err), err, m_strFileName);
      e.m_strDetail = file->error();
      throw e;
    }
    return;
  }
  if (m_hFile == hFileNull) return;
  int fd = m_hFile;
  // Cleared before close, so that an exception does not leave a stale number for the destructor to
  // close again; by then it could belong to another file.
  m_hFile = hFileNull;
  // Linux has released the descriptor even when close reports EINTR, so the call is neither
  // repeated nor treated as a failure.
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
  atomic_.reset();  // removes the temporary file
  if (m_hFile != hFileNull) ::close(m_hFile);
  m_hFile = hFileNull;
}

CString CFile::GetFileName() const { return CString(platform::path::fileName(m_strFileName.view())); }
CString CFile::GetFileTitle() const { return CString(platform::path::stem(m_strFileName.view())); }
CString CFile::GetFilePath() const { return m_strFileName; }

// Looks the name up again instead of asking the descriptor. While a replacement is pending this
// describes the old file, or returns FALSE if there was none.
BOOL CFile::GetStatus(CFileStatus& status) const { return GetStatus(m_strFileName, status); }

BOOL CFile::GetStatus(const char* fileName, CFileStatus& status) {
  // Reset first, so a FALSE return leaves no values of an earlier query behind.
  status = CFileStatus();
  if (!fileName || !*fileName) return FALSE;
  std::string native = platform::path::resolve(fileName);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return FALSE;
  status.m_ctime = st.st_ctime;
  status.m_mtime = st.st_mtime;
  status.m_atime = st.st_atime;
  status.m_size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  BYTE attr = S_ISDIR(st.st_mode) ? directory : normal;
  // Asks whether this process may write the file, so the answer depends on the user it runs as as
  // well as on the mode bits.
  if (::access(native.c_str(), W_OK) != 0) attr |= readOnly;
  std::string name = platform::path::fileName(native);
  if (!name.empty() && name[0] == '.') attr |= hidden;
  status.m_attribute = attr;
  std::error_code ec;
  std::string full = std::filesystem::absolute(native, ec).lexically_normal().string();
  if (ec) full = native;
  // The array was zeroed above and its last byte is not written, so a longer path is cut but still
  // terminated.
  std::strncpy(status.m_szFullName, full.c_str(), MAX_PATH - 1);
  return TRUE;
}

void CFile::Rename(const char* oldName, const char* newName) {
  if (!oldName || !*oldName || !newName || !*newName) throw CFileException(CFileException::badPath, -1, oldName);
  std::string from = platform::path::resolve(oldName);
  struct stat a, b;
  if (::stat(from.c_str(), &a) != 0) {
    int err = errno;
    throw CFileException(openCause(err, from), err, oldName);
  }
  std::string existing = platform::path::resolve(newName);
  std::string to = newNative(newName);
  // Compares device and inode, not spelling. Renaming "a.txt" to "A.TXT" finds "a.txt" under the
  // new name as well; it is the same file, so it does not count as an obstacle.
  bool sameFile = ::stat(existing.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (!sameFile && ::stat(existing.c_str(), &b) == 0) {
    CFileException e(CFileException::accessDenied, EEXIST, newName);
    e.m_strDetail = "a file of that name exists";
    throw e;
  }
  // RENAME_NOREPLACE makes the kernel refuse if the new name appears after the check above. In the
  // same-file case a plain rename is enough.
  int rc = sameFile ? ::rename(from.c_str(), to.c_str())
                    : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // EINVAL comes from file systems without that flag, ENOSYS from kernels without the call. The
  // plain rename then relies on the check above.
  if (rc != 0 && !sameFile && (errno == EINVAL || errno == ENOSYS)) rc = ::rename(from.c_str(), to.c_str());
  if (rc != 0) {
    int err = errno;
    // The exception names the file at fault: the new name when it already exists, otherwise the
    // old one.
    throw CFileException(openCause(err, to), err, err == EEXIST ? newName : oldName);
  }
}

void CFile::Remove(const char* fileName) {
  if (!fileName || !*fileName) throw CFileException(CFileException::badPath, -1, fileName);
  std::string native = platform::path::resolve(fileName);
  if (::unlink(native.c_str()) != 0) {
    int err = errno;
    throw CFileException(openCause(err, native), err, fileName);
  }
}

// ---- CStdioFile ----

CStdioFile::CStdioFile(const char* fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

CStdioFile::~CStdioFile() {
  // fclose also closes the descriptor. m_hFile must be cleared here, because ~CFile runs next and
  // would close the same number again.
  if (m_pStream) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
  }
}

BOOL CStdioFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
  if (!OpenDescriptor(fileName, openFlags, error)) return FALSE;
  // A replacement has no descriptor to wrap. m_pStream stays null, which sends the other methods
  // to their CFile versions.
  if (atomic_) return TRUE;
  UINT access = openFlags & 3;
  // Unlike fopen, fdopen does not truncate for "wb", so modeNoTruncate keeps its effect.
  m_pStream = ::fdopen(m_hFile, access == modeRead ? "rb" : (access == modeWrite ? "wb" : "r+b"));
  if (!m_pStream) {
    int err = errno;
    ::close(m_hFile);
    m_hFile = hFileNull;
    setError(error, CFileException::ErrnoToException(err), err, fileName);
    return FALSE;
  }
  lastOp_ = 0;
  return TRUE;
}

// Has to run before each transfer on the stream. The seek by 0 leaves the position alone but
// satisfies the C rule for switching between reading and writing; after an open or a Seek, lastOp_
// is 0 and none is needed.
void CStdioFile::PrepareFor(bool writing) {
  CheckOpen();
  int op = writing ? 2 : 1;
  if (lastOp_ != 0 && lastOp_ != op && m_pStream) std::fseek(m_pStream, 0, SEEK_CUR);
  lastOp_ = op;
}

UINT CStdioFile::Read(void* buffer, UINT count) {
  if (!m_pStream) return CFile::Read(buffer, count);
  if (AccessMode() == modeWrite) ThrowCause(CFileException::accessDenied, "the file is open for writing only");
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  PrepareFor(false);
  size_t n = std::fread(buffer, 1, count, m_pStream);
  // A short count is normal at the end of the file; ferror tells a real failure apart.
  if (n < count && std::ferror(m_pStream)) ThrowErrno(errno);
  return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* buffer, UINT count) {
  if (!m_pStream) return CFile::Write(buffer, count);
  if (AccessMode() == modeRead) ThrowCause(CFileException::accessDenied, "the file is open for reading only");
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  PrepareFor(true);
  if (std::fwrite(buffer, 1, count, m_pStream) != count) ThrowErrno(errno ? errno : ENOSPC);
}

uint64_t CStdioFile::Seek(int64_t offset, UINT from) {
  if (!m_pStream) return CFile::Seek(offset, from);
  if (from > end) ThrowCause(CFileException::badSeek, "unknown origin");
  int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
  if (::fseeko(m_pStream, static_cast<off_t>(offset), whence) != 0) {
    int err = errno;
    throw CFileException(CFileException::badSeek, err, m_strFileName);
  }
  // The seek has already separated the directions, so either a read or a write may follow
  // directly.
  lastOp_ = 0;
  return GetPosition();
}

uint64_t CStdioFile::GetPosition() const {
  if (!m_pStream) return CFile::GetPosition();
  off_t at = ::ftello(m_pStream);
  if (at < 0) ThrowErrno(errno);
  return static_cast<uint64_t>(at);
}

uint64_t CStdioFile::GetLength() const {
  // fstat sees what has reached the descriptor, so bytes still in the stream buffer would be
  // missing from the length.
  if (m_pStream && lastOp_ == 2) std::fflush(m_pStream);
  return CFile::GetLength();
}

void CStdioFile::SetLength(uint64_t newLength) {
  // Pending bytes go out first; flushed after the cut, they could make the file longer again.
  if (m_pStream && std::fflush(m_pStream) != 0) ThrowErrno(errno);
  CFile::SetLength(newLength);
}

void CStdioFile::Flush() {
  if (m_pStream && std::fflush(m_pStream) != 0) ThrowErrno(errno);
  CFile::Flush();
}

void CStdioFile::Close() {
  if (!m_pStream) return CFile::Close();
  FILE* stream = m_pStream;
  // Both members are cleared before fclose, which ends the stream and its descriptor even when it
  // fails. That failure can be the first sign that buffered data was not written.
  m_pStream = nullptr;
  m_hFile = hFileNull;
  if (std::fclose(stream) != 0) ThrowErrno(errno);
}

void CStdioFile::Abort() {
  if (m_pStream) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
  }
  CFile::Abort();
}

BOOL CStdioFile::ReadString(CString& line) {
  CheckOpen();
  // CheckOpen has passed, so a null stream here means a replacement in progress.
  if (!m_pStream) ThrowCause(CFileException::accessDenied, "a file being replaced cannot be read");
  if (AccessMode() == modeWrite) ThrowCause(CFileException::accessDenied, "the file is open for writing only");
  PrepareFor(false);
  std::string text;
  bool ended = false;
  for (int c; (c = std::getc(m_pStream)) != EOF;) {
    if (c == '\n') {
      ended = true;
      break;
    }
    text.push_back(static_cast<char>(c));
  }
  if (std::ferror(m_pStream)) ThrowErrno(errno);
  // An empty line is not the end: "\r\n" gives TRUE with empty text, while FALSE needs the end of
  // the file with nothing read.
  if (!ended && text.empty()) {
    line.Empty();
    return FALSE;
  }
  // One '\r' is dropped, and only before a '\n'. "abc\r\n" becomes "abc", but a last line "abc\r"
  // without '\n' keeps its '\r'.
  if (ended && !text.empty() && text.back() == '\r') text.pop_back();
  line = text;
  return TRUE;
}

char* CStdioFile::ReadString(char* buffer, UINT maxChars) {
  CheckOpen();
  if (!m_pStream) ThrowCause(CFileException::accessDenied, "a file being replaced cannot be read");
  if (AccessMode() == modeWrite) ThrowCause(CFileException::accessDenied, "the file is open for writing only");
  if (!buffer || maxChars == 0) AfxThrowInvalidArgException("no buffer");
  PrepareFor(false);
  UINT n = 0;
  // Leaves room for the terminator. With maxChars 4 and the input "ab\r\ncd", the buffer receives
  // 'a', 'b', '\n' and the zero, and the next call starts at "cd".
  while (n + 1 < maxChars) {
    int c = std::getc(m_pStream);
    if (c == EOF) break;
    if (c == '\r') {
      // Looks one character ahead and puts it back if it is not '\n', so a lone '\r' is stored as
      // ordinary text.
      int next = std::getc(m_pStream);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, m_pStream);
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (std::ferror(m_pStream)) ThrowErrno(errno);
  buffer[n] = '\0';
  // With maxChars 1 nothing was read, so an empty string says nothing about the end of the file
  // and the buffer is returned rather than null.
  return n == 0 && maxChars > 1 ? nullptr : buffer;
}

void CStdioFile::WriteString(const char* text) {
  if (!text) return;
  Write(text, static_cast<UINT>(std::strlen(text)));
}

// ---- CMemFile ----

CMemFile::CMemFile(const void* data, UINT size) {
  if (data && size) data_.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
}

UINT CMemFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  // Seek may have set the position beyond the data; this test also keeps the subtraction below
  // from wrapping.
  if (pos_ >= data_.size()) return 0;
  UINT n = static_cast<UINT>(std::min<uint64_t>(count, data_.size() - pos_));
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  try {
    // Writing beyond the end fills the gap with zeros: with 4 bytes of data and position 10,
    // writing 2 bytes gives 12, of which bytes 4 to 9 are zero.
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
}

uint64_t CMemFile::Seek(int64_t offset, UINT from) {
  int64_t base = from == begin ? 0 : (from == current ? static_cast<int64_t>(pos_) : static_cast<int64_t>(data_.size()));
  if (from > end || base + offset < 0) ThrowCause(CFileException::badSeek);
  // A position past the end is accepted and changes no data until something is written there.
  pos_ = static_cast<uint64_t>(base + offset);
  return pos_;
}

void CMemFile::SetLength(uint64_t newLength) {
  try {
    data_.resize(newLength);
  } catch (const std::exception&) {
    AfxThrowMemoryException();
  }
  // Shrinking pulls the position back to the new end, unlike CFile::SetLength, which leaves it
  // where it was.
  if (pos_ > newLength) pos_ = newLength;
}

// Discards the content, and Abort does the same, so fetch it with GetData or Detach beforehand.
void CMemFile::Close() {
  data_.clear();
  pos_ = 0;
}

std::vector<BYTE> CMemFile::Detach() {
  std::vector<BYTE> out;
  // The swap hands over the buffer without copying it and leaves data_ empty, ready for new writes
  // from position 0.
  out.swap(data_);
  pos_ = 0;
  return out;
}
