// Control modules, their factories and controls, and the host's sites.
#include "platform/ole/olectl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/resource.h"

namespace {

// Kept in a function-local static because factories enter themselves from the constructors of
// static objects: the vector is made at the first call, whatever order those objects come to life
// in. It is complete before the first factory is, so it also outlives the static factories that
// take themselves out again. The pointers are not owned.
std::vector<COleObjectFactory*>& factories() {
  static std::vector<COleObjectFactory*> f;
  return f;
}

// Live-object counts by module state. An entry stays only while its count is above zero, so a
// module that was never locked and one whose last object has gone both read as 0.
std::map<AFX_MODULE_STATE*, LONG>& lockCounts() {
  static std::map<AFX_MODULE_STATE*, LONG> c;
  return c;
}

std::string moduleFileName(HINSTANCE module) {
  char buf[1024] = {};
  GetModuleFileName(module, buf, sizeof buf);
  return buf;
}

// Reads at most 511 characters of a string resource. The buffer starts zeroed, so when nothing is
// written to it the result is empty, and an empty class name is refused at registration.
CString moduleString(HINSTANCE module, UINT id) {
  char buf[512] = {};
  LoadString(module, id, buf, sizeof buf);
  return CString(buf);
}

}  // namespace

// ----- Module and factories -------------------------------------------------------

namespace platform::ole {
// Ties InitInstance and ExitInstance to the lifetime of this object. It keeps a reference to the
// module object and does not own it, so the module object must be made before it and outlive it.
ModuleLife::ModuleLife(COleControlModule& a, const void* an) : app(a), anchor(an) { app.InitInstance(); }
ModuleLife::~ModuleLife() { app.ExitInstance(); }
}  // namespace platform::ole

// The anchor is an address inside the module that defines the factory. It is stored here and used
// later to find which module's state belongs to the factory. A null program identifier is kept as
// an empty string.
COleObjectFactory::COleObjectFactory(REFCLSID clsid, CCmdTarget* (*create)(), LPCTSTR progId, const void* anchor)
    : m_clsid(clsid), m_create(create), m_progId(progId ? progId : ""), m_anchor(anchor) {
  factories().push_back(this);
}

COleObjectFactory::~COleObjectFactory() {
  auto& f = factories();
  f.erase(std::remove(f.begin(), f.end(), this), f.end());
}

// Resolved at first use: while the module's static objects are made, the
// loader does not know the module yet.
AFX_MODULE_STATE* COleObjectFactory::moduleState() const { return AfxModuleStateOf(m_anchor); }
HINSTANCE COleObjectFactory::moduleHandle() const { return moduleState()->m_hCurrentInstanceHandle; }

// The base can only take a class out. Registering needs the type name, bitmap, flags and type
// library, which it does not hold, so a factory that does not override this answers FALSE and
// makes UpdateRegistryAll report failure.
BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(m_clsid, m_progId.c_str());
  return FALSE;  // a factory says what it registers
}

// The module's state is current while the object is constructed, so that resources looked up in
// its constructor are the module's. Controls and property pages also keep that state for the later
// calls that arrive from a host; a control learns its class identifier here too, which GetClassID
// and GetMiscStatus depend on.
CCmdTarget* COleObjectFactory::CreateObject() {
  AFX_MANAGE_STATE(moduleState());
  CCmdTarget* obj = m_create();
  if (auto* ctl = dynamic_cast<COleControl*>(obj)) {
    ctl->SetModuleState(moduleState());
    ctl->SetClassID(m_clsid);
  }
  if (auto* page = dynamic_cast<COlePropertyPage*>(obj)) page->SetModuleState(moduleState());
  return obj;
}

// Works on the factories of the current module only, since the list is shared by the modules that
// register in it. It walks a copy, so a change to the list during an update cannot upset the loop,
// and it goes on after a failure so that the remaining classes are still handled.
BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister) {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  BOOL ok = TRUE;
  for (COleObjectFactory* f : std::vector<COleObjectFactory*>(factories()))
    if (f->moduleState() == state && !f->UpdateRegistry(bRegister)) ok = FALSE;
  return ok;
}

// The caller must have made the module's state current first, as AfxDllGetClassObject does. Two
// modules may hold a factory for the same identifier; the state test keeps one from answering for
// the other.
COleObjectFactory* COleObjectFactory::find(REFCLSID clsid) {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  for (COleObjectFactory* f : factories())
    if (f->m_clsid == clsid && f->moduleState() == state) return f;
  return nullptr;
}

// Fills a ControlClass from the module's own resources and file name and enters it. A string
// resource that yields no name fails the whole registration, because registerControlClass refuses
// an empty name.
BOOL AfxOleRegisterControlClass(HINSTANCE module, REFCLSID clsid, LPCTSTR progId, UINT idTypeName, UINT idBitmap,
                                int regFlags, DWORD miscStatus, const GUID& tlid, WORD verMajor, WORD verMinor) {
  platform::ole::ControlClass c;
  c.clsid = clsid;
  c.progId = progId ? progId : "";
  c.name = moduleString(module, idTypeName).GetString();
  c.file = moduleFileName(module);
  c.typeLib = StringFromCLSID(tlid);
  // Decimal parts joined by a dot: major 1 and minor 0 give "1.0".
  c.typeLibVersion = std::to_string(verMajor) + "." + std::to_string(verMinor);
  // Free threading wins when both flags are set; with neither, the model is left empty, which
  // stands for the main thread.
  c.threadingModel = (regFlags & afxRegFreeThreading) ? "Free" : (regFlags & afxRegApartmentThreading) ? "Apartment" : "";
  c.miscStatus = miscStatus;
  c.toolboxBitmap = static_cast<int>(idBitmap);
  c.insertable = (regFlags & afxRegInsertable) != 0;
  return platform::ole::registerControlClass(c) == S_OK;
}

// No threading model is passed, so the page's entry has none. Only S_OK counts as success.
BOOL AfxOleRegisterPropertyPageClass(HINSTANCE module, REFCLSID clsid, UINT idTypeName) {
  return platform::ole::registerPageClass(clsid, moduleString(module, idTypeName).GetString(),
                                          moduleFileName(module)) == S_OK;
}

// Taking out a class that was not registered answers S_FALSE, which SUCCEEDED accepts, so
// unregistering twice is not an error. The program identifier is not needed:
// unregisterControlClass finds it from the class.
BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCTSTR) { return SUCCEEDED(platform::ole::unregisterControlClass(clsid)); }

// Reads the type library from the module's TYPELIB resource number 1, parses it and registers it
// under the module's file name. The bytes are taken with the resource's own size, since binary
// data may hold zero bytes.
BOOL AfxOleRegisterTypeLib(HINSTANCE module, const GUID& tlid) {
  HRSRC r = FindResource(module, MAKEINTRESOURCE(1), "TYPELIB");
  if (!r) return FALSE;
  const auto* data = static_cast<const char*>(LockResource(LoadResource(module, r)));
  if (!data) return FALSE;
  platform::ole::TypeLibrary lib;
  if (platform::ole::parseTypeLibrary(std::string(data, SizeofResource(module, r)), &lib) != S_OK) return FALSE;
  // The embedded library must be the one the caller names. Without this test the controls could
  // point to a type library identifier that was never entered.
  if (!(lib.libid == tlid)) return FALSE;
  return platform::ole::registerTypeLibrary(lib, moduleFileName(module)) == S_OK;
}

BOOL AfxOleUnregisterTypeLib(const GUID& tlid) { return SUCCEEDED(platform::ole::unregisterTypeLibrary(tlid)); }

// The map makes a missing entry at 0, so the first lock of a module gives 1.
void AfxOleLockApp(AFX_MODULE_STATE* state) { ++lockCounts()[state]; }
// Drops the entry when the count reaches 0. After two locks, one unlock leaves 1 and
// AfxDllCanUnloadNow still answers S_FALSE; the second erases the entry and it answers S_OK. An
// unlock for a state with no entry does nothing.
void AfxOleUnlockApp(AFX_MODULE_STATE* state) {
  auto it = lockCounts().find(state);
  if (it != lockCounts().end() && --it->second <= 0) lockCounts().erase(it);
}
LONG AfxOleLockCount(AFX_MODULE_STATE* state) {
  auto it = lockCounts().find(state);
  return it == lockCounts().end() ? 0 : it->second;
}

// Hands out the factory object itself, without a reference: it belongs to the module. The pointer
// travels as void* and createObjectOfClass casts it back to COleObjectFactory, so both ends must
// agree on exactly that type.
HRESULT AfxDllGetClassObject(AFX_MODULE_STATE* state, REFCLSID clsid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  AFX_MANAGE_STATE(state);
  COleObjectFactory* f = COleObjectFactory::find(clsid);
  if (!f) return CLASS_E_CLASSNOTAVAILABLE;
  *out = f;
  return S_OK;
}

HRESULT AfxDllCanUnloadNow(AFX_MODULE_STATE* state) { return AfxOleLockCount(state) == 0 ? S_OK : S_FALSE; }

// ----- Colours -------------------------------------------------------------------

HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE palette, COLORREF* out) {
  // The default palette: the sixteen colours of every display, then the
  // four the system adds.
  static constexpr COLORREF kDefault[20] = {
      RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
      RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
      RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
      RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};
  // Indexed colours are resolved against the fixed table above, so a caller's own palette is
  // refused instead of being silently ignored.
  if (palette) return E_INVALIDARG;
  COLORREF c = 0;
  // The top byte picks the form. 0x00 is a plain RGB value and 0x02 an RGB value whose marker byte
  // is stripped. 0x0100000D is entry 13 of the table, RGB(255, 0, 0). 0x80000005 is system colour
  // 5. Any other top byte, or an index past the end, is E_INVALIDARG and leaves the output
  // untouched.
  switch (color >> 24) {
    case 0x00: c = color; break;
    case 0x02: c = color & 0x00FFFFFFu; break;
    case 0x01:
      if ((color & 0x00FFFFFFu) >= 20) return E_INVALIDARG;
      c = kDefault[color & 0xFFFFu];
      break;
    case 0x80:
      if ((color & 0x00FFFFFFu) > static_cast<OLE_COLOR>(COLOR_INFOBK)) return E_INVALIDARG;
      c = GetSysColor(static_cast<int>(color & 0xFFu));
      break;
    default: return E_INVALIDARG;
  }
  // The output may be null: the call then only checks whether the colour is valid.
  if (out) *out = c;
  return S_OK;
}

