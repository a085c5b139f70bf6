/*
 * Offers one imported security at a time and writes it to the destination list. run() keeps the
 * caller's pointers, fills the controls through showSecurity() and then either goes modal or, with
 * the import-all flag at 1 and both fields filled, calls ok() directly. ok() checks the fields and
 * the directory and hands over to store(), which looks the symbol up and goes on to update() or
 * addNew(); finish() then closes the window if one is open. Results travel back through the
 * caller's flags, so those must outlive run(). importMessageOwner is static, and run() sets it
 * before ok() can need it.
 */
#include "secmaint/import/importdest.h"

#include <strings.h>

#include <string>
#include <vector>

#include "analysis/formula/indicator_macros.h"
#include "platform/vcl/vpathstring.h"
#include "platform/win32/fileapi.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/import/filetypes.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "secmaint/textimport/loadrange.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

VCL_REGISTER(ImportDestDlg, VDialog);

int32_t ImportDestDlg::importUpdateChoice = 0;
VWindow* ImportDestDlg::importMessageOwner = nullptr;

namespace secmaint {

namespace {

constexpr uint32_t kIdsSaveFailedReason = 5296;
constexpr uint32_t kIdsRefusedByStatus = 5041;
// These are Win32 message box values, a button set plus an icon: 49 is 48 (exclamation) + 1 (OK
// and Cancel), 36 is 32 (question) + 4 (Yes and No), 35 is 32 + 3 (Yes, No and Cancel).
constexpr MsgBoxStyle kOkOnly = 0;
constexpr MsgBoxStyle kOkExclamation = 48;
constexpr MsgBoxStyle kOkCancelExclamation = 49;
constexpr MsgBoxStyle kYesNoQuestion = 36;
constexpr MsgBoxStyle kYesNoCancelQuestion = 35;

// Text controls in the order of the dialog's texts_ array.
constexpr int kTextIds[12] = {kIdDestDirectoryText, kIdFirstDate, kIdLastDate, kIdPeriodText, kIdOpenInterestText,
                              kIdRecordCount, 120, 119, 118, 107, 106, 117};

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Blank text returns early, because substr() throws when it starts at npos. Inner blanks are
  // kept: "  AB C " has first 2 and last 5, which gives four characters, "AB C".
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string shownDate(DateValue v) { return Date(v).formatDate(3, 3, 0, '/'); }

}  // namespace

std::string periodText(uint8_t period, int32_t records) {
  // An even code is read as a set of bits, an odd one as a single period. Bits 0x20, 0x10 and 0x08
  // work the other way round: their letter appears when the bit is clear. So 0x46 gives "MTWHFD",
  // while 0x7E, with those three set, gives "MFD".
  if ((period & 1) == 0) {
    std::string text;
    if (period & 0x80) text += 'S';
    if (period & 0x40) text += 'M';
    if (!(period & 0x20)) text += 'T';
    if (!(period & 0x10)) text += 'W';
    if (!(period & 0x08)) text += 'H';
    if (period & 0x04) text += 'F';
    if (period & 0x02) text += 'D';
    return text;
  }
  switch (period) {
    case PERIOD_MONTHLY: return app::idText(kIdsMonthly);
    case PERIOD_WEEKLY: return app::idText(kIdsWeekly);
    case PERIOD_YEARLY: return app::idText(kIdsYearly);
    case PERIOD_INTRADAY: return app::idText(kIdsIntraday);
    case PERIOD_UNKNOWN:
      // With any other record count the unknown period leaves the switch and is shown as daily,
      // like a code that has no case here.
      if (records == 1) return app::idText(kIdsUnknownPeriod);
      break;
    default: break;
  }
  return app::idText(kIdsDaily);
}

}  // namespace secmaint

using namespace secmaint;

ImportDestDlg::ImportDestDlg() = default;

