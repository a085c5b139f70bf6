/*
 * Runs three modal dialogs that set how much history is loaded and shown. Each constructor binds
 * the controls, fills them from the settings or the caller's values and then runs the dialog, so
 * the outcome is ready when construction returns. The OK handlers test the fields they must refuse
 * before they write anything; a refused field shows its message and leaves the dialog open with
 * nothing stored. ChartDataSettingsView gives both option dialogs the same access to the values,
 * on a batch record or, for a null record, on the application's settings. runLoadRangeDialog turns
 * the range dialog's results into the loader's request.
 */
#include "studies/dialogs/load_options_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "calendar/datevalue.h"
#include "platform/win32/msgbox.h"
#include "secdb/derived/securityloader.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "studies/dialogs/dialog_common.h"

VCL_REGISTER(LoadOptionsDlg, VDialog);
VCL_REGISTER(PropOptionsDlg, VDialog);
VCL_REGISTER(LoadRangeDlg, VDialog);

using namespace studies;

namespace {

// The standard conversion of the leading digits (0 for none).
int32_t leadingNumber(const VString& text) { return static_cast<int32_t>(std::atoi(text.gets())); }

void putNumber(VEditLine* edit, int32_t n) { edit->putText(std::to_string(n).c_str()); }

// Shared by both option dialogs, which therefore open the same help topic.
int32_t loadOptionsHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return static_cast<int32_t>(kLoadOptionsHelp);
}

// Negative spaces read as 0; false (after the message) above the limit.
bool readSpaces(VWindow* dialog, VEditLine* edit, int32_t& spaces) {
  // Text without leading digits also counts as 0, so an empty field is accepted. With the limit of
  // 400, "400" passes, "401" is refused and "-5" is stored as 0.
  spaces = std::max(leadingNumber(edit->getText()), 0);
  if (spaces <= kMaxSpaces) return true;
  MsgBoxIds(0x10, dialog, appTitleId, kIdsTooManySpaces, kMaxSpaces);
  return false;
}

// Month/day/two-digit year without leading zeros.
std::string shortDate(const Date& d) { return d.formatDate(3, 3, 3, '/'); }

// Dates count seconds, so dividing by 86400 drops the time of day: 86400 and 172799 both give day
// 1. Range checks compare these days, so an hour within the last day does not put a date outside.
int64_t dayOf(const Date& d) { return static_cast<int64_t>(d.value) / 86400; }

// The loader's request answered by the real dialog; a record number given
// leaves the request's date as it was prefilled, a date gives record 0.
INT_PTR runLoadRangeDialog(LoadRangeRequest& request) {
  int16_t result = 0;
  // The dialog works on copies, so a cancel leaves the request's dates untouched.
  Date from = request.fromDate, to = request.toDate;
  int32_t first = 0, last = 0;
  LoadRangeDlg dialog(&result, &from, &to, &first, &last, request.recordCount, request.parent,
                      request.title.c_str());
  if (!result) return IDCANCEL;
  // A typed date comes back with number -1 and a typed record with at least 1, so the sign tells
  // which it was. The two ends are decided separately: the first may be a record while the last is
  // a date.
  if (first > 0) {
    request.firstRecord = first;
  } else {
    request.firstRecord = 0;
    request.fromDate = from;
  }
  if (last > 0) {
    request.lastRecord = last;
  } else {
    request.lastRecord = 0;
    request.toDate = to;
  }
  return IDOK;
}

}  // namespace

// Replaces the loader's runner with this one, so it has to be called before the loader first asks
// for a range.
void studies::installLoadRangeDialog() { setLoadRangeRunner(&runLoadRangeDialog); }

// ----- LoadOptionsDlg ---------------------------------------------------------------------------

LoadOptionsDlg::LoadOptionsDlg() = default;

