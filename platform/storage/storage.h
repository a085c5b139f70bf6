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

struct IStream {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // S_OK also when fewer bytes were there (read says how many).
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual uint64_t Size() const = 0;

 protected:
  virtual ~IStream() = default;
};

struct IStorage {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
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
HRESULT StgOpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                       IStorage** out);

namespace platform::storage {
std::u16string widen(const std::string& utf8);
std::string narrow(const std::u16string& text);
}  // namespace platform::storage