// ----- Fonts -------------------------------------------------------------------

COleFontObject::COleFontObject() = default;

// Deletes the handles whatever their hold counts, so a handle must not be used after its font
// object has gone.
COleFontObject::~COleFontObject() {
  for (const Handle& h : m_handles) ::DeleteObject(h.font);
}

IUnknown* COleFontObject::Make() { return static_cast<IDispatch*>(new COleFontObject); }

// IUnknown and IDispatch are answered with the same pointer. The class has several interface
// bases, so the casts choose which one the caller gets, and a cast to a different base here would
// give the wrong vtable.
HRESULT COleFontObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IFontDisp) *out = static_cast<IDispatch*>(this);
  else if (iid == IID_IFont) *out = static_cast<IFont*>(this);
  else if (iid == IID_IPersistStream || iid == IID_IPersist) *out = static_cast<IPersistStream*>(this);
  else return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

uint32_t COleFontObject::AddRef() { return ++m_refs; }
// The count is copied before the delete because the member no longer exists afterwards.
uint32_t COleFontObject::Release() {
  const uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// The identifiers 0, 2, 3, 4 and 7 are what COleControl::SetFont asks another font object for, so
// they must stay as they are. The empty entry ends the table.
const platform::ole::DispMap* COleFontObject::dispatchMap() {
  static const platform::ole::DispEntry entries[] = {
      DISP_PROPERTY_EX_ID(COleFontObject, "Name", 0, GetName, SetName, VT_BSTR)
      DISP_PROPERTY_EX_ID(COleFontObject, "Size", 2, GetSize, SetSize, VT_R8)
      DISP_PROPERTY_EX_ID(COleFontObject, "Bold", 3, GetBold, SetBold, VT_BOOL)
      DISP_PROPERTY_EX_ID(COleFontObject, "Italic", 4, GetItalic, SetItalic, VT_BOOL)
      DISP_PROPERTY_EX_ID(COleFontObject, "Weight", 7, GetWeight, SetWeight, VT_I2)
      platform::ole::DispEntry{}};
  static const platform::ole::DispMap map{nullptr, entries};
  return &map;
}

// The current handle no longer matches: it goes now, or when its last
// holder lets go.
void COleFontObject::changed() {
  // A handle that nobody holds is deleted at once. One with holds stays in the list, marked as not
  // current, until ReleaseHfont takes its last hold. The iterator advances only when nothing was
  // erased, because erase already returns the next element.
  for (auto it = m_handles.begin(); it != m_handles.end();) {
    it->current = false;
    if (it->holds == 0) {
      ::DeleteObject(it->font);
      it = m_handles.erase(it);
    } else {
      ++it;
    }
  }
  // The dirty mark is set before the callback, so a listener already sees the font as changed.
  m_dirty = true;
  if (onChanged) onChanged();
}

void COleFontObject::SetName(LPCTSTR name) {
  m_name = name;
  changed();
}
void COleFontObject::SetSize(double size) {
  // Written as a negated comparison so that a NaN is refused along with zero and negative sizes.
  // The upper limit is 1000 points, the same as Load accepts.
  if (!(size > 0) || size > 1000) platform::ole::throwDispatchError(E_INVALIDARG);
  m_size = size;
  changed();
}
void COleFontObject::SetBold(BOOL bold) {
  // Bold and weight are two views of one setting and change together. Setting bold gives FW_BOLD
  // (700) and clearing it gives FW_NORMAL (400), so an earlier weight such as 500 is lost either
  // way.
  m_bold = bold ? TRUE : FALSE;
  m_weight = m_bold ? FW_BOLD : FW_NORMAL;
  changed();
}
void COleFontObject::SetItalic(BOOL italic) {
  m_italic = italic ? TRUE : FALSE;
  changed();
}
void COleFontObject::SetWeight(short weight) {
  if (weight < 0 || weight > 1000) platform::ole::throwDispatchError(E_INVALIDARG);
  m_weight = weight;
  // From the other side, 700 and above counts as bold: a weight of 600 leaves bold off, 800 turns
  // it on.
  m_bold = weight >= FW_BOLD;
  changed();
}

// IFont's calls are the dispatch members', with their errors.
#define ZEV_FONT_CALL(body)                      \
  try {                                          \
    body;                                        \
    return S_OK;                                 \
  } catch (const platform::ole::DispatchError& e) { \
    return e.hr;                                 \
  }

HRESULT COleFontObject::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = GetName();
  return S_OK;
}
HRESULT COleFontObject::put_Name(const char* name) {
  // An empty name is refused here, which keeps the font in a state that Load would accept again.
  if (!name || !*name) return E_INVALIDARG;
  ZEV_FONT_CALL(SetName(name))
}
HRESULT COleFontObject::get_Size(CY* size) {
  if (!size) return E_POINTER;
  // CY holds ten-thousandths, so 8.25 points becomes 82500. Rounding instead of cutting keeps a
  // value that is slightly low in binary from losing a unit.
  size->int64 = std::llround(m_size * 10000.0);
  return S_OK;
}
// Goes through SetSize, so a size out of range comes back as the error code that SetSize throws.
HRESULT COleFontObject::put_Size(CY size) { ZEV_FONT_CALL(SetSize(static_cast<double>(size.int64) / 10000.0)) }
HRESULT COleFontObject::get_Bold(BOOL* bold) {
  if (!bold) return E_POINTER;
  *bold = m_bold;
  return S_OK;
}
HRESULT COleFontObject::put_Bold(BOOL bold) { ZEV_FONT_CALL(SetBold(bold)) }
HRESULT COleFontObject::get_Italic(BOOL* italic) {
  if (!italic) return E_POINTER;
  *italic = m_italic;
  return S_OK;
}
HRESULT COleFontObject::put_Italic(BOOL italic) { ZEV_FONT_CALL(SetItalic(italic)) }
HRESULT COleFontObject::get_Weight(short* weight) {
  if (!weight) return E_POINTER;
  *weight = m_weight;
  return S_OK;
}
HRESULT COleFontObject::put_Weight(short weight) { ZEV_FONT_CALL(SetWeight(weight)) }
#undef ZEV_FONT_CALL

// Returns the handle that matches the present properties, creating it at the first request after a
// change. The height is negative, which asks for character height: 12 points give 120 tenths,
// times 96 over 720, so -16 pixels; 8.25 points round to 83 tenths and give -11. The handle still
// belongs to this object: a caller that needs it beyond the next change must call AddRefHfont.
HRESULT COleFontObject::get_hFont(HFONT* font) {
  if (!font) return E_POINTER;
  for (const Handle& h : m_handles)
    if (h.current) {
      *font = h.font;
      return S_OK;
    }
  // Character height in pixels at 96 dots per inch.
  const int height = -MulDiv(static_cast<int>(std::lround(m_size * 10)), 96, 720);
  HFONT f = ::CreateFont(height, 0, 0, 0, m_weight, m_italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, m_name);
  if (!f) return E_OUTOFMEMORY;
  // The new handle starts with no holds and marked current, so asking again returns it until
  // changed() runs.
  m_handles.push_back({f, 0, true});
  *font = f;
  return S_OK;
}

// Copies the properties only. The clone makes its own handle when asked and has no onChanged
// callback, so changing it does not reach the control that owns the first font.
HRESULT COleFontObject::Clone(IFont** out) {
  if (!out) return E_POINTER;
  auto* c = new COleFontObject;
  c->m_name = m_name;
  c->m_size = m_size;
  c->m_bold = m_bold;
  c->m_italic = m_italic;
  c->m_weight = m_weight;
  *out = c;
  return S_OK;
}

// Compares through the interface, so the other font may be a different implementation. Sizes are
// compared as CY integers, which avoids floating-point noise. Bold is not asked for separately
// because weight already carries it. A property that cannot be read makes the fonts unequal, not
// an error.
HRESULT COleFontObject::IsEqual(IFont* other) {
  if (!other) return E_POINTER;
  BSTR name = nullptr;
  CY size;
  BOOL italic = FALSE;
  short weight = 0;
  if (FAILED(other->get_Name(&name)) || FAILED(other->get_Size(&size)) || FAILED(other->get_Italic(&italic)) ||
      FAILED(other->get_Weight(&weight))) {
    // The name may already have been fetched when a later getter fails, so it is freed on this
    // path too.
    SysFreeString(name);
    return S_FALSE;
  }
  CY mine;
  get_Size(&mine);
  const bool same = name && m_name == CString(name) && size.int64 == mine.int64 && (italic != 0) == (m_italic != 0) &&
                    weight == m_weight;
  SysFreeString(name);
  return same ? S_OK : S_FALSE;
}

// Holds count per handle. Handles that are no longer current are still found here while an earlier
// hold keeps them in the list; a handle this object does not own answers S_FALSE.
HRESULT COleFontObject::AddRefHfont(HFONT font) {
  for (Handle& h : m_handles)
    if (h.font == font) {
      ++h.holds;
      return S_OK;
    }
  return S_FALSE;
}

HRESULT COleFontObject::ReleaseHfont(HFONT font) {
  for (auto it = m_handles.begin(); it != m_handles.end(); ++it)
    if (it->font == font && it->holds > 0) {
      // The last hold deletes the handle only if the font has changed since. A current handle
      // stays cached at zero holds for the next get_hFont. The iterator is dead after the erase,
      // which is why the function returns straight away.
      if (--it->holds == 0 && !it->current) {
        ::DeleteObject(it->font);
        m_handles.erase(it);
      }
      return S_OK;
    }
  return S_FALSE;
}

HRESULT COleFontObject::GetClassID(CLSID* out) {
  if (!out) return E_POINTER;
  *out = CLSID_StdFont;
  return S_OK;
}

