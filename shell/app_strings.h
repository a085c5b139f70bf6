#pragma once
// The program's texts by id. Look-ups go to the current resource module (the
// language module once one is installed) and then to the program's own
// resources (shell/shell.zrc and the program's sources), so a run without a
// language module still reads.
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

// The application title: the caption of most message boxes and the section
// of KASTELON.INI that holds the program's keys.
constexpr UINT appTitleId = 0xE000;

namespace app {

// String ids of the shell.
constexpr UINT kIdsOleInitFailed = 5100;
constexpr UINT kIdsLanguageName = 5205;  // in each language module
constexpr UINT kIdsHelpDirectory = 5250;
constexpr UINT kIdsDateFormat = 8109;
constexpr UINT kIdsEnterDate = 61720;

// False (out empty) when no module and no built-in text has the id.
bool loadString(UINT id, std::string& out);
std::string loadString(UINT id);
// A string of one module only (the branding module, a language module being
// probed); false when the module is null or lacks the id.
bool loadModuleString(HMODULE module, UINT id, std::string& out);

// Makes the class library's and the framework's string look-ups
// (VString::getResource, CString::LoadString) go through loadString.
void installStringLoaders();

}  // namespace app
