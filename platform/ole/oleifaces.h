#pragma once
// The interfaces of a control object beside dispatch and persistence, as a
// host of this system calls them: connection points and property
// notifications, property pages, the view and the in-place object, and
// what a container asks of a control's class. docs/ole-controls.md lists
// the calls that answer E_NOTIMPL.
#include <string>
#include <vector>

#include "platform/ole/persist.h"
#include "platform/ole/variant.h"
#include "platform/win32/windef.h"

inline constexpr IID IID_IConnectionPointContainer = zevInterfaceId(0x40);
inline constexpr IID IID_IConnectionPoint = zevInterfaceId(0x41);
inline constexpr IID IID_IPropertyNotifySink = zevInterfaceId(0x42);
inline constexpr IID IID_ISpecifyPropertyPages = zevInterfaceId(0x43);
inline constexpr IID IID_IViewObjectEx = zevInterfaceId(0x44);
inline constexpr IID IID_ISupportErrorInfo = zevInterfaceId(0x45);
inline constexpr IID IID_IProvideClassInfo2 = zevInterfaceId(0x46);
inline constexpr IID IID_IOleControl = zevInterfaceId(0x47);
inline constexpr IID IID_IOleObject = zevInterfaceId(0x48);
inline constexpr IID IID_IOleInPlaceObject = zevInterfaceId(0x49);
inline constexpr IID IID_IQuickActivate = zevInterfaceId(0x4A);
inline constexpr IID IID_IDataObject = zevInterfaceId(0x4B);

constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);

// The container's answer to a control about its properties: OnRequestEdit
// S_OK lets the change happen, S_FALSE refuses it; OnChanged follows a
// change.
class IPropertyNotifySink : public IUnknown {
 public:
  virtual HRESULT OnChanged(DISPID id) = 0;
  virtual HRESULT OnRequestEdit(DISPID id) = 0;

 protected:
  ~IPropertyNotifySink() = default;
};

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
 public:
  virtual HRESULT GetConnectionInterface(IID* out) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  // The sink is asked for the point's interface; *cookie names the
  // connection for Unadvise (never 0). CONNECT_E_CANNOTCONNECT when the
  // sink lacks the interface.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that names no connection.
  virtual HRESULT Unadvise(DWORD cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

// Ours: a sink that holds its connection point hears when the point's
// object goes, so that it never calls into it afterwards.
inline constexpr IID IID_IConnectionEnd = zevInterfaceId(0x4F);
class IConnectionEnd : public IUnknown {
 public:
  virtual void ConnectionGone(IConnectionPoint* point) = 0;

 protected:
  ~IConnectionEnd() = default;
};

class IConnectionPointContainer : public IUnknown {
 public:
  // CONNECT_E_NOCONNECTION for an interface the object has no point of.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// Counted class ids (the caller owns the vector).
struct CAUUID {
  std::vector<GUID> elems;
};

class ISpecifyPropertyPages : public IUnknown {
 public:
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

constexpr DWORD VIEWSTATUS_OPAQUE = 1;
constexpr DWORD VIEWSTATUS_SOLIDBKGND = 2;

class IViewObjectEx : public IUnknown {
 public:
  virtual HRESULT GetViewStatus(DWORD* status) = 0;
  // Draws the control into dc within bounds (pixels).
  virtual HRESULT Draw(HDC dc, const RECT& bounds) = 0;

 protected:
  ~IViewObjectEx() = default;
};

class ISupportErrorInfo : public IUnknown {
 public:
  // S_OK for the interface whose calls give error information, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

class IProvideClassInfo2 : public IUnknown {
 public:
  // The class's event interface for GUIDKIND_DEFAULT_SOURCE_DISP_IID;
  // E_INVALIDARG for any other kind.
  virtual HRESULT GetGUID(DWORD kind, GUID* out) = 0;

 protected:
  ~IProvideClassInfo2() = default;
};

class IOleControl : public IUnknown {
 public:
  virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;

 protected:
  ~IOleControl() = default;
};

class IOleObject : public IUnknown {
 public:
  virtual HRESULT GetUserClassID(CLSID* out) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  // The extent in HIMETRIC.
  virtual HRESULT GetExtent(DWORD aspect, SIZE* size) = 0;
  virtual HRESULT SetExtent(DWORD aspect, const SIZE& size) = 0;
  virtual HRESULT DoVerb(LONG verb, HWND parent) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;

 protected:
  ~IOleObject() = default;
};

class IOleInPlaceObject : public IUnknown {
 public:
  virtual HRESULT GetWindow(HWND* out) = 0;
  // Moves the control's window to position (in its parent's client
  // coordinates), clipped by clip.
  virtual HRESULT SetObjectRects(const RECT& position, const RECT& clip) = 0;
  virtual HRESULT InPlaceDeactivate() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};

class IQuickActivate : public IUnknown {
 public:
  virtual HRESULT QuickActivate(void* container, void* control) = 0;

 protected:
  ~IQuickActivate() = default;
};

class IDataObject : public IUnknown {
 public:
  virtual HRESULT GetData(const void* format, void* medium) = 0;

 protected:
  ~IDataObject() = default;
};

inline constexpr IID IID_IPropertyPageSite = zevInterfaceId(0x4C);
inline constexpr IID IID_IOleControlSite = zevInterfaceId(0x4D);
inline constexpr IID IID_IPageProperties = zevInterfaceId(0x4E);

constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;

// The frame's side of one of its pages: a page that holds changes says so
// (dirty, and to be validated: 3), and the frame enables Apply.
class IPropertyPageSite : public IUnknown {
 public:
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(LCID* out) = 0;

 protected:
  ~IPropertyPageSite() = default;
};

// The container's side of one control.
class IOleControlSite : public IUnknown {
 public:
  // The control's property pages (ISpecifyPropertyPages) over it, in a
  // modal frame owned by the container's window.
  virtual HRESULT ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};

// Which of an object's properties a stock page edits, by name and id (the
// colour page lists them; there is no type information to read them from).
struct PageProperty {
  std::string name;
  DISPID id;
};
class IPageProperties : public IUnknown {
 public:
  virtual HRESULT GetPageProperties(REFCLSID page, std::vector<PageProperty>* out) = 0;

 protected:
  ~IPageProperties() = default;
};

constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_PROPERTIES = -7;
