// Objects in streams, and value records.
#include "platform/ole/persist.h"

#include <cstring>
#include <string>

namespace platform::ole {

// Stores COM objects and single VARIANT values on a stream, with ids, types, numbers and counts in
// little-endian order. The reading and writing rest on readExact and writeExact, which turn a
// short transfer into an error, so callers need only test the HRESULT. An object is its 16-byte
// class id followed by what its own Save writes, and loading creates only classes from the
// caller's list. A value is a 2-byte type followed by a number, an object or counted text, and the
// reader must take these fields in the order the writer puts them.
HRESULT readExact(IStream* stream, void* buffer, ULONG size) {
  if (!stream) return E_POINTER;
  ULONG got = 0;
  const HRESULT hr = stream->Read(buffer, size, &got);
  if (FAILED(hr)) return hr;
  return got == size ? S_OK : STG_E_READFAULT;
}

HRESULT writeExact(IStream* stream, const void* data, ULONG size) {
  if (!stream) return E_POINTER;
  ULONG put = 0;
  const HRESULT hr = stream->Write(data, size, &put);
  if (FAILED(hr)) return hr;
  return put == size ? S_OK : STG_E_WRITEFAULT;
}

// A failed Seek, or a position past the end, counts as nothing left: position 12 in a stream of 10
// bytes gives 0 and does not wrap round to a huge number.
uint64_t bytesLeft(IStream* stream) {
  uint64_t pos = 0;
  if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &pos))) return 0;
  const uint64_t size = stream->Size();
  return pos < size ? size - pos : 0;
}

namespace {

template <class T>
void putLE(uint8_t* out, T v) {
  // Shifting makes the layout independent of the machine's byte order: the 16-bit value 0x1234 is
  // stored as 34 12.
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
template <class T>
T getLE(const uint8_t* in) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return static_cast<T>(v);
}

// The bytes a number of that type takes in a record, 0 for other types.
unsigned numberSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_BOOL: case VT_UI2: return 2;
    case VT_I4: case VT_R4: case VT_ERROR: case VT_UI4: case VT_INT: case VT_UINT: return 4;
    case VT_R8: case VT_CY: case VT_DATE: return 8;
    // 0 sends a value to the object or text form. Reader and writer both decide by this table, so
    // changing a type's size makes records already written unreadable.
    default: return 0;
  }
}

}  // namespace

HRESULT writeClassId(IStream* stream, REFCLSID id) {
  uint8_t b[16];
  putLE(b, id.Data1);
  putLE(b + 4, id.Data2);
  putLE(b + 6, id.Data3);
  std::memcpy(b + 8, id.Data4, 8);
  return writeExact(stream, b, sizeof b);
}

HRESULT readClassId(IStream* stream, CLSID* out) {
  uint8_t b[16];
  const HRESULT hr = readExact(stream, b, sizeof b);
  if (FAILED(hr)) return hr;
  out->Data1 = getLE<uint32_t>(b);
  out->Data2 = getLE<uint16_t>(b + 4);
  out->Data3 = getLE<uint16_t>(b + 6);
  std::memcpy(out->Data4, b + 8, 8);
  return S_OK;
}

HRESULT writeValueRecord(IStream* stream, const VARIANT& value) {
  uint8_t b[10];
  putLE(b, value.vt);
  // A number goes with its type in one write: records are many and small.
  if (const unsigned n = numberSize(value.vt)) {
    // The union is read by width, not by type, so a VT_R4 passes through ulVal with its bits
    // unchanged. A VT_I4 (type 3) of value 5 becomes the six bytes 03 00 05 00 00 00.
    switch (n) {
      case 1: b[2] = value.bVal; break;
      case 2: putLE(b + 2, value.uiVal); break;
      case 4: putLE(b + 2, value.ulVal); break;
      default: {
        uint64_t bits;
        std::memcpy(&bits, &value.dblVal, 8);  // R8, CY and DATE share the eight bytes
        putLE(b + 2, bits);
      }
    }
    return writeExact(stream, b, 2 + n);
  }
  // From here on the type goes out on its own, so a later failure leaves an incomplete record in
  // the stream.
  HRESULT hr = writeExact(stream, b, 2);
  if (FAILED(hr)) return hr;
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    IUnknown* obj = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
    // A null pointer still writes a class id, CLSID_NULL, so the record stays complete and reads
    // back as null.
    if (!obj) return OleSaveToStream(nullptr, stream);
    void* p = nullptr;
    hr = obj->QueryInterface(IID_IPersistStream, &p);
    if (FAILED(hr) || !p) return E_NOINTERFACE;
    auto* persist = static_cast<IPersistStream*>(p);
    hr = OleSaveToStream(persist, stream);
    persist->Release();
    return hr;
  }
  VariantGuard text;
  const VARIANT* s = &value;
  // Types with no form of their own are stored as text behind their original type, which
  // readValueRecord uses to convert them back.
  if (value.vt != VT_BSTR) {
    hr = VariantChangeType(&text.v, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    s = &text.v;
  }
  if (!s->bstrVal) {
    // Count 0 marks a null string; an empty but allocated one gets count 2, for its terminator
    // alone.
    putLE(b, uint32_t{0});
    return writeExact(stream, b, 4);
  }
  const uint32_t len = SysStringByteLen(s->bstrVal);
  // The count is in bytes and includes the terminator: 4 bytes of text give 6.
  putLE(b, len + 2);
  hr = writeExact(stream, b, 4);
  if (SUCCEEDED(hr)) hr = writeExact(stream, s->bstrVal, len);
  const uint8_t zeros[2] = {0, 0};
  if (SUCCEEDED(hr)) hr = writeExact(stream, zeros, 2);
  return hr;
}

