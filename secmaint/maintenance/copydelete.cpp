// Copy and delete of the maintenance dialog. A copy writes each selected
// security as a new security of another directory (a new file name, never
// over an existing file); the source's file and the shared security's
// binding to it stay as they were. Delete removes the securities whose ids
// were collected before the first deletion, so that rows moving up (or a
// CompuTrac/MetaStock list read again) cannot make it skip one.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "filters/ct_filter.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vselect.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/maintenance/maint_text.h"
#include "secmaint/maintenance/securitymaint.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/progress.h"
#include "shell/windows/treelist.h"

using namespace secmaint;

namespace {

std::string upperTrimmed(const std::string& s) { return text::upper(text::trimmed(s)); }

}  // namespace

bool SecurityMaintDlg::copyClicked(VButton*) {
  if (!list_ || !holdsSecurities() || !appSecurityLoader) return true;
  // 1. The target.
  VPathString target(list_->directory());
  int16_t chosen = 0;
  { PathChangeDlg picker(&chosen, this, &target, kIdsCopyTitle, nullptr); }
  if (!chosen) return true;
  const std::string targetDir = target.str();
  // 2.
  if (sameDirectory(targetDir, list_->directory().str())) {
    MsgBoxIds(0x10, this, appTitleId, kIdsCopySameDirectory);
    return true;
  }
  // 3.
  if (MsgBoxIds(0x41, this, appTitleId, kIdsCopyQuestion, targetDir) != MSGBOX_OK) return true;

  // 4. The target's own list.
  const bool native = list_->formatKind() == FORMAT_OWN;
  auto targetList = std::make_unique<SecurityList>(targetDir.c_str(), FORMAT_OWN);
  if (native) {
    if (!targetList->readIndex(this)) targetList->scanSecurityFiles(this);
    if (!targetList->isLoaded()) return true;
  }

  // 5.
  int16_t cancelled = 0;
  auto* status = new RankSystemsStatus(this, app::idText(kIdsCopyProgressTitle).c_str(), &cancelled);

  // 6. The rows are fixed before the first copy: a CompuTrac/MetaStock
  // source is read again by each add.
  std::vector<int32_t> rows;
  for (int32_t row = tree_->firstSelected(); row >= 0; row = tree_->nextSelected(row)) rows.push_back(row);
  const int32_t n = int32_t(rows.size());
  for (int32_t k = 1; k <= n && !cancelled; ++k) {
    const std::string count = app::formatMessage(app::idText(kIdsCopyCount), {app::fmt::arg(k), app::fmt::arg(n)});
    status->setText(app::idText(kIdsCopyLoading).c_str(), count.c_str());
    if (notifier) notifier->yield();
    if (cancelled) break;
    Security* s = appSecurityLoader->loadListItem(list_, rows[size_t(k - 1)], 0, 0, 0, 1);
    if (!s) continue;
    status->setText(app::idText(kIdsCopyWriting).c_str(), nullptr);
    if (notifier) notifier->yield();
    bool failed = false;
    if (native) {
      // The copy is written under a new name; the shared security stays
      // bound to its own file and format.
      const VPathString path = s->filePath;
      const int16_t kind = s->formatKind;
      const int16_t added = addSecurityToDatabase(s, targetList.get(), this, 0);
      s->filePath = path;
      s->formatKind = kind;
      if (!added) {
        MsgBoxIds(0x10, this, appTitleId, kIdsCopyFailed);
        failed = true;
      }
    } else {
      // The application's list stays on its own folder: no list is handed
      // over to be switched to the target.
      VPathString newData;
      const VPathString path = s->filePath;
      const int16_t added = addCtSecurityToDatabase(s, nullptr, this, &target, &newData);
      s->filePath = path;
      if (!added) {
        failed = true;
      } else {
        CtToZevFilter filter;
        if (!filter.updateCtFile(s, &newData)) {
          MsgBoxIds(0x10, this, appTitleId, kIdsCopyFailed);
          filter.deleteCtFile(&newData);
          failed = true;
        }
      }
    }
    appSecurityLoader->release(s);
    if (failed) break;
  }

  // 7.
  status->free();
  targetList.reset();
  return true;
}

bool SecurityMaintDlg::deleteClicked(VButton*) {
  if (!list_ || !holdsSecurities()) return true;
  // 1. The confirmation word.
  VString answer(upperTrimmed(app::idText(kIdsDeletePreset)).c_str());
  if (!VInput::dialog(this, app::idText(kIdsDeletePrompt).c_str(), answer, app::idText(appTitleId).c_str()))
    return true;
  // 2.
  if (upperTrimmed(answer.str()) != upperTrimmed(app::idText(kIdsDeleteWord))) return true;

  // 3. The files to delete, by the rows chosen now.
  struct Target {
    std::string path, name;
  };
  std::vector<Target> targets;
  for (int32_t row = tree_->firstSelected(); row >= 0; row = tree_->nextSelected(row)) {
    const char* file = list_->filename(row);
    const char* name = list_->getSecName(row);
    targets.push_back({file ? file : "", name ? name : ""});
  }

  // 4.
  {
    auto wait = std::make_unique<secdb::WaitCursor>();
    for (const Target& t : targets) {
      if (list_->deleteSecurityFile(t.path.c_str())) continue;
      wait.reset();
      std::string file = t.path;
      const size_t slash = file.find_last_of("/\\");
      if (slash != std::string::npos) file = file.substr(slash + 1);
      const MsgBoxResult go = MsgBoxIds(0x41, this, appTitleId, kIdsNotDeleted, t.name, file);
      if (go != MSGBOX_OK) break;
      wait = std::make_unique<secdb::WaitCursor>();
    }
  }
  // A CompuTrac/MetaStock list was marked for reading again.
  if (!list_->isLoaded()) list_->readIndex(this);
  // 5.
  currentSecurity = 0;
  fillList();
  return true;
}
