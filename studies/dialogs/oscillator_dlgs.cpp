/*
 * Two modal dialogs ask for the settings of chart studies: one picks one of six directional
 * movement values, the other takes two periods and two methods for a price oscillator. Each
 * constructor builds the controls and, when given a place for the answer, fills them in and runs
 * the dialog before it returns. The caller therefore finds the answer in its own storage as soon
 * as the object is constructed. That storage is written through a kept pointer by the OK handlers,
 * while Cancel leaves the value set at the start that means no answer. The directional choice is
 * also remembered between dialogs in a variable of this file.
 */
#include "studies/dialogs/oscillator_dlgs.h"

#include <cstdlib>
#include <string>

#include "filters/kadmos32.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(IdlgIdmDlg, VDialog);
VCL_REGISTER(IdlgPvoDlg, VDialog);

namespace {

// A row index into kDmiChoices, not the kind handed to the caller. It is kept for as long as the
// program runs.
int g_lastDmiChoice = 0;

// Position and size are in dialog units, converted when the button is made.
struct ChoiceRow {
  const char* text;
  int x, y, w, h;
};
// The row order matters: the row number is added to kFirstKind to make the result, and it is also
// the remembered choice. Moving a row changes what callers receive for it.
constexpr ChoiceRow kDmiChoices[IdlgIdmDlg::kChoices] = {
    {"Directional Movement Index (DX)", 7, 10, 150, 12},
    {"Directional Movement Indicator (+DI)", 7, 33, 160, 12},
    {"Directional Movement Indicator (-DI)", 7, 55, 160, 12},
    {"Average Directional Movement (ADX)", 7, 81, 160, 12},
    {"Average Directional Movement Index Rating (ADXR)", 7, 102, 184, 12},
    {"Commodity Selection Index (CSI)", 8, 123, 140, 12},
};

// Selection order within the groups.
constexpr int32_t kCalculation[2] = {2, 1};        // percent, point
// Indexed by the selected button, so the order must match averaging_: selection 1 is Simple and
// gives 'S'.
constexpr char kAveraging[3] = {'E', 'S', 'W'};

}  // namespace

// ----- IdlgIdmDlg ------------------------------------------------------------------------------

IdlgIdmDlg::IdlgIdmDlg() = default;

