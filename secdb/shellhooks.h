#pragma once
// What the price database asks of the application shell that is not built
// on it: opening the application's security list the way the main frame
// does (ZevMdiFrame::OpenSecurityList, app/open_chart.h, with the list, its
// directory and no group: it examines the directory's formats and the
// remembered group). The shell is the one to install it; nothing does yet,
// so the default serves: it reads the list's index.
#include "platform/base/scoped_hook.h"

class SecurityList;

namespace secdb {

// Opens the list with the installed hook, else reads its index.
void openSecurityList(SecurityList* list);

using OpenSecurityListHook = void (*)(SecurityList* list);
// Installs a hook (null: the default) and returns the one it replaces.
OpenSecurityListHook setOpenSecurityListHook(OpenSecurityListHook hook);

using ScopedOpenSecurityListHook = platform::ScopedHook<&setOpenSecurityListHook, OpenSecurityListHook>;

}  // namespace secdb
