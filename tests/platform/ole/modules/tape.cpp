// The test control module "OleTestTape.OCX": one control that keeps a
// colour, a long, a byte-string list and the stock font, persists them in
// that order (after the stream's version and extent), asks its container
// before the colour or the font changes, fires an event to every connected
// sink, and answers a host's Load, Save, GetHeight and ContextMenu; and its
// property page (the rows).
#include <cstring>

#include "platform/ole/olectl.h"
#include "platform/ole/regtable.h"
#include "tests/platform/ole/modules/tape_ids.h"

namespace {

using namespace tapetest;

class CTapeModule : public COleControlModule {};
CTapeModule theApp;

class CTape : public COleControl {
  DECLARE_OLECREATE_EX(CTape)
  DECLARE_DISPATCH_MAP()

 public:
  CTape() {
    SetInterfaceIds(kDispIid, kEventIid);
    // The list gives the order of the property records in the stream, so reordering it changes
    // what saved streams mean.
    SetPersistence(kStreamVersion, {kDispBackColor, kDispRows, DISPID_FONT, kDispList});
    SetPropPageIds({kTapePage, CLSID_StockFontPage, CLSID_StockColorPage});
    SetPageProperties(CLSID_StockColorPage, {{"Background", kDispBackColor}});
    // The length is passed because the bytes hold zeros: five characters, the zero ending the
    // symbol and the zero ending the list make 7.
    m_list = SysAllocStringByteLen("$INDU\0\0", 7);
  }
  ~CTape() override { SysFreeString(m_list); }

  OLE_COLOR GetBackColor() { return m_back; }
  void SetBackColor(OLE_COLOR c) {
    // The request comes before the assignment, so a refusal leaves the colour, the modified flag
    // and the display as they were. The thrown S_FALSE is what the caller of the put gets back.
    if (!BoundPropertyRequestEdit(kDispBackColor)) platform::ole::throwDispatchError(S_FALSE);
    m_back = c;
    SetModifiedFlag();
    // Sinks are told after the value is stored, so one that reads the property back sees the new
    // colour.
    BoundPropertyChanged(kDispBackColor);
    InvalidateControl();
  }
  LONG GetRows() { return m_rows; }
  void SetRows(LONG n) {
    // Clamps to 0 through 5 without an error: -3 is kept as 0 and 9 as 5.
    m_rows = n < 0 ? 0 : n > 5 ? 5 : n;
    SetModifiedFlag();
    BoundPropertyChanged(kDispRows);
  }
  // Hands out a new string that the caller frees. The byte length is copied along, since stopping
  // at the first zero would lose all but the first symbol.
  BSTR GetList() { return SysAllocStringByteLen(m_list, SysStringByteLen(m_list)); }
  void SetList(const VARIANT* v) {
    // The type is checked before the old list is freed, so a value of another type throws and
    // leaves the list intact.
    if (v->vt != VT_BSTR) platform::ole::throwDispatchError(DISP_E_TYPEMISMATCH);
    SysFreeString(m_list);
    m_list = SysAllocStringByteLen(v->bstrVal, SysStringByteLen(v->bstrVal));
    SetModifiedFlag();
  }
  LONG Load(IUnknown* stream) { return static_cast<LONG>(withStream(stream, false)); }
  LONG Save(IUnknown* stream) { return static_cast<LONG>(withStream(stream, true)); }
  LONG GetHeight(LONG* minH, LONG* maxH, LONG* incH) {
    const LONG row = 16;
    *minH = row;
    *maxH = row * 10;
    *incH = row;
    // The result is the best height for the current rows: 3 rows give 48. With 0 rows it is still
    // one row, 16, which matches the minimum.
    return row * (m_rows > 0 ? m_rows : 1);
  }
  // The handle travels as intptr_t because a 32-bit result could cut a pointer-sized handle.
  intptr_t GetContextMenu() {
    return reinterpret_cast<intptr_t>(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kTapeMenu)));
  }
  // The map entry names a setter, so this one stands in for it and makes the property read-only by
  // throwing on a put.
  void SetNotSupported(intptr_t) { platform::ole::throwDispatchError(DISP_E_MEMBERNOTFOUND); }
  void Glance(LPCTSTR symbol) { FireEvent(kEventGlance, reinterpret_cast<const BYTE*>(VTS_BSTR), symbol); }

  void OnDraw(CDC* dc, const CRect& bounds, const CRect&) override {
    COLORREF back = 0;
    // An OLE_COLOR may name a system colour instead of holding RGB values, so it is translated
    // before it is used to fill.
    OleTranslateColor(m_back, nullptr, &back);
    dc->FillSolidRect(&bounds, back);
  }

 private:
  // Shared by Load and Save. A null pointer or an object that is no stream throws a dispatch
  // error, while a failure of the stream itself comes back as the method's LONG result.
  HRESULT withStream(IUnknown* unknown, bool save) {
    if (!unknown) platform::ole::throwDispatchError(E_POINTER);
    void* p = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IStream, &p)) || !p) platform::ole::throwDispatchError(E_NOINTERFACE);
    auto* stream = static_cast<IStream*>(p);
    const HRESULT hr = save ? SaveState(stream, TRUE) : LoadState(stream);
    // Gives back the reference QueryInterface took; the caller's own reference to the stream is
    // untouched.
    stream->Release();
    return hr;
  }

  OLE_COLOR m_back = 0x00FFFFE1;
  LONG m_rows = 1;
  // Owned by the control: replaced in SetList and freed in the destructor.
  BSTR m_list = nullptr;
};