// The loop creates the text boxes in kTextIds order, so texts_[k] belongs to kTextIds[k]; the
// lookups by id and the direct use of texts_[0] depend on that. OK and Cancel get no click handler
// here, as the class overrides ok() and cancel().
ImportDestDlg::ImportDestDlg(VWindow* parent) : VDialog(platform::res::ResName(kImportDestTemplate), parent) {
  name_ = std::make_unique<VEditLine>(kIdDestName, this);
  symbol_ = std::make_unique<VEditLine>(kIdDestSymbol, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  importAll_ = std::make_unique<VPushButton>(kIdImportAll, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  directory_ = std::make_unique<VPushButton>(kIdDestDirectoryButton, this);
  help_ = std::make_unique<VPushButton>(9, this);
  for (size_t k = 0; k < std::size(kTextIds); ++k) texts_[k] = std::make_unique<VTextBox>(kTextIds[k], this);
  ok_->setDefault();
  importAll_->uponClick(this, &ImportDestDlg::importAllClicked);
  directory_->uponClick(this, &ImportDestDlg::directoryClicked);
  help_->uponClick(this, &ImportDestDlg::helpClicked);
  name_->uponChange(this, &ImportDestDlg::textChanged);
  symbol_->uponChange(this, &ImportDestDlg::textChanged);
}

ImportDestDlg::~ImportDestDlg() = default;

// The object deletes itself, so this is only for a dialog created with new, and the caller must
// not touch it afterwards.
bool ImportDestDlg::free() {
  delete this;
  return true;
}

int32_t ImportDestDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kImportDestHelpContext);
}

bool ImportDestDlg::helpClicked(VButton*) {
  showHelp(this, kImportDestHelpContext);
  return true;
}

std::string ImportDestDlg::shownText(int id) const {
  for (size_t k = 0; k < std::size(kTextIds); ++k)
    if (kTextIds[k] == id) return texts_[k] && texts_[k]->isVisible() ? texts_[k]->getText().str() : std::string();
  // The two edit fields are read whether visible or not. An id that belongs to no listed control
  // gives an empty text.
  if (id == kIdDestName) return name_->getText().str();
  if (id == kIdDestSymbol) return symbol_->getText().str();
  return {};
}

void ImportDestDlg::run(Security* security, int16_t* cancelFlag, int16_t* importAllFlag, int16_t* indexChangedFlag,
                        SecurityList* destination, int16_t mode) {
  imported_ = security;
  cancelFlag_ = cancelFlag;
  importAllFlag_ = importAllFlag;
  indexChangedFlag_ = indexChangedFlag;
  destination_ = destination;
  mode_ = mode;
  if (cancelFlag_) *cancelFlag_ = 0;
  // This must come before ok() is called below: it ends up in textChanged(), which sets the
  // enabled state of the OK button that ok() tests.
  showSecurity(security);
  // Outside an import-all stretch the earlier answer is forgotten, so the next stretch asks again,
  // while securities within one stretch share the answer.
  if (!importAllFlag_ || *importAllFlag_ == 0) importUpdateChoice = 0;
  const bool filled = !trimmed(name_->getText().str()).empty() && !trimmed(symbol_->getText().str()).empty();
  // Storing without a window needs both fields filled. The parent then owns the message boxes,
  // since this dialog is not on screen.
  if (importAllFlag_ && *importAllFlag_ == 1 && filled) {
    importMessageOwner = getParent();
    shown_ = false;
    ok(nullptr);
    return;
  }
  importMessageOwner = this;
  // A security with a blank name or symbol ends the import-all stretch: the window opens for it
  // and the flag goes back to 0.
  if (importAllFlag_) *importAllFlag_ = 0;
  shown_ = true;
  modal();
  shown_ = false;
}

