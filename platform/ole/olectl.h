#pragma once
// OLE controls, as the framework gives them to a control module and to the
// program that hosts its controls. Everything runs on the user-interface
// thread; a class's threading model is recorded in the registry only.
//
// Control module (a shared library, "X.OCX" is libX.so):
//   - one COleControlModule object; its InitInstance runs when the library
//     is loaded and ZEV_OLE_CONTROL_MODULE(theApp) is placed after it,
//     ExitInstance when it is unloaded;
//   - one factory per creatable class (DECLARE_OLECREATE_EX in the class,
//     IMPLEMENT_OLECREATE_EX beside it), whose UpdateRegistry enters or
//     removes the class (AfxOleRegisterControlClass, ...PropertyPageClass,
//     AfxOleUnregisterClass);
//   - its DllRegisterServer registers the type library kept as its
//     resource ("TYPELIB" 1, platform/ole/typelib.h), then every factory
//     (SELFREG_E_TYPELIB / SELFREG_E_CLASS when one fails);
//     ZEV_OLE_CONTROL_MODULE also exports DllGetClassObject and
//     DllCanUnloadNow (S_OK once no object of the module lives).
//
// Every entry into a control module — a dispatch call, a window message of
// a control, a factory's CreateObject, a callback made through
// AfxModuleCallback — makes that module's state and resources current and
// gives the caller's back on return; every event into the host makes the
// host's current. So a string id both modules hold loads from the control
// module inside a control call, and from the host outside one.
//
// COleControl: a child window of the window core that draws into its
// backing image through OnDraw; a dispatch map (platform/ole/dispatch.h)
// with the stock members BorderStyle (-504, short), Caption (-518),
// Font (-512, a font object whose Name is property 0) and AboutBox (-552);
// FireEvent to the host's sink; DoPropExchange (version, then the stock
// properties) and OnResetState.
//
// Host: AfxEnableControlContainer once, then CWnd::CreateControl by class
// id (or program id) and CWnd::InvokeHelper (or COleDispatchDriver on any
// dispatch pointer); the parent's event sink map (DECLARE_EVENTSINK_MAP,
// ON_EVENT(theClass, ctrlId, dispid, handler, VTS_...)) receives the
// control's events: handlers return whether they handled the event and may
// write by-reference arguments, which go back to the firing control. A site
// that is being torn down passes no events on. The host holds the module
// loaded while one of its controls lives; the last one going frees it.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/ole.h"
#include "platform/ole/typelib.h"
#include "platform/win32/module.h"

// Registry flags of AfxOleRegisterControlClass.
constexpr int afxRegInsertable = 0x0001;
constexpr int afxRegApartmentThreading = 0x0002;
constexpr int afxRegFreeThreading = 0x0004;

// Miscellaneous status bits.
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// ----- Module, factories, registration -------------------------------------

class COleControlModule : public CCmdTarget {
 public:
  COleControlModule() = default;
  ~COleControlModule() override = default;
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
};

class COleObjectFactory : public CCmdTarget {
 public:
  // moduleAnchor: an address inside the module (the macros pass one).
  COleObjectFactory(REFCLSID clsid, CCmdTarget* (*create)(), LPCTSTR progId, const void* moduleAnchor);
  ~COleObjectFactory() override;

  virtual BOOL UpdateRegistry(BOOL bRegister);
  // A new object of the class, made inside the module.
  CCmdTarget* CreateObject();
  REFCLSID GetClassID() const { return m_clsid; }
  LPCTSTR GetProgID() const { return m_progId.c_str(); }
  AFX_MODULE_STATE* moduleState() const;
  HINSTANCE moduleHandle() const;

  // Every factory of the current module state (the module's own entry
  // points make it current): FALSE when one of them failed.
  static BOOL UpdateRegistryAll(BOOL bRegister);
  // The factory of the class in the current module, or null.
  static COleObjectFactory* find(REFCLSID clsid);

 private:
  CLSID m_clsid;
  CCmdTarget* (*m_create)();
  std::string m_progId;
  const void* m_anchor;
};

// Enters a control class of the module: its type name (string id of the
// module), its toolbox bitmap (resource id), the flags above, the
// miscellaneous status and its type library with version.
BOOL AfxOleRegisterControlClass(HINSTANCE module, REFCLSID clsid, LPCTSTR progId, UINT idTypeName, UINT idBitmap,
                                int regFlags, DWORD miscStatus, const GUID& tlid, WORD verMajor, WORD verMinor);