// With a null result the controls are built but no handler is set and the dialog doesn't run.
IdlgIdmDlg::IdlgIdmDlg(VWindow* parent, int32_t* result)
    : studies::ChartDialog(VFrame::dialogUnits(0, 0, 195, 166), parent, kDefaultStyle, studies::dialogFont()) {
  putText("Directional Movement Index");
  for (int i = 0; i < kChoices; ++i) {
    const ChoiceRow& r = kDmiChoices[i];
    choices_[i] = std::make_unique<VRadioButton>(VFrame::dialogUnits(r.x, r.y, r.w, r.h), this, r.text);
  }
  ok_ = std::make_unique<VPushButton>(VFrame::dialogUnits(21, 146, 40, 14), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(VFrame::dialogUnits(77, 146, 40, 14), this, "Cancel");
  help_ = std::make_unique<VPushButton>(VFrame::dialogUnits(133, 146, 40, 14), this, "&Help");
  setFontForControls(studies::dialogFont());
  if (!result) return;
  init(result);
  studies::alignToMainFrame(this);
  modal();
}

IdlgIdmDlg::~IdlgIdmDlg() = default;

int IdlgIdmDlg::lastDmiChoice() { return g_lastDmiChoice; }
// An index outside the rows becomes 0, which lets init use the stored value as an array index
// without a check.
void IdlgIdmDlg::setLastDmiChoice(int index) { g_lastDmiChoice = index >= 0 && index < kChoices ? index : 0; }

int32_t IdlgIdmDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

void IdlgIdmDlg::init(int32_t* result) {
  result_ = result;
  *result_ = 0;
  // Handlers are attached before modal() runs, so the first click already finds them.
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  ok_->uponClick(this, &IdlgIdmDlg::acceptChoice);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  for (auto& c : choices_) c->uponClick(this, &IdlgIdmDlg::choiceClicked);
  // Called directly, as if the button had been clicked, so the remembered choice is shown by the
  // same code that handles clicks.
  choiceClicked(choices_[g_lastDmiChoice].get());
}

// These buttons sit in the dialog without an exclusive group, so exclusion is done by hand: all
// are cleared, then the one clicked is checked.
bool IdlgIdmDlg::choiceClicked(VButton* button) {
  for (auto& c : choices_) c->check(false);
  for (int i = 0; i < kChoices; ++i) {
    if (choices_[i].get() != button) continue;
    if (choices_[i]->hwnd()) SetFocus(choices_[i]->hwnd());
    choices_[i]->check(true);
    // Stored at the click rather than at OK, so a choice is remembered even if the dialog is then
    // cancelled.
    g_lastDmiChoice = i;
  }
  return true;
}

// The fourth row, ADX, has index 3 and answers kFirstKind + 3. If no button is checked, the dialog
// stays open and the result is not written.
bool IdlgIdmDlg::acceptChoice(VButton*) {
  for (int i = 0; i < kChoices; ++i) {
    if (!choices_[i]->isChecked()) continue;
    *result_ = kFirstKind + i;
    setModalResult(1);
    return endModal();
  }
  return true;
}

// ----- IdlgPvoDlg ------------------------------------------------------------------------------

IdlgPvoDlg::IdlgPvoDlg() = default;

// As in the other dialog, null params build the controls only. The radio buttons are children of
// their groups, so their coordinates count from the group's corner.
IdlgPvoDlg::IdlgPvoDlg(VWindow* parent, PriceOscillatorParams* params)
    : studies::ChartDialog(VFrame::dialogUnits(0, 0, 220, 166), parent, kDefaultStyle, studies::dialogFont()) {
  putText("Price Oscillator");
  prompts_[0] = std::make_unique<VTextBox>(VFrame::dialogUnits(8, 6, 140, 14), this,
                                           "Enter the first period of Moving Average :");
  edits_[0] = std::make_unique<VEditLine>(VFrame::dialogUnits(158, 7, 52, 12), this);
  prompts_[1] = std::make_unique<VTextBox>(VFrame::dialogUnits(8, 31, 152, 15), this,
                                           "Enter the second period of Moving Average :");
  edits_[1] = std::make_unique<VEditLine>(VFrame::dialogUnits(159, 30, 52, 12), this);
  calculationGroup_ =
      std::make_unique<VExclusiveGroup>(VFrame::dialogUnits(10, 53, 75, 79), this, "Calculation Method");
  calculation_[0] = std::make_unique<VRadioButton>(VFrame::dialogUnits(8, 18, 60, 12), calculationGroup_.get(),
                                                   "&Percent");
  calculation_[1] = std::make_unique<VRadioButton>(VFrame::dialogUnits(8, 38, 60, 12), calculationGroup_.get(),
                                                   "P&oint");
  averagingGroup_ =
      std::make_unique<VExclusiveGroup>(VFrame::dialogUnits(96, 53, 116, 80), this, "Moving Average Method");
  averaging_[0] = std::make_unique<VRadioButton>(VFrame::dialogUnits(8, 16, 96, 12), averagingGroup_.get(),
                                                 "&Exponental");
  averaging_[1] = std::make_unique<VRadioButton>(VFrame::dialogUnits(8, 36, 96, 12), averagingGroup_.get(),
                                                 "&Simple");
  averaging_[2] = std::make_unique<VRadioButton>(VFrame::dialogUnits(8, 56, 96, 12), averagingGroup_.get(),
                                                 "&Weighted");
  // The order of adding gives each button its selection number, which must agree with kCalculation
  // and kAveraging.
  for (auto& b : calculation_) calculationGroup_->addButton(b.get());
  for (auto& b : averaging_) averagingGroup_->addButton(b.get());
  ok_ = std::make_unique<VPushButton>(VFrame::dialogUnits(34, 146, 40, 14), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(VFrame::dialogUnits(90, 146, 40, 14), this, "Cancel");
  help_ = std::make_unique<VPushButton>(VFrame::dialogUnits(146, 146, 40, 14), this, "&Help");
  setFontForControls(studies::dialogFont());
  if (!params) return;
  init(params);
  studies::alignToMainFrame(this);
  modal();
}

IdlgPvoDlg::~IdlgPvoDlg() = default;

void IdlgPvoDlg::init(PriceOscillatorParams* params) {
  params_ = params;
  if (params_->title && *params_->title) putText(params_->title);
  edits_[0]->putText(std::to_string(params_->firstPeriod).c_str());
  edits_[1]->putText(std::to_string(params_->secondPeriod).c_str());
  // Method 2 selects Percent; every other value shows as Point.
  calculationGroup_->select(params_->calculationMethod == 2 ? 0 : 1);
  // Cleared first, so an averaging letter not in kAveraging leaves no button selected.
  averagingGroup_->select(-1);
  for (int i = 0; i < 3; ++i)
    if (params_->averagingMethod == kAveraging[i]) averagingGroup_->select(i);
  // Stays 0 unless acceptParams gets through all its checks, so a cancelled dialog reads as not
  // accepted.
  params_->accepted = 0;
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  ok_->uponClick(this, &IdlgPvoDlg::acceptParams);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
}

// Shows the message and puts the focus where the entry can be corrected. It doesn't end the modal
// loop, so the dialog stays open for another try.
bool IdlgPvoDlg::refuse(uint32_t message, VWindow* focus) {
  const char* caption = params_->title ? params_->title : "";
  MsgBoxFormatId(0x30, this, caption, message);
  if (focus && focus->hwnd()) SetFocus(focus->hwnd());
  return true;
}

// All checks come before the first write to params_, so a refused entry leaves the caller's values
// as they were.
bool IdlgPvoDlg::acceptParams(VButton*) {
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    texts[i] = edits_[i]->getText().str();
    if (!ValidChar(texts[i].c_str(), "0123456789")) return refuse(kIdsNotANumber, edits_[i].get());
  }
  const int32_t first = static_cast<int32_t>(std::strtol(texts[0].c_str(), nullptr, 10));
  const int32_t second = static_cast<int32_t>(std::strtol(texts[1].c_str(), nullptr, 10));
  if (first < 1 || second < 1) return refuse(kIdsBelowOne, edits_[1].get());
  // A period may be as long as the security's history but no longer: with 250 records, 250 passes
  // and 251 is refused. Without a security there is no upper limit.
  if (params_->security) {
    const int32_t records = params_->security->recordCount;
    // No period could fit here, so the focus goes to the dialog instead of a field.
    if (records < 1) return refuse(kIdsNoRecords, this);
    if (first > records) return refuse(kIdsTooManyPeriods, edits_[0].get());
    if (second > records) return refuse(kIdsTooManyPeriods, edits_[1].get());
  }
  params_->firstPeriod = first;
  params_->secondPeriod = second;
  const int averaging = averagingGroup_->selection();
  // With no button selected the caller's averaging method is kept, even one this dialog can't
  // show.
  if (averaging >= 0 && averaging < 3) params_->averagingMethod = kAveraging[averaging];
  const int calculation = calculationGroup_->selection();
  if (calculation >= 0 && calculation < 2) params_->calculationMethod = kCalculation[calculation];
  params_->accepted = 1;
  setModalResult(1);
  return endModal();
}