HRESULT readValueRecord(IStream* stream, VARIANT* out, const std::vector<AllowedClass>& allowed) {
  if (!out) return E_POINTER;
  uint8_t b[8];
  HRESULT hr = readExact(stream, b, 2);
  if (FAILED(hr)) return hr;
  const auto vt = getLE<VARTYPE>(b);
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (const unsigned n = numberSize(vt)) {
    hr = readExact(stream, b, n);
    if (FAILED(hr)) return hr;
    switch (n) {
      case 1: v.bVal = b[0]; break;
      case 2: v.uiVal = getLE<uint16_t>(b); break;
      case 4: v.ulVal = getLE<uint32_t>(b); break;
      default: {
        const uint64_t bits = getLE<uint64_t>(b);
        std::memcpy(&v.dblVal, &bits, 8);
      }
    }
    // out is cleared only once the value has been read, so a failed read leaves the caller's value
    // alone. It must hold an initialized VARIANT, because VariantClear looks at its old type.
    VariantClear(out);
    *out = v;
    return S_OK;
  }
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    void* p = nullptr;
    // The interface requested must match the cast below. Its reference passes to out with the
    // copy; p stays null for a stored null object, which is still a success.
    hr = OleLoadFromStream(stream, allowed, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
    if (FAILED(hr)) return hr;
    if (vt == VT_DISPATCH) v.pdispVal = static_cast<IDispatch*>(p);
    else v.punkVal = static_cast<IUnknown*>(p);
    VariantClear(out);
    *out = v;
    return S_OK;
  }
  hr = readExact(stream, b, 4);
  if (FAILED(hr)) return hr;
  const uint32_t count = getLE<uint32_t>(b);
  VariantGuard text;
  text.v.vt = VT_BSTR;
  text.v.bstrVal = nullptr;
  if (count == 1) return STG_E_READFAULT;  // not even its terminator
  if (count > 1) {
    // Never more than the stream holds: a bad count reads nothing.
    if (count > bytesLeft(stream)) return STG_E_READFAULT;
    text.v.bstrVal = SysAllocStringByteLen(nullptr, count - 2);
    if (!text.v.bstrVal) return E_OUTOFMEMORY;
    hr = readExact(stream, text.v.bstrVal, count - 2);
    // SysAllocStringByteLen supplies its own terminator, so the stored one is read into b and
    // dropped, leaving the stream at the next record.
    if (SUCCEEDED(hr)) hr = readExact(stream, b, 2);
    if (FAILED(hr)) return hr;
  }
  if (vt == VT_BSTR) {
    VariantClear(out);
    *out = text.v;
    // The string belongs to out now; the guard must not go on holding it as well.
    text.v.vt = VT_EMPTY;
    return S_OK;
  }
  // The type it was written as, when the string turns back into one.
  if (vt == VT_EMPTY) {
    // The text was read only to move the stream past it.
    VariantClear(out);
    return S_OK;
  }
  // A failed conversion is no error: the value arrives as a string with S_OK, so callers that need
  // the type must check out->vt.
  if (FAILED(VariantChangeType(out, &text.v, 0, vt))) {
    VariantClear(out);
    *out = text.v;
    text.v.vt = VT_EMPTY;
  }
  return S_OK;
}

}  // namespace platform::ole

HRESULT OleSaveToStream(IPersistStream* object, IStream* stream) {
  if (!stream) return E_POINTER;
  if (!object) return platform::ole::writeClassId(stream, CLSID_NULL);
  CLSID id;
  HRESULT hr = object->GetClassID(&id);
  if (FAILED(hr)) return hr;
  hr = platform::ole::writeClassId(stream, id);
  if (FAILED(hr)) return hr;
  return object->Save(stream, TRUE);
}

HRESULT OleLoadFromStream(IStream* stream, const std::vector<platform::ole::AllowedClass>& allowed, REFIID iid,
                          void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stream) return E_POINTER;
  CLSID id;
  HRESULT hr = platform::ole::readClassId(stream, &id);
  if (FAILED(hr)) return hr;
  // S_OK therefore does not promise an object: *out is null here.
  if (id == CLSID_NULL) return S_OK;
  const platform::ole::AllowedClass* cls = nullptr;
  // The loop does not stop at a match: if an id is listed twice, the later entry with a make
  // function is used.
  for (const auto& a : allowed)
    if (a.clsid == id && a.make) cls = &a;
  if (!cls) return REGDB_E_CLASSNOTREG;
  IUnknown* obj = cls->make();
  if (!obj) return E_OUTOFMEMORY;
  void* p = nullptr;
  hr = obj->QueryInterface(IID_IPersistStream, &p);
  if (SUCCEEDED(hr) && p) {
    auto* persist = static_cast<IPersistStream*>(p);
    hr = persist->Load(stream);
    persist->Release();
    // Asked for only after Load succeeded, so the caller does not receive a half-loaded object.
    if (SUCCEEDED(hr)) hr = obj->QueryInterface(iid, out);
  } else {
    hr = E_NOINTERFACE;
  }
  // Drops the reference from make on success and failure alike; after a success the one in *out
  // keeps the object alive.
  obj->Release();
  return hr;
}
