/*
 * Builds paths in the program directory and supplies the application's name. Both are cached in
 * globals where empty means not yet taken, so the first request fills them.
 */
#include "shell/app_dirs.h"

#include "shell/app_strings.h"
#include "shell/private_label.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"

VPathString g_appDir;

void InitAppDirectory() { g_appDir = VPathString(platform::dirs::programDirectory()); }

namespace app {

std::string programFile(std::string_view name) {
  if (g_appDir.isEmpty()) InitAppDirectory();
  return platform::path::join(g_appDir.view(), name);
}

namespace {
std::string g_title;
}

std::string applicationTitle() {
  if (g_title.empty()) {
    CString title;
    g_title = LoadStringExpanded(title, appTitleId) && !title.IsEmpty() ? title.str() : kDefaultCompany;
  }
  return g_title;
}

// Nothing is loaded here; the next applicationTitle call does that.
void resetApplicationTitle() { g_title.clear(); }

}  // namespace app