// A property page class: a type name, no program identifier.
BOOL AfxOleRegisterPropertyPageClass(HINSTANCE module, REFCLSID clsid, UINT idTypeName);
BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCTSTR progId);
// The type library that is the module's resource "TYPELIB" 1, when its
// library identifier is tlid.
BOOL AfxOleRegisterTypeLib(HINSTANCE module, const GUID& tlid);
BOOL AfxOleUnregisterTypeLib(const GUID& tlid);

// Objects of the module alive (controls, property pages): DllCanUnloadNow
// answers S_OK at 0.
void AfxOleLockApp(AFX_MODULE_STATE* state);
void AfxOleUnlockApp(AFX_MODULE_STATE* state);
LONG AfxOleLockCount(AFX_MODULE_STATE* state);
HRESULT AfxDllGetClassObject(AFX_MODULE_STATE* state, REFCLSID clsid, void** out);
HRESULT AfxDllCanUnloadNow(AFX_MODULE_STATE* state);

// Runs fn inside the module's state: for callbacks that another library
// (the run-time library's listeners) makes into a control module.
template <class F>
auto AfxModuleCallback(AFX_MODULE_STATE* state, F&& fn) {
  AFX_MANAGE_STATE(state);
  return fn();
}

// Between the static objects of the module and its application object.
namespace platform::ole {
struct ModuleLife {
  ModuleLife(COleControlModule& app, const void* anchor);
  ~ModuleLife();
  COleControlModule& app;
  const void* anchor;
};
}  // namespace platform::ole

#define ZEV_OLE_CONTROL_MODULE(theApp)                                                                 \
  static ::platform::ole::ModuleLife zevOleModuleLife(theApp, reinterpret_cast<const void*>(&zev_afx_detail::moduleAnchor)); \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, void** out) { \
    return AfxDllGetClassObject(AfxGetStaticModuleState(), clsid, out);                                \
  }                                                                                                    \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                        \
    return AfxDllCanUnloadNow(AfxGetStaticModuleState());                                              \
  }

#define DECLARE_OLECREATE_EX(theClass)                        \
 public:                                                      \
  class theClass##Factory : public COleObjectFactory {        \
   public:                                                    \
    theClass##Factory();                                      \
    BOOL UpdateRegistry(BOOL bRegister) override;             \
  };                                                          \
  static theClass##Factory factory;                           \
  static const CLSID guid;

#define IMPLEMENT_OLECREATE_EX(theClass, progId, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                  \
  const CLSID theClass::guid{l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};                                   \
  theClass::theClass##Factory::theClass##Factory()                                                            \
      : COleObjectFactory(theClass::guid, []() -> CCmdTarget* { return new theClass; }, progId,               \
                          reinterpret_cast<const void*>(&zev_afx_detail::moduleAnchor)) {}                    \
  theClass::theClass##Factory theClass::factory;

// ----- Fonts ----------------------------------------------------------------

// The stock font: a dispatch object with Name (0, string), Size (2, points
// as a double), Bold (3, bool).
class COleFontObject : public CCmdTarget, public IDispatch {
 public:
  COleFontObject();
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 uint32_t* argErr) override;

  CString m_name = "MS Sans Serif";
  double m_size = 8.0;
  BOOL m_bold = FALSE;
  // Told after every change through dispatch.
  std::function<void()> onChanged;

  static const platform::ole::DispMap* dispatchMap();
  BSTR GetName() { return SysAllocString(m_name); }
  void SetName(LPCTSTR name);
  double GetSize() { return m_size; }
  void SetSize(double size);
  BOOL GetBold() { return m_bold; }
  void SetBold(BOOL bold);

 private:
  uint32_t m_refs = 1;
};

// ----- Property exchange ------------------------------------------------------

// Properties by name: loading from (or storing to) a bag of texts, or
// resetting to the defaults (no bag).
class CPropExchange {
 public:
  explicit CPropExchange(std::map<std::string, std::string>* bag, BOOL loading) : m_bag(bag), m_loading(loading) {}
  BOOL IsLoading() const { return m_loading; }
  BOOL IsResetting() const { return m_bag == nullptr; }
  DWORD GetVersion() const { return m_version; }
  // Whether the property came from the bag (FALSE: the default was taken).
  BOOL ExchangeText(LPCTSTR name, CString& value, LPCTSTR def);
  DWORD m_version = 0;

