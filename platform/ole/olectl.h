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
#include "platform/ole/oleifaces.h"
#include "platform/ole/persist.h"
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

// The stock property pages a control may list beside its own.
inline constexpr CLSID CLSID_StockFontPage{0x7E4C22B1, 0x4E5E, 0x4367, {0x94, 0x40, 0xCA, 0xDC, 0x1B, 0x92, 0xD4, 0x7C}};
inline constexpr CLSID CLSID_StockColorPage{0x920C7E78, 0xD299, 0x47F7, {0xB8, 0x4A, 0x3C, 0xF0, 0x2B, 0x7C, 0xA1, 0xCC}};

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

// ----- Colours ----------------------------------------------------------------

// An OLE_COLOR into the colour it stands for: 0x00bbggrr is itself;
// 0x80000000 | n the system colour n (GetSysColor); 0x01000000 | n entry n of
// the default palette (20 entries); 0x02bbggrr the colour part. palette
// must be null (the default palette): another palette is not offered here.
// E_INVALIDARG for a system index or palette entry that does not exist, or
// any other high byte.
HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE palette, COLORREF* out);

// ----- Fonts ----------------------------------------------------------------

// The font object (IFont, and IFontDisp: its dispatch interface): Name
// (0, string), Size (2, points as a double), Bold (3, bool), Italic (4,
// bool), Weight (7, short: Bold sets 700 or 400, a weight of 700 or more is
// bold). Its font handle comes from the drawing layer (the face table maps
// the name); a handle a holder keeps with AddRefHfont stays valid, even
// after a change, until as many ReleaseHfont. It persists through its own
// stream data (docs/ole-persistence.md) under CLSID_StdFont.
inline constexpr IID IID_IFont = zevInterfaceId(0x50);
inline constexpr IID IID_IFontDisp = zevInterfaceId(0x51);
inline constexpr CLSID CLSID_StdFont{0x5A0E0050u, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x50}};

class IFont : public IUnknown {
 public:
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(const char* name) = 0;
  virtual HRESULT get_Size(CY* size) = 0;  // points
  virtual HRESULT put_Size(CY size) = 0;
  virtual HRESULT get_Bold(BOOL* bold) = 0;
  virtual HRESULT put_Bold(BOOL bold) = 0;
  virtual HRESULT get_Italic(BOOL* italic) = 0;
  virtual HRESULT put_Italic(BOOL italic) = 0;
  virtual HRESULT get_Weight(short* weight) = 0;
  virtual HRESULT put_Weight(short weight) = 0;
  // The font's handle; the font keeps it (AddRefHfont to keep it longer).
  virtual HRESULT get_hFont(HFONT* font) = 0;
  virtual HRESULT Clone(IFont** out) = 0;
  virtual HRESULT IsEqual(IFont* other) = 0;  // S_OK or S_FALSE
  // S_FALSE for a handle this font did not make (or no longer holds).
  virtual HRESULT AddRefHfont(HFONT font) = 0;
  virtual HRESULT ReleaseHfont(HFONT font) = 0;

 protected:
  ~IFont() = default;
};

