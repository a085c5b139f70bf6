// The update from a newer data CD: the two CDs' id sets, dropped and new
// securities, the CD's security groups, and the lines of the update log.
#include <dirent.h>
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/timeofday.h"
#include "platform/base/path.h"
#include "secdb/list/listitem.h"
#include "secdb/list/listui.h"
#include "secmaint/cdsetup/cdsetup_common.h"
#include "secmaint/cdsetup/securitysetup.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

using namespace secmaint;
using namespace secmaint::cdsetup;

namespace {

constexpr MsgBoxStyle kStop = 0x10;
constexpr MsgBoxStyle kInformation = 0x40;
constexpr MsgBoxStyle kExclamation = 0x30;

std::string stampLine() {
  Time now;
  now.setPrecision(Time::SECONDS);
  const std::string today = Date().formatDate(2, 2, 3, '/');
  return idFormat(kLogStamp, today, std::string(now.asString(true)));
}

// The callers read the answers alike: 0 gives up, 1 goes ahead, and 4, where a step can be
// skipped, logs the skip.
int16_t dialogAnswer(VWindow* owner, int id) { return MsgDlgBox(owner, platform::res::ResName(id)); }

// The journal of the application's list stays off for a run and comes back
// on at every end of it.
class JournalOff {
 public:
  // The old setting is read before the journal is switched off, and that value is restored, so a
  // journal that was already off stays off. The list must outlive this object.
  explicit JournalOff(SecurityList* list) : list_(list), was_(list->journalOn()) { list_->setJournalOn(0); }
  ~JournalOff() { list_->setJournalOn(was_); }
  JournalOff(const JournalOff&) = delete;
  JournalOff& operator=(const JournalOff&) = delete;

 private:
  SecurityList* list_;
  int16_t was_;
};

}  // namespace

bool SecuritySetupDlg::updateFromNewCDClicked(VButton*) {
  updateFromNewCD();
  return true;
}