BEGIN_DISPATCH_MAP(CTape, COleControl)
  DISP_PROPERTY_EX_ID(CTape, "BackColor", kDispBackColor, GetBackColor, SetBackColor, VT_UI4)
  DISP_PROPERTY_EX_ID(CTape, "Rows", kDispRows, GetRows, SetRows, VT_I4)
  DISP_PROPERTY_EX_ID(CTape, "SymbolList", kDispList, GetList, SetList, VT_BSTR)
  DISP_FUNCTION_ID(CTape, "Load", kDispLoad, Load, VT_I4, VTS_UNKNOWN)
  DISP_FUNCTION_ID(CTape, "Save", kDispSave, Save, VT_I4, VTS_UNKNOWN)
  DISP_FUNCTION_ID(CTape, "GetHeight", kDispGetHeight, GetHeight, VT_I4, VTS_PI4 VTS_PI4 VTS_PI4)
  DISP_PROPERTY_EX_ID(CTape, "ContextMenu", kDispContextMenu, GetContextMenu, SetNotSupported, VT_INT_PTR)
  DISP_FUNCTION_ID(CTape, "Glance", kDispGlance, Glance, VT_EMPTY, VTS_BSTR)
END_DISPATCH_MAP()

IMPLEMENT_OLECREATE_EX(CTape, kTapeProgId, 0x5A0C1E02, 0x0010, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x10)

// The module registers from its tables, not through its factories.
BOOL CTape::CTapeFactory::UpdateRegistry(BOOL) { return FALSE; }

class CTapePage : public COlePropertyPage {
  DECLARE_OLECREATE_EX(CTapePage)

 public:
  CTapePage() : COlePropertyPage(kTapePageTemplate, kTapePageName) {}
  void DoDataExchange(CDataExchange* dx) override {
    // DDP_Text goes first so that, when the page is filled, the property reaches m_rows before
    // DDX_Text shows it in the edit field.
    DDP_Text(dx, kTapePageRows, m_rows, "Rows");
    DDX_Text(dx, kTapePageRows, m_rows);
  }
  CString m_rows;
};

IMPLEMENT_OLECREATE_EX(CTapePage, nullptr, 0x5A0C1E02, 0x0012, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x12)

BOOL CTapePage::CTapePageFactory::UpdateRegistry(BOOL) { return FALSE; }

}  // namespace

ZEV_OLE_CONTROL_MODULE(theApp)

// Registration is the module's two tables (tape_registry.zrc).
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // Switches to this module's state first, since the next line asks for the current state's
  // instance handle and would otherwise get the host's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return platform::ole::registerModuleTables(AfxGetModuleState()->m_hCurrentInstanceHandle, {101, 110});
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The table numbers must be the same as in DllRegisterServer, or entries made there would stay
  // behind.
  return platform::ole::unregisterModuleTables(AfxGetModuleState()->m_hCurrentInstanceHandle, {101, 110});
}
