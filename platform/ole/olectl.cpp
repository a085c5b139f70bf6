// Control modules, their factories and controls, and the host's sites.
#include "platform/ole/olectl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/resource.h"

namespace {

std::vector<COleObjectFactory*>& factories() {
  static std::vector<COleObjectFactory*> f;
  return f;
}

std::map<AFX_MODULE_STATE*, LONG>& lockCounts() {
  static std::map<AFX_MODULE_STATE*, LONG> c;
  return c;
}

std::string moduleFileName(HINSTANCE module) {
  char buf[1024] = {};
  GetModuleFileName(module, buf, sizeof buf);
  return buf;
}

CString moduleString(HINSTANCE module, UINT id) {
  char buf[512] = {};
  LoadString(module, id, buf, sizeof buf);
  return CString(buf);
}

}  // namespace

// ----- Module and factories -------------------------------------------------------

namespace platform::ole {
ModuleLife::ModuleLife(COleControlModule& a, const void* an) : app(a), anchor(an) { app.InitInstance(); }
ModuleLife::~ModuleLife() { app.ExitInstance(); }
}  // namespace platform::ole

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

BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(m_clsid, m_progId.c_str());
  return FALSE;  // a factory says what it registers
}

CCmdTarget* COleObjectFactory::CreateObject() {
  AFX_MANAGE_STATE(moduleState());
  CCmdTarget* obj = m_create();
  if (auto* ctl = dynamic_cast<COleControl*>(obj)) ctl->SetModuleState(moduleState());
  if (auto* page = dynamic_cast<COlePropertyPage*>(obj)) page->SetModuleState(moduleState());
  return obj;
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister) {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  BOOL ok = TRUE;
  for (COleObjectFactory* f : std::vector<COleObjectFactory*>(factories()))
    if (f->moduleState() == state && !f->UpdateRegistry(bRegister)) ok = FALSE;
  return ok;
}

COleObjectFactory* COleObjectFactory::find(REFCLSID clsid) {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  for (COleObjectFactory* f : factories())
    if (f->m_clsid == clsid && f->moduleState() == state) return f;
  return nullptr;
}

BOOL AfxOleRegisterControlClass(HINSTANCE module, REFCLSID clsid, LPCTSTR progId, UINT idTypeName, UINT idBitmap,
                                int regFlags, DWORD miscStatus, const GUID& tlid, WORD verMajor, WORD verMinor) {
  platform::ole::ControlClass c;
  c.clsid = clsid;
  c.progId = progId ? progId : "";
  c.name = moduleString(module, idTypeName).GetString();
  c.file = moduleFileName(module);
  c.typeLib = StringFromCLSID(tlid);
  c.typeLibVersion = std::to_string(verMajor) + "." + std::to_string(verMinor);
  c.threadingModel = (regFlags & afxRegFreeThreading) ? "Free" : (regFlags & afxRegApartmentThreading) ? "Apartment" : "";
  c.miscStatus = miscStatus;
  c.toolboxBitmap = static_cast<int>(idBitmap);
  c.insertable = (regFlags & afxRegInsertable) != 0;
  return platform::ole::registerControlClass(c) == S_OK;
}

BOOL AfxOleRegisterPropertyPageClass(HINSTANCE module, REFCLSID clsid, UINT idTypeName) {
  return platform::ole::registerPageClass(clsid, moduleString(module, idTypeName).GetString(),
                                          moduleFileName(module)) == S_OK;
}

BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCTSTR) { return SUCCEEDED(platform::ole::unregisterControlClass(clsid)); }

BOOL AfxOleRegisterTypeLib(HINSTANCE module, const GUID& tlid) {
  HRSRC r = FindResource(module, MAKEINTRESOURCE(1), "TYPELIB");
  if (!r) return FALSE;
  const auto* data = static_cast<const char*>(LockResource(LoadResource(module, r)));
  if (!data) return FALSE;
  platform::ole::TypeLibrary lib;
  if (platform::ole::parseTypeLibrary(std::string(data, SizeofResource(module, r)), &lib) != S_OK) return FALSE;
  if (!(lib.libid == tlid)) return FALSE;
  return platform::ole::registerTypeLibrary(lib, moduleFileName(module)) == S_OK;
}

BOOL AfxOleUnregisterTypeLib(const GUID& tlid) { return SUCCEEDED(platform::ole::unregisterTypeLibrary(tlid)); }