// The user presents the CD in use first and the newer one second; both are read in turn into the
// same cdList_. Returns 1 only after the last step. Every early end returns 0 and undoes nothing
// that earlier steps have done.
int16_t SecuritySetupDlg::updateFromNewCD() {
  if (dialogAnswer(this, kDlgNewCdIntro) == 0) return 0;
  openLog();
  logLine(stampLine().c_str());
  // Closes the log on every return below, so it stands right after the opening.
  struct Closer {
    SecuritySetupDlg* dialog;
    ~Closer() { dialog->closeLog(); }
  } closer{this};

  if (cdList_.directory().isEmpty()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsNoCdPath);
    return 0;
  }
  if (dialogAnswer(this, kDlgFirstCd) == 0) {
    logMessage(kLogFirstCancelled);
    return 0;
  }
  int64_t time = 0;
  {
    Wait wait;
    time = cdFolderTime();
    // A folder time other than the remembered one means that the list in memory belongs to another
    // CD, so it is emptied before the reading.
    if (time != cdModifyTime_) {
      logMessage(kLogCdRead);
      cdList_.reset();
    } else {
      logMessage(kLogCdSame);
    }
  }
  // A path without a drive letter skips the mapping test; with one, the drive must be mapped
  // before the folder is looked at. Any failure empties the list, so that no partly read index is
  // used later.
  auto readCd = [&] {
    Wait wait;
    const char letter = platform::path::driveLetter(cdList_.directory().view());
    const bool there =
        (!letter || platform::path::driveMapped(letter)) && platform::path::isDirectory(cdList_.directory().view());
    if (!there || !cdList_.readIndex(this) || !cdList_.isLoaded()) {
      cdList_.reset();
      return false;
    }
    return true;
  };
  if (!readCd()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsCdUnreadable, driveLetterText());
    return 0;
  }
  cdList_.setGroupFilter(nullptr, nullptr);
  // The time is remembered only once the reading has worked, and it is the mark that the second CD
  // has to beat.
  cdModifyTime_ = time;
  logLine(idFormat(kLogFirstCd, cdDateText(time)).c_str());
  // The first CD's ids have to be gathered now, because cdList_ is emptied and filled again from
  // the second CD.
  SecurityGroup oldCdIds, newCdIds, addedIds, droppedIds;
  {
    Wait wait;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < cdList_.count(); ++i) ids.push_back(int32_t(cdList_.securityId(i)));
    addIdsInOrder(oldCdIds, ids);
  }

  if (dialogAnswer(this, kDlgNewCd) == 0) {
    logMessage(kLogNewCancelled);
    return 0;
  }
  {
    Wait wait;
    time = cdFolderTime();
  }
  // The second CD must be strictly later. If the first one is still in the drive, the times are
  // equal and the update ends here, before the data directory is opened.
  if (time <= cdModifyTime_) {
    MsgBoxIds(kInformation, this, appTitleId, kIdsCdNotNewer);
    logMessage(kLogNotNewer);
    return 0;
  }
  cdModifyTime_ = time;
  logLine(idFormat(kLogNewCd, cdDateText(time)).c_str());
  cdList_.reset();
  if (!readCd()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsCdUnreadable, driveLetterText());
    return 0;
  }
  cdList_.setGroupFilter(nullptr, nullptr);
  if (!openTheDataDirectory()) return 0;
  SecurityList* list = appList();
  list->setGroupFilter(nullptr, nullptr);

  {
    Wait wait;
    std::unique_ptr<secdb::ListProgress> board = secdb::listUi().board(nullptr, app::idText(kIdsComparingBoard));
    // With old CD ids 1, 2, 3, new CD ids 2, 3, 4 and database ids 1, 2, 9, the added set is {4}
    // and the dropped set is {1}. Id 9 was on neither CD and is left alone.
    buildNewCdSets(*list, cdList_, oldCdIds, newCdIds, addedIds, droppedIds);
    logLine(idFormat(kLogAddedCount, int32_t(addedIds.count())).c_str());
    logLine(idFormat(kLogDroppedCount, int32_t(droppedIds.count())).c_str());
  }

  // Declared here so that each return below restores the journal, also when a later dialog is
  // cancelled.
  JournalOff journal(list);
  // Nothing below writes the index: it is marked and written when the dialog ends.
  list->markIndexModified();

  // This step and the next are offered only when their set has something in it. Answer 0 ends the
  // whole update, not just the step.
  if (droppedIds.count() > 0) {
    const int16_t a = dialogAnswer(this, kDlgDropped);
    if (a == 0) return 0;
    if (a == 1) deleteDroppedSecurities(droppedIds);
    else if (a == 4) logMessage(kLogDeleteSkipped);
  }
  if (addedIds.count() > 0) {
    const int16_t a = dialogAnswer(this, kDlgAdded);
    if (a == 0) return 0;
    if (a == 1) addNewSecurities(addedIds);
    else if (a == 4) logMessage(kLogAddSkipped);
  }
  const int16_t update = dialogAnswer(this, kDlgUpdateExisting);
  if (update == 0) return 0;
  if (update == 1) {
    const int16_t mode = dialogAnswer(this, kDlgUpdateMode);
    if (mode == 0) return 0;
    // Answer 1 gives mode 1, any other answer but 0 gives mode 0. The added ids go along because
    // those securities have just come from the new CD or were declined by the user.
    updateExistingSecurities(mode == 1 ? 1 : 0, addedIds);
  } else if (update == 4) {
    logMessage(kLogUpdateSkipped);
  }
  // Runs after the deletions and additions, because it keeps a local group member only if the list
  // still has it. Skipped steps do not prevent it.
  updateGroupsFromCD();
  logMessage(kIdsUpdateDone);
  logLine(stampLine().c_str());
  MsgBoxIds(kExclamation, this, appTitleId, kIdsUpdateDone);
  return 1;
}

int16_t SecuritySetupDlg::deleteDroppedSecurities(SecurityGroup& ids) {
  logMessage(kLogDeleting);
  SecurityList* list = appList();
  const std::string pattern = app::idText(kIdsProgress);
  Status status(this, app::idText(kIdsUpdateTitle), app::idText(kIdsDeletingDropped));
  const int32_t total = int32_t(ids.count());
  int32_t done = 0;
  // The loop has no step of its own: i moves on past a security that stays, but not after a
  // deletion, which brings the next one to the same position.
  for (int32_t i = 0; i < list->count() && !status.cancelled();) {
    if (!ids.contains(int32_t(list->securityId(i)))) {
      ++i;
      continue;
    }
    ++done;
    if (i % 2 == 0) status.second(app::formatMessage(pattern, {app::fmt::arg(done), app::fmt::arg(total)}));
    yieldOnce();
    // Logged before the deletion, while symbol and name can still be read at position i.
    logLine(idFormat(kLogDeleted, std::string(list->getSecSymbol(i)), std::string(list->getSecName(i))).c_str());
    const int32_t before = list->count();
    list->deleteSecurityFile(list->filename(i));
    // The next security moves into position i; one that could not go is passed.
    if (list->count() == before) ++i;
  }
  return 1;
}

