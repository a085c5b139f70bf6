/*
 * Moves typed values, strings and object graphs between memory and a CFile through one buffer.
 * Storing operators end in Write(), which fills buf_ and passes it on when full; loading operators
 * end in Read(), which refills it. Classes and objects share one numbering: stored_ maps addresses
 * to indices when storing, loaded_ holds the entries by index when loading. Both sides must hand
 * out indices in the same order, or later references reach the wrong entry. Close() finishes the
 * work and reports errors; Abort() drops what is buffered.
 */
#include "platform/mfc/afx_archive.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Object tags (docs/carchive-encoding.md).
constexpr WORD kNullTag = 0x0000;
// A short class reference is 0x8000 with an index below 0x7FFF, so it ends at 0xFFFE and cannot be
// mistaken for this tag.
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
// Stands in place of an index and announces a 32-bit tag, so index 0x7FFF itself already needs the
// long form.
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
// Keeps every index clear of the top bit, which marks a class in the 32-bit form.
constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;
constexpr size_t kMaxClassName = 255;
// Long strings are read in pieces, so a damaged length cannot ask for more
// memory than the data actually holds.
constexpr size_t kStringPiece = 64 * 1024;

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufSize, void* /*buffer*/) : file_(file), mode_(mode) {
  if (!file_) AfxThrowInvalidArgException("an archive needs a file");
  // The maximum is taken before the cast, so a negative size cannot turn into a huge one. An empty
  // buffer would leave Write() looping without copying anything.
  buf_.resize(static_cast<size_t>(std::max(bufSize, 128)));
  loaded_.push_back(Loaded{});  // index 0: the null object
}

// An exception leaving a destructor would end the program, hence the catch. A loading archive
// destroyed without Close() does not move the file back over bytes read ahead.
CArchive::~CArchive() {
  if (closed_) return;
  if (IsStoring() && !(mode_ & bNoFlushOnDelete)) {
    try {
      FlushBuffer();
    } catch (...) {
      // Close() is the place to learn about a failed write.
    }
  }
  closed_ = true;
}

// Used while an error is being raised, so a failure to get the path gives an empty name instead of
// replacing that error.
CString CArchive::FileName() const {
  try {
    return file_ ? file_->GetFilePath() : CString();
  } catch (...) {
    return CString();
  }
}

void CArchive::Fail(int cause, const char* detail) const { throw CArchiveException(cause, FileName(), detail); }

// The typed operators need no check of their own, because PutLE() ends in Write(), which calls
// this.
void CArchive::CheckStoring() {
  if (closed_) Fail(CArchiveException::genericException, "the archive is closed");
  if (!IsStoring()) Fail(CArchiveException::readOnly, nullptr);
}

void CArchive::CheckLoading() {
  if (closed_) Fail(CArchiveException::genericException, "the archive is closed");
  if (!IsLoading()) Fail(CArchiveException::writeOnly, nullptr);
}

void CArchive::FlushBuffer() {
  if (cur_ == 0) return;
  size_t n = cur_;
  // Emptied before the write: if that throws, the destructor does not write the same bytes again.
  cur_ = 0;
  file_->Write(buf_.data(), static_cast<UINT>(n));
}

// Overwrites the buffer, so Read() calls it only when everything in it has been taken. An end_ of
// 0 afterwards means the end of the data.
void CArchive::FillBuffer() {
  cur_ = 0;
  end_ = file_->Read(buf_.data(), static_cast<UINT>(buf_.size()));
}

void CArchive::Flush() {
  if (closed_) return;
  if (IsStoring()) {
    FlushBuffer();
  } else if (cur_ != end_) {
    // With 4096 bytes read ahead and 100 taken, the file moves back by 3996.
    file_->Seek(-static_cast<int64_t>(end_ - cur_), CFile::current);
    cur_ = end_ = 0;
  }
}

void CArchive::Close() {
  if (closed_) return;
  Flush();
  // Set only after a successful flush; if Flush() throws, the archive still counts as open.
  closed_ = true;
}

void CArchive::Abort() {
  cur_ = end_ = 0;
  closed_ = true;
}

