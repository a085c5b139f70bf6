#pragma once
// CArchive: typed, buffered storing and loading over a CFile, in the
// framework's published encoding (docs/carchive-encoding.md): numbers
// little-endian and fixed-width; strings, counts and object tags in their
// short and long forms; objects by class name and schema, each class and
// object written once and referred back to afterwards.
//
// The archive reads and writes the file only through its virtual Read and
// Write, in pieces of at most the buffer size, so a derived file class sees
// every byte. Loading bad data raises CArchiveException (a truncated value:
// endOfFile; a bad tag or reference: badIndex; an unknown class name or an
// object of the wrong class: badClass; another schema: badSchema).
//
// The C++ type long is 64 bits here and never goes into an archive: LONG
// and int are both int32_t, and writing a long or size_t does not compile.
#include <concepts>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/mfc/afx_except.h"
#include "platform/mfc/afx_file.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"

class CDocument;

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  // bufSize below 128 is raised to 128; buffer is not used (the archive
  // keeps its own).
  CArchive(CFile* file, UINT mode, int bufSize = 4096, void* buffer = nullptr);
  // Flushes a storing archive unless bNoFlushOnDelete; errors are dropped
  // here, so call Close() to see them.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (mode_ & load) != 0; }
  BOOL IsStoring() const { return (mode_ & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  // Loading: nothing read ahead is waiting in the buffer.
  BOOL IsBufferEmpty() const { return cur_ == end_; }
  CFile* GetFile() const { return file_; }

  // Storing: writes out the buffer. Loading: moves the file back to just
  // after the last byte taken, so the file can be used directly.
  void Flush();
  // Flush, then detach from the file (which stays open).
  void Close();
  // Detach without further I/O (after an exception).
  void Abort();

  // Raw bytes. Read gives fewer than asked only at the end of the data.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  // Exactly count bytes, or CArchiveException::endOfFile.
  void ReadExact(void* buffer, UINT count);

  // Text lines: WriteString writes the characters as they are; ReadString
  // reads to the next "\n", dropping it and a "\r" before it.
  void WriteString(const char* text);
  BOOL ReadString(CString& line);

  // A count: 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
  void WriteCount(DWORD count);
  DWORD ReadCount();

  // Objects with their class, written once and referred back to afterwards;
  // null is written as such. ReadObject checks that the object is of the
  // requested class (or derives from it) when one is given.
  void WriteObject(const CObject* object);
  CObject* ReadObject(const CRuntimeClass* requested);
  void WriteClass(const CRuntimeClass* cls);
  // The class of the next class record (schema in *schema). When the record
  // is an object reference instead, returns null with its index in *objectTag
  // (a caller without objectTag gets badIndex).
  CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr, DWORD* objectTag = nullptr);
  void SerializeClass(const CRuntimeClass* cls);
  // Counts an object as seen without writing it, so later writes refer to it.
  void MapObject(const CObject* object);

  // Loading a collection of objects: a mark before its elements, the
  // nesting its elements are made at, and whether an element was made at
  // that nesting since the mark (not referred back to, nor made deeper
  // down). A collection whose load fails frees those, since nothing else
  // holds them.
  size_t LoadMark() const { return loaded_.size(); }
  int LoadDepth() const { return depth_; }
  bool MadeSince(const CObject* object, size_t mark, int depth) const;

  // While an object of a versionable class loads: the schema stored for
  // it, once; (UINT)-1 afterwards and at other times.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { schema_ = schema; }

  CArchive& operator<<(BYTE v) { return PutLE(v); }
  CArchive& operator<<(char v) { return PutLE(static_cast<BYTE>(v)); }
  CArchive& operator<<(signed char v) { return PutLE(static_cast<BYTE>(v)); }
  CArchive& operator<<(WORD v) { return PutLE(v); }
  CArchive& operator<<(int16_t v) { return PutLE(static_cast<WORD>(v)); }
  CArchive& operator<<(DWORD v) { return PutLE(v); }
  CArchive& operator<<(int32_t v) { return PutLE(static_cast<DWORD>(v)); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(bool v) { return PutLE(static_cast<BYTE>(v ? 1 : 0)); }
  CArchive& operator<<(const char* text);  // as a CString; null as ""
  CArchive& operator<<(long) = delete;
  CArchive& operator<<(unsigned long) = delete;
  CArchive& operator<<(long long) = delete;
  CArchive& operator<<(unsigned long long) = delete;
  CArchive& operator<<(const void*) = delete;  // no pointers but objects'

  CArchive& operator>>(BYTE& v) { return GetLE(v); }
  CArchive& operator>>(char& v);
  CArchive& operator>>(signed char& v);
  CArchive& operator>>(WORD& v) { return GetLE(v); }
  CArchive& operator>>(int16_t& v);
  CArchive& operator>>(DWORD& v) { return GetLE(v); }
  CArchive& operator>>(int32_t& v);
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(bool& v);  // any non-zero byte is true
  CArchive& operator>>(long&) = delete;
  CArchive& operator>>(unsigned long&) = delete;

  // The string forms (used by the CString operators).
  void WriteCString(const char* data, size_t length);
  CString ReadCString();

  CDocument* m_pDocument = nullptr;  // the document being serialized, if any

  // Objects nested deeper than this are taken as damage, not data.
  static constexpr int kMaxObjectDepth = 512;

 private:
  template <class T>
  CArchive& PutLE(T v) {
    BYTE b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * i));
    Write(b, sizeof(T));
    return *this;
  }
  template <class T>
  CArchive& GetLE(T& v) {
    BYTE b[sizeof(T)];
    ReadExact(b, sizeof(T));
    uint64_t x = 0;
    for (size_t i = 0; i < sizeof(T); ++i) x |= static_cast<uint64_t>(b[i]) << (8 * i);
    v = static_cast<T>(x);
    return *this;
  }
  void CheckStoring();
  void CheckLoading();
  void FillBuffer();
  void FlushBuffer();
  [[noreturn]] void Fail(int cause, const char* detail) const;
  CString FileName() const;

  struct Loaded {
    CRuntimeClass* cls = nullptr;  // set for a class record
    CObject* object = nullptr;     // set for an object (null only at index 0)
    UINT schema = 0;
    int depth = 0;                 // the nesting at which the object was made
  };

  CFile* file_;
  UINT mode_;
  std::vector<BYTE> buf_;
  size_t cur_ = 0;  // storing: bytes buffered; loading: next byte to take
  size_t end_ = 0;  // loading: bytes in the buffer
  UINT schema_ = static_cast<UINT>(-1);
  int depth_ = 0;
  bool closed_ = false;
  DWORD mapCount_ = 1;                                 // storing: next index
  std::unordered_map<const void*, DWORD> stored_;      // storing: class or object -> index
  std::vector<Loaded> loaded_;                         // loading: by index
};

CArchive& operator<<(CArchive& ar, const CString& s);
CArchive& operator>>(CArchive& ar, CString& s);
CArchive& operator<<(CArchive& ar, const CObject* object);
CArchive& operator>>(CArchive& ar, CObject*& object);

// Loading a pointer to a framework class: the object must be of that class.
template <class T>
  requires std::derived_from<T, CObject> && (!std::same_as<T, CObject>)
CArchive& operator>>(CArchive& ar, T*& object) {
  object = static_cast<T*>(ar.ReadObject(T::GetThisClass()));
  return ar;
}