class COleFontObject : public CCmdTarget, public IDispatch, public IFont, public IPersistStream {
 public:
  COleFontObject();
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 uint32_t* argErr) override;

  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(const char* name) override;
  HRESULT get_Size(CY* size) override;
  HRESULT put_Size(CY size) override;
  HRESULT get_Bold(BOOL* bold) override;
  HRESULT put_Bold(BOOL bold) override;
  HRESULT get_Italic(BOOL* italic) override;
  HRESULT put_Italic(BOOL italic) override;
  HRESULT get_Weight(short* weight) override;
  HRESULT put_Weight(short weight) override;
  HRESULT get_hFont(HFONT* font) override;
  HRESULT Clone(IFont** out) override;
  HRESULT IsEqual(IFont* other) override;
  HRESULT AddRefHfont(HFONT font) override;
  HRESULT ReleaseHfont(HFONT font) override;

  HRESULT GetClassID(CLSID* out) override;
  HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(uint64_t* size) override;

  CString m_name = "MS Sans Serif";
  double m_size = 8.0;
  BOOL m_bold = FALSE;
  BOOL m_italic = FALSE;
  short m_weight = 400;
  // Told after every change through dispatch or IFont.
  std::function<void()> onChanged;

  static const platform::ole::DispMap* dispatchMap();
  BSTR GetName() { return SysAllocString(m_name); }
  void SetName(LPCTSTR name);
  double GetSize() { return m_size; }
  void SetSize(double size);
  BOOL GetBold() { return m_bold; }
  void SetBold(BOOL bold);
  BOOL GetItalic() { return m_italic; }
  void SetItalic(BOOL italic);
  short GetWeight() { return m_weight; }
  void SetWeight(short weight);
  // Handles made and not yet deleted (the current one and those still held).
  size_t LiveHfonts() const { return m_handles.size(); }
  // A new font object with one reference (what OleLoadFromStream makes).
  static IUnknown* Make();

 private:
  ~COleFontObject() override;
  void changed();
  struct Handle {
    HFONT font;
    int holds;
    bool current;
  };
  std::vector<Handle> m_handles;
  uint32_t m_refs = 1;
  bool m_dirty = false;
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
  // IOleInPlaceObject::SetObjectRects: the window moves to position (in its
  // parent's client coordinates); clip is the visible part of it.
  virtual BOOL OnSetObjectRects(LPCRECT position, LPCRECT clip);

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

  // ----- Interfaces (QueryInterface of any of them reaches all) ------------
  // IUnknown, IDispatch (and the control's own dispatch interface, the
  // primary one), IPersistStreamInit, IPersistStorage,
  // IConnectionPointContainer, ISpecifyPropertyPages, IViewObjectEx,
  // ISupportErrorInfo, IProvideClassInfo2, IOleControl, IOleObject,
  // IOleInPlaceObject, IQuickActivate, IDataObject.
  HRESULT InternalQueryInterface(REFIID iid, void** out);
  REFCLSID GetClassID() const { return m_clsid; }
  void SetClassID(REFCLSID clsid) { m_clsid = clsid; }
  // The control's primary dispatch interface and its event dispinterface.
  void SetInterfaceIds(const IID& primary, const IID& events) {
    m_primaryIid = primary;
    m_eventIid = events;
  }

  // ----- Persistence -----------------------------------------------------------
  // The stream: version (4 bytes), the extent in HIMETRIC (width, height, 4
  // bytes each), then one value record for each persisted property, read
  // through the control's own dispatch (platform/ole/persist.h). Load reads
  // the version; the extent when the version is at most the control's; then
  // puts each record's value through dispatch, stopping at the first record
  // that cannot be read or put (what was put stays); it answers the result
  // of the header.
  void SetPersistence(DWORD version, std::vector<DISPID> properties) {
    m_streamVersion = version;
    m_persisted = std::move(properties);
  }
  HRESULT SaveState(IStream* stream, BOOL clearDirty = TRUE);
  HRESULT LoadState(IStream* stream);
  // The classes a value record may make: the font object; more by override.
  virtual std::vector<platform::ole::AllowedClass> GetLoadableClasses() const;
  BOOL IsModified() const { return m_modified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified; }
  SIZE GetExtent() const { return m_extent; }  // HIMETRIC
  void SetExtent(SIZE extent) { m_extent = extent; }
  // The defaults (IPersistStreamInit::InitNew): OnResetState.

  // ----- Connection points ----------------------------------------------------
  // The property-notify sinks' answer before a property changes: FALSE when
  // one refused.
  BOOL BoundPropertyRequestEdit(DISPID id);
  // Tells every property-notify sink that it changed.
  void BoundPropertyChanged(DISPID id);
  // The properties each stock page edits (IPageProperties).
  void SetPageProperties(REFCLSID page, std::vector<PageProperty> properties);
  // The container's site (the host's CreateControl gives one).
  void SetControlSite(IOleControlSite* site) { m_controlSite = site; }
  IOleControlSite* GetControlSite() const { return m_controlSite; }
  // The sinks connected to the event interface (beside the host's site).
  size_t EventSinkCount() const { return m_eventSinks.size(); }

 protected:
  afx_msg void OnPaint();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  struct Connection {
    DWORD cookie;
    IUnknown* sink;  // AddRef'ed: the point's own interface of it
  };
  // One connection point: its sinks in the order they came.
  class XConnectionPoint : public IConnectionPoint {
   public:
    XConnectionPoint(COleControl* owner, bool events) : m_owner(owner), m_events(events) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT GetConnectionInterface(IID* out) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;

   private:
    COleControl* m_owner;
    bool m_events;
  };
  // The interfaces beside dispatch; they live as long as the control and
  // count no references of their own (the control's window decides its end).
  struct Interfaces;
  Interfaces* m_ifaces;
  friend struct Interfaces;
  XConnectionPoint m_eventPoint{this, true};
  XConnectionPoint m_notifyPoint{this, false};
  std::vector<Connection> m_eventSinks;
  std::vector<Connection> m_notifySinks;
  DWORD m_nextCookie = 1;
  CLSID m_clsid;
  IID m_primaryIid;
  IID m_eventIid;
  DWORD m_streamVersion = 0x00010000;
  std::vector<DISPID> m_persisted;
  SIZE m_extent{0, 0};
  BOOL m_modified = FALSE;
  int m_freezeEvents = 0;
  std::vector<std::pair<CLSID, std::vector<PageProperty>>> m_pageProperties;
  IOleControlSite* m_controlSite = nullptr;

  class XDispatch : public IDispatch {
   public:
    explicit XDispatch(COleControl* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return m_owner->InternalQueryInterface(iid, out); }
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
  // The objects the page edits. A page that cannot edit them answers an
  // error (the frame is then not shown).
  virtual HRESULT SetObjects(std::vector<IDispatch*> objects) {
    m_objects = std::move(objects);
    return S_OK;
  }
  const std::vector<IDispatch*>& GetObjects() const { return m_objects; }
  BOOL OnApply() override;

  // For the DDP_ calls: the first object's property, and a member whose
  // value goes into the property of every object when the page applies.
  HRESULT GetObjectProperty(LPCTSTR name, VARTYPE vt, void* value);
  void NoteMember(LPCTSTR name, CString* text, int* check);

  // What the page tells its frame about itself: a description and the
  // help file that documents it.
  void SetHelpInfo(LPCTSTR docString, LPCTSTR helpFile) {
    m_docString = docString ? docString : "";
    m_helpFile = helpFile ? helpFile : "";
  }
  const CString& GetDocString() const { return m_docString; }
  const CString& GetHelpFile() const { return m_helpFile; }

  void SetModuleState(AFX_MODULE_STATE* state) { m_moduleState = state; }
  AFX_MODULE_STATE* GetModuleState() const { return m_moduleState; }

  // The frame's side of the page. A change the user makes in one of the
  // page's controls tells it (SetModifiedFlag); a page applies only what it
  // holds changed.
  void SetPageSite(IPropertyPageSite* site) { m_site = site; }
  IPropertyPageSite* GetPageSite() const { return m_site; }
  void SetModifiedFlag(BOOL modified = TRUE);
  // The template, and every message, in the page's module.
  BOOL LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  IPropertyPageSite* m_site = nullptr;
  std::vector<IDispatch*> m_objects;
  struct Member {
    std::string name;
    CString* text;
    int* check;
  };
  std::vector<Member> m_members;
  AFX_MODULE_STATE* m_moduleState = nullptr;
  CString m_docString, m_helpFile;
};
void DDP_Text(CDataExchange* dx, int id, CString& member, LPCTSTR property);
// A check box for a short property that is 0 or 1 (BorderStyle).
void DDP_Check(CDataExchange* dx, int id, int& member, LPCTSTR property);
// A list's index for a short property (BorderStyle as "None"/"Single").
void DDP_CBIndex(CDataExchange* dx, int id, int& member, LPCTSTR property);

