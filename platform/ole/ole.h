#pragma once
// The OLE stand-in's registry of control classes: the OLE controls that a
// host may create by class identifier (the ticker control, the news
// controls). A control module's DllRegisterServer enters its classes here
// and its DllUnregisterServer takes them out; hosts look them up by class
// identifier or program identifier.
//
// The classes live in the platform registry (platform/win32/registry.h), so
// they persist, are shared by every process of the user and are rewritten
// safely as the registry is. The keys are the desktop's:
//
//   HKEY_CLASSES_ROOT\CLSID\{clsid}                @ = the class's name
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 @ = the module's file
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID         @ = the program identifier
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\Control        (marks an OLE control)
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\TypeLib        @ = its type library, when given
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\Version        @ = the type library's version
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 ThreadingModel = "Apartment", ...
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\MiscStatus     @ = "0"; \1 @ = the status bits (decimal)
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\ToolboxBitmap32 @ = "<file>, <resource id>"
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\Insertable     (may be inserted into documents)
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\Programmable   (an automation server)
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\VersionIndependentProgID @ = the unversioned identifier
//   HKEY_CLASSES_ROOT\<progid>                     @ = the class's name
//   HKEY_CLASSES_ROOT\<progid>\CLSID               @ = {clsid}
//   HKEY_CLASSES_ROOT\<unversioned>                @ = the class's name; \CurVer @ = <progid>
//
// Property-page classes have no program identifier and no Control key:
// only the class's name, Programmable and InprocServer32 (with its
// threading model, when given). A class's key is replaced whole when it is
// registered again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/storage.h"  // HRESULT, S_OK, S_FALSE, SUCCEEDED, FAILED
#include "platform/win32/types.h"

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

using CLSID = GUID;
using REFCLSID = const CLSID&;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, any case):
// S_OK, or CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(const char* text, CLSID* out);
// The same form in upper case.
std::string StringFromCLSID(REFCLSID clsid);
// Through the program identifier's key: REGDB_E_CLASSNOTREG when unknown.
HRESULT CLSIDFromProgID(const char* progId, CLSID* out);
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* out);

// What a module's DllRegisterServer and DllUnregisterServer are.
using DllRegisterServerFn = HRESULT (*)();

namespace platform::ole {

struct ControlClass {
  CLSID clsid;
  std::string progId;  // "ZEV.TickerCtrl.1"; letters, digits and dots
  std::string name;    // what a host shows for it
  std::string file;    // the module that serves it (a path or a library name)
  std::string typeLib;  // "{...}" of its type library, or empty
  std::string typeLibVersion;  // "1.0"; with typeLib only
  std::string threadingModel;  // "Apartment", "Free", or empty (the main thread's)
  uint32_t miscStatus = 0;
  int toolboxBitmap = 0;  // resource id in the file; 0: none
  bool insertable = false;
  // "ZEV.TickerCtrl": the program identifier without its version, whose key
  // names the current one (CurVer); empty for none.
  std::string versionIndependentProgId;
  bool programmable = false;  // the empty Programmable key
  bool operator==(const ControlClass&) const = default;
};

// Enters the class (replacing an earlier entry of its class identifier).
// E_INVALIDARG for an empty name or file, or a program identifier that is
// empty, too long (39 characters at most), begins with a digit or holds
// anything but letters, digits and dots; REGDB_E_WRITEREGDB when the
// registry cannot be written (nothing is left half entered then).
HRESULT registerControlClass(const ControlClass& control);
// Takes the class out, and its program identifier when that still names
// it; S_FALSE when it was not registered.
HRESULT unregisterControlClass(REFCLSID clsid);
// The registered control of that class or program identifier.
bool findControlClass(REFCLSID clsid, ControlClass* out);
bool findControlClass(std::string_view progId, ControlClass* out);
// Every registered control, in class-identifier order.
std::vector<ControlClass> controlClasses();

// A property page's class (replacing an earlier entry): E_INVALIDARG for an
// empty name or file.
HRESULT registerPageClass(REFCLSID clsid, const std::string& name, const std::string& file,
                          const std::string& threadingModel = "");
// The file that serves any registered class (control or page).
bool classFile(REFCLSID clsid, std::string* file);

}  // namespace platform::ole
