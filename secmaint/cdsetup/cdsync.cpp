// Synchronising the data directory's index with the CD's, and rebuilding an
// index from a directory's security files.
#include <memory>
#include <string>

#include "platform/base/path.h"
#include "secdb/list/listitem.h"
#include "secdb/security.h"
#include "secmaint/cdsetup/cdsetup_common.h"
#include "secmaint/cdsetup/securitysetup.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

using namespace secmaint;
using namespace secmaint::cdsetup;

namespace {

// Returns 1 once the update pass has run, even if it was cancelled partway; 0 means that it
// stopped before changing any item.
constexpr MsgBoxStyle kYesNoQuestion = 0x24;
constexpr MsgBoxStyle kYesNoCancelQuestion = 0x23;

// The answer on local copies of one run.
enum class LocalCopies { Unset, DeleteAll, AskEach };

}  // namespace

bool SecuritySetupDlg::synchronizeClicked(VButton*) {
  synchronizeWithCD();
  return true;
}

int16_t SecuritySetupDlg::synchronizeWithCD() {
  if (!readTheCd() || !openTheDataDirectory()) return 0;
  SecurityList* list = appList();
  list->setGroupFilter(nullptr, nullptr);

  // chosenIds starts as the CD securities that the database already has, and the dialog edits that
  // set. Comparing it afterwards with databaseIds gives just what the user changed.
  SecurityGroup databaseIds, chosenIds;
  {
    Status status(this, app::idText(kIdsSyncTitle), app::idText(kIdsSyncCounting));
    const std::string pattern = app::idText(kIdsPercentDone);
    // Starts at -1 so that 0 percent is shown too; after that the window is touched only when the
    // whole number changes.
    int shown = -1;
    auto show = [&](int pct) {
      if (pct == shown) return;
      shown = pct;
      status.second(app::formatMessage(pattern, {app::fmt::arg(pct)}));
    };
    const bool counted = buildSyncSets(*list, cdList_, databaseIds, chosenIds, [&](int pass, int32_t i, int32_t n) {
      if (status.cancelled()) return false;
      // The first pass fills 0 to 20 percent, the second 20 to 100: item 50 of 200 shows 5 in the
      // first and 40 in the second. The callback runs only inside the loops, so n is not zero.
      show(pass == 0 ? int(double(i) / double(n) * 20.0) : int(double(i) / double(n) * 80.0 + 20.0));
      yieldOnce();
      return !status.cancelled();
    });
    if (!counted) return 0;
    if (status.cancelled()) return 0;
  }

  const std::string title = app::idText(kIdsSyncSelectTitle);
  {
    SecuritySelectDlg select(this, &cdList_, &chosenIds, kSyncSelectHelpContext, title.c_str(), nullptr, 0, nullptr,
                             VMethod(), 0, nullptr, 2, 0, nullptr, 0, 1);
    if (!select.accepted) return 0;
  }

  cdList_.setGroupFilter(nullptr, nullptr);
  Status status(this, app::idText(kIdsSyncTitle), app::idText(kIdsSyncUpdating));
  const std::string pattern = app::idText(kIdsProgress);
  const int16_t journalWas = list->journalOn();
  list->setJournalOn(0);
  LocalCopies answer = LocalCopies::Unset;
  const std::string dataDir = list->directory().str();
  const int32_t m = cdList_.count();
  for (int32_t i = 0; i < m && !status.cancelled(); ++i) {
    if (i % 50 == 0) status.second(app::formatMessage(pattern, {app::fmt::arg(i), app::fmt::arg(m)}));
    yieldOnce();
    SecurityListItem* cd = cdList_.itemAt(i);
    if (!cd) continue;
    const int32_t id = int32_t(cd->securityId);
    const bool chosen = chosenIds.contains(id) != 0;
    const bool inDatabase = databaseIds.contains(id) != 0;
    // Equal flags mean no change. Chosen but not in the database is added; in the database but no
    // longer chosen is taken off. Only the CD's items are walked, so database securities that the
    // CD lacks are not touched.
    if (chosen == inDatabase) continue;
    const std::string name = safeCdName(cd, false);
    if (name.empty()) continue;
    if (chosen) {
      auto* copy = new SecurityListItem(*cd);
      // For a CD item of type 'b' the type is worked out again from its symbol; other types are
      // copied as they are.
      if (copy->securityType == 'b')
        copy->securityType = uint8_t(Security::securityTypeOfSymbol(std::string(copy->symbolText()).c_str()));
      list->addItem(copy, 0, 1, 1, 1, 1, 1);
      continue;
    }
    // Taken off: its local copy goes too, once the user agrees.
    const std::string local = platform::path::join(dataDir, name);
    if (platform::path::exists(local)) {
      // The general question is asked once, at the first local copy found, and its answer holds
      // for the rest of the run.
      if (answer == LocalCopies::Unset)
        answer = MsgDlgBox(this, platform::res::ResName(kDlgDeleteLocalCopies)) == 0 ? LocalCopies::AskEach
                                                                                     : LocalCopies::DeleteAll;
      if (answer == LocalCopies::AskEach) {
        const MsgBoxResult r =
            MsgBoxIds(kYesNoCancelQuestion, this, appTitleId, kIdsDeleteLocalCopy, std::string(cd->nameText()));
        // Leaves the loop rather than the method, so that the journal setting is still put back.
        // Securities handled before this one stay changed; "No" keeps just this one.
        if (r == MSGBOX_CANCEL) break;
        if (r != MSGBOX_YES) continue;
      }
    }
    // Reached without a question when there is no local file, since the item still has to leave
    // the database.
    list->deleteSecurityFile(local.c_str());
  }
  list->setJournalOn(journalWas);
  return 1;
}

bool SecuritySetupDlg::rebuildIndex(VButton*) {
  // The picker works on a copy, so cancelling leaves the dialog's target directory as it was.
  VPathString chosen = targetDirectory_;
  int16_t accepted = 0;
  { PathChangeDlg picker(&accepted, this, &chosen, kIdsRebuildPickerTitle, nullptr); }
  if (!accepted) return true;
  // The question is joined from four texts with consecutive ids, the first of which takes the
  // directory.
  const std::string question = idFormat(kIdsRebuildConfirm, chosen.str()) + app::idText(kIdsRebuildConfirm + 1) +
                               app::idText(kIdsRebuildConfirm + 2) + app::idText(kIdsRebuildConfirm + 3);
  if (MsgBoxCaptionId(kYesNoQuestion, this, appTitleId, "%s", question) != MSGBOX_YES) return true;
  SecurityList* list = appList();
  if (!list) return true;
  // The application's list is about to be emptied, so its index is written first, unless it
  // belongs to the directory being rebuilt, where the scan of the files makes a new one.
  if (!sameDirectory(chosen.str(), list->directory().str())) list->writeIndex(0);
  list->reset();
  auto rebuilt = std::make_unique<SecurityList>(chosen.gets(), int16_t(FORMAT_OWN));
  rebuilt->scanSecurityFiles(this);
  if (rebuilt->isLoaded() && MsgBoxIds(kYesNoQuestion, this, appTitleId, kIdsSyncAfterRebuild) == MSGBOX_YES) {
    targetDirectory_ = chosen;
    directoryText_->putText(targetDirectory_.gets());
    // The rebuilt list wrote its index; the application's list reads it.
    rebuilt.reset();
    synchronizeWithCD();
  }
  return true;
}