UINT CArchive::Read(void* buffer, UINT count) {
  CheckLoading();
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  auto* out = static_cast<BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    if (cur_ == end_) {
      FillBuffer();
      // A short read from the file does not end the loop; only one that gives nothing does.
      if (end_ == 0) break;
    }
    size_t n = std::min(static_cast<size_t>(count - done), end_ - cur_);
    std::memcpy(out + done, buf_.data() + cur_, n);
    cur_ += n;
    done += static_cast<UINT>(n);
  }
  return done;
}

// The bytes that were there have been consumed when this throws, so the value cannot be tried
// again.
void CArchive::ReadExact(void* buffer, UINT count) {
  UINT got = Read(buffer, count);
  if (got != count) {
    CString detail;
    detail.Format("%u of %u bytes left for the next value", got, count);
    Fail(CArchiveException::endOfFile, detail);
  }
}

void CArchive::Write(const void* buffer, UINT count) {
  CheckStoring();
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException("no buffer");
  auto* in = static_cast<const BYTE*>(buffer);
  while (count > 0) {
    size_t n = std::min(static_cast<size_t>(count), buf_.size() - cur_);
    std::memcpy(buf_.data() + cur_, in, n);
    cur_ += n;
    in += n;
    count -= static_cast<UINT>(n);
    // Flushing as soon as the buffer is full leaves room for at least one byte at each pass, so
    // the loop always advances. With an empty 4096-byte buffer, 5000 bytes cause one write and
    // leave 904 buffered.
    if (cur_ == buf_.size()) FlushBuffer();
  }
}

void CArchive::WriteString(const char* text) {
  if (text) Write(text, static_cast<UINT>(std::strlen(text)));
}

// Returns false only when no byte was left. An empty line gives true with empty text, and so does
// a last line without "\n" with its text, where a trailing "\r" is kept.
BOOL CArchive::ReadString(CString& line) {
  CheckLoading();
  std::string text;
  bool ended = false, any = false;
  BYTE c;
  while (Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    text.push_back(static_cast<char>(c));
  }
  if (ended && !text.empty() && text.back() == '\r') text.pop_back();
  line = text;
  return any;
}

// The bits are copied into an integer of the same width, so the byte order is fixed by PutLE() and
// not by the machine.
CArchive& CArchive::operator<<(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return PutLE(bits);
}

CArchive& CArchive::operator<<(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return PutLE(bits);
}

CArchive& CArchive::operator<<(const char* text) {
  WriteCString(text ? text : "", text ? std::strlen(text) : 0);
  return *this;
}

CArchive& CArchive::operator>>(char& v) {
  BYTE b;
  GetLE(b);
  v = static_cast<char>(b);
  return *this;
}

CArchive& CArchive::operator>>(signed char& v) {
  BYTE b;
  GetLE(b);
  v = static_cast<signed char>(b);
  return *this;
}

// Reads the unsigned type of the same width and then converts: 0xFFFE becomes -2.
CArchive& CArchive::operator>>(int16_t& v) {
  WORD w;
  GetLE(w);
  v = static_cast<int16_t>(w);
  return *this;
}

CArchive& CArchive::operator>>(int32_t& v) {
  DWORD d;
  GetLE(d);
  v = static_cast<int32_t>(d);
  return *this;
}

CArchive& CArchive::operator>>(float& v) {
  uint32_t bits;
  GetLE(bits);
  std::memcpy(&v, &bits, sizeof v);
  return *this;
}

CArchive& CArchive::operator>>(double& v) {
  uint64_t bits;
  GetLE(bits);
  std::memcpy(&v, &bits, sizeof v);
  return *this;
}

CArchive& CArchive::operator>>(bool& v) {
  BYTE b;
  GetLE(b);
  v = b != 0;
  return *this;
}

// 65534 is stored as FE FF. 65535 would look like the escape value, so it takes the long form FF
// FF FF FF 00 00.
void CArchive::WriteCount(DWORD count) {
  if (count < 0xFFFF) {
    *this << static_cast<WORD>(count);
  } else {
    *this << static_cast<WORD>(0xFFFF);
    *this << count;
  }
}

DWORD CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  return d;
}

