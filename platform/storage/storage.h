#pragma once
// Structured storage: a compound file holds storages (folders) and streams
// (byte sequences), named by wide strings, each name unique in its storage
// without regard to case (at most 31 characters).
//
// The document is read whole when it is opened and kept in memory; every
// Commit that follows a change writes the whole file again, through a
// temporary file renamed over it (real compound files, written by libgsf).
// Releasing the root commits what is left, as in direct mode, where every
// write reaches the file.
//
// Sharing: a document opened for writing or with STGM_SHARE_EXCLUSIVE or
// STGM_SHARE_DENY_WRITE excludes every other open of it, in any process,
// until its root is released (STG_E_SHAREVIOLATION); readers that deny
// nothing share. An element of an open document is open at most once at a
// time (STG_E_ACCESSDENIED), as compound files require.
//
// The share rules hold between processes through a lock file per document in
// the user's runtime folder (platform/win32/filemap.h), not through the
// document itself, which every commit replaces.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

using HRESULT = int32_t;
using OLECHAR = WCHAR;
using LPCOLESTR = const OLECHAR*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020u);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_DIRECT = 0x0;
constexpr DWORD STGM_TRANSACTED = 0x10000;  // accepted; Commit writes either way
constexpr DWORD STGM_FAILIFTHERE = 0x0;
constexpr DWORD STGM_CREATE = 0x1000;

constexpr DWORD STGC_DEFAULT = 0;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// Interface and class identifiers.
struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  bool operator==(const GUID&) const = default;
};
using IID = GUID;
using REFIID = const IID&;

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// Every object that crosses between a host, a control and the objects they
// hand each other (streams, storages, dispatch, fonts): its references, and
// its other interfaces by identifier. QueryInterface answers E_NOINTERFACE
// (and a null *out) unless the object says otherwise.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** out) {
    if (out) *out = nullptr;
    (void)iid;
    return E_NOINTERFACE;
  }
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The identifiers of this system's interfaces: one family, told apart by
// the first field.
constexpr IID zevInterfaceId(uint32_t n) { return IID{0x5A0E0000u + n, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x46}}; }
inline constexpr IID IID_IUnknown = zevInterfaceId(0x00);
inline constexpr IID IID_IStream = zevInterfaceId(0x0C);
inline constexpr IID IID_IStorage = zevInterfaceId(0x0B);

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

struct STATSTG {
  std::u16string name;  // empty with STATFLAG_NONAME, and for a stream on memory
  DWORD type = 0;       // STGTY_
  uint64_t cbSize = 0;  // a stream's bytes
  DWORD grfMode = 0;    // how it was opened
  GUID clsid;           // a storage's class; null for streams
};

struct IStream : IUnknown {
  // S_OK also when fewer bytes were there (read says how many).
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual uint64_t Size() const = 0;
  // The stream's name (unless STATFLAG_NONAME), size and mode.
  virtual HRESULT Stat(STATSTG* out, DWORD flags) = 0;

 protected:
  virtual ~IStream() = default;
};

struct IStorage : IUnknown {
  // Without STGM_CREATE an existing element gives STG_E_FILEALREADYEXISTS;
  // with it, the element is replaced.
  virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** out) = 0;
  virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** out) = 0;
  virtual HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** out) = 0;
  virtual HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                              IStorage** out) = 0;
  virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
  // Writes the document when something changed since it was last written.
  virtual HRESULT Commit(DWORD flags) = 0;
  // The names of the elements, in name order (streams and storages).
  virtual std::vector<std::u16string> ElementNames() const = 0;

 protected:
  virtual ~IStorage() = default;
};

// A new compound file; an existing file gives STG_E_FILEALREADYEXISTS
// unless STGM_CREATE replaces it. The replacement is built in memory: the
// file keeps its old content until the first successful Commit (or the
// release of the root) writes the new document over it.
HRESULT StgCreateDocfile(LPCOLESTR name, DWORD mode, DWORD reserved, IStorage** out);
// STG_E_FILENOTFOUND when missing, STG_E_INVALIDHEADER when the file is not
// a readable compound file, STG_E_SHAREVIOLATION when another open excludes it.
// A stream on memory of its own, empty, growing as it is written (hglobal
// must be null: a stream over memory that someone else holds is not
// offered). deleteOnRelease is accepted and always true: the memory goes
// with the stream's last reference.
HRESULT CreateStreamOnHGlobal(void* hglobal, BOOL deleteOnRelease, IStream** out);
HRESULT StgOpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                       IStorage** out);

namespace platform::storage {
std::u16string widen(const std::string& utf8);
std::string narrow(const std::u16string& text);
}  // namespace platform::storage