// Version 1, flags (1: italic), weight, character set, size in
// ten-thousandths of a point, the name's length and its bytes.
HRESULT COleFontObject::Save(IStream* stream, BOOL clearDirty) {
  const std::string name = m_name.GetString();
  // The length is stored in one byte, so a longer name cannot be written.
  if (name.size() > 255) return E_INVALIDARG;
  std::string b(10, '\0');
  b[0] = 1;
  b[1] = m_italic ? 1 : 0;
  b[2] = static_cast<char>(m_weight & 0xFF);
  b[3] = static_cast<char>((m_weight >> 8) & 0xFF);
  b[4] = static_cast<char>(DEFAULT_CHARSET);
  // Little-endian byte by byte, so the stream is the same on any machine. 8.25 points is 82500, or
  // 0x14244, and is stored as 44 42 01 00; a weight of 400 is stored as 90 01.
  const auto size = static_cast<uint32_t>(std::llround(m_size * 10000.0));
  for (int i = 0; i < 4; ++i) b[5 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  b[9] = static_cast<char>(name.size());
  b += name;
  const HRESULT hr = platform::ole::writeExact(stream, b.data(), static_cast<ULONG>(b.size()));
  // The font stays dirty when the write failed, so that a host knows it must still be saved.
  if (SUCCEEDED(hr) && clearDirty) m_dirty = false;
  return hr;
}

HRESULT COleFontObject::Load(IStream* stream) {
  uint8_t b[10];
  HRESULT hr = platform::ole::readExact(stream, b, sizeof b);
  if (FAILED(hr)) return hr;
  if (b[0] != 1) return STG_E_INVALIDHEADER;
  const auto weight = static_cast<short>(b[2] | (b[3] << 8));
  const uint32_t size = static_cast<uint32_t>(b[5]) | static_cast<uint32_t>(b[6]) << 8 |
                        static_cast<uint32_t>(b[7]) << 16 | static_cast<uint32_t>(b[8]) << 24;
  // Checked before anything is assigned, so a bad header leaves the font as it was. The limits
  // match the setters: weight 0 to 1000, and size up to 10000000 ten-thousandths, which is 1000
  // points.
  if (weight < 0 || weight > 1000 || size == 0 || size > 10000000u || b[9] == 0) return STG_E_INVALIDHEADER;
  char name[256];
  hr = platform::ole::readExact(stream, name, b[9]);
  if (FAILED(hr)) return hr;
  // The stored name has no terminator, so the string is built from the length byte.
  m_name = CString(std::string(name, b[9]).c_str());
  m_italic = (b[1] & 1) ? TRUE : FALSE;
  m_weight = weight;
  m_bold = weight >= FW_BOLD;
  m_size = size / 10000.0;
  // Drops the old handle and tells the listener once for the whole load. changed() also sets the
  // dirty mark, so the mark must be cleared after it: a font just read matches its stream.
  changed();
  m_dirty = false;
  return S_OK;
}

// Ten fixed bytes and the name: "MS Sans Serif" has 13 characters, which makes 23.
HRESULT COleFontObject::GetSizeMax(uint64_t* size) {
  if (!size) return E_POINTER;
  *size = 10 + m_name.GetLength();
  return S_OK;
}

HRESULT COleFontObject::GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) {
  // Resolves the names it can and keeps going after an unknown one, which gets DISPID_UNKNOWN. One
  // unknown name is enough to make the whole answer DISP_E_UNKNOWNNAME.
  HRESULT hr = S_OK;
  for (uint32_t i = 0; i < count; ++i) {
    const auto* e = platform::ole::findDispEntry(dispatchMap(), names[i]);
    ids[i] = e ? e->id : DISPID_UNKNOWN;
    if (!e) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT COleFontObject::Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                               uint32_t* argErr) {
  return platform::ole::invokeDispMap(dispatchMap(), this, id, flags, params, result, argErr);
}

// ----- Property exchange -------------------------------------------------------

BOOL CPropExchange::ExchangeText(LPCTSTR name, CString& value, LPCTSTR def) {
  // With no bag the exchange is a reset, and the value takes its default. When saving, the value
  // goes into the bag; when loading, a missing entry also falls back to the default. TRUE means
  // that the bag was written or that it held the property.
  if (!m_bag) {
    value = def;
    return FALSE;
  }
  if (!m_loading) {
    (*m_bag)[name] = value.GetString();
    return TRUE;
  }
  auto it = m_bag->find(name);
  if (it == m_bag->end()) {
    value = def;
    return FALSE;
  }
  value = it->second.c_str();
  return TRUE;
}

BOOL PX_String(CPropExchange* px, LPCTSTR name, CString& value, LPCTSTR def) {
  return px->ExchangeText(name, value, def);
}

BOOL PX_Long(CPropExchange* px, LPCTSTR name, LONG& value, LONG def) {
  CString text;
  // Numbers travel as decimal text. The present value is formatted first because a save writes it;
  // on a load or reset the text is replaced by the stored value or the default and then parsed
  // back. On a save the variable is left alone.
  text.Format("%d", value);
  const BOOL found = px->ExchangeText(name, text, std::to_string(def).c_str());
  if (px->IsLoading() || px->IsResetting()) value = static_cast<LONG>(std::strtol(text, nullptr, 10));
  return found;
}

BOOL PX_Short(CPropExchange* px, LPCTSTR name, short& value, short def) {
  // The local starts as the present value, so a save, which does not change it, assigns the same
  // value back.
  LONG v = value;
  const BOOL found = PX_Long(px, name, v, def);
  value = static_cast<short>(v);
  return found;
}

BOOL PX_Bool(CPropExchange* px, LPCTSTR name, BOOL& value, BOOL def) {
  // Stored as 1 or 0. On a load, a number other than 0 reads as TRUE.
  LONG v = value ? 1 : 0;
  const BOOL found = PX_Long(px, name, v, def ? 1 : 0);
  value = v != 0;
  return found;
}

// ----- The control -------------------------------------------------------------

BEGIN_MESSAGE_MAP(COleControl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

// The interfaces beside dispatch: each hands QueryInterface to the control
// and counts no references (the control's window decides its end).
#define ZEV_CONTROL_IUNKNOWN                                                                  \
  COleControl* c = nullptr;                                                                   \
  HRESULT QueryInterface(REFIID iid, void** out) override { return c->InternalQueryInterface(iid, out); } \
  uint32_t AddRef() override { return 2; }                                                   \
  uint32_t Release() override { return 1; }

struct COleControl::Interfaces {
  struct PersistStreamInit final : IPersistStreamInit {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetClassID(CLSID* out) override {
      if (!out) return E_POINTER;
      *out = c->m_clsid;
      return S_OK;
    }
    HRESULT IsDirty() override { return c->m_modified ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override { return c->LoadState(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) override { return c->SaveState(stream, clearDirty); }
    HRESULT GetSizeMax(uint64_t* size) override {
      if (!size) return E_POINTER;
      // What a save would write now.
      IStream* m = nullptr;
      // Measures by saving into a memory stream, since the length of the records depends on the
      // present property values. The dirty mark is not cleared, because nothing has really been
      // stored.
      HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &m);
      if (FAILED(hr)) return hr;
      hr = c->SaveState(m, FALSE);
      if (SUCCEEDED(hr)) *size = m->Size();
      m->Release();
      return hr;
    }
    HRESULT InitNew() override {
      // The reset comes first and the clearing after it, so that a fresh control counts as
      // unmodified whatever the reset did.
      c->OnResetState();
      c->m_modified = FALSE;
      return S_OK;
    }
  };
  struct PersistStorage final : IPersistStorage {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetClassID(CLSID* out) override {
      if (!out) return E_POINTER;
      *out = c->m_clsid;
      return S_OK;
    }
    HRESULT IsDirty() override { return c->m_modified ? S_OK : S_FALSE; }
    HRESULT InitNew(IStorage* storage) override {
      if (!storage) return E_POINTER;
      c->OnResetState();
      c->m_modified = FALSE;
      return S_OK;
    }
    HRESULT Load(IStorage* storage) override {
      if (!storage) return E_POINTER;
      IStream* s = nullptr;
      // The state is the same byte layout as in IPersistStreamInit, kept in a stream named
      // "Contents". Save must use the same name, or a control would not find its state again.
      HRESULT hr = storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
      if (FAILED(hr)) return hr;
      hr = c->LoadState(s);
      s->Release();
      return hr;
    }
    HRESULT Save(IStorage* storage, BOOL) override {
      if (!storage) return E_POINTER;
      IStream* s = nullptr;
      HRESULT hr = storage->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
      if (FAILED(hr)) return hr;
      // Clears the modified mark if the whole state was written; SaveState leaves it set on
      // failure.
      hr = c->SaveState(s, TRUE);
      s->Release();
      return hr;
    }
    // The control holds no storage between calls.
    HRESULT SaveCompleted(IStorage*) override { return S_OK; }
    HRESULT HandsOffStorage() override { return S_OK; }
  };
  struct ConnectionPoints final : IConnectionPointContainer {
    ZEV_CONTROL_IUNKNOWN
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      // A control has two points: one for property notifications, and one for events, which
      // answers both to the control's own event interface and to plain IDispatch. The points are
      // members of the control and are handed out without a reference.
      if (iid == IID_IPropertyNotifySink) *out = &c->m_notifyPoint;
      else if (iid == c->m_eventIid || iid == IID_IDispatch) *out = &c->m_eventPoint;
      return *out ? S_OK : CONNECT_E_NOCONNECTION;
    }
  };
  struct PropertyPages final : ISpecifyPropertyPages {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetPages(CAUUID* pages) override {
      if (!pages) return E_POINTER;
      pages->elems = c->m_propPages;
      return S_OK;
    }
  };
  struct View final : IViewObjectEx {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetViewStatus(DWORD* status) override {
      if (!status) return E_POINTER;
      *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
      return S_OK;
    }
    HRESULT Draw(HDC dc, const RECT& bounds) override {
      if (!dc) return E_INVALIDARG;
      // The host calls this in its own module state; the control's drawing needs the resources of
      // its own module.
      AFX_MANAGE_STATE(c->m_moduleState);
      CDC* cdc = CDC::FromHandle(dc);
      const CRect r(bounds);
      c->OnDraw(cdc, r, r);
      return S_OK;
    }
  };
  struct ErrorInfo final : ISupportErrorInfo {
    ZEV_CONTROL_IUNKNOWN
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
      // A control that has set no primary interface answers S_FALSE, even when it is asked about
      // an all-zero identifier.
      return !(c->m_primaryIid == IID{}) && iid == c->m_primaryIid ? S_OK : S_FALSE;
    }
  };
  struct ClassInfo final : IProvideClassInfo2 {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetGUID(DWORD kind, GUID* out) override {
      if (!out) return E_POINTER;
      // Only the default event interface can be asked for; any other kind is refused.
      if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
      *out = c->m_eventIid;
      return S_OK;
    }
  };
  struct Control final : IOleControl {
    ZEV_CONTROL_IUNKNOWN
    // The control takes nothing from ambient properties: it redraws.
    HRESULT OnAmbientPropertyChange(DISPID) override {
      c->InvalidateControl();
      return S_OK;
    }
    HRESULT FreezeEvents(BOOL freeze) override {
      // Freezes nest: after two freezes one thaw leaves events off. A thaw too many is ignored, so
      // the count cannot go below zero and disturb the next freeze. FireEvent sends nothing while
      // the count is above zero.
      if (freeze) ++c->m_freezeEvents;
      else if (c->m_freezeEvents > 0) --c->m_freezeEvents;
      return S_OK;
    }
  };
  struct Object final : IOleObject {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetUserClassID(CLSID* out) override {
      if (!out) return E_POINTER;
      *out = c->m_clsid;
      return S_OK;
    }
    HRESULT GetMiscStatus(DWORD, DWORD* status) override {
      if (!status) return E_POINTER;
      platform::ole::ControlClass cls;
      // The status bits come from the registry entry of the class, not from the control, so a
      // control whose class has been unregistered answers REGDB_E_CLASSNOTREG.
      if (!platform::ole::findControlClass(c->m_clsid, &cls)) return REGDB_E_CLASSNOTREG;
      *status = cls.miscStatus;
      return S_OK;
    }
    HRESULT GetExtent(DWORD, SIZE* size) override {
      if (!size) return E_POINTER;
      *size = c->m_extent;
      return S_OK;
    }
    HRESULT SetExtent(DWORD, const SIZE& size) override {
      if (size.cx < 0 || size.cy < 0) return E_INVALIDARG;
      c->m_extent = size;
      return S_OK;
    }
    HRESULT DoVerb(LONG verb, HWND parent) override {
      if (verb == OLEIVERB_PRIMARY) return S_OK;  // always active, with its own window
      if (verb != OLEIVERB_PROPERTIES) return E_NOTIMPL;
      // With a site, the container shows the pages over its own window; without one, the control
      // opens the frame itself with the given parent.
      if (c->m_controlSite) return c->m_controlSite->ShowPropertyFrame();
      c->OnProperties(CWnd::FromHandle(parent));
      return S_OK;
    }
    HRESULT Close(DWORD) override { return E_NOTIMPL; }  // the host's site ends the control
  };
  struct InPlace final : IOleInPlaceObject {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetWindow(HWND* out) override {
      if (!out) return E_POINTER;
      *out = c->m_hWnd;
      // The output is set in either case: E_FAIL comes with a null window, before creation for
      // instance.
      return c->m_hWnd ? S_OK : E_FAIL;
    }
    HRESULT SetObjectRects(const RECT& position, const RECT& clip) override {
      if (!c->m_hWnd) return E_FAIL;
      return c->OnSetObjectRects(&position, &clip) ? S_OK : E_FAIL;
    }
    HRESULT InPlaceDeactivate() override { return E_NOTIMPL; }
  };
  struct Quick final : IQuickActivate {
    ZEV_CONTROL_IUNKNOWN
    HRESULT QuickActivate(void*, void*) override { return E_NOTIMPL; }
  };
  struct PageProps final : IPageProperties {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetPageProperties(REFCLSID page, std::vector<PageProperty>* out) override {
      if (!out) return E_POINTER;
      // A page with no entry gets an empty list and S_OK, so the caller must test the list rather
      // than the result.
      out->clear();
      for (const auto& [cls, list] : c->m_pageProperties)
        if (cls == page) *out = list;
      return S_OK;
    }
  };
  struct Data final : IDataObject {
    ZEV_CONTROL_IUNKNOWN
    HRESULT GetData(const void*, void*) override { return E_NOTIMPL; }
  };

  // Each part needs its way back to the control, because its QueryInterface and its methods go
  // through it. A part added below must be added here too, or its first call would use a null
  // pointer.
  explicit Interfaces(COleControl* o) {
    persistStream.c = persistStorage.c = points.c = pages.c = view.c = errors.c = o;
    classInfo.c = control.c = object.c = inPlace.c = quick.c = data.c = pageProps.c = o;
  }
  PageProps pageProps;
  PersistStreamInit persistStream;
  PersistStorage persistStorage;
  ConnectionPoints points;
  PropertyPages pages;
  View view;
  ErrorInfo errors;
  ClassInfo classInfo;
  Control control;
  Object object;
  InPlace inPlace;
  Quick quick;
  Data data;
};
#undef ZEV_CONTROL_IUNKNOWN

// The parts and the font object belong to the control for its whole life. The callback captures
// this, so the destructor must cut it before it gives up the font.
COleControl::COleControl() : m_ifaces(new Interfaces(this)), m_font(new COleFontObject) {
  m_font->onChanged = [this] { OnFontChanged(); };
}

// Order matters. Sinks are told first, while the connection points and the parts still exist; each
// is then released, which gives back the reference taken in Advise. A sink must not unadvise from
// inside ConnectionGone, because the lists are being walked in place. The module is unlocked last,
// since an unlocked module may be unloaded.
COleControl::~COleControl() {
  // Sinks that hold a point of this control hear that it goes.
  for (auto* list : {&m_eventSinks, &m_notifySinks})
    for (Connection& k : *list) {
      void* p = nullptr;
      if (SUCCEEDED(k.sink->QueryInterface(IID_IConnectionEnd, &p)) && p) {
        auto* end = static_cast<IConnectionEnd*>(p);
        end->ConnectionGone(list == &m_eventSinks ? static_cast<IConnectionPoint*>(&m_eventPoint) : &m_notifyPoint);
        end->Release();
      }
      k.sink->Release();
    }
  delete m_ifaces;
  // A caller may still hold the font through GetFont. Without this line a later change to it would
  // call into a deleted control.
  m_font->onChanged = nullptr;
  m_font->Release();
  if (m_moduleState) AfxOleUnlockApp(m_moduleState);
}

// Only the dispatch interface counts references. The other parts answer fixed counts, so their
// pointers are handed out as they are, and they are valid just as long as the control. The primary
// interface is served by the dispatch object as well, once one has been set.
HRESULT COleControl::InternalQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Interfaces& i = *m_ifaces;
  if (iid == IID_IUnknown || iid == IID_IDispatch || (!(m_primaryIid == IID{}) && iid == m_primaryIid)) {
    m_xDispatch.AddRef();
    *out = static_cast<IDispatch*>(&m_xDispatch);
  }
  else if (iid == IID_IPersistStreamInit) *out = static_cast<IPersistStreamInit*>(&i.persistStream);
  else if (iid == IID_IPersistStorage) *out = static_cast<IPersistStorage*>(&i.persistStorage);
  else if (iid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer*>(&i.points);
  else if (iid == IID_ISpecifyPropertyPages) *out = static_cast<ISpecifyPropertyPages*>(&i.pages);
  else if (iid == IID_IViewObjectEx) *out = static_cast<IViewObjectEx*>(&i.view);
  else if (iid == IID_ISupportErrorInfo) *out = static_cast<ISupportErrorInfo*>(&i.errors);
  else if (iid == IID_IProvideClassInfo2) *out = static_cast<IProvideClassInfo2*>(&i.classInfo);
  else if (iid == IID_IOleControl) *out = static_cast<IOleControl*>(&i.control);
  else if (iid == IID_IOleObject) *out = static_cast<IOleObject*>(&i.object);
  else if (iid == IID_IOleInPlaceObject) *out = static_cast<IOleInPlaceObject*>(&i.inPlace);
  else if (iid == IID_IQuickActivate) *out = static_cast<IQuickActivate*>(&i.quick);
  else if (iid == IID_IDataObject) *out = static_cast<IDataObject*>(&i.data);
  else if (iid == IID_IPageProperties) *out = static_cast<IPageProperties*>(&i.pageProps);
  else return E_NOINTERFACE;
  return S_OK;
}

// One list per page class: setting it again replaces the earlier list, so GetPageProperties finds
// at most one match.
void COleControl::SetPageProperties(REFCLSID page, std::vector<PageProperty> properties) {
  for (auto& [cls, list] : m_pageProperties)
    if (cls == page) {
      list = std::move(properties);
      return;
    }
  m_pageProperties.emplace_back(page, std::move(properties));
}

// ----- Persistence ---------------------------------------------------------------

namespace {

// Little-endian, independent of the machine: 0x00010000 is written as 00 00 01 00. getLong reads
// the same order back.
void putLong(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getLong(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

// Writes a 12-byte head, which is the version and the two extents, and then one value record for
// each persisted property.
HRESULT COleControl::SaveState(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  uint8_t head[12];
  putLong(head, m_streamVersion);
  putLong(head + 4, static_cast<uint32_t>(m_extent.cx));
  putLong(head + 8, static_cast<uint32_t>(m_extent.cy));
  HRESULT hr = platform::ole::writeExact(stream, head, sizeof head);
  if (FAILED(hr)) return hr;
  // The records are written in the order of m_persisted and the identifier is not passed along
  // with them, so LoadState relies on the same order. Moving an entry, or putting a new one before
  // the end, would give old streams' values to the wrong properties.
  for (DISPID id : m_persisted) {
    platform::ole::VariantGuard v;
    DISPPARAMS none;
    if (FAILED(m_xDispatch.Invoke(id, DISPATCH_PROPERTYGET, &none, &v.v, nullptr, nullptr))) return E_FAIL;
    hr = platform::ole::writeValueRecord(stream, v.v);
    if (FAILED(hr)) return hr;
  }
  // Only a complete write makes the control clean.
  if (clearDirty) m_modified = FALSE;
  return S_OK;
}

HRESULT COleControl::LoadState(IStream* stream) {
  if (!stream) return E_POINTER;
  uint8_t head[8];
  HRESULT hr = platform::ole::readExact(stream, head, 4);
  if (FAILED(hr)) return hr;
  // A later version's extent may differ: it is left and the records follow.
  if (getLong(head) <= m_streamVersion) {
    hr = platform::ole::readExact(stream, head, 8);
    if (FAILED(hr)) return hr;
    m_extent.cx = static_cast<LONG>(getLong(head));
    m_extent.cy = static_cast<LONG>(getLong(head + 4));
  }
  // Object values in the stream may be made only from these classes; the list goes to
  // readValueRecord, which does the reading.
  const std::vector<platform::ole::AllowedClass> allowed = GetLoadableClasses();
  for (DISPID id : m_persisted) {
    platform::ole::VariantGuard v;
    // A stream that ends early, as one saved with fewer properties does, is not an error: the loop
    // stops, the properties not reached keep the values they had, and the load still answers S_OK.
    // A put that fails stops it in the same way, so later records are not applied.
    if (FAILED(platform::ole::readValueRecord(stream, &v.v, allowed))) break;
    // A property put passes its new value as an argument named DISPID_PROPERTYPUT. The value
    // therefore goes through the ordinary setter, with its checks and notifications.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p;
    p.rgvarg = &v.v;
    p.cArgs = 1;
    p.rgdispidNamedArgs = &put;
    p.cNamedArgs = 1;
    if (FAILED(m_xDispatch.Invoke(id, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr))) break;
  }
  return S_OK;
}

std::vector<platform::ole::AllowedClass> COleControl::GetLoadableClasses() const {
  // Just the standard font, which is what the stock Font property stores.
  return {{CLSID_StdFont, &COleFontObject::Make}};
}

// ----- Connection points -----------------------------------------------------------

HRESULT COleControl::XConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(iid == IID_IUnknown) && !(iid == IID_IConnectionPoint)) return E_NOINTERFACE;
  *out = static_cast<IConnectionPoint*>(this);
  return S_OK;
}

HRESULT COleControl::XConnectionPoint::GetConnectionInterface(IID* out) {
  if (!out) return E_POINTER;
  *out = m_events ? m_owner->m_eventIid : IID_IPropertyNotifySink;
  return S_OK;
}

HRESULT COleControl::XConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = &m_owner->m_ifaces->points;
  return S_OK;
}

// Connects a sink and returns a cookie for Unadvise. An event sink is first asked for the
// control's own event interface and then for plain IDispatch, so a generic listener works too.
// Whatever it returns is used as an IDispatch pointer, so a sink's event interface must be one.
// The cookie is 0 when the connection fails.
HRESULT COleControl::XConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  void* p = nullptr;
  if (m_events) {
    if (FAILED(sink->QueryInterface(m_owner->m_eventIid, &p)) || !p)
      if (FAILED(sink->QueryInterface(IID_IDispatch, &p))) p = nullptr;
  } else if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, &p))) {
    p = nullptr;
  }
  if (!p) return CONNECT_E_CANNOTCONNECT;
  // Both points draw cookies from one counter, so a cookie from the event list is not repeated in
  // the notification list.
  auto& list = m_events ? m_owner->m_eventSinks : m_owner->m_notifySinks;
  *cookie = m_owner->m_nextCookie++;
  // QueryInterface gave a reference of its own.
  list.push_back({*cookie, static_cast<IUnknown*>(m_events ? static_cast<IUnknown*>(static_cast<IDispatch*>(p))
                                                           : static_cast<IPropertyNotifySink*>(p))});
  return S_OK;
}

