/*
 * Writes a filled security into a directory in the format of its list and shows a message when
 * that fails. addSecurityToDatabase branches on the list's format: a MetaStock list is handed on
 * to addCtSecurityToDatabase, a native one is saved here. Both turn a numeric result into a string
 * id through a failure table, and reportFailure appends that reason unless the id is 0.
 */
#include "secmaint/export/addsecurity.h"

#include <string>

#include "filters/ct_filter.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/derived/addsymbols.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/secmaint_common.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

namespace secmaint {

namespace {

// The wait cursor for one add, ended with the arrow.
class AddWait {
 public:
  AddWait() {
    if (notifier) notifier->beginWait();
  }
  ~AddWait() {
    if (notifier) {
      notifier->endWait();
      notifier->setCursor(vcl::CursorArrow);
    }
  }
  AddWait(const AddWait&) = delete;
  AddWait& operator=(const AddWait&) = delete;
};

void reportFailure(VWindow* owner, const Security* security, uint32_t reason) {
  std::string text = app::formatMessage(app::idText(kIdsSecurityNotAdded),
                                        {app::fmt::arg(security ? security->symbol.str() : std::string())});
  if (reason) text += " " + app::idText(reason);
  MsgBoxCaptionId(0x30, owner, appTitleId, "%s", text);
}

// The database's hook has no owner window and ignores the two numbers. It always saves with mode
// 0, so the new security is recorded in the list's index.
int16_t addForDatabase(Security* security, SecurityList* list, int32_t, int32_t) {
  return addSecurityToDatabase(security, list, nullptr, 0);
}

}  // namespace

uint32_t saveFailureText(int16_t result) {
  switch (result) {
    case 1: return kIdsNoFilePath;
    case 2: return kIdsNotCreatable;
    case 3: return kIdsNotWritten;
    default: return 0;
  }
}

uint32_t ctFailureText(int16_t result) {
  switch (result) {
    case CT_NO_FILE_NUMBER: return kIdsIndexFull;
    case CT_WRITE_FAILED: return kIdsNotWritten;
    case CT_NO_INDEX: return kIdsIndexUnreadable;
    default: return 0;
  }
}

void installAddSecurity() { secdb::setAddSecurityHooks({&addForDatabase, true}); }

}  // namespace secmaint

using namespace secmaint;

int16_t addSecurityToDatabase(Security* security, SecurityList* list, VWindow* owner, int mode) {
  if (!security || !list) return 0;
  if (list->formatKind() == FORMAT_METASTOCK) {
    VPathString folder(list->directory());
    return addCtSecurityToDatabase(security, list, owner, &folder, nullptr);
  }
  if (list->formatKind() != FORMAT_OWN) return 0;

  AddWait wait;
  // The path is replaced before the save and keeps the new value even when the save fails. A
  // caller that still needs the old one must keep a copy, as the export does.
  security->filePath = list->makeFileName(security);
  security->formatKind = FORMAT_OWN;
  // A mode other than 0 or 2 saves nothing and keeps this 3, which saveFailureText reports as not
  // written.
  int16_t result = 3;
  if (mode == 0)
    result = security->save(list);
  else if (mode == 2)
    result = security->saveToListDirectory(list);
  list->setGroupFilter(nullptr, nullptr);
  if (list->count() == 1) list->writeIndex(0);
  if (result == 0) {
    list->noteFileWritten(security->filePath.view());
    return 1;
  }
  reportFailure(owner, security, saveFailureText(result));
  return 0;
}

int16_t addCtSecurityToDatabase(Security* security, SecurityList* list, VWindow* owner, VPathString* folder,
                                VPathString* newDataPath) {
  if (!security) return 0;
  // Declared outside the branch because folder may point at it until the function ends.
  VPathString appFolder;
  if (!folder) {
    if (appSecurityList) appFolder = appSecurityList->directory();
    folder = &appFolder;
  }
  AddWait wait;
  CtToZevFilter filter;
  const int16_t result = filter.addCtSecurity(security, folder, newDataPath);
  if (result != CT_ADDED) {
    reportFailure(owner, security, ctFailureText(result));
    return 0;
  }
  if (list) {
    if (list->formatKind() != FORMAT_METASTOCK || !sameDirectory(list->directory().str(), folder->str()))
      list->setDirectoryAndKind(folder->str().c_str(), FORMAT_METASTOCK, owner);
    else
      list->readIndex(owner);
  }
  return 1;
}