void ImportDestDlg::showSecurity(Security* s) {
  if (!s) return;
  // Gives nullptr for an id outside kTextIds, and the calls below use the result unchecked, so an
  // id used here has to be in that table.
  auto text = [&](int id) -> VTextBox* {
    for (size_t k = 0; k < std::size(kTextIds); ++k)
      if (kTextIds[k] == id) return texts_[k].get();
    return nullptr;
  };
  name_->putText(trimmed(s->name.str()).c_str());
  symbol_->putText(trimmed(s->symbol.str()).c_str());
  textChanged(nullptr);
  // The dialog is reused, and the fundamentals branch hides these two for the security it shows.
  for (int id : {kIdPeriodText, 106}) text(id)->show();
  if (mode_ == 0) {
    const int32_t n = s->recordCount;
    // Without records both dates stay blank, because dateAt(0) and dateAt(n - 1) would have
    // nothing to point at.
    text(kIdFirstDate)->putText(n > 0 ? shownDate(s->dateAt(0)).c_str() : "");
    text(kIdLastDate)->putText(n > 0 ? shownDate(s->dateAt(n - 1)).c_str() : "");
    text(kIdPeriodText)->putText(periodText(uint8_t(s->period & 0xFF), n).c_str());
    text(kIdOpenInterestText)->putText(app::idText(s->openInterestFlag ? kIdsHasOpenInterest : kIdsNoOpenInterest).c_str());
    text(kIdRecordCount)->putText(std::to_string(n).c_str());
  } else {
    const int32_t history = s->fundamentalHistoryFieldCount();
    const int32_t current = s->fundamentalFieldCount();
    if (history > 0 || current > 0) {
      text(107)->putText(app::idText(kIdsFundFieldsLabel).c_str());
      text(kIdFirstDate)->putText(std::to_string(history + current).c_str());
      // History fields are dated by their last history date; current fields alone use the
      // security's own fundamentals date. Three history and two current fields show a count of 5.
      const DateValue when = history > 0 ? s->fundamentalDateAt(s->fundamentalHistoryDateCount() - 1)
                                         : s->fundamentalsDate();
      text(kIdLastDate)->putText(shownDate(when).c_str());
      text(106)->hide();
      text(kIdPeriodText)->hide();
      text(119)->putText(app::idText(kIdsFundDatesLabel).c_str());
      const uint32_t kinds = history > 0 && current > 0 ? kIdsBothKinds : history > 0 ? kIdsHistoryOnly : kIdsCurrentOnly;
      text(kIdOpenInterestText)->putText(app::idText(kinds).c_str());
      // Current fields without any history date still count as one date.
      const int32_t dates = s->fundamentalHistoryDateCount();
      text(kIdRecordCount)->putText(std::to_string(dates > 0 ? dates : 1).c_str());
    }
  }
  text(kIdDestDirectoryText)->putText(destination_ ? destination_->directory().gets() : "");
}

bool ImportDestDlg::textChanged(VEditLine*) {
  // Blanks alone do not count as filled, because ok() trims both texts before storing them.
  const bool filled = !trimmed(name_->getText().str()).empty() && !trimmed(symbol_->getText().str()).empty();
  ok_->enable(filled);
  importAll_->enable(filled);
  return true;
}

bool ImportDestDlg::importAllClicked(VButton*) {
  if (!importAll_->isEnabled()) return true;
  const std::string dir = destination_ ? destination_->directory().str() : std::string();
  const MsgBoxResult answer =
      MsgBoxText(kYesNoQuestion, importMessageOwner, app::idText(appTitleId).c_str(), kImportAllQuestion, dir);
  if (answer == MSGBOX_YES) {
    // The store comes first and the flag after it: finish() closes the window only while the flag
    // is not 1, so setting it earlier would leave the window open.
    ok(nullptr);
    if (importAllFlag_) *importAllFlag_ = 1;
  }
  return true;
}

bool ImportDestDlg::directoryClicked(VButton*) {
  if (!destination_) return true;
  VPathString path(destination_->directory());
  int16_t accepted = 0;
  // The picker's answer is read directly after its construction; path holds the chosen directory
  // only if accepted is nonzero.
  PathChangeDlg picker(&accepted, this, &path, kIdsDestinationTitle, nullptr);
  if (!accepted) return true;
  // A pending index change belongs to the directory in use so far, so it is written before the
  // list is pointed elsewhere.
  if (indexChangedFlag_ && *indexChangedFlag_ == 1) {
    destination_->writeIndex(0);
    *indexChangedFlag_ = 0;
  }
  destination_->setDirectory(path.gets(), this);
  // texts_[0] is the directory text, the first id in kTextIds. The list is asked again, so the
  // text shows the directory it really uses.
  texts_[0]->putText(destination_->directory().gets());
  return true;
}

bool ImportDestDlg::cancel(VButton*) {
  // The flag tells the caller to end the whole run, not just to skip this security.
  if (cancelFlag_) *cancelFlag_ = 1;
  endModal();
  return true;
}

