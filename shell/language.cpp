/*
 * Finds the language modules, chooses one and makes it the resource module of the framework and
 * the class library. SelectLanguageModule loads each file briefly to read its language name into
 * g_table, compares the names with the stored setting, and asks the user when nothing matches and
 * several files exist. The chosen file is then loaded again and handed to installModule.
 * FreeLanguageModule undoes the installation.
 */
#include "shell/language.h"

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/window_access.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/resource.h"

namespace {

using platform::res::HandleOwner;

std::vector<app::LanguageEntry> g_table;

std::string readLanguageSetting(const std::string& section) {
  char buf[256] = {};
  GetPrivateProfileString(section.c_str(), app::kLanguageKey, "", buf, sizeof buf, app::kMainSettingsFile);
  return buf;
}

bool equalNoCase(const std::string& a, const std::string& b) {
  return CString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

// Frees the module that an earlier selection installed, but not the program's own module, which
// this code did not load.
void installModule(HINSTANCE module) {
  const HINSTANCE previous = platform::res::resourceHandle(HandleOwner::Framework);
  if (previous && previous != platform::res::mainModule()) {
    FreeLibrary(previous);
  }
  platform::res::setResourceHandle(module, HandleOwner::Framework);
  platform::res::setResourceHandle(module, HandleOwner::ClassLibrary);
}

}  // namespace

const char* LanguageFilePattern() { return "Z32*.LNG"; }
const char* PrintConfigFileName() { return "ZPRINT32.CFG"; }
const char* ConfigFileName() { return "Z32.CFG"; }

void GetVersionText(CString& out) { out.Format("%d.%d.0%d%s", 7, 0, 9, ""); }

namespace app {
const std::vector<LanguageEntry>& languageTable() { return g_table; }
}  // namespace app

BOOL SelectLanguageModule() {
  if (g_appDir.isEmpty()) InitAppDirectory();
  g_appDir.setCurrent();
  const std::vector<std::string> files = g_appDir.listNames(LanguageFilePattern());
  const std::string section = app::applicationTitle();
  const std::string setting = readLanguageSetting(section);

  // Probe every module for the language it names.
  g_table.assign(files.size(), {});
  int choice = -1;
  for (size_t i = 0; i < files.size(); ++i) {
    HINSTANCE module = LoadLibrary(app::programFile(files[i]).c_str());
    if (!module) continue;
    std::string name;
    if (app::loadModuleString(module, app::kIdsLanguageName, name) && !name.empty()) {
      g_table[i] = {name, files[i]};
      // There is no early exit: the whole table is needed, and when two modules name the same
      // language the later one wins.
      if (equalNoCase(name, setting)) choice = static_cast<int>(i);
    }
    FreeLibrary(module);
  }

  if (choice < 0) {
    if (g_table.size() < 2) {
      // With one file there is nothing to ask. With none, index 0 is out of range and the check
      // below reports the failure.
      choice = 0;
    } else {
      std::vector<std::string> names;
      std::vector<int> indexOf;
      for (size_t i = 0; i < g_table.size(); ++i) {
        if (g_table[i].name.empty()) continue;
        names.push_back(g_table[i].name);
        indexOf.push_back(static_cast<int>(i));
      }
      const int picked = names.empty() ? -1 : app::chooseFromList(app::kSelectLanguageCaption, names, app::mainFrameWindow());
      // The list leaves out unnamed entries, so a position is mapped back to the table: for "",
      // "English", "German" indexOf is {1, 2}, and picking position 1 gives entry 2. Cancelling
      // takes the first named entry.
      choice = picked >= 0 ? indexOf[static_cast<size_t>(picked)] : (indexOf.empty() ? 0 : indexOf[0]);
    }
  }

  if (choice < 0 || static_cast<size_t>(choice) >= g_table.size() || g_table[static_cast<size_t>(choice)].name.empty()) {
    MsgBoxCaptionId(16, nullptr, appTitleId, "Unable to select language.\r\n\r\nFailure loading language table.");
    return FALSE;
  }
  const app::LanguageEntry& chosen = g_table[static_cast<size_t>(choice)];
  const std::string path = app::programFile(chosen.fileName);
  HINSTANCE module = LoadLibrary(path.c_str());
  if (!module) {
    MsgBoxCaptionId(16, nullptr, appTitleId, "Unable to select language.\r\n\r\nLanguage file '%s' not found.", path);
    return FALSE;
  }
  installModule(module);
  // With a single file no choice was made, so the setting is left as it is.
  if (g_table.size() > 1) {
    WritePrivateProfileString(section.c_str(), app::kLanguageKey, chosen.name.c_str(), app::kMainSettingsFile);
  }
  return TRUE;
}

void FreeLanguageModule() {
  const HINSTANCE current = platform::res::resourceHandle(HandleOwner::Framework);
  // Both handles are cleared before the module is freed, so that no resource lookup can reach an
  // unloaded module.
  platform::res::setResourceHandle(nullptr, HandleOwner::Framework);
  platform::res::setResourceHandle(nullptr, HandleOwner::ClassLibrary);
  if (current && current != platform::res::mainModule()) FreeLibrary(current);
}