HRESULT COleControl::XConnectionPoint::Unadvise(DWORD cookie) {
  auto& list = m_events ? m_owner->m_eventSinks : m_owner->m_notifySinks;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->cookie == cookie) {
      IUnknown* sink = it->sink;
      // The entry goes before the release: releasing may run the sink's own code, which could come
      // back into this list, and the iterator is no longer used by then.
      list.erase(it);
      sink->Release();
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

namespace {

// The sinks of a list as they are now, each held while it is called: one
// that unadvises itself (or another) inside a call does no harm.
template <class T>
std::vector<T*> heldSinks(const std::vector<IUnknown*>& from) {
  // The references are taken for the whole list before the first sink is called. The caller must
  // release each one after its call. The cast is right only when the list holds interfaces of type
  // T, which is why events and notifications use separate lists.
  std::vector<T*> out;
  out.reserve(from.size());
  for (IUnknown* u : from) {
    u->AddRef();
    out.push_back(static_cast<T*>(u));
  }
  return out;
}

}  // namespace

BOOL COleControl::BoundPropertyRequestEdit(DISPID id) {
  std::vector<IUnknown*> now;
  for (const Connection& k : m_notifySinks) now.push_back(k.sink);
  BOOL ok = TRUE;
  // The first refusal decides: later sinks are no longer asked, but they are still released,
  // because heldSinks took a reference on each of them.
  for (IPropertyNotifySink* s : heldSinks<IPropertyNotifySink>(now)) {
    if (ok && s->OnRequestEdit(id) == S_FALSE) ok = FALSE;
    s->Release();
  }
  return ok;
}

void COleControl::BoundPropertyChanged(DISPID id) {
  std::vector<IUnknown*> now;
  for (const Connection& k : m_notifySinks) now.push_back(k.sink);
  // Called after the property has its new value, so a sink that reads it back sees the change.
  for (IPropertyNotifySink* s : heldSinks<IPropertyNotifySink>(now)) {
    s->OnChanged(id);
    s->Release();
  }
}

const platform::ole::DispMap* COleControl::GetDispatchMap() const { return dispatchMap(); }

const platform::ole::DispMap* COleControl::dispatchMap() {
  static const platform::ole::DispEntry entries[] = {
      DISP_PROPERTY_EX_ID(COleControl, "BorderStyle", DISPID_BORDERSTYLE, GetBorderStyle, SetBorderStyle, VT_I2)
      DISP_PROPERTY_EX_ID(COleControl, "Caption", DISPID_CAPTION, GetText, SetText, VT_BSTR)
      DISP_PROPERTY_EX_ID(COleControl, "Font", DISPID_FONT, GetFont, SetFont, VT_DISPATCH)
      DISP_FUNCTION_ID(COleControl, "AboutBox", DISPID_ABOUTBOX, AboutBox, VT_EMPTY, VTS_NONE)
      platform::ole::DispEntry{}};
  static const platform::ole::DispMap map{nullptr, entries};
  return &map;
}

// With FALSE the pointer is borrowed: it is good only while the control lives and must not be
// released. invokeSite and the property frames use it like that.
IDispatch* COleControl::GetIDispatch(BOOL addRef) {
  if (addRef) m_xDispatch.AddRef();
  return &m_xDispatch;
}

HRESULT COleControl::XDispatch::GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) {
  HRESULT hr = S_OK;
  for (uint32_t i = 0; i < count; ++i) {
    const auto* e = platform::ole::findDispEntry(m_owner->GetDispatchMap(), names[i]);
    ids[i] = e ? e->id : DISPID_UNKNOWN;
    if (!e) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT COleControl::XDispatch::Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                       uint32_t* argErr) {
  // Property and method code runs in the control's own module state, whoever calls it. The cache
  // belongs to this dispatch object and is passed along to the lookup.
  AFX_MANAGE_STATE(m_owner->m_moduleState);
  return platform::ole::invokeDispMap(m_owner->GetDispatchMap(), m_owner, id, flags, params, result, argErr, &m_cache);
}

BOOL COleControl::CreateControlWindow(HWND parent, const RECT& rect, DWORD style, UINT id, LPCTSTR text) {
  // Paired with the unlock in the destructor. It is taken before the window is made, so that a
  // failed creation, after which the control is deleted, still balances. The extent set below is
  // kept if it was loaded from a stream; otherwise 96 pixels become 2540 units.
  if (m_moduleState) AfxOleLockApp(m_moduleState);
  AFX_MANAGE_STATE(m_moduleState);
  if (text) m_caption = text;
  // HIMETRIC at 96 dots per inch.
  if (m_extent.cx == 0 && m_extent.cy == 0)
    m_extent = SIZE{MulDiv(rect.right - rect.left, 2540, 96), MulDiv(rect.bottom - rect.top, 2540, 96)};
  LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
  return CreateEx(0, cls, text, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                  parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)));
}

