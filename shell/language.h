#pragma once
// The language module: a resource-only module "Z32*.LNG" in the program
// directory holds nearly every text of the user interface. Start-up finds
// the modules, learns the language each one names (its string 5205), picks
// the one the "Language" setting names (or asks when there is a choice) and
// installs it as the resource module of the framework and of the class
// library. Also the names of the program's configuration files and its
// version text.
#include <string>
#include <vector>

#include "platform/mfc/afx_string.h"
#include "platform/win32/types.h"

const char* LanguageFilePattern();  // "Z32*.LNG"
const char* PrintConfigFileName();  // "ZPRINT32.CFG"
const char* ConfigFileName();       // "Z32.CFG"
// "7.0.09".
void GetVersionText(CString& out);

// Start-up: TRUE when a language module was loaded and installed.
BOOL SelectLanguageModule();
// Shut-down: frees the installed language module; the program's own
// resources serve again.
void FreeLanguageModule();

namespace app {

// One probed module file: the language it names (empty when the file did
// not load or names none; such entries are not offered).
struct LanguageEntry {
  std::string name;
  std::string fileName;
};
// The table of the last selection, in the order of the listing.
const std::vector<LanguageEntry>& languageTable();

constexpr const char* kLanguageKey = "Language";
constexpr const char* kSelectLanguageCaption = "Select Language";

}  // namespace app