void AfxOleLockApp(AFX_MODULE_STATE* state) { ++lockCounts()[state]; }
void AfxOleUnlockApp(AFX_MODULE_STATE* state) {
  auto it = lockCounts().find(state);
  if (it != lockCounts().end() && --it->second <= 0) lockCounts().erase(it);
}
LONG AfxOleLockCount(AFX_MODULE_STATE* state) {
  auto it = lockCounts().find(state);
  return it == lockCounts().end() ? 0 : it->second;
}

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

// ----- Fonts -------------------------------------------------------------------

COleFontObject::COleFontObject() = default;
uint32_t COleFontObject::AddRef() { return ++m_refs; }
uint32_t COleFontObject::Release() {
  const uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

const platform::ole::DispMap* COleFontObject::dispatchMap() {
  static const platform::ole::DispEntry entries[] = {
      DISP_PROPERTY_EX_ID(COleFontObject, "Name", 0, GetName, SetName, VT_BSTR)
      DISP_PROPERTY_EX_ID(COleFontObject, "Size", 2, GetSize, SetSize, VT_R8)
      DISP_PROPERTY_EX_ID(COleFontObject, "Bold", 3, GetBold, SetBold, VT_BOOL)
      platform::ole::DispEntry{}};
  static const platform::ole::DispMap map{nullptr, entries};
  return &map;
}

void COleFontObject::SetName(LPCTSTR name) {
  m_name = name;
  if (onChanged) onChanged();
}
void COleFontObject::SetSize(double size) {
  m_size = size;
  if (onChanged) onChanged();
}
void COleFontObject::SetBold(BOOL bold) {
  m_bold = bold;
  if (onChanged) onChanged();
}

HRESULT COleFontObject::GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) {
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
  text.Format("%d", value);
  const BOOL found = px->ExchangeText(name, text, std::to_string(def).c_str());
  if (px->IsLoading() || px->IsResetting()) value = static_cast<LONG>(std::strtol(text, nullptr, 10));
  return found;
}

BOOL PX_Short(CPropExchange* px, LPCTSTR name, short& value, short def) {
  LONG v = value;
  const BOOL found = PX_Long(px, name, v, def);
  value = static_cast<short>(v);
  return found;
}

BOOL PX_Bool(CPropExchange* px, LPCTSTR name, BOOL& value, BOOL def) {
  LONG v = value ? 1 : 0;
  const BOOL found = PX_Long(px, name, v, def ? 1 : 0);
  value = v != 0;
  return found;
}

// ----- The control -------------------------------------------------------------

BEGIN_MESSAGE_MAP(COleControl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

COleControl::COleControl() : m_font(new COleFontObject) {
  m_font->onChanged = [this] { OnFontChanged(); };
}

COleControl::~COleControl() {
  m_font->onChanged = nullptr;
  m_font->Release();
  if (m_moduleState) AfxOleUnlockApp(m_moduleState);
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
  AFX_MANAGE_STATE(m_owner->m_moduleState);
  return platform::ole::invokeDispMap(m_owner->GetDispatchMap(), m_owner, id, flags, params, result, argErr, &m_cache);
}

BOOL COleControl::CreateControlWindow(HWND parent, const RECT& rect, DWORD style, UINT id, LPCTSTR text) {
  if (m_moduleState) AfxOleLockApp(m_moduleState);
  AFX_MANAGE_STATE(m_moduleState);
  if (text) m_caption = text;
  LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
  return CreateEx(0, cls, text, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                  parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)));
}

BOOL COleControl::FireEvent(DISPID id, const BYTE* params, ...) {
  if (!m_sink) return FALSE;
  platform::ole::ArgPack pack;
  va_list args;
  va_start(args, params);
  const HRESULT hr = pack.load(reinterpret_cast<const char*>(params), args);
  va_end(args);
  if (FAILED(hr)) return FALSE;
  m_sink->Invoke(id, DISPATCH_METHOD, &pack.params, nullptr, nullptr, nullptr);
  pack.writeBack();
  return TRUE;
}

void COleControl::InvalidateControl(LPCRECT rect) {
  if (m_hWnd) InvalidateRect(rect, TRUE);
}

LRESULT COleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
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
  font.CreatePointFont(static_cast<int>(m_font->m_size * 10), m_font->m_name);
  CFont* old = dc->SelectObject(&font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(bounds.left + 3, bounds.top + 3, m_caption);
  dc->SelectObject(old);
}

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
  CPropExchange reset(nullptr, TRUE);
  DoPropExchange(&reset);
  InvalidateControl();
}