BOOL COleControl::FireEvent(DISPID id, const BYTE* params, ...) {
  // Nothing is sent, and no arguments are read, when nobody listens or events are frozen.
  if ((!m_sink && m_eventSinks.empty()) || m_freezeEvents > 0) return FALSE;
  // The arguments are unpacked once, as the type string in params describes, and the same pack
  // goes to each listener: first the site's sink, then the connected ones.
  platform::ole::ArgPack pack;
  va_list args;
  va_start(args, params);
  const HRESULT hr = pack.load(reinterpret_cast<const char*>(params), args);
  va_end(args);
  if (FAILED(hr)) return FALSE;
  // Every call is in the user's locale (LOCALE_USER_DEFAULT).
  if (m_sink) m_sink->Invoke(id, DISPATCH_METHOD, &pack.params, nullptr, nullptr, nullptr);
  if (!m_eventSinks.empty()) {
    std::vector<IUnknown*> now;
    for (const Connection& k : m_eventSinks) now.push_back(k.sink);
    for (IDispatch* s : heldSinks<IDispatch>(now)) {
      s->Invoke(id, DISPATCH_METHOD, &pack.params, nullptr, nullptr, nullptr);
      s->Release();
    }
  }
  // By-reference arguments go back to the caller's variables after the last listener has run, so a
  // later listener sees what an earlier one changed in the pack.
  pack.writeBack();
  return TRUE;
}

void COleControl::InvalidateControl(LPCRECT rect) {
  // Without a window there is nothing to redraw, so this may be called while the control is being
  // loaded or reset.
  if (m_hWnd) InvalidateRect(rect, TRUE);
}

