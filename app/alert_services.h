#pragma once
// What the alerts get from the program: the pager and e-mail pages of the
// Options sheet, the sheet itself for "Pager Setup..." and "E-Mail
// Setup...", and the default mail profile for settings files that have
// none. Installed by the main frame before it reads its settings.
namespace app {
void installAlertServices();
}  // namespace app
