/*
 * Writes and reads a binary archive: an eight-byte header, then items that each begin with a kind
 * byte. Written items gather in out_, and a file gets them when close() commits; reading moves
 * pos_ through a Source, either memory or a window on a file. putObject and getObject hand control
 * to the object's putTo and getFrom, which call back into the same archive and may nest. While a
 * record is read, frames_ bounds it by its stored length. The first error sticks and stops later
 * items, so a caller can test once at the end.
 */
#include "platform/vcl/varchiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/vcl/vcontainer.h"

namespace {

// File magic and format version; see docs/archive-encoding.md.
constexpr uint8_t kMagic[4] = {'Z', 'V', 'A', 'R'};
// readMagic accepts this number alone, so raising it makes archives written before unreadable
// unless the check there changes too.
constexpr uint32_t kFormatVersion = 1;
// Four bytes of magic and four of version. The first item starts at this offset, and restart()
// returns a reader to it.
constexpr size_t kHeaderSize = 8;

// Item kind tags.
constexpr uint8_t kLong = 'L';
constexpr uint8_t kDouble = 'D';
constexpr uint8_t kChar = 'C';
constexpr uint8_t kString = 'S';
constexpr uint8_t kBlock = 'B';
constexpr uint8_t kObject = 'O';
// This tag is a whole item: no class name, length or record follows it.
constexpr uint8_t kNullObject = 'N';

// The name's length is stored in one byte, so a larger limit would need another layout.
constexpr size_t kMaxClassName = 255;

// Null for an unknown tag, so that the error messages can print its number instead.
const char* kindName(uint8_t tag) {
  switch (tag) {
    case kLong: return "long";
    case kDouble: return "double";
    case kChar: return "char";
    case kString: return "string";
    case kBlock: return "block";
    case kObject: return "object";
    case kNullObject: return "null object";
    default: return nullptr;
  }
}

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters: 2C 01 00
// 00 gives 300.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Where the bytes of an archive being read come from.
struct VArchiver::Source {
  // Must be virtual: in_ deletes its source through this base, and a FileSource closes its
  // descriptor then.
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Copies n bytes at pos; the caller has checked pos + n <= size().
  virtual bool read(uint64_t pos, void* dst, size_t n) = 0;
};

namespace {

struct MemorySource : VArchiver::Source {
  explicit MemorySource(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  uint64_t size() const override { return bytes.size(); }
  bool read(uint64_t pos, void* dst, size_t n) override {
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(dst, bytes.data() + pos, n);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// Reads through a window of the file, so skipped ranges (range reads of
// long price histories) are never read from disk.
struct FileSource : VArchiver::Source {
  // Takes over the descriptor, which the destructor closes; the caller must not close it after
  // this.
  FileSource(int f, uint64_t s) : fd(f), fileSize(s) {}
  ~FileSource() override { ::close(fd); }
  uint64_t size() const override { return fileSize; }
  // Loops until n bytes are delivered, since one request may be served partly from the window and
  // partly from disk. On failure dst may be partly filled, and the callers deal with that.
  bool read(uint64_t pos, void* dst, size_t n) override {
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
      if (pos >= winStart && pos < winStart + winLen) {
        // Copies what the window has and lets the loop fetch the rest. With a window over 0 to
        // 4095, ten bytes at 4090 give six here, and four more are read from 4096.
        const size_t k = std::min<uint64_t>(n, winStart + winLen - pos);
        std::memcpy(out, window.get() + (pos - winStart), k);
        out += k, pos += k, n -= k;
        continue;
      }
      // Reads of a page or more go straight to the caller: through the
      // window each byte of a record block would be copied twice.
      // The same call fills a page of the window with what follows (most
      // often the next item's tag), which saves a read for each block.
      if (n >= kPage) {
        // preadv fills the buffers in order, so the window is touched only once the caller's n
        // bytes are complete. After a shorter read winStart and winLen still describe its content.
        iovec parts[2] = {{out, n}, {window.get(), kPage}};
        const ssize_t got = ::preadv(fd, parts, 2, off_t(pos));
        // Zero counts as failure too: the range was checked against the size taken at opening, so
        // the end of the file here means that it has shrunk since.
        if (got <= 0) return false;
        // The surplus is in the window. With pos 13, n 10000 and got 14096, it holds the 4096
        // bytes from offset 10013.
        if (size_t(got) > n) {
          winStart = pos + n;
          winLen = size_t(got) - n;
          pageFill = true;
          return true;
        }
        // A short read: the loop goes on with the rest, which may now be under a page and then
        // comes through the window.
        out += got, pos += uint64_t(got), n -= size_t(got);
        pageFill = true;
        continue;
      }
      // The first small read (the archive's header) and one after a block
      // (the next item's tag, most often that of the next block) fill a page
      // of the window, so that the block behind is read straight; further
      // small reads (a long header, a dictionary) fill the whole window.
      const ssize_t got = ::pread(fd, window.get(), pageFill ? kPage : kWindow, off_t(pos));
      if (got <= 0) return false;
      winStart = pos;
      winLen = size_t(got);
      pageFill = false;
    }
    return true;
  }
  int fd;
  uint64_t fileSize;
  // Left unset: every byte copied out was read into it first, and a file
  // opened for its header alone would pay for clearing all of it.
  static constexpr size_t kWindow = 64 * 1024;
  static constexpr size_t kPage = 4096;
  std::unique_ptr<uint8_t[]> window{new uint8_t[kWindow]};
  // A length of zero makes the window match no position, so its unset bytes are not copied before
  // the first fill.
  uint64_t winStart = 0;
  size_t winLen = 0;
  bool pageFill = true;
};

}  // namespace

VArchiver::VArchiver() = default;

VArchiver::VArchiver(std::string path) : path_(std::move(path)) {}

// Defined in this file because deleting in_ needs the complete Source. An archive destroyed
// without close() does not commit what was written to it.
VArchiver::~VArchiver() = default;

// Brings the archive back to closed and without error, whatever it was doing. path_ is left alone,
// as open(Mode) passes it on to be opened again.
void VArchiver::clearState() {
  mode_ = Mode::Closed;
  error_.clear();
  out_.clear();
  openObjects_.clear();
  in_.reset();
  file_.reset();
  pos_ = 0;
  frames_.clear();
  // Counted up and not reset, so a putObject or getObject still on the stack sees that the archive
  // was reopened under it and leaves the new state alone.
  ++generation_;
  stampSize_ = -1;
  stampModified_ = 0;
}

std::string VArchiver::where() const { return path_.empty() ? "archive in memory" : "archive " + path_; }

// Keeps the first message only, since later ones are mostly consequences of it. A null or empty
// message still marks the archive as failed.
void VArchiver::error(const char* message) {
  if (error_.empty()) error_ = where() + ": " + (message && *message ? message : "error");
}

bool VArchiver::fail(const std::string& message) {
  error(message.c_str());
  return false;
}

bool VArchiver::open(Mode mode) { return open(path_, mode); }

// Mode::Closed only resets the archive and succeeds. For writing, the AtomicFile is made at once,
// so an unwritable place is reported before data is produced. For reading, the header is checked
// here, and a bad one leaves the archive closed with the error kept.
bool VArchiver::open(const std::string& path, Mode mode) {
  clearState();
  // path may be path_ itself, which assignment to itself leaves intact.
  path_ = path;
  if (mode == Mode::Closed) return true;
  if (path.empty()) return fail("no file name");
  if (mode == Mode::Write) {
    file_ = std::make_unique<platform::AtomicFile>(platform::path::resolve(path));
    if (!file_->ok()) {
      // Copied first, because the message is asked of the object that the next line destroys.
      std::string why = file_->error();
      file_.reset();
      return fail("cannot be written: " + why);
    }
    mode_ = Mode::Write;
    return restart();
  }
  // The exact name first: where it opens, resolve would have answered it
  // after a stat of its own.
  int fd = ::open(platform::path::toNative(path).c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing name or folder is worth a second try through resolve; other errors, such as
  // denied permission, are reported as they are.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
    fd = ::open(platform::path::resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot be opened: ") + std::strerror(errno));
  struct stat st {};
  // A directory can be opened with O_RDONLY, so the type has to be tested apart from the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("is not a file");
  }
  stampSize_ = int64_t(st.st_size);
  // Whole nanoseconds in one number: 2 s and 5 ns give 2000000005.
  stampModified_ = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // From here the source owns fd, so the failure path below closes it through in_.reset().
  in_ = std::make_unique<FileSource>(fd, uint64_t(st.st_size));
  mode_ = Mode::Read;
  if (!readMagic()) {
    mode_ = Mode::Closed;
    in_.reset();
    return false;
  }
  return true;
}

bool VArchiver::openMemoryRead(std::vector<uint8_t> bytes) {
  clearState();
  path_.clear();
  in_ = std::make_unique<MemorySource>(std::move(bytes));
  mode_ = Mode::Read;
  if (!readMagic()) {
    mode_ = Mode::Closed;
    in_.reset();
    return false;
  }
  return true;
}

// Without a file_, close() leaves the bytes in out_, where takeBytes() collects them.
bool VArchiver::openMemoryWrite() {
  clearState();
  path_.clear();
  mode_ = Mode::Write;
  return restart();
}

std::vector<uint8_t> VArchiver::takeBytes() { return std::exchange(out_, {}); }

// Reads from the source directly and leaves pos_ at the first item. The size is tested first, as
// Source::read relies on a checked range.
bool VArchiver::readMagic() {
  pos_ = 0;
  uint8_t head[kHeaderSize];
  if (in_->size() < kHeaderSize || !in_->read(0, head, kHeaderSize) || std::memcmp(head, kMagic, 4) != 0)
    return fail("not an archive (no archive header)");
  const uint32_t version = le32(head + 4);
  if (version != kFormatVersion)
    return fail("archive format " + std::to_string(version) + " is not supported (this program reads format " +
                std::to_string(kFormatVersion) + ")");
  pos_ = kHeaderSize;
  return true;
}

// Writing starts over with a fresh header and drops all items so far; reading goes back to the
// first item. An earlier error is not cleared, so a failed archive answers false here.
bool VArchiver::restart() {
  ++generation_;
  frames_.clear();
  openObjects_.clear();
  if (mode_ == Mode::Write) {
    out_.clear();
    try {
      out_.insert(out_.end(), std::begin(kMagic), std::end(kMagic));
      putLe(out_, kFormatVersion, 4);
    } catch (const std::bad_alloc&) {
      return fail("out of memory");
    }
    return !failed();
  }
  if (mode_ == Mode::Read) {
    pos_ = kHeaderSize;
    return !failed();
  }
  return fail("restart of an archive that is not open");
}

// The result covers the whole session: false when anything failed since the open, for a reader
// too. The error text stays available afterwards.
bool VArchiver::close() {
  const Mode was = mode_;
  mode_ = Mode::Closed;
  in_.reset();
  frames_.clear();
  if (was == Mode::Write) {
    if (!openObjects_.empty()) fail("closed while an object was being written");
    openObjects_.clear();
    if (file_) {
      // Held in a local so that the AtomicFile is gone on every way out, whether committed or not.
      std::unique_ptr<platform::AtomicFile> f = std::move(file_);
      if (failed()) return false;  // f's destructor removes the temporary file
      if (!f->write(out_.data(), out_.size()) || !f->commit()) return fail("not written: " + f->error());
    }
  }
  return !failed();
}

// ---- writing

bool VArchiver::checkWrite() {
  // Nothing is reported here, as the first error is already recorded.
  if (failed()) return false;
  if (mode_ != Mode::Write) return fail(mode_ == Mode::Read ? "write to an archive open for reading" : "write to a closed archive");
  return true;
}

void VArchiver::putBytes(const void* data, size_t n) {
  // Lets callers chain putTag, putU32 and putBytes without a test after each; once one fails, the
  // rest add nothing.
  if (failed()) return;
  try {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  }
}

void VArchiver::putTag(uint8_t tag) { putBytes(&tag, 1); }

void VArchiver::putU32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  putBytes(b, 4);
}

VArchiver& VArchiver::operator<<(int32_t v) {
  if (checkWrite()) {
    putTag(kLong);
    // The cast keeps the bit pattern: -2 is stored as FE FF FF FF and cast back when read.
    putU32(static_cast<uint32_t>(v));
  }
  return *this;
}

VArchiver& VArchiver::operator<<(double v) {
  if (checkWrite()) {
    // The bits are stored rather than a decimal text, so a value comes back exactly. 1.0 is six
    // zero bytes, then F0 3F.
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    uint8_t b[9] = {kDouble};
    for (int i = 0; i < 8; ++i) b[1 + i] = uint8_t(bits >> (8 * i));
    putBytes(b, sizeof b);
  }
  return *this;
}

VArchiver& VArchiver::operator<<(char v) {
  if (checkWrite()) {
    const uint8_t b[2] = {kChar, static_cast<uint8_t>(v)};
    putBytes(b, 2);
  }
  return *this;
}

VArchiver& VArchiver::operator<<(const char* s) {
  // A null pointer is stored as an empty string, and a reader cannot tell the two apart.
  const std::string_view text = s ? std::string_view(s) : std::string_view();
  if (checkWrite()) {
    if (text.size() > UINT32_MAX) {
      fail("string longer than 4 GiB");
    } else {
      putTag(kString);
      putU32(uint32_t(text.size()));
      putBytes(text.data(), text.size());
    }
  }
  return *this;
}

// The stored length counts all bytes, so zeros inside the string are kept, unlike with a const
// char*, which ends at the first.
VArchiver& VArchiver::operator<<(const std::string& s) {
  if (checkWrite()) {
    if (s.size() > UINT32_MAX) {
      fail("string longer than 4 GiB");
    } else {
      putTag(kString);
      putU32(uint32_t(s.size()));
      putBytes(s.data(), s.size());
    }
  }
  return *this;
}

// The bytes go out as they lie in memory, without the byte order conversion that longs and doubles
// get. A null pointer is accepted for an empty block.
bool VArchiver::put(const void* data, size_t n) {
  if (!checkWrite()) return false;
  if (n > UINT32_MAX) return fail("block longer than 4 GiB");
  if (n && !data) return fail("block without data");
  putTag(kBlock);
  putU32(uint32_t(n));
  putBytes(data, n);
  return !failed();
}

// Stores the first n elements as one plain block: 3 elements of 8 bytes give a block of 24. The
// element size is not stored, so the reader has to know it.
bool VArchiver::put(const VContainer& c, uint32_t n) {
  if (!checkWrite()) return false;
  if (n > c.size())
    return fail("block of " + std::to_string(n) + " elements from a container of " + std::to_string(c.size()));
  return put(c.data(), size_t(n) * c.elementSize());
}

// Stores tag, name length, class name, record length and then whatever putTo writes. The record
// length is known only after putTo, so a zero holds its place until then.
bool VArchiver::putObject(VObject* obj, int /*flag*/) {
  if (!checkWrite()) return false;
  if (!obj) {
    putTag(kNullObject);
    return !failed();
  }
  const VClass* cls = obj->iam();
  const std::string_view name = cls ? cls->name() : "";
  // Refused here because getObject could not read an empty name back.
  if (name.empty()) return fail("an object without a class record cannot be stored");
  if (name.size() > kMaxClassName) return fail("class name longer than 255 characters");
  putTag(kObject);
  const uint8_t len = uint8_t(name.size());
  putBytes(&len, 1);
  putBytes(name.data(), name.size());
  // An index and not a pointer, since out_ may move in memory as putTo adds to it.
  const size_t lengthAt = out_.size();
  putU32(0);
  if (failed()) return false;
  const uint64_t gen = generation_;
  openObjects_.push_back(lengthAt);
  obj->putTo(*this);
  // After a restart out_ holds other content, so lengthAt must not be patched, and openObjects_
  // was already emptied.
  if (gen != generation_) return !failed();  // restarted inside putTo
  openObjects_.pop_back();
  if (failed()) return false;
  // The length field itself is not counted: lengthAt 20 and a size of 34 give a record of 10
  // bytes.
  const uint64_t record = out_.size() - lengthAt - 4;
  if (record > UINT32_MAX) return fail("record of '" + std::string(name) + "' longer than 4 GiB");
  for (int i = 0; i < 4; ++i) out_[lengthAt + i] = uint8_t(record >> (8 * i));
  return true;
}

// ---- reading

uint64_t VArchiver::limit() const {
  if (!in_) return 0;
  // Inside an object the end of its record counts, so a reader cannot run on into the item behind
  // it.
  return frames_.empty() ? in_->size() : frames_.back().end;
}

uint64_t VArchiver::remaining() const {
  // Zero after an error as well, so a loop that reads until atEnd() stops instead of spinning on
  // failed reads.
  if (mode_ != Mode::Read || failed()) return 0;
  const uint64_t end = limit();
  return end > pos_ ? end - pos_ : 0;
}

bool VArchiver::atEnd() const { return remaining() == 0; }

bool VArchiver::checkRead() {
  if (failed()) return false;
  if (mode_ != Mode::Read) return fail(mode_ == Mode::Write ? "read from an archive open for writing" : "read from a closed archive");
  return true;
}

// Item bytes are consumed through here. pos_ moves only when the whole read succeeded, and what
// names the item in the error message.
bool VArchiver::readRaw(void* data, size_t n, const char* what) {
  if (!checkRead()) return false;
  const uint64_t end = limit();
  // Compared by subtraction because pos_ + n could overflow. This relies on pos_ not being past
  // the limit, which the checks before each advance keep true.
  if (n > end - pos_) {
    const uint64_t left = end - pos_;
    // Tells two cases apart: a reader that asks for more than its class stored, and an archive
    // that itself ends too early.
    if (!frames_.empty() && end < in_->size())
      return fail(std::string(what) + " at offset " + std::to_string(pos_) + " reads past the end of the record of '" +
                  frames_.back().className + "' (" + std::to_string(n) + " bytes needed, " + std::to_string(left) +
                  " left)");
    return fail("truncated archive: " + std::string(what) + " at offset " + std::to_string(pos_) + " needs " +
                std::to_string(n) + " bytes, " + std::to_string(left) + " left");
  }
  if (!in_->read(pos_, data, n)) return fail("read error at offset " + std::to_string(pos_));
  pos_ += n;
  return true;
}

// Moves the position without touching the source, so skipped bytes of a file cost no read of their
// own.
bool VArchiver::skipRaw(uint64_t n, const char* what) {
  if (!checkRead()) return false;
  if (n > limit() - pos_)
    return fail("truncated archive: " + std::string(what) + " at offset " + std::to_string(pos_) + " skips " +
                std::to_string(n) + " bytes, " + std::to_string(limit() - pos_) + " left");
  pos_ += n;
  return true;
}

bool VArchiver::readU32(uint32_t& v, const char* what) {
  uint8_t b[4];
  if (!readRaw(b, 4, what)) {
    v = 0;
    return false;
  }
  v = le32(b);
  return true;
}

// Kinds must match exactly; a long is not converted where a double is expected. The tag is
// consumed even when it is wrong.
bool VArchiver::readTag(uint8_t expected, const char* what) {
  uint8_t tag = 0;
  const uint64_t at = pos_;
  if (!readRaw(&tag, 1, what)) return false;
  if (tag == expected) return true;
  const char* found = kindName(tag);
  return fail("wrong item at offset " + std::to_string(at) + ": expected " + what + ", found " +
              (found ? std::string(found) : "an unknown item kind " + std::to_string(tag)));
}

VArchiver& VArchiver::operator>>(int32_t& v) {
  uint32_t u = 0;
  if (readTag(kLong, "long")) readU32(u, "long");
  // Zero after any failure, earlier ones included, so the caller's variable has a defined value.
  v = failed() ? 0 : static_cast<int32_t>(u);
  return *this;
}

VArchiver& VArchiver::operator>>(uint32_t& v) {
  int32_t s = 0;
  *this >> s;
  // A stored -1 becomes 4294967295, the same 32 bits.
  v = static_cast<uint32_t>(s);
  return *this;
}

VArchiver& VArchiver::operator>>(int16_t& v) {
  int32_t s = 0;
  *this >> s;
  // Keeps the low 16 bits without an error when the stored long is larger: 70000 gives 4464, and
  // 40000 gives -25536.
  v = static_cast<int16_t>(static_cast<uint16_t>(s));
  return *this;
}

VArchiver& VArchiver::operator>>(uint16_t& v) {
  int32_t s = 0;
  *this >> s;
  v = static_cast<uint16_t>(s);
  return *this;
}

VArchiver& VArchiver::operator>>(bool& v) {
  int32_t s = 0;
  *this >> s;
  v = s != 0;
  return *this;
}

VArchiver& VArchiver::operator>>(double& v) {
  uint8_t b[8] = {};
  v = 0;
  if (readTag(kDouble, "double") && readRaw(b, 8, "double")) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(b[i]) << (8 * i);
    v = std::bit_cast<double>(bits);
  }
  return *this;
}

VArchiver& VArchiver::operator>>(float& v) {
  double d = 0;
  *this >> d;
  v = static_cast<float>(d);
  return *this;
}

VArchiver& VArchiver::operator>>(char& v) {
  uint8_t b = 0;
  if (readTag(kChar, "char")) readRaw(&b, 1, "char");
  v = failed() ? 0 : static_cast<char>(b);
  return *this;
}

VArchiver& VArchiver::operator>>(signed char& v) {
  char c = 0;
  *this >> c;
  v = static_cast<signed char>(c);
  return *this;
}

VArchiver& VArchiver::operator>>(unsigned char& v) {
  char c = 0;
  *this >> c;
  v = static_cast<unsigned char>(c);
  return *this;
}

VArchiver& VArchiver::operator>>(std::string& s) {
  s.clear();
  uint32_t n = 0;
  if (!readTag(kString, "string") || !readU32(n, "string length")) return *this;
  // Tested before the resize, so a damaged length cannot ask for gigabytes that the archive does
  // not have.
  if (n > remaining()) {
    fail("truncated archive: string of " + std::to_string(n) + " bytes at offset " + std::to_string(pos_) + ", " +
         std::to_string(remaining()) + " left");
    return *this;
  }
  try {
    s.resize(n);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
    return *this;
  }
  if (!readRaw(s.data(), n, "string")) s.clear();
  return *this;
}

// Returns the full length even when the buffer got less: "ABCDEF" with a capacity of 4 leaves
// "ABC" and returns 6. A failed read gives an empty string and 0, so failure has to be asked for
// separately.
size_t VArchiver::getString(char* buffer, size_t capacity) {
  std::string s;
  *this >> s;
  if (buffer && capacity) {
    const size_t k = std::min(s.size(), capacity - 1);
    std::memcpy(buffer, s.data(), k);
    buffer[k] = 0;
  }
  return s.size();
}

// Leaves pos_ at the first data byte. On failure n is 0, so no caller goes on with a length that
// was refused.
bool VArchiver::readBlockHeader(uint32_t& n) {
  n = 0;
  if (!readTag(kBlock, "block") || !readU32(n, "block length")) return false;
  if (n > remaining()) {
    const uint32_t want = n;
    n = 0;
    return fail("truncated archive: block of " + std::to_string(want) + " bytes at offset " + std::to_string(pos_) +
                ", " + std::to_string(remaining()) + " left");
  }
  return true;
}

// The stored size must equal n; a shorter or longer block is an error that sticks. The buffer is
// zeroed then, so it holds no stale or partial data.
bool VArchiver::get(void* data, size_t n) {
  uint32_t stored = 0;
  bool ok = readBlockHeader(stored);
  if (ok && stored != n)
    ok = fail("block of " + std::to_string(stored) + " bytes where " + std::to_string(n) + " were expected");
  if (ok) ok = readRaw(data, n, "block");
  if (!ok && data && n) std::memset(data, 0, n);
  return ok;
}

bool VArchiver::getRange(void* data, size_t skipBefore, size_t n, size_t skipAfter) {
  uint32_t stored = 0;
  bool ok = readBlockHeader(stored);
  // Added in 64 bits. Skipping 80, reading 40 and skipping 880 fits only a block of 1000 bytes.
  const uint64_t want = uint64_t(skipBefore) + n + skipAfter;
  if (ok && stored != want)
    ok = fail("block of " + std::to_string(stored) + " bytes where " + std::to_string(want) + " were expected");
  // The chain stops at the first failure; on success pos_ is behind the whole block, ready for the
  // next item.
  ok = ok && skipRaw(skipBefore, "block") && readRaw(data, n, "block") && skipRaw(skipAfter, "block");
  if (!ok && data && n) std::memset(data, 0, n);
  return ok;
}

bool VArchiver::get(VContainer& c, uint32_t n) {
  uint32_t stored = 0;
  if (!readBlockHeader(stored)) return false;
  const uint64_t want = uint64_t(n) * c.elementSize();
  if (stored != want)
    return fail("block of " + std::to_string(stored) + " bytes where " + std::to_string(n) + " elements of " +
                std::to_string(c.elementSize()) + " bytes were expected");
  // Grows the container when needed, but a larger one keeps its size and its elements from n on.
  // The check above comes first, so a wrong block does not change the container.
  if (c.size() < n && !c.expandTo(n)) return fail("out of memory");
  return readRaw(c.data(), size_t(want), "block");
}

// Counts are in elements, and the part read lands at the container's start. With 8-byte elements,
// 100, 50 and 850 need a block of 8000 bytes: 800 skipped, 400 read, 6800 skipped.
bool VArchiver::getRange(VContainer& c, uint32_t skipBefore, uint32_t n, uint32_t skipAfter) {
  const uint64_t e = c.elementSize();
  uint32_t stored = 0;
  if (!readBlockHeader(stored)) return false;
  const uint64_t want = (uint64_t(skipBefore) + n + skipAfter) * e;
  if (stored != want)
    return fail("block of " + std::to_string(stored) + " bytes where " + std::to_string(want) + " were expected");
  if (c.size() < n && !c.expandTo(n)) return fail("out of memory");
  // e is 64 bits wide, so these products do not wrap at 32 bits.
  return skipRaw(skipBefore * e, "block") && readRaw(c.data(), size_t(n * e), "block") && skipRaw(skipAfter * e, "block");
}

// Looks ahead without moving pos_ or recording an error; -1 means that no block header follows.
// The length is returned as stored, and whether that much data is there is checked when the block
// is read.
int64_t VArchiver::nextBlockSize() {
  if (remaining() < 5) return -1;
  uint8_t head[5];
  if (!in_->read(pos_, head, 5) || head[0] != kBlock) return -1;
  return le32(head + 1);
}

bool VArchiver::skipBlock() {
  uint32_t stored = 0;
  return readBlockHeader(stored) && skipRaw(stored, "block");
}

// Fills obj, or makes an object of the stored class when obj is null and hands it to the caller.
// Null comes back both for a stored null object and for an error, and failed() tells which.
VObject* VArchiver::getObject(VObject* obj) {
  if (!checkRead()) return nullptr;
  uint8_t tag = 0;
  const uint64_t at = pos_;
  if (!readRaw(&tag, 1, "object")) return nullptr;
  if (tag == kNullObject) return nullptr;
  if (tag != kObject) {
    const char* found = kindName(tag);
    fail("wrong item at offset " + std::to_string(at) + ": expected object, found " +
         (found ? std::string(found) : "an unknown item kind " + std::to_string(tag)));
    return nullptr;
  }
  uint8_t len = 0;
  std::string name;
  if (!readRaw(&len, 1, "class name")) return nullptr;
  name.resize(len);
  if (!readRaw(name.data(), len, "class name")) return nullptr;
  if (name.empty()) {
    fail("object without a class name at offset " + std::to_string(at));
    return nullptr;
  }
  uint32_t record = 0;
  if (!readU32(record, "record length")) return nullptr;
  // Since a record must fit in what is left of the enclosing one, inner ends never lie beyond
  // outer ends.
  if (record > remaining()) {
    fail("truncated archive: the record of '" + name + "' at offset " + std::to_string(pos_) + " has " +
         std::to_string(record) + " bytes, " + std::to_string(remaining()) + " left");
    return nullptr;
  }

  bool made = false;
  if (obj) {
    const VClass* cls = obj->iam();
    const char* expected = cls ? cls->name() : "";
    // Names are compared for equality, so an object of a derived class with its own name does not
    // match.
    if (name != expected) {
      fail("the archive holds a '" + name + "' where a '" + (*expected ? expected : "unregistered class") +
           "' was expected");
      return nullptr;
    }
  } else {
    const VClass* cls = VClass::byName(name);
    if (!cls) {
      fail("unknown class '" + name + "' at offset " + std::to_string(at));
      return nullptr;
    }
    if (!cls->factory()) {
      fail("class '" + name + "' cannot be made from an archive (its record has no factory)");
      return nullptr;
    }
    obj = cls->create();
    if (!obj) {
      fail("no object of class '" + name + "' could be made");
      return nullptr;
    }
    made = true;
  }

  const uint64_t end = pos_ + record;
  const uint64_t gen = generation_;
  // Remembered so that the frames can be cut back to this depth, whatever happens inside getFrom.
  const size_t depth = frames_.size();
  try {
    // Inside the try, so that an object made above is freed even if the push itself throws.
    frames_.push_back(Frame{end, name});
    obj->getFrom(*this);
  } catch (...) {
    if (gen == generation_) frames_.resize(depth);
    // Only an object made here is freed; one passed in stays with the caller, perhaps partly
    // filled.
    if (made) obj->free();
    throw;
  }
  if (gen == generation_) {  // else the reader restarted the archive
    frames_.resize(depth);
    // Lets a class read records that have gained fields at their end. For 12 bytes starting at 40,
    // a reader that takes one long stops at 45 and is moved on to 52.
    if (!failed()) pos_ = end;  // what the reader left unread is skipped
  }
  if (failed()) {
    if (made) obj->free();
    return nullptr;
  }
  return obj;
}
