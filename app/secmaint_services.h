#pragma once
// What start-up (step 22, once the main window exists) hands to the price
// database and to security maintenance, which cannot reach the program:
// the file-type selection dialog as the format chooser, addSecurityToDatabase
// as the way new securities are added, the frame's OpenSecurityList for
// lists opened on a directory, the data server's end-of-day state, and a
// ListUi of the shell's windows: message boards, status windows with Cancel,
// the main frame's information line (texts from the index writer's worker
// are handed to the user-interface thread), the wait cursor and yielding.
#include <memory>

#include "platform/win32/types.h"

class ZevMdiFrame;

namespace secdb {
class ListUi;
}

namespace app {

void installSecurityMaintenance();
// Whether start-up handed security maintenance its services: the main
// frame's Security Import and Export are enabled from then on.
bool securityMaintenanceInstalled();
// The main frame's Security Import: the import dialog, run modally.
void runSecurityImport(HWND frame);
// The main frame's Export: the securities checked in the selection dialog,
// then the export dialog for them (nothing when none was checked).
void runSecurityExport(HWND frame);
// The main frame's Maintenance: the maintenance dialog over the frame's
// library view (nothing before start-up handed the services over).
void runSecurityMaintenance(HWND frame);
// The shell's ListUi (made on first use, on the user-interface thread; each
// call there makes its relay window again if it has gone).
secdb::ListUi& shellListUi();
// Before the window system goes: the price database's ListUi is the default
// again if it was the shell's, and the relay window is destroyed. Texts a
// worker sends after that are dropped.
void endShellListUi();
// The data sheet windows' view of the frame (the Standard bar's edit, the
// Save button, idle passes) while the handle lives; its end, with the
// frame's, frees the fundamental descriptions.
std::shared_ptr<void> installDataSheetServices(ZevMdiFrame* frame);
// The frame has closed: the data sheets' document template goes.
void endDataSheets();

}  // namespace app
