// Copying CD securities into files of the data directory, and merging the
// securities of another directory into it.
#include <strings.h>

#include <memory>
#include <string>

#include "platform/base/path.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listitem.h"
#include "secdb/security.h"
#include "secmaint/cdsetup/cdsetup_common.h"
#include "secmaint/cdsetup/securitysetup.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

using namespace secmaint;
using namespace secmaint::cdsetup;

namespace {

constexpr MsgBoxStyle kStop = 0x10;
constexpr MsgBoxStyle kInformation = 0x40;
constexpr MsgBoxStyle kExclamation = 0x30;

// Deletes the security when its scope ends, so the many early exits of the copy loop need no
// clean-up. A null pointer is allowed.
struct Owned {
  Security* s = nullptr;
  ~Owned() { delete s; }
};

// A merge that stored what it was given (also up to the record limit).
bool merged(int16_t result) { return result == 0 || result == 4; }

}  // namespace

bool SecuritySetupDlg::copyFromCDClicked(VButton*) {
  copyFromCD();
  return true;
}

// Returns 0 only when no CD path is set. An unreadable CD, a cancelled selection, a copy cancelled
// midway and a full copy all return 1. What was saved before a cancel stays.
int16_t SecuritySetupDlg::copyFromCD() {
  if (cdList_.directory().isEmpty()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsNoCdPath);
    return 0;
  }
  if (!readTheCd() || !openTheDataDirectory()) return 1;
  SecurityList* list = appList();
  SecurityGroup picked;
  const std::string title = app::idText(kIdsCopySelectTitle);
  {
    SecuritySelectDlg select(this, &cdList_, &picked, kCopySelectHelpContext, title.c_str(), nullptr, 0, nullptr,
                             VMethod(), 0, nullptr, 1, 0, nullptr, 0, 1);
    if (!select.accepted) return 1;
  }
  if (picked.count() == 0 || !appSecurityLoader) return 1;
  list->setGroupFilter(nullptr, nullptr);
  Status status(this, app::idText(kIdsCopyTitle));
  const int32_t total = int32_t(picked.count());
  int32_t done = 0;
  const std::string dataDir = list->directory().str();
  for (int32_t i = 0; i < cdList_.count() && !status.cancelled(); ++i) {
    SecurityListItem* cd = cdList_.itemAt(i);
    // The selection holds ids, not positions, so the whole CD list is walked and the ids outside
    // it are passed over.
    if (!cd || !picked.contains(int32_t(cd->securityId))) continue;
    status.first(app::idText(kIdsCopyReading));
    // Counted before the name and loading checks, so a security skipped further down still moves
    // the progress on.
    ++done;
    status.second(idFormat(kIdsCopyProgress, done, total));
    yieldOnce();
    const std::string name = safeCdName(cd, false);
    if (name.empty()) continue;
    const std::string local = platform::path::join(dataDir, name);
    // The local path made from the CD name, not the symbol or id, decides whether the data
    // directory already has this security.
    SecurityListItem* mine = list->itemOfFile(local.c_str());
    const int32_t at = mine ? list->findItem(mine) : -1;
    if (at >= 0) {
      Owned here{appSecurityLoader->newSecurityOfItem(list, at)};
      if (!here.s) continue;
      if (!here.s->cdPath.isEmpty() && here.s->loadedRecordCount != 0) {
        // Part of its history comes from the CD: written whole now.
        status.first(app::idText(kIdsCopyWriting));
        yieldOnce();
        here.s->clearCdLink();
        here.s->withoutCdHistory = 0;
        here.s->save(list);
      } else if (here.s->startDate() < *cdList_.beginDate(i)) {
        Owned fromCd{appSecurityLoader->newSecurityOfItem(&cdList_, i)};
        if (!fromCd.s) continue;
        // The CD's security is the base and the local one is merged into it. Only a result of 0 is
        // saved here: the record limit (4), which mergeFromDirectory accepts, leaves the local
        // file as it was.
        if (fromCd.s->merge(*here.s) == 0 && fromCd.s->copyFundamentalHistory(here.s) == 0) {
          status.first(app::idText(kIdsCopyWriting));
          yieldOnce();
          // The merged object was loaded from the CD list, so it takes over the local path, symbol
          // and name before it is saved to the application's list.
          fromCd.s->filePath = here.s->filePath;
          fromCd.s->symbol = here.s->symbol;
          fromCd.s->name = here.s->name;
          fromCd.s->clearCdLink();
          fromCd.s->save(list);
        }
      } else {
        MsgBoxIds(kInformation, this, appTitleId, kIdsNotCopied, std::string(cd->nameText()));
      }
      continue;
    }
    Owned fromCd{appSecurityLoader->newSecurityOfItem(&cdList_, i)};
    if (!fromCd.s) continue;
    status.first(app::idText(kIdsCopyWriting));
    yieldOnce();
    // No local item exists: the CD's security is given a path in the data directory and loses its
    // CD link before the save, in that state it is written.
    fromCd.s->filePath = local.c_str();
    fromCd.s->clearCdLink();
    fromCd.s->save(list);
  }
  return 1;
}