BSTR COleControl::GetText() { return SysAllocString(m_caption); }

void COleControl::SetText(LPCTSTR text) {
  m_caption = text;
  if (m_hWnd) ::SetWindowText(m_hWnd, text);
  OnTextChanged();
}

void COleControl::SetBorderStyle(short style) {
  m_borderStyle = style ? 1 : 0;
  OnBorderStyleChanged();
}

LPDISPATCH COleControl::GetFont() {
  m_font->AddRef();
  return m_font;
}

// Takes the other font's properties (the font object stays this control's).
void COleControl::SetFont(LPDISPATCH font) {
  if (!font || font == m_font) return;
  COleDispatchDriver d(font, FALSE);
  BSTR name = nullptr;
  if (SUCCEEDED(d.GetProperty(0, VT_BSTR, &name)) && name) {
    m_font->m_name = name;
    SysFreeString(name);
  }
  double size = 0;
  if (SUCCEEDED(d.GetProperty(2, VT_R8, &size)) && size > 0) m_font->m_size = size;
  OnFontChanged();
}

void COleControl::PostNcDestroy() {
  if (onWindowGone) onWindowGone();
  delete this;
}

INT_PTR COleControl::OnProperties(CWnd* owner) {
  return AfxOlePropertyFrame(owner, m_caption + " Properties", {GetIDispatch(FALSE)}, m_propPages);
}

// ----- Property pages ---------------------------------------------------------------

COlePropertyPage::COlePropertyPage(UINT templateId, UINT captionId) : CPropertyPage(templateId, captionId) {}

COlePropertyPage::~COlePropertyPage() {
  if (m_moduleState) AfxOleUnlockApp(m_moduleState);
}

HRESULT COlePropertyPage::GetObjectProperty(LPCTSTR name, VARTYPE vt, void* value) {
  if (m_objects.empty() || !m_objects.front()) return E_FAIL;
  DISPID id = DISPID_UNKNOWN;
  const char* names[] = {name};
  HRESULT hr = m_objects.front()->GetIDsOfNames(names, 1, &id);
  if (FAILED(hr)) return hr;
  COleDispatchDriver d(m_objects.front(), FALSE);
  return d.GetProperty(id, vt, value);
}

void COlePropertyPage::NoteMember(LPCTSTR name, CString* text, int* check) {
  for (auto& m : m_members)
    if (m.name == name) return;
  m_members.push_back({name, text, check});
}

