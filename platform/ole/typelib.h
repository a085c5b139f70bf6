#pragma once
// Type libraries: what a control module declares of its interfaces, kept as
// the module's resource "TYPELIB" 1 and entered in the registry from there.
//
// The resource is text, one declaration a line:
//   library {libid} <major>.<minor> <name> <help text ...>
//   interface {iid} <name>
//   coclass {clsid} <name>
// Registered, it is the desktop's keys:
//   HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor>            @ = help text
//   HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor>\0\win32    @ = the module's file
//   HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor>\FLAGS      @ = "2" (a control library)
//   HKEY_CLASSES_ROOT\Interface\{iid}                            @ = name
//   HKEY_CLASSES_ROOT\Interface\{iid}\TypeLib                    @ = {libid}, "Version" = <major>.<minor>
#include <string>
#include <vector>

#include "platform/ole/ole.h"

namespace platform::ole {

struct TypeLibrary {
  GUID libid;
  int major = 1, minor = 0;
  std::string name, help;
  struct Member {
    std::string kind;  // "interface" or "coclass"
    GUID id;
    std::string name;
  };
  std::vector<Member> members;
};

// E_INVALIDARG, with nothing parsed, for text that is no type library.
HRESULT parseTypeLibrary(const std::string& text, TypeLibrary* out);
// file: the module's file as the registry names it.
HRESULT registerTypeLibrary(const TypeLibrary& lib, const std::string& file);
// S_FALSE when it was not registered.
HRESULT unregisterTypeLibrary(const GUID& libid);
// The version registered, "" when none.
std::string registeredTypeLibraryVersion(const GUID& libid);

}  // namespace platform::ole