// Builds a temporary list of the new securities for the selection dialog, then copies the picked
// ones into the application's list. Returns 1 also when the dialog or the adding is cancelled.
int16_t SecuritySetupDlg::addNewSecurities(SecurityGroup& ids) {
  logMessage(kLogAdding);
  SecurityList* list = appList();
  SecurityList offered;
  offered.setReadOnly(1);
  SecurityGroup databaseIds;
  {
    std::unique_ptr<secdb::ListProgress> board = secdb::listUi().board(nullptr, app::idText(kIdsListingNewBoard));
    offered.changeDirectory(cdList_.directory().gets());
    // Its items are added by hand from cdList_ and not read from an index, so the list is marked
    // as loaded here.
    offered.markLoaded();
    for (int32_t i = 0; i < cdList_.count(); ++i) {
      SecurityListItem* item = cdList_.itemAt(i);
      // Items without a usable CD name are not offered. Each list gets its own copy of the item,
      // so emptying the temporary list leaves cdList_ as it is.
      if (item && ids.contains(int32_t(item->securityId)) && !safeCdName(item, true).empty())
        offered.addItem(new SecurityListItem(*item), 0, 1, 1, 1, 1, 1);
    }
    std::vector<int32_t> held;
    for (int32_t i = 0; i < list->count(); ++i) held.push_back(int32_t(list->securityId(i)));
    addIdsInOrder(databaseIds, held);
  }
  SecurityGroup picked;
  const std::string title = app::idText(kIdsNewSelectTitle);
  bool accepted = false;
  {
    SecuritySelectDlg select(this, &offered, &picked, kSyncSelectHelpContext, title.c_str(), nullptr, 0, nullptr,
                             VMethod(), 0, nullptr, 1, 0, nullptr, 0, 1);
    accepted = select.accepted != 0;
  }
  if (accepted) {
    const std::string pattern = app::idText(kIdsProgress);
    Status status(this, app::idText(kIdsUpdateTitle), app::idText(kIdsAddingNew));
    const int32_t total = int32_t(picked.count());
    int32_t done = 0;
    offered.setGroupFilter(nullptr, nullptr);
    for (int32_t i = 0; i < offered.count() && !status.cancelled(); ++i) {
      SecurityListItem* item = offered.itemAt(i);
      const int32_t id = item ? int32_t(item->securityId) : 0;
      // Ids already in the database are passed over. Each added id joins the set below, so a
      // second item with the same id is not added again.
      if (!item || !picked.contains(id) || databaseIds.contains(id)) continue;
      ++done;
      if (i % 2 == 0) status.second(app::formatMessage(pattern, {app::fmt::arg(done), app::fmt::arg(total)}));
      yieldOnce();
      auto* copy = new SecurityListItem(*item);
      logLine(idFormat(kLogAdded, std::string(copy->symbolText()), std::string(copy->nameText())).c_str());
      list->addItem(copy, 0, 1, 1, 1, 1, 1);
      databaseIds.add(id);
    }
  }
  // Emptied, so that nothing is ever written into the CD's folder.
  offered.reset();
  return 1;
}

// Each group file of the CD is joined with the local group of the same name and saved in the data
// directory. Groups that exist only locally are not touched. If the CD's folder cannot be opened,
// no group changes.
int16_t SecuritySetupDlg::updateGroupsFromCD() {
  SecurityList* list = appList();
  std::unique_ptr<secdb::ListProgress> board = secdb::listUi().board(nullptr, app::idText(kIdsGroupsBoard));
  const std::string cdFolder = platform::path::resolve(cdList_.directory().str());
  const std::string dataDir = list->directory().str();
  std::vector<std::string> names;
  if (DIR* d = opendir(cdFolder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The name needs at least one character before the extension, in any case, and a folder with
      // such a name is left out.
      if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".SGP") == 0 &&
          !platform::path::isDirectory(platform::path::join(cdFolder, name)))
        names.push_back(name);
    }
    closedir(d);
  }
  for (const std::string& name : names) {
    SecurityGroup cdGroup;
    cdGroup.setDirectory(platform::path::join(cdFolder, name).c_str());
    if (!cdGroup.load(name.c_str())) continue;
    SecurityGroup mine;
    mine.setDirectory(platform::path::join(dataDir, name).c_str());
    // Without a local group, or with one that does not load, the CD's group is saved with its own
    // members alone.
    if (platform::path::exists(platform::path::join(dataDir, name)) && mine.load(name.c_str())) {
      for (int32_t i = 0; i < list->count(); ++i) {
        const int32_t id = int32_t(list->securityId(i));
        // With CD members 1 and 2, local members 2, 7 and 8, and a database holding 1, 2 and 7,
        // the joined group is 1, 2 and 7. Member 8 is dropped because the list no longer has it.
        if (mine.contains(id)) cdGroup.add(id);
      }
    }
    // The group still points at the CD's folder from loading, so its directory is changed before
    // the save.
    cdGroup.setDirectory(platform::path::join(dataDir, name).c_str());
    cdGroup.setFileName(name.c_str());
    cdGroup.save(list);
  }
  return 1;
}
