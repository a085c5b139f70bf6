// The test control module "OleTestControls.OCX": two controls (a gauge with
// methods, properties and events of every automation type, and a plain
// label), a property page class and a type library. Built a second time
// without its type library as "OleTestNoLib.OCX".
#include <cstdio>
#include <string>

#include "platform/ole/olectl.h"
#include "tests/platform/ole/modules/controls_ids.h"

namespace {

// Provides controls that a host loads and calls to check automation across a module border. Calls
// reach the gauge through its dispatch map, which turns ids into member calls, and answers go back
// as return values, through pointers or as events. Each control or page class has a factory whose
// UpdateRegistry writes or removes its registration; the exported Dll functions run these after
// handling the type library. theApp counts its InitInstance runs, which OleTestInitCount hands
// out.
class CTestModule : public COleControlModule {
 public:
  BOOL InitInstance() override {
    ++inits;
    return TRUE;
  }
  int inits = 0;
};
CTestModule theApp;

class CGauge : public COleControl {
  DECLARE_OLECREATE_EX(CGauge)
  DECLARE_DISPATCH_MAP()

 public:
  // Writes the arguments into one line, so a caller can see how each arrived. For example 1, 2, 3,
  // 1.5, 2.25, TRUE, "x", a null dispatch and an omitted last argument give: 1 2 3 1.50 2.250 true
  // "x" null missing.
  BSTR Describe(short s, LONG l, intptr_t p, float f, double d, BOOL b, LPCTSTR text, LPDISPATCH disp,
                const VARIANT* opt) {
    char buf[512];
    // Automation passes an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND, which
    // is printed as missing.
    std::snprintf(buf, sizeof buf, "%d %d %lld %.2f %.3f %s \"%s\" %s %s", s, l, static_cast<long long>(p),
                  static_cast<double>(f), d, b ? "true" : "false", text, disp ? "dispatch" : "null",
                  opt->vt == VT_ERROR && opt->scode == DISP_E_PARAMNOTFOUND ? "missing" : "given");
    return SysAllocString(buf);
  }
  LONG Add3(LONG a, LONG b, LONG c) { return a + b + c; }
  LONG GetCount() { return m_count; }
  void SetCount(LONG n) {
    m_count = n;
    InvalidateControl();
  }
  // Reads the caller's variables and writes them back: 1, 10, 10.0 and TRUE become 2, 20, 2.5 and
  // FALSE.
  void Outs(short* s, LONG* l, double* d, BOOL* b, BSTR* text) {
    *s = static_cast<short>(*s + 1);
    *l = *l * 2;
    *d = *d / 4;
    *b = !*b;
    // The old string is freed before its pointer is overwritten, or it would leak; SysFreeString
    // accepts null.
    SysFreeString(*text);
    *text = SysAllocString("written by the control");
  }
  intptr_t Echo(intptr_t p) { return p; }
  // kSharedText exists in both the module and the host, so the text returned for it can tell whose
  // resources were current during the call.
  BSTR LoadText(LONG id) {
    CString s;
    s.LoadString(static_cast<UINT>(id));
    return SysAllocString(s);
  }
  BOOL Fire(LONG n) {
    // Stays FALSE when no listener writes through the pointer, so an unheard event counts as not
    // cancelled.
    BOOL cancel = FALSE;
    // FireEvent is variadic and goes by the VTS_ list, so the arguments must match it in number,
    // order and type.
    FireEvent(oletest::kEventAsk, reinterpret_cast<const BYTE*>(VTS_I4 VTS_PBOOL), n, &cancel);
    return cancel;
  }
  void FireItem(intptr_t item) { FireEvent(oletest::kEventItem, reinterpret_cast<const BYTE*>(VTS_INT_PTR), item); }