// The pages of those class ids, over those objects, in one modal frame
// (through the modal hook) with a tab for each, OK, Cancel and Apply; each
// page runs in its module's state. The stock font page and the stock colour
// page (CLSID_StockFontPage, CLSID_StockColorPage) are the platform's own;
// every other class comes from its registered module. IDOK or IDCANCEL; -1
// when a page could not be made or refused the objects.
INT_PTR AfxOlePropertyFrame(CWnd* owner, LPCTSTR caption, const std::vector<IDispatch*>& objects,
                            const std::vector<CLSID>& pages);
// The same for objects as unknowns (each must answer IDispatch): S_OK once
// the frame is closed, by OK or Cancel; E_INVALIDARG for no objects or
// pages, E_NOINTERFACE for an object without dispatch, E_FAIL when a page
// could not be made. x, y and the locale are taken as given: the frame is
// centred on its owner, in the user's locale.
HRESULT OleCreatePropertyFrame(HWND owner, int x, int y, LPCTSTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID locale, DWORD reserved, void* reserved2);

namespace platform::ole {
// The controls of the stock pages. Font page: the face name, the size in
// points, Bold, Italic. Colour page: the property (a drop-down list of what
// the object names for it), then red, green and blue from 0 to 255.
namespace stockpage {
constexpr int kFontName = 30111, kFontSize = 30112, kFontBold = 30113, kFontItalic = 30114;
constexpr int kColorProperty = 30211, kColorRed = 30212, kColorGreen = 30213, kColorBlue = 30214;
}  // namespace stockpage
// The stock page of that class id (made in the platform's state), or null.
COlePropertyPage* makeStockPage(REFCLSID clsid);
}  // namespace platform::ole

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

namespace platform::ole {
// A container's property-notify sink: before a put the control asks
// onRequestEdit (true lets the change happen; none set: it may), after it
// tells onChanged. It lives as its owner decides and disconnects when it
// goes.
class PropertyNotifySink final : public IPropertyNotifySink, public IConnectionEnd {
 public:
  PropertyNotifySink() = default;
  ~PropertyNotifySink() { Disconnect(); }
  PropertyNotifySink(const PropertyNotifySink&) = delete;
  PropertyNotifySink& operator=(const PropertyNotifySink&) = delete;
  // Advises the object's property-notify connection point.
  HRESULT Connect(IUnknown* object);
  HRESULT Disconnect();
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override { return --m_refs; }
  HRESULT OnChanged(DISPID id) override;
  HRESULT OnRequestEdit(DISPID id) override;
  // The control went first: nothing is left to disconnect from.
  void ConnectionGone(IConnectionPoint* point) override;
  bool connected() const { return m_point != nullptr; }
  std::function<bool(DISPID)> onRequestEdit;
  std::function<void(DISPID)> onChanged;

 private:
  IConnectionPoint* m_point = nullptr;
  DWORD m_cookie = 0;
  uint32_t m_refs = 1;
};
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
  HRESULT SetProperty(DISPID id, unsigned vt, ...);  // vt as promoted: it precedes the variadic part

  LPDISPATCH m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;
};