LRESULT COleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages arrive while the host's state is current; the handlers need the module's own.
  AFX_MANAGE_STATE(m_moduleState);
  return CWnd::WindowProc(message, wParam, lParam);
}

void COleControl::OnPaint() {
  CPaintDC dc(this);
  CRect bounds;
  GetClientRect(&bounds);
  OnDraw(&dc, bounds, bounds);
}

// A white face with the caption at the top left in the control's font,
// inside a black frame when BorderStyle is 1.
void COleControl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  dc->FillSolidRect(&bounds, RGB(255, 255, 255));
  if (m_borderStyle == 1) {
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(&bounds, &black);
  }
  CFont font;
  // The size is in tenths of a point: 8.25 points give 82, as the fraction is cut.
  font.CreatePointFont(static_cast<int>(m_font->m_size * 10), m_font->m_name);
  CFont* old = dc->SelectObject(&font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(bounds.left + 3, bounds.top + 3, m_caption);
  // The old font must be selected again before the local font object is destroyed, since a font
  // that is still selected cannot be properly deleted.
  dc->SelectObject(old);
}

// Must come before the other exchanges: once it has run, px->m_version holds the version of the
// stored properties and the code after it can depend on it. A save writes the given version; a
// load that finds none assumes it. 0x00010000 is stored as the text 65536.
void COleControl::ExchangeVersion(CPropExchange* px, DWORD version) {
  LONG v = static_cast<LONG>(version);
  PX_Long(px, "_Version", v, static_cast<LONG>(version));
  px->m_version = static_cast<DWORD>(v);
}

void COleControl::ExchangeStockProps(CPropExchange* px) {
  PX_Short(px, "BorderStyle", m_borderStyle, 0);
  PX_String(px, "Caption", m_caption, "");
  PX_String(px, "FontName", m_font->m_name, "MS Sans Serif");
}

void COleControl::DoPropExchange(CPropExchange* px) {
  ExchangeVersion(px, 0x00010000);
  ExchangeStockProps(px);
}

void COleControl::OnResetState() {
  // An exchange without a bag gives each property its default, so the reset uses the same list as
  // loading and saving, and a property added to DoPropExchange is reset as well.
  CPropExchange reset(nullptr, TRUE);
  DoPropExchange(&reset);
  InvalidateControl();
}

BSTR COleControl::GetText() { return SysAllocString(m_caption); }

// A stock property's put: the container may refuse it (the put answers
// S_FALSE and nothing changes); after it, the container hears of it.
#define ZEV_STOCK_PUT(id, change)                                                       \
  do {                                                                                  \
    if (!BoundPropertyRequestEdit(id)) platform::ole::throwDispatchError(S_FALSE);      \
    change;                                                                             \
    SetModifiedFlag();                                                                  \
    BoundPropertyChanged(id);                                                           \
  } while (0)

void COleControl::SetText(LPCTSTR text) {
  // Refusal throws before the member or the window text is touched. The change hook after the
  // macro therefore runs only for an accepted change.
  ZEV_STOCK_PUT(DISPID_CAPTION, {
    m_caption = text;
    if (m_hWnd) ::SetWindowText(m_hWnd, text);
  });
  OnTextChanged();
}

void COleControl::SetBorderStyle(short style) {
  // Any style other than 0 becomes 1, the one value for which OnDraw draws a frame.
  ZEV_STOCK_PUT(DISPID_BORDERSTYLE, m_borderStyle = style ? 1 : 0);
  OnBorderStyleChanged();
}

// The caller receives a reference and must release it. Changes made through it act on the control
// directly, by way of the onChanged callback.
LPDISPATCH COleControl::GetFont() {
  m_font->AddRef();
  return m_font;
}

// Takes the other font's properties (the font object stays this control's).
// Takes the other font's properties (the font object stays this control's,
// a clone of what it was given), asking the container first.
void COleControl::SetFont(LPDISPATCH font) {
  // A null font and the control's own font, as handed out by GetFont, are ignored: there is
  // nothing to copy.
  if (!font || font == static_cast<IDispatch*>(m_font)) return;
  COleDispatchDriver d(font, FALSE);
  BSTR name = nullptr;
  double size = 0;
  short weight = -1;
  BOOL italic = FALSE;
  // The properties are read through dispatch, so any object with these identifiers will do. They
  // are read before the container is asked and before anything changes; one that cannot be read
  // leaves the control's present value.
  const bool hasName = SUCCEEDED(d.GetProperty(0, VT_BSTR, &name)) && name && *name;
  const bool hasSize = SUCCEEDED(d.GetProperty(2, VT_R8, &size)) && size > 0;
  const bool hasWeight = SUCCEEDED(d.GetProperty(7, VT_I2, &weight)) && weight >= 0;
  const bool hasItalic = SUCCEEDED(d.GetProperty(4, VT_BOOL, &italic));
  BOOL bold = FALSE;
  // Bold is asked for only when there is no weight. Applying it after the weight would overwrite a
  // weight such as 500 with 400 or 700.
  const bool hasBold = !hasWeight && SUCCEEDED(d.GetProperty(3, VT_BOOL, &bold));
  auto take = [&] {
    // One change for the whole font: its handle is made again once.
    auto notify = std::move(m_font->onChanged);
    if (hasName) m_font->SetName(name);
    if (hasSize) m_font->SetSize(size);
    if (hasWeight) m_font->SetWeight(weight);
    if (hasBold) m_font->SetBold(bold);
    if (hasItalic) m_font->SetItalic(italic);
    m_font->onChanged = std::move(notify);
  };
  try {
    // The name was allocated by the other font. A refusal leaves this call as an exception, so the
    // string is freed in the handler as well as on the normal way out.
    ZEV_STOCK_PUT(DISPID_FONT, take());
  } catch (...) {
    SysFreeString(name);
    throw;
  }
  SysFreeString(name);
  // The callback was set aside while the properties were copied, so the control is told here,
  // once.
  OnFontChanged();
}

// The window's end is the control's end. The callback runs first, while the control is still
// whole, and the site forgets its pointer there; after the delete no member may be touched.
void COleControl::PostNcDestroy() {
  if (onWindowGone) onWindowGone();
  delete this;
}

// The position is in the parent's coordinates, with right and bottom as edges: 10 to 110 makes a
// width of 100. The clip rectangle is not used.
BOOL COleControl::OnSetObjectRects(LPCRECT position, LPCRECT) {
  if (!m_hWnd || !position) return FALSE;
  MoveWindow(position->left, position->top, position->right - position->left, position->bottom - position->top, TRUE);
  return TRUE;
}

// The dispatch pointer is borrowed, which is enough because the frame is modal and the control
// outlives it.
INT_PTR COleControl::OnProperties(CWnd* owner) {
  return AfxOlePropertyFrame(owner, m_caption + " Properties", {GetIDispatch(FALSE)}, m_propPages);
}

// ----- Property pages ---------------------------------------------------------------

COlePropertyPage::COlePropertyPage(UINT templateId, UINT captionId) : CPropertyPage(templateId, captionId) {}

COlePropertyPage::~COlePropertyPage() {
  if (m_moduleState) AfxOleUnlockApp(m_moduleState);
}

HRESULT COlePropertyPage::GetObjectProperty(LPCTSTR name, VARTYPE vt, void* value) {
  // Shows the first object's value when the page works on several; OnApply writes to each of them.
  if (m_objects.empty() || !m_objects.front()) return E_FAIL;
  DISPID id = DISPID_UNKNOWN;
  const char* names[] = {name};
  HRESULT hr = m_objects.front()->GetIDsOfNames(names, 1, &id);
  if (FAILED(hr)) return hr;
  COleDispatchDriver d(m_objects.front(), FALSE);
  return d.GetProperty(id, vt, value);
}

void COlePropertyPage::NoteMember(LPCTSTR name, CString* text, int* check) {
  // The page's data exchange runs many times, so a property already noted is left as it is.
  // Otherwise one Apply would put it once for each exchange. The pointers refer to members of the
  // page and are read when it applies.
  for (auto& m : m_members)
    if (m.name == name) return;
  m_members.push_back({name, text, check});
}

void COlePropertyPage::SetModifiedFlag(BOOL modified) {
  // A change goes to the frame's site, which marks the page in turn. Clearing the mark, or having
  // no site, acts on the page directly.
  if (modified && m_site) m_site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
  else SetModified(modified);
}

BOOL COlePropertyPage::LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const {
  // The template is in the resources of the page's own module, while the frame runs in another
  // state.
  AFX_MANAGE_STATE(m_moduleState);
  return CPropertyPage::LoadDialogTemplate(out, module);
}

LRESULT COlePropertyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  AFX_MANAGE_STATE(m_moduleState);
  return CPropertyPage::WindowProc(message, wParam, lParam);
}

// What the user changes in a control of the page makes the page dirty.
BOOL COlePropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  if (lParam && (code == EN_CHANGE || code == BN_CLICKED || code == CBN_SELCHANGE || code == LBN_SELCHANGE))
    SetModifiedFlag(TRUE);
  return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL COlePropertyPage::OnApply() {
  // An untouched page writes nothing, so pressing OK does not set the objects' properties again.
  if (!IsModified()) return CPropertyPage::OnApply();
  for (IDispatch* object : m_objects) {
    COleDispatchDriver d(object, FALSE);
    for (const Member& m : m_members) {
      DISPID id = DISPID_UNKNOWN;
      const char* names[] = {m.name.c_str()};
      // The selected objects may differ in kind; one without this property is passed over and the
      // rest of the members still go to it.
      if (FAILED(object->GetIDsOfNames(names, 1, &id))) continue;
      if (m.text) d.SetProperty(id, VT_BSTR, m.text->GetString());
      else d.SetProperty(id, VT_I4, static_cast<LONG>(*m.check));
    }
  }
  return CPropertyPage::OnApply();
}