 protected:
  afx_msg void OnDestroy() {
    // Told to a host that may be going itself.
    FireEvent(oletest::kEventClosing, reinterpret_cast<const BYTE*>(VTS_NONE));
    // The base class comes last, so the closing event goes out before its own teardown.
    COleControl::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()

 private:
  LONG m_count = 0;
};

BEGIN_MESSAGE_MAP(CGauge, COleControl)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CGauge, COleControl)
  DISP_FUNCTION_ID(CGauge, "Describe", oletest::kDispDescribe, Describe, VT_BSTR,
                   VTS_I2 VTS_I4 VTS_INT_PTR VTS_R4 VTS_R8 VTS_BOOL VTS_BSTR VTS_DISPATCH VTS_VARIANT)
  DISP_FUNCTION_ID(CGauge, "Add3", oletest::kDispAdd3, Add3, VT_I4, VTS_I4 VTS_I4 VTS_I4)
  DISP_PROPERTY_EX_ID(CGauge, "Count", oletest::kDispCount, GetCount, SetCount, VT_I4)
  DISP_FUNCTION_ID(CGauge, "Outs", oletest::kDispOuts, Outs, VT_EMPTY, VTS_PI2 VTS_PI4 VTS_PR8 VTS_PBOOL VTS_PBSTR)
  DISP_FUNCTION_ID(CGauge, "Echo", oletest::kDispEcho, Echo, VT_INT_PTR, VTS_INT_PTR)
  DISP_FUNCTION_ID(CGauge, "LoadText", oletest::kDispLoadText, LoadText, VT_BSTR, VTS_I4)
  DISP_FUNCTION_ID(CGauge, "Fire", oletest::kDispFire, Fire, VT_BOOL, VTS_I4)
  DISP_FUNCTION_ID(CGauge, "FireItem", oletest::kDispFireItem, FireItem, VT_EMPTY, VTS_INT_PTR)
END_DISPATCH_MAP()

IMPLEMENT_OLECREATE_EX(CGauge, oletest::kGaugeProgId, 0x5A0C1E01, 0x0010, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x10)

BOOL CGauge::CGaugeFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(guid, oletest::kGaugeProgId);
  return AfxOleRegisterControlClass(moduleHandle(), guid, oletest::kGaugeProgId, oletest::kGaugeName, 1,
                                    afxRegApartmentThreading,
                                    OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                        OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST,
                                    oletest::kLibId, 1, 0);
}

class CLabel : public COleControl {
  DECLARE_OLECREATE_EX(CLabel)

 public:
  // The label names its page by class id, which has to match the numbers CTestPage is implemented
  // with below.
  CLabel() { SetPropPageIds({oletest::kPage}); }
};

IMPLEMENT_OLECREATE_EX(CLabel, oletest::kLabelProgId, 0x5A0C1E01, 0x0011, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x11)

BOOL CLabel::CLabelFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(guid, oletest::kLabelProgId);
  return AfxOleRegisterControlClass(moduleHandle(), guid, oletest::kLabelProgId, oletest::kLabelName, 2,
                                    afxRegInsertable | afxRegApartmentThreading, 0x20191, oletest::kLibId, 1, 0);
}

class CTestPage : public COlePropertyPage {
  DECLARE_OLECREATE_EX(CTestPage)

 public:
  CTestPage() : COlePropertyPage(oletest::kPageTemplate, oletest::kPageName) {}
  void DoDataExchange(CDataExchange* dx) override {
    // For each control DDP_ comes before DDX_: on loading, the property must be in the member
    // before DDX_ shows it.
    DDP_Text(dx, oletest::kPageCaption, m_caption, "Caption");
    DDX_Text(dx, oletest::kPageCaption, m_caption);
    DDP_Check(dx, oletest::kPageBorder, m_border, "BorderStyle");
    DDX_Check(dx, oletest::kPageBorder, m_border);
  }
  CString m_caption;
  int m_border = 0;
};

IMPLEMENT_OLECREATE_EX(CTestPage, nullptr, 0x5A0C1E01, 0x0012, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x12)

BOOL CTestPage::CTestPageFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(guid, nullptr);
  return AfxOleRegisterPropertyPageClass(moduleHandle(), guid, oletest::kPageName);
}

}  // namespace

ZEV_OLE_CONTROL_MODULE(theApp)

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The handle is this module's own because the line above switched the module state; under the
  // host's state it would name the host.
  if (!AfxOleRegisterTypeLib(AfxGetModuleState()->m_hCurrentInstanceHandle, oletest::kLibId)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!AfxOleUnregisterTypeLib(oletest::kLibId)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
  return S_OK;
}

// How often the module's InitInstance ran (once per load).
extern "C" __attribute__((visibility("default"))) int OleTestInitCount() { return theApp.inits; }