bool SecuritySetupDlg::mergeFromDirectory(VButton*) {
  if (!openTheDataDirectory()) return true;
  SecurityList* list = appList();
  // A reference, so the folder chosen in the picker is written back into the remembered one and is
  // offered the next time.
  VPathString& source = lastMergeDirectory();
  if (source.isEmpty()) source = "\\";
  int16_t accepted = 0;
  { PathChangeDlg picker(&accepted, this, &source, kIdsMergePickerTitle, nullptr); }
  if (!accepted) return true;
  if (sameDirectory(source.str(), list->directory().str())) {
    MsgBoxIds(kStop, this, appTitleId, kIdsSameDirectory);
    return true;
  }
  SecurityList from(source.gets(), int16_t(FORMAT_OWN));
  secmaint::openSecurityList(&from, source.gets(), this);
  SecurityGroup picked;
  const std::string title = app::idText(kIdsMergeSelectTitle);
  {
    SecuritySelectDlg select(this, &from, &picked, kMergeSelectHelpContext, title.c_str(), nullptr, 1, nullptr,
                             VMethod(), 0, nullptr, 1, 1, nullptr, 0, 1);
    if (!select.accepted || picked.count() == 0) return true;
  }
  // Checked a second time because the selection dialog was handed the list itself: its directory
  // now, not the path picked earlier, is what gets merged.
  if (sameDirectory(from.directory().str(), list->directory().str())) {
    MsgBoxIds(kStop, this, appTitleId, kIdsSameDirectory);
    return true;
  }
  if (!appSecurityLoader) return true;

  Status status(this, idFormat(kIdsMergeTitle, from.directory().str()));
  list->setGroupFilter(nullptr, nullptr);
  // Sort order and journal are put back only after the loop, so nothing between here and there may
  // return; a cancel just ends the loop.
  const int32_t sortWas = list->sortKey();
  list->setSortOrder(SORT_BY_SYMBOL);
  const int16_t journalWas = list->journalOn();
  list->setJournalOn(0);
  const std::string pattern = app::idText(kIdsProgress);
  const int32_t total = int32_t(picked.count());
  int32_t done = 0;
  Security scratch;
  const std::string dataDir = list->directory().str();
  for (int32_t i = 0; i < from.count() && !status.cancelled(); ++i) {
    // Only securities with source code 0 are merged; others are passed over even when picked.
    if (!picked.contains(int32_t(from.securityId(i))) || from.sourceCode(i) != 0) continue;
    const char* symbolText = from.getSecSymbol(i);
    const std::string symbol = symbolText ? symbolText : "";
    if (symbol.empty()) continue;
    status.first(idFormat(kIdsMergeReading, symbol));
    ++done;
    status.second(app::formatMessage(pattern, {app::fmt::arg(done), app::fmt::arg(total)}));
    yieldOnce();
    // Each security loaded here must reach the release at the end of the loop body, so no later
    // step may skip the rest of the body.
    Security* src = appSecurityLoader->loadListItem(&from, i, 0, 0, 0, LOAD_DEFAULT);
    if (!src) continue;
    const uint8_t period = from.period(i);
    int32_t target = -1;
    for (int32_t j = 0; j < list->count() && target < 0; ++j) {
      const char* s = list->getSecSymbol(j);
      // A match needs the same symbol, ignoring case, and the same period: "abc" finds "ABC", but
      // not an "ABC" of another period, which leads to a new security instead. The first match
      // wins.
      if (s && strcasecmp(s, symbol.c_str()) == 0 && list->period(j) == period) target = j;
    }
    const std::string sourceName = src->name.str();
    if (target >= 0) {
      status.first(idFormat(kIdsMergeInto, symbol));
      yieldOnce();
      if (Security* into = appSecurityLoader->loadListItem(list, target, 0, 0, 0, LOAD_DEFAULT)) {
        const int16_t m = into->merge(*src);
        // Fundamental history is copied only after a merge that stored its records. After a
        // refused merge h stays 0, and merged(m) alone blocks the save.
        const int16_t h = merged(m) ? into->copyFundamentalHistory(src) : 0;
        // A refused merge keeps the file as it was: nothing is saved.
        if (merged(m) && h != 6 && into->save(list) == 0) {
          into->notifyClients(1, 0, 0, 0);
        } else {
          MsgBoxIds(kExclamation, this, appTitleId, kIdsNotMerged, sourceName, dataDir);
        }
        appSecurityLoader->release(into);
      }
    } else {
      status.first(idFormat(kIdsMergeAdd, symbol));
      yieldOnce();
      // One scratch object serves all additions, so the data and the path of the previous security
      // are cleared before the next one is merged in.
      scratch.reset();
      scratch.filePath.reset();
      scratch.symbol = src->symbol;
      scratch.name = src->name;
      // Both period fields take the stored period of the source, and they are set before the
      // merge.
      scratch.storedPeriod = scratch.period = src->storedPeriod;
      const int16_t m = scratch.merge(*src);
      const int16_t h = merged(m) ? scratch.copyFundamentalHistory(src) : 0;
      scratch.formatKind = list->formatKind();
      // The tests run in order: a refused merge or a history result of 6 keeps
      // addSecurityToDatabase from being called at all, and each of the three failures gives the
      // same message.
      if (!merged(m) || h == 6 || !addSecurityToDatabase(&scratch, list, this, 0))
        MsgBoxIds(kExclamation, this, appTitleId, kIdsNotMerged, sourceName, dataDir);
    }
    appSecurityLoader->release(src);
  }
  list->setSortOrder(sortWas);
  list->setJournalOn(journalWas);
  return true;
}
