// Bringing the data directory's securities up to date with a new CD: CD-
// linked items take the CD's values, files the CD covers go, files with
// newer data are linked to the CD and saved.
#include <dirent.h>
#include <strings.h>

#include <string>
#include <vector>

#include "analysis/formula/indicator_macros.h"
#include "calendar/date.h"
#include "platform/base/path.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securityid.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"
#include "secmaint/cdsetup/cdsetup_common.h"
#include "secmaint/cdsetup/securitysetup.h"
#include "shell/app_strings.h"

using namespace secmaint;
using namespace secmaint::cdsetup;

namespace {

// The length test asks for at least one character before the extension: "a.sec" passes, ".SEC"
// alone does not. Case is ignored.
bool isSecurityFile(const char* name) {
  const size_t n = std::char_traits<char>::length(name);
  return n > 4 && strcasecmp(name + n - 4, ".SEC") == 0;
}

// Adds the ids of the "*.SEC" files of one folder; subfolders named by one
// character go to `sub` when given.
void listFolder(const std::string& folder, std::vector<int32_t>& ids, const int16_t* cancelFlag,
                std::vector<std::string>* sub) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    // A cancel keeps the ids found so far, and break still leads to closedir.
    if (cancelFlag && *cancelFlag) break;
    const char* name = e->d_name;
    // The test for a dot leaves out the folder itself; the parent entry has two characters and
    // fails the length test.
    const bool oneChar = name[0] && !name[1] && name[0] != '.';
    // Some file systems do not report the entry type. A one-character name is then taken for a
    // folder; if it is not one, opendir fails and the nested call adds nothing.
    if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && oneChar)) {
      if (sub && oneChar) sub->push_back(platform::path::join(folder, name));
      continue;
    }
    if (isSecurityFile(name)) ids.push_back(int32_t(securityIdFromFileName(name, FORMAT_OWN)));
  }
  closedir(d);
}

DateValue dayOf(uint32_t v) { return dateValueFromJulian(DateValue(v)); }

std::string endText(uint32_t v) { return Date(DateValue(v)).formatDate(3, 3, 3, '/'); }

}  // namespace

namespace secmaint {

// Looks in the directory and one level below it, as the second call passes no place for further
// subfolders. Subfolder names are gathered first, so only one folder is open at a time.
void collectSecurityFileIds(SecurityGroup& ids, const VPathString& directory, const int16_t* cancelFlag) {
  Wait wait;
  const std::string root = platform::path::resolve(directory.str());
  std::vector<std::string> subfolders;
  std::vector<int32_t> found;
  listFolder(root, found, cancelFlag, &subfolders);
  for (const std::string& folder : subfolders) {
    if (cancelFlag && *cancelFlag) break;
    listFolder(folder, found, cancelFlag, nullptr);
  }
  addIdsInOrder(ids, found);
}

}  // namespace secmaint