void DDP_Text(CDataExchange* dx, int, CString& member, LPCTSTR property) {
  auto* page = dynamic_cast<COlePropertyPage*>(dx->m_pDlgWnd);
  if (!page) return;
  if (dx->m_bSaveAndValidate) {
    // The DDX_ call after this one reads the control; the member's value
    // is taken when the page applies.
    page->NoteMember(property, &member, nullptr);
    return;
  }
  BSTR value = nullptr;
  // A property that cannot be read leaves the member alone; a null string is read as empty. The
  // string belongs to this function and is freed in either case.
  if (SUCCEEDED(page->GetObjectProperty(property, VT_BSTR, &value))) member = value ? value : "";
  SysFreeString(value);
}

// The integer members: saving notes the member for OnApply (false);
// loading reads the property into value (true when it was read).
static bool readIntProperty(CDataExchange* dx, int& member, LPCTSTR property, LONG& value) {
  auto* page = dynamic_cast<COlePropertyPage*>(dx->m_pDlgWnd);
  if (!page) return false;
  if (dx->m_bSaveAndValidate) {
    page->NoteMember(property, nullptr, &member);
    return false;
  }
  return SUCCEEDED(page->GetObjectProperty(property, VT_I4, &value));
}

void DDP_Check(CDataExchange* dx, int, int& member, LPCTSTR property) {
  LONG value = 0;
  // Any value other than 0 shows as checked, so the TRUE of automation, -1, becomes 1.
  if (readIntProperty(dx, member, property, value)) member = value ? 1 : 0;
}

void DDP_CBIndex(CDataExchange* dx, int, int& member, LPCTSTR property) {
  LONG value = 0;
  // The index is taken as it is stored, with no check against the number of items in the list.
  if (readIntProperty(dx, member, property, value)) member = value;
}

namespace {

// The frame's side of one page: a dirty page enables Apply.
class PageSite final : public IPropertyPageSite {
 public:
  explicit PageSite(COlePropertyPage* page) : m_page(page) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IPropertyPageSite)) return E_NOINTERFACE;
    *out = static_cast<IPropertyPageSite*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT OnStatusChange(DWORD flags) override {
    // SetModified, not SetModifiedFlag: the flag function reports to this site, and calling it
    // here would never end.
    if (flags & PROPPAGESTATUS_DIRTY) m_page->SetModified(TRUE);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* out) override {
    if (!out) return E_POINTER;
    *out = LOCALE_USER_DEFAULT;
    return S_OK;
  }

 private:
  COlePropertyPage* m_page;
};

}  // namespace

// Shows the pages modally over the objects. The result is that of the dialog, or -1 when a page
// cannot be made, refuses the objects, or there are no pages. Pages that were already made are
// cleaned up on each of these ways out.
INT_PTR AfxOlePropertyFrame(CWnd* owner, LPCTSTR caption, const std::vector<IDispatch*>& objects,
                            const std::vector<CLSID>& pages) {
  struct Made {
    COlePropertyPage* page;
    HMODULE module;  // null for a stock page
    // Held by pointer because the page keeps the site's address, and entries of the vector move
    // when it grows.
    std::unique_ptr<PageSite> site;
  };
  std::vector<Made> made;
  // The page goes before its module: its destructor is code in that library, which may be unloaded
  // by FreeLibrary.
  auto release = [&made] {
    for (auto& m : made) {
      delete m.page;
      if (m.module) FreeLibrary(m.module);
    }
  };
  for (const CLSID& id : pages) {
    HMODULE module = nullptr;
    // The built-in pages are tried first and need no registry entry or library; other identifiers
    // are loaded through their registered class.
    COlePropertyPage* page = platform::ole::makeStockPage(id);
    if (!page) page = platform::ole::createObjectOfClassAs<COlePropertyPage>(id, &module);
    if (!page) {
      release();
      return -1;
    }
    // Matches the unlock in the page's destructor.
    if (module && page->GetModuleState()) AfxOleLockApp(page->GetModuleState());
    // Entered in the list before SetObjects is tried, so that release also covers this page and
    // its module if it refuses.
    made.push_back({page, module, std::make_unique<PageSite>(page)});
    if (FAILED(page->SetObjects(objects))) {
      release();
      return -1;
    }
    page->SetPageSite(made.back().site.get());
  }
  if (made.empty()) return -1;
  INT_PTR result;
  {
    // Each page's template and texts are its module's (the page makes its
    // state current itself); the frame speaks the first page's.
    AFX_MANAGE_STATE(made.front().page->GetModuleState());
    CPropertySheet frame(caption, owner);
    for (auto& m : made) frame.AddPage(m.page);
    result = frame.DoModal();
    // The pages belong to this function, so the sheet must let go of them before release deletes
    // them. The inner block also ends the sheet and restores the module state before a library can
    // be freed.
    for (auto& m : made) frame.RemovePage(m.page);
  }
  release();
  return result;
}

// Turns the caller's objects into dispatch pointers, shows the frame and releases them again. If
// one object has no dispatch interface, the references already taken are given back and no frame
// is shown.
HRESULT OleCreatePropertyFrame(HWND owner, int, int, LPCTSTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID, DWORD, void*) {
  if (!objectCount || !objects || !pageCount || !pages) return E_INVALIDARG;
  std::vector<IDispatch*> dispatch;
  auto release = [&dispatch] {
    for (IDispatch* d : dispatch) d->Release();
  };
  for (ULONG i = 0; i < objectCount; ++i) {
    void* p = nullptr;
    if (!objects[i] || FAILED(objects[i]->QueryInterface(IID_IDispatch, &p)) || !p) {
      release();
      return E_NOINTERFACE;
    }
    dispatch.push_back(static_cast<IDispatch*>(p));
  }
  const INT_PTR r = AfxOlePropertyFrame(CWnd::FromHandle(owner), caption, dispatch,
                                        std::vector<CLSID>(pages, pages + pageCount));
  release();
  // Only a frame that could not be shown is a failure; a user who cancels still gives S_OK.
  return r == -1 ? E_FAIL : S_OK;
}

// ----- Dispatch driver -----------------------------------------------------------

void COleDispatchDriver::AttachDispatch(LPDISPATCH d, BOOL autoRelease) {
  // Lets go of the previous object first. With autoRelease the driver takes over the caller's
  // reference and does not add one; without it the pointer is only borrowed.
  ReleaseDispatch();
  m_lpDispatch = d;
  m_bAutoRelease = autoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
  // The reference passes to the caller, and the driver's destructor or a later attach will not
  // release it.
  LPDISPATCH d = m_lpDispatch;
  m_lpDispatch = nullptr;
  return d;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

// Packs the arguments by the type string, makes the call and converts the result to vtRet in ret.
// The result variant is cleared on each way past the call, so a string or object in it is not
// leaked.
HRESULT COleDispatchDriver::InvokeHelperV(DISPID id, WORD flags, VARTYPE vtRet, void* ret, const BYTE* params,
                                          va_list args) {
  if (!m_lpDispatch) return E_POINTER;
  platform::ole::ArgPack pack;
  HRESULT hr = pack.load(reinterpret_cast<const char*>(params), args);
  if (FAILED(hr)) return hr;
  // The pack stores the address of this variable, so it must stay in scope until Invoke has
  // returned.
  DISPID put = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    pack.params.cNamedArgs = 1;
    pack.params.rgdispidNamedArgs = &put;
  }
  VARIANT result;
  VariantInit(&result);
  uint32_t argErr = 0;
  // When no return value is wanted, the callee gets a null result and need not build one.
  hr = m_lpDispatch->Invoke(id, flags, &pack.params, vtRet == VT_EMPTY ? nullptr : &result, nullptr, &argErr);
  pack.writeBack();
  // A put the container refused answers S_FALSE, and the caller hears it.
  if (SUCCEEDED(hr)) {
    // A result that cannot be converted turns a good call into an error; a success code such as
    // S_FALSE is otherwise passed on unchanged.
    const HRESULT stored = platform::ole::storeVariantAs(result, vtRet, ret);
    if (FAILED(stored)) hr = stored;
  }
  VariantClear(&result);
  return hr;
}

HRESULT COleDispatchDriver::InvokeHelper(DISPID id, WORD flags, VARTYPE vtRet, void* ret, const BYTE* params, ...) {
  va_list args;
  va_start(args, params);
  const HRESULT hr = InvokeHelperV(id, flags, vtRet, ret, params, args);
  va_end(args);
  return hr;
}

HRESULT COleDispatchDriver::GetProperty(DISPID id, VARTYPE vt, void* value) {
  return InvokeHelper(id, DISPATCH_PROPERTYGET, vt, value, nullptr);
}

HRESULT COleDispatchDriver::SetProperty(DISPID id, unsigned vt, ...) {
  // Builds a type string with a single argument: VT_I4, which is 3, gives the bytes 3 and 0. The
  // parameter is unsigned and not VARTYPE because va_start must not be given a parameter of a type
  // that is widened when passed.
  const BYTE params[2] = {static_cast<BYTE>(vt), 0};
  va_list args;
  va_start(args, vt);
  const HRESULT hr = InvokeHelperV(id, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, params, args);
  va_end(args);
  return hr;
}

// ----- The host's sites ---------------------------------------------------------

CCmdTarget* platform::ole::createObjectOfClass(REFCLSID clsid, HMODULE* module, AFX_MODULE_STATE** state) {
  *module = nullptr;
  std::string file;
  if (!classFile(clsid, &file)) return nullptr;
  HMODULE m = LoadLibrary(file.c_str());
  if (!m) return nullptr;
  auto get = procAddress<HRESULT (*)(REFCLSID, void**)>(m, "DllGetClassObject");
  void* factory = nullptr;
  CCmdTarget* obj = nullptr;
  if (get && SUCCEEDED(get(clsid, &factory)) && factory) {
    // DllGetClassObject passes back the module's factory object as void*, so this cast matches
    // what AfxDllGetClassObject stores. It is not a counted interface and is not released.
    auto* f = static_cast<COleObjectFactory*>(factory);
    obj = f->CreateObject();
    if (state) *state = f->moduleState();
  }
  if (!obj) {
    FreeLibrary(m);
    return nullptr;
  }
  *module = m;
  return obj;
}

