/*
 * Supplies the chart selection and composite code with the dialogs it needs from security
 * maintenance, and starts two of the frame's commands. The install hands over plain functions as
 * pickers. Each opens a dialog that runs inside its constructor, then passes the outcome back
 * through its reference arguments and, where there is one, its bool result.
 */
#include "app/file_composite_services.h"

#include <string>

#include "platform/vclwin/vwindow.h"
#include "secdb/derived/securitygroup.h"
#include "secmaint/export/editsecgroups.h"
#include "secmaint/selection/pathchange.h"
#include "secmaint/selection/securityselect.h"
#include "shell/program_settings.h"
#include "studies/dialogs/chart_select_dlg.h"
#include "studies/dialogs/composite_dlg.h"

namespace app {

namespace {

// The selection dialog's row test over the composite editor's offer.
class OfferTest : public VObject {
 public:
  explicit OfferTest(const composites::MemberRequest& request) : request_(request) {}
  // A request without an offer test allows no row at all.
  int16_t allowed(SecurityList* list, int32_t row) { return request_.offered && request_.offered(list, row) ? 1 : 0; }

 private:
  // Held by reference, so the request must outlive this object; chooseMembers keeps the test on
  // its own stack for the length of the dialog.
  const composites::MemberRequest& request_;
};

bool chooseMembers(composites::MemberRequest& r) {
  OfferTest test(r);
  SecurityList* holder = nullptr;
  SecuritySelectDlg select(r.owner, r.list, r.group, r.helpContext, r.caption.c_str(), r.okText.c_str(), 0, &test,
                           &OfferTest::allowed, r.refusalId, r.prompt.c_str(), 1, 1, &holder, 0, 0);
  // Set after a cancel too. The holder starts as null, so the request never keeps a list from an
  // earlier choice.
  r.chosenList = holder;
  return select.accepted != 0;
}

// The folder picker with a title and template (0 and none: its own).
bool chooseScanFolder(VWindow* parent, VPathString& folder, uint32_t titleId, const char* templateName) {
  int16_t accepted = 0;
  // The picker edits a copy, and its block ends before the result is read. The caller's folder
  // changes only on acceptance with a path: accepting an empty one answers false and leaves it
  // alone.
  VPathString path = folder;
  { PathChangeDlg picker(&accepted, parent, &path, titleId, templateName); }
  if (!accepted || path.isEmpty()) return false;
  folder = path;
  return true;
}

bool chooseDirectory(VWindow* parent, VPathString& directory) { return chooseScanFolder(parent, directory, 0, nullptr); }

void editScanGroups(VWindow* parent, SecurityList* list, VPathString& folder) {
  EditSecGroupsDlg editor(parent, list, &folder);
}

}  // namespace

void installChartFileDialogs() {
  chartselect::installChartSelectWindows();
  chartselect::installChartSaveDialog();
  composites::setMemberPicker(&chooseMembers);
  composites::setDirectoryPicker(&chooseDirectory);
  chartselect::setFolderPicker(&chooseScanFolder);
  chartselect::setGroupsEditor(&editScanGroups);
}

void runDeleteFiles(HWND frame) {
  // The chart directory is read at each call, so a changed setting counts from the next use. A
  // null frame gives a dialog without an owner.
  chartselect::runDeleteFiles(frame ? VWindow::of(frame) : nullptr, std::string(appSettingsArchive.chartDirectory.view()));
}

void runComposites(HWND frame) { composites::runComposites(frame ? VWindow::of(frame) : nullptr); }

}  // namespace app
