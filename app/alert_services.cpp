// The alerts' hand-overs from the program.
#include "app/alert_services.h"

#include <memory>

#include "app/options_sheet.h"
#include "realtime/alertdialogs.h"
#include "shell/handover.h"
#include "shell/program_settings.h"

namespace app {

// The makers capture nothing and build a new page on each request, so no page is shared between
// two openings of the sheet.
void installAlertServices() {
  setOptionsPageMaker(OptionsPage::PagerInfo, [] { return std::make_unique<CPagerInfoPage>(); });
  setOptionsPageMaker(OptionsPage::EmailInfo, [] { return std::make_unique<CEmailInfoPage>(); });
  // The sheet can live on the stack because DoModal returns only once it is closed.
  realtime::setOptionsSheetRunner([](CWnd* parent, UINT page) {
    CMenuOptionsDlg options("Options", parent, page);
    options.DoModal();
  });
  setDefaultMailProfileHook([] { return GetDefaultMAPIProfile().str(); });
}

}  // namespace app
