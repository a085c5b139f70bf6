#pragma once
// What the price database asks of the application shell that is not built
// on it: opening the application's security list the way the main frame
// does (it examines the directory's formats and the remembered group). The
// shell installs its own; the default reads the list's index.
class SecurityList;

namespace secdb {

struct ShellHooks {
  // ZevMdiFrame::OpenSecurityList with the list, its directory and no group.
  void (*openSecurityList)(SecurityList* list) = nullptr;
};

ShellHooks& shellHooks();

}  // namespace secdb