// Lengths up to 254 take one byte, 255 to 65533 a 0xFF and 16 bits, larger ones 32 bits more.
// 65534 already needs the longest form, because ReadCString() takes 0xFFFE as the mark for 16-bit
// characters.
void CArchive::WriteCString(const char* data, size_t length) {
  CheckStoring();
  if (length > 0xFFFFFFFFu) Fail(CArchiveException::genericException, "a string longer than 4 GB cannot be stored");
  if (length < 0xFF) {
    *this << static_cast<BYTE>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
  }
  Write(data, static_cast<UINT>(length));
}

CString CArchive::ReadCString() {
  CheckLoading();
  // 0xFF 0xFFFE marks a string of 16-bit characters whose length follows in
  // the same forms; its characters are taken to 8 bits ('?' for those that
  // do not fit).
  bool wide = false;
  DWORD length = 0;
  // Runs a second time only after the wide mark. A wide string of three characters starts FF FE FF
  // 03, followed by six bytes.
  for (int prefix = 0;; ++prefix) {
    BYTE b;
    *this >> b;
    if (b < 0xFF) {
      length = b;
      break;
    }
    WORD w;
    *this >> w;
    if (w == 0xFFFE) {
      if (wide || prefix > 0) Fail(CArchiveException::badIndex, "a string length is marked wide twice");
      wide = true;
      continue;
    }
    if (w < 0xFFFF) {
      length = w;
    } else {
      *this >> length;
    }
    break;
  }
  std::string text;
  size_t unit = wide ? 2 : 1;
  // Multiplied as size_t, since a 32-bit product could overflow for a wide string.
  size_t left = static_cast<size_t>(length) * unit;
  std::vector<BYTE> piece;
  while (left > 0) {
    // The piece size is even, and so is the byte count of a wide string, so no 16-bit character is
    // split between two pieces.
    size_t n = std::min(left, kStringPiece);
    piece.resize(n);
    UINT got = Read(piece.data(), static_cast<UINT>(n));
    if (got != n) {
      CString detail;
      detail.Format("a string of %u characters is cut off", length);
      Fail(CArchiveException::endOfFile, detail);
    }
    if (wide) {
      for (size_t i = 0; i + 1 < n; i += 2) {
        unsigned ch = piece[i] | (piece[i + 1] << 8);
        text.push_back(ch < 0x100 ? static_cast<char>(ch) : '?');
      }
    } else {
      text.append(reinterpret_cast<const char*>(piece.data()), n);
    }
    left -= n;
  }
  return CString(text);
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  CheckStoring();
  if (!cls) AfxThrowInvalidArgException("no class");
  if (!cls->IsSerializable()) {
    CString detail;
    detail.Format("class %s cannot be stored", cls->m_lpszClassName);
    Fail(CArchiveException::badClass, detail);
  }
  // Only the first use writes the name and schema; later ones write the index, as 0x8001 for class
  // 1.
  auto it = stored_.find(cls);
  if (it != stored_.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(kClassTag | index);
    } else {
      *this << kBigObjectTag << static_cast<DWORD>(kBigClassTag | index);
    }
    return;
  }
  size_t nameLength = std::strlen(cls->m_lpszClassName);
  if (nameLength == 0 || nameLength > kMaxClassName) Fail(CArchiveException::badClass, "a class name must have 1 to 255 characters");
  if (mapCount_ >= kMaxMapCount) Fail(CArchiveException::badIndex, "too many objects in one archive");
  *this << kNewClassTag << static_cast<WORD>(cls->m_wSchema & 0xFFFF) << static_cast<WORD>(nameLength);
  Write(cls->m_lpszClassName, static_cast<UINT>(nameLength));
  // Takes the index that ReadClass() gives the same record with its push_back.
  stored_[cls] = mapCount_++;
}

// For a first object A of class C, the class record takes index 1 and A index 2. Another object of
// C then writes 0x8001 and takes index 3, and writing A again gives just 0x0002.
void CArchive::WriteObject(const CObject* object) {
  CheckStoring();
  if (!object) {
    *this << kNullTag;
    return;
  }
  // Objects are known by address, so they must stay alive until storing ends; a new object at a
  // freed address would be written as a reference to the old one.
  auto it = stored_.find(object);
  if (it != stored_.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(index);
    } else {
      *this << kBigObjectTag << index;
    }
    return;
  }
  WriteClass(object->GetRuntimeClass());
  if (mapCount_ >= kMaxMapCount) Fail(CArchiveException::badIndex, "too many objects in one archive");
  // Entered before Serialize(), so an object that leads back to itself is written as a reference
  // instead of recursing forever, and its index comes before those of its members.
  stored_[object] = mapCount_++;
  // Serialize is not const, but storing leaves the object as it was.
  const_cast<CObject*>(object)->Serialize(*this);
}