// Does not return until the user has closed the dialog. A given record is read and written through
// the pointer, so it must live that long.
LoadOptionsDlg::LoadOptionsDlg(VWindow* parent, ChartDataSettings* record)
    : studies::ChartDialog(platform::res::ResName(kTemplate), parent), record_(record) {
  loadGroup_ = std::make_unique<VExclusiveGroup>(kLoadGroup, this);
  loadAll_ = std::make_unique<VRadioButton>(kLoadAll, this);
  loadLast_ = std::make_unique<VRadioButton>(kLoadLast, this);
  loadAsk_ = std::make_unique<VRadioButton>(kLoadAsk, this);
  // The order of adding gives the selection numbers 0 all, 1 last and 2 ask, the same numbers as
  // the stored load mode. Reordering the buttons would change what is stored.
  for (VRadioButton* b : {loadAll_.get(), loadLast_.get(), loadAsk_.get()}) loadGroup_->addButton(b);
  loadCountText_ = std::make_unique<VTextBox>(kLoadCountText, this);
  loadCount_ = std::make_unique<VEditLine>(kLoadCountEdit, this);
  displayGroup_ = std::make_unique<VExclusiveGroup>(kDisplayGroup, this);
  displayAll_ = std::make_unique<VRadioButton>(kDisplayAll, this);
  displayLast_ = std::make_unique<VRadioButton>(kDisplayLast, this);
  displayGroup_->addButton(displayAll_.get());
  displayGroup_->addButton(displayLast_.get());
  displayCountText_ = std::make_unique<VTextBox>(kDisplayCountText, this);
  displayCount_ = std::make_unique<VEditLine>(kDisplayCountEdit, this);
  spacesText_ = std::make_unique<VTextBox>(kSpacesText, this);
  spaces_ = std::make_unique<VEditLine>(kSpacesEdit, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(IDHELP, this);
  tick_ = std::make_unique<VCheckBox>(kTickBox, this);

  ok_->uponClick(this, &LoadOptionsDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  const ChartDataSettingsView v = ChartDataSettingsView::bind(record_);
  // A stored mode outside the known values selects no button; okClicked then sees -1 and keeps the
  // stored mode.
  loadGroup_->select(*v.eodLoadMode == 0 ? 0 : *v.eodLoadMode == 1 ? 1 : *v.eodLoadMode == 2 ? 2 : -1);
  displayGroup_->select(*v.eodDisplayMode == 0 ? 0 : *v.eodDisplayMode == 1 ? 1 : -1);
  putNumber(loadCount_.get(), *v.eodLoadCount);
  putNumber(displayCount_.get(), *v.eodDisplayCount);
  putNumber(spaces_.get(), *v.eodSpacesPastLast);
  if (record_) {
    // A batch event cannot stop to ask, and the tick option is the program's.
    loadAsk_->enable(false);
    tick_->hide();
  } else {
    tick_->check(*v.recalcEveryTick != 0);
  }
  modal();
}

LoadOptionsDlg::~LoadOptionsDlg() = default;

int32_t LoadOptionsDlg::queryHelp(VString& helpFile) { return loadOptionsHelp(helpFile); }

// Returning true without endModal keeps the dialog open after a refusal, so the user can correct
// the field.
bool LoadOptionsDlg::okClicked(VButton*) {
  const int loadMode = loadGroup_->selection();
  const int displayMode = displayGroup_->selection();
  const bool tick = tick_->isChecked();
  // Only the leading digits count: "250 days" is 250, while an empty field is 0 and is refused
  // below.
  const int32_t loadCount = leadingNumber(loadCount_->getText());
  if (loadCount < 1) {
    MsgBoxIds(0x10, this, appTitleId, kIdsLoadCountBelowOne);
    return true;
  }
  const int32_t displayCount = leadingNumber(displayCount_->getText());
  if (displayCount < 1) {
    MsgBoxIds(0x10, this, appTitleId, kIdsDisplayCountBelowOne);
    return true;
  }
  int32_t spaces = 0;
  if (!readSpaces(this, spaces_.get(), spaces)) return true;
  // Bound only after the last check, so no setting changes when a later field is refused.
  const ChartDataSettingsView v = ChartDataSettingsView::bind(record_);
  // With no button selected the mode is -1 and the stored one stays.
  if (loadMode >= 0) *v.eodLoadMode = loadMode;
  *v.eodLoadCount = loadCount;
  if (displayMode >= 0) *v.eodDisplayMode = displayMode;
  *v.eodDisplayCount = displayCount;
  *v.eodSpacesPastLast = spaces;
  // With a record the box is hidden and was never filled from the settings, so its state must not
  // be stored.
  if (!record_) *v.recalcEveryTick = tick ? 1 : 0;
  setModalResult(1);
  return endModal();
}



// ----- PropOptionsDlg ---------------------------------------------------------------------------

PropOptionsDlg::PropOptionsDlg() = default;

// Uses the control ids of LoadOptionsDlg, so the two templates have to keep the shared numbers in
// step.
PropOptionsDlg::PropOptionsDlg(VWindow* parent) : studies::ChartDialog(platform::res::ResName(kTemplate), parent) {
  loadText_ = std::make_unique<VTextBox>(LoadOptionsDlg::kDisplayCountText, this);
  recordsText_ = std::make_unique<VTextBox>(LoadOptionsDlg::kLoadCountText, this);
  loadCount_ = std::make_unique<VEditLine>(LoadOptionsDlg::kLoadCountEdit, this);
  spacesText_ = std::make_unique<VTextBox>(LoadOptionsDlg::kSpacesText, this);
  spaces_ = std::make_unique<VEditLine>(LoadOptionsDlg::kSpacesEdit, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(IDHELP, this);
  tick_ = std::make_unique<VCheckBox>(LoadOptionsDlg::kTickBox, this);

  ok_->uponClick(this, &PropOptionsDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  // A null record stands for the application's settings, the only ones this dialog edits.
  const ChartDataSettingsView v = ChartDataSettingsView::bind(nullptr);
  putNumber(loadCount_.get(), *v.eodLoadCount);
  putNumber(spaces_.get(), *v.eodSpacesPastLast);
  tick_->check(*v.recalcEveryTick != 0);
  modal();
}

PropOptionsDlg::~PropOptionsDlg() = default;

int32_t PropOptionsDlg::queryHelp(VString& helpFile) { return loadOptionsHelp(helpFile); }

bool PropOptionsDlg::okClicked(VButton*) {
  const int32_t loadCount = leadingNumber(loadCount_->getText());
  if (loadCount < 1) {
    MsgBoxIds(0x10, this, appTitleId, kIdsLoadCountBelowOne);
    return true;
  }
  int32_t spaces = 0;
  if (!readSpaces(this, spaces_.get(), spaces)) return true;
  const ChartDataSettingsView v = ChartDataSettingsView::bind(nullptr);
  *v.eodLoadCount = loadCount;
  *v.eodSpacesPastLast = spaces;
  *v.recalcEveryTick = tick_->isChecked() ? 1 : 0;
  // The dialog runs inside the constructor, and members get their initial values before its body,
  // so this 1 is still there when the caller reads the flag after construction.
  accepted = 1;
  setModalResult(1);
  return endModal();
}



// ----- LoadRangeDlg -----------------------------------------------------------------------------

LoadRangeDlg::LoadRangeDlg() = default;

// The output pointers may each be null. Apart from the result, cleared at once, they are written
// only by okClicked, so a cancel leaves the caller's dates and numbers as they were.
LoadRangeDlg::LoadRangeDlg(int16_t* result, Date* from, Date* to, int32_t* fromNumber, int32_t* toNumber,
                           int32_t recordCount, VWindow* parent, const char* prompt)
    : studies::ChartDialog(platform::res::ResName(kTemplate), parent),
      result_(result),
      fromDate_(from),
      toDate_(to),
      fromNumber_(fromNumber),
      toNumber_(toNumber),
      recordCount_(recordCount) {
  // Cleared before the dialog runs, so every way out except OK reads as 0.
  if (result_) *result_ = 0;
  // The given dates serve twice: as the texts shown at first and as the limits for a typed date.
  // They are copied because okClicked overwrites the caller's dates.
  if (from) rangeFrom_ = *from;
  if (to) rangeTo_ = *to;
  fromText_ = std::make_unique<VTextBox>(kFromText, this);
  toText_ = std::make_unique<VTextBox>(kToText, this);
  from_ = std::make_unique<VEditLine>(kFromEdit, this);
  to_ = std::make_unique<VEditLine>(kToEdit, this);
  countText_ = std::make_unique<VTextBox>(kCountText, this);
  countValue_ = std::make_unique<VTextBox>(kCountValue, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  hintText_ = std::make_unique<VTextBox>(kHintText, this);

  ok_->uponClick(this, &LoadRangeDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  // The prompt names the security the range is for.
  if (prompt && *prompt) putText(prompt);
  countValue_->putText(std::to_string(recordCount_).c_str());
  from_->putText(shortDate(rangeFrom_).c_str());
  to_->putText(shortDate(rangeTo_).c_str());
  modal();
}

LoadRangeDlg::~LoadRangeDlg() = default;

// Decides by the text whether a date or a record was typed, and returns through the matching
// output while the other keeps its "not given" value. On false the message has been shown and the
// caller must stop.
bool LoadRangeDlg::readField(VEditLine* edit, Date& date, int32_t& number) {
  const std::string text = trimBlanks(edit->getText().str());
  // Both outputs are reset first, so a typed date leaves number at -1 and a typed record leaves
  // the date empty.
  date = Date(DateValue(0));
  number = -1;
  if (!digitsOnly(text)) {
    Date entered;
    if (!entered.setFromString(VString(text.c_str())) || !entered.valid) {
      MsgBoxCaptionId(0x10, this, appTitleId, "%s", dateErrorText());
      return false;
    }
    // Both limits are allowed: the first and last day of the range are accepted themselves.
    if (dayOf(entered) < dayOf(rangeFrom_) || dayOf(entered) > dayOf(rangeTo_)) {
      const std::string first = shortDate(rangeFrom_), last = shortDate(rangeTo_);
      MsgBoxIds(0x10, this, appTitleId, kIdsDateOutside, first.c_str(), last.c_str());
      return false;
    }
    date = entered;
    return true;
  }
  // An empty text on this path counts as record 0 and is refused. With 250 records, "1" and "250"
  // pass while "0" and "251" do not.
  number = text.empty() ? 0 : static_cast<int32_t>(std::atol(text.c_str()));
  if (number < 1 || number > recordCount_) {
    MsgBoxIds(0x10, this, appTitleId, kIdsRecordOutside, recordCount_);
    return false;
  }
  return true;
}

bool LoadRangeDlg::okClicked(VButton*) {
  // Both fields go into locals first, so a bad second field leaves the caller's values unchanged
  // even though the first was good.
  Date from(DateValue(0)), to(DateValue(0));
  int32_t fromNumber = -1, toNumber = -1;
  if (!readField(from_.get(), from, fromNumber)) return true;
  if (!readField(to_.get(), to, toNumber)) return true;
  if (result_) *result_ = 1;
  if (fromDate_) *fromDate_ = from;
  if (toDate_) *toDate_ = to;
  if (fromNumber_) *fromNumber_ = fromNumber;
  if (toNumber_) *toNumber_ = toNumber;
  setModalResult(1);
  return endModal();
}