HRESULT platform::ole::dispatchEvent(CCmdTarget* host, const SinkMap* map, UINT ctrlId, DISPID id,
                                     DISPPARAMS* params, AFX_MODULE_STATE* hostState, BOOL* handled,
                                     SinkCache* cache) {
  BOOL done = FALSE;
  HRESULT hr = S_OK;
  // An event with no entry in the sink map is not an error: it answers S_OK and reports that it
  // was not handled.
  if (const SinkEntry* e = cache ? cache->find(map, ctrlId, id) : findSinkEntry(map, ctrlId, id)) {
    // The handler belongs to the host, so it runs in the host's state although the control that
    // fired the event runs in its own module's.
    AFX_MANAGE_STATE(hostState);
    hr = e->call(host, params, &done);
  }
  if (handled) *handled = done;
  return hr;
}

class COleControlSite {
 public:
  // The events of the control, to the parent's sink map in the host's state.
  class XSink : public platform::ole::EventSink {
   public:
    explicit XSink(COleControlSite* site) : m_site(site) {}
    HRESULT Invoke(DISPID id, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*, uint32_t*) override {
      COleControlSite* s = m_site;
      // Events are dropped before the site is connected and once it is being taken down, when the
      // parent's handlers may no longer expect them.
      if (!s->m_connected) return S_OK;
      // Looks up only windows that already have a lasting object, because the sink map belongs to
      // that object and a temporary wrapper would not have it.
      CWnd* parent = CWnd::FromHandlePermanent(s->m_parent);
      if (!parent) return S_OK;
      return platform::ole::dispatchEvent(parent, parent->GetEventSinkMap(), s->m_id, id, params, s->m_hostState,
                                          nullptr, &m_cache);
    }

   private:
    COleControlSite* m_site;
    platform::ole::SinkCache m_cache;
  };

  // The control's pages over it, owned by the container's window.
  class XControlSite : public IOleControlSite {
   public:
    explicit XControlSite(COleControlSite* site) : m_site(site) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (!(iid == IID_IUnknown) && !(iid == IID_IOleControlSite)) return E_NOINTERFACE;
      *out = static_cast<IOleControlSite*>(this);
      return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // Collects the control's pages and shows them over the container's window. A control without
    // pages answers S_FALSE and no frame appears.
    HRESULT ShowPropertyFrame() override {
      COleControl* c = m_site->m_control;
      if (!c) return E_FAIL;
      void* p = nullptr;
      if (FAILED(c->InternalQueryInterface(IID_ISpecifyPropertyPages, &p)) || !p) return E_NOINTERFACE;
      CAUUID pages;
      const HRESULT hr = static_cast<ISpecifyPropertyPages*>(p)->GetPages(&pages);
      if (FAILED(hr)) return hr;
      if (pages.elems.empty()) return S_FALSE;
      IUnknown* object = c->GetIDispatch(FALSE);
      const CString caption = c->InternalGetText() + " Properties";
      return OleCreatePropertyFrame(m_site->m_parent, 0, 0, caption, 1, &object,
                                    static_cast<ULONG>(pages.elems.size()), pages.elems.data(), LOCALE_USER_DEFAULT, 0,
                                    nullptr);
    }

   private:
    COleControlSite* m_site;
  };

  XSink m_sink{this};
  XControlSite m_controlSite{this};
  COleControl* m_control = nullptr;
  CWnd* m_wnd = nullptr;
  HMODULE m_module = nullptr;
  HWND m_parent = nullptr;
  UINT m_id = 0;
  AFX_MODULE_STATE* m_hostState = nullptr;
  bool m_connected = false;
};

namespace {

// Makes a control for the host window wnd, by class identifier or, when clsid is null, by program
// identifier. On success wnd holds the site and borrows the control's window handle; on failure
// the control, site and module reference are undone.
BOOL createSite(CWnd* wnd, const GUID* clsid, LPCTSTR progId, LPCTSTR text, DWORD style, const RECT& rect,
                CWnd* parent, UINT id) {
  if (!parent || !parent->m_hWnd) return FALSE;
  CLSID cls;
  if (clsid) cls = *clsid;
  else if (CLSIDFromProgID(progId, &cls) != S_OK) return FALSE;
  // Checks that the class is entered as a control, so a property page's identifier is turned away
  // before its library is loaded.
  if (!platform::ole::findControlClass(cls, nullptr)) return FALSE;
  HMODULE module = nullptr;
  auto* control = platform::ole::createObjectOfClassAs<COleControl>(cls, &module);
  if (!control) return FALSE;
  auto* site = new COleControlSite;
  site->m_control = control;
  site->m_wnd = wnd;
  site->m_module = module;
  site->m_parent = parent->m_hWnd;
  site->m_id = id;
  // Taken now, while the host's code is running, so that events which arrive later can be handled
  // in this state.
  site->m_hostState = AfxGetModuleState();
  control->SetEventSink(&site->m_sink);
  control->SetControlSite(&site->m_controlSite);
  // Runs from PostNcDestroy, even when the parent takes its child windows down. It clears the
  // pointers to the control but leaves the site, which destroySite frees with the module.
  control->onWindowGone = [site] {
    site->m_connected = false;
    site->m_control = nullptr;
    if (site->m_wnd) site->m_wnd->m_hWnd = nullptr;
  };
  // Connected before the window is made, so that events fired during creation already reach the
  // parent.
  site->m_connected = true;
  wnd->m_pCtrlSite = site;
  if (!control->CreateControlWindow(parent->m_hWnd, rect, style, id, text)) {
    // The window was never made: the control goes by hand.
    control->onWindowGone = nullptr;
    // A control with a window must go through DestroyWindow, which deletes it in PostNcDestroy;
    // one without a window gets no such message. The callback has been removed because the site is
    // deleted just below.
    if (control->m_hWnd) control->DestroyWindow();
    else delete control;
    wnd->m_pCtrlSite = nullptr;
    delete site;
    FreeLibrary(module);
    return FALSE;
  }
  wnd->m_hWnd = control->m_hWnd;
  return TRUE;
}

COleControlSite* siteOf(CWnd* wnd) { return wnd ? static_cast<COleControlSite*>(wnd->m_pCtrlSite) : nullptr; }

void invokeSite(CWnd* wnd, int32_t dispid, WORD flags, uint16_t vtRet, void* ret, const BYTE* params, va_list args) {
  COleControlSite* site = siteOf(wnd);
  // With no site, or after the control's window has gone, the call does nothing and ret keeps what
  // the caller put there.
  if (!site || !site->m_control) return;
  COleDispatchDriver d(site->m_control->GetIDispatch(FALSE), FALSE);
  d.InvokeHelperV(dispid, flags, vtRet, ret, params, args);
}

void destroySite(CWnd* wnd) {
  COleControlSite* site = siteOf(wnd);
  if (!site) return;
  site->m_connected = false;  // no events while it goes
  // The control may have gone with its window already. If not, it loses its sink and site first,
  // so that nothing it does while closing calls back into a site about to be deleted.
  if (site->m_control) {
    site->m_control->SetEventSink(nullptr);
    site->m_control->SetControlSite(nullptr);
    site->m_control->DestroyWindow();  // deletes the control
  }
  wnd->m_pCtrlSite = nullptr;
  wnd->m_hWnd = nullptr;
  // Copied out because the site that holds it is deleted before the library can be freed; the
  // control's code had to stay loaded until its window was destroyed.
  HMODULE module = site->m_module;
  delete site;
  // The module stays while another control of it lives.
  FreeLibrary(module);
}

const AfxControlContainer kContainer{&createSite, &invokeSite, &destroySite};

}  // namespace

// Gives the window code its three entry points for controls: create, invoke and destroy. Without
// this call a host has no container to make controls through.
void AfxEnableControlContainer() { AfxSetControlContainer(&kContainer); }

HRESULT platform::ole::PropertyNotifySink::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IPropertyNotifySink) *out = static_cast<IPropertyNotifySink*>(this);
  else if (iid == IID_IConnectionEnd) *out = static_cast<IConnectionEnd*>(this);
  else return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Called while the control is being destroyed. The point is forgotten without Unadvise or Release,
// so a later Disconnect finds nothing to do and does not touch the dead control. A call about some
// other point is ignored.
void platform::ole::PropertyNotifySink::ConnectionGone(IConnectionPoint* point) {
  if (point != m_point) return;
  m_point = nullptr;
  m_cookie = 0;
}

HRESULT platform::ole::PropertyNotifySink::OnChanged(DISPID id) {
  if (onChanged) onChanged(id);
  return S_OK;
}

HRESULT platform::ole::PropertyNotifySink::OnRequestEdit(DISPID id) {
  // With no handler set, each change is allowed.
  return !onRequestEdit || onRequestEdit(id) ? S_OK : S_FALSE;
}

// Connects to the object's property notifications. An earlier connection is dropped first, even if
// the new one then fails, so one sink follows one object at a time.
HRESULT platform::ole::PropertyNotifySink::Connect(IUnknown* object) {
  if (!object) return E_POINTER;
  Disconnect();
  void* p = nullptr;
  HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, &p);
  if (FAILED(hr) || !p) return E_NOINTERFACE;
  auto* container = static_cast<IConnectionPointContainer*>(p);
  IConnectionPoint* point = nullptr;
  hr = container->FindConnectionPoint(IID_IPropertyNotifySink, &point);
  container->Release();
  if (FAILED(hr)) return hr;
  hr = point->Advise(static_cast<IPropertyNotifySink*>(this), &m_cookie);
  if (FAILED(hr)) {
    point->Release();
    return hr;
  }
  // Stored only after Advise has succeeded, since a set m_point is what marks the sink as
  // connected.
  m_point = point;
  return S_OK;
}

// S_FALSE when there is nothing to undo, so it may be called twice. The members are cleared even
// when Unadvise reports an error.
HRESULT platform::ole::PropertyNotifySink::Disconnect() {
  if (!m_point) return S_FALSE;
  const HRESULT hr = m_point->Unadvise(m_cookie);
  m_point->Release();
  m_point = nullptr;
  m_cookie = 0;
  return hr;
}

// Null for a window that hosts no control and also after the control's window has gone. The
// pointer is borrowed and should not be kept beyond the control's window.
COleControl* AfxControlOf(CWnd* wnd) {
  COleControlSite* site = siteOf(wnd);
  return site ? site->m_control : nullptr;
}