BOOL COlePropertyPage::OnApply() {
  for (IDispatch* object : m_objects) {
    COleDispatchDriver d(object, FALSE);
    for (const Member& m : m_members) {
      DISPID id = DISPID_UNKNOWN;
      const char* names[] = {m.name.c_str()};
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
  if (SUCCEEDED(page->GetObjectProperty(property, VT_BSTR, &value))) member = value ? value : "";
  SysFreeString(value);
}

void DDP_Check(CDataExchange* dx, int, int& member, LPCTSTR property) {
  auto* page = dynamic_cast<COlePropertyPage*>(dx->m_pDlgWnd);
  if (!page) return;
  if (dx->m_bSaveAndValidate) {
    page->NoteMember(property, nullptr, &member);
    return;
  }
  LONG value = 0;
  if (SUCCEEDED(page->GetObjectProperty(property, VT_I4, &value))) member = value ? 1 : 0;
}

INT_PTR AfxOlePropertyFrame(CWnd* owner, LPCTSTR caption, const std::vector<IDispatch*>& objects,
                            const std::vector<CLSID>& pages) {
  struct Made {
    COlePropertyPage* page;
    HMODULE module;
  };
  std::vector<Made> made;
  auto release = [&made] {
    for (auto& m : made) {
      delete m.page;
      FreeLibrary(m.module);
    }
  };
  for (const CLSID& id : pages) {
    HMODULE module = nullptr;
    auto* page = platform::ole::createObjectOfClassAs<COlePropertyPage>(id, &module);
    if (!page) {
      release();
      return -1;
    }
    if (page->GetModuleState()) AfxOleLockApp(page->GetModuleState());
    page->SetObjects(objects);
    made.push_back({page, module});
  }
  if (made.empty()) return -1;
  INT_PTR result;
  {
    // The pages' templates and texts are their module's.
    AFX_MANAGE_STATE(made.front().page->GetModuleState());
    CPropertySheet frame(caption, owner);
    for (auto& m : made) frame.AddPage(m.page);
    result = frame.DoModal();
    for (auto& m : made) frame.RemovePage(m.page);
  }
  release();
  return result;
}

// ----- Dispatch driver -----------------------------------------------------------

void COleDispatchDriver::AttachDispatch(LPDISPATCH d, BOOL autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = d;
  m_bAutoRelease = autoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
  LPDISPATCH d = m_lpDispatch;
  m_lpDispatch = nullptr;
  return d;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

HRESULT COleDispatchDriver::InvokeHelperV(DISPID id, WORD flags, VARTYPE vtRet, void* ret, const BYTE* params,
                                          va_list args) {
  if (!m_lpDispatch) return E_POINTER;
  platform::ole::ArgPack pack;
  HRESULT hr = pack.load(reinterpret_cast<const char*>(params), args);
  if (FAILED(hr)) return hr;
  DISPID put = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    pack.params.cNamedArgs = 1;
    pack.params.rgdispidNamedArgs = &put;
  }
  VARIANT result;
  VariantInit(&result);
  uint32_t argErr = 0;
  hr = m_lpDispatch->Invoke(id, flags, &pack.params, vtRet == VT_EMPTY ? nullptr : &result, nullptr, &argErr);
  pack.writeBack();
  if (SUCCEEDED(hr)) hr = platform::ole::storeVariantAs(result, vtRet, ret);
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

HRESULT COleDispatchDriver::SetProperty(DISPID id, VARTYPE vt, ...) {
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
  if (const SinkEntry* e = cache ? cache->find(map, ctrlId, id) : findSinkEntry(map, ctrlId, id)) {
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
      if (!s->m_connected) return S_OK;
      CWnd* parent = CWnd::FromHandlePermanent(s->m_parent);
      if (!parent) return S_OK;
      return platform::ole::dispatchEvent(parent, parent->GetEventSinkMap(), s->m_id, id, params, s->m_hostState,
                                          nullptr, &m_cache);
    }

   private:
    COleControlSite* m_site;
    platform::ole::SinkCache m_cache;
  };

  XSink m_sink{this};
  COleControl* m_control = nullptr;
  CWnd* m_wnd = nullptr;
  HMODULE m_module = nullptr;
  HWND m_parent = nullptr;
  UINT m_id = 0;
  AFX_MODULE_STATE* m_hostState = nullptr;
  bool m_connected = false;
};

namespace {

BOOL createSite(CWnd* wnd, const GUID* clsid, LPCTSTR progId, LPCTSTR text, DWORD style, const RECT& rect,
                CWnd* parent, UINT id) {
  if (!parent || !parent->m_hWnd) return FALSE;
  CLSID cls;
  if (clsid) cls = *clsid;
  else if (CLSIDFromProgID(progId, &cls) != S_OK) return FALSE;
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
  site->m_hostState = AfxGetModuleState();
  control->SetEventSink(&site->m_sink);
  control->onWindowGone = [site] {
    site->m_connected = false;
    site->m_control = nullptr;
    if (site->m_wnd) site->m_wnd->m_hWnd = nullptr;
  };
  site->m_connected = true;
  wnd->m_pCtrlSite = site;
  if (!control->CreateControlWindow(parent->m_hWnd, rect, style, id, text)) {
    // The window was never made: the control goes by hand.
    control->onWindowGone = nullptr;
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
  if (!site || !site->m_control) return;
  COleDispatchDriver d(site->m_control->GetIDispatch(FALSE), FALSE);
  d.InvokeHelperV(dispid, flags, vtRet, ret, params, args);
}

void destroySite(CWnd* wnd) {
  COleControlSite* site = siteOf(wnd);
  if (!site) return;
  site->m_connected = false;  // no events while it goes
  if (site->m_control) {
    site->m_control->SetEventSink(nullptr);
    site->m_control->DestroyWindow();  // deletes the control
  }
  wnd->m_pCtrlSite = nullptr;
  wnd->m_hWnd = nullptr;
  HMODULE module = site->m_module;
  delete site;
  // The module stays while another control of it lives.
  FreeLibrary(module);
}

const AfxControlContainer kContainer{&createSite, &invokeSite, &destroySite};

}  // namespace

void AfxEnableControlContainer() { AfxSetControlContainer(&kContainer); }

COleControl* AfxControlOf(CWnd* wnd) {
  COleControlSite* site = siteOf(wnd);
  return site ? site->m_control : nullptr;
}