 private:
  std::map<std::string, std::string>* m_bag;
  BOOL m_loading;
};
BOOL PX_Short(CPropExchange* px, LPCTSTR name, short& value, short def);
BOOL PX_Long(CPropExchange* px, LPCTSTR name, LONG& value, LONG def);
BOOL PX_Bool(CPropExchange* px, LPCTSTR name, BOOL& value, BOOL def);
BOOL PX_String(CPropExchange* px, LPCTSTR name, CString& value, LPCTSTR def);

// ----- The control ----------------------------------------------------------------

class COleControl : public CWnd {
 public:
  COleControl();
  ~COleControl() override;

  // The control's dispatch interface (entered in the module's state).
  IDispatch* GetIDispatch(BOOL addRef);
  virtual const platform::ole::DispMap* GetDispatchMap() const;
  static const platform::ole::DispMap* dispatchMap();

  // Made by the host's site.
  BOOL CreateControlWindow(HWND parent, const RECT& rect, DWORD style, UINT id, LPCTSTR text);
  void SetEventSink(IDispatch* sink) { m_sink = sink; }
  void SetModuleState(AFX_MODULE_STATE* state) { m_moduleState = state; }
  AFX_MODULE_STATE* GetModuleState() const { return m_moduleState; }

  // Calls the host's handler of the event, if any; by-reference arguments
  // come back written. FALSE when no sink is connected.
  BOOL FireEvent(DISPID id, const BYTE* params, ...);
  void InvalidateControl(LPCRECT rect = nullptr);

  virtual void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid);
  virtual void DoPropExchange(CPropExchange* px);
  virtual void OnResetState();
  void ExchangeVersion(CPropExchange* px, DWORD version);
  void ExchangeStockProps(CPropExchange* px);
  virtual void AboutBox() {}
  // The property frame of the control's pages (SetPropPageIds), over this
  // control: what a host's "Properties" verb shows.
  void SetPropPageIds(std::vector<CLSID> pages) { m_propPages = std::move(pages); }
  INT_PTR OnProperties(CWnd* owner);

  // Stock properties.
  BSTR GetText();
  void SetText(LPCTSTR text);
  const CString& InternalGetText() const { return m_caption; }
  short GetBorderStyle() { return m_borderStyle; }
  void SetBorderStyle(short style);
  LPDISPATCH GetFont();
  void SetFont(LPDISPATCH font);
  COleFontObject& InternalGetFont() { return *m_font; }
  // What changed a stock property (redraws by default).
  virtual void OnTextChanged() { InvalidateControl(); }
  virtual void OnBorderStyleChanged() { InvalidateControl(); }
  virtual void OnFontChanged() { InvalidateControl(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  afx_msg void OnPaint();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  class XDispatch : public IDispatch {
   public:
    explicit XDispatch(COleControl* owner) : m_owner(owner) {}
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }
    HRESULT GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) override;
    HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   uint32_t* argErr) override;

   private:
    COleControl* m_owner;
    uint32_t m_refs = 1;
    platform::ole::DispCache m_cache;
  };
  XDispatch m_xDispatch{this};
  IDispatch* m_sink = nullptr;
  AFX_MODULE_STATE* m_moduleState = nullptr;
  CString m_caption;
  short m_borderStyle = 0;
  COleFontObject* m_font;
  std::vector<CLSID> m_propPages;

 public:
  // Told when the control's window is gone (the site lets go of it).
  std::function<void()> onWindowGone;
};

// ----- Property pages -------------------------------------------------------------

// A page of the control module's (its dialog template and strings come from
// the module), made by class id and shown in a property frame. The page's
// DoDataExchange pairs DDP_ and DDX_ calls: the DDP_ call reads the named
// property of the first object when the page is filled, and remembers it
// for OnApply, which puts it into every object.
class COlePropertyPage : public CPropertyPage {
 public:
  COlePropertyPage(UINT templateId, UINT captionId);
  ~COlePropertyPage() override;
  void SetObjects(std::vector<IDispatch*> objects) { m_objects = std::move(objects); }
  const std::vector<IDispatch*>& GetObjects() const { return m_objects; }
  BOOL OnApply() override;