// Handles each database security that is not in addedIds and is also on the CD. Without a local
// file, the item takes the CD's values. A file that ends after the CD is linked and saved. A file
// the CD covers is removed, or linked when files must be kept. Mode 0 limits both the linking and
// the removal.
int16_t SecuritySetupDlg::updateExistingSecurities(int16_t mode, SecurityGroup& addedIds) {
  SecurityList* list = appList();
  logLine(idFormat(kLogUpdating, int32_t(mode)).c_str());
  // More than two custom variables turn every removal into linking, for the whole run.
  const bool keepFiles = IndicatorMacros::customVariableCount() > 2;
  if (keepFiles) logMessage(kLogCustomVariables);
  const std::string pattern = app::idText(kIdsProgress);
  Status status(this, app::idText(kIdsUpdateTitle));
  status.first(app::idText(kIdsUpdatingExisting));
  status.second(app::idText(kIdsLookingForFiles));

  SecurityGroup fileIds;
  collectSecurityFileIds(fileIds, list->directory(), status.flag());
  // Ids are collected first because the steps below save, rename and re-sort items, which can move
  // them. Each round looks its item up again by id.
  std::vector<uint32_t> handled;
  handled.reserve(size_t(list->count()));
  for (int32_t i = 0; i < list->count() && !status.cancelled(); ++i) {
    const uint32_t id = list->securityId(i);
    if (addedIds.contains(int32_t(id))) continue;
    handled.push_back(id);
    yieldOnce();
  }
  const int32_t n = int32_t(handled.size());
  auto progress = [&](int32_t k) {
    status.second(app::formatMessage(pattern, {app::fmt::arg(k + 1), app::fmt::arg(n)}));
  };

  for (int32_t k = 0; k < n && !status.cancelled(); ++k) {
    SecurityListItem* item = list->itemOfId(handled[size_t(k)]);
    const int32_t at = item ? list->findItem(item) : -1;
    if (at < 0) continue;
    if (k % 10 == 0) progress(k);
    yieldOnce();
    std::string line = idFormat(kLogSecurity, std::string(item->symbolText()));
    // skip leaves the list item wholly untouched. keepDates alone still takes the begin date,
    // symbol and name from the CD, but keeps the item's end dates, prices and record count.
    bool skip = false, keepDates = false;
    SecurityListItem* cd = cdList_.itemOfId(handled[size_t(k)]);
    if (!cd) {
      line += app::idText(kLogNotOnCd);
      logLine(line.c_str());
      continue;
    }
    if (safeCdName(cd, true).empty()) continue;

    bool link = false;
    if (!fileIds.contains(int32_t(item->securityId))) {
      line += app::idText(kLogNoFile);
    } else {
      const std::string path = list->filename(at);
      line += idFormat(kLogCdEnds, endText(cd->endDate)) + idFormat(kLogFileEnds, endText(item->endDate));
      // With a CD that ends on 31 March and a file that ends on 15 April, the file has newer data
      // and is linked. Equal end dates count as covered by the CD.
      if (dayOf(cd->endDate) < dayOf(item->endDate)) {
        line += app::idText(kLogBeyondCd);
        link = true;
      } else if (keepFiles) {
        line += app::idText(kLogCdCovers);
        link = true;
      } else {
        line += app::idText(kLogCdCovers);
        // Mode 1 lets the file go at once. In mode 0 it goes only if it loads as valid and its own
        // data marks it as being on the data CD; the scratch item takes that answer, so the list's
        // item is not altered by the test.
        bool mayGo = mode == 1;
        if (!mayGo) {
          SecurityListItem scratch;
          Security loaded(path.c_str(), nullptr, nullptr, 0, 0, &scratch, LOAD_DEFAULT);
          mayGo = loaded.isValid() && loaded.fillListItem(list, &scratch) && scratch.onDataCd;
        }
        if (!mayGo) {
          skip = true;
          line += app::idText(kLogUnchanged);
        } else if (!VPathString(path).remove()) {
          // The file is still there: the item keeps describing it.
          skip = keepDates = true;
          line += app::idText(kLogFailed);
        } else {
          line += app::idText(kLogRemoved);
          progress(k);
        }
      }
    }

    if (link) {
      Security* s = appSecurityLoader ? appSecurityLoader->loadListItem(list, at, 0, 0, 1, LOAD_DEFAULT) : nullptr;
      if (!s) {
        line += app::idText(kLogNotLoaded);
        skip = keepDates = true;
      } else if (mode == 0 && s->cdPath.isEmpty()) {
        skip = true;
        line += app::idText(kLogUnchanged);
        appSecurityLoader->release(s);
      } else {
        const std::string cdSymbol(cd->symbolText()), cdName(cd->nameText());
        // Only the first 16 characters of the symbol and 36 of the name are compared, on both
        // sides: names that first differ at the 37th character count as equal and cause no
        // renaming.
        const bool renamed = s->symbol.str().substr(0, 16) != cdSymbol.substr(0, 16) ||
                             s->name.str().substr(0, 36) != cdName.substr(0, 36);
        // Kept aside, so that a failed save leaves the security as it was.
        const VString oldSymbol = s->symbol, oldName = s->name;
        const VPathString oldCdPath = s->cdPath;
        const Date oldEnd = s->loadedEndDate, oldHistory = s->loadedFundamentalHistoryDate,
                   oldFundamentals = s->loadedFundamentalsDate;
        const int16_t oldIgnore = s->ignoreCd, oldWithout = s->withoutCdHistory;
        if (renamed) {
          s->symbol = cdSymbol.c_str();
          s->name = cdName.c_str();
        }
        s->loadedEndDate = Date(DateValue(cd->endDate));
        s->loadedFundamentalHistoryDate = Date(DateValue(cd->fundamentalHistoryDate));
        s->loadedFundamentalsDate = Date(DateValue(cd->fundamentalsDate));
        s->ignoreCd = 0;
        s->withoutCdHistory = 0;
        // A path that is already set is kept; only an empty one is derived from the security's
        // file path.
        if (s->cdPath.isEmpty()) s->cdPath = secdb::dataCdRelativePath(s->filePath.view()).c_str();
        if (s->save(list) != 0) {
          s->symbol = oldSymbol;
          s->name = oldName;
          s->cdPath = oldCdPath;
          s->loadedEndDate = oldEnd;
          s->loadedFundamentalHistoryDate = oldHistory;
          s->loadedFundamentalsDate = oldFundamentals;
          s->ignoreCd = oldIgnore;
          s->withoutCdHistory = oldWithout;
          skip = keepDates = true;
          line += app::idText(kLogFailed);
        } else {
          if (renamed) {
            list->updateSecurity(s);
            line += app::idText(kLogSymbolChanged);
          }
          // The file goes on past the CD, so the item's end date, last close and record count
          // describe the file and must not be replaced by the CD's. When the CD covers a kept
          // file, they are taken from the CD.
          if (dayOf(cd->endDate) < dayOf(item->endDate)) keepDates = true;
          line += app::idText(kLogLinked);
          progress(k);
        }
        appSecurityLoader->release(s);
        // The save and the rename may have replaced the item.
        item = list->itemOfId(handled[size_t(k)]);
        // The security may no longer be found under its id after the save; its log line is still
        // written before the next one starts.
        if (!item) {
          logLine(line.c_str());
          continue;
        }
      }
    }

    if (!skip) {
      item->beginDate = cd->beginDate;
      item->setSymbol(cd->symbolText());
      item->setName(cd->nameText());
      if (!keepDates) {
        line += app::idText(kLogTakenFromCd);
        item->endDate = cd->endDate;
        item->fundamentalHistoryDate = cd->fundamentalHistoryDate;
        item->fundamentalsDate = cd->fundamentalsDate;
        item->lastClose = cd->lastClose;
        item->netChange = cd->netChange;
        item->lastEps = cd->lastEps;
        item->recordCount = cd->recordCount;
      }
      // Symbol and name may have changed, so the item is put in its place again, and the index is
      // marked so that the change gets written.
      list->resortItem(item);
      list->markIndexModified();
    }
    logLine(line.c_str());
  }
  return 1;
}