bool ImportDestDlg::ok(VButton* button) {
  // Code calls this as well as the button, so the enabled state is tested here too; it stands for
  // a filled name and symbol.
  if (!ok_->isEnabled() || !imported_ || !destination_) return true;
  // A directory that holds another vendor's database is no destination.
  const int16_t kind = destination_->formatKind();
  // Kind 0 and the program's own format pass. The return below comes before the name, symbol or
  // list is touched, and an open window stays open for another directory.
  if (kind != 0 && kind != FORMAT_OWN) {
    const int16_t* kinds = nullptr;
    int32_t count = 0;
    SecurityList::formatKinds(&kinds, &count);
    std::vector<VString> names(size_t(count > 0 ? count : 0));
    for (int32_t k = 0; k < count; ++k) {
      if (kinds[k] != kind) continue;
      VString formatName;
      SecurityList::formatName(kind, formatName);
      names[size_t(k)] = app::formatMessage(app::idText(kIdsFormatLine), {app::fmt::arg(formatName.gets())}).c_str();
    }
    ImportWarningInfo info;
    info.detail = 0;
    info.count = uint32_t(names.size());
    info.names = names.data();
    Imprtdirsel warning(this, &info);
    return true;
  }
  // This changes the current directory of the whole process, and nothing in this class sets it
  // back.
  SetCurrentDirectory(destination_->directory().gets());
  imported_->name = trimmed(name_->getText().str()).c_str();
  imported_->symbol = trimmed(symbol_->getText().str()).c_str();
  // A null button means the call came from import all, which lets update() use the shared choice
  // instead of asking for each security.
  store(button != nullptr);
  return true;
}

void ImportDestDlg::store(bool okPressed) {
  const std::string symbol = imported_->symbol.str();
  const uint8_t period = uint8_t(imported_->period & 0xFF);
  // Fundamentals match on the symbol alone, and so does a single record of unknown period, as it
  // gives no period to compare.
  const bool anyPeriod = mode_ == 1 || (period == PERIOD_UNKNOWN && imported_->recordCount == 1);
  int32_t found = -1;
  // The first match wins: with daily and weekly entries for ABC, an imported "abc" of weekly
  // period passes over the daily one and stops at the weekly.
  for (int32_t i = 0; i < destination_->count() && found < 0; ++i) {
    const char* s = destination_->getSecSymbol(i);
    if (s && strcasecmp(s, symbol.c_str()) == 0 && (anyPeriod || destination_->period(i) == period)) found = i;
  }
  if (found >= 0) {
    update(found, okPressed);
  } else if (mode_ == 1) {
    MsgBoxIds(kOkExclamation, importMessageOwner, appTitleId, kIdsNoSuchSecurity, symbol);
    return;  // the dialog stays open for another symbol
  } else {
    addNew();
  }
  finish();
}