  // For the DDP_ calls: the first object's property, and a member whose
  // value goes into the property of every object when the page applies.
  HRESULT GetObjectProperty(LPCTSTR name, VARTYPE vt, void* value);
  void NoteMember(LPCTSTR name, CString* text, int* check);

  void SetModuleState(AFX_MODULE_STATE* state) { m_moduleState = state; }
  AFX_MODULE_STATE* GetModuleState() const { return m_moduleState; }

 private:
  std::vector<IDispatch*> m_objects;
  struct Member {
    std::string name;
    CString* text;
    int* check;
  };
  std::vector<Member> m_members;
  AFX_MODULE_STATE* m_moduleState = nullptr;
};
void DDP_Text(CDataExchange* dx, int id, CString& member, LPCTSTR property);
// A check box for a short property that is 0 or 1 (BorderStyle).
void DDP_Check(CDataExchange* dx, int id, int& member, LPCTSTR property);

// The pages of those class ids, over those objects, in one modal frame
// (through the modal hook); each page runs in its module's state. IDOK or
// IDCANCEL; -1 when a page could not be made.
INT_PTR AfxOlePropertyFrame(CWnd* owner, LPCTSTR caption, const std::vector<IDispatch*>& objects,
                            const std::vector<CLSID>& pages);

// ----- The host ----------------------------------------------------------------

// Installs CWnd::CreateControl and InvokeHelper.
void AfxEnableControlContainer();

namespace platform::ole {
// The host's side of a control's events: it lives as long as its site, so
// it counts no references and knows no names; Invoke is the sink's.
class EventSink : public IDispatch {
 public:
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT GetIDsOfNames(const char* const*, uint32_t, DISPID*) override { return DISP_E_UNKNOWNNAME; }

 protected:
  ~EventSink() = default;
};
// A new object of the class, made by its module's factory; the module
// stays loaded for it (*module: to be freed after the object). Null when
// the class is unknown, its module does not load or makes no such object.
CCmdTarget* createObjectOfClass(REFCLSID clsid, HMODULE* module, AFX_MODULE_STATE** state = nullptr);
// The same, when the object is a T; else nothing is left made or loaded.
template <class T>
T* createObjectOfClassAs(REFCLSID clsid, HMODULE* module) {
  CCmdTarget* obj = createObjectOfClass(clsid, module);
  T* t = dynamic_cast<T*>(obj);
  if (!t) {
    delete obj;
    if (*module) FreeLibrary(*module);
    *module = nullptr;
  }
  return t;
}
// One event of control ctrlId to the host's sink map, in the host's module
// state: S_OK also when no handler takes it.
HRESULT dispatchEvent(CCmdTarget* host, const SinkMap* map, UINT ctrlId, DISPID id, DISPPARAMS* params,
                      AFX_MODULE_STATE* hostState, BOOL* handled = nullptr, SinkCache* cache = nullptr);
}  // namespace platform::ole

// The control behind a window that CreateControl made, or null.
COleControl* AfxControlOf(CWnd* wnd);

class COleDispatchDriver {
 public:
  COleDispatchDriver() = default;
  explicit COleDispatchDriver(LPDISPATCH d, BOOL autoRelease = TRUE) : m_lpDispatch(d), m_bAutoRelease(autoRelease) {}
  ~COleDispatchDriver() { ReleaseDispatch(); }
  COleDispatchDriver(const COleDispatchDriver&) = delete;
  COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

  void AttachDispatch(LPDISPATCH d, BOOL autoRelease = TRUE);
  LPDISPATCH DetachDispatch();
  void ReleaseDispatch();
  // HRESULT of the call; the result converted into vtRet's C type.
  HRESULT InvokeHelper(DISPID id, WORD flags, VARTYPE vtRet, void* ret, const BYTE* params, ...);
  HRESULT InvokeHelperV(DISPID id, WORD flags, VARTYPE vtRet, void* ret, const BYTE* params, va_list args);
  HRESULT GetProperty(DISPID id, VARTYPE vt, void* value);
  HRESULT SetProperty(DISPID id, VARTYPE vt, ...);

  LPDISPATCH m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;
};