void CArchive::MapObject(const CObject* object) {
  if (closed_) Fail(CArchiveException::genericException, "the archive is closed");
  if (IsStoring()) {
    if (object && !stored_.count(object)) {
      if (mapCount_ >= kMaxMapCount) Fail(CArchiveException::badIndex, "too many objects in one archive");
      // A new object takes the next index though nothing is written, so the load has to map its
      // counterpart at the same point.
      stored_[object] = mapCount_++;
    }
  } else {
    Loaded entry;
    entry.object = const_cast<CObject*>(object);
    loaded_.push_back(entry);
  }
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema, DWORD* objectTag) {
  CheckLoading();
  WORD tag;
  *this >> tag;
  DWORD obTag;
  if (tag == kBigObjectTag) {
    *this >> obTag;
  } else {
    // Brings the short form into the shape of the long one: 0x8005 becomes 0x80000005, and 0x0005
    // stays 5.
    obTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }

  CRuntimeClass* cls = nullptr;
  UINT loadedSchema = 0;
  // Tested before the class bit, which 0xFFFF also has; it would otherwise pass for a reference to
  // class 0x7FFF.
  if (tag == kNewClassTag) {
    WORD storedSchema, nameLength;
    *this >> storedSchema >> nameLength;
    // The limit also keeps the read below within the name array, with room for the final zero.
    if (nameLength == 0 || nameLength > kMaxClassName) {
      CString detail;
      detail.Format("a class name of %u characters", static_cast<unsigned>(nameLength));
      Fail(CArchiveException::badClass, detail);
    }
    char name[kMaxClassName + 1];
    ReadExact(name, nameLength);
    name[nameLength] = '\0';
    cls = CRuntimeClass::FromName(name);
    if (!cls) {
      CString detail;
      detail.Format("unknown class \"%s\"", name);
      Fail(CArchiveException::badClass, detail);
    }
    if (!cls->IsSerializable()) {
      CString detail;
      detail.Format("class %s cannot be loaded", name);
      Fail(CArchiveException::badClass, detail);
    }
    // A versionable class accepts a different schema; its Serialize() can ask for the stored one
    // with GetObjectSchema().
    if (!(cls->m_wSchema & VERSIONABLE_SCHEMA) && (cls->m_wSchema & 0xFFFF) != storedSchema) {
      CString detail;
      detail.Format("class %s stored with schema %u, this program reads schema %u", name,
                    static_cast<unsigned>(storedSchema), cls->m_wSchema & 0xFFFF);
      Fail(CArchiveException::badSchema, detail);
    }
    if (loaded_.size() >= kMaxMapCount) Fail(CArchiveException::badIndex, "too many objects in one archive");
    Loaded entry;
    entry.cls = cls;
    entry.schema = storedSchema;
    loaded_.push_back(entry);
    loadedSchema = storedSchema;
  } else if (obTag & kBigClassTag) {
    DWORD index = obTag & ~kBigClassTag;
    // Index 0 is the null object, and an entry without cls is an object, so neither can serve as a
    // class.
    if (index == 0 || index >= loaded_.size() || !loaded_[index].cls) {
      CString detail;
      detail.Format("a reference to class record %u, which is not there", index);
      Fail(CArchiveException::badIndex, detail);
    }
    cls = loaded_[index].cls;
    loadedSchema = loaded_[index].schema;
  } else {
    // An object reference (or null), not a class.
    if (!objectTag) Fail(CArchiveException::badIndex, "an object where a class record was expected");
    *objectTag = obTag;
    return nullptr;
  }

  if (requested && !cls->IsDerivedFrom(requested)) {
    CString detail;
    detail.Format("class %s where %s was expected", cls->m_lpszClassName, requested->m_lpszClassName);
    Fail(CArchiveException::badClass, detail);
  }
  if (schema) *schema = loadedSchema;
  if (objectTag) *objectTag = 0;
  return cls;
}

