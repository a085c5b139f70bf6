#pragma once
// Registration tables: the keys a control module writes under
// HKEY_CLASSES_ROOT of the platform registry, kept as custom resources
// ("REGISTRY" <id>) in the module's .zrc, one entry a line
// (docs/ole-controls.md):
//
//   keep    CLSID                               a key created when missing, never removed
//   replace CLSID\{…} "ZEV Ticker"              the key and all below it written anew
//   key     CLSID\{…}\Programmable              a key (with its default value, when given)
//   value   CLSID\{…}\InprocServer32 ThreadingModel "Apartment"
//
// %MODULE% in a text is the module's path. Registering applies the lines in
// order; unregistering removes the keys of the "replace" and "key" lines
// (last first, with what is below them) and the values of the "value" lines
// whose keys stay; what is already gone is no error, and "keep" keys stay.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/ole.h"

namespace platform::ole {

struct RegEntry {
  enum Kind { Keep, Replace, Key, Value };
  Kind kind = Key;
  std::string path;   // below HKEY_CLASSES_ROOT, parts split by '\'
  std::string name;   // a Value's name
  std::string value;  // the default value (Replace, Key) or the named value
  bool hasValue = false;
};

// E_INVALIDARG, with the line and the reason in *error, for a line that is
// not one of the four forms, a path that is empty, absolute, or has an empty
// part, or a text whose quotes do not close.
HRESULT parseRegistrationTable(std::string_view text, const std::string& modulePath, std::vector<RegEntry>* out,
                               std::string* error = nullptr);
// REGDB_E_WRITEREGDB when a key or value cannot be written.
HRESULT applyRegistrationTable(const std::vector<RegEntry>& table);
// S_OK, also when parts were gone already.
HRESULT removeRegistrationTable(const std::vector<RegEntry>& table);

// The module's tables by resource id, all parsed before any is applied:
// SELFREG_E_CLASS when one is missing or does not parse.
HRESULT registerModuleTables(HINSTANCE module, const std::vector<unsigned>& ids);
// Removes what they wrote: S_OK (a missing table removes nothing).
HRESULT unregisterModuleTables(HINSTANCE module, const std::vector<unsigned>& ids);

}  // namespace platform::ole
