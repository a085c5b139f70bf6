#pragma once
// Objects that keep themselves in streams and storages, and the value
// records of a control's persisted properties.
//
// OleSaveToStream writes an object's class id (16 bytes: Data1, Data2,
// Data3 little-endian, then Data4) and then the object's own data; a null
// object writes the null class id only. OleLoadFromStream reads the class
// id and makes the object only when the caller allows that class: the
// caller names every class it accepts and how one is made, so a stream can
// never make anything else.
//
// A value record (docs/ole-persistence.md) is a 2-byte variant type and the
// value: 1, 2, 4 or 8 bytes for the numbers, an object through
// OleSaveToStream for VT_DISPATCH and VT_UNKNOWN, and for every other type
// the value as a string: a 4-byte count (the string's byte length + 2, or
// 0 for a null string), the bytes and two zero bytes.
#include <vector>

#include "platform/ole/variant.h"
#include "platform/storage/storage.h"

inline constexpr IID IID_IPersist = zevInterfaceId(0x30);
inline constexpr IID IID_IPersistStream = zevInterfaceId(0x31);
inline constexpr IID IID_IPersistStreamInit = zevInterfaceId(0x32);
inline constexpr IID IID_IPersistStorage = zevInterfaceId(0x33);

inline constexpr CLSID CLSID_NULL{};

class IPersist : public IUnknown {
 public:
  virtual HRESULT GetClassID(CLSID* out) = 0;

 protected:
  ~IPersist() = default;
};

class IPersistStream : public IPersist {
 public:
  // S_OK when changed since the last complete Save with clearDirty, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(uint64_t* size) = 0;

 protected:
  ~IPersistStream() = default;
};

class IPersistStreamInit : public IPersist {
 public:
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(uint64_t* size) = 0;
  // The defaults, as a new object has them.
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

// The same data in the stream "Contents" of the object's storage.
class IPersistStorage : public IPersist {
 public:
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};

namespace platform::ole {

// A class the caller of OleLoadFromStream allows, and how one is made: a
// new object with one reference.
struct AllowedClass {
  CLSID clsid;
  IUnknown* (*make)();
};

// Exactly size bytes, or STG_E_READFAULT (a short stream; what was read is
// consumed), or the stream's own error.
HRESULT readExact(IStream* stream, void* buffer, ULONG size);
HRESULT writeExact(IStream* stream, const void* data, ULONG size);
HRESULT readClassId(IStream* stream, CLSID* out);
HRESULT writeClassId(IStream* stream, REFCLSID clsid);
// The bytes from the stream's position to its end.
uint64_t bytesLeft(IStream* stream);

// One value record; read gives the variant the record holds (objects made
// through OleLoadFromStream with the classes allowed, the string form as
// VT_BSTR).
HRESULT writeValueRecord(IStream* stream, const VARIANT& value);
HRESULT readValueRecord(IStream* stream, VARIANT* out, const std::vector<AllowedClass>& allowed);

}  // namespace platform::ole

// object may be null. E_NOINTERFACE when it has no IPersistStream.
HRESULT OleSaveToStream(IPersistStream* object, IStream* stream);
// The next object of the stream, as interface iid in *out (null for the
// null class id). REGDB_E_CLASSNOTREG, and nothing made, for a class the
// caller did not allow; the object's Load error (the object is released)
// for data it cannot read; STG_E_READFAULT for a stream too short for the
// class id.
HRESULT OleLoadFromStream(IStream* stream, const std::vector<platform::ole::AllowedClass>& allowed, REFIID iid,
                          void** out);
