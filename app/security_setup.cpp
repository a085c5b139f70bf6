/*
 * Opens the set-up dialog on the application's security list, and does nothing while that list is
 * null.
 */
#include "app/security_setup.h"

#include "app/secmaint_services.h"
#include "platform/vclwin/vwindow.h"
#include "secdb/list/securitylist.h"
#include "secmaint/cdsetup/securitysetup.h"

namespace app {

void runSecuritySetup(HWND frame) {
  if (!securityMaintenanceInstalled() || !appSecurityList) return;
  SecuritySetupDlg dialog(frame ? VWindow::of(frame) : nullptr, appSecurityList);
}

}  // namespace app