void ImportDestDlg::update(int32_t i, bool okPressed) {
  const std::string symbol = imported_->symbol.str();
  MsgBoxResult answer = MSGBOX_YES;
  // Only price updates ask; fundamentals go straight on with the preset Yes.
  if (mode_ == 0) {
    bool ask = okPressed;
    if (!okPressed) {
      // The question comes up only while the choice is 0. Cancel there does not end the run, it
      // selects asking for each security.
      if (importUpdateChoice == 0) importUpdateChoice = MsgDlgBox(this, kImportUpdateTemplate) == IDCANCEL ? 2 : 1;
      ask = importUpdateChoice == 2;
    }
    if (ask) answer = MsgBoxIds(kYesNoCancelQuestion, importMessageOwner, appTitleId, kIdsAskUpdate, symbol);
  }
  if (answer == MSGBOX_CANCEL) {
    if (cancelFlag_) *cancelFlag_ = 1;
    return;
  }
  // No skips this security only: the cancel flag stays as it is and the run goes on.
  if (answer != MSGBOX_YES) return;

  const Date to = *destination_->endDate(i);
  const Date begin = *destination_->beginDate(i);
  // An import without records has no last date, so the stored end date takes its place.
  const Date importedEnd(imported_->recordCount > 0 ? imported_->dateAt(imported_->recordCount - 1) : to.value);
  const Date from = textimport::loadRangeStart(importedEnd, begin, destination_->period(i), imported_->maxRecords());
  Security* stored =
      appSecurityLoader ? appSecurityLoader->loadItemRange(destination_, i, &from, &to, 0, 0, 0x110001) : nullptr;
  if (!stored) {
    // Nothing to merge into: the steps below need the loaded security.
    const std::string name = destination_->getSecName(i) ? destination_->getSecName(i) : symbol.c_str();
    if (MsgBoxIds(kOkCancelExclamation, importMessageOwner, appTitleId, kIdsNotImported, name) == MSGBOX_CANCEL &&
        cancelFlag_)
      *cancelFlag_ = 1;
    return;
  }
  // The value 1 remains if the import has no fundamental fields at all, and nothing is then saved.
  int16_t result = 1;
  if (mode_ == 0) {
    result = stored->merge(*imported_);
  } else {
    if (imported_->fundamentalHistoryFieldCount() > 0) result = stored->copyFundamentalHistory(imported_);
    if (imported_->fundamentalFieldCount() > 0) result = stored->copyFundamentals(imported_);
  }
  const std::string storedName = stored->name.str();
  // Result 4 is reported but still saved below, just like 0.
  if (result == 4) MsgBoxIds(kOkOnly, this, appTitleId, kIdsMergeAtLimit, storedName);
  if (result == 0 || result == 4) {
    const int16_t saved = stored->save(destination_);
    if (saved == 0) {
      stored->notifyClients(1, 0, 0, 0);
      if (mode_ == 1) {
        // The imported field names become custom variables only after a successful save.
        VString field;
        for (int32_t k = 0; k < imported_->fundamentalHistoryFieldCount(); ++k)
          if (imported_->fundamentalHistoryFieldName(k, field)) IndicatorMacros::addCustomVariable(field.gets());
        for (int32_t k = 0; k < imported_->fundamentalFieldCount(); ++k)
          if (imported_->fundamentalFieldName(k, field)) IndicatorMacros::addCustomVariable(field.gets());
      }
      if (indexChangedFlag_) *indexChangedFlag_ = 1;
    } else if (!showSaveFailure(saved, storedName) && cancelFlag_) {
      *cancelFlag_ = 1;
    }
  } else {
    const uint32_t id = result == 1 ? kIdsMergeRefusedHere : kIdsNotImported;
    if (MsgBoxIds(kOkCancelExclamation, importMessageOwner, appTitleId, id, storedName) == MSGBOX_CANCEL && cancelFlag_)
      *cancelFlag_ = 1;
  }
  // The loader handed out the security, so each path after a successful load must reach this
  // release.
  appSecurityLoader->release(stored);
}

// The reason of a failed save, with OK and Cancel; false on Cancel.
bool ImportDestDlg::showSaveFailure(int16_t result, const std::string& name) {
  uint32_t reason = 0;
  switch (result) {
    case 2: reason = kIdsNotCreatable; break;
    case 3: reason = kIdsNotWritten; break;
    case 4: reason = kIdsRefusedByStatus; break;
    default: break;
  }
  const std::string why = reason ? app::idText(reason) : std::string(" ");
  return MsgBoxIds(kOkCancelExclamation, importMessageOwner, appTitleId, kIdsSaveFailedReason, name, why) !=
         MSGBOX_CANCEL;
}

void ImportDestDlg::addNew() {
  // The list must be loaded before adding. The security files are scanned only if reading the
  // index did not load it.
  if (!destination_->isLoaded()) {
    destination_->readIndex(this);
    if (!destination_->isLoaded()) destination_->scanSecurityFiles(this);
  }
  if (addSecurityToDatabase(imported_, destination_, this, 0)) {
    if (indexChangedFlag_) *indexChangedFlag_ = 1;
  } else {
    // The cancel flag is left alone here, so the run continues with the next security.
    MsgBoxIds(kOkExclamation, importMessageOwner, appTitleId, kIdsNotImported, imported_->name.str());
  }
}

void ImportDestDlg::finish() {
  // Without an open window there is no modal loop to end.
  if (shown_ && !(importAllFlag_ && *importAllFlag_ == 1)) endModal();
}