void CArchive::SerializeClass(const CRuntimeClass* cls) {
  if (IsStoring()) {
    WriteClass(cls);
    return;
  }
  // No objectTag is passed, so an object reference throws inside ReadClass() and got is not null
  // here. The test below is stricter than the one there: a derived class is refused too.
  CRuntimeClass* got = ReadClass(cls);
  if (got != cls) {
    CString detail;
    detail.Format("class %s where %s was expected", got->m_lpszClassName, cls ? cls->m_lpszClassName : "?");
    Fail(CArchiveException::badClass, detail);
  }
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  CheckLoading();
  UINT schema = 0;
  DWORD obTag = 0;
  CRuntimeClass* cls = ReadClass(requested, &schema, &obTag);
  // No class means a reference to an earlier entry. Index 0 gives null, and an object still being
  // loaded is returned as far as it has got.
  if (!cls) {
    if (obTag >= loaded_.size() || loaded_[obTag].cls) {
      CString detail;
      detail.Format("a reference to object %u, which is not there", obTag);
      Fail(CArchiveException::badIndex, detail);
    }
    CObject* object = loaded_[obTag].object;
    if (object && requested && !object->IsKindOf(requested)) {
      CString detail;
      detail.Format("object of class %s where %s was expected", object->GetRuntimeClass()->m_lpszClassName,
                    requested->m_lpszClassName);
      Fail(CArchiveException::badClass, detail);
    }
    return object;
  }

  // Each nested object adds a level of Serialize() calls, so damaged data could otherwise exhaust
  // the stack. Depths 0 to 511 are accepted.
  if (depth_ >= kMaxObjectDepth) Fail(CArchiveException::badIndex, "objects nested too deeply");
  CObject* object = nullptr;
  try {
    object = cls->CreateObject();
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  if (!object) {
    CString detail;
    detail.Format("class %s cannot be created", cls->m_lpszClassName);
    Fail(CArchiveException::badClass, detail);
  }
  size_t index = loaded_.size();
  Loaded entry;
  entry.object = object;
  entry.depth = depth_;
  // Entered before Serialize(), as in WriteObject(), so that members can refer back to this object
  // and the indices agree.
  loaded_.push_back(entry);
  // Objects nested in this one set their own schema, so the outer value is put back on success and
  // on failure.
  UINT savedSchema = schema_;
  schema_ = schema;
  ++depth_;
  try {
    object->Serialize(*this);
  } catch (...) {
    --depth_;
    schema_ = savedSchema;
    // Nobody holds the object yet: a failed load must not leak it, and no
    // later reference may reach it.
    if (index < loaded_.size()) loaded_[index].object = nullptr;
    delete object;
    throw;
  }
  --depth_;
  schema_ = savedSchema;
  return object;
}

// While a collection loads, depth_ is already one above its own depth, which is the depth its
// direct elements get. Objects made inside those elements lie deeper and do not match.
bool CArchive::MadeSince(const CObject* object, size_t mark, int depth) const {
  for (size_t i = mark; i < loaded_.size(); ++i)
    if (loaded_[i].object == object && !loaded_[i].cls && loaded_[i].depth == depth) return true;
  return false;
}

UINT CArchive::GetObjectSchema() {
  UINT s = schema_;
  // Cleared on the first call, so a second call for the same object gives (UINT)-1.
  schema_ = static_cast<UINT>(-1);
  return s;
}

CArchive& operator<<(CArchive& ar, const CString& s) {
  // The length is passed along instead of being found with strlen, so a zero character does not
  // end the string.
  ar.WriteCString(s.GetString(), static_cast<size_t>(s.GetLength()));
  return ar;
}

CArchive& operator>>(CArchive& ar, CString& s) {
  s = ar.ReadCString();
  return ar;
}

CArchive& operator<<(CArchive& ar, const CObject* object) {
  ar.WriteObject(object);
  return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& object) {
  // No class is requested, so an object of whatever serializable class the archive names is
  // accepted.
  object = ar.ReadObject(nullptr);
  return ar;
}
